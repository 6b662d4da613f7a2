// Program-file soft-key functions (soft-key function codes 1, 2, 5, 7, 35
// and 39); each returns the menu to show next.
#pragma once
#include <cstddef>

#include "platform/sys/types.h"

// A program name as the folder holds it: letter and number without leading
// zeros (O0012 is O12). `name` must already be a program name.
void sk_NormaliseProgramName(char* name, size_t size);
// Code 1: opens the program named in the input line in the editor, creating
// it when it does not exist. a1 10 and 11 take the name of the program of the
// faulty block or of the running level; bit 0x80 restarts the numbering.
u8 sk_OpenProgram(u8 a1, u8 a2);
// Code 2, reset state only: posts the selection of the program named in the
// input line.
u8 sk_SelectTypedProgram(u8 a1, u8 a2);
// Once per cycle: the program code 2 asked for becomes the selected and
// remembered one when the channel has taken it.
void sk_TakeSelectedProgram();
void sk_ResetProgramKeysForTest();
// Posts the selection of program `name` for execution (internal command 561).
void sk_PostSelectProgram(const char* name);
// Code 5, the program chain: a1 1 (2) starts it anew with the selected
// (edited) program; a1 3 closes it in reset state, and a1 0 also selects its
// first program and restarts. A name "L0" ends the chain.
u8 sk_ProgramChain(u8 a1, u8 a2);
// Code 35: leaves the page for the menu of a2 (a1 on pages that take it
// from the soft key), deselecting the program first.
u8 sk_RequestMenu(u8 a1, u8 a2);
// Code 39, reset state only: opens and selects the program after the edited
// one in the program folder, the first one after the last.
u8 sk_SelectNextProgram(u8 a1, u8 a2);
// Opens `name` in the editor and selects it in the channel, remembered as
// the selected and edited program; false when it could not be opened.
bool sk_OpenAndSelectProgram(const char* name);
