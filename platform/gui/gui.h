// Windows, messages, timers, message boxes and the cursor, on Qt 6 Widgets.
//
// Implements: window classes and window procedures; top-level, child and MDI
// windows; one message queue for the GUI thread with PostMessage (from any
// thread) and SendMessage (GUI thread only); a PeekMessage / GetMessage /
// DispatchMessage pump in which one PeekMessage is one pass of Qt's event
// processing; window timers that keep firing inside modal loops; key and mouse
// messages with PC scan codes (set 1) and the extended-key bit; message boxes
// with a hook for headless tests; the cursor; screen metrics.
//
// Does not implement: SendMessage across threads, window menus, dialog
// templates, the maximised size and position of WM_GETMINMAXINFO (the window
// system decides those; its tracking sizes bound the window),
// writing the keyboard state. Keypad keys always arrive as the navigation keys
// they are with NumLock off, so callers never need to switch NumLock off.
//
// The outer rectangle of a captioned top-level window is the client area plus
// a frame of SM_CXFRAME / SM_CYFRAME and a caption of SM_CYCAPTION -
// SM_CYBORDER pixels, whatever the window system really draws around it.
#pragma once
#include <functional>

#include "platform/sys/types.h"

namespace plat {

// Opaque handles. A window handle stays safe to pass after the window is gone:
// every call checks it.
struct WindowTag;
using HWND = WindowTag*;
struct DcTag;
using HDC = DcTag*;
struct GdiObj;
using HGDIOBJ = GdiObj*;
using HPEN = GdiObj*;
using HBRUSH = GdiObj*;
using HFONT = GdiObj*;
using HRGN = GdiObj*;
using HBITMAP = GdiObj*;
struct CursorTag;
using HCURSOR = CursorTag*;

using WPARAM = u64;
using LPARAM = i64;
using LRESULT = i64;
using WNDPROC = LRESULT (*)(HWND, u32, WPARAM, LPARAM);

struct POINT {
  i32 x = 0, y = 0;
};
struct SIZE {
  i32 cx = 0, cy = 0;
};
struct RECT {
  i32 left = 0, top = 0, right = 0, bottom = 0;
};
// WM_GETMINMAXINFO: outer sizes of a top-level window, filled with the
// window system's values; the window procedure may change them.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct MSG {
  HWND hwnd = nullptr;
  u32 message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  u32 time = 0;
};

// lParam of WM_CREATE.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  i32 x = 0, y = 0, cx = 0, cy = 0;
  u32 style = 0;
  const char* name = nullptr;
  const char* className = nullptr;
};

struct WNDCLASS {
  u32 style = 0;
  WNDPROC wndProc = nullptr;
  HBRUSH background = nullptr;  // null: the client area is not erased
  const char* className = nullptr;
};

constexpr u16 LOWORD(u64 v) { return u16(v & 0xFFFF); }
constexpr u16 HIWORD(u64 v) { return u16((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(u32 lo, u32 hi) { return LPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }

// Messages.
inline constexpr u32 WM_NULL = 0x0000;
inline constexpr u32 WM_CREATE = 0x0001;
inline constexpr u32 WM_DESTROY = 0x0002;
inline constexpr u32 WM_MOVE = 0x0003;
inline constexpr u32 WM_SIZE = 0x0005;
inline constexpr u32 WM_ACTIVATE = 0x0006;
inline constexpr u32 WM_GETMINMAXINFO = 0x0024;
inline constexpr u32 WM_SETFOCUS = 0x0007;
inline constexpr u32 WM_KILLFOCUS = 0x0008;
inline constexpr u32 WM_PAINT = 0x000F;
inline constexpr u32 WM_CLOSE = 0x0010;
inline constexpr u32 WM_QUERYENDSESSION = 0x0011;
inline constexpr u32 WM_QUIT = 0x0012;
inline constexpr u32 WM_KEYDOWN = 0x0100;
inline constexpr u32 WM_KEYUP = 0x0101;
inline constexpr u32 WM_CHAR = 0x0102;
inline constexpr u32 WM_DEADCHAR = 0x0103;
inline constexpr u32 WM_SYSKEYDOWN = 0x0104;
inline constexpr u32 WM_SYSKEYUP = 0x0105;
inline constexpr u32 WM_SYSCHAR = 0x0106;
inline constexpr u32 WM_COMMAND = 0x0111;
inline constexpr u32 WM_SYSCOMMAND = 0x0112;
inline constexpr u32 WM_TIMER = 0x0113;
inline constexpr u32 WM_MOUSEMOVE = 0x0200;
inline constexpr u32 WM_LBUTTONDOWN = 0x0201;
inline constexpr u32 WM_LBUTTONUP = 0x0202;
inline constexpr u32 WM_RBUTTONDOWN = 0x0204;
inline constexpr u32 WM_RBUTTONUP = 0x0205;
inline constexpr u32 WM_MBUTTONDOWN = 0x0207;
inline constexpr u32 WM_MBUTTONUP = 0x0208;
inline constexpr u32 WM_MDIDESTROY = 0x0221;
inline constexpr u32 WM_MDIACTIVATE = 0x0222;
inline constexpr u32 WM_MDIGETACTIVE = 0x0229;
inline constexpr u32 WM_USER = 0x0400;

// WM_SIZE wParam, WM_ACTIVATE wParam, WM_SYSCOMMAND wParam.
inline constexpr u32 SIZE_RESTORED = 0;
inline constexpr u32 SIZE_MINIMIZED = 1;
inline constexpr u32 SIZE_MAXIMIZED = 2;
inline constexpr u32 WA_INACTIVE = 0;
inline constexpr u32 WA_ACTIVE = 1;
inline constexpr u32 SC_CLOSE = 0xF060;
inline constexpr u32 SC_TASKLIST = 0xF130;

// Mouse message wParam.
inline constexpr u32 MK_LBUTTON = 0x01;
inline constexpr u32 MK_RBUTTON = 0x02;
inline constexpr u32 MK_SHIFT = 0x04;
inline constexpr u32 MK_CONTROL = 0x08;
inline constexpr u32 MK_MBUTTON = 0x10;

// Key message lParam: repeat count in bits 0-15, PC scan code (set 1) in
// bits 16-23, then these bits.
inline constexpr u32 KF_EXTENDED_BIT = 1u << 24;
inline constexpr u32 KF_ALTDOWN_BIT = 1u << 29;
inline constexpr u32 KF_REPEAT_BIT = 1u << 30;
inline constexpr u32 KF_UP_BIT = 1u << 31;

// Virtual-key codes; letters and digits are their upper-case ASCII codes.
inline constexpr u8 VK_BACK = 0x08;
inline constexpr u8 VK_TAB = 0x09;
inline constexpr u8 VK_CLEAR = 0x0C;
inline constexpr u8 VK_RETURN = 0x0D;
inline constexpr u8 VK_SHIFT = 0x10;
inline constexpr u8 VK_CONTROL = 0x11;
inline constexpr u8 VK_MENU = 0x12;
inline constexpr u8 VK_CAPITAL = 0x14;
inline constexpr u8 VK_ESCAPE = 0x1B;
inline constexpr u8 VK_SPACE = 0x20;
inline constexpr u8 VK_PRIOR = 0x21;
inline constexpr u8 VK_NEXT = 0x22;
inline constexpr u8 VK_END = 0x23;
inline constexpr u8 VK_HOME = 0x24;
inline constexpr u8 VK_LEFT = 0x25;
inline constexpr u8 VK_UP = 0x26;
inline constexpr u8 VK_RIGHT = 0x27;
inline constexpr u8 VK_DOWN = 0x28;
inline constexpr u8 VK_INSERT = 0x2D;
inline constexpr u8 VK_DELETE = 0x2E;
inline constexpr u8 VK_MULTIPLY = 0x6A;
inline constexpr u8 VK_ADD = 0x6B;
inline constexpr u8 VK_SUBTRACT = 0x6D;
inline constexpr u8 VK_DIVIDE = 0x6F;
inline constexpr u8 VK_F1 = 0x70;
inline constexpr u8 VK_F4 = 0x73;
inline constexpr u8 VK_F10 = 0x79;
inline constexpr u8 VK_F11 = 0x7A;
inline constexpr u8 VK_F12 = 0x7B;
inline constexpr u8 VK_OEM_1 = 0xBA;  // ;
inline constexpr u8 VK_OEM_PLUS = 0xBB;
inline constexpr u8 VK_OEM_COMMA = 0xBC;
inline constexpr u8 VK_OEM_MINUS = 0xBD;
inline constexpr u8 VK_OEM_PERIOD = 0xBE;
inline constexpr u8 VK_OEM_2 = 0xBF;  // /
inline constexpr u8 VK_OEM_3 = 0xC0;  // `
inline constexpr u8 VK_OEM_4 = 0xDB;  // [
inline constexpr u8 VK_OEM_5 = 0xDC;  // backslash
inline constexpr u8 VK_OEM_6 = 0xDD;  // ]
inline constexpr u8 VK_OEM_7 = 0xDE;  // '

// Window and class styles. CS_BYTEALIGNCLIENT and CS_OWNDC are accepted and
// change nothing; every window keeps its own backing image anyway.
inline constexpr u32 WS_OVERLAPPED = 0x00000000;
inline constexpr u32 WS_POPUP = 0x80000000;
inline constexpr u32 WS_CHILD = 0x40000000;
inline constexpr u32 WS_VISIBLE = 0x10000000;
inline constexpr u32 WS_CLIPCHILDREN = 0x02000000;
inline constexpr u32 WS_CAPTION = 0x00C00000;
inline constexpr u32 WS_SYSMENU = 0x00080000;
inline constexpr u32 WS_THICKFRAME = 0x00040000;
inline constexpr u32 WS_MINIMIZEBOX = 0x00020000;
inline constexpr u32 WS_MAXIMIZEBOX = 0x00010000;
inline constexpr u32 WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr u32 CS_VREDRAW = 0x0001;
inline constexpr u32 CS_HREDRAW = 0x0002;
inline constexpr u32 CS_OWNDC = 0x0020;
inline constexpr u32 CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr i32 CW_USEDEFAULT = i32(0x80000000);

// ShowWindow commands and SetWindowPos flags.
inline constexpr i32 SW_HIDE = 0;
inline constexpr i32 SW_SHOWNORMAL = 1;
inline constexpr i32 SW_SHOWMINIMIZED = 2;
inline constexpr i32 SW_SHOWMAXIMIZED = 3;
inline constexpr i32 SW_MAXIMIZE = 3;
inline constexpr i32 SW_SHOW = 5;
inline constexpr i32 SW_MINIMIZE = 6;
inline constexpr i32 SW_RESTORE = 9;
inline constexpr u32 SWP_NOSIZE = 0x0001;
inline constexpr u32 SWP_NOMOVE = 0x0002;
inline constexpr u32 SWP_NOZORDER = 0x0004;
inline constexpr u32 SWP_NOACTIVATE = 0x0010;
inline constexpr u32 SWP_FRAMECHANGED = 0x0020;

// PeekMessage.
inline constexpr u32 PM_NOREMOVE = 0;
inline constexpr u32 PM_REMOVE = 1;

// GetSystemMetrics.
inline constexpr i32 SM_CXSCREEN = 0;
inline constexpr i32 SM_CYSCREEN = 1;
inline constexpr i32 SM_CYCAPTION = 4;
inline constexpr i32 SM_CXBORDER = 5;
inline constexpr i32 SM_CYBORDER = 6;
inline constexpr i32 SM_CXFRAME = 32;
inline constexpr i32 SM_CYFRAME = 33;

// MessageBox types and results.
inline constexpr u32 MB_OK = 0x0;
inline constexpr u32 MB_OKCANCEL = 0x1;
inline constexpr u32 MB_ABORTRETRYIGNORE = 0x2;
inline constexpr u32 MB_YESNOCANCEL = 0x3;
inline constexpr u32 MB_YESNO = 0x4;
inline constexpr u32 MB_RETRYCANCEL = 0x5;
inline constexpr u32 MB_ICONHAND = 0x10;
inline constexpr u32 MB_ICONSTOP = 0x10;
inline constexpr u32 MB_ICONQUESTION = 0x20;
inline constexpr u32 MB_ICONEXCLAMATION = 0x30;
inline constexpr u32 MB_ICONASTERISK = 0x40;
inline constexpr u32 MB_DEFBUTTON1 = 0x000;
inline constexpr u32 MB_DEFBUTTON2 = 0x100;
inline constexpr u32 MB_DEFBUTTON3 = 0x200;
inline constexpr u32 MB_APPLMODAL = 0x0000;
inline constexpr u32 MB_SYSTEMMODAL = 0x1000;
inline constexpr u32 MB_TASKMODAL = 0x2000;
inline constexpr u32 MB_SETFOREGROUND = 0x10000;
inline constexpr u32 MB_TOPMOST = 0x40000;
inline constexpr i32 IDOK = 1;
inline constexpr i32 IDCANCEL = 2;
inline constexpr i32 IDABORT = 3;
inline constexpr i32 IDRETRY = 4;
inline constexpr i32 IDIGNORE = 5;
inline constexpr i32 IDYES = 6;
inline constexpr i32 IDNO = 7;

// Cursors.
inline constexpr u32 IDC_ARROW = 32512;
inline constexpr u32 IDC_WAIT = 32514;

// The application object. InitGui creates it (once per process run) and sets
// LC_NUMERIC back to "C"; ExitGui destroys every window and timer and then it.
bool InitGui(int argc, char** argv);
void ExitGui();

// Window classes and windows.
[[nodiscard]] bool RegisterClass(const WNDCLASS& cls);
bool UnregisterClass(const char* className);
// Sends WM_CREATE; a handler result of -1 destroys the window and gives null.
// A top-level window takes x, y, cx, cy as its outer rectangle, a child window
// as a rectangle in its parent's client area. The class "MDICLIENT" makes the
// client area of an MDI frame (create it as a child of the frame).
HWND CreateWindow(const char* className, const char* title, u32 style, i32 x, i32 y, i32 cx,
                  i32 cy, HWND parent, void* param);
// A child window of an MDI client, in its own sub-window with a caption.
HWND CreateMDIWindow(const char* className, const char* title, u32 style, i32 x, i32 y,
                     i32 cx, i32 cy, HWND mdiClient, void* param);
// Sends WM_DESTROY to the window and then to each of its children.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
bool ShowWindow(HWND hwnd, i32 cmd);  // returns whether it was visible
void UpdateWindow(HWND hwnd);         // sends a pending WM_PAINT now
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool GetClientRect(HWND hwnd, RECT* rect);
bool GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
bool SetWindowPos(HWND hwnd, i32 x, i32 y, i32 cx, i32 cy, u32 flags);
bool IsWindowVisible(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool IsIconic(HWND hwnd);
bool SetWindowText(HWND hwnd, const char* text);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
bool SetForegroundWindow(HWND hwnd);
i32 GetSystemMetrics(i32 index);

// Default handling: WM_CLOSE destroys the window, WM_PAINT validates it,
// WM_QUERYENDSESSION agrees (1), Alt+F4 and SC_CLOSE send WM_CLOSE.
LRESULT DefWindowProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);
// An MDI frame's default: keeps the MDI client filling the client area.
LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, u32 msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);

// The message queue. Posted messages come out in posting order, before a
// pending WM_PAINT and before due timers. Key and mouse input is posted as
// it arrives, WM_CHAR right after its WM_KEYDOWN (there is no
// TranslateMessage step). A message for a window destroyed before dispatch is
// dropped.
bool PostMessage(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);  // any thread
LRESULT SendMessage(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(i32 exitCode);
// One pass of Qt's event processing, then at most one message. A range of
// 0, 0 takes every message; hwnd null takes messages of every window.
bool PeekMessage(MSG* msg, HWND hwnd, u32 minMsg, u32 maxMsg, u32 removeFlags);
// Waits for a message; false for WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, u32 minMsg, u32 maxMsg);
LRESULT DispatchMessage(const MSG* msg);

// Window timers: WM_TIMER with wParam = id, at most one pending per timer.
// Inside a modal loop (message box, or any loop entered from a window
// procedure) the queue is dispatched by the modal loop itself, so timers and
// posted messages keep arriving. The id must not be 0. Returns id or 0.
u32 SetTimer(HWND hwnd, u32 id, u32 ms);
bool KillTimer(HWND hwnd, u32 id);

// Message boxes. The hook, when set, is asked first: a non-zero answer is
// returned at once without a box; 0 opens the box. EndMessageBox closes the
// innermost open box with the given result (false when none is open).
using MessageBoxHook = std::function<i32(const char* text, const char* caption, u32 type)>;
i32 MessageBox(HWND owner, const char* text, const char* caption, u32 type);
void SetMessageBoxHook(MessageBoxHook hook);
bool EndMessageBox(i32 result);

// The cursor over all windows of the program. SetCursor(nullptr) hides it.
HCURSOR LoadCursor(u32 id);
HCURSOR SetCursor(HCURSOR cursor);
i32 ShowCursor(bool show);  // the display counter; the cursor shows while >= 0

}  // namespace plat
