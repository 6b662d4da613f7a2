/*
 * Takes key events off g_keyQueue and carries them out. key_Pump reads one entry and lets the
 * classroom network record, mirror or swallow it. key_Execute then turns panel keys, shift and
 * multi-character keys and case-swapped characters into a code, runs key_Dispatch on it and stores
 * the result in g_keyState. Multi-character keys read six slots each from g_keyTable2; families
 * 0x10 and 0x0A choose slot 0 or 1 by the shift, and the others step through the slots on repeated
 * presses. Softkey labels are copied into g_keyLabel1 and g_keyLabel2 for the network messages.
 */
#include <cctype>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"

u16 g_keyState = 0;
u8 g_keyShift = 0;
u8 g_keyCharIndex = 0;
u8 g_keyCaseSwap = 0;
u8 g_keyAltToggle = 0;
u8 g_keyPrevLineStart = 0;
char g_keyLabel1[kKeyLabelSize];
char g_keyLabel2[kKeyLabelSize];

namespace {

constexpr u8 kNetRoleTeacher = 4;
constexpr u8 kNetRoleStudent = 5;
constexpr u8 kMailKeyMessage = 2;
constexpr u8 kMailExecute = 151;
constexpr u32 kMultiSlots = 6;


u8 ChannelState() {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  return ch ? ch->stateBits : 0;
}


// Slot `slot` of multi-character key `n`; 0 outside the loaded table.
u16 MultiSlot(u32 n, u32 slot) {
  // Worked: key 2, slot 3 reads the bytes at (2 * 6 + 3) * 2 = 30 and 31.
  const u32 at = (n * kMultiSlots + slot) * 2;
  if (!g_keyTable2 || at + 2 > g_keyTable2Size) return 0;
  return plat::GetU16(g_keyTable2 + at);
}


// Broadcasts a key to the classroom stations: [2][command][u16 event][label 1][label 2].
void MirrorKey(u16 event, u8 command) {
  // The size n1 + n2 + 6 covers four header bytes and both labels with their terminators; label 2
  // starts right behind the terminator of label 1.
  u8 message[4 + 2 * kKeyLabelSize];
  const size_t n1 = std::strlen(g_keyLabel1), n2 = std::strlen(g_keyLabel2);
  message[0] = kMailKeyMessage;
  message[1] = command;
  plat::PutU16(message + 2, event);
  std::memcpy(message + 4, g_keyLabel1, n1 + 1);
  std::memcpy(message + 5 + n1, g_keyLabel2, n2 + 1);
  net_WriteMailslot(g_netBroadcastPath, message, u32(n1 + n2 + 6));
}

// Steps 4-7; false when the key is consumed without local effect.
bool ServeNetwork(u16 event) {
  // 4.
  const bool blank = key_TakeLabels(event);
  // The characters of the access code are neither recorded nor sent.
  const bool secret = g_uiState[kAccessState] == 1 && u8(event) >= 0x20 && u8(event) < 0x7F;
  // 5.
  if (g_netRole == kNetRoleStudent && !g_netKeyMonitoring && g_netLocalWork && !blank && !secret)
    net_AddKeyToHistory(event, g_keyLabel1, g_keyLabel2);
  // 6.
  const bool observedFocus = g_netRole == kNetRoleTeacher && g_netControl && net_FocusOnMainWindow();
  if ((g_netKeyForwarding || (g_mirrorRecording && !g_netKeyMonitoring)) && !observedFocus && !blank && !secret)
    MirrorKey(event, kMailExecute);
  // 7.
  if (g_netRole == kNetRoleTeacher && g_netControl) {
    // A teacher in control whose focus is on the observed window does not run the key locally.
    if (net_FocusOnObservedWindow()) return false;
  } else if (g_netRemoteDisplay) {
    return false;
  }
  // A monitoring station runs no key locally.
  return !g_netKeyMonitoring;
}

// Step 8.
void ResetShiftAfterEmptyLine() {
  // When the input line has just become empty, families 0x10 and 0x0A set the shift back to 1, and
  // key_SetShift then also sets the multi-key index.
  if (g_inputLine[0] == 0 && g_keyPrevLineStart != 0) {
    if (sk_IsFamily(0x10)) {
      g_keyShift = 1;
      g_keyAltToggle = 0;
      g_screenUpdate |= SCRUPD_KEY_SHIFT;
    } else if (sk_IsFamily(0x0A)) {
      g_keyShift = 1;
      g_screenUpdate |= SCRUPD_KEY_SHIFT;
    }
    key_SetShift(g_keyShift);
  }
  g_keyPrevLineStart = u8(g_inputLine[0]);
}

// Generic families: repeated presses step through the key's characters
// while the input line holds only the one that the key typed last.
u16 StepMultiKey(u32 n) {
  const u16 slot0 = MultiSlot(n, 0);
  // Stepping needs index 0, at most one character in the line, a third slot and slot 0 empty or
  // line feed. Worked with slots [0,'A','B','C',0,0]: line "B" is slot 2, so index 3 types 'C'.
  // Next, "C" gives index 4, whose slot is 0, so it wraps to 1 and types 'A'.
  const bool stepping = g_keyCharIndex == 0 && std::strlen(g_inputLine) <= 1 && MultiSlot(n, 2) != 0 &&
                        (slot0 == 0 || slot0 == KEY_LINEFEED_SLOT);
  if (stepping) {
    const u8 first = u8(g_inputLine[0]);
    for (u32 i = 1; i < kMultiSlots; ++i) {
      const u16 slot = MultiSlot(n, i);
      const bool lineFeed = slot == KEY_LINEFEED_SLOT && first == g_lineFeedChar;
      if (first == u8(slot) || lineFeed) g_keyCharIndex = u8(i + 1);
    }
    if (g_keyCharIndex >= kMultiSlots || MultiSlot(n, g_keyCharIndex) == 0) g_keyCharIndex = 1;
    // The line is emptied so that the new character replaces the previous one.
    if (g_keyCharIndex != 0) g_inputLine[0] = 0;
  }
  return MultiSlot(n, g_keyCharIndex);
}

// A slot value becomes the event to dispatch.
u16 SlotEvent(u16 slot) { return slot == KEY_LINEFEED_SLOT ? g_lineFeedChar : slot; }

// Step 10; returns whether a code is to be dispatched.
bool ShiftOrMultiKey(u16 event, u16& code) {
  if (event == KEY_SHIFT) {
    if (sk_IsFamily(0x10)) {
      // Family 0x10 toggles the shift only while bit 0x02 of the channel state is set.
      if (!(ChannelState() & 0x02)) return false;
      g_keyShift ^= 1;
      g_screenUpdate |= SCRUPD_KEY_SHIFT;
    } else if (sk_IsFamily(0x0A)) {
      g_keyShift ^= 1;
      g_screenUpdate |= SCRUPD_KEY_SHIFT;
    } else {
      // Other families toggle the multi-key index between 0 and 1.
      g_keyCharIndex = g_keyCharIndex ? 0 : 1;
    }
    return false;
  }
  // Scan code 0x81 is multi-character key 0.
  const u32 n = (event >> 8) - 0x81;
  if (sk_IsFamily(0x10) && event == 0x81E0) {
    // Key 0x81E0 in family 0x10 types slot 0 and slot 1 on alternate presses.
    code = SlotEvent(MultiSlot(n, g_keyAltToggle ? 1 : 0));
    g_keyAltToggle = !g_keyAltToggle;
    return true;
  }
  if (sk_IsFamily(0x10) || sk_IsFamily(0x0A)) {
    // Shift 1 types slot 0; with the shift off, slot 1 is typed once and the shift goes back to 1.
    if (g_keyShift == 1) {
      code = SlotEvent(MultiSlot(n, 0));
      return true;
    }
    code = SlotEvent(MultiSlot(n, 1));
    g_keyShift = 1;
    g_screenUpdate |= SCRUPD_KEY_SHIFT;
    return true;
  }
  code = SlotEvent(StepMultiKey(n));
  return true;
}

// Low byte 0xFF: machine-panel keys go to the PLC; returns whether a code
// is to be dispatched.
bool PanelKey(u16 event, u16& code) {
  const u16 bits = event & 0x7F00;
  // Below 0x4000 the key goes to the PLC, with its high byte as a one-byte payload.
  if (bits < 0x4000) {
    const u8 payload[2] = {1, u8(event >> 8)};
    key_PostCommand(MSG_PLC_KEY, payload);
    return false;
  }
  if (event == KEY_CASE_ON) g_keyCaseSwap = 1;
  if (event == KEY_CASE_OFF) g_keyCaseSwap = 0;
  // Scan codes 0x47 to 0x51 lose their low byte, so the jog keys reach JogFactor as e.g. 0x4800;
  // other panel keys dispatch code 0.
  if (bits > 0x4600 && bits < 0x5200) code = event & 0xFF00;
  return true;
}

// Low byte 0xFE; false when the key is ignored.
bool MachineSoftkey(u16 event) {
  const bool softkey = event >= KEY_MACHINE_SOFTKEY_FIRST && event <= KEY_MACHINE_SOFTKEY_LAST;
  // In family 0x10 machine softkeys need channel state bits 0x0A, and the first one is ignored
  // while mode bit 65 is set.
  if (sk_IsFamily(0x10) && softkey && !(ChannelState() & 0x0A)) return false;
  if (sk_IsFamily(0x10) && event == KEY_MACHINE_SOFTKEY_FIRST && sk_ModeBit(65)) return false;
  if (!softkey) return true;
  const u8* menu = sk_MenuRecord(g_curMenuIndex);
  // Remembers the current menu's ID as the menu to return to.
  g_returnMenu = menu ? menu[MENU_ID] : 0;
  if ((g_controlFlags & 0x02) && g_keyboardState == 1) g_keyboardState = 2;
  return true;
}

u16 SwapCase(u16 event) {
  const u8 c = u8(event);
  // ASCII lower case becomes upper case; every other character goes through tolower.
  const u8 swapped = (c >= 'a' && c <= 'z') ? u8(c - 'a' + 'A') : u8(std::tolower(c));
  return u16((event & 0xFF00) | swapped);
}

}  // namespace

bool key_TakeLabels(u16 event) {
  if (g_netKeyForwarding) return false;
  return key_LookUpLabels(event);
}

bool key_LookUpLabels(u16 event) {
  // Scan codes 0x3D to 0x41 are softkeys 0 to 4, each with two label lines. The result is true
  // only when both labels are empty.
  const i32 k = i32(event >> 8) - 0x3D;
  g_keyLabel1[0] = g_keyLabel2[0] = 0;
  if (k < 0 || k > 4 || event == KEY_CASE_ON || !g_softkeyTexts) return false;
  const char* line1 = g_softkeyTexts + g_softkeyTextNo * kSoftkeyEntrySize + 2 * k * kLabelLineSize;
  std::memcpy(g_keyLabel1, line1, kKeyLabelSize - 1);
  std::memcpy(g_keyLabel2, line1 + kLabelLineSize, kKeyLabelSize - 1);
  g_keyLabel1[kKeyLabelSize - 1] = g_keyLabel2[kKeyLabelSize - 1] = 0;
  return g_keyLabel1[0] == 0 && g_keyLabel2[0] == 0;
}

void key_SetShift(u8 value) {
  g_keyShift = value;
  // With an empty line, the multi-key index follows the shift value.
  if (g_inputLine[0] == 0) g_keyCharIndex = value;
}

u8 key_IsShiftOff() { return g_keyShift == 0; }

void key_Pump() {
  // 1.
  u8 entry[RING_MAX_PAYLOAD];
  // Entries shorter than two bytes carry no event.
  if (util_RingGet(g_keyQueue, entry) < 2) return;
  const u16 event = plat::GetU16(entry);
  if (event == KEY_NONE) return;
  // 2. The platform has no screen-saver setting whose idle time a key would
  // have to restart.
  // 3.
  if (g_netSending) return;
  // 4.-7. The classroom stations share and mirror keys.
  if (g_netState != 0 && !ServeNetwork(event)) return;
  key_Execute(event);
}

void key_Execute(u16 event) {
  // 8.
  ResetShiftAfterEmptyLine();
  // 9.-10.
  u16 code = 0;
  const u8 low = u8(event);
  if (low == 0xFF) {
    if (!PanelKey(event, code)) return;
  } else if (low == 0xE0 && (event >> 8) >= 0x80) {
    if (!ShiftOrMultiKey(event, code)) return;
  } else {
    if (low == 0xFE && !MachineSoftkey(event)) return;
    code = g_keyCaseSwap ? SwapCase(event) : event;
  }
  // 11.
  g_keyState = key_Dispatch(code);
}
