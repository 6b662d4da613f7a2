/*
 * Lenient readers of numbers written as text. Each skips leading blanks and one sign, takes the
 * longest run of characters it accepts and ignores the rest, so text with no leading digits reads
 * as zero. Integers out of range saturate instead of failing; doubles go through strtod_l in the C
 * locale.
 */
#include "plc_debugger/number_text.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace sps {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds any base up to 16, so any other character ends a digit run.
  return 99;
}

// Skips blanks and one sign; true when the sign was a minus.
bool SkipBlanksAndSign(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return text[pos++] == '-';
  return false;
}

size_t SkipDigits(std::string_view text, size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

}  // namespace

int ReadInt(std::string_view text) {
  size_t pos = 0;
  bool negative = SkipBlanksAndSign(text, pos);
  i64 value = 0;
  constexpr i64 kLimit = i64{std::numeric_limits<int>::max()} + 1;
  // The value is clamped at 2^31 on each step, so a long digit run cannot overflow: "-99999999999"
  // gives -2147483648 and "99999999999" gives 2147483647.
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) value = std::min(value * 10 + (text[pos] - '0'), kLimit);
  value = negative ? -value : std::min(value, kLimit - 1);
  return static_cast<int>(value);
}

u32 ReadU32(std::string_view text, int base) {
  size_t pos = 0;
  bool negative = SkipBlanksAndSign(text, pos);
  if (base == 16 && pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'X' || text[pos + 1] == 'x'))
    pos += 2;
  u64 value = 0;
  for (; pos < text.size() && DigitValue(text[pos]) < base; ++pos) {
    value = value * base + DigitValue(text[pos]);
    // Stops at the first overflow and returns the maximum, also for a negative number. Otherwise a
    // minus wraps, so "-1" gives 0xFFFFFFFF.
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return negative ? static_cast<u32>(0u - value) : static_cast<u32>(value);
}

bool ReadDouble(std::string_view text, double& value) {
  // The longest leading part that is a decimal number, handed to the C
  // library's reader in the C locale.
  size_t pos = 0;
  SkipBlanksAndSign(text, pos);
  size_t start = text.find_first_not_of(" \t\n\r\f\v");
  size_t end = SkipDigits(text, pos);
  size_t digits = end - pos;
  if (end < text.size() && text[end] == '.') {
    size_t fractionEnd = SkipDigits(text, end + 1);
    digits += fractionEnd - end - 1;
    end = fractionEnd;
  }
  value = 0;
  // Text with no digits, such as "." or "abc", reads as 0 and counts as success.
  if (digits == 0) return true;
  if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    size_t exponentEnd = SkipDigits(text, exponent);
    // An exponent is taken only when digits follow it, so "2e" and "2e+" both read as 2.
    if (exponentEnd > exponent) end = exponentEnd;
  }
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string number(text.substr(start, end - start));
  errno = 0;
  value = strtod_l(number.c_str(), nullptr, cLocale);
  // Only overflow to infinity fails; an underflow that strtod reports with ERANGE still counts as
  // success.
  return !(errno == ERANGE && std::isinf(value));
}

}  // namespace sps
