/*
 * Drives the emulator's command side: each test sends a host command through SendACCommand
 * followed by one Heartbeat, then inspects the channel's IPO_DATA or the messages queued for the
 * host. CmdEmu opens protected members and exposes per-channel interpolation data, pending resets
 * and queued NC blocks, so tests can set state directly before a command. The fixture writes a
 * host INI and a lathe machine file with two channels. Set-up gets no command interface, so
 * messages stay queued; Fetch drains them, which is why tests call it before the command whose
 * messages they count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/acemu.h"
#include "axis_sim/tests/base_only.h"
#include "platform/sys/bytes.h"

namespace acemu_test {
namespace {

// Test view of CACemu: the using declarations make protected members callable, and the accessors
// return per-channel internal state by reference or by count.
class CmdEmu : public CACemu {
 public:
  using CACemu::GetNextOvStep;
  using CACemu::ProcessMCode;
  using CACemu::Reset;
  using CACemu::SetMasterSpindle;
  // Returns a reference, so a test can change a channel's data before a command, while Channel(c)
  // is used to read it back.
  IPO_DATA& Ipo(int c) { return ipo_[c]; }
  bool ResetPending(int c) const { return resetPending_[c] != 0; }
  size_t QueuedBlocks(int c) const { return ncBlocks_[c].size(); }
};

// Channel 0 has four axis connections, a five-step feed override table and JogFeedMax 0.5; channel
// 1 has one connection and the table 0, 1000, 1200. Axis 2 is a spindle with 1 to 50 at gear 0 and
// 2 to 30 at gear 1, and axis 3 is rotary.
constexpr const char* kLathe =
    "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection02=1\r\nAxisConnection06=2\r\nAxisConnection07=3\r\n"
    "FeedOverrideTable=0,10,50,100,1000\r\nJogFeedMax=0.5\r\n"
    "[Channel1]\r\nAxisConnection00=0\r\nFeedOverrideTable=0,1000,1200\r\n"
    "[Axis]\r\nAxisCount=4\r\nAxisType2=SPINDLE\r\nAxisType3=ROTATION\r\nMaxSpeed2_0=50\r\nMinSpeed2_0=1\r\n"
    "MaximumGear2=1\r\nMaxSpeed2_1=30\r\nMinSpeed2_1=2\r\n";

class Commands : public ::testing::Test {
 protected:
  // Starts without extra instance keys; a test that needs KeepSandFatM30 calls Start again with
  // it.
  void SetUp() override { Start(""); }
  void TearDown() override { CoFactory::DeleteInstance(); }

  void Start(const std::string& instanceKeys) {
    // The extra keys go into the instance section, ahead of the machine section.
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=L\r\n" +
                               instanceKeys + "[Host\\AC1\\L]\r\nNcChannels=2\r\n");
    dir_.Write("L.msd", std::string(kLathe) + "[Channel0]\r\nAxisConnection06=2\r\n");
    // Variables give the machine its two channels; without a command
    // interface the messages stay queued for the test to fetch.
    vars_.Define("AC1");
    CoConfiguration root(&store_, "Host");
    ac_.Setup(root, "AC1", "", "", "", nullptr, nullptr, nullptr, nullptr, &vars_, nullptr, nullptr);
    // Drains what set-up queued, so each test starts from an empty queue.
    Fetch();
  }

  std::vector<Msg> Fetch() { return FetchMessages(ac_); }
  std::vector<unsigned> Codes() {
    std::vector<unsigned> out;
    for (const Msg& m : Fetch()) out.push_back(m.code);
    return out;
  }
  // Each command is followed by exactly one Heartbeat; effects deferred to a later heartbeat need
  // another explicit call.
  void Command(unsigned code, int value, std::vector<u8> data = {}) {
    ac_.SendACCommand(code, value, static_cast<int>(data.size()), data.data());
    ac_.Heartbeat();
  }
  // Returns the double's 8 bytes followed by extra zero bytes, where tests place a spindle number
  // or a flag byte.
  static std::vector<u8> Double(double v, int extra = 0) {
    std::vector<u8> d(8 + extra);
    plat::PutF64(d.data(), v);
    return d;
  }

  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostVariables vars_;
  CmdEmu ac_;
};

// Traced results: up from 1000 gives 0xFFFF, down from 1000 gives 100, down from 5 or from 0 gives
// 0, and up from 50 gives 100, the next larger entry.
TEST_F(Commands, OverrideSteps) {
  const u16 table[] = {0, 10, 50, 100, 1000, 0xFFFF};
  EXPECT_EQ(ac_.GetNextOvStep(table, 6, 1000, 1), 0xFFFF);
  EXPECT_EQ(ac_.GetNextOvStep(table, 6, 1000, -1), 100);
  EXPECT_EQ(ac_.GetNextOvStep(table, 6, 5, -1), 0);
  EXPECT_EQ(ac_.GetNextOvStep(table, 6, 0, -1), 0);
  EXPECT_EQ(ac_.GetNextOvStep(table, 6, 50, 1), 100);
  const u16 low[] = {0, 10};
  EXPECT_EQ(ac_.GetNextOvStep(low, 2, 50, -1), 0xFFFF);  // every entry below

  Command(0x6801, -1 + 0);  // negative value, h = -1: step down from 1000
  EXPECT_EQ(ac_.Channel(0).feedOverride, 100);
  Command(0x6801, static_cast<int>(0xFFFF0000u | 0));  // h = -1 again
  EXPECT_EQ(ac_.Channel(0).feedOverride, 50);
  Fetch();
  // The high half 900 sets the speed override of both channels. Each channel queues a 0x80B whose
  // value is its channel number plus 900 << 16.
  Command(0x6802, 900 << 16);
  EXPECT_EQ(ac_.Channel(0).speedOverride, 900);
  EXPECT_EQ(ac_.Channel(1).speedOverride, 900);
  std::vector<Msg> got = Fetch();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 0x80Bu);
  EXPECT_EQ(got[0].value, 0 + (900 << 16));
  EXPECT_EQ(got[1].value, 1 + (900 << 16));
}

TEST_F(Commands, JogOnlyWhileIdleOrStopped) {
  // The data is pairs of axis and direction. (0, 1) sets bit 0 of jogPositive, giving 1, and (2,
  // -1) sets bit 2 of jogNegative, giving 4. The pair (0, 0) then clears axis 0.
  Command(0x6800, 0, {0, 1, 2, static_cast<u8>(-1)});
  EXPECT_EQ(ac_.Channel(0).jogPositive, 1u);
  EXPECT_EQ(ac_.Channel(0).jogNegative, 4u);
  Command(0x6800, 0, {0, 0});
  EXPECT_EQ(ac_.Channel(0).jogPositive, 0u);

  // While the channel runs, a jog is ignored; with stop also set it applies, and axis 1 gives 2.
  ac_.Ipo(0).run = 1;
  Command(0x6800, 0, {1, 1});
  EXPECT_EQ(ac_.Channel(0).jogPositive, 0u);
  ac_.Ipo(0).stop = 1;
  Command(0x6800, 0, {1, 1});
  EXPECT_EQ(ac_.Channel(0).jogPositive, 2u);
}

TEST_F(Commands, NcStartWhileJoggingResets) {
  Command(0x6800, 0, {0, 1});
  Command(0x6814, 0);  // resets: 0x6004 runs in the next heartbeat
  EXPECT_EQ(ac_.Channel(0).run, 0);
  ac_.Heartbeat();
  std::vector<unsigned> codes = Codes();
  // Message 13 comes from that deferred reset, which also ends the jog and leaves a reset pending.
  EXPECT_NE(std::find(codes.begin(), codes.end(), 13u), codes.end());
  EXPECT_EQ(ac_.Channel(0).jogPositive, 0u);
  EXPECT_TRUE(ac_.ResetPending(0));

  Command(0x5000, 0);  // a full reset clears the pending reset
  EXPECT_FALSE(ac_.ResetPending(0));
  std::vector<Msg> got = Fetch();
  auto consumed = std::find_if(got.begin(), got.end(), [](const Msg& m) { return m.code == 0x800; });
  ASSERT_NE(consumed, got.end());
  // The block-consumed message carries -1 as its 32-bit block number.
  EXPECT_EQ(plat::GetI32(consumed->data.data()), -1);

  // With no jog active, NC start runs the channel and queues exactly 0x806 then 0x807.
  Command(0x6814, 0);
  EXPECT_EQ(ac_.Channel(0).run, 1);
  EXPECT_EQ(Codes(), (std::vector<unsigned>{0x806, 0x807}));
}

TEST_F(Commands, ProgrammedSpeedAndJogFeed) {
  // Constant surface speed is switched on first, so the check below shows the 8-byte command
  // turned it off.
  ac_.Ipo(0).constantSurfaceSpeed = 1;
  Command(0x6811, 0, Double(80.0));  // 8 bytes: master spindle, constant surface speed off
  EXPECT_EQ(ac_.Channel(0).constantSurfaceSpeed, 0);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 50.0);  // limited to the host maximum
  Command(0x6811, 0, Double(0.5));
  // 0.5 is below the machine minimum of 1 at gear 0 and is raised to 1.0.
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 1.0);
  // A spindle number the channel does not have changes nothing.
  const auto bytes = [this] {
    // A raw snapshot of the whole IPO_DATA, compared byte for byte, so that any change at all
    // fails.
    const auto* p = reinterpret_cast<const u8*>(&ac_.Channel(0));
    return std::vector<u8>(p, p + sizeof(IPO_DATA));
  };
  const std::vector<u8> before = bytes();
  // kSpindles, a negative number and the largest i16 each lie outside the valid spindle indices.
  for (i16 spindle : {i16(kSpindles), i16(-2), i16(0x7FFF)}) {
    std::vector<u8> other = Double(70.0, 2);
    plat::PutU16(other.data() + 8, static_cast<u16>(spindle));
    Command(0x6811, 0, other);
    EXPECT_TRUE(bytes() == before) << spindle;
  }

  Command(0x6810, 0, Double(3.0));
  EXPECT_EQ(ac_.Channel(0).jogFeed, 0.5);  // "JogFeedMax"
  // A ninth byte of 1 makes 0x580A switch to feed per revolution, and the jog feed 3.0 is then
  // kept as sent.
  std::vector<u8> perRev = Double(3.0, 1);
  perRev[8] = 1;
  Command(0x580A, 0, perRev);
  EXPECT_EQ(ac_.Channel(0).feedPerRevolution, 1);
  EXPECT_EQ(ac_.Channel(0).jogFeed, 3.0);
}

TEST_F(Commands, SwitchesAndQuery) {
  Fetch();
  // 0x680E switches dry run on with a report, and the repeat reports nothing. The toggle 0x680D
  // then switches it off with a second report.
  Command(0x680E, 0);
  Command(0x680E, 0);  // no change: no message
  Command(0x680D, 0);  // toggle: off
  std::vector<unsigned> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x810u), 2);  // the feed report follows the dry run
  EXPECT_EQ(ac_.Channel(0).dryrun, 0);
  // Value 1 addresses channel 1 for block skip on.
  Command(0x6817, 1);
  EXPECT_EQ(ac_.Channel(1).blockSkip, 1);
  // The three queued messages come in command order: the block-skip report 0x81E, message 28 for
  // 0x6014, and 0x80C with 12 in its high half.
  Command(0x6014, 0);
  Command(0x6806, 0 + (12 << 16));
  std::vector<Msg> got = Fetch();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].code, 0x81Eu);
  EXPECT_EQ(got[1].code, 28u);
  EXPECT_EQ(got[2].code, 0x80Cu);
  EXPECT_EQ(got[2].value, 12 << 16);
}

TEST_F(Commands, MFunctionMessages) {
  ac_.ProcessMCode(0, 120, 1);  // not the master spindle, no group
  // M120 on spindle 1 queues only 0x855, whose first data word is 0.
  std::vector<Msg> got = Fetch();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0x855u);
  EXPECT_EQ(plat::GetU16(got[0].data.data()), 0);
  ac_.ProcessMCode(0, 130, 1);
  got = Fetch();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0x837u);

  // M3 on spindle 0 sets direction 1 and activeM[1] to 3, and queues four messages in a fixed
  // order.
  ac_.ProcessMCode(0, 3, 0);
  EXPECT_EQ(ac_.Channel(0).spindleDirection[0], 1);
  EXPECT_EQ(ac_.Channel(0).activeM[1], 3);
  EXPECT_EQ(Codes(), (std::vector<unsigned>{0x837, 0x855, 0x81C, 0x842}));

  ac_.ProcessMCode(0, 4, 1);  // spindle 1 is on a rotary machine axis
  got = Fetch();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1].code, 0x7081u);
  EXPECT_EQ(got[1].value, 4);
}

TEST_F(Commands, MasterSpindleMustExist) {
  // Master spindle 4 does not exist: 0x707A is queued with 4 and a reset is left pending.
  ac_.SetMasterSpindle(0, 4);
  std::vector<Msg> got = Fetch();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].code, 0x707Au);
  EXPECT_EQ(got[0].value, 4);
  EXPECT_TRUE(ac_.ResetPending(0));

  // Channel 1 has no spindle: its resets do not loop on the master spindle.
  ac_.Reset(0, 1);
  // The reset of channel 1 queues 0x707A exactly once.
  got = Fetch();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0x707Au);
}

TEST_F(Commands, ProgramEndKeepsSandFOnlyWhenAsked) {
  ac_.Ipo(0).progFeed = 0.2;
  ac_.Ipo(0).progSpeed[0] = 20.0;
  // Reset type 2 clears F and S and queues message 13 with value 2 and block 0 in its data.
  ac_.Reset(2, 0);
  EXPECT_EQ(ac_.Channel(0).progFeed, 0.0);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 0.0);
  std::vector<Msg> got = Fetch();
  auto thirteen = std::find_if(got.begin(), got.end(), [](const Msg& m) { return m.code == 13; });
  ASSERT_NE(thirteen, got.end());
  EXPECT_EQ(thirteen->value, 2);
  EXPECT_EQ(plat::GetI32(thirteen->data.data()), 0);

  // With KeepSandFatM30=ON in the instance section, the same reset keeps both values.
  Start("KeepSandFatM30=ON\r\n");
  ac_.Ipo(0).progFeed = 0.2;
  ac_.Ipo(0).progSpeed[0] = 20.0;
  ac_.Reset(2, 0);
  EXPECT_EQ(ac_.Channel(0).progFeed, 0.2);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 20.0);
}

TEST_F(Commands, ResetCommandClearsTheChannel) {
  IPO_DATA& ipo = ac_.Ipo(0);
  ipo.programEnd = 1;
  ipo.jogPositive = 3;
  ipo.progFeed = 0.5;
  ipo.blockSearch = 1;
  // The reset clears program end, jog and feed, and leaves a reset pending. Message 13 carries -1,
  // written as four 0xFF bytes, followed by 0x80E with value 0, then 0x817 and 0x816.
  Command(0x6004, 0);
  EXPECT_EQ(ac_.Channel(0).programEnd, 0);
  EXPECT_EQ(ac_.Channel(0).jogPositive, 0u);
  EXPECT_EQ(ac_.Channel(0).progFeed, 0.0);
  EXPECT_TRUE(ac_.ResetPending(0));
  std::vector<Msg> got = Fetch();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].code, 13u);
  EXPECT_EQ(got[0].data, (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(got[1].code, 0x80Eu);
  EXPECT_EQ(got[1].value, 0);
  EXPECT_EQ(got[2].code, 0x817u);
  EXPECT_EQ(got[3].code, 0x816u);
}

TEST_F(Commands, SpeedOfANamedSpindleAndHostLimitsAtItsGear) {
  std::vector<u8> d = Double(20.0, 2);
  // Spindle number 1 follows the speed in the ninth and tenth bytes.
  plat::PutI16(d.data() + 8, 1);
  Command(0x6811, 0, d);
  EXPECT_EQ(ac_.Channel(0).progSpeed[1], 25.0);  // spindle 1 runs between the default 25 and 25
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 0.0);

  // gear[6] = 1 sends the following limits to index 1 of hostMaxSpeed[0]. There, 25 is kept, 35 is
  // capped to the machine's 30 and a minimum of 1 is raised to 2.
  ac_.Ipo(0).gear[6] = 1;
  Command(0x5809, 0, Double(25.0));
  EXPECT_EQ(ac_.Channel(0).hostMaxSpeed[0][1], 25.0);
  Command(0x5809, 0, Double(35.0));  // above the machine's 30 at gear 1
  EXPECT_EQ(ac_.Channel(0).hostMaxSpeed[0][1], 30.0);
  Command(0x5808, 0, Double(1.0));   // below the machine's 2 at gear 1
  EXPECT_EQ(ac_.Channel(0).hostMinSpeed[0][1], 2.0);
  EXPECT_EQ(ac_.Channel(0).hostMaxSpeed[0][0], 50.0);  // gear 0 untouched
  std::vector<u8> s1 = Double(20.0, 2);
  plat::PutI16(s1.data() + 8, 0);
  Command(0x6811, 0, s1);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 20.0);
  Fetch();
  plat::PutI16(s1.data() + 8, 4);  // no spindle 4: nothing happens
  Command(0x6811, 0, s1);
  EXPECT_TRUE(Fetch().empty());
  // With 1 in the high half, the maximum-speed command queues a single 0x833 report.
  Command(0x5809, 1 << 16, Double(25.0));
  std::vector<Msg> limits = Fetch();
  ASSERT_EQ(limits.size(), 1u);
  EXPECT_EQ(limits[0].code, 0x833u);
}

TEST_F(Commands, AxisOperationBlockGoesFirst) {
  // M52 adds exactly one NC block to channel 0's queue.
  ac_.ProcessMCode(0, 52, 0);
  EXPECT_EQ(ac_.QueuedBlocks(0), 1u);
}

// A channel the machine does not have addresses channel 0.
TEST_F(Commands, ChannelBeyondTheCountIsChannelZero) {
  struct Case {
    int value, channel;
  } cases[] = {{1, 1}, {2, 0}, {7, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Both stops are cleared before each case, so only the addressed channel can show 1; values 2
    // and 7 exceed the two channels and fall to channel 0.
    ac_.Ipo(0).stop = ac_.Ipo(1).stop = 0;
    Command(0x680C, c.value);
    EXPECT_EQ(ac_.Channel(c.channel).stop, 1);
    EXPECT_EQ(ac_.Channel(1 - c.channel).stop, 0);
  }
}

// A toggle always reports; on and off report only a change. Each switch
// has its commands (toggle, on, off) and its report.
TEST_F(Commands, SwitchReportsOnChange) {
  struct Switch {
    unsigned toggle, report;
    // A pointer to the IPO_DATA member the switch sets, so one loop checks all three switches.
    i32 IPO_DATA::*flag;
  } switches[] = {{0x680D, 0x810, &IPO_DATA::dryrun},
                  {0x6816, 0x81E, &IPO_DATA::blockSkip},
                  {0x6819, 0x81F, &IPO_DATA::optionalStop}};
  // The offset is added to the toggle code: 0 toggles, 1 switches on, 2 switches off. The steps go
  // on, on again (no report), off, off again (no report), then two toggles that both report.
  struct Step {
    unsigned offset;
    int on;
    bool reported;
  } steps[] = {{1, 1, true}, {1, 1, false}, {2, 0, true}, {2, 0, false}, {0, 1, true}, {0, 0, true}};
  Fetch();
  for (const Switch& sw : switches) {
    for (const Step& s : steps) {
      unsigned code = sw.toggle + s.offset;
      SCOPED_TRACE(testing::Message() << std::hex << code);
      Command(code, 0);
      EXPECT_EQ(ac_.Channel(0).*sw.flag, s.on);
      std::vector<unsigned> codes = Codes();
      EXPECT_EQ(std::count(codes.begin(), codes.end(), sw.report), s.reported ? 1 : 0);
    }
  }
}

// A full reset stops the spindles (M4 becomes M5) and clears S and F; with
// KeepSandFatM30 only a reset of every channel does.
TEST_F(Commands, FullResetClearsSandFUnlessKeptForOneChannel) {
  struct Case {
    const char* keys;
    int channel;
    bool kept;
  } cases[] = {{"", 0, false}, {"KeepSandFatM30=ON\r\n", 0, true}, {"KeepSandFatM30=ON\r\n", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << c.channel);
    Start(c.keys);
    // Speed 20 on the master spindle, M4 through the high half of 0x6813, and a feed of 0.2 set
    // directly.
    Command(0x6811, 0, Double(20.0));
    Command(0x6813, 4 << 16);
    ac_.Ipo(0).progFeed = 0.2;
    Fetch();
    // Channel 0 resets one channel, and -1 resets every channel.
    Command(0x5000, c.channel);
    std::vector<unsigned> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x817u), c.kept ? 0 : c.channel == -1 ? 2 : 1);  // per channel
    EXPECT_EQ(ac_.Channel(0).activeM[1], c.kept ? 4 : 5);
    EXPECT_EQ(ac_.Channel(0).progSpeed[0], c.kept ? 20.0 : 0.0);
    EXPECT_EQ(ac_.Channel(0).progFeed, c.kept ? 0.2 : 0.0);
  }
}

// When a channel finds no next step, the command ends there: the channels
// behind it keep their override.
TEST_F(Commands, OverrideStepWithoutNextEndsForEveryChannel) {
  Fetch();
  Command(0x6801, static_cast<int>(0xFFFE0000u));  // up: none above 1000 in channel 0
  EXPECT_EQ(ac_.Channel(0).feedOverride, 1000);
  EXPECT_EQ(ac_.Channel(1).feedOverride, 1000);
  EXPECT_TRUE(Fetch().empty());
  // 100 << 16 sets both overrides to 100, so the next step up finds 1000 in both tables. Before
  // this, channel 1's 1200 was never reached because channel 0 had no step above 1000.
  Command(0x6801, 100 << 16);
  Command(0x6801, static_cast<int>(0xFFFE0000u));  // up: every channel has a next
  EXPECT_EQ(ac_.Channel(0).feedOverride, 1000);
  EXPECT_EQ(ac_.Channel(1).feedOverride, 1000);
}

// The operating mode waits while a channel is active and comes when asked
// again with none active.
TEST_F(Commands, OperatingModeIsDeferredWhileAChannelIsActive) {
  // ChannelActive of channel 1 holds back a mode change that addresses channel 0.
  CoSetVar(&vars_, "AC1.ChannelActive", 1, 1);
  Fetch();
  Command(0x6815, 0 + (3 << 16));
  EXPECT_NE(ac_.Channel(0).operatingMode, 3);
  std::vector<unsigned> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x81Du), 0);
  CoSetVar(&vars_, "AC1.ChannelActive", 1, 0);
  Command(0x6815, 0 + (3 << 16));
  EXPECT_EQ(ac_.Channel(0).operatingMode, 3);
  codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x81Du), 1);
  Command(0x6815, 2 + (4 << 16));  // channel 2 of two: channel 0
  EXPECT_EQ(ac_.Channel(0).operatingMode, 4);
}

}  // namespace
}  // namespace acemu_test
