// The wall-clock time that the machining-time clocks read. Tests replace the
// source, so that machining times are tested without waiting.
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

}  // namespace acemu
