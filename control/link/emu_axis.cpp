/*
 * Emulates a channel's axis controller by turning frames from the PC into the controller's replies
 * and timed motion. Immediate letters act at once; the others are stored in the channel's ring,
 * each using one of EMU_AC_SLOTS, and emu_AcRunQueue executes them while the state is idle and the
 * queue is enabled. Motion blocks, dwells and reference runs set runState away from idle, which
 * stops the queue run until a timed event comes back through emu_AcHandleEvent. Every helper reads
 * its state through g_channel, so each entry point sets it before calling anything. Feed and
 * spindle speed are recomputed by emu_AcComputeFeed and emu_AcComputeSpeed whenever an input to
 * them changes.
 */
#include "control/link/emu_axis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "control/link/emu_reply.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"

// One state per channel, allocated by emu_AcCreateState; a null entry makes the frame and event
// entry points ignore that channel.
EmuAcState* g_emuAc[kChannelCount];

namespace {

// RUN_PENDING marks a queue run or reference run waiting on a timed event, so that a second frame
// does not schedule another run.
constexpr u8 RUN_IDLE = 0, RUN_PENDING = 1, RUN_DWELL = 'D', RUN_MOVING = 'G';
constexpr u8 SPINDLE_CW = 3, SPINDLE_CCW = 4, SPINDLE_STOPPED = 5;
constexpr u8 FEED_PER_MINUTE = 94, SPEED_CONSTANT_CUT = 96;
// Jog axis nibble meaning all axes; jog turns it into the mask 0x0F.
constexpr u8 ALL_AXES = 15;
// High bit of a reference event's detail, set on the last group so that referenceDone resumes the
// queue.
constexpr u8 REFERENCE_LAST = 0x80;
constexpr u32 kGroup = 5;            // [u8 axis][i32 value]
constexpr u32 kReportedAxes = 3;     // positions and limits of axes 0-2
constexpr u16 MSG_RESET_QUIT = 503, MSG_BUFFER_INC = 504, MSG_SPINDLE = 505, MSG_POSITION = 512;
constexpr u16 MSG_MARKER = 514, MSG_MARKER_PER = 515, MSG_ERROR = 516, MSG_DIRECTION = 521;

// Set by emu_AcHandleFrame and emu_AcHandleEvent before any helper runs; st() and chn() depend on
// it.
u8 g_channel = 0;  // the current emulated channel of the queue run

EmuAcState& st() { return *g_emuAc[g_channel]; }
const ChannelRecord& chn() { return *g_channelTable[g_channel]; }
u32 now() { return g_cycleTick; }

// Adds a timed event for the current channel at the current tick plus delay; the event comes back
// through emu_AcHandleEvent.
void schedule(u16 code, u32 delay, u8 detail = 0) {
  emu_AddTimedEvent(now() + delay, EmuTimedEvent{0, code, g_channel, detail});
}

// ---- Replies -------------------------------------------------------------

// Messages of the channel's axis controller.
struct Reply : EmuReply {
  // Addressed from the channel's AC to the PC.
  explicit Reply(u16 code) : EmuReply(g_amsd->pcAddress(g_channel), g_amsd->acAddress(g_channel), code) {}
};

void replyByte(u16 code, u8 v) {
  Reply r(code);
  r.u8v(v);
  r.post();
}

void replyError(u16 number) {
  Reply r(MSG_ERROR);
  r.u16v(number);
  r.post();
}

void replySpeed(i32 speed) {
  Reply r(MSG_SPINDLE);
  r.i32v(speed);
  r.post();
}

// 512 with the axes 0-2 whose bit is set in `axes`; nothing when none is.
void replyPositions(u8 axes) {
  // Each reported axis adds a group of one axis byte and an i32 position.
  Reply r(MSG_POSITION);
  for (u8 a = 0; a < kReportedAxes; ++a) {
    if (!(axes & (1u << a))) continue;
    r.u8v(a);
    r.i32v(st().position[a]);
  }
  // A length still at the header means no axis was added, so nothing is posted.
  if (r.length > frame::kModuleHeader) r.post();
}

// Sends only the axes whose direction changed since the last report and records it, so repeated
// calls with no change post nothing.
void reportDirections() {
  EmuAcState& s = st();
  Reply r(MSG_DIRECTION);
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (s.direction[a] == s.reportedDirection[a]) continue;
    s.reportedDirection[a] = s.direction[a];
    r.u8v(a);
    r.u8v(static_cast<u8>(s.direction[a]));
  }
  if (r.length > frame::kModuleHeader) r.post();
}

u8 activeAxesMask() {
  u8 mask = 0;
  for (u8 a = 0; a < kReportedAxes; ++a)
    if (st().axisActive[a]) mask |= static_cast<u8>(1u << a);
  return mask;
}

// Index of the axis whose machine-data letter matches, or -1 when no axis has that letter.
int acAxisIndex(u8 letter) {
  for (u32 a = 0; a < kAxisCount; ++a)
    if (chn().md.acAxisLetters(a) == letter) return static_cast<int>(a);
  return -1;
}

// ---- Reset and jog -----------------------------------------------------

void resetController(u8 subLetter) {
  // Drops every queued frame and pending AC event of the channel, then restores all slots and the
  // idle, enabled state.
  EmuAcState& s = st();
  util_RingClear(g_emuAcQueue[g_channel]);
  s.freeSlots = EMU_AC_SLOTS;
  emu_RemoveModuleEvents('A', g_channel);
  replyByte(MSG_RESET_QUIT, subLetter);
  // A block cut off while moving still reports where its active axes stand.
  if (s.runState == RUN_MOVING) replyPositions(activeAxesMask());
  // Zeroing before reportDirections makes it post every axis that was still moving.
  std::memset(s.direction, 0, sizeof s.direction);
  reportDirections();
  s.runState = RUN_IDLE;
  s.queueEnabled = 1;
}

// 'I' and 'J' only select limit set 0 or 1. 'H', 'R' and 'T' reset the controller, 'R' after
// stopping the spindle and 'T' after jumping the running block's active axes to their targets. Any
// other letter is ignored.
void interrupt(u8 subLetter) {
  EmuAcState& s = st();
  switch (subLetter) {
    case 'I': s.limitSet = 0; return;
    case 'J': s.limitSet = 1; return;
    case 'H': break;
    case 'R':
      if (s.spindleState != SPINDLE_STOPPED) {
        s.actualSpeed = 0;
        s.spindleState = SPINDLE_STOPPED;
        replySpeed(0);
      }
      break;
    // 'T' ends a moving block or a dwell as if it had completed, sending the end marker 0 before
    // the reset.
    case 'T':
      if (s.runState == RUN_MOVING)
        for (u32 a = 0; a < kReportedAxes; ++a)
          if (s.axisActive[a]) s.position[a] = s.target[a];
      if (s.runState == RUN_MOVING || s.runState == RUN_DWELL) replyByte(MSG_MARKER, 0);
      break;
    default: return;
  }
  resetController(subLetter);
}

// Mode 0 stops the chosen axes, mode 1 jogs them in the plus direction and any other mode in the
// minus direction. A nibble other than 15 that is at least kAxisCount is ignored.
void jog(u8 axisNibble, u8 mode) {
  EmuAcState& s = st();
  if (axisNibble != ALL_AXES && axisNibble >= kAxisCount) return;
  u8 bits = axisNibble == ALL_AXES ? 0x0F : static_cast<u8>(1u << axisNibble);
  // Removes the pending jog event so that the rescheduling at the end leaves a single jog chain
  // running.
  if (s.joggingAxes) emu_RemoveTimedEvents(EMU_EVENT_JOG, g_channel);
  bool stop = mode == 0;
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (!(bits & (1u << a))) continue;
    if (stop) s.direction[a] = 0;
    s.axisActive[a] = !stop;
  }
  if (stop) {
    s.joggingAxes &= static_cast<u8>(~bits);
    if (!s.joggingAxes) {
      reportDirections();
      return;
    }
  } else {
    // Sets the plus bits of the chosen axes for mode 1 and clears them otherwise.
    s.jogPlus = mode == 1 ? s.jogPlus | bits : s.jogPlus & static_cast<u8>(~bits);
    s.joggingAxes |= bits;
  }
  // Also reached when some axes stop while others keep jogging, so the remaining ones go on
  // stepping.
  schedule(EMU_EVENT_JOG, EMU_STEP_MS);
}

// Handles the immediate 'c'. Queued frames resume only when the controller is idle; otherwise the
// running block's end calls emu_AcRunQueue.
void enableQueue() {
  EmuAcState& s = st();
  if (s.queueEnabled) return;
  s.queueEnabled = 1;
  if (s.runState != RUN_IDLE) return;
  s.runState = RUN_PENDING;
  schedule(EMU_EVENT_RUN_QUEUE, 1);
}

// Immediate letters act at once and take no slot; false for a queued letter.
bool handleImmediate(const u8* data, u32 n, u8 letter) {
  // Letters in this set that have no case below are still consumed without taking a slot.
  if (!std::strchr("CIOPUcu01234569", letter)) return false;
  EmuAcState& s = st();
  switch (letter) {
    case '2': if (n >= 2) s.speedType = data[1]; break;
    case '5': if (n >= 2) jog(data[0] & 0x0F, data[1]); break;
    case 'O': if (n >= 2) { s.feedOverride = plat::GetU16(data); emu_AcComputeFeed(); } break;
    case 'P': if (n >= 2) { s.spindleOverride = plat::GetU16(data) & 0x7FFF; emu_AcComputeSpeed(); } break;
    case 'c': enableQueue(); break;
    case 'I': if (n >= 1) interrupt(data[0]); break;
    default: break;
  }
  return true;
}

// ---- Queued letters ----------------------------------------------------

struct Cmd {
  const u8* data;  // bytes after the letter
  u32 n;           // their count
};

// Distance covered in one step at the given feed: feed * EMU_STEP_MS / 600, e.g. a feed of 900
// gives 900 * 200 / 600 = 300 units per step.
i32 stepDistance(i64 feed) { return static_cast<i32>(feed * static_cast<i64>(EMU_STEP_MS) / 600); }

// An arc turns about its centre from the start to the target angle, the
// short or the long way as its direction says; equal angles are a full
// circle. A radius that differs at both ends changes along the way, and a
// helix axis follows the angle. Without both plane centres the block stays
// a straight line.
void beginArc(u8 direction, const u8* axes, const f64* centres) {
  EmuAcState& s = st();
  EmuArc& arc = s.arc;
  // A plane axis that is not active in the block returns with arc.active still 0, so the block
  // moves as a line.
  for (u32 i = 0; i < 2; ++i) {
    if (!s.axisActive[axes[i]]) return;
    arc.axes[i] = axes[i];
    arc.centre[i] = centres[i];
  }
  // Two centre groups for the same axis give no plane.
  if (axes[0] == axes[1]) return;
  const u8 p = arc.axes[0], q = arc.axes[1];
  const f64 sp = s.position[p] - arc.centre[0], sq = s.position[q] - arc.centre[1];
  const f64 ep = s.target[p] - arc.centre[0], eq = s.target[q] - arc.centre[1];
  arc.startRadius = std::hypot(sp, sq);
  arc.endRadius = std::hypot(ep, eq);
  // A start or end on the centre has no angle, so the block stays a line.
  if (arc.startRadius == 0 || arc.endRadius == 0) return;
  arc.startAngle = std::atan2(sq, sp);
  arc.sweep = std::atan2(eq, ep) - arc.startAngle;
  constexpr f64 kTurn = 2 * std::numbers::pi;
  // atan2 differences lie between -2π and 2π; '2' forces a negative sweep and '3' a positive one.
  // Equal angles give a sweep of 0, which becomes a whole turn of -2π or 2π.
  if (direction == '2' && arc.sweep >= 0) arc.sweep -= kTurn;
  if (direction == '3' && arc.sweep <= 0) arc.sweep += kTurn;
  // The helix axis is the last active axis outside the plane; with several, only the last one
  // follows the angle.
  arc.helixAxis = 255;
  f64 rise = 0;
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (!s.axisActive[a] || a == p || a == q) continue;
    arc.helixAxis = a;
    arc.helixStart = s.position[a];
    rise = s.target[a] - arc.helixStart;
  }
  // Plane length uses the mean radius, e.g. a quarter turn of radius 1000 gives π/2 * 1000 ≈ 1571;
  // the helix rise is the other leg of the hypotenuse.
  const f64 flat = std::fabs(arc.sweep) * (arc.startRadius + arc.endRadius) / 2;
  arc.length = std::hypot(flat, rise);
  arc.active = 1;
}

// One step along the arc; true when it reached the end.
bool arcStep(u8& moved) {
  EmuAcState& s = st();
  EmuArc& arc = s.arc;
  // travelled accumulates the step distance, so a feed change takes effect on the next step.
  arc.travelled += stepDistance(s.effectiveFeed);
  // The final point is not computed here; interpolationStep snaps axes 0-2 to their targets once
  // this returns true.
  if (arc.travelled >= arc.length) return true;
  const f64 share = arc.travelled / arc.length;
  const f64 angle = arc.startAngle + arc.sweep * share;
  const f64 radius = arc.startRadius + (arc.endRadius - arc.startRadius) * share;
  i32 next[kAxisCount];
  std::memcpy(next, s.position, sizeof next);
  next[arc.axes[0]] = static_cast<i32>(std::lround(arc.centre[0] + radius * std::cos(angle)));
  next[arc.axes[1]] = static_cast<i32>(std::lround(arc.centre[1] + radius * std::sin(angle)));
  if (arc.helixAxis != 255) {
    const u8 h = arc.helixAxis;
    next[h] = static_cast<i32>(std::lround(arc.helixStart + (s.target[h] - arc.helixStart) * share));
  }
  // Every axis gets a direction, so axes outside the arc report 0.
  for (u32 a = 0; a < kAxisCount; ++a) {
    const i64 d = static_cast<i64>(next[a]) - s.position[a];
    s.direction[a] = static_cast<i8>(d > 0 ? 1 : d < 0 ? -1 : 0);
    if (d == 0) continue;
    s.position[a] = next[a];
    moved |= static_cast<u8>(1u << a);
  }
  return false;
}

// data[0] is the block's marker, which is echoed in 514 when the block starts; 514 with 0 follows
// when it ends.
void motionBlock(Cmd c) {
  EmuAcState& s = st();
  u8 marker = c.data[0];
  int cAxis = link_FindAxisIndex('C', g_channel);
  // A block whose second byte names the C axis is answered with its marker and an end marker at
  // once, without moving.
  if (c.n >= 2 && cAxis >= 0 && c.data[1] == cAxis) {
    replyByte(MSG_MARKER, marker);
    replyByte(MSG_MARKER, 0);
    return;
  }
  // The hold state of the previous block is kept, so that the feed is recomputed only when the
  // hold starts or ends.
  bool previousHold = s.holdActive;
  s.rapidActive = s.holdActive = 0;
  std::memset(s.axisActive, 0, sizeof s.axisActive);
  for (f64& r : s.ratio) r = 0;
  replyByte(MSG_MARKER, marker);
  // Without an axis group the lead axis is axis 0 standing still, so the
  // block ends at its first step.
  s.leadAxis = 0;
  s.target[0] = s.position[0];
  s.arc = EmuArc{};
  u8 arcDirection = 0;
  u8 centreAxes[kAxisCount] = {};  // in the order of the frame
  f64 centres[kAxisCount] = {};
  u8 centreCount = 0;
  f64 sum = 0;
  i64 longest = -1;
  u32 at = 1;
  while (at < c.n) {
    u8 b = c.data[at];
    // An axis group is [axis][i32 target]; 'H' addresses axis 2. Axes named in no group keep their
    // old targets but stay inactive.
    if (b < kAxisCount || b == 'H') {
      if (at + kGroup > c.n) break;
      // Strict '>' keeps the first axis with the longest travel as the lead when several are
      // equally long.
      u8 axis = b == 'H' ? 2 : b;
      s.target[axis] = plat::GetI32(c.data + at + 1);
      s.axisActive[axis] = 1;
      i64 d = std::llabs(static_cast<i64>(s.target[axis]) - s.position[axis]);
      if (d > longest) {
        longest = d;
        s.leadAxis = axis;
      }
      sum += static_cast<f64>(d) * static_cast<f64>(d);
      at += kGroup;
    } else if (b >= 4 && b <= 7) {
      if (at + kGroup > c.n) break;
      if (centreCount < kAxisCount) {
        centreAxes[centreCount] = static_cast<u8>(b - 4);
        centres[centreCount++] = plat::GetI32(c.data + at + 1);
      }
      at += kGroup;
    } else if (b == 'G') {
      s.holdActive = 1;
      at += 1;
    } else if (b == 'Q') {
      s.rapidActive = 1;
      s.savedFeed = s.programmedFeed;
      // A rapid block runs at the larger of rapid feeds 0 and 2; the programmed feed is saved and
      // restored when the block ends.
      s.programmedFeed = s.rapidFeeds[0] > s.rapidFeeds[2] ? s.rapidFeeds[0] : s.rapidFeeds[2];
      emu_AcComputeFeed();
      at += 1;
    } else if (b == 'R') {
      // An 'R' group takes three bytes and has no effect here.
      at += 3;
    } else if (b == '2' || b == '3') {
      arcDirection = b;
      at += 1;
    } else if (b == 'T') {
      at += 1;
    } else {
      break;  // an unknown group byte ends the block's data
    }
  }
  // Per-axis ratio is its travel divided by the Euclidean path. For example, travels 300 and 400
  // give path 500 and ratios 0.6 and 0.8. A block without travel divides by 1.
  f64 path = std::sqrt(sum == 0 ? 1 : sum);
  for (u32 a = 0; a < kAxisCount; ++a)
    if (s.axisActive[a]) s.ratio[a] = (static_cast<f64>(s.target[a]) - s.position[a]) / path;
  if (arcDirection && centreCount == 2) beginArc(arcDirection, centreAxes, centres);
  // lineStep compares the lead axis's side of its target against this to detect the end.
  s.leadPlus = s.target[s.leadAxis] > s.position[s.leadAxis];
  s.runState = RUN_MOVING;
  schedule(EMU_EVENT_STEP, EMU_STEP_MS);
  // A hold runs at the programmed feed: when it starts, the feed is computed once with override
  // 1000. holdActive is cleared around that call because emu_AcComputeFeed returns at once while
  // it is set. When the hold ends, feed and speed are recomputed with the current overrides.
  if (previousHold && !s.holdActive) {
    emu_AcComputeFeed();
    emu_AcComputeSpeed();
  } else if (s.holdActive && !previousHold) {
    u16 override = s.feedOverride;
    s.holdActive = 0;
    s.feedOverride = 1000;
    emu_AcComputeFeed();
    s.feedOverride = override;
    s.holdActive = 1;
  }
}

// Each group is [axis][i32 limit]; axes at or above kAxisCount are skipped. A group for the X axis
// index toggles limitSet before its value is stored.
void limitFrame(Cmd c, bool upper) {
  EmuAcState& s = st();
  int x = link_FindAxisIndex('X', g_channel);
  for (u32 at = 0; at + kGroup <= c.n; at += kGroup) {
    u8 axis = c.data[at];
    if (axis >= kAxisCount) continue;
    if (axis == x) s.limitSet ^= 1;
    i32 v = plat::GetI32(c.data + at + 1);
    (upper ? s.upperLimits : s.lowerLimits)[s.limitSet][axis] = v;
  }
}

// Data[0] is not read; each following five-byte group sets an axis's position and target and
// schedules a reference event. The pending state holds the queue until the last event arrives.
void referenceRun(Cmd c) {
  EmuAcState& s = st();
  u32 groups = c.n >= 1 ? (c.n - 1) / kGroup : 0;
  if (groups == 0) return;
  s.runState = RUN_PENDING;
  for (u32 i = 0; i < groups; ++i) {
    const u8* g = c.data + 1 + kGroup * i;
    if (g[0] < kAxisCount) s.position[g[0]] = s.target[g[0]] = plat::GetI32(g + 1);
    // The axis byte is kept in the low seven bits and REFERENCE_LAST is added on the last group
    // only.
    u8 detail = static_cast<u8>((g[0] & 0x7F) | (i + 1 == groups ? REFERENCE_LAST : 0));
    schedule(EMU_EVENT_REFERENCE, (i + 1) * 100 / 1000, detail);
  }
}

// Data[0] '\\' sets the speed limit used by constant cutting speed; any other letter is the speed
// type for a programmed speed. Both values sit at data+2.
void spindleFrame(Cmd c) {
  EmuAcState& s = st();
  if (c.data[0] == '\\') {
    s.speedLimit = plat::GetI32(c.data + 2);
    return;
  }
  s.programmedSpeed = plat::GetI32(c.data + 2);
  s.speedType = c.data[0];
  emu_AcComputeSpeed();
}

// 'H' at data[0] stops the spindle, and 'R' or 'L' at data[1] selects clockwise or
// counter-clockwise. The speed is recomputed only when the state changes.
void spindleDirection(Cmd c) {
  EmuAcState& s = st();
  u8 state = s.spindleState;
  if (c.data[0] == 'H') state = SPINDLE_STOPPED;
  else if (c.data[1] == 'R') state = SPINDLE_CW;
  else if (c.data[1] == 'L') state = SPINDLE_CCW;
  if (state == s.spindleState) return;
  s.spindleState = state;
  emu_AcComputeSpeed();
}

void rapidFeeds(Cmd c) {
  // Reads up to three i32 feeds, one per five-byte group after each group's first byte; a short
  // frame sets only the groups it holds in full.
  for (u32 i = 0; i < 3 && kGroup * i + kGroup <= c.n; ++i) st().rapidFeeds[i] = plat::GetI32(c.data + kGroup * i + 1);
}

// The spindle maximum only grows and the minimum only shrinks. Both start at 0 after calloc.
void extremes(Cmd c, bool maximum) {
  EmuAcState& s = st();
  for (u32 i = 0; i < kAxisCount; ++i) {
    i32 v = plat::GetI32(c.data + 4 * i);
    if (maximum && v > s.spindleMax) s.spindleMax = v;
    if (!maximum && v < s.spindleMin) s.spindleMin = v;
  }
}

// Minimum data bytes of each queued letter; shorter frames have no effect.
u32 minData(u8 letter) {
  switch (letter) {
    case '7': return 5;
    case 'D': return 6;
    case 'F': return 5;
    case 'G': case 'R': case 'N': case 'p': case 's': return 1;
    case 'J': case 'L': return 16;
    case 'M': return 2;
    case 'S': return 6;
    default: return 0;
  }
}

// Runs one dequeued frame; a frame shorter than minData for its letter does nothing but still
// frees its slot in emu_AcRunQueue.
void execute(u8 letter, Cmd c) {
  EmuAcState& s = st();
  if (c.n < minData(letter)) return;
  switch (letter) {
    case 'D':
      if (c.data[1] != 'X') return;
      replyByte(MSG_MARKER, c.data[0]);
      s.runState = RUN_DWELL;
      // Dwell time comes from data+2 and is raised to at least 1; DWELL's event posts the end
      // marker and resumes the queue.
      schedule(EMU_EVENT_DWELL, static_cast<u32>(std::max<i32>(plat::GetI32(c.data + 2), 1)));
      return;
    case 'F':
      s.feedType = c.data[0];
      s.programmedFeed = plat::GetI32(c.data + 1);
      emu_AcComputeFeed();
      return;
    case '7': st().xReference = plat::GetI32(c.data + 1); return;
    case 'G': case 'R': motionBlock(c); return;
    case 'J': extremes(c, false); return;
    case 'L': extremes(c, true); return;
    case 'M': spindleDirection(c); return;
    case 'N': replyByte(MSG_MARKER, c.data[0]); return;
    case 'Q': rapidFeeds(c); return;
    case 'S': spindleFrame(c); return;
    case 'V': limitFrame(c, true); return;
    case 'W': limitFrame(c, false); return;
    // 'p' stops further queue runs until 'c' or a reset enables the queue again, and answers with
    // 515 and data[0].
    case 'p':
      if (!s.queueEnabled) return;
      s.queueEnabled = 0;
      s.runState = RUN_IDLE;
      replyByte(MSG_MARKER_PER, c.data[0]);
      return;
    case 'r': referenceRun(c); return;
    case 's': s.speedType = c.data[0]; return;
    default: return;
  }
}

// ---- Timed events --------------------------------------------------------

// One step along the line; true when the lead axis passed its target.
bool lineStep(u8& moved) {
  // Each axis moves by effectiveFeed times its ratio, so the fastest axis moves the full feed only
  // when the block is along it.
  EmuAcState& s = st();
  for (u32 a = 0; a < kAxisCount; ++a) {
    i64 v = static_cast<i64>(s.effectiveFeed * s.ratio[a]);
    s.direction[a] = static_cast<i8>(v > 0 ? 1 : v < 0 ? -1 : 0);
    if (v == 0) continue;
    s.position[a] += stepDistance(v);
    moved |= static_cast<u8>(1u << a);
  }
  u8 lead = s.leadAxis;
  // Ended when the lead axis's side of its target no longer matches leadPlus. For example, with
  // leadPlus set, target 1000, and position moving 900 to 1200, the target minus position is -200,
  // so the result is true. A block without travel ends on its first step because 0 >= 0 does not
  // equal leadPlus 0.
  return (static_cast<i64>(s.target[lead]) - s.position[lead] >= 0) != static_cast<bool>(s.leadPlus);
}

void interpolationStep() {
  EmuAcState& s = st();
  // Error 19 is posted on every step while the feed is 0, unless the override itself is 0.
  if (s.effectiveFeed == 0 && s.feedOverride != 0) replyError(EMU_AC_ERROR_NO_FEED);
  u8 moved = 0;
  const bool ended = s.arc.active ? arcStep(moved) : lineStep(moved);
  // Constant cutting speed follows the X position, so it is recomputed before and after the end of
  // the block snaps positions.
  if (s.speedType == SPEED_CONSTANT_CUT && !s.rapidActive) emu_AcComputeSpeed();
  if (ended) {
    std::memset(s.direction, 0, sizeof s.direction);
    // Axes 0-2 are snapped to their targets, and any that jumped are added to the report.
    for (u32 a = 0; a < kReportedAxes; ++a) {
      if (s.position[a] != s.target[a]) moved |= static_cast<u8>(1u << a);
      s.position[a] = s.target[a];
    }
    s.runState = RUN_IDLE;
    if (s.rapidActive) {
      s.rapidActive = 0;
      s.programmedFeed = s.savedFeed;
      emu_AcComputeFeed();
    }
    replyByte(MSG_MARKER, 0);
  } else {
    schedule(EMU_EVENT_STEP, EMU_STEP_MS);
  }
  reportDirections();
  if (s.speedType == SPEED_CONSTANT_CUT && !s.rapidActive) emu_AcComputeSpeed();
  replyPositions(moved);
  emu_AcCheckLimits();
  // With the queue still enabled, the next frame runs at once.
  if (ended && s.queueEnabled) emu_AcRunQueue();
}

void jogStep() {
  EmuAcState& s = st();
  // With no axes jogging, the jog chain ends here without rescheduling.
  if (!s.joggingAxes) return;
  if (s.effectiveFeed != 0) {
    i32 d = stepDistance(s.effectiveFeed);
    for (u32 a = 0; a < kAxisCount; ++a) {
      if (!(s.joggingAxes & (1u << a))) continue;
      bool plus = s.jogPlus & (1u << a);
      s.position[a] += plus ? d : -d;
      s.direction[a] = static_cast<i8>(plus ? 1 : -1);
      // The target follows the position so that a later block or a 'T' interrupt starts from where
      // the jog stopped.
      s.target[a] = s.position[a];
    }
    replyPositions(s.joggingAxes);
  }
  reportDirections();
  schedule(EMU_EVENT_JOG, EMU_STEP_MS);
  // Limits are checked only once some axis has been referenced.
  if (s.referencedAxes) emu_AcCheckLimits();
}

// Axis numbers at or above kAxisCount are not marked referenced, but a last-group flag still ends
// the run.
void referenceDone(u8 detail) {
  EmuAcState& s = st();
  u8 axis = detail & 0x7F;
  if (axis < kAxisCount) {
    s.referencedAxes |= static_cast<u8>(1u << axis);
    replyPositions(static_cast<u8>(1u << axis));
  }
  // Only the last group returns the controller to idle and resumes the queue.
  if (!(detail & REFERENCE_LAST)) return;
  s.runState = RUN_IDLE;
  emu_AcRunQueue();
}

}  // namespace

// Memory is zeroed by calloc, so limits, feeds, overrides and positions start at 0. Without a
// channel record, the fallback modes 94, 97 and stopped stay in place.
bool emu_AcCreateState(u8 channel) {
  EmuAcState* s = static_cast<EmuAcState*>(std::calloc(1, sizeof(EmuAcState)));
  if (!s) return false;
  g_emuAc[channel] = s;
  s->freeSlots = EMU_AC_SLOTS;
  s->queueEnabled = 1;
  s->feedType = FEED_PER_MINUTE;
  s->speedType = 97;
  s->spindleState = SPINDLE_STOPPED;
  const ChannelRecord* ch = g_channelTable[channel];
  if (!ch) return true;
  // Feed and speed types take the channel's default G of the groups holding G94 and G97, and the
  // spindle state takes the default of the group holding 5. A group index out of range keeps the
  // fallback.
  u8 feedGroup = ch->md.groupOfG(ch->md.gIndexOfNumber(94) & 0x7F);
  u8 speedGroup = ch->md.groupOfG(ch->md.gIndexOfNumber(97) & 0x7F);
  u8 spindleGroup = ch->md.groupOfG2(5);
  if (feedGroup < kGroupCount) s->feedType = ch->sd.defaultG(feedGroup);
  if (speedGroup < kGroupCount) s->speedType = ch->sd.defaultG(speedGroup);
  if (spindleGroup < kGroupCount) s->spindleState = ch->sd.defaultG2(spindleGroup);
  return true;
}

void emu_AcFreeState(u8 channel) {
  std::free(g_emuAc[channel]);
  g_emuAc[channel] = nullptr;
}

// Immediate letters are handled first; any other frame is stored whole and takes a slot. A full
// queue answers with error 7 and drops the frame.
void emu_AcHandleFrame(const u8* f, u8 channel) {
  if (channel >= kChannelCount || !g_emuAc[channel] || !g_channelTable[channel]) return;
  g_channel = channel;
  u8 length = f[frame::kLength];
  u8 letter = f[frame::kLetter];
  if (handleImmediate(f + frame::kPcData, length - frame::kPcHeader, letter)) return;
  EmuAcState& s = st();
  // freeSlots caps the queue at six frames even if the ring could hold more.
  if (s.freeSlots == 0 || !util_RingPut(g_emuAcQueue[channel], f, length)) {
    replyError(EMU_AC_ERROR_QUEUE_FULL);
    return;
  }
  --s.freeSlots;
  // A frame arriving while idle is run on the next tick through the RUN_QUEUE event; at other
  // times the end of the running block picks it up.
  if (s.runState != RUN_IDLE) return;
  s.runState = RUN_PENDING;
  schedule(EMU_EVENT_RUN_QUEUE, 1);
}

// Events for a channel without state or record are dropped.
void emu_AcHandleEvent(const EmuTimedEvent& event) {
  if (event.channel >= kChannelCount || !g_emuAc[event.channel] || !g_channelTable[event.channel]) return;
  // Set before dispatch because every handler reads its state through g_channel.
  g_channel = event.channel;
  switch (event.code) {
    case EMU_EVENT_RUN_QUEUE:
      st().runState = RUN_IDLE;
      emu_AcRunQueue();
      break;
    case EMU_EVENT_REFERENCE: referenceDone(event.detail); break;
    case EMU_EVENT_JOG: jogStep(); break;
    case EMU_EVENT_STEP: interpolationStep(); break;
    case EMU_EVENT_DWELL:
      replyByte(MSG_MARKER, 0);
      st().runState = RUN_IDLE;
      emu_AcRunQueue();
      break;
    default: break;
  }
}

// Stops at an empty ring, after a frame that leaves the idle state, or after 'p' disables the
// queue. Each frame taken frees its slot and tells the PC with 504.
void emu_AcRunQueue() {
  EmuAcState& s = st();
  u8 f[RING_MAX_PAYLOAD];
  // Runs while any slot is in use.
  while (s.freeSlots < EMU_AC_SLOTS && s.runState == RUN_IDLE && s.queueEnabled) {
    u16 length = util_RingGet(g_emuAcQueue[g_channel], f);
    if (length == 0) break;
    if (length >= frame::kPcHeader) execute(f[frame::kLetter], Cmd{f + frame::kPcData, length - frame::kPcHeader});
    ++s.freeSlots;
    // Sent for every frame taken from the ring, even one too short to execute.
    replyByte(MSG_BUFFER_INC, 1);
  }
}

// Per-revolution feed scales by the spindle speed over 100 unless a rapid block runs. Then the
// override in per mille applies. For example, a feed of 600 at override 500 gives 600 * 500 / 1000
// = 300. While a hold is active, the feed set when the hold began is kept.
void emu_AcComputeFeed() {
  EmuAcState& s = st();
  if (s.holdActive) return;
  i64 f = s.programmedFeed;
  // For per-revolution feed, programmed 50 at speed 1200 gives 50 * 1200 / 100 = 600 before the
  // override.
  if (s.feedType != FEED_PER_MINUTE && !s.rapidActive) f = f * s.actualSpeed / 100;
  // Multiplied before dividing, so that feeds below 1000 are not lost.
  s.effectiveFeed = static_cast<i32>(f * s.feedOverride / 1000);
}

// While a hold is active, the speed is left as it was and nothing is posted.
void emu_AcComputeSpeed() {
  EmuAcState& s = st();
  if (s.holdActive) return;
  if (s.spindleState == SPINDLE_STOPPED) {
    s.actualSpeed = 0;
    replySpeed(0);
    return;
  }
  i64 limit = s.spindleMax;
  i64 speed = s.programmedSpeed;
  // Constant cutting speed derives speed from the X distance to xReference: speed * 3000 / (|px| *
  // π). For example, 100 at px 1000 gives about 95, capped by the smaller of spindleMax and
  // speedLimit. With px 0, the cap is used.
  if (s.speedType == SPEED_CONSTANT_CUT) {
    int x = acAxisIndex('X');
    if (s.speedLimit < limit) limit = s.speedLimit;
    const i64 px = x >= 0 ? i64{s.position[x]} - s.xReference : 0;
    if (px == 0) {
      speed = limit;
    } else {
      // px of 0 is handled above, so this division never divides by zero.
      f64 v = static_cast<f64>(speed) * 3000 / (std::fabs(static_cast<f64>(px)) * std::numbers::pi);
      speed = static_cast<f64>(limit) < v ? limit : static_cast<i64>(v);
    }
  }
  speed = speed * s.spindleOverride / 1000;
  // A non-zero speed is first capped by the limit and then raised to spindleMin, so the minimum
  // wins when it exceeds the limit.
  if (speed != 0) {
    i64 capped = speed < limit ? speed : limit;
    speed = capped > s.spindleMin ? capped : s.spindleMin;
  }
  s.actualSpeed = static_cast<i32>(speed);
  // Per-revolution feed depends on the speed just computed.
  if (s.feedType != FEED_PER_MINUTE) emu_AcComputeFeed();
  replySpeed(s.spindleState == SPINDLE_CCW ? -s.actualSpeed : s.actualSpeed);
}

// Checks active axes 0-2 against the selected limit set. An axis outside is clamped to the bound
// it crossed and its position is reported.
void emu_AcCheckLimits() {
  EmuAcState& s = st();
  for (u8 a = 0; a < kReportedAxes; ++a) {
    if (!s.axisActive[a]) continue;
    i32 upper = s.upperLimits[s.limitSet][a], lower = s.lowerLimits[s.limitSet][a];
    if (s.position[a] <= upper && s.position[a] >= lower) continue;
    s.position[a] = s.position[a] > upper ? upper : lower;
    replyPositions(static_cast<u8>(1u << a));
    u8 letter = chn().md.acAxisLetters(a);
    // X, Y and Z give error numbers 1, 2 and 3; other axis letters are clamped without an error.
    if (letter >= 'X' && letter <= 'Z') replyError(static_cast<u16>(letter - 87));
  }
}
