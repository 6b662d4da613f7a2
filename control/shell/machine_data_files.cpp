/*
 * Loads machine data text files into the group areas AMSD, ASET and the per-channel KMSD and KSET,
 * then checks the result. msd_LoadAll goes through the numbered files of the project and setting
 * folders and the $MSD$ file of the machine folder; msd_ParseFile feeds each line to ParseLine,
 * and HandleToken passes each token to handlers that select a group, set an address or pattern, or
 * store data through StoreBytes at the current position. All parsing state is in the file-level
 * `s`, reset for each file, and in `s_stop`, set by the first syntax error, which stops reading in
 * every later file. The first fatal error is kept in g_msdFatalError.
 */
#include "control/shell/machine_data_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/link/machine_data_send.h"
#include "control/nc/line_reader.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/numconv.h"

// Holds only the first fatal error; textNumber 0 means none.
MsdFatalError g_msdFatalError;

void msd_ReportFatal(i32 textNumber, const char* context) {
  // The first report wins; later ones are dropped until msd_ClearFatal.
  if (g_msdFatalError.textNumber != 0) return;
  g_msdFatalError.textNumber = textNumber;
  std::snprintf(g_msdFatalError.context, sizeof g_msdFatalError.context, "%s", context);
}

void msd_ClearFatal() { g_msdFatalError = MsdFatalError{}; }

namespace {

// Longest line read; also the size of the string buffer in HandleString.
constexpr i32 kMaxLine = 256;
// A line of kMaxLine characters cannot hold more pattern elements than that, so the array cannot
// overflow.
constexpr u32 kMaxPattern = kMaxLine;
// Datum size 0: the token's own size (a string's length + 1, a number's
// address kind); it is what pattern element "S" and "no pattern" give.
constexpr u8 kNaturalSize = 0;

// None until a $ line selects a group; data lines before that are rejected.
enum class Group : u8 { None, Amsd, Aset, Kmsd, Kset };

// Where one group lives in memory and how its areas divide.
struct GroupArea {
  // Offsets from base: the L area is [0, wordArea), the W area [wordArea, byteArea), the B area
  // [byteArea, end).
  u8* base;
  u32 wordArea;
  u32 byteArea;
  u32 end;
};

struct ParserState {
  Group group;
  u8 channel;
  char kind;              // 'B', 'W' or 'L'
  u8 kindSize;
  i64 position;           // byte position in the area of `kind`; never wraps
  u8 pattern[kMaxPattern];
  u32 patternLength;      // 0: no pattern
  // Index of the next pattern element; it wraps to the start.
  u32 patternPos;
  // Set by a group line; until an address follows, only address or group tokens are accepted.
  bool afterGroup;
  i32 line;
  i32 fileNumber;         // 1-9, 0 for "$MSD$.dat"
};

// One parser state for the whole file, so only one parse can run at a time.
ParserState s;
// Set by msd_ReportSyntaxError and cleared only by msd_LoadAll.
bool s_stop;

const char* GroupName(Group g) {
  switch (g) {
    case Group::Amsd: return "AMSD";
    case Group::Aset: return "ASET";
    case Group::Kmsd: return "KMSD";
    case Group::Kset: return "KSET";
    case Group::None: break;
  }
  return "";
}

template <typename Area>
GroupArea AreaOf(Area& a) {
  return GroupArea{a.bytes, Area::kWordArea, Area::kByteArea, Area::kGroupEnd};
}

GroupArea CurrentArea() {
  switch (s.group) {
    case Group::Amsd: return AreaOf(*g_amsd);
    case Group::Aset: return AreaOf(*g_aset);
    case Group::Kmsd: return AreaOf(g_channelTable[s.channel]->md);
    case Group::Kset: return AreaOf(g_channelTable[s.channel]->sd);
    case Group::None: break;
  }
  return GroupArea{};
}

bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n' || c == '\t'; }

// Datum size of the next token: the next pattern element when a pattern is
// active, else the token's own size.
u8 TakeDatumSize() {
  // Without a pattern each datum has its natural size.
  if (s.patternLength == 0) return kNaturalSize;
  const u8 size = s.pattern[s.patternPos];
  // Cycles through the pattern: <BW> gives 1, 2, 1, 2 and so on.
  s.patternPos = (s.patternPos + 1) % s.patternLength;
  return size;
}

void ReportAddressTooLarge() {
  char msg[96];
  // Turns the byte position back into address units: W at byte 10 is reported as W5.
  std::snprintf(msg, sizeof msg, "ADDRESS TOO LARGE: SECTION %s, ADDRESS %c%lld", GroupName(s.group), s.kind,
                static_cast<long long>(s.position / s.kindSize));
  msd_ReportSyntaxError(msg);
}

// Stores `count` bytes at the current address and advances it.
void StoreBytes(const u8* data, u32 count) {
  const GroupArea a = CurrentArea();
  u32 start = 0;
  // Kinds other than W and B use the L area.
  u32 end = a.wordArea;
  if (s.kind == 'W') {
    start = a.wordArea;
    end = a.byteArea;
  } else if (s.kind == 'B') {
    start = a.byteArea;
    end = a.end;
  }
  // For a W area of 20 bytes, W9 (byte 18) plus 2 bytes fits, but W10 (byte 20) does not; nothing
  // is written and the position stays.
  if (s.position < 0 || s.position + count > static_cast<i64>(end - start)) {
    ReportAddressTooLarge();
    return;
  }
  std::memcpy(a.base + start + s.position, data, count);
  // Moving on lets consecutive data fill consecutive addresses.
  s.position += count;
}

void StoreNumber(u32 value, u8 size) {
  // Natural size for a number is the address kind's size: after W5, "U7" stores 2 bytes.
  if (size == kNaturalSize) size = s.kindSize;
  u8 le[4];
  // Of the four bytes PutU32 writes, the first `size` are stored.
  plat::PutU32(le, value);
  StoreBytes(le, size);
}

const char* HandleGroup(const char* p) {
  static constexpr struct {
    const char* name;
    Group group;
  } kGroups[] = {{"AMSD", Group::Amsd}, {"KMSD", Group::Kmsd}, {"ASET", Group::Aset}, {"KSET", Group::Kset}};
  // Each name is looked for anywhere after '$', in this order; the first name found selects the
  // group.
  for (const auto& g : kGroups) {
    const char* at = std::strstr(p, g.name);
    if (at == nullptr) continue;
    s.group = g.group;
    s.channel = 0;
    // Only a single digit right after the four-letter name picks the channel; with none, channel 0
    // is used.
    if ((g.group == Group::Kmsd || g.group == Group::Kset) && std::isdigit(static_cast<u8>(at[4]))) {
      const u8 channel = static_cast<u8>(at[4] - '0');
      if (channel >= kChannelCount) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "CHANNEL %u OF SECTION %s DOES NOT EXIST", channel, g.name);
        s.group = Group::None;
        msd_ReportSyntaxError(msg);
        return nullptr;
      }
      s.channel = channel;
    }
    // A new group clears any pattern.
    s.patternLength = 0;
    s.afterGroup = true;
    return nullptr;  // the rest of the line is ignored
  }
  msd_ReportSyntaxError("ILLEGAL GROUP IDENTIFIER");
  return nullptr;
}

const char* HandleAddress(const char* p, char kind, u8 size) {
  const char* end = nullptr;
  s.kind = kind;
  s.kindSize = size;
  // Address number times element size gives the byte position: "L3" gives 12. The range is checked
  // later, in StoreBytes.
  s.position = static_cast<i64>(plat::SaturatingToI32(p + 1, &end)) * size;
  s.afterGroup = false;
  return end;
}

const char* HandleString(const char* p, u8 size) {
  // Strings are allowed only in the B area.
  if (s.kind != 'B') {
    msd_ReportSyntaxError("DATA TOKEN NOT ALLOWED");
    return nullptr;
  }
  const char* close = std::strchr(p + 1, '"');
  if (close == nullptr) {
    msd_ReportSyntaxError("STRING NOT TERMINATED");
    return nullptr;
  }
  // Zeroed, so natural size stores the terminator and a larger explicit size pads with zeros; "AB"
  // stores 3 bytes naturally, 2 under pattern W.
  u8 text[kMaxLine + 1] = {};
  const u32 length = static_cast<u32>(close - (p + 1));
  std::memcpy(text, p + 1, length);
  StoreBytes(text, size == kNaturalSize ? length + 1 : size);
  return close + 1;
}

// Mended: the characters end at the line end; the rest of the datum is 0.
const char* HandleCharacter(const char* p, u8 size) {
  if (s.kind != 'B') {
    msd_ReportSyntaxError("DATA TOKEN NOT ALLOWED");
    return nullptr;
  }
  // A character token stores one byte unless the pattern says otherwise.
  if (size == kNaturalSize) size = 1;
  u8 chars[4] = {};
  ++p;
  // Takes up to `size` characters after the quote, with no closing quote: under pattern L, 'AB
  // stores A, B, 0, 0.
  for (u8 i = 0; i < size && *p != '\0' && *p != '\r' && *p != '\n'; ++i) chars[i] = static_cast<u8>(*p++);
  StoreBytes(chars, size);
  return p;
}

const char* HandlePattern(const char* p) {
  ++p;
  s.patternLength = 0;
  s.patternPos = 0;
  // "<*>" clears the pattern.
  if (*p == '*') {
    ++p;
    return *p == '>' ? p + 1 : p;
  }
  // B and C give 1 byte, W 2, L 4, S natural size; other characters are ignored and a missing '>'
  // runs to the line end.
  for (; *p != '>' && *p != '\0'; ++p) {
    switch (*p) {
      case 'B': case 'C': s.pattern[s.patternLength++] = 1; break;
      case 'W': s.pattern[s.patternLength++] = 2; break;
      case 'L': s.pattern[s.patternLength++] = 4; break;
      case 'S': s.pattern[s.patternLength++] = kNaturalSize; break;
      default: break;
    }
  }
  return *p == '>' ? p + 1 : p;
}

// Handles one token; returns where scanning goes on, or null when the rest
// of the line is not parsed.
const char* HandleToken(const char* p) {
  const char c = *p;
  // Right after a group line, data tokens are rejected.
  if (s.afterGroup && c != 'L' && c != 'W' && c != 'B' && c != '$') {
    msd_ReportSyntaxError("DATA TOKEN NOT ALLOWED");
    return nullptr;
  }
  const u8 size = TakeDatumSize();
  const char* end = nullptr;
  switch (c) {
    // Comment tokens end the line.
    case '#': case '*': return nullptr;
    case '$': return HandleGroup(p + 1);
    case 'B': return HandleAddress(p, 'B', 1);
    case 'W': return HandleAddress(p, 'W', 2);
    case 'L': return HandleAddress(p, 'L', 4);
    // U, X and Y read decimal, hexadecimal and binary unsigned values that saturate instead of
    // wrapping.
    case 'U': StoreNumber(plat::SaturatingToU32(p + 1, 10, &end), size); return end;
    case 'X': StoreNumber(plat::SaturatingToU32(p + 1, 16, &end), size); return end;
    case 'Y': StoreNumber(plat::SaturatingToU32(p + 1, 2, &end), size); return end;
    case '"': return HandleString(p, size);
    case '\'': return HandleCharacter(p, size);
    case '<': return HandlePattern(p);
    default: break;
  }
  if (c == '-' || std::isdigit(static_cast<u8>(c))) {
    // A signed decimal is stored as its u32 bit pattern: -1 under size 2 stores two bytes of 0xFF.
    StoreNumber(static_cast<u32>(plat::SaturatingToI32(p, &end)), size);
    return end;
  }
  msd_ReportSyntaxError("UNKNOWN TOKEN");
  return nullptr;
}

void ParseLine(char* line) {
  // The whole line is upper-cased, string and character contents included.
  for (char* q = line; *q != '\0'; ++q) *q = static_cast<char>(std::toupper(static_cast<u8>(*q)));
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Before a group is chosen, only comments, group lines and blank lines are accepted.
  if (s.group == Group::None && *p != '*' && *p != '#' && *p != '$' && !IsLineEnd(*p)) {
    msd_ReportSyntaxError("NO DATA GROUP SELECTED");
    return;
  }
  while (!s_stop && !IsLineEnd(*p)) {
    p = HandleToken(p);
    if (p == nullptr || s_stop) return;
    while (*p != ' ' && *p != ',' && *p != '\0') ++p;
    while (*p == ' ' || *p == ',') ++p;
  }
}

void BuildFileName(char* out, size_t size, const char* folder, i32 fileNumber) {
  // File 0 is the $MSD$ file; files 1 to 9 have numbered names.
  if (fileNumber == 0) {
    std::snprintf(out, size, "%s$MSD$.dat", folder);
  } else {
    std::snprintf(out, size, "%s_MSD%d_41.dat", folder, fileNumber);
  }
}

// A missing file is skipped, except the first numbered file of the project
// folder. Mended: its message names the file that was searched for.
void ParseFileOf(const char* folder, i32 fileNumber, bool required) {
  char path[FOLDER_PATH_SIZE + 32];
  BuildFileName(path, sizeof path, folder, fileNumber);
  // msd_ParseFile builds its own path from s.fileNumber, so the number must be set first; `path`
  // here serves only the message.
  s.fileNumber = fileNumber;
  if (!msd_ParseFile(folder) && required) msd_ReportFatal(FATAL_FILE_MISSING, path);
}

}  // namespace

void msd_ReportSyntaxError(const char* message) {
  char text[MSD_ERROR_TEXT_SIZE];
  if (s.fileNumber == 0) {
    std::snprintf(text, sizeof text, "MSD FILE: %s LINE %d", message, s.line);
  } else {
    std::snprintf(text, sizeof text, "MSD FILE %d: %s LINE %d", s.fileNumber, message, s.line);
  }
  msd_ReportFatal(FATAL_MSD_SYNTAX, text);
  // Stops parsing this file and every later one.
  s_stop = true;
}

bool msd_ParseFile(const char* folder) {
  char path[FOLDER_PATH_SIZE + 32];
  BuildFileName(path, sizeof path, folder, s.fileNumber);
  const int handle = prg_OpenTextFile(path);
  // Returns false only when the file cannot be opened; syntax errors still give true.
  if (handle == -1) return false;
  const i32 fileNumber = s.fileNumber;
  // State is reset per file, so each file must choose its own group; the default address kind is
  // B.
  s = ParserState{};
  s.fileNumber = fileNumber;
  s.kind = 'B';
  s.kindSize = 1;
  char line[kMaxLine + 1];
  // Reading stops on a syntax error or when no more lines come back.
  while (!s_stop && prg_ReadTextLine(line, kMaxLine, handle) > 0) {
    ++s.line;
    ParseLine(line);
  }
  prg_CloseTextFile(handle);
  return true;
}

void msd_BuildCodeIndexTables() {
  for (ChannelRecord* ch : g_channelTable) {
    if (ch == nullptr) continue;
    // 0xFFFF marks an index that no number maps to.
    for (u16& e : ch->gNumberOfIndex) e = 0xFFFF;
    for (u16& e : ch->mNumberOfIndex) e = 0xFFFF;
    for (u16 n = 0; n < 100; ++n) {
      const u8 gi = ch->md.gIndexOfNumber(n);
      // Inverts the number-to-index maps for numbers 0 to 99; 255 and indices of 128 or more are
      // skipped.
      if (gi != 255 && gi < 128) ch->gNumberOfIndex[gi] = n;
      const u8 mi = ch->md.mIndexOfNumber(n);
      if (mi != 255 && mi < 128) ch->mNumberOfIndex[mi] = n;
    }
    // G indices 100 to 127 are then taken from gNumberHigh, replacing any entry set above.
    for (u32 i = 100; i < 128; ++i) ch->gNumberOfIndex[i] = ch->md.gNumberHigh(i);
  }
}

i32 msd_LoadAll() {
  // Clears the stop flag and error left by an earlier load.
  s_stop = false;
  msd_ClearFatal();
  // Project file 1 is required; later files overwrite earlier data at the same addresses.
  ParseFileOf(g_projectDir, 1, true);
  for (i32 n = 2; n <= 9; ++n) ParseFileOf(g_projectDir, n, false);
  // The setting folder is read only when it differs from the project folder, so the same files are
  // not read twice.
  if (std::strcmp(g_settingDir, g_projectDir) != 0) {
    for (i32 n = 2; n <= 9; ++n) ParseFileOf(g_settingDir, n, false);
  }
  ParseFileOf(g_machineDir, 0, false);
  msd_BuildCodeIndexTables();
  // Mended: the data model has exactly one channel; anything else would make
  // the loops over channels run past the channel table.
  if (!s_stop && g_amsd->channelCount() != kChannelCount) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "AMSD B0: CHANNEL COUNT %u NOT SUPPORTED, MUST BE %u", g_amsd->channelCount(),
                  kChannelCount);
    msd_ReportFatal(FATAL_MSD_SYNTAX, msg);
  }
  // Mended: the machine link divides by the scale length and counts of every
  // present axis.
  for (u32 c = 0; !s_stop && c < kChannelCount && g_channelTable[c]; ++c) {
    int axis = link_FindUnscalableAxis(g_channelTable[c]->md);
    if (axis < 0) continue;
    char msg[96];
    std::snprintf(msg, sizeof msg, "KMSD%u L%d/W%d: SCALE OF AXIS %d IS 0", c, 8 + axis, 20 + axis, axis);
    msd_ReportFatal(FATAL_MSD_SYNTAX, msg);
  }
  // 0 when loading succeeded, otherwise the text number of the first fatal error.
  return g_msdFatalError.textNumber;
}
