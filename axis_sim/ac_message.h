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

// Reads message, command or block data at byte offsets; a field that does
// not lie wholly within the data reads as zero.
class AcMessageData {
 public:
  explicit AcMessageData(const ACPC_MESSAGE& m)
      : data_(m.data), length_(m.length < kAcMessageDataSize ? m.length : kAcMessageDataSize) {}
  AcMessageData(const u8* data, int length) : data_(data), length_(data ? length : 0) {}

  int Length() const { return length_; }
  bool Holds(int at, int size) const { return at >= 0 && size >= 0 && at <= length_ - size; }
  u8 U8(int at) const { return Holds(at, 1) ? data_[at] : 0; }
  i8 I8(int at) const { return static_cast<i8>(U8(at)); }
  i16 I16(int at) const { return Holds(at, 2) ? plat::GetI16(data_ + at) : 0; }
  u16 U16(int at) const { return Holds(at, 2) ? plat::GetU16(data_ + at) : 0; }
  i32 I32(int at) const { return Holds(at, 4) ? plat::GetI32(data_ + at) : 0; }
  u32 U32(int at) const { return Holds(at, 4) ? plat::GetU32(data_ + at) : 0; }
  f32 F32(int at) const { return Holds(at, 4) ? plat::GetF32(data_ + at) : 0; }
  f64 F64(int at) const { return Holds(at, 8) ? plat::GetF64(data_ + at) : 0; }

 private:
  const u8* data_;
  int length_;
};

}  // namespace acemu
