// The frames of the edit dialog (template 110) and the quick edit (template
// 111): client size, info box 1004, the buttons OK (1), Cancel (2) and Open
// (1005), and the number-base buttons 1014-1016 of the quick edit. The rows
// are placed by the dialogs themselves.
#pragma once
#include <array>

class QDialog;
class QLabel;
class QPushButton;
class QRadioButton;

namespace dialog_template {

enum Kind { kEditDialog, kQuickEdit };

struct Frame {
  QLabel* info = nullptr;
  QPushButton* open = nullptr;  // edit dialog only
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  std::array<QRadioButton*, 3> bases{};  // quick edit only: 1014, 1015, 1016
};

Frame Build(QDialog& dialog, Kind kind);

}  // namespace dialog_template
