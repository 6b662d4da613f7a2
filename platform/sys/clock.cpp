// The millisecond tick and sleeping, both replaceable for tests.
#include "platform/sys/clock.h"

#include <time.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// The lock covers only copying and swapping the hook pointers. Callers take a shared_ptr copy
// under it and call the hook outside it, so a hook that sleeps or calls back here cannot deadlock,
// and a replaced hook stays alive until its running call ends.
std::mutex g_mutex;
std::shared_ptr<const std::function<u32()>> g_source;
std::shared_ptr<const std::function<void(u32)>> g_sleep;

u32 RealTick() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // The monotonic clock ignores wall-clock changes. The milliseconds are computed in 64 bits and
  // only then truncated to u32.
  u64 ms = static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
  return static_cast<u32>(ms);  // wraps after 49.7 days, like the original
}

}  // namespace

u32 GetTickCount() {
  std::shared_ptr<const std::function<u32()>> source;
  {
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  return source ? (*source)() : RealTick();
}

void Sleep(u32 ms) {
  std::shared_ptr<const std::function<void(u32)>> handler;
  {
    std::lock_guard lock(g_mutex);
    handler = g_sleep;
  }
  if (handler) {
    (*handler)(ms);
  } else if (ms == 0) {
    // Sleep(0) gives up the processor without a timed wait.
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void SetTickSource(std::function<u32()> source) {
  // An empty function is stored as nullptr, which the readers take as "use the real clock".
  auto p = source ? std::make_shared<const std::function<u32()>>(std::move(source)) : nullptr;
  std::lock_guard lock(g_mutex);
  g_source = std::move(p);
}

void SetSleepHandler(std::function<void(u32)> handler) {
  auto p = handler ? std::make_shared<const std::function<void(u32)>>(std::move(handler)) : nullptr;
  std::lock_guard lock(g_mutex);
  g_sleep = std::move(p);
}

}  // namespace plat
