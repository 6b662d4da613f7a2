#include "standins/view3d/call_log.h"

#include <map>
#include <string>

namespace {
std::string& log() {
  static std::string text;
  return text;
}
int32_t g_lastHandle;
std::map<std::string, int32_t>& results() {
  static std::map<std::string, int32_t> table;
  return table;
}

// The running control calls the heartbeats every cycle: the log keeps only
// its newer half once it passes this size, so that it cannot grow for ever.
constexpr size_t kLogLimit = size_t(1) << 20;
}  // namespace

KMX_EXPORT void standin_Record(const char* line) {
  std::string& text = log();
  text += line;
  text += '\n';
  if (text.size() <= kLogLimit) return;
  const size_t cut = text.find('\n', text.size() / 2);
  text.erase(0, cut + 1);
}
KMX_EXPORT const char* standin_CallLog() { return log().c_str(); }
KMX_EXPORT void standin_ClearLog() {
  log().clear();
  results().clear();
  g_lastHandle = 0;
}
KMX_EXPORT int32_t standin_NewHandle() { return ++g_lastHandle; }
KMX_EXPORT int32_t standin_LastHandle() { return g_lastHandle; }
KMX_EXPORT void standin_SetResult(const char* function, int32_t result) { results()[function] = result; }
KMX_EXPORT int32_t standin_Result(const char* function, int32_t fallback) {
  auto it = results().find(function);
  return it == results().end() ? fallback : it->second;
}
