// Bits of the channel's PLC status words and run-control words, and the
// display-update bits the machine link's handlers set.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

namespace chbits {
// stateBits
constexpr u8 RUNNING = 0x01, RESET = 0x02, REFERENCED = 0x04, STOPPED = 0x08;
constexpr u8 MANUAL = 0x40, AUTOMATIC = 0x80, MODE_CLASS = 0xC0;
// statusFlags
constexpr u16 REFERENCED_AXES = 0x000F, SINGLE_BLOCK = 0x80, SINGLE_DISPLAY = 0x40, DRY_RUN = 0x100;
constexpr u16 OPTIONAL_STOP = 0x400, INCREMENT_MOVE = 0x800, GRAPHIC_SIM = 0x1000;
// controlFlags
constexpr u16 BLOCK_STOP = 0x01, PROGRAM_STOP = 0x02, DWELL = 0x04, AXES_MOVING = 0x20;
constexpr u16 REFERENCE_RUN = 0x40, PLC_BLOCK_FEED = 0x800, PLC_BLOCK_FEED_SENT = 0x1000;
constexpr u16 LIMIT_SET_B = 0x2000, ALARM_PRESENT = 0x4000;
// runFlags
constexpr u16 RUN_DROP_KEPT = 0x04, RUN_START_MARKER = 0x08, RUN_REPLAY = 0x20, RUN_STOP_REQUEST = 0x40;
constexpr u16 RUN_PAUSED = 0x80, RUN_BLOCK_END_STOP = 0x100, RUN_STOP_AT_BLOCK_END = 0x200;
constexpr u16 RUN_PROGRAM_END = 0x1000, RUN_RELEASE_BLOCK = 0x2000;
// cycleFlags
constexpr u8 CYCLE_START = 0x01, CYCLE_FIRST_MARKER = 0x10;
// blockAckFlags
constexpr u16 ACK_FRAME_SENT = 0x01, ACK_MOTION_MARKER = 0x04;
// PLC signal words
constexpr u16 SIG0_PERIPHERY_DONE = 0x01, SIG0_FEED_OVERRIDE = 0x02, SIG0_SPINDLE_OVERRIDE = 0x04;
constexpr u16 SIG0_CANCEL_REFERENCE = 0x08;
constexpr u16 SIG1_FEED_LIMIT = 0x01, SIG1_BLOCK_FEED = 0x02, SIG1_LIMIT_SET = 0x04;
// configFlags
constexpr u16 CONFIG_AC_SPINDLE_DIRECTION = 0x02;
}  // namespace chbits

// Display-update bits.
namespace upd {
constexpr u32 M_GROUP_BASE = 32, POSITION = 64, OFFSET = 68, DISTANCE = 72, MOVING = 76;
constexpr u32 T_VALUE = 80, FEED_OVERRIDE = 82, FEED = 83, EFFECTIVE_FEED = 84, SPEED = 85;
constexpr u32 SPINDLE_OVERRIDE = 87, JOG = 89, ACTIVE_M = 91, H_VALUE = 92;
constexpr u32 PLC_ALARMS = 100, PLC_MESSAGES = 102, REFERENCED = 104, STATE = 105, MODE = 106;
constexpr u32 BUSY = 111, AXIS_REFERENCED = 112, CYCLE = 121, BLOCK_STOP = 131, PROGRAM_STOP = 132;
constexpr u32 DWELL = 133, PLC_STATUS_BYTES = 134, REFERENCE_RUN = 135, PLC_SIGNALS = 144;
}  // namespace upd

// The channel record, null for a channel without one.
inline ChannelRecord* link_Channel(u8 channel) {
  return channel < kChannelCount ? g_channelTable[channel] : nullptr;
}
