#include "control/link/tests/link_fixture.h"

namespace {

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
    SetMdByte(kmsd::B_codeAccess + 2 * (code - CODE_FIRST), mask);
    SetMdByte(kmsd::B_codeAccess + 2 * (code - CODE_FIRST) + 1, selector);
  }
  static void PostCommand(u16 code, u8 source = kPc) {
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
      {"owned by a PLC, bus ready: forwarded", 0, 0, 0x42, 0xCF, 1, true, false, kSkip, kForwarded},
      {"owned by a PLC, bus not ready: permitted list", 0, 0, 0x42, 0xCF, 1, false, false, kSkip, kDispatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Ch().busy = c.busy;
    g_linkDown = c.linkDown;
    Ch().stateBits = c.stateBits;
    g_linkFlags = c.busReady ? LINK_BUS_READY : 0;
    Access(c.code, c.mask, c.selector);
    if (c.asFrame) PostModuleFrame(ModuleFrame(kPlc, c.code, {7, 0}));
    else PostCommand(c.code);
    link_RunReceiveCycle();
    bool dispatched = c.code == kPlcTool ? Ch().reportedT == 7 : (Ch().statusFlags & 0x20) != 0;
    EXPECT_EQ(dispatched, c.expect == kDispatched);
    EXPECT_EQ(ForwardedAsU(), c.expect == kForwarded);
    TearDown();
  }
}

TEST_F(DispatcherTest, AtMostTwentyFramesPerCycle) {
  for (u8 t = 1; t <= 21; ++t) PostModuleFrame(ModuleFrame(kPlc, kPlcTool, {t, 0}));
  link_RunReceiveCycle();
  EXPECT_EQ(Ch().reportedT, 20);
  link_RunReceiveCycle();
  EXPECT_EQ(Ch().reportedT, 21);
}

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
  EXPECT_EQ(Bytes(f, f + 10), (Bytes{10, 17, kPc, 'U', 0x2C, 0x02, 0x10, 0x27, 0, 0}));
  Bytes big(200, 1);
  link_ForwardToPlc(kPc, 17, 556, big.data(), 200);
  ASSERT_EQ(link_TakeEmulatedFrame(f), static_cast<int>(frame::kSendMax));
  link_ForwardToPlc(kPc, 40, 556, big.data(), 4);
  EXPECT_EQ(link_TakeEmulatedFrame(f), 0) << "only PLC owners are forwarded to";
}

}  // namespace
