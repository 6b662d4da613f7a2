// The editor's soft-key functions: the next block number proposed, the
// cursor to the program start, the search of a typed block number or word,
// and the block functions: a part of the program marked by soft keys and
// copied, cut or merged, a program copied or moved, to or from the program
// whose number the operator types into the command line's tail.
#include "control/operator/editor_softkeys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

u8 g_edMarkMode = 0;

namespace {

constexpr u8 kRefused = 255;
constexpr u8 kInputFailed = 52, kInputBadMark = 51, kInputTargetExists = 34, kInputLineTooLong = 11;
constexpr u8 kOpenRenumbered = 0x82;
constexpr u32 kLineSize = sizeof g_edCopyTargetLine;

enum EditBlock : u8 {
  EB_MARK_START,
  EB_MARK_END,
  EB_MARK_END_AT_LAST,
  EB_MARK_START_AT_LAST,
  EB_COPY_MARKED,
  EB_CUT_MARKED,
  EB_MERGE,
  EB_COPY_PROGRAM,
  EB_MOVE_PROGRAM,
};

EditorBuffer& P() { return g_edProgramBuffer; }

bool InReset() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->stateBits & 0x02);
}

// The function word without the blanks its table entry may end with.
std::string Word(u8 w) {
  std::string s(g_functionWords[w & 15], strnlen(g_functionWords[w & 15], sizeof g_functionWords[0]));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Line() { return std::string(g_edCopyTargetLine, strnlen(g_edCopyTargetLine, kLineSize)); }
void SetLine(const std::string& s) {
  util_CopyCut(g_edCopyTargetLine, s.c_str(), kLineSize - 1);
  g_screenUpdate |= SCRUPD_TEXT_LINE;
}

void ClearMarks() {
  EditorBuffer& b = P();
  b.markStartLine = b.markEndLine = nullptr;
  b.markStart = b.markEnd = 0;
}

// The cursor on the program word that begins the file: no mark there.
bool OnProgramWord() {
  const EditorBuffer& b = P();
  return b.cursor && b.cursor->fileOffset == 0 && b.cursorColumn == 0 && b.name[0] &&
         b.cursor->text[0] == ed_ProgramLetter(b.name);
}

// The file position behind the word at the cursor and the character that
// follows it in the file, a line end excepted; on the block end, the
// position behind the line's end in the file.
i32 BehindCursorWord() {
  const LineNode& l = *P().cursor;
  const char* t = l.text;
  const size_t length = std::strlen(t);
  size_t end = std::min<size_t>(size_t(std::max(P().cursorColumn, 0)), length);
  if (g_lineFeedChar && end + 1 == length && t[end] == char(g_lineFeedChar)) return l.fileOffset + ed_LineFileBytes(l);
  while (end < length && t[end] != ' ') ++end;
  const i32 text = l.fileLength > 0 ? l.fileLength - l.fileLineEnd : i32(length);
  return l.fileOffset + std::min(i32(end) + 1, text);
}

i32 EndOfHeldLines() {
  const LineNode* tail = P().tail;
  return tail->fileOffset + i32(std::strlen(tail->text));
}

u8 Mark(u8 a1) {
  EditorBuffer& b = P();
  if (!b.cursor) return kRefused;
  if ((a1 == EB_MARK_START || a1 == EB_MARK_END) && OnProgramWord()) {
    g_inputError = kInputBadMark;
    return kRefused;
  }
  switch (a1) {
    case EB_MARK_START:
      b.markStartLine = b.cursor;
      b.markStart = b.cursor->fileOffset + b.cursorColumn;
      break;
    case EB_MARK_END:
      b.markEndLine = b.cursor;
      b.markEnd = BehindCursorWord();
      break;
    case EB_MARK_END_AT_LAST:
      b.markEndLine = b.tail;
      b.markEnd = EndOfHeldLines();
      break;
    default:
      b.markStartLine = b.tail;
      b.markStart = EndOfHeldLines();
      break;
  }
  return 0;
}

// Opens `name` in the editor; with `select` it is also selected and
// becomes the remembered selected and edited program.
void OpenProgram(const char* name, bool select) {
  if (select) {
    (void)sk_OpenAndSelectProgram(name);
    return;
  }
  const u8 shown = g_inputError;
  util_CopyCut(g_inputLine, name, sizeof g_inputLine - 1);
  sk_Execute(SK_OPEN_PROGRAM, kOpenRenumbered, 1);
  g_inputLine[0] = 0;
  // The edited program reopened: its name is no operator input, and a
  // refusal of it (a name that is no program number) shows nothing.
  g_inputError = shown;
}

// A moved program is left holding only its program word; never while the
// channel may be reading it.
bool EmptyFormer(const char* former) {
  if (!InReset()) return false;
  EditorBuffer& b = P();
  util_CopyCut(b.targetName, former, sizeof b.targetName - 1);
  plat::DeleteFile((std::string(b.folder) + former).c_str());
  return ed_CreateProgram() == 0;
}

u8 InputMessageOf(i32 result) {
  switch (result) {
    case -2: return kInputBadMark;
    case -3: return kInputTargetExists;
    case ED_ERR_LINE_TOO_LONG: return kInputLineTooLong;
    default: return kInputFailed;
  }
}

u8 RunFileOperation(u8 a1) {
  EditorBuffer& b = P();
  i32 r = 0;
  switch (a1) {
    case EB_COPY_MARKED: r = ed_CopyMarkedBlock(); break;
    case EB_CUT_MARKED: r = ed_CutMarkedBlock(); break;
    case EB_MERGE: r = ed_MergeProgram(); break;
    default: r = ed_CopyProgram(); break;
  }
  if (r < 0) {
    g_inputError = InputMessageOf(r);
    return 0;
  }
  char former[kEdNameSize];
  util_CopyCut(former, b.name, sizeof former - 1);
  if (a1 == EB_MERGE) {
    OpenProgram(former, false);
    return 0;
  }
  char target[kEdNameSize];
  util_CopyCut(target, b.targetName, sizeof target - 1);
  OpenProgram(target, true);
  if (a1 == EB_MOVE_PROGRAM && !EmptyFormer(former)) g_inputError = kInputFailed;
  return 0;
}

// The line's tail: the last function word and the target number typed into it.
void Tail(std::string& line) {
  g_edCopyTargetNumber = 0;
  char number[8];
  std::snprintf(number, sizeof number, " %04d", int(g_edCopyTargetNumber));
  line += Word(11) + number;
  g_edMarkMode = 1;
}

}  // namespace

u8 sk_NextBlockNumber(u8 step, u8) {
  // A step of 0 gives no number to propose.
  if (step == 0) return 0;
  EditorBuffer& b = P();
  b.lastBlockNumber = step * (b.lastBlockNumber / step + 1);
  std::snprintf(g_edPendingLines[0], sizeof g_edPendingLines[0], "N%04u", unsigned(b.lastBlockNumber));
  return 0;
}

u8 sk_EditorTop(u8 a1, u8 a2) {
  if (a1 != 1 || !InReset()) return a2;
  g_curEditBuffer = &g_edProgramBuffer;
  if (ed_CursorToStart() < 0) ed_LatchError(ED_ERR_FILE);
  return a2;
}

u8 sk_EditorSearch(u8 a1, u8 a2) {
  if (a1 != 1 || !InReset()) return a2;
  g_curEditBuffer = &g_edProgramBuffer;
  const i32 r = ed_Search();
  if (r > 0) g_inputError = u8(r);
  return a2;
}

u8 sk_EditBlock(u8 a1, u8 a2) {
  g_curEditBuffer = &g_edProgramBuffer;
  ed_SaveProgram();
  if (a1 <= EB_MARK_START_AT_LAST) return Mark(a1) == kRefused ? kRefused : a2;
  if (a1 > EB_MOVE_PROGRAM) return a2;
  const u8 result = RunFileOperation(a1);
  ClearMarks();
  g_edMarkMode = 0;
  return result ? result : a2;
}

u8 sk_FunctionWord(u8 w, u8 a2) {
  const EditorBuffer& b = P();
  std::string line = Line();
  const std::string word = Word(w) + " ";
  switch (w) {
    case 0:
      if (g_keyState == KEY_F1 || g_keyState == KEY_F12) return a2;
      ClearMarks();
      g_edMarkMode = 0;
      SetLine("");
      return a2;
    case 1:
    case 2:
    case 3:
    case 4:
      ClearMarks();
      SetLine(word);
      return a2;
    case 5:
      line += word;
      Tail(line);
      break;
    case 6: {
      const bool hadStart = b.markStartLine;
      if (sk_EditBlock(EB_MARK_START, a2) == kRefused) return 0;
      if (b.markEndLine) {
        // The start set after the end: its word goes where the end's was.
        const size_t blank = line.find(' ');
        if (blank != std::string::npos && line.size() - blank - 1 > word.size())
          line.replace(blank + 1, word.size(), word);
        Tail(line);
      } else if (!hadStart) {
        line += word;
      }
      break;
    }
    case 7:
    case 8:
      if (sk_EditBlock(w == 7 ? EB_MARK_END : EB_MARK_END_AT_LAST, a2) == kRefused) return 0;
      if (b.markStartLine) {
        line += word;
        Tail(line);
      } else {
        if (b.markEndLine) {
          const size_t blank = line.find(' ');
          if (blank != std::string::npos) line.resize(blank + 1);
        }
        line += std::string(Word(6).size() + 1, ' ') + word;
      }
      break;
    case 9:
    case 10:
      if (sk_EditBlock(w == 9 ? EB_MARK_START : EB_MARK_START_AT_LAST, a2) == kRefused) return 0;
      line += word;
      Tail(line);
      break;
    default: return a2;
  }
  SetLine(line);
  if (w >= 6 && w <= 8 && !(b.markStartLine && b.markEndLine)) return 0;
  return a2;
}
