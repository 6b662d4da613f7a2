// The window of a program file that the editor holds: loading it around a
// target position, moving it when the cursor leaves it, and writing it back.
//
// A save copies the file through a work file beside the program (name +
// ".WRK"): the bytes before the window, the held lines, the bytes after the
// window. Only when the work file is complete and flushed does a rename put
// it in place of the program, so a failure at any step leaves the program as
// it was, and the held lines with their dirty mark, for another try.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
constexpr u32 kOpMessageRenameFailed = 1;  // the file error's message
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
  u8 lineEnd;  // bytes of the line end: 0, 1 (LF) or 2 (CR LF)
};

bool HoldText(ReadLine& r, i32* result) {
  const i32 len = r.length;
  char* t = r.text;
  t[len] = 0;
  // NUL bytes would cut the line short when it is written back.
  if (i32(std::strlen(t)) != len) *result = ED_ERR_LINE_TOO_LONG;
  u32 n = u32(std::strlen(t));
  bool marked = false;
  r.lineEnd = 0;
  if (n > 0 && t[n - 1] == '\n') {  // CR LF, or a bare LF as written on this system
    t[--n] = 0;
    r.lineEnd = 1;
    if (n > 0 && t[n - 1] == '\r') {
      t[--n] = 0;
      r.lineEnd = 2;
    }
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

LineNode* NewNode(i32 offset, const ReadLine& r) {
  const char* text = r.text;
  const u32 n = u32(std::strlen(text));
  auto* node = static_cast<LineNode*>(std::malloc(offsetof(LineNode, text) + n + 1));
  if (!node) return nullptr;
  node->fileOffset = offset;
  node->fileLength = r.length;
  node->fileLineEnd = r.lineEnd;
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

// Where a held line stands in the work file, taken over by the node only
// once the work file has replaced the program.
struct Placed {
  LineNode* line;
  i32 offset, length;
  u8 lineEnd;
};

// The bytes of a held line in the file. An unchanged line still inside the
// old window is written back as it was read; any other in the editor's
// layout: its text without the block end that closes it, and CR LF (in
// family 2+8 only where that block end stood).
std::string FileBytes(const LineNode& l, i32 windowStart, const std::vector<char>& old, u8* lineEnd) {
  const i64 from = i64(l.fileOffset) - windowStart;
  if (l.fileLength > 0 && from >= 0 && from + l.fileLength <= i64(old.size())) {
    *lineEnd = l.fileLineEnd;
    return std::string(old.data() + from, size_t(l.fileLength));
  }
  std::string t(l.text, std::min<size_t>(std::strlen(l.text), kEditLineSize));
  const bool closed = g_lineFeedChar && !t.empty() && t.back() == char(g_lineFeedChar);
  if (closed) t.pop_back();
  *lineEnd = 0;
  if (closed || !Family28()) {
    t += "\r\n";
    *lineEnd = 2;
  }
  return t;
}

// Writes the held lines from the window start. Returns the window end, or
// -1 on a write error; `placed` gets where each line went.
i32 WriteLines(EditorBuffer& b, int out, const std::vector<char>& old, std::vector<Placed>& placed) {
  i32 pos = b.windowStart;
  for (LineNode* l = b.head; l; l = l->next) {
    if (!l->text[0]) {
      placed.push_back({l, pos, 0, 0});
      continue;
    }
    u8 lineEnd = 0;
    const std::string bytes = FileBytes(*l, b.windowStart, old, &lineEnd);
    const i32 n = i32(bytes.size());
    if (plat::lwrite(out, bytes.data(), u32(n)) != n) return -1;
    placed.push_back({l, pos, n, lineEnd});
    if (g_edCutPosition != -1 && g_edCutPosition == pos) break;
    pos += n;
  }
  return pos;
}

// The old window's bytes (step 7); false on a read error, or when the file
// ends at the window start although that lies inside the file.
bool ReadOldWindow(const EditorBuffer& b, int in, std::vector<char>& old) {
  old.resize(size_t(std::max(b.windowEnd - b.windowStart, 0)));
  size_t got = 0;
  while (got < old.size()) {
    const u32 piece = u32(std::min<size_t>(old.size() - got, kCopyPiece));
    const i32 n = plat::lread(in, old.data() + got, piece);
    if (n < 0 || (n == 0 && b.windowStart != 0)) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  old.resize(got);
  return true;
}

// Steps 3-11: the work file, complete and flushed; -1 or -2 on failure.
i32 WriteWorkFile(EditorBuffer& b, const char* path, const char* work, std::vector<Placed>& placed) {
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
  // 7. The old window, kept for the lines written back unchanged.
  std::vector<char> old;
  if (!ReadOldWindow(b, f.in, old)) return ED_ERR_FILE;
  // 8.-9.
  const i32 end = WriteLines(b, f.out, old, placed);
  if (end < 0) return ED_ERR_FILE;
  // 10. The bytes after the window.
  if (g_edCutPosition == -1 && !CopyBytes(f, -1, buf)) return ED_ERR_FILE;
  // 11.
  if (plat::lflush(f.out) != 0) return ED_ERR_FILE;
  const int out = f.out;
  f.out = -1;
  if (plat::lclose(out) != 0) return ED_ERR_FILE;
  placed.push_back({nullptr, end, 0, 0});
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
    b.readOnlyError = ED_ERR_NO_MEMORY;
    return ED_ERR_NO_MEMORY;
  }
  const i32 size = g_edMemSize;
  const i32 span = Percent(g_edWindowPercent, size);
  // 5.
  if (!b.windowStart && !b.windowEnd) b.windowEnd = span;
  // 7. (the file is opened first: step 6 reads from it) Lines of another
  // program held until now are nothing this one has to write.
  ed_FreeLines();
  if (newProgram) b.flags &= u16(~EDF_DIRTY);
  b.readOnlyError = 0;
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
      r.lineEnd = 0;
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
    LineNode* node = NewNode(pos, r);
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
  // 13. What could not be held as it is stays unchanged on screen and disk.
  prg_CloseTextFile(h);
  b.readOnlyError = result;
  if (result == 0) ed_ClearLatchedError();
  return result;
}

i32 ed_SaveProgram() {
  // 1.
  EditorBuffer* pb = g_curEditBuffer;
  if (!pb || !pb->name[0] || !(pb->flags & EDF_DIRTY)) return 0;
  EditorBuffer& b = *pb;
  char path[300], work[310];
  ProgramPath(b, path, sizeof path);
  // Held lines go only into the file they were read from, and only when
  // the load held that file as it is.
  if (b.readOnlyError || std::strcmp(path, g_edLoadedPath) != 0) {
    b.flags &= u16(~EDF_DIRTY);
    return 0;
  }
  ChannelRecord* ch = chn_OperatorChannel();
  // 2. Never under the reader of a running program.
  if (ch && RunningInChannel(*ch, b.name)) {
    g_inputError = kInputSaveRefused;
    (void)ed_LoadWindow();
    return 0;
  }
  std::snprintf(work, sizeof work, "%s.WRK", path);
  // 3.-11.
  std::vector<Placed> placed;
  const i32 r = WriteWorkFile(b, path, work, placed);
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
  // 15. The lines now stand where the work file put them.
  for (const Placed& p : placed) {
    if (!p.line) {
      b.windowEnd = p.offset;
      continue;
    }
    p.line->fileOffset = p.offset;
    p.line->fileLength = p.length;
    p.line->fileLineEnd = p.lineEnd;
  }
  b.flags &= u16(~EDF_DIRTY);
  ed_ClearLatchedError();
  return 0;
}

// A refused or failed save stops a refill or reload, so that moving the
// window never drops unsaved lines.
i32 ed_SaveFirst() {
  EditorBuffer& b = *g_curEditBuffer;
  if (b.flags & EDF_DIRTY) g_edLastResult = ed_SaveProgram();
  if (g_edLastResult != 0) return g_edLastResult;
  return (b.flags & EDF_DIRTY) ? kInputSaveRefused : 0;
}

i32 ed_RefillBackward() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = ed_SaveFirst()) return r;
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
  if (const i32 r = ed_SaveFirst()) return r;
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
  if (const i32 r = ed_SaveFirst()) return r;
  if (b.windowStart == 0) return 0;
  b.targetPosition = 0;
  ed_FreeLines();
  b.windowStart = 0;
  b.windowEnd = WindowSpan();
  return Load();
}

i32 ed_ReloadAtEnd() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = ed_SaveFirst()) return r;
  g_edFileLength = ed_FileLength();
  if (b.windowEnd == g_edFileLength) return 0;
  b.targetPosition = g_edFileLength;
  b.windowStart = g_edFileLength - WindowSpan();
  if (b.windowStart < 0) b.windowStart = 0;
  b.windowEnd = g_edFileLength;
  return Load();
}
