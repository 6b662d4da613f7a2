#include "control/shell/main_window.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "control/link/link_seams.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/frame_window.h"
#include "control/shell/ini_files.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "control/shell/single_instance.h"
#include "control/shell/startup.h"
#include "control/shell/text_libraries.h"
#include "control/shell/view3d.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/transfer_seams.h"
#include "platform/gui/gdi.h"
#include "platform/sys/clock.h"

using namespace plat;

HWND g_hwndMain = nullptr;
u8 g_closeAllowed = 1;
u8 g_mainNotDrawn = 0;
u16 g_changeHold[kChannelCount][kHoldWords];

namespace {

i32 s_paintOuterW = 0;  // outer size at the last WM_PAINT
i32 s_paintOuterH = 0;
u8 s_maximisedLayoutDone = 0;
u8 s_widthLeads = 0;
HCURSOR s_arrowCursor = nullptr;
volatile std::sig_atomic_t s_closeSignal = 0;

// Display-update bits a page refresh must still show: word and mask.
struct HoldMask {
  u32 word;
  u16 mask;
};
constexpr HoldMask kShownDuringRefresh[] = {{5, 0x0084}, {6, 0x0200}, {7, 0x0360}};

void onCloseSignal(int) { s_closeSignal = 1; }

// A termination signal is this system's close box: it becomes WM_CLOSE at
// the next pass of the loop, so the program ends in its usual order.
void forwardCloseSignal() {
  if (!s_closeSignal) return;
  s_closeSignal = 0;
  PostMessage(g_netState != 0 ? g_hwndFrame : g_hwndMain, WM_CLOSE, 0, 0);
}

bool classroom() { return g_netState != 0; }
bool isTeacher() { return g_netRole == 4; }
bool isStudent() { return g_netRole == 5; }
// A student shows the teacher's screen instead of its own.
bool showsTeachersScreen() { return isStudent() && g_netRemoteDisplay; }

// Maximised in the classroom frame, the 4:3 picture is centred.
void applyDrawingOffset(HWND hwnd) {
  if (classroom() && IsZoomed(hwnd)) SetViewportOrgEx(g_hdc, g_viewportOffsetX, 0, nullptr);
}

void takeDrawingSize(i32 w, i32 h) {
  g_clientWidth = g_windowWidth = w;
  g_clientHeight = g_windowHeight = h;
}

void refreshCursor(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  if (!s_arrowCursor) s_arrowCursor = LoadCursor(IDC_ARROW);
  SetCursor(g_mouseCursor ? s_arrowCursor : nullptr);
}

void bringToFront(HWND hwnd) {
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}

// The screen step runs inside a device context of the main window. A modal
// box opened by a step may run cycles and blink timers of its own, so the
// device context of the interrupted step is put back afterwards.
void runScreenStep() {
  HDC outer = g_hdc;
  g_hdc = GetDC(g_hwndMain);
  g_windowWidth = g_clientWidth;
  g_windowHeight = g_clientHeight;
  applyDrawingOffset(g_hwndMain);
  sk_MenuCycle(g_curMenuIndex);
  ReleaseDC(g_hwndMain, g_hdc);
  g_hdc = outer;
  g_keyState = 0;
}

void runCycleSteps() {
  // 1.
  if (g_netTransferRunning) net_SendNextFilePacket();
  // 2.
  if (g_netState != 0) net_ReportDialogDepth();
  // 3.
  if (!IsWindow(g_hwndMain)) return;
  // 4.
  kbd_PollInputDevice();
  key_Pump();
  dio_RunCycle();
  dnc_RunCycle();
  // 5. A classroom teacher can switch a station's own screen off; a
  // mirrored screen is drawn all the same.
  if (g_netLocalWork || g_mirrorRecording) runScreenStep();
  rec_FlushPacket();  // what the step drew goes to the classroom at once
  // 6.
  app_RunNcStep();
  // 7.
  if (g_view3dActive) v3d_Heartbeat();
  // 8.
  net_Poll();
}

void blinkFields(HWND hwnd) {
  if (showsTeachersScreen()) return;
  HDC outer = g_hdc;
  g_hdc = GetDC(hwnd);
  applyDrawingOffset(hwnd);
  scr_BlinkFields();
  ReleaseDC(hwnd, g_hdc);
  g_hdc = outer;
  if (si_TakeActivationRequest()) bringToFront(hwnd);
}

void onPaint(HWND hwnd) {
  if (isTeacher() && !app_StudentWindowMaximised() && g_frameFocusChild) app_ActivateMdiChild(g_frameFocusChild);
  PAINTSTRUCT ps;
  HDC outer = g_hdc;
  g_hdc = BeginPaint(hwnd, &ps);
  // The two page-state bytes go as they do before the menu engine's full
  // redraw. The engine draws into the backing image and never causes a paint
  // itself, so every paint asks for the page to be drawn again.
  if (!g_mainNotDrawn) g_fieldStateBytes[0] = g_fieldStateBytes[1] = 0;
  g_repaintRequest = 1;
  // What was drawn here is the teacher's: only the teacher can draw it again.
  if (showsTeachersScreen()) net_SendScreenRequest();
  RECT r;
  if (GetWindowRect(hwnd, &r)) {
    s_paintOuterW = r.right - r.left;
    s_paintOuterH = r.bottom - r.top;
  }
  EndPaint(hwnd, &ps);
  g_hdc = outer;
  g_frameLayoutBusy = 0;
}

// The first WM_SIZE after maximising puts caption and frame off the screen,
// so that only a 4:3 client area shows.
void layOutMaximised(HWND hwnd) {
  if (s_maximisedLayoutDone) return;
  s_maximisedLayoutDone = 1;
  i32 w = g_screenHeight * 4 * g_aspectY / (g_aspectX * 3);
  if (w > g_screenWidth) w = g_screenWidth;
  i32 h = g_screenHeight;
  SetWindowPos(hwnd, -g_frameWidth, -(g_captionHeight + g_frameHeight), w + 2 * g_frameWidth,
               h + g_captionHeight + 2 * g_frameHeight, SWP_NOZORDER | SWP_FRAMECHANGED);
  takeDrawingSize(w, h);
  app_RecreateFonts();
}

// In the classroom frame: the client area, or maximised the centred 4:3
// part of it, is the drawing size.
LRESULT onClassroomSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  i32 w = LOWORD(u64(lParam)), h = HIWORD(u64(lParam));
  const bool studentMaximised = isTeacher() && app_StudentWindowMaximised();
  if (wParam == SIZE_MAXIMIZED) {
    const i32 clientW = w;
    w = std::min({h * 4 * g_aspectY / (g_aspectX * 3), g_screenWidth, clientW});
    g_viewportOffsetX = (clientW - w) / 2;
  } else if (!studentMaximised) {
    g_viewportOffsetX = 0;
  }
  if (wParam != SIZE_MINIMIZED) takeDrawingSize(w, h);
  if (!studentMaximised) app_RecreateFonts();
  if (wParam == SIZE_RESTORED) app_RelayoutIfPending();
  v3d_MoveWindow();
  return DefMDIChildProc(hwnd, WM_SIZE, wParam, lParam);
}

LRESULT onSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (classroom()) return onClassroomSize(hwnd, wParam, lParam);
  refreshCursor(hwnd);
  if (wParam == SIZE_MAXIMIZED) {
    layOutMaximised(hwnd);
    v3d_MoveWindow();
    return 0;
  }
  s_maximisedLayoutDone = 0;
  app_KeepAspectRatio(hwnd, LOWORD(lParam), HIWORD(lParam), s_paintOuterW, s_paintOuterH);
  v3d_MoveWindow();
  return DefWindowProc(hwnd, WM_SIZE, wParam, lParam);
}

LRESULT onSysKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (wParam == VK_F4) return DefWindowProc(hwnd, WM_SYSKEYDOWN, wParam, lParam);
  if (wParam == VK_F10 || g_machineMode) return 0;
  if (wParam == VK_MENU && IsZoomed(hwnd)) return 0;
  return DefWindowProc(hwnd, WM_SYSKEYDOWN, wParam, lParam);
}

LRESULT onTimer(HWND hwnd, WPARAM id) {
  if (id == TIMER_CYCLE) {
    if (!g_quit && !dio_IsActive()) app_RunCycle();
  } else if (id == TIMER_BLINK) {
    blinkFields(hwnd);
  } else if (id == TIMER_NET_ACK) {
    net_AckTimeout();
  }
  return 0;
}

void onDestroy(HWND hwnd) {
  if (!classroom()) g_quit = 1;
  KillTimer(hwnd, TIMER_CYCLE);
  KillTimer(hwnd, TIMER_BLINK);
  g_hwndMain = nullptr;
}

bool startTimers() {
  return SetTimer(g_hwndMain, TIMER_CYCLE, 1) != 0 && SetTimer(g_hwndMain, TIMER_BLINK, 250) != 0;
}

void writeWindowCaptionTitle() {
  char name[256];
  app_FormatWindowName(name, sizeof name);
  app_WriteCaptionTitle(name);
}

}  // namespace

void app_RunMainLoop() {
  std::signal(SIGTERM, onCloseSignal);
  std::signal(SIGINT, onCloseSignal);
  // 1.
  if (!startTimers()) {
    txt_LanguageText(TEXT_NO_TIMER, g_msgBuffer, MSG_BUFFER_SIZE);
    app_Shutdown();
    return;
  }
  // 2.
  if (classroom()) {
    ShowWindow(g_hwndFrame, SW_SHOWMAXIMIZED);
    UpdateWindow(g_hwndFrame);
  } else {
    ShowWindow(g_hwndMain, g_fullScreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(g_hwndMain);
  }
  // 3. The teacher starts in normal mode, which the panel only enters from
  // demonstration.
  if (isTeacher()) {
    g_netState = 3;
    net_PanelStartNormalMode();
    SetFocus(g_hwndMain);
    g_netState = 2;
  }
  // 4.
  if (g_startupRecord.state == 2) g_quit = 1;
  // 5.
  writeWindowCaptionTitle();
  // 6.
  while (!g_quit) {
    Sleep(1);
    forwardCloseSignal();
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_TASKLIST && g_machineMode) continue;
      DispatchMessage(&msg);
    }
    app_RunCycle();
  }
  // 7.
  app_WriteCaptionTitle("");
  app_Shutdown();
  g_quit = 0;
}

void app_RunCycle() {
  ++g_cycleDepth;
  runCycleSteps();
  --g_cycleDepth;
}

LRESULT app_MainWndProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  key_TranslatePcKey(msg, static_cast<u32>(wParam), static_cast<u32>(lParam));
  switch (msg) {
    case WM_CREATE:
      g_mainNotDrawn = 1;
      return 0;
    case WM_DESTROY:
      onDestroy(hwnd);
      return 0;
    case WM_SIZE:
      return onSize(hwnd, wParam, lParam);
    case WM_MOVE:
      if (!classroom()) break;
      app_KeepLayoutPlace(hwnd);
      return 0;
    case WM_ACTIVATE:
      refreshCursor(hwnd);
      break;
    case WM_SETFOCUS:
      g_frameFocusChild = hwnd;
      break;
    case WM_KILLFOCUS:
      g_pcShiftDown = g_pcCtrlDown = g_pcAltDown = 0;
      break;
    case WM_PAINT:
      onPaint(hwnd);
      return 0;
    case WM_CLOSE:
      // In the classroom the control's window closes with its frame: alone
      // it would leave a frame without a control cycle.
      if (classroom()) {
        PostMessage(g_hwndFrame, WM_CLOSE, 0, 0);
        return 0;
      }
      if (g_closeAllowed) {
        DestroyWindow(hwnd);
        app_SetCloseAllowed(0);
      }
      return 0;
    case WM_GETMINMAXINFO:
      if (classroom()) break;
      app_LimitMainWindowSize(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_SYSKEYDOWN:
      return onSysKeyDown(hwnd, wParam, lParam);
    case WM_COMMAND:
      if (LOWORD(wParam) != CMD_START_MAIN_LOOP) break;
      app_RunMainLoop();
      return 0;
    case WM_TIMER:
      return onTimer(hwnd, wParam);
    case WM_MOUSEMOVE:
      if (g_clientWidth != g_screenWidth) refreshCursor(hwnd);
      return 0;
    default:
      break;
  }
  if (classroom()) return DefMDIChildProc(hwnd, msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void app_SetCloseAllowed(u8 flag) { g_closeAllowed = flag; }

void app_RecreateFonts() {
  for (u32 i = 0; i < kScreenFontCount; ++i) {
    if (!g_screenFonts[i]) continue;
    LOGFONT lf = g_fontDefs[i];
    // Mended: 0 means "as designed"; scaled it would become a 1-pixel font.
    if (lf.lfHeight) lf.lfHeight = scr_ScaleY(lf.lfHeight);
    if (lf.lfWidth) lf.lfWidth = scr_ScaleX(lf.lfWidth);
    HFONT font = CreateFontIndirect(&lf);
    if (!font) continue;
    DeleteObject(g_screenFonts[i]);
    g_screenFonts[i] = font;
  }
}

void app_LimitMainWindowSize(MINMAXINFO* info) {
  // Maximised, only the client area fills the screen (see WM_SIZE).
  const POINT whole = {g_screenWidth + 2 * g_frameWidth, g_screenHeight + g_captionHeight + 2 * g_frameHeight};
  info->ptMaxSize = whole;
  info->ptMaxTrackSize = whole;
}

void app_SmallWindowSize(i32& outerW, i32& outerH) {
  outerW = 400 + 2 * g_frameWidth;
  outerH = 1200 * g_aspectY / (4 * g_aspectX) + g_captionHeight + 2 * g_frameHeight;
}

AspectResult app_DecideAspect(const AspectInput& in, u8& widthLeads) {
  // 1.
  if (in.minimised) return {AspectAction::None, 0, 0};
  const i32 w43 = in.h * 4 * g_aspectY / (g_aspectX * 3);
  const i32 h34 = in.w * 3 * g_aspectX / (g_aspectY * 4);
  const i32 frameW2 = 2 * g_frameWidth;
  const i32 frameH2 = 2 * g_frameHeight;
  AspectResult small{AspectAction::Resize, 0, 0};
  app_SmallWindowSize(small.outerW, small.outerH);
  // 2.
  if ((widthLeads && std::abs(h34 - in.h) <= 2) || (!widthLeads && std::abs(w43 - in.w) <= 2))
    return {AspectAction::TakeSize, 0, 0};
  // 3.
  if (in.prevW > in.curW && std::abs(in.prevH - in.curH) <= 1) {
    widthLeads = 1;
    if (in.w < 400) return small;
    return {AspectAction::Resize, in.curW, h34 + frameH2 + g_captionHeight};
  }
  // 4.
  if (std::abs(in.prevW - in.curW) <= 1 && in.prevH > in.curH) {
    widthLeads = 0;
    if (in.h < 300) return small;
    return {AspectAction::Resize, w43 + frameW2, in.curH};
  }
  widthLeads = 0;
  // 5.
  if (in.w < 400 && in.h < 300) return small;
  // 7.
  if (4 * in.h >= 3 * in.w) return {AspectAction::Resize, w43 + frameW2, in.curH};
  // 6a.
  if (in.maximised) {
    i32 w = (g_screenHeight - g_captionHeight) * 4 * g_aspectY / (g_aspectX * 3);
    return {AspectAction::Resize, w + frameW2, g_screenHeight + frameH2};
  }
  // 6b.
  if (h34 <= g_screenHeight - g_captionHeight - frameH2) {
    widthLeads = 1;
    return {AspectAction::Resize, in.curW, h34 + frameH2 + g_captionHeight};
  }
  // 6c.
  i32 w = (g_screenHeight - g_captionHeight - frameH2) * 4 * g_aspectY / (g_aspectX * 3);
  return {AspectAction::Resize, w + frameW2, g_screenHeight};
}

void app_KeepAspectRatio(HWND hwnd, i32 w, i32 h, i32 prevW, i32 prevH) {
  RECT r;
  GetWindowRect(hwnd, &r);
  AspectInput in{w, h, prevW, prevH, r.right - r.left, r.bottom - r.top, IsIconic(hwnd), IsZoomed(hwnd)};
  AspectResult result = app_DecideAspect(in, s_widthLeads);
  if (result.action == AspectAction::TakeSize) {
    takeDrawingSize(w, h);
    app_RecreateFonts();
  } else if (result.action == AspectAction::Resize) {
    SetWindowPos(hwnd, r.left, r.top, result.outerW, result.outerH, SWP_NOZORDER | SWP_FRAMECHANGED);
  }
}

void app_SetSmallWindowSize(HWND hwnd, i32 x, i32 y) {
  i32 w, h;
  app_SmallWindowSize(w, h);
  SetWindowPos(hwnd, x, y, w, h, SWP_NOZORDER | SWP_FRAMECHANGED);
}

void app_DeferChannelChanges(u8 channel) {
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return;
  u16* hold = g_changeHold[channel];
  std::memcpy(hold, ch->updateBits, sizeof g_changeHold[0]);
  std::memset(ch->updateBits, 0, sizeof g_changeHold[0]);
  for (const HoldMask& m : kShownDuringRefresh) ch->updateBits[m.word] = hold[m.word] & m.mask;
}

void app_RestoreDeferredChanges(u8 channel) {
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return;
  u16* hold = g_changeHold[channel];
  for (const HoldMask& m : kShownDuringRefresh) hold[m.word] &= static_cast<u16>(~m.mask);
  std::memcpy(ch->updateBits, hold, sizeof g_changeHold[0]);
}

void app_ResetMainWindowState() {
  g_hwndMain = nullptr;
  app_ResetFrameState();
  g_closeAllowed = 1;
  g_mainNotDrawn = 0;
  s_paintOuterW = s_paintOuterH = 0;
  s_maximisedLayoutDone = 0;
  s_widthLeads = 0;
  s_closeSignal = 0;
}

void app_ResetMainWindowForTest() {
  app_ResetMainWindowState();
  std::memset(g_changeHold, 0, sizeof g_changeHold);
}
