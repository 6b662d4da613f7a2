// Host commands: SendACCommand only queues them; the next heartbeat runs
// them oldest first. Every value carries the channel in its low half (a
// channel the machine does not have addresses channel 0) and a signed
// parameter h in its high half.
#include <algorithm>
#include <cmath>

#include "axis_sim/acemu.h"

namespace acemu {

namespace {

constexpr int kSpindleSlot = 6;
constexpr int kStopAfterSearch = 90;

// Commands that switch a channel flag: toggle, on, off.
struct SwitchCommand {
  unsigned toggle;
  i32 IPO_DATA::*flag;
  void (CACemu::*report)(int);
};

}  // namespace

// Each command is taken off the queue before it runs, so that a reset inside
// it may empty the queue.
void CACemu::RunHostCommands() {
  while (!hostCommands_.empty()) {
    // Commands queued while one runs, such as the 0x6004 that Reset posts, join the back of the
    // queue and run in this same loop.
    std::unique_ptr<CAcMessage> command = std::move(hostCommands_.front());
    hostCommands_.pop_front();
    RunHostCommand(*command);
  }
}

void CACemu::RunHostCommand(const CAcMessage& command) {
  // Example: value 0xFFFF0001 with two channels gives raw 1, c 1 and h -1; value 0x00050002 gives
  // raw 2, which falls back to channel 0, and h 5.
  int raw = command.value & 0xFFFF;
  int c = raw < channelCount_ ? raw : 0;
  int h = static_cast<i16>(static_cast<u32>(command.value) >> 16);
  AcMessageData d(command.data.data(), static_cast<int>(command.data.size()));
  IPO_DATA& ipo = ipo_[c];

  // Each entry covers three codes: the toggle code toggles the flag, toggle + 1 sets it and toggle
  // + 2 clears it; 0x680E, for example, sets dryrun.
  static const SwitchCommand kSwitches[] = {
      {0x680D, &IPO_DATA::dryrun, &CACemu::SendDryrunState},
      {0x6816, &IPO_DATA::blockSkip, &CACemu::SendSkipState},
      {0x6819, &IPO_DATA::optionalStop, &CACemu::SendOptStopState},
  };
  for (const SwitchCommand& sw : kSwitches) {
    if (command.code < sw.toggle || command.code > sw.toggle + 2) continue;
    i32& flag = ipo.*sw.flag;
    int before = flag;
    // A toggle always reports; a set or clear reports only on a change, so 0x680E on a channel
    // already in dry run sends nothing.
    flag = command.code == sw.toggle ? !flag : command.code == sw.toggle + 1 ? 1 : 0;
    if (command.code == sw.toggle || flag != before) (this->*sw.report)(c);
    // A matched switch code ends here and never reaches the switch below.
    return;
  }

  switch (command.code) {
    // The unclamped raw value is passed, so a channel the machine lacks resets every channel
    // instead of channel 0.
    case 0x5000: FullReset(raw); return;
    case 0x5801:
      ipo.spindleSpeedLimit = d.F64(0);
      // The limit is clamped and reported only when the master spindle's slot is connected;
      // otherwise it is stored as sent and nothing is reported.
      if (SlotConnected(c, kSpindleSlot + std::clamp(ipo.masterSpindle, 0, kSpindles - 1))) {
        LimitSpindleSpeedLimit(c);
      }
      return;
    case 0x5802:
      // Capped by the channel's rapid feed, as when the machine data is read.
      ipo.dryrunFeed = std::min(d.F64(0), msd_.channel[c].rapidFeed);
      SendDryrunFeed(c);
      return;
    case 0x5808:
    // h selects the spindle; 0x5809 sets its maximum and 0x5808 its minimum for the current gear.
    case 0x5809: HostSpeedLimit(c, h, command.code == 0x5809, d.F64(0)); return;
    case 0x580A:
    case 0x6810:
      // Byte 8 picks the feed kind: absent or 0 means per minute, 1 per revolution, and any other
      // value leaves the flag as it was.
      if (d.Length() < 9 || d.U8(8) == 0) ipo.feedPerRevolution = 0;
      if (d.Length() >= 9 && d.U8(8) == 1) ipo.feedPerRevolution = 1;
      ipo.jogFeed = d.F64(0);
      // Only a per-minute jog feed is held to the channel's jog maximum.
      if (!ipo.feedPerRevolution) ipo.jogFeed = std::min(ipo.jogFeed, msd_.channel[c].jogFeedMax);
      SendJogFeed(c);
      return;
    // The whole command value becomes the reset kind that ResetCommand queues with message 13.
    case 0x6004: ResetCommand(command.value); return;
    case 0x6014: Queue(28, 0); return;
    case 0x6800:
      // Jog requests are dropped while a program runs unstopped or a reference approach is under
      // way.
      if ((ipo.run && !ipo.stop) || ipo.ipoKind == kIpoReference) return;
      // The payload holds byte pairs (slot, direction); a trailing odd byte is ignored.
      for (int at = 0; at + 2 <= d.Length(); at += 2) {
        int slot = d.I8(at), dir = d.I8(at + 1);
        if (slot < 0 || slot >= kSlots) continue;
        u32 bit = 1u << slot;
        // Both bits are cleared first, so direction 0 ends jogging of that slot and a new sign
        // replaces the old one; pair {2, -1} sets bit 4 of jogNegative.
        ipo.jogPositive &= ~bit;
        ipo.jogNegative &= ~bit;
        if (dir > 0) ipo.jogPositive |= bit;
        if (dir < 0) ipo.jogNegative |= bit;
      }
      return;
    case 0x6801:
    // The full value is passed because StepOverride reads its sign as well as h.
    case 0x6802: StepOverride(command.code == 0x6801, command.value); return;
    case 0x6803: {
      // Each set bit of the mask places that slot at its machine axis's reference value; slots
      // without a machine axis are skipped.
      u32 mask = d.U32(0);
      for (int j = 0; j < kSlots; ++j) {
        u8 axis = MachineAxis(c, j);
        if (!(mask & (1u << j)) || axis >= kMachineAxes) continue;
        ipo.actual[j] = ipo.target[j] = msd_.axis[axis].refValue;
        ipo.movedMask |= 1u << j;
        ipo.movingPositive |= 1u << j;
      }
      return;
    }
    case 0x6806:
      toolNumber_[c] = h;
      // The tool number rides in the high half: c 1 and h 7 give 0x00070001.
      Queue(0x80C, c + static_cast<i32>(static_cast<u32>(h) << 16));
      return;
    case 0x6807: ReferenceApproach(c, d); return;
    case 0x6809:
      ipo.single = !ipo.single;
      SingleBlockChanged(c);
      return;
    case 0x680A:
      // Setting goes through SingleBlockChanged, which may request a single stop; clearing at
      // 0x680B only reports.
      ipo.single = 1;
      SingleBlockChanged(c);
      return;
    case 0x680B:
      ipo.single = 0;
      SendSingleState(c);
      return;
    case 0x680C:
      ipo.stop = 1;
      SendStopState(c);
      return;
    case 0x6811: ProgrammedSpeed(c, d); return;
    // The spindle word comes from the first two payload bytes, else the master spindle; bit 15 of
    // that word suppresses the spindle state report.
    case 0x6813: ProcessMCode(c, static_cast<i16>(h), d.Length() >= 2 ? d.U16(0) : ipo.masterSpindle); return;
    case 0x6814: NcStart(c); return;
    case 0x6815: OperatingMode(raw, command.value); return;
    case 0x6826: SetMasterSpindle(c, h); return;
    default: return;
  }
}

// Steps as the command is described: the addressed channel, or every
// channel for a value outside the channels.
void CACemu::FullReset(int raw) {
  // Commands queued behind this one are dropped too, since the loop in RunHostCommands has already
  // taken this one off the queue.
  hostCommands_.clear();
  bool single = raw < channelCount_;
  for (int c = single ? raw : 0; c < (single ? raw + 1 : channelCount_); ++c) {
    IPO_DATA& ipo = ipo_[c];
    resetPending_[c] = 0;
    ipo.programEnd = ipo.singleStop = ipo.singleStopRequest = 0;
    ipo.singleSuppression = 0;
    freeBlocks_[c] = kFreeBlocksAtStart;
    // The run and stop states are reported only when they change.
    if (ipo.run) {
      ipo.run = 0;
      SendRunState(c);
    }
    // An active transformation gives the spindle slot's machine axis back its spindle type and
    // sets master spindle 0 directly, with no report.
    if (ipo.transmitActive || ipo.tracylActive) {
      u8 axis = MachineAxis(c, kSpindleSlot);
      if (axis < kMachineAxes) msd_.axis[axis].axisType = kAxisSpindle;
      ipo.transmitActive = ipo.tracylActive = 0;
      ipo.masterSpindle = 0;
    }
    if (ipo.stop) {
      ipo.stop = 0;
      SendStopState(c);
    }
    ncBlocks_[c].clear();
    // Feed and speed are kept only for a single-channel reset with keepSandF_ set; a reset of all
    // channels always clears them.
    if (!(keepSandF_ && single)) {
      ipo.feedPerRevolution = ipo.constantSurfaceSpeed = 0;
      ipo.progFeed = 0;
      SendProgFeed(c);
      // Group 1 holds M3, M4, M5 and M19; the speeds are zeroed and reported only when it was not
      // already M5.
      if (ipo.activeM[1] != 5) {
        ipo.activeM[1] = 5;
        for (int s = 0; s < kSpindles; ++s) {
          ipo.progSpeed[s] = 0;
          SendProgSpeed(c, s);
        }
        SendActM(c, 1);
      }
    }
    ncBlocks_[c].clear();
    if (ipo.ipoKind != kIpoIdle) {
      ipo.ipoKind = kIpoIdle;
      SendIpoArt(c);
    }
    // Connected slots stop where they stand and are marked as moved.
    for (int j = 0; j < kSlots; ++j) {
      if (!(ipo.connectedMask & (1u << j))) continue;
      ipo.target[j] = ipo.actual[j];
      ipo.movedMask |= 1u << j;
    }
    // Each reset channel gets message 0x800 with a payload of -1.
    u8 data[4];
    plat::PutI32(data, -1);
    Queue(0x800, c, data, 4);
  }
}

// No axis moves after a reset: the motion ends where the axes stand.
void CACemu::StopMotion(int c) {
  IPO_DATA& ipo = ipo_[c];
  std::copy(std::begin(ipo.actual), std::end(ipo.actual), std::begin(ipo.target));
  ipo.pendingMask = 0;
  SetAndSendIpoArt(c, kIpoIdle);
}

void CACemu::ResetCommand(int kind) {
  // Unlike a program end in Reset, which sends the channel number, this reset sends an all-ones
  // payload with message 13.
  u8 all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  Queue(13, kind, all, 4);
  std::fill(std::begin(transformationScratch_), std::end(transformationScratch_), 0);
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    const SimChannelData& ch = msd_.channel[c];
    // Every configured channel is flagged, whichever channel the command named.
    resetPending_[c] = 1;
    graphicRecordPending_[c] = 1;
    ipo.programEnd = 0;
    ipo.jogPositive = ipo.jogNegative = 0;
    ipo.referenceSlot = 0;
    ipo.movingPositive = ipo.movingNegative = 0;
    ipo.progFeed = ipo.ipoFeed = 0;
    ipo.feedPerRevolution = ipo.constantSurfaceSpeed = ipo.blockSearch = 0;
    ipo.transmitActive = ipo.tracylActive = 0;
    StopMotion(c);
    SendSatzVorlauf(c);
    SendProgFeed(c);
    for (int s = 0; s < kSpindles; ++s) {
      u8 axis = MachineAxis(c, kSpindleSlot + s);
      // A spindle slot whose machine axis is not in spindle type is given that type back and M53
      // is run through ProcessMCode.
      if (axis < kMachineAxes && msd_.axis[axis].axisType != kAxisSpindle) {
        msd_.axis[axis].axisType = kAxisSpindle;
        ProcessMCode(c, 53, 0);
      }
      ipo.spindleDirection[s] = 0;
      ipo.progSpeed[s] = 0;
      SendProgSpeed(c, s);
    }
    SendSpindleState(c);
    u8 spindleAxis = MachineAxis(c, kSpindleSlot);
    bool transformable = spindleAxis < kMachineAxes && (msd_.axis[spindleAxis].axisType == kAxisRotary ||
                                                        msd_.axis[spindleAxis].axisType == kAxisSpindle);
    if (ipo.transmitAvailable) {
      // A channel whose spindle slot cannot take TRANSMIT skips the rest of its loop, tracyl and
      // master spindle included.
      if (!transformable) continue;
      msd_.axis[spindleAxis].axisType = kAxisSpindle;
      // transmitActive was cleared above, so the high half of this message is 0.
      Queue(0x857, c + (ipo.transmitActive << 16));
    }
    if (ipo.tracylAvailable) {
      int slot = ch.tracylRoundAxis;
      // As above, a tracyl round-axis slot without a machine axis ends this channel's loop early.
      if (slot >= kSlots || MachineAxis(c, slot) >= kMachineAxes) continue;
      if (slot == 12) msd_.axis[MachineAxis(c, slot)].axisType = kAxisSpindle;
      Queue(0x858, c + (ipo.tracylActive << 16));
    }
    // Master spindle 0 is set with no reset on error.
    SetMasterSpindle(c, 0, false);
  }
}

// Override stepping: h is the new override, or a negative value steps
// through the channel's table (h -1 down, anything else up).
void CACemu::StepOverride(bool feed, int value) {
  // The override runs over every channel, not only the addressed one.
  int h = static_cast<i16>(static_cast<u32>(value) >> 16);
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    u16& override = feed ? ipo.feedOverride : ipo.speedOverride;
    // A non-negative value sets h directly; example: 0x03E80000 sets 1000.
    if (value >= 0) {
      override = static_cast<u16>(h);
    } else {
      const SimChannelData& ch = msd_.channel[c];
      u16 next = feed ? GetNextOvStep(ch.feedOverrideTable, kFeedOverrides, override, h)
                      : GetNextOvStep(ch.speedOverrideTable, kSpeedOverrides, override, h);
      // No further step ends the whole loop: channels already stepped keep their new value, later
      // ones are left as they were.
      if (next & 0x8000) return;
      override = next;
    }
    if (feed) {
      SendFOverride(c);
    } else {
      SendSOverride(c);
    }
  }
}

// The next step of an override table; 0xFFFF for none.
u16 CACemu::GetNextOvStep(const u16* table, int size, u16 current, int direction) {
  // Down: the entry before the first one not below the current value; with table {0, 1000} and
  // 1000 this yields 0, and from 0 it stays 0.
  if (direction == -1) {
    for (int n = 0; n < size; ++n) {
      if (table[n] >= current) return table[n == 0 ? 0 : n - 1];
    }
    return kNoOverride;
  }
  // Up: the first entry above the current value; the 0xFFFF fill counts as such an entry, so
  // stepping up from the top yields none.
  for (int n = 0; n < size; ++n) {
    if (table[n] > current) return table[n];
  }
  return kNoOverride;
}

void CACemu::ReferenceApproach(int c, const AcMessageData& d) {
  IPO_DATA& ipo = ipo_[c];
  // A second approach and jogging silently win over the request.
  if (ipo.ipoKind == kIpoReference || ipo.jogPositive || ipo.jogNegative) return;
  if (ipo.run && !ipo.stop) {
    // Running unstopped fails with 0x7049, which also resets through Fail.
    Fail(c, 0x7049, c);
    return;
  }
  int slot = d.I16(0);
  // The slot is stored before it is checked, so an invalid slot remains in referenceSlot.
  ipo.referenceSlot = slot;
  if (slot < 0 || slot >= kSlots || MachineAxis(c, slot) >= kMachineAxes) {
    Fail(c, 0x705C, c);
    return;
  }
  u8 type = msd_.axis[MachineAxis(c, slot)].axisType;
  // Spindle axes are ignored without an error.
  if (type == kAxisSpindle) return;
  // The step is the double at byte 2; rotary axes take a thousandth of it, so 500 becomes 0.5.
  ipo.referenceStep = d.F64(2) * (type == kAxisRotary ? 0.001 : 1.0);
  ipo.ipoKind = kIpoReference;
}

void CACemu::SingleBlockChanged(int c) {
  IPO_DATA& ipo = ipo_[c];
  // The stop is requested only while the program runs between blocks and no single stop is set
  // yet.
  if (ipo.single && !ipo.singleStop && ipo.run && ipo.ipoKind == kIpoIdle) {
    ipo.singleStop = 1;
    SendSingleStop(c);
  }
  SendSingleState(c);
}

void CACemu::NcStart(int c) {
  IPO_DATA& ipo = ipo_[c];
  // 1. Jogging or referencing: the start resets. A reference approach that
  // has ended is no obstacle.
  if (ipo.jogPositive || ipo.jogNegative || ipo.ipoKind == kIpoReference) {
    Reset(0, c);
    return;
  }
  // 2. A running channel goes on.
  if (ipo.run) {
    if (ipo.stop) {
      int was = ipo.stop;
      ipo.stop = 0;
      SendStopState(c);
      SendStopStart(c);
      // Only a stop of kStopAfterSearch places the pending slots on their targets at once and
      // finishes the block.
      if (was == kStopAfterSearch) {
        for (int j = 0; j < kSlots; ++j) {
          if (!(ipo.pendingMask & (1u << j))) continue;
          ipo.actual[j] = ipo.target[j];
          ipo.movedMask |= 1u << j;
        }
        DoSatzFertig(c);
      }
    } else if (ipo.singleStop) {
      // A running program in a single stop is asked to go on with the next block.
      ipo.singleStopRequest = 1;
    }
    return;
  }
  // 3. A new start.
  ipo.run = 1;
  SendRunState(c);
  ipo.progFeed = 0;
  Queue(0x807, c);
  // A new start in single-block mode without suppression stops after its first block.
  if (ipo.single && ipo.singleSuppression == 0) ipo.singleStop = ipo.singleStopRequest = 1;
  ResetMachiningTime(c);
}

void CACemu::OperatingMode(int raw, int value) {
  int h = static_cast<i16>(static_cast<u32>(value) >> 16);
  // While any channel is active, the mode waits in pendingMode_, indexed by raw up to kMaxChannels
  // rather than the configured channels.
  if (IsAnyChannelActive() && raw < kMaxChannels) {
    pendingMode_[raw] = h;
    return;
  }
  int c = raw < channelCount_ ? raw : 0;
  SendAvailableChannelAxes(c);
  ipo_[c].operatingMode = static_cast<i16>(h);
  // The full command value is forwarded with message 0x81D.
  Queue(0x81D, value);
}

void CACemu::ProgrammedSpeed(int c, const AcMessageData& d) {
  IPO_DATA& ipo = ipo_[c];
  // The spindle is the 16-bit value at byte 8, unless the payload is shorter or it is -1; then it
  // is the master spindle.
  int s = d.Length() >= 9 && d.I16(8) != -1 ? d.I16(8) : ipo.masterSpindle;
  if (s < 0 || s >= kSpindles) return;
  // Byte 10 switches constant surface speed: absent or 0 off, 1 on, any other value leaves it
  // unchanged.
  if (d.Length() <= 10 || d.U8(10) == 0) ipo.constantSurfaceSpeed = 0;
  if (d.Length() > 10 && d.U8(10) == 1) ipo.constantSurfaceSpeed = 1;
  double speed = d.F64(0);
  if (!ipo.constantSurfaceSpeed) {
    int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
    // Outside constant surface speed the speed is held to the host limits of the current gear; the
    // upper bound is raised to the minimum so std::clamp never gets hi below lo: with min 50 and
    // max 30, every speed becomes 50.
    speed = std::clamp(speed, ipo.hostMinSpeed[s][g], std::max(ipo.hostMinSpeed[s][g], ipo.hostMaxSpeed[s][g]));
  }
  ipo.progSpeed[s] = speed;
  SendProgSpeed(c, s);
}

void CACemu::HostSpeedLimit(int c, int s, bool maximum, double value) {
  if (s < 0 || s >= kSpindles) return;
  u8 axis = MachineAxis(c, kSpindleSlot + s);
  if (axis >= kMachineAxes) return;
  IPO_DATA& ipo = ipo_[c];
  int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
  double machineMin = msd_.axis[axis].minSpeed[g], machineMax = msd_.axis[axis].maxSpeed[g];
  // A value outside the machine range of the current gear is replaced by the machine bound of the
  // side being set: with 10..1000, a maximum of 2000 becomes 1000.
  bool outside = value < machineMin || value > machineMax;
  if (maximum) {
    ipo.hostMaxSpeed[s][g] = outside ? machineMax : value;
  } else {
    ipo.hostMinSpeed[s][g] = outside ? machineMin : value;
  }
  // Both host limits of the gear are reported, even when only one changed.
  SendPCSpeedLimits(c, false, axis, g, ipo.hostMinSpeed[s][g], ipo.hostMaxSpeed[s][g]);
}

}  // namespace acemu
