// Programs, jog and resets on a machine with every kind of slot: X, Y, Z and
// slot 3 linear, a spindle on slot 6, a rotary C axis on slot 12 and slots 14
// and 15 for the polar and cylinder transformations. The host fetches the AC
// messages after each heartbeat and, like the decoder, answers a reset
// (message 13) with a full reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    "AxisConnection06=3\r\nAxisConnection12=4\r\nAxisConnection14=6\r\nAxisConnection15=7\r\n"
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
    std::vector<u8> d(8);
    plat::PutF64(d.data(), v);
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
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

}  // namespace
}  // namespace acemu_test
