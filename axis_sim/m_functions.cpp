// M functions, spindles and the initial state of the channels.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"

namespace acemu {

namespace {

struct MGroup {
  int group;
  std::initializer_list<int> numbers;
};

// Maps M numbers to modal groups; numbers not listed get group 0. M30 is in group 3, M3 to M5 in
// group 1.
const MGroup kMGroupRows[] = {
    {3, {0, 1, 2, 17, 30, 98, 99}}, {1, {3, 4, 5, 19}}, {5, {6}},       {4, {8, 9}},      {7, {20, 21}},
    {8, {23, 24}},                  {6, {25, 26}},      {10, {27}},     {2, {38, 39}},    {9, {50, 51}},
    {13, {52, 53, 54}},             {14, {55, 56}},     {15, {57, 58}}, {16, {65}},       {12, {71, 72}},
    {11, {90, 91, 92, 93}},
};

// These two tables start at 1 for every entry and are cleared only for the numbers listed.
constexpr int kNotInSecondTable[] = {0, 1, 2, 6, 17, 19, 30, 70, 98, 99};
constexpr int kNotInThirdTable[] = {3, 5, 10, 16, 17};
constexpr int kSpindleSlot = 6;
constexpr int kMAxisOperationOn = 52;
constexpr int kMAxisOperationOff = 53;
constexpr u16 kTokenAxisOperation = 214;
constexpr u16 kTokenEnd = 150;

// The active M of each group at start, indexed by group; -1 means none, and group 1 starts at M5
// and group 13 at M53.
constexpr i16 kInitialM[kMGroups] = {-1, 5, 39, -1, 9, -1, 25, 20, 23, 50, -1, 90, 72, 53, 55, 57, -1, -1};

}  // namespace

int CACemu::InitSimulation() {
  // The M tables.
  std::fill(std::begin(mGroupTable_), std::end(mGroupTable_), 0);
  for (const MGroup& g : kMGroupRows) {
    for (int m : g.numbers) mGroupTable_[m] = static_cast<u8>(g.group);
  }
  std::fill(std::begin(mSecondTable_), std::end(mSecondTable_), 1);
  for (int m : kNotInSecondTable) mSecondTable_[m] = 0;
  std::fill(std::begin(mThirdTable_), std::end(mThirdTable_), 1);
  for (int n : kNotInThirdTable) mThirdTable_[n] = 0;

  // Each channel in use.
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    const SimChannelData& ch = msd_.channel[c];
    ipo.ipoKind = kIpoIdle;
    ipo.channel = static_cast<i16>(c);
    ipo.feedOverride = 1000;
    ipo.speedOverride = 1000;
    ipo.run = ipo.stop = ipo.single = ipo.singleStop = ipo.singleStopRequest = 0;
    ipo.dryrun = ipo.blockSkip = ipo.optionalStop = ipo.blockSearch = ipo.programEnd = 0;
    ipo.rapidFeed = ch.rapidFeed;
    ipo.jogFeed = ch.jogFeed;
    ipo.maximumFeed = ch.maximumFeed;
    for (int s = 0; s < kSpindles; ++s) {
      // Spindle s is taken from slot 6 + s; each gear's host limits start at the machine limits,
      // or 0 for an unconnected spindle.
      u8 axis = ch.axisConnection[6 + s];
      for (int g = 0; g < kGears; ++g) {
        bool connected = axis < kMachineAxes;
        ipo.hostMaxSpeed[s][g] = connected ? msd_.axis[axis].maxSpeed[g] : 0;
        ipo.hostMinSpeed[s][g] = connected ? msd_.axis[axis].minSpeed[g] : 0;
      }
    }
    ipo.connectedMask = ch.connectedMask;
    for (int j = 0; j < kSlots; ++j) {
      u8 axis = ch.axisConnection[j];
      if (axis >= kMachineAxes) continue;
      // Connected slots start at their machine axis's reference value.
      ipo.actual[j] = ipo.target[j] = msd_.axis[axis].refValue;
    }
    std::copy(std::begin(kInitialM), std::end(kInitialM), ipo.activeM);
  }
  // The first step after set-up must not move by the whole time since the
  // tick counter started.
  lastMotionTick_ = AcTickCount();
  return 1;
}

bool CACemu::SlotConnected(int c, int slot) const {
  // The slot range is checked before the shift, so out-of-range slots never reach the mask.
  return slot >= 0 && slot < kSlots && MachineAxis(c, slot) < kSlots && (ipo_[c].connectedMask & (1u << slot));
}

void CACemu::Fail(int c, int code, int detail) {
  // Every failure reports the error, then resets the channel with kind 0.
  SendError(code, detail);
  Reset(0, c);
}

// Steps as numbered.
void CACemu::ProcessMCode(int c, i16 m, int spindleArg) {
  IPO_DATA& ipo = ipo_[c];
  // Bit 15 of the spindle argument suppresses the spindle state report; the low 15 bits name the
  // spindle: 0x8001 is spindle 1, suppressed.
  bool suppress = (spindleArg & 0x8000) != 0;
  int s = spindleArg & 0x7FFF;
  bool validSpindle = s < kSpindles;
  // 1. Group and program end.
  int group = m >= 0 && m <= 99 ? mGroupTable_[m] : 0;
  if (group >= 1 && group <= 35) {
    // changedMGroups_ records the group even when it is too large for activeM.
    if (group < kMGroups) ipo.activeM[group] = m;
    if (m == 30) ipo.programEnd = 1;
    changedMGroups_[c] |= 1u << group;
  }
  // 2. Messages.
  u8 data[4];
  plat::PutU16(data, static_cast<u16>(group));
  plat::PutI16(data + 2, m);
  // Message 0x837 goes only for the master spindle or M numbers of 128 and above; 0x855 carries
  // the spindle in its high half for M numbers below 128.
  if (s == ipo.masterSpindle || m >= 128) Queue(0x837, c, data, 4);
  if (m < 128) Queue(0x855, c + static_cast<i32>(static_cast<u32>(s) << 16), data, 4);
  // An invalid spindle still sends its messages but changes no spindle state.
  if (!validSpindle) return;
  int slot = kSpindleSlot + s;
  u8 axis = MachineAxis(c, slot);
  // 3. Back from axis operation.
  bool spindleM = m == 3 || m == 4 || m == 5 || (m >= 41 && m <= 45);
  // A spindle M ends axis operation; a rotary machine axis becomes a spindle again, even after
  // failing with 0x7080 for motion still pending on that slot.
  if (ipo.axisOperation[s] && spindleM) {
    if (axis < kMachineAxes && msd_.axis[axis].axisType == kAxisRotary) {
      if (ipo.pendingMask & (1u << slot)) Fail(c, 0x7080, m);
      msd_.axis[axis].axisType = kAxisSpindle;
    }
    ipo.axisOperation[s] = 0;
  }
  // 4. to 7.
  switch (m) {
    case 3:
    case 4:
    case 5:
      // M3 and M4 need a spindle-typed machine axis; M5 is accepted on any slot.
      if (m != 5 && (axis >= kMachineAxes || msd_.axis[axis].axisType != kAxisSpindle)) {
        Fail(c, 0x7081, m);
        return;
      }
      ipo.spindleDirection[s] = static_cast<i16>(m == 3 ? 1 : m == 4 ? -1 : 0);
      if (!suppress) SendSpindleState(c, s);
      return;
    case 0:
      ipo.spindleDirection[s] = 0;
      SendSpindleState(c, s);
      // M0 stops the spindle and the program.
      ipo.stop = 1;
      SendStopState(c);
      return;
    case 1:
      // M1 stops only with optional stop on or in graphic host mode.
      if (!ipo.optionalStop && !graphicHostMode_) return;
      ipo.stop = 1;
      SendStopState(c);
      return;
    case kMAxisOperationOn:
    case kMAxisOperationOff: {
      // A 10-byte token block (axis operation, spindle, on or off, 0, end) is pushed to the front,
      // so it runs before the blocks already queued.
      std::vector<u8> block(10);
      plat::PutU16(block.data(), kTokenAxisOperation);
      plat::PutU16(block.data() + 2, static_cast<u16>(s));
      plat::PutU16(block.data() + 4, m == kMAxisOperationOn ? 1 : 0);
      plat::PutU16(block.data() + 6, 0);
      plat::PutU16(block.data() + 8, kTokenEnd);
      ncBlocks_[c].push_front(std::move(block));
      return;
    }
    default: return;
  }
}

void CACemu::SwitchAxisOperation(int c, int s, bool on, int word) {
  IPO_DATA& ipo = ipo_[c];
  if (s < 0 || s >= kSpindles) {
    Fail(c, 0x705C, s);
    return;
  }
  // The word is stored before the connection checks, so it stays even if the switch fails.
  ipo.axisOperation[s] = static_cast<i16>(word);
  int slot = kSpindleSlot + s;
  if (!SlotConnected(c, slot)) {
    Fail(c, 0x707E, s);
    return;
  }
  SimAxisData& axis = msd_.axis[MachineAxis(c, slot)];
  // A spindle already in the requested state needs nothing.
  if (axis.axisType == (on ? kAxisRotary : kAxisSpindle)) return;
  int rotarySlot = msd_.channel[c].roundaxisForSpindle[s];
  if (rotarySlot >= kSlots || !(ipo.connectedMask & (1u << rotarySlot))) {
    Fail(c, 0x707E, s);
    return;
  }
  // Switching on stops the spindle, connects the round-axis slot to the spindle's machine axis and
  // starts it at position 0.
  if (on) {
    ipo.spindleDirection[s] = 0;
    axis.axisType = kAxisRotary;
    msd_.channel[c].axisConnection[rotarySlot] = MachineAxis(c, slot);
    ipo.actual[rotarySlot] = 0;
    return;
  }
  // Switching off fails while motion is pending on the round-axis slot.
  if (ipo.pendingMask & (1u << rotarySlot)) {
    Fail(c, 0x7080, s);
    return;
  }
  axis.axisType = kAxisSpindle;
}

// Steps as numbered.
void CACemu::SetMasterSpindle(int c, int s, bool resetOnError) {
  IPO_DATA& ipo = ipo_[c];
  // 1. The spindle must exist.
  if (s < 0 || s >= kSpindles || !SlotConnected(c, kSpindleSlot + s)) {
    SendError(0x707A, s);
    if (resetOnError) Reset(0, c);
    return;
  }
  // 2. A turning master spindle under constant surface speed keeps its speed
  // as a fixed one.
  int m = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
  // Example: old speed 100, override 1000 and radius 0.5 give 100 / π, about 31.8; a radius near 0
  // or an override of 0 gives the gear maximum with the old sign.
  if (s != m && ipo.spindleDirection[m] != 0 && ipo.constantSurfaceSpeed) {
    int g = std::clamp<int>(ipo.gear[kSpindleSlot + m], 0, kGears - 1);
    double max = ipo.hostMaxSpeed[m][g];
    double radius = std::fabs(ipo.actual[0] - ipo.cssZeroPosition);
    double old = ipo.progSpeed[m];
    double speed = std::copysign(max, old);
    if (radius > 1e-7 && ipo.speedOverride != 0) {
      speed = old * 1000 / ipo.speedOverride / (radius * 2 * std::numbers::pi);
      if (std::fabs(speed) > max) speed = std::copysign(max, speed);
    }
    ipo.constantSurfaceSpeed = 0;
    ipo.progSpeed[m] = speed;
    SendProgSpeed(c, m);
  }
  // 3. The speed limit within the new spindle's range.
  ipo.masterSpindle = s;
  // masterSpindle is set before this call, so the limit is clamped to the new spindle's gear
  // range.
  LimitSpindleSpeedLimit(c);
  // 4. The new master spindle.
  SendMasterSpindle(c);
}

void CACemu::LimitSpindleSpeedLimit(int c) {
  IPO_DATA& ipo = ipo_[c];
  int s = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
  int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
  // As in ProgrammedSpeed, the upper bound is never below the lower one.
  ipo.spindleSpeedLimit = std::clamp(ipo.spindleSpeedLimit, ipo.hostMinSpeed[s][g],
                                     std::max(ipo.hostMinSpeed[s][g], ipo.hostMaxSpeed[s][g]));
  SendDouble(0x811, c, ipo.spindleSpeedLimit);
}

// Steps as numbered. The master spindle of a reset never resets again, so a
// machine without spindle 0 does not reset for ever.
int CACemu::Reset(int kind, int c) {
  bool valid = c >= 0 && c < kMaxChannels;
  // 1. Queued host commands go.
  hostCommands_.clear();
  // 2. Master spindle 0.
  if (valid && !(keepSandF_ && kind == 2)) SetMasterSpindle(c, 0, false);
  // 3. Any reset but a program end runs as host command 0x6004.
  if (kind != 2 || !valid) {
    for (int k = 0; k < kMaxChannels; ++k) resetPending_[k] = 1;
    if (valid) graphicRecordPending_[c] = 1;
    return SendACCommand(0x6004, kind, 0, nullptr) ? 1 : 0;
  }
  // 4. Program end.
  IPO_DATA& ipo = ipo_[c];
  // A program end resets only this channel, sending its number with message 13 and kind 2.
  resetPending_[c] = 1;
  u8 data[4];
  plat::PutI32(data, c);
  Queue(13, 2, data, 4);
  if (!keepSandF_) {
    ipo.progFeed = 0;
    ipo.ipoFeed = 0;
    SendProgFeed(c);
    for (int s = 0; s < kSpindles; ++s) {
      u8 axis = MachineAxis(c, kSpindleSlot + s);
      if (axis >= kMachineAxes) continue;
      // Without keepSandF_, every connected spindle axis returns to spindle type and stops.
      msd_.axis[axis].axisType = kAxisSpindle;
      ipo.progSpeed[s] = 0;
      ipo.actualSpeed[s] = 0;
      SendProgSpeed(c, s);
    }
    SendSandF();
  }
  // The feed reports are cleared even when keepSandF_ keeps S and F.
  ipo.feedPerMinute = 0;
  ipo.feedPerRevolutionReport = 0;
  return 1;
}

}  // namespace acemu
