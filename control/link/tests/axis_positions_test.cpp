#include "control/link/axis_positions.h"

#include "control/link/operating_commands.h"
#include "control/link/tests/sent_frames.h"

namespace {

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
  static void Report(u8 axis, i32 position) {
    Bytes g = Cat({{axis}, I32(position)});
    link_HandleAxisPositions(g.data(), static_cast<u16>(g.size()));
  }
};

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

}  // namespace
