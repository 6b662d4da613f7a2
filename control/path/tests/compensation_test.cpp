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
  static void Start(i32 x, i32 y, u8 code = 41, i32 radius = 10) {
    ASSERT_TRUE(nc_QueueInsertAtHead(&ch().prepareQueue, &ch().compensationQueue, 15));
    ch().stageFlags |= chbits::STAGE_COMPENSATION;
    const i32 start[4] = {x, y, 0, 0};
    const u8 plane[4] = {0, 1, 2, 255};
    trc_InitCompensation(radius, start, plane, 0, 1, code);
  }
  static void Queue(const L& list) {
    std::vector<u8> bytes = list.b;
    bytes.insert(bytes.end(), {2, BREC_END});
    auto* node = new BlockQueueNode{};
    node->list = new u8[bytes.size()];
    std::memcpy(node->list, bytes.data(), bytes.size());
    nc_QueuePush(&ch().compensationQueue, node);
  }
  static Lists Run(std::initializer_list<L> blocks, u32 steps = 12) {
    for (const L& b : blocks) Queue(b);
    return RunStage(trc_RunCompensationStage, chbits::STAGE_COMPENSATION, ch().outputQueue, steps);
  }
};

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
// that the corner point overshoots (337 in the step).
TEST_F(CompensationTest, InnerCornersNarrowerThanTheToolAreContourViolations) {
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(5), L(4).X(0), L(5).Y(0)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 E330"}));
  EXPECT_EQ(ch().compensation.state, TRC_STATE_FINISHED);
  TearDown(), SetUp();
  Start(50, 30);
  EXPECT_EQ(Run({L(1).G({1, 41}).X(0).Y(0), L(2).X(100), L(3).Y(5), L(4).X(200), L(5).Y(50)}),
            Lists({"H1 N1 G1,41,1 X0 Y10 A-5,8", "H1 N2 G1 X90 Y10 A0,-10", "H1 N3 E337"}));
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

// Arcs are not compensated yet: the channel stops with an alarm at once.
TEST_F(CompensationTest, ArcElementStopsTheChannelWithAnAlarm) {
  Start(0, -20);
  Run({L(1).G({1, 41}).X(0).Y(0), L(2).G({2}).X(20).Y(0).Rec({6, 40, 10, 0, 0, 0}).Rec({6, 41, 0, 0, 0, 0}),
       L(3).G({1}).X(40), L(4).Y(20)});
  ASSERT_EQ(ch().alarms.count, 1);
  EXPECT_EQ(ch().alarms.codes[0], ALARM_SYSTEM | TRC_ALARM_NOT_BUILT);
  EXPECT_EQ(ch().stageFlags & chbits::STAGE_COMPENSATION, 0);
}

}  // namespace
}  // namespace path_test
