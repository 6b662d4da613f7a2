// The millisecond tick: a u32 that wraps like the original. Compare ticks by
// unsigned difference only (now - then >= interval). Tests inject their own.
#pragma once
#include <functional>

#include "platform/sys/types.h"

namespace plat {

u32 GetTickCount();
void Sleep(u32 ms);

// Replaces the tick source; an empty function restores the real clock.
void SetTickSource(std::function<u32()> source);

// A manual clock for tests: install() makes GetTickCount return `now`.
struct FakeClock {
  u32 now = 0;
  void install() { SetTickSource([this] { return now; }); }
  void advance(u32 ms) { now += ms; }
  ~FakeClock() { SetTickSource({}); }
};

}  // namespace plat
