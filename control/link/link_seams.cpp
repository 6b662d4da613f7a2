#include "control/link/link_seams.h"

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}

void link_StartPlcMonitor() {}
void link_StopPlcMonitor() {}
void link_DefinePlcMonitorRow(const u8*, u16) {}
void link_HandlePlcMonitorReply(const u8*, u16) {}

void trace_StartLinkTrace(const u16*, u16) {}
void trace_StopLinkTrace() {}
void trace_WriteBusFrame(const u8*, u8) {}
void trace_CloseProgramInputTrace() {}
void trace_ClosePreInterpreterTrace() {}
void trace_WriteErrorLog(u16, u8) {}

void kbd_SetInputDeviceType(u8) {}
void kbd_OpenInputDevice() {}
void kbd_PollInputDevice() {}
void kbd_ClearKeyboardPresentBit() {}
void kbd_CloseInputDevice() {}
void kbd_RequestRestart() {}
void kbd_RestartKeyboard() {}
u8 kbd_MapSpecialKey(u16*) { return 1; }

// DNC (control/transfer): no DNC link yet, nothing to answer or report.
void dnc_FlagCommandRefused(u16) {}
void dnc_SyncPlcMode() {}
