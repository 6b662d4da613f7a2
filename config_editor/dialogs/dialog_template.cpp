/*
 * Builds the fixed frame shared by the edit dialog and the quick edit: a fixed size, the info
 * label, a right-aligned button row and, for the quick edit, three base radio buttons. The dialogs
 * then place their own rows above the info label.
 */
#include "config_editor/dialogs/dialog_template.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/dialogs/dialog_metrics.h"
#include "platform/gui/text_codec.h"

namespace dialog_template {

namespace {

// Sizes in dialog units.
constexpr int kWidth = 330;
constexpr int kMargin = 8;
constexpr int kInfoHeight = 40;
constexpr int kButtonWidth = 54;
constexpr int kButtonHeight = 14;

QString Text(u32 id) { return plat::Cp1252ToQString(LoadResourceString(id)); }

QPushButton* MakeButton(QDialog& dialog, int id, u32 text) {
  auto* button = new QPushButton(Text(text), &dialog);
  button->setObjectName(QString::number(id));
  // With auto-default off, only the button given setDefault reacts to Enter.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

Frame Build(QDialog& dialog, Kind kind) {
  dialog.setModal(true);
  // Only font measures are needed here, so the client rectangle is left empty; the size is not
  // known until it is set below.
  DialogMetrics m = DialogMetrics::ForFont(dialog.font(), QRect());
  // The rows of the edit dialog: four steps of 30 horizontal units below a
  // top margin; the quick edit's fields and base buttons take less.
  int rowsBottom = kind == kEditDialog ? m.Y(12) + 4 * m.X(30) : m.Y(48) + m.Y(12) + m.Y(28);
  int width = m.X(kWidth);
  int infoTop = rowsBottom + m.Y(kMargin);
  int buttonTop = infoTop + m.Y(kInfoHeight) + m.Y(kMargin);
  // A fixed size stacks the rows, the info box, the buttons and a bottom margin, and the user
  // cannot resize it.
  dialog.setFixedSize(width, buttonTop + m.Y(kButtonHeight) + m.Y(kMargin));

  Frame frame;
  frame.info = new QLabel(&dialog);
  // Object names carry the template's control numbers.
  frame.info->setObjectName("1004");
  frame.info->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  frame.info->setWordWrap(true);
  frame.info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  frame.info->setMargin(m.X(2));
  frame.info->setGeometry(m.X(kMargin), infoTop, width - 2 * m.X(kMargin), m.Y(kInfoHeight));

  std::vector<QPushButton*> row;
  if (kind == kEditDialog) row.push_back(frame.open = MakeButton(dialog, 1005, kStrOpenButton));
  row.push_back(frame.ok = MakeButton(dialog, 1, kStrOkButton));
  row.push_back(frame.cancel = MakeButton(dialog, 2, kStrCancelButton));
  // Starts so that the last button ends one margin from the right edge. Example: with an average
  // character width of 6, width 495, margin 12, button 81 and gap 6, three buttons start at 495 -
  // 12 - 3 * 87 + 6 = 228, and the last one ends at 483.
  int x = width - m.X(kMargin) - static_cast<int>(row.size()) * (m.X(kButtonWidth) + m.X(4)) + m.X(4);
  for (QPushButton* button : row) {
    button->setGeometry(x, buttonTop, m.X(kButtonWidth), m.Y(kButtonHeight));
    x += m.X(kButtonWidth) + m.X(4);
  }
  frame.ok->setDefault(true);

  if (kind == kQuickEdit) {
    const u32 texts[] = {kStrDecimalButton, kStrHexadecimalButton, kStrBinaryButton};
    // The base buttons sit Y(10) below the top of the address and value fields.
    int left = m.X(kMargin), top = m.Y(48) + m.Y(12) + m.Y(10);
    for (int i = 0; i < 3; ++i) {
      frame.bases[i] = new QRadioButton(Text(texts[i]), &dialog);
      frame.bases[i]->setObjectName(QString::number(1014 + i));
      frame.bases[i]->setGeometry(left + i * m.X(80), top, m.X(76), m.Y(12));
    }
  }
  return frame;
}

}  // namespace dialog_template
