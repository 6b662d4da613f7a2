// The parameter controls of the edit dialogs: buttons, text and number
// fields and the button that opens a nested dialog. Each derives first from
// its Qt widget and second from CEditDialogMember; the dialog creates it,
// calls Create once (which loads the value) and StoreValue on OK.
#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "config_editor/controls/edit_dialog_member.h"
#include "platform/sys/types.h"

class QLabel;

// Check box or radio button on one value. The state toggles only when the
// mouse is pressed strictly inside the toggle area at the button's top left.
class CEditButton : public QCheckBox, public CEditDialogMember {
 public:
  enum class Look { kCheck, kRadio };
  CEditButton(CEditDialogHost* host, Look look);
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry);
  QWidget* Window() override { return this; }
  int StoreValue() override;
  // The state as stored: the shown state, inverted back.
  bool StoredState() const { return isChecked() != invert_; }
  const QRect& ToggleArea() const { return toggleArea_; }

 protected:
  // The state the document holds, and the write of a changed state.
  virtual bool LoadState() = 0;
  virtual int WriteState(bool state) = 0;
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  QRect toggleArea_;
  bool invert_ = false;
  bool loaded_ = false;
};

// ON / OFF.
class CEditTextButton : public CEditButton {
 public:
  using CEditButton::CEditButton;

 protected:
  bool LoadState() override;
  int WriteState(bool state) override;
};

// "1" / "0".
class CEditNumberButton : public CEditButton {
 public:
  using CEditButton::CEditButton;

 protected:
  bool LoadState() override;
  int WriteState(bool state) override;
};

// One bit of an integer value. The value is read again before the write, so
// several bit buttons on one value each change only their own bit.
class CEditBitButton : public CEditButton {
 public:
  using CEditButton::CEditButton;
  int BitNumber() const { return bit_; }

 protected:
  bool LoadState() override;
  int WriteState(bool state) override;

 private:
  void ReadBitKeys();
  int bit_ = 0;
  int plc_ = 0;
  std::string memoryType_;
  std::string structName_;
};

// A line edit that creates itself with the dialog's font.
class CEditField : public QLineEdit {
 public:
  explicit CEditField(QWidget* parent) : QLineEdit(parent) {}
  void CreateField(const QRect& rect, bool readOnly, bool rightAligned);
};

class CEditText : public CEditField, public CEditDialogMember {
 public:
  explicit CEditText(CEditDialogHost* host);
  ~CEditText() override;
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry,
              bool readOnly);
  QWidget* Window() override { return this; }
  int StoreValue() override;

 protected:
  QLabel* label_ = nullptr;
  std::string loaded_;
};

class CEditNumber : public CEditField, public CEditDialogMember {
 public:
  explicit CEditNumber(CEditDialogHost* host);
  ~CEditNumber() override;
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry,
              bool readOnly);
  QWidget* Window() override { return this; }
  int StoreValue() override;
  void LoadValue();

  // A stored text or limit: "0X" hexadecimal, "0Y" binary (either case),
  // else decimal floating point; no number gives 0.
  static double ParseNumber(const std::string& text);
  // A signed 32-bit integer in `base`, read up to its first non-digit;
  // beyond the range the largest or smallest value.
  static i32 ParseInteger(const std::string& text, int base);
  // The shown text of a stored value.
  static std::string FormatValue(double value, double factor, const std::string& digits,
                                 const std::string& base, const std::string& memoryType);
  // The stored value of a shown text.
  static double ParseShown(const std::string& text, double factor, const std::string& base);
  // The stored text: six decimals, trailing zeros dropped, the point kept.
  static std::string StoredText(double value);

  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  double Factor() const { return factor_; }
  double Loaded() const { return loaded_; }
  bool Differs() const { return differs_ != 0; }
  const std::string& Base() const { return base_; }

 protected:
  QLabel* label_ = nullptr;
  QLabel* unit_ = nullptr;
  int plc_ = 0;
  int differs_ = 0;
  double minimum_ = -1e16;
  double maximum_ = 1e16;
  double loaded_ = 0;
  double factor_ = 1;
  std::string showUnit_;
  std::string digits_;
  std::string base_;
  std::string memoryType_;
  std::string structName_;
};

// DIALOGMENU: an owner-drawn button over the whole row that opens a nested
// edit dialog on its parameter.
class CEditDialogMenuButton : public QPushButton, public CEditDialogMember {
 public:
  explicit CEditDialogMenuButton(CEditDialogHost* host);
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry);
  QWidget* Window() override { return this; }
  void OnSetFocus() override;
  void OnKillFocus(QWidget* newFocus) override;
  // Opens the nested dialog (a double click, or the dialog's button 1005).
  void OpenNested();
  const QRect& TextBox() const { return textBox_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::string title_;
  QRect textBox_;
  bool focus_ = false;
};
