// Graphic simulation: the stepper that applies the prepared lists to the
// channel one moving block per call, and the simulation commands (572).
#pragma once
#include "platform/sys/types.h"

struct ChannelRecord;
struct PlottedMove;

// 0 nothing more to draw now, 1 one moving block applied (or the search
// target reached), 2 redraw requested.
[[nodiscard]] int nc_RunSimulationStep(u8 channel);
// The executor keeps each moving block applied under real output; when the
// queue is full the oldest move is dropped (the plot then starts the next one
// from its own start point).
void nc_KeepPlottedMove(ChannelRecord& ch);
// The oldest kept move of the channel; false when there is none.
[[nodiscard]] bool nc_TakePlottedMove(u8 channel, PlottedMove* move);

// Sub-code in payload[0]; works on the machine link's current channel.
void nc_HandleSimulationCommand(const u8* payload, u16 length);
