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

// Replaces what Sleep does (tests: advance a fake clock instead of waiting);
// an empty function restores real sleeping.
void SetSleepHandler(std::function<void(u32)> handler);

// A manual clock for tests: install() makes GetTickCount return `now`;
// installWithSleep() also makes Sleep(ms) advance `now` by ms at once.
// Meant for the test's own thread: `now` is a plain value.
struct FakeClock {
  u32 now = 0;
  void install() { SetTickSource([this] { return now; }); }
  void installWithSleep() {
    install();
    SetSleepHandler([this](u32 ms) { now += ms; });
  }
  void advance(u32 ms) { now += ms; }
  ~FakeClock() {
    SetTickSource({});
    SetSleepHandler({});
  }
};

}  // namespace plat
