/*
 * Implements the byte archive declared beside it. A store archive appends little-endian numbers,
 * raw bytes and runs of zeros to its buffer. A load archive hands out its buffer from a read
 * position through Take; every read goes through Take, and Take is the only step here that sets
 * the failed flag.
 */
#include "axis_sim/BASE/classlib.h"

#include <cstring>
#include <utility>

#include "platform/sys/bytes.h"

namespace acemu {

CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}

CArchive::CArchive() : storing_(true) {}
CArchive::CArchive(std::vector<u8> data) : storing_(false), buf_(std::move(data)) {}

void CArchive::WriteU32(u32 v) {
  u8 b[4];
  plat::PutU32(b, v);
  WriteBytes(b, sizeof b);
}

void CArchive::WriteF64(f64 v) {
  u8 b[8];
  plat::PutF64(b, v);
  WriteBytes(b, sizeof b);
}

void CArchive::WriteBytes(const void* p, std::size_t n) {
  const u8* bytes = static_cast<const u8*>(p);
  buf_.insert(buf_.end(), bytes, bytes + n);
}

void CArchive::WriteZeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }

// A store archive is refused here as well. On refusal the position does not move, so a later,
// shorter read can still succeed.
const u8* CArchive::Take(std::size_t n) {
  if (storing_ || n > Remaining()) {
    failed_ = true;
    return nullptr;
  }
  const u8* p = buf_.data() + pos_;
  pos_ += n;
  return p;
}

bool CArchive::ReadU32(u32& v) {
  const u8* p = Take(4);
  if (p) v = plat::GetU32(p);
  return p != nullptr;
}

bool CArchive::ReadI32(i32& v) {
  const u8* p = Take(4);
  if (p) v = plat::GetI32(p);
  return p != nullptr;
}

bool CArchive::ReadF64(f64& v) {
  const u8* p = Take(8);
  if (p) v = plat::GetF64(p);
  return p != nullptr;
}

bool CArchive::ReadBytes(void* out, std::size_t n) {
  const u8* p = Take(n);
  if (p && n) std::memcpy(out, p, n);
  return p != nullptr;
}

}  // namespace acemu
