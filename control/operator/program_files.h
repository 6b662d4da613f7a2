// Program-file soft-key functions that are built so far: renaming, copying
// and deleting program files named in the input line.
#pragma once
#include "platform/sys/types.h"

// A channel in reset state lets its selected program go and forgets it:
// rename and delete refuse the selected program, PROGKILL takes every one.
void sk_ForgetSelectedProgram();
// a1 0 rename (old=new), 1 copy (old=new), 2 delete (first or first=last);
// returns a2, or 0 when refused with an input message.
u8 sk_FileOperation(u8 a1, u8 a2);
