/*
 * Tests position reports, direction reports, jogging and axis letter lookups on channel 0. The
 * fixture gives four axes with letters XYZC, a scale where one count is 10 units, reference
 * positions 100 and 200, and a reference request for axes 0 and 1, so each test starts part way
 * through a reference run.
 */
#include "control/link/axis_positions.h"

#include <algorithm>

#include "control/link/operating_commands.h"
#include "control/link/tests/sent_frames.h"

namespace {

// Every G code is given group 255, and the jog feeds 5000 and 1000 tell referenced from
// unreferenced axes in the jog feed.
class PositionsTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    link_ResetOperatingCommandsForTest();
    ChannelMachineData& md = Ch().md;
    md.SetB(kmsd::B_axisMask, 0x33);  // axes 0, 1 present and needing a reference run
    const char letters[] = "XYZC";
    for (u32 a = 0; a < 4; ++a) {
      md.SetB(kmsd::B_axisLetters + a, static_cast<u8>(letters[a]));
      md.SetL(kmsd::L_axisScaleLength + a, 10000);
      md.SetW(kmsd::W_axisScaleCounts + a, 1000);  // one count = 10
    }
    for (u32 n = 0; n < 128; ++n) md.SetB(kmsd::B_groupOfG + n, 255);
    md.SetL(kmsd::L_jogFeedReferenced, 5000);
    md.SetL(kmsd::L_jogFeedUnreferenced, 1000);
    Ch().sd.setReferencePosition(0, 100);
    Ch().sd.setReferencePosition(1, 200);
    Ch().stateBits = 0x42;
    Ch().controlFlags = 0x40;
    Ch().busy = 2;
    g_referenceRequest[0] = 0x03;
  }
  // Builds a frame of [axis][i32 position] and hands it in as a position report.
  static void Report(u8 axis, i32 position) {
    Bytes g = Cat({{axis}, I32(position)});
    link_HandleAxisPositions(g.data(), static_cast<u16>(g.size()));
  }
};

// With one count being 10, 110 against a reference of 100 is not yet within one count but 109 is.
// busy stays 2 until axis 1 also arrives; then the run ends and the jog feed switches to the
// referenced 5000.
TEST_F(PositionsTest, ReferenceRunEndsWhenEveryRequestedAxisIsWithinOneCount) {
  Report(0, 110);  // one count away
  EXPECT_EQ(Ch().statusFlags & 0x0F, 0);
  Report(0, 109);
  EXPECT_EQ(Ch().statusFlags & 0x0F, 1);
  EXPECT_EQ(Ch().busy, 2);
  Report(1, 200);
  EXPECT_EQ(Ch().busy, 0);
  EXPECT_FALSE(Ch().controlFlags & 0x40);
  EXPECT_TRUE(Ch().stateBits & 0x04);
  EXPECT_EQ(Ch().jogFeed, 5000);
}

// Axis 7 and an unchanged position 50 set no update bits; 60 moves both positions, with no
// position offset set.
TEST_F(PositionsTest, AxisNumbersOutsideTheChannelAndUnchangedPositionsTouchNothing) {
  Ch().controlFlags = 0;
  Ch().machinePosition[1] = 50;
  Report(7, 123);
  Report(1, 50);
  for (u16 w : Ch().updateBits) EXPECT_EQ(w, 0);
  Report(1, 60);
  EXPECT_EQ(Ch().machinePosition[1], 60);
  EXPECT_EQ(Ch().workPosition[1], 60);
}

// Axis 0 reports a stop: running, its distance to go stays 40; in state 0x82 it is set to 0.
TEST_F(PositionsTest, StoppedAxisKeepsItsDistanceToGoWhileTheProgramRuns) {
  Ch().controlFlags = 0;
  Ch().distanceToGo[0] = 40;
  const u8 stopped[] = {0, 0, 9, 1};
  Ch().stateBits = 0x81;  // running
  link_HandleAxisDirection(stopped, sizeof stopped);
  EXPECT_EQ(Ch().distanceToGo[0], 40);
  Ch().stateBits = 0x82;  // reset state
  link_HandleAxisDirection(stopped, sizeof stopped);
  EXPECT_EQ(Ch().distanceToGo[0], 0);
  EXPECT_EQ(Ch().movingPlusAxes, 0);
}

TEST_F(PositionsTest, AxisLettersAreLookedUp) {
  EXPECT_EQ(link_FindAxisIndex('Y', 0), 1);
  EXPECT_EQ(link_FindAxisIndex('B', 0), -1);
  EXPECT_EQ(link_GetAxisLetter(3, 0), 'C');
  EXPECT_EQ(link_GetAxisLetter(4, 0), 255);
}

// Pairs are (axis, direction): (1, 1) sets plus bit 0x02, (0, 255) sets minus bit 0x01; the frame
// goes to the axis controller unchanged.
TEST_F(PositionsTest, JogSendsTheFrameAndKeepsTheJogMasks) {
  const u8 jog[] = {1, 1, 0, 255};
  link_SendJog(jog, sizeof jog);
  EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{8, kAc, kPc, '5', 1, 1, 0, 255}}));
  EXPECT_EQ(Ch().jogPlusAxes, 0x02);
  EXPECT_EQ(Ch().jogMinusAxes, 0x01);
  const u8 stopAll[] = {255, 1};
  link_SendJog(stopAll, sizeof stopAll);
  EXPECT_EQ(Ch().jogPlusAxes | Ch().jogMinusAxes, 0);
}

// The displayed work position and distance to go of an axis while an
// element of a contour runs (mode 2) or is announced (mode 3).
TEST_F(PositionsTest, DisplayedPositionFollowsTheElementMode) {
  struct Case {
    const char* name;
    u8 state, motion, axis;
    i32 position;
    i32 work, toGo;
  };
  // Offsets 100 and 200; element from centre (1000, 2000) to (5000, 6000) with
  // extra offsets 10 and 20 and an arc factor of 0.5; target (9000, 9001).
  const Case cases[] = {
      {"no element: the plain work position", 0x00, 1, 0, 3000, 2900, 6000},
      {"mode 1 shows it plain too", 0x01, 1, 0, 3000, 2900, 6000},
      {"mode 2, a line: plus the extra offset", 0x02, 1, 0, 3000, 2910, 6000},
      {"mode 2, an arc: scaled from the centre", 0x02, 2, 1, 4001, 2821, 2500},
      {"mode 2, an axis outside the plane: plain", 0x02, 2, 2, 4000, 3700, 0},
      {"mode 3, a line: its end point", 0x03, 1, 0, 3000, 4910, 0},
      {"mode 3, an arc: its scaled end point", 0x03, 3, 1, 3000, 3820, 0},
      {"mode 3 after the end was taken: plain", 0x13, 1, 0, 3000, 2900, 0},
      // Found by fuzzing the bus frames: the lowest position a module can
      // report overflowed both values; they are held to the i32 range.
      {"the lowest position", 0x00, 1, 0, INT32_MIN, INT32_MIN, INT32_MAX},
      {"the lowest position, an arc: half of it", 0x02, 2, 1, INT32_MIN, -1073741003, 1073741824},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelRecord& ch = Ch();
    ch.stateBits = 0x81;
    const i32 offsets[kAxisCount] = {100, 200, 300, 0};
    std::copy(offsets, offsets + kAxisCount, ch.positionOffset);
    ch.targetPosition[0] = 9000;
    ch.targetPosition[1] = 9001;
    ch.targetPosition[2] = 4000;
    ch.arcDistance = ArcDistance{{1000, 2000}, {5000, 6000}, {10, 20}, 0.5, {0, 1}, c.state, c.motion};
    link_SetDisplayedPosition(c.axis, c.position, 0);
    EXPECT_EQ(ch.workPosition[c.axis], c.work);
    EXPECT_EQ(ch.distanceToGo[c.axis], c.toGo);
    // Mode 3 marks the axis's taken end point with bit 0x10 << axis; state 0x13 already has axis
    // 0's bit, which is why that case shows plain.
    EXPECT_EQ(ch.arcDistance.state, (c.state & 0x0F) == 3 ? (c.state | (0x10 << c.axis)) : c.state);
  }
}

// Only state 0x81 shows a distance, 500 - 100 = 400.
TEST_F(PositionsTest, StoppedChannelShowsNoDistanceToGo) {
  Ch().arcDistance.state = 0;
  Ch().targetPosition[0] = 500;
  for (u8 state : {0x81, 0x89, 0x82}) {
    Ch().stateBits = state;
    link_SetDisplayedPosition(0, 100, 0);
    EXPECT_EQ(Ch().distanceToGo[0], state == 0x81 ? 400 : 0) << int(state);
  }
}

// setZeroOffsets takes (slot, axis, value): slot 0 is zeroed for axis 0 alone, slot 1 keeps 700,
// which becomes axis 0's offset in force.
TEST_F(PositionsTest, ReferencedAxisLosesTheOffsetsOfSlotsZeroedAtReference) {
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_offsetSlots + 1, 0x80);          // slot 0: zeroed at reference
  md.SetB(kmsd::B_offsetSlots + 3 * 1 + 1, 0x01);  // slot 1: kept
  Ch().sd.setZeroOffsets(0, 0, 500);
  Ch().sd.setZeroOffsets(0, 1, 600);
  Ch().sd.setZeroOffsets(1, 0, 700);
  g_saveRequest = 0;
  Report(0, 100);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 0), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 1), 600) << "only the referenced axis";
  EXPECT_EQ(Ch().sd.zeroOffsets(1, 0), 700);
  EXPECT_EQ(g_saveRequest, 1);
  EXPECT_EQ(Ch().positionOffset[0], 700) << "the offset in force follows";
}

// Data is (axis, direction) pairs, direction 0 meaning stopped; control bit 0x20 is the moving
// flag, and alarm bit 0x4000 keeps axis 1 at 50 in the reset state.
TEST_F(PositionsTest, AxisDirectionsSetTheMovingMasksAndSettleStoppedAxes) {
  struct Case {
    const char* name;
    u8 state;
    u16 control;
    Bytes data;
    u8 plus, minus;
    bool moving;
    i32 toGo1;  // axis 1 after the report
  };
  const Case cases[] = {
      {"one axis up, one down", 0x81, 0, {0, 1, 1, 255}, 0x01, 0x02, true, 50},
      {"a stopped axis of a running program keeps its distance", 0x81, 0x20, {1, 0}, 0, 0, false, 50},
      {"in the reset state it settles", 0x42, 0x20, {1, 0}, 0, 0, false, 0},
      {"but not while an alarm is present", 0x42, 0x4020, {1, 0}, 0, 0, false, 50},
      {"an axis beyond the channel is passed over", 0x81, 0, {7, 1, 0, 255}, 0, 0x01, true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch().stateBits = c.state;
    Ch().controlFlags = c.control;
    Ch().movingPlusAxes = Ch().movingMinusAxes = 0;
    Ch().distanceToGo[1] = 50;
    link_HandleAxisDirection(c.data.data(), static_cast<u8>(c.data.size()));
    EXPECT_EQ(Ch().movingPlusAxes, c.plus);
    EXPECT_EQ(Ch().movingMinusAxes, c.minus);
    EXPECT_EQ((Ch().controlFlags & 0x20) != 0, c.moving);
    EXPECT_EQ(Ch().distanceToGo[1], c.toGo1);
    // An 'N' frame is expected exactly when the moving flag changed.
    bool changed = ((c.control & 0x20) != 0) != c.moving;
    EXPECT_EQ(Letters(SentFrames()), changed ? "N" : "");
  }
}

// Channel 5 gives 255; link_FindAcAxisIndex searches the axis controller's letters ZXYC, so 'X' is
// index 1 there.
TEST_F(PositionsTest, AxisLettersByIndex) {
  EXPECT_EQ(link_GetAxisLetter(0, 0), 'X');
  EXPECT_EQ(link_GetAxisLetter(3, 0), 'C');
  EXPECT_EQ(link_GetAxisLetter(4, 0), 255);
  EXPECT_EQ(link_GetAxisLetter(0, 5), 255);
  // The axis controller numbers its axes by its own letters.
  for (u32 a = 0; a < 4; ++a) SetMdByte(kmsd::B_acAxisLetters + a, static_cast<u8>("ZXYC"[a]));
  EXPECT_EQ(link_FindAcAxisIndex('X', 0), 1);
  EXPECT_EQ(link_FindAcAxisIndex('Q', 0), -1);
}

}  // namespace
