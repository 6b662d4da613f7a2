// The DNC command interpreter: admission, the command table, the internal
// commands and PLC frames each command produces, and the negative answers.
//
// A machine command (mode, start, stop, reset, select, override, skip,
// accessories, reference, axis move) is not answered at once. It becomes
// pending (DNC_CMD_PENDING with DNC_CMD_ANSWER_DUE) and names in the await
// mask the state items whose change completes it; the state report that
// shows such a change is its positive answer. A refusal by the machine or
// 15000 ms without a change answer it with 'N' and its command letter.
//
// Everything the host sends is checked before anything happens: a command
// that is not admitted now, unknown, short of data or out of range changes
// nothing and gets its 'N','V' code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/frame_ring.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/channel_codes.h"
#include "control/screen/screen_seams.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/dnc.h"
#include "control/transfer/dnc_commands.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace {

using namespace chbits;

constexpr u16 MSG_FEED_OVERRIDE = 506, MSG_SPINDLE_OVERRIDE = 507, CMD_TOGGLE_SKIP = 553;
constexpr u8 kOperatingModeAuto = 4;  // operating mode shown in automatic DNC work
constexpr u8 kResetClearsPlcAlarms = 1;
constexpr u32 kMaxOverridePercent = 255;  // the binary form's range; the link clamps to the machine data
constexpr u32 kAsciiNumberDigits = 4;

bool Ascii() { return g_dnc.reducedAscii != 0; }
ChannelRecord& Ch() { return *chn_OperatorChannel(); }
u8 PlcAddress() { return g_amsd->plcAddress(g_panelChannelIndex); }

void PostByte(u16 code, u8 value) { dnc_PostCommand(code, &value, 1); }

void Refuse(u8 code) { dnc_Answer(false, 'V', code); }

void MakePending(u32 awaitItem) {
  g_dnc.awaitMask |= awaitItem;
  g_dnc.commandFlags |= DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
}

// The machine is already as requested: the state of the item is the
// answer, and nothing waits.
void AnswerWithState(u32 item) {
  g_dnc.awaitMask |= item;
  (void)dnc_SendState(g_dnc.awaitMask);
  dnc_Clear(g_dnc.awaitMask, item);
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

// ---- Values of the host ------------------------------------------------------------------------

// A one-character value: the byte (binary) or the digit (reduced ASCII).
i32 Value(const DncFrame& frame) { return Ascii() ? i32(frame.data()[0]) - '0' : frame.data()[0]; }

// The first four characters as a decimal number; -1 when one is no digit.
i32 AsciiNumber(const DncFrame& frame) {
  i32 value = 0;
  for (u32 i = 0; i < kAsciiNumberDigits; ++i) {
    const u8 c = frame.data()[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

i32 OverridePercent(const DncFrame& frame) { return Ascii() ? AsciiNumber(frame) : frame.data()[0]; }

i32 ProgramNumber(const DncFrame& frame) {
  return Ascii() ? AsciiNumber(frame) : plat::GetI16(frame.data());
}

// ---- Accessories through the PLC -----------------------------------------------------------------

// How the PLC status bytes show that an accessory is as requested.
enum class Shown : u8 {
  kNever,  // always requested
  kBit,    // one bit equals the value
  kPair,   // value 0: low bit set and high bit clear; 1: the reverse; 2 (door): always
};

struct Accessory {
  u8 sub;
  u32 awaitItem;
  u8 maxValue;  // values above are refused
  Shown shown;
  u8 statusByte, lowBit, highBit;
  u8 requestByte, requestBits;  // shifted left by the value unless shown kNever
};

constexpr Accessory kAccessories[] = {
    {'A', DNC_ITEM_AUX, 1, Shown::kBit, 0, 0x02, 0, 1, 0x04},
    {'B', DNC_ITEM_EXHAUST, 1, Shown::kBit, 2, 0x10, 0, 1, 0x20},
    {'C', DNC_ITEM_COOLANT, 1, Shown::kBit, 1, 0x04, 0, 1, 0x01},
    {'D', DNC_ITEM_DOOR, 2, Shown::kPair, 1, 0x10, 0x20, 0, 0x01},
    {'I', DNC_ITEM_INDEX_HEAD, 255, Shown::kNever, 0, 0, 0, 1, 0x10},
    {'P', DNC_ITEM_QUILL, 1, Shown::kPair, 2, 0x01, 0x02, 0, 0x40},
    {'S', DNC_ITEM_CLAMP, 1, Shown::kPair, 1, 0x40, 0x80, 0, 0x10},
    {'T', DNC_ITEM_TOOL, 255, Shown::kNever, 0, 0, 0, 0, 0x08},
};

const Accessory* FindAccessory(u8 sub) {
  for (const Accessory& a : kAccessories)
    if (a.sub == sub) return &a;
  return nullptr;
}

bool AlreadyAsRequested(const Accessory& a, u8 value) {
  const u8 status = Ch().plcStatusBytes[a.statusByte];
  const bool low = status & a.lowBit, high = status & a.highBit;
  switch (a.shown) {
    case Shown::kNever: return false;
    case Shown::kBit: return low == (value != 0);
    case Shown::kPair: return value == 2 || (value == 0 ? low && !high : !low && high);
  }
  return false;
}

bool PlcEmulated() { return link_IsEmulated(PlcAddress()); }

// ---- The commands ------------------------------------------------------------------------------

void StartSequence(DncFrame& frame, u16 modeBit) {
  g_dnc.mode |= modeBit;
  g_dnc.commandFlags |= DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
  dnc_StepMachineCommand(&frame);
}

void AxisMove(DncFrame& frame) { StartSequence(frame, DNC_MODE_AXIS_MOVE); }
void Reference(DncFrame& frame) { StartSequence(frame, DNC_MODE_REFERENCE); }
void DncOff(DncFrame& frame) { StartSequence(frame, DNC_MODE_SEQ_OFF); }
void DncOn(DncFrame& frame) { StartSequence(frame, DNC_MODE_SEQ_ON); }

// Everything pending ends; a DNC-on sequence that had told the PLC takes
// that back, so the panel is not left in DNC mode.
void StopSequences() {
  if (g_dnc.mode & DNC_MODE_SEQ_ON) dnc_SendPlcMode(0);
  dnc_Clear(g_dnc.mode, DNC_MODE_SEQUENCES);
}

void Terminate(DncFrame&) {
  g_dnc.commandFlags = 0;
  g_dnc.lastCommand = 0;
  dnc_Clear(g_dnc.mode, DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA);
  StopSequences();
  g_dnc.awaitMask = 0;
  dnc_EndTransfer();
  dnc_Answer(true, 'A', DNC_NO_CODE);
}

void Configure(DncFrame& frame) {
  g_dnc.reportMask = plat::GetU32(frame.data());
  dnc_Answer(true, 'K', DNC_NO_CODE);
}

void Positions(DncFrame& frame) {
  (void)dnc_SendPositions(frame.data()[0], frame.data()[1]);
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

void Connection(DncFrame&) { dnc_Answer(true, 'V', DNC_NO_CODE); }

void State(DncFrame& frame) {
  (void)dnc_SendState(plat::GetU32(frame.data()));
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

void Override(DncFrame& frame) {
  const bool feed = frame.sub() == 'F';
  const u32 percent = std::min<u32>(u32(OverridePercent(frame)), kMaxOverridePercent);
  u8 data[2];
  plat::PutU16(data, u16(percent * 10));
  MakePending(feed ? DNC_ITEM_FEED_OVERRIDE : DNC_ITEM_SPINDLE_OVERRIDE);
  dnc_PostCommand(feed ? MSG_FEED_OVERRIDE : MSG_SPINDLE_OVERRIDE, data, 2);
}

void AccessoryRequest(DncFrame& frame) {
  const Accessory& a = *FindAccessory(frame.sub());
  const u8 value = u8(Value(frame));
  u8 request[4] = {};
  request[a.requestByte] = a.shown == Shown::kNever ? a.requestBits : u8(a.requestBits << value);
  if (AlreadyAsRequested(a, value)) {
    AnswerWithState(a.awaitItem);
    // The door's third position is asked for all the same.
    if (a.shown == Shown::kPair && value == 2) dnc_SendPlcAccessory(request);
    return;
  }
  MakePending(a.awaitItem);
  dnc_SendPlcAccessory(request);
}

void Skip(DncFrame& frame) {
  const bool on = Ch().statusFlags & STATUS_BLOCK_SKIP;
  if ((Value(frame) != 0) == on) return AnswerWithState(DNC_ITEM_SKIP);
  MakePending(DNC_ITEM_SKIP);
  key_PostCommand(CMD_TOGGLE_SKIP, kEmptyPayload);
}

void Stop(DncFrame&) {
  MakePending(DNC_ITEM_RUN_STATE);
  key_PostCommand(MSG_NC_STOP, kEmptyPayload);
}

void Reset(DncFrame&) {
  MakePending(DNC_ITEM_RUN_STATE);
  PostByte(MSG_RESET, kResetClearsPlcAlarms);
}

void Start(DncFrame&) {
  MakePending(DNC_ITEM_RUN_STATE);
  key_PostCommand(CMD_NC_START, kEmptyPayload);
}

void Select(DncFrame& frame) {
  ChannelRecord& ch = Ch();
  char name[kset::kProgramNameSize] = {};
  const u8 letter = ch.md.progLetter();
  const int at = letter == 255 ? 0 : (name[0] = char(letter), 1);
  std::snprintf(name + at, sizeof name - at, "%d", int(ProgramNumber(frame)));
  const u8 length = u8(std::strlen(name));
  u8 data[4 + sizeof name] = {};
  std::memcpy(data + 4, name, length + 1u);
  MakePending(DNC_ITEM_MAIN_PROGRAM);
  dnc_PostCommand(CMD_SELECT_PROGRAM, data, u8(length + 5));
  if (!(g_controlFlags & (0x02 | 0x10))) util_CopyCut(g_selectedProgramName, name, sizeof g_selectedProgramName - 1);
  util_CopyCut(ch.sd.selectedProgram(), name, kset::kProgramNameSize - 1);
}

void Data(DncFrame& frame) { dnc_ExecuteDataCommand(frame); }

// ---- Checks before anything happens: 0 or the 'N','V' code ------------------------------------

u8 CheckDncOn(const DncFrame&) { return (g_dnc.mode & DNC_MODE_ON) ? DNC_NV_INADMISSIBLE : 0; }

// The distance must be a number that the internal unit can hold.
u8 CheckAxisMove(const DncFrame& frame) {
  if (Ascii()) return 0;  // the sequence answers 'N','M'
  const f64 distance = plat::GetF32(frame.data() + 1);
  const f64 perUnit = scr_UnitCode(Ch()) == G_INCH ? 254000.0 : 10000.0;
  return std::isfinite(distance) && std::fabs(distance * perUnit) < 2147483647.0 ? 0 : DNC_NV_INADMISSIBLE;
}

u8 CheckOverride(const DncFrame& frame) { return OverridePercent(frame) < 0 ? DNC_NV_INADMISSIBLE : 0; }

u8 CheckAccessory(const DncFrame& frame) {
  const Accessory* a = FindAccessory(frame.sub());
  if (PlcEmulated()) return DNC_NV_INADMISSIBLE;
  const i32 value = Value(frame);
  return value < 0 || value > a->maxValue ? DNC_NV_INADMISSIBLE : 0;
}

u8 CheckSwitch(const DncFrame& frame) {
  const i32 value = Value(frame);
  return value == 0 || value == 1 ? 0 : DNC_NV_INADMISSIBLE;
}

u8 CheckProgram(const DncFrame& frame) { return ProgramNumber(frame) < 0 ? DNC_NV_INADMISSIBLE : 0; }

// ---- The command table ---------------------------------------------------------------------------

struct CommandRow {
  u8 command, sub;
  u8 minBinary, minAscii;  // data bytes the command needs; fewer: 'N','V' 5
  u8 (*check)(const DncFrame&);
  void (*run)(DncFrame&);
};

constexpr CommandRow kCommands[] = {
    {'A', 'M', 5, 0, CheckAxisMove, AxisMove},
    {'A', 'R', 0, 0, nullptr, Reference},
    {'B', 'E', 0, 0, nullptr, DncOff},
    {'B', 'S', 4, 0, CheckDncOn, DncOn},
    {'C', 'A', 0, 0, nullptr, Terminate},
    {'C', 'K', 4, 4, nullptr, Configure},
    {'C', 'P', 2, 2, nullptr, Positions},
    {'C', 'V', 0, 0, nullptr, Connection},
    {'C', 'Z', 4, 4, nullptr, State},
    {'D', 'A', 0, 0, nullptr, Data},
    {'D', 'P', 0, 0, nullptr, Data},
    {'D', 'R', 0, 0, nullptr, Data},
    {'D', 'S', 0, 0, nullptr, Data},
    {'N', 'D', 0, 0, nullptr, Data},
    {'O', 'F', 1, 4, CheckOverride, Override},
    {'O', 'S', 1, 4, CheckOverride, Override},
    {'P', 'A', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'B', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'C', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'D', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'I', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'P', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'S', 1, 1, CheckAccessory, AccessoryRequest},
    {'P', 'T', 1, 1, CheckAccessory, AccessoryRequest},
    {'Q', 'P', 1, 1, nullptr, Data},
    {'S', 'A', 1, 1, CheckSwitch, Skip},
    {'S', 'H', 0, 0, nullptr, Stop},
    {'S', 'R', 0, 0, nullptr, Reset},
    {'S', 'S', 0, 0, nullptr, Start},
    {'S', 'W', 2, 4, CheckProgram, Select},
};

const CommandRow* FindCommand(u8 command, u8 sub) {
  for (const CommandRow& row : kCommands)
    if (row.command == command && row.sub == sub) return &row;
  return nullptr;
}

// Steps 1 and 2. 'C','A' and 'C','V' are taken in every state, so a host
// can always end what hangs and see that the link is alive. The host's
// answers to data frames belong to the transfer like the 'D' commands.
bool Admitted(u8 command, u8 sub) {
  if (command == 'C' && (sub == 'A' || sub == 'V')) return true;
  if (!(g_dnc.mode & DNC_MODE_ON)) return (command == 'B' && sub != 'E') || sub == 'K';
  if (!(g_dnc.commandFlags & DNC_CMD_PENDING)) return true;
  const bool dataDialogue = command == 'D' || (command == 'Q' && sub == 'P') || (command == 'N' && sub == 'D');
  return dataDialogue || (command == 'B' && sub == 'E');
}

}  // namespace

void dnc_ExecuteCommand(DncFrame& frame) {
  const u8 command = frame.command(), sub = frame.sub();
  // 1.-2.
  if (!Admitted(command, sub)) return Refuse(DNC_NV_INADMISSIBLE);
  const CommandRow* row = FindCommand(command, sub);
  if (!row) return Refuse(DNC_NV_UNKNOWN);
  if (dnc_DataLength(frame) < (Ascii() ? row->minAscii : row->minBinary)) return Refuse(DNC_NV_INCOMPLETE);
  if (const u8 code = row->check ? row->check(frame) : 0) return Refuse(code);
  // 3.
  if (!dnc_IsAutomaticDncMode()) PostByte(CMD_SET_MODE_A, kDncAutomaticMode);
  // 4. A pending command keeps its letter for its negative answer.
  const bool wasPending = g_dnc.commandFlags & DNC_CMD_PENDING;
  if (command != 'D' && !wasPending) g_dnc.lastCommand = command;
  // 5. A command let through while another is pending is answered on its
  // own; the pending one still owes its answer (else its refusal or
  // time-out could never be answered and it would block every machine
  // command).
  const u8 pendingDue = wasPending ? u8(g_dnc.commandFlags & DNC_CMD_ANSWER_DUE) : 0;
  g_dnc.commandFlags |= DNC_CMD_ANSWER_DUE;
  row->run(frame);
  // 6. Only a command that became pending now starts the time-out; the
  // commands a pending one lets through do not prolong it.
  if (!(g_dnc.commandFlags & DNC_CMD_PENDING)) return;
  if (wasPending) g_dnc.commandFlags |= pendingDue;
  else g_dnc.commandTick = plat::GetTickCount();
}

// The link itself ends a command that times out while DNC mode is off.
void dnc_AnswerRefusedCommand() {
  if (!(g_dnc.mode & DNC_MODE_ON) || !(g_dnc.commandFlags & DNC_CMD_REFUSED)) return;
  constexpr u8 kBoth = DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
  if ((g_dnc.commandFlags & kBoth) == kBoth) {
    dnc_Answer(false, g_dnc.lastCommand, DNC_NO_CODE);
    dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING);
    g_dnc.awaitMask = 0;
  }
  if (g_dnc.mode & DNC_MODE_SEQUENCE) StopSequences();
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_REFUSED);
}

void dnc_SendPlcMode(u8 on) {
  if (!g_amsd || PlcEmulated()) return;
  OutFrame frame = OutFrame::ToPlc(g_panelChannelIndex, 'C');
  frame.u8v(on);
  (void)frame.send();
}

void dnc_SendPlcAccessory(const u8 request[4]) {
  OutFrame frame = OutFrame::ToPlc(g_panelChannelIndex, 'M');
  frame.raw(request, 4);
  (void)frame.send();
}

void dnc_PostCommand(u16 code, const u8* data, u8 length) {
  u8 payload[1 + 32] = {length};
  std::memcpy(payload + 1, data, std::min<u8>(length, 32));
  key_PostCommand(code, payload);
}

bool dnc_IsAutomaticDncMode() {
  return (Ch().stateBits & STATE_AUTOMATIC) && sk_GetOperatingMode() == kOperatingModeAuto;
}

void dnc_SyncPlcMode() { dnc_SendPlcMode((g_dnc.status & DNC_STATUS_MODE_ON) ? 1 : 0); }
