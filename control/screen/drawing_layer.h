// The drawing primitives of the operator screen: a virtual screen of 640 x 480
// units scaled to the main window, drawn on one device context (g_hdc). Every
// primitive hands its arguments to the display-list recorder first, which
// decides whether the call is also drawn here.
#pragma once
#include <string>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/sys/types.h"

// Window geometry in device pixels, kept current by the main window.
extern i32 g_windowWidth;
extern i32 g_windowHeight;
extern i32 g_clientWidth;
extern i32 g_clientHeight;
extern i32 g_viewportOffsetX;
extern plat::HDC g_hdc;  // valid only inside the menu and screen step

// Drawing state.
extern u16 g_curX;
extern u16 g_curY;
extern u8 g_textAttr;   // 0-3 colour, 4-5 font, 0x40 transparent, 0x80 inverse
extern u16 g_penWord;   // 0-3 style, 4-7 width, 8-15 colour
constexpr u32 kPaletteSize = 16;
extern u8 g_palette[kPaletteSize][3];
extern u8 g_logicalColors[kPaletteSize];
constexpr u32 kScreenFontCount = 16;
extern plat::HFONT g_screenFonts[kScreenFontCount];
extern plat::HRGN g_clipRegion;

constexpr u8 TEXT_TRANSPARENT = 0x40;
constexpr u8 TEXT_INVERSE = 0x80;

// Colour roles of g_logicalColors used here.
constexpr u32 ROLE_EDGE_DARK = 0;
constexpr u32 ROLE_EDGE_LIGHT = 1;
constexpr u32 ROLE_PATTERN_INVERT = 2;
constexpr u32 ROLE_TEXT_BACKGROUND = 5;

struct BlinkField {
  u16 x;
  u16 y;
  u8 colour;
  u8 font;
  i32 inverse;
  i32 transparent;
  char text[52];
};
constexpr u32 kBlinkSlots = 5;
constexpr u32 kBlinkTextMax = 49;
extern BlinkField g_blinkFields[kBlinkSlots];
extern u8 g_blinkPhase;

// One primitive as it goes to the recorder (display-list record code and
// its operands in order).
struct DrawCall {
  u8 record = 0;
  u8 argCount = 0;
  i32 args[8] = {};
  const char* text = nullptr;
  u32 textLength = 0;
};

i32 scr_ScaleX(i32 v);
i32 scr_ScaleY(i32 v);
u32 scr_GetPaletteColor(u32 index);

void scr_DrawBevelBox(u16 x, u16 y, u16 width, u16 height, u8 fill, u8 raised);
void scr_FillRect(u16 x1, u16 y1, u16 x2, u16 y2, u8 colour);
void scr_MoveToRow(u16 y);
void scr_MoveTo(u16 x, u16 y);
void scr_DrawFrame(u16 x1, u16 y1, u16 x2, u16 y2, u8 colour);
void scr_DrawTextEx(u16 x, u16 y, const char* text, u32 length, u8 colour, u8 shift);
void scr_DrawText(u16 x, u16 y, const char* text, u32 length, u8 shift);
void scr_DrawString(u16 x, u16 y, const char* text, u8 shift);
void scr_DrawStringColor(u16 x, u16 y, const char* text, u8 colour, u8 shift);
void scr_SetPen(u16 penWord);
void scr_SetTextAttr(u8 attr);
void scr_LineTo(i16 x, i16 y);
void scr_DrawArc(i16 x1, i16 y1, i16 x2, i16 y2, i16 cx, i16 cy, i16 direction);
void scr_DrawArcAngles(u16 cx, u16 cy, u16 r, u16 start, u16 sweep);
void scr_ArcTo(u16 x, u16 y, u16 cx, u16 cy, i16 r);
void scr_SetClipRect(u16 x1, u16 y1, u16 x2, u16 y2);
void scr_RecordExcludeClip(u16 x1, u16 y1, u16 x2, u16 y2);
// Takes the rectangle out of the clip region, and records that.
void scr_ExcludeClip(u16 x1, u16 y1, u16 x2, u16 y2);
void scr_ResetClip();
void scr_DrawTab(u8 bracketWidth, u8 font, u8 colour, u16 x, u16 y, const char* text);
void scr_DrawXorMarker(i16 x, i16 y, i16 colour, i16 halfSize);
void scr_InvertRect(u8 mode, i16 x1, i16 y1, i16 x2, i16 y2);
void scr_DrawTextWithCursor(u16 x, u16 y, const char* text, u8 cursor, u32 width);
void scr_DrawTextBand(u16 x, u16 y, const char* text, u32 length);
// Width and height of `length` characters of `text` in `font`, in virtual
// units; 0 without a device context.
void scr_TextExtent(u8 font, const char* text, u32 length, u16* width, u16* height);

// Slot 0-4, or 0xFFFF when every slot is in use. A text of 50 or more
// characters is cut to 49 in the caller's buffer.
u16 scr_AddBlinkField(u16 x, u16 y, u8 font, u8 colour, i32 inverse, i32 transparent, char* text);
void scr_BlinkFields();
void scr_ClearBlinkFields();

// Hands a call to the recorder; true when it is to be drawn here too.
bool scr_RecordCall(const DrawCall& call);

// Tests: every call handed to the recorder is appended to `log` (null stops).
struct TracedCall {
  u8 record;
  std::vector<i32> args;
  std::string text;
};
void scr_TraceCallsForTest(std::vector<TracedCall>* log);
// Tests: drawing state, palette, fonts and blink slots back to the start.
void scr_ResetDrawingForTest();
