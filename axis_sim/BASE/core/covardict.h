// VarDictionary: named variables of up to three dimensions kept in memory,
// one token per element, with change callbacks per element and a persistence
// name per variable. A missing variable is logged and answered false or null;
// a bad index or a missing record throws "contract failed".
#pragma once
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/cointerfaces.h"
#include "axis_sim/BASE/core/cotokenarray.h"

namespace acemu {

using CoVarCallbackFunction = void (*)(const char* name, const CoToken& value, CoVarIndex* index);

struct CoVarCallback {
  CoVarCallbackFunction function = nullptr;
  i32 userData = 0;
  bool operator==(const CoVarCallback&) const = default;
};

// One variable: dimensions d1, d2, d3 (0 = absent), one callback list and one
// token per element.
class CoVarEntry {
 public:
  CoVarEntry(const CoToken& initial, i32 d1, i32 d2, i32 d3);
  virtual ~CoVarEntry();

  // 1 when d1 is 0; d1 when d2 is 0; d1 x d2 when d3 is 0; else d1 x d2 x d3.
  static i64 ElementCount(i32 d1, i32 d2, i32 d3);
  // Throws "contract failed" unless `index` addresses an element; answers its
  // number i + d1 x (j + d2 x k).
  int CheckedElement(const CoVarIndex* index) const;

  i32 d1, d2, d3;
  std::vector<std::list<CoVarCallback>> callbacks;
  CoTokenArray values;
  std::string persistName;
};

class VarDictionary {
 public:
  // Iteration position: 0 ends.
  using Position = std::size_t;

  VarDictionary();
  VarDictionary(const VarDictionary&) = delete;
  VarDictionary& operator=(const VarDictionary&) = delete;
  virtual ~VarDictionary();

  void SetLog(CoLogI* log) { log_ = log; }

  // `dims` carries d1, d2, d3 in i, j, k.
  bool CreateVar(const char* name, const CoToken& initial, CoVarIndex* dims);
  bool DeleteVar(const char* name);
  bool GetVar(const char* name, CoToken& out, CoVarIndex* index);
  // Assigns the element, then calls its callbacks in registration order.
  bool SetVar(const char* name, const CoToken& value, CoVarIndex* index);
  bool RegisterCallback(const char* name, CoVarCallbackFunction function, CoVarIndex* index);
  bool UnRegisterCallback(const char* name, CoVarCallbackFunction function, CoVarIndex* index);
  CoTokenArray* Tokenarray(const char* name);
  const char* GetPersistName(const char* name);
  bool SetPersistName(const char* name, const char* persistName);
  // Calls the callbacks of every element of every variable with its value.
  void FireAllCallbacks();

  Position GetStartPosition() const { return vars_.empty() ? 0 : 1; }
  void GetNextName(Position& position, std::string& name) const;

 private:
  // The variable, or null after logging `missingFormat` with the name.
  CoVarEntry* Find(const char* name, const char* missingFormat,
                   CoSourceLocation where = CoSourceLocation::current());

  std::map<std::string, std::unique_ptr<CoVarEntry>> vars_;
  CoLogI* log_ = nullptr;
};

}  // namespace acemu
