// Byte ring. See byte_ring.h for the entry format.
//
// Writer and reader use the same test to decide whether an entry wraps (it
// does not fit between its start and the buffer end), so every entry is read
// back split exactly where it was written:
//
//   size 16, write index 12, entry of n = 7 (length byte + 6 payload bytes)
//
//   index  0  1  2  3  ...  12  13 14 15
//          p3 p4 p5 .        n  p0 p1 p2      k = size - index - 1 = 3
//          ^ write index becomes n - k - 1 = 3
#include "control/shell/byte_ring.h"

#include <cstring>

namespace {

u8 s_cmdQueueBuf[CMD_QUEUE_SIZE];
u8 s_keyQueueBuf[KEY_QUEUE_SIZE];
u8 s_acBlockQueueBuf[kChannelCount][AC_BLOCK_QUEUE_SIZE];
u8 s_acCommandQueueBuf[kChannelCount][AC_COMMAND_QUEUE_SIZE];
u8 s_acAckQueueBuf[kChannelCount][AC_ACK_QUEUE_SIZE];

static_assert(kChannelCount == 1, "the per-channel ring presets below list one channel");

constexpr ByteRing Preset(u16 size, u8* buffer) { return ByteRing{0, 0, size, size, buffer}; }

// Copies the payload of the entry whose length byte stands at `index`
// (n = payload + 1) into `out`, split at the buffer end exactly as the append
// wrote it. Returns the read index behind the entry.
u16 CopyOut(const ByteRing& ring, u16 index, u16 n, u8* out) {
  const u16 toEnd = static_cast<u16>(ring.size - index);
  if (n > toEnd) {
    // Step 3: split copy.
    const u16 k = static_cast<u16>(toEnd - 1);
    std::memcpy(out, ring.buffer + index + 1, k);
    std::memcpy(out + k, ring.buffer, static_cast<size_t>(n - k - 1));
    return static_cast<u16>(n - k - 1);
  }
  // Step 4: one piece; the index wraps to 0 at the end.
  if (n > 1) std::memcpy(out, ring.buffer + index + 1, static_cast<size_t>(n - 1));
  const u16 next = static_cast<u16>(index + n);
  return next == ring.size ? 0 : next;
}

// The length byte of the oldest entry, or 0 when the ring is empty. A length
// byte of 0 or one larger than the bytes in use cannot come from
// util_RingPut; it is treated as a broken ring (the caller clears it) rather
// than read out of bounds.
u16 OldestLength(const ByteRing& ring, bool& broken) {
  broken = false;
  if (ring.freeBytes >= ring.size) return 0;
  const u16 n = ring.buffer[ring.readIndex];
  if (n == 0 || n > ring.size - ring.freeBytes) {
    broken = true;
    return 0;
  }
  return n;
}

}  // namespace

constinit ByteRing g_cmdQueue = Preset(CMD_QUEUE_SIZE, s_cmdQueueBuf);
constinit ByteRing g_keyQueue = Preset(KEY_QUEUE_SIZE, s_keyQueueBuf);
constinit ByteRing g_acBlockQueue[kChannelCount] = {Preset(AC_BLOCK_QUEUE_SIZE, s_acBlockQueueBuf[0])};
constinit ByteRing g_acCommandQueue[kChannelCount] = {Preset(AC_COMMAND_QUEUE_SIZE, s_acCommandQueueBuf[0])};
constinit ByteRing g_acAckQueue[kChannelCount] = {Preset(AC_ACK_QUEUE_SIZE, s_acAckQueueBuf[0])};

void util_RingClear(ByteRing& ring) {
  ring.writeIndex = 0;
  ring.readIndex = 0;
  ring.freeBytes = ring.size;
}

int util_RingPut(ByteRing& ring, const void* data, u16 length) {
  // Mend: the length byte holds length + 1 in 8 bits, so longer payloads are
  // refused here (the original's 16-bit n wrapped or overflowed the byte).
  if (length > RING_MAX_PAYLOAD) return 0;
  // Steps 1-2: n = length + 1; refuse what does not fit.
  const u16 n = static_cast<u16>(length + 1);
  if (ring.freeBytes < n) return 0;
  // Step 4: take the bytes and write the length byte.
  ring.freeBytes = static_cast<u16>(ring.freeBytes - n);
  ring.buffer[ring.writeIndex] = static_cast<u8>(n);
  const u8* src = static_cast<const u8*>(data);
  const u16 toEnd = static_cast<u16>(ring.size - ring.writeIndex);
  if (toEnd >= n) {
    // Step 5: one piece; the index wraps to 0 at the end.
    if (length > 0) std::memcpy(ring.buffer + ring.writeIndex + 1, src, length);
    const u16 next = static_cast<u16>(ring.writeIndex + n);
    ring.writeIndex = next == ring.size ? 0 : next;
  } else {
    // Step 6: split at the buffer end.
    const u16 k = static_cast<u16>(toEnd - 1);
    std::memcpy(ring.buffer + ring.writeIndex + 1, src, k);
    std::memcpy(ring.buffer, src + k, static_cast<size_t>(n - k - 1));
    ring.writeIndex = static_cast<u16>(n - k - 1);
  }
  return 1;
}

int util_RingPutString(ByteRing& ring, const char* text) {
  const size_t len = std::strlen(text);
  if (len > RING_MAX_PAYLOAD) return 0;
  return util_RingPut(ring, text, static_cast<u16>(len));
}

u16 util_RingGet(ByteRing& ring, void* out) {
  bool broken = false;
  const u16 n = OldestLength(ring, broken);
  if (broken) util_RingClear(ring);
  if (n == 0) return 0;
  ring.freeBytes = static_cast<u16>(ring.freeBytes + n);
  ring.readIndex = CopyOut(ring, ring.readIndex, n, static_cast<u8*>(out));
  return static_cast<u16>(n - 1);
}

u16 util_RingGetString(ByteRing& ring, char* out) {
  const u16 len = util_RingGet(ring, out);
  out[len] = '\0';
  return len;
}

u16 util_RingPeek(const ByteRing& ring, void* out) {
  bool broken = false;
  const u16 n = OldestLength(ring, broken);
  if (n == 0) return 0;
  CopyOut(ring, ring.readIndex, n, static_cast<u8*>(out));
  return static_cast<u16>(n - 1);
}

void util_RingDrop(ByteRing& ring) {
  bool broken = false;
  const u16 n = OldestLength(ring, broken);
  if (broken) util_RingClear(ring);
  if (n == 0) return;
  ring.freeBytes = static_cast<u16>(ring.freeBytes + n);
  u32 next = static_cast<u32>(ring.readIndex) + n;
  if (next >= ring.size) next -= ring.size;
  ring.readIndex = static_cast<u16>(next);
}

void util_RingResetAll() {
  g_cmdQueue = Preset(CMD_QUEUE_SIZE, s_cmdQueueBuf);
  g_keyQueue = Preset(KEY_QUEUE_SIZE, s_keyQueueBuf);
  for (u32 ch = 0; ch < kChannelCount; ++ch) {
    g_acBlockQueue[ch] = Preset(AC_BLOCK_QUEUE_SIZE, s_acBlockQueueBuf[ch]);
    g_acCommandQueue[ch] = Preset(AC_COMMAND_QUEUE_SIZE, s_acCommandQueueBuf[ch]);
    g_acAckQueue[ch] = Preset(AC_ACK_QUEUE_SIZE, s_acAckQueueBuf[ch]);
  }
}
