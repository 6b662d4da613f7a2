/*
 * Implements two list controls: a combo box that picks one value and a multi-selection list that
 * joins its choices with ';'. On Create both read their values from the own description. They then
 * load the stored value, or the description's default, and mark the matching items. StoreValue
 * compares the current choice with the loaded text and writes only on a difference. Each combo
 * item can carry cells of up to nine columns, which StoreValue writes to further places. The list
 * can instead hold the drive roots of one kind named in angle brackets.
 */
#include "config_editor/controls/value_lists.h"

#include <QLabel>
#include <QLineEdit>

#include "config_editor/app/string_ids.h"
#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/dialog_metrics.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/drives.h"

namespace {

// Column lists and further places are numbered from 1 up to this; reading stops at the first
// missing number.
constexpr int kMaxColumns = 9;
// At most this many selected items go into the stored text.
constexpr int kMaxSelected = 64;

// Both texts are converted from code page 1252 first, so the case-free comparison also covers
// non-ASCII letters.
bool SameText(const std::string& a, const std::string& b) {
  return QString::compare(plat::Cp1252ToQString(a), plat::Cp1252ToQString(b), Qt::CaseInsensitive) == 0;
}

std::string Numbered(const char* key, int n) { return key + std::to_string(n); }

// The values of `key` of the parameter, or warning 32779 and none.
std::vector<std::string> ReadList(const CEditDialogMember& member, const std::string& value) {
  // An empty value list is a description error: a warning is shown and the control gets no items.
  if (value.empty()) {
    CVardoError::ShowWarning(kStrDescriptionError, member.ParamSection(), desc::kValueList);
    return {};
  }
  return SplitDescriptionList(value, true);
}

}  // namespace

// ---- Combo box -------------------------------------------------------------

CEditComboBox::CEditComboBox(CEditDialogHost* host) : QComboBox(host->DialogWidget()), CEditDialogMember(host) {}

CEditComboBox::~CEditComboBox() { delete label_; }

void CEditComboBox::Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry) {
  // 1.-3.
  Init(section, id, document);
  // The columns are read before the values, so LoadValue can attach each row of cells to its item.
  ReadColumnLists();
  int n = ReadValueList();
  // 4. The drop-down spans field and items, at most four rows.
  setMaxVisibleItems(std::max(1, DropDownRows(n) - 1));
  // 5.
  SetWindowId(this);
  setEditable(true);
  // Typed text never becomes a new item; StoreValue refuses text that matches no item.
  setInsertPolicy(QComboBox::NoInsert);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(geometry.field);
  show();
  label_ = CreateStatic(geometry.label, GetOwnTitleText(section));
  // 6.
  LoadValue();
}

int CEditComboBox::ReadColumnLists() {
  columns_.clear();
  for (int j = 1; j <= kMaxColumns; ++j) {
    std::string value = Key(Numbered(desc::kValueList, j).c_str());
    if (value.empty()) break;
    columns_.push_back(SplitDescriptionList(value, true));
  }
  return static_cast<int>(columns_.size());
}

int CEditComboBox::ReadValueList() {
  values_ = ReadList(*this, Key(desc::kValueList));
  return static_cast<int>(values_.size());
}

void CEditComboBox::LoadValue() {
  clear();
  for (size_t k = 0; k < values_.size(); ++k) {
    QStringList row;
    // A column shorter than the values is a fault of the description; its
    // missing items read as empty texts.
    for (const auto& column : columns_) row << (k < column.size() ? plat::Cp1252ToQString(column[k]) : QString());
    // Each item carries its row of column cells as item data. Without columns the data is empty,
    // and so is StoreValue's row.
    addItem(plat::Cp1252ToQString(values_[k]), columns_.empty() ? QVariant() : QVariant(row));
  }
  std::string v = GetDocValue();
  loaded_ = v.empty() ? Key(desc::kDefaultValue) : v;
  QString prefix = plat::Cp1252ToQString(loaded_);
  int found = -1;
  // The first item whose text starts with the loaded text, ignoring case, is chosen: a loaded "ab"
  // picks an item "Abc".
  for (int i = 0; i < count() && found < 0; ++i)
    if (itemText(i).startsWith(prefix, Qt::CaseInsensitive)) found = i;
  setCurrentIndex(found);
  // When nothing matches, no item is current and the edit text is cleared.
  if (found < 0) setEditText(QString());
}

int CEditComboBox::StoreValue() {
  // 1.
  std::string text = plat::QStringToCp1252(currentText());
  int item = -1;
  for (int i = 0; i < count() && item < 0; ++i)
    if (SameText(plat::QStringToCp1252(itemText(i)), text)) item = i;
  if (item < 0) {
    RefuseInput();
    // The combo box is no QLineEdit, so RefuseInput selects nothing; its inner edit is selected
    // here.
    if (lineEdit() != nullptr) lineEdit()->selectAll();
    return -1;
  }
  // 2.
  if (text == loaded_) return 0;
  // 3.
  QStringList row = itemData(item).toStringList();
  // 4. Further places; a keyword "K,n" takes column n of the chosen row.
  for (int i = 1; i <= kMaxColumns; ++i) {
    std::string section = Key(Numbered(desc::kSection, i).c_str());
    std::string keyword = Key(Numbered(desc::kKeyword, i).c_str());
    if (section.empty() || keyword.empty()) break;
    std::string value = text;
    // A comma at position 0 is not taken as a separator. With keyword "Name,2" the value written
    // under "Name" is column 2 of the chosen row. A column outside the row writes an empty text.
    // Without cells the keyword stays whole and the chosen text is written.
    size_t comma = keyword.find(',', 1);
    if (!row.isEmpty() && comma != std::string::npos) {
      int column = std::atoi(keyword.c_str() + comma + 1);
      keyword.resize(comma);
      value = column >= 1 && column <= row.size() ? plat::QStringToCp1252(row[column - 1]) : std::string();
    }
    // The further places go straight to the document in the same data file, and their results are
    // ignored.
    if (document_ != nullptr) document_->SetValue(targetFile_, section, keyword, value, 0, "", "", 1);
  }
  // 5.
  return SetDocValue(text);
}

// ---- Multiple selection ----------------------------------------------------

CEditMultiSelectList::CEditMultiSelectList(CEditDialogHost* host)
    : QListWidget(host->DialogWidget()), CEditDialogMember(host) {}

CEditMultiSelectList::~CEditMultiSelectList() { delete label_; }

void CEditMultiSelectList::Create(const std::string& section, int id, CVardoDoc* document,
                                  const RowGeometry& geometry) {
  Init(section, id, document);
  int n = ReadValueList();
  QRect field = geometry.field;
  // The list grows downward by ExtraRows(n) row heights below the field.
  field.setBottom(field.bottom() + host_->Metrics().rowHeight * ExtraRows(n));
  SetWindowId(this);
  // Sorting is on, so the items appear in sorted order rather than in description order.
  setSortingEnabled(true);
  setSelectionMode(QAbstractItemView::MultiSelection);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(field);
  show();
  label_ = CreateStatic(geometry.label, GetOwnTitleText(section));
  LoadValue();
}

int CEditMultiSelectList::ReadValueList() {
  values_.clear();
  std::string value = Key(desc::kValueList);
  size_t open = value.find('<'), close = value.find('>');
  if (!value.empty() && open != std::string::npos && close != std::string::npos)
    return FillDriveList(close > open ? value.substr(open + 1, close - open - 1) : "");
  values_ = ReadList(*this, value);
  return static_cast<int>(values_.size());
}

int CEditMultiSelectList::FillDriveList(const std::string& name) {
  // The kind is named without regard to case, its "Drives" too.
  if (plat::Cp1252ToQString(name).indexOf("Drives", 0, Qt::CaseInsensitive) < 0) return 0;
  struct Kind {
    const char* name;
    plat::DriveKind kind;
  };
  static constexpr Kind kKinds[] = {{"FloppyDrives", plat::DriveKind::kRemovable},
                                    {"LocalDrives", plat::DriveKind::kFixed},
                                    {"RemoteDrives", plat::DriveKind::kRemote},
                                    {"CDROMDrives", plat::DriveKind::kCdRom}};
  plat::DriveKind wanted = plat::DriveKind::kNone;
  for (const Kind& k : kKinds)
    if (SameText(name, k.name)) wanted = k.kind;
  if (wanted == plat::DriveKind::kNone) return 0;
  for (const plat::DriveRoot& drive : plat::ListDriveRoots())
    if (drive.kind == wanted) values_.push_back(drive.root);
  return static_cast<int>(values_.size());
}

void CEditMultiSelectList::LoadValue() {
  clear();
  for (const std::string& value : values_) addItem(plat::Cp1252ToQString(value));
  std::string v = GetDocValue();
  loaded_ = v.empty() ? Key(desc::kDefaultValue) : v;
  size_t start = 0;
  while (!loaded_.empty()) {
    size_t sep = loaded_.find(';', start);
    // The loaded text is split at ';', and each piece selects the first item equal to it apart
    // from case; a piece with no item is ignored. "C:\;D:\" selects two items.
    std::string piece = loaded_.substr(start, sep == std::string::npos ? sep : sep - start);
    for (int i = 0; i < count(); ++i)
      if (SameText(plat::QStringToCp1252(item(i)->text()), piece)) {
        item(i)->setSelected(true);
        break;
      }
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
}

std::string CEditMultiSelectList::GetSelectionText() const {
  std::string joined;
  int taken = 0;
  // Items are joined in list order, not in stored order. Selected items with empty text still
  // count toward the limit but are not joined.
  for (int i = 0; i < count() && taken < kMaxSelected; ++i) {
    if (!item(i)->isSelected()) continue;
    ++taken;
    std::string text = plat::QStringToCp1252(item(i)->text());
    if (text.empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += text;
  }
  return joined;
}

int CEditMultiSelectList::StoreValue() {
  std::string text = GetSelectionText();
  // The comparison ignores case but not order, so a stored "D;C" reselected as the same two items
  // is written again as "C;D".
  if (SameText(text, loaded_)) return 0;
  return SetDocValue(text);
}
