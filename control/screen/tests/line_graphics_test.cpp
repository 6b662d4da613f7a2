#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "control/screen/field_change_bits.h"
#include "control/screen/line_graphics.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/startup.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace {

using Range = std::array<i32, 6>;  // min and max of X, Y, Z

// Colours 1-7: rapid, feed, arc, thread, frame, background, marker; the
// pens are then P0111 (rapid, dashed), P0210, P0310, P0410 and P0510.
constexpr u8 kMarkerColour = 7;
constexpr u32 OPMSG_GRAPHICS_EXTENT = 30;

bool MessageSet(u32 n) { return g_opMessages[n / 8] & (1 << (n % 8)); }

// The element's 21 operand bytes.
std::vector<u8> Element(i16 left, i16 top, i16 width, i16 height, u8 options) {
  std::vector<u8> r(21, 0);
  plat::PutI16(r.data(), left);
  plat::PutI16(r.data() + 2, top);
  plat::PutI16(r.data() + 4, width);
  plat::PutI16(r.data() + 6, height);
  const u8 colours[7] = {1, 2, 3, 4, 5, 6, kMarkerColour};
  std::memcpy(r.data() + 8, colours, 7);
  r[15] = 1;  // rapid moves dashed
  r[20] = options;
  return r;
}

// Traced calls in short: M x,y (move), P pen, L x,y (line), A sx,sy,ex,ey,cx,cy,dir
// (arc), F x1,y1,x2,y2 (frame), R (fill), K x,y (marker); clips left out.
// (Appended, not concatenated: gcc 12 warns wrongly on "K" + string in Release.)
std::string Tagged(char tag, const std::vector<i32>& args, size_t n) {
  std::string t(1, tag);
  for (size_t i = 0; i < n && i < args.size(); ++i) {
    if (i) t += ',';
    t += std::to_string(args[i]);
  }
  return t;
}

std::string Short(const std::vector<TracedCall>& calls, bool markers = true) {
  std::string s;
  for (const TracedCall& c : calls) {
    std::string one;
    switch (c.record) {
      case 103: one = Tagged('M', c.args, 2); break;
      case 106: {
        char pen[8];
        std::snprintf(pen, sizeof pen, "P%04x", c.args[0]);
        one = pen;
        break;
      }
      case 108: one = Tagged('L', c.args, 2); break;
      case 109: one = Tagged('A', c.args, 7); break;
      case 104: one = Tagged('F', c.args, 4); break;
      case 101: one = "R"; break;
      case 116: one = markers ? Tagged('K', c.args, 2) : ""; break;
      default: break;
    }
    if (!one.empty()) s += (s.empty() ? "" : " ") + one;
  }
  return s;
}

class LineGraphics : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    chn_ResetForTests();
    alm_ResetForTest();
    gfx_ResetForTest();
    std::memset(&aset_, 0, sizeof aset_);
    savedAset_ = g_aset;
    g_aset = &aset_;
    g_aspectX = 36;
    g_aspectXY = 51;
    g_screenUpdate = 0;
    ch_ = g_channelTable[0];
    Letters("XYZ");
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    gfx_ResetForTest();
    g_aset = savedAset_;
    g_aspectX = g_aspectXY = 1;
    DrawingTest::TearDown();
  }
  void Letters(const char* letters) {
    for (u32 a = 0; a < 4; ++a) ch_->md.SetB(kmsd::B_axisLetters + a, a < std::strlen(letters) ? letters[a] : 255);
  }
  // The machine starts in `startCode`; the plot shows plane `code`.
  void Plane(u8 startCode, u8 code) {
    constexpr u8 kPlaneGroup = 2;
    for (u32 g = 17; g <= 19; ++g) ch_->md.SetB(kmsd::B_groupOfG + g, kPlaneGroup);
    ch_->sd.setDefaultG(kPlaneGroup, startCode);
    gfx_InitPlane();
    gfx_SelectPlane(0, code);
  }
  void SetRange(const Range& range, const Range& outline = {}) {
    for (u32 i = 0; i < 6; ++i) {
      aset_.SetL(aset::L_plotRange + i, range[i]);
      aset_.SetL(aset::L_workpieceOutline + i, outline[i]);
    }
  }
  // The element's first pass (set up only), then a scale that draws.
  u8 SetUpAndScale(i16 width, i16 height, i16 left = 0, i16 top = 0) {
    const std::vector<u8> e = Element(left, top, width, height, 1);
    gfx_RunElement(e.data());
    return gfx_AutoScale();
  }
  // 300 x 200 at (10, 20), one virtual unit per 1000 internal units, in
  // plane `code` of a milling machine; X and Y already seen.
  void PlotWindow(u8 code = 17, u8 start = 17) {
    gfx_AllocRing();
    gfx_SetPlotOn(true);
    Plane(start, code);
    SetRange({0, 299999, 0, 199999, 0, 199999});
    ASSERT_EQ(SetUpAndScale(300, 200, 10, 20), 1);
    Move(0x07, 1, {0, 0, 0}, {0, 0, 0});
  }
  // Where a point lands with PlotWindow: (10 + h / 1000, 219 - v / 1000).
  void Move(u8 moved, u8 motion, std::array<i32, 3> from, std::array<i32, 3> to, std::array<i32, 3> centre = {},
            i32 radius = 0, u8 extremes = 0, std::array<u8, 2> planeAxes = {0, 1}) {
    GraphicsData& gd = ch_->graphicsData;
    gd.movedAxes = moved;
    gd.motionCode = motion;
    for (u32 a = 0; a < 3; ++a) {
      gd.previousPoint[a] = from[a];
      gd.currentPoint[a] = to[a];
      gd.arcCentre[a] = centre[a];
    }
    gd.arcRadius = radius;
    gd.arcExtremes = extremes;
    ch_->planeAxes[0] = planeAxes[0];
    ch_->planeAxes[1] = planeAxes[1];
    gfx_PlotBlock(ch_->graphicsData, ch_->planeAxes, true);
  }
  std::string Traced(bool markers = true) {
    const std::string s = Short(calls_, markers);
    calls_.clear();
    return s;
  }
  void Trace() { scr_TraceCallsForTest(&calls_); }

  AsetBlock aset_;
  AsetBlock* savedAset_ = nullptr;  // another suite's block
  ChannelRecord* ch_ = nullptr;
  std::vector<TracedCall> calls_;
};

// ---- Auto-scale ------------------------------------------------------------

TEST_F(LineGraphics, AutoScaleFillsTheWindowAtOneScale) {
  struct Case {
    const char* name;
    const char* letters;
    u8 startCode, code;
    Range range;
    i16 width, height;
    u8 result;
    i32 unitsPerVirtualUnit;
    i32 probe[2];     // internal units of the plotted axes (horizontal, vertical)
    i32 screen[2];    // where the probe lands, window at (0, 0)
  };
  const Case cases[] = {
      // E_h = E_v = 1,000,001; 200 x 51 / 36 x E_h / 300 = 944,445 < E_v:
      // the vertical axis sets the scale, Z widens to 50 mm.
      {"lathe G18", "XZ", 18, 18, {-500000, 500000, 0, 0, -1000000, 0}, 300, 200, 1, 5000,
       {500000, 500000}, {299, 0}},
      {"horizontal sets the scale", "XYZ", 17, 17, {0, 1000000, 0, 100000, 0, 0}, 300, 200, 1, 3333,
       {1000000, 666666}, {299, 0}},
      {"extents of exactly 10,000", "XYZ", 17, 17, {0, 4999, 0, 4999, 0, 0}, 300, 200, 0, 1, {0, 0}, {}},
      {"extents of 10,001", "XYZ", 17, 17, {0, 5000, 0, 4999, 0, 0}, 300, 200, 1, 24, {7499, 4999}, {299, 0}},
      {"flat horizontal range", "XYZ", 17, 17, {0, 0, 0, 20000, 0, 0}, 300, 200, 1, 100, {30000, 20000}, {299, 0}},
      {"reversed horizontal range", "XYZ", 17, 17, {1000, -1000, 0, 1000000, 0, 0}, 300, 200, 1, 5000,
       {1501000, 1000000}, {299, 0}},
      {"range beyond 2500 mm", "XYZ", 17, 17, {-30000000, 30000000, 0, 0, 0, 0}, 300, 200, 1, 166666,
       {-25000000, 0}, {0, 199}},
      {"G19 on a mill", "XYZ", 17, 19, {0, 0, 0, 299999, 0, 199999}, 300, 200, 1, 999, {150000, 100000},
       {150, 99}},
      {"G18 on a mill: X across, Z up", "XYZ", 17, 18, {0, 299999, 0, 0, 0, 199999}, 300, 200, 1, 999,
       {150000, 100000}, {150, 99}},
      {"a window without area", "XYZ", 17, 17, {0, 100000, 0, 100000, 0, 0}, 0, 200, 1, 1, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_ResetForTest();
    alm_ResetForTest();
    Letters(c.letters);
    Plane(c.startCode, c.code);
    SetRange(c.range);
    EXPECT_EQ(SetUpAndScale(c.width, c.height), c.result);
    EXPECT_EQ(MessageSet(OPMSG_GRAPHICS_EXTENT), c.result == 0);
    EXPECT_EQ(g_gfxUnitsPerVirtualUnit, c.unitsPerVirtualUnit);
    EXPECT_EQ(g_gfxPlaneChoice, c.code - 17) << "the settings page shows the plotted plane";
    EXPECT_NEAR(gfx_ScaleValue(), std::min(4170.0 / c.unitsPerVirtualUnit, 999.999), 1e-9);
    if (c.result == 0 || c.width == 0) continue;
    calls_.clear();
    Trace();
    gfx_DrawToolMarker(c.probe[0], c.probe[1], GFX_MARKER_SHOW);
    EXPECT_EQ(Traced(), Tagged('K', {c.screen[0], c.screen[1]}, 2));
  }
}

TEST_F(LineGraphics, ATooSmallRangeKeepsThePreviousScale) {
  SetRange({0, 299999, 0, 199999, 0, 0});
  ASSERT_EQ(SetUpAndScale(300, 200), 1);
  SetRange({0, 100, 0, 100, 0, 0});
  Trace();
  EXPECT_EQ(gfx_AutoScale(), 0);
  EXPECT_EQ(Traced(), "");
  EXPECT_EQ(g_gfxUnitsPerVirtualUnit, 999);
  gfx_DrawToolMarker(150000, 100000, GFX_MARKER_SHOW);
  EXPECT_EQ(Traced(), "K150,99");
}

TEST_F(LineGraphics, AScaleClearsTheWindowAndDrawsTheOutline) {
  Trace();
  gfx_ClearWindow();
  EXPECT_EQ(Traced(), "") << "no window yet";
  SetRange({0, 299999, 0, 199999, 0, 0}, {50000, 150000, 20000, 120000, 0, 0});
  const std::vector<u8> e = Element(10, 20, 300, 200, 1);
  gfx_RunElement(e.data());
  EXPECT_TRUE(gfx_ScaleRequested());
  Trace();
  ASSERT_EQ(gfx_AutoScale(), 1);
  EXPECT_EQ(Traced(), "R P0510 F60,99,160,199");
  EXPECT_FALSE(gfx_ScaleRequested());
  EXPECT_TRUE(g_screenUpdate & SCRUPD_GRAPHICS_SCALE);
  // An outline without width is not drawn.
  SetRange({0, 299999, 0, 199999, 0, 0}, {50000, 50000, 20000, 120000, 0, 0});
  ASSERT_EQ(gfx_AutoScale(), 1);
  EXPECT_EQ(Traced(), "R");
}

// ---- Plotting the simulated blocks -----------------------------------------

TEST_F(LineGraphics, EachBlockIsPlottedByItsMotion) {
  struct Case {
    const char* name;
    u8 code;  // plotted plane
    u8 moved, motion;
    std::array<i32, 3> from, to, centre;
    i32 radius;
    u8 extremes;
    std::array<u8, 2> planeAxes;
    const char* drawn;
    u8 start = 17;  // the machine's start plane
  };
  const Case cases[] = {
      {"feed", 17, 0x03, 1, {20000, 20000, 0}, {60000, 20000, 0}, {}, 0, 0, {0, 1}, "M30,199 P0210 L70,199"},
      {"rapid", 17, 0x03, 0, {20000, 20000, 0}, {60000, 40000, 0}, {}, 0, 0, {0, 1}, "M30,199 P0111 L70,179"},
      {"thread", 17, 0x03, 33, {20000, 20000, 0}, {60000, 20000, 0}, {}, 0, 0, {0, 1}, "M30,199 P0410 L70,199"},
      {"G3 quarter", 17, 0x03, 3, {60000, 20000, 0}, {40000, 40000, 0}, {40000, 20000, 0}, 20000, 0, {0, 1},
       "M70,199 P0310 A70,199,50,179,50,199,1"},
      {"G2 quarter", 17, 0x03, 2, {40000, 40000, 0}, {60000, 20000, 0}, {40000, 20000, 0}, 20000, 0, {0, 1},
       "M50,179 P0310 A50,179,70,199,50,199,0"},
      // Seen edge-on in G18: a line along X over the arc's X extent (it
      // passes X min at the centre minus the radius), then to the real end.
      {"G2 of XY in G18", 18, 0x03, 2, {40000, 30000, 10000}, {60000, 50000, 10000}, {40000, 50000, 10000}, 20000,
       0x01 | 0x20, {0, 1}, "M50,209 M30,209 P0210 L70,209 M70,209"},
      {"helix", 17, 0x07, 3, {60000, 20000, 0}, {40000, 40000, -5000}, {40000, 20000, 0}, 20000, 0, {0, 1},
       "M70,199 P0210 L50,179 M50,179"},
      // G3 in G18 on a mill: the plot shows X across and Z up, the plane's
      // axes are Z, X: the turning sense on the screen is the other one.
      {"G3 of ZX in G18", 18, 0x05, 3, {60000, 0, 20000}, {40000, 0, 40000}, {40000, 0, 20000}, 20000, 0, {2, 0},
       "M70,199 P0310 A70,199,50,179,50,199,0"},
      {"radius over the screen", 17, 0x03, 2, {60000, 20000, 0}, {20000, 20000, 0}, {40000, 20000000, 0},
       19980010, 0, {0, 1}, "M70,199 P0210 L30,199"},
      {"centre far outside", 17, 0x03, 3, {60000, 20000, 0}, {16400000, 20000, 0}, {16380000, 20000, 0}, 20000, 0,
       {0, 1}, "M70,199 P0210 L16393,199"},
      {"arc shorter than a unit", 17, 0x03, 3, {60000, 20000, 0}, {60400, 20000, 0}, {60200, 20000, 0}, 200, 0,
       {0, 1}, "M70,199"},
      {"tiny full circle", 17, 0x03, 3, {60000, 20000, 0}, {60000, 20000, 0}, {60200, 20000, 0}, 200, 0, {0, 1},
       "M70,199 P0310 A70,199,70,199,70,199,1"},
      {"arc without radius", 17, 0x03, 3, {60000, 20000, 0}, {40000, 40000, 0}, {40000, 20000, 0}, 0, 0, {0, 1},
       "M70,199"},
      // On a machine that starts in G18 the plot's vertical axis is X (and
      // the scale 2/3 of the others'): an XY arc is seen edge-on along X,
      // from its X minimum up to its end.
      {"G2 of XY on a lathe", 18, 0x03, 2, {40000, 30000, 10000}, {60000, 50000, 10000}, {40000, 50000, 10000},
       20000, 0x01 | 0x20, {0, 1}, "M16,193 M16,206 P0210 L16,179 M16,179", 18},
      {"neither plotted axis moved", 17, 0x04, 1, {60000, 20000, 0}, {60000, 20000, -5000}, {}, 0, 0, {0, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_ResetForTest();
    PlotWindow(c.code, c.start);
    Trace();
    Move(c.moved, c.motion, c.from, c.to, c.centre, c.radius, c.extremes, c.planeAxes);
    EXPECT_EQ(Traced(false), c.drawn);
    scr_TraceCallsForTest(nullptr);
  }
}

TEST_F(LineGraphics, NothingIsDrawnUntilBothPlottedAxesHaveMoved) {
  gfx_AllocRing();
  gfx_SetPlotOn(true);
  Plane(17, 17);
  SetRange({0, 299999, 0, 199999, 0, 0});
  ASSERT_EQ(SetUpAndScale(300, 200, 10, 20), 1);
  Trace();
  Move(0x01, 1, {0, 0, 0}, {20000, 0, 0});
  EXPECT_EQ(Traced(), "");
  Move(0x02, 1, {20000, 0, 0}, {20000, 30000, 0});
  EXPECT_EQ(Traced(), "M30,189 K30,189");
  Move(0x01, 1, {20000, 30000, 0}, {50000, 30000, 0});
  EXPECT_EQ(Traced(), "K30,189 M30,189 P0210 L60,189 K60,189");
  // A new scale forgets the axes seen.
  ASSERT_EQ(gfx_AutoScale(), 1);
  calls_.clear();
  Move(0x01, 1, {50000, 30000, 0}, {70000, 30000, 0});
  EXPECT_EQ(Traced(), "");
}

TEST_F(LineGraphics, ALineFromLeftOfTheWindowEntersItFromTheLeft) {
  PlotWindow();
  gfx_DrawToolMarker(0, 0, GFX_MARKER_ERASE);
  Move(0x03, 1, {-50000, 100000, 0}, {100000, 100000, 0});
  const plat::COLORREF feed = scr_GetPaletteColor(2);
  u32 left = 0, right = 0;
  for (i32 x = 0; x < 640; ++x) {
    if (At(x, 119) != feed) continue;
    (x <= 110 ? left : right) += 1;
  }
  EXPECT_GE(left, 90u);  // from the window's left edge at 10 to the marker at its end at 110
  EXPECT_EQ(right, 0u);
}

// A drawn move or arc holds the cycle until the one before is 150 ms old.
TEST_F(LineGraphics, DrawnMovesComeAtMost150MsApart) {
  plat::FakeClock clock;
  clock.installWithSleep();
  clock.now = 1000;
  PlotWindow();
  Move(0x03, 1, {0, 0, 0}, {20000, 20000, 0});
  EXPECT_EQ(clock.now, 1000u);
  clock.advance(40);
  Move(0x03, 1, {20000, 20000, 0}, {40000, 20000, 0});
  EXPECT_EQ(clock.now, 1150u);
  clock.advance(200);
  Move(0x03, 1, {40000, 20000, 0}, {60000, 20000, 0});
  EXPECT_EQ(clock.now, 1350u);
}

// ---- The ring and the redraw -------------------------------------------------

TEST_F(LineGraphics, AFullRingKeepsTheNewestEntries) {
  struct Case {
    const char* name;
    u8 type;
    u32 recorded, kept;
  };
  const Case cases[] = {
      {"700 lines of 3 words", GFX_FEED, 700, 666},
      {"500 arcs of 5 words", GFX_ARC_CCW, 500, 399},
      {"a ring filled exactly", GFX_FEED, 666, 666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_ResetForTest();
    ASSERT_TRUE(gfx_AllocRing());
    gfx_SetPlotOn(true);
    gfx_RecordPrimitive(GFX_MOVE, 1000, 1000, 0, 0);  // only the start point of an empty ring
    for (u32 i = 0; i < c.recorded; ++i) gfx_RecordPrimitive(c.type, i16(i), i16(i + 1), 5, 6);
    Trace();
    gfx_Replay();
    scr_TraceCallsForTest(nullptr);
    const u32 drawRecord = c.type == GFX_FEED ? 108 : 109;
    std::vector<TracedCall> draws;
    for (const TracedCall& t : calls_)
      if (t.record == drawRecord) draws.push_back(t);
    ASSERT_EQ(draws.size(), c.kept);
    const u32 dropped = c.recorded - c.kept;
    // The replay starts where the last dropped entry ended.
    ASSERT_EQ(calls_[0].record, 103);
    const i32 start = dropped ? i32(dropped - 1) : 1000;
    EXPECT_EQ(calls_[0].args, (std::vector<i32>{start, dropped ? start + 1 : 1000}));
    const u32 endX = c.type == GFX_FEED ? 0 : 2;  // a line's or an arc's end point
    EXPECT_EQ(draws.front().args[endX], i32(dropped));
    EXPECT_EQ(draws.back().args[endX], i32(c.recorded - 1));
    calls_.clear();
  }
}

TEST_F(LineGraphics, APageChangeRedrawsWindowOutlineAndPath) {
  PlotWindow();
  SetRange({0, 299999, 0, 199999, 0, 0}, {0, 100000, 0, 50000, 0, 0});
  ASSERT_EQ(gfx_AutoScale(), 1);
  Move(0x03, 1, {0, 0, 0}, {0, 0, 0});
  Move(0x03, 0, {0, 0, 0}, {20000, 20000, 0});
  Move(0x03, 3, {20000, 20000, 0}, {0, 40000, 0}, {0, 20000, 0}, 20000);
  gfx_DrawToolMarker(0, 0, GFX_MARKER_GONE);
  g_gfxPageDrawn = 1;
  const std::vector<u8> e = Element(10, 20, 300, 200, 0);
  Trace();
  gfx_RunElement(e.data());
  // The replay draws arcs with the feed pen and moves on to their end.
  EXPECT_EQ(Traced(), "R P0510 F10,169,110,219 M10,219 P0111 L30,199 M30,199 P0210 A30,199,10,179,10,199,1 M10,179");
  EXPECT_EQ(g_gfxPageDrawn, 0);
  // The marker, gone with the page, comes back where it was.
  gfx_DrawToolMarker(0, 0, GFX_MARKER_RESTORE);
  EXPECT_EQ(Traced(), "K10,179");
  gfx_DrawToolMarker(0, 0, GFX_MARKER_RESTORE);
  EXPECT_EQ(Traced(), "");
}

TEST_F(LineGraphics, WithThePlotOffNothingIsReplayed) {
  PlotWindow();
  Move(0x03, 1, {0, 0, 0}, {20000, 20000, 0});
  // Allocating again empties the ring.
  ASSERT_TRUE(gfx_AllocRing());
  Trace();
  gfx_Replay();
  EXPECT_EQ(Traced(), "");
  Move(0x03, 1, {0, 0, 0}, {20000, 20000, 0});
  gfx_SetPlotOn(false);
  g_gfxPageDrawn = 1;
  calls_.clear();
  gfx_Replay();
  EXPECT_EQ(Traced(), "");
  EXPECT_EQ(g_gfxPageDrawn, 0);
  // Recording without a ring does nothing.
  gfx_FreeRing();
  gfx_RecordPrimitive(GFX_FEED, 1, 2, 0, 0);
  EXPECT_FALSE(gfx_RingAllocated());
}

TEST_F(LineGraphics, SetUpOnlyNeverDrawsIntoTheWindow) {
  gfx_SetPlotOn(true);
  SetRange({0, 299999, 0, 199999, 0, 0});
  g_gfxPageDrawn = 1;
  const std::vector<u8> e = Element(10, 20, 300, 200, 1);
  Trace();
  gfx_RunElement(e.data());
  gfx_RunElement(e.data());
  EXPECT_EQ(Traced(), "");
  EXPECT_EQ(g_gfxUnitsPerVirtualUnit, 999);
}

// ---- Tool marker ------------------------------------------------------------------

TEST_F(LineGraphics, AMarkerIsErasedWhereItWasDrawn) {
  struct Case {
    i32 eraseAt[2];
    const char* erased;
  };
  // Drawn at (100999, 50000), that is at x 110; 101009 would be at 111.
  const Case cases[] = {
      {{101010, 50000}, "K110,169"},  // 11 units away: where it was drawn
      {{101009, 50000}, "K111,169"},  // 10 units away: at the given place
      {{100999, 50000}, "K110,169"},
  };
  for (const Case& c : cases) {
    gfx_ResetForTest();
    PlotWindow();
    gfx_DrawToolMarker(0, 0, GFX_MARKER_ERASE);
    gfx_DrawToolMarker(100999, 50000, GFX_MARKER_SHOW);
    Trace();
    gfx_DrawToolMarker(c.eraseAt[0], c.eraseAt[1], GFX_MARKER_ERASE);
    EXPECT_EQ(Traced(), c.erased) << c.eraseAt[0];
    gfx_DrawToolMarker(c.eraseAt[0], c.eraseAt[1], GFX_MARKER_ERASE);
    EXPECT_EQ(Traced(), "") << "erased once";
    scr_TraceCallsForTest(nullptr);
  }
}

TEST_F(LineGraphics, TheMarkerXorLeavesTheScreenAsItWas) {
  PlotWindow();
  gfx_DrawToolMarker(0, 0, GFX_MARKER_ERASE);
  const std::string before = Snapshot();
  gfx_DrawToolMarker(100000, 50000, GFX_MARKER_SHOW);
  EXPECT_TRUE(Snapshot() != before);
  gfx_DrawToolMarker(100000, 50000, GFX_MARKER_ERASE);
  EXPECT_TRUE(Snapshot() == before);
}

}  // namespace
