// CoFactory: the process-wide singleton of the core services. It owns the
// store of last resort that nodes without a store of their own read.
#pragma once

namespace acemu {

class CoConfigStoreI;

class CoFactory {
 public:
  // The singleton, created on first call.
  static CoFactory* Instance();
  // Deletes the singleton when there is one; the next Instance starts afresh.
  static void DeleteInstance();

  // Registers itself as the singleton; a second one throws
  // CoExObjectConstraint.
  CoFactory();
  CoFactory(const CoFactory&) = delete;
  CoFactory& operator=(const CoFactory&) = delete;
  virtual ~CoFactory();
  // The owned store, a CoDefaultConfigStore created on first call.
  virtual CoConfigStoreI* GetConfigStore();

 private:
  CoConfigStoreI* store_ = nullptr;
};

}  // namespace acemu
