// CAcInterfaceBase: the part of every axis-controller object that does not
// depend on whether the controller is simulated. It keeps the host's
// services, the instance's identity and configuration, the channel and axis
// assignment, the machining-time clocks, the PLC text file and the last seen
// PLC alarm and message bits.
#pragma once
#include <memory>
#include <string>

#include "axis_sim/ac_interface.h"
#include "axis_sim/plc_text_file.h"

namespace acemu {

constexpr int kMaxChannels = 3;
constexpr int kAxisSlots = 16;
constexpr int kPlcBitBytes = 32;
constexpr int kFreeBlocksAtStart = 30;
constexpr int kNameSize = 20;  // instance and target names: 19 characters and the NUL

class CAcInterfaceBase : public AcInterfaceII {
 public:
  CAcInterfaceBase();
  CAcInterfaceBase(const CAcInterfaceBase&) = delete;
  CAcInterfaceBase& operator=(const CAcInterfaceBase&) = delete;

  void Close() override;
  bool SendACCommand(unsigned code, int value, int length, const u8* data) override;
  bool GetExtendedInfo(int selector, int& info1, int& info2) override;
  bool ReservedQuery(int a, int b, int c) override;
  virtual ~CAcInterfaceBase();
  // kAcEmuControllerReady when both ready halves were reported, else
  // kAcEmuControllerNotReady.
  virtual AcEmuType GetSimulationType();

  // Raise the PLC alarms (6000 + bit) and messages (7000 + bit) whose bits
  // became 1 and clear those that became 0. UpdatePlcAlarms answers true when
  // an alarm bit became 1.
  bool UpdatePlcAlarms(const u8 bits[kPlcBitBytes]);
  void UpdatePlcMessages(const u8 bits[kPlcBitBytes]);
  std::string GetPlcAlarmText(unsigned index);
  std::string GetPlcMessageText(unsigned index);
  // The text of any alarm or message number: PLC texts from the PLC text
  // file, every other number from the host's texts (number + 900000).
  std::string GetMessageText(int number);

  const char* GetInstanceName() const { return instanceName_; }
  const std::string& GetMachineFolder() const { return machineFolder_; }
  bool HasPlcTextFile() const { return plcTextFile_ != nullptr; }

 protected:
  // The set-up every derived Setup runs first; answers true.
  bool SetupBase(const CoConfiguration& cfg, const char* name, const char* target, CoCommandI* cmd,
                 CoGrafSimCmdI* graf1, CoDataAccessI* data, CoVarDictionaryI* vars, CoIntlI* intl, CoLogI* log);
  // The channel and axis assignment of the machine, published to the host.
  void ReadChannelAssignment(const CoConfiguration& instanceNode);

  CoCommandI* cmd_ = nullptr;
  CoDataAccessI* data_ = nullptr;
  CoVarDictionaryI* vars_ = nullptr;
  CoIntlI* intl_ = nullptr;
  CoLogI* log_ = nullptr;
  char instanceName_[kNameSize] = {};
  char targetName_[kNameSize] = {};
  bool notifyTarget_ = false;
  std::string machineFolder_;
  std::string configFolder_;
  std::string machineName_;
  std::string language_;
  u32 movingMask_[kMaxChannels] = {};
  bool readyLow_ = false;
  bool readyHigh_ = false;
  bool alarmAcknowledge_ = false;
  i32 freeBlocks_[kMaxChannels] = {kFreeBlocksAtStart, kFreeBlocksAtStart, kFreeBlocksAtStart};
  i32 channelCount_ = 1;
  i32 messagePending_ = 0;
  i32 messagePendingSpare_ = 0;
  CoStringArray axisNames_[kMaxChannels];
  u8 plcAlarmBits_[kPlcBitBytes] = {};
  u8 plcMessageBits_[kPlcBitBytes] = {};
  std::unique_ptr<CPlcTextFile> plcTextFile_;
  i32 pendingMode_[kMaxChannels] = {-1, -1, -1};
  double machiningTime_[kMaxChannels] = {};
  i64 clockStartSeconds_[kMaxChannels] = {-1, -1, -1};
  i32 clockStartMillis_[kMaxChannels] = {-1, -1, -1};
  bool graphicHostMode_ = false;

 private:
  bool UpdatePlcBits(const u8* bits, u8* seen, int base, int alarmClass);
  void OpenPlcTextFile();
};

}  // namespace acemu
