// The class-library parts that the model classes of vq3dbase stand on.
//
// The original library derived its classes from the framework's CObject and
// used its run-time class records, its archive and its dump context. These are
// small classes of our own with the same roles; they live in namespace vq3d
// together with the model classes, so that they never meet the class-library
// stand-ins of other deliverables in one process.
#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/sys/types.h"

namespace vq3d {

class CObject;
class CArchive;
class CDumpContext;

// Run-time class record: name, object size, schema and (for dynamically
// creatable classes) a factory; records chain to their base class.
struct CRuntimeClass {
  const char* className;
  int objectSize;
  unsigned schema;  // 0xFFFF: not serialisable
  CObject* (*createObject)();
  const CRuntimeClass* baseClass;

  // A new default-constructed object, or null when the class is not
  // dynamically creatable. The caller owns the object.
  CObject* CreateObject() const;
  // True when this class is `base` or derives from it.
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

// The object base class with the five virtual operations of the class
// library: run-time class, destructor, serialisation, validity check, dump.
// Serialize, AssertValid and Dump do nothing here.
class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  bool IsKindOf(const CRuntimeClass* cls) const;
  bool IsSerializable() const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// A small byte archive: a store archive appends to its buffer, a load archive
// reads from a given buffer. Every value goes through the little-endian
// helpers of platform/sys/bytes.h. Reads past the end return false, leave the
// value zero and mark the archive failed; they never read out of bounds.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  CArchive();                             // a store archive with an empty buffer
  explicit CArchive(std::vector<u8> data);  // a load archive over `data`

  bool IsStoring() const { return mode_ == store; }
  bool IsLoading() const { return mode_ == load; }

  void WriteU8(u8 v);
  void WriteU16(u16 v);
  void WriteU32(u32 v);
  void WriteI32(i32 v);
  void WriteF64(f64 v);
  void WriteBytes(const void* p, std::size_t n);

  bool ReadU8(u8& v);
  bool ReadU16(u16& v);
  bool ReadU32(u32& v);
  bool ReadI32(i32& v);
  bool ReadF64(f64& v);
  bool ReadBytes(void* p, std::size_t n);

  const std::vector<u8>& Buffer() const { return buf_; }
  std::size_t Position() const { return pos_; }
  bool Failed() const { return failed_; }

 private:
  const u8* Take(std::size_t n);

  Mode mode_;
  std::vector<u8> buf_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Target of Dump: writes text to a stream, or nowhere when none is given.
class CDumpContext {
 public:
  explicit CDumpContext(std::ostream* out = nullptr) : out_(out) {}
  CDumpContext& operator<<(const char* text);
  CDumpContext& operator<<(const std::string& text);

 private:
  std::ostream* out_;
};

}  // namespace vq3d
