// Child controls: push buttons, static texts and vertical scroll bars.
//
// Implements: the classes "BUTTON", "STATIC" and "SCROLLBAR" as child
// windows that draw themselves into their backing image; a control number
// per child; enabling (a disabled control takes no clicks); WM_SETFONT;
// a button held pressed by BM_SETSTATE; WM_COMMAND with BN_CLICKED to the
// parent after a click; WM_VSCROLL to the parent from a scroll bar.
//
// Does not implement: check boxes, radio buttons, edit controls, horizontal
// scroll bars, keyboard navigation between controls, double clicks (a
// double click is two clicks).
#pragma once
#include "platform/gui/gui.h"

namespace plat {

inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kScrollBarClass = "SCROLLBAR";
inline constexpr i32 kScrollBarWidth = 16;

inline constexpr u32 WM_SETFONT = 0x0030;
inline constexpr u32 WM_VSCROLL = 0x0115;
inline constexpr u32 BM_SETSTATE = 0x00F3;   // wParam 1: drawn pressed until 0
inline constexpr u32 SBM_SETPOS = 0x00E0;    // wParam: position
inline constexpr u32 SBM_SETRANGE = 0x00E2;  // wParam minimum, lParam maximum
inline constexpr u32 SBM_GETPOS = 0x00E1;
// WM_VSCROLL: LOWORD(wParam) the request, HIWORD(wParam) the thumb's
// position for SB_THUMBPOSITION and SB_THUMBTRACK, lParam the scroll bar.
inline constexpr u16 SB_LINEUP = 0;
inline constexpr u16 SB_LINEDOWN = 1;
inline constexpr u16 SB_PAGEUP = 2;
inline constexpr u16 SB_PAGEDOWN = 3;
inline constexpr u16 SB_THUMBPOSITION = 4;
inline constexpr u16 SB_THUMBTRACK = 5;
// WM_COMMAND: LOWORD(wParam) the control number, HIWORD(wParam) this code.
inline constexpr u16 BN_CLICKED = 0;
// Static text style.
inline constexpr u32 SS_CENTER = 0x0001;

constexpr WPARAM MAKEWPARAM(u32 lo, u32 hi) { return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }

// A control `id` of one of the classes above in `parent`'s client area.
HWND CreateControl(const char* className, const char* text, u32 style, i32 x, i32 y, i32 cx, i32 cy,
                   HWND parent, u32 id);
HWND GetDlgItem(HWND parent, u32 id);
u32 GetDlgCtrlID(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);  // returns whether it was disabled
bool IsWindowEnabled(HWND hwnd);
// The window's text (a control's caption), cut to `size` - 1 characters.
i32 GetWindowText(HWND hwnd, char* out, i32 size);
bool IsButtonHeld(HWND button);

// Tests: the operator clicks the control's middle (nothing when disabled).
void ClickControl(HWND control);

}  // namespace plat
