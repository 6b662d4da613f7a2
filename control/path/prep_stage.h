// Block preparation: the offset computations shared by the translator, the
// block executor and the graphic simulation.
#pragma once
#include "control/shell/channel_data.h"

constexpr u16 kErrToolKind = 121;
constexpr u16 kErrArcCentre = 139, kErrArcRadius = 141, kErrFirstMove = 160;

// Turns the programmed coordinates of the lists in prepareQueue into machine
// coordinates and passes them on while the next queue has room.
void path_RunPrepareStage();
// Rotation angle in 1/1000 degree of the applying offset slots, less whole
// turns.
i32 path_ComputeRotationAngle(const i32 slotValues[kOffsetSlotCount], const u8* activeCodes, u8 channel);
// Index of the n-th (1-based) slot whose kind flags have any of `kindBits`, -1 none.
int path_FindOffsetSlot(u32 n, u8 kindBits, u8 channel);

// Fills parts[0] (zero offsets), parts[1] (programmed offsets) and parts[2]
// (tool lengths) per axis. Returns 0 or 121.
[[nodiscard]] u16 path_ComputeOffsetParts(i32 parts[3][kAxisCount],
                                          const i32 slotRows[kOffsetSlotCount][kAxisCount],
                                          u16 offsetKind, u16 firstOffset, u16 secondOffset,
                                          const u8* activeCodes, const u8* planeAxes, u8 channel);
[[nodiscard]] u16 path_ComputeTotalOffsets(i32 total[kAxisCount],
                                           const i32 slotRows[kOffsetSlotCount][kAxisCount],
                                           u16 offsetKind, u16 firstOffset, u16 secondOffset,
                                           const u8* activeCodes, const u8* planeAxes, u8 channel);
// The slot a shift, preset or one-value word of a block addresses, -1 none.
int path_FindActiveShiftSlot(const u8* activeCodes);
int path_FindActivePresetSlot(const u8* activeCodes);
int path_FindActiveValueSlot(const u8* activeCodes);
