// The contract of every row of an edit dialog: a window joined with the
// member interface, which knows the parameter's description, the document
// and the place of the value. A control reads its value when it is created
// and writes it back on OK, always through the document.
#pragma once
#include <QRect>
#include <string>
#include <vector>

#include "config_editor/description/edit_show_text.h"

class CVardoDoc;
class CEditDialogMenuButton;
class QLabel;
class QWidget;
struct DialogMetrics;

// What a control needs of the dialog it sits in.
class CEditDialogHost {
 public:
  virtual ~CEditDialogHost() = default;
  virtual QWidget* DialogWidget() = 0;
  virtual const DialogMetrics& Metrics() const = 0;
  // Into the dialog's info text (control 1004).
  virtual void SetInfoText(const std::string& text) = 0;
  // A DIALOGMENU button got (button) or lost (nullptr) the focus.
  virtual void SetSubDialogButton(CEditDialogMenuButton* button) { (void)button; }
  // A nested dialog for the parameter, at the dialog's top left corner.
  virtual void OpenNestedDialog(const std::string& section) { (void)section; }
};

// The rectangles of one row: the whole row, and label, field and unit text.
struct RowGeometry {
  QRect row, label, field, unit;
};

inline constexpr int kStaticId = 0xFFFF;  // labels and unit texts

class CEditDialogMember : public CEditShowText {
 public:
  ~CEditDialogMember() override = default;
  // 0 when nothing had to be written; else the document's result (-1 refused,
  // 1 nothing stored) or -1 for input the control refuses.
  virtual int StoreValue() { return 0; }
  virtual QWidget* Window() = 0;
  // Focus changes inside the dialog, routed by the dialog.
  virtual void OnSetFocus() { ShowFocusTexts(); }
  virtual void OnKillFocus(QWidget* newFocus) { (void)newFocus; }

  int Id() const { return id_; }
  const std::string& ParamSection() const { return section_; }
  const std::string& TargetFile() const { return targetFile_; }
  const std::string& ValueSection() const { return valueSection_; }
  const std::string& Keyword() const { return keyword_; }

 protected:
  explicit CEditDialogMember(CEditDialogHost* host) : host_(host) {}
  // Steps 1-3 of the construction: document, section, identifier, and the
  // place of the value from the own description.
  void Init(const std::string& section, int id, CVardoDoc* document);
  std::string Key(const char* key) const { return ReadOwnKey(section_, key); }
  std::string GetDocValue(int plc = 0, const std::string& memoryType = "",
                          const std::string& structName = "", int* differs = nullptr) const;
  int SetDocValue(const std::string& value, int plc = 0, const std::string& memoryType = "",
                  const std::string& structName = "") const;
  // A visible, left-aligned, not word-wrapping static text.
  QLabel* CreateStatic(const QRect& rect, const std::string& text) const;
  void ShowFocusTexts();
  // Warning 32777, the focus back to the control with all text selected.
  void RefuseInput();
  void SetWindowId(QWidget* window) const;

  CEditDialogHost* host_;
  CVardoDoc* document_ = nullptr;
  std::string section_;
  std::string targetFile_;
  std::string valueSection_;
  std::string keyword_;
  int id_ = -1;
};

// The control whose window is `widget` or one of its ancestors; nullptr
// for none.
CEditDialogMember* FindMemberOf(const std::vector<CEditDialogMember*>& members, const QWidget* widget);
