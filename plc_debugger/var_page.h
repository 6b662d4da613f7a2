// The page "STEP7-Variablen": up to 20 watched variables with their values.
#pragma once
#include <QTreeWidget>
#include <functional>
#include <string>

#include "plc_debugger/property_page.h"
#include "plc_debugger/var_dialog.h"

class QPushButton;

namespace sps {

class CPlcOperandMap;
class CPlcVarList;
class CSpsDebugger;

// Report view of the variables: "Bezeichnung", "Wert", "Anzeige"; each row
// carries its variable's id.
class CPlcVarListCtrl : public QTreeWidget {
 public:
  explicit CPlcVarListCtrl(QWidget* parent);
  int RowCount() const { return topLevelItemCount(); }
  void InsertRow(int row, int id, const std::string& name, const std::string& value, const QString& kind);
  void DeleteRow(int row);
  // The first row whose id is `id`, or -1.
  int RowOfId(int id) const;
  int IdOfRow(int row) const;
  // The first selected row, or -1; its selection is cleared.
  int TakeSelectedRow();
  void SetValueText(int row, const std::string& text);
  QString CellText(int row, int column) const;
};

class CPlcVarPage : public CPropertyPage {
 public:
  static constexpr int kMaxRows = 20;

  CPlcVarPage(CSpsDebugger* sheet, const CPlcOperandMap* operandMap, CPlcVarList* varList);
  // Saves the list to SPSDBGVA.DAT.
  ~CPlcVarPage() override;

  // Creates, lists and defines one variable; false when its operand text
  // does not fit a request.
  bool AddVariable(const std::string& prefix, const std::string& address, int size, int displayKind, int area,
                   int dbNumber);
  void OnDefine();
  void OnDelete();
  void OnChange();
  void OnLoadFile();
  // Replaces every variable with those of a *.plc file (a host path).
  void LoadVariableFile(const std::string& hostPath);
  bool OnSetActive() override;
  // Loads the saved list, or stores the list, through SPSDBGVA.DAT.
  void Serialize(bool storing);
  // SPSDBGVA.DAT in the folder of the host's executable.
  static std::string GetListFilePath();

  CPlcVarListCtrl* ListCtrl() const { return list_; }
  PlcVarChoices& Choices() { return choices_; }

 protected:
  bool OnInitDialog() override;

 private:
  // Runs the variable dialog while monitoring pauses; `onOk` takes its result.
  void RunDialog(int mode, const std::function<void(const CPlcVarDialog&)>& onOk);
  // The operand prefix a dialog's choice gives.
  static std::string DialogPrefix(const CPlcVarDialog& dialog);

  CSpsDebugger* sheet_;
  const CPlcOperandMap* operandMap_;
  CPlcVarList* varList_;
  int nextId_ = 0;
  PlcVarChoices choices_;
  QPushButton* changeButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* defineButton_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  CPlcVarListCtrl* list_ = nullptr;
};

}  // namespace sps
