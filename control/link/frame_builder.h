// A frame from the PC to a channel's axis controller or PLC, built field by
// field and either sent at once or queued for the frame pump.
#pragma once
#include <cstring>

#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/shell/byte_ring.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"

// Queue entries carry the handshake word in front of the frame.
static_assert(qentry::kFrame == 2 && frame::kSendMax + qentry::kFrame <= RING_MAX_PAYLOAD);

struct OutFrame {
  u8 bytes[qentry::kFrame + frame::kSendMax] = {};
  u32 length = frame::kPcHeader;  // of the frame, without the handshake word

  OutFrame(u8 dest, u8 source, u8 letter) {
    f()[frame::kDest] = dest;
    f()[frame::kSource] = source;
    f()[frame::kLetter] = letter;
  }
  static OutFrame ToAc(u8 channel, u8 letter) {
    return OutFrame(g_amsd->acAddress(channel), g_amsd->pcAddress(channel), letter);
  }
  static OutFrame ToPlc(u8 channel, u8 letter) {
    return OutFrame(g_amsd->plcAddress(channel), g_amsd->pcAddress(channel), letter);
  }

  u8* f() { return bytes + qentry::kFrame; }
  bool fits(u32 n) const { return length + n <= frame::kSendMax; }
  void u8v(u8 v) {
    if (fits(1)) f()[length++] = v;
  }
  void u16v(u16 v) {
    if (!fits(2)) return;
    plat::PutU16(f() + length, v);
    length += 2;
  }
  void i32v(i32 v) {
    if (!fits(4)) return;
    plat::PutI32(f() + length, v);
    length += 4;
  }
  void u32v(u32 v) { i32v(static_cast<i32>(v)); }
  void raw(const u8* data, u32 n) {
    if (!fits(n)) return;
    std::memcpy(f() + length, data, n);
    length += n;
  }

  const u8* finish() {
    f()[frame::kLength] = static_cast<u8>(length);
    return f();
  }
  int send() { return link_SendFrame(finish()); }
  // 0 when the queue is full: the frame is dropped.
  int queue(ByteRing& ring, u16 handshake = 0) {
    finish();
    plat::PutU16(bytes, handshake);
    return util_RingPut(ring, bytes, static_cast<u16>(length + qentry::kFrame));
  }
};
