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

struct ACPC_MESSAGE;
class AcMessageData;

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

  // Turns an AC message of `channel` (0 for codes below 0x800) into host
  // variables and events; false for a code it does not handle and without a
  // command interface.
  bool PublishAcMessage(const ACPC_MESSAGE& message, int channel);

  // AC error `error` with the detail word in the low 16 bits of `value`,
  // raised as a host alarm (error 1000 raises none); answers 0.
  int ReportAcError(int error, int value, int channel);

  // The channel's activity (".NcRun" and not ".NcStop"); an idle channel lets
  // the deferred operating-mode requests go.
  void UpdateChannelActive(int channel);
  bool IsAnyChannelActive();
  // Host command 0x6800 with the channel's available axis slots.
  void SendAvailableChannelAxes(int channel);
  void ResetMachiningTime(int channel);
  void AddMachiningTime(int channel, double seconds);
  // Adds the time since the clock start while the channel machines.
  void UpdateMachiningTime(int channel);

  const char* GetInstanceName() const { return instanceName_; }
  const std::string& GetMachineFolder() const { return machineFolder_; }
  bool HasPlcTextFile() const { return plcTextFile_ != nullptr; }

 protected:
  // The set-up every derived Setup runs first; answers true.
  bool SetupBase(const CoConfiguration& cfg, const char* name, const char* target, CoCommandI* cmd,
                 CoGrafSimCmdI* graf1, CoDataAccessI* data, CoVarDictionaryI* vars, CoIntlI* intl, CoLogI* log);
  // The channel and axis assignment of the machine, published to the host.
  void ReadChannelAssignment(const CoConfiguration& instanceNode);
  void ReadAxisParameters(int channel, int slot, bool diameter, const char* name);
  // The machine-data file: the machine folder's path with ".MSD" behind it
  // (AcConfigPath\MachineName.MSD).
  std::string MsdFilePath() const { return machineFolder_ + ".MSD"; }
  // The host variable name: instance name + suffix.
  std::string Var(const char* suffix) const;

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
  void StartMachiningClock(int channel);
  bool PublishMachineMessage(const ACPC_MESSAGE& message);
  bool PublishChannelMessage(const ACPC_MESSAGE& message, int channel);
  void DecodePositions(const AcMessageData& data, int channel);
  void DecodeSpeedAndFeed(const AcMessageData& data, int channel, int flags);
  void DecodeSpeedLimits(const AcMessageData& data, int channel, int axis, int gear, const char* minSuffix,
                         const char* maxSuffix);
  void DecodeAxisAssignment(const AcMessageData& data, int channel);
  void DecodeAxisPower(const AcMessageData& data, int length, int channel);
  void RewritePosition(int channel, int slot);
  // Host variables as the decoder writes them: integers of kind 1, doubles
  // of kind 2, texts of kind 3; nothing without a dictionary.
  void PutInt(const char* suffix, int value, int i = 0, int j = 0, int k = 0);
  void PutDouble(const char* suffix, double value, int i = 0, int j = 0, int k = 0);
  void PutText(const char* suffix, const std::string& value);
  int ReadInt(const char* suffix, int i = 0, int j = 0);
  void TargetEvent(int kind, int a, int b);
  void HostEvent(int kind, int a, int b);
  std::string ErrorSuffix(int error, unsigned detail, int channel) const;
  std::string AxisSuffix(int channel, int slot) const;
  void OpenPlcTextFile();
};

}  // namespace acemu
