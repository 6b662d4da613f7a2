// Input lines built from data: the typed increment added to a table cell,
// and the word at the editor cursor.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"

namespace {

constexpr u8 kZeroOffsets = 70, kZeroOffsets2 = 71, kToolKinds = 73;
constexpr u8 kToolFirst = 72, kToolLast = 81;
constexpr u8 kToolLengths = 74, kToolWear = 77;
// 15 zero offset slots of 4 axes.
constexpr u32 kOffsetValues = 15 * 4;

// Cells of a channel table: a cell outside it is no cell.
u32 CellsOf(u8 variable) {
  if (variable == kZeroOffsets || variable == kZeroOffsets2) return kOffsetValues;
  // Tool variables 72-81 have one cell per tool, except the kinds (73). Every other variable
  // yields 0, so Cell refuses it.
  if (variable >= kToolFirst && variable <= kToolLast && variable != kToolKinds) return kset::kToolCount;
  return 0;
}

u8* Cell(u8 variable, u32 element) {
  // Cells are 4-byte values in the panel channel's variable table; a missing entry or an element
  // past the end gives null.
  u8* base = static_cast<u8*>(g_channelVars[g_panelChannelIndex].entries[variable]);
  if (!base || element >= CellsOf(variable)) return nullptr;
  return base + 4 * element;
}

// The typed increment; 0 when the line holds no number.
f64 TypedValue() {
  char* end = nullptr;
  const f64 v = std::strtod(g_inputLine, &end);
  // A line with no number gives 0, and WantsIncrement then leaves it alone.
  return end == g_inputLine ? 0.0 : v;
}

bool WantsIncrement() {
  return g_inputLine[0] && g_editWidth != kEditWidthText && TypedValue() != 0;
}

void WriteSum(const ChannelRecord& ch, const u8* cell, int diameter) {
  const u8 unit = scr_UnitCode(ch);
  // The cell's internal value is converted to the operator's unit, and the line is replaced with
  // three decimals: 10.000 plus 0.5 gives "10.500".
  const f64 sum = util_LengthFromInternal(plat::GetI32(cell), unit, diameter) + TypedValue();
  std::snprintf(g_inputLine, sizeof g_inputLine, "%.3lf", sum);
}

// The current editor buffer's edited line from its cursor on.
const char* TextAtCursor() {
  if (!g_curEditBuffer) return "";
  const EditorBuffer& b = *g_curEditBuffer;
  const size_t length = strnlen(b.editLine, sizeof b.editLine - 1);
  // A negative cursor reads from the line's start; a cursor past the end gives an empty string.
  return b.editLine + std::min<size_t>(size_t(std::max(b.cursorColumn, 0)), length);
}

}  // namespace

void key_AddToListValue(u8 first) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !WantsIncrement()) return;
  const u32 c = g_cursorField, r = g_listCurrentRow;
  // Fields 0 and 4 hold no values.
  if (c == 0 || c == 4) return;
  // Field 2 with first 74 reads variable 75.
  const u8 variable = u8(first + c - 1);
  const u8* cell = Cell(variable, r);
  if (!cell) return;
  // The sum is what the field shows plus the increment, under the field's
  // own diameter rule.
  const bool tool = first == kToolLengths || first == kToolWear;
  WriteSum(*ch, cell, tool ? scr_ToolDiameter(*ch, variable - kToolLengths, r, g_editFlags) : scr_AxisDiameter(*ch, i32(c - 1)));
}

void key_AddToTableValue(u8 variable, u8 rowsAreAxes) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !WantsIncrement()) return;
  const u32 c = g_cursorField, r = g_listCurrentRow;
  if (c == 0) return;
  // Otherwise the table has 4 columns per row: row 2, field 3 gives element 10.
  const u32 element = rowsAreAxes ? r : 4 * r + c - 1;
  const u8* cell = Cell(variable, element);
  if (!cell) return;
  const i32 axis = i32(rowsAreAxes ? r : c - 1);
  WriteSum(*ch, cell, scr_AxisDiameter(*ch, axis));
}

void key_TakeWordAtCursor(char* buffer, size_t size) {
  const char* at = TextAtCursor();
  const u8 c = u8(at[0]);
  // A word the line may not take clears the line.
  if (!c || c == g_lineFeedChar || c == g_fileEndChar || (c != '/' && !key_IsAddressLetterAllowed(g_inputLine, c))) {
    g_inputLine[0] = 0;
    return;
  }
  // A '/' is skipped along with the character after it.
  if (c == '/') at += at[1] ? 2 : 1;
  const size_t n = std::min(std::strcspn(at, " "), size - 1);
  // A word shorter than two characters leaves both buffer and line untouched.
  if (n < 2) return;
  std::memcpy(buffer, at, n);
  buffer[n] = 0;
  for (const AddressRange& e : g_addressRanges) {
    // Decimal addresses get a point when they have none: "X12" becomes "X12.".
    if (e.letter != u8(buffer[0]) || !(e.format & 7) || std::strchr(buffer, '.')) continue;
    if (n + 1 < size) std::strcat(buffer, ".");
    break;
  }
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s", buffer);
  // The space goes only into `buffer`; g_inputLine keeps the word without it.
  if (buffer[1] != ' ' && buffer[0] != 'D' && buffer[0] != 'P') util_InsertChar(buffer, size, ' ', 1);
}
