/*
 * Reads each channel's slot-to-axis assignment from the configuration and the machine-data profile
 * file, then publishes axis names, axis types and available-axis masks as host variables named
 * after the instance. It also derives each channel's active flag from its run and stop variables,
 * and resends operating-mode commands held in pendingMode_ once a channel stops being active. A
 * machining time per channel is started by the NC start command, advanced by UpdateMachiningTime
 * while the channel runs, and stored in hundredths of a second. Most functions return at once
 * without vars_ or with a channel outside 0..kMaxChannels-1.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/ac_interface_base.h"
#include "platform/sys/profile.h"

namespace acemu {

namespace {

// Level and kind of the log entry written when no channel is configured.
constexpr int kLogLevel = 100;
constexpr int kLogKind = 2;
// Command codes this base class passes to SendACCommand or reacts to.
constexpr unsigned kCmdAvailableAxes = 0x6800;
constexpr unsigned kCmdNcStart = 0x6814;
constexpr unsigned kCmdOperatingMode = 0x6815;
// Slots 0-5 and 10-15: the spindle slots 6-9 are no channel axes.
constexpr u32 kChannelAxisSlots = 0xFC3F;

// The type values written to .AxisParameter.
enum AxisType { kDiameterAxis = 0, kLinearAxis = 1, kSpindleAxis = 2, kRotaryAxis = 3 };

// The name and type a slot gets when the configuration names no axis for it.
struct SlotDefault {
  const char* name;
  bool spindleOrRotary;  // else: linear or diameter axis
  AxisType type;
};

// Indexed by slot; slots 3-5 have empty default names.
constexpr SlotDefault kSlotDefaults[kAxisSlots] = {
    {"X", false, kLinearAxis},  {"Y", false, kLinearAxis},  {"Z", false, kLinearAxis},
    {"", false, kLinearAxis},   {"", false, kLinearAxis},   {"", false, kLinearAxis},
    {"S1", true, kSpindleAxis}, {"S2", true, kSpindleAxis}, {"S3", true, kSpindleAxis},
    {"S4", true, kSpindleAxis}, {"A", true, kRotaryAxis},   {"C3", true, kRotaryAxis},
    {"C", true, kRotaryAxis},   {"D", true, kRotaryAxis},   {"X2", false, kLinearAxis},
    {"Y2", false, kLinearAxis},
};

// Formats one int into a 40-byte buffer; snprintf cuts longer text.
std::string Numbered(const char* format, int n) {
  char text[40];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// value starts as fallback and is handed to GetInt to fill.
int IntOr(const CoConfiguration& node, const std::string& key, int fallback) {
  int value = fallback;
  node.GetInt(key.c_str(), value);
  return value;
}

bool ValidChannel(int c) { return c >= 0 && c < kMaxChannels; }

}  // namespace

// Host variable names are the instance name followed by a suffix such as ".NcRun".
std::string CAcInterfaceBase::Var(const char* suffix) const { return std::string(instanceName_) + suffix; }

void CAcInterfaceBase::ReadChannelAssignment(const CoConfiguration& instanceNode) {
  // 1. The machine's node; a machine whose name says TURN is a lathe.
  CoConfiguration machine(instanceNode, machineName_.c_str());
  std::string upper = machineName_;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
  // Upper-cased first, so "Turn" matches too.
  bool lathe = upper.find("TURN") != std::string::npos;

  // 2. Channel count, room for three.
  channelCount_ = std::clamp(IntOr(machine, "NcChannels", 1), 0, kMaxChannels);
  // The count is clamped into 0..kMaxChannels before it is published.
  CoSetVar(vars_, Var(".NcChannels"), channelCount_);

  // 3. No channel: the library shows no dialog; the host's log tells the user.
  if (channelCount_ == 0) {
    if (log_) log_->Log(kLogLevel, kLogKind, __FILE__, __LINE__, "Channel assignment table could not be found!!!");
    return;
  }

  // 4. Default of the rotary axis below each channel.
  int below = IntOr(machine, "BelowRotationAxis", 0);
  std::string assignmentFile = MsdFilePath();

  // 5. Each channel's connected slots.
  for (int c = 0; c < channelCount_; ++c) {
    CoConfiguration params(machine, Numbered("AxisParams%d", c).c_str());
    axisNames_[c].assign(kAxisSlots, std::string());
    int available = 0;
    std::string section = Numbered("Channel%d", c);
    // A slot counts only when its profile key gives 0..kAxisSlots-1; the default -1 marks a
    // missing key.
    for (int i = 0; i < kAxisSlots; ++i) {
      int v = plat::GetProfileInt(section.c_str(), Numbered("AxisConnection%02d", i).c_str(), -1,
                                  assignmentFile.c_str());
      if (v < 0 || v >= kAxisSlots) continue;
      // Diameter is the default only for slot 0 on a lathe.
      int diameter = IntOr(params, Numbered("Diam%d", i), i == 0 && lathe ? 1 : 0);
      char name[kNameSize] = {};
      params.GetString(Numbered("Axis%d", i).c_str(), name, sizeof name);
      ReadAxisParameters(c, i, diameter > 0, name);
      // Only slots 0-13 enter the mask: slots 0, 2 and 6 give 0x45.
      if (i <= 13) available |= 1 << i;
    }
    // With slot 7 unnamed, slot 6 is named plain S.
    if (axisNames_[c][7].empty()) {
      axisNames_[c][6].assign(1, 'S');  // not from a literal: g++ 12 warns falsely on that
      CoSetVar(vars_, Var(".AxisName"), c, 6, std::string("S"));
    }
    CoSetVar(vars_, Var(".AvailableChannelAxis"), c, available);
    // A per-channel BelowRotationAxis%d key overrides the machine-wide default.
    CoSetVar(vars_, Var(".BelowRotationAxis"), c, IntOr(machine, Numbered("BelowRotationAxis%d", c), below));
  }
}

// An empty or null name falls back to the slot default. Spindle and rotary slots keep their
// default type; the others become diameter or linear axes by the flag.
void CAcInterfaceBase::ReadAxisParameters(int channel, int slot, bool diameter, const char* name) {
  if (!ValidChannel(channel) || slot < 0 || slot >= kAxisSlots) return;
  const SlotDefault& d = kSlotDefaults[slot];
  std::string axisName = name && *name ? name : d.name;
  // Grows the name list when it is called before ReadChannelAssignment has sized it.
  if (axisNames_[channel].size() < kAxisSlots) axisNames_[channel].resize(kAxisSlots);
  axisNames_[channel][static_cast<size_t>(slot)] = axisName;
  int type = d.spindleOrRotary ? d.type : (diameter ? kDiameterAxis : kLinearAxis);
  CoSetVar(vars_, Var(".AxisName"), channel, slot, axisName);
  CoSetVar(vars_, Var(".AxisParameter"), channel, slot, type);
}

// Active means running and not stopped. Once a channel is inactive, each deferred mode is resent
// as 0x6815 through the virtual SendACCommand, with the channel in the low half and the mode in
// the high half: channel 1 with mode 2 gives 0x20001.
void CAcInterfaceBase::UpdateChannelActive(int channel) {
  if (!vars_ || !ValidChannel(channel)) return;
  int run = 0, stop = 0;
  CoGetVar(vars_, Var(".NcRun"), channel, run);
  CoGetVar(vars_, Var(".NcStop"), channel, stop);
  bool active = run != 0 && stop == 0;
  CoSetVar(vars_, Var(".ChannelActive"), channel, active ? 1 : 0);
  if (active) return;
  for (int k = 0; k < kMaxChannels; ++k) {
    int mode = pendingMode_[k];
    if (mode == -1) continue;
    // Cleared first: the command may find another channel still active and
    // defer itself again.
    pendingMode_[k] = -1;
    SendACCommand(kCmdOperatingMode, k + mode * 65536, 0, nullptr);
  }
}

// True for the first channel whose .ChannelActive reads back non-zero.
bool CAcInterfaceBase::IsAnyChannelActive() {
  if (!vars_) return false;
  for (int k = 0; k < kMaxChannels; ++k) {
    int active = 0;
    if (CoGetVar(vars_, Var(".ChannelActive"), k, active) && active != 0) return true;
  }
  return false;
}

// Two bytes per available channel-axis slot, the slot number and then 0, with spindle slots 6-9
// masked out: 0x47 gives 0,0,1,0,2,0.
void CAcInterfaceBase::SendAvailableChannelAxes(int channel) {
  if (!vars_ || !ValidChannel(channel)) return;
  int available = 0;
  CoGetVar(vars_, Var(".AvailableChannelAxis"), channel, available);
  u32 slots = static_cast<u32>(available) & kChannelAxisSlots;
  u8 data[2 * kAxisSlots];
  int length = 0;
  for (int slot = 0; slot < kAxisSlots; ++slot) {
    if (!(slots & (1u << slot))) continue;
    data[length++] = static_cast<u8>(slot);
    data[length++] = 0;
  }
  SendACCommand(kCmdAvailableAxes, channel, length, data);
}

void CAcInterfaceBase::ResetMachiningTime(int channel) {
  if (!vars_ || !ValidChannel(channel)) return;
  machiningTime_[channel] = 0;
  CoSetVar(vars_, Var(".Bearbeitungszeit"), channel, 0);
}

void CAcInterfaceBase::AddMachiningTime(int channel, double seconds) {
  if (!vars_ || !ValidChannel(channel)) return;
  machiningTime_[channel] += seconds;
  // Stored in hundredths, rounded: 12.345 s gives 1235.
  CoSetVar(vars_, Var(".Bearbeitungszeit"), channel, static_cast<int>(machiningTime_[channel] * 100 + 0.5));
}

// Marks the present moment as the start of the interval being timed.
void CAcInterfaceBase::StartMachiningClock(int channel) {
  AcTime now = AcNow();
  clockStartSeconds_[channel] = now.seconds;
  clockStartMillis_[channel] = now.millis;
}

void CAcInterfaceBase::UpdateMachiningTime(int channel) {
  // Does nothing while the start millis is negative.
  if (!vars_ || !ValidChannel(channel) || clockStartMillis_[channel] < 0) return;
  int run = 0, stop = 0, single = 0;
  CoGetVar(vars_, Var(".NcRun"), channel, run);
  CoGetVar(vars_, Var(".NcStop"), channel, stop);
  CoGetVar(vars_, Var(".SingleStop"), channel, single);
  // Time counts only while the channel runs and is neither stopped nor halted by single stop.
  if (run == 0 || stop != 0 || single != 0) return;
  AcTime now = AcNow();
  // Milliseconds and seconds are subtracted separately: from 10 s 900 ms to 11 s 100 ms gives -0.2
  // + 1 = 0.8 s.
  AddMachiningTime(channel, (now.millis - clockStartMillis_[channel]) * 0.001 +
                                static_cast<double>(now.seconds - clockStartSeconds_[channel]));
  clockStartSeconds_[channel] = now.seconds;
  clockStartMillis_[channel] = now.millis;
}

// Reacts only to NC start. The machining time is reset unless the channel already runs or its
// .NcRun cannot be read, and the clock restarts in either case. Always answers true.
bool CAcInterfaceBase::SendACCommand(unsigned code, int value, int, const u8*) {
  if (code != kCmdNcStart || !vars_) return true;
  int c = value & 0xFFFF;
  if (!ValidChannel(c)) return true;
  int run = 0;
  if (!CoGetVar(vars_, Var(".NcRun"), c, run) || run == 0) ResetMachiningTime(c);
  StartMachiningClock(c);
  return true;
}

}  // namespace acemu
