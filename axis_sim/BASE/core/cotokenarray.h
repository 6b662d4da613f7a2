// CoTokenArray: an ordered array of tokens that it owns, with value
// semantics, comparison and archive serialisation. Indexes must lie in
// 0 .. size - 1; the array does not check them.
#pragma once
#include <memory>
#include <vector>

#include "axis_sim/BASE/core/cotoken.h"

namespace acemu {

class CArchive;

class CoTokenArray {
 public:
  CoTokenArray();
  CoTokenArray(const CoTokenArray& other);
  CoTokenArray& operator=(const CoTokenArray& other);
  virtual ~CoTokenArray();

  bool operator==(const CoTokenArray& other) const;
  bool operator!=(const CoTokenArray& other) const { return !(*this == other); }

  int GetSize() const { return static_cast<int>(tokens_.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  // Growing appends empty tokens; shrinking deletes tokens from the end.
  void SetSize(int size);
  void RemoveAll();

  const CoToken& GetAt(int i) const { return *tokens_[static_cast<size_t>(i)]; }
  CoToken& ElementAt(int i) { return *tokens_[static_cast<size_t>(i)]; }
  // A new token copied from element i; the caller owns it.
  CoToken* GetCopy(int i) const;
  void SetAt(int i, const CoToken& token) { ElementAt(i) = token; }
  // Appends a copy; returns its index.
  int Add(const CoToken& token);
  // Appends copies of every token of `other`; returns the old size.
  int Append(const CoTokenArray& other);
  // Inserts `count` copies at i; an i past the end first fills the gap with
  // empty tokens.
  void InsertAt(int i, const CoToken& token, int count = 1);
  // Deletes up to `count` tokens from i on and closes the gap.
  void RemoveAt(int i, int count = 1);

  // Version 1, the element count, then every token. A load that fails
  // leaves the array as it was.
  void Serialize(CArchive& ar);

 private:
  using Slot = std::unique_ptr<CoToken>;
  // Makes room for `size` slots, growing by an eighth of the current size,
  // at least 4 and at most 1024 slots, or to `size` when that is larger.
  void Reserve(size_t size);
  static Slot NewToken(const CoToken* from = nullptr);

  std::vector<Slot> tokens_;
};

}  // namespace acemu
