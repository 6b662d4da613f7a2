/*
 * Implements the typed token. Setters and getters check the type through Require, copies duplicate
 * the byte block, and Serialize writes or reads the version-1 layout. Loading builds a separate
 * token and replaces this one only when every field has been read, so a short or malformed archive
 * never leaves a half-read token.
 */
#include "axis_sim/BASE/core/cotoken.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "axis_sim/BASE/classlib.h"
#include "axis_sim/BASE/core/coexobject.h"

namespace acemu {

namespace {

constexpr u32 kVersion = 1;

// A copy of `length` bytes of `data`, or none when there is nothing to copy.
std::unique_ptr<u8[]> CopyBlock(const u8* data, u32 length) {
  // A null source and a zero length both give no block, so an empty block is never allocated.
  if (!data || length == 0) return nullptr;
  u8* block = new (std::nothrow) u8[length];
  if (!block) CoThrowStorage();
  std::memcpy(block, data, length);
  return std::unique_ptr<u8[]>(block);
}

bool SameBytes(const u8* a, const u8* b, u32 length) {
  // An absent block reads as zeros.
  for (u32 n = 0; n < length; ++n) {
    if ((a ? a[n] : 0) != (b ? b[n] : 0)) return false;
  }
  return true;
}

}  // namespace

CoToken::CoToken() = default;

CoToken::CoToken(const CoToken& other)
    : kind_(other.kind_),
      type_(other.type_),
      length_(other.length_),
      int_(other.int_),
      double_(other.double_),
      block_(CopyBlock(other.block_.get(), other.length_)) {}

CoToken& CoToken::operator=(const CoToken& other) {
  if (this == &other) return *this;
  // The block is copied before any field changes, so an allocation failure leaves this token as it
  // was.
  std::unique_ptr<u8[]> block = CopyBlock(other.block_.get(), other.length_);
  kind_ = other.kind_;
  type_ = other.type_;
  length_ = other.length_;
  int_ = other.int_;
  double_ = other.double_;
  block_ = std::move(block);
  return *this;
}

CoToken::~CoToken() = default;

void CoToken::Require(Type type) const {
  if (type_ != type) CoThrowProgram();
}

void CoToken::SetInt(int value) {
  if (type_ != kEmpty) Require(kInt);
  type_ = kInt;
  int_ = value;
}

void CoToken::SetDouble(double value) {
  if (type_ != kEmpty) Require(kDouble);
  type_ = kDouble;
  double_ = value;
}

void CoToken::SetString(const char* text) {
  if (type_ != kEmpty) Require(kText);
  // The length counts the terminating NUL: "ab" gives 3, "" gives 1 and null gives 0.
  u32 length = text ? static_cast<u32>(std::strlen(text) + 1) : 0;
  block_ = CopyBlock(reinterpret_cast<const u8*>(text), length);
  type_ = kText;
  length_ = length;
}

void CoToken::SetBinary(const void* data, unsigned length) {
  if (type_ != kEmpty) Require(kBinary);
  block_ = CopyBlock(static_cast<const u8*>(data), length);
  type_ = kBinary;
  length_ = length;
}

int CoToken::GetInt() const {
  Require(kInt);
  return int_;
}

double CoToken::GetDouble() const {
  Require(kDouble);
  return double_;
}

const char* CoToken::GetString() const {
  Require(kText);
  return reinterpret_cast<const char*>(block_.get());
}

const void* CoToken::GetBinary() const {
  Require(kBinary);
  return block_.get();
}

void CoToken::Reset() {
  block_.reset();
  // The kind is kept; only the type, value and length are cleared.
  type_ = kEmpty;
  length_ = 0;
  int_ = 0;
  double_ = 0;
}

bool CoToken::operator==(const CoToken& other) const {
  if (this == &other) return true;
  if (kind_ != other.kind_ || type_ != other.type_ || length_ != other.length_) return false;
  switch (type_) {
    case kInt: return int_ == other.int_;
    // The tolerance is absolute: 1.0 and 1.0000005 compare equal whatever their magnitude.
    case kDouble: return std::fabs(double_ - other.double_) < 1e-6;
    case kText:
      // Two absent texts are equal; an absent text and a present one are not.
      if (!block_ || !other.block_) return block_ == other.block_;
      return std::strcmp(GetString(), other.GetString()) == 0;
    case kBinary: return SameBytes(block_.get(), other.block_.get(), length_);
    // Empty tokens, and tokens of any other type, are equal once kind, type and length match.
    default: return true;
  }
}

void CoToken::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
  } else {
    Load(ar);
  }
}

void CoToken::Store(CArchive& ar) const {
  ar.WriteU32(kVersion);
  ar.WriteI32(kind_);
  ar.WriteI32(type_);
  ar.WriteU32(length_);
  switch (type_) {
    case kInt: ar.WriteI32(int_); break;
    case kDouble: ar.WriteF64(double_); break;
    case kText:
    case kBinary:
      if (block_) {
        ar.WriteBytes(block_.get(), length_);
      } else {
        // Writing zeros keeps the written length equal to length_, so a load reads as many bytes
        // as the header promises.
        ar.WriteZeros(length_);
      }
      break;
    default: break;
  }
}

void CoToken::Load(CArchive& ar) {
  u32 version = 0;
  if (!ar.ReadU32(version) || version != kVersion) return;
  CoToken t;
  if (!ar.ReadI32(t.kind_) || !ar.ReadI32(t.type_) || !ar.ReadU32(t.length_)) return;
  bool ok = true;
  switch (t.type_) {
    case kInt: ok = ar.ReadI32(t.int_); break;
    case kDouble: ok = ar.ReadF64(t.double_); break;
    case kText:
    case kBinary:
      // The length comes from the file: never allocate more than it holds.
      if (t.length_ > ar.Remaining()) {
        ar.Fail();
        return;
      }
      // A zero-length text or block keeps no allocation and skips the NUL check.
      if (t.length_ == 0) break;
      t.block_.reset(new (std::nothrow) u8[t.length_]);
      if (!t.block_) CoThrowStorage();
      ok = ar.ReadBytes(t.block_.get(), t.length_);
      // A stored text must end in its NUL so that GetString hands out a terminated string.
      if (ok && t.type_ == kText && t.block_[t.length_ - 1] != 0) {
        ar.Fail();
        ok = false;
      }
      break;
    // Any type other than the four named ones reads no value and is kept as read.
    default: break;
  }
  if (ok) *this = std::move(t);
}

}  // namespace acemu
