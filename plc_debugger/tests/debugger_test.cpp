/*
 * Tests CSpsDebugger through the SheetTest fixture and its recording host. The tests cover page
 * creation, the monitor and state requests that page switches send, queued answers shown on the
 * timer, refused answer lengths, and the removal of every variable when the sheet is deleted.
 * Requests are compared as the recorded hex strings.
 */
#include "plc_debugger/debugger.h"

#include <QLineEdit>
#include <QTimer>

#include "plc_debugger/progr_page.h"
#include "plc_debugger/resources.h"
#include "plc_debugger/tests/recording_host.h"
#include "plc_debugger/var_page.h"
#include "plc_debugger/variable.h"

namespace sps::test {
namespace {

// A std::string copy of kStopState, so it can be placed in a Strings list.
const std::string kStop = kStopState;

using DebuggerTest = SheetTest;

TEST_F(DebuggerTest, CreatingShowsTheVariablePageAndStartsTheTimer) {
  EXPECT_EQ(sheet_->windowTitle(), "PLC Debugger for AKZ/AC63");
  EXPECT_EQ(sheet_->Version(), "01.09");
  EXPECT_EQ(sheet_->ProgrPage()->DataFilePath(), TempFolder() + "PROG_SPSDBGI.DAT");
  EXPECT_FALSE(sheet_->VarPage()->HasWindow());
  sheet_->CreateSheet();
  EXPECT_TRUE(sheet_->VarPage()->HasWindow());
  EXPECT_FALSE(sheet_->ProgrPage()->HasWindow());
  EXPECT_FALSE(sheet_->SettingPage()->HasWindow());
  EXPECT_TRUE(sheet_->Timer()->isActive());
  EXPECT_EQ(sheet_->Timer()->interval(), 100);
  // Creating the sheet activates the variable page, which sends the stop request at once.
  EXPECT_EQ(Requests(), Strings{kStop});

  sheet_->SetActivePage(2);
  EXPECT_EQ(sheet_->SettingPage()->VersionText(), "01.09");
}

TEST_F(DebuggerTest, ThePathPrefixEndsWithinItsField) {
  SpsHostBlock host = RecordingHostBlock();
  std::memset(host.PathPrefix, 'A', sizeof host.PathPrefix);
  // With no NUL in PathPrefix, only its first 259 characters are used.
  CSpsDebugger sheet(host, IDS_CAPTION, nullptr, 0);
  EXPECT_EQ(sheet.ProgrPage()->DataFilePath(), std::string(259, 'A') + "_SPSDBGI.DAT");
}

TEST_F(DebuggerTest, TheActivePageChoosesWhatIsMonitored) {
  Create();
  AddVariables(2);
  // The second variable is paused, so the switch to the program page sends a pause (mode 0) only
  // for id 0.
  sheet_->VarList()->GetAt(1)->SetMonitorState(MON_PAUSED, false);

  sheet_->SetActivePage(1);
  EXPECT_EQ(Requests(),
            (Strings{"monitor: 0F 60 08 00 00 00 00 00", "state: 10 60 0E 00 07 00 64 00 00 00 6A 00 00 00"}));
  Requests().clear();
  sheet_->SetActivePage(2);
  EXPECT_EQ(Requests(), Strings{kStop});
  Requests().clear();
  sheet_->SetActivePage(0);
  // Returning to the variable page resumes both variables with mode 1, including the one paused
  // before, and then stops program status.
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 01 00", "monitor: 0F 60 08 00 01 00 01 00", kStop}));
  Requests().clear();
  sheet_->SetActivePage(2);
  // From page 0 to page 2, the stop request comes first, then a pause for each variable.
  EXPECT_EQ(Requests(), (Strings{kStop, "monitor: 0F 60 08 00 00 00 00 00", "monitor: 0F 60 08 00 01 00 00 00"}));
}

TEST_F(DebuggerTest, TimerShowsEveryQueuedAnswerInOrder) {
  Create();
  AddVariables(2);
  CPlcVarListCtrl* list = sheet_->VarPage()->ListCtrl();
  // Id 7 matches no variable, and id 1 is answered twice; the later value, 6, is the one shown.
  for (auto [id, value] : {std::pair{1, 5}, {7, 9}, {1, 6}, {0, 3}})
    ASSERT_EQ(sheet_->AnswerReadVar(ReadVarAnswer(static_cast<u16>(id), static_cast<u32>(value)).data()), 1);

  // A tick of another timer id shows nothing.
  sheet_->OnTimer(2);  // another timer: nothing
  EXPECT_EQ(list->CellText(1, 1), "");
  sheet_->OnTimer(CSpsDebugger::kTimerId);
  EXPECT_EQ(list->CellText(0, 1), "3");
  EXPECT_EQ(list->CellText(1, 1), "6");
  EXPECT_EQ(sheet_->VarList()->GetAt(1)->GetValueText(), "6");
}

TEST_F(DebuggerTest, AnswersWaitForTheVariablePageWindow) {
  ASSERT_EQ(sheet_->AnswerReadVar(ReadVarAnswer(0, 42).data()), 1);
  // A tick while the variable page has no window keeps the answer queued.
  sheet_->OnTimer(CSpsDebugger::kTimerId);
  Create();
  AddVariables(1);
  sheet_->OnTimer(CSpsDebugger::kTimerId);
  EXPECT_EQ(sheet_->VarPage()->ListCtrl()->CellText(0, 1), "42");
}

TEST_F(DebuggerTest, AnswersOfABadLengthAreNotQueued) {
  std::vector<u8> answer = ReadVarAnswer(0, 1);
  // Lengths 0 and 3 are shorter than the four-byte header; 135 and 0xFFFF exceed the 134-byte
  // maximum.
  for (u16 length : {0, 3, 135, 0xFFFF}) {
    plat::PutU16(answer.data() + 2, length);
    EXPECT_EQ(sheet_->AnswerReadVar(answer.data()), 0) << length;
  }
}

TEST_F(DebuggerTest, DeletingTheSheetRemovesEveryVariableAtTheHost) {
  Create();
  AddVariables(3);
  sheet_.reset();
  // Mode 0xFFFF is the remove request, sent for ids 0, 1 and 2 in order.
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 FF FF", "monitor: 0F 60 08 00 01 00 FF FF",
                                 "monitor: 0F 60 08 00 02 00 FF FF"}));
}

}  // namespace
}  // namespace sps::test
