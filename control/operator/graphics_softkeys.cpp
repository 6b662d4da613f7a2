#include "control/operator/graphics_softkeys.h"

#include <cstring>

#include "control/link/axis_positions.h"
#include "control/link/dispatcher.h"
#include "control/nc/block_executor.h"
#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/line_graphics.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/view3d.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace {

constexpr u16 CMD_PLC_MONITOR_RUN = 574;
// Control flags of the channel: the link sets "answered" at every start and
// "on" when the monitor really runs (the PLC has told its operand areas).
constexpr u16 CONTROL_MONITOR_ON = 0x80, CONTROL_MONITOR_ANSWERED = 0x100;

// Sub-commands of CMD_SIMULATION for the channel.
enum SimCommand : u8 {
  SIM_STOP = 0,
  SIM_START = 1,
  SIM_SELECT = 2,
  SIM_RESTART = 3,
  SIM_NC_START = 4,
  SIM_NC_STOP = 5,
  SIM_SINGLE = 6,
  SIM_SKIP = 7,
  SIM_OPTION_B = 8,
  SIM_RESET = 9,
  SIM_LINE_BACK = 10,
  SIM_LINE_ON = 11,
  SIM_MDI_START = 12,
};

constexpr u8 VIEW_OPTION_TURN = 1, VIEW_OPTION_STOP = 2;
constexpr u32 MODE_BIT_VIEW3D = 100;
constexpr u32 ASET_B_VIEW3D_OPTION = 107;  // byte 237 of the block
constexpr u8 NO_HOLDER = 255;
constexpr u8 kScreenColour = 5;

// The channel's answer to a start is a change of its status word; a
// command the link refused or that never arrived gives none, so the wait
// also ends after this long.
constexpr u32 kAnswerTimeoutMs = 3000;

struct Wait {
  u16 command;
  u32 since;
};
Wait g_wait = {};

ChannelRecord* Channel() { return chn_OperatorChannel(); }

bool InReset() {
  const ChannelRecord* ch = Channel();
  return ch && (ch->stateBits & chbits::STATE_RESET);
}

bool HasYAxis() { return link_FindAxisIndex('Y', g_panelChannelIndex) >= 0; }

bool Post(u8 sub, const u8* data = nullptr, u8 n = 0) {
  u8 payload[2 + 4 + 16] = {u8(1 + n), sub};
  if (n > sizeof payload - 2) return false;
  if (n) std::memcpy(payload + 2, data, n);
  return key_PostCommand(CMD_SIMULATION, payload);
}

// The wait for a posted command's effect starts now; false when the command
// could not even be queued.
bool StartWait(u16 command, bool posted) {
  g_refusedCommand = 0;
  g_wait = {command, plat::GetTickCount()};
  return posted;
}

bool WaitOver() {
  return g_refusedCommand == g_wait.command || plat::GetTickCount() - g_wait.since >= kAnswerTimeoutMs;
}

bool OpenView3d() {
  const i32 opened = HasYAxis() ? v3d_OpenMillView() : v3d_OpenTurnView();
  if (opened) g_view3dOpened = 1;
  return opened != 0;
}

void CloseView3d() {
  if (!g_view3dWindowOpen) return;
  v3d_CloseViewWindow();
  if (sk_IsFamily(0x10)) g_view3dClosedByMenu = 1;
}

// Sub-code 1, second half: the channel answers a start with a change of its
// status word (display bit 192); the simulation runs when it then shows the
// graphic-simulation flag.
u8 WaitForStart(u8 a2) {
  ChannelRecord* ch = Channel();
  if (ch && nc_TestUpdateBit(*ch, upd::SIMULATION)) {
    nc_ClearUpdateBit(*ch, upd::SIMULATION);
    g_pendingSoftkey = 0;
    return (ch->statusFlags & chbits::STATUS_SIMULATION) ? a2 : 0;
  }
  if (WaitOver()) g_pendingSoftkey = 0;
  return 0;
}

u8 StartSimulation(u8 a2) {
  ChannelRecord* ch = Channel();
  if (ch) nc_ClearUpdateBit(*ch, upd::SIMULATION);  // only the answer to this start counts
  const u8 mode = g_fixedScreenHeader[FSH_SETTING_OPTIONS];
  const bool posted = StartWait(CMD_SIMULATION, Post(SIM_START, &mode, 1));
  if (sk_IsFamily(0x10)) return a2;
  if (!posted) return 0;
  g_pendingSoftkey = SK_GRAPHICS;
  return 0;
}

// Sub-code 15: the plotted axes' range becomes their whole travel.
void RangeToTravel() {
  const ChannelRecord* ch = Channel();
  if (!ch || !g_aset) return;
  for (bool vertical : {false, true}) {
    const u32 axis = gfx_PlottedAxis(vertical);
    if (axis >= kAxisCount) continue;
    const i32 travel = ch->md.travelLimitB(axis) - ch->md.travelLimitA(axis);
    u8* range = g_aset->bytes + 16 + 8 * gfx_PlotIndex(vertical);
    plat::PutI32(range, -travel);
    plat::PutI32(range + 4, travel);
  }
  g_saveRequest = 1;
}

// Sub-code 2: in reset state the start needs a plot it can scale.
u8 NcStart(u8 a2) {
  if (InReset() && !gfx_AutoScale()) return a2;
  Post(SIM_NC_START);
  return a2;
}

// Sub-code 34: the edited program, at the line the operator looks at.
void SelectEditedProgram() {
  const char* name = ed_ProgramBufferName();
  const size_t length = std::strlen(name);
  if (length == 0 || length > 12) return;
  i32 position = 0;
  if (sk_IsFamily(0x02) || sk_IsFamily(0x10)) {
    const ChannelRecord* ch = Channel();
    if (sk_GetOperatingMode() == 1) {
      if (!ed_ProgramCursorLine(&position)) position = 0;
    } else if (ch && ch->reader.currentLine) {
      position = ch->reader.currentLine->fileOffset;
    }
  }
  u8 data[4 + 12];
  plat::PutI32(data, position);
  std::memcpy(data + 4, name, length);
  Post(SIM_SELECT, data, u8(4 + length));
}

void TakeMdiList() { mdi_UseListAsProgram((plat::GetU16(g_fixedScreenHeader + FSH_OPTIONS) & 0x10) != 0); }

u8 ClearMessages() {
  bool any = false;
  for (u8 b : g_opMessages) any = any || b;
  if (!any) return 0;
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  g_opMessagePending = 0;
  g_screenUpdate |= SCRUPD_MESSAGES;
  return 1;
}

}  // namespace

u8 sk_GraphicsControl(u8 sub, u8 a2) {
  // While a start waits, its own key takes the answer; a call diverted to it
  // (sub-code 0 with no arguments) waits along instead of stopping the
  // simulation, and the line graphics' set-up (33) still runs.
  if (g_pendingSoftkey == SK_GRAPHICS && sub <= 1) return sub == 1 ? WaitForStart(a2) : 0;
  switch (sub) {
    case 0:
      Post(SIM_STOP);
      gfx_SetPlotOn(false);
      gfx_FreeRing();
      return a2;
    case 1:
      (void)gfx_AllocRing();  // without a ring the plot still draws, it only cannot redraw
      gfx_ResetPlotState();
      gfx_SetPlotOn(true);
      return StartSimulation(a2);
    case 2: return NcStart(a2);
    case 3: Post(SIM_NC_STOP); return a2;
    case 4:
      Post(SIM_RESET);
      gfx_ClearRing();
      return a2;
    case 5: {
      const u8 single = 'B';
      Post(SIM_SINGLE, &single, 1);
      return a2;
    }
    case 6: Post(SIM_SKIP); return a2;
    case 7: Post(SIM_OPTION_B); return a2;
    case 8:
    case 9:
    case 10:
      gfx_SelectPlane(g_panelChannelIndex, u8(17 + sub - 8));
      g_screenUpdate |= SCRUPD_SELECTOR;
      return a2;
    case 11:
      if (!InReset()) return 0;
      if (!gfx_AutoScale()) return a2;
      (void)sk_ProgramChain(3, 0);
      Post(SIM_RESTART);
      return a2;
    case 12: Post(SIM_RESET); return a2;
    case 13:
      (void)sk_ProgramChain(2, 0);
      if (g_view3dWindowOpen) v3d_ShowViewWindow(false);
      return a2;
    case 14: gfx_ClearWindow(); return a2;
    case 15:
      RangeToTravel();
      return NcStart(a2);
    case 20: {
      const u8 mode = g_fixedScreenHeader[FSH_VIEW_OPTIONS];
      Post(SIM_START, &mode, 1);
      sk_SetModeBit(MODE_BIT_VIEW3D, g_aset && g_aset->B(ASET_B_VIEW3D_OPTION) != 0);
      gfx_ResetPlotState();
      return a2;
    }
    case 21:
      Post(SIM_STOP);
      CloseView3d();
      return a2;
    case 22:
      if (InReset() && !OpenView3d()) return a2;
      Post(SIM_NC_START);
      if (!HasYAxis()) (void)v3d_SendViewOptionCommand(VIEW_OPTION_TURN);
      return a2;
    case 23:
      if (!InReset()) Post(SIM_NC_STOP);
      return a2;
    case 24:
      Post(SIM_RESET);
      ClearMessages();
      if (sk_GetOperatingMode() == 2) g_selectedHolder = NO_HOLDER;
      return a2;
    case 25:
      if (g_keyState == KEY_F11) return a2;
      if (sk_IsFamily(0x10)) Post(SIM_STOP);
      if (g_keyState != KEY_F12 && g_keyState != KEY_F1) CloseView3d();
      return a2;
    case 26: Post(SIM_LINE_BACK); return a2;
    case 27: Post(SIM_LINE_ON); return a2;
    case 28:
      if (InReset()) {
        TakeMdiList();
        if (gfx_ScaleRequested() && !gfx_AutoScale()) return a2;
      }
      Post(SIM_MDI_START);
      return a2;
    case 29:
      if (InReset()) {
        TakeMdiList();
        if (!g_view3dOpened && !OpenView3d()) return a2;
      }
      Post(SIM_MDI_START);
      if (!HasYAxis()) (void)v3d_SendViewOptionCommand(VIEW_OPTION_TURN);
      return a2;
    case 30:
      if (!InReset()) return 0;
      v3d_ShowViewWindow(true);
      scr_FillRect(0, 0, 639, 479, g_logicalColors[kScreenColour]);
      if (!OpenView3d()) return a2;
      (void)sk_ProgramChain(3, 0);
      Post(SIM_RESTART);
      return a2;
    case 31: v3d_ShowViewWindow(false); return a2;
    case 32: v3d_ShowViewWindow(true); return a2;
    case 33:
      gfx_ClearRing();
      SelectEditedProgram();
      return a2;
    case 34: SelectEditedProgram(); return a2;
    default: return a2;
  }
}

u8 sk_PlcMonitor(u8 a1, u8 a2) {
  if (g_pendingSoftkey != SK_PLC_MONITOR) {
    const u8 payload[2] = {1, a1};
    const bool posted = StartWait(CMD_PLC_MONITOR_RUN, key_PostCommand(CMD_PLC_MONITOR_RUN, payload));
    if (a1 == 0) return a2;
    if (posted) g_pendingSoftkey = SK_PLC_MONITOR;
    return 0;
  }
  const ChannelRecord* ch = Channel();
  if (!ch || !(ch->controlFlags & CONTROL_MONITOR_ANSWERED)) {
    if (WaitOver()) g_pendingSoftkey = 0;
    return 0;
  }
  g_pendingSoftkey = 0;
  return (ch->controlFlags & CONTROL_MONITOR_ON) ? a2 : 0;
}

u8 sk_View3dHook42(u8, u8) {
  v3d_OnFunction42();
  return 0;
}

u8 sk_View3dOption(u8 a1, u8) {
  v3d_SetViewOptionByte(a1);
  return 0;
}

u8 sk_View3dHook44(u8, u8) {
  v3d_OnFunction44();
  return 0;
}

u8 sk_View3dShow(u8, u8) {
  if (!InReset()) Post(SIM_NC_STOP);
  (void)v3d_SendViewOptionCommand(VIEW_OPTION_STOP);
  return 0;
}

u8 sk_View3dState(u8 on, u8) {
  if (on) v3d_OnFunction46On();
  else v3d_OnFunction46Off();
  return 0;
}

void sk_ResetGraphicsForTest() { g_wait = {}; }
