// The editor's display: every held line wrapped into screen rows at blanks,
// the cursor shown by a marker in the blank before its word (or the word
// inverse), and the cursor's movements by word, line and page; moving past
// the held lines moves the window.
#include <cstring>

#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/screen_definition.h"
#include "control/shell/util.h"

// The operand bytes of the editor element being drawn. While this is null, every operand read
// yields 0, so Rows and Columns are 0 and ed_DrawProgramWindow returns at once.
const u8* g_edFieldElement = nullptr;
// Set by ed_CountOpenComments to the number of '(' still open before the cursor column.
u8 g_edCommentDepth = 0;

namespace {

// Row buffers hold kRowMax + 8 bytes. Columns is read from one byte, so a row of columns + 3
// characters plus its terminator, at most 259 bytes, always fits.
constexpr u32 kRowMax = 255;
constexpr u32 kMargin = 1;
constexpr u32 kRowExtra = 3;  // a row is drawn as columns + 3 characters
// Index into g_logicalColors for the colour of the inverse cursor word.
constexpr u8 kWordColour = 7;

// Every helper works on whichever buffer g_curEditBuffer points at, so a caller must set it first.
EditorBuffer& B() { return *g_curEditBuffer; }
u8 Op(u32 i) { return g_edFieldElement ? g_edFieldElement[i] : 0; }
// Little-endian: the low byte is at i and the high byte at i + 1.
u16 OpWord(u32 i) { return g_edFieldElement ? u16(g_edFieldElement[i] | g_edFieldElement[i + 1] << 8) : 0; }
u32 Columns() { return Op(EDE_COLUMNS); }
u32 Rows() { return Op(EDE_ROWS); }
// True only when bits 0x02 and 0x08 of g_controlFlags are both set.
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }
bool ListElement() { return Op(EDE_FLAGS) & EDEF_MDI_LIST; }

// Counts the screen rows a line takes, and an empty line still takes one. Example: with 10
// columns, "AAAA BBBB CCCC" breaks after the blank at index 9, giving pieces of 10 and 4
// characters and so 2 rows.
u32 Pieces(const char* text) {
  u32 n = 0;
  const char* rest = text;
  do {
    rest += ed_PieceLength(rest, Columns());
    ++n;
  } while (*rest);
  return n;
}

// Takes the cursor line into editLine; a moved cursor asks for a redraw.
void Moved() {
  EditorBuffer& b = B();
  if (b.cursor) util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
  b.flags |= EDF_REDRAW;
}

// Index behind the word that starts at `i`: bracket groups are one word
// (they nest), and in family 2+8 so is a comment.
u32 WordEnd(const char* s, u32 i) {
  // A comment runs to the first ')' and does not nest.
  if (Family28() && s[i] == '(') {
    while (s[i] && s[i] != ')') ++i;
    return s[i] ? i + 1 : i;
  }
  // A blank inside square brackets does not end the word, and a ']' with no open '[' is ignored.
  // Example: "X[1 2] Y" from index 0 ends at 6.
  for (i32 depth = 0; s[i] && (s[i] != ' ' || depth > 0); ++i) {
    if (s[i] == '[') ++depth;
    if (s[i] == ']' && depth > 0) --depth;
  }
  return i;
}

// Start of the word that ends just before `i` (s[i - 1] is not a blank).
u32 WordStart(const char* s, u32 i) {
  if (Family28() && i > 0 && s[i - 1] == ')') {
    while (i > 0 && s[i - 1] != '(') --i;
    // This is the index of the '(' itself, or 0 when no '(' comes before.
    return i > 0 ? i - 1 : 0;
  }
  for (i32 depth = 0; i > 0 && (s[i - 1] != ' ' || depth > 0); --i) {
    if (s[i - 1] == ']') ++depth;
    if (s[i - 1] == '[' && depth > 0) --depth;
  }
  return i;
}

// Start of the last word of `s`.
u32 LastWordStart(const char* s) {
  // Trailing blanks are skipped, so a line that ends in blanks still yields its last real word.
  u32 i = u32(std::strlen(s));
  while (i > 0 && s[i - 1] == ' ') --i;
  return WordStart(s, i);
}

// One screen row: the margin, then the piece, padded to columns + 3.
void MakeRow(char* row, const char* piece, u32 n) {
  const u32 width = Columns() + kRowExtra;
  std::memset(row, ' ', width);
  // At most width - 1 characters are copied, so a long piece cannot run past the padded row.
  std::memcpy(row + kMargin, piece, n + kMargin > width ? width - kMargin : n);
  row[width] = 0;
}

void DrawRow(u32 r, const char* row) {
  const u16 x = OpWord(EDE_X);
  // Rows are stacked downward from the element's y, one row height apart.
  const u16 y = u16(OpWord(EDE_Y) + r * Op(EDE_ROW_HEIGHT));
  scr_SetTextAttr(Op(EDE_ATTR));
  // A null row draws empty text over the same width; this is used for rows below the held lines.
  if (row) scr_DrawText(x, y, row, Columns() + kRowExtra, 0);
  else scr_DrawText(x, y, "", Columns() + kRowExtra, 0);
}

}  // namespace

// Breaks just after the last blank within the first columns characters, so the blank stays at the
// end of the piece. Without a blank, it takes columns - 1 characters, or 1 when columns is 1. A
// columns value of 0 means no wrapping. Example: 10 columns and "ABCDEFGHIJKL" give 9.
u32 ed_PieceLength(const char* text, u32 columns) {
  const u32 n = u32(std::strlen(text));
  if (columns == 0) return n;
  if (n < columns) return n;
  for (u32 i = columns; i > 0; --i)
    if (text[i - 1] == ' ') return i;
  return columns > 1 ? columns - 1 : 1;
}

// Counts whole lines from firstVisible until the rows are full; the last line that fits completely
// becomes lastVisible. Example: 4 rows and lines of 2, 1 and 2 rows use 2, then 3, and the third
// would need 5, so the second line is last. If the cursor is missing, it is set to the line
// covering cursorRow.
void ed_FitBottomToTop() {
  EditorBuffer& b = B();
  const u32 rows = Rows();
  if (!b.firstVisible || rows == 0) return;
  u32 used = 0;
  LineNode* last = b.firstVisible;
  for (LineNode* l = b.firstVisible; l && used < rows; l = l->next) {
    const u32 n = Pieces(l->text);
    if (!b.cursor && b.cursorRow >= used && b.cursorRow < used + n) b.cursor = l;
    if (used + n > rows) break;
    last = l;
    used += n;
  }
  b.lastVisible = last;
}

// The same fit counted upward from lastVisible. A missing cursor is found by its row counted from
// the bottom; for example, 5 rows and cursorRow 1 give fromBottom 3.
void ed_FitTopToBottom() {
  EditorBuffer& b = B();
  const u32 rows = Rows();
  if (!b.lastVisible || rows == 0) return;
  const u32 fromBottom = b.cursorRow < rows ? rows - 1 - b.cursorRow : 0;
  u32 used = 0;
  LineNode* first = b.lastVisible;
  for (LineNode* l = b.lastVisible; l && used < rows; l = l->previous) {
    const u32 n = Pieces(l->text);
    if (!b.cursor && fromBottom >= used && fromBottom < used + n) b.cursor = l;
    if (used + n > rows) break;
    first = l;
    used += n;
  }
  b.firstVisible = first;
  // When the window reaches the head, it is refitted downward from the head so the screen fills as
  // far as the lines allow.
  if (!first->previous) ed_FitBottomToTop();
}

// Draws the row in three parts: the text through rowColumn (the marker cell) plainly, then the
// word after it inverse in colour kWordColour with the attribute's 0x70 bits kept, then the rest
// in the original attribute. Pixel offsets come from scr_TextExtent using the font in attribute
// bits 4 and 5.
void ed_DrawRowWithWord(u16 x, u16 y, const char* row, u32 length) {
  const EditorBuffer& b = B();
  const u8 attr = g_textAttr;
  const u8 font = u8((attr >> 4) & 3);
  const u32 split = b.rowColumn + 1u < length ? b.rowColumn + 1u : length;
  char word[kRowMax + 4];
  util_CopyCut(word, row + split, length - split);
  // The word: up to the next blank outside brackets, or a whole comment.
  u32 w = 0;
  // Here a '(' always starts a comment word, whatever the control family.
  if (word[0] == '(') {
    while (word[w] && word[w] != ')') ++w;
    if (word[w]) ++w;
  } else {
    for (i32 depth = 0; word[w] && (word[w] != ' ' || depth > 0); ++w) {
      if (word[w] == '[') ++depth;
      if (word[w] == ']' && depth > 0) --depth;
    }
  }
  u16 before = 0, wordWidth = 0, h = 0;
  scr_TextExtent(font, row, split, &before, &h);
  scr_TextExtent(font, word, w, &wordWidth, &h);
  scr_DrawText(x, y, row, split, 0);
  scr_SetTextAttr(u8((attr & 0x70) | (g_logicalColors[kWordColour] & 0x0F) | TEXT_INVERSE));
  scr_DrawText(u16(x + before), y, word, w, 0);
  scr_SetTextAttr(attr);
  scr_DrawText(u16(x + before + wordWidth), y, word + w, length - split - w, 0);
}

i32 ed_DrawProgramWindow() {
  EditorBuffer& b = B();
  const u32 rows = Rows();
  if (rows == 0 || Columns() == 0) return 0;
  // The window starts at the cursor line, or at the head when there is no cursor.
  if (!b.firstVisible && b.head) b.firstVisible = b.cursor ? b.cursor : b.head;
  // 1.
  if (!b.head) {
    for (u32 r = 0; r < rows; ++r) DrawRow(r, nullptr);
    b.flags &= u16(~EDF_REDRAW);
    return 0;
  }
  if (!b.cursor) b.cursor = b.firstVisible;
  util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
  // 2. Keep the cursor on the screen.
  if (b.cursorRow >= rows) {
    b.firstVisible = b.cursor;
    b.lastVisible = nullptr;
  }
  if (!b.lastVisible) ed_FitBottomToTop();
  // When the cursor is on the last visible line, the window is refitted upward so that line stays
  // whole with earlier lines above it.
  if (b.cursor == b.lastVisible) {
    ed_FitTopToBottom();
    if (!b.firstVisible) b.firstVisible = b.cursor;
  }
  // 3.-6.
  const u32 columns = Columns();
  const u32 width = columns + kRowExtra;
  const u8 flags = Op(EDE_FLAGS);
  bool endShown = false;
  u32 r = 0;
  for (const LineNode* l = b.firstVisible; l && r < rows; l = l->next) {
    const char* rest = l->text;
    bool cursorPlaced = false;
    do {
      const u32 start = u32(rest - l->text);
      const u32 n = ed_PieceLength(rest, columns);
      char row[kRowMax + 8];
      MakeRow(row, rest, n);
      // ed_PieceLength returns 0 only for empty text, so the end marker appears only when the tail
      // line is empty.
      if (l == b.tail && n == 0 && !endShown) {
        row[kMargin] = char(g_fileEndChar);
        endShown = true;
      }
      const bool last = !rest[n];
      const u32 col = u32(b.cursorColumn);
      // A column past the text lands on the line's last piece. The marker replaces the cell before
      // the cursor character, which is the blank before its word. Example: "AAAA BBBB CCCC" with
      // column 5 gives rowColumn 5, and row[5] holds the blank at index 4.
      if (l == b.cursor && !cursorPlaced && col >= start && (col < start + n || last)) {
        cursorPlaced = true;
        b.rowColumn = u8(col - start);
        b.cursorRow = u8(r);
        if (!(flags & EDEF_DISPLAY_ONLY) && b.rowColumn < width) row[b.rowColumn] = char(Op(EDE_MARKER));
        if (flags & EDEF_INVERSE_WORD) {
          scr_SetTextAttr(Op(EDE_ATTR));
          // The inverse row is drawn here instead of by DrawRow; continue goes on to the loop
          // condition.
          ed_DrawRowWithWord(OpWord(EDE_X), u16(OpWord(EDE_Y) + r * Op(EDE_ROW_HEIGHT)), row, width);
          rest += n;
          ++r;
          continue;
        }
      }
      DrawRow(r++, row);
      rest += n;
    } while (*rest && r < rows);
    // Lines after lastVisible are not drawn, even when rows are still free.
    if (l == b.lastVisible) break;
  }
  for (; r < rows; ++r) DrawRow(r, nullptr);
  // 7.
  b.flags &= u16(~EDF_REDRAW);
  return 0;
}

// ---- Line movements -----------------------------------------------------------------

i32 ed_CursorUp() {
  // A first press with the column above 0 only returns to column 0, and the next press changes
  // line. At the head, outside a list element, earlier lines are refilled, and a nonzero refill
  // result is returned.
  EditorBuffer& b = B();
  if (!b.cursor) return 0;
  if (b.cursorColumn > 0) {
    b.cursorColumn = 0;
    b.flags |= EDF_REDRAW;
    return 0;
  }
  if (b.cursor == b.head && !ListElement())
    if (const i32 r = ed_RefillBackward()) return r;
  if (!b.cursor || b.cursor == b.head) return 0;
  const bool wasFirst = b.cursor == b.firstVisible;
  b.cursor = b.cursor->previous;
  if (wasFirst) {
    b.firstVisible = b.cursor;
    ed_FitBottomToTop();
  }
  Moved();
  return 0;
}

// Going past the tail refills forward. The column is reset to 0 even when the cursor cannot move.
i32 ed_CursorDown() {
  EditorBuffer& b = B();
  if (!b.cursor) return 0;
  if (b.cursor == b.tail && !ListElement())
    if (const i32 r = ed_RefillForward()) return r;
  if (!b.cursor) return 0;
  if (b.cursor != b.tail) {
    const bool wasLast = b.cursor == b.lastVisible;
    b.cursor = b.cursor->next;
    // The new line ends the window; fitting upward finds the top, and fitting down again from that
    // top finds the true last line.
    if (wasLast) {
      b.lastVisible = b.cursor;
      ed_FitTopToBottom();
      ed_FitBottomToTop();
    }
    Moved();
  }
  b.cursorColumn = 0;
  return 0;
}

// The new page ends at the line above the old first line. If that page reaches the head, the
// buffer is refilled backward and refitted around the cursor.
i32 ed_PageUp() {
  EditorBuffer& b = B();
  if (!b.firstVisible) return 0;
  if (!b.firstVisible->previous && !ListElement())
    if (const i32 r = ed_RefillBackward()) return r;
  if (!b.firstVisible) return 0;
  if (!b.firstVisible->previous) {
    // Already at the top: with EDEF_PGUP_FIRST the cursor jumps to the first line; otherwise
    // nothing happens.
    if (Op(EDE_FLAGS) & EDEF_PGUP_FIRST) {
      b.cursor = b.firstVisible;
      Moved();
    }
    return 0;
  }
  b.lastVisible = b.cursor = b.firstVisible->previous;
  b.cursorColumn = 0;
  ed_FitTopToBottom();
  ed_FitBottomToTop();
  if (!b.firstVisible->previous && !ListElement()) {
    if (const i32 r = ed_RefillBackward()) return r;
    b.lastVisible = b.cursor;
    ed_FitTopToBottom();
    ed_FitBottomToTop();
  }
  Moved();
  return 0;
}

// Mirrors ed_PageUp: the new page starts after the old last line and refills forward when it
// reaches the tail.
i32 ed_PageDown() {
  EditorBuffer& b = B();
  if (!b.lastVisible) ed_FitBottomToTop();
  if (!b.lastVisible) return 0;
  if (!b.lastVisible->next && !ListElement())
    if (const i32 r = ed_RefillForward()) return r;
  if (!b.lastVisible) ed_FitBottomToTop();
  if (!b.lastVisible || !b.lastVisible->next) return 0;
  b.firstVisible = b.cursor = b.lastVisible->next;
  b.cursorColumn = 0;
  ed_FitBottomToTop();
  if (!b.lastVisible->next && !ListElement()) {
    if (const i32 r = ed_RefillForward()) return r;
    b.firstVisible = b.cursor;
    ed_FitBottomToTop();
  }
  Moved();
  return 0;
}

i32 ed_CursorToStart() {
  EditorBuffer& b = B();
  if (!ListElement())
    if (const i32 r = ed_ReloadAtStart()) return r;
  if (!b.head) return 0;
  b.firstVisible = b.cursor = b.head;
  b.cursorColumn = 0;
  ed_FitBottomToTop();
  Moved();
  return 0;
}

i32 ed_CursorToEnd() {
  EditorBuffer& b = B();
  if (!ListElement())
    if (const i32 r = ed_ReloadAtEnd()) return r;
  if (!b.tail) return 0;
  b.lastVisible = b.cursor = b.tail;
  b.cursorColumn = 0;
  ed_FitTopToBottom();
  ed_FitBottomToTop();
  Moved();
  return 0;
}

// ---- Word movements -----------------------------------------------------------------

i32 ed_WordRight(i32 flag) {
  // Skips the current word, then the blanks after it. At the end of the line it moves to the next
  // line, or on the tail leaves the column at the line length. Example: "G1 X10" from column 0
  // goes to 3.
  EditorBuffer& b = B();
  const char* s = b.editLine;
  if (!s[0] || !b.cursor) return 0;
  const u32 length = u32(std::strlen(s));
  u32 i = u32(b.cursorColumn) < length ? u32(b.cursorColumn) : length;
  i = WordEnd(s, i);
  while (s[i] == ' ') ++i;
  if (!s[i]) {
    if (b.cursor != b.tail) return ed_CursorDown();
    if (flag == 1 && Family28()) {
      b.cursorColumn = i32(LastWordStart(s));
      b.flags |= EDF_REDRAW;
      return 0;
    }
  }
  b.cursorColumn = i32(i);
  b.flags |= EDF_REDRAW;
  return 0;
}

// From column 0 it goes to the last word of the previous line; Moved inside ed_CursorUp has
// already loaded that line into editLine. If the cursor did not move, the column stays.
i32 ed_WordLeft() {
  EditorBuffer& b = B();
  if (!b.cursor) return 0;
  if (b.cursorColumn <= 0) {
    const LineNode* before = b.cursor;
    if (const i32 r = ed_CursorUp()) return r;
    if (b.cursor != before) b.cursorColumn = i32(LastWordStart(b.editLine));
    return 0;
  }
  const char* s = b.editLine;
  u32 i = u32(b.cursorColumn);
  if (i > std::strlen(s)) i = u32(std::strlen(s));
  while (i > 0 && s[i - 1] == ' ') --i;
  b.cursorColumn = i32(WordStart(s, i));
  b.flags |= EDF_REDRAW;
  return 0;
}

// A ')' with nothing open is ignored. Example: "(A)(B" with cursor column 5 leaves depth 1.
void ed_CountOpenComments() {
  const EditorBuffer& b = B();
  i32 depth = 0;
  for (i32 i = 0; i < b.cursorColumn && b.editLine[i]; ++i) {
    if (b.editLine[i] == '(') ++depth;
    if (b.editLine[i] == ')' && depth > 0) --depth;
  }
  g_edCommentDepth = u8(depth);
}
