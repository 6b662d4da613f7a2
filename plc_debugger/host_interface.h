// The library's own state behind the four exports.
#pragma once
#include "platform/sys/types.h"
#include "plc_debugger/spsdebug.h"

namespace sps {

class CSpsDebugger;

// The host block every callback is called through; a copy of the one the
// host gave at creation. Owned by host_interface.cpp.
extern SpsHostBlock g_spsHostBlock;

// The current debugger, null when there is none. Changed only on the
// window's thread; the answer exports read it under a lock.
CSpsDebugger* CurrentDebugger();

// Hands a request to one of the host block's callbacks; a null callback
// receives nothing.
void CallHost(SpsHostCallback callback, const u8* message);

// A host may destroy the debugger from inside any callback, and with it the
// pages, the list and the variables the calling handler works on. A handler
// that calls the host takes a guard first and, after each call, returns at
// once when Destroyed(): it touches nothing of the debugger any more.
class HostCallGuard {
 public:
  HostCallGuard();
  bool Destroyed() const;

 private:
  u32 destroyedBefore_;
};

}  // namespace sps
