// The debugger's own texts and the geometry of its dialog templates.
#pragma once
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace sps {

enum StringId {
  IDS_CAPTION = 1,
  IDS_KIND_DECIMAL = 2,  // display kinds 1-4 are strings 2-5
  IDS_KIND_FLOAT = 5,
};

// The string resource `id`; empty for an unknown id.
QString LoadString(int id);

// Template coordinates are dialog units of the dialog font: a horizontal unit
// is a quarter of its average character width, a vertical unit an eighth of
// its height. The application's font stands for the template's, so that
// every text fits the place the template gives it.
QRect DluRect(int x, int y, int cx, int cy);
// A label at its template place, widened where the text needs more room.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect rect);
// A warning with an OK button. The box is its parent's child, so that a
// parent deleted while the box is open (the host closing the debugger) takes
// it along.
void ShowWarning(QWidget* parent, const QString& text);

}  // namespace sps
