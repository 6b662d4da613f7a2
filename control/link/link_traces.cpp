/*
 * Writes the link's service recordings as plain-text files with CR LF line ends. The bus trace and
 * the optional axis-controller trace share one file number that toggles between 1 and 2 when the
 * record count passes the limit, so each recording uses at most two files; each file is created
 * with a title banner. trace_StartLinkTrace must run before any frame is recorded, and
 * g_busTraceOpen gates every bus write. Each error-log entry reopens _errlog.dbg, appends the
 * date, the message text, the channel's program context and class-specific footers, then closes
 * the file. The program-input and pre-interpreter traces are opened once per program while
 * g_traceOn is set and take one line per call.
 */
#include "control/link/link_traces.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "control/link/ac_frames.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/nc/reader.h"
#include "control/screen/message_texts.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

// Holds the file handles (-1 when closed), the counters, the record limit and the exclusion table
// that every function below shares; trace_ResetForTest restores these defaults.
LinkTraceState g_linkTrace;
// Nonzero only while the bus trace file is open; trace_WriteBusFrame and trace_StopLinkTrace do
// nothing while it is 0.
u8 g_busTraceOpen = 0;

namespace {

// A first start parameter above this base sets the record limit to the difference, e.g. 5250 gives
// a limit of 250 records per file.
constexpr u16 kLimitBase = 5000;
constexpr u32 kDumpBytesPerLine = 16;
// The last hex pair of a full line starts at column 52 (4 + 3*15 + 15/4) and ends at 54, so the
// text column always starts at 60.
constexpr u32 kDumpField = 60;

const char kRule[] = "==============================================================================\r\n";
const char kBusTitle[] = "===                  Aufzeichnung der RS485 Schnittstelle                  ===\r\n";
const char kAcTitle[] = "===             Aufzeichnung der AC52 <--> AC41 Schnittstelle              ===\r\n";

// Trace names of the module message codes 500-527.
constexpr const char* kCodeNames[] = {
    "Reset",          "NC-Stop",        "Single",          "AC-Reset-Quit",   "AC-BuferInc",
    "AC-S-Command",   "F-Over.",        "SP-Over.",        "SPS-Quit-Loop",   "SPS-M-Code",
    "SPS-PC Signale", "SPS-Reset-Quit", "AC-Position",     "Jog",             "AC-BlockMarker",
    "AC-BlockM. Per", "AC-Error",       "485-Slave Error", "SPS-Error",       "SW-Version",
    "Quit Alarm",     "AC-Achsrichtung", "SPS-OB-Signale", "SPS-Tool",        "SPS-Settingdaten",
    "Setting to SPS", "SPS-Meldungen",  "AC-Eingaenge"};
// kCodeNames[0] belongs to code 500, so a code indexes the table at code - 500.
constexpr u16 kFirstNamedCode = 500;

// When set, this replaces the system clock as the source of the error log's date; it is empty by
// default.
std::function<TraceDate()> g_dateSource;

// The year is kept as two digits and the month is counted from 1, e.g. tm_year 107 and tm_mon 0
// give year 7 and month 1.
TraceDate localDate() {
  if (g_dateSource) return g_dateSource();
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec};
}

// A null folder counts as empty, so the name alone becomes the path.
std::string folderPath(const char* folder, const char* name) {
  return std::string(folder ? folder : "") + name;
}

// Fills the pattern's %d with the number, e.g. "_485tr-%d.dbg" and 2 give _485tr-2.dbg in the
// program folder; snprintf cuts names at 31 characters.
std::string numberedPath(const char* pattern, u8 number) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, number);
  return folderPath(g_programFolder, name);
}

void put(int file, const char* text) { plat::lwrite(file, text, static_cast<u32>(std::strlen(text))); }

// vsnprintf cuts lines longer than 511 characters before they are written.
[[gnu::format(printf, 2, 3)]] void putf(int file, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  put(file, line);
}

// Leaves the handle at -1 in every case, so a closed handle may be passed and callers can test >=
// 0 afterwards.
void closeFile(int& file) {
  if (file >= 0) plat::lclose(file);
  file = -1;
}

// Writes rule, title, rule and a blank line; returns -1 without writing anything if the file
// cannot be created.
int createWithTitle(const char* pattern, u8 number, const char* title) {
  int file = plat::lcreat(numberedPath(pattern, number).c_str());
  if (file < 0) return -1;
  put(file, kRule);
  put(file, title);
  put(file, kRule);
  put(file, "\r\n");
  return file;
}

int createBusFile() { return createWithTitle("_485tr-%d.dbg", g_linkTrace.fileNumber, kBusTitle); }
int createAcFile() { return createWithTitle("_actr-%d.dbg", g_linkTrace.fileNumber, kAcTitle); }

// Seconds since trace_StartLinkTrace stored startTick, with millisecond resolution.
double traceSeconds() { return (plat::GetTickCount() - g_linkTrace.startTick) / 1000.0; }

// Blanks, control characters and bytes from 0x7F upward are shown as blanks in the dump's text
// column.
bool printable(u8 c) { return c > 0x20 && c < 0x7F; }

// Each line shows up to 16 bytes, and the last line may be shorter. A length of 0 or below writes
// nothing.
void writeHexDump(int file, const u8* bytes, i32 length) {
  for (i32 at = 0; at < length; at += kDumpBytesPerLine) {
    const u32 n = static_cast<u32>(std::min<i32>(kDumpBytesPerLine, length - at));
    char field[kDumpField + 1];
    char shown[kDumpBytesPerLine + 1];
    std::memset(field, ' ', kDumpField);
    field[kDumpField] = 0;
    for (u32 i = 0; i < n; ++i) {
      const u8 b = bytes[at + i];
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      // Byte i goes to column 4 + 3*i + i/4, which leaves an extra blank after each group of four;
      // e.g. byte 5 lands at 4 + 15 + 1 = 20.
      std::memcpy(field + 4 + 3 * i + i / 4, hex, 2);
      shown[i] = printable(b) ? static_cast<char>(b) : ' ';
    }
    shown[n] = 0;
    putf(file, "%s%s\r\n", field, shown);
  }
}

// Scans only up to the kTraceEnd terminator; because the terminator is tested first, kTraceEnd
// itself is never reported as excluded.
bool excluded(u16 code) {
  for (u16 c : g_linkTrace.excluded) {
    if (c == kTraceEnd) return false;
    if (c == code) return true;
  }
  return false;
}

// Both checks give an empty name outside 500-527; e.g. 512 yields index 12, "AC-Position".
const char* codeName(u16 code) {
  const u32 i = static_cast<u32>(code - kFirstNamedCode);
  return code >= kFirstNamedCode && i < std::size(kCodeNames) ? kCodeNames[i] : "";
}

// Bytes 0-2 are printed as L, Z and Q and the 16-bit code at frame::kCode with its name; the dump
// runs from kModuleData up to the length in byte 0. The pre-increment numbers records from 1.
void writeReceived(int file, const u8* f) {
  const u16 code = plat::GetU16(f + frame::kCode);
  putf(file, "I ------ 485 In        Nr.: %5ld   Zeit: %8.3lf ------\r\n", long(++g_linkTrace.busIn),
       traceSeconds());
  putf(file, "   L=%3d   Z=%3d   Q=%3d   FCode=%4d .. %s\r\n", f[0], f[1], f[2], code, codeName(code));
  writeHexDump(file, f + frame::kModuleData, f[0] - i32(frame::kModuleData));
}

// Sent frames carry a one-byte code in byte 3, printed both as a number and as a character.
void writeSent(int file, const u8* f) {
  putf(file, "O ------ 485 Out       Nr.: %5ld   Zeit: %8.3lf ------\r\n", long(++g_linkTrace.busOut),
       traceSeconds());
  putf(file, "   L=%3d   Z=%3d   Q=%3d   Code=%3d=%c\r\n", f[0], f[1], f[2], f[3], f[3]);
  writeHexDump(file, f + frame::kPcData, f[0] - i32(frame::kPcData));
}

// The buffer is length-prefixed: byte 0 counts the data bytes that follow from byte 1.
void writeRest(int file, const u8* buffer) {
  putf(file, "------ Restliche Daten   Zeit: %8.3lf ------\r\n", traceSeconds());
  writeHexDump(file, buffer + 1, buffer[0]);
}

// Both traces continue under the other number in a newly created file, so once both files have
// filled, the older records are overwritten. The AC file is reopened only if it was open.
void switchFiles() {
  g_linkTrace.fileNumber = g_linkTrace.fileNumber == 1 ? 2 : 1;
  g_linkTrace.recordCount = 0;
  if (g_linkTrace.acFile >= 0) {
    closeFile(g_linkTrace.acFile);
    g_linkTrace.acFile = createAcFile();
  }
  closeFile(g_linkTrace.busFile);
  g_linkTrace.busFile = createBusFile();
  // If the new bus file cannot be created, bus tracing stops here, because later writes test this
  // flag.
  g_busTraceOpen = g_linkTrace.busFile >= 0;
}

// Tells the axis controller to stop its trace records before the file is closed.
void stopAcTrace() {
  if (!g_acTraceOn) return;
  link_SendAcTraceSwitch(0);
  closeFile(g_linkTrace.acFile);
  g_acTraceOn = 0;
}

// A running AC trace is closed and switched off first, so the controller is switched on again only
// once the new file exists.
void startAcTrace() {
  if (g_acTraceOn && g_linkTrace.acFile >= 0) {
    closeFile(g_linkTrace.acFile);
    link_SendAcTraceSwitch(0);
  }
  g_linkTrace.acFile = createAcFile();
  // If the file cannot be created, the AC trace stays off and nothing is sent to the controller.
  if (g_linkTrace.acFile < 0) return;
  g_acTraceOn = 1;
  link_SendAcTraceSwitch(1);
  g_linkTrace.acIn = g_linkTrace.acOut = 0;
  // Removes a second file left by an earlier recording, so both files belong to this run.
  plat::DeleteFile(numberedPath("_actr-%d.dbg", 2).c_str());
}

// Copies the block up to its terminator, at most the table's size less one.
void storeExcluded(const u16* params, u16 words) {
  u32 n = 0;
  for (; n < words && n + 1 < kTraceExcludedCodes && params[n] != kTraceEnd; ++n)
    g_linkTrace.excluded[n] = params[n];
  // The terminator is always written, at index 19 at most because n stops one short of the table
  // size; an empty block leaves only the terminator.
  g_linkTrace.excluded[n] = kTraceEnd;
}

// --- error log ---

struct AlarmClass {
  // The class bit of an error number, tested against the number in trace_WriteErrorLog.
  u16 bit;
  // Message kind passed to scr_ReadMessageText.
  u16 kind;
  // Library text number of the footer line; 0 writes none.
  u16 footer;
};
// The classes are tested in this order, so a number with several class bits takes the first match,
// e.g. 0xA000 counts as class 0x8000.
constexpr AlarmClass kAlarmClasses[] = {{0x8000, 1, 51}, {0x2000, 2, 53}, {0x4000, 3, 52}, {0x1000, 7, 119}};
// The top four bits carry the class; the remaining bits are the number shown in the log.
constexpr u16 kClassBits = 0xF000;
// Only this number of class 0x8000 gets the sub-error line.
constexpr u16 kKeyboardFailure = 29;

struct SubError {
  u8 number;
  const char* text;
};
// ANSI code page.
constexpr SubError kSubErrors[] = {
    {1, "Serieller Fehler beim Empfang (PC)"},
    {2, "Checksummenfehler (PC)"},
    {3, "Verbindungs\xFC" "berwachung (PC)"},
    {4, "Allgemeiner Tastaturfehler (MT)"},
    {10, "Serieller Fehler-Overrun/Framing (MT)"},
    {13, "Empfangspuffer\xFC" "berlauf (MT)"},
    {15, "Checksummenfehler (MT)"},
    {20, "Unbekanntes Kommando (MT)"},
    {21, "Sendepuffer voll (MT)"},
    {22, "Fehler in Tastendaten (MT)"},
};

// Returns an empty string for a number without a text.
const char* subErrorText(u32 number) {
  for (const SubError& e : kSubErrors)
    if (e.number == number) return e.text;
  return "";
}

void putText(int file, u32 number, std::initializer_list<TextArg> args) {
  char text[512];
  txt_FormatLibraryText(g_textCommon, number, 256, text, sizeof text, args);
  put(file, text);
}

// Once the log has reached kErrorLogLimit, it replaces _errlog.old, so at most one older log is
// kept.
int openErrorLog(const TraceDate& d) {
  const std::string path = folderPath(g_programFolder, "_errlog.dbg");
  if (plat::FileSize(path.c_str()) >= kErrorLogLimit) {
    const std::string old = folderPath(g_programFolder, "_errlog.old");
    plat::DeleteFile(old.c_str());
    plat::MoveFile(path.c_str(), old.c_str());
  }
  int file = plat::lopen(path.c_str(), plat::OF_READWRITE);
  if (file >= 0) {
    // Seek origin 2 is the end of the file, so each new entry is appended.
    plat::llseek(file, 0, 2);
    return file;
  }
  // Only a newly created log gets the header of texts 60, 3, 4 and 60, stamped with this entry's
  // date.
  file = plat::lcreat(path.c_str());
  if (file < 0) return -1;
  putText(file, 60, {});
  putText(file, 3, {});
  putText(file, 4, {d.day, d.month, d.year, d.hour, d.minute, d.second});
  putText(file, 60, {});
  return file;
}

void writeProgramContext(int file, const ChannelRecord& ch) {
  // Context is written only while the channel runs and has a current line; the entry at the
  // stack's depth supplies name and block number.
  if (!(ch.stateBits & chbits::STATE_RUNNING) || !ch.reader.currentLine) return;
  const ProgramStackEntry& entry = ch.programStack.levels[ch.programStack.depth];
  putText(file, 6, {ch.reader.currentLine->text});
  // Flag 0x100 of the stack entry chooses text 7 rather than 8.
  putText(file, (entry.flags & 0x100) ? 7 : 8, {entry.name});
  putText(file, 9, {entry.blockNumber});
  putText(file, 10, {ch.activeG[0]});
}

}  // namespace

void trace_StartLinkTrace(const u16* params, u16 length) {
  // length counts bytes, so it holds length/2 words; with no words the first word counts as
  // kTraceEnd.
  const u16 words = static_cast<u16>(length / 2);
  const u16 first = words ? params[0] : kTraceEnd;
  g_linkTrace.fileNumber = 1;
  g_linkTrace.recordCount = 0;
  g_linkTrace.recordLimit = LinkTraceState{}.recordLimit;
  // A first word above 5000 only sets the limit, e.g. 5100 gives 100, and is still copied into the
  // exclusion table. Code 535 also starts the AC trace; if the bus trace is already open, the call
  // returns then and leaves the bus file and the exclusions as they were.
  if (first > kLimitBase && first != kTraceEnd) {
    g_linkTrace.recordLimit = first - kLimitBase;
  } else if (first == kTraceAcCode) {
    startAcTrace();
    if (g_busTraceOpen) return;
  }
  storeExcluded(params, words);
  // Any open bus file is closed, and the recording restarts with file number 1 and fresh counters.
  closeFile(g_linkTrace.busFile);
  g_linkTrace.busFile = createBusFile();
  g_busTraceOpen = g_linkTrace.busFile >= 0;
  if (g_busTraceOpen) {
    g_linkTrace.busIn = g_linkTrace.busOut = 0;
    // Deletes the second bus file of an earlier recording.
    plat::DeleteFile(numberedPath("_485tr-%d.dbg", 2).c_str());
  }
  // Record times are counted from this tick.
  g_linkTrace.startTick = plat::GetTickCount();
}

void trace_StopLinkTrace() {
  // The AC trace is stopped as well, but only while the bus trace is open.
  if (!g_busTraceOpen) return;
  stopAcTrace();
  closeFile(g_linkTrace.busFile);
  g_busTraceOpen = 0;
}

// Direction 0 is a received frame, 1 a sent frame and 2 a length-prefixed rest buffer; any other
// value writes nothing but still counts as a record.
void trace_WriteBusFrame(const u8* frame, u8 direction) {
  if (!g_busTraceOpen) return;
  const int file = g_linkTrace.busFile;
  if (direction == 0) {
    const u16 code = plat::GetU16(frame + frame::kCode);
    // Excluded received codes never reach the bus file. An excluded 535 forwards its embedded AC
    // record to the AC trace instead, using the first module-data byte as the direction.
    if (excluded(code)) {
      if (code == kTraceAcCode)
        trace_WriteAcFrame(frame + frame::kModuleData, frame[frame::kModuleData], frame[frame::kLength]);
      return;
    }
    writeReceived(file, frame);
  } else if (direction == 1) {
    writeSent(file, frame);
  } else if (direction == 2) {
    writeRest(file, frame);
  }
  // When the count passes the limit, e.g. on the 1001st record with the default of 1000, both
  // traces move to the other file number.
  if (++g_linkTrace.recordCount > g_linkTrace.recordLimit) switchFiles();
}

void trace_WriteAcFrame(const u8* record, u8 direction, u16 length) {
  const int file = g_linkTrace.acFile;
  // Does nothing unless startAcTrace opened the file, including for records forwarded from the
  // bus.
  if (file < 0) return;
  if (direction == 0)
    putf(file, "I ---- AC52 <-- AC41   Nr.: %5ld   Zeit: %8.3lf ----\r\n", long(++g_linkTrace.acIn),
         traceSeconds());
  else if (direction == 1)
    putf(file, "O ---- AC52 --> AC41   Nr.: %5ld   Zeit: %8.3lf ----\r\n", long(++g_linkTrace.acOut),
         traceSeconds());
  // record[1] is the code. L is printed as length - 6 and the dump covers length - 7 bytes from
  // record + 2; a direction other than 0 or 1 gets no header line.
  putf(file, "   L=%3d                   Code=%3d=%c\r\n", length - 6, record[1], record[1]);
  writeHexDump(file, record + 2, length - 7);
}

void trace_WriteErrorLog(u16 number, u8 channel) {
  const TraceDate d = localDate();
  const int file = openErrorLog(d);
  if (file < 0) return;
  const u16 bare = number & ~kClassBits;
  // Without a class bit, the fields stay 0, which gives message kind 0 and no footer.
  AlarmClass cls{0, 0, 0};
  for (const AlarmClass& c : kAlarmClasses) {
    if (number & c.bit) {
      cls = c;
      break;
    }
  }
  putText(file, 61, {});
  putText(file, 5, {d.day, d.month, d.year, d.hour, d.minute, d.second, 0});
  char message[kMessageTextSize + 1] = "";
  scr_ReadMessageText(cls.kind, bare, message);
  put(file, message);
  put(file, "\r\n\r\n");
  // Program context is written only for a channel index below kChannelCount that has a record.
  if (channel < kChannelCount && g_channelTable[channel]) writeProgramContext(file, *g_channelTable[channel]);
  putText(file, 54, {bare});
  if (cls.footer) putText(file, cls.footer, {bare});
  // The detail is read for every entry but printed only for failure 29 of class 0x8000 when it is
  // nonzero.
  const u32 detail = kbd_GetErrorDetail();
  if (cls.bit == 0x8000 && bare == kKeyboardFailure && detail)
    putf(file, "\r\n\tSubfehlernummer:        %2d, %s", int(detail), subErrorText(detail));
  // The file is closed after each entry, so nothing stays open between errors.
  plat::lclose(file);
}

// --- program traces ---

namespace {
void openProgramTrace(int& file, const char* fileName) {
  // Does nothing while program tracing is off or when the file is already open; these files go to
  // g_programDir, not to the link traces' folder.
  if (!g_traceOn || file >= 0) return;
  file = plat::lcreat(folderPath(g_programDir, fileName).c_str());
}
void writeProgramLine(int file, const char* text) {
  if (file < 0) return;
  put(file, text);
  put(file, "\r\n");
}
}  // namespace

void trace_OpenProgramInputTrace(const char* name) {
  int& file = g_linkTrace.programInputFile;
  if (file >= 0) return;
  openProgramTrace(file, "_prginpt.dbg");
  // Only the call that opens the file writes the header with the program name.
  if (file >= 0) putf(file, "( NC-Programm : %s )\r\n\r\n", name);
}

void trace_OpenPreInterpreterTrace(const char* name) {
  int& file = g_linkTrace.preInterpreterFile;
  if (file >= 0) return;
  openProgramTrace(file, "_preip.dbg");
  if (file >= 0)
    putf(file, "( PreInterpreter NC-Programm : %s  -  based on PreInterpreter Version: %d.%d )\r\n\r\n", name, 1,
         0);
}

void trace_WriteProgramInputLine(const char* text) { writeProgramLine(g_linkTrace.programInputFile, text); }
void trace_WritePreInterpreterLine(const char* text) { writeProgramLine(g_linkTrace.preInterpreterFile, text); }
void trace_CloseProgramInputTrace() { closeFile(g_linkTrace.programInputFile); }
void trace_ClosePreInterpreterTrace() { closeFile(g_linkTrace.preInterpreterFile); }

void trace_ResetForTest() {
  for (int* f : {&g_linkTrace.busFile, &g_linkTrace.acFile, &g_linkTrace.programInputFile,
                 &g_linkTrace.preInterpreterFile})
    closeFile(*f);
  // Handles are closed before the state is reset, so no open file loses its handle.
  g_linkTrace = {};
  g_busTraceOpen = 0;
  g_dateSource = {};
}

// Lets a test fix the error log's date; trace_ResetForTest empties it again.
void trace_SetDateSourceForTest(std::function<TraceDate()> source) { g_dateSource = std::move(source); }
