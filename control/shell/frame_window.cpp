/*
 * Builds and runs the classroom MDI frame: app_RegisterClassroomClasses must run before
 * app_CreateFrameWindow, whose WM_CREATE makes the MDI client and the station, panel, main and
 * key-history children. Handles and flags live in globals shared with the main window, panel and
 * key history, so null means a window is gone. A frame WM_SIZE makes app_SizeFrameWindow restore
 * the frame's proportion and place every child from app_ClassroomLayout. Child moves snap back to
 * their layout place, and a layout skipped while a child is maximised runs later through
 * app_RelayoutIfPending.
 */
#include "control/shell/frame_window.h"

#include <cstdlib>
#include <string>

#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/main_window.h"
#include "control/shell/startup.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/screen_mirror.h"
#include "platform/gui/gdi.h"

using namespace plat;

HWND g_hwndFrame = nullptr;
HWND g_hwndMdiClient = nullptr;
HWND g_hwndStudent = nullptr;
HWND g_hwndPanel = nullptr;
HWND g_hwndKeys = nullptr;
HWND g_frameFocusChild = nullptr;
u8 g_frameLayoutBusy = 0;
i32 g_frameClientWidth = 0;
i32 g_frameClientHeight = 0;

namespace {

constexpr i32 kDefaultClientWidth = 615;
// The workspace colour behind the children.
constexpr COLORREF kWorkspaceColor = RGB(128, 128, 128);

// Set by WM_CREATE so that the first WM_SIZE after creation does not raise g_frameLayoutBusy.
u8 s_justCreated = 0;
// Raised when a layout ran while the main or station window was maximised; cleared once a relayout
// has run after the restore.
u8 s_relayoutPending = 0;
// Guards against re-entry, because the SetWindowPos on the frame sends WM_SIZE back into
// app_SizeFrameWindow, and child moves during that layout must not be snapped.
u8 s_sizing = 0;  // app_SizeFrameWindow runs

bool isTeacher() { return g_netRole == 4; }

void languageText(u32 number, char* out, size_t size) {
  txt_FormatLibraryText(g_textLanguage, number, 256, out, size, {});
}

void frameClassName(char* out, size_t size) {
  txt_FormatLibraryText(g_textCommon, TEXT_FRAME_CLASS, 256, out, size, {g_controlSystemName});
}

bool registerChildClass(const char* name, WNDPROC proc, HBRUSH background) {
  WNDCLASS cls;
  cls.style = CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
  cls.wndProc = proc;
  cls.background = background;
  cls.className = name;
  return RegisterClass(cls);
}

HBRUSH stock(i32 index) { return static_cast<HBRUSH>(GetStockObject(index)); }

HWND createChild(const char* className, u32 caption) {
  char title[256] = "";
  if (caption) languageText(caption, title, sizeof title);
  return CreateMDIWindow(className, title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         g_hwndMdiClient, nullptr);
}

// The main control window as an MDI child of the frame.
HWND createMainChild() {
  char name[256];
  app_FormatWindowName(name, sizeof name);
  // The class name comes from app_FormatWindowName; the caption is then replaced by the role's
  // text.
  HWND main = createChild(name, TEXT_OWN_CONTROL);
  char caption[256];
  languageText(isTeacher() ? TEXT_OWN_CONTROL : TEXT_LOCAL_WORK, caption, sizeof caption);
  SetWindowText(main, caption);
  return main;
}

LRESULT onFrameCreate(HWND frame) {
  RECT r;
  GetClientRect(frame, &r);
  g_hwndMdiClient = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, r.right,
                                 r.bottom, frame, nullptr);
  // Returning -1 from WM_CREATE makes CreateWindow fail, so app_CreateFrameWindow yields null.
  if (!g_hwndMdiClient) return -1;
  if (isTeacher()) g_hwndStudent = createChild("STUDENT", TEXT_STATION_WINDOW);
  g_hwndPanel = createChild("Control", 0);
  g_hwndMain = createMainChild();
  g_hwndKeys = createChild("Key", 0);
  if (!g_hwndMain) return -1;
  for (HWND child : {g_hwndStudent, g_hwndPanel, g_hwndMain, g_hwndKeys})
    if (child) ShowWindow(child, SW_SHOWNORMAL);
  // On the teacher with the station window maximised, activation stays with the station window
  // rather than moving to the main window.
  if (!isTeacher() || !app_StudentWindowMaximised()) app_ActivateMdiChild(g_hwndMain);
  s_justCreated = 1;
  return 0;
}

void onFrameDestroy() {
  g_quit = 1;
  g_hwndMdiClient = nullptr;
  g_hwndFrame = nullptr;
  g_hwndPanel = g_hwndKeys = nullptr;
}

LRESULT onFrameSize(HWND frame, WPARAM wParam, LPARAM lParam) {
  // The MDI client always follows the frame, so the children are laid out
  // within the new size.
  DefFrameProc(frame, g_hwndMdiClient, WM_SIZE, wParam, lParam);
  // prevW and prevH are the client size recorded at the last WM_PAINT, letting app_SizeFrameWindow
  // tell which axis the user dragged.
  app_SizeFrameWindow(frame, LOWORD(u64(lParam)), HIWORD(u64(lParam)), g_frameClientWidth, g_frameClientHeight);
  if (s_justCreated) {
    s_justCreated = 0;
    return 0;
  }
  g_frameLayoutBusy = 1;
  return 0;
}

void onFrameClose(HWND frame) {
  // Without g_closeAllowed the close request is swallowed and the frame stays.
  if (!g_closeAllowed) return;
  // Each existing child is asked with WM_QUERYENDSESSION and destroyed through the MDI client only
  // if it answers nonzero; the frame is destroyed either way.
  for (HWND child : {g_hwndStudent, g_hwndPanel, g_hwndMain, g_hwndKeys})
    if (IsWindow(child) && SendMessage(child, WM_QUERYENDSESSION, 0, 0))
      SendMessage(g_hwndMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  DestroyWindow(frame);
  app_SetCloseAllowed(0);
}

bool anyChildMaximised() {
  if (IsZoomed(g_hwndMain)) return true;
  return isTeacher() && app_StudentWindowMaximised();
}

void layOutChildren() {
  if (isTeacher())
    app_LayoutTeacherChildren();
  else
    app_LayoutStudentChildren();
}

void place(HWND child, const ChildPlace& p) {
  if (!IsWindow(child)) return;
  // A maximised child is not given its layout place but is stretched over the whole MDI client
  // area.
  if (IsZoomed(child)) return app_FitChildToFrame(child);
  SetWindowPos(child, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void layOut(const ClassroomLayout& l) {
  place(g_hwndMain, l.main);
  place(g_hwndStudent, l.student);
  place(g_hwndKeys, l.keys);
  place(g_hwndPanel, l.panel);
}

ClassroomLayout currentLayout() {
  RECT r;
  GetClientRect(g_hwndMdiClient, &r);
  // Uses the MDI client's size, not the frame's, since the children are positioned inside the
  // client.
  return app_ClassroomLayout(isTeacher(), r.right - r.left, r.bottom - r.top);
}

// The 4:3 height of a width, corrected by the display aspect.
i32 height43(i32 w) { return w * 3 * g_aspectY / (g_aspectX * 4) + 1; }

// Noted first: when the main window takes the focus over, it notes itself.
void setStudentFocus(HWND hwnd) {
  g_frameFocusChild = hwnd;
  // On the teacher, focus reaching a non-maximised station window is handed to the main window,
  // except while a layout runs or while g_netControl is set.
  if (isTeacher() && !IsZoomed(hwnd) && !g_frameLayoutBusy && !g_netControl)
    app_ActivateMdiChild(g_hwndMain);
}

void paintStudentWindow(HWND hwnd) {
  PAINTSTRUCT ps;
  // Begin and End validate the region without drawing; the content arrives through the screen
  // request below when a remote display is active.
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  if (g_netRemoteDisplay) net_SendScreenRequest();
}

}  // namespace

FrameScale app_ComputeFrameScale() {
  FrameScale s;
  const i32 usable = g_screenHeight - g_captionHeight;
  // Width over usable height; when the caption leaves no positive height the factor falls back to
  // 4:3.
  s.factor = usable > 0 ? f64(g_screenWidth) / usable : 4.0 / 3.0;
  s.defaultWidth = kDefaultClientWidth;
  // Example with equal aspects, an 800 x 600 screen and a 20-pixel caption: usable 580, factor
  // 800/580, height 615 * 580 / 800 = 445.
  s.defaultHeight = i32(g_aspectX * kDefaultClientWidth / (g_aspectY * s.factor));
  return s;
}

i32 app_RegisterClassroomClasses() {
  // Created once on the first call and kept for the life of the process as the frame's background.
  static const HBRUSH workspace = CreateSolidBrush(kWorkspaceColor);
  char frameClass[256];
  frameClassName(frameClass, sizeof frameClass);
  struct ClassroomClass {
    const char* name;
    WNDPROC proc;
    HBRUSH background;
    u32 failureText;
  };
  const ClassroomClass classes[] = {
      {"STUDENT", app_StudentWndProc, stock(BLACK_BRUSH), TEXT_NO_STUDENT_CLASS},
      {"Control", isTeacher() ? net_TeacherPanelWndProc : net_StationPanelWndProc, stock(GRAY_BRUSH),
       TEXT_NO_PANEL_CLASS},
      {"Key", net_KeyHistoryWndProc, stock(WHITE_BRUSH), TEXT_NO_KEY_CLASS},
      {frameClass, app_FrameWndProc, workspace, TEXT_NO_FRAME_CLASS},
  };
  for (const ClassroomClass& c : classes) {
    // Stops at the first failing class, leaving its text in g_msgBuffer and the later classes
    // unregistered.
    if (registerChildClass(c.name, c.proc, c.background)) continue;
    txt_LanguageText(c.failureText, g_msgBuffer, MSG_BUFFER_SIZE);
    return 0;
  }
  return 1;
}

HWND app_CreateFrameWindow(u32 style) {
  char name[256];
  frameClassName(name, sizeof name);
  std::string caption = name;
  if (g_netRole == 5) caption += std::string(" - ") + g_stationName;
  g_hwndFrame = CreateWindow(name, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             nullptr, nullptr);
  return g_hwndFrame;
}

LRESULT app_FrameWndProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      g_hwndFrame = hwnd;
      return onFrameCreate(hwnd);
    case WM_DESTROY:
      onFrameDestroy();
      return 0;
    case WM_SIZE:
      return onFrameSize(hwnd, wParam, lParam);
    case WM_PAINT: {
      RECT r;
      GetClientRect(hwnd, &r);
      g_frameClientWidth = r.right;
      g_frameClientHeight = r.bottom;
      // Breaks rather than returning so the default frame procedure still paints.
      break;
    }
    case WM_COMMAND:
      // Any other command goes on to DefFrameProc.
      if (LOWORD(wParam) != CMD_START_MAIN_LOOP) break;
      app_RunMainLoop();
      return 0;
    case WM_CLOSE:
      onFrameClose(hwnd);
      return 0;
    default:
      break;
  }
  // Before WM_CREATE has made the MDI client, messages go to DefWindowProc instead.
  if (g_hwndMdiClient) return DefFrameProc(hwnd, g_hwndMdiClient, msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT app_StudentWndProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  // Every message, not only key messages, passes through the key translation first.
  key_TranslatePcKey(msg, static_cast<u32>(wParam), static_cast<u32>(lParam));
  switch (msg) {
    case WM_DESTROY:
      g_hwndStudent = nullptr;
      break;
    case WM_MOVE:
      app_KeepLayoutPlace(hwnd);
      // Returns without DefMDIChildProc once the child is put back at its layout place.
      return 0;
    case WM_SIZE:
      // A size change of the station window, such as a restore from maximised, runs a layout that
      // waited on it.
      app_RelayoutIfPending();
      break;
    case WM_SETFOCUS:
      setStudentFocus(hwnd);
      break;
    case WM_KILLFOCUS:
      // Clears the modifier flags so none stays marked down after the focus has left.
      g_pcShiftDown = g_pcCtrlDown = g_pcAltDown = 0;
      break;
    case WM_PAINT:
      paintStudentWindow(hwnd);
      return 0;
    default:
      break;
  }
  return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

ClassroomLayout app_ClassroomLayout(bool teacher, i32 W, i32 H) {
  ClassroomLayout l{};
  if (teacher) {
    // Teacher example for a 1000 x 700 client: half = 985/2 = 492, main at x 5 and station at x
    // 502, each 492 wide; keys 180 wide below, panel from x 190, 804 wide.
    const i32 half = (W - 15) / 2;
    const i32 mainH = height43(half) + g_captionHeight;
    const i32 keysW = i32(0.18 * W);
    l.main = {5, 5, half, mainH};
    l.student = {half + 10, 5, half, mainH};
    // Both lower windows take the height left below the top row, less the 10-pixel gap and 5-pixel
    // margin.
    l.keys = {5, mainH + 10, keysW, H - mainH - 15};
    l.panel = {keysW + 10, mainH + 10, 2 * half - keysW, H - mainH - 15};
    return l;
  }
  // Student example for a width of 1000: keys 200 wide, main 785 wide at x 5, keys at x 795, panel
  // full width less margins below.
  const i32 keysW = i32(0.2 * W);
  const i32 mainW = W - 15 - keysW;
  const i32 mainH = height43(mainW) + g_captionHeight;
  l.main = {5, 5, mainW, mainH};
  l.keys = {mainW + 10, 5, keysW, mainH};
  l.panel = {5, mainH + 10, W - 10, H - mainH - 15};
  return l;
}

void app_SizeFrameWindow(HWND frame, i32 w, i32 h, i32 prevW, i32 prevH) {
  // Nothing is done while the frame is minimised or while this call is already running.
  if (IsIconic(frame) || s_sizing) return;
  s_sizing = 1;
  if (!IsZoomed(frame)) {
    const FrameScale s = app_ComputeFrameScale();
    i32 outerW = s.defaultWidth + 2 * g_frameWidth;
    i32 outerH = s.defaultHeight + g_captionHeight + 2 * g_frameHeight;
    // The axis with the larger change drives the other; a size at or below the default snaps to
    // the default outer size.
    if (std::abs(w - prevW) >= std::abs(h - prevH)) {
      if (w > s.defaultWidth) {
        outerW = w + 2 * g_frameWidth;
        // Height from width through the scale factor, plus caption and both borders.
        outerH = i32(w * g_aspectX / (s.factor * g_aspectY)) + g_captionHeight + 2 * g_frameHeight;
      }
    } else if (h > s.defaultHeight) {
      outerW = i32(s.factor * h * g_aspectY / g_aspectX) + 2 * g_frameWidth;
      outerH = h + 2 * g_frameHeight + g_captionHeight;
    }
    SetWindowPos(frame, 0, 0, outerW, outerH, SWP_NOMOVE | SWP_NOZORDER);
  }
  layOutChildren();
  // When a child is maximised the layout is repeated after its restore.
  if (anyChildMaximised()) s_relayoutPending = 1;
  s_sizing = 0;
}

void app_LayoutTeacherChildren() { layOut(currentLayout()); }
void app_LayoutStudentChildren() { layOut(currentLayout()); }

void app_RelayoutIfPending() {
  // Waits while a child stays maximised, so the layout runs only once both are restored.
  if (!s_relayoutPending || !g_hwndFrame || anyChildMaximised()) return;
  g_frameLayoutBusy = 1;
  layOutChildren();
  // Fonts are recreated after the children have their new sizes.
  app_RecreateFonts();
  g_frameLayoutBusy = 0;
  s_relayoutPending = 0;
}

void app_FitChildToFrame(HWND child) {
  RECT r;
  if (!GetClientRect(g_hwndMdiClient, &r)) return;
  SetWindowPos(child, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

void app_KeepLayoutPlace(HWND child) {
  if (!g_hwndFrame || IsZoomed(child) || s_sizing) return;
  const ClassroomLayout l = currentLayout();
  const ChildPlace* p = child == g_hwndMain      ? &l.main
                        : child == g_hwndStudent ? &l.student
                        : child == g_hwndKeys    ? &l.keys
                        : child == g_hwndPanel   ? &l.panel
                                                 : nullptr;
  // Only the position is reset; the child keeps its current size.
  if (p) SetWindowPos(child, p->x, p->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void app_ActivateMdiChild(HWND child) {
  if (IsWindow(g_hwndMdiClient) && IsWindow(child))
    SendMessage(g_hwndMdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

bool app_StudentWindowMaximised() { return IsZoomed(g_hwndStudent); }

// True outside classroom mode, where no frame exists.
bool net_FocusOnMainWindow() { return !g_hwndFrame || GetFocus() == g_hwndMain; }
bool net_FocusOnObservedWindow() { return g_hwndStudent && GetFocus() == g_hwndStudent; }

void app_ResetFrameState() {
  g_hwndFrame = g_hwndMdiClient = g_hwndStudent = g_hwndPanel = g_hwndKeys = nullptr;
  g_frameFocusChild = nullptr;
  g_frameLayoutBusy = 0;
  g_frameClientWidth = g_frameClientHeight = 0;
  s_justCreated = s_relayoutPending = s_sizing = 0;
}
