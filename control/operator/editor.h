// The NC program editor: the program and MDI buffers as doubly linked line
// lists holding a window of the program file, the load and save of that
// window, and its display with the cursor.
#pragma once
#include "platform/sys/types.h"

// One held program line; the text follows the header in the same block.
struct LineNode {
  i32 fileOffset;  // where the line was read or last written
  // Its bytes in the file at fileOffset, line end included, and how many of
  // them are the line end; 0 once the editor changed the line. A save writes
  // an unchanged line back as these bytes.
  i32 fileLength;
  u8 fileLineEnd;
  LineNode* next;
  LineNode* previous;
  char text[1];
};

// Size a node counts against the editor's memory: the text plus 17.
constexpr i32 kNodeSpare = 17;
// A held line has at most 179 characters; editLine holds one more edit.
constexpr u32 kHeldLineMax = 179;
constexpr u32 kEditLineSize = 184;
constexpr u32 kEdNameSize = 13;
constexpr u32 kEdFolderSize = 128;

// EditorBuffer flags.
constexpr u16 EDF_RELOAD = 0x01;
constexpr u16 EDF_ERROR_LATCHED = 0x02;
constexpr u16 EDF_DIRTY = 0x04;
constexpr u16 EDF_REDRAW = 0x08;
constexpr u16 EDF_NUMBER_OPENED = 0x40;

struct EditorBuffer {
  u16 flags;
  u32 latchedError;
  char folder[kEdFolderSize];
  char name[kEdNameSize];
  char targetName[kEdNameSize];
  i32 targetPosition;
  i32 lastBlockNumber;
  i32 memoryUsed;
  i32 windowStart, windowEnd;
  i32 markStart, markEnd;
  char editLine[kEditLineSize];
  i32 cursorColumn;
  u8 rowColumn, cursorRow;
  LineNode* head;
  LineNode* tail;
  LineNode* cursor;
  LineNode* firstVisible;
  LineNode* lastVisible;
  LineNode* markStartLine;
  LineNode* markEndLine;
  // The error of the last load when it could not hold the program as it is
  // (a line cut in two, memory short): the lines are shown, never changed
  // or written. 0 = editable.
  i32 readOnlyError;
};

// Editor results: 0, a positive input message, or one of these.
constexpr i32 ED_ERR_MEMORY = -1;
constexpr i32 ED_ERR_FILE = -2;
constexpr i32 ED_ERR_NO_MEMORY = -4;
constexpr i32 ED_ERR_LINE_TOO_LONG = -8;
constexpr i32 ED_ERR_MDI_FULL = -16;

extern EditorBuffer g_edProgramBuffer;
extern EditorBuffer g_edMdiBuffer;
extern EditorBuffer* g_curEditBuffer;

// Memory limits in percent of the probed size g_edMemSize.
extern u8 g_edLimitPercent;
extern u8 g_edWindowPercent;
extern u8 g_edLowPercent;
extern i32 g_edMemSize;
extern i32 g_edLastResult;
extern u8 g_edNewProgram;
extern u8 g_edNumberNewProgram;
extern u8 g_edKeyUsed;
extern u8 g_edLastElement[10];
extern char g_edPendingLines[3][181];

// ---- Buffers and line list ----------------------------------------------------------
i32 ed_Init();
void ed_Close();
i32 ed_ProbeMemory();
void ed_SetMemoryLimits(i32 size);
void ed_LatchError(i32 error);
[[nodiscard]] u8 ed_GetLatchedError();
// A good load or save: the latched error and its operator message go.
void ed_ClearLatchedError();
void ed_ClearDirty();
void ed_FreeLines();
// Replaces the text of `line` (the cursor line), or with null inserts a line
// behind the cursor line. 0, -1, or the result of a save or reload.
[[nodiscard]] i32 ed_PutLine(LineNode* line, const char* text);
[[nodiscard]] i32 ed_PutListLine(LineNode* line, const char* text);
[[nodiscard]] i32 ed_DeleteLine();
// The line operations of one editing function: the window refill they ask
// for, and the save of Save_at_Enter, wait for the end of the batch, since a
// refill frees every node the function may still hold. The result is the
// body's, or the refill's or save's when the body gave 0 or an input message.
void ed_BeginLines();
[[nodiscard]] i32 ed_EndLines();
template <typename Body>
[[nodiscard]] i32 ed_WithLines(Body body) {
  ed_BeginLines();
  const i32 r = body();
  const i32 end = ed_EndLines();
  return r < 0 || end == 0 ? r : end;
}
i32 ed_DeleteListLine();
// Takes the cursor line out of the list and frees it, the window as it is.
void ed_UnlinkCursorLine();
// The bytes `line` takes in the file, its line end included: as read or
// last written, else held length + 1 (a save turns the block end into CR LF).
i32 ed_LineFileBytes(const LineNode& line);
void ed_SelectProgram(const char* subfolder, const char* name);
void ed_ClearProgram();
// Tests: the size the memory probe finds (0 = probe for real).
void ed_SetProbeForTest(i32 size);
// Tests: both buffers and every editor global back to the start state.
void ed_ResetForTest();

// ---- Window load and save -----------------------------------------------------------
extern char g_edLoadedPath[256];
extern u8 g_edEndOfFile;
extern i32 g_edFileLength;
extern i32 g_edLineCount;
extern i32 g_edCutPosition;
extern char g_newProgramPath[256];

// Length of the edited program file (0 when it cannot be read).
i32 ed_FileLength();
[[nodiscard]] i32 ed_LoadWindow();
// Writes the window back when it was changed; callers before an NC start or
// a selection go on whatever it returns.
i32 ed_SaveProgram();
// The save before the window moves: 0, the save's error, or input message
// 30 when the save was refused and the lines must stay.
[[nodiscard]] i32 ed_SaveFirst();
[[nodiscard]] i32 ed_RefillBackward();
[[nodiscard]] i32 ed_RefillForward();
[[nodiscard]] i32 ed_ReloadAtStart();
[[nodiscard]] i32 ed_ReloadAtEnd();

// ---- Display and cursor -------------------------------------------------------------
// Operands of the running editor field element (opcode 205).
extern const u8* g_edFieldElement;
extern u8 g_edCommentDepth;
// Element operand offsets.
constexpr u32 EDE_ATTR = 0, EDE_X = 1, EDE_Y = 3, EDE_COLUMNS = 5, EDE_ROWS = 6, EDE_FLAGS = 7,
              EDE_ROW_HEIGHT = 8, EDE_MARKER = 9;
constexpr u8 EDEF_DISPLAY_ONLY = 0x01;
constexpr u8 EDEF_MODE1_KEYS = 0x02;
constexpr u8 EDEF_MDI_LIST = 0x04;
constexpr u8 EDEF_MDI_FORM = 0x08;
constexpr u8 EDEF_PGUP_FIRST = 0x10;
constexpr u8 EDEF_LINE_MODE = 0x20;
constexpr u8 EDEF_MDI_WORD = 0x40;
constexpr u8 EDEF_INVERSE_WORD = 0x80;

i32 ed_DrawProgramWindow();
void ed_DrawRowWithWord(u16 x, u16 y, const char* row, u32 length);
void ed_FitBottomToTop();
void ed_FitTopToBottom();
[[nodiscard]] i32 ed_CursorUp();
[[nodiscard]] i32 ed_CursorDown();
[[nodiscard]] i32 ed_PageUp();
[[nodiscard]] i32 ed_PageDown();
[[nodiscard]] i32 ed_CursorToStart();
[[nodiscard]] i32 ed_CursorToEnd();
[[nodiscard]] i32 ed_WordRight(i32 flag);
[[nodiscard]] i32 ed_WordLeft();
void ed_CountOpenComments();
// Length of the next row piece of `text` for `columns` characters per row.
u32 ed_PieceLength(const char* text, u32 columns);

// ---- Formatting and numbering ------------------------------------------------------
// 0 and `text` (of `capacity` bytes) rewritten, or 10 and the text
// unchanged. Mode 0 takes any number of words, 1 exactly one; 10 and 11 the
// same with the comment depth as it stands.
i32 ed_FormatBlock(char* text, u32 capacity, u8 mode);
// The automatic first word of a new, empty program.
void ed_NumberFirstLine();

// ---- Word editing and search (the keys Enter, Insert, Delete and search) ---------------
[[nodiscard]] i32 ed_TakeInput();
[[nodiscard]] i32 ed_ReplaceWord();
[[nodiscard]] i32 ed_DeleteWord(i32 blockFlag);
[[nodiscard]] i32 ed_Search();
// The number of a block's first word "N" or ":" (behind a skip mark "/ "),
// -1 when it has none.
i32 ed_BlockNumber(const char* text);
// Puts the typed word into editLine by its address letter (line mode, MDI):
// a word of the same letter is replaced, other words go behind the cursor
// word. Always 0; a block that would grow too long gets operator message 51.
i32 ed_PutWord();

// ---- Line-mode block input -------------------------------------------------------------
extern u8 g_lmNewBlock;       // a stored block is followed by the next number's offer
extern u8 g_lmProgramEnd;     // M30 was taken into the block
extern u8 g_lmInsertAtHead;   // the new block goes in front of the first line
[[nodiscard]] i32 ed_LineInput();
i32 ed_DrawLineModeWindow();

// ---- Program copy, cut, merge and create ----------------------------------------------
// The other program is the program letter with g_edCopyTargetNumber. 0 or
// -1 failed, -2 no mark or the edited program itself, -3 the target exists
// (input message 34).
// The letter of a program word: the channel's program letter, else the
// first character of the program's file name.
char ed_ProgramLetter(const char* name);
[[nodiscard]] i32 ed_CopyProgram();
[[nodiscard]] i32 ed_CopyMarkedBlock();
[[nodiscard]] i32 ed_CutMarkedBlock();
[[nodiscard]] i32 ed_MergeProgram();
[[nodiscard]] i32 ed_CreateProgram();

// ---- Element and keys ----------------------------------------------------------------
extern u8 g_edMarkMode;  // the marking soft key defines a mark: no keys
// Saves the program buffer as the current buffer and restores the current one.
i32 ed_SaveProgramEditorBuffer();
[[nodiscard]] i32 ed_HandleProgramKey();
[[nodiscard]] i32 ed_DispatchKey();

// ---- MDI list, MDI block and address form (the MDI buffer) ----------------------------
// The list element edits the MDI buffer like a program; the block element
// edits its head line word by word; the address form keeps the head line as
// a record with a fixed place for every address (g_mdiDisplayLine). Each
// returns 0, a positive input message, or -1 after latching an error.
[[nodiscard]] i32 ed_HandleMdiListKey(u8 full);
[[nodiscard]] i32 ed_HandleMdiWordKey(u8 full);
[[nodiscard]] i32 ed_MdiAddressForm(u8 full);
void ed_DrawMdiBlock();
