// The operator's input line: editing by key (address-form line in family
// 0x10, plain text line elsewhere), the operator words, and the acceptance
// of a typed value with its access, format and range checks.
#pragma once
#include <cstddef>

#include "platform/sys/types.h"

// ---- Input line --------------------------------------------------------------------
// Operator word states, 0 idle: 1 while the word is typed (OFFSKILL: 2 after
// it was executed).
extern u8 g_wordMonState;
extern u8 g_wordOffskillState;
extern u8 g_wordProgkillState;
extern u8 g_inputLastChar;
extern u8 g_inputBackspaceCount;

constexpr u16 KEY_BLOCK_END = 1127;
constexpr u16 KEY_OPERATOR_WORD = 1147;
constexpr u16 KEY_SKIP_BLOCK = 1126;
constexpr u32 kModeBitMonitor = 242;
constexpr u32 kModeBitToolLength = 245;

// Edits `line` (at most `maxLength` characters) with g_keyState; may set
// g_keyState to 0 (key swallowed), 13 or 1126.
void key_EditInputLine(char* line, u32 maxLength);
// 1 when `letter` may start an address in the current situation; may set
// operator message 52 and g_keyState to 0 or 1126.
u8 key_IsAddressLetterAllowed(const char* line, u8 letter);
// 1 when it acknowledged anything.
u8 key_AcknowledgeMessages();

// ---- Input acceptance --------------------------------------------------------------
struct AddressRange {
  f64 minimum;
  f64 maximum;
  u16 format;  // bits 0-2 decimals, 4-6 digit count, bit 10 pad with leading zeros
  u8 letter;   // '=' the entry of assignments, 0 unused
};
constexpr u32 kAddressRangeCount = 30;
extern AddressRange g_addressRanges[kAddressRangeCount];

// Access flags of the edited value field (g_editFlags).
constexpr u8 EDIT_ENTER = 0x01;
constexpr u8 EDIT_INS = 0x02;
constexpr u8 EDIT_DEL = 0x04;
constexpr u8 EDIT_RESET_ONLY = 0x08;
constexpr u8 EDIT_ACCESS_CODE = 0x20;
constexpr u8 EDIT_KEEP_LINE = 0x80;
constexpr u8 kEditWidthText = 6;
// g_uiState[16]: 0 locked, 1 waiting for the code, 2 unlocked.
constexpr u32 kAccessState = 16;

void key_AcceptInput();
void key_RunTraceCommand(const char* text);
u8 key_CheckAccess();
// Locks the values again; a code half typed (state 1) leaves with the line,
// so that it is neither shown nor taken as a value elsewhere.
void key_LockAccess();
u8 key_CheckNumberFormat(u16 skip);
void key_CheckValueRange(char* line);
void key_ClearToolTable(u8 channel);
void key_ClearZeroOffsets(u8 channel);
// Incremental table input: the value of the cell at the cursor (column
// g_cursorField, row g_listCurrentRow) plus the typed value goes into the
// input line. List: channel variable first + column - 1, element row;
// table: element row (rows are axes) or 4 row + column - 1.
void key_AddToListValue(u8 first);
void key_AddToTableValue(u8 variable, u8 rowsAreAxes);
// The word at the editor cursor into `buffer` and the input line, with a
// blank behind its letter in `buffer`; the line is emptied when the cursor
// stands on no word the input line would take.
void key_TakeWordAtCursor(char* buffer, size_t size);

// The input line, its words, messages and address ranges back to the start.
void key_ResetInput();
// Tests: also the edit description of the value field.
void key_ResetInputForTest();
