/*
 * Draws the message line, the more-alarms mark, status texts, the input-error line and the message
 * box heading, each from a field-list record read by byte position. FindMessage picks the first
 * pending text in a fixed order (channel alarms, operator messages, PLC alarm bits, PLC message
 * bits), leaving it in g_messageText and its count in s_lastMessageCount, which scr_DrawMoreMark
 * reads later in the pass. Message-line modes 254 to 252 do not draw: they jump to a menu or arm
 * g_messageBoxRequest for the page refresh. The input error keeps the text read and the text last
 * drawn in statics, so incremental passes redraw only on change, and stores its screen area for
 * scr_InputErrorCovers.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/message_texts.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/transfer/transfer_seams.h"

using namespace fld;

char g_messageBoxHeading[11];
MessageBoxRequest g_messageBoxRequest;

namespace {

// 254 and 253 pass 0 to FindMessage, so all four sources are searched; 252 passes 252, which is
// 100 or more, so the PLC bit texts are skipped.
constexpr u8 kModeJump = 254, kModeBox = 253, kModeBoxKeepLength = 252;
// Longest text drawn on one line; the status text buffers hold this many characters plus the
// terminator.
constexpr u32 kLineMax = 151;
constexpr u32 kPlcBitBytes = 10;
constexpr u32 kInputErrorMax = 79;
constexpr u8 kAlarmArea = 4;
constexpr u32 kStatusSlotMessages = 3, kStatusSlotTransfer = 2, kInputErrorSlot = 4;

// Number of texts in the source the last FindMessage stopped at; 2 or more makes scr_DrawMoreMark
// show its mark.
u16 s_lastMessageCount = 0;
char s_inputErrorText[kMessageTextSize];
char s_inputErrorDrawn[kMessageTextSize];
u8 s_inputErrorRead = 0;
bool s_inputErrorForget = false;
// Where the input message stands on the screen; empty while none is shown.
struct Box {
  u16 left = 0, top = 0, right = 0, bottom = 0;
};
Box s_inputErrorBox;


// Step 3: the first alarm or message; its colour role, or -1 for none.
i32 FindMessage(ChannelRecord& ch, u8 m) {
  // When the third condition holds (ui state 18 is 1, leave index not 1, no 3D window), channel
  // alarms and PLC bits are skipped and only operator messages count.
  const bool alarms = !(g_uiState[18] == 1 && g_pageLeaveIndex != 1 && !g_view3dWindowOpen);
  if (alarms) {
    g_messageSource = &ch.alarms;
    s_lastMessageCount = scr_GetAlarmText(1);
    // Roles 8 and 9 index g_logicalColors when the line is drawn: 8 for alarms and operator
    // messages, 9 for PLC texts.
    if (s_lastMessageCount) return 8;
  }
  g_messageSource = g_opMessages;
  s_lastMessageCount = scr_GetBitMessageText(sizeof g_opMessages, 7, 1);
  if (s_lastMessageCount) return 8;
  if (!alarms || m >= 100) return -1;
  g_messageSource = ch.plcAlarmBits;
  s_lastMessageCount = scr_GetBitMessageText(kPlcBitBytes, 4, 1);
  if (s_lastMessageCount) return 9;
  g_messageSource = ch.plcMessageBits;
  s_lastMessageCount = scr_GetBitMessageText(kPlcBitBytes, 5, 1);
  return s_lastMessageCount ? 9 : -1;
}

// Step 4: the alarm page or, with nothing to show, the menu of the y field.
void JumpToMenu(u8 target) {
  // Nothing happens while the target menu is already up, or on leave index 3 or a full pass unless
  // the keyboard state is 3.
  if (target == sk_CurrentMenuId()) return;
  if ((g_pageLeaveIndex == 3 || Full()) && g_keyboardState != 3) return;
  // In family 0x0A, targets 249 and 248 also set radio bit 8 or 9.
  if (sk_IsFamily(0x0A) && (target == 249 || target == 248)) sk_Execute(SK_RADIO_BIT, target == 249 ? 8 : 9, 255);
  // With first menu entry 1 the switch runs at once and its result becomes the pending menu;
  // otherwise the target is only queued.
  if (g_firstMenuEntry == 1) {
    g_pendingMenu = sk_Execute(SK_SWITCH_MENU, 255, target);
    g_returnMenu = 0;
  } else {
    g_pendingMenu = target;
  }
  g_pendingSoftkey = SK_PENDING_MENU;
  g_listPosRequest = 1;
  if (g_view3dWindowOpen) v3d_CloseViewWindow();
  g_displayArea = kAlarmArea;
  // Leaves only bit 4 (0x10) set in this mode byte.
  g_modeBits[11] = u8(1u << kAlarmArea);
  if (g_keyboardState == 3) g_keyboardState = 0;
}

// Status texts: the value, its mask and whether the field is due.
struct Status {
  u16 value;
  u16 mask;
  bool due;
};

// Reads a word through the panel channel's variable entry s; an absent entry reads as 0.
u16 VariableWord(u8 s) {
  const void* p = g_channelVars[g_panelChannelIndex].entries[s];
  return p ? plat::GetU16(static_cast<const u8*>(p)) : 0;
}

// Change bits are asked for only below 100. Example: status 38 with word 0x0024 is set, because
// 0x24 & 0x20 is nonzero.
Status ReadStatus(const ChannelRecord& ch, u8 s) {
  const bool changed = s < 100 && Changed(s);
  switch (s) {
    case 30: case 40: return {VariableWord(s), 0x80, changed};
    case 38: return {VariableWord(s), 0x20, changed};
    case 39: return {VariableWord(s), 0x40, changed};
    case 41: return {VariableWord(s), 0x100, changed};
    case 46: return {VariableWord(s), 0x2, changed};
    case 48: return {VariableWord(s), 0x400, changed};
    // Any alarm or pending operator message counts, because the mask is all ones.
    case 49: return {u16(ch.alarms.count | g_opMessagePending), 0xFFFF, changed};
    case 50: return {u16(dio_IsActive() ? 1 : 0), 0x1, changed || (g_screenUpdate & SCRUPD_DIO_START)};
    case 53: {
      u16 bits = 0;
      // Byte 0 is left out of the OR.
      for (u32 i = 1; i < kPlcBitBytes; ++i) bits |= ch.plcMessageBits[i];
      const bool hidden = ch.alarms.count || g_opMessagePending || g_switchToAlarmPage;
      // A zero mask makes the status read as clear while alarms, operator messages or a switch to
      // the alarm page are pending.
      return {bits, u16(hidden ? 0 : 0xFFFF), changed};
    }
    case 100: return {VariableWord(39), 0xC0, Changed(39) || Changed(40)};
    case 150: return {dnc_GetStatusFlags(), DNC_STATUS_MODE_ON, (g_screenUpdate & SCRUPD_DNC) != 0};
    // The mask is unused: scr_DrawStatusText tests the value itself against 0 for status 200.
    case 200: return {g_inputError, 0, (g_screenUpdate & SCRUPD_INPUT_LINE) != 0};
    case 201: return {u16(dio_IsActive() ? 1 : 0), 0x1, (g_screenUpdate & SCRUPD_DIO_START) != 0};
    default: return {s < 100 ? VariableWord(s) : u16(0), 0, changed};
  }
}

// Status 201: the part before the backslash during an input transfer, the
// part after it during an output; nothing while no transfer runs.
void TransferPart(const char* all, char* out, u32 size) {
  // The output starts empty, so the caller draws blanks while no transfer runs.
  out[0] = 0;
  if (!dio_IsActive()) return;
  const char* slash = std::strchr(all, '\\');
  if (!slash) std::snprintf(out, size, "%s", all);
  else if (dio_IsInput()) std::snprintf(out, size, "%.*s", int(slash - all), all);
  else std::snprintf(out, size, "%s", slash + 1);
}

// Family 2+8: the label blink slot of statuses whose first text blinks.
i32 StatusBlinkSlot(u8 s) {
  if (s == 49 || s == 53) return kStatusSlotMessages;
  if (s == 201) return kStatusSlotTransfer;
  return -1;
}

// Mode bits that follow a status field.
i32 StatusModeBit(u8 s) {
  switch (s) {
    case 38: return 16;
    case 39: return 18;
    case 40: return 17;
    case 41: return 19;
    case 48: return 20;
    case 100: return 17;
    default: return -1;
  }
}

}  // namespace

// Record bytes: r[1] mode, r[2] attribute, words at 3 and 5 give x and y. Mode sets the length:
// 140 draws 40 characters, 80 draws 80, and 254 or 253 give 0. Draws only when alarm or message
// fields changed, on a full pass, on a message update request or in keyboard state 3.
// SCRUPD_MESSAGES is cleared after every pass that gets past that test.
void scr_DrawMessageLine(const u8* r) {
  // op, m, attr, s16 x, s16 y.
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // 1.
  const bool draw = Changed(49) || Changed(52) || Changed(53) || (g_firstMenuEntry == 1 && (g_controlFlags & 0x02)) ||
                    (g_screenUpdate & SCRUPD_MESSAGES) || Full() || g_keyboardState == 3;
  if (!draw) return;
  // 2.
  const u8 mode = r[1];
  u32 length = mode;
  if (mode == kModeJump || mode == kModeBox) length = 0;
  else if (mode > 100 && mode < kModeBoxKeepLength) length = mode - 100u;
  // 3.
  const i32 role = FindMessage(*ch, mode == kModeJump || mode == kModeBox ? 0 : mode);
  const char* text = role < 0 ? "" : g_messageText;
  // 4.
  if (mode == kModeJump) {
    if (g_switchToAlarmPage) JumpToMenu(u8(role < 0 ? I16(r, 5) : I16(r, 3)));
  } else if (mode == kModeBox || mode == kModeBoxKeepLength) {
    // 5.
    g_messageBoxRequest = {I16(r, 3), I16(r, 5), r[2], 1};
  } else {
    // 6.
    const u8 colour = g_logicalColors[role == 9 ? 9 : 8] & 0x0F;
    // Upper nibble from the record attribute, lower nibble from the role's logical colour; with no
    // message, role 8's colour is used.
    scr_SetTextAttr(u8((r[2] & 0xF0) | colour));
    scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, length > kLineMax ? kLineMax : length, 0);
  }
  // 7.
  scr_ClearScreenUpdate(SCRUPD_MESSAGES);
}

// Shows g_moreAlarmsChar when two or more texts are pending, a blank otherwise; the count is the
// one left by the last FindMessage.
void scr_DrawMoreMark(const u8* r) {
  // op, attr, s16 x, s16 y.
  if (!Changed(49) && !Full()) return;
  const char text[2] = {char(s_lastMessageCount >= 2 ? g_moreAlarmsChar : ' '), 0};
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, 1, 0);
}

// Op 214 splits the text at r+7 at the backslash into a set text and a clear text; op 218 shows
// the first text while the status is clear.
void scr_DrawStatusText(const u8* r) {
  // op, status, attr, s16 x, s16 y, text.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  const u8 op = r[0], s = r[1];
  // 1.-2.
  const Status st = ReadStatus(*ch, s);
  if (!st.due && !Full() && !(g_screenUpdate & SCRUPD_MESSAGES)) return;
  // 3.
  const char* all = reinterpret_cast<const char*>(r + 7);
  char first[kLineMax + 1] = "", second[kLineMax + 1] = "";
  const char* slash = std::strchr(all, '\\');
  // Without op 214 only the first text is filled, which for status 201 is the transfer's part;
  // with op 214 and no backslash only the second is.
  if (op != 214 && s == 201) {
    TransferPart(all, first, sizeof first);
  } else if (op != 214) {
    std::snprintf(first, sizeof first, "%s", all);
  } else if (slash) {
    std::snprintf(first, sizeof first, "%.*s", int(slash - all), all);
    std::snprintf(second, sizeof second, "%s", slash + 1);
  } else {
    std::snprintf(second, sizeof second, "%s", all);
  }
  if (op == 214 && s == 201) first[0] = 0;
  // 4.
  const bool set = s == 200 ? st.value != 0 : (st.value & st.mask) != 0;
  const bool showFirst = op == 218 ? !set : set;
  // Both alternatives are drawn to the longer length, so switching texts pads over the previous
  // one.
  const u32 length = u32(std::max(std::strlen(first), std::strlen(second)));
  // 5.
  const i32 slot = sk_IsFamily(0x0A) ? StatusBlinkSlot(s) : -1;
  const u16 x = u16(I16(r, 3)), y = u16(I16(r, 5));
  u8 attr = r[2];
  // In family 0x0A the message statuses show their first text inverse and blinking.
  if (slot == i32(kStatusSlotMessages) && showFirst) attr |= TEXT_INVERSE;
  scr_SetTextAttr(attr);
  scr_DrawText(x, y, showFirst ? first : second, length, 0);
  // A full pass starts the blinking afresh: the page may have dropped it.
  if (slot >= 0 && (Full() || !showFirst || !first[0])) scr_FreeLabelBlink(u32(slot));
  if (slot >= 0 && showFirst && first[0]) scr_BlinkLabel(u32(slot), x, y, first);
  // Message and transfer statuses force a full redraw on the following pass after an incremental
  // one.
  if ((s == 49 || s == 53 || s == 201) && !Full()) g_fullRedraw = 1;
  // 6.
  const i32 bit = StatusModeBit(s);
  // The mode bit follows the masked status, and only when the status was due.
  if (bit >= 0 && st.due) sk_SetModeBit(u32(bit), (st.value & st.mask) != 0);
}

// Record bytes: r[1] field length, r[2] attribute, x and y words at 3 and 5.
void scr_DrawInputError(const u8* r) {
  // op, len, attr, s16 x, s16 y.
  // 1.
  const bool inputLine = g_screenUpdate & SCRUPD_INPUT_LINE;
  if (g_keyState == KEY_BACKSPACE || g_keyState == KEY_RUBOUT || inputLine) {
    // Error 47 survives Backspace and Rubout and is cleared only by an input-line update.
    if (!(g_inputError == 47 && !inputLine)) {
      if (sk_IsFamily(0x0A) && g_inputError) {
        scr_FreeLabelBlink(kInputErrorSlot);
        if (!Full()) g_repaintRequest = 1;
      }
      s_inputErrorText[0] = 0;
      g_inputError = 0;
      s_inputErrorRead = 0;
      scr_ClearScreenUpdate(SCRUPD_INPUT_LINE);
    }
  }
  // 2.
  if (!Full() && g_inputGuidance[0] && !g_inputError && !(g_controlFlags & 0x10))
    std::snprintf(s_inputErrorText, sizeof s_inputErrorText, "%s", g_inputGuidance);
  // Kind-6 text is read only when the error number differs from the last one read.
  if (g_inputError && g_inputError != s_inputErrorRead) {
    scr_ReadMessageText(6, g_inputError, s_inputErrorText);
    s_inputErrorRead = g_inputError;
  }
  const u16 x = u16(I16(r, 3)), y = u16(I16(r, 5));
  // Field length is capped at 79 characters.
  const u32 length = r[1] > kInputErrorMax ? kInputErrorMax : r[1];
  // The text is drawn padded to the field's length: that is its place.
  char place[kInputErrorMax + 1];
  std::memset(place, ' ', length);
  place[length] = 0;
  u16 width = 0, height = 0;
  // The extent is measured on blanks with the font from attribute bits 4-5; the box is stored even
  // when nothing is drawn below.
  scr_TextExtent(u8(r[2] >> 4 & 3), place, length, &width, &height);
  s_inputErrorBox = {x, y, u16(x + width), u16(y + height)};
  // An incremental pass returns when the text equals the one drawn last, unless
  // scr_ForgetInputErrorText was called.
  if (!Full() && !s_inputErrorForget && std::strcmp(s_inputErrorText, s_inputErrorDrawn) == 0) return;
  // 3. The next incremental pass draws the text again.
  s_inputErrorForget = Full() && (g_controlFlags & 0x10) && (g_edGMenuActive || g_edNewProgram);
  std::snprintf(s_inputErrorDrawn, sizeof s_inputErrorDrawn, "%s", s_inputErrorText);
  scr_SetTextAttr(r[2]);
  scr_DrawText(x, y, s_inputErrorText, length, 0);
  // Blinking is used only in family 0x0A and only for a non-empty text.
  if (!sk_IsFamily(0x0A) || !s_inputErrorText[0]) return;
  if (Full() || g_repaintRequest) scr_FreeLabelBlink(kInputErrorSlot);
  scr_BlinkLabel(kInputErrorSlot, x, y, s_inputErrorText);
}

void scr_ForgetInputErrorText() { s_inputErrorForget = true; }

bool scr_InputErrorCovers(u16 left, u16 top, u16 right, u16 bottom) {
  const Box& b = s_inputErrorBox;
  // Strict comparisons: rectangles that only touch edges do not overlap; false while no input
  // error is set.
  return g_inputError && left < b.right && b.left < right && top < b.bottom && b.top < bottom;
}

void scr_SetMessageBoxHeading(const u8* r) {
  // Heading starts at r+1 and is cut to 10 characters.
  std::snprintf(g_messageBoxHeading, sizeof g_messageBoxHeading, "%s", reinterpret_cast<const char*>(r + 1));
}

void scr_ResetValueFieldsForTest() {
  s_lastMessageCount = 0;
  s_inputErrorText[0] = s_inputErrorDrawn[0] = 0;
  s_inputErrorRead = 0;
  s_inputErrorForget = false;
  s_inputErrorBox = {};
  scr_ResetMessageActionsForTest();
  scr_ResetProgramKeysForTest();
  g_messageBoxHeading[0] = 0;
  g_messageBoxRequest = {};
  g_gotoRow = -1;
  g_channelNameX = -1;
  std::memset(g_relativeZero, 0, sizeof g_relativeZero);
  for (i16& s : g_axisBlinkSlot) s = -1;
  for (i16& s : g_labelBlinkSlot) s = -1;
  std::memcpy(g_planeLetters, "XYZIJ", 5);
  std::memcpy(g_planeText, "G17", 4);
}
