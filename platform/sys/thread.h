// Threads and the manual-reset event.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/sys/types.h"

namespace plat {

constexpr u32 INFINITE_WAIT = 0xFFFFFFFFu;

class ManualResetEvent {
 public:
  void Set();
  void Reset();
  // true when signalled within `ms` milliseconds.
  bool Wait(u32 ms = INFINITE_WAIT);
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// Starts `body` on a new thread that runs detached from the caller's scope
// until it returns; Join waits for it.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body) : thread_(std::move(body)) {}
  Thread(Thread&&) = default;
  Thread& operator=(Thread&&) = default;
  ~Thread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace plat

// For an outside library handed an event (the splash library gets the
// start-up event in its record): signals it. A C function, so that such a
// library can call it; the programs that load one export it.
extern "C" void plat_SetEvent(void* event);
