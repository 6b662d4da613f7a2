// The radius compensation on hand-built lists: what the stage passes on to
// the output stage, with the tool points worked out by hand (tool radius 10,
// no nose offset).
#include <string>
#include <vector>

#include "control/nc/nc_seams.h"
#include "control/path/compensation_stage.h"
#include "control/path/tests/stage_fixture.h"
#include "control/shell/channel_bits.h"

namespace path_test {
namespace {

using Lists = std::vector<std::string>;

class CompensationTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ChannelMachineData& md = ch().md;
    for (u8 g : {40, 41, 42}) md.SetB(kmsd::B_groupOfG + g, 3), SetBit(md.BPtr(kmsd::B_allowedG), g);
    md.SetB(kmsd::B_groupOfG2 + 2, 1);
    md.SetL(kmsd::L_trcCornerTolerance, 1);
  }
  // Links the queue in as block preparation does for G41/G42 at (x, y).
  static void Start(i32 x, i32 y, u8 code = 41, i32 radius = 10, u8 edge = 0) {
    ASSERT_TRUE(nc_QueueInsertAtHead(&ch().prepareQueue, &ch().compensationQueue, 15));
    ch().stageFlags |= chbits::STAGE_COMPENSATION;
    const i32 start[4] = {x, y, 0, 0};
    const u8 plane[4] = {0, 1, 2, 255};
    trc_InitCompensation(radius, start, plane, edge, 1, code);
  }
  static void Queue(const L& list) { PushRecords(list.b, &ch().compensationQueue); }
  // The options of the compensation (W41) and the straight-corner radius (L33).
  static void Options(u16 options, i32 straightCornerRadius = 0, i32 minCornerArc = 0) {
    ChannelMachineData& md = ch().md;
    md.SetW(kmsd::W_trcOptions, options);
    md.SetL(kmsd::L_trcStraightCornerRadius, straightCornerRadius);
    md.SetL(kmsd::L_trcMinCornerArc, minCornerArc);
  }
  static Lists Run(std::initializer_list<L> blocks, u32 steps = 12) {
    for (const L& b : blocks) Queue(b);
    return RunStage(trc_RunCompensationStage, chbits::STAGE_COMPENSATION, ch().outputQueue, steps);
  }
};

// An arc block as block preparation leaves it: end, centre and radius.
L Arc(i32 n, u8 motion, i32 x, i32 y, i32 cx, i32 cy, i32 radius) {
  return L(n).G({motion}).X(x).Y(y).Axis(40, cx).Axis(41, cy).Axis(BREC_ARC_RADIUS, radius);
}

// A pocket: the tool runs inside, every corner is an inner one and the path
// ends at the intersection of the two offsets.
TEST_F(CompensationTest, G41RectangleInsideEndsAtOffsetIntersections) {
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(50), L(4).X(0), L(5).Y(0),
                 L(6).G({40}).X(50).Y(30), L(7).M(30)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 G1 X90 Y10 A0,-10", "H1 N3 G1 X90 Y40 A10,0",
                   "H1 N4 G1 X10 Y40 A0,10", "H1 N5 G1 X10 Y0 A-10,0", "H1 N6 G40,1 X50 Y30 A0,0", "H1 N7 M30"}));
  EXPECT_EQ(ch().stageFlags & chbits::STAGE_COMPENSATION, 0);
  EXPECT_EQ(ch().alarms.count, 0);
}

// The tool outside: each outer corner gets an arc about the contour point.
TEST_F(CompensationTest, G41RectangleOutsideGoesRoundCornersOnArcs) {
  Start(-20, -20);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(100), L(4).Y(0), L(5).X(0),
                 L(6).G({40}).X(-20).Y(-20)}),
            Lists({"H1 N1 G1,41,1 X-10 Y0 A7,-7", "H1 N2 G1 X-10 Y50 A10,0", "S1 G2 X0 Y60 CX0 CY50 R10",
                   "H1 N3 G1 X100 Y60 A0,-10", "S1 G2 X110 Y50 CX100 CY50 R10", "H1 N4 G1 X110 Y0 A-10,0",
                   "S1 G2 X100 Y-10 CX100 CY0 R10", "H1 N5 G1 X0 Y-10 A0,10", "H1 N6 G40,1 X-20 Y-20 A0,0"}));
}

// G42 mirrors the side: the same outer rectangle run the other way round.
TEST_F(CompensationTest, G42OuterCornerArcsRunCounterClockwise) {
  Start(-20, -20, 42);
  EXPECT_EQ(Run({L(1).G({1, 42}).X(0).Y(0), L(2).X(100), L(3).Y(50), L(4).G({40}).X(120).Y(70)}),
            Lists({"H1 N1 G1,42,1 X0 Y-10 A-7,7", "H1 N2 G1 X100 Y-10 A0,10", "S1 G3 X110 Y0 CX100 CY0 R10",
                   "H1 N3 G1 X110 Y50 A-10,0", "H1 N4 G40,1 X120 Y70 A0,0"}));
}

// Inner corners narrower than the tool: a slot whose far wall the tool would
// touch (330 in the block that goes there), a step shorter than the radius
// that the corner point overshoots (337 in the step). The stage reads on to
// the program's end before it lets the lists go.
TEST_F(CompensationTest, InnerCornersNarrowerThanTheToolAreContourViolations) {
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(5), L(4).X(0), L(5).Y(0), L(6).M(30)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 E330"}));
  EXPECT_EQ(ch().compensation.state, TRC_STATE_FINISHED);
  TearDown(), SetUp();
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(5), L(4).X(200), L(5).Y(50), L(6).M(30)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 G1 X90 Y10 A0,-10", "H1 N3 E337"}));
}

// A G42 pocket of a quarter disc R36 run clockwise from its left wall: the
// tool (radius 10) runs inside, the wall meets the arc's offset circle R26 at
// (10, 24), the arc's offset meets the floor's offset at (24, 10).
TEST_F(CompensationTest, G42PocketWithArcEndsOnTheOffsetCircle) {
  Start(20, 20, 42);
  EXPECT_EQ(Run({L(1).G({1, 42}).X(0).Y(20), L(2).Y(36), Arc(3, 2, 36, 0, 0, 0, 36), L(4).G({1}).X(0), L(5).Y(20),
                 L(6).G({40}).X(20).Y(20), L(7).M(30)}),
            Lists({"H1 N1 G1,42,1 X10 Y20 A0,-10", "H1 N2 G1 X10 Y24 A-10,0", "H1 N3 G2,2 X24 Y10 CX0 CY0 R26 A0,0",
                   "H1 N4 G1,1 X10 Y10 A0,-10", "H1 N5 G1 X10 Y20 A-10,0", "H1 N6 G40,1 X20 Y20 A0,0", "H1 N7 M30"}));
  EXPECT_EQ(ch().alarms.count, 0);
}

// The same quarter disc from outside with G41: the corner after the wall and
// the corner after the arc are outer ones, each rounded by an arc about the
// contour point; the arc itself runs on the radius 50.
TEST_F(CompensationTest, G41ArcOutsideGetsCornerArcsBeforeAndAfter) {
  Start(-20, -20);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(40), Arc(3, 2, 40, 0, 0, 0, 40), L(4).G({1}).X(0), L(5).Y(10),
                 L(6).G({40}).X(-20).Y(10)}),
            Lists({"H1 N1 G1,41,1 X-10 Y0 A7,-7", "H1 N2 G1 X-10 Y40 A10,0", "S1 G2 X0 Y50 CX0 CY40 R10",
                   "H1 N3 G2,2 X50 Y0 CX0 CY0 R50 A0,0", "S1 G2 X40 Y-10 CX40 CY0 R10", "H1 N4 G1,1 X0 Y-10 A0,10",
                   "S1 G2 X-10 Y0 CX0 CY0 R10", "H1 N5 G1 X-10 Y10 A10,0", "H1 N6 G40,1 X-20 Y10 A0,0"}));
}

// A lathe tool's nose offset (edge position 5: +r along the first axis)
// moves every tool point, every centre of the tool path and the contour
// reference; the G40 move still ends on the programmed point.
TEST_F(CompensationTest, NoseOffsetShiftsTheWholeToolPath) {
  Start(-20, -20, 41, 10, 5);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(40), Arc(3, 2, 40, 0, 0, 0, 40), L(4).G({1}).X(0), L(5).Y(10),
                 L(6).G({40}).X(-20).Y(10)}),
            Lists({"H1 N1 G1,41,1 X0 Y0 A-2,-7", "H1 N2 G1 X0 Y40 A0,0", "S1 G2 X10 Y50 CX10 CY40 R10",
                   "H1 N3 G2,2 X60 Y0 CX10 CY0 R50 A-10,0", "S1 G2 X50 Y-10 CX50 CY0 R10", "H1 N4 G1,1 X10 Y-10 A-10,10",
                   "S1 G2 X0 Y0 CX10 CY0 R10", "H1 N5 G1 X0 Y10 A0,0", "H1 N6 G40,1 X-20 Y10 A0,0"}));
}

// Arcs tangent to the lines before and after them: each piece ends on the
// next one's offset without a corner element (TOOLRAD's square, radius 5).
TEST_F(CompensationTest, TangentArcsGoStraightOn) {
  Start(-10, -10, 41, 5);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(30), Arc(3, 2, 10, 40, 10, 30, 10), L(4).G({1}).X(40), L(5).Y(10),
                 Arc(6, 2, 30, 0, 30, 10, 10), L(7).G({1}).X(0), L(8).G({40}).X(-10).Y(-10)}),
            Lists({"H1 N1 G1,41,1 X-5 Y0 A3,-3", "H1 N2 G1 X-5 Y30 A5,0", "H1 N3 G2,2 X10 Y45 CX10 CY30 R15 A0,0",
                   "H1 N4 G1,1 X40 Y45 A0,-5", "S1 G2 X45 Y40 CX40 CY40 R5", "H1 N5 G1 X45 Y10 A-5,0",
                   "H1 N6 G2,2 X30 Y-5 CX30 CY10 R15 A0,0", "H1 N7 G1,1 X0 Y-5 A0,5", "H1 N8 G40,1 X-10 Y-10 A0,0"}));
}

struct CornerCase {
  const char* name;
  u16 options;
  i32 straightCornerRadius, minCornerArc;
  u8 edge;  // cutting-edge position of the tool
  Lists expected;
};

// Outer corners of straight pieces instead of the arc: by option, by a tool
// smaller than L33, by an arc shorter than L34. A right angle extends both
// offsets to their meeting point (-10, 60).
TEST_F(CompensationTest, OuterCornersOfStraightPieces) {
  const CornerCase cases[] = {
      {"arc", 0, 0, 0, 0, {"H1 N2 G1 X-10 Y50 A10,0", "S1 G2 X0 Y60 CX0 CY50 R10", "H1 N3 G1 X100 Y60 A0,-10"}},
      {"option", 0x01, 0, 0, 0,
       {"H1 N2 G1 X-10 Y50 A10,0", "S1 G1 X-10 Y60", "S2 G1 X0 Y60", "H1 N3 G1 X100 Y60 A0,-10"}},
      {"small tool", 0, 11, 0, 0,
       {"H1 N2 G1 X-10 Y50 A10,0", "S1 G1 X-10 Y60", "S2 G1 X0 Y60", "H1 N3 G1 X100 Y60 A0,-10"}},
      {"short arc", 0, 0, 16, 0,
       {"H1 N2 G1 X-10 Y50 A10,0", "S1 G1 X-10 Y60", "S2 G1 X0 Y60", "H1 N3 G1 X100 Y60 A0,-10"}},
      // Edge position 5: every piece 10 further along X.
      {"option with a nose offset", 0x01, 0, 0, 5,
       {"H1 N2 G1 X0 Y50 A0,0", "S1 G1 X0 Y60", "S2 G1 X10 Y60", "H1 N3 G1 X110 Y60 A-10,-10"}},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Options(c.options, c.straightCornerRadius, c.minCornerArc);
    Start(-20, -20, 41, 10, c.edge);
    Lists out = Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(100), L(4).Y(0), L(5).G({40}).X(120).Y(-20)});
    ASSERT_GE(out.size(), c.expected.size() + 1);
    EXPECT_EQ(Lists(out.begin() + 1, out.begin() + 1 + static_cast<long>(c.expected.size())), c.expected);
    TearDown();
  }
}

// A deflection of 143 degrees: the offsets would meet 30 beyond the corner,
// so each is extended by the radius and the ends are joined.
TEST_F(CompensationTest, SharpOuterCornerIsChamfered) {
  Options(0x01);
  Start(-20, -20);
  Lists out = Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(30).Y(10), L(4).Y(-20), L(5).G({40}).X(-20)});
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(Lists(out.begin() + 1, out.begin() + 5),
            Lists({"H1 N2 G1 X-10 Y50 A10,0", "S1 G1 X-10 Y60", "S2 G1 X2 Y64", "S3 G1 X8 Y56"}));
}

struct StartCase {
  const char* name;
  i32 x, y;
  u16 options;
  Lists expected;
};

// Start-up in each approach form onto the wall X0 going up (G41): from an
// inner corner, straight on, round an outer corner on an arc or on straight
// pieces; and the end with G40 on its own block, the motion following.
TEST_F(CompensationTest, StartUpInEachApproachAndEndWithG40Alone) {
  const StartCase cases[] = {
      {"inner corner", -20, -20, 0, {"H1 N1 G1,41,1 X-10 Y0 A7,-7"}},
      {"straight on", 0, -20, 0, {"H1 N1 G1,41,1 X-10 Y0 A10,0"}},
      {"outer corner, arc", 20, -20, 0, {"H1 N1 G1,41,1 X-7 Y-7 A7,7", "S1 G2 X-10 Y0 CX0 CY0 R10"}},
      {"outer corner, straight", 20, -20, 0x01, {"H1 N1 G1,41,1 X-7 Y-7 A7,7", "S1 G1 X-10 Y-4", "S2 G1 X-10 Y0"}},
  };
  const Lists rest = {"H1 N2 G1 X-10 Y50 A10,0", "H1 N3 G40", "H1 N4 G1 X-20 Y70 A0,0"};
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Options(c.options);
    Start(c.x, c.y);
    Lists expected = c.expected;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).G({40}), L(4).X(-20).Y(70)}), expected);
    EXPECT_EQ(ch().alarms.count, 0);
    TearDown();
  }
}

struct ViolationCase {
  const char* name;
  i32 x, y;
  u8 code;
  i32 radius;
  std::vector<L> blocks;
  Lists expected;
};

// Contour violations the kernel finds, each reported in the block that would
// cut: the move up the wall from the start corner crosses the floor's tool
// band (331); an arc on the tool side 15 smaller than the tool (336, found
// when it is the next element: the line before it, whose end would follow
// from that arc, is dropped and counted in the arc's list); the
// wall's offset misses the offset circle of a tight arc after it (330, not a
// point made up from nothing); a line that the next arc crosses twice (334); a
// full circle the tool runs inside, entered from far outside (335); a corner
// arc that would leave the coordinate range (214, never a wrapped value).
TEST_F(CompensationTest, ContourViolationsStopInTheBlockThatWouldCut) {
  const ViolationCase cases[] = {
      {"crosses the floor's band", 20, 10, 42, 10,
       {L(1).G({1, 42}).X(0).Y(0), L(2).Y(40), Arc(3, 2, 40, 0, 0, 0, 40), L(4).G({1}).X(0)},
       {"H1 N1 G1,42,1 X10 Y0 A4,-8", "H1 N2 E331"}},
      {"arc smaller than the tool", 0, -20, 42, 20,
       {L(1).G({1, 42}).X(0).Y(0), L(2).Y(100), Arc(3, 2, 10, 100, 5, 100, 5), L(4).G({1, 40}).X(50).Y(150)},
       {"H1 N1 G1,42,1 X20 Y0 A-20,0", "H2 N3 E336"}},
      {"offset circle missed", 0, -200, 42, 100,
       {L(1).G({1, 42}).X(0).Y(0), L(2).Y(400), Arc(3, 2, 198, 334, 88, 334, 110), L(4).G({1}).Y(0)},
       {"H1 N1 G1,42,1 X100 Y0 A-100,0", "H1 N2 E330"}},
      {"corner arc beyond the coordinate range", 2147483000, 0, 41, 1000,
       {L(1).G({1, 41}).X(2147483600).Y(0), L(2).Y(-1000), L(3).X(2147483000)},
       {"H1 N1 G1,41,1 X2147483600 Y1000 A0,-1000", "S1 E214"}},
      {"line crossed twice by the next arc", -20, -20, 41, 10,
       {L(1).G({1, 41}).X(0).Y(0), L(2).X(1000), Arc(3, 2, 700, 100, 700, -400, 500), L(4).G({1}).X(700).Y(300)},
       {"H1 N1 G1,41,1 X-7 Y7 A7,-7", "S1 G2 X0 Y10 CX0 CY0 R10", "H1 N2 E334"}},
      {"full circle inside, approached from outside", -3000, -1000, 41, 10,
       {L(1).G({1, 41}).X(-2000).Y(-1000), L(2).X(0), Arc(3, 3, 0, -1000, 0, 0, 1000), L(4).G({1}).X(-2000)},
       {"H1 N1 G1,41,1 X-2000 Y-990 A0,-10", "H1 N2 E335"}},
  };
  for (const ViolationCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Start(c.x, c.y, c.code, c.radius);
    for (const L& b : c.blocks) Queue(b);
    EXPECT_EQ(Run({L(9).M(30)}), c.expected);  // the stage reads on to the end before it lets go
    EXPECT_EQ(ch().compensation.state, TRC_STATE_FINISHED);
    TearDown();
  }
}

struct OptionCase {
  const char* name;
  u16 options;
  i32 x, y;
  std::vector<L> blocks;
  Lists expected;
};

// The option bits of W41 that change what the kernel does (G41, radius 10).
TEST_F(CompensationTest, OptionsChangeTheCornersAndChecks) {
  const std::vector<L> step = {L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(5), L(4).X(200), L(5).Y(50)};
  const std::vector<L> through = {L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(50)};
  const std::vector<L> back = {L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).G({40}).X(50).Y(5)};
  const OptionCase cases[] = {
      // The corner point overshoots the short step: the tool stops where it
      // touches the step's end, the step becomes a zero move and the run goes on.
      {"0x02 step shorter than the radius", 0x02, 50, 30, step,
       {"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 G1 X91 Y10 A0,-10", "H1 N3 G1 X91 Y10 A0,0"}},
      // The approach from (150, 25) passes through the wall X100.
      {"without 0x08 the approach is not checked", 0, 150, 25, through, {"H1 N1 G1,41,1 X0 Y10 A-1,9"}},
      {"0x08 approach crossing a wall", 0x08, 150, 25, through, {"H1 N1 E331"}},
      // The tool stands at (50, 5), within its radius of the first element.
      {"0x04 tool circle at the start on the contour", 0x04, 50, 5, through, {"H1 N1 E332"}},
      {"0x08 start beside the first element", 0x08, 50, 5, through, {"H1 N1 E332"}},
      // The G40 move ends beside the last element, behind its end.
      {"without 0x20 the end is not checked", 0, 50, 30, back,
       {"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 G1 X100 Y10 A0,-10", "H1 N3 G40,1 X50 Y5 A0,0"}},
      {"0x20 end beside the contour", 0x20, 50, 30, back, {"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 E333"}},
      // The second corner piece would cut the line that turns back.
      {"0x01 corner piece on the element after next", 0x01, -20, -20,
       {L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(12), L(4).X(-5).Y(70), L(5).Y(100)},
       {"H1 N1 G1,41,1 X-10 Y0 A7,-7", "H1 N2 G1 X-10 Y50 A10,0", "S1 G1 X-10 Y60", "S2 E330"}},
      // The tool circle where the G40 move ends cuts the last element.
      {"0x10 end on the contour", 0x10, 50, 30, back, {"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 E333"}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Options(c.options);
    Start(c.x, c.y);
    for (const L& b : c.blocks) Queue(b);
    Lists out = Run({L(9).M(30)});  // the stage lets its lists go once it has read the end
    ASSERT_GE(out.size(), c.expected.size());
    EXPECT_EQ(Lists(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected);
    TearDown();
  }
}

// Two arcs meeting at an inner corner: a lens, the common part of two discs
// R150 about (-120, 0) and (120, 0), milled inside with G41 and a tool of
// radius 20. The offset circles R130 meet at (0, 50) and (0, -50).
TEST_F(CompensationTest, LensPocketEndsWhereTheOffsetCirclesMeet) {
  Start(0, 0, 41, 20);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(30).Y(0), Arc(2, 3, 0, 90, -120, 0, 150), Arc(3, 3, 0, -90, 120, 0, 150),
                 Arc(4, 3, 30, 0, -120, 0, 150), L(5).G({1, 40}).X(0).Y(0)}),
            Lists({"H1 N1 G1,41,1 X10 Y0 A0,-20", "H1 N2 G3,3 X0 Y50 CX-120 CY0 R130 A0,0",
                   "H1 N3 G3,3 X0 Y-50 CX120 CY0 R130 A0,0", "H1 N4 G3,3 X10 Y0 CX-120 CY0 R130 A0,0",
                   "H1 N5 G1,40,1 X0 Y0 A0,0"}));
  EXPECT_EQ(ch().alarms.count, 0);
}

// A full circle R20 milled inside from its centre: the compensated circle
// R10 starts and ends where the approach put the tool.
TEST_F(CompensationTest, FullCircleRunsRoundOnTheOffset) {
  Start(0, 0);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(-20), Arc(2, 3, 0, -20, 0, 0, 20), L(3).G({1, 40}).X(0).Y(0)}),
            Lists({"H1 N1 G1,41,1 X0 Y-10 A-10,0", "H1 N2 G3,3 X0 Y-10 CX0 CY0 R10 A0,0",
                   "H1 N3 G1,40,1 X0 Y0 A0,0"}));
}

struct ReferenceCase {
  const char* name;
  i32 x, y;
  u8 code;
  std::vector<L> blocks;
  u32 arcList;  // index of the arc's list in what the stage passes on
  f64 factor;
};

// The contour reference of an arc: the factor that turns the tool-path
// radius into the contour radius, and zeros behind it.
TEST_F(CompensationTest, ArcReferenceHoldsTheRadiusFactorAndZeros) {
  const ReferenceCase cases[] = {
      {"tool inside, R26 to R36", 20, 20, 42,
       {L(1).G({1, 42}).X(0).Y(20), L(2).Y(36), Arc(3, 2, 36, 0, 0, 0, 36), L(4).G({1}).X(0), L(5).Y(20)}, 2,
       36.0 / 26.0},
      {"tool outside, R50 to R40", -20, -20, 41,
       {L(1).G({1, 41}).X(0).Y(0), L(2).Y(40), Arc(3, 2, 40, 0, 0, 0, 40), L(4).G({1}).X(0), L(5).Y(10)}, 3, 0.8},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Start(c.x, c.y, c.code);
    for (const L& b : c.blocks) Queue(b);
    Queue(L(9).M(30));
    std::vector<std::vector<u8>> out;
    for (u32 i = 0; i < 12 && out.size() <= c.arcList; ++i) {
      trc_RunCompensationStage();
      while (ch().outputQueue.count > 0) {
        BlockQueueNode* node = nc_QueuePop(&ch().outputQueue);
        out.emplace_back(node->list, node->list + brec_ListLength(node->list));
        nc_FreeNode(node);
      }
    }
    ASSERT_GT(out.size(), c.arcList);
    const u8* rec = out[c.arcList].data();
    while (!brec_IsEnd(rec) && rec[1] != BREC_ARC_GEOMETRY) rec = brec_Next(rec);
    ASSERT_EQ(rec[1], BREC_ARC_GEOMETRY);
    ASSERT_EQ(rec[0], 28);
    f64 factor = 0.0;
    std::memcpy(&factor, rec + 12, 8);
    EXPECT_DOUBLE_EQ(factor, c.factor);
    EXPECT_EQ(std::vector<u8>(rec + 20, rec + 28), std::vector<u8>(8, 0));
    TearDown();
  }
}

// A pocket corner rounded with an arc under the tool radius 20: up to 9
// units under it the arc is milled on the radius and the pocket runs, 10
// units under it the arc's block is 336.
TEST_F(CompensationTest, InnerArcJustUnderTheRadiusIsMilledOnIt) {
  const struct {
    i32 radius;
    bool refused;
  } cases[] = {{20, false}, {11, false}, {10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    SetUp();
    Start(50, 50, 41, 20);
    i32 r = c.radius;
    Lists out = Run({L(1).G({1, 41}).X(50).Y(0), L(2).X(100 - r), Arc(3, 3, 100, r, 100 - r, r, r), L(4).G({1}).Y(100),
                     L(5).X(0), L(6).Y(0), L(7).X(50), L(8).G({1, 40}).X(50).Y(50), L(9).M(30)});
    std::string all;
    for (const std::string& l : out) all += l + "|";
    EXPECT_EQ(all.find(" E"), c.refused ? all.find(" E336") : std::string::npos) << all;  // no other error
    EXPECT_EQ(all.find("N3 E336") != std::string::npos, c.refused) << all;
    TearDown();
  }
}

struct CutShortCase {
  const char* name;
  std::vector<L> blocks;
  Lists expected;
};

// A move whose end would bring the tool onto the element after next while the
// element between is shorter than the radius ends where it meets that
// element's offset; the short element is then passed over (0x02: a zero move).
TEST_F(CompensationTest, MoveIntoTheElementAfterNextIsCutShort) {
  const CutShortCase cases[] = {
      // The corner arc round (0, 50) meets the offset X-5 of the wall X5.
      {"corner arc", {L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(5), L(4).Y(100), L(5).X(100)},
       {"H1 N2 G1 X-10 Y50 A10,0", "S1 G2 X-5 Y58 CX0 CY50 R10", "H1 N3 G1 X-5 Y58 A0,0"}},
      // The wall X0 meets the offset of the line back over it at Y47.8.
      {"line", {L(1).G({1, 41}).X(0).Y(0), L(2).Y(50), L(3).X(5).Y(55), L(4).X(-20).Y(60), L(5).Y(100)},
       {"H1 N2 G1 X-10 Y47 A10,0", "H1 N3 G1 X-10 Y47 A0,0"}},
      // The same with an arc about (50, 50) ending on the wall.
      {"arc", {L(1).G({1, 41}).X(50).Y(0), Arc(2, 2, 0, 50, 50, 50, 50), L(3).G({1}).X(5).Y(55), L(4).X(-20).Y(60),
               L(5).Y(100)},
       {"H1 N2 G2,2 X-9 Y47 CX50 CY50 R60 A0,0", "H1 N3 G1,1 X-9 Y47 A0,0"}},
  };
  for (const CutShortCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Options(0x02);
    Start(-20, -20);
    for (const L& b : c.blocks) Queue(b);
    Lists out = Run({L(9).M(30)});
    ASSERT_GT(out.size(), c.expected.size());
    EXPECT_EQ(Lists(out.begin() + 1, out.begin() + 1 + static_cast<long>(c.expected.size())), c.expected);
    TearDown();
  }
}

// Blocks without plane motion between two elements pass on behind the first.
TEST_F(CompensationTest, BlocksWithoutPlaneMotionFollowTheirElement) {
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).M(3), L(3).Z(5), L(4).X(100), L(5).G({40}).X(100).Y(30)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 M3", "H1 N3 Z5", "H1 N4 G1 X100 Y10 A0,-10",
                   "H1 N5 G40,1 X100 Y30 A0,0"}));
}

struct CheckCase {
  const char* name;
  L bad;
  const char* expected;
};

// What a list may not carry while compensation runs; the error goes into that
// list, the element before it is dropped with it (counted in the header).
TEST_F(CompensationTest, ListChecksStopTheCompensationInTheOffendingBlock) {
  const CheckCase cases[] = {
      {"stop", L(2).Rec({3, BREC_EVENT, EVT_STOP}).X(10), "H1 N1 E303"},  // no follower: its own list
      {"centre items", L(2).Rec({6, BREC_CENTRE, 0, 0, 0, 0}).X(10), "H2 N2 E304"},
      {"tool", L(2).Rec({10, BREC_TOOL, 0, 0, 0, 'A', 3, 0, 0xFF, 0xFF}).X(10), "H2 N2 E306"},
      {"arc on one axis", L(2).G({2}).X(10), "H2 N2 E307"},
      {"G40 on an arc", L(2).G({2, 40}).X(10).Y(10), "H2 N2 E308"},
      {"end without G40", L(2).M(30), "H2 N2 E308"},
      {"G42 while running", L(2).G({42}).X(10), "H2 N2 E309"},
      {"plane", L(2).Rec({6, BREC_PLANE, 0, 2, 1, 255}).X(10), "H2 N2 E310"},
      {"axis signs", L(2).Rec({6, BREC_AXIS_SIGNS, 1, 1, 1, 1}).X(10), "H2 N2 E310"},
      {"own error", L(2).Error(211).X(10), "H2 N2 E211"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Start(0, -20);
    Lists out = Run({L(1).G({1, 41}).X(0).Y(0), c.bad});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(ch().compensation.state, TRC_STATE_FINISHED);
    TearDown();
  }
}

// Fifteen lists without a second element: the queue cannot wait for ever,
// the element that found no follower reports it.
TEST_F(CompensationTest, FullQueueWithoutAnElementReports303) {
  Start(0, -20);
  Queue(L(1).G({1, 41}).X(0).Y(0));
  for (i32 n = 2; n <= 14; ++n) Queue(L(n).M(3));
  EXPECT_EQ(Run({}), Lists{});
  EXPECT_EQ(Run({L(15).M(3)}), Lists({"H1 N1 E303"}));
}

// A G41 block without plane motion and one more without: compensation is
// selected but nothing moves, both pass unchanged and the stage unlinks.
TEST_F(CompensationTest, SelectionWithoutPlaneMotionPassesUnchanged) {
  Start(0, 0);
  EXPECT_EQ(Run({L(1).G({41}), L(2).Z(5)}), Lists({"H1 N1 G41", "H1 N2 Z5"}));
  EXPECT_EQ(ch().stageFlags & chbits::STAGE_COMPENSATION, 0);
}

}  // namespace
}  // namespace path_test
