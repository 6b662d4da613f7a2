// Text boxes: a modal box with a caption, a multi-line text field and a row
// of buttons, for typing a short text or reading one.
//
// Implements: an editable field cut to a number of characters, or a
// read-only one that scrolls; buttons by id; Escape and the close box answer
// the escape id; a hook through which headless tests play the operator.
// Window timers keep firing while the box is open.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/gui.h"

namespace plat {

struct TextBoxSpec {
  std::string caption;  // CP1252
  std::string text;     // CP1252, the field's contents in and out
  u32 limit = 0;        // characters the operator may type, 0 any
  bool readOnly = false;
  std::vector<std::pair<i32, std::string>> buttons;  // id and caption
  i32 escapeId = IDCANCEL;
};

// The id of the button pressed; the box's text is the field's contents.
i32 TextBox(HWND owner, TextBoxSpec& box);

// Tests: the hook, when set, is asked instead of opening the box; it may
// change box.text and returns the id of the button the operator presses.
using TextBoxHook = std::function<i32(TextBoxSpec& box)>;
void SetTextBoxHook(TextBoxHook hook);

}  // namespace plat
