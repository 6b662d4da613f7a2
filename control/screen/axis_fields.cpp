/*
 * Draws axis-related screen fields from byte records: axis values, motion arrows, scale factors,
 * referenced marks, axis and plane letters, key labels and offset names. It also passes typed
 * tool-measuring values on to R parameters and cycle files. Each draw function reads its record by
 * a fixed layout and returns early unless the operator channel has the axis and Changed, Full or
 * an update bit asks for a redraw; it then sets the text attribute and draws. Blink handles in
 * g_axisBlinkSlot and g_labelBlinkSlot are shared with the key state: -1 marks a free handle, and
 * a pressed letter or label key adds or frees one. scr_TakeMeasureValue always stores the value in
 * R200 first, then picks one of three paths.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/nc/language.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/field_common.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/link/axis_positions.h"
#include "control/operator/softkey_dispatch.h"

using namespace fld;

// Indexed by role '0'..'4' in scr_GetPlaneLetter.
char g_planeLetters[5] = {'X', 'Y', 'Z', 'I', 'J'};
// Copied whole, all four bytes, into the group-3 plane field.
char g_planeText[4] = "G17";
// Per-axis zero that AxisValue subtracts from the work value; it is set when rubout is pressed
// while that axis blinks.
i32 g_relativeZero[4];
// -1 means the axis holds no blink field; the index matches the axis 0-3.
i16 g_axisBlinkSlot[4] = {-1, -1, -1, -1};
i16 g_labelBlinkSlot[6] = {-1, -1, -1, -1, -1, -1};

namespace {

// Layout A: op, sel, attr, u16 format, s16 x, s16 y.
constexpr u32 A_SEL = 1, A_ATTR = 2, A_FORMAT = 3, A_X = 5, A_Y = 7;
// Layout B: op, sel, attr, s16 x, s16 y.
constexpr u32 B_SEL = 1, B_ATTR = 2, B_X = 3, B_Y = 5;
// Bit of stateBits; when it is clear, an axis value whose record has sel bit 0x80 is drawn as
// empty text.
constexpr u8 kStateAutomatic = 0x80;

// The dialect's address letter of word `code`; 0 when it has none.
bool KeyIs(u8 letter) { return std::toupper(g_keyState < 256 ? g_keyState : 0) == std::toupper(letter); }

// Clears the field position only for an in-range slot, but always leaves the handle at -1, so
// freeing twice does no harm.
void FreeBlink(i16& slot) {
  if (slot >= 0 && u32(slot) < kBlinkSlots) g_blinkFields[slot].x = g_blinkFields[slot].y = 0;
  slot = -1;
}

// Copies the text, truncated to kBlinkTextMax, and passes bits 4-5, the low nibble and the inverse
// and transparent bits of g_textAttr separately; a 0xFFFF reply becomes -1.
i16 AddBlink(u16 x, u16 y, const char* text) {
  char buffer[kBlinkTextMax + 1];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  const u16 slot = scr_AddBlinkField(x, y, (g_textAttr >> 4) & 3, g_textAttr & 0x0F, g_textAttr & TEXT_INVERSE,
                                     g_textAttr & TEXT_TRANSPARENT, buffer);
  return slot == 0xFFFF ? -1 : i16(slot);
}

// Step 3 of the axis value: the number shown, in internal units.
i32 AxisValue(const u8* r, u32 axis) {
  // Op 0 with sel bit 0x04 reads variable 1 of the axis relative to g_relativeZero; rubout while
  // the axis blinks makes the current value the zero, so it then shows 0. Any other record reads
  // variable `op`, using the low nibble of sel.
  const u8 op = r[0], sel = r[A_SEL];
  if (op == 0 && (sel & 0x04)) {
    const i32 work = VariableLong(1, axis, 4);
    if (g_axisBlinkSlot[axis] != -1 && g_keyState == KEY_RUBOUT) g_relativeZero[axis] = work;
    return work - g_relativeZero[axis];
  }
  return VariableLong(op, sel & 0x0F, 4);
}

// Setting values (opcode 28) are never diameters.
int ShownAsDiameter(const ChannelRecord& ch, u8 op, u32 axis) {
  // Returns 1 only for an opcode other than 28, an axis whose diameterAxes bit is set, and the
  // diameter display option.
  if (op == 28 || !(ch.md.diameterAxes() >> axis & 1)) return 0;
  return (ch.md.displayOptions() & ChannelMachineData::kDisplayDiameterPositions) ? 1 : 0;
}

// With both bits of 0x0A set in g_controlFlags, the blink follows the input line: it is added when
// the key and the first input character match the letter, and freed once the line is empty.
// Otherwise only the letter key, insert mode or rubout act: the letter key adds a missing blink,
// and any of them frees an existing one.
void BlinkSelection(u32 axis, u8 letter, u16 x, u16 y) {
  const char text[2] = {char(letter), 0};
  i16& slot = g_axisBlinkSlot[axis];
  if ((g_controlFlags & 0x0A) == 0x0A) {
    if (slot == -1 && KeyIs(letter) && std::toupper(u8(g_inputLine[0])) == std::toupper(letter))
      slot = AddBlink(x, y, text);
    else if (g_inputLine[0] == 0 && slot != -1)
      FreeBlink(slot);
    return;
  }
  if (!KeyIs(letter) && g_keyState != KEY_INSERT_MODE && g_keyState != KEY_RUBOUT) return;
  if (slot == -1 && KeyIs(letter)) slot = AddBlink(x, y, text);
  else if (slot != -1) FreeBlink(slot);
}

}  // namespace

void scr_DrawAxisValue(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // 1.
  const u8 op = r[0], sel = r[A_SEL];
  const u32 axis = sel & 3;
  // The change check uses kind 1 for relative values; op 28 checks sub 0 rather than the axis. For
  // example, op 0 with sel 0x05 gives axis 1, kind 1 and sub 1.
  const u16 kind = (op == 0 && (sel & 0x04)) ? 1 : op;
  const u8 sub = op == 28 ? 0 : u8(axis);
  // 2.
  if (!ch || !AxisPresent(*ch, axis)) return;
  const bool draw = Changed(kind, sub) || Changed(33, u8(axis)) || Changed(32) || g_keyState == KEY_RUBOUT || Full() ||
                    (g_screenUpdate & (SCRUPD_DATA_INPUT | SCRUPD_FEED_SPINDLE));
  if (!draw) return;
  // 3.-4.
  const f64 value = util_LengthFromInternal(AxisValue(r, axis), scr_UnitCode(*ch), ShownAsDiameter(*ch, op, axis));
  // 5.
  char text[kFieldTextMax + 2];
  const u8 shift = scr_FormatValue(text, fld::U16(r, A_FORMAT), value);
  // The field is still drawn, but as empty text.
  if ((sel & 0x80) && !(ch->stateBits & kStateAutomatic)) text[0] = 0;
  // 6.
  scr_SetTextAttr(r[A_ATTR]);
  // The buffer is kFieldTextMax+2 long to leave room for this trailing space.
  if (((r[A_ATTR] >> 4) & 3) == 1 && (g_controlFlags & 0x02)) std::strcat(text, " ");
  scr_DrawText(u16(I16(r, A_X)), u16(I16(r, A_Y)), text, u32(std::strlen(text)), shift);
}

// Minus wins when both bits are set. A moving axis whose low sel nibble is above 3 is drawn as its
// letter from the same layout-B record instead.
void scr_DrawAxisMotion(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 sel = r[B_SEL];
  const u32 axis = sel & 3;
  if (!ch || !AxisPresent(*ch, axis)) return;
  if (!Changed(15) && !Full()) return;
  const bool plus = ch->movingPlusAxes >> axis & 1, minus = ch->movingMinusAxes >> axis & 1;
  if ((plus || minus) && (sel & 0x0F) > 3) {
    scr_DrawAxisLetter(r);
    return;
  }
  scr_SetTextAttr(r[B_ATTR]);
  scr_DrawText(u16(I16(r, B_X)), u16(I16(r, B_Y)), minus ? "<" : plus ? ">" : " ", 1, 0);
}

void scr_DrawScaleFactor(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u32 axis = r[A_SEL] & 3;
  if (!ch || !AxisPresent(*ch, axis)) return;
  if (!Changed(27, u8(axis)) && !Changed(32) && !Full()) return;
  char text[kFieldTextMax + 1];
  // Variable 27 is shown divided by 100000, so a stored 150000 appears as 1.5.
  const u8 shift = scr_FormatValue(text, U16(r, A_FORMAT), VariableLong(27, r[A_SEL] & 0x0F, 4) / 100000.0);
  scr_SetTextAttr(r[A_ATTR]);
  scr_DrawString(u16(I16(r, A_X)), u16(I16(r, A_Y)), text, shift);
}

void scr_DrawReferencedAxis(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // The record code is 33 plus the axis; for example, 34 selects axis 1.
  const u32 axis = r[0] - 33u;
  if (!ch || (!Changed(r[0]) && !Full())) return;
  if (ch->statusFlags >> axis & 1) {
    // Builds a layout-B letter record: sel is the axis alone, so it means channel 0 with no flag
    // bits, and the attribute and position bytes r[1..5] are copied so scr_DrawAxisLetter draws
    // it.
    const u8 letter[7] = {213, u8(axis), r[1], r[2], r[3], r[4], r[5]};
    scr_DrawAxisLetter(letter);
    return;
  }
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), " ", 1, 0);
}

// Sel bits 0-1 give the axis and bits 4-5 the channel; bit 0x80 takes the panel channel and the
// plotted axis instead. Bit 0x08 lowers the letter by 3, turning 'X' into 'U'. Bit 0x04 adds the
// list cell offset and draws a space when the list row is blank.
void scr_DrawAxisLetter(const u8* r) {
  // 1.
  const u8 sel = r[B_SEL];
  u32 axis = sel & 3;
  u32 channel = (sel >> 4) & 3;
  if (sel & 0x80) {
    channel = g_panelChannelIndex;
    axis = gfx_PlottedAxis(axis != 0);
  }
  // 2.
  const ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch || !AxisPresent(*ch, axis)) return;
  u8 letter = ch->md.axisLetters(axis);
  if (letter == 255) return;
  // 3.
  scr_SetTextAttr(r[B_ATTR]);
  if (sel & 0x08) letter = u8(letter - 3);
  i16 x = I16(r, B_X), y = I16(r, B_Y);
  char text[2] = {char(letter), 0};
  if (sel & 0x04) {
    i16 dx = 0, dy = 0;
    scr_ListCellOffset(&dx, &dy);
    x = i16(x + dx);
    y = i16(y + dy);
    if (g_listBlank) text[0] = ' ';
  }
  // 4.
  scr_DrawText(u16(x), u16(y), text, 1, 0);
  // 5.
  if ((g_pageFlags & 0x10) && axis < 4) BlinkSelection(axis, letter, u16(x), u16(y));
}

// Roles outside '0'..'4' return null and leave the buffer untouched; the buffer needs two chars.
char* scr_GetPlaneLetter(char* buffer, char role) {
  if (role < '0' || role > '4') return nullptr;
  buffer[0] = g_planeLetters[role - '0'];
  buffer[1] = 0;
  return buffer;
}

void scr_DrawPlaneLetter(const u8* r) {
  if (!Full() && !(g_screenUpdate & SCRUPD_PLANE)) return;
  // The group comes from the high nibble of sel and n from its low three bits. Group 1 maps n 0-1
  // to roles '3'-'4'. An unlisted combination, or a letter of 0, draws a space. Only group 3 draws
  // more than one char.
  const u8 group = r[B_SEL] >> 4, n = r[B_SEL] & 7;
  char text[4] = " ";
  if (group == 3) {
    std::memcpy(text, g_planeText, sizeof text);
  } else if (group == 0 && n <= 4) {
    scr_GetPlaneLetter(text, char('0' + n));
  } else if (group == 1 && n <= 1) {
    scr_GetPlaneLetter(text, char('3' + n));
  } else if (group == 2 && n <= 2) {
    static constexpr u8 kWords[3] = {57, 52, 13};
    text[0] = WordLetter(kWords[n]);
  } else if (group == 4) {
    text[0] = WordLetter(88);
  }
  if (text[0] == 0) text[0] = ' ';
  scr_SetTextAttr(r[B_ATTR]);
  scr_DrawText(u16(I16(r, B_X)), u16(I16(r, B_Y)), text, group == 3 ? u32(std::strlen(text)) : 1, 0);
}

void scr_DrawKeyLabel(const u8* r) {
  // D: op, s16 x, s16 y, attr, slot, key, text.
  const u8 key = r[7];
  // The key byte r[7] is compared without toupper, so it must already be upper case.
  const bool pressed = g_keyState < 256 && std::toupper(g_keyState) == key;
  if (!pressed && g_keyState != KEY_INSERT_MODE && g_keyState != KEY_RUBOUT && !Full()) return;
  const char* text = reinterpret_cast<const char*>(r + 8);
  const u16 x = u16(I16(r, 1)), y = u16(I16(r, 3));
  scr_SetTextAttr(r[5]);
  scr_DrawString(x, y, text, 0);
  // Only slots 0-4 take a blink; a slot byte of 5 or more just draws the text.
  if (r[6] >= 5) return;
  i16& slot = g_labelBlinkSlot[r[6]];
  // An existing blink is freed on the next key event unless a full redraw is running.
  if (slot != -1) {
    if (!Full()) FreeBlink(slot);
  } else if (pressed) {
    slot = AddBlink(x, y, text);
  }
}

void scr_BlinkLabel(u32 index, u16 x, u16 y, const char* text) {
  if (index < 5 && g_labelBlinkSlot[index] == -1) g_labelBlinkSlot[index] = AddBlink(x, y, text);
}

void scr_FreeLabelBlink(u32 index) {
  if (index < 5) FreeBlink(g_labelBlinkSlot[index]);
}

void scr_DrawOffsetName(const u8* r) {
  if (!Full() && !g_pageRedraw) return;
  u32 n = r[B_SEL];
  // 254 takes the current list row. A value of 0 prints "(EXT)", and other values print G plus
  // (n+53)%100, so 1 gives "(G54)" and 6 gives "(G59)".
  if (n == 254) n = g_listFirstRow + g_listRow;
  char text[8];
  if (n == 0) std::snprintf(text, sizeof text, "(EXT)");
  else std::snprintf(text, sizeof text, "(G%2u)", (n + 53) % 100);
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  // Blanking overwrites the five visible chars and keeps the terminator.
  if (g_listBlank) std::memset(text, ' ', 5);
  scr_SetTextAttr(r[B_ATTR]);
  scr_DrawText(u16(I16(r, B_X) + dx), u16(I16(r, B_Y) + dy), text, u32(std::strlen(text)), 0);
}

// ---- Taking over typed tool-measuring values -------------------------------------------

namespace {

// Bits of g_toolEntryFlags that record which axes were measured since the last 'T' entry.
constexpr u8 kMeasuredX = 0x10, kMeasuredZ = 0x20;
constexpr u8 kOpMsgValue = 50, kOpMsgNoMeasuredAxis = 58;

void CycleFile(u8 argument) { sk_Execute(SK_CYCLE_FILE, argument, 0); }

// The value 0 takes the machine position and the first three longs of the
// global setting block as reference values (R201-R203, R205-R207).
void TakeReferenceValues(ChannelRecord& ch) {
  const u8 unit = scr_UnitCode(ch);
  const bool negate = ch.md.dialectOptions(3) & 0x20;
  for (u32 axis = 0; axis < 3; ++axis) {
    const int diameter = ShownAsDiameter(ch, 0, axis);
    glb_SetRParam(ch, 201 + axis, util_LengthFromInternal(ch.machinePosition[axis], unit, diameter));
    // A null g_aset gives 0; the dialect option bit 0x20 negates the set values.
    const f64 set = util_LengthFromInternal(g_aset ? g_aset->L(axis) : 0, unit, diameter);
    glb_SetRParam(ch, 205 + axis, negate ? -set : set);
  }
}

// For 'T', a zero value posts a message; otherwise it starts cycle file 3 and/or 4 for each
// measured axis, posts a message when none was measured, and clears both bits. Any letter other
// than 'X' is handled as Z: R202, R206 and cycle file 6.
void MeasureWithOption(ChannelRecord& ch, char letter, f64 value) {
  if (letter == 'T') {
    if (value == 0) return alm_SetMessage(kOpMsgValue);
    if (g_toolEntryFlags & kMeasuredX) CycleFile(3);
    if (g_toolEntryFlags & kMeasuredZ) CycleFile(4);
    if (!(g_toolEntryFlags & (kMeasuredX | kMeasuredZ))) alm_SetMessage(kOpMsgNoMeasuredAxis);
    g_toolEntryFlags &= u8(~(kMeasuredX | kMeasuredZ));
    return;
  }
  const bool x = letter == 'X';
  glb_SetRParam(ch, x ? 201 : 202, value);
  glb_SetRParam(ch, x ? 205 : 206, 0);
  CycleFile(x ? 5 : 6);
  g_toolEntryFlags |= x ? kMeasuredX : kMeasuredZ;
}

}  // namespace

void scr_TakeMeasureValue(char letter, f64 value) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // R200 is written before the path is chosen, so every path can read it.
  glb_SetRParam(*ch, 200, value);
  if (g_aset && (g_aset->editorBits() & 0x02)) {
    MeasureWithOption(*ch, letter, value);
  } else if (value != 0) {
    CycleFile(1);
    // Cycle file 2 runs only when the panel channel has no Y axis.
    if (link_FindAxisIndex('Y', g_panelChannelIndex) < 0) CycleFile(2);
  } else {
    TakeReferenceValues(*ch);
  }
  // Skipped only when there is no operator channel.
  g_screenUpdate |= SCRUPD_INPUT_LINE;
}
