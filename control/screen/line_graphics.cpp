#include "control/screen/line_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "control/nc/run_control.h"
#include "control/operator/control_definitions.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/message_box.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/startup.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

i32 g_gfxUnitsPerVirtualUnit = 1;
u8 g_gfxPageDrawn = 0;
u8 g_gfxPlaneChoice = 0;

// The plot maps a point (h, v) of the two plotted axes, in internal units,
// into the window: x = (h - range min h) * scale, y likewise, y growing
// upwards from the window's bottom row. One scale serves both axes, so an
// auto-scale widens the range of one axis until the window is filled.
//
// Everything drawn is also recorded, in screen units, in a ring of 16-bit
// words: a page change redraws the window from it. A full ring drops its
// oldest entries; the end point of the last dropped one becomes the start
// point, so that the replay still begins where the kept path begins.

namespace {

using namespace chbits;

// Offsets of the element's operands.
constexpr u32 OP_LEFT = 0, OP_TOP = 2, OP_WIDTH = 4, OP_HEIGHT = 6, OP_COLOURS = 8, OP_STYLES = 15, OP_OPTIONS = 20;
enum Colour : u8 { C_RAPID, C_FEED, C_ARC, C_THREAD, C_FRAME, C_BACK, C_MARKER, kColourCount };
enum Style : u8 { S_RAPID, S_FEED, S_ARC, S_THREAD, S_FRAME, kStyleCount };
static_assert(OP_COLOURS + kColourCount == OP_STYLES && OP_STYLES + kStyleCount == OP_OPTIONS);
constexpr u8 OPTION_SET_UP_ONLY = 0x01;

constexpr i32 kRangeLimit = 25'000'000;
constexpr i64 kMinExtentSum = 10'000;
constexpr u32 OPMSG_GRAPHICS_EXTENT = 30;
constexpr f64 kMoveLimit = 32767, kLineLimit = 16383;
constexpr u32 kPaceMs = 150;
constexpr i16 kMarkerHalfSize = 5;
constexpr i32 kMarkerSlack = 10;

constexpr u32 kRingWords = 2000, kRingCapacity = kRingWords - 1;

struct Window {
  i16 left = 0, top = 0, width = 0, height = 0, bottom = 0;
  u8 colour[kColourCount] = {};
  u8 style[kStyleCount] = {};
};

struct Plane {
  u8 index[2] = {0, 1};  // plot index of the horizontal and vertical axis (0 X, 1 Y, 2 Z)
  u8 axis[2] = {0, 1};   // channel axis index of each
  bool startedInG17 = true;
};

struct Marker {
  bool visible = false, toRestore = false;
  i32 x = 0, y = 0;
};

struct Ring {
  u16* words = nullptr;
  u32 read = 0, write = 0;
  i16 startX = 0, startY = 0;
};

struct LineGraphics {
  Window window;
  Plane plane;
  Marker marker;
  Ring ring;
  bool setUp = false, plotOn = false, scaleRequested = false, pacing = false;
  u32 lastTick = 0;
  u8 seenAxes = 0;
  i32 range[6] = {};    // min and max of X, Y, Z
  i32 outline[6] = {};
  f64 scale[2] = {0, 0};  // horizontal, vertical: virtual units per internal unit
  f64 scaleValue = 0;
};
LineGraphics g;

// ---- Mapping ------------------------------------------------------------------

i32 RangeMin(u32 which) { return g.range[2 * g.plane.index[which]]; }

// Window-relative position of an internal coordinate, limited before it is
// truncated so that far-away points stay within 16-bit screen units.
i32 Relative(u32 which, f64 value, f64 limit) {
  const f64 v = (value - RangeMin(which)) * g.scale[which];
  return i32(std::clamp(v, -limit, limit));
}

i16 ScreenX(i32 x) { return i16(std::clamp<i32>(g.window.left + x, INT16_MIN, INT16_MAX)); }
i16 ScreenY(i32 y) { return i16(std::clamp<i32>(g.window.bottom - y, INT16_MIN, INT16_MAX)); }

struct Point {
  i16 x, y;
};
Point Map(f64 h, f64 v, f64 limit) { return {ScreenX(Relative(0, h, limit)), ScreenY(Relative(1, v, limit))}; }

u16 Pen(Style style, Colour colour) { return u16(g.window.style[style] | 0x10 | g.window.colour[colour] << 8); }

// Line pen and ring type of a motion code.
struct LineKind {
  u16 pen;
  u8 type;
};
LineKind KindOfType(u8 type) {
  if (type == GFX_RAPID) return {Pen(S_RAPID, C_RAPID), GFX_RAPID};
  if (type == GFX_THREAD) return {Pen(S_THREAD, C_THREAD), GFX_THREAD};
  return {Pen(S_FEED, C_FEED), GFX_FEED};
}
LineKind KindOf(u8 motion) {
  return KindOfType(motion == 0 || motion == 10 ? GFX_RAPID : motion == 33 ? GFX_THREAD : GFX_FEED);
}
constexpr u8 kFeedMotion = 1;

// ---- Clipping -----------------------------------------------------------------

// Family 0x10 shows its messages in a box over the page; the plot keeps out of it.
void ExcludeMessageBox() {
  if (!(g_controlFlags & 0x10) || !g_messageBoxShown) return;
  const MessageBoxRect r = scr_MessageBoxRect();
  scr_ExcludeClip(r.left, r.top, r.right, r.bottom);
}

void gfx_SetClip() {
  const Window& w = g.window;
  scr_SetClipRect(u16(w.left), u16(w.top), u16(w.left + w.width - 1), u16(w.top + w.height - 1));
  ExcludeMessageBox();
}

void gfx_ResetClip() {
  scr_ResetClip();
  ExcludeMessageBox();
}

// A rectangle in window-relative units; edges outside the window are kept
// just outside it, where the clip hides them.
void gfx_DrawFrame(i32 x1, i32 y1, i32 x2, i32 y2, u8 colour) {
  const auto hx = [](i32 x) { return u16(g.window.left + std::clamp<i32>(x, -1, g.window.width)); };
  const auto vy = [](i32 y) { return u16(g.window.bottom - std::clamp<i32>(y, -1, g.window.height)); };
  scr_DrawFrame(hx(std::min(x1, x2)), vy(std::max(y1, y2)), hx(std::max(x1, x2)), vy(std::min(y1, y2)), colour);
}

// The workpiece blank; an outline without width or height on the plotted
// axes is not drawn.
void DrawOutline() {
  const u8 h = g.plane.index[0], v = g.plane.index[1];
  if (g.outline[2 * h] == g.outline[2 * h + 1] || g.outline[2 * v] == g.outline[2 * v + 1]) return;
  const auto rel = [](u32 which, i32 value) { return Relative(which, value, kMoveLimit); };
  scr_SetPen(Pen(S_FRAME, C_FRAME));
  gfx_DrawFrame(rel(0, g.outline[2 * h]), rel(1, g.outline[2 * v]), rel(0, g.outline[2 * h + 1]),
                rel(1, g.outline[2 * v + 1]), g.window.colour[C_FRAME]);
}

// ---- Ring -----------------------------------------------------------------------

bool RingEmpty() { return g.ring.read == g.ring.write; }
u32 Next(u32 at, u32 n) { return (at + n) % kRingWords; }
u32 FreeWords() {
  const Ring& r = g.ring;
  return r.read > r.write ? r.read - r.write - 1 : r.read - r.write + kRingCapacity;
}
u32 EntryLength(u32 at) { return g.ring.words[at] & 0xFF; }

void DropOldest() {
  Ring& r = g.ring;
  r.startX = i16(r.words[Next(r.read, 1)]);
  r.startY = i16(r.words[Next(r.read, 2)]);
  r.read = Next(r.read, EntryLength(r.read));
}

void MakeRoom(u32 n) {
  if (RingEmpty() || n > kRingCapacity) return;
  while (FreeWords() < n) DropOldest();
}

// ---- Pacing ---------------------------------------------------------------------

// Holds the cycle until the last drawn move is 150 ms old, so that the
// simulation can be followed by eye.
void Pace() {
  if (g.pacing) {
    for (u32 e = plat::GetTickCount() - g.lastTick; e < kPaceMs; e = plat::GetTickCount() - g.lastTick)
      plat::Sleep(kPaceMs - e);
    g.pacing = false;
  }
  g.lastTick = plat::GetTickCount();
}

// ---- Plotting ---------------------------------------------------------------------

void gfx_PlotMove(f64 h, f64 v) {
  const Point p = Map(h, v, kMoveLimit);
  scr_MoveTo(u16(p.x), u16(p.y));
  gfx_RecordPrimitive(GFX_MOVE, p.x, p.y, 0, 0);
}

void gfx_PlotLine(f64 h, f64 v, u8 motion) {
  const LineKind k = KindOf(motion);
  const Point p = Map(h, v, kLineLimit);
  scr_SetPen(k.pen);
  scr_LineTo(p.x, p.y);
  gfx_RecordPrimitive(k.type, p.x, p.y, 0, 0);
}

// An arc whose circle does not fit into 16-bit screen units (a huge radius,
// or a centre far outside the window) is drawn as a line to its end.
void gfx_PlotArc(f64 sh, f64 sv, f64 eh, f64 ev, f64 ch, f64 cv, u8 motion, bool mirrored) {
  const bool full = sh == eh && sv == ev;
  u8 direction = (motion == 3 || motion == 13) ? 1 : 0;
  if (mirrored) direction ^= 1;
  const f64 relative[2][3] = {{sh - RangeMin(0), eh - RangeMin(0), ch - RangeMin(0)},
                              {sv - RangeMin(1), ev - RangeMin(1), cv - RangeMin(1)}};
  const f64 radius = std::hypot(relative[0][1] - relative[0][2], relative[1][1] - relative[1][2]);
  const f64 r = radius * g.scale[0];
  const f64 cx = relative[0][2] * g.scale[0], cy = relative[1][2] * g.scale[1];
  if (!(r <= kLineLimit) || std::fabs(cx) + r > kLineLimit || std::fabs(cy) + r > kLineLimit)
    return gfx_PlotLine(eh, ev, kFeedMotion);
  // A start off its circle (the end sets the radius) is limited like a move.
  const auto at = [](f64 v) { return i32(std::clamp(v, -kMoveLimit, kMoveLimit)); };
  const Point s{ScreenX(at(relative[0][0] * g.scale[0])), ScreenY(at(relative[1][0] * g.scale[1]))};
  const Point e{ScreenX(at(relative[0][1] * g.scale[0])), ScreenY(at(relative[1][1] * g.scale[1]))};
  const Point c{ScreenX(i32(cx)), ScreenY(i32(cy))};
  // An arc shorter than a screen unit would come out as a whole circle.
  if (s.x == e.x && s.y == e.y && !full) {
    gfx_RecordPrimitive(GFX_MOVE, e.x, e.y, 0, 0);
    return;
  }
  scr_SetPen(Pen(S_ARC, C_ARC));
  scr_DrawArc(s.x, s.y, e.x, e.y, c.x, c.y, direction);
  gfx_RecordPrimitive(direction ? GFX_ARC_CCW : GFX_ARC_CW, e.x, e.y, c.x, c.y);
}

// ---- Tool marker ------------------------------------------------------------------

void DrawMarker(i32 x, i32 y) {
  const Point p = Map(x, y, kMoveLimit);
  scr_DrawXorMarker(p.x, p.y, g.window.colour[C_MARKER], kMarkerHalfSize);
}

// A marker of a channel that goes on running while the station only records
// for the classroom stays on the remote screen.
bool MarkerSurvivesRecording() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return g_mirrorOnly && ch && (ch->stateBits & STATE_RUNNING) && !(ch->stateBits & STATE_STOPPED) &&
         (ch->statusFlags & STATUS_SIMULATION);
}

// ---- One plotted block ---------------------------------------------------------------

struct Block {
  const GraphicsData& gd;
  const u8* planeAxes;
  f64 start[2], end[2];
};

// The arc seen edge-on: a line along the arc axis over the arc's whole
// extent on it, then on to the real end.
void PlotArcEdgeOn(const Block& b, u32 arcAxis, u8 motion) {
  const u8 a = g.plane.axis[arcAxis];
  const f64 radius = std::fabs(f64(b.gd.arcRadius)), centre = b.gd.arcCentre[a];
  f64 from[2] = {b.start[0], b.start[1]}, to[2] = {b.end[0], b.end[1]};
  const f64 s = b.start[arcAxis], e = b.end[arcAxis];
  from[arcAxis] = (b.gd.arcExtremes & (1u << a)) ? centre - radius : std::min(s, e);
  to[arcAxis] = (b.gd.arcExtremes & (0x10u << a)) ? centre + radius : std::max(s, e);
  gfx_PlotMove(from[0], from[1]);
  gfx_PlotLine(to[0], to[1], motion);
  gfx_PlotMove(b.end[0], b.end[1]);
}

void PlotArcBlock(const Block& b, u8 motion) {
  const GraphicsData& gd = b.gd;
  g.pacing = true;
  const bool mirrored = g.plane.axis[0] == b.planeAxes[1] && g.plane.axis[1] == b.planeAxes[0];
  u8 listed[kAxisCount], count = 0;
  for (u8 a = 0; a < kAxisCount; ++a)
    if (gd.movedAxes & (1u << a)) listed[count++] = a;
  const auto arcAxis = [&](u32 which) {
    for (u32 i = 0; i < std::min<u32>(count, 2); ++i)
      if (listed[i] == g.plane.axis[which]) return true;
    return false;
  };
  const bool hArc = arcAxis(0), vArc = arcAxis(1);
  if (!(hArc && vArc) && count <= 2) {
    if (hArc) return PlotArcEdgeOn(b, 0, motion);
    if (vArc) return PlotArcEdgeOn(b, 1, motion);
    gfx_PlotLine(b.end[0], b.end[1], motion);
    return;
  }
  if (count > 2) {
    gfx_PlotLine(b.end[0], b.end[1], motion);
    gfx_PlotMove(b.end[0], b.end[1]);
    return;
  }
  if (gd.arcRadius == 0) return;
  gfx_PlotArc(b.start[0], b.start[1], b.end[0], b.end[1], gd.arcCentre[g.plane.axis[0]],
              gd.arcCentre[g.plane.axis[1]], motion, mirrored);
}

// ---- Scale ------------------------------------------------------------------------

i32 AsetLong(u32 n) { return g_aset ? g_aset->L(n) : 0; }

i32 ToI32(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

void SetUnitsPerVirtualUnit() {
  const i64 span = std::llabs(i64{g.range[2 * g.plane.index[0] + 1]} - g.range[2 * g.plane.index[0]]);
  const i64 units = std::max<i64>(span / (g.window.width < 2 ? 1 : g.window.width), 1);
  g_gfxUnitsPerVirtualUnit = ToI32(units);
  g.scaleValue = std::min(4170.0 / f64(units), 999.999);
}

u8 AutoScale(bool setUpMode) {
  // 1.
  gfx_ClearRing();
  i32 range[6];
  for (u32 i = 0; i < 6; ++i) {
    range[i] = AsetLong(aset::L_plotRange + i);
    g.outline[i] = AsetLong(aset::L_workpieceOutline + i);
  }
  g.pacing = false;
  g.seenAxes = 0;
  // 2.
  for (i32& r : range) r = std::clamp(r, -kRangeLimit, kRangeLimit);
  // 3.
  const u32 h = 2 * g.plane.index[0], v = 2 * g.plane.index[1];
  const i64 eh = i64{range[h + 1]} - range[h] + 1, ev = i64{range[v + 1]} - range[v] + 1;
  const i32 width = g.window.width, height = g.window.height;
  if (eh + ev <= kMinExtentSum || width < 1 || height < 1) {
    if (setUpMode) std::copy(range, range + 6, g.range);
    if (setUpMode || width < 1 || height < 1) return 1;
    alm_SetMessage(OPMSG_GRAPHICS_EXTENT);
    return 0;
  }
  // 4.
  const f64 aspect = f64(g_aspectXY) / f64(std::max(g_aspectX, 1));
  const bool horizontal = eh <= 1 ? false : ev <= 1 ? true : f64(ev) <= f64(height) * aspect * f64(eh) / width;
  // 5. One scale for both axes; the other axis's range fills the window.
  const f64 scale = horizontal ? f64(width) / f64(eh) : f64(height) / f64(ev);
  if (horizontal) range[v + 1] = ToI32(range[v] + i64(f64(height) / scale) - 1);
  else range[h + 1] = ToI32(range[h] + i64(f64(width) / scale) - 1);
  std::copy(range, range + 6, g.range);
  g.scale[0] = g.scale[1] = scale;
  // 6.
  SetUnitsPerVirtualUnit();
  // 7.
  if (setUpMode) return 1;
  g.scaleRequested = false;
  g_screenUpdate |= SCRUPD_GRAPHICS_SCALE;
  gfx_ClearWindow();
  gfx_SetClip();
  DrawOutline();
  gfx_ResetClip();
  return 1;
}

void SetupWindow(const u8* ops) {
  g.marker.visible = g.marker.toRestore = false;
  sk_Execute(SK_GRAPHICS, 33, 0);
  Window& w = g.window;
  w.left = plat::GetI16(ops + OP_LEFT);
  w.top = plat::GetI16(ops + OP_TOP);
  w.width = plat::GetI16(ops + OP_WIDTH);
  w.height = plat::GetI16(ops + OP_HEIGHT);
  w.bottom = i16(w.top + w.height - 1);
  std::copy(ops + OP_COLOURS, ops + OP_COLOURS + kColourCount, w.colour);
  std::copy(ops + OP_STYLES, ops + OP_STYLES + kStyleCount, w.style);
  g.scaleRequested = true;
  (void)AutoScale(true);
}

}  // namespace

// ---- Element ----------------------------------------------------------------------

void gfx_RunElement(const u8* ops) {
  // 1.
  if (!g.setUp) {
    SetupWindow(ops);
    g.setUp = true;
  }
  // 2.
  if (ops[OP_OPTIONS] & OPTION_SET_UP_ONLY) return;
  // 3. After a page change: window, outline and the recorded path again.
  if (g_gfxPageDrawn) {
    gfx_ClearWindow();
    gfx_SetClip();
    DrawOutline();
    gfx_Replay();
    gfx_ResetClip();
    return;
  }
  // 4. The stepper takes the blocks of a simulation that stays off the
  // machine. With real output they belong to the axis controller: the plot
  // follows the blocks the machine link applied, at the machine's pace.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !(ch->statusFlags & STATUS_SIMULATION)) return;
  if (ch->simFlags & SIM_REAL_OUTPUT) {
    PlottedMove m;
    if (nc_TakePlottedMove(g_panelChannelIndex, &m)) gfx_PlotBlock(m.gd, m.planeAxes, false);
    return;
  }
  if (nc_RunSimulationStep(g_panelChannelIndex) == 0) return;
  gfx_PlotBlock(ch->graphicsData, ch->planeAxes, true);
}

// Steps 5-10 of the element: the block the simulation step applied.
void gfx_PlotBlock(const GraphicsData& gd, const u8* planeAxes, bool paced) {
  const u8 h = g.plane.axis[0], v = g.plane.axis[1];
  const u8 plotted = u8((h < kAxisCount ? 1u << h : 0) | (v < kAxisCount ? 1u << v : 0));
  const auto at = [](const i32* p, u8 a) { return a < kAxisCount ? f64(p[a]) : 0.0; };
  const Block b{gd, planeAxes, {at(gd.previousPoint, h), at(gd.previousPoint, v)},
                {at(gd.currentPoint, h), at(gd.currentPoint, v)}};
  // 5.
  gfx_SetClip();
  if (paced) Pace();
  // 6.
  if (!(gd.movedAxes & plotted)) return gfx_ResetClip();
  // 7. No line starts at a point that was never plotted.
  if (g.seenAxes != plotted) {
    g.seenAxes |= gd.movedAxes & plotted;
    if (g.seenAxes == plotted) {
      gfx_DrawToolMarker(i32(b.start[0]), i32(b.start[1]), GFX_MARKER_ERASE);
      gfx_PlotMove(b.end[0], b.end[1]);
      gfx_DrawToolMarker(i32(b.end[0]), i32(b.end[1]), GFX_MARKER_SHOW);
    }
    return gfx_ResetClip();
  }
  // 8.
  gfx_DrawToolMarker(i32(b.start[0]), i32(b.start[1]), GFX_MARKER_ERASE);
  gfx_PlotMove(b.start[0], b.start[1]);
  const u8 motion = gd.motionCode;
  if (motion == 2 || motion == 3 || motion == 12 || motion == 13) {
    PlotArcBlock(b, motion);
  } else {
    g.pacing = true;
    gfx_PlotLine(b.end[0], b.end[1], motion);
  }
  // 9.-10.
  gfx_DrawToolMarker(i32(b.end[0]), i32(b.end[1]), GFX_MARKER_SHOW);
  gfx_ResetClip();
}

void gfx_SetPlotOn(bool on) {
  g.plotOn = on;
  if (on) g.setUp = false;
}
bool gfx_PlotOn() { return g.plotOn; }

void gfx_ResetPlotState() {
  g.setUp = false;
  g.pacing = false;
  g.seenAxes = 0;
}

bool gfx_ScaleRequested() { return g.scaleRequested; }

// ---- Ring -------------------------------------------------------------------------

bool gfx_AllocRing() {
  if (!g.ring.words) g.ring.words = new (std::nothrow) u16[kRingWords];
  gfx_ClearRing();
  return g.ring.words != nullptr;
}

void gfx_FreeRing() {
  delete[] g.ring.words;
  g.ring.words = nullptr;
  gfx_ClearRing();
}

void gfx_ClearRing() {
  g.ring.read = g.ring.write = 0;
  g.ring.startX = g.ring.startY = 0;
}

bool gfx_RingAllocated() { return g.ring.words != nullptr; }

void gfx_RecordPrimitive(u8 type, i16 x, i16 y, i16 cx, i16 cy) {
  Ring& r = g.ring;
  if (!r.words) return;
  if (type == GFX_MOVE && RingEmpty()) {
    r.startX = x, r.startY = y;
    return;
  }
  const bool arc = type == GFX_ARC_CW || type == GFX_ARC_CCW;
  const u32 n = arc ? 5 : 3;
  MakeRoom(n);
  const u16 entry[5] = {u16(type << 8 | n), u16(x), u16(y), u16(cx), u16(cy)};
  for (u32 i = 0; i < n; ++i) r.words[Next(r.write, i)] = entry[i];
  r.write = Next(r.write, n);
}

void gfx_Replay() {
  g_gfxPageDrawn = 0;
  const Ring& r = g.ring;
  if (!g.plotOn || !r.words || RingEmpty()) return;
  scr_MoveTo(u16(r.startX), u16(r.startY));
  for (u32 at = r.read; at != r.write; at = Next(at, EntryLength(at))) {
    const u8 type = u8(r.words[at] >> 8);
    const i16 x = i16(r.words[Next(at, 1)]), y = i16(r.words[Next(at, 2)]);
    if (type == GFX_MOVE) {
      scr_MoveTo(u16(x), u16(y));
    } else if (type == GFX_ARC_CW || type == GFX_ARC_CCW) {
      scr_SetPen(KindOfType(GFX_FEED).pen);
      scr_DrawArc(i16(g_curX), i16(g_curY), x, y, i16(r.words[Next(at, 3)]), i16(r.words[Next(at, 4)]),
                  type == GFX_ARC_CCW);
      scr_MoveTo(u16(x), u16(y));
    } else {
      scr_SetPen(KindOfType(type).pen);
      scr_LineTo(x, y);
    }
  }
}

// ---- Scale and plane -------------------------------------------------------------------

u8 gfx_AutoScale() { return AutoScale(false); }

void gfx_SelectPlane(u8 channel, u8 code) {
  static constexpr u8 kX = 0, kY = 1, kZ = 2;
  Plane& p = g.plane;
  g_gfxPlaneChoice = code == 18 ? 1 : code == 19 ? 2 : 0;
  if (code == 18) {
    p.index[0] = p.startedInG17 ? kX : kZ;
    p.index[1] = p.startedInG17 ? kZ : kX;
  } else if (code == 19) {
    p.index[0] = kY, p.index[1] = kZ;
  } else {
    p.index[0] = kX, p.index[1] = kY;
  }
  const ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  for (u32 which = 0; which < 2 && ch; ++which) {
    for (u8 a = 0; a < 4; ++a) {
      if (ch->md.axisLetters(a) != 'X' + p.index[which]) continue;
      p.axis[which] = a;
      break;
    }
  }
  SetUnitsPerVirtualUnit();
}

void gfx_InitPlane() {
  const ChannelRecord* ch = chn_OperatorChannel();
  u8 code = 17;
  if (ch) {
    const u8 group = ch->md.groupOfG(17);
    if (group < kGroupCount) code = ch->sd.defaultG(group);
  }
  g.plane.startedInG17 = code == 17;
  gfx_SelectPlane(g_panelChannelIndex, code);
}

u8 gfx_PlottedAxis(bool vertical) { return g.plane.axis[vertical ? 1 : 0]; }
u8 gfx_PlotIndex(bool vertical) { return g.plane.index[vertical ? 1 : 0]; }

// ---- Tool marker and window ----------------------------------------------------------------

void gfx_DrawToolMarker(i32 x, i32 y, u8 mode) {
  Marker& m = g.marker;
  switch (mode) {
    case GFX_MARKER_RESTORE:
      if (!m.toRestore) return;
      m.toRestore = false;
      if (m.visible) return;  // it never left the screen
      m.visible = true;
      gfx_SetClip();
      DrawMarker(m.x, m.y);
      gfx_ResetClip();
      return;
    case GFX_MARKER_GONE:
      if (!g.plotOn) return;
      if (!MarkerSurvivesRecording()) m.visible = false;
      m.toRestore = true;
      return;
    case GFX_MARKER_ERASE:
      if (!m.visible) return;
      if (std::llabs(i64{m.x} - x) + std::llabs(i64{m.y} - y) <= kMarkerSlack) m.x = x, m.y = y;
      m.visible = false;
      DrawMarker(m.x, m.y);
      return;
    default:
      if (m.visible) return;
      m.x = x, m.y = y;
      m.visible = true;
      DrawMarker(x, y);
  }
}

void gfx_ClearWindow() {
  ExcludeMessageBox();
  gfx_DrawToolMarker(0, 0, GFX_MARKER_GONE);
  const Window& w = g.window;
  if (w.width < 1 || w.height < 1) return;  // no element set up yet
  scr_FillRect(u16(w.left), u16(w.top), u16(w.left + w.width - 1), u16(w.top + w.height - 1), w.colour[C_BACK]);
}

f64 gfx_ScaleValue() { return g.scaleValue; }

void gfx_ResetForTest() {
  delete[] g.ring.words;
  g = LineGraphics{};
  g_gfxUnitsPerVirtualUnit = 1;
  g_gfxPageDrawn = 0;
  g_gfxPlaneChoice = 0;
}
