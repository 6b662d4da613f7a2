// Third pass of the translator: axis values and geometry words, then the
// end-point completion, polar coordinates, the thread lead and the cycle call.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <numbers>

#include "control/nc/language.h"
#include "control/nc/reader.h"
#include "control/nc/translator.h"
#include "control/nc/translator_work.h"
#include "control/path/geometry.h"
#include "control/path/prep_stage.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace {

constexpr f64 kDegToRad = std::numbers::pi / 180.0;
// A scale factor whose magnitude reaches this value is refused.
constexpr i32 kScaleMax = 100000000;

// Motion codes 2, 3, 12 and 13 are the ones treated as arcs.
bool Circular(u8 motion) { return motion == 2 || motion == 3 || motion == 12 || motion == 13; }

// Checks whether v fits an i32 after truncation toward zero. The bounds lie one past each limit,
// so -2147483648.9 passes and truncates to INT32_MIN.
bool InRange(f64 v) { return v > -2147483649.0 && v < 2147483648.0; }

// Takes a per-axis slot; false (after error 131) when it is taken.
bool TakeSlot(Tx& x, u32 a, const char* word, bool allowG68 = false) {
  // A slot counts as taken when its type is not kNoRecord. A caller passing allowG68 may overwrite
  // a slot whose fromG68 flag is set.
  AxisSlot& s = x.b.axis[a];
  if (s.type != kNoRecord && !(allowG68 && s.fromG68)) {
    tx_Error(x, TERR_AXIS_TWICE, word);
    return false;
  }
  return true;
}

// SetSlot always clears fromG68 on the slot it writes.
void SetSlot(Tx& x, u32 a, u8 type, i32 value, u8 slot = 0) { x.b.axis[a] = AxisSlot{type, slot, value, false}; }

bool Add(Tx& x, const char* word, i32 a, i32 b, i32& out) {
  // The sum is formed in i64 so that two i32 values cannot overflow before the range check. out is
  // written only on success, so callers may pass one of the inputs as out.
  i64 sum = static_cast<i64>(a) + b;
  if (!InRange(static_cast<f64>(sum))) {
    tx_Error(x, TERR_SYNTAX, word);
    return false;
  }
  out = static_cast<i32>(sum);
  return true;
}

void CentreItem(Tx& x, u32 a, u8 firstItem, const char* word, i32 value) {
  // Centre words are accepted only on the two plane axes. The first plane axis gets firstItem, the
  // second gets firstItem + 1, and any other axis is an error.
  if (a == x.b.plane[0]) tx_AddContourItem(x, firstItem, value, word);
  else if (a == x.b.plane[1]) tx_AddContourItem(x, static_cast<u8>(firstItem + 1), value, word);
  else tx_Error(x, TERR_CENTRE_AXIS, word);
}

void ScaleEntry(Tx& x, u32 a, i32 v, const char* word) {
  // Scale records share leadType and leadValue with thread-lead words, so a lead and a scale
  // factor on the same axis in one block collide. The factor also goes into the translator state
  // at once.
  if (x.b.leadType[a] != kNoRecord) return tx_Error(x, TERR_SECOND_SCALE, word);
  x.b.leadType[a] = static_cast<u8>(BREC_SCALE_FACTOR + a);
  x.b.leadValue[a] = v;
  x.t.scaleFactor[a] = v;
}

void PoleWord(Tx& x, u32 a, const char* word, const char* value) {
  bool inc = tx_Incremental(x);
  // These checks run only on the block's first pole word. With no pole yet (255), an incremental
  // word is refused and an absolute one marks the pole as defined here. With a pole already set,
  // an absolute word resets both pole axes so this block defines them again.
  if (x.b.poleWords == 0) {
    if (x.t.poleAxes[0] == 255) {
      if (inc) return tx_Error(x, TERR_POLE_WORD, word);
      x.b.poleDefinedHere = true;
    } else if (!inc) {
      x.t.poleAxes[0] = x.t.poleAxes[1] = 255;
    }
  }
  // Pole words are limited to two per block, must be on plane axes, and may not repeat an axis.
  // Incremental words add to the stored pole coordinate and do not change poleAxes.
  if (x.b.poleWords >= 2 || (a != x.b.plane[0] && a != x.b.plane[1]))
    return tx_Error(x, TERR_POLE_WORD, word);
  if (x.b.poleWords == 1 && x.b.poleWordAxes[0] == a) return tx_Error(x, TERR_AXIS_TWICE, word);
  if (!inc) x.t.poleAxes[x.b.poleWords] = static_cast<u8>(a);
  x.b.poleWordAxes[x.b.poleWords++] = static_cast<u8>(a);
  i32 v = 0;
  if (!tx_Length(x, word, value, a, inc ? WK_AXIS_INC : WK_AXIS_ABS, v)) return;
  if (inc && !Add(x, word, v, x.t.poleCoordinate[a], v)) return;
  x.t.poleCoordinate[a] = v;
  x.b.poleGiven = x.b.axisWords = true;
}

void PolarAngleWord(Tx& x, const char* word, const char* value) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, true, v)) return;
  // fmod keeps the sign, so -370 becomes -10. An absolute word, or dialect bit 0x04, replaces the
  // angle and an incremental word adds to it. With no finite angle yet, the value is taken as it
  // is and, unless dialect bit 0x08 is set, marked relative. PolarEndPoint then adds the direction
  // of the current position.
  v = std::fmod(v, 360.0);
  if (!tx_Incremental(x) || (tx_Dialect(x, 2) & 0x04)) {
    x.t.polarAngle = v;
  } else if (std::isfinite(x.t.polarAngle)) {
    x.t.polarAngle += v;
  } else {
    x.t.polarAngle = v;
    if (!(tx_Dialect(x, 2) & 0x08)) x.b.angleRelative = true;
  }
  x.b.angleGiven = x.b.axisWords = true;
}

void OffsetWordOfSlot(Tx& x, u8 code, const char* word, const char* value) {
  bool increment = code >= WC_OFFSET_INC && code < WC_OFFSET_INC + 4;
  bool preset = code >= WC_PRESET && code < WC_PRESET + 4;
  // The code range selects increment, preset or plain value, and the axis is the code minus that
  // range's base. When no slot is active, the word is dropped without an error.
  u32 a = code - (increment ? WC_OFFSET_INC : preset ? WC_PRESET : WC_OFFSET_VALUE);
  if (!TakeSlot(x, a, word)) return;
  int s = preset ? path_FindActivePresetSlot(x.t.activeG) : path_FindActiveShiftSlot(x.t.activeG);
  if (s < 0) return;
  i32 v = 0;
  if (!tx_Length(x, word, value, a, increment ? WK_OFFSET_INC : WK_OFFSET_VALUE, v)) return;
  i32& stored = x.t.offsetValues[s][a];
  // An increment adds to the stored offset, but its record carries only the increment itself.
  if (increment) {
    if (!Add(x, word, stored, v, stored)) return;
    return SetSlot(x, a, static_cast<u8>(BREC_OFFSET_INCREMENT + a), v, static_cast<u8>(s));
  }
  // A preset adds (position - v) to the stored offset, negated under dialect bit 0x10. For
  // example, position 50000 with preset 20000 adds 30000. A plain value replaces the stored
  // offset, and the record carries the stored total.
  if (preset) {
    i32 d = 0;
    if (!Add(x, word, x.t.position[a], -v, d)) return;
    if (tx_Dialect(x, 3) & 0x10) d = -d;
    if (!Add(x, word, stored, d, stored)) return;
  } else {
    stored = v;
  }
  SetSlot(x, a, static_cast<u8>(BREC_OFFSET_VALUE + a), stored, static_cast<u8>(s));
}

void SlotValueWord(Tx& x, u8 code, const char* word, const char* value) {
  f64 v = 0;
  // The number is checked before the one-per-block rule, and v × 1000 must fit an i32.
  // WC_SLOT_VALUE sets the slot in thousandths; the other code adds to it.
  if (!tx_Decimal(x, word, value, true, v)) return;
  if (x.b.slotRecordSet) return tx_Error(x, TERR_SECOND_SLOT_VALUE, word);
  int s = path_FindActiveValueSlot(x.t.activeG);
  if (s < 0) return;
  if (!InRange(v * 1000.0)) return tx_Error(x, TERR_SYNTAX, word);
  i32 thousandths = util_ToThousandths(v);
  i32& stored = x.t.slotValue[s];
  if (code == WC_SLOT_VALUE) stored = thousandths;
  else if (!Add(x, word, stored, thousandths, stored)) return;
  x.b.slotRecordSet = true;
  x.b.slotRecordSlot = static_cast<u8>(s);
  x.b.slotRecordValue = stored;
}

void LengthWord(Tx& x, u8 code, const char* word, const char* value) {
  i32 v = 0;
  // Codes 0–3 are absolute axis words. Codes 4–7 are incremental and are made absolute against the
  // current position, so position 100000 plus 5000 records 105000 under the same axis record type.
  // Codes 8–11 are work-limit records and do not set axisWords. Higher codes are ignored.
  if (code <= 3) {
    if (TakeSlot(x, code, word) && tx_Length(x, word, value, code, WK_AXIS_ABS, v)) {
      SetSlot(x, code, code, v);
      x.b.axisWords = true;
    }
  } else if (code <= 7) {
    u32 a = code - 4u;
    if (TakeSlot(x, a, word) && tx_Length(x, word, value, a, WK_AXIS_INC, v) &&
        Add(x, word, x.t.position[a], v, v)) {
      SetSlot(x, a, static_cast<u8>(a), v);
      x.b.axisWords = true;
    }
  } else if (code <= 11) {
    u32 a = code - 8u;
    if (TakeSlot(x, a, word) && tx_Length(x, word, value, a, WK_NONE, v))
      SetSlot(x, a, static_cast<u8>(BREC_WORK_LIMIT + a), v);
  }
}

void ScaleCentreWord(Tx& x, u8 code, const char* word, const char* value) {
  // An incremental scale centre adds to the previous centre of that axis.
  bool inc = code >= WC_SCALE_CENTRE_INC;
  u32 a = code - (inc ? WC_SCALE_CENTRE_INC : WC_SCALE_CENTRE_ABS);
  i32 v = 0;
  if (!TakeSlot(x, a, word) || !tx_Length(x, word, value, a, WK_NONE, v)) return;
  if (inc && !Add(x, word, x.t.scaleCentre[a], v, v)) return;
  x.t.scaleCentre[a] = v;
  SetSlot(x, a, static_cast<u8>(BREC_SCALE_CENTRE + a), v);
}

void ScaleFactorWord(Tx& x, u8 code, const char* word, const char* value) {
  bool all = code == WC_SCALE_ALL;
  f64 v = 0;
  // A per-axis factor is signed and scaled by 100, so 1.5 becomes 150, and must not be 0. The
  // all-axes factor is unsigned and scaled by 100000, so 0.5 becomes 50000, and must be at least
  // 1. Both must stay below kScaleMax in magnitude.
  if (!tx_Decimal(x, word, value, !all, v)) return;
  i32 factor = 0;
  bool ok = tx_Truncate(v * (all ? 100000.0 : 100.0), factor);
  if (!ok || (all ? factor < 1 : factor == 0) || std::abs(static_cast<i64>(factor)) >= kScaleMax)
    return tx_Error(x, TERR_SCALE_RANGE, word);
  if (!all) return ScaleEntry(x, code - WC_SCALE_FACTOR, factor, word);
  // The all-axes loop stops at the first axis that already holds a lead or scale record.
  for (u32 a = 0; a < kAxisCount && !tx_Failed(x); ++a) ScaleEntry(x, a, factor, word);
}

void CentrePointWord(Tx& x, u8 code, const char* word, const char* value) {
  bool g68 = code < WC_CENTRE_POINT;
  u32 a = code - (g68 ? WC_CENTRE_POINT_G68 : WC_CENTRE_POINT);
  i32 v = 0;
  // Codes below WC_CENTRE_POINT are the G68 variants; they may overwrite a slot that came from
  // G68.
  if (!TakeSlot(x, a, word, g68) || !tx_Length(x, word, value, a, WK_NONE, v)) return;
  x.t.centrePoint[a] = v;
  SetSlot(x, a, static_cast<u8>(BREC_CENTRE + a), v);
}

void ThreadWord(Tx& x, u8 code, const char* word, const char* value) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, false, v)) return;
  i32 lead = util_FeedToInternal(v, 95, x.b.feedUnit, x.channel);
  // INT32_MAX from util_FeedToInternal is treated as out of range.
  if (lead == INT32_MAX) return tx_Error(x, TERR_SYNTAX, word);
  // The thread feed word becomes the block's feed with kind 33, and a second such word in one
  // block is refused. The per-axis lead words are kept in leadType and leadValue for ThreadLead.
  if (code == WC_THREAD_FEED) {
    if (x.b.feedStarted && x.b.feedKind == 33) return tx_Error(x, TERR_SECOND_LEAD, word);
    x.b.feedStarted = true;
    x.b.feedByG = false;
    x.b.feedKind = 33;
    x.b.feedValue = lead;
    return;
  }
  u32 a = code - WC_THREAD_LEAD;
  if (x.b.leadType[a] != kNoRecord) return tx_Error(x, TERR_SECOND_LEAD, word);
  x.b.leadType[a] = static_cast<u8>(BREC_AXIS_LEAD + a);
  x.b.leadValue[a] = lead;
}

// ---- After the pass --------------------------------------------------------

void RemoveContourItem(Tx& x, u8 kind) {
  BlockWork& b = x.b;
  // Removes only the first item of the given kind, shifting both parallel arrays left by one. The
  // kind array is u8, so its byte count equals its item count.
  for (u32 i = 0; i < b.contourCount; ++i) {
    if (b.contourKind[i] != kind) continue;
    std::memmove(b.contourKind + i, b.contourKind + i + 1, b.contourCount - i - 1u);
    std::memmove(b.contourValue + i, b.contourValue + i + 1, sizeof(i32) * (b.contourCount - i - 1u));
    --b.contourCount;
    return;
  }
}

void CompleteEndPoint(Tx& x) {
  BlockWork& b = x.b;
  u8 p0 = b.plane[0], p1 = b.plane[1];
  if (b.contourCount == 0 || p0 >= kAxisCount || p1 >= kAxisCount) return;
  // given means the slot holds a plain axis record, whose type equals the axis index. Completion
  // runs only when exactly one plane axis was given and the other slot is empty.
  bool given0 = b.axis[p0].type == p0, given1 = b.axis[p1].type == p1;
  if (b.axis[p0].type != kNoRecord && b.axis[p1].type != kNoRecord) return;
  u32 centres = 0, kinds = 0, radii = 0, angles = 0;
  i32 angle = 0, radius = 0;
  for (u32 i = 0; i < b.contourCount; ++i) {
    u8 k = b.contourKind[i];
    if (k >= CITEM_CENTRE_ABS_1 && k <= CITEM_CENTRE_REL_2) ++centres, kinds |= 1u << k;
    if (k == CITEM_RADIUS) ++radii, radius = b.contourValue[i];
    if (k == CITEM_ANGLE) ++angles, angle = b.contourValue[i];
  }
  if (given0 == given1) return;
  Vec2 start{static_cast<f64>(x.t.position[p0]), static_cast<f64>(x.t.position[p1])};
  Vec2 end = start;
  if (given0) end.x = b.axis[p0].value;
  else end.y = b.axis[p1].value;
  char known = given0 ? 'X' : 'Y';
  u16 error = 0;
  if (!Circular(b.motion)) {
    // A line needs exactly one angle item, in thousandths of a degree. The item is consumed and
    // converted to radians for geo_CompleteLinePoint.
    if (angles != 1) return;
    RemoveContourItem(x, CITEM_ANGLE);
    error = geo_CompleteLinePoint(start, end, known, angle / 1000.0 * kDegToRad);
  } else {
    // An arc needs two centre items of different kinds, exactly one radius and no angle. A centre
    // coordinate with no item stays at the start point; for example, CENTRE_REL_1 of 10000 at
    // start.x 50000 gives centre.x 60000.
    if (centres != 2 || __builtin_popcount(kinds) != 2 || radii != 1 || angles != 0) return;
    Vec2 centre = start;
    for (u32 i = 0; i < b.contourCount; ++i) {
      f64 v = b.contourValue[i];
      switch (b.contourKind[i]) {
        case CITEM_CENTRE_ABS_1: centre.x = v; break;
        case CITEM_CENTRE_ABS_2: centre.y = v; break;
        case CITEM_CENTRE_REL_1: centre.x = start.x + v; break;
        case CITEM_CENTRE_REL_2: centre.y = start.y + v; break;
        default: break;
      }
    }
    RemoveContourItem(x, CITEM_RADIUS);
    error = geo_CompleteArcEndPoint(start, end, known, centre, std::fabs(static_cast<f64>(radius)), b.motion);
  }
  if (error) return tx_Error(x, error, nullptr);
  // The computed coordinate is rounded and range-checked, then stored in the empty slot as a plain
  // axis record.
  u8 missing = given0 ? p1 : p0;
  f64 v = given0 ? end.y : end.x;
  if (!InRange(v)) return tx_Error(x, TERR_SYNTAX, nullptr);
  SetSlot(x, missing, missing, util_RoundToI32(v));
}

void PolarEndPoint(Tx& x) {
  BlockWork& b = x.b;
  TranslatorState& t = x.t;
  u8 pa0 = b.plane[0], pa1 = b.plane[1];
  Vec2 pole{};
  // With dialect bit 0x01 the modal pole is used. An error follows if none is set, or if it was
  // defined in this block without both an angle and a radius. The second pole axis defaults to the
  // other plane axis. Without the bit, the pole stays at the origin on the plane axes.
  if (tx_Dialect(x, 2) & 0x01) {
    if (t.poleAxes[0] == 255 || (b.poleDefinedHere && !(b.angleGiven && b.radiusGiven)))
      return tx_Error(x, TERR_NO_POLE, nullptr);
    pa0 = t.poleAxes[0];
    pa1 = t.poleAxes[1] != 255 ? t.poleAxes[1] : (pa0 == b.plane[0] ? b.plane[1] : b.plane[0]);
    if (pa0 >= kAxisCount || pa1 >= kAxisCount) return tx_Error(x, TERR_NO_POLE, nullptr);
    pole = {static_cast<f64>(t.poleCoordinate[pa0]), static_cast<f64>(t.poleCoordinate[pa1])};
  }
  if (pa0 >= kAxisCount || pa1 >= kAxisCount) return tx_Error(x, TERR_NO_POLE, nullptr);
  // When the angle is unknown or relative, the direction of the current position vector supplies
  // it, or is added to it when relative.
  if (!std::isfinite(t.polarAngle) || b.angleRelative) {
    f64 d = geo_GetVectorAngleDeg(t.position[pa0], t.position[pa1]);
    if (!std::isfinite(d)) d = 0.0;  // no direction at the origin
    t.polarAngle = b.angleRelative && std::isfinite(t.polarAngle) ? t.polarAngle + d : d;
  }
  // For an arc under dialect bit 0x02, the pole becomes the centre through two relative centre
  // items measured from the current position.
  if (Circular(b.motion) && (tx_Dialect(x, 2) & 0x02)) {
    tx_AddContourItem(x, CITEM_CENTRE_REL_1, static_cast<i32>(pole.x) - t.position[pa0], nullptr);
    tx_AddContourItem(x, CITEM_CENTRE_REL_2, static_cast<i32>(pole.y) - t.position[pa1], nullptr);
  }
  // The end point is the pole plus the radius at the polar angle, truncated toward zero. For
  // example, radius 100000 at 90° gives dx 0 and dy 100000.
  f64 rad = t.polarAngle * kDegToRad;
  i32 dx = 0, dy = 0;
  if (!tx_Truncate(std::cos(rad) * t.polarRadius, dx) || !tx_Truncate(std::sin(rad) * t.polarRadius, dy) ||
      !InRange(pole.x + dx) || !InRange(pole.y + dy))
    return tx_Error(x, TERR_SYNTAX, nullptr);
  SetSlot(x, pa0, pa0, static_cast<i32>(pole.x) + dx);
  SetSlot(x, pa1, pa1, static_cast<i32>(pole.y) + dy);
}

void ThreadLead(Tx& x) {
  BlockWork& b = x.b;
  u32 n = 0, first = kAxisCount, second = kAxisCount;
  // Every slot with any record counts toward the number of moving axes; more than two is an error.
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (b.axis[a].type == kNoRecord) continue;
    (n == 0 ? first : second) = a;
    ++n;
  }
  if (n == 0) return;
  if (n >= 3) return tx_Error(x, TERR_THREAD_AXES, nullptr);
  // A thread feed word given in this block wins. If it equals the modal lead it is dropped;
  // otherwise it becomes a kind-95 feed and the new modal lead.
  if (b.feedStarted && b.feedKind == 33) {
    if (b.feedValue == x.t.threadLead) {
      b.feedStarted = false;
    } else {
      b.feedKind = 95;
      x.t.threadLead = b.feedValue;
    }
    return;
  }
  // With two axes, the one with the longer travel takes the lead, and a tie goes to the first. For
  // example, X travelling 1000 and Z 20000 gives Z.
  u32 axis = first;
  if (n == 2) {
    i64 d1 = std::abs(static_cast<i64>(b.axis[first].value) - x.t.position[first]);
    i64 d2 = std::abs(static_cast<i64>(b.axis[second].value) - x.t.position[second]);
    if (d2 > d1) axis = second;
  }
  // That axis must carry its own lead word. The word is consumed, and an unchanged lead emits no
  // feed.
  if (b.leadType[axis] != BREC_AXIS_LEAD + axis) return tx_Error(x, TERR_NO_LEAD, nullptr);
  i32 lead = b.leadValue[axis];
  b.leadType[axis] = kNoRecord;
  if (lead == x.t.threadLead) return;
  b.feedStarted = true;
  b.feedByG = false;
  b.feedKind = 95;
  b.feedValue = lead;
  x.t.threadLead = lead;
}

// ---- Cycle call ------------------------------------------------------------

bool WordListHit(const u8* entry, const char* text) {
  // Entry bytes 5–64 hold a space-separated word list, copied and terminated because strtok writes
  // into its buffer. Any list word found in the text is a hit, and an empty list also counts as a
  // hit.
  char list[61];
  std::memcpy(list, entry + 5, 60);
  list[60] = '\0';
  bool empty = true;
  for (char* w = std::strtok(list, " "); w; w = std::strtok(nullptr, " ")) {
    empty = false;
    if (std::strstr(text, w)) return true;
  }
  return empty;
}

u16 AssignCycleParams(Tx& x, const char* text, u32 c, bool called) {
  const u8* entry = x.ch.md.cycleTable(c);
  // A called cycle uses parameters from entry[1] up to 100. Otherwise it uses those from 100 +
  // entry[2] to kCycleParamCount. In both cases, a first byte of 255 ends the list early.
  u32 first = called ? entry[1] : 100u + entry[2];
  u32 end = called ? 100u : kmsd::kCycleParamCount;
  auto param = [&](u32 i) { return x.ch.md.cycleParams(i); };
  auto nameOf = [&](u32 i, char* out) {
    std::memcpy(out, param(i) + 2, 10);
    out[10] = '\0';
  };
  // Entry byte 4 bit 0x02 presets each of the called cycle's R parameters to 9999 before any word
  // is read.
  if (called && (entry[4] & 0x02))
    for (u32 i = first; i < end && param(i)[0] != 255; ++i) glb_SetRParam(x.ch, param(i)[0], 9999.0);
  u32 mask = 0, axesMet = 0;
  char copy[kBlockTextMax + 1];
  std::strcpy(copy, text);
  char* save = nullptr;
  for (char* word = strtok_r(copy, " ", &save); word; word = strtok_r(nullptr, " ", &save)) {
    int hit = -1;
    char name[11];
    // The first parameter whose name occurs in the word wins. The text after the name must be a
    // signed decimal, or the whole call fails with TERR_SYNTAX.
    for (u32 i = first; i < end && param(i)[0] != 255; ++i) {
      nameOf(i, name);
      if (name[0] && std::strstr(word, name)) {
        hit = static_cast<int>(i);
        break;
      }
    }
    f64 v = 0;
    if (hit >= 0) {
      nameOf(static_cast<u32>(hit), name);
      const char* value = word + std::min(std::strlen(word), std::strlen(name));
      if (!nc_IsSignedDecimal(value)) return TERR_SYNTAX;
      v = nc_ParseNumber(value);
    }
    // Without entry byte 4 bit 0x01, only words that match a name set parameters; axis words are
    // not examined.
    if (!(entry[4] & 0x01)) {
      if (hit >= 0) glb_SetRParam(x.ch, param(static_cast<u32>(hit))[0], v);
      continue;
    }
    const char* value = nullptr;
    u8 code = nc_LookupWord(word, nullptr, &value, x.t.activeG, x.t.activeG2, x.channel);
    if (code <= 7) {
      u32 a = code % 4;
      // An incremental axis word in absolute mode is adjusted for diameter and then made absolute
      // with the programmed position. A second word for the same axis fails with TERR_AXIS_TWICE.
      if (code >= 4 && !tx_Incremental(x)) {
        bool d1 = nc_IsDiameterWord(a, WK_AXIS_ABS), d2 = nc_IsDiameterWord(a, WK_AXIS_INC);
        if (d1 != d2) v = d1 ? v * 2.0 : v / 2.0;
        v += x.ch.param.programmedPosition[a];
      }
      if (mask & (1u << a)) return TERR_AXIS_TWICE;
      // Under bit 0x08, the parameter after the first '@'-named one, offset by the number of axes
      // met so far, gets the 1-based axis number. For example, Y met as the second axis sets the
      // parameter one past the '@' entry to 2.
      if (entry[4] & 0x08) {
        for (u32 i = first; i < end && param(i)[0] != 255; ++i) {
          if (param(i)[2] != '@') continue;
          if (i + axesMet < end) glb_SetRParam(x.ch, param(i + axesMet)[0], a + 1.0);
          break;
        }
      }
      mask |= 1u << a;
      ++axesMet;
    }
    if (hit >= 0) glb_SetRParam(x.ch, param(static_cast<u32>(hit))[0], v);
  }
  return 0;
}

u16 CallCycle(Tx& x, const char* text, u32 c, const char* programName) {
  const u8* entry = x.ch.md.cycleTable(c);
  bool called = WordListHit(entry, text);
  // Parameters are assigned even when the cycle is not called, using the uncalled range.
  u16 e = AssignCycleParams(x, text, c, called);
  if (!called || e) return e;
  // Entry byte 3 bit 0x80 selects a built-in handler indexed by its low 7 bits. Otherwise the
  // cycle runs as a program call, refused when the level already has a call pending.
  if (entry[3] & 0x80) {
    CycleHandler handler = x.t.cycleHandlers[entry[3] & 0x7F];
    if (!handler) return TERR_CYCLE;
    handler();
    return 0;
  }
  ProgramStackEntry& level = tx_Level(x);
  if (level.flags & LF_CALL) return TERR_CYCLE;
  util_CopyCut(x.ch.reader.callName, programName, kProgramNameMax);
  x.ch.reader.callRepeatCount = 1;
  level.flags |= LF_CALL;
  return 0;
}

bool SameName(const char* a, const char* b) {
  // Compares ASCII case-insensitively; names are equal only when both end together.
  for (; *a && *b; ++a, ++b) {
    char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

void CycleCall(Tx& x) {
  int c = nc_FindActiveCycle(x.t.activeG);
  if (c < 0) return;
  const u8* entry = x.ch.md.cycleTable(static_cast<u32>(c));
  u8 group = tx_Group(x, entry[0]);
  bool written = group != 255 && (x.b.gGroupsWritten >> group & 1);
  // The call happens only when the cycle's G group was written in this block, axis words came with
  // entry byte 4 bit 0x04, or cycle text is present.
  if (!written && !(x.b.axisWords && (entry[4] & 0x04)) && !x.b.cycleText[0]) return;
  char name[16];
  u32 number = x.ch.md.cycleProgramBase() + (entry[3] & 0x7Fu);
  prg_ProgramNameFromNumber(static_cast<u16>(number), name, x.channel);
  // No call is made from inside the cycle's own program.
  if (SameName(tx_Level(x).name, name)) return;
  u16 e = CallCycle(x, x.b.cycleText, static_cast<u32>(c), name);
  if (e) tx_Error(x, e, nullptr);
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------

bool tx_Truncate(f64 v, i32& out) {
  // Truncates toward zero; out is left untouched when v does not fit.
  if (!InRange(v)) return false;
  out = static_cast<i32>(v);
  return true;
}

bool tx_Decimal(Tx& x, const char* word, const char* value, bool sign, f64& out) {
  if (sign ? !nc_IsSignedDecimal(value) : !nc_IsDecimal(value)) {
    tx_Error(x, TERR_SYNTAX, word);
    return false;
  }
  out = nc_ParseNumber(value);
  return true;
}

bool tx_Length(Tx& x, const char* word, const char* value, u32 axis, u8 kind, i32& out) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, true, v)) return false;
  bool diameter = kind != WK_NONE && nc_IsDiameterWord(axis, kind);
  // The range check predicts the internal value at 254000 per unit when the unit is 70 and 10000
  // otherwise, halved for diameter words; for example, 1.5 at unit 70 gives 381000.
  // util_LengthToInternal then does the real conversion.
  f64 internal = v * (x.b.unit == 70 ? 254000.0 : 10000.0) / (diameter ? 2.0 : 1.0);
  if (!InRange(internal)) {
    tx_Error(x, TERR_SYNTAX, word);
    return false;
  }
  out = util_LengthToInternal(v, x.b.unit, diameter ? 1 : 0);
  return true;
}

void tx_AddContourItem(Tx& x, u8 kind, i32 value, const char* word) {
  BlockWork& b = x.b;
  // A full contour list drops the new item with a syntax error.
  if (b.contourCount >= kMaxContourItems) return tx_Error(x, TERR_SYNTAX, word);
  b.contourKind[b.contourCount] = kind;
  b.contourValue[b.contourCount++] = value;
}

void tx_AxisWord(Tx& x, u8 code, const char* word, const char* value) {
  i32 v = 0;
  f64 d = 0;
  // Codes above 11 are dispatched by range, and any code that matches none of them is ignored.
  if (code <= 11) return LengthWord(x, code, word, value);
  if (code == WC_CONTOUR_LENGTH || code == WC_CONTOUR_RADIUS || code == WC_CONTOUR_RADIUS2) {
    if (tx_Length(x, word, value, 0, WK_NONE, v))
      tx_AddContourItem(x, code == WC_CONTOUR_LENGTH ? CITEM_LENGTH : CITEM_RADIUS, v, word);
    return;
  }
  if (code >= WC_THREAD_FEED && code <= WC_THREAD_LEAD + 3) return ThreadWord(x, code, word, value);
  if (code >= WC_CENTRE_REL && code <= WC_CENTRE_REL + 3) {
    u32 a = code - WC_CENTRE_REL;
    if (tx_Length(x, word, value, a, WK_CENTRE_REL, v)) CentreItem(x, a, CITEM_CENTRE_REL_1, word, v);
    return;
  }
  if (code >= WC_CENTRE_ABS && code <= WC_CENTRE_ABS + 3) {
    u32 a = code - WC_CENTRE_ABS;
    if (tx_Length(x, word, value, a, WK_CENTRE_ABS, v)) CentreItem(x, a, CITEM_CENTRE_ABS_1, word, v);
    return;
  }
  if (code == WC_POLAR_RADIUS) {
    if (!tx_Length(x, word, value, 0, WK_NONE, v)) return;
    // The polar radius is incremental unless dialect bit 0x10 makes it always absolute.
    bool add = tx_Incremental(x) && !(tx_Dialect(x, 2) & 0x10);
    if (add && !Add(x, word, x.t.polarRadius, v, v)) return;
    x.t.polarRadius = v;
    x.b.radiusGiven = x.b.axisWords = true;
    return;
  }
  if (code >= WC_POLE && code <= WC_POLE + 3) return PoleWord(x, code - WC_POLE, word, value);
  if (code == WC_POLAR_ANGLE) return PolarAngleWord(x, word, value);
  if ((code >= WC_OFFSET_VALUE && code <= WC_OFFSET_INC + 3) || (code >= WC_PRESET && code <= WC_PRESET + 3))
    return OffsetWordOfSlot(x, code, word, value);
  if (code == WC_CONTOUR_ANGLE) {
    if (!tx_Decimal(x, word, value, true, d)) return;
    // The contour angle is kept in thousandths of a degree; after fmod its magnitude stays below
    // 360000, so the truncation cannot fail.
    tx_Truncate(std::fmod(d, 360.0) * 1000.0, v);
    return tx_AddContourItem(x, CITEM_ANGLE, v, word);
  }
  if (code >= WC_SCALE_CENTRE_ABS && code <= WC_SCALE_CENTRE_INC + 3) return ScaleCentreWord(x, code, word, value);
  if ((code >= WC_SCALE_FACTOR && code <= WC_SCALE_ALL)) return ScaleFactorWord(x, code, word, value);
  if (code >= WC_CENTRE_POINT_G68 && code <= WC_CENTRE_POINT + 3) return CentrePointWord(x, code, word, value);
  if (code == WC_SLOT_VALUE || code == WC_SLOT_VALUE_INC) return SlotValueWord(x, code, word, value);
  if (code == WC_NOT_ALLOWED) return tx_Error(x, TERR_SYNTAX, word);
}

void tx_CompleteGeometry(Tx& x) {
  // The order matters: end-point completion runs before the polar step, which overwrites the plane
  // slots. The thread lead applies only to motion 33 outside a reference return, and the cycle
  // call comes last. Each step is skipped once an error is set.
  if (!tx_Failed(x)) CompleteEndPoint(x);
  if ((x.b.angleGiven || x.b.radiusGiven || x.b.poleGiven) && !tx_Failed(x)) PolarEndPoint(x);
  if (x.b.motion == 33 && !tx_Failed(x) && !x.b.referenceReturn) ThreadLead(x);
  if (!tx_Failed(x)) CycleCall(x);
  u8 g48 = tx_Group(x, 48);
  // When G48 of its group was written in this block and is active with no contour items, a zero
  // radius item is added.
  if (x.b.contourCount == 0 && g48 != 255 && (x.b.gGroupsWritten >> g48 & 1) && x.t.activeG[g48] == 48)
    tx_AddContourItem(x, CITEM_RADIUS, 0, nullptr);
}
