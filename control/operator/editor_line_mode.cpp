// Line-mode block input: the operator builds a block one address word at a
// time in the input line, ends it with DOWN, and the editor files it under
// its block number, offers the next number and finishes the program at M30.
// The display shows the stored blocks above the input row and the block
// being built below it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "platform/sys/files.h"

u8 g_lmNewBlock = 0;
u8 g_lmProgramEnd = 0;
u8 g_lmInsertAtHead = 0;

namespace {

constexpr u16 KEY_CLEAR_COLUMN = 1013;
constexpr u16 KEY_DELETE_WORD = 127;
constexpr i32 kShown = 16, kNewBlock = 17, kDeleted = 18, kEnded = 19;
constexpr u32 kMessageNegativeNumber = 48, kMessageNoNumber = 49, kMessageMoveTargetExists = 54;
constexpr u32 kMessageNoLine = 2;
constexpr u8 kMenuLocked = 0x08;  // input-line state: the menu stays
constexpr i32 kRowPitch = 18;
constexpr u32 kRowsAbove = 10, kRowsBelow = 4;
constexpr u32 kIndent = 6;  // continuation rows begin with six blanks
constexpr size_t kNumberWord = 5;
constexpr u32 kGMenus = 50;

EditorBuffer& B() { return *g_curEditBuffer; }
u8 Op(u32 i) { return g_edFieldElement ? g_edFieldElement[i] : 0; }
u16 OpWord(u32 i) { return g_edFieldElement ? u16(g_edFieldElement[i] | g_edFieldElement[i + 1] << 8) : 0; }
bool SkipMarked(const char* t) { return t[0] == '/' && t[1] == ' '; }
i32 ProgramNumber() { return i32(std::strtol(B().name + 1, nullptr, 10)); }

void Redraw() { B().flags |= EDF_REDRAW; }

void SetInput(const char* format, i32 number) {
  std::snprintf(g_inputAddress, sizeof g_inputAddress, format, number);
  util_CopyCut(g_inputLine, g_inputAddress, sizeof g_inputLine - 1);
}

// Back to the main menu of the operating mode, unless the input line holds
// the menu where it is.
void BackToModeMenu() {
  const u8 main = g_fixedScreenHeader[FSH_MAIN_MENU + (sk_GetOperatingMode() & 0x0F)];
  if (sk_CurrentMenuId() == main || (g_toolEntryFlags & kMenuLocked)) return;
  g_pendingMenu = main;
  g_pendingSoftkey = SK_PENDING_MENU;
}

void SaveAtEnter() {
  if (g_saveAtEnter) ed_SaveProgram();
}

// The text inserted in front of the first held line becomes the cursor line.
i32 InsertAtHead(const char* text) {
  EditorBuffer& b = B();
  const i32 offset = b.head ? b.head->fileOffset : 0;
  b.cursor = nullptr;
  if (const i32 r = ed_PutLine(nullptr, text)) {
    b.cursor = b.head;
    return r;
  }
  b.cursor = b.head;
  b.head->fileOffset = offset;
  return 0;
}

// Inserts `text` behind the cursor line and makes it the cursor line.
i32 InsertBehind(const char* text) {
  EditorBuffer& b = B();
  if (!b.cursor) return InsertAtHead(text);
  if (const i32 r = ed_PutLine(nullptr, text)) return r;
  b.cursor = b.cursor->next;
  return 0;
}

void TakeCursorLine() {
  EditorBuffer& b = B();
  util_CopyCut(b.editLine, b.cursor ? b.cursor->text : "", sizeof b.editLine - 1);
}

// ---- Taking a typed word (Enter, RIGHT) -----------------------------------------------

// A letter alone (P and D with two more characters) only moves the cursor to
// that address in the block.
bool OnlyMoves(const std::string& in) {
  if (in == "N") return false;
  return in.size() == 1 || (in.size() == 3 && (in[0] == 'P' || in[0] == 'D'));
}

i32 MoveToAddress(const std::string& in) {
  EditorBuffer& b = B();
  const std::string line = b.editLine;
  for (size_t i = size_t(std::max(b.cursorColumn, 0)) + 1; i < line.size(); ++i) {
    if ((line[i - 1] != ' ') || line.compare(i, in.size(), in) != 0) continue;
    b.cursorColumn = i32(i);
    Redraw();
    return 0;
  }
  if (g_inputError == kNewBlock) {
    g_inputError = 0;
    return 0;
  }
  return kNewBlock;
}

// The block of an N word: shown when it exists, else a new block; with a
// move pending (four backspaces over the N input) the cursor block moves to
// that number. `stays` tells that the word is the block's own and goes on
// as any other word.
i32 NumberWord(const std::string& in, bool& stays) {
  EditorBuffer& b = B();
  stays = false;
  const char* own = b.editLine + (SkipMarked(b.editLine) ? 2 : 0);
  const bool same = std::strncmp(own, in.c_str(), in.size()) == 0 && (own[in.size()] == ' ' || !own[in.size()]);
  if (g_inputError == kNewBlock || same) {
    if (!same) {
      util_CopyCut(b.editLine, in.c_str(), sizeof b.editLine - 1);
      b.cursorColumn = 0;
    }
    g_edNewProgram = 0;
    stays = true;
    return 0;
  }
  if (in.size() < kNumberWord) g_backspaceOnN = g_inputBackspaceCount = 0;
  const bool moving = g_backspaceOnN && b.cursor;
  std::string moved;
  bool wasHead = false;
  if (moving) {
    moved = b.cursor->text;
    wasHead = b.cursor == b.head;
    if (const i32 r = ed_DeleteLine()) return r;
    b.flags |= EDF_DIRTY;
  }
  ed_SaveProgram();
  const i32 number = i32(std::strtol(in.c_str() + 1, nullptr, 10));
  const bool found = ed_GotoBlockNumber(number);
  g_backspaceOnN = g_inputBackspaceCount = 0;
  if (!moving) {
    if (found) {
      TakeCursorLine();
      g_lmBlockOpen = 0;
      BackToModeMenu();
      return kShown;
    }
    if (!b.cursor) {
      b.cursor = b.head;
      g_lmInsertAtHead = 1;
    }
    b.editLine[0] = 0;
    b.cursorColumn = 0;
    g_lmBlockOpen = 1;
    BackToModeMenu();
    return kNewBlock;
  }
  if (found) {
    // The number is taken: the block goes back beside the one that has it.
    for (LineNode* l = b.head; l; l = l->next)
      if (ed_BlockNumber(l->text) == number) b.cursor = l;
    if (const i32 r = wasHead ? InsertAtHead(moved.c_str()) : InsertBehind(moved.c_str())) return r;
    alm_SetMessage(kMessageMoveTargetExists);
  } else {
    // The new number takes the place of the old N word and its blank.
    const size_t from = SkipMarked(moved.c_str()) ? 2 : 0;
    const size_t end = std::min(moved.find(' ', from), moved.size());
    moved.replace(from, std::min(end + 1, moved.size()) - from, in + " ");
    if (const i32 r = InsertBehind(moved.c_str())) return r;
  }
  b.flags |= EDF_DIRTY;
  TakeCursorLine();
  b.cursorColumn = 0;
  Redraw();
  return 0;
}

// A typed G word may switch to the menu the page gave that G number.
void GWordMenu(const std::string& in) {
  const i32 g = i32(std::strtol(in.c_str() + 1, nullptr, 10));
  for (u32 i = 0; i < kGMenus; ++i) {
    if (g_mdiGMenus[i][0] == 255 || g_mdiGMenus[i][0] != g) continue;
    if (g_toolEntryFlags & kMenuLocked) return;
    g_pendingMenu = g_mdiGMenus[i][1];
    g_pendingSoftkey = SK_PENDING_MENU;
    g_edGMenuActive = 1;
    return;
  }
  BackToModeMenu();
}

i32 TakeWord() {
  EditorBuffer& b = B();
  const std::string in = g_inputLine;
  // 1.
  if (!b.editLine[0] && in[0] != 'N') {
    alm_SetMessage(kMessageNoNumber);
    return 0;
  }
  if (in.size() > 1 && in[0] == 'N' && in[1] == '-') {
    alm_SetMessage(kMessageNegativeNumber);
    return 0;
  }
  // 2.
  if (OnlyMoves(in)) return MoveToAddress(in);
  // 3.
  if (in[0] == 'N') {
    bool stays = false;
    const i32 r = NumberWord(in, stays);
    if (!stays) return r;
  }
  // 4.-6.
  ed_PutWord();
  if (in[0] == 'G') GWordMenu(in);
  Redraw();
  g_lmBlockOpen = 1;
  return 0;
}

// ---- Storing the block (DOWN) -----------------------------------------------------------

// The file ends with the cursor block; the program is read again from its
// start and offered as finished.
i32 EndProgram() {
  EditorBuffer& b = B();
  ed_SaveProgram();
  if (!b.cursor) alm_SetMessage(kMessageNoLine);
  else g_edCutPosition = b.cursor->fileOffset;
  b.flags |= EDF_DIRTY;
  const i32 saved = ed_SaveProgram();
  g_edCutPosition = -1;
  if (saved < 0) return saved;
  ed_FreeLines();
  b.targetPosition = b.windowStart = b.windowEnd = 0;
  const i32 r = ed_LoadWindow();
  b.cursor = b.head;
  SetInput("O%04d", ProgramNumber());
  b.editLine[0] = 0;
  b.cursorColumn = 0;
  g_lmProgramEnd = g_lmNewBlock = 0;
  Redraw();
  return r < 0 ? r : kEnded;
}

i32 StoreBlock() {
  EditorBuffer& b = B();
  if (!b.head) return 0;
  // 1.
  if (b.head == b.tail && !b.markStartLine && g_inputLine[0])
    if (const i32 r = TakeWord()) return r;
  // 2.
  if (g_lmInsertAtHead && !b.editLine[0]) {
    g_lmInsertAtHead = 0;
    b.cursor = b.head;
    Redraw();
    return 0;
  }
  // 3.
  if (g_edNewProgram) {
    g_edNewProgram = 0;
    return 0;
  }
  const i32 number = ed_BlockNumber(b.editLine);
  if (g_lmInsertAtHead) {
    // 4.
    g_lmInsertAtHead = 0;
    if (const i32 r = InsertAtHead(" ")) return r;
    if (const i32 r = ed_PutLine(b.cursor, b.editLine)) return r;
    b.flags |= EDF_DIRTY;
  } else {
    // 5.
    if (!b.editLine[0]) {
      const i32 r = ed_CursorDown();
      g_inputError = 0;
      SaveAtEnter();
      return r;
    }
    if (!b.cursor || std::strcmp(b.editLine, b.cursor->text) != 0) b.flags |= EDF_DIRTY;
    if (b.cursor && (number == ed_BlockNumber(b.cursor->text) || !b.cursor->text[0])) {
      if (const i32 r = ed_PutLine(b.cursor, b.editLine)) return r;
    } else if (const i32 r = InsertBehind(b.editLine)) {
      return r;
    }
  }
  // 6.
  if (g_lmProgramEnd && std::strstr(b.editLine, "M30")) return EndProgram();
  // 7.
  LineNode* before = b.cursor;
  if (b.cursor && b.cursor->next && b.cursor->next->text[0]) {
    if (const i32 r = ed_CursorDown()) return r;
  }
  if (b.cursor == before && g_lmNewBlock) {
    b.editLine[0] = 0;
    b.cursorColumn = 0;
    SetInput("N%04d", number + 10);
    BackToModeMenu();
    SaveAtEnter();
    Redraw();
    return kNewBlock;
  }
  if (b.cursor == before) b.cursorColumn = 0;
  // 8.
  TakeCursorLine();
  g_lmBlockOpen = 0;
  Redraw();
  BackToModeMenu();
  SaveAtEnter();
  return 0;
}

// ---- The other keys ----------------------------------------------------------------------

void ShowPrevious() {
  EditorBuffer& b = B();
  if (b.cursor && b.cursor->text[0]) g_lmInsertAtHead = 0;
  if (b.cursor && b.cursor != b.head && ed_BlockNumber(b.editLine) == ed_BlockNumber(b.cursor->text))
    b.cursor = b.cursor->previous;
  TakeCursorLine();
  b.cursorColumn = 0;
  g_lmNewBlock = g_lmProgramEnd = g_lmBlockOpen = 0;
  Redraw();
  BackToModeMenu();
}

i32 DeleteBlock() {
  EditorBuffer& b = B();
  if (g_inputLine[0] != 'N' || g_inputError == kDeleted) return 0;
  ed_SaveProgram();
  const i32 number = i32(std::strtol(g_inputLine + 1, nullptr, 10));
  if (!ed_GotoBlockNumber(number)) return 0;
  if (b.head == b.tail) ed_SaveProgram();
  if (const i32 r = ed_DeleteLine()) return r;
  b.flags |= EDF_DIRTY;
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "N%04d", number);
  b.editLine[0] = 0;
  b.cursorColumn = 0;
  Redraw();
  return kDeleted;
}

void DeleteWordAtCursor() {
  EditorBuffer& b = B();
  std::string line = b.editLine;
  if (g_inputLine[0] == 'N') {
    if (SkipMarked(line.c_str())) line.erase(0, 2);
    g_keyState = 0;
  } else {
    const size_t at = std::min<size_t>(size_t(std::max(b.cursorColumn, 0)), line.size());
    if (!g_inputLine[0] || line[at] != g_inputLine[0]) return;
    size_t end = std::min(line.find(' ', at), line.size());
    while (end < line.size() && line[end] == ' ') ++end;
    line.erase(at, end - at);
    size_t back = at;
    while (back > 0 && line[back - 1] == ' ') --back;
    while (back > 0 && line[back - 1] != ' ') --back;
    const size_t numberEnd = (SkipMarked(line.c_str()) ? 2 : 0) + kNumberWord;
    b.cursorColumn = line.size() <= numberEnd + 1 || back <= numberEnd ? 0 : i32(back);
    util_CopyCut(g_inputLine, g_inputAddress, sizeof g_inputLine - 1);
  }
  util_CopyCut(b.editLine, line.c_str(), sizeof b.editLine - 1);
  g_lmBlockOpen = 1;
  Redraw();
}

void PutSkipMark() {
  EditorBuffer& b = B();
  if (!SkipMarked(b.editLine)) {
    const std::string line = std::string("/ ") + b.editLine;
    util_CopyCut(b.editLine, line.c_str(), sizeof b.editLine - 1);
  }
  g_lmBlockOpen = 1;
  Redraw();
}

// The operator word key on a shown program deletes it.
i32 DeleteProgram() {
  EditorBuffer& b = B();
  if (g_inputAddress[0] != 'O' || g_inputError != kShown) return 0;
  const i32 number = i32(std::strtol(g_inputAddress + 1, nullptr, 10));
  if (!b.name[0] || number != ProgramNumber()) return 0;
  ChannelRecord* ch = chn_OperatorChannel();
  if (ch && (ch->stateBits & 0x02) && std::strcmp(ch->sd.selectedProgram(), b.name) == 0) prg_DeselectProgram();
  const std::string path = std::string(b.folder) + b.name;
  b.flags &= u16(~EDF_DIRTY);
  plat::DeleteFile(path.c_str());
  ed_ClearProgram();
  g_fullRedraw = 1;
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "O %04d", number);
  return kDeleted;
}

i32 RunKey(u16 key) {
  EditorBuffer& b = B();
  switch (key) {
    case KEY_ENTER:
    case KEY_RIGHT: return TakeWord();
    case KEY_DOWN: return StoreBlock();
    case KEY_UP: ShowPrevious(); return 0;
    case KEY_LEFT:
    case KEY_CLEAR_COLUMN:
      b.cursorColumn = 0;
      Redraw();
      g_lmBlockOpen = 1;
      BackToModeMenu();
      return 0;
    case KEY_DEL: return DeleteBlock();
    case KEY_DELETE_WORD: DeleteWordAtCursor(); return 0;
    case KEY_SKIP_BLOCK: PutSkipMark(); return 0;
    case KEY_OPERATOR_WORD: return DeleteProgram();
    default: return 0;
  }
}

// ---- Display ----------------------------------------------------------------------------

struct Piece {
  u32 start, length;
};

// The rows of a block: the first up to `columns` characters, each further
// one behind six blanks with up to columns - 7, cut after their last blank;
// a piece without a blank is one shorter (the first always, a further one
// when the rest is at least `longRest` long).
u32 Rows(const char* text, u32 columns, u32 longRest, Piece* out, u32 max) {
  u32 n = 0, at = 0;
  const u32 length = u32(std::strlen(text));
  while (n < max && (at < length || n == 0)) {
    const u32 width = n == 0 ? columns : (columns > kIndent + 2 ? columns - kIndent - 1 : 1);
    const u32 rest = length - at;
    u32 piece = rest;
    if (rest >= width) {
      piece = 0;
      for (u32 i = width; i > 0 && !piece; --i)
        if (text[at + i - 1] == ' ') piece = i;
      if (!piece) piece = width > 1 && (n == 0 || rest >= longRest) ? width - 1 : width;
    }
    out[n++] = {at, piece};
    at += piece;
    if (piece == 0) break;
  }
  return n;
}

// A skip mark is shown behind the block's N word.
std::string Shown(const char* text) {
  if (!SkipMarked(text) || std::strlen(text) < kNumberWord + 2) return text;
  const std::string t = text;
  return t.substr(2, kNumberWord) + " /" + t.substr(kNumberWord + 2);
}

void DrawRow(i32 y, const std::string& row) {
  scr_SetTextAttr(Op(EDE_ATTR));
  scr_DrawText(OpWord(EDE_X), u16(y), row.c_str(), Op(EDE_COLUMNS), 0);
}

std::string RowText(const std::string& text, const Piece& p, bool further) {
  return (further ? std::string(kIndent, ' ') : std::string()) + text.substr(p.start, p.length);
}

// The stored blocks upwards from the row above the input row; false when
// the window was refilled backwards and the display starts again.
bool DrawStored(i32 y) {
  EditorBuffer& b = B();
  const u32 columns = Op(EDE_COLUMNS), rows = std::min<u32>(Op(EDE_ROWS), kRowsAbove);
  u32 used = 0;
  LineNode* l = b.cursor;
  for (; l && l->text[0] && used < rows; l = l->previous) {
    const std::string text = Shown(l->text);
    Piece pieces[kRowsAbove];
    const u32 n = Rows(text.c_str(), columns, columns > 5 ? columns - 5 : 1, pieces, kRowsAbove);
    for (u32 i = n; i-- > 0 && used < rows;) DrawRow(y - i32(++used) * kRowPitch, RowText(text, pieces[i], i > 0));
    if (!l->previous) {
      l = nullptr;
      break;
    }
  }
  for (; used < rows; ++used) DrawRow(y - i32(used + 1) * kRowPitch, "");
  if (l || g_keyState != KEY_UP || b.windowStart == 0) return true;
  const LineNode* head = b.head;
  g_keyState = 0;
  return ed_RefillBackward() != 0 || b.head == head;
}

void DrawBuilt(i32 y) {
  EditorBuffer& b = B();
  const u32 columns = Op(EDE_COLUMNS);
  u32 drawn = 0;
  if (b.editLine[0] && !g_edNewProgram) {
    const std::string text = Shown(b.editLine);
    Piece pieces[kRowsBelow];
    const u32 n = Rows(text.c_str(), columns, columns > 7 ? columns - 7 : 1, pieces, kRowsBelow);
    i32 cursor = b.cursorColumn;
    if (SkipMarked(b.editLine) && text != b.editLine)
      cursor = cursor < 2 ? i32(kNumberWord + 1) : cursor < i32(kNumberWord + 2) ? cursor - 2 : cursor;
    for (; drawn < n; ++drawn) {
      const Piece& p = pieces[drawn];
      const std::string row = RowText(text, p, drawn > 0);
      const i32 at = cursor - i32(p.start);
      const bool here = at >= 0 && (at < i32(p.length) || drawn + 1 == n);
      const i32 ry = y + i32(drawn) * kRowPitch;
      scr_SetTextAttr(Op(EDE_ATTR));
      if (here)
        scr_DrawTextWithCursor(OpWord(EDE_X), u16(ry), row.c_str(), u8(at + (drawn > 0 ? kIndent : 0)), columns);
      else
        DrawRow(ry, row);
    }
  }
  for (; drawn < kRowsBelow; ++drawn) DrawRow(y + i32(drawn) * kRowPitch, "");
}

}  // namespace

i32 ed_LineInput() {
  EditorBuffer& b = B();
  const u16 key = g_keyState;
  const i32 result = RunKey(key);
  if (b.flags & EDF_REDRAW) ed_DrawLineModeWindow();
  if (b.editLine[0] && key != KEY_DELETE_WORD && key != KEY_DEL && result != kNewBlock && result != kDeleted &&
      result != kEnded)
    key_TakeWordAtCursor(g_inputAddress, sizeof g_inputAddress);
  if (result == kEnded) g_edNewProgram = 1;
  if (result >= 0) return result;
  ed_LatchError(result);
  return -1;
}

i32 ed_DrawLineModeWindow() {
  EditorBuffer& b = B();
  const i32 y = OpWord(EDE_Y);
  // 1.
  if (!b.head) {
    for (u32 r = 1; r <= kRowsAbove; ++r) DrawRow(y - i32(r) * kRowPitch, "");
    for (u32 r = 0; r < kRowsBelow; ++r) DrawRow(y + i32(r) * kRowPitch, "");
    g_lmBlockOpen = 0;
    return 0;
  }
  // 2.
  if (!g_lmBlockOpen || g_refreshAllFields) TakeCursorLine();
  if (g_refreshAllFields && sk_CurrentMenuId() == g_fixedScreenHeader[FSH_MAIN_MENU + (sk_GetOperatingMode() & 0x0F)])
    g_edGMenuActive = 0;
  if (((b.flags & EDF_RELOAD) || g_edNewProgram) && !g_fullRedraw && b.editLine[0])
    key_TakeWordAtCursor(g_inputAddress, sizeof g_inputAddress);
  // 3.-4.
  if (!g_edGMenuActive) {
    const bool blank = g_lmInsertAtHead || !b.head->text[0];
    if (blank) {
      for (u32 r = 1; r <= kRowsAbove; ++r) DrawRow(y - i32(r) * kRowPitch, "");
    }
    if (!g_lmInsertAtHead && !DrawStored(y)) return ed_DrawLineModeWindow();
  }
  // 5.
  DrawBuilt(y);
  // 6.
  b.flags &= u16(~EDF_REDRAW);
  return 0;
}
