/*
 * Checks the drawing calls pixel by pixel against the backing image of a recording window:
 * rectangle and line edges, exclusive-or and inversion mixes, clip regions, text, arcs, block
 * copies, painting, font files and MulDiv rounding. The Drawing fixture creates a 100 x 80 window
 * of the class "Rec", which GuiTest::SetUp registers with the black stock brush as background, and
 * takes a device context for it. Drawing goes through that context, while results are read
 * straight from FindWindowRec(w)->image. Every object a test makes through Keep is deleted in
 * TearDown before the context is released.
 */
#include <filesystem>

#include "platform/gui/gui_qt.h"
#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A window whose client area is 100 x 80, black, with a device context.
class Drawing : public GuiTest {
 protected:
  // The base SetUp must run first, because it registers the class "Rec" that CreateWindow needs
  // here.
  void SetUp() override {
    GuiTest::SetUp();
    w = CreateWindow("Rec", "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr);
    dc = GetDC(w);
  }
  // Kept objects are deleted first, then the context is released, and only then does the base
  // TearDown destroy the windows.
  void TearDown() override {
    for (HGDIOBJ o : objects) DeleteObject(o);
    ReleaseDC(w, dc);
    GuiTest::TearDown();
  }
  // Reads the image directly rather than through the context, and rebuilds a COLORREF from Qt's
  // red, green and blue channels so the alpha is dropped and the result compares equal to RGB
  // constants.
  COLORREF At(int x, int y) const {
    QRgb p = FindWindowRec(w)->image.pixel(x, y);
    return RGB(u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)));
  }
  // A deep copy, so that later drawing cannot change a saved picture such as "before".
  QImage Image() const { return FindWindowRec(w)->image.copy(); }
  // Records the handle for deletion in TearDown and returns it unchanged, so creating and
  // selecting fit in one expression.
  template <class T>
  T Keep(T obj) {
    objects.push_back(obj);
    return obj;
  }
  void Use(HGDIOBJ pen, HGDIOBJ brush) {
    SelectObject(dc, pen);
    SelectObject(dc, brush);
  }
  HWND w = nullptr;
  HDC dc = nullptr;
  std::vector<HGDIOBJ> objects;
};

// The box 10,10 to 20,30 covers x 10..19 and y 10..29: the outline is in the pen colour and the
// interior in the brush colour.
TEST_F(Drawing, RectangleExcludesRightAndBottomEdges) {
  Use(Keep(CreatePen(PS_SOLID, 1, kRed)), Keep(CreateSolidBrush(kBlue)));
  ASSERT_TRUE(Rectangle(dc, 10, 10, 20, 30));
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(19, 29), kRed);    // last pixel inside
  EXPECT_EQ(At(20, 15), kBlack);  // right edge excluded
  EXPECT_EQ(At(15, 30), kBlack);
  EXPECT_EQ(At(15, 20), kBlue);
  // With the null pen the fill alone is one pixel smaller still.
  Use(GetStockObject(NULL_PEN), GetStockObject(WHITE_BRUSH));
  // With NULL_PEN the fill of 40..50 reaches only 48 on each axis, so 49,19 stays black.
  Rectangle(dc, 40, 10, 50, 20);
  EXPECT_EQ(At(40, 10), RGB(255, 255, 255));
  EXPECT_EQ(At(48, 18), RGB(255, 255, 255));
  EXPECT_EQ(At(49, 19), kBlack);
}

TEST_F(Drawing, LineLeavesOutItsEndPointAndMovesThePosition) {
  SelectObject(dc, Keep(CreatePen(PS_SOLID, 0, kGreen)));
  MoveToEx(dc, 5, 5, nullptr);
  // Colours x 5..14; the next LineTo starts from the current position 15,5, so that pixel is drawn
  // by the second line.
  LineTo(dc, 15, 5);
  EXPECT_EQ(At(5, 5), kGreen);
  EXPECT_EQ(At(14, 5), kGreen);
  EXPECT_EQ(At(15, 5), kBlack);
  LineTo(dc, 15, 10);  // continues from the end point
  EXPECT_EQ(At(15, 5), kGreen);
  EXPECT_EQ(At(15, 10), kBlack);
}

// Exclusive-or drawing twice gives back the picture; once it mixes.
TEST_F(Drawing, XorTwiceRestoresThePicture) {
  Use(Keep(CreatePen(PS_SOLID, 1, RGB(200, 100, 50))), Keep(CreateSolidBrush(RGB(50, 60, 70))));
  Rectangle(dc, 0, 0, 60, 60);
  QImage before = Image();
  HBRUSH brush = Keep(CreateSolidBrush(RGB(0xFF, 0x0F, 0xF0)));
  Use(Keep(CreatePen(PS_SOLID, 1, RGB(0xFF, 0x0F, 0xF0))), brush);
  // SetROP2 returns the previous mode, and a fresh context starts in R2_COPYPEN.
  EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
  POINT diamond[] = {{30, 10}, {10, 30}, {30, 50}, {50, 30}};
  Polygon(dc, diamond, 4);
  // The centre lies inside the diamond, so the brush is xored onto the earlier fill: 50^0xFF =
  // 205, 60^0x0F = 51, 70^0xF0 = 182.
  EXPECT_EQ(At(30, 30), RGB(50 ^ 0xFF, 60 ^ 0x0F, 70 ^ 0xF0));
  // The second identical polygon xors the same colours onto the same pixels, so every pixel
  // returns to its value in the copy.
  Polygon(dc, diamond, 4);
  EXPECT_EQ(Image(), before);
}

TEST_F(Drawing, InversionByMixModeAndByBlocks) {
  Use(GetStockObject(NULL_PEN), Keep(CreateSolidBrush(RGB(10, 20, 30))));
  // With the null pen the fill shrinks by one at the right and bottom, so 101 x 81 covers the
  // whole client area, 0..99 by 0..79.
  Rectangle(dc, 0, 0, 101, 81);
  QImage before = Image();
  // DSTINVERT ignores the brush and inverts each channel over x and y 5..14: 255-10 = 245, 255-20
  // = 235, 255-30 = 225; 15,15 lies just outside the block.
  ASSERT_TRUE(PatBlt(dc, 5, 5, 10, 10, DSTINVERT));
  EXPECT_EQ(At(5, 5), RGB(245, 235, 225));
  EXPECT_EQ(At(15, 15), RGB(10, 20, 30));
  PatBlt(dc, 5, 5, 10, 10, DSTINVERT);
  EXPECT_EQ(Image(), before);

  SelectObject(dc, Keep(CreateSolidBrush(RGB(0xF0, 0, 0x0F))));
  // PATINVERT xors the selected brush with the destination: 10^0xF0 = 250, 20^0 = 20, 30^0x0F =
  // 17.
  PatBlt(dc, 20, 20, 5, 5, PATINVERT);
  EXPECT_EQ(At(22, 22), RGB(10 ^ 0xF0, 20, 30 ^ 0x0F));

  // R2_NOT inverts whatever lies under the line, so 3,50 over the 10,20,30 fill becomes
  // 245,235,225.
  SetROP2(dc, R2_NOT);
  SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, kRed)));  // colour plays no part
  MoveToEx(dc, 0, 50, nullptr);
  LineTo(dc, 10, 50);
  EXPECT_EQ(At(3, 50), RGB(245, 235, 225));
}

TEST_F(Drawing, ClipRegionWithAnExcludedRectangle) {
  HRGN clip = Keep(CreateRectRgn(10, 10, 60, 60));
  // One rectangle gives SIMPLEREGION; cutting the hole 20..29 out of it makes the region
  // COMPLEXREGION.
  EXPECT_EQ(SelectClipRgn(dc, clip), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dc, 20, 20, 30, 30), COMPLEXREGION);
  Use(GetStockObject(NULL_PEN), GetStockObject(WHITE_BRUSH));
  // A white fill over the whole area shows which pixels the clip lets through.
  Rectangle(dc, 0, 0, 101, 81);
  const COLORREF white = RGB(255, 255, 255);
  // The cases sit at the corners of the region and of the hole, inclusive at the left and top and
  // exclusive at the right and bottom.
  struct Case {
    int x, y;
    COLORREF expected;
  } cases[] = {{5, 5, kBlack},  {10, 10, white},  {59, 59, white}, {60, 60, kBlack},
               {19, 25, white}, {20, 20, kBlack}, {29, 29, kBlack}, {30, 30, white}};
  for (const Case& c : cases) EXPECT_EQ(At(c.x, c.y), c.expected) << c.x << "," << c.y;

  // The region is in device units; an excluded rectangle is logical and
  // moves with the viewport.
  SelectClipRgn(dc, clip);
  SetViewportOrgEx(dc, 40, 0, nullptr);
  ExcludeClipRect(dc, 0, 40, 5, 45);  // device 40..44, 40..44
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The null pen is still selected, and logical -40..61 is device 0..101 under origin 40, so black
  // covers the whole area except the excluded square 40..44, which keeps the white of the first
  // fill.
  Rectangle(dc, -40, 0, 61, 81);
  EXPECT_EQ(At(15, 15), kBlack);
  EXPECT_EQ(At(42, 42), white);
  EXPECT_EQ(At(50, 50), kBlack);
}

TEST_F(Drawing, TextOpaqueAndTransparent) {
  LOGFONT lf;
  lf.lfHeight = 20;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "DejaVu Sans Mono");
  SelectObject(dc, Keep(CreateFontIndirect(&lf)));
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_NEAR(tm.tmHeight, 20, 1);  // a positive height is the cell height
  SIZE size;
  // The extent height equals the cell height, and four characters are wider than 5 pixels each.
  ASSERT_TRUE(GetTextExtentPoint32(dc, "MMMM", 4, &size));
  EXPECT_EQ(size.cy, tm.tmHeight);
  EXPECT_GT(size.cx, 4 * 5);

  SetTextColor(dc, kRed);
  SetBkColor(dc, kBlue);
  SetBkMode(dc, OPAQUE);
  ASSERT_TRUE(TextOut(dc, 2, 2, "MMMM", 4));
  // QRect(x, y, w, h) has right() = x+w-1 and bottom() = y+h-1, so the inclusive loops count
  // exactly w*h pixels.
  auto count = [&](COLORREF c, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += At(x, y) == c;
    return n;
  };
  QRect box(2, 2, size.cx, size.cy);
  EXPECT_GT(count(kRed, box), 20);
  EXPECT_GT(count(kBlue, box), 20);
  // In OPAQUE mode every pixel of the extent must be either text red or background blue; any
  // blended edge pixel would fail this sum.
  EXPECT_EQ(count(kRed, box) + count(kBlue, box), box.width() * box.height());
  // The pixel just right of the extent stays black, so the opaque background stops at the extent.
  EXPECT_EQ(At(2 + size.cx, 2), kBlack);

  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 2, 40, "\xC4", 1);  // CP1252 A umlaut
  // A quarter of the four-character width is one cell of the monospaced face; with TRANSPARENT no
  // blue appears.
  QRect box2(2, 40, size.cx / 4, size.cy);
  EXPECT_GT(count(kRed, box2), 10);
  EXPECT_EQ(count(kBlue, box2), 0);
}

TEST_F(Drawing, ArcsRunCounterClockwiseAndRefuseAnEmptyBox) {
  SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, kGreen)));
  // From the right end to the left end: the upper half only.
  ASSERT_TRUE(Arc(dc, 10, 10, 51, 51, 50, 30, 10, 30));
  EXPECT_EQ(At(30, 10), kGreen);
  EXPECT_EQ(At(30, 50), kBlack);
  // The other way round: the lower half.
  Arc(dc, 60, 10, 91, 41, 60, 25, 90, 25);
  EXPECT_EQ(At(75, 40), kGreen);
  EXPECT_EQ(At(75, 10), kBlack);
  EXPECT_FALSE(Arc(dc, 30, 30, 30, 30, 30, 30, 30, 30));
}

TEST_F(Drawing, BitBlockCopyBetweenMemoryAndWindow) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
  // The old bitmap is kept so it can be selected back before bmp is deleted.
  HGDIOBJ old = SelectObject(mem, bmp);
  SetPixel(mem, 3, 4, kRed);
  ASSERT_TRUE(BitBlt(dc, 50, 50, 8, 8, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(At(53, 54), kRed);
  // SRCINVERT xors source onto destination, and red xored with red gives black.
  BitBlt(dc, 50, 50, 8, 8, mem, 0, 0, SRCINVERT);
  EXPECT_EQ(At(53, 54), kBlack);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST_F(Drawing, PaintValidatesAndErasesWithTheClassBackground) {
  PAINTSTRUCT ps;
  BeginPaint(w, &ps);  // the new window's own invalidation
  EndPaint(w, &ps);
  SetPixel(dc, 1, 1, kRed);
  // An erase flag of false leaves fErase false and the red pixel in place.
  InvalidateRect(w, nullptr, false);
  BeginPaint(w, &ps);
  EXPECT_FALSE(ps.fErase);
  EndPaint(w, &ps);
  EXPECT_EQ(At(1, 1), kRed);  // no erase asked
  RECT r{0, 0, 5, 5};
  // With erase requested, the area limited to 5 x 5 is cleared with the class background, the
  // black stock brush, and no paint stays pending.
  InvalidateRect(w, &r, true);
  BeginPaint(w, &ps);
  EXPECT_TRUE(ps.fErase);
  EXPECT_EQ(ps.rcPaint.right, 5);
  EndPaint(w, &ps);
  EXPECT_EQ(At(1, 1), kBlack);
  EXPECT_FALSE(FindWindowRec(w)->paintPending);
}

TEST_F(Drawing, PrivateFontsComeFromAFile) {
  const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no font file";
  // Adding reports one font added, a second removal fails because nothing is left, and a missing
  // file adds none.
  EXPECT_EQ(AddFontResource(file), 1);
  EXPECT_TRUE(RemoveFontResource(file));
  EXPECT_FALSE(RemoveFontResource(file));
  EXPECT_EQ(AddFontResource("/no/such/font.ttf"), 0);
}

// Rounds a*b/c to the nearest integer with halves away from zero: 3/2 = 1.5 gives 2, -1.5 gives
// -2, 320/640 gives 1, 256/640 gives 0, 654336/640 = 1022.4 gives 1022. c = 0 gives -1, and
// 2^20*2^20 = 2^40 only fits if the product is formed wider than 32 bits before dividing by 2^10.
TEST(MulDiv, RoundsToNearest) {
  struct Case {
    i32 a, b, c, expected;
  } cases[] = {{1, 3, 2, 2},       {-1, 3, 2, -2},  {5, 64, 640, 1},    {4, 64, 640, 0},
               {639, 1024, 640, 1022}, {7, 1, 0, -1}, {1 << 20, 1 << 20, 1 << 10, 1 << 30}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b;
}

}  // namespace
}  // namespace plat::test
