/*
 * Drives the variable page of a test sheet through its public actions: adding, deleting, changing
 * and defining variables, loading a text file of operands, and saving and restoring the list when
 * the sheet is destroyed and rebuilt. Dialogs are answered through WhenModal callbacks, which fill
 * or read the controls and then accept or reject. The requests the host records are compared as
 * hex text, so every test also fixes the order in which the page sends them. Several tests destroy
 * the sheet from inside a dialog to show that the page tolerates the host closing the debugger
 * mid-action.
 */
#include "plc_debugger/var_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/sys/files.h"
#include "plc_debugger/tests/recording_host.h"

namespace sps::test {
namespace {

// Fixture over the sheet test. Names reads column 0 of every list row, so comparisons include the
// padding of the operand names.
class VarPageTest : public SheetTest {
 protected:
  CPlcVarPage* Page() const { return sheet_->VarPage(); }
  CPlcVarListCtrl* List() const { return Page()->ListCtrl(); }
  Strings Names() const {
    Strings names;
    for (int row = 0; row < List()->RowCount(); ++row) names.push_back(List()->CellText(row, 0).toStdString());
    return names;
  }
  // Answers the variable dialog with a value to write.
  static void AnswerDialog(const char* value) {
    // The callback treats the modal widget as the variable dialog, enters the value and presses
    // OK. The entry therefore goes through CPlcVarDialog::accept and its check, not around it.
    WhenModal([value](QWidget* modal) {
      auto* dialog = static_cast<CPlcVarDialog*>(modal);
      dialog->controls().value->setText(value);
      dialog->accept();
    });
  }
  // Every call writes the same file in the temporary folder, so each load sees only the latest
  // text.
  std::string PlcFile(const std::string& text) {
    std::string path = TempFolder() + "vars.plc";
    WriteFile(path, std::vector<u8>(text.begin(), text.end()));
    return path;
  }
};

// The new row lands at the selected index 1, pushing the old second row down. The selection is
// cleared afterwards, and exactly one define request is sent for the new variable.
TEST_F(VarPageTest, ANewVariableGoesInFrontOfTheSelectedRow) {
  Create();
  AddVariables(3);
  List()->topLevelItem(1)->setSelected(true);
  ASSERT_TRUE(Page()->AddVariable("EW", "   4", 2, KIND_HEX, AREA_INPUT, 1));
  EXPECT_EQ(Names(), (Strings{"MB    1", "EW    4", "MB    2", "MB    3"}));
  EXPECT_EQ(List()->TakeSelectedRow(), -1);
  EXPECT_EQ(List()->CellText(1, 2), "Hexa");
  EXPECT_EQ(List()->IdOfRow(1), 3);
  EXPECT_EQ(Requests(), Strings{"define: 0D 60 0A 00 03 00 45 57 34 00"});
}

// Without a selection, OnDelete changes nothing. With row 0 selected, the row and its variable go,
// and the single monitor request sent is for the removed variable.
TEST_F(VarPageTest, DeleteRemovesTheSelectedVariableOnly) {
  Create();
  AddVariables(2);
  Page()->OnDelete();  // nothing selected
  EXPECT_EQ(List()->RowCount(), 2);
  List()->topLevelItem(0)->setSelected(true);
  Page()->OnDelete();
  EXPECT_EQ(Names(), Strings{"MB    2"});
  EXPECT_EQ(sheet_->VarList()->GetCount(), 1);
  EXPECT_EQ(Requests(), Strings{"monitor: 0F 60 08 00 00 00 FF FF"});
}

// The expected sequence puts one monitor request per variable before the write and one per
// variable after it. The remembered choices then hold the trimmed address "4" and block 20 for the
// next dialog.
TEST_F(VarPageTest, ChangeWritesTheDialogsOperandWhileMonitoringPauses) {
  Create();
  AddVariables(1);
  ASSERT_TRUE(Page()->AddVariable("DB20.DBW", "   4", 2, KIND_DECIMAL, AREA_DATA_BLOCK, 20));
  Requests().clear();
  List()->topLevelItem(1)->setSelected(true);
  AnswerDialog("0x1234");
  Page()->OnChange();
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 00 00", "monitor: 0F 60 08 00 01 00 00 00",
                                 "write: 0E 60 14 00 00 00 34 12 00 00 44 42 32 30 2E 44 42 57 34 00",
                                 "monitor: 0F 60 08 00 00 00 01 00", "monitor: 0F 60 08 00 01 00 01 00"}));
  EXPECT_EQ(Page()->Choices().addressText, "4");
  EXPECT_EQ(Page()->Choices().dbNumber, 20);

  // Without a selection the dialog starts from the last successful choice.
  Requests().clear();
  QString block, address;
  WhenModal([&](QWidget* modal) {
    auto* dialog = static_cast<CPlcVarDialog*>(modal);
    block = dialog->controls().dataBlock->currentText();
    address = dialog->controls().address->text();
    dialog->reject();
  });
  Page()->OnChange();
  // The data block combo shows the entry found by the remembered number, and the address field the
  // remembered text.
  EXPECT_EQ(block, "DB 20 - Kanal 1");
  EXPECT_EQ(address, "4");
  EXPECT_EQ(Requests().size(), 4u);  // pause and resume, no write
}

TEST_F(VarPageTest, TheHostMayCloseTheDebuggerWhileADialogIsOpen) {
  Create();
  AddVariables(2);
  // The page pointer is taken before the reset, because Page() reads through sheet_, which the
  // callback destroys.
  CPlcVarPage* page = Page();
  WhenModal([this](QWidget*) { sheet_.reset(); });
  page->OnDefine();
  // Two requests come from the pause before the dialog. The two that follow belong to the
  // destroyed sheet's two variables, and no define is sent for the closed dialog.
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 00 00", "monitor: 0F 60 08 00 01 00 00 00",
                                 "monitor: 0F 60 08 00 00 00 FF FF", "monitor: 0F 60 08 00 01 00 FF FF"}));

  MakeSheet();
  Create();
  page = Page();
  // The dialog starts from the default byte size, so a value with a point is refused by
  // CheckValue. Its warning box becomes the next modal, and the nested callback destroys the sheet
  // while that box is open.
  WhenModal([this](QWidget* modal) {  // a refused value's message box
    auto* dialog = static_cast<CPlcVarDialog*>(modal);
    dialog->controls().value->setText("1.5");
    WhenModal([this](QWidget*) { sheet_.reset(); });
    dialog->accept();
  });
  page->OnChange();
  EXPECT_EQ(sheet_, nullptr);
}

TEST_F(VarPageTest, DefineDoesNothingAtTwentyRows) {
  Create();
  AddVariables(CPlcVarPage::kMaxRows);
  // No requests at all shows the dialog never opened, so the test cannot hang waiting for it.
  Page()->OnDefine();  // would wait for the dialog if it opened one
  EXPECT_TRUE(Requests().empty());
}

TEST_F(VarPageTest, AVariableFileReplacesTheList) {
  Create();
  AddVariables(1);
  // The comment line, "EW2" (no display letter) and the line of 200 sevens are skipped. "M"
  // followed by 200 ones parses but is too long for a request, so only four variables replace the
  // existing one. Its removal request comes before the defines, whose ids start at 1.
  Page()->LoadVariableFile(PlcFile("; Beispiel\r\nEB0/H\r\nM10.3/B\r\nDB20.DBW4/D\r\nT5/D\r\nEW2\r\n" +
                                   std::string(200, '7') + "\r\nM" + std::string(200, '1') + "/D\r\n"));
  EXPECT_EQ(Names(), (Strings{"EB 0", "M  10.3", "DB20.DBW4", "T  5"}));
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 FF FF", "define: 0D 60 0A 00 01 00 45 42 30 00",
                                 "define: 0D 60 0C 00 02 00 4D 31 30 2E 33 00",
                                 "define: 0D 60 10 00 03 00 44 42 32 30 2E 44 42 57 34 00",
                                 "define: 0D 60 09 00 04 00 54 35 00", kStopState}));

  std::string many;
  for (int i = 0; i < 25; ++i) many += "MB" + std::to_string(i) + "/D\n";
  Page()->LoadVariableFile(PlcFile(many));
  // Twenty-five parsable lines still stop at kMaxRows rows.
  EXPECT_EQ(List()->RowCount(), CPlcVarPage::kMaxRows);
}

TEST_F(VarPageTest, TheListIsSavedBeforeItsVariablesAreRemovedAndComesBack) {
  Create();
  ASSERT_TRUE(Page()->AddVariable("DB20.DBD", "   8", 4, KIND_FLOAT, AREA_DATA_BLOCK, 20));
  ASSERT_TRUE(Page()->AddVariable("E", "   0.1", 0, KIND_DECIMAL, AREA_INPUT, 1));
  ASSERT_TRUE(Page()->AddVariable("T", "5", 2, KIND_DECIMAL, AREA_TIMER, 1));
  // The host callback is a plain function pointer and cannot capture, so the flag is static. Only
  // the first request checks that the list file already exists.
  static bool savedFirst;
  savedFirst = false;
  g_spsHostBlock.ControlMonitor = [](const unsigned char*) {
    if (Requests().empty()) savedFirst = plat::FileExists(CPlcVarPage::GetListFilePath().c_str());
    Requests().push_back("remove");
  };
  Requests().clear();
  // Destroying the sheet removes its three variables, and each removal sends one request.
  sheet_.reset();
  EXPECT_TRUE(savedFirst);
  EXPECT_EQ(Requests().size(), 3u);

  // Restores the recording host, so the rebuilt sheet's requests are recorded as text again.
  g_spsHostBlock = RecordingHostBlock();
  Requests().clear();
  MakeSheet();
  sheet_->CreateSheet();
  // The rebuilt sheet reads the saved list back. Its defines number the variables from 0, and
  // size, kind, area and block come back unchanged.
  EXPECT_EQ(Names(), (Strings{"DB20.DBD   8", "E     0.1", "T  5"}));
  EXPECT_EQ(Requests(),
            (Strings{"define: 0D 60 10 00 00 00 44 42 32 30 2E 44 42 44 38 00",
                     "define: 0D 60 0B 00 01 00 45 30 2E 31 00", "define: 0D 60 09 00 02 00 54 35 00", kStopState}));
  const CPlcVariable* first = sheet_->VarList()->GetAt(0);
  EXPECT_EQ(first->GetSize(), 4);
  EXPECT_EQ(first->GetDisplayKind(), KIND_FLOAT);
  EXPECT_EQ(first->GetArea(), AREA_DATA_BLOCK);
  EXPECT_EQ(first->GetDbNumber(), 20);
}

}  // namespace
}  // namespace sps::test
