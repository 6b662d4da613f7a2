// The macro translator: #-variable macros with IF, THEN and GOTO.
#pragma once
#include "platform/sys/types.h"

// Translates a macro line in place; plain blocks pass unchanged.
void mac_TranslateLine(char* text, u8 channel);
// Length of the macro keyword at the start of the text (case ignored), 0 when
// none starts there.
u32 mac_IsKeyword(const char* text);
