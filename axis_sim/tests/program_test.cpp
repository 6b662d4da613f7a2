/*
 * Drives the emulator through its program path: blocks built with Block go in through SendNCBlock,
 * an NC start command (0x6814) lets channel 0 take them, and each Heartbeat at a tick set through
 * the global tick source advances the interpolation. Results are read back from the channel's
 * IPO_DATA and from the AC messages drained after the beats. Some tests also attach graphic hosts,
 * host variables or host commands to see what reaches them. The fixture tests share one emulator
 * set up from the four-slot mill file in a temporary folder, while the free tests build their own.
 * Every test clears the tick source before the counter it captured goes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"
#include "axis_sim/tests/base_only.h"
#include "axis_sim/tests/nc_block.h"
#include "platform/sys/bytes.h"

namespace acemu_test {
namespace {

// X, Y and Z on slots 0 to 2 and a spindle on slot 6 as axis 3, with feed and rapid capped at 10,
// a Z high limit of 50 and spindle speeds from 0.5 to 50; the tests below depend on these numbers,
// for example the limit of 50 in the software limit test and the minimum speed 0.5 in the jog
// test.
constexpr const char* kMill =
    "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\nAxisConnection02=2\r\nAxisConnection06=3\r\n"
    "MaximumFeed=10\r\nRapidFeed=10\r\nSoftwareHighLimit2=50\r\nJogFeedMax=1\r\n"
    "[Axis]\r\nAxisCount=4\r\nAxisType3=SPINDLE\r\nMaxSpeed3_0=50\r\nMinSpeed3_0=0.5\r\n";

// Widens access to InitSimulation and Transmit so tests can call them directly; it adds no state
// of its own.
class ProgEmu : public CACemu {
 public:
  using CACemu::InitSimulation;
  using CACemu::Transmit;
};

class Program : public ::testing::Test {
 protected:
  // The tick source goes in before Setup so that every time the emulator reads comes from tick_.
  void SetUp() override {
    AcSetTickSource([this] { return tick_; });
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=M\r\n");
    dir_.Write("M.msd", kMill);
    CoConfiguration root(&store_, "Host");
    ac_.Setup(root, "AC1", "", "", "", &cmd_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Drains the start-up messages so that later counts see only what the test itself causes.
    Fetch();
  }
  // The tick source is cleared first because its lambda captures this fixture, and the factory
  // instance is deleted so none outlives the test.
  void TearDown() override {
    AcSetTickSource({});
    CoFactory::DeleteInstance();
  }

  // Each call takes every queued message off the queue, so a message returned here is not returned
  // again; the dwell test relies on this when it expects no second 0x826.
  std::vector<Msg> Fetch() { return FetchMessages(ac_); }
  // Drains the whole queue and keeps only matches, so messages of other codes fetched here are
  // lost to later calls.
  std::vector<Msg> Of(unsigned code) {
    std::vector<Msg> all = Fetch(), out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Msg& m) { return m.code == code; });
    return out;
  }
  // Returns whether the emulator took the block; flow control refuses a block once 30 are
  // outstanding.
  bool Send(const Block& block, int channel = 0) {
    return ac_.SendNCBlock(channel, static_cast<int>(block.b.size()), block.b.data());
  }
  void Start() { ac_.SendACCommand(0x6814, 0, 0, nullptr); }
  // One heartbeat at `tick`.
  void Beat(u32 tick) {
    // Set before Heartbeat, since the emulator reads the time only through the tick source.
    tick_ = tick;
    ac_.Heartbeat();
  }
  // Actual position of any slot of channel 0, not only X.
  double X(int slot) const { return ac_.Channel(0).actual[slot]; }

  // Starts at 0 so that tests can pass absolute ticks to Beat.
  u32 tick_ = 0;
  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  ProgEmu ac_;
};

// Feed 7 over a line of X 3 and Y 4: the feed is measured along the sum 3 + 4 = 7, so the line
// takes one second, and after 500 ms X is at 1.5 and Y at 2.0.
TEST_F(Program, LineMovesAlongTheSumOfItsAxisMotions) {
  ASSERT_TRUE(Send(Block().Tok(0).I32(10).Tok(24).F64(7).Tok(30).F64(3).Tok(31).F64(4).Tok(101).End()));
  Start();
  Beat(0);  // the block is taken; no time has passed
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoLine);
  // Drops the messages of taking the block so that only the report of the first step is counted
  // below.
  Fetch();
  Beat(100);  // 100 ms: no step yet
  EXPECT_EQ(X(0), 0.0);
  Beat(500);
  EXPECT_NEAR(X(0), 1.5, 1e-9);
  EXPECT_NEAR(X(1), 2.0, 1e-9);
  std::vector<Msg> positions = Of(0x802);
  ASSERT_EQ(positions.size(), 1u);
  // Two 18-byte slot entries, one for each moving slot.
  EXPECT_EQ(positions[0].data.size(), 36u);
  EXPECT_EQ(static_cast<i8>(positions[0].data[1]), 1);  // moving positive
  Beat(1000);  // 7 units of the sum in one second: the end
  EXPECT_EQ(X(0), 3.0);
  EXPECT_EQ(X(1), 4.0);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoIdle);
  // The finished-block message carries the number that token 0 gave the block, here 10.
  std::vector<Msg> finished = Of(0x826);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(plat::GetI32(finished[0].data.data()), 10);
}

TEST_F(Program, InterpolationKindIsReportedWhenItChanges) {
  Send(Block().Tok(24).F64(10).Tok(30).F64(1).Tok(101).End());
  Start();
  Beat(0);
  Beat(1000);
  std::vector<int> kinds;
  // The high 16 bits of the value carry the interpolation kind; only changes are reported, so a
  // single line gives line then idle.
  for (const Msg& m : Of(0x809)) kinds.push_back(m.value >> 16);
  EXPECT_EQ(kinds, (std::vector<int>{kIpoLine, kIpoIdle}));
}

// Override values are shifted left by 16. The first block ends with token 113 and runs at 2 a
// second despite the 50 % override, reaching 10 at 5000; the second, ending with 101, then runs at
// half, so one more second gives Y 1.0.
TEST_F(Program, LineWithoutOverrideRunsAtItsFeed) {
  ac_.SendACCommand(0x6801, 500 << 16, 0, nullptr);  // feed override 50 %
  Send(Block().Tok(24).F64(2).Tok(30).F64(10).Tok(113).End());
  Send(Block().Tok(24).F64(2).Tok(31).F64(10).Tok(101).End());
  Start();
  Beat(0);
  Beat(1000);
  EXPECT_NEAR(X(0), 2.0, 1e-9);  // 2 a second whatever the override
  Beat(5000);
  Beat(6000);
  EXPECT_NEAR(X(1), 1.0, 1e-9);  // half of 2 a second
}

// Single block is switched on before the start; of two empty blocks only one finishes per start,
// and the second start finishes exactly one more, since the first Of already drained the earlier
// report.
TEST_F(Program, SingleBlockTakesOneBlockPerStart) {
  ac_.SendACCommand(0x680A, 0, 0, nullptr);
  Send(Block().Tok(0).I32(1).End());
  Send(Block().Tok(0).I32(2).End());
  Start();
  Beat(0);
  Beat(10);
  Beat(20);
  EXPECT_EQ(Of(0x826).size(), 1u);
  EXPECT_EQ(ac_.Channel(0).singleStop, 1);
  Start();
  Beat(30);
  Beat(40);
  EXPECT_EQ(Of(0x826).size(), 1u);
}

// Jog feed 0.5 as a bare double, then a jog of slot 0 with direction byte 1; one second later X
// has moved 0.5 and the target follows the actual position.
TEST_F(Program, JogMovesStoppedAxesAtTheJogFeed) {
  std::vector<u8> feed(8);
  plat::PutF64(feed.data(), 0.5);
  ac_.SendACCommand(0x6810, 0, 8, feed.data());
  u8 jog[2] = {0, 1};
  ac_.SendACCommand(0x6800, 0, 2, jog);
  Beat(0);
  Fetch();
  Beat(1000);
  EXPECT_NEAR(X(0), 0.5, 1e-12);
  std::vector<Msg> positions = Of(0x802);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(static_cast<i8>(positions[0].data[1]), 1);
  EXPECT_EQ(ac_.Channel(0).target[0], X(0));

  // Per revolution with the spindle stopped: programmed speed times override.
  std::vector<u8> perRev(9);
  // The ninth byte switches the jog feed to per revolution.
  plat::PutF64(perRev.data(), 0.1);
  perRev[8] = 1;
  ac_.SendACCommand(0x6810, 0, 9, perRev.data());
  ac_.SendACCommand(0x6811, 0, 8, feed.data());  // S 0.5 ... limited to the minimum 0.5
  Beat(1100);
  Beat(2100);
  EXPECT_NEAR(X(0), 0.5 + 0.1 * 0.5 * 1.1, 1e-12);  // 1.1 s since the last step
}

// Runs InitSimulation again at a large tick and checks that the first jog step counts time from
// that set-up, not from tick zero.
TEST_F(Program, FirstStepAfterSetUpMeasuresFromSetUp) {
  // Set up again a day after the tick counter started.
  tick_ = 86'400'000;
  // Returns 1 when the set-up succeeds.
  ASSERT_EQ(ac_.InitSimulation(), 1);
  std::vector<u8> feed(8);
  plat::PutF64(feed.data(), 0.5);
  ac_.SendACCommand(0x6810, 0, 8, feed.data());
  u8 jog[2] = {0, 1};
  ac_.SendACCommand(0x6800, 0, 2, jog);
  Beat(tick_ + 1000);
  EXPECT_NEAR(X(0), 0.5, 1e-12);  // one second at the jog feed, not a day
}

// Polar and cylinder transformations on a machine of their own, with slot 12 a rotary axis and
// slots 14 and 15 as the programmed coordinates.
TEST(Transformations, PolarAndCylinderPositions) {
  u32 tick = 0;
  AcSetTickSource([&] { return tick; });
  TempFolder dir;
  dir.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir.Path()) + "\r\nMachineName=T\r\n");
  dir.Write("T.msd",
            "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection12=1\r\nAxisConnection14=2\r\n"
            "AxisConnection15=3\r\nEnableTransmit=1\r\nEnableTracyl=1\r\nTracylRoundAxis=12\r\nMaximumFeed=10\r\n"
            "SoftwareHighLimit15=100\r\n[Axis]\r\nAxisCount=4\r\nAxisType1=ROTATION\r\n");
  IniConfigStore store(dir.Path() + "host.ini");
  ProgEmu ac;
  CoConfiguration root(&store, "Host");
  ac.Setup(root, "AC1", "", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  auto send = [&](const Block& b) { ac.SendNCBlock(0, static_cast<int>(b.b.size()), b.b.data()); };
  auto beat = [&](u32 t) {
    tick = t;
    ac.Heartbeat();
  };
  // Token 225 with 1 switches the polar transformation on before the line on slots 14 and 15 is
  // sent.
  send(Block().Tok(225).I16(1).End());
  send(Block().Tok(24).F64(10).Tok(44).F64(3).Tok(45).F64(4).Tok(101).End());
  send(Block().Tok(30).F64(1).Tok(101).End());  // slot 0 is the polar radius: refused
  ac.SendACCommand(0x6814, 0, 0, nullptr);
  beat(0);
  EXPECT_EQ(ac.Channel(0).transmitActive, 1);
  beat(10);
  beat(2000);
  EXPECT_NEAR(ac.Channel(0).actual[0], 5.0, 1e-9);
  // For the point (3, 4): atan2(4, 3) is about 53.13 degrees, so the angle is about 36.87 degrees
  // and slot 12 holds about 0.03687, as a programmed C.
  EXPECT_NEAR(ac.Channel(0).actual[12], (90 - std::atan2(4, 3) * 180 / M_PI) * 0.001, 1e-12);  // as a programmed C
  beat(2010);
  unsigned code;
  int value, length;
  u8 data[kAcMessageDataSize];
  bool refused = false;
  while (ac.GetACCommand(code, value, length, data, sizeof data)) refused = refused || code == 0x7085;
  EXPECT_TRUE(refused);

  // Cylinder: slot 15 along the circumference of diameter 10 turns slot 12.
  ac.SendACCommand(0x5000, 0, 0, nullptr);
  beat(2020);
  // Token 226 with 1 switches the cylinder on with diameter 10.
  send(Block().Tok(226).I16(1).F64(10).I16(0).End());
  send(Block().Tok(24).F64(10).Tok(45).F64(4 + 17.453292519943293).Tok(101).End());
  ac.SendACCommand(0x6814, 0, 0, nullptr);
  beat(2030);
  EXPECT_EQ(ac.Channel(0).tracylActive, 1);
  // Switching the cylinder on leaves the polar transformation off.
  EXPECT_EQ(ac.Channel(0).transmitActive, 0);
  beat(2040);
  beat(6000);
  EXPECT_NEAR(ac.Channel(0).actual[12], (4 + 17.453292519943293) / (10 * 17.453292519943293), 1e-9);
  // At the end of the motion the target of slot 12 and its actual position agree exactly.
  EXPECT_EQ(ac.Channel(0).target[12], ac.Channel(0).actual[12]);
  AcSetTickSource({});
}

struct RecordingGraf : CoGrafSimCmdI {
  int BlockFinished(const char* name, int flags, int channel, const void* record) override {
    const u8* r = static_cast<const u8*>(record);
    // The slot mask closes the record: 2 flag bytes, 20 i32, 3 + 16 x 4 + 3 doubles, 3 i32.
    size_t maskAt = 2 + 4 * 2 + 18 * 4 + 8 * 2 + 4 + 16 * 8 * 3 + 3 * 4 + 16 * 8 + 3 * 8;
    // The targets are the third 16-double array, starting at byte 102 + 256 = 358.
    size_t targetsAt = 2 + 4 * 2 + 18 * 4 + 8 * 2 + 4 + 16 * 8 * 2;
    Record got{name, flags, channel, plat::GetI32(r + maskAt), {}};
    for (int j = 0; j < kSlots; ++j) got.target[j] = plat::GetF64(r + targetsAt + 8 * j);
    records.push_back(got);
    return 0;
  }
  int BlockReceived(const char*, int, int channel, int length, const u8*) override {
    received.push_back({channel, length});
    return 0;
  }
  // A non-zero `wait` makes the emulator hold a block back from this host, as the graphic host
  // test shows.
  int Query(const char*, int code, int, int, int) override { return code == 100 ? wait : -1; }
  struct Record {
    std::string name;
    int flags, channel, mask;
    double target[kSlots];
  };
  std::vector<Record> records;
  std::vector<std::pair<int, int>> received;
  int wait = 0;
};

TEST(GraphicHost, BlocksAreShownAndRecordedAndMoveAtOnce) {
  u32 tick = 0;
  AcSetTickSource([&] { return tick; });
  TempFolder dir;
  dir.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir.Path()) + "\r\nMachineName=M\r\n");
  dir.Write("M.msd", kMill);
  IniConfigStore store(dir.Path() + "host.ini");
  RecordingGraf graf1, graf2;
  CACemu ac;
  CoConfiguration root(&store, "Host");
  // graf1 is given the finished-block records and graf2 the received blocks.
  ac.Setup(root, "AC1", "", "3D", "", nullptr, &graf1, &graf2, nullptr, nullptr, nullptr, nullptr);
  Block line = Block().Tok(24).F64(1).Tok(30).F64(5).Tok(31).F64(2).Tok(101).End();
  ac.SendNCBlock(0, static_cast<int>(line.b.size()), line.b.data());
  ac.SendACCommand(0x6814, 0, 0, nullptr);
  graf2.wait = 1;
  tick = 10;
  ac.Heartbeat();
  // The block has not been passed to graf2 while it asks to wait.
  EXPECT_TRUE(graf2.received.empty());  // the graphic host asked to wait
  graf2.wait = 0;
  tick = 20;
  ac.Heartbeat();
  ASSERT_EQ(graf2.received.size(), 1u);
  EXPECT_EQ(graf2.received[0].second, static_cast<int>(line.b.size()));
  ASSERT_EQ(graf1.records.size(), 1u);
  EXPECT_EQ(graf1.records[0].name, "AC1");
  // Bit 9 of the flags is set and the mask 0x3 names slots 0 and 1, the slots the line moves.
  EXPECT_NE(graf1.records[0].flags & (1 << 9), 0);
  EXPECT_EQ(graf1.records[0].mask, 0x3);
  // With a graphic host the line does not interpolate: 5 units at feed 1 would need five seconds,
  // yet the next step finishes it.
  tick = 300;
  ac.Heartbeat();  // the first step ends the motion at once
  EXPECT_EQ(ac.Channel(0).actual[0], 5.0);
  EXPECT_EQ(ac.Channel(0).ipoKind, kIpoIdle);
  AcSetTickSource({});
}

// The graphic host's record of a block: slot 15 negated under the polar
// transformation, the circle flags of G2 and G3 swapped under the cylinder
// transformation; a dwell adds its time to the machining time at once.
TEST(GraphicHost, RecordsUnderTransformationsAndDwellTime) {
  u32 tick = 0;
  AcSetTickSource([&] { return tick; });
  TempFolder dir;
  dir.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir.Path()) + "\r\nMachineName=T\r\n");
  dir.Write("T.msd",
            "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection12=1\r\nAxisConnection14=2\r\n"
            "AxisConnection15=3\r\nEnableTransmit=1\r\nEnableTracyl=1\r\nTracylRoundAxis=12\r\nMaximumFeed=10\r\n"
            "[Axis]\r\nAxisCount=4\r\nAxisType1=ROTATION\r\n");
  IniConfigStore store(dir.Path() + "host.ini");
  HostVariables vars;
  vars.Define("AC1");
  RecordingGraf graf;
  CACemu ac;
  CoConfiguration root(&store, "Host");
  ac.Setup(root, "AC1", "", "3D", "", nullptr, &graf, nullptr, nullptr, &vars, nullptr, nullptr);
  // Resets every channel and gives the reset one beat.
  auto reset = [&] {
    ac.SendACCommand(0x5000, -1, 0, nullptr);
    tick += 10;
    ac.Heartbeat();
  };
  // One beat takes the block and a second, 300 ms later, makes the step that ends any motion at
  // once; the drain keeps the queue from filling across cases.
  auto run = [&](const Block& b) {
    graf.records.clear();
    ac.SendNCBlock(0, static_cast<int>(b.b.size()), b.b.data());
    ac.SendACCommand(0x6814, 0, 0, nullptr);
    tick += 10;
    ac.Heartbeat();
    tick += 300;
    ac.Heartbeat();
    FetchMessages(ac);
  };
  run(Block().Tok(225).I16(1).End());
  run(Block().Tok(24).F64(10).Tok(44).F64(3).Tok(45).F64(4).Tok(101).End());
  ASSERT_EQ(graf.records.size(), 1u);
  // Under the polar transformation the record keeps X on slot 14 as programmed, while slot 15
  // carries -4 for the programmed 4.
  EXPECT_EQ(graf.records[0].target[14], 3.0);
  EXPECT_EQ(graf.records[0].target[15], -4.0);

  struct Case {
    bool cylinder;
    int token, bit;
  } cases[] = {{false, 102, 11}, {false, 103, 12}, {true, 102, 12}, {true, 103, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cylinder << " " << c.token);
    reset();
    // Each case switches the polar transformation off and the cylinder on or off with diameter 10.
    run(Block().Tok(225).I16(0).Tok(226).I16(c.cylinder).F64(10).I16(0).End());
    run(Block().Tok(24).F64(10).Tok(44).F64(0).Tok(45).F64(0).Tok(100).End());
    run(Block().Tok(24).F64(10).Tok(45).F64(10).Tok(64).F64(0).Tok(65).F64(5).Tok(c.token).End());
    ASSERT_EQ(graf.records.size(), 1u);
    // Masking both bits checks that exactly the expected one is set.
    EXPECT_EQ(graf.records[0].flags & (3 << 11), 1 << c.bit);
  }

  reset();
  run(Block().Tok(104).F64(2.5).End());
  // The 2.5 s dwell adds 250 to AC1.Bearbeitungszeit, that is hundredths of a second.
  EXPECT_EQ(vars.Int("AC1.Bearbeitungszeit", 0), 250);
  AcSetTickSource({});
}

TEST(Transmit, PolarConversionContinuesTheAngle) {
  ProgEmu ac;
  double radius = 7, angle = 10;
  // A point this close to the centre returns 0 and leaves radius and angle as they were.
  EXPECT_EQ(ac.Transmit(0.00001, -0.00001, radius, angle), 0);
  EXPECT_EQ(radius, 7.0);
  EXPECT_EQ(angle, 10.0);
  EXPECT_EQ(ac.Transmit(3, 4, radius, angle), 1);
  EXPECT_EQ(radius, 5.0);
  EXPECT_NEAR(angle, 90 - std::atan2(4, 3) * 180 / M_PI, 1e-9);
  angle = 0;
  // Starting from angle 0, the point (0, 2) yields angle 0, so it is not jumped to another turn.
  EXPECT_EQ(ac.Transmit(0, 2, radius, angle), 1);
  EXPECT_NEAR(angle, 0.0, 1e-9);
}

TEST_F(Program, ArcRunsOnItsCircle) {
  // From (10, 0) around (0, 0) counter-clockwise to (0, 10) at 10 units a second.
  Send(Block().Tok(30).F64(10).Tok(24).F64(10).Tok(100).End());
  Start();
  Beat(0);
  Beat(2000);
  ASSERT_EQ(X(0), 10.0);
  Send(Block().Tok(24).F64(10).Tok(30).F64(0).Tok(31).F64(10).Tok(50).F64(0).Tok(51).F64(0).Tok(103).End());
  Beat(2100);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoCircle);
  Beat(2600);  // 0.6 s since the last step: 6 units of 15.7 along the arc
  double a = 0.6;
  // 6 units of travel on radius 10 are 0.6 rad, so the point is (10 cos 0.6, 10 sin 0.6).
  EXPECT_NEAR(X(0), 10 * std::cos(a), 1e-9);
  EXPECT_NEAR(X(1), 10 * std::sin(a), 1e-9);
  Beat(4200);
  EXPECT_EQ(X(0), 0.0);
  EXPECT_EQ(X(1), 10.0);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoIdle);
}

TEST_F(Program, HelixClimbsWithItsAngle) {
  Send(Block().Tok(30).F64(10).Tok(100).End());
  Start();
  Beat(0);
  Beat(2000);
  // A quarter turn counter-clockwise (positive radius) around (0, 0) to
  // (0, 10) while Z climbs 5.
  Send(Block().Tok(24).F64(10).Tok(30).F64(0).Tok(31).F64(10).Tok(32).F64(5).Tok(50).F64(0).Tok(51).F64(0).Tok(90)
           .F64(10).Tok(106).End());
  Beat(2100);
  ASSERT_EQ(ac_.Channel(0).ipoKind, kIpoHelix);
  Beat(2600);
  double travelled = ac_.Channel(0).circleTravelled;
  EXPECT_GT(travelled, 0.0);
  // Z climbs in proportion to the angle travelled: the full 5 over a quarter turn of pi / 2.
  EXPECT_NEAR(X(2), 5 * travelled / (M_PI / 2), 1e-9);
  EXPECT_NEAR(std::hypot(X(0), X(1)), 10.0, 1e-9);
  Beat(5000);
  EXPECT_EQ(X(2), 5.0);
  EXPECT_EQ(X(1), 10.0);

  // Two circle axes and no third pending slot is no helix.
  Send(Block().Tok(30).F64(10).Tok(31).F64(0).Tok(50).F64(0).Tok(51).F64(0).Tok(106).End());
  // Token 106 with only X and Y pending gives error 0x7025.
  Beat(5100);
  std::vector<Msg> all = Fetch();
  EXPECT_NE(std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x7025; }), all.end());
}

TEST_F(Program, SpatialCircleRunsInThePlaneOfStartAndEnd) {
  Send(Block().Tok(30).F64(10).Tok(100).End());
  Start();
  Beat(0);
  Beat(2000);
  // From (10, 0, 0) around the origin to (0, 0, 10): a quarter in the XZ plane.
  Send(Block().Tok(24).F64(10).Tok(30).F64(0).Tok(32).F64(10).Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(0).Tok(103)
           .End());
  Beat(2100);
  ASSERT_EQ(ac_.Channel(0).ipoKind, kIpoCircle);
  // The plane goes through the start, the end and the centre, here XZ, and the angle is a quarter
  // turn.
  EXPECT_NEAR(ac_.Channel(0).circleTotalAngle, M_PI / 2, 1e-12);
  Beat(2600);
  double a = ac_.Channel(0).circleTravelled;
  EXPECT_NEAR(X(0), 10 * std::cos(a), 1e-9);
  EXPECT_NEAR(X(1), 0.0, 1e-9);
  EXPECT_NEAR(X(2), 10 * std::sin(a), 1e-9);
  Beat(5000);
  EXPECT_EQ(X(0), 0.0);
  EXPECT_EQ(X(2), 10.0);

  // An end off the sphere of the start is error 0x7023.
  Fetch();
  // The end (5, 0, 0) is 5 from the centre while the start is 10 away, so the circle is refused.
  Send(Block().Tok(30).F64(5).Tok(32).F64(0).Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(0).Tok(103).End());
  Beat(5100);
  EXPECT_EQ(Of(0x7023).size(), 1u);
}

TEST_F(Program, FullCircleWhenStartIsEnd) {
  Send(Block().Tok(30).F64(5).Tok(100).End());
  Start();
  Beat(0);
  Beat(1000);
  Send(Block().Tok(24).F64(10).Tok(30).F64(5).Tok(31).F64(0).Tok(50).F64(0).Tok(51).F64(0).Tok(102).End());
  Beat(1100);
  // When the end equals the start the circle is a full turn, negative because token 102 runs
  // clockwise.
  EXPECT_NEAR(ac_.Channel(0).circleTotalAngle, -2 * M_PI, 1e-12);  // clockwise
}

TEST_F(Program, DwellSpindleAndProgramEnd) {
  Send(Block().Tok(26).F64(20).Tok(15).I16(3).End());  // S20 M3
  Send(Block().Tok(104).F64(0.5).End());                // dwell 0.5 s
  Send(Block().Tok(15).I16(30).End());                  // M30
  Start();
  Beat(0);
  // Both S20 and M3 take effect at the first beat, before any motion.
  EXPECT_EQ(ac_.Channel(0).spindleDirection[0], 1);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 20.0);
  Beat(10);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoDwellSeconds);
  EXPECT_EQ(ac_.Channel(0).actualSpeed[0], 20.0);
  std::vector<Msg> all = Fetch();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x826; }), 1);
  Beat(400);  // 0.4 s of 0.5
  EXPECT_EQ(Of(0x826).size(), 0u);
  Beat(600);  // the next step ends the dwell
  EXPECT_EQ(Of(0x826).size(), 1u);
  Beat(650);  // M30: block finished, then the program-end reset
  all = Fetch();
  auto finished = std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x826; });
  auto end = std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 13; });
  ASSERT_NE(finished, all.end());
  ASSERT_NE(end, all.end());
  // The M30 block is reported as finished before the reset message, whose value is 2.
  EXPECT_LT(finished - all.begin(), end - all.begin());
  EXPECT_EQ(end->value, 2);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 0.0);
}

// Thirty blocks are taken and the thirty-first refused; a reset of channel 0 frees the places
// again.
TEST_F(Program, FlowControlAllowsThirtyBlocks) {
  Block empty = Block().End();
  for (int n = 0; n < 30; ++n) EXPECT_TRUE(Send(empty)) << n;
  EXPECT_FALSE(Send(empty));
  ac_.SendACCommand(0x5000, 0, 0, nullptr);
  Beat(0);
  for (int n = 0; n < 30; ++n) EXPECT_TRUE(Send(empty)) << n;
  // Channel 3 and a zero-length block are refused; of the three refusals only two leave alarms,
  // numbered 1001 and 1005 in that order.
  EXPECT_FALSE(Send(empty, 3));
  EXPECT_FALSE(ac_.SendNCBlock(0, 0, empty.b.data()));
  ASSERT_EQ(cmd_.alarms.size(), 2u);
  EXPECT_EQ(cmd_.alarms[0].number, 1001);
  EXPECT_EQ(cmd_.alarms[1].number, 1005);
}

TEST_F(Program, EmptyBlockAndConsumedReports) {
  Send(Block().End());
  Send(Block().Tok(14).I32(7).End());
  Start();
  Beat(0);
  Beat(10);
  std::vector<Msg> all = Fetch();
  std::vector<int> consumed;
  for (const Msg& m : all) {
    if (m.code == 0x800) consumed.push_back(plat::GetI32(m.data.data()));
  }
  // 0x800 reports each consumed block: -1 for the block without a number and 7 for the number
  // given by token 14.
  EXPECT_EQ(consumed, (std::vector<int>{-1, 7}));
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x826; }), 2);
}

TEST_F(Program, BadTokensResetTheChannel) {
  struct Case {
    const char* name;
    Block block;
    unsigned error;
  } cases[] = {
      {"unknown token", Block().Tok(999).Tok(101).End(), 0x7054},
      {"cut operand", Block().Tok(24).I16(1), 0x7054},
      {"unconnected slot", Block().Tok(33).F64(1).Tok(101).End(), 0x705C},
      {"fourth circle axis", Block().Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(0).Tok(53).F64(0).End(), 0x7022},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets channel 0 before each case so that the previous case's refusal does not carry over.
    ac_.SendACCommand(0x5000, 0, 0, nullptr);
    Beat(tick_ + 10);
    Send(c.block);
    Start();
    Beat(tick_ + 10);
    std::vector<Msg> all = Fetch();
    EXPECT_NE(std::find_if(all.begin(), all.end(), [&](const Msg& m) { return m.code == c.error; }), all.end());
    EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoIdle);  // the block prepared no motion
    // The refusal resets the channel one beat later, which the host sees as message 13.
    Beat(tick_ + 10);                              // the reset runs
    all = Fetch();
    EXPECT_NE(std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 13; }), all.end());
  }
}

// Every token reads exactly its operand: a wrong size would derail the parse
// into the 0xFF filler, an unknown token.
TEST_F(Program, EveryTokenReadsItsOperand) {
  // Each skipped token is followed by exactly its operand size in 0xFF bytes; then tokens whose
  // values can be checked follow.
  Block b;
  struct Skip {
    int code, bytes;
  } skips[] = {{2, 8},  {12, 8},  {91, 8},  {92, 8},   {206, 8},  {210, 8},  {16, 2},   {151, 2},  {200, 2},
               {204, 2}, {202, 4}, {208, 4}, {211, 4}, {203, 10}, {207, 10}, {205, 6},  {209, 6},  {215, 4},
               {221, 4}, {216, 2}, {228, 2}, {217, 8}, {227, 8},  {224, 10}, {109, 0},  {152, 0},  {201, 0}};
  for (const Skip& s : skips) {
    b.Tok(s.code);
    for (int n = 0; n < s.bytes; ++n) b.b.push_back(0xFF);
  }
  b.Tok(0).I32(42).Tok(1).F64(0).Tok(17).I16(3).Tok(223).I16(4).Tok(28).I16(2).Tok(230).I16(0).Tok(231).I16(1)
      .Tok(232).I32(0x01020304).Tok(229).I32(9).Tok(212).I16(0).F64(1.0).Tok(213).I16(0).F64(40.0).Tok(88).I16(90)
      .Tok(18).F64(30).Tok(222).I16(5).I16(0).Tok(29).I16(-1).F64(10).Tok(36).F64(12).Tok(500).I16(0);
  b.Tok(30).F64(5).Tok(100).End();  // rapid: no feed needed
  Send(b);
  Start();
  Beat(0);
  std::vector<Msg> all = Fetch();
  // Any message between 0x7000 and 0x7FFE is an error and fails the test.
  for (const Msg& m : all) EXPECT_FALSE(m.code >= 0x7000 && m.code <= 0x7FFE) << std::hex << m.code;
  std::vector<int> tools;
  for (const Msg& m : all) {
    if (m.code == 0x80C) tools.push_back(m.value >> 16);
  }
  // The tool numbers 3 and 4 match the operands of tokens 17 and 223.
  EXPECT_EQ(tools, (std::vector<int>{3, 4}));
  EXPECT_EQ(ac_.Channel(0).stopMode, 2);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoRapid);
  // The speed 12 matches the operand of token 36, which comes after the speed 10 of token 29.
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 12.0);
  Beat(2000);
  EXPECT_EQ(X(0), 5.0);
}

TEST_F(Program, FeedLinesNeedAFeed) {
  Send(Block().Tok(30).F64(5).Tok(101).End());
  Start();
  Beat(0);
  std::vector<Msg> all = Fetch();
  // A feed line on a channel without any feed gives 0x706D.
  EXPECT_NE(std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x706D; }), all.end());
}

TEST_F(Program, WithoutFeedOverrideAPreparedMotionIsReportedAtOnce) {
  ac_.SendACCommand(0x6801, 0, 0, nullptr);  // feed override 0
  Send(Block().Tok(30).F64(5).Tok(100).End());
  Start();
  Beat(0);
  std::vector<Msg> positions = Of(0x802);
  ASSERT_EQ(positions.size(), 1u);
  // The first byte of a slot entry is the slot, here 0.
  EXPECT_EQ(positions[0].data[0], 0);
}

TEST_F(Program, SpeedTokenEndsConstantSurfaceSpeed) {
  Send(Block().Tok(27).F64(100).End());
  Send(Block().Tok(26).F64(10).End());
  Start();
  Beat(0);
  // Token 27 switches constant surface speed on, and a later speed from token 26 switches it off.
  EXPECT_EQ(ac_.Channel(0).constantSurfaceSpeed, 1);
  Beat(10);
  EXPECT_EQ(ac_.Channel(0).constantSurfaceSpeed, 0);
  EXPECT_EQ(ac_.Channel(0).progSpeed[0], 10.0);
}

TEST_F(Program, SoftwareLimitStopsOnTheLimit) {
  Send(Block().Tok(32).F64(60).Tok(100).End());  // Z beyond its high limit 50
  Start();
  Beat(0);
  Beat(10000);
  EXPECT_EQ(X(2), 50.0);
  std::vector<Msg> all = Fetch();
  auto limit = std::find_if(all.begin(), all.end(), [](const Msg& m) { return m.code == 0x7043; });
  ASSERT_NE(limit, all.end());
  // Bit 2 of limitHit stands for slot 2, the Z that reached the limit.
  EXPECT_EQ(ac_.Channel(0).limitHit, 1u << 2);
}

TEST_F(Program, BlockSearchPreparesNoMotion) {
  Send(Block().Tok(13).I16(1).Tok(30).F64(5).Tok(101).End());
  Start();
  Beat(0);
  EXPECT_EQ(ac_.Channel(0).ipoKind, kIpoIdle);
  // Under block search the motion only marks slot 0 in the search mask and X stays where it was.
  EXPECT_EQ(ac_.Channel(0).searchMask, 1u);
  EXPECT_EQ(X(0), 0.0);
}

TEST_F(Program, HeartbeatsOneHundredMsApartStepEverySecondOne) {
  Send(Block().Tok(30).F64(100).Tok(24).F64(1).Tok(101).End());
  Start();
  Beat(0);
  std::vector<double> seen;
  for (u32 t = 100; t <= 600; t += 100) {
    Beat(t);
    seen.push_back(X(0));
  }
  // Steps need more than 180 ms since the last one: the beat at 100 makes none, the one at 200
  // moves 0.2 at feed 1, the one at 300 none, the one at 400 reaches 0.4.
  EXPECT_NEAR(seen[0], 0.0, 1e-12);
  EXPECT_NEAR(seen[1], 0.2, 1e-12);
  EXPECT_NEAR(seen[2], 0.2, 1e-12);
  EXPECT_NEAR(seen[3], 0.4, 1e-12);
}

// The whole road through the stand-in host: blocks in, host variables and
// events out.
TEST(ProgramThroughHost, PositionsStatesAndEventsArrive) {
  u32 tick = 0;
  AcSetTickSource([&] { return tick; });
  TempFolder dir;
  dir.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir.Path()) + "\r\nMachineName=M\r\n");
  dir.Write("M.msd", std::string(kMill) + "[Channel0]\r\nAxisConnection00=0\r\n");
  IniConfigStore store(dir.Path() + "host.ini");
  HostCommands cmd;
  HostVariables vars;
  vars.Define("AC1");
  CACemu ac;
  CoConfiguration root(&store, "Host");
  // The host commands and host variables are given to the emulator so that events and values can
  // be checked afterwards.
  ac.Setup(root, "AC1", "Panel", "", "", &cmd, nullptr, nullptr, nullptr, &vars, nullptr, nullptr);
  auto beat = [&](u32 t) {
    tick = t;
    ac.Heartbeat();
  };
  beat(0);  // start-up

  std::vector<Block> program = {
      Block().Tok(0).I32(1).Tok(26).F64(20).Tok(15).I16(3).End(),                        // S20 M3
      Block().Tok(0).I32(2).Tok(24).F64(5).Tok(30).F64(2).Tok(31).F64(1).Tok(101).End(),  // G1 X2 Y1
      Block().Tok(0).I32(3).Tok(104).F64(0.3).End(),                                      // dwell
      Block().Tok(0).I32(4).Tok(15).I16(30).End(),                                        // M30
  };
  for (const Block& b : program) ASSERT_TRUE(ac.SendNCBlock(0, static_cast<int>(b.b.size()), b.b.data()));
  ac.SendACCommand(0x6814, 0, 0, nullptr);
  // Fifteen beats 200 ms apart cover the 0.6 s line of X 2 and Y 1 at feed 5, the 0.3 s dwell and
  // the program end.
  for (u32 t = 200; t <= 3000; t += 200) beat(t);

  EXPECT_EQ(vars.Double("AC1.IstPosition", 0, 0), 2.0);
  EXPECT_EQ(vars.Double("AC1.IstPosition", 0, 1), 1.0);
  EXPECT_EQ(vars.Int("AC1.AxisMoving", 0), 0);
  EXPECT_EQ(vars.Double("AC1.ProgSpeed", 0), 0.0);  // cleared by the program end
  std::vector<int> finished;
  for (const Event& e : cmd.events) {
    // Event kind 7 carries the finished block number in `b`.
    if (e.kind == 7) finished.push_back(e.b);
  }
  EXPECT_EQ(finished, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_NE(std::find_if(cmd.events.begin(), cmd.events.end(), [](const Event& e) { return e.kind == 2; }),
            cmd.events.end());  // the program-end reset reached the host
  EXPECT_TRUE(cmd.alarms.empty());
  // Closes the emulator before the tick source is cleared.
  ac.Close();
  AcSetTickSource({});
}

}  // namespace
}  // namespace acemu_test
