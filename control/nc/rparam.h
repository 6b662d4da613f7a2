// R-parameter processing of a block: parameter assignments, expressions and
// "@" codes are taken out of the block text before the translator reads it.
#pragma once
#include "platform/sys/types.h"

// The longest block text the processing writes back (the translator's limit).
// The caller's buffer holds at least kParTextMax + 1 bytes.
constexpr u32 kParTextMax = 259;
// A parameter holding this value counts as not given.
constexpr f64 UNDEFINED_PARAM = 9e17;

// Without text: resets the parameter processing of the channel (program
// start). With text: processes the block in place; 1 when no error was
// recorded, else 0 with the error in the channel's parErrorNumber/Column.
int par_ProcessBlock(char* text, u8 channel);
// The error number the last refused block left in the channel (0 none); the
// error is cleared.
u16 par_TakeError(u8 channel);

// The value of an expression such as "R1=R2+3" or "=0-R7", strictly left to
// right; +infinity when it fails. Uses the channel of the current call (or
// the interpreter channel outside one).
f64 par_Evaluate(const char* text);
// Removes trailing zeros (and a trailing point) of a printed number in place.
char* par_TrimZeros(char* text);
// Resets the parameter processing state of the interpreter channel.
void par_ResetState();
// Closes the file slot: a contour program, or an NC file being written,
// which is dropped unwritten.
void par_CloseFileSlot(u8 channel);
void par_ResetNcFilesForTest();

// R0-R699 of the channel, R700-R1999 of the central block; 0 <= n < 2000.
f64 par_GetParam(u8 channel, u32 n);
void par_SetParam(u8 channel, u32 n, f64 value);

// The contour program reader takes one resolved element (status 0) or the
// error of one (status = error number); `advance` as the contour stage's.
void par_AddContourElement(u16 status, u8 kind, f64 endFirst, f64 endSecond, f64 centreFirst,
                           f64 centreSecond, f64 radius, u8 advance);
