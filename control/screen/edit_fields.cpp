/*
 * Handles the editable value fields of screen pages and the list rows they sit in.
 * scr_EditValueRecord decodes a field record, points g_editBase at the table its op selects and
 * passes the field to scr_EditValueField. That function locates the value, decides whether this
 * pass touches the field, counts it towards the cursor field and, when the field is being edited,
 * checks and writes the typed input before drawing the value. Fields are counted through
 * g_fieldCounter against g_cursorField. List rows advance through scr_NextListRow, which also
 * marks rows past the list's end as blank, and scr_ListCellOffset places each cell.
 */
#include "control/screen/edit_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields_common.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/shell/view3d.h"
#include "platform/sys/bytes.h"

u8* g_editBase = nullptr;
const char* g_editName = nullptr;
u8 g_editWidth = 0;
u16 g_editFormat = 0;
u8 g_editFlags = 0;
i16 g_blinkSlot = -1;
u8 g_cursorMoved = 0;
u8 g_listBlank = 0;
i32 g_addressIndex = -1;
u8 g_selectedHolder = 0;
u8 g_toolDataChanged = 0;

using namespace fld;

namespace edit {

bool Enter() { return g_keyState == KEY_ENTER; }
// Appends as much of `text` as fits after the existing line, keeping one byte of `size` for the
// terminator.
void AppendCut(char* line, size_t size, const char* text) {
  const size_t at = strnlen(line, size - 1);
  util_CopyCut(line + at, text, size - 1 - at);
}
// A field is drawn and handled on a full or page redraw, or when Enter, Ins or Del was pressed.
bool KeyOrRedraw() {
  return Full() || g_pageRedraw || g_keyState == KEY_ENTER || g_keyState == KEY_INS || g_keyState == KEY_DEL;
}
// The list row counts from the first visible row, so it matches g_listCurrentRow only on the row
// holding the list cursor.
bool OnCurrentRow() { return u32(g_listFirstRow) + g_listRow == g_listCurrentRow; }
bool MessagePending() { return g_opMessages[6] != 0; }

// Fields without flags are not counted, and neither are by-address fields unless byAddressCounts
// is set. On a full redraw each counted field also goes into g_fieldCountRedraw, which
// scr_NextListRow compares with the cursor field. The result is true when this field's number
// equals g_cursorField.
bool Count(u8 flags, bool byAddressCounts) {
  if (!flags || ((flags & FIELD_BY_ADDRESS) && !byAddressCounts)) return false;
  ++g_fieldCounter;
  if (Full()) ++g_fieldCountRedraw;
  return g_fieldCounter == g_cursorField;
}
bool IsCursorField() { return g_fieldCounter == g_cursorField; }

// Shift is cleared on a full or page redraw, except in families 0x10 and 0x0A.
void ResetShift() {
  if ((Full() || g_pageRedraw) && !sk_IsFamily(0x10) && !sk_IsFamily(0x0A)) key_SetShift(0);
}

u8 EditedAttribute(u8 attr, bool addressRule) {
  // Page flag 0x02 keeps the attribute; with addressRule, page flag 0x100 without an address index
  // keeps it too. Otherwise the field turns inverse, and family 0x0A takes its colour from logical
  // colour 7 while keeping the font and flag bits.
  const bool plain = addressRule ? ((g_pageFlags & 0x02) || ((g_pageFlags & 0x100) && g_addressIndex == -1))
                                 : (g_pageFlags & 0x02);
  if (plain) return attr;
  attr |= TEXT_INVERSE;
  if (sk_IsFamily(0x0A)) attr = u8((attr & 0xF0) | (g_logicalColors[7] & 0x0F));
  return attr;
}

void Describe(const char* name, u8 width, u16 format, u8 flags) {
  // With page flag 0x04 the name is drawn inside the field text, so the described name is empty.
  g_editName = (g_pageFlags & 0x04) ? "" : name;
  g_editWidth = width;
  g_editFormat = format;
  g_editFlags = flags;
}

void DrawText(u8 attr, i16 x, i16 y, const char* value, const char* name, bool cursor) {
  // The text joins the optional cursor column (page flag 0x01), the name cut to 20 characters
  // (page flag 0x04) and the value. The list cell offset is added to the position, and the
  // blinking cursor marker is drawn only when the column is shown.
  char text[kFieldTextMax + 48];
  const char mark[2] = {char(cursor ? g_inputCursorChar : ' '), 0};
  std::snprintf(text, sizeof text, "%s%.20s%s", (g_pageFlags & 0x01) ? mark : "", (g_pageFlags & 0x04) ? name : "",
                value);
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  const u16 px = u16(x + dx), py = u16(y + dy);
  scr_SetTextAttr(attr);
  scr_DrawText(px, py, text, u32(std::strlen(text)), 0);
  if (!(g_pageFlags & 0x01) || !cursor) return;
  char marker[2] = {char(g_inputCursorChar), 0};
  scr_BlinkListCursor(px, py, attr, marker);
}

void Draw(u8 attr, i16 x, i16 y, u16 format, f64 value, const char* name, bool cursor, bool blank) {
  char number[kFieldTextMax + 1] = "";
  u8 shift = scr_FormatValue(number, format, value);
  // A blank field keeps the width of what it would show, number plus name, as blanks, so older
  // text is overwritten: "12.5" with the name "X" shown becomes five blanks. Shift and cursor are
  // dropped.
  if (blank) {
    const size_t n = std::strlen(number) + ((g_pageFlags & 0x04) ? std::strlen(name) : 0);
    std::memset(number, ' ', std::min(n, size_t(kFieldTextMax)));
    number[std::min(n, size_t(kFieldTextMax))] = 0;
    shift = 0;
    cursor = false;
  }
  char text[kFieldTextMax + 48];
  const char mark[2] = {char(cursor ? g_inputCursorChar : ' '), 0};
  std::snprintf(text, sizeof text, "%s%.20s%s", (g_pageFlags & 0x01) ? mark : "",
                (g_pageFlags & 0x04) && !blank ? name : "", number);
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  const u16 px = u16(x + dx), py = u16(y + dy);
  scr_SetTextAttr(attr);
  scr_DrawText(px, py, text, u32(std::strlen(text)), shift);
  if (!(g_pageFlags & 0x01) || !cursor) return;
  char marker[2] = {char(g_inputCursorChar), 0};
  scr_BlinkListCursor(px, py, attr, marker);
}

}  // namespace edit

using namespace edit;

namespace {

// Field kinds compared with the record's op byte, plus the table limits used below.
constexpr u8 kLength = 31, kToolColumn = 72, kToolKinds = 73, kRParam = 207, kPending = 228;
constexpr u8 kHolderTool = 241, kHolderOffset1 = 243, kHolderOffset2 = 244;
constexpr u32 kLastTool = 100, kChannelRParams = 700, kRParamEnd = 2000;
constexpr u8 kOptionRange = 38, kOpMsgRange = 48, kPendingRange = 8;
constexpr u16 SCRUPD_TOOL_KINDS = 0x1000;
constexpr u32 kPendingSpindleExtra = 4, kPendingMExtra = 5;
constexpr u16 kNone = 0xFFFF;

// Width code 7 stands for an 8-byte double, and the other codes are their own byte count. Example:
// element 3 of a width-7 table lies 24 bytes in.
u32 WidthBytes(u8 code) { return code == 7 ? 8 : code; }

f64 Read(const u8* p, u8 width) {
  // Width 2 reads unsigned and width 4 signed; unknown widths give 0.
  switch (width) {
    case 1: return *p;
    case 2: return plat::GetU16(p);
    case 4: return plat::GetI32(p);
    case 7: return plat::GetF64(p);
    default: return 0;
  }
}

void Write(u8* p, u8 width, f64 v) {
  // Integer widths store the value cut towards zero, so 2.9 writes 2 and -2.9 writes -2; a double
  // is stored as typed.
  const i32 whole = util_RoundToI32(std::trunc(v));
  switch (width) {
    case 1: *p = u8(whole); break;
    case 2: plat::PutU16(p, u16(whole)); break;
    case 4: plat::PutI32(p, whole); break;
    case 7: plat::PutF64(p, v); break;
    default: break;
  }
}

char KindLetter(u8 kind, const char* name) {
  // The letter typed to reach the field: fixed for the tool, holder and offset kinds, otherwise
  // the name's first letter in upper case, and 0 without a name.
  switch (kind) {
    case kToolKinds: return sk_IsFamily(0x10) ? 'L' : 'T';
    case kHolderTool: return 'I';
    case kHolderOffset1: return 'V';
    case kHolderOffset2: return 'W';
    default: return name && name[0] ? char(std::toupper(u8(name[0]))) : 0;
  }
}

// A panel channel without a Y axis counts as a lathe.
bool Lathe() { return link_FindAxisIndex('Y', g_panelChannelIndex) < 0; }

// Limits of the 3D view options in the setting block; false refuses.
bool OptionInRange(u32 offset, f64 v) {
  // A value must pass every row of its offset that applies to this machine, and offsets not listed
  // pass. Example: 3 at offset 233 passes on a lathe (0 to 4) and fails on a milling machine (0 to
  // 2).
  const bool lathe = Lathe();
  struct Limit {
    u32 offset;
    f64 low, high;
    i8 machine;  // 0 every machine, 1 lathe, 2 milling machine
  };
  static constexpr Limit kLimits[] = {{232, 0, 1, 0}, {233, 0, 4, 1}, {234, 0, 4, 1}, {233, 0, 2, 2},
                                      {314, 0, 1, 2}, {234, 0, 3, 2}, {230, 0, 2, 0}, {231, 0, 1, 0},
                                      {235, 50, 100, 0}};
  for (const Limit& l : kLimits) {
    if (l.offset != offset || (l.machine == 1 && !lathe) || (l.machine == 2 && lathe)) continue;
    if (v < l.low || v > l.high) return false;
  }
  return true;
}

// The turning tables of the 3D view options (entries by holder row).
constexpr u32 kAwzTable = 315, kVerticalTable = 340, kTurningTableSize = 25;
// Two tables of 25 entries each: offsets 315 to 339 and 340 to 364.
bool TurningTable(u32 offset) { return offset >= kAwzTable && offset < kVerticalTable + kTurningTableSize; }

// 6.11 On a lathe an entry of the turning tables goes to the 3D view, which
// may refuse it like an option out of range.
bool TurningEntryRefused(u32 offset, f64 v) {
  // The list cursor row selects the entry. Offsets below 340 go to devov_SetAWZ and the rest to
  // devov_SetVertical, and a false answer refuses the value.
  if (!TurningTable(offset) || !Lathe()) return false;
  const u16 row = u16(g_listCurrentRow);
  const i32 value = util_RoundToI32(std::trunc(v));
  return !(offset < kVerticalTable ? devov_SetAWZ : devov_SetVertical)(g_view3dHandle, row, value);
}

// 6.14 The first offset of the selected holder, outside family 0x10.
bool SelectedHolderOffset(const u8* value) {
  // The pointer must be the first-offset entry of holder 1 to 23 in the setting block's byte area.
  return g_aset && !sk_IsFamily(0x10) && g_selectedHolder >= 1 && g_selectedHolder <= 23 &&
         value == g_aset->bytes + AsetBlock::kByteArea + aset::B_holderOffset1 + g_selectedHolder;
}

// 6.14 Enter without a value goes back to the list of holders, on the
// selected one.
void BackToSelectedHolder() {
  // The key is consumed and the page state reset; both the first row and the cursor row go to the
  // selected holder, so it shows at the top.
  g_keyState = 0;
  scr_ResetPageState();
  g_holderSelectPending = 0;
  g_repaintRequest = 1;
  g_listCurrentRow = g_listFirstRow = g_selectedHolder;
}

// An integer value beyond its width would wrap when written: refused like an
// option out of its range.
bool FitsWidth(u8 width, f64 v) {
  // Example: 256 for a one-byte field is refused rather than written as 0, while 65535.9 for a
  // two-byte field passes as 65535.
  const f64 whole = std::trunc(v);
  switch (width) {
    case 1: return whole >= 0 && whole <= 255;
    case 2: return whole >= 0 && whole <= 65535;
    case 4: return whole >= f64(std::numeric_limits<i32>::min()) && whole <= f64(std::numeric_limits<i32>::max());
    default: return true;
  }
}

// Step 13's rules of the pending manual values; false when the value is not
// written.
bool TakePendingValue(u32 element, f64 v) {
  // Element 4 above 1 is cleared to kNone with a range error and the key consumed; element 4 or 5
  // equal to 0 is cleared and not written. When element 4 or 5 held kNone before, element 0 or 3
  // is zeroed and the cursor marked as moved.
  const i32 whole = util_RoundToI32(std::trunc(v));
  if (element == kPendingSpindleExtra && whole > 1) {
    g_pendingValues[element] = kNone;
    g_inputError = kPendingRange;
    g_keyState = 0;
    return false;
  }
  if ((element == kPendingSpindleExtra || element == kPendingMExtra) && whole == 0) {
    g_pendingValues[element] = kNone;
    return false;
  }
  if (element == kPendingSpindleExtra && g_pendingValues[element] == kNone) g_pendingValues[0] = 0, g_cursorMoved = 1;
  if (element == kPendingMExtra && g_pendingValues[element] == kNone) g_pendingValues[3] = 0, g_cursorMoved = 1;
  return true;
}

struct Target {
  // A blank target is shown as blanks and is not edited.
  u8* value;  // null: nothing to show
  u8 width;
  bool blank;
};

Target Locate(u8 kind, u32 element, u8 width) {
  // R parameters are 8-byte doubles: elements below 700 lie in the operator channel's block, 700
  // to 1999 in the setting block, so element 705 is 40 bytes into the setting block's R area.
  // Other kinds index g_editBase by their width, and tool columns beyond tool 100 are blank.
  if (kind == kRParam) {
    ChannelRecord* ch = chn_OperatorChannel();
    if (element >= kRParamEnd || !ch || !g_aset) return {nullptr, 7, true};
    if (element < kChannelRParams) return {ch->sd.bytes + kset::kRParamOffset + 8 * element, 7, false};
    return {g_aset->bytes + aset::kRParamOffset + 8 * (element - kChannelRParams), 7, false};
  }
  if (!g_editBase) return {nullptr, width, true};
  return {g_editBase + WidthBytes(width) * element, width, kind == kToolColumn && element > kLastTool};
}

bool Processed(u8 kind, u8 flags) {
  // The field is handled on redraws and keys, on rubout outside family 0x10, on an R-parameter
  // change or clear request, on a tool-kind update in family 0x02, when a two-character address
  // differs from the input line, and when the cursor has just moved and this field is the next to
  // be counted.
  if (KeyOrRedraw()) return true;
  if (g_keyState == KEY_RUBOUT && !sk_IsFamily(0x10)) return true;
  if (kind == kRParam && (Changed(37) || g_clearRRequest)) return true;
  if (kind == kToolKinds && (g_screenUpdate & SCRUPD_TOOL_KINDS) && sk_IsFamily(0x02)) return true;
  if ((flags & FIELD_ADDRESS) && std::strlen(g_inputAddress) == 2 && std::strcmp(g_inputAddress, g_inputLine) != 0)
    return true;
  return g_cursorMoved && g_fieldCounter + 1 == g_cursorField;
}

// 6.12 The typed tool of holders 1-23 goes to the 3D view first; a tool the
// view refuses leaves the holder as it was.
bool HolderToolRefused(u8 kind, u32 el) {
  // The tool-data flag is set before the holder is asked, so it is set even when the tool is
  // refused.
  if (kind != kHolderTool || el < 1 || el > 23) return false;
  g_toolDataChanged = 1;
  return !scr_GiveToolToHolder(el, util_RoundToI32(std::trunc(g_inputValue)));
}

}  // namespace

// Unit 70 uses 2540 internal units per display unit, any other unit 10000. Example: 25400 shows as
// 10 with unit 70, and 30000 shows as 3 otherwise.
i32 scr_LengthToDisplay(i32 internal, u8 unit) { return util_RoundToI32(f64(internal) / (unit == 70 ? 2540.0 : 10000.0)); }
i32 scr_LengthFromDisplay(f64 display, u8 unit) { return util_RoundToI32(display * (unit == 70 ? 2540.0 : 10000.0)); }

void scr_EditValueField(u8 kind, u8 element, u8 attr, i16 x, i16 y, u16 format, u8 flags, const char* name,
                        u8 width) {
  // 1.
  u32 el = element;
  // A current-row element becomes the absolute list row, and list flag 0x80 adds 1000, so row 5
  // becomes element 1005, R parameter 305 of the setting block.
  if (element == kCurrentRow) {
    el = u32(g_listFirstRow) + g_listRow;
    if (g_listDescriptor && (g_listDescriptor[LIST_FLAGS] & 0x80)) el += 1000;
  }
  const Target t = Locate(kind, el, width);
  // R parameters past 1999 are drawn blank on redraws and keys, and are never counted or edited.
  if (kind == kRParam && el >= kRParamEnd) {
    if (KeyOrRedraw()) Draw(attr, x, y, format, 0, name, false, true);
    return;
  }
  // 2.
  if (!Processed(kind, flags)) return;
  // 3.
  const bool cursor = Count(flags, false) && !(flags & FIELD_BY_ADDRESS);
  // 4.
  const char letter = KindLetter(kind, name);
  const bool address = flags & FIELD_ADDRESS;
  // The field's letter is compared with the first character of the address or the input line, case
  // ignored.
  const char typed = char(std::toupper(u8(address ? g_inputAddress[0] : g_inputLine[0])));
  const bool match = letter && letter == typed;
  const size_t addressLength = std::strlen(g_inputAddress);
  // 5.
  const bool cursorStop = flags && ((cursor) || (g_cursorMoved && g_fieldCounter == g_cursorField + 1) ||
                                    ((flags & (FIELD_ADDRESS | FIELD_BY_ADDRESS)) && Enter() && match));
  // The field is edited when it is the cursor stop on the current row and not blank, or when its
  // letter addresses it with Enter or a two-character address. In every case it is drawn at the
  // end, with the cursor only on the current row, and blank past the list's end or without a
  // value.
  const bool edited = (cursorStop && OnCurrentRow() && !t.blank) ||
                      (address && match && g_addressIndex == -1 && (Enter() || addressLength == 2));
  // Without an operator channel the unit code defaults to 71, the 10000 scale.
  const u8 unit = chn_OperatorChannel() ? scr_UnitCode(*chn_OperatorChannel()) : 71;
  // Gives the stored value as displayed, with lengths converted; a blank or missing target shows
  // 0.
  const auto shown = [&]() {
    const f64 raw = t.value && !t.blank ? Read(t.value, t.width) : 0;
    return kind == kLength ? f64(scr_LengthToDisplay(i32(raw), unit)) : raw;
  };
  if (edited && t.value) {
    // 6.1-6.4
    ResetShift();
    // A clear request empties the R parameter by writing kNoValue and is consumed by the first R
    // field edited.
    if (kind == kRParam && g_clearRRequest) {
      plat::PutF64(t.value, kNoValue);
      g_clearRRequest = 0;
    }
    attr = EditedAttribute(attr, true);
    Describe(name, t.width, format, flags);
    // 6.5
    if (address && match && g_addressIndex == -1 && addressLength == 2 && std::strcmp(g_inputLine, g_inputAddress)) {
      // For a two-character address that differs from the line, Backspace or rubout puts the
      // address back into the line. Otherwise the current value's integer is appended to the
      // address and the line copies it, so editing starts from the stored value.
      if (g_keyState == KEY_BACKSPACE || g_keyState == KEY_RUBOUT) {
        std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_inputAddress);
      } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", util_RoundToI32(std::trunc(shown())));
        AppendCut(g_inputAddress, sizeof g_inputAddress, digits);
        std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_inputAddress);
      }
    }
    // 6.6
    if ((flags & FIELD_BY_ADDRESS) && match) {
      // A by-address field addressed by its letter accepts the input on Enter and clears the
      // described name.
      if (Enter()) key_AcceptInput();
      g_editName = nullptr;
    }
    // 6.7
    if (address && !match && g_addressIndex != -1 && !g_inputLine[0]) {
      // With an address index and an empty line, the line is prefilled as letter, last digit of
      // the index, '=' and value: index 13, letter T and value 12 give "T3=12". On Enter the
      // number is read after the letter, or after the '=', and a length is converted back to
      // internal units.
      std::snprintf(g_inputLine, sizeof g_inputLine, "%c%d=%d", letter, g_addressIndex % 10,
                    util_RoundToI32(std::trunc(shown())));
      std::snprintf(g_inputAddress, sizeof g_inputAddress, "%.15s", g_inputLine);
    }
    // 6.8
    if (Enter() && address && match)
      g_inputValue = NumberAfter(g_inputLine, g_addressIndex == -1 ? 1 : 3);
    // 6.9
    if (kind == kLength && g_inputValue != kNoValue) g_inputValue = scr_LengthFromDisplay(g_inputValue, unit);
    g_cursorMoved = 0;
    // Enter without a value on a selected holder's first offset returns to the holder list and
    // writes nothing.
    if (Enter() && g_inputValue == kNoValue && !(address && match) && SelectedHolderOffset(t.value))
      return BackToSelectedHolder();
    // A value is taken on Enter when a number was typed, or for an address that matches the letter
    // even without a number.
    if (Enter() && (g_inputValue != kNoValue || (address && match))) {
      // 6.10 The 3D view options of the setting block.
      const u32 offset = g_aset && t.value >= g_aset->bytes && t.value < g_aset->bytes + sizeof(AsetBlock)
                             ? u32(t.value - g_aset->bytes)
                             : 0;
      // An offset of 0 means the value lies outside the setting block. A value outside an option's
      // limits, too wide for its field or refused by the 3D view is dropped: family 0x10 shows an
      // operator message and the others an input error, and the key is consumed.
      if ((offset && !OptionInRange(offset, g_inputValue)) || !FitsWidth(t.width, g_inputValue) ||
          TurningEntryRefused(offset, g_inputValue)) {
        if (sk_IsFamily(0x10)) alm_SetMessage(kOpMsgRange);
        else g_inputError = kOptionRange;
        g_keyState = 0;
        g_inputValue = kNoValue;
      } else if (HolderToolRefused(kind, el)) {
        // A refused tool drops the value, leaves the holder as it was and asks for no save.
        g_inputValue = kNoValue;
      } else {
        // 6.11 and 6.13
        if (TurningTable(offset) && Lathe() && g_inputValue >= 2) g_inputValue = 1;
        // On a lathe, a turning-table entry of 2 or more is written as 1. A by-address field
        // writes only when its letter matches, and pending values must also pass TakePendingValue.
        const bool write = !((flags & FIELD_BY_ADDRESS) && !match);
        if (write && (kind != kPending || TakePendingValue(el, g_inputValue))) Write(t.value, t.width, g_inputValue);
        // 6.14 The second offset follows the first.
        if (SelectedHolderOffset(t.value)) {
          g_keyState = 0;
          // The second-offset entry follows the first by one, wrapping from 255 to 0.
          t.value[aset::B_holderOffset2 - aset::B_holderOffset1] = u8(*t.value + 1);
        }
        // After writing, an address with a pending operator message keeps the line and consumes
        // the key. Outside family 0x10 the line is cleared; in family 0x10 without an address
        // index, line and address are cleared and a full redraw is requested.
        if (address && MessagePending()) {
          g_keyState = 0;
        } else if (!sk_IsFamily(0x10)) {
          g_inputLine[0] = 0;
        } else if (g_addressIndex == -1) {
          g_inputLine[0] = g_inputAddress[0] = 0;
          g_fullRedraw = 1;
        }
        // 6.15
        g_inputValue = kNoValue;
        // Every accepted value sets the save request, whether or not it was written.
        g_saveRequest = 1;
      }
    }
  }
  // 7. and 8.
  Draw(attr, x, y, format, shown(), name, cursor && OnCurrentRow(), g_listBlank || t.blank || !t.value);
}

void scr_EditValueRecord(const u8* r) {
  // op, element, attr, s16 x, s16 y, u16 format, flags, name.
  const u8 op = r[0];
  // Width 4 is the default. Ops not listed leave the base null, so their field shows blank, except
  // R parameters, which Locate finds without a base.
  u8 width = 4;
  void* base = nullptr;
  switch (op) {
    case kToolColumn: base = g_channelVars[g_panelChannelIndex].entries[kToolColumn]; break;
    case kToolKinds:
      base = g_channelVars[g_panelChannelIndex].entries[kToolKinds];
      width = 1;
      break;
    case kPending:
      base = g_pendingValues;
      width = 2;
      break;
    case kHolderTool:
    case kHolderOffset1:
    case kHolderOffset2:
      base = g_aset ? g_aset->bytes + AsetBlock::kByteArea +
                          (op == kHolderTool ? aset::B_holderTool : op == kHolderOffset1 ? aset::B_holderOffset1
                                                                                          : aset::B_holderOffset2)
                    : nullptr;
      width = 1;
      break;
    default: break;
  }
  // The holder tables and the tool columns end with their table.
  const u32 element = r[1] == kCurrentRow ? u32(g_listFirstRow) + g_listRow : r[1];
  // Elements past their tables lose the base and show blank: holders past 24, tool kinds past 100
  // and pending values past the array.
  const bool holder = op == kHolderTool || op == kHolderOffset1 || op == kHolderOffset2;
  constexpr u32 kPendingCount = sizeof g_pendingValues / sizeof g_pendingValues[0];
  if ((holder && element >= 25) || (op == kToolKinds && element > kLastTool) || (op == kPending && element >= kPendingCount))
    base = nullptr;
  g_editBase = static_cast<u8*>(base);
  // x and y are signed 16-bit values at bytes 3 and 5, the format is at byte 7, the flags at byte
  // 9, and the name is a C string from byte 10.
  scr_EditValueField(op, r[1], r[2], I16(r, 3), I16(r, 5), U16(r, 7), r[9], reinterpret_cast<const char*>(r + 10),
                     width);
}

// The rows of a list run the fields between the header and 254 once per
// visible row; the first row runs again when the cursor field lies beyond
// the fields counted on a full pass.
u32 scr_NextListRow(u32 after) {
  // Returns g_listHeaderAt to run the row fields again, or `after` to leave the list; without a
  // list nothing repeats.
  if (!g_listDescriptor) return after;
  // After a full pass that counted fewer fields than the cursor field, the cursor wraps to field 1
  // and row 0 runs again instead of advancing.
  if (g_listRow == 0 && Full() && g_fieldCountRedraw < g_cursorField && g_fieldCountRedraw) {
    g_cursorField = 1;
  } else {
    ++g_listRow;
  }
  const u16 last = plat::GetU16(g_listDescriptor + LIST_LAST);
  // Rows past the list's last entry run as blank rows.
  g_listBlank = g_listFirstRow + g_listRow > last;
  // After the last visible row, the row and blank state are reset for the next pass.
  if (g_listRow < g_listDescriptor[LIST_VISIBLE]) return g_listHeaderAt;
  g_listRow = 0;
  g_listBlank = 0;
  return after;
}

void scr_ListCellOffset(i16* dx, i16* dy) {
  *dx = 0;
  *dy = 0;
  // With a single column, rows stack by the row height.
  if (!g_listDescriptor) return;
  const u16 height = plat::GetU16(g_listDescriptor + LIST_ROW_HEIGHT);
  const u16 column2 = plat::GetU16(g_listDescriptor + LIST_COLUMN2_X);
  u32 row = g_listRow;
  if (column2 == 0) {
    *dy = i16(row * height);
    return;
  }
  // Flag 0x02 fills the first column with the first half of the visible rows, so with 10 visible,
  // row 7 is row 2 of the second column. Otherwise rows alternate with odd ones on the right, so
  // row 5 is row 2 of the second column.
  if (g_listDescriptor[LIST_FLAGS] & 0x02) {
    const u32 half = g_listDescriptor[LIST_VISIBLE] / 2u;
    if (row >= half) row -= half, *dx = i16(column2);
  } else {
    if (row & 1) *dx = i16(column2);
    row /= 2;
  }
  *dy = i16(row * height);
}
