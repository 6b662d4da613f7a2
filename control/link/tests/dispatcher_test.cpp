/*
 * Exercises the link's receive cycle and link_DispatchMessage. The cycle takes queued operator
 * commands and emulated module frames and dispatches, forwards or drops each; link_DispatchMessage
 * hands a message code and its data to that code's handler. SetUp writes two source lists and
 * gives every code from CODE_FIRST to CODE_LAST the state mask 0xCF and selector 0; Access
 * overrides one code's two table bytes. PostCommand queues a three-byte entry of source and code,
 * PostModuleFrame queues a frame as if a module sent it, and ForwardedAsU reports whether a 'U'
 * frame for PLC 17 went out. Each handler's effect is read back from the channel record.
 */
#include <functional>

#include "control/link/tests/link_fixture.h"
#include "control/nc/block_executor.h"
#include "control/shell/channel_bits.h"

namespace {

// In these tests a dispatched 553 sets statusFlags bit 0x20, and 523 puts its first data byte into
// reportedT.
constexpr u16 kSkip = 553, kMachineData = 568, kPlcTool = 523;

class DispatcherTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    g_linkDown = 0;
    Ch().busy = 0;
    Ch().stateBits = 0x42;
    // Selector 0: handled here, from the PC and PLC 16. Selector 1: owned by
    // PLC 17, from the PC.
    const u8 lists[] = {255, kPc, kPlc, 255, 17, kPc, 255};
    for (u32 i = 0; i < sizeof lists; ++i) SetMdByte(kmsd::B_sourceLists + i, lists[i]);
    Ch().md.SetW(kmsd::W_sourceListStart + 1, 4);
    for (u16 code = CODE_FIRST; code <= CODE_LAST; ++code) Access(code, 0xCF, 0);
  }
  static void Access(u16 code, u8 mask, u8 selector) {
    // Each code has two table bytes at 2 * (code - CODE_FIRST): the mask of channel states it is
    // accepted in, then its selector.
    SetMdByte(kmsd::B_codeAccess + 2 * (code - CODE_FIRST), mask);
    SetMdByte(kmsd::B_codeAccess + 2 * (code - CODE_FIRST) + 1, selector);
  }
  static void PostCommand(u16 code, u8 source = kPc) {
    // The code is stored low byte first after the source address.
    u8 entry[3] = {source, static_cast<u8>(code), static_cast<u8>(code >> 8)};
    ASSERT_TRUE(util_RingPut(g_cmdQueue, entry, 3));
  }
  static void PostModuleFrame(const Bytes& f) { ASSERT_GT(link_PostEmulatedFrame(f.data()), 0); }
  static bool ForwardedAsU() {
    u8 f[frame::kSendMax];
    return link_TakeEmulatedFrame(f) > 0 && f[frame::kLetter] == 'U' && f[frame::kDest] == 17;
  }
};

TEST_F(DispatcherTest, GatingByBusStateBusyFlagModesAndOwners) {
  enum Expect { kDispatched, kForwarded, kDropped };
  struct Case {
    const char* name;
    u8 busy, linkDown, stateBits, mask, selector;
    bool busReady, asFrame;
    u16 code;
    Expect expect;
  } cases[] = {
      {"free channel, command", 0, 0, 0x42, 0xCF, 0, false, false, kSkip, kDispatched},
      {"busy drops operator commands", 1, 0, 0x42, 0xCF, 0, false, false, kSkip, kDropped},
      {"busy lets 568 pass", 1, 0, 0x42, 0xCF, 1, true, false, kMachineData, kForwarded},
      {"busy still takes module messages", 1, 0, 0x42, 0xCF, 0, false, true, kPlcTool, kDispatched},
      {"busy drops commands sent as frames", 1, 0, 0x42, 0xCF, 0, false, true, kSkip, kDropped},
      {"link down drops everything", 0, 1, 0x42, 0xCF, 0, false, false, kSkip, kDropped},
      {"manual-only code in automatic mode", 0, 0, 0x82, 0x4F, 0, false, false, kSkip, kDropped},
      {"manual-only code in manual mode", 0, 0, 0x42, 0x4F, 0, false, false, kSkip, kDispatched},
      {"state not in the mask", 0, 0, 0x48, 0xC2, 0, false, false, kSkip, kDropped},
      {"running: referenced does not count", 0, 0, 0x85, 0xCE, 0, false, false, kSkip, kDropped},
      {"running: a code for running", 0, 0, 0x85, 0xC1, 0, false, false, kSkip, kDispatched},
      {"stopped: its state counts", 0, 0, 0x8D, 0xCE, 0, false, false, kSkip, kDispatched},
      {"owned by a PLC, bus ready: forwarded", 0, 0, 0x42, 0xCF, 1, true, false, kSkip, kForwarded},
      {"owned by a PLC, bus not ready: permitted list", 0, 0, 0x42, 0xCF, 1, false, false, kSkip, kDispatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from SetUp's tables and ends with TearDown, so its Access and flags do not
    // leak into the next case.
    SetUp();
    Ch().busy = c.busy;
    g_linkDown = c.linkDown;
    Ch().stateBits = c.stateBits;
    g_linkFlags = c.busReady ? LINK_BUS_READY : 0;
    Access(c.code, c.mask, c.selector);
    g_refusedCommand = 0;
    if (c.asFrame) PostModuleFrame(ModuleFrame(kPlc, c.code, {7, 0}));
    else PostCommand(c.code);
    link_RunReceiveCycle();
    // A frame for 523 carries T 7 in its data, which the handler stores in reportedT; other codes
    // are judged by statusFlags bit 0x20.
    bool dispatched = c.code == kPlcTool ? Ch().reportedT == 7 : (Ch().statusFlags & 0x20) != 0;
    EXPECT_EQ(dispatched, c.expect == kDispatched);
    EXPECT_EQ(ForwardedAsU(), c.expect == kForwarded);
    // An operator function waiting for its command learns that it did not run here.
    EXPECT_EQ(g_refusedCommand, c.asFrame || c.expect == kDispatched ? 0 : c.code);
    TearDown();
  }
}

TEST_F(DispatcherTest, AtMostTwentyFramesPerCycle) {
  // Twenty-one frames carry T 1 to 21. The first cycle stops after twenty, leaving reportedT at
  // 20, and the second handles the last.
  for (u8 t = 1; t <= 21; ++t) PostModuleFrame(ModuleFrame(kPlc, kPlcTool, {t, 0}));
  link_RunReceiveCycle();
  EXPECT_EQ(Ch().reportedT, 20);
  link_RunReceiveCycle();
  EXPECT_EQ(Ch().reportedT, 21);
}

// In the last case the code bytes 0x0B 0x02 read 523, and the frame is addressed to 251, which no
// channel uses.
TEST_F(DispatcherTest, BadFramesAreDroppedBeforeTheSourceCheck) {
  struct Case {
    const char* name;
    Bytes frame;
    u16 alarm;  // 0: none
  } cases[] = {
      {"code beyond the tables", ModuleFrame(kPlc, 2000, {1, 0}), 0},
      {"code below the tables", ModuleFrame(kPlc, 499, {1, 0}), 0},
      {"data shorter than the message", ModuleFrame(kPlc, kPlcTool, {1}), 0},
      {"to no configured channel", Bytes{7, 251, kPlc, 0x0B, 0x02, 1, 0}, ALARM_NO_CHANNEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch().alarms.count = 0;
    PostModuleFrame(c.frame);
    // A good 523 with T 9 sits behind each bad frame. Dropped frames let it through in the same
    // cycle, while the channel alarm ends the cycle, so it waits for the next one.
    PostModuleFrame(ModuleFrame(kPlc, kPlcTool, {9, 0}));
    link_RunReceiveCycle();
    EXPECT_EQ(Ch().reportedT, c.alarm ? 0 : 9);
    if (c.alarm) {
      EXPECT_TRUE(HasAlarm(c.alarm));
    }
    link_RunReceiveCycle();
    EXPECT_EQ(Ch().reportedT, 9) << "a frame behind waits at most a cycle";
    Ch().reportedT = 0;
  }
}

TEST_F(DispatcherTest, CommandForUnconfiguredChannelRaisesAlarm8AndLeavesTheRestQueued) {
  // A command from source 251 raises ALARM_NO_CHANNEL and ends the cycle, so the next command runs
  // only in the following cycle.
  PostCommand(kSkip, 251);
  PostCommand(kSkip);
  link_RunReceiveCycle();
  EXPECT_TRUE(HasAlarm(ALARM_NO_CHANNEL));
  EXPECT_FALSE(Ch().statusFlags & 0x20);
  link_RunReceiveCycle();
  EXPECT_TRUE(Ch().statusFlags & 0x20);
}

TEST_F(DispatcherTest, ForwardedFrameGoldenBytesAndBoundedLength) {
  g_linkFlags = LINK_BUS_READY;
  link_ForwardToPlc(kPc, 17, 556, Bytes{0x10, 0x27, 0, 0}.data(), 4);
  u8 f[frame::kSendMax];
  ASSERT_EQ(link_TakeEmulatedFrame(f), 10);
  // Length 10, destination 17, source kPc, letter 'U', code 556 as 0x2C 0x02, then the four data
  // bytes.
  EXPECT_EQ(Bytes(f, f + 10), (Bytes{10, 17, kPc, 'U', 0x2C, 0x02, 0x10, 0x27, 0, 0}));
  Bytes big(200, 1);
  link_ForwardToPlc(kPc, 17, 556, big.data(), 200);
  // 200 data bytes exceed one frame, so the frame is cut to frame::kSendMax.
  ASSERT_EQ(link_TakeEmulatedFrame(f), static_cast<int>(frame::kSendMax));
  link_ForwardToPlc(kPc, 40, 556, big.data(), 4);
  EXPECT_EQ(link_TakeEmulatedFrame(f), 0) << "only PLC owners are forwarded to";
}

// 505: the spindle's report; during a feed-per-revolution move the feed it
// gives must stay within 110 % of the maximum feed.
TEST_F(DispatcherTest, SpindleReportChecksTheFeedPerRevolution) {
  struct Case {
    const char* name;
    u8 state, hadAxes, motion, feedCode;
    i32 effectiveFeed;
    bool alarm;
  };
  const Case cases[] = {
      {"above 110 % of the maximum feed", 0x81, 1, 1, 95, 11001, true},
      {"at 110 %", 0x81, 1, 1, 95, 11000, false},
      {"feed per minute is not checked", 0x81, 1, 1, 94, 11001, false},
      {"nor a rapid move", 0x81, 1, 0, 95, 11001, false},
      {"nor G10", 0x81, 1, 10, 95, 11001, false},
      {"nor a block without axes", 0x81, 0, 1, 95, 11001, false},
      {"nor a stopped program", 0x89, 1, 1, 95, 11001, false},
      {"nor manual mode", 0x41, 1, 1, 95, 11001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    ChannelRecord& ch = Ch();
    // G numbers 0, 1 and 10 form group 0, and 94 and 95 form group 3. With the index maps set to
    // identity, activeG[0] and activeG[3] name the motion and feed codes directly.
    for (u8 g : {0, 1, 10}) SetMdByte(kmsd::B_gIndexOfNumber + g, g), SetMdByte(kmsd::B_groupOfG + g, 0);
    for (u8 g : {94, 95}) SetMdByte(kmsd::B_gIndexOfNumber + g, g), SetMdByte(kmsd::B_groupOfG + g, 3);
    for (u16 n = 0; n < 128; ++n) ch.gNumberOfIndex[n] = n;
    ch.activeG[0] = c.motion;
    ch.activeG[3] = c.feedCode;
    // With the maximum feed at 100000, 11000 is the highest effective feed the cases accept and
    // 11001 the lowest that raises alarm 126.
    ch.md.SetL(kmsd::L_maxFeed, 100000);
    ch.stateBits = c.state;
    ch.markerFlags[0] = c.hadAxes;
    ch.effectiveFeed = c.effectiveFeed;
    // Six bytes of data: speed 1000 as a 32-bit value, then the word 0x1234 little-endian.
    link_DispatchMessage(505, Cat({I32(1000), {0x34, 0x12}}).data(), 6);
    EXPECT_EQ(ch.actualSpeed, 1000);
    EXPECT_EQ(ch.speedWord, 0x1234);
    EXPECT_EQ(HasAlarm(126), c.alarm);
  }
}

// The emulated controller's 505 carries the speed without the word; a report
// shorter than the speed is dropped.
TEST_F(DispatcherTest, SpindleReportWithoutItsWordStillGivesTheSpeed) {
  ChannelRecord& ch = Ch();
  ch.speedWord = 0x1234;
  link_DispatchMessage(505, I32(1200).data(), 4);
  EXPECT_EQ(ch.actualSpeed, 1200);
  EXPECT_EQ(ch.speedWord, 0x1234);
  EXPECT_TRUE(nc_TestUpdateBit(ch, upd::ACTUAL_SPEED)) << "the field redraws";
  EXPECT_FALSE(nc_TestUpdateBit(ch, upd::SPEED_WORD));
  link_DispatchMessage(505, Cat({I32(900), {0x34, 0x12}}).data(), 6);
  EXPECT_TRUE(nc_TestUpdateBit(ch, upd::SPEED_WORD));
  // Three bytes cannot hold the 32-bit speed, so the report is dropped and 900 stays.
  link_DispatchMessage(505, I32(700).data(), 3);
  EXPECT_EQ(ch.actualSpeed, 900);
}

// 509: M codes the PLC reports; it may not touch the stop and end groups.
TEST_F(DispatcherTest, PlcMCodesKeepTheStopAndEndGroups) {
  ChannelRecord& ch = Ch();
  SetMdByte(kmsd::B_groupOfG2 + 0, 6);
  SetMdByte(kmsd::B_groupOfG2 + 30, 7);
  SetMdByte(kmsd::B_groupOfG2 + 8, 3);
  SetMdByte(kmsd::B_groupOfG2 + 9, 3);
  SetMdByte(kmsd::B_groupOfG2 + 99, 255);
  ch.activeG2[6] = 254;
  ch.activeG2[7] = 255;
  ch.activeG2[3] = 9;
  // Five entries announced, four present: M0, M30, M8, M120 (no code), and
  // M99 (no group) cut off by the length.
  Bytes data = {5, 0, 0, 30, 0, 8, 0, 120, 0, 99};
  // A length of 9 covers the count byte and four 16-bit entries, cutting off M99's byte. M0 and
  // M30 leave stop group 6 and end group 7 as they were, while M8 replaces M9 in group 3.
  link_DispatchMessage(509, data.data(), static_cast<u16>(data.size() - 1));
  EXPECT_EQ(ch.activeG2[6], 254);
  EXPECT_EQ(ch.activeG2[7], 255);
  EXPECT_EQ(ch.activeG2[3], 8);
  // G2 group 3 sits at update bit 32 + 3 = 35, which is word 2, bit 3.
  EXPECT_TRUE(ch.updateBits[(32 + 3) / 16] & (1u << ((32 + 3) % 16)));
}

TEST_F(DispatcherTest, SlaveErrorsRaiseTheAlarmOfTheirClass) {
  struct Case {
    u8 sourceType, address, error;
    u16 alarm;
    u8 faultAddress;
  };
  // AC error 19 and PLC error 3 give alarm 26 with the source address in linkFault[3]. AC 20 gives
  // 27, PLC 40 gives 28, and a keyboard or PC error gives 29; these leave the 0xEE marker
  // untouched.
  const Case cases[] = {
      {MSG_SOURCE_AC, kAc, 19, 26, kAc},       {MSG_SOURCE_PLC, kPlc, 3, 26, kPlc},
      {MSG_SOURCE_AC, kAc, 20, 27, 0xEE},      {MSG_SOURCE_PLC, kPlc, 40, 28, 0xEE},
      {MSG_SOURCE_KEYBOARD, 33, 20, 29, 0xEE}, {MSG_SOURCE_PC, kPc, 200, 29, 0xEE},
  };
  g_linkFlags = LINK_BUS_READY;
  for (const Case& c : cases) {
    // The trace id puts the source type in the thousands and the error number below.
    SCOPED_TRACE(int(c.error) + 1000 * c.sourceType);
    alm_ClearAlarms();
    Ch().linkFault[3] = 0xEE;
    g_msgSourceType = c.sourceType;
    g_msgSourceAddress = c.address;
    link_DispatchMessage(517, &c.error, 1);
    EXPECT_TRUE(HasAlarm(c.alarm));
    EXPECT_EQ(Ch().linkFault[2], c.error);
    EXPECT_EQ(Ch().linkFault[3], c.faultAddress);
  }
}

// 524: PLC setting data; a range outside the retained bytes or the message
// changes nothing, anything stored is saved (at once when the PLC asks).
TEST_F(DispatcherTest, PlcSettingDataAreStoredAndSaved) {
  struct Case {
    const char* name;
    Bytes data;
    u16 w1;
    bool stored;
    u8 save;
  };
  // The data is the first index, the last index, then one byte per index. Bit 0x08 in
  // plcSignals[1] makes the save request 0x81 instead of 1.
  const Case cases[] = {
      {"one byte", {8, 8, 0x5A}, 0, true, 1},
      {"a range", {8, 9, 0x5A, 0x5B}, 0, true, 1},
      {"saved at once when the PLC asks", {8, 8, 0x5A}, 0x08, true, 0x81},
      {"last before first", {9, 8, 0x5A, 0x5B}, 0, false, 0},
      {"beyond the retained bytes", {8, static_cast<u8>(kset::kPlcRetainSize), 0x5A}, 0, false, 0},
      {"fewer bytes than the range", {8, 10, 0x5A, 0x5B}, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_saveRequest = 0;
    // Only byte 8 is checked, so it is cleared before each case.
    Ch().sd.plcRetain()[8] = 0;
    Ch().plcSignals[1] = c.w1;
    link_DispatchMessage(524, c.data.data(), static_cast<u16>(c.data.size()));
    EXPECT_EQ(Ch().sd.plcRetain()[8], c.stored ? 0x5A : 0);
    EXPECT_EQ(g_saveRequest, c.save);
  }
}

// Each message code reaches its own handler.
TEST_F(DispatcherTest, CodesReachTheirHandlers) {
  struct Case {
    u16 code;
    Bytes data;
    std::function<bool()> done;
  };
  ChannelRecord& ch = Ch();
  const Case cases[] = {
      {502, {'B'}, [&] { return (ch.statusFlags & 0x80) != 0; }},
      {506, {0xF4, 0x01}, [&] { return ch.feedOverride == 500; }},
      {507, {0xF4, 0x01}, [&] { return ch.spindleOverride == 500; }},
      {522, Bytes(10, 0x5A), [&] { return ch.plcStatusBytes[9] == 0x5A; }},
      {523, {9, 0}, [&] { return ch.reportedT == 9; }},
      {526, Bytes(10, 0x33), [&] { return ch.plcMessageBits[9] == 0x33; }},
  };
  // Override maxima of 1200 admit the value 500, sent as 0xF4 0x01.
  ch.md.SetW(kmsd::W_feedOverrideMax, 1200);
  ch.md.SetW(kmsd::W_spindleOverrideMax, 1200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_FALSE(c.done());
    link_DispatchMessage(c.code, c.data.data(), static_cast<u16>(c.data.size()));
    EXPECT_TRUE(c.done());
  }
}

TEST_F(DispatcherTest, AlarmAcknowledgementKeepsTheAlarmsThatStopTheProgram) {
  // Without runFlags bit 0 the acknowledgement clears alarm 33; with it the alarm remains.
  for (u16 runFlags : {0x0000, 0x0001}) {
    SCOPED_TRACE(runFlags);
    g_linkFlags = LINK_BUS_READY;
    alm_RaiseSystemAlarm(33, 0);
    Ch().runFlags = runFlags;
    link_DispatchMessage(520, nullptr, 0);
    EXPECT_EQ(Ch().alarms.count, runFlags ? 1 : 0);
    alm_ClearAlarms();
  }
}

}  // namespace
