// A fresh channel record holds no open program file on any stack level.
#include <gtest/gtest.h>

#include "control/shell/channel_data.h"

TEST(ChannelRecord, FreshRecordHasEveryProgramLevelClosed) {
  chn_ResetForTests();
  ChannelRecord& ch = *g_channelTable[0];
  for (const ProgramStack* stack : {&ch.programStack, &ch.readerStack, &ch.reader.searchTarget})
    for (const ProgramStackEntry& level : stack->levels) EXPECT_EQ(level.fileHandle, -1);
}
