/*
 * Implements the screen primitives on a 640 x 480 virtual screen whose coordinates scr_ScaleX and
 * scr_ScaleY map to device pixels of g_hdc. Each primitive first packs its record code and
 * operands into a DrawCall and passes it to scr_RecordCall, which may append it to a test trace
 * and then asks the display-list recorder. The primitive draws only when the recorder does not
 * claim the call. Drawing reads shared state: the current position g_curX/g_curY, the packed
 * g_penWord and g_textAttr, the palette and the logical colour roles. Pens and brushes are made
 * per call and released on return, while the clip region and blink slots persist between calls.
 */
#include "control/screen/drawing_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "control/operator/control_definitions.h"
#include "control/screen/screen_seams.h"

using namespace plat;

i32 g_windowWidth = 640;
i32 g_windowHeight = 480;
i32 g_clientWidth = 640;
i32 g_clientHeight = 480;
i32 g_viewportOffsetX = 0;
HDC g_hdc = nullptr;

u16 g_curX = 0;
u16 g_curY = 0;
u8 g_textAttr = 0;
u16 g_penWord = 0;
u8 g_palette[kPaletteSize][3];
u8 g_logicalColors[kPaletteSize];
HFONT g_screenFonts[kScreenFontCount];
HRGN g_clipRegion = nullptr;
BlinkField g_blinkFields[kBlinkSlots];
u8 g_blinkPhase = 0;

namespace {

constexpr u32 kTextMax = 255;
constexpr u8 kShiftMax = 16;
constexpr COLORREF kBlack = 0;

std::vector<TracedCall>* g_traceLog = nullptr;

i32 X(i32 v) { return scr_ScaleX(v); }
i32 Y(i32 v) { return scr_ScaleY(v); }
u8 PenStyle() { return g_penWord & 0x0F; }
i32 PenWidth() { return (g_penWord >> 4) & 0x0F; }
u8 PenColour() { return u8(g_penWord >> 8); }
// A colour role goes through g_logicalColors to a palette index, then to that entry's RGB value.
COLORREF Role(u32 role) { return scr_GetPaletteColor(g_logicalColors[role]); }

// Records the call; true when it is to be drawn here too.
bool Record(u8 code, std::initializer_list<i32> args, const char* text = nullptr, u32 length = 0) {
  // No primitive here passes more than seven operands, which fits the eight slots of
  // DrawCall::args.
  DrawCall call;
  call.record = code;
  for (i32 a : args) call.args[call.argCount++] = a;
  call.text = text;
  call.textLength = length;
  return scr_RecordCall(call);
}

// A pen or brush selected for one primitive, deselected and deleted after it.
class Selected {
 public:
  // The previously selected object is kept so the destructor can select it back before deleting
  // the new one, since a GDI object must not be deleted while selected; copying is forbidden so
  // each object is deleted once.
  explicit Selected(HGDIOBJ obj) : obj_(obj), old_(SelectObject(g_hdc, obj)) {}
  ~Selected() {
    SelectObject(g_hdc, old_);
    DeleteObject(obj_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HGDIOBJ obj_;
  HGDIOBJ old_;
};

// The text cut or padded with blanks to `length` (at most 255) characters.
u32 PadText(char* out, const char* text, u32 length) {
  // Characters are copied up to the first NUL or `length`, then blanks fill the rest, so `out`
  // needs room for length+1 bytes. Example: "AB" with length 5 gives "AB   " and returns 5; a
  // length of 300 is cut to 255.
  length = std::min(length, kTextMax);
  u32 n = 0;
  while (n < length && text[n]) {
    out[n] = text[n];
    ++n;
  }
  std::memset(out + n, ' ', length - n);
  out[length] = 0;
  return length;
}

// Bits 4-5 of the text attribute pick the font, so only the first four entries of g_screenFonts
// are reached here.
void SelectTextFont() { SelectObject(g_hdc, g_screenFonts[(g_textAttr >> 4) & 3]); }

// A failing metrics query gives height 0, which puts the text's top at the given row.
i32 FontHeight() {
  TEXTMETRIC tm;
  return GetTextMetrics(g_hdc, &tm) ? tm.tmHeight : 0;
}

i32 TextWidth(const char* text, u32 length) {
  SIZE size;
  return GetTextExtentPoint32(g_hdc, text, i32(length), &size) ? size.cx : 0;
}

// With the inverse attribute the foreground and background colours trade places.
void SetTextColours(COLORREF fore, COLORREF back) {
  if (g_textAttr & TEXT_INVERSE) std::swap(fore, back);
  SetTextColor(g_hdc, fore);
  SetBkColor(g_hdc, back);
}

// The arc pen of the arc primitives; the background stays transparent.
HPEN ArcPen() { return CreatePen(PenStyle(), X(PenWidth()), scr_GetPaletteColor(PenColour())); }

// The new region is selected before the old one is deleted; g_clipRegion keeps the last region
// created until the next replacement or the test reset.
void ReplaceClip(HRGN region) {
  SelectClipRgn(g_hdc, region);
  if (g_clipRegion) DeleteObject(g_clipRegion);
  g_clipRegion = region;
}

}  // namespace

// ---- Scaling and colours ----------------------------------------------------

// A scaled value is never 0, so that a small window keeps every length visible.
i32 scr_ScaleX(i32 v) {
  // MulDiv rounds, and a result of 0 becomes 1. Example: in a 200-pixel window, 1 unit gives
  // 0.3125, rounded to 0, returned as 1; in a 1280-pixel window, 3 units give 6.
  i32 r = MulDiv(v, g_windowWidth, 640);
  return r == 0 ? 1 : r;
}

i32 scr_ScaleY(i32 v) {
  i32 r = MulDiv(v, g_windowHeight, 480);
  return r == 0 ? 1 : r;
}

// The index wraps at 256, and anything at or above kPaletteSize yields black. Example: 260 becomes
// 4 and gives palette entry 4; 20 gives 0.
u32 scr_GetPaletteColor(u32 index) {
  index %= 256;
  if (index >= kPaletteSize) return 0;
  const u8* c = g_palette[index];
  return RGB(c[0], c[1], c[2]);
}

// The trace entry is appended before the recorder sees the call, whatever it decides; a true
// answer from rec_RecordDrawCall means the call is not drawn here.
bool scr_RecordCall(const DrawCall& call) {
  if (g_traceLog) {
    TracedCall t{call.record, std::vector<i32>(call.args, call.args + call.argCount), {}};
    if (call.text) t.text.assign(call.text, call.textLength);
    g_traceLog->push_back(std::move(t));
  }
  return !rec_RecordDrawCall(call);
}

void scr_TraceCallsForTest(std::vector<TracedCall>* log) { g_traceLog = log; }

// ---- Boxes and frames ------------------------------------------------------

void scr_DrawBevelBox(u16 x, u16 y, u16 w, u16 h, u8 fill, u8 raised) {
  // The bevel is made of rings: the first inset by ox1 and oy1, then one more ring for each step
  // up to ox2. bx and by are the total inset of the inner fill, 1+2=3 at 640 x 480.
  if (!Record(100, {x, y, w, h, fill, raised})) return;
  // 1. Device geometry and the bevel offsets.
  const i32 x0 = X(x), y0 = Y(y), W = X(w), H = Y(h);
  const i32 ox1 = X(1), ox2 = std::max(X(2), 1), oy1 = Y(1), oy2 = std::max(Y(2), 1);
  const i32 bx = ox1 + ox2, by = oy1 + oy2;
  // 2. Brush and the two edge pens.
  const COLORREF fillColour = scr_GetPaletteColor(fill);
  Selected brush(CreateSolidBrush(fillColour));
  HPEN penA = CreatePen(PenStyle(), X(PenWidth()), Role(ROLE_EDGE_LIGHT));
  HPEN penB = CreatePen(PenStyle(), X(PenWidth()), Role(ROLE_EDGE_DARK));
  // The outer Rectangle adds 1 to right and bottom because GDI's Rectangle stops one pixel short
  // of them.
  HGDIOBJ oldPen = SelectObject(g_hdc, penA);
  // 3. The outer rectangle.
  Rectangle(g_hdc, x0, y0, x0 + W + 1, y0 + H + 1);
  // 4.-6. The bevel edges, outermost first.
  HPEN topLeft = raised ? penA : penB;
  // A raised box has the light edge on top and left and the dark one on bottom and right, a sunken
  // box the reverse. The lambda draws one ring inset by (ix, iy), switching pens at the top-right
  // and bottom-left corners.
  HPEN bottomRight = raised ? penB : penA;
  auto edge = [&](i32 ix, i32 iy) {
    SelectObject(g_hdc, topLeft);
    MoveToEx(g_hdc, x0 + ix, y0 + iy, nullptr);
    LineTo(g_hdc, x0 + W - ix, y0 + iy);
    SelectObject(g_hdc, bottomRight);
    LineTo(g_hdc, x0 + W - ix, y0 + H - iy);
    LineTo(g_hdc, x0 + ix, y0 + H - iy);
    SelectObject(g_hdc, topLeft);
    LineTo(g_hdc, x0 + ix, y0 + iy);
  };
  edge(ox1, oy1);
  for (i32 i = ox1 + 1; i <= ox2; ++i) edge(i, i);
  // 7. The inner fill.
  SelectObject(g_hdc, oldPen);
  // oldPen was selected back first so neither edge pen is deleted while in use. The inner
  // rectangle's pen has the fill colour, leaving no visible outline.
  DeleteObject(penA);
  DeleteObject(penB);
  Selected innerPen(CreatePen(PenStyle(), X(1), fillColour));
  Rectangle(g_hdc, x0 + bx, y0 + by, x0 + W - bx, y0 + H - by);
}

void scr_FillRect(u16 x1, u16 y1, u16 x2, u16 y2, u8 colour) {
  // The outline pen shares the fill colour, so the rectangle appears solid with no border of
  // another colour.
  if (!Record(101, {x1, y1, x2, y2, colour})) return;
  const COLORREF c = scr_GetPaletteColor(colour);
  Selected brush(CreateSolidBrush(c));
  Selected pen(CreatePen(PS_SOLID, X(1), c));
  Rectangle(g_hdc, X(x1), Y(y1), X(x2), Y(y2));
}

void scr_DrawFrame(u16 x1, u16 y1, u16 x2, u16 y2, u8 colour) {
  // The hollow stock brush leaves the inside untouched; it is selected back out afterwards and,
  // being a stock object, is not deleted.
  if (!Record(104, {x1, y1, x2, y2, colour})) return;
  HGDIOBJ oldBrush = SelectObject(g_hdc, GetStockObject(HOLLOW_BRUSH));
  Selected pen(CreatePen(PenStyle(), X(PenWidth()), scr_GetPaletteColor(colour)));
  Rectangle(g_hdc, X(x1), Y(y1), X(x2), Y(y2));
  SelectObject(g_hdc, oldBrush);
}

// ---- Position, pen, attribute -------------------------------------------------

void scr_MoveToRow(u16 y) {
  // Only the row changes: the device position moves with the stored g_curX and the new y.
  if (!Record(102, {y})) return;
  MoveToEx(g_hdc, X(g_curX), Y(y), nullptr);
  g_curY = y;
}

// The current position is 16 bits wide; a point left of or above the
// screen (the line graphics clips such moves) is a negative one.
void scr_MoveTo(u16 x, u16 y) {
  if (!Record(103, {x, y})) return;
  MoveToEx(g_hdc, X(i16(x)), Y(i16(y)), nullptr);
  g_curX = x;
  g_curY = y;
}

void scr_SetPen(u16 penWord) {
  // Record's answer is ignored: the pen word is stored whether or not this station draws, since
  // later line and arc primitives read it.
  Record(106, {penWord});
  g_penWord = penWord;
}

void scr_SetTextAttr(u8 attr) {
  // The attribute is always stored, as later texts take colour, font, transparency and inverse
  // from it.
  Record(107, {attr});
  g_textAttr = attr;
}

// ---- Texts ---------------------------------------------------------------------

void scr_DrawTextEx(u16 x, u16 y, const char* text, u32 length, u8 colour, u8 shift) {
  // The text is padded before recording, so the record carries exactly what is drawn. y is the
  // text's bottom: the top lies FontHeight above Y(y). A shift moves the text left by the width of
  // that many blanks, at most 16; shift 2 starts it two blank widths left of X(x).
  char line[kTextMax + 1];
  length = PadText(line, text, length);
  if (!Record(105, {x, y, i32(length), colour, shift}, line, length)) return;
  SetTextColours(scr_GetPaletteColor(colour), Role(ROLE_TEXT_BACKGROUND));
  SetBkMode(g_hdc, (g_textAttr & TEXT_TRANSPARENT) ? TRANSPARENT : OPAQUE);
  SelectTextFont();
  char blanks[kShiftMax];
  const u32 n = std::min(shift, kShiftMax);
  std::memset(blanks, ' ', n);
  const i32 s = n ? TextWidth(blanks, n) : 0;
  TextOut(g_hdc, X(x) - s, Y(y) - FontHeight(), line, i32(length));
}

void scr_DrawText(u16 x, u16 y, const char* text, u32 length, u8 shift) {
  // Colour comes from the low four bits of the current text attribute.
  scr_DrawTextEx(x, y, text, length, g_textAttr & 0x0F, shift);
}

void scr_DrawString(u16 x, u16 y, const char* text, u8 shift) {
  scr_DrawTextEx(x, y, text, u32(std::strlen(text)), g_textAttr & 0x0F, shift);
}

void scr_DrawStringColor(u16 x, u16 y, const char* text, u8 colour, u8 shift) {
  scr_DrawTextEx(x, y, text, u32(std::strlen(text)), colour, shift);
}

void scr_DrawTab(u8 w, u8 font, u8 colour, u16 x, u16 y, const char* text) {
  if (!Record(115, {w, font, colour, x, y}, text, u32(std::strlen(text)))) return;
  // 1. Height of the font selected before the call.
  const i32 h = FontHeight() + 5;
  // 2. The text.
  g_textAttr = u8((colour & 0x0F) + 16 * (font & 3));
  // The attribute stays changed after the call: colour and font come from the arguments, and
  // transparency and inverse are cleared.
  scr_DrawString(x, y, text, 0);
  // 3. The bracket centred over it.
  const i32 half = TextWidth(text, u32(std::strlen(text))) / 2;
  // The bracket of width X(w) is centred on the middle of the text. Example at 640 x 480:
  // X(x)=100, a 60-pixel text and w=40 give left 110 and a bracket from 110 to 150 around the
  // centre 130.
  const i32 left = X(x) + half - X(w) / 2;
  // 4. Its pen.
  g_penWord = u16(colour * 256 + 16 * X(1));
  Selected pen(CreatePen(PS_SOLID, X(1), scr_GetPaletteColor(colour)));
  SetBkMode(g_hdc, TRANSPARENT);
  // 5. Open upwards.
  const i32 y0 = Y(y) - h;
  MoveToEx(g_hdc, left, y0, nullptr);
  LineTo(g_hdc, left + X(w), y0);
  MoveToEx(g_hdc, left, y0, nullptr);
  LineTo(g_hdc, left, y0 - Y(4));
  MoveToEx(g_hdc, left + X(w), y0, nullptr);
  LineTo(g_hdc, left + X(w), y0 - Y(4));
}

void scr_DrawTextWithCursor(u16 x, u16 y, const char* text, u8 cursor, u32 width) {
  // Only the character at `cursor` is drawn with colours swapped, black on the text colour,
  // between two parts drawn in the text colour on black.
  char line[kTextMax + 1];
  const u32 textLength = u32(std::strlen(text));
  width = PadText(line, text, width);
  if (!Record(119, {x, y, cursor, i32(width)}, line, width)) return;
  const COLORREF c = scr_GetPaletteColor(g_textAttr & 0x0F);
  SetBkMode(g_hdc, OPAQUE);
  SelectTextFont();
  const i32 top = Y(y) - FontHeight();
  const u32 before = std::min<u32>(cursor, width);
  SetTextColor(g_hdc, c);
  SetBkColor(g_hdc, kBlack);
  TextOut(g_hdc, X(x), top, line, i32(before));
  // With the cursor at or past the end of the real text or of the width, only the first `before`
  // characters are drawn. Example: "AB" with width 5 and cursor 2 draws "AB" and returns, leaving
  // the three padding blanks undrawn.
  if (cursor >= textLength || cursor >= width) return;
  // Each part starts where the previous one ends, as measured in the selected text font.
  i32 at = X(x) + TextWidth(line, before);
  SetTextColor(g_hdc, kBlack);
  SetBkColor(g_hdc, c);
  TextOut(g_hdc, at, top, line + cursor, 1);
  at += TextWidth(line + cursor, 1);
  SetTextColor(g_hdc, c);
  SetBkColor(g_hdc, kBlack);
  TextOut(g_hdc, at, top, line + cursor + 1, i32(width - cursor - 1));
}

void scr_DrawTextBand(u16 x, u16 y, const char* text, u32 length) {
  // A row of blanks 3 pixels lower is drawn first and the text over it, so the opaque black band
  // reaches 3 pixels below the text's own background.
  char line[kTextMax + 1];
  length = PadText(line, text, length);
  if (!Record(120, {x, y, i32(length)}, line, length)) return;
  SetTextColours(scr_GetPaletteColor(g_textAttr & 0x0F), kBlack);
  SetBkMode(g_hdc, OPAQUE);
  SelectTextFont();
  char blanks[kTextMax + 1];
  std::memset(blanks, ' ', length);
  const i32 top = Y(y) - FontHeight();
  TextOut(g_hdc, X(x), top + 3, blanks, i32(length));
  TextOut(g_hdc, X(x), top, line, i32(length));
}

// ---- Lines and arcs --------------------------------------------------------------

void scr_LineTo(i16 x, i16 y) {
  // Pens other than solid stay one pixel wide. The start comes from g_curX/g_curY read as signed,
  // so a position left of or above the screen stays negative; the end pixel is set separately
  // because LineTo stops short of it.
  if (!Record(108, {x, y})) return;
  const COLORREF c = scr_GetPaletteColor(PenColour());
  const i32 width = PenStyle() == PS_SOLID ? X(PenWidth()) : 1;
  Selected pen(CreatePen(PenStyle(), width, c));
  SetBkMode(g_hdc, TRANSPARENT);
  MoveToEx(g_hdc, X(i16(g_curX)), Y(i16(g_curY)), nullptr);
  LineTo(g_hdc, X(x), Y(y));
  SetPixel(g_hdc, X(x), Y(y), c);
  g_curX = u16(x);
  g_curY = u16(y);
}

// The radius is the distance from the centre to the end point, rounded half down: an offset of (3,
// 4) gives 5, a distance of 4.5 gives 4. Direction 0 swaps start and end, so GDI's
// counterclockwise Arc runs the other way round. If Arc fails, a straight chord is drawn and the
// previous position restored; both end pixels are set in every case.
void scr_DrawArc(i16 x1, i16 y1, i16 x2, i16 y2, i16 cx, i16 cy, i16 direction) {
  if (!Record(109, {x1, y1, x2, y2, cx, cy, direction})) return;
  const COLORREF c = scr_GetPaletteColor(PenColour());
  Selected pen(ArcPen());
  SetBkMode(g_hdc, TRANSPARENT);
  const i32 r = i32(std::ceil(std::hypot(double(x2 - cx), double(y2 - cy)) - 0.5));
  i32 sx = x1, sy = y1, ex = x2, ey = y2;
  if (direction == 0) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  if (!Arc(g_hdc, X(cx - r), Y(cy - r), X(cx + r), Y(cy + r), X(sx), Y(sy), X(ex), Y(ey))) {
    POINT old;
    MoveToEx(g_hdc, X(sx), Y(sy), &old);
    LineTo(g_hdc, X(ex), Y(ey));
    MoveToEx(g_hdc, old.x, old.y, nullptr);
  }
  SetPixel(g_hdc, X(sx), Y(sy), c);
  SetPixel(g_hdc, X(ex), Y(ey), c);
}

void scr_DrawArcAngles(u16 cx, u16 cy, u16 r, u16 start, u16 sweep) {
  // Angles are tenths of a degree, turning counterclockwise with y growing downwards: start 900 is
  // 90 degrees, which puts the start point at (cx, cy - r) above the centre. The end angle is
  // start plus sweep.
  if (!Record(110, {cx, cy, r, start, sweep})) return;
  Selected pen(ArcPen());
  SetBkMode(g_hdc, TRANSPARENT);
  constexpr double kPi = 3.141592654;
  const double a = start * kPi / 1800;
  const double b = (u32(start) + u32(sweep)) * kPi / 1800;
  const i32 sx = i32(cx + r * std::cos(a)), sy = i32(cy - r * std::sin(a));
  const i32 ex = i32(cx + r * std::cos(b)), ey = i32(cy - r * std::sin(b));
  Arc(g_hdc, X(cx - r), Y(cy - r), X(cx + r), Y(cy + r), X(sx), Y(sy), X(ex), Y(ey));
}

void scr_ArcTo(u16 x, u16 y, u16 cx, u16 cy, i16 r) {
  // The arc runs from the current position to (x, y) on a circle of radius |r| about the centre,
  // so the sign of r does not change the drawing here. The position then moves to the end point.
  if (!Record(111, {x, y, cx, cy, r})) return;
  Selected pen(ArcPen());
  SetBkMode(g_hdc, TRANSPARENT);
  const i32 rx = X(std::abs(r)), ry = Y(std::abs(r));
  Arc(g_hdc, X(cx) - rx, Y(cy) - ry, X(cx) + rx, Y(cy) + ry, X(g_curX), Y(g_curY), X(x), Y(y));
  g_curX = x;
  g_curY = y;
  MoveToEx(g_hdc, X(x), Y(y), nullptr);
}

// ---- Clipping ----------------------------------------------------------------------

void scr_SetClipRect(u16 x1, u16 y1, u16 x2, u16 y2) {
  // Clip regions are in device coordinates, so the viewport offset is added to both x edges.
  if (!Record(112, {x1, y1, x2, y2})) return;
  ReplaceClip(CreateRectRgn(X(x1) + g_viewportOffsetX, Y(y1), X(x2) + g_viewportOffsetX, Y(y2)));
}

// Only records: nothing is drawn or clipped on this station, whatever the recorder answers.
void scr_RecordExcludeClip(u16 x1, u16 y1, u16 x2, u16 y2) { Record(113, {x1, y1, x2, y2}); }

void scr_ExcludeClip(u16 x1, u16 y1, u16 x2, u16 y2) {
  if (!Record(113, {x1, y1, x2, y2})) return;
  // The exclusion narrows the clip selected in the device context; the g_clipRegion object is
  // replaced only by scr_SetClipRect or scr_ResetClip.
  ExcludeClipRect(g_hdc, X(x1), Y(y1), X(x2), Y(y2));
}

void scr_ResetClip() {
  if (!Record(114, {})) return;
  // The clip returns to the whole client area, shifted by the viewport offset, before
  // v3d_ClipViewWindow is called.
  ReplaceClip(CreateRectRgn(g_viewportOffsetX, 0, g_clientWidth + g_viewportOffsetX, g_clientHeight));
  v3d_ClipViewWindow();
}

// ---- Exclusive-or and inversion -------------------------------------------------------

void scr_DrawXorMarker(i16 x, i16 y, i16 colour, i16 size) {
  // The diamond is filled and outlined in XOR mode, so drawing the same marker twice restores the
  // pixels beneath it; the previous raster mode is put back. Size 4 at 640 x 480 puts the corners
  // 4 pixels from the centre.
  if (!Record(116, {x, y, colour, size})) return;
  const COLORREF c = scr_GetPaletteColor(u32(u16(colour)));
  const i32 rx = X(size), ry = Y(size);
  const POINT points[4] = {{X(x), Y(y) + ry}, {X(x) - rx, Y(y)}, {X(x), Y(y) - ry}, {X(x) + rx, Y(y)}};
  Selected brush(CreateSolidBrush(c));
  Selected pen(CreatePen(PS_SOLID, 1, c));
  const i32 oldRop = SetROP2(g_hdc, R2_XORPEN);
  Polygon(g_hdc, points, 4);
  SetROP2(g_hdc, oldRop);
}

void scr_InvertRect(u8 mode, i16 x1, i16 y1, i16 x2, i16 y2) {
  if (!Record(118, {mode, x1, y1, x2, y2})) return;
  // Only the inside is inverted, one pixel in from x1 and y1 and up to one short of x2 and y2: at
  // 640 x 480, x1=10 and x2=20 invert columns 11 to 19. An empty inside draws nothing. Mode 0
  // inverts the pixels; any other mode XORs them with the pattern-invert role colour.
  const i32 left = X(x1) + 1, top = Y(y1) + 1;
  const i32 width = X(x2) - X(x1) - 1, height = Y(y2) - Y(y1) - 1;
  if (width <= 0 || height <= 0) return;
  if (mode == 0) {
    PatBlt(g_hdc, left, top, width, height, DSTINVERT);
    return;
  }
  Selected brush(CreateSolidBrush(Role(ROLE_PATTERN_INVERT)));
  PatBlt(g_hdc, left, top, width, height, PATINVERT);
}

void scr_TextExtent(u8 font, const char* text, u32 length, u16* width, u16* height) {
  *width = *height = 0;
  // Measures in device pixels with `font`, converts back to virtual units, then reselects the font
  // of the current attribute. Example: in a 1280-pixel window, a 200-pixel text gives width 100.
  if (!g_hdc || g_windowWidth <= 0 || g_windowHeight <= 0) return;
  SelectObject(g_hdc, g_screenFonts[font & 3]);
  *width = u16(MulDiv(TextWidth(text, length), 640, g_windowWidth));
  *height = u16(MulDiv(FontHeight(), 480, g_windowHeight));
  SelectTextFont();
}

// ---- Blinking fields ---------------------------------------------------------------------

u16 scr_AddBlinkField(u16 x, u16 y, u8 font, u8 colour, i32 inverse, i32 transparent, char* text) {
  // A slot counts as free when its x or its y is 0, and the first free slot is filled. The font is
  // kept modulo 4, and the text is cut in the caller's buffer before it is copied.
  for (u16 slot = 0; slot < kBlinkSlots; ++slot) {
    BlinkField& f = g_blinkFields[slot];
    if (f.x != 0 && f.y != 0) continue;
    f.x = x;
    f.y = y;
    f.font = font % 4;
    f.colour = colour;
    f.inverse = inverse > 0;
    f.transparent = transparent > 0;
    if (std::strlen(text) > kBlinkTextMax) text[kBlinkTextMax] = 0;
    std::strcpy(f.text, text);
    return slot;
  }
  return 0xFFFF;
}

void scr_BlinkFields() {
  // The phase alternates between 0x00 and 0xFF on each call; in phase 0xFF every field is drawn as
  // blanks of its text's length. Inverse holds in both phases unless g_controlFlags has both 0x02
  // and 0x08 set, and then only in phase 0x00. g_textAttr is left as the last field set it.
  g_blinkPhase ^= 0xFF;
  const bool keepInverse = (g_controlFlags & 0x0A) != 0x0A;
  for (const BlinkField& f : g_blinkFields) {
    if (f.x == 0 || f.y == 0) continue;
    char text[sizeof f.text];
    std::strcpy(text, f.text);
    if (g_blinkPhase == 0xFF) std::memset(text, ' ', std::strlen(text));
    g_textAttr = u8((f.colour & 0x0F) + 16 * f.font);
    if (f.inverse && (g_blinkPhase == 0x00 || keepInverse)) g_textAttr |= TEXT_INVERSE;
    if (f.transparent) g_textAttr |= TEXT_TRANSPARENT;
    scr_DrawString(f.x, f.y, text, 0);
  }
}

// Zeroing makes every slot free, since x and y become 0.
void scr_ClearBlinkFields() { std::memset(g_blinkFields, 0, sizeof g_blinkFields); }

// The clip region is deleted here and the trace log detached.
void scr_ResetDrawingForTest() {
  g_windowWidth = g_clientWidth = 640;
  g_windowHeight = g_clientHeight = 480;
  g_viewportOffsetX = 0;
  g_hdc = nullptr;
  g_curX = g_curY = 0;
  g_textAttr = 0;
  g_penWord = 0;
  std::memset(g_palette, 0, sizeof g_palette);
  std::memset(g_logicalColors, 0, sizeof g_logicalColors);
  if (g_clipRegion) DeleteObject(g_clipRegion);
  g_clipRegion = nullptr;
  scr_ClearBlinkFields();
  g_blinkPhase = 0;
  g_traceLog = nullptr;
}
