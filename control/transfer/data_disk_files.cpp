// Data items to and from disk files: the whole output text into one file,
// or a file read back line by line into the tables.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/files.h"
#include "control/transfer/data_io_common.h"

namespace {

// Alarm message numbers passed to alm_SetMessage; ReadFailure also uses 63 directly.
constexpr u32 kMsgNoProgram = 60, kMsgUnknownItem = 61, kMsgBadLine = 62, kMsgNoFile = 64, kMsgFileEnds = 65, kMsgWriteError = 66;

// A zero length counts as written, so a format call that yields no start or end line adds nothing
// and the file goes on.
bool WriteLine(std::FILE* f, const char* line, u32 length) {
  return length == 0 || std::fwrite(line, 1, length, f) == length;
}

// Reads one line; false at the end of the file or for a line longer than
// 255 characters (then *tooLong).
bool ReadLine(std::FILE* f, char* line, bool* tooLong) {
  *tooLong = false;
  if (!std::fgets(line, int(kDioLineSize), f)) return false;
  const size_t n = std::strlen(line);
  // Text length without a final LF and the CR before it: "G1\r\n" gives n 4 and text 2.
  const size_t text = n - (n && line[n - 1] == '\n' ? 1 : 0) - (n > 1 && line[n - 2] == '\r' ? 1 : 0);
  if (text > 255) *tooLong = true;
  return !*tooLong;
}

// The message of a failed line: at the start or while storing.
u32 ReadFailure(i32 result, bool started) {
  // Before the start line has been recognised, a refused overwrite reports 63 and any other
  // failure reports an unknown item; after it, they report a write error and a bad line.
  if (result == DIO_NO_OVERWRITE) return started ? kMsgWriteError : 63;
  return started ? kMsgBadLine : kMsgUnknownItem;
}

// Discards the item being built and returns -1, so callers can return its result directly.
i32 Fail(u32 message) {
  dio_DiscardItem();
  alm_SetMessage(message);
  return -1;
}

}  // namespace

const char* dio_DataFileName(i16 kind) {
  switch (kind) {
    case DIO_TOOL_DATA: return dio_IsFamily02() ? "offsets.dat" : "tool.dat";
    case DIO_ZERO_OFFSETS: return "zero.dat";
    case DIO_ROTATION: return "rotation.dat";
    default: return "";
  }
}

i32 dio_WriteDataFile(i16 kind, const char* path) {
  // A kind with no file name is refused before any file is created.
  if (!*dio_DataFileName(kind)) return Fail(kMsgUnknownItem);
  g_dio.interfaceClass = DIO_CLASS_FILE;
  g_dio.kind = kind;
  std::FILE* f = plat::fopen(path, "wb");
  if (!f) return Fail(kMsgNoFile);
  char line[kDioLineSize];
  i32 status = 0;
  bool ok = WriteLine(f, line, dio_FormatStartLine(line, &status));
  // The counter is set after the start line is formatted: tool data counts from 1, other items
  // from 0, and it rises by one per body line.
  g_dio.n = kind == DIO_TOOL_DATA ? 1 : 0;
  for (u32 length; ok && (length = dio_FormatNextLine(line)) != 0; ++g_dio.n) ok = WriteLine(f, line, length);
  ok = ok && WriteLine(f, line, dio_FormatEndLine(line));
  // A failed close also fails the write, and the partial file is then deleted.
  if (std::fclose(f) != 0) ok = false;
  if (ok) return 0;
  plat::DeleteFile(path);
  return Fail(kMsgWriteError);
}

i32 dio_ReadDataFile(const char* path) {
  g_dio.interfaceClass = DIO_CLASS_FILE;
  g_dio.kind = DIO_NONE;
  g_dio.colonMode = 0;
  std::FILE* f = plat::fopen(path, "rb");
  if (!f) return Fail(kMsgNoFile);
  char line[kDioLineSize];
  bool tooLong = false;
  i32 result = DIO_SKIP_OR_COMPLETE;
  while (result == DIO_SKIP_OR_COMPLETE && ReadLine(f, line, &tooLong)) result = dio_RecognizeStartLine(line);
  const bool started = result == DIO_TAKEN || result == DIO_DATA_LINE;
  // A start line that also carries data is stored itself.
  if (result == DIO_DATA_LINE) result = dio_StoreLine(line);
  while (result == DIO_TAKEN && g_dio.kind != DIO_END_OF_TEXT && ReadLine(f, line, &tooLong))
    result = dio_StoreLine(line);
  std::fclose(f);
  if (tooLong) return Fail(kMsgBadLine);
  if (result < 0) return Fail(ReadFailure(result, started));
  if (g_dio.kind == DIO_END_OF_TEXT) return 0;
  // The file ended while lines were still being taken, or no start was ever found.
  if (result == DIO_TAKEN || g_dio.kind == DIO_NONE) return Fail(kMsgFileEnds);
  return dio_CommitItem() ? 0 : Fail(kMsgWriteError);
}

i32 dio_WriteProgramFiles(i16 kind, u16 first, u16 last, const char* folder) {
  char programs[260];
  prg_GetProgramDir(programs, sizeof programs);
  const u8 letter = dio_ProgramLetter(kind);
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, kind);
  const std::string dir = programs, prefix = letter ? std::string(1, char(letter)) : std::string();
  u32 written = 0;
  for (const plat::DirEntry& e : plat::ListDirectory((dir + prefix + "*.").c_str())) {
    u32 number = 0;
    // Directories, empty files and names whose rest after the letter is no program number are
    // passed over.
    if (e.isDirectory || e.size == 0 || !dio_ProgramNumber(e.name.c_str() + prefix.size(), &number)) continue;
    if (number < first || number > last) continue;
    std::vector<u8> body;
    if (!plat::ReadWholeFile((dir + e.name).c_str(), body)) return Fail(kMsgNoFile);
    char start[kDioLineSize];
    // For number 5 the start line is the marker, "5" and CR LF, put in front of the unchanged file
    // body.
    const int length = std::snprintf(start, sizeof start, "%s%u\r\n", marker, number);
    std::vector<u8> text(start, start + length);
    text.insert(text.end(), body.begin(), body.end());
    // The folder is joined as given, so it must end with its separator.
    const std::string target = std::string(folder) + marker + std::to_string(number);
    if (!plat::ReplaceFile(target.c_str(), text.data(), text.size())) return Fail(kMsgWriteError);
    ++written;
  }
  return written ? 0 : Fail(kMsgNoProgram);
}
