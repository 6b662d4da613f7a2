#include "control/link/link_seams.h"

#include <cstring>

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}

void link_StartPlcMonitor() {}
void link_StopPlcMonitor() {}
void link_DefinePlcMonitorRow(const u8*, u16) {}
void link_HandlePlcMonitorReply(const u8*, u16) {}
PlcMonitorStandIn g_plcMonitorStandIn;
bool link_TestPlcMonitorChanged(u8 entry, bool name) {
  if (entry >= kPlcMonitorRows) return false;
  u16& bits = name ? g_plcMonitorStandIn.changedNames : g_plcMonitorStandIn.changedValues;
  const bool changed = (bits >> entry) & 1;
  bits = u16(bits & ~(1u << entry));
  return changed;
}
void link_GetPlcMonitorTexts(u8 entry, char name[8], char value[19]) {
  name[0] = value[0] = 0;
  if (entry >= kPlcMonitorRows) return;
  std::memcpy(name, g_plcMonitorStandIn.names[entry], 8);
  std::memcpy(value, g_plcMonitorStandIn.values[entry], 19);
  name[7] = value[18] = 0;
}
void link_RequestPlcMonitorValue(u8 entry) {
  if (entry < kPlcMonitorRows) g_plcMonitorStandIn.requested |= u16(1u << entry);
}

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
