/*
 * Tests the sheet's program page. Each test writes a block file into the temp folder, makes and
 * creates the sheet, and activates page 1. The page then sends a program-state request for the
 * statements in its window, which the recording host logs. Answers built with ProgStateAnswer are
 * fed to ShowState. Columns 1 and 2 of the list are then read back to see which rows took RLO and
 * status values. The tests also cover switching blocks, scrolling, the cap on the window, and a
 * missing data file.
 */
#include "plc_debugger/progr_page.h"

#include <QComboBox>
#include <QMessageBox>
#include <QScrollBar>

#include "plc_debugger/tests/recording_host.h"

namespace sps::test {
namespace {

// Builds the expected log line by letting a blank variable build the request and printing its
// first 14 bytes, in the same form Record uses.
std::string StateRequest(i32 first, i32 last) {
  CPlcVariable request("", "", 0, 0, 0, 0);
  EXPECT_TRUE(request.BuildStateRequest(first, last));
  return "state: " + kmx_test::Hex(request.Message().data(), 14);
}

class ProgrPageTest : public SheetTest {
 protected:
  // Shows the program page of a sheet on the given blocks.
  void ShowBlocks(const std::vector<TestBlock>& blocks) {
    // This replaces the file SetUp wrote. The name is the sheet's path prefix, TempFolder() +
    // "PROG", followed by "_SPSDBGI.DAT", and the new sheet is made after it so that it loads
    // these blocks.
    WriteFile(TempFolder() + "PROG_SPSDBGI.DAT", BlockFile(blocks));
    MakeSheet();
    Create();
    sheet_->SetActivePage(1);
  }
  CPlcProgrPage* Page() const { return sheet_->ProgrPage(); }
  Strings Column(int column) const {
    Strings cells;
    for (int row = 0; row < Page()->List()->RowCount(); ++row)
      cells.push_back(Page()->List()->CellText(row, column).toStdString());
    return cells;
  }
  // Returns ShowState's result; the tests read 1 as taken and 0 as dropped.
  int Show(const std::vector<u8>& answer) { return Page()->ShowState(answer.data()); }
};

TEST_F(ProgrPageTest, TheVisibleLinesAreAskedForAndAnswersGoToTheirStatements) {
  ShowBlocks({NetworkBlock(), {"FB10", 300, {"U M 1.0"}}});
  // The request covers 100..106: the block's seven lines from its first statement 100. FB10 starts
  // at 300, so it does not limit the range.
  EXPECT_EQ(Requests(), Strings{StateRequest(100, 106)});
  EXPECT_EQ(Column(1), (Strings{"-", "-", "0", "0", "-", "-", "0"}));
  EXPECT_EQ(Column(2), (Strings{"-", "-", "-", "-", "-", "-", "-"}));

  // Only statement rows 2, 3 and 6 take values, from the first three entries. RLO 2 shows as "0",
  // and status 0x7FFFFFFF shows as "-".
  EXPECT_EQ(Show(ProgStateAnswer(100, 106, {1, 2, 1, 9, 9, 9, 9}, {1, -5, 0x7FFFFFFF, 9, 9, 9, 9})), 1);
  EXPECT_EQ(Column(1), (Strings{"-", "-", "1", "0", "-", "-", "1"}));
  EXPECT_EQ(Column(2), (Strings{"-", "-", "1", "-5", "-", "-", "-"}));
  EXPECT_EQ(Show(ProgStateAnswer(100, 106, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0})), 1);
  EXPECT_EQ(Column(2), (Strings{"-", "-", "0", "0", "-", "-", "0"}));

  // The range 101..106 differs from the requested 100..106, so the answer is dropped and row 3
  // keeps its earlier "0".
  EXPECT_EQ(Show(ProgStateAnswer(101, 106, {1, 1, 1, 1, 1, 1}, {5, 5, 5, 5, 5, 5})), 0);  // not asked for
  EXPECT_EQ(Column(2)[3], "0");
}

TEST_F(ProgrPageTest, SwitchingBlocksAsksAgainWithinTheBlock) {
  ShowBlocks(
      {{"OB1", 10, {"U E 0.0", "= A 0.0", "U E 0.1", "= A 0.1"}}, {"FB1", 12, {"U M 1.0"}}, {"FB2", 40, {"BE"}}});
  // OB1 has four lines, which would give 10..13, but FB1's first statement 12 caps the range.
  EXPECT_EQ(Requests(), Strings{StateRequest(10, 12)});  // not beyond the next block's first statement
  Requests().clear();
  Page()->BlockBox()->setCurrentIndex(2);
  EXPECT_EQ(Requests(), Strings{StateRequest(40, 40)});  // count 0 for one statement
  EXPECT_EQ(Column(0), Strings{"BE"});
  Requests().clear();
  // Leaving the page logs kStopState before the new request that returning sends.
  sheet_->SetActivePage(0);
  sheet_->SetActivePage(1);
  EXPECT_EQ(Requests(), (Strings{kStopState, StateRequest(40, 40)}));  // asked again after each activation
}

TEST_F(ProgrPageTest, ScrollingAsksForTheNewRangeAndDropsLateAnswers) {
  TestBlock block{"OB1", 0, {}};
  // A NETWORK line sits at every tenth line (0, 10 … 50), leaving 54 statements.
  for (int i = 0; i < 60; ++i) block.lines.push_back(i % 10 == 0 ? "NETWORK" : "U E " + std::to_string(i));
  ShowBlocks({block});
  int window = Page()->WindowLength();
  // The window is the rows per page plus 3, capped at kMaxWindow.
  EXPECT_EQ(window, std::min(Page()->List()->RowsPerPage() + 3, CPlcProgrPage::kMaxWindow));
  ASSERT_GT(window, 3);
  ASSERT_LT(window, CPlcProgrPage::kMaxWindow);
  // This answer is built for the first window, before scrolling, so it no longer matches once the
  // range has moved.
  std::vector<u8> early = ProgStateAnswer(0, window - 1, std::vector<u8>(window, 1), std::vector<i32>(window, 7));
  Requests().clear();
  QScrollBar* bar = Page()->List()->verticalScrollBar();
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 25);
  bar->setValue(25);  // rows 0-24 hold three networks
  EXPECT_EQ(Requests(), Strings{StateRequest(22, 22 + window - 1)});
  // The stale range gives 0, and row 1 stays "-".
  EXPECT_EQ(Show(early), 0);
  EXPECT_EQ(Column(2)[1], "-");
  bar->setValue(25);
  EXPECT_EQ(Requests().size(), 1u);  // the same range is not asked for twice

  // Statements 22.. start at row 25, behind three networks; row 30 is one.
  std::vector<i32> status(window);
  for (int k = 0; k < window; ++k) status[k] = 1000 + k;
  // Status 1000+k belongs to statement 22+k. So k = 5 lands on row 31, because NETWORK row 30
  // takes no value.
  EXPECT_EQ(Show(ProgStateAnswer(22, 22 + window - 1, std::vector<u8>(window, 1), status)), 1);
  Strings cells = Column(2);
  EXPECT_EQ(cells[24], "-");
  EXPECT_EQ(cells[25], "1000");
  EXPECT_EQ(cells[29], "1004");
  EXPECT_EQ(cells[30], "-");
  EXPECT_EQ(cells[31], "1005");
}

TEST_F(ProgrPageTest, TheWindowNeverExceedsOneAnswer) {
  TestBlock block{"OB1", 0, std::vector<std::string>(100, "U E 0.0")};
  ShowBlocks({block});
  // A list 2000 pixels tall would make rows per page plus 3 exceed kMaxWindow, and LoadBlock
  // recomputes the window.
  Page()->List()->resize(Page()->List()->width(), 2000);
  ASSERT_TRUE(Page()->LoadBlock());
  EXPECT_EQ(Page()->WindowLength(), CPlcProgrPage::kMaxWindow);
}

TEST_F(ProgrPageTest, AMissingDataFileIsReportedOnceAndAsksForNothing) {
  std::remove((TempFolder() + "PROG_SPSDBGI.DAT").c_str());
  MakeSheet();
  Create();
  int boxes = 0;
  QString text;
  // The handler must be set before activation, because the message box is modal and blocks until
  // it is accepted.
  WhenModal([&](QWidget* modal) {
    ++boxes;
    text = static_cast<QMessageBox*>(modal)->text();
    static_cast<QMessageBox*>(modal)->accept();
  });
  sheet_->SetActivePage(1);
  sheet_->SetActivePage(0);
  sheet_->SetActivePage(1);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, "Error open data file!");
  EXPECT_EQ(Page()->BlockBox()->count(), 0);
  EXPECT_EQ(Page()->List()->columnCount(), 0);
  // The only request is the stop from leaving the page; the failed loads send nothing.
  EXPECT_EQ(Requests(), Strings{kStopState});
}

}  // namespace
}  // namespace sps::test
