// The base part alone as a controller, for the tests of what the base does.
#pragma once
#include <string>
#include <vector>

#include "axis_sim/ac_interface_base.h"
#include "axis_sim/tests/sim_host.h"

namespace acemu_test {

// A controller that is only the base part, as a real (not simulated) axis
// controller would be; the test sets its ready halves directly.
class BaseOnly : public CAcInterfaceBase {
 public:
  bool Setup(const CoConfiguration& cfg, const char* name, const char* target, const char*, const char*,
             CoCommandI* cmd, CoGrafSimCmdI* graf1, CoGrafSimCmdI*, CoDataAccessI* data, CoVarDictionaryI* vars,
             CoIntlI* intl, CoLogI* log) override {
    return SetupBase(cfg, name, target, cmd, graf1, data, vars, intl, log);
  }
  void Heartbeat() override {}
  bool SendNCBlock(int, int, const u8*) override { return true; }
  AcEmuType GetSimulationType() override { return simulated ? kAcEmuSimulated : CAcInterfaceBase::GetSimulationType(); }

  // Records the host commands the base sends to its own instance.
  bool SendACCommand(unsigned code, int value, int length, const u8* data) override {
    sent.push_back({code, value, std::vector<u8>(data, data + length)});
    return CAcInterfaceBase::SendACCommand(code, value, length, data);
  }

  void SetReady(bool low, bool high) { readyLow_ = low, readyHigh_ = high; }
  const std::string& Language() const { return language_; }
  bool NotifyTarget() const { return notifyTarget_; }
  int ChannelCount() const { return channelCount_; }
  int& PendingMode(int c) { return pendingMode_[c]; }
  const CoStringArray& AxisNames(int c) const { return axisNames_[c]; }

  struct Sent {
    unsigned code;
    int value;
    std::vector<u8> data;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;

  bool simulated = false;
};

// Windows spelling of a host path.
inline std::string Win(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

}  // namespace acemu_test
