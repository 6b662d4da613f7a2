/*
 * Implements configuration nodes, the built-in store of last resort and the text conversions that
 * the stores use. A node keeps only its path and an optional host store. Each read or write
 * resolves the store at that moment through Store and passes the path and key straight on. The
 * default store answers false to every read and write, and its typed calls go through its string
 * ones.
 */
#include "axis_sim/BASE/core/coconfig.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/cofactory.h"

namespace acemu {

namespace {

bool SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Copies `value` cut to size - 1 characters, always terminated.
void CopyCut(const std::string& value, char* buffer, int size) {
  // The caller guarantees size >= 1. Example: value "hello" with size 4 gives n = 3 and the buffer
  // "hel".
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
}

// The text after leading blanks and one "+", where from_chars reads a number.
const char* NumberStart(const std::string& text) {
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here; "
  // +12" is read from "12".
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  return p;
}

template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* p = NumberStart(text);
  // Only an error result counts as failure, so text after the number is ignored. On failure
  // from_chars leaves `out` unchanged.
  return std::from_chars(p, p + std::strlen(p), out).ec == std::errc();
}

}  // namespace

CoConfigStoreI::~CoConfigStoreI() = default;

// --- CoConfiguration -------------------------------------------------------

// The factory's store is not kept: Close deletes the factory, and the node
// must then find the next one.
CoConfiguration::CoConfiguration(const char* rootName)
    : path_(CoGuardAlloc([&] { return std::string("\\") + (rootName ? rootName : ""); })) {}

CoConfiguration::CoConfiguration(CoConfigStoreI* store, const char* rootName)
    : store_(store), path_(CoGuardAlloc([&] { return std::string("\\") + (rootName ? rootName : ""); })) {}

// Example: a parent at "\Keyboard" with subKey "sie840ng" gives "\Keyboard\sie840ng". A null
// subKey still adds the separator.
CoConfiguration::CoConfiguration(const CoConfiguration& parent, const char* subKey)
    : store_(parent.store_),
      path_(CoGuardAlloc([&] { return parent.path_ + "\\" + (subKey ? subKey : ""); })) {}

CoConfiguration::CoConfiguration(const CoConfiguration& other)
    : store_(other.store_), path_(CoGuardAlloc([&] { return other.path_; })) {}

CoConfiguration& CoConfiguration::operator=(const CoConfiguration& other) {
  if (this == &other) return *this;
  // The new path is built before anything is assigned, so a failed allocation leaves both the path
  // and the store as they were.
  path_ = CoGuardAlloc([&] { return other.path_; });
  store_ = other.store_;
  return *this;
}

CoConfiguration::~CoConfiguration() = default;

CoConfigStoreI* CoConfiguration::Store() const { return store_ ? store_ : CoFactory::Instance()->GetConfigStore(); }

bool CoConfiguration::GetString(const char* key, char* buffer, int size) const {
  if (!buffer || size <= 0) return false;
  buffer[0] = '\0';
  std::string value;
  CoConfigStoreI* store = Store();
  if (!store || !store->GetString(path_.c_str(), key, value)) return false;
  CopyCut(value, buffer, size);
  return true;
}

bool CoConfiguration::SetString(const char* key, const char* value) const {
  CoConfigStoreI* store = Store();
  return store && store->SetString(path_.c_str(), key, value ? value : "");
}

bool CoConfiguration::GetInt(const char* key, int& out) const {
  CoConfigStoreI* store = Store();
  return store && store->GetInt(path_.c_str(), key, out);
}

bool CoConfiguration::SetInt(const char* key, int value) const {
  CoConfigStoreI* store = Store();
  return store && store->SetInt(path_.c_str(), key, value);
}

bool CoConfiguration::GetDouble(const char* key, double& out) const {
  CoConfigStoreI* store = Store();
  return store && store->GetDouble(path_.c_str(), key, out);
}

bool CoConfiguration::SetDouble(const char* key, double value) const {
  CoConfigStoreI* store = Store();
  return store && store->SetDouble(path_.c_str(), key, value);
}

int CoConfiguration::QueryNode() const {
  CoConfigStoreI* store = Store();
  return store ? store->QueryNode(path_.c_str()) : 0;
}

bool CoConfiguration::QueryString(const char* text, char* buffer, int size) const {
  if (!buffer || size <= 0) return false;
  buffer[0] = '\0';
  std::string value;
  CoConfigStoreI* store = Store();
  // Unlike the keyed reads, the query text goes to the store as given, without this node's path.
  if (!store || !store->QueryString(text, value)) return false;
  CopyCut(value, buffer, size);
  return true;
}

// --- CoDefaultConfigStore --------------------------------------------------

CoDefaultConfigStore::~CoDefaultConfigStore() = default;

bool CoDefaultConfigStore::GetString(const char* path, const char* key, std::string& out) {
  // Paths and keys match regardless of case. A key under the keyboardusbii path that is neither of
  // the two leaves `out` untouched.
  if (SameText(path, "\\keyboard\\sie840ng") && SameText(key, "keyboardtype")) {
    out = "keyboardusbii";
  } else if (SameText(path, "\\keyboard\\sie840ng\\keyboardusbii")) {
    if (SameText(key, "datapath")) out = "c:\\keyboard\\sie840dt\\keybdata.dig";
    if (SameText(key, "timeout")) out = "1230";
  }
  return false;
}

bool CoDefaultConfigStore::GetInt(const char* path, const char* key, int& out) {
  std::string text;
  // GetString here answers false for every key, so this returns false and never changes `out`.
  if (!GetString(path, key, text)) return false;
  out = CoTextToInt(text);
  return true;
}

bool CoDefaultConfigStore::GetDouble(const char* path, const char* key, double& out) {
  std::string text;
  if (!GetString(path, key, text)) return false;
  out = CoTextToDouble(text);
  return true;
}

bool CoDefaultConfigStore::SetString(const char*, const char*, const std::string&) { return false; }

bool CoDefaultConfigStore::SetInt(const char* path, const char* key, int value) {
  return SetString(path, key, CoIntToText(value));
}

bool CoDefaultConfigStore::SetDouble(const char* path, const char* key, double value) {
  return SetString(path, key, CoDoubleToText(value));
}

int CoDefaultConfigStore::QueryNode(const char*) { return 0; }

bool CoDefaultConfigStore::QueryString(const char*, std::string& out) {
  out.clear();
  return false;
}

bool CoDefaultConfigStore::GetSubKeys(const char* path, CoStringArray& out) {
  out.clear();
  if (SameText(path, "\\Keyboard")) out.push_back("sie840ng");
  return false;
}

// --- Conversions -----------------------------------------------------------

bool CoParseDouble(const std::string& text, double& out) { return ParseNumber(text, out); }

bool CoParseInt(const std::string& text, int& out) { return ParseNumber(text, out); }

double CoTextToDouble(const std::string& text) {
  double value = 0;
  return CoParseDouble(text, value) ? value : 0;
}

int CoTextToInt(const std::string& text) {
  int value = 0;
  return CoParseInt(text, value) ? value : 0;
}

std::string CoDoubleToText(double value) {
  char buf[400];
  // 400 characters hold any fixed-format double with three decimals; the largest needs 309 integer
  // digits plus sign, point and decimals.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  std::string text(buf, r.ptr);
  // Pads on the left to width 7, as "%7.3f" would: 1.5 gives "1.500" and then "  1.500". Longer
  // texts stay as they are.
  if (text.size() < 7) text.insert(0, 7 - text.size(), ' ');
  return text;
}

std::string CoIntToText(int value) { return std::to_string(value); }

unsigned CoBinaryTextToInt(const std::string& text) {
  size_t begin = text.find_first_not_of('%');
  if (begin == std::string::npos) return 0;
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || end < begin) return 0;
  unsigned value = 0;
  // Places above 31 fall outside the 32-bit value.
  for (size_t place = 0; place <= end - begin && place < 32; ++place) {
    // Places are counted leftward from the last kept character. Example: "%1011" gives begin 1 and
    // end 4; places 0, 1 and 3 hold non-zero characters, so the value is 1 + 2 + 8 = 11.
    if (text[end - place] != '0') value += 1u << place;
  }
  return value;
}

std::string CoIntToBinaryText(unsigned value) {
  std::string text;
  // Each step puts the lowest bit in front: 6 gives "0", then "10", then "110".
  for (; value != 0; value /= 2) text.insert(text.begin(), value % 2 ? '1' : '0');
  return text;
}

CoStringArray CoSplitText(const std::string& text, char separator) {
  CoStringArray parts;
  std::string rest = text;
  for (size_t at; (at = rest.find(separator)) != std::string::npos;) {
    parts.push_back(rest.substr(0, at));
    // Separators that follow the cut are skipped, so "a,,b" gives "a" and "b". A trailing
    // separator leaves an empty last part ("a," gives "a" and ""), and a leading one leaves an
    // empty first part.
    size_t next = rest.find_first_not_of(separator, at + 1);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  parts.push_back(rest);
  return parts;
}

}  // namespace acemu
