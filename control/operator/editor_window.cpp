// The window of a program file that the editor holds: loading it around a
// target position, moving it when the cursor leaves it, and writing it back.
//
// A save copies the file through a work file beside the program (name +
// ".WRK"): the bytes before the window, the held lines, the bytes after the
// window. Only when the work file is complete and flushed does a rename put
// it in place of the program, so a failure at any step leaves the program as
// it was, and the held lines with their dirty mark, for another try.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/nc/line_reader.h"
#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/screen/screen_definition.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

char g_edLoadedPath[256];
u8 g_edEndOfFile = 0;
i32 g_edFileLength = 0;
i32 g_edLineCount = 0;
i32 g_edCutPosition = -1;
char g_newProgramPath[256];

using namespace chbits;

namespace {

constexpr i32 kReadMax = 181;      // a line is read with a limit of 182 bytes
constexpr u32 kFamily10Max = 114;  // held characters of a line in family 0x10
constexpr i32 kFamily10Long = 116;
constexpr u32 kCopyPiece = 1024;
constexpr u8 kInputSaveRefused = 30;
constexpr u32 kOpMessageRenameFailed = 2;
constexpr u32 kOpMessageLineCut = 51;
constexpr char kCtrlZ = 26;

bool Family10() { return g_controlFlags & 0x10; }
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }
i32 Percent(u8 percent, i32 size) { return i32(i64(percent) * size / 100); }

void ProgramPath(const EditorBuffer& b, char* out, size_t size) {
  std::snprintf(out, size, "%s%s", b.folder, b.name);
}

// Lines from `from` to `to` along `next` (or `previous`), -1 when `to` is
// not reached.
i32 CountTo(const LineNode* from, const LineNode* to, bool forward) {
  i32 n = 0;
  for (const LineNode* l = from; l; l = forward ? l->next : l->previous, ++n)
    if (l == to) return n;
  return -1;
}

LineNode* Step(LineNode* l, i32 n, bool forward) {
  for (; l && n > 0; --n) {
    LineNode* to = forward ? l->next : l->previous;
    if (!to) break;
    l = to;
  }
  return l;
}

void FreeHead(EditorBuffer& b, LineNode*& candidate) {
  LineNode* head = b.head;
  if (head == candidate) candidate = nullptr;
  b.head = head->next;
  b.head->previous = nullptr;
  b.memoryUsed -= i32(std::strlen(head->text)) + kNodeSpare;
  std::free(head);
  b.windowStart = b.head->fileOffset;
}

// One line as the load holds it: the line end removed, a blank and the
// block-end character added. Returns false when the line is dropped.
// `result` becomes -8 when the line cannot be held whole.
struct ReadLine {
  char text[kReadMax + 4];
  i32 length;  // as read, line end included
};

bool HoldText(ReadLine& r, i32* result) {
  const i32 len = r.length;
  char* t = r.text;
  t[len] = 0;
  // NUL bytes would cut the line short when it is written back.
  if (i32(std::strlen(t)) != len) *result = ED_ERR_LINE_TOO_LONG;
  u32 n = u32(std::strlen(t));
  bool marked = false;
  if (n > 0 && t[n - 1] == '\n') {  // CR LF, or a bare LF as written on this system
    t[--n] = 0;
    if (n > 0 && t[n - 1] == '\r') t[--n] = 0;
    marked = true;
  } else if (prg_LastLineTruncated()) {
    *result = ED_ERR_LINE_TOO_LONG;
  }
  if (n > kHeldLineMax) {
    t[n = kHeldLineMax] = 0;
    *result = ED_ERR_LINE_TOO_LONG;
  }
  if (Family10()) {
    prg_StripComments(t);
    n = u32(std::strlen(t));
    if (len >= kFamily10Long) {
      alm_SetMessage(kOpMessageLineCut);
      if (n > kFamily10Max) t[n = kFamily10Max] = 0;
    }
    return u8(t[0]) >= 32;
  }
  // Lines are held as read, not reformatted: a save writes back the whole
  // window, and lines the operator did not touch must stay as they were.
  g_edCommentDepth = 0;
  if (n == 0 || t[n - 1] != ' ') t[n++] = ' ';
  if (marked && g_lineFeedChar) t[n++] = char(g_lineFeedChar);
  t[n] = 0;
  return true;
}

LineNode* NewNode(i32 offset, const char* text) {
  const u32 n = u32(std::strlen(text));
  auto* node = static_cast<LineNode*>(std::malloc(offsetof(LineNode, text) + n + 1));
  if (!node) return nullptr;
  node->fileOffset = offset;
  node->next = nullptr;
  std::memcpy(node->text, text, n + 1);
  return node;
}

void Append(EditorBuffer& b, LineNode* node) {
  node->previous = b.tail;
  if (b.tail) b.tail->next = node;
  else b.head = node;
  b.tail = node;
}

// The save, first: a refused or failed save stops a refill or reload, so
// that moving the window never drops unsaved lines. A refusal gives input
// message 30.
i32 SaveFirst() {
  EditorBuffer& b = *g_curEditBuffer;
  if (b.flags & EDF_DIRTY) g_edLastResult = ed_SaveProgram();
  if (g_edLastResult != 0) return g_edLastResult;
  return (b.flags & EDF_DIRTY) ? kInputSaveRefused : 0;
}

i32 WindowSpan() {
  ed_SetMemoryLimits(ed_ProbeMemory());
  return Percent(g_edWindowPercent, g_edMemSize);
}

i32 Load() {
  g_edLastResult = ed_LoadWindow();
  return g_edLastResult;
}

// ---- Save ---------------------------------------------------------------------------

// The program running in the operator channel, as far as its reader may be
// reading the file: the levels of its program stack.
bool RunningInChannel(const ChannelRecord& ch, const char* name) {
  if (!(ch.stateBits & STATE_RUNNING) || (ch.runFlags & RUN_ALARM_STOP)) return false;
  for (i32 level = ch.programStack.depth; level >= 0; --level) {
    if (level >= i32(kProgramLevels)) continue;
    const ProgramStackEntry& e = ch.programStack.levels[level];
    if (level > 0 && (e.flags & LF_PROJECT)) continue;
    if (std::strcmp(e.name, name) == 0) return true;
  }
  return false;
}

struct Files {
  int in = -1;
  int out = -1;
  ~Files() {
    if (in >= 0) plat::lclose(in);
    if (out >= 0) plat::lclose(out);
  }
};

// Copies `count` bytes (all when -1) from in to out; false on a read or
// write error, or when fewer than `count` bytes were there.
bool CopyBytes(Files& f, i32 count, std::vector<char>& buf) {
  while (count != 0) {
    const u32 piece = count < 0 || count > i32(kCopyPiece) ? kCopyPiece : u32(count);
    const i32 got = plat::lread(f.in, buf.data(), piece);
    if (got < 0) return false;
    if (got == 0) return count < 0;
    if (plat::lwrite(f.out, buf.data(), u32(got)) != got) return false;
    if (count > 0) count -= got;
  }
  return true;
}

// Writes the held lines from the window start; every node gets its new
// offset. Returns the window end, or -1 on a write error.
i32 WriteLines(EditorBuffer& b, int out) {
  i32 pos = b.windowStart;
  for (LineNode* l = b.head; l; l = l->next) {
    l->fileOffset = pos;
    if (!l->text[0]) continue;
    char line[kEditLineSize + 4];
    u32 n = u32(util_CopyCut(line, l->text, kEditLineSize));
    const char* end = g_lineFeedChar ? std::strrchr(line, char(g_lineFeedChar)) : nullptr;
    if (end) n = u32(end - line);
    if (end || !Family28()) {
      line[n++] = '\r';
      line[n++] = '\n';
    }
    if (plat::lwrite(out, line, n) != i32(n)) return -1;
    if (g_edCutPosition != -1 && g_edCutPosition == pos) break;
    pos += i32(n);
  }
  return pos;
}

// Steps 3-11: the work file, complete and flushed; -1 or -2 on failure.
i32 WriteWorkFile(EditorBuffer& b, const char* path, const char* work) {
  // 3.
  plat::DeleteFile(work);
  Files f;
  f.out = plat::lcreat(work);
  if (f.out < 0) return ED_ERR_FILE;
  // 4.
  f.in = plat::lopen(path, plat::OF_READ);
  if (f.in < 0) return ED_ERR_FILE;
  // 5.
  std::vector<char> buf;
  buf.resize(kCopyPiece);
  // 6. The bytes before the window.
  if (!CopyBytes(f, b.windowStart, buf)) return ED_ERR_FILE;
  // 7. Past the old window.
  for (i32 left = b.windowEnd - b.windowStart; left > 0;) {
    const i32 got = plat::lread(f.in, buf.data(), u32(left > i32(kCopyPiece) ? kCopyPiece : left));
    if (got < 0 || (got == 0 && b.windowStart != 0)) return ED_ERR_FILE;
    if (got == 0) break;
    left -= got;
  }
  // 8.-9.
  const i32 end = WriteLines(b, f.out);
  if (end < 0) return ED_ERR_FILE;
  // 10. The bytes after the window.
  if (g_edCutPosition == -1 && !CopyBytes(f, -1, buf)) return ED_ERR_FILE;
  // 11.
  if (plat::lflush(f.out) != 0) return ED_ERR_FILE;
  const int out = f.out;
  f.out = -1;
  if (plat::lclose(out) != 0) return ED_ERR_FILE;
  b.windowEnd = end;
  return 0;
}

}  // namespace

i32 ed_FileLength() {
  const EditorBuffer& b = *g_curEditBuffer;
  char path[300];
  ProgramPath(b, path, sizeof path);
  const i64 size = plat::FileSize(path);
  return size < 0 ? 0 : i32(size);
}

i32 ed_LoadWindow() {
  EditorBuffer& b = *g_curEditBuffer;
  // 1.
  if (!b.name[0]) return 0;
  char path[300];
  ProgramPath(b, path, sizeof path);
  const bool newProgram = std::strcmp(path, g_edLoadedPath) != 0;
  if (newProgram) b.windowStart = b.windowEnd = 0;
  // 2. The screen position of the cursor, to keep it.
  i32 above = -1, below = -1;
  if (!newProgram && b.cursor) {
    above = CountTo(b.cursor, b.firstVisible, false);
    below = CountTo(b.cursor, b.lastVisible, true);
  }
  util_CopyCut(g_edLoadedPath, path, sizeof g_edLoadedPath - 1);
  // 3. Lines held: only remember where the cursor stands.
  if (b.cursor && b.targetPosition == 0 && (b.windowStart || b.windowEnd)) {
    b.targetPosition = b.cursor->fileOffset + b.cursorColumn;
    return 0;
  }
  // 4.
  ed_SetMemoryLimits(ed_ProbeMemory());
  if (g_edLimitPercent == 255) {
    g_edLoadedPath[0] = 0;
    return ED_ERR_NO_MEMORY;
  }
  const i32 size = g_edMemSize;
  const i32 span = Percent(g_edWindowPercent, size);
  // 5.
  if (!b.windowStart && !b.windowEnd) b.windowEnd = span;
  // 7. (the file is opened first: step 6 reads from it)
  ed_FreeLines();
  g_edEndOfFile = 0;
  const int h = prg_OpenTextFile(path);
  if (h < 0) return 0;
  ReadLine r;
  // 6. A target beyond the window: a window that begins at a line start.
  if (b.targetPosition >= b.windowEnd) {
    i32 start = b.targetPosition - i32(i64(g_edWindowPercent) * size / 3) / 100;
    if (start < 0) {
      start = 0;
    } else if (prg_SeekTextFile(h, start, 0) >= 0) {
      const i32 skipped = prg_ReadTextLine(r.text, kReadMax, h);
      if (skipped > 0) start += skipped;
    }
    b.windowStart = start;
    b.windowEnd = start + span;
    above = below = -1;
  }
  prg_SeekTextFile(h, b.windowStart, 0);
  // 8.
  i32 result = 0;
  i32 pos = b.windowStart;
  i32 lastLength = 0;
  LineNode* candidate = nullptr;
  for (bool atEnd = false; !atEnd;) {
    r.length = prg_ReadTextLine(r.text, kReadMax, h);
    // 8.1
    if (r.length <= 0) {
      if (pos != 0 && pos != g_edFileLength && pos > b.windowEnd) break;
      g_edEndOfFile = 1;
      atEnd = true;
      r.text[0] = 0;
      r.length = 0;
    } else {
      // 8.2 An end-of-file mark ends nothing here; its bytes count.
      if (r.text[0] == kCtrlZ) {
        pos += r.length;
        continue;
      }
      // 8.3-8.5, 8.7
      if (!HoldText(r, &result)) {
        pos += r.length;
        continue;
      }
    }
    // 8.8
    if (pos < b.windowStart || pos > b.windowEnd) break;
    // 8.9
    LineNode* node = NewNode(pos, r.text);
    if (!node) {
      result = ED_ERR_MEMORY;
      break;
    }
    b.memoryUsed += i32(std::strlen(r.text)) + kNodeSpare;
    // 8.10 Over the window's memory: drop lines above the target, or stop.
    bool last = false;
    if (b.memoryUsed > span && b.head) {
      const bool dropHead =
          pos <= b.targetPosition || (candidate && candidate->fileOffset - b.head->fileOffset > pos - candidate->fileOffset);
      if (dropHead) {
        while (b.memoryUsed > span && b.head && b.head->next) FreeHead(b, candidate);
      } else {
        last = true;
      }
    }
    // 8.11
    Append(b, node);
    if (pos <= b.targetPosition || !candidate) {
      candidate = node;
      b.cursorColumn = b.targetPosition - pos;
    }
    // 8.12
    pos += r.length;
    lastLength = r.length;
    if (last) break;
  }
  // 9.
  if (b.tail) b.windowEnd = b.tail->fileOffset + lastLength;
  // 10.
  if (pos < b.targetPosition || !candidate) candidate = b.head;
  b.cursor = b.firstVisible = b.lastVisible = candidate;
  if (candidate && (b.cursorColumn < 0 || b.cursorColumn > i32(std::strlen(candidate->text)))) b.cursorColumn = 0;
  if (!candidate) b.cursorColumn = 0;
  b.targetPosition = 0;
  if (above > 0) b.firstVisible = Step(b.firstVisible, above, false);
  if (below > 0) b.lastVisible = Step(b.lastVisible, below, true);
  // 11.
  g_edLineCount = 0;
  for (const LineNode* l = b.head; l; l = l->next) ++g_edLineCount;
  b.flags |= EDF_REDRAW;
  // 12. A new program.
  if (newProgram) {
    g_edKeyUsed = 1;
    if (Family28() && !g_edNumberNewProgram && b.cursor && !b.cursor->text[0]) g_edNumberNewProgram = 1;
    if (g_edNumberNewProgram && std::strcmp(path, g_newProgramPath) == 0) {
      b.lastBlockNumber = 0;
      ed_NumberFirstLine();
      if (!Family10()) g_edNumberNewProgram = 0;
    }
  }
  // 13.
  prg_CloseTextFile(h);
  return result;
}

i32 ed_SaveProgram() {
  // 1.
  EditorBuffer* pb = g_curEditBuffer;
  if (!pb || !pb->name[0] || !(pb->flags & EDF_DIRTY)) return 0;
  EditorBuffer& b = *pb;
  ChannelRecord* ch = chn_OperatorChannel();
  // 2. Never under the reader of a running program.
  if (ch && RunningInChannel(*ch, b.name)) {
    g_inputError = kInputSaveRefused;
    (void)ed_LoadWindow();
    return 0;
  }
  char path[300], work[310];
  ProgramPath(b, path, sizeof path);
  std::snprintf(work, sizeof work, "%s.WRK", path);
  // 3.-11.
  const i32 r = WriteWorkFile(b, path, work);
  if (r != 0) {
    plat::DeleteFile(work);
    return r;
  }
  // 12. A selected program is let go while its file is replaced.
  bool reselect = false;
  if (ch && (ch->statusFlags & STATUS_PROGRAM_SELECTED) && std::strcmp(ch->programStack.levels[0].name, b.name) == 0) {
    g_kernelChannel = ch;
    g_kernelChannelIndex = g_panelChannelIndex;
    prg_DeselectProgram();
    reselect = !(ch->runFlags & RUN_ALARM_STOP);
  }
  // 13. One rename: the old program stays whole until the new one replaces it.
  const bool replaced = plat::RenameOver(work, path);
  if (!replaced) alm_SetMessage(kOpMessageRenameFailed);
  // 14.
  if (reselect) prg_SelectProgram(0, b.name, u16(std::strlen(b.name)));
  if (!replaced) return ED_ERR_FILE;
  // 15.
  b.flags &= u16(~EDF_DIRTY);
  return 0;
}

i32 ed_RefillBackward() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = SaveFirst()) return r;
  if (b.windowStart == 0 || !b.cursor) return 0;
  b.targetPosition = b.cursor->fileOffset;
  const LineNode* third = Step(b.head, g_edLineCount / 3, true);
  b.windowEnd = third ? third->fileOffset : b.windowEnd;
  b.windowStart = b.windowEnd - WindowSpan();
  if (b.windowStart < 0) b.windowStart = 0;
  return Load();
}

i32 ed_RefillForward() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = SaveFirst()) return r;
  if (g_edEndOfFile || !b.cursor) return 0;
  b.targetPosition = b.cursor->fileOffset;
  const LineNode* third = Step(b.tail, g_edLineCount / 3, false);
  b.windowStart = third ? third->fileOffset : b.windowStart;
  b.windowEnd = b.windowStart + WindowSpan();
  if (b.targetPosition > b.windowEnd) b.targetPosition = b.windowEnd;
  return Load();
}

i32 ed_ReloadAtStart() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = SaveFirst()) return r;
  if (b.windowStart == 0) return 0;
  b.targetPosition = 0;
  ed_FreeLines();
  b.windowStart = 0;
  b.windowEnd = WindowSpan();
  return Load();
}

i32 ed_ReloadAtEnd() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = SaveFirst()) return r;
  g_edFileLength = ed_FileLength();
  if (b.windowEnd == g_edFileLength) return 0;
  b.targetPosition = g_edFileLength;
  b.windowStart = g_edFileLength - WindowSpan();
  if (b.windowStart < 0) b.windowStart = 0;
  b.windowEnd = g_edFileLength;
  return Load();
}
