// The two host services that the core services themselves call: the variable
// dictionary and the log. The host implements them; the library never
// deletes them, so their destructors are protected.
#pragma once
#include "platform/sys/types.h"

namespace acemu {

class CoToken;

// Addresses one element of an array variable. Requests are built as
// {20, 0, 0, 0, 0} and then the used indices are filled in.
struct CoVarIndex {
  i32 size = 20;     // the record's byte size
  i32 userData = 0;  // the value registered with a callback; 0 in requests
  i32 i = 0;
  i32 j = 0;
  i32 k = 0;
};
static_assert(sizeof(CoVarIndex) == 20);

class CoVarDictionaryI {
 public:
  // True when the variable exists; `out` then holds the element.
  virtual bool GetVar(const char* name, CoToken& out, CoVarIndex* index) = 0;
  virtual void SetVar(const char* name, const CoToken& value, CoVarIndex* index) = 0;

 protected:
  ~CoVarDictionaryI() = default;
};

class CoLogI {
 public:
  // One log line: level, kind, source file and line, then a printf format
  // and its arguments.
  virtual void Log(int level, int kind, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 6, 7))) = 0;

 protected:
  ~CoLogI() = default;
};

}  // namespace acemu
