/*
 * Sets up and tears down the state shared by every axis-controller object, and turns the PLC alarm
 * and message bits into host alarms. SetupBase must run first: it stores the host services, copies
 * the names, reads three configuration texts, builds the machine folder, clears the seen PLC bits
 * and clocks, opens the PLC text file and reads the channel assignment. UpdatePlcAlarms and
 * UpdatePlcMessages then compare each report with the bits seen before and raise or clear one host
 * alarm per changed bit. Close releases the text file and clears the configuration strings.
 */
#include "axis_sim/ac_interface_base.h"

#include <cstring>

namespace acemu {

namespace {

// Bit b of byte n becomes number base + 8n + b; for example, alarm byte 2 bit 3 is 6019 and
// message byte 0 bit 0 is 7000.
constexpr int kPlcAlarmBase = 6000;
constexpr int kPlcMessageBase = 7000;
// Passed unchanged to the host log as its level and kind.
constexpr int kLogLevel = 100;
constexpr int kLogKind = 2;

// Copies at most 19 characters and always ends the array with a NUL. A null source gives an empty
// name.
void CopyName(char (&to)[kNameSize], const char* from) {
  std::strncpy(to, from ? from : "", kNameSize - 1);
  to[kNameSize - 1] = '\0';
}

// A configuration text of at most `max` characters; empty when absent.
std::string ReadText(const CoConfiguration& node, const char* key, int max) {
  // Holds max characters plus the NUL, for example 16 bytes for MachineName. Returning c_str()
  // cuts the string at the first NUL, so the unused tail is dropped.
  std::string buffer(static_cast<size_t>(max) + 1, '\0');
  node.GetString(key, buffer.data(), max + 1);
  return buffer.c_str();
}

}  // namespace

CAcInterfaceBase::CAcInterfaceBase() = default;
CAcInterfaceBase::~CAcInterfaceBase() = default;

// Steps as numbered: the order matters, since the PLC text file is found
// through the machine folder and the channel assignment through the node.
bool CAcInterfaceBase::SetupBase(const CoConfiguration& cfg, const char* name, const char* target,
                                 CoCommandI* cmd, CoGrafSimCmdI*, CoDataAccessI* data, CoVarDictionaryI* vars,
                                 CoIntlI* intl, CoLogI* log) {
  // 1. Services and identity.
  cmd_ = cmd;
  data_ = data;
  vars_ = vars;
  intl_ = intl;
  log_ = log;
  CopyName(instanceName_, name);
  CopyName(targetName_, target);
  // Events go to the target only when a target name was given and a command interface exists, so
  // TargetEvent needs no null check of its own.
  notifyTarget_ = targetName_[0] != '\0' && cmd_ != nullptr;

  // 2. The instance's configuration.
  CoConfiguration instance(cfg, instanceName_);
  // Longest texts kept: 127, 15 and 7 characters.
  configFolder_ = ReadText(instance, "AcConfigPath", 127);
  machineName_ = ReadText(instance, "MachineName", 15);
  language_ = ReadText(instance, "Language", 7);

  // 3. Machine folder.
  machineFolder_ = configFolder_;
  // Adds a backslash only when one is missing: folder "Cfg" and machine "M1" give "Cfg\M1". An
  // empty folder gives "\M1".
  if (machineFolder_.empty() || machineFolder_.back() != '\\') machineFolder_ += '\\';
  machineFolder_ += machineName_;

  // 4. One channel until the assignment says more; no PLC bit seen.
  channelCount_ = 1;
  // With nothing seen, the first PLC report raises every bit that is set in it.
  std::memset(plcAlarmBits_, 0, sizeof plcAlarmBits_);
  std::memset(plcMessageBits_, 0, sizeof plcMessageBits_);

  // 5. Only a real controller has PLC texts.
  if (GetSimulationType() != kAcEmuSimulated) OpenPlcTextFile();

  // 6. Ready state and clocks.
  readyLow_ = false;
  readyHigh_ = false;
  // Raised PLC alarms are acknowledged until message 0x15 turns acknowledging off.
  alarmAcknowledge_ = true;
  for (int c = 0; c < kMaxChannels; ++c) {
    machiningTime_[c] = 0;
    // -1 marks a clock that has not started.
    clockStartSeconds_[c] = -1;
    clockStartMillis_[c] = -1;
  }
  messagePending_ = 0;
  messagePendingSpare_ = 0;

  // 7. Channel and axis assignment.
  if (vars_) ReadChannelAssignment(instance);
  return true;
}

void CAcInterfaceBase::OpenPlcTextFile() {
  plcTextFile_.reset();
  // For example, "Cfg\M1" and language "DE" give "Cfg\M1\0DE.ptb".
  std::string path = machineFolder_ + "\\0" + language_ + ".ptb";
  auto file = std::make_unique<CPlcTextFile>(path.c_str());
  // The old file was reset first, so a failed open leaves no file and every PLC text lookup
  // answers empty.
  if (file->IsValid()) {
    plcTextFile_ = std::move(file);
    return;
  }
  // The library shows no dialog of its own: the host's log tells the user.
  if (log_) log_->Log(kLogLevel, kLogKind, __FILE__, __LINE__, "Could not open PLC text file!\n");
}

void CAcInterfaceBase::Close() {
  plcTextFile_.reset();
  for (CoStringArray& names : axisNames_) names.clear();
  configFolder_.clear();
  machineName_.clear();
  language_.clear();
  machineFolder_.clear();
}

bool CAcInterfaceBase::GetExtendedInfo(int, int&, int&) { return false; }
bool CAcInterfaceBase::ReservedQuery(int, int, int) { return false; }

AcEmuType CAcInterfaceBase::GetSimulationType() {
  return readyLow_ && readyHigh_ ? kAcEmuControllerReady : kAcEmuControllerNotReady;
}

// XOR with the seen byte finds the changed bits. Each changed bit is raised with its text or
// cleared under the source "<instance>_PLC". For example, seen 0x01 and new 0x02 at alarm byte 0
// clear 6000, raise 6001 and answer true. A null report changes nothing and answers false.
bool CAcInterfaceBase::UpdatePlcBits(const u8* bits, u8* seen, int base, int alarmClass) {
  if (!bits) return false;
  std::string source = std::string(instanceName_) + "_PLC";
  bool raised = false;
  for (int byte = 0; byte < kPlcBitBytes; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      u8 mask = static_cast<u8>(1u << bit);
      if (((bits[byte] ^ seen[byte]) & mask) == 0) continue;
      int number = base + 8 * byte + bit;
      bool on = (bits[byte] & mask) != 0;
      raised = raised || on;
      // Without a command interface the seen bits and the answer are still updated.
      if (!cmd_) continue;
      if (on) {
        cmd_->SetAlarm(source.c_str(), alarmClass, number, GetMessageText(number).c_str(), kAlarmRaise, 0);
      } else {
        cmd_->SetAlarm(source.c_str(), alarmClass, number, "", kAlarmClear, 0);
      }
    }
    // Stored per byte, after its eight bits have been compared.
    seen[byte] = bits[byte];
  }
  return raised;
}

bool CAcInterfaceBase::UpdatePlcAlarms(const u8 bits[kPlcBitBytes]) {
  return UpdatePlcBits(bits, plcAlarmBits_, kPlcAlarmBase, kAlarmClassError);
}

void CAcInterfaceBase::UpdatePlcMessages(const u8 bits[kPlcBitBytes]) {
  UpdatePlcBits(bits, plcMessageBits_, kPlcMessageBase, kAlarmClassMessage);
}

std::string CAcInterfaceBase::GetPlcAlarmText(unsigned index) {
  return plcTextFile_ ? plcTextFile_->GetText(index, kTextPlcAlarm) : std::string();
}

std::string CAcInterfaceBase::GetPlcMessageText(unsigned index) {
  return plcTextFile_ ? plcTextFile_->GetText(index, kTextPlcMessage) : std::string();
}

}  // namespace acemu
