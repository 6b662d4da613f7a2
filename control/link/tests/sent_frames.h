// What the link sent: frames in the emulation's transmit ring and entries of
// the per-channel queues, as byte vectors.
#pragma once
#include "control/link/tests/link_fixture.h"

inline std::vector<Bytes> SentFrames() {
  std::vector<Bytes> out;
  u8 f[frame::kSendMax];
  int n;
  while ((n = link_TakeEmulatedFrame(f)) > 0) out.emplace_back(f, f + n);
  return out;
}

// Queue entries without their handshake word; `handshakes` receives them.
inline std::vector<Bytes> QueuedFrames(ByteRing& ring, std::vector<u16>* handshakes = nullptr) {
  std::vector<Bytes> out;
  u8 e[RING_MAX_PAYLOAD];
  u16 n;
  while ((n = util_RingGet(ring, e)) != 0) {
    if (handshakes) handshakes->push_back(plat::GetU16(e));
    out.emplace_back(e + 2, e + n);
  }
  return out;
}

inline std::string Letters(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += static_cast<char>(f[frame::kLetter]);
  return s;
}
