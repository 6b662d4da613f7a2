// Edit dialogs (rows, parameters, nested dialogs) and the quick edit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/tests/desc_fixture.h"

namespace {

using srnq_test::DescTest;
using srnq_test::WhenModal;

// Joins prefix0;prefix1;… for a Param key, with no separator before the first item; n = 3 and "N"
// give "N0;N1;N2".
std::string Params(int n, const std::string& prefix) {
  std::string list;
  for (int i = 0; i < n; ++i) list += (i ? ";" : "") + prefix + std::to_string(i);
  return list;
}

// Makes n edit-field sections that write key prefixN into section S. Extra is appended only to the
// first section, which lets the Eight case protect one field.
std::string Fields(int n, const std::string& prefix, const std::string& extra = "") {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "[" + prefix + std::to_string(i) + "]\r\nTitleText=F" + std::to_string(i) +
            "\r\nShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=" + prefix + std::to_string(i) +
            "\r\n" + (i == 0 ? extra : "");
  return text;
}

// Nine parameters are refused as an error in Param. Eight parameters with one field at
// Protection=3 leave seven rows. A section that is itself an edit field gives a one-row dialog. A
// parameter whose ShowType is unknown fails the whole dialog, with a message naming that
// parameter's section.
TEST_F(DescTest, RowsFollowTheGrantedParameters) {
  Describe("[Nine]\r\nTitleText=Nine\r\nParam=" + Params(9, "N") + "\r\n" + Fields(9, "N") +
           "[Eight]\r\nTitleText=Eight\r\nParam=" + Params(8, "E") + "\r\n" + Fields(8, "E", "Protection=3\r\n") +
           "[Five]\r\nTitleText=Five\r\nParam=" + Params(5, "V") + "\r\n" + Fields(5, "V") +
           "[Self]\r\nTitleText=Self\r\nShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=Self\r\n"
           "[Bad]\r\nTitleText=Bad\r\nParam=Self;Odd\r\n[Odd]\r\nShowType=SLIDER\r\n");
  struct Case {
    const char* section;
    int rows;
    const char* warning;
  } cases[] = {
      {"Nine", -1, "Error in the command description: section Nine, key Param."},
      {"Eight", 7, nullptr},
      {"Five", 5, nullptr},
      {"Self", 1, nullptr},
      {"Bad", -1, "Error in the command description: section Odd, key ShowType."},
  };
  for (const Case& c : cases) {
    // boxes gathers every message box text, so it is cleared before each case to tie warnings to
    // that case.
    boxes.clear();
    CEditDialog dialog(&doc, nullptr, c.section);
    EXPECT_EQ(dialog.OnInitDialog(), c.rows > 0) << c.section;
    if (c.rows > 0) {
      EXPECT_EQ(static_cast<int>(dialog.Members().size()), c.rows) << c.section;
    }
    EXPECT_EQ(boxes, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.section;
    if (std::string(c.section) == "Five") {
      const DialogMetrics& m = dialog.Metrics();
      // Rows lie four fifths of X(30) apart. Controls take ids from 1124 upward in parameter
      // order, so the fifth row is 1128. The window title is the section's TitleText.
      EXPECT_EQ(dialog.RowStep(), m.X(30) * 4 / 5);
      EXPECT_EQ(dialog.Members()[1]->Window()->y() - dialog.Members()[0]->Window()->y(), m.X(30) * 4 / 5);
      EXPECT_EQ(dialog.Members()[0]->Id(), 1124);
      EXPECT_EQ(dialog.Members()[4]->Id(), 1128);
      EXPECT_EQ(dialog.windowTitle(), "Five");
    }
  }
  // The modal run of a dialog that cannot be built ends at once.
  CEditDialog bad(&doc, nullptr, "Bad");
  // DoModal returns 2 when the dialog cannot be built, without showing it.
  EXPECT_EQ(bad.DoModal(), 2);
}

// The More row is a DIALOGMENU that opens Inner in a nested modal dialog titled with the row's
// TitleText. Each dialog stores its values when its OK is pressed.
TEST_F(DescTest, ModalDialogStoresOnOkAndNestsAtTheCorner) {
  Describe(
      "[Outer]\r\nTitleText=Outer\r\nParam=Name;More\r\n"
      "[Name]\r\nTitleText=Name\r\nShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=Name\r\n"
      "[More]\r\nTitleText=More\r\nShowType=DIALOGMENU\r\nParam=Inner\r\n"
      "[Inner]\r\nTitleText=Inner\r\nShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=Inner\r\n");
  QPoint outerCorner, innerPosition;
  // WhenModal posts its body to the event loop, so it is queued before DoModal starts. The inner
  // body is likewise queued before the button that opens it is clicked.
  WhenModal([&](QWidget* outer) {
    auto* open = outer->findChild<QPushButton*>("1005");
    // Button 1005 opens the nested dialog and is enabled only while focus is on the DIALOGMENU row
    // 1125. The window is activated first so that setFocus takes effect.
    EXPECT_FALSE(open->isEnabled());
    outer->activateWindow();
    QApplication::processEvents();
    outer->findChild<QWidget*>("1125")->setFocus();
    EXPECT_TRUE(open->isEnabled());
    outerCorner = outer->frameGeometry().topLeft();
    WhenModal([&](QWidget* inner) {
      EXPECT_NE(inner, outer);
      EXPECT_EQ(inner->windowTitle(), "More");
      innerPosition = inner->pos();
      inner->findChild<QLineEdit*>("1124")->setText("deep");
      inner->findChild<QPushButton*>("1")->click();
    });
    open->click();
    outer->findChild<QLineEdit*>("1124")->setText("top");
    // Button 1 is OK. Inner stored on its own OK before the outer one, which gives the write order
    // checked below.
    outer->findChild<QPushButton*>("1")->click();
  });
  CEditDialog dialog(&doc, nullptr, "Outer");
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_EQ(doc.writes, (std::vector<std::string>{"S/Inner=deep", "S/Name=top"}));
  if (outerCorner.x() != 0 && outerCorner.y() != 0) {
    EXPECT_EQ(innerPosition, outerCorner);
  }
}

// The quick edit section maps addresses to sections: P1 to Speed, HX to Mask, Secret to a section
// needing protection 4, and NoType to a section the file lacks. The document starts with values
// for all three keys.
class QuickEditTest : public DescTest {
 protected:
  void SetUp() override {
    DescTest::SetUp();
    Describe(
        "[Quick]\r\nTitleText=Quick edit\r\nStatusText=Type an address\r\nShowType=QEDITBOX\r\n"
        "P1=Speed\r\nHX=Mask\r\nSecret=Hidden\r\nNoType=Untyped\r\n"
        "[Speed]\r\nTitleText=Speed\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=Speed\r\n"
        "MaxValue=100\r\nShowUnit=rpm\r\nInternalUnit=rpm\r\n"
        "[Mask]\r\nTitleText=Mask\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=Mask\r\n"
        "ShowAttribute=HEXADECIMAL\r\nShowFormat=04\r\n"
        "[Hidden]\r\nTitleText=Hidden\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=H\r\n"
        "Protection=4\r\n");
    doc.values = {{"S/Speed", "50"}, {"S/Mask", "255"}, {"S/H", "1"}};
    dialog = std::make_unique<CQEditDialog>(&doc, nullptr, "Quick");
    dialog->OnInitDialog();
  }
  // Typing an address and then moving focus to the value field looks the address up and loads the
  // parameter's value.
  void Enter(const char* address) {
    dialog->Address()->setText(address);
    dialog->OnValueFocus();
  }
  std::unique_ptr<CQEditDialog> dialog;
};

TEST_F(QuickEditTest, AddressValueAndBackStores) {
  EXPECT_EQ(dialog->windowTitle(), "Quick edit");
  EXPECT_EQ(dialog->CheckedBaseButton(), 1014);
  Enter("p1");  // case does not count
  CQEditValue* value = dialog->Value();
  EXPECT_TRUE(value->HasParameter());
  // A NUMBER is shown with six decimals. Label 65535 is the caption of the address field.
  EXPECT_EQ(value->text(), "50.000000");
  EXPECT_EQ(dialog->findChild<QLabel*>("65535")->text(), "Address");
  EXPECT_EQ(app->statusText, "");
  // Moving from the value back to the address stores the value. 200 is above MaxValue 100, so a
  // warning appears and the parameter stays loaded. The later 75 is stored as "75.", the fields
  // are cleared, and the section's StatusText comes back as the prompt.
  value->setText("200");  // above the limit: refused, kept
  dialog->OnAddressFocus();
  EXPECT_EQ(boxes, std::vector<std::string>{"The value is not allowed here."});
  EXPECT_TRUE(value->HasParameter());
  value->setText("75");
  dialog->OnAddressFocus();
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/Speed=75."});
  EXPECT_FALSE(value->HasParameter());
  EXPECT_EQ(value->text(), "");
  EXPECT_EQ(app->statusText, "Type an address");
  // OK with an empty value closes without storing.
  dialog->OnOK();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(doc.writes.size(), 1u);
}

// An unknown name and a name whose section needs a higher protection level get the same message. A
// listed section missing from the description is reported as a description error on ShowType.
TEST_F(QuickEditTest, UnknownForbiddenAndUndescribedAddresses) {
  struct Case {
    const char* address;
    const char* warning;
  } cases[] = {
      {"Nope", "Unknown address."},
      {"Secret", "Unknown address."},  // level 4 needed
      {"NoType", "Error in the command description: section Untyped, key ShowType."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    Enter(c.address);
    EXPECT_FALSE(dialog->Value()->HasParameter()) << c.address;
    EXPECT_EQ(dialog->Value()->text(), "") << c.address;
    EXPECT_EQ(boxes, std::vector<std::string>{c.warning}) << c.address;
  }
  // A value typed without an address is dropped.
  boxes.clear();
  // A value typed while no address is loaded is dropped on OK, with the unknown-address warning
  // and no write.
  dialog->Value()->setText("5");
  dialog->OnOK();
  EXPECT_EQ(boxes, std::vector<std::string>{"Unknown address."});
  EXPECT_EQ(dialog->Value()->text(), "");
  EXPECT_TRUE(doc.writes.empty());
}

// Mask has ShowAttribute HEXADECIMAL, so 255 loads as FF with button 1015 checked. Button 1014
// shows decimal with ShowFormat 04, giving 0255. Button 1016 shows 32 binary digits. The stored
// value is written in decimal form, so binary "1" is written as "1.".
TEST_F(QuickEditTest, NumberBasesSwitch) {
  Enter("HX");
  CQEditValue* value = dialog->Value();
  EXPECT_EQ(value->text(), "FF");
  EXPECT_EQ(dialog->CheckedBaseButton(), 1015);
  dialog->findChild<QRadioButton*>("1014")->click();
  EXPECT_EQ(value->text(), "0255");  // ShowFormat 04
  dialog->findChild<QRadioButton*>("1016")->click();
  EXPECT_EQ(value->text(), "00000000000000000000000011111111");
  value->setText("1");
  dialog->OnOK();
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/Mask=1."});
}

}  // namespace
