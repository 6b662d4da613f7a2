/*
 * Builds and runs the variable dialog. The constructor lays out the controls and fills them from
 * the choices remembered by its caller. OK runs Check, which works in a fixed order: area and size
 * give the operand prefix, which must be a known operand type; then the data block; then the
 * address and its range; then the display kind in define mode or the write value in change mode.
 * Each step returns the first refusal, and only a full pass writes the choices back into the
 * caller's remembered struct. The results stay in members that the caller reads through the
 * accessors after the dialog closes.
 */
#include "plc_debugger/var_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <bit>
#include <cmath>
#include <cstdio>

#include "plc_debugger/number_text.h"
#include "plc_debugger/operand_types.h"
#include "plc_debugger/property_page.h"
#include "plc_debugger/resources.h"
#include "plc_debugger/variable.h"

namespace sps {

namespace {

// Indexed by the size radio button, from Bit to DWord; a bit has size 0.
constexpr int kSizeOfButton[4] = {0, 1, 2, 4};
constexpr const char* kSizeLetter[4] = {"X", "B", "W", "D"};
// Area codes are the area combo index plus one, as CheckArea sets them, so this is the combo index
// of the data block area.
constexpr int kDataBlockIndex = AREA_DATA_BLOCK - 1;

// Returns −1 when no button is checked, and callers then keep their previous value.
int FirstChecked(const std::array<QRadioButton*, 4>& buttons) {
  for (int i = 0; i < 4; ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

// A bit still occupies one byte when a data block address range is checked.
int ByteCount(int size) { return size == 0 ? 1 : size; }

// Output longer than 31 characters is cut off by snprintf.
std::string Format(const char* format, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Rows are placed 14 dialog units apart inside the group.
QRadioButton* AddRadio(QGroupBox* group, const char* text, int row) {
  auto* button = new QRadioButton(QString::fromUtf8(text), group);
  button->setGeometry(DluRect(8, 12 + row * 14, 70, 10));
  return button;
}

}  // namespace

// The table is indexed by the enum, so its order must match VarDialogError; the static_assert
// catches a length mismatch. None maps to empty text.
QString VarDialogErrorText(VarDialogError error) {
  static const char* const kTexts[] = {
      "",
      "Ändern für diesen Variablentyp nicht erlaubt",
      "Unbekannter Variablentyp",
      "Bitadressierung unzulässig",
      "Unzulässige Bitnummer",
      "Bitnummer fehlt",
      "Unzulässige Adresse",
      "Unzulässige Anzeigeart",
      "Setzen eines FLOAT-Wertes nicht möglich",
      "Unzulässiger Wert",
  };
  static_assert(std::size(kTexts) == static_cast<size_t>(VarDialogError::BadValue) + 1);
  return QString::fromUtf8(kTexts[static_cast<int>(error)]);
}

// The dialog keeps a reference to the caller's choices and writes into them on a successful check,
// so they must outlive it. A null operand map makes every check refuse with UnknownType.
CPlcVarDialog::CPlcVarDialog(PlcVarChoices& remembered, const CPlcOperandMap* operandMap, int changeMode,
                             QWidget* parent)
    : QDialog(parent), remembered_(remembered), operandMap_(operandMap), changeMode_(changeMode) {
  setWindowTitle(QString::fromUtf8("Variable auswählen"));
  setFixedSize(DluRect(0, 0, 259, 182).size());
  CreateControls();
  OnInitDialog();
}

void CPlcVarDialog::CreateControls() {
  MakeLabel(this, QStringLiteral("STEP7-Type"), DluRect(10, 8, 90, 8));
  // The combo is editable but does not insert typed text, so typing never adds entries.
  ui_.area = new QComboBox(this);
  ui_.area->setEditable(true);
  ui_.area->setInsertPolicy(QComboBox::NoInsert);
  ui_.area->setGeometry(DluRect(10, 18, 100, 14));
  for (const PlcAreaEntry& area : kPlcAreas) ui_.area->addItem(QString::fromUtf8(area.entry));

  auto* sizeGroup = new QGroupBox(QString::fromUtf8("Größe"), this);
  sizeGroup->setGeometry(DluRect(10, 40, 100, 68));
  const char* sizeNames[4] = {"Bit", "Byte", "Word", "DWord"};
  for (int i = 0; i < 4; ++i) ui_.size[i] = AddRadio(sizeGroup, sizeNames[i], i);

  MakeLabel(this, QStringLiteral("Adresse"), DluRect(10, 116, 90, 8));
  ui_.address = new QLineEdit(this);
  ui_.address->setGeometry(DluRect(10, 126, 100, 14));

  ui_.dbLabel = MakeLabel(this, QStringLiteral("DB-Nummer"), DluRect(122, 8, 90, 8));
  ui_.dataBlock = new QComboBox(this);
  ui_.dataBlock->setEditable(true);
  ui_.dataBlock->setInsertPolicy(QComboBox::NoInsert);
  ui_.dataBlock->setGeometry(DluRect(122, 18, 127, 14));
  for (const PlcDataBlock& block : kPlcDataBlocks) ui_.dataBlock->addItem(QString::fromUtf8(block.entry));

  ui_.display = new QGroupBox(QString::fromUtf8("Anzeige"), this);
  ui_.display->setGeometry(DluRect(122, 40, 127, 68));
  const char* kindNames[4] = {"Dezimal", "Hexadezimal", "Binary", "Gleitpunkt"};
  for (int i = 0; i < 4; ++i) ui_.kind[i] = AddRadio(ui_.display, kindNames[i], i);

  ui_.valueLabel = MakeLabel(this, QStringLiteral("Wert"), DluRect(122, 116, 90, 8));
  ui_.value = new QLineEdit(this);
  ui_.value->setGeometry(DluRect(122, 126, 127, 14));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(DluRect(70, 158, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(DluRect(140, 158, 50, 14));
  connect(ok, &QPushButton::clicked, this, &CPlcVarDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CPlcVarDialog::reject);
  // Both selecting and typing re-evaluate whether the data block controls apply.
  connect(ui_.area, &QComboBox::currentIndexChanged, this, [this] { UpdateDataBlockControls(); });
  connect(ui_.area, &QComboBox::editTextChanged, this, [this] { UpdateDataBlockControls(); });
}

// The dialog starts from the remembered choices (or the defaults: "Merker",
// "Byte", address 0, "Binary").
void CPlcVarDialog::OnInitDialog() {
  // 1. Area.
  int area = remembered_.area;
  // A positive area code selects index code − 1, capped at 5; code 0 selects index 0; the default
  // −1 selects index 2. For example, area 7 selects index 5.
  ui_.area->setCurrentIndex(area > 0 ? std::min(area - 1, 5) : area == 0 ? 0 : 2);
  // 2. Size.
  int sizeButton = remembered_.size == 0 ? 0 : remembered_.size == 2 ? 2 : remembered_.size == 4 ? 3 : 1;
  ui_.size[sizeButton]->setChecked(true);
  // 3. Address.
  ui_.address->setText(remembered_.addressText.empty() ? QStringLiteral("0")
                                                       : QString::fromStdString(remembered_.addressText));
  ui_.address->selectAll();
  ui_.address->setFocus();
  // 4. Display kind, or the value in change mode.
  bool define = changeMode_ == DEFINE;
  ui_.display->setEnabled(define);
  // Kinds outside KIND_DECIMAL..KIND_FLOAT fall back to binary. The button index is kind − 1, the
  // inverse of CheckDisplayKind's button + 1.
  int kind = remembered_.displayKind >= KIND_DECIMAL && remembered_.displayKind <= KIND_FLOAT ? remembered_.displayKind
                                                                                              : KIND_BINARY;
  if (define) ui_.kind[kind - 1]->setChecked(true);
  ui_.valueLabel->setVisible(!define);
  ui_.value->setVisible(!define);
  ui_.value->setText(QStringLiteral("0"));
  // 5. Data block.
  QString start = QString::asprintf("DB %d ", remembered_.dbNumber);
  int block = 0;
  for (int i = 0; i < ui_.dataBlock->count(); ++i)
    if (ui_.dataBlock->itemText(i).startsWith(start)) {
      block = i;
      break;
    }
  ui_.dataBlock->setCurrentIndex(block);
  // Called directly because setting the current index emits no signal when the index is already
  // the one set.
  UpdateDataBlockControls();
}

void CPlcVarDialog::UpdateDataBlockControls() {
  bool dataBlock = ComboSelection(ui_.area) == kDataBlockIndex;
  ui_.dbLabel->setEnabled(dataBlock);
  ui_.dataBlock->setEnabled(dataBlock);
}

void CPlcVarDialog::accept() {
  if (Validate()) QDialog::accept();
}

int CPlcVarDialog::Validate() {
  VarDialogError error = Check();
  if (error == VarDialogError::None) return 1;
  ShowWarning(this, VarDialogErrorText(error));
  return 0;
}

// Area, size, display kind and DB number are stored back only after every step has passed. The
// address text is not stored here.
VarDialogError CPlcVarDialog::Check() {
  // 1-3. Area, size and the operand type they name.
  int byteCount = 0;
  if (VarDialogError error = CheckArea(byteCount); error != VarDialogError::None) return error;
  // 4. Data block; without a selection the number stays and the block is empty.
  int blockLength = 0;
  // With no block selected, the length stays 0, so a data block address fails the range check
  // below. For a word, the upper bound is 0 − 2.
  if (int block = ComboSelection(ui_.dataBlock); block >= 0) {
    dbNumber_ = kPlcDataBlocks[block].number;
    blockLength = kPlcDataBlocks[block].length;
  }
  // For block 20 this gives "DB20.".
  dbPrefixText_ = Format("DB%d.", dbNumber_);
  // 5-6. Address.
  if (VarDialogError error = CheckAddress(byteCount, blockLength); error != VarDialogError::None) return error;
  // 7. Display kind.
  if (changeMode_ == DEFINE) {
    if (VarDialogError error = CheckDisplayKind(); error != VarDialogError::None) return error;
  }
  // 8. Value.
  if (changeMode_ == CHANGE) {
    if (VarDialogError error = CheckValue(); error != VarDialogError::None) return error;
  }
  // 9. Remember the choices.
  remembered_.area = areaCode_;
  remembered_.size = size_;
  remembered_.displayKind = displayKind_;
  remembered_.dbNumber = dbNumber_;
  return VarDialogError::None;
}

VarDialogError CPlcVarDialog::CheckArea(int& byteCount) {
  int area = ComboSelection(ui_.area);
  // With no selection, the area code becomes 0 and the prefix empty, which the lookup below
  // refuses.
  areaCode_ = area + 1;
  operandPrefix_ = area >= 0 ? kPlcAreas[area].letter : "";
  bool counted = areaCode_ == AREA_TIMER || areaCode_ == AREA_COUNTER;
  // Timers and counters are refused before their size is considered.
  if (changeMode_ == CHANGE && counted) return VarDialogError::NotChangeable;
  if (int button = FirstChecked(ui_.size); button >= 0) {
    size_ = kSizeOfButton[button];
    // Byte, word and dword add their letter to the prefix. A bit adds "X" only in the data block
    // area, so other bit operands keep the bare area letter.
    if (button > 0 || areaCode_ == AREA_DATA_BLOCK) operandPrefix_ += kSizeLetter[button];
  }
  // Timers and counters ignore the size buttons: they keep the bare area letter and size 1.
  if (counted) {
    operandPrefix_ = kPlcAreas[area].letter;
    size_ = 1;
  }
  byteCount = ByteCount(size_);
  // CheckAddress and the later steps look the prefix up again and use the result directly, so they
  // depend on this check having passed first.
  if (!operandMap_ || !operandMap_->Lookup(operandPrefix_)) return VarDialogError::UnknownType;
  return VarDialogError::None;
}

VarDialogError CPlcVarDialog::CheckAddress(int byteCount, int blockLength) {
  const CPlcOperandType* type = operandMap_->Lookup(operandPrefix_);
  std::string text = ui_.address->text().toStdString();
  // With a point, the operand type must allow bit addressing and the bit must be 0 to 7. "10.3"
  // becomes "  10.3", the address padded to four places.
  if (size_t point = text.find('.'); point != std::string::npos) {
    if (!type->bitAddressable) return VarDialogError::NoBitAddress;
    int bit = ReadInt(std::string_view(text).substr(point + 1));
    if (bit < 0 || bit > 7) return VarDialogError::BadBitNumber;
    address_ = ReadInt(std::string_view(text).substr(0, point));
    addressText_ = Format("%4d.%d", address_, bit);
  } else {
    // A bit operand without a point is refused unless the area code is AREA_NONE.
    if (size_ == 0 && areaCode_ != AREA_NONE) return VarDialogError::BitNumberMissing;
    address_ = ReadInt(text);
    addressText_ = Format("%4d", address_);
  }
  // A data block address must leave room for all its bytes: in a block of length 100, a word may
  // start at 0 to 98. Other areas use the operand type's lowest and highest addresses.
  bool inRange = areaCode_ == AREA_DATA_BLOCK ? address_ >= 0 && address_ <= blockLength - byteCount
                                              : address_ >= type->lowest && address_ <= type->highest;
  return inRange ? VarDialogError::None : VarDialogError::BadAddress;
}

VarDialogError CPlcVarDialog::CheckDisplayKind() {
  // A bit gets decimal unless a button is checked. Otherwise, with no button checked, the previous
  // display kind stays.
  if (size_ == 0) displayKind_ = KIND_DECIMAL;
  if (int button = FirstChecked(ui_.kind); button >= 0) displayKind_ = button + 1;
  if (displayKind_ == KIND_FLOAT && !operandMap_->Lookup(operandPrefix_)->floatingPoint)
    return VarDialogError::BadDisplayKind;
  // Forced to decimal after the float check, so a float choice is refused for an operand type
  // without float support before it could be overridden.
  if (areaCode_ == AREA_TIMER || areaCode_ == AREA_COUNTER) displayKind_ = KIND_DECIMAL;
  return VarDialogError::None;
}

// A value with a point is a single-precision number for a double word that
// allows one; any other value is an unsigned number that must fit the size.
VarDialogError CPlcVarDialog::CheckValue() {
  // A written value always sets decimal display.
  displayKind_ = KIND_DECIMAL;
  // Upper-casing lets "0x" and "0X" be recognised alike.
  std::string text = ui_.value->text().toUpper().toStdString();
  if (text.find('.') != std::string::npos) {
    // A float value needs a double word of an operand type that supports floating point. "1.5" in
    // a byte or word is refused here.
    if (!operandMap_->Lookup(operandPrefix_)->floatingPoint || size_ != 4) return VarDialogError::NoFloatValue;
    double number;
    // A number beyond the single-precision range would be written as infinity.
    if (!ReadDouble(text, number) || std::isinf(static_cast<float>(number))) return VarDialogError::BadValue;
    // The float's bit pattern is what gets written.
    writeValue_ = std::bit_cast<u32>(static_cast<float>(number));
    return VarDialogError::None;
  }
  // The text is read as hex when it contains "0X" anywhere. "0x1234" gives 0x1234, which fits a
  // word's limit of 65535.
  writeValue_ = ReadU32(text, text.find("0X") != std::string::npos ? 16 : 10);
  u32 limit = size_ == 0 ? 1 : size_ == 1 ? 255 : size_ == 2 ? 65535 : 0xFFFFFFFFu;
  return writeValue_ <= limit ? VarDialogError::None : VarDialogError::BadValue;
}

}  // namespace sps
