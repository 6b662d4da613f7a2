#include "control/operator/cycle_softkeys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/nc/rparam.h"
#include "control/operator/editor.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_definition.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "platform/sys/files.h"

f64 g_savedParams[kSavedParams];
i16 g_savedParamIndex = -1;

namespace {

constexpr u8 INPUT_NOT_IN_RESET = 30;
constexpr u32 OPMSG_CYCLE_FAILED = 40;
constexpr u16 STATE_RESET = 0x02;
constexpr u32 kCycleLineMax = 180;
constexpr u32 kQueueSlots = 3;

std::FILE* g_cycleFile = nullptr;

void CloseCycleFile() {
  if (g_cycleFile) std::fclose(g_cycleFile);
  g_cycleFile = nullptr;
}

// The saved copy goes back when the key leads away from the cycle's menu.
u8 Leave(u8 a2, u8 result) {
  if (a2 != sk_CurrentMenuId()) sk_RestoreParameters();
  return result;
}

u8 Fail(u8 a2) {
  CloseCycleFile();
  g_pendingSoftkey = 0;
  return Leave(a2, 0);
}

enum class Read { Line, End, TooLong };

// One line without its line end; a line longer than the file format allows
// is refused rather than cut into a different block.
Read ReadLine(char* line) {
  if (!std::fgets(line, kCycleLineMax + 3, g_cycleFile)) return Read::End;
  size_t n = std::strlen(line);
  const bool whole = (n > 0 && line[n - 1] == '\n') || std::feof(g_cycleFile);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  return whole && n <= kCycleLineMax ? Read::Line : Read::TooLong;
}

void TrimEnd(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && u8(line[n - 1]) < u8('!')) line[--n] = 0;
}

// A block number and the blanks behind it are the editor's to give.
void DropBlockNumber(char* line) {
  if (line[0] != 'N') return;
  const char* rest = std::strchr(line, ' ');
  if (!rest) rest = line + std::strlen(line);
  while (*rest == ' ') ++rest;
  std::memmove(line, rest, std::strlen(rest) + 1);
}

// Step 2.6: the line with the block end takes the next free queue slot;
// false when the block grew too long for it.
bool Queue(const char* line, u32& slot) {
  const size_t n = std::strlen(line);
  if (n == 0) return true;
  if (n + 2 > sizeof g_edPendingLines[slot]) return false;
  std::memcpy(g_edPendingLines[slot], line, n);
  g_edPendingLines[slot][n] = char(g_lineFeedChar);
  g_edPendingLines[slot][n + 1] = 0;
  ++slot;
  return true;
}

// Step 2.1.
u8 EndOfFile(u8 a2) {
  CloseCycleFile();
  g_pendingSoftkey = 0;
  if (a2 != sk_CurrentMenuId()) return Leave(a2, a2);
  if (g_savedParamIndex >= 0)
    for (u32 i = 0; i < kSavedParams; ++i) par_SetParam(g_panelChannelIndex, u32(g_savedParamIndex) + i, UNDEFINED_PARAM);
  g_screenUpdate |= SCRUPD_SELECTOR;
  return a2;
}

// Step 2: up to three lines into the editor's input queue.
u8 FeedLines(u8 a2) {
  u32 slot = 0;
  while (slot < kQueueSlots) {
    char line[kParTextMax + 1];
    const Read read = ReadLine(line);
    if (read == Read::End) return EndOfFile(a2);
    if (read == Read::TooLong) {
      alm_SetMessage(OPMSG_CYCLE_FAILED);
      return Fail(a2);
    }
    TrimEnd(line);
    if (line[0] != '@') {
      if (char* comment = std::strchr(line, '(')) *comment = 0;
      if (!par_ProcessBlock(line, g_panelChannelIndex)) {
        g_edPendingLines[slot][0] = 0;
        const u16 error = par_TakeError(g_panelChannelIndex);
        if (error > 0 && error < 256) g_inputError = u8(error);
        else alm_SetMessage(OPMSG_CYCLE_FAILED);
        return Fail(a2);
      }
    }
    DropBlockNumber(line);
    if (!Queue(line, slot)) {
      alm_SetMessage(OPMSG_CYCLE_FAILED);
      return Fail(a2);
    }
  }
  return a2;
}

std::string CycleFilePath(u8 n) {
  char name[16];
  std::snprintf(name, sizeof name, "BFM%03u", unsigned(n));
  return std::string(g_projectDir ? g_projectDir : "") + name;
}

}  // namespace

u8 sk_SaveParams(u8 k, u8 a2) {
  sk_RestoreParameters();
  g_savedParamIndex = k;
  for (u32 i = 0; i < kSavedParams; ++i) {
    g_savedParams[i] = par_GetParam(g_panelChannelIndex, k + i);
    par_SetParam(g_panelChannelIndex, k + i, UNDEFINED_PARAM);
  }
  return a2;
}

i32 sk_RestoreParameters() {
  if (g_savedParamIndex < 0) return -1;
  for (u32 i = 0; i < kSavedParams; ++i) par_SetParam(g_panelChannelIndex, u32(g_savedParamIndex) + i, g_savedParams[i]);
  g_savedParamIndex = -1;
  // A save while the copy was out wrote the blanks; the values go back too.
  g_saveRequest = 1;
  return 0;
}

u8 sk_RunCycleFile(u8 n, u8 a2) {
  // 1.
  if (g_pendingSoftkey != SK_CYCLE_FILE) {
    const ChannelRecord* ch = chn_OperatorChannel();
    if (!ch || !(ch->stateBits & STATE_RESET)) {
      g_inputError = INPUT_NOT_IN_RESET;
      return Leave(a2, 0);
    }
    CloseCycleFile();
    g_cycleFile = plat::fopen(CycleFilePath(n).c_str(), "rb");
    if (!g_cycleFile) {
      alm_SetMessage(OPMSG_CYCLE_FAILED);
      return Leave(a2, 0);
    }
    g_pendingSoftkey = SK_CYCLE_FILE;
    (void)par_ProcessBlock(nullptr, g_panelChannelIndex);
  }
  // 2.-3.
  if (!g_cycleFile) {
    g_pendingSoftkey = 0;
    return 0;
  }
  return FeedLines(a2);
}

void sk_ResetCycleFilesForTest() {
  CloseCycleFile();
  g_savedParamIndex = -1;
  std::memset(g_savedParams, 0, sizeof g_savedParams);
}
