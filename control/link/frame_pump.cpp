#include "control/link/frame_pump.h"

#include <cstring>

#include "control/link/dispatcher.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"

using namespace chbits;

ByteRing g_acReplayQueue[kChannelCount];
u8 g_acBlockSeqDone[kChannelCount];
u8 g_acSentBlockFrames[kChannelCount];

namespace {

constexpr u8 kEntryMin = qentry::kFrame + frame::kPcHeader;

bool isBlockLetter(u8 letter) { return letter && std::strchr("DGNRp", letter); }

struct Entry {
  u8 bytes[RING_MAX_PAYLOAD];
  u16 length;
  u16 handshake() const { return plat::GetU16(bytes + qentry::kHandshake); }
  const u8* frame() const { return bytes + qentry::kFrame; }
  u8 dest() const { return bytes[qentry::kDest]; }
  u8 letter() const { return bytes[qentry::kLetter]; }
  u8 seq() const { return length > qentry::kFirstData ? bytes[qentry::kFirstData] : 0; }
  // The frame's own length byte must match what the queue holds.
  bool valid() const { return length >= kEntryMin && bytes[qentry::kFrame] == length - qentry::kFrame; }
};

// The next entry whose letter is one of "DGNRp"; false when there is none.
bool nextBlockEntry(ByteRing& copy, Entry& e) {
  while ((e.length = util_RingGet(copy, e.bytes)) != 0)
    if (e.valid() && isBlockLetter(e.letter())) return true;
  return false;
}

void request(ChannelRecord& ch, u16 bits) {
  ch.requestFlags |= bits;
  ch.pendingAckFlags |= bits;
}

void setKernel(u8 c) {
  g_kernelChannelIndex = c;
  g_kernelChannel = g_channelTable[c];
}

void resynchronise(u8 c) {
  link_SendResyncId(c);
  link_SendAcFeedOverride(c);
  link_SendAcSpindleOverride(c, 0);
  link_SendAcContinue(c);
  link_CancelReferencedState(c);
  link_RequestPlcStartup();
}

// Step 1: react to the answered requests.
void settleHandshake(u8 c) {
  ChannelRecord& ch = *g_channelTable[c];
  u16 d = ch.requestFlags ^ ch.pendingAckFlags;
  if (!d) return;
  bool acResetDone = (d & HS_AC_RESET) && !(ch.requestFlags & HS_PLC_RESET);
  bool plcResetDone = (d & HS_PLC_RESET) && (!(ch.requestFlags & HS_AC_RESET) || (d & HS_AC_RESET));
  if (acResetDone || plcResetDone) {
    setKernel(c);
    alm_ResetChannel();
  }
  if (d & HS_RESYNC) {
    if (ch.acFreeBuffers == AC_BUFFERS) resynchronise(c);
    else d &= static_cast<u16>(~HS_RESYNC);
  }
  ch.requestFlags &= static_cast<u16>(~d);
}

bool onBlockPath(const ChannelRecord& ch) {
  if (!(ch.stateBits & STATE_RUNNING)) return false;
  bool held = (ch.runFlags & RUN_PAUSED) || (ch.stateBits & STATE_STOPPED) || (ch.controlFlags & CONTROL_PLC_BLOCK_FEED);
  return !held || (ch.runFlags & RUN_RELEASE_BLOCK);
}

// The queue the channel sends from now, null when there is nothing to send.
ByteRing* sourceQueue(u8 c) {
  ChannelRecord& ch = *g_channelTable[c];
  if (!onBlockPath(ch)) return g_acCommandQueue[c].freeBytes == g_acCommandQueue[c].size ? nullptr : &g_acCommandQueue[c];
  if (ch.runFlags & RUN_REPLAY) {
    if (g_acReplayQueue[c].freeBytes != g_acReplayQueue[c].size) return &g_acReplayQueue[c];
    ch.runFlags &= static_cast<u16>(~RUN_REPLAY);
  }
  return g_acBlockQueue[c].freeBytes == g_acBlockQueue[c].size ? nullptr : &g_acBlockQueue[c];
}

// Single block: true when the frame is to be held back and the choice made
// again (runFlags 0x2000 let it pass); otherwise counts it and pauses the
// stream after the last frame of its block.
bool singleBlockHolds(u8 c, ByteRing& source, const Entry& e) {
  ChannelRecord& ch = *g_channelTable[c];
  if (ch.runFlags & RUN_RELEASE_BLOCK) {
    ch.runFlags &= static_cast<u16>(~RUN_RELEASE_BLOCK);
    return true;
  }
  ++g_acSentBlockFrames[c];
  u8 next = link_PeekNextBlockSeq(source);
  if (next == 0 || next != e.seq()) ch.runFlags |= RUN_PAUSED;
  return false;
}

void sendToController(u8 c, const Entry& e) {
  ChannelRecord& ch = *g_channelTable[c];
  link_SendFrame(e.frame());
  --ch.acFreeBuffers;
  bool keep = (ch.stateBits & STATE_RUNNING) && !(ch.stateBits & STATE_STOPPED) && !(ch.runFlags & RUN_REPLAY);
  if (keep && !util_RingPut(g_acAckQueue[c], e.bytes, e.length)) alm_RaiseSystemAlarm(ALARM_RING_FULL, c);
}

// Step 2 for one channel.
void sendLoop(u8 c) {
  ChannelRecord& ch = *g_channelTable[c];
  Entry e;
  while (ch.requestFlags == 0) {
    bool blockPath = onBlockPath(ch);
    ByteRing* source = sourceQueue(c);
    if (!source) return;
    e.length = util_RingPeek(*source, e.bytes);
    if (!e.valid()) {
      util_RingDrop(*source);
      alm_RaiseSystemAlarm(ALARM_RING_FULL, c);
      continue;
    }
    bool toController = e.dest() < ADDR_PLC_FIRST;
    if (toController && ch.acFreeBuffers == 0) {
      request(ch, HS_WAIT_BUFFER);
      return;
    }
    // A frame the ring cannot take now stays queued for the next cycle.
    if (link_GetTxFree(e.dest()) < e.frame()[frame::kLength]) return;
    bool single = blockPath && toController && (ch.statusFlags & STATUS_SINGLE_BLOCK) && isBlockLetter(e.letter());
    if (single && singleBlockHolds(c, *source, e)) continue;
    util_RingDrop(*source);
    request(ch, e.handshake());
    if (toController) {
      sendToController(c, e);
    } else {
      if (e.dest() < ADDR_KEYBOARD_FIRST) request(ch, HS_PLC_FRAME);
      link_SendFrame(e.frame());
    }
  }
}

void blockStop(u8 c) {
  ChannelRecord& ch = *g_channelTable[c];
  ch.controlFlags |= CONTROL_BLOCK_STOP;
  link_SetUpdateBit(c, upd::BLOCK_STOP);
  ch.runFlags |= RUN_BLOCK_END_STOP;
  ch.stateBits |= STATE_STOPPED;
  link_SetUpdateBit(c, upd::STATE);
  link_SendNcStatusToPlc(c);
}

void buffersBack(ChannelRecord& ch) {
  ch.acFreeBuffers = AC_BUFFERS;
  ch.pendingAckFlags &= static_cast<u16>(~(HS_WAIT_BUFFER | HS_AC_INTERRUPT | HS_WAIT_ALL_FREE | HS_WAIT_PLC_BLOCK));
}

// 503 'T': the controller gave its buffers back at a block end; the kept
// frames go out again.
void blockEndReturn(u8 c) {
  ChannelRecord& ch = *g_channelTable[c];
  buffersBack(ch);
  if (ch.statusFlags & STATUS_SINGLE_BLOCK) {
    if (ch.runFlags & RUN_DROP_KEPT) {
      bool halted = ch.cycleFlags & CYCLE_FIRST_MARKER;
      if (halted) {
        ch.cycleFlags = 0;
        link_SetUpdateBit(c, upd::CYCLE);
      }
      if (!(ch.cycleFlags & CYCLE_START) || halted) link_DropAckedFrames(c);
      if (link_NextBlockSeq(g_acAckQueue[c]) != g_acBlockSeqDone[c]) {
        blockStop(c);
        return;
      }
      ch.runFlags &= static_cast<u16>(~RUN_DROP_KEPT);
    }
  } else {
    if (ch.runFlags & RUN_DROP_KEPT) link_DropAckedFrames(c);
    ch.runFlags &= static_cast<u16>(~RUN_DROP_KEPT);
  }
  g_acReplayQueue[c] = g_acAckQueue[c];
  ch.runFlags |= RUN_REPLAY;
  if (ch.statusFlags & STATUS_SINGLE_BLOCK) g_acSentBlockFrames[c] = 0;
}

}  // namespace

/*
 * The frame pump.
 *
 * The axis controller holds six block buffers. Every frame to it occupies one
 * until the controller reports it free again (504), so the pump counts free
 * buffers in `acFreeBuffers` and never sends a controller frame when the
 * count is 0; instead it raises request 0x10 and waits for the next 504.
 *
 * Each channel has two handshake words. A request sets its bit in both
 * `requestFlags` and `pendingAckFlags`; the answer clears it in
 * `pendingAckFlags` only. At the top of every pass the pump XORs the two:
 * the difference is the set of requests answered since the last pass. It
 * reacts to them (a reset answered by both controller and PLC resets the
 * channel exactly once; a resynchronisation waits for all six buffers) and
 * clears them from `requestFlags`. While any request is still open nothing
 * more leaves the channel's queues, which serialises resets, halts, PLC
 * frames and "wait until all buffers are free" points in the stream.
 *
 *     queue entry --peek--> open request? --yes--> wait
 *                              | no
 *                      buffer free, ring room? --no--> wait (stays queued)
 *                              | yes
 *                 take, OR its handshake bits into both words, send
 *                              |
 *           running: keep a copy in g_acAckQueue until its block is done
 *
 * Two queues feed the pump: the command queue (direct commands, machine
 * data) while no program block is streaming, and the block queue while one
 * is. During a run every sent frame is also kept in `g_acAckQueue`; block
 * markers drop the kept frames of finished blocks. After a halt the
 * controller returns its buffers (503 'T') and the kept frames are sent
 * again through `g_acReplayQueue`, a second header over the same buffer, so
 * they stay kept until their blocks are really done. In single block the
 * stream pauses (runFlags 0x80) after the last "DGNRp" frame of a block.
 */
void link_SendPendingFrames() {
  for (u32 c = 0; c < link_ChannelCount(); ++c) {
    if (!g_channelTable[c]) continue;
    settleHandshake(static_cast<u8>(c));
    sendLoop(static_cast<u8>(c));
  }
}

void link_SendResyncId(u8 channel) {
  u8 f[5] = {5, g_amsd->acAddress(channel), g_amsd->pcAddress(channel), 'I',
             static_cast<u8>((g_amsd->gLetterChannels() >> channel) & 1u ? 'G' : 'N')};
  link_SendFrame(f);
}

int link_DropAckedFrames(u8 channel) {
  Entry e;
  while ((e.length = util_RingGet(g_acAckQueue[channel], e.bytes)) != 0)
    if (e.valid() && isBlockLetter(e.letter())) return 1;
  return 0;
}

u8 link_NextBlockSeq(ByteRing queue) {
  Entry e;
  return nextBlockEntry(queue, e) ? e.seq() : 0;
}

u8 link_PeekNextBlockSeq(ByteRing queue) {
  util_RingDrop(queue);
  return link_NextBlockSeq(queue);
}

void link_HandleBufferRelease(u8 count) {
  ChannelRecord& ch = *g_kernelChannel;
  if (ch.requestFlags & HS_AC_RESET) return;
  u32 free = ch.acFreeBuffers + count;
  if (free > AC_BUFFERS) {
    // More buffers than the controller has: never let the count exceed them.
    ch.acFreeBuffers = AC_BUFFERS;
    alm_RaiseSystemAlarm(ALARM_BUFFER_COUNT, g_kernelChannelIndex);
    return;
  }
  ch.acFreeBuffers = static_cast<u8>(free);
  ch.pendingAckFlags &= static_cast<u16>(~HS_WAIT_BUFFER);
  if (free == AC_BUFFERS) ch.pendingAckFlags &= static_cast<u16>(~(ch.requestFlags & (HS_WAIT_ALL_FREE | HS_RESYNC)));
}

void link_HandleAcResetAck(u8 letter) {
  ChannelRecord& ch = *g_kernelChannel;
  u8 c = g_kernelChannelIndex;
  switch (letter) {
    case 'H':
      buffersBack(ch);
      ch.runFlags &= static_cast<u16>(~(RUN_STOP_REQUESTED | RUN_PAUSED));
      ch.cycleFlags &= static_cast<u8>(~CYCLE_FIRST_MARKER);
      ch.stateBits |= STATE_STOPPED;
      link_SetUpdateBit(c, upd::STATE);
      link_SendNcStatusToPlc(c);
      break;
    case 'R':
      if (!(ch.pendingAckFlags & HS_AC_RESET)) return;
      ch.acFreeBuffers = AC_BUFFERS;
      ch.pendingAckFlags &= static_cast<u16>(~(HS_WAIT_BUFFER | HS_AC_RESET));
      break;
    case 'T':
      blockEndReturn(c);
      break;
    default:
      break;
  }
}

void link_ToggleSingleBlock() {
  ChannelRecord& ch = *g_kernelChannel;
  u8 c = g_kernelChannelIndex;
  ch.statusFlags ^= STATUS_SINGLE_BLOCK;
  link_SetUpdateBit(c, upd::SINGLE_BLOCK);
  if (!(ch.statusFlags & STATUS_SINGLE_BLOCK)) {
    ch.runFlags &= static_cast<u16>(~RUN_PAUSED);
    return;
  }
  if (!(ch.stateBits & STATE_RUNNING) || (ch.stateBits & STATE_STOPPED)) return;
  if (ch.statusFlags & STATUS_SIMULATION) {
    ch.runFlags |= RUN_PAUSED;
  } else if (ch.controlFlags & CONTROL_PLC_BLOCK_FEED) {
    if (link_NextBlockSeq(g_acBlockQueue[c]) != g_acBlockSeqDone[c]) ch.runFlags |= RUN_PAUSED;
  } else if (!(ch.requestFlags & HS_AC_INTERRUPT)) {
    link_SendAcInterrupt('T', c);
  }
}

void link_QueueAcSubFrames(const u8* data, u16 length) {
  ChannelRecord& ch = *g_kernelChannel;
  u8 c = g_kernelChannelIndex;
  if (!(ch.controlFlags & CONTROL_PLC_BLOCK_FEED)) return;
  ch.controlFlags &= static_cast<u16>(~CONTROL_PLC_BLOCK_FEED_SENT);
  link_SendNcStatusToPlc(c);
  // Sub-frames [n][letter][n - 1 data bytes]; one that runs past the data
  // ends the list.
  u32 end = 0;
  u32 last = length;
  for (u32 at = 0; at < length && data[at] >= 1 && at + 1 + data[at] <= length; at += 1 + data[at]) {
    last = at;
    end = at + 1 + data[at];
  }
  for (u32 at = 0; at < end; at += 1 + data[at]) {
    u8 n = data[at];
    u8 entry[RING_MAX_PAYLOAD];
    if (n + 3u > frame::kSendMax) continue;
    plat::PutU16(entry, at == last ? HS_WAIT_ALL_FREE : 0);
    entry[2] = static_cast<u8>(n + 3);
    entry[3] = g_amsd->acAddress(c);
    entry[4] = g_amsd->pcAddress(c);
    std::memcpy(entry + 5, data + at + 1, n);
    if (!util_RingPut(g_acCommandQueue[c], entry, static_cast<u16>(n + 5))) alm_RaiseSystemAlarm(ALARM_RING_FULL, c);
  }
}

void link_ResetPumpForTest() {
  for (u32 c = 0; c < kChannelCount; ++c) {
    g_acReplayQueue[c] = ByteRing{};
    g_acBlockSeqDone[c] = 0;
    g_acSentBlockFrames[c] = 0;
  }
}
