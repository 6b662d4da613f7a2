// Parameter controls with a fixed set of values from the description: the
// combo box (one value, and further values from parallel columns written to
// further places) and the list of several selections.
#pragma once
#include <QComboBox>
#include <QListWidget>
#include <string>
#include <vector>

#include "config_editor/controls/edit_dialog_member.h"

class QLabel;

class CEditComboBox : public QComboBox, public CEditDialogMember {
 public:
  explicit CEditComboBox(CEditDialogHost* host);
  ~CEditComboBox() override;
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry);
  QWidget* Window() override { return this; }
  int StoreValue() override;

  int ReadValueList();
  int ReadColumnLists();
  void LoadValue();
  // Rows of the dialog's row height the drop-down spans, the field included.
  static int DropDownRows(int values) { return values <= 4 ? values + 1 : 4; }
  const std::vector<std::vector<std::string>>& Columns() const { return columns_; }

 private:
  QLabel* label_ = nullptr;
  std::string loaded_;
  std::vector<std::vector<std::string>> columns_;  // column j-1 holds ValueList<j>
  std::vector<std::string> values_;
};

class CEditMultiSelectList : public QListWidget, public CEditDialogMember {
 public:
  explicit CEditMultiSelectList(CEditDialogHost* host);
  ~CEditMultiSelectList() override;
  void Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry);
  QWidget* Window() override { return this; }
  int StoreValue() override;

  int ReadValueList();
  // The mount points of the drives of the kind the name gives
  // ("FloppyDrives" removable, "LocalDrives" fixed, "RemoteDrives" network,
  // "CDROMDrives" optical; case does not count).
  int FillDriveList(const std::string& name);
  void LoadValue();
  // The selected texts in list order (at most 64), empty ones left out,
  // joined with ";".
  std::string GetSelectionText() const;
  // Rows of the dialog's row height the list grows by.
  static int ExtraRows(int values) { return values >= 5 ? 4 : values >= 2 ? values : 0; }
  const std::vector<std::string>& Values() const { return values_; }

 private:
  QLabel* label_ = nullptr;
  std::string loaded_;
  std::vector<std::string> values_;
};
