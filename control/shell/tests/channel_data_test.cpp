// A fresh channel record holds no open program file on any stack level.
#include <gtest/gtest.h>

#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"

TEST(ChannelRecord, FreshRecordHasEveryProgramLevelClosed) {
  chn_ResetForTests();
  ChannelRecord& ch = *g_channelTable[0];
  for (const ProgramStack* stack : {&ch.programStack, &ch.readerStack, &ch.reader.searchTarget})
    for (const ProgramStackEntry& level : stack->levels) EXPECT_EQ(level.fileHandle, -1);
}

// Loops over channels run over the channels of the general machine data that
// exist, never past the channel table and never without machine data.
TEST(ChannelRecord, ChannelCountIsBoundedByTheChannelsThatExist) {
  struct Case {
    bool machineData;
    u8 configured;
    bool recordExists;
    u32 count;
  } cases[] = {{false, 1, true, 0}, {true, 1, true, 1}, {true, 2, true, 1},
               {true, 255, true, 1}, {true, 0, true, 0}, {true, 1, false, 0}};
  for (const Case& c : cases) {
    glb_ResetForTests();
    chn_ResetForTests();
    g_amsd->SetB(amsd::B_channelCount, c.configured);
    ChannelRecord* record = g_channelTable[0];
    if (!c.recordExists) g_channelTable[0] = nullptr;
    AmsdBlock* amsd = g_amsd;
    if (!c.machineData) g_amsd = nullptr;
    EXPECT_EQ(chn_ChannelCount(), c.count) << int(c.configured) << c.machineData << c.recordExists;
    g_amsd = amsd;
    g_channelTable[0] = record;
  }
}
