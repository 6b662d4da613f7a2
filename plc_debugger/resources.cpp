/*
 * Supplies the debugger's fixed texts, converts dialog-unit rectangles to pixels using the
 * application font, and creates labels and modal warning boxes.
 */
#include "plc_debugger/resources.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <array>

namespace sps {

QString LoadString(int id) {
  static const std::array<const char*, 5> kStrings = {"PLC Debugger for AKZ/AC63",  // IDS_CAPTION
                                                      "Dezimal", "Hexa", "Binär", "Float"};
  // Only ids 1 to 5 exist; for example, id 3 gives "Hexa".
  if (id < IDS_CAPTION || id > IDS_KIND_FLOAT) return {};
  return QString::fromUtf8(kStrings[id - IDS_CAPTION]);
}

QRect DluRect(int x, int y, int cx, int cy) {
  QFontMetrics metrics(QApplication::font());
  // The advance of the 52 letters divided by 26 is twice the average width; adding 1 and halving
  // rounds it. An advance of 364 px gives (14 + 1) / 2 = 7.
  int unitX =
      (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  int unitY = metrics.height();
  // With a horizontal unit of 7 px, x = 20 becomes 20 * 7 / 4 = 35 px; integer division truncates.
  return QRect(x * unitX / 4, y * unitY / 8, cx * unitX / 4, cy * unitY / 8);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect rect) {
  auto* label = new QLabel(text, parent);
  rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
  label->setGeometry(rect);
  return label;
}

void ShowWarning(QWidget* parent, const QString& text) {
  // The QPointer becomes null if the parent's deletion during exec takes the box with it, and
  // deleting a null pointer does nothing.
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("SPSDEBUG"), text, QMessageBox::Ok, parent);
  box->exec();
  delete box;
}

}  // namespace sps
