// Layout of generated controls in dialog units: the edit dialogs place their
// rows with it, and the application sizes its main window with it.
#pragma once
#include <QRect>

class QWidget;
class QFont;

struct DialogMetrics {
  QRect client;
  int charHeight = 0;
  int rowHeight = 0;
  int avgCharWidth = 0;

  // From the widget's client area and the metrics of its font.
  static DialogMetrics Measure(const QWidget& dialog);
  static DialogMetrics ForFont(const QFont& font, const QRect& client);
  // Horizontal and vertical dialog units to pixels, truncated toward zero.
  int X(int n) const { return static_cast<int>(avgCharWidth * n * 0.25); }
  int Y(int n) const { return static_cast<int>(charHeight * n * 0.125); }
};
