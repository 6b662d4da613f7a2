/*
 * Carries module frames through byte rings held in shared blocks laid out as write index, read
 * index and data, either the pair in the bus adapter's window or the pair of the software
 * emulation. Senders pass a whole frame to link_SendFrame, which picks the transmit ring from the
 * frame's destination, reads the adapter-owned read index until it holds still, and appends behind
 * the write index. Receivers take one frame per call from the adapter's receive ring before the
 * emulation's. Each frame starts with its own length byte, and one byte of each ring is always
 * kept free so that equal indices mean empty.
 */
#include "control/link/frame_ring.h"

#include <cstring>

#include "control/link/link_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/shared_memory.h"

u8* g_adapterTxRing = nullptr;
u8* g_adapterRxRing = nullptr;
u8* g_emuTxRing = nullptr;
u8* g_emuRxRing = nullptr;

namespace {

// How many read pairs stableReadIndex tries before giving up with ALARM_READ_INDEX_UNSTABLE.
constexpr u32 kStableReadTries = 100;

// Index words go through the shared-memory access: the adapter may change
// them at any time, and the data must be in place before a new write index
// is published.
u16 loadIndex(const u8* block, u32 at) { return plat::SharedLoadLe16(block + at); }
void storeIndex(u8* block, u32 at, u16 v) { plat::SharedStoreLe16(block + at, v); }

struct TxRing {
  u8* block;
  u16 n;
};

// Rules 1-4 of the ring choice; a null block when the emulation ring is
// chosen and does not exist.
TxRing chooseTxRing(u8 address) {
  // Without an adapter every frame goes to the emulation, and addresses from 32 up never do while
  // an adapter is found; a missing emulation ring gives a null block.
  if (!(g_linkFlags & LINK_ADAPTER_FOUND)) return {g_emuTxRing, fring::kTxSize};
  if (address < ADDR_KEYBOARD_FIRST && link_IsEmulated(address)) return {g_emuTxRing, fring::kTxSize};
  return {g_adapterTxRing, fring::kTxSize};
}

// The adapter writes the read index of a transmit ring while we read it: a
// value counts once two reads in a row agree.
bool stableReadIndex(const u8* block, u16& index) {
  for (u32 i = 0; i < kStableReadTries; ++i) {
    u16 a = loadIndex(block, fring::kReadIndex);
    u16 b = loadIndex(block, fring::kReadIndex);
    if (a == b) {
      index = a;
      return true;
    }
  }
  return false;
}

// One byte stays unused so a full ring never shows read == write. Example: n=636, r=10, w=20 gives
// 10-20-1 = -11, plus 636 = 625 free.
i32 freeBytes(u16 readIndex, u16 writeIndex, u16 n) {
  i32 free = static_cast<i32>(readIndex) - writeIndex - 1;
  return free < 0 ? free + n : free;
}

// Example: n=636, r=630, w=5 gives 5+636-630 = 11 bytes waiting.
u16 usedBytes(u16 readIndex, u16 writeIndex, u16 n) {
  return static_cast<u16>(writeIndex >= readIndex ? writeIndex - readIndex : writeIndex + n - readIndex);
}

// Returns the free bytes left after the frame, or -1 with ALARM_RING_FULL for a write index out of
// range, a zero length or too little room; the frame is never split across calls.
int appendFrame(u8* block, u16 n, u16 readIndex, const u8* frame) {
  u8 length = frame[frame::kLength];
  u16 w = loadIndex(block, fring::kWriteIndex);
  i32 free = freeBytes(readIndex, w, n);
  if (w >= n || length == 0 || free < length) {
    alm_RaiseSystemAlarm(ALARM_RING_FULL, g_kernelChannelIndex);
    return -1;
  }
  u8* data = block + fring::kData;
  // Wrap example: n=636, w=630, length 10 gives tail 6, so 6 bytes go to the end, 4 to the start,
  // and w becomes 4.
  u16 tail = static_cast<u16>(n - w);
  if (tail >= length) {
    std::memcpy(data + w, frame, length);
    w = static_cast<u16>(w + length == n ? 0 : w + length);
  } else {
    std::memcpy(data + w, frame, tail);
    std::memcpy(data, frame + tail, length - tail);
    w = static_cast<u16>(length - tail);
  }
  storeIndex(block, fring::kWriteIndex, w);
  return free - length;
}

}  // namespace

bool link_IsEmulated(u8 address) {
  // False with no g_amsd; addresses from 32 up are never emulated.
  return g_amsd && address < 32 && (g_amsd->emulationMask() >> address) & 1u;
}

int link_TakeRingFrame(u8* block, u16 n, u8* buffer, u32 capacity, u32 minLength) {
  if (!block) return 0;
  u16 r = loadIndex(block, fring::kReadIndex);
  u16 w = loadIndex(block, fring::kWriteIndex);
  if (r == w) return 0;
  const u8* data = block + fring::kData;
  // Indices out of range give length 0, which fails the minLength check below and forces the
  // resync.
  u8 length = r < n && w < n ? data[r] : 0;
  if (length < minLength || length > capacity || length > usedBytes(r, w, n)) {
    // Jumping the read index to the writer drops everything waiting; the next frame the writer
    // adds starts cleanly.
    storeIndex(block, fring::kReadIndex, w < n ? w : 0);
    alm_RaiseSystemAlarm(ALARM_BAD_FRAME, g_kernelChannelIndex);
    return 0;
  }
  u16 tail = static_cast<u16>(n - r);
  if (length <= tail) {
    std::memcpy(buffer, data + r, length);
    r = static_cast<u16>(r + length == n ? 0 : r + length);
  } else {
    std::memcpy(buffer, data + r, tail);
    std::memcpy(buffer + tail, data, length - tail);
    r = static_cast<u16>(length - tail);
  }
  storeIndex(block, fring::kReadIndex, r);
  return length;
}

i16 link_GetTxFree(u8 address) {
  TxRing ring = chooseTxRing(address);
  u16 r;
  if (!ring.block || !stableReadIndex(ring.block, r)) return 0;
  return static_cast<i16>(freeBytes(r, loadIndex(ring.block, fring::kWriteIndex), ring.n));
}

int link_SendFrame(const u8* frame) {
  // The frame is traced before any check, so frames that are then refused still show in the trace.
  trace_WriteBusFrame(frame, 1);
  TxRing ring = chooseTxRing(frame[frame::kDest]);
  // A missing ring quietly gives 0, unlike the -1 of a failed append.
  if (!ring.block) return 0;
  if (frame[frame::kLength] < frame::kPcHeader) {
    alm_RaiseSystemAlarm(ALARM_RING_FULL, g_kernelChannelIndex);
    return -1;
  }
  u16 r;
  if (!stableReadIndex(ring.block, r)) {
    alm_RaiseSystemAlarm(ALARM_READ_INDEX_UNSTABLE, g_kernelChannelIndex);
    return -1;
  }
  return appendFrame(ring.block, ring.n, r, frame);
}

int link_ReceiveFrame(u8* buffer) {
  int length = 0;
  // The adapter ring is checked first; the emulation ring is read only when the adapter gives
  // nothing in this call.
  if (g_linkFlags & LINK_ADAPTER_FOUND)
    length = link_TakeRingFrame(g_adapterRxRing, fring::kRxSize, buffer, frame::kReceiveMax, frame::kModuleHeader);
  if (length == 0)
    length = link_TakeRingFrame(g_emuRxRing, fring::kRxSize, buffer, frame::kReceiveMax, frame::kModuleHeader);
  if (length > 0) trace_WriteBusFrame(buffer, 0);
  return length;
}

int link_PostEmulatedFrame(const u8* frame) {
  if (!g_emuRxRing) return 0;
  // The same bounds the receive side applies, so a frame posted here is never rejected by
  // link_ReceiveFrame.
  if (frame[frame::kLength] < frame::kModuleHeader || frame[frame::kLength] > frame::kReceiveMax) {
    alm_RaiseSystemAlarm(ALARM_RING_FULL, g_kernelChannelIndex);
    return -1;
  }
  return appendFrame(g_emuRxRing, fring::kRxSize, loadIndex(g_emuRxRing, fring::kReadIndex), frame);
}

int link_TakeEmulatedFrame(u8* buffer) {
  // Frames the control sent to emulated modules, which start with the shorter PC header.
  return link_TakeRingFrame(g_emuTxRing, fring::kTxSize, buffer, frame::kSendMax, frame::kPcHeader);
}
