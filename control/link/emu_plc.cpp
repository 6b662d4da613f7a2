/*
 * Emulates a channel's PLC by answering the PC's lettered frames with PLC messages and forwarding
 * some commands. The state lives in g_emuPlc: signal words, OB and alarm bytes, setting data,
 * panel inputs, flags and active M codes per group. A start-up frame 'D' "MA" sets the STARTED
 * flag, and until then emu_PlcEvaluatePanel ignores panel inputs. Inputs 7, 6 and 5 are evaluated
 * in a chain, each passing on to the next. emu_PlcUpdateMessages runs per cycle for every emulated
 * PLC: it recomputes SPINDLE_MAY_RUN, which M3/M4, reference runs and NC start depend on, and
 * sends at most one message change. Every helper reads its state through g_c, so each entry point
 * sets it first.
 */
#include "control/link/emu_plc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "control/link/emu_reply.h"
#include "control/link/frame_ring.h"
#include "control/nc/language.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"

using namespace chbits;

using namespace emuplc;

// One state per channel, allocated by emu_PlcCreateState; serves() rejects channels without one.
EmuPlcState* g_emuPlc[kChannelCount];

namespace {

// Messages of the PLC.
constexpr u16 MSG_RESET = 500, MSG_SIGNALS = 508, MSG_M_CODE = 509, MSG_SIGNALS_B = 510, MSG_RESET_QUIT = 511;
constexpr u16 MSG_ALARMS = 518, MSG_OB = 522, MSG_TOOL = 523, MSG_SETTING = 524, MSG_MESSAGES = 526;
constexpr u16 CMD_JOG = 513, CMD_MODE_A = 550, CMD_MODE_B = 551, CMD_REFERENCE = 555, CMD_START = 567;
// Referenced-axis bits of the status word as copied from frame 'N'.
constexpr u16 SF_AXIS0 = 0x01, SF_AXIS2 = 0x04;
// Parameter byte 0: the machine variant; byte 1 bit 0 automatic restart.
constexpr u8 VARIANT_1 = 0x01, VARIANT_2 = 0x02, AUTO_RESTART = 0x01;
constexpr u8 MODE_REFERENCED = 0, MODE_UNREFERENCED = 161;
constexpr u32 kMessageCount = 8;
constexpr u8 kMessageBit[kMessageCount] = {40, 17, 0, 43, 0, 0, 0, 0};
constexpr u8 MSG_INPUT5 = 0, MSG_UNREFERENCED = 1, MSG_BAD_TOOL = 2, MSG_PART_COUNT = 3;
// Part counter: big-endian u32 in the setting data.
constexpr u32 SD_LIMIT = 4, SD_COUNTER1 = 8, SD_COUNTER2 = 12, SD_COUNTERS_LAST = 15;
constexpr u32 kMaxMCode = 128;

// Set by each public entry point before st() or chn() is used.
u8 g_c = 0;  // the channel being served

EmuPlcState& st() { return *g_emuPlc[g_c]; }
const ChannelRecord& chn() { return *g_channelTable[g_c]; }

// Bit n of word, counting from 0.
bool bit(u32 word, u32 n) { return (word >> n) & 1u; }
void setBits(u16& w, u16 bits, bool on) { w = static_cast<u16>(on ? w | bits : w & ~bits); }
void setBits8(u8& w, u8 bits, bool on) { w = static_cast<u8>(on ? w | bits : w & ~bits); }

// Requested mode 0 or 81 to 159 counts as class A; class A changes how panel keys, input 5 and
// mode commands treat the signals.
bool classA() {
  u8 m = st().requestedMode;
  return m == 0 || (m >= 81 && m <= 159);
}
bool variant1() { return st().parameters[0] & VARIANT_1; }
bool variant2() { return st().parameters[0] & VARIANT_2; }
bool dryRun() { return st().statusFlags & STATUS_DRY_RUN; }
bool mayRun() { return st().flags & SPINDLE_MAY_RUN; }
bool input(u32 n) { return bit(st().panelInputs, n); }

// Also counts as stopped when the channel has no group for 5.
bool spindleStopped() {
  u8 group = chn().md.groupOfG2(5);
  return group >= kGroupCount || st().activeM[group] == 5;
}

// ---- Messages ------------------------------------------------------------

// Messages of the channel's PLC.
struct Reply : EmuReply {
  // Addressed from the channel's PLC to the PC.
  explicit Reply(u16 code) : EmuReply(g_amsd->pcAddress(g_c), g_amsd->plcAddress(g_c), code) {}
};

void sendSignals(u16 code) {
  Reply r(code);
  for (u16 w : st().signals) r.u16v(w);
  r.post();
}

void sendBlock(u16 code, const u8* block) {
  Reply r(code);
  r.raw(block, EMU_PLC_BYTES);
  r.post();
}

// ALARM is set here when any alarm byte is non-zero; it is cleared only by an acknowledgement with
// bit 0x10.
void sendAlarms() {
  sendBlock(MSG_ALARMS, st().alarmBytes);
  for (u8 b : st().alarmBytes)
    if (b) st().flags |= ALARM;
}

void raiseAlarm(u32 byte, u8 mask) {
  st().alarmBytes[byte] |= mask;
  sendAlarms();
}

void sendTool(u16 tool) {
  Reply r(MSG_TOOL);
  r.u16v(tool);
  r.post();
}

// Sends setting bytes first to last inclusive, after the two range bytes.
void sendSetting(u8 first, u8 last) {
  Reply r(MSG_SETTING);
  r.u8v(first);
  r.u8v(last);
  r.raw(st().settingData + first, last - first + 1u);
  r.post();
}

// The control's 500 reads a mode byte; 0 lets it choose by the active M30.
void sendReset() {
  Reply r(MSG_RESET);
  r.u8v(0);
  r.post();
}

void sendCommandByte(u16 code, u8 v) {
  Reply r(code);
  r.u8v(v);
  r.post();
}

void sendStart() {
  Reply r(CMD_START);
  r.u16v(1);
  r.post();
}

// Messages are shown by updateMessages on later cycles, one change at a time.
void setMessage(u32 index, bool active) {
  setBits8(st().messagesActive, static_cast<u8>(1u << index), active);
  st().messagesPending |= static_cast<u8>(1u << index);
}

void requestMode(u8 mode) {
  st().requestedMode = mode;
  sendCommandByte(CMD_MODE_B, mode);
}

// ---- Frames from the PC ------------------------------------------------------

void startUp() {
  EmuPlcState& s = st();
  s.signals[0] = SIG0_ENABLES;
  sendSignals(MSG_SIGNALS);
  s.flags |= STARTED;
  emu_PlcEvaluatePanel(s.panelInputs, 0xFFFF, g_c);
  sendTool(s.toolNumber);
  s.obSignals[0] |= 0x12;
  sendBlock(MSG_OB, s.obSignals);
  for (u8 m : {5, 53, 55, 57}) emu_PlcAckMCode(m, g_c);
  setMessage(MSG_UNREFERENCED, true);
  // The unreferenced mode is requested unless every emulation bit is set or keyboard control is
  // active.
  if (g_amsd->emulationMask() != 0xFFFFFFFFu && !(s.controlFlags & CONTROL_KEYBOARD)) requestMode(MODE_UNREFERENCED);
}

// Edges are taken against the stored words before they are replaced, so each rising bit acts once.
void statusChange(const u8* data) {
  EmuPlcState& s = st();
  u8 state = data[1];
  u16 status = plat::GetU16(data + 2), control = plat::GetU16(data + 4);
  u8 stateOn = state & ~s.stateBits, stateChanged = state ^ s.stateBits;
  u16 statusOn = status & ~s.statusFlags, controlOn = control & ~s.controlFlags;
  s.stateBits = state;
  s.statusFlags = status;
  s.controlFlags = control;
  if ((controlOn & CONTROL_AXES_MOVING) && !classA() && input(5)) raiseAlarm(3, 0x01);
  if (statusOn & STATUS_DRY_RUN) emu_PlcAckMCode(5, g_c);
  // At a program stop, the spindle direction is remembered from OB bits 0x04 and 0x08 before M5
  // stops it. ncStart restarts it in that direction.
  if (controlOn & CONTROL_PROGRAM_STOP) {
    s.flags &= static_cast<u8>(~(WAS_CW | WAS_CCW));
    if (s.obSignals[0] & 0x04) s.flags |= WAS_CW;
    else if (s.obSignals[0] & 0x08) s.flags |= WAS_CCW;
    emu_PlcAckMCode(5, g_c);
  }
  // An automatic restart set by programEnd sends NC start on the next rising reset state.
  if ((stateOn & STATE_RESET) && (s.flags & RESTART_PENDING)) {
    s.flags &= static_cast<u8>(~RESTART_PENDING);
    sendStart();
  }
  // A pending reference run goes on once the variant's axis is referenced: axis 0 for variant 1
  // then command 2, axis 2 for variant 2 then command 3.
  bool referenceStep = (variant1() && (status & SF_AXIS0)) || (variant2() && (status & SF_AXIS2));
  if ((s.flags & REFERENCE_PENDING) && referenceStep) {
    s.flags &= static_cast<u8>(~REFERENCE_PENDING);
    sendCommandByte(CMD_REFERENCE, variant1() ? 2 : 3);
  }
  if (!(stateChanged & STATE_REFERENCED)) return;
  bool referenced = state & STATE_REFERENCED;
  setMessage(MSG_UNREFERENCED, !referenced);
  if (!(control & CONTROL_KEYBOARD)) requestMode(referenced ? MODE_REFERENCED : MODE_UNREFERENCED);
}

// Keys 5 and 7 drop signal bits and mark the key held in keyState; keys 6 and 8 release them. In
// the idle state, key 8 only stamps the time, which key 136 uses to tell a long press. Keys 135
// and 136 stop or start the spindle by key.
void panelKey(u8 key) {
  EmuPlcState& s = st();
  bool idle = classA() && (s.stateBits & STATE_RESET);
  switch (key) {
    case 5:
      s.keyState |= 0x01;
      setBits(s.signals[0], 0x03, false);
      break;
    case 6:
      if (!(s.signals[0] & 0x04)) return;
      s.keyState &= static_cast<u8>(~0x01);
      setBits(s.signals[0], 0x03, true);
      break;
    case 7:
      if (idle || (s.controlFlags & CONTROL_AXES_MOVING)) return;
      s.keyState |= 0x02;
      setBits(s.signals[0], s.stateBits & STATE_MANUAL ? 0x04 : 0x07, false);
      break;
    case 8:
      if (idle) {
        s.stamp = g_cycleTick;
        return;
      }
      s.keyState &= static_cast<u8>(~0x02);
      setBits(s.signals[0], 0x04, true);
      break;
    case 135:
      if (!idle || !mayRun()) return;
      emu_PlcAckMCode(5, g_c);
      s.flags &= static_cast<u8>(~SPINDLE_BY_KEY);
      return;
    case 136:
      if (!idle || !mayRun() || dryRun()) return;
      // Held longer than LONG_PRESS_MS since the stamp gives M4, otherwise M3.
      emu_PlcAckMCode(g_cycleTick - s.stamp > LONG_PRESS_MS ? 4 : 3, g_c);
      s.flags |= SPINDLE_BY_KEY;
      return;
    default:
      return;
  }
  sendSignals(MSG_SIGNALS_B);
}

// Removes the pending tool-change events of the channel, so a tool change in progress does not
// complete.
void reset() {
  EmuPlcState& s = st();
  emu_RemoveModuleEvents('S', g_c);
  sendSignals(MSG_RESET_QUIT);
  emu_PlcAckMCode(5, g_c);
  // Any of the M switch bits cleared here is reported through acknowledgements of 53, 55 and 57.
  if (s.signals[0] & SIG0_M_SWITCHES) {
    setBits(s.signals[0], SIG0_M_SWITCHES, false);
    for (u8 m : {53, 55, 57}) emu_PlcAckMCode(m, g_c);
  }
  nc_NormaliseModalCodes(nullptr, s.activeM, g_c);
}

// Setting data holds its counters big-endian; these read and write four bytes at p.
u32 getBe32(const u8* p) { return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void putBe32(u8* p, u32 v) {
  for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (24 - 8 * i));
}

// The counters count only outside a dry run. Reaching a non-zero limit resets counter 1 and raises
// the part-count message; for example, limit 10 with counter 9 becomes 10, then 0. Automatic
// restart is armed only while that message is not active.
void programEnd(u8 m) {
  EmuPlcState& s = st();
  u8* sd = s.settingData;
  u32 limit = getBe32(sd + SD_LIMIT), counter1 = getBe32(sd + SD_COUNTER1), counter2 = getBe32(sd + SD_COUNTER2);
  if (!dryRun()) {
    ++counter1;
    ++counter2;
  }
  if (limit != 0 && counter1 >= limit) {
    counter1 = 0;
    setMessage(MSG_PART_COUNT, true);
  }
  if ((s.parameters[1] & AUTO_RESTART) && !(s.messagesActive & (1u << MSG_PART_COUNT))) s.flags |= RESTART_PENDING;
  putBe32(sd + SD_COUNTER1, counter1);
  putBe32(sd + SD_COUNTER2, counter2);
  sendSetting(SD_COUNTER1, SD_COUNTERS_LAST);
  sendReset();
  emu_PlcAckMCode(m, g_c);
}

void mFunction(u16 value) {
  // Mended: the whole number is narrowed, so M numbers of 100 and more are
  // not taken for the M code of their low byte.
  u8 m = nc_ToCodeByte(value);
  switch (m) {
    case 2: case 30: programEnd(m); return;
    // M3 and M4 are acknowledged only while the spindle may run and no dry run is active.
    case 3: case 4:
      if (mayRun() && !dryRun()) emu_PlcAckMCode(m, g_c);
      return;
    case 53: case 54: case 55: case 56: case 57: case 58:
      // 53 to 58 map to bits 0x100, 0x200 and 0x400, two codes each: even codes set, odd codes
      // clear. For example, 55 gives (55 - 53) / 2 = 1, so 0x200 is cleared.
      setBits(st().signals[0], static_cast<u16>(0x100u << ((m - 53) / 2)), m % 2 == 0);
      emu_PlcAckMCode(m, g_c);
      return;
    default: emu_PlcAckMCode(m, g_c); return;
  }
}

void tFunction(u16 value) {
  EmuPlcState& s = st();
  // Tools 1 to 99 are accepted; others raise the bad-tool message and send 500 instead of
  // changing.
  if (value == 0 || value > 99) {
    setMessage(MSG_BAD_TOOL, true);
    sendReset();
    return;
  }
  s.toolNumber = value;
  s.toolChange |= 0x01;
  // Detail carries the tool number, which fits in a byte for 1 to 99; the timer reports it after
  // TOOL_CHANGE_MS.
  emu_AddTimedEvent(g_cycleTick + TOOL_CHANGE_MS, EmuTimedEvent{0, EVENT_TOOL_DONE, g_c, static_cast<u8>(value)});
}

// Functions are three-byte groups [letter][u16 value]; letters other than 'M' and 'T' are skipped.
void functions(const u8* data, u32 n) {
  for (u32 at = 0; at + 3 <= n; at += 3) {
    u16 value = plat::GetU16(data + at + 1);
    if (data[at] == 'M') mFunction(value);
    else if (data[at] == 'T') tFunction(value);
  }
  // While a tool change is pending, 508 is left to emu_PlcHandleTimer.
  if (!(st().toolChange & 0x01)) sendSignals(MSG_SIGNALS);
}

void acknowledge(u8 bits) {
  EmuPlcState& s = st();
  // Bit 0x08 clears every flag except STARTED, SPINDLE_MAY_RUN and ALARM, releases keys and the
  // tool change, and restores the enable signals.
  if (bits & 0x08) {
    s.flags &= STARTED | SPINDLE_MAY_RUN | ALARM;
    s.keyState = 0;
    s.toolChange = 0;
    setBits(s.signals[0], SIG0_ENABLES, true);
    if (!classA() && input(5)) setBits(s.signals[0], 0x06, false);
  }
  // Bit 0x10 clears the alarms and withdraws the bad-tool and part-count messages. The panel is
  // then re-evaluated in full so that inputs still present raise their alarms again.
  if (!(bits & 0x10)) return;
  std::memset(s.alarmBytes, 0, sizeof s.alarmBytes);
  sendAlarms();
  for (u32 i : {MSG_BAD_TOOL, MSG_PART_COUNT})
    if (s.messagesActive & (1u << i)) setMessage(i, false);
  s.flags &= static_cast<u8>(~ALARM);
  emu_PlcEvaluatePanel(s.panelInputs, 0xFFFF, g_c);
}

// ---- Forwarded internal commands --------------------------------------------

void stopSpindleByKey() {
  if (!(st().flags & SPINDLE_BY_KEY)) return;
  emu_PlcAckMCode(5, g_c);
  st().flags &= static_cast<u8>(~SPINDLE_BY_KEY);
}

// Only the stopping pairs of a jog pass while an alarm is present.
bool filterJog(u8* data, u32& n) {
  if (!(st().flags & ALARM) && !(st().controlFlags & CONTROL_ALARM)) return true;
  u32 kept = 0;
  for (u32 at = 0; at + 2 <= n; at += 2) {
    if (data[at + 1] != 0) continue;
    data[kept] = data[at];
    data[kept + 1] = 0;
    kept += 2;
  }
  n = kept;
  return kept > 0;
}

// With key 7 held, bits 0x03 drop; otherwise input 5 drops 0x06. 510 is sent only when one of
// these applies.
void modeA(u8 mode) {
  EmuPlcState& s = st();
  s.requestedMode = mode;
  stopSpindleByKey();
  bool key7 = s.keyState & 0x02;
  if (input(5)) setBits(s.signals[0], key7 ? 0x03 : 0x06, false);
  else if (key7) setBits(s.signals[0], 0x03, false);
  else return;
  sendSignals(MSG_SIGNALS_B);
}

// With input 5, bits 0x02 and 0x04 come back unless keys 5 or 7 still hold them.
void modeB(u8 mode) {
  EmuPlcState& s = st();
  s.requestedMode = mode;
  if (!classA()) stopSpindleByKey();
  if (input(5)) {
    if (!(s.keyState & 0x01)) s.signals[0] |= 0x02;
    if (!(s.keyState & 0x02)) s.signals[0] |= 0x04;
  }
  sendSignals(MSG_SIGNALS_B);
}

// Dropped while the spindle may not run. A full request for the variant is cut to its first axis
// and marked pending, and statusChange sends the rest once that axis is referenced.
bool reference(u8* data, u32 n) {
  EmuPlcState& s = st();
  if (!mayRun()) return false;
  if (n < 1) return true;
  bool first = variant1() && (data[0] & 0x03) == 0x03;
  bool second = !first && variant2() && (data[0] & 0x07) == 0x07;
  if (!first && !second) return true;
  // The cancel bit is sent set in one 510 and cleared again at once.
  s.signals[0] |= SIG0_CANCEL_REFERENCE;
  sendSignals(MSG_SIGNALS_B);
  s.signals[0] &= static_cast<u16>(~SIG0_CANCEL_REFERENCE);
  data[0] = first ? 0x01 : 0x04;
  s.flags |= REFERENCE_PENDING;
  return true;
}

// Blocked unless every enable bit is set, the spindle may run and no part-count message is active.
// While the start window is open, input 3 alone decides.
bool ncStart() {
  EmuPlcState& s = st();
  bool enabled = (s.signals[0] & SIG0_ENABLES) == SIG0_ENABLES;
  if (!enabled || !mayRun() || (s.messagesActive & (1u << MSG_PART_COUNT))) return false;
  if (s.startWindow) return input(3);
  if (!input(3)) {
    raiseAlarm(1, 0x20);
    return true;
  }
  // At a program stop, the spindle restarts in the direction remembered by statusChange.
  if ((s.controlFlags & CONTROL_PROGRAM_STOP) && !dryRun())
    emu_PlcAckMCode(s.flags & WAS_CW ? 3 : s.flags & WAS_CCW ? 4 : 5, g_c);
  s.flags &= static_cast<u8>(~(WAS_CW | WAS_CCW));
  return true;
}

// Forwarded commands come back with the addresses swapped and the code and data copied. Handlers
// may rewrite data and shrink n before the length is set. A handler returning false drops the
// command.
void forwarded(const u8* f) {
  u8 length = f[frame::kLength];
  constexpr u32 kCodeAt = frame::kPcData, kDataAt = kCodeAt + 2;
  if (length < kDataAt) return;
  u8 reply[frame::kSendMax];
  reply[frame::kDest] = f[frame::kSource];
  reply[frame::kSource] = f[frame::kDest];
  std::memcpy(reply + frame::kCode, f + kCodeAt, length - kCodeAt);
  u16 code = plat::GetU16(f + kCodeAt);
  u8* data = reply + frame::kModuleData;
  u32 n = length - kDataAt;
  bool pass = true;
  switch (code) {
    case CMD_JOG: pass = filterJog(data, n); break;
    case CMD_MODE_A: if (n >= 1) modeA(data[0]); break;
    case CMD_MODE_B: if (n >= 1) modeB(data[0]); break;
    case CMD_REFERENCE: pass = reference(data, n); break;
    case CMD_START: pass = ncStart(); break;
    default: break;
  }
  if (!pass) return;
  reply[frame::kLength] = static_cast<u8>(frame::kModuleHeader + n);
  link_PostEmulatedFrame(reply);
}

// 'B': Mended: a range beyond the 64 setting bytes or the frame is ignored.
void settingData(const u8* data, u32 n) {
  // Bytes first to last inclusive are copied from data+2. For example, first 8 and last 15 copy
  // eight bytes and need n of at least 10.
  if (n < 2) return;
  u8 first = data[0], last = data[1];
  if (last < first || last >= EMU_PLC_SETTING || n < 2u + (last - first + 1u)) return;
  std::memcpy(st().settingData + first, data + 2, last - first + 1u);
}

// ---- Panel inputs ---------------------------------------------------------

void input7(u16 inputs, bool& follow) {
  EmuPlcState& s = st();
  if (bit(inputs, 7)) {
    s.obSignals[0] &= static_cast<u8>(~0x01);
    sendBlock(MSG_OB, s.obSignals);
    follow = true;
    return;
  }
  setBits(s.signals[0], 0x03, false);
  sendSignals(MSG_SIGNALS_B);
  s.obSignals[0] |= 0x01;
  sendBlock(MSG_OB, s.obSignals);
  raiseAlarm(0, 0x01);
}

// Input 5 present raises alarm byte 3 bit 0x01 when axes or the spindle run with their signals on,
// swaps OB bits 0x20 for 0x10 and shows the input-5 message. Input 5 absent reverses that and
// opens the start window from the current tick.
void input5(u16 inputs) {
  EmuPlcState& s = st();
  if (bit(inputs, 5)) {
    bool moving = !classA() && (s.controlFlags & CONTROL_AXES_MOVING) && (s.signals[0] & 0x02);
    if (moving || (!spindleStopped() && (s.signals[0] & 0x04))) raiseAlarm(3, 0x01);
    s.obSignals[1] = static_cast<u8>((s.obSignals[1] & ~0x20) | 0x10);
    sendBlock(MSG_OB, s.obSignals);
    if (!classA()) {
      setBits(s.signals[0], 0x06, false);
      sendSignals(MSG_SIGNALS_B);
    }
    setMessage(MSG_INPUT5, true);
    return;
  }
  s.obSignals[1] = static_cast<u8>((s.obSignals[1] & ~0x10) | 0x20);
  sendBlock(MSG_OB, s.obSignals);
  if (!(s.keyState & 0x01)) s.signals[0] |= 0x02;
  if (!(s.keyState & 0x02)) s.signals[0] |= 0x04;
  sendSignals(MSG_SIGNALS_B);
  setMessage(MSG_INPUT5, false);
  s.startWindow = 1;
  s.stamp = g_cycleTick;
}

// Rising inputs 0 and 2, and input 1 on variant 2, raise alarms in byte 1. Input 3 set closes the
// start window. Input 3 cleared raises alarm 0x20 while signal 0x04 is on and the spindle runs.
void inputs0to3(u16 inputs, u16 changed) {
  EmuPlcState& s = st();
  if (bit(changed, 0) && bit(inputs, 0)) raiseAlarm(1, 0x04);
  if (bit(changed, 1) && variant2() && bit(inputs, 1)) raiseAlarm(1, 0x08);
  if (bit(changed, 2) && bit(inputs, 2)) raiseAlarm(1, 0x10);
  if (!bit(changed, 3)) return;
  if (bit(inputs, 3)) s.startWindow = 0;
  else if ((s.signals[0] & 0x04) && !spindleStopped()) raiseAlarm(1, 0x20);
}

// Per cycle, step 3: at most one message changes.
void updateMessages() {
  EmuPlcState& s = st();
  u32 i = 0;
  while (i < kMessageCount && !(s.messagesPending & (1u << i))) ++i;
  if (i == kMessageCount) return;
  s.messagesPending = 0;
  std::memset(s.messageBytes, 0, sizeof s.messageBytes);
  if (s.messagesActive & (1u << i)) {
    s.messageBytes[kMessageBit[i] / 8] |= static_cast<u8>(1u << (kMessageBit[i] % 8));
  } else {
    for (u32 j = i + 1; j < kMessageCount; ++j) {
      if (!(s.messagesActive & (1u << j))) continue;
      s.messagesPending |= static_cast<u8>(1u << j);
      break;
    }
  }
  sendBlock(MSG_MESSAGES, s.messageBytes);
}

bool serves(u8 channel) { return channel < kChannelCount && g_emuPlc[channel] && g_channelTable[channel] && g_amsd; }

}  // namespace

// Memory is zeroed by calloc, so STARTED and the parameters are 0 until the start-up and 'A'
// frames arrive. Active M codes start from each group's default.
bool emu_PlcCreateState(u8 channel) {
  EmuPlcState* s = static_cast<EmuPlcState*>(std::calloc(1, sizeof(EmuPlcState)));
  if (!s) return false;
  g_emuPlc[channel] = s;
  s->panelInputs = PANEL_START_VALUE;
  if (const ChannelRecord* ch = g_channelTable[channel])
    for (u32 g = 0; g < kGroupCount; ++g) s->activeM[g] = ch->sd.defaultG2(g);
  return true;
}

void emu_PlcFreeState(u8 channel) {
  std::free(g_emuPlc[channel]);
  g_emuPlc[channel] = nullptr;
}

// Records the code as its group's active M and mirrors M3, M4 or M5 in OB bits 0x04 and 0x08. Then
// 509 with 1 and the code's M number is sent, or 0xFFFF for codes beyond the table.
void emu_PlcAckMCode(u8 code, u8 channel) {
  if (!serves(channel)) return;
  g_c = channel;
  EmuPlcState& s = st();
  // Mended: codes beyond the M tables (255 for M100 and up) touch no group.
  u8 group = code < kMaxMCode ? chn().md.groupOfG2(code) : 255;
  if (group < kGroupCount) s.activeM[group] = code;
  if (code >= 3 && code <= 5) {
    s.obSignals[0] &= static_cast<u8>(~0x0C);
    if (code == 3) s.obSignals[0] |= 0x04;
    if (code == 4) s.obSignals[0] |= 0x08;
    sendBlock(MSG_OB, s.obSignals);
  }
  Reply r(MSG_M_CODE);
  r.u8v(1);
  r.u16v(code < kMaxMCode ? chn().mNumberOfIndex[code] : 0xFFFF);
  r.post();
}

// Frames shorter than the PC header are ignored; each letter checks its own minimum data length.
void emu_PlcHandleFrame(const u8* f, u8 channel) {
  if (!serves(channel)) return;
  g_c = channel;
  u8 length = f[frame::kLength];
  if (length < frame::kPcHeader) return;
  const u8* data = f + frame::kPcData;
  u32 n = length - frame::kPcHeader;
  EmuPlcState& s = st();
  switch (f[frame::kLetter]) {
    case 'A':
      if (n >= EMU_PLC_PARAMETERS) std::memcpy(s.parameters, data, EMU_PLC_PARAMETERS);
      break;
    case 'B': settingData(data, n); break;
    case 'D':
      if (n >= 2 && data[0] == 'M' && data[1] == 'A') startUp();
      break;
    case 'N':
      if (n >= 6) statusChange(data);
      break;
    case 'P':
      if (n >= 1) panelKey(data[0]);
      break;
    case 'R': reset(); break;
    case 'S': functions(data, n); break;
    case 'T':
      if (n >= 1) acknowledge(data[0]);
      break;
    case 'U': forwarded(f); break;
    default: break;
  }
}

// Completes a tool change: it clears the pending bit, reports the tool and sends the 508 that
// functions() held back.
void emu_PlcHandleTimer(const EmuTimedEvent& event) {
  if (event.code != EVENT_TOOL_DONE || !serves(event.channel)) return;
  g_c = event.channel;
  st().toolChange &= static_cast<u8>(~0x01);
  sendTool(event.detail);
  sendSignals(MSG_SIGNALS);
}

void emu_PlcSetPanelFlags(u16 inputs, u8 channel) {
  if (!serves(channel)) return;
  // Changed bits are the difference from the stored inputs, computed before the new inputs are
  // stored.
  emu_PlcEvaluatePanel(inputs, inputs ^ g_emuPlc[channel]->panelInputs, channel);
  g_emuPlc[channel]->panelInputs = inputs;
}

void emu_PlcEvaluatePanel(u16 inputs, u16 changed, u8 channel) {
  if (!serves(channel)) return;
  g_c = channel;
  EmuPlcState& s = st();
  // Nothing happens before start-up or when neither variant bit is set in parameter byte 0.
  if (!(s.flags & STARTED) || !(variant1() || variant2())) return;
  bool follow = false;
  if (bit(changed, 7)) input7(inputs, follow);
  // Only variant 1 checks input 6, and only when input 6 changed with input 7 present or input 7
  // passed on. A missing input 6 raises alarm byte 3 bit 0x02 and stops the chain.
  if (variant1() && ((bit(changed, 6) && bit(inputs, 7)) || follow)) {
    follow = bit(inputs, 6);
    if (!follow) raiseAlarm(3, 0x02);
  }
  if ((bit(changed, 5) && bit(inputs, 7) && bit(inputs, 6)) || follow) input5(inputs);
  inputs0to3(inputs, changed);
}

void emu_PlcUpdateMessages() {
  for (u32 c = 0; c < kChannelCount; ++c) {
    if (!serves(static_cast<u8>(c)) || !link_IsEmulated(g_amsd->plcAddress(c))) continue;
    g_c = static_cast<u8>(c);
    EmuPlcState& s = st();
    // The start window closes START_WINDOW_MS after input 5 was released.
    if (s.startWindow && g_cycleTick - s.stamp >= START_WINDOW_MS) s.startWindow = 0;
    bool blocked = (s.flags & ALARM) || (s.controlFlags & CONTROL_ALARM) || input(5);
    // The spindle may run only without an alarm flag, a control alarm or input 5.
    setBits8(s.flags, SPINDLE_MAY_RUN, !blocked);
    updateMessages();
  }
}
