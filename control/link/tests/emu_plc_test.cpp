/*
 * Exercises the PLC emulation by handing it frames directly and poking its state, then checking
 * the reply codes it posts, in order, through Replies(). SetUp gives only M3, M4 and M5 a G2 group
 * byte and maps each index to its own M number. StartUp sends the 'D' frame and runs one message
 * update, and most tests drain its replies before acting. RestartAsVariant rebuilds the whole
 * fixture so that each table case starts from fresh PLC state. Tests then read and write fields of
 * g_emuPlc[0] directly to set up flags, inputs and modes that no frame sets.
 */
#include "control/link/emu_plc.h"

#include <algorithm>

#include "control/link/tests/sent_frames.h"

namespace {

// The group byte machine data gives M3, M4 and M5; the spindle test checks activeM at this index.
constexpr u8 kSpindleGroup = 3;

class EmuPlcTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Every entry of the 128-entry group table gets 255 first, so only M3, M4 and M5 end up
    // sharing a group.
    for (u32 n = 0; n < 128; ++n) {
      SetMdByte(kmsd::B_groupOfG2 + n, 255);
      Ch().mNumberOfIndex[n] = static_cast<u16>(n);
    }
    for (u8 m : {3, 4, 5}) SetMdByte(kmsd::B_groupOfG2 + m, kSpindleGroup);
  }
  // Calls the PLC handler directly with a PC-to-PLC frame, skipping link_SendFrame and the cycle
  // queue, so its replies are ready at once.
  static void Frame(u8 letter, Bytes data = {}) {
    Bytes f = PcFrame(kPlc, letter, data);
    emu_PlcHandleFrame(f.data(), 0);
  }
  // Reduces replies to their codes so tests can compare the exact order of what the PLC posts.
  static std::vector<u16> Codes(const std::vector<Bytes>& replies) {
    std::vector<u16> out;
    for (const Bytes& r : replies) out.push_back(CodeOf(r));
    return out;
  }
  void StartUp() {
    Frame('D', {'M', 'A'});
    emu_PlcUpdateMessages();
  }
  // A fresh PLC, started, with `variant` in the first byte of its parameters.
  void RestartAsVariant(u8 variant) {
    // The comma operator runs TearDown, then SetUp, so a looping case never inherits the previous
    // case's flags, alarms or variant.
    TearDown(), SetUp();
    StartUp();
    Bytes params(30, 0);
    params[0] = variant;
    Frame('A', params);
  }
  // Builds the big-endian counter block: Counters(3, 2) gives bytes 4..7 = 0,0,0,3 and bytes 8..11
  // = 0,0,0,2, with every other byte 0.
  static Bytes Counters(u32 limit, u32 counter1) {
    Bytes b(16, 0);
    for (u32 i = 0; i < 4; ++i) {
      b[4 + i] = static_cast<u8>(limit >> (24 - 8 * i));
      b[8 + i] = static_cast<u8>(counter1 >> (24 - 8 * i));
    }
    return b;
  }
};

TEST_F(EmuPlcTest, StartUpAnswersInItsOrderAndShowsMessage1) {
  StartUp();
  std::vector<Bytes> r = Replies();
  // The first reply, 508, carries the word 7; message 1 is bit 17 of the 526 bitmap, so byte 5 + 2
  // must equal 1 << 1.
  EXPECT_EQ(Codes(r), (std::vector<u16>{508, 523, 522, 522, 509, 509, 509, 509, 526}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 5), 7);
  EXPECT_EQ(r.back()[5 + 17 / 8], 1u << (17 % 8));
}

TEST_F(EmuPlcTest, CountedProgramEndResetsCounterAtTheLimit) {
  StartUp();
  // Counter 2 against limit 3, so the M30 below is the count that reaches the limit.
  Bytes b = Cat({{0, 15}, Counters(3, 2)});
  Frame('B', b);
  Replies();
  Frame('S', {'M', 30, 0});
  std::vector<Bytes> r = Replies();
  EXPECT_EQ(Codes(r), (std::vector<u16>{524, 500, 509, 508}));
  // Length 15, to the PC from the PLC, code bytes 0x0C, 0x02 read as 0x020C = 524, then 8 and 15,
  // then two big-endian words, the second holding 1.
  EXPECT_EQ(r[0], Cat({{15, kPc, kPlc, 0x0C, 0x02, 8, 15}, {0, 0, 0, 0}, {0, 0, 0, 1}}));
  emu_PlcUpdateMessages();
  // Message 3 sits at bit 43: byte 5 + 5, mask 1 << 3.
  EXPECT_EQ(Replies().back()[5 + 43 / 8], 1u << (43 % 8));
}

TEST_F(EmuPlcTest, AutomaticRestartWaitsForTheResetState) {
  StartUp();
  Bytes params(30, 0);
  params[1] = 1;
  Frame('A', params);
  Frame('S', {'M', 30, 0});
  Replies();
  // Only this status frame, with 0x02 in its second byte, releases the restart: 567 is posted
  // carrying 1.
  Frame('N', {0, 0x02, 0, 0, 0, 0, 0, 0});
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(Codes(r), (std::vector<u16>{567}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 5), 1);
}

TEST_F(EmuPlcTest, ToolWordIsAcknowledgedAfterTheToolChange) {
  StartUp();
  Replies();
  Frame('S', {'T', 12, 0});
  EXPECT_TRUE(Replies().empty());
  // Advancing the fake clock alone is not enough; g_cycleTick must follow it for emu_RunCycle to
  // see 100 ms pass before the tool acknowledgement, code 0x020B = 523 with T12, is sent.
  clock.advance(100);
  g_cycleTick = plat::GetTickCount();
  emu_RunCycle();
  std::vector<Bytes> r = Replies();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], (Bytes{7, kPc, kPlc, 0x0B, 0x02, 12, 0}));
  EXPECT_EQ(CodeOf(r[1]), 508);
}

TEST_F(EmuPlcTest, SpindleMCodesNeedThePermissionAndBigNumbersAreNotNarrowedToTheirLowByte) {
  StartUp();
  // Input 5 is set in the panel word, so M3 gets only its 508 and no spindle acknowledgement.
  emu_PlcSetPanelFlags(emuplc::PANEL_START_VALUE | 0x20, 0);  // input 5 stops the spindle
  emu_PlcUpdateMessages();
  Replies();
  Frame('S', {'M', 3, 0});
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{508}));
  // M300 is 0x012C. If it were cut to 44 it would be looked up as M44; the expected 509 carries
  // 0xFFFF at offset 6 instead.
  Frame('S', {'M', 0x2C, 0x01});  // M300, low byte 44
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(Codes(r), (std::vector<u16>{509, 508}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 6), 0xFFFF);
}

TEST_F(EmuPlcTest, ForwardedStartNeedsAllEnables) {
  StartUp();
  Replies();
  // Code bytes 0x37, 0x02 make 567, a start with data 1, 0; key 7 clears signal bits 0-2, after
  // which the same frame posts nothing.
  Bytes start = {8, kPlc, kPc, 'U', 0x37, 0x02, 1, 0};
  emu_PlcHandleFrame(start.data(), 0);
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{567}));
  Frame('P', {7});  // key 7 takes the enables away
  Replies();
  emu_PlcHandleFrame(start.data(), 0);
  EXPECT_TRUE(Replies().empty());
}

TEST_F(EmuPlcTest, MessagesShowOneAtATimeTheLowestFirst) {
  StartUp();
  Replies();
  EmuPlcState& plc = *g_emuPlc[0];
  // Returns the data of the last reply after its five header bytes, or nothing when no reply came.
  auto shown = [] {
    std::vector<Bytes> r = Replies();
    return r.empty() ? Bytes{} : Bytes(r.back().begin() + 5, r.back().end());
  };
  // Only a 10-byte bitmap, 80 message bits, counts as a message frame.
  auto bitSet = [](const Bytes& b, u32 bit) { return b.size() == 10 && (b[bit / 8] & (1u << (bit % 8))); };
  // Bits 1 and 3 stand for messages 1 and 3, shown at bitmap bits 17 and 43.
  plc.messagesActive = 0x0A;  // messages 1 and 3
  plc.messagesPending = 0x08;
  emu_PlcUpdateMessages();
  EXPECT_TRUE(bitSet(shown(), 43));
  plc.messagesPending = 0x02;
  emu_PlcUpdateMessages();
  Bytes b = shown();
  EXPECT_TRUE(bitSet(b, 17));
  EXPECT_FALSE(bitSet(b, 43)) << "one message at a time";
  emu_PlcUpdateMessages();
  EXPECT_TRUE(shown().empty()) << "nothing pending, nothing sent";
  // Dropping message 1 first sends an all-zero bitmap; message 3 reappears only on the next
  // update.
  plc.messagesActive = 0x08;  // message 1 goes away
  plc.messagesPending = 0x02;
  emu_PlcUpdateMessages();
  b = shown();
  EXPECT_EQ(b, Bytes(10, 0));
  emu_PlcUpdateMessages();
  EXPECT_TRUE(bitSet(shown(), 43)) << "the other one a cycle later";
}

// Internal commands the PLC approves ('U'): passed on as they came, changed,
// or dropped.
TEST_F(EmuPlcTest, ForwardedCommandsAreFilteredByTheMachineProgram) {
  struct Case {
    const char* name;
    u8 variant;
    bool alarm, startWindow;
    u16 inputs;
    u16 code;
    Bytes data;
    std::vector<u16> codes;  // what the PLC posts
    Bytes posted;            // data of the forwarded command, when posted
  };
  // kNo3 is the start value with input 3 (0x08) cleared.
  const u16 kStart = emuplc::PANEL_START_VALUE, kNo3 = emuplc::PANEL_START_VALUE & ~0x08;
  const Case cases[] = {
      {"a jog passes", 0, false, false, kStart, 513, {0, 1, 1, 0}, {513}, {0, 1, 1, 0}},
      {"under an alarm only its stopping pairs", 0, true, false, kStart, 513, {0, 1, 1, 0, 2, 255}, {513}, {1, 0}},
      {"and without one it is dropped", 0, true, false, kStart, 513, {0, 1}, {}, {}},
      {"variant 1 references axis 0 first", 1, false, false, kStart, 555, {0x03}, {510, 555}, {0x01}},
      {"variant 2 axis 2 first", 2, false, false, kStart, 555, {0x07}, {510, 555}, {0x04}},
      {"another mask passes unchanged", 1, false, false, kStart, 555, {0x04}, {555}, {0x04}},
      {"no reference while the spindle may not run", 1, true, false, kStart, 555, {0x03}, {}, {}},
      {"a start in the window needs input 3", 0, false, true, kNo3, 567, {1, 0}, {}, {}},
      {"and passes with it", 0, false, true, kStart, 567, {1, 0}, {567}, {1, 0}},
      {"outside the window without input 3 it passes with an alarm", 0, false, false, kNo3, 567, {1, 0},
       {518, 567}, {1, 0}},
      {"any other command passes", 0, true, false, kStart, 553, {}, {553}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartAsVariant(c.variant);
    EmuPlcState& plc = *g_emuPlc[0];
    plc.panelInputs = c.inputs;
    if (c.alarm) plc.flags |= emuplc::ALARM;
    emu_PlcUpdateMessages();
    plc.startWindow = c.startWindow;
    Replies();
    // Length is 6 header bytes plus data; the code goes little-endian into bytes 4 and 5, so 513
    // becomes 0x01, 0x02.
    Bytes f = Cat({{static_cast<u8>(6 + c.data.size()), kPlc, kPc, 'U', static_cast<u8>(c.code),
                    static_cast<u8>(c.code >> 8)},
                   c.data});
    emu_PlcHandleFrame(f.data(), 0);
    std::vector<Bytes> r = Replies();
    EXPECT_EQ(Codes(r), c.codes);
    // Data is compared only when the command itself was posted last, not when it was dropped or
    // only an alarm came.
    if (c.codes.empty() || c.codes.back() != c.code) continue;
    EXPECT_EQ(Bytes(r.back().begin() + 5, r.back().end()), c.posted);
    EXPECT_EQ(r.back()[frame::kDest], kPc);
    EXPECT_EQ(r.back()[frame::kSource], kPlc);
  }
}

TEST_F(EmuPlcTest, PanelInputsRaiseTheAlarmsOfTheirVariant) {
  struct Case {
    const char* name;
    u8 variant;
    u16 inputs;
    u32 alarmByte;
    u8 alarmBit;  // 0: no alarm
  };
  const u16 kStart = emuplc::PANEL_START_VALUE;
  const Case cases[] = {
      {"variant 1 watches input 6", 1, kStart & ~0x40, 3, 0x02},
      {"variant 2 does not", 2, kStart & ~0x40, 0, 0},
      {"variant 2 watches input 1", 2, kStart | 0x02, 1, 0x08},
      {"variant 1 does not", 1, kStart | 0x02, 0, 0},
      {"both watch input 0", 1, kStart | 0x01, 1, 0x04},
      {"and input 2", 2, kStart | 0x04, 1, 0x10},
      {"input 7 going off", 2, kStart & ~0x80, 0, 0x01},
      {"without a variant nothing is watched", 0, kStart | 0x01, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartAsVariant(c.variant);
    Replies();
    emu_PlcSetPanelFlags(c.inputs, 0);
    const u8* alarms = g_emuPlc[0]->alarmBytes;
    u32 raised = 0;
    // Counts nonzero bytes among the first 10 alarm bytes, so a case passes only if exactly one is
    // raised, or none when alarmBit is 0.
    for (u32 i = 0; i < 10; ++i) raised += alarms[i] != 0;
    EXPECT_EQ(raised, c.alarmBit ? 1u : 0u);
    EXPECT_EQ(alarms[c.alarmByte], c.alarmBit);
    std::vector<u16> codes = Codes(Replies());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 518) > 0, c.alarmBit != 0);
  }
}

TEST_F(EmuPlcTest, SpindleCodesShowTheirDirectionInTheObSignals) {
  StartUp();
  Replies();
  struct Case {
    u8 m;
    u8 ob0;  // bits 2 and 3 of OB byte 0
  };
  // M5 clears both direction bits; the second M3 checks that they are set again after a stop.
  for (const Case& c : {Case{3, 0x04}, Case{4, 0x08}, Case{5, 0x00}, Case{3, 0x04}}) {
    emu_PlcAckMCode(c.m, 0);
    std::vector<Bytes> r = Replies();
    ASSERT_EQ(Codes(r), (std::vector<u16>{522, 509})) << int(c.m);
    EXPECT_EQ(r[0][5] & 0x0C, c.ob0) << int(c.m);
    EXPECT_EQ(g_emuPlc[0]->activeM[kSpindleGroup], c.m);
  }
  emu_PlcAckMCode(8, 0);
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{509})) << "other codes leave the OB signals";
}

TEST_F(EmuPlcTest, PanelKeysSwitchTheEnables) {
  StartUp();
  Replies();
  EmuPlcState& plc = *g_emuPlc[0];
  // Key 5 leaves bits 0-2 at 0x04 and keyState 1; key 6 then gives 0x07 and keyState 0; each key
  // press posts one 510.
  Frame('P', {5});
  EXPECT_EQ(plc.signals[0] & 0x07, 0x04);
  EXPECT_EQ(plc.keyState, 0x01);
  Frame('P', {6});
  EXPECT_EQ(plc.signals[0] & 0x07, 0x07);
  EXPECT_EQ(plc.keyState, 0x00);
  Frame('P', {7});
  EXPECT_EQ(plc.signals[0] & 0x07, 0x00);
  Frame('P', {6});
  EXPECT_EQ(plc.signals[0] & 0x07, 0x00) << "key 6 needs bit 2";
  Frame('P', {8});
  EXPECT_EQ(plc.signals[0] & 0x07, 0x04);
  EXPECT_EQ(plc.keyState, 0x00);
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{510, 510, 510, 510}));
}

TEST_F(EmuPlcTest, ReferenceOrderSendsItsSecondStepWhenTheFirstAxisIsReferenced) {
  struct Case {
    u8 variant, mask;
    u16 status;  // referenced axes reported with 'N'
    std::vector<u16> codes;
    u8 second;
  };
  const Case cases[] = {
      {1, 0x03, 0x01, {555}, 2},
      {1, 0x03, 0x04, {}, 0},
      {2, 0x07, 0x04, {555}, 3},
      {2, 0x07, 0x01, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.variant) * 100 + c.status);
    RestartAsVariant(c.variant);
    // Code 0x022B is 555 with the axis mask; the 'N' status byte then decides the second step:
    // variant 1 needs bit 0x01 and sends 2, variant 2 needs bit 0x04 and sends 3.
    emu_PlcHandleFrame(Bytes{7, kPlc, kPc, 'U', 0x2B, 0x02, c.mask}.data(), 0);
    Replies();
    Frame('N', {0, 0x80, static_cast<u8>(c.status), 0, 0, 0, 0, 0});
    std::vector<Bytes> r = Replies();
    std::vector<Bytes> starts;
    for (const Bytes& b : r)
      if (CodeOf(b) == 555) starts.push_back(b);
    EXPECT_EQ(starts.size(), c.codes.size());
    if (!starts.empty()) {
      EXPECT_EQ(starts[0][5], c.second);
    }
  }
}

TEST_F(EmuPlcTest, ToolWordOutsideTheMagazineShowsMessage2AndAsksForAReset) {
  StartUp();
  emu_PlcUpdateMessages();
  Replies();
  Frame('S', {'T', 100, 0});
  // T100 posts 500 before the usual 508 and sets messagesActive bit 2, message 2.
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{500, 508}));
  EXPECT_TRUE(g_emuPlc[0]->messagesActive & 0x04);
}

// Panel input 5 (the guard): on, it takes the enables in class B and raises
// an alarm when axes move there; off, it gives back what the keys allow.
TEST_F(EmuPlcTest, PanelInput5GuardsTheEnables) {
  struct Case {
    const char* name;
    u8 mode;      // requested mode: 0 is class A, 1 class B
    bool moving;  // control flag 0x20 reported
    u8 keys;
    u16 enablesOn, enablesOff;  // signal word 0 bits 0-2 with input 5 on, then off
    bool alarm;
  };
  const Case cases[] = {
      {"class B, still", 1, false, 0, 0x01, 0x07, false},
      {"class B, axes moving", 1, true, 0, 0x01, 0x07, true},
      {"class A keeps the enables and raises nothing", 0, true, 0, 0x07, 0x07, false},
      {"key 7 keeps bit 2 off", 1, false, 0x02, 0x01, 0x03, false},
  };
  const u16 kStart = emuplc::PANEL_START_VALUE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartAsVariant(1);
    EmuPlcState& plc = *g_emuPlc[0];
    plc.requestedMode = c.mode;
    plc.controlFlags = c.moving ? 0x20 : 0;
    plc.keyState = c.keys;
    Replies();
    // Input 5 on: in class B only bit 0 of the enables stays, plus alarm byte 3 bit 0 when flag
    // 0x20 reports motion; message bit 0 is set while the input is on.
    emu_PlcSetPanelFlags(kStart | 0x20, 0);
    EXPECT_EQ(plc.signals[0] & 0x07, c.enablesOn);
    EXPECT_EQ(plc.alarmBytes[3] & 0x01, c.alarm ? 0x01 : 0);
    EXPECT_TRUE(plc.messagesActive & 0x01);
    emu_PlcSetPanelFlags(kStart, 0);
    EXPECT_EQ(plc.signals[0] & 0x07, c.enablesOff);
    EXPECT_FALSE(plc.messagesActive & 0x01);
  }
}

TEST_F(EmuPlcTest, AModeChangeStopsASpindleStartedByKey) {
  StartUp();
  Replies();
  g_emuPlc[0]->flags |= emuplc::SPINDLE_BY_KEY;
  // Code 0x0226 is 550; the mode byte 32 lands in requestedMode after M5 is acknowledged and
  // SPINDLE_BY_KEY is cleared.
  emu_PlcHandleFrame(Bytes{7, kPlc, kPc, 'U', 0x26, 0x02, 32}.data(), 0);  // 550
  std::vector<Bytes> r = Replies();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(Codes(r).front(), 522) << "M5 acknowledged first";
  EXPECT_FALSE(g_emuPlc[0]->flags & emuplc::SPINDLE_BY_KEY);
  EXPECT_EQ(g_emuPlc[0]->requestedMode, 32);
}

}  // namespace
