// The program reader: read-ahead of program lines into the translator, the
// displayed line list, subprogram calls, returns, repetitions and searches.
#pragma once
#include "control/shell/channel_data.h"

// readerFlags
constexpr u16 RF_HALT = 0x0001;
constexpr u16 RF_LISTED = 0x0002;
constexpr u16 RF_MACRO_OUTPUT = 0x0004;
constexpr u16 RF_PROJECT_RUNNING = 0x0008;
constexpr u16 RF_END = 0x0010;
constexpr u16 RF_BLOCK_SEARCH = 0x0020;
constexpr u16 RF_ENTERED = 0x0040;
constexpr u16 RF_PROJECT_ENTERED = 0x0080;
constexpr u16 RF_RETURNED = 0x0100;
constexpr u16 RF_PROJECT_RETURNED = 0x0200;
constexpr u16 RF_REPEAT_CHANGED = 0x0400;
constexpr u16 RF_LINE_SEARCH = 0x0800;
constexpr u16 RF_LINE_REACHED = 0x1000;
constexpr u16 RF_MDI_END = 0x2000;
constexpr u16 RF_MDI_LINE = 0x4000;
constexpr u16 RF_MACRO_LINE = 0x8000;

// holdFlags: the pending macro lines wait; both bits clear at the end of the
// subprogram (@e12 around the system-variable subprogram).
constexpr u16 HOLD_MACRO_LINES = 0x0001;
constexpr u16 HOLD_UNTIL_RETURN = 0x0002;

// ProgramStackEntry flags
constexpr u16 LF_CALL = 0x01;
constexpr u16 LF_RETURN = 0x02;
constexpr u16 LF_MARK = 0x04;
constexpr u16 LF_END = 0x08;
constexpr u16 LF_JUMP = 0x10;
constexpr u16 LF_PROJECT = 0x100;

// Reader error numbers (block errors through the translator).
constexpr u16 RERR_FILE = 60;
constexpr u16 RERR_END_NO_END_WORD = 100;
constexpr u16 RERR_REPEAT_RANGE = 103;
constexpr u16 RERR_END_IN_SUB = 104;
constexpr u16 RERR_NOT_FOUND = 106;
constexpr u16 RERR_NESTING = 107;
constexpr u16 RERR_RETURN_MAIN = 108;

constexpr u32 kLineMax = 256;        // bytes of one program line the reader takes
constexpr u16 kHeldLinesMax = 150;
constexpr u16 kHeldLinesTrimmed = 75;
constexpr u32 kReadBudgetMs = 100;
constexpr u32 kProgramNameMax = 12;
// A normalised line may grow by the blanks put between words; buffers that
// prg_NormaliseLine and prg_SubmitLine work on hold this many bytes.
constexpr u32 kNormalisedMax = 2 * kLineMax + 8;

// A displayed program line; the text follows the header in the same block.
struct ProgramLine {
  i32 fileOffset;
  ProgramLine* next;      // newer
  ProgramLine* previous;  // older
  char text[1];
};

// A plain program name: no separators, no drive, no "..".
bool prg_IsPlainName(const char* name);
// The block number in front of a normalised line, 0 when it has none.
i32 prg_LeadingBlockNumber(const char* text, u8 channel);

ProgramLine* prg_NewLine(i32 fileOffset, const char* text, u32 length);
void prg_FreeLine(ProgramLine* line);

void prg_ReadAhead(ProgramStack* stack, u8 channel);

// Closes the entry's program file; its handle becomes -1.
void prg_CloseProgramFile(ProgramStackEntry& entry);
// Puts the line before the first one held back in front of the read-ahead.
void prg_PrependPreviousLine(u8 channel);
// Selects a program by name and start offset.
i32 prg_SelectProgram(i32 offset, const char* name, u16 length);
// Frees the read-ahead program lines node by node and clears their count.
void prg_FreeReadAheadLines(ProgramReader& reader);
// Rewinds the reader to its current line: seeks the file of the remaining
// program-stack entry to that line's file position (0 when there is none),
// frees the read-ahead lines, reads ahead again and puts the line before the
// first one held back in front.
void prg_RewindReadAhead(u8 channel);
// Frees the macro lines generated but not yet submitted.
void prg_FreePendingMacroLines(ProgramReader& reader);
// Frees the lines of the MDI list that were not read.
void prg_FreeMdiList(ProgramReader& reader);
// lineError: an error the reader found in the line (too long), which the
// translator reports at the line's block.
int prg_SubmitLine(char* line, u32* length, u8 channel, u16 lineError = 0);
[[nodiscard]] u16 prg_UpdateCallStack(u8 channel);
int prg_OpenProgramFile(ProgramStackEntry* level);
char* prg_GetProgramDir(char* buffer, u32 size);
char* prg_ProgramNameFromNumber(u16 number, char* buffer, u8 channel);
char* prg_StripComments(char* line);
u32 prg_NormaliseLine(char* line, u8 channel);
void prg_RewindLevel(ProgramStackEntry* level);

// Program selection and start (internal commands 561-567, 571).
void prg_DeselectProgram();
void prg_ShowNextLine();
void prg_ShowPreviousLine();
void prg_StartProgram();
void prg_RewindProgram();
void prg_ResetProgramStack(ProgramStack* stack, i32 offset, u8 channel);
void prg_AdvanceCurrentLine(ChannelRecord* ch);
int prg_HasLineBeforeCurrent(ProgramReader* reader, int handle);
u32 prg_ReadPreviousLine(char* buffer, i32* position, int handle, u8 channel);
// Command 561: [i32 start offset][name bytes]. A payload shorter than its
// offset, an empty name or a name that is not plain is refused (false).
bool prg_SelectFromCommand(const u8* payload, u32 length);
