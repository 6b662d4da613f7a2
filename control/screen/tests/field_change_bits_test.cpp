/*
 * Tests the per-field change bits kept in the updateBits words of channel 0. scr_IsFieldChanged
 * maps a field kind and an element to one bit through that kind's base. scr_EndRefreshPass clears
 * the bits after an incremental pass, and scr_SyncEmulationModeBit copies g_allEmulated into bit
 * 0x20 of g_modeBits[9] only while kind 24's bit is set. The fixture resets channels, alarms and
 * mode bits before each test and frees the channel records after it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "control/link/bus_adapter.h"
#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"

namespace {

class ChangeBits : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    alm_ResetForTest();
    std::memset(g_modeBits, 0, sizeof g_modeBits);
  }
  void TearDown() override { app_FreeChannelRecords(); }
  // Marks one change bit of channel 0; for example, bit 94 lands in word 5 (94 / 16) at bit 14 (94
  // % 16).
  static void Set(u32 bit) { g_channelTable[0]->updateBits[bit / 16] |= u16(1u << (bit % 16)); }
};

TEST_F(ChangeBits, KindsShareBitsThroughTheirBases) {
  // One set bit answers for kind 27 element 1 and kind 28 element 0, so kind 27's base lies one
  // bit below kind 28's.
  Set(94);
  EXPECT_EQ(scr_IsFieldChanged(27, 1), 1);
  EXPECT_EQ(scr_IsFieldChanged(28, 0), 1);
  EXPECT_EQ(scr_IsFieldChanged(27, 0), 0);
  EXPECT_EQ(scr_IsFieldChanged(65, 0), 0);    // no change bits
  EXPECT_EQ(scr_IsFieldChanged(57, 200), 0);  // beyond the 208 bits
}

// Bits 72 and 192 survive a full pass; the incremental pass clears only 72, which kind 1 reads,
// and keeps 192, which kind 57 reads.
TEST_F(ChangeBits, IncrementalPassClearsAllButKind57) {
  Set(72);
  Set(192);
  scr_EndRefreshPass(1);
  EXPECT_EQ(scr_IsFieldChanged(1, 0), 1);  // the full pass keeps them
  scr_EndRefreshPass(0);
  EXPECT_EQ(scr_IsFieldChanged(1, 0), 0);
  EXPECT_EQ(scr_IsFieldChanged(57, 0), 1);
}

TEST_F(ChangeBits, EmulationModeBitFollowsTheFlagWhenKind24Changed) {
  g_fixedScreenHeader[FSH_MENU_SET_SIZE] = 77;
  g_allEmulated = 1;
  scr_SyncEmulationModeBit();
  EXPECT_EQ(g_modeBits[9] & 0x20, 0);  // unchanged kind: nothing
  Set(111);
  scr_SyncEmulationModeBit();
  EXPECT_EQ(g_modeBits[9] & 0x20, 0x20);
  g_allEmulated = 0;
  scr_SyncEmulationModeBit();
  EXPECT_EQ(g_modeBits[9] & 0x20, 0);
}

}  // namespace
