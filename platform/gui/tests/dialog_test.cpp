#include "platform/gui/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

class Dialogs : public GuiTest {};

template <typename W>
W* Find(QWidget* dialog, const QString& text = {}) {
  for (W* w : dialog->findChildren<W*>()) {
    if constexpr (std::is_same_v<W, QListWidget>) return w;
    else if (w->text() == text) return w;
  }
  return nullptr;
}

// The window shows the record and turns the operator's clicks into
// WM_COMMAND; what the procedure changes shows at once, also what changes
// from a timer while the dialog is open.
TEST_F(Dialogs, TheWindowShowsTheRecordAndSendsTheOperatorsActions) {
  HWND owner = MakeWindow();
  Dialog d;
  d.caption = "Files";
  d.add(101, DlgKind::List);
  d.add(104, DlgKind::Check, "Tool data");
  d.add(IDOK, DlgKind::Button, "Send");
  d.add(IDCANCEL, DlgKind::Button, "Cancel");
  std::vector<WPARAM> commands;
  const DialogProc proc = [&](Dialog& dlg, u32 msg, WPARAM wParam) {
    if (msg == WM_INITDIALOG) {
      dlg.addLine(101, "<All>");
      dlg.addLine(101, "P1");
      return;
    }
    commands.push_back(wParam);
    // Selecting the first line selects every line.
    if (HIWORD(wParam) == LBN_SELCHANGE && dlg.isSelected(101, 0)) dlg.select(101, 1, true);
    if (LOWORD(wParam) == IDOK) dlg.end(IDOK);
  };
  bool shown = false, mirrored = false, added = false;
  QTimer::singleShot(100, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    shown = w->windowTitle() == "Files";
    QListWidget* list = Find<QListWidget>(w);
    list->item(0)->setSelected(true);
    mirrored = list->item(1)->isSelected();
    d.addLine(101, "P2");  // as the control cycle does while the dialog is open
    QTimer::singleShot(200, [&, w, list] {
      added = list->count() == 3;
      Find<QCheckBox>(w, "Tool data")->click();
      Find<QPushButton>(w, "Send")->click();
    });
  });
  EXPECT_EQ(DialogBox(owner, d, proc), IDOK);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(mirrored);
  EXPECT_TRUE(added);
  EXPECT_TRUE(d.isChecked(104));
  EXPECT_EQ(commands, (std::vector<WPARAM>{WPARAM(101) | WPARAM(LBN_SELCHANGE) << 16, 104, IDOK}));
}

TEST_F(Dialogs, TheCloseBoxCancels) {
  Dialog d;
  d.add(IDOK, DlgKind::Button, "OK");
  QTimer::singleShot(100, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  EXPECT_EQ(DialogBox(nullptr, d, [](Dialog&, u32, WPARAM) {}), IDCANCEL);
}

}  // namespace
}  // namespace plat::test
