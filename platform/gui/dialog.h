// Modal dialogs built from controls by number: static texts, lists with
// several selected lines, check boxes and push buttons.
//
// Implements: the dialog's controls as a record the dialog procedure reads
// and changes (also while the dialog is open, from the control cycle), the
// messages WM_INITDIALOG and WM_COMMAND (a button or check box clicked, a
// list's selection changed), ending with a result, and a hook through which
// headless tests play the operator.
//
// Does not implement: dialog templates; the controls are laid out top to
// bottom in the order they were added, the buttons in one row at the end.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/gui.h"

namespace plat {

inline constexpr u32 WM_INITDIALOG = 0x0110;
// A list's selection changed: HIWORD(wParam) of WM_COMMAND.
inline constexpr u16 LBN_SELCHANGE = 1;

enum class DlgKind { Static, List, Check, Button };

struct DlgControl {
  u32 id = 0;
  DlgKind kind = DlgKind::Static;
  std::string text;  // caption of a static text, check box or button
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> lines;  // a list's lines
  std::vector<bool> selected;      // one per line
};

class Dialog {
 public:
  std::string caption;
  std::vector<DlgControl> controls;
  u32 focus = 0;  // the control with the focus when the dialog shows

  DlgControl& add(u32 id, DlgKind kind, const std::string& text = "");
  // The control of that number; a missing one is a programming error.
  DlgControl& at(u32 id);
  const DlgControl& at(u32 id) const;

  void addLine(u32 list, const std::string& line);
  void clearLines(u32 list);
  void select(u32 list, u32 index, bool on);
  bool isSelected(u32 list, u32 index) const;
  void setChecked(u32 id, bool on);
  bool isChecked(u32 id) const { return at(id).checked; }
  void enable(u32 id, bool on);
  void setText(u32 id, const std::string& text);

  // Closes the dialog; DialogBox returns `result`.
  void end(i32 result);
  bool ended() const { return ended_; }
  i32 result() const { return result_; }
  // Counts changes, so that an open window shows what the procedure did.
  u32 revision() const { return revision_; }

 private:
  bool ended_ = false;
  i32 result_ = 0;
  u32 revision_ = 0;
};

using DialogProc = std::function<void(Dialog& dialog, u32 msg, WPARAM wParam)>;

// Sends WM_INITDIALOG, shows the dialog modally over `owner` and sends
// WM_COMMAND for each operator action until the procedure ends it (the
// window's close box ends it with IDCANCEL). Window timers and posted
// messages keep arriving meanwhile.
i32 DialogBox(HWND owner, Dialog& dialog, const DialogProc& proc);

// Tests: the hook, when set, replaces the window. DialogBox sends
// WM_INITDIALOG, then calls the hook, which acts for the operator through
// Click and SelectLine; DialogBox returns the result the procedure ended
// with (IDCANCEL when it never ended).
using DialogHook = std::function<void(Dialog& dialog, const DialogProc& proc)>;
void SetDialogHook(DialogHook hook);
// The operator clicks a button or a check box (a check box toggles first).
void Click(Dialog& dialog, const DialogProc& proc, u32 id);
// The operator selects or clears one line of a list.
void SelectLine(Dialog& dialog, const DialogProc& proc, u32 list, u32 index, bool on);

}  // namespace plat
