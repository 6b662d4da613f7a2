// The macro translator: #-variable macros with IF, THEN and GOTO.
#pragma once
#include "platform/sys/types.h"

// Translates a macro line in place; plain blocks pass unchanged.
void mac_TranslateLine(char* text, u8 channel);
// Length of the macro keyword at the start of the text (case ignored), 0 when
// none starts there.
u32 mac_IsKeyword(const char* text);

namespace mac_detail {
inline constexpr const char* kKeywords[] = {"IF", "GOTO", "THEN", "#", "[", "]",
                                            "EQ", "NE", "GT", "GE", "LT", "LE"};
// The characters a keyword can start with, in either case: the reader asks
// for every letter of a line, and most letters start none.
struct FirstCharacters {
  bool starts[256] = {};
  constexpr FirstCharacters() {
    for (const char* k : kKeywords) {
      const char c = k[0];
      starts[static_cast<u8>(c)] = true;
      if (c >= 'A' && c <= 'Z') starts[static_cast<u8>(c - 'A' + 'a')] = true;
    }
  }
};
inline constexpr FirstCharacters kFirstCharacters{};
}  // namespace mac_detail

// False when no macro keyword starts with the character.
inline bool mac_MayStartKeyword(char c) { return mac_detail::kFirstCharacters.starts[static_cast<u8>(c)]; }
