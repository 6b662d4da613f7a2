// msdgen: writes a machine-data text file from a readable source.
//
//   msdgen <source> <output file>
//
// The source is INI-like. The sections [AMSD], [ASET], [KMSD] and [KSET] take
// "field = values" with the field names of the channel record (or raw
// addresses such as "L35" or "B1559"); values are numbers (decimal, 0x hex),
// 'c' characters and "strings". The NC dialect has sections of its own:
//   [GGROUPS] name = group, modal|single, default code
//   [G]       G<n> = group name
//   [MGROUPS] / [M] the same for M codes ("none" for an M without a group)
//   [LETTERS] letter = word code | none | multi | @chain
//   [CHAINS]  name = condition:result, ...  (condition * , G<n> or M<n>)
//   [ACCESS]  list.<name> = forward-address|here: sources ...
//             <code> = state mask, list name
//   [OFFSETSLOTS] <slot> = activating G index, flags, programming G index
//   [TOOLS]   <tool> = column=value ... (length1, length2, radius, kind, ...)
//   [DIALECT] mControl = M codes that add a control record
// The tables get their terminators here, and a dialect whose decision chains
// dangle (no unconditional last entry, unknown target, a loop, a condition
// on a code without a group) is refused.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/shell/global_blocks.h"

namespace {

struct Failure {
  std::string text;
};

[[noreturn]] void Fail(int line, const std::string& text) {
  throw Failure{"line " + std::to_string(line) + ": " + text};
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One machine-data group as the files address it, with a mark of what was set.
struct Image {
  const char* line;   // group line
  u32 longs, words, bytes;
  std::vector<u8> data;
  std::vector<bool> set;
  Image(const char* l, u32 L, u32 W, u32 B) : line(l), longs(L), words(W), bytes(B), data(4 * L + 2 * W + B), set(data.size()) {}

  u32 Offset(char kind, u32 n, int lineNo) const {
    const u32 count = kind == 'L' ? longs : kind == 'W' ? words : bytes;
    if (n >= count) Fail(lineNo, std::string("address ") + kind + std::to_string(n) + " out of range");
    return kind == 'L' ? 4 * n : kind == 'W' ? 4 * longs + 2 * n : 4 * longs + 2 * words + n;
  }
  void Put(char kind, u32 n, i64 value, int lineNo) {
    const u32 off = Offset(kind, n, lineNo);
    const u32 size = kind == 'L' ? 4 : kind == 'W' ? 2 : 1;
    for (u32 i = 0; i < size; ++i) {
      data[off + i] = static_cast<u8>(static_cast<u64>(value) >> (8 * i));
      set[off + i] = true;
    }
  }
  void PutBit(u32 byteAddr, u32 bit, int lineNo) {
    const u32 off = Offset('B', byteAddr + bit / 8, lineNo);
    data[off] = static_cast<u8>(data[off] | (1u << (bit % 8)));
    set[off] = true;
  }
};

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
};
const Field kAsetFields[] = {
    {"serialBaud", 'W', aset::W_serialBaud, 2},       {"dncBaud", 'W', aset::W_dncBaud, 1},
    {"digitizer", 'W', aset::W_digitizer, 4},         {"programSubFolder", 'B', aset::B_programSubFolder, 81},
    {"serialDataBits", 'B', aset::B_serialDataBits, 2}, {"serialStopBits", 'B', aset::B_serialStopBits, 2},
    {"serialParity", 'B', aset::B_serialParity, 2},   {"transferDevice", 'B', aset::B_transferDevice, 3},
    {"dncFormat", 'B', 95, 3},                        {"editorBits", 'B', aset::B_editorBits, 1},
    {"holderTool", 'B', aset::B_holderTool, 25},
};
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
  u32 capacity;
};
const TerminatedList kKmsdLists[] = {
    {"feedOverrideSteps", kmsd::B_feedOverrideSteps, 32},
    {"spindleOverrideSteps", kmsd::B_spindleOverrideSteps, 16},
};

struct Value {
  std::vector<i64> numbers;  // strings expand to their bytes and a NUL
};

Value ParseValues(const std::string& text, int lineNo) {
  Value v;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == ',' || c == '\t') {
      ++i;
    } else if (c == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) Fail(lineNo, "string not terminated");
      for (size_t k = i + 1; k < close; ++k) v.numbers.push_back(static_cast<u8>(text[k]));
      v.numbers.push_back(0);
      i = close + 1;
    } else if (c == '\'') {
      if (i + 2 >= text.size() || text[i + 2] != '\'') Fail(lineNo, "bad character value");
      v.numbers.push_back(static_cast<u8>(text[i + 1]));
      i += 3;
    } else {
      char* end = nullptr;
      const long long n = std::strtoll(text.c_str() + i, &end, 0);
      if (end == text.c_str() + i) Fail(lineNo, "bad value '" + text.substr(i) + "'");
      v.numbers.push_back(n);
      i = static_cast<size_t>(end - text.c_str());
    }
  }
  return v;
}

struct Line {
  int no;
  std::string key, value;
};

using Sections = std::map<std::string, std::vector<Line>>;

Sections ReadSource(const char* path) {
  std::ifstream in(path);
  if (!in) throw Failure{std::string("cannot read ") + path};
  Sections sections;
  std::string section, text;
  int no = 0;
  while (std::getline(in, text)) {
    ++no;
    const size_t hash = text.find('#');
    if (hash != std::string::npos && text.find('"') == std::string::npos) text.erase(hash);
    text = Trim(text);
    if (text.empty()) continue;
    if (text.front() == '[') {
      section = Upper(Trim(text.substr(1, text.find(']') - 1)));
      continue;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos || section.empty()) Fail(no, "expected 'key = value' in a section");
    sections[section].push_back(Line{no, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))});
  }
  return sections;
}

bool IsRawAddress(const std::string& key) {
  if (key.size() < 2 || (key[0] != 'L' && key[0] != 'W' && key[0] != 'B')) return false;
  for (size_t i = 1; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

template <size_t N>
void ApplyFields(Image& img, const std::vector<Line>& lines, const Field (&fields)[N],
                 const std::set<std::string>& handledElsewhere) {
  for (const Line& l : lines) {
    if (handledElsewhere.count(l.key)) continue;
    const Value v = ParseValues(l.value, l.no);
    char kind = 0;
    u32 address = 0, count = static_cast<u32>(v.numbers.size());
    if (IsRawAddress(l.key)) {
      kind = l.key[0];
      address = static_cast<u32>(std::stoul(l.key.substr(1)));
    } else {
      const Field* f = nullptr;
      for (const Field& cand : fields)
        if (l.key == cand.name) f = &cand;
      if (f == nullptr) Fail(l.no, "unknown field '" + l.key + "'");
      if (v.numbers.size() > f->count) Fail(l.no, "too many values for " + l.key);
      kind = f->kind;
      address = f->address;
    }
    for (u32 i = 0; i < count; ++i) img.Put(kind, address + i, v.numbers[i], l.no);
  }
}

void ApplyTerminatedLists(Image& img, const std::vector<Line>& lines) {
  for (const TerminatedList& t : kKmsdLists) {
    for (const Line& l : lines) {
      if (l.key != t.name) continue;
      const Value v = ParseValues(l.value, l.no);
      if (v.numbers.size() >= t.capacity) Fail(l.no, std::string(t.name) + ": no room for the terminator 255");
      for (size_t i = 0; i < v.numbers.size(); ++i) {
        if (v.numbers[i] == 255) Fail(l.no, std::string(t.name) + ": 255 inside the list");
        img.Put('B', t.address + static_cast<u32>(i), v.numbers[i], l.no);
      }
      img.Put('B', t.address + static_cast<u32>(v.numbers.size()), 255, l.no);
    }
  }
}

// ---------------------------------------------------------------------------
// Dialect

struct CodeGroup {
  u32 index;
  bool modal;
  std::string defaultCode;
};

struct Dialect {
  std::map<std::string, CodeGroup> gGroups, mGroups;
  std::map<u32, u32> gIndexGroup;  // internal G index -> group
  std::map<u32, u32> mGroup;       // M number -> group (255 none)
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(Trim(part));
  return out;
}

u32 CodeNumber(const std::string& code, char letter, int lineNo) {
  if (code.size() < 2 || std::toupper(static_cast<unsigned char>(code[0])) != letter)
    Fail(lineNo, std::string("expected ") + letter + " code, got '" + code + "'");
  return static_cast<u32>(std::stoul(code.substr(1)));
}

std::map<std::string, CodeGroup> ReadGroups(const std::vector<Line>& lines) {
  std::map<std::string, CodeGroup> groups;
  std::set<u32> used;
  for (const Line& l : lines) {
    const auto parts = Split(l.value, ',');
    if (parts.size() != 3) Fail(l.no, "expected 'index, modal|single, default code'");
    const u32 index = static_cast<u32>(std::stoul(parts[0]));
    if (index >= kGroupCount || !used.insert(index).second) Fail(l.no, "bad or repeated group index");
    if (parts[1] != "modal" && parts[1] != "single") Fail(l.no, "expected modal or single");
    groups[l.key] = CodeGroup{index, parts[1] == "modal", parts[2]};
  }
  return groups;
}

// G codes: G0-G99 keep their number as index, higher numbers take 100-127.
void ApplyGCodes(Image& md, Image& ks, Dialect& d, const std::vector<Line>& lines) {
  for (u32 n = 0; n < 100; ++n) md.Put('B', kmsd::B_gIndexOfNumber + n, 255, 0);
  for (u32 i = 0; i < 128; ++i) md.Put('B', kmsd::B_groupOfG + i, 255, 0);
  u32 nextHigh = 100;
  std::map<u32, u32> indexOfNumber;
  for (const Line& l : lines) {
    const u32 number = CodeNumber(l.key, 'G', l.no);
    const auto g = d.gGroups.find(l.value);
    if (g == d.gGroups.end()) Fail(l.no, "unknown G group '" + l.value + "'");
    u32 index = number;
    if (number >= 100) {
      if (nextHigh == 128) Fail(l.no, "more than 28 G codes of 100 and above");
      index = nextHigh++;
      md.Put('W', kmsd::W_gNumberHigh + index - 100, number, l.no);
    } else {
      md.Put('B', kmsd::B_gIndexOfNumber + number, index, l.no);
    }
    indexOfNumber[number] = index;
    d.gIndexGroup[index] = g->second.index;
    md.Put('B', kmsd::B_groupOfG + index, g->second.index, l.no);
    md.PutBit(kmsd::B_allowedG, index, l.no);
  }
  for (const auto& [name, grp] : d.gGroups) {
    const u32 number = CodeNumber(grp.defaultCode, 'G', 0);
    if (!indexOfNumber.count(number) || d.gIndexGroup[indexOfNumber[number]] != grp.index)
      throw Failure{"default " + grp.defaultCode + " of G group " + name + " is not in that group"};
    ks.Put('B', kset::B_defaultG + grp.index, indexOfNumber[number], 0);
    if (grp.modal) md.PutBit(kmsd::B_groupUsed, grp.index, 0);
  }
  for (u32 g = 0; g < kGroupCount; ++g) {
    bool named = false;
    for (const auto& e : d.gGroups) named = named || e.second.index == g;
    if (!named) ks.Put('B', kset::B_defaultG + g, 255, 0);
  }
}

void ApplyMCodes(Image& md, Image& ks, Dialect& d, const std::vector<Line>& lines, const std::string& controlSet) {
  for (u32 n = 0; n < 100; ++n) md.Put('B', kmsd::B_mIndexOfNumber + n, 255, 0);
  for (u32 n = 0; n < 128; ++n) md.Put('B', kmsd::B_groupOfG2 + n, 255, 0);
  for (const Line& l : lines) {
    const u32 number = CodeNumber(l.key, 'M', l.no);
    if (number >= 100) Fail(l.no, "M numbers end at 99");
    md.Put('B', kmsd::B_mIndexOfNumber + number, number, l.no);
    if (l.value == "none") {
      d.mGroup[number] = 255;
      continue;
    }
    const auto g = d.mGroups.find(l.value);
    if (g == d.mGroups.end()) Fail(l.no, "unknown M group '" + l.value + "'");
    d.mGroup[number] = g->second.index;
    md.Put('B', kmsd::B_groupOfG2 + number, g->second.index, l.no);
    md.PutBit(kmsd::B_allowedG2, number, l.no);
  }
  for (const auto& [name, grp] : d.mGroups) {
    const u32 number = CodeNumber(grp.defaultCode, 'M', 0);
    if (!d.mGroup.count(number) || d.mGroup[number] != grp.index)
      throw Failure{"default " + grp.defaultCode + " of M group " + name + " is not in that group"};
    ks.Put('B', kset::B_defaultG2 + grp.index, number, 0);
    if (grp.modal) md.PutBit(kmsd::B_group2Used, grp.index, 0);
  }
  for (u32 g = 0; g < kGroupCount; ++g) {
    bool named = false;
    for (const auto& e : d.mGroups) named = named || e.second.index == g;
    if (!named) ks.Put('B', kset::B_defaultG2 + g, 255, 0);
  }
  for (const std::string& code : Split(controlSet, ' ')) {
    if (code.empty()) continue;
    const u32 number = CodeNumber(code, 'M', 0);
    if (!d.mGroup.count(number)) throw Failure{"mControl names the unknown code " + code};
    md.PutBit(kmsd::B_mControlSet, number, 0);
  }
}

struct ChainEntry {
  u8 condition;
  std::string result;  // number, "none", "multi" or "@chain"
  int line;
};

// Chain results and letter values share one syntax.
u16 ResultWord(const std::string& r, const std::map<std::string, u32>& starts, int lineNo) {
  if (r == "none") return 0xFFFF;
  if (r == "multi") return 99;
  if (!r.empty() && r[0] == '@') {
    const auto s = starts.find(r.substr(1));
    if (s == starts.end()) Fail(lineNo, "dangling decision chain: no chain '" + r.substr(1) + "'");
    return static_cast<u16>(100 + s->second);
  }
  const unsigned long code = std::stoul(r);
  if (code > 98) Fail(lineNo, "word code above 98");
  return static_cast<u16>(code);
}

u8 Condition(const std::string& c, const Dialect& d, int lineNo) {
  if (c == "*") return 255;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
  const u32 n = CodeNumber(c, letter, lineNo);
  if (letter == 'G') {
    if (n >= 100 || !d.gIndexGroup.count(n)) Fail(lineNo, "condition " + c + " names a code without a group");
    return static_cast<u8>(n);
  }
  if (letter == 'M') {
    const auto m = d.mGroup.find(n);
    if (m == d.mGroup.end() || m->second == 255) Fail(lineNo, "condition " + c + " names a code without a group");
    return static_cast<u8>(0x80 | n);
  }
  Fail(lineNo, "bad condition '" + c + "'");
}

void CheckNoLoop(const std::string& name, const std::map<std::string, std::vector<ChainEntry>>& chains,
                 std::set<std::string>& path) {
  if (!path.insert(name).second) throw Failure{"decision chain '" + name + "' loops"};
  for (const ChainEntry& e : chains.at(name))
    if (!e.result.empty() && e.result[0] == '@') CheckNoLoop(e.result.substr(1), chains, path);
  path.erase(name);
}

void ApplyLetters(Image& md, const Dialect& d, const std::vector<Line>& letters, const std::vector<Line>& chainLines) {
  std::map<std::string, std::vector<ChainEntry>> chains;
  std::vector<std::string> order;
  for (const Line& l : chainLines) {
    std::vector<ChainEntry> entries;
    for (const std::string& part : Split(l.value, ',')) {
      const size_t colon = part.find(':');
      if (colon == std::string::npos) Fail(l.no, "expected condition:result");
      entries.push_back(ChainEntry{Condition(Trim(part.substr(0, colon)), d, l.no), Trim(part.substr(colon + 1)), l.no});
    }
    if (entries.empty() || entries.back().condition != 255)
      Fail(l.no, "dangling decision chain '" + l.key + "': it must end with an unconditional entry");
    chains[l.key] = entries;
    order.push_back(l.key);
  }
  std::map<std::string, u32> starts;
  u32 next = 0;
  for (const std::string& name : order) {
    starts[name] = next;
    next += static_cast<u32>(chains[name].size());
  }
  if (next > kmsd::kDecisionEntryCount) throw Failure{"decision table holds at most 300 entries"};
  for (const std::string& name : order) {
    std::set<std::string> path;
    CheckNoLoop(name, chains, path);
    u32 at = starts[name];
    for (const ChainEntry& e : chains[name]) {
      const u32 b = kmsd::B_decisionTable + kmsd::kDecisionEntrySize * at++;
      md.Put('B', b, e.condition, e.line);
      const u16 w = ResultWord(e.result, starts, e.line);
      md.Put('B', b + 1, w & 0xFF, e.line);
      md.Put('B', b + 2, w >> 8, e.line);
    }
  }
  for (char c = 'A'; c <= 'Z'; ++c) md.Put('W', kmsd::W_letterWords + static_cast<u32>(c - 'A'), 0xFFFF, 0);
  for (const Line& l : letters) {
    if (l.key.size() != 1 || !std::isupper(static_cast<unsigned char>(l.key[0]))) Fail(l.no, "letters are A-Z");
    md.Put('W', kmsd::W_letterWords + static_cast<u32>(l.key[0] - 'A'), ResultWord(l.value, starts, l.no), l.no);
  }
}

void ApplyAccess(Image& md, const std::vector<Line>& lines) {
  std::map<std::string, u32> selectorOf;
  u32 at = 0;
  for (const Line& l : lines) {
    if (l.key.rfind("list.", 0) != 0) continue;
    const u32 selector = static_cast<u32>(selectorOf.size());
    if (selector >= 20) Fail(l.no, "at most 20 source lists");
    selectorOf[l.key.substr(5)] = selector;
    const size_t colon = l.value.find(':');
    if (colon == std::string::npos) Fail(l.no, "expected 'owner: sources'");
    const std::string owner = Trim(l.value.substr(0, colon));
    const Value sources = ParseValues(l.value.substr(colon + 1), l.no);
    if (at + sources.numbers.size() + 2 > kmsd::kSourceListsSize) Fail(l.no, "source lists overflow");
    md.Put('W', kmsd::W_sourceListStart + selector, at, l.no);
    md.Put('B', kmsd::B_sourceLists + at++, owner == "here" ? 255 : std::stoi(owner), l.no);
    for (i64 s : sources.numbers) {
      if (s < 0 || s >= 255) Fail(l.no, "bad source address");
      md.Put('B', kmsd::B_sourceLists + at++, s, l.no);
    }
    md.Put('B', kmsd::B_sourceLists + at++, 255, l.no);
  }
  for (const Line& l : lines) {
    if (l.key.rfind("list.", 0) == 0) continue;
    const u32 code = static_cast<u32>(std::stoul(l.key));
    if (code < kmsd::kCodeAccessFirst || code >= kmsd::kCodeAccessFirst + kmsd::kCodeAccessCount)
      Fail(l.no, "codes run from 500 to 578");
    const auto parts = Split(l.value, ',');
    if (parts.size() != 2 || !selectorOf.count(parts[1])) Fail(l.no, "expected 'mask, list name'");
    const u32 b = kmsd::B_codeAccess + 2 * (code - kmsd::kCodeAccessFirst);
    md.Put('B', b, std::stoul(parts[0], nullptr, 0), l.no);
    md.Put('B', b + 1, selectorOf[parts[1]], l.no);
  }
}

void ApplyOffsetSlots(Image& md, const std::vector<Line>& lines) {
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    md.Put('B', kmsd::B_offsetSlots + 3 * s, 255, 0);
    md.Put('B', kmsd::B_offsetSlots + 3 * s + 1, 0, 0);
    md.Put('B', kmsd::B_offsetSlots + 3 * s + 2, 255, 0);
  }
  for (const Line& l : lines) {
    const u32 slot = static_cast<u32>(std::stoul(l.key));
    const Value v = ParseValues(l.value, l.no);
    if (slot >= kOffsetSlotCount || v.numbers.size() != 3) Fail(l.no, "expected slot = code, flags, code");
    for (u32 i = 0; i < 3; ++i) md.Put('B', kmsd::B_offsetSlots + 3 * slot + i, v.numbers[i], l.no);
  }
}

void ApplyTools(Image& ks, const std::vector<Line>& lines) {
  static const std::map<std::string, u32> kColumns = {{"column0", 0}, {"length1", 1}, {"length2", 2},
                                                      {"radius", 3},  {"wear1", 4},   {"wear2", 5},
                                                      {"wearRadius", 6}, {"extra1", 7}, {"extra2", 8}};
  for (const Line& l : lines) {
    const u32 tool = static_cast<u32>(std::stoul(l.key));
    if (tool >= kset::kToolCount) Fail(l.no, "tools run from 0 to 100");
    for (const std::string& item : Split(l.value, ' ')) {
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      if (eq == std::string::npos) Fail(l.no, "expected column=value");
      const std::string col = item.substr(0, eq);
      const i64 value = std::stoll(item.substr(eq + 1));
      if (col == "kind") {
        ks.Put('B', kset::B_toolKind + tool, value, l.no);
        continue;
      }
      const auto c = kColumns.find(col);
      if (c == kColumns.end()) Fail(l.no, "unknown tool column '" + col + "'");
      ks.Put('L', kset::L_ToolTable + kset::kToolCount * c->second + tool, value, l.no);
    }
  }
}

// Tables without entries still need their terminators.
void PutEmptyTableEnds(Image& md) {
  md.Put('B', kmsd::B_cycleTable, 255, 0);
  md.Put('B', kmsd::B_cycleParams, 255, 0);
  md.Put('B', kmsd::B_cycleParams + kmsd::kCycleParamSize * 100, 255, 0);
  md.Put('B', kmsd::B_multiLetterWords, 0xFF, 0);
  md.Put('B', kmsd::B_multiLetterWords + 1, 0xFF, 0);
  for (u32 e = 0; e < kmsd::kAxisSignEntryCount; ++e)
    for (u32 i = 0; i < kmsd::kAxisSignEntrySize; ++i) md.Put('B', kmsd::B_axisSignEntries + 5 * e + i, 255, 0);
}

// Requires the terminated lists that the control walks to end inside their table.
void CheckTerminators(const Image& amsdImg) {
  const u32 base = 4 + 2;  // AMSD byte area
  for (u32 i = 0; i < amsd::kRequiredModulesSize; ++i)
    if (amsdImg.data[base + amsd::B_requiredModules + i] == 255) return;
  throw Failure{"requiredModules: the list must end with 255"};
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
      if (!img.set[a.offset + a.size * n]) {
        ++n;
        continue;
      }
      out << a.kind << n;
      for (u32 k = 0; k < 16 && n < a.count && img.set[a.offset + a.size * n]; ++k, ++n) {
        u32 v = 0;
        for (u32 i = 0; i < a.size; ++i) v |= static_cast<u32>(img.data[a.offset + a.size * n + i]) << (8 * i);
        if (a.kind == 'L') {
          out << ' ' << static_cast<i32>(v);
        } else {
          out << ' ' << v;
        }
      }
      out << "\r\n";
    }
  }
}

std::string LineValue(const std::vector<Line>& lines, const std::string& key) {
  for (const Line& l : lines)
    if (l.key == key) return l.value;
  return "";
}

void Generate(const char* source, const char* output) {
  Sections sec = ReadSource(source);
  Image amsdImg("$AMSD", 1, 1, 116), asetImg("$ASET", 29, 7, 235), kmsdImg("$KMSD0", 44, 108, 6901),
      ksetImg("$KSET0", 1076, 1, 277);
  ApplyFields(amsdImg, sec["AMSD"], kAmsdFields, {});
  ApplyFields(asetImg, sec["ASET"], kAsetFields, {});
  ApplyFields(kmsdImg, sec["KMSD"], kKmsdFields, {"feedOverrideSteps", "spindleOverrideSteps"});
  ApplyTerminatedLists(kmsdImg, sec["KMSD"]);
  ApplyFields(ksetImg, sec["KSET"], kKsetFields, {});
  CheckTerminators(amsdImg);

  Dialect d;
  d.gGroups = ReadGroups(sec["GGROUPS"]);
  d.mGroups = ReadGroups(sec["MGROUPS"]);
  PutEmptyTableEnds(kmsdImg);
  ApplyGCodes(kmsdImg, ksetImg, d, sec["G"]);
  ApplyMCodes(kmsdImg, ksetImg, d, sec["M"], LineValue(sec["DIALECT"], "mControl"));
  ApplyLetters(kmsdImg, d, sec["LETTERS"], sec["CHAINS"]);
  ApplyAccess(kmsdImg, sec["ACCESS"]);
  ApplyOffsetSlots(kmsdImg, sec["OFFSETSLOTS"]);
  ApplyTools(ksetImg, sec["TOOLS"]);

  std::ostringstream out;
  out << "* Machine data generated by msdgen from " << source << "\r\n";
  WriteImage(out, amsdImg);
  WriteImage(out, asetImg);
  WriteImage(out, kmsdImg);
  WriteImage(out, ksetImg);
  std::ofstream file(output, std::ios::binary);
  file << out.str();
  if (!file) throw Failure{std::string("cannot write ") + output};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: msdgen <source> <output file>\n";
    return 2;
  }
  try {
    Generate(argv[1], argv[2]);
  } catch (const Failure& f) {
    std::cerr << "msdgen: " << argv[1] << ": " << f.text << "\n";
    std::remove(argv[2]);
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "msdgen: " << argv[1] << ": bad number (" << e.what() << ")\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
