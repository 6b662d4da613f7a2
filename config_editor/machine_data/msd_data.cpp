/*
 * Holds the machine data of four groups as one byte block each, split into long, word and byte
 * areas, with a defined bit per address, and moves it between the MSD text form and single values.
 * ParseMsdText feeds each line to ParseLine, which hands tokens to ParseGroup, ParsePattern,
 * ParseDatum and ParseComment. A ParseState carries the current group, kind, byte position and
 * size pattern from token to token and line to line. GetValue and SetValue reach one address by
 * section and keyword; SetValue marks addresses defined, and WriteMsdText writes only defined
 * addresses back, one per line. OpenMsdFile writes that text or compares machine numbers, and
 * ReadMsd parses the project's current file.
 */
#include "config_editor/machine_data/msd_data.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/machine_data/msd_machine_number.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"
#include "platform/sys/numconv.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

// Lines longer than 255 characters are split by TextLines; names put into messages are cut to 80
// characters.
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxInsert = 80;

// Anything that is not L or W counts as a byte, with size 1 and index 2.
u32 KindSize(char kind) { return kind == 'L' ? 4 : kind == 'W' ? 2 : 1; }
int KindIndex(char kind) { return kind == 'L' ? 0 : kind == 'W' ? 1 : 2; }
bool IsKind(char c) { return c == 'L' || c == 'W' || c == 'B'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ' ' || c == ','; }

// The first of the four group names that the text contains.
int GroupIn(const std::string& text) {
  // When a section contains several names, the first match in this order wins; ParseGroup searches
  // in a different order.
  for (int g : {kAmsd, kAset, kKmsd, kKset})
    if (text.find(kMsdGroups[g].name) != std::string::npos) return g;
  return kNoGroup;
}

// Leading decimal digits; large numbers stay large instead of wrapping.
i64 LeadingNumber(const std::string& text, size_t from, size_t* end = nullptr) {
  i64 value = 0;
  size_t i = from;
  // Because 2^40 lies beyond any u32-sized area, an address such as L99999999999999 fails the
  // bounds checks.
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (value < (i64{1} << 40)) value = value * 10 + (text[i] - '0');
  if (end != nullptr) *end = i;
  return value;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Cut(const std::string& text) { return text.substr(0, kMaxInsert); }

// Any control character ends the line, including the '\0' returned past the end and a tab inside
// the line.
bool IsLineEnd(char c) { return static_cast<unsigned char>(c) < 0x20; }

constexpr const char* kNumberLineHead = "# MaschinenNummer  ";

// A machine number ends where its line ends for the reader and must fit on
// the line the writer gives it, so that the file reads back as written.
std::string MachineNumberOf(const std::string& value) {
  size_t end = 0;
  while (end < value.size() && !IsLineEnd(value[end])) ++end;
  // The number is cut at its first control character and to 255 - 19 = 236 characters, so
  // TextLines never splits the written line.
  return value.substr(0, std::min(end, kMaxLine - std::strlen(kNumberLineHead)));
}

}  // namespace

// The state lives for one ParseMsdText call; kind and position survive a group line, which only
// sets afterGroup so that an address must come next.
struct CMsdData::ParseState {
  int group = kNoGroup;
  char kind = 'B';
  i64 position = 0;           // byte position in the kind's area
  std::vector<u32> pattern;   // datum sizes, 0 = natural
  size_t patternPos = 0;
  bool afterGroup = false;    // no address since the group line
};

// Every address starts as zero and undefined, sized from the group's layout.
CMsdData::CMsdData() {
  for (int g : {kAmsd, kAset, kKmsd, kKset}) {
    const MsdGroupLayout& layout = kMsdGroups[g];
    blocks_[g].assign(layout.End(), 0);
    defined_[g][0].assign(layout.longs, false);
    defined_[g][1].assign(layout.words, false);
    defined_[g][2].assign(layout.bytes, false);
  }
}

int CMsdData::MemoryTypeSize(const std::string& memoryType) {
  if (memoryType == "BYTE") return 1;
  if (memoryType == "WORD") return 2;
  if (memoryType == "LONG") return 4;
  // SetValue ignores an unknown type (-1), while GetValue answers it with "0".
  return -1;
}

void CMsdData::AreaOf(int group, char kind, u32& start, u32& end) {
  const MsdGroupLayout& layout = kMsdGroups[group];
  // The long area runs from 0 to WordArea, the word area up to ByteArea and the byte area up to
  // End; positions elsewhere are relative to start.
  start = kind == 'L' ? 0 : kind == 'W' ? layout.WordArea() : layout.ByteArea();
  end = kind == 'L' ? layout.WordArea() : kind == 'W' ? layout.ByteArea() : layout.End();
}

CMsdData::Place CMsdData::PlaceOf(const std::string& section, const std::string& keyword) {
  Place place;
  place.group = GroupIn(section);
  // The kind letter is case-sensitive; "W12" gives kind W, size 2, number 12, and so byte 24 of
  // the word area.
  if (place.group == kNoGroup || keyword.empty() || !IsKind(keyword[0])) return Place{};
  place.kind = keyword[0];
  place.size = KindSize(place.kind);
  place.number = LeadingNumber(keyword, 1);
  return place;
}

bool CMsdData::IsDefined(int group, char kind, u32 number) const {
  const std::vector<bool>& bits = defined_[group][KindIndex(kind)];
  return number < bits.size() && bits[number];
}

void CMsdData::MarkDefined(int group, char kind, i64 firstByte, u32 count, bool defined) {
  std::vector<bool>& bits = defined_[group][KindIndex(kind)];
  const u32 size = KindSize(kind);
  // The byte range is turned into the addresses it touches: kind W, firstByte 4 and count 4 cover
  // W2 and W3; a 5-byte text at L2 (bytes 8..12) covers L2 and L3. A count of 0 marks nothing.
  for (i64 a = firstByte / size; count > 0 && a <= (firstByte + count - 1) / size; ++a)
    if (a >= 0 && static_cast<size_t>(a) < bits.size()) bits[a] = defined;
}

void CMsdData::Store(int group, u32 offset, u64 value, u32 count, bool bigEndian) {
  for (u32 i = 0; i < count; ++i) {
    // Bytes are little-endian unless bigEndian is set: 0x1234 over 2 bytes gives 34 12, or 12 34
    // when big-endian. Bytes beyond the value's width get 0.
    u32 shift = 8 * (bigEndian ? count - 1 - i : i);
    blocks_[group][offset + i] = shift < 64 ? static_cast<u8>(value >> shift) : 0;
  }
}

std::string CMsdData::GetValue(const std::string& section, const std::string& keyword, int spsParam,
                               const std::string& memoryType) const {
  if (section.find("$GLOBAL") != std::string::npos)
    return ("#" + keyword).find("MaschinenNummer") != std::string::npos ? machineNumber_ : "";
  Place place = PlaceOf(section, keyword);
  if (place.group == kNoGroup) return "";
  // The memory type may read wider or narrower than the address: W3 as LONG reads the 4 bytes at
  // word-area byte 6.
  int width = memoryType.empty() ? static_cast<int>(place.size) : MemoryTypeSize(memoryType);
  if (width < 0) return "0";
  u32 start, end;
  AreaOf(place.group, place.kind, start, end);
  const i64 first = place.number * place.size;
  // Bytes are read whether or not the address is defined; only the range is checked.
  if (first + width > static_cast<i64>(end - start)) return "";
  const u8* p = blocks_[place.group].data() + start + first;
  // Any nonzero spsParam reads big-endian; two bytes come back unsigned, four signed.
  bool bigEndian = spsParam != 0;
  switch (width) {
    case 1: return std::to_string(p[0]);
    case 2: return std::to_string(bigEndian ? static_cast<u16>(p[0] << 8 | p[1]) : plat::GetU16(p));
    default: {
      u32 v = bigEndian ? (u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]) : plat::GetU32(p);
      return std::to_string(static_cast<i32>(v));
    }
  }
}

int CMsdData::SetValue(const std::string& section, const std::string& keyword, const std::string& value,
                       int spsParam, const std::string& memoryType, int confirm) {
  // 1. The machine number.
  if (section.find("$GLOBAL") != std::string::npos) {
    if (("#" + keyword).find("MaschinenNummer") == std::string::npos) return -1;
    // Upper case, as every read of the written file gives it back.
    machineNumber_ = Upper(MachineNumberOf(value));
    return 0;
  }
  // 2.-3. The place and the addresses a stored type covers.
  Place place = PlaceOf(section, keyword);
  if (place.group == kNoGroup) return -1;
  const int typeSize = memoryType.empty() ? 0 : MemoryTypeSize(memoryType);
  // This is how many addresses the memory type spans: LONG on a W address covers 2, BYTE on a W
  // address still 1.
  const u32 covered = typeSize >= static_cast<int>(place.size) ? typeSize / place.size : 1;
  const i64 first = place.number * place.size;
  u32 start, end;
  AreaOf(place.group, place.kind, start, end);
  // 4. An empty value makes the addresses undefined; the bytes stay.
  if (value.empty()) {
    // This returns 1, like the refused question below, while a store returns 0.
    MarkDefined(place.group, place.kind, first, covered * place.size, false);
    return 1;
  }
  // 5. Adding an address asks a user of the lowest level first.
  CVardoApp* app = CVardoApp::Current();
  const bool lowest = app == nullptr || !app->password.HasAccessLevel(1);
  // The question is asked only outside parsing, for an address inside its area that is not yet
  // defined, and only of a user without level 1 or with no application. Answering No returns 1 and
  // stores nothing.
  if (confirm == 1 && !parsing_ && first < static_cast<i64>(end - start) && lowest &&
      !IsDefined(place.group, place.kind, static_cast<u32>(place.number))) {
    std::string question = LoadResourceString(kStrMsdAddAddress);
    if (plat::MessageBox(nullptr, question.c_str(), kVardoAppName, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
        plat::IDYES)
      return 1;
  }
  // 6. The value's bytes.
  std::vector<u8> bytes;
  u32 number = 0;
  bool isNumber = true;
  const char* text = value.c_str();
  const char* rest = nullptr;
  // Prefixes are upper case only: "X1F" is hex, but "x1F" is a bad value. Characters after a
  // number are not checked.
  switch (value[0]) {
    case '"': {
      size_t close = value.find('"', 1);
      if (close == std::string::npos) {
        ReportError(LoadResourceString(kStrMsdOpenText), true);
        return -1;
      }
      // A quoted text keeps its characters plus a closing zero, so AB in quotes gives 3 bytes.
      bytes.assign(value.begin() + 1, value.begin() + static_cast<long>(close));
      bytes.push_back(0);
      isNumber = false;
      break;
    }
    case '\'':
      // A character value fills the address's own size from the characters after the quote, padded
      // with zeros: on a W address it gives the character and one zero.
      bytes.assign(place.size, 0);
      for (u32 i = 0; i < place.size && i + 1 < value.size(); ++i) bytes[i] = static_cast<u8>(value[i + 1]);
      isNumber = false;
      break;
    case 'U': number = plat::SaturatingToU32(text + 1, 10, &rest); break;
    case 'X': number = plat::SaturatingToU32(text + 1, 16, &rest); break;
    case 'Y': number = plat::SaturatingToU32(text + 1, 2, &rest); break;
    default:
      if (value[0] != '-' && !IsDigit(value[0])) {
        ReportError(LoadResourceString(kStrMsdBadValue), true);
        return -1;
      }
      number = static_cast<u32>(plat::SaturatingToI32(text, &rest));
  }
  // 7.-8. What is stored must lie inside the address's area: counted with
  // the size really stored, so a stored type never runs past its area.
  u32 count = isNumber ? place.size : static_cast<u32>(bytes.size());
  // A memory type fixes the count, so text is cut or zero-padded to it and a number takes that
  // many bytes.
  if (typeSize > 0) count = static_cast<u32>(typeSize);
  if (first + count > static_cast<i64>(end - start)) {
    ReportError(FormatMessageText(LoadResourceString(kStrMsdOutOfRange), Cut(section), Cut(keyword)), true);
    return -1;
  }
  // 9.-10.
  MarkDefined(place.group, place.kind, first, count, true);
  const u32 offset = start + static_cast<u32>(first);
  if (isNumber) {
    // Bytes are stored big-endian only when spsParam is set and at least two bytes are stored.
    Store(place.group, offset, number, count, spsParam != 0 && count >= 2);
  } else {
    bytes.resize(count, 0);
    std::memcpy(blocks_[place.group].data() + offset, bytes.data(), count);
  }
  return 0;
}

void CMsdData::ReportError(const std::string& text, bool withLine) const {
  std::string message = LoadResourceString(kStrMsdErrorHead) + text;
  // lineCounter_ keeps the line the last parse reached, so a message outside parsing shows that
  // number.
  if (withLine) message += LoadResourceString(kStrMsdErrorLine) + std::to_string(lineCounter_);
  CVardoError::ShowWarning(message);
}

// ---- The text file ---------------------------------------------------------

namespace {

// The lines of a text file read in text mode; a longer line in pieces.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The piece == 0 test keeps an empty line as one entry; a 600-character line gives pieces of
    // 255, 255 and 90. A final newline adds no empty line.
    for (size_t piece = 0; piece == 0 || piece < line.size(); piece += kMaxLine)
      lines.push_back(line.substr(piece, kMaxLine));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

size_t SkipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

}  // namespace

int CMsdData::ParseMsdText(const std::string& text) {
  // Only type and number are reset; blocks and defined bits keep what they held, so parsing into a
  // used object adds to its data.
  machineType_.clear();
  machineNumber_.clear();
  // While parsing_ is set, SetValue skips its question.
  parsing_ = true;
  lineCounter_ = 0;
  ParseState state;
  for (const std::string& line : TextLines(text)) {
    ++lineCounter_;
    // The first line that returns false stops the parse with -2; a data error inside a line only
    // drops the rest of that line.
    if (!ParseLine(line, state)) {
      parsing_ = false;
      return -2;
    }
  }
  parsing_ = false;
  return 0;
}

// One line, as the control reads it: data after an address fill the
// following addresses, a line of data alone goes on where the last one
// ended, and a size pattern gives the sizes of the following data. False
// when parsing must stop.
bool CMsdData::ParseLine(std::string line, ParseState& st) {
  // Upper-casing the whole line also upper-cases quoted text and character data.
  line = Upper(line);
  size_t i = SkipBlanks(line, 0);
  const auto at = [&](size_t k) { return k < line.size() ? line[k] : '\0'; };
  // Before the first group line, only empty, comment and group lines are allowed.
  if (st.group == kNoGroup && !IsLineEnd(at(i)) && at(i) != '*' && at(i) != '#' && at(i) != '$') {
    ReportError(LoadResourceString(kStrMsdNoGroup), true);
    return false;
  }
  while (!IsLineEnd(at(i))) {
    const char c = at(i);
    if (c == '#' || c == '*') {
      ParseComment(line.substr(i + 1));
      return true;
    }
    // The group line's result ends the line; a bad group stops the parse.
    if (c == '$') return ParseGroup(line.substr(i), st);
    if (st.afterGroup && !IsKind(c)) {
      ReportError(LoadResourceString(kStrMsdDataBeforeAddress), true);
      return false;
    }
    // Every token takes the next size of the pattern, as in the control.
    u32 size = 0;
    if (!st.pattern.empty()) {
      // Addresses and data alike take a slot: with <LW> set, the line "L0 5 6" lets L0 use the 4,
      // then stores 5 as 2 bytes and 6 as 4.
      size = st.pattern[st.patternPos];
      st.patternPos = (st.patternPos + 1) % st.pattern.size();
    }
    if (IsKind(c)) {
      if (!IsDigit(at(i + 1))) {
        ReportError(LoadResourceString(kStrMsdBadAddress), true);
        return false;
      }
      st.kind = c;
      // W7 puts the position at byte 14 of the word area.
      st.position = LeadingNumber(line, i + 1, &i) * KindSize(c);
      st.afterGroup = false;
    } else if (c == '<') {
      i = ParsePattern(line, i, st);
    } else {
      i = ParseDatum(line, i, size, st);
      if (i == std::string::npos) return true;  // reported; the rest of the line is dropped
    }
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    while (i < line.size() && IsSeparator(line[i])) ++i;
  }
  return true;
}

bool CMsdData::ParseGroup(const std::string& rest, ParseState& st) {
  static constexpr int kSearchOrder[] = {kAmsd, kKmsd, kAset, kKset};
  for (int g : kSearchOrder) {
    size_t at = rest.find(kMsdGroups[g].name);
    if (at == std::string::npos) continue;
    if (g == kKmsd || g == kKset) {
      // The channel digit is the character five places after the name's start; any digit but 0
      // falls to the bad-group error and stops the parse, while no digit counts as channel 0.
      char digit = at + 5 < rest.size() ? rest[at + 5] : '\0';
      // Only channel 0 has a block, as in the control.
      if (IsDigit(digit) && digit != '0') break;
      channelDigit_ = 0;
    }
    st.group = g;
    // A new group drops the size pattern.
    st.pattern.clear();
    st.afterGroup = true;
    return true;
  }
  ReportError(LoadResourceString(kStrMsdBadGroup), true);
  return false;
}

size_t CMsdData::ParsePattern(const std::string& line, size_t i, ParseState& st) {
  st.pattern.clear();
  st.patternPos = 0;
  for (++i; i < line.size() && line[i] != '>'; ++i) {
    switch (line[i]) {
      // B and C take 1 byte, W 2, L 4, and S the datum's natural size, so "<BWS>" gives 1, 2, 0.
      case 'B': case 'C': st.pattern.push_back(1); break;
      case 'W': st.pattern.push_back(2); break;
      case 'L': st.pattern.push_back(4); break;
      case 'S': st.pattern.push_back(0); break;
      default: break;  // "<*>" and anything else: no size
    }
  }
  // The index after '>' is returned, or the line's end when nothing closes the pattern.
  return i < line.size() ? i + 1 : i;
}

// Stores one datum at the current position and moves the position on;
// npos after an error (reported).
size_t CMsdData::ParseDatum(const std::string& line, size_t i, u32 size, ParseState& st) {
  const char c = line[i];
  const char* p = line.c_str() + i;
  const char* end = p + 1;
  std::vector<u8> bytes;
  u32 number = 0;
  bool isNumber = true;
  u32 natural = KindSize(st.kind);
  if (c == '"') {
    const char* close = std::strchr(p + 1, '"');
    if (close == nullptr) {
      ReportError(LoadResourceString(kStrMsdOpenText), true);
      return std::string::npos;
    }
    bytes.assign(p + 1, close);
    bytes.push_back(0);
    // A text's natural size is its length plus the closing zero.
    natural = static_cast<u32>(bytes.size());
    end = close + 1;
    isNumber = false;
  } else if (c == '\'') {
    natural = st.kind == 'B' ? 1 : KindSize(st.kind);
    // This takes up to the pattern size, or else the kind's size, of characters after the quote,
    // stopping at the line end; padding follows below.
    u32 take = size == 0 ? natural : size;
    for (u32 k = 0; k < take && !IsLineEnd(*end); ++k) bytes.push_back(static_cast<u8>(*end++));
    isNumber = false;
  } else if (c == 'U' || c == 'X' || c == 'Y') {
    number = plat::SaturatingToU32(p + 1, c == 'U' ? 10 : c == 'X' ? 16 : 2, &end);
  } else if (c == '-' || IsDigit(c)) {
    number = static_cast<u32>(plat::SaturatingToI32(p, &end));
  } else {
    ReportError(LoadResourceString(kStrMsdBadValue), true);
    return std::string::npos;
  }
  // The pattern size overrides the natural size: a text is cut or padded to it, and a number is
  // stored in that many bytes.
  const u32 count = size == 0 ? natural : size;
  u32 start, areaEnd;
  AreaOf(st.group, st.kind, start, areaEnd);
  if (st.position < 0 || st.position + count > static_cast<i64>(areaEnd - start)) {
    // The error names the address by dividing the byte position back by the kind's size.
    std::string address = std::string(1, st.kind) + std::to_string(st.position / KindSize(st.kind));
    ReportError(FormatMessageText(LoadResourceString(kStrMsdOutOfRange), kMsdGroups[st.group].name, address),
                true);
    return std::string::npos;
  }
  const u32 offset = start + static_cast<u32>(st.position);
  if (isNumber) {
    // Numbers from the file are always stored little-endian.
    Store(st.group, offset, number, count, false);
  } else {
    bytes.resize(count, 0);
    std::memcpy(blocks_[st.group].data() + offset, bytes.data(), count);
  }
  MarkDefined(st.group, st.kind, st.position, count, true);
  // For kind W at position 4, "300" without a pattern stores 2C 01, marks W2 and moves the
  // position to 6.
  st.position += count;
  return static_cast<size_t>(end - line.c_str());
}

void CMsdData::ParseComment(const std::string& rest) {
  static constexpr const char* kTypeWord = "MASCHINENTYPINSTALL";
  static constexpr const char* kNumberWord = "MASCHINENNUMMER";
  std::string text = rest.substr(SkipBlanks(rest, 0));
  // The type word is looked for first, so a line with both words sets only the type.
  size_t at = text.find(kTypeWord);
  if (at != std::string::npos) {
    size_t i = SkipBlanks(text, at + std::strlen(kTypeWord));
    char type = i < text.size() ? text[i] : '\0';
    // The writer gives the keyword alone to data without a type.
    if (IsLineEnd(type)) return;
    // Only the first character counts, so "TX" gives T.
    if (type == 'T' || type == 'M' || type == 'D') {
      machineType_ = std::string(1, type);
    } else {
      ReportError(LoadResourceString(kStrMsdBadMachineType), true);
    }
    return;
  }
  at = text.find(kNumberWord);
  if (at == std::string::npos) return;
  machineNumber_ = MachineNumberOf(text.substr(SkipBlanks(text, at + std::strlen(kNumberWord))));
}

std::string CMsdData::WriteMsdText() const {
  std::string out;
  char line[64];
  auto add = [&](const std::string& text) { out += text + "\r\n"; };
  // The type line is written even when the type is empty, and the reader then ignores it.
  add("# MaschinenTypInstall  " + machineType_);
  if (!machineNumber_.empty()) add(kNumberLineHead + machineNumber_);
  for (int g : {kAmsd, kAset, kKmsd, kKset}) {
    std::string header = kMsdGroups[g].name;
    if (g == kKmsd || g == kKset) header += std::to_string(channelDigit_);
    add(header);
    for (char kind : {'L', 'W', 'B'}) {
      u32 start, end;
      AreaOf(g, kind, start, end);
      const std::vector<bool>& bits = defined_[g][KindIndex(kind)];
      for (u32 n = 0; n < bits.size(); ++n) {
        if (!bits[n]) continue;
        const u8* p = blocks_[g].data() + start + n * KindSize(kind);
        // Values are read little-endian here, and ParseDatum stores them little-endian, so the
        // bytes come back even where SetValue stored them big-endian; texts come back as numbers.
        long long value = kind == 'L' ? plat::GetI32(p) : kind == 'W' ? plat::GetU16(p) : p[0];
        // W, 12 and 300 give "  W12   300".
        std::snprintf(line, sizeof line, "  %c%-4u %lld", kind, n, value);
        add(line);
      }
    }
  }
  return out;
}

int CMsdData::CompareMachineNumber(const std::string& text) const {
  CMsdData other;
  // The result is -1 when the other text fails to parse, 0 for the same number and 1 for a
  // different one; using a fresh object leaves this one untouched.
  if (other.ParseMsdText(text) != 0) return -1;
  return other.machineNumber_ == machineNumber_ ? 0 : 1;
}

int CMsdData::OpenMsdFile(const std::string& path, int mode) {
  // Mode 2 may create the file, mode 3 compares machine numbers, and any other mode needs an
  // existing file and overwrites it.
  if (!plat::FileExists(path.c_str()) && mode != 2) return -1;
  if (mode == 3) {
    std::vector<u8> bytes;
    if (!plat::ReadWholeFile(path.c_str(), bytes)) return -1;
    return CompareMachineNumber(std::string(bytes.begin(), bytes.end()));
  }
  // The file is replaced whole through a temporary file; its permissions stay.
  plat::RemoveLeftoverTempFiles(path.c_str());
  std::string text = WriteMsdText();
  return plat::ReplaceFile(path.c_str(), text.data(), text.size()) ? 0 : -1;
}

int CMsdData::ReadMsd() {
  CVardoApp* app = CVardoApp::Current();
  if (app == nullptr) return -1;
  CProjectFileData& files = app->project.FileList();
  // A nonzero First() gives -1 without reading anything.
  if (files.First() != 0) return -1;
  const std::string path = files.GetCurrentPath();
  std::vector<u8> bytes;
  // The read is retried until it works or the user picks anything but Retry, which clears the
  // project mode and gives -1.
  while (!plat::ReadWholeFile(path.c_str(), bytes)) {
    std::string question = FormatMessageText(LoadResourceString(kStrMsdCannotOpen), plat::HostPath(path), "");
    if (plat::MessageBox(nullptr, question.c_str(), kVardoAppName, plat::MB_RETRYCANCEL | plat::MB_ICONEXCLAMATION) !=
        plat::IDRETRY) {
      app->project.ClearMode();
      return -1;
    }
  }
  int result = ParseMsdText(std::string(bytes.begin(), bytes.end()));
  // The SPS file is read whatever the parse returned.
  ReadSpsFile(files.GetCurrentFolder());
  return result;
}

std::string ReadMsdMachineNumber(const std::string& folder) {
  std::vector<u8> bytes;
  if (!plat::ReadWholeFile((folder + "$MSD$.DAT").c_str(), bytes)) return "";
  CMsdData data;
  // The parse result is ignored: a failing file gives any number read before the failing line, and
  // a missing file gives an empty string.
  data.ParseMsdText(std::string(bytes.begin(), bytes.end()));
  return data.MachineNumber();
}
