// Data output to the printer, printed into a PDF and looked at page by page:
// the text of each page and its rendered image; the lines handed over one by
// one, and whole transfers to the device 'P'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/transfer/data_io.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "platform/gui/gdi.h"
#include "platform/gui/gui.h"
#include "platform/sys/tests/tempdir.h"
#include "testsupport/pdf_pages.h"

namespace {

using Pages = std::vector<std::vector<std::string>>;
using dio_test::MessageSet;

class DataPrintTest : public dio_test::ProgramIoTest {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "transfer_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
  }
  void SetUp() override {
    ProgramIoTest::SetUp();
    g_controlFlags = 0;
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progLetter] = 'o';
    UsePort(pdf());
  }
  void TearDown() override {
    ProgramIoTest::TearDown();
    unsetenv("KMX_WIN_INI");
  }
  std::string pdf() const { return dir_ / "out.pdf"; }
  void UsePort(const std::string& port, const std::string& name = "PDF") {
    dir_.Write("WIN.INI", "[windows]\r\ndevice=" + name + ",pdf, " + port + "\r\n");
    setenv("KMX_WIN_INI", (dir_ / "WIN.INI").c_str(), 1);
  }
  // Starts item `kind` numbered `n` on the printer.
  static void Start(i16 kind, u16 n = 0) {
    g_dio.kind = kind;
    g_dio.n = n;
    ASSERT_EQ(dio_PrintText("", 1), 0);
  }
  // Prints a program as the file cycle does: a line is read, then printed.
  void PrintProgram(u16 number, const std::string& text) {
    Start(DIO_MAIN_PROGRAMS, number);
    dir_.Write("program", text);
    g_dio.programFile = std::fopen((dir_ / "program").c_str(), "rb");
    char line[300];
    while (std::fgets(line, sizeof line, g_dio.programFile)) ASSERT_EQ(dio_PrintText(line, 2), 0);
    std::fclose(g_dio.programFile);
    g_dio.programFile = nullptr;
  }
  Pages Finish() {
    dio_ClosePrinter(true);
    EXPECT_FALSE(g_dio.failed);
    EXPECT_FALSE(MessageSet(12));
    return pdf_test::TextPages(pdf());
  }
  // Program lines "N1" ... "N<count>", CR LF ended.
  static std::string N(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "N%d", i);
    return text;
  }
  static std::string Numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += N(i) + "\r\n";
    return text;
  }
  static int BodyLinesPerPage() { return g_dio.printer.linesPerPage - 4; }

  plat_test::TempDir dir_;
};

TEST_F(DataPrintTest, ProgramPagesCarryHeadersAndEveryLineInOrder) {
  ASSERT_EQ(dio_OpenPrinter(), 0);
  const int perPage = BodyLinesPerPage();
  ASSERT_GT(perPage, 10);
  PrintProgram(12, Numbered(2 * perPage + 3));
  const Pages pages = Finish();
  ASSERT_EQ(pages.size(), 3u);
  int expected = 1;
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p][0], "NC-PROGRAM: O12 PAGE: " + std::to_string(p + 1));
    EXPECT_EQ(pages[p].size(), size_t(p < 2 ? perPage + 1 : 4));
    for (size_t l = 1; l < pages[p].size(); ++l) EXPECT_EQ(pages[p][l], N(expected++));
  }
}

// On the image: the header on line 1 from the left margin to the last
// column, a rule from margin to margin half a line under it, line 3 empty,
// the body from line 4.
TEST_F(DataPrintTest, RenderedPageShowsHeaderRuleAndBodyInTheirPlaces) {
  ASSERT_EQ(dio_OpenPrinter(), 0);
  const int pageWidth = plat::GetDeviceCaps(g_dio.printer.dc, plat::HORZRES);
  const double s = 150.0 / plat::GetDeviceCaps(g_dio.printer.dc, plat::LOGPIXELSX);
  PrintProgram(7, "N10 G00 X0 Y0\r\nN20 M30\r\n");
  const DioPrinter pr = g_dio.printer;
  ASSERT_EQ(Finish().size(), 1u);
  const QImage page = pdf_test::RenderPage(pdf(), 1, 150, dir_.path());
  ASSERT_FALSE(page.isNull()) << "pdftoppm (poppler-utils) must be installed";

  // The rule: the longest run of ink in a row.
  int ruleY = -1, ruleLeft = 0, ruleRight = 0;
  for (int y = 0; y < page.height() / 4; ++y) {
    for (int x = 0; x < page.width();) {
      const int from = x;
      while (x < page.width() && pdf_test::Ink(page, x, y)) ++x;
      if (x - from > ruleRight - ruleLeft) ruleY = y, ruleLeft = from, ruleRight = x;
      x += x == from;
    }
  }
  EXPECT_NEAR(ruleRight - ruleLeft, (pageWidth - 2 * pr.leftMargin) * s, 3);
  const double lh = pr.lineHeight * s, column = pr.leftMargin / 5.0 * s;
  int left = 0, right = 0;
  auto inkInRows = [&](double top, double bottom) {
    left = page.width();
    right = -1;
    for (int y = int(top); y < int(bottom); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (pdf_test::Ink(page, x, y)) left = std::min(left, x), right = std::max(right, x);
    return right >= 0;
  };
  // The header on line 1: the rule lies at line 2.5.
  ASSERT_TRUE(inkInRows(ruleY - 1.5 * lh, ruleY - 0.5 * lh));
  EXPECT_NEAR(left, ruleLeft, column);                              // "NC-PROGRAM:" at the margin
  EXPECT_NEAR(right, ruleLeft + pr.charsPerLine * column, column);  // the page number in the last column
  EXPECT_FALSE(inkInRows(ruleY + 2, ruleY + 1.5 * lh - 1));         // line 3
  EXPECT_TRUE(inkInRows(ruleY + 1.5 * lh, ruleY + 2.5 * lh));       // line 4: N10
  EXPECT_NEAR(left, ruleLeft, column);
  EXPECT_TRUE(inkInRows(ruleY + 2.5 * lh, ruleY + 3.5 * lh));       // line 5: N20
  EXPECT_FALSE(inkInRows(ruleY + 3.5 * lh, page.height()));
}

// A line wider than the page goes on after its last blank that fits; a
// word without a blank is cut at the width.
TEST_F(DataPrintTest, LongProgramLinesBreakAfterBlanks) {
  ASSERT_EQ(dio_OpenPrinter(), 0);
  const size_t width = size_t(g_dio.printer.charsPerLine);
  std::string words, wordsLine;
  for (int i = 0; words.size() < 2 * width; ++i) words += (i ? " X" : "N1 X") + std::to_string(100000 + i);
  const std::string solid(width + 5, 'Y');
  PrintProgram(3, words + "\r\n" + solid + "\r\n");
  const Pages pages = Finish();
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string>& lines = pages[0];
  ASSERT_EQ(lines.size(), 1u + 3u + 2u);
  std::string joined;
  for (size_t l = 1; l <= 3; ++l) {
    EXPECT_LE(lines[l].size() + 1, width) << lines[l];  // its blank ends the piece
    EXPECT_EQ(words.compare(joined.size(), lines[l].size(), lines[l]), 0) << lines[l];
    joined += lines[l] + (l < 3 ? " " : "");
  }
  EXPECT_EQ(joined, words);
  EXPECT_EQ(lines[4], solid.substr(0, width));
  EXPECT_EQ(lines[5], "YYYYY");
}

// A page that fills with a program's last line is the program's last page;
// a data item's end line goes onto a page of its own.
TEST_F(DataPrintTest, AFullLastPageIsNotFollowedByAnEmptyOne) {
  ASSERT_EQ(dio_OpenPrinter(), 0);
  const int perPage = BodyLinesPerPage();
  PrintProgram(5, Numbered(perPage));
  EXPECT_EQ(Finish().size(), 1u);

  ASSERT_EQ(dio_OpenPrinter(), 0);
  const std::string tail(60, 'Z');  // the rest of the last line: the foot of the page
  PrintProgram(5, Numbered(perPage - 1) + std::string(size_t(g_dio.printer.charsPerLine) - 1, 'W') + " " + tail + "\r\n");
  Pages pages = Finish();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].back(), tail);

  Start(DIO_ZERO_OFFSETS);
  for (int i = 0; i < perPage; ++i) ASSERT_EQ(dio_PrintText("G54 X=1\r\n", 2), 0);
  ASSERT_EQ(dio_PrintText("M02\r\n", 4), 0);
  pages = Finish();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], (std::vector<std::string>{"ZERO OFFSETS PAGE: 2", "M02"}));
}

TEST_F(DataPrintTest, EachProgramOfARangeStartsANewPageNumberedFromOne) {
  ASSERT_EQ(dio_OpenPrinter(), 0);
  PrintProgram(12, Numbered(BodyLinesPerPage() + 1));
  PrintProgram(13, "N5 M30\r\n");
  const Pages pages = Finish();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1][0], "NC-PROGRAM: O12 PAGE: 2");
  EXPECT_EQ(pages[2], (std::vector<std::string>{"NC-PROGRAM: O13 PAGE: 1", "N5 M30"}));
}

// Data items print the lines a disk file gets, under the item's title.
TEST_F(DataPrintTest, DataItemsPrintTheirFileLinesUnderTheirTitle) {
  struct Case {
    i16 kind;
    u8 flags;
    const char* header;
  };
  const Case cases[] = {
      {DIO_TOOL_DATA, 0, "TOOL OFFSETS PAGE: 1"},
      {DIO_TOOL_DATA, 0x10, "OFFSET ARRAY PAGE: 1"},
      {DIO_ZERO_OFFSETS, 0, "ZERO OFFSETS PAGE: 1"},
      {DIO_ROTATION, 0, "COORD. ROTATION PAGE: 1"},
  };
  for (const Case& c : cases) {
    g_controlFlags = c.flags;
    Start(c.kind);
    ASSERT_EQ(dio_PrintText("M02\r\n", 4), 0);
    const Pages pages = Finish();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{c.header, "M02"}));
  }

  g_controlFlags = 0;
  Ch().sd.setToolTable(1, 1, 125000);
  const std::string text = Text(DIO_TOOL_DATA);
  Start(DIO_TOOL_DATA);
  char line[300];
  for (g_dio.n = 1; dio_FormatNextLine(line) != 0; ++g_dio.n) ASSERT_EQ(dio_PrintText(line, 2), 0);
  ASSERT_EQ(dio_PrintText("M02\r\n", 4), 0);
  // A tool line is wider than the page: it goes on on the next line.
  std::string printed;
  for (const std::vector<std::string>& page : Finish())
    for (size_t l = 1; l < page.size(); ++l) printed += page[l] + " ";
  std::string file;
  for (size_t at = text.find("\r\n") + 2, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    file += text.substr(at, end - at) + " ";
  EXPECT_EQ(printed, file);
}

TEST_F(DataPrintTest, APrinterThatFailsIsMessage12AndLeavesNoDocument) {
  struct Case {
    const char* name;
    std::string port;
  };
  const Case cases[] = {
      {"NoSuchPrinter", "LPT1:"},                // no such printer
      {"PDF", dir_ / "missing/folder/out.pdf"},  // its file cannot be written
  };
  for (const Case& c : cases) {
    alm_ResetForTest();
    UsePort(c.port, c.name);
    g_dio.kind = DIO_TOOL_DATA;
    EXPECT_EQ(dio_PrintText("", 1), 1) << c.name;
    EXPECT_TRUE(MessageSet(12));
    dio_ClosePrinter(false);
  }
  alm_ResetForTest();
  EXPECT_EQ(dio_PrintText("D1\r\n", 2), 1);  // nothing open
  EXPECT_TRUE(MessageSet(12));
}

TEST_F(DataPrintTest, AnAbortedTransferLeavesNoPrint) {
  Start(DIO_ZERO_OFFSETS);
  ASSERT_EQ(dio_PrintText("G54 X=1\r\n", 2), 0);
  dio_ClosePrinter(false);
  EXPECT_EQ(g_dio.printer.dc, nullptr);
  EXPECT_FALSE(dir_.Exists("out.pdf"));
  EXPECT_FALSE(dir_.Exists("out.pdf.part"));
}

// The printed file cannot take its name (a folder has it): the transfer
// fails with message 12 and no file is left behind.
TEST_F(DataPrintTest, AFailingEndFailsTheTransfer) {
  dir_.MakeDir("out.pdf");
  Start(DIO_ZERO_OFFSETS);
  ASSERT_EQ(dio_PrintText("G54 X=1\r\n", 2), 0);
  dio_ClosePrinter(true);
  EXPECT_TRUE(g_dio.failed);
  EXPECT_TRUE(MessageSet(12));
  EXPECT_FALSE(dir_.Exists("out.pdf.part"));
}

TEST_F(DataPrintTest, ViewDataPrintOnOnePageUnderTheirHeader) {
  const char* lines[] = {"RAW-X 100.0000\r\n", "RAW-Y 50.0000\r\n", "HOLDER TOOL"};
  EXPECT_EQ(dio_PrintViewData(lines, 3), 0);
  EXPECT_FALSE(MessageSet(12));
  EXPECT_EQ(pdf_test::TextPages(pdf()),
            (Pages{{"3D-VIEW DATA PAGE: 1", "RAW-X 100.0000", "RAW-Y 50.0000", "HOLDER TOOL"}}));
  UsePort("LPT1:", "NoSuchPrinter");
  EXPECT_EQ(dio_PrintViewData(lines, 3), 1);
}

// Whole transfers to the device 'P', run by the control cycle.
class PrintTransferTest : public DataPrintTest {
 protected:
  void SetUp() override {
    DataPrintTest::SetUp();
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progLetter] = 'O';
    g_aset->SetB(aset::B_transferDevice, 'P');
  }
  static void Run() {
    for (u32 i = 0; i < 5000 && dio_IsActive(); ++i) dio_RunCycle();
    ASSERT_FALSE(dio_IsActive());
  }
  // Body lines per page, from the printer itself.
  static int PerPage() {
    EXPECT_EQ(dio_OpenPrinter(), 0);
    dio_ClosePrinter(false);
    return BodyLinesPerPage();
  }
};

// A range: each program from a page 1 of its own, the first one's last page
// full and yet not followed by an empty one.
TEST_F(PrintTransferTest, EachProgramOfARangeGetsItsOwnPages) {
  const int perPage = PerPage();
  programs_.Write("O12", Numbered(2 * perPage));
  programs_.Write("O13", "N5 M30\r\n");
  dio_Start(1, "O10,O20");
  Run();
  EXPECT_FALSE(g_dio.failed);
  const Pages pages = pdf_test::TextPages(pdf());
  ASSERT_EQ(pages.size(), 3u);
  // The folder's order decides which program comes first.
  const size_t o13 = pages[0][0].find("O13") != std::string::npos ? 0 : 2;
  const size_t o12 = o13 == 0 ? 1 : 0;
  EXPECT_EQ(pages[o13], (std::vector<std::string>{"NC-PROGRAM: O13 PAGE: 1", "N5 M30"}));
  EXPECT_EQ(pages[o12][0], "NC-PROGRAM: O12 PAGE: 1");
  EXPECT_EQ(pages[o12 + 1][0], "NC-PROGRAM: O12 PAGE: 2");
  EXPECT_EQ(pages[o12 + 1].back(), N(2 * perPage));
}

// A program line longer than the control reads at once is broken after
// blanks too, never inside a word.
TEST_F(PrintTransferTest, AProgramLineLongerThanARead) {
  std::string line = "N5";
  for (int i = 0; i < 60; ++i) line += " X" + std::to_string(i) + ".123";
  ASSERT_GT(line.size(), 255u);
  programs_.Write("O5", line + "\r\nN10 M30\r\n");
  dio_Start(1, "O5,O5");
  Run();
  EXPECT_FALSE(g_dio.failed);
  const Pages pages = pdf_test::TextPages(pdf());
  ASSERT_EQ(pages.size(), 1u);
  auto addWords = [](const std::string& text, std::vector<std::string>& out) {
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find(' ', at), text.size());
      if (end > at) out.push_back(text.substr(at, end - at));
    }
  };
  std::vector<std::string> printed, words;
  for (size_t l = 1; l + 1 < pages[0].size(); ++l) addWords(pages[0][l], printed);
  addWords(line, words);
  EXPECT_EQ(printed, words);
  EXPECT_EQ(pages[0].back(), "N10 M30");
}

TEST_F(PrintTransferTest, DataItemsPrintAndAStoppedPrintLeavesNothing) {
  Ch().sd.setToolTable(1, 1, 125000);
  dio_Start(1, "TOA");
  Run();
  const Pages pages = pdf_test::TextPages(pdf());
  ASSERT_EQ(pages.size(), 4u);  // 99 tools, two printer lines each
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p][0], "TOOL OFFSETS PAGE: " + std::to_string(p + 1));
  EXPECT_EQ(pages[0][1].substr(0, 20), "D1 P0=0 P1=0 P2=12.5");
  EXPECT_EQ(pages.back().back(), "M02");

  UsePort(dir_ / "stopped.pdf");
  dio_Start(1, "TOA");
  dio_RunCycle();
  ASSERT_TRUE(dio_IsActive());
  dio_Stop(1);
  EXPECT_FALSE(dir_.Exists("stopped.pdf"));
  EXPECT_FALSE(dir_.Exists("stopped.pdf.part"));
  EXPECT_EQ(g_dio.printer.dc, nullptr);
}

// The device changed under a running print, so its stop did not close the
// printer: the next print is a document of its own all the same.
TEST_F(PrintTransferTest, APrintLeftOpenDoesNotCarryOverIntoTheNext) {
  dio_Start(1, "TOA");
  dio_RunCycle();
  g_aset->SetB(aset::B_transferDevice, 'A');
  dio_Stop(1);
  g_aset->SetB(aset::B_transferDevice, 'P');
  UsePort(dir_ / "next.pdf");
  dio_Start(1, "ZOA0");
  Run();
  const Pages pages = pdf_test::TextPages(dir_ / "next.pdf");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][0], "ZERO OFFSETS PAGE: 1");
  EXPECT_FALSE(dir_.Exists("out.pdf"));
}

}  // namespace
