/*
 * Turns each list in the channel's prepareQueue into machine coordinates and passes it to the next
 * queue, and provides the offset sums that other callers share. PrepareList walks the records into
 * a Prepared value: programmed values are taken out, and modal, tool, plane and slot data are
 * stored in the channel's WorkingBlock. It then runs fixed steps in order: first-move checks, arc
 * and compensation sense swapping, compensation start, rotate, scale and mirror, offset totals,
 * and machine coordinates. Finally it rebuilds the list from the kept records plus the newly
 * collected ones. WorkingBlock persists across lists, so later blocks see each earlier block's
 * ends, slot rows and flags.
 */
#include "control/path/prep_stage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "control/nc/block_record.h"
#include "control/nc/language.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/path/contour_stage.h"
#include "control/path/geometry.h"
#include "control/shell/alarms.h"
#include "platform/sys/bytes.h"
#include "control/shell/channel_bits.h"

using namespace chbits;

namespace {

// Bits of a slot's flag byte. They select whether a slot always applies, cancels everything, is
// skipped, takes block-programmed rows (shift or preset) or takes a block-programmed single value.
constexpr u8 SLOT_ALWAYS = 0x01, SLOT_CANCELS = 0x02, SLOT_IGNORED = 0x04;
constexpr u8 SLOT_SHIFT = 0x10, SLOT_ONE_VALUE = 0x20, SLOT_PRESET = 0x80;
constexpr u16 PATH_NO_MEMORY = 4;
constexpr i64 kFullTurn = 360000;  // 1/1000 degree

// A slot applies when its definition's second byte has the always bit, or when its first byte
// names a G code (255 means none) that is the active code of its group.
bool SlotApplies(const ChannelMachineData& md, u32 slot, const u8* active, u8 channel) {
  const u8* def = md.offsetSlot(slot);
  if (def[1] & SLOT_ALWAYS) return true;
  return def[0] != 255 && nc_ActiveInGroupOf(active, def[0], channel) == def[0];
}

bool FitsI32(i64 v) { return v >= INT32_MIN && v <= INT32_MAX; }
// The open bounds accept fractions that truncate into range, e.g. 2147483647.9 or -2147483648.5.
// NaN fails both comparisons and is rejected.
bool FitsI32(f64 v) { return v > INT32_MIN - 1.0 && v < INT32_MAX + 1.0; }

// Offsets are summed in 64 bits: stored values each within the i32 range
// (several slots, three tool-length columns) can add up beyond it.
void AddAxis(i64* part, int axis, i64 v) {
  // A negative index (no such axis, or no plane entry) or one past the last axis is ignored, so
  // the caller needs no checks.
  if (axis >= 0 && axis < static_cast<int>(kAxisCount)) part[axis] += v;
}

// Tool lengths of the second offset number; only rows 1-100 index the table.
u16 ToolLengths(i64 part[kAxisCount], const ChannelRecord& ch, u16 kind, u16 row,
                const u8* active, const u8* plane, u8 channel) {
  // Row 0 means no length selected; in simulation no lengths apply. Both cases return success with
  // nothing added.
  if (row == 0 || row >= kset::kToolCount || (ch.statusFlags & STATUS_SIMULATION)) return 0;
  const ChannelSettingData& sd = ch.sd;
  // Each length is the sum of three table columns: 1, 4, 7 for the first and 2, 5, 8 for the
  // second.
  i64 l1 = i64{sd.ToolTable(1, row)} + sd.ToolTable(4, row) + sd.ToolTable(7, row);
  i64 l2 = i64{sd.ToolTable(2, row)} + sd.ToolTable(5, row) + sd.ToolTable(8, row);
  int x = link_FindAxisIndex('X', channel);
  int z = link_FindAxisIndex('Z', channel);
  // For any kind other than 'A', only Z moves: by +l1 when G43 is active in its group, by -l1 for
  // G44, and not at all otherwise.
  if (kind != 'A') {
    u8 code = nc_ActiveInGroupOf(active, 43, channel);
    if (code == 43) AddAxis(part, z, l1);
    if (code == 44) AddAxis(part, z, -l1);
    return 0;
  }
  // Dialect option bits are tested in order, so 0x10 (lengths on X and Z) wins over 0x20 (first
  // length on Z only).
  u8 options = ch.md.dialectOptions(0);
  if (options & 0x10) {
    AddAxis(part, x, l1);
    AddAxis(part, z, l2);
    return 0;
  }
  if (options & 0x20) {
    AddAxis(part, z, l1);
    return 0;
  }
  // Plane bytes 2 and 3 hold the third and fourth axis in their low seven bits; bit 0x80 reverses
  // the length's sign and 255 means none.
  if (plane[2] != 255 && (plane[2] & 0x80)) l1 = -l1;
  if (plane[3] != 255 && (plane[3] & 0x80)) l2 = -l2;
  int third = plane[2] == 255 ? -1 : plane[2] & 0x7F;
  int fourth = plane[3] == 255 ? -1 : plane[3] & 0x7F;
  u8 toolKind = sd.toolKind(row);
  if (toolKind >= 1 && toolKind <= 9) {
    AddAxis(part, x, l1);
    AddAxis(part, z, l2);
  } else if (toolKind == 10 || toolKind == 20) {
    AddAxis(part, third, l1);
  } else if (toolKind == 30) {
    AddAxis(part, third, l1);
    AddAxis(part, fourth, l2);
  } else {
    // An unknown tool kind returns before any length is added, so part is left as it was.
    return kErrToolKind;
  }
  return 0;
}

// Uses the interpreting channel's globals rather than a parameter. The first slot in slot order
// whose third definition byte is the active code of its group wins.
int FindActiveSlotOfKind(const u8* active, u8 kind) {
  u8 channel = g_interpChannelIndex;
  if (!g_interpChannel) return -1;
  const ChannelMachineData& md = g_interpChannel->md;
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    const u8* def = md.offsetSlot(s);
    if (!(def[1] & kind) || def[2] == 255) continue;
    if (nc_ActiveInGroupOf(active, def[2], channel) == def[2]) return static_cast<int>(s);
  }
  return -1;
}

}  // namespace

// Part 0 sums the setting-data zero offsets of the applying slots, part 1 sums the
// block-programmed rows of shift and preset slots, and part 2 holds the tool lengths. The
// cancelling slot clears parts 0 and 1 and ends the slot scan, but the tool lengths are still
// added.
u16 path_ComputeOffsetParts(i32 parts[3][kAxisCount],
                            const i32 slotRows[kOffsetSlotCount][kAxisCount], u16 offsetKind,
                            u16 firstOffset, u16 secondOffset, const u8* activeCodes,
                            const u8* planeAxes, u8 channel) {
  (void)firstOffset;  // the radius row; lengths come from the second number
  // Zeroed first so that every error return leaves all parts at zero; the i32 copy happens only
  // after all checks pass.
  std::memset(parts, 0, sizeof(i32) * 3 * kAxisCount);
  i64 wide[3][kAxisCount] = {};
  const ChannelRecord& ch = *g_channelTable[channel];
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    if (!SlotApplies(ch.md, s, activeCodes, channel)) continue;
    u8 flags = ch.md.offsetSlotFlags(s);
    if (flags & SLOT_CANCELS) {
      // Only the first two rows are cleared; tool lengths are added afterwards, whatever slots
      // came before.
      std::memset(wide, 0, sizeof(i64) * 2 * kAxisCount);
      break;
    }
    if (flags & SLOT_IGNORED) continue;
    for (u32 a = 0; a < kAxisCount; ++a) {
      if (flags & (SLOT_SHIFT | SLOT_PRESET)) wide[1][a] += slotRows[s][a];
      else wide[0][a] += i64{ch.sd.zeroOffsets(s, a)} + ch.sd.zeroOffsets2(s, a);
    }
  }
  u16 error = ToolLengths(wide[2], ch, offsetKind, secondOffset, activeCodes, planeAxes, channel);
  if (error) return error;
  // Dialect byte 3: 0x10 negates zero and programmed offsets, and 0x20 negates tool lengths. The
  // range check runs on the negated values.
  u8 negate = ch.md.dialectOptions(3);
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (negate & 0x10) wide[0][a] = -wide[0][a], wide[1][a] = -wide[1][a];
    if (negate & 0x20) wide[2][a] = -wide[2][a];
    for (u32 p = 0; p < 3; ++p)
      if (!FitsI32(wide[p][a])) return CERR_RANGE;
  }
  for (u32 p = 0; p < 3; ++p)
    for (u32 a = 0; a < kAxisCount; ++a) parts[p][a] = static_cast<i32>(wide[p][a]);
  return 0;
}

// Each part fits i32, but their sum may not: e.g. three parts of 1,500,000,000 give 4,500,000,000
// and CERR_RANGE, with total left unwritten.
u16 path_ComputeTotalOffsets(i32 total[kAxisCount],
                             const i32 slotRows[kOffsetSlotCount][kAxisCount], u16 offsetKind,
                             u16 firstOffset, u16 secondOffset, const u8* activeCodes,
                             const u8* planeAxes, u8 channel) {
  i32 parts[3][kAxisCount];
  u16 error = path_ComputeOffsetParts(parts, slotRows, offsetKind, firstOffset, secondOffset,
                                      activeCodes, planeAxes, channel);
  if (error) return error;
  i64 sum[kAxisCount];
  for (u32 a = 0; a < kAxisCount; ++a) {
    sum[a] = i64{parts[0][a]} + parts[1][a] + parts[2][a];
    if (!FitsI32(sum[a])) return CERR_RANGE;
  }
  for (u32 a = 0; a < kAxisCount; ++a) total[a] = static_cast<i32>(sum[a]);
  return 0;
}

int path_FindActiveShiftSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_SHIFT); }
int path_FindActivePresetSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_PRESET); }
int path_FindActiveValueSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_ONE_VALUE); }

// A slot flagged one-value contributes the block-programmed value from slotValues, and any other
// applying slot contributes its setting-data value. A cancelling slot makes the result 0 even
// after earlier slots have added theirs.
i32 path_ComputeRotationAngle(const i32 slotValues[kOffsetSlotCount], const u8* activeCodes, u8 channel) {
  const ChannelRecord& ch = *g_channelTable[channel];
  i64 angle = 0;
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    if (!SlotApplies(ch.md, s, activeCodes, channel)) continue;
    u8 flags = ch.md.offsetSlotFlags(s);
    if (flags & SLOT_CANCELS) return 0;
    if (flags & SLOT_IGNORED) continue;
    // The remainder keeps the sum's sign: 350000 + 20000 gives 10000, and -370000 gives -10000.
    angle += (flags & SLOT_ONE_VALUE) ? slotValues[s] : ch.sd.slotValues(s);
  }
  // Whole turns change nothing; the sum of several slots may pass the i32 range.
  return static_cast<i32>(angle % kFullTurn);
}

// n counts matching slots from 1. With n = 0 the pre-decrement wraps and never reaches 0, so the
// result is -1.
int path_FindOffsetSlot(u32 n, u8 kindBits, u8 channel) {
  const ChannelMachineData& md = g_channelTable[channel]->md;
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    if ((md.offsetSlotFlags(s) & kindBits) && --n == 0) return static_cast<int>(s);
  return -1;
}

// ---- Preparation stage ----------------------------------------------------------

namespace {

// Bits of WorkingBlock.flags, kept across lists. W_ERROR_PASSED stops path_RunPrepareStage;
// W_LENGTH_OFFSET and W_SLOT_CODE mark selections whose next move CheckFirstMove checks.
constexpr u16 W_ERROR_PASSED = 0x01, W_PROJECT = 0x02, W_LENGTH_OFFSET = 0x10;
constexpr u16 W_NO_MOVE_YET = 0x20, W_SLOT_CODE = 0x40;
constexpr u8 NONE = 255;
constexpr f64 kPi = 3.14159265358979323846;
constexpr u32 kCollectedMax = 160;

// What one list programs, taken out of it while it is walked.
struct Prepared {
  ChannelRecord& ch;
  u8 channel;
  WorkingBlock& w;
  u8 motion, compensation, scaling;  // M, C, S
  u8 motionGroup, compensationGroup;
  u8* out;                           // the list as it leaves, without its end record
  u32 outLength = 0;
  // Lets SwapSenses rewrite the kept G-code record in place; if a list has several, the last one
  // counts.
  u32 gRecord = 0;                   // offset of the G-code record in out
  bool hasGRecord = false;
  // On error FinishList cuts out back to this offset, leaving only the records up to the block
  // number.
  u32 afterBlockNumber = 0;          // 0: no block-number record
  bool refReturn = false;
  // Bit n of each mask means axis n was programmed for that purpose in this list.
  u8 axisMask = 0, paramMask = 0, offsetMask = 0, incrementMask = 0;
  i32 axis[kAxisCount] = {};
  i32 param[kAxisCount] = {};
  u8 offsetSlot[kAxisCount] = {};
  i32 offsetValue[kAxisCount] = {};
  u16 error = 0;
  bool errorPending = false;         // an earlier stage's error record
  u8 collected[kCollectedMax] = {};
  u32 collectedLength = 0;
};

bool IsArc(u8 code) { return code == 2 || code == 3 || code == 12 || code == 13; }
bool Programs(u8 mask, u32 axis) { return (mask >> axis) & 1u; }

// Collected records use the list's own layout: length byte (payload + 2), type byte, then payload.
void Collect(Prepared& p, u8 type, const u8* payload, u32 n) {
  if (p.collectedLength + n + 2 > kCollectedMax) return;  // a block collects at most 76 bytes
  p.collected[p.collectedLength] = static_cast<u8>(n + 2);
  p.collected[p.collectedLength + 1] = type;
  std::memcpy(p.collected + p.collectedLength + 2, payload, n);
  p.collectedLength += n + 2;
}

void CollectI32(Prepared& p, u8 type, i32 v) {
  u8 b[4];
  plat::PutI32(b, v);
  Collect(p, type, b, 4);
}

void Keep(Prepared& p, const u8* r) {
  std::memcpy(p.out + p.outLength, r, r[0]);
  p.outLength += r[0];
}

// Tool record: byte 5 is the offset kind (0xFF keeps the current one), bytes 6-7 the radius row
// and bytes 8-9 the length row (0xFFFF means none). An out-of-range radius row is ignored. The
// length row is checked later in ToolLengths.
void SelectTool(Prepared& p, const u8* r) {
  WorkingBlock& w = p.w;
  const ChannelSettingData& sd = p.ch.sd;
  if (r[5] != 0xFF) w.offsetKind = r[5];
  u16 first = plat::GetU16(r + 6), second = plat::GetU16(r + 8);
  if (first != 0xFFFF && first < kset::kToolCount) {
    w.firstOffsetNumber = first;
    w.toolKind = sd.toolKind(first);
    // The radius comes from columns 3 + 6 for kind 'A', and from columns 1 + 4 otherwise.
    w.toolRadius = w.offsetKind == 'A' ? sd.ToolTable(3, first) + sd.ToolTable(6, first)
                                       : sd.ToolTable(1, first) + sd.ToolTable(4, first);
  }
  if (second != 0xFFFF) {
    w.secondOffsetNumber = second;
    w.flags |= W_LENGTH_OFFSET;
  }
}

bool IsSlotActivator(const ChannelMachineData& md, u8 code) {
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    if (md.offsetSlot(s)[0] == code) return true;
  return false;
}

// r[2] is the code count, also bounded by the record length. Codes of 128 and above have no group
// but still count as slot activators.
void TakeGCodes(Prepared& p, const u8* r) {
  const ChannelMachineData& md = p.ch.md;
  for (u32 k = 0; k < r[2] && 3u + k < r[0]; ++k) {
    u8 code = r[3 + k];
    u8 group = code < 128 ? md.groupOfG(code) : NONE;
    if (group < kGroupCount) p.w.activeCodes[group] = code;
    if (group == p.motionGroup) p.motion = code;
    if (group == p.compensationGroup) p.compensation = code;
    if (group < kGroupCount && group == md.groupOfG(50)) p.scaling = code;
    if (IsSlotActivator(md, code)) p.w.flags |= W_SLOT_CODE;
  }
  // The record itself is kept by TakeRecord after this returns, so this offset is where it lands
  // in out.
  p.gRecord = p.outLength;
  p.hasGRecord = true;
}

// A reference return clears every preset row, and makes MachineCoordinates leave its axis values
// without offsets.
void ReferenceReturn(Prepared& p) {
  p.refReturn = true;
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    if (p.ch.md.offsetSlotFlags(s) & SLOT_PRESET)
      for (u32 a = 0; a < kAxisCount; ++a) p.w.slotRows[s][a] = 0;
}

// Records 0-73: programmed values are taken out, scale and centre data kept.
void TakeAxisRecord(Prepared& p, const u8* r) {
  // The type encodes kind * 10 + axis: e.g. 23 is an offset increment on axis 3 and 41 an
  // arc-centre value on axis 1. A record naming an axis past the last is neither taken nor kept.
  u8 a = r[1] % 10;
  if (a >= kAxisCount) return;
  u8 kind = r[1] / 10;
  if (kind == 1 || kind == 2) {  // offset value or increment: [slot][i32]
    // Offset records need [slot][i32], at least seven bytes, and a valid slot; otherwise they are
    // neither taken nor kept.
    if (r[0] < 7 || r[2] >= kOffsetSlotCount) return;
    p.offsetMask |= static_cast<u8>(1u << a);
    if (kind == 2) p.incrementMask |= static_cast<u8>(1u << a);
    else p.incrementMask &= static_cast<u8>(~(1u << a));
    p.offsetSlot[a] = r[2];
    p.offsetValue[a] = plat::GetI32(r + 3);
    return;
  }
  i32 v = plat::GetI32(r + 2);
  switch (kind) {
    case 0:
      p.axis[a] = v;
      p.axisMask |= static_cast<u8>(1u << a);
      // lastEnd holds the programmed, untransformed value; Rotate falls back on it for a plane
      // axis the block leaves out.
      p.w.lastEnd[a] = v;
      return;
    case 4:
      p.param[a] = v;
      p.paramMask |= static_cast<u8>(1u << a);
      return;
    // Scale centre, scale factor and rotation centre update the working block and, unlike kinds
    // 0-4, stay in the list.
    case 5: p.w.scaleCentre[a] = v; break;
    case 6: p.w.scaleFactor[a] = v; break;
    case 7: p.w.rotationCentre[a] = v; break;
    default: break;
  }
  Keep(p, r);
}

void TakeRecord(Prepared& p, const u8* r) {
  u8 type = r[1];
  u8 fixed = brec_FixedLength(type);
  // Records shorter than their fixed length, or under three bytes, pass through unread.
  if ((fixed != 0 && r[0] < fixed) || r[0] < 3) return Keep(p, r);
  if (type < BREC_EVENT) return TakeAxisRecord(p, r);
  switch (type) {
    // Dropped because ArcCentre collects a fresh radius from the machine-coordinate centre.
    case BREC_ARC_RADIUS: return;  // recomputed
    case BREC_EVENT:
      if (r[2] == EVT_REFERENCE_RETURN) ReferenceReturn(p);
      if (r[2] == EVT_PROJECT_ENTER) p.w.flags |= W_PROJECT;
      if (r[2] == EVT_PROJECT_RETURN) p.w.flags &= ~W_PROJECT;
      break;
    case BREC_SLOT_VALUE:
      if (r[2] < kOffsetSlotCount) p.w.slotValues[r[2]] = plat::GetI32(r + 3);
      break;
    case BREC_GCODES: TakeGCodes(p, r); break;
    case BREC_TOOL: SelectTool(p, r); break;
    case BREC_AXIS_SIGNS: std::memcpy(p.w.axisSigns, r + 2, kAxisCount); break;
    case BREC_PLANE: std::memcpy(p.w.planeAxes, r + 2, kAxisCount); break;
    // An earlier stage's error passes on unchanged: errorPending skips the transform steps, and
    // the flag stops the stage after this list.
    case BREC_ERROR:
      p.w.flags |= W_ERROR_PASSED;
      p.errorPending = true;
      break;
    case BREC_BLOCK_NO:
      Keep(p, r);
      // Set after the block-number record is kept, so a truncated list still carries the block
      // number.
      p.afterBlockNumber = p.outLength;
      return;
    default: break;
  }
  Keep(p, r);
}

bool Failed(const Prepared& p) { return p.error != 0 || p.errorPending; }

// Step 3.
void CheckFirstMove(Prepared& p) {
  if (Failed(p) || !p.axisMask) return;
  WorkingBlock& w = p.w;
  u8 options = p.ch.md.dialectOptions(5);
  if ((options & 0x20) && (w.flags & W_LENGTH_OFFSET)) {
    bool exact = p.axisMask == (p.ch.md.axisMask() & 0x07);
    if (p.motion != 0 || ((w.flags & W_NO_MOVE_YET) && !exact)) p.error = kErrFirstMove;
    w.flags &= ~(W_LENGTH_OFFSET | W_NO_MOVE_YET);
  }
  if ((options & 0x40) && (w.flags & W_SLOT_CODE)) {
    if (p.motion != 0 && !p.error) p.error = kErrFirstMove;
    w.flags &= ~W_SLOT_CODE;
  }
}

// Opposite sense pairs: G2/G3, G12/G13 and G41/G42; any other code is returned unchanged.
u8 Swapped(u8 code) {
  switch (code) {
    case 2: return 3;
    case 3: return 2;
    case 12: return 13;
    case 13: return 12;
    case 41: return 42;
    case 42: return 41;
    default: return code;
  }
}

// Step 4: one mirrored (or negatively scaled) plane axis reverses the sense
// of arcs and of the compensation side.
void SwapSenses(Prepared& p) {
  // Nothing to swap when the block is no arc and compensation is G40.
  if (!IsArc(p.motion) && p.compensation == 40) return;
  u32 reversed = 0;
  for (u32 i = 0; i < 2; ++i) {
    u8 a = p.w.planeAxes[i];
    if (a >= kAxisCount) continue;
    // An axis sign other than -1 counts as mirrored here, as in Mirror. A negative scale factor
    // under G51 counts too. Two reversed plane axes cancel out, so only exactly one swaps.
    if (p.w.axisSigns[a] != -1 || (p.scaling == 51 && p.w.scaleFactor[a] < 0)) ++reversed;
  }
  if (reversed != 1) return;
  p.motion = Swapped(p.motion);
  p.compensation = Swapped(p.compensation);
  if (!p.hasGRecord) return;
  u8* g = p.out + p.gRecord;
  // The kept G-code record is rewritten as well, so later stages see the same sense as motion and
  // compensation.
  for (u32 k = 0; k < g[2] && 3u + k < g[0]; ++k) {
    u8 group = p.ch.md.groupOfG(g[3 + k]);
    if (group == p.motionGroup || group == p.compensationGroup) g[3 + k] = Swapped(g[3 + k]);
  }
}

// Step 5.
void StartCompensation(Prepared& p) {
  ChannelRecord& ch = p.ch;
  // Runs before MachineCoordinates, so lastMachineEnd is still the previous block's end, i.e.
  // where compensation starts. If the queue cannot be linked, the block goes on uncompensated.
  if (p.compensation == 40 || p.compensation == NONE || p.w.toolRadius <= 0) return;
  if (!nc_QueueInsertAtHead(&ch.prepareQueue, &ch.compensationQueue, kCompensationQueueLimit)) return;
  ch.stageFlags |= STAGE_COMPENSATION;
  trc_InitCompensation(p.w.toolRadius, p.w.lastMachineEnd, p.w.planeAxes, p.w.toolKind, p.motion, p.compensation);
}

// A coordinate beyond the i32 range is the block's range error, never wrapped.
void SetChecked(Prepared& p, i32& v, f64 result) {
  if (FitsI32(result)) v = static_cast<i32>(result);
  else if (!p.error) p.error = CERR_RANGE;
}

void SetChecked(Prepared& p, i32& v, i64 result) { SetChecked(p, v, static_cast<f64>(result)); }

// Works in polar form: the angle is normalised to [0, 2π) and advanced, and the results truncate
// toward zero. E.g. (10, 0) about (0, 0) by 90000 gives (0, 10), since cos yields about 6e-16.
void RotatePoint(Prepared& p, i32& x, i32& y, i32 cx, i32 cy, f64 radians) {
  f64 dx = static_cast<f64>(x) - cx, dy = static_cast<f64>(y) - cy;
  f64 r = std::sqrt(dx * dx + dy * dy);
  f64 angle = geo_VectorAngle(dy, dx);
  if (angle < 0) angle += 2 * kPi;
  angle += radians;
  SetChecked(p, x, std::trunc(r * std::cos(angle)) + cx);
  SetChecked(p, y, std::trunc(r * std::sin(angle)) + cy);
}

void Rotate(Prepared& p) {
  WorkingBlock& w = p.w;
  i32 angle = path_ComputeRotationAngle(w.slotValues, w.activeCodes, p.channel);
  u8 a = w.planeAxes[0], b = w.planeAxes[1];
  if (angle == 0 || !p.axisMask || a >= kAxisCount || b >= kAxisCount) return;
  // Thousandths of a degree to radians: 90000 gives π/2.
  f64 radians = angle * kPi / 180.0 / 1000.0;
  if (!Programs(p.axisMask, a)) p.axis[a] = w.lastEnd[a];
  if (!Programs(p.axisMask, b)) p.axis[b] = w.lastEnd[b];
  RotatePoint(p, p.axis[a], p.axis[b], w.rotationCentre[a], w.rotationCentre[b], radians);
  // Both plane axes are now programmed, since rotation generally moves both.
  p.axisMask |= static_cast<u8>((1u << a) | (1u << b));
  if (IsArc(p.motion) && Programs(p.paramMask, a) && Programs(p.paramMask, b))
    RotatePoint(p, p.param[a], p.param[b], w.rotationCentre[a], w.rotationCentre[b], radians);
}

// Example: v 150, centre 50, factor 150000 (1.5) gives 100 * 1.5 + 50 = 200.
void ScalePoint(Prepared& p, i32& v, i32 centre, f64 f) {
  SetChecked(p, v, std::trunc((static_cast<f64>(v) - centre) * f) + centre);
}

void Scale(Prepared& p) {
  if (p.scaling != 51) return;
  const u8 options = p.ch.md.dialectOptions(6);
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Dialect byte 6: bit a exempts axis a, and bit 0x10 << a exempts it only while a projection
    // is active.
    if ((options & (1u << a)) || ((p.w.flags & W_PROJECT) && (options & (0x10u << a)))) continue;
    f64 f = p.w.scaleFactor[a] / 100000.0;
    // With dialect byte 3 bit 0x08, programmed offset values scale too, about zero rather than the
    // centre.
    if ((p.ch.md.dialectOptions(3) & 0x08) && Programs(p.offsetMask, a))
      SetChecked(p, p.offsetValue[a], std::trunc(p.offsetValue[a] * f));
    if (Programs(p.axisMask, a)) ScalePoint(p, p.axis[a], p.w.scaleCentre[a], f);
    if (IsArc(p.motion) && Programs(p.paramMask, a)) ScalePoint(p, p.param[a], p.w.scaleCentre[a], f);
  }
}

// Mirrors about zero on every mirrored axis, programmed or not; unprogrammed values are not
// emitted. Negating INT32_MIN is a range error.
void Mirror(Prepared& p) {
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (p.w.axisSigns[a] == -1) continue;
    SetChecked(p, p.axis[a], -i64{p.axis[a]});
    SetChecked(p, p.param[a], -i64{p.param[a]});
  }
}

void ApplyOffsetRecords(Prepared& p) {
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (!Programs(p.offsetMask, a)) continue;
    i32& row = p.w.slotRows[p.offsetSlot[a]][a];
    // An increment adds to the stored row and any other offset value replaces it. The row persists
    // in the working block and applies in this block's own total.
    SetChecked(p, row, Programs(p.incrementMask, a) ? i64{row} + p.offsetValue[a] : i64{p.offsetValue[a]});
    u8 payload[5] = {p.offsetSlot[a]};
    plat::PutI32(payload + 1, row);
    Collect(p, static_cast<u8>(BREC_OFFSET_VALUE + a), payload, 5);
  }
}

// Step 6.
void Transform(Prepared& p) {
  // The order matters: rotation acts on programmed coordinates, then scaling, then mirroring.
  if (Failed(p) || !(p.axisMask | p.paramMask | p.offsetMask)) return;
  Rotate(p);
  Scale(p);
  Mirror(p);
  ApplyOffsetRecords(p);
}

// Step 7.
void TotalOffset(Prepared& p) {
  WorkingBlock& w = p.w;
  u16 error = path_ComputeTotalOffsets(w.totalOffset, w.slotRows, w.offsetKind, w.firstOffsetNumber,
                                       w.secondOffsetNumber, w.activeCodes, w.planeAxes, p.channel);
  // Runs even after a failure, but keeps the first error. On error the previous totalOffset stays,
  // since the total is not written.
  if (error && !Failed(p)) p.error = error;
  // Without an X axis there is no turning centre to report; the output stage
  // raises the configuration alarm if the cutting speed needs one.
  int x = link_FindAxisIndex('X', p.channel);
  if (x >= 0 && x < static_cast<int>(kAxisCount)) CollectI32(p, BREC_SPEED_X_POSITION, w.totalOffset[x]);
}

// Step 8.2: centre in machine coordinates and the radius from the start.
void ArcCentre(Prepared& p) {
  WorkingBlock& w = p.w;
  u8 a = w.planeAxes[0], b = w.planeAxes[1];
  // Both plane axes are needed. After the centre values are shifted, any centre set other than
  // exactly those two axes is kArcCentre.
  if (a >= kAxisCount || b >= kAxisCount) {
    p.error = kErrArcCentre;
    return;
  }
  for (u8 axis : {a, b}) {
    if (!Programs(p.paramMask, axis) || p.error) continue;
    SetChecked(p, p.param[axis], i64{p.param[axis]} + w.totalOffset[axis]);
    CollectI32(p, static_cast<u8>(BREC_AXIS_LEAD + axis), p.param[axis]);
  }
  if (p.paramMask != ((1u << a) | (1u << b))) {
    p.error = kErrArcCentre;
    return;
  }
  auto end = [&](u8 axis) { return Programs(p.axisMask, axis) ? p.axis[axis] : w.lastMachineEnd[axis]; };
  // lastMachineEnd is still the start, because MachineCoordinates updates it only after this. An
  // end axis the block leaves out stays at the start value.
  f64 r1 = std::hypot(static_cast<f64>(w.lastMachineEnd[a]) - p.param[a], static_cast<f64>(w.lastMachineEnd[b]) - p.param[b]);
  f64 r2 = std::hypot(static_cast<f64>(end(a)) - p.param[a], static_cast<f64>(end(b)) - p.param[b]);
  if (std::fabs(r1 - r2) > p.ch.md.arcTolerance()) {
    p.error = kErrArcRadius;
    return;
  }
  // Rounded half up, e.g. 12.5 gives 13; start (0, 0), centre (10, 0) and end (20, 0) give R10.
  CollectI32(p, BREC_ARC_RADIUS, static_cast<i32>(std::floor(r1 + 0.5)));
}

// Step 8.
void MachineCoordinates(Prepared& p) {
  if (Failed(p) || !p.axisMask) return;
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (!Programs(p.axisMask, a)) continue;
    if (!p.refReturn) SetChecked(p, p.axis[a], i64{p.axis[a]} + p.w.totalOffset[a]);
    if (p.error) return;
    CollectI32(p, static_cast<u8>(BREC_AXIS + a), p.axis[a]);
  }
  if (IsArc(p.motion)) ArcCentre(p);
  if (p.error) return;
  // Updated only when every step succeeded, so a failed block leaves the previous end for the next
  // one.
  for (u32 a = 0; a < kAxisCount; ++a)
    if (Programs(p.axisMask, a)) p.w.lastMachineEnd[a] = p.axis[a];
}

// Steps 9 and 10: the list that leaves, in a block of its final size.
u8* FinishList(Prepared& p) {
  // On error the list is cut back to its block number, and the collected records are replaced by
  // one error record: [u16 error][u16 0][u8 0].
  if (p.error) {
    p.w.flags |= W_ERROR_PASSED;
    p.outLength = p.afterBlockNumber;
    p.collectedLength = 0;
    u8 payload[5];
    plat::PutU16(payload, p.error);
    plat::PutU16(payload + 2, 0);
    payload[4] = 0;
    Collect(p, BREC_ERROR, payload, 5);
  }
  // Two bytes more for the end record. The caller owns the new array.
  u32 length = p.outLength + p.collectedLength + 2;
  u8* list = new (std::nothrow) u8[length];
  if (!list) return nullptr;
  std::memcpy(list, p.out, p.outLength);
  std::memcpy(list + p.outLength, p.collected, p.collectedLength);
  list[length - 2] = 2;
  list[length - 1] = BREC_END;
  return list;
}

// One list from prepareQueue; false when the stage stops for this tick.
bool PrepareList(ChannelRecord& ch, u8 channel) {
  // The caller guarantees the queue is not empty.
  BlockQueueNode* node = nc_QueuePop(&ch.prepareQueue);
  WorkingBlock& w = ch.workingBlock;
  // Step 1: the active codes are normalised before the modal states below are read from them.
  nc_NormaliseModalCodes(w.activeCodes, nullptr, channel);  // 1.
  const ChannelMachineData& md = ch.md;
  u8 mg = md.groupOfG(0), cg = md.groupOfG(40), sg = md.groupOfG(50);
  auto active = [&](u8 g) { return g < kGroupCount ? w.activeCodes[g] : NONE; };
  u32 length = brec_ListLength(node->list);
  u8* out = new (std::nothrow) u8[length];
  if (!out) {
    nc_FreeNode(node);
    alm_RaiseSystemAlarm(PATH_NO_MEMORY, channel);
    return false;
  }
  // Motion, compensation and scaling start as the active codes of the groups of G0, G40 and G50;
  // the list's own G-code records then override them.
  Prepared p{ch, channel, w, active(mg), active(cg), active(sg), mg, cg, out};
  for (const u8* r = node->list; !brec_IsEnd(r); r = brec_Next(r)) TakeRecord(p, r);  // 2.
  CheckFirstMove(p);      // 3.
  SwapSenses(p);          // 4.
  StartCompensation(p);   // 5.
  Transform(p);           // 6.
  TotalOffset(p);         // 7.
  MachineCoordinates(p);  // 8.
  u8* list = FinishList(p);  // 9., 10.
  // The scratch buffer goes in every case; on success the node takes the new list in place of its
  // old one.
  delete[] out;
  if (!list) {
    nc_FreeNode(node);
    alm_RaiseSystemAlarm(PATH_NO_MEMORY, channel);
    return false;
  }
  delete[] node->list;
  node->list = list;
  nc_QueuePush(ch.prepareQueue.next, node);  // 11.
  return true;
}

}  // namespace

void path_RunPrepareStage() {
  ChannelRecord& ch = *g_interpChannel;
  u8 channel = g_interpChannelIndex;
  // Stops after a list that carried or raised an error (the flag stays set in the working block),
  // when no list waits, or when the next queue is at its limit.
  while (!(ch.workingBlock.flags & W_ERROR_PASSED) && ch.prepareQueue.count > 0 &&
         ch.prepareQueue.next->count < ch.prepareQueue.next->limit) {
    if (!PrepareList(ch, channel)) return;
  }
}
