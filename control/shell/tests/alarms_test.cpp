#include "control/shell/alarms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/shell/channel_bits.h"
#include "control/shell/tests/record_test_env.h"

using namespace chbits;

namespace {


using AlarmListTest = RecordTest;

TEST_F(AlarmListTest, DuplicatesAreListedOnceAndTheThirtyFirstIsDropped) {
  alm_RaiseSystemAlarm(7, 0);
  alm_RaiseSystemAlarm(7, 0);
  EXPECT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], 0x8007);
  EXPECT_TRUE(Ch().controlFlags & 0x4000);
  for (u16 n = 1; n <= 31; ++n) alm_RaiseProgramAlarm(n, 0, "x");
  EXPECT_EQ(Ch().alarms.count, 30);
  EXPECT_EQ(Ch().alarms.codes[29], 0x1000 + 29);
}

TEST_F(AlarmListTest, RemovingAnAlarmMovesTheTextsWithTheCodes) {
  alm_RaiseProgramAlarm(1, 0, "first");
  alm_RaiseProgramAlarm(2, 0, "second");
  alm_RaiseProgramAlarm(3, 0, std::string(150, 'L').c_str());
  EXPECT_EQ(std::strlen(Ch().alarms.texts[2]), 99u);
  alm_RemoveAlarm(0x1001, 0);
  ASSERT_EQ(Ch().alarms.count, 2);
  EXPECT_EQ(Ch().alarms.codes[0], 0x1002);
  EXPECT_STREQ(Ch().alarms.texts[0], "second");
  EXPECT_EQ(std::strlen(Ch().alarms.texts[1]), 99u);
  alm_RemoveAlarm(0x1999, 0);  // absent: nothing changes
  EXPECT_EQ(Ch().alarms.count, 2);
  alm_RemoveAlarm(0x1002, 0);
  alm_RemoveAlarm(0x1003, 0);
  EXPECT_FALSE(Ch().controlFlags & 0x4000);
  EXPECT_TRUE(UpdateBit(128));
}

TEST_F(AlarmListTest, LinkFailureResetsEveryChannelOnlyWithAnAdapter) {
  Ch().runFlags = 0x0020;
  g_linkFlags = LINK_BUS_READY;
  alm_RaiseSystemAlarm(24, 0);
  EXPECT_EQ(g_linkFlags, 0);
  EXPECT_EQ(Ch().runFlags, 0x0020);  // no adapter: no reset
  g_linkFlags = LINK_ADAPTER_FOUND | LINK_BUS_READY;
  alm_RaiseSystemAlarm(24, 0);
  EXPECT_EQ(g_linkFlags, LINK_ADAPTER_FOUND);
  EXPECT_EQ(Ch().runFlags, 0);
  EXPECT_TRUE(UpdateBit(105));
}

TEST_F(AlarmListTest, ProgramAlarmHaltsOnlyWithTheHaltOption) {
  Ch().stateBits = STATE_RUNNING;
  SetDialect(4, 0x40);
  alm_RaiseSystemAlarm(150, 0);
  EXPECT_EQ(Ch().runFlags, 0x0041);
  EXPECT_EQ(Ch().stateBits, STATE_RUNNING);

  Ch().runFlags = 0;
  Ch().statusFlags = 0x1000;  // graphic simulation stops itself
  alm_RaiseSystemAlarm(151, 0);
  EXPECT_EQ(Ch().stateBits, STATE_RUNNING | 0x08);
  EXPECT_EQ(Ch().runFlags, 0x0001);

  Ch().statusFlags = 0;
  Ch().stateBits = STATE_RUNNING;
  SetDialect(4, 0);
  alm_RaiseSystemAlarm(152, 0);  // without the option: reset, no bus: at once
  EXPECT_EQ(Ch().stateBits, STATE_RESET);
  EXPECT_EQ(Ch().runFlags, 0);
}

TEST_F(AlarmListTest, PlcAlarmImageChangesAddAndRemoveAlarms) {
  u8 image[10] = {};
  image[2] = 0x05;
  alm_UpdatePlcAlarms(image, 0);
  ASSERT_EQ(Ch().alarms.count, 2);
  EXPECT_EQ(Ch().alarms.codes[0], 0x2010);
  EXPECT_EQ(Ch().alarms.codes[1], 0x2012);
  image[2] = 0x01;
  alm_UpdatePlcAlarms(image, 0);
  ASSERT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], 0x2010);
  // Acknowledging brings back every PLC alarm whose bit is still set.
  alm_RaiseSystemAlarm(7, 0);
  alm_ClearAlarms();
  ASSERT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], 0x2010);
}

TEST_F(AlarmListTest, AcReferenceAlarmDropsTheReference) {
  Ch().statusFlags = 0x000F;
  Ch().stateBits = 0x04;
  Ch().md.SetL(kmsd::L_jogFeedUnreferenced, 1234);
  alm_RaiseAcAlarm(15, 0);
  EXPECT_EQ(Ch().alarms.codes[0], 0x400F);
  EXPECT_EQ(Ch().statusFlags & 0x000F, 0);
  EXPECT_EQ(Ch().jogFeed, 1234);
}

TEST_F(AlarmListTest, ResetGuards) {
  Ch().busy = 1;
  Ch().runFlags = 0x20;
  alm_ResetChannel();
  EXPECT_EQ(Ch().runFlags, 0x20);  // machine data still being sent

  Ch().busy = 0;
  Ch().requestFlags = 0x0004;  // a request awaits its acknowledgement
  alm_RequestChannelReset(1);
  EXPECT_EQ(Ch().runFlags, 0x20);
  EXPECT_FALSE(Ch().controlFlags & 0x0008);

  Ch().requestFlags = 0;
  alm_RequestChannelReset(0);
  EXPECT_EQ(Ch().runFlags, 0);
}

TEST_F(AlarmListTest, ResetWithRewindRestoresModalDefaults) {
  Ch().sd.setDefaultG(3, 90);
  Ch().activeG[3] = 91;
  Ch().sd.setScaleFactor(0, 5);
  g_saveRequest = 0x81;
  alm_RequestChannelReset(1);
  EXPECT_EQ(Ch().activeG[3], 90);
  EXPECT_EQ(Ch().sd.rParam(300), 301.0);
  EXPECT_EQ(Ch().sd.scaleFactor(0), 100000);
  EXPECT_EQ(Ch().hValue, 0xFFFF);
  EXPECT_FALSE(Ch().controlFlags & 0x0008);
  EXPECT_EQ(g_saveRequest, 0x81);  // the urgent request stays
}

TEST(OperatorMessages, OnlyNumbersZeroToSeventyNine) {
  alm_ResetForTest();
  alm_SetMessage(80);
  alm_SetMessage(1000);
  EXPECT_EQ(g_opMessagePending, 0);
  alm_SetMessage(79);
  alm_SetMessage(3);
  EXPECT_EQ(g_opMessages[9], 0x80);
  EXPECT_EQ(g_screenUpdate & 1, 1);
  EXPECT_EQ(alm_ClearMessage(79), 1);
  EXPECT_EQ(alm_ClearMessage(3), 0);
  EXPECT_EQ(g_opMessagePending, 0);
}

}  // namespace
