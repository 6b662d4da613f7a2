// Offset, tool and limit fields: lengths of the channel in internal units,
// shown and typed in display units with the inch/metric and diameter
// rules, by axis letter (the incremental letter adds) or at the cursor.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/edit_fields_common.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"

using namespace fld;
using namespace edit;

namespace {

// Posted with a one-byte zero payload after a zero offset cell is written.
constexpr u16 MSG_RECALC_POSITIONS = 533;
// Raised when an address-typed value targets a cell whose offset or tool is in use; the edit is
// then dropped.
constexpr u8 kOpMsgInUse = 53;
// A g_screenUpdate bit that makes every tool field redraw.
constexpr u16 SCRUPD_TOOL_KINDS = 0x1000;
// Tools 0 to 100 inclusive get a cell; a higher tool number leaves the cell null, so the field
// draws blank.
constexpr u32 kLastTool = 100;
// Each slot holds four 4-byte axis cells, so slot s, axis a sits at byte 4*(4*s+a); for example
// slot 2, axis 1 is at byte 36.
constexpr u32 kZeroOffsetSlots = 15;

// One length cell and its rules.
struct Length {
  u8* cell = nullptr;  // i32; null: blank (absent axis, tool beyond the table)
  // Upper-case letter that selects this cell from the typed line; 0 matches nothing, because
  // Typed() returns 0 only on an empty line.
  char letter = 0;
  // Letter whose value is added to the cell instead of replacing it; 0 when there is none.
  char incremental = 0;
  // Diameter flag (0 or 1) passed to both unit conversions, so display and entry use the same
  // rule.
  int diameter = 0;
  // While set, an address-typed write is refused with kOpMsgInUse.
  bool inUse = false;
  i32 takeOverAxis = -1;  // the position that a letter alone takes over
  bool byRow = true;      // edited only on the current list row
  // When set, the INS key also takes the value and adds it to the cell.
  bool insAdds = false;
};

// Operand header decoded by Head: attr at byte 2, x at 3, y at 5, format at 7, flags at 9, and the
// name at an offset that depends on the opcode.
struct FieldHead {
  u8 attr;
  i16 x, y;
  u16 format;
  u8 flags;
  const char* name;
};

// Falls back to code 71 with no operator channel; Decimals adds a decimal only for code 70.
u8 Unit() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch ? scr_UnitCode(*ch) : 71;
}

char Typed() { return char(std::toupper(u8(g_inputLine[0]))); }

bool DiameterAxis(const ChannelRecord& ch, i32 axis) {
  // Only axes 0-3 are checked; for example, axis 1 with a mask of 0x02 is a diameter axis.
  return axis >= 0 && axis < 4 && (ch.md.diameterAxes() >> axis & 1);
}
}  // namespace

int scr_AxisDiameter(const ChannelRecord& ch, i32 axis) {
  // Also needs display option bit 0x01; the 0/1 result feeds the unit conversions as their
  // diameter flag.
  return DiameterAxis(ch, axis) && (ch.md.displayOptions() & 0x01) ? 1 : 0;
}

namespace {

// A name of one character replaces the letter.
char LetterOf(const char* name, char letter) { return name[0] && !name[1] ? char(std::toupper(u8(name[0]))) : letter; }

// Only X, Y and Z have incremental letters; every other letter yields 0, so no incremental match
// is possible.
char IncrementalOf(char letter) {
  switch (letter) {
    case 'X': return 'U';
    case 'Y': return 'V';
    case 'Z': return 'W';
    default: return 0;
  }
}

f64 Shown(const Length& l) {
  // A blank cell shows 0; Finish still draws it blank.
  return l.cell ? util_LengthFromInternal(plat::GetI32(l.cell), Unit(), l.diameter) : 0;
}

// The letter alone fills the line with the position of its axis.
void TakeOverPosition(const Length& l, const FieldHead& h) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // Acts only when the line holds exactly one character, the letter, and the axis is one of 0-3.
  if (!ch || l.takeOverAxis < 0 || l.takeOverAxis >= 4 || std::strlen(g_inputLine) != 1) return;
  const u32 a = u32(l.takeOverAxis);
  // The taken-over value is the work position relative to the operator's relative zero, converted
  // with that axis's diameter rule.
  const f64 v = util_LengthFromInternal(ch->workPosition[a] - g_relativeZero[a], Unit(), scr_AxisDiameter(*ch, i32(a)));
  char number[kFieldTextMax + 1];
  scr_FormatValue(number, h.format, v);
  const char* digits = number;
  while (*digits == ' ') ++digits;
  std::snprintf(g_inputLine + 1, sizeof g_inputLine - 1, "%s", digits);
}

u32 Decimals(u16 format) {
  const u8 form = u8(format);
  // The two W8 forms always give 3 decimals; other forms use the low 3 bits, so form 5 gives 5, or
  // 6 when the unit code is 70.
  u32 n = form == FMT_FORM_W8_D3 || form == FMT_FORM_W8_D2 ? 3 : form & 7;
  return n + (Unit() == 70 ? 1 : 0);
}

// Steps 3 to 8 for one cell; true when a value was written.
bool EditLength(Length& l, const FieldHead& h, bool cursor) {
  const char typed = Typed();
  // A typed incremental letter also counts as a match; this is what later selects the adding path.
  const bool match = typed && (typed == l.letter || (l.incremental && typed == l.incremental));
  const bool address = h.flags & FIELD_ADDRESS;
  const bool row = !l.byRow || OnCurrentRow();
  // Edited either as the cursor field, or as an address field on Enter when its letter was typed;
  // in both cases only on the allowed row.
  const bool edited = ((cursor && h.flags) || ((h.flags & (FIELD_ADDRESS | FIELD_BY_ADDRESS)) && Enter() && match)) && row;
  // A blank cell is never edited, even when its letter matches.
  if (!edited || !l.cell) return false;
  ResetShift();
  Describe(h.name, 4, h.format, h.flags);
  // 5.
  if ((h.flags & FIELD_BY_ADDRESS) && match && l.takeOverAxis >= 0) {
    TakeOverPosition(l, h);
    if (Enter()) key_AcceptInput();
    g_editName = nullptr;
  }
  // 6.
  if (address && !g_inputLine[0] && g_addressIndex != -1) {
    std::snprintf(g_inputLine, sizeof g_inputLine, "%c%d=%.*f", h.name[0], g_addressIndex % 10, int(Decimals(h.format)),
                  Shown(l));
    std::snprintf(g_inputAddress, sizeof g_inputAddress, "%.15s", g_inputLine);
  }
  // 7.
  const bool take = g_keyState == KEY_ENTER || (l.insAdds && g_keyState == KEY_INS);
  // Without a typed number, only an address match may proceed, because it reads the number from
  // the line itself.
  if (!take || (g_inputValue == kNoValue && !(address && match))) return false;
  if (address && match) {
    if (l.inUse) {
      alm_SetMessage(kOpMsgInUse);
      g_keyState = 0;
      g_inputValue = kNoValue;
      return false;
    }
    // Skips the three-character prefix written in step 6, such as "P3=".
    g_inputValue = NumberAfter(g_inputLine, 3);
  }
  i64 v = util_LengthToInternal(g_inputValue, Unit(), l.diameter);
  // The sum is formed in i64 before rounding; for example, cell 1000 plus an incremental input
  // converting to 250 stores 1250.
  if ((match && typed == l.incremental) || g_keyState == KEY_INS) v += plat::GetI32(l.cell);
  plat::PutI32(l.cell, util_RoundToI32(f64(v)));
  // While a message is pending the line is kept for correction and only the key is consumed.
  if (address && MessagePending()) g_keyState = 0;
  else g_inputLine[0] = 0;
  g_inputValue = kNoValue;
  return true;
}

u8 AttrOf(const FieldHead& h, bool cursor, bool addressRule) {
  // The edited attribute applies only when the cursor field lies on the current list row.
  return cursor && OnCurrentRow() ? EditedAttribute(h.attr, addressRule) : h.attr;
}

// The zero offset of a slot is in use while the code that activates it is
// the active code of its group; a slot no code activates never is.
bool OffsetInUse(const ChannelRecord& ch, u32 slot) {
  // The slot entry's first byte is the index of the code that activates it; 128 and above means no
  // code does.
  const u8 index = ch.md.offsetSlot(slot)[0];
  if (index >= 128) return false;
  const u8 group = ch.md.groupOfG(index);
  return group < kGroupCount && ch.activeG[group] == index;
}

// The tool columns 74-81: letter, incremental letter and diameter rule.
struct ToolColumn {
  char letter;
  u8 optionBit;  // tool-data option bit of the diameter rule, 0 none
  bool lengthRule;  // the X length rule of lathe tools
};
// Indexed by opcode minus 74; columns 6 and 7 have no letter, so only the cursor can edit them.
constexpr ToolColumn kToolColumns[8] = {{'X', 0x01, true}, {'Z', 0, false},    {'R', 0x08, false},
                                        {'X', 0x02, true}, {'Z', 0, false},    {'R', 0x08, false},
                                        {0, 0x04, true},   {0, 0, false}};

}  // namespace

int scr_ToolDiameter(const ChannelRecord& ch, u32 column, u32 tool, u8 flags) {
  const ToolColumn& c = kToolColumns[column];
  const u8 options = ch.md.toolDataOptions();
  // Without its option bit a column never uses the diameter rule.
  if (!c.optionBit || !(options & c.optionBit)) return 0;
  if (!c.lengthRule) return 1;
  char plane[2] = {};
  scr_GetPlaneLetter(plane, '1');
  // Length-rule columns also need the first plane axis to be a diameter axis.
  if (!DiameterAxis(ch, link_FindAxisIndex(u8(plane[0]), g_panelChannelIndex))) return 0;
  // Tools outside the tool-kind table are treated as kind 0.
  const u8 kind = tool < kset::kToolCount ? ch.sd.toolKind(tool) : 0;
  if (kind >= 1 && kind <= 9) return 1;
  // Kind 0 uses the diameter rule only for flags of 0x40 or more, or for family 0x0A.
  return kind == 0 && (flags >= 0x40 || sk_IsFamily(0x0A)) ? 1 : 0;
}

namespace {

FieldHead Head(const u8* r, u32 nameAt) {
  return {r[2], I16(r, 3), I16(r, 5), U16(r, 7), r[9], reinterpret_cast<const char*>(r + nameAt)};
}

void Finish(const Length& l, const FieldHead& h, bool cursor, u8 attr) {
  // Marked as the edit field only on the current row with a cell; drawn blank when there is no
  // cell or the list is blanked.
  Draw(attr, h.x, h.y, h.format, Shown(l), h.name, cursor && OnCurrentRow() && l.cell, !l.cell || g_listBlank);
}

}  // namespace

void scr_EditZeroOffset(const u8* r) {
  // op, axis, attr, s16 x, s16 y, u16 format, flags, slot, name.
  ChannelRecord* ch = chn_OperatorChannel();
  const u32 row = u32(g_listFirstRow) + g_listRow;
  // A kCurrentRow operand stands for the list row, first visible row plus cursor row; the same
  // applies to the slot.
  const u32 axis = r[1] == kCurrentRow ? row : r[1];
  const u32 slot = r[10] == kCurrentRow ? row : r[10];
  const FieldHead h = Head(r, 11);
  // 1.
  if (!KeyOrRedraw() && !Changed(31) && !Changed(2, u8(axis)) && !(g_cursorMoved && IsCursorField())) return;
  // 2.
  const bool cursor = Count(h.flags, false) && !(h.flags & FIELD_BY_ADDRESS);
  Length l;
  u8* table = static_cast<u8*>(g_channelVars[g_panelChannelIndex].entries[r[0]]);
  // The cell exists only for a present axis and a slot below 15; otherwise the field stays blank.
  if (ch && table && AxisPresent(*ch, axis) && slot < kZeroOffsetSlots) l.cell = table + 4 * (4 * slot + axis);
  if (ch && l.cell) {
    l.letter = LetterOf(h.name, char(ch->md.axisLetters(axis)));
    l.incremental = (h.flags & FIELD_BY_ADDRESS) ? 0 : IncrementalOf(l.letter);
    l.diameter = scr_AxisDiameter(*ch, i32(axis));
    l.inUse = OffsetInUse(*ch, slot);
    l.takeOverAxis = i32(axis);
  }
  const u8 attr = AttrOf(h, cursor, true);
  // A written offset requests a save and a position recalculation.
  if (EditLength(l, h, cursor)) {
    g_saveRequest = 1;
    static constexpr u8 kNoData[1] = {0};
    key_PostCommand(MSG_RECALC_POSITIONS, kNoData);
  }
  Finish(l, h, cursor, attr);
}

void scr_EditToolValue(const u8* r) {
  // op, tool, attr, s16 x, s16 y, u16 format, flags, name.
  ChannelRecord* ch = chn_OperatorChannel();
  // Opcodes 74 to 81 map to columns 0 to 7 of kToolColumns.
  const u32 column = u32(r[0] - 74);
  const u32 tool = r[1] == kCurrentRow ? u32(g_listFirstRow) + g_listRow : r[1];
  const FieldHead h = Head(r, 10);
  // 1.
  const bool redraw = KeyOrRedraw() || g_keyState == KEY_DEL || (g_screenUpdate & SCRUPD_TOOL_KINDS);
  if (!redraw && !(g_cursorMoved && IsCursorField())) return;
  // 2.
  const bool cursor = Count(h.flags, false) && !(h.flags & FIELD_BY_ADDRESS);
  Length l;
  u8* table = static_cast<u8*>(g_channelVars[g_panelChannelIndex].entries[r[0]]);
  if (ch && table && tool <= kLastTool) {
    l.cell = table + 4 * tool;
    l.letter = LetterOf(h.name, kToolColumns[column].letter);
    // A channel without a Y axis counts as a lathe, where even by-address fields keep the
    // incremental letter.
    const bool lathe = link_FindAxisIndex('Y', g_panelChannelIndex) < 0;
    l.incremental = (!(h.flags & FIELD_BY_ADDRESS) || lathe) ? IncrementalOf(l.letter) : 0;
    l.diameter = scr_ToolDiameter(*ch, column, tool, h.flags);
    l.inUse = ch->offsetNumber == tool;
    // Only columns 0 and 1 take over a position, that of axis 0 or axis 1.
    if (column <= 1) l.takeOverAxis = i32(column);
    l.insAdds = true;
  }
  const u8 attr = AttrOf(h, cursor, true);
  if (EditLength(l, h, cursor)) g_saveRequest = 1;
  Finish(l, h, cursor, attr);
}

namespace {

// The value of opcode 224's table and entry.
struct AxisLengthCell {
  u8* cell;
  char letter;
  bool diameterRule;
  i32 axis;  // for the diameter rule and the blank of absent axes
};

// The line graphics' scale value: shown, never edited.
constexpr u32 kScaleTable = 7;

AxisLengthCell AxisLengthOf(ChannelRecord& ch, u8 selector) {
  // The high nibble picks the table and the low nibble the entry; for example, 0x23 is table 2,
  // entry 3.
  const u32 table = selector >> 4, m = selector & 0x0F;
  const auto axisLetter = [&ch](u32 a) { return a < 4 ? char(ch.md.axisLetters(a)) : char(0); };
  const auto setLong = [&ch, m](u32 first) { return ch.sd.bytes + 4 * (first + m); };
  u8* aset = g_aset ? g_aset->bytes : nullptr;
  const auto asetLong = [aset](u32 offset) { return aset ? aset + offset : nullptr; };
  switch (table) {
    case 0: return {AxisPresent(ch, m) ? setLong(kset::L_referencePosition) : nullptr, 0, false, i32(m)};
    case 1: return {AxisPresent(ch, m) ? setLong(kset::L_workLimitA) : nullptr, 0, false, i32(m)};
    case 2: return {AxisPresent(ch, m) ? setLong(kset::L_workLimitB) : nullptr, 0, false, i32(m)};
    case 3: {
      char letter = axisLetter(m);
      // An absent or 255 letter borrows the previous axis's letter, shifted down 15 codes, so 'X'
      // gives 'I'.
      if (!letter || letter == char(255)) letter = m > 0 ? axisLetter(m - 1) : 0;
      return {asetLong(16 + 8 * m), letter ? char(letter - 15) : char(0), true, i32(m)};
    }
    case 4: return {asetLong(20 + 8 * m), axisLetter(m), true, i32(m)};
    case 5: return {asetLong(40 + 8 * m), 0, true, i32(m)};
    case 6: return {asetLong(44 + 8 * m), 0, true, i32(m)};
    // Tables 10 to 13 have only entries 0-2, four bytes apart; the letter index is clamped so the
    // literal is never overrun.
    case 10: return {m < 3 ? asetLong(64 + 4 * m) : nullptr, "XYZ"[m < 3 ? m : 0], true, i32(m)};
    case 11: return {m < 3 ? asetLong(76 + 4 * m) : nullptr, "IJK"[m < 3 ? m : 0], true, i32(m)};
    case 12: {
      const bool lathe = link_FindAxisIndex('Y', g_panelChannelIndex) < 0;
      return {m < 3 ? asetLong(88 + 4 * m) : nullptr, m == 0 ? (lathe ? 'T' : 'U') : "UVW"[m < 3 ? m : 0], true, i32(m)};
    }
    case 13: return {m < 3 ? asetLong(100 + 4 * m) : nullptr, m == 0 ? 'T' : 'R', true, i32(m)};
    case 14: {
      const char letter = axisLetter(m);
      return {asetLong(16 + 8 * m), letter && letter != char(255) ? char(letter - 15) : char(0), false, i32(m)};
    }
    case 15: return {asetLong(20 + 8 * m), axisLetter(m), false, i32(m)};
    case 8:
    case 9: {  // the range of the plotted axes: horizontal, vertical start, then their ends
      const bool vertical = m & 1;
      // Entry bit 0 picks the vertical axis, and bit 1 the range end, four bytes after the start.
      const u32 end = (m & 2) ? 4 : 0;
      return {m < 4 ? asetLong(16 + 8 * gfx_PlotIndex(vertical) + end) : nullptr, 0, true,
              i32(gfx_PlottedAxis(vertical))};
    }
    default: return {nullptr, 0, false, -1};
  }
}

}  // namespace

void scr_EditAxisLength(const u8* r) {
  // op, selector, attr, s16 x, s16 y, u16 format, flags, name.
  ChannelRecord* ch = chn_OperatorChannel();
  const FieldHead h = Head(r, 10);
  const u8 selector = r[1];
  const bool address = h.flags & FIELD_ADDRESS;
  // Two characters in the address buffer that differ from the line mean an address letter was just
  // typed.
  const bool addressTyped = address && std::strlen(g_inputAddress) == 2 && std::strcmp(g_inputAddress, g_inputLine);
  // 1.
  if (!KeyOrRedraw() && !(g_screenUpdate & SCRUPD_GRAPHICS_SCALE) && !addressTyped &&
      !(g_cursorMoved && IsCursorField()))
    return;
  // 2.
  const bool cursor = Count(h.flags, true);
  if (!ch) return;
  // The scale table is only displayed, never edited or given a cell.
  if ((selector >> 4) == kScaleTable) return Draw(h.attr, h.x, h.y, h.format, gfx_ScaleValue(), h.name, false, false);
  const AxisLengthCell a = AxisLengthOf(*ch, selector);
  Length l;
  l.cell = a.cell;
  l.letter = LetterOf(h.name, a.letter);
  l.diameter = a.diameterRule ? scr_AxisDiameter(*ch, a.axis) : 0;
  const char typed = char(std::toupper(u8(g_inputAddress[0])));
  const bool match = address && l.letter && typed == l.letter;
  // 3.
  const bool edited = l.cell && ((cursor && OnCurrentRow()) || (match && (Enter() || std::strlen(g_inputAddress) == 2)));
  u8 attr = h.attr;
  if (edited) {
    ResetShift();
    // Page flag 0x02 keeps the normal attribute while editing.
    if (!(g_pageFlags & 0x02)) attr = EditedAttribute(attr, false);
    Describe(h.name, 4, h.format, h.flags);
    // 6.
    if (match && addressTyped && g_keyState != KEY_BACKSPACE && g_keyState != KEY_RUBOUT) {
      char value[32];
      std::snprintf(value, sizeof value, "%.*f", int(Decimals(h.format)), Shown(l));
      AppendCut(g_inputAddress, sizeof g_inputAddress, value);
      std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_inputAddress);
    }
    // 7.
    if (Enter() && (g_inputValue != kNoValue || match)) {
      // Skips the one address letter; the value replaces the cell, since there is no incremental
      // path here.
      if (match) g_inputValue = NumberAfter(g_inputLine, 1);
      plat::PutI32(l.cell, util_LengthToInternal(g_inputValue, Unit(), l.diameter));
      if (match && MessagePending()) {
        g_keyState = 0;
      } else {
        g_inputLine[0] = 0;
        if (sk_IsFamily(0x10)) g_fullRedraw = 1;
      }
      g_inputValue = kNoValue;
      g_saveRequest = 1;
      const u32 table = selector >> 4;
      // Table 0 changes post all settings to the PLC.
      if (table == 0) {
        static constexpr u8 kAllSettings[] = {2, 0, 0};
        key_PostCommand(MSG_SETTING_TO_PLC, kAllSettings);
      }
      // Tables 3 and 4 feed the graphics range, so the scale display is refreshed.
      if (table == 3 || table == 4) g_screenUpdate |= SCRUPD_GRAPHICS_SCALE;
    }
  }
  Finish(l, h, cursor, attr);
}

// Whole-number counterpart of scr_EditAxisLength, driven only by the address letter and never by
// the cursor.
void scr_EditWholeValue(i32* value, u8 attr, u16 format, i16 x, i16 y, u8 flags, const char* name) {
  const bool addressTyped = std::strlen(g_inputAddress) == 2 && std::strcmp(g_inputAddress, g_inputLine);
  if (!Full() && !g_pageRedraw && !Enter() && !addressTyped) return;
  const char letter = char(std::toupper(u8(name[0])));
  const bool match = (flags & FIELD_ADDRESS) && letter && letter == std::toupper(u8(g_inputAddress[0]));
  if (match && value && (Enter() || std::strlen(g_inputAddress) == 2)) {
    Describe(name, 4, format, flags);
    if (addressTyped && !Enter()) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%ld", long(*value));
      AppendCut(g_inputAddress, sizeof g_inputAddress, digits);
      std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_inputAddress);
    }
    if (!(g_pageFlags & 0x02)) attr |= TEXT_INVERSE;
    if (Enter()) {
      *value = util_RoundToI32(std::trunc(NumberAfter(g_inputAddress, 2)));
      if (!MessagePending()) g_inputLine[0] = 0;
      g_inputValue = kNoValue;
      g_saveRequest = 1;
      g_fullRedraw = 1;
    }
  }
  // A null value pointer draws the field blank.
  Draw(attr, x, y, format, value ? f64(*value) : 0, name, false, !value);
}
