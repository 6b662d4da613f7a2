// FIXME: the graphic simulation (code 11) and the 3D view functions (42-46)
// still do nothing in the dispatcher; they belong in this file.
#include "control/operator/graphics_softkeys.h"

#include "control/operator/keys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/shell/channel_data.h"

namespace {

constexpr u16 CMD_PLC_MONITOR_RUN = 574;
// Control flags of the channel: the link sets "answered" at every start and
// "on" when the monitor really runs (the PLC has told its operand areas).
constexpr u16 CONTROL_MONITOR_ON = 0x80, CONTROL_MONITOR_ANSWERED = 0x100;

}  // namespace

u8 sk_PlcMonitor(u8 a1, u8 a2) {
  if (g_pendingSoftkey != SK_PLC_MONITOR) {
    const u8 payload[2] = {1, a1};
    key_PostCommand(CMD_PLC_MONITOR_RUN, payload);
    if (a1 == 0) return a2;
    g_pendingSoftkey = SK_PLC_MONITOR;
    return 0;
  }
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !(ch->controlFlags & CONTROL_MONITOR_ANSWERED)) return 0;
  g_pendingSoftkey = 0;
  return (ch->controlFlags & CONTROL_MONITOR_ON) ? a2 : 0;
}
