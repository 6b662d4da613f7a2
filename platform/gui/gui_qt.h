// Private to platform/gui and its tests: the Qt side of windows and drawing.
#pragma once
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/gdi.h"

class QMdiArea;
class QPainter;
class QPaintDevice;
class QMdiSubWindow;
class QKeyEvent;

namespace plat {

class WindowWidget;

struct WindowRec {
  u32 id = 0;
  std::string className;
  WNDPROC proc = nullptr;
  u32 style = 0;
  HWND parent = nullptr;
  COLORREF background = 0;
  bool hasBackground = false;
  QWidget* widget = nullptr;     // what stands for the client area
  WindowWidget* view = nullptr;  // null for the MDI client
  QMdiArea* mdiArea = nullptr;   // only for the MDI client
  QMdiSubWindow* sub = nullptr;  // only for MDI children
  QImage image;                  // backing image of the client area
  bool paintPending = false;
  bool erasePending = false;
  QRegion invalid;
  bool sizeSent = false;
  u32 sizeType = SIZE_RESTORED;
  int inQtHandler = 0;  // depth of Qt event handlers of this window running
};

// The widget of a window: shows the backing image, turns Qt input into
// messages.
class WindowWidget : public QWidget {
 public:
  WindowWidget(HWND hwnd, QWidget* parent);
  HWND hwnd() const { return hwnd_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void changeEvent(QEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key

 private:
  void postMouse(u32 msg, QMouseEvent* e);
  HWND hwnd_;
};

// Window registry (window.cpp).
WindowRec* FindWindowRec(HWND hwnd);
HWND HandleOf(const WindowRec* rec);
// Sends a message to the window procedure, counting the nesting the queue
// needs to know about.
LRESULT CallWindowProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);
// The first visible window with a pending WM_PAINT that matches the filter.
HWND NextPaintWindow(HWND filter);
// Marks the whole client area as to be repainted by the widget.
void ShowBackingImage(WindowRec* rec);
void DestroyAllWindows();

// Queue (queue.cpp).
void StartQueue();
void StopQueue();  // kills every timer, empties the queue
void KillTimersOf(HWND hwnd);
// Posts input from Qt: a mouse move replaces a mouse move of the same window
// still at the end of the queue.
void PostInput(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam);
// RAII marker of a nested modal loop run by this layer.
struct ModalScope {
  ModalScope();
  ~ModalScope();
};

// Keys (keys.cpp).
struct PcKey {
  u8 vk = 0;  // 0: no PC key of its own (a WM_CHAR may still follow)
  u8 scan = 0;
  bool extended = false;
  bool noChar = false;  // keypad navigation: no WM_CHAR, as with NumLock off
};
// A Qt key as the PC keyboard reports it. `keypad` is Qt's keypad modifier;
// nativeVirtualKey (an X keysym) tells the right Ctrl, Shift and Alt from the
// left ones; with `evdev` the native scan code is an X keycode whose main
// block is the PC scan code + 8, which wins for non-extended keys (so that the
// scan code follows the key's position, whatever the layout).
PcKey PcKeyFromQt(int qtKey, bool keypad, u32 nativeVirtualKey, u32 nativeScanCode, bool evdev);
u32 KeyLParam(const PcKey& key, bool up, bool repeat, bool alt);
// Posts the messages of one Qt key event: WM_KEYDOWN / WM_KEYUP, or the
// WM_SYS... forms with Alt or F10, and WM_CHAR / WM_SYSCHAR after a press.
void PostKeyEvent(HWND hwnd, const QKeyEvent& e, bool press);

// Printing (print.cpp): the job behind a printer device context.
struct PrintJob;
// The painter of the open page; null outside a page.
QPainter* PagePainter(PrintJob& job);
QPaintDevice* PrintDevice(PrintJob& job);
i32 PrinterCaps(PrintJob& job, i32 index);

// Drawing (gdi.cpp).
struct DcTag {
  HWND hwnd = nullptr;        // window device context
  HBITMAP bitmap = nullptr;   // memory device context
  bool memory = false;
  std::shared_ptr<PrintJob> printer;  // printer device context
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  i32 bkMode = OPAQUE;
  i32 rop2 = R2_COPYPEN;
  QPoint pos;
  QPoint viewport;
  std::optional<QRegion> clip;  // device coordinates
};
QImage* DcSurface(HDC hdc);
QColor ToQColor(COLORREF c);
COLORREF BrushColor(HBRUSH brush, bool* solid);
void UnloadPrivateFonts();

// Cursor (msgbox.cpp).
void RestoreCursor();

}  // namespace plat
