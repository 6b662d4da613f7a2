// Definitions the shell calls whose owner (the block executor) has not
// defined them yet. Remove each line as soon as its owner defines the function
// in kamex_core, or the test program will not link.
#include "control/shell/reader_calls.h"

void nc_ApplyOffsetChange(u8) {}
