// The program and list fields that take typed input: block search, tool
// number, the program number field and the editable setting values of a
// list.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/link/bus_adapter.h"
#include "control/link/link_seams.h"
#include "control/nc/language.h"
#include "control/nc/reader.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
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
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"

using namespace fld;

namespace {

// g_inputValue holds this while no number is waiting. Consumers set it back after taking a value,
// so each value is taken once.
constexpr f64 kNoValue = 9e17;
constexpr u16 kStatusProgramSelected = 0x10;
// The setting-value table holds 15 entries of four bytes.
constexpr u32 kSettingValues = 15;
// An entry byte of 254 makes the entry the list row the field is drawn on.
constexpr u8 kCurrentRow = 254;
constexpr u16 kProgramNumberFormat = 0x40;
constexpr u16 kLetterFormat = 1;
constexpr u8 kFirstSearchMessage = 48, kLastSearchMessage = 55;
constexpr u8 kConfirmError = 17, kLetterError = 4;
constexpr u8 kNameMax = 15;
constexpr u16 KEY_PAGE_UP = 1103;
constexpr u16 CMD_DESELECT_PROGRAM = 562;
// A typed -9999 with Del deletes even though no file has that name.
constexpr i32 kAllPrograms = -9999;
// Numbers above 9500 are refused with kNumberTooHigh.
constexpr i32 kHighestProgram = 9500;
constexpr u8 kNotInReset = 30, kNumberTooHigh = 9;
constexpr u16 CMD_DEFINE_MONITOR_ROW = 531;
constexpr u8 kMonitorNames = 23;
constexpr u8 kMonitorNameFlags = EDIT_ENTER | EDIT_DEL;
constexpr u32 kOperandTextMax = kFieldTextMax;
// A typed text of exactly five characters (letter plus four digits) counts as a rename request.
constexpr u32 kRenameTextLength = 5;

// The typed program waits for the operator's confirmation, and its number.
bool s_confirmPending = false;
// The number opened in step 8, kept for the confirmation in step 2.
u32 s_typedNumber = 0;

// One bit per message, eight per byte. Example: message 50 is bit 2 of byte 6.
bool MessageSet(u32 n) { return (g_opMessages[n / 8] >> (n % 8)) & 1; }
bool ProgramSelected() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->statusFlags & kStatusProgramSelected);
}

// CMD_SELECT_PROGRAM with [length + 4][level, 0, 0, 0][name].
void PostSelectProgram(u8 level, const char* name) {
  u8 payload[1 + 4 + kNameMax + 1] = {};
  // The name is cut at 15 characters. Bytes 2 to 4 stay zero.
  const u32 length = u32(strnlen(name, kNameMax));
  // The length byte counts the four level bytes plus the name. Example: level 0 and "O12" give
  // [7][0][0][0][0]"O12".
  payload[0] = u8(length + 4);
  payload[1] = level;
  std::memcpy(payload + 5, name, length);
  key_PostCommand(CMD_SELECT_PROGRAM, payload);
}

// The digits typed behind the address letter; false when there are none.
bool TypedNumber(u32* number) {
  // A digit must follow the letter directly: "T" or "T-5" is false.
  if (!std::isdigit(u8(g_inputLine[1]))) return false;
  *number = u32(std::strtoul(g_inputLine + 1, nullptr, 10));
  return true;
}

// A zero letter never matches.
bool LetterTyped(u8 letter) { return letter && std::toupper(u8(g_inputLine[0])) == std::toupper(letter); }

// Numbers each counted field so g_fieldCounter can be compared with g_cursorField. Callers count
// before any early return, so the numbering is the same whether or not a field draws.
void CountField() {
  ++g_fieldCounter;
  if (Full()) ++g_fieldCountRedraw;
}

// The setting value shown by a list field: entry of channel variable 29
// (not aligned); null past the table.
u8* SettingValue(u32 entry) {
  void* p = g_channelVars[g_panelChannelIndex].entries[29];
  // Each entry is four unaligned bytes, read and written with GetI32 and PutI32. Entry 3 starts at
  // offset 12. Null comes back when the channel variable has no table or the entry is 15 or more.
  return p && entry < kSettingValues ? static_cast<u8*>(p) + 4 * entry : nullptr;
}

// The input target of a list value: attribute and input line.
u8 TargetAttribute(u8 attr) {
  // The target is inverse unless page flag 0x2 is set, or flag 0x100 is set while no goto row is
  // pending.
  const bool plain = (g_pageFlags & 0x2) || ((g_pageFlags & 0x100) && g_gotoRow == -1);
  if (!plain) attr |= TEXT_INVERSE;
  // In softkey family 0x0A the background nibble is kept and the foreground becomes logical color
  // 7.
  if (sk_IsFamily(0x0A)) attr = u8((attr & 0xF0) | (g_logicalColors[7] & 0x0F));
  return attr;
}

// Enter on a list value: the typed value becomes the entry in thousandths.
void TakeListValue(u8* value, bool store) {
  // Only Enter with a taken value acts.
  if (g_keyState != KEY_ENTER || g_inputValue == kNoValue) return;
  if (store && value) {
    // The stored value is shown divided by 1000, so 1500 shows as 1.5. The input line is cleared
    // only when the value is stored.
    plat::PutI32(value, util_ToThousandths(g_inputValue));
    g_inputLine[0] = 0;
  }
  // The value is consumed and a save requested even when nothing is stored.
  g_inputValue = kNoValue;
  g_saveRequest = 1;
}

// The current value / 1000 behind the typed address letter.
void ShowValueBehindLetter(u16 format, i32 value) {
  char number[kFieldTextMax + 1];
  scr_FormatValue(number, format, f64(value) / 1000.0);
  const char* p = number;
  while (*p == ' ') ++p;
  std::snprintf(g_inputLine + 1, sizeof g_inputLine - 1, "%s", p);
}

// The program-number field's name: the remembered name or reader level 0.
void FieldName(u8 type, char* name) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // Type bit 0x40 reads reader level 0; otherwise the remembered selection. An empty name becomes
  // "%0".
  const char* source = (type & 0x40) && ch ? ch->readerStack.levels[0].name : g_selectedProgramName;
  std::snprintf(name, kNameMax + 1, "%.*s", int(kNameMax), source[0] ? source : "%0");
}

// Type 0: the letter typed on Enter; false when the field ends here.
bool TakeLetter(char* letter) {
  // The input line is uppercased in place before the check.
  for (char* c = g_inputLine; *c; ++c) *c = char(std::toupper(u8(*c)));
  if (!g_inputLine[0]) return false;
  if (g_inputLine[0] == '%' || g_inputLine[0] == 'L') {
    *letter = g_inputLine[0];
    g_inputLine[0] = 0;
    return true;
  }
  // Any other letter is refused. The key is consumed so later fields do not act on this Enter.
  g_inputError = kLetterError;
  g_keyState = 0;
  return false;
}

// Enter on the program-number field: the new name is selected.
void StoreProgramName(char letter, u32 number, bool newNumber) {
  char name[kNameMax + 1];
  std::snprintf(name, sizeof name, "%c%u", letter, number);
  std::snprintf(g_selectedProgramName, sizeof g_selectedProgramName, "%s", name);
  if (ChannelRecord* ch = chn_OperatorChannel())
    std::snprintf(ch->sd.selectedProgram(), kset::kProgramNameSize, "%.12s", name);
  g_saveRequest = 1;
  g_screenUpdate |= SCRUPD_SELECTOR;
  // The select command goes out only for a newly typed number, and only when header option bit
  // 0x10 is set.
  if (newNumber && (plat::GetU16(g_fixedScreenHeader + FSH_OPTIONS) & 0x10)) PostSelectProgram(0, name);
}

// The NC program folder with the program sub-folder of the global settings,
// ending with a separator. Paths are built from it; the process's current
// folder is never changed.
std::string ProgramFolder() {
  std::string folder = g_programDir ? g_programDir : "";
  const char* sub = g_aset ? g_aset->programSubFolder() : "";
  if (sub[0]) {
    // The sub-folder is read up to 80 characters. A separator is appended only after a non-empty
    // sub-folder.
    folder += std::string(sub, strnlen(sub, 80));
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  }
  return folder;
}

// Valid program files of the folder starting with `letter`, sorted.
std::vector<std::string> ProgramFiles(const std::string& folder, char letter) {
  std::vector<std::string> names;
  for (const plat::DirEntry& e : plat::ListDirectory((folder + letter + "*").c_str())) {
    char name[kNameMax + 1];
    // Names longer than 15 characters are skipped before copying, so no cut name is checked.
    if (e.isDirectory || e.name.size() > kNameMax) continue;
    std::snprintf(name, sizeof name, "%s", e.name.c_str());
    if (util_CheckFileName(name, FN_PROGRAM_NAME) == FN_OK) names.push_back(e.name);
  }
  // Sorted ignoring case, so stepping follows name order regardless of case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

// The program file after the selected one, wrapping to the first; "" none.
std::string NextProgramFile(const std::string& folder, char letter) {
  const std::vector<std::string> names = ProgramFiles(folder, letter);
  if (names.empty()) return "";
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), g_selectedProgramName) == 0) return names[(i + 1) % names.size()];
  return names[0];
}

void SetProgramNames(const char* name) {
  std::snprintf(g_selectedProgramName, sizeof g_selectedProgramName, "%s", name);
  if (ChannelRecord* ch = chn_OperatorChannel()) {
    std::snprintf(ch->sd.selectedProgram(), kset::kProgramNameSize, "%.12s", name);
    // Sets both the selected and the edit program name, each cut to 12 characters.
    std::snprintf(ch->sd.editProgram(), kset::kProgramNameSize, "%.12s", name);
  }
  g_saveRequest = 1;
}

// Delete key: the typed program (or all of them) goes; the first remaining
// program is taken, or the selection is dropped.
void DeletePrograms(const std::string& folder, char letter) {
  // The softkey runs first, so the listing below no longer holds the deleted files.
  sk_Execute(SK_FILE_OPERATION, 2, 0);
  const std::vector<std::string> left = ProgramFiles(folder, letter);
  if (left.empty()) {
    static constexpr u8 kEmpty[] = {0};
    key_PostCommand(CMD_DESELECT_PROGRAM, kEmpty);
    SetProgramNames("");
  } else {
    SetProgramNames(left[0].c_str());
  }
  g_screenUpdate |= SCRUPD_INPUT_TAKEN | SCRUPD_PROGRAM;
}

// Enter takes the typed operand name (Del an empty one) for the monitor
// row and posts it: [length + 2][row][name].
// The typed operand (the shown one again when nothing was typed, none with
// Del) becomes the row's definition: [length + 2][row][text].
void DefineMonitorRow(u8 row, const char* shown) {
  // Del posts an empty text. Enter with an empty input line posts the shown name again.
  const char* text = g_keyState == KEY_DEL ? "" : g_inputLine[0] ? g_inputLine : shown;
  const u32 length = u32(strnlen(text, kOperandTextMax));
  u8 payload[3 + kOperandTextMax] = {};
  payload[0] = u8(length + 2);
  payload[1] = row;
  // Example: row 4 and "M10" post [5][4]"M10".
  std::memcpy(payload + 2, text, length);
  key_PostCommand(CMD_DEFINE_MONITOR_ROW, payload);
  g_inputLine[0] = 0;
}

// Renaming the selected program `previous` to O<number>: refused with
// operator message 55 when another program has that number already.
bool RenameProgram(const std::string& folder, const char* previous, u32 number) {
  for (const plat::DirEntry& e : plat::ListDirectory((folder + "O*.*").c_str())) {
    // The program being renamed is skipped, so keeping its own number is not refused.
    if (e.isDirectory || strcasecmp(e.name.c_str(), previous) == 0) continue;
    // Only names with a digit after the letter are compared by their number.
    if (std::isdigit(u8(e.name.c_str()[1])) && std::strtoul(e.name.c_str() + 1, nullptr, 10) == number) {
      alm_SetMessage(55);
      g_screenUpdate |= SCRUPD_INPUT_LINE;
      return false;
    }
  }
  const ChannelRecord* kernel = g_channelTable[g_kernelChannelIndex];
  // The kernel channel's program is deselected before the file is moved.
  if (kernel && (kernel->statusFlags & kStatusProgramSelected)) prg_DeselectProgram();
  char to[16];
  std::snprintf(to, sizeof to, "O%u", number);
  plat::MoveFile((folder + previous).c_str(), (folder + to).c_str());
  return true;
}

// Steps 2 and 8: the opened program becomes the selected one.
void TakeOpenedProgram(const char* typed) {
  const char* opened = ed_ProgramBufferName();
  // Opening emptied the input line; the selection takes the name from it.
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s", opened[0] ? opened : typed);
  sk_Execute(SK_SELECT_TYPED_PROGRAM, 0, 0);
  SetProgramNames(opened[0] ? opened : typed);
  g_screenUpdate |= SCRUPD_INPUT_TAKEN;
}

bool SelectKey(u16 key) {
  // The keys that act on the select field; 1103 is the page-up key.
  return key == KEY_ENTER || key == KEY_RIGHT || key == KEY_DOWN || key == KEY_DEL || key == KEY_PAGE_UP;
}

}  // namespace

void scr_SelectProgramByKey(const u8* r) {
  // op, type, menu, s16 x, s16 y.
  const char letter = ProgramLetter(chn_OperatorChannel());
  // 1.
  if (g_keyState == KEY_INSERT_MODE && g_uiState[18] == 1) {
    // Insert mode with g_uiState[18] == 1 opens the selected program and does nothing else.
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_selectedProgramName);
    sk_Execute(SK_OPEN_PROGRAM, 130, 1);
    return;
  }
  // 2.
  const u16 key = g_keyState;
  if (!SelectKey(key) || !LetterTyped(u8(letter))) return;
  // Every action below needs the channel in reset.
  if (!g_fieldPass.reset) {
    g_inputError = kNotInReset;
    return;
  }
  // 3.
  const std::string folder = ProgramFolder();
  const bool typed = g_inputLine[1] != 0;
  i32 number = typed ? std::atoi(g_inputLine + 1) : 0;
  const bool stepping = key == KEY_RIGHT || key == KEY_DOWN;
  // Right or Down with no digits steps to the next file. With no files, the input is cleared and
  // the key consumed.
  if (stepping && !typed) {
    const std::string next = NextProgramFile(folder, letter);
    if (next.empty()) {
      g_inputLine[0] = 0;
      g_keyState = 0;
      return;
    }
    // The number comes from the file name after its letter.
    number = std::atoi(next.c_str() + 1);
  }
  // 4.
  if (number > kHighestProgram) {
    g_inputError = kNumberTooHigh;
    g_inputLine[0] = 0;
    return;
  }
  // 5.
  char name[kNameMax + 1];
  std::snprintf(name, sizeof name, "%c%d", letter, number);
  // Negative numbers are never looked up, so -9999 never counts as existing.
  const bool exists = number >= 0 && plat::FileExists((folder + name).c_str());
  // Enter or page-up opens a program that does not exist yet; stepping opens one that exists.
  if (((key == KEY_ENTER || key == KEY_PAGE_UP) && !exists) || (stepping && exists)) {
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", name);
    sk_Execute(SK_OPEN_PROGRAM, 130, 1);
    // The input line is refilled because the selection reads the name from it after the open.
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", name);
    sk_Execute(SK_SELECT_TYPED_PROGRAM, 0, 0);
    // The key is consumed when an editor element is present.
    if (g_editorElement) g_keyState = 0;
    // A menu number in r[2] is queued as a pending menu.
    if (r[2]) {
      g_pendingMenu = r[2];
      g_pendingSoftkey = SK_PENDING_MENU;
    }
  } else if (key == KEY_DEL && (exists || number == kAllPrograms)) {
    DeletePrograms(folder, letter);
  } else {
    g_inputLine[0] = 0;
    g_keyState = 0;
  }
}

void scr_SearchBlockNumber(const u8*) {
  if (g_keyState != KEY_ENTER || std::toupper(u8(g_inputLine[0])) != 'N') return;
  // Any of messages 48 to 55 already set blocks a new search.
  for (u32 n = kFirstSearchMessage; n <= kLastSearchMessage; ++n)
    if (MessageSet(n)) return;
  if (g_inputLine[1] == '-') {
    alm_SetMessage(48);
    return;
  }
  if (!ProgramSelected()) {
    alm_SetMessage(49);
    return;
  }
  // When ed_GotoBlockNumber returns true, the confirm error is set and the screen fully redrawn;
  // otherwise only the input is cleared.
  if (ed_GotoBlockNumber(std::atoi(g_inputLine + 1))) {
    g_inputError = kConfirmError;
    g_fullRedraw = 1;
    scr_ForgetInputErrorText();
  } else {
    g_inputLine[0] = 0;
  }
  // The editor's level and buffer name are posted as a selection in both cases.
  PostSelectProgram(g_edProgramLevel, ed_ProgramBufferName());
}

void scr_TakeToolNumber(const u8* r) {
  if (g_keyState != KEY_ENTER || !LetterTyped(r[1])) return;
  u32 number = 0;
  if (!TypedNumber(&number)) {
    alm_SetMessage(57);
    return;
  }
  // The number is cut to u16.
  dio_SetToolNumber(u16(number));
  char digits[12];
  // Example: 7 gives "0007". It is appended to the input address and the input line, bounded by
  // their free space.
  std::snprintf(digits, sizeof digits, "%04d", int(u16(number)));
  std::strncat(g_inputAddress, digits, sizeof g_inputAddress - std::strlen(g_inputAddress) - 1);
  std::strncat(g_inputLine, digits, sizeof g_inputLine - std::strlen(g_inputLine) - 1);
}

void scr_ProgramNumberField(const u8* r) {
  // op, type, attr, s16 x, s16 y.
  const u8 type = r[1];
  // The low six type bits choose the field: 0 is the letter, 1 is the number, 2 is select by key,
  // 3 is entering the number; higher values do nothing.
  if ((type & 0x3F) == 2) return scr_SelectProgramByKey(r);
  if ((type & 0x3F) == 3) return scr_EnterProgramNumber(r);
  if ((type & 0x3F) > 3) return;
  // 1.
  CountField();
  // Besides a full pass or page redraw, Enter, Ins or a change of field 16 redraws the field.
  if (!Full() && !g_pageRedraw && g_keyState != KEY_ENTER && g_keyState != KEY_INS && !Changed(16)) return;
  // 2.
  char name[kNameMax + 1];
  FieldName(type, name);
  char letter = name[0];
  u32 number = u32(std::strtoul(name + 1, nullptr, 10));
  const bool numberField = (type & 0x3F) == 1;
  // 3.-4.
  u8 attr = r[2];
  if (g_fieldCounter == g_cursorField) {
    attr |= TEXT_INVERSE;
    // The number field takes input class 2 in program-number format; the letter field takes class
    // 6 in letter format.
    key_SetInputClass(numberField ? 2 : 6, numberField ? kProgramNumberFormat : kLetterFormat, 1, "");
    if (g_keyState == KEY_ENTER) {
      bool taken = false;
      if (numberField && g_inputValue != kNoValue) {
        // The typed value is truncated and cut to u16. Example: 12.7 gives 12.
        number = u16(util_RoundToI32(std::trunc(g_inputValue)));
        g_inputValue = kNoValue;
        taken = true;
      }
      // The number field stores even without a new value; then no select command is posted.
      if (numberField || TakeLetter(&letter)) StoreProgramName(letter, number, taken);
    }
  }
  // 5.
  char text[12];
  // Shown four wide, modulo 100000.
  if (numberField) std::snprintf(text, sizeof text, "%4u", number % 100000);
  else std::snprintf(text, sizeof text, "%c", letter);
  scr_SetTextAttr(attr);
  scr_DrawString(u16(I16(r, 3)), u16(I16(r, 5)), text, 0);
}

void scr_EditListValue(const u8* r) {
  // op, entry, attr, u16 format, s16 x, s16 y, s8 mode, label.
  const u32 row = g_listFirstRow + g_listRow;
  // Entry byte 254 uses the list row the field is drawn on.
  const u32 entry = r[1] == kCurrentRow ? row : r[1];
  const i8 mode = i8(r[9]);
  const char* label = reinterpret_cast<const char*>(r + 10);
  // 1.
  if (mode > 0) CountField();
  if (!Full() && !g_pageRedraw && g_keyState != KEY_ENTER && g_keyState != KEY_INS && !Changed(29)) return;
  // 2.
  const bool cursorRow = !g_listDescriptor || row == g_listCurrentRow;
  const char letter = WordLetter(88);
  const bool letterTyped = mode < 0 && g_keyState == KEY_ENTER && LetterTyped(u8(letter));
  const bool cursorField = mode > 0 && g_fieldCounter == g_cursorField;
  u8* value = SettingValue(entry);
  u8 attr = r[2];
  if ((cursorField || letterTyped) && cursorRow && !g_listBlank) {
    // A full pass or page redraw clears the input line, so old text is not taken into the new
    // page.
    if (Full() || g_pageRedraw) g_inputLine[0] = 0;
    attr = TargetAttribute(attr);
    // The label goes to the input class unless page flag 0x4 already shows it in the field.
    key_SetInputClass(4, U16(r, 3), u8(mode), (g_pageFlags & 0x4) ? "" : label);
    if (letterTyped) {
      // A letter typed alone gets the current value written behind it before the input is
      // accepted.
      if (!g_inputLine[1] && value) ShowValueBehindLetter(U16(r, 3), plat::GetI32(value));
      key_AcceptInput();
    }
    TakeListValue(value, mode > 0 || letterTyped);
  }
  // 3.
  char text[kFieldTextMax + 16] = "";
  u8 shift = 0;
  if (!g_listBlank) {
    char number[kFieldTextMax + 1] = "";
    shift = scr_FormatValue(number, U16(r, 3), value ? f64(plat::GetI32(value)) / 1000.0 : 0.0);
    // Page flag 0x1 puts the cursor character (cursor field) or a blank before the text.
    const char mark[2] = {char(cursorField ? g_inputCursorChar : ' '), 0};
    std::snprintf(text, sizeof text, "%s%s%s", (g_pageFlags & 0x1) ? mark : "", (g_pageFlags & 0x4) ? label : "",
                  number);
  }
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  const u16 x = u16(I16(r, 5) + dx), y = u16(I16(r, 7) + dy);
  scr_SetTextAttr(attr);
  scr_DrawText(x, y, text, u32(std::strlen(text)), shift);
  if (!(g_pageFlags & 0x1) || !cursorField || g_listBlank) return;
  // The cursor character alone blinks.
  char cursor[2] = {char(g_inputCursorChar), 0};
  scr_BlinkListCursor(x, y, attr, cursor);
}

void scr_BlinkListCursor(u16 x, u16 y, u8 attr, char* text) {
  // The previous blink slot is emptied, so only one blink field stays at a time.
  if (g_blinkSlot >= 0 && u32(g_blinkSlot) < kBlinkSlots) g_blinkFields[g_blinkSlot].x = g_blinkFields[g_blinkSlot].y = 0;
  const u16 slot =
      scr_AddBlinkField(x, y, (attr >> 4) & 3, attr & 0x0F, attr & TEXT_INVERSE, attr & TEXT_TRANSPARENT, text);
  // 0xFFFF means no slot was free; -1 then marks none.
  g_blinkSlot = slot == 0xFFFF ? -1 : i16(slot);
}

void scr_DrawPlcMonitorRow(const u8* r) {
  // op, len, attr, s16 x, s16 y.
  const bool names = r[0] == kMonitorNames;
  const bool cursor = names && edit::Count(kMonitorNameFlags, false) && edit::OnCurrentRow();
  const u32 row = u32(g_listFirstRow) + g_listRow;
  // Rows past the monitor table draw nothing and request no value.
  if (row >= kPlcMonitorRows) return;
  const bool key = g_keyState == KEY_ENTER || g_keyState == KEY_DEL;
  if (link_TestPlcMonitorChanged(u8(row), names) || Full() || g_pageRedraw || key) {
    char name[kPlcMonitorNameSize + 1], value[kPlcMonitorValueSize + 1];
    link_GetPlcMonitorTexts(u8(row), name, value);
    const i16 x = I16(r, 3), y = I16(r, 5);
    if (!names) {
      i16 dx = 0, dy = 0;
      scr_ListCellOffset(&dx, &dy);
      scr_SetTextAttr(r[2]);
      // Only the value column is moved by the list cell offset; the names column uses x and y as
      // given.
      scr_DrawText(u16(x + dx), u16(y + dy), value, r[1], 0);
    } else {
      u8 attr = r[2];
      if (cursor) {
        // An operand longer than the field is refused by the input check
        // (format error) before Enter reaches the field.
        edit::ResetShift();
        attr = edit::EditedAttribute(attr, false);
        edit::Describe("", kEditWidthText, u16(std::min<u32>(r[1], kOperandTextMax)), kMonitorNameFlags);
        // Enter or Del on the cursor row posts the row's definition.
        if (key) DefineMonitorRow(u8(row), name);
      }
      char shown[kFieldTextMax + 1];
      // The name is padded or cut to exactly r[1] columns.
      std::snprintf(shown, sizeof shown, "%-*.*s", int(r[1]), int(r[1]), name);
      edit::DrawText(attr, x, y, shown, "", cursor);
    }
  }
  // The value request runs even when the row was not drawn.
  if (Changed(kFieldKindAllEmulated) && !g_allEmulated) link_RequestPlcMonitorValue(u8(row));
}

void scr_EnterProgramNumber(const u8* r) {
  // op, type, menu, s16 x, s16 y.
  const char letter = ProgramLetter(chn_OperatorChannel());
  char name[kNameMax + 1];
  // 1.
  const bool letterTyped = LetterTyped(u8(letter));
  // Enter with the letter, while a confirmation is pending and the editor numbers a new program,
  // is handled as Down, which confirms.
  if (g_keyState == KEY_ENTER && s_confirmPending && g_edNumberNewProgram && letterTyped) g_keyState = KEY_DOWN;
  // 2.
  if (g_keyState == KEY_DOWN && s_confirmPending) {
    // The confirmed name is built from the number kept in step 8, not from the input line.
    std::snprintf(name, sizeof name, "%c%u", letter, s_typedNumber);
    g_inputLine[0] = 0;
    TakeOpenedProgram(name);
    s_confirmPending = false;
    g_keyState = 0;
    return;
  }
  // 3.
  if (g_keyState != KEY_ENTER || !letterTyped || !g_inputLine[1]) return;
  const u32 number = u32(std::strtoul(g_inputLine + 1, nullptr, 10));
  // Example: "O1234" is five characters and asks for a rename.
  const bool renameTyped = std::strlen(g_inputLine) == kRenameTextLength;
  const std::string folder = ProgramFolder();
  // 4.
  char previous[kNameMax + 1] = "";
  const bool wasSelected = ProgramSelected();
  if (wasSelected) {
    // The previous name is kept before scr_DeselectProgram, which acts only in reset.
    std::snprintf(previous, sizeof previous, "%s", g_selectedProgramName);
    scr_DeselectProgram();
  }
  // 5.
  if (renameTyped && g_programRenameArmed && wasSelected && g_uiState[18] == 1 &&
      !RenameProgram(folder, previous, number))
    return;
  // 6.
  if (g_inputError == kConfirmError) {
    if (g_uiState[18] == 1) {
      s_confirmPending = true;
      g_screenUpdate |= SCRUPD_INPUT_LINE;
    }
    g_keyState = 0;
    return;
  }
  // 7.
  if (!g_fieldPass.reset) {
    g_inputError = kNotInReset;
    return;
  }
  // 8.
  std::snprintf(name, sizeof name, "%c%u", letter, number);
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s", name);
  s_typedNumber = number;
  sk_Execute(SK_OPEN_PROGRAM, 130, 1);
  // The open created the program: its first block number is still to come.
  if (g_edNumberNewProgram) {
    g_inputError = kConfirmError;
  } else {
    ed_ClearDirty();
    TakeOpenedProgram(name);
  }
  // 9.
  if (!(g_uiState[18] == 1 && wasSelected != bool(g_edNumberNewProgram))) g_fullRedraw = 1;
  if (r[2]) {
    g_pendingMenu = r[2];
    g_pendingSoftkey = SK_PENDING_MENU;
  }
  g_keyState = 0;
}

void scr_ResetProgramKeysForTest() {
  // Drops a pending confirmation and its number.
  s_confirmPending = false;
  s_typedNumber = 0;
}
