// CACemu: the simulated axis controller. The outside host gets one from
// CreateAcInstance, hands it its services in Setup, drives it with Heartbeat
// and sends it NC blocks and host commands in between; the controller answers
// with AC messages that reach the host as host variables or through
// GetACCommand. The host deletes the object through CAcInterfaceBase's
// virtual destructor after Close.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "axis_sim/ac_interface_base.h"
#include "axis_sim/ac_message.h"
#include "axis_sim/machine_data.h"

namespace acemu {

// One queued host command or AC message.
class CAcMessage : public CObject {
 public:
  CAcMessage(u16 code, i32 value);
  CAcMessage(u16 code, i32 value, const std::vector<u8>& data);
  CAcMessage(u16 code, i32 value, const void* data, int length);
  ~CAcMessage() override;

  u16 code;
  u16 length;
  i32 value;
  std::vector<u8> data;
};

// First-in-first-out lists of owned elements.
using CAcMessageList = std::deque<std::unique_ptr<CAcMessage>>;
using CNcBlockList = std::deque<std::vector<u8>>;

class CACemu : public CAcInterfaceBase {
 public:
  CACemu();
  ~CACemu() override;

  bool Setup(const CoConfiguration& cfg, const char* name, const char* target, const char* hostText1,
             const char* hostText2, CoCommandI* cmd, CoGrafSimCmdI* graf1, CoGrafSimCmdI* graf2, CoDataAccessI* data,
             CoVarDictionaryI* vars, CoIntlI* intl, CoLogI* log) override;
  void Close() override;
  void Heartbeat() override;
  bool SendNCBlock(int channel, int length, const u8* block) override;
  bool SendACCommand(unsigned code, int value, int length, const u8* data) override;
  bool GetExtendedInfo(int selector, int& info1, int& info2) override;
  AcEmuType GetSimulationType() override;

  // Takes the oldest AC message: code, value and length, and the data into
  // `data`, which holds `capacity` bytes. False on an empty queue (nothing
  // written), for a message of a channel outside 0-2 (error 1001, the
  // message is dropped) and for data longer than `capacity` (the message
  // stays queued; `length` tells the room it needs).
  bool GetACCommand(unsigned& code, int& value, int& length, u8* data, int capacity);

  // For tests and the host's inspection.
  const SimMachineData& MachineData() const { return msd_; }
  const IPO_DATA& Channel(int c) const { return ipo_[c]; }
  bool KeepSandF() const { return keepSandF_; }
  bool GraphicHostMode() const { return graphicHostMode_; }
  size_t QueuedAcMessages() const { return acMessages_.size(); }

 protected:
  // AC messages (queue, delivery).
  void BackgroundLoop();
  const ACPC_MESSAGE* ReceiveACCommand();
  void ReturnACBuffer(const ACPC_MESSAGE* message, int channel);
  void SendError(int code, int detail);
  void Queue(u16 code, i32 value, const void* data = nullptr, int length = 0);

  // Machine data.
  void ReadMSD();
  int GetProfileIntA(const char* section, const char* key, int def, const char* file);
  int GetProfileStringA(const char* section, const char* key, const char* def, char* buffer, int size,
                        const char* file);
  int GetProfileIntLimit(const char* section, const char* key, int def, const char* file, int min, int max);
  double GetProfileFloatLimit(const char* section, const char* key, double def, const char* file, double min,
                              double max);

  // Reports of the channel state.
  void SendInitCommands();
  void SendRunState(int c);
  void SendStopState(int c);
  void SendStopStart(int c);
  void SendSatzVorlauf(int c);
  void SendSingleStop(int c);
  void SendSingleState(int c);
  void SendDryrunState(int c);
  void SendSkipState(int c);
  void SendOptStopState(int c);
  void SendIpoArt(int c);
  void SendFOverride(int c);
  void SendSOverride(int c);
  void SendMasterSpindle(int c);
  void SendStopMode(int c);
  void SendBetriebsart(int c);
  void SendProgFeed(int c);
  // `spindle` -1: the master spindle.
  void SendProgSpeed(int c, int spindle);
  void SendJogFeed(int c);
  void SendDryrunFeed(int c);
  void SendSpindleState(int c);
  void SendSpindleState(int c, int spindle);
  void SendPCSpeedLimits(int c, bool machine, int axis, int gear, double minimum, double maximum);
  // Group 0: every group 1-35.
  void SendActM(int c, int group);
  void SendAxisPower(int c);
  void CalculateFeed(IPO_DATA* ipo);

  // M functions, spindles and resets.
  int InitSimulation();
  // `spindle` bit 15 suppresses the spindle-state message.
  void ProcessMCode(int c, i16 m, int spindle);
  // A failure is error 0x707A and, unless `resetOnError` is off, a reset.
  void SetMasterSpindle(int c, int spindle, bool resetOnError = true);
  // Kind 0: after an error or a host request; kind 2: program end.
  int Reset(int kind, int c);
  // NC token 214: spindle `spindle` into (on) or out of rotary-axis operation.
  void SwitchAxisOperation(int c, int spindle, bool on, int word);
  // Error `code` with `detail`, then a reset (kind 0) of the channel.
  void Fail(int c, int code, int detail);
  // The slot a spindle or rotary axis uses, when it is connected.
  bool SlotConnected(int c, int slot) const;

  // Host commands.
  void RunHostCommand(const CAcMessage& command);
  void FullReset(int rawChannel);
  void ResetCommand(int kind);
  void StopMotion(int c);
  void StepOverride(bool feed, int value);
  u16 GetNextOvStep(const u16* table, int size, u16 current, int direction);
  void ReferenceApproach(int c, const AcMessageData& d);
  void NcStart(int c);
  void OperatingMode(int c, int value);
  void ProgrammedSpeed(int c, const AcMessageData& d);
  void HostSpeedLimit(int c, int spindle, bool maximum, double value);
  void LimitSpindleSpeedLimit(int c);
  void SingleBlockChanged(int c);

  // Heartbeat steps.
  void RunHostCommands();
  void InterpretNCBlocks();
  void MotionSimulation();
  void CheckSwLimits();

  // Motion.
  void SetAndSendIpoArt(int c, int kind);
  void StepChannel(int c, double dt);
  void ApplyTransformations(int c);
  int PrepareLine(int c, bool rapid);
  // False, with error 0x706D and a reset, for a feed motion without a feed.
  bool HasFeed(int c);
  int PrepareCircle(int c);
  int PrepareHelix(int c);
  int PrepareSpatialCircle(int c);
  int ComputeBasisAndInverse(int c);
  int PrepareThread(int c, int token);
  int SimulateLine(IPO_DATA* ipo, double dt, double feed);
  int SimulateCircle(IPO_DATA* ipo, double dt, double feed);
  void DoSatzFertig(int c);
  int Transmit(double x, double y, double& radius, double& angle);

  // NC blocks.
  bool InterpretBlock(int c, const std::vector<u8>& block);
  // Runs the token at `at`; answers the offset behind it, or -1 when the
  // block ends here.
  int InterpretToken(int c, const AcMessageData& d, int at, bool& consumedSent);
  void TargetPosition(int c, int slot, double value);
  void StartMotion(int c, int kind, int flagBit);
  void SpindleSpeed(int c, int spindle, double value);
  void SwitchTransformation(int c, bool polar, bool on, double dimension);
  void SendGraphicRecord(int c);
  void SendPositions();
  void SendSandF();

  CAcMessageList hostCommands_;
  CAcMessageList acMessages_;
  CNcBlockList ncBlocks_[kMaxChannels];
  SimMachineData msd_{};
  IPO_DATA ipo_[kMaxChannels]{};
  u8 mGroupTable_[100] = {};
  u8 mSecondTable_[100] = {};
  u8 mThirdTable_[18] = {};
  u8 transformationScratch_[32] = {};
  u32 changeFlags_[kMaxChannels] = {};
  u32 changedMGroups_[kMaxChannels] = {};
  i32 toolNumber_[kMaxChannels] = {};
  i32 resetPending_[kMaxChannels] = {};
  i32 graphicRecordPending_[kMaxChannels] = {};
  bool keepSandF_ = false;
  u32 lastMotionTick_ = 0;
  bool motionPrepared_ = false;  // a motion of kind 16-25 in the current block
  CoGrafSimCmdI* graf1_ = nullptr;
  CoGrafSimCmdI* graf2_ = nullptr;
  std::string hostText1_;
  std::string hostText2_;
  // The message handed out by ReceiveACCommand, valid until the next call.
  ACPC_MESSAGE current_;

 private:
  void ReadControlSection(const char* file);
  void ReadChannelSection(int c, const char* file);
  void ReadAxisSection(const char* file);
  void ReadReferenceSection(const char* file);
  void SendState(u16 code, int c, int state);
  void SendDouble(u16 code, int c, double value);
  void SendInitChannel(int c);
  void SendInitTables(int c);
  // The machine axis of slot j of channel c, or kNotConnected.
  u8 MachineAxis(int c, int j) const { return msd_.channel[c].axisConnection[j]; }
};

}  // namespace acemu

// The one entry the host looks up by name: a new controller, or null when
// memory runs out.
extern "C" __attribute__((visibility("default"))) acemu::AcInterfaceII* CreateAcInstance();
