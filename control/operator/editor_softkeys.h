// The editor's soft-key functions, run by sk_Execute: each takes (argument
// 1, argument 2) and returns the menu to show next.
#pragma once
#include "platform/sys/types.h"

// 4: the next block number, a multiple of `step`, proposed as editor input.
u8 sk_NextBlockNumber(u8 step, u8 a2);
// 47: the editor cursor to the program start (argument 1 = 1, reset state).
u8 sk_EditorTop(u8 a1, u8 a2);
// 51: the typed block number or word searched in the edited program.
u8 sk_EditorSearch(u8 a1, u8 a2);
// 37: mark start and end (0-3), copy, cut, merge, copy and move a program
// (4-8); 255 when a mark is refused.
u8 sk_EditBlock(u8 a1, u8 a2);
// 52: the command line of the block functions from the function words.
u8 sk_FunctionWord(u8 w, u8 a2);
