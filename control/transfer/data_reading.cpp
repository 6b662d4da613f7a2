// Reading data items back: the start line names the item, every further
// line goes into a staged copy of the item's table, and only a complete item
// is taken over, so a transfer broken off changes nothing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/axis_positions.h"
#include "control/nc/reader.h"
#include "control/path/prep_stage.h"
#include "control/screen/channel_codes.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"

namespace {

constexpr u32 kMaxWords = 24, kToolLines = 99, kGlobalRLast = 999;

// The staged copy: the channel's setting data and the central R parameters.
ChannelSettingData s_sd;
f64 s_globalR[kGlobalRLast - aset::kFirstRParam + 1];
bool s_staged = false;

// A received program: written to a temporary file next to its target and
// renamed over it only when the program's end has come.
std::FILE* s_program = nullptr;
std::string s_programPath, s_programTemp;

struct Words {
  char* w[kMaxWords];
  u32 count = 0;
};

// Splits at blanks and, with `atEquals`, at '='; more words than fit is a bad line.
bool Split(char* line, bool atEquals, Words& out) {
  const char* seps = atEquals ? " =\t" : " \t";
  for (char* t = std::strtok(line, seps); t; t = std::strtok(nullptr, seps)) {
    if (out.count == kMaxWords) return false;
    out.w[out.count++] = t;
  }
  return true;
}

// A whole decimal number, no sign.
bool Digits(const char* text, u32* value) {
  if (!*text || std::strlen(text) > 6) return false;
  for (const char* p = text; *p; ++p)
    if (!std::isdigit(u8(*p))) return false;
  *value = u32(std::atoi(text));
  return true;
}

bool Number(const char* text, f64* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == 0;
}

// The number of a letter word, in the word or, when only the letter is
// there, in the next word (advancing *i).
bool LetterNumber(const Words& w, u32* i, u32* value) {
  const char* rest = w.w[*i] + 1;
  if (!*rest) {
    if (*i + 1 >= w.count) return false;
    rest = w.w[++*i];
  }
  return Digits(rest, value);
}

// An M line: 1 for M2, else bad.
i32 EndWord(const Words& w) {
  u32 i = 0, m = 0;
  return LetterNumber(w, &i, &m) && m == 2 && i + 1 == w.count ? DIO_SKIP_OR_COMPLETE : DIO_BAD;
}

void TrimEnd(char* line) {
  size_t n = std::strlen(line);
  while (n && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n' || line[n - 1] == '\t')) line[--n] = 0;
}

char* SkipBlanks(char* p) {
  while (*p == '\r' || *p == ' ' || *p == '\t') ++p;
  return p;
}

// Standard order of the tool line's P columns: P0 integer, P1 kind, then
// the first length, second length, radius and columns 5-9.
i32 StoreTool(Words& w) {
  u32 tool = 0, i = 0;
  if (!LetterNumber(w, &i, &tool) || tool == 0) return DIO_BAD;
  if (tool > kToolLines) return DIO_TAKEN;
  const ChannelRecord& ch = dio_Channel();
  for (++i; i < w.count; i += 2) {
    const char* word = w.w[i];
    if (std::toupper(u8(word[0])) != 'P' || word[1] < '0' || word[1] > '9' || word[2]) return DIO_BAD;
    f64 value = 0;
    if (i + 1 >= w.count || !Number(w.w[i + 1], &value)) return DIO_BAD;
    const u32 k = u32(word[1] - '0');
    if (k == 0) s_sd.setToolTable(0, tool, util_RoundToI32(value));
    else if (k == 1) s_sd.setToolKind(tool, u8(util_RoundToI32(value)));
    else {
      const u32 column = k - 1;
      const int diameter = dio_ToolDiameter(ch, column, s_sd.toolKind(tool));
      s_sd.setToolTable(column, tool, util_LengthToInternal(value, scr_UnitCode(ch), diameter));
    }
  }
  return DIO_TAKEN;
}

// "G<code> X=<v> ..." of one zero-offset slot; the code is not used: the
// lines fill the enumerated slots in order.
i32 StoreZeroOffset(const Words& w) {
  const int slot = dio_NextOffsetSlot(&g_dio.offsetLines, 2);
  if (slot < 0) return DIO_BAD;
  const bool second = g_dio.offsetLines >= 15;
  ++g_dio.offsetLines;
  const ChannelRecord& ch = dio_Channel();
  if (w.count % 2 == 0) return DIO_BAD;
  for (u32 i = 1; i < w.count; i += 2) {
    const int axis = w.w[i][1] ? -1 : link_FindAxisIndex(u8(std::toupper(u8(w.w[i][0]))), 0);
    f64 value = 0;
    if (axis < 0 || axis >= 4 || !Number(w.w[i + 1], &value)) return DIO_BAD;
    const i32 raw = util_LengthToInternal(value, scr_UnitCode(ch), dio_OffsetDiameter(ch, axis));
    if (second) s_sd.setZeroOffsets2(u32(slot), u32(axis), raw);
    else s_sd.setZeroOffsets(u32(slot), u32(axis), raw);
  }
  return DIO_TAKEN;
}

i32 StoreRotation(const Words& w) {
  const char letter = dio_RotationLetter();
  const int slot = dio_NextOffsetSlot(&g_dio.offsetLines, 1);
  if (!letter || slot < 0) return DIO_BAD;
  ++g_dio.offsetLines;
  if (w.count % 2 == 0) return DIO_BAD;
  for (u32 i = 1; i < w.count; i += 2) {
    f64 value = 0;
    if (w.w[i][1] || std::toupper(u8(w.w[i][0])) != letter || !Number(w.w[i + 1], &value)) return DIO_BAD;
    s_sd.setSlotValues(u32(slot), util_ToThousandths(value));
  }
  return DIO_TAKEN;
}

i32 StoreRParameter(const Words& w) {
  u32 i = 0, number = 0;
  f64 value = 0;
  if (!LetterNumber(w, &i, &number) || i + 2 != w.count || !Number(w.w[i + 1], &value)) return DIO_BAD;
  if (g_dio.kind == DIO_R_GLOBAL && number >= aset::kFirstRParam && number <= kGlobalRLast)
    s_globalR[number - aset::kFirstRParam] = value;
  else if (g_dio.kind == DIO_R_CHANNEL && number < kset::kRParamCount)
    s_sd.setRParam(number, value);
  return DIO_TAKEN;
}

// A letter and its value, in the word or, as "X   1.000" is split, in the
// next word (advancing *i).
bool LetterValue(const Words& w, u32* i, f64* value) {
  const char* rest = w.w[*i] + 1;
  if (!*rest) {
    if (*i + 1 >= w.count) return false;
    rest = w.w[++*i];
  }
  return Number(rest, value);
}

// Family 0x02 "G10 [G90] P<n> ..." lines: P above 10000 the geometry of
// tool n - 10000, else the wear of tool n.
i32 StoreToolG10(const Words& w) {
  u32 i = 1, number = 0;
  if (i < w.count && strcasecmp(w.w[i], "G90") == 0) ++i;
  if (i >= w.count || std::toupper(u8(w.w[i][0])) != 'P' || !LetterNumber(w, &i, &number) || number == 0) return DIO_BAD;
  const bool geometry = number > 10000;
  const u32 tool = geometry ? number - 10000 : number;
  if (tool > kToolLines) return DIO_TAKEN;
  const ChannelRecord& ch = dio_Channel();
  const bool hasY = link_FindAxisIndex('Y', 0) >= 0;
  // The values are put once the whole line is read: the tool kind (Q)
  // decides their diameter flags and comes last.
  struct Pending {
    u32 column;
    f64 value;
    bool flagged;
  } pending[4];
  u32 count = 0;
  if (++i >= w.count) return DIO_BAD;
  const char first = char(std::toupper(u8(w.w[i][0])));
  f64 value = 0;
  if ((first != 'R' && first != 'X') || (first == 'R') != hasY || !LetterValue(w, &i, &value)) return DIO_BAD;
  pending[count++] = first == 'R' ? Pending{1, value, false} : Pending{geometry ? 1u : 4u, value, true};
  for (++i; i < w.count; ++i) {
    const char letter = char(std::toupper(u8(w.w[i][0])));
    if (!LetterValue(w, &i, &value) || count == 4) return DIO_BAD;
    if (letter == 'Q') s_sd.setToolKind(tool, u8(util_RoundToI32(value)));
    else if (letter == 'R') pending[count++] = {geometry ? 3u : 6u, value, true};
    else if (letter == 'Z' && first == 'X') pending[count++] = {geometry ? 2u : 5u, value, false};
    else return DIO_BAD;
  }
  for (u32 p = 0; p < count; ++p) {
    const int diameter = pending[p].flagged ? dio_ToolDiameter(ch, pending[p].column, s_sd.toolKind(tool)) : 0;
    s_sd.setToolTable(pending[p].column, tool, util_LengthToInternal(pending[p].value, scr_UnitCode(ch), diameter));
  }
  return DIO_TAKEN;
}

// Family 0x02 "O<k> X.. Y.. Z.." lines: the k-th enumerated slot (k 0-14) of
// the first zero-offset table, as the output numbers them; Y is passed over.
i32 StoreOffsetO(const Words& w) {
  u32 i = 0, k = 0;
  if (!LetterNumber(w, &i, &k) || k > 14) return DIO_BAD;
  const int slot = path_FindOffsetSlot(k + 1, 0x08, 0);
  if (slot < 0) return DIO_BAD;
  const ChannelRecord& ch = dio_Channel();
  for (++i; i < w.count; ++i) {
    const char letter = char(std::toupper(u8(w.w[i][0])));
    f64 value = 0;
    if (!LetterValue(w, &i, &value)) return DIO_BAD;
    if (letter == 'Y') continue;
    const int axis = link_FindAxisIndex(u8(letter), 0);
    if (axis < 0 || axis >= 4) return DIO_BAD;
    s_sd.setZeroOffsets(u32(slot), u32(axis), util_LengthToInternal(value, scr_UnitCode(ch), dio_OffsetDiameter(ch, axis)));
  }
  return DIO_TAKEN;
}

i32 StoreTool02(const Words& w) {
  const char letter = char(std::toupper(u8(w.w[0][0])));
  if (letter == 'G' && strcasecmp(w.w[0], "G10") == 0) return StoreToolG10(w);
  if (letter == 'O') return StoreOffsetO(w);
  return DIO_BAD;
}

i32 StoreWords(Words& w) {
  if (g_dio.kind == DIO_TOOL_DATA && dio_IsFamily02())
    return w.w[0][0] == char(dio_EndCharacter()) ? DIO_SKIP_OR_COMPLETE : StoreTool02(w);
  const char letter = char(std::toupper(u8(w.w[0][0])));
  if (letter == 'M') return EndWord(w);
  switch (g_dio.kind) {
    case DIO_TOOL_DATA: return letter == 'D' ? StoreTool(w) : DIO_BAD;
    case DIO_ZERO_OFFSETS: return letter == 'G' ? StoreZeroOffset(w) : DIO_BAD;
    case DIO_ROTATION: return letter == 'G' ? StoreRotation(w) : DIO_BAD;
    case DIO_R_GLOBAL:
    case DIO_R_CHANNEL: return letter == 'R' ? StoreRParameter(w) : DIO_BAD;
    default: return DIO_BAD;
  }
}

void Stage() {
  const ChannelRecord& ch = dio_Channel();
  s_sd = ch.sd;
  for (u32 n = aset::kFirstRParam; n <= kGlobalRLast; ++n) s_globalR[n - aset::kFirstRParam] = g_aset->rParam(n);
  s_staged = true;
  g_dio.offsetLines = 0;
}

// The number after a marker in `line` (0 when none follows), -1 when it is
// no number, -2 when the line holds no such marker.
int MarkerNumber(const char* line, i16 kind) {
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, kind);
  const char* at = marker[0] ? std::strstr(line, marker) : nullptr;
  if (!at) return -2;
  u32 number = 0;
  const char* digits = at + std::strlen(marker);
  return !*digits ? 0 : Digits(digits, &number) ? int(number) : -1;
}

// Kind of a marker with a number: 0 gives `first`, 1 up to the channel count `second`.
i32 KindOfDigit(int number, i16 first, i16 second) {
  if (number == 0) g_dio.kind = first;
  else if (number >= 1 && number <= g_amsd->channelCount()) g_dio.kind = second;
  else return DIO_BAD;
  if (!dio_FamilyBuilt(g_dio.kind)) return DIO_BAD;
  Stage();
  return DIO_TAKEN;
}

void CloseProgram() {
  if (s_program) std::fclose(s_program);
  s_program = nullptr;
}

// "%MPF12" names main program 12, "%SPF3" subprogram 3: the kind by the
// second character, the number after the marker of that kind.
i32 RecognizeProgram(const char* text, const char* main) {
  g_dio.kind = text[1] != main[1] ? DIO_SUBPROGRAMS : DIO_MAIN_PROGRAMS;
  if (!dio_FamilyBuilt(g_dio.kind)) return DIO_BAD;
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, g_dio.kind);
  const char* at = std::strstr(text, marker);
  u32 number = 0;
  if (!at || !dio_ProgramNumber(at + std::strlen(marker), &number)) return DIO_BAD;
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  const u8 letter = dio_ProgramLetter(g_dio.kind);
  s_programPath = std::string(dir) + (letter ? std::string(1, char(letter)) : std::string()) + std::to_string(number);
  if (plat::FileExists(s_programPath.c_str()) && !(dio_TransferOptions() & 0x80)) return DIO_NO_OVERWRITE;
  s_programTemp = s_programPath + ".TMP";
  CloseProgram();
  s_program = plat::fopen(s_programTemp.c_str(), "wb");
  if (!s_program) return DIO_BAD;
  s_staged = true;
  std::snprintf(g_dioTransferName, kDioTransferNameSize, "%c%4u", letter ? char(letter) : ' ', number);
  return DIO_TAKEN;
}

// A line that holds an end code of the program's kind (M30 or M2 for main
// programs, M17 for subprograms) ends it.
bool IsProgramEnd(const Words& w) {
  for (u32 i = 0; i < w.count; ++i) {
    if (std::toupper(u8(w.w[i][0])) != 'M') continue;
    u32 j = i, m = 0;
    if (!LetterNumber(w, &j, &m)) continue;
    if (g_dio.kind == DIO_MAIN_PROGRAMS ? (m == 30 || m == 2) : m == 17) return true;
  }
  return false;
}

i32 StoreProgramLine(const char* line) {
  char copy[kDioLineSize];
  std::snprintf(copy, sizeof copy, "%s", line);
  Words w;
  const bool end = Split(copy, false, w) && IsProgramEnd(w);
  if (!s_program || std::fprintf(s_program, "%s\r\n", line) < 0) return DIO_NO_OVERWRITE;
  if (!end) return DIO_TAKEN;
  const bool closed = std::fclose(s_program) == 0;
  s_program = nullptr;
  return closed ? DIO_SKIP_OR_COMPLETE : DIO_NO_OVERWRITE;
}

}  // namespace

i32 dio_RecognizeStartLine(char* line) {
  TrimEnd(line);
  char main[amsd::kTransferIdSize + 1];
  dio_Marker(main, DIO_MAIN_PROGRAMS);
  if (main[0] && line[0] != char(dio_EndCharacter())) {
    if (const char* at = std::strchr(line, main[0])) std::memmove(line, at, std::strlen(at) + 1);
  }
  char* text = SkipBlanks(line);
  g_dio.kind = DIO_NONE;
  char sub[amsd::kTransferIdSize + 1];
  dio_Marker(sub, DIO_SUBPROGRAMS);
  if ((main[0] && std::strstr(text, main)) || (sub[0] && std::strstr(text, sub))) return RecognizeProgram(text, main);
  char tool[amsd::kTransferIdSize + 1];
  dio_Marker(tool, DIO_TOOL_DATA);
  if (tool[0] && strcasecmp(text, tool) == 0) {
    if (!dio_FamilyBuilt(DIO_TOOL_DATA)) return DIO_BAD;
    g_dio.kind = DIO_TOOL_DATA;
    Stage();
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s", tool);
    return DIO_TAKEN;
  }
  if (std::strlen(text) >= 2) {
    const int offsets = MarkerNumber(text, DIO_ZERO_OFFSETS);
    if (offsets != -2) return KindOfDigit(offsets, DIO_ZERO_OFFSETS, DIO_ROTATION);
    const int parameters = MarkerNumber(text, DIO_R_GLOBAL);
    if (parameters != -2) return KindOfDigit(parameters, DIO_R_GLOBAL, DIO_R_CHANNEL);
  }
  if (text[0] && text[0] == char(dio_EndCharacter()) && !dio_IsFamily02()) {
    g_dio.kind = DIO_END_OF_TEXT;
    return DIO_TAKEN;
  }
  return DIO_BAD;
}

i32 dio_StoreLine(char* line) {
  TrimEnd(line);
  if (g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS) {
    const i32 result = StoreProgramLine(SkipBlanks(line));
    if (result > 0) g_dioTransferName[0] = 0;
    return result;
  }
  Words w;
  if (!s_staged || !Split(SkipBlanks(line), true, w) || w.count == 0) return DIO_BAD;
  const i32 result = StoreWords(w);
  if (result > 0) {
    g_dioTransferName[0] = 0;
    g_screenUpdate |= SCRUPD_DIO_PROGRESS;
  }
  return result;
}

// A program is taken over by renaming its complete temporary file.
bool CommitProgram() {
  CloseProgram();
  s_staged = false;
  const bool renamed = plat::RenameOver(s_programTemp.c_str(), s_programPath.c_str());
  if (!renamed) plat::DeleteFile(s_programTemp.c_str());
  s_programTemp.clear();
  return renamed;
}

bool dio_CommitItem() {
  if (!s_staged) return true;
  if (g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS) return CommitProgram();
  ChannelSettingData& sd = dio_Channel().sd;
  for (u32 t = 0; t < kset::kToolCount && g_dio.kind == DIO_TOOL_DATA; ++t) {
    sd.setToolKind(t, s_sd.toolKind(t));
    for (u32 c = 0; c < kset::kToolColumns; ++c) sd.setToolTable(c, t, s_sd.ToolTable(c, t));
  }
  // Family 0x02 tool data carry the first zero-offset table too.
  const bool firstTable = g_dio.kind == DIO_ZERO_OFFSETS || (g_dio.kind == DIO_TOOL_DATA && dio_IsFamily02());
  for (u32 s = 0; s < 15 && firstTable; ++s)
    for (u32 a = 0; a < 4; ++a) sd.setZeroOffsets(s, a, s_sd.zeroOffsets(s, a));
  for (u32 s = 0; s < 15 && g_dio.kind == DIO_ZERO_OFFSETS; ++s)
    for (u32 a = 0; a < 4; ++a) sd.setZeroOffsets2(s, a, s_sd.zeroOffsets2(s, a));
  for (u32 s = 0; s < 15 && g_dio.kind == DIO_ROTATION; ++s) sd.setSlotValues(s, s_sd.slotValues(s));
  for (u32 n = 0; n < kset::kRParamCount && g_dio.kind == DIO_R_CHANNEL; ++n) sd.setRParam(n, s_sd.rParam(n));
  for (u32 n = aset::kFirstRParam; n <= kGlobalRLast && g_dio.kind == DIO_R_GLOBAL; ++n)
    g_aset->setRParam(n, s_globalR[n - aset::kFirstRParam]);
  s_staged = false;
  return true;
}

void dio_DiscardItem() {
  if (s_program || (s_staged && !s_programTemp.empty())) {
    CloseProgram();
    plat::DeleteFile(s_programTemp.c_str());
  }
  s_programTemp.clear();
  s_staged = false;
}

void dio_ResetForTest() {
  dio_DiscardItem();
  dio_ClosePrinter(false);
  g_dio = DioState{DIO_CLASS_FILE, 0, 0, DIO_NONE, 0, 0, 0, 0, 0, 0, 0, 0};
  g_dioOverwriteState = 1;
  g_dioToolFileNumber = -1;
  s_staged = false;
  g_dioTransferName[0] = 0;
}
