// Bits of the channel record's state words, and the display-update bit
// numbers. The one place for them: the subsystems that read and write the
// same words must agree on every bit.
#pragma once
#include "platform/sys/types.h"

namespace chbits {
// stateBits
constexpr u8 STATE_RUNNING = 0x01, STATE_RESET = 0x02, STATE_REFERENCED = 0x04, STATE_STOPPED = 0x08;
constexpr u8 STATE_MANUAL = 0x40, STATE_AUTOMATIC = 0x80;
constexpr u8 STATE_RUN_MASK = 0x0F, STATE_MODE_MASK = 0xC0;

// statusFlags
constexpr u16 STATUS_REFERENCED_AXES = 0x000F, STATUS_PROGRAM_SELECTED = 0x0010, STATUS_BLOCK_SKIP = 0x0020;
// Toggled by the single-display command; a reset keeps the second-folder
// entries while it is set.
constexpr u16 STATUS_SINGLE_STEP = 0x0040;
constexpr u16 STATUS_SINGLE_BLOCK = 0x0080, STATUS_DRY_RUN = 0x0100;
constexpr u16 STATUS_SEARCH = 0x0200;  // block search up to the start line
constexpr u16 STATUS_OPTIONAL_STOP = 0x0400;
constexpr u16 STATUS_INCREMENT_MOVE = 0x0800;  // increment or handwheel move; cleared by a reset
constexpr u16 STATUS_SIMULATION = 0x1000;      // graphic simulation
constexpr u16 STATUS_2000 = 0x2000, STATUS_4000 = 0x4000;  // cleared by a reset; no other user yet

// controlFlags
constexpr u16 CONTROL_BLOCK_STOP = 0x0001, CONTROL_PROGRAM_STOP = 0x0002, CONTROL_DWELL = 0x0004;
constexpr u16 CONTROL_REWIND = 0x0008, CONTROL_AXES_MOVING = 0x0020, CONTROL_REFERENCE_RUN = 0x0040;
constexpr u16 CONTROL_KEYBOARD = 0x0400, CONTROL_PLC_BLOCK_FEED = 0x0800, CONTROL_PLC_BLOCK_FEED_SENT = 0x1000;
constexpr u16 CONTROL_LIMIT_SET_B = 0x2000, CONTROL_ALARM = 0x4000, CONTROL_RESELECT = 0x8000;

// runFlags. Several bits serve two subsystems; the second use is named
// after the bit so that a reader of either sees the other.
constexpr u16 RUN_ALARM_STOP = 0x0001;     // also: a start is refused while set
constexpr u16 RUN_START_AT_LINE = 0x0002;  // also: set by the program restart command
constexpr u16 RUN_DROP_KEPT = 0x0004;      // also: first stop mark of a resumed start
constexpr u16 RUN_START_MARKER = 0x0008;   // also: second stop mark of a resumed start
constexpr u16 RUN_REPLAY = 0x0020;         // also: set when a start resumes
constexpr u16 RUN_STOP_REQUESTED = 0x0040;
constexpr u16 RUN_PAUSED = 0x0080;         // also: single block pending
constexpr u16 RUN_BLOCK_END_STOP = 0x0100; // halted at a block end
constexpr u16 RUN_STOP_AT_BLOCK_END = 0x0200;  // a programmed stop waits for its block end
constexpr u16 RUN_SINGLE_STEP_SWITCHED = 0x0400;
constexpr u16 RUN_MDI = 0x0800;            // also: the start check has been made
constexpr u16 RUN_PROGRAM_END = 0x1000;    // the program or the MDI input has ended
constexpr u16 RUN_RELEASE_BLOCK = 0x2000;

// cycleFlags
constexpr u8 CYCLE_START = 0x01;           // an NC start of a cycle is pending; also: block search running
constexpr u8 CYCLE_M_CONTROL = 0x08;
constexpr u8 CYCLE_FIRST_MARKER = 0x10;    // also: frames halted

// simFlags
constexpr u8 SIM_REAL_OUTPUT = 0x01;       // simulation steps the real output, drawing while running
constexpr u8 SIM_REDRAW_ON_OFFSET = 0x04, SIM_REDRAW_ALWAYS = 0x08;
constexpr u8 SIM_ZERO_OFFSETS = 0x10, SIM_PROGRAMMED_OFFSETS = 0x20, SIM_TOOL_LENGTHS = 0x40;
constexpr u8 SIM_HALT_AT_M0 = 0x80;

// stageFlags of the channel
constexpr u8 STAGE_CONTOUR = 0x01, STAGE_COMPENSATION = 0x02;

// requestFlags: a reset still awaits the axis controller's or the PLC's acknowledgement.
constexpr u16 REQUEST_RESET_PENDING = 0x0004 | 0x0008;

// blockAckFlags
constexpr u16 ACK_FRAME_SENT = 0x01, ACK_MOTION_MARKER = 0x04;

// PLC signal words
constexpr u16 SIG0_PERIPHERY_DONE = 0x01, SIG0_FEED_OVERRIDE = 0x02, SIG0_SPINDLE_OVERRIDE = 0x04;
constexpr u16 SIG0_ENABLES = SIG0_PERIPHERY_DONE | SIG0_FEED_OVERRIDE | SIG0_SPINDLE_OVERRIDE;
constexpr u16 SIG0_CANCEL_REFERENCE = 0x08, SIG0_M_SWITCHES = 0x0F00;
constexpr u16 SIG1_FEED_LIMIT = 0x01, SIG1_BLOCK_FEED = 0x02, SIG1_LIMIT_SET = 0x04, SIG1_SAVE_NOW = 0x08;

// configFlags of the machine data
constexpr u16 CONFIG_AC_SPINDLE_DIRECTION = 0x02;  // the axis controller is sent the spindle direction
constexpr u16 CONFIG_PLC_ALARM_RESETS = 0x10;  // a PLC alarm requests a reset
}  // namespace chbits

// Display-update bit numbers.
namespace upd {
constexpr u32 M_GROUP_BASE = 32, POSITION = 64, OFFSET = 68, DISTANCE = 72, MOVING = 76;
constexpr u32 T_VALUE = 80, TOOL_OFFSET = 81, FEED_OVERRIDE = 82, FEED = 83, EFFECTIVE_FEED = 84, SPEED = 85;
constexpr u32 ACTUAL_SPEED = 86, SPINDLE_OVERRIDE = 87, SPEED_WORD = 88, JOG = 89, ACTIVE_M = 91, H_VALUE = 92;
constexpr u32 SCALE_FACTOR = 93, SCALE_CENTRE = 94, SPEED_MAX = 95, PROGRAM_NAME = 96, BLOCK_NUMBER = 97;
constexpr u32 REPEAT = 98, PROGRAM_LINE = 99, ALARM_LIST = 100, PLC_MESSAGES = 102;
constexpr u32 REFERENCED = 104, STATE = 105, MODE = 106, LEVEL_IN = 108, LEVEL_OUT = 109;
constexpr u32 PLC_SETTING = 110, BUSY = 111, AXIS_REFERENCED = 112;
// The busy byte's own field kind reads this bit, while the writers of the busy
// byte were written against bit 111; they set both, so that the screens that
// wait for the end of a busy phase see it.
constexpr u32 BUSY_BYTE = 161;
constexpr u32 SKIP = 116, SINGLE_DISPLAY = 117, SINGLE_BLOCK = 118, DRY_RUN = 119, SEARCH_END = 120;
constexpr u32 CYCLE = 121, OPTIONAL_STOP = 122, ALARM_PRESENT = 128;
constexpr u32 BLOCK_STOP = 131, PROGRAM_STOP = 132, DWELL = 133, PLC_STATUS_BYTES = 134, REFERENCE_RUN = 135;
constexpr u32 PLC_SIGNALS = 144, SLOT_VALUES = 160, SIMULATION = 192;
}  // namespace upd
