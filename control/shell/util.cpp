// Unit conversion and string helpers.
#include "control/shell/util.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "control/shell/channel_data.h"
#include "platform/sys/paths.h"

// ---------------------------------------------------------------------------
// Channel machine data used here

namespace {

const ChannelRecord* ChannelOf(u8 channel) {
  if (channel >= kChannelCount) return nullptr;
  return g_channelTable[channel];
}

}  // namespace

u16 util_ChannelUnitFlags(u8 channel) {
  const ChannelRecord* rec = ChannelOf(channel);
  return rec == nullptr ? 0 : rec->md.unitFlags();
}

bool util_ProgramNameLetters(u8 channel, char& addressLetter, char& prefixLetter) {
  const ChannelRecord* rec = ChannelOf(channel);
  if (rec == nullptr) return false;
  addressLetter = static_cast<char>(rec->md.progLetter());
  prefixLetter = static_cast<char>(rec->md.progFilePrefix());
  return true;
}

// ---------------------------------------------------------------------------
// Conversions

i32 util_RoundToI32(f64 value) {
  if (std::isnan(value)) return 0;
  // std::round takes ties away from zero and, unlike "add 0.5 and truncate",
  // does not turn 0.49999999999999994 into 1.
  const f64 r = std::round(value);
  if (r >= static_cast<f64>(std::numeric_limits<i32>::max())) return std::numeric_limits<i32>::max();
  if (r <= static_cast<f64>(std::numeric_limits<i32>::min())) return std::numeric_limits<i32>::min();
  return static_cast<i32>(r);
}

namespace {

// The divisor between internal and displayed value for a feed, 0 when no bit
// of the chosen mode is set. Where two bits serve one mode, the first listed
// is tested first.
f64 FeedFactor(u16 flags, int feedTypeCode, int unitCode) {
  const bool inch = unitCode == G_INCH;
  if (feedTypeCode == G_FEED_PER_MINUTE) {
    if (inch) {
      if (flags & UNIT_FEED_MIN_INCH_2540) return 2540.0;
      if (flags & UNIT_FEED_MIN_INCH_25_4) return 25.4;
      return 0.0;
    }
    return (flags & UNIT_FEED_MIN_METRIC) ? 100.0 : 0.0;
  }
  if (inch) {
    if (flags & UNIT_FEED_REV_INCH_25400) return 25400.0;
    if (flags & UNIT_FEED_REV_INCH_2_54) return 2.54;
    return 0.0;
  }
  if (flags & UNIT_FEED_REV_METRIC_1000) return 1000.0;
  if (flags & UNIT_FEED_REV_METRIC_1) return 1.0;
  return 0.0;
}

f64 SpeedFactor(u16 flags, int speedCode, int unitCode) {
  if (speedCode == G_CONSTANT_CUT_SPEED) {
    if (unitCode == G_INCH) {
      if (flags & UNIT_CSS_INCH_423) return 423.3333333333333;
      if (flags & UNIT_CSS_INCH_5080) return 5080.0;
      return 0.0;
    }
    return (flags & UNIT_CSS_METRIC) ? 16666.666666666668 : 0.0;
  }
  return (flags & UNIT_SPINDLE_SPEED) ? 10.0 : 0.0;
}

f64 FromInternal(i32 value, f64 factor) { return factor == 0.0 ? 0.0 : value / factor; }
i32 ToInternal(f64 value, f64 factor) { return factor == 0.0 ? 0 : util_RoundToI32(value * factor); }

}  // namespace

f64 util_FeedFromInternal(i32 value, int feedTypeCode, int unitCode, u8 channel) {
  return FromInternal(value, FeedFactor(util_ChannelUnitFlags(channel), feedTypeCode, unitCode));
}

i32 util_FeedToInternal(f64 value, int feedTypeCode, int unitCode, u8 channel) {
  return ToInternal(value, FeedFactor(util_ChannelUnitFlags(channel), feedTypeCode, unitCode));
}

f64 util_SpeedFromInternal(i32 value, int speedCode, int unitCode, u8 channel) {
  return FromInternal(value, SpeedFactor(util_ChannelUnitFlags(channel), speedCode, unitCode));
}

i32 util_SpeedToInternal(f64 value, int speedCode, int unitCode, u8 channel) {
  return ToInternal(value, SpeedFactor(util_ChannelUnitFlags(channel), speedCode, unitCode));
}

f64 util_LengthFromInternal(i32 value, int unitCode, int diameterFlag) {
  if (unitCode == G_INCH) return value / (diameterFlag ? 127000.0 : 254000.0);
  return value / (diameterFlag ? 5000.0 : 10000.0);
}

i32 util_LengthToInternal(f64 value, int unitCode, int diameterFlag) {
  f64 product = value * (diameterFlag ? 5000.0 : 10000.0);
  if (unitCode == G_INCH) product *= 25.4;
  return util_RoundToI32(product);
}

i32 util_ToThousandths(f64 value) { return util_RoundToI32(value * 1000.0); }

f64 util_FromThousandths(i32 value) { return value / 1000.0; }

// ---------------------------------------------------------------------------
// String edits

size_t util_CopyCut(char* out, const char* text, size_t max) {
  const size_t n = strnlen(text, max);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

void util_CopyReversed(void* destination, const void* source, size_t count) {
  u8* dst = static_cast<u8*>(destination);
  const u8* src = static_cast<const u8*>(source);
  for (size_t i = 0; i < count; ++i) dst[count - 1 - i] = src[i];
}

namespace {

// Length of a string terminated within `capacity` bytes, or `capacity` when
// it is not.
size_t BoundedLength(const char* s, size_t capacity) { return strnlen(s, capacity); }

bool InsertBytes(char* string, size_t capacity, const char* text, size_t textLen, size_t position) {
  if (string == nullptr || capacity == 0) return false;
  const size_t len = BoundedLength(string, capacity);
  if (len >= capacity) return false;  // not terminated
  if (position > len) return false;
  if (textLen > capacity - 1 - len) return false;  // result + NUL must fit
  std::memmove(string + position + textLen, string + position, len - position + 1);
  if (textLen > 0) std::memcpy(string + position, text, textLen);
  return true;
}

}  // namespace

bool util_DeleteChars(char* string, size_t capacity, size_t position, size_t count) {
  if (string == nullptr || capacity == 0) return false;
  const size_t len = BoundedLength(string, capacity);
  if (len >= capacity) return false;
  if (position > len || count > len - position) return false;
  std::memmove(string + position, string + position + count, len - position - count + 1);
  return true;
}

bool util_InsertString(char* string, size_t capacity, const char* text, size_t position) {
  if (text == nullptr) return false;
  return InsertBytes(string, capacity, text, std::strlen(text), position);
}

bool util_InsertChar(char* string, size_t capacity, char character, size_t position) {
  return InsertBytes(string, capacity, &character, 1, position);
}

// ---------------------------------------------------------------------------
// File names

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAcceptedNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&^_~", c) != nullptr && c != '\0';
}

}  // namespace

u16 util_CheckFileName(char* name, u16 flags) {
  // Step 1: an empty name.
  if (name == nullptr || name[0] == '\0') return FN_EMPTY;

  // Step 2: upper case, every blank deleted (in place; the name only shrinks).
  size_t out = 0;
  for (size_t in = 0; name[in] != '\0'; ++in) {
    const char c = name[in];
    if (c == ' ') continue;
    name[out++] = AsciiUpper(c);
  }
  name[out] = '\0';

  // Step 3: the accepted special names.
  if ((flags & FN_ALLOW_DOTDOT) && std::strcmp(name, "..") == 0) return FN_OK;
  if ((flags & FN_ALLOW_BACKSLASH) && std::strcmp(name, "\\") == 0) return FN_OK;

  // Step 4: lengths around the first point; a trailing point is removed.
  u16 code = FN_OK;
  if (char* point = std::strchr(name, '.')) {
    const size_t before = static_cast<size_t>(point - name);
    const size_t pointAndAfter = std::strlen(point);
    if (before > 8) code = FN_NAME_TOO_LONG;
    if (pointAndAfter > 4) code = FN_EXTENSION_TOO_LONG;
    if (point[1] == '\0') {
      *point = '\0';
    } else if (flags & FN_NO_EXTENSION) {
      code = FN_EXTENSION_NOT_ALLOWED;
    }
  }

  // Step 5: every character; each finding replaces the code set before.
  int points = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsAcceptedNameChar(c)) continue;
    if (c == '*' || c == '?') {
      if (!(flags & FN_ALLOW_WILDCARDS)) code = FN_ILLEGAL_CHARACTER;
    } else if (c == '.') {
      if (++points >= 2) code = FN_MORE_THAN_ONE_POINT;
    } else {
      code = FN_ILLEGAL_CHARACTER;
    }
  }

  // Step 6.
  if (!(flags & FN_PROGRAM_NAME)) return code;

  // Step 7: a program-name letter of the channel, then 1 to 4 digits.
  char addressLetter = 0;
  char prefixLetter = 0;
  if (!util_ProgramNameLetters(g_interpChannelIndex, addressLetter, prefixLetter))
    return FN_NOT_A_PROGRAM_NAME;
  // The name is upper case by now, so the letters are compared in upper case
  // too (a lower-case letter in the machine data must not make every name
  // fail). A prefix of 255 means none.
  const char first = name[0];
  const bool letterOk =
      (first != '\0' && first == AsciiUpper(addressLetter)) ||
      (static_cast<u8>(prefixLetter) != 255 && first != '\0' && first == AsciiUpper(prefixLetter));
  if (!letterOk) return FN_NOT_A_PROGRAM_NAME;
  size_t digits = 0;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return FN_NOT_A_PROGRAM_NAME;
    ++digits;
  }
  if (digits < 1 || digits > 4) return FN_NOT_A_PROGRAM_NAME;
  return code;
}

// ---------------------------------------------------------------------------
// Current directory

int util_ChangeDir(const char* path) {
  if (path == nullptr) return -1;
  // At most 255 characters are taken, as the original's copy.
  std::string copy(path, strnlen(path, 255));
  // One trailing separator is removed, but not the one of a root ("\" or
  // "C:\"), which would leave an empty path or a bare drive.
  if (!copy.empty() && (copy.back() == '\\' || copy.back() == '/')) {
    const bool root = copy.size() == 1 || (copy.size() == 3 && copy[1] == ':');
    if (!root) copy.pop_back();
  }
  if (copy.empty()) return -1;
  const std::string host = plat::HostPath(copy);
  return ::chdir(host.c_str()) == 0 ? 0 : -1;
}
