// CoToken: the one value type that travels between the simulation and the
// host's variables: an integer, a double, a text or a byte block, tagged with
// a free `kind`. The first setter fixes the type; from then on only that
// setter and the matching getter are accepted (the type contract), until
// Reset.
#pragma once
#include <memory>

#include "platform/sys/types.h"

namespace acemu {

class CArchive;

class CoToken {
 public:
  enum Type { kEmpty = 0, kInt = 1, kDouble = 2, kText = 3, kBinary = 4 };

  CoToken();
  CoToken(const CoToken& other);
  CoToken& operator=(const CoToken& other);
  virtual ~CoToken();

  void SetKind(int kind) { kind_ = kind; }
  int GetKind() const { return kind_; }

  void SetInt(int value);
  void SetDouble(double value);
  // A null text leaves the value absent with length 0.
  void SetString(const char* text);
  // Null data leaves the block absent; its bytes then read as zeros.
  void SetBinary(const void* data, unsigned length);

  int GetType() const { return type_; }
  unsigned GetLength() const { return length_; }
  int GetInt() const;
  double GetDouble() const;
  const char* GetString() const;  // null when absent; the token keeps it
  const void* GetBinary() const;  // null when absent; the token keeps it

  void Reset();

  // Doubles are equal within 1e-6.
  bool operator==(const CoToken& other) const;
  bool operator!=(const CoToken& other) const { return !(*this == other); }

  // Version 1: kind, type, length, then the value by type. A load that is
  // short, of another version or holds a text without its NUL leaves the token
  // as it was (the archive is marked failed except for another version).
  void Serialize(CArchive& ar);

 private:
  void Require(Type type) const;
  void Store(CArchive& ar) const;
  void Load(CArchive& ar);

  i32 kind_ = 0;
  i32 type_ = kEmpty;
  u32 length_ = 0;
  i32 int_ = 0;
  f64 double_ = 0;
  std::unique_ptr<u8[]> block_;  // types 3 and 4; `length_` bytes
};

}  // namespace acemu
