/*
 * Holds the one factory in a file-scope pointer that the constructor sets and the destructor
 * clears. Instance and DeleteInstance therefore only create or delete the factory and never assign
 * the pointer.
 */
#include "axis_sim/BASE/core/cofactory.h"

#include <new>

#include "axis_sim/BASE/core/coconfig.h"
#include "axis_sim/BASE/core/coexobject.h"

namespace acemu {

namespace {
CoFactory* g_factory = nullptr;  // the singleton, owned by whoever deletes it
}

CoFactory* CoFactory::Instance() {
  if (!g_factory) {
    // The constructor registers the new factory.
    if (!new (std::nothrow) CoFactory()) CoThrowStorage();
  }
  return g_factory;
}

void CoFactory::DeleteInstance() { delete g_factory; }

CoFactory::CoFactory() {
  if (g_factory) CoThrowConstraint();
  g_factory = this;
}

CoFactory::~CoFactory() {
  // The store is owned here and is deleted with the factory.
  delete store_;
  if (g_factory == this) g_factory = nullptr;
}

CoConfigStoreI* CoFactory::GetConfigStore() {
  if (!store_) {
    store_ = new (std::nothrow) CoDefaultConfigStore();
    if (!store_) CoThrowStorage();
  }
  return store_;
}

}  // namespace acemu
