// The macro translator. A variable #n lives in R(1000 + n); each statement
// of a line becomes lines with range checks, jumps to internal block numbers
// (99901-99906 assignment, 99911-99916 variable reference, 99971-99977 IF)
// and the R-parameter form of its expressions:
//
//   #5 =3   ->  R1200=5.0000 @124 R1200 K1 K99903 ... (the number's range)
//               N99901 @4c0 K453 @100 K99906   (and 99902, 99903: the errors)
//               N99904
//               N99905 R1201=3.0000 R(R1200+1000)=R1201
//               N99906 <rest of the line>
//
// The reader finds the internal numbers by its forward block search among
// the pending lines, so a skipped line is freed as the search passes it.
// Lines are built in growing strings; one longer than the translator takes
// becomes an error line instead.
#include "control/nc/macro.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "control/nc/language.h"
#include "control/nc/reader.h"
#include "control/nc/translator.h"
#include "control/nc/translator_work.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"

namespace {

constexpr u16 MERR_PENDING = 450, MERR_SYNTAX = 451, MERR_COMPARISON = 452;
constexpr u16 MERR_NUMBER = 149;  // what the parameter pass gives for such a number
constexpr u16 MERR_NO_SYSTEM_PROGRAM = 457;
constexpr u16 kSystemProgram = 9998;  // computes #1000-#1015
constexpr u32 kScratchFirst = 1300;
constexpr u16 kNoMemoryAlarm = 4;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }

bool StartsWithIgnoringCase(const char* text, const char* keyword) {
  for (; *keyword; ++text, ++keyword)
    if (Upper(*text) != *keyword) return false;
  return true;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

std::string Fixed4(f64 v) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.0000");
}

// A run of digits and points (0 when there is none); false when the run is
// no number, such as 1.2.3.
bool ReadNumber(const char*& p, f64* v) {
  const char* end = p;
  while (nc_IsNumberChar(*end)) ++end;
  *v = 0.0;
  const char* start = p;
  p = end;
  if (start == end) return true;
  auto [last, ec] = std::from_chars(start, end, *v, std::chars_format::fixed);
  return ec == std::errc() && last == end;
}

// Replaces each %d of the pattern by the next number.
std::string Format(const char* pattern, std::initializer_list<u32> numbers) {
  std::string s;
  const u32* n = numbers.begin();
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd' && n != numbers.end()) {
      s += std::to_string(*n++);
      ++p;
    } else {
      s += *p;
    }
  }
  return s;
}

// The comparison words and the conditional jump taken when they hold.
struct Comparison {
  char word[3];
  u32 code;
};
constexpr Comparison kComparisons[] = {{"EQ", 122}, {"NE", 121}, {"GT", 126},
                                       {"GE", 125}, {"LT", 124}, {"LE", 123}};

struct Translation {
  MacroLine** list;
  u8 channel;
  const char* p;                // position in the line
  u32 counter = kScratchFirst;  // next scratch parameter of a variable reference
  bool failed = false;
  int systemProgram = -1;  // 1 found, 0 missing, -1 not looked for yet

  void Emit(const std::string& line) {
    if (line.size() > kBlockTextMax) return Fail(TERR_SYNTAX);
    (void)mac_AppendPendingLine(list, line.c_str(), channel);
  }
  void Fail(u16 number) {
    if (!failed) mac_AppendErrorLine(list, number, channel);
    failed = true;
  }
  // Looked for once per line, in the folders a call searches.
  bool SystemProgramFound() {
    if (systemProgram < 0) {
      ProgramStackEntry level{};
      prg_ProgramNameFromNumber(kSystemProgram, level.name, channel);
      systemProgram = prg_OpenProgramFile(&level) >= 0 ? 1 : 0;
      prg_CloseProgramFile(level);
    }
    return systemProgram == 1;
  }
  // The token at p (up to the next blank) is followed by " =".
  bool TokenAssigned() const {
    const char* end = p + std::strcspn(p, " ");
    return end[0] == ' ' && end[1] == '=';
  }
};

// The run-time checks of a variable number in R<k>: the number's range, and
// the system variables read through subprogram 9998 or from the PLC. R0-R31
// are saved around the call, which needs the program: without it the line
// stops with an error that names it, before anything is saved.
void EmitReferenceChecks(Translation& t, u32 k) {
  t.Emit(Format("@124 R%d K0 K99911 @123 R%d K33 K99916 @124 R%d K100 K99911 @123 R%d K149 K99916 "
                "@124 R%d K500 K99911 @123 R%d K531 K99916 @125 R%d K1000 K99912",
                {k, k, k, k, k, k, k}));
  t.Emit("N99911 @4c0 K453 @100 K99916");
  if (t.SystemProgramFound())
    t.Emit(Format("N99912 @126 R%d K1015 K99913 R%d=R%d-1000 @041 R0 R31 @e12 @d30 K%d", {k, k, k, kSystemProgram}));
  else
    t.Emit(Format("N99912 @126 R%d K1015 K99913 @4c0 K%d", {k, MERR_NO_SYSTEM_PROGRAM}));
  t.Emit(Format("R%d=R(R%d) R%d=R(R%d+16) @308 R%d R%d R%d R%d=%d @043 R0 R31",
                {k + 1, k, k + 2, k, k + 3, k + 1, k + 2, k, k + 3}));
  t.Emit("@714 @100 K99916");
  t.Emit(Format("N99913 @121 R%d K3901 K99914 @36e R%d K0 R%d=%d", {k, k + 1, k, k + 1}));
  t.Emit("@714 @100 K99916");
  t.Emit(Format("N99914 @121 R%d K3902 K99915 @34e R%d K0 R%d=%d", {k, k + 1, k, k + 1}));
  t.Emit("@714 @100 K99916");
  t.Emit("N99915 @4c0 K455");
  t.Emit("N99916 ");
}

// The range checks of an assigned variable number in R<r>; labels are the
// numbers the checks jump to for 453, 455 and 456, then the assignment.
void AppendAssignmentChecks(std::string& text, u32 r, u32 bad, u32 system, u32 low, u32 assign) {
  text += Format(" @124 R%d K1 K%d @123 R%d K33 K%d @124 R%d K100 K%d @123 R%d K149 K%d @124 R%d K500 K%d "
                 "@123 R%d K531 K%d @125 R%d K1000 K%d",
                 {r, low, r, assign, r, bad, r, assign, r, bad, r, assign, r, system});
}

void EmitAssignmentErrors(Translation& t, u32 first, u32 end) {
  t.Emit(Format("N%d @4c0 K453 @100 K%d", {first, end}));
  t.Emit(Format("N%d @4c0 K455 @100 K%d", {first + 1, end}));
  t.Emit(Format("N%d @4c0 K456 @100 K%d", {first + 2, end}));
  t.Emit(Format("N%d ", {first + 3}));
}

bool TranslateExpression(Translation& t, std::string& e, int mode);

// A variable reference at '#': its number goes into the next scratch
// parameter, the checks follow, and the expression takes the parameter.
bool TranslateReference(Translation& t, std::string& e) {
  t.p = SkipBlanks(t.p + 1);
  u32 k = t.counter++;
  std::string line = Format("R%d=", {k});
  bool system = false;
  if (*t.p == '[') {
    if (!TranslateExpression(t, line, 1)) return false;
  } else {
    // A sign belongs to the number, so that #-1 fails the range check.
    const bool negative = *t.p == '-';
    if (negative) ++t.p;
    f64 n = 0.0;
    if (!ReadNumber(t.p, &n)) {
      t.Fail(MERR_NUMBER);
      return false;
    }
    system = n >= 1000 && !negative;
    line += Fixed4(negative ? -n : n);
  }
  t.Emit(line);
  EmitReferenceChecks(t, k);
  e += system ? Format("R(R%d)", {k}) : Format("R(R%d+1000)", {k});
  return !t.failed;
}

// Mode 1: one operand (a blank or an operator outside brackets ends it).
// Mode -1: the right side of an assignment (it ends before "#n =").
bool TranslateExpression(Translation& t, std::string& e, int mode) {
  int depth = 0;
  for (;;) {
    // 1.
    t.p = SkipBlanks(t.p);
    const char c = *t.p;
    if (c == '#') {
      if (mode == -1 && t.TokenAssigned()) break;
      if (!TranslateReference(t, e)) return false;
    } else if (c == '[') {
      e += '(';
      ++depth;
      ++t.p;
    } else if (c == ']') {
      if (depth == 0) break;
      e += ')';
      ++t.p;
      if (--depth == 0 && mode == 1) return true;
    } else if (!nc_IsNumberChar(c) && !nc_IsOperatorChar(c)) {
      break;
    }
    // 2.
    while (nc_IsNumberChar(*t.p) || nc_IsOperatorChar(*t.p) || *t.p == ' ') {
      const char x = *t.p;
      if (nc_IsNumberChar(x)) {
        f64 n = 0.0;
        if (!ReadNumber(t.p, &n)) {
          t.Fail(MERR_NUMBER);
          return false;
        }
        e += Fixed4(n);
        continue;
      }
      if (x == '=' && depth > 0) {
        t.Fail(MERR_SYNTAX);
        return false;
      }
      if (x == '=' || (depth == 0 && mode == 1)) return true;
      if (x != ' ') e += x;
      ++t.p;
    }
    // 3. Only a keyword right after the operand continues it; a word in
    // between ends the expression, so that it stays with the line.
    if (!mac_IsKeyword(SkipBlanks(t.p))) break;
  }
  if (depth == 0) return true;
  t.Fail(MERR_SYNTAX);
  return false;
}

// The right side of "#n =value", whole into R1201 first and then into the
// variable numbered by R<target>: as the target of an R assignment the
// variable would change at every step, and #1 =2*#1 would read the new #1.
bool TranslateValue(Translation& t, u32 label, u32 target) {
  std::string text = Format("N%d R1201=", {label});
  if (!TranslateExpression(t, text, -1)) return false;
  t.Emit(text + Format(" R(R%d+1000)=R1201", {target}));
  return !t.failed;
}

// "#n =value" at t.p.
void TranslateAssignment(Translation& t, std::string& text) {
  // 1.
  text += "R1200=";
  ++t.p;
  if (!TranslateExpression(t, text, 1)) return;
  // 2.
  t.p = SkipBlanks(t.p);
  if (*t.p != '=') return t.Fail(MERR_SYNTAX);
  ++t.p;
  // 3.-4.
  AppendAssignmentChecks(text, 1200, 99901, 99902, 99903, 99904);
  t.Emit(text);
  EmitAssignmentErrors(t, 99901, 99906);
  // 5.
  if (!TranslateValue(t, 99905, 1200)) return;
  // 6.
  text = "N99906 ";
}

// "THEN #n =value" after the condition, at the target.
void TranslateThen(Translation& t, std::string& text, u32 jumpCode) {
  t.p = SkipBlanks(t.p);
  // A target that is not a variable would assign to nothing.
  if (*t.p != '#' || !t.TokenAssigned()) return t.Fail(MERR_SYNTAX);
  text += Format(" @%d R1200 R1201 K99971 @100 K99977", {jumpCode});
  t.Emit(text);
  // The jump lands before the lines that read the target's variables.
  t.Emit("N99971 ");
  text = "R1202=";
  ++t.p;
  if (!TranslateExpression(t, text, 1)) return;
  t.p = SkipBlanks(t.p);
  if (*t.p != '=') return t.Fail(MERR_SYNTAX);
  ++t.p;
  AppendAssignmentChecks(text, 1202, 99972, 99973, 99974, 99975);
  t.Emit(text);
  EmitAssignmentErrors(t, 99972, 99977);
  if (!TranslateValue(t, 99976, 1202)) return;
  text = "N99977 ";
}

// "IF [a cmp b] GOTO n" or "IF [a cmp b] THEN #n =value" at t.p.
void TranslateIf(Translation& t, std::string& text) {
  t.p = SkipBlanks(t.p + 2);
  if (*t.p != '[') return t.Fail(MERR_SYNTAX);
  ++t.p;
  text += "R1200=";
  if (!TranslateExpression(t, text, 1)) return;
  t.p = SkipBlanks(t.p);
  u32 jumpCode = 0;
  for (const Comparison& c : kComparisons)
    if (StartsWithIgnoringCase(t.p, c.word)) jumpCode = c.code;
  if (jumpCode == 0) return t.Fail(MERR_COMPARISON);
  t.p += 2;
  text += " R1201=";
  if (!TranslateExpression(t, text, 1)) return;
  t.p = SkipBlanks(t.p);
  if (*t.p != ']') return t.Fail(MERR_SYNTAX);
  t.p = SkipBlanks(t.p + 1);
  if (StartsWithIgnoringCase(t.p, "GOTO")) {
    t.p += 4;
    text += " R1202=";
    if (!TranslateExpression(t, text, 1)) return;
    text += Format(" @%d R1200 R1201 K99971 @100 K99972", {jumpCode});
    t.Emit(text);
    t.Emit("N99971 @101 R1202");
    text = "N99972";
    return;
  }
  if (!StartsWithIgnoringCase(t.p, "THEN")) return t.Fail(MERR_COMPARISON);
  t.p += 4;
  TranslateThen(t, text, jumpCode);
}

// One statement at the keyword at t.p.
void TranslateStatement(Translation& t, std::string& text) {
  const char c = *t.p;
  if (c == '#' && t.TokenAssigned()) return TranslateAssignment(t, text);
  if (c == '#') {
    if (!text.empty() && IsLetter(text.back())) text += '=';
    (void)TranslateExpression(t, text, 1);
    return;
  }
  if (c == '[' || c == ']') {
    ++t.p;
    return;
  }
  if (StartsWithIgnoringCase(t.p, "IF")) return TranslateIf(t, text);
  if (StartsWithIgnoringCase(t.p, "GOTO")) {
    t.p += 4;
    text += "R1200=";
    if (TranslateExpression(t, text, 1)) text += " @101 R1200";
    return;
  }
  // THEN or a comparison word without IF.
  t.Fail(MERR_SYNTAX);
}

}  // namespace

u32 mac_IsKeyword(const char* text) {
  if (!mac_MayStartKeyword(text[0])) return 0;
  for (const char* k : mac_detail::kKeywords)
    if (StartsWithIgnoringCase(text, k)) return static_cast<u32>(std::strlen(k));
  return 0;
}

const char* mac_FindKeyword(const char* text) {
  for (const char* p = text; *p; ++p)
    if (mac_IsKeyword(p)) return p;
  return nullptr;
}

void mac_TranslateLine(char* text, u8 channel) {
  const char* first = mac_FindKeyword(text);
  if (!first || channel >= kChannelCount || !g_channelTable[channel]) return;
  ProgramReader& r = g_channelTable[channel]->reader;
  if (r.pendingMacroLines) {
    std::strcpy(text, "@4c0 K450");
    static_assert(MERR_PENDING == 450);
    return;
  }
  r.readerFlags |= RF_MACRO_OUTPUT;
  const std::string line = text;
  text[0] = '\0';
  Translation t{&r.pendingMacroLines, channel, line.c_str()};
  std::string out;
  for (const char* k = line.c_str() + (first - text); k && !t.failed; k = mac_FindKeyword(t.p)) {
    out.append(t.p, k);
    t.p = k;
    TranslateStatement(t, out);
  }
  if (!t.failed) out += t.p;
  t.Emit(out);
}

bool mac_AppendPendingLine(MacroLine** list, const char* text, u8 channel) {
  const size_t length = std::strlen(text);
  void* block = ::operator new(offsetof(MacroLine, text) + length + 1, std::nothrow);
  if (!block) {
    alm_RaiseSystemAlarm(kNoMemoryAlarm, channel);
    return false;
  }
  auto* line = static_cast<MacroLine*>(block);
  line->reserved = 0;
  line->next = line->previous = nullptr;
  std::memcpy(line->text, text, length + 1);
  MacroLine** tail = list;
  while (*tail) {
    line->previous = *tail;
    tail = &(*tail)->next;
  }
  *tail = line;
  return true;
}

void mac_AppendErrorLine(MacroLine** list, u16 number, u8 channel) {
  (void)mac_AppendPendingLine(list, ("@4c0 K" + std::to_string(number)).c_str(), channel);
}

void mac_FreeFirstLine(MacroLine** list) {
  MacroLine* first = *list;
  if (!first) return;
  *list = first->next;
  if (first->next) first->next->previous = nullptr;
  ::operator delete(first);
}

void mac_FreeLines(MacroLine** list) {
  while (*list) mac_FreeFirstLine(list);
}
