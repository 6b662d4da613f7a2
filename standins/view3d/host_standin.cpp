// Stand-in of the outside simulation host: records every call.
#include <cstdio>

#include "standins/view3d/call_log.h"

namespace {
// Its address is the handle given to the caller, and derar_Exit compares against it.
int g_instance;
}  // namespace

using HostCallback = int32_t (*)(int32_t request, int32_t value, int32_t length, void* data);

KMX_EXPORT int32_t derar_Init(void** handle) {
  standin_Record("derar_Init");
  // Returns 1 unless a result is set. With a result of 0, `*handle` is left unwritten.
  int32_t result = standin_Result("derar_Init", 1);
  if (result) *handle = &g_instance;
  return result;
}

KMX_EXPORT void derar_Setup(void*, int32_t mode, HostCallback callback, const char* systemText) {
  char line[256];
  // The callback is logged as 1 or 0, and snprintf cuts the line at 255 characters.
  std::snprintf(line, sizeof line, "derar_Setup %d,%d,%s", mode, callback != nullptr, systemText);
  standin_Record(line);
}

KMX_EXPORT void derar_Heartbeat(void*) { standin_Record("derar_Heartbeat"); }

KMX_EXPORT void derar_Exit(void** handle) {
  // Logs 1 only for the handle derar_Init gave, and nulls the caller's handle in both cases.
  standin_Record(*handle == &g_instance ? "derar_Exit 1" : "derar_Exit 0");
  *handle = nullptr;
}
