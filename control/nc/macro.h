// The macro translator: #-variable macros with IF, THEN and GOTO. A macro
// line becomes a short run of ordinary lines with R parameters and "@" codes
// on the channel's pending list; the program reader submits them one by one
// before it reads the next line of the file.
#pragma once
#include "platform/sys/types.h"

// A generated line. The layout of the operator's MDI list: a first word left
// 0, the next and previous nodes, then the text.
struct MacroLine {
  u32 reserved;
  MacroLine* next;
  MacroLine* previous;
  char text[1];
};

// Translates a macro line in place: it becomes empty and its lines go on the
// pending list of the channel's reader (or "@4c0 K450" while lines of an
// earlier macro line are pending). Plain blocks pass unchanged.
void mac_TranslateLine(char* text, u8 channel);
// Length of the macro keyword at the start of the text (case ignored), 0 when
// none starts there.
u32 mac_IsKeyword(const char* text);
// The first position of the text where a keyword starts; null when none does.
const char* mac_FindKeyword(const char* text);

// Appends a copy of the text to the list; system alarm 4 of the channel and
// false when there is no memory for it.
bool mac_AppendPendingLine(MacroLine** list, const char* text, u8 channel);
// Appends "@4c0 K<n>", which raises program error n when it is processed.
void mac_AppendErrorLine(MacroLine** list, u16 number, u8 channel);
// Unlinks and frees the first line.
void mac_FreeFirstLine(MacroLine** list);
void mac_FreeLines(MacroLine** list);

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
