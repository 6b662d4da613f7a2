// The running transfer, a little in every control cycle: over the serial
// line as much as fits into the transmit queue or as many lines as have
// arrived, to or from the disk at most five steps. Nothing here waits: the
// pauses a family needs are times the cycle polls.
//
// Output walks every item through start line -> body lines -> end line
// (flags DIO_START_DONE, DIO_BODY_DONE, DIO_ITEM_DONE); a program range
// clears the three after each program so that the next one starts. Input
// recognises a start line, then stores lines until the item is complete,
// which is when it is taken over (dio_HandleStoreResult).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/link/serial_port.h"
#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/data_transfer.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

namespace {

constexpr u32 kQueueSize = 256, kMinStartRoom = 12, kStepsPerCycle = 5, kEntriesPerCall = 5;
constexpr u32 kLineLimit = 255, kFamilyPauseMs = 500;
constexpr u32 kMsgBadLine = 62, kMsgNoFile = 64, kMsgIncomplete = 65, kMsgWriteError = 66;
constexpr u8 kInputDone = 19;

// Serial input: the bytes received and not yet taken as lines.
char s_line[kLineLimit + 2];
u32 s_lineLength = 0;
// A start line of a program that did not fit: the search has moved on, so
// it goes out as it is once there is room.
char s_heldStart[kDioLineSize];
u32 s_heldLength = 0;
// The item asked for (input changes g_dio.kind to what arrives).
i16 s_requestedKind = DIO_NONE;
// Family 0x10 pauses: the cycle does nothing until this tick.
bool s_pausing = false;
u32 s_pauseUntil = 0;
// The disk file and, for an output, its path (deleted when it fails).
std::FILE* s_disk = nullptr;
std::string s_diskPath;
bool s_diskOutput = false;
// Program files on the drive for an input: the search, a few per call.
std::vector<plat::DirEntry> s_diskEntries;
size_t s_nextDiskEntry = 0;
u32 s_diskTaken = 0;
bool s_diskSearching = false;

bool IsProgramKind(i16 kind) { return kind == DIO_MAIN_PROGRAMS || kind == DIO_SUBPROGRAMS; }
bool Family10() { return g_controlFlags & 0x10; }
void Set(u8 bits) { g_dioFlags |= bits; }
void Clear(u8 bits) { g_dioFlags &= u8(~bits); }
bool Has(u8 bits) { return (g_dioFlags & bits) == bits; }

void Pause() {
  s_pausing = true;
  s_pauseUntil = plat::GetTickCount() + kFamilyPauseMs;
}
bool Paused() {
  if (s_pausing && plat::GetTickCount() - s_pauseUntil >= 0x80000000u) return true;
  s_pausing = false;
  return false;
}

bool Failed() {
  g_dio.failed = 1;
  return false;
}

// The counter of a data item before its start line.
void StartCounter() {
  if (g_dio.kind == DIO_TOOL_DATA) g_dio.n = 1;
  else if (g_dio.kind != DIO_END_OF_TEXT && !IsProgramKind(g_dio.kind)) g_dio.n = 0;
}

// After an item of a range the next program starts.
void NextOfRange() {
  if (Has(DIO_ITEM_DONE | DIO_RANGE_RUNNING)) Clear(DIO_START_DONE | DIO_BODY_DONE | DIO_ITEM_DONE);
}

// ---- Serial output ----------------------------------------------------------

struct Out {
  char bytes[kQueueSize + 1];
  u32 used = 0;
  u32 room = 0;
  bool Fits(u32 length) const { return length <= room; }
  void Add(const char* line, u32 length) {
    std::memcpy(bytes + used, line, length);
    used += length;
    room -= length;
  }
};

// One step of the start, body or end of the item; false when nothing more
// can go out in this cycle.
bool SerialStartStep(Out& out) {
  StartCounter();
  const bool program = IsProgramKind(g_dio.kind);
  if (program && !Has(DIO_RANGE_RUNNING)) return false;
  if (out.room < kMinStartRoom) return false;
  char line[kDioLineSize];
  i32 status = 0;
  u32 length = s_heldLength;
  if (length) std::memcpy(line, s_heldStart, length);
  else length = dio_FormatStartLine(line, &status);
  if (length == 0) return dio_HandleStartResult(status) && status == 1;
  if (!out.Fits(length)) {
    if (program) std::memcpy(s_heldStart, line, s_heldLength = length);
    return false;
  }
  s_heldLength = 0;
  out.Add(line, length);
  Set(DIO_START_DONE);
  if (g_dio.kind == DIO_END_OF_TEXT) Set(DIO_ITEM_DONE);
  return true;
}

bool SerialBodyStep(Out& out) {
  const bool program = IsProgramKind(g_dio.kind);
  char line[kDioLineSize];
  const u32 length = dio_FormatNextLine(line);
  if (length == 0) {
    dio_ClearTransferName();
    Set(DIO_BODY_DONE);
    if (program && !dio_IsFamily02()) {
      Set(DIO_ITEM_DONE);
      if (Family10()) Pause();
    }
    return true;
  }
  if (!out.Fits(length)) {
    if (program) dio_ProgramLineBack();
    return false;
  }
  out.Add(line, length);
  if (!program) ++g_dio.n;
  return true;
}

bool SerialEndStep(Out& out) {
  char line[kDioLineSize];
  const u32 length = dio_FormatEndLine(line);
  if (length == 0) {
    if (Family10() && g_dio.kind == DIO_TOOL_DATA && g_inputError == kInputDone) Pause();
    Set(DIO_ITEM_DONE);
    return true;
  }
  if (!out.Fits(length)) return false;
  Set(DIO_ITEM_DONE);
  // A range sends its end line once, after its last program.
  if (IsProgramKind(g_dio.kind) && !g_dio.rangeFinished) return true;
  if (IsProgramKind(g_dio.kind)) Clear(DIO_RANGE_RUNNING);
  out.Add(line, length);
  return true;
}

void SerialOutput() {
  const i32 port = com_GetDataIoPort();
  // 1.
  const int waiting = com_GetTxCount(port);
  if (waiting < 0) {
    Failed();
    return dio_Stop(0);
  }
  Out out;
  out.room = kQueueSize - std::min<u32>(u32(waiting), kQueueSize);
  // 2.
  for (bool more = true; more && !g_dio.failed && !Has(DIO_ITEM_DONE) && out.room > 0;) {
    if (!Has(DIO_START_DONE)) more = SerialStartStep(out);
    else if (!Has(DIO_BODY_DONE)) more = SerialBodyStep(out);
    else more = SerialEndStep(out);
  }
  // 3.
  Clear(DIO_FIRST_CYCLE);
  NextOfRange();
  // 4.
  if (out.used && com_Write(reinterpret_cast<const u8*>(out.bytes), u16(out.used), kQueueSize, port) < 0) Failed();
  const bool program = IsProgramKind(g_dio.kind);
  const bool done = program ? !Has(DIO_RANGE_RUNNING) : Has(DIO_ITEM_DONE);
  if (g_dio.failed || (done && com_GetTxCount(port) == 0)) dio_Stop(0);
}

// ---- Serial input -----------------------------------------------------------

bool EndCharacterCame() {
  if (!(dio_TransferOptions() & 0x01)) return false;
  const char end = char(dio_EndCharacter());
  if (std::memchr(s_line, '\n', s_lineLength)) return false;
  u32 at = 0;
  while (at < s_lineLength && s_line[at] == '\r') ++at;
  if (dio_IsFamily02()) return Has(DIO_START_DONE) && std::memchr(s_line + at, end, s_lineLength - at);
  return at < s_lineLength && s_line[at] == end;
}

// Family 0x02 stores the text from the end character, which closes its item.
void StoreFromEndCharacter() {
  if (!dio_IsFamily02()) return;
  char* at = static_cast<char*>(std::memchr(s_line, dio_EndCharacter(), s_lineLength));
  char text[kDioLineSize];
  std::snprintf(text, sizeof text, "%.*s", int(s_lineLength - u32(at - s_line)), at);
  dio_HandleStoreResult(dio_StoreLine(text));
}

// Takes the first line of the buffer out into `line`, without the NULs in
// front of its text (tape leader): its length, 0 when no LF came yet.
u32 TakeLine(char* line) {
  const char* lf = static_cast<const char*>(std::memchr(s_line, '\n', s_lineLength));
  if (!lf) return 0;
  const u32 length = u32(lf - s_line) + 1;
  u32 from = 0;
  while (s_line[from] == 0) ++from;
  std::memcpy(line, s_line + from, length - from);
  line[length - from] = 0;
  std::memmove(s_line, s_line + length, s_lineLength - length);
  s_lineLength -= length;
  return length - from;
}

// A line given back (a new start inside it) is taken again, as it came
// and with its LF, as a start.
void GiveBack(const char* line) {
  const u32 length = u32(std::strlen(line));
  std::memmove(s_line + length, s_line, s_lineLength);
  std::memcpy(s_line, line, length);
  s_lineLength += length;
}

// CRs and NULs in front of the next text.
void DropLeader() {
  u32 at = 0;
  while (at < s_lineLength && (s_line[at] == '\r' || s_line[at] == 0)) ++at;
  std::memmove(s_line, s_line + at, s_lineLength - at);
  s_lineLength -= at;
}

// Reads what arrived; false after a line error.
bool Receive(i32 port) {
  const int waiting = com_GetRxCount(port);
  if (waiting < 0) return false;
  if (waiting == 0 || s_lineLength > kLineLimit) return true;
  u8 bytes[kLineLimit + 2];
  // NULs are kept here: only those in front of a line's text are leader.
  const int n = com_Read(bytes, u16(kLineLimit + 1 - s_lineLength), port, COM_FILTER_NONE);
  if (n < 0) return false;
  std::memcpy(s_line + s_lineLength, bytes, u32(n));
  s_lineLength += u32(n);
  return true;
}

// 3: the lines of the buffer; returns false when the transfer is to stop.
bool TakeLines() {
  char line[kLineLimit + 2];
  while (!Has(DIO_ITEM_DONE)) {
    const u32 length = TakeLine(line);
    if (!length) {
      DropLeader();
      if (EndCharacterCame()) {
        StoreFromEndCharacter();
        return false;
      }
      if (s_lineLength > kLineLimit) {
        alm_SetMessage(kMsgBadLine);
        return Failed();
      }
      return true;
    }
    // A NUL inside a line would cut it short unseen.
    if (std::memchr(line, 0, length)) {
      alm_SetMessage(kMsgBadLine);
      return Failed();
    }
    if (!Has(DIO_START_DONE)) {
      char start[kLineLimit + 2];
      std::memcpy(start, line, sizeof start);
      // A line that only announces a start (family 0x02's marker line)
      // leaves the start to the next line.
      const i32 result = dio_RecognizeStartLine(start);
      if (result == DIO_SKIP_OR_COMPLETE) continue;
      if (!dio_HandleRecognizeResult(result)) return false;
      if (result != DIO_DATA_LINE) continue;
    }
    char copy[kLineLimit + 2];
    std::memcpy(copy, line, sizeof copy);
    const i32 result = dio_StoreLine(copy);
    if (!dio_HandleStoreResult(result)) return false;
    if (result == DIO_DATA_LINE) {
      GiveBack(line);
      Clear(DIO_START_DONE | DIO_ITEM_DONE);
    }
    if (result == DIO_NEXT_ITEM) return false;
  }
  return true;
}

// 4: whether the finished item ends the input.
bool InputEnds() {
  if (!Has(DIO_ITEM_DONE)) return false;
  if (g_dio.kind == DIO_END_OF_TEXT) return true;
  if (Family10() && (g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_TOOL_DATA)) return true;
  return dio_IsFamily02() && g_dio.kind == DIO_TOOL_DATA;
}

void SerialInput() {
  const i32 port = com_GetDataIoPort();
  // 1.
  if (Has(DIO_FIRST_CYCLE)) s_lineLength = 0;
  Clear(DIO_FIRST_CYCLE);
  // 2.
  if (g_dioOverwriteState == 2) {
    if (!dio_CreateRememberedProgram()) {
      alm_SetMessage(kMsgNoFile);
      Failed();
    }
    g_dioOverwriteState = 1;
    com_SetRts(port);
  }
  // 3.
  if (g_dio.failed || !Receive(port)) {
    Failed();
    return dio_Stop(0);
  }
  const bool goOn = TakeLines();
  // 4.
  if (!goOn || g_dio.failed || InputEnds()) return dio_Stop(0);
  if (Has(DIO_ITEM_DONE)) {
    Clear(DIO_START_DONE | DIO_ITEM_DONE);
    DropLeader();
  }
  // 5.
  if (EndCharacterCame()) dio_Stop(0);
}

// ---- Disk files -------------------------------------------------------------

// The folder of the chosen drive, with its separator.
std::string DriveFolder() {
  const u8 device = dio_GetDeviceLetter();
  if (device == 'C') return g_importDir ? g_importDir : "";
  return std::string(1, char(device)) + ":\\";
}

bool ImportFolder() { return dio_GetDeviceLetter() == 'C'; }

// Tool data: family 0x02 "offsets.dat", family 0x10 the chosen tool-offset
// file "T0003" or, when none is chosen, "offsets.dat".
std::string ToolFileName() {
  if (dio_IsFamily02() || (dio_IsFamily10() && g_dioToolFileNumber <= 0)) return "offsets.dat";
  if (!dio_IsFamily10()) return "tool.dat";
  char name[16];
  std::snprintf(name, sizeof name, "T%04d", int(g_dioToolFileNumber));
  return name;
}

// Program files on the drive as each family names them: "%MPF5", family
// 0x02 "OPRG5", family 0x10 "%MPF0005" ("%MPF0005.PRG" in the import folder).
std::string ProgramFileName(i16 kind) {
  if (dio_IsFamily02()) return "OPRG" + std::to_string(g_dio.n);
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, kind);
  if (!dio_IsFamily10()) return marker + std::to_string(g_dio.n);
  char name[amsd::kTransferIdSize + 16];
  std::snprintf(name, sizeof name, "%s%04u%s", marker, unsigned(g_dio.n), ImportFolder() ? ".PRG" : "");
  return name;
}

// The pattern of the program files an input reads; *prefix is the length
// of its fixed start.
std::string ProgramFilePattern(i16 kind, size_t* prefix) {
  char marker[amsd::kTransferIdSize + 1];
  dio_Marker(marker, kind);
  const std::string start = dio_IsFamily02() ? "OPRG" : marker;
  *prefix = start.size();
  return start + (dio_IsFamily10() && ImportFolder() ? "*.PRG" : "*.");
}
// Family 0x10 reads a file only when its number (after the fixed start, up
// to any '.') has four digits.
bool TakesProgramFile(const std::string& name, size_t prefix) {
  if (!dio_IsFamily10()) return true;
  const std::string number = name.substr(prefix, name.find('.', prefix) - prefix);
  return dio_GetNumericNameLength(number.c_str()) == 4;
}

std::string DataFileName(i16 kind) { return IsProgramKind(kind) ? ProgramFileName(kind) : dio_DataFileName(kind); }

bool OpenNamed(const std::string& name, bool output) {
  const std::string path = DriveFolder() + name;
  s_disk = plat::fopen(path.c_str(), output ? "wb" : "rb");
  if (!s_disk) return false;
  s_diskOutput = output;
  s_diskPath = output ? path : std::string();
  g_dio.resources |= DIO_RES_DISK;
  return true;
}

// The next program file on the drive for an input.
i32 OpenNextInputProgram() {
  size_t prefix = 0;
  const std::string pattern = ProgramFilePattern(s_requestedKind, &prefix);
  if (!s_diskSearching) {
    s_diskEntries = plat::ListDirectory((DriveFolder() + pattern).c_str());
    s_nextDiskEntry = 0;
    s_diskTaken = 0;
    s_diskSearching = true;
  }
  for (u32 tried = 0; s_nextDiskEntry < s_diskEntries.size(); ++tried) {
    if (tried == kEntriesPerCall) return -3;
    const plat::DirEntry& e = s_diskEntries[s_nextDiskEntry++];
    if (e.isDirectory || !TakesProgramFile(e.name, prefix)) continue;
    if (!OpenNamed(e.name, false)) return -2;
    ++s_diskTaken;
    return 0;
  }
  return s_diskTaken ? 1 : -1;
}

// The next line of the disk file: false at its end or, with message 62,
// for a line of more than 255 characters.
bool ReadDiskLine(char* line) {
  if (!s_disk || !std::fgets(line, int(kDioLineSize), s_disk)) {
    alm_SetMessage(kMsgIncomplete);
    return Failed();
  }
  size_t n = std::strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  if (n <= kLineLimit) return true;
  alm_SetMessage(kMsgBadLine);
  return Failed();
}

bool WriteDisk(const char* line, u32 length) {
  return s_disk && std::fwrite(line, 1, length, s_disk) == length;
}

// A disk file that cannot be written is closed, deleted and reported.
bool DiskWriteFailed() {
  dio_CloseDiskFile();
  if (!s_diskPath.empty()) plat::DeleteFile(s_diskPath.c_str());
  s_diskPath.clear();
  alm_SetMessage(kMsgWriteError);
  return Failed();
}

bool CloseOrFail() { return dio_CloseDiskFile() || (alm_SetMessage(kMsgWriteError), Failed()); }

// ---- Output to a drive or the printer ----------------------------------------

bool ToPrinter() { return dio_GetDeviceLetter() == 'P'; }

// A line to the printer (mode 1 start, 2 body, 4 end) or the disk file.
bool Emit(const char* line, u32 length, u8 mode) {
  if (ToPrinter()) return dio_PrintText(line, mode) == 0 || Failed();
  return WriteDisk(line, length) || DiskWriteFailed();
}

bool FileStartStep() {
  StartCounter();
  if (IsProgramKind(g_dio.kind) && !Has(DIO_RANGE_RUNNING)) return false;
  char line[kDioLineSize];
  i32 status = 0;
  const u32 length = dio_FormatStartLine(line, &status);
  if (length == 0) return dio_HandleStartResult(status) && status != -3;
  if (!ToPrinter()) {
    const i32 opened = dio_OpenDiskFile();
    if (opened != 0) return dio_HandleStartResult(opened) && false;
  }
  Set(DIO_START_DONE);
  return Emit(line, length, 1);
}

bool FileBodyStep() {
  const bool program = IsProgramKind(g_dio.kind);
  char line[kDioLineSize];
  const u32 length = dio_FormatNextLine(line);
  if (length == 0) {
    dio_ClearTransferName();
    Set(DIO_BODY_DONE);
    if (!program || dio_IsFamily02()) return true;
    Set(DIO_ITEM_DONE);
    return CloseOrFail();
  }
  if (!program) ++g_dio.n;
  return Emit(line, length, 2);
}

bool FileEndStep() {
  char line[kDioLineSize];
  const u32 length = dio_FormatEndLine(line);
  Set(DIO_ITEM_DONE);
  if (length && !Emit(line, length, 4)) return false;
  return !IsProgramKind(g_dio.kind) || CloseOrFail();
}

void FileOutput() {
  for (u32 step = 0; step < kStepsPerCycle && !g_dio.failed; ++step) {
    bool more = true;
    if (!Has(DIO_START_DONE)) more = FileStartStep();
    else if (!Has(DIO_BODY_DONE)) more = FileBodyStep();
    else if (!Has(DIO_ITEM_DONE)) more = FileEndStep();
    NextOfRange();
    if (!more || Has(DIO_ITEM_DONE)) break;
  }
  Clear(DIO_FIRST_CYCLE);
  const bool done = IsProgramKind(g_dio.kind) ? !Has(DIO_RANGE_RUNNING) : Has(DIO_ITEM_DONE);
  if (g_dio.failed || done) {
    if (!g_dio.failed && !ToPrinter()) CloseOrFail();
    dio_Stop(0);
  }
}

// ---- Input from a drive -------------------------------------------------------

// The file's first line as the start of its item.
bool FileRecognizeStep() {
  const i32 opened = dio_OpenDiskFile();
  if (opened != 0) return dio_HandleStartResult(opened == -3 ? 0 : opened) && false;
  char line[kDioLineSize];
  if (!ReadDiskLine(line)) return false;
  char start[kDioLineSize];
  std::memcpy(start, line, sizeof start);
  // A marker line leaves the start to the file's next line.
  const i32 result = dio_RecognizeStartLine(start);
  if (result == DIO_SKIP_OR_COMPLETE) return true;
  if (!dio_HandleRecognizeResult(result)) return false;
  return result != DIO_DATA_LINE || dio_HandleStoreResult(dio_StoreLine(line));
}

bool FileStoreStep() {
  char line[kDioLineSize];
  if (!ReadDiskLine(line)) return false;
  const i32 result = dio_StoreLine(line);
  if (!dio_HandleStoreResult(result)) return false;
  return result == DIO_TAKEN || (CloseOrFail() && false);
}

void FileInput() {
  for (u32 step = 0; step < kStepsPerCycle && !g_dio.failed && g_dioOverwriteState != 0; ++step) {
    bool more = true;
    if (!Has(DIO_START_DONE)) {
      more = FileRecognizeStep();
    } else if (g_dioOverwriteState == 2) {
      g_dioOverwriteState = 1;
      if (!dio_CreateRememberedProgram()) {
        alm_SetMessage(kMsgNoFile);
        more = Failed();
      }
    } else {
      more = FileStoreStep();
    }
    // An item can end with its start line (the end character alone).
    const bool itemDone = Has(DIO_ITEM_DONE);
    NextOfRange();
    if (!more || itemDone) break;
  }
  Clear(DIO_FIRST_CYCLE);
  const bool done = IsProgramKind(s_requestedKind) ? !Has(DIO_RANGE_RUNNING) : Has(DIO_ITEM_DONE);
  if (g_dio.failed || done) dio_Stop(0);
}

}  // namespace

// ---- Entry points -------------------------------------------------------------

void dio_RunSerialCycle() {
  if (Paused()) return;
  if (Has(DIO_INPUT)) SerialInput();
  else SerialOutput();
}

void dio_RunFileCycle() {
  if (Has(DIO_INPUT)) FileInput();
  else FileOutput();
}

std::string dio_DataFileName(i16 kind) {
  switch (kind) {
    case DIO_TOOL_DATA: return ToolFileName();
    case DIO_ZERO_OFFSETS: return "zero.dat";
    case DIO_ROTATION: return "rotation.dat";
    default: return "";
  }
}

i32 dio_OpenDiskFile() {
  const bool input = Has(DIO_INPUT);
  // The number line that completes a start is in the file already open.
  if (g_dio.colonMode && s_disk) return 0;
  if (input && IsProgramKind(s_requestedKind)) return OpenNextInputProgram();
  const i16 kind = input ? s_requestedKind : g_dio.kind;
  if (OpenNamed(DataFileName(kind), !input)) return 0;
  // Family 0x02 reads its tool data also from the standard family's file.
  if (input && kind == DIO_TOOL_DATA && dio_IsFamily02() && OpenNamed("tool.dat", false)) return 0;
  return -2;
}

bool dio_CloseDiskFile() {
  if (!s_disk) return true;
  const bool closed = std::fclose(s_disk) == 0;
  s_disk = nullptr;
  g_dio.resources &= u8(~DIO_RES_DISK);
  if (!closed && s_diskOutput && !s_diskPath.empty()) plat::DeleteFile(s_diskPath.c_str());
  s_diskPath.clear();
  return closed;
}

void dio_ResetCycles() {
  dio_CloseDiskFile();
  s_lineLength = 0;
  s_heldLength = 0;
  s_pausing = false;
  s_diskSearching = false;
  s_requestedKind = g_dio.kind;
}
