// The dialog "Variable auswählen": picks a PLC operand, checks it against the
// operand types and data blocks, and, in change mode, reads a value to write.
#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "platform/sys/types.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace sps {

class CPlcOperandMap;

// The choices of the last successful dialog, kept by the variable page.
struct PlcVarChoices {
  int area = -1;
  int size = -1;
  int dbNumber = -1;
  std::string addressText;
  int displayKind = 0;
};

// The refusals of the check, in its order.
enum class VarDialogError {
  None,
  NotChangeable,
  UnknownType,
  NoBitAddress,
  BadBitNumber,
  BitNumberMissing,
  BadAddress,
  BadDisplayKind,
  NoFloatValue,
  BadValue,
};
QString VarDialogErrorText(VarDialogError error);

class CPlcVarDialog : public QDialog {
 public:
  enum Mode { DEFINE = 0, CHANGE = 1 };

  struct Controls {
    QComboBox* area;
    std::array<QRadioButton*, 4> size;  // Bit, Byte, Word, DWord
    QLineEdit* address;
    QLabel* dbLabel;
    QComboBox* dataBlock;
    QGroupBox* display;
    std::array<QRadioButton*, 4> kind;  // Dezimal, Hexadezimal, Binary, Gleitpunkt
    QLabel* valueLabel;
    QLineEdit* value;
  };

  CPlcVarDialog(PlcVarChoices& remembered, const CPlcOperandMap* operandMap, int changeMode, QWidget* parent = nullptr);

  // The check run on OK: on success the choices are stored back and 1 is
  // returned; a refusal shows its message and leaves the dialog open.
  int Validate();
  // The check alone: the refusal, or None after the choices were stored back.
  VarDialogError Check();

  const Controls& controls() const { return ui_; }
  int AreaCode() const { return areaCode_; }
  int Size() const { return size_; }
  int DisplayKind() const { return displayKind_; }
  int DbNumber() const { return dbNumber_; }
  const std::string& DbPrefixText() const { return dbPrefixText_; }
  const std::string& OperandPrefix() const { return operandPrefix_; }
  const std::string& AddressText() const { return addressText_; }
  u32 WriteValue() const { return writeValue_; }

  // OK: closes the dialog only when the check passes.
  void accept() override;

 private:
  void CreateControls();
  void OnInitDialog();
  void UpdateDataBlockControls();
  VarDialogError CheckArea(int& byteCount);
  VarDialogError CheckAddress(int byteCount, int blockLength);
  VarDialogError CheckDisplayKind();
  VarDialogError CheckValue();

  std::string dbPrefixText_ = "DB1.";
  int dbNumber_ = 1;
  int address_ = 0;
  u32 writeValue_ = 0;
  int size_ = 0;
  int areaCode_ = 0;
  int displayKind_ = 0;
  std::string operandPrefix_;
  std::string addressText_;
  PlcVarChoices& remembered_;
  const CPlcOperandMap* operandMap_;
  int changeMode_;
  Controls ui_{};
};

}  // namespace sps
