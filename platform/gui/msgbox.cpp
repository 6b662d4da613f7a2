// Message boxes and the cursor.
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {
namespace {

MessageBoxHook g_hook;

// One entry per running MessageBox, with the innermost last. forced holds the result set by
// EndMessageBox and stays 0 while there is none.
struct OpenBox {
  QMessageBox* box;
  i32 forced = 0;
};
std::vector<OpenBox> g_openBoxes;

struct ButtonRow {
  QMessageBox::StandardButton qt;
  i32 id;
};

// The buttons of each MB_ type, in their order.
std::vector<ButtonRow> ButtonsOf(u32 type) {
  using B = QMessageBox;
  // The low four bits choose the button set. Any other value gives a single OK button.
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default: return {{B::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(u32 type) {
  // Bits 4 to 7 choose the icon. Unknown values show none.
  switch (type & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Escape answers Cancel where there is one, else the only button.
i32 EscapeId(const std::vector<ButtonRow>& buttons) {
  for (const ButtonRow& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  // Yes/No and Abort/Retry/Ignore have no Cancel and more than one button, so they get 0, and
  // Escape is left unbound.
  return buttons.size() == 1 ? buttons[0].id : 0;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { g_hook = std::move(hook); }

i32 MessageBox(HWND owner, const char* text, const char* caption, u32 type) {
  // The hook is asked first. A nonzero answer replaces the box, while 0 lets the real box show.
  if (g_hook) {
    if (i32 answer = g_hook(text ? text : "", caption ? caption : "", type)) return answer;
  }
  WindowRec* rec = FindWindowRec(owner);
  QMessageBox box(IconOf(type), Cp1252ToQString(caption), Cp1252ToQString(text),
                  QMessageBox::NoButton, rec ? rec->widget->window() : nullptr);
  std::vector<ButtonRow> buttons = ButtonsOf(type);
  std::vector<std::pair<QAbstractButton*, i32>> ids;
  for (const ButtonRow& b : buttons) ids.emplace_back(box.addButton(b.qt), b.id);
  // Bits 8 to 11 index the default button, clamped to the last one: index 2 on a Yes/No box
  // selects No. ButtonsOf always returns at least one button, so size() - 1 cannot wrap.
  size_t def = std::min<size_t>((type >> 8) & 0xF, ids.size() - 1);
  box.setDefaultButton(static_cast<QPushButton*>(ids[def].first));
  for (auto& [button, id] : ids)
    if (id == EscapeId(buttons)) box.setEscapeButton(button);
  if (type & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);

  // The box is registered before exec, so that EndMessageBox called while it runs reaches this,
  // the innermost box.
  g_openBoxes.push_back(OpenBox{&box});
  {
    // This raises the nesting depth, so the queue's drainer keeps dispatching posted messages and
    // timers while exec blocks.
    ModalScope modal;
    box.exec();
  }
  i32 forced = g_openBoxes.back().forced;
  g_openBoxes.pop_back();
  // A forced result of 0 cannot be told from none, so the clicked button decides then.
  if (forced) return forced;
  for (auto& [button, id] : ids)
    if (button == box.clickedButton()) return id;
  // When no button matched, the box was closed some other way. The answer is the escape button's
  // id, or IDCANCEL when there is none.
  return EscapeId(buttons) ? EscapeId(buttons) : IDCANCEL;
}

bool EndMessageBox(i32 result) {
  if (g_openBoxes.empty()) return false;
  g_openBoxes.back().forced = result;
  g_openBoxes.back().box->done(0);
  return true;
}

namespace {

// A cursor handle is its Qt shape plus one; null is no cursor.
HCURSOR g_cursor = reinterpret_cast<HCURSOR>(uintptr_t(Qt::ArrowCursor) + 1);
i32 g_showCount = 0;
bool g_overridden = false;

void ApplyCursor() {
  Qt::CursorShape shape = Qt::BlankCursor;
  // The handle is decoded back to its shape. A null handle or a negative show count gives a blank
  // cursor.
  if (g_cursor && g_showCount >= 0) shape = Qt::CursorShape(reinterpret_cast<uintptr_t>(g_cursor) - 1);
  // The override cursor is pushed once and only changed after that, so the single restore in
  // RestoreCursor undoes it.
  if (g_overridden) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(shape));
    g_overridden = true;
  }
}

}  // namespace

HCURSOR LoadCursor(u32 id) {
  Qt::CursorShape shape = id == IDC_WAIT ? Qt::WaitCursor : Qt::ArrowCursor;
  return reinterpret_cast<HCURSOR>(uintptr_t(shape) + 1);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = std::exchange(g_cursor, cursor);
  ApplyCursor();
  return old;
}

i32 ShowCursor(bool show) {
  // The count starts at 0, the visible state. One ShowCursor(false) makes it -1 and hides the
  // cursor, and a matching ShowCursor(true) shows it again.
  g_showCount += show ? 1 : -1;
  ApplyCursor();
  return g_showCount;
}

void RestoreCursor() {
  if (g_overridden) QGuiApplication::restoreOverrideCursor();
  g_overridden = false;
  g_showCount = 0;
  g_cursor = LoadCursor(IDC_ARROW);
}

}  // namespace plat
