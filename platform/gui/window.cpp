// Window classes, windows and their widgets.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {
namespace {

// Class names compare without regard to case, as the original did.
struct NoCase {
  // Orders keys with strcasecmp, so names differing only in case are one key in g_classes.
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// What RegisterClass keeps of a class; each window copies the procedure and background at
// creation, so a later change to the class does not reach existing windows.
struct ClassRec {
  u32 style = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
};

// Windows are keyed by an id that is also the HWND value; ids only grow from g_nextId, so the
// handle of a destroyed window finds no record.
std::map<std::string, ClassRec, NoCase> g_classes;
std::map<u32, std::unique_ptr<WindowRec>> g_windows;
u32 g_nextId = 1;
// The window that holds the keyboard as far as the procedures are concerned; DestroyWindow clears
// it when that window goes.
HWND g_focus = nullptr;

// Our invented frame metrics for the outer rectangle of captioned windows.
constexpr i32 kFrame = 4;
constexpr i32 kBorder = 1;
constexpr i32 kCaption = 20;

// Declared here because CreateWindow registers it for the MDICLIENT class before its definition.
LRESULT MdiClientProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);

bool IsMdiClientClass(const char* name) { return strcasecmp(name, "MDICLIENT") == 0; }

// Non-client margins of a top-level window.
QMargins NonClient(const WindowRec& rec) {
  // Only top-level windows with a caption or a thick frame get margins. WS_CAPTION must be present
  // with all its bits. Worked: with both, left, right and bottom are 4 and top is 4 + 19 = 23; a
  // child or a bare popup gets none.
  if (rec.parent || !(rec.style & (WS_CAPTION | WS_THICKFRAME))) return {};
  i32 f = (rec.style & WS_THICKFRAME) ? kFrame : kBorder;
  i32 cap = (rec.style & WS_CAPTION) == WS_CAPTION ? kCaption - kBorder : 0;
  return {f, f + cap, f, f};
}

// The widget that the window system moves and shows for this window.
QWidget* Frame(const WindowRec& rec) {
  // For an MDI child this is the QMdiSubWindow around the view; otherwise it is the window's own
  // widget.
  return rec.sub ? static_cast<QWidget*>(rec.sub) : rec.widget;
}

// Counts the Qt event handlers running for a window, so that DestroyWindow defers deleting its
// widget while one of them is on the stack.
struct HandlerScope {
  explicit HandlerScope(WindowRec* r) : rec(r) { ++rec->inQtHandler; }
  ~HandlerScope() { --rec->inQtHandler; }
  WindowRec* rec;
};

// An MDI child moves with its sub-window, which the window system moves:
// its moves reach the window procedure as WM_MOVE.
class SubWindowMoves : public QObject {
 public:
  SubWindowMoves(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}
  // Only moves of this window's own sub-window are reported, and nothing is reported once the
  // window is gone; false lets the sub-window handle the move as usual.
  bool eventFilter(QObject* watched, QEvent* e) override {
    WindowRec* rec = FindWindowRec(hwnd_);
    if (e->type() != QEvent::Move || !rec || watched != rec->sub) return false;
    HandlerScope scope(rec);
    const QPoint at = rec->sub->pos();
    // The position is the sub-window's, in the MDI area's coordinates.
    CallWindowProc(hwnd_, WM_MOVE, 0, MAKELPARAM(u32(at.x()), u32(at.y())));
    return false;
  }

 private:
  HWND hwnd_;
};

u32 CurrentSizeType(const WindowRec& rec) {
  // The state is read from the sub-window for MDI children and from the top-level window
  // otherwise.
  const QWidget* w = rec.sub ? static_cast<QWidget*>(rec.sub) : rec.widget->window();
  if (w->isMinimized()) return SIZE_MINIMIZED;
  return w->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// Follows the widget's size: a new backing image keeps the old picture, the
// rest gets the class background, the window is invalidated and told.
void Resized(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->view) return;
  QSize size = rec->widget->size();
  u32 type = CurrentSizeType(*rec);
  // Returns early once WM_SIZE has been sent and neither the size nor the state changed. This ends
  // the chain when a procedure resizes from inside WM_SIZE and the size settles.
  if (rec->sizeSent && size == rec->image.size() && type == rec->sizeType) return;
  if (size != rec->image.size()) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(rec->hasBackground ? ToQColor(rec->background) : Qt::black);
    // The old picture is copied at the top-left: it is clipped when the window shrinks, and new
    // area keeps the fill when it grows.
    QPainter(&img).drawImage(0, 0, rec->image);
    rec->image = std::move(img);
    InvalidateRect(hwnd, nullptr, true);
  }
  // Recorded before the call, so a nested Resized from inside the WM_SIZE handler compares against
  // this size and state.
  rec->sizeSent = true;
  rec->sizeType = type;
  // wParam is the SIZE_ state; lParam holds the width in the low word and the height in the high
  // word, e.g. MAKELPARAM(400, 300).
  CallWindowProc(hwnd, WM_SIZE, type, MAKELPARAM(u32(size.width()), u32(size.height())));
}

// Makes only the record, with no widget; the caller must set widget and view or mdiArea before
// anything uses the handle. Returns null when the class is not registered.
HWND NewWindow(const char* className, u32 style, HWND parent) {
  auto cls = g_classes.find(className ? className : "");
  if (cls == g_classes.end()) return nullptr;
  auto rec = std::make_unique<WindowRec>();
  rec->id = g_nextId++;
  rec->className = className;
  rec->proc = cls->second.proc;
  rec->style = style;
  rec->parent = parent;
  // A background counts only if BrushColor reports a solid colour; otherwise images are filled
  // with black.
  rec->hasBackground = cls->second.background != nullptr;
  if (rec->hasBackground) {
    bool solid = false;
    rec->background = BrushColor(cls->second.background, &solid);
    rec->hasBackground = solid;
  }
  HWND hwnd = HandleOf(rec.get());
  g_windows.emplace(rec->id, std::move(rec));
  return hwnd;
}

// Outer rectangle in, widget geometry out: the non-client margins are ours.
// A child's rectangle is in its parent's client coordinates.
void Place(WindowRec& rec, i32 x, i32 y, i32 cx, i32 cy, u32 flags) {
  // x, y, cx and cy describe the outer rectangle; the margins are removed to get the widget's
  // geometry.
  QWidget* f = Frame(rec);
  QMargins m = NonClient(rec);
  if (flags & SWP_NOMOVE) {
    // SWP_NOMOVE keeps the current outer origin; a top-level widget's geometry is its client area,
    // so the margins are added back to it.
    QPoint at = f->isWindow() ? f->geometry().topLeft() - QPoint(m.left(), m.top()) : f->pos();
    x = at.x();
    y = at.y();
  }
  if (flags & SWP_NOSIZE) {
    // SWP_NOSIZE rebuilds the current outer size from the widget's size plus the margins.
    cx = f->width() + m.left() + m.right();
    cy = f->height() + m.top() + m.bottom();
  }
  // Negative sizes count as zero, and a rectangle smaller than its margins leaves a zero-sized
  // widget. Worked: an outer rectangle of 648 by 507 at 30,40 with margins 4,23,4,4 gives a widget
  // of 640 by 480 at 34,63.
  QRect inner = QRect(x, y, std::max(cx, 0), std::max(cy, 0)).marginsRemoved(m);
  f->setGeometry(inner.x(), inner.y(), std::max(inner.width(), 0), std::max(inner.height(), 0));
}

// A top-level window's procedure may narrow the outer sizes the window
// system allows (WM_GETMINMAXINFO); they bound the client area from then on.
void ApplySizeLimits(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  // Only plain top-level windows get limits; children and MDI children are left unbounded.
  if (!rec || rec->parent || rec->sub) return;
  const QMargins m = NonClient(*rec);
  const i32 mw = m.left() + m.right(), mh = m.top() + m.bottom();
  MINMAXINFO info;
  // The defaults before the procedure narrows them: the maximum size is the screen plus the
  // margins, the minimum tracking size is the margins alone (a zero client), and the maximum
  // tracking size is unbounded.
  info.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN) + mw, GetSystemMetrics(SM_CYSCREEN) + mh};
  info.ptMinTrackSize = {mw, mh};
  info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  CallWindowProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The procedure may have destroyed the window, so the record is looked up again.
  rec = FindWindowRec(hwnd);
  if (!rec) return;
  // Outer sizes become client sizes by subtracting the margins, clamped to what Qt accepts. For
  // example, a 300 by 200 minimum with margins of 8 by 27 gives a client minimum of 292 by 173.
  auto inner = [](i32 outer, i32 margin) { return std::clamp(outer - margin, 0, i32(QWIDGETSIZE_MAX)); };
  QWidget* f = Frame(*rec);
  f->setMinimumSize(inner(info.ptMinTrackSize.x, mw), inner(info.ptMinTrackSize.y, mh));
  f->setMaximumSize(inner(info.ptMaxTrackSize.x, mw), inner(info.ptMaxTrackSize.y, mh));
}

// Sends WM_CREATE (WM_SIZE follows at the first show) and shows the window
// when its style says so.
HWND FinishCreate(HWND hwnd, CREATESTRUCT cs) {
  WindowRec* rec = FindWindowRec(hwnd);
  // The backing image exists at the widget's size, filled with the background, before the
  // procedure sees WM_CREATE.
  rec->image = QImage(rec->widget->size(), QImage::Format_RGB32);
  rec->image.fill(rec->hasBackground ? ToQColor(rec->background) : Qt::black);
  // A procedure answering -1 refuses the window. The half-made window is destroyed, so WM_DESTROY
  // still reaches that procedure.
  if (CallWindowProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  ApplySizeLimits(hwnd);
  // IsWindow is checked again because WM_CREATE or the size limits may have destroyed the window.
  if ((cs.style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

QWidget* ParentWidget(HWND parent) {
  WindowRec* p = FindWindowRec(parent);
  return p ? p->widget : nullptr;
}

}  // namespace

WindowRec* FindWindowRec(HWND hwnd) {
  // The handle is the id cast to a pointer, so it is cast back for the lookup; null maps to id 0,
  // which is never assigned, and gives null.
  auto it = g_windows.find(u32(reinterpret_cast<uintptr_t>(hwnd)));
  return it == g_windows.end() ? nullptr : it->second.get();
}

HWND HandleOf(const WindowRec* rec) {
  return reinterpret_cast<HWND>(uintptr_t(rec->id));
}

HWND NextPaintWindow(HWND filter) {
  // Scans in id order, so the oldest visible window with a pending paint comes first; a null
  // filter accepts any window.
  for (auto& [id, rec] : g_windows) {
    HWND h = HandleOf(rec.get());
    if (rec->paintPending && rec->widget->isVisible() && (!filter || filter == h)) return h;
  }
  return nullptr;
}

void ShowBackingImage(WindowRec* rec) {
  if (rec->view) rec->view->update();
}

bool RegisterClass(const WNDCLASS& cls) {
  // Refused when the name or the procedure is missing, or when the name is already taken in any
  // case.
  if (!cls.className || !cls.wndProc || g_classes.count(cls.className)) return false;
  g_classes[cls.className] = ClassRec{cls.style, cls.wndProc, cls.background};
  return true;
}

bool UnregisterClass(const char* className) {
  return className && g_classes.erase(className) > 0;
}

HWND CreateWindow(const char* className, const char* title, u32 style, i32 x, i32 y, i32 cx,
                  i32 cy, HWND parent, void* param) {
  // MDICLIENT is registered with MdiClientProc on first use, so callers need not register it.
  if (className && IsMdiClientClass(className) && !g_classes.count(className))
    g_classes[className] = ClassRec{0, MdiClientProc, nullptr};
  QWidget* parentWidget = ParentWidget(parent);
  // A parent handle that names no window fails the call.
  if (parent && !parentWidget) return nullptr;
  HWND hwnd = NewWindow(className, style, parentWidget ? parent : nullptr);
  if (!hwnd) return nullptr;
  WindowRec* rec = FindWindowRec(hwnd);
  // An MDI client is a bare QMdiArea without a view, so InvalidateRect and Resized ignore it and
  // it has no backing image.
  if (IsMdiClientClass(className)) {
    rec->mdiArea = new QMdiArea(parentWidget);
    rec->widget = rec->mdiArea;
  } else {
    rec->view = new WindowWidget(hwnd, parentWidget);
    rec->widget = rec->view;
    // Only top-level windows show their title; a child's title is not shown.
    if (!parentWidget) rec->widget->setWindowTitle(Cp1252ToQString(title));
  }
  // CW_USEDEFAULT for the position places the window at 0,0. For the size it gives a 640 by 480
  // client area plus the margins.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (cx == CW_USEDEFAULT) {
    QMargins m = NonClient(*rec);
    cx = 640 + m.left() + m.right();
    cy = 480 + m.top() + m.bottom();
  }
  Place(*rec, x, y, cx, cy, 0);
  return FinishCreate(hwnd, CREATESTRUCT{param, parent, x, y, cx, cy, style, title, className});
}

HWND CreateMDIWindow(const char* className, const char* title, u32 style, i32 x, i32 y,
                     i32 cx, i32 cy, HWND mdiClient, void* param) {
  WindowRec* client = FindWindowRec(mdiClient);
  // Fails unless the handle names an MDI client.
  if (!client || !client->mdiArea) return nullptr;
  HWND hwnd = NewWindow(className, style, mdiClient);
  if (!hwnd) return nullptr;
  WindowRec* rec = FindWindowRec(hwnd);
  // The view is made without a parent; addSubWindow wraps it in a QMdiSubWindow inside the
  // client's area.
  rec->view = new WindowWidget(hwnd, nullptr);
  rec->widget = rec->view;
  rec->sub = client->mdiArea->addSubWindow(rec->view);
  // Closing the sub-window does not delete it; DestroyWindow deletes it as the frame.
  rec->sub->setAttribute(Qt::WA_DeleteOnClose, false);
  rec->sub->installEventFilter(new SubWindowMoves(hwnd, rec->sub));
  rec->sub->setWindowTitle(Cp1252ToQString(title));
  // Geometry is applied to the sub-window, and only when both a position and a size are given.
  if (x != CW_USEDEFAULT && cx != CW_USEDEFAULT) rec->sub->setGeometry(x, y, cx, cy);
  // WS_VISIBLE is added, so FinishCreate shows every MDI child.
  return FinishCreate(hwnd, CREATESTRUCT{param, mdiClient, x, y, cx, cy, style | WS_VISIBLE,
                                         title, className});
}

bool DestroyWindow(HWND hwnd) {
  if (!FindWindowRec(hwnd)) return false;
  // The window hears WM_DESTROY before any of its children, which are then destroyed depth-first.
  CallWindowProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  // Children are collected first because destroying one erases from g_windows, which would disturb
  // the scan.
  for (auto& [id, rec] : g_windows)
    if (rec->parent == hwnd) children.push_back(HandleOf(rec.get()));
  for (HWND child : children) DestroyWindow(child);
  KillTimersOf(hwnd);
  if (g_focus == hwnd) g_focus = nullptr;
  auto it = g_windows.find(u32(reinterpret_cast<uintptr_t>(hwnd)));
  if (it == g_windows.end()) return true;  // destroyed again by its own WM_DESTROY
  std::unique_ptr<WindowRec> rec = std::move(it->second);
  g_windows.erase(it);
  // Unregistered first, so that events during the deletion find no window.
  QWidget* top = Frame(*rec);
  // While a Qt handler for this window is on the stack, the widget is hidden and left for Qt's
  // event loop to delete, rather than deleted at once.
  if (rec->inQtHandler > 0) {
    top->hide();
    top->deleteLater();
  } else {
    delete top;
  }
  return true;
}

void DestroyAllWindows() {
  // Each round picks a top-level window, so its children go with it; begin() is the fallback when
  // every remaining record has a parent. The classes are cleared afterwards, so a later run starts
  // with none.
  while (!g_windows.empty()) {
    auto it = g_windows.begin();
    while (it != g_windows.end() && it->second->parent) ++it;
    DestroyWindow(HandleOf((it == g_windows.end() ? g_windows.begin() : it)->second.get()));
  }
  g_classes.clear();
}

bool IsWindow(HWND hwnd) { return FindWindowRec(hwnd) != nullptr; }

bool ShowWindow(HWND hwnd, i32 cmd) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  QWidget* w = Frame(*rec);
  bool wasVisible = w->isVisible();
  // MDI sub-windows count as top-level for maximise and minimise; plain children are only shown or
  // hidden.
  bool topLevel = w->isWindow() || rec->sub;
  switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: topLevel ? w->showMaximized() : w->show(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: topLevel ? w->showMinimized() : w->hide(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: topLevel ? w->showNormal() : w->show(); break;
    default: w->show(); break;
  }
  // Becoming visible invalidates the whole window, which brings the first WM_PAINT.
  if (!wasVisible && w->isVisible()) InvalidateRect(hwnd, nullptr, true);
  // The first WM_SIZE is sent here, since sizeSent is still false after creation; the return value
  // is the earlier visibility, not success.
  Resized(hwnd);
  return wasVisible;
}

void UpdateWindow(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  // Calls the procedure directly instead of going through the queue, and only while something is
  // invalid.
  if (rec && rec->paintPending) CallWindowProc(hwnd, WM_PAINT, 0, 0);
}

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->view) return false;
  // A null rect means the whole backing image; each call adds to the invalid area.
  QRect r = rect ? QRect(rect->left, rect->top, rect->right - rect->left,
                         rect->bottom - rect->top)
                 : rec->image.rect();
  rec->invalid += r;
  rec->paintPending = true;
  // Once any caller asks for erasing, it stays requested until the paint.
  rec->erasePending = rec->erasePending || erase;
  return true;
}

// The client rectangle always starts at 0,0 and has the widget's size, without margins.
bool GetClientRect(HWND hwnd, RECT* rect) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  *rect = RECT{0, 0, rec->widget->width(), rec->widget->height()};
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  QWidget* f = Frame(*rec);
  // A child's origin is mapped to screen coordinates through its parent widget.
  QPoint origin =
      f->isWindow() ? f->geometry().topLeft() : f->parentWidget()->mapToGlobal(f->pos());
  QRect r(origin, f->size());
  // The margins are added back, and 1 is added to QRect's inclusive right and bottom to give
  // RECT's exclusive edges.
  r = r.marginsAdded(NonClient(*rec));
  *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  return true;
}

bool SetWindowPos(HWND hwnd, i32 x, i32 y, i32 cx, i32 cy, u32 flags) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  Place(*rec, x, y, cx, cy, flags);
  // WM_SIZE is sent at once, also for a hidden window.
  Resized(hwnd);
  return true;
}

bool IsWindowVisible(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  return rec && rec->widget->isVisible();
}

bool IsZoomed(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  return rec && Frame(*rec)->isMaximized();
}

bool IsIconic(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  return rec && Frame(*rec)->isMinimized();
}

bool SetWindowText(HWND hwnd, const char* text) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  Frame(*rec)->setWindowTitle(Cp1252ToQString(text));
  return true;
}

HWND SetFocus(HWND hwnd) {
  HWND old = g_focus;
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->view) return old;
  // Setting the focus to the window that already has it sends nothing.
  if (g_focus != hwnd) {
    g_focus = hwnd;
    // The old window is told first, with the new one in wParam, and then the new one, with the old
    // one in wParam.
    if (IsWindow(old)) CallWindowProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    CallWindowProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  // A WM_SETFOCUS handler may have passed the focus on.
  if (g_focus != hwnd) return old;
  // Looked up again in case a handler destroyed the window. Qt's focusInEvent then finds g_focus
  // already set and sends no second WM_SETFOCUS.
  if (WindowRec* r = FindWindowRec(hwnd)) r->view->setFocus(Qt::OtherFocusReason);
  return old;
}

// Returns the focus window only while it still exists.
HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }

bool SetForegroundWindow(HWND hwnd) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return false;
  QWidget* top = rec->widget->window();
  top->raise();
  top->activateWindow();
  return true;
}

// Screen sizes come from the primary screen, or 0 without one; frame metrics are the invented
// constants, and unknown indices give 0.
i32 GetSystemMetrics(i32 index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    default: return 0;
  }
}

LRESULT DefWindowProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The default answer to WM_CLOSE destroys the window; a close from Qt ends here after passing
    // through the queue.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the window, so an unhandled WM_PAINT does not come back.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+F4 becomes WM_CLOSE only when the Alt bit is set in lParam.
      if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT)) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before it is compared with SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default: return 0;
  }
}

// On WM_SIZE the client is stretched to the frame's new client size, taken from lParam. Every
// message then gets the default handling.
LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, u32 msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE && IsWindow(mdiClient))
    SetWindowPos(mdiClient, 0, 0, LOWORD(u64(lParam)), HIWORD(u64(lParam)), SWP_NOZORDER);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

namespace {

LRESULT MdiClientProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* client = FindWindowRec(hwnd);
  // wParam carries the child's handle for the MDI messages handled here.
  HWND child = reinterpret_cast<HWND>(wParam);
  WindowRec* rec = FindWindowRec(child);
  switch (msg) {
    case WM_MDIDESTROY: DestroyWindow(child); return 0;
    case WM_MDIACTIVATE:
      // Ignored unless wParam names an MDI child.
      if (!rec || !rec->sub) return 0;
      client->mdiArea->setActiveSubWindow(rec->sub);
      SetFocus(child);  // the active child has the keyboard
      return 0;
    case WM_MDIGETACTIVE:
      // Finds the record whose sub-window is the area's active one; 0 when none is active.
      for (auto& [id, r] : g_windows)
        if (r->sub && r->sub == client->mdiArea->activeSubWindow())
          return reinterpret_cast<LRESULT>(HandleOf(r.get()));
      return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

u32 ModifierBits(Qt::KeyboardModifiers mods) {
  // Only Shift and Control are mapped.
  return (mods & Qt::ShiftModifier ? MK_SHIFT : 0) | (mods & Qt::ControlModifier ? MK_CONTROL : 0);
}

u32 ButtonBits(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? MK_LBUTTON : 0) | (buttons & Qt::RightButton ? MK_RBUTTON : 0) |
         (buttons & Qt::MiddleButton ? MK_MBUTTON : 0);
}

}  // namespace

WindowWidget::WindowWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
  // Each paint covers the whole widget from the backing image, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking lets moves with no button held reach mouseMoveEvent.
  setMouseTracking(true);
}

void WindowWidget::paintEvent(QPaintEvent*) {
  // Painting only copies the backing image to the screen.
  if (WindowRec* rec = FindWindowRec(hwnd_)) QPainter(this).drawImage(0, 0, rec->image);
}

void WindowWidget::resizeEvent(QResizeEvent*) {
  WindowRec* rec = FindWindowRec(hwnd_);
  if (!rec) return;
  // The scope means that a procedure destroying the window from WM_SIZE only defers the widget's
  // deletion.
  HandlerScope scope(rec);
  Resized(hwnd_);
}

void WindowWidget::moveEvent(QMoveEvent*) {
  WindowRec* rec = FindWindowRec(hwnd_);
  if (!rec) return;
  HandlerScope scope(rec);
  CallWindowProc(hwnd_, WM_MOVE, 0, MAKELPARAM(u32(x()), u32(y())));
}

void WindowWidget::changeEvent(QEvent* e) {
  WindowRec* rec = FindWindowRec(hwnd_);
  if (!rec) return;
  HandlerScope scope(rec);
  // A maximise, minimise or restore by the window system sends WM_SIZE with the new state, even
  // when the size is unchanged.
  if (e->type() == QEvent::WindowStateChange) Resized(hwnd_);
  if (e->type() == QEvent::ActivationChange)
    CallWindowProc(hwnd_, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
}

// The window procedure decides about closing; it runs from the queue, not
// inside Qt's close handling.
void WindowWidget::closeEvent(QCloseEvent* e) {
  // The close is always refused here; WM_CLOSE goes through the queue to the procedure.
  e->ignore();
  PostMessage(hwnd_, WM_CLOSE, 0, 0);
}

void WindowWidget::focusInEvent(QFocusEvent*) {
  WindowRec* rec = FindWindowRec(hwnd_);
  // Skipped when SetFocus has already recorded this window, so WM_SETFOCUS is not sent twice.
  if (!rec || g_focus == hwnd_) return;
  HandlerScope scope(rec);
  HWND old = g_focus;
  g_focus = hwnd_;
  CallWindowProc(hwnd_, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void WindowWidget::focusOutEvent(QFocusEvent*) {
  WindowRec* rec = FindWindowRec(hwnd_);
  // Only the window holding g_focus reports losing it; wParam is 0 because the new owner is not
  // known here.
  if (!rec || g_focus != hwnd_) return;
  HandlerScope scope(rec);
  g_focus = nullptr;
  CallWindowProc(hwnd_, WM_KILLFOCUS, 0, 0);
}

// Keyboard and mouse input are posted rather than called, so they reach the procedure in queue
// order.
void WindowWidget::keyPressEvent(QKeyEvent* e) { PostKeyEvent(hwnd_, *e, true); }
void WindowWidget::keyReleaseEvent(QKeyEvent* e) { PostKeyEvent(hwnd_, *e, false); }

void WindowWidget::postMouse(u32 msg, QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  // wParam combines the held buttons with Shift and Control; lParam packs x and y in client
  // coordinates.
  PostInput(hwnd_, msg, ButtonBits(e->buttons()) | ModifierBits(e->modifiers()),
            MAKELPARAM(u32(p.x()), u32(p.y())));
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
  // Buttons other than left, right and middle are dropped.
  switch (e->button()) {
    case Qt::LeftButton: postMouse(WM_LBUTTONDOWN, e); break;
    case Qt::RightButton: postMouse(WM_RBUTTONDOWN, e); break;
    case Qt::MiddleButton: postMouse(WM_MBUTTONDOWN, e); break;
    default: break;
  }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: postMouse(WM_LBUTTONUP, e); break;
    case Qt::RightButton: postMouse(WM_RBUTTONUP, e); break;
    case Qt::MiddleButton: postMouse(WM_MBUTTONUP, e); break;
    default: break;
  }
}

void WindowWidget::mouseMoveEvent(QMouseEvent* e) { postMouse(WM_MOUSEMOVE, e); }

}  // namespace plat
