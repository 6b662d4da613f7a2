// The block executor: brings the channel state up to date with a block that
// has been carried out (machine link block marker, output stage, graphic
// simulation step), and the offset recomputations that go with it.
#pragma once
#include "control/shell/channel_data.h"

// Applies one prepared block record list to the channel. *moves becomes 1 when
// the block has axis values or a spindle position. Returns the alarm number of
// the block's error record (raised as a system alarm), 0 without one.
[[nodiscard]] u16 nc_ApplyBlock(const u8* list, u8* moves, u8 blockSeq, u8 channel);
// Recomputes `positionOffset` when an offset display bit is set and refreshes
// the displayed positions of the marked axes.
void nc_ApplyOffsetChange(u8 channel);
// Graphic offset of the marked axes from the offset parts `simFlags` selects.
void nc_RecomputeSimulationOffset(u8 channel);
// Stores in graphicsData.arcExtremes the axis extremes the drawn arc passes.
void nc_MarkGraphicArcExtremes(u8 firstAxis, u8 secondAxis, u8 motionCode, i32 radius,
                               ChannelRecord& ch);

// Display-update bits of the channel (bit b = bit b % 16 of word b / 16).
inline void nc_SetUpdateBit(ChannelRecord& ch, u32 bit) {
  ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16));
}
inline void nc_ClearUpdateBit(ChannelRecord& ch, u32 bit) {
  ch.updateBits[bit / 16] &= static_cast<u16>(~(1u << (bit % 16)));
}
inline bool nc_TestUpdateBit(const ChannelRecord& ch, u32 bit) {
  return (ch.updateBits[bit / 16] >> (bit % 16)) & 1u;
}
