// Graphic simulation: the stepper that applies the prepared lists to the
// channel one moving block per call, and the simulation commands (572).
#pragma once
#include "platform/sys/types.h"

// 0 nothing more to draw now, 1 one moving block applied (or the search
// target reached), 2 redraw requested.
[[nodiscard]] int nc_RunSimulationStep(u8 channel);
// Sub-code in payload[0]; works on the machine link's current channel.
void nc_HandleSimulationCommand(const u8* payload, u16 length);
