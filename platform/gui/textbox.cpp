// Text boxes on a Qt dialog.
#include "platform/gui/textbox.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {
namespace {

// Set by SetTextBoxHook; while it holds a callable, TextBox returns the hook's answer and opens no
// dialog.
TextBoxHook g_hook;

// Typing stops at the limit; pasted text is cut to it.
void keepWithin(QPlainTextEdit* edit, u32 limit) {
  // setPlainText below fires textChanged again; that second run finds the text within the limit
  // and returns.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
    const QString text = edit->toPlainText();
    if (u32(text.size()) <= limit) return;
    QTextCursor at = edit->textCursor();
    const int position = at.position();
    edit->setPlainText(text.left(int(limit)));
    // The cursor returns to where it was, or to the end when that lay past the cut.
    at.setPosition(std::min(position, int(limit)));
    edit->setTextCursor(at);
  });
}

}  // namespace

void SetTextBoxHook(TextBoxHook hook) { g_hook = std::move(hook); }

i32 TextBox(HWND owner, TextBoxSpec& box) {
  if (g_hook) return g_hook(box);
  WindowRec* rec = FindWindowRec(owner);
  QDialog dialog(rec ? rec->widget->window() : nullptr);
  dialog.setWindowTitle(Cp1252ToQString(box.caption));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(15, 15, 15, 15);
  auto* edit = new QPlainTextEdit(Cp1252ToQString(box.text), &dialog);
  edit->setReadOnly(box.readOnly);
  if (box.limit) keepWithin(edit, box.limit);
  layout->addWidget(edit);
  auto* row = new QHBoxLayout();
  row->addStretch();
  // Escape and the close box end exec without any button handler running, so this initial escape
  // id is returned.
  i32 pressed = box.escapeId;
  for (const auto& [id, caption] : box.buttons) {
    auto* button = new QPushButton(Cp1252ToQString(caption), &dialog);
    button->setAutoDefault(false);
    // pressed and dialog are captured by reference; both live until exec returns in this function.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&pressed, &dialog, id = id] {
      pressed = id;
      dialog.accept();
    });
    row->addWidget(button);
  }
  layout->addLayout(row);
  dialog.resize(420, 300);
  edit->setFocus();
  {
    ModalScope modal;
    dialog.exec();
  }
  // The text is read back whatever the answer, including the escape id.
  box.text = QStringToCp1252(edit->toPlainText());
  return pressed;
}

}  // namespace plat
