// Programs, jog and resets on a machine with every kind of slot: X, Y, Z and
// slot 3 linear, a spindle on slot 6, a rotary C axis on slot 12 (and slot 13
// wrongly on a linear axis), slots 14 and 15 for the polar and cylinder
// transformations. The host fetches the AC
// messages after each heartbeat and, like the decoder, answers a reset
// (message 13) with a full reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"
#include "axis_sim/tests/base_only.h"
#include "axis_sim/tests/nc_block.h"

namespace acemu_test {
namespace {

constexpr const char* kMachine =
    "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\nAxisConnection02=2\r\nAxisConnection03=5\r\n"
    "AxisConnection06=3\r\nAxisConnection12=4\r\nAxisConnection13=5\r\nAxisConnection14=6\r\nAxisConnection15=7\r\n"
    "MaximumFeed=10\r\nRapidFeed=10\r\nSoftwareHighLimit2=50\r\nSoftwareLowLimit1=-20\r\nSoftwareHighLimit3=30\r\n"
    "JogFeedMax=1\r\nEnableTransmit=1\r\nEnableTracyl=1\r\nTracylRoundAxis=12\r\n"
    "[Axis]\r\nAxisCount=8\r\nAxisType3=SPINDLE\r\nMaxSpeed3_0=50\r\nMinSpeed3_0=0.5\r\nAxisType4=ROTATION\r\n";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kC = 12;

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    AcSetTickSource([this] { return tick_; });
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=M\r\n");
    dir_.Write("M.MSD", kMachine);
    CoConfiguration root(&store_, "Host");
    ac_.Setup(root, "AC1", "", "", "", &cmd_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Fetch();
    seen_.clear();
  }
  void TearDown() override {
    AcSetTickSource({});
    CoFactory::DeleteInstance();
  }

  // Takes the queued messages into `seen_`, answering each reset.
  void Fetch() {
    for (Msg& m : FetchMessages(ac_)) {
      if (m.code == 13 && answerResets_) {
        int channel = m.data.size() == 4 ? plat::GetI32(m.data.data()) : -1;
        ac_.SendACCommand(0x5000, channel, 0, nullptr);
      }
      seen_.push_back(std::move(m));
    }
  }
  std::vector<Msg> Of(unsigned code) const {
    std::vector<Msg> out;
    std::copy_if(seen_.begin(), seen_.end(), std::back_inserter(out), [&](const Msg& m) { return m.code == code; });
    return out;
  }
  bool Errors() const {
    return std::any_of(seen_.begin(), seen_.end(), [](const Msg& m) { return m.code >= 0x7000 && m.code < 0x8000; });
  }
  // The last position of `slot` that a 0x802 report carried.
  double Reported(int slot) const {
    double value = kNaN;
    for (const Msg& m : Of(0x802)) {
      for (size_t at = 0; at + 18 <= m.data.size(); at += 18) {
        if (m.data[at] == slot) value = plat::GetF64(m.data.data() + at + 2);
      }
    }
    return value;
  }

  bool Send(const Block& block) { return ac_.SendNCBlock(0, static_cast<int>(block.b.size()), block.b.data()); }
  void Command(unsigned code, int value, const std::vector<u8>& data = {}) {
    ac_.SendACCommand(code, value, static_cast<int>(data.size()), data.data());
  }
  void Start() { Command(0x6814, 0); }
  void Beat(u32 tick) {
    tick_ = tick;
    ac_.Heartbeat();
    Fetch();
  }
  // A full reset of every channel, and the beats that any reset before it
  // needs to run out.
  void ResetAll() {
    Command(0x5000, -1);
    for (int n = 0; n < 3; ++n) Beat(tick_ + 10);
  }
  // Beats 100 ms apart until the channel is idle again, at most `seconds` long.
  void RunToEnd(int seconds = 20) {
    for (int n = 0; n < seconds * 10 && Ch().ipoKind != kIpoIdle; ++n) Beat(tick_ + 100);
  }
  const IPO_DATA& Ch() const { return ac_.Channel(0); }
  double Pos(int slot) const { return Ch().actual[slot]; }

  static std::vector<u8> Double(double v, std::vector<u8> tail = {}) {
    Block d = Block().F64(v);
    d.Put(tail.data(), static_cast<int>(tail.size()));
    return d.b;
  }
  static Block Rapid(int slot, double to) { return Block().Tok(30 + slot).F64(to).Tok(100).End(); }

  u32 tick_ = 1000;
  bool answerResets_ = true;
  std::vector<Msg> seen_;
  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  CACemu ac_;
};

// A value that is no number is refused like a cut operand: the block ends
// with error 0x7054 naming the token, and the channel is reset.
TEST_F(Machine, NonFiniteOperandsAreRefused) {
  struct Case {
    const char* name;
    Block block;
    int token;
  } cases[] = {
      {"target NaN", Block().Tok(24).F64(1).Tok(30).F64(kNaN).Tok(101).End(), 30},
      {"target infinite", Block().Tok(24).F64(1).Tok(30).F64(kInf).Tok(101).End(), 30},
      {"feed NaN", Block().Tok(24).F64(kNaN).Tok(30).F64(1).Tok(101).End(), 24},
      {"centre NaN", Block().Tok(30).F64(0).Tok(31).F64(1).Tok(50).F64(kNaN).Tok(51).F64(0).Tok(103).End(), 50},
      {"dwell NaN", Block().Tok(104).F64(kNaN).End(), 104},
      {"speed of a named spindle", Block().Tok(29).I16(-1).F64(-kInf).End(), 29},
      {"cylinder diameter", Block().Tok(226).I16(1).F64(kNaN).I16(0).End(), 226},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    seen_.clear();
    Send(c.block);
    Start();
    for (int n = 0; n < 5; ++n) Beat(tick_ + 500);
    std::vector<Msg> refused = Of(0x7054);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].value, c.token);
    EXPECT_EQ(Ch().ipoKind, kIpoIdle);
    EXPECT_EQ(Ch().run, 0);
    for (int j = 0; j < kSlots; ++j) EXPECT_TRUE(std::isfinite(Pos(j)) && std::isfinite(Ch().target[j])) << j;
    EXPECT_EQ(Ch().tracylActive, 0);
  }
}

// A circle or helix needs a feed as a line does; without one it would never end.
TEST_F(Machine, CirclesWithoutFeedAreRefused) {
  struct Case {
    const char* name;
    Block block;
  } cases[] = {
      {"circle", Block().Tok(30).F64(0).Tok(31).F64(10).Tok(50).F64(0).Tok(51).F64(0).Tok(103).End()},
      {"helix", Block().Tok(30).F64(0).Tok(31).F64(10).Tok(32).F64(5).Tok(50).F64(0).Tok(51).F64(0).Tok(106).End()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Send(Rapid(0, 10));
    Send(Rapid(1, 0));
    Start();  // F 0
    Beat(tick_ + 10);
    RunToEnd();
    Beat(tick_ + 10);
    RunToEnd();
    ASSERT_EQ(Pos(0), 10.0);
    ASSERT_EQ(Pos(1), 0.0);
    seen_.clear();
    Send(c.block);
    for (int n = 0; n < 3; ++n) Beat(tick_ + 500);
    EXPECT_EQ(Of(0x706D).size(), 1u);
    EXPECT_EQ(Ch().ipoKind, kIpoIdle);
    EXPECT_EQ(Ch().run, 0);
    EXPECT_EQ(Pos(0), 10.0);
  }
}

// Each jogged slot moves, whichever slots around it are jogged.
TEST_F(Machine, JogMovesEveryJoggedSlot) {
  struct Case {
    std::vector<u8> pairs;
    double x, y, z, c;
  } cases[] = {
      {{2, 1}, 0, 0, 0.5, 0},
      {{0, 1, 2, 0xFF}, 0.5, 0, -0.5, 0},
      {{1, 0xFF, 12, 1}, 0, -0.5, 0, 0.5},
  };
  Command(0x6810, 0, Double(0.5));
  for (Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pairs));
    Command(0x6800, 0, c.pairs);
    Beat(tick_ + 200);
    double before[kSlots];
    std::copy(std::begin(Ch().actual), std::end(Ch().actual), before);
    Beat(tick_ + 1000);
    EXPECT_NEAR(Pos(0) - before[0], c.x, 1e-12);
    EXPECT_NEAR(Pos(1) - before[1], c.y, 1e-12);
    EXPECT_NEAR(Pos(2) - before[2], c.z, 1e-12);
    EXPECT_NEAR(Pos(kC) - before[kC], c.c, 1e-12);
    Command(0x6004, 0);  // a reset ends the jog; the host's answer follows
    Beat(tick_ + 10);
    Beat(tick_ + 10);
  }
}

// Referenced axes do not stand in the way of a program; a reference
// approach under way does.
TEST_F(Machine, NcStartResetsOnlyDuringAReferenceApproach) {
  std::vector<u8> reference = Block().I16(2).F64(0.5).b;  // slot, feed
  Command(0x6807, 0, reference);
  Beat(tick_);
  Beat(tick_ + 1000);
  EXPECT_EQ(Pos(2), 0.5);
  EXPECT_EQ(Ch().ipoKind, kIpoIdle);
  Send(Block().Tok(24).F64(1).Tok(30).F64(1).Tok(101).End());
  Start();
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().run, 1);
  EXPECT_EQ(Ch().ipoKind, kIpoLine);
  EXPECT_TRUE(Of(13).empty());

  ResetAll();
  Command(0x6807, 0, reference);
  Start();
  Beat(tick_ + 10);
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().run, 0);
  EXPECT_EQ(Of(13).size(), 1u);
}

// A reset stops every motion at once, a rapid one too, whether or not the
// host answers it.
TEST_F(Machine, ResetStopsTheMotionAtOnce) {
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "host answers" : "host silent");
    answerResets_ = answer;
    ResetAll();
    double from = Pos(0);
    Send(Rapid(0, from + 20));
    Start();
    Beat(tick_ + 10);
    Beat(tick_ + 500);
    double stopped = Pos(0);
    ASSERT_GT(stopped, from);
    Command(0x6004, 0);
    Beat(tick_ + 500);
    EXPECT_EQ(Pos(0), stopped);
    EXPECT_EQ(Ch().ipoKind, kIpoIdle);
    EXPECT_EQ(Ch().pendingMask, 0u);
    EXPECT_EQ(Ch().target[0], stopped);
    Beat(tick_ + 1000);
    Beat(tick_ + 1000);
    EXPECT_EQ(Pos(0), stopped);
  }
}

// Under feed per revolution the feed is |S| x F: a counter-clockwise spindle
// drives lines, arcs and jog forward like a clockwise one.
TEST_F(Machine, FeedPerRevolutionWithTheSpindleCounterClockwise) {
  Send(Block().Tok(26).F64(10).Tok(15).I16(4).End());  // S10 M4
  Send(Block().Tok(25).F64(0.1).Tok(30).F64(2).Tok(101).End());
  Start();
  Beat(1000);
  Beat(1010);
  EXPECT_EQ(Ch().actualSpeed[0], -10.0);
  Beat(2000);
  EXPECT_NEAR(Pos(0), 1.0, 1e-12);
  RunToEnd();
  Send(Rapid(0, 10));
  Send(Block().Tok(25).F64(1).Tok(30).F64(0).Tok(31).F64(10).Tok(50).F64(0).Tok(51).F64(0).Tok(103).End());
  Beat(tick_ + 10);
  RunToEnd();
  ASSERT_EQ(Pos(0), 10.0);
  u32 lastStep = tick_;
  Beat(tick_ + 10);
  ASSERT_EQ(Ch().ipoKind, kIpoCircle);
  Beat(lastStep + 530);  // 0.53 rad at 10 a second on radius 10
  EXPECT_NEAR(Pos(0), 10 * std::cos(0.53), 1e-9);
  EXPECT_NEAR(Pos(1), 10 * std::sin(0.53), 1e-9);
  RunToEnd();
  EXPECT_EQ(Pos(0), 0.0);
  EXPECT_EQ(Pos(1), 10.0);
  EXPECT_FALSE(Errors());
}

TEST_F(Machine, JogPerRevolutionWithTheSpindleCounterClockwise) {
  Command(0x6810, 0, Double(0.01, {1}));
  Command(0x6813, 4 << 16);
  Command(0x6811, 0, Double(10));
  Command(0x6800, 0, {0, 1});
  Beat(1000);
  Beat(2000);
  EXPECT_NEAR(Pos(0), 0.1, 1e-12);
  // With the spindle stopped: programmed speed x speed override.
  Command(0x6813, 5 << 16);
  Command(0x6802, 500 << 16);
  Beat(2010);
  Beat(3000);
  EXPECT_NEAR(Pos(0), 0.1 + 0.01 * 10 * 0.5, 1e-12);
}

// A block search passes over the motion tokens with their operands and ends
// on the last block's targets.
TEST_F(Machine, BlockSearchFromStartToEnd) {
  Send(Block().Tok(13).I16(1).End());
  Send(Block().Tok(0).I32(5).Tok(104).F64(2).Tok(30).F64(3).Tok(101).End());
  Send(Block().Tok(0).I32(6).Tok(105).I32(3).Tok(31).F64(4).Tok(100).End());
  Send(Block().Tok(13).I16(0).Tok(0).I32(7).Tok(32).F64(5).Tok(101).End());
  Start();
  for (int n = 0; n < 4; ++n) Beat(tick_ + 10);
  EXPECT_FALSE(Errors());
  EXPECT_EQ(Ch().blockNumber, 7);
  EXPECT_EQ(Ch().target[0], 3.0);
  EXPECT_EQ(Ch().target[1], 4.0);
  EXPECT_EQ(Ch().searchMask, 0b111u);
  EXPECT_EQ(Ch().stop, 90);
  EXPECT_EQ(Ch().blockSearch, 0);
  EXPECT_EQ(Ch().ipoKind, kIpoIdle);
  std::vector<int> finished;
  for (const Msg& m : Of(0x826)) finished.push_back(plat::GetI32(m.data.data()));
  EXPECT_EQ(finished, (std::vector<int>{0, 5, 6}));
  EXPECT_EQ(Pos(0), 0.0);

  Start();  // on from the end of the search
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().stop, 0);
  EXPECT_EQ(Of(0x853).size(), 1u);
  EXPECT_EQ(Pos(2), 5.0);
  ASSERT_EQ(Of(0x826).size(), 4u);
  EXPECT_EQ(plat::GetI32(Of(0x826).back().data.data()), 7);
}

// Radius (slot 0) and angle (C, in thousandths of a degree as a programmed
// C) of the polar transformation give each point back as x = r sin C,
// y = r cos C, with C kept within a half turn of where it was.
TEST_F(Machine, PolarTransformationGivesEveryPointBack) {
  Send(Block().Tok(225).I16(1).End());
  Start();
  Beat(tick_ + 10);
  ASSERT_EQ(Ch().transmitActive, 1);
  struct Point {
    double x, y;
  } points[] = {{3, 4}, {0, -10}, {-5, -5}, {5, -5}, {-5, 5}, {-7, 0}, {0, 10}, {2, -1e-3}};
  double lastC = 0;
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    Send(Block().Tok(44).F64(p.x).Tok(45).F64(p.y).Tok(100).End());
    Beat(tick_ + 10);
    RunToEnd();
    double r = Reported(0), c = Reported(kC) * M_PI / 180;
    EXPECT_EQ(Reported(kC), Pos(kC) * 1000);
    EXPECT_NEAR(r * std::sin(c), p.x, 1e-9);
    EXPECT_NEAR(r * std::cos(c), p.y, 1e-9);
    EXPECT_LE(std::fabs(Reported(kC) - lastC), 180.0);
    lastC = Reported(kC);
  }
  EXPECT_FALSE(Errors());
}

// A plane circle whose end is not on the circle of its start is refused, as a
// spatial one is; an end within the tolerance runs.
TEST_F(Machine, PlaneCircleEndMustLieOnTheCircle) {
  struct Case {
    double endY;
    bool refused;
  } cases[] = {{12.0, true}, {10.0011, true}, {10.0009, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endY);
    ResetAll();
    Send(Rapid(0, 10));
    Send(Rapid(1, 0));
    Send(Block().Tok(24).F64(5).Tok(30).F64(0).Tok(31).F64(c.endY).Tok(50).F64(0).Tok(51).F64(0).Tok(103).End());
    Start();
    Beat(tick_ + 10);
    RunToEnd();
    Beat(tick_ + 10);
    RunToEnd();
    seen_.clear();
    Beat(tick_ + 10);
    EXPECT_EQ(Of(0x7023).size(), c.refused ? 1u : 0u);
    EXPECT_EQ(Ch().ipoKind, c.refused ? kIpoIdle : kIpoCircle);
    RunToEnd();
    if (!c.refused) {
      EXPECT_EQ(Pos(1), c.endY);
    }
  }
}

// What single tokens set, and the values they refuse. Each block runs after
// S10 M3 with the maximum feed 10.
TEST_F(Machine, TokenValuesAndTheirLimits) {
  struct Case {
    const char* name;
    Block block;
    unsigned error;
    int detail;
    std::function<double(const IPO_DATA&)> read;
    double value;
  } cases[] = {
      {"feed above the maximum", Block().Tok(24).F64(20).End(), 0, 0, [](auto& i) { return i.progFeed; }, 10},
      {"per minute from per revolution", Block().Tok(25).F64(2).Tok(20).End(), 0, 0,
       [](auto& i) { return i.progFeed; }, 10},
      {"per minute below the maximum", Block().Tok(25).F64(0.5).Tok(20).End(), 0, 0,
       [](auto& i) { return i.progFeed; }, 5},
      {"thread feed of the largest lead", Block().Tok(70).F64(0.5).Tok(72).F64(0.8).Tok(71).F64(0.1).End(), 0, 0,
       [](auto& i) { return i.threadFeed; }, 8},
      {"thread feed above the maximum", Block().Tok(70).F64(1.1).End(), 0x706F, 0, nullptr, 0},
      {"thread angle 359", Block().Tok(88).I16(359).End(), 0, 0, [](auto& i) { return i.threadStartAngle; }, 359},
      {"thread angle 360", Block().Tok(88).I16(360).End(), 0x7099, 0, nullptr, 0},
      {"thread angle -1", Block().Tok(88).I16(-1).End(), 0x7099, 0, nullptr, 0},
      {"radius 0", Block().Tok(90).F64(1).Tok(90).F64(0).End(), 0, 0, [](auto& i) { return i.circleSense; }, 0},
      {"radius negative", Block().Tok(90).F64(1).Tok(90).F64(-2).End(), 0, 0,
       [](auto& i) { return i.circleSense; }, 0},
      {"radius positive", Block().Tok(90).F64(2).End(), 0, 0, [](auto& i) { return i.circleSense; }, 1},
      {"rotary slot on a linear axis", Block().Tok(43).F64(1).End(), 0x7074, 3, nullptr, 0},
      {"unconnected rotary slot", Block().Tok(40).F64(1).End(), 0x705C, 0, nullptr, 0},
      {"spatial circle back to its start",
       Block().Tok(24).F64(1).Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(-5).Tok(103).End(), 0x7024, 0, nullptr, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    seen_.clear();
    Send(Block().Tok(26).F64(10).Tok(15).I16(3).End());
    Send(c.block);
    Start();
    Beat(tick_ + 10);
    Beat(tick_ + 10);
    std::vector<Msg> errors;
    std::copy_if(seen_.begin(), seen_.end(), std::back_inserter(errors),
                 [](const Msg& m) { return m.code >= 0x7000 && m.code < 0x8000; });
    if (c.error == 0) {
      EXPECT_TRUE(errors.empty());
      EXPECT_NEAR(c.read(Ch()), c.value, 1e-12);
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].code, c.error);
      EXPECT_EQ(errors[0].value, c.detail);
    }
  }
}

// A token whose operand runs past the end of the block drops the block with
// error 0x7054 naming the token.
TEST_F(Machine, CutOperandsAreRefused) {
  const int codes[] = {0,  1,  2,  13, 14,  15,  16,  17,  18,  24,  25,  26,  27,  28,  29,  30,  36,
                       45, 50, 56, 65, 70,  85,  88,  90,  104, 105, 202, 203, 205, 212, 213, 214, 217,
                       222, 223, 224, 225, 226, 229, 230, 231, 232, 500};
  for (int code : codes) {
    SCOPED_TRACE(code);
    ResetAll();
    seen_.clear();
    Block block = Block().Tok(code);
    block.b.push_back(0);  // one byte where the operand needs more
    Send(block);
    Start();
    Beat(tick_ + 10);
    std::vector<Msg> refused = Of(0x7054);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].value, code);
  }
}

// Token 231 passes the values 0-3 on as AC message 30 and drops the others.
TEST_F(Machine, Message30TakesValuesZeroToThree) {
  struct Case {
    int value;
    bool queued;
  } cases[] = {{0, true}, {3, true}, {4, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ResetAll();
    seen_.clear();
    Send(Block().Tok(231).I16(c.value).End());
    Start();
    Beat(tick_ + 10);
    std::vector<Msg> got = Of(30);
    ASSERT_EQ(got.size(), c.queued ? 1u : 0u);
    if (c.queued) {
      EXPECT_EQ(plat::GetI32(got[0].data.data()), c.value);
    }
  }
}

// A channel that M0 stopped takes no block until the next NC start.
TEST_F(Machine, StoppedChannelTakesNoBlock) {
  Send(Block().Tok(0).I32(1).Tok(15).I16(0).End());
  Send(Block().Tok(0).I32(2).End());
  Start();
  for (int n = 0; n < 3; ++n) Beat(tick_ + 10);
  EXPECT_EQ(Ch().stop, 1);
  EXPECT_EQ(Ch().blockNumber, 1);
  Start();
  Beat(tick_ + 10);
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().blockNumber, 2);
}

// An NC stop other than the end of a block search finishes no block when the
// program goes on; the motion resumes.
TEST_F(Machine, StartAfterAStopResumesTheMotion) {
  Send(Block().Tok(0).I32(4).Tok(24).F64(1).Tok(30).F64(1).Tok(101).End());
  Start();
  Beat(tick_ + 10);
  Command(0x680C, 0);
  Beat(tick_ + 300);
  double stopped = Pos(0);
  Beat(tick_ + 300);
  EXPECT_EQ(Pos(0), stopped);
  Start();
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().stop, 0);
  EXPECT_EQ(Of(0x853).size(), 1u);
  EXPECT_TRUE(Of(0x826).empty());
  RunToEnd();
  EXPECT_EQ(Pos(0), 1.0);
  ASSERT_EQ(Of(0x826).size(), 1u);
}

// With the feed override at 0 the positions of a prepared motion are
// reported at once; a block that prepares none reports nothing.
TEST_F(Machine, OverrideZeroReportsOnlyAPreparedMotion) {
  Command(0x6801, 0);
  Send(Block().Tok(30).F64(5).End());
  Send(Block().Tok(31).F64(0).Tok(100).End());  // already there
  Start();
  Beat(tick_ + 10);
  Beat(tick_ + 10);
  EXPECT_TRUE(Of(0x802).empty());
}

// Without a variable set the block number hands the flow-control place back.
TEST_F(Machine, BlockNumbersGiveBackPlaces) {
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(Send(Block().Tok(0).I32(n).End()));
  EXPECT_FALSE(Send(Block().End()));
  Start();
  Beat(tick_ + 10);
  EXPECT_TRUE(Send(Block().End()));
  EXPECT_FALSE(Send(Block().End()));
}

// The software limits: a slot may stand on its limit; beyond it, it stops
// there with the error of its slot.
TEST_F(Machine, SoftwareLimits) {
  struct Case {
    int slot;
    double to;
    unsigned error;
    int detail;
    double end;
  } cases[] = {
      {3, 30, 0, 0, 30},          {3, 31, 0x7040, 3, 30},      {2, 50, 0, 0, 50},
      {2, 51, 0x7043, 0, 50},     {1, -20, 0, 0, -20},         {1, -21, 0x7046, 0, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << " to " << c.to);
    ResetAll();
    Send(Rapid(c.slot, 0));
    Send(Rapid(c.slot, c.to));
    Start();
    Beat(tick_ + 10);
    RunToEnd();
    Beat(tick_ + 10);
    seen_.clear();
    RunToEnd();
    Beat(tick_ + 10);
    Beat(tick_ + 10);
    EXPECT_EQ(Pos(c.slot), c.end);
    std::vector<Msg> errors = Of(c.error);
    if (c.error == 0) {
      EXPECT_FALSE(Errors());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].value, c.detail);
    }
  }
}

// A feed line without a feed is refused, unless both overrides hold it.
TEST_F(Machine, FeedlessLineNeedsBothOverridesAtZero) {
  struct Case {
    int feedOverride, speedOverride;
    bool refused;
  } cases[] = {{0, 1000, true}, {1000, 0, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.feedOverride << " " << c.speedOverride);
    ResetAll();
    seen_.clear();
    Command(0x6801, c.feedOverride << 16);
    Command(0x6802, c.speedOverride << 16);
    Send(Block().Tok(30).F64(Pos(0) + 1).Tok(101).End());
    Start();
    Beat(tick_ + 10);
    EXPECT_EQ(Of(0x706D).size(), c.refused ? 1u : 0u);
    EXPECT_EQ(Ch().ipoKind, c.refused ? kIpoIdle : kIpoLine);
  }
}

// A thread with C (tokens 114, 115) turns C by the length over the lead,
// one way for 114 and the other for 115, reversed again under M4.
TEST_F(Machine, ThreadTurnsCWithTheSpindleDirection) {
  struct Case {
    int token, m;
    double turn;
  } cases[] = {{114, 3, -3.6}, {115, 3, 3.6}, {114, 4, 3.6}, {115, 4, -3.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.token << " M" << c.m);
    ResetAll();
    Send(Block().Tok(26).F64(10).Tok(15).I16(c.m).End());
    Send(Block().Tok(70).F64(0.5).Tok(30).F64(Pos(0) + 5).Tok(c.token).End());
    Start();
    Beat(tick_ + 10);
    Beat(tick_ + 10);
    ASSERT_EQ(Ch().ipoKind, kIpoThread);
    EXPECT_NEAR(Ch().target[kC] - Pos(kC), c.turn, 1e-12);
  }
}

// The angle a circle turns through is that of its end seen from its centre,
// in the plane of the circle and in the circle's sense.
TEST_F(Machine, CircleAngles) {
  const double h = 10 / std::sqrt(2.0);
  struct Case {
    const char* name;
    Block block;
    double angle, x, z;
  } cases[] = {
      {"half turn round (5, 0)", Block().Tok(30).F64(0).Tok(50).F64(5).Tok(51).F64(0).Tok(103).End(), M_PI, 0, 0},
      {"clockwise round (5, 5)",
       Block().Tok(30).F64(0).Tok(31).F64(0).Tok(50).F64(5).Tok(51).F64(5).Tok(102).End(), -M_PI / 2, 0, 0},
      {"three eighths in space",
       Block().Tok(30).F64(-h).Tok(32).F64(h).Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(0).Tok(103).End(),
       3 * M_PI / 4, -h, h},
      {"clockwise in space",
       Block().Tok(30).F64(-h).Tok(32).F64(h).Tok(50).F64(0).Tok(51).F64(0).Tok(52).F64(0).Tok(102).End(),
       -5 * M_PI / 4, -h, h},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Send(Block().Tok(24).F64(10).Tok(30).F64(10).Tok(31).F64(0).Tok(32).F64(0).Tok(100).End());
    Send(c.block);
    Start();
    Beat(tick_ + 10);
    RunToEnd();
    Beat(tick_ + 10);
    ASSERT_EQ(Ch().ipoKind, kIpoCircle);
    EXPECT_NEAR(Ch().circleTotalAngle, c.angle, 1e-12);
    RunToEnd();
    EXPECT_EQ(Pos(0), c.x);
    EXPECT_EQ(Pos(2), c.z);
    EXPECT_FALSE(Errors());
  }
}

// A programmed C is kept in thousandths of a degree and reported in degrees.
TEST_F(Machine, ProgrammedCIsKeptInThousandths) {
  Send(Block().Tok(42).F64(90).Tok(100).End());
  Start();
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().target[kC], 0.09);
  RunToEnd();
  EXPECT_EQ(Pos(kC), 0.09);
  EXPECT_EQ(Reported(kC), 90.0);
  EXPECT_FALSE(Errors());
}

// A step needs more than 180 ms since the last one.
TEST_F(Machine, StepsNeedMoreThan180Ms) {
  Command(0x6810, 0, Double(1));
  Command(0x6800, 0, {0, 1});
  Beat(1200);  // the first step
  double x = Pos(0);
  Beat(1380);
  EXPECT_EQ(Pos(0), x);
  Beat(1381);
  EXPECT_NEAR(Pos(0), x + 0.181, 1e-12);
}

// A reference approach is refused while the program runs; switching single
// block on while the channel runs between blocks stops it after this one.
TEST_F(Machine, HostCommandsWhileRunning) {
  Send(Block().Tok(24).F64(1).Tok(30).F64(1).Tok(101).End());
  Start();
  Beat(tick_ + 10);
  Command(0x6807, 0, Block().I16(2).F64(0.5).b);
  Beat(tick_ + 10);
  EXPECT_EQ(Of(0x7049).size(), 1u);
  ResetAll();
  Start();
  Beat(tick_ + 10);
  Command(0x680A, 0);
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().singleStop, 1);
  EXPECT_EQ(Of(0x83D).size(), 1u);
}

// The reference step of a rotary slot is in the unit of a programmed C.
TEST_F(Machine, RotaryReferenceStepIsInThousandthsOfADegree) {
  Command(0x6807, 0, Block().I16(kC).F64(500).b);
  Beat(tick_ + 10);
  Beat(tick_ + 1000);
  EXPECT_NEAR(Pos(kC), 0.5, 1e-12);
}

// The single-block suppression word lets single-block mode run on, until a
// block clears it.
TEST_F(Machine, SuppressedSingleBlockRunsOn) {
  Command(0x680A, 0);
  Send(Block().Tok(0).I32(1).Tok(230).I16(1).End());
  Send(Block().Tok(0).I32(2).End());
  Send(Block().Tok(0).I32(3).Tok(230).I16(0).End());
  Send(Block().Tok(0).I32(4).End());
  Start();
  for (int n = 0; n < 6; ++n) Beat(tick_ + 10);
  EXPECT_EQ(Ch().blockNumber, 3);
  EXPECT_EQ(Ch().singleStop, 1);
  Start();
  Beat(tick_ + 10);
  Beat(tick_ + 10);
  EXPECT_EQ(Ch().blockNumber, 4);
}

}  // namespace
}  // namespace acemu_test
