// Parameter controls: number texts, and each control kind loading and
// storing through an edit dialog built from a description.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include "config_editor/controls/edit_controls.h"
#include "config_editor/controls/value_lists.h"
#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/tests/desc_fixture.h"
#include "platform/sys/drives.h"

namespace {

using srnq_test::DescTest;

// 0x/0X read hex and 0y/0Y read binary, and reading stops at the first invalid character ("0XAg"
// gives 10, "0y102" gives 2). Text with no number, and "inf", give 0. A hex value past the long
// range gives 2147483647, and a sign after the prefix applies ("0x-10" gives -16).
TEST(NumberTexts, ParseFormatAndStore) {
  struct Parse {
    const char* text;
    double value;
  } parses[] = {
      {"0x10", 16},       {"0X1f", 31},         {"0y101", 5},  {"0Y101", 5},     {" -3e2", -300},
      {"12.5mm", 12.5},   {"1e", 1},            {"abc", 0},    {"", 0},          {"+.5", 0.5},
      {"0xFFFFFFFFF", 2147483647}, {"0x-10", -16}, {"0y102", 2}, {"inf", 0}, {"0xaF", 175}, {"0XAg", 10},
  };
  for (const Parse& p : parses) EXPECT_DOUBLE_EQ(CEditNumber::ParseNumber(p.text), p.value) << p.text;

  // Binary takes its width from the memory type (8, 16 or 32 digits), so -1 as WORD is sixteen
  // ones. Hex without a type shows 32 bits, and decimal without digits shows six decimals. "05"
  // pads to five places including the sign (-0042), "5" rounds 42.4 to 42, and "03.2" turns 1.5
  // into "001.50". The shown value is the stored one times the factor: 50000 × 0.0001 = 5, shown
  // as "5.0000".
  struct Format {
    double value, factor;
    const char *digits, *base, *memoryType, *text;
  } formats[] = {
      {-1, 1, "", "BINARY", "WORD", "1111111111111111"},
      {5, 1, "", "BINARY", "BYTE", "00000101"},
      {5, 1, "", "BINARY", "LONG", "00000000000000000000000000000101"},
      {255, 1, "", "HEXADECIMAL", "", "FF"},
      {-1, 1, "", "HEXADECIMAL", "", "FFFFFFFF"},
      {1.5, 1, "", "DECIMAL", "", "1.500000"},
      {42, 1, "05", "DECIMAL", "", "00042"},
      {-42, 1, "05", "DECIMAL", "", "-0042"},
      {42.4, 1, "5", "DECIMAL", "", "42"},
      {1.5, 1, "03.2", "DECIMAL", "", "001.50"},
      {1.5, 1, "3.2", "DECIMAL", "", "1.50"},
      {7, 1, "02.0", "DECIMAL", "", "07"},
      {50000, 0.0001, "8.4", "", "", "5.0000"},
  };
  for (const Format& f : formats)
    EXPECT_EQ(CEditNumber::FormatValue(f.value, f.factor, f.digits, f.base, f.memoryType), f.text) << f.text;

  // Reads in the given base without a prefix ("Af" gives 175) and stops at an invalid digit ("1G"
  // gives 1). In decimal "0x10" gives 0. The result is divided by the factor, so 12.5 with factor
  // 10 gives 1.25.
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("1G", 1, "HEXADECIMAL"), 1);
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("Af", 1, "HEXADECIMAL"), 175);
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("0x1f", 1, "HEXADECIMAL"), 31);
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("101", 1, "BINARY"), 5);
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("0x10", 1, "DECIMAL"), 0);
  EXPECT_DOUBLE_EQ(CEditNumber::ParseShown("12.5", 10, "DECIMAL"), 1.25);

  // Whole numbers are stored with a trailing point, 0 included.
  EXPECT_EQ(CEditNumber::StoredText(12), "12.");
  EXPECT_EQ(CEditNumber::StoredText(12.5), "12.5");
  EXPECT_EQ(CEditNumber::StoredText(-0.25), "-0.25");
  EXPECT_EQ(CEditNumber::StoredText(0), "0.");
}

// Each dialog is initialised without its modal loop; OK runs StoreAll.
class ControlsTest : public DescTest {
 protected:
  std::unique_ptr<CEditDialog> Open(const std::string& section) {
    // Builds the dialog on the test document without a parent and runs only its initialisation.
    auto dialog = std::make_unique<CEditDialog>(&doc, nullptr, section);
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }
  template <typename T>
  T* Control(CEditDialog& dialog, int index) {
    // dynamic_cast yields null when the member at that index is of another control type, which the
    // tests assert against.
    return dynamic_cast<T*>(dialog.Members().at(index));
  }
};

TEST_F(ControlsTest, NumberFieldLimitsFactorAndUnchangedValues) {
  // Len's <10> unit makes the factor 10; Min's 0x10 lower limit is 16; Plain has lower limit -5
  // and default 3.
  Describe(
      "[Len]\r\nTitleText=Length\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=L\r\n"
      "InternalUnit=<10>mm\r\nShowUnit=mm\r\nShowFormat=4.2\r\n"
      "[Min]\r\nTitleText=Min\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=M\r\n"
      "MinValue=0x10\r\n"
      "[Plain]\r\nTitleText=Plain\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=P\r\n"
      "MinValue=-5\r\nDefaultValue=3\r\n");
  struct Case {
    const char* section;
    const char* stored;
    const char* typed;  // nullptr: unchanged
    int result;
    const char* write;  // nullptr: nothing written
  } cases[] = {
      {"Len", "20", "12.5", 0, "S/L=1.25"},
      {"Min", "20", "15.9", -1, nullptr},
      {"Min", "20", "16", 0, "S/M=16."},
      {"Min", "20", "1e12", 0, "S/M=1000000000000."},
      {"Plain", "12", nullptr, 0, nullptr},
      {"Plain", "12", "12.000000001", 0, nullptr},
      {"Plain", "12", "", 0, "S/P=0."},
      {"Plain", "", nullptr, 0, nullptr},  // the default, unchanged
  };
  for (const Case& c : cases) {
    doc.values.clear();
    doc.writes.clear();
    boxes.clear();
    // The key is "S/" plus the section's first letter, which matches each description's Keyword
    // (L, M, P).
    if (*c.stored) doc.values[std::string("S/") + c.section[0]] = c.stored;
    auto dialog = Open(c.section);
    auto* field = Control<CEditNumber>(*dialog, 0);
    ASSERT_NE(field, nullptr);
    if (c.typed != nullptr) field->setText(c.typed);
    EXPECT_EQ(dialog->StoreAll(), c.result) << c.typed;
    EXPECT_EQ(doc.writes, c.write ? std::vector<std::string>{c.write} : std::vector<std::string>{}) << c.typed;
    // Exactly one box appears when the value is refused, and none otherwise.
    EXPECT_EQ(boxes.size(), c.result == -1 ? 1u : 0u);
  }
  doc.values = {{"S/L", "20"}};
  auto dialog = Open("Len");
  // Stored 20 times factor 10 with format 4.2 shows "200.00". The title label carries the object
  // name "65535", and values are read from the project's SETUP.INI.
  EXPECT_EQ(Control<CEditNumber>(*dialog, 0)->text(), "200.00");
  EXPECT_EQ(dialog->findChild<QLabel*>("65535")->text(), "Length");
  EXPECT_EQ(doc.lastFile, Path("PROJ") + "\\SETUP.INI");
  // A document whose two copies differ gets the unchanged value written.
  doc.differs = 1;
  // With differs set, storing writes even the unchanged default 3.
  dialog = Open("Plain");
  EXPECT_TRUE(Control<CEditNumber>(*dialog, 0)->Differs());
  EXPECT_EQ(dialog->StoreAll(), 0);
  ASSERT_FALSE(doc.writes.empty());
  EXPECT_EQ(doc.writes.back(), "S/P=3.");
  // Once stored it no longer differs: another OK writes nothing.
  EXPECT_FALSE(Control<CEditNumber>(*dialog, 0)->Differs());
  doc.writes.clear();
  EXPECT_EQ(dialog->StoreAll(), 0);
  EXPECT_TRUE(doc.writes.empty());
  // Without ShowAttribute a field shows and reads decimal.
  doc.differs = 0;
  doc.values = {{"S/P", "26"}};
  dialog = Open("Plain");
  auto* plain = Control<CEditNumber>(*dialog, 0);
  // With neither ShowAttribute nor ShowFormat, the value shows with six decimals and typed text is
  // read as decimal.
  EXPECT_EQ(plain->text(), "26.000000");
  plain->setText("17");
  EXPECT_EQ(dialog->StoreAll(), 0);
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/P=17."});
}

TEST_F(ControlsTest, MachineDataPlaceOfANumber) {
  // SpsParam with a memory type and structure name makes the field report the place "1 BYTE D[4]"
  // to the document, both on load and on store.
  Describe(
      "[Plc]\r\nTitleText=PLC word\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=$KMSD\r\nKeyword=W4\r\n"
      "SpsParam=YES\r\nMemoryType=BYTE\r\nStructName=D[4]\r\nShowAttribute=BINARY\r\n");
  doc.values = {{"$KMSD/W4", "5"}};
  auto dialog = Open("Plc");
  auto* field = Control<CEditNumber>(*dialog, 0);
  EXPECT_EQ(doc.lastPlace, "1 BYTE D[4]");
  EXPECT_EQ(field->text(), "00000101");  // eight digits for a byte
  // Typed as binary, "11" is 3, which is written as "3.".
  field->setText("11");
  EXPECT_EQ(dialog->StoreAll(), 0);
  EXPECT_EQ(doc.writes, std::vector<std::string>{"$KMSD/W4=3."});
  EXPECT_EQ(doc.lastPlace, "1 BYTE D[4]");
}

TEST_F(ControlsTest, ButtonsInvertedBitsAndToggleArea) {
  // Bit3 gives BitNumber 35, which the control reads as bit 3. Inv inverts its button, and Num
  // defaults to 1.
  Describe(
      "[Buttons]\r\nTitleText=Buttons\r\nShowType=EDITBOX\r\nParam=Bit0;Bit3;Inv;Num\r\n"
      "[Inv]\r\nTitleText=Inverted\r\nShowType=CHECKBUTTON\r\nEditType=TEXT\r\nSection=S\r\nKeyword=T\r\n"
      "InvertButton=YES\r\n"
      "[Bit0]\r\nTitleText=Bit 0\r\nShowType=RADIOBUTTONGROUP\r\nEditType=BIT\r\nSection=S\r\nKeyword=B\r\n"
      "BitNumber=0\r\n"
      "[Bit3]\r\nTitleText=Bit 3\r\nShowType=CHECKBUTTON\r\nEditType=BIT\r\nSection=S\r\nKeyword=B\r\n"
      "BitNumber=35\r\n"
      "[Num]\r\nTitleText=Number\r\nShowType=CHECKBUTTON\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=N\r\n"
      "DefaultValue=1\r\n");
  doc.values = {{"S/T", "ON"}, {"S/B", "64"}};
  auto dialog = Open("Buttons");
  auto* bit0 = Control<CEditBitButton>(*dialog, 0);
  auto* bit3 = Control<CEditBitButton>(*dialog, 1);
  auto* inverted = Control<CEditTextButton>(*dialog, 2);
  auto* number = Control<CEditNumberButton>(*dialog, 3);
  // The stored "ON" shows the inverted button unchecked; 64 has neither bit 0 nor bit 3 set.
  EXPECT_FALSE(inverted->isChecked());
  EXPECT_EQ(bit3->BitNumber(), 3);
  EXPECT_TRUE(number->isChecked());  // the default
  // The focus starts on the first control that is no unchecked bit button.
  EXPECT_EQ(dialog->focusWidget(), inverted);
  EXPECT_EQ(dialog->StoreAll(), 0);
  // Nothing was changed, so storing writes nothing.
  EXPECT_TRUE(doc.writes.empty());

  // A click on the caption does not toggle; one inside the toggle area does.
  auto click = [](QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  };
  // A click near the right edge lands on the caption and leaves the button unchecked; a click in
  // the middle of ToggleArea checks it.
  click(bit0, QPoint(bit0->width() - 2, 4));
  EXPECT_FALSE(bit0->isChecked());
  click(bit0, bit0->ToggleArea().center());
  EXPECT_TRUE(bit0->isChecked());
  bit3->setChecked(true);
  EXPECT_EQ(dialog->StoreAll(), 0);
  // 64 + 8 + 1 = 73. Both bit buttons share key S/B, so each writes once, which makes two writes.
  EXPECT_EQ(doc.values["S/B"], "73");  // 64 + bit 3 + bit 0
  EXPECT_EQ(doc.writes.size(), 2u);
}

TEST_F(ControlsTest, TextFieldsAndRefusalOrder) {
  // High is a SHOWFIELD, so its field is read-only, yet setText still changes it. Low and High
  // both allow at most 10.
  Describe(
      "[Two]\r\nTitleText=Two\r\nShowType=EDITBOX\r\nParam=Name;Low;High\r\n"
      "[Name]\r\nTitleText=Name\r\nShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=Name\r\n"
      "DefaultValue=none\r\n"
      "[Low]\r\nTitleText=Low\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=Low\r\n"
      "MaxValue=10\r\n"
      "[High]\r\nTitleText=High\r\nShowType=SHOWFIELD\r\nEditType=NUMBER\r\nSection=S\r\nKeyword=High\r\n"
      "MaxValue=10\r\n");
  auto dialog = Open("Two");
  auto* name = Control<CEditText>(*dialog, 0);
  EXPECT_EQ(name->text(), "none");
  EXPECT_TRUE(Control<CEditNumber>(*dialog, 2)->isReadOnly());
  name->setText("X1");
  Control<CEditNumber>(*dialog, 1)->setText("20");
  Control<CEditNumber>(*dialog, 2)->setText("30");
  // The later control refuses first; the earlier ones are not stored yet.
  EXPECT_EQ(dialog->StoreAll(), -1);
  EXPECT_TRUE(doc.writes.empty());
  EXPECT_EQ(boxes, std::vector<std::string>{"The value is not allowed here."});
  Control<CEditNumber>(*dialog, 2)->setText("3");
  EXPECT_EQ(dialog->StoreAll(), -1);
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/High=3."});
  Control<CEditNumber>(*dialog, 1)->setText("2");
  doc.result = 1;  // the document stores nothing: the dialog stays open
  EXPECT_EQ(dialog->StoreAll(), -1);
}

TEST_F(ControlsTest, ComboBoxPrefixColumnsAndRefusal) {
  Describe(
      "[Axis]\r\nTitleText=Axis\r\nShowType=COMBOBOX\r\nSection=S\r\nKeyword=Axis\r\n"
      "ValueList=Linear, Rotary ,Spindle\r\nValueList1=L,R,S\r\nValueList2=1;2;3\r\n"
      "Section1=T\r\nKeyword1=Code,2\r\nSection2=T\r\nKeyword2=Name\r\n"
      "[Empty]\r\nTitleText=Empty\r\nShowType=COMBOBOX\r\nSection=S\r\nKeyword=E\r\n");
  // Three items and seven items both give four drop-down rows.
  EXPECT_EQ(CEditComboBox::DropDownRows(3), 4);
  EXPECT_EQ(CEditComboBox::DropDownRows(7), 4);
  doc.values = {{"S/Axis", "rot"}};
  auto dialog = Open("Axis");
  auto* combo = Control<CEditComboBox>(*dialog, 0);
  EXPECT_EQ(combo->count(), 3);
  // Items are trimmed, and the stored "rot" selects "Rotary" by its beginning, regardless of case.
  EXPECT_EQ(combo->currentText(), "Rotary");
  // Unchanged, the whole item differs from the stored beginning.
  EXPECT_EQ(dialog->StoreAll(), 0);
  // The whole item differs from the stored "rot", so it is written, after the two column keys in
  // the order shown.
  EXPECT_EQ(doc.writes, (std::vector<std::string>{"T/Code=2", "T/Name=Rotary", "S/Axis=Rotary"}));
  doc.writes.clear();
  // Typed text picks its item regardless of case, so "SPINDLE" gives code 3, and it is stored as
  // typed.
  combo->setEditText("SPINDLE");
  EXPECT_EQ(dialog->StoreAll(), 0);
  EXPECT_EQ(doc.writes.back(), "S/Axis=SPINDLE");
  EXPECT_EQ(doc.writes.front(), "T/Code=3");

  doc.values = {{"S/Axis", "Gantry"}};
  dialog = Open("Axis");
  // A stored value that begins no item selects nothing, and storing is refused.
  EXPECT_EQ(Control<CEditComboBox>(*dialog, 0)->currentText(), "");
  EXPECT_EQ(dialog->StoreAll(), -1);
  EXPECT_EQ(boxes.back(), "The value is not allowed here.");

  boxes.clear();
  // Without a ValueList, opening reports an error in the description, and the dialog can never
  // store.
  dialog = Open("Empty");
  EXPECT_EQ(boxes, std::vector<std::string>{"Error in the command description: section Empty, key ValueList."});
  EXPECT_EQ(dialog->StoreAll(), -1);
}

TEST_F(ControlsTest, MultipleSelection) {
  Describe(
      "[Tools]\r\nTitleText=Tools\r\nShowType=MULTISELECT\r\nSection=S\r\nKeyword=Tools\r\nValueList=c,b,a\r\n"
      "[Mounts]\r\nTitleText=Mounts\r\nShowType=MULTISELECT\r\nSection=S\r\nKeyword=M\r\n"
      "ValueList=<nodrives>\r\n"
      "[Fixed]\r\nTitleText=Fixed drives\r\nShowType=MULTISELECT\r\nSection=S\r\nKeyword=F\r\n"
      "ValueList=<localdrives>\r\n");
  // One item gives no extra rows, three give three, and nine give four.
  EXPECT_EQ(CEditMultiSelectList::ExtraRows(1), 0);
  EXPECT_EQ(CEditMultiSelectList::ExtraRows(3), 3);
  EXPECT_EQ(CEditMultiSelectList::ExtraRows(9), 4);
  doc.values = {{"S/Tools", "A;b"}};
  auto dialog = Open("Tools");
  auto* list = Control<CEditMultiSelectList>(*dialog, 0);
  // Items are sorted, and the stored "A;b" is matched regardless of case and shown as "a;b".
  EXPECT_EQ(list->item(0)->text(), "a");  // sorted
  EXPECT_EQ(list->GetSelectionText(), "a;b");
  EXPECT_EQ(dialog->StoreAll(), 0);
  EXPECT_TRUE(doc.writes.empty());
  list->item(2)->setSelected(true);
  EXPECT_EQ(dialog->StoreAll(), 0);
  // Adding c writes the whole selection in sorted order.
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/Tools=a;b;c"});

  dialog = Open("Mounts");
  list = Control<CEditMultiSelectList>(*dialog, 0);
  EXPECT_EQ(list->count(), 0);
  // The Mounts list stays empty, and FillDriveList returns 0 for both names tried.
  EXPECT_EQ(list->FillDriveList("NoSuchDrives"), 0);
  EXPECT_EQ(list->FillDriveList("Local"), 0);

  // The fixed drives of this computer, whatever they are, by their mount points.
  std::vector<std::string> fixed;
  for (const plat::DriveRoot& drive : plat::ListDriveRoots())
    if (drive.kind == plat::DriveKind::kFixed) fixed.push_back(drive.root);
  dialog = Open("Fixed");
  list = Control<CEditMultiSelectList>(*dialog, 0);
  // The <localdrives> list holds the fixed drives' roots in the order ListDriveRoots gives them.
  EXPECT_EQ(list->Values(), fixed);
  EXPECT_EQ(dialog->findChild<QLabel*>("65535")->text(), "Fixed drives");
  const DialogMetrics& m = dialog->Metrics();
  // The list is the first row's field height plus ExtraRows for the item count, times the row
  // height.
  EXPECT_EQ(list->height(), dialog->Row(0).field.height() + m.rowHeight * CEditMultiSelectList::ExtraRows(
                                                                              static_cast<int>(fixed.size())));
}

}  // namespace
