// Data items to and from disk files: the whole output text into one file,
// or a file read back line by line into the tables.
#include <cstdio>
#include <cstring>

#include "control/shell/alarms.h"
#include "control/transfer/data_io_common.h"

namespace {

constexpr u32 kMsgUnknownItem = 61, kMsgBadLine = 62, kMsgNoFile = 64, kMsgFileEnds = 65, kMsgWriteError = 66;

bool WriteLine(std::FILE* f, const char* line, u32 length) {
  return length == 0 || std::fwrite(line, 1, length, f) == length;
}

// Reads one line; false at the end of the file or for a line longer than
// 255 characters (then *tooLong).
bool ReadLine(std::FILE* f, char* line, bool* tooLong) {
  *tooLong = false;
  if (!std::fgets(line, int(kDioLineSize), f)) return false;
  const size_t n = std::strlen(line);
  const size_t text = n - (n && line[n - 1] == '\n' ? 1 : 0) - (n > 1 && line[n - 2] == '\r' ? 1 : 0);
  if (text > 255) *tooLong = true;
  return !*tooLong;
}

i32 Fail(u32 message) {
  dio_DiscardItem();
  alm_SetMessage(message);
  return -1;
}

}  // namespace

const char* dio_DataFileName(i16 kind) {
  switch (kind) {
    case DIO_TOOL_DATA: return "tool.dat";
    case DIO_ZERO_OFFSETS: return "zero.dat";
    case DIO_ROTATION: return "rotation.dat";
    default: return "";
  }
}

i32 dio_WriteDataFile(i16 kind, const char* path) {
  if (!*dio_DataFileName(kind)) return Fail(kMsgUnknownItem);
  g_dio.interfaceClass = DIO_CLASS_FILE;
  g_dio.kind = kind;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return Fail(kMsgNoFile);
  char line[kDioLineSize];
  i32 status = 0;
  bool ok = WriteLine(f, line, dio_FormatStartLine(line, &status));
  g_dio.n = kind == DIO_TOOL_DATA ? 1 : 0;
  for (u32 length; ok && (length = dio_FormatNextLine(line)) != 0; ++g_dio.n) ok = WriteLine(f, line, length);
  ok = ok && WriteLine(f, line, dio_FormatEndLine(line));
  if (std::fclose(f) != 0) ok = false;
  if (ok) return 0;
  std::remove(path);
  return Fail(kMsgWriteError);
}

i32 dio_ReadDataFile(const char* path) {
  g_dio.interfaceClass = DIO_CLASS_FILE;
  g_dio.kind = DIO_NONE;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Fail(kMsgNoFile);
  char line[kDioLineSize];
  bool tooLong = false;
  i32 result = DIO_SKIP_OR_COMPLETE;
  while (result == DIO_SKIP_OR_COMPLETE && ReadLine(f, line, &tooLong)) result = dio_RecognizeStartLine(line);
  while (result == DIO_TAKEN && g_dio.kind != DIO_END_OF_TEXT && ReadLine(f, line, &tooLong))
    result = dio_StoreLine(line);
  std::fclose(f);
  if (tooLong) return Fail(kMsgBadLine);
  if (result < 0) return Fail(g_dio.kind == DIO_NONE ? kMsgUnknownItem : kMsgBadLine);
  if (g_dio.kind == DIO_END_OF_TEXT) return 0;
  if (result == DIO_TAKEN || g_dio.kind == DIO_NONE) return Fail(kMsgFileEnds);
  dio_CommitItem();
  return 0;
}
