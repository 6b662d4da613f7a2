// What the editable fields share: the redraw reasons, the field count, the
// edited attribute and the drawing of the value with its cursor marker.
#pragma once
#include <cstdlib>

#include "platform/sys/types.h"

namespace edit {

constexpr f64 kNoValue = 9e17;
constexpr u8 kCurrentRow = 254;

bool Enter();
// A full pass, a page redraw, Enter, INS or DEL.
bool KeyOrRedraw();
bool OnCurrentRow();
// Any of the operator messages 48-55 waits for the operator.
bool MessagePending();
// Counts a field with flags as a cursor stop; true when it is the cursor
// field.
bool Count(u8 flags, bool byAddressCounts);
bool IsCursorField();
// The shift of double-labelled keys back to the first character.
void ResetShift();
// The inverse cursor attribute; `addressRule` inverts also with page flag
// 0x100 while an indexed address is typed.
u8 EditedAttribute(u8 attr, bool addressRule);
void Describe(const char* name, u8 width, u16 format, u8 flags);
// Appends `text` to the line `line` of `size` bytes, cut to what fits.
void AppendCut(char* line, size_t size, const char* text);
// The number behind the first `skip` characters of `text`.
inline f64 NumberAfter(const char* text, size_t skip) {
  size_t n = 0;
  while (n < skip && text[n]) ++n;
  return std::strtod(text + n, nullptr);
}
// Marker column, name and the formatted value at (x, y) plus the list cell
// offset; blanks when `blank`. The cursor field's marker blinks.
void Draw(u8 attr, i16 x, i16 y, u16 format, f64 value, const char* name, bool cursor, bool blank);
// The same with a text in place of the formatted value.
void DrawText(u8 attr, i16 x, i16 y, const char* value, const char* name, bool cursor);

}  // namespace edit
