// The page "PLC-Programmanzeige": the statement list of one PLC block from
// the block directory file, with the result of logic operation ("VKE") and
// the status the host reports for the statements on screen.
#pragma once
#include <QTreeWidget>
#include <string>
#include <vector>

#include "plc_debugger/block_directory.h"
#include "plc_debugger/property_page.h"
#include "plc_debugger/variable.h"

class QComboBox;

namespace sps {

class CSpsDebugger;
class CPlcProgrPage;

// The statement list; the end of every scroll asks for the visible range.
class CPlcProgrList : public QTreeWidget {
 public:
  CPlcProgrList(CPlcProgrPage* page, QWidget* parent);
  int RowCount() const { return topLevelItemCount(); }
  int TopRow() const;
  int RowsPerPage() const;
  QString CellText(int row, int column) const;

 private:
  CPlcProgrPage* page_;
};

class CPlcProgrPage : public CPropertyPage {
 public:
  // At most this many statements are asked for at a time: one answer
  // carries no more.
  static constexpr int kMaxWindow = (SPSMSG_MAX_LENGTH - SPSMSG_PROG_STATE_ANSWER_HEAD) / 5;

  CPlcProgrPage(CSpsDebugger* sheet, const char* pathPrefix);

  // Shows the block selected in the block box; false when it cannot be read.
  bool LoadBlock();
  // Asks for the visible statements when the range changed; 0 when nothing
  // was sent.
  int RequestVisibleState();
  // Tells the host that no program status is wanted.
  void StopState();
  // One program-status answer; 0 when it does not match the last request.
  int ShowState(const u8* answer);
  bool OnSetActive() override;

  const std::string& DataFilePath() const { return dataFilePath_; }
  CPlcProgrList* List() const { return list_; }
  QComboBox* BlockBox() const { return blocks_; }
  int WindowLength() const { return windowLength_; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnSelectBlock();
  const PlcBlockInfo* SelectedBlock() const;
  void ShowError(const char* text);

  CSpsDebugger* sheet_;
  std::vector<PlcBlockInfo> directory_;
  CPlcVariable request_;
  std::string dataFilePath_;
  std::vector<i32> status_;
  std::vector<i32> rlo_;  // -1: not a statement
  int windowLength_ = 0;
  i32 lastFirst_ = -1;
  i32 lastLast_ = -1;
  CPlcProgrList* list_ = nullptr;
  QComboBox* blocks_ = nullptr;
};

}  // namespace sps
