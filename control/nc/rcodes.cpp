// The "@" codes for program flow, the parameter stack, arithmetic, generated
// words, subprogram calls and records for the translator.
#include <cmath>
#include <cstring>
#include <numbers>

#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/reader.h"
#include "control/nc/rparam_work.h"
#include "control/path/geometry.h"
#include "control/screen/value_fields.h"

namespace {

// Converts degrees to radians for the trigonometric rows; the inverse rows divide by it to return
// degrees.
constexpr f64 kDegree = std::numbers::pi / 180.0;
// The stack lives in ordinary parameters: parameter 300 holds the pointer, values sit in 301..699,
// and pointers are checked against 0..699.
constexpr u32 kStackPointer = 300, kStackFirst = 301, kStackEnd = 700;

// Integer operand in [lo, hi]; else error 192 at the code.
bool Int(f64 v, i64 lo, i64 hi, i64* out) {
  if (par_ToInt(v, lo, hi, out)) return true;
  par_CodeError(PERR_OPERAND_VALUE);
  return false;
}

// The conversion goes through i64, so a value outside the i32 range fails with the operand error
// and gives no block number.
bool BlockNumber(f64 v, i32* out) {
  i64 i = 0;
  if (!Int(v, INT32_MIN, INT32_MAX, &i)) return false;
  *out = static_cast<i32>(i);
  return true;
}

// Clamps the depth to the last entry, so an out-of-range depth still names a real level instead of
// indexing past the array.
ProgramStackEntry& Level() {
  ProgramStack& s = g_par.ch->readerStack;
  return s.levels[s.depth < kProgramLevels ? s.depth : kProgramLevels - 1];
}

// ---- Program flow ---------------------------------------------------------

void Jump(const char*) {
  f64 w = 0;
  i32 target = 0;
  if (par_ReadOperands("W", nullptr, &w) && BlockNumber(w, &target)) par_Jump(target);
}

void JumpFromTop(const char*) {
  f64 w = 0;
  i32 target = 0;
  // The absolute value is taken, so W of -20 and 20 both target block 20; the level's file is
  // rewound first when it has one.
  if (!par_ReadOperands("W", nullptr, &w) || !BlockNumber(std::fabs(w), &target)) return;
  if (Level().fileHandle >= 0) prg_RewindTextFile(Level().fileHandle);
  par_Jump(target);
}

// Pairs {value, target} follow; "@100 W" is the default.
void CaseJump(const char*) {
  f64 w = 0;
  if (!par_ReadOperands("W", nullptr, &w)) return;
  // The key and each value pass through par_Snap before comparing, so both sides are compared in
  // the same form.
  f64 key = par_Snap(w);
  // Words are read in pairs; a "@100" pair always matches, so pairs placed after it are never
  // examined. With key 7 and pairs {5,100},{7,200}, the second pair jumps to block 200.
  while (const ParWord* value = par_NextWord()) {
    const ParWord* target = par_NextWord();
    bool isDefault = std::strcmp(value->text, "@100") == 0;
    f64 v = 0, t = 0;
    // For the default pair only the target is read as an operand; otherwise the value is an
    // operand and the target a constant.
    if (!target || !(isDefault ? par_ReadOperandValue(target->text, &t)
                               : par_ReadOperandValue(value->text, &v) && par_ReadConstant(target->text, &t)))
      break;
    if (!isDefault && par_Snap(v) != key) continue;
    i32 block = 0;
    if (BlockNumber(t, &block)) par_Jump(block);
    return;
  }
  // Reached when the words run out without a match, or when a pair lacks its target or fails to
  // read.
  par_CodeError(PERR_CODE);
}

void ConditionalJump(const char* code) {
  f64 w[3] = {};
  // The third character selects one of seven comparisons; any other character is refused before
  // operands are read.
  if (code[2] < '0' || code[2] > '6') return par_CodeError(PERR_CODE);
  if (!par_ReadOperands("WWW", nullptr, w)) return;
  f64 a = par_Snap(w[0]), b = par_Snap(w[1]);
  // Indexed by the third digit: @124 with a=2, b=5 jumps because index 4 is a < b; index 0 always
  // jumps.
  bool jump[7] = {true, a != b, a == b, a <= b, a < b, a >= b, a > b};
  i32 target = 0;
  // The target is converted even when the condition is false, so a bad block number is reported
  // either way.
  if (BlockNumber(w[2], &target) && jump[code[2] - '0']) par_Jump(target);
}

// ---- Parameter stack ------------------------------------------------------

bool StackIndex(f64 pointer, u32* p) {
  i64 i = 0;
  // Rejects pointers outside 0..699 with the code error, not the operand error.
  if (!par_ToInt(pointer, 0, kStackEnd - 1, &i)) {
    par_CodeError(PERR_CODE);
    return false;
  }
  *p = static_cast<u32>(i);
  return true;
}

bool Push(u32 n) {
  u32 p = 0;
  // Copies parameter n into slot p, advances the pointer, then clears n.
  if (!StackIndex(par_GetParam(g_par.channel, kStackPointer), &p)) return false;
  par_SetParam(g_par.channel, p, par_GetParam(g_par.channel, n));
  par_SetParam(g_par.channel, kStackPointer, p + 1.0);
  par_SetParam(g_par.channel, n, 0.0);
  // The value is stored before this check, so the push that fills slot 699 keeps its value but
  // still reports an error; the next push fails in StackIndex because the pointer is then 700.
  if (p + 1 < kStackEnd) return true;
  par_CodeError(PERR_CODE);
  return false;
}

// An empty stack keeps its pointer: a pointer of 300 would make the next
// push overwrite the pointer itself.
bool Pop(u32 n) {
  u32 p = 0;
  // With the pointer at 305, p is 304: the pointer becomes 304 and parameter n receives parameter
  // 304. At 301, p is 300 and is refused.
  if (!StackIndex(par_GetParam(g_par.channel, kStackPointer) - 1.0, &p)) return false;
  if (p < kStackFirst) {
    par_CodeError(PERR_CODE);
    return false;
  }
  par_SetParam(g_par.channel, kStackPointer, p);
  par_SetParam(g_par.channel, n, par_GetParam(g_par.channel, p));
  return true;
}

void StackList(const char* code) {
  f64 k = 0;
  i64 count = 0;
  // Each following R operand is pushed (@040) or popped (@042) in written order; on the first
  // failure the loop stops and earlier moves remain.
  if (!par_ReadOperands("K", nullptr, &k) || !Int(k, 0, kParamCount, &count)) return;
  for (i64 i = 0; i < count; ++i) {
    u32 n = 0;
    if (!par_ReadOperands("R", &n, nullptr) || !(code[2] == '0' ? Push(n) : Pop(n))) return;
  }
}

void StackRange(const char* code) {
  u32 r[2] = {};
  if (!par_ReadOperands("RR", r, nullptr)) return;
  // @041 pushes r0..r1 upward; @043 pops from r1 down to r0, so a range push followed by the same
  // pop restores every parameter. If r0 > r1 neither loop runs.
  for (u32 i = r[0]; i <= r[1] && code[2] == '1'; ++i)
    if (!Push(i)) return;
  // Starting at r1 + 1 and decrementing in the test lets the loop reach r0 = 0 without unsigned
  // wrap-around.
  for (u32 i = r[1] + 1; i-- > r[0] && code[2] == '3';)
    if (!Pop(i)) return;
}

// ---- Parameters and arithmetic --------------------------------------------

void Clear(const char*) {
  u32 r = 0;
  if (par_ReadOperands("R", &r, nullptr)) (void)par_Store(r, 0.0);
}

void Exchange(const char*) {
  u32 r[2] = {};
  if (!par_ReadOperands("RR", r, nullptr)) return;
  // Swaps through a temporary; giving the same parameter twice leaves it unchanged.
  f64 a = par_GetParam(g_par.channel, r[0]);
  par_SetParam(g_par.channel, r[0], par_GetParam(g_par.channel, r[1]));
  par_SetParam(g_par.channel, r[1], a);
}

void Step(const char* code) {
  u32 r = 0;
  if (!par_ReadOperands("R", &r, nullptr)) return;
  f64 v = par_GetParam(g_par.channel, r);
  // @620 adds one, @621 subtracts one, @622 truncates toward zero after snapping, so -2.7 becomes
  // -2.
  f64 result = code[2] == '0' ? v + 1 : code[2] == '1' ? v - 1 : std::trunc(par_Snap(v));
  (void)par_Store(r, result);
}

// R := f(W...); a function that returns NaN refuses the operands (192) and
// leaves R alone, as does a result out of range.
struct MathCode {
  char code[4];
  const char* signature;
  f64 (*f)(const f64* w);
};

// The NaN is the refusal marker the table's functions return for operands outside their domain.
f64 Domain() { return std::nan(""); }

constexpr MathCode kMath[] = {
    {"201", "RW", [](const f64* w) { return w[0]; }},
    {"610", "RW", [](const f64* w) { return std::fabs(w[0]); }},
    {"613", "RW", [](const f64* w) { return w[0] < 0 ? Domain() : std::sqrt(w[0]); }},
    {"614", "RWW", [](const f64* w) { return std::sqrt(w[0] * w[0] + w[1] * w[1]); }},
    {"630", "RW", [](const f64* w) { return std::sin(w[0] * kDegree); }},
    {"631", "RW", [](const f64* w) { return std::cos(w[0] * kDegree); }},
    {"632", "RW",
     [](const f64* w) {
       // Only exactly 90 and 270 in magnitude are refused; 450 and other odd multiples of 90 are
       // still computed.
       f64 a = std::fabs(w[0]);
       return a == 90 || a == 270 ? Domain() : std::tan(w[0] * kDegree);
     }},
    {"634", "RW", [](const f64* w) { return std::fabs(w[0]) > 1 ? Domain() : std::asin(w[0]) / kDegree; }},
    {"637", "RWW",
     [](const f64* w) { return w[0] == 0 && w[1] == 0 ? Domain() : geo_GetVectorAngleDeg(w[1], w[0]); }},
    {"640", "RW", [](const f64* w) { return w[0] <= 0 ? Domain() : std::log(w[0]); }},
    {"641", "RW", [](const f64* w) { return std::exp(w[0]); }},
};

bool RunMath(const char* code) {
  for (const MathCode& m : kMath) {
    // The first row whose three characters match runs, and true is returned even when its operands
    // fail, so kCodes is never tried for a math code.
    if (std::strncmp(m.code, code, 3) != 0) continue;
    u32 r = 0;
    f64 w[2] = {};
    // R goes to r and the W values to w[0] and w[1]; an unused second slot stays 0.
    if (par_ReadOperands(m.signature, &r, w)) (void)par_Store(r, m.f(w));
    return true;
  }
  return false;
}

// ---- Generated words ------------------------------------------------------

bool AppendWordCode(u8 wordCode, f64 value) {
  char address[16] = {};
  // Returns false when the channel's dialect has no text for this word code; nothing is appended
  // then.
  if (!nc_GetWordText(address, wordCode, g_par.channel)) return false;
  (void)par_AppendValueWord(address, value, 6);
  return true;
}

u8 MotionCode() {
  // Looks up the group of G index 0 and returns the index currently active in that group, or 255
  // when index 0 has no group.
  u8 group = nc_GroupOfG(0, g_par.channel);
  return group == 255 ? 255 : par_State().parG[group];
}

void AxisWord(const char* code) {
  f64 w[2] = {};
  // @446 and @447 take one W and write it under the contour radius or contour angle word; an
  // unresolved word gives error 192.
  if (code[2] == '6' || code[2] == '7') {
    if (par_ReadOperands("W", nullptr, w) && !AppendWordCode(code[2] == '6' ? WC_CONTOUR_RADIUS : WC_CONTOUR_ANGLE, w[0]))
      par_CodeError(PERR_OPERAND_VALUE);
    return;
  }
  if (!par_ReadOperands("WW", nullptr, w)) return;
  bool thread = MotionCode() == 33;
  // On @448, a first W of -1 while the motion index is 33 writes the second W as the thread feed
  // word; an unresolved word is ignored here.
  if (code[2] == '8' && thread && w[0] == -1) {
    (void)AppendWordCode(WC_THREAD_FEED, w[1]);
    return;
  }
  i64 axis = 0;
  // @442 accepts axis 0..4, the others 1..4; for @442 the axis is only checked, since the word is
  // always the speed word.
  if (!Int(w[0], code[2] == '2' ? 0 : 1, 4, &axis)) return;
  // Axes 1..4 map to offsets 0..3 from each base: @441 with axis 3 gives WC_AXIS_INC + 2; @448
  // uses the thread-lead base while the motion index is 33, else the centre base.
  u8 wordCode = code[2] == '0'   ? u8(axis - 1)
                : code[2] == '1' ? u8(axis - 1 + WC_AXIS_INC)
                : code[2] == '2' ? u8(WC_SPEED)
                : thread         ? u8(axis - 1 + WC_THREAD_LEAD)
                                 : u8(axis - 1 + WC_CENTRE_ABS);
  if (!AppendWordCode(wordCode, w[1])) par_CodeError(PERR_OPERAND_VALUE);
}

// Family @c: a V operand written under a word of the dialect, or under a
// letter of the working plane; @cfn skips the next n undefined values.
void ValueWord(const char* code) {
  static constexpr struct {
    char code[3];
    u8 word;
  } kWords[] = {{"10", WC_CONTOUR_ANGLE}, {"11", WC_POLAR_ANGLE}, {"20", WC_CONTOUR_RADIUS},
                {"21", WC_CONTOUR_RADIUS2}, {"22", WC_CONTOUR_LENGTH}, {"23", WC_POLAR_RADIUS}};
  f64 v = 0;
  if (code[1] == 'f') {
    // @cf0 clears the counter; a digit n lets the next n value words drop undefined values.
    g_par.skipCount = code[2] > '0' ? static_cast<u8>(code[2] - '0') : 0;
    return;
  }
  char address[16] = {};
  bool known = false;
  // @c00..@c03 use word codes 0..3 directly; @c4x asks for the plane letter named by x and needs a
  // non-empty letter.
  if (code[1] == '0' && code[2] >= '0' && code[2] <= '3') {
    known = nc_GetWordText(address, static_cast<u8>(code[2] - '0'), g_par.channel);
  } else if (code[1] == '4') {
    known = scr_GetPlaneLetter(address, code[2]) && address[0];
  } else {
    for (const auto& w : kWords)
      if (code[1] == w.code[0] && code[2] == w.code[1]) known = nc_GetWordText(address, w.word, g_par.channel);
  }
  if (!known) return par_CodeError(PERR_CODE);
  if (!par_ReadOperands("V", nullptr, &v)) return;
  // Every value word uses up one count whether or not it is undefined: after @cf2, an undefined
  // first value is dropped and a defined second one is still written, leaving the count at 0.
  if (g_par.skipCount > 0) {
    --g_par.skipCount;
    if (v == UNDEFINED_PARAM) return;
  }
  (void)par_AppendValueWord(address, v, 6);
}

void IsDefined(const char*) {
  u32 r = 0;
  f64 v = 0;
  if (par_ReadOperands("RV", &r, &v)) (void)par_Store(r, v != UNDEFINED_PARAM ? 1.0 : 0.0);
}

// Accepts @ccc and @4e1 without reading operands.
void Nothing(const char*) {}

// ---- G codes --------------------------------------------------------------

void WriteGCode(const char*) {
  f64 w = 0;
  i64 index = 0;
  // The index must be 0..127; an index whose table entry is 0xFFFF ends the code without writing
  // anything.
  if (!par_ReadOperands("W", nullptr, &w) || !par_ToInt(w, 0, 127, &index)) return;
  u16 number = g_par.ch->gNumberOfIndex[index];
  if (number == 0xFFFF) return;
  u8 group = nc_GroupOfG(static_cast<u32>(index), g_par.channel);
  // Recording the index as active in its group keeps later reads of parG, such as MotionCode,
  // consistent with the written G word.
  if (group != 255) par_State().parG[group] = static_cast<u8>(index);
  (void)par_AppendValueWord("G", number, 0);
}

void GroupOfIndex(const char*) {
  u32 r = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w)) return;
  i64 index = 0;
  // Stores -1 when the index is out of range or belongs to no group.
  u8 group = par_ToInt(w, 0, 127, &index) ? nc_GroupOfG(static_cast<u32>(index), g_par.channel) : 255;
  (void)par_Store(r, group == 255 ? -1.0 : group);
}

void IndexOfNumber(const char*) {
  u32 r = 0;
  f64 w = 0;
  if (!par_ReadOperands("RW", &r, &w)) return;
  i64 number = 0;
  // Stores -1 when the number is out of range or nc_GetCodeGroup gives 255.
  u8 index = par_ToInt(w, 0, UINT32_MAX, &number) ? nc_GetCodeGroup(static_cast<u32>(number), g_par.channel) : 255;
  (void)par_Store(r, index == 255 ? -1.0 : index);
}

// ---- Program control and records for the translator ------------------------

void Call(const char*) {
  f64 w = 0;
  i64 number = 0;
  if (!par_ReadOperands("W", nullptr, &w) || !Int(w, 0, UINT16_MAX, &number)) return;
  ProgramStackEntry& level = Level();
  // A level takes one call until prg_UpdateCallStack clears LF_CALL; a second call before that is
  // refused.
  if (level.flags & LF_CALL) return par_CodeError(PERR_SECOND_CALL);
  level.flags |= LF_CALL;
  ProgramReader& r = g_par.ch->reader;
  prg_ProgramNameFromNumber(static_cast<u16>(number), r.callName, g_par.channel);
  // Sets the repeat count to 1, so @d31 only takes effect when it comes after @d30.
  r.callRepeatCount = 1;
}

void RepeatCount(const char*) {
  f64 w = 0;
  i64 count = 0;
  if (!par_ReadOperands("W", nullptr, &w) || !Int(w, 0, UINT16_MAX, &count)) return;
  g_par.ch->reader.callRepeatCount = static_cast<u16>(count);
  // prg_UpdateCallStack clears LF_MARK on each pass through a level.
  Level().flags |= LF_MARK;  // the repeat count was given
}

void Hold(const char* code) {
  u16& flags = g_par.ch->reader.holdFlags;
  // Both hold bits are cleared first, so @e10 releases the hold, @e11 holds macro lines, and @e12
  // also holds them until a return.
  flags &= static_cast<u16>(~(HOLD_MACRO_LINES | HOLD_UNTIL_RETURN));
  if (code[2] == '1') flags |= HOLD_MACRO_LINES;
  if (code[2] == '2') flags |= HOLD_MACRO_LINES | HOLD_UNTIL_RETURN;
}

void StopReadAhead(const char*) { par_State().parFlags |= PF_STOP; }

// Records for the translator: the operands narrowed to bytes, the first one
// counted from 1.
void Item(const char* code) {
  static constexpr struct {
    char code[4];
    const char* signature;
    u8 type;
    i64 firstMax;
  } kItems[] = {{"306", "RW", 110, 256}, {"308", "RWW", 111, 256}, {"408", "WWW", 112, 256}, {"76d", "WWWW", 103, 4}};
  for (const auto& item : kItems) {
    if (std::strncmp(item.code, code, 3) != 0) continue;
    u32 r = 0;
    f64 w[4] = {};
    if (!par_ReadOperands(item.signature, &r, w)) return;
    u8 payload[6] = {};
    u32 length = 0;
    // The R operand number goes first as two bytes, low byte first.
    if (item.signature[0] == 'R') {
      payload[0] = static_cast<u8>(r);
      payload[1] = static_cast<u8>(r >> 8);
      length = 2;
    }
    // Subtracts one when the signature begins with R: "RWW" gives 2 values, so the payload is 2 +
    // 2 = 4 bytes.
    u32 values = static_cast<u32>(std::strlen(item.signature)) - length / 2;
    for (u32 i = 0; i < values; ++i) {
      i64 v = 0;
      // The first value runs 1..firstMax and is stored minus one, so 256 fits a byte as 255; later
      // values must be 0..255.
      if (!Int(w[i], i == 0 ? 1 : 0, i == 0 ? item.firstMax : 255, &v)) return;
      payload[length++] = static_cast<u8>(i == 0 ? v - 1 : v);
    }
    (void)par_AppendItem(item.type, payload, length);
    return;
  }
}

// The program's own error; numbers above 4000 are folded into 500 and up.
void RaiseError(const char*) {
  f64 w = 0;
  i64 n = 0;
  if (!par_ReadOperands("W", nullptr, &w) || !Int(w, 1, INT32_MAX, &n)) return;
  // Example: 4012 becomes 12/5 + 12%5 + 500 = 2 + 2 + 500 = 504, and 4005 becomes 501.
  if (n > 4000) n = (n - 4000) / 5 + (n - 4000) % 5 + 500;
  // Numbers up to 4000, or large ones after folding, can still exceed 65535 and are refused as
  // operands.
  if (n > UINT16_MAX) return par_CodeError(PERR_OPERAND_VALUE);
  par_SetError(static_cast<u16>(n), 0);
}

struct CodeRow {
  char code[4];  // '?' matches any character
  void (*run)(const char* code);
};

// Scanned in order after kMath; a '?' row covers the ten digits and any other character in that
// place.
constexpr CodeRow kCodes[] = {
    {"100", Jump},         {"101", JumpFromTop},   {"111", CaseJump},      {"12?", ConditionalJump},
    {"13?", ConditionalJump}, {"14?", ConditionalJump}, {"15?", ConditionalJump}, {"16?", ConditionalJump},
    {"040", StackList},    {"042", StackList},     {"041", StackRange},    {"043", StackRange},
    {"200", Clear},        {"202", Exchange},      {"620", Step},          {"621", Step},
    {"622", Step},         {"440", AxisWord},      {"441", AxisWord},      {"442", AxisWord},
    {"446", AxisWord},     {"447", AxisWord},      {"448", AxisWord},      {"c0?", ValueWord},
    {"c10", ValueWord},    {"c11", ValueWord},     {"c20", ValueWord},     {"c21", ValueWord},
    {"c22", ValueWord},    {"c23", ValueWord},     {"c4?", ValueWord},     {"cf?", ValueWord},
    {"cd0", IsDefined},    {"ccc", Nothing},       {"d20", WriteGCode},    {"d21", GroupOfIndex},
    {"d22", IndexOfNumber}, {"d30", Call},         {"d31", RepeatCount},   {"e10", Hold},
    {"e11", Hold},         {"e12", Hold},          {"714", StopReadAhead}, {"306", Item},
    {"308", Item},         {"408", Item},          {"76d", Item},          {"4c0", RaiseError},
    {"4e1", Nothing},
};

// Compares only the first three characters, so the code must have at least three.
bool Matches(const char* pattern, const char* code) {
  for (u32 i = 0; i < 3; ++i)
    if (pattern[i] != '?' && pattern[i] != code[i]) return false;
  return true;
}

}  // namespace

bool par_RunGeneralCode(const char* code) {
  // False means neither the math table nor kCodes has a row for the code.
  if (RunMath(code)) return true;
  for (const CodeRow& row : kCodes) {
    if (!Matches(row.code, code)) continue;
    row.run(code);
    return true;
  }
  return false;
}
