// Definitions the shell calls whose owners (program selection, block
// executor) have not defined them yet. Remove each line as soon as its owner
// defines the function in kamex_core, or the test program will not link.
#include "control/shell/reader_calls.h"

i32 prg_SelectProgram(i32, const char*, u16) { return 0; }
void prg_RewindReadAhead(u8) {}
void nc_ApplyOffsetChange(u8) {}
