// The "@" codes that read the state of the control into R parameters and
// change the tool table and the zero offsets.
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/nc/block_executor.h"
#include "control/nc/language.h"
#include "control/nc/rparam_work.h"
#include "control/path/prep_stage.h"
#include "control/shell/util.h"

namespace {

// Tool numbers run from 0 to this value inclusive, so the tool table is addressed with 101 rows
// (ToolSlot and WriteTool).
constexpr u32 kToolMax = 100;
// Bit numbers in the machine data's diameterWordBits: a length of that kind counts as a diameter
// only when its bit is set there and the axis is a diameter axis.
enum LengthKind : u32 { LK_POSITION = 1, LK_OFFSET = 3, LK_OFFSET_INC = 4 };

// g_par.ch is set at the start of each parameter call, so these helpers are valid only while a
// block is being processed.
ChannelRecord& Ch() { return *g_par.ch; }
const TranslatorState& Tx() { return Ch().translator; }
// With bit 0x02 of stateBits set, the readers below take the channel record's own values;
// otherwise they take the translator's values for the block being read ahead.
bool InReset() { return Ch().stateBits & 0x02; }

// 70 only when the parameter processing's modal G of the group that holds G70 is 70; a missing
// group (255) also gives 71, and the result is passed as the unit to the util conversions.
int Unit() {
  u8 group = nc_GroupOfG(70, g_par.channel);
  return group != 255 && par_State().parG[group] == 70 ? 70 : 71;
}

// Both bits must be set: for axis 0 and LK_OFFSET, bit 0 of diameterAxes and bit 3 of
// diameterWordBits.
bool Diameter(u32 axis, u32 kind) {
  return ((Ch().md.diameterAxes() >> axis) & 1) && ((Ch().md.diameterWordBits() >> kind) & 1);
}

f64 LengthOut(i32 v, u32 axis, u32 kind) { return util_LengthFromInternal(v, Unit(), Diameter(axis, kind)); }

// Integer operand in [lo, hi]; else error 192.
bool Int(f64 v, i64 lo, i64 hi, u32* out) {
  // par_ToInt truncates toward zero, so 2.9 gives 2 and -0.5 gives 0; the i64 is narrowed to u32
  // keeping its low 32 bits, which WriteTool turns back into i32 for negative raw values.
  i64 i = 0;
  if (!par_ToInt(v, lo, hi, &i)) {
    par_CodeError(PERR_OPERAND_VALUE);
    return false;
  }
  *out = static_cast<u32>(i);
  return true;
}

// The operand counts axes from 1, the result from 0: W = 3 gives axis 2.
bool Axis(f64 v, u32* axis) {
  if (!Int(v, 1, kAxisCount, axis)) return false;
  --*axis;
  return true;
}

// Channel operand: 0 the channel being interpreted, n the channel n - 1.
bool Channel(f64 v) {
  // The operand only has to name the channel being processed: 0 or its 1-based number; any other
  // channel is refused with 192, and nothing is returned because every reader uses g_par.ch
  // anyway.
  u32 n = 0;
  if (!Int(v, 0, kChannelCount, &n)) return false;
  if (n == 0 || (n - 1 < chn_ChannelCount() && g_channelTable[n - 1] == g_par.ch)) return true;
  par_CodeError(PERR_OPERAND_VALUE);
  return false;
}

// The internal value of a length; 192 when it does not fit a stored word.
bool LengthIn(f64 value, bool diameter, i32* out) {
  // The range check uses its own scaling, 10000 per unit (5000 for a diameter) times 25.4 in G70:
  // 1.5 in G71 as a radius gives 15000, as a diameter 7500; the stored word itself comes from
  // util_LengthToInternal.
  f64 internal = value * (diameter ? 5000.0 : 10000.0) * (Unit() == 70 ? 25.4 : 1.0);
  i64 unused = 0;
  if (!par_ToInt(internal, INT32_MIN + 1, INT32_MAX - 1, &unused)) {
    par_CodeError(PERR_OPERAND_VALUE);
    return false;
  }
  *out = util_LengthToInternal(value, Unit(), diameter);
  return true;
}

// ---- Positions ---------------------------------------------------------------

void Position(const char* code) {
  u32 r = 0, axis = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Axis(w, &axis)) return;
  i32 v = 0;
  if (code[2] == '6')
    v = InReset() ? Ch().positionOffset[axis] : Tx().totalOffset[axis];
  else if (code[2] == '0')
    v = InReset() ? Ch().workPosition[axis] : Tx().position[axis];
  else if (code[2] == '1')
    v = InReset() ? Ch().machinePosition[axis] : Tx().position[axis] + Tx().totalOffset[axis];
  else
    v = Tx().positionCopy[axis];
  (void)par_Store(r, LengthOut(v, axis, LK_POSITION));
}

// ---- Tool table ----------------------------------------------------------------

bool ToolDiameter(u32 column, u32 tool) {
  static constexpr u8 kBit[9] = {0, 8, 0, 11, 9, 0, 11, 10, 0};
  u16 bits = Ch().md.diameterWordBits();
  if (column == 3 || column == 6) return (bits >> 11) & 1;
  if (column != 1 && column != 4 && column != 7) return false;
  u8 kind = Ch().sd.toolKind(tool);
  if (!(Ch().md.dialectOptions(0) & 0x10) && !(kind >= 1 && kind <= 9)) return false;
  int x = link_FindAxisIndex('X', g_par.channel);
  return x >= 0 && x < static_cast<int>(kAxisCount) && ((Ch().md.diameterAxes() >> x) & 1) && ((bits >> kBit[column]) & 1);
}

// W1 0, tool W2 0-100, selector W3 0-9.
bool ToolSlot(const f64* w, u32* tool, u32* select) {
  u32 zero = 0;
  return Int(w[0], 0, 0, &zero) && Int(w[1], 0, kToolMax, tool) && Int(w[2], 0, 9, select);
}

// Selector 0 gives column 0 raw, 1 the tool kind, and 2-9 column selector-1 converted as a length,
// e.g. selector 4 reads column 3, a diameter when word bit 11 is set.
void ReadTool(const char*) {
  u32 r = 0, tool = 0, select = 0;
  f64 w[3] = {};
  if (!par_ReadOperands("RWWW", &r, w) || !ToolSlot(w, &tool, &select)) return;
  f64 v = select == 0   ? Ch().sd.ToolTable(0, tool)
          : select == 1 ? Ch().sd.toolKind(tool)
                        : util_LengthFromInternal(Ch().sd.ToolTable(select - 1, tool), Unit(),
                                                  ToolDiameter(select - 1, tool));
  (void)par_Store(r, v);
}

// Update bits 68-71 are the same bits OffsetChanged sets as 68 + axis, here all four at once.
void ToolChanged() {
  for (u32 bit = 68; bit <= 71; ++bit) nc_SetUpdateBit(Ch(), bit);
  nc_ApplyOffsetChange(g_par.channel);
}

// @420 sets and @423 adds; the sum is formed in i64 and refused with 192 outside the i32 range,
// storing nothing and skipping the refresh; e.g. adding 0.5 (G71, radius) to a column holding
// 20000 stores 25000.
void WriteTool(const char* code) {
  u32 tool = 0, select = 0;
  f64 w[4] = {};
  u32 zero = 0;
  if (!par_ReadOperands("WWWW", nullptr, w) || !Int(w[0], 0, 0, &zero) || !Int(w[1], 0, kToolMax, &tool)) return;
  // A wrong selector still refreshes, which then finds nothing changed.
  if (!Int(w[2], 0, 9, &select)) return ToolChanged();
  bool add = code[2] == '3';
  ChannelSettingData& sd = Ch().sd;
  if (select == 1) {
    u32 kind = 0;
    // The kind is a byte: with @423 the current kind is added first and the sum must stay within
    // 0-255.
    if (!Int(w[3] + (add ? sd.toolKind(tool) : 0), 0, 255, &kind)) return;
    sd.setToolKind(tool, static_cast<u8>(kind));
  } else {
    // Selector 1 never reaches here, so selectors 2-9 address columns 1-8 and selector 0 writes
    // column 0 as a raw integer.
    u32 column = select == 0 ? 0 : select - 1;
    i32 v = 0;
    if (select == 0) {
      u32 i = 0;
      if (!Int(w[3], INT32_MIN, INT32_MAX, &i)) return;
      v = static_cast<i32>(i);
    } else if (!LengthIn(w[3], ToolDiameter(column, tool), &v)) {
      return;
    }
    i64 sum = static_cast<i64>(v) + (add ? sd.ToolTable(column, tool) : 0);
    if (sum < INT32_MIN || sum > INT32_MAX) return par_CodeError(PERR_OPERAND_VALUE);
    sd.setToolTable(column, tool, static_cast<i32>(sum));
  }
  ToolChanged();
}

// ---- Zero offsets ----------------------------------------------------------------

bool Slot(f64 w, u8 kindBits, u32* slot) {
  u32 n = 0;
  if (!Int(w, 1, kOffsetSlotCount, &n)) return false;
  int s = path_FindOffsetSlot(n, kindBits, g_par.channel);
  if (s < 0) {
    par_CodeError(PERR_OPERAND_VALUE);
    return false;
  }
  *slot = static_cast<u32>(s);
  return true;
}

// Dialect option 3 bit 0x10 flips the sign of shifts both when @331 reads them and when @432
// writes them.
bool ShiftNegated() { return Ch().md.dialectOptions(3) & 0x10; }

// @330 reads an offset with W3 choosing the first (0) or second (1) table; @331 reads a shift with
// three operands, so `which` stays 0 and the first table is read.
void ReadOffset(const char* code) {
  u32 r = 0, slot = 0, axis = 0, which = 0;
  f64 w[3] = {};
  bool shift = code[2] == '1';
  if (!par_ReadOperands(shift ? "RWW" : "RWWW", &r, w) || !Slot(w[0], shift ? 0x10 : 0x08, &slot) ||
      !Axis(w[1], &axis) || (!shift && !Int(w[2], 0, 1, &which)))
    return;
  i32 v = which ? Ch().sd.zeroOffsets2(slot, axis) : Ch().sd.zeroOffsets(slot, axis);
  f64 length = LengthOut(v, axis, LK_OFFSET);
  (void)par_Store(r, shift && ShiftNegated() ? -length : length);
}

// One update bit per axis from 68 upward, then the channel re-applies its offsets.
void OffsetChanged(u32 axis) {
  nc_SetUpdateBit(Ch(), 68 + axis);
  nc_ApplyOffsetChange(g_par.channel);
}

// @430 sets and @431 adds; the add uses length kind 4 for the diameter test, the set kind 3, and
// an out-of-range i32 sum is refused with 192 before anything is written.
void WriteOffset(const char* code) {
  u32 slot = 0, axis = 0, which = 0;
  f64 w[4] = {};
  if (!par_ReadOperands("WWWW", nullptr, w) || !Slot(w[0], 0x08, &slot) || !Axis(w[1], &axis)) return;
  if (!Int(w[2], 0, 1, &which)) return OffsetChanged(axis);
  bool add = code[2] == '1';
  i32 v = 0;
  if (!LengthIn(w[3], Diameter(axis, add ? LK_OFFSET_INC : LK_OFFSET), &v)) return;
  ChannelSettingData& sd = Ch().sd;
  i64 old = add ? (which ? sd.zeroOffsets2(slot, axis) : sd.zeroOffsets(slot, axis)) : 0;
  i64 sum = old + v;
  if (sum < INT32_MIN || sum > INT32_MAX) return par_CodeError(PERR_OPERAND_VALUE);
  if (which)
    sd.setZeroOffsets2(slot, axis, static_cast<i32>(sum));
  else
    sd.setZeroOffsets(slot, axis, static_cast<i32>(sum));
  OffsetChanged(axis);
}

// The shift is written unchecked against the old value into three copies: setting data, the
// translator's offsetValues and the working block's slotRows, and the sign is flipped before
// conversion when ShiftNegated holds.
void WriteShift(const char*) {
  u32 slot = 0, axis = 0;
  f64 w[3] = {};
  if (!par_ReadOperands("WWW", nullptr, w) || !Slot(w[0], 0x10, &slot) || !Axis(w[1], &axis)) return;
  i32 v = 0;
  if (!LengthIn(ShiftNegated() ? -w[2] : w[2], Diameter(axis, LK_OFFSET), &v)) return;
  Ch().sd.setZeroOffsets(slot, axis, v);
  Ch().translator.offsetValues[slot][axis] = v;
  Ch().workingBlock.slotRows[slot][axis] = v;
  OffsetChanged(axis);
}

// The offset changes with the execution of the block: a record for the
// translator {axis, slot, value}.
void OffsetItem(const char* code) {
  u32 slot = 0, axis = 0;
  f64 w[3] = {};
  if (!par_ReadOperands("WWW", nullptr, w) || !Slot(w[0], 0x10, &slot) || !Axis(w[1], &axis)) return;
  bool add = code[2] == '4';
  i32 v = 0;
  if (!LengthIn(w[2], Diameter(axis, add ? LK_OFFSET_INC : LK_OFFSET), &v)) return;
  u8 payload[6] = {static_cast<u8>(axis), static_cast<u8>(slot)};
  plat::PutI32(payload + 2, v);
  (void)par_AppendItem(add ? 102 : 101, payload, sizeof payload);
}

// ---- Channel state -----------------------------------------------------------------

void ActiveCode(const char* code) {
  u32 r = 0, group = 0;
  f64 w[2] = {};
  if (!par_ReadOperands("RWW", &r, w) || !Channel(w[0]) || !Int(w[1], 0, kGroupCount - 1, &group)) return;
  bool g = code[2] == 'b';
  const u8* active = g ? (InReset() ? Ch().activeG : Tx().activeG) : (InReset() ? Ch().activeG2 : Tx().activeG2);
  u8 a = active[group];
  f64 v = g ? (a < 128 ? Ch().gNumberOfIndex[a] : 65535) : a;
  (void)par_Store(r, v);
}

// The channel index is stored counting from 1.
void ChannelIndex(const char*) {
  u32 r = 0;
  if (par_ReadOperands("R", &r, nullptr)) (void)par_Store(r, g_par.channel + 1.0);
}

// The spindle operand is range-checked; the value is the channel's gear stage plus one.
void GearStage(const char*) {
  u32 r = 0, spindle = 0;
  f64 w = 0;
  if (par_ReadOperands("RW", &r, &w) && Int(w, 0, kAxisCount, &spindle))
    (void)par_Store(r, Ch().sd.gearStage() + 1.0);
}

// Two consecutive parameters are written, so r is limited to 998; the first is 1 when the default
// G of G71's group is 71 (else 0.03937), the second 2 when any axis is a diameter axis (else 1).
void UnitInfo(const char*) {
  u32 r = 0;
  if (!par_ReadOperands("R", &r, nullptr)) return;
  if (r > 998) return par_SetError(PERR_OPERAND_FORM, g_par.codeColumn);
  u8 group = nc_GroupOfG(71, g_par.channel);
  bool metric = group != 255 && Ch().sd.defaultG(group) == 71;
  (void)par_Store(r, metric ? 1.0 : 0.03937);
  (void)par_Store(r + 1, Ch().md.diameterAxes() ? 2.0 : 1.0);
}

// Only these numbers have answers; 157 gives 1230 when the low three bits of axisMask are all set,
// else 1130, and any other number is error 192.
void SystemValue(const char*) {
  u32 r = 0, n = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Int(w, 0, 99999, &n)) return;
  f64 v = 0;
  if (n >= 2520 && n <= 2523)
    v = 10000;
  else if (n == 19)
    v = 10;
  else if (n == 157)
    v = (Ch().md.axisMask() & 0x07) == 0x07 ? 1230 : 1130;
  else if (n == 4440)
    v = 100;
  else
    return par_CodeError(PERR_OPERAND_VALUE);
  (void)par_Store(r, v);
}

// Reads by number, each with its one accepted second operand (5011: 0-7).
void SystemBit(const char*) {
  u32 r = 0, n = 0, k = 0;
  f64 w[2] = {};
  if (!par_ReadOperands("RWW", &r, w) || !Int(w[0], 0, 99999, &n) || !Int(w[1], 0, 99999, &k)) return;
  u16 bits = Ch().md.diameterWordBits();
  // k5011[k] is the word bit read for number 5011: k = 2 reads bit 12, k = 0 answers 0 without
  // reading a bit.
  static constexpr u8 k5011[8] = {255, 3, 12, 8, 1, 2, 0, 1};
  // -1 marks that no number and operand pair matched; every matched case stores 0 or 1.
  f64 v = -1;
  if (n == 5002 && k == 4) {
    u8 group = nc_GroupOfG(70, g_par.channel);
    v = group != 255 && Ch().sd.defaultG(group) == 70;
  } else if (n == 5007 && k == 7) {
    v = (bits >> 11) & 1;
  } else if (n == 5011 && k <= 7) {
    v = k == 0 ? 0 : (bits >> k5011[k]) & 1;
  } else if (n == 5013 && k == 1) {
    v = nc_GetCodeGroup(95, g_par.channel) == 255;
  } else if ((n == 5400 && k == 3) || (n == 5560 && k == 5)) {
    v = 0;
  } else if (n >= 5720 && n <= 5723 && k == 1) {
    // Numbers 5720-5723 read the diameter bit of axes 0-3.
    v = (Ch().md.diameterAxes() >> (n - 5720)) & 1;
  }
  if (v < 0) return par_CodeError(PERR_OPERAND_VALUE);
  (void)par_Store(r, v);
}

// 2000-2003 give scaleFactor divided by 100000 (100000 reads as 1.0); 3120-3122 give the same
// entries converted as radius lengths.
void Scale(const char*) {
  u32 r = 0, n = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Int(w, 0, 99999, &n)) return;
  if (n >= 2000 && n <= 2003) return (void)par_Store(r, Tx().scaleFactor[n - 2000] / 100000.0);
  if (n >= 3120 && n <= 3122) return (void)par_Store(r, util_LengthFromInternal(Tx().scaleFactor[n - 3120], Unit(), 0));
  par_CodeError(PERR_OPERAND_VALUE);
}

// 5000 with k 0-2 always answers 1; for 5600-5602 with k 2 the answer is 0 when option bit b is
// set, or translator flag 0x02 and bit b + 4 are set: n = 5601 tests bits 1 and 5.
void DialectOption(const char*) {
  u32 r = 0, n = 0, k = 0;
  f64 w[2] = {};
  if (!par_ReadOperands("RWW", &r, w) || !Int(w[0], 0, 99999, &n) || !Int(w[1], 0, 99999, &k)) return;
  if (n == 5000 && k <= 2) return (void)par_Store(r, 1);
  if (n < 5600 || n > 5602 || k != 2) return par_CodeError(PERR_OPERAND_VALUE);
  u32 b = n - 5600;
  u8 options = Ch().md.dialectOptions(6);
  bool off = ((options >> b) & 1) || ((Tx().flags & 0x02) && ((options >> (b + 4)) & 1));
  (void)par_Store(r, off ? 0 : 1);
}

// 255 when no group holds gIndex.
u8 ParG(u32 gIndex) {
  u8 group = nc_GroupOfG(gIndex, g_par.channel);
  return group == 255 ? 255 : par_State().parG[group];
}

// Spindle speed (2), cutting speed (5) and feed (6) the read-ahead reached.
void SpeedAndFeed(const char* code) {
  u32 r = 0, k = 0;
  f64 w[2] = {};
  if (!par_ReadOperands("RWW", &r, w) || !Channel(w[0]) || !Int(w[1], 0, code[2] == '2' ? 4 : 0, &k)) return;
  bool css = ParG(96) == 96;
  f64 v = 0;
  if (code[2] == '2' && !css) v = util_SpeedFromInternal(Tx().speed, 97, Unit(), g_par.channel);
  if (code[2] == '5' && css) v = util_SpeedFromInternal(Tx().speed, 96, Unit(), g_par.channel);
  if (code[2] == '6') v = util_FeedFromInternal(Tx().feed, ParG(94), Unit(), g_par.channel);
  (void)par_Store(r, v);
}

// @363 gives the spindle positions setting divided by 1000, @364 the actual speed converted as a
// G97 value.
void Spindle(const char* code) {
  u32 r = 0, k = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Int(w, 0, kAxisCount, &k)) return;
  f64 v = code[2] == '3' ? Ch().sd.L(kset::L_spindlePositions) / 1000.0
                         : util_SpeedFromInternal(Ch().actualSpeed, 97, Unit(), g_par.channel);
  (void)par_Store(r, v);
}

// @34e reads from byte 4, @36e from byte 8 of the retained PLC data; the four bytes are read most
// significant first and stored signed: 00 00 01 00 gives 256.
void PlcRetain(const char* code) {
  u32 r = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Channel(w)) return;
  const u8* b = Ch().sd.plcRetain() + (code[1] == '4' ? 4 : 8);
  u32 v = (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | b[3];
  (void)par_Store(r, static_cast<i32>(v));
}

// Five parameters r..r+4 are written, so r may be at most 995; each plane axis is stored 1-based
// from its low seven bits (255 gives 0) and r+4 always receives 1.
void PlaneAxes(const char*) {
  u32 r = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Channel(w)) return;
  if (r + 5 > 1000) return par_SetError(PERR_OPERAND_FORM, g_par.codeColumn);
  const u8* plane = InReset() ? Ch().planeAxes : Tx().planeAxes;
  for (u32 i = 0; i < 4; ++i) (void)par_Store(r + i, plane[i] == 255 ? 0 : (plane[i] & 0x7F) + 1);
  (void)par_Store(r + 4, 1);
}

// 0xFFFF means no offset number and is stored as 0.
void OffsetNumber(const char*) {
  u32 r = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Channel(w)) return;
  u16 n = InReset() ? Ch().offsetNumber : Tx().offsetNumber2;
  (void)par_Store(r, n == 0xFFFF ? 0 : n);
}

// The second zero is stored only when the first was.
void AxisZero(const char*) {
  u32 r = 0, axis = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w) || !Axis(w, &axis)) return;
  if (par_Store(r, 0)) (void)par_Store(r + 1, 0);
}

void StateFlag(const char*) {
  u32 r = 0, k = 0;
  f64 w[2] = {};
  // The channel operand is checked, but the flags always come from the channel being processed.
  if (!par_ReadOperands("RWW", &r, w) || !Channel(w[0]) || !Int(w[1], 0, 7, &k)) return;
  const ChannelRecord& ch = Ch();
  switch (k) {
    case 0: (void)par_Store(r, ch.cycleFlags & 0x01); break;
    case 1: (void)par_Store(r, (ch.statusFlags & 0x100) != 0); break;
    case 2: (void)par_Store(r, (ch.statusFlags & 0x1000) != 0); break;
    case 3: case 4: case 5: (void)par_Store(r, ch.activeAxisSigns[k - 3] != 255); break;
    default: break;  // 6 and 7 leave R alone
  }
}

// One row of the dispatch table: the three characters after "@" and the handler that gets the
// whole code.
struct DataRow {
  char code[4];
  void (*run)(const char* code);
};

// Handlers shared by several rows pick their variant from code[1] or code[2], so a new row for an
// existing handler must use a character that handler tests.
constexpr DataRow kDataCodes[] = {
    {"336", Position},    {"360", Position},    {"361", Position},    {"362", Position},
    {"320", ReadTool},    {"420", WriteTool},   {"423", WriteTool},   {"330", ReadOffset},
    {"331", ReadOffset},  {"430", WriteOffset}, {"431", WriteOffset}, {"432", WriteShift},
    {"d43", OffsetItem},  {"d44", OffsetItem},  {"36b", ActiveCode},  {"36c", ActiveCode},
    {"372", ChannelIndex}, {"3e4", GearStage},  {"713", UnitInfo},    {"300", SystemValue},
    {"302", SystemBit},   {"310", Scale},       {"312", DialectOption}, {"342", SpeedAndFeed},
    {"345", SpeedAndFeed}, {"346", SpeedAndFeed}, {"363", Spindle},   {"364", Spindle},
    {"34e", PlcRetain},   {"36e", PlcRetain},   {"367", PlaneAxes},   {"36a", OffsetNumber},
    {"36d", AxisZero},    {"371", StateFlag},
};

}  // namespace

// The first three characters are compared, so a known code returns true even when its handler
// recorded an error; false lets the caller try the other families.
bool par_RunDataCode(const char* code) {
  for (const DataRow& row : kDataCodes) {
    if (std::strncmp(row.code, code, 3) != 0) continue;
    row.run(code);
    return true;
  }
  return false;
}
