// R-parameter processing of a block: parameter assignments, expressions and
// "@" codes are taken out of the block text before the translator reads it.
#pragma once
#include "platform/sys/types.h"

// Without text: resets the parameter processing of the channel (program
// start). With text: processes the block in place.
void par_ProcessBlock(char* text, u8 channel);

// The contour program reader takes one resolved element (status 0) or the
// error of one (status = error number); `advance` as the contour stage's.
void par_AddContourElement(u16 status, u8 kind, f64 endFirst, f64 endSecond, f64 centreFirst,
                           f64 centreSecond, f64 radius, u8 advance);
