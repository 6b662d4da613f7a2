/*
 * Checks the drawing layer directly on a test window. It covers coordinate scaling, XOR markers
 * and inversions that undo themselves when applied twice, dashed pens, text padding, cutting and
 * shifting, the zero-radius arc case and the blink-field table. Text calls are checked through a
 * trace of the recorded calls, and pixels through Snapshot and At.
 */
#include <cstring>

#include "control/screen/drawing_layer.h"
#include "control/screen/tests/screen_test_env.h"

namespace screen_test {
namespace {

using plat::COLORREF;

class Drawing : public DrawingTest {};

// A 64×48 window is a tenth of 640×480, so 320 scales to 32 while 1-9 are held at a minimum of 1.
TEST_F(Drawing, SmallWindowNeverScalesALengthToZero) {
  MakeWindow(64, 48);
  for (i32 v = 1; v <= 9; ++v) {
    EXPECT_GE(scr_ScaleX(v), 1) << v;
    EXPECT_GE(scr_ScaleY(v), 1) << v;
  }
  EXPECT_EQ(scr_ScaleX(320), 32);
  EXPECT_LT(scr_ScaleX(-100), 0);  // negative values stay negative
}

// Applying the XOR marker or either inversion mode twice must restore every pixel, and an
// inversion leaves its edge pixel at (90, 90) untouched.
TEST_F(Drawing, XorMarkerAndInversionTwiceRestoreTheScreen) {
  scr_FillRect(0, 0, 640, 480, 3);
  scr_FillRect(100, 100, 200, 200, 9);
  const std::string before = Snapshot();
  scr_DrawXorMarker(150, 150, 12, 40);
  EXPECT_NE(Snapshot(), before);
  EXPECT_NE(At(150, 150), scr_GetPaletteColor(9));
  scr_DrawXorMarker(150, 150, 12, 40);
  EXPECT_EQ(Snapshot(), before);

  struct Case {
    u8 mode;
  } cases[] = {{0}, {1}};
  g_logicalColors[ROLE_PATTERN_INVERT] = 14;
  for (const Case& c : cases) {
    scr_InvertRect(c.mode, 90, 90, 210, 210);
    EXPECT_NE(At(150, 150), scr_GetPaletteColor(9)) << int(c.mode);
    EXPECT_EQ(At(90, 90), scr_GetPaletteColor(3)) << "the edge stays";
    scr_InvertRect(c.mode, 90, 90, 210, 210);
    EXPECT_EQ(Snapshot(), before) << int(c.mode);
  }
}

TEST_F(Drawing, DashedPenDrawsThinLinesButWideFrames) {
  scr_FillRect(0, 0, 640, 480, 0);
  // Pen word: colour in the high byte, width in bits 4-7, dash flag in bit 0.
  scr_SetPen(u16(0x0C00 | 0x50 | 1));  // colour 12, width 5, dashed
  scr_MoveTo(10, 100);
  scr_LineTo(300, 100);
  scr_DrawFrame(400, 100, 600, 300, 12);
  const COLORREF pen = scr_GetPaletteColor(12);
  i32 lineRows = 0, frameRows = 0;
  for (i32 y = 95; y <= 105; ++y) {
    bool line = false, frame = false;
    for (i32 x = 10; x < 300; ++x) line |= At(x, y) == pen;
    for (i32 x = 420; x < 580; ++x) frame |= At(x, y) == pen;
    lineRows += line;
    frameRows += frame;
  }
  // The dashed line covers a single row, while the frame keeps its width of several rows.
  EXPECT_EQ(lineRows, 1);
  EXPECT_GE(frameRows, 4);
}

TEST_F(Drawing, TextsArePaddedOrCutAndShiftedByBlanks) {
  std::vector<TracedCall> calls;
  scr_TraceCallsForTest(&calls);
  scr_SetTextAttr(0x05);
  // "AB" is padded to 5 characters and "ABCDEFG" is cut to 3; only the first call emits an
  // attribute record, since the attribute is set once.
  scr_DrawText(100, 100, "AB", 5, 0);
  scr_DrawText(100, 100, "ABCDEFG", 3, 0);
  scr_DrawTextEx(100, 100, "X", 1, 7, 3);
  scr_TraceCallsForTest(nullptr);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].record, 107);
  EXPECT_EQ(calls[1].text, "AB   ");
  EXPECT_EQ(calls[2].text, "ABC");
  EXPECT_EQ(calls[3].args, (std::vector<i32>{100, 100, 1, 7, 3}));
}

TEST_F(Drawing, ShiftMovesTheTextLeftByBlankWidths) {
  g_screenFonts[0] = plat::CreateFontIndirect([] {
    static plat::LOGFONT lf;
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    lf.lfPitchAndFamily = 1;
    return &lf;
  }());
  plat::SIZE blank;
  plat::SelectObject(g_hdc, g_screenFonts[0]);
  plat::GetTextExtentPoint32(g_hdc, "   ", 3, &blank);
  ASSERT_GT(blank.cx, 0);
  auto leftmostInk = [&](u8 shift) {
    scr_FillRect(0, 0, 640, 480, 0);
    scr_SetTextAttr(0x4F);  // transparent, colour 15
    scr_DrawTextEx(200, 100, "I", 1, 15, shift);
    for (i32 x = 0; x < 640; ++x)
      for (i32 y = 60; y < 100; ++y)
        if (At(x, y) == scr_GetPaletteColor(15)) return x;
    return -1;
  };
  const i32 plain = leftmostInk(0);
  ASSERT_GE(plain, 0);
  // A shift of 3 moves the first ink left by exactly the measured width of three blanks.
  EXPECT_EQ(plain - leftmostInk(3), blank.cx);  // the width of three blanks
  plat::SelectObject(g_hdc, plat::GetStockObject(plat::SYSTEM_FONT));
  plat::DeleteObject(g_screenFonts[0]);
  g_screenFonts[0] = nullptr;
}

TEST_F(Drawing, ArcWithZeroRadiusFallsBackToAStraightLine) {
  scr_FillRect(0, 0, 640, 480, 0);
  scr_SetPen(0x0A10);
  // All three points coincide; the arc still sets the pixel at (100, 100) and leaves the current
  // position at 0.
  scr_DrawArc(100, 100, 100, 100, 100, 100, 1);  // radius 0: the platform refuses
  EXPECT_EQ(At(100, 100), scr_GetPaletteColor(10));
  EXPECT_EQ(g_curX, 0);  // the current position stays
}

// Once all kBlinkSlots slots are taken, the next field returns 0xFFFF. After clearing, a
// 60-character text is cut to kBlinkTextMax, in the stored copy and in the caller's buffer alike.
TEST_F(Drawing, SixthBlinkFieldIsRefusedAndLongTextsAreCut) {
  char text[80];
  for (u16 i = 0; i < kBlinkSlots; ++i) {
    std::strcpy(text, "BLINK");
    EXPECT_EQ(scr_AddBlinkField(u16(10 + i), 20, 5, 3, 1, 0, text), i);
  }
  std::strcpy(text, "X");
  EXPECT_EQ(scr_AddBlinkField(10, 20, 0, 3, 0, 0, text), 0xFFFF);
  scr_ClearBlinkFields();
  std::memset(text, 'A', 60);
  text[60] = 0;
  EXPECT_EQ(scr_AddBlinkField(10, 20, 0, 3, 0, 0, text), 0);
  EXPECT_EQ(std::strlen(g_blinkFields[0].text), kBlinkTextMax);
  EXPECT_EQ(std::strlen(text), kBlinkTextMax);
  EXPECT_EQ(g_blinkFields[0].font, 0);
}

// The first blink phase draws blanks of the text's length and the second draws the text; each
// emits only a text record, no attribute record.
TEST_F(Drawing, BlinkPhasesAlternateTextAndBlanks) {
  std::vector<TracedCall> calls;
  char text[] = "ON";
  scr_AddBlinkField(50, 60, 1, 4, 1, 1, text);
  scr_TraceCallsForTest(&calls);
  scr_BlinkFields();
  const u8 attrOff = g_textAttr;
  scr_BlinkFields();
  scr_TraceCallsForTest(nullptr);
  ASSERT_EQ(calls.size(), 2u);  // 105 records only, no 107
  EXPECT_EQ(calls[0].text, "  ");
  EXPECT_EQ(calls[1].text, "ON");
  EXPECT_EQ(attrOff, 0x04 | 0x10 | TEXT_INVERSE | TEXT_TRANSPARENT);
}

}  // namespace
}  // namespace screen_test
