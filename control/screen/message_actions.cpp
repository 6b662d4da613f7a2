// The soft-key, transfer and editor fields of the message area: address
// prompt, transfer box and status, soft-key marks, menu switch by key, copy
// target line and the soft-key labels chosen last or named by an R parameter.
#include <cctype>
#include <cstdio>
#include <cstdlib>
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
#include "control/transfer/transfer_seams.h"

using namespace fld;

namespace {

constexpr u16 kStatusEditing = 0x200;
constexpr u16 kAddressPrompt = 44;
constexpr u16 kNoPosition = 9999;
constexpr u32 kRadioGroups = sizeof g_radioGroups;
constexpr u32 kChosenTextSize = 30;
constexpr u32 kBoxSlotFirst = 0, kBoxSlotSecond = 1;

u8 s_chosenTextNo = 0;
bool s_transferBoxDrawn = false;

u16 HeaderWord(u32 at) { return plat::GetU16(g_fixedScreenHeader + at); }

const u8* CurrentMenu() { return sk_MenuRecord(g_curMenuIndex); }
// Label lines 1 and 2 of soft key `slot` (0-6) of text record `number`,
// line 2 at the label width; blanks elsewhere and for other slots.
void SoftkeyLabel(u8 number, u32 slot, char* text) {
  std::memset(text, ' ', kChosenTextSize);
  text[kChosenTextSize] = 0;
  if (slot >= kSoftkeys || number >= kSoftkeyTexts || !g_softkeyTexts) return;
  const char* line1 = g_softkeyTexts + number * kSoftkeyEntrySize + 2 * slot * kLabelLineSize;
  const char* line2 = line1 + kLabelLineSize;
  const u32 width = g_fixedScreenHeader[FSH_LABEL_WIDTH] < kLabelWidthMax ? g_fixedScreenHeader[FSH_LABEL_WIDTH]
                                                                            : kLabelWidthMax;
  std::memcpy(text, line1, strnlen(line1, kLabelLineSize - 1));
  std::memcpy(text + width, line2, strnlen(line2, kLabelLineSize - 1));
}

// The typed number of the input line: the digits after any leading letters.
bool TypedNumber(u32* number) {
  const char* p = g_inputLine;
  while (*p && !std::isdigit(u8(*p))) ++p;
  if (!*p) return false;
  *number = u32(std::strtoul(p, nullptr, 10));
  return true;
}

// The transfer box: the first text part blinks in slot 0 at the text's
// line, the second in slot 1 at y2, on a box framed with the pen word.
void DrawTransferBox(const u8* r) {
  const i16 x = I16(r, 1), y = I16(r, 3), y2 = I16(r, 5);
  const char* all = reinterpret_cast<const char*>(r + 11);
  const char* slash = std::strchr(all, '\\');
  char first[kBlinkTextMax + 1], second[kBlinkTextMax + 1] = "";
  const int firstLength = slash ? int(slash - all) : int(std::strlen(all));
  std::snprintf(first, sizeof first, "%.*s", firstLength, all);
  if (slash) std::snprintf(second, sizeof second, "%s", slash + 1);
  scr_SetTextAttr(r[9]);
  u16 width = 0, height = 0;
  scr_TextExtent((r[9] >> 4) & 3, first, u32(std::strlen(first)), &width, &height);
  const i16 left = i16(x - 2), top = i16(y - height - 2), right = i16(x + width + 2), bottom = i16(y2 + 2);
  scr_FillRect(u16(left), u16(top), u16(right), u16(bottom), g_logicalColors[ROLE_TEXT_BACKGROUND]);
  scr_SetPen(U16(r, 7));
  scr_MoveTo(u16(left), u16(top));
  scr_LineTo(right, top);
  scr_LineTo(right, bottom);
  scr_LineTo(left, bottom);
  scr_LineTo(left, top);
  scr_FreeLabelBlink(kBoxSlotFirst);
  scr_FreeLabelBlink(kBoxSlotSecond);
  scr_BlinkLabel(kBoxSlotFirst, u16(x), u16(y), first);
  scr_BlinkLabel(kBoxSlotSecond, u16(x), u16(y2), second);
}

}  // namespace

void scr_TakeAddressPrompt(const u8*) {
  if (!Changed(42)) return;
  const ChannelRecord* ch = chn_OperatorChannel();
  if (ch && (ch->statusFlags & kStatusEditing)) {
    char text[kMessageTextSize + 1] = {};
    scr_ReadMessageText(6, kAddressPrompt, text);
    std::memcpy(g_inputAddress, text, sizeof g_inputAddress - 1);
    g_inputAddress[sizeof g_inputAddress - 1] = 0;
    g_inputLine[0] = g_inputAddress[0];
    g_inputLine[1] = 0;
    return;
  }
  g_inputLine[0] = 0;
  g_inputAddress[0] = 0;
  g_fullRedraw = 1;
}

void scr_DrawTransferBox(const u8* r) {
  // op, s16 x, s16 y, s16 y2, s16 pen, attr, kind, text.
  if (!dio_IsTransferKind(r[10])) return;
  if (!Full() && !(g_screenUpdate & SCRUPD_DIO_START)) return;
  if (dio_IsActive()) {
    if (!s_transferBoxDrawn || Full()) DrawTransferBox(r);
    s_transferBoxDrawn = true;
    return;
  }
  scr_FreeLabelBlink(kBoxSlotFirst);
  scr_FreeLabelBlink(kBoxSlotSecond);
  s_transferBoxDrawn = false;
  if (!Full()) g_fullRedraw = 1;
}

void scr_DrawTransferStatus(const u8* r) {
  // 26: op, len, attr, s16 x, s16 y; 173: op, attr, s16 x, s16 y.
  if (!Full() && !(g_screenUpdate & SCRUPD_DIO_PROGRESS)) return;
  const char* text = dio_GetStatusText();
  if (r[0] == 26) {
    scr_SetTextAttr(r[2]);
    scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, r[1], 0);
    return;
  }
  if (!dio_IsReceivingToolData()) return;
  scr_SetTextAttr(r[1]);
  scr_DrawString(u16(I16(r, 2)), u16(I16(r, 4)), text, 0);
}

void scr_DrawSoftkeyMarks(const u8* r) {
  // op, group.
  const u8 group = r[1];
  if (sk_CurrentMenuId() >= g_fixedScreenHeader[FSH_AREA_MENU] || group >= 32) return;
  const u8 bits = group < kRadioGroups ? g_radioGroups[group] : 0;
  g_modeBits[10] = bits;
  if (bits == g_softkeyMarksDrawn && !Full()) return;
  u32 width = g_fixedScreenHeader[FSH_LABEL_WIDTH];
  if (width > kLabelWidthMax) width = kLabelWidthMax;
  const char blanks[] = "          ";
  u16 w = 0, h = 0;
  scr_TextExtent(0, blanks, width, &w, &h);
  const i16 dx = i16(w ? w - 1 : 0), dy = i16(h ? h - 1 : 0);
  const u16 lines[2] = {HeaderWord(FSH_LABEL_Y1), HeaderWord(FSH_LABEL_Y2)};
  for (u32 i = 0; i < kSoftkeys; ++i) {
    const u16 x = HeaderWord(FSH_SLOT_X + 2 * i);
    if (!(bits >> i & 1) || x == kNoPosition) continue;
    for (u16 y : lines)
      if (y != kNoPosition) scr_InvertRect(1, i16(x), i16(y - dy), i16(x + dx), i16(y));
  }
  g_softkeyMarksDrawn = bits;
}

void scr_SwitchMenuByKey(const u8* r) {
  // op, slot, mode.
  const u8 slot = r[1], mode = r[2];
  if (!g_keyState || !g_inputShown || slot == 0 || slot > kSoftkeys) return;
  const u8* menu = CurrentMenu();
  if (!menu) return;
  const u8 target = menu[MENU_SLOTS + 3 * (slot - 1) + 2];
  if (target == 0 || target == menu[MENU_ID]) return;
  if (menu[MENU_RECALL_TARGET] && !sk_IsExemptMenu()) return;
  if (menu[MENU_ID] == 100) return;
  const bool qualifies = mode == 0 || (sk_IsFamily(0x0A) && g_keyState >= 32 && g_keyState <= 122);
  if (!qualifies) return;
  g_pendingMenu = target;
  g_pendingSoftkey = SK_PENDING_MENU;
}

void scr_DrawCopyTargetLine(const u8* r) {
  // op, len, attr, s16 x, s16 y.
  if (!Full() && !(g_screenUpdate & SCRUPD_TEXT_LINE) && !g_keyState) return;
  u32 number = 0;
  if ((g_keyState == KEY_ENTER || g_keyState == KEY_F10) && g_edMarkMode && TypedNumber(&number)) {
    g_edCopyTargetNumber = u16(number);
    char* line = g_edCopyTargetLine;
    u32 keep = u32(strnlen(line, sizeof g_edCopyTargetLine - 1));
    while (keep > 0 && std::isdigit(u8(line[keep - 1]))) --keep;
    line[keep > 0 ? keep - 1 : 0] = 0;
    const u32 at = u32(std::strlen(line));
    std::snprintf(line + at, sizeof g_edCopyTargetLine - at, " %04d", int(g_edCopyTargetNumber));
    g_inputLine[0] = 0;
    g_keyState = 0;
  }
  scr_ClearScreenUpdate(SCRUPD_TEXT_LINE);
  const u32 own = u32(strnlen(g_edCopyTargetLine, sizeof g_edCopyTargetLine));
  scr_SetTextAttr(r[2]);
  scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), g_edCopyTargetLine, own ? own : r[1], 0);
}

void scr_DrawChosenSoftkey(const u8* r) {
  // op, attr, s16 x, s16 y, len.
  if (!Full() && !(g_screenUpdate & SCRUPD_PLANE)) return;
  if (!g_aset) return;
  u8& stored = g_aset->bytes[r[0] == 239 ? 236 : 237];
  const u8 slot = Full() ? stored : g_lastSlot;
  if (g_softkeyTextNo < g_fixedScreenHeader[FSH_AREA_MENU]) s_chosenTextNo = g_softkeyTextNo;
  char text[kChosenTextSize + 1];
  SoftkeyLabel(s_chosenTextNo, slot, text);
  stored = slot;
  if (r[0] == 240) {
    sk_SetModeBit(100, slot != 0);
  }
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, r[6], 0);
}

void scr_DrawSoftkeyOfParameter(const u8* r) {
  // op, parameter, attr, s16 x, s16 y, len.
  if (!Full() && !(g_screenUpdate & SCRUPD_PLANE)) return;
  const ChannelRecord* ch = chn_OperatorChannel();
  char text[kChosenTextSize + 1] = "";
  // An R parameter may hold anything: only 1.0 to 7.999 name a soft key.
  const f64 value = ch ? ch->sd.rParam(r[1]) : 0.0;
  if (value >= 1.0 && value < 1.0 + kSoftkeys) SoftkeyLabel(g_softkeyTextNo, u32(value) - 1, text);
  scr_SetTextAttr(r[2]);
  scr_DrawText(u16(I16(r, 3)), u16(I16(r, 5)), text, r[7], 0);
}

void scr_ResetMessageActionsForTest() {
  s_chosenTextNo = 0;
  s_transferBoxDrawn = false;
}
