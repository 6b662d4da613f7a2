// Stand-in of the outside 3D view library: records every call with its
// arguments, fills what the control reads back with fixed values.
#include <cstdio>
#include <cstring>

#include "standins/view3d/call_log.h"

namespace {

// Its address serves as the handle that devov_Init gives and devov_Exit checks.
int g_instance;

// Lines longer than 255 characters are cut off by snprintf.
template <typename... Args>
void record(const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  standin_Record(line);
}

// Overload resolution picks this over the empty-pack template, so fixed texts are never used as a
// format and any '%' is logged literally.
void record(const char* text) { standin_Record(text); }

}  // namespace

KMX_EXPORT int32_t devov_Init(void** handle, const char* folder, const char* systemText) {
  record("devov_Init %s,%s", folder, systemText);
  int32_t result = standin_Result("devov_Init", 1);
  if (result) *handle = &g_instance;
  return result;
}

KMX_EXPORT void devov_Exit(void** handle) {
  record("devov_Exit %d", *handle == &g_instance);
  *handle = nullptr;
}

KMX_EXPORT void devov_OpenWindow(void*, int32_t width, int32_t height, int32_t mill, void* window) {
  record("devov_OpenWindow %d,%d,%d,%d", width, height, mill, window != nullptr);
}

KMX_EXPORT void devov_SetTools(void*, uint8_t* count, const uint8_t* tools, const uint8_t* table1,
                               const uint8_t* table2) {
  // Only the count and the first byte of each table are logged.
  record("devov_SetTools %u,%u,%u,%u", *count, tools[0], table1[0], table2[0]);
}

KMX_EXPORT void devov_GetViewOptions(void*, uint8_t* o1, int32_t* o2, uint8_t* o3, uint8_t* o4, uint8_t* o5,
                                     uint8_t* o6, uint8_t* o7, uint8_t* o8) {
  record("devov_GetViewOptions");
  *o1 = 11, *o2 = 70000, *o3 = 13, *o4 = 14, *o5 = 15, *o6 = 16, *o7 = 17, *o8 = 18;
}

KMX_EXPORT void devov_SetViewOptions(void*, uint8_t o1, int32_t o2, uint8_t o3, uint8_t o4, uint8_t o5, uint8_t o6,
                                     uint8_t o7, uint8_t o8) {
  record("devov_SetViewOptions %u,%d,%u,%u,%u,%u,%u,%u", o1, o2, o3, o4, o5, o6, o7, o8);
}

// The data address is recorded by its first byte (or "-" when there is none).
KMX_EXPORT int32_t devov_SendCommand(void*, int32_t command, int32_t subCode, int32_t length, const uint8_t* data) {
  if (data)
    record("devov_SendCommand %d,%d,%d,%u", command, subCode, length, data[0]);
  else
    record("devov_SendCommand %d,%d,%d,-", command, subCode, length);
  // Defaults to 0 unless the test sets a result.
  return standin_Result("devov_SendCommand", 0);
}

KMX_EXPORT void devov_GetVersion(void*, int32_t* version) {
  record("devov_GetVersion");
  *version = 7;
}

KMX_EXPORT void devov_SetLogging(void*, int32_t on) { record("devov_SetLogging %d", on); }

KMX_EXPORT int32_t devov_IsSimBusy(void*) {
  record("devov_IsSimBusy");
  return standin_Result("devov_IsSimBusy", 0);
}

KMX_EXPORT void devov_SetToolRadius(void*, int32_t channel, double value) {
  record("devov_SetToolRadius %d,%.4f", channel, value);
}

KMX_EXPORT void devov_Heartbeat(void*) { record("devov_Heartbeat"); }

// A result set for "devov_GetAlarm" reports an alarm of that number whose
// text fills the whole buffer, without a terminating NUL.
KMX_EXPORT int32_t devov_GetAlarm(void*, uint16_t* number, char* text, int32_t size) {
  // With no result set this reports 0 and leaves `number`'s text untouched. A set result of 42
  // gives number 42. The number is cut to 16 bits.
  record("devov_GetAlarm %d", size);
  const int32_t result = standin_Result("devov_GetAlarm", 0);
  *number = uint16_t(result);
  if (result && size > 0) std::memset(text, 'A', size_t(size));
  return result;
}

KMX_EXPORT int32_t devov_SetTool(void*, uint16_t holder, int32_t tool) {
  record("devov_SetTool %u,%d", holder, tool);
  return standin_Result("devov_SetTool", 1);
}

KMX_EXPORT int32_t devov_SetAWZ(void*, uint16_t holder, int32_t value) {
  record("devov_SetAWZ %u,%d", holder, value);
  return standin_Result("devov_SetAWZ", 1);
}

KMX_EXPORT int32_t devov_SetVertical(void*, uint16_t holder, int32_t value) {
  record("devov_SetVertical %u,%d", holder, value);
  return standin_Result("devov_SetVertical", 1);
}

// The catalogue holds tools 1 to 9, named "TOOL<n>", each with the
// attributes "TYPE" and "RADIUS".
KMX_EXPORT int32_t devov_GetToolName(void*, int32_t tool, char* name, int32_t size) {
  record("devov_GetToolName %d,%d", tool, size);
  // Outside tools 1–9 nothing is written. A short buffer truncates the name: size 4 gives "TOO".
  if (tool < 1 || tool > 9 || size <= 0) return 0;
  std::snprintf(name, size_t(size), "TOOL%d", tool);
  return 1;
}

namespace {
// Cursor into the attribute list. devov_GetAttributes resets it, whatever tool it names.
int g_nextAttribute;
}  // namespace

KMX_EXPORT int32_t devov_GetAttributes(void*, const char* toolName) {
  record("devov_GetAttributes %s", toolName);
  g_nextAttribute = 0;
  return 1;
}

KMX_EXPORT int32_t devov_GetNextAttribute(void*, char* name, int32_t nameSize, char* value, int32_t valueSize) {
  record("devov_GetNextAttribute %d,%d", nameSize, valueSize);
  static const char* const kAttributes[][2] = {{"TYPE", "DRILL"}, {"RADIUS", "5.0"}};
  // Gives TYPE and then RADIUS, and then 0 until devov_GetAttributes is called again. A zero-sized
  // buffer returns 0 without advancing the cursor.
  if (g_nextAttribute >= 2 || nameSize <= 0 || valueSize <= 0) return 0;
  std::snprintf(name, size_t(nameSize), "%s", kAttributes[g_nextAttribute][0]);
  std::snprintf(value, size_t(valueSize), "%s", kAttributes[g_nextAttribute][1]);
  ++g_nextAttribute;
  return 1;
}
