// The MDI editors: the MDI list edited like a program, the MDI block edited
// word by word, and the address form that gives every address a fixed
// place. The head line of the MDI buffer is the block the channel runs next;
// it goes when the channel has executed it. An NC start in MDI hands the
// list to the channel's program reader.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/nc/macro.h"
#include "control/nc/nc_seams.h"
#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"

u8 g_mdiInputActive = 0;

namespace {

// The MDI list counts as full once its memoryUsed exceeds this; Enter and Ins are then refused
// with ED_ERR_MDI_FULL.
constexpr i32 kListFull = 512;
// Acts like LEFT on the MDI block: the cursor goes to column 0.
constexpr u16 KEY_HOME_ALT = 1013;
// Returned when an address or block number is not found. The handlers also compare g_inputError
// with it, so that the next try clears the input instead of searching again.
constexpr i32 kNotFound = 17;
// Returned by the address form when formatting fails or any word of the input is refused.
constexpr i32 kFormRefused = 38;
constexpr u32 kOpMsgNegativeNumber = 48;
constexpr u32 kOpMsgNoBlockNumber = 49;
constexpr u32 kBlockRows = 4;
constexpr u32 kRowIndent = 6;
constexpr u32 kRowMax = 255;
constexpr u8 kFormAttr = 7;
// Address form record: an address field every 11 characters, the G code of
// modal group g at 150 + 5 g.
constexpr u32 kFieldWidth = 11;
// Slot of modal group g in the address form record starts at 150 + 5 g and holds "G" and two
// digits. For example, group 2 is written at characters 160 to 162.
constexpr u32 kGSlots = 150;
constexpr u32 kGSlotStep = 5;
constexpr u32 kGSlotWidth = 3;
// TakeBlockNumber needs this status bit on the operator channel before it looks up an N word.
constexpr u32 kStatusProgramSelected = 0x10;

// Always the MDI buffer, whatever g_curEditBuffer points at. Code that calls ed_* helpers working
// on g_curEditBuffer points it here first and restores it afterwards.
EditorBuffer& M() { return g_edMdiBuffer; }
u8 Op(u32 i) { return g_edFieldElement ? g_edFieldElement[i] : 0; }
// Two bytes of the field element read low byte first; 0 when there is no field element.
u16 OpWord(u32 i) { return g_edFieldElement ? u16(g_edFieldElement[i] | g_edFieldElement[i + 1] << 8) : 0; }
bool Family10() { return g_controlFlags & 0x10; }

// An empty cursor line or no cursor leaves editLine empty; longer text is cut to editLine's size.
void TakeCursorLine() {
  EditorBuffer& b = M();
  util_CopyCut(b.editLine, b.cursor ? b.cursor->text : "", sizeof b.editLine - 1);
}

// Unlinks the head line; a single line is emptied instead.
void RemoveHead() {
  EditorBuffer& b = M();
  // ed_DeleteListLine works on g_curEditBuffer, so the MDI buffer is made current only for the
  // call.
  EditorBuffer* previous = g_curEditBuffer;
  // A cursor on another line stays where it is. A cursor on the head loses its line, so it falls
  // back to the line ed_DeleteListLine leaves, with column 0 and editLine reloaded.
  LineNode* cursor = b.cursor == b.head ? nullptr : b.cursor;
  g_curEditBuffer = &b;
  b.cursor = b.head;
  ed_DeleteListLine();
  if (cursor) {
    b.cursor = cursor;
  } else {
    b.cursorColumn = 0;
    TakeCursorLine();
  }
  g_curEditBuffer = previous;
}

// Keeps the fixed length of kMdiDisplayLine blanks plus a terminator. An all-blank record is what
// DrawForm skips and what DrawFormBlank clears the page for.
void BlankDisplayLine() {
  std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  g_mdiDisplayLine[kMdiDisplayLine] = 0;
}

// ---- MDI block ---------------------------------------------------------------------

std::string Block() { return M().head ? M().head->text : ""; }

// Writes the block into the head line. Without a head line it fails with ED_ERR_MEMORY and moves
// nothing. On success the cursor is on the head at `column` and a redraw is flagged.
i32 SetBlock(const std::string& text, i32 column) {
  EditorBuffer& b = M();
  if (!b.head) return ED_ERR_MEMORY;
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &b;
  const i32 r = ed_PutListLine(b.head, text.c_str());
  g_curEditBuffer = previous;
  if (r != 0) return r;
  b.cursor = b.head;
  b.cursorColumn = column;
  b.flags |= EDF_REDRAW;
  return 0;
}

// The text of the channel's current program line, without a level marker.
const char* CurrentProgramLine() {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !ch->reader.currentLine) return nullptr;
  const char* t = ch->reader.currentLine->text;
  // A line starting with byte 0xE0 and at least one more byte loses its first two bytes; any other
  // line is returned whole.
  return u8(t[0]) == 0xE0 && t[1] ? t + 2 : t;
}

// Start of the word after the one at `column`; the block length when none.
u32 NextWord(const std::string& s, u32 column) {
  // For example, in "G01 X10" column 0 or 2 gives 4: the rest of "G01" is passed, then the blank.
  u32 i = column;
  while (i < s.size() && s[i] != ' ') ++i;
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Start of the word before the one at `column` (0 at the first word).
u32 PreviousWord(const std::string& s, u32 column) {
  // At a word start this finds the previous word; inside a word it finds that word's own start. In
  // "G01 X10", column 4 gives 0 and column 5 gives 4.
  u32 i = std::min<u32>(column, u32(s.size()));
  while (i > 0 && s[i - 1] == ' ') --i;
  while (i > 0 && s[i - 1] != ' ') --i;
  return i;
}

// The word's address: its letter, for "P" and "D" words three characters.
std::string Address(const std::string& word) {
  if (word.empty()) return "";
  // "P12345" gives "P12", "X10.5" gives "X", and a two-character "P1" gives "P".
  const bool long3 = (word[0] == 'P' || word[0] == 'D') && word.size() >= 3;
  return word.substr(0, long3 ? 3 : 1);
}

bool IsAddressOnly(const std::string& in) {
  // A lower-case single letter is not an address. TakeBlockInput upper-cases the input before it
  // asks.
  if (in.size() == 1) return std::isupper(u8(in[0]));
  return in.size() == 3 && (in[0] == 'P' || in[0] == 'D');
}

i32 BlockNumberOf(const std::string& s) {
  // "/ N0010 G01" gives 10. A block without a leading N word gives -1, which matches no typed
  // number.
  size_t i = s.compare(0, 2, "/ ") == 0 ? 2 : 0;
  if (i >= s.size() || s[i] != 'N') return -1;
  return i32(std::strtol(s.c_str() + i + 1, nullptr, 10));
}

// Rubout: the word at the column goes, its address becomes the input.
i32 RuboutWord() {
  EditorBuffer& b = M();
  std::string s = Block();
  // The column is clamped to the block length, so a cursor past the end finds an empty word and
  // nothing is deleted.
  const u32 at = std::min<u32>(u32(b.cursorColumn), u32(s.size()));
  const u32 end = NextWord(s, at);
  const std::string word = s.substr(at, std::min(s.find(' ', at), s.size()) - at);
  if (word.empty()) return 0;
  // An input line of more than one character refuses the rubout. So does one character that
  // differs from the word's first letter.
  if (g_inputLine[0] && (g_inputLine[1] || g_inputLine[0] != s[at])) return 0;
  // Removes the word and the blanks behind it. Example: "N0010 G01 X10" at column 10 becomes
  // "N0010 G01 ", the input becomes "X ", and the cursor goes to 6.
  s.erase(at, end - at);
  // Removing the last word releases the held block.
  if (s.find_first_not_of(' ') == std::string::npos) {
    s.clear();
    g_mdiBlockHeld = 0;
  }
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s ", Address(word).c_str());
  util_CopyCut(g_inputAddress, g_inputLine, sizeof g_inputAddress - 1);
  return SetBlock(s, i32(PreviousWord(s, at)));
}

// A single address typed: the cursor goes to the next word of it.
i32 FindAddress(const std::string& in) {
  EditorBuffer& b = M();
  // N and O alone are not addresses to search for.
  if (in == "N" || in == "O") {
    alm_SetMessage(kOpMsgNoBlockNumber);
    return 0;
  }
  if (g_inputError == kNotFound) {
    g_inputError = 0;
    g_inputLine[0] = 0;
    return 0;
  }
  const std::string s = Block();
  u32 from = NextWord(s, u32(b.cursorColumn));
  // The search starts at the word after the cursor and does not wrap. The comparison is a prefix
  // match, so "X" finds "X10.5".
  for (u32 i = from; i < s.size(); i = NextWord(s, i)) {
    if (s.compare(i, in.size(), in) != 0) continue;
    b.cursorColumn = i32(i);
    g_inputLine[0] = 0;
    b.flags |= EDF_REDRAW;
    return 0;
  }
  // No match leaves the input line as typed.
  return kNotFound;
}

void PostSelect(i32 offset, const char* name) {
  // Byte 0 gives the length of what follows: four bytes of offset, then the name of at most 15
  // bytes. The rest of the array stays zero.
  u8 payload[1 + 4 + 16] = {};
  const u32 length = u32(strnlen(name, 15));
  payload[0] = u8(length + 4);
  plat::PutI32(payload + 1, offset);
  std::memcpy(payload + 5, name, length);
  key_PostCommand(CMD_SELECT_PROGRAM, payload);
}

// An N word: the block of that number becomes the MDI block.
i32 TakeBlockNumber(const std::string& in) {
  EditorBuffer& b = M();
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !(ch->statusFlags & kStatusProgramSelected)) {
    alm_SetMessage(kOpMsgNoBlockNumber);
    return 0;
  }
  if (g_inputError == kNotFound) return 0;
  const i32 wanted = i32(std::strtol(in.c_str() + 1, nullptr, 10));
  // The block already carrying that number is left as it is.
  if (wanted == BlockNumberOf(Block())) return 0;
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &b;
  // ed_GotoBlockNumber searches g_curEditBuffer, hence the switch around the call.
  const bool found = ed_GotoBlockNumber(wanted);
  g_curEditBuffer = previous;
  i32 result = 0;
  if (found && b.cursor) {
    const std::string text = b.cursor->text;
    // The found line's text is copied into the head line, which is the block the channel runs
    // next; the found line itself stays in the list.
    b.cursor = b.head;
    if (const i32 r = SetBlock(text, 0)) return r;
    g_mdiBlockHeld = 1;
    g_inputLine[0] = 0;
  } else {
    if (!b.cursor) b.cursor = b.head;
    if (const i32 r = SetBlock("", 0)) return r;
    result = kNotFound;
  }
  // A successful SetBlock leaves the cursor on the head, so the posted offset is the head line's
  // file offset.
  PostSelect(b.cursor ? b.cursor->fileOffset : 0, g_selectedProgramName);
  return result;
}

// Only family 0x10's input line types upper case; the block keeps its
// addresses upper case as the list's formatter writes them, so that a word
// typed in lower case finds and replaces the word of its letter. Comments
// stay as typed.
void UpperCaseInput() {
  i32 depth = 0;
  // Parentheses are counted, so nested comments stay as typed. For example, "g1(ab(c))x" becomes
  // "G1(ab(c))X".
  for (char* c = g_inputLine; *c; ++c) {
    if (*c == '(') ++depth;
    else if (*c == ')' && depth > 0) --depth;
    else if (depth == 0) *c = char(std::toupper(u8(*c)));
  }
}

// Enter or Right: the typed word goes into the block.
i32 TakeBlockInput() {
  EditorBuffer& b = M();
  UpperCaseInput();
  // Trailing blanks are dropped, so "X10 " counts as the word "X10" and "  " counts as empty
  // input.
  std::string in = g_inputLine;
  while (!in.empty() && in.back() == ' ') in.pop_back();
  // 1.
  if (in.empty()) {
    const std::string s = Block();
    // Empty input on an empty block fetches the channel's current program line and holds it. On a
    // block that has text, empty input steps the cursor to the next word.
    if (s.empty()) {
      const char* line = CurrentProgramLine();
      g_mdiBlockHeld = 1;
      return SetBlock(line ? line : "", 0);
    }
    b.cursorColumn = i32(NextWord(s, u32(b.cursorColumn)));
    b.flags |= EDF_REDRAW;
    return 0;
  }
  g_mdiBlockHeld = 1;
  // 2.
  if (in.compare(0, 2, "N-") == 0) {
    alm_SetMessage(kOpMsgNegativeNumber);
    return 0;
  }
  // 3.-4.
  if (IsAddressOnly(in)) return FindAddress(in);
  if (in[0] == 'N') return TakeBlockNumber(in);
  // 5.
  util_CopyCut(b.editLine, Block().c_str(), sizeof b.editLine - 1);
  EditorBuffer* previous = g_curEditBuffer;
  g_curEditBuffer = &b;
  const i32 r = ed_PutWord();
  g_curEditBuffer = previous;
  if (r != 0) return r;
  const i32 column = b.cursorColumn;
  if (const i32 e = SetBlock(b.editLine, column)) return e;
  g_inputLine[0] = 0;
  return 0;
}

i32 RunBlockKey() {
  EditorBuffer& b = M();
  switch (g_keyState) {
    case KEY_LEFT:
    case KEY_HOME_ALT:
      b.cursorColumn = 0;
      b.flags |= EDF_REDRAW;
      return 0;
    case KEY_UP:
    // Up and down only hold the block; the held block then follows the channel's current line in
    // ed_HandleMdiWordKey.
    case KEY_DOWN: g_mdiBlockHeld = 1; return 0;
    case KEY_DEL:
      g_mdiBlockHeld = 0;
      return SetBlock("", 0);
    case KEY_RUBOUT: return RuboutWord();
    case KEY_ENTER:
    case KEY_RIGHT: return TakeBlockInput();
    default: return 0;
  }
}

// The shown text: a skip mark stands behind the five-character N word.
std::string ShownBlock(const std::string& s, i32* column) {
  if (s.compare(0, 2, "/ ") != 0 || s.size() < 7) return s;
  // Stored and shown text have the same length, so columns from 7 on are kept. Columns 0 and 1
  // (the mark) go to 5, and 2 to 6 shift back by 2. Blocks shorter than 7 characters are shown as
  // stored.
  if (*column < 7) *column = *column < 2 ? 5 : *column - 2;
  return s.substr(2, 5) + "/ " + s.substr(7);
}

// ---- Address form --------------------------------------------------------------------

struct Field {
  char letter;
  u16 x, y, format;
  u8 group;
};

Field FieldAt(u32 k) {
  const u8* e = g_mdiAddressFields[k];
  // Entry layout: the letter at byte 0, x at 2, y at 4, format at 6 and the modal group at 8.
  return {char(e[0]), plat::GetU16(e + 2), plat::GetU16(e + 4), plat::GetU16(e + 6), e[8]};
}

// Bits 4 to 11 of the format give decimals; a field where both nibbles are zero takes whole
// numbers only.
bool IsDecimal(const Field& f) { return (f.format & 0x0FF0) != 0; }

u32 Decimals(const Field& f) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const bool inch = ch && scr_UnitCode(*ch) == 70;
  // The unit code 70 selects the decimal count in bits 4 to 7; any other code selects bits 8 to
  // 11.
  return inch ? (f.format >> 4) & 0x0F : (f.format >> 8) & 0x0F;
}

i32 FirstFieldOf(char letter) {
  // Only the first field of a letter takes input; later fields with the same letter are reached
  // only through shared places.
  for (u32 k = 0; k < kMdiAddressFields; ++k)
    if (FieldAt(k).letter == letter) return i32(k);
  return -1;
}

// The value fits the field: digits before the point, decimals, sign.
bool Fits(const Field& f, const std::string& v) {
  size_t i = 0;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    // Any of format bits 12 to 15 set refuses a sign.
    if (f.format & 0xF000) return false;
    i = 1;
  }
  const size_t point = v.find('.', i);
  const std::string whole = v.substr(i, point == std::string::npos ? std::string::npos : point - i);
  const std::string fraction = point == std::string::npos ? "" : v.substr(point + 1);
  const auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // The value needs at least one digit. "." and "-" are refused, while "12." has an empty fraction
  // and passes.
  if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty())) return false;
  // Whole digits are limited by the low nibble. With format 0x0343, "-12.345" fits in metric (3
  // decimals) but "1234" does not.
  if (whole.size() > (f.format & 0x0F)) return false;
  // A whole-number field refuses any decimal point, even "5.".
  if (!IsDecimal(f)) return point == std::string::npos;
  return fraction.size() <= Decimals(f);
}

bool SlotFits(u32 at, u32 width) { return at + width <= kMdiDisplayLine; }

void WriteSlot(char* record, u32 at, const char* text, u32 width) {
  // The slot is blanked first, and longer text is cut to the width.
  std::memset(record + at, ' ', width);
  std::memcpy(record + at, text, std::min<u32>(u32(std::strlen(text)), width));
}

// The slot text of a value: the letter and the value right-aligned in 10.
std::string SlotText(const Field& f, f64 value) {
  char text[64];
  // Letter plus ten characters fills the 11-character field. For example, X with 2 decimals and
  // 12.5 gives "X     12.50".
  if (IsDecimal(f)) std::snprintf(text, sizeof text, "%c%10.*f", f.letter, int(Decimals(f)), value);
  else std::snprintf(text, sizeof text, "%c%10lld", f.letter, static_cast<long long>(value));
  return text;
}

bool TakeFormWord(char* record, const std::string& word) {
  const char letter = word[0];
  if (letter < 'A' || letter > 'Z') return false;
  const i32 k = FirstFieldOf(letter);
  if (k < 0) return false;
  const Field f = FieldAt(u32(k));
  const std::string value = word.substr(1);
  if (!Fits(f, value)) return false;
  const f64 number = std::strtod(value.c_str(), nullptr);
  // G words do not use their field's own slot. They go to their modal group's slot, so a new G of
  // a group replaces the older one.
  if (letter == 'G') {
    const ChannelRecord* ch = chn_OperatorChannel();
    if (!ch || number < 0 || number >= 128) return false;
    const u8 index = ch->md.gIndexOfNumber(u32(number));
    // An index of 128 or more means the channel has no G code of that number, and the word is
    // refused.
    if (index >= 128) return false;
    const u8 group = ch->md.groupOfG(index);
    const u32 at = kGSlots + kGSlotStep * group;
    if (group >= kGroupCount || !SlotFits(at, kGSlotWidth)) return false;
    char text[8];
    // Two digits at least: G1 is stored as "G01".
    std::snprintf(text, sizeof text, "G%02u", unsigned(number));
    WriteSlot(record, at, text, kGSlotWidth);
    return true;
  }
  if (letter == 'M' && number > 99) return false;
  const u32 at = kFieldWidth * u32(k);
  if (!SlotFits(at, kFieldWidth)) return false;
  // Fields on one place of the page share it: the other one is blanked.
  for (u32 other = 0; other < kMdiAddressFields; ++other) {
    const Field o = FieldAt(other);
    if (other == u32(k) || !o.letter || o.x != f.x || o.y != f.y) continue;
    if (SlotFits(kFieldWidth * other, kFieldWidth)) WriteSlot(record, kFieldWidth * other, "", kFieldWidth);
  }
  WriteSlot(record, at, SlotText(f, number).c_str(), kFieldWidth);
  return true;
}

i32 TakeFormInput(char* record) {
  // A formatting failure refuses the whole input and leaves the input line as typed.
  if (ed_FormatBlock(g_inputLine, sizeof g_inputLine, 10) != 0) return kFormRefused;
  bool refused = false;
  const std::string in = g_inputLine;
  for (size_t i = 0; i < in.size();) {
    const size_t end = std::min(in.find(' ', i), in.size());
    // Words are split at blanks and empty pieces are skipped. A refused word does not stop the
    // words after it from being taken.
    if (end > i && !TakeFormWord(record, in.substr(i, end - i))) refused = true;
    i = end + 1;
  }
  g_inputLine[0] = 0;
  return refused ? kFormRefused : 0;
}

bool Blank(const char* s, u32 width) {
  for (u32 i = 0; i < width; ++i)
    if (s[i] != ' ') return false;
  return true;
}

void DrawFormBlank() {
  const std::string blanks(kFieldWidth, ' ');
  for (u32 k = 0; k < kMdiAddressFields; ++k) {
    const Field f = FieldAt(k);
    // G fields are cleared three characters wide, the others eleven.
    if (f.letter) scr_DrawText(f.x, f.y, blanks.c_str(), f.letter == 'G' ? kGSlotWidth : kFieldWidth, 0);
  }
}

void DrawForm(char* record) {
  scr_SetTextAttr(kFormAttr);
  for (u32 k = 0; k < kMdiAddressFields; ++k) {
    const Field f = FieldAt(k);
    const u32 at = kFieldWidth * k;
    // G fields' own slots are skipped; their text is drawn from the group slots below.
    if (!f.letter || f.letter == 'G' || !SlotFits(at, kFieldWidth) || Blank(record + at, kFieldWidth)) continue;
    if (IsDecimal(f)) {
      const std::string value(record + at + 1, kFieldWidth - 1);
      // Decimal slots are reformatted in place from their stored value, so the decimal count
      // follows the channel's current unit.
      WriteSlot(record, at, SlotText(f, std::strtod(value.c_str(), nullptr)).c_str(), kFieldWidth);
    }
    scr_DrawText(f.x, f.y, record + at, kFieldWidth, 0);
  }
  for (u32 group = 0; group < kGroupCount; ++group) {
    const u32 at = kGSlots + kGSlotStep * group;
    if (!SlotFits(at, kGSlotWidth) || Blank(record + at, kGSlotWidth)) continue;
    for (u32 k = 0; k < kMdiAddressFields; ++k) {
      const Field f = FieldAt(k);
      // A group's G code is drawn at every G field of that group.
      if (f.letter == 'G' && f.group == group) scr_DrawText(f.x, f.y, record + at, kGSlotWidth, 0);
    }
  }
}

}  // namespace

void ed_MdiRemoveFirstLine() {
  const LineNode* head = M().head;
  // Nothing is removed under family 0x10, without a head line, or when the head line is empty.
  if (Family10() || !head || !head->text[0]) return;
  RemoveHead();
  // The display line is cleared so that the address form starts from a blank record.
  BlankDisplayLine();
}

i32 ed_HandleMdiListKey(u8 full) {
  EditorBuffer& b = M();
  // 1.
  if (full || g_mdiChanged) {
    // A full or changed list starts again at its head with the window refilled.
    b.cursor = b.firstVisible = b.head;
    b.lastVisible = nullptr;
    b.cursorColumn = 0;
    TakeCursorLine();
    ed_DrawProgramWindow();
    g_mdiChanged = 0;
  }
  // 2. A full list takes no further block.
  if ((g_keyState == KEY_ENTER || g_keyState == KEY_INS) && b.memoryUsed > kListFull) {
    g_keyState = 0;  // refused here, the key means nothing further on
    ed_LatchError(ED_ERR_MDI_FULL);
    return -1;
  }
  // 3. The program letter with Del empties the list.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (g_keyState == KEY_DEL && ch && g_inputLine[0] && std::toupper(u8(g_inputLine[0])) == ch->md.progLetter()) {
    while (b.head && b.head != b.tail) RemoveHead();
    g_inputLine[0] = 0;
    ed_DrawProgramWindow();
    return 0;
  }
  // 4.
  if (g_keyState == 0) return 0;
  return ed_DispatchKey();
}

i32 ed_HandleMdiWordKey(u8 full) {
  EditorBuffer& b = M();
  // 1.
  if (g_edNewProgram) g_edNewProgram = g_mdiBlockHeld = 0;
  // 2.
  if ((g_mirrorOnly || g_repaintRequest) && g_mdiBlockHeld) {
    ed_DrawMdiBlock();
    return 0;
  }
  // 3.
  if (full) {
    if (Block().empty()) b.cursorColumn = 0;
    b.flags |= EDF_REDRAW;
  }
  // 4. A held block follows the channel's current line.
  i32 result = 0;
  // Only a held block is reloaded from the channel's current line, and not while a not-found
  // result is pending.
  if (g_mdiBlockHeld && scr_IsFieldChanged(19, 0) && g_inputError != kNotFound) {
    const char* line = CurrentProgramLine();
    result = SetBlock(line ? line : "", 0);
  }
  // 5.
  if (result == 0) result = RunBlockKey();
  // 6.
  if (b.flags & EDF_REDRAW) ed_DrawMdiBlock();
  if (result >= 0) return result;
  ed_LatchError(result);
  return -1;
}

i32 ed_MdiAddressForm(u8 full) {
  EditorBuffer& b = M();
  // 1.
  if (scr_IsFieldChanged(32, 0)) BlankDisplayLine();
  // NUL bytes become blanks so that the record keeps its fixed length of kMdiDisplayLine
  // characters.
  for (u32 i = 0; i < kMdiDisplayLine; ++i)
    if (!g_mdiDisplayLine[i]) g_mdiDisplayLine[i] = ' ';
  g_mdiDisplayLine[kMdiDisplayLine] = 0;
  // 2.-3. The head line is the record.
  const bool changed = g_mdiChanged;
  // The head line is rebuilt from the display line whenever its length is not exactly the record
  // length.
  if (full || changed || !b.head || std::strlen(b.head->text) != kMdiDisplayLine) {
    if (const i32 r = SetBlock(g_mdiDisplayLine, 0)) {
      ed_LatchError(r);
      return -1;
    }
    b.firstVisible = b.head;
    b.lastVisible = nullptr;
  }
  // The form edits the head line's text in place, so every write has to stay within
  // kMdiDisplayLine characters.
  char* record = b.head->text;
  std::memcpy(record, g_mdiDisplayLine, kMdiDisplayLine);
  // 4.
  i32 result = 0;
  // F10 takes the input like Enter.
  const bool entered = g_keyState == KEY_ENTER || g_keyState == KEY_F10;
  if (entered) result = TakeFormInput(record);
  // 5.
  std::memcpy(g_mdiDisplayLine, record, kMdiDisplayLine);
  // 6.-7.
  scr_SetTextAttr(kFormAttr);
  if (changed && Blank(record, kMdiDisplayLine)) DrawFormBlank();
  if (full || changed || entered) DrawForm(record);
  // Copied back again because DrawForm rewrites decimal slots in the record.
  std::memcpy(g_mdiDisplayLine, record, kMdiDisplayLine);
  g_mdiChanged = 0;
  return result;
}

void ed_DrawMdiBlock() {
  EditorBuffer& b = M();
  i32 column = b.cursorColumn;
  const std::string shown = ShownBlock(Block(), &column);
  const u32 columns = Op(EDE_COLUMNS);
  const u16 x = OpWord(EDE_X), y = OpWord(EDE_Y), height = Op(EDE_ROW_HEIGHT);
  scr_SetTextAttr(Op(EDE_ATTR));
  u32 row = 0;
  for (u32 start = 0; start < shown.size() && row < kBlockRows; ++row) {
    // Continuation rows start behind six blanks, leaving columns - 7 characters for text, as in
    // line mode.
    const u32 room = row == 0 ? columns : (columns > kRowIndent + 1 ? columns - kRowIndent - 1 : 1);
    const u32 n = ed_PieceLength(shown.c_str() + start, room);
    const u32 indent = row == 0 ? 0 : kRowIndent;
    char text[kRowMax + 1];
    std::memset(text, ' ', indent);
    const u32 length = std::min<u32>(n, kRowMax - indent);
    std::memcpy(text + indent, shown.c_str() + start, length);
    text[indent + length] = 0;
    const bool last = start + n >= shown.size();
    const u32 col = u32(column);
    const u16 rowY = u16(y + row * height);
    // The cursor is drawn on the row holding its column, or on the last row when it stands past
    // the end of the block.
    if (col >= start && (col < start + n || last))
      scr_DrawTextWithCursor(x, rowY, text, u8(indent + col - start), columns);
    else
      scr_DrawText(x, rowY, text, columns, 0);
    // Advancing by at least one keeps a zero-length piece from looping forever.
    start += n ? n : 1;
  }
  for (; row < kBlockRows; ++row) scr_DrawText(x, u16(y + row * height), "", columns, 0);
  b.flags &= u16(~EDF_REDRAW);
}

void mdi_UseListAsProgram(bool cut) {
  ChannelRecord* ch = chn_OperatorChannel();
  // A start while the list runs keeps the copy being read: lines read ahead
  // would otherwise run twice.
  if (!ch || !(ch->stateBits & chbits::STATE_RESET)) return;
  ProgramReader& r = ch->reader;
  prg_FreeMdiList(r);
  for (const LineNode* l = M().head; l; l = l->next) {
    std::string text = l->text;
    if (cut && g_lineFeedChar) {
      // With `cut`, everything from the last line-feed character on is dropped from each line.
      const size_t end = text.rfind(char(g_lineFeedChar));
      if (end != std::string::npos) text.resize(end);
    }
    // Copying stops at the first empty line or at the first append that fails; the lines before it
    // remain in the channel's list.
    if (text.empty()) break;
    if (!mac_AppendPendingLine(&r.mdiList, text.c_str(), g_panelChannelIndex)) break;
  }
}
