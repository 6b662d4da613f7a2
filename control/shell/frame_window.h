// The classroom frame window: an MDI frame that holds the main control
// window, the teacher's station window ("STUDENT"), the panel ("Control")
// and the key history ("Key"), with the layout that keeps them in place.
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// Window handles; null while the window does not exist (outside classroom
// mode all of them). g_hwndMain is the main control window (main_window.h),
// an MDI child here.
extern plat::HWND g_hwndFrame;
extern plat::HWND g_hwndMdiClient;
extern plat::HWND g_hwndStudent;  // teacher only: the observed station's screen
extern plat::HWND g_hwndPanel;    // "Control"
extern plat::HWND g_hwndKeys;     // "Key"

// Texts of the common resource library and of the language library.
constexpr u32 TEXT_FRAME_CLASS = 2;      // common: frame class and caption, "%s" control system
constexpr u32 TEXT_OWN_CONTROL = 17;     // main window caption on the teacher
constexpr u32 TEXT_STATION_WINDOW = 18;  // station window caption, nobody observed
constexpr u32 TEXT_LOCAL_WORK = 80;      // main window caption on a student
constexpr u32 TEXT_NO_STUDENT_CLASS = 108;
constexpr u32 TEXT_NO_KEY_CLASS = 109;
constexpr u32 TEXT_NO_PANEL_CLASS = 110;
constexpr u32 TEXT_NO_FRAME_CLASS = 111;

// The frame's proportion: width over height of the screen less a caption,
// and the default client size derived from it.
struct FrameScale {
  f64 factor;
  i32 defaultWidth;  // 615
  i32 defaultHeight;
};
FrameScale app_ComputeFrameScale();

// Registers "STUDENT", "Control", "Key" and the frame class; 0 with the
// failing class's text in g_msgBuffer.
i32 app_RegisterClassroomClasses();
// The frame in classroom mode, with its MDI client and children; null when
// it cannot be created. Its caption on a student ends in " - " and the
// station name.
plat::HWND app_CreateFrameWindow(u32 style);
plat::LRESULT app_FrameWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT app_StudentWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);

// Places of the children within a frame client area of w x h.
struct ChildPlace {
  i32 x, y, w, h;
};
struct ClassroomLayout {
  ChildPlace main, student, keys, panel;  // student: teacher only
};
ClassroomLayout app_ClassroomLayout(bool teacher, i32 frameClientW, i32 frameClientH);
// Restores the frame's proportion after a resize (unless maximised) and lays
// the children out.
void app_SizeFrameWindow(plat::HWND frame, i32 w, i32 h, i32 prevW, i32 prevH);
void app_LayoutTeacherChildren();
void app_LayoutStudentChildren();
// A maximised child fills the frame's client area.
void app_FitChildToFrame(plat::HWND child);
// WM_MOVE of a child that is not maximised: back to its layout place.
void app_KeepLayoutPlace(plat::HWND child);
// A child was restored from maximised: the layout that waited for it runs.
void app_RelayoutIfPending();

// Activation inside the frame (panel and key history use these too).
void app_ActivateMdiChild(plat::HWND child);
// Which of the main and the station window had the focus last.
extern plat::HWND g_frameFocusChild;
bool app_StudentWindowMaximised();
// A frame layout is running (set by the frame's WM_SIZE, cleared by the
// main window's paint).
extern u8 g_frameLayoutBusy;
// The frame's client size at its last paint.
extern i32 g_frameClientWidth;
extern i32 g_frameClientHeight;

// Tests and start-up: frame state back to the start.
void app_ResetFrameState();
