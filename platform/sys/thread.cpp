// The manual-reset event.
#include "platform/sys/thread.h"

#include <chrono>

namespace plat {

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool ManualResetEvent::Wait(u32 ms) {
  std::unique_lock lock(mutex_);
  if (ms == INFINITE_WAIT) {
    cv_.wait(lock, [this] { return signalled_; });
    return true;
  }
  // Yields the flag as it stands when the wait ends: false only on a timeout while unset.
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; });
}

bool ManualResetEvent::IsSet() {
  std::lock_guard lock(mutex_);
  return signalled_;
}

}  // namespace plat

extern "C" void plat_SetEvent(void* event) {
  if (event) static_cast<plat::ManualResetEvent*>(event)->Set();
}
