/*
 * Keeps each channel's alarm list and the operator message bits, and carries out a channel reset.
 * Raisers build a code from a class bit and a number and add it with alm_AddAlarm, then react in
 * one of three ways: stop the running program, reset directly, or call makeKernelChannel followed
 * by alm_RequestChannelReset. With the bus ready, a reset request goes to the link as an
 * interrupt; without it, alm_ResetChannel runs at once through its numbered steps, and step 7
 * calls alm_ResetModalState. Both reset functions read g_kernelChannel and g_kernelChannelIndex,
 * so the caller must set that pair first. Each change is reported by setting a bit in the
 * channel's updateBits.
 */
#include "control/shell/alarms.h"

#include <cstring>
#include <initializer_list>

#include "control/link/link_seams.h"
#include "control/nc/block_executor.h"
#include "control/nc/line_reader.h"
#include "control/nc/reader.h"
#include "control/nc/rparam.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/transfer/transfer_seams.h"

using namespace chbits;

// Holds one bit per message: message n is bit n % 8 of byte n / 8. For example, message 13 is byte
// 1, bit 5.
u8 g_opMessages[OP_MESSAGE_COUNT / 8];
// Set to 1 by alm_SetMessage, and recomputed from all bytes by alm_ClearMessage.
u8 g_opMessagePending = 0;
u16 g_screenUpdate = 0;
// Each channel has its own pair, so a reset on one channel never blocks another.
ResetGuards g_resetGuard[kChannelCount];

namespace {

// dialectOptions B1489 (index 4) and B1490 (index 5).
constexpr u32 DIALECT_RESET = 4, DIALECT_SPINDLE = 5;
// These are bits of dialectOptions(DIALECT_RESET).
constexpr u8 RESET_REWIND_SELECTED = 0x01, RESET_RESELECT_REWINDS = 0x02, RESET_REWIND_IN_PLACE = 0x04;
// This bit also lives in the DIALECT_RESET byte and decides whether a system alarm 100-699 halts a
// running program instead of resetting.
constexpr u8 ALARM_HALTS_PROGRAM = 0x40;
constexpr u8 SPINDLE_STOP_AT_RESET = 0x01;
// A flag on a program stack level.
constexpr u16 ENTRY_SECOND_FOLDER = 0x100;
// These are bits of md.offsetSlotFlags(slot).
constexpr u8 OFFSET_ZEROED_AT_MODAL_RESET = 0x40, OFFSET_CLEARS_SLOT_VALUES = 0x20;
constexpr u8 OPERATING_MODE_32 = 32;
// Marks an empty entry in axis indexes, codes, active G/M tables and plane or sign tables.
constexpr u8 NONE = 255;

// Returns nullptr for a channel out of range. Every public function that takes a channel checks
// for this and ignores the call.
ChannelRecord* channelOf(u8 channel) { return channel < kChannelCount ? g_channelTable[channel] : nullptr; }

// updateBits is an array of u16 words. Bit b goes in word b / 16 at position b % 16, so bit 125 is
// word 7, bit 13.
void setBit(ChannelRecord& ch, u32 bit) { ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16)); }

// Sets the channel that alm_RequestChannelReset and alm_ResetChannel work on. It must be called
// before either of them.
void makeKernelChannel(u8 channel) {
  g_kernelChannelIndex = channel;
  g_kernelChannel = g_channelTable[channel];
}

// In this state the stop or reset is done locally instead of through the link.
bool inSimulationWithoutStepping(const ChannelRecord& ch) {
  return (ch.statusFlags & STATUS_SIMULATION) && !(ch.simFlags & SIM_REAL_OUTPUT);
}

// Maps the negative "not found" result to NONE so the index fits a u8 table.
u8 axisIndex(char letter, u8 channel) {
  int i = link_FindAxisIndex(static_cast<u8>(letter), channel);
  return i < 0 ? NONE : static_cast<u8>(i);
}

// These system alarm numbers make alm_RaiseSystemAlarm clear LINK_BUS_READY and reset every
// channel.
bool isLinkFailure(u16 number) {
  switch (number) {
    case 20: case 24: case 25: case 30: case 31: case 32: return true;
    default: return false;
  }
}

// ---- Reset helpers -------------------------------------------------------------

void closeAndPop(ProgramStack& stack) {
  // Closes the file of the top level before dropping it. Callers stop at depth 0, so level 0,
  // whose name rewindOrReselect reads, stays open.
  prg_CloseProgramFile(stack.levels[stack.depth]);
  --stack.depth;
}

// Pops from the top only while the entries are flagged, and stops at the first unflagged entry or
// at level 0.
void popSecondFolderEntries(ChannelRecord& ch) {
  ProgramStack& s = ch.programStack;
  while (s.depth > 0 && (s.levels[s.depth].flags & ENTRY_SECOND_FOLDER)) {
    closeAndPop(s);
    ch.errorColumn = 0;
  }
}

// Step 8 of the full reset.
void rewindProgram(ChannelRecord& ch, u8 channel) {
  prg_RewindReadAhead(channel);
  setBit(ch, upd::PROGRAM_LINE);
}

// Step 6: the program that was running stops.
void stopRunningProgram(ChannelRecord& ch, u8 channel) {
  if (g_traceOn) {
    trace_CloseProgramInputTrace();
    trace_ClosePreInterpreterTrace();
  }
  alm_FreeChannelBlocks(channel);
  if (ch.cycleFlags & CYCLE_START) {
    ch.cycleFlags = 0;
    ch.statusFlags &= ~STATUS_SEARCH;
    setBit(ch, 120);
    setBit(ch, 121);
  }
  if (ch.statusFlags & (STATUS_2000 | STATUS_4000)) {
    ch.statusFlags &= ~(STATUS_2000 | STATUS_4000);
    setBit(ch, 125);
    setBit(ch, 126);
  }
  // Clears RUNNING and STOPPED and sets RESET in one step.
  ch.stateBits = static_cast<u8>((ch.stateBits & ~(STATE_RUNNING | STATE_STOPPED)) | STATE_RESET);
  par_CloseFileSlot(channel);
  prg_FreePendingMacroLines(ch.reader);
  prg_FreeMdiList(ch.reader);
  while (ch.readerStack.depth > 0) closeAndPop(ch.readerStack);
  u8 dialect = ch.md.dialectOptions(DIALECT_RESET);
  // A pending rewind request (CONTROL_REWIND) leaves the program to step 7; otherwise the program
  // is rewound here only if it is selected and the dialect asks for it.
  if ((ch.statusFlags & STATUS_PROGRAM_SELECTED) && !(ch.controlFlags & CONTROL_REWIND) &&
      (dialect & RESET_REWIND_IN_PLACE)) {
    // In single step, the second-folder entries stay on the stack.
    if (!(ch.statusFlags & STATUS_SINGLE_STEP)) popSecondFolderEntries(ch);
    rewindProgram(ch, channel);
  }
}

// Step 7a.
void rewindOrReselect(ChannelRecord& ch, u8 channel) {
  u8 dialect = ch.md.dialectOptions(DIALECT_RESET);
  // A rewind is wanted when the dialect always rewinds, when a reselect request meets the dialect
  // bit for it, or when DNC mode is on.
  bool wanted = (dialect & RESET_REWIND_SELECTED) ||
                ((ch.controlFlags & CONTROL_RESELECT) && (dialect & RESET_RESELECT_REWINDS)) || dnc_IsModeOn();
  if (!(ch.statusFlags & STATUS_PROGRAM_SELECTED) || !wanted) return;
  // Operating mode 32 closes the stack down to level 0 and rewinds the read-ahead. Any other mode
  // selects the level-0 program again by its name.
  if (ch.operatingMode == OPERATING_MODE_32) {
    while (ch.programStack.depth > 0) closeAndPop(ch.programStack);
    rewindProgram(ch, channel);
  } else {
    const char* name = ch.programStack.levels[0].name;
    // The length is bounded by the field size, because the name may fill the field without a NUL.
    prg_SelectProgram(0, name, static_cast<u16>(strnlen(name, sizeof ch.programStack.levels[0].name)));
  }
  ch.errorColumn = 0xFFFF;
}

// Step 7b.
void resetFeedAndSpeed(ChannelRecord& ch) {
  // There are three cases. Without the bus or in simulation, only the local values are zeroed. In
  // automatic mode, or in simulation with real output, zero is sent over the link. Otherwise the
  // manual spindle speed (or 0, by the dialect) and the jog feed are sent.
  if (!(g_linkFlags & LINK_BUS_READY) || (ch.statusFlags & STATUS_SIMULATION)) {
    ch.programmedSpeed[0] = 0;
    ch.programmedFeed = 0;
    setBit(ch, 85);
    setBit(ch, 83);
  } else if ((ch.stateBits & STATE_AUTOMATIC) || (ch.simFlags & SIM_REAL_OUTPUT)) {
    link_SendSpindleSpeed(0);
    link_SendFeed(0);
  } else {
    bool stop = ch.md.dialectOptions(DIALECT_SPINDLE) & SPINDLE_STOP_AT_RESET;
    link_SendSpindleSpeed(stop ? 0 : ch.manualSpeed[0]);
    link_SendFeed(ch.jogFeed);
  }
}

// ---- Modal defaults helpers ---------------------------------------------------

bool groupInUse(const ChannelRecord& ch, bool second, u8 group) {
  // Reads a bitmap: group g is bit g % 8 of byte g / 8, and `second` selects the table of the
  // second G set.
  const u8* used = second ? ch.md.group2Used() : ch.md.groupUsed();
  return used[group / 8] & (1u << (group % 8));
}

u8 groupOfCode(const ChannelRecord& ch, u8 code) {
  // Bit 7 of a code selects the second G set, and the low 7 bits are the index. For example, 0x85
  // is index 5 of the second set.
  u8 index = code & 0x7F;
  return (code & 0x80) ? ch.md.groupOfG2(index) : ch.md.groupOfG(index);
}

u8* activeTable(ChannelRecord& ch, u8 code) { return (code & 0x80) ? ch.activeG2 : ch.activeG; }
u8 defaultOf(const ChannelRecord& ch, u8 code, u8 group) {
  return (code & 0x80) ? ch.sd.defaultG2(group) : ch.sd.defaultG(group);
}

void resetOptionCodes(ChannelRecord& ch) {
  // A NONE first code skips both codes.
  if (ch.md.tOptionCodes(0) == NONE) return;
  for (u32 i = 0; i < 2; ++i) {
    u8 code = ch.md.tOptionCodes(i);
    u8 group = groupOfCode(ch, code);
    if (code == NONE || group >= kGroupCount) continue;
    bool second = code & 0x80;
    // Each group goes back to its setting default if the group is in use, else to NONE. The update
    // bit is the group number, plus 32 for the second set.
    activeTable(ch, code)[group] = groupInUse(ch, second, group) ? defaultOf(ch, code, group) : NONE;
    setBit(ch, group + (second ? 32u : 0u));
  }
}

// Sets planeAxes from the active code of the group that holds G17. Code 17 gives X Y Z, 18 gives Z
// X Y, 19 gives Y Z X; any other code leaves planeAxes unchanged.
void resetPlane(ChannelRecord& ch, u8 channel) {
  u8 group = ch.md.groupOfG(17);
  if (group >= kGroupCount) return;
  u8 x = axisIndex('X', channel), y = axisIndex('Y', channel), z = axisIndex('Z', channel);
  u8 plane[kAxisCount] = {NONE, NONE, NONE, NONE};
  switch (ch.activeG[group]) {
    case 17: plane[0] = x; plane[1] = y; plane[2] = z; break;
    case 18:
      plane[0] = z; plane[1] = x; plane[2] = y;
      // Without a Y axis, G18 lists X and Z in the third and fourth places.
      if (y == NONE) { plane[2] = x; plane[3] = z; }
      break;
    case 19: plane[0] = y; plane[1] = z; plane[2] = x; break;
    default: return;
  }
  std::memcpy(ch.planeAxes, plane, sizeof plane);
}

// Each entry is a code followed by two (axis, sign) pairs. The code's group is always reset to its
// default, but the pairs apply only when that default is the entry's own code.
void resetAxisSigns(ChannelRecord& ch) {
  for (u32 i = 0; i < kmsd::kAxisSignEntryCount; ++i) {
    const u8* e = ch.md.axisSignEntry(i);
    u8 group = groupOfCode(ch, e[0]);
    if (e[0] == NONE || group >= kGroupCount) continue;
    u8* active = activeTable(ch, e[0]);
    active[group] = defaultOf(ch, e[0], group);
    if (active[group] != (e[0] & 0x7F)) continue;
    for (u32 pair = 0; pair < 2; ++pair) {
      u8 axis = e[1 + 2 * pair], sign = e[2 + 2 * pair];
      // An axis outside the table is skipped. A NONE sign marks the axis NONE, and any other sign
      // sets it to 1.
      if (axis < kAxisCount) ch.activeAxisSigns[axis] = sign == NONE ? NONE : 1;
    }
  }
}

// Only slots flagged OFFSET_ZEROED_AT_MODAL_RESET are handled, and both of their zero-offset sets
// are cleared on every axis. When the slot is also flagged OFFSET_CLEARS_SLOT_VALUES, the rotation
// centre of every axis and the slot values are cleared too.
void resetOffsetSlots(ChannelRecord& ch) {
  for (u32 slot = 0; slot < kOffsetSlotCount; ++slot) {
    u8 flags = ch.md.offsetSlotFlags(slot);
    if (!(flags & OFFSET_ZEROED_AT_MODAL_RESET)) continue;
    for (u32 a = 0; a < kAxisCount; ++a) {
      ch.sd.setZeroOffsets(slot, a, 0);
      ch.sd.setZeroOffsets2(slot, a, 0);
    }
    for (u32 bit = 68; bit <= 71; ++bit) setBit(ch, bit);
    if (!(flags & OFFSET_CLEARS_SLOT_VALUES)) continue;
    for (u32 a = 0; a < kAxisCount; ++a) ch.sd.setRotationCentre(a, 0);
    ch.sd.setSlotValues(slot, 0);
    setBit(ch, 160);
  }
}

void freeQueue(BlockQueue& q) {
  // The list is walked only when count is nonzero, so the head of an empty queue is never
  // followed.
  for (BlockQueueNode* n = q.count ? q.head : nullptr; n;) {
    BlockQueueNode* next = n->next;
    delete[] n->list;
    delete n;
    n = next;
  }
  // The queue is left empty whatever its count was.
  q.head = q.tail = nullptr;
  q.count = 0;
}

void setMessageBit(u32 number, bool on) {
  u8 mask = static_cast<u8>(1u << (number % 8));
  if (on) {
    g_opMessages[number / 8] |= mask;
  } else {
    g_opMessages[number / 8] &= static_cast<u8>(~mask);
  }
}

}  // namespace

// ---- Alarm list -----------------------------------------------------------------

void alm_AddAlarm(u16 code, u8 channel, const char* text) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  AlarmList& list = ch->alarms;
  // The first alarm on an empty list raises CONTROL_ALARM and sends the status to the PLC.
  if (list.count == 0) {
    ch->controlFlags |= CONTROL_ALARM;
    setBit(*ch, upd::ALARM_PRESENT);
    link_SendNcStatusToPlc(channel);
  }
  // A code already in the list is ignored, and its old text stays.
  for (u32 i = 0; i < list.count; ++i)
    if (list.codes[i] == code) return;
  // When the list is full, the new alarm is dropped without notice.
  if (list.count >= kMaxAlarms) return;
  list.codes[list.count] = code;
  // A null text is stored as empty. Longer text is cut to kAlarmTextSize - 1 characters and always
  // terminated.
  std::strncpy(list.texts[list.count], text ? text : "", kAlarmTextSize - 1);
  list.texts[list.count][kAlarmTextSize - 1] = 0;
  ++list.count;
  setBit(*ch, upd::ALARM_LIST);
  // Only an alarm actually added reaches the error log.
  if (g_errorLogState != 0) trace_WriteErrorLog(code, channel);
}

void alm_RemoveAlarm(u16 code, u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  AlarmList& list = ch->alarms;
  u32 i = 0;
  while (i < list.count && list.codes[i] != code) ++i;
  // A code that is not in the list changes nothing.
  if (i == list.count) return;
  // Each text moves with its code, so a later alarm keeps its own text.
  for (; i + 1 < list.count; ++i) {
    list.codes[i] = list.codes[i + 1];
    std::memcpy(list.texts[i], list.texts[i + 1], kAlarmTextSize);
  }
  --list.count;
  // Empties the freed last slot, so no stale text is left beyond count.
  list.texts[list.count][0] = 0;
  setBit(*ch, upd::ALARM_LIST);
  // CONTROL_ALARM drops when the last alarm goes.
  if (list.count == 0) {
    ch->controlFlags &= ~CONTROL_ALARM;
    setBit(*ch, upd::ALARM_PRESENT);
  }
}

void alm_ClearAlarms() {
  ChannelRecord* ch = g_kernelChannel;
  if (!ch) return;
  u8 channel = g_kernelChannelIndex;
  ch->alarms.count = 0;
  ch->controlFlags &= ~CONTROL_ALARM;
  setBit(*ch, upd::ALARM_PRESENT);
  link_SendNcStatusToPlc(channel);
  // Every PLC alarm bit still set is added again, so PLC alarms survive a clear. For example, byte
  // 2, bit 3 gives ALARM_PLC + 19.
  for (u32 byte = 0; byte < PLC_ALARM_BYTES; ++byte)
    for (u32 bit = 0; bit < 8; ++bit)
      if (ch->plcAlarmBits[byte] & (1u << bit)) alm_AddAlarm(static_cast<u16>(ALARM_PLC + 8 * byte + bit), channel, nullptr);
  setBit(*ch, upd::ALARM_LIST);
}

// ---- Raisers ---------------------------------------------------------------------

void alm_RaiseSystemAlarm(u16 number, u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  alm_AddAlarm(static_cast<u16>(ALARM_SYSTEM | number), channel, nullptr);
  // A link failure resets each channel directly, but only when an adapter was found. Afterwards
  // the kernel channel is left on the last channel.
  if (isLinkFailure(number)) {
    g_linkFlags &= static_cast<u8>(~LINK_BUS_READY);
    if (!(g_linkFlags & LINK_ADAPTER_FOUND)) return;
    const u32 count = chn_ChannelCount();
    for (u8 c = 0; c < count; ++c) {
      makeKernelChannel(c);
      alm_ResetChannel();
    }
    return;
  }
  // A system alarm 100-699 on a running program, with the dialect bit set, stops the program
  // without a reset.
  bool halts = number >= 100 && number <= 699 && (ch->stateBits & STATE_RUNNING) &&
               (ch->md.dialectOptions(DIALECT_RESET) & ALARM_HALTS_PROGRAM);
  if (halts) {
    if (inSimulationWithoutStepping(*ch)) {
      ch->stateBits |= STATE_STOPPED;
      setBit(*ch, upd::STATE);
    } else {
      ch->runFlags |= RUN_STOP_REQUESTED;
      link_SendAcInterrupt('H', channel);
    }
    ch->runFlags |= RUN_ALARM_STOP;
    return;
  }
  // Any other system alarm resets the channel: locally in simulation without output, else through
  // a request.
  makeKernelChannel(channel);
  if (inSimulationWithoutStepping(*ch)) {
    alm_ResetChannel();
  } else {
    alm_RequestChannelReset(0);
  }
}

void alm_RaiseAcAlarm(u16 number, u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  alm_AddAlarm(static_cast<u16>(ALARM_AC | number), channel, nullptr);
  // AC alarms 14-17 cancel the referenced state and drop the jog feed to its unreferenced value.
  // Every AC alarm then requests a reset.
  if (number >= 14 && number <= 17) {
    ch->statusFlags &= ~STATUS_REFERENCED_AXES;
    for (u32 bit = 112; bit <= 115; ++bit) setBit(*ch, bit);
    ch->stateBits &= static_cast<u8>(~STATE_REFERENCED);
    setBit(*ch, 104);
    ch->jogFeed = ch->md.jogFeedUnreferenced();
    link_SendPlcEvent(channel, 32);
  }
  makeKernelChannel(channel);
  alm_RequestChannelReset(0);
}

void alm_RaiseProgramAlarm(u16 number, u8 channel, const char* text) {
  // A program alarm is only listed; nothing stops or resets.
  alm_AddAlarm(static_cast<u16>(ALARM_PROGRAM | number), channel, text);
}

void alm_UpdatePlcAlarms(const u8* alarmBytes, u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  // The first two bytes form a little-endian word. Any bit in the reset mask cancels the
  // referenced state on each call, not only on a change.
  u16 firstWord = static_cast<u16>(alarmBytes[0] | (alarmBytes[1] << 8));
  if (firstWord & ch->md.plcAlarmResetMask()) link_CancelReferencedState(channel);
  for (u32 byte = 0; byte < PLC_ALARM_BYTES; ++byte) {
    // Only changed bits are handled. For example, stored 0x01 and new 0x03 give changed 0x02, so
    // bit 1 is added as ALARM_PLC + 8 * byte + 1.
    u8 changed = ch->plcAlarmBits[byte] ^ alarmBytes[byte];
    ch->plcAlarmBits[byte] = alarmBytes[byte];
    for (u32 bit = 0; bit < 8; ++bit) {
      if (!(changed & (1u << bit))) continue;
      u16 code = static_cast<u16>(ALARM_PLC + 8 * byte + bit);
      if (!(alarmBytes[byte] & (1u << bit))) {
        alm_RemoveAlarm(code, channel);
        continue;
      }
      alm_AddAlarm(code, channel, nullptr);
      if (ch->md.configFlags() & CONFIG_PLC_ALARM_RESETS) {
        makeKernelChannel(channel);
        alm_RequestChannelReset(0);
      }
    }
  }
}

// ---- Reset -------------------------------------------------------------------------

void alm_RequestChannelReset(u8 type) {
  ChannelRecord* ch = g_kernelChannel;
  if (!ch) return;
  u8 channel = g_kernelChannelIndex;
  ResetGuards& guard = g_resetGuard[channel];
  // A pending request completes first.
  if (guard.request || (ch->requestFlags & REQUEST_RESET_PENDING)) return;
  guard.request = 1;
  // Type 1 asks for a rewind and type 2 for a reselect; step 7 of alm_ResetChannel acts on them.
  if (type == 1) ch->controlFlags |= CONTROL_REWIND;
  if (type == 2) ch->controlFlags |= CONTROL_RESELECT;
  if (g_linkFlags & LINK_BUS_READY) {
    link_SendAcInterrupt('R', channel);
    link_SendPlcReset(channel);
  } else {
    // Without the bus, the reset runs at once on the kernel channel.
    alm_ResetChannel();
  }
  guard.request = 0;
}

void alm_ResetChannel() {
  ChannelRecord* ch = g_kernelChannel;
  if (!ch) return;
  u8 channel = g_kernelChannelIndex;
  ResetGuards& guard = g_resetGuard[channel];
  // 1. The machine data are still being sent after a bus start while busy is 1.
  if (guard.reset || ch->busy == 1) return;
  // Guards against re-entry while the steps run, and is released at the end of step 9.
  guard.reset = 1;
  // 2.
  ch->pendingAckFlags = ch->blockAckFlags = 0;
  ch->runFlags = 0;
  ch->busy = 0;
  ch->arcDistance.state = 0;
  util_RingClear(g_acCommandQueue[channel]);
  // 3.
  if (ch->controlFlags & CONTROL_REFERENCE_RUN) {
    // A cancelled reference run drops the jog feed back to its unreferenced value.
    ch->jogFeed = ch->md.jogFeedUnreferenced();
    ch->controlFlags &= ~CONTROL_REFERENCE_RUN;
    setBit(*ch, 135);
  }
  // 4.
  if (ch->jogPlusAxes || ch->jogMinusAxes) {
    ch->jogPlusAxes = ch->jogMinusAxes = 0;
    setBit(*ch, 89);
  }
  // 5.
  if (ch->statusFlags & STATUS_INCREMENT_MOVE) {
    ch->statusFlags &= ~STATUS_INCREMENT_MOVE;
    ch->handwheelState = ch->handwheelMode = 0;
  }
  // 6.
  if (ch->stateBits & STATE_RUNNING) stopRunningProgram(*ch, channel);
  // 7.
  if (ch->controlFlags & (CONTROL_REWIND | CONTROL_RESELECT)) {
    // The order matters: the program is rewound or reselected first, then feed and speed, then the
    // modal defaults. The request flags are cleared only after that, because rewindOrReselect
    // reads CONTROL_RESELECT.
    rewindOrReselect(*ch, channel);
    resetFeedAndSpeed(*ch);
    alm_ResetModalState(channel);
    ch->controlFlags &= ~(CONTROL_REWIND | CONTROL_RESELECT);
  }
  // 9.
  setBit(*ch, upd::STATE);
  link_SendNcStatusToPlc(channel);
  guard.reset = 0;
}

void alm_ResetModalState(u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  // 1.-3.
  ch->sd.setRParam(300, 301.0);
  for (u32 g = 0; g < kGroupCount; ++g) {
    // Every G group takes its setting default. In the second set, only the groups of codes 0 and
    // 30 are reset.
    ch->activeG[g] = ch->sd.defaultG(g);
    setBit(*ch, g);
  }
  for (u8 index : {0, 30}) {
    u8 group = ch->md.groupOfG2(index);
    if (group < kGroupCount) ch->activeG2[group] = ch->sd.defaultG2(group);
  }
  setBit(*ch, 33);
  setBit(*ch, 34);
  // 4.-7.
  resetOptionCodes(*ch);
  // resetPlane must follow the G defaults, because it reads the now-active code of the G17 group.
  resetPlane(*ch, channel);
  resetAxisSigns(*ch);
  resetOffsetSlots(*ch);
  // 8.
  std::memset(ch->activeM, NONE, sizeof ch->activeM);
  setBit(*ch, 91);
  // 0xFFFF marks H, T, the offset number, the tool index and the tool record byte as unset.
  ch->hValue = ch->tValue = ch->offsetNumber = ch->toolIndex = ch->toolRecordByte = 0xFFFF;
  for (u32 bit : {92u, 80u, 81u, 68u, 69u, 70u, 71u}) setBit(*ch, bit);
  // 9.
  nc_ApplyOffsetChange(channel);
  // 10.
  ch->controlFlags &= ~(CONTROL_BLOCK_STOP | CONTROL_PROGRAM_STOP | CONTROL_DWELL);
  for (u32 bit : {131u, 132u, 133u}) setBit(*ch, bit);
  // 11.
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Each axis gets scale factor 100000 and centre 0.
    ch->sd.setScaleFactor(a, 100000);
    ch->sd.setScaleCentre(a, 0);
  }
  setBit(*ch, 93);
  setBit(*ch, 94);
  // 12.
  app_RequestSave(1);
}

void alm_FreeChannelBlocks(u8 channel) {
  ChannelRecord* ch = channelOf(channel);
  if (!ch) return;
  // Frees the five block queues, then the sent-block list with both frames and the list of each
  // node.
  for (BlockQueue* q : {&ch->chainHead, &ch->contourQueue, &ch->prepareQueue, &ch->compensationQueue, &ch->outputQueue})
    freeQueue(*q);
  SentBlockList& sent = ch->sentBlocks;
  // As in freeQueue, nodes are followed only when count is nonzero.
  for (SentBlockNode* n = sent.count ? sent.head : nullptr; n;) {
    SentBlockNode* next = n->next;
    delete[] n->frame1;
    delete[] n->frame2;
    delete[] n->list;
    delete n;
    n = next;
  }
  sent.head = sent.tail = nullptr;
  sent.count = 0;
}

// ---- Operator messages ----------------------------------------------------------------

void alm_SetMessage(u32 number) {
  // A number of OP_MESSAGE_COUNT or more is ignored completely.
  if (number >= OP_MESSAGE_COUNT) return;
  setMessageBit(number, true);
  // Bit 0 asks for the message line to be redrawn.
  g_screenUpdate |= 0x01;
  g_opMessagePending = 1;
  // This logs only when g_errorLogState is 1, unlike alm_AddAlarm, which logs for any nonzero
  // state. The message is logged as number + 4096 on the panel channel.
  if (g_errorLogState == 1) trace_WriteErrorLog(static_cast<u16>(number + 4096), g_panelChannelIndex);
}

u8 alm_ClearMessage(u32 number) {
  // An out-of-range number still triggers the redraw and the recount below.
  if (number < OP_MESSAGE_COUNT) setMessageBit(number, false);
  g_screenUpdate |= 0x01;
  g_opMessagePending = 0;
  // The pending flag is recomputed from every byte, so it stays 1 while any other message is set.
  for (u8 byte : g_opMessages)
    if (byte) g_opMessagePending = 1;
  return g_opMessagePending;
}

void alm_ResetForTest() {
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  g_opMessagePending = 0;
  g_screenUpdate = 0;
  for (ResetGuards& g : g_resetGuard) g = ResetGuards{};
}
