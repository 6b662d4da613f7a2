// Machine-link calls of the shell whose owner has not landed yet. Each is
// defined in link_seams.cpp as a minimal stand-in; the machine link replaces
// the definitions with its own and keeps these declarations.
#pragma once
#include "platform/sys/types.h"

// Module bus.
void link_StartBus();
void link_QueueMachineDataSend();
void link_RunReceiveCycle();
void link_SendNcStatusToPlc(u8 channel);
void link_SendAcInterrupt(u8 subLetter, u8 channel);
void link_SendPlcReset(u8 channel);
void link_SendPlcEvent(u8 channel, u8 event);
void link_CancelReferencedState(u8 channel);
void link_SendFeed(i32 feed);
void link_SendSpindleSpeed(i32 speed);
// The adapter board's command byte; 2 releases the adapter.
void link_ReleaseAdapter();
// Index 0-3 of the axis with `letter` in the channel, -1 when none.
int link_FindAxisIndex(u8 letter, u8 channel);

// The operator's switch to full emulation is cleared at NC start-up.
void link_ClearFullEmulationSwitch();

// Software emulation of the modules.
void emu_InitModules();
void emu_RunCycle();
void emu_FreeModules();

// Traces.
void trace_StartLinkTrace(const u16* params, u16 length);
void trace_StopLinkTrace();
void trace_CloseProgramInputTrace();
void trace_ClosePreInterpreterTrace();
void trace_WriteErrorLog(u16 number, u8 channel);

// Machine keyboard and digitizer.
void kbd_ClearKeyboardPresentBit();
void kbd_CloseInputDevice();
