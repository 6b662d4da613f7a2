/*
 * Holds the channel-record table and the indices and pointers of the kernel, interpreter and panel
 * channels. app_AllocateChannelRecords fills the table and points the current-channel pointers at
 * channel 0; app_FreeChannelRecords deletes every record and clears those pointers;
 * chn_ResetForTests runs the two in that order.
 */
#include "control/shell/channel_data.h"

#include <algorithm>
#include <new>

#include "control/shell/global_blocks.h"

ChannelRecord* g_channelTable[kChannelCount];
u8 g_kernelChannelIndex;
ChannelRecord* g_kernelChannel;
u8 g_interpChannelIndex;
ChannelRecord* g_interpChannel;
u8 g_panelChannelIndex;

u32 chn_ChannelCount() {
  if (!g_amsd) return 0;
  // Empty slots at the end of the table are not counted, so a loop up to the result does not reach
  // a trailing null record.
  u32 count = std::min<u32>(g_amsd->channelCount(), kChannelCount);
  while (count > 0 && !g_channelTable[count - 1]) --count;
  return count;
}

ChannelRecord* chn_OperatorChannel() {
  return g_panelChannelIndex < kChannelCount ? g_channelTable[g_panelChannelIndex] : nullptr;
}

namespace {

// A zero-filled level would claim file handle 0.
void CloseAllLevels(ProgramStack& stack) {
  for (ProgramStackEntry& level : stack.levels) level.fileHandle = -1;
}

ChannelRecord* NewChannelRecord() {
  ChannelRecord* rec = new (std::nothrow) ChannelRecord{};
  if (rec == nullptr) return nullptr;
  CloseAllLevels(rec->programStack);
  CloseAllLevels(rec->readerStack);
  CloseAllLevels(rec->reader.searchTarget);
  return rec;
}

}  // namespace

bool app_AllocateChannelRecords() {
  for (u32 c = 0; c < kChannelCount; ++c) {
    // A record that already exists is kept, so a call after a failed one only fills the empty
    // slots.
    if (g_channelTable[c] == nullptr) g_channelTable[c] = NewChannelRecord();
    if (g_channelTable[c] == nullptr) return false;
  }
  g_kernelChannelIndex = 0;
  g_kernelChannel = g_channelTable[0];
  g_interpChannelIndex = 0;
  g_interpChannel = g_channelTable[0];
  g_panelChannelIndex = 0;
  return true;
}

void app_FreeChannelRecords() {
  for (ChannelRecord*& rec : g_channelTable) {
    delete rec;
    rec = nullptr;
  }
  g_kernelChannel = nullptr;
  g_interpChannel = nullptr;
}

void chn_ResetForTests() {
  app_FreeChannelRecords();
  // Running out of memory here throws instead of returning false.
  if (!app_AllocateChannelRecords()) throw std::bad_alloc();
}
