#include "control/link/plc_signals.h"

#include "control/link/tests/sent_frames.h"

namespace {

class SignalsTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    for (u32 n = 0; n < 128; ++n) SetMdByte(kmsd::B_groupOfG2 + n, 255);
    SetMdByte(kmsd::B_groupOfG2 + 0, 7);
    SetMdByte(kmsd::B_groupOfG2 + 1, 7);
  }
  static void Version(u8 type, u8 address, u16 version, u16 second) {
    g_msgSourceType = type;
    g_msgSourceAddress = address;
    link_CheckModuleVersion(version, second);
  }
};

TEST_F(SignalsTest, M1StopsTheProgramOnlyWithOptionalStop) {
  for (bool optional : {false, true}) {
    Ch().stateBits = 0x81;
    Ch().statusFlags = optional ? 0x400 : 0;
    Ch().controlFlags = 0;
    Ch().activeG2[7] = 1;
    Ch().blockAckFlags = 0x01;
    Ch().plcSignals[0] = 0;
    Ch().requestFlags = 0;
    link_HandlePlcSignals(0x01, 0, 0, 0);
    std::vector<Bytes> f = SentFrames();
    EXPECT_EQ(Letters(f), optional ? "cI" : "c") << optional;
    EXPECT_EQ((Ch().controlFlags & 0x02) != 0, optional);
  }
}

TEST_F(SignalsTest, OverrideEnablesResendTheOverrides) {
  Ch().spindleOverride = 1000;
  link_HandlePlcSignals(0x06, 0, 0, 0);
  std::vector<Bytes> f = SentFrames();
  ASSERT_EQ(Letters(f), "OP");
  EXPECT_EQ(plat::GetU16(f[1].data() + 4), 0x8000 | 1000);
}

TEST_F(SignalsTest, OldModulesAreFatalAtBusStartAndAnAlarmWhileRunning) {
  struct Case { u8 type; u16 version, second; bool tooOld; } cases[] = {
      {MSG_SOURCE_AC, 0x0200, 0x0101, false}, {MSG_SOURCE_AC, 0x01FF, 0x0101, true},
      {MSG_SOURCE_AC, 0x0200, 0x0100, true},  {MSG_SOURCE_PLC, 0x00FF, 0, true},
      {MSG_SOURCE_KEYBOARD, 0x0102, 0, false},
  };
  g_linkFlags = LINK_BUS_READY;
  for (const Case& c : cases) {
    alm_ClearAlarms();
    g_quit = 0;
    Version(c.type, 3, c.version, c.second);
    EXPECT_EQ(HasAlarm(ALARM_MODULE_TOO_OLD), c.tooOld) << c.version;
    EXPECT_EQ(g_quit, 0);
  }
  g_linkFlags = 0;
  Version(MSG_SOURCE_PC, 253, 0x00FF, 0);
  EXPECT_NE(g_quit, 0);
}

TEST_F(SignalsTest, VersionsOfOneAddressShareASlot) {
  g_linkFlags = LINK_BUS_READY;
  Version(MSG_SOURCE_AC, 0, 0x0300, 0x0200);
  Version(MSG_SOURCE_PLC, 16, 0x0200, 0);
  Version(MSG_SOURCE_AC, 0, 0x0301, 0x0201);
  const ModuleVersionBlock& b = *g_moduleVersionBlock;
  u32 first = 0;
  while (b.busAddress[first] != 0) ++first;
  EXPECT_EQ(b.systemVersion[first], 0x0301);
  EXPECT_EQ(b.busAddress[first + 1], 16);
  EXPECT_EQ(b.busAddress[first + 2], 255);
}

}  // namespace
