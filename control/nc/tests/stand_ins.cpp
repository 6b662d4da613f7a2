// Definitions the shell calls whose owner (block executor) has not defined
// them yet. Remove each line as soon as its owner defines it in kamex_core.
#include "control/shell/reader_calls.h"

void nc_ApplyOffsetChange(u8) {}
