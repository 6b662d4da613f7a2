#include "control/link/input_devices.h"

#include "control/shell/byte_ring.h"
#include "platform/sys/bytes.h"

void kbd_QueueKey(u16 event) {
  u8 bytes[2];
  plat::PutU16(bytes, event);
  (void)util_RingPut(g_keyQueue, bytes, sizeof bytes);  // a full queue drops the key
}
