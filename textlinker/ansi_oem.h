// The ANSI (CP1252) to OEM (CP850) conversion of text sources written on the
// Windows side.
#pragma once
#include "platform/sys/types.h"

namespace msgbind {

u8 AnsiToOem(u8 c);

}  // namespace msgbind
