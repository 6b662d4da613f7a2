/*
 * Draws and maintains the operator input line for field-list records: the input box, the plain
 * input text, the shift indicator and the device letter, plus records that define address ranges
 * and preset the input. s_lastDrawn keeps the text last drawn, starred while the access code is
 * typed. Each renderer compares against it, so it draws only on a change, on a full pass (Full())
 * or for the shift bit. BoxShown aliases the first byte of g_inputBoxFlags, set once the box frame
 * is drawn. The shift records clear SCRUPD_KEY_SHIFT once they have acted.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"

using namespace fld;

namespace {

// Text limit; the local buffers add one byte for the terminator.
constexpr u32 kTextMax = 79;
constexpr u8 kBoxColour = 5;
constexpr u8 kToolHolders = 6;
constexpr u16 kNoKey = 0xFFFE;
constexpr u8 kInputToolEntry = 47, kInputWordDone = 18, kInputDevice = 45;
constexpr u8 kOpMsgNoMeasuredAxis = 58;

// What the input fields drew last: never the access code itself.
char s_lastDrawn[kTextMax + 1];
// Returned by reference so that the box drawing can set it.
u8& BoxShown() { return g_inputBoxFlags[0]; }

// The text as the operator sees it: cut at `len`, every character a star
// while the access code is typed.
void ShownText(char* out, const char* text, u32 len) {
  // len is capped at 79 and strnlen stops at the terminator. With len 5, "T12345" gives "T1234",
  // and in access state 1, "T12" gives "***".
  if (len > kTextMax) len = kTextMax;
  const std::size_t n = strnlen(text, len);
  std::memcpy(out, text, n);
  out[n] = '\0';
  if (g_uiState[kAccessState] == 1)
    for (char* c = out; *c; ++c) *c = '*';
}

bool Measuring() { return g_aset && (g_aset->editorBits() & 0x02); }

void DrawLine(const u8* r) {
  // op, len, attr, s16 x, s16 y.
  char text[kTextMax + 2];
  ShownText(text, g_inputLine, r[1]);
  // s_lastDrawn takes the text before the cursor character is appended. That is why text needs two
  // spare bytes.
  std::memcpy(s_lastDrawn, text, sizeof s_lastDrawn);
  const size_t n = std::strlen(text);
  text[n] = char(g_inputCursorChar);
  text[n + 1] = 0;
  scr_SetTextAttr(r[2]);
  scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, r[1], 0);
  g_inputShown = 1;
}

// Compares the whole starred line. A line longer than a field's r[1] therefore always counts as
// changed, since DrawLine stored it cut at r[1].
bool LineDiffers() {
  char text[kTextMax + 1];
  ShownText(text, g_inputLine, kTextMax);
  return std::strcmp(text, s_lastDrawn) != 0;
}

}  // namespace

void scr_DrawInputBox(const u8* r) {
  // op, len, attr, s16 pen, s16 x, s16 y, s16 box x, s16 box y, s16 width, s16 height.
  char* line = sk_IsFamily(0x10) ? g_inputAddress : g_inputLine;
  const ChannelRecord* ch = chn_OperatorChannel();
  // 1. Typed input is dropped at NC start.
  if (Changed(31) && ch && (ch->stateBits & 0x01) && !(ch->stateBits & 0x08) && g_inputLine[0]) {
    g_inputLine[0] = line[0] = 0;
    g_fullRedraw = 1;
    return;
  }
  const bool shiftFlag = g_screenUpdate & SCRUPD_KEY_SHIFT;
  const bool shiftOff = key_IsShiftOff();
  // 2.
  if (BoxShown() && shiftFlag && !shiftOff && !line[0]) {
    g_fullRedraw = 1;
    return;
  }
  char text[kTextMax + 1];
  // The chosen buffer is shown only while g_inputLine has text. An empty g_inputLine shows "" even
  // when g_inputAddress holds text.
  ShownText(text, g_inputLine[0] ? line : "", r[1]);
  // 3.
  if (!std::strcmp(text, s_lastDrawn) && !Full() && (g_inputLine[0] || !text[0]) && (!shiftFlag || BoxShown()))
    return;
  // 4.
  const u16 bx = u16(I16(r, 9)), by = u16(I16(r, 11)), bw = u16(I16(r, 13)), bh = u16(I16(r, 15));
  // The box is drawn once, and only with a non-zero width and height. It needs both buffers
  // non-empty, or the shift bit set with shift off. The frame takes its colour from the high byte
  // of the pen word at r+3.
  if (!BoxShown() && bw && bh && ((line[0] && g_inputLine[0]) || (shiftFlag && shiftOff))) {
    scr_FillRect(bx, by, u16(bx + bw), u16(by + bh), kBoxColour);
    scr_SetPen(U16(r, 3));
    scr_DrawFrame(bx, by, u16(bx + bw), u16(by + bh), u8(U16(r, 3) >> 8));
    BoxShown() = 1;
  }
  // 5.
  std::memcpy(s_lastDrawn, text, sizeof s_lastDrawn);
  scr_SetTextAttr(r[2]);
  // Empty text is drawn with length 0.
  scr_DrawText(u16(I16(r, 5)), u16(I16(r, 7)), text, text[0] ? r[1] : 0, 0);
  g_inputShown = 1;
}

void scr_DrawInputText(const u8* r) {
  if (!LineDiffers() && !Full()) return;
  DrawLine(r);
}

void scr_RefreshInputText(const u8* r) {
  // When the input was emptied while text is still drawn, a full redraw is requested and the
  // last-drawn text forgotten. A first typed character with nothing drawn then sets the repaint
  // request.
  if (!g_inputLine[0] && LineDiffers()) {
    g_fullRedraw = 1;
    g_inputShown = 0;
    s_lastDrawn[0] = 0;
  }
  if (std::strlen(g_inputLine) == 1 && !s_lastDrawn[0]) g_repaintRequest = 1;
  if (g_inputLine[0] || LineDiffers()) DrawLine(r);
}

void scr_DefineAddressRange(const u8* r) {
  // op, entry, letter, u16 format, range text.
  if (!Full() || r[1] >= kAddressRangeCount) return;
  AddressRange& e = g_addressRanges[r[1]];
  const u16 format = U16(r, 3);
  e.letter = format == 0xFFFE ? 0 : r[2];
  e.format = format == 0xFFFE ? 0 : format;
  // With page flag 0x200, T is limited to tool holders 1 to 6, whatever the text says.
  if ((g_pageFlags2 & 0x200) && r[2] == 'T') {
    e.minimum = 1;
    e.maximum = kToolHolders;
    return;
  }
  const char* text = reinterpret_cast<const char*>(r + 5);
  const char* backslash = std::strchr(text, '\\');
  // The range text "-10\250" gives -10 to 250. Without a backslash, "99" gives 0 to 99.
  e.minimum = backslash ? std::strtod(text, nullptr) : 0;
  e.maximum = std::strtod(backslash ? backslash + 1 : text, nullptr);
}

void scr_PresetInput(const u8* r) {
  // op, u16 key, text.
  const u16 key = U16(r, 1);
  char text[sizeof g_inputAddress];
  // The preset text is cut to the size of g_inputAddress.
  std::snprintf(text, sizeof text, "%s", reinterpret_cast<const char*>(r + 3));
  const bool pressed = key == g_keyState;
  // A pressed key acts when its text differs from the address, or when tool-entry flag 0x02 asks
  // for a repeat. Key 0xFFFE acts without a key when there is no list or g_gotoRow is -1, and the
  // address is empty.
  const bool act = (pressed && (std::strcmp(g_inputAddress, text) != 0 || (g_toolEntryFlags & 0x02))) ||
                   (key == kNoKey && (!g_listDescriptor || g_gotoRow == -1) && !g_inputAddress[0]);
  if (!act) return;
  // 1.
  if (pressed && key == KEY_OPERATOR_WORD) {
    // The operator word key acts only under input error 18, with at least 3 characters and word
    // state 2, and it then resets that state.
    if (g_inputError != kInputWordDone || std::strlen(text) < 3 || g_wordOffskillState != 2) return;
    g_wordOffskillState = 0;
  }
  const u8 mode = sk_GetOperatingMode();
  // 2.
  if (mode == 0 && pressed && text[0] == 'T' && g_pageFlags2 < 0x100) {
    const ChannelRecord* ch = chn_OperatorChannel();
    // While measuring, an offset number other than 0xFFFF raises message 58 and nothing is preset.
    if (Measuring() && ch && ch->offsetNumber != 0xFFFF) return alm_SetMessage(kOpMsgNoMeasuredAxis);
    g_inputError = kInputToolEntry;
  }
  // 3.
  if (Measuring() && mode == 0 && !(g_pageFlags & 0x100) && text[0] == 'T') {
    if (!(g_toolEntryFlags & 0x01)) {
      text[0] = 'X';
      g_toolEntryFlags |= 0x01;
    } else {
      g_toolEntryFlags = u8((g_toolEntryFlags & ~0x03) | 0x02);
    }
  }
  // 4.
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "%s", text);
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s", text);
  if (g_inputError && g_inputError != kInputToolEntry && pressed && key != KEY_OPERATOR_WORD)
    g_screenUpdate |= SCRUPD_INPUT_LINE;
}

void scr_DrawShiftIndicator(const u8* r) {
  // op, attr, s16 x, s16 y, character.
  if (!BoxShown() && g_uiState[18] != 1) return;
  if (!Full() && !(g_screenUpdate & SCRUPD_KEY_SHIFT)) return;
  const bool off = key_IsShiftOff();
  const char text[2] = {off ? char(r[6]) : ' ', 0};
  scr_SetTextAttr(off ? r[1] : u8(r[1] & ~TEXT_INVERSE));
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, 1, 0);
  g_screenUpdate &= u16(~SCRUPD_KEY_SHIFT);
}

void scr_MarkShiftInInput(const u8*) {
  if (!Full() && !(g_screenUpdate & SCRUPD_KEY_SHIFT)) return;
  char* mark = std::strchr(g_inputLine, '^');
  const size_t n = std::strlen(g_inputLine);
  if (key_IsShiftOff()) {
    // At most one '^' is kept. It is appended only when there is room for it and the terminator.
    if (!mark && n + 1 < sizeof g_inputLine) std::strcat(g_inputLine, "^");
  } else if (mark) {
    // Moving strlen(mark) bytes from mark+1 carries the terminator along, so the first '^' is
    // removed.
    std::memmove(mark, mark + 1, std::strlen(mark));
  }
  g_screenUpdate &= u16(~SCRUPD_KEY_SHIFT);
}

void scr_AppendDeviceLetter(const u8* r) {
  // op, attr, s16 x, s16 y, mode.
  if (!Full() || !g_aset) return;
  const char device = char(g_aset->transferDevice());
  // Any mode other than 1 only draws the device letter.
  if (r[6] != 1) {
    const char text[2] = {device, 0};
    scr_SetTextAttr(r[1]);
    scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, 1, 0);
    return;
  }
  const size_t n = std::strlen(g_inputLine);
  const bool hasDevice = n >= 5 && g_inputLine[n - 2] == ' ' && std::strchr("12PABC", g_inputLine[n - 1]);
  const char first = g_inputLine[0];
  const char idLetter = g_amsd ? g_amsd->transferId(2)[0] : 0;
  // Skipped when the line, at 5 or more characters, already ends in a blank and one of 1, 2, P, A,
  // B or C, or when it starts with the program letter, the transfer id letter or '?'. Otherwise
  // "P10" with device A becomes "P10 A". Each buffer gets the suffix only if it fits, and error 45
  // is set either way.
  if (hasDevice || first == ProgramLetter(chn_OperatorChannel()) || (idLetter && first == idLetter) || first == '?')
    return;
  char suffix[3] = {' ', device, 0};
  if (n + 2 < sizeof g_inputLine) std::strcat(g_inputLine, suffix);
  if (std::strlen(g_inputAddress) + 2 < sizeof g_inputAddress) std::strcat(g_inputAddress, suffix);
  g_inputError = kInputDevice;
}

// Only the last-drawn text is reset; BoxShown keeps its value.
void scr_ResetInputFieldsForTest() { s_lastDrawn[0] = 0; }
