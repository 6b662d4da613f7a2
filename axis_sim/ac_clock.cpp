/*
 * Gives the wall-clock time and the millisecond tick, each from its replacement function when one
 * is set, else from the system clock or the platform tick.
 */
#include "axis_sim/ac_clock.h"

#include <chrono>

#include "platform/sys/clock.h"

namespace acemu {

namespace {
std::function<AcTime()> g_timeSource;
std::function<u32()> g_tickSource;
}

AcTime AcNow() {
  if (g_timeSource) return g_timeSource();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // Splits milliseconds since the epoch, so 12345 ms gives {12, 345}.
  return AcTime{ms / 1000, static_cast<i32>(ms % 1000)};
}

void AcSetTimeSource(std::function<AcTime()> source) { g_timeSource = std::move(source); }

u32 AcTickCount() { return g_tickSource ? g_tickSource() : plat::GetTickCount(); }

void AcSetTickSource(std::function<u32()> source) { g_tickSource = std::move(source); }

}  // namespace acemu
