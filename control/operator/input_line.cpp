/*
 * Edits the operator's input line one key at a time. key_EditInputLine reads the key from
 * g_keyState, clamps the line, counts repeated backspaces and handles backspace and delete. It
 * then either appends the character to a plain line or, in family 0x10, passes it to
 * EditAddressLine. The address path sorts a key into address letter, digit or sign/point, and
 * key_IsAddressLetterAllowed decides which letters the page and operating mode take. Backspace and
 * delete leave a fixed head of letter, blank or '=' in place. MON, OFFSKILL and PROGKILL are
 * matched letter by letter through their state bytes, and key_AcknowledgeMessages clears operator
 * messages and reports whether anything was pending.
 */
#include "control/operator/input_line.h"

#include <cctype>
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/transfer_seams.h"

u8 g_wordMonState = 0;
u8 g_wordOffskillState = 0;
u8 g_wordProgkillState = 0;
u8 g_inputLastChar = 0;
u8 g_inputBackspaceCount = 0;

namespace {

constexpr u8 kMsgNoYAxis = 52;
constexpr u8 kInputToolEntry = 47;
constexpr u16 kStatusProgramSelected = 0x10;
// Usable characters of g_inputAddress, one byte being kept for the terminator; key_EditInputLine
// clamps the address line to this.
constexpr u32 kAddressLineSize = sizeof g_inputAddress - 1;

// TypeOperatorWord advances every word whose state is 1 by one letter and sets it back to 0 on the
// first letter that does not match.
struct OperatorWord {
  const char* text;
  u8* state;
};
const OperatorWord kWords[] = {{"MON", &g_wordMonState}, {"OFFSKILL", &g_wordOffskillState},
                               {"PROGKILL", &g_wordProgkillState}};

u8 Mode() { return sk_GetOperatingMode(); }
bool Monitor() { return sk_ModeBit(kModeBitMonitor); }
bool Has(const char* line, char c) { return std::strchr(line, c) != nullptr; }
bool InReset() {
  const ChannelRecord* ch = chn_OperatorChannel();
  // True only when an operator channel exists and bit 0x02 of its state bits is set.
  return ch && (ch->stateBits & 0x02);
}
bool HasYAxis() { return link_FindAxisIndex('Y', g_panelChannelIndex) >= 0; }
char ProgramLetter() { return fld::ProgramLetter(chn_OperatorChannel()); }
bool In(const char* letters, u8 c) { return c && std::strchr(letters, c) != nullptr; }

// D1=, P2= and, on pages that take assignments, any X=.
bool IsAssignment(const char* line) {
  // A line shorter than three characters is never an assignment; "D1=" and "P2=" always count,
  // "X1=" only while page flag 0x100 is set.
  if (std::strlen(line) < 3 || line[2] != '=') return false;
  return line[0] == 'D' || line[0] == 'P' || (g_pageFlags & 0x100);
}
bool IsMonitorAssignment(const char* line) { return Monitor() && Has(line, '='); }
bool IsDpLine(const char* line) { return !Monitor() && (line[0] == 'D' || line[0] == 'P'); }

// Characters of the address-form line that backspace and delete keep.
u32 HeadLength(const char* line) {
  // Monitor lines with '=' keep four characters, assignments such as "D1=" keep three, and every
  // other address line keeps letter and blank, e.g. "X " of "X 12.5".
  if (IsMonitorAssignment(line)) return 4;
  return IsAssignment(line) ? 3 : 2;
}

u32 AddressMaxLength(const char* line) {
  // Worked: "X 12" gives 9, with a point 10; an assignment adds 1, a mode-1 program-letter line
  // with '-' adds 2, and a monitor line with '=' adds 2 more.
  u32 max = Has(line, '.') ? 10 : 9;
  if (IsAssignment(line))
    max += 1;
  else if (Mode() == 1 && line[0] == ProgramLetter() && Has(line, '-'))
    max += 2;
  if (Monitor() && Has(line, '=')) max += 2;
  return max;
}

void Cut(char* line, u32 max) {
  if (std::strlen(line) > max) line[max] = 0;
}

void Append(char* line, char c) {
  // Writes the character over the terminator and a new terminator behind it, so the buffer needs
  // room for two more bytes.
  const size_t n = std::strlen(line);
  line[n] = c;
  line[n + 1] = 0;
}

// Step 3.
void TrackBackspace(u8 c) {
  // Four backspaces in a row on an 'N' line, or five on an 'O' line, in mode 1 set g_backspaceOnN
  // or g_backspaceOnO. A first backspace restarts the count at 1 and clears both flags. Any key
  // other than a digit or Enter also clears them, and the count stops at 255.
  const bool lineN = g_inputLine[0] == 'N' && Mode() == 1, lineO = g_inputLine[0] == 'O' && Mode() == 1;
  if (c == KEY_BACKSPACE && c == g_inputLastChar) {
    if (g_inputBackspaceCount < 255) ++g_inputBackspaceCount;
    if (g_inputBackspaceCount >= 4 && lineN) g_backspaceOnN = 1;
    if (g_inputBackspaceCount >= 5 && lineO) g_backspaceOnO = 1;
  } else if (c == KEY_BACKSPACE) {
    g_inputBackspaceCount = 1;
    g_backspaceOnN = g_backspaceOnO = 0;
  } else if (!std::isdigit(c) && c != KEY_ENTER) {
    g_backspaceOnN = g_backspaceOnO = 0;
  }
  g_inputLastChar = c;
}

// Step 4.
void Backspace(char* line, bool family10) {
  // In family 0x10 a backspace that acknowledged pending messages does nothing else to the line.
  if (family10 && key_AcknowledgeMessages()) return;
  const bool hash = line[0] == '#';
  // '#' lines and lines outside family 0x10 have no head and can be emptied; an address line stops
  // at its head, e.g. "X 12" shrinks to "X " and no further.
  const u32 head = family10 && !hash ? HeadLength(line) : 0;
  const size_t n = std::strlen(line);
  if (n > head) line[n - 1] = 0;
  if (hash && !line[0]) g_fullRedraw = 1;
  // Back at the head, the 0x81E0 key of key_pump starts again from its first slot.
  if (family10 && !hash && std::strlen(line) == head) g_keyAltToggle = 0;
}

// Step 5.
void DeleteKey(char* line, bool family10) {
  const bool hash = line[0] == '#';
  if (family10 && !hash) {
    // In family 0x10 delete cuts the address line back to its head at once.
    Cut(line, HeadLength(line));
    g_keyAltToggle = 0;
    return;
  }
  const size_t n = std::strlen(line);
  // Families 0x02 and 0x08 delete only the last character; the others clear the whole line.
  if (sk_IsFamily(0x02 | 0x08) && n > 0)
    line[n - 1] = 0;
  else
    line[0] = 0;
  if (hash && !line[0]) g_fullRedraw = 1;
}

// Operator words are typed in operating mode 1 while no program is selected.
void TypeOperatorWord(const char* line, u8 c) {
  // OFFSKILL state 2 returns to idle with the next letter, so the word can be typed again.
  if (g_wordOffskillState == 2) g_wordOffskillState = 0;
  bool inProgress = false;
  for (const OperatorWord& w : kWords) {
    if (*w.state != 1) continue;
    inProgress = true;
    const size_t n = std::strlen(g_inputLine);
    // A word in progress takes the key only when it is the next letter of that word, and the
    // letters collect in g_inputLine; a mismatch sets the word back to idle.
    if (n < std::strlen(w.text) && u8(w.text[n]) == c)
      Append(g_inputLine, char(c));
    else
      *w.state = 0;
  }
  // With no word in progress, a key equal to a word's first letter starts that word, but 'M' does
  // not start MON while monitor mode is on; M, O and P differ, so at most one word starts.
  if (!inProgress) {
    for (const OperatorWord& w : kWords) {
      if (u8(w.text[0]) != c || (c == 'M' && Monitor())) continue;
      g_inputLine[0] = char(c);
      g_inputLine[1] = 0;
      *w.state = 1;
    }
  }
  // The tool-length mode bit is set only when 'L' comes on a line of exactly "T ", and every other
  // key clears it.
  sk_SetModeBit(kModeBitToolLength, c == 'L' && std::strcmp(line, "T ") == 0);
}

void ResetWords() {
  for (const OperatorWord& w : kWords) *w.state = 0;
}

void AddressLetter(char* line, u8 c) {
  // '#' starts a free-text line in place of an address.
  if (c == '#') {
    line[0] = '#';
    line[1] = 0;
    return;
  }
  key_AcknowledgeMessages();
  const bool measuring = g_aset && (g_aset->editorBits() & 0x02);
  // X or Z typed in a measuring editor in mode 0, with tool-entry flag 1 and no assignment page,
  // sets input error 47; any other letter clears that error and redraws the line.
  if (measuring && (c == 'X' || c == 'Z') && !(g_pageFlags & 0x100) && Mode() == 0 && (g_toolEntryFlags & 1)) {
    g_inputError = kInputToolEntry;
  } else if (g_inputError == kInputToolEntry) {
    g_inputError = 0;
    g_screenUpdate |= SCRUPD_INPUT_LINE;
  }
  g_keyAltToggle = 0;
  line[0] = char(c);
  // 'D' and 'P' outside monitor mode stay alone so that Digit can complete them to "D1="; other
  // letters get a blank.
  line[1] = (c == 'D' || c == 'P') && !Monitor() ? 0 : ' ';
  line[2] = 0;
}

void Digit(char* line, u8 c, u32 max) {
  const size_t n = std::strlen(line);
  // The first digit on a D/P line also writes the '=': 'D' then '1' gives "D1=".
  if (IsDpLine(line) && n == 1) {
    line[1] = char(c);
    line[2] = '=';
    line[3] = 0;
    return;
  }
  // Outside monitor mode, digits typed before the head is complete are dropped.
  if (!Monitor() && n < (IsDpLine(line) ? 3u : 2u)) return;
  if (n < max) return Append(line, char(c));
  // A full line has its last digit replaced, or the digit before a trailing point; e.g. with max
  // 9, "X 1234567" and '8' overwrites index 8.
  const u32 at = line[n - 1] == '.' ? max - 2 : max - 1;
  line[at] = char(c);
  line[max] = 0;
}

void SignOrPoint(char* line, u8 c, u32 max) {
  const bool monitorAssignment = IsMonitorAssignment(line);
  // Plain assignments take no sign or point, while monitor assignments do, with the sign at index
  // 4.
  if (std::strlen(line) < HeadLength(line) || (IsAssignment(line) && !monitorAssignment)) return;
  // Worked: "X 12" has its sign at index 2, so '-' gives "X -12", and '+' later removes that minus
  // again.
  const u32 sign = monitorAssignment ? 4 : (IsDpLine(line) || g_listDescriptor) ? 3 : 2;
  const size_t n = std::strlen(line);
  if (c == '+') {
    if (n > sign && line[sign] == '-') util_DeleteChars(line, kAddressLineSize + 1, sign, 1);
  } else if (c == '-') {
    // In mode 1 a program-letter line has its single '-' appended at the end rather than inserted
    // at the sign position.
    if (Mode() == 1 && line[0] == ProgramLetter()) {
      if (!Has(line, '-') && n < max) Append(line, '-');
    } else if (!Has(line, '-') && n >= sign) {
      util_InsertChar(line, kAddressLineSize + 1, '-', sign);
      Cut(line, max);
    }
  } else if (!Has(line, '.') && n < max + 1) {
    Append(line, '.');
  }
}

// Step 9.
void EditAddressLine(char* line, u8 c, u32 max) {
  c = u8(std::toupper(c));
  const size_t n = std::strlen(line);
  // '#' lines are free text: a character is appended, and when the line is full it replaces the
  // last one.
  if (line[0] == '#') {
    if (n >= max) line[max - 1] = 0;
    Append(line, char(c));
    return Cut(line, max);
  }
  // On assignment pages a key is dropped while a 'G' or 'T' line holds fewer than two characters,
  // or an '=' line fewer than three.
  if ((g_pageFlags & 0x100) && (((line[0] == 'G' || line[0] == 'T') && n < 2) || (line[2] == '=' && n < 3))) return;
  // Key class: 1 for an address letter or '#', 2 for a digit, 3 for a sign or point. In mode 10
  // only allowed letters get a class, and a key of class 0 only resets the operator words.
  u8 cls = 0;
  if (key_IsAddressLetterAllowed(line, c)) {
    cls = 1;
  } else if (Mode() != 10) {
    if (std::isdigit(c)) {
      cls = 2;
      if (g_inputError != kInputToolEntry) g_screenUpdate |= SCRUPD_INPUT_LINE;
    } else if (c == '-' || c == '.' || c == '+') {
      cls = 3;
    } else if (c == '#') {
      cls = 1;
    }
  }
  // An empty g_inputLine takes the first classed key, so that key_Dispatch afterwards finds it
  // non-empty and resets g_keyCharIndex.
  if (cls && !g_inputLine[0]) {
    g_inputLine[0] = char(c);
    g_inputLine[1] = 0;
  }
  const ChannelRecord* ch = chn_OperatorChannel();
  if (cls == 1 && c != '#' && Mode() == 1 && ch && !(ch->statusFlags & kStatusProgramSelected))
    TypeOperatorWord(line, c);
  else
    ResetWords();
  if (cls == 1) return AddressLetter(line, c);
  if (cls == 2) return Digit(line, c, max);
  if (cls == 3) SignOrPoint(line, c, max);
}

}  // namespace

void key_EditInputLine(char* line, u32 maxLength) {
  const bool family10 = sk_IsFamily(0x10);
  u8 c = u8(g_keyState);
  // The address line lives in a short buffer.
  if (line == g_inputAddress && maxLength > kAddressLineSize) maxLength = kAddressLineSize;
  // 1.
  if (family10 && line[0] != '#') {
    // Family 0x10 swallows every key on the address line, setting g_keyState to 0, unless the
    // channel is in reset or '#' is typed on an empty line.
    if (!(c == '#' && !line[0]) && !InReset()) {
      g_keyState = 0;
      return;
    }
    // The address line's limit follows its content rather than the caller's value.
    maxLength = AddressMaxLength(line);
  }
  // 2.
  Cut(line, maxLength);
  // 3.
  TrackBackspace(c);
  // 4. and 5.
  if (g_keyState == KEY_BACKSPACE) return Backspace(line, family10);
  if (g_keyState == KEY_RUBOUT) return DeleteKey(line, family10);
  // 6.
  if (g_keyState == KEY_BLOCK_END) {
    // Block end types the line-feed character; while g_keyCharIndex is 0 it also becomes Enter for
    // the dispatcher.
    c = g_lineFeedChar;
    if (g_keyCharIndex == 0) g_keyState = KEY_ENTER;
  }
  // 7.
  if (c < 32 && c != 19 && c != 20 && c != 21) return;
  if (sk_IsFamily(0x04)) c = u8(std::toupper(c));
  // 9.
  if (family10) return EditAddressLine(line, c, maxLength);
  // 8.
  const size_t n = std::strlen(line);
  // A plain line takes the character while it is shorter than maxLength, and it never starts with
  // a blank.
  if (n < maxLength && !(n == 0 && c == ' ')) Append(line, char(c));
}

u8 key_IsAddressLetterAllowed(const char* line, u8 c) {
  const u8 mode = Mode();
  const bool y = HasYAxis();
  // The g_pageFlags2 bits take precedence in the order 0x100, 0x200, 0x800, 0x400; then comes page
  // index 1, and only after that does the operating mode decide.
  if (g_pageFlags2 & 0x100) return In("GSTNFM", c) || (c == 'O' && mode == 4);
  if (g_pageFlags2 & 0x200) return 0;
  if (g_pageFlags2 & 0x800) return In("FG", c);
  if (g_pageFlags2 & 0x400) return (c == 'O' && mode == 4) || In(y ? "XYZIJUVWRFT" : "ZKWRTF", c);
  if (g_pageLeaveIndex == 1 && !(g_pageFlags & 0x20)) return In("XZIK", c) || (y && In("YJL", c));
  switch (mode) {
    case 0:
      return (In("XZ", c) && !(g_toolEntryFlags & 0x02)) || In("FS", c) || (c == 'Y' && y);
    case 1:
    case 2: {
      if (mode == 1 && (g_pageFlags & 0x100)) return 0;
      // Monitor mode in mode 1 takes only the letters of its own commands.
      if (mode == 1 && Monitor()) return In("MTORDL", c);
      if (In("NGMXZUWFSTOPIKRDL", c)) return 1;
      // Without a Y axis, Y, V and J swallow the key; in mode 2, or while dio is inactive, they
      // also set message 52.
      if (In("YVJ", c)) {
        if (y) return 1;
        if (mode == 2 || !dio_IsActive()) alm_SetMessage(kMsgNoYAxis);
        g_keyState = 0;
        return 0;
      }
      // '/' on an 'N' line in mode 1 turns the key into the skip-block key.
      if (mode == 1 && c == '/' && line[0] == 'N') g_keyState = KEY_SKIP_BLOCK;
      return 0;
    }
    case 4: return In("ON", c);
    case 10: return In("XZ", c) || (c == 'Y' && y);
    default: return 0;
  }
}

u8 key_AcknowledgeMessages() {
  u8 acknowledged = 0;
  // All operator message bytes are cleared once any of them is set.
  for (u8 byte : g_opMessages) acknowledged |= byte;
  if (acknowledged) {
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    g_opMessagePending = 0;
    g_screenUpdate |= SCRUPD_MESSAGES;
    acknowledged = 1;
  }
  if (g_inputError && g_inputError != kInputToolEntry) g_screenUpdate |= SCRUPD_INPUT_LINE;
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return acknowledged;
  // With an operator channel, its setting flags, any of its nine PLC message bytes and pending
  // alarms also count. Alarms are quit by posting MSG_QUIT_ALARM.
  if (ch->settingFlags) acknowledged = 1;
  for (u32 i = 0; i < 9; ++i)
    if (ch->plcMessageBits[i]) acknowledged = 1;
  if (ch->alarms.count) {
    key_PostCommand(MSG_QUIT_ALARM, kEmptyPayload);
    acknowledged = 1;
  }
  return acknowledged;
}
