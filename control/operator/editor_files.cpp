// Whole programs and marked parts of the edited one: copy the program to
// another number, write the marked part into a new program, cut it out,
// merge another program in at the mark, create an empty program. The other
// program is named by the channel's program letter and g_edCopyTargetNumber
// and lies in the edited program's folder.
//
// A target that exists already is never overwritten: the copy is refused
// with input message 34. New files are written whole through a temporary
// file, so a failure leaves no half-written program behind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/line_reader.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_definition.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

namespace {

constexpr i32 kFailed = -1, kBadMark = -2, kExists = -3;
constexpr u8 kInputTargetExists = 34;
constexpr i32 kReadMax = 181;

EditorBuffer& B() { return *g_curEditBuffer; }

char Letter() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && ch->md.progLetter() != 255 ? char(ch->md.progLetter()) : 0;
}

std::string PathOf(const char* name) { return std::string(B().folder) + name; }

// The target's name into targetName; false when it is the edited program.
bool BuildTarget() {
  EditorBuffer& b = B();
  std::snprintf(b.targetName, sizeof b.targetName, "%c%d", Letter() ? Letter() : 'O', int(g_edCopyTargetNumber));
  return std::strcmp(b.targetName, b.name) != 0;
}

// The program word that begins a program file: letter and four digits.
std::string ProgramWord(const char* name) {
  char word[16];
  std::snprintf(word, sizeof word, "%c%04d ", ed_ProgramLetter(name), int(std::strtol(name + 1, nullptr, 10)));
  return word;
}

// Step 1 of every operation: the edited program saved; a refused save
// counts as a failure too.
bool Saved() {
  EditorBuffer& b = B();
  if (!(b.flags & EDF_DIRTY)) return true;
  return ed_SaveProgram() >= 0 && !(b.flags & EDF_DIRTY);
}

bool TargetFree() {
  if (!plat::FileExists(PathOf(B().targetName).c_str())) return true;
  g_inputError = kInputTargetExists;
  return false;
}

void Unlink(LineNode* line) {
  EditorBuffer& b = B();
  b.cursor = line;
  ed_UnlinkCursorLine();
}

bool EndsBlock(const std::string& text) { return g_lineFeedChar && !text.empty() && text.back() == char(g_lineFeedChar); }

// Step 3: the other program's lines as the merge takes them. A line longer
// than the editor holds is refused before anything is merged: taken in
// pieces it would become two blocks.
i32 ReadMergeLines(const std::string& path, bool blockEnds, std::vector<std::string>& lines) {
  const int h = prg_OpenTextFile(path.c_str());
  if (h < 0) return kFailed;
  const char letter = Letter();
  char line[kReadMax + 2];
  i32 result = 0;
  for (i32 n; result == 0 && (n = prg_ReadTextLine(line, kReadMax, h)) > 0;) {
    std::string text(line, size_t(n));
    bool ended = false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
      ended = true;
    }
    if (prg_LastLineTruncated() || text.size() > kHeldLineMax) result = ED_ERR_LINE_TOO_LONG;
    if (letter && !text.empty() && text[0] == letter) {
      size_t end = 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      text.erase(0, std::min(end + 1, text.size()));
    }
    if (text.empty()) continue;
    if (ended && blockEnds && g_lineFeedChar) text += char(g_lineFeedChar);
    lines.push_back(std::move(text));
  }
  prg_CloseTextFile(h);
  return result;
}

// Steps 4-5: the first line continues the marked line up to the mark, the
// others follow it, and the rest of the marked line comes behind them.
i32 PutMerged(const std::vector<std::string>& lines, i32 column, const std::string& remembered) {
  EditorBuffer& b = B();
  if (lines.empty()) return 0;
  if (column < 0) return kFailed;
  if (const i32 r = ed_PutLine(b.cursor, (remembered.substr(0, size_t(column)) + lines[0]).c_str())) return r;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (const i32 r = ed_PutLine(nullptr, lines[i].c_str())) return r;
    b.cursor = b.cursor->next;
  }
  if (size_t(column) >= remembered.size()) return 0;
  const std::string rest = remembered.substr(size_t(column));
  if (!EndsBlock(b.cursor->text)) return ed_PutLine(b.cursor, (b.cursor->text + rest).c_str());
  if (const i32 r = ed_PutLine(nullptr, rest.c_str())) return r;
  b.cursor = b.cursor->next;
  return 0;
}

// Steps 1-5 of the cut: the marked characters leave the held lines.
i32 CutMarkedLines() {
  EditorBuffer& b = B();
  LineNode* first = b.markStartLine;
  LineNode* last = b.markEndLine;
  const i32 startColumn = b.markStart - first->fileOffset;
  const i32 endColumn = b.markEnd - last->fileOffset;
  const std::string lastText = last->text;
  const bool endInLine = endColumn < ed_LineFileBytes(*last);
  const std::string rest = endInLine ? lastText.substr(size_t(std::max(endColumn, 0))) : "";
  b.flags |= EDF_DIRTY;
  // 1. Within one line.
  if (first == last) {
    if (startColumn <= 0 && (!endInLine || first == b.tail)) {
      Unlink(first);
      return 0;
    }
    const std::string text = std::string(first->text, size_t(std::max(startColumn, 0))) + rest;
    if (text.empty()) return kFailed;
    return ed_PutLine(first, text.c_str());
  }
  // 2.-5. The lines between go; the outer parts make one block.
  if (startColumn > i32(std::strlen(first->text))) return kFailed;
  const std::string head = startColumn > 0 ? std::string(first->text, size_t(startColumn)) : "";
  LineNode* after = last->next;
  for (LineNode* l = first->next; l && l != after;) {
    LineNode* next = l->next;
    if (!(l == b.tail && !l->text[0])) Unlink(l);
    l = next;
  }
  std::string joined = head + rest;
  if (!endInLine && !head.empty() && after && after != b.tail) {
    joined += after->text;
    Unlink(after);
  }
  if (!joined.empty()) return ed_PutLine(first, joined.c_str());
  Unlink(first);
  return 0;
}

}  // namespace

// A channel without a program letter names its programs by their file
// name's own letter, and their program word begins with it too.
char ed_ProgramLetter(const char* name) { return Letter() ? Letter() : name[0]; }

i32 ed_CopyProgram() {
  // 1.-3.
  if (!Saved()) return kFailed;
  if (!BuildTarget()) return kBadMark;
  if (!TargetFree()) return kExists;
  // 4.-5. The copy begins with the target's program word.
  std::vector<u8> data;
  if (!plat::ReadWholeFile(PathOf(B().name).c_str(), data)) return kFailed;
  const char letter = Letter();
  if (letter && !data.empty() && char(data[0]) == letter) {
    size_t end = 1;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9') ++end;
    if (end < data.size() && data[end] == ' ') ++end;
    const std::string word = ProgramWord(B().targetName);
    data.erase(data.begin(), data.begin() + i64(end));
    data.insert(data.begin(), word.begin(), word.end());
  }
  return plat::ReplaceFile(PathOf(B().targetName).c_str(), data.data(), data.size()) ? 0 : kFailed;
}

i32 ed_CopyMarkedBlock() {
  EditorBuffer& b = B();
  // 1.-2.
  if (!b.markStartLine || !b.markEndLine || b.markEnd < b.markStart) return kBadMark;
  if (!Saved()) return kFailed;
  if (!BuildTarget()) return kBadMark;
  if (!TargetFree()) return kExists;
  // 3.-5. The program word, then the marked bytes of the saved file.
  std::vector<u8> data;
  if (!plat::ReadWholeFile(PathOf(b.name).c_str(), data)) return kFailed;
  const size_t from = std::min(size_t(b.markStart), data.size());
  const size_t to = std::min(size_t(b.markEnd), data.size());
  std::string out = ProgramWord(b.targetName);
  out.append(reinterpret_cast<const char*>(data.data()) + from, to - from);
  // 6.
  return plat::ReplaceFile(PathOf(b.targetName).c_str(), out.data(), out.size()) ? 0 : kFailed;
}

i32 ed_CutMarkedBlock() {
  EditorBuffer& b = B();
  if (b.readOnlyError) return b.readOnlyError;
  if (ed_CopyMarkedBlock() < 0) return kFailed;
  // 1.-5. One batch: the window is refilled only once the walk is done.
  if (ed_WithLines(CutMarkedLines) != 0) return kFailed;
  b.markStartLine = b.markEndLine = nullptr;
  if (!b.cursor) b.cursor = b.head;
  b.lastVisible = nullptr;
  // 6.
  b.flags |= EDF_REDRAW | EDF_DIRTY;
  return ed_SaveProgram() < 0 ? kFailed : 0;
}

i32 ed_MergeProgram() {
  EditorBuffer& b = B();
  // 1.
  if (!BuildTarget()) return kFailed;
  std::vector<std::string> lines;
  const bool blockEnds = !(g_edFieldElement && (g_edFieldElement[EDE_FLAGS] & (EDEF_LINE_MODE | EDEF_MDI_WORD)));
  if (const i32 r = ReadMergeLines(PathOf(b.targetName), blockEnds, lines)) return r;
  if (!b.markStartLine) return kBadMark;
  // 2.
  const i32 column = b.markStart - b.markStartLine->fileOffset;
  const std::string remembered = b.markStartLine->text;
  b.cursor = b.markStartLine;
  // 3.-5. One batch: the window is refilled only once every line is in.
  if (ed_WithLines([&] { return PutMerged(lines, column, remembered); }) != 0) return kFailed;
  // 6.
  b.flags |= EDF_REDRAW | EDF_DIRTY;
  b.lastVisible = nullptr;
  ed_FitBottomToTop();
  return ed_SaveProgram() < 0 ? kFailed : 0;
}

i32 ed_CreateProgram() {
  EditorBuffer& b = B();
  const std::string path = PathOf(b.targetName);
  // An existing program is not replaced by an empty one.
  if (plat::FileExists(path.c_str())) {
    g_inputError = kInputTargetExists;
    return kFailed;
  }
  const std::string word = ProgramWord(b.targetName);
  return plat::ReplaceFile(path.c_str(), word.data(), word.size()) ? 0 : kFailed;
}
