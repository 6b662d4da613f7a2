// The output stage: prepared block record lists become frames for the axis
// controller in the channel's block stream and PLC frames kept with the block
// on `sentBlocks`; every end point and arc is checked against the software
// travel limits and the work-area limits first.
#pragma once
#include "control/shell/channel_data.h"

constexpr u16 PATH_ALARM_NO_MEMORY = 4;
constexpr u16 PATH_ALARM_STREAM_FULL = 6;
// A frame needs an axis letter the channel's machine data do not configure.
constexpr u16 PATH_ALARM_AXIS_NOT_CONFIGURED = 9;
constexpr u16 ERR_WORK_AREA = 400, ERR_ARC_WORK_AREA = 401, ERR_TRAVEL = 402;
constexpr u16 ERR_ARC_TRAVEL = 403, ERR_HELIX_STEEP = 404, ERR_ARC_THIRD_AXIS = 137;

constexpr u32 kPlcFrameEntries = 32;
constexpr u32 kFrameMax = 64;

// Frames of one block, built before any of them enters the block stream, so
// that a block goes out whole or waits. Each entry: [n][u16 handshake][frame],
// n counting the handshake and the frame.
struct FrameStage {
  u8 bytes[512];
  u32 used;
  u32 ringBytes;  // what the entries take in the ring
  bool overflow;
};

// Frames with their own sequence and handshake rules; result 0 when the stage
// has no room.
[[nodiscard]] int path_QueueSpindleFrame(FrameStage& stage, u8 mCode, u8 channel);
[[nodiscard]] int path_QueuePlcSyncFrame(FrameStage& stage, u8 seq, u16 handshake, u8 channel);
[[nodiscard]] int path_QueueBlockMarkerFrame(FrameStage& stage, u8 seq, u8 channel);

void path_RunOutputStage();
bool path_IsTOptionActive(const u8* gCopy, const u8* mCopy, u8 channel);
// Checks the axes of *axisMask; a violating axis's target becomes its signed
// excess and the mask the set of violating axes. Returns how many violate.
u32 path_CheckLinearLimits(const OutputStageState& o, u8* axisMask, i32* targets, u16* alarm);
// Returns 1 with *alarm and *axis set when the arc leaves the limits.
int path_CheckArcLimits(const OutputStageState& o, const u8* planeAxes, const i32* centres,
                        const i32* ends, i32 radius, u8 motionCode, u16* alarm, u8* axis,
                        const i32* starts);
