// Finding in the edited program: a block by its number, a word by its
// beginning; both look at the held lines first and then read the file,
// moving the window to what they found. And the first word of a new program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/nc/line_reader.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace {

constexpr i32 kNotFound = 13;
constexpr i32 kSaveRefused = 30;
constexpr i32 kReadMax = 181;
constexpr u32 kSearchMax = 15;
constexpr u8 kAutoNumbers = 0x01;
constexpr char kCtrlZ = 26;

EditorBuffer& B() { return *g_curEditBuffer; }
bool Family10() { return g_controlFlags & 0x10; }
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }

// Outside family 0x10 an equal number; there numbers are ordered and the
// first one not below the wanted one ends the search.
bool Stops(i32 n, i32 wanted) { return Family10() ? n >= wanted : n == wanted; }

// A window move needs the held lines written first.
i32 SaveFirst() {
  EditorBuffer& b = B();
  if (!(b.flags & EDF_DIRTY)) return 0;
  if (const i32 r = ed_SaveProgram()) return r;
  return (b.flags & EDF_DIRTY) ? kSaveRefused : 0;
}

// The window is read again with its first line at `position`.
i32 LoadAt(i32 position, i32 column) {
  EditorBuffer& b = B();
  if (const i32 r = SaveFirst()) return r;
  ed_FreeLines();
  b.windowStart = b.windowEnd = 0;
  b.targetPosition = position;
  const i32 r = ed_LoadWindow();
  if (r != 0) return r;
  b.cursorColumn = column;
  b.lastVisible = b.cursor;
  return 0;
}

void Show(bool clearInput) {
  EditorBuffer& b = B();
  if (b.cursor) util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
  if (!Family10() || sk_GetOperatingMode() == 1) {
    ed_FitTopToBottom();
    ed_FitBottomToTop();
  }
  b.flags |= EDF_REDRAW;
  if (clearInput) g_inputLine[0] = 0;
}

// Reads the program file line by line from `from`; `match` looks at each
// line (text with its line end, file position) and returns true to stop.
template <typename Match>
bool ScanFile(i32 from, Match match) {
  char path[300];
  std::snprintf(path, sizeof path, "%s%s", B().folder, B().name);
  const int h = prg_OpenTextFile(path);
  if (h < 0) return false;
  prg_SeekTextFile(h, from, 0);
  char line[kReadMax + 1];
  bool found = false;
  for (i32 pos = from, n; !found && (n = prg_ReadTextLine(line, kReadMax, h)) > 0; pos += n) {
    if (line[0] == kCtrlZ) break;
    found = match(line, pos);
  }
  prg_CloseTextFile(h);
  return found;
}

// Index of the first word of `t` from `i` on that begins with `text`, -1.
i32 WordFrom(const char* t, u32 i, const std::string& text) {
  const u32 n = u32(std::strlen(t));
  while (i < n) {
    while (i < n && t[i] == ' ') ++i;
    if (i < n && std::strncmp(t + i, text.c_str(), text.size()) == 0) return i32(i);
    for (i32 depth = 0; i < n && (t[i] != ' ' || depth > 0); ++i) {
      if (t[i] == '[') ++depth;
      if (t[i] == ']' && depth > 0) --depth;
    }
  }
  return -1;
}

i32 GotoBlock(i32 wanted) {
  EditorBuffer& b = B();
  // 1.-2. In the held lines.
  for (LineNode* l = b.head; l; l = l->next) {
    const i32 n = ed_BlockNumber(l->text);
    if (!Stops(n, wanted)) continue;
    if (n != wanted) break;
    if (!g_backspaceOnN) {
      b.cursor = b.lastVisible = l;
      b.cursorColumn = 0;
      Show(!Family10());
    }
    return 0;
  }
  // 3. In the file.
  if (!b.head && !Family10()) return kNotFound;
  i32 at = -1, higher = -1, last = -1;
  ScanFile(0, [&](const char* line, i32 pos) {
    last = pos;
    const i32 n = ed_BlockNumber(line);
    if (!Stops(n, wanted)) return false;
    (n == wanted ? at : higher) = pos;
    return true;
  });
  // 4. Not there.
  if (at < 0) {
    if (!Family10()) return kNotFound;
    const i32 r = LoadAt(higher >= 0 ? higher : (last >= 0 ? last : 0), 0);
    if (r != 0) return r;
    if (higher >= 0 && b.cursor && b.cursor->previous) b.cursor = b.cursor->previous;
    if (higher < 0) {
      b.cursor = nullptr;
      if (sk_GetOperatingMode() == 1) g_lmNewBlock = 1;
    }
    return kNotFound;
  }
  // 5.
  if (g_backspaceOnN) return 0;
  if (const i32 r = LoadAt(at, 0)) return r;
  Show(!Family10());
  return 0;
}

}  // namespace

i32 ed_BlockNumber(const char* t) {
  if (t[0] == '/') t += t[1] == ' ' ? 2 : 1;
  if ((*t != 'N' && *t != ':') || t[1] < '0' || t[1] > '9') return -1;
  return i32(std::strtol(t + 1, nullptr, 10));
}

bool ed_GotoBlockNumber(i32 number) {
  if (!g_curEditBuffer) g_curEditBuffer = &g_edProgramBuffer;
  return GotoBlock(number) == 0;
}

i32 ed_Search() {
  EditorBuffer& b = B();
  // 1.
  if (b.flags & EDF_DIRTY)
    if (const i32 r = ed_SaveProgram()) return r;
  if (!g_inputLine[0]) return 0;
  if (const i32 r = ed_FormatBlock(g_inputLine, sizeof g_inputLine, 1)) return r;
  // 2.
  if (g_inputLine[0] == 'N' || g_inputLine[0] == ':') return GotoBlock(i32(std::strtol(g_inputLine + 1, nullptr, 10)));
  // 3. A word that begins with the text, after the cursor.
  const std::string text = std::string(g_inputLine).substr(0, kSearchMax);
  if (!b.cursor) return kNotFound;
  bool passedLast = false;
  for (LineNode* l = b.cursor; l; l = l->next) {
    u32 from = 0;
    if (l == b.cursor) {
      from = u32(b.cursorColumn);
      while (b.cursor->text[from] && b.cursor->text[from] != ' ') ++from;
    }
    const i32 at = WordFrom(l->text, from, text);
    if (at >= 0) {
      // 4.
      b.cursor = l;
      b.cursorColumn = at;
      if (passedLast) b.lastVisible = l;
      Show(true);
      return 0;
    }
    passedLast |= l == b.lastVisible;
  }
  // 5. In the file after the held lines.
  i32 line = -1, column = 0;
  const i32 from = b.tail ? b.tail->fileOffset : 0;
  const bool found = ScanFile(from, [&](const char* t, i32 pos) {
    if (pos == from) return false;  // that line was searched in memory
    column = WordFrom(t, 0, text);
    if (column < 0) return false;
    line = pos;
    return true;
  });
  if (!found) return kNotFound;
  if (const i32 r = LoadAt(line, column)) return r;
  Show(true);
  return 0;
}

void ed_NumberFirstLine() {
  EditorBuffer& b = B();
  char word[24];
  if (Family28()) {
    std::snprintf(word, sizeof word, "%c%04u ", ed_ProgramLetter(b.name), unsigned(std::strtoul(b.name + 1, nullptr, 10)));
  } else {
    const bool numbered = g_edFieldElement && (g_edFieldElement[EDE_FLAGS] & EDEF_MODE1_KEYS) && g_aset &&
                          (g_aset->editorBits() & kAutoNumbers);
    if (!numbered) return;
    b.lastBlockNumber += 5;
    std::snprintf(word, sizeof word, "N%u ", unsigned(b.lastBlockNumber));
  }
  if (!b.cursor) return;
  util_CopyCut(b.editLine, word, sizeof b.editLine - 1);
  if (ed_PutLine(b.cursor, word) != 0) return;
  b.flags |= EDF_DIRTY | EDF_REDRAW;
}
