// Axis positions and axis reports of the axis controller, jog frames, the
// displayed positions and the axis-letter look-ups.
#pragma once
#include "platform/sys/types.h"

void link_HandleAxisPositions(const u8* data, u16 length);  // 512
void link_SendJog(const u8* data, u16 length);              // 513
void link_HandleAxisDirection(const u8* data, u8 length);   // 521
void link_SetDisplayedPosition(u8 axis, i32 machinePosition, u8 channel);
i32 link_DisplayedWorkPosition(u8 mode, u8 axis, i32 machinePosition, u8 channel);
void link_CancelReferencedState(u8 channel);
// Index 0-3 of the axis with `letter` in the channel, -1 when none.
int link_FindAxisIndex(u8 letter, u8 channel);
// The letter of axis `index`, 255 for an index outside 0-3.
u8 link_GetAxisLetter(u32 index, u8 channel);
// Index of `letter` among the axis controller's letters, -1 when none.
int link_FindAcAxisIndex(u8 letter, u8 channel);
