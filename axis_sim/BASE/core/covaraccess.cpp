/*
 * Reads and writes typed host variables through a CoVarDictionaryI. TokenOf wraps an int, double
 * or string in a CoToken, and ValueOf unwraps it. The token goes to the dictionary's SetVar or
 * GetVar with an index record that At builds from zero to three explicit indices. The Parsed
 * variants first split a name such as "Pos[2][1]" with CoParseVarName. CoSetVarBit is a
 * read-modify-write built on CoGetVar and CoSetVar.
 */
#include "axis_sim/BASE/core/covaraccess.h"

#include <climits>

#include "axis_sim/BASE/core/cotoken.h"

namespace acemu {

namespace {

CoToken TokenOf(int v) {
  CoToken t;
  t.SetInt(v);
  return t;
}
CoToken TokenOf(double v) {
  CoToken t;
  t.SetDouble(v);
  return t;
}
CoToken TokenOf(const std::string& v) {
  CoToken t;
  t.SetString(v.c_str());
  return t;
}

void ValueOf(const CoToken& t, int& out) { out = t.GetInt(); }
void ValueOf(const CoToken& t, double& out) { out = t.GetDouble(); }
// A token without text reads as the empty string, so a std::string is never built from a null
// pointer.
void ValueOf(const CoToken& t, std::string& out) {
  const char* text = t.GetString();
  out = text ? text : "";
}

// The dictionary receives the address of this function's own copy of the index record; a null
// dictionary makes the write a no-op.
template <class T>
void Set(CoVarDictionaryI* dict, const std::string& name, CoVarIndex index, const T& value) {
  if (!dict) return;
  dict->SetVar(name.c_str(), TokenOf(value), &index);
}

// Converts into a local first and assigns `out` only afterwards, so a failed lookup or a
// conversion that throws leaves `out` as it was.
template <class T>
bool Get(CoVarDictionaryI* dict, const std::string& name, CoVarIndex index, T& out) {
  if (!dict) return false;
  CoToken t;
  if (!dict->GetVar(name.c_str(), t, &index)) return false;
  T value{};
  ValueOf(t, value);
  out = value;
  return true;
}

// Omitted indices are 0, so CoSetVar(d, "X", 3, v) addresses (3, 0, 0); the first two fields take
// the same fixed values on every call.
CoVarIndex At(int i = 0, int j = 0, int k = 0) { return CoVarIndex{20, 0, i, j, k}; }

// The decimal digits at the start of `text`, 0 when there are none; a number
// too large for an index saturates (and no dictionary accepts it).
i32 LeadingNumber(const std::string& text, size_t at) {
  // Accumulates in 64 bits and stops at the first value above INT_MAX, so "99999999999" gives
  // INT_MAX rather than wrapping, while "12]" gives 12.
  i64 v = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    v = v * 10 + (text[at] - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<i32>(v);
}

}  // namespace

void CoParseVarName(const std::string& name, std::string& base, CoVarIndex* index) {
  // The search starts at position 1, so a "[" as the first character is not an index; without a
  // later "[" the whole name is the base and `index` is not written.
  if (name.find('[', 1) == std::string::npos) {
    base = name;
    return;
  }
  size_t open = name.find('[');
  base = name.substr(0, open);
  i32* slots[3] = {nullptr, nullptr, nullptr};
  if (index) slots[0] = &index->i, slots[1] = &index->j, slots[2] = &index->k;
  // For "Pos[2][1]": open = 3 reads i = 2 from position 4, close = 5, the next "[" at 6 gives j =
  // 1, and no "[" follows position 9, so k is untouched. A "[" with no "]" after it ends the walk.
  for (int n = 0; n < 3 && open != std::string::npos; ++n) {
    if (slots[n]) *slots[n] = LeadingNumber(name, open + 1);
    size_t close = name.find(']', open + 1);
    open = close == std::string::npos ? close : name.find('[', close + 1);
  }
}

void CoSetVar(CoVarDictionaryI* d, const std::string& n, int v) { Set(d, n, At(), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int v) { Set(d, n, At(i), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int v) { Set(d, n, At(i, j), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, int v) { Set(d, n, At(i, j, k), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, double v) { Set(d, n, At(), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, double v) { Set(d, n, At(i), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, double v) { Set(d, n, At(i, j), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, double v) {
  Set(d, n, At(i, j, k), v);
}
void CoSetVar(CoVarDictionaryI* d, const std::string& n, const std::string& v) { Set(d, n, At(), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, const std::string& v) { Set(d, n, At(i), v); }
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, const std::string& v) {
  Set(d, n, At(i, j), v);
}
void CoSetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, const std::string& v) {
  Set(d, n, At(i, j, k), v);
}

bool CoGetVar(CoVarDictionaryI* d, const std::string& n, std::string& o) { return Get(d, n, At(), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, std::string& o) { return Get(d, n, At(i), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, std::string& o) {
  return Get(d, n, At(i, j), o);
}
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, std::string& o) {
  return Get(d, n, At(i, j, k), o);
}
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int& o) { return Get(d, n, At(), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int& o) { return Get(d, n, At(i), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int& o) { return Get(d, n, At(i, j), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, int& o) {
  return Get(d, n, At(i, j, k), o);
}
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, double& o) { return Get(d, n, At(), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, double& o) { return Get(d, n, At(i), o); }
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, double& o) {
  return Get(d, n, At(i, j), o);
}
bool CoGetVar(CoVarDictionaryI* d, const std::string& n, int i, int j, int k, double& o) {
  return Get(d, n, At(i, j, k), o);
}

namespace {

template <class T>
void SetParsed(CoVarDictionaryI* dict, const std::string& name, const T& value) {
  std::string base;
  // A name without brackets passes this record on as default-constructed, not as At() would build
  // it.
  CoVarIndex index;
  CoParseVarName(name, base, &index);
  Set(dict, base, index, value);
}

template <class T>
bool GetParsed(CoVarDictionaryI* dict, const std::string& name, T& out) {
  std::string base;
  CoVarIndex index;
  CoParseVarName(name, base, &index);
  return Get(dict, base, index, out);
}

}  // namespace

void CoSetVarParsed(CoVarDictionaryI* d, const std::string& n, int v) { SetParsed(d, n, v); }
void CoSetVarParsed(CoVarDictionaryI* d, const std::string& n, double v) { SetParsed(d, n, v); }
void CoSetVarParsed(CoVarDictionaryI* d, const std::string& n, const std::string& v) { SetParsed(d, n, v); }
bool CoGetVarParsed(CoVarDictionaryI* d, const std::string& n, std::string& o) { return GetParsed(d, n, o); }
bool CoGetVarParsed(CoVarDictionaryI* d, const std::string& n, int& o) { return GetParsed(d, n, o); }
bool CoGetVarParsed(CoVarDictionaryI* d, const std::string& n, double& o) { return GetParsed(d, n, o); }

void CoSetVarBit(CoVarDictionaryI* dict, const std::string& name, int i, int j, int bit, bool on) {
  if (!dict) return;
  // A failed read leaves value at 0, so the bit is then set or cleared on 0.
  int value = 0;
  CoGetVar(dict, name, i, j, value);
  // The bit number is reduced modulo 32 as an unsigned, so bit 33 gives mask 2 and bit -1 gives
  // bit 31. Example: value 5 with bit 1 on becomes 7; with bit 0 off it becomes 4.
  u32 mask = 1u << (static_cast<u32>(bit) % 32);
  u32 bits = static_cast<u32>(value);
  bits = on ? bits | mask : bits & ~mask;
  CoSetVar(dict, name, i, j, static_cast<int>(bits));
}

}  // namespace acemu
