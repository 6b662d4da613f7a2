// ACPC_MESSAGE: one message of the axis controller to the host: a code, a
// value and up to 1024 data bytes, the data little-endian.
#pragma once
#include <cstring>

#include "platform/sys/bytes.h"
#include "platform/sys/types.h"

namespace acemu {

constexpr int kAcMessageDataSize = 1024;

struct ACPC_MESSAGE {
  u16 code = 0;
  u16 length = 0;  // data bytes
  i32 value = 0;
  u8 data[kAcMessageDataSize] = {};
};

// Reads the data of a message at byte offsets; a field that does not lie
// wholly within the message's length reads as zero.
class AcMessageData {
 public:
  explicit AcMessageData(const ACPC_MESSAGE& m) : m_(m) {}

  bool Holds(int at, int size) const {
    return at >= 0 && size >= 0 && at + size <= m_.length && at + size <= kAcMessageDataSize;
  }
  u8 U8(int at) const { return Holds(at, 1) ? m_.data[at] : 0; }
  i8 I8(int at) const { return static_cast<i8>(U8(at)); }
  i16 I16(int at) const { return Holds(at, 2) ? plat::GetI16(m_.data + at) : 0; }
  i32 I32(int at) const { return Holds(at, 4) ? plat::GetI32(m_.data + at) : 0; }
  f32 F32(int at) const { return Holds(at, 4) ? plat::GetF32(m_.data + at) : 0; }
  f64 F64(int at) const { return Holds(at, 8) ? plat::GetF64(m_.data + at) : 0; }

 private:
  const ACPC_MESSAGE& m_;
};

}  // namespace acemu
