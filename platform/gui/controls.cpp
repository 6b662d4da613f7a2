// Child controls drawn by their own window procedures.
#include "platform/gui/controls.h"

#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/gui/gdi.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {
namespace {

// Greys for the face and the bevel edges; kGreyText is also used to draw a disabled button's
// caption.
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

// This is per-control state kept beside the window record. CreateControl makes the entry,
// WM_DESTROY erases it, and position always stays within minimum..maximum.
struct Control {
  HWND parent = nullptr;
  u32 id = 0;
  HFONT font = nullptr;
  bool held = false;     // BM_SETSTATE
  bool pressed = false;  // the mouse is down on it
  i32 minimum = 0, maximum = 0, position = 0;
  bool dragging = false;
};
// Keyed by window handle. std::map keeps element addresses stable when other entries are inserted,
// so pointers from find stay valid until their own entry is erased.
std::map<HWND, Control> g_controls;

Control* find(HWND hwnd) {
  auto it = g_controls.find(hwnd);
  return it == g_controls.end() ? nullptr : &it->second;
}

// A caption longer than 255 characters comes back cut to 255.
std::string textOf(HWND hwnd) {
  char text[256];
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// l..r and t..b are treated as inclusive; Rectangle gets r + 1 and b + 1 with a null pen, so only
// the brush paints. The old objects are selected back before the brush is deleted.
void fill(HDC dc, i32 l, i32 t, i32 r, i32 b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, l, t, r + 1, b + 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

// Makes and deletes a one-pixel pen for each call, selecting the previous object back before
// DeleteObject.
void line(HDC dc, i32 x1, i32 y1, i32 x2, i32 y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A raised or sunken box over the whole rectangle.
void bevel(HDC dc, i32 w, i32 h, bool sunken) {
  fill(dc, 0, 0, w - 1, h - 1, kFace);
  // Raised draws light on the top and left edges and dark on the bottom and right; sunken swaps
  // them. The inner grey line sits at x = w - 2 when raised and at x = 1 when sunken.
  const COLORREF tl = sunken ? kDark : kLight, br = sunken ? kLight : kDark;
  line(dc, 0, h - 1, 0, 0, tl);
  line(dc, 0, 0, w - 1, 0, tl);
  line(dc, w - 1, 0, w - 1, h, br);
  line(dc, 0, h - 1, w - 1, h - 1, br);
  line(dc, sunken ? 1 : w - 2, 1, sunken ? 1 : w - 2, h - 1, kShadow);
}

// shift moves the text one pixel right and down for a pressed button. For example, w 80 with a
// 40-wide text gives x 20, or 21 when pressed.
void centredText(HDC dc, const Control& c, const std::string& text, i32 w, i32 h, i32 shift, COLORREF colour) {
  if (c.font) SelectObject(dc, c.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  SIZE size;
  GetTextExtentPoint32(dc, text.c_str(), i32(text.size()), &size);
  TextOut(dc, (w - size.cx) / 2 + shift, (h - size.cy) / 2 + shift, text.c_str(), i32(text.size()));
}

void paintButton(HWND hwnd, HDC dc, const Control& c, i32 w, i32 h) {
  // BM_SETSTATE (held) and a live mouse press (pressed) draw the same way.
  const bool down = c.held || c.pressed;
  bevel(dc, w, h, down);
  centredText(dc, c, textOf(hwnd), w, h, down ? 1 : 0, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : kGreyText);
}

void paintStatic(HWND hwnd, HDC dc, const Control& c, i32 w, i32 h) {
  fill(dc, 0, 0, w - 1, h - 1, kFace);
  centredText(dc, c, textOf(hwnd), w, h, 0, RGB(0, 0, 0));
}

// Scroll bar: an arrow box at each end, the thumb (a square) in between.
i32 trackLength(i32 h) { return std::max(h - 3 * kScrollBarWidth, 0); }

// The thumb moves linearly along the track between the two arrow boxes. For h 100 the track is 100
// - 48 = 52; with range 0..10 and position 5 the top is 16 + 26 = 42. An empty range keeps the
// thumb at 16.
i32 thumbTop(const Control& c, i32 h) {
  const i32 span = c.maximum - c.minimum;
  return kScrollBarWidth + (span > 0 ? trackLength(h) * (c.position - c.minimum) / span : 0);
}

// Four rows widen by one pixel on each side. The up arrow starts narrow at top + 6, and the down
// arrow starts narrow at top + 9.
void arrow(HDC dc, i32 top, bool up) {
  const i32 mid = kScrollBarWidth / 2;
  for (i32 i = 0; i < 4; ++i) {
    const i32 y = up ? top + 6 + i : top + 9 - i;
    line(dc, mid - i, y, mid + i + 1, y, RGB(0, 0, 0));
  }
}

void paintScrollBar(HDC dc, const Control& c, i32 w, i32 h) {
  fill(dc, 0, 0, w - 1, h - 1, RGB(235, 235, 235));
  // The viewport origin is moved so that bevel, which always draws from (0,0), lands at each box's
  // top. It is reset afterwards so that the arrows are drawn in client coordinates.
  for (i32 top : {0, h - kScrollBarWidth, thumbTop(c, h)}) {
    HDC at = dc;
    SetViewportOrgEx(at, 0, top, nullptr);
    bevel(at, w, kScrollBarWidth, false);
    SetViewportOrgEx(at, 0, 0, nullptr);
  }
  arrow(dc, 0, true);
  arrow(dc, h - kScrollBarWidth, false);
}

// Only reports the request with the current position. The control's own position changes only when
// the parent answers with SBM_SETPOS.
void notifyScroll(HWND hwnd, const Control& c, u16 request) {
  SendMessage(c.parent, WM_VSCROLL, MAKEWPARAM(request, u32(c.position)), LPARAM(reinterpret_cast<intptr_t>(hwnd)));
}

i32 positionAt(const Control& c, i32 y, i32 h) {
  const i32 track = trackLength(h);
  if (track <= 0) return c.minimum;
  const i32 p = c.minimum + (y - kScrollBarWidth - kScrollBarWidth / 2) * (c.maximum - c.minimum) / track;
  return std::clamp(p, c.minimum, c.maximum);
}

// A press in an arrow box or in the track sends one request. A press on the thumb starts a drag,
// which sends SB_THUMBTRACK on every move and SB_THUMBPOSITION on release.
void scrollBarMouse(HWND hwnd, Control& c, u32 msg, i32 y, i32 h) {
  if (msg == WM_LBUTTONDOWN) {
    const i32 thumb = thumbTop(c, h);
    if (y < kScrollBarWidth) return notifyScroll(hwnd, c, SB_LINEUP);
    if (y >= h - kScrollBarWidth) return notifyScroll(hwnd, c, SB_LINEDOWN);
    if (y < thumb) return notifyScroll(hwnd, c, SB_PAGEUP);
    if (y >= thumb + kScrollBarWidth) return notifyScroll(hwnd, c, SB_PAGEDOWN);
    c.dragging = true;
    return;
  }
  if (!c.dragging) return;
  const i32 p = positionAt(c, y, h);
  // dragging is cleared before SendMessage, so anything the parent does during the notification
  // already sees the drag as over.
  if (msg == WM_LBUTTONUP) c.dragging = false;
  const u16 request = msg == WM_LBUTTONUP ? SB_THUMBPOSITION : SB_THUMBTRACK;
  SendMessage(c.parent, WM_VSCROLL, MAKEWPARAM(request, u32(p)), LPARAM(reinterpret_cast<intptr_t>(hwnd)));
}

// A click counts only when the release falls inside the client rectangle, so dragging off the
// button before releasing cancels it. Mouse moves are ignored here.
void buttonMouse(HWND hwnd, Control& c, u32 msg, i32 x, i32 y, i32 w, i32 h) {
  if (msg == WM_LBUTTONDOWN) {
    c.pressed = true;
    InvalidateRect(hwnd, nullptr, false);
    return;
  }
  if (msg != WM_LBUTTONUP || !c.pressed) return;
  c.pressed = false;
  InvalidateRect(hwnd, nullptr, false);
  if (x >= 0 && y >= 0 && x < w && y < h)
    SendMessage(c.parent, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), LPARAM(reinterpret_cast<intptr_t>(hwnd)));
}

// Both the Control entry and the window record are required; anything else goes to DefWindowProc.
LRESULT ControlProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  Control* c = find(hwnd);
  WindowRec* rec = FindWindowRec(hwnd);
  if (!c || !rec) return DefWindowProc(hwnd, msg, wParam, lParam);
  RECT r;
  GetClientRect(hwnd, &r);
  // The coordinates are read as signed 16-bit values, so a release left of or above the window
  // gives negative x or y and fails the inside test in buttonMouse.
  const i32 x = i16(LOWORD(u64(lParam))), y = i16(HIWORD(u64(lParam)));
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (rec->className == kButtonClass) paintButton(hwnd, dc, *c, r.right, r.bottom);
      if (rec->className == kStaticClass) paintStatic(hwnd, dc, *c, r.right, r.bottom);
      if (rec->className == kScrollBarClass) paintScrollBar(dc, *c, r.right, r.bottom);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFONT: c->font = reinterpret_cast<HFONT>(wParam); InvalidateRect(hwnd, nullptr, false); return 0;
    case BM_SETSTATE:
      // Repaints only when the held state actually changes.
      if (c->held != (wParam != 0)) InvalidateRect(hwnd, nullptr, false);
      c->held = wParam != 0;
      return 0;
    case SBM_SETRANGE:
      c->minimum = i32(wParam);
      // A maximum below the minimum is raised to it, so SBM_SETRANGE(10, 5) gives the range
      // 10..10; the position is then clamped into the new range.
      c->maximum = std::max(i32(lParam), c->minimum);
      c->position = std::clamp(c->position, c->minimum, c->maximum);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case SBM_SETPOS:
      c->position = std::clamp(i32(wParam), c->minimum, c->maximum);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case SBM_GETPOS: return c->position;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      // A disabled control takes no mouse input at all, including the release that would finish a
      // click.
      if (!IsWindowEnabled(hwnd)) return 0;
      if (rec->className == kButtonClass) buttonMouse(hwnd, *c, msg, x, y, r.right, r.bottom);
      if (rec->className == kScrollBarClass) scrollBarMouse(hwnd, *c, msg, y, r.bottom);
      return 0;
    // Once the entry is erased, later messages to this handle fall through to DefWindowProc at the
    // top of ControlProc.
    case WM_DESTROY: g_controls.erase(hwnd); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Registered at each control, as the classes may have been dropped since.
void registerClasses() {
  // The result of RegisterClass is ignored, so a class that is already registered never stops a
  // control from being created.
  for (const char* name : {kButtonClass, kStaticClass, kScrollBarClass}) {
    WNDCLASS cls;
    cls.wndProc = ControlProc;
    cls.className = name;
    static_cast<void>(RegisterClass(cls));
  }
}

}  // namespace

HWND CreateControl(const char* className, const char* text, u32 style, i32 x, i32 y, i32 cx, i32 cy,
                   HWND parent, u32 id) {
  registerClasses();
  // The window is created hidden so that its map entry and caption exist before its first paint;
  // it is shown afterwards only when WS_VISIBLE was asked for.
  HWND hwnd = CreateWindow(className, text, (style | WS_CHILD) & ~WS_VISIBLE, x, y, cx, cy, parent, nullptr);
  if (!hwnd) return nullptr;
  g_controls[hwnd] = Control{parent, id};
  SetWindowText(hwnd, text);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// This is a linear scan in handle order. It skips entries whose window is gone, and with duplicate
// numbers the first match wins.
HWND GetDlgItem(HWND parent, u32 id) {
  for (auto& [hwnd, c] : g_controls)
    if (c.parent == parent && c.id == id && IsWindow(hwnd)) return hwnd;
  return nullptr;
}

u32 GetDlgCtrlID(HWND hwnd) {
  const Control* c = find(hwnd);
  return c ? c->id : 0;
}

// wasDisabled == enable means the state really changes. Enabling a disabled window and disabling
// an enabled one both pass; a no-op call skips the repaint.
bool EnableWindow(HWND hwnd, bool enable) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  const bool wasDisabled = !rec->widget->isEnabled();
  if (wasDisabled == enable) {
    rec->widget->setEnabled(enable);
    // Dropping a half-finished press or drag stops a release that arrives after re-enabling from
    // producing a click or a scroll.
    if (Control* c = find(hwnd)) c->pressed = c->dragging = false;
    InvalidateRect(hwnd, nullptr, false);
  }
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  return rec && rec->widget->isEnabled();
}

i32 GetWindowText(HWND hwnd, char* out, i32 size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return 0;
  // A window inside an MDI sub-window takes its title from that frame.
  const QWidget* frame = rec->sub ? static_cast<QWidget*>(rec->sub) : rec->widget;
  const std::string text = QStringToCp1252(frame->windowTitle());
  // Always NUL-terminates: size 1 gives an empty string and a return of 0.
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return i32(n);
}

bool IsButtonHeld(HWND button) {
  const Control* c = find(button);
  return c && c->held;
}

void ClickControl(HWND control) {
  if (!IsWindowEnabled(control)) return;
  RECT r;
  GetClientRect(control, &r);
  // The press and release both land at the centre, which is inside the client area, so a button
  // reports BN_CLICKED. For a scroll bar the centre goes through the same region tests as a real
  // press.
  const LPARAM at = MAKELPARAM(u32(r.right / 2), u32(r.bottom / 2));
  SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(control, WM_LBUTTONUP, 0, at);
}

}  // namespace plat
