/*
 * Tests for the PLC monitor, which shows operand values from a real PLC in rows. Through the
 * dispatcher, message 531 defines a row from operand text and 573 gives a header of byte-image
 * sizes. Message 574 starts or stops monitoring, and 530 carries the PLC's reply for a row. The
 * fixture marks only the PLC's address as not emulated, so requests go out, and the test answers
 * in the PLC's place. A defined row is requested with a 'D','L' frame, and each accepted reply is
 * formatted and asks for its row again.
 */
#include "control/link/plc_monitor.h"

#include <string>

#include "control/link/tests/sent_frames.h"

namespace {

// A real PLC at address 16: the test answers for it.
class PlcMonitorTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    link_ResetPlcMonitorForTest();
    // Every address except the PLC's is emulated.
    g_amsd->setEmulationMask(~(1u << kPlc));
  }
  static PlcMonitor& M() { return g_plcMonitor[0]; }
  static void Define(u8 row, const std::string& text) {
    Bytes data = {row};
    data.insert(data.end(), text.begin(), text.end());
    link_DispatchMessage(531, data.data(), u16(data.size()));
  }
  static void Reply(Bytes data) { link_DispatchMessage(530, data.data(), u16(data.size())); }
  static void Header(Bytes h) { link_DispatchMessage(573, h.data(), 4); }
  static void Run(u8 on) { link_DispatchMessage(574, &on, 1); }
  static void StartWithHeader(Bytes h = {0, 0, 0, 0}) {
    Header(h);
    Run(1);
    SentFrames();
  }
  static Bytes Request(u8 row, Bytes operand) {
    return Cat({{u8(6 + operand.size()), kPlc, kPc, 'D', 'L', row}, operand});
  }
  // Bit 101 of the update bits is word 6, bit 5.
  static bool RowRedrawRequested() { return Ch().updateBits[101 / 16] & (1u << (101 % 16)); }
};

TEST_F(PlcMonitorTest, OperandTextsDefineRowsOrAreRefused) {
  StartWithHeader();
  struct Case {
    const char* text;
    const char* name;  // empty: refused
    Bytes operand;
  } cases[] = {
      {"eb12", "EB  12", {'E', 12}},
      {"EB 12", "EB  12", {'E', 12}},
      {"E,12;H", "EB  12", {'E', 12}},
      {"A 127", "AB 127", {'A', 127}},
      {"MB 255", "MB 255", {'M', 255}},
      {"SY 3 D", "SY   3", {'S', 3}},
      {"T 63", "T   63", {'T', 63}},
      {"Z 31", "Z   31", {'Z', 31}},
      {"DW 10", "DW  10", {'D', 0, 10}},
      {"A 128", "", {}},
      {"A 129", "", {}},
      {"M 256", "", {}},  // would wrap to marker 0
      {"T 64", "", {}},
      {"T 65", "", {}},
      {"Z 33", "", {}},
      {"X 1", "", {}},
      {"D 1", "", {}},
      {"EB", "", {}},
      {"EB 1x", "", {}},
      {"EB 1 Q", "", {}},
      {"EB 1 HH", "", {}},
      {"T 5 H", "", {}},
      {"EB 1 H 2", "", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case first defines row 0 validly and leaves its request out, so the case's text
    // redefines a row that is waiting for a reply.
    Define(0, "EB 1");
    Reply({0, 0});
    SentFrames();
    Ch().updateBits[101 / 16] = 0;
    M().namesChanged = 0;
    Define(0, c.text);
    char name[8], value[19];
    link_GetPlcMonitorTexts(0, name, value);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(value, "");
    EXPECT_TRUE(link_TestPlcMonitorChanged(0, true));
    EXPECT_FALSE(link_TestPlcMonitorChanged(0, true)) << "the test clears the bit";
    // A refused text asks for a redraw, while an accepted one shows its new name with an empty
    // value.
    EXPECT_EQ(RowRedrawRequested(), c.operand.empty());
    EXPECT_EQ(M().state[0], c.operand.empty() ? 0 : 2) << "redefined while its request was out";
    Reply({0, 0});
    const auto sent = SentFrames();
    if (c.operand.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      // The reply to the old request is not shown; the new operand is requested instead.
      EXPECT_EQ(sent[0], Request(0, c.operand));
    }
  }
}

TEST_F(PlcMonitorTest, DataBlockRowSelectsTheBlockOfLaterWordRows) {
  StartWithHeader();
  Define(1, "DB 3");
  EXPECT_TRUE(SentFrames().empty()) << "a block row is never requested";
  EXPECT_STREQ(M().nameText[1], "DB   3");
  Define(2, "DW 10");
  // A word row takes the block of the latest block row: DW 10 after DB 3 asks for block 3, word
  // 10.
  EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(2, {'D', 3, 10})});
  Define(1, "DB 4");
  Define(3, "DW 10");
  EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(3, {'D', 4, 10})});
  Reply({2, 0, 0});
  EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(2, {'D', 3, 10})}) << "a row keeps its block";
}

TEST_F(PlcMonitorTest, OperandsInTheByteImageAreRequestedByIndex) {
  // Sizes 8, 8 and 32 lay outputs, inputs and markers one after another in the byte image: AB 7 is
  // index 7, EB 3 is 8 + 3 = 11 and MB 31 is 16 + 31 = 47. MB 40 and EB 8 lie outside, so they are
  // asked for by kind.
  StartWithHeader({8, 8, 32, 0});
  struct Case {
    const char* text;
    const char* name;
    Bytes operand;
  } cases[] = {
      {"AB 7", "AB   7", {'R', 7}},     {"EB 3", "EB   3", {'R', 11}},
      {"MB 31", "MB  31", {'R', 47}},   {"MB 40", "MB  40", {'M', 40}},
      {"EB 8", "EB   8", {'E', 8}},
  };
  u8 row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Define(row, c.text);
    EXPECT_STREQ(M().nameText[row], c.name);
    EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(row, c.operand)});
    ++row;
  }
}

TEST_F(PlcMonitorTest, ValuesAreFormattedByKindAndFormat) {
  StartWithHeader();
  struct Case {
    const char* text;
    Bytes value;
    const char* shown;
  } cases[] = {
      {"EB 12 H", {0x3C}, "3CH"},
      {"EB 12", {0x3C}, "00111100B"},
      {"EB 12 D", {7}, "7  "},
      {"DW 1", {0x12, 0xAB}, "12ABH"},
      {"DW 1 D", {0x01, 0x02}, "258  "},
      {"DW 1 B", {0x80, 0x01}, "1000000000000001B"},
      {"T 1", {0, 0, 0, 0}, "STOP"},
      {"T 1", {0xB0, 0x04, 0, 0}, "006.0 sec"},
      {"T 1", {0x00, 0x00, 0x01, 0}, "327.7 sec"},
      {"Z 2", {0x05, 0x01}, "261"},
      {"Z 2", {0x07, 0x00}, "007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The monitor is cleared for each case so every first value counts as a change.
    M() = PlcMonitor{};
    Define(4, c.text);
    Reply(Cat({{4}, c.value}));
    EXPECT_STREQ(M().valueText[4], c.shown);
    EXPECT_TRUE(link_TestPlcMonitorChanged(4, false));
  }
}

TEST_F(PlcMonitorTest, PollingFollowsThePlcAndFormatsOnlyChanges) {
  Header({0, 0, 0, 0});
  Define(0, "EB 5 D");
  EXPECT_TRUE(SentFrames().empty()) << "the monitor is off";
  Run(1);
  // Both bits of 0x180 are set when started after a header; 0x100 alone marks a start before the
  // header.
  EXPECT_EQ(Ch().controlFlags & 0x180, 0x180);
  auto sent = SentFrames();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][3], 'N') << "the status frame tells the PLC";
  EXPECT_EQ(sent[1], Request(0, {'E', 5}));
  const char* shown[] = {"1  ", "1  ", "2  "};
  const u8 values[] = {1, 1, 2};
  const bool changed[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Reply({0, values[i]});
    EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(0, {'E', 5})}) << "each answer asks again";
    EXPECT_STREQ(M().valueText[0], shown[i]);
    EXPECT_EQ(link_TestPlcMonitorChanged(0, false), changed[i]);
  }
  // Stopping sends only the status frame, and replies that come later are ignored.
  Run(0);
  EXPECT_EQ(Ch().controlFlags & 0x180, 0);
  EXPECT_EQ(Letters(SentFrames()), "N");
  Reply({0, 9});
  EXPECT_TRUE(SentFrames().empty());
  EXPECT_STREQ(M().valueText[0], "2  ") << "late answers are ignored";
  Run(1);
  SentFrames();
  Reply({0, 2});
  EXPECT_TRUE(link_TestPlcMonitorChanged(0, false)) << "the first value after a start always shows";
}

TEST_F(PlcMonitorTest, NoRequestsWithoutHeaderToAnEmulatedPlcOrAfterARefusal) {
  Define(0, "EB 1");
  Run(1);
  EXPECT_EQ(Ch().controlFlags & 0x180, 0x100) << "start before the header";
  EXPECT_TRUE(SentFrames().empty());
  Header({0, 0, 0, 0});
  Run(1);
  SentFrames();
  // An 'N' reply refuses row 0: it is emptied, redrawn and not asked for again.
  Reply({'N', 0, 0});
  EXPECT_EQ(M().state[0], 0);
  EXPECT_STREQ(M().nameText[0], "");
  EXPECT_TRUE(RowRedrawRequested());
  EXPECT_TRUE(SentFrames().empty());
  Define(1, "EB 2");
  SentFrames();
  // With the PLC emulated too, a reply is still formatted, but link_RequestPlcMonitorValue sends
  // nothing.
  g_amsd->setEmulationMask(0xFFFFFFFF);
  Reply({1, 3});
  link_RequestPlcMonitorValue(1);
  EXPECT_TRUE(SentFrames().empty()) << "an emulated PLC is never asked";
  EXPECT_STREQ(M().valueText[1], "00000011B");
}

TEST_F(PlcMonitorTest, ShortOrStrayRepliesAreDropped) {
  StartWithHeader();
  Define(0, "DW 1");
  SentFrames();
  Reply({0, 0x12});  // one byte of a word
  EXPECT_STREQ(M().valueText[0], "");
  // Neither the reply for row 10, nor the refusal naming it, nor its definition leads to a request
  // for it.
  Reply({10, 1});
  Reply({'N', 0, 10});
  Define(10, "EB 1");
  EXPECT_EQ(SentFrames(), std::vector<Bytes>{Request(0, {'D', 0, 1})}) << "only row 0 asks again";
}

}  // namespace
