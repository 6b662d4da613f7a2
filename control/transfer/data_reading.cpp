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
#include "control/operator/operator_seams.h"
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

// Family 0x10 writes a sign inside a value ("X0-12.5"); it belongs behind
// the letter.
void MoveSign(char* word) {
  char* minus = std::strchr(word + 1, '-');
  if (!minus || minus == word + 1) return;
  std::memmove(word + 2, word + 1, size_t(minus - word - 1));
  word[1] = '-';
}

// Family 0x10 "T<n> X.. Z.. R.. L<kind>": the tool kind (L) decides the
// diameter flags. With a Y axis Z carries the first length and X is 0.
i32 StoreTool10(const Words& w) {
  u32 tool = 0, i = 0;
  if (!LetterNumber(w, &i, &tool) || tool == 0) return DIO_BAD;
  if (tool > kToolLines) return DIO_TAKEN;
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, DIO_TOOL_DATA);
  std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s %04u", marker, tool);
  f64 kind = -1, value = 0;
  for (u32 j = 1; j < w.count; ++j)
    if (w.w[j][0] == 'L' && !LetterValue(w, &j, &kind)) return DIO_BAD;
  if (kind < 0) return DIO_BAD;
  s_sd.setToolKind(tool, u8(util_RoundToI32(kind)));
  const ChannelRecord& ch = dio_Channel();
  const int unit = scr_UnitCode(ch);
  const bool hasY = link_FindAxisIndex('Y', 0) >= 0;
  for (++i; i < w.count; ++i) {
    const char letter = w.w[i][0];
    if (!LetterValue(w, &i, &value)) return DIO_BAD;
    if (letter == 'R') {
      s_sd.setToolTable(3, tool, util_LengthToInternal(value, unit, dio_ToolDiameter(ch, 3, s_sd.toolKind(tool))));
    } else if (letter == 'X') {
      if (!hasY) s_sd.setToolTable(1, tool, util_LengthToInternal(value, unit, 0));
    } else if (letter == 'Z' && hasY) {
      s_sd.setToolTable(1, tool, util_LengthToInternal(value, unit, dio_ToolDiameter10(ch, s_sd.toolKind(tool))));
      s_sd.setToolTable(2, tool, 0);
    } else if (letter == 'Z') {
      s_sd.setToolTable(2, tool, util_LengthToInternal(value, unit, 0));
    } else if (letter != 'L') {
      return DIO_BAD;
    }
  }
  return DIO_TAKEN;
}

// Family 0x10 "G<k> X.. Y.. Z..": zero offset k (1-5) of the first table;
// G05 is the last line of the tool data.
i32 StoreOffset10(const Words& w) {
  u32 i = 0, k = 0;
  if (!LetterNumber(w, &i, &k) || k < 1 || k > 5) return DIO_BAD;
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, DIO_ZERO_OFFSETS);
  std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s %04u", marker, k);
  const ChannelRecord& ch = dio_Channel();
  for (++i; i < w.count; ++i) {
    const char letter = w.w[i][0];
    f64 value = 0;
    if (!LetterValue(w, &i, &value)) return DIO_BAD;
    const int axis = link_FindAxisIndex(u8(letter), 0);
    if (axis < 0 && letter == 'Y') continue;
    if (axis < 0 || axis >= 4) return DIO_BAD;
    s_sd.setZeroOffsets(k, u32(axis), util_LengthToInternal(value, scr_UnitCode(ch), dio_SlotDiameter(ch, axis)));
  }
  if (k != 5) return DIO_TAKEN;
  const int file = g_dioToolFileNumber < 0 ? 0 : int(g_dioToolFileNumber);
  char address[32], text[96];
  std::snprintf(address, sizeof address, "%s %04d", g_inputAddress, file);
  std::snprintf(text, sizeof text, "%s%04d", g_inputLine, file);
  dio_ShowInInput(address, text, 19);
  return DIO_SKIP_OR_COMPLETE;
}

i32 StoreTool10Line(Words& w) {
  for (u32 i = 0; i < w.count; ++i) MoveSign(w.w[i]);
  if (w.w[0][0] == 'T') return StoreTool10(w);
  if (w.w[0][0] == 'G') return StoreOffset10(w);
  return DIO_BAD;
}

i32 StoreWords(Words& w) {
  if (g_dio.kind == DIO_TOOL_DATA && dio_IsFamily10()) return StoreTool10Line(w);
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
  Stage();
  return DIO_TAKEN;
}

bool HasProgramMarker(const char* text, const char* main, const char* sub) {
  if (dio_IsFamily10() && text[0] == '%' && text[1] == 'T') return false;  // tool data
  if ((main[0] && std::strstr(text, main)) || (sub[0] && std::strstr(text, sub))) return true;
  if (g_dio.colonMode && text[0] == ':') return true;
  if (dio_IsFamily10() && text[0] == '%') return true;
  return dio_IsFamily02() && text[0] && text[0] == char(dio_EndCharacter());
}

// Step 1: trailing and all other blanks go, and text in front of the start
// unless the line is the end character or a number line.
char* CleanStartLine(char* line, const char* main) {
  TrimEnd(line);
  const bool endCharacter = line[0] == char(dio_EndCharacter()) && (dio_TransferOptions() & 0x01);
  const char first = dio_IsFamily10() ? '%' : main[0];
  if (!endCharacter && !g_dio.colonMode && first) {
    if (const char* at = std::strchr(line, first)) std::memmove(line, at, std::strlen(at) + 1);
  }
  char* text = line;
  while (*text == '\r') ++text;
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (*p != ' ') *out++ = *p;
  *out = 0;
  g_dio.firstLine = 1;
  return text;
}

// Step 3: tool data.
i32 RecognizeToolData(const char* text, const char* tool, bool programItem) {
  const bool isMarker = tool[0] && strcasecmp(text, tool) == 0;
  if (programItem && (g_dioFlags & DIO_PROGRAM_STORED) && !isMarker) return DIO_NEXT_ITEM;
  g_dio.kind = DIO_TOOL_DATA;
  Stage();
  if (dio_IsFamily10()) std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s 0000", tool);
  else std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s", tool);
  return g_dio.colonMode ? DIO_DATA_LINE : DIO_TAKEN;
}

// A program's start line met inside another program (a text of several
// programs, some without an end code) ends that one. Family 0x02 ends it at
// its number line.
bool StartsAnotherProgram(const char* line) {
  if (dio_IsFamily02()) return false;
  char text[kDioLineSize];
  std::snprintf(text, sizeof text, "%s", line);
  TrimEnd(text);
  const char* at = text;
  while (*at == ' ' || *at == '\t' || *at == '\r') ++at;
  if (dio_IsFamily10()) return at[0] == '%' && at[1] != 'T';
  char main[amsd::kTransferIdSize + 1], sub[amsd::kTransferIdSize + 1];
  dio_Marker(main, DIO_MAIN_PROGRAMS);
  dio_Marker(sub, DIO_SUBPROGRAMS);
  return (main[0] && std::strncmp(at, main, std::strlen(main)) == 0) ||
         (sub[0] && std::strncmp(at, sub, std::strlen(sub)) == 0);
}

}  // namespace

i32 dio_RecognizeStartLine(char* line) {
  const bool programItem = g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS;
  char main[amsd::kTransferIdSize + 1], sub[amsd::kTransferIdSize + 1], tool[amsd::kTransferIdSize + 1];
  dio_Marker(main, DIO_MAIN_PROGRAMS);
  dio_Marker(sub, DIO_SUBPROGRAMS);
  dio_Marker(tool, DIO_TOOL_DATA);
  char* text = CleanStartLine(line, main);
  const char endCharacter = char(dio_EndCharacter());
  // 2.
  if (HasProgramMarker(text, main, sub)) return dio_RecognizeProgram(text);
  // 3.
  if ((tool[0] && strcasecmp(text, tool) == 0) || (g_dio.colonMode && text[0] != ':' && text[0] != endCharacter) ||
      (dio_IsFamily10() && std::strstr(text, "%T")))
    return RecognizeToolData(text, tool, programItem);
  g_dio.kind = DIO_NONE;
  // 4.-5.
  if (std::strlen(text) >= 2) {
    const int offsets = MarkerNumber(text, DIO_ZERO_OFFSETS);
    if (offsets != -2) return KindOfDigit(offsets, DIO_ZERO_OFFSETS, DIO_ROTATION);
    const int parameters = MarkerNumber(text, DIO_R_GLOBAL);
    if (parameters != -2) return KindOfDigit(parameters, DIO_R_GLOBAL, DIO_R_CHANNEL);
  }
  // 6.-7.
  if (text[0] && text[0] == endCharacter && !dio_IsFamily02()) {
    g_dio.kind = DIO_END_OF_TEXT;
    return DIO_TAKEN;
  }
  return programItem && (g_dioFlags & DIO_PROGRAM_STORED) ? DIO_NEXT_ITEM : DIO_BAD;
}

i32 dio_StoreLine(char* line) {
  const bool program = g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS;
  const bool startLine = program && StartsAnotherProgram(line);
  char text[kNormalisedMax];
  std::snprintf(text, sizeof text, "%s", line);
  TrimEnd(text);
  prg_NormaliseLine(text, 0);
  i32 result = DIO_BAD;
  if (program) {
    result = dio_StoreProgramLine(text, startLine);
  } else if (!text[0]) {
    result = g_dio.kind == DIO_TOOL_DATA && dio_IsFamily10() ? DIO_TAKEN : DIO_BAD;
  } else {
    Words w;
    if (s_staged && Split(text, true, w) && w.count != 0) result = StoreWords(w);
  }
  g_dio.colonMode = 0;
  // Family 0x02: a number line inside a program starts the next one.
  if (program && result == DIO_DATA_LINE && dio_IsFamily02()) g_dio.colonMode = 1;
  if (result > 0) {
    g_dioTransferName[0] = 0;
    g_screenUpdate |= SCRUPD_DIO_PROGRESS;
  }
  return result;
}

bool dio_CommitItem() {
  if (g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS) return dio_CommitProgram();
  if (!s_staged) return true;
  ChannelSettingData& sd = dio_Channel().sd;
  for (u32 t = 0; t < kset::kToolCount && g_dio.kind == DIO_TOOL_DATA; ++t) {
    sd.setToolKind(t, s_sd.toolKind(t));
    for (u32 c = 0; c < kset::kToolColumns; ++c) sd.setToolTable(c, t, s_sd.ToolTable(c, t));
  }
  // Tool data of families 0x02 and 0x10 carry the first zero-offset table too.
  const bool firstTable =
      g_dio.kind == DIO_ZERO_OFFSETS || (g_dio.kind == DIO_TOOL_DATA && (dio_IsFamily02() || dio_IsFamily10()));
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
  dio_DiscardProgram();
  dio_CloseProgramSource();
  s_staged = false;
}

void dio_ResetForTest() {
  dio_DiscardItem();
  dio_ClosePrinter(false);
  g_dio = DioState{};
  g_dioFlags = 0;
  g_dioOverwriteState = 1;
  g_dioToolFileNumber = -1;
  s_staged = false;
  g_dioTransferName[0] = 0;
}
