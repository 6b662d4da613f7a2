/*
 * Keeps each channel's axis state in step with the axis controller. Position reports update
 * machine, work and to-go positions and may end a reference run. Direction reports update the
 * moving masks and the PLC status. Jog frames go to the AC while their masks are mirrored locally.
 * Work positions of the running arc's two axes are derived from the arc data.
 */
#include "control/link/axis_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "control/link/ac_frames.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/operating_commands.h"
#include "control/nc/block_executor.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"

using namespace chbits;

namespace {

// A position group is an axis byte and a 4-byte position; a pair is an axis byte and a direction
// byte.
constexpr u32 kGroup = 5, kPair = 2;
constexpr u8 ALL_AXES = 255, PLUS = 1, MINUS = 255;
constexpr u8 OFFSET_ZERO_ON_REFERENCE = 0x80;
constexpr u8 MODE_MASK = 0x0F, MODE_RUNNING_BLOCK = 2, MODE_ELEMENT = 3;
// Bits 4 to 7 of the arc state mark, per axis, that the element's end point was taken; the low
// nibble holds the mode.
constexpr u32 END_TAKEN_FIRST_BIT = 4;

ChannelRecord& kch() { return *g_kernelChannel; }
u8 kidx() { return g_kernelChannelIndex; }

bool circular(u8 motionCode) { return motionCode == 2 || motionCode == 3 || motionCode == 12 || motionCode == 13; }

// Adds 0.5 and truncates toward zero, so 2.5 gives 3. A result at or beyond the i32 limit, or NaN,
// gives 0.
i32 rnd(f64 v) {
  v += 0.5;
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<i32>(v);
}

i32 clampI32(i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// The high nibble of the axis mask marks which of the low nibble's axes need referencing: 0x37
// gives 0x03, that is, axes 0 and 1.
u8 axesNeedingReference(const ChannelRecord& ch) { return ch.md.axisMask() & (ch.md.axisMask() >> 4) & 0x0F; }

// Step 1: a reported position within one count of the reference position.
bool reachedReference(const ChannelRecord& ch, u8 axis, i32 position) {
  u16 counts = ch.md.axisScaleCounts(axis);
  if (counts == 0) return false;  // refused at load; never divide by it
  // The tolerance is one scale count: a length of 1000 over 10 counts gives 100, so a difference
  // of 99 counts as reached.
  i64 oneCount = ch.md.axisScaleLength(axis) / counts;
  return std::llabs(static_cast<i64>(ch.sd.referencePosition(axis)) - position) < oneCount;
}

void markReferenced(ChannelRecord& ch, u8 axis) {
  ch.statusFlags |= static_cast<u16>(1u << axis);
  link_SetUpdateBit(kidx(), upd::AXIS_REFERENCED + axis);
  bool zeroed = false;
  // Offsets flagged zero-on-reference are cleared for this axis in every slot, and a save is
  // requested only when one was cleared.
  for (u32 slot = 0; slot < kOffsetSlotCount; ++slot) {
    if (!(ch.md.offsetSlotFlags(slot) & OFFSET_ZERO_ON_REFERENCE)) continue;
    ch.sd.setZeroOffsets(slot, axis, 0);
    zeroed = true;
  }
  if (zeroed) {
    link_SetUpdateBit(kidx(), upd::OFFSET + axis);
    app_RequestSave(1);
  }
  nc_ApplyOffsetChange(kidx());
}

void endReferenceRunWhenDone(ChannelRecord& ch) {
  u8 requested = g_referenceRequest[kidx()] & ch.md.axisMask() & 0x0F;
  // The run ends only when every requested, configured axis is referenced.
  if ((ch.statusFlags & requested) != requested) return;
  ch.busy = 0;
  link_SetUpdateBit(kidx(), upd::BUSY);
  link_SetUpdateBit(kidx(), upd::BUSY_BYTE);
  ch.controlFlags &= static_cast<u16>(~CONTROL_REFERENCE_RUN);
  link_SetUpdateBit(kidx(), upd::REFERENCE_RUN);
  u8 needed = axesNeedingReference(ch);
  // The channel counts as referenced when all axes needing reference are, and the jog feed follows
  // that state.
  if ((ch.statusFlags & needed) == needed) {
    ch.stateBits |= STATE_REFERENCED;
    link_SetUpdateBit(kidx(), upd::REFERENCED);
    ch.jogFeed = ch.md.jogFeedReferenced();
  } else {
    ch.jogFeed = ch.md.jogFeedUnreferenced();
  }
  link_SendFeed(ch.jogFeed);
  link_SendNcStatusToPlc(kidx());
}

void setMask(u8& mask, u8 axis, bool on) {
  if (on) mask |= static_cast<u8>(1u << axis);
  else mask &= static_cast<u8>(~(1u << axis));
}

}  // namespace

void link_HandleAxisPositions(const u8* data, u16 length) {
  ChannelRecord& ch = kch();
  for (u32 at = 0; at + kGroup <= length; at += kGroup) {
    u8 axis = data[at];
    // Mended: the axis number indexes the channel's four-axis tables.
    if (axis >= kAxisCount) continue;
    i32 position = plat::GetI32(data + at + 1);
    // This is checked before the unchanged-position test, so a repeated report can still end a
    // reference run.
    if ((ch.controlFlags & CONTROL_REFERENCE_RUN) && reachedReference(ch, axis, position)) {
      markReferenced(ch, axis);
      endReferenceRunWhenDone(ch);
    }
    if (position == ch.machinePosition[axis]) continue;
    ch.machinePosition[axis] = position;
    link_SetUpdateBit(kidx(), upd::POSITION + axis);
    link_SetDisplayedPosition(axis, position, kidx());
  }
}

i32 link_DisplayedWorkPosition(u8 mode, u8 axis, i32 position, u8 channel) {
  ChannelRecord* chp = link_Channel(channel);
  if (!chp || axis >= kAxisCount) return position;
  ChannelRecord& ch = *chp;
  ArcDistance& d = ch.arcDistance;
  // Mended: in 64 bits and held to the i32 range, so that a position the bus
  // reports near the range's ends never overflows.
  const i64 o = ch.positionOffset[axis];
  const i64 plain = i64(position) - o;
  // k selects the arc's first or second axis. Any other axis, or mode 0, gets the position minus
  // the offset.
  int k = axis == d.axes[0] ? 0 : axis == d.axes[1] ? 1 : -1;
  if (mode == 0 || k < 0) return clampI32(plain);
  const i64 f = d.centre[k], g = d.endPoint[k], e = d.elementValues[k];
  bool arc = circular(d.motionCode);
  if (mode == MODE_RUNNING_BLOCK) {
    // In a running block, an arc scales the distance from the centre by arcFactor: centre 1000,
    // position 1400 and factor 0.5 give 1200 before the element value and offset. A line just adds
    // the element value.
    return clampI32(arc ? f + rnd(d.arcFactor * f64(position - f)) + e - o : plain + e);
  }
  if (mode != MODE_ELEMENT) return clampI32(plain);
  u8 endTaken = static_cast<u8>(1u << (END_TAKEN_FIRST_BIT + axis));
  // In element mode the end point is shown on the first call per axis; while its bit stays set,
  // later calls get the plain position.
  if (d.state & endTaken) return clampI32(plain);
  d.state |= endTaken;
  return clampI32(arc ? f + rnd(f64(g - f) * d.arcFactor) + e - o : g + e - o);
}

void link_SetDisplayedPosition(u8 axis, i32 position, u8 channel) {
  ChannelRecord* chp = link_Channel(channel);
  if (!chp || axis >= kAxisCount) return;
  ChannelRecord& ch = *chp;
  u8 mode = ch.arcDistance.state & MODE_MASK;
  ch.workPosition[axis] = link_DisplayedWorkPosition(mode, axis, position, channel);
  i32 toGo = clampI32(i64(ch.targetPosition[axis]) - position);
  // Nothing is left to go when the channel is not running, is stopped or shows an element; an arc
  // in a running block scales the distance by arcFactor.
  bool still = !(ch.stateBits & STATE_RUNNING) || (ch.stateBits & STATE_STOPPED) || mode == MODE_ELEMENT;
  if (still) toGo = 0;
  else if (mode == MODE_RUNNING_BLOCK && circular(ch.arcDistance.motionCode)) toGo = rnd(toGo * ch.arcDistance.arcFactor);
  ch.distanceToGo[axis] = toGo;
  link_SetUpdateBit(channel, upd::DISTANCE + axis);
}

void link_SendJog(const u8* data, u16 length) {
  ChannelRecord& ch = kch();
  // Jog data beyond one frame's payload is neither sent nor mirrored.
  u32 n = length > frame::kSendMax - frame::kPcHeader ? frame::kSendMax - frame::kPcHeader : length;
  OutFrame f = OutFrame::ToAc(kidx(), '5');
  f.raw(data, n);
  f.send();
  for (u32 at = 0; at + kPair <= n; at += kPair) {
    u8 axis = data[at], direction = data[at + 1];
    // ALL_AXES clears all four jog bits and sets none, an axis beyond the four changes nothing,
    // and directions other than plus or minus only clear the axis.
    u8 axes = axis == ALL_AXES ? 0x0F : axis < kAxisCount ? static_cast<u8>(1u << axis) : 0;
    ch.jogPlusAxes &= static_cast<u8>(~axes);
    ch.jogMinusAxes &= static_cast<u8>(~axes);
    if (axis == ALL_AXES) continue;
    if (direction == PLUS) ch.jogPlusAxes |= axes;
    if (direction == MINUS) ch.jogMinusAxes |= axes;
  }
  link_SetUpdateBit(kidx(), upd::JOG);
}

void link_HandleAxisDirection(const u8* data, u8 length) {
  ChannelRecord& ch = kch();
  for (u32 at = 0; at + kPair <= length; at += kPair) {
    u8 axis = data[at], direction = data[at + 1];
    // Mended: the axis number indexes the channel's four-axis tables.
    if (axis >= kAxisCount) continue;
    setMask(ch.movingPlusAxes, axis, direction == PLUS);
    setMask(ch.movingMinusAxes, axis, direction == MINUS);
    // A direction other than plus or minus is a stop. The distance to go is zeroed only when the
    // channel is reset or stopped without an alarm.
    if (direction == PLUS || direction == MINUS) continue;
    bool settled = (ch.stateBits & (STATE_RESET | STATE_STOPPED)) && !(ch.controlFlags & CONTROL_ALARM);
    if (!settled) continue;
    ch.distanceToGo[axis] = 0;
    link_SetUpdateBit(kidx(), upd::DISTANCE + axis);
  }
  link_SetUpdateBit(kidx(), upd::MOVING);
  bool moving = ch.movingPlusAxes || ch.movingMinusAxes;
  bool was = ch.controlFlags & CONTROL_AXES_MOVING;
  if (moving == was) return;
  if (moving) ch.controlFlags |= CONTROL_AXES_MOVING;
  else ch.controlFlags &= static_cast<u16>(~CONTROL_AXES_MOVING);
  link_SendNcStatusToPlc(kidx());
}

void link_CancelReferencedState(u8 channel) {
  ChannelRecord* ch = link_Channel(channel);
  // An unreferenced channel is left alone, and neither the AC nor the PLC is told anything.
  if (!ch || !(ch->stateBits & STATE_REFERENCED)) return;
  ch->statusFlags &= static_cast<u16>(~STATUS_REFERENCED_AXES);
  for (u32 axis = 0; axis < kAxisCount; ++axis) link_SetUpdateBit(channel, upd::AXIS_REFERENCED + axis);
  ch->stateBits &= static_cast<u8>(~STATE_REFERENCED);
  link_SetUpdateBit(channel, upd::REFERENCED);
  ch->jogFeed = ch->md.jogFeedUnreferenced();
  link_SendAcCancelReference(channel);
  link_SendNcStatusToPlc(channel);
}

int link_FindAxisIndex(u8 letter, u8 channel) {
  const ChannelRecord* ch = link_Channel(channel);
  if (!ch) return -1;
  for (u32 axis = 0; axis < kAxisCount; ++axis)
    if (ch->md.axisLetters(axis) == letter) return static_cast<int>(axis);
  return -1;
}

u8 link_GetAxisLetter(u32 index, u8 channel) {
  const ChannelRecord* ch = link_Channel(channel);
  return ch && index < kAxisCount ? ch->md.axisLetters(index) : 255;
}

int link_FindAcAxisIndex(u8 letter, u8 channel) {
  const ChannelRecord* ch = link_Channel(channel);
  if (!ch) return -1;
  for (u32 axis = 0; axis < kAxisCount; ++axis)
    if (ch->md.acAxisLetters(axis) == letter) return static_cast<int>(axis);
  return -1;
}
