// The clocks of the simulation: the wall-clock time of the machining-time
// clocks and the millisecond tick of the motion. Tests replace both, so that
// nothing is tested by waiting.
#pragma once
#include <functional>

#include "platform/sys/types.h"

namespace acemu {

struct AcTime {
  i64 seconds = 0;  // since the epoch
  i32 millis = 0;   // 0..999
};

AcTime AcNow();
// Replaces the time source; an empty function restores the system clock.
void AcSetTimeSource(std::function<AcTime()> source);

// The millisecond tick that the motion advances by: a u32 that wraps,
// compared by unsigned difference.
u32 AcTickCount();
// Replaces the tick source; an empty function restores the platform's tick.
void AcSetTickSource(std::function<u32()> source);

}  // namespace acemu
