// Modal dialogs from controls by number.
#include "platform/gui/dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cassert>
#include <cstdlib>
#include <map>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {

// Returns a reference into the vector, which a later add can invalidate when the vector grows.
DlgControl& Dialog::add(u32 id, DlgKind kind, const std::string& text) {
  DlgControl c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  controls.push_back(c);
  ++revision_;
  return controls.back();
}

// Returns the first control with that number. A missing number aborts even when assert is compiled
// out.
DlgControl& Dialog::at(u32 id) {
  for (DlgControl& c : controls)
    if (c.id == id) return c;
  assert(!"no such control");
  std::abort();
}

// Reuses the non-const search, which does not modify the dialog.
const DlgControl& Dialog::at(u32 id) const { return const_cast<Dialog*>(this)->at(id); }

void Dialog::addLine(u32 list, const std::string& line) {
  DlgControl& c = at(list);
  c.lines.push_back(line);
  // Keeps selected exactly as long as lines, so the two can be indexed together.
  c.selected.push_back(false);
  ++revision_;
}

void Dialog::clearLines(u32 list) {
  DlgControl& c = at(list);
  c.lines.clear();
  c.selected.clear();
  ++revision_;
}

void Dialog::select(u32 list, u32 index, bool on) {
  DlgControl& c = at(list);
  // An out-of-range index or an unchanged state leaves revision alone, so no redraw follows.
  if (index >= c.selected.size() || c.selected[index] == on) return;
  c.selected[index] = on;
  ++revision_;
}

bool Dialog::isSelected(u32 list, u32 index) const {
  const DlgControl& c = at(list);
  return index < c.selected.size() && c.selected[index];
}

void Dialog::setChecked(u32 id, bool on) {
  at(id).checked = on;
  ++revision_;
}

void Dialog::enable(u32 id, bool on) {
  at(id).enabled = on;
  ++revision_;
}

void Dialog::setText(u32 id, const std::string& text) {
  at(id).text = text;
  ++revision_;
}

// Bumping revision is not what closes the window; refresh checks ended first and closes it on the
// next poll or send.
void Dialog::end(i32 result) {
  ended_ = true;
  result_ = result;
  ++revision_;
}

namespace {

DialogHook g_dialogHook;

WPARAM Command(u32 id, u16 notification) { return WPARAM(id) | (WPARAM(notification) << 16); }

// The Qt window of one dialog: widgets made from the controls, shown again
// whenever the record's revision moved.
class DialogWindow : public QDialog {
 public:
  // Buttons are gathered into one row that is added after every other control. The 50 ms poll lets
  // changes made by the control cycle reach the widgets while exec runs.
  DialogWindow(Dialog& d, const DialogProc& proc, QWidget* parent) : QDialog(parent), d_(d), proc_(proc) {
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    for (const DlgControl& c : d_.controls) {
      QWidget* w = make(c);
      widgets_[c.id] = w;
      if (c.kind == DlgKind::Button) {
        buttons->addWidget(w);
      } else {
        column->addWidget(w);
      }
    }
    column->addLayout(buttons);
    if (auto it = widgets_.find(d_.focus); it != widgets_.end()) it->second->setFocus();
    connect(&poll_, &QTimer::timeout, this, [this] { refresh(); });
    poll_.start(50);
  }

  // shown_ starts at ~0u, so the first call always fills in every widget. The value passed to done
  // is never used, because DialogBox reads the result from the record.
  void refresh() {
    if (d_.ended()) return done(0);
    if (d_.revision() == shown_) return;
    shown_ = d_.revision();
    setWindowTitle(Cp1252ToQString(d_.caption));
    for (const DlgControl& c : d_.controls) showControl(c, widgets_[c.id]);
  }

 protected:
  // The close box or Escape ends the dialog with IDCANCEL, unless the procedure already ended it
  // with its own result.
  void reject() override {
    if (!d_.ended()) d_.end(IDCANCEL);
    QDialog::reject();
  }

 private:
  QWidget* make(const DlgControl& c) {
    const u32 id = c.id;
    switch (c.kind) {
      case DlgKind::Static: return new QLabel(this);
      case DlgKind::Check: {
        auto* b = new QCheckBox(this);
        connect(b, &QCheckBox::clicked, this, [this, id](bool on) {
          d_.setChecked(id, on);
          send(Command(id, BN_CLICKED));
        });
        return b;
      }
      case DlgKind::Button: {
        auto* b = new QPushButton(this);
        // Turning off auto-default keeps Enter from clicking whichever button has the focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] { send(Command(id, BN_CLICKED)); });
        return b;
      }
      case DlgKind::List: break;
    }
    auto* l = new QListWidget(this);
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    // Setting selections in showControl also fires this signal; syncing_ keeps those programmatic
    // updates from being sent as operator actions. Each line's state is copied before one
    // LBN_SELCHANGE is sent.
    connect(l, &QListWidget::itemSelectionChanged, this, [this, l, id] {
      if (syncing_) return;
      for (int i = 0; i < l->count(); ++i) d_.select(id, u32(i), l->item(i)->isSelected());
      send(Command(id, LBN_SELCHANGE));
    });
    return l;
  }

  void showControl(const DlgControl& c, QWidget* w) {
    syncing_ = true;
    w->setEnabled(c.enabled);
    switch (c.kind) {
      case DlgKind::Static: static_cast<QLabel*>(w)->setText(Cp1252ToQString(c.text)); break;
      case DlgKind::Check: {
        auto* b = static_cast<QCheckBox*>(w);
        b->setText(Cp1252ToQString(c.text));
        b->setChecked(c.checked);
        break;
      }
      case DlgKind::Button: static_cast<QPushButton*>(w)->setText(Cp1252ToQString(c.text)); break;
      case DlgKind::List: {
        auto* l = static_cast<QListWidget*>(w);
        // Items are rebuilt only when the line count differs; otherwise only the selection is
        // applied again.
        if (l->count() != int(c.lines.size())) {
          l->clear();
          for (const std::string& line : c.lines) l->addItem(Cp1252ToQString(line));
        }
        for (size_t i = 0; i < c.lines.size(); ++i) l->item(int(i))->setSelected(c.selected[i]);
        break;
      }
    }
    syncing_ = false;
  }

  // Refreshing right after the procedure shows its changes, or closes the window if it ended,
  // without waiting for the timer.
  void send(WPARAM wParam) {
    proc_(d_, WM_COMMAND, wParam);
    refresh();
  }

  Dialog& d_;
  const DialogProc& proc_;
  std::map<u32, QWidget*> widgets_;
  QTimer poll_;
  u32 shown_ = ~0u;
  bool syncing_ = false;
};

}  // namespace

void SetDialogHook(DialogHook hook) { g_dialogHook = std::move(hook); }

// WM_INITDIALOG comes first, and a procedure that ends the dialog there returns without any window
// or hook. The parent is the owner's top-level window, and ModalScope is held only for the
// duration of exec.
i32 DialogBox(HWND owner, Dialog& dialog, const DialogProc& proc) {
  proc(dialog, WM_INITDIALOG, 0);
  if (g_dialogHook) {
    if (!dialog.ended()) g_dialogHook(dialog, proc);
    return dialog.ended() ? dialog.result() : IDCANCEL;
  }
  if (dialog.ended()) return dialog.result();
  WindowRec* rec = FindWindowRec(owner);
  DialogWindow window(dialog, proc, rec ? rec->widget->window() : nullptr);
  window.setModal(true);
  window.refresh();
  {
    ModalScope modal;
    window.exec();
  }
  return dialog.ended() ? dialog.result() : IDCANCEL;
}

// A check box toggles before the procedure is called, matching the window's clicked handler; a
// disabled control gets nothing.
void Click(Dialog& dialog, const DialogProc& proc, u32 id) {
  DlgControl& c = dialog.at(id);
  if (!c.enabled) return;
  if (c.kind == DlgKind::Check) dialog.setChecked(id, !c.checked);
  proc(dialog, WM_COMMAND, Command(id, BN_CLICKED));
}

// LBN_SELCHANGE is sent even when select changed nothing, such as for an out-of-range index or an
// unchanged state.
void SelectLine(Dialog& dialog, const DialogProc& proc, u32 list, u32 index, bool on) {
  dialog.select(list, index, on);
  proc(dialog, WM_COMMAND, Command(list, LBN_SELCHANGE));
}

}  // namespace plat
