// NC file writing: cycles create a program file in the program folder, write
// motion blocks and blocks copied from the calling program into it, and end
// it with a subprogram end.
//
// The file takes only a plain program name in the program folder. Its text
// is gathered while it is open and written on close through a temporary
// file and a rename, so that a failure, a reset or a delete before the close
// leaves no half file and an existing program as it was.
#include <charconv>
#include <cstring>
#include <string>

#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/reader.h"
#include "control/nc/rparam_work.h"
#include "platform/sys/files.h"

namespace {

constexpr u16 FERR_FILE = 193, FERR_NO_CALLER = 194;
constexpr u32 kPathMax = 512;
// Far more than a cycle generates; a runaway loop gets an error instead of
// the memory.
constexpr size_t kNcFileMax = 4u << 20;
constexpr u8 kCentreCodes = WC_CENTRE_REL;

// The file being written, per channel.
struct NcFileOut {
  bool open = false;
  std::string path;
  std::string text;
};
NcFileOut s_files[kChannelCount];

NcFileOut& Out() { return s_files[g_par.channel]; }

// The path of a program number's file; false when the name is not plain.
bool ProgramPath(u16 number, std::string* path) {
  char name[16], dir[kPathMax];
  prg_ProgramNameFromNumber(number, name, g_par.channel);
  if (!prg_IsPlainName(name)) return false;
  *path = std::string(prg_GetProgramDir(dir, sizeof dir)) + name;
  return true;
}

bool ProgramNumber(f64 w, u16* number) {
  i64 n = 0;
  if (!par_ToInt(w, 0, UINT16_MAX, &n)) {
    par_CodeError(PERR_OPERAND_VALUE);
    return false;
  }
  *number = static_cast<u16>(n);
  return true;
}

bool Append(const std::string& text) {
  NcFileOut& f = Out();
  if (f.text.size() + text.size() > kNcFileMax) return false;
  f.text += text;
  return true;
}

void CloseSlot() {
  ParamInterpState& p = par_State();
  p.parFileHandle = -1;
  p.parFlags &= static_cast<u16>(~PF_FILE_OPEN);
}

// The file of the level that called the running subprogram; -1 on the main
// level.
int CallerHandle() {
  const ProgramStack& s = g_par.ch->readerStack;
  if (s.depth == 0 || s.depth >= kProgramLevels) return -1;
  return s.levels[s.depth - 1].fileHandle;
}

// A line as read (pieces of a long line come one by one); `first` is false
// for every piece after the first.
struct CallerLine {
  char text[kLineMax + 1];
  i32 length;
  bool first;
};

struct CallerReader {
  int handle;
  bool atStart = true;
  bool Next(CallerLine& line, bool backward = false) {
    line.length = backward ? prg_ReadTextLineBackward(line.text, kLineMax, handle)
                           : prg_ReadTextLine(line.text, kLineMax, handle);
    line.first = backward ? !prg_LastLineTruncated() : atStart;
    atStart = backward || !prg_LastLineTruncated();
    return line.length > 0;
  }
};

// The block number that starts the line, 0 when none does.
i32 BlockNumberOf(const CallerLine& line) {
  if (!line.first) return 0;
  char copy[kNormalisedMax];
  std::memcpy(copy, line.text, static_cast<size_t>(line.length) + 1);
  prg_NormaliseLine(copy, g_par.channel);
  return prg_LeadingBlockNumber(copy, g_par.channel);
}

bool HasG80(const CallerLine& line) {
  char copy[kNormalisedMax];
  std::memcpy(copy, line.text, static_cast<size_t>(line.length) + 1);
  prg_NormaliseLine(prg_StripComments(copy), g_par.channel);
  for (char* w = std::strtok(copy, " "); w; w = std::strtok(nullptr, " ")) {
    const char* value = nullptr;
    u32 number = 0;
    if (nc_ReadWord(w, &value, g_par.channel) == WC_G && nc_IsDigits(value) &&
        std::from_chars(value, value + std::strlen(value), number).ec == std::errc() && number == 80)
      return true;
  }
  return false;
}

bool AppendLine(const CallerLine& line) { return Append(std::string(line.text, static_cast<size_t>(line.length))); }

// Steps 2-3 of the copy; true when both blocks were found.
bool CopyRange(CallerReader& in, i32 from, i32 to) {
  CallerLine line;
  do {
    if (!in.Next(line)) return false;
  } while (BlockNumberOf(line) != from);
  if (!AppendLine(line)) return false;
  if (to == from) return true;
  if (to > from) {
    while (in.Next(line)) {
      if (!AppendLine(line)) return false;
      if (BlockNumberOf(line) == to) return true;
    }
    return false;
  }
  // Backward: the first line read back is the "from" line itself.
  if (!in.Next(line, true)) return false;
  while (in.Next(line, true)) {
    if (!AppendLine(line)) return false;
    if (BlockNumberOf(line) == to) return true;
  }
  return false;
}

}  // namespace

// ---- The functions ----------------------------------------------------------

u16 par_CreateNcFile(u16 number) {
  ParamInterpState& p = par_State();
  std::string path;
  if ((p.parFlags & PF_FILE_OPEN) || !ProgramPath(number, &path)) return FERR_FILE;
  char dir[kPathMax];
  if (!plat::DirectoryExists(prg_GetProgramDir(dir, sizeof dir)) || plat::IsReadOnlyFile(path.c_str()))
    return FERR_FILE;
  NcFileOut& f = Out();
  f = NcFileOut{true, path, {}};
  p.parFileHandle = -1;
  p.parFlags |= PF_FILE_OPEN;
  return 0;
}

u16 par_WriteNcBlock(u8 gIndex, const f64 (*groups)[3], u32 count) {
  if (!Out().open) return FERR_FILE;
  u16 result = 0;
  std::string line = par_Print(gIndex < 128 ? g_par.ch->gNumberOfIndex[gIndex] : 65535, 0);
  line = "G" + line + " ";
  const bool arc = gIndex == 2 || gIndex == 3 || gIndex == 12 || gIndex == 13;
  for (u32 i = 0; i < count; ++i) {
    i64 axis = 0;
    const bool known = par_ToInt(groups[i][0], 1, 4, &axis);
    for (u32 k = 0; k < (arc ? 2u : 1u); ++k) {
      char address[16] = {};
      if (!known || !nc_GetWordText(address, static_cast<u8>(axis - 1 + k * kCentreCodes), g_par.channel)) {
        result = FERR_FILE;
        continue;
      }
      line += address + par_Print(groups[i][1 + k], 6) + " ";
    }
  }
  if (!Append(line + "\r\n")) return FERR_FILE;
  return result;
}

u16 par_CopyCallerBlocks(i32 from, i32 to, bool rewind) {
  const int handle = CallerHandle();
  if (!Out().open || handle < 0) return FERR_FILE;
  // 1.
  const i32 position = prg_SeekTextFile(handle, 0, 1);
  if (rewind) prg_RewindTextFile(handle);
  // 2.-3.
  CallerReader in{handle};
  const bool found = CopyRange(in, from, to);
  // 4.-5.
  if (rewind) prg_SeekTextFile(handle, position, 0);
  return found ? 0 : FERR_FILE;
}

u16 par_CloseNcFile() {
  NcFileOut& f = Out();
  if (!f.open) return FERR_FILE;
  const bool m99 = g_par.ch->md.dialectOptions(5) & 0x08;
  f.text += m99 ? "M99\r\n" : "M17\r\n";
  const bool written = plat::ReplaceFile(f.path.c_str(), f.text.data(), f.text.size());
  f = NcFileOut{};
  CloseSlot();
  return written ? 0 : FERR_FILE;
}

void par_DeleteNcFile(u16 number) {
  par_CloseFileSlot(g_par.channel);
  std::string path;
  if (ProgramPath(number, &path)) (void)plat::DeleteFile(path.c_str());
}

u16 par_FindCallerG80() {
  const int handle = CallerHandle();
  if (handle < 0) return FERR_NO_CALLER;
  CallerReader in{handle};
  CallerLine line;
  while (in.Next(line))
    if (HasG80(line)) return 0;
  return FERR_FILE;
}

void par_CloseFileSlot(u8 channel) {
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return;
  ParamInterpState& p = ch->param;
  s_files[channel] = NcFileOut{};
  if ((p.parFlags & PF_FILE_OPEN) && p.parFileHandle >= 0) (void)prg_CloseTextFile(p.parFileHandle);
  p.parFileHandle = -1;
  p.parFlags &= static_cast<u16>(~PF_FILE_OPEN);
}

void par_ResetNcFilesForTest() {
  for (NcFileOut& f : s_files) f = NcFileOut{};
}

// ---- The codes --------------------------------------------------------------

namespace {

void CreateCode() {
  u32 r = 0;
  f64 w = 0;
  u16 number = 0;
  if (!par_ReadOperands("RW", &r, &w) || !par_Store(r, w) || !ProgramNumber(w, &number)) return;
  if (u16 e = par_CreateNcFile(number)) par_CodeError(e);
}

void WriteCode() {
  f64 w[2] = {};
  if (!par_ReadOperands("WW", nullptr, w)) return;
  i64 count = 0;
  if (!par_ToInt(w[1], 0, 4, &count)) return par_CodeError(PERR_OPERAND_VALUE);
  f64 groups[4][3] = {};
  u32 read = 0;
  // Groups with a bad operand end the list; the line has the ones before.
  while (read < count && par_ReadOperands("WWW", nullptr, groups[read])) ++read;
  i64 index = 0;
  u8 gIndex = par_ToInt(w[0], 0, 127, &index) ? static_cast<u8>(index) : 128;
  const bool failed = par_Failed();
  u16 e = par_WriteNcBlock(gIndex, groups, read);
  if (e && !failed) par_CodeError(e);
}

void CopyCode() {
  f64 w[3] = {};
  i64 from = 0, to = 0, rewind = 0;
  if (!par_ReadOperands("WWW", nullptr, w)) return;
  if (!par_ToInt(w[0], INT32_MIN, INT32_MAX, &from) || !par_ToInt(w[1], INT32_MIN, INT32_MAX, &to) ||
      !par_ToInt(w[2], INT32_MIN, INT32_MAX, &rewind))
    return par_CodeError(PERR_OPERAND_VALUE);
  if (u16 e = par_CopyCallerBlocks(static_cast<i32>(from), static_cast<i32>(to), static_cast<u8>(rewind) != 0))
    par_CodeError(e);
}

void DeleteCode() {
  f64 w = 0;
  u16 number = 0;
  if (par_ReadOperands("W", nullptr, &w) && ProgramNumber(w, &number)) par_DeleteNcFile(number);
}

}  // namespace

// The family @d1: NC files, and the contour program starts @d18 and @d19.
bool par_RunFileCode(const char* code) {
  if (code[0] != 'd' || code[1] != '1') return false;
  u16 e = 0;
  switch (code[2]) {
    case '0': CreateCode(); break;
    case '1': WriteCode(); break;
    case '2': CopyCode(); break;
    case '4': e = par_CloseNcFile(); break;
    case '5': DeleteCode(); break;
    case '8':
    case '9': par_RunContourStart(code[2] == '9'); break;
    case 'a': e = par_FindCallerG80(); break;
    default: break;  // the other codes of the family do nothing
  }
  if (e) par_CodeError(e);
  return true;
}
