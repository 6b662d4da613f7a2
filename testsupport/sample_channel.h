// Channel 0 of machine data just loaded through the real loader, made ready
// for a program start, and freed again after a run; for the tests and fuzz
// targets that drive the NC core without the machine link.
#pragma once
#include "control/nc/block_executor.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"

namespace kmx_test {

// Automatic mode, reset state, feed override 100 %, interpreter set up.
inline void MakeChannelReady() {
  alm_ResetForTest();
  util_RingResetAll();
  g_kernelChannelIndex = g_interpChannelIndex = 0;
  g_kernelChannel = g_interpChannel = g_channelTable[0];
  ChannelRecord& ch = *g_channelTable[0];
  alm_ResetModalState(0);
  ch.stateBits = 0x82;  // automatic mode, reset state
  ch.errorColumn = 0xFFFF;
  ch.feedOverride = 1000;
  nc_InitChannelInterpreter();
}

// Frees what a run left: queued blocks, read-ahead and macro lines, open
// programs.
inline void FreeChannelRun() {
  ChannelRecord& ch = *g_channelTable[0];
  alm_FreeChannelBlocks(0);
  prg_FreeReadAheadLines(ch.reader);
  prg_FreePendingMacroLines(ch.reader);
  for (ProgramStackEntry& level : ch.readerStack.levels) prg_CloseProgramFile(level);
  for (ProgramStackEntry& level : ch.programStack.levels) prg_CloseProgramFile(level);
}

// The link's part, played at once: the block frames leave the axis
// controller's queue and every sent block is applied as its markers would
// apply it. Returns the blocks applied without error.
inline i64 ApplySentBlocks() {
  u8 entry[RING_MAX_PAYLOAD];
  while (util_RingGet(g_acBlockQueue[0], entry) != 0) {
  }
  i64 applied = 0;
  SentBlockList& sent = g_channelTable[0]->sentBlocks;
  while (sent.count > 0) {
    SentBlockNode* node = sent.head;
    sent.head = node->next;
    --sent.count;
    u8 moves = 0;
    if (node->list && nc_ApplyBlock(node->list, &moves, node->blockSeq, 0) == 0) ++applied;
    delete[] node->frame1;
    delete[] node->frame2;
    delete[] node->list;
    delete node;
  }
  return applied;
}

}  // namespace kmx_test
