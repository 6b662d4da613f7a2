#include "control/link/operating_commands.h"

#include "control/link/axis_positions.h"
#include "control/link/tests/sent_frames.h"

namespace {

class OperatingTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    link_ResetOperatingCommandsForTest();
    ChannelMachineData& md = Ch().md;
    const u8 feedSteps[] = {0, 50, 100, 120, 255};
    for (u32 i = 0; i < sizeof feedSteps; ++i) md.SetB(kmsd::B_feedOverrideSteps + i, feedSteps[i]);
    md.SetW(kmsd::W_feedOverrideMax, 1200);
    md.SetB(kmsd::B_axisMask, 0x77);
    for (u32 g = 0; g < kGroupCount; ++g) Ch().activeG[g] = 0x80;
    for (u32 n = 0; n < 128; ++n) md.SetB(kmsd::B_groupOfG + n, 255);
  }
};

TEST_F(OperatingTest, FeedOverrideStepsThroughTheTableUpToItsMaximum) {
  struct Case { u16 current, value, expected; } cases[] = {
      {1000, 65000, 1200}, {1000, 65001, 500}, {1200, 65000, 1200}, {1000, 1500, 1200}, {1000, 800, 800},
  };
  for (const Case& c : cases) {
    Ch().feedOverride = c.current;
    link_SetFeedOverride(c.value);
    EXPECT_EQ(Ch().feedOverride, c.expected) << c.current << " " << c.value;
  }
}

TEST_F(OperatingTest, SpindleSpeedIsRaisedToTheGearMinimumAndRefusedAboveItsMaximum) {
  Ch().md.SetL(kmsd::L_spindleMinPerGear, 100);
  Ch().md.SetL(kmsd::L_spindleMaxPerGear, 3000);
  Ch().stateBits = 0x80;
  link_SendSpindleSpeed(50);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(Letters(q), "S");
  EXPECT_EQ(plat::GetI32(q[0].data() + 6), 100);
  link_SendSpindleSpeed(4000);
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  EXPECT_TRUE(HasAlarm(ALARM_SPEED_ABOVE_GEAR));
  EXPECT_EQ(Ch().programmedSpeed[0], 4000);
}

TEST_F(OperatingTest, SpindleDirectionGoesToTheControllerOnlyWhenConfigured) {
  link_SendSpindleDirection(3);
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  Ch().md.SetW(kmsd::W_configFlags, 0x02);
  for (u8 m : {3, 4, 5, 19}) link_SendSpindleDirection(m);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0], (Bytes{6, kAc, kPc, 'M', 'S', 'R'}));
  EXPECT_EQ(q[1], (Bytes{6, kAc, kPc, 'M', 'S', 'L'}));
  EXPECT_EQ(q[2], (Bytes{6, kAc, kPc, 'M', 'H', '0'}));
}

TEST_F(OperatingTest, MWordNeedsAnIndexAndAnInRangeNumber) {
  Ch().md.SetB(kmsd::B_mIndexOfNumber + 8, 8);
  Ch().md.SetB(kmsd::B_mIndexOfNumber + 44, 44);
  link_SendPlcM(300);  // low byte 44 must not pass for M44
  EXPECT_TRUE(SentFrames().empty());
  link_SendPlcM(8);
  EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{7, kPlc, kPc, 'S', 'M', 8, 0}}));
  EXPECT_EQ(Ch().activeM[0], 8);
}

TEST_F(OperatingTest, IncrementOfAnOpenAxisAddsNothingAndBadAxesAreSkipped) {
  Ch().stateBits = 0x04;
  Ch().machinePosition[0] = 1000;
  Bytes first = Cat({{0}, I32(500), {9}, I32(1)});
  link_QueueIncrement(first.data(), static_cast<u8>(first.size()));
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], Cat({{11, kAc, kPc, 'G', 1, 'T', 0}, I32(1500)}));
  EXPECT_TRUE(Ch().statusFlags & 0x800);
  Bytes again = Cat({{0x80}, I32(500)});
  link_QueueIncrement(again.data(), static_cast<u8>(again.size()));
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  EXPECT_EQ(g_incState[0].target[0], 1500);
}

TEST_F(OperatingTest, ReferenceRunClearsTheAxesAndQueuesFeedAndFrame) {
  Ch().statusFlags = 0x07;
  Ch().md.SetL(kmsd::L_referenceFeed, 1000);
  Ch().sd.setReferencePosition(1, 777);
  link_StartReferenceRun(0x0A);  // axis 3 is not present
  EXPECT_EQ(Ch().statusFlags & 0x0F, 0x05);
  EXPECT_EQ(Ch().busy, 2);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(Letters(q), "Fr");
  EXPECT_EQ(q[1], Cat({{10, kAc, kPc, 'r', 0, 1}, I32(777)}));
}

}  // namespace
