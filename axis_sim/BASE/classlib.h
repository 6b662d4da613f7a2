// The class-library parts that ACemu's classes stand on: the object base and
// a byte archive. They live in namespace acemu so that they never meet the
// class-library stand-ins of other deliverables in one process.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/sys/types.h"

namespace acemu {

class CArchive;

class CObject {
 public:
  virtual ~CObject();
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// A store archive appends to its buffer; a load archive reads from a given
// buffer. Every number is little-endian. A read past the end returns false,
// leaves the value untouched and marks the archive failed.
class CArchive {
 public:
  CArchive();                               // store
  explicit CArchive(std::vector<u8> data);  // load

  bool IsStoring() const { return storing_; }
  bool IsLoading() const { return !storing_; }

  void WriteU32(u32 v);
  void WriteI32(i32 v) { WriteU32(static_cast<u32>(v)); }
  void WriteF64(f64 v);
  void WriteBytes(const void* p, std::size_t n);
  void WriteZeros(std::size_t n);

  bool ReadU32(u32& v);
  bool ReadI32(i32& v);
  bool ReadF64(f64& v);
  bool ReadBytes(void* p, std::size_t n);

  // Bytes a load archive has not read yet.
  std::size_t Remaining() const { return buf_.size() - pos_; }
  // Marks the archive failed: what it holds does not make a valid object.
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }
  const std::vector<u8>& Buffer() const { return buf_; }

 private:
  const u8* Take(std::size_t n);

  bool storing_;
  std::vector<u8> buf_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace acemu
