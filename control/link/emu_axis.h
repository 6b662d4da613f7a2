// The emulated axis controller: answers the frames of the real board with
// the board's messages, moves every block as a straight line in 200 ms steps
// and keeps six command slots like the board.
#pragma once
#include "control/link/emu_router.h"
#include "platform/sys/types.h"

struct EmuArc {
  u8 active;
  u8 axes[2];       // the plane axes in the order of the frame
  u8 helixAxis;     // 'H' axis moving with the angle, 255 for none
  f64 centre[2];
  f64 startRadius, endRadius;
  f64 startAngle;   // of the first plane axis towards the second
  f64 sweep;        // signed: negative clockwise
  f64 helixStart;
  f64 length;       // of the path, the helix included
  f64 travelled;
};

struct EmuAcState {
  u8 freeSlots;
  u8 runState;         // 0 idle, 1 queue run pending or referencing, 'D' dwell, 'G' moving
  u8 queueEnabled;
  i32 spindleMin, spindleMax;
  i32 lowerLimits[2][kAxisCount];
  i32 upperLimits[2][kAxisCount];
  u16 limitSet;
  i32 rapidFeeds[3];
  i32 programmedFeed;
  i32 effectiveFeed;
  u16 feedOverride;    // per mille
  i32 programmedSpeed;
  i32 actualSpeed;
  u16 spindleOverride; // per mille
  i32 position[kAxisCount];
  u8 feedType;         // 94 per minute, other per revolution
  u8 speedType;        // 96 constant cutting speed
  u8 spindleState;     // 3 clockwise, 4 counter-clockwise, 5 stopped
  u8 referencedAxes;
  u8 joggingAxes;
  u8 jogPlus;
  i8 direction[kAxisCount];
  i8 reportedDirection[kAxisCount];
  u8 rapidActive;
  u8 holdActive;
  i32 target[kAxisCount];
  u8 axisActive[kAxisCount];
  f64 ratio[kAxisCount];
  u8 leadAxis;
  u8 leadPlus;
  i32 savedFeed;
  i32 speedLimit;
  // Where the work's X zero lies in machine X (frame '7'): constant cutting
  // speed turns on the work diameter, not on the machine position.
  i32 xReference;
  // The running block is an arc ('2' or '3' with the centres of its two
  // plane axes): it moves along the circle, not along the chord.
  EmuArc arc;
};

constexpr u8 EMU_AC_SLOTS = 6;
constexpr u32 EMU_STEP_MS = 200;
constexpr u16 EMU_AC_ERROR_QUEUE_FULL = 7, EMU_AC_ERROR_NO_FEED = 19;

extern EmuAcState* g_emuAc[kChannelCount];

// Allocates the channel's state with its start values; false when memory
// runs out.
[[nodiscard]] bool emu_AcCreateState(u8 channel);
void emu_AcFreeState(u8 channel);

void emu_AcHandleFrame(const u8* frame, u8 channel);
void emu_AcHandleEvent(const EmuTimedEvent& event);
void emu_AcRunQueue();
void emu_AcComputeFeed();
void emu_AcComputeSpeed();
void emu_AcCheckLimits();
