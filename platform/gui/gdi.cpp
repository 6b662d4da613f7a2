// Device contexts, drawing objects and drawing into backing images.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <map>
#include <numbers>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/paths.h"

namespace plat {

// Which kind an object is decides which slot of the device context SelectObject replaces; regions
// have no slot and are only copied by SelectClipRgn.
enum class GdiKind { Pen, Brush, Font, Region, Bitmap };

// Every pen, brush, font, region and bitmap is this one struct, and only the fields of its kind
// are read. The stock flag makes DeleteObject leave the object alone.
struct GdiObj {
  explicit GdiObj(GdiKind k) : kind(k) {}
  GdiKind kind;
  bool stock = false;
  i32 style = 0;  // pen style; brushes: 0 solid, 1 hollow
  i32 width = 0;
  COLORREF color = 0;
  LOGFONT font;
  QRegion region;
  QImage image;
};

namespace {

// Brush styles kept in GdiObj::style; a hollow brush fills nothing.
constexpr i32 kBrushSolid = 0;
constexpr i32 kBrushHollow = 1;

// Stock brushes and pens are marked stock so that DeleteObject never frees the static table
// entries returned by Stock().
GdiObj MakeStockBrush(COLORREF c, i32 style = kBrushSolid) {
  GdiObj o{GdiKind::Brush};
  o.stock = true;
  o.style = style;
  o.color = c;
  return o;
}

GdiObj MakeStockPen(COLORREF c, i32 style = PS_SOLID) {
  GdiObj o{GdiKind::Pen};
  o.stock = true;
  o.style = style;
  o.color = c;
  return o;
}

// A stock font keeps an empty face name, so Qt picks its default family at a pixel size of 16.
GdiObj MakeStockFont() {
  GdiObj o{GdiKind::Font};
  o.stock = true;
  o.font.lfHeight = 16;
  return o;
}

// Indexed by the stock-object numbers.
GdiObj* Stock(i32 index) {
  // The order of this table must match the stock-object constants: entries 0-4 are the brushes, 5
  // the hollow brush, 6-7 the pens, 8 the null pen and 9 the font. Index 9 is reachable only
  // through SYSTEM_FONT (13).
  static GdiObj objs[] = {
      MakeStockBrush(RGB(255, 255, 255)), MakeStockBrush(RGB(192, 192, 192)),
      MakeStockBrush(RGB(128, 128, 128)), MakeStockBrush(RGB(64, 64, 64)),
      MakeStockBrush(RGB(0, 0, 0)),       MakeStockBrush(0, kBrushHollow),
      MakeStockPen(RGB(255, 255, 255)),   MakeStockPen(RGB(0, 0, 0)),
      MakeStockPen(0, PS_NULL),           MakeStockFont(),
  };
  // This checks only some of the numbers the table order relies on; changing any stock constant
  // needs the table reordered.
  static_assert(WHITE_BRUSH == 0 && NULL_BRUSH == 5 && WHITE_PEN == 6 && NULL_PEN == 8);
  // Indices 9 to 12 and any negative index fall through to nullptr unless the index is
  // SYSTEM_FONT.
  if (index >= 0 && index <= NULL_PEN) return &objs[index];
  return index == SYSTEM_FONT ? &objs[9] : nullptr;
}

// The key is the path after HostPath, so two spellings that map to the same host file share one
// entry.
std::map<std::string, int> g_privateFonts;  // host path -> font id

// A new context starts with stock objects, so nothing needs deleting when the context is released.
void InitDc(HDC dc) {
  dc->pen = Stock(BLACK_PEN);
  dc->brush = Stock(WHITE_BRUSH);
  dc->font = Stock(SYSTEM_FONT);
}

// The face name is read up to 32 bytes without needing a terminating zero. A weight of 0 keeps
// Qt's default weight. The low two bits of lfPitchAndFamily equal to 1 mean fixed pitch. The high
// nibble 16, 32 or 48 picks the family hint, and a fixed-pitch font without a family falls back to
// TypeWriter.
QFont BaseFont(const LOGFONT& lf, int pixelSize) {
  QFont f(Cp1252ToQString(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, 32))));
  f.setPixelSize(std::max(pixelSize, 1));
  if (lf.lfWeight > 0) f.setWeight(QFont::Weight(std::clamp(lf.lfWeight, 1, 1000)));
  f.setItalic(lf.lfItalic);
  f.setUnderline(lf.lfUnderline);
  f.setStrikeOut(lf.lfStrikeOut);
  f.setFixedPitch((lf.lfPitchAndFamily & 3) == 1);
  f.setStyleStrategy(QFont::NoAntialias);
  switch (lf.lfPitchAndFamily & 0xF0) {
    case 16: f.setStyleHint(QFont::Serif); break;
    case 32: f.setStyleHint(QFont::SansSerif); break;
    case 48: f.setStyleHint(QFont::TypeWriter); break;
    default: if ((lf.lfPitchAndFamily & 3) == 1) f.setStyleHint(QFont::TypeWriter); break;
  }
  return f;
}

// A positive height is the cell height (ascent + descent), a negative one the
// character height; the width, when given, is the average character width.
QFont ToQFont(const LOGFONT& lf) {
  // A height of 0 becomes 16, and a negative height is used directly as the pixel size. For a
  // positive height the cell is measured and the size rescaled: with lfHeight 20 and a measured
  // cell of 24, the pixel size becomes round(400 / 24) = 17.
  int h = lf.lfHeight == 0 ? 16 : std::abs(lf.lfHeight);
  QFont f = BaseFont(lf, h);
  if (lf.lfHeight > 0) {
    QFontMetrics m(f);
    int cell = m.ascent() + m.descent();
    if (cell > 0 && cell != h) f.setPixelSize(std::max(1, int(std::lround(double(h) * h / cell))));
  }
  // Width is matched through stretch: an average measured at 8 with lfWidth 10 gives a stretch of
  // 125, clamped to 1..4000.
  if (lf.lfWidth > 0) {
    int avg = QFontMetrics(f).averageCharWidth();
    if (avg > 0) f.setStretch(std::clamp(int(std::lround(100.0 * lf.lfWidth / avg)), 1, 4000));
  }
  return f;
}

// The QFont is rebuilt from the selected LOGFONT on every call, so a new font takes effect at
// once.
QFont DcFont(HDC dc) { return ToQFont(dc->font->font); }

// Metrics on the device itself: a printer's resolution is not the screen's.
QFontMetrics DcMetrics(HDC dc) {
  return dc->printer ? QFontMetrics(DcFont(dc), PrintDevice(*dc->printer)) : QFontMetrics(DcFont(dc));
}

// Unknown styles draw solid.
Qt::PenStyle QtPenStyle(i32 style) {
  switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// Patterned styles exist only for one-pixel pens; wider ones draw solid.
QPen ToQPen(const GdiObj& pen) {
  // A null pen draws nothing whatever its width.
  if (pen.style == PS_NULL) return QPen(Qt::NoPen);
  QPen p(ToQColor(pen.color));
  // Qt width 0 is a cosmetic one-pixel pen, so widths 0 and 1 both draw one pixel.
  p.setWidth(pen.width <= 1 ? 0 : pen.width);
  p.setStyle(pen.width <= 1 ? QtPenStyle(pen.style) : Qt::SolidLine);
  p.setCapStyle(pen.width <= 1 ? Qt::FlatCap : Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

QBrush ToQBrush(const GdiObj& brush) {
  return brush.style == kBrushHollow ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.color));
}

// R2_COPYPEN and every other mix mode draw normally.
QPainter::CompositionMode ModeOf(i32 rop2) {
  switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The window's image is shown again after drawing; a context with no window record shows nothing.
void MarkDrawn(HDC dc) {
  if (WindowRec* rec = FindWindowRec(dc->hwnd)) ShowBackingImage(rec);
}

// A printer draws on its open page with clip and viewport; mix modes are
// for screens.
template <class Draw>
bool PaintPage(HDC dc, Draw draw) {
  // PaintPage returns false when PagePainter yields no painter. save/restore keeps this call's
  // clip and origin from leaking into the next call on the same page painter.
  QPainter* p = PagePainter(*dc->printer);
  if (!p) return false;
  p->save();
  if (dc->clip) p->setClipRegion(*dc->clip);
  p->translate(dc->viewport);
  draw(*p);
  p->restore();
  return true;
}

// Opens a painter on the surface with clip, viewport and mix mode set, so
// every primitive is a few lines of QPainter.
template <class Draw>
bool Paint(HDC dc, bool useMixMode, Draw draw) {
  // A null context, or one without a surface (for example GetDC(nullptr) or a memory context
  // without a bitmap), gets no image and returns false without drawing.
  if (dc && dc->printer) return PaintPage(dc, draw);
  QImage* img = DcSurface(dc);
  if (!img || img->isNull()) return false;
  QPainter p(img);
  // The clip is set before translate, while the transform is still the identity, which keeps clip
  // regions in device coordinates.
  if (dc->clip) p.setClipRegion(*dc->clip);
  p.translate(dc->viewport);
  if (useMixMode) p.setCompositionMode(ModeOf(dc->rop2));
  draw(p);
  // The painter is ended before the image is shown, so the display sees the finished drawing.
  p.end();
  MarkDrawn(dc);
  return true;
}

// Lines and arcs pass fill = false so that the selected brush never fills them.
void UsePenAndBrush(QPainter& p, HDC dc, bool fill) {
  p.setPen(ToQPen(*dc->pen));
  p.setBrush(fill ? ToQBrush(*dc->brush) : QBrush(Qt::NoBrush));
}

// The box of a rectangle whose right and bottom edges are excluded.
QRect Box(i32 left, i32 top, i32 right, i32 bottom) {
  // Swapped corners are accepted: Box(10, 10, 4, 4) gives the box (4,4)-(9,9), six pixels square.
  return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
               QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
}

// A one-pixel outline drawn by QPainter covers x .. x + width inclusive, so
// the outline rectangle is one smaller than the box.
QRect OutlineRect(const QRect& box) { return box.adjusted(0, 0, -1, -1); }

// Without a clip the whole surface is drawable, which is one rectangle.
i32 RegionKind(const std::optional<QRegion>& r) {
  if (!r) return SIMPLEREGION;
  if (r->isEmpty()) return NULLREGION;
  return r->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// y is negated because device y grows downward, so angles run counter-clockwise in degrees as
// QPainter::drawArc expects. A point straight above the centre gives 90.
double AngleOf(QPointF centre, i32 x, i32 y) {
  return std::atan2(-(y - centre.y()), x - centre.x()) * 180.0 / std::numbers::pi;
}

}  // namespace

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// solid is false for null, non-brush or hollow objects. The colour of any non-null object is
// returned, and 0 for null.
COLORREF BrushColor(HBRUSH brush, bool* solid) {
  *solid = brush && brush->kind == GdiKind::Brush && brush->style == kBrushSolid;
  return brush ? brush->color : 0;
}

// A memory context draws into its selected bitmap, and a window context into the window's backing
// image.
QImage* DcSurface(HDC dc) {
  if (!dc) return nullptr;
  if (dc->memory) return dc->bitmap ? &dc->bitmap->image : nullptr;
  WindowRec* rec = FindWindowRec(dc->hwnd);
  return rec ? &rec->image : nullptr;
}

// The product is formed in 64 bits so a * b cannot overflow. Rounding is done on magnitudes and
// the sign applied afterwards: MulDiv(7, 1, 2) = (7 + 1) / 2 = 4, and MulDiv(-7, 1, 2) = -4.
i32 MulDiv(i32 a, i32 b, i32 c) {
  if (c == 0) return -1;
  i64 num = i64(a) * b;
  i64 q = (std::llabs(num) + std::llabs(i64(c)) / 2) / std::llabs(i64(c));
  return i32(((num < 0) != (c < 0)) ? -q : q);
}

HDC GetDC(HWND hwnd) {
  // An invalid window gives null, and each context returned must be given back to ReleaseDC.
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HDC dc = new DcTag;
  dc->hwnd = hwnd;
  dc->memory = hwnd == nullptr;  // no bitmap: a surface-less context
  InitDc(dc);
  return dc;
}

// Only the context is freed, never the objects selected into it.
i32 ReleaseDC(HWND, HDC hdc) {
  delete hdc;
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec) return nullptr;
  // QRect's right and bottom are inclusive and RECT's are exclusive, hence the +1. An empty
  // invalid region gives QRect() with right -1 and bottom -1, so rcPaint becomes 0,0,0,0.
  QRect r = rec->invalid.boundingRect();
  *ps = PAINTSTRUCT{GetDC(hwnd), rec->erasePending, RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}};
  // Erasing is clipped to the invalid region, so valid parts of the image keep their content; a
  // class without a background is never erased.
  if (rec->erasePending && rec->hasBackground) {
    QPainter p(&rec->image);
    p.setClipRegion(rec->invalid);
    p.fillRect(rec->image.rect(), ToQColor(rec->background));
  }
  // The window is validated before the caller paints, so any invalidation made during painting
  // starts a new pending region.
  rec->paintPending = rec->erasePending = false;
  rec->invalid = QRegion();
  ShowBackingImage(rec);
  return ps->hdc;
}

// Releases the context BeginPaint put in ps; ReleaseDC's 1 becomes true.
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) { return ReleaseDC(hwnd, ps->hdc); }

// The argument is ignored. Until a bitmap is selected the context has no surface and every drawing
// call returns false.
HDC CreateCompatibleDC(HDC) {
  HDC dc = new DcTag;
  dc->memory = true;
  InitDc(dc);
  return dc;
}

// A bitmap still selected is not freed and must be deleted by the caller.
bool DeleteDC(HDC hdc) {
  delete hdc;
  return true;
}

// Non-positive sizes give null; a new bitmap starts black.
HBITMAP CreateCompatibleBitmap(HDC, i32 cx, i32 cy) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* o = new GdiObj(GdiKind::Bitmap);
  o->image = QImage(cx, cy, QImage::Format_RGB32);
  o->image.fill(Qt::black);
  return o;
}

// A null context answers for the screen; without a primary screen, the sizes are 0.
i32 GetDeviceCaps(HDC hdc, i32 index) {
  if (hdc && hdc->printer) return PrinterCaps(*hdc->printer, index);
  QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case HORZRES: return screen ? screen->geometry().width() : 0;
    case VERTRES: return screen ? screen->geometry().height() : 0;
    case ASPECTX:
    case ASPECTY: return 36;  // square pixels
    case ASPECTXY: return 51;  // their diagonal
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Out-of-range styles become solid and negative widths become 0.
HPEN CreatePen(i32 style, i32 width, COLORREF color) {
  auto* o = new GdiObj(GdiKind::Pen);
  o->style = (style >= PS_SOLID && style <= PS_NULL) ? style : PS_SOLID;
  o->width = std::max(width, 0);
  o->color = color;
  return o;
}

// A default style of 0 makes the brush solid.
HBRUSH CreateSolidBrush(COLORREF color) {
  auto* o = new GdiObj(GdiKind::Brush);
  o->color = color;
  return o;
}

// The LOGFONT is copied, so later changes to *lf do not affect the font.
HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto* o = new GdiObj(GdiKind::Font);
  o->font = *lf;
  return o;
}

HRGN CreateRectRgn(i32 left, i32 top, i32 right, i32 bottom) {
  auto* o = new GdiObj(GdiKind::Region);
  // Right and bottom are excluded: CreateRectRgn(0, 0, 10, 5) covers (0,0)-(9,4). Equal left and
  // right give an empty region.
  o->region = QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized());
  return o;
}

// Numbers without a table entry give null.
HGDIOBJ GetStockObject(i32 index) { return Stock(index); }

// Returns the object previously in that slot, for reselecting later. A bitmap goes only into a
// memory context, and a region or a null argument gives null with nothing changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  if (!hdc || !obj) return nullptr;
  HGDIOBJ old = nullptr;
  switch (obj->kind) {
    case GdiKind::Pen: old = std::exchange(hdc->pen, obj); break;
    case GdiKind::Brush: old = std::exchange(hdc->brush, obj); break;
    case GdiKind::Font: old = std::exchange(hdc->font, obj); break;
    case GdiKind::Bitmap:
      if (!hdc->memory) return nullptr;
      old = std::exchange(hdc->bitmap, obj);
      break;
    case GdiKind::Region: return nullptr;
  }
  return old;
}

// Stock objects report success without being freed; null reports failure.
bool DeleteObject(HGDIOBJ obj) {
  if (!obj || obj->stock) return obj != nullptr;
  delete obj;
  return true;
}

// The result classifies the new clip, and removing the clip reports SIMPLEREGION.
i32 SelectClipRgn(HDC hdc, HRGN rgn) {
  if (!hdc) return RGN_ERROR;
  if (rgn) hdc->clip = rgn->region;
  else hdc->clip.reset();
  return RegionKind(hdc->clip);
}

// Without a clip the exclusion starts from the whole surface. The rectangle is logical and is
// moved by the viewport into the device coordinates of the clip.
i32 ExcludeClipRect(HDC hdc, i32 left, i32 top, i32 right, i32 bottom) {
  QImage* img = DcSurface(hdc);
  if (!img) return RGN_ERROR;
  QRegion base = hdc->clip ? *hdc->clip : QRegion(img->rect());
  hdc->clip = base.subtracted(Box(left, top, right, bottom).translated(hdc->viewport));
  return RegionKind(hdc->clip);
}

// These setters return the previous value and accept any value; they take effect on later drawing
// calls.
COLORREF SetTextColor(HDC hdc, COLORREF color) { return std::exchange(hdc->textColor, color); }
COLORREF SetBkColor(HDC hdc, COLORREF color) { return std::exchange(hdc->bkColor, color); }
i32 SetBkMode(HDC hdc, i32 mode) { return std::exchange(hdc->bkMode, mode); }
i32 SetROP2(HDC hdc, i32 mode) { return std::exchange(hdc->rop2, mode); }

// Moves later drawing and ExcludeClipRect rectangles; a clip already set keeps its device
// position.
bool SetViewportOrgEx(HDC hdc, i32 x, i32 y, POINT* old) {
  if (old) *old = POINT{hdc->viewport.x(), hdc->viewport.y()};
  hdc->viewport = QPoint(x, y);
  return true;
}

// Sets where the next LineTo starts.
bool MoveToEx(HDC hdc, i32 x, i32 y, POINT* old) {
  if (old) *old = POINT{hdc->pos.x(), hdc->pos.y()};
  hdc->pos = QPoint(x, y);
  return true;
}

// A negative length draws nothing. The background box is the text's advance width by the cell
// height. Drawing at y + ascent puts the baseline so that (x, y) is the top-left corner. Mix modes
// do not apply to text.
bool TextOut(HDC hdc, i32 x, i32 y, const char* text, i32 length) {
  QString s = Cp1252ToQString(std::string_view(text, size_t(std::max(length, 0))));
  QFont font = DcFont(hdc);
  QFontMetrics m = DcMetrics(hdc);
  return Paint(hdc, false, [&](QPainter& p) {
    if (hdc->bkMode == OPAQUE)
      p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.ascent() + m.descent()),
                 ToQColor(hdc->bkColor));
    p.setFont(font);
    p.setPen(ToQColor(hdc->textColor));
    p.drawText(QPoint(x, y + m.ascent()), s);
  });
}

// Metrics come from the device, so a printer context reports printer pixels. A negative leading is
// reported as 0.
bool GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  if (!hdc) return false;
  QFontMetrics m = DcMetrics(hdc);
  *tm = TEXTMETRIC{m.ascent() + m.descent(), m.ascent(),      m.descent(),
                   m.averageCharWidth(),     m.maxWidth(), std::max(m.leading(), 0)};
  return true;
}

// The height is always the cell height, whatever the text.
bool GetTextExtentPoint32(HDC hdc, const char* text, i32 length, SIZE* size) {
  if (!hdc) return false;
  QFontMetrics m = DcMetrics(hdc);
  QString s = Cp1252ToQString(std::string_view(text, size_t(std::max(length, 0))));
  *size = SIZE{m.horizontalAdvance(s), m.ascent() + m.descent()};
  return true;
}

// Adding a path already loaded returns 1 rather than its family count, and loads nothing again. A
// null path goes through HostPath as "".
i32 AddFontResource(const char* path) {
  std::string host = HostPath(path ? path : "");
  if (g_privateFonts.count(host)) return 1;
  int id = QFontDatabase::addApplicationFont(QString::fromStdString(host));
  if (id < 0) return 0;
  g_privateFonts[host] = id;
  return i32(QFontDatabase::applicationFontFamilies(id).size());
}

// False when the path was never added through AddFontResource.
bool RemoveFontResource(const char* path) {
  auto it = g_privateFonts.find(HostPath(path ? path : ""));
  if (it == g_privateFonts.end()) return false;
  QFontDatabase::removeApplicationFont(it->second);
  g_privateFonts.erase(it);
  return true;
}

// A one-pixel pen has flat caps, with which Qt leaves the end point out as
// the original line did.
bool LineTo(HDC hdc, i32 x, i32 y) {
  // The current position moves to (x, y) before painting, so it moves even when nothing can be
  // drawn.
  QPoint from = std::exchange(hdc->pos, QPoint(x, y));
  return Paint(hdc, true, [&](QPainter& p) {
    UsePenAndBrush(p, hdc, false);
    p.drawLine(from, hdc->pos);
  });
}

// Returns the colour asked for, not one read back from the surface, and ignores the mix mode.
COLORREF SetPixel(HDC hdc, i32 x, i32 y, COLORREF color) {
  bool ok = Paint(hdc, false, [&](QPainter& p) {
    p.setPen(QPen(ToQColor(color), 0));
    p.drawPoint(x, y);
  });
  return ok ? color : COLORREF(-1);
}

// Rectangle(0, 0, 10, 10) gives the box (0,0)-(9,9), whose outline rectangle (0,0)-(8,8) a
// one-pixel pen draws over pixels 0 through 9.
bool Rectangle(HDC hdc, i32 left, i32 top, i32 right, i32 bottom) {
  return Paint(hdc, true, [&](QPainter& p) {
    UsePenAndBrush(p, hdc, true);
    p.drawRect(OutlineRect(Box(left, top, right, bottom)));
  });
}

bool Ellipse(HDC hdc, i32 left, i32 top, i32 right, i32 bottom) {
  return Paint(hdc, true, [&](QPainter& p) {
    UsePenAndBrush(p, hdc, true);
    p.drawEllipse(OutlineRect(Box(left, top, right, bottom)));
  });
}

bool Arc(HDC hdc, i32 left, i32 top, i32 right, i32 bottom, i32 xs, i32 ys, i32 xe, i32 ye) {
  // The emptiness test uses the raw coordinates. The centre is that of the logical rectangle, and
  // the start and end points only choose radials. Starting at the right edge (0°) and ending
  // straight above the centre (90°) draws the upper-right quarter; QPainter takes angles in
  // sixteenths of a degree.
  if (left == right || top == bottom) return false;
  QRect box = OutlineRect(Box(left, top, right, bottom));
  QPointF centre((left + right) / 2.0, (top + bottom) / 2.0);
  double a0 = AngleOf(centre, xs, ys);
  double span = AngleOf(centre, xe, ye) - a0;
  while (span <= 0) span += 360.0;  // same radials: the whole ellipse
  return Paint(hdc, true, [&](QPainter& p) {
    UsePenAndBrush(p, hdc, false);
    p.drawArc(box, int(std::lround(a0 * 16)), int(std::lround(span * 16)));
  });
}

bool Polygon(HDC hdc, const POINT* points, i32 count) {
  // Fewer than two points draw nothing. drawPolygon closes the outline itself, and overlapping
  // parts fill by the odd-even rule.
  if (!points || count < 2) return false;
  QPolygon poly;
  for (i32 i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  return Paint(hdc, true, [&](QPainter& p) {
    UsePenAndBrush(p, hdc, true);
    p.drawPolygon(poly, Qt::OddEvenFill);
  });
}

// Only three raster operations are drawn; the rest return false. PATCOPY replaces the pixels with
// the brush colour, PATINVERT exclusive-ors them with it and DSTINVERT ignores the colour.
// Negative sizes are normalized.
bool PatBlt(HDC hdc, i32 x, i32 y, i32 cx, i32 cy, u32 rop) {
  QPainter::CompositionMode mode;
  switch (rop) {
    case PATCOPY: mode = QPainter::CompositionMode_Source; break;
    case PATINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
    case DSTINVERT: mode = QPainter::RasterOp_NotDestination; break;
    default: return false;
  }
  QRect r = QRect(x, y, cx, cy).normalized();
  // The selected brush's colour is taken whatever its style.
  QColor c = ToQColor(hdc->brush->color);
  return Paint(hdc, false, [&](QPainter& p) {
    p.setCompositionMode(mode);
    p.fillRect(r, c);
  });
}

bool BitBlt(HDC dst, i32 x, i32 y, i32 cx, i32 cy, HDC src, i32 sx, i32 sy, u32 rop) {
  QImage* from = DcSurface(src);
  // Only plain copy and exclusive-or are drawn.
  if (!from || (rop != SRCCOPY && rop != SRCINVERT)) return false;
  // A copy first: source and destination may be the same image.
  QImage part = from->copy(QRect(sx, sy, cx, cy).translated(src->viewport));
  return Paint(dst, false, [&](QPainter& p) {
    p.setCompositionMode(rop == SRCCOPY ? QPainter::CompositionMode_Source
                                        : QPainter::RasterOp_SourceXorDestination);
    p.drawImage(x, y, part);
  });
}

// Each loaded font is removed and the table emptied, so a later AddFontResource loads the file
// again.
void UnloadPrivateFonts() {
  for (auto& [path, id] : g_privateFonts) QFontDatabase::removeApplicationFont(id);
  g_privateFonts.clear();
}

}  // namespace plat
