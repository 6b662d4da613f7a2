// msdgen: writes a machine-data text file from a readable source.
//
//   msdgen <source> <output file>
//
// The source is INI-like; "include <file>" on a line of its own reads another
// source (relative to the including file) as if it stood there. The sections
// [AMSD], [ASET], [KMSD] and [KSET] take "field = values" with the field names
// of the channel record (or raw addresses such as "L35" or "B1559"); values
// are numbers (decimal, 0x hex), 'c' characters and "strings". The NC dialect
// has sections of its own:
//   [GGROUPS] name = group, modal|single, default code
//   [G]       G<n> = group name
//   [MGROUPS] / [M] the same for M codes ("none" for an M without a group)
//   [LETTERS] letter = word | none | multi | @chain
//   [WORDS]   "name" = word [, numbered]   (multi-letter words, in search order)
//   [CHAINS]  name = condition:word, ...  (condition * , G<n> or M<n>)
//   [ACCESS]  list.<name> = forward-address|here: sources ...
//             <code> = state mask, list name
//   [OFFSETSLOTS] <slot> = activating G code|none, flags, programming G code|none
//   [ZEROOFFSETS] <slot> = <axis letter>=<length> ...
//   [TOOLS]   <tool> = column=value ... (length1, length2, radius, kind, ...)
//   [CYCLES]  G<n> = program=<offset>|handler=<slot> flags=<bits>
//             call=R<n>:<word>,... [modal=R<n>:<word>,...] [when=<word>,...]
//   [DIALECT] mControl = M codes that add a control record
// A word is a word code number or its name, such as "feed" or "absolute.X"
// (per-axis words name the axis by its letter). Lengths of tools and zero
// offsets may be written in millimetres ("12.5mm"), else internal units.
// The tables get their terminators here. A source that the control would
// misread is refused with its file, line and reason: a letter or word given
// twice, a multi-letter word that its letter never reaches or that an
// earlier word hides, a G or M code in no group, a decision chain that
// dangles (no unconditional last entry, unknown target, a loop), a tool kind
// that does not exist.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/path/contour_stage.h"
#include "control/shell/global_blocks.h"

namespace {

// Thrown by every check of the generator and caught only in main, which prints the text and
// removes the output file.
struct Failure {
  std::string text;
};

// Where a value came from: file and line (0 for the file as a whole).
struct Where {
  std::string file;
  int line = 0;
};

// Builds "file:line: text" and leaves out the line when it is 0: {"m.src", 12} gives "m.src:12:
// ..." while {"m.src", 0} gives "m.src: ...".
[[noreturn]] void Fail(const Where& at, const std::string& text) {
  throw Failure{at.file + (at.line ? ":" + std::to_string(at.line) : std::string()) + ": " + text};
}

// Strips blanks, tabs and carriage returns at both ends; a string of only these becomes empty.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Upper(std::string s) {
  // Passing the byte through unsigned char keeps values above 127 from reaching toupper as
  // negative numbers.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One machine-data group as the files address it, with a mark of what was set.
struct Image {
  // The header line that WriteImage puts before the group's values, such as "$AMSD".
  const char* line;   // group line
  // Address counts of the three areas, which lie in data in this order: longs, words, bytes.
  u32 longs, words, bytes;
  std::vector<u8> data;
  // One mark per byte; WriteImage writes only values whose first byte is marked, so untouched
  // addresses never reach the output.
  std::vector<bool> set;
  // Addresses take 4, 2 and 1 bytes: AMSD with 1, 1, 116 needs 4 + 2 + 116 = 122 bytes, all zero
  // and unset at first.
  Image(const char* l, u32 L, u32 W, u32 B) : line(l), longs(L), words(W), bytes(B), data(4 * L + 2 * W + B), set(data.size()) {}

  // Maps an address to its byte offset. For KMSD (44 longs, 108 words) W3 is 176 + 6 = 182 and B0
  // is 176 + 216 = 392. An address at or past the area's count fails, as "address W108 out of
  // range".
  u32 Offset(char kind, u32 n, const Where& at) const {
    const u32 count = kind == 'L' ? longs : kind == 'W' ? words : bytes;
    if (n >= count) Fail(at, std::string("address ") + kind + std::to_string(n) + " out of range");
    return kind == 'L' ? 4 * n : kind == 'W' ? 4 * longs + 2 * n : 4 * longs + 2 * words + n;
  }
  // Stores the value low byte first, cut to the address's size: 300 as a byte becomes 44, and -1
  // as a word becomes two bytes of 255. Every byte written is marked as set.
  void Put(char kind, u32 n, i64 value, const Where& at) {
    const u32 off = Offset(kind, n, at);
    const u32 size = kind == 'L' ? 4 : kind == 'W' ? 2 : 1;
    for (u32 i = 0; i < size; ++i) {
      data[off + i] = static_cast<u8>(static_cast<u64>(value) >> (8 * i));
      set[off + i] = true;
    }
  }
  // Sets one bit of a bit field starting at byte byteAddr: bit 10 lands in byteAddr + 1 as mask 4.
  // Bits are ORed in, so earlier bits stay, and the byte is range checked like any byte address.
  void PutBit(u32 byteAddr, u32 bit, const Where& at) {
    const u32 off = Offset('B', byteAddr + bit / 8, at);
    data[off] = static_cast<u8>(data[off] | (1u << (bit % 8)));
    set[off] = true;
  }
  // Reads the byte area without a range check; callers pass addresses from the record layout.
  u8 Byte(u32 n) const { return data[4 * longs + 2 * words + n]; }
};

// A named field: its kind, its first address, and count, the most values one line may give, placed
// at consecutive addresses of that kind.
struct Field {
  const char* name;
  char kind;
  u32 address;
  u32 count;
};

// Named fields; addresses from the record layout itself.
const Field kAmsdFields[] = {
    {"emulationMask", 'L', 0, 1},          {"dncConfigWord", 'W', 0, 1},
    {"channelCount", 'B', amsd::B_channelCount, 1}, {"acAddress", 'B', amsd::B_acAddress, 6},
    {"plcAddress", 'B', amsd::B_plcAddress, 22},    {"pcAddress", 'B', amsd::B_pcAddress, 3},
    {"requiredModules", 'B', amsd::B_requiredModules, amsd::kRequiredModulesSize},
    {"gLetterChannels", 'B', amsd::B_gLetterChannels, 1},
    {"transferId0", 'B', amsd::B_transferIds, 10},  {"transferId1", 'B', amsd::B_transferIds + 10, 10},
    {"transferId2", 'B', amsd::B_transferIds + 20, 10}, {"transferId3", 'B', amsd::B_transferIds + 30, 10},
    {"transferId4", 'B', amsd::B_transferIds + 40, 10},
};
// ApplyFields matches these names exactly, case included; a line may give fewer values than the
// count, leaving the other addresses untouched.
const Field kAsetFields[] = {
    {"serialBaud", 'W', aset::W_serialBaud, 2},       {"dncBaud", 'W', aset::W_dncBaud, 1},
    {"digitizer", 'W', aset::W_digitizer, 4},         {"programSubFolder", 'B', aset::B_programSubFolder, 81},
    {"serialDataBits", 'B', aset::B_serialDataBits, 2}, {"serialStopBits", 'B', aset::B_serialStopBits, 2},
    {"serialParity", 'B', aset::B_serialParity, 2},   {"transferDevice", 'B', aset::B_transferDevice, 3},
    {"dncFormat", 'B', 95, 3},                        {"editorBits", 'B', aset::B_editorBits, 1},
    {"holderTool", 'B', aset::B_holderTool, 25},
    {"plotRange", 'L', aset::L_plotRange, 6},       {"workpieceOutline", 'L', aset::L_workpieceOutline, 6},
};
// The two override-step byte lists of KMSD are missing here because ApplyTerminatedLists writes
// them.
const Field kKmsdFields[] = {
    {"travelLimitA", 'L', kmsd::L_travelLimitA, 4},   {"travelLimitB", 'L', kmsd::L_travelLimitB, 4},
    {"axisScaleLength", 'L', kmsd::L_axisScaleLength, 4}, {"rapidFeed", 'L', kmsd::L_rapidFeed, 4},
    {"maxFeed", 'L', kmsd::L_maxFeed, 1},             {"jogFeedReferenced", 'L', kmsd::L_jogFeedReferenced, 1},
    {"referenceFeed", 'L', kmsd::L_referenceFeed, 1}, {"jogFeedUnreferenced", 'L', kmsd::L_jogFeedUnreferenced, 1},
    {"dryRunFeed", 'L', kmsd::L_dryRunFeed, 1},       {"spindleMaxPerGear", 'L', kmsd::L_spindleMaxPerGear, 4},
    {"spindleMinPerGear", 'L', kmsd::L_spindleMinPerGear, 4}, {"arcTolerance", 'L', kmsd::L_arcTolerance, 1},
    {"trcCornerTolerance", 'L', kmsd::L_trcCornerTolerance, 1},
    {"trcStraightCornerRadius", 'L', kmsd::L_trcStraightCornerRadius, 1},
    {"trcMinCornerArc", 'L', kmsd::L_trcMinCornerArc, 1},
    {"axisScaleCounts", 'W', kmsd::W_axisScaleCounts, 4}, {"configFlags", 'W', kmsd::W_configFlags, 1},
    {"feedOverrideMax", 'W', kmsd::W_feedOverrideMax, 1}, {"spindleOverrideMin", 'W', kmsd::W_spindleOverrideMin, 1},
    {"spindleOverrideMax", 'W', kmsd::W_spindleOverrideMax, 1}, {"trcOptions", 'W', kmsd::W_trcOptions, 1},
    {"cycleProgramBase", 'W', kmsd::W_cycleProgramBase, 1}, {"unitFlags", 'W', kmsd::W_unitFlags, 1},
    {"diameterWordBits", 'W', kmsd::W_diameterWordBits, 1},
    {"dialectOptions", 'B', kmsd::B_dialectOptions, 7}, {"progFilePrefix", 'B', kmsd::B_progFilePrefix, 1},
    {"progLetter", 'B', kmsd::B_progLetter, 1},       {"axisLetters", 'B', kmsd::B_axisLetters, 4},
    {"acAxisLetters", 'B', kmsd::B_acAxisLetters, 4}, {"axisMask", 'B', kmsd::B_axisMask, 1},
    {"diameterAxes", 'B', kmsd::B_diameterAxes, 1},   {"tOptionCodes", 'B', kmsd::B_tOptionCodes, 2},
    {"referenceFrameByte", 'B', kmsd::B_referenceFrameByte, 1},
};
const Field kKsetFields[] = {
    {"referencePosition", 'L', kset::L_referencePosition, 4}, {"workLimitA", 'L', kset::L_workLimitA, 4},
    {"workLimitB", 'L', kset::L_workLimitB, 4},       {"spindleSpeedMax", 'L', kset::L_spindleSpeedMax, 1},
    {"scaleFactor", 'L', kset::L_scaleFactor, 4},     {"selectedProgram", 'B', kset::B_selectedProgram, 13},
    {"gearStage", 'B', kset::B_gearStage, 1},
};

// Terminated byte lists: the values given, then 255; the list must leave
// room for its terminator.
struct TerminatedList {
  const char* name;
  u32 address;
  // Bytes reserved for the list, terminator included: 32 allows at most 31 values.
  u32 capacity;
};
// Kept out of ApplyFields through its skip set, since each list needs its 255 behind the last
// value.
const TerminatedList kKmsdLists[] = {
    {"feedOverrideSteps", kmsd::B_feedOverrideSteps, 32},
    {"spindleOverrideSteps", kmsd::B_spindleOverrideSteps, 16},
};

struct Value {
  // Signed so that negative values reach Put, which cuts them to the address size.
  std::vector<i64> numbers;  // strings expand to their bytes and a NUL
};

// Reads numbers, 'c' characters and "strings" separated by blanks, commas or tabs: 3, 'A', "ab"
// gives 3, 65, 97, 98, 0. Values are not range checked here.
Value ParseValues(const std::string& text, const Where& at) {
  Value v;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == ',' || c == '\t') {
      ++i;
    } else if (c == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) Fail(at, "string not terminated");
      for (size_t k = i + 1; k < close; ++k) v.numbers.push_back(static_cast<u8>(text[k]));
      v.numbers.push_back(0);
      i = close + 1;
    } else if (c == '\'') {
      // A character value is exactly the quote, one byte and the closing quote.
      if (i + 2 >= text.size() || text[i + 2] != '\'') Fail(at, "bad character value");
      v.numbers.push_back(static_cast<u8>(text[i + 1]));
      i += 3;
    } else {
      char* end = nullptr;
      // Base 0 follows the C rules: "0x10" is 16, and a leading zero makes the number octal, so
      // "010" is 8.
      const long long n = std::strtoll(text.c_str() + i, &end, 0);
      // A value where nothing can be read, such as "x" or a lone "-", fails. "12ab" reads 12, then
      // fails on "ab".
      if (end == text.c_str() + i) Fail(at, "bad value '" + text.substr(i) + "'");
      v.numbers.push_back(n);
      i = static_cast<size_t>(end - text.c_str());
    }
  }
  return v;
}

// A whole number, or a length in millimetres ("2.5mm") in 1/10000 mm.
i64 ParseLength(const std::string& text, const Where& at) {
  char* end = nullptr;
  // "2.5mm" gives 25000 and "-3mm" gives -30000, rounded to the nearest unit with halves away from
  // zero. "mm" alone is too short and falls through to the whole-number branch, where it fails.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "mm") == 0) {
    const std::string number = text.substr(0, text.size() - 2);
    const double mm = std::strtod(number.c_str(), &end);
    // The whole number part must be read, so "2.5 mm" and "2,5mm" fail.
    if (end != number.c_str() + number.size()) Fail(at, "bad length '" + text + "'");
    return static_cast<i64>(std::llround(mm * 10000.0));
  }
  const long long n = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end) Fail(at, "bad number '" + text + "'");
  return n;
}

u32 ParseUnsigned(const std::string& text, const Where& at) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 0);
  // A leading minus is refused here, because strtoul would accept it and wrap the value.
  if (text.empty() || *end || text[0] == '-') Fail(at, "bad number '" + text + "'");
  return static_cast<u32>(n);
}

// One "key = value" line with its origin, kept for the error messages of later checks.
struct Line {
  Where at;
  std::string key, value;
};

using Sections = std::map<std::string, std::vector<Line>>;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The folder part including its slash: "a/b/m.src" gives "a/b/". A bare name gives "", so its
  // includes are opened relative to the working folder.
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A key in double quotes may hold '=' (multi-letter words such as "AP=").
void SplitKey(const std::string& text, const Where& at, std::string& key, std::string& value) {
  size_t eq = 0;
  // A quoted key is taken as it stands between the quotes, '=' included: the line "AP=" = 12 gives
  // key AP= and value 12. Text between the closing quote and the '=' is ignored. An unquoted key
  // ends at the first '='.
  if (text.front() == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string::npos) Fail(at, "quoted key not terminated");
    key = text.substr(1, close - 1);
    eq = text.find('=', close);
    if (eq == std::string::npos) Fail(at, "expected '\"key\" = value'");
  } else {
    eq = text.find('=');
    if (eq == std::string::npos) Fail(at, "expected 'key = value' in a section");
    key = Trim(text.substr(0, eq));
  }
  value = Trim(text.substr(eq + 1));
}

// A comment runs from a '#' outside quotes to the end of the line.
std::string WithoutComment(const std::string& text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each double quote toggles the state, so a '#' inside a "string" or a quoted key stays.
    // Single-quoted characters are not protected: '#' as a character value starts a comment.
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '#' && !quoted) return text.substr(0, i);
  }
  return text;
}

void ReadSource(const std::string& path, Sections& sections, int depth) {
  std::ifstream in(path);
  if (!in) throw Failure{path + ": cannot be read"};
  std::string section, text;
  Where at{path, 0};
  // Lines of one section keep their reading order across files, and an included file's lines are
  // spliced in where the include stands.
  while (std::getline(in, text)) {
    ++at.line;
    text = Trim(WithoutComment(text));
    if (text.empty()) continue;
    if (text.rfind("include ", 0) == 0) {
      // The root file is read at depth 0, so four levels of includes are allowed and an include
      // inside a fourth-level file fails.
      if (depth == 4) Fail(at, "includes nested too deep");
      ReadSource(FolderOf(path) + Trim(text.substr(8)), sections, depth + 1);
      // After an include the including file has no current section and must name one again before
      // its next key.
      section.clear();
      continue;
    }
    if (text.front() == '[') {
      // Section names are upper-cased, so [kmsd] and [KMSD] fill the same list.
      section = Upper(Trim(text.substr(1, text.find(']') - 1)));
      continue;
    }
    if (section.empty()) Fail(at, "expected a [section] before 'key = value'");
    Line l{at, "", ""};
    SplitKey(text, at, l.key, l.value);
    // A section named twice is no error; its lines are appended.
    sections[section].push_back(l);
  }
}

bool IsRawAddress(const std::string& key) {
  // A kind letter followed only by digits: "L35" and "B1559" qualify, "B" and "Lx1" do not.
  if (key.size() < 2 || (key[0] != 'L' && key[0] != 'W' && key[0] != 'B')) return false;
  for (size_t i = 1; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

template <size_t N>
void ApplyFields(Image& img, const std::vector<Line>& lines, const Field (&fields)[N],
                 const std::set<std::string>& handledElsewhere) {
  // Later lines overwrite earlier ones at the same address. A raw address takes as many values as
  // are given, at consecutive addresses of its kind, while a named field takes at most its count.
  // Every value's address passes Image::Offset, so "B1559 = 1 2" fails if B1560 lies past the byte
  // area.
  for (const Line& l : lines) {
    // Keys written elsewhere are skipped so they are not reported as unknown fields.
    if (handledElsewhere.count(l.key)) continue;
    const Value v = ParseValues(l.value, l.at);
    char kind = 0;
    u32 address = 0, count = static_cast<u32>(v.numbers.size());
    if (IsRawAddress(l.key)) {
      kind = l.key[0];
      address = ParseUnsigned(l.key.substr(1), l.at);
    } else {
      const Field* f = nullptr;
      for (const Field& cand : fields)
        if (l.key == cand.name) f = &cand;
      if (f == nullptr) Fail(l.at, "unknown field '" + l.key + "'");
      if (v.numbers.size() > f->count) Fail(l.at, "too many values for " + l.key);
      kind = f->kind;
      address = f->address;
    }
    for (u32 i = 0; i < count; ++i) img.Put(kind, address + i, v.numbers[i], l.at);
  }
}

void ApplyTerminatedLists(Image& img, const std::vector<Line>& lines) {
  // Writes the values and then a 255 behind the last: feedOverrideSteps = 100 50 gives 100, 50,
  // 255. With 31 values the list fills all 32 bytes; 32 values leave no room and fail.
  for (const TerminatedList& t : kKmsdLists) {
    for (const Line& l : lines) {
      if (l.key != t.name) continue;
      const Value v = ParseValues(l.value, l.at);
      if (v.numbers.size() >= t.capacity) Fail(l.at, std::string(t.name) + ": no room for the terminator 255");
      for (size_t i = 0; i < v.numbers.size(); ++i) {
        // A 255 inside would end the list early for whatever walks it.
        if (v.numbers[i] == 255) Fail(l.at, std::string(t.name) + ": 255 inside the list");
        img.Put('B', t.address + static_cast<u32>(i), v.numbers[i], l.at);
      }
      // If the key appears twice both lists are written, and bytes of a longer first list behind
      // the second's 255 stay set.
      img.Put('B', t.address + static_cast<u32>(v.numbers.size()), 255, l.at);
    }
  }
}

// ---------------------------------------------------------------------------
// Dialect

struct CodeGroup {
  // The group's position in the group tables: below kGroupCount and unique within its section.
  u32 index;
  bool modal;
  // Checked only once all codes are read, by ApplyGCodes or ApplyMCodes.
  std::string defaultCode;
  Where at;
};

// State that the writers share in Generate's call order. ApplyGCodes fills the G maps, ApplyMCodes
// fills mGroup and ApplyLetters fills letterValue, while Condition, GIndex, NamedWordCode and
// ApplyWords read them. Calling a reader before its writer makes every code look unknown.
struct Dialect {
  std::map<std::string, CodeGroup> gGroups, mGroups;
  std::map<u32, u32> gIndexOfNumber;  // G number -> internal G index
  std::map<u32, u32> gIndexGroup;     // internal G index -> group
  std::map<u32, u32> mGroup;          // M number -> group (255 none)
  // Built by AxisLetters; the position of a letter is its axis index.
  std::string axisLetters;            // letter of axis 0-3, blank where none
  std::map<char, u16> letterValue;    // what each letter was mapped to
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(Trim(part));
  return out;
}

u32 CodeNumber(const std::string& code, char letter, const Where& at) {
  // The letter may be given in either case ("g17" is 17) and must be followed by an unsigned
  // number; "G" alone fails.
  if (code.size() < 2 || std::toupper(static_cast<unsigned char>(code[0])) != letter)
    Fail(at, std::string("expected ") + letter + " code, got '" + code + "'");
  return ParseUnsigned(code.substr(1), at);
}

// The internal index of a G code that the [G] section gave a group.
u32 GIndex(const Dialect& d, const std::string& code, const Where& at) {
  // Only codes listed in [G] have an entry; the fixed approach and departure indices have none
  // unless listed.
  const auto i = d.gIndexOfNumber.find(CodeNumber(code, 'G', at));
  if (i == d.gIndexOfNumber.end()) Fail(at, code + " is in no G group");
  return i->second;
}

std::map<std::string, CodeGroup> ReadGroups(const std::vector<Line>& lines) {
  std::map<std::string, CodeGroup> groups;
  std::set<u32> used;
  // Each line is "name = index, modal|single, default code", as in "motion = 0, modal, G0".
  for (const Line& l : lines) {
    const auto parts = Split(l.value, ',');
    if (parts.size() != 3) Fail(l.at, "expected 'index, modal|single, default code'");
    const u32 index = ParseUnsigned(parts[0], l.at);
    // insert fails on a repeated index, so two groups never share a table position.
    if (index >= kGroupCount || !used.insert(index).second) Fail(l.at, "bad or repeated group index");
    if (parts[1] != "modal" && parts[1] != "single") Fail(l.at, "expected modal or single");
    if (!groups.emplace(l.key, CodeGroup{index, parts[1] == "modal", parts[2], l.at}).second)
      Fail(l.at, "group " + l.key + " defined twice");
  }
  return groups;
}

void PutUnnamedGroupDefaults(Image& ks, u32 address, const std::map<std::string, CodeGroup>& groups) {
  // Group positions that no named group uses get 255 as their default, meaning no default code.
  for (u32 g = 0; g < kGroupCount; ++g) {
    bool named = false;
    for (const auto& e : groups) named = named || e.second.index == g;
    if (!named) ks.Put('B', address + g, 255, {});
  }
}

// G codes: G0-G127 keep their number as index (the interpreter names fixed
// codes such as the approach and departure by index); numbers of 128 and
// above take the indices of 100-127 that no code of the file uses and that
// are not fixed.
u32 GIndexOf(u32 number, const std::set<u32>& numbers, u32& nextFree, const Where& at) {
  // Codes from 128 up take the lowest index of 100-127 that is neither fixed nor the number of a
  // code in the file. With G100 listed, G141 and G142 take 101 and 102, provided those are not
  // fixed indices.
  if (number < 128) return number;
  while (nextFree < 128 && numbers.count(nextFree)) ++nextFree;
  if (nextFree == 128) Fail(at, "no index of 100-127 left for G" + std::to_string(number));
  return nextFree++;
}

void ApplyGCodes(Image& md, Image& ks, Dialect& d, const std::vector<Line>& lines) {
  const Where none;
  // 255 marks G numbers 0-99 that have no code; the listed codes overwrite their entries below.
  for (u32 n = 0; n < 100; ++n) md.Put('B', kmsd::B_gIndexOfNumber + n, 255, none);
  for (u32 i = 0; i < 128; ++i) md.Put('B', kmsd::B_groupOfG + i, 255, none);
  std::set<u32> numbers = {gindex::APPROACH_LINE,    gindex::DEPART_LINE,   gindex::APPROACH_QUARTER,
                           gindex::DEPART_QUARTER, gindex::APPROACH_HALF, gindex::DEPART_HALF};
  // All numbers are collected before any index is handed out, so a high code never takes an index
  // that a later line keeps as its own number.
  for (const Line& l : lines) numbers.insert(CodeNumber(l.key, 'G', l.at));
  u32 nextFree = 100;
  for (const Line& l : lines) {
    const u32 number = CodeNumber(l.key, 'G', l.at);
    const auto g = d.gGroups.find(l.value);
    if (g == d.gGroups.end()) Fail(l.at, l.key + " names the unknown G group '" + l.value + "'");
    if (d.gIndexOfNumber.count(number)) Fail(l.at, l.key + " given twice");
    u32 index = GIndexOf(number, numbers, nextFree, l.at);
    // Indices from 100 up are found by number through the word table, since the byte lookup covers
    // numbers 0-99 only. This holds for G100-G127 and for the remapped codes from 128 up.
    if (index >= 100) md.Put('W', kmsd::W_gNumberHigh + index - 100, number, l.at);
    else md.Put('B', kmsd::B_gIndexOfNumber + number, index, l.at);
    d.gIndexOfNumber[number] = index;
    d.gIndexGroup[index] = g->second.index;
    md.Put('B', kmsd::B_groupOfG + index, g->second.index, l.at);
    // Marks the index in the bit field of allowed G indices.
    md.PutBit(kmsd::B_allowedG, index, l.at);
  }
  for (const auto& [name, grp] : d.gGroups) {
    const u32 index = GIndex(d, grp.defaultCode, grp.at);
    // GIndex has already failed for a default that is not listed, so this lookup always finds an
    // index.
    if (d.gIndexGroup[index] != grp.index)
      Fail(grp.at, "default " + grp.defaultCode + " of G group " + name + " is not in that group");
    ks.Put('B', kset::B_defaultG + grp.index, index, grp.at);
    // Only modal groups get their bit in the used-groups field.
    if (grp.modal) md.PutBit(kmsd::B_groupUsed, grp.index, grp.at);
  }
  PutUnnamedGroupDefaults(ks, kset::B_defaultG, d.gGroups);
}

void ApplyMCodes(Image& md, Image& ks, Dialect& d, const std::vector<Line>& lines, const Line* controlSet) {
  const Where none;
  // M codes keep their number as their index; 255 marks numbers without a code.
  for (u32 n = 0; n < 100; ++n) md.Put('B', kmsd::B_mIndexOfNumber + n, 255, none);
  for (u32 n = 0; n < 128; ++n) md.Put('B', kmsd::B_groupOfG2 + n, 255, none);
  for (const Line& l : lines) {
    const u32 number = CodeNumber(l.key, 'M', l.at);
    // M numbers are limited to the range of the byte lookup.
    if (number >= 100) Fail(l.at, "M numbers end at 99");
    if (d.mGroup.count(number)) Fail(l.at, l.key + " given twice");
    md.Put('B', kmsd::B_mIndexOfNumber + number, number, l.at);
    // "none" makes the code known, with a lookup entry and usable in mControl, but gives it no
    // group and no allowed bit, so Condition refuses it.
    if (l.value == "none") {
      d.mGroup[number] = 255;
      continue;
    }
    const auto g = d.mGroups.find(l.value);
    if (g == d.mGroups.end()) Fail(l.at, l.key + " names the unknown M group '" + l.value + "'");
    d.mGroup[number] = g->second.index;
    md.Put('B', kmsd::B_groupOfG2 + number, g->second.index, l.at);
    md.PutBit(kmsd::B_allowedG2, number, l.at);
  }
  for (const auto& [name, grp] : d.mGroups) {
    const u32 number = CodeNumber(grp.defaultCode, 'M', grp.at);
    // The default must be listed and must belong to this very group.
    if (!d.mGroup.count(number) || d.mGroup[number] != grp.index)
      Fail(grp.at, "default " + grp.defaultCode + " of M group " + name + " is not in that group");
    ks.Put('B', kset::B_defaultG2 + grp.index, number, grp.at);
    if (grp.modal) md.PutBit(kmsd::B_group2Used, grp.index, grp.at);
  }
  PutUnnamedGroupDefaults(ks, kset::B_defaultG2, d.mGroups);
  // Without an mControl line in [DIALECT] no control-set bits are written.
  if (!controlSet) return;
  // mControl lists codes separated by blanks; each must be in [M], with or without a group, and
  // gets its bit in the control set.
  for (const std::string& code : Split(controlSet->value, ' ')) {
    if (code.empty()) continue;
    const u32 number = CodeNumber(code, 'M', controlSet->at);
    if (!d.mGroup.count(number)) Fail(controlSet->at, "mControl names the unknown code " + code);
    md.PutBit(kmsd::B_mControlSet, number, controlSet->at);
  }
}

// Word codes by name; a per-axis word takes the axis letter after a dot.
struct NamedWord {
  const char* name;
  u16 code;
  // A per-axis word occupies four consecutive codes, one per axis index, which is why these codes
  // step by 4.
  bool perAxis;
};
const NamedWord kNamedWords[] = {
    {"absolute", 0, true},          {"incremental", 4, true},      {"workLimit", 8, true},
    {"speed", 12, false},           {"contourLength", 13, false},  {"gCode", 14, false},
    {"threadFeed", 15, false},      {"threadLead", 16, true},      {"hWord", 20, false},
    {"speedLimit", 21, false},      {"mCode", 22, false},          {"centreRelative", 23, true},
    {"cycleWord", 27, false},       {"polarRadius", 28, false},    {"pole", 29, true},
    {"polarAngle", 33, false},      {"offsetValue", 34, true},     {"offsetIncrement", 38, true},
    {"contourRadius", 42, false},   {"blockNumber", 43, false},    {"spindlePosition", 44, false},
    {"jump", 45, false},            {"call", 46, false},           {"repeat", 47, false},
    {"dwellSeconds", 48, false},    {"dwellMilliseconds", 49, false}, {"feed", 50, false},
    {"tool", 51, false},            {"contourAngle", 52, false},   {"offsetBoth", 53, false},
    {"offsetSecond", 54, false},    {"offsetFirst", 55, false},    {"contourRadius2", 57, false},
    {"scaleCentre", 58, true},      {"scaleCentreIncremental", 62, true}, {"scaleFactor", 66, true},
    {"scaleFactorAll", 70, false},  {"dwellTenths", 71, false},    {"preset", 72, true},
    {"centreAbsolute", 76, true},   {"centrePoint", 80, true},     {"centrePoint2", 84, true},
    {"slotValue", 88, false},       {"slotValueIncremental", 89, false},
};

u16 NamedWordCode(const std::string& text, const Dialect& d, const Where& at) {
  // Looks up the name before any dot: "feed" gives 50, and with axis letters "XZ  "
  // "incremental.Z" gives 4 + 1 = 5. A per-axis word fails without an axis letter, with more than
  // one character after the dot, or with a letter the machine lacks. A word without axes fails
  // when an axis is given.
  const size_t dot = text.find('.');
  const std::string name = text.substr(0, dot);
  for (const NamedWord& w : kNamedWords) {
    if (name != w.name) continue;
    if (!w.perAxis) {
      if (dot != std::string::npos) Fail(at, "word " + name + " takes no axis");
      return w.code;
    }
    if (dot == std::string::npos || dot + 2 != text.size()) Fail(at, "word " + name + " needs an axis letter, as " + name + ".X");
    const size_t axis = d.axisLetters.find(text[dot + 1]);
    if (axis == std::string::npos) Fail(at, std::string("no axis ") + text[dot + 1] + " on this machine");
    return static_cast<u16>(w.code + axis);
  }
  // Fail never returns, so no return is needed after the loop.
  Fail(at, "unknown word '" + text + "'");
}

struct ChainEntry {
  // 255 for an unconditional entry, a G index below 128, or 0x80 combined with an M number.
  u8 condition;
  std::string result;  // word, "none", "multi" or "@chain"
  Where at;
};

// Chain results and letter values share one syntax.
u16 ResultWord(const std::string& r, const Dialect& d, const std::map<std::string, u32>& starts, const Where& at) {
  // Encodes a result in 16 bits: none is 0xFFFF, multi is 99 (search the multi-letter table),
  // @name is 100 plus the chain's first entry, and a word is 0-98. With a three-entry chain a
  // written before chain b, "@b" gives 103. A result starting with a digit is read as a word code
  // number, anything else as a word name.
  if (r == "none") return 0xFFFF;
  if (r == "multi") return 99;
  if (!r.empty() && r[0] == '@') {
    const auto s = starts.find(r.substr(1));
    if (s == starts.end()) Fail(at, "dangling decision chain: no chain '" + r.substr(1) + "'");
    return static_cast<u16>(100 + s->second);
  }
  if (r.empty() || !std::isdigit(static_cast<unsigned char>(r[0]))) return NamedWordCode(r, d, at);
  const u32 code = ParseUnsigned(r, at);
  if (code > 98) Fail(at, "word code above 98");
  return static_cast<u16>(code);
}

u8 Condition(const std::string& c, const Dialect& d, const Where& at) {
  // "*" is the unconditional 255, and "G17" becomes its G index, always below 128. "M3" becomes
  // 0x80 | 3 = 131, where the high bit tells M conditions from G indices. An M condition needs an
  // M code that has a group.
  if (c == "*") return 255;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c.empty() ? ' ' : c[0])));
  if (letter == 'G') {
    const u32 index = GIndex(d, c, at);
    if (index >= 128) Fail(at, "condition " + c + " has no index");
    return static_cast<u8>(index);
  }
  if (letter == 'M') {
    const u32 n = CodeNumber(c, 'M', at);
    const auto m = d.mGroup.find(n);
    if (m == d.mGroup.end() || m->second == 255) Fail(at, "condition " + c + " names a code without a group");
    return static_cast<u8>(0x80 | n);
  }
  Fail(at, "bad condition '" + c + "'");
}

using Chains = std::map<std::string, std::vector<ChainEntry>>;

void CheckNoLoop(const std::string& name, const Chains& chains, std::set<std::string>& path, const Where& at) {
  // Walks chain references depth first, with path holding the chains on the current route. So a→@b
  // with b→@a fails, while two chains both leading to a third pass, since each chain leaves path
  // when its walk ends. References to unknown chains are left for ResultWord to report.
  if (!path.insert(name).second) Fail(at, "decision chain '" + name + "' loops");
  for (const ChainEntry& e : chains.at(name))
    if (!e.result.empty() && e.result[0] == '@' && chains.count(e.result.substr(1)))
      CheckNoLoop(e.result.substr(1), chains, path, e.at);
  path.erase(name);
}

// Does a letter's value reach the multi-letter table (directly or through a
// chain entry)?
bool ReachesWords(u16 value, const Image& md, u32 steps = 0) {
  // Follows a value through the decision table that ApplyLetters has already written. 99 reaches
  // the multi-letter table at once. A value from 100 starts at entry value - 100 and tests each
  // entry's result until the entry with condition 255 ends that chain. Chain references are
  // followed, and steps caps the depth.
  if (value == 99) return true;
  if (value < 100 || value == 0xFFFF || steps > kmsd::kDecisionEntryCount) return false;
  for (u32 e = value - 100u; e < kmsd::kDecisionEntryCount; ++e) {
    const u32 b = kmsd::B_decisionTable + kmsd::kDecisionEntrySize * e;
    const u16 r = static_cast<u16>(md.Byte(b + 1) | md.Byte(b + 2) << 8);
    if (ReachesWords(r, md, steps + 1)) return true;
    if (md.Byte(b) == 255) return false;
  }
  return false;
}

void ApplyWords(Image& md, const Dialect& d, const std::vector<Line>& lines, const std::map<std::string, u32>& starts) {
  // One record stays free for the 0xFFFF end mark behind the last word.
  if (lines.size() >= kmsd::kMultiWordCount) Fail(lines.back().at, "at most 49 multi-letter words");
  std::vector<std::string> names;
  for (u32 i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const std::string& name = l.key;
    // Comparing with Upper(name) refuses lower-case letters while digits and '=' pass; the first
    // character must be a letter.
    if (name.empty() || name.size() > 9 || name != Upper(name) || !std::isupper(static_cast<unsigned char>(name[0])))
      Fail(l.at, "word '" + name + "': 1-9 characters in upper case, starting with a letter");
    for (const std::string& earlier : names) {
      if (earlier == name) Fail(l.at, "word '" + name + "' given twice");
      // Words are searched in order, so an earlier word that starts a later one, such as "AP"
      // before "AP=", would always match first.
      if (name.compare(0, earlier.size(), earlier) == 0)
        Fail(l.at, "word '" + name + "' is hidden by the earlier word '" + earlier + "'");
    }
    const auto letter = d.letterValue.find(name[0]);
    // A word is reachable only when its first letter's value leads to the multi-letter table,
    // directly or through a chain.
    if (letter == d.letterValue.end() || !ReachesWords(letter->second, md))
      Fail(l.at, std::string("word '") + name + "' is never looked up: letter " + name[0] + " is not multi");
    names.push_back(name);
    const auto parts = Split(l.value, ',');
    if (parts.size() > 2 || (parts.size() == 2 && parts[1] != "numbered")) Fail(l.at, "expected 'word [, numbered]'");
    const bool numbered = parts.size() == 2;
    if (numbered && name.back() != '=') Fail(l.at, "a numbered word ends with '='");
    // A record holds the code low byte first, the numbered flag, and a 10-byte name padded with
    // NULs, so even a 9-character name ends with a NUL.
    const u32 b = kmsd::B_multiLetterWords + kmsd::kMultiWordSize * i;
    const u16 code = ResultWord(parts[0], d, starts, l.at);
    md.Put('B', b, code & 0xFF, l.at);
    md.Put('B', b + 1, code >> 8, l.at);
    md.Put('B', b + 2, numbered ? 1 : 0, l.at);
    for (u32 k = 0; k < 10; ++k) md.Put('B', b + 3 + k, k < name.size() ? name[k] : 0, l.at);
  }
  // The end mark goes behind the last word, or into the first record when there are none.
  const u32 end = kmsd::B_multiLetterWords + kmsd::kMultiWordSize * static_cast<u32>(lines.size());
  md.Put('B', end, 0xFF, {});
  md.Put('B', end + 1, 0xFF, {});
}

void ApplyLetters(Image& md, Dialect& d, const std::vector<Line>& letters, const std::vector<Line>& chainLines,
                  const std::vector<Line>& words) {
  Chains chains;
  std::vector<std::string> order;
  // Each chain line is "name = condition:word, ..."; conditions are resolved at once, so the G and
  // M maps must already be filled.
  for (const Line& l : chainLines) {
    std::vector<ChainEntry> entries;
    for (const std::string& part : Split(l.value, ',')) {
      const size_t colon = part.find(':');
      if (colon == std::string::npos) Fail(l.at, "expected condition:word");
      entries.push_back(ChainEntry{Condition(Trim(part.substr(0, colon)), d, l.at), Trim(part.substr(colon + 1)), l.at});
    }
    // The final unconditional entry is what ends a chain when the table is walked, as ReachesWords
    // shows.
    if (entries.empty() || entries.back().condition != 255)
      Fail(l.at, "dangling decision chain '" + l.key + "': it must end with an unconditional entry");
    if (!chains.emplace(l.key, entries).second) Fail(l.at, "chain '" + l.key + "' given twice");
    order.push_back(l.key);
  }
  std::map<std::string, u32> starts;
  // Chains take consecutive entries in source order: chains of 3 and 2 entries start at 0 and 3,
  // and a third chain starts at 5.
  u32 next = 0;
  for (const std::string& name : order) {
    starts[name] = next;
    next += static_cast<u32>(chains[name].size());
  }
  if (next > kmsd::kDecisionEntryCount) Fail(chainLines.back().at, "decision table holds at most 300 entries");
  for (const std::string& name : order) {
    std::set<std::string> path;
    // Loops are checked before anything of the chain is stored.
    CheckNoLoop(name, chains, path, chains[name].front().at);
    u32 at = starts[name];
    for (const ChainEntry& e : chains[name]) {
      const u32 b = kmsd::B_decisionTable + kmsd::kDecisionEntrySize * at++;
      md.Put('B', b, e.condition, e.at);
      const u16 w = ResultWord(e.result, d, starts, e.at);
      md.Put('B', b + 1, w & 0xFF, e.at);
      md.Put('B', b + 2, w >> 8, e.at);
    }
  }
  // Letters not mapped below stay 0xFFFF, meaning no word.
  for (char c = 'A'; c <= 'Z'; ++c) md.Put('W', kmsd::W_letterWords + static_cast<u32>(c - 'A'), 0xFFFF, {});
  for (const Line& l : letters) {
    if (l.key.size() != 1 || !std::isupper(static_cast<unsigned char>(l.key[0]))) Fail(l.at, "letters are A-Z");
    // Letter values use the same syntax as chain results, so a letter may name a word, none, multi
    // or a chain.
    const u16 value = ResultWord(l.value, d, starts, l.at);
    if (!d.letterValue.emplace(l.key[0], value).second) Fail(l.at, "letter " + l.key + " mapped twice");
    md.Put('W', kmsd::W_letterWords + static_cast<u32>(l.key[0] - 'A'), value, l.at);
  }
  // Runs last, since it checks each word's letter against letterValue and the decision table
  // written above.
  ApplyWords(md, d, words, starts);
}

void ApplyAccess(Image& md, const std::vector<Line>& lines) {
  std::map<std::string, u32> selectorOf;
  u32 at = 0;
  // First pass over the list lines, in source order: they get selectors 0, 1, ... and bytes in the
  // source-list area holding owner, sources and 255. "list.a = 7: 1 2" stores 7, 1, 2, 255 from
  // byte 0 with start 0, so the next list starts at 4.
  for (const Line& l : lines) {
    if (l.key.rfind("list.", 0) != 0) continue;
    const u32 selector = static_cast<u32>(selectorOf.size());
    if (selector >= 20) Fail(l.at, "at most 20 source lists");
    selectorOf[l.key.substr(5)] = selector;
    const size_t colon = l.value.find(':');
    if (colon == std::string::npos) Fail(l.at, "expected 'owner: sources'");
    const std::string owner = Trim(l.value.substr(0, colon));
    const Value sources = ParseValues(l.value.substr(colon + 1), l.at);
    // The 2 covers the owner byte and the terminator.
    if (at + sources.numbers.size() + 2 > kmsd::kSourceListsSize) Fail(l.at, "source lists overflow");
    md.Put('W', kmsd::W_sourceListStart + selector, at, l.at);
    // "here" is stored as 255; any other owner must be an unsigned number, and Put cuts it to a
    // byte.
    md.Put('B', kmsd::B_sourceLists + at++, owner == "here" ? 255 : ParseUnsigned(owner, l.at), l.at);
    for (i64 s : sources.numbers) {
      // Sources stay below 255, which is the terminator.
      if (s < 0 || s >= 255) Fail(l.at, "bad source address");
      md.Put('B', kmsd::B_sourceLists + at++, s, l.at);
    }
    md.Put('B', kmsd::B_sourceLists + at++, 255, l.at);
  }
  // A second pass, so a code line may name a list defined further down.
  for (const Line& l : lines) {
    if (l.key.rfind("list.", 0) == 0) continue;
    const u32 code = ParseUnsigned(l.key, l.at);
    if (code < kmsd::kCodeAccessFirst || code >= kmsd::kCodeAccessFirst + kmsd::kCodeAccessCount)
      Fail(l.at, "codes run from 500 to 578");
    const auto parts = Split(l.value, ',');
    if (parts.size() != 2 || !selectorOf.count(parts[1])) Fail(l.at, "expected 'mask, list name'");
    // Two bytes per code, counted from the first access code: the state mask and the list's
    // selector.
    const u32 b = kmsd::B_codeAccess + 2 * (code - kmsd::kCodeAccessFirst);
    md.Put('B', b, ParseUnsigned(parts[0], l.at), l.at);
    md.Put('B', b + 1, selectorOf[parts[1]], l.at);
  }
}

u32 SlotNumber(const Line& l) {
  const u32 slot = ParseUnsigned(l.key, l.at);
  if (slot >= kOffsetSlotCount) Fail(l.at, "offset slots run from 0 to 14");
  return slot;
}

void ApplyOffsetSlots(Image& md, const Dialect& d, const std::vector<Line>& lines) {
  // Every slot starts as 255, 0, 255, meaning no activating code, no flags and no programming
  // code; each listed slot overwrites all three bytes.
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    md.Put('B', kmsd::B_offsetSlots + 3 * s, 255, {});
    md.Put('B', kmsd::B_offsetSlots + 3 * s + 1, 0, {});
    md.Put('B', kmsd::B_offsetSlots + 3 * s + 2, 255, {});
  }
  for (const Line& l : lines) {
    const u32 slot = SlotNumber(l);
    const auto parts = Split(l.value, ',');
    if (parts.size() != 3) Fail(l.at, "expected 'activating code, flags, programming code'");
    // Codes are stored as G indices, so they must be listed in [G].
    const auto code = [&](const std::string& c) { return c == "none" ? 255u : GIndex(d, c, l.at); };
    md.Put('B', kmsd::B_offsetSlots + 3 * slot, code(parts[0]), l.at);
    md.Put('B', kmsd::B_offsetSlots + 3 * slot + 1, ParseUnsigned(parts[1], l.at), l.at);
    md.Put('B', kmsd::B_offsetSlots + 3 * slot + 2, code(parts[2]), l.at);
  }
}

// "X=12.5mm Z=-3mm": one value per named axis.
std::vector<std::pair<std::string, std::string>> Items(const Line& l) {
  std::vector<std::pair<std::string, std::string>> out;
  // Items are split at blanks, so a value cannot hold a blank; each item splits at its first '=':
  // "X=12.5mm" gives X and 12.5mm.
  for (const std::string& item : Split(l.value, ' ')) {
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) Fail(l.at, "expected name=value, got '" + item + "'");
    out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return out;
}

void ApplyZeroOffsets(Image& ks, const Dialect& d, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    const u32 slot = SlotNumber(l);
    for (const auto& [letter, value] : Items(l)) {
      const size_t axis = letter.size() == 1 ? d.axisLetters.find(letter[0]) : std::string::npos;
      if (axis == std::string::npos) Fail(l.at, "no axis '" + letter + "' on this machine");
      // Four longs per slot, one per axis index: with axis letters "XZ  ", slot 2 with Z=-3mm
      // writes -30000 to L_zeroOffsets + 9.
      ks.Put('L', kset::L_zeroOffsets + 4 * slot + static_cast<u32>(axis), ParseLength(value, l.at), l.at);
    }
  }
}

// Tool kinds the control knows: cutting-edge positions 1-9 of turning
// tools, 10 and 20 for tools whose length lies along the tool axis, 30 with
// a second length along the fourth plane axis.
bool ToolKindExists(i64 kind) { return (kind >= 1 && kind <= 10) || kind == 20 || kind == 30; }

void ApplyTools(Image& ks, const std::vector<Line>& lines) {
  // Each column's row in the tool table; kind is handled apart, as one byte per tool.
  static const std::map<std::string, u32> kColumns = {{"column0", 0}, {"length1", 1}, {"length2", 2},
                                                      {"radius", 3},  {"wear1", 4},   {"wear2", 5},
                                                      {"wearRadius", 6}, {"extra1", 7}, {"extra2", 8}};
  for (const Line& l : lines) {
    const u32 tool = ParseUnsigned(l.key, l.at);
    if (tool >= kset::kToolCount) Fail(l.at, "tools run from 0 to 100");
    for (const auto& [column, text] : Items(l)) {
      if (column == "kind") {
        // Read through ParseLength, so "5" is 5, but "5mm" becomes 50000 and fails the kind check.
        const i64 kind = ParseLength(text, l.at);
        if (!ToolKindExists(kind)) Fail(l.at, "tool kind " + text + " does not exist (1-10, 20, 30)");
        ks.Put('B', kset::B_toolKind + tool, kind, l.at);
        continue;
      }
      const auto c = kColumns.find(column);
      if (c == kColumns.end()) Fail(l.at, "unknown tool column '" + column + "'");
      // Stored column by column, with one column's values for all tools together: length1 of tool
      // 3 is long L_ToolTable + kToolCount + 3.
      ks.Put('L', kset::L_ToolTable + kset::kToolCount * c->second + tool, ParseLength(text, l.at), l.at);
    }
  }
}

// One run of cycle parameter entries {R number, 0, word text}, ended by an
// entry with R number 255; returns the run's first entry.
u32 PutParamRun(Image& md, u32& next, u32 end, const std::string& run, const Where& at) {
  // Writes the run from entry next on and moves next behind its terminator: "R1:X,R2:Z" gives two
  // entries and a 255. An empty run gives only the 255 and returns its index.
  const u32 first = next;
  for (const std::string& item : Split(run, ',')) {
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    if (item[0] != 'R' || colon == std::string::npos) Fail(at, "expected R<number>:<word>, got '" + item + "'");
    const u32 r = ParseUnsigned(item.substr(1, colon - 1), at);
    const std::string word = item.substr(colon + 1);
    // R 255 is the terminator, and the name field holds at most 9 characters plus a NUL.
    if (r >= 255 || word.empty() || word.size() > 9) Fail(at, "bad cycle parameter '" + item + "'");
    // next + 1 must stay below end so that the terminator still fits.
    if (next + 1 >= end) Fail(at, "cycle parameter table full");
    const u32 b = kmsd::B_cycleParams + kmsd::kCycleParamSize * next++;
    md.Put('B', b, r, at);
    md.Put('B', b + 1, 0, at);
    for (u32 k = 0; k < 10; ++k) md.Put('B', b + 2 + k, k < word.size() ? word[k] : 0, at);
  }
  md.Put('B', kmsd::B_cycleParams + kmsd::kCycleParamSize * next++, 255, at);
  return first;
}

void ApplyCycles(Image& md, const Dialect& d, const std::vector<Line>& lines) {
  // Splits the parameter table: entries 0-99 hold call runs and the rest hold modal runs.
  constexpr u32 kCallEntries = 100;
  // One entry stays free for the 255 behind the last cycle.
  if (lines.size() >= kmsd::kCycleEntryCount) Fail(lines.back().at, "at most 29 cycles");
  u32 nextCall = 0, nextModal = kCallEntries;
  for (u32 i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const u32 b = kmsd::B_cycleTable + kmsd::kCycleEntrySize * i;
    std::map<std::string, std::string> items;
    // A repeated item replaces the earlier one.
    for (const auto& [name, value] : Items(l)) items[name] = value;
    for (const auto& [name, value] : items)
      if (name != "program" && name != "handler" && name != "flags" && name != "call" && name != "modal" && name != "when")
        Fail(l.at, "unknown cycle item '" + name + "'");
    // Exactly one of program and handler must be given.
    if (items.count("program") == items.count("handler")) Fail(l.at, "a cycle has either a program or a handler");
    const bool handler = items.count("handler") != 0;
    const u32 target = ParseUnsigned(handler ? items["handler"] : items["program"], l.at);
    if (target > 127) Fail(l.at, "program offsets and handler slots run from 0 to 127");
    std::string when;
    // "when=X,Y,Z" becomes "X Y Z"; an absent item gives an empty list.
    for (const std::string& w : Split(items["when"], ',')) when += (when.empty() ? "" : " ") + w;
    // The 60-byte field keeps room for a NUL behind 59 characters.
    if (when.size() > 59) Fail(l.at, "the cycle's word list is longer than 59 characters");
    // The key names the cycle's G code, which must be listed in [G].
    md.Put('B', b, GIndex(d, l.key, l.at), l.at);
    md.Put('B', b + 1, PutParamRun(md, nextCall, kCallEntries, items["call"], l.at), l.at);
    // Modal starts are stored relative to the first modal entry, so they fit in a byte.
    md.Put('B', b + 2, PutParamRun(md, nextModal, kmsd::kCycleParamCount, items["modal"], l.at) - kCallEntries, l.at);
    // The high bit marks a handler slot and the low seven bits hold the target, which is why
    // targets end at 127.
    md.Put('B', b + 3, target | (handler ? 0x80 : 0), l.at);
    // Flags default to 0 when the item is absent.
    md.Put('B', b + 4, ParseUnsigned(items["flags"].empty() ? "0" : items["flags"], l.at), l.at);
    for (u32 k = 0; k < 60; ++k) md.Put('B', b + 5 + k, k < when.size() ? when[k] : 0, l.at);
  }
  md.Put('B', kmsd::B_cycleTable + kmsd::kCycleEntrySize * static_cast<u32>(lines.size()), 255, {});
}

// Tables without entries still need their terminators.
void PutEmptyTableEnds(Image& md) {
  // Runs before the dialect writers, which overwrite these marks wherever they store entries.
  const Where none;
  md.Put('B', kmsd::B_cycleTable, 255, none);
  md.Put('B', kmsd::B_cycleParams, 255, none);
  // Entry 100 is where the first modal run starts, matching the split in ApplyCycles.
  md.Put('B', kmsd::B_cycleParams + kmsd::kCycleParamSize * 100, 255, none);
  // Every axis-sign entry is filled with 255, since no dialect section writes them.
  for (u32 e = 0; e < kmsd::kAxisSignEntryCount; ++e)
    for (u32 i = 0; i < kmsd::kAxisSignEntrySize; ++i) md.Put('B', kmsd::B_axisSignEntries + 5 * e + i, 255, none);
}

// Requires the terminated lists that the control walks to end inside their table.
void CheckTerminators(const Image& amsdImg, const std::string& source) {
  // AMSD has one long and one word, so its byte area starts at 4 + 2 = 6. Any 255 within
  // requiredModules passes. A list without one fails with the file name only; since bytes start at
  // zero, so does a source that never sets the field.
  const u32 base = 4 + 2;  // AMSD byte area
  for (u32 i = 0; i < amsd::kRequiredModulesSize; ++i)
    if (amsdImg.data[base + amsd::B_requiredModules + i] == 255) return;
  Fail({source, 0}, "requiredModules: the list must end with 255");
}

// Writes the set bytes of one group: runs of consecutive set addresses,
// sixteen values to a line.
void WriteImage(std::ostream& out, const Image& img) {
  out << img.line << "\r\n";
  const struct {
    char kind;
    u32 count, size, offset;
  } areas[] = {{'L', img.longs, 4, 0}, {'W', img.words, 2, 4 * img.longs}, {'B', img.bytes, 1, 4 * img.longs + 2 * img.words}};
  for (const auto& a : areas) {
    u32 n = 0;
    while (n < a.count) {
      // Only the first byte's mark is tested; Put marks all bytes of a value together.
      if (!img.set[a.offset + a.size * n]) {
        ++n;
        continue;
      }
      // Each line starts with the address of its first value: set bytes B10-B12 give "B10 a b c".
      out << a.kind << n;
      // A run of 20 set longs from L0 is written as "L0" with 16 values and then "L16" with 4; an
      // unset address ends a run.
      for (u32 k = 0; k < 16 && n < a.count && img.set[a.offset + a.size * n]; ++k, ++n) {
        u32 v = 0;
        for (u32 i = 0; i < a.size; ++i) v |= static_cast<u32>(img.data[a.offset + a.size * n + i]) << (8 * i);
        if (a.kind == 'L') {
          // Longs are printed signed, words and bytes unsigned.
          out << ' ' << static_cast<i32>(v);
        } else {
          out << ' ' << v;
        }
      }
      out << "\r\n";
    }
  }
}

const Line* FindLine(const std::vector<Line>& lines, const std::string& key) {
  // The first line with that key, or null when the section lacks it.
  for (const Line& l : lines)
    if (l.key == key) return &l;
  return nullptr;
}

std::string AxisLetters(const Image& kmsdImg) {
  std::string letters;
  for (u32 a = 0; a < 4; ++a) {
    const u8 c = kmsdImg.Byte(kmsd::B_axisLetters + a);
    // Anything but an upper-case letter becomes a blank, so positions are kept: bytes 'X', 0, 'Z',
    // 0 give "X Z ".
    letters += std::isupper(c) ? static_cast<char>(c) : ' ';
  }
  return letters;
}

void Generate(const char* source, const char* output) {
  Sections sec;
  // Sections missing from the source are created empty by sec[...], so every writer still stores
  // its defaults and terminators.
  ReadSource(source, sec, 0);
  // Each group's area sizes, in longs, words and bytes.
  Image amsdImg("$AMSD", 1, 1, 116), asetImg("$ASET", 29, 7, 235), kmsdImg("$KMSD0", 44, 108, 6901),
      ksetImg("$KSET0", 1076, 1, 277);
  // Fields come first, since AxisLetters reads the axis letters they set.
  ApplyFields(amsdImg, sec["AMSD"], kAmsdFields, {});
  ApplyFields(asetImg, sec["ASET"], kAsetFields, {});
  ApplyFields(kmsdImg, sec["KMSD"], kKmsdFields, {"feedOverrideSteps", "spindleOverrideSteps"});
  ApplyTerminatedLists(kmsdImg, sec["KMSD"]);
  ApplyFields(ksetImg, sec["KSET"], kKsetFields, {});
  CheckTerminators(amsdImg, source);

  Dialect d;
  d.axisLetters = AxisLetters(kmsdImg);
  d.gGroups = ReadGroups(sec["GGROUPS"]);
  d.mGroups = ReadGroups(sec["MGROUPS"]);
  // Runs before the dialect writers, which overwrite these ends where they store tables.
  PutEmptyTableEnds(kmsdImg);
  // The order matters: M codes and chains need the G maps, letter conditions need the M groups,
  // and offset slots and cycles need G indices.
  ApplyGCodes(kmsdImg, ksetImg, d, sec["G"]);
  ApplyMCodes(kmsdImg, ksetImg, d, sec["M"], FindLine(sec["DIALECT"], "mControl"));
  ApplyLetters(kmsdImg, d, sec["LETTERS"], sec["CHAINS"], sec["WORDS"]);
  ApplyAccess(kmsdImg, sec["ACCESS"]);
  ApplyOffsetSlots(kmsdImg, d, sec["OFFSETSLOTS"]);
  ApplyZeroOffsets(ksetImg, d, sec["ZEROOFFSETS"]);
  ApplyTools(ksetImg, sec["TOOLS"]);
  ApplyCycles(kmsdImg, d, sec["CYCLES"]);

  // The text is built in memory and written only after every check has passed.
  std::ostringstream out;
  out << "* Machine data generated by msdgen from " << source << "\r\n";
  WriteImage(out, amsdImg);
  WriteImage(out, asetImg);
  WriteImage(out, kmsdImg);
  WriteImage(out, ksetImg);
  std::ofstream file(output, std::ios::binary);
  file << out.str();
  // A failed write is reported like any other failure, so main removes the partial file.
  if (!file) throw Failure{std::string(output) + ": cannot be written"};
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 for wrong use, 1 for a refused source or a file that cannot be read or written, 0 for
  // success.
  if (argc != 3) {
    std::cerr << "usage: msdgen <source> <output file>\n";
    return 2;
  }
  try {
    Generate(argv[1], argv[2]);
  } catch (const Failure& f) {
    std::cerr << "msdgen: " << f.text << "\n";
    // The output is removed on any failure, so neither a partial file nor one from an earlier run
    // remains.
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
