// AcInterfaceII: the abstract axis-controller interface that the outside
// simulation host drives. It has no virtual destructor, so an object is never
// deleted through it.
#pragma once
#include "axis_sim/host_services.h"

namespace acemu {

enum AcEmuType {
  kAcEmuSimulated = 0,        // the simulated controller
  kAcEmuControllerReady = 1,  // a controller that reported both ready halves
  kAcEmuControllerNotReady = 2,
};

class AcInterfaceII {
 public:
  AcInterfaceII() = default;
  AcInterfaceII(const AcInterfaceII&) = default;
  AcInterfaceII& operator=(const AcInterfaceII&) { return *this; }

  virtual bool Setup(const CoConfiguration& cfg, const char* name, const char* target, const char* hostText1,
                     const char* hostText2, CoCommandI* cmd, CoGrafSimCmdI* graf1, CoGrafSimCmdI* graf2,
                     CoDataAccessI* data, CoVarDictionaryI* vars, CoIntlI* intl, CoLogI* log) = 0;
  virtual void Close() = 0;
  virtual void Heartbeat() = 0;
  virtual bool SendNCBlock(int channel, int length, const u8* block) = 0;
  virtual bool SendACCommand(unsigned code, int value, int length, const u8* data) = 0;
  virtual bool GetExtendedInfo(int selector, int& info1, int& info2) = 0;
  virtual bool ReservedQuery(int a, int b, int c) = 0;

 protected:
  ~AcInterfaceII() = default;
};

}  // namespace acemu
