/*
 * Turns the kernel channel's operating commands into channel record fields, update bits and
 * frames: frames for the AC go into the channel's command or block queue, while T, H and M words
 * go straight to the PLC. Every entry acts on the channel that g_kernelChannel and
 * g_kernelChannelIndex name, so the caller must set both first. Overrides step through percentage
 * tables from machine data and are clamped. Feed and speed commands are checked against limits,
 * and an excess raises a system alarm instead of sending. A mode change first picks a reset, an NC
 * stop or nothing through the dispatcher, then resends speed and feed for the new mode class.
 * Incremental jog keeps absolute targets per axis in g_incState.
 */
#include "control/link/operating_commands.h"

#include <cstring>

#include "control/link/ac_frames.h"
#include "control/link/axis_positions.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/nc/language.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"

using namespace chbits;

// One entry per channel, indexed by g_kernelChannelIndex; only the test reset clears them.
IncrementState g_incState[kChannelCount];
u8 g_referenceRequest[kChannelCount];

namespace {

// Override values that ask for one table step instead of a new percentage; any other value is
// taken as the override itself.
constexpr u16 OVERRIDE_STEP_UP = 65000, OVERRIDE_STEP_DOWN = 65001;
constexpr u8 STEP_END = 255;
constexpr u32 kFeedSteps = 32, kSpindleSteps = 16;
// Replaces the machine-data feed limits, in both automatic and manual, while the PLC sets
// SIG1_FEED_LIMIT.
constexpr i32 PLC_FEED_LIMIT = 200000;
constexpr u8 FEED_PER_MINUTE = 94, SPEED_CONSTANT_CUT = 96, M_SPINDLE_STOP = 5;
// While the active code of the motion group equals this, a feed override change leaves
// effectiveFeed as it was.
constexpr u8 THREAD_MOTION_INDEX = 33;
// High bit of an increment group's axis byte; any group with it set adds 'Q' to the whole frame.
constexpr u8 INCREMENT_RAPID = 0x80;
// One increment group is the axis byte followed by a 4-byte distance.
constexpr u32 kIncrementGroup = 5;
constexpr u8 DIALECT_B1489 = 4, DIALECT_B1490 = 5;
constexpr u8 OPT_STOP_INSTEAD_OF_RESET = 0x20, OPT_RESET_TO_MANUAL = 0x10, OPT_KEEP_SPEED = 0x02;
constexpr u16 MSG_RESET = 500, MSG_NC_STOP = 501;
constexpr u32 kMaxMNumber = 128;  // the M index table's size

ChannelRecord& kch() { return *g_kernelChannel; }
u8 kidx() { return g_kernelChannelIndex; }
bool automatic(const ChannelRecord& ch) { return ch.stateBits & STATE_AUTOMATIC; }

// Overrides count in tenths of a percent, so 1000 is 100 %: feed 2000 at override 750 gives 1500.
// The 64-bit product keeps feeds near the i32 limit from overflowing before the division.
i32 scaled(i32 feed, u16 override) { return static_cast<i32>(static_cast<i64>(feed) * override / 1000); }

// One step up or down through a table of percentages ended by 255.
u16 steppedOverride(u16 value, u16 current, const u8* steps, u32 count) {
  // Tables hold whole percents, so the current override is brought to the same unit. Example with
  // steps {50, 75, 100, 110, 255}: at 1000 a step up stops at 110 and gives 1100, and a step down
  // stops at 100 and gives 750.
  u16 cur = current / 10;
  if (value == OVERRIDE_STEP_UP) {
    // Takes the first entry above the current value; at the last entry, or at the one before 255,
    // that entry is returned, so stepping up stays at the top.
    for (u32 i = 0; i < count; ++i)
      if (cur < steps[i] || i + 1 == count || steps[i + 1] == STEP_END) return static_cast<u16>(steps[i] * 10);
  }
  if (value == OVERRIDE_STEP_DOWN) {
    // Finds the first entry at or above the current value and returns the entry before it; when no
    // entry qualifies, the override stays as it is.
    for (u32 i = 1; i < count; ++i)
      if (steps[i] >= cur || steps[i] == STEP_END) return static_cast<u16>(steps[i - 1] * 10);
    return current;
  }
  return value;
}

void stepTable(const ChannelMachineData& md, u8* out, u32 count, bool spindle) {
  for (u32 i = 0; i < count; ++i) out[i] = spindle ? md.spindleOverrideSteps(i) : md.feedOverrideSteps(i);
}

void queueCommand(OutFrame& f) { (void)f.queue(g_acCommandQueue[kidx()]); }

// Clamps the gear stage to the last spindle slot, so the per-gear min and max tables are never
// read past their end.
u8 gearOf(const ChannelRecord& ch) {
  u8 gear = ch.sd.gearStage();
  return gear < kSpindleSlotCount ? gear : kSpindleSlotCount - 1;
}

enum class ModeReaction { None, Reset, Stop };

bool toAutoOrReference(u8 m) { return m == 32 || m == 161; }
// Modes 81 to 159 count as incremental jog modes.
bool incremental(u8 m) { return m >= 81 && m <= 159; }

// Step 2 of the mode change: what the channel gets before it.
ModeReaction modeReaction(const ChannelRecord& ch, u8 o, u8 m) {
  bool running = ch.stateBits & STATE_RUNNING;
  u8 spindleGroup = nc_GroupOfM(M_SPINDLE_STOP, kidx());
  // The spindle counts as stopped when the active code of M5's group is M5; when that group is out
  // of range, it counts as running.
  bool spindleStopped = spindleGroup < kGroupCount && ch.activeG2[spindleGroup] == M_SPINDLE_STOP;
  bool jogActive = ch.jogPlusAxes || ch.jogMinusAxes;
  auto yesIf = [](bool b) { return b ? ModeReaction::Reset : ModeReaction::None; };
  if (o == 64) {
    if (toAutoOrReference(m)) return ModeReaction::Reset;
    // A running program gets an NC stop instead of a reset only when the B1489 dialect option asks
    // for it.
    if (running) return ch.md.dialectOptions(DIALECT_B1489) & OPT_STOP_INSTEAD_OF_RESET ? ModeReaction::Stop : ModeReaction::Reset;
    return yesIf(!spindleStopped);
  }
  // Leaving mode 32 resets unless the target is 0 or incremental; the B1490 option forces the
  // reset even then.
  if (o == 32) return yesIf(!(m == 0 || incremental(m)) || (ch.md.dialectOptions(DIALECT_B1490) & OPT_RESET_TO_MANUAL));
  if (o == 0) {
    if (toAutoOrReference(m)) return ModeReaction::Reset;
    // For these targets, or while the program runs or the spindle is stopped, a reset is needed
    // only to end an active continuous jog; all other targets reset.
    if (incremental(m) || running || spindleStopped) return yesIf(jogActive);
    return ModeReaction::Reset;
  }
  if (incremental(o)) {
    if (toAutoOrReference(m)) return ModeReaction::Reset;
    // Same rule as above, with an open increment move in place of a continuous jog.
    if (m == 0 || incremental(m) || running || spindleStopped) return yesIf(ch.statusFlags & STATUS_INCREMENT_MOVE);
    return ModeReaction::Reset;
  }
  return ModeReaction::None;
}

void queueSpindleDirection(u8 first, u8 second) {
  OutFrame f = OutFrame::ToAc(kidx(), 'M');
  f.u8v(first);
  f.u8v(second);
  queueCommand(f);
}

// PLC words are sent at once; AC frames wait in queues.
void sendPlcWord(u8 letter, u16 value) {
  OutFrame f = OutFrame::ToPlc(kidx(), 'S');
  f.u8v(letter);
  f.u16v(value);
  f.send();
}

}  // namespace

// A code with its high bit set marks a group with no active code and is reported as 255.
u8 link_ActiveGCode(const ChannelRecord& ch, u8 number) {
  u8 group = ch.md.groupOfG(number);
  if (group >= kGroupCount) return 255;
  u8 code = ch.activeG[group];
  return code & 0x80 ? 255 : code;
}

bool link_AllAxesReferenced(const ChannelRecord& ch) { return ch.stateBits & STATE_REFERENCED; }

void link_SetFeedOverride(u16 value) {
  ChannelRecord& ch = kch();
  u8 steps[kFeedSteps];
  stepTable(ch.md, steps, kFeedSteps, false);
  u16 v = steppedOverride(value, ch.feedOverride, steps, kFeedSteps);
  // Only the upper bound is applied to the feed override.
  ch.feedOverride = v > ch.md.feedOverrideMax() ? ch.md.feedOverrideMax() : v;
  link_SetUpdateBit(kidx(), upd::FEED_OVERRIDE);
  if (!(ch.statusFlags & STATUS_SIMULATION)) {
    u8 motionGroup = ch.md.groupOfG(0);
    bool threading = motionGroup < kGroupCount && ch.activeG[motionGroup] == THREAD_MOTION_INDEX;
    // The base feed is the programmed feed in automatic and the jog feed otherwise. The update bit
    // is set even when threading skips the recalculation.
    if (!threading) ch.effectiveFeed = scaled(automatic(ch) ? ch.programmedFeed : ch.jogFeed, ch.feedOverride);
    link_SetUpdateBit(kidx(), upd::EFFECTIVE_FEED);
  }
  // The AC learns of the new override only while the PLC enables it.
  if (ch.plcSignals[0] & SIG0_FEED_OVERRIDE) link_SendAcFeedOverride(kidx());
}

void link_SetSpindleOverride(u16 value) {
  ChannelRecord& ch = kch();
  u8 steps[kSpindleSteps];
  stepTable(ch.md, steps, kSpindleSteps, true);
  u16 v = steppedOverride(value, ch.spindleOverride, steps, kSpindleSteps);
  if (v > ch.md.spindleOverrideMax()) v = ch.md.spindleOverrideMax();
  // The minimum is applied last, so it wins if machine data puts it above the maximum.
  if (v < ch.md.spindleOverrideMin()) v = ch.md.spindleOverrideMin();
  ch.spindleOverride = v;
  link_SetUpdateBit(kidx(), upd::SPINDLE_OVERRIDE);
  if (ch.plcSignals[0] & SIG0_SPINDLE_OVERRIDE) link_SendAcSpindleOverride(kidx(), 0);
}

void link_SendFeed(i32 feed) {
  ChannelRecord& ch = kch();
  bool plcLimit = ch.plcSignals[1] & SIG1_FEED_LIMIT;
  u8 code = FEED_PER_MINUTE;
  if (automatic(ch)) {
    // Under the PLC limit the frame always says feed per minute; otherwise it carries the active
    // code of G94's group. The limit is checked only for per-minute feed.
    code = plcLimit ? FEED_PER_MINUTE : link_ActiveGCode(ch, FEED_PER_MINUTE);
    i32 limit = plcLimit ? PLC_FEED_LIMIT : ch.md.maxFeed();
    // Example: maxFeed 10000 and feed 12000 raises alarm 126 and returns, leaving programmedFeed,
    // effectiveFeed and the AC untouched.
    if (code == FEED_PER_MINUTE && feed > limit) {
      alm_RaiseSystemAlarm(ALARM_FEED_LIMIT, kidx());
      return;
    }
    ch.programmedFeed = feed;
  } else {
    i32 limit = link_AllAxesReferenced(ch) ? ch.md.jogFeedReferenced() : ch.md.jogFeedUnreferenced();
    if (plcLimit) limit = PLC_FEED_LIMIT;
    // During a reference run without the PLC limit any jog feed is accepted.
    // link_StartReferenceRun relies on this.
    bool limited = plcLimit || !(ch.controlFlags & CONTROL_REFERENCE_RUN);
    if (limited && feed > limit) {
      alm_RaiseSystemAlarm(ALARM_FEED_LIMIT, kidx());
      return;
    }
    ch.jogFeed = feed;
  }
  ch.effectiveFeed = scaled(feed, ch.feedOverride);
  link_SetUpdateBit(kidx(), upd::FEED);
  link_SetUpdateBit(kidx(), upd::EFFECTIVE_FEED);
  OutFrame f = OutFrame::ToAc(kidx(), 'F');
  f.u8v(code);
  f.i32v(feed);
  queueCommand(f);
}

// Takes no limit check. Channel state and update bits change even in simulation, but the frame is
// queued only outside it, and into the block queue rather than the command queue.
void link_QueueBlockFeed(i32 feed) {
  ChannelRecord& ch = kch();
  ch.programmedFeed = feed;
  ch.effectiveFeed = scaled(feed, ch.feedOverride);
  link_SetUpdateBit(kidx(), upd::FEED);
  link_SetUpdateBit(kidx(), upd::EFFECTIVE_FEED);
  if (ch.statusFlags & STATUS_SIMULATION) return;
  OutFrame f = OutFrame::ToAc(kidx(), 'F');
  f.u8v(FEED_PER_MINUTE);
  f.i32v(feed);
  (void)f.queue(g_acBlockQueue[kidx()]);
}

void link_SendSpindleSpeed(i32 speed) {
  ChannelRecord& ch = kch();
  // With spindle positioning as the first active M, the value is a position, not a speed.
  if (ch.activeM[0] == SPINDLE_POSITIONING) {
    link_SendSpindlePosition(speed);
    return;
  }
  (automatic(ch) ? ch.programmedSpeed : ch.manualSpeed)[0] = speed;
  link_SetUpdateBit(kidx(), upd::SPEED);
  u8 code = link_ActiveGCode(ch, SPEED_CONSTANT_CUT);
  u8 gear = gearOf(ch);
  // Under constant cutting speed, the per-gear limits are left to the AC. Otherwise a low speed is
  // raised to the gear minimum and an excessive one is refused with alarm 123.
  if (code != SPEED_CONSTANT_CUT) {
    if (speed < ch.md.spindleMinPerGear(gear)) speed = ch.md.spindleMinPerGear(gear);
    if (speed > ch.md.spindleMaxPerGear(gear)) {
      alm_RaiseSystemAlarm(ALARM_SPEED_ABOVE_GEAR, kidx());
      return;
    }
  }
  OutFrame f = OutFrame::ToAc(kidx(), 'S');
  f.u8v(code);
  f.u8v(gear);
  f.i32v(speed);
  queueCommand(f);
}

void link_SendSpindlePosition(i32 position) {
  // The stop goes out only when machine data lets the AC handle spindle direction.
  link_SendSpindleDirection(M_SPINDLE_STOP);
  int cAxis = link_FindAxisIndex('C', kidx());
  OutFrame f = OutFrame::ToAc(kidx(), 'G');
  f.u8v(255);
  // The 'G' frame carries sequence 255, then the C axis index, or 255 when the channel has no C
  // axis.
  f.u8v(static_cast<u8>(cAxis < 0 ? 255 : cAxis));
  f.i32v(position);
  queueCommand(f);
}

void link_SendSpindleDirection(u8 mCode) {
  // Positioning sends nothing here. M3 maps to 'S','R', M4 to 'S','L', and every other code to
  // 'H','0'.
  if (!(kch().md.configFlags() & CONFIG_AC_SPINDLE_DIRECTION) || mCode == SPINDLE_POSITIONING) return;
  if (mCode == 3) queueSpindleDirection('S', 'R');
  else if (mCode == 4) queueSpindleDirection('S', 'L');
  else queueSpindleDirection('H', '0');
}

void link_SendPlcT(u16 value) {
  kch().tValue = value;
  link_SetUpdateBit(kidx(), upd::T_VALUE);
  sendPlcWord('T', value);
}

void link_SendPlcH(u16 value) {
  kch().hValue = value;
  link_SetUpdateBit(kidx(), upd::H_VALUE);
  sendPlcWord('H', value);
}

void link_SendPlcM(u16 value) {
  ChannelRecord& ch = kch();
  // Mended: the number indexes a 128-entry table and is kept in one byte.
  if (value >= kMaxMNumber || ch.md.mIndexOfNumber(value) == 255) return;
  ch.activeM[0] = static_cast<u8>(value);
  // A single M word replaces the whole active M list; the other two slots are emptied with 255.
  ch.activeM[1] = ch.activeM[2] = 255;
  link_SetUpdateBit(kidx(), upd::ACTIVE_M);
  sendPlcWord('M', value);
}

void link_StartReferenceRun(u8 axisMask) {
  ChannelRecord& ch = kch();
  g_referenceRequest[kidx()] = axisMask;
  OutFrame f = OutFrame::ToAc(kidx(), 'r');
  f.u8v(ch.md.referenceFrameByte());
  u32 axes = 0;
  for (u32 i = 0; i < kAxisCount; ++i) {
    // Only requested axes that exist in machine data's axis mask join the run. Each one loses its
    // referenced bit and adds its index and reference position to the frame.
    if (!(axisMask & ch.md.axisMask() & (1u << i))) continue;
    ch.statusFlags &= static_cast<u16>(~(1u << i));
    link_SetUpdateBit(kidx(), upd::AXIS_REFERENCED + i);
    f.u8v(static_cast<u8>(i));
    f.i32v(ch.sd.referencePosition(i));
    ++axes;
  }
  // With no matching axis, no frame is queued and no channel flag changes.
  if (axes == 0) return;
  ch.stateBits &= static_cast<u8>(~STATE_REFERENCED);
  link_SetUpdateBit(kidx(), upd::REFERENCED);
  ch.busy = 2;
  // Set before link_SendFeed, which then skips the manual jog limit. That call also queues its
  // feed frame ahead of this 'r' frame.
  ch.controlFlags |= CONTROL_REFERENCE_RUN;
  link_SetUpdateBit(kidx(), upd::REFERENCE_RUN);
  link_SendNcStatusToPlc(kidx());
  link_SendFeed(ch.md.referenceFeed());
  queueCommand(f);
}

// The MODE update bit is set even when the mode does not change.
void link_ChangeOperatingMode(u8 modeClass, u8 mode) {
  ChannelRecord& ch = kch();
  link_SetUpdateBit(kidx(), upd::MODE);
  u8 old = ch.operatingMode;
  if (mode == old) return;
  static const u8 kResetData[1] = {1};
  // Judged by the old mode, before operatingMode is overwritten.
  switch (modeReaction(ch, old, mode)) {
    case ModeReaction::Reset: link_DispatchMessage(MSG_RESET, kResetData, 1); break;
    case ModeReaction::Stop: link_DispatchMessage(MSG_NC_STOP, nullptr, 0); break;
    case ModeReaction::None: break;
  }
  ch.operatingMode = mode;
  // A new mode in the same class changes no state bits and resends nothing.
  if ((ch.stateBits & STATE_MODE_MASK) == modeClass) return;
  ch.stateBits = static_cast<u8>((ch.stateBits & ~STATE_MODE_MASK) | modeClass);
  link_SetUpdateBit(kidx(), upd::STATE);
  link_SendNcStatusToPlc(kidx());
  // The state bits are already switched, so the speed and feed calls below store into the slots of
  // the new class.
  if (modeClass == STATE_MANUAL) {
    if (ch.md.dialectOptions(DIALECT_B1490) & OPT_KEEP_SPEED) ch.manualSpeed[0] = ch.programmedSpeed[0];
    link_SendSpindleSpeed(ch.manualSpeed[0]);
    link_SendFeed(ch.jogFeed);
  } else {
    link_SendSpindleSpeed(ch.programmedSpeed[0]);
    link_SendFeed(ch.programmedFeed);
  }
}

void link_QueueIncrement(const u8* data, u8 length) {
  ChannelRecord& ch = kch();
  IncrementState& inc = g_incState[kidx()];
  // Needs at least one whole group, all axes referenced and no continuous jog.
  if (length < kIncrementGroup || !link_AllAxesReferenced(ch) || ch.jogPlusAxes || ch.jogMinusAxes) return;
  // A new increment move restarts the sequence at 1 and forgets reported axes. When the axes are
  // idle, it also drops open tags and seeds the targets from the machine position; otherwise the
  // old targets are kept.
  if (!(ch.statusFlags & STATUS_INCREMENT_MOVE)) {
    inc.seq = 1;
    inc.doneMask = 0;
    if (!(ch.controlFlags & CONTROL_AXES_MOVING)) {
      std::memset(inc.tag, 0, sizeof inc.tag);
      std::memcpy(inc.target, ch.machinePosition, sizeof inc.target);
    }
  }
  OutFrame f = OutFrame::ToAc(kidx(), 'G');
  f.u8v(inc.seq);
  f.u8v('T');
  u32 added = 0;
  bool rapid = false;
  for (u32 at = 0; at + kIncrementGroup <= length; at += kIncrementGroup) {
    u8 axis = data[at] & static_cast<u8>(~INCREMENT_RAPID);
    // Mended: the axis number indexes the channel's four-axis tables.
    if (axis >= kAxisCount || inc.tag[axis] != 0) continue;
    rapid = rapid || (data[at] & INCREMENT_RAPID);
    inc.tag[axis] = inc.seq;
    // Targets are absolute and add up across commands. Unsigned addition wraps, so target 1000
    // plus a distance of -250 gives 750. A trailing partial group is ignored.
    inc.target[axis] = static_cast<i32>(static_cast<u32>(inc.target[axis]) + plat::GetU32(data + at + 1));
    f.u8v(axis);
    f.i32v(inc.target[axis]);
    ++added;
  }
  if (added == 0) return;
  if (!(ch.statusFlags & STATUS_INCREMENT_MOVE)) {
    ch.statusFlags |= STATUS_INCREMENT_MOVE;
    link_SendNcStatusToPlc(kidx());
  }
  if (rapid) f.u8v('Q');
  queueCommand(f);
  // Wraps from 255 to 1 and never reaches 0, because tag 0 means no open increment.
  inc.seq = static_cast<u8>(inc.seq == 255 ? 1 : inc.seq + 1);
}

void link_ResetOperatingCommandsForTest() {
  for (IncrementState& s : g_incState) s = IncrementState{};
  for (u8& r : g_referenceRequest) r = 0;
}
