/*
 * Keeps named variables of up to three dimensions in memory, each a CoVarEntry with one token and
 * one callback list per element. Every lookup goes through Find, which logs a missing name and
 * answers null. CheckedElement turns (i, j, k) into a flat element number or throws. Callbacks run
 * on a copied list, so they may change the dictionary while they run. Names are iterated in the
 * map's sorted order through a 1-based Position.
 */
#include "axis_sim/BASE/core/covardict.h"

#include <new>

#include "axis_sim/BASE/core/coexobject.h"

namespace acemu {

namespace {

constexpr int kLogLevel = 100;
constexpr int kLogKind = 2;

// Calls a snapshot of the callbacks, so that a callback may register,
// unregister or delete without pulling the list from under this loop.
void CallCallbacks(const char* name, std::list<CoVarCallback> callbacks, const CoToken& value,
                   const CoVarIndex& at) {
  // Each callback receives its own copy of the record, with userData replaced by the value it was
  // registered with.
  for (const CoVarCallback& cb : callbacks) {
    CoVarIndex index = at;
    index.userData = cb.userData;
    cb.function(name, value, &index);
  }
}

// A dimension of 0 admits only index 0; otherwise an index must lie in 0 .. dimension - 1.
// Example: with dimension 3, index 3 throws.
void CheckIndex(i32 index, i32 dimension) {
  if (dimension == 0 && index != 0) CoThrowProgram();
  if (dimension != 0 && index >= dimension) CoThrowProgram();
  if (index < 0) CoThrowProgram();
}

}  // namespace

// --- CoVarEntry ------------------------------------------------------------

i64 CoVarEntry::ElementCount(i32 d1, i32 d2, i32 d3) {
  // Trailing zero dimensions drop out: (4, 3, 0) gives 12, and (0, 5, 0) gives 1 because a zero d1
  // ends the count.
  if (d1 == 0) return 1;
  if (d2 == 0) return d1;
  if (d3 == 0) return i64{d1} * d2;
  return i64{d1} * d2 * d3;
}

CoVarEntry::CoVarEntry(const CoToken& initial, i32 d1_, i32 d2_, i32 d3_) : d1(d1_), d2(d2_), d3(d3_) {
  int count = static_cast<int>(ElementCount(d1, d2, d3));
  values.SetSize(count);
  CoGuardAlloc([&] { callbacks.resize(static_cast<size_t>(count)); });
  for (int e = 0; e < count; ++e) values.SetAt(e, initial);
}

CoVarEntry::~CoVarEntry() = default;

int CoVarEntry::CheckedElement(const CoVarIndex* index) const {
  if (!index) CoThrowProgram();
  CheckIndex(index->i, d1);
  CheckIndex(index->j, d2);
  CheckIndex(index->k, d3);
  // Example with d1 = 4 and d2 = 3: (2, 1, 0) gives 2 + 4 x 1 = 6, and (3, 2, 0) gives 11, the
  // last of 12 elements.
  return index->i + d1 * (index->j + d2 * index->k);
}

// --- VarDictionary ---------------------------------------------------------

VarDictionary::VarDictionary() = default;
VarDictionary::~VarDictionary() = default;

CoVarEntry* VarDictionary::Find(const char* name, const char* missingFormat, CoSourceLocation where) {
  auto it = vars_.find(name ? name : "");
  if (it != vars_.end()) return it->second.get();
  if (log_) {
    log_->Log(kLogLevel, kLogKind, where.file_name(), static_cast<int>(where.line()), missingFormat,
              name ? name : "");
  }
  return nullptr;
}

bool VarDictionary::CreateVar(const char* name, const CoToken& initial, CoVarIndex* dims) {
  std::string key = name ? name : "";
  if (vars_.count(key)) {
    if (log_) {
      log_->Log(kLogLevel, kLogKind, __FILE__, __LINE__,
                "ERROR: VarDictionary::CreateVar: Variable %s already defined\n", key.c_str());
    }
    return false;
  }
  // A negative dimension or more elements than an index can address is not a
  // variable that can be built.
  if (!dims || dims->i < 0 || dims->j < 0 || dims->k < 0) CoThrowProgram();
  // The count is taken in 64 bits, so 50000 x 50000 = 2,500,000,000 is caught as too many rather
  // than wrapping.
  if (CoVarEntry::ElementCount(dims->i, dims->j, dims->k) > 0x7FFFFFFF) CoThrowStorage();
  CoVarEntry* entry = new (std::nothrow) CoVarEntry(initial, dims->i, dims->j, dims->k);
  if (!entry) CoThrowStorage();
  // Ownership passes to the unique_ptr before the map insert, so the entry is deleted if the
  // insert throws.
  std::unique_ptr<CoVarEntry> owned(entry);
  CoGuardAlloc([&] { vars_.emplace(std::move(key), std::move(owned)); });
  return true;
}

bool VarDictionary::DeleteVar(const char* name) {
  if (!Find(name, "ERROR: VarDictionary::DeleteVar: Variable %s not found\n")) return false;
  return vars_.erase(name) == 1;
}

bool VarDictionary::GetVar(const char* name, CoToken& out, CoVarIndex* index) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::VarDictionary::GetVar: Variable %s not found\n");
  if (!entry) return false;
  out = entry->values.GetAt(entry->CheckedElement(index));
  return true;
}

bool VarDictionary::SetVar(const char* name, const CoToken& value, CoVarIndex* index) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::SetVar: Variable %s not found\n");
  if (!entry) return false;
  int element = entry->CheckedElement(index);
  // The value is stored before the callbacks run, so a callback that reads the variable sees the
  // new value. Callbacks get a fresh record carrying only i, j and k.
  entry->values.SetAt(element, value);
  CallCallbacks(name, entry->callbacks[static_cast<size_t>(element)], value,
                CoVarIndex{20, 0, index->i, index->j, index->k});
  return true;
}

bool VarDictionary::RegisterCallback(const char* name, CoVarCallbackFunction function, CoVarIndex* index) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::RegisterCallback: Variable %s not found\n");
  if (!entry) return false;
  if (!function) CoThrowProgram();
  int element = entry->CheckedElement(index);
  // Registering the same function and userData twice adds two entries, so that function is called
  // twice per change.
  CoGuardAlloc([&] { entry->callbacks[static_cast<size_t>(element)].push_back({function, index->userData}); });
  return true;
}

bool VarDictionary::UnRegisterCallback(const char* name, CoVarCallbackFunction function, CoVarIndex* index) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::UnRegisterCallback: Variable %s not found\n");
  if (!entry) return false;
  int element = entry->CheckedElement(index);
  // list::remove drops every entry with this function and userData; a pair that was never
  // registered is no error, and the call still answers true.
  entry->callbacks[static_cast<size_t>(element)].remove(CoVarCallback{function, index->userData});
  return true;
}

CoTokenArray* VarDictionary::Tokenarray(const char* name) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::Tokenarray %s not found\n");
  // The pointer refers into the entry and lives until the variable is deleted.
  return entry ? &entry->values : nullptr;
}

const char* VarDictionary::GetPersistName(const char* name) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::GetPersistName %s not found\n");
  return entry ? entry->persistName.c_str() : nullptr;
}

bool VarDictionary::SetPersistName(const char* name, const char* persistName) {
  CoVarEntry* entry = Find(name, "ERROR: VarDictionary::SetPersistName %s not found\n");
  if (!entry) return false;
  CoGuardAlloc([&] { entry->persistName = persistName ? persistName : ""; });
  return true;
}

void VarDictionary::FireAllCallbacks() {
  // Names first: a callback may delete variables while this runs.
  std::vector<std::string> names;
  for (const auto& [name, entry] : vars_) names.push_back(name);
  for (const std::string& name : names) {
    CoVarEntry* entry = nullptr;
    // Looks the variable up again by name, since a callback may have deleted it. A failed fetch
    // breaks only the k loop; the outer loops run on, with each later fetch failing.
    auto fetch = [&] {
      auto it = vars_.find(name);
      entry = it == vars_.end() ? nullptr : it->second.get();
      return entry != nullptr;
    };
    if (!fetch()) continue;
    // An absent dimension is walked as the single index 0, so a scalar fires once and a 4 x 3
    // variable fires twelve times.
    i32 n1 = entry->d1 ? entry->d1 : 1, n2 = entry->d2 ? entry->d2 : 1, n3 = entry->d3 ? entry->d3 : 1;
    for (i32 i = 0; i < n1; ++i) {
      for (i32 j = 0; j < n2; ++j) {
        for (i32 k = 0; k < n3; ++k) {
          if (!fetch()) break;
          CoVarIndex at{20, 0, i, j, k};
          int element = entry->CheckedElement(&at);
          CoToken value = entry->values.GetAt(element);
          CallCallbacks(name.c_str(), entry->callbacks[static_cast<size_t>(element)], value, at);
        }
      }
    }
  }
}

void VarDictionary::GetNextName(Position& position, std::string& name) const {
  // Position 0, or a position past the map's size after deletions, ends the walk without touching
  // `name`.
  if (position == 0 || position > vars_.size()) {
    position = 0;
    return;
  }
  // Positions are 1-based map ranks, reached by stepping from the start on each call. With three
  // names, positions 1, 2 and 3 yield them in order, and the third call sets position to 0.
  auto it = std::next(vars_.begin(), static_cast<long>(position - 1));
  name = it->first;
  position = position < vars_.size() ? position + 1 : 0;
}

}  // namespace acemu
