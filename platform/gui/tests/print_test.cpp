// Printer device contexts, printed into PDF files.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/tests/gui_test.h"
#include "platform/sys/tests/tempdir.h"
#include "testsupport/pdf_pages.h"

namespace plat::test {
namespace {

// Members initialize in declaration order: the temporary directory, then the PDF path inside it,
// then a printer context whose port is that path.
class Printing : public GuiTest {
 protected:
  // Deletes whatever context the test holds at the end, including one it recreated.
  void TearDown() override {
    DeleteDC(dc);
    GuiTest::TearDown();
  }
  void Text(i32 x, i32 y, const std::string& text) {
    EXPECT_TRUE(TextOut(dc, x, y, text.c_str(), i32(text.size()))) << text;
  }
  plat_test::TempDir dir;
  std::string pdf = dir / "listing.PDF";
  HDC dc = CreateDC("", "", pdf.c_str(), nullptr);
  DOCINFO doc{"listing"};
};

TEST_F(Printing, PagesOfADocumentReachThePdfWhenItEnds) {
  ASSERT_NE(dc, nullptr);
  // The printer context reports 300 dots per inch vertically.
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_NEAR(tm.tmHeight, 300 * 10 / 72, 12);  // ten points on the device, not on the screen
  EXPECT_LE(StartPage(dc), 0);  // no document yet
  ASSERT_GT(StartDoc(dc, &doc), 0);
  EXPECT_FALSE(TextOut(dc, 0, 0, "X", 1));  // no page yet
  ASSERT_GT(StartPage(dc), 0);
  Text(0, 0, "FIRST PAGE");
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_LE(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  Text(0, GetDeviceCaps(dc, VERTRES) - tm.tmHeight, "FOOT");
  ASSERT_TRUE(MoveToEx(dc, 0, 100, nullptr));
  EXPECT_TRUE(LineTo(dc, GetDeviceCaps(dc, HORZRES), 100));
  ASSERT_GT(EndPage(dc), 0);
  // No file exists until EndDoc.
  EXPECT_FALSE(dir.Exists("listing.PDF"));
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_LE(EndDoc(dc), 0);
  EXPECT_LE(StartPage(dc), 0);
  // No ".part" file is left once the document ends.
  EXPECT_FALSE(dir.Exists("listing.PDF.part"));
  // pdfinfo must report the title taken from the DOCINFO name.
  std::FILE* info = ::popen(("pdfinfo '" + pdf + "'").c_str(), "r");
  ASSERT_NE(info, nullptr);
  char line[256];
  std::string title;
  while (std::fgets(line, sizeof line, info))
    if (std::strncmp(line, "Title:", 6) == 0) title = line;
  ::pclose(info);
  EXPECT_NE(title.find("listing"), std::string::npos) << title;
  // One text line is expected per page, in page order.
  EXPECT_EQ(pdf_test::TextPages(pdf), (std::vector<std::vector<std::string>>{{"FIRST PAGE"}, {"FOOT"}}));
  // The foot line is inside the page: ink in its last quarter.
  const QImage page = pdf_test::RenderPage(pdf, 2, 50, dir.path());
  ASSERT_FALSE(page.isNull());
  bool low = false;
  for (int y = page.height() * 3 / 4; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) low = low || pdf_test::Ink(page, x, y);
  EXPECT_TRUE(low);
}

TEST_F(Printing, AnAbortedOrDroppedDocumentLeavesNoFile) {
  // Both ways of leaving a document unfinished are tried: AbortDoc, and deleting the context
  // during a page.
  for (bool abort : {true, false}) {
    ASSERT_GT(StartDoc(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    Text(0, 0, "HALF");
    if (abort) {
      EXPECT_GT(AbortDoc(dc), 0);
    } else {
      DeleteDC(dc);
      // A new context is made so the next pass and TearDown have one to work with.
      dc = CreateDC("", "", pdf.c_str(), nullptr);
    }
    EXPECT_FALSE(dir.Exists("listing.PDF")) << abort;
    EXPECT_FALSE(dir.Exists("listing.PDF.part")) << abort;
  }
}

TEST_F(Printing, AnUnknownPrinterGivesNoDeviceContext) {
  // Each of these ports with an unknown printer name yields no context.
  for (const char* port : {"LPT1:", "", "pdf"})
    EXPECT_EQ(CreateDC("", "no printer of this name", port, nullptr), nullptr) << port;
}

}  // namespace
}  // namespace plat::test
