// Fresh global records with one channel for the alarm, NC-step and shut-down
// tests.
#pragma once
#include <gtest/gtest.h>

#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"

// Each test starts from freshly reset shell, NC-step, shutdown, alarm, global-block and channel
// state with a channel count of 1, so Ch() always refers to channel 0.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    app_ResetNcStepForTest();
    app_ResetShutdownForTest();
    alm_ResetForTest();
    glb_ResetForTests();
    chn_ResetForTests();
    g_amsd->bytes[AmsdBlock::kByteArea + amsd::B_channelCount] = 1;
  }
  // Frees the channel records and global blocks the test allocated, then clears NC-step and
  // shut-down state again for the next test.
  void TearDown() override {
    app_FreeChannelRecords();
    app_FreeGlobalBlocks();
    app_ResetNcStepForTest();
    app_ResetShutdownForTest();
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  // Bits are packed 16 to a word. Bit 111, for example, is word 6 with mask 1 << 15.
  static bool UpdateBit(u32 bit) { return Ch().updateBits[bit / 16] & (1u << (bit % 16)); }
  static void SetDialect(u32 index, u8 value) { Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_dialectOptions + index] = value; }
};
