// The program editor element of a page (field opcode 205): it reopens the
// edited program when the page appears, loads it when asked, draws it and
// hands the key of this cycle to the editor's key dispatcher.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/util.h"

namespace {

constexpr u8 kOtherEditors = EDEF_MDI_LIST | EDEF_MDI_FORM | EDEF_MDI_WORD;
constexpr u16 KEY_SEARCH = 10;
constexpr u16 KEY_ENTER_ALT = 1103;
constexpr u16 KEY_HOME = 1071;
constexpr u16 KEY_END = 1079;
constexpr u8 kOperatingModeEdit = 1;

EditorBuffer& B() { return *g_curEditBuffer; }
u8 Flags() { return g_edFieldElement ? g_edFieldElement[EDE_FLAGS] : 0; }
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }
bool LineMode() { return Flags() & EDEF_LINE_MODE; }
i32 Draw() { return LineMode() ? ed_DrawLineModeWindow() : ed_DrawProgramWindow(); }

// A new program in line mode starts with block number input; another one
// shows its program number.
i32 LineModeOffer() {
  EditorBuffer& b = B();
  const char* offer = "N0000";
  i32 result = 17;
  if (!g_edNumberNewProgram) {
    if (!g_edNewProgram) return 0;
    if (ed_FileLength() > 0) {
      std::snprintf(g_inputAddress, sizeof g_inputAddress, "O %04d", int(std::strtol(b.name + 1, nullptr, 10)));
      util_CopyCut(g_inputLine, g_inputAddress, sizeof g_inputLine - 1);
      return g_inputError == 19 ? 0 : 16;
    }
  }
  util_CopyCut(g_inputAddress, offer, sizeof g_inputAddress - 1);
  util_CopyCut(g_inputLine, offer, sizeof g_inputLine - 1);
  g_lmNewBlock = 1;
  return result;
}

// The column and row operands differ from the last element, or it has fewer rows.
void TakeElementShape() {
  EditorBuffer& b = B();
  const u8* e = g_edFieldElement;
  if (e[EDE_COLUMNS] == g_edLastElement[EDE_COLUMNS] && e[EDE_ROWS] >= g_edLastElement[EDE_ROWS]) return;
  b.firstVisible = b.cursor;
  std::memcpy(g_edLastElement, e, sizeof g_edLastElement);
}

// Step 2: the program is loaded when asked for.
i32 Reload() {
  EditorBuffer& b = B();
  const i32 result = ed_LoadWindow();
  if ((g_controlFlags & 0x10) && !g_edGMenuActive && b.cursor)
    util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
  b.flags |= EDF_REDRAW;
  if (g_edNewProgram && (Flags() & EDEF_LINE_MODE)) b.cursor = b.head;
  TakeElementShape();
  if (result == 0) {
    b.lastVisible = nullptr;
    if (LineMode()) g_lmBlockOpen = g_fullRedraw ? 1 : 0;
    Draw();
  }
  b.flags &= u16(~EDF_RELOAD);
  g_edCommentDepth = 0;
  b.targetPosition = 0;
  g_screenUpdate |= SCRUPD_PROGRAM;
  if (result == 0 && LineMode()) return LineModeOffer();
  return result;
}

// Step 3: lines handed over by soft keys (teach-in, cycles) are taken in turn.
i32 TakePendingLines() {
  EditorBuffer& b = B();
  i32 result = 0;
  while (g_edPendingLines[0][0] && result == 0) {
    b.flags |= EDF_REDRAW;
    util_CopyCut(g_inputLine, g_edPendingLines[0], sizeof g_inputLine - 1);
    if (b.cursor) util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
    result = ed_TakeInput();
    std::memmove(g_edPendingLines[0], g_edPendingLines[1], sizeof g_edPendingLines[0] * 2);
    std::memset(g_edPendingLines[2], 0, sizeof g_edPendingLines[2]);
    g_inputLine[0] = 0;
    b.lastVisible = b.cursor;
  }
  return result;
}

bool TakesKeys() {
  const u8 f = Flags();
  if (f & EDEF_DISPLAY_ONLY) return false;
  if ((f & EDEF_MODE1_KEYS) && sk_GetOperatingMode() != kOperatingModeEdit) return false;
  return !g_edMarkMode;
}

i32 Enter() {
  const bool mode1 = Flags() & EDEF_MODE1_KEYS;
  if (mode1)
    if (const i32 r = ed_WordRight(0)) return r;
  const i32 r = ed_TakeInput();
  if (r == 0 && mode1 && !(B().flags & EDF_NUMBER_OPENED)) return ed_WordLeft();
  return r;
}

bool ChangesLines(u16 key) { return key == KEY_ENTER || key == KEY_ENTER_ALT || key == KEY_INS || key == KEY_DEL; }

i32 RunKey(u16 key) {
  // A program the load could not hold as it is can be read, not changed.
  if (B().readOnlyError && ChangesLines(key)) return B().readOnlyError;
  switch (key) {
    case KEY_SEARCH: return ed_Search();
    case KEY_ENTER:
    case KEY_ENTER_ALT: return Enter();
    case KEY_HOME: return ed_CursorToStart();
    case KEY_UP: return ed_CursorUp();
    case KEY_PGUP: return ed_PageUp();
    case KEY_LEFT: return ed_WordLeft();
    case KEY_RIGHT: return ed_WordRight(1);
    case KEY_END: return ed_CursorToEnd();
    case KEY_DOWN: return ed_CursorDown();
    case KEY_PGDN: return ed_PageDown();
    case KEY_INS: {
      const i32 r = ed_ReplaceWord();
      return r == 0 && (Flags() & EDEF_MODE1_KEYS) ? ed_WordLeft() : r;
    }
    case KEY_DEL: return ed_DeleteWord(1);
    case KEY_INSERT_MODE: {
      if (!(Flags() & EDEF_MODE1_KEYS) || (Flags() & EDEF_MDI_LIST)) break;
      const i32 r = ed_CursorToStart();
      sk_PostSelectProgram(B().name);
      return r;
    }
    default: break;
  }
  g_edKeyUsed = 0;
  return 0;
}

}  // namespace

i32 ed_DispatchKey() {
  EditorBuffer& b = B();
  if (!b.head) return 0;
  g_edKeyUsed = 1;
  const i32 r = RunKey(g_keyState);
  b.flags &= u16(~EDF_NUMBER_OPENED);
  if (b.flags & EDF_REDRAW) ed_DrawProgramWindow();
  if (r >= 0) return r;
  ed_LatchError(r);
  return -1;
}

i32 ed_HandleProgramKey() {
  EditorBuffer& b = B();
  // 1.
  if (g_mirrorRecording || g_mirrorOnly) Draw();
  // 2.
  i32 result = 0;
  if (b.flags & EDF_RELOAD) result = Reload();
  else g_edNumberNewProgram = 0;
  // 3.
  if (result == 0) result = TakePendingLines();
  // 4.
  if (result == 0 && TakesKeys()) {
    if (b.flags & EDF_REDRAW) Draw();
    if ((Flags() & EDEF_MODE1_KEYS) && g_inputLine[0]) {
      if (g_inputLine[0] == 'O' && g_keyState == KEY_LEFT) {
        g_keyState = KEY_HOME;
        g_inputLine[0] = 0;
      } else if (g_keyState == KEY_RIGHT || g_keyState == KEY_DOWN) {
        g_keyState = KEY_SEARCH;
      }
    }
    if (g_keyState != 0 && LineMode()) {
      result = ed_LineInput();
    } else if (g_keyState != 0) {
      result = ed_DispatchKey();
      if (Family28() && (g_keyState == KEY_PGUP || g_keyState == KEY_PGDN)) g_keyState = 0;
    }
  }
  // 5.
  if (result >= 0) return result;
  ed_LatchError(result);
  return -1;
}

i32 ed_RunEditorElement(const u8* element, u8 full) {
  g_edFieldElement = element;
  const u8 flags = element[EDE_FLAGS];
  g_mdiInputActive = (flags & kOtherEditors) != 0;
  if (g_mdiInputActive) {
    g_curEditBuffer = &g_edMdiBuffer;
    i32 result = 0;
    const auto first = [&result](i32 r) { result = result ? result : r; };
    if (flags & EDEF_MDI_LIST) first(ed_HandleMdiListKey(full));
    if (flags & EDEF_MDI_FORM) first(ed_MdiAddressForm(full));
    if (flags & EDEF_MDI_WORD) first(ed_HandleMdiWordKey(full));
    return result;
  }
  g_curEditBuffer = &g_edProgramBuffer;
  if (full) {
    g_edProgramBuffer.flags |= EDF_REDRAW;
    // A page with the editor is noted even while a new program is being
    // numbered: the first page without it saves what was typed.
    if (!g_mirrorOnly && !g_repaintRequest) g_edProgramEditorOpened = 1;
    if (!g_mirrorOnly && !g_repaintRequest && !g_edNumberNewProgram) {
      // The page reopens what it edits, so that a file changed meanwhile is
      // read again. A name the editor holds already is no operator input:
      // a refusal of it (a file name that is no program number) shows
      // nothing, and the program stays open.
      char typed[sizeof g_inputLine];
      std::memcpy(typed, g_inputLine, sizeof typed);
      const u8 shown = g_inputError;
      util_CopyCut(g_inputLine, g_edProgramBuffer.name, sizeof g_inputLine - 1);
      if (g_inputLine[0]) sk_Execute(SK_OPEN_PROGRAM, 1, 0);
      std::memcpy(g_inputLine, typed, sizeof typed);
      g_inputError = shown;
      g_curEditBuffer = &g_edProgramBuffer;
    }
  }
  return ed_HandleProgramKey();
}

i32 ed_SaveProgramEditorBuffer() {
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &g_edProgramBuffer;
  const i32 r = ed_SaveProgram();
  g_curEditBuffer = previous;
  return r;
}

// ---- What the screens and the menu engine ask of the program buffer ------------------

u8 ed_LatchedError() { return ed_GetLatchedError(); }

void ed_ClearProgramBufferName() {
  // Unsaved lines keep their name, so that the next save can still write them.
  if (g_edProgramBuffer.flags & EDF_DIRTY) return;
  g_edProgramBuffer.name[0] = 0;
}

void ed_UseProgramBuffer() { g_curEditBuffer = &g_edProgramBuffer; }

bool ed_ProgramCursorLine(i32* filePosition) {
  if (!g_edProgramBuffer.cursor) return false;
  *filePosition = g_edProgramBuffer.cursor->fileOffset;
  return true;
}

const char* ed_ProgramBufferName() { return g_edProgramBuffer.name; }

void ed_MarkProgramBufferToWrite() { g_edProgramBuffer.flags |= EDF_DIRTY; }

void ed_ClearMdiFirstLine() {
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &g_edMdiBuffer;
  if (g_edMdiBuffer.head) {
    (void)ed_PutListLine(g_edMdiBuffer.head, "");
    g_edMdiBuffer.cursor = g_edMdiBuffer.head;
  }
  g_edMdiBuffer.cursorColumn = 0;
  g_curEditBuffer = previous;
}

void ed_RequestProgramReload(i32 filePosition) {
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &g_edProgramBuffer;
  // Lines that cannot be written yet stay held.
  ed_SaveProgram();
  if (g_edProgramBuffer.flags & EDF_DIRTY) {
    g_curEditBuffer = previous;
    return;
  }
  ed_FreeLines();
  g_edProgramBuffer.windowStart = g_edProgramBuffer.windowEnd = 0;
  g_edProgramBuffer.targetPosition = filePosition;
  g_edProgramBuffer.cursorColumn = 0;
  g_edProgramBuffer.flags |= EDF_RELOAD;
  g_curEditBuffer = previous;
}

const char* ed_CurrentLineText() {
  const EditorBuffer* b = g_curEditBuffer;
  return b && b->cursor ? b->cursor->text : "";
}
