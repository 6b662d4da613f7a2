/*
 * Shows one block's statement list from the block directory file and keeps its VKE and status
 * columns filled from program-status answers. OnInitDialog reads the directory once and fills the
 * block box. LoadBlock reads the file again to fill the list together with the parallel vectors
 * rlo_ and status_. RequestVisibleState turns the top visible row into a range of statement
 * numbers and sends it when it differs from the last range. ShowState accepts only an answer for
 * exactly that range. lastFirst_ and lastLast_ link request and answer; they are reset to -1
 * whenever a new block or activation must force a fresh request.
 */
#include "plc_debugger/progr_page.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "platform/gui/text_codec.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "plc_debugger/debugger.h"
#include "plc_debugger/host_interface.h"
#include "plc_debugger/resources.h"

namespace sps {

namespace {

// The status value that is shown as "-".
constexpr i32 kNoStatus = 0x7FFFFFFF;

QString StatusText(i32 status) {
  if (status == kNoStatus) return QStringLiteral("-");
  return QString::number(status);
}

}  // namespace

CPlcProgrList::CPlcProgrList(CPlcProgrPage* page, QWidget* parent) : QTreeWidget(parent), page_(page) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSortingEnabled(false);
  header()->setSectionsClickable(false);
  setColumnCount(0);
  QScrollBar* bar = verticalScrollBar();
  // No request goes out while the slider is being dragged; releasing the slider sends one.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
    if (!bar->isSliderDown()) page_->RequestVisibleState();
  });
  connect(bar, &QScrollBar::sliderReleased, this, [this] { page_->RequestVisibleState(); });
}

// Because the list scrolls per item, the scroll bar's value is the index of the top row; an empty
// list gives -1.
int CPlcProgrList::TopRow() const { return RowCount() ? verticalScrollBar()->value() : -1; }

int CPlcProgrList::RowsPerPage() const {
  // With no rows, the font height stands in for the row height. The inner max avoids a division by
  // zero, and the outer max reports at least one row.
  int rowHeight = RowCount() ? sizeHintForRow(0) : fontMetrics().height();
  int visible = height() - header()->sizeHint().height() - 2 * frameWidth();
  return std::max(visible / std::max(rowHeight, 1), 1);
}

QString CPlcProgrList::CellText(int row, int column) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

// The data file is the host's prefix plus "_SPSDBGI.DAT"; for example, prefix "/tmp/PROG" gives
// "/tmp/PROG_SPSDBGI.DAT".
CPlcProgrPage::CPlcProgrPage(CSpsDebugger* sheet, const char* pathPrefix)
    : CPropertyPage(QStringLiteral("PLC-Programmanzeige")),
      sheet_(sheet),
      request_("", "", 0, 0, 0, 0),
      dataFilePath_(std::string(pathPrefix) + "_SPSDBGI.DAT") {}

void CPlcProgrPage::ShowError(const char* text) { ShowWarning(this, QString::fromLatin1(text)); }

// The directory is read once; without the file the page stays empty and
// asks for nothing.
bool CPlcProgrPage::OnInitDialog() {
  MakeLabel(this, QStringLiteral("Bausteinname"), DluRect(30, 4, 44, 8));
  blocks_ = new QComboBox(this);
  blocks_->setEditable(true);
  blocks_->setInsertPolicy(QComboBox::NoInsert);
  blocks_->setGeometry(DluRect(20, 17, 247, 14));
  list_ = new CPlcProgrList(this, this);
  list_->setGeometry(DluRect(7, 34, 272, 153));
  // 1.
  std::vector<u8> file;
  if (!plat::ReadWholeFile(dataFilePath_.c_str(), file)) {
    ShowError("Error open data file!");
    return true;
  }
  // 2.
  list_->setHeaderLabels({QStringLiteral("Programmcode"), QStringLiteral("VKE"), QStringLiteral("Zustand")});
  list_->setColumnWidth(0, 300);
  list_->setColumnWidth(1, 50);
  list_->setColumnWidth(2, 80);
  // 3-5.
  directory_ = ReadBlockDirectory(file);
  for (const PlcBlockInfo& block : directory_) blocks_->addItem(plat::Cp1252ToQString(block.name));
  // 6.
  blocks_->setCurrentIndex(directory_.empty() ? -1 : 0);
  // The signal is connected after the first index is set, so that selection does not reach
  // OnSelectBlock; LoadBlock is called directly instead.
  connect(blocks_, &QComboBox::currentIndexChanged, this, [this] { OnSelectBlock(); });
  return LoadBlock();
}

void CPlcProgrPage::OnSelectBlock() {
  // Forces the next request even when the new block's range numbers equal the old ones.
  lastFirst_ = lastLast_ = -1;
  if (LoadBlock()) RequestVisibleState();
}

const PlcBlockInfo* CPlcProgrPage::SelectedBlock() const {
  int index = blocks_ ? ComboSelection(blocks_) : -1;
  // ComboSelection gives -1 for typed text that matches no entry.
  return index >= 0 && index < static_cast<int>(directory_.size()) ? &directory_[index] : nullptr;
}

bool CPlcProgrPage::LoadBlock() {
  // 1.
  const PlcBlockInfo* block = SelectedBlock();
  if (!block) return false;
  // 2.
  list_->clear();
  rlo_.clear();
  status_.clear();
  // 3.
  std::vector<u8> file;
  if (!plat::ReadWholeFile(dataFilePath_.c_str(), file)) {
    ShowError("Error open data file!");
    return false;
  }
  // 5-6. One row per line; lines that are no statement show "-".
  for (const std::string& line : ReadBlockLines(file, *block)) {
    bool statement = IsStatement(line);
    // A -1 in rlo_ marks a row that is no statement. Both RequestVisibleState and ShowState count
    // these rows to map between row indices and statement numbers.
    rlo_.push_back(statement ? 0 : -1);
    status_.push_back(-1);
    list_->addTopLevelItem(new QTreeWidgetItem(
        {plat::Cp1252ToQString(line), QString::fromLatin1(statement ? "0" : "-"), QStringLiteral("-")}));
  }
  // 4. The window: the rows on one page and three more, as many as one answer holds.
  windowLength_ = std::min({static_cast<int>(rlo_.size()), list_->RowsPerPage() + 3, kMaxWindow});
  return true;
}

int CPlcProgrPage::RequestVisibleState() {
  // 1.
  int top = list_ ? list_->TopRow() : -1;
  const PlcBlockInfo* block = SelectedBlock();
  if (top < 0 || !block) return 0;
  // 2-3. The number of the first statement at or below the top row.
  int lines = static_cast<int>(rlo_.size());
  // Each non-statement row above the top row shifts the numbering. With firstStatement 100 and top
  // row 0, first is 100.
  i32 skipped = static_cast<i32>(std::count(rlo_.begin(), rlo_.begin() + std::min(top, lines), -1));
  i32 first = top + block->firstStatement - skipped;
  // 4.
  i32 last = std::min(first + windowLength_ - 1, first + lines - 1);
  // 5. Not beyond the next block's first statement.
  size_t index = static_cast<size_t>(block - directory_.data());
  // The index of the selected block is recovered from its position in directory_.
  if (index + 1 < directory_.size() && directory_[index + 1].firstStatement < last)
    last = directory_[index + 1].firstStatement;
  // 6.
  if (first == lastFirst_ && last == lastLast_) return 0;
  lastFirst_ = first;
  lastLast_ = last;
  // Returns 0 when the request could not be built.
  return request_.BuildStateRequest(first, last) ? request_.SendStateRequest() : 0;
}

void CPlcProgrPage::StopState() {
  // The range 0..0 is what the host receives as "no program status wanted".
  if (request_.BuildStateRequest(0, 0)) request_.SendStateRequest();
}

// An answer covers the statements first..last of the last request; rows
// outside keep their values and only changed cells are rewritten.
int CPlcProgrPage::ShowState(const u8* answer) {
  // 1. A late answer to an older request is dropped.
  i32 first = plat::GetI32(answer + 6);
  i32 last = plat::GetI32(answer + 10);
  if (first != lastFirst_ || last != lastLast_ || !ProgStateAnswerFits(answer)) return 0;
  int count = last - first + 1;
  // 2-3.
  const PlcBlockInfo* block = SelectedBlock();
  if (!block) return 0;
  // From here on, first and last are 0-based statement indices within the block.
  first -= block->firstStatement;
  last -= block->firstStatement;
  // 4. The row of the first statement.
  int lines = static_cast<int>(rlo_.size());
  int skipped = 0;
  // Counts non-statement rows until the row index reaches first + skipped, which is then the row
  // of statement first.
  for (int row = 0; row < first + skipped && row < lines; ++row)
    if (rlo_[row] == -1) ++skipped;
  // The margin of two rows is capped at the list's end. For example, with first 0, last 6 and 7
  // rows, stop is min(8, 7) = 7.
  int stop = std::min(last + skipped + 2, lines);
  // 5.
  int k = 0;
  for (int row = std::max(first + skipped, 0); row < stop; ++row) {
    // Suppose rows 2, 3 and 6 are the statements, the RLO bytes are 1,0,1 and the states are
    // 1,0,0x7FFFFFFF. Then row 2 shows "1"/"1", row 3 shows "0"/"0", and row 6 shows "1"/"-".
    if (rlo_[row] == -1) continue;
    // k counts the statements already consumed. At most count of them are taken from the answer.
    if (k == count) break;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    i32 rlo = answer[14 + k];
    if (rlo != rlo_[row]) {
      rlo_[row] = rlo;
      item->setText(1, QString::fromLatin1(rlo == 1 ? "1" : "0"));
    }
    // The four-byte states start after all count RLO bytes; with count 7 they begin at offset 21.
    i32 status = plat::GetI32(answer + 14 + count + 4 * k);
    if (status != status_[row]) {
      status_[row] = status;
      item->setText(2, StatusText(status));
    }
    ++k;
  }
  return 1;
}

// Program status is watched while this page is shown; variables are not.
bool CPlcProgrPage::OnSetActive() {
  // The host may destroy the debugger inside any callback. After each round of host calls, the
  // page returns false at once and touches no member.
  HostCallGuard guard;
  sheet_->VarList()->SwitchAll(MON_PAUSED, MON_ACTIVE);
  if (guard.Destroyed()) return false;
  // Entering the page always sends a request, even when the range matches the one sent on its last
  // visit.
  lastFirst_ = lastLast_ = -1;
  RequestVisibleState();
  if (guard.Destroyed()) return false;
  return CPropertyPage::OnSetActive();
}

}  // namespace sps
