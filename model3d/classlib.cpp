/*
 * Runtime class records, a byte archive and a dump stream. Each class record links to its base, so
 * kind checks walk that chain up to CObject, and a schema of 0xFFFF marks a class as not
 * serializable. An archive built empty stores and only appends. One built from bytes loads, and
 * every read takes its bytes through one bounds check; once that check fails, every later read
 * fails too.
 */
#include "model3d/classlib.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "platform/sys/bytes.h"

namespace vq3d {

CObject* CRuntimeClass::CreateObject() const {
  return createObject ? createObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at this class itself, so a class counts as derived from itself; a null base never
  // matches.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->baseClass) {
    if (c == base) return true;
  }
  return false;
}

// Root of every chain: no base, no factory, and schema 0xFFFF, so IsSerializable is false.
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
  return cls != nullptr && GetRuntimeClass()->IsDerivedFrom(cls);
}

bool CObject::IsSerializable() const { return GetRuntimeClass()->schema != 0xFFFF; }

CArchive::CArchive() : mode_(store) {}
CArchive::CArchive(std::vector<u8> data) : mode_(load), buf_(std::move(data)) {}

void CArchive::WriteU8(u8 v) { buf_.push_back(v); }
void CArchive::WriteU16(u16 v) {
  u8 b[2];
  plat::PutU16(b, v);
  WriteBytes(b, sizeof b);
}
void CArchive::WriteU32(u32 v) {
  u8 b[4];
  plat::PutU32(b, v);
  WriteBytes(b, sizeof b);
}
void CArchive::WriteI32(i32 v) { WriteU32(static_cast<u32>(v)); }
void CArchive::WriteF64(f64 v) {
  u8 b[8];
  plat::PutF64(b, v);
  WriteBytes(b, sizeof b);
}
void CArchive::WriteBytes(const void* p, std::size_t n) {
  const u8* s = static_cast<const u8*>(p);
  buf_.insert(buf_.end(), s, s + n);
}

const u8* CArchive::Take(std::size_t n) {
  // Comparing size minus position keeps a large n from overflowing; reads on a storing archive
  // fail too. E.g. 6 bytes, pos 4, Take(4): 2 < 4, so it fails and sets failed_.
  if (mode_ != load || failed_ || buf_.size() - pos_ < n) {
    failed_ = true;
    return nullptr;
  }
  const u8* p = buf_.data() + pos_;
  pos_ += n;
  return p;
}

bool CArchive::ReadU8(u8& v) {
  const u8* p = Take(1);
  // On failure the value is zeroed rather than left as it was.
  v = p ? p[0] : 0;
  return p != nullptr;
}
bool CArchive::ReadU16(u16& v) {
  const u8* p = Take(2);
  v = p ? plat::GetU16(p) : 0;
  return p != nullptr;
}
bool CArchive::ReadU32(u32& v) {
  const u8* p = Take(4);
  v = p ? plat::GetU32(p) : 0;
  return p != nullptr;
}
bool CArchive::ReadI32(i32& v) {
  const u8* p = Take(4);
  v = p ? plat::GetI32(p) : 0;
  return p != nullptr;
}
bool CArchive::ReadF64(f64& v) {
  const u8* p = Take(8);
  v = p ? plat::GetF64(p) : 0.0;
  return p != nullptr;
}
bool CArchive::ReadBytes(void* out, std::size_t n) {
  const u8* p = Take(n);
  if (p == nullptr) return false;
  // The memcpy is skipped for n of 0, where out may be null.
  if (n != 0) std::memcpy(out, p, n);
  return true;
}

CDumpContext& CDumpContext::operator<<(const char* text) {
  // With no stream or a null text, nothing is written.
  if (out_ != nullptr && text != nullptr) *out_ << text;
  return *this;
}
CDumpContext& CDumpContext::operator<<(const std::string& text) {
  if (out_ != nullptr) *out_ << text;
  return *this;
}

}  // namespace vq3d
