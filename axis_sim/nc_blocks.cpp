// NC blocks: the host sends tokenised blocks; each heartbeat takes at most one
// block per channel, only while the channel runs and its last motion has
// ended. A block is a string of tokens, each a u16 code and its operand,
// ended by token 150. Every read stays inside the block: an operand that runs
// past its end drops the rest of the block like an unknown token.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "axis_sim/acemu.h"

namespace acemu {

namespace {

// Spindles sit after the axis slots: the gear of spindle s is gear[kSpindleSlot + s], and
// SendGraphicRecord asks MachineAxis for the same slot.
constexpr int kSpindleSlot = 6;
// InterpretToken answers this token with -1, which ends the token loop of InterpretBlock even when
// more bytes follow.
constexpr u16 kTokenEnd = 150;
// Token 13 with operand 0 stores this in ipo.stop; step 8 then ends the search instead of
// finishing the block, and step 1 holds the channel while stop is nonzero.
constexpr int kStopAfterSearch = 90;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Change flag word bits.
constexpr u32 kFlagTool = 1u << 0;
constexpr u32 kFlagFeed = 1u << 1;
constexpr u32 kFlagSpeed = 1u << 2;
// StartMotion and the thread tokens set bits 8 to 12 of this range; any set bit, or a pending
// graphic record, makes InterpretBlock send the graphic record.
constexpr u32 kFlagMotionKinds = 0x7F00;  // bits 8-14

// Operand bytes of the tokens that are passed over without effect.
struct Skip {
  // A closed range of codes; bytes counts the operand after the 2-byte code, 0 for a token without
  // one.
  u16 first, last;
  int bytes;
};
// Searched in order and the first hit wins: code 7 falls in {2, 12, 8}, so the next token starts 2
// + 8 = 10 bytes after it.
constexpr Skip kSkips[] = {
    {2, 12, 8},    {91, 92, 8},   {206, 206, 8}, {210, 210, 8}, {16, 16, 2},   {151, 151, 2},
    {200, 200, 2}, {204, 204, 2}, {109, 112, 0}, {152, 153, 0}, {201, 201, 0}, {202, 202, 4},
    {208, 208, 4}, {211, 211, 4}, {203, 203, 10}, {207, 207, 10}, {205, 205, 6}, {209, 209, 6},
    {215, 215, 4}, {221, 221, 4}, {216, 216, 2}, {228, 228, 2}, {217, 217, 8}, {227, 227, 8},
    {224, 224, 10},
};

// -1 tells InterpretToken that the code is not a skipped one and must go on to the search check
// and the switch.
int SkipBytes(u16 code) {
  for (const Skip& s : kSkips) {
    if (code >= s.first && code <= s.last) return s.bytes;
  }
  return -1;
}

// During a block search these are stepped over with MotionOperandBytes instead of being run.
bool MotionToken(u16 code) { return (code >= 100 && code <= 107) || (code >= 113 && code <= 115); }

// Operand bytes of a motion token: the two dwells carry one.
int MotionOperandBytes(u16 code) { return code == 104 ? 8 : code == 105 ? 4 : 0; }

// Where a token's double lies in its operand; -1 for a token without one.
int DoubleAt(u16 code) {
  // Offset 0 for tokens whose operand begins with the double, 2 where an i16 comes first;
  // InterpretToken checks that double for finiteness before the switch.
  switch (code) {
    case 1: case 18: case 24: case 25: case 26: case 27:
    case 30: case 31: case 32: case 33: case 34: case 35:
    case 36: case 37: case 38: case 39:
    case 40: case 41: case 42: case 43: case 44: case 45:
    case 50: case 51: case 52: case 53: case 54: case 55: case 64: case 65:
    case 56: case 57: case 58:
    case 70: case 71: case 72: case 73: case 74: case 75: case 84: case 85:
    case 90: case 104:
      return 0;
    case 29: case 212: case 213: case 226: return 2;
    default: return -1;
  }
}

}  // namespace

// Copies length bytes onto the channel's queue. A bad channel or an empty or null block raises an
// AC error and returns false, while a channel without a free block slot returns false silently.
bool CACemu::SendNCBlock(int channel, int length, const u8* block) {
  if (channel < 0 || channel >= kMaxChannels) {
    ReportAcError(1001, 0, channel);
    return false;
  }
  if (length <= 0 || !block) {
    ReportAcError(1005, 0, channel);
    return false;
  }
  if (freeBlocks_[channel] <= 0) return false;
  ncBlocks_[channel].emplace_back(block, block + length);
  // Each queued block takes one slot; token 0 gives one back when no host variables are attached,
  // never past kFreeBlocksAtStart.
  --freeBlocks_[channel];
  return true;
}

// Steps as numbered.
void CACemu::InterpretNCBlocks() {
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    // Cleared for every channel, also those skipped below, so the flags only tell what this
    // heartbeat's block changed.
    changeFlags_[c] = 0;
    changedMGroups_[c] = 0;
    // 1. Only a running channel whose motion has ended.
    if (resetPending_[c] || !ipo.run || ipo.ipoKind != kIpoIdle || ipo.stop) continue;
    // 2. Single block: one block per NC start.
    if ((ipo.single || ipo.singleStop) && ipo.singleSuppression == 0) {
      // An NC start request stays set while no block is queued; a nonzero singleSuppression (token
      // 230) skips this wait.
      if (!ipo.singleStopRequest || ncBlocks_[c].empty()) continue;
      ipo.singleStopRequest = 0;
      ipo.singleStop = 0;
      SendSingleStop(c);
    }
    // 3. The next block.
    if (ncBlocks_[c].empty()) continue;
    // The block leaves the queue before it runs, so a failing token drops it for good.
    std::vector<u8> block = std::move(ncBlocks_[c].front());
    ncBlocks_[c].pop_front();
    if (graf2_) graf2_->BlockReceived(instanceName_, 0, c, static_cast<int>(block.size()), block.data());
    InterpretBlock(c, block);
  }
}

// Resets the per-block state, runs the tokens until one returns -1, the data ends or a reset
// becomes pending, then sends the consumed report, the graphic record and the positions, and
// finishes the block or ends the search; always returns true.
bool CACemu::InterpretBlock(int c, const std::vector<u8>& block) {
  IPO_DATA& ipo = ipo_[c];
  // 4. Per-block state.
  ipo.threadFeed = 0;
  ipo.pendingMask = 0;
  std::fill(std::begin(ipo.circleAxes), std::end(ipo.circleAxes), -1);
  ipo.helixParameters = 0;
  std::fill(std::begin(ipo.threadLead), std::end(ipo.threadLead), 0.0);
  // Set only by a motion token that prepared a motion; step 7 reads it.
  motionPrepared_ = false;

  // 5. The tokens.
  AcMessageData d(block.data(), static_cast<int>(block.size()));
  // Token 14 sends its own consumed report carrying its operand; without it the block is reported
  // as consumed with -1.
  bool consumedSent = false;
  // Holds(at, 2) needs room for a code, so a trailing single byte ends the loop without an error.
  for (int at = 0; at >= 0 && d.Holds(at, 2) && !resetPending_[c];) {
    at = InterpretToken(c, d, at, consumedSent);
  }

  // 6. The consumed report and the graphic record.
  if (!consumedSent) {
    u8 data[4];
    plat::PutI32(data, -1);
    Queue(0x800, c, data, 4);
  }
  if (graphicHostMode_ && graf1_ && ((changeFlags_[c] & kFlagMotionKinds) || graphicRecordPending_[c])) {
    SendGraphicRecord(c);
  }
  // 7. Without feed override a prepared motion is reported at once.
  if (ipo.feedOverride == 0 && motionPrepared_ && ipo.pendingMask) {
    ipo.movedMask |= ipo.pendingMask;
    SendPositions();
  }
  // 8. The end of a block search, or a block without motion is finished.
  if (ipo.stop == kStopAfterSearch) {
    ipo.blockSearch = 0;
  } else if (ipo.ipoKind == kIpoIdle) {
    DoSatzFertig(c);
  }
  return true;
}

// Returns the offset of the next token or -1 to stop the block. Skipped tokens go first, then
// motion tokens under block search, then the finiteness check, then the switch; fail raises 0x7054
// with the code.
int CACemu::InterpretToken(int c, const AcMessageData& d, int at, bool& consumedSent) {
  IPO_DATA& ipo = ipo_[c];
  u16 code = d.U16(at);
  int op = at + 2;
  auto need = [&](int bytes) { return d.Holds(op, bytes); };
  auto fail = [&] {
    Fail(c, 0x7054, code);
    return -1;
  };
  // Both are clamped so a stray masterSpindle or gear value cannot index outside the speed tables.
  int master = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
  int masterGear = std::clamp<int>(ipo.gear[kSpindleSlot + master], 0, kGears - 1);

  int skip = SkipBytes(code);
  if (skip >= 0) return need(skip) ? op + skip : fail();
  if (ipo.blockSearch && MotionToken(code)) {
    int bytes = MotionOperandBytes(code);
    return need(bytes) ? op + bytes : fail();
  }
  // A NaN or an infinity would move the axes for ever.
  int at8 = DoubleAt(code);
  // With too short an operand the check is passed over, and the case's own need fails the token.
  if (at8 >= 0 && need(at8 + 8) && !std::isfinite(d.F64(op + at8))) return fail();

  switch (code) {
    // Reported with 0x80F; without host variables the free block count also goes up by one, never
    // past kFreeBlocksAtStart.
    case 0: {
      if (!need(4)) return fail();
      ipo.blockNumber = d.I32(op);
      u8 data[4];
      plat::PutI32(data, ipo.blockNumber);
      Queue(0x80F, c, data, 4);
      if (!vars_) freeBlocks_[c] = std::min(freeBlocks_[c] + 1, kFreeBlocksAtStart);
      return op + 4;
    }
    case 1:
      if (!need(8)) return fail();
      ipo.cssZeroPosition = d.F64(op);
      return op + 8;
    // Nonzero starts a block search with an empty searchMask; zero ends it by setting stop to
    // kStopAfterSearch, which step 8 turns into clearing blockSearch.
    case 13:
      if (!need(2)) return fail();
      if (d.U16(op) != 0) {
        ipo.blockSearch = 1;
        ipo.searchMask = 0;
        SendSatzVorlauf(c);
      } else {
        SendState(0x80E, c, 0);
        ipo.stop = kStopAfterSearch;
        SendStopState(c);
      }
      return op + 2;
    case 14: {
      if (!need(4)) return fail();
      u8 data[4];
      plat::PutI32(data, d.I32(op));
      Queue(0x800, c, data, 4);
      consumedSent = true;
      return op + 4;
    }
    case 15:
      if (!need(2)) return fail();
      // Passes the unclamped master spindle, unlike token 222, which carries its own spindle.
      ProcessMCode(c, static_cast<i16>(d.U16(op)), ipo.masterSpindle);
      return op + 2;
    case 17:
    case 223:
      if (!need(2)) return fail();
      toolNumber_[c] = d.I16(op);
      // The value holds the channel in the low and the tool in the high 16 bits: tool 3 on channel
      // 1 gives 0x30001, tool -1 on channel 0 gives 0xFFFF0000 through the unsigned shift.
      Queue(0x80C, c + static_cast<i32>(static_cast<u32>(toolNumber_[c]) << 16));
      changeFlags_[c] |= kFlagTool;
      return op + 2;
    case 18:
      if (!need(8)) return fail();
      ipo.spindleSpeedLimit = d.F64(op);
      LimitSpindleSpeedLimit(c);
      return op + 8;
    // Per revolution to per minute: feed times the master's actual speed, capped at maximumFeed,
    // so 0.2 at 10 revolutions per second gives 2.0. Only done when leaving per-revolution, so a
    // repeated token does not multiply again.
    case 20:
      if (ipo.feedPerRevolution) {
        ipo.progFeed = std::min(ipo.progFeed * std::fabs(ipo.actualSpeed[master]), ipo.maximumFeed);
      }
      ipo.feedPerRevolution = 0;
      return op;
    // The reverse division: 2.0 at 10 revolutions per second gives 0.2, while at a speed of 1 or
    // less the feed becomes 0.
    case 21:
      if (!ipo.feedPerRevolution) {
        double speed = std::fabs(ipo.actualSpeed[master]);
        ipo.progFeed = speed > 1.0 ? ipo.progFeed / speed : 0;
      }
      ipo.feedPerRevolution = 1;
      return op;
    // Converts the master's programmed speed between surface speed and revolutions with the radius
    // to cssZeroPosition and the speed override, 0 counting as 1000. Switching on, 10 at radius
    // 0.01 and override 1000 gives about 0.628; switching off divides instead and caps at the
    // gear's host maximum. A repeated on or off changes nothing.
    case 22:
    case 23: {
      bool on = code == 22;
      if (ipo.constantSurfaceSpeed == (on ? 1 : 0)) return op;
      double radius = std::fabs(ipo.actual[0] - ipo.cssZeroPosition);
      double value = ipo.progSpeed[master], max = ipo.hostMaxSpeed[master][masterGear];
      double so = ipo.speedOverride != 0 ? ipo.speedOverride : 1000;
      // At the zero position the radius gives no speed, so the host maximum is taken with the
      // value's sign.
      if (radius <= 1e-7) {
        value = std::copysign(max, value);
      } else if (on) {
        value = value * 1000 / so * radius * kTwoPi;
      } else {
        value = value * 1000 / so / (kTwoPi * radius);
        if (std::fabs(value) > max) value = std::copysign(max, value);
      }
      ipo.progSpeed[master] = value;
      ipo.constantSurfaceSpeed = on;
      return op;
    }
    // 24 is per minute and capped at maximumFeed, 25 per revolution and uncapped.
    case 24:
    case 25:
      if (!need(8)) return fail();
      ipo.feedPerRevolution = code == 25;
      ipo.progFeed = code == 24 ? std::min(d.F64(op), ipo.maximumFeed) : d.F64(op);
      CalculateFeed(&ipo);
      SendProgFeed(c);
      changeFlags_[c] |= kFlagFeed;
      return op + 8;
    // SpindleSpeed clamps the value into the host range of the master's gear.
    case 26:
      if (!need(8)) return fail();
      ipo.constantSurfaceSpeed = 0;
      SpindleSpeed(c, master, d.F64(op));
      changeFlags_[c] |= kFlagSpeed;
      return op + 8;
    case 27:
      if (!need(8)) return fail();
      ipo.constantSurfaceSpeed = 1;
      // Under constant surface speed the value is capped by spindleSpeedLimit instead of the host
      // range.
      ipo.progSpeed[master] = std::min(d.F64(op), ipo.spindleSpeedLimit);
      SendProgSpeed(c, master);
      CalculateFeed(&ipo);
      changeFlags_[c] |= kFlagSpeed;
      return op + 8;
    case 28:
      if (!need(2)) return fail();
      ipo.stopMode = d.I16(op);
      SendStopMode(c);
      return op + 2;
    case 29: {
      if (!need(10)) return fail();
      int s = d.I16(op);
      // -1 picks the master; any other out-of-range spindle is ignored by SpindleSpeed.
      SpindleSpeed(c, s == -1 ? master : s, d.F64(op + 2));
      return op + 10;
    }
    // The slot is code - 30: 30 to 35 are slots 0 to 5, 40 to 45 slots 10 to 15.
    case 30: case 31: case 32: case 33: case 34: case 35:
    case 40: case 41: case 42: case 43: case 44: case 45:
      if (!need(8)) return fail();
      TargetPosition(c, code - 30, d.F64(op));
      return op + 8;
    case 36: case 37: case 38: case 39:
      if (!need(8)) return fail();
      SpindleSpeed(c, code - 36, d.F64(op));
      changeFlags_[c] |= kFlagSpeed;
      return op + 8;
    case 50: case 51: case 52: case 53: case 54: case 55: case 64: case 65: {
      if (!need(8)) return fail();
      int slot = code - 50;  // 64 and 65 are slots 14 and 15
      ipo.circleParameter[slot] = d.F64(op);
      auto* end = std::end(ipo.circleAxes);
      // Each slot is listed once in circleAxes; when every entry is taken the block stops with
      // 0x7022.
      if (std::find(std::begin(ipo.circleAxes), end, slot) == end) {
        auto* free = std::find(std::begin(ipo.circleAxes), end, -1);
        if (free == end) {
          Fail(c, 0x7022, c);
          return -1;
        }
        *free = static_cast<i16>(slot);
      }
      return op + 8;
    }
    case 56: case 57: case 58:
      if (!need(8)) return fail();
      // Only counted; the value is not kept.
      ++ipo.helixParameters;
      return op + 8;
    // The slot is code - 70. The thread feed is lead times the master's speed, its host minimum
    // under constant surface speed, so lead 0.002 at 50 gives 0.1; a feed over maximumFeed stops
    // the block, and threadFeed keeps the block's largest.
    case 70: case 71: case 72: case 73: case 74: case 75: case 84: case 85: {
      if (!need(8)) return fail();
      int slot = code - 70;
      ipo.threadLead[slot] = d.F64(op);
      double speed = ipo.constantSurfaceSpeed ? ipo.hostMinSpeed[master][masterGear] : ipo.progSpeed[master];
      double feed = std::fabs(ipo.threadLead[slot] * speed);
      if (feed > ipo.maximumFeed) {
        Fail(c, 0x706F, c);
        return -1;
      }
      ipo.threadFeed = std::max(ipo.threadFeed, feed);
      return op + 8;
    }
    case 88: {
      if (!need(2)) return fail();
      int angle = d.I16(op);
      if (angle < 0 || angle > 359) {
        Fail(c, 0x7099, c);
        return -1;
      }
      ipo.threadStartAngle = angle;
      return op + 2;
    }
    case 90:
      if (!need(8)) return fail();
      ipo.circleRadius = d.F64(op);
      // A positive radius sets circleSense; a later 102 or 103 in the same block overwrites it.
      ipo.circleSense = ipo.circleRadius > 0;
      return op + 8;
    case 100: StartMotion(c, kIpoRapid, 8); return op;
    case 101: StartMotion(c, kIpoLine, 9); return op;
    case 102:
    case 103: {
      ipo.circleSense = code == 103;
      // 102 flags bit 11 and 103 bit 12; with tracyl active the two are swapped.
      int bit = (code == 102) != (ipo.tracylActive != 0) ? 11 : 12;
      StartMotion(c, kIpoCircle, bit);
      return op;
    }
    case 104:
    case 105: {
      int bytes = MotionOperandBytes(code);
      if (!need(bytes)) return fail();
      // 104 holds seconds as a double, 105 revolutions as an i32; both are taken as absolute
      // values.
      ipo.dwellDuration = code == 104 ? std::fabs(d.F64(op)) : std::fabs(static_cast<double>(d.I32(op)));
      ipo.dwellElapsed = 0;
      SetAndSendIpoArt(c, code == 104 ? kIpoDwellSeconds : kIpoDwellRevolutions);
      return op + bytes;
    }
    case 106: StartMotion(c, kIpoHelix, 10); return op;
    case 107:
    case 114:
    case 115:
      // Thread tokens share flag bit 10 with the helix; nothing is set when PrepareThread fails.
      if (PrepareThread(c, code)) {
        SetAndSendIpoArt(c, kIpoThread);
        changeFlags_[c] |= 1u << 10;
        motionPrepared_ = true;
      }
      return op;
    // Outside graphic host mode no motion-kind flag is set, so this token alone sends no graphic
    // record.
    case 113: StartMotion(c, kIpoLineNoOverride, graphicHostMode_ ? 9 : -1); return op;
    case kTokenEnd:
      // Under block search the channel goes back to idle before the block ends.
      if (ipo.blockSearch) SetAndSendIpoArt(c, kIpoIdle);
      return -1;
    case 212:
    case 213:
      if (!need(10)) return fail();
      HostSpeedLimit(c, d.I16(op), code == 213, d.F64(op + 2));
      return op + 10;
    case 214:
      if (!need(6)) return fail();
      SwitchAxisOperation(c, d.I16(op), d.I16(op + 2) != 0, d.I16(op + 4));
      return op + 6;
    case 218:
    case 219:
    case 220:
      // 220 sets stop mode 10, 218 and 219 stop mode 3.
      ipo.stopMode = code == 220 ? 10 : 3;
      SendStopMode(c);
      return op;
    case 222:
      if (!need(4)) return fail();
      ProcessMCode(c, d.I16(op), d.U16(op + 2));
      return op + 4;
    case 225:
      if (!need(2)) return fail();
      SwitchTransformation(c, true, d.I16(op) != 0, 0);
      return op + 2;
    case 226:
      if (!need(12)) return fail();
      SwitchTransformation(c, false, d.I16(op) != 0, d.F64(op + 2));
      return op + 12;
    case 229: {
      if (!need(4)) return fail();
      // The four bytes pass on in block order.
      u8 data[4] = {d.U8(op), d.U8(op + 1), d.U8(op + 2), d.U8(op + 3)};
      Queue(0x85B, c, data, 4);
      return op + 4;
    }
    case 230:
      if (!need(2)) return fail();
      ipo.singleSuppression = d.I16(op);
      return op + 2;
    case 231: {
      if (!need(2)) return fail();
      int v = d.I16(op);
      // Values outside 0 to 3 are read and dropped.
      if (v >= 0 && v <= 3) {
        u8 data[4];
        plat::PutI32(data, v);
        Queue(30, c, data, 4);
      }
      return op + 2;
    }
    case 232: {
      if (!need(4)) return fail();
      u8 data[1] = {d.U8(op)};
      Queue(29, c, data, 1);
      // The operand is 4 bytes, but only the first goes out.
      return op + 4;
    }
    case 500:
      if (!need(2)) return fail();
      SetMasterSpindle(c, d.U16(op));
      return op + 2;
    // An unknown code stops the block like a short operand does.
    default: return fail();
  }
}

// The motion of a motion token: the feed for its kind, then the preparation;
// the kind holds only when something moves.
void CACemu::StartMotion(int c, int kind, int flagBit) {
  IPO_DATA& ipo = ipo_[c];
  // ipoKind holds kind only while CalculateFeed runs, so the feed fits the motion, and is restored
  // so that a failed preparation leaves the old kind.
  int was = ipo.ipoKind;
  ipo.ipoKind = kind;
  CalculateFeed(&ipo);
  ipo.ipoKind = was;
  int prepared = kind == kIpoCircle  ? PrepareCircle(c)
                 : kind == kIpoHelix ? PrepareHelix(c)
                                     : PrepareLine(c, kind == kIpoRapid);
  if (!prepared) return;
  SetAndSendIpoArt(c, kind);
  // -1 sets no flag bit.
  if (flagBit >= 0) changeFlags_[c] |= 1u << flagBit;
  motionPrepared_ = true;
}

void CACemu::SpindleSpeed(int c, int s, double value) {
  if (s < 0 || s >= kSpindles) return;
  IPO_DATA& ipo = ipo_[c];
  int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
  // The upper bound is never below the lower, so a host maximum under the minimum yields the
  // minimum; with 1 and 40, 50 gives 40 and 0 gives 1.
  ipo.progSpeed[s] = std::clamp(value, ipo.hostMinSpeed[s][g], std::max(ipo.hostMinSpeed[s][g], ipo.hostMaxSpeed[s][g]));
  SendProgSpeed(c, s);
  CalculateFeed(&ipo);
}

void CACemu::TargetPosition(int c, int k, double value) {
  IPO_DATA& ipo = ipo_[c];
  u8 axis = MachineAxis(c, k);
  if (axis >= kMachineAxes) {
    Fail(c, 0x705C, c);
    return;
  }
  // Set before the refusal checks, so a refused slot still counts as pending.
  ipo.pendingMask |= 1u << k;
  // Transmit takes slots 0 and 12, tracyl its round-axis slot.
  bool refused = (ipo.transmitActive && (k == 0 || k == 12)) ||
                 (ipo.tracylActive && k == msd_.channel[c].tracylRoundAxis);
  if (refused) {
    Fail(c, 0x7085, c);
    return;
  }
  bool rotarySlot = k >= 10 && k <= 13;
  if (rotarySlot && msd_.axis[axis].axisType != kAxisRotary) {
    Fail(c, 0x7074, k - 10);
    return;
  }
  if (ipo.blockSearch) ipo.searchMask |= 1u << k;
  // Slots 10 to 13 take thousandths, so 90000 becomes 90; SendGraphicRecord multiplies by 1000
  // again.
  ipo.target[k] = rotarySlot ? value * 0.001 : value;
}

void CACemu::SwitchTransformation(int c, bool polar, bool on, double dimension) {
  IPO_DATA& ipo = ipo_[c];
  // polar means transmit. Switching on needs that transformation to be available and the other one
  // off; switching off is always taken.
  if (on && !(polar ? ipo.transmitAvailable : ipo.tracylAvailable)) {
    Fail(c, polar ? 0x708D : 0x708E, c);
    return;
  }
  if (on && (polar ? ipo.tracylActive : ipo.transmitActive)) {
    Fail(c, polar ? 0x7083 : 0x7084, c);
    return;
  }
  i32& active = polar ? ipo.transmitActive : ipo.tracylActive;
  active = on;
  if (!polar) ipo.tracylDimension = dimension;
  // The channel is in the low half, the new state in bit 16.
  Queue(polar ? 0x857 : 0x858, c + (active << 16));
  SendPositions();
}

// Builds the record in a fixed order (flag bytes, master, M groups, active M codes, feed,
// corrected speed, tool, leads, actual and target slots, circle data, slot mask) and hands it to
// graf1_, which the caller has checked. A pending record sets every motion-kind bit and sends
// connectedMask instead of pendingMask, then is cleared.
void CACemu::SendGraphicRecord(int c) {
  IPO_DATA& ipo = ipo_[c];
  std::vector<u8> r;
  auto put32 = [&](i32 v) {
    u8 b[4];
    plat::PutI32(b, v);
    r.insert(r.end(), b, b + 4);
  };
  auto putF = [&](double v) {
    u8 b[8];
    plat::PutF64(b, v);
    r.insert(r.end(), b, b + 8);
  };
  bool pending = graphicRecordPending_[c] != 0;
  u32 flags = changeFlags_[c] | (pending ? kFlagMotionKinds : 0);
  int master = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
  r.push_back(static_cast<u8>(ipo.feedPerRevolution));
  r.push_back(static_cast<u8>(ipo.constantSurfaceSpeed));
  put32(ipo.masterSpindle);
  put32(static_cast<i32>(changedMGroups_[c]));
  for (i16 m : ipo.activeM) put32(m);
  putF(ipo.progFeed);
  int gear = std::clamp<int>(ipo.gear[kSpindleSlot + master], 0, kGears - 1);
  u8 axis = MachineAxis(c, kSpindleSlot + master);
  // The speed correction of the master spindle's axis at its gear; 1.0 when the slot has no
  // machine axis.
  double factor = axis < kMachineAxes ? msd_.axis[axis].speedCorrection[gear] : 1.0;
  putF(factor * ipo.progSpeed[master]);
  put32(toolNumber_[c]);
  for (double lead : ipo.threadLead) putF(lead);
  for (const double* values : {ipo.actual, ipo.target}) {
    for (int j = 0; j < kSlots; ++j) {
      double v = j >= 10 && j <= 13 ? values[j] * 1000 : values[j];
      // Slots 10 to 13 are scaled back by 1000, and slot 15 is negated while transmit is active.
      putF(j == 15 && ipo.transmitActive ? -v : v);
    }
  }
  for (i16 axisOfCircle : ipo.circleAxes) put32(axisOfCircle);
  for (double p : ipo.circleParameter) putF(p);
  putF(ipo.circleRadius);
  putF(ipo.circleStartAngle);
  putF(ipo.circleTotalAngle);
  put32(static_cast<i32>(pending ? ipo.connectedMask : ipo.pendingMask));
  graphicRecordPending_[c] = 0;
  graf1_->BlockFinished(instanceName_, static_cast<int>(flags), c, r.data());
}

}  // namespace acemu
