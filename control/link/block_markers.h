// The axis controller's block markers (514, 515): the sent blocks are
// matched, applied to the channel and finished; dwells, M0/M1, single-block
// stops, program end and increment moves follow them.
#pragma once
#include "platform/sys/types.h"

constexpr u16 ALARM_MARKER_MISMATCH = 2, ALARM_MARKER_BEFORE_PERIPHERY = 3;

// kind 0 for 514, 1 for 515; for the kernel channel.
void link_HandleBlockMarker(u8 kind, u8 sequence);
// Whether the block last applied at a block marker had axis targets.
u8 link_LastBlockHadAxes(u8 channel);
// Block stop: the channel stops at a block end and tells the PLC.
void link_MakeBlockStop(u8 channel);
// Continuing a stopped program: the kept frames are sent again.
void link_ResendUnacknowledged(u8 channel);
