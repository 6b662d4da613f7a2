/*
 * Finishes an operator input line. key_AcceptInput routes lines that begin "#FC_" to
 * key_RunTraceCommand. Outside family 0x10 it accepts a value for the edited field:
 * key_CheckAccess, then key_CheckNumberFormat, then parsing into g_inputValue. In family 0x10 it
 * handles the operator words MON, OFFSKILL and PROGKILL, or checks an address line against
 * g_addressRanges with key_CheckValueRange. All steps share g_inputLine, g_inputAddress and
 * g_keyState; a refusal sets g_keyState to 0 so the key takes no effect, and leaves a message in
 * g_inputError or the alarm message.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_files.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_common.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"

// Looked up by letter; an entry whose letter is 0 is empty, and the '=' entry bounds the monitor
// address and the index before '='. key_ResetInput zeroes the whole table.
AddressRange g_addressRanges[kAddressRangeCount];

namespace {

constexpr u16 MSG_TRACE = 528;
constexpr u8 kFormatError = 2, kSignError = 3, kTrailingError = 4, kDecimalsError = 5;
constexpr u8 kNotInReset = 30, kKeyNotAllowed = 35, kEnterCode = 36, kWrongCode = 37;
constexpr u8 kWordDone = 18;
constexpr u8 kMsgRange = 48, kMsgNoAddress = 49, kMsgValue = 50;
constexpr u32 kTraceChars = 19, kTraceEntries = 10;
constexpr u32 kZeroOffsetSlots = 15;
constexpr u8 kUnitInch = 70;

bool InReset() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->stateBits & 0x02);
}
bool Inch() { return scr_OperatorUnit() == kUnitInch; }
bool Monitor() { return sk_ModeBit(kModeBitMonitor); }
bool IsBitForm(u8 form) { return form >= 224 && form <= 239; }

// A plain decimal number: optional sign, digits, at most one point. No
// exponents, hex or words, which strtod would take as well. Returns the end
// of the number, or null when `s` holds none.
const char* ScanNumber(const char* s, f64* value) {
  const char* p = s;
  if (*p == '-' || *p == '+') ++p;
  u32 digits = 0;
  bool point = false;
  // Only the first point is taken; for "1.2.3" the scan stops at the second point and returns it,
  // so callers that test *end refuse the line.
  for (; std::isdigit(u8(*p)) || (*p == '.' && !point); ++p) {
    if (*p == '.')
      point = true;
    else
      ++digits;
  }
  if (!digits) return nullptr;
  char text[40];
  // A number of 40 characters or more counts as none.
  if (size_t(p - s) >= sizeof text) return nullptr;
  std::memcpy(text, s, size_t(p - s));
  text[p - s] = 0;
  *value = std::strtod(text, nullptr);
  return p;
}

void Refuse(u8 message) {
  alm_SetMessage(message);
  g_keyState = 0;
}

const AddressRange* FindRange(char letter) {
  for (const AddressRange& r : g_addressRanges)
    if (r.letter && r.letter == u8(letter)) return &r;
  return nullptr;
}

// The digits of a whole number from `at`: padded to the entry's digit count
// with leading zeros (format bit 10), else without leading zeros.
void NormaliseDigits(char* s, size_t at, u16 format) {
  char* digits = s + at;
  // The tail after the digits is copied first because the number is rewritten in place. The write
  // bound uses the size of g_inputLine, so `s` must be that buffer.
  const size_t n = std::strspn(digits, "0123456789");
  char tail[82];
  std::snprintf(tail, sizeof tail, "%s", digits + n);
  // Bits 4-6 give the width: with format 0x430, "T5" becomes "T005"; without bit 10, "T007"
  // becomes "T7".
  const u32 width = (format >> 4) & 7;
  const unsigned long long v = std::strtoull(std::string(digits, n).c_str(), nullptr, 10);
  char number[32];
  if (format & 0x400)
    std::snprintf(number, sizeof number, "%0*llu", int(width), v);
  else
    std::snprintf(number, sizeof number, "%llu", v);
  std::snprintf(digits, sizeof g_inputLine - at, "%s%s", number, tail);
}

// Step 1 of the range check: the monitor address, the next input is its value.
void MonitorAddress(char* s, char* line, size_t lineSize) {
  // A space after the letter is removed: "M 12" becomes "M12".
  if (s[1] == ' ' && s[2]) util_DeleteChars(s, sizeof g_inputLine, 1, 1);
  const AddressRange* e = FindRange('=');
  if (!e) return Refuse(kMsgNoAddress);
  // A bare letter is left as it is.
  if (!s[1]) return;
  f64 v = 0;
  const char* end = ScanNumber(s + 1, &v);
  if (!end || *end || v < e->minimum || v > e->maximum) return Refuse(kMsgValue);
  NormaliseDigits(s, 1, e->format);
  // The '=' goes at index 3: "A5" padded to width 2 gives "A05=". key_CheckValueRange then reads
  // the value from index 4.
  util_InsertChar(s, sizeof g_inputLine, '=', std::min<size_t>(3, std::strlen(s)));
  std::snprintf(line, lineSize, "%s", s);
}

void WholeAddress(char* s, u32 k, const AddressRange& e) {
  // Only a T word in operating mode 0 may hold a minus; the first minus is dropped.
  const bool tLine = sk_GetOperatingMode() == 0 && std::strlen(s) >= 2 && s[0] == 'T';
  if (char* minus = std::strchr(s + k, '-')) {
    if (!tLine) return Refuse(kMsgRange);
    util_DeleteChars(s, sizeof g_inputLine, size_t(minus - s), 1);
  }
  // The first point is deleted rather than refused, so "1.5" is read as 15.
  if (char* point = std::strchr(s + k, '.')) util_DeleteChars(s, sizeof g_inputLine, size_t(point - s), 1);
  if (!s[k]) return;
  f64 v = 0;
  const char* end = ScanNumber(s + k, &v);
  if (!end || *end || v < e.minimum || v > e.maximum) return Refuse(tLine ? kMsgValue : kMsgRange);
  // In monitor mode the digits stay as typed.
  if (!Monitor()) NormaliseDigits(s, k, e.format);
}

void DecimalAddress(char* s, u32 k, const AddressRange& e) {
  if (!s[k]) return;
  f64 v = 0;
  const char* end = ScanNumber(s + k, &v);
  if (!end || *end) return Refuse(kMsgRange);
  const bool inch = Inch();
  // Without a point, the digits count in thousandths (ten-thousandths in inch): "X1500" gives 1.5.
  // The range check runs on the scaled value.
  if (!std::strchr(s + k, '.')) v /= inch ? 10000.0 : 1000.0;
  if (v < e.minimum || v > e.maximum) return Refuse(kMsgRange);
  // Inch shows one more decimal: format 3 in inch writes 1.5 as "1.5000".
  const int decimals = int(e.format & 7) + (inch ? 1 : 0);
  std::snprintf(s + k, sizeof g_inputLine - k, "%.*f", decimals, v);
}

// Step 3 of the acceptance: a value for the value field being edited.
void AcceptFieldValue() {
  // With EDIT_KEEP_LINE the first character is skipped in checks and parsing, and the line is not
  // cleared afterwards.
  const u8 a = key_CheckAccess();
  const bool keep = g_editFlags & EDIT_KEEP_LINE;
  const u16 skip = keep ? 1 : 0;
  // The access message stands: the format is not checked without access.
  if (!a || !key_CheckNumberFormat(skip)) {
    if (!keep) g_keyState = 0;
    return;
  }
  // Text fields take no number: g_inputValue and the line stay untouched.
  if (g_editWidth == kEditWidthText) return;
  const u8 form = u8(g_editFormat);
  const char* from = g_inputLine + std::min<size_t>(skip, std::strlen(g_inputLine));
  while (*from == ' ' || (*from == '+' && !IsBitForm(form))) ++from;
  char* end = nullptr;
  f64 v = 0;
  if (IsBitForm(form)) {
    // Bit forms read the whole line in binary and shift it by the form's low nibble: form 227 with
    // "1" gives 8.
    v = f64(std::strtoul(g_inputLine, &end, 2) << (form & 15));
  } else if (form == FMT_FORM_BIN8 || form == FMT_FORM_BIN16) {
    v = f64(std::strtoul(from, &end, 2));
  } else if (form == FMT_FORM_HEX2 || form == FMT_FORM_HEX4) {
    v = f64(std::strtoul(from, &end, 16));
  } else if (form == FMT_FORM_CHAR) {
    v = u8(g_inputLine[0]);
    end = g_inputLine + (g_inputLine[0] ? 1 : 0);
  } else {
    // An empty line gives 0. A line that is no number leaves end at its start, so it is refused as
    // trailing text.
    const char* e = *from ? ScanNumber(from, &v) : from;
    end = const_cast<char*>(e ? e : from);
  }
  if (*end) {
    g_inputError = kTrailingError;
    g_keyState = 0;
    return;
  }
  // DEL reaches here only with an empty line, because key_CheckAccess returns 0 for DEL with text.
  // It stores 0 and, like F10, continues as ENTER.
  if ((g_keyState == KEY_ENTER || g_keyState == KEY_F10 || g_keyState == KEY_INS) && g_inputLine[0]) {
    g_inputValue = v;
    if (g_keyState == KEY_F10) g_keyState = KEY_ENTER;
  } else if (g_keyState == KEY_DEL) {
    g_inputValue = 0;
    g_keyState = KEY_ENTER;
  }
  if (!keep) g_inputLine[0] = 0;
}

void ExecuteOffskill() {
  // Any other text ends the word state, so the word has to be started again.
  if (std::strcmp(g_inputLine, "OFFSKILL") != 0) {
    g_wordOffskillState = 0;
    return;
  }
  // Every tool and zero offset of the panel channel is cleared; state 2 marks the word as done.
  key_ClearToolTable(g_panelChannelIndex);
  key_ClearZeroOffsets(g_panelChannelIndex);
  g_inputError = kWordDone;
  g_wordOffskillState = 2;
}

void ExecuteProgkill() {
  // The state ends whether or not the word matches.
  g_wordProgkillState = 0;
  if (std::strcmp(g_inputLine, "PROGKILL") != 0) return;
  // The line is handed to file operation 2 as "O0=O9999". Afterwards, both lines restart from the
  // channel's program letter.
  std::snprintf(g_inputLine, sizeof g_inputLine, "O0=O9999");
  sk_ForgetSelectedProgram();
  sk_Execute(SK_FILE_OPERATION, 2, 0);
  g_screenUpdate |= SCRUPD_INPUT_TAKEN | SCRUPD_PROGRAM;
  const char letter = fld::ProgramLetter(chn_OperatorChannel());
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "%c ", letter);
  std::snprintf(g_inputLine, sizeof g_inputLine, "%c", letter);
  g_inputError = kWordDone;
}

// Step 4: the address-form line of family 0x10.
void AcceptAddressLine() {
  const u16 k = g_keyState;
  // MON ends its state on ENTER or RIGHT whatever was typed; only the exact word turns the monitor
  // mode bit on.
  if (g_wordMonState == 1 && (k == KEY_ENTER || k == KEY_RIGHT)) {
    if (std::strcmp(g_inputLine, "MON") == 0) {
      sk_SetModeBit(kModeBitMonitor, true);
      g_fullRedraw = 1;
    }
    g_inputLine[0] = 0;
    g_wordMonState = 0;
  } else if (g_wordOffskillState == 1 && k == KEY_OPERATOR_WORD) {
    ExecuteOffskill();
  } else if (g_wordProgkillState == 1 && k == KEY_OPERATOR_WORD) {
    ExecuteProgkill();
  } else {
    key_CheckValueRange(g_inputAddress);
  }
}

// An empty access code never matches.
bool AccessCodeMatches() { return g_accessCode[0] && std::strcmp(g_inputLine, g_accessCode) == 0; }

}  // namespace

void key_AcceptInput() {
  // Step 1 puts a '#' address into the line, unless the line's second character is 'F', so a typed
  // "#FC_" command is kept.
  const bool family10 = sk_IsFamily(0x10);
  // 1.
  if (family10 && g_inputAddress[0] == '#' && g_inputLine[1] != 'F')
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", g_inputAddress);
  // 2.
  if (strncasecmp(g_inputLine, "#FC_", 4) == 0) return key_RunTraceCommand(g_inputLine);
  // 3.
  if (!family10) {
    // Outside family 0x10, a line with no edited field is ignored.
    if (g_editName) AcceptFieldValue();
    return;
  }
  // 4.
  const u16 k = g_keyState;
  // Other keys leave the line unchecked.
  if (k == KEY_ENTER || k == KEY_DEL || k == KEY_RIGHT || k == KEY_OPERATOR_WORD) AcceptAddressLine();
  // 5.
  if (g_keyState == KEY_F10) g_keyState = KEY_ENTER;
}

void key_RunTraceCommand(const char* text) {
  char copy[kTraceChars + 1];
  // Only the first 19 characters are read.
  util_CopyCut(copy, text, kTraceChars);
  char* save = nullptr;
  const char* token = strtok_r(copy, " ,", &save);
  // A line whose first word is not #FC_TRACE returns with the line and key left as they were.
  if (!token || strcasecmp(token, "#FC_TRACE") != 0) return;
  token = strtok_r(nullptr, " ,", &save);
  if (token && strcasecmp(token, "OFF") == 0) {
    // Payload byte 0 is the length of what follows it.
    const u8 off[2] = {1, 0};
    key_PostCommand(MSG_TRACE, off);
    dnc_SetTrace(0);
  } else {
    // Byte 1 is 1, then u16 entries. "#FC_TRACE L2 ON 7 9" gives 5002, 7, 9 and the end mark
    // 0xFFFF: 4 entries, so byte 0 is 9.
    u8 payload[2 + 2 * (kTraceEntries + 1)] = {0, 1};
    u32 entries = 0;
    const auto add = [&](u16 v) { plat::PutU16(payload + 2 + 2 * entries++, v); };
    if (token && (token[0] == 'L' || token[0] == 'l') && std::isdigit(u8(token[1]))) {
      add(u16(std::strtoul(token + 1, nullptr, 10) + 5000));
      token = strtok_r(nullptr, " ,", &save);
    }
    if (token && strcasecmp(token, "ON") == 0) token = strtok_r(nullptr, " ,", &save);
    // At most 10 entries, the L entry included; words that do not start with a digit are skipped.
    // The buffer keeps room for the end mark.
    for (; token && entries < kTraceEntries; token = strtok_r(nullptr, " ,", &save))
      if (std::isdigit(u8(token[0]))) add(u16(std::strtoul(token, nullptr, 10)));
    add(0xFFFF);
    payload[0] = u8(1 + 2 * entries);
    key_PostCommand(MSG_TRACE, payload);
    dnc_SetTrace(1);
  }
  // Any #FC_TRACE line is consumed, whatever followed.
  g_inputLine[0] = 0;
  if (sk_IsFamily(0x10)) {
    if (g_inputAddress[0] == '#') g_inputAddress[0] = 0;
    g_fullRedraw = 1;
  }
  g_keyState = 0;
}

u8 key_CheckAccess() {
  // Returns 1 only when the key may store a value. kAccessState is 0 when locked, 1 while the code
  // is typed into the line, and 2 when unlocked.
  const u16 k = g_keyState;
  const bool enter = k == KEY_ENTER || k == KEY_F10;
  u8 message = 0;
  // 1. The code is no value.
  if (g_uiState[kAccessState] == 1) {
    if (!enter) return 0;
    if (!AccessCodeMatches()) {
      g_inputError = kWrongCode;
      g_keyState = 0;
      return 0;
    }
    // A matching code unlocks but still returns 0; the value is typed next.
    g_uiState[kAccessState] = 2;
    g_screenUpdate |= SCRUPD_INPUT_LINE;
    g_inputLine[0] = 0;
    return 0;
  }
  // 2.
  if (enter && !(g_editFlags & EDIT_ENTER)) message = kKeyNotAllowed;
  if (k == KEY_INS && !(g_editFlags & EDIT_INS)) message = kKeyNotAllowed;
  if (k == KEY_DEL) {
    // DEL with text in the line is turned down without a message and without dropping the key.
    if (g_inputLine[0]) return 0;
    if (!(g_editFlags & EDIT_DEL)) message = kKeyNotAllowed;
  }
  // 3.
  if ((g_editFlags & EDIT_RESET_ONLY) && !InReset()) message = kNotInReset;
  // 4.
  if ((g_editFlags & EDIT_ACCESS_CODE) && g_uiState[kAccessState] == 0) {
    // The first try on a protected field asks for the code and clears the line.
    g_uiState[kAccessState] = 1;
    g_inputLine[0] = 0;
    message = kEnterCode;
  }
  // 5.
  if (!message) return 1;
  g_inputError = message;
  g_keyState = 0;
  return 0;
}

void key_LockAccess() {
  // A half-typed code is discarded from both lines.
  if (g_uiState[kAccessState] == 1) g_inputLine[0] = g_inputAddress[0] = 0;
  g_uiState[kAccessState] = 0;
}

u8 key_CheckNumberFormat(u16 skip) {
  // The low byte is the form. Flags: 0x100 allows a minus, 0x2000 applies the inch count, 0x4000
  // ignores decimals.
  const u16 f = g_editFormat;
  const u8 form = u8(f);
  const size_t length = std::strlen(g_inputLine);
  const auto refuse = [](u8 message) {
    g_inputError = message;
    return u8(0);
  };
  // 1.
  if (g_editWidth == kEditWidthText) return length > form ? refuse(kFormatError) : 1;
  if (form == FMT_FORM_CHAR) return length > 1 ? refuse(kFormatError) : 1;
  // 2.
  const char* p = g_inputLine + std::min<size_t>(skip, length);
  while (*p == ' ' || *p == '+') ++p;
  if (*p == '-') {
    if (!(f & 0x100) || IsBitForm(form)) return refuse(kSignError);
    ++p;
  }
  // Ours: only digits of the form and one point; the conversion takes
  // nothing else.
  const bool hex = form == FMT_FORM_HEX2 || form == FMT_FORM_HEX4;
  // Only the first point is exempt, so a second point fails as trailing text.
  const char* dot = std::strchr(p, '.');
  for (const char* c = p; *c; ++c)
    if (c != dot && !(hex ? std::isxdigit(u8(*c)) : std::isdigit(u8(*c)))) return refuse(kTrailingError);
  // 3.
  i32 i = i32(dot ? dot - p : std::strlen(p));
  i32 d = dot ? i32(std::strlen(dot + 1)) : 0;
  const bool inch = Inch();
  // In inch, one decimal counts as an integer digit. With W8_D3, "1234.5678" (4 and 4) fails in mm
  // but passes as 5 and 3 in inch.
  const auto inchCount = [&] {
    ++i;
    if (d > 0) --d;
  };
  // 4.
  if (IsBitForm(form)) return i > 1 || d > 0 ? refuse(kFormatError) : 1;
  // 5.
  if (form >= FMT_FORM_BIN8 && form <= FMT_FORM_HEX4) {
    // Digit limits are indexed by the form's distance from FMT_FORM_BIN8.
    static constexpr i32 kDigits[] = {8, 2, 16, 4};
    if (i > kDigits[form - FMT_FORM_BIN8]) return refuse(kFormatError);
    return d > 0 ? refuse(kDecimalsError) : 1;
  }
  // 6.
  if (form == FMT_FORM_W8_D3 || form == FMT_FORM_W8_D2) {
    if (inch) inchCount();
    const bool fits = form == FMT_FORM_W8_D3 ? (i <= 5 && d <= 3) : (i <= 6 && d <= 2);
    return fits ? 1 : refuse(kFormatError);
  }
  // 7.
  if (f & 0x4000) d = 0;
  // The high nibble gives integer digits and the low nibble decimals: form 0x43 refuses "12.3456".
  const i32 decimals = form & 0x0F, integers = (form >> 4) & 0x0F;
  if (decimals == 0 && d > 0) return refuse(kDecimalsError);
  if ((f & 0x2000) && inch) inchCount();
  return i > integers || d > decimals ? refuse(kFormatError) : 1;
}

void key_CheckValueRange(char* line) {
  // Empty lines and '#' lines are not checked.
  if (!line[0] || line[0] == '#') return;
  // The check works on a copy in g_inputLine; lineSize bounds the write back in the monitor
  // address step.
  const size_t lineSize = line == g_inputAddress ? sizeof g_inputAddress : sizeof g_inputLine;
  if (line != g_inputLine) std::snprintf(g_inputLine, sizeof g_inputLine, "%s", line);
  char* s = g_inputLine;
  u32 k = 1;
  // 1. and 2.
  if (Monitor() && !std::strchr(s, '=')) return MonitorAddress(s, line, lineSize);
  if (Monitor()) {
    k = 4;
  } else if (std::strlen(s) >= 3 && s[k] != ' ' && s[k + 1] == '=') {
    // 3.
    const AddressRange* e = FindRange('=');
    if (!e) return Refuse(kMsgNoAddress);
    f64 v = 0;
    const char* end = ScanNumber(s + k, &v);
    if (!end || *end != '=' || v < e->minimum || v > e->maximum) return Refuse(kMsgValue);
    k += 2;
  }
  // 4.
  if (std::strlen(s) > k && s[k] == ' ') util_DeleteChars(s, sizeof g_inputLine, k, 1);
  const AddressRange* e = FindRange(s[0]);
  if (!e) return Refuse(kMsgNoAddress);
  // The letter alone passes; when nothing follows the prefix, the whole and decimal checks also
  // return at once.
  if (std::strlen(s) < k) return;
  // 5. and 6.
  if ((e->format & 7) == 0) return WholeAddress(s, k, *e);
  DecimalAddress(s, k, *e);
}

void key_ClearToolTable(u8 channel) {
  // A channel index out of range or without a record does nothing.
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return;
  for (u32 tool = 0; tool < kset::kToolCount; ++tool) {
    ch->sd.setToolKind(tool, 0);
    for (u32 column = 0; column < kset::kToolColumns; ++column) ch->sd.setToolTable(column, tool, 0);
  }
}

void key_ClearZeroOffsets(u8 channel) {
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (!ch) return;
  // Both sets of zero offsets, 15 slots of 4 axes each.
  for (u32 slot = 0; slot < kZeroOffsetSlots; ++slot) {
    for (u32 axis = 0; axis < 4; ++axis) {
      ch->sd.setZeroOffsets(slot, axis, 0);
      ch->sd.setZeroOffsets2(slot, axis, 0);
    }
  }
}

void key_ResetInput() {
  g_wordMonState = g_wordOffskillState = g_wordProgkillState = 0;
  g_inputLastChar = g_inputBackspaceCount = 0;
  g_backspaceOnN = g_backspaceOnO = 0;
  std::memset(g_addressRanges, 0, sizeof g_addressRanges);
  g_inputLine[0] = g_inputAddress[0] = 0;
  g_inputError = 0;
  g_inputValue = 9e17;
}

void key_ResetInputForTest() {
  key_ResetInput();
  g_editName = nullptr;
  g_editWidth = 0;
  g_editFormat = 0;
  g_editFlags = 0;
}
