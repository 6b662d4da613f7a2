/*
 * Mirrors one station's screen onto others over the classroom network. On the recording side,
 * net_MirrorOn and net_AnswerScreenRequest have net_FullScreenDump redraw the whole page through
 * the recorder and send it as one packet. On the display side, net_ShowRemoteDisplay prepares the
 * screen and net_ReplayScreen checks each packet and replays its records. A teacher replays into
 * the student window while g_netState is 2, and into the main window otherwise. During each
 * replay, WindowTarget swaps the drawing layer's globals for those of the target window and
 * restores them afterwards. Packet counters and request ids stop the same packet or request from
 * being handled twice.
 */
#include "control/transfer/screen_mirror.h"

#include <algorithm>
#include <cstring>

#include "control/operator/menu_engine.h"
#include "control/screen/display_list.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/main_window.h"
#include "control/shell/startup.h"
#include "control/shell/view3d.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/teacher_panel.h"
#include "control/transfer/transfer_seams.h"
#include "platform/gui/gdi.h"
#include "platform/sys/bytes.h"

u8 g_netRemoteDisplay = 0;
u32 g_netMirrorId = 0;
i64 g_netLastPacket = kNoPacket;
// Id of the next screen request this station sends. Each call to net_SendScreenRequest uses it and
// then increments it.
u32 g_netScreenRequestId = 0;

namespace {

// A screen request is laid out as the type in byte 0, the u32 request id in bytes 1 to 4 and the
// NUL-terminated station name from byte 5.
constexpr u32 kRequestNameAt = 5;

// Drawing state of the teacher's "STUDENT" window, kept between packets.
struct DrawState {
  u8 attr = 0;
  u16 pen = 0;
  u16 x = 0;
  u16 y = 0;
};
// Kept between replays so that each student packet continues with the pen, attribute and position
// left by the one before.
DrawState g_studentWindowState;

// Student: the id of the request it served last.
i64 g_servedRequest = kNoPacket;

DrawState SaveState() { return {g_textAttr, g_penWord, g_curX, g_curY}; }

void LoadState(const DrawState& s) {
  g_textAttr = s.attr;
  g_penWord = s.pen;
  g_curX = s.x;
  g_curY = s.y;
}

// Draws into a window's own device context with its size, and with the
// viewport offset when it is maximised; everything the drawing layer held is
// given back afterwards.
class WindowTarget {
 public:
  // Saves the DC, the clip region and five size values, then draws into the window's own DC with
  // no clip region. The saved viewport offset is used only when the window is maximised.
  WindowTarget(plat::HWND hwnd, bool ownSize)
      : hwnd_(hwnd),
        hdc_(g_hdc),
        clip_(g_clipRegion),
        size_{g_windowWidth, g_windowHeight, g_clientWidth, g_clientHeight, g_viewportOffsetX} {
    g_hdc = plat::GetDC(hwnd);
    g_clipRegion = nullptr;
    g_viewportOffsetX = plat::IsZoomed(hwnd) ? size_[4] : 0;
    if (ownSize) TakeOwnSize(hwnd);
    plat::SetViewportOrgEx(g_hdc, g_viewportOffsetX, 0, nullptr);
  }
  // The DC is released before the saved globals are restored, because it is the current g_hdc.
  // Only a clip region created during drawing is deleted, because g_clipRegion was set to null in
  // the constructor.
  ~WindowTarget() {
    plat::SelectClipRgn(g_hdc, nullptr);
    if (g_clipRegion) plat::DeleteObject(g_clipRegion);
    plat::SetViewportOrgEx(g_hdc, 0, 0, nullptr);
    plat::ReleaseDC(hwnd_, g_hdc);
    g_hdc = hdc_;
    g_clipRegion = clip_;
    g_windowWidth = size_[0];
    g_windowHeight = size_[1];
    g_clientWidth = size_[2];
    g_clientHeight = size_[3];
    g_viewportOffsetX = size_[4];
  }
  // A copy would release the DC and restore the globals a second time.
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;

 private:
  // The window's client area; maximised, the centred 4:3 part of it.
  static void TakeOwnSize(plat::HWND hwnd) {
    plat::RECT r;
    plat::GetClientRect(hwnd, &r);
    const i32 w = r.right - r.left, h = r.bottom - r.top;
    // With equal g_aspectX and g_aspectY, a maximised 1600 by 900 client area gives w43 = 1200 and
    // a viewport offset of 200.
    const i32 w43 = plat::IsZoomed(hwnd) ? std::min(h * 4 * g_aspectY / (g_aspectX * 3), w) : w;
    g_windowWidth = g_clientWidth = w43;
    g_windowHeight = g_clientHeight = h;
    g_viewportOffsetX = (w - w43) / 2;
  }

  plat::HWND hwnd_;
  plat::HDC hdc_;
  plat::HRGN clip_;
  i32 size_[5];
};

// The station's own drawing state is set aside while the student window's state is loaded. The
// inner block ends the window target before the student state is saved back and the station's own
// state reloaded.
void ReplayIntoStudentWindow(const u8* records, u32 length) {
  const plat::HWND window = net_StudentWindow();
  if (!window) return;
  const DrawState own = SaveState();
  LoadState(g_studentWindowState);
  {
    WindowTarget target(window, true);
    rec_ReplayRecords(records, length);
  }
  g_studentWindowState = SaveState();
  LoadState(own);
}

// Uses the main window's current sizes and the viewport offset already in use.
void ReplayIntoMainWindow(const u8* records, u32 length) {
  if (!g_hwndMain) return;
  WindowTarget target(g_hwndMain, false);
  rec_ReplayRecords(records, length);
}

// The NUL-terminated station name at `at`, or null when it does not end
// inside the message or is too long for a station name.
const char* StationName(const u8* message, u32 length, u32 at) {
  // Returns null when the name starts past the end, has no NUL, is empty or has
  // NET_STATION_NAME_SIZE characters or more.
  if (length <= at) return nullptr;
  const void* end = std::memchr(message + at, 0, length - at);
  if (!end) return nullptr;
  const u32 n = u32(static_cast<const u8*>(end) - (message + at));
  if (n == 0 || n >= NET_STATION_NAME_SIZE) return nullptr;
  return reinterpret_cast<const char*>(message + at);
}

// A teacher answers each listed station's request id once, a student each id.
bool RequestServedBefore(const char* name, u32 id) {
  // A teacher treats an unknown station as already served, so it never answers it. A student keeps
  // a single last id for all names.
  if (g_netRole == NET_ROLE_TEACHER) {
    NetStation* station = net_FindStation(name);
    if (!station || station->lastRequestId == id) return true;
    station->lastRequestId = id;
    return false;
  }
  if (g_servedRequest == i64(id)) return true;
  g_servedRequest = id;
  return false;
}

}  // namespace

// The pen, attribute, position and clip are issued again so that the recorded page carries them. A
// full redraw is forced and then restored. Page 0 is refreshed only when no simulation marker
// runs.
void net_FullScreenDump() {
  g_mirrorOnly = 1;
  const bool simulation = rec_SimulationMarkerRuns();
  g_mirrorSkipMarker = simulation;
  gfx_DrawToolMarker(0, 0, GFX_MARKER_GONE);
  // The receiver starts from its own drawing state; the page relies on ours.
  scr_SetPen(g_penWord);
  scr_SetTextAttr(g_textAttr);
  scr_MoveTo(g_curX, g_curY);
  scr_ResetClip();
  const u8 fullRedraw = g_fullRedraw;
  g_fullRedraw = 1;
  scr_DrawPage();
  sk_DrawSoftkeyBar();
  scr_RefreshPage(1);
  if (!simulation) scr_RefreshPage(0);
  g_fullRedraw = fullRedraw;
  rec_SendPacket();
  g_mirrorOnly = 0;
}

void net_MirrorOn(const u8* message, u32 length) {
  // At least six bytes are needed for the u32 packet id at offset 2. A second mirror-on while
  // recording is ignored.
  if (length < 6) {
    net_TraceDropped(message, length);
    return;
  }
  if (g_mirrorRecording) return;
  g_mirrorRecording = 1;
  g_netRemoteDisplay = 0;
  rec_StartPacket(plat::GetU32(message + 2));
  g_mirrorStation[0] = 0;
  net_FullScreenDump();
}

// Only a student clears the 640 by 480 screen and hides the 3D view. Resetting g_netLastPacket
// lets the next packet replay whatever its counter.
void net_ShowRemoteDisplay() {
  g_netRemoteDisplay = 1;
  g_mirrorRecording = 0;
  if (g_netRole != NET_ROLE_STUDENT) return;
  if (g_hwndMain) {
    WindowTarget target(g_hwndMain, false);
    scr_FillRect(0, 0, 639, 479, g_logicalColors[ROLE_TEXT_BACKGROUND]);
  }
  net_RemoteDisplayShown();
  g_netLastPacket = kNoPacket;
  if (g_view3dWindow) plat::ShowWindow(g_view3dWindow, plat::SW_HIDE);
}

void net_ReplayScreen(const u8* message, u32 length) {
  if (length < kMirrorPacketHead || message[0] != NET_MSG_SCREEN ||
      !rec_CheckRecords(message + kMirrorPacketHead, length - kMirrorPacketHead)) {
    net_TraceDropped(message, length);
    return;
  }
  if (g_netRole == NET_ROLE_TEACHER && plat::GetU32(message + kMirrorPacketIdAt) != g_netMirrorId) return;
  const u32 counter = plat::GetU32(message + kMirrorPacketCounterAt);
  // A repeated counter is skipped. The counter is recorded even while no remote display is shown.
  if (g_netLastPacket == i64(counter)) return;
  g_netLastPacket = counter;
  if (!g_netRemoteDisplay) return;
  const u8* records = message + kMirrorPacketHead;
  const u32 size = length - kMirrorPacketHead;
  if (g_netRole == NET_ROLE_TEACHER && g_netState == 2)
    ReplayIntoStudentWindow(records, size);
  else
    ReplayIntoMainWindow(records, size);
}

void net_AnswerScreenRequest(const u8* message, u32 length) {
  const char* name = StationName(message, length, kRequestNameAt);
  if (!name || message[0] != NET_MSG_SCREEN_REQUEST) {
    net_TraceDropped(message, length);
    return;
  }
  // Requests are answered only while recording. The station name is set just for the dump and then
  // cleared.
  if (!g_mirrorRecording || RequestServedBefore(name, plat::GetU32(message + 1))) return;
  std::strcpy(g_mirrorStation, name);
  net_FullScreenDump();
  g_mirrorStation[0] = 0;
}

// The name is cut to NET_STATION_NAME_SIZE - 1 characters and ends with a NUL. For example, "PC07"
// makes a 10-byte message.
void net_SendScreenRequest() {
  u8 message[kRequestNameAt + NET_STATION_NAME_SIZE] = {NET_MSG_SCREEN_REQUEST};
  plat::PutU32(message + 1, g_netScreenRequestId++);
  const u32 n = u32(strnlen(g_stationName, NET_STATION_NAME_SIZE - 1));
  std::memcpy(message + kRequestNameAt, g_stationName, n);
  message[kRequestNameAt + n] = 0;
  net_WriteMailslot(g_netBroadcastPath, message, kRequestNameAt + n + 1);
}


void net_ForgetReplayClip() { g_replayClip = ReplayClip{}; }

// Returns every piece of mirror state in this file to its starting value.
void net_ResetMirrorForTest() {
  g_netRemoteDisplay = 0;
  g_netMirrorId = 0;
  g_netLastPacket = kNoPacket;
  g_netScreenRequestId = 0;
  g_studentWindowState = DrawState{};
  g_servedRequest = kNoPacket;
}
