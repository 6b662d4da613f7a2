// The decoder of AC messages: every message the controller sends passes here
// and becomes host variables, host events and, for three messages, commands
// back to the controller. Simple messages that write one value of the channel
// are rows of a table; the others have their own steps below.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/ac_interface_base.h"
#include "axis_sim/ac_message.h"

namespace acemu {

namespace {

// Token kinds of the variables the decoder writes.
constexpr int kKindInt = 1;
constexpr int kKindDouble = 2;
constexpr int kKindText = 3;

// Feeds below 1/1200 (about 0.00083) count as standing, both for moving axes and for .AxisMoving.
constexpr double kMovingFeed = 1.0 / 1200;
// Bits 0–5 and 10–15 are set and bits 6–9 are clear: every axis slot except the spindle slots 6–9.
constexpr u32 kChannelAxisSlots = 0xFC3F;

// Host events.
constexpr int kEventInitDone = 1;
constexpr int kEventReset = 2;
constexpr int kEventStartAccepted = 3;
constexpr int kEventBlockConsumed = 4;
constexpr int kEventPlc = 5;
constexpr int kEventChannelMessage = 6;
constexpr int kEventBlockFinished = 7;
constexpr int kEventStopReleased = 8;
constexpr int kEventCommand = 11;
constexpr int kEventChanged = 12;
constexpr int kEventKey = 13;

// Commands back to the controller.
constexpr unsigned kCmdFullReset = 0x5000;
constexpr unsigned kCmdGrant = 0x5804;
constexpr unsigned kCmdAcknowledge = 0x6004;

// What a simple channel row writes.
enum class From {
  kHset,    // 1 when any upper bit of the value is set
  kH,       // the upper half, signed
  kState3,  // 0 when bit 0 of H is set, else 1 when bit 1 is set, else 2
  kF64,     // the double at D+0
  kI32,     // the integer at D+0
  kNothing, // handled, nothing published
};

struct ChannelRow {
  u16 code;
  // For example, the row 0x842..0x845 ".SpindleNState" writes code 0x844 with j = 2.
  u16 last;  // codes code..last; a suffix with a second index takes code - first as j
  const char* suffix;
  From from;
};

// PublishChannelMessage searches this table before its switch, so a code listed here never reaches
// that switch.
constexpr ChannelRow kChannelRows[] = {
    {0x800, 0x800, ".ActNcSatz", From::kI32},
    {0x801, 0x801, nullptr, From::kNothing},
    {0x804, 0x804, ".NcStop", From::kHset},
    {0x805, 0x805, ".Single", From::kHset},
    {0x806, 0x806, ".NcRun", From::kHset},
    {0x809, 0x809, ".IpoArt", From::kH},
    {0x80A, 0x80A, ".FeedOverride", From::kH},
    {0x80B, 0x80B, ".SpeedOverride", From::kH},
    {0x80C, 0x80C, ".ActTool", From::kH},
    {0x80E, 0x80E, ".SatzVorlauf", From::kHset},
    {0x810, 0x810, ".Dryrun", From::kHset},
    {0x811, 0x811, ".LimitSpeed", From::kF64},
    {0x812, 0x812, ".AxisGrant", From::kHset},
    {0x813, 0x813, ".SpindleGrant", From::kHset},
    {0x814, 0x814, ".ReadGrant", From::kHset},
    {0x815, 0x815, ".SonderBetrieb", From::kHset},
    {0x818, 0x818, ".JogFeed", From::kF64},
    {0x81D, 0x81D, ".BetriebsArt", From::kH},
    {0x81E, 0x81E, ".SkipState", From::kHset},
    {0x81F, 0x81F, ".OptionalStop", From::kHset},
    {0x820, 0x820, nullptr, From::kNothing},
    {0x821, 0x821, ".SpindleWithEncoder", From::kHset},
    {0x823, 0x823, nullptr, From::kNothing},
    {0x828, 0x828, ".DryrunFeed", From::kF64},
    {0x829, 0x829, ".WzWenderVerriegelt", From::kHset},
    {0x82A, 0x82A, ".SpannZustand", From::kState3},
    {0x82B, 0x82B, ".PinolenStatus", From::kState3},
    {0x82D, 0x82D, ".AusblasenAktiv", From::kHset},
    {0x82E, 0x82E, ".TeilapparatVerriegelt", From::kHset},
    {0x830, 0x830, ".Auffangschale", From::kState3},
    {0x831, 0x831, ".SchmierungAktiv", From::kHset},
    {0x834, 0x834, nullptr, From::kNothing},
    {0x836, 0x836, nullptr, From::kNothing},
    {0x838, 0x83B, nullptr, From::kNothing},
    {0x83D, 0x83D, ".SingleStop", From::kHset},
    {0x841, 0x841, ".MasterSpindle", From::kH},
    {0x842, 0x845, ".SpindleNState", From::kH},
    {0x846, 0x849, ".IstSpeedN", From::kF64},
    {0x84A, 0x84D, ".SpindleNGrant", From::kHset},
    {0x84E, 0x851, ".SpindleNWithEncoder", From::kHset},
    {0x852, 0x852, ".GenauhaltMode", From::kH},
    {0x854, 0x854, nullptr, From::kNothing},
    {0x857, 0x857, ".TransmitActive", From::kH},
    {0x858, 0x858, ".TracylActive", From::kH},
    {0x85A, 0x85A, nullptr, From::kNothing},
    {0x85E, 0x85E, ".JogAndOverride0", From::kH},
};

// A linear search that returns the first row whose range holds the code. The ranges do not
// overlap, so at most one row matches.
const ChannelRow* FindRow(u16 code) {
  for (const ChannelRow& r : kChannelRows) {
    if (code >= r.code && code <= r.last) return &r;
  }
  return nullptr;
}

// Bits of the upper half that announce optional equipment.
constexpr const char* kChannelEquipment[] = {
    ".WzWenderVorhanden",   ".AutoSpannmittelVorhanden", ".AutoPinoleVorhanden",   ".KuehlmittelVorhanden",
    ".AusblasenVorhanden", ".TeilapparatVorhanden",     ".AuffangschaleVorhanden",
};
constexpr const char* kMachineEquipment[] = {
    ".AutoTuerVorhanden", ".SpaeneFoerdererVorhanden", ".SchluesselSchalterVorhanden"};

// Bit 0 wins over bit 1: h = 3 gives 0, h = 2 gives 1 and h = 0 gives 2.
int State3(int h) { return (h & 1) ? 0 : (h & 2) ? 1 : 2; }

}  // namespace

// --- Writing and reading host variables --------------------------------------

void CAcInterfaceBase::PutInt(const char* suffix, int value, int i, int j, int k) {
  if (!vars_) return;
  CoToken t;
  t.SetKind(kKindInt);
  t.SetInt(value);
  CoVarIndex at{20, 0, i, j, k};
  vars_->SetVar(Var(suffix).c_str(), t, &at);
}

void CAcInterfaceBase::PutDouble(const char* suffix, double value, int i, int j, int k) {
  if (!vars_) return;
  CoToken t;
  t.SetKind(kKindDouble);
  t.SetDouble(value);
  CoVarIndex at{20, 0, i, j, k};
  vars_->SetVar(Var(suffix).c_str(), t, &at);
}

void CAcInterfaceBase::PutText(const char* suffix, const std::string& value) {
  if (!vars_) return;
  CoToken t;
  t.SetKind(kKindText);
  t.SetString(value.c_str());
  // Texts are written at the default index, with no channel or sub-index.
  CoVarIndex at;
  vars_->SetVar(Var(suffix).c_str(), t, &at);
}

// A variable that cannot be read reads as 0 in the decisions of the decoder.
int CAcInterfaceBase::ReadInt(const char* suffix, int i, int j) {
  int value = 0;
  CoGetVar(vars_, Var(suffix), i, j, 0, value);
  return value;
}

void CAcInterfaceBase::TargetEvent(int kind, int a, int b) {
  // notifyTarget_ is only true when cmd_ is set.
  if (notifyTarget_) cmd_->PostEvent(instanceName_, targetName_, kind, a, b);
}

// cmd_ is not checked here. Its callers run only after PublishAcMessage has checked that cmd_ is
// not null.
void CAcInterfaceBase::HostEvent(int kind, int a, int b) { cmd_->PostEvent(instanceName_, "", kind, a, b); }

// --- The decoder ---------------------------------------------------------------

bool CAcInterfaceBase::PublishAcMessage(const ACPC_MESSAGE& message, int channel) {
  if (!cmd_) return false;
  // Codes 0x800–0xFFF belong to a channel and need a channel in 0..2. Other codes are machine
  // codes and use channel 0 for the clock.
  bool channelCode = message.code >= 0x800 && message.code <= 0xFFF;
  if (channelCode && (channel < 0 || channel >= kMaxChannels)) return false;
  int c = channelCode ? channel : 0;
  // The clock is updated before decoding, so it counts time under the channel state that was in
  // force before this message.
  UpdateMachiningTime(c);
  return channelCode ? PublishChannelMessage(message, c) : PublishMachineMessage(message);
}

bool CAcInterfaceBase::PublishMachineMessage(const ACPC_MESSAGE& m) {
  AcMessageData d(m);
  const i32 v = m.value;
  // h is the signed upper half and hset tells whether it is non-zero: v = 0xFFFF0001 gives h = -1,
  // hset = 1 and l = 1.
  const int h = v >> 16;
  const int hset = (static_cast<u32>(v) >> 16) != 0;
  const int l = v & 0xFFFF;
  switch (m.code) {
    // Sets the ready halves from the low and high words. It then sets all three grants in every
    // channel and sends the grant command to the controller.
    case 0x1:
      readyLow_ = l != 0;
      readyHigh_ = hset != 0;
      PutInt(".AskForShutdown", 1);
      for (int c = 0; c < kMaxChannels; ++c) {
        for (const char* grant : {".AxisGrant", ".SpindleGrant", ".ReadGrant"}) PutInt(grant, 1, c);
      }
      SendACCommand(kCmdGrant, 0x01010000, 0, nullptr);
      return true;
    case 0x6: {
      char text[48];
      // For example, v = 0x00030105 gives major 3, minor 5 and build 1, written as "3.05.1". With
      // build 0 it is "3.05".
      unsigned major = static_cast<u32>(v) >> 16, minor = v & 0xFF, build = (v >> 8) & 0xFF;
      if (build != 0) {
        std::snprintf(text, sizeof text, "%u.%02u.%u", major, minor, build);
      } else {
        std::snprintf(text, sizeof text, "%u.%02u", major, minor);
      }
      PutText(".AcVersion", text);
      const char* number = reinterpret_cast<const char*>(m.data);
      // The machine number is read up to the first NUL or the message length, whichever comes
      // first. The length is capped at 1024.
      PutText(".MachineNumber", std::string(number, strnlen(number, std::min<int>(m.length, kAcMessageDataSize))));
      return true;
    }
    case 0x7: PutInt(".DoorState", State3(v)); return true;
    case 0x8: PutInt(".AuxOn", v != 0); return true;
    case 0x9: PutInt(".SinglePiece", hset); return true;
    case 0xB: PutInt(".NotAus", v != 0); return true;
    case 0xD: {
      // The detail is used only when exactly 4 data bytes came, otherwise it is -1. With a target,
      // the target gets the event and handles the reset; without one, the full reset is sent
      // straight back.
      int x = m.length == 4 ? d.I32(0) : -1;
      if (notifyTarget_) {
        TargetEvent(kEventReset, x, v);
      } else {
        SendACCommand(kCmdFullReset, x, 0, nullptr);
      }
      HostEvent(kEventReset, x, v);
      // The current block of each configured channel is set to -1.
      for (int c = 0; c < channelCount_; ++c) PutInt(".ActNcSatz", -1, c);
      return true;
    }
    case 0xE:
    case 0x16:
      // Counts come only with l = 0. Each count is written only when h reaches the last byte of
      // its field: h = 7 writes the target and actual counts but not the total.
      if (l != 0) return true;
      if (h >= 3) PutInt(".SollStueckzahl", d.I32(0));
      if (h >= 7) PutInt(".IstStueckzahl", d.I32(4));
      if (h >= 11) PutInt(".GesamtStueckzahl", d.I32(8));
      return true;
    case 0xF: {
      u8 bits[kPlcBitBytes] = {};
      for (int n = 0; n < kPlcBitBytes; ++n) bits[n] = d.U8(n);
      // The acknowledgement is sent only when some alarm bit newly became 1 and acknowledging is
      // on.
      if (UpdatePlcAlarms(bits) && alarmAcknowledge_) SendACCommand(kCmdAcknowledge, 0, 0, nullptr);
      return true;
    }
    case 0x10: {
      u8 bits[kPlcBitBytes] = {};
      for (int n = 0; n < kPlcBitBytes; ++n) bits[n] = d.U8(n);
      UpdatePlcMessages(bits);
      return true;
    }
    case 0x11:
      for (int bit = 0; bit < 3; ++bit) {
        if (v & (1 << bit)) PutInt(kMachineEquipment[bit], 1);
      }
      return true;
    case 0x12: {
      char text[32];
      std::snprintf(text, sizeof text, "%d.%02d", h, l);
      PutText(".PlcVersion", text);
      return true;
    }
    case 0x14: PutInt(".Handbetrieb", hset); return true;
    case 0x15: alarmAcknowledge_ = v != 0; return true;
    case 0x1A: TargetEvent(kEventPlc, l, h); return true;
    case 0x1B:
      PutInt(".InitDone", 1);
      HostEvent(kEventInitDone, l, h);
      return true;
    case 0x1D: {
      // For example, h = 0 and l = 5 give signal 5. h = 1 gives 16 or more, which is ignored.
      int n = (static_cast<i16>(h) * 16) | static_cast<i16>(l);
      if (n >= 0 && n < 16) PutInt(".PLCPerSignals", d.U8(0), n);
      return true;
    }
    case 0x1E: {
      int n = static_cast<i16>(h);
      if (n >= 0 && n < 4) PutDouble(".PLCPerData", d.F32(0), n);
      return true;
    }
    // Handled; nothing is published.
    case 0xA:
    case 0x18:
    case 0x19: return true;
    default: return false;
  }
}

bool CAcInterfaceBase::PublishChannelMessage(const ACPC_MESSAGE& m, int c) {
  AcMessageData d(m);
  const i32 v = m.value;
  const int h = v >> 16;
  const int hset = (static_cast<u32>(v) >> 16) != 0;
  // b2 is bits 16–23 and b3 is the signed bits 24–31: v = 0x02010000 gives b2 = 1 and b3 = 2.
  const int b2 = (v >> 16) & 0xFF;
  const int b3 = static_cast<i8>(static_cast<u32>(v) >> 24);

  if (const ChannelRow* row = FindRow(m.code)) {
    int j = m.code - row->code;
    switch (row->from) {
      case From::kHset: PutInt(row->suffix, hset, c, j); break;
      case From::kH: PutInt(row->suffix, h, c, j); break;
      case From::kState3: PutInt(row->suffix, State3(h), c, j); break;
      case From::kF64: PutDouble(row->suffix, d.F64(0), c, j); break;
      case From::kI32: PutInt(row->suffix, d.I32(0), c, j); break;
      case From::kNothing: break;
    }
    // UpdateChannelActive reads .NcRun and .NcStop, so it runs after the row has written the new
    // value.
    if (m.code == 0x804) UpdateChannelActive(c);
    if (m.code == 0x806) {
      UpdateChannelActive(c);
      TargetEvent(kEventChanged, 0, 0);
    }
    return true;
  }

  switch (m.code) {
    case 0x802: DecodePositions(d, c); return true;
    case 0x803: DecodeSpeedAndFeed(d, c, b2); return true;
    case 0x807: TargetEvent(kEventStartAccepted, 0, 0); return true;
    case 0x808:
      PutInt(".Referenced", hset, c);
      for (int a = 0; a < kAxisSlots; ++a) PutInt(".AxisReferenced", d.U8(a) != 0, c, a);
      return true;
    case 0x80D: {
      // Only the spindle slots 6–9 have a gear.
      int s = d.I8(0);
      if (s >= 6 && s <= 9) PutInt(".ActGear", d.I8(2), c, s);
      return true;
    }
    case 0x80F:
      // One free block is returned for each consumed block, up to the 30 available at the start.
      freeBlocks_[c] = std::min(freeBlocks_[c] + 1, kFreeBlocksAtStart);
      TargetEvent(kEventBlockConsumed, c, d.I32(0));
      // With feed override 0 or single block on, every non-spindle slot is marked changed so the
      // host refreshes all positions.
      if (ReadInt(".FeedOverride", c) == 0 || ReadInt(".Single", c) != 0) {
        PutInt(".PosChange", static_cast<int>(kChannelAxisSlots), c);
      }
      return true;
    case 0x816: {
      int master = ReadInt(".MasterSpindle", c);
      // The spindle comes from the I16 at byte 8 when more than 8 bytes came and it is not
      // negative; otherwise the master spindle is used. The general .ProgSpeed is only written for
      // the master.
      int s = m.length > 8 && d.I16(8) >= 0 ? d.I16(8) : master;
      PutDouble(".ProgSpeedN", d.F64(0), c, s);
      if (static_cast<i16>(s) == static_cast<i16>(master)) {
        PutDouble(".ProgSpeed", d.F64(0), c);
        PutInt(".ProgSpeedVconst", hset, c);
      }
      return true;
    }
    case 0x817:
      PutInt(".ProgFeedUnitRev", hset, c);
      PutDouble(".ProgFeed", d.F64(0), c);
      return true;
    case 0x819: PutInt(".MaxGear", d.I16(2), c, d.I16(0)); return true;
    case 0x81A:
      PutDouble(".MaxFeed", d.F64(0), c);
      PutDouble(".MaxQuickFeed", d.F64(8), c);
      PutDouble(".MaxJogFeed", d.F64(16), c);
      PutDouble(".MaxJogFeedNoRef", d.F64(24), c);
      return true;
    // b3 is the axis number and b2 the gear.
    case 0x81B: DecodeSpeedLimits(d, c, b3, b2, ".MinSpeed", ".MaxSpeed"); return true;
    case 0x833: DecodeSpeedLimits(d, c, b3, b2, ".MinSpeedAct", ".MaxSpeedAct"); return true;
    case 0x81C: PutInt(".SpindleNState", h, c, ReadInt(".MasterSpindle", c)); return true;
    case 0x822: RewritePosition(c, h); return true;
    case 0x824:
    case 0x825:
    case 0x827: {
      const char* suffix = m.code == 0x824 ? ".SwLowLimit" : m.code == 0x825 ? ".SwHighLimit" : ".ReferencePosition";
      // Sixteen doubles at offsets 0..120; one missing from a short message reads as 0.
      for (int a = 0; a < kAxisSlots; ++a) PutDouble(suffix, d.F64(8 * a), c, a);
      return true;
    }
    case 0x826: TargetEvent(kEventBlockFinished, c, d.I32(0)); return true;
    // Bit 0 gives 1, bit 1 gives 2, otherwise 0 (not the same order as State3).
    case 0x82C: PutInt(".KuehlmittelStatus", (h & 1) ? 1 : (h & 2) ? 2 : 0, c); return true;
    // hset is 0 or 1, so this writes its inverse.
    case 0x82F: PutInt(".ZangeAktiv", hset == 1 ? 0 : 1, c); return true;
    case 0x832: {
      int mode = ReadInt(".BetriebsArt", c);
      // Forwarded only in operating modes 2 and 4, as read from .BetriebsArt.
      if (mode == 2 || mode == 4) HostEvent(kEventCommand, 0xE00E, 0);
      return true;
    }
    case 0x835:
      for (int bit = 0; bit < 7; ++bit) {
        if (h & (1 << bit)) PutInt(kChannelEquipment[bit], 1, c);
      }
      return true;
    case 0x837: {
      int n = d.I16(0);
      if (n >= 1 && n < 24) PutInt(".MCodes", d.I16(2), c, n);
      return true;
    }
    case 0x83C: {
      // At most 24 M-codes. M-codes 3 to 5 are also copied to all four spindle entries.
      int count = std::clamp(h, 0, 24);
      for (int k = 0; k < count; ++k) {
        int mcode = d.I16(2 * k);
        PutInt(".MCodes", mcode, c, k);
        if (mcode < 3 || mcode > 5) continue;
        for (int s = 0; s < 4; ++s) PutInt(".MCodesSpindle", mcode, c, s);
      }
      return true;
    }
    case 0x83E:
      PutDouble(".PieceTime", d.F64(0), c);
      PutDouble(".TotalPieceTime", d.F64(8), c);
      return true;
    case 0x83F: DecodeAxisAssignment(d, c); return true;
    case 0x840: TargetEvent(kEventChannelMessage, c, h); return true;
    case 0x853: TargetEvent(kEventStopReleased, c, 0); return true;
    case 0x855: {
      int mcode = d.I16(2);
      if (mcode >= 3 && mcode <= 5) PutInt(".MCodesSpindle", mcode, c, static_cast<i16>(h));
      return true;
    }
    case 0x856:
      for (int k = 0; k < 4; ++k) PutInt(".RoundAxisForSpindle", d.I8(k), c, k);
      PutInt(".TracylRoundaxis", h, c);
      return true;
    case 0x859:
      PutInt(".TransmitEnabled", b2, c);
      PutInt(".TracylEnabled", b3, c);
      return true;
    case 0x85B:
      // Each of the 16 slots is rewritten, and only where a position is held.
      for (int a = 0; a < kAxisSlots; ++a) RewritePosition(c, a);
      return true;
    case 0x85C: DecodeAxisPower(d, m.length, c); return true;
    case 0x85F: HostEvent(kEventCommand, 0x5200, 0); return true;
    case 0x860: HostEvent(kEventCommand, 0x5300, 0); return true;
    case 0xF00: HostEvent(kEventKey, b2, b3); return true;
    default: return false;
  }
}

// The host sees a fresh write of the position it holds.
void CAcInterfaceBase::RewritePosition(int c, int a) {
  if (!vars_) return;
  CoToken t;
  CoVarIndex at{20, 0, c, a, 0};
  // A slot with no readable position is left unwritten.
  if (vars_->GetVar(Var(".IstPosition").c_str(), t, &at)) vars_->SetVar(Var(".IstPosition").c_str(), t, &at);
}

void CAcInterfaceBase::DecodeSpeedLimits(const AcMessageData& d, int c, int axis, int gear, const char* minSuffix,
                                         const char* maxSuffix) {
  // gear comes from a byte and is never negative, so only gears 4 and above are rejected. The
  // limits are written for every spindle slot 6–9 that is assigned to this axis.
  if (axis < 0 || axis >= kAxisSlots || gear >= 4) return;
  for (int s = 6; s <= 9; ++s) {
    if (ReadInt(".AxisAssign", c, s) != axis) continue;
    PutDouble(minSuffix, d.F64(0), c, s, gear);
    PutDouble(maxSuffix, d.F64(8), c, s, gear);
  }
}

// Axis records of 18 bytes: slot (i8), direction (i8), position, remaining
// distance (f64 each). Only whole records are read.
void CAcInterfaceBase::DecodePositions(const AcMessageData& d, int c) {
  constexpr int kRecord = 18;
  u32 moving = movingMask_[c];
  u32 changed = 0;
  // Only whole records are read: 40 bytes give records at 0 and 18, and the last 4 bytes are
  // ignored.
  for (int at = 0; d.Holds(at, kRecord); at += kRecord) {
    int a = d.I8(at);
    int dir = d.I8(at + 1);
    double position = d.F64(at + 2);
    // A slot outside 0..31 has no bit, so it never changes the moving or changed masks.
    u32 bit = a >= 0 && a < 32 ? 1u << a : 0;
    // 1. Moving: a direction, a feed and not a spindle.
    double feed = 0;
    // Uses the feed written by message 0x803; it is read again for each record.
    CoGetVar(vars_, Var(".IstFeed"), c, feed);
    // The spindle slots 6–9 never count as moving, and their direction is written as 0.
    if (dir != 0 && feed >= kMovingFeed && (a < 6 || a > 9)) {
      moving |= bit;
    } else {
      dir = 0;
      moving &= ~bit;
    }
    // 2. Direction, written only when it changes.
    int stored = 0;
    if (!CoGetVar(vars_, Var(".AxisDir"), c, a, stored) || stored != dir) PutInt(".AxisDir", dir, c, a);
    // 3. Position, written only when it changes.
    double held = 0;
    if (!CoGetVar(vars_, Var(".IstPosition"), c, a, held) || held != position) {
      changed |= bit;
      PutDouble(".IstPosition", position, c, a);
    }
    // 4. Remaining distance, always.
    PutDouble(".RestWeg", d.F64(at + 10), c, a);
  }
  // True only when the channel goes from no axis moving to some axis moving, or back: an old mask
  // of 0 and a new mask of 0x1 give true.
  bool startedOrStopped = (moving == 0) != (movingMask_[c] == 0);
  movingMask_[c] = moving;
  if (startedOrStopped) {
    u32 slots = moving & kChannelAxisSlots;
    // When transmit is active, slots 14 and 15 do not count; when tracyl is active, slot 15 does
    // not.
    if (ReadInt(".TransmitActive", c) != 0) slots &= ~((1u << 14) | (1u << 15));
    if (ReadInt(".TracylActive", c) != 0) slots &= ~(1u << 15);
    PutInt(".AxisMoving", slots != 0, c);
    UpdateChannelActive(c);
  }
  if (changed == 0) return;
  // The mask of changed slots: positions changed in slots 0 and 2 give 5.
  PutInt(".PosChange", static_cast<int>(changed), c);
  TargetEvent(kEventChanged, 0, 0);
}

void CAcInterfaceBase::DecodeSpeedAndFeed(const AcMessageData& d, int c, int flags) {
  double speed = d.F64(0), feed = d.F64(8);
  int perRevolution = d.I16(16);
  // 1. Feed per revolution, written only when it changes.
  int held = 0;
  if (!CoGetVar(vars_, Var(".FeedUnitRev"), c, held) || held != perRevolution) {
    PutInt(".FeedUnitRev", perRevolution, c);
  }
  // 2. Master spindle speed.
  if (flags & 1) {
    PutDouble(".IstSpeed", speed, c);
    PutDouble(".IstSpeedN", speed, c, ReadInt(".MasterSpindle", c));
  }
  // 3. Feed.
  if (flags & 2) {
    PutDouble(".IstFeed", feed, c);
    // A feed below the moving threshold clears .AxisMoving at once, without waiting for the next
    // position message.
    if (feed < kMovingFeed) PutInt(".AxisMoving", 0, c);
  }
}

// One assigned axis number per slot. A slot with a number up to 31 counts as
// available, unless it has no name: slots 14 and 15 are then left out, any
// other slot is reported (error 1004) and still counts.
void CAcInterfaceBase::DecodeAxisAssignment(const AcMessageData& d, int c) {
  u32 available = 0;
  for (int a = 0; a < kAxisSlots; ++a) {
    int v = d.U8(a);
    PutInt(".AxisAssign", v, c, a);
    if (v > 31) continue;
    const CoStringArray& names = axisNames_[c];
    bool named = static_cast<size_t>(a) < names.size() && !names[static_cast<size_t>(a)].empty();
    if (!named && (a == 14 || a == 15)) continue;
    if (!named) ReportAcError(1004, 0, c);
    // The bit is set by the assigned axis number, not by the slot: slot 0 assigned to axis 3 sets
    // bit 3.
    available |= 1u << v;
  }
  PutInt(".AvailableAxis", static_cast<int>(available), c);
}

// Up to 16 power values (i16); each slot shows the value of its assigned
// axis, -1 when it has none among them.
void CAcInterfaceBase::DecodeAxisPower(const AcMessageData& d, int length, int c) {
  // Two bytes per value: 6 data bytes give 3 values, so a slot assigned to axis 4 shows -1.
  int count = std::min(length / 2, kAxisSlots);
  for (int a = 0; a < kAxisSlots; ++a) {
    int v = ReadInt(".AxisAssign", c, a);
    PutInt(".AxisPower", v >= 0 && v < count ? d.I16(2 * v) : -1, c, a);
  }
}

}  // namespace acemu
