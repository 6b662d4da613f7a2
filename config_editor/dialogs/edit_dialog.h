// The modal dialogs that edit the values the descriptions point to: the edit
// dialog with one generated row per parameter, and the quick edit, which
// finds a parameter by a typed short address.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "config_editor/controls/edit_controls.h"
#include "config_editor/controls/edit_dialog_member.h"
#include "config_editor/description/edit_show_text.h"
#include "config_editor/dialogs/dialog_metrics.h"

class CVardoDoc;
class CVardoView;
class QButtonGroup;
class QLabel;
class QPushButton;

inline constexpr int kFirstControlId = 1124;
inline constexpr int kMaxDialogRows = 8;

// Template 110.
class CEditDialog : public QDialog, public CEditShowText, public CEditDialogHost {
 public:
  CEditDialog(CVardoDoc* document, CVardoView* view, std::string section, int x = 0, int y = 0,
              QWidget* parent = nullptr);
  ~CEditDialog() override;

  // 1 OK, 2 Cancel (also when the controls cannot all be created).
  int DoModal();
  bool OnInitDialog();
  int CreateControls();
  int LoadParams();
  void OnOK();
  int StoreAll();

  QWidget* DialogWidget() override { return this; }
  const DialogMetrics& Metrics() const override { return metrics_; }
  void SetInfoText(const std::string& text) override;
  void SetSubDialogButton(CEditDialogMenuButton* button) override;
  void OpenNestedDialog(const std::string& section) override;

  // In creation order.
  const std::vector<CEditDialogMember*>& Members() const { return members_; }
  const std::vector<std::string>& Params() const { return params_; }
  const std::string& InfoText() const { return infoText_; }
  int RowStep() const;
  RowGeometry Row(int index) const;

 private:
  CEditDialogMember* CreateControl(const std::string& param, int id, const RowGeometry& geometry);
  void OnFocusChanged(QWidget* old, QWidget* now);

  std::string infoText_;
  DialogMetrics metrics_;
  QLabel* info_;
  QPushButton* open_;
  QPushButton* ok_;
  std::vector<CEditDialogMember*> members_;
  std::vector<std::string> params_;
  std::string section_;
  int nextId_ = kFirstControlId;
  int x_, y_;
  CEditDialogMenuButton* subDialogButton_ = nullptr;
  QButtonGroup* radioGroup_ = nullptr;
  CVardoDoc* document_;
  CVardoView* view_;
};

// The address field of the quick edit: it names the quick-edit section and
// has no document, so it never stores.
class CQEditAddr : public CEditText {
 public:
  using CEditText::CEditText;
  void CreateAddress(const std::string& section, const QRect& field, const QRect& label);
  bool reentry = false;
};

// The value field of the quick edit: a number field that takes a parameter
// for each accepted address.
class CQEditValue : public CEditNumber {
 public:
  using CEditNumber::CEditNumber;
  void CreateValue(const QRect& field, const QRect& label, const QRect& unit);
  // Takes the parameter section (read from the current description file).
  void TakeParameter(const std::string& section, CVardoDoc* document);
  void ForgetParameter();
  bool HasParameter() const { return !section_.empty(); }
  void SetShowAttribute(const std::string& base);
  const std::string& ShowFormat() const { return digits_; }
  bool reentry = false;
};

// Template 111.
class CQEditDialog : public QDialog, public CEditShowText, public CEditDialogHost {
 public:
  CQEditDialog(CVardoDoc* document, CVardoView* view, std::string section, QWidget* parent = nullptr);
  ~CQEditDialog() override;

  int DoModal();
  void OnInitDialog();
  void OnOK();
  // The value field got the focus: accept the typed address.
  void OnValueFocus();
  // The address field got the focus again: store the value and forget it.
  void OnAddressFocus();
  void SelectBaseButton(const std::string& base);

  QWidget* DialogWidget() override { return this; }
  const DialogMetrics& Metrics() const override { return metrics_; }
  void SetInfoText(const std::string& text) override;

  CQEditAddr* Address() { return address_; }
  CQEditValue* Value() { return value_; }
  const std::string& InfoText() const { return infoText_; }
  int CheckedBaseButton() const;

 private:
  void RefuseAddress(u32 warning, const std::string& insert);
  void OnFocusChanged(QWidget* old, QWidget* now);

  std::string infoText_;
  DialogMetrics metrics_;
  QLabel* info_ = nullptr;
  CQEditAddr* address_ = nullptr;
  CQEditValue* value_ = nullptr;
  QButtonGroup* bases_ = nullptr;
  CVardoDoc* document_;
  CVardoView* view_;
  std::string section_;
};
