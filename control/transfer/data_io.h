// Data input/output: the state of the running transfer, the line producers
// of the output texts, the readers of the same texts and the disk files, in
// the syntax of the emulated control family (bits 0x02, 0x08 and 0x10 of the
// control flags; neither 0x02 nor 0x10 is the standard family).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/sys/types.h"

// Item kinds of a transfer.
enum DioItemKind : i16 {
  DIO_NONE = -1,
  DIO_MAIN_PROGRAMS = 0,
  DIO_SUBPROGRAMS = 1,
  DIO_TOOL_DATA = 2,
  DIO_ZERO_OFFSETS = 3,
  DIO_R_GLOBAL = 4,   // R700-R999
  DIO_R_CHANNEL = 5,  // R0-R699
  DIO_END_OF_TEXT = 6,
  DIO_READ_ALL = 7,
  DIO_ROTATION = 8,
};

constexpr u8 DIO_CLASS_SERIAL = 1, DIO_CLASS_FILE = 2, DIO_CLASS_FAILED = 255;

// Transfer flags (g_dioFlags).
constexpr u8 DIO_START_DONE = 0x01, DIO_BODY_DONE = 0x02, DIO_ITEM_DONE = 0x04, DIO_ACTIVE = 0x08,
             DIO_INPUT = 0x10, DIO_RANGE_RUNNING = 0x20, DIO_FIRST_CYCLE = 0x40, DIO_PROGRAM_STORED = 0x80;
// Open resources.
constexpr u8 DIO_RES_PORT = 0x01, DIO_RES_TARGET = 0x02, DIO_RES_DISK = 0x04;

namespace plat {
struct DcTag;
}

// The printer of a transfer to the device 'P'.
struct DioPrinter {
  plat::DcTag* dc = nullptr;
  i32 lineHeight = 0;    // character height and external leading
  i32 linesPerPage = 0;  // body and header lines; two more stay free
  i32 leftMargin = 0;
  i32 charsPerLine = 0;
  u8 line = 0;           // current line, from 1
  u16 page = 0;
  char title[32] = {};
  u8 opened = 0;         // opened in this transfer
  u8 firstPage = 0;      // 1 before the first program's page, then 255
};

struct DioState {
  u8 interfaceClass = DIO_CLASS_FILE;  // DIO_CLASS_SERIAL, DIO_CLASS_FILE or DIO_CLASS_FAILED
  i16 kind = DIO_NONE;                 // DioItemKind
  u16 n = 0;                // current program number, tool, slot or parameter counter
  u16 offsetLines = 0;      // zero-offset or rotation lines received
  u16 first = 0, last = 0;  // program range
  u8 resources = 0;         // DIO_RES_*
  u8 failed = 0;
  u8 rangeFinished = 0;
  u8 colonMode = 0;   // family 0x02 input: the next line carries the program number
  u32 firstLine = 0;  // output: the program's first line is still to come
  std::FILE* programFile = nullptr;  // the program file being sent, null when none
  DioPrinter printer{};
};
extern DioState g_dio;

// Shared with the screen and the operator functions: 1 normal, 0 waiting
// for the operator's answer whether an existing program may be overwritten,
// 2 confirmed.
extern u8 g_dioOverwriteState;
// Family 0x10: the number of the tool-offset file ("T%04d"), -1 none.
extern i16 g_dioToolFileNumber;

// Output: the start line, the next body line (0 ends the body) and the end
// line; each returns the length written into `buffer` (at least 260 bytes),
// 0 for none. The caller sets n (1 for tool data, else 0) before the body
// and advances it after every body line of a data item. Program start-line
// status: 0, 1 no further program in the range, -1 no program of the range
// exists, -2 the program file does not open, -3 the search goes on in the
// next call.
u32 dio_FormatStartLine(char* buffer, i32* status);
u32 dio_FormatNextLine(char* buffer);
u32 dio_FormatEndLine(char* buffer);
// The program line last produced did not fit: it is produced again next.
void dio_ProgramLineBack();

// Input results.
constexpr i32 DIO_TAKEN = 0, DIO_SKIP_OR_COMPLETE = 1, DIO_DATA_LINE = 2, DIO_NEXT_ITEM = 3;
constexpr i32 DIO_BAD = -1, DIO_NO_OVERWRITE = -2, DIO_WRONG_NUMBER = -3;

// Recognises the start of an item in `line` (modified); on 0 the kind is set
// and a staged copy of the item's table is taken.
i32 dio_RecognizeStartLine(char* line);
// Stores one received line of the item into the staged copy; results above
// 0 end the item.
i32 dio_StoreLine(char* line);
// Takes the staged data of a complete item over into the channel's tables
// or renames a received program over its target; received data reach the
// tables and programs only through this. False when the rename fails.
bool dio_CommitItem();
// Drops the staged data and a partly received program: the tables and
// programs stay as they were. Also closes a program file being sent.
void dio_DiscardItem();
// The received program's file: true when one is open; family 0x10 creates
// the file of a program the operator allowed to be overwritten (false when
// none waits or it does not open).
bool dio_TargetOpen();
bool dio_CreateRememberedProgram();

// The disk file of an item kind ("" for kinds without one).
std::string dio_DataFileName(i16 kind);

// Printing: 0 when the printer is ready and its document started, else 1.
i32 dio_OpenPrinter();
// Prints `text` of the running item: mode 1 starts the item (its title and
// first page), 2 prints a body line, 4 the end line. 0, or 1 after a printer
// error (message 12).
i32 dio_PrintText(const char* text, u8 mode);
// Ends the page and the document of a transfer that `finished` normally
// (failing: message 12 and the transfer failed), or aborts the document;
// then releases the printer.
void dio_ClosePrinter(bool finished);
// Prints the lines of the 3D view data on one page under their header; 1
// when there is no printer, else 0 (a printer error is message 12).
i32 dio_PrintViewData(const char* const* lines, u32 count);

// Tests: idle state, nothing staged.
void dio_ResetForTest();
