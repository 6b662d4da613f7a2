// Device contexts and drawing into a window's backing image.
//
// Implements: window device contexts (GetDC, BeginPaint), memory device
// contexts with bitmaps and printer device contexts with documents and pages; pens, brushes, fonts (also private TrueType fonts
// from a file), text with background mode and colours, text metrics, lines,
// pixels, rectangles, ellipses, arcs, polygons; clip regions with excluded
// rectangles; the copy, exclusive-or and inversion mix modes; pattern and bit
// blocks; the viewport origin; MulDiv.
//
// Does not implement: mapping modes, world transforms, text alignment other
// than top-left, escapement, paths.
//
// Every drawing call paints at once into the image behind the device context;
// the window shows its image at its next repaint. Coordinates are logical
// (moved by the viewport origin); clip regions are in device coordinates.
#pragma once
#include "platform/gui/gui.h"

namespace plat {

using COLORREF = u32;  // red + 256 * green + 65536 * blue
constexpr COLORREF RGB(u8 r, u8 g, u8 b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
constexpr u8 GetRValue(COLORREF c) { return u8(c); }
constexpr u8 GetGValue(COLORREF c) { return u8(c >> 8); }
constexpr u8 GetBValue(COLORREF c) { return u8(c >> 16); }

struct LOGFONT {
  i32 lfHeight = 0;  // < 0: character height, > 0: cell height, 0: default
  i32 lfWidth = 0;   // average character width, 0: as designed
  i32 lfEscapement = 0;
  i32 lfOrientation = 0;
  i32 lfWeight = 0;  // 0 normal, 400 normal, 700 bold
  u8 lfItalic = 0;
  u8 lfUnderline = 0;
  u8 lfStrikeOut = 0;
  u8 lfCharSet = 0;
  u8 lfOutPrecision = 0;
  u8 lfClipPrecision = 0;
  u8 lfQuality = 0;
  u8 lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

struct TEXTMETRIC {
  i32 tmHeight = 0;
  i32 tmAscent = 0;
  i32 tmDescent = 0;
  i32 tmAveCharWidth = 0;
  i32 tmMaxCharWidth = 0;
  i32 tmExternalLeading = 0;  // space the font wants between lines
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;
  RECT rcPaint;
};

// Pen styles.
inline constexpr i32 PS_SOLID = 0;
inline constexpr i32 PS_DASH = 1;
inline constexpr i32 PS_DOT = 2;
inline constexpr i32 PS_DASHDOT = 3;
inline constexpr i32 PS_DASHDOTDOT = 4;
inline constexpr i32 PS_NULL = 5;
// Stock objects.
inline constexpr i32 WHITE_BRUSH = 0;
inline constexpr i32 LTGRAY_BRUSH = 1;
inline constexpr i32 GRAY_BRUSH = 2;
inline constexpr i32 DKGRAY_BRUSH = 3;
inline constexpr i32 BLACK_BRUSH = 4;
inline constexpr i32 NULL_BRUSH = 5;
inline constexpr i32 HOLLOW_BRUSH = 5;
inline constexpr i32 WHITE_PEN = 6;
inline constexpr i32 BLACK_PEN = 7;
inline constexpr i32 NULL_PEN = 8;
inline constexpr i32 SYSTEM_FONT = 13;
// Background modes.
inline constexpr i32 TRANSPARENT = 1;
inline constexpr i32 OPAQUE = 2;
// Mix modes (SetROP2).
inline constexpr i32 R2_NOT = 6;
inline constexpr i32 R2_XORPEN = 7;
inline constexpr i32 R2_COPYPEN = 13;
// Raster operations of PatBlt and BitBlt.
inline constexpr u32 SRCCOPY = 0x00CC0020;
inline constexpr u32 SRCINVERT = 0x00660046;
inline constexpr u32 PATCOPY = 0x00F00021;
inline constexpr u32 PATINVERT = 0x005A0049;
inline constexpr u32 DSTINVERT = 0x00550009;
// Region results.
inline constexpr i32 RGN_ERROR = 0;
inline constexpr i32 NULLREGION = 1;
inline constexpr i32 SIMPLEREGION = 2;
inline constexpr i32 COMPLEXREGION = 3;
// GetDeviceCaps: a printer device context answers for its printable page
// (device pixels), every other one for the screen.
inline constexpr i32 HORZRES = 8;
inline constexpr i32 VERTRES = 10;
inline constexpr i32 ASPECTX = 40;
inline constexpr i32 ASPECTY = 42;
inline constexpr i32 ASPECTXY = 44;
inline constexpr i32 LOGPIXELSX = 88;
inline constexpr i32 LOGPIXELSY = 90;

// a * b / c rounded to nearest (halves away from zero); -1 when c is 0.
i32 MulDiv(i32 a, i32 b, i32 c);

// Device contexts. GetDC(nullptr) gives one without a surface: it answers
// GetDeviceCaps and text metrics, and draws nothing.
HDC GetDC(HWND hwnd);
i32 ReleaseDC(HWND hwnd, HDC hdc);
// Validates the window; erases the invalid area with the class background
// when the invalidation asked for it.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC CreateCompatibleDC(HDC hdc);
bool DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, i32 cx, i32 cy);
i32 GetDeviceCaps(HDC hdc, i32 index);

// Objects. A selected object must not be deleted; stock objects ignore
// DeleteObject.
HPEN CreatePen(i32 style, i32 width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lf);
HRGN CreateRectRgn(i32 left, i32 top, i32 right, i32 bottom);
HGDIOBJ GetStockObject(i32 index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // not for regions
bool DeleteObject(HGDIOBJ obj);

// Clipping. SelectClipRgn copies the region; null removes the clip.
i32 SelectClipRgn(HDC hdc, HRGN rgn);
i32 ExcludeClipRect(HDC hdc, i32 left, i32 top, i32 right, i32 bottom);

// State.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
i32 SetBkMode(HDC hdc, i32 mode);
i32 SetROP2(HDC hdc, i32 mode);
bool SetViewportOrgEx(HDC hdc, i32 x, i32 y, POINT* old);
bool MoveToEx(HDC hdc, i32 x, i32 y, POINT* old);

// Text: 8-bit CP1252 bytes, top-left corner at (x, y).
bool TextOut(HDC hdc, i32 x, i32 y, const char* text, i32 length);
bool GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
bool GetTextExtentPoint32(HDC hdc, const char* text, i32 length, SIZE* size);
// Private TrueType fonts: the number of fonts added from the file, 0 on
// failure. Their family names become usable as face names.
i32 AddFontResource(const char* path);
bool RemoveFontResource(const char* path);

// Drawing. Rectangles exclude their right and bottom edge; a line excludes its
// end point.
bool LineTo(HDC hdc, i32 x, i32 y);
COLORREF SetPixel(HDC hdc, i32 x, i32 y, COLORREF color);
bool Rectangle(HDC hdc, i32 left, i32 top, i32 right, i32 bottom);
bool Ellipse(HDC hdc, i32 left, i32 top, i32 right, i32 bottom);
// Counter-clockwise from the radial through (xs, ys) to the radial through
// (xe, ye); false for an empty bounding box.
bool Arc(HDC hdc, i32 left, i32 top, i32 right, i32 bottom, i32 xs, i32 ys, i32 xe, i32 ye);
bool Polygon(HDC hdc, const POINT* points, i32 count);
bool PatBlt(HDC hdc, i32 x, i32 y, i32 cx, i32 cy, u32 rop);
bool BitBlt(HDC dst, i32 x, i32 y, i32 cx, i32 cy, HDC src, i32 sx, i32 sy, u32 rop);

// Printing. CreateDC gives a printer device context: `device` names a printer
// of the system, "" the default one; a `port` ending in ".pdf" (any case)
// makes it a PDF printer writing that file (A4), whatever the device. Null
// when there is no such printer. Its default font is a fixed-pitch font of 10
// points; (0, 0) is the top-left corner of the printable page. Drawing works
// only between StartPage and EndPage. DeleteDC aborts an open document.
// The calls below return a value above 0 on success, 0 or less on failure.
// A PDF is written under a temporary name and renamed by EndDoc, so an
// aborted document leaves no file; a system printer's driver decides what
// becomes of an aborted document's pages.
struct DOCINFO {
  const char* lpszDocName = nullptr;
};
HDC CreateDC(const char* driver, const char* device, const char* port, const void* devmode);
i32 StartDoc(HDC hdc, const DOCINFO* info);
i32 StartPage(HDC hdc);
i32 EndPage(HDC hdc);
i32 EndDoc(HDC hdc);
i32 AbortDoc(HDC hdc);

}  // namespace plat
