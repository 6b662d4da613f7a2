/*
 * Draws and edits the program fields of the operator channel: program names per stack level, block
 * number and repeat count, title, editor line number, channel state, list row numbers and the goto
 * input. Each field gets a byte record `r` and returns early unless its change flag, a full pass,
 * a screen-update bit or a page redraw calls for drawing. When sel bit 0x40 is set, the program
 * number, block number and repeat count edit the reader stack instead of showing the program
 * stack. The field's value goes through scr_EditValueField with g_editBase pointing at a local
 * buffer, which is read back after the call. g_gotoRow is shared: scr_GotoListRow sets it and
 * scr_DrawListRowNumber reads it.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"

using namespace fld;

// -1 while no goto is pending, else the row of the last accepted goto input; the cursor row's
// number field (prefix 254, sel 0x20) draws inverse only while it is not -1.
i16 g_gotoRow = -1;

namespace {

constexpr u16 kStatusProgramSelected = 0x10;
constexpr u16 kStatusEditing = 0x200;
// This sel value picks the level through CurrentLevel instead of the low nibble.
constexpr u8 kCurrentLevel = 32;
constexpr u32 kNameMax = 15;
constexpr u8 kLevelNumberLength = 5;
constexpr u16 kProgramNumberFormat = 0x40;
// At most this many digits are read behind the letter; more digits are ignored.
constexpr u32 kLineNumberDigits = 8;

bool ProgramSelected(const ChannelRecord& ch) { return ch.statusFlags & kStatusProgramSelected; }

// The level shown for sel 32: the deepest level not found in the second
// program directory.
u32 CurrentLevel(const ChannelRecord& ch) {
  // The depth is clamped to the last slot so the index stays in levels[]. Example: depth 3 with
  // level 3 flagged 0x100 and level 2 not gives 2. Level 0 is returned even when it is flagged.
  u32 level = ch.programStack.depth < kProgramLevels ? ch.programStack.depth : kProgramLevels - 1;
  while (level > 0 && (ch.programStack.levels[level].flags & 0x100)) --level;
  return level;
}

// Blanks (or zeros) after the first character up to `width` characters.
void PadAfterFirst(char* name, char fill, u32 width) {
  // The buffer must hold `width` + 1 bytes. An empty name, or one already `width` long, is left
  // alone.
  const u32 n = u32(std::strlen(name));
  if (n == 0 || n >= width) return;
  const u32 add = width - n;
  // Moves the n-1 characters after the first plus the terminator. Example: "O12" with width 5 and
  // fill '0' gives add 2 and "O0012".
  std::memmove(name + 1 + add, name + 1, n);
  std::memset(name + 1, fill, add);
}

void CopyName(char* out, const char* name) {
  util_CopyCut(out, name, kNameMax);
}

// Steps 3-6 of the program number: the text of the field.
void ProgramNumberText(const ChannelRecord& ch, u8 sel, char* text) {
  // Apart from sel 32, only the low nibble is the level, so flag bits such as 0x80 do not change
  // it.
  const u32 level = sel == kCurrentLevel ? CurrentLevel(ch) : (sel & 0x0F);
  text[0] = 0;
  // Sel 128 shows the remembered selected name even when no program is selected, with "%   0" when
  // it is empty.
  if (sel == 128) {
    CopyName(text, g_selectedProgramName[0] ? g_selectedProgramName : "%   0");
    PadAfterFirst(text, ' ', kLevelNumberLength);
    return;
  }
  if (!ProgramSelected(ch)) return;
  if (level >= kProgramLevels) return;
  // The name is copied only for the current level or a level within the open depth; otherwise the
  // text stays empty.
  if (sel == kCurrentLevel || ch.programStack.depth >= level) CopyName(text, ch.programStack.levels[level].name);
  if (sel == 0) {
    // Sel 0 also stores the shown name as the remembered selection that sel 128 and the program
    // keys read.
    CopyName(g_selectedProgramName, text);
  } else if (sel == kCurrentLevel) {
    if (!text[0]) std::snprintf(text, kNameMax + 1, "O0000");
    PadAfterFirst(text, '0', kLevelNumberLength);
  } else if (level > 0) {
    if (ch.programStack.depth < level) return;  // a level that is not open stays blank
    if (!text[0]) std::snprintf(text, kNameMax + 1, "%c   0", ProgramLetter(&ch));
    PadAfterFirst(text, ' ', kLevelNumberLength);
  }
}

// A level's value for fields 17 and 18; 0 beyond the depth.
u32 LevelValue(const ChannelRecord& ch, u8 op, u8 sel) {
  const u32 level = sel == kCurrentLevel ? CurrentLevel(ch) : (sel & 0x0F);
  if (level >= kProgramLevels || ch.programStack.depth < level) return 0;
  const ProgramStackEntry& e = ch.programStack.levels[level];
  // The block number is shown as u16 for op 17; any other op shows the repeat count cut to u8.
  return op == 17 ? u16(e.blockNumber) : u8(e.repeatCount);
}

// The reader level of an editable field; null past the stack.
ProgramStackEntry* ReaderLevel(ChannelRecord& ch, u8 sel) {
  // Unlike the shown levels, this uses the reader stack and does not treat sel 32 specially.
  const u32 level = sel & 0x0F;
  return level < kProgramLevels ? &ch.readerStack.levels[level] : nullptr;
}

// Sel bit 0x40: the value of the reader level goes through the editable
// value field, except while the channel edits (unless on a full pass).
bool SkipEditable(const ChannelRecord& ch) { return (ch.statusFlags & kStatusEditing) && !Full(); }

void EditLevelValue(ChannelRecord& ch, const u8* r) {
  ProgramStackEntry* level = ReaderLevel(ch, r[1]);
  // A level outside the stack, or a channel that is editing outside a full pass, is left
  // untouched.
  if (!level || SkipEditable(ch)) return;
  u8 value[4];
  // The block number travels as four bytes and the repeat count as two, which matches the byte
  // count passed last to scr_EditValueField.
  if (r[0] == 17) plat::PutI32(value, level->blockNumber);
  else plat::PutU16(value, level->repeatCount);
  g_editBase = value;
  scr_EditValueField(0, 0, r[2], I16(r, 3), I16(r, 5), U16(r, 7), 1, "", r[0] == 17 ? 4 : 2);
  // g_editBase is reset right away so later fields do not write into this stack buffer.
  g_editBase = nullptr;
  if (r[0] == 17) level->blockNumber = plat::GetI32(value);
  else level->repeatCount = plat::GetU16(value);
}

// The program number of reader level e as a four-digit editable field; the
// name is written back with the program file-name letter.
void EditProgramNumber(ChannelRecord& ch, const u8* r) {
  ProgramStackEntry* level = ReaderLevel(ch, r[1]);
  if (!level || SkipEditable(ch)) return;
  // "%0" stands in for an empty name so the parse below reads 0.
  const char* name = level->name[0] ? level->name : "%0";
  u8 number[2];
  // Parsing starts after the letter, and the value is cut to u16. Example: "O1234" gives 1234.
  plat::PutU16(number, u16(std::strtoul(name + 1, nullptr, 10)));
  const u8 prefix = ch.md.progFilePrefix();
  // A prefix of 255 keeps the letter of the current name.
  const char letter = prefix != 255 ? char(prefix) : name[0];
  g_editBase = number;
  scr_EditValueField(0, 0, r[2], I16(r, 3), I16(r, 5), kProgramNumberFormat, 1, "", 2);
  g_editBase = nullptr;
  // The name is written back without padding. Example: with letter 'O' and edited value 77 it
  // becomes "O77".
  std::snprintf(level->name, sizeof level->name, "%c%u", letter, plat::GetU16(number));
}

void DrawLevelValue(const u8* r) {
  // op, sel, attr, s16 x, s16 y, u16 format, prefix.
  ChannelRecord* ch = chn_OperatorChannel();
  const u8 op = r[0], sel = r[1];
  if (!ch) return;
  // The edit path runs on every call, ignoring the change flags.
  if (sel & 0x40) {
    EditLevelValue(*ch, r);
    return;
  }
  // The op code (17 or 18) doubles as the change-flag index.
  if (!Changed(op) && !Full()) return;
  char value[kFieldTextMax + 1];
  const u8 shift = scr_FormatValue(value, U16(r, 7), f64(LevelValue(*ch, op, sel)));
  char text[kFieldTextMax + 2];
  // The prefix byte goes in front of the value; a 0 prefix adds nothing.
  const char lead[2] = {char(r[9]), 0};
  std::snprintf(text, sizeof text, "%s%s", lead, value);
  scr_SetTextAttr(r[2]);
  scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, u32(std::strlen(text)), shift);
}

// The number behind `letter` in an editor line: the first character, or
// anywhere in a line that starts with "/" (a skippable block).
bool LineNumber(const char* line, u8 letter, i32* value) {
  if (!line || !letter) return false;
  const char* at = nullptr;
  // In a skip line the search for the letter is case-sensitive; at the start it is not. Example:
  // "/X N40" with 'N' reads 40, and "n120 G1" with 'N' reads 120.
  if (line[0] == '/') at = std::strchr(line, letter);
  else if (std::toupper(u8(line[0])) == std::toupper(letter)) at = line;
  if (!at) return false;
  char digits[kLineNumberDigits + 1] = {};
  for (u32 i = 0; i < kLineNumberDigits && std::isdigit(u8(at[1 + i])); ++i) digits[i] = at[1 + i];
  *value = std::atoi(digits);
  return true;
}

}  // namespace

void scr_DrawProgramNumber(const u8* r) {
  // B: op, sel, attr, s16 x, s16 y.
  ChannelRecord* ch = chn_OperatorChannel();
  const u8 sel = r[1];
  if (!ch) return;
  // 1.
  if (sel & 0x40) {
    EditProgramNumber(*ch, r);
    return;
  }
  // 2.
  const bool draw = Changed(16) || Full() || (g_screenUpdate & SCRUPD_PROGRAM) || ((sel & 0x80) && g_pageRedraw);
  if (!draw) return;
  // 3.-6.
  if (sel == kCurrentLevel && Changed(16) && g_fieldPass.reset) sk_Execute(SK_OPEN_PROGRAM, 11, 0);
  char text[kNameMax + 1];
  ProgramNumberText(*ch, sel, text);
  // 7.
  scr_SetTextAttr(r[2]);
  // Sel 0 shows 8 columns; every other sel shows 5.
  scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, sel == 0 ? 8 : kLevelNumberLength, 0);
}

void scr_DrawProgramTitle(const u8* r) {
  // op, attr, s16 pen, s16 x, s16 y, s16 line x, s16 line y, s16 line length, label.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || (g_uiState[18] == 1 && g_edGMenuActive)) return;
  if (!Changed(16) && !Full() && !(g_screenUpdate & SCRUPD_PROGRAM)) return;
  if (!ProgramSelected(*ch)) return;
  char name[kNameMax + 1];
  // With g_uiState[18] == 1 the title shows level 0; otherwise it shows the current level.
  CopyName(name, ch->programStack.levels[g_uiState[18] == 1 ? 0 : CurrentLevel(*ch)].name);
  if (!name[0]) std::snprintf(name, sizeof name, "O0000");
  PadAfterFirst(name, '0', kLevelNumberLength);
  char text[64];
  // The label is cut at 40 characters and followed by the padded name without its letter. Example:
  // "O12" becomes "O0012" and the label gets "0012" appended.
  std::snprintf(text, sizeof text, "%.40s%s", reinterpret_cast<const char*>(r + 15), name + 1);
  scr_SetTextAttr(r[1]);
  scr_DrawString(u16(I16(r, 4)), u16(I16(r, 6)), text, 0);
  const i16 length = I16(r, 12);
  // A zero length draws no underline.
  if (length == 0) return;
  scr_SetPen(U16(r, 2));
  scr_MoveTo(u16(I16(r, 8)), u16(I16(r, 10)));
  // The line runs horizontally from the line x to line x + length, on line y.
  scr_LineTo(i16(I16(r, 8) + length), I16(r, 10));
}

void scr_DrawLevelBlockNumber(const u8* r) { DrawLevelValue(r); }
void scr_DrawLevelRepeatCount(const u8* r) { DrawLevelValue(r); }

void scr_DrawLineNumber(const u8* r) {
  // op, attr, s16 x, s16 y, u16 format, letter.
  if (!g_edTookKey && !Full()) return;
  const u8 letter = r[8];
  i32 value = 0;
  // The last block number is updated only when the line has a number, control flag 0x02 is set and
  // the editor bit 0x01 is set; otherwise 0 or the found value is just drawn.
  if (LineNumber(ed_CurrentLineText(), letter, &value) && (g_controlFlags & 0x02) && g_aset &&
      (g_aset->editorBits() & 0x01))
    g_edLastBlockNumber = value;
  char number[kFieldTextMax + 1];
  const u8 shift = scr_FormatValue(number, U16(r, 6), f64(value));
  char text[kFieldTextMax + 2];
  const char lead[2] = {char(letter), 0};
  std::snprintf(text, sizeof text, "%s%s", lead, number);
  g_edTookKey = 0;
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, u32(std::strlen(text)), shift);
}

void scr_DrawProgramName(const u8* r) {
  // op, attr, s16 x, s16 y.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || (!Full() && !(g_screenUpdate & SCRUPD_PROGRAM))) return;
  // Once this field draws, SCRUPD_PROGRAM no longer triggers a draw on later passes.
  scr_ClearScreenUpdate(SCRUPD_PROGRAM);
  char name[kNameMax + 1] = "";
  if (ProgramSelected(*ch)) CopyName(name, ch->programStack.levels[0].name);
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), name, 8, 0);
}

void scr_DrawChannelState(const u8* r) {
  // op, len, attr, s16 x, s16 y.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  const bool draw = Changed(31) || Changed(45) || Changed(54) || Changed(55) || Changed(56) || Changed(43) || Full();
  if (!draw) return;
  // Later tests override earlier ones, so reset wins over everything, then 0x2, then 0x1. Example:
  // editing while stopped gives 5.
  i32 index = -1;
  if (!(ch->plcSignals[0] & 0x1)) index = 1;
  if (ch->controlFlags & 0x4) index = 3;
  if (ch->statusFlags & kStatusEditing) index = 4;
  if (g_fieldPass.stopped) index = 5;
  if (ch->controlFlags & 0x1) index = 2;
  if (ch->controlFlags & 0x2) index = 0;
  if (g_fieldPass.reset) index = -1;
  const u16 x = u16(I16(r, 3)), y = u16(I16(r, 5));
  scr_SetTextAttr(r[2]);
  if (index < 0) {
    // With no state, the field is drawn empty across r[1] columns and the box flag is dropped.
    scr_DrawText(x, y, "", r[1], 0);
    g_channelStateBox = 0;
    return;
  }
  // The box ends 2 columns before the channel name. With no channel name position it is 2 columns
  // wide.
  const i32 right = g_channelNameX >= 0 ? g_channelNameX - 2 : x + 2;
  // The height is capped at y so y - height does not go below 0.
  const i32 height = 16 < y ? 16 : y;
  scr_FillRect(x, u16(y - height), u16(right), y, g_logicalColors[ROLE_TEXT_BACKGROUND]);
  scr_DrawText(x, y, g_channelStateTexts[index], r[1], 0);
  g_channelStateBox = 1;
}

void scr_DrawListRowNumber(const u8* r) {
  // op, sel, attr, s16 x, s16 y, prefix.
  if (!g_pageRedraw && !Full() && g_keyState != KEY_ENTER) return;
  const u8 sel = r[1], prefix = r[7];
  // Digits come from the low nibble, capped at 5.
  const u32 digits = (sel & 0x0F) > 5 ? 5 : (sel & 0x0F);
  const u32 row = g_listFirstRow + g_listRow;
  const bool cursorRow = row == g_listCurrentRow;
  char text[12] = "";
  if (!g_listBlank) {
    char lead[2] = {0, 0};
    // Prefix 254 adds no character. With sel 0x20, a real prefix shows only on the cursor row and
    // other rows get a blank.
    if (prefix && prefix != 254) lead[0] = (!(sel & 0x20) || cursorRow) ? char(prefix) : ' ';
    // Sel 0x10 pads with zeros. Example: sel 0x13, prefix 'N', row 7 gives "N007"; without 0x10 it
    // gives "N  7".
    std::snprintf(text, sizeof text, (sel & 0x10) ? "%s%0*u" : "%s%*u", lead, int(digits), row);
  }
  u8 attr = r[2];
  if (prefix == 254 && (sel & 0x20) && cursorRow && g_gotoRow != -1) attr |= TEXT_INVERSE;
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  scr_SetTextAttr(attr);
  const u32 length = digits + (prefix && prefix != 254 ? 1 : 0);
  const u16 x = u16(I16(r, 3) + dx), y = u16(I16(r, 5) + dy);
  scr_DrawText(x, y, text, length, 0);
  // Both 0x20 and 0x40 set makes the cursor row's number blink.
  if ((sel & 0x60) == 0x60 && cursorRow && !g_listBlank) scr_BlinkListCursor(x, y, attr, text);
}

void scr_GotoListRow(const u8* r) {
  // Acts only on Enter when the first input character matches the record's letter, ignoring case.
  if (g_keyState != KEY_ENTER || std::toupper(u8(g_inputLine[0])) != std::toupper(r[1])) return;
  const i32 row = std::atoi(g_inputLine + 1);
  const i32 first = g_listDescriptor ? I16(g_listDescriptor, LIST_FIRST) : 0;
  // With no list descriptor, first 0 and last -1 refuse every row.
  const i32 last = g_listDescriptor ? I16(g_listDescriptor, LIST_LAST) : -1;
  if (row >= first && row <= last) {
    scr_SelectListRow(u16(row));
    g_cursorField = 0;
    g_gotoRow = i16(row);
  } else {
    g_gotoRow = -1;
  }
  // The input line is consumed whether or not the row was accepted.
  g_inputLine[0] = 0;
}

bool scr_IsSingleLetterEnter(u8 letter) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (ch && ProgramSelected(*ch)) return false;
  // When digital-I/O flag 0x8 is set and settings bytes 220 and 221 are equal, the test is false.
  if ((g_dioFlags & 0x8) && g_aset && g_aset->bytes[220] == g_aset->bytes[221]) return false;
  // True only for exactly one typed character that equals the letter, ignoring case, on Enter.
  return g_inputLine[0] && !g_inputLine[1] && std::toupper(u8(g_inputLine[0])) == std::toupper(letter) &&
         g_keyState == KEY_ENTER;
}

// A running program stays selected: the reset state is checked before
// anything is saved or cleared.
void scr_DeselectProgram() {
  ChannelRecord* ch = chn_OperatorChannel();
  // Stops unless state bit 0x02 (reset) is set.
  if (!ch || !ProgramSelected(*ch) || !(ch->stateBits & 0x02)) return;
  // The program is saved before the deselection and before the editor lines are freed, so edits
  // are written while they still exist.
  ed_SaveProgram();
  prg_DeselectProgram();
  ed_ClearProgramBufferName();
  g_selectedProgramName[0] = 0;
  // Both the selected and the edit program names of the channel settings are emptied.
  ch->sd.selectedProgram()[0] = ch->sd.editProgram()[0] = 0;
  g_edProgramEditorOpened = 0;
  ed_FreeLines();
  g_saveRequest = 1;
}
