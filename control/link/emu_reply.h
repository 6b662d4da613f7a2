// A message from an emulated module to the PC, built field by field and
// posted into the emulation's receive ring.
#pragma once
#include <cstring>

#include "control/link/frame_ring.h"
#include "platform/sys/bytes.h"

struct EmuReply {
  u8 bytes[frame::kReceiveMax];
  u8 length = frame::kModuleHeader;

  EmuReply(u8 dest, u8 source, u16 code) {
    bytes[frame::kDest] = dest;
    bytes[frame::kSource] = source;
    plat::PutU16(bytes + frame::kCode, code);
  }
  bool fits(u32 n) const { return length + n <= frame::kReceiveMax; }
  void u8v(u8 v) {
    if (fits(1)) bytes[length++] = v;
  }
  void u16v(u16 v) {
    if (!fits(2)) return;
    plat::PutU16(bytes + length, v);
    length = static_cast<u8>(length + 2);
  }
  void i32v(i32 v) {
    if (!fits(4)) return;
    plat::PutI32(bytes + length, v);
    length = static_cast<u8>(length + 4);
  }
  void raw(const u8* p, u32 n) {
    if (!fits(n)) return;
    std::memcpy(bytes + length, p, n);
    length = static_cast<u8>(length + n);
  }
  void post() {
    bytes[frame::kLength] = length;
    link_PostEmulatedFrame(bytes);
  }
};
