// Byte ring: the one queue type for variable-length byte
// messages inside kamex32.
//
// Each entry is one length byte holding (payload length + 1) followed by the
// payload; an entry may wrap around the buffer end, the length byte never
// does. A ring never allocates: every instance below is preset in static data
// and usable before any initialisation code runs.
//
// Mended against the original: a payload over 254 bytes (the most the 8-bit
// length byte can describe) is refused with 0 and leaves the ring unchanged.
// The original reported success for 0xFFFF without storing anything and
// corrupted the ring for 255..0xFFFE.
#pragma once
#include "control/shell/channel_data.h"  // kChannelCount: one channel
#include "platform/sys/types.h"

struct ByteRing {
  u16 writeIndex;  // byte position where the next entry begins
  u16 readIndex;   // byte position of the oldest entry
  u16 size;        // capacity of the buffer in bytes
  u16 freeBytes;   // bytes not occupied by entries
  u8* buffer;      // the ring's storage, `size` bytes; not owned, never freed
};

// The longest payload one entry can hold.
constexpr u16 RING_MAX_PAYLOAD = 254;

// Sizes of the instances.
constexpr u16 CMD_QUEUE_SIZE = 128;
constexpr u16 KEY_QUEUE_SIZE = 64;
constexpr u16 AC_BLOCK_QUEUE_SIZE = 256;
constexpr u16 AC_COMMAND_QUEUE_SIZE = 512;
constexpr u16 AC_ACK_QUEUE_SIZE = 256;

extern ByteRing g_cmdQueue;  // internal commands: [source bus address][u16 function code][data]
extern ByteRing g_keyQueue;  // 2-byte key events
extern ByteRing g_acBlockQueue[kChannelCount];    // prepared-block frames for the axis controller
extern ByteRing g_acCommandQueue[kChannelCount];  // command and machine-data frames
extern ByteRing g_acAckQueue[kChannelCount];      // sent frames awaiting acknowledgement

// Discards every entry: both indices 0, free = size.
void util_RingClear(ByteRing& ring);

// Appends one entry of `length` payload bytes. Returns 1 when stored; 0 when
// the entry (length + 1 bytes) does not fit or length exceeds
// RING_MAX_PAYLOAD, and then nothing changes.
[[nodiscard]] int util_RingPut(ByteRing& ring, const void* data, u16 length);

// Appends the characters of a NUL-terminated string (without the NUL) as one
// entry; same result as util_RingPut (a string over 254 characters is refused).
[[nodiscard]] int util_RingPutString(ByteRing& ring, const char* text);

// Removes the oldest entry, copies its payload to `out` and returns the
// payload length; 0 and no change when the ring is empty. `out` must hold the
// longest payload the ring's producers write (at most RING_MAX_PAYLOAD).
u16 util_RingGet(ByteRing& ring, void* out);

// As util_RingGet, then writes a NUL behind the payload (`out` needs one byte
// more than the payload).
u16 util_RingGetString(ByteRing& ring, char* out);

// Copies the oldest entry's payload to `out` and returns its length without
// removing it; 0 when empty.
[[nodiscard]] u16 util_RingPeek(const ByteRing& ring, void* out);

// Removes the oldest entry without copying it; nothing when the ring is empty.
void util_RingDrop(ByteRing& ring);

// For tests: returns every instance above to its static preset (empty, its
// own buffer and size).
void util_RingResetAll();
