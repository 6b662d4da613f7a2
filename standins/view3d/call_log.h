// The call record shared by the 3D view and simulation-host stand-ins, so a
// test sees the calls of both libraries in the order they were made.
#pragma once
#include <cstdint>

#define KMX_EXPORT extern "C" __attribute__((visibility("default")))

// One line per call: "name arg,arg,...".
KMX_EXPORT void standin_Record(const char* line);
// Every recorded line, each ended by '\n'.
KMX_EXPORT const char* standin_CallLog();
KMX_EXPORT void standin_ClearLog();
// The result the named function gives from now on (until cleared); without
// one each function gives its success value.
KMX_EXPORT void standin_SetResult(const char* function, int32_t result);
KMX_EXPORT int32_t standin_Result(const char* function, int32_t fallback);
// Object handles of the solid-modelling stand-in: 1, 2, ... counted from the
// last clear.
KMX_EXPORT int32_t standin_NewHandle();
KMX_EXPORT int32_t standin_LastHandle();
