// The contour program reader: cycles read a finished-part contour, written
// as an NC program of its own, element by element into R parameters (@710,
// @d18, @d19) and intersect an element with a straight line (@711).
//
// A small decoder with its own modal tables turns each line into a working
// element; decoded lines wait in two line slots until the contour stage's
// resolution can turn them into explicit lines and arcs, which come back
// through par_AddContourElement into six output elements (an arc split at
// the axis points of its circle takes several). Each call delivers the first
// output element. Lengths are millimetre or inch, radius values inside.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/reader.h"
#include "control/nc/rparam_work.h"
#include "control/path/contour_stage.h"
#include "control/path/geometry.h"
#include "control/shell/alarms.h"

namespace {

enum ContourError : u16 {
  KERR_NO_FILE = 61,
  KERR_END_OF_FILE = 100,
  KERR_NUMBER = 110,
  KERR_WORD = 111,
  KERR_M_NUMBER = 115,
  KERR_NO_G_CODE = 129,
  KERR_TWICE = 131,
  KERR_CENTRE_AXIS = 139,
  KERR_END_WAITING = 200,
  KERR_TOO_OFTEN = 201,
  KERR_PLANE = 203,
};
constexpr u16 kReadFailureAlarm = 62;

// Working-element flags beyond the element data bits.
constexpr u16 KF_END_1 = 0x0001, KF_ENDS = 0x0003, KF_CENTRE_A = 0x000C, KF_CENTRE_B = 0x0030;
constexpr u16 KF_LEN_1 = 0x0040, KF_LEN_2 = 0x0080, KF_RAD_1 = 0x0100, KF_RAD_2 = 0x0200;
constexpr u16 KF_ANGLE_1 = 0x0400, KF_ANGLE_2 = 0x0800, KF_PROGRAM_END = 0x4000;
constexpr u16 KF_GEOMETRY = 0x003F | KF_RAD_1 | KF_RAD_2;
constexpr u32 kOutputCount = 6;
constexpr u32 kLastOperand = 1000;

ContourReaderState& Reader() { return par_State().contourReader; }

// A plane whose axes the machine lacks (the lathe after G17 or G19) has no
// point to start from.
bool PlaneHasAxes() {
  const u8* plane = g_par.ch->translator.planeAxes;
  return plane[0] < kAxisCount && plane[1] < kAxisCount;
}

bool IsArc(u8 motion) { return motion == 2 || motion == 3 || motion == 12 || motion == 13; }
bool IsLine(u8 motion) { return motion == 0 || motion == 1 || motion == 10 || motion == 11; }

// Diameter values of a machine axis are halved inside and doubled out.
f64 Halved(f64 v, u8 axis, u32 kind) { return nc_IsDiameterWord(axis, kind) ? v / 2.0 : v; }
f64 Doubled(f64 v, u8 axis) { return nc_IsDiameterWord(axis, WK_AXIS_ABS) ? v * 2.0 : v; }

// 0 or 1: the place of a machine axis in the reader's plane; -1 outside it.
int PlaneIndex(const ContourReaderState& r, u32 axis) {
  return axis == r.planeAxes[0] ? 0 : axis == r.planeAxes[1] ? 1 : -1;
}

void SetStatus(u16 error) {
  ContourReaderState& r = Reader();
  if (r.status == 0) r.status = error;
}

bool ParseDigits(const char* value, u32* n) {
  if (!value[0] || !nc_IsDigits(value) || std::strlen(value) > 9) return false;
  *n = static_cast<u32>(std::atol(value));
  return true;
}

// ---- Decoding a line -----------------------------------------------------------

struct LineWords {
  std::vector<char*> words;
  size_t next = 0;
};

// The value of a word: a signed decimal, or "=" with the next word R n or
// P n (which is then consumed).
bool ReadValue(const char* text, LineWords& line, f64* value) {
  if (par_ReadContourValue(text, line.next < line.words.size() ? line.words[line.next] : nullptr, value)) {
    if (text[0] == '=') ++line.next;
    return true;
  }
  return false;
}

// Step 2: G and M words without modal tables; the rest is kept for later.
std::vector<char*> FirstPass(const std::vector<char*>& words) {
  ContourReaderState& r = Reader();
  std::vector<char*> rest;
  const u8 motionGroup = nc_GroupOfG(0, g_par.channel), planeGroup = nc_GroupOfG(17, g_par.channel);
  for (char* w : words) {
    const char* value = nullptr;
    const u8 code = nc_ReadWord(w, &value, g_par.channel);
    u32 n = 0;
    if (code == WC_SPEED || code == WC_BLOCK_NUMBER || code == WC_F) continue;
    if (code == WC_G) {
      if (!ParseDigits(value, &n)) {
        SetStatus(KERR_NUMBER);
        break;
      }
      const u8 index = nc_GetCodeGroup(n, g_par.channel);
      const u8 group = index == 255 ? 255 : nc_GroupOfG(index, g_par.channel);
      if (group >= kGroupCount) {
        SetStatus(KERR_NO_G_CODE);
        break;
      }
      r.gTable[group] = index;
      if (group == motionGroup) r.motion = index;
      if (group == planeGroup) SetStatus(KERR_PLANE);
    } else if (code == WC_M) {
      if (!ParseDigits(value, &n) || n >= 100) {
        SetStatus(n >= 100 ? KERR_M_NUMBER : KERR_NUMBER);
        break;
      }
      if (n == 2 || n == 17 || n == 30 || n == 99) r.flags |= KF_PROGRAM_END;
      const u8 m = nc_ToCodeByte(n);
      const u8 group = m == 255 ? 255 : nc_GroupOfM(m, g_par.channel);
      if (group < kGroupCount) r.mTable[group] = m;
    } else {
      rest.push_back(w);
    }
  }
  return rest;
}

// Step 3, one axis word of the plane.
void AxisWord(u8 code, const char* value, LineWords& line, bool& planeWord) {
  ContourReaderState& r = Reader();
  const u8 axis = code & 3;
  const bool incremental = code >= WC_AXIS_INC;
  const int i = PlaneIndex(r, axis);
  if (i < 0) return;
  planeWord = true;
  f64 v = 0;
  if (!ReadValue(value, line, &v)) return SetStatus(KERR_NUMBER);
  v = Halved(v, axis, incremental ? WK_AXIS_INC : WK_AXIS_ABS);
  f64& end = r.working.endPoint[i];
  if (incremental) v += end;
  if (!IsArc(r.motion) && v == end) return;
  end = v;
  const u16 bit = static_cast<u16>(KF_END_1 << i);
  if (r.flags & bit) SetStatus(KERR_TWICE);
  r.flags |= bit;
}

// Step 4, a centre word: relative to the start (A) or end (B) of the line, or
// absolute.
void CentreWord(u8 axis, f64 v, bool absolute, const f64* start) {
  ContourReaderState& r = Reader();
  ContourLineSlot& w = r.working;
  const int i = PlaneIndex(r, axis);
  if (i < 0) return SetStatus(KERR_CENTRE_AXIS);
  if (!(r.flags & KF_CENTRE_A)) {
    w.pointA[0] = absolute ? 0.0 : start[0];
    w.pointA[1] = absolute ? 0.0 : start[1];
  }
  if (!(r.flags & KF_CENTRE_B)) {
    w.pointB[0] = absolute ? 0.0 : w.endPoint[0];
    w.pointB[1] = absolute ? 0.0 : w.endPoint[1];
  }
  const u16 bitA = static_cast<u16>(0x0004 << i), bitB = static_cast<u16>(0x0010 << i);
  f64* target = !(r.flags & bitA) ? &w.pointA[i] : !(r.flags & bitB) ? &w.pointB[i] : nullptr;
  if (!target) return SetStatus(KERR_TOO_OFTEN);
  *target = absolute ? v : *target + v;
  r.flags |= !(r.flags & bitA) ? bitA : bitB;
}

// A value of the working element: its flag, the flags that mean it is given
// already, and where it goes.
struct ValueSlot {
  u16 bit;
  u16 taken;
  f64* value;
};

// Takes the first slot still free; error 201 when none is.
void TakeValue(f64 v, std::initializer_list<ValueSlot> slots) {
  u16& flags = Reader().flags;
  for (const ValueSlot& s : slots) {
    if (flags & s.taken) continue;
    *s.value = v;
    flags |= s.bit;
    return;
  }
  SetStatus(KERR_TOO_OFTEN);
}

// Step 4, the contour words.
void ContourWord(u8 code, f64 v, const f64* start) {
  ContourReaderState& r = Reader();
  ContourLineSlot& w = r.working;
  const u16 A1 = KF_LEN_1 | KF_RAD_1, A2 = KF_LEN_2 | KF_RAD_2;
  const ValueSlot length1{KF_LEN_1, A1, &w.value1}, length2{KF_LEN_2, A2, &w.value2};
  const ValueSlot radius1{KF_RAD_1, A1, &w.value1}, radius2{KF_RAD_2, A2, &w.value2};
  const ValueSlot angle1{KF_ANGLE_1, KF_ANGLE_1, &w.angle1}, angle2{KF_ANGLE_2, KF_ANGLE_2, &w.angle2};
  switch (code) {
    case WC_CONTOUR_LENGTH: return TakeValue(v, {length1, length2});
    case WC_CONTOUR_RADIUS2: return TakeValue(v, {radius1, radius2});
    case WC_CONTOUR_RADIUS: return TakeValue(v, {(r.flags & KF_ANGLE_1) ? radius2 : radius1});
    case WC_CONTOUR_ANGLE:
      if (IsArc(r.motion)) return TakeValue(v, {(r.flags & KF_RAD_1) ? angle2 : angle1});
      return TakeValue(v, {angle1, angle2});
    default: break;
  }
  const bool relative = code >= WC_CENTRE_REL && code < WC_CENTRE_REL + 4;
  const u8 axis = static_cast<u8>(code - (relative ? WC_CENTRE_REL : WC_CENTRE_ABS));
  CentreWord(axis, Halved(v, axis, relative ? WK_CENTRE_REL : WK_CENTRE_ABS), !relative, start);
}

bool IsContourWord(u8 code) {
  return code == WC_CONTOUR_LENGTH || code == WC_CONTOUR_RADIUS || code == WC_CONTOUR_RADIUS2 ||
         code == WC_CONTOUR_ANGLE || (code >= WC_CENTRE_REL && code < WC_CENTRE_REL + 4) ||
         (code >= WC_CENTRE_ABS && code < WC_CENTRE_ABS + 4);
}

// Steps 3-5 over the words the first pass left: the axis words first, so
// that the centre words find the line's end point.
void DecodeWords(std::vector<char*> words, const f64* start) {
  ContourReaderState& r = Reader();
  LineWords line{std::move(words)};
  struct Later {
    u8 code;
    const char* value;
    const char* next;
  };
  std::vector<Later> third;
  bool planeWord = false;
  while (line.next < line.words.size()) {
    char* w = line.words[line.next++];
    const char* value = nullptr;
    i32 index = 0;
    const u8 code = nc_LookupWord(w, &index, &value, r.gTable, r.mTable, g_par.channel);
    if (code < WC_WORK_LIMIT) {
      AxisWord(code, value, line, planeWord);
      continue;
    }
    const char* next = line.next < line.words.size() ? line.words[line.next] : nullptr;
    if (value && value[0] == '=' && next) ++line.next;  // "= R n" takes the next word
    third.push_back({code, value, next});
  }
  for (const Later& w : third) {
    f64 v = 0;
    if (!IsContourWord(w.code)) {
      SetStatus(KERR_WORD);
    } else if (!par_ReadContourValue(w.value, w.next, &v)) {
      SetStatus(KERR_NUMBER);
    } else {
      ContourWord(w.code, v, start);
    }
  }
  if (planeWord && !(r.flags & KF_ENDS)) {
    r.flags = 0;
    return;
  }
  if (path_IsContourElementDefined(r.flags, r.motion)) r.flags |= cbits::NEEDS_NEXT;
}

// ---- Output elements --------------------------------------------------------

// Splits an arc from `start` to `end` about `c` at the axis points of its
// circle, from output element `index` on; returns the last one written.
u32 SplitArc(u32 index, Vec2 start, Vec2 end, Vec2 c, f64 radius, u8 motion) {
  static constexpr Vec2 kAxisPoints[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  ContourOutputElement* out = Reader().output;
  // 1.
  bool full = start.x == end.x && start.y == end.y;
  const u8 startSelector = motion == 3 ? 1 : 2, endSelector = motion == 3 ? 2 : 1;
  const u8 e = geo_ClassifyQuadrant(end.x - c.x, end.y - c.y, endSelector);
  // 2.
  Vec2 current = start;
  for (;; ++index) {
    ContourOutputElement& el = out[index];
    u8 q = geo_ClassifyQuadrant(current.x - c.x, current.y - c.y, startSelector);
    el = ContourOutputElement{{current.x, current.y}, {}, {c.x, c.y}, motion, 0, 1};
    if ((q == e && !full) || index + 1 >= kOutputCount) break;
    full = false;
    if (motion == 3) q = static_cast<u8>((q + 1) % 4);
    const Vec2 p = c + kAxisPoints[q] * radius;
    el.end[0] = p.x, el.end[1] = p.y;
    current = p;
  }
  // 3.
  out[index].end[0] = end.x, out[index].end[1] = end.y;
  return index;
}

u32 FirstFreeOutput() {
  const ContourOutputElement* out = Reader().output;
  u32 g = 0;
  while (g < kOutputCount && out[g].status != 0) ++g;
  return g;
}

// Step 4 of reading: the first output element into the record.
void Deliver(const ContourOutputElement& e, f64* out) {
  const ContourReaderState& r = Reader();
  const u8 first = r.planeAxes[0], second = r.planeAxes[1];
  out[0] = Doubled(e.start[1], second);
  out[1] = Doubled(e.start[0], first);
  out[2] = Doubled(e.end[1], second);
  out[3] = Doubled(e.end[0], first);
  const bool arc = IsArc(e.motionType);
  out[4] = arc ? e.centre[1] - e.start[1] : 0.0;
  out[5] = arc ? e.centre[0] - e.start[0] : 0.0;
  out[6] = arc ? e.motionType : 1.0;
  out[7] = e.endCode;
}

// Step 1 of reading: open the program and start at the given point.
void Start(f64* in) {
  ParamInterpState& p = par_State();
  ContourReaderState& r = p.contourReader;
  par_CloseFileSlot(g_par.channel);
  i64 number = 0;
  if (par_ToInt(in[0], 0, UINT16_MAX, &number)) {
    char name[16], dir[512];
    prg_ProgramNameFromNumber(static_cast<u16>(number), name, g_par.channel);
    const std::string path = std::string(prg_GetProgramDir(dir, sizeof dir)) + name;
    const int handle = prg_IsPlainName(name) ? prg_OpenTextFile(path.c_str()) : -1;
    if (handle >= 0) {
      p.parFileHandle = handle;
      p.parFlags |= PF_FILE_OPEN;
    }
  }
  const ChannelRecord& ch = *g_par.ch;
  std::memset(r.lineSlots, 0, sizeof r.lineSlots);
  std::memset(r.output, 0, sizeof r.output);
  for (u32 g = 0; g < kGroupCount; ++g) {
    r.gTable[g] = ch.sd.defaultG(g);
    r.mTable[g] = ch.sd.defaultG2(g);
  }
  r.planeAxes[0] = ch.translator.planeAxes[0];
  r.planeAxes[1] = ch.translator.planeAxes[1];
  r.currentPoint[0] = Halved(in[2], r.planeAxes[0], WK_AXIS_ABS);
  r.currentPoint[1] = Halved(in[1], r.planeAxes[1], WK_AXIS_ABS);
  r.working = ContourLineSlot{};
  r.working.endPoint[0] = r.currentPoint[0];
  r.working.endPoint[1] = r.currentPoint[1];
  const u8 motionGroup = nc_GroupOfG(0, g_par.channel);
  r.motion = motionGroup < kGroupCount ? r.gTable[motionGroup] : 1;
  r.flags = r.status = 0;
  r.done = 0;
  in[3] = 0.0;
}

// The slot holds the contour program (not an NC file being written).
bool ContourFileOpen() {
  const ParamInterpState& p = par_State();
  return (p.parFlags & PF_FILE_OPEN) && p.parFileHandle >= 0;
}

}  // namespace

bool par_ReadContourValue(const char* text, const char* next, f64* value) {
  if (nc_IsSignedDecimal(text)) {
    *value = nc_ParseNumber(text);
    return std::isfinite(*value);
  }
  if (std::strcmp(text, "=") != 0 || !next || (next[0] != 'R' && next[0] != 'P')) return false;
  return par_ReadParamValue(next, value);
}

void par_ReadContourLine() {
  ParamInterpState& p = par_State();
  ContourReaderState& r = p.contourReader;
  // 1.
  char line[kNormalisedMax];
  const i32 n = prg_ReadTextLine(line, kLineMax, p.parFileHandle);
  if (n == 0) return SetStatus(KERR_END_OF_FILE);
  if (n < 0) {
    alm_RaiseSystemAlarm(kReadFailureAlarm, g_par.channel);
    r.done = 1;
    return;
  }
  if (prg_LastLineTruncated()) {
    char rest[kLineMax + 1];
    while (prg_LastLineTruncated() && prg_ReadTextLine(rest, kLineMax, p.parFileHandle) > 0) {
    }
    return SetStatus(KERR_NUMBER);
  }
  prg_StripComments(line);
  if (prg_NormaliseLine(line, g_par.channel) == 0) return;
  nc_NormaliseModalCodes(r.gTable, r.mTable, g_par.channel);
  const f64 start[2] = {r.working.endPoint[0], r.working.endPoint[1]};
  std::vector<char*> words;
  for (char* w = std::strtok(line, " "); w; w = std::strtok(nullptr, " ")) words.push_back(w);
  // 2.-5.
  std::vector<char*> rest = FirstPass(words);
  if (r.status == 0) DecodeWords(std::move(rest), start);
}

void par_StoreContourLine(ContourLineSlot& slot) {
  ContourReaderState& r = Reader();
  if (r.status != 0) {
    slot.status = r.status;
  } else {
    slot = r.working;
    slot.motion = r.motion;
    slot.approachSubtype = 0;
    slot.dataBits = r.flags;
    slot.status = 1;
  }
  r.flags = 0;
  r.status = 0;
}

u16 par_ReadContourElement(f64* in, f64* out) {
  ParamInterpState& p = par_State();
  ContourReaderState& r = p.contourReader;
  u16 result = 0;
  // 1.-2.
  if (in[3] == 1.0 && !PlaneHasAxes()) return PERR_OPERAND_VALUE;
  if (in[3] == 1.0) Start(in);
  if (!ContourFileOpen() && !r.done) {
    result = KERR_NO_FILE;
    r.done = 1;
  }
  // 3.
  for (;;) {
    if (r.done) return result;
    if (r.output[0].status) break;
    if (path_HasOpenContourElement(r.lineSlots[0].status, r.lineSlots[1].status, r.lineSlots[0].dataBits)) {
      // Copies: the receiver moves the slots while the resolution runs.
      const ContourLineSlot element = r.lineSlots[0], next = r.lineSlots[1];
      const u8 sink = g_contourSink;
      g_contourSink = CONTOUR_SINK_READER;
      path_ResolveContourElement(r.currentPoint, element, next);
      g_contourSink = sink;
      continue;
    }
    const u32 k = r.lineSlots[0].status == 0 ? 0 : 1;
    par_ReadContourLine();
    if (r.done) continue;
    if (r.status != 0 || (r.flags & KF_ENDS)) {
      par_StoreContourLine(r.lineSlots[k]);
    } else if (r.flags & KF_PROGRAM_END) {
      if (k == 1) r.status = KERR_END_WAITING;
      par_StoreContourLine(r.lineSlots[k]);
    }
  }
  // 4.
  ContourOutputElement& e = r.output[0];
  if (e.status == 1) {
    Deliver(e, out);
    if (e.endCode != 0) par_CloseFileSlot(g_par.channel);
  } else {
    result = e.status;
    r.done = 1;
  }
  // 5.
  std::memmove(r.output, r.output + 1, sizeof r.output - sizeof r.output[0]);
  r.output[kOutputCount - 1] = ContourOutputElement{};
  return result;
}

void par_AddContourElement(u16 status, u8 kind, f64 endFirst, f64 endSecond, f64 centreFirst, f64 centreSecond,
                           f64, u8 advance) {
  if (!g_par.ch) return;
  ContourReaderState& r = Reader();
  const u32 g = FirstFreeOutput();
  const Vec2 current{r.currentPoint[0], r.currentPoint[1]}, end{endFirst, endSecond};
  if (g < kOutputCount) {
    ContourOutputElement& el = r.output[g];
    if (status != 0) {
      // 1.
      el.status = static_cast<u16>(status & 0x7FFF);
    } else {
      // 2. A line with a program end and no geometry delivers the point where
      // the contour stands.
      const u16 bits = r.lineSlots[0].dataBits;
      const u8 endCode = !(bits & KF_PROGRAM_END) ? 0 : (bits & KF_GEOMETRY) ? 1 : 2;
      u32 last = g;
      if (endCode == 2) {
        el = ContourOutputElement{{current.x, current.y}, {current.x, current.y}, {current.x, current.y}, kind, 0, 1};
      } else if (IsArc(kind)) {
        // The radius from the centre: an arc given by its centre comes without one.
        const Vec2 c{centreFirst, centreSecond};
        last = SplitArc(g, current, end, c, geo_Length(current - c), kind);
      } else {
        el = ContourOutputElement{{current.x, current.y}, {end.x, end.y}, {}, kind, 0, 1};
      }
      // The piece that ends the arc ends the program.
      r.output[last].endCode = endCode;
    }
  }
  // 3.
  r.currentPoint[0] = end.x;
  r.currentPoint[1] = end.y;
  // 4.
  if (advance == 0) return;
  r.lineSlots[0] = r.lineSlots[1];
  r.lineSlots[1] = ContourLineSlot{};
  if (r.lineSlots[0].status == 0) {
    r.working.endPoint[0] = r.currentPoint[0];
    r.working.endPoint[1] = r.currentPoint[1];
  }
}

// ---- The codes --------------------------------------------------------------

namespace {

void LoadParams(u32 first, f64* values, u32 count) {
  for (u32 i = 0; i < count; ++i) values[i] = par_GetParam(g_par.channel, first + i);
}

void StoreParams(u32 first, const f64* values, u32 count) {
  for (u32 i = 0; i < count; ++i) par_SetParam(g_par.channel, first + i, values[i]);
}

// The rest of the block is dropped after a contour function delivered.
void EndBlock() { g_par.next = g_par.words.size(); }

// @710 R1 R2.
void ReadElementCode() {
  u32 r[2] = {};
  if (!par_ReadOperands("RR", r, nullptr)) return;
  if (r[0] + 8 > kLastOperand || r[1] + 4 > kLastOperand) return par_CodeError(PERR_OPERAND_FORM);
  f64 in[4], out[8];
  LoadParams(r[1], in, 4);
  LoadParams(r[0], out, 8);
  const u16 e = par_ReadContourElement(in, out);
  StoreParams(r[1] + 3, in + 3, 1);
  if (e) return par_CodeError(e);
  StoreParams(r[0], out, 8);
  EndBlock();
}

// The words after @711 that describe line 2; the first other word stays.
bool ReadLine2(Vec2 start, Vec2& end) {
  const ContourReaderState& r = Reader();
  bool incremental = false;
  f64 point[2] = {start.x, start.y};
  while (g_par.next < g_par.words.size()) {
    const char* w = g_par.words[g_par.next].text;
    const char* value = nullptr;
    const u8 code = nc_ReadWord(w, &value, g_par.channel);
    u32 n = 0;
    if (code == WC_G && ParseDigits(value, &n) && (n == 0 || n == 1 || n == 90 || n == 91)) {
      if (n >= 90) incremental = n == 91;
      ++g_par.next;
      continue;
    }
    int i = -1;
    f64 v = 0;
    bool inc = incremental;
    if (code < WC_WORK_LIMIT && (i = PlaneIndex(r, code & 3)) >= 0) {
      ++g_par.next;
      if (!nc_IsSignedDecimal(value)) return false;
      v = nc_ParseNumber(value);
      inc = inc || code >= WC_AXIS_INC;
    } else if (std::strcmp(w, "@440") == 0) {
      ++g_par.next;
      f64 ww[2] = {};
      if (!par_ReadOperands("WW", nullptr, ww)) return true;
      i64 axis = 0;
      if (!par_ToInt(ww[0], 1, 4, &axis) || (i = PlaneIndex(r, static_cast<u32>(axis - 1))) < 0) continue;
      v = ww[1];
    } else {
      break;
    }
    point[i] = inc ? point[i] + v : v;
  }
  end = {point[0], point[1]};
  return true;
}

// The element's point of line 2 when the two meet; false when they do not.
bool Intersect(const f64* element, Vec2 lineStart, Vec2 lineEnd, Vec2& result) {
  const ContourReaderState& r = Reader();
  const u8 first = r.planeAxes[0], second = r.planeAxes[1];
  const Vec2 p{Halved(element[1], first, WK_AXIS_ABS), Halved(element[0], second, WK_AXIS_ABS)};
  const Vec2 q{Halved(element[3], first, WK_AXIS_ABS), Halved(element[2], second, WK_AXIS_ABS)};
  const Vec2 offsets{element[5], element[4]};
  const u8 motion = static_cast<u8>(element[6]);
  const Vec2 d = geo_MakeUnitVector(lineStart, lineEnd);
  if (IsLine(motion)) {
    i32 found = 0;
    geo_IntersectLines(p, geo_MakeUnitVector(p, q), lineStart, d, found, result);
    return found && geo_IsPointOnSegment(p, q, result);
  }
  if (!IsArc(motion)) return false;
  const Vec2 c = p + offsets;
  i32 count = 0;
  Vec2 u, v;
  geo_IntersectLineCircle(lineStart, d, c, geo_Length(offsets), count, u, v);
  const bool onU = count >= 1 && geo_IsPointOnArc(p, q, c, motion, u);
  const bool onV = count >= 2 && geo_IsPointOnArc(p, q, c, motion, v);
  // Of two points on the arc, the first that line 2 meets from its start.
  if (onU && onV) result = geo_Dot(u - lineStart, d) <= geo_Dot(v - lineStart, d) ? u : v;
  else if (onU || onV) result = onU ? u : v;
  return onU || onV;
}

// @711 R1 R2 R3, then the words of line 2.
void IntersectCode() {
  u32 r[3] = {};
  if (!par_ReadOperands("RRR", r, nullptr)) return;
  if (r[0] + 3 > kLastOperand || r[1] + 8 > kLastOperand) return par_CodeError(PERR_OPERAND_FORM);
  if (!PlaneHasAxes()) return par_CodeError(PERR_OPERAND_VALUE);
  ParamInterpState& p = par_State();
  ContourReaderState& reader = p.contourReader;
  // The plane of the translator, also before a contour program was read.
  reader.planeAxes[0] = g_par.ch->translator.planeAxes[0];
  reader.planeAxes[1] = g_par.ch->translator.planeAxes[1];
  const u8 first = reader.planeAxes[0], second = reader.planeAxes[1];
  const Vec2 position{p.programmedPosition[first], p.programmedPosition[second]};
  Vec2 end = position;
  if (!ReadLine2(position, end)) return par_CodeError(KERR_NUMBER);
  const Vec2 start{Halved(position.x, first, WK_AXIS_ABS), Halved(position.y, second, WK_AXIS_ABS)};
  end = {Halved(end.x, first, WK_AXIS_ABS), Halved(end.y, second, WK_AXIS_ABS)};
  f64 element[8], result[3] = {};
  LoadParams(r[1], element, 8);
  Vec2 x;
  if (Intersect(element, start, end, x)) result[0] = 1, result[1] = Doubled(x.y, second), result[2] = Doubled(x.x, first);
  StoreParams(r[0], result, 3);
}

}  // namespace

// @d18 (the first element) and @d19 (the last): the end point from the
// programmed position into R+1 and R+2.
void par_RunContourStart(bool whole) {
  u32 r = 0;
  if (!par_ReadOperands("R", &r, nullptr)) return;
  if (r >= 998) return par_CodeError(PERR_OPERAND_FORM);
  if (!PlaneHasAxes()) return par_CodeError(PERR_OPERAND_VALUE);
  const ParamInterpState& p = par_State();
  const u8* plane = g_par.ch->translator.planeAxes;
  f64 in[4] = {par_GetParam(g_par.channel, r), p.programmedPosition[plane[1]], p.programmedPosition[plane[0]], 1.0};
  f64 out[8] = {};
  bool delivered = false;
  for (;;) {
    out[7] = -1.0;
    const u16 e = par_ReadContourElement(in, out);
    if (e) return par_CodeError(e);
    if (out[7] < 0) break;  // nothing delivered
    delivered = true;
    if (!whole || out[7] != 0) break;
  }
  if (delivered) {
    par_SetParam(g_par.channel, r + 1, out[2]);
    par_SetParam(g_par.channel, r + 2, out[3]);
  }
  EndBlock();
}

bool par_RunContourCode(const char* code) {
  if (std::strcmp(code, "710") == 0) return ReadElementCode(), true;
  if (std::strcmp(code, "711") == 0) return IntersectCode(), true;
  return false;
}
