// Calls of the shell into the program reader and the block executor (NC
// interpreter). Declared here until their owner's headers exist; the
// interpreter defines them.
#pragma once
#include "control/shell/runtime_state.h"
#include "platform/sys/types.h"

// Closes the entry's program file; its handle becomes -1.
void prg_CloseProgramFile(ProgramStackEntry& entry);
// Reads ahead and submits lines of the stack's top level.
void prg_ReadAhead(ProgramStack* stack, u8 channel);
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
// Recomputes the channel's offsets after a change of the active offsets.
void nc_ApplyOffsetChange(u8 channel);
