/*
 * Handles the axis controller's block markers for the kernel channel. link_HandleBlockMarker wraps
 * the channel record and the oldest entry of its sent-block list in a Marker, then runs the
 * helpers below in a fixed order. Increment moves, PLC block feed and a channel that is not
 * running are handled first and return early. Next come the cycle-start and awaited-start-marker
 * states. After that a numbered marker must match the oldest block's sequence, or a mismatch alarm
 * is raised. The block is then applied once, pauses and block-end stops are checked, and the block
 * is finished or kept waiting. The helpers pass state to each other through runFlags, markerState
 * and markerFlags, so their order matters.
 */
#include "control/link/block_markers.h"

#include "control/link/ac_frames.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/link/operating_commands.h"
#include "control/nc/block_executor.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"

using namespace chbits;

// Marker state in the channel record: markerState[0] the applied flag (the
// oldest sent block has been applied), markerState[1] the markers still
// expected for it; markerFlags[0] the block-has-axes flag, markerFlags[1]
// and [2] the expected and received sequence bytes of a mismatch.

namespace {

constexpr u8 KIND_START = 0, KIND_PERIPHERY = 1;
constexpr u8 G_DWELL_PENDING = 254, G_DWELL_RUNNING = 4;
constexpr u8 M_STOP_PENDING = 254, M_OPTIONAL_PENDING = 253, M_STOP = 0, M_OPTIONAL = 1, CODE_NONE = 255;
constexpr u8 DIALECT_B1488 = 3, OPT_SECOND_START_MARKER = 0x02, OPT_STOP_AFTER_START = 0x40;
constexpr u16 READER_HALT = 0x01;

// Built fresh for each marker by link_HandleBlockMarker: c comes from g_kernelChannelIndex, kind
// from the marker kind, b from the sequence byte (0 for an end marker), and h is the oldest sent
// block, or null when the list is empty.
struct Marker {
  ChannelRecord& ch;
  u8 c;
  u8 kind;
  u8 b;
  SentBlockNode* h;
  u8& applied() { return ch.markerState[0]; }
  u8& remaining() { return ch.markerState[1]; }
  u8& hasAxes() { return ch.markerFlags[0]; }
  u8 dwellGroup() const { return ch.md.groupOfG(4); }
  // An out-of-range group gives CODE_NONE, which matches neither the pending nor the running dwell
  // value. Callers therefore never index activeG with a bad group.
  u8 dwellCode() const { return dwellGroup() < kGroupCount ? ch.activeG[dwellGroup()] : CODE_NONE; }
  u8 stopGroup() const { return ch.md.groupOfG2(0); }
  // A block without axes that is no dwell waiting to start.
  bool plainBlock() { return !hasAxes() && dwellCode() != G_DWELL_PENDING; }
};

void dropKept(Marker& m) { link_DropAckedFrames(m.c); }

// Saturates at 0, so extra markers never wrap the counter.
void countDownSentFrames(u8 c) {
  if (g_acSentBlockFrames[c] > 0) --g_acSentBlockFrames[c];
}

// Nulling the pointer leaves the node without the frame, so the later delete[] in removeOldest is
// a no-op for it.
void sendPending(u8*& frame) {
  link_SendFrame(frame);
  delete[] frame;
  frame = nullptr;
}

// Unlinks the head and frees both frames, the block list and the node. When the count reaches 0,
// head and tail are both cleared. m.h is nulled so that no later helper in the same call touches
// the freed node.
void removeOldest(Marker& m) {
  SentBlockList& list = m.ch.sentBlocks;
  if (list.count == 0 || !list.head) return;
  SentBlockNode* h = list.head;
  list.head = h->next;
  if (--list.count == 0) list.head = list.tail = nullptr;
  delete[] h->frame1;
  delete[] h->frame2;
  delete[] h->list;
  delete h;
  m.h = nullptr;
}

// Single block: drop the kept frames, then stop or release the stream.
void stopOrRelease(Marker& m) {
  dropKept(m);
  // With the dialect's stop-after-start option the channel makes a block stop. Otherwise the pause
  // is lifted and the sent-frame counter is reset, so the stream continues.
  if (m.ch.md.dialectOptions(DIALECT_B1488) & OPT_STOP_AFTER_START) {
    link_MakeBlockStop(m.c);
    return;
  }
  m.ch.runFlags &= static_cast<u16>(~RUN_PAUSED);
  g_acSentBlockFrames[m.c] = 0;
}

void endCycle(Marker& m) {
  // Clearing all cycle flags also clears CYCLE_START, so later markers skip startCycle.
  m.ch.cycleFlags = 0;
  link_SetUpdateBit(m.c, upd::CYCLE);
}

// Step 1.
void incrementMarker(Marker& m) {
  IncrementState& inc = g_incState[m.c];
  // A numbered marker only marks each axis whose tag equals the sequence as done. Example: tags
  // {5,0,7,0} and marker 5 set bit 0.
  if (m.b != 0) {
    for (u32 axis = 0; axis < kAxisCount; ++axis)
      if (inc.tag[axis] == m.b) inc.doneMask |= static_cast<u8>(1u << axis);
    return;
  }
  // An end marker clears the tags of done axes. With tags {5,0,7,0} and bit 0 done, tag 2 is still
  // 7, so the increment move stays active.
  bool open = false;
  for (u32 axis = 0; axis < kAxisCount; ++axis) {
    if (inc.doneMask & (1u << axis)) inc.tag[axis] = 0;
    open = open || inc.tag[axis] != 0;
  }
  inc.doneMask = 0;
  if (open) return;
  m.ch.statusFlags &= static_cast<u16>(~STATUS_INCREMENT_MOVE);
  link_SendNcStatusToPlc(m.c);
}

// Step 5; true when the marker is done with.
bool startCycle(Marker& m) {
  ChannelRecord& ch = m.ch;
  bool firstSeen = ch.cycleFlags & CYCLE_FIRST_MARKER;
  // A periphery marker before the first start marker sends the oldest block's first frame, or a
  // continue when it has none. It then drops the block and arms dropping of kept frames.
  if (m.kind == KIND_PERIPHERY && !firstSeen && m.h) {
    if (m.h->frame1) {
      ch.blockAckFlags |= ACK_FRAME_SENT | ACK_MOTION_MARKER;
      sendPending(m.h->frame1);
    } else {
      link_SendAcContinue(m.c);
    }
    removeOldest(m);
    ch.runFlags = static_cast<u16>((ch.runFlags & ~RUN_START_MARKER) | RUN_DROP_KEPT);
    return true;
  }
  if (m.kind != KIND_START) return false;
  if (!firstSeen) {
    ch.cycleFlags |= CYCLE_FIRST_MARKER;
    // Kept frames are dropped only when dropping is armed and no start marker is awaited.
    // Otherwise only the awaited flag is cleared.
    if (!(ch.runFlags & RUN_START_MARKER) && (ch.runFlags & RUN_DROP_KEPT)) dropKept(m);
    else ch.runFlags &= static_cast<u16>(~RUN_START_MARKER);
    // With the second-start-marker option the cycle stays open for a second start marker.
    if (!(ch.md.dialectOptions(DIALECT_B1488) & OPT_SECOND_START_MARKER)) {
      if (ch.runFlags & RUN_PAUSED) stopOrRelease(m);
      endCycle(m);
    }
    ch.runFlags |= RUN_DROP_KEPT;
    return true;
  }
  // Second start marker: an end marker while not paused only arms dropping. Any other case ends
  // the cycle and returns false, so the marker goes on through the rest of the handler.
  if (m.b == 0 && !(ch.runFlags & RUN_PAUSED)) {
    ch.runFlags |= RUN_DROP_KEPT;
    return true;
  }
  if (m.b == 0) stopOrRelease(m);
  endCycle(m);
  return false;
}

// Step 6. Outside single block the kept frames become droppable too: a
// second stop inside the same block must replay from this block again.
void startMarkerAwaited(Marker& m) {
  ChannelRecord& ch = m.ch;
  u8 g4 = m.dwellCode();
  // The block counts as done for a periphery marker, or for a block with no axes and no dwell
  // pending or running.
  bool done = m.kind == KIND_PERIPHERY || (!m.hasAxes() && g4 != G_DWELL_PENDING && g4 != G_DWELL_RUNNING);
  if ((ch.statusFlags & STATUS_SINGLE_BLOCK) && done) {
    dropKept(m);
    countDownSentFrames(m.c);
    if (g_acSentBlockFrames[m.c] == 0) ch.runFlags &= static_cast<u16>(~RUN_PAUSED);
  } else {
    ch.runFlags |= RUN_DROP_KEPT;
  }
  // A periphery marker sends a continue when the PLC reports the periphery done and no motion
  // marker has been seen.
  if (m.kind == KIND_PERIPHERY && (ch.plcSignals[0] & SIG0_PERIPHERY_DONE) && !(ch.blockAckFlags & ACK_MOTION_MARKER))
    link_SendAcContinue(m.c);
  ch.runFlags &= static_cast<u16>(~RUN_START_MARKER);
}

// Step 8; false when the block could not be applied.
bool applyOnce(Marker& m) {
  // A block is applied only once, at its first numbered marker; end markers never apply it.
  if (m.applied() || m.b == 0) return true;
  u8 moves = 0;
  // On failure applied stays 0, so the next marker tries again; the handler stops here.
  if (nc_ApplyBlock(m.h->list, &moves, m.b, m.c) != 0) return false;
  m.hasAxes() = moves;
  // Expected markers: one per kept frame, plus two for motion or a pending dwell. This marker is
  // one of them, hence the minus one. Example: first frame only, axes moved: 1+0+2=3, so remaining
  // is 2.
  u32 expected = (m.h->frame1 ? 1 : 0) + (m.h->frame2 ? 1 : 0) + (moves || m.dwellCode() == G_DWELL_PENDING ? 2 : 0);
  m.remaining() = static_cast<u8>(expected ? expected - 1 : 0);
  m.applied() = 1;
  return true;
}

// Step 9.
void singleBlockPause(Marker& m) {
  ChannelRecord& ch = m.ch;
  if (!(ch.runFlags & RUN_PAUSED)) {
    // Not paused: a numbered marker drops the kept frames if dropping was already armed.
    if (m.b != 0 && (ch.runFlags & RUN_DROP_KEPT)) dropKept(m);
    ch.runFlags |= RUN_DROP_KEPT;
    return;
  }
  ch.runFlags |= RUN_DROP_KEPT;
  // While paused, only a periphery marker, an end marker or a finished block without axes goes on
  // to count down.
  if (!(m.kind == KIND_PERIPHERY || m.b == 0 || (!m.hasAxes() && m.dwellCode() != G_DWELL_PENDING))) return;
  dropKept(m);
  countDownSentFrames(m.c);
  // When the last sent frame is counted off and no wait-all-free request is set, the pause becomes
  // a block stop. Otherwise dropping is disarmed again.
  if (g_acSentBlockFrames[m.c] == 0 && !(ch.requestFlags & HS_WAIT_ALL_FREE)) {
    ch.runFlags &= static_cast<u16>(~RUN_PAUSED);
    link_MakeBlockStop(m.c);
  } else {
    ch.runFlags &= static_cast<u16>(~RUN_DROP_KEPT);
  }
}

// Step 10.
void blockEnd(Marker& m) {
  ChannelRecord& ch = m.ch;
  if (!(m.b == 0 || m.plainBlock())) return;
  if (ch.runFlags & RUN_STOP_AT_BLOCK_END) {
    ch.runFlags &= static_cast<u16>(~RUN_STOP_AT_BLOCK_END);
    u8 stopGroup = m.stopGroup();
    if (ch.statusFlags & STATUS_SINGLE_STEP) {
      dropKept(m);
      link_MakeBlockStop(m.c);
    } else if (stopGroup >= kGroupCount || ch.activeG2[stopGroup] == CODE_NONE) {
      ch.reader.readerFlags &= static_cast<u16>(~READER_HALT);
    }
  }
  // Program end: the state goes from running to reset, all run flags are cleared, the PLC is told,
  // and open traces are closed.
  if (!(ch.runFlags & RUN_PROGRAM_END)) return;
  ch.stateBits = static_cast<u8>((ch.stateBits & ~STATE_RUNNING) | STATE_RESET);
  link_SetUpdateBit(m.c, upd::STATE);
  ch.runFlags = 0;
  link_SendNcStatusToPlc(m.c);
  if (g_traceOn) {
    trace_CloseProgramInputTrace();
    trace_ClosePreInterpreterTrace();
  }
}

// Step 11: the end marker of a block.
void endMarker(Marker& m) {
  ChannelRecord& ch = m.ch;
  if (m.remaining() > 0) --m.remaining();
  // A running dwell ends at the block's end marker: the dwell flag is cleared and the dwell group
  // gets its default G code back.
  if (m.dwellCode() != G_DWELL_RUNNING) return;
  ch.controlFlags &= static_cast<u16>(~CONTROL_DWELL);
  link_SetUpdateBit(m.c, upd::DWELL);
  ch.activeG[m.dwellGroup()] = ch.sd.defaultG(m.dwellGroup());
  link_SetUpdateBit(m.c, m.dwellGroup());
}

// Step 12.
void numberedMarker(Marker& m) {
  ChannelRecord& ch = m.ch;
  if (m.kind == KIND_START) {
    ch.blockAckFlags |= ACK_MOTION_MARKER;
    if (m.dwellCode() == G_DWELL_PENDING) {
      ch.activeG[m.dwellGroup()] = G_DWELL_RUNNING;
      ch.controlFlags |= CONTROL_DWELL;
      link_SetUpdateBit(m.c, m.dwellGroup());
      link_SetUpdateBit(m.c, upd::DWELL);
    }
  }
  u8 stopGroup = m.stopGroup();
  // A pending M0/M1 becomes active only once no markers remain for the block.
  if (m.remaining() != 0 || stopGroup >= kGroupCount) return;
  u8& code = ch.activeG2[stopGroup];
  if (code != M_STOP_PENDING && code != M_OPTIONAL_PENDING) return;
  code = code == M_STOP_PENDING ? M_STOP : M_OPTIONAL;
  link_SetUpdateBit(m.c, upd::M_GROUP_BASE + stopGroup);
}

// Step 13; false when a start marker came while a pending frame waits.
bool sendPendingFrames(Marker& m) {
  // Reached only with a numbered marker that matched the oldest block, so m.h is not null. A start
  // marker that meets a waiting frame raises an alarm and returns false, which keeps the block in
  // the list.
  auto sendOne = [&m](u8*& frame) {
    if (m.kind == KIND_START) {
      alm_RaiseSystemAlarm(ALARM_MARKER_BEFORE_PERIPHERY, m.c);
      return false;
    }
    m.ch.blockAckFlags |= ACK_FRAME_SENT;
    sendPending(frame);
    return true;
  };
  if (m.h->frame1) return sendOne(m.h->frame1);
  // Only one frame is sent per marker. The second frame goes out only when no further markers are
  // expected.
  if (m.h->frame2 && m.remaining() == 0) return sendOne(m.h->frame2);
  return true;
}

// Step 14.
void finishOrWait(Marker& m) {
  // A block without axes and without a running dwell waits while any marker remains. Other blocks
  // wait only while more than one remains.
  bool waits = m.remaining() > 0 && ((!m.hasAxes() && m.dwellCode() != G_DWELL_RUNNING) || m.remaining() > 1);
  if (waits) {
    --m.remaining();
    return;
  }
  m.applied() = 0;
  removeOldest(m);
}

}  // namespace

// Ignores a channel without a record. Otherwise it sets the block-stop control and run bits and
// the stopped state, marks both for display, and tells the PLC.
void link_MakeBlockStop(u8 channel) {
  ChannelRecord* ch = link_Channel(channel);
  if (!ch) return;
  ch->controlFlags |= CONTROL_BLOCK_STOP;
  link_SetUpdateBit(channel, upd::BLOCK_STOP);
  ch->runFlags |= RUN_BLOCK_END_STOP;
  ch->stateBits |= STATE_STOPPED;
  link_SetUpdateBit(channel, upd::STATE);
  link_SendNcStatusToPlc(channel);
}

void link_HandleBlockMarker(u8 kind, u8 sequence) {
  ChannelRecord& ch = *g_kernelChannel;
  SentBlockNode* oldest = ch.sentBlocks.count ? ch.sentBlocks.head : nullptr;
  Marker m{ch, g_kernelChannelIndex, kind, sequence, oldest};
  // An increment move bypasses all block handling.
  if (ch.statusFlags & STATUS_INCREMENT_MOVE) return incrementMarker(m);
  // Under PLC block feed only an end marker counts, and it is only reported to the PLC.
  if (ch.controlFlags & CONTROL_PLC_BLOCK_FEED) {
    if (sequence != 0) return;
    ch.controlFlags |= CONTROL_PLC_BLOCK_FEED_SENT;
    return link_SendNcStatusToPlc(m.c);
  }
  // A channel that is not running only clears a spindle-positioning M code at an end marker.
  if (!(ch.stateBits & STATE_RUNNING)) {
    if (sequence == 0 && ch.activeM[0] == SPINDLE_POSITIONING) {
      ch.activeM[0] = 255;
      link_SetUpdateBit(m.c, upd::ACTIVE_M);
    }
    return;
  }
  // The sequence is recorded as done before it is checked against the sent blocks.
  if (sequence != 0) g_acBlockSeqDone[m.c] = sequence;
  if ((ch.cycleFlags & CYCLE_START) && startCycle(m)) return;
  if (ch.runFlags & RUN_START_MARKER) return startMarkerAwaited(m);
  // On a mismatch the expected sequence (0 for an empty list) and the received one are kept for
  // the alarm.
  if (sequence != 0 && (!m.h || m.h->blockSeq != sequence)) {
    ch.markerFlags[1] = m.h ? m.h->blockSeq : 0;
    ch.markerFlags[2] = sequence;
    alm_RaiseSystemAlarm(ALARM_MARKER_MISMATCH, m.c);
    return;
  }
  if (m.h && !applyOnce(m)) return;
  singleBlockPause(m);
  blockEnd(m);
  if (sequence == 0) return endMarker(m);
  numberedMarker(m);
  if (!sendPendingFrames(m)) return;
  finishOrWait(m);
}

// Returns the flag set by applyOnce, or 0 for a channel without a record.
u8 link_LastBlockHadAxes(u8 channel) {
  const ChannelRecord* ch = link_Channel(channel);
  return ch ? ch->markerFlags[0] : 0;
}

void link_ResendUnacknowledged(u8 channel) {
  ChannelRecord* ch = link_Channel(channel);
  if (!ch) return;
  // Only copies the acknowledgement queue into the replay queue and sets RUN_REPLAY; nothing is
  // sent here.
  g_acReplayQueue[channel] = g_acAckQueue[channel];
  ch->runFlags |= RUN_REPLAY;
}
