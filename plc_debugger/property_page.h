// A page of the debugger's property sheet. The sheet creates a page's
// controls (OnInitDialog) the first time the page is shown, then tells it
// that it became active (OnSetActive).
#pragma once
#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sps {

// The entry a drop-down box with an edit field shows; a typed text that is
// no entry is no selection (-1).
inline int ComboSelection(const QComboBox* combo) {
  int index = combo->currentIndex();
  if (index >= 0 && combo->itemText(index) == combo->currentText()) return index;
  return combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

class CPropertyPage : public QWidget {
 public:
  explicit CPropertyPage(QString caption) : caption_(std::move(caption)) {}
  const QString& Caption() const { return caption_; }
  bool HasWindow() const { return hasWindow_; }
  void CreateWindow() {
    if (hasWindow_) return;
    hasWindow_ = true;
    QPointer<CPropertyPage> alive(this);
    OnInitDialog();
    if (!alive) return;  // the host closed the debugger from inside a message box
    // Controls made while the sheet is already on screen are shown here.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) control->show();
  }
  virtual bool OnSetActive() { return true; }

 protected:
  virtual bool OnInitDialog() { return true; }

 private:
  QString caption_;
  bool hasWindow_ = false;
};

}  // namespace sps
