/*
 * Connects the control to an external 3D view library and a simulation host library. It loads
 * both, binds their exports into g_lib and drives the view through the handle in g_view3dHandle.
 * v3d_Init starts both, creates a hidden child window of the main window and hands it, with the
 * tool tables of the setting block, to the view. Page updates through v3d_UpdateViewArea first
 * place the window, then pass the tool radius, cursor keys and stop requests. v3d_Heartbeat drives
 * both libraries and raises any view alarm as a program alarm, and v3d_Exit sends the
 * setting-block view data back before ending both.
 */
#include "control/shell/view3d.h"

#include <cstdio>

#include "control/link/axis_positions.h"
#include "control/nc/block_executor.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/util.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/main_window.h"
#include "platform/gui/gdi.h"
#include "platform/sys/bytes.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/paths.h"

// Nonzero only from a successful v3d_Init until v3d_Exit or v3d_Reset; most entry points do
// nothing while it is 0.
u32 g_view3dActive = 0;
void* g_view3dHandle = nullptr;
void* g_simHostHandle = nullptr;
// -3 until getVersion fills it; both v3d_Init and v3d_Reset put it back to -3.
i32 g_view3dVersion = -3;
plat::HWND g_view3dWindow = nullptr;
u8 g_view3dWindowOpen = 0;
i32 g_view3dClosedByMenu = 0;
// Left, top, width and height in unscaled units, taken from the first page's operands; scaledArea
// turns them into a screen rectangle.
i16 g_view3dArea[4] = {};
u8 g_view3dAreaKnown = 0;
u8 g_view3dShown = 0;
// Passed to setTools by address; v3d_Reset sets it back to 6.
u8 g_view3dToolSetting = 6;

namespace {

// The Windows palette message, answered by v3d_WndProc itself.
constexpr u32 WM_QUERYNEWPALETTE = 0x030F;
// Index into g_uiState; openView compares the value there with 2.
constexpr u32 kModeShown = 18;  // g_uiState: the operating mode shown

using Handle = void*;
using HostCallback = i32 (*)(i32, i32, i32, void*);

plat::Library g_viewLibrary, g_hostLibrary;

// The functions bound from the two libraries, all null while they are not loaded.
struct ViewLibrary {
  i32 (*init)(Handle*, const char*, const char*) = nullptr;
  void (*exit)(Handle*) = nullptr;
  void (*openWindow)(Handle, i32, i32, i32, plat::HWND) = nullptr;
  void (*setTools)(Handle, u8*, const u8*, const u8*, const u8*) = nullptr;
  void (*getViewOptions)(Handle, u8*, i32*, u8*, u8*, u8*, u8*, u8*, u8*) = nullptr;
  void (*setViewOptions)(Handle, u8, i32, u8, u8, u8, u8, u8, u8) = nullptr;
  i32 (*sendCommand)(Handle, i32, i32, i32, const u8*) = nullptr;
  void (*getVersion)(Handle, i32*) = nullptr;
  void (*setLogging)(Handle, i32) = nullptr;
  i32 (*isSimBusy)(Handle) = nullptr;
  void (*setToolRadius)(Handle, i32, f64) = nullptr;
  void (*heartbeat)(Handle) = nullptr;
  i32 (*getAlarm)(Handle, u16*, char*, i32) = nullptr;
  i32 (*setTool)(Handle, u16, i32) = nullptr;
  i32 (*setAwz)(Handle, u16, i32) = nullptr;
  i32 (*setVertical)(Handle, u16, i32) = nullptr;
  i32 (*getToolName)(Handle, i32, char*, i32) = nullptr;
  i32 (*getAttributes)(Handle, const char*) = nullptr;
  i32 (*getNextAttribute)(Handle, char*, i32, char*, i32) = nullptr;
  i32 (*hostInit)(Handle*) = nullptr;
  void (*hostSetup)(Handle, i32, HostCallback, const char*) = nullptr;
  void (*hostHeartbeat)(Handle) = nullptr;
  void (*hostExit)(Handle*) = nullptr;
};
// All null until loadLibraries has bound every function, and cleared again if any bind fails.
ViewLibrary g_lib;

template <typename F>
bool bind(const plat::Library& lib, F& fn, const char* name) {
  fn = lib.Function<F>(name);
  return fn != nullptr;
}

// Both libraries with every function the bridge calls, or none.
bool loadLibraries() {
  // Both already loaded means g_lib is already bound, so the pointers are reused.
  if (g_viewLibrary.Loaded() && g_hostLibrary.Loaded()) return true;
  if (!g_viewLibrary.Load("vq3dkamex32.DLL") || !g_hostLibrary.Load("kmxsimac.DLL")) return false;
  const plat::Library& v = g_viewLibrary;
  const plat::Library& h = g_hostLibrary;
  // The && chain stops at the first export that is missing.
  bool ok = bind(v, g_lib.init, "devov_Init") && bind(v, g_lib.exit, "devov_Exit") &&
            bind(v, g_lib.openWindow, "devov_OpenWindow") && bind(v, g_lib.setTools, "devov_SetTools") &&
            bind(v, g_lib.getViewOptions, "devov_GetViewOptions") &&
            bind(v, g_lib.setViewOptions, "devov_SetViewOptions") &&
            bind(v, g_lib.sendCommand, "devov_SendCommand") && bind(v, g_lib.getVersion, "devov_GetVersion") &&
            bind(v, g_lib.setLogging, "devov_SetLogging") && bind(v, g_lib.isSimBusy, "devov_IsSimBusy") &&
            bind(v, g_lib.setToolRadius, "devov_SetToolRadius") && bind(v, g_lib.heartbeat, "devov_Heartbeat") &&
            bind(v, g_lib.getAlarm, "devov_GetAlarm") && bind(v, g_lib.setTool, "devov_SetTool") &&
            bind(v, g_lib.setAwz, "devov_SetAWZ") && bind(v, g_lib.setVertical, "devov_SetVertical") &&
            bind(v, g_lib.getToolName, "devov_GetToolName") && bind(v, g_lib.getAttributes, "devov_GetAttributes") &&
            bind(v, g_lib.getNextAttribute, "devov_GetNextAttribute") && bind(h, g_lib.hostInit, "derar_Init") &&
            bind(h, g_lib.hostSetup, "derar_Setup") && bind(h, g_lib.hostHeartbeat, "derar_Heartbeat") &&
            bind(h, g_lib.hostExit, "derar_Exit");
  if (!ok) {
    // No pointer may outlive its library.
    g_lib = {};
    g_viewLibrary.Unload();
    g_hostLibrary.Unload();
  }
  return ok;
}

// Places in the setting block.
constexpr u32 L_viewOption2 = 3, L_referencePoint = 16, L_expansions = 19, L_fixturePositions = 25;
// Setting-block bytes in the order setViewOptions sends them and readViewOptions fills them; the
// second option is the long at L_viewOption2.
constexpr u32 kViewOptionBytes[7] = {100, 101, 102, 103, 107, 104, 184};
constexpr u32 B_optionByte = 183, B_toolTable1 = 185, B_toolTable2 = 210;

// A long index becomes a byte offset of 4 * n; for example, L_expansions 19 starts at byte 76, and
// its 24 bytes run through byte 99.
u8* longArea(u32 n) { return g_aset->bytes + 4 * n; }
u8 viewOption(u32 i) { return g_aset->B(kViewOptionBytes[i]); }

// The pointer is not checked, so callers depend on loadLibraries having succeeded.
i32 send(i32 command, i32 subCode, i32 length, const u8* data) {
  return g_lib.sendCommand(g_view3dHandle, command, subCode, length, data);
}

// Options 6 and 8 mean nothing to a turning view and go to it as 0.
void setViewOptions(bool turn) {
  // Bytes 107 and 184 go to a turning view as 0, while the setting block keeps its values.
  g_lib.setViewOptions(g_view3dHandle, viewOption(0), g_aset->L(L_viewOption2), viewOption(1), viewOption(2),
                       viewOption(3), turn ? 0 : viewOption(4), viewOption(5), turn ? 0 : viewOption(6));
}

void sendDataAreas() {
  // Each call sends a fixed byte count: six longs of expansions and three longs each for the
  // reference point and the fixture positions.
  send(21, 0, 24, longArea(L_expansions));
  send(24, 0, 12, longArea(L_referencePoint));
  send(25, 0, 12, longArea(L_fixturePositions));
}

// The option byte is sent in the length argument, with no data.
void sendOptionByte() { send(23, 1, g_aset->B(B_optionByte), nullptr); }

// Only x gets the viewport offset. With identity scaling, an offset of 5 and an area of
// {10,20,100,50}, the result is {15,20,115,70}.
plat::RECT scaledArea() {
  i32 x = scr_ScaleX(g_view3dArea[0]) + g_viewportOffsetX;
  i32 y = scr_ScaleY(g_view3dArea[1]);
  return {x, y, x + scr_ScaleX(g_view3dArea[2]), y + scr_ScaleY(g_view3dArea[3])};
}

// A Y axis in the panel channel selects the milling view in v3d_Init.
bool hasYAxis() { return link_FindAxisIndex('Y', g_panelChannelIndex) != -1; }

// The hidden child window over the view area, handed to the view.
void createWindow(bool mill) {
  plat::RECT r = scaledArea();
  // WS_CHILD without WS_VISIBLE keeps the window hidden until ShowWindow.
  g_view3dWindow = plat::CreateWindow("Simulation", "", plat::WS_CHILD, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, g_hwndMain, nullptr);
  g_view3dWindowOpen = g_view3dWindow ? 1 : 0;
  plat::RECT client{};
  plat::GetClientRect(g_view3dWindow, &client);
  // The view gets the client size, not the outer size; mill selects the milling view.
  g_lib.openWindow(g_view3dHandle, client.right, client.bottom, mill ? 1 : 0, g_view3dWindow);
}

void closeWindow() {
  if (!g_view3dWindow) return;
  // Blanked first so that no old image is shown.
  v3d_BlankWindow();
  // While the view is active, v3d_WndProc answers WM_CLOSE by destroying the window.
  plat::SendMessage(g_view3dWindow, plat::WM_CLOSE, 0, 0);
  // Closed while the view was inactive, the default procedure destroyed it.
  g_view3dWindow = nullptr;
  g_view3dWindowOpen = 0;
}

void readViewOptions() {
  i32 option2 = 0;
  u8* b = g_aset->BPtr(0);
  // Fills the same bytes that setViewOptions reads from; the long option goes through a local and
  // SetL.
  g_lib.getViewOptions(g_view3dHandle, b + 100, &option2, b + 101, b + 102, b + 103, b + 107, b + 104, b + 184);
  g_aset->SetL(L_viewOption2, option2);
}

// The tool's effective radius (a milling tool record) or first length goes
// to the view when the channel shows a new tool number.
void sendToolRadius(const ChannelRecord& channel) {
  // Acts only when T_VALUE is flagged and the tool index lies inside the tool table.
  if (!nc_TestUpdateBit(channel, upd::T_VALUE) || channel.toolIndex >= kset::kToolCount) return;
  const i32 value = channel.toolRecordByte == 65 ? channel.sd.effectiveToolRadius(channel.toolIndex)
                                                 : channel.sd.effectiveToolLength1(channel.toolIndex);
  // 71 is not G_INCH, so the metric divisor applies: 52500 internal units become 5.25.
  g_lib.setToolRadius(g_view3dHandle, g_panelChannelIndex, util_LengthFromInternal(value, 71, 0));
}

// Cursor keys move the view.
void sendViewKey() {
  struct KeyCommand {
    u16 key;
    i32 command;
  };
  // g_keyState holds one value, so at most one command is sent per call.
  static constexpr KeyCommand kKeys[] = {{1072, 16}, {1080, 17}, {1077, 18}, {1075, 19}};
  for (const KeyCommand& k : kKeys)
    if (g_keyState == k.key) send(k.command, 0, 0, nullptr);
}

// Returns 0 when inactive. An existing window is closed and the view initialized again before a
// new window is made.
i32 openView(bool mill) {
  if (!g_view3dActive) return 0;
  ChannelRecord* channel = g_channelTable[g_panelChannelIndex];
  // Clears the stopped bit of the panel channel.
  if (channel) channel->stateBits &= u8(~chbits::STATE_STOPPED);
  // When the shown mode is not 2, the holder selection becomes 255.
  if (g_uiState[kModeShown] != 2) g_selectedHolder = 255;
  if (g_view3dWindow) {
    closeWindow();
    g_lib.init(&g_view3dHandle, g_view3dDir, g_controlSystemFolderText);
  }
  // The window must exist before the options and areas are sent, because openWindow hands it to
  // the view.
  createWindow(mill);
  setViewOptions(!mill);
  sendDataAreas();
  // Only a turning view gets the option byte here.
  if (!mill) sendOptionByte();
  send(4, 0, 0, nullptr);
  plat::ShowWindow(g_view3dWindow, plat::SW_SHOWNORMAL);
  plat::UpdateWindow(g_view3dWindow);
  // Insert-after 0 with SWP_NOMOVE and SWP_NOSIZE raises the window to the top of the z-order
  // without moving or resizing it.
  plat::SetWindowPos(g_view3dWindow, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
  return 1;
}

}  // namespace

void v3d_Init() {
  // Read before v3d_Exit clears g_view3dActive, so a restart counts as not first.
  const bool firstStart = !g_view3dActive;
  // A second start ends the running view first, so nothing of it lingers.
  if (g_view3dActive) v3d_Exit();
  // The view is a child of the main window; without one there is none.
  if (!g_hwndMain || !g_aset || !loadLibraries()) return;
  g_view3dActive = 1;
  g_view3dVersion = -3;
  // If either init fails, the bridge stays inactive.
  if (!g_lib.init(&g_view3dHandle, g_view3dDir, g_controlSystemFolderText) || !g_lib.hostInit(&g_simHostHandle))
    g_view3dActive = 0;
  if (!g_view3dActive) return;
  if (g_view3dDebug) v3d_SetLogging();
  createWindow(hasYAxis());
  g_lib.setTools(g_view3dHandle, &g_view3dToolSetting, g_aset->BPtr(aset::B_holderTool),
                 g_aset->BPtr(B_toolTable1), g_aset->BPtr(B_toolTable2));
  // Only the first start reads the view's options into the setting block and sends the areas with
  // commands 26 to 29; a restart keeps the setting-block values.
  if (firstStart) {
    readViewOptions();
    send(26, 0, 24, longArea(L_expansions));
    send(27, 0, 12, longArea(L_referencePoint));
    send(28, 0, 12, longArea(L_fixturePositions));
    send(29, 1, 0, g_aset->BPtr(B_optionByte));
  }
  // Stays hidden until openView shows it.
  plat::ShowWindow(g_view3dWindow, plat::SW_HIDE);
  g_lib.getVersion(g_view3dHandle, &g_view3dVersion);
  v3d_CheckViewIni();
  // Registers v3d_SimHostCallback, through which the host reaches the view.
  g_lib.hostSetup(g_simHostHandle, 1, v3d_SimHostCallback, g_controlSystemFolderText);
}

void v3d_Exit() {
  // Called while still active, so WM_CLOSE takes the active path in v3d_WndProc.
  closeWindow();
  g_view3dActive = 0;
  // The setting-block values go back to the view only when a handle exists.
  if (g_view3dHandle) {
    setViewOptions(false);
    sendDataAreas();
    sendOptionByte();
  }
  // Each exit function is called only if it has been bound.
  if (g_lib.exit) g_lib.exit(&g_view3dHandle);
  if (g_lib.hostExit) g_lib.hostExit(&g_simHostHandle);
}

i32 v3d_OpenMillView() { return openView(true); }
i32 v3d_OpenTurnView() { return openView(false); }

void v3d_SetViewOptionByte(u8 value) {
  // Changes only the setting block; the view receives it through sendOptionByte when a turning
  // view opens or at v3d_Exit.
  if (g_view3dActive) g_aset->SetB(B_optionByte, value);
}

// Gives 0 while inactive, otherwise the view's result; sub-code 2 where sendOptionByte uses 1.
i32 v3d_SendViewOptionCommand(u8 value) { return g_view3dActive ? send(23, 2, value, nullptr) : 0; }

void v3d_SetLogging() {
  if (g_view3dActive) g_lib.setLogging(g_view3dHandle, 1);
}

void v3d_CheckViewIni() {
  char path[512];
  // A null directory counts as empty, and snprintf cuts the path at 511 characters.
  std::snprintf(path, sizeof path, "%s%s", g_view3dDir ? g_view3dDir : "", "VQ3DVIEW.INI");
  // The file is opened and closed again; nothing is read.
  if (FILE* f = std::fopen(plat::HostPath(path).c_str(), "rb")) std::fclose(f);
}

void v3d_Heartbeat() {
  if (!g_view3dActive) return;
  // The host heartbeat runs even when the view heartbeat is held back below.
  g_lib.hostHeartbeat(g_simHostHandle);
  // The view waits while tool and feed values (bits 80-95) still have to be shown.
  const ChannelRecord* channel = g_channelTable[g_panelChannelIndex];
  // Any set bit in that 16-bit word skips both the view heartbeat and the alarm poll for this
  // call.
  if (channel && channel->updateBits[upd::T_VALUE / 16]) return;
  g_lib.heartbeat(g_view3dHandle);
  u16 number = 0;
  char text[kAlarmTextSize + 1] = {};
  // The view fills at most kAlarmTextSize bytes; the last one stays the end.
  if (!g_lib.getAlarm(g_view3dHandle, &number, text, i32(kAlarmTextSize))) return;
  // A nonzero result from getAlarm raises a program alarm with the view's number and text.
  alm_RaiseProgramAlarm(number, 0, text);
}

void v3d_UpdateViewArea(const u8* operands) {
  if (!g_view3dActive) return;
  ChannelRecord* channel = g_channelTable[g_panelChannelIndex];
  // 1. The first page with the area places the view and opens it.
  if (!g_view3dAreaKnown) {
    // Four 16-bit values, 2 bytes apart: left, top, width and height.
    for (u32 i = 0; i < 4; ++i) g_view3dArea[i] = plat::GetI16(operands + 2 * i);
    g_view3dAreaKnown = 1;
    // Cleared here, so step 2 waits until g_view3dShown is set again.
    g_view3dShown = 0;
    sk_Execute(SK_GRAPHICS, 34, 0);
  }
  // 2.
  if (g_view3dShown && channel) {
    // Runs only while the view is shown and the panel channel exists.
    sendToolRadius(*channel);
    sendViewKey();
  }
  // 3. A stop requested while the view runs the program halts it.
  if (!channel || (channel->stateBits & chbits::STATE_RESET)) return;
  if (!(channel->runFlags & chbits::RUN_STOP_REQUESTED)) return;
  // Each request is handled once: it is cleared, the stopped bit set and the state flagged for
  // update.
  channel->runFlags &= u16(~chbits::RUN_STOP_REQUESTED);
  channel->stateBits |= chbits::STATE_STOPPED;
  nc_SetUpdateBit(*channel, upd::STATE);
}

void v3d_OnFunction42() {}
void v3d_OnFunction44() {}
void v3d_OnFunction46Off() {}
void v3d_OnFunction46On() {
  // Byte 103 is the fourth view option byte; when it is nonzero, g_view3dOpened is cleared.
  if (g_aset && g_aset->B(103)) g_view3dOpened = 0;
}

// These wrappers use the caller's handle and return 0 while the function is not bound.
i32 devov_SetTool(void* handle, u16 holder, i32 tool) {
  return g_lib.setTool ? g_lib.setTool(handle, holder, tool) : 0;
}
i32 devov_SetAWZ(void* handle, u16 holder, i32 value) {
  return g_lib.setAwz ? g_lib.setAwz(handle, holder, value) : 0;
}
i32 devov_SetVertical(void* handle, u16 holder, i32 value) {
  return g_lib.setVertical ? g_lib.setVertical(handle, holder, value) : 0;
}
i32 devov_GetToolName(void* handle, i32 tool, char* name, i32 size) {
  return g_lib.getToolName ? g_lib.getToolName(handle, tool, name, size) : 0;
}
i32 devov_GetAttributes(void* handle, const char* toolName) {
  return g_lib.getAttributes ? g_lib.getAttributes(handle, toolName) : 0;
}
i32 devov_GetNextAttribute(void* handle, char* name, i32 nameSize, char* value, i32 valueSize) {
  return g_lib.getNextAttribute ? g_lib.getNextAttribute(handle, name, nameSize, value, valueSize) : 0;
}

void v3d_CloseViewWindow() {
  closeWindow();
  g_view3dWindowOpen = 0;
}

void v3d_RepaintViewWindow() {
  if (g_view3dWindow) plat::InvalidateRect(g_view3dWindow, nullptr, true);
}

void v3d_ShowViewWindow(bool show) {
  if (g_view3dWindow) plat::ShowWindow(g_view3dWindow, show ? plat::SW_SHOWNORMAL : plat::SW_HIDE);
}

void v3d_MoveWindow() {
  if (!g_view3dAreaKnown || !g_view3dWindow) return;
  plat::RECT r = scaledArea();
  // SWP_NOZORDER moves and resizes to the scaled area and keeps the z-order; this happens only
  // once the area is known.
  plat::SetWindowPos(g_view3dWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, plat::SWP_NOZORDER);
  plat::InvalidateRect(g_view3dWindow, nullptr, true);
}

void v3d_BlankWindow() {
  if (!g_view3dWindow) return;
  plat::HDC dc = plat::GetDC(g_view3dWindow);
  plat::RECT r{};
  plat::GetClientRect(g_view3dWindow, &r);
  // The stock black pen and brush fill the client rectangle; the previous objects are selected
  // back before the DC is released.
  plat::HGDIOBJ pen = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
  plat::HGDIOBJ brush = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_BRUSH));
  plat::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  plat::SelectObject(dc, pen);
  plat::SelectObject(dc, brush);
  plat::ReleaseDC(g_view3dWindow, dc);
}

plat::LRESULT v3d_WndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // However the window goes, its handle must not outlive it.
  if (msg == plat::WM_DESTROY && hwnd == g_view3dWindow) {
    g_view3dWindow = nullptr;
    g_view3dWindowOpen = 0;
  }
  // While inactive, every message goes to DefWindowProc, so WM_CLOSE destroys the window and
  // WM_DESTROY above clears the handle.
  if (!g_view3dActive) return plat::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case plat::WM_CLOSE:
      // The window destroys itself and clears the handle; returning 0 marks the message as
      // handled.
      plat::DestroyWindow(hwnd);
      g_view3dWindow = nullptr;
      g_view3dWindowOpen = 0;
      return 0;
    case plat::WM_SIZE:
      plat::InvalidateRect(hwnd, nullptr, true);
      return 0;
    case plat::WM_PAINT:
      // Answered by the case below with 1.
      plat::SendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0);
      return plat::DefWindowProc(hwnd, msg, wParam, lParam);  // validates, paints nothing
    case WM_QUERYNEWPALETTE:
      return 1;
    default:
      return plat::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

i32 v3d_SimHostCallback(i32 request, i32 value, i32 length, void* data) {
  if (!g_view3dActive) return 0;
  // Request 1 forwards the host's data as command 20, with the high 16 bits of value as the
  // sub-code: 0x00030001 gives 3.
  if (request == 1) return send(20, i32(u32(value) >> 16), length, static_cast<const u8*>(data));
  // Request 2 asks the view whether the simulation is busy; any other request gives 0.
  if (request == 2) return g_lib.isSimBusy(g_view3dHandle);
  return 0;
}

void v3d_Reset() {
  // Destroys the window only while it is still one; the libraries and g_lib are left loaded, and
  // only the state is reset.
  if (g_view3dWindow && plat::IsWindow(g_view3dWindow)) plat::DestroyWindow(g_view3dWindow);
  g_view3dWindow = nullptr;
  g_view3dWindowOpen = 0;
  g_view3dClosedByMenu = 0;
  g_view3dActive = 0;
  g_view3dHandle = g_simHostHandle = nullptr;
  g_view3dVersion = -3;
  g_view3dAreaKnown = g_view3dShown = 0;
  g_view3dToolSetting = 6;
  for (i16& v : g_view3dArea) v = 0;
}
