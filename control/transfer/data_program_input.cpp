// Programs coming in: the start line names the program, its lines go into a
// temporary file next to the program, and only a complete program is
// renamed over it, so a transfer broken off leaves the program folder as
// it was.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "control/link/serial_port.h"
#include "control/nc/reader.h"
#include "control/operator/data_io_softkeys.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"

namespace {

constexpr u8 kMsgOverwriteQuestion = 46, kMsgShowsProgram = 19, kMsgExpected = 16, kMsgOverwriteOk = 17;
constexpr u8 kOptionOverwrite = 0x80, kOptionEndCharacter = 0x01;
constexpr u16 kEnterKey = 13;

std::FILE* s_program = nullptr;
std::string s_programPath, s_programTemp, s_programName;
bool s_waitingForFile = false;  // family 0x10: the operator is asked first
u8 s_endResult = 0;

void CloseProgram() {
  if (s_program) std::fclose(s_program);
  s_program = nullptr;
  g_dio.resources &= u8(~DIO_RES_TARGET);
}

// Leading decimal digits of `text` (at most 5), false when there are none.
bool LeadingNumber(const char* text, u32* number, const char** rest) {
  u32 value = 0, digits = 0;
  for (; std::isdigit(u8(text[digits])) && digits < 5; ++digits) value = value * 10 + u32(text[digits] - '0');
  if (digits == 0 || std::isdigit(u8(text[digits]))) return false;
  *number = value;
  *rest = text + digits;
  return true;
}

// Family 0x10: the program the operator waits for, named in the input line
// while input message 16 or 17 is shown; -1 when none is named.
i32 ExpectedProgram() {
  if (g_inputError != kMsgExpected && g_inputError != kMsgOverwriteOk) return -1;
  if (!g_programLetter || std::toupper(u8(g_inputLine[0])) != u8(g_programLetter)) return -1;
  u32 number = 0;
  const char* rest = nullptr;
  return LeadingNumber(g_inputLine + 1, &number, &rest) && !*rest ? i32(number) : -1;
}

// Family 0x10: the program the operator confirmed for this receive (the
// edited one), -1 when none waits.
i32 ConfirmedProgram() {
  if (g_dioConfirmState != 1) return -1;
  const char* name = dio_Channel().sd.editProgram();
  u32 number = 0;
  const char* rest = nullptr;
  if (!g_programLetter || std::toupper(u8(name[0])) != u8(g_programLetter)) return -1;
  return LeadingNumber(name + 1, &number, &rest) && !*rest ? i32(number) : -1;
}

// The temporary file the program is received into.
i32 OpenTemporary() {
  const std::string path = s_programPath;
  dio_DiscardProgram();
  s_programPath = path;
  s_programTemp = s_programPath + ".TMP";
  s_program = plat::fopen(s_programTemp.c_str(), "wb");
  if (!s_program) return DIO_BAD;
  g_dio.resources |= DIO_RES_TARGET;
  s_waitingForFile = false;
  return DIO_TAKEN;
}

// Steps f and g: the target, and an existing program only with leave.
i32 OpenTarget(const char* afterNumber, bool numberOnly, bool confirmed) {
  const u8 letter = dio_ProgramLetter(g_dio.kind);
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  s_programName.clear();
  if (letter) s_programName += char(letter);
  s_programName += std::to_string(g_dio.n);
  s_programPath = dir + s_programName;
  if (dio_ProgramInUse(dio_Channel(), s_programName.c_str())) return DIO_NO_OVERWRITE;
  const bool allowed = (dio_TransferOptions() & kOptionOverwrite) || g_inputError == kMsgOverwriteOk ||
                       g_dioOverwriteState == 2 || confirmed;
  if (plat::FileExists(s_programPath.c_str()) && !allowed) {
    if (!dio_IsFamily10()) return DIO_NO_OVERWRITE;
    // The sender pauses until the operator answers.
    com_ClearRts(com_GetDataIoPort());
    g_dioOverwriteState = 0;
    char marker[amsd::kTransferIdSize + 1], address[32], text[32];
    dio_Marker(marker, g_dio.kind);
    std::snprintf(address, sizeof address, "%s %04u", marker, g_dio.n);
    std::snprintf(text, sizeof text, "%s%04u", marker, g_dio.n);
    dio_ShowInInput(address, text, kMsgOverwriteQuestion);
    s_waitingForFile = true;
  } else if (OpenTemporary() != DIO_TAKEN) {
    return DIO_BAD;
  }
  std::snprintf(g_dioTransferName, kDioTransferNameSize, "%c%4u", letter ? char(letter) : ' ', g_dio.n);
  if (!dio_IsFamily08() || g_dio.kind != DIO_MAIN_PROGRAMS) return DIO_TAKEN;
  // That family's number line is the program's first line.
  char first[kDioLineSize];
  if (numberOnly) std::snprintf(first, sizeof first, "%c%04u", char(letter), g_dio.n);
  else std::snprintf(first, sizeof first, "%c%04u%s", char(letter), g_dio.n, afterNumber);
  const i32 stored = dio_StoreLine(first);
  return stored < 0 ? stored : DIO_TAKEN;
}

// The program end codes of the received kind. Where main programs and
// subprograms share their letter, subprograms come in as main programs.
bool IsEndCode(u32 m) {
  if (g_dio.kind == DIO_SUBPROGRAMS) return m == 17;
  const bool sharedLetter = dio_ProgramLetter(DIO_MAIN_PROGRAMS) == dio_ProgramLetter(DIO_SUBPROGRAMS);
  if (m == 17 && (sharedLetter || dio_IsFamily02() || dio_IsFamily10())) return true;
  return m == 30 || (m == 2 && !dio_IsFamily02() && !dio_IsFamily10());
}

// The words of a normalised program line: 1 at an end code (not in family
// 0x02), 2 at the number line of the next program and 3 at the end
// character (family 0x02). Family 0x10 writes a block skip "N10/" as
// "/ N10".
i32 ExamineWords(char* line) {
  char copy[kNormalisedMax];
  std::snprintf(copy, sizeof copy, "%s", line);
  const char endCharacter = char(dio_EndCharacter());
  bool skip = false;
  i32 result = DIO_TAKEN;
  for (char* w = std::strtok(copy, " "); w && result == DIO_TAKEN; w = std::strtok(nullptr, " ")) {
    const size_t length = std::strlen(w);
    if (dio_IsFamily02()) {
      if (w[0] == ':' && !g_dio.colonMode) result = DIO_DATA_LINE;
      else if (w[0] == endCharacter && (dio_TransferOptions() & kOptionEndCharacter)) result = DIO_NEXT_ITEM;
      continue;
    }
    if (dio_IsFamily10() && w[0] == 'N' && length > 1 && w[length - 1] == '/') skip = true;
    // Normalised lines hold the M word's number in the word itself.
    if (w[0] == 'M' && std::isdigit(u8(w[1])) && IsEndCode(u32(std::atoi(w + 1)))) result = DIO_SKIP_OR_COMPLETE;
  }
  if (skip) {
    if (char* slash = std::strstr(line, "/")) std::memmove(slash, slash + 1, std::strlen(slash));
    const std::string text = std::string("/ ") + line;
    std::snprintf(line, kNormalisedMax, "%s", text.c_str());
  }
  return result;
}

// What the operator sees of a received program once it is in place.
void AfterProgramReceived(ChannelRecord& ch) {
  const bool edited = std::strncmp(ch.sd.editProgram(), s_programName.c_str(), 13) == 0;
  if (edited) dio_ReloadEditor();
  const bool single = g_dio.first == g_dio.last;
  const u8 letter = dio_ProgramLetter(g_dio.kind);
  if (dio_IsFamily10()) {
    char address[16], text[16];
    std::snprintf(address, sizeof address, "%c %04u", char(letter), g_dio.n);
    std::snprintf(text, sizeof text, "%c%04u", char(letter), g_dio.n);
    dio_ShowInInput(address, text, kMsgShowsProgram);
    if (single) g_keyState = kEnterKey;
  } else if (dio_IsFamily08() && s_endResult == DIO_NEXT_ITEM && single && !edited) {
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", s_programName.c_str());
    sk_Execute(SK_OPEN_PROGRAM, 130, 1);
    sk_Execute(SK_SELECT_TYPED_PROGRAM, 0, 0);
  }
}

}  // namespace

i32 dio_RecognizeProgram(char* text) {
  // a.-b.
  if (dio_IsFamily02() && !g_dio.colonMode) {
    g_dio.colonMode = 1;
    return DIO_SKIP_OR_COMPLETE;
  }
  if (g_dio.colonMode && g_dio.interfaceClass == DIO_CLASS_FILE) g_dio.colonMode = 0;
  // c.
  char main[amsd::kTransferIdSize + 1];
  dio_Marker(main, DIO_MAIN_PROGRAMS);
  const bool sub = !dio_IsFamily02() && text[1] != main[1] && !(dio_IsFamily10() && text[0] == '%');
  g_dio.kind = sub ? DIO_SUBPROGRAMS : DIO_MAIN_PROGRAMS;
  // d.
  const char* digits = text + 1;
  if (!dio_IsFamily02() && !dio_IsFamily10()) {
    char marker[amsd::kTransferIdSize + 1];
    dio_Marker(marker, g_dio.kind);
    const char* at = marker[0] ? std::strstr(text, marker) : nullptr;
    if (!at) return DIO_BAD;
    digits = at + std::strlen(marker);
  }
  u32 number = 0;
  const char* rest = nullptr;
  // A number beyond the counter would name another program.
  if (!LeadingNumber(digits, &number, &rest) || number > 0xFFFF) return DIO_BAD;
  if (!dio_IsFamily08() && *rest) return DIO_BAD;
  g_dio.n = u16(number);
  // e.
  // The program the operator confirmed replaces the existing one.
  const i32 confirmed = dio_IsFamily10() && g_dio.kind == DIO_MAIN_PROGRAMS ? ConfirmedProgram() : -1;
  if (dio_IsFamily10() && g_dio.kind == DIO_MAIN_PROGRAMS) {
    const i32 expected = confirmed >= 0 ? confirmed : ExpectedProgram();
    if (expected >= 0 && u32(expected) != number) return DIO_WRONG_NUMBER;
  }
  s_endResult = 0;
  const i32 result = OpenTarget(rest, !*rest, confirmed >= 0);
  if (confirmed >= 0 && result >= 0) g_dioConfirmState = 0;
  return result;
}

bool dio_TargetOpen() { return s_program != nullptr; }

bool dio_CreateRememberedProgram() {
  if (!s_waitingForFile) return false;
  g_dioOverwriteState = 1;
  return OpenTemporary() == DIO_TAKEN;
}

i32 dio_StoreProgramLine(char* line, bool startLine) {
  const i32 result = startLine ? DIO_DATA_LINE : *line ? ExamineWords(line) : DIO_TAKEN;
  if (!s_program) return DIO_NO_OVERWRITE;
  if (result <= DIO_SKIP_OR_COMPLETE && std::fprintf(s_program, "%s\r\n", line) < 0) {
    CloseProgram();
    plat::DeleteFile(s_programTemp.c_str());
    return DIO_NO_OVERWRITE;
  }
  if (result == DIO_TAKEN) return DIO_TAKEN;
  const bool closed = std::fclose(s_program) == 0;
  s_program = nullptr;
  g_dio.resources &= u8(~DIO_RES_TARGET);
  if (!closed) {
    plat::DeleteFile(s_programTemp.c_str());
    return DIO_NO_OVERWRITE;
  }
  s_endResult = u8(result);
  return result;
}

bool dio_ProgramPending() { return s_program || !s_programTemp.empty(); }

bool dio_CommitProgram() {
  CloseProgram();
  if (s_programTemp.empty()) return true;
  const bool renamed = plat::RenameOver(s_programTemp.c_str(), s_programPath.c_str());
  if (!renamed) plat::DeleteFile(s_programTemp.c_str());
  s_programTemp.clear();
  if (renamed) AfterProgramReceived(dio_Channel());
  return renamed;
}

bool dio_ReceivedProgramInUse() {
  return !s_programTemp.empty() && dio_ProgramInUse(dio_Channel(), s_programName.c_str());
}

bool dio_ProgramInUse(const ChannelRecord& ch, const char* name) {
  if (strcasecmp(ch.sd.selectedProgram(), name) == 0) return true;
  if (ch.stateBits & chbits::STATE_RESET) return false;
  const u32 depth = std::min<u32>(ch.programStack.depth, kProgramLevels - 1);
  for (u32 level = 0; level <= depth; ++level)
    if (strcasecmp(ch.programStack.levels[level].name, name) == 0) return true;
  return false;
}

void dio_DiscardProgram() {
  CloseProgram();
  if (!s_programTemp.empty()) plat::DeleteFile(s_programTemp.c_str());
  s_programTemp.clear();
  s_waitingForFile = false;
}

// The editor shows a program it holds again from the replaced file.
void dio_ReloadEditor() {
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &g_edProgramBuffer;
  ed_FreeLines();
  g_edProgramBuffer.windowStart = g_edProgramBuffer.windowEnd = 0;
  g_edProgramBuffer.cursorColumn = 0;
  g_edProgramBuffer.flags = u16((g_edProgramBuffer.flags | EDF_RELOAD) & ~EDF_DIRTY);
  g_curEditBuffer = previous;
}
