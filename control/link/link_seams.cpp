#include "control/link/link_seams.h"

#include "control/shell/channel_data.h"

// Without the machine link the bus never comes up and nothing is sent.
void link_StartBus() {}
void link_QueueMachineDataSend() {}
void link_RunReceiveCycle() {}
void link_SendNcStatusToPlc(u8) {}
void link_SendAcInterrupt(u8, u8) {}
void link_SendPlcReset(u8) {}
void link_SendPlcEvent(u8, u8) {}
void link_CancelReferencedState(u8) {}
void link_SendFeed(i32) {}
void link_SendSpindleSpeed(i32) {}
void link_ReleaseAdapter() {}
int link_FindAxisIndex(u8 letter, u8 channel) {
  const ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return -1;
  for (u32 axis = 0; axis < kAxisCount; ++axis)
    if (ch->md.axisLetters(axis) == letter) return static_cast<int>(axis);
  return -1;
}
void link_ClearFullEmulationSwitch() {}

void emu_InitModules() {}
void emu_RunCycle() {}
void emu_FreeModules() {}

void trace_StartLinkTrace(const u16*, u16) {}
void trace_StopLinkTrace() {}
void trace_CloseProgramInputTrace() {}
void trace_ClosePreInterpreterTrace() {}
void trace_WriteErrorLog(u16, u8) {}

void kbd_ClearKeyboardPresentBit() {}
void kbd_CloseInputDevice() {}
