/*
 * Renames, copies and deletes program files in the program folder, taking the names from the input
 * line. SplitNames parses "first=second", checks both names and normalises them. InUse compares a
 * name with the operator channel's selected program and program stack, and LetGo clears the editor
 * when its buffer holds a file that is about to go. Each refusal sets g_inputError through Refuse
 * and returns 0. Each success clears the input line and flags SCRUPD_INPUT_TAKEN so that a
 * directory field on the page is read again.
 */
#include "control/operator/program_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

namespace {

constexpr u8 kBadName = 9, kSelected = 22, kInUse = 30, kNotFound = 32, kNoTarget = 33, kTargetExists = 34;
constexpr u8 kOpMsgCopyFailed = 14;
constexpr u16 kProgramName = FN_NO_EXTENSION | FN_PROGRAM_NAME;
constexpr size_t kNameMax = 15;

u8 Refuse(u8 message) {
  // Returns 0 so that a soft-key function can hand its result straight back.
  g_inputError = message;
  return 0;
}

std::string Folder() {
  char dir[260];
  return prg_GetProgramDir(dir, sizeof dir);
}

// Splits "old=new" (or "first=last") into two checked program names; the
// second is empty when there is no "=".
bool SplitNames(char* first, char* second, bool needSecond, u8* message) {
  const char* eq = std::strchr(g_inputLine, '=');
  if (needSecond && (!eq || !eq[1])) return *message = kNoTarget, false;
  const size_t n = eq ? size_t(eq - g_inputLine) : std::strlen(g_inputLine);
  // Each side may have at most kNameMax (15) characters before normalising.
  if (n > kNameMax || (eq && std::strlen(eq + 1) > kNameMax)) return *message = kBadName, false;
  std::memcpy(first, g_inputLine, n);
  first[n] = 0;
  std::snprintf(second, kNameMax + 1, "%s", eq ? eq + 1 : "");
  for (char* name : {first, second}) {
    // An empty second name is allowed only when it is optional.
    if (!name[0] && name == second && !needSecond) continue;
    const u16 code = util_CheckFileName(name, kProgramName);
    // An empty name gives input message 32 rather than 9.
    if (code == FN_EMPTY) return *message = kNotFound, false;
    if (code != FN_OK) return *message = kBadName, false;
    // Named as the editor opens them, so that O0012 finds O12.
    if (name[0]) sk_NormaliseProgramName(name, kNameMax + 1);
  }
  return true;
}

// The selected program is NC start's program: it may not go away unnoticed
// (input message 22). A channel outside reset state also reads the programs
// on its program stack (30).
u8 InUse(const char* name) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return 0;
  const bool selected = strcasecmp(ch->sd.selectedProgram(), name) == 0;
  // State bit 0x02 set: only the selected program counts, and it is reported as message 22.
  // Otherwise the selected program and every program on the stack give message 30.
  if (ch->stateBits & 0x02) return selected ? kSelected : 0;
  if (selected) return kInUse;
  // The depth is clamped so that the loop never reads past kProgramLevels - 1.
  const i32 depth = ch->programStack.depth < kProgramLevels ? ch->programStack.depth : kProgramLevels - 1;
  for (i32 level = 0; level <= depth; ++level)
    if (strcasecmp(ch->programStack.levels[level].name, name) == 0) return kInUse;
  return 0;
}

// The file goes away: the editor lets it go.
void LetGo(const char* name) {
  if (!g_edFieldElement || strcasecmp(ed_ProgramBufferName(), name) != 0) return;
  ed_ClearProgram();
  ed_ClearDirty();
  g_fullRedraw = 1;
}

u8 CopyOrRename(bool copy, u8 a2) {
  char from[kNameMax + 1], to[kNameMax + 1];
  u8 message = 0;
  if (!SplitNames(from, to, true, &message)) return Refuse(message);
  const std::string dir = Folder();
  const std::string source = dir + from, target = dir + to;
  if (!plat::FileExists(source.c_str())) return Refuse(kNotFound);
  if (plat::FileExists(target.c_str())) return Refuse(kTargetExists);
  if (copy) {
    // A failed copy removes any partial target and reports operator message 14, not an input
    // message.
    if (!plat::CopyFile(source.c_str(), target.c_str(), true)) {
      (void)plat::DeleteFile(target.c_str());
      alm_SetMessage(kOpMsgCopyFailed);
      return 0;
    }
  } else {
    // Only a rename checks use; copying leaves the source in place.
    if (const u8 used = InUse(from)) return Refuse(used);
    LetGo(from);
    // The editor has already let go of the source, even if the move then fails with message 32.
    if (!plat::MoveFile(source.c_str(), target.c_str())) return Refuse(kNotFound);
  }
  g_inputLine[0] = 0;
  g_screenUpdate |= SCRUPD_INPUT_TAKEN;  // a directory on the page lists the folder again
  return a2;
}

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(u8(*s))) return false;
  return true;
}

u8 DeleteRange(u8 a2) {
  char first[kNameMax + 1], last[kNameMax + 1];
  u8 message = 0;
  if (!SplitNames(first, last, false, &message)) return Refuse(message);
  // Both ends must have the same letter; "P5=Q9" is refused with message 9.
  if (last[0] && std::toupper(u8(last[0])) != std::toupper(u8(first[0]))) return Refuse(kBadName);
  const char letter = char(std::toupper(u8(first[0])));
  const unsigned long from = std::strtoul(first + 1, nullptr, 10);
  const unsigned long to = last[0] ? std::strtoul(last + 1, nullptr, 10) : from;
  const std::string dir = Folder();
  // Example: "P5=P9" deletes every P file whose all-digit number is 5 to 9, so "P05" and "P7" go
  // and "P10" stays. A single name deletes just that number.
  const std::string pattern = dir + letter + "*.";
  std::vector<std::string> doomed;
  for (const plat::DirEntry& e : plat::ListDirectory(pattern.c_str())) {
    const char* digits = e.name.c_str() + 1;
    // At most nine digits are taken, so that every accepted number fits an unsigned long.
    if (e.isDirectory || !AllDigits(digits) || std::strlen(digits) > 9) continue;
    const unsigned long number = std::strtoul(digits, nullptr, 10);
    if (number < from || number > to) continue;
    // One file in use refuses the whole range before anything is deleted, because deletion waits
    // until every match has been checked.
    if (const u8 used = InUse(e.name.c_str())) return Refuse(used);
    doomed.push_back(e.name);
  }
  u32 deleted = 0;
  for (const std::string& name : doomed) {
    LetGo(name.c_str());
    if (plat::DeleteFile((dir + name).c_str())) ++deleted;
  }
  // Message 32 is set when no file was deleted, including when none matched.
  if (!deleted) return Refuse(kNotFound);
  g_inputLine[0] = 0;
  g_screenUpdate |= SCRUPD_INPUT_TAKEN;
  return a2;
}

}  // namespace

void sk_ForgetSelectedProgram() {
  ChannelRecord* ch = chn_OperatorChannel();
  // Does nothing unless state bit 0x02 is set on the operator channel.
  if (!ch || !(ch->stateBits & 0x02)) return;
  scr_DeselectProgram();
  ch->sd.selectedProgram()[0] = 0;
  g_selectedProgramName[0] = 0;
  g_saveRequest = 1;
}

u8 sk_FileOperation(u8 a1, u8 a2) {
  switch (a1) {
    case 0: return CopyOrRename(false, a2);
    case 1: return CopyOrRename(true, a2);
    case 2: return DeleteRange(a2);
    default: return a2;
  }
}
