// The 32-bit number conversions of the machine-data text files, shared by the
// control's reader and the configuration editor so that both read a value alike.
#pragma once

#include "platform/sys/types.h"

namespace plat {

// Digits stop at the first character that does not belong; *end points there.
// A value that does not fit saturates (0xFFFFFFFF, INT32_MAX or INT32_MIN).
u32 SaturatingToU32(const char* p, int base, const char** end);
i32 SaturatingToI32(const char* p, const char** end);

}  // namespace plat
