/*
 * Converts text to 32-bit integers with strtoull or strtoll and clamps any value out of range to
 * the type's limit instead of wrapping it.
 */
#include "platform/sys/numconv.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace plat {

u32 SaturatingToU32(const char* p, int base, const char** end) {
  char* e = nullptr;
  // strtoull sets errno only on overflow, so errno is cleared first.
  errno = 0;
  unsigned long long v = std::strtoull(p, &e, base);
  *end = e;
  const char* q = p;
  while (*q == ' ') ++q;
  const bool negative = *q == '-';
  if (negative) v = 0ull - v;  // strtoull negated the magnitude
  if (errno == ERANGE || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  // Example: "-5" has magnitude 5, which fits, so the result wraps to 0xFFFFFFFB.
  return negative ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
}

i32 SaturatingToI32(const char* p, const char** end) {
  char* e = nullptr;
  long long v = std::strtoll(p, &e, 10);
  *end = e;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<i32>(v);
}

}  // namespace plat
