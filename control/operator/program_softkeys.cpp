// Program-file soft-key functions: opening a program in the editor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

namespace {

constexpr u8 kRestartNumbering = 0x80;
constexpr u8 kFaultyBlock = 10;
constexpr u8 kCurrentLevel = 11;
constexpr u8 kInputOnlyInReset = 1, kInputBadName = 9;
constexpr u8 kInputNoFaultyBlock = 40;
constexpr u16 kNoColumn = 0xFFFF;
constexpr u8 kFunctionWord = 52;
constexpr u16 kPageFlagMenuFromArgument = 0x200;
constexpr u32 kModeBitDevice = 243;
constexpr u32 kAsetDevice = 220, kAsetDevice2 = 222;
constexpr size_t kRememberedNameMax = 12;

bool Family10() { return g_controlFlags & 0x10; }
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }

// The program folder as a sub-folder of g_programDir ("" none).
const char* SubFolder(const char* folder) {
  // With g_programDir "D:\NC\" and folder "D:\NC\JOB\", the result is "JOB\"; a folder outside
  // g_programDir gives "".
  const size_t n = std::strlen(g_programDir);
  return std::strncmp(folder, g_programDir, n) == 0 ? folder + n : "";
}

// Step 2: the name of the program at the level running (or faulty); the
// column to put the cursor at, or false when there is nothing to open.
bool TakeLevelName(u8 a1, u16* column) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return false;
  // On family 0x28, the current level opens only in operating mode 1 or when field 16 has changed.
  if (Family28() && a1 == kCurrentLevel && sk_GetOperatingMode() != 1 && !scr_IsFieldChanged(16, 0)) return false;
  *column = ch->errorColumn;
  // Without a faulty column, the faulty-block request is refused with message 40, while the
  // current-level request opens at column 0.
  if (*column == kNoColumn) {
    if (a1 == kFaultyBlock) {
      g_inputError = kInputNoFaultyBlock;
      return false;
    }
    *column = 0;
  }
  i32 level = ch->programStack.depth < kProgramLevels ? ch->programStack.depth : kProgramLevels - 1;
  // When the running level belongs to a project, the code walks down to the nearest level without
  // the project flag and puts the cursor at the start.
  if (ch->programStack.levels[level].flags & LF_PROJECT) {
    while (level > 0 && (ch->programStack.levels[level].flags & LF_PROJECT)) --level;
    *column = 0;
  }
  // The level's name becomes the input line, which steps 3 to 7 then treat as typed.
  util_CopyCut(g_inputLine, ch->programStack.levels[level].name, sizeof g_inputLine - 1);
  return g_inputLine[0] != 0;
}

}  // namespace

void sk_NormaliseProgramName(char* name, size_t size) {
  // The digits after the letter become a plain number: "O0012" gives "O12", and a name without
  // digits gives "O0".
  const unsigned long number = std::strtoul(name + 1, nullptr, 10);
  std::snprintf(name, size, "%c%lu", name[0], number);
}

u8 sk_OpenProgram(u8 a1, u8 a2) {
  // 1.
  const bool restartNumbering = a1 & kRestartNumbering;
  if (restartNumbering) {
    g_edKeyUsed = 1;
    g_edNumberNewProgram = 0;
    // Bit 0x80 only requests renumbering; the remaining value picks the request as usual.
    a1 &= u8(~kRestartNumbering);
  }
  // 2.
  u16 column = kNoColumn;
  const bool atLevel = a1 == kFaultyBlock || a1 == kCurrentLevel;
  if (atLevel && !TakeLevelName(a1, &column)) return 0;
  // 3.-4.
  if (!Family10() && util_CheckFileName(g_inputLine, FN_NO_EXTENSION) != FN_OK) {
    g_inputError = kInputBadName;
    return 0;
  }
  // a1 1 to 9 open by program name, which is normalised before the path is built.
  if (a1 >= 1 && a1 <= 9) {
    if (!Family10() && util_CheckFileName(g_inputLine, FN_NO_EXTENSION | FN_PROGRAM_NAME) != FN_OK) {
      g_inputError = kInputBadName;
      return 0;
    }
    sk_NormaliseProgramName(g_inputLine, sizeof g_inputLine);
  }
  // 5.
  char folder[256];
  prg_GetProgramDir(folder, sizeof folder);
  const char* sub = SubFolder(folder);
  char path[sizeof folder + sizeof g_inputLine];
  std::snprintf(path, sizeof path, "%s%s", folder, g_inputLine);
  // A missing file is created empty, except for the level requests 10 and 11. On family 0x10
  // outside operating mode 1 nothing is created and 0 is returned, although new-program numbering
  // has already been set.
  if (!plat::FileExists(path) && a1 < kFaultyBlock) {
    g_edNumberNewProgram = 1;
    if (Family10() && sk_GetOperatingMode() != 1) return 0;
    const int h = plat::lcreat(path);
    if (h >= 0) plat::lclose(h);
    util_CopyCut(g_newProgramPath, path, sizeof g_newProgramPath - 1);
  }
  // 6.
  if (plat::FileExists(path)) {
    ed_SelectProgram(sub, g_inputLine);
    // Renumbering starts the block numbers again from 0 through function 52.
    if (restartNumbering) {
      g_edProgramBuffer.lastBlockNumber = 0;
      sk_Execute(kFunctionWord, 0, 0);
    }
    g_screenUpdate |= SCRUPD_PROGRAM;
    const ChannelRecord* ch = chn_OperatorChannel();
    // For a level request the cursor goes to the reader's current line, moved by the error column.
    if (atLevel && ch && ch->reader.currentLine)
      g_edProgramBuffer.targetPosition = ch->reader.currentLine->fileOffset + (column == kNoColumn ? 0 : column);
  }
  // 7.
  g_inputLine[0] = 0;
  return a2;
}

void sk_PostSelectProgram(const char* name) {
  u8 payload[1 + 4 + sizeof g_inputLine] = {};
  const u32 length = u32(strnlen(name, sizeof g_inputLine - 1));
  // Byte 0 holds the name length plus 4 and bytes 1 to 4 stay zero. "P12" gives a first byte of 7,
  // with the name from byte 5.
  payload[0] = u8(length + 4);
  std::memcpy(payload + 5, name, length);
  key_PostCommand(CMD_SELECT_PROGRAM, payload);
}

namespace {
// The program SELECT PROGRAM asked the channel for; it becomes the selected
// and remembered one only once the channel has it.
char s_askedProgram[kRememberedNameMax + 1] = "";

// Rename, delete, the program chain and a start from the PLC read it.
void RememberSelected(ChannelRecord& ch, const char* name) {
  util_CopyCut(g_selectedProgramName, name, sizeof g_selectedProgramName - 1);
  util_CopyCut(ch.sd.selectedProgram(), name, kRememberedNameMax);
  g_saveRequest = 1;
}

void AskForProgram(const char* name) {
  sk_PostSelectProgram(name);
  util_CopyCut(s_askedProgram, name, kRememberedNameMax);
}
}  // namespace

u8 sk_SelectTypedProgram(u8, u8) {
  // Always returns 0, whether the request was posted or refused.
  if (util_CheckFileName(g_inputLine, FN_NO_EXTENSION) != FN_OK) {
    g_inputError = kInputBadName;
    return 0;
  }
  const ChannelRecord* ch = chn_OperatorChannel();
  // The channel must have state bit 0x02 set, or input message 1 is given.
  if (!ch || !(ch->stateBits & 0x02)) {
    g_inputError = kInputOnlyInReset;
    return 0;
  }
  AskForProgram(g_inputLine);
  g_inputLine[0] = 0;
  return 0;
}

void sk_ResetProgramKeysForTest() { s_askedProgram[0] = 0; }

void sk_TakeSelectedProgram() {
  // The channel has answered once the command queue is empty.
  if (!s_askedProgram[0] || g_cmdQueue.freeBytes != g_cmdQueue.size) return;
  ChannelRecord* ch = chn_OperatorChannel();
  // Taken only with status flag 0x10 and level 0 holding the asked name; either way the request is
  // then forgotten.
  const bool taken = ch && (ch->statusFlags & 0x10) && strcasecmp(ch->programStack.levels[0].name, s_askedProgram) == 0;
  if (taken) RememberSelected(*ch, s_askedProgram);
  s_askedProgram[0] = 0;
}

u8 sk_RequestMenu(u8 a1, u8 a2) {
  u8 target = a2;
  // With page flag 0x200 the menu comes from a1, refused when the device mode is on but the device
  // bytes differ; menu set size 255 shifts it by the header's offset.
  if (g_pageFlags & kPageFlagMenuFromArgument) {
    target = a1;
    if (sk_ModeBit(kModeBitDevice) && (!g_aset || g_aset->bytes[kAsetDevice] != g_aset->bytes[kAsetDevice2])) return 0;
    if (g_fixedScreenHeader[FSH_MENU_SET_SIZE] == 255) target = u8(target + g_fixedScreenHeader[FSH_MENU_OFFSET]);
  }
  if (g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
  scr_DeselectProgram();
  g_pendingMenu = target;
  // The menu is recorded as pending here, with pending soft key 248.
  g_pendingSoftkey = 248;
  return target;
}

// The chain is the first part of the operator channel's program reader: up
// to ten programs run one after the other, started from its first entry.
u8 sk_ProgramChain(u8 a1, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || a1 > 3) return a2;
  ProgramStack& chain = ch->reader.searchTarget;
  // a1 1 starts a new chain from the selected program, and a1 2 from the program in the editor;
  // both clear the rest.
  if (a1 == 1 || a1 == 2) {
    std::memset(&chain, 0, sizeof chain);
    const char* first = a1 == 1 ? ch->sd.selectedProgram() : ed_ProgramBufferName();
    util_CopyCut(chain.levels[0].name, first, sizeof chain.levels[0].name - 1);
    g_screenUpdate |= SCRUPD_SELECTOR;
    return a2;
  }
  u32 count = 0;
  for (; count < kProgramLevels && chain.levels[count].name[0]; ++count) {
    ProgramStackEntry& entry = chain.levels[count];
    if (util_CheckFileName(entry.name, FN_NO_EXTENSION) != FN_OK) {
      g_inputError = kInputBadName;
      return 0;
    }
    // An "L0" entry ends the chain and is itself erased: P1, P2, L0 gives a count of 2 and a depth
    // of 1.
    if (strcasecmp(entry.name, "L0") == 0) {
      entry.name[0] = 0;
      break;
    }
    // A position of -1 marks each entry as not yet read.
    entry.filePosition = -1;
  }
  // An empty chain, or a channel without state bit 0x02, returns 0.
  if (!count || !(ch->stateBits & 0x02)) return 0;
  chain.depth = u16(count - 1);
  chain.levels[0].flags = 1;
  // a1 0 also selects the first entry and restarts; a1 3 only checks and prepares the chain.
  if (a1 == 0) {
    sk_PostSelectProgram(chain.levels[0].name);
    key_PostCommand(CMD_RESTART_PROGRAM, kEmptyPayload);
  }
  return a2;
}

u8 sk_SelectNextProgram(u8, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !(ch->stateBits & 0x02) || !g_programLetter) return a2;
  char folder[256];
  prg_GetProgramDir(folder, sizeof folder);
  // Candidates are files starting with the program letter that pass the program-name check, in the
  // order the listing gives them.
  const std::string pattern = std::string(folder) + g_programLetter + "*";
  std::vector<std::string> names;
  for (const plat::DirEntry& e : plat::ListDirectory(pattern.c_str())) {
    char name[sizeof g_inputLine];
    if (e.isDirectory || e.name.size() >= sizeof name) continue;
    std::strcpy(name, e.name.c_str());
    if (util_CheckFileName(name, FN_NO_EXTENSION | FN_PROGRAM_NAME) == FN_OK) names.push_back(e.name);
  }
  if (names.empty()) return a2;
  // The program after the edited one; after the last comes the first.
  size_t next = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), ed_ProgramBufferName()) == 0) next = (i + 1) % names.size();
  sk_OpenAndSelectProgram(names[next].c_str());
  return a2;
}

bool sk_OpenAndSelectProgram(const char* name) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return false;
  util_CopyCut(g_inputLine, name, sizeof g_inputLine - 1);
  if (!sk_Execute(SK_OPEN_PROGRAM, 0x82, 1)) return false;
  // Just opened, it is remembered at once, as the editor shows it.
  AskForProgram(name);
  // Unlike sk_SelectTypedProgram, this remembers the name at once instead of waiting for
  // sk_TakeSelectedProgram, and it also stores it as the edit program.
  RememberSelected(*ch, name);
  util_CopyCut(ch->sd.editProgram(), name, kRememberedNameMax);
  g_saveRequest = 1;
  return true;
}
