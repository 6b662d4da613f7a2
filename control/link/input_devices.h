// The entry through which every device key and mouse-area key reaches the
// key pump.
#pragma once
#include "platform/sys/types.h"

// Appends the 2-byte key event to the key queue; a full queue drops the key.
void kbd_QueueKey(u16 event);
