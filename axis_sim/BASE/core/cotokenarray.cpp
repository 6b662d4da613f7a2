/*
 * Implements an array of heap-held tokens, with each slot owning one token. Every new token comes
 * from NewToken, which turns an allocation failure into CoExObjectStorage, and all growth goes
 * through Reserve. Loading fills a separate array and swaps it in only when every token has been
 * read.
 */
#include "axis_sim/BASE/core/cotokenarray.h"

#include <algorithm>
#include <new>
#include <utility>

#include "axis_sim/BASE/classlib.h"
#include "axis_sim/BASE/core/coexobject.h"

namespace acemu {

namespace {

constexpr u32 kVersion = 1;
constexpr size_t kSmallestToken = 16;  // version, kind, type and length of an empty token

}  // namespace

CoTokenArray::Slot CoTokenArray::NewToken(const CoToken* from) {
  CoToken* t = from ? new (std::nothrow) CoToken(*from) : new (std::nothrow) CoToken();
  if (!t) CoThrowStorage();
  return Slot(t);
}

void CoTokenArray::Reserve(size_t size) {
  size_t capacity = tokens_.capacity();
  if (size <= capacity) return;
  // Grows by an eighth of the size, held between 4 and 1024 slots. Example: 100 tokens at capacity
  // 100, asked for 101, reserve 112.
  size_t grow = std::clamp<size_t>(tokens_.size() / 8, 4, 1024);
  CoGuardAlloc([&] { tokens_.reserve(std::max(size, capacity + grow)); });
}

CoTokenArray::CoTokenArray() = default;

CoTokenArray::CoTokenArray(const CoTokenArray& other) { Append(other); }

CoTokenArray& CoTokenArray::operator=(const CoTokenArray& other) {
  if (this == &other) return *this;
  RemoveAll();
  Append(other);
  return *this;
}

CoTokenArray::~CoTokenArray() = default;

bool CoTokenArray::operator==(const CoTokenArray& other) const {
  if (GetSize() != other.GetSize()) return false;
  for (int i = 0; i < GetSize(); ++i) {
    if (GetAt(i) != other.GetAt(i)) return false;
  }
  return true;
}

void CoTokenArray::SetSize(int size) {
  // A negative size counts as 0. Shrinking destroys the tokens past the new end, and growing
  // appends empty tokens.
  size_t n = static_cast<size_t>(std::max(size, 0));
  if (n < tokens_.size()) {
    tokens_.resize(n);
    return;
  }
  Reserve(n);
  while (tokens_.size() < n) tokens_.push_back(NewToken());
}

void CoTokenArray::RemoveAll() {
  tokens_.clear();
  tokens_.shrink_to_fit();
}

CoToken* CoTokenArray::GetCopy(int i) const { return NewToken(&GetAt(i)).release(); }

int CoTokenArray::Add(const CoToken& token) {
  // The copy is made before any growth, so a failed copy leaves the array unchanged.
  Slot copy = NewToken(&token);
  Reserve(tokens_.size() + 1);
  tokens_.push_back(std::move(copy));
  return GetUpperBound();
}

int CoTokenArray::Append(const CoTokenArray& other) {
  int old = GetSize();
  int count = other.GetSize();  // `other` may be this array
  Reserve(tokens_.size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) tokens_.push_back(NewToken(&other.GetAt(i)));
  return old;
}

void CoTokenArray::InsertAt(int i, const CoToken& token, int count) {
  if (i < 0 || count <= 0) return;
  // An index past the end first pads with empty tokens. Example: size 2 and InsertAt(5, t, 2) pad
  // to 5, then insert at 5 and 6, giving size 7.
  if (i > GetSize()) SetSize(i);
  std::vector<Slot> copies;
  CoGuardAlloc([&] { copies.reserve(static_cast<size_t>(count)); });
  for (int n = 0; n < count; ++n) copies.push_back(NewToken(&token));
  Reserve(tokens_.size() + copies.size());
  tokens_.insert(tokens_.begin() + i, std::make_move_iterator(copies.begin()),
                 std::make_move_iterator(copies.end()));
}

void CoTokenArray::RemoveAt(int i, int count) {
  if (i < 0 || i >= GetSize() || count <= 0) return;
  // Capping count at the size keeps i + count small for huge counts. Example: size 5 and
  // RemoveAt(3, 10) remove indices 3 and 4.
  int end = std::min(GetSize(), i + std::min(count, GetSize()));
  tokens_.erase(tokens_.begin() + i, tokens_.begin() + end);
}

void CoTokenArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteU32(kVersion);
    ar.WriteU32(static_cast<u32>(tokens_.size()));
    for (Slot& t : tokens_) t->Serialize(ar);
    return;
  }
  u32 version = 0, count = 0;
  if (!ar.ReadU32(version) || version != kVersion || !ar.ReadU32(count)) return;
  // The count comes from the file: every token takes at least 16 bytes.
  if (count > ar.Remaining() / kSmallestToken) {
    ar.Fail();
    return;
  }
  CoTokenArray loaded;
  loaded.SetSize(static_cast<int>(count));
  for (Slot& t : loaded.tokens_) {
    t->Serialize(ar);
    // Stops at the first token that marks the archive failed, leaving this array untouched.
    if (ar.Failed()) return;
  }
  tokens_.swap(loaded.tokens_);
}

}  // namespace acemu
