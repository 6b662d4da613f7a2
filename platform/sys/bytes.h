// Little-endian get/put helpers. Every byte format of the system (files,
// frames, datagrams, rings, block records) goes through these, never through
// a struct copy.
#pragma once
#include <cstring>

#include "platform/sys/types.h"

namespace plat {

// Bytes are read low byte first, so {0x34, 0x12} gives 0x1234. Each byte is widened before
// shifting, so the top byte of a u32 lands in bit 24 without sign trouble.
inline u16 GetU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 GetU32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}
// The signed readers reuse the unsigned bit pattern, so the bytes {0xFF, 0xFF} read as -1 and
// {0x00, 0x80} as -32768.
inline i16 GetI16(const u8* p) { return static_cast<i16>(GetU16(p)); }
inline i32 GetI32(const u8* p) { return static_cast<i32>(GetU32(p)); }
// The low word sits at p and the high word at p + 4. memcpy moves the assembled IEEE bit pattern
// into the double without breaking aliasing rules.
inline f64 GetF64(const u8* p) {
  u64 v = static_cast<u64>(GetU32(p)) | (static_cast<u64>(GetU32(p + 4)) << 32);
  f64 d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline f32 GetF32(const u8* p) {
  u32 v = GetU32(p);
  f32 f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// Each byte takes the next 8 bits through the u8 truncation, so PutU16(p, 0x1234) stores 0x34 then
// 0x12.
inline void PutU16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}
inline void PutU32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 16);
  p[3] = static_cast<u8>(v >> 24);
}
inline void PutI16(u8* p, i16 v) { PutU16(p, static_cast<u16>(v)); }
inline void PutI32(u8* p, i32 v) { PutU32(p, static_cast<u32>(v)); }
// This mirrors GetF64, low word first, so GetF64 of the written bytes yields the same bit pattern.
inline void PutF64(u8* p, f64 d) {
  u64 v;
  std::memcpy(&v, &d, sizeof v);
  PutU32(p, static_cast<u32>(v));
  PutU32(p + 4, static_cast<u32>(v >> 32));
}
inline void PutF32(u8* p, f32 f) {
  u32 v;
  std::memcpy(&v, &f, sizeof v);
  PutU32(p, v);
}

}  // namespace plat
