// R-parameter processing of a block: parameter assignments, expressions and
// "@" codes are taken out of the block text before the translator reads it.
#pragma once
#include "platform/sys/types.h"

// Without text: resets the parameter processing of the channel (program
// start). With text: processes the block in place.
void par_ProcessBlock(char* text, u8 channel);
