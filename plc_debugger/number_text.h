// Numbers typed by the user or read from a variable file, in the C way
// whatever the locale: leading blanks and a sign are allowed and reading
// stops at the first character that does not fit.
#pragma once
#include <string_view>

#include "platform/sys/types.h"

namespace sps {

// Signed decimal; no digits give 0; beyond the int range the nearest limit.
int ReadInt(std::string_view text);
// Unsigned 32-bit in base 10 or 16 (a leading "0X" or "0x" is skipped in
// base 16); beyond 32 bits 0xFFFFFFFF; a minus sign negates modulo 2^32.
u32 ReadU32(std::string_view text, int base);
// Decimal number with point, fraction and exponent. False when its
// magnitude is beyond the double range.
bool ReadDouble(std::string_view text, double& value);

}  // namespace sps
