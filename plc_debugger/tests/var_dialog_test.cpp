/*
 * Tests CPlcVarDialog in its define and change modes. Enter fills the controls the way a user
 * would, and Check returns a VarDialogError. On success, the dialog's getters give the operand
 * prefix, the address text, the size, the display kind and, in change mode, the write value. The
 * PlcVarChoices passed in receive the area, size and kind. A table of cases covers address limits
 * per operand type and data block, bit numbers, display kinds and value parsing. Further tests
 * check the starting defaults, the restoring of the last successful choice, and that a refused
 * accept leaves the dialog rejected.
 */
#include "plc_debugger/var_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include "plc_debugger/operand_types.h"
#include "plc_debugger/tests/recording_host.h"

namespace sps::test {
namespace {

using E = VarDialogError;
constexpr int DEF = CPlcVarDialog::DEFINE, CHG = CPlcVarDialog::CHANGE;
// These are indices into the area box, the size buttons and the kind buttons, in the order the
// dialog lists them.
enum { AUSGANG, EINGANG, MERKER, DATENBAUSTEIN, ZEIT, ZAEHLER };
enum { BIT, BYTE, WORD, DWORD };
enum { DEZ, HEX, BIN, FLOAT };

class VarDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // choices_ is shared by every dialog in a test, so a later dialog starts from what an earlier
  // successful Check stored.
  CPlcOperandMap map_;
  PlcVarChoices choices_;
};

struct Input {
  int mode;
  int area;  // -1: a typed text that is no entry
  int size;
  const char* address;
  int block;  // -1: a typed text that is no entry
  int kind;
  const char* value;
};

// A negative area or block types text that matches no entry instead of selecting an index. This
// provokes UnknownType and BadAddress.
void Enter(CPlcVarDialog& dialog, const Input& in) {
  const auto& ui = dialog.controls();
  if (in.area >= 0)
    ui.area->setCurrentIndex(in.area);
  else
    ui.area->setEditText("Merkerl");
  ui.size[in.size]->setChecked(true);
  ui.address->setText(QString::fromUtf8(in.address));
  if (in.block >= 0)
    ui.dataBlock->setCurrentIndex(in.block);
  else
    ui.dataBlock->setEditText("DB 7");
  ui.kind[in.kind]->setChecked(true);
  ui.value->setText(QString::fromUtf8(in.value));
}

TEST_F(VarDialogTest, ChoicesAreCheckedAgainstOperandTypesAndDataBlocks) {
  // On success, the byte part of the address text is padded to four characters (" +30xyz" gives "
  // 30", "16.7" gives "  16.7"). BIT, BYTE, WORD and DWORD give sizes 0, 1, 2 and 4. DEZ, HEX, BIN
  // and FLOAT give kinds 1 to 4, but timers and change mode report kind 1 whatever is checked. The
  // limits lie between neighbouring cases: EW 30 passes and 31 fails; DBD 13 passes and 14 fails.
  struct Case {
    Input in;
    E error;
    const char* prefix = "";
    const char* addressText = "";
    int size = 0, kind = 0;
    // Expected write values: "1.5" in a double word is stored as its single-precision bits
    // 0x3FC00000, and " -2.5e1x" reads as -25.0, which is 0xC1C80000. Both "-1" and "99999999999"
    // give 0xFFFFFFFF, and "abc" gives 0 without an error. In a byte, "1.5" gives NoFloatValue.
    u32 value = 0;
  } cases[] = {
      {{DEF, EINGANG, WORD, "30", 0, DEZ, ""}, E::None, "EW", "  30", 2, 1},
      {{DEF, EINGANG, WORD, " +30xyz", 0, HEX, ""}, E::None, "EW", "  30", 2, 2},
      {{DEF, EINGANG, WORD, "31", 0, DEZ, ""}, E::BadAddress},
      {{DEF, DATENBAUSTEIN, DWORD, "13", 4, DEZ, ""}, E::None, "DBD", "  13", 4, 1},
      {{DEF, DATENBAUSTEIN, DWORD, "14", 4, DEZ, ""}, E::BadAddress},
      {{DEF, DATENBAUSTEIN, DWORD, "-1", 4, DEZ, ""}, E::BadAddress},
      {{DEF, DATENBAUSTEIN, BIT, "16.7", 4, BIN, ""}, E::None, "DBX", "  16.7", 0, 3},
      {{DEF, DATENBAUSTEIN, BYTE, "0", -1, DEZ, ""}, E::BadAddress},
      {{DEF, AUSGANG, BYTE, "3.2", 0, DEZ, ""}, E::NoBitAddress},
      {{DEF, AUSGANG, BIT, "3.8", 0, DEZ, ""}, E::BadBitNumber},
      {{DEF, AUSGANG, BIT, "3", 0, DEZ, ""}, E::BitNumberMissing},
      {{DEF, AUSGANG, BIT, "31.7", 0, BIN, ""}, E::None, "A", "  31.7", 0, 3},
      {{DEF, ZEIT, BIT, "5", 0, HEX, ""}, E::None, "T", "   5", 1, 1},
      {{DEF, ZAEHLER, DWORD, "64", 0, DEZ, ""}, E::BadAddress},
      {{DEF, EINGANG, DWORD, "4", 0, FLOAT, ""}, E::BadDisplayKind},
      {{DEF, MERKER, DWORD, "508", 0, FLOAT, ""}, E::None, "MD", " 508", 4, 4},
      {{DEF, -1, BYTE, "0", 0, DEZ, ""}, E::UnknownType},
      {{DEF, MERKER, BYTE, "99999999999999999999999", 0, DEZ, ""}, E::BadAddress},
      {{CHG, ZEIT, BYTE, "5", 0, DEZ, "1"}, E::NotChangeable},
      {{CHG, MERKER, BYTE, "10", 0, HEX, "0x1FF"}, E::BadValue},
      {{CHG, MERKER, BYTE, "10", 0, HEX, "255"}, E::None, "MB", "  10", 1, 1, 255},
      {{CHG, MERKER, BYTE, "10", 0, DEZ, "256"}, E::BadValue},
      {{CHG, MERKER, BYTE, "10", 0, DEZ, "1.5"}, E::NoFloatValue},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, "1.5"}, E::None, "MD", "  10", 4, 1, 0x3FC00000},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, " -2.5e1x"}, E::None, "MD", "  10", 4, 1, 0xC1C80000},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, "1.0E39"}, E::BadValue},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, "1.0E400"}, E::BadValue},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, "-1"}, E::None, "MD", "  10", 4, 1, 0xFFFFFFFF},
      {{CHG, MERKER, DWORD, "10", 0, DEZ, "99999999999"}, E::None, "MD", "  10", 4, 1, 0xFFFFFFFF},
      {{CHG, MERKER, WORD, "10", 0, DEZ, "0xffff"}, E::None, "MW", "  10", 2, 1, 0xFFFF},
      {{CHG, MERKER, WORD, "10", 0, DEZ, "65536"}, E::BadValue},
      {{CHG, EINGANG, BIT, "0.1", 0, DEZ, "2"}, E::BadValue},
      {{CHG, EINGANG, BIT, "0.1", 0, DEZ, "1"}, E::None, "E", "   0.1", 0, 1, 1},
      {{CHG, DATENBAUSTEIN, WORD, "1554", 0, DEZ, "abc"}, E::None, "DBW", "1554", 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in.address) + " " + c.in.value);
    PlcVarChoices choices;
    CPlcVarDialog dialog(choices, &map_, c.in.mode);
    Enter(dialog, c.in);
    // Check is called again only to print the error text when the assertion fails.
    ASSERT_EQ(dialog.Check(), c.error) << VarDialogErrorText(dialog.Check()).toStdString();
    if (c.error != E::None) {
      // A fresh PlcVarChoices has area -1, so this shows that a refused check wrote nothing back.
      EXPECT_EQ(choices.area, -1);  // nothing stored back
      continue;
    }
    EXPECT_EQ(dialog.OperandPrefix(), c.prefix);
    EXPECT_EQ(dialog.AddressText(), c.addressText);
    EXPECT_EQ(dialog.Size(), c.size);
    EXPECT_EQ(dialog.DisplayKind(), c.kind);
    if (c.in.mode == CHG) {
      EXPECT_EQ(dialog.WriteValue(), c.value);
    }
    // Only a successful Check copies the area code, size and kind into the choices.
    EXPECT_EQ(choices.area, dialog.AreaCode());
    EXPECT_EQ(choices.size, c.size);
    EXPECT_EQ(choices.displayKind, c.kind);
  }
}

TEST_F(VarDialogTest, StartsFromTheDefaultsAndThenFromTheLastSuccessfulChoice) {
  {
    CPlcVarDialog dialog(choices_, &map_, DEF);
    const auto& ui = dialog.controls();
    EXPECT_EQ(ui.area->currentText(), "Merker");
    EXPECT_TRUE(ui.size[BYTE]->isChecked());
    EXPECT_EQ(ui.address->text(), "0");
    EXPECT_TRUE(ui.kind[BIN]->isChecked());
    EXPECT_TRUE(ui.display->isEnabled());
    EXPECT_TRUE(ui.value->isHidden());
    EXPECT_EQ(ui.dataBlock->currentIndex(), 0);
    EXPECT_FALSE(ui.dataBlock->isEnabled());
    EXPECT_FALSE(ui.dbLabel->isEnabled());
    // Picking the data-block area enables the block box, and index 1 is DB 20.
    Enter(dialog, {DEF, DATENBAUSTEIN, WORD, "100", 1, HEX, ""});
    EXPECT_TRUE(ui.dataBlock->isEnabled());
    ASSERT_EQ(dialog.Check(), E::None);
    EXPECT_EQ(dialog.DbPrefixText(), "DB20.");
    EXPECT_EQ(dialog.DbNumber(), 20);
  }
  // Change mode restores the stored area, block and size. It disables the display group and shows
  // the value field starting at "0".
  CPlcVarDialog again(choices_, &map_, CHG);
  const auto& ui = again.controls();
  EXPECT_EQ(ui.area->currentText(), "Datenbaustein");
  EXPECT_EQ(ui.dataBlock->currentText(), "DB 20 - Kanal 1");
  EXPECT_TRUE(ui.dataBlock->isEnabled());
  EXPECT_TRUE(ui.size[WORD]->isChecked());
  EXPECT_FALSE(ui.display->isEnabled());
  EXPECT_FALSE(ui.value->isHidden());
  EXPECT_EQ(ui.value->text(), "0");

  // Setting the stored fields directly selects the matching block entry and address. HEX is still
  // checked because the first dialog stored it.
  choices_.dbNumber = 100;
  choices_.addressText = "12.3";
  CPlcVarDialog third(choices_, &map_, DEF);
  EXPECT_EQ(third.controls().dataBlock->currentText(), "DB 100 - UserDB");
  EXPECT_EQ(third.controls().address->text(), "12.3");
  EXPECT_TRUE(third.controls().kind[HEX]->isChecked());
}

TEST_F(VarDialogTest, ARefusalIsShownAndKeepsTheDialogOpen) {
  CPlcVarDialog dialog(choices_, &map_, DEF);
  Enter(dialog, {DEF, AUSGANG, BIT, "3", 0, DEZ, ""});
  QString shown;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    box->accept();
  });
  // accept runs the check; the failure shows the box and leaves the result Rejected, with choices_
  // untouched.
  dialog.accept();
  EXPECT_EQ(shown, QString::fromUtf8("Bitnummer fehlt"));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(choices_.area, -1);
}

}  // namespace
}  // namespace sps::test
