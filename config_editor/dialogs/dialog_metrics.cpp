/*
 * Derives per-font measures that turn dialog units into pixels.
 */
#include "config_editor/dialogs/dialog_metrics.h"

#include <QFontMetrics>
#include <QWidget>

DialogMetrics DialogMetrics::ForFont(const QFont& font, const QRect& client) {
  QFontMetrics fm(font);
  DialogMetrics m;
  m.client = client;
  m.charHeight = fm.height();
  // A tenth of the character height, rounded up, plus leading: height 16 gives 16 + 2 + leading.
  m.rowHeight = m.charHeight + static_cast<int>(m.charHeight * 0.1 + 0.9) + fm.leading();
  m.avgCharWidth = fm.averageCharWidth();
  return m;
}

DialogMetrics DialogMetrics::Measure(const QWidget& dialog) {
  return ForFont(dialog.font(), dialog.rect());
}
