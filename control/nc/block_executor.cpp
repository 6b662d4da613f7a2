/*
 * Applies one block's record list to a channel's state. nc_ApplyBlock gathers working values in an
 * Apply, clears codes of groups that are not retained, and hands each record in list order to
 * HandleRecord. It then runs HandleEnd, which brings offsets and displayed positions up to date
 * and, under simulation or real output, the graphic data. Records write ChannelRecord fields and
 * set update bits, and changes to stored data set g_saveRequest. Axis centres and the radius are
 * held only in Apply, so they reach only the records after them and the end step. The caller gets
 * the move flag and the last error record's alarm.
 */
#include "control/nc/block_executor.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "control/link/axis_positions.h"
#include "control/nc/block_record.h"
#include "control/nc/language.h"
#include "control/nc/nc_seams.h"
#include "control/nc/reader.h"
#include "control/nc/run_control.h"
#include "control/path/geometry.h"
#include "control/path/prep_stage.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"

using namespace chbits;

namespace {

// The graphic's points are only drawn: one beyond the i32 range (an offset
// near its end) is held at the range's end.
i32 Held(i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// Set by the first header event; each later header line advances the current program line before
// setting it again.
constexpr u16 EXEC_LINE_STARTED = 0x10;
// Copied from the caller's level to each level entered below it.
constexpr u16 LEVEL_PROJECT = 0x100;
// Stored in place of M0, M1 and G4 when the block runs for real, that is outside graphics and
// search.
constexpr u8 M_STOP_REQUEST = 254, M_OPTIONAL_STOP_REQUEST = 253, G_DWELL_RUNNING = 254;
// Marks empty entries in activeM, errorAxes and the arc axes, and is also returned when a code has
// no group.
constexpr u8 NONE = 255;
// Block numbers at or above this value are shown as 0.
constexpr i32 kInternalLabelFirst = 99900;
// ClearRParam ignores numbers above this; numbers from kset::kRParamCount up are cleared only
// while g_aset is set.
constexpr u32 kLastRParam = 1999;
// Bit in a slot's offsetSlotFlags; only slots with it set are zeroed on a reference return.
constexpr u8 SLOT_PRESET = 0x80;

// Update bits that nc_ApplyOffsetChange tests to decide whether to recompute the total offset, and
// that ClearPresetSlots sets.
constexpr u32 kOffsetBitsWide[] = {68, 69, 70, 71, 172, 174, 175};

// Working values of one application; the remembered centres and radius come
// from records 40-43 and 201 and are used by the records and the end after them.
struct Apply {
  // Channel the block is applied to; it is written directly as records are handled.
  ChannelRecord& ch;
  const ChannelMachineData& md;  // code-to-group tables: channel 0
  u8 channel;
  // Sequence number of the block; the first MDI line is removed only when it is above 1.
  u8 blockSeq;
  // True under simulation or under real output; it decides the M handling, the dwell marker and
  // whether the end step updates the graphic.
  bool graphics;
  // Taken from CYCLE_START; while set, M0 and M1 leave their groups unchanged and a stop does not
  // halt.
  bool search;
  // One bit per axis whose target was set by a record of types 0-9.
  u8 moved = 0;
  // Returned through *moves; set by an axis move or by a spindle position.
  u8 moves = 0;
  // Set by an element sequence record; from then on G codes in the same block no longer set
  // arcDistance.motionCode.
  bool hasElementSeq = false;
  u8 elementSeq = 0;
  i32 centre[kAxisCount] = {};
  i32 radius = 0;
  // Alarm of the last error record in the block, or 0 when there is none.
  u16 alarm = 0;
};

// UpdateGraphics maps 3 and 13 to 3 and maps 2 and 12 to 2.
bool IsArcCode(u8 code) { return code == 2 || code == 3 || code == 12 || code == 13; }

// Only raises the request flag; the saving itself happens elsewhere.
void Save() { g_saveRequest = 1; }

// Refreshes the displayed positions of the marked axes in nc_ApplyOffsetChange and their graphic
// offsets in nc_RecomputeSimulationOffset.
void SetOffsetBits(ChannelRecord& ch) {
  for (u32 a = 0; a < kAxisCount; ++a) nc_SetUpdateBit(ch, upd::OFFSET + a);
}

// The motion group is the group of G0 in the channel 0 tables.
u8 MotionGroup(const Apply& x) { return x.md.groupOfG(0); }

// Returns NONE when G0 has no valid group.
u8 ActiveMotion(const Apply& x) {
  u8 group = MotionGroup(x);
  return group < kGroupCount ? x.ch.activeG[group] : NONE;
}

// The override is in thousandths, so a feed of 2000 at override 1500 gives 3000; the 64-bit
// product keeps large feeds from overflowing before the division.
i32 OverriddenFeed(const ChannelRecord& ch) {
  return static_cast<i32>(static_cast<i64>(ch.programmedFeed) * ch.feedOverride / 1000);
}

// A depth outside the stack falls back to level 0.
ProgramStackEntry& TopLevel(ChannelRecord& ch) {
  return ch.programStack.levels[ch.programStack.depth < kProgramLevels ? ch.programStack.depth : 0];
}

// Step 1: codes of groups that are not retained vanish from the display.
void MarkNonModalGroups(Apply& x) {
  // The codes are normalised before the unused groups are marked, so the marks act on the
  // normalised tables.
  nc_NormaliseModalCodes(x.ch.activeG, x.ch.activeG2, x.channel);
  for (u32 g = 0; g < kGroupCount; ++g) {
    if (!nc_TestBit(x.md.groupUsed(), g)) nc_SetUpdateBit(x.ch, g);
    if (!nc_TestBit(x.md.group2Used(), g)) nc_SetUpdateBit(x.ch, upd::M_GROUP_BASE + g);
  }
}

// ---- Control sub-codes (record 200) -------------------------------------------

void EnterLevel(Apply& x, const u8* name, u32 length) {
  // Nothing is entered when the stack is full; the caller's project flag is read before the depth
  // rises, while TopLevel still returns the caller.
  ProgramStack& stack = x.ch.programStack;
  if (stack.depth + 1u >= kProgramLevels) return;
  bool callerFromProject = (TopLevel(x.ch).flags & LEVEL_PROJECT) != 0;
  ++stack.depth;
  ProgramStackEntry& level = stack.levels[stack.depth];
  std::memset(level.name, 0, sizeof level.name);
  // At most sizeof name - 1 bytes are copied, so the zero fill leaves a terminator; a longer name
  // is cut off.
  std::memcpy(level.name, name, length < sizeof level.name ? length : sizeof level.name - 1);
  prg_OpenProgramFile(&level);
  if (callerFromProject) level.flags |= LEVEL_PROJECT;
  level.repeatCount = 1;
  for (u32 bit : {upd::PROGRAM_NAME, upd::REPEAT, upd::LEVEL_IN}) nc_SetUpdateBit(x.ch, bit);
}

// Stops at level 0 whatever the count, closing each level's file before the depth drops; the name
// and level bits are set even when no level is left.
void LeaveLevels(Apply& x, u8 count) {
  ProgramStack& stack = x.ch.programStack;
  for (u8 i = 0; i < count && stack.depth > 0; ++i) {
    prg_CloseProgramFile(stack.levels[stack.depth]);
    --stack.depth;
  }
  nc_SetUpdateBit(x.ch, upd::PROGRAM_NAME);
  nc_SetUpdateBit(x.ch, upd::LEVEL_OUT);
}

// The read-ahead halted at the stop; in graphics and during a search it goes on.
void ProgrammedStop(Apply& x) {
  // Clearing RF_HALT lets the reader go on reading past the stop.
  if (x.graphics || x.search) x.ch.reader.readerFlags &= ~RF_HALT;
  else x.ch.runFlags |= RUN_STOP_AT_BLOCK_END;
}

void ClearPresetSlots(Apply& x) {
  // Does nothing unless bit 0x04 of dialect option 5 is set; the slot flags come from the
  // channel's own md, not from the channel 0 tables.
  if (!(x.md.dialectOptions(5) & 0x04)) return;
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    if (!(x.ch.md.offsetSlotFlags(s) & SLOT_PRESET)) continue;
    for (u32 a = 0; a < kAxisCount; ++a) x.ch.sd.setZeroOffsets(s, a, 0);
  }
  // The bits are set and a save is requested even when no slot carries the preset flag.
  for (u32 bit : kOffsetBitsWide) nc_SetUpdateBit(x.ch, bit);
  Save();
}

void ClearRParam(Apply& x, u16 n) {
  if (n > kLastRParam || (n >= kset::kRParamCount && !g_aset)) return;
  glb_SetRParam(x.ch, n, 0.0);
  Save();
}

void HandleEvent(Apply& x, const u8* r) {
  // Layout is [len][type][event][data], so n = len - 3; a record shorter than 3 bytes is ignored.
  u8 length = r[0];
  if (length < 3) return;
  const u8* data = r + 3;
  u32 n = length - 3u;
  switch (r[2]) {
    case EVT_HEADER:
      // data[0] gives the line count: with no line started, a count of 2 sets the flag on the
      // first pass and advances the line once on the second.
      for (u8 i = 0; n >= 1 && i < data[0]; ++i) {
        if (x.ch.execFlags & EXEC_LINE_STARTED) prg_AdvanceCurrentLine(&x.ch);
        x.ch.execFlags |= EXEC_LINE_STARTED;
        nc_SetUpdateBit(x.ch, upd::PROGRAM_LINE);
      }
      break;
    case EVT_REPEAT_COUNT:
      if (n < 2) break;
      // The count belongs to the current top level of the program stack.
      TopLevel(x.ch).repeatCount = plat::GetU16(data);
      nc_SetUpdateBit(x.ch, upd::REPEAT);
      break;
    case EVT_PROGRAM_NAME: EnterLevel(x, data, n); break;
    case EVT_RETURN:
      if (n >= 1) LeaveLevels(x, data[0]);
      break;
    case EVT_SINGLE_STEP:
      // The switch flag is cleared before the stop, so the stop counts it as acted on.
      x.ch.runFlags &= ~RUN_SINGLE_STEP_SWITCHED;
      ProgrammedStop(x);
      break;
    case EVT_STOP: ProgrammedStop(x); break;
    case EVT_MDI_END:
      // Program end falls through so the MDI line is still removed.
      x.ch.runFlags |= RUN_PROGRAM_END;
      [[fallthrough]];
    case EVT_MDI_LINE:
      if (x.blockSeq > 1) ed_MdiRemoveFirstLine();
      break;
    case EVT_REFERENCE_RETURN: ClearPresetSlots(x); break;
    // Both events clear the R parameter whose number is in the first two data bytes.
    case 110:
    case 111:
      if (n >= 2) ClearRParam(x, plat::GetU16(data));
      break;
    default: break;
  }
}

// ---- M and G codes (records 203, 204) -----------------------------------------

bool UpdatesMGroup(const Apply& x, u8 m) {
  // M2 and M30 always update their group, M0 and M1 only outside a search, and all other codes
  // only in graphics.
  if (m == 30 || m == 2) return true;
  if (m == 0 || m == 1) return !x.search;
  return x.graphics;
}

// Outside graphics, M0 and M1 are stored as stop requests rather than as their own numbers.
u8 StoredM(const Apply& x, u8 m) {
  if (x.graphics) return m;
  if (m == 0) return M_STOP_REQUEST;
  if (m == 1) return M_OPTIONAL_STOP_REQUEST;
  return m;
}

// Gives 30 for M2 and M30, 0 for M0 or for M1 while optional stop is on, and NONE otherwise; the
// last such code in the block wins.
u8 GraphicMState(const Apply& x, u8 m) {
  if (m == 30 || m == 2) return 30;
  if (m == 0 || (m == 1 && (x.ch.statusFlags & STATUS_OPTIONAL_STOP))) return 0;
  return NONE;
}

void HandleMCodes(Apply& x, const u8* r) {
  // The whole list is refilled from this block, so codes from earlier blocks do not remain.
  std::memset(x.ch.activeM, NONE, sizeof x.ch.activeM);
  nc_SetUpdateBit(x.ch, upd::ACTIVE_M);
  u8 count = r[0] >= 3 ? r[2] : 0;
  u8 mState = NONE;
  // Entries are two bytes, the code first; an entry is read only if its second byte lies inside
  // the record length.
  for (u32 k = 0; k < count && 3 + 2 * k + 1 < r[0]; ++k) {
    u8 m = r[3 + 2 * k];
    // Codes beyond the list's capacity are still applied to their groups.
    if (k < sizeof x.ch.activeM) x.ch.activeM[k] = m;
    if (GraphicMState(x, m) != NONE) mState = GraphicMState(x, m);
    u8 group = x.md.groupOfG2(m);
    if (group >= kGroupCount || !UpdatesMGroup(x, m)) continue;
    x.ch.activeG2[group] = StoredM(x, m);
    nc_SetUpdateBit(x.ch, upd::M_GROUP_BASE + group);
  }
  // Written on every graphics block, so it reads NONE when the block has no stop or end code.
  if (x.graphics) x.ch.graphicsData.mState = mState;
}

// A code activates a slot when it equals the first byte of that slot's definition.
bool IsSlotActivator(const ChannelMachineData& md, u8 g) {
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    if (md.offsetSlot(s)[0] == g) return true;
  return false;
}

void ApplyGCode(Apply& x, u8 g) {
  const ChannelMachineData& md = x.md;
  ChannelRecord& ch = x.ch;
  if (g >= 128) return;
  u8 p = md.groupOfG(g);
  // Marked before the group check, so an activator with no group still refreshes the offsets.
  if (IsSlotActivator(md, g)) SetOffsetBits(ch);  // 1.
  if (p >= kGroupCount) return;
  // In G40's group, G40 sets state 0; any other code sets state 1 and clears the arc axes.
  if (p == md.groupOfG(40)) {  // 2.
    ch.arcDistance.state = g == 40 ? 0 : 1;
    if (g != 40) ch.arcDistance.axes[0] = ch.arcDistance.axes[1] = NONE;
  }
  // Compares with the previous code before step 8 overwrites it: entering G33 takes the programmed
  // feed without override, and leaving it restores the overridden feed.
  if (p == md.groupOfG(33) && (g == 33) != (ch.activeG[p] == 33)) {  // 3.
    ch.effectiveFeed = g == 33 ? ch.programmedFeed : OverriddenFeed(ch);
    nc_SetUpdateBit(ch, upd::EFFECTIVE_FEED);
  }
  // An element sequence record earlier in the same block stops this, so the order of records
  // matters.
  if ((g <= 4 || g == 33) && !x.hasElementSeq) ch.arcDistance.motionCode = g;  // 4.
  u8 stored = (g == 4 && !x.search && !x.graphics) ? G_DWELL_RUNNING : g;    // 5.
  // Codes in G70's group become the stored default only while bit 0x40 of dialect option 2 is set.
  if (p == md.groupOfG(70) && (md.dialectOptions(2) & 0x40)) {                // 6.
    ch.sd.setDefaultG(p, stored);
    Save();
  }
  if (p == md.groupOfG(49)) SetOffsetBits(ch);  // 7.
  ch.activeG[p] = stored;                        // 8.
  nc_SetUpdateBit(ch, p);
}

void HandleGCodes(Apply& x, const u8* r) {
  u8 count = r[0] >= 3 ? r[2] : 0;
  // One byte per code, read up to the count or the record length, whichever ends first.
  for (u32 k = 0; k < count && 3u + k < r[0]; ++k) ApplyGCode(x, r[3 + k]);
}

// ---- Other records ------------------------------------------------------------

void HandleSpindle(Apply& x, const u8* r) {
  u8 count = r[0] >= 3 ? r[2] : 0;
  // Entries are six bytes, [kind][i32 value][slot]; an entry is read only if it is complete.
  for (u32 k = 0; k < count && 3 + 6 * (k + 1) <= r[0]; ++k) {
    const u8* e = r + 3 + 6 * k;
    i32 value = plat::GetI32(e + 1);
    if (e[0] == 19) {
      // Slot bytes 0 and 1 both select index 0, and 3 selects index 2; out-of-range slots are
      // skipped.
      u32 slot = e[5] == 0 ? 0 : e[5] - 1u;
      if (slot >= kSpindleSlotCount) continue;
      x.ch.sd.setSpindlePositions(slot, value);
      Save();
      x.moves = 1;
    } else if (e[0] == '\\') {
      x.ch.sd.setSpindleSpeedMax(value);
      nc_SetUpdateBit(x.ch, upd::SPEED_MAX);
      Save();
    } else {
      // Shown as the programmed speed and resent after a mode change, as the
      // operator's own speed is.
      x.ch.programmedSpeed[0] = value;
      nc_SetUpdateBit(x.ch, upd::SPEED);
    }
  }
}

void HandleFeed(Apply& x, const u8* r) {
  // The feed record is ignored in dry run; in graphics only the programmed feed is updated.
  if (x.ch.statusFlags & STATUS_DRY_RUN) return;
  i32 feed = plat::GetI32(r + 3);
  x.ch.programmedFeed = feed;
  nc_SetUpdateBit(x.ch, upd::FEED);
  if (x.graphics) return;
  x.ch.effectiveFeed = ActiveMotion(x) == 33 ? feed : OverriddenFeed(x.ch);
  nc_SetUpdateBit(x.ch, upd::EFFECTIVE_FEED);
}

void HandleTool(Apply& x, const u8* r) {
  ChannelRecord& ch = x.ch;
  u16 tool = plat::GetU16(r + 2);
  u8 kind = r[5];
  u16 first = plat::GetU16(r + 6);
  u16 second = plat::GetU16(r + 8);
  // 0xFFFF and 0xFF mean the field is unchanged; a tool number alone does not mark the offsets.
  if (tool != 0xFFFF) {
    ch.tValue = tool;
    nc_SetUpdateBit(ch, upd::T_VALUE);
  }
  if (kind != 0xFF) ch.toolRecordByte = kind;
  if (first != 0xFFFF) ch.toolIndex = first;
  if (second != 0xFFFF) ch.offsetNumber = second;
  if (kind == 0xFF && first == 0xFFFF && second == 0xFFFF) return;
  nc_SetUpdateBit(ch, upd::TOOL_OFFSET);
  SetOffsetBits(ch);
}

void HandleBlockNumber(Apply& x, const u8* r) {
  ProgramStackEntry& top = TopLevel(x.ch);
  i32 number = plat::GetI32(r + 2);
  // With a record of 10 bytes or more, the file position is also taken from bytes 6-9.
  top.blockNumber = number < kInternalLabelFirst ? number : 0;
  if (r[0] >= 10) top.filePosition = plat::GetI32(r + 6);
  nc_SetUpdateBit(x.ch, upd::BLOCK_NUMBER);
}

void HandleArcGeometry(Apply& x, const u8* r) {
  ArcDistance& d = x.ch.arcDistance;
  u8 a = r[2], b = r[3];
  d.axes[0] = a;
  d.axes[1] = b;
  d.elementValues[0] = plat::GetI32(r + 4);
  d.elementValues[1] = plat::GetI32(r + 8);
  // For an active arc with valid axes, the centre comes from centres set earlier in this block and
  // the end from the target positions, so those records must come first; otherwise both are read
  // from the record.
  if (IsArcCode(ActiveMotion(x)) && a < kAxisCount && b < kAxisCount) {
    d.arcFactor = plat::GetF64(r + 12);
    d.centre[0] = x.centre[a];
    d.centre[1] = x.centre[b];
    d.endPoint[0] = x.ch.targetPosition[a];
    d.endPoint[1] = x.ch.targetPosition[b];
    return;
  }
  d.centre[0] = plat::GetI32(r + 12);
  d.centre[1] = plat::GetI32(r + 16);
  d.endPoint[0] = plat::GetI32(r + 20);
  d.endPoint[1] = plat::GetI32(r + 24);
}

// Error record: [len][212][u16 alarm][u16 column][u8 n][payload of n bytes].
void HandleError(Apply& x, const u8* r) {
  if (r[0] < 7) return;
  ChannelRecord& ch = x.ch;
  x.alarm = plat::GetU16(r + 2);
  ch.errorColumn = plat::GetU16(r + 4);
  // The payload is clamped to the bytes present: a length of 12 with n = 9 reads 5 bytes.
  u32 n = r[6] <= r[0] - 7u ? r[6] : r[0] - 7u;
  const u8* payload = r + 7;
  // Alarms 400 and 402 carry 5-byte entries (axis, i32 value); 401 and 403 carry only the axis
  // byte.
  bool withValues = x.alarm == 400 || x.alarm == 402;
  if (withValues || x.alarm == 401 || x.alarm == 403) {
    std::memset(ch.errorAxes, NONE, sizeof ch.errorAxes);
    u32 entry = withValues ? 5 : 1;
    for (u32 k = 0; k < kAxisCount && entry * (k + 1) <= n; ++k) {
      u8 axis = payload[entry * k];
      ch.errorAxes[k] = axis;
      if (!withValues || axis >= kAxisCount) continue;
      ch.errorValues[k] = plat::GetI32(payload + entry * k + 1);
      // The error value is relative, so target = value + machine position.
      ch.targetPosition[axis] = ch.errorValues[k] + ch.machinePosition[axis];
      link_SetDisplayedPosition(axis, ch.machinePosition[axis], x.channel);
    }
  }
  // Raised for every error record of at least 7 bytes, whatever its number.
  alm_RaiseSystemAlarm(x.alarm, x.channel);
}

// ---- End record ---------------------------------------------------------------

void UpdateGraphics(Apply& x) {
  ChannelRecord& ch = x.ch;
  GraphicsData& gd = ch.graphicsData;
  u8 group = MotionGroup(x);
  // Motion, tool and feed are copied only when this block marked them; the tool is cut to 8 bits.
  if (group < kGroupCount && nc_TestUpdateBit(ch, group)) gd.motionCode = ch.activeG[group];
  if (nc_TestUpdateBit(ch, upd::T_VALUE)) gd.tool = static_cast<u8>(ch.tValue);
  if (nc_TestUpdateBit(ch, upd::FEED)) gd.feed = ch.programmedFeed;
  nc_RecomputeSimulationOffset(x.channel);
  gd.movedAxes = x.moved;
  if (!x.moved) return;
  // The old current point becomes the previous one; axes that did not move keep their current
  // values.
  std::memcpy(gd.previousPoint, gd.currentPoint, sizeof gd.previousPoint);
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (!(x.moved & (1u << a))) continue;
    // work = target - offset, and current = work + graphic offset; Held clamps each result to the
    // i32 range.
    gd.workPoint[a] = Held(i64{ch.targetPosition[a]} - ch.positionOffset[a]);
    gd.currentPoint[a] = Held(i64{gd.workPoint[a]} + gd.graphicOffset[a]);
    gd.arcCentre[a] = Held(i64{x.centre[a]} - ch.positionOffset[a] + gd.graphicOffset[a]);
    nc_SetUpdateBit(ch, upd::POSITION + a);
  }
  if (!IsArcCode(gd.motionCode)) return;
  gd.motionCode = (gd.motionCode == 3 || gd.motionCode == 13) ? 3 : 2;
  gd.arcRadius = x.radius;
  nc_MarkGraphicArcExtremes(ch.planeAxes[0], ch.planeAxes[1], gd.motionCode, x.radius, ch);
}

void HandleEnd(Apply& x) {
  ChannelRecord& ch = x.ch;
  // Only an active distance changes: a move without an element sequence gives state 2, while
  // element sequence 1 gives state 3.
  if (ch.arcDistance.state != 0) {  // 1.
    if (x.moved && !x.hasElementSeq) ch.arcDistance.state = 2;
    if (x.hasElementSeq && x.elementSeq == 1) ch.arcDistance.state = 3;
  }
  // Runs before the moved axes are displayed, so the displays use the updated offsets.
  nc_ApplyOffsetChange(x.channel);  // 2.
  for (u8 a = 0; a < kAxisCount; ++a)
    if (x.moved & (1u << a)) link_SetDisplayedPosition(a, ch.machinePosition[a], x.channel);
  if (!x.graphics) return;  // 3.
  UpdateGraphics(x);
  // Under real output the machine link applies the blocks; the plot follows
  // them from the queue. Blocks passed over by a search are not drawn.
  if (x.moved && !x.search && (ch.simFlags & SIM_REAL_OUTPUT)) nc_KeepPlottedMove(ch);
}

// Records 0-73: the axis is the type's last digit.
void HandleAxisRecord(Apply& x, const u8* r) {
  u8 type = r[1];
  u8 axis = type % 10;
  if (axis >= kAxisCount || r[0] < 6) return;
  ChannelRecord& ch = x.ch;
  // Type 43, for example, is a centre for axis 3; offset records (types 10-19) need 7 bytes to
  // hold [slot][i32].
  if (type / 10 == 1) {  // offset value: [slot][i32]
    if (r[0] < 7 || r[2] >= kOffsetSlotCount) return;
    ch.sd.setZeroOffsets(r[2], axis, plat::GetI32(r + 3));
    nc_SetUpdateBit(ch, upd::OFFSET + axis);
    Save();
    return;
  }
  i32 v = plat::GetI32(r + 2);
  switch (type / 10) {
    case 0:
      ch.targetPosition[axis] = v;
      x.moved |= static_cast<u8>(1u << axis);
      x.moves = 1;
      return;
    case 3:
      // The B limits are written while G25 is active in its group, and the A limits otherwise.
      if (nc_ActiveInGroupOf(ch.activeG, 25, x.channel) == 25) ch.sd.setWorkLimitB(axis, v);
      else ch.sd.setWorkLimitA(axis, v);
      break;
    // Kept only for this block, for the arc geometry and the end step; it is not stored.
    case 4: x.centre[axis] = v; return;
    case 5:
      ch.sd.setScaleCentre(axis, v);
      nc_SetUpdateBit(ch, upd::SCALE_CENTRE);
      break;
    case 6:
      ch.sd.setScaleFactor(axis, v);
      nc_SetUpdateBit(ch, upd::SCALE_FACTOR);
      break;
    case 7: ch.sd.setRotationCentre(axis, v); break;
    default: return;
  }
  // Reached by the limit, scale and rotation kinds only.
  Save();
}

void HandleRecord(Apply& x, const u8* r) {
  u8 type = r[1];
  u8 length = r[0];
  // Types below BREC_EVENT are axis records; otherwise a record shorter than its fixed length is
  // dropped, and a fixed length of 0 means any length.
  if (type < BREC_EVENT) {
    HandleAxisRecord(x, r);
    return;
  }
  u8 fixed = brec_FixedLength(type);
  if (fixed != 0 && length < fixed) return;
  switch (type) {
    case BREC_EVENT: HandleEvent(x, r); break;
    case BREC_ARC_RADIUS: x.radius = plat::GetI32(r + 2); break;
    case BREC_SLOT_VALUE:
      if (r[2] >= kOffsetSlotCount) break;
      x.ch.sd.setSlotValues(r[2], plat::GetI32(r + 3));
      nc_SetUpdateBit(x.ch, upd::SLOT_VALUES);
      Save();
      break;
    case BREC_MCODES: HandleMCodes(x, r); break;
    case BREC_GCODES: HandleGCodes(x, r); break;
    case BREC_SPINDLE: HandleSpindle(x, r); break;
    case BREC_FEED: HandleFeed(x, r); break;
    case BREC_H_WORD:
      x.ch.hValue = plat::GetU16(r + 2);
      nc_SetUpdateBit(x.ch, upd::H_VALUE);
      break;
    case BREC_TOOL: HandleTool(x, r); break;
    // Copies kAxisCount bytes straight from the record.
    case BREC_AXIS_SIGNS: std::memcpy(x.ch.activeAxisSigns, r + 2, kAxisCount); break;
    case BREC_PLANE: std::memcpy(x.ch.planeAxes, r + 2, kAxisCount); break;
    case BREC_ERROR: HandleError(x, r); break;
    case BREC_BLOCK_NO:
      if (length >= 6) HandleBlockNumber(x, r);
      break;
    case BREC_ELEMENT_SEQ:
      x.hasElementSeq = true;
      x.elementSeq = r[2];
      break;
    case BREC_ARC_GEOMETRY: HandleArcGeometry(x, r); break;
    default: break;
  }
}

}  // namespace

// *moves is cleared first; the code tables come from channel 0 whichever channel is given.
u16 nc_ApplyBlock(const u8* list, u8* moves, u8 blockSeq, u8 channel) {
  *moves = 0;
  ChannelRecord& ch = *g_channelTable[channel];
  Apply x{ch, g_channelTable[0]->md, channel, blockSeq,
          (ch.statusFlags & STATUS_SIMULATION) || (ch.simFlags & SIM_REAL_OUTPUT),
          (ch.cycleFlags & CYCLE_START) != 0};
  MarkNonModalGroups(x);
  const u8* r = list;
  // Records are handled in list order up to the end marker.
  for (; !brec_IsEnd(r); r = brec_Next(r)) HandleRecord(x, r);
  HandleEnd(x);
  *moves = x.moves;
  return x.alarm;
}

// Does nothing unless one of the wide offset bits is marked; it then recomputes positionOffset
// from the stored zero offsets, the tool data and the active codes.
void nc_ApplyOffsetChange(u8 channel) {
  ChannelRecord& ch = *g_channelTable[channel];
  bool marked = false;
  for (u32 bit : kOffsetBitsWide) marked = marked || nc_TestUpdateBit(ch, bit);
  if (!marked) return;
  i32 rows[kOffsetSlotCount][kAxisCount];
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    for (u32 a = 0; a < kAxisCount; ++a) rows[s][a] = ch.sd.zeroOffsets(s, a);
  // An unknown tool kind keeps the offset in force; the block that selected it
  // carries the error.
  (void)path_ComputeTotalOffsets(ch.positionOffset, rows, ch.toolRecordByte, ch.toolIndex,
                                 ch.offsetNumber, ch.activeG, ch.planeAxes, channel);
  // Only axes whose own offset bit is set get a new displayed position.
  for (u8 a = 0; a < kAxisCount; ++a)
    if (nc_TestUpdateBit(ch, upd::OFFSET + a))
      link_SetDisplayedPosition(a, ch.machinePosition[a], channel);
}

// The parts are computed once, at the first marked axis; each marked axis sums the parts chosen by
// simFlags, so with zero offsets 100 and tool length 25 selected it gets 125.
void nc_RecomputeSimulationOffset(u8 channel) {
  ChannelRecord& ch = *g_channelTable[channel];
  i32 rows[kOffsetSlotCount][kAxisCount];
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    for (u32 a = 0; a < kAxisCount; ++a) rows[s][a] = ch.sd.zeroOffsets(s, a);
  i32 parts[3][kAxisCount];
  bool computed = false;
  constexpr u8 kPartSelect[3] = {SIM_ZERO_OFFSETS, SIM_PROGRAMMED_OFFSETS, SIM_TOOL_LENGTHS};
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (!nc_TestUpdateBit(ch, upd::OFFSET + a)) continue;
    if (!computed && path_ComputeOffsetParts(parts, rows, ch.toolRecordByte, ch.toolIndex,
                                             ch.offsetNumber, ch.activeG, ch.planeAxes, channel))
      std::memset(parts[2], 0, sizeof parts[2]);  // an unknown tool kind adds no length (a range error, nothing)
    computed = true;
    i64 sum = 0;
    for (u32 p = 0; p < 3; ++p)
      if (ch.simFlags & kPartSelect[p]) sum += parts[p][a];
    ch.graphicsData.graphicOffset[a] = Held(sum);
  }
}

// Does nothing, leaving arcExtremes as it was, for a zero radius or an invalid axis; the sign of
// the radius is ignored.
void nc_MarkGraphicArcExtremes(u8 firstAxis, u8 secondAxis, u8 motionCode, i32 radius,
                               ChannelRecord& ch) {
  if (radius == 0 || firstAxis >= kAxisCount || secondAxis >= kAxisCount) return;
  const GraphicsData& gd = ch.graphicsData;
  auto relative = [&](const i32* p) {
    return Vec2{static_cast<f64>(p[firstAxis] - gd.arcCentre[firstAxis]),
                static_cast<f64>(p[secondAxis] - gd.arcCentre[secondAxis])};
  };
  f64 r = radius < 0 ? -static_cast<f64>(radius) : radius;
  const Vec2 extremes[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  // Bits for the four extremes: the positive ends use the low bits and the negative ends use 0x10
  // shifted by the axis, so for axes 0 and 1 the values are 0x01, 0x02, 0x10 and 0x20.
  const u8 bits[4] = {static_cast<u8>(1u << firstAxis), static_cast<u8>(1u << secondAxis),
                      static_cast<u8>(0x10u << firstAxis), static_cast<u8>(0x10u << secondAxis)};
  u8 marks[4] = {};
  // The previous and current points are taken relative to the arc centre and passed with the
  // extremes to geo_MarkPointsOnArc.
  geo_MarkPointsOnArc(relative(gd.previousPoint), relative(gd.currentPoint), motionCode, extremes,
                      4, marks);
  u8 result = 0;
  for (u32 i = 0; i < 4; ++i)
    if (marks[i]) result |= bits[i];
  ch.graphicsData.arcExtremes = result;
}
