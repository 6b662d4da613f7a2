/*
 * Tests frames that the link sends to the PLC and the axis controller: each test sets the channel
 * through Ch(), calls a send function and reads what it sent with SentFrames, where byte 0 is the
 * frame length.
 */
#include "control/link/ac_frames.h"

#include "control/link/machine_data_send.h"
#include "control/link/plc_monitor.h"
#include "control/link/tests/sent_frames.h"

namespace {

using AcFramesTest = LinkTest;

// Retain bytes 0 to 63 hold their own index, so byte 6 + 63 shows the last one; a range ending at
// 64 or running backwards sends nothing.
TEST_F(AcFramesTest, SettingDataFrameCarriesTheRangeAndNothingBeyondIt) {
  for (u32 i = 0; i < 64; ++i) Ch().sd.plcRetain()[i] = static_cast<u8>(i);
  Ch().sd.setGearStage(2);
  Ch().sd.setReferencePosition(1, -5);
  link_SendSettingDataToPlc(0, 0, 63);
  std::vector<Bytes> f = SentFrames();
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(f[0].size(), 87u);
  EXPECT_EQ(f[0][0], 87);
  EXPECT_EQ(f[0][1], kPlc);
  EXPECT_EQ(f[0][3], 'B');
  EXPECT_EQ(f[0][5], 63);
  EXPECT_EQ(f[0][6 + 63], 63);
  EXPECT_EQ(f[0][70], 2);
  EXPECT_EQ(plat::GetI32(f[0].data() + 75), -5);
  for (auto [first, last] : {std::pair<u8, u8>{0, 64}, {5, 4}}) {
    link_SendSettingDataToPlc(0, first, last);
    EXPECT_TRUE(SentFrames().empty()) << int(first) << "-" << int(last);
  }
}

// With plcSignals[0] at 0 both overrides go out as 0; after 0x06 they carry 1000 and 900 with
// 0x8000 ORed in. Status flag 0x1000 suppresses the 'N' frame.
TEST_F(AcFramesTest, StatusAndOverridesFollowSimulationAndPlcEnables) {
  Ch().stateBits = 0x82;
  Ch().statusFlags = 0x10;
  Ch().feedOverride = 1000;
  Ch().spindleOverride = 900;
  link_SendNcStatusToPlc(0);
  link_SendAcFeedOverride(0);
  link_SendAcSpindleOverride(0, 0x8000);
  std::vector<Bytes> f = SentFrames();
  ASSERT_EQ(Letters(f), "NOP");
  EXPECT_EQ(f[0], (Bytes{12, kPlc, kPc, 'N', 0, 0x82, 0x10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(plat::GetU16(f[1].data() + 4), 0);
  EXPECT_EQ(plat::GetU16(f[2].data() + 4), 0);
  Ch().plcSignals[0] = 0x06;
  link_SendAcFeedOverride(0);
  link_SendAcSpindleOverride(0, 0x8000);
  f = SentFrames();
  EXPECT_EQ(plat::GetU16(f[0].data() + 4), 1000);
  EXPECT_EQ(plat::GetU16(f[1].data() + 4), 0x8000 | 900);
  Ch().statusFlags |= 0x1000;
  link_SendNcStatusToPlc(0);
  EXPECT_TRUE(SentFrames().empty());
}

// Three interrupts send only two 'I' frames: the third call sends no frame while the reset request
// is open.
TEST_F(AcFramesTest, InterruptsOpenTheirRequestsAndWaitForAnOpenReset) {
  link_SendAcInterrupt('H', 0);
  EXPECT_EQ(Ch().requestFlags, HS_AC_INTERRUPT);
  link_SendAcInterrupt('R', 0);
  EXPECT_EQ(Ch().requestFlags & HS_AC_RESET, HS_AC_RESET);
  link_SendAcInterrupt('T', 0);
  EXPECT_EQ(Letters(SentFrames()), "II");
  link_SendPlcReset(0);
  EXPECT_TRUE(Ch().pendingAckFlags & HS_PLC_RESET);
}

// The monitor header request 'D' 'M' 'A' is the last start-up frame and leaves the header invalid.
TEST_F(AcFramesTest, PlcStartUpSendsItsFramesInOrderAndClearsPlcAlarms) {
  Ch().plcAlarmBits[1] = 0x04;
  alm_AddAlarm(ALARM_PLC | 10, 0, nullptr);
  Ch().plcStatusBytes[3] = 9;
  g_plcMonitorHeader[0].valid = 1;
  SentFrames();
  link_SendPlcStartupData();
  std::vector<Bytes> f = SentFrames();
  ASSERT_EQ(Letters(f), "INOABD");
  EXPECT_EQ(f[0], (Bytes{10, kPlc, kPc, 'I', kPc, 255, 255, kAc, 255, 255}));
  EXPECT_EQ(f[3].size(), 99u);
  EXPECT_EQ(f[5], (Bytes{6, kPlc, kPc, 'D', 'M', 'A'}));
  EXPECT_EQ(g_plcMonitorHeader[0].valid, 0);
  EXPECT_EQ(Ch().alarms.count, 0);
  EXPECT_EQ(Ch().plcAlarmBits[1], 0);
  EXPECT_EQ(Ch().plcStatusBytes[3], 0);
}

// A posted start-up is a 3-byte entry in g_cmdQueue; address 31 posts nothing.
TEST_F(AcFramesTest, StartUpIsPostedOnlyForPlcsBelowAddress31) {
  for (auto [address, posted] : {std::pair<u8, bool>{16, true}, {31, false}}) {
    util_RingClear(g_cmdQueue);
    SetAmsdByte(amsd::B_plcAddress, address);
    link_RequestPlcStartup();
    u8 e[8];
    ASSERT_EQ(util_RingGet(g_cmdQueue, e) == 3, posted) << int(address);
    if (posted) {
      EXPECT_EQ(plat::GetU16(e + 1), CMD_PLC_STARTUP);
    }
  }
}

}  // namespace
