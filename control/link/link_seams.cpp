#include "control/link/link_seams.h"

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}

u8 g_keyboardSubError = 0;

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
