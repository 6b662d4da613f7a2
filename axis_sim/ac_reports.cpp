// The reports of the simulated controller: the start-up sequence, the
// single-value state messages and the feed and speed report.
#include <algorithm>
#include <bit>
#include <cmath>

#include "axis_sim/acemu.h"

namespace acemu {

namespace {

// Codes and values of the frame and start-up messages that SendInitCommands queues around the
// per-channel parts; the values go out exactly as given.
constexpr int kMessageFirst = 21;
constexpr int kMessageStartup = 6;
constexpr i32 kStartupValue = 0xA0000;
constexpr int kMessageReady = 1;
constexpr i32 kReadyValue = 0x10001;
constexpr int kMessageLast = 27;
// The highest group SendActM covers when asked for group 0; groups from kMGroups up are sent with
// -1 as their active M.
constexpr int kAllMGroups = 35;
// The first spindle slot: spindle s uses slot 6 + s, for s below kSpindles.
constexpr int kSpindleSlot = 6;

// Channel in the low 16 bits, state in the high ones: channel 2 with state 1 gives 2 + 0x10000 =
// 0x10002. Shifting through u32 keeps a negative state a defined shift. The delivery side reads
// the channel back as value & 0xFFFF.
i32 Value(int c, int high) { return c + static_cast<i32>(static_cast<u32>(high) << 16); }

// Little-endian data of a message, field by field.
struct Data {
  // Callers keep the total of their fields within kAcMessageDataSize; n counts the bytes written
  // so far and is passed on as the message length.
  u8 b[kAcMessageDataSize];
  int n = 0;
  // Each writer appends at n, advances n by the field's width and returns *this so that fields
  // chain: d.F64(x).I16(s) gives 10 bytes.
  Data& U8(int v) { return b[n++] = static_cast<u8>(v), *this; }
  Data& I16(int v) { return plat::PutI16(b + n, static_cast<i16>(v)), n += 2, *this; }
  Data& I32(int v) { return plat::PutI32(b + n, v), n += 4, *this; }
  Data& F64(double v) { return plat::PutF64(b + n, v), n += 8, *this; }
};

}  // namespace

// A message without data; the channel and the state travel together in the value.
void CACemu::SendState(u16 code, int c, int state) { Queue(code, Value(c, state)); }

// One 8-byte double as data, with the bare channel as the value.
void CACemu::SendDouble(u16 code, int c, double value) {
  Data d;
  d.F64(value);
  Queue(code, c, d.b, d.n);
}

void CACemu::SendRunState(int c) { SendState(0x806, c, ipo_[c].run); }
void CACemu::SendStopState(int c) { SendState(0x804, c, ipo_[c].stop); }
// Carries only the channel, no state.
void CACemu::SendStopStart(int c) { Queue(0x853, c); }
void CACemu::SendSatzVorlauf(int c) { SendState(0x80E, c, ipo_[c].blockSearch); }
void CACemu::SendSingleStop(int c) { SendState(0x83D, c, ipo_[c].singleStop); }
void CACemu::SendSingleState(int c) { SendState(0x805, c, ipo_[c].single); }
void CACemu::SendDryrunState(int c) { SendState(0x810, c, ipo_[c].dryrun); }
void CACemu::SendSkipState(int c) { SendState(0x81E, c, ipo_[c].blockSkip); }
void CACemu::SendOptStopState(int c) { SendState(0x81F, c, ipo_[c].optionalStop); }
void CACemu::SendIpoArt(int c) { SendState(0x809, c, ipo_[c].ipoKind); }
void CACemu::SendFOverride(int c) { SendState(0x80A, c, ipo_[c].feedOverride); }
void CACemu::SendSOverride(int c) { SendState(0x80B, c, ipo_[c].speedOverride); }
void CACemu::SendMasterSpindle(int c) { SendState(0x841, c, ipo_[c].masterSpindle); }
void CACemu::SendStopMode(int c) { SendState(0x852, c, ipo_[c].stopMode); }
void CACemu::SendBetriebsart(int c) { SendState(0x81D, c, ipo_[c].operatingMode); }

// The high half of the value flags a feed per revolution.
void CACemu::SendProgFeed(int c) {
  Data d;
  d.F64(ipo_[c].progFeed);
  Queue(0x817, Value(c, ipo_[c].feedPerRevolution), d.b, d.n);
}

// Spindle -1 picks the master spindle. An index outside 0..kSpindles-1, a master of -1 included,
// sends nothing. The data are the speed and the spindle index, 10 bytes; the high half carries
// constantSurfaceSpeed only for the master spindle, else 0.
void CACemu::SendProgSpeed(int c, int spindle) {
  const IPO_DATA& ipo = ipo_[c];
  int s = spindle < 0 ? ipo.masterSpindle : spindle;
  if (s < 0 || s >= kSpindles) return;
  Data d;
  d.F64(ipo.progSpeed[s]).I16(s);
  Queue(0x816, Value(c, s == ipo.masterSpindle ? ipo.constantSurfaceSpeed : 0), d.b, d.n);
}

void CACemu::SendJogFeed(int c) { SendDouble(0x818, c, ipo_[c].jogFeed); }
void CACemu::SendDryrunFeed(int c) { SendDouble(0x828, c, ipo_[c].dryrunFeed); }

void CACemu::SendSpindleState(int c) { SendSpindleState(c, ipo_[c].masterSpindle); }

// Direction maps to 1 for positive, 2 for negative and 0 for stopped. The master spindle reports
// under 0x81C as well, and every spindle reports under 0x842 plus its index, so spindle 1 uses
// 0x843.
void CACemu::SendSpindleState(int c, int spindle) {
  if (spindle < 0 || spindle >= kSpindles) return;
  int dir = ipo_[c].spindleDirection[spindle];
  int state = dir > 0 ? 1 : dir < 0 ? 2 : 0;
  if (spindle == ipo_[c].masterSpindle) SendState(0x81C, c, state);
  SendState(static_cast<u16>(0x842 + spindle), c, state);
}

// machine picks 0x81B, which SendInitChannel feeds from machine data, over 0x833, which it feeds
// from the host limits. The high half packs the axis from bit 8 up and the gear below it: axis 3
// with gear 1 gives 0x301.
void CACemu::SendPCSpeedLimits(int c, bool machine, int axis, int gear, double minimum, double maximum) {
  Data d;
  d.F64(minimum).F64(maximum);
  Queue(machine ? 0x81B : 0x833, Value(c, (axis << 8) + gear), d.b, d.n);
}

// Each message holds the group, then its active M, as two I16 values. Group 0 sends groups 1
// through 35 in turn, never group 0 itself.
void CACemu::SendActM(int c, int group) {
  auto send = [&](int g) {
    Data d;
    // The channel keeps groups 0-17; the higher groups have no active M.
    d.I16(g).I16(g < kMGroups ? ipo_[c].activeM[g] : -1);
    Queue(0x837, c, d.b, d.n);
  };
  if (group != 0) {
    send(group);
    return;
  }
  for (int g = 1; g <= kAllMGroups; ++g) send(g);
}

// Sends nothing.
void CACemu::SendAxisPower(int) {}

// The first and last messages frame the sequence. Every channel's state goes before the start-up
// and ready messages, and every channel's tables go after them.
void CACemu::SendInitCommands() {
  // 1. to 5., the channel parts in their own functions.
  Queue(kMessageFirst, 0);
  for (int c = 0; c < channelCount_; ++c) SendInitChannel(c);
  Queue(kMessageStartup, kStartupValue);
  Queue(kMessageReady, kReadyValue);
  for (int c = 0; c < channelCount_; ++c) SendInitTables(c);
  Queue(kMessageLast, 0);
}

void CACemu::SendInitChannel(int c) {
  const IPO_DATA& ipo = ipo_[c];
  const SimChannelData& ch = msd_.channel[c];
  // A machine axis number at or above kMachineAxes, such as kNotConnected, counts as an
  // unconnected slot.
  auto connected = [&](int j) { return MachineAxis(c, j) < kMachineAxes; };

  u8 spindleAxis = MachineAxis(c, kSpindleSlot);
  // Value bit 16 flags an encoder on the axis of the spindle slot; the bit stays clear when slot 6
  // is unconnected.
  Queue(0x821, c + (spindleAxis < kMachineAxes && msd_.axis[spindleAxis].encoder ? 0x10000 : 0));
  // Transmit availability sits in bits 0-7 of the state and tracyl availability from bit 8 up.
  SendState(0x859, c, ipo.transmitAvailable + (ipo.tracylAvailable << 8));
  // For each connected spindle slot: its maximum gear under 0x819 and its current gear under
  // 0x80D, each sent as the slot, then the number.
  for (int j = kSpindleSlot; j < kSpindleSlot + kSpindles; ++j) {
    if (!connected(j)) continue;
    Data range, gear;
    range.I16(j).I16(msd_.axis[MachineAxis(c, j)].maximumGear);
    gear.I16(j).I16(ipo.gear[j]);
    Queue(0x819, c, range.b, range.n);
    Queue(0x80D, c, gear.b, gear.n);
  }
  // Bit j is set when slot j drives a linear or rotary axis; spindles and unconnected slots stay
  // clear.
  u32 linearOrRotary = 0;
  for (int j = 0; j < kSlots; ++j) {
    u8 axis = MachineAxis(c, j);
    if (axis < kMachineAxes && (msd_.axis[axis].axisType == kAxisLinear || msd_.axis[axis].axisType == kAxisRotary)) {
      linearOrRotary |= 1u << j;
    }
  }
  SendState(0x83A, c, ch.connectedMask);
  SendState(0x83B, c, static_cast<int>(linearOrRotary));
  Data low, high, ref;
  // Limits go out for every slot, connected or not, while reference values are 0 for unconnected
  // slots; each message holds kSlots doubles.
  for (int j = 0; j < kSlots; ++j) {
    low.F64(ch.swLowLimit[j]);
    high.F64(ch.swHighLimit[j]);
    ref.F64(connected(j) ? msd_.axis[MachineAxis(c, j)].refValue : 0.0);
  }
  Queue(0x824, c, low.b, low.n);
  Queue(0x825, c, high.b, high.n);
  Queue(0x827, c, ref.b, ref.n);
  // The raw slot-to-axis table, kSlots bytes, then one rotary-axis byte per spindle with
  // tracylRoundAxis in the high half.
  Queue(0x83F, c, ch.axisConnection, kSlots);
  Queue(0x856, Value(c, ch.tracylRoundAxis), ch.roundaxisForSpindle, kSpindles);
  SendDouble(0x811, c, ipo.spindleSpeedLimit);
  for (int s = 0; s < kSpindles; ++s) {
    u8 axis = MachineAxis(c, kSpindleSlot + s);
    if (axis >= kMachineAxes) continue;
    // Clamped into 0..kGears-1 so that the gear can index the speed tables.
    int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
    SendPCSpeedLimits(c, true, axis, g, msd_.axis[axis].minSpeed[g], msd_.axis[axis].maxSpeed[g]);
    SendPCSpeedLimits(c, false, axis, g, ipo.hostMinSpeed[s][g], ipo.hostMaxSpeed[s][g]);
  }
  Data feeds;
  feeds.F64(ch.maximumFeed).F64(ch.rapidFeed).F64(ch.jogFeedMax).F64(ch.jogFeedNoRef);
  Queue(0x81A, c, feeds.b, feeds.n);
  for (int s = 0; s < kSpindles; ++s) SendSpindleState(c, s);
  SendRunState(c);
  SendStopState(c);
  SendSatzVorlauf(c);
  SendSingleStop(c);
  SendSingleState(c);
  SendDryrunState(c);
  SendSkipState(c);
  SendOptStopState(c);
  SendIpoArt(c);
  SendFOverride(c);
  SendSOverride(c);
  SendProgFeed(c);
  SendProgSpeed(c, -1);
  SendJogFeed(c);
  SendDryrunFeed(c);
  SendMasterSpindle(c);
  SendStopMode(c);
  // Positions of every connected slot, standing.
  Data positions;
  for (int j = 0; j < kSlots; ++j) {
    if (!connected(j)) continue;
    double scale = j >= 10 && j <= 13 ? 1000.0 : 1.0;
    // An 18-byte record laid out as in SendPositions: slot, direction 0, position, remaining
    // distance 0; rotary slots 10-13 are scaled by 1000.
    positions.U8(j).U8(0).F64(ipo.actual[j] * scale).F64(0.0);
  }
  // Without a connected slot, no position message is queued.
  if (positions.n > 0) Queue(0x802, c, positions.b, positions.n);
  Data referenced;
  for (int j = 0; j < kSlots; ++j) referenced.U8(connected(j) ? 1 : 0);
  // One byte per slot, 1 when the slot is connected.
  Queue(0x808, Value(c, 1), referenced.b, referenced.n);
}

void CACemu::SendInitTables(int c) {
  // Each M table goes out whole, with its byte count in the high half of the value.
  Queue(0x839, Value(c, 18), mThirdTable_, sizeof mThirdTable_);
  Queue(0x838, Value(c, 100), mSecondTable_, sizeof mSecondTable_);
  Queue(0x836, Value(c, 100), mGroupTable_, sizeof mGroupTable_);
  Data active;
  // The active M of every group, kMGroups I16 values.
  for (i16 m : ipo_[c].activeM) active.I16(m);
  Queue(0x83C, Value(c, kMGroups), active.b, active.n);
  SendState(0x814, c, 1);
  SendState(0x812, c, 1);
  SendState(0x813, c, 1);
  // One grant per spindle whose slot is connected.
  for (int s = 0; s < kSpindles; ++s) {
    if (MachineAxis(c, kSpindleSlot + s) < kMachineAxes) SendState(static_cast<u16>(0x84A + s), c, 1);
  }
  SendBetriebsart(c);
}

// The override counts in thousandths, so 1000 gives the factor 1.0. Dry run takes precedence over
// rapid, and rapid over thread; the thread feed ignores the override.
void CACemu::CalculateFeed(IPO_DATA* ipo) {
  double fo = ipo->feedOverride * 0.001;
  ipo->feedPerRevolutionReport = 0;
  if (ipo->dryrun) {
    ipo->ipoFeed = fo * ipo->dryrunFeed;
  } else if (ipo->ipoKind == kIpoRapid) {
    ipo->ipoFeed = fo * ipo->rapidFeed;
  } else if (ipo->ipoKind == kIpoThread) {
    ipo->ipoFeed = ipo->threadFeed;
  } else {
    // kIpoLineNoOverride takes the programmed feed unscaled.
    double f = ipo->ipoKind == kIpoLineNoOverride ? ipo->progFeed : ipo->progFeed * fo;
    // Per revolution, feedPerMinute keeps the scaled per-revolution value and ipoFeed becomes that
    // value times the master speed: 0.2 at 500 gives 100. The early return keeps the last line
    // from overwriting feedPerMinute.
    if (ipo->feedPerRevolution) {
      ipo->feedPerMinute = f;
      // Clamped so that a master of -1 still indexes actualSpeed.
      int m = std::clamp(ipo->masterSpindle, 0, kSpindles - 1);
      // Per revolution in either turning direction: the feed is forward.
      ipo->ipoFeed = f * std::fabs(ipo->actualSpeed[m]);
      ipo->feedPerRevolutionReport = 1;
      return;
    }
    ipo->ipoFeed = f;
  }
  ipo->feedPerMinute = ipo->ipoFeed;
}

void CACemu::SendSandF() {
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    int master = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
    // 1. Master spindle speed and feed.
    int changed = ipo.actualSpeed[master] != ipo.reportedSpeed[master] ? 1 : 0;
    double feed = ipo.feedPerMinute;
    // While any slot jogs, the feed is the per-slot jog feed times the square root of the number
    // of jogging slots: two slots at 1000 with override 1000 give about 1414. Per revolution, both
    // overrides count in thousandths, hence the division by 1e6.
    if (u32 jog = ipo.jogPositive | ipo.jogNegative) {
      double each = ipo.feedPerRevolution ? ipo.jogFeed * ipo.feedOverride * ipo.speedOverride / 1e6
                                          : ipo.jogFeed * ipo.feedOverride / 1000.0;
      feed = each * std::sqrt(static_cast<double>(std::popcount(jog)));
    }
    if (feed != ipo.reportedFeed) {
      ipo.reportedFeed = feed;
      changed |= 2;
    }
    if (changed) {
      Data d;
      // Under dry run, the master speed is reported as 0.
      d.F64(ipo.dryrun ? 0.0 : ipo.actualSpeed[master]).F64(ipo.reportedFeed).I16(ipo.feedPerRevolutionReport);
      Queue(0x803, Value(c, changed), d.b, d.n);
    }
    // 2. Every spindle's own speed.
    for (int s = 0; s < kSpindles; ++s) {
      // Skips unconnected spindles, and the master spindle under dry run; any other spindle is
      // sent under 0x846 + s only when its speed has changed.
      if (MachineAxis(c, kSpindleSlot + s) >= kMachineAxes) continue;
      if (s == master && ipo.dryrun) continue;
      if (ipo.actualSpeed[s] == ipo.reportedSpeed[s]) continue;
      SendDouble(static_cast<u16>(0x846 + s), c, ipo.actualSpeed[s]);
      ipo.reportedSpeed[s] = ipo.actualSpeed[s];
    }
  }
}

}  // namespace acemu
