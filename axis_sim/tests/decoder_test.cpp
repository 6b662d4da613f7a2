#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/ac_message.h"
#include "axis_sim/tests/base_only.h"
#include "platform/sys/bytes.h"

namespace acemu_test {
namespace {

// Little-endian message data, field by field.
struct Bytes {
  // Bytes stay in append order; Msg copies them unchanged into the message data.
  std::vector<u8> b;
  // The cast keeps only the low byte, so I8(-1) appends 0xFF and I8(0x1FF) appends 0xFF too; the
  // comma operator returns *this for chaining.
  Bytes& I8(int v) { return b.push_back(static_cast<u8>(v)), *this; }
  Bytes& I16(int v) {
    u8 x[2];
    // The i16 cast keeps the low 16 bits of v; the two bytes are appended in the order PutI16
    // writes them.
    plat::PutI16(x, static_cast<i16>(v));
    b.insert(b.end(), x, x + 2);
    return *this;
  }
  Bytes& I32(int v) {
    u8 x[4];
    plat::PutI32(x, v);
    b.insert(b.end(), x, x + 4);
    return *this;
  }
  Bytes& F64(double v) {
    u8 x[8];
    plat::PutF64(x, v);
    b.insert(b.end(), x, x + 8);
    return *this;
  }
  // Appends the characters without the terminating zero, so a text field takes exactly strlen(t)
  // bytes and its length comes only from the message length.
  Bytes& Text(const char* t) {
    b.insert(b.end(), t, t + std::strlen(t));
    return *this;
  }
};

// The message length is the data size cut to 16 bits. std::copy writes every data byte into
// m.data, so the data must fit that buffer.
ACPC_MESSAGE Msg(int code, i32 value, const Bytes& data = {}) {
  ACPC_MESSAGE m;
  m.code = static_cast<u16>(code);
  m.value = value;
  m.length = static_cast<u16>(data.b.size());
  std::copy(data.b.begin(), data.b.end(), m.data);
  return m;
}

// Packs the channel into the low 16 bits and a second number into the high 16 bits. For example,
// V(1, 3) is 1 + (3 << 16) = 196609. For V(1, -2), the unsigned shift gives 0xFFFE0000, so the
// high half reads 0xFFFE and the low half reads 1.
i32 V(int channel, int high) { return channel + static_cast<i32>(static_cast<u32>(high) << 16); }

// An axis record of a position message.
Bytes& Axis(Bytes& b, int slot, int dir, double position, double rest) {
  // One record is a slot byte, a direction byte, then the position and the remaining distance as
  // doubles, which is 18 bytes per axis.
  return b.I8(slot).I8(dir).F64(position).F64(rest);
}

class Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    // AcConfigPath points at the temporary folder, machine M gets two NC channels, and M.MSD in
    // the same folder connects two axes in channel 0.
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) +
                               "\r\nMachineName=M\r\n[Host\\AC1\\M]\r\nNcChannels=2\r\n");
    dir_.Write("M.MSD", "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\n");
    // The AC1 variables are defined before set-up; every helper below reads and writes them under
    // the AC1 prefix.
    vars_.Define("AC1");
    Setup("Panel");
  }
  // Deleting the factory instance keeps one test's configuration from reaching the next.
  void TearDown() override { CoFactory::DeleteInstance(); }

  void Setup(const char* target) {
    CoConfiguration root(&store_, "Host");
    ac_.simulated = true;
    ac_.Setup(root, "AC1", target, "", "", &cmd_, nullptr, nullptr, nullptr, &vars_, nullptr, nullptr);
    // Whatever set-up recorded is cleared, so expectations count only the messages the test itself
    // publishes.
    vars_.writes.clear();
    cmd_.events.clear();
    ac_.sent.clear();
  }

  // Returns whether the base handled the code; the channel defaults to 0.
  bool Publish(const ACPC_MESSAGE& m, int channel = 0) { return ac_.PublishAcMessage(m, channel); }
  // Reads AC1<suffix> at three indices, which the write log names as, for example,
  // AC1.AxisDir[0][7][0] for I(".AxisDir", 0, 7).
  int I(const char* suffix, int i = 0, int j = 0, int k = 0) { return vars_.Int(std::string("AC1") + suffix, i, j, k); }
  double F(const char* suffix, int i = 0, int j = 0, int k = 0) {
    return vars_.Double(std::string("AC1") + suffix, i, j, k);
  }
  // The two overloads let an int and a double reach CoSetVar with their own type; Set(".IstFeed",
  // 0, 0, 0.01) writes a double.
  void Set(const char* suffix, int i, int j, int value) { CoSetVar(&vars_, std::string("AC1") + suffix, i, j, value); }
  void Set(const char* suffix, int i, int j, double value) {
    CoSetVar(&vars_, std::string("AC1") + suffix, i, j, value);
  }

  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  HostVariables vars_;
  BaseOnly ac_;
};

// Several codes store a mapped value rather than the high half itself. For example, 0x805 with
// 0x100 gives Single 1, 0x82A with 3 gives SpannZustand 0, 0x830 with 0 gives Auffangschale 2, and
// 0x82F inverts 1 and 0. One 0x859 value of 0x0201 feeds two variables.
TEST_F(Decoder, SimpleChannelValues) {
  struct Case {
    int code;
    i32 value;
    const char* suffix;
    int j;
    int expected;
  } cases[] = {
      {0x805, V(1, 0x100), ".Single", 0, 1},     {0x809, V(1, -2), ".IpoArt", 0, -2},
      {0x80A, V(1, 1000), ".FeedOverride", 0, 1000}, {0x81D, V(1, 4), ".BetriebsArt", 0, 4},
      {0x82A, V(1, 3), ".SpannZustand", 0, 0},   {0x82B, V(1, 2), ".PinolenStatus", 0, 1},
      {0x830, V(1, 0), ".Auffangschale", 0, 2},  {0x82C, V(1, 2), ".KuehlmittelStatus", 0, 2},
      {0x82F, V(1, 1), ".ZangeAktiv", 0, 0},     {0x82F, V(1, 0), ".ZangeAktiv", 0, 1},
      {0x843, V(1, 2), ".SpindleNState", 1, 2},  {0x84D, V(1, 1), ".SpindleNGrant", 3, 1},
      {0x851, V(1, 1), ".SpindleNWithEncoder", 3, 1}, {0x859, V(1, 0x0201), ".TransmitEnabled", 0, 1},
      {0x859, V(1, 0x0201), ".TracylEnabled", 0, 2}, {0x83D, V(1, 1), ".SingleStop", 0, 1},
      {0x80C, V(1, 7), ".ActTool", 0, 7},         {0x81E, V(1, 1), ".SkipState", 0, 1},
      {0x81F, V(1, 1), ".OptionalStop", 0, 1},   {0x852, V(1, 10), ".GenauhaltMode", 0, 10},
  };
  // std::hex applies to the failure text only, so a failing case prints its code in hex.
  for (const Case& c : cases) {
    EXPECT_TRUE(Publish(Msg(c.code, c.value), 1)) << std::hex << c.code;
    EXPECT_EQ(I(c.suffix, 1, c.j), c.expected) << std::hex << c.code << " " << c.suffix;
  }
  // These two codes take their number from the data, not the value: 0x846 carries a double speed
  // and 0x800 carries a 32-bit block number.
  EXPECT_TRUE(Publish(Msg(0x846, V(1, 0), Bytes().F64(12.5)), 1));
  EXPECT_EQ(F(".IstSpeedN", 1, 0), 12.5);
  EXPECT_TRUE(Publish(Msg(0x800, V(1, 0), Bytes().I32(77)), 1));
  EXPECT_EQ(I(".ActNcSatz", 1), 77);
}

// These are machine-wide codes published on channel 0; some take a flag from a high bit, such as 1
// << 16 for SinglePiece and 1 << 20 for Handbetrieb.
TEST_F(Decoder, MachineStates) {
  struct Case {
    int code;
    i32 value;
    const char* suffix;
    int expected;
  } cases[] = {
      {0x7, 2, ".DoorState", 1},     {0x7, 0, ".DoorState", 2},    {0x8, 5, ".AuxOn", 1},
      {0x9, 1 << 16, ".SinglePiece", 1}, {0xB, 1, ".NotAus", 1}, {0x14, 1 << 20, ".Handbetrieb", 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Publish(Msg(c.code, c.value))) << std::hex << c.code;
    EXPECT_EQ(I(c.suffix), c.expected) << std::hex << c.code;
  }
  // The single value 5 sets three presence flags at once: two become 1 and
  // SpaeneFoerdererVorhanden stays 0.
  Publish(Msg(0x11, 5));
  EXPECT_EQ(I(".AutoTuerVorhanden"), 1);
  EXPECT_EQ(I(".SpaeneFoerdererVorhanden"), 0);
  EXPECT_EQ(I(".SchluesselSchalterVorhanden"), 1);
  // The data holds three 32-bit counts; only the third, 7, is checked as GesamtStueckzahl.
  Publish(Msg(0xE, 11 << 16, Bytes().I32(5).I32(6).I32(7)));
  EXPECT_EQ(I(".GesamtStueckzahl"), 7);
}

// 0x832 depends on the stored BetriebsArt: with 3 it posts nothing, and with 4 it posts event 11
// with 0xE00E and no target.
TEST_F(Decoder, OperatingModeMessagesAndSpindleM) {
  Set(".BetriebsArt", 0, 0, 3);
  Publish(Msg(0x832, 0));
  EXPECT_TRUE(cmd_.events.empty());
  Set(".BetriebsArt", 0, 0, 4);
  Publish(Msg(0x832, 0));
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "", 11, 0xE00E, 0}}));

  // Both messages address spindle index 2 in the high half. The data pair (1, 6) leaves
  // MCodesSpindle at 0, while (1, 5) stores 5.
  Publish(Msg(0x855, V(0, 2), Bytes().I16(1).I16(6)));
  EXPECT_EQ(I(".MCodesSpindle", 0, 2), 0);
  Publish(Msg(0x855, V(0, 2), Bytes().I16(1).I16(5)));
  EXPECT_EQ(I(".MCodesSpindle", 0, 2), 5);
}

// The token kind follows the decoded type: the integer FeedOverride is kind 1, the double JogFeed
// is kind 2 and the text PlcVersion is kind 3.
TEST_F(Decoder, KindsOfTheWrittenTokens) {
  Publish(Msg(0x80A, V(0, 500)));
  Publish(Msg(0x818, 0, Bytes().F64(0.5)));
  // The version text is built from the value's halves: high 3 and low 7 give "3.07", so the low
  // part is shown with two digits.
  Publish(Msg(0x12, (3 << 16) | 7));
  CoToken t;
  CoVarIndex at;
  vars_.dict.GetVar("AC1.FeedOverride", t, &at);
  EXPECT_EQ(t.GetKind(), 1);
  vars_.dict.GetVar("AC1.JogFeed", t, &at);
  EXPECT_EQ(t.GetKind(), 2);
  vars_.dict.GetVar("AC1.PlcVersion", t, &at);
  EXPECT_EQ(t.GetKind(), 3);
  EXPECT_STREQ(t.GetString(), "3.07");
}

TEST_F(Decoder, VersionsReadyAndGrants) {
  // The value holds three parts: 2 in the high half, 3 in bits 8 to 15 and 5 in the low byte, read
  // as "2.05.3". The data text becomes MachineNumber.
  Publish(Msg(0x6, (2 << 16) | (3 << 8) | 5, Bytes().Text("MN-42")));
  EXPECT_EQ(vars_.Text("AC1.AcVersion"), "2.05.3");
  EXPECT_EQ(vars_.Text("AC1.MachineNumber"), "MN-42");
  // With bits 8 to 15 zero, the third part is dropped and the version reads "2.05".
  Publish(Msg(0x6, (2 << 16) | 5));
  EXPECT_EQ(vars_.Text("AC1.AcVersion"), "2.05");

  ac_.simulated = false;  // the base part's own answer
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerNotReady);
  // 0x10001 makes the controller ready, sets AskForShutdown and ReadGrant[2], and sends one 0x5804
  // reply with 0x01010000. 0x1 alone then makes it not ready again.
  Publish(Msg(0x1, 0x10001));
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerReady);
  EXPECT_EQ(I(".AskForShutdown"), 1);
  EXPECT_EQ(I(".ReadGrant", 2), 1);
  EXPECT_EQ(ac_.sent, (std::vector<BaseOnly::Sent>{{0x5804, 0x01010000, {}}}));
  Publish(Msg(0x1, 0x1));
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerNotReady);
}

// Codes in the first list are not handled. Codes in the second list return true yet write nothing,
// so true means the code was recognised, not that a variable changed.
TEST_F(Decoder, UnhandledCodesAndNoCommandInterface) {
  for (int code : {0x2, 0xC, 0x17, 0x1F, 0x7FF, 0x85D, 0x861, 0xEFF, 0x7000}) {
    EXPECT_FALSE(Publish(Msg(code, 0))) << std::hex << code;
  }
  for (int code : {0xA, 0x18, 0x19, 0x801, 0x820, 0x823, 0x834, 0x836, 0x839, 0x854, 0x85A}) {
    EXPECT_TRUE(Publish(Msg(code, V(0, 1)))) << std::hex << code;
  }
  EXPECT_TRUE(vars_.writes.empty());

  CoConfiguration root(&store_, "Host");
  // A second Setup without a command interface makes 0x805 unhandled and unwritten, on channel 0
  // and on channel 3 alike.
  ac_.Setup(root, "AC1", "", "", "", nullptr, nullptr, nullptr, nullptr, &vars_, nullptr, nullptr);
  vars_.writes.clear();
  EXPECT_FALSE(Publish(Msg(0x805, V(0, 1))));
  EXPECT_TRUE(vars_.writes.empty());
  EXPECT_FALSE(Publish(Msg(0x805, V(0, 1)), 3));
}

TEST_F(Decoder, PositionsWriteOnlyWhatChanged) {
  // Two still axes at their stored positions: only the remaining distances.
  Bytes still;
  Axis(still, 0, 0, 0.0, 1.0);
  Axis(still, 1, 0, 0.0, 2.0);
  // Both positions equal the stored 0 and both directions are 0, so only the two RestWeg values
  // are written and no event is posted.
  Publish(Msg(0x802, V(0, 0), still));
  EXPECT_EQ(vars_.writes, (std::vector<std::string>{"AC1.RestWeg[0][0][0]", "AC1.RestWeg[0][1][0]"}));
  EXPECT_TRUE(cmd_.events.empty());

  // The first axis starts moving: direction, position, moving once, the change.
  Set(".IstFeed", 0, 0, 0.01);
  // An IstFeed of 0.01 is above the 1/1200 limit probed below, so direction 1 counts as moving.
  vars_.writes.clear();
  Bytes moving;
  Axis(moving, 0, 1, 0.5, 1.0);
  Publish(Msg(0x802, V(0, 0), moving));
  EXPECT_EQ(I(".AxisDir", 0, 0), 1);
  EXPECT_EQ(F(".IstPosition", 0, 0), 0.5);
  EXPECT_EQ(F(".RestWeg", 0, 0), 1.0);
  EXPECT_EQ(I(".AxisMoving", 0), 1);
  EXPECT_EQ(I(".PosChange", 0), 1);
  // The movement posts event 12 to Panel; the still message before it posted none.
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "Panel", 12, 0, 0}}));

  // Still moving: no second write of the moving flag.
  vars_.writes.clear();
  Bytes further;
  Axis(further, 0, 1, 0.6, 0.9);
  // The direction is unchanged and AxisMoving is already 1, so neither is rewritten; only
  // position, distance and PosChange are.
  Publish(Msg(0x802, V(0, 0), further));
  EXPECT_EQ(vars_.writes, (std::vector<std::string>{"AC1.IstPosition[0][0][0]", "AC1.RestWeg[0][0][0]",
                                                    "AC1.PosChange[0][0][0]"}));

  // Stopped: the flag falls.
  Bytes stopped;
  Axis(stopped, 0, 0, 0.6, 0.0);
  // Direction 0 with zero distance brings both AxisMoving and the axis direction back to 0.
  Publish(Msg(0x802, V(0, 0), stopped));
  EXPECT_EQ(I(".AxisMoving", 0), 0);
  EXPECT_EQ(I(".AxisDir", 0, 0), 0);
}

TEST_F(Decoder, SpindleSlotsAndSlowFeedsDoNotMove) {
  Set(".IstFeed", 0, 0, 0.01);
  // The stored direction of slot 7 starts at 1, so reading 0 afterwards shows the message cleared
  // it rather than leaving it alone.
  Set(".AxisDir", 0, 7, 1);
  Bytes spindle;
  Axis(spindle, 7, 1, 0.0, 0.0);
  Publish(Msg(0x802, V(0, 0), spindle));
  EXPECT_EQ(I(".AxisDir", 0, 7), 0);
  EXPECT_EQ(I(".AxisMoving", 0), 0);

  Set(".IstFeed", 0, 0, 0.0005);  // below 1/1200
  Bytes slow;
  // At a feed of 0.0005, direction -1 is stored as 0.
  Axis(slow, 1, -1, 0.0, 0.0);
  Publish(Msg(0x802, V(0, 0), slow));
  EXPECT_EQ(I(".AxisDir", 0, 1), 0);
}

TEST_F(Decoder, PositionRecordsAreReadOnlyWhileWhole) {
  Bytes part;
  Axis(part, 0, 0, 0.0, 3.0);
  // Only 10 of the 18 bytes of the second record follow: slot, direction and position, without the
  // distance.
  part.I8(1).I8(0).F64(9.0);  // a cut record
  // The whole first record is decoded and the cut second one is skipped, so IstPosition[0][1]
  // keeps 0.
  Publish(Msg(0x802, V(0, 0), part));
  EXPECT_EQ(vars_.writes, (std::vector<std::string>{"AC1.RestWeg[0][0][0]"}));
  EXPECT_EQ(F(".IstPosition", 0, 1), 0.0);
}

TEST_F(Decoder, SpeedAndFeed) {
  // MasterSpindle 2 makes the channel speed also land in IstSpeedN at index 2.
  Set(".MasterSpindle", 1, 0, 2);
  Bytes b;
  // The data is speed 25.0, feed 0.0005, then a 16-bit 1 that becomes FeedUnitRev.
  b.F64(25.0).F64(0.0005).I16(1);
  Publish(Msg(0x803, V(1, 3), b), 1);
  EXPECT_EQ(I(".FeedUnitRev", 1), 1);
  EXPECT_EQ(F(".IstSpeed", 1), 25.0);
  EXPECT_EQ(F(".IstSpeedN", 1, 2), 25.0);
  EXPECT_EQ(F(".IstFeed", 1), 0.0005);

  vars_.writes.clear();
  Publish(Msg(0x803, V(1, 2), b), 1);  // feed only; the flag is unchanged
  // With high 2 instead of 3, the speed and FeedUnitRev are not rewritten; the feed is written
  // together with AxisMoving.
  EXPECT_EQ(vars_.writes, (std::vector<std::string>{"AC1.IstFeed[1][0][0]", "AC1.AxisMoving[1][0][0]"}));
}

// The block number from the data, 17, goes into event 4 to Panel together with channel 1.
TEST_F(Decoder, BlockConsumedCountsFreeBuffersAndAsksForPositions) {
  Publish(Msg(0x80F, V(1, 0), Bytes().I32(17)), 1);
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "Panel", 4, 1, 17}}));
  EXPECT_EQ(I(".PosChange", 1), 0xFC3F);  // feed override 0

  // PosChange is cleared so the next check shows whether this message writes it again: with
  // override 1000 and Single 0 it stays 0, and with Single 1 it becomes 0xFC3F.
  Set(".PosChange", 1, 0, 0);
  Set(".FeedOverride", 1, 0, 1000);
  Publish(Msg(0x80F, V(1, 0), Bytes().I32(18)), 1);
  EXPECT_EQ(I(".PosChange", 1), 0);
  Set(".Single", 1, 0, 1);
  Publish(Msg(0x80F, V(1, 0), Bytes().I32(19)), 1);
  EXPECT_EQ(I(".PosChange", 1), 0xFC3F);
}

// Thirty 16-bit M codes with 4 at position 2. MCodes takes each code by position (position 23
// holds 123), and the 4 also reaches MCodesSpindle[3].
TEST_F(Decoder, MFunctionsAndPlcPeripherals) {
  Bytes codes;
  for (int k = 0; k < 30; ++k) codes.I16(k == 2 ? 4 : 100 + k);
  Publish(Msg(0x83C, V(0, 30), codes));
  EXPECT_EQ(I(".MCodes", 0, 23), 123);
  EXPECT_EQ(I(".MCodes", 0, 2), 4);
  EXPECT_EQ(I(".MCodesSpindle", 0, 3), 4);

  // 0x837 carries an index and a code in its data: (5, 8) stores 8 at MCodes[0][5].
  Publish(Msg(0x837, 0, Bytes().I16(5).I16(8)));
  EXPECT_EQ(I(".MCodes", 0, 5), 8);
  Publish(Msg(0x837, 0, Bytes().I16(24).I16(9)));  // outside the groups: nothing

  Publish(Msg(0x1D, (1 << 16) | 2, Bytes().I8(9)));  // n = 18: nothing
  // Value 5 puts the data byte 9 at PLCPerSignals[5].
  Publish(Msg(0x1D, 5, Bytes().I8(9)));
  EXPECT_EQ(I(".PLCPerSignals", 5), 9);
  // 0x1E carries a 32-bit float, and the high half 3 picks PLCPerData[3]; 1.5 is exact in both
  // float and double.
  u8 f[4];
  plat::PutF32(f, 1.5f);
  Bytes pd;
  pd.b.assign(f, f + 4);
  Publish(Msg(0x1E, 3 << 16, pd));
  EXPECT_EQ(F(".PLCPerData", 3), 1.5);
}

// With target Panel, the reset posts event 2 both to Panel and with no target, sends nothing back,
// and sets ActNcSatz to -1 for each of the two configured channels.
TEST_F(Decoder, ResetMessageWithAndWithoutTarget) {
  Publish(Msg(0xD, 2, Bytes().I32(1)));
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "Panel", 2, 1, 2}, {"AC1", "", 2, 1, 2}}));
  EXPECT_TRUE(ac_.sent.empty());
  EXPECT_EQ(I(".ActNcSatz", 0), -1);
  EXPECT_EQ(I(".ActNcSatz", 1), -1);
  EXPECT_EQ(I(".ActNcSatz", 2), 0);  // two channels configured

  // Without a target, only the untargeted event is posted, its fourth field is -1 where the data
  // above gave 1, and 0x5000 with -1 is sent.
  Setup("");
  Publish(Msg(0xD, 2));
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "", 2, -1, 2}}));
  EXPECT_EQ(ac_.sent, (std::vector<BaseOnly::Sent>{{0x5000, -1, {}}}));
}

// The 32 bytes of alarm bits start with bit 0 set, which triggers one 0x6004 reply.
TEST_F(Decoder, PlcAlarmsAreAcknowledgedWhileAcknowledgeIsOn) {
  Bytes bits;
  bits.b.assign(32, 0);
  bits.b[0] = 1;
  Publish(Msg(0xF, 0, bits));
  EXPECT_EQ(ac_.sent, (std::vector<BaseOnly::Sent>{{0x6004, 0, {}}}));
  // After 0x15, the newly set bit 1 still raises its alarm (two alarms in all) but sends no second
  // 0x6004.
  Publish(Msg(0x15, 0));
  bits.b[0] = 3;
  Publish(Msg(0xF, 0, bits));
  EXPECT_EQ(ac_.sent.size(), 1u);
  EXPECT_EQ(cmd_.alarms.size(), 2u);
}

// The sixteen slot bytes give slots 0, 1, 3 and 14 the axes 2, 0, 5 and 6; every other slot gets
// 0xFF.
TEST_F(Decoder, AxisAssignmentAndPower) {
  Bytes assign;
  for (int a = 0; a < 16; ++a) assign.I8(a == 0 ? 2 : a == 1 ? 0 : a == 3 ? 5 : a == 14 ? 6 : 0xFF);
  Publish(Msg(0x83F, 0, assign));
  EXPECT_EQ(I(".AxisAssign", 0, 0), 2);
  EXPECT_EQ(I(".AxisAssign", 0, 15), 0xFF);
  // Slots 0 and 1 are named; slot 3 has no name and is reported; slot 14 is left out.
  EXPECT_EQ(I(".AvailableAxis", 0), (1 << 2) | (1 << 0) | (1 << 5));
  ASSERT_EQ(cmd_.alarms.size(), 1u);
  EXPECT_EQ(cmd_.alarms[0].number, 1004);

  // Powers are indexed by axis number: slot 0 (axis 2) takes the third value, 12, and slot 1 (axis
  // 0) takes the first, 10. Slot 15 with 0xFF gets -1.
  Publish(Msg(0x85C, 0, Bytes().I16(10).I16(11).I16(12)));
  EXPECT_EQ(I(".AxisPower", 0, 0), 12);
  EXPECT_EQ(I(".AxisPower", 0, 1), 10);
  EXPECT_EQ(I(".AxisPower", 0, 3), -1);  // axis 5: no value in the message
  EXPECT_EQ(I(".AxisPower", 0, 15), -1);
}

// The high half (3 << 8) | 1 carries axis 3 in its upper byte and 1 in its lower. The limits land
// only at slot 7, which is assigned to axis 3, under third index 1; slot 6 stays 0.
TEST_F(Decoder, SpeedLimitsGoToTheSpindlesOfTheAxis) {
  Set(".AxisAssign", 0, 7, 3);
  Publish(Msg(0x81B, V(0, (3 << 8) | 1), Bytes().F64(1.0).F64(50.0)));
  EXPECT_EQ(F(".MinSpeed", 0, 7, 1), 1.0);
  EXPECT_EQ(F(".MaxSpeed", 0, 7, 1), 50.0);
  EXPECT_EQ(F(".MaxSpeed", 0, 6, 1), 0.0);
  Publish(Msg(0x833, V(0, (3 << 8) | 2), Bytes().F64(2.0).F64(40.0)));
  EXPECT_EQ(F(".MaxSpeedAct", 0, 7, 2), 40.0);
}

// 0x806 sets ChannelActive and posts event 12 to Panel, and 0x804 clears it again.
TEST_F(Decoder, RunStateMakesTheChannelActive) {
  Publish(Msg(0x806, V(1, 1)), 1);
  EXPECT_EQ(I(".ChannelActive", 1), 1);
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "Panel", 12, 0, 0}}));
  Publish(Msg(0x804, V(1, 1)), 1);
  EXPECT_EQ(I(".ChannelActive", 1), 0);
}

}  // namespace
}  // namespace acemu_test
