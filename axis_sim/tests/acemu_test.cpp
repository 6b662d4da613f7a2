/*
 * Tests CACemu through TestEmu, which opens its queue and channel state. Each test writes a host
 * INI and, optionally, a machine-data file into a temporary folder and calls Setup; it then reads
 * queued messages with FetchAll, or reads the host's alarms, events and variables after Heartbeat.
 * The tests cover machine-data parsing and defaults, the start-up message sequence, queue fetching
 * and returning, position, feed and M-function reports, and closing. TearDown deletes the core
 * factory instance after each test.
 */
#include "axis_sim/acemu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/tests/base_only.h"
#include "platform/sys/bytes.h"

namespace acemu_test {
namespace {

// The controller with its queue and channel state open to the tests.
class TestEmu : public CACemu {
 public:
  using CACemu::Queue;
  using CACemu::ReceiveACCommand;
  using CACemu::ReturnACBuffer;
  using CACemu::SendError;
  using CACemu::CalculateFeed;
  using CACemu::SendActM;
  using CACemu::SendPositions;
  using CACemu::SendSandF;
  // Channel c's interpolation state, writable so tests can stage motion before calling the
  // reports.
  IPO_DATA& Ipo(int c) { return ipo_[c]; }
  const u8* MGroups() const { return mGroupTable_; }
};

struct GrafHost : CoGrafSimCmdI {
  int BlockFinished(const char*, int, int, const void*) override { return 0; }
  int BlockReceived(const char*, int, int, int, const u8*) override { return 0; }
  // Counts each call and answers with wait.
  int Query(const char*, int, int, int, int) override { return ++queries, wait; }
  int queries = 0;
  int wait = 0;
};

class Emu : public ::testing::Test {
 protected:
  void TearDown() override { CoFactory::DeleteInstance(); }

  // The host's INI (instance AC1, machine `machine`, extra instance keys) and,
  // unless `msd` is null, the machine-data file.
  void Files(const std::string& machine, const char* msd, const std::string& instanceKeys = "") {
    // Instance keys follow the two fixed keys in the section [Host\AC1].
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=" + machine +
                               "\r\n" + instanceKeys);
    if (msd) dir_.Write(machine + ".msd", msd);
  }

  void Setup(bool withVars = true, CoGrafSimCmdI* graf2 = nullptr, const char* hostText = "") {
    // withVars defines the AC1 variables and hands them to Setup; otherwise Setup gets no host
    // variables.
    if (withVars) vars_.Define("AC1");
    CoConfiguration root(&store_, "Host");
    ASSERT_TRUE(ac_.Setup(root, "AC1", "", hostText, "", &cmd_, nullptr, graf2, nullptr, withVars ? &vars_ : nullptr,
                          &texts_, nullptr));
  }

  std::vector<Msg> FetchAll() { return FetchMessages(ac_); }

  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  HostVariables vars_;
  HostTexts texts_;
  TestEmu ac_;
};

TEST(CreateAcInstance, GivesASimulatedControllerTheHostDeletes) {
  AcInterfaceII* ac = CreateAcInstance();
  ASSERT_NE(ac, nullptr);
  auto* base = dynamic_cast<CAcInterfaceBase*>(ac);  // the type identity crosses the library
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetSimulationType(), kAcEmuSimulated);
  int a = 7, b = 9;
  // Index 0 is answered by setting a to 0 and leaving b; index 5 is refused and leaves a alone.
  EXPECT_TRUE(ac->GetExtendedInfo(0, a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 9);
  a = 7;
  EXPECT_FALSE(ac->GetExtendedInfo(5, a, b));
  EXPECT_EQ(a, 7);
  EXPECT_FALSE(ac->ReservedQuery(0, 0, 0));
  delete base;
}

TEST_F(Emu, KeepSandFOnlyForUpperCaseOn) {
  // Only the exact text "ON" keeps S and F; "on" and an empty value do not.
  for (auto [text, keep] : {std::pair{"on", false}, std::pair{"ON", true}, std::pair{"", false}}) {
    Files("M1", "", std::string("KeepSandFatM30=") + text + "\r\n");
    Setup(false);
    EXPECT_EQ(ac_.KeepSandF(), keep) << text;
  }
}

TEST_F(Emu, GraphicHostWithoutVariablesHearsOnlyReady) {
  Files("M1", "");
  GrafHost graf;
  Setup(false, &graf, "3D");
  EXPECT_TRUE(ac_.GraphicHostMode());
  std::vector<Msg> got = FetchAll();
  // The one message is code 1 with value 0x10001; GetACCommand then finds nothing and leaves every
  // output as it was.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 1u);
  EXPECT_EQ(got[0].value, 0x10001);

  unsigned code = 99;
  int value = 98, length = 97;
  EXPECT_FALSE(ac_.GetACCommand(code, value, length, nullptr, 0));
  EXPECT_EQ(code, 99u);
  EXPECT_EQ(value, 98);
  EXPECT_EQ(length, 97);

  ac_.Heartbeat();
  // One heartbeat queries the graphic host once.
  EXPECT_EQ(graf.queries, 1);
}

TEST_F(Emu, MissingMachineDataIsErrorAndTheDefaultsStay) {
  Files("NoSuch", nullptr);
  texts_.texts[900000 + 0x704B] = "Machine data missing";
  Setup();
  const SimChannelData& ch = ac_.MachineData().channel[0];
  // The defaults a missing file leaves in place.
  EXPECT_EQ(ch.rapidFeed, 0.01);
  EXPECT_EQ(ch.maximumFeed, 0.02);
  EXPECT_EQ(ch.swHighLimit[0], 99.0);
  EXPECT_EQ(ch.connectedMask, 0);
  EXPECT_EQ(ch.axisConnection[0], kNotConnected);
  ac_.Heartbeat();  // delivered: an AC error the decoder leaves to the alarm
  ASSERT_FALSE(cmd_.alarms.empty());
  EXPECT_EQ(cmd_.alarms[0].number, 0x704B);
  EXPECT_EQ(cmd_.alarms[0].text, "Machine data missing");
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);
}

// A missing file leaves the machine as an empty file does, with one error
// more: nothing connected, so no axis without a name and no extra alarm at
// a reset.
TEST_F(Emu, MissingMachineDataRunsLikeAnEmptyFile) {
  // Sets up a machine, runs one heartbeat, sends command 0x6004 and three more heartbeats, and
  // lists the alarm numbers raised.
  auto alarmsOf = [&](const char* machine, const char* msd) {
    cmd_.alarms.clear();
    Files(machine, msd);
    Setup();
    ac_.Heartbeat();
    ac_.SendACCommand(0x6004, 0, 0, nullptr);
    for (int n = 0; n < 3; ++n) ac_.Heartbeat();
    std::vector<int> numbers;
    for (const Alarm& a : cmd_.alarms) numbers.push_back(a.number);
    return numbers;
  };
  std::vector<int> empty = alarmsOf("Empty", "");
  std::vector<int> missing = alarmsOf("NoSuch", nullptr);
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing[0], 0x704B);
  // After the leading 0x704B the two runs raise the same alarms.
  missing.erase(missing.begin());
  EXPECT_EQ(missing, empty);
}

// Values that are no number (a typo, "nan", "inf") or overflow take the
// key's default: a typo must not connect a slot or switch a limit off.
TEST_F(Emu, UnreadableMachineDataTakesTheDefault) {
  Files("Typo", "[Channel0]\r\nAxisConnection03=abc\r\nAxisConnection00=99999999999999999999\r\n"
                "AxisConnection01=1\r\nAxisConnection02=-1\r\nRapidFeed=nan\r\nMaximumFeed=inf\r\n"
                "JogFeed=fast\r\nSoftwareHighLimit0=nan\r\nSoftwareLowLimit0=-inf\r\nSoftwareHighLimit1=12abc\r\n"
                "[Control]\r\nControlClock=x\r\n");
  Setup(false);
  const SimMachineData& m = ac_.MachineData();
  const SimChannelData& ch = m.channel[0];
  // The text abc, the overflowing number and -1 all leave their slots unconnected; only slot 1 is
  // connected.
  EXPECT_EQ(ch.axisConnection[0], kNotConnected);
  EXPECT_EQ(ch.axisConnection[1], 1);
  EXPECT_EQ(ch.axisConnection[2], kNotConnected);
  EXPECT_EQ(ch.axisConnection[3], kNotConnected);
  EXPECT_EQ(ch.connectedMask, 1 << 1);
  EXPECT_EQ(ch.rapidFeed, 0.01);
  EXPECT_EQ(ch.maximumFeed, 0.02);
  EXPECT_EQ(ch.jogFeed, 0.01);
  EXPECT_EQ(ch.swHighLimit[0], 99.0);
  EXPECT_EQ(ch.swLowLimit[0], -99.0);
  EXPECT_EQ(ch.swHighLimit[1], 12.0);  // the number at the start of the text
  // ControlClock=x keeps the default 2000.
  EXPECT_EQ(m.controlClock, 2000);
}

TEST_F(Emu, MachineDataValues) {
  Files("Mill", "[Control]\r\nPcIrqNumber=9\r\nMaxSpeed=30\r\nSimulatePLC=0\r\n"
                "[Channel0]\r\nRapidFeed=20\r\nDryrunFeed=5\r\nFeedOverrideTable=0, 20;50 100,2500,1200\r\n"
                "AxisConnection03=9\r\nAxisConnection04=7\r\nAxisConnection00=0\r\nAxisConnection06=1\r\n"
                "SoftwareLowLimit0=-5.5\r\nSoftwareHighLimit0=150 ; too far\r\nEnableTransmit=1\r\n"
                "[Channel1]\r\nRapidFeed=0\r\nDryrunFeed=5\r\nSpeedOverrideTable=\r\n"
                "[Channel2]\r\nRapidFeed=0.2\r\nDryrunFeed=5\r\n"
                "[Axis]\r\nAxisCount=3\r\nAxisType2=SRRotation\r\nAxisType1=Spindle ; main\r\n"
                "StepsPerRevolution0=1000\r\nSpindleSlope0=0.0025\r\nReverseBackLash0=0.0005\r\n"
                "MaximumGear1=1\r\nMaxSpeed1_1=40\r\nInitGear0=2\r\n"
                "[Reference]\r\nRefValueInit0=12.5\r\n");
  Setup();
  const SimMachineData& m = ac_.MachineData();
  // PcIrqNumber 9 is expected as -1.
  EXPECT_EQ(m.pcIrqNumber, -1);
  EXPECT_EQ(m.bothSimulated, 0);
  EXPECT_EQ(m.positionSendCycle, 100);  // the default is clamped too
  const SimChannelData& ch = m.channel[0];
  // RapidFeed 20 is expected as 10.0, and channel 1's RapidFeed 0 as 0.0001.
  EXPECT_EQ(ch.rapidFeed, 10.0);
  EXPECT_EQ(m.channel[1].rapidFeed, 0.0001);
  std::vector<u16> feeds(ch.feedOverrideTable, ch.feedOverrideTable + 7);
  // Commas, semicolons and spaces all separate entries; 2500 is left out, and the checked entries
  // after 1200 are 0xFFFF.
  EXPECT_EQ(feeds, (std::vector<u16>{0, 20, 50, 100, 1200, 0xFFFF, 0xFFFF}));
  // An empty SpeedOverrideTable is expected to start with 500 and 1000.
  EXPECT_EQ(m.channel[1].speedOverrideTable[0], 500);
  EXPECT_EQ(m.channel[1].speedOverrideTable[1], 1000);
  // DryrunFeed 5 is expected as 0.2, the channel's RapidFeed.
  EXPECT_EQ(ac_.Channel(2).dryrunFeed, 0.2);
  // AxisConnection03=9 stays unconnected while AxisConnection04=7 is kept.
  EXPECT_EQ(ch.axisConnection[3], kNotConnected);
  EXPECT_EQ(ch.axisConnection[4], 7);
  EXPECT_EQ(ch.connectedMask, (1 << 0) | (1 << 4) | (1 << 6));
  EXPECT_EQ(ch.swLowLimit[0], -5.5);
  // SoftwareHighLimit0=150 with its trailing comment is expected as 100.0.
  EXPECT_EQ(ch.swHighLimit[0], 100.0);
  EXPECT_EQ(ch.swHighLimit[1], 99.0);
  EXPECT_EQ(m.channel[1].swLowLimit[0], -99.0);
  EXPECT_EQ(ac_.Channel(0).transmitAvailable, 1);
  EXPECT_EQ(m.axis[0].axisType, kAxisLinear);
  // The trailing comment after Spindle does not stop the type from being read.
  EXPECT_EQ(m.axis[1].axisType, kAxisSpindle);
  EXPECT_EQ(m.axis[2].axisType, kAxisRotary);
  EXPECT_EQ(m.axis[0].reverseBackLash, 200);
  // Control MaxSpeed 30 fills the gears; MaxSpeed1_1=40 sets only gear 1 of axis 1.
  EXPECT_EQ(m.axis[1].maxSpeed[0], 30.0);
  EXPECT_EQ(m.axis[1].maxSpeed[1], 40.0);
  EXPECT_EQ(m.axis[2].maxSpeed[1], 30.0);
  EXPECT_EQ(ac_.Channel(0).gear[0], 2);
  // The initial state: connected slots start at their axis's reference value.
  EXPECT_EQ(ac_.Channel(0).actual[0], 12.5);
  EXPECT_EQ(ac_.Channel(0).target[0], 12.5);
  EXPECT_EQ(ac_.Channel(0).hostMaxSpeed[0][1], 40.0);
  EXPECT_EQ(ac_.Channel(0).activeM[1], 5);
  EXPECT_EQ(ac_.Channel(0).feedOverride, 1000);
  // Published software limits.
  EXPECT_EQ(vars_.Double("AC1.SwLowLimit", 0, 0), -5.5);
  EXPECT_EQ(vars_.Double("AC1.SwHighLimit", 2, 15), 99.0);
}

TEST_F(Emu, RotationIsASpindleOnTheTurn417Machine) {
  Files("turn417", "[Axis]\r\nAxisCount=3\r\nAxisType2=SRRotation\r\n");
  Setup(false);
  // The same key read as SRRotation gives a rotary axis on the Mill machine above.
  EXPECT_EQ(ac_.MachineData().axis[2].axisType, kAxisSpindle);
}

TEST_F(Emu, MGroupTable) {
  Files("M1", "");
  Setup(false);
  struct {
    int m, group;
  } cases[] = {{30, 3}, {3, 1}, {19, 1}, {6, 5}, {9, 4}, {39, 2}, {54, 13}, {65, 16}, {93, 11}, {7, 0}, {99, 3}};
  for (auto c : cases) EXPECT_EQ(ac_.MGroups()[c.m], c.group) << c.m;
}

TEST_F(Emu, GetACCommandChecksChannelAndRoom) {
  Files("M1", "");
  Setup(false);
  FetchAll();
  // The channel is the low 16 bits of the value; channel 5 does not exist.
  ac_.Queue(0x805, 5 + (1 << 16));  // channel 5 does not exist
  u8 data[4] = {1, 2, 3, 4};
  ac_.Queue(0x80F, 1, data, 4);
  unsigned code = 0;
  int value = 0, length = 0;
  u8 room[8] = {};
  // The message for channel 5 raises 1001 and is dropped, leaving the 0x80F message.
  EXPECT_FALSE(ac_.GetACCommand(code, value, length, room, sizeof room));
  ASSERT_EQ(cmd_.alarms.size(), 1u);
  EXPECT_EQ(cmd_.alarms[0].number, 1001);
  EXPECT_EQ(ac_.QueuedAcMessages(), 1u);

  EXPECT_FALSE(ac_.GetACCommand(code, value, length, room, 3));  // too small: it stays
  // length still reports the 4 bytes the message needs.
  EXPECT_EQ(length, 4);
  EXPECT_EQ(ac_.QueuedAcMessages(), 1u);
  EXPECT_TRUE(ac_.GetACCommand(code, value, length, room, sizeof room));
  EXPECT_EQ(code, 0x80Fu);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(std::vector<u8>(room, room + length), (std::vector<u8>{1, 2, 3, 4}));
}

TEST_F(Emu, ReturningAMessageOutOfOrderIsError1006) {
  Files("M1", "");
  Setup(false);
  FetchAll();
  ac_.Queue(21, 0);
  ACPC_MESSAGE other;
  other.code = 27;
  // Code 27 is not the head's 21.
  ac_.ReturnACBuffer(&other, 1);
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);  // the head goes all the same
  ac_.ReturnACBuffer(&other, 1);          // empty queue
  ASSERT_EQ(cmd_.alarms.size(), 2u);
  EXPECT_EQ(cmd_.alarms[0].number, 1006);
  EXPECT_EQ(cmd_.alarms[1].number, 1006);
}

TEST_F(Emu, HeartbeatDeliversThroughTheDecoder) {
  Files("M1", "");
  Setup();
  ac_.Heartbeat();  // the start-up messages
  cmd_.events.clear();
  cmd_.alarms.clear();
  ac_.Queue(28, 0);
  // Channel 0's feed override 750 rides in the high half of the value.
  ac_.Queue(0x80A, 0 + (750 << 16));
  ac_.SendError(0x7000, 3);
  ac_.SendError(0x7FFF, 0);  // no AC error: not reported
  ac_.Queue(0x805, 4);       // no such channel
  ac_.Heartbeat();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);
  // Message 28 arrives as event 9.
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "", 9, 0, 0}}));
  EXPECT_EQ(vars_.Int("AC1.FeedOverride", 0), 750);
  ASSERT_EQ(cmd_.alarms.size(), 2u);
  EXPECT_EQ(cmd_.alarms[0].number, 0x7000);
  EXPECT_EQ(cmd_.alarms[1].number, 1001);
}

TEST_F(Emu, PositionReportsOfMovingAndMovedSlots) {
  Files("M1", "");
  Setup(false);
  FetchAll();
  ac_.SendPositions();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);  // nothing moves

  IPO_DATA& ipo = ac_.Ipo(0);
  // Slot 11 moves in the negative direction; slot 2 has just moved.
  ipo.movingNegative = 1 << 11;
  ipo.actual[11] = 0.5;
  ipo.target[11] = 0.25;
  ipo.movedMask = 1 << 2;
  ipo.actual[2] = 3.0;
  ipo.target[2] = 3.0;
  ac_.SendPositions();
  std::vector<Msg> got = FetchAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0x802u);
  // Two entries of 18 bytes each: the slot, the direction as an i8, then doubles from byte 2.
  ASSERT_EQ(got[0].data.size(), 36u);
  const u8* r = got[0].data.data();
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(static_cast<i8>(r[1]), 0);
  EXPECT_EQ(plat::GetF64(r + 2), 3.0);
  EXPECT_EQ(r[18], 11);
  EXPECT_EQ(static_cast<i8>(r[19]), -1);
  // Slot 11's 0.5 is reported as 500.0.
  EXPECT_EQ(plat::GetF64(r + 20), 500.0);
  EXPECT_EQ(plat::GetF64(r + 28), -250.0);
  // The report clears movedMask.
  EXPECT_EQ(ipo.movedMask, 0u);
}

// A mill with slots 0, 1 and 6 on axes 0, 1 and 2; axis 2 is a spindle with an encoder and speed
// 40 in gear 0, and axis 0's reference value is 12.5.
constexpr const char* kMill =
    "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\nAxisConnection06=2\r\nRapidFeed=0.5\r\n"
    "MaximumFeed=0.25\r\n[Axis]\r\nAxisCount=3\r\nAxisType2=SPINDLE\r\nEncoder2=1\r\nMaxSpeed2_0=40\r\n"
    "[Reference]\r\nRefValueInit0=12.5\r\n";

TEST_F(Emu, StartUpSequence) {
  Files("Mill", kMill);
  Setup(false);
  std::vector<unsigned> codes;
  for (const Msg& f : FetchAll()) codes.push_back(f.code);
  // The exact order of the start-up messages that Setup queues.
  EXPECT_EQ(codes, (std::vector<unsigned>{
                       21,    0x821, 0x859, 0x819, 0x80D, 0x83A, 0x83B, 0x824, 0x825, 0x827, 0x83F, 0x856, 0x811,
                       0x81B, 0x833, 0x81A, 0x81C, 0x842, 0x843, 0x844, 0x845, 0x806, 0x804, 0x80E, 0x83D, 0x805,
                       0x810, 0x81E, 0x81F, 0x809, 0x80A, 0x80B, 0x817, 0x816, 0x818, 0x828, 0x841, 0x852, 0x802,
                       0x808, 6,     1,     0x839, 0x838, 0x836, 0x83C, 0x814, 0x812, 0x813, 0x84A, 0x81D, 27}));
}

TEST_F(Emu, StartUpArrivesAsHostVariables) {
  Files("Mill", kMill);
  Setup();
  ac_.Heartbeat();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);
  EXPECT_EQ(vars_.Int("AC1.AskForShutdown"), 1);
  EXPECT_EQ(vars_.Int("AC1.FeedOverride", 0), 1000);
  EXPECT_EQ(vars_.Int("AC1.SpeedOverride", 0), 1000);
  EXPECT_EQ(vars_.Int("AC1.IpoArt", 0), 1);
  EXPECT_EQ(vars_.Int("AC1.MCodes", 0, 1), 5);
  EXPECT_EQ(vars_.Int("AC1.MCodes", 0, 2), 39);
  EXPECT_EQ(vars_.Double("AC1.IstPosition", 0, 0), 12.5);
  EXPECT_EQ(vars_.Int("AC1.AxisAssign", 0, 6), 2);
  // An unconnected slot shows 0xFF.
  EXPECT_EQ(vars_.Int("AC1.AxisAssign", 0, 3), 0xFF);
  EXPECT_EQ(vars_.Int("AC1.AxisReferenced", 0, 1), 1);
  EXPECT_EQ(vars_.Double("AC1.MaxFeed", 0), 0.25);
  EXPECT_EQ(vars_.Double("AC1.MaxQuickFeed", 0), 0.5);
  EXPECT_EQ(vars_.Double("AC1.MaxSpeed", 0, 6, 0), 40.0);
  EXPECT_EQ(vars_.Int("AC1.SpindleWithEncoder", 0), 1);
  EXPECT_EQ(vars_.Int("AC1.SpindleNGrant", 0, 0), 1);
  EXPECT_EQ(vars_.Int("AC1.ReadGrant", 0), 1);
  EXPECT_EQ(vars_.Int("AC1.ChannelActive", 0), 0);
}

TEST_F(Emu, ActiveMFunctionsOfEveryGroup) {
  Files("Mill", kMill);
  Setup(false);
  FetchAll();
  ac_.SendActM(0, 0);
  std::vector<Msg> got = FetchAll();
  // Group 0 sends one 0x837 per group, 1 to 35: the group number, then the active M code as an
  // i16.
  ASSERT_EQ(got.size(), 35u);
  for (int g = 1; g <= 35; ++g) {
    EXPECT_EQ(got[g - 1].code, 0x837u);
    EXPECT_EQ(plat::GetI16(got[g - 1].data.data()), g);
  }
  EXPECT_EQ(plat::GetI16(got[0].data.data() + 2), 5);    // group 1: M5
  EXPECT_EQ(plat::GetI16(got[20].data.data() + 2), -1);  // group 21: none kept
  // A group number sends just that group; group 4 holds M9.
  ac_.SendActM(0, 4);
  got = FetchAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(plat::GetI16(got[0].data.data() + 2), 9);
}

TEST_F(Emu, FeedAndSpeedReports) {
  Files("Mill", kMill);
  Setup(false);
  FetchAll();
  ac_.SendSandF();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);  // nothing changed

  IPO_DATA& ipo = ac_.Ipo(0);
  ipo.actualSpeed[0] = 10.0;
  ipo.progFeed = 0.2;
  ipo.ipoKind = kIpoLine;
  ipo.feedOverride = 500;
  ac_.CalculateFeed(&ipo);
  // 0.2 at override 500 gives 0.1.
  EXPECT_DOUBLE_EQ(ipo.ipoFeed, 0.1);
  ipo.feedPerRevolution = 1;
  // Per revolution, 0.2 at half override and 10 revolutions per second gives 1.0.
  ac_.CalculateFeed(&ipo);
  EXPECT_DOUBLE_EQ(ipo.ipoFeed, 1.0);  // per revolution at 10 revolutions per second
  EXPECT_DOUBLE_EQ(ipo.feedPerMinute, 0.1);
  ac_.SendSandF();
  std::vector<Msg> got = FetchAll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 0x803u);
  // The value carries channel 0 and 3 in the high half.
  EXPECT_EQ(got[0].value, 0 + (3 << 16));
  EXPECT_EQ(plat::GetF64(got[0].data.data()), 10.0);
  EXPECT_DOUBLE_EQ(plat::GetF64(got[0].data.data() + 8), 0.1);
  EXPECT_EQ(plat::GetI16(got[0].data.data() + 16), 1);
  EXPECT_EQ(got[1].code, 0x846u);
  // A second SendSandF with nothing changed sends nothing.
  ac_.SendSandF();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);

  ipo.feedPerRevolution = 0;
  ipo.jogPositive = 1 << 0;
  ipo.jogNegative = 1 << 1;
  ipo.jogFeed = 0.3;
  ipo.feedOverride = 1000;
  ac_.SendSandF();
  got = FetchAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, 0 + (2 << 16));
  // Two axes jogging at 0.3, one each way, give 0.3 × √2, and 2 in the high half.
  EXPECT_DOUBLE_EQ(plat::GetF64(got[0].data.data() + 8), 0.3 * std::sqrt(2.0));
}

// A root node built by name reads the core factory's store, which Close
// deletes: the node and its children find the new one on their next use.
TEST_F(Emu, RootByNameServesASetupAfterClose) {
  Files("M1", "");
  // Built by name, with no store passed.
  CoConfiguration root("Host");
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(ac_.Setup(root, "AC1", "", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ac_.Close();
  }
  TestEmu second;  // a second controller of the same host, after the first closed
  ASSERT_TRUE(second.Setup(root, "AC2", "", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  CoConfiguration child(root, "AC1");
  CoFactory::DeleteInstance();
  char name[8] = "x";
  // After DeleteInstance the child finds no MachineName and empties name.
  EXPECT_FALSE(child.GetString("MachineName", name, sizeof name));
  EXPECT_STREQ(name, "");
}

TEST_F(Emu, CloseEmptiesEverythingAndCanRunTwice) {
  Files("M1", nullptr);
  Setup(false);
  EXPECT_GT(ac_.QueuedAcMessages(), 0u);
  ac_.Close();
  EXPECT_EQ(ac_.QueuedAcMessages(), 0u);
  // A second Close runs too and leaves the machine folder empty.
  ac_.Close();
  EXPECT_EQ(ac_.GetMachineFolder(), "");
}

}  // namespace
}  // namespace acemu_test
