/*
 * Tests the alarm list, channel resets, the modal reset and operator messages against the channel
 * record that RecordTest prepares and returns through Ch(). Raising and removing alarms is checked
 * through the codes, texts and count of Ch().alarms, the controlFlags bit 0x4000 and the update
 * bits that UpdateBit reports. ModalResetTest first sets the machine data so that no G code has a
 * group, G17 to G19 form group 1, and every axis-sign entry and T option code is 255; each test
 * then sets only the entries it needs.
 */
#include "control/shell/alarms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/shell/channel_bits.h"
#include "control/shell/tests/record_test_env.h"

using namespace chbits;

namespace {


using AlarmListTest = RecordTest;

// Codes seen here: a system alarm n becomes 0x8000 | n and a program alarm n becomes 0x1000 + n.
TEST_F(AlarmListTest, DuplicatesAreListedOnceAndTheThirtyFirstIsDropped) {
  alm_RaiseSystemAlarm(7, 0);
  alm_RaiseSystemAlarm(7, 0);
  EXPECT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], 0x8007);
  EXPECT_TRUE(Ch().controlFlags & 0x4000);
  // System alarm 7 takes index 0, so program alarms 1 to 29 fill indices 1 to 29; alarms 30 and 31
  // find the list full at 30 entries.
  for (u16 n = 1; n <= 31; ++n) alm_RaiseProgramAlarm(n, 0, "x");
  EXPECT_EQ(Ch().alarms.count, 30);
  EXPECT_EQ(Ch().alarms.codes[29], 0x1000 + 29);
}

TEST_F(AlarmListTest, RemovingAnAlarmMovesTheTextsWithTheCodes) {
  alm_RaiseProgramAlarm(1, 0, "first");
  alm_RaiseProgramAlarm(2, 0, "second");
  // A 150-character text is stored cut to 99 characters.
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
  // The 0x4000 bit goes only when the last alarm is removed.
  EXPECT_FALSE(Ch().controlFlags & 0x4000);
  EXPECT_TRUE(UpdateBit(128));
}

// Alarm 24 clears LINK_BUS_READY every time, but resets the channel's runFlags only while
// LINK_ADAPTER_FOUND is set.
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

// SetDialect(4, 0x40) sets the halt option: the alarm sets runFlags 0x0041 and the program keeps
// the running state.
TEST_F(AlarmListTest, ProgramAlarmHaltsOnlyWithTheHaltOption) {
  Ch().stateBits = STATE_RUNNING;
  SetDialect(4, 0x40);
  alm_RaiseSystemAlarm(150, 0);
  EXPECT_EQ(Ch().runFlags, 0x0041);
  EXPECT_EQ(Ch().stateBits, STATE_RUNNING);

  Ch().runFlags = 0;
  // With statusFlags 0x1000 set, the alarm adds state bit 0x08 on top of STATE_RUNNING.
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

// A busy channel ignores alm_ResetChannel, and a request flag 0x0004 makes alm_RequestChannelReset
// do nothing; only with both clear does runFlags go to 0.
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

// The active G code of group 3 goes back to the setting-data default, 91 becomes 90, and the scale
// factor set to 5 reads 100000 afterwards.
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

// The modal reset's working plane, axis signs and T option codes, from the
// default codes of the setting data.
class ModalResetTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    ChannelMachineData& md = Ch().md;
    for (u32 n = 0; n < 128; ++n) md.SetB(kmsd::B_groupOfG + n, 255), md.SetB(kmsd::B_groupOfG2 + n, 255);
    for (u8 g : {17, 18, 19}) md.SetB(kmsd::B_groupOfG + g, 1);
    for (u32 e = 0; e < kmsd::kAxisSignEntryCount; ++e) md.SetB(kmsd::B_axisSignEntries + 5 * e, 255);
    md.SetB(kmsd::B_tOptionCodes, 255);
    md.SetB(kmsd::B_tOptionCodes + 1, 255);
    for (u32 s = 0; s < kOffsetSlotCount; ++s) md.SetB(kmsd::B_offsetSlots + 3 * s + 1, 0);
    Letters("XYZ");
  }
  // Axes past the end of `letters` get 255.
  static void Letters(const char* letters) {
    for (u32 a = 0; a < kAxisCount; ++a)
      Ch().md.SetB(kmsd::B_axisLetters + a, a < std::strlen(letters) ? static_cast<u8>(letters[a]) : 255);
  }
  static std::vector<u8> Plane() { return std::vector<u8>(Ch().planeAxes, Ch().planeAxes + kAxisCount); }
};

// The plane comes from the default code of group 1: with code 5, which has no group here,
// planeAxes keep the 9s written before the reset.
TEST_F(ModalResetTest, WorkingPlaneFollowsTheDefaultPlaneCode) {
  struct Case {
    u8 code;
    const char* letters;
    std::vector<u8> plane;
  };
  const Case cases[] = {
      {17, "XYZ", {0, 1, 2, 255}}, {18, "XYZ", {2, 0, 1, 255}}, {19, "XYZ", {1, 2, 0, 255}},
      {18, "XZ", {1, 0, 0, 1}},    {17, "ZYX", {2, 1, 0, 255}}, {5, "XYZ", {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.letters);
    Letters(c.letters);
    Ch().sd.setDefaultG(1, c.code);
    std::memset(Ch().planeAxes, 9, kAxisCount);
    alm_ResetModalState(0);
    EXPECT_EQ(Plane(), c.plane);
  }
}

// activeAxisSigns are filled with 7 first, so a 7 left in the result marks an axis that no entry
// set; a code with 0x80 set is looked up in the second table.
TEST_F(ModalResetTest, AxisSignsOfEntriesWhoseCodeIsTheDefault) {
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_groupOfG + 60, 5);
  md.SetB(kmsd::B_groupOfG2 + 40, 6);
  const u8 entries[][5] = {{60, 0, 255, 2, 1}, {0x80 | 40, 1, 255, 255, 0}, {61, 3, 255, 255, 0}};
  for (u32 e = 0; e < 3; ++e)
    for (u32 i = 0; i < 5; ++i) md.SetB(kmsd::B_axisSignEntries + 5 * e + i, entries[e][i]);
  md.SetB(kmsd::B_groupOfG + 61, 7);
  Ch().sd.setDefaultG(5, 60);
  Ch().sd.setDefaultG2(6, 40);
  Ch().sd.setDefaultG(7, 62);  // entry 3's code is not the default: its signs stay
  Ch().activeG[5] = 0;
  std::memset(Ch().activeAxisSigns, 7, kAxisCount);
  alm_ResetModalState(0);
  EXPECT_EQ(Ch().activeG[5], 60);
  EXPECT_EQ(Ch().activeG2[6], 40);
  EXPECT_EQ(std::vector<u8>(Ch().activeAxisSigns, Ch().activeAxisSigns + 4), (std::vector<u8>{255, 255, 1, 7}));
}

// The used bits are per group: byte 1, bit 0 is group 8 (1 * 8 + 0) and byte 1, bit 1 (0x02) is
// group 9.
TEST_F(ModalResetTest, TOptionCodesTakeTheirDefaultsInUsedGroups) {
  struct Case {
    const char* name;
    u8 first, second;
    bool used;
    u8 g8, m9;
  };
  // G code 70 in group 8 (default 71), M code 50 in M group 9 (default 51).
  const Case cases[] = {
      {"both codes in used groups", 70, 0x80 | 50, true, 71, 51},
      {"a group not in use becomes none", 70, 0x80 | 50, false, 255, 255},
      {"a first code of 255 skips both", 255, 0x80 | 50, true, 33, 44},
      {"a second code of 255 is skipped alone", 70, 255, true, 71, 44},
  };
  // Each case rewrites every byte it depends on, so the cases do not affect one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelMachineData& md = Ch().md;
    md.SetB(kmsd::B_groupOfG + 70, 8);
    md.SetB(kmsd::B_groupOfG2 + 50, 9);
    md.SetB(kmsd::B_tOptionCodes, c.first);
    md.SetB(kmsd::B_tOptionCodes + 1, c.second);
    md.BPtr(kmsd::B_groupUsed)[1] = c.used ? 0x01 : 0;
    md.BPtr(kmsd::B_group2Used)[1] = c.used ? 0x02 : 0;
    Ch().sd.setDefaultG(8, 71);
    Ch().sd.setDefaultG2(9, 51);
    Ch().activeG[8] = 33;
    Ch().activeG2[9] = 44;
    alm_ResetModalState(0);
    // The first table's defaults are taken for every group first.
    EXPECT_EQ(Ch().activeG[8], c.first == 255 ? 71 : c.g8);
    EXPECT_EQ(Ch().activeG2[9], c.m9);
  }
}

// A reset while a program runs stops it and leaves the reset state.
TEST_F(ModalResetTest, ResetOfARunningProgram) {
  // stateBits 0x89 becomes 0x82, all run, cycle, status and control flags are cleared, and the
  // one-block prepare queue is emptied.
  ChannelRecord& ch = Ch();
  ch.stateBits = 0x89;
  ch.cycleFlags = 0x11;
  ch.statusFlags = 0x2200;
  ch.runFlags = 0x84;
  ch.controlFlags = 0x40;
  ch.jogPlusAxes = 1;
  ch.md.SetL(kmsd::L_jogFeedUnreferenced, 700);
  ch.prepareQueue.head = ch.prepareQueue.tail = new BlockQueueNode{};
  ch.prepareQueue.head->list = new u8[2]{2, 255};
  ch.prepareQueue.count = 1;
  alm_ResetChannel();
  EXPECT_EQ(ch.stateBits, 0x82);
  EXPECT_EQ(ch.cycleFlags, 0);
  EXPECT_EQ(ch.statusFlags, 0);
  EXPECT_EQ(ch.runFlags, 0);
  EXPECT_EQ(ch.controlFlags, 0);
  EXPECT_EQ(ch.jogFeed, 700);
  EXPECT_EQ(ch.jogPlusAxes, 0);
  EXPECT_EQ(ch.prepareQueue.count, 0);
  for (u32 bit : {105u, 120u, 121u, 125u, 126u, 135u, 89u}) EXPECT_TRUE(UpdateBit(bit)) << bit;
}

// Messages are bits in g_opMessages: 79 is byte 79 / 8 = 9, bit 79 % 8 = 7, hence 0x80. Numbers
// from 80 on are ignored. Clearing 79 gives 1 while 3 is still set; clearing 3, the last one,
// gives 0.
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
