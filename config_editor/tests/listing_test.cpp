// Listings and exports of the machine-data documents, against golden texts
// and recorded drawing calls.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/machine_data/ac63_msd_doc.h"
#include "config_editor/machine_data/msd_data.h"
#include "config_editor/tests/project_fixture.h"
#include "config_editor/view/vardo_view.h"
#include "platform/sys/files.h"

namespace {

using srnq_test::ProjectTest;

// Fixed metrics; every call becomes one line of text.
class RecordingDC : public CListingDC {
 public:
  // Line height 15 with no leading and character width 8 fix every coordinate in the golden lists.
  int FontHeight() const override { return 15; }
  int ExternalLeading() const override { return 0; }
  int AverageCharWidth() const override { return 8; }
  // Each drawing call is recorded as one string: "T x y text" for left-aligned text, "R" for
  // right-aligned text, and "L x1 y1 x2 y2" for a line.
  void TextOut(int x, int y, const std::string& text) override { Add("T", x, y, text); }
  void TextOutRight(int x, int y, const std::string& text) override { Add("R", x, y, text); }
  void Line(int x1, int y1, int x2, int y2) override {
    calls.push_back("L " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2));
  }
  std::vector<std::string> calls;

 private:
  void Add(const char* kind, int x, int y, const std::string& text) {
    calls.push_back(std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y) + " " + text);
  }
};

// kEmpty fills an unused cell, kStars follows a group name, and kColumns is the column heading;
// each listing line holds three cells.
const std::string kEmpty = "     |           |        ";
const std::string kStars = "|***********|********||*****|***********|********||*****|***********|********";
const std::string kColumns = "Adr. |      Value|     Hex||Adr. |      Value|     Hex||Adr. |      Value|     Hex";

// The header puts the title at the margin 45, the machine number from the MASCHINENNUMMER comment,
// and the page number right-aligned at 755, 45 in from the right edge 800, with a rule 23 lower.
// Below that, lines step down 15 from -88. Each group name is followed by stars and its values,
// three cells a line as address, decimal and hex. B0 1 2 255 spreads over B0 to B2, L0 -1 shows as
// FFFFFFFF, and KMSD0 and KSET0 are listed even when empty.
TEST_F(ProjectTest, Ac41ListingIsATableOfThreeCells) {
  CMsdData data;
  ASSERT_EQ(data.ParseMsdText("* MASCHINENNUMMER 4711\r\n$AMSD\r\nL0 -1\r\nB0 1 2 255\r\n$ASET\r\nW0 65535\r\n"), 0);
  RecordingDC dc;
  CPrintInfo info;
  info.right = 800;
  info.bottom = -1000;
  size_t next = 0;
  // PrintPage returns false here because the whole listing fits on one page.
  EXPECT_FALSE(data.PrintPage(dc, info, next));
  std::vector<std::string> golden = {
      "T 45 -50 Machine data O R I K - P C - ",
      "T 400 -50 Machine 4711",
      "R 755 -50 Page 1",
      "L 45 -73 755 -73",
      "T 45 -88 " + kColumns,
      "T 45 -103 AMSD " + kStars,
      "T 45 -118 L0   |         -1|FFFFFFFF||B0   |          1|       1||B1   |          2|       2",
      "T 45 -133 B2   |        255|      FF||" + kEmpty + "||" + kEmpty,
      "T 45 -148 ASET " + kStars,
      "T 45 -163 W0   |      65535|    FFFF||" + kEmpty + "||" + kEmpty,
      "T 45 -178 KMSD0" + kStars,
      "T 45 -193 KSET0" + kStars,
  };
  EXPECT_EQ(dc.calls, golden);
  // A machine type gives the model word.
  ASSERT_EQ(data.ParseMsdText("* MASCHINENTYPINSTALL M\r\n$AMSD\r\nB0 1\r\n"), 0);
  dc.calls.clear();
  next = 0;
  data.PrintPage(dc, info, next);
  EXPECT_EQ(dc.calls[0], "T 45 -50 Machine data O R I K - P C - M O B E");
}

// An AC41 document whose $KMSD0 holds the bytes B0 up to B(count - 1).
class Ac41ListingTest : public ProjectTest {
 protected:
  // The profile names the MSD file and its folder. $KMSD0 gets count byte values n mod 256,
  // starting at B0.
  void Open(int count) {
    CProfile::WriteConfigValue("Mill", "MsdFile", "_MSD1_41.DAT");
    CProfile::WriteConfigValue("Mill", "_MSD1_41.DAT", "MACHINE");
    Write("PROJ/MILL.MRK", "");
    std::string text = "$AMSD\r\nB0 1\r\n$KMSD0\r\nB0";
    for (int n = 0; n < count; ++n) text += " " + std::to_string(n % 256);
    Write("PROJ/MACHINE/_MSD1_41.DAT", text + "\r\n");
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
    ASSERT_TRUE(doc.OnOpenDocument(""));
  }
  CAC41MsdDoc doc;
};

// The listing went on past the bottom of the first page and the view
// printed only that page.
TEST_F(Ac41ListingTest, GoesOnOverAsManyPagesAsNeeded) {
  // 95 bytes at three cells a line make 32 lines. The bottom leaves room for 10 lines from -103,
  // so pages 1 to 3 hold 10 lines and page 4 the last 7. Each page repeats its four header calls
  // with no machine number.
  Open(95);
  // 37 lines: 4 group lines, 1 + 32 lines of cells; 10 fit a page.
  const std::vector<std::string> lines = doc.Data().ListingLines();
  ASSERT_EQ(lines.size(), 37u);
  CPrintInfo info;
  info.right = 800;
  info.bottom = -103 - 10 * 15;
  std::vector<std::string> printed;
  // Page 1 is always printed. Later pages follow until IsPrintDone, with an upper bound of four,
  // so info.page ends at 5.
  for (info.page = 1; info.page == 1 || !doc.IsPrintDone(); ++info.page) {
    ASSERT_LE(info.page, 4);
    RecordingDC dc;
    EXPECT_EQ(doc.PrintData(dc, info), 1);
    ASSERT_GE(dc.calls.size(), 5u);
    EXPECT_EQ(dc.calls[1], "R 755 -50 Page " + std::to_string(info.page));
    EXPECT_EQ(dc.calls[3], "T 45 -88 " + kColumns);
    EXPECT_EQ(dc.calls.size(), 4u + (info.page < 4 ? 10 : 7)) << info.page;
    for (size_t i = 4; i < dc.calls.size(); ++i) {
      // Line i of a page lies at -103 - 15·(i - 4). The text after the coordinates is collected so
      // that the pages can be shown to hold every listing line once and in order.
      EXPECT_EQ(dc.calls[i].rfind("T 45 " + std::to_string(-103 - 15 * static_cast<int>(i - 4)) + " ", 0), 0u);
      printed.push_back(dc.calls[i].substr(dc.calls[i].find(' ', 5) + 1));
    }
  }
  EXPECT_EQ(printed, lines);
  EXPECT_EQ(info.page, 5);
}

// Pages of a PDF: page objects, not the page tree.
int PdfPages(const std::string& path) {
  std::vector<u8> bytes;
  if (!plat::ReadWholeFile(path.c_str(), bytes)) return -1;
  const std::string pdf(bytes.begin(), bytes.end());
  int pages = 0;
  // "/Type /Page" also matches "/Type /Pages" of the page tree, so a match counts only when the 12
  // characters there are not that word.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

// 1760 bytes give 587 table lines. The view's print command writes them to the PDF file, which
// must come out with more than five pages.
TEST_F(Ac41ListingTest, ThePrintCommandPrintsEveryPage) {
  Open(1760);  // 587 table lines
  CVardoView::SetPrintFileForTest(Path("LIST.PDF"));
  CVardoView view(&doc);
  view.OnFilePrint();
  CVardoView::SetPrintFileForTest("");
  EXPECT_GT(PdfPages(Path("LIST.PDF")), 5);
  EXPECT_TRUE(doc.IsPrintDone());
}

// The golden text starts with "&". Each line holds a group digit, a type letter, a four-wide
// address, "=" and the value; L0 4660 comes out as hex 1234. In the K groups, addresses the data
// do not hold appear with 0. Byte runs are shown as hex pairs padded to five bytes, so B1570 1 2 3
// 4 5 gives 0102030405 and B74 255 gives FF00000000.
TEST_F(ProjectTest, Ac41IdcExport) {
  CMsdData data;
  ASSERT_EQ(data.ParseMsdText("$AMSD\r\nL0 4660\r\nB32 5 255 7\r\n"
                              "$KMSD0\r\nL0 7\r\nW28 3\r\nW43 10 20\r\nB1561 1\r\nB1570 1 2 3 4 5\r\nB1600 9\r\n"
                              "$KSET0\r\nL0 -1\r\nL722 42\r\nB74 255\r\n"),
            0);
  std::vector<std::string> lines = {"&", "0L   0=1234", "0B  32=5", "2L   0=7"};
  for (int n = 1; n <= 8; ++n) lines.push_back("2L   " + std::to_string(n) + "=0");
  lines.push_back("2W  28=3");
  for (int n : {29, 30, 31, 32, 33, 42}) lines.push_back("2W  " + std::to_string(n) + "=0");
  lines.insert(lines.end(), {"2W  43=  10;   20", "2W  45=   0;    0", "2W  47=   0;    0", "2W  49=   0;    0",
                             "2B1561=1   ", "2B1562=0   ", "2B1569=0   ", "2B1570=0102030405"});
  for (int n = 1575; n <= 1595; n += 5) lines.push_back("2B" + std::to_string(n) + "=0000000000");
  lines.insert(lines.end(), {"2B1600=9   ", "5L   0=-1", "5L   1=0", "5L   2=0", "5L   3=0", "5L 365=42"});
  for (int n = 366; n <= 370; ++n) lines.push_back("5L " + std::to_string(n) + "=0");
  for (int n = 415; n <= 420; ++n) lines.push_back("5L " + std::to_string(n) + "=0");
  lines.push_back("5B  74=FF00000000");
  for (int n = 79; n <= 129; n += 5)
    lines.push_back(std::string("5B ") + (n < 100 ? " " : "") + std::to_string(n) + "=0000000000");
  lines.push_back("5B 134=00000000");
  std::string golden;
  for (const std::string& line : lines) golden += line + "\r\n";
  EXPECT_EQ(data.IdcText(), golden);

  // Through the dialog: the chosen file, then the note.
  std::string chosenDefault;
  // SetExportAnswerForTest replaces the file choice: it receives the proposed name and returns the
  // path to write. An empty path cancels, and ExportIdc then returns 0.
  SetExportAnswerForTest([&](const std::string& name, const std::string&) {
    chosenDefault = name;
    return Path("OUT.IDC");
  });
  EXPECT_EQ(data.ExportIdc(), 1);
  std::vector<u8> written;
  ASSERT_TRUE(plat::ReadWholeFile(Path("OUT.IDC").c_str(), written));
  EXPECT_EQ(std::string(written.begin(), written.end()), golden);
  EXPECT_EQ(chosenDefault, "EXPORT");
  EXPECT_EQ(boxes, std::vector<std::string>{"The machine data were exported."});
  SetExportAnswerForTest([](const std::string&, const std::string&) { return std::string(); });
  EXPECT_EQ(data.ExportIdc(), 0);
  // Clearing the hook keeps it from reaching later tests.
  SetExportAnswerForTest(nullptr);
}

class Ac63ListingTest : public ProjectTest {
 protected:
  // The machine file is an INI text with an Info section of MachineNumber, CheckChange and K1 to
  // K17, each value starting with a tab.
  void SetUp() override {
    ProjectTest::SetUp();
    CProfile::WriteConfigValue("Mill", "MsdFile", "M1.MSD");
    Write("PROJ/MILL.MRK", "");
    std::string text = "[Info]\r\nMachineNumber=123456789\r\nCheckChange=UNCHECKD\r\n";
    for (int i = 1; i <= 17; ++i) {
      // In steps: one long chain of + trips a false overlap warning of the optimiser.
      std::string number = std::to_string(i);
      text += "K";
      text += number;
      text += "=\t";
      text += number;
      text += "\r\n";
    }
    Write("PROJ/M1.MSD", text);
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
  }
};

// The margin is 40, the header sits at -15 and the rule at -37, and text starts at -60 in steps of
// 15. Page 1 holds [Info], MachineNumber, CheckChange and K1 to K12, which is 15 lines. Page 2
// holds K13 to K17. The tab after "=" is dropped.
TEST_F(Ac63ListingTest, PagesOfTheMachineFile) {
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  RecordingDC dc;
  CPrintInfo info;
  info.right = 800;
  info.bottom = -300;  // 18 lines a page, text from line 4
  ASSERT_EQ(doc.PrintData(dc, info), 1);
  EXPECT_FALSE(doc.IsPrintDone());
  ASSERT_EQ(dc.calls.size(), 4u + 15u);
  EXPECT_EQ(dc.calls[0], "T 40 -15 Machine data O R I K - A C 6 3");
  EXPECT_EQ(dc.calls[1], "T 400 -15 Machine 123456789");
  EXPECT_EQ(dc.calls[2], "R 760 -15 Page 1");
  EXPECT_EQ(dc.calls[3], "L 40 -37 760 -37");
  EXPECT_EQ(dc.calls[4], "T 40 -60 [Info]");
  EXPECT_EQ(dc.calls[7], "T 40 -105 K1=1");  // no tab
  EXPECT_EQ(dc.calls.back(), "T 40 -270 K12=12");
  dc.calls.clear();
  info.page = 2;
  ASSERT_EQ(doc.PrintData(dc, info), 1);
  EXPECT_TRUE(doc.IsPrintDone());
  EXPECT_EQ(dc.calls[2], "R 760 -15 Page 2");
  EXPECT_EQ(dc.calls[4], "T 40 -60 K13=13");
  EXPECT_EQ(dc.calls.size(), 4u + 5u);

  // The print command of the view on a PDF.
  CVardoView::SetPrintFileForTest(Path("LIST.PDF"));
  // The view's print command writes a PDF, recognised here by its %PDF header.
  CVardoView view(&doc);
  view.OnFilePrint();
  CVardoView::SetPrintFileForTest("");
  std::vector<u8> pdf;
  ASSERT_TRUE(plat::ReadWholeFile(Path("LIST.PDF").c_str(), pdf));
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
}

// The listing printed the file as last saved, not the edits on the screen.
TEST_F(Ac63ListingTest, PrintShowsTheEdits) {
  // Both edits show up in the listing: the machine number in the header and K1 in the text.
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  ASSERT_EQ(doc.SetValue(doc.MachineFile(), "Info", "K1", "555", 0, "", "", 0), 0);
  ASSERT_EQ(doc.SetValue(doc.MachineFile(), "Info", "MachineNumber", "42", 0, "", "", 0), 0);
  RecordingDC dc;
  CPrintInfo info;
  info.right = 800;
  info.bottom = -300;
  ASSERT_EQ(doc.PrintData(dc, info), 1);
  ASSERT_GT(dc.calls.size(), 7u);
  EXPECT_EQ(dc.calls[1], "T 400 -15 Machine 42");
  EXPECT_EQ(dc.calls[7], "T 40 -105 K1=555");
}

// The same default name is offered both times. The first path's folder does not exist, so a write
// error appears and, with the answer IDRETRY, the choice is offered again. The second path
// receives a copy of the machine file, MachineNumber included.
TEST_F(Ac63ListingTest, ExportIsAPlainCopy) {
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  std::vector<std::string> offered;
  std::vector<std::string> answers = {Path("NOFOLDER/X.MSD"), Path("COPY.MSD")};
  SetExportAnswerForTest([&](const std::string& name, const std::string&) {
    offered.push_back(name);
    return answers[offered.size() - 1];
  });
  answer = plat::IDRETRY;
  EXPECT_EQ(doc.Export(), 1);
  SetExportAnswerForTest(nullptr);
  EXPECT_EQ(offered, (std::vector<std::string>{"12345678", "12345678"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"The export file cannot be written.", "The machine data were exported."}));
  EXPECT_EQ(CProfile::ReadIniValue("Info", "MachineNumber", Path("COPY.MSD")), "123456789");
}

}  // namespace
