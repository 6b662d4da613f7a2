/*
 * Draws the operator screen's state fields: feed, spindle speed, override text and bar, active
 * code words, and state, mode, function and channel names. Each public scr_Draw function reads one
 * field record r, whose first byte is the op and whose remaining bytes follow layout A, E, F or G.
 * It looks up the operator channel and returns early unless the watched change codes, a full
 * redraw or an update flag say the field is stale. Helpers in the anonymous namespace derive
 * values from the ChannelRecord, and the drawing goes through the scr_ text, rectangle and pen
 * calls.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/text_libraries.h"
#include "control/shell/util.h"

using namespace fld;

// X of the last channel name drawn by scr_DrawChannelName, taken from bytes 2-3 of its record; it
// stays -1 until that field has been drawn once.
i16 g_channelNameX = -1;

namespace {

// Layout A: op, sel, attr, u16 format, s16 x, s16 y.
constexpr u32 A_SEL = 1, A_ATTR = 2, A_FORMAT = 3, A_X = 5, A_Y = 7;
// Layout E: op, index, attr, s16 x, s16 y, u16 format, prefix.
constexpr u32 E_INDEX = 1, E_ATTR = 2, E_X = 3, E_Y = 5, E_FORMAT = 7, E_PREFIX = 9;
// Layout F: op, len, attr, s16 x, s16 y.
constexpr u32 F_LEN = 1, F_ATTR = 2, F_X = 3, F_Y = 5;
// Bit of ChannelRecord::stateBits that selects the manual spindle speeds; together with a reset
// pass it also forces feed type 94.
constexpr u8 kStateManual = 0x40;
// Word value that, when g_controlFlags has bit 0x10, is shown as 0 instead of being blanked by its
// set bit 15.
constexpr u16 kNoValue = 0xFFFF;

// Formats value, appends suffix and draws it with the attribute and position at the given record
// offsets; the shift returned by scr_FormatValue is passed on to scr_DrawText.
void DrawFormatted(const u8* r, u32 attrAt, u32 xAt, u32 yAt, u16 format, f64 value, const char* suffix = "") {
  char text[kFieldTextMax + 8];
  const u8 shift = scr_FormatValue(text, format, value);
  std::strcat(text, suffix);
  scr_SetTextAttr(r[attrAt]);
  scr_DrawText(u16(I16(r, xAt)), u16(I16(r, yAt)), text, u32(std::strlen(text)), shift);
}

// Draws text with layout F's attribute and position; length is passed unchanged, so the drawing
// layer pads a shorter text with blanks or cuts a longer one.
void DrawFixed(const u8* r, const char* text, u32 length) {
  scr_SetTextAttr(r[F_ATTR]);
  scr_DrawText(u16(I16(r, F_X)), u16(I16(r, F_Y)), text, length, 0);
}

// True when any axis moves in either direction.
bool Moving(const ChannelRecord& ch) { return (ch.movingPlusAxes | ch.movingMinusAxes) != 0; }

// Steps 3-4 of the feed: the value and its feed type.
i32 FeedValue(const ChannelRecord& ch, u8 op, u16& feedType) {
  // Feed type defaults to the group 94 code; the steps below can override it, and the later steps
  // win.
  feedType = scr_ActiveCodeOfGroup(ch, 94);
  const u16 motion = scr_ActiveCodeOfGroup(ch, 0);
  i32 value = VariableLong(op, 0, 1);
  // Motion code 0 or 10 in a running pass shows the rapid feed instead; op 10 scales it by the
  // override in tenths of a percent, so 500 gives 0.5 × rapid.
  if ((motion == 0 || motion == 10) && g_fieldPass.running) {
    const f64 factor = op == 10 ? ch.feedOverride / 1000.0 : 1.0;
    value = i32(ch.md.rapidFeed(0) * factor);
    feedType = 94;
  }
  // Group 33 code 33 selects type 95, but the next line can still force 94.
  if (scr_ActiveCodeOfGroup(ch, 33) == 33) feedType = 95;
  // Manual state during reset, or status flag 0x100, forces type 94 even after a 95.
  if (((ch.stateBits & kStateManual) && g_fieldPass.reset) || (ch.statusFlags & 0x100)) feedType = 94;
  return value;
}

// The text of an active code, a T word, an offset number or an H word;
// false when the field is blank.
bool CodeNumber(const ChannelRecord& ch, u8 op, u8 i, u32& number) {
  // Ops 3, 4 and 21 read the G, second G and M active-code tables; op 21 allows only indices 0-2.
  if (op == 3 || op == 4 || op == 21) {
    if (i >= (op == 21 ? 3u : kGroupCount)) return false;
    const u8 byte = op == 3 ? ch.activeG[i] : op == 4 ? ch.activeG2[i] : ch.activeM[i];
    // Bit 7 of a table byte means no active code, so the field stays blank.
    if (byte & 0x80) return false;
    number = op == 3 ? ch.gNumberOfIndex[byte] : byte;
    return !(number & 0x8000);
  }
  // T word, offset number and H word fields have a single index, 0.
  if (i != 0) return false;
  u16 word = op == 5 ? ch.tValue : op == 6 ? ch.offsetNumber : ch.hValue;
  // Op 22 is excluded, so its kNoValue keeps bit 15 and stays blank.
  if ((g_controlFlags & 0x10) && word == kNoValue && op != 22) word = 0;
  number = word;
  return !(word & 0x8000);
}

// A dialect without G95 reports no actual speed: the set speed with the
// spindle override, 0 while the spindle stands or the PLC withholds it, and
// negative when it turns with direction code 4.
i32 SpeedWithoutG95(const ChannelRecord& ch, u32 spindle, bool manual) {
  // A group outside the table gives 0x80, which matches neither direction 4 nor 5 and so yields a
  // positive speed.
  const u8 group = ch.md.groupOfG2(5);
  const u8 direction = group < kGroupCount ? ch.activeG2[group] : 0x80;
  if (direction == 5 || !(ch.plcSignals[0] & 0x4)) return 0;
  const i64 set = manual ? ch.manualSpeed[spindle] : ch.programmedSpeed[spindle];
  // The i64 product avoids overflow; with set 2000 and override 500 the speed is 1000.
  const i32 speed = i32(set * ch.spindleOverride / 1000);
  return direction == 4 ? -speed : speed;
}

}  // namespace

// Layout A feed field. Types 1 and 2 append the feed-type letter, type 3 shows the value even
// while no axis moves, and type 2 with op 8 shows a unit text instead of the number.
void scr_DrawFeed(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 op = r[0], type = r[A_SEL];
  // 1.
  if (!ch || (!Changed(op) && !Changed(15) && !Full() && !(g_screenUpdate & SCRUPD_FEED_SPINDLE))) return;
  // 2.-5.
  u16 feedType = 94;
  const i32 value = FeedValue(*ch, op, feedType);
  const u8 unit = scr_UnitCode(*ch);
  // Outside those cases a standing machine shows 0.
  const f64 shown = (Moving(*ch) || op == 8 || type == 3)
                        ? util_FeedFromInternal(value, feedType, unit, g_panelChannelIndex) : 0.0;
  // 6.-7.
  char text[kFieldTextMax + 34];
  // The format word comes from bytes 3-4 of the record; the returned shift is dropped when a unit
  // text replaces the number.
  u8 shift = scr_FormatValue(text, U16(r, A_FORMAT), shown);
  if (type == 2 && op == 8) {
    // Unit code 70 takes language text 56 (up to 32 bytes, hence the larger buffer); any other
    // unit shows a fixed text.
    if (unit == 70) txt_LanguageText(56, text, 32);
    else std::snprintf(text, sizeof text, "MM/");
    shift = 0;
  }
  // Type 94 appends M, every other type R.
  if (type == 1 || type == 2) std::strcat(text, feedType == 94 ? "M" : "R");
  scr_SetTextAttr(r[A_ATTR]);
  scr_DrawText(u16(I16(r, A_X)), u16(I16(r, A_Y)), text, u32(std::strlen(text)), shift);
}

// Layout A spindle field. Op 12 shows the actual speed, op 128 shows spindle 0 and watches change
// code 11, and any other op shows the set speed of the spindle in byte 1.
void scr_DrawSpindle(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 op = r[0], sel = r[A_SEL];
  // 1.
  if (!ch || (!Changed(op == 128 ? 11 : op) && !Full() && !(g_screenUpdate & SCRUPD_FEED_SPINDLE))) return;
  // Selector 254 leaves the field undrawn unless the op is 128.
  if (sel == 254 && op != 128) return;
  // 2.
  const bool manual = ch->stateBits & kStateManual;
  u16 mode = scr_ActiveCodeOfGroup(*ch, 96);
  i32 value = 0;
  if (op == 12) {
    // 3.
    mode = 97;
    // Only a dialect whose G number 95 maps to an index has a measured speed; without one, and
    // with a selector outside the slots, the value stays 0.
    if (ch->md.gIndexOfNumber(95) != 255) value = ch->actualSpeed;
    else if (sel < kSpindleSlotCount) value = SpeedWithoutG95(*ch, sel, manual);
  } else {
    // 4.-5.
    u32 spindle = sel;
    if (op == 128) {
      // Channel variable 89 has no source: the index stays 0.
      spindle = 0;
    }
    // Only spindles 0-3 have speeds; a higher selector draws nothing.
    if (spindle > 3) return;
    value = manual ? ch->manualSpeed[spindle] : ch->programmedSpeed[spindle];
  }
  // 6.
  DrawFormatted(r, A_ATTR, A_X, A_Y, U16(r, A_FORMAT),
                util_SpeedFromInternal(value, mode, scr_UnitCode(*ch), g_panelChannelIndex));
}

// Layout F override text read from the panel channel's variable op; a missing entry shows 0.
void scr_DrawOverride(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 op = r[0];
  if (!ch || (!Changed(op) && !Full())) return;
  const void* p = g_channelVars[g_panelChannelIndex].entries[op];
  const u16 value = p ? plat::GetU16(static_cast<const u8*>(p)) : 0;
  char text[8];
  // The value is in tenths of a percent, so 1000 prints as "100%" in the 4 drawn characters.
  std::snprintf(text, sizeof text, "%3hu%%", u16(value / 10));
  DrawFixed(r, text, 4);
}

// Layout G bar driven by ChannelRecord::movingPlusAxes, redrawn on change code 14. The bar is
// split at 1000 (m, 0.8333 of L) and full at 1200.
void scr_DrawOverrideBar(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // 1.
  if (!ch || (!Changed(14) && !Full())) return;
  // 2. G: op, colours, frame, s16 x, s16 y, length, height.
  const u8 colours = r[1], frame = r[2];
  const i32 x = I16(r, 3), y = I16(r, 5), L = r[7], H = r[8];
  const f64 v = ch->movingPlusAxes;
  // With L = 120: m = 99.996, so 1000 ends near x + 100 and 1200 reaches x + 120.
  const f64 m = L * 0.8333;
  const f64 o = L * v / 1200.0;
  // e1 ends the part below m; e2 ends the part above m and equals e1 when the value stays at or
  // below m.
  const i32 e1 = i32(x + (o <= m ? o : m));
  const i32 e2 = o > m ? i32(x + o) : e1;
  // 3.
  const i32 top = y - H;
  // The low colour nibble fills up to e1, the high nibble fills from e1 to e2, and colour 0 clears
  // the rest.
  if (x < e1) scr_FillRect(u16(x), u16(top), u16(e1), u16(y), colours & 0x0F);
  if (e1 < e2) scr_FillRect(u16(e1), u16(top), u16(e2), u16(y), colours >> 4);
  if (e2 < x + L) scr_FillRect(u16(e2 + 1), u16(top), u16(x + L), u16(y), 0);
  // 4.
  const i32 b = i32(x + m);
  scr_DrawFrame(u16(x - 1), u16(top - 1), u16(b), u16(y + 1), frame);
  scr_DrawFrame(u16(b), u16(top - 1), u16(x + L), u16(y + 1), frame);
  // 5.
  scr_SetPen(u16(colours << 8 | ((frame * 16) & 0xFF)));
  // Ticks at a quarter, half and three quarters of m, spanning the lower third of the bar.
  for (f64 k : {0.25, 0.5, 0.75}) {
    const i32 tx = i32(x + k * m);
    scr_MoveTo(u16(tx), u16(y - H / 3));
    scr_LineTo(i16(tx), i16(y));
  }
}

// Layout E code field: active G or M code, T word, offset number or H word, with an optional
// prefix character.
void scr_DrawCodeValue(const u8* r) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // 1.
  const u8 op = r[0];
  u8 i = r[E_INDEX];
  // An index above 99 means "show even during reset"; 100 is subtracted to get the real index.
  const bool always = i > 99;
  if (always) i = u8(i - 100);
  // Only the G tables track changes per group; every other op watches sub-index 0.
  const u8 sub = (op == 3 || op == 4) ? i : 0;
  // 2.
  if (!ch || (!Changed(op, sub) && !Changed(31) && !Full())) return;
  // 3.-5.
  const u16 format = U16(r, E_FORMAT);
  const u8 prefix = r[E_PREFIX];
  // Blank width when there is no text: the digit count in format bits 4-7 plus one for a prefix,
  // e.g. 0x0030 with a prefix gives 4.
  const u32 length = ((format >> 4) & 0x0F) + (prefix ? 1 : 0);
  u32 number = 0;
  char text[kFieldTextMax + 2] = "";
  if (CodeNumber(*ch, op, i, number) && (always || !g_fieldPass.reset)) {
    char value[kFieldTextMax + 1];
    scr_FormatValue(value, format, f64(number));
    // A prefix of 0 gives an empty lead, so only the number is drawn.
    const char lead[2] = {char(prefix), 0};
    std::snprintf(text, sizeof text, "%s%s", lead, value);
  }
  scr_SetTextAttr(r[E_ATTR]);
  // An empty text is drawn with length, which the drawing layer pads to that many blanks and so
  // erases the old value.
  scr_DrawText(u16(I16(r, E_X)), u16(I16(r, E_Y)), text, text[0] ? u32(std::strlen(text)) : length, 0);
}

void scr_DrawStateName(const u8* r) {
  if (!Changed(31) && !Full()) return;
  // Reset wins over stopped, and stopped over running; entry 0 also covers a pass that is none of
  // these.
  const u32 entry = g_fieldPass.reset ? 0 : g_fieldPass.stopped ? 1 : g_fieldPass.running ? 2 : 0;
  DrawFixed(r, g_stateWords[entry], r[F_LEN]);
}

void scr_DrawModeName(const u8* r) {
  // Redrawn only while the first menu entry is 1 or 2, or on a full redraw; the low nibble of UI
  // state 18 picks the name.
  if (g_firstMenuEntry != 1 && g_firstMenuEntry != 2 && !Full()) return;
  DrawFixed(r, g_modeNames[g_uiState[18] & 0x0F], r[F_LEN]);
}

void scr_DrawFunctionWord(const u8* r) {
  if (!Full()) return;
  const u8 mode = g_uiState[18];
  // A mode of 8 or more, or one without a menu key, blanks the field.
  if (mode >= 8 || g_fixedScreenHeader[FSH_MODE_KEY_MENU + mode] == 0) {
    DrawFixed(r, "", r[F_LEN]);
    return;
  }
  // Finds the lowest set bit of g_modeBits[0]; b stays 8 when no bit is set.
  u32 b = 8;
  for (u32 bit = 0; bit < 8 && b == 8; ++bit)
    if (g_modeBits[0] >> bit & 1) b = bit;
  // Mode bit 0 has no word before the table's first; it shows the first.
  const u32 entry = b == 8 ? 7 : (b == 0 ? 0 : b - 1);
  DrawFixed(r, g_functionWords[entry], r[F_LEN]);
}

void scr_DrawChannelName(const u8* r) {
  if (!Full()) return;
  char text[40] = "";
  txt_LanguageText(55, text, sizeof text);
  // Keeps at most the first three characters of language text 55.
  text[3] = 0;
  char name[8];
  // The channel digit wraps, so panel index 9 shows 0.
  std::snprintf(name, sizeof name, "%.3s%u", text, (g_panelChannelIndex + 1) % 10);
  g_channelNameX = I16(r, 2);
  scr_SetTextAttr(r[1]);
  scr_DrawString(u16(I16(r, 2)), u16(I16(r, 4)), name, 0);
}
