/*
 * Drives the variable page: a list control shows one row per variable, tied to its CPlcVariable by
 * an id stored in the row, while the shared CPlcVarList owns the variables in creation order. Rows
 * come only from AddVariable, which needs the list control that OnInitDialog builds; OnInitDialog
 * also loads the saved list, and the destructor stores it again. After each call that reaches the
 * host, a HostCallGuard is checked and the handler returns at once when it reports Destroyed.
 * While the variable dialog runs, active variables are paused and resumed afterwards.
 */
#include "plc_debugger/var_page.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <sstream>

#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "plc_debugger/debugger.h"
#include "plc_debugger/host_interface.h"
#include "plc_debugger/progr_page.h"
#include "plc_debugger/resources.h"
#include "plc_debugger/var_files.h"
#include "plc_debugger/variable.h"

namespace sps {

namespace {

// Display kinds 1 to 4 map onto consecutive string ids from IDS_KIND_DECIMAL, so KIND_HEX (2)
// loads IDS_KIND_DECIMAL + 1; any other kind gives an empty column text.
QString KindName(int kind) {
  return kind >= KIND_DECIMAL && kind <= KIND_FLOAT ? LoadString(IDS_KIND_DECIMAL + kind - 1) : QString();
}

}  // namespace

CPlcVarListCtrl::CPlcVarListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  header()->setSectionsClickable(false);
  setColumnCount(3);
  setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Wert"), QStringLiteral("Anzeige")});
  setColumnWidth(0, 100);
  setColumnWidth(1, 160);
  setColumnWidth(2, 80);
}

void CPlcVarListCtrl::InsertRow(int row, int id, const std::string& name, const std::string& value,
                                const QString& kind) {
  auto* item = new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(value), kind});
  // The id in the user role of column 0 is the only link from a row to its variable; row numbers
  // shift on every insert or delete, the id does not.
  item->setData(0, Qt::UserRole, id);
  insertTopLevelItem(row, item);
}

void CPlcVarListCtrl::DeleteRow(int row) { delete takeTopLevelItem(row); }

int CPlcVarListCtrl::RowOfId(int id) const {
  for (int row = 0; row < RowCount(); ++row)
    if (IdOfRow(row) == id) return row;
  return -1;
}

int CPlcVarListCtrl::IdOfRow(int row) const {
  QTreeWidgetItem* item = topLevelItem(row);
  // A row past the end gives -1, which is not an id the page hands out, since nextId_ counts up
  // from 0.
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

int CPlcVarListCtrl::TakeSelectedRow() {
  for (int row = 0; row < RowCount(); ++row)
    if (topLevelItem(row)->isSelected()) {
      topLevelItem(row)->setSelected(false);
      return row;
    }
  return -1;
}

void CPlcVarListCtrl::SetValueText(int row, const std::string& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(1, QString::fromStdString(text));
}

QString CPlcVarListCtrl::CellText(int row, int column) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

CPlcVarPage::CPlcVarPage(CSpsDebugger* sheet, const CPlcOperandMap* operandMap, CPlcVarList* varList)
    : CPropertyPage(QStringLiteral("STEP7-Variablen")), sheet_(sheet), operandMap_(operandMap), varList_(varList) {}

bool CPlcVarPage::OnInitDialog() {
  list_ = new CPlcVarListCtrl(this);
  list_->setGeometry(DluRect(7, 7, 220, 180));
  auto button = [this](const char* text, int y) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setGeometry(DluRect(232, y, 48, 14));
    return b;
  };
  defineButton_ = button("Definieren", 39);
  deleteButton_ = button("Löschen", 63);
  changeButton_ = button("Ändern", 87);
  loadButton_ = button("Datei laden", 170);
  connect(defineButton_, &QPushButton::clicked, this, [this] { OnDefine(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(changeButton_, &QPushButton::clicked, this, [this] { OnChange(); });
  connect(loadButton_, &QPushButton::clicked, this, [this] { OnLoadFile(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnChange(); });
  // Loading comes after the list control exists, because AddVariable refuses every variable while
  // list_ is null.
  Serialize(false);
  return true;
}

CPlcVarPage::~CPlcVarPage() {
  // list_ is set only by OnInitDialog, so a page that was never initialised does not replace
  // SPSDBGVA.DAT with its list.
  if (list_) Serialize(true);
}

std::string CPlcVarPage::GetListFilePath() { return plat::ProgramFolder() + "SPSDBGVA.DAT"; }

// A missing or unwritable file is not reported: the list starts empty, or
// is not kept. Every loaded variable is defined with the host again.
void CPlcVarPage::Serialize(bool storing) {
  std::string path = GetListFilePath();
  if (storing) {
    std::vector<u8> data = StoreVariableList(*varList_);
    (void)plat::ReplaceFile(path.c_str(), data.data(), data.size());
    return;
  }
  std::vector<u8> data;
  if (!plat::ReadWholeFile(path.c_str(), data)) return;
  HostCallGuard guard;
  for (const PlcVarRecord& r : LoadVariableList(data)) {
    AddVariable(r.prefix, r.address, r.size, r.displayKind, r.area, r.dbNumber);
    // A host callback may destroy the page inside AddVariable; the loop then stops before touching
    // the page again.
    if (guard.Destroyed()) return;
  }
}

// A new variable goes in front of the selected row, or to the end; the
// define request alone starts its monitoring.
bool CPlcVarPage::AddVariable(const std::string& prefix, const std::string& address, int size, int displayKind,
                              int area, int dbNumber) {
  if (!CPlcVariable::OperandTextFits(prefix, address) || !list_) return false;
  // 1. The variable.
  auto owned = std::make_unique<CPlcVariable>(prefix, address, size, displayKind, area, dbNumber);
  CPlcVariable* variable = owned.get();
  varList_->AddTail(std::move(owned));
  // 2-3. Its row.
  int row = list_->TakeSelectedRow();
  if (row < 0) row = list_->RowCount();
  list_->InsertRow(row, nextId_, variable->GetName(), variable->GetValueText(), KindName(displayKind));
  // 4. Its id.
  variable->SetId(nextId_++);
  // 5. Define it with the host.
  HostCallGuard guard;
  variable->SendDefine();
  if (guard.Destroyed()) return true;
  // No monitor request is sent; the state only marks the variable active, so RunDialog and
  // OnSetActive pause and resume it with the others.
  variable->SetMonitorState(MON_ACTIVE, false);
  return true;
}

std::string CPlcVarPage::DialogPrefix(const CPlcVarDialog& dialog) {
  // For a data block the DB prefix text comes in front of the operand prefix; every other area
  // uses the operand prefix alone.
  return dialog.AreaCode() == AREA_DATA_BLOCK ? dialog.DbPrefixText() + dialog.OperandPrefix() : dialog.OperandPrefix();
}

void CPlcVarPage::OnDefine() {
  // 1.
  if (!list_ || list_->RowCount() >= kMaxRows) return;
  // 2-4.
  RunDialog(CPlcVarDialog::DEFINE, [this](const CPlcVarDialog& dialog) {
    AddVariable(DialogPrefix(dialog), dialog.AddressText(), dialog.Size(), dialog.DisplayKind(), dialog.AreaCode(),
                dialog.DbNumber());
  });
}

// The host may close the debugger from inside the dialog's loop, which takes
// the page and the dialog along: then nothing of the page is touched again.
void CPlcVarPage::RunDialog(int mode, const std::function<void(const CPlcVarDialog&)>& onOk) {
  HostCallGuard guard;
  varList_->SwitchAll(MON_PAUSED, MON_ACTIVE);
  if (guard.Destroyed()) return;
  QPointer<CPlcVarPage> alive(this);
  // The dialog is a child of the page, so destroying the page also destroys it; the QPointer then
  // reads null instead of dangling.
  QPointer<CPlcVarDialog> dialog = new CPlcVarDialog(choices_, operandMap_, mode, this);
  bool accepted = dialog->exec() == QDialog::Accepted;
  // exec runs its own event loop, in which the page itself can be destroyed; alive is then null
  // and nothing more is done.
  if (!alive) return;
  if (accepted) onOk(*dialog);
  if (guard.Destroyed()) return;
  delete dialog;
  // Only paused variables are resumed, so a variable that onOk just added, already marked active,
  // gets no resume request.
  varList_->SwitchAll(MON_ACTIVE, MON_PAUSED);
}

void CPlcVarPage::OnDelete() {
  int row = list_ ? list_->TakeSelectedRow() : -1;
  if (row < 0) return;
  // FindById gives -1 when no variable carries the row's id; GetAt and RemoveAt then do nothing,
  // but the row is still deleted.
  int pos = varList_->FindById(list_->IdOfRow(row));
  HostCallGuard guard;
  // MON_NONE with send set issues the removal request to the host before the variable leaves the
  // list.
  if (CPlcVariable* variable = varList_->GetAt(pos)) variable->SetMonitorState(MON_NONE, true);
  if (guard.Destroyed()) return;
  varList_->RemoveAt(pos);
  list_->DeleteRow(row);
}

// The value goes to the operand entered in the dialog, which starts from the
// selected variable but need not stay it.
void CPlcVarPage::OnChange() {
  if (!list_) return;
  // 1. The selected variable's choices.
  int row = list_->TakeSelectedRow();
  // With no row selected, choices_ keep what the last selection or dialog put there.
  if (CPlcVariable* variable = row >= 0 ? varList_->GetAt(varList_->FindById(list_->IdOfRow(row))) : nullptr) {
    choices_.area = variable->GetArea();
    choices_.size = variable->GetSize();
    choices_.dbNumber = variable->GetDbNumber();
    choices_.addressText = variable->GetAddressText();
    std::erase(choices_.addressText, ' ');
  }
  // 2-4. The write request, built by a variable that lives for it alone.
  RunDialog(CPlcVarDialog::CHANGE, [](const CPlcVarDialog& dialog) {
    u32 value = dialog.WriteValue();
    // This temporary variable keeps id 0 and is never listed; SendWrite builds the request in its
    // own buffer, which goes away with it at the end of the lambda.
    CPlcVariable write(DialogPrefix(dialog), dialog.AddressText(), dialog.Size(), dialog.DisplayKind(),
                       dialog.AreaCode(), dialog.DbNumber(), &value);
    write.SendWrite();
  });
}

void CPlcVarPage::OnLoadFile() {
  // The start folder is the current directory cut to 200 characters, followed by "/spsdbg".
  QString folder = QDir::currentPath().left(200) + QStringLiteral("/spsdbg");
  QPointer<CPlcVarPage> alive(this);
  // The file dialog's event loop may destroy the page, which alive guards afterwards; a cancelled
  // dialog returns an empty name.
  QString file =
      QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("PLC Files (*.plc);;All Files (*.*)"),
                                   nullptr, QFileDialog::DontUseNativeDialog);
  // encodeName turns the Qt path into the local 8-bit file name form passed on as a host path.
  if (alive && !file.isEmpty()) LoadVariableFile(QFile::encodeName(file).toStdString());
}

void CPlcVarPage::LoadVariableFile(const std::string& hostPath) {
  if (!list_) return;
  // 2. Away with every variable and row.
  HostCallGuard guard;
  // DeleteAll sends a removal for each variable first; the list control is cleared only when the
  // page survived.
  varList_->DeleteAll();
  if (guard.Destroyed()) return;
  list_->clear();
  // 3. The file's variables, while there is room.
  std::vector<u8> data;
  (void)plat::ReadWholeFile(hostPath.c_str(), data);
  std::istringstream lines(std::string(data.begin(), data.end()));
  PlcVarRecord r;
  // Reading stops at the end of the file or at 20 rows; a line ParsePlcLine rejects, or one whose
  // operand text AddVariable refuses, adds no row and reading goes on.
  for (std::string line; std::getline(lines, line) && list_->RowCount() < kMaxRows;) {
    if (ParsePlcLine(line, r)) AddVariable(r.prefix, r.address, r.size, r.displayKind, r.area, r.dbNumber);
    if (guard.Destroyed()) return;
  }
  // 4.
  OnSetActive();
}

// Variables are watched while this page is shown; the program status is not.
bool CPlcVarPage::OnSetActive() {
  HostCallGuard guard;
  // Returns false without calling the base class when a host callback destroyed the debugger.
  varList_->SwitchAll(MON_ACTIVE, MON_PAUSED);
  if (guard.Destroyed()) return false;
  if (CPlcProgrPage* progr = sheet_->ProgrPage()) progr->StopState();
  if (guard.Destroyed()) return false;
  return CPropertyPage::OnSetActive();
}

}  // namespace sps
