// DNC state reports: the state frame 'C','Z' with the items of a mask, the
// position frame 'C','P' and the version frame 'C','V', and the per-cycle
// report of the items that changed. The state frame that reports a change of
// an awaited item is also the positive answer of the pending machine command.
// Every item describes the operator channel.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "control/link/axis_positions.h"
#include "control/nc/block_executor.h"
#include "control/nc/reader.h"
#include "control/screen/channel_codes.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/dnc.h"
#include "platform/sys/bytes.h"

namespace {

// Channel state bits and status flags the items read.
constexpr u8 STATE_RUNNING = 0x01, STATE_RESET = 0x02, STATE_REFERENCED = 0x04, STATE_STOPPED = 0x08;
constexpr u8 STATE_MANUAL = 0x40, STATE_AUTOMATIC = 0x80;
constexpr u16 STATUS_SELECTED = 0x0010, STATUS_SKIP = 0x0020, CONTROL_REFERENCE_RUN = 0x0040;
constexpr u16 LEVEL_SECOND_DIRECTORY = 0x0100;
constexpr u16 kNoProgram = 0xFFFF;
// Field kinds of the screen: program stack name, current program line, program depth.
constexpr u16 KIND_STACK_NAME = 16, KIND_PROGRAM_LINE = 19, KIND_DEPTH = 82;

// An accessory shown by two PLC status bits: 0 at the first, 1 at the
// second end position, 2 between them (both or neither bit set).
struct TwoBits {
  u8 byte, first, second;
};
constexpr TwoBits kDoor{1, 0x10, 0x20}, kClamp{1, 0x40, 0x80}, kQuill{2, 0x01, 0x02};

u8 EndPosition(const u8* plc, TwoBits b) {
  const bool first = plc[b.byte] & b.first, second = plc[b.byte] & b.second;
  return first == second ? 2 : second ? 1 : 0;
}

// The appender of a frame's data; nothing is written beyond the frame.
struct Data {
  DncFrame frame;
  u16 length = 0;

  u16 room() const { return u16(kDncMaxData - length); }
  void byte(u8 v) {
    if (room() >= 1) frame.data()[length++] = v;
  }
  void u16le(u16 v) {
    byte(u8(v));
    byte(u8(v >> 8));
  }
  void u32le(u32 v) {
    u16le(u16(v));
    u16le(u16(v >> 16));
  }
  void f32le(f32 v) {
    u8 b[4];
    plat::PutF32(b, v);
    for (u8 c : b) byte(c);
  }
  void text(const char* s, u32 n) {
    for (u32 i = 0; i < n; ++i) byte(u8(s[i]));
  }
  void send(u8 sub) {
    dnc_BuildReplyHeader(frame, length, 'C', sub);
    dnc_SendFrame(frame);
  }
};

bool Ascii() { return g_dnc.reducedAscii != 0; }

// A small value: the byte itself, or its digit in the reduced ASCII form.
void Small(Data& d, u8 v) { d.byte(Ascii() ? u8('0' + v) : v); }

// A number: u16 (binary), "%04d" (reduced ASCII).
void Number(Data& d, u16 v) {
  if (!Ascii()) return d.u16le(v);
  char s[8];
  const int n = std::snprintf(s, sizeof s, "%04d", v);
  d.text(s, u32(n));
}

// The main and active program items: "FFFF" for none in the reduced ASCII form.
void ProgramNumber(Data& d, u16 v) {
  if (Ascii() && v == kNoProgram) d.text("FFFF", 4);
  else Number(d, v);
}

u16 TrailingNumber(const char* name, u32 size) {
  const u32 length = u32(strnlen(name, size));
  u32 start = length;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  u32 value = 0;
  for (u32 i = start; i < length; ++i) value = (value * 10 + u32(name[i] - '0')) & 0xFFFFF;
  return u16(value);
}

u16 MainProgram(const ChannelRecord& ch) {
  if (!(ch.statusFlags & STATUS_SELECTED)) return kNoProgram;
  const ProgramStackEntry& level = ch.programStack.levels[0];
  return TrailingNumber(level.name, sizeof level.name);
}

// The active program: from the current depth downwards, past the levels
// found in the second program directory.
u16 ActiveProgram(const ChannelRecord& ch) {
  if (!(ch.statusFlags & STATUS_SELECTED) || !(ch.stateBits & STATE_RUNNING)) return kNoProgram;
  u32 depth = ch.programStack.depth < kProgramLevels ? ch.programStack.depth : kProgramLevels - 1;
  while (depth > 0 && (ch.programStack.levels[depth].flags & LEVEL_SECOND_DIRECTORY)) --depth;
  const ProgramStackEntry& level = ch.programStack.levels[depth];
  return TrailingNumber(level.name, sizeof level.name);
}

bool AnyOperatorMessage() {
  for (u8 b : g_opMessages)
    if (b) return true;
  return false;
}

u8 AlarmState(const ChannelRecord& ch) {
  if (ch.alarms.count || AnyOperatorMessage()) return 1;
  for (u32 i = 0; i < kDncPlcStatusBytes; ++i)
    if (ch.plcAlarmBits[i] || ch.plcMessageBits[i]) return 2;
  return 0;
}

u32 LowestBit(u32 v) {
  u32 n = 0;
  while (v && !(v >> n & 1)) ++n;
  return n;
}

// Kind + 65536 x number of the alarm that the host is told about first.
u32 AlarmNumber(const ChannelRecord& ch) {
  for (u32 n = 0; n < OP_MESSAGE_COUNT; ++n)
    if (g_opMessages[n / 8] >> (n % 8) & 1) return 4 + 65536 * n;
  if (ch.alarms.count) {
    const u16 code = ch.alarms.codes[0];
    const u32 number = code & 0x0FFF;
    if (code & 0x8000) return 1 + 65536 * number;
    if (code & 0x4000) return 3 + 65536 * number;
    if (code & 0x2000) return 2 + 65536 * number;
    return 0;
  }
  for (u32 i = 0; i < kDncPlcStatusBytes; ++i) {
    if (ch.plcAlarmBits[i]) return 5 + 65536 * (8 * i + LowestBit(ch.plcAlarmBits[i]));
    if (ch.plcMessageBits[i]) return 6 + 65536 * (8 * i + LowestBit(ch.plcMessageBits[i]));
  }
  return 0;
}

// The reduced ASCII form has four characters for the alarm number: the kind
// as a hex digit and the number (at most 12 bits) as three, so that every
// value comes through whole.
void AlarmNumberItem(Data& d, u32 v) {
  if (!Ascii()) return d.u32le(v);
  char s[8];
  std::snprintf(s, sizeof s, "%X%03X", (v & 0xF), (v >> 16) & 0xFFF);
  d.text(s, 4);
}

// The current block: its length and text (taken from its third character
// when it starts with 0xE0), shortened to what the frame still holds.
void BlockItem(Data& d, const ChannelRecord& ch) {
  const char* text = "";
  if ((ch.stateBits & STATE_RUNNING) && ch.reader.currentLine) text = ch.reader.currentLine->text;
  if (u8(text[0]) == 0xE0 && text[1]) text += 2;
  u32 n = u32(strnlen(text, kDncMaxData));
  if (d.room() < 2) return;
  if (n > d.room() - 2u) n = d.room() - 2u;
  d.u16le(u16(n));
  d.text(text, n);
}

i32 Speed(const ChannelRecord& ch) { return i32(util_SpeedFromInternal(ch.actualSpeed, 97, 71, g_panelChannelIndex)); }

u8 Percent(u16 tenths) { return u8((tenths + 5) / 10); }

void AddItem(Data& d, const ChannelRecord& ch, u32 item) {
  const u8* plc = ch.plcStatusBytes;
  switch (item) {
    case DNC_ITEM_MODE:
      if (ch.stateBits & STATE_AUTOMATIC) d.byte('A');
      else if (ch.stateBits & STATE_MANUAL) d.byte('M');
      d.byte((ch.stateBits & STATE_REFERENCED) ? 'R' : (ch.controlFlags & CONTROL_REFERENCE_RUN) ? 'F' : 'N');
      return;
    case DNC_ITEM_MAIN_PROGRAM: return ProgramNumber(d, MainProgram(ch));
    case DNC_ITEM_RUN_STATE:
      if (ch.stateBits & STATE_RUNNING) d.byte('L');
      else if (ch.stateBits & STATE_STOPPED) d.byte('S');
      else if (ch.stateBits & STATE_RESET) d.byte('R');
      return;
    case DNC_ITEM_SKIP: return Small(d, (ch.statusFlags & STATUS_SKIP) ? 1 : 0);
    case DNC_ITEM_TOOL: return Number(d, ch.reportedT);
    case DNC_ITEM_DOOR: return Small(d, EndPosition(plc, kDoor));
    case DNC_ITEM_CLAMP: return Small(d, EndPosition(plc, kClamp));
    case DNC_ITEM_QUILL: return Small(d, EndPosition(plc, kQuill));
    case DNC_ITEM_COOLANT: return Small(d, (plc[1] & 0x04) ? 1 : 0);
    case DNC_ITEM_PLC_BIT: return Small(d, (plc[0] & 0x01) ? 1 : 0);
    case DNC_ITEM_AUX: return Small(d, (plc[0] & 0x02) ? 1 : 0);
    case DNC_ITEM_SPINDLE_SPEED: return d.u16le(u16((Speed(ch) + 5) / 10));
    case DNC_ITEM_FEED_OVERRIDE: return Ascii() ? Number(d, Percent(ch.feedOverride)) : d.byte(Percent(ch.feedOverride));
    case DNC_ITEM_SPINDLE_OVERRIDE:
      return Ascii() ? Number(d, Percent(ch.spindleOverride)) : d.byte(Percent(ch.spindleOverride));
    case DNC_ITEM_ALARM_STATE:
      g_dnc.lastAlarmState = AlarmState(ch);
      return Small(d, g_dnc.lastAlarmState);
    case DNC_ITEM_EXHAUST: return Small(d, (plc[2] & 0x10) ? 1 : 0);
    case DNC_ITEM_INDEX_HEAD: return Small(d, (plc[2] & 0x40) ? 0 : 1);
    case DNC_ITEM_ALARM_NUMBER:
      g_dnc.lastAlarmNumber = AlarmNumber(ch);
      return AlarmNumberItem(d, g_dnc.lastAlarmNumber);
    case DNC_ITEM_ACTIVE_PROGRAM: return ProgramNumber(d, ActiveProgram(ch));
    case DNC_ITEM_BLOCK:
      if (!Ascii()) BlockItem(d, ch);
      return;
    default: return;
  }
}

bool PlcDiffers(const ChannelRecord& ch, u8 byte, u8 bits) {
  return (ch.plcStatusBytes[byte] ^ g_dnc.plcStatusCopy[byte]) & bits;
}

// Step 2 and 3 of the change report: whether the item changed since it was
// last reported.
bool ItemChanged(const ChannelRecord& ch, u32 item) {
  const bool plc = g_dnc.mode & DNC_MODE_PLC_CHANGED;
  const auto bit = [&](u32 b) { return nc_TestUpdateBit(ch, b); };
  const bool alarms = bit(upd::ALARM_LIST) || bit(101) || bit(upd::PLC_MESSAGES) || (g_screenUpdate & SCRUPD_MESSAGES);
  switch (item) {
    case DNC_ITEM_MODE: return bit(upd::REFERENCED) || bit(upd::MODE);
    case DNC_ITEM_MAIN_PROGRAM: return bit(upd::PROGRAM_NAME);
    case DNC_ITEM_RUN_STATE: return bit(upd::STATE);
    case DNC_ITEM_SKIP: return bit(upd::SKIP);
    case DNC_ITEM_TOOL: return bit(upd::T_VALUE);
    case DNC_ITEM_DOOR: return plc && PlcDiffers(ch, kDoor.byte, kDoor.first | kDoor.second);
    case DNC_ITEM_CLAMP: return plc && PlcDiffers(ch, kClamp.byte, kClamp.first | kClamp.second);
    case DNC_ITEM_QUILL: return plc && PlcDiffers(ch, kQuill.byte, kQuill.first | kQuill.second);
    case DNC_ITEM_COOLANT: return plc && PlcDiffers(ch, 1, 0x04);
    case DNC_ITEM_EXHAUST: return plc && PlcDiffers(ch, 2, 0x10);
    case DNC_ITEM_INDEX_HEAD: return plc && PlcDiffers(ch, 2, 0x40);
    case DNC_ITEM_PLC_BIT: return plc && PlcDiffers(ch, 0, 0x01);
    case DNC_ITEM_AUX: return plc && PlcDiffers(ch, 0, 0x02);
    case DNC_ITEM_SPINDLE_SPEED: return bit(upd::ACTUAL_SPEED);
    case DNC_ITEM_FEED_OVERRIDE: return bit(upd::FEED_OVERRIDE);
    case DNC_ITEM_SPINDLE_OVERRIDE: return bit(upd::SPINDLE_OVERRIDE);
    case DNC_ITEM_ALARM_STATE: {
      if (!alarms) return false;
      const u8 state = AlarmState(ch);
      if (state == g_dnc.lastAlarmState) return false;
      g_dnc.lastAlarmState = state;
      return true;
    }
    case DNC_ITEM_ALARM_NUMBER: {
      if (!alarms) return false;
      const u32 number = AlarmNumber(ch);
      if (number == g_dnc.lastAlarmNumber) return false;
      g_dnc.lastAlarmNumber = number;
      return true;
    }
    case DNC_ITEM_ACTIVE_PROGRAM:
      return bit(upd::PROGRAM_NAME) || scr_IsFieldChanged(KIND_STACK_NAME, 0) || scr_IsFieldChanged(KIND_DEPTH, 0);
    case DNC_ITEM_BLOCK: return scr_IsFieldChanged(KIND_PROGRAM_LINE, 0);
    default: return false;
  }
}

// Items tested in step 2, in this order, and those of step 3.
constexpr u32 kLowItems[] = {
    DNC_ITEM_MODE,    DNC_ITEM_MAIN_PROGRAM, DNC_ITEM_RUN_STATE, DNC_ITEM_SKIP,          DNC_ITEM_TOOL,
    DNC_ITEM_DOOR,    DNC_ITEM_CLAMP,        DNC_ITEM_QUILL,     DNC_ITEM_COOLANT,       DNC_ITEM_EXHAUST,
    DNC_ITEM_INDEX_HEAD, DNC_ITEM_PLC_BIT,   DNC_ITEM_AUX,       DNC_ITEM_SPINDLE_SPEED, DNC_ITEM_FEED_OVERRIDE,
    DNC_ITEM_SPINDLE_OVERRIDE, DNC_ITEM_ALARM_STATE,
};
constexpr u32 kHighItems[] = {DNC_ITEM_ALARM_NUMBER, DNC_ITEM_ACTIVE_PROGRAM, DNC_ITEM_BLOCK};

// Items that only the host hears about: they never complete a command.
constexpr u32 kReportOnly = DNC_ITEM_PLC_BIT | DNC_ITEM_SPINDLE_SPEED;

// An awaited item that changed: the state frame about to go out answers the
// pending command. An accessory between its end positions answers nothing yet.
void Awaited(const ChannelRecord& ch, u32 item) {
  if (!(g_dnc.awaitMask & item) || (item & kReportOnly)) return;
  if (item == DNC_ITEM_MODE) {
    g_dnc.awaitMask &= ~item;
    return;
  }
  if (!(g_dnc.commandFlags & DNC_CMD_PENDING)) return;
  if (item == DNC_ITEM_DOOR && EndPosition(ch.plcStatusBytes, kDoor) == 2) return;
  if (item == DNC_ITEM_CLAMP && EndPosition(ch.plcStatusBytes, kClamp) == 2) return;
  if (item == DNC_ITEM_QUILL && EndPosition(ch.plcStatusBytes, kQuill) == 2) return;
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE);
  g_dnc.awaitMask &= ~item;
}

u32 CollectChanges(const ChannelRecord& ch, const u32* items, u32 count) {
  u32 changes = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 item = items[i];
    const u32 watched = (item & kReportOnly) ? g_dnc.reportMask : g_dnc.reportMask | g_dnc.awaitMask;
    if (!(watched & item) || !ItemChanged(ch, item)) continue;
    changes |= item;
    Awaited(ch, item);
  }
  return changes;
}

void TakePlcCopy(const ChannelRecord& ch) {
  std::memcpy(g_dnc.plcStatusCopy, ch.plcStatusBytes, sizeof g_dnc.plcStatusCopy);
}

}  // namespace

bool dnc_SendState(u32 mask) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (mask == 0 || !ch) return false;
  Data d;
  if (!Ascii()) d.u32le(mask);
  for (u32 item = 1; item != 0 && item <= DNC_ITEM_BLOCK; item <<= 1)
    if (mask & item) AddItem(d, *ch, item);
  d.send('Z');
  dnc_Clear(g_dnc.mode, DNC_MODE_PLC_CHANGED);
  return true;
}

bool dnc_SendPositions(u8 axis, u8 kinds) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (Ascii() || !ch) {
    dnc_Answer(false, 'P', DNC_NO_CODE);
    return false;
  }
  Data d;
  d.byte(axis);
  d.byte(kinds);
  const i32* values[4] = {ch->workPosition, ch->targetPosition, ch->distanceToGo, ch->machinePosition};
  const int unit = scr_UnitCode(*ch);
  bool added = false;
  for (u32 a = 0; a < kAxisCount; ++a) {
    const u8 letter = link_GetAxisLetter(a, g_panelChannelIndex);
    const bool selected = axis == 255 ? (ch->md.axisMask() >> (4 + a) & 1)
                                      : (axis == 'X' || axis == 'Y' || axis == 'Z') && letter == axis;
    if (!selected || letter == 255) continue;
    d.byte(letter);
    const int diameter = (ch->md.diameterAxes() >> a & 1) &&
                         (ch->md.displayOptions() & ChannelMachineData::kDisplayDiameterPositions);
    for (u32 k = 0; k < 4; ++k)
      if (kinds >> k & 1) {
        d.f32le(f32(util_LengthFromInternal(values[k][a], unit, diameter)));
        added = true;
      }
  }
  if (!added) {
    dnc_Answer(false, 'P', DNC_NO_CODE);
    return false;
  }
  d.send('P');
  return true;
}

void dnc_SendVersions() {
  Data d;
  if (!Ascii() && g_moduleVersionBlock && g_amsd) {
    const ModuleVersionBlock& v = *g_moduleVersionBlock;
    d.byte(0);
    d.u16le(g_amsd->dncConfigWord());
    d.byte(1);
    d.u16le(v.ownVersion);
    for (u32 i = 0; i < kModuleSlots && v.busAddress[i] != 255; ++i) {
      const u8 address = v.busAddress[i];
      const auto pair = [&](u8 first, u8 second) {
        d.byte(first);
        d.u16le(v.systemVersion[i]);
        d.byte(second);
        d.u16le(v.secondVersion[i]);
      };
      if (address == 253) {
        d.byte(2);
        d.u16le(v.systemVersion[i]);
      } else if (address < 16) {
        pair(3, 4);
      } else if (address < 32) {
        pair(5, 6);
      } else if (address < 48) {
        d.byte(7);
        d.u16le(v.systemVersion[i]);
      }
    }
  }
  d.send('V');
}

void dnc_NotifyChanges() {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!(g_dnc.mode & DNC_MODE_ON) || !ch) return;
  // 1.-3.
  const u32 watched = g_dnc.reportMask | g_dnc.awaitMask;
  u32 changes = 0;
  // The index head (bit 16) is tested with the items of bits 0-15.
  if (watched & 0x1FFFF) changes |= CollectChanges(*ch, kLowItems, std::size(kLowItems));
  if (watched & 0xFFFE0000) changes |= CollectChanges(*ch, kHighItems, std::size(kHighItems));
  // 4.
  if (g_dnc.mode & DNC_MODE_FULL_REPORT) {
    (void)dnc_SendState(g_dnc.reportMask);
    dnc_SendVersions();
    dnc_Clear(g_dnc.mode, DNC_MODE_FULL_REPORT);
    TakePlcCopy(*ch);
  } else if (changes && dnc_SendState(changes)) {
    TakePlcCopy(*ch);
  }
}
