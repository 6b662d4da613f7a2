/*
 * Tests for a channel's operating commands: feed override, spindle speed and direction, PLC M
 * words, increments, reference runs, mode changes and feed limits. Each test sets machine data and
 * channel state and calls one link_ command. It then checks the frames written directly
 * (SentFrames) or queued for the controller (queue 0), the alarms, and the channel fields the
 * command stores. The fixture resets the module and fills a feed-override step table, an axis mask
 * and the G-code groups, so a test changes only what it needs.
 */
#include "control/link/operating_commands.h"

#include <string>
#include <tuple>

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
    // All groups start at 0x80 and all G numbers at group 255; a test that needs a G code active
    // maps it to a group and sets that group's entry.
    for (u32 g = 0; g < kGroupCount; ++g) Ch().activeG[g] = 0x80;
    for (u32 n = 0; n < 128; ++n) md.SetB(kmsd::B_groupOfG + n, 255);
  }
};

TEST_F(OperatingTest, FeedOverrideStepsThroughTheTableUpToItsMaximum) {
  // 65000 steps up and 65001 steps down through the table at ten times its entries (1000 to 1200,
  // 1000 to 500), staying at the 1200 maximum. Other values are set directly and capped, so 1500
  // gives 1200 and 800 stays 800.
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
  // Bit 0x80 is the automatic-mode state, which uses the programmed speed.
  Ch().stateBits = 0x80;
  // 50 is raised to the gear minimum of 100 and queued as an 'S' frame whose speed sits at offset
  // 6.
  link_SendSpindleSpeed(50);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(Letters(q), "S");
  EXPECT_EQ(plat::GetI32(q[0].data() + 6), 100);
  // 4000 exceeds the 3000 maximum: nothing is queued and the alarm is raised, yet the programmed
  // speed is still stored.
  link_SendSpindleSpeed(4000);
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  EXPECT_TRUE(HasAlarm(ALARM_SPEED_ABOVE_GEAR));
  EXPECT_EQ(Ch().programmedSpeed[0], 4000);
}

TEST_F(OperatingTest, SpindleDirectionGoesToTheControllerOnlyWhenConfigured) {
  // With configuration flag 0x02 clear, no direction frame is queued.
  link_SendSpindleDirection(3);
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  Ch().md.SetW(kmsd::W_configFlags, 0x02);
  // M3, M4 and M5 give 'SR', 'SL' and 'H0', and M19 gives no frame.
  for (u8 m : {3, 4, 5, 19}) link_SendSpindleDirection(m);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0], (Bytes{6, kAc, kPc, 'M', 'S', 'R'}));
  EXPECT_EQ(q[1], (Bytes{6, kAc, kPc, 'M', 'S', 'L'}));
  EXPECT_EQ(q[2], (Bytes{6, kAc, kPc, 'M', 'H', '0'}));
}

TEST_F(OperatingTest, MWordNeedsAnIndexAndAnInRangeNumber) {
  // Only M numbers with an index entry are sent; 300 & 0xFF = 44 has one, so only the range check
  // can refuse 300.
  Ch().md.SetB(kmsd::B_mIndexOfNumber + 8, 8);
  Ch().md.SetB(kmsd::B_mIndexOfNumber + 44, 44);
  link_SendPlcM(300);  // low byte 44 must not pass for M44
  EXPECT_TRUE(SentFrames().empty());
  link_SendPlcM(8);
  // The M word goes directly to the PLC as 'S','M' and its number, and is recorded as the active
  // M.
  EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{7, kPlc, kPc, 'S', 'M', 8, 0}}));
  EXPECT_EQ(Ch().activeM[0], 8);
}

TEST_F(OperatingTest, IncrementOfAnOpenAxisAddsNothingAndBadAxesAreSkipped) {
  Ch().stateBits = 0x04;
  Ch().machinePosition[0] = 1000;
  // Axis 0 with +500 and axis byte 9 with 1; axis 9 lies outside mask 0x77 and is skipped.
  Bytes first = Cat({{0}, I32(500), {9}, I32(1)});
  link_QueueIncrement(first.data(), static_cast<u8>(first.size()));
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(q.size(), 1u);
  // The target is the machine position plus the increment, 1000 + 500 = 1500.
  EXPECT_EQ(q[0], Cat({{11, kAc, kPc, 'G', 1, 'T', 0}, I32(1500)}));
  EXPECT_TRUE(Ch().statusFlags & 0x800);
  // With bit 0x80 in axis 0's byte, nothing is queued and the stored target stays 1500.
  Bytes again = Cat({{0x80}, I32(500)});
  link_QueueIncrement(again.data(), static_cast<u8>(again.size()));
  EXPECT_TRUE(QueuedFrames(g_acCommandQueue[0]).empty());
  EXPECT_EQ(g_incState[0].target[0], 1500);
}

TEST_F(OperatingTest, ReferenceRunClearsTheAxesAndQueuesFeedAndFrame) {
  Ch().statusFlags = 0x07;
  Ch().md.SetL(kmsd::L_referenceFeed, 1000);
  Ch().sd.setReferencePosition(1, 777);
  // 0x0A selects axes 1 and 3; axis 3 is not in mask 0x77, so only axis 1 leaves the status flags,
  // 0x07 becoming 0x05.
  link_StartReferenceRun(0x0A);  // axis 3 is not present
  EXPECT_EQ(Ch().statusFlags & 0x0F, 0x05);
  EXPECT_EQ(Ch().busy, 2);
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(Letters(q), "Fr");
  // The 'r' frame ends with axis 1's reference position, 777.
  EXPECT_EQ(q[1], Cat({{10, kAc, kPc, 'r', 0, 1}, I32(777)}));
}

// What a mode change does to the channel first: 'T' (the reset event to the
// PLC), 'I' (NC stop: the controller is halted) or nothing.
TEST_F(OperatingTest, ModeChangeResetsOrStopsTheChannelByItsTable) {
  struct Case {
    u8 from, to;
    bool running, spindleStopped, jog, incrementMove;
    u8 b1489, b1490;
    char first;
  };
  const Case cases[] = {
      {64, 32, false, true, false, false, 0, 0, 'T'},     {64, 161, true, false, false, false, 0x20, 0, 'T'},
      {64, 0, true, false, false, false, 0, 0, 'T'},      {64, 0, true, false, false, false, 0x20, 0, 'I'},
      {64, 0, false, false, false, false, 0, 0, 'T'},     {64, 0, false, true, false, false, 0, 0, 0},
      {32, 0, false, false, false, false, 0, 0, 0},       {32, 100, false, false, false, false, 0, 0x10, 'T'},
      {32, 64, false, false, false, false, 0, 0, 'T'},    {0, 32, false, true, false, false, 0, 0, 'T'},
      {0, 100, false, false, false, false, 0, 0, 0},      {0, 100, false, false, true, false, 0, 0, 'T'},
      {0, 64, true, false, false, false, 0, 0, 0},        {0, 64, false, true, true, false, 0, 0, 'T'},
      {0, 64, false, false, false, false, 0, 0, 'T'},     {100, 161, false, true, false, false, 0, 0, 'T'},
      {100, 0, false, false, true, false, 0, 0, 0},       {100, 120, false, false, false, true, 0, 0, 'T'},
      {100, 64, false, true, false, false, 0, 0, 0},      {100, 64, false, false, false, false, 0, 0, 'T'},
      {161, 32, false, false, false, false, 0, 0, 0},     {32, 32, false, false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // Each case starts from a fresh fixture so no state from an earlier mode change carries over.
    TearDown(), SetUp();
    ChannelRecord& ch = Ch();
    SetMdByte(kmsd::B_groupOfG2 + 5, 2);
    SetMdByte(kmsd::B_dialectOptions + 4, c.b1489);
    SetMdByte(kmsd::B_dialectOptions + 5, c.b1490);
    // G2 entry 5 is mapped to group 2, and activeG2[2] is 5 in the spindle-stopped cases and 3
    // otherwise.
    ch.activeG2[2] = c.spindleStopped ? 5 : 3;
    ch.operatingMode = c.from;
    // State 0x40 plus 0x01 when running or 0x02 when not.
    ch.stateBits = static_cast<u8>(0x40 | (c.running ? 0x01 : 0x02));
    ch.jogPlusAxes = c.jog ? 1 : 0;
    ch.statusFlags = c.incrementMove ? 0x800 : 0;
    g_linkFlags = LINK_BUS_READY;
    // Targets of 32 and above other than 64 go as mode class 0x80, the rest as 0x40.
    link_ChangeOperatingMode(c.to >= 32 && c.to != 64 ? 0x80 : 0x40, c.to);
    std::vector<Bytes> sent = SentFrames();
    // Only the first 'T' or 'I' among the sent frames counts; 0 means neither was sent.
    char first = 0;
    for (const Bytes& f : sent)
      if (f[frame::kLetter] == 'T' || f[frame::kLetter] == 'I') {
        first = static_cast<char>(f[frame::kLetter]);
        break;
      }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(ch.operatingMode, c.to);
  }
}

TEST_F(OperatingTest, FeedAboveItsLimitRaisesAlarm126AndKeepsTheOldFeed) {
  struct Case {
    const char* name;
    u8 state;
    u16 control, w1;
    bool g94;
    i32 feed;
    bool refused;
    u8 code;
  };
  // Automatic feed per minute is capped by the 100000 maximum, and feed per revolution is not
  // capped. PLC bit 0x01 in plcSignals[1] brings its own limit, which the cases place between
  // 150000 and 200001. Manual feed is capped at 3000 when referenced (0x04) and 1000 when not, and
  // a reference run (control 0x40) lifts that cap but not the PLC's.
  const Case cases[] = {
      {"automatic, feed per minute, at the maximum", 0x80, 0, 0, true, 100000, false, 94},
      {"automatic, feed per minute, above it", 0x80, 0, 0, true, 100001, true, 0},
      {"automatic, feed per revolution, not limited", 0x80, 0, 0, false, 900000, false, 95},
      {"automatic, the PLC's limit replaces the maximum", 0x80, 0, 0x01, false, 200001, true, 0},
      {"automatic, below the PLC's limit in feed per minute", 0x80, 0, 0x01, false, 150000, false, 94},
      {"manual, referenced", 0x44, 0, 0, true, 3001, true, 0},
      {"manual, not referenced", 0x40, 0, 0, true, 1001, true, 0},
      {"manual, not referenced, at its limit", 0x40, 0, 0, true, 1000, false, 94},
      {"manual, a reference run is not limited", 0x40, 0x40, 0, true, 9000, false, 94},
      {"manual, the PLC's limit holds in a reference run", 0x40, 0x40, 0x01, true, 200001, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    ChannelRecord& ch = Ch();
    SetMdByte(kmsd::B_groupOfG + 94, 3);
    SetMdByte(kmsd::B_groupOfG + 95, 3);
    ch.activeG[3] = c.g94 ? 94 : 95;
    ch.md.SetL(kmsd::L_maxFeed, 100000);
    ch.md.SetL(kmsd::L_jogFeedReferenced, 3000);
    ch.md.SetL(kmsd::L_jogFeedUnreferenced, 1000);
    ch.stateBits = c.state;
    ch.controlFlags = c.control;
    ch.plcSignals[1] = c.w1;
    ch.programmedFeed = ch.jogFeed = 7;
    ch.feedOverride = 500;
    link_SendFeed(c.feed);
    EXPECT_EQ(HasAlarm(126), c.refused);
    std::vector<Bytes> queued = QueuedFrames(g_acCommandQueue[0]);
    // The stored feed is the programmed one in automatic mode (0x80) and the jog feed otherwise.
    i32& stored = c.state & 0x80 ? ch.programmedFeed : ch.jogFeed;
    if (c.refused) {
      EXPECT_TRUE(queued.empty());
      if (!c.control) {
        EXPECT_EQ(stored, 7);  // (the alarm's reset ends a reference run)
      }
      continue;
    }
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0][frame::kPcData], c.code);
    EXPECT_EQ(plat::GetI32(queued[0].data() + 5), c.feed);
    EXPECT_EQ(stored, c.feed);
    // With an override of 500 the effective feed is half the sent feed.
    EXPECT_EQ(ch.effectiveFeed, c.feed / 2);
  }
}

TEST_F(OperatingTest, IncrementSequenceSkipsZeroWhenItWraps) {
  Ch().stateBits = 0x04;
  Ch().statusFlags = 0x800;  // an increment move goes on
  // Sequence 255 wraps past 0 to 1, while the queued frame still carries 255.
  g_incState[0].seq = 255;
  g_incState[0].tag[0] = 0;
  Bytes step = Cat({{0}, I32(10)});
  link_QueueIncrement(step.data(), static_cast<u8>(step.size()));
  EXPECT_EQ(g_incState[0].seq, 1) << "0 is the marker of no block";
  std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][frame::kPcData], 255);
}

TEST_F(OperatingTest, ConstantCuttingSpeedIsNeitherRaisedNorRefusedByTheGear) {
  Ch().md.SetL(kmsd::L_spindleMinPerGear, 100);
  Ch().md.SetL(kmsd::L_spindleMaxPerGear, 3000);
  // G96 is mapped to group 4 and made active, so both 50 and 4000 pass unchanged with 96 as the
  // frame's data byte.
  Ch().md.SetB(kmsd::B_groupOfG + 96, 4);
  Ch().activeG[4] = 96;
  Ch().stateBits = 0x80;
  for (i32 speed : {50, 4000}) {
    link_SendSpindleSpeed(speed);
    std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
    ASSERT_EQ(Letters(q), "S");
    EXPECT_EQ(q[0][frame::kPcData], 96);
    EXPECT_EQ(plat::GetI32(q[0].data() + 6), speed);
  }
  EXPECT_FALSE(HasAlarm(ALARM_SPEED_ABOVE_GEAR));
}

TEST_F(OperatingTest, ModeChangeSendsTheSpeedAndFeedOfTheNewMode) {
  Ch().md.SetL(kmsd::L_spindleMaxPerGear, 30000);
  Ch().md.SetL(kmsd::L_maxFeed, 5000000);
  Ch().md.SetL(kmsd::L_jogFeedUnreferenced, 5000000);
  Ch().programmedSpeed[0] = 1200;
  Ch().manualSpeed[0] = 800;
  Ch().programmedFeed = 30000;
  Ch().jogFeed = 2000;
  for (auto [modeClass, mode, speed, feed] : {std::tuple<u8, u8, i32, i32>{0x80, 32, 1200, 30000}, {0x40, 0, 800, 2000}}) {
    SCOPED_TRACE(int(mode));
    // The state starts in the other mode class, so the call itself switches classes.
    Ch().stateBits = static_cast<u8>(modeClass == 0x80 ? 0x42 : 0x82);
    Ch().operatingMode = 200;  // no reset either way
    link_ChangeOperatingMode(modeClass, mode);
    std::vector<Bytes> q = QueuedFrames(g_acCommandQueue[0]);
    // Automatic sends the programmed speed and feed (1200, 30000), and manual sends the manual
    // speed and jog feed (800, 2000).
    ASSERT_EQ(Letters(q), "SF");
    EXPECT_EQ(plat::GetI32(q[0].data() + 6), speed);
    EXPECT_EQ(plat::GetI32(q[1].data() + 5), feed);
    EXPECT_EQ(Ch().stateBits & 0xC0, modeClass);
  }
}

}  // namespace
