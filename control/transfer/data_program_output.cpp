// Programs going out: the search for the next program file of the range,
// its start line and its lines in the syntax of the emulated family.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"

namespace {

constexpr u32 kEntriesPerCall = 5, kLineChars = 255;

// The search through the program folder: its listing, the next entry to
// try, and how many programs this transfer took.
struct ProgramSearch {
  std::vector<plat::DirEntry> entries;
  size_t next = 0;
  u16 taken = 0;
};
ProgramSearch s_search;
long s_linePosition = 0;
u32 s_lineFirst = 0;  // the first-line flag before the line last produced

void CloseFile() {
  if (g_dio.programFile) std::fclose(g_dio.programFile);
  g_dio.programFile = nullptr;
}

// A program file of the range: not empty, digits after the letter up to any
// '.' (family 0x10: no '.' at all), the number inside first-last.
bool Wanted(const plat::DirEntry& e, size_t letterLength, u32* number) {
  if (e.isDirectory || e.size == 0 || e.name.size() <= letterLength) return false;
  std::string digits = e.name.substr(letterLength);
  const size_t dot = digits.find('.');
  if (dot != std::string::npos) {
    if (dio_IsFamily10()) return false;
    digits.resize(dot);
  }
  return dio_ProgramNumber(digits.c_str(), number) && *number >= g_dio.first && *number <= g_dio.last;
}

// Opens the next program file of the range; status as dio_FormatStartLine.
i32 FindNextProgram() {
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  const u8 letter = dio_ProgramLetter(g_dio.kind);
  const std::string prefix = letter ? std::string(1, char(letter)) : std::string();
  if (g_dioFlags & DIO_FIRST_CYCLE) {
    // In the order of their numbers, as the operator reads the range.
    s_search = ProgramSearch{plat::ListDirectory((dir + prefix + "*.").c_str()), 0, 0};
    auto key = [&](const plat::DirEntry& e) { return std::make_pair(std::atol(e.name.c_str() + prefix.size()), e.name); };
    std::sort(s_search.entries.begin(), s_search.entries.end(),
              [&](const plat::DirEntry& a, const plat::DirEntry& b) { return key(a) < key(b); });
  }
  for (u32 tried = 0; tried < kEntriesPerCall; ++tried) {
    if (s_search.next >= s_search.entries.size()) return s_search.taken ? 1 : -1;
    const plat::DirEntry& e = s_search.entries[s_search.next++];
    u32 number = 0;
    if (!Wanted(e, prefix.size(), &number)) continue;
    CloseFile();
    g_dio.programFile = plat::fopen((dir + e.name).c_str(), "rb");
    if (!g_dio.programFile) return -2;
    ++s_search.taken;
    g_dio.n = u16(number);
    return 0;
  }
  return -3;
}

// The start of one program: its marker and number in the family's form.
u32 ProgramStart(char* buffer) {
  const u32 number = g_dio.n;
  if (dio_IsFamily10()) return u32(std::snprintf(buffer, kDioLineSize, "%%%04u \r\n", number));
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, g_dio.kind);
  if (!dio_IsFamily02()) return u32(std::snprintf(buffer, kDioLineSize, "%s%u\r\n", marker, number));
  // A serial range carries the marker line once, before its first program.
  std::string text;
  if (g_dio.interfaceClass != DIO_CLASS_SERIAL || s_search.taken == 1) {
    if (dio_IsFamily08()) std::snprintf(marker, sizeof marker, "%c ", char(dio_EndCharacter()));
    text = std::string(marker) + "\r\n";
  }
  char colon[16];
  std::snprintf(colon, sizeof colon, dio_IsFamily08() ? ":%04u" : ":%04u\r\n", number);
  text += colon;
  return u32(std::snprintf(buffer, kDioLineSize, "%s", text.c_str()));
}

// Family 0x02 with 0x08: the number line already named the program, so the
// program's own "O12" is cut from its first line; a first line without it
// starts on a line of its own.
bool CutFirstLine(char* line) {
  g_dio.firstLine = 0;
  const u8 letter = dio_ProgramLetter(DIO_MAIN_PROGRAMS);
  const char* p = line + 1;
  u32 number = 0;
  while (std::isdigit(u8(*p))) number = number * 10 + u32(*p++ - '0');
  if (letter && std::toupper(u8(line[0])) == letter && p > line + 1 && number != 0) {
    std::memmove(line, p, std::strlen(p) + 1);
    return *line != 0;
  }
  if (!letter || std::toupper(u8(line[0])) != letter) {
    const std::string rest = std::string("\r\n") + line;
    std::snprintf(line, kDioLineSize, "%s", rest.c_str());
  }
  return true;
}

void RemoveBlanks(char* line) {
  char* out = line;
  for (const char* p = line; *p; ++p)
    if (*p != ' ') *out++ = *p;
  *out = 0;
}

// Decimal places of an address letter in the operator input's value ranges.
bool HasDecimals(char letter) {
  for (const AddressRange& r : g_addressRanges)
    if (r.letter == u8(letter)) return (r.format & 0x7) != 0;
  return false;
}

// Family 0x10: the line rebuilt word by word, as that control prints it:
// two blanks after the block number, the block skip behind it, a point on
// every value of an address that takes decimals.
void RebuildFamily10(char* line) {
  char text[kDioLineSize];
  std::snprintf(text, sizeof text, "%s", line);
  char* start = text;
  while (*start == ' ') ++start;
  prg_StripComments(start);
  std::string out;
  bool skip = false;
  for (char* w = std::strtok(start, " "); w; w = std::strtok(nullptr, " ")) {
    if (*w == '/') {
      skip = true;
      if (!*++w) continue;
    }
    std::string word = w;
    const size_t crlf = word.find_first_of("\r\n");
    const bool last = crlf != std::string::npos;
    const std::string end = last ? word.substr(crlf) : std::string();
    if (last) word.resize(crlf);
    if (word.empty()) {
      out += end;
      continue;
    }
    const char letter = char(std::toupper(u8(word[0])));
    if (word.find('.') == std::string::npos && key_IsAddressLetterAllowed(g_inputLine, u8(letter)) &&
        HasDecimals(letter))
      word += '.';
    out += word;
    if (letter == 'N' && !last) {
      out += skip ? "  / " : "  ";
      skip = false;
      continue;
    }
    if (letter == 'M' && (std::atoi(word.c_str() + 1) == 30 || std::atoi(word.c_str() + 1) == 17)) {
      char address[16], shown[16];
      std::snprintf(address, sizeof address, "O %04u", g_dio.n);
      std::snprintf(shown, sizeof shown, "O%04u", g_dio.n);
      dio_ShowInInput(address, shown, 19);
    }
    out += last ? end : " ";
  }
  // A block skip without a block number still skips the block.
  if (skip) out.insert(0, "/ ");
  if (out.size() > kLineChars) {
    const size_t crlf = out.find_first_of("\r\n");
    const std::string end = crlf == std::string::npos ? std::string() : out.substr(crlf);
    out = out.substr(0, kLineChars - end.size()) + end;
  }
  std::snprintf(line, kDioLineSize, "%s", out.c_str());
}

// A line longer than a read goes to the printer in pieces, each printed
// from a line of its own: a piece ends after its last blank, and the word
// it cut is read again as the start of the next one.
void EndPieceAfterBlank(char* buffer, std::FILE* f) {
  const size_t length = std::strlen(buffer);
  if (length < kLineChars || buffer[length - 1] == '\n') return;
  const char* blank = std::strrchr(buffer, ' ');
  if (!blank) return;
  const size_t keep = size_t(blank + 1 - buffer);
  if (std::fseek(f, -long(length - keep), SEEK_CUR) == 0) buffer[keep] = 0;
}

}  // namespace

i32 dio_FormatProgramStart(char* buffer, u32* length) {
  *length = 0;
  const i32 status = FindNextProgram();
  if (status != 0) return status;
  const u8 letter = dio_ProgramLetter(g_dio.kind);
  std::snprintf(g_dioTransferName, kDioTransferNameSize, "%c%4u", letter ? char(letter) : ' ', g_dio.n);
  g_screenUpdate |= SCRUPD_DIO_START | SCRUPD_DIO_PROGRESS;
  *length = ProgramStart(buffer);
  g_dio.firstLine = 1;
  return 0;
}

u32 dio_FormatProgramLine(char* buffer) {
  for (;;) {
    std::FILE* f = g_dio.programFile;
    if (!f) return 0;
    s_linePosition = std::ftell(f);
    s_lineFirst = g_dio.firstLine;
    if (!std::fgets(buffer, int(kLineChars + 1), f) || !*buffer) {
      CloseFile();
      buffer[0] = 0;
      return 0;
    }
    if (dio_GetDeviceLetter() == 'P') EndPieceAfterBlank(buffer, f);
    if (dio_IsFamily08() && g_dio.firstLine && !CutFirstLine(buffer)) continue;
    if (dio_IsFamily02() && dio_GetDeviceLetter() != 'P') RemoveBlanks(buffer);
    if (dio_IsFamily10()) RebuildFamily10(buffer);
    return u32(std::strlen(buffer));
  }
}

void dio_ProgramLineBack() {
  if (!g_dio.programFile) return;
  std::fseek(g_dio.programFile, s_linePosition, SEEK_SET);
  g_dio.firstLine = s_lineFirst;
}

void dio_CloseProgramSource() {
  CloseFile();
  s_search = ProgramSearch{};
}
