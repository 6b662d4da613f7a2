#include "control/operator/value_softkeys.h"

#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/page_refresh.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"

namespace {

constexpr u16 CMD_RUN_OPTION = 502, CMD_RUN_552 = 552, CMD_SKIP_BLOCKS = 553, CMD_RUN_554 = 554;
constexpr u8 kModeBitSimulation = 65, kModeBitView3d = 66, kModeBitDevice = 243;
constexpr u8 kInputOnlyInReset = 30;

bool InReset() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->stateBits & 0x02);
}
bool Family10() { return g_controlFlags & 0x10; }

void Propose(const char* text) {
  std::snprintf(g_edPendingLines[0], sizeof g_edPendingLines[0], "%s", text);
}

// The soft key pressed counts from 1.
u8 SetR(u8 r, f64 value, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return a2;
  ch->sd.setRParam(r, value);
  g_screenUpdate |= SCRUPD_PLANE;
  return a2;
}

}  // namespace

u8 sk_RunOption(u8 a1, u8) {
  static const struct {
    u16 command;
    u8 payload[2];
  } kOptions[] = {{CMD_SKIP_BLOCKS, {0}}, {CMD_RUN_OPTION, {1, 'B'}}, {CMD_RUN_OPTION, {1, 'D'}},
                  {CMD_RUN_552, {0}}, {CMD_RUN_554, {0}}};
  if (a1 < sizeof kOptions / sizeof kOptions[0]) key_PostCommand(kOptions[a1].command, kOptions[a1].payload);
  return 0;
}

u8 sk_CodeText(u8 code, u8 a2) {
  char text[8];
  if (!(code & 0x80) && code == 16)
    std::snprintf(text, sizeof text, "%s", g_planeText);
  else
    std::snprintf(text, sizeof text, "%c%02u", (code & 0x80) ? 'M' : 'G', unsigned(code & 0x80 ? code & 0x7F : code));
  Propose(text);
  return a2;
}

u8 sk_BlankText(u8 a1, u8 a2) {
  if (a1 == 0) Propose(" ");
  return a2;
}

u8 sk_SetParam(u8 r, u8 a2) { return SetR(r, g_lastSlot + 1.0, a2); }
u8 sk_SetParamX10(u8 r, u8 a2) { return SetR(r, (g_lastSlot + 1.0) * 10.0, a2); }
u8 sk_AddParam(u8 r, u8 a2) {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch ? SetR(r, ch->sd.rParam(r) + g_lastSlot + 1.0, a2) : a2;
}

u8 sk_SetPlane(u8 plane, u8 a2) {
  static const char* const kPlanes[] = {"G17", "G18", "G19"};
  if (plane < 1 || plane > 3) return a2;
  std::memcpy(g_planeText, kPlanes[plane - 1], 4);
  g_screenUpdate |= SCRUPD_PLANE;
  return a2;
}

u8 sk_SetModeBitKey(u8 bit, u8 a2) {
  sk_SetModeBit(bit, true);
  return a2;
}

u8 sk_ClearModeBitKey(u8 bit, u8 a2) {
  sk_SetModeBit(bit, false);
  return a2;
}

u8 sk_ToggleModeBit(u8 bit, u8 a2) {
  if (a2 == 254 && (g_controlFlags & 0x20)) {
    g_fullRedraw = 1;
    a2 = 0;
  }
  if (Family10() && bit == kModeBitSimulation && !InReset()) return 0;
  if (sk_ModeBit(bit)) {
    sk_SetModeBit(bit, false);
    if (Family10() && bit == kModeBitDevice) {
      dio_Stop(0);
      g_fullRedraw = 1;
      if (g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
    }
    return a2;
  }
  if (bit == kModeBitView3d && !InReset()) {
    g_inputError = kInputOnlyInReset;
    return 0;
  }
  sk_SetModeBit(bit, true);
  return a2;
}

u8 sk_ResetSelection(u8, u8 a2) {
  g_addressIndex = -1;
  std::memset(g_listSlots + kListSlotSize, 0, kListSlotSize);
  g_listSlots[kListSlotSize] = 1;
  if (g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
  return a2;
}

u8 sk_Refresh(u8, u8 a2) {
  scr_RefreshPage(g_refreshAllFields);
  g_refreshAllFields = 0;
  return a2;
}

u8 sk_SetRadioBit(u8 bit, u8 a2) {
  if (bit / 8u < sizeof g_radioGroups) g_radioGroups[bit / 8] = u8(1u << (bit % 8));
  return a2;
}

u8 sk_ResetCounter(u8 which, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (which == 1 && ch) plat::PutU32(ch->sd.plcRetain() + 4, 0);
  if (which == 2 && g_aset) {
    g_aset->setRunningSeconds(0);
    g_saveRequest = 1;
  }
  return a2;
}

u8 sk_UpdateValues(u8, u8) {
  g_screenUpdate |= SCRUPD_PLANE;
  return 0;
}

u8 sk_InjectKey(u8 high, u8 low) {
  g_keyState = u16(high * 256 + low);
  if ((g_controlFlags & 0x0A) == 0x0A && high == 0) g_keyState = key_Dispatch(g_keyState);
  scr_RefreshPage(0);
  return 0;
}
