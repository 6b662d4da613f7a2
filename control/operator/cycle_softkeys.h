// Cycle pages: the R parameters a cycle page fills in are saved while the
// page is shown (function 23) and come back when the operator leaves without
// using them; a cycle file runs through the parameter interpreter into the
// program editor (function 14).
#pragma once
#include "platform/sys/types.h"

constexpr u32 kSavedParams = 18;
extern f64 g_savedParams[kSavedParams];
extern i16 g_savedParamIndex;  // the first saved R parameter, -1 none

// Code 23: saves R[k] ... R[k + 17] of the operator channel and marks them
// as without value; a copy saved before is restored first. Returns a2.
u8 sk_SaveParams(u8 k, u8 a2);
// Code 14: feeds cycle file "BFMnnn" of the project folder, three lines per
// call, to the editor's input queue; pending until the file ends. a2, or 0
// when refused or failed.
u8 sk_RunCycleFile(u8 n, u8 a2);
// Writes the saved copy back and forgets it; -1 when nothing was saved.
i32 sk_RestoreParameters();

// Tests: no saved copy, no open cycle file.
void sk_ResetCycleFilesForTest();
