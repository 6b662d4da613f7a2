#include "control/screen/field_orders.h"

#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

using plat::GetU16;

namespace {

constexpr u8 kPendingMenuChange = 248;
constexpr u8 kElementFlags = 7;
constexpr u8 kOtherEditors = 0x04 | 0x08 | 0x40;

const ChannelRecord* Operator() { return g_channelTable[g_panelChannelIndex]; }
bool ProgramSelected() {
  const ChannelRecord* ch = Operator();
  return ch && (ch->statusFlags & 0x10);
}
bool ModeBit(u8 n) { return (g_modeBits[n / 8] >> (n % 8)) & 1; }
u8 CurrentMenuId() {
  const u8* menu = sk_MenuRecord(g_curMenuIndex);
  return menu ? menu[MENU_ID] : 0;
}

void RequestMenu(u8 menu) {
  g_pendingMenu = menu;
  g_pendingSoftkey = kPendingMenuChange;
  g_listPosRequest = 2;
}

void EmptyInputWithRedraw() {
  if (!g_inputLine[0]) return;
  g_inputLine[0] = 0;
  g_screenUpdate |= SCRUPD_INPUT_LINE;
  g_fullRedraw = 1;
}

// Slot 0 is the list position itself; slots 1-31 are 5 bytes each.
void CopySlot(u8* slot, bool fromSlot) {
  if (fromSlot) {
    g_cursorField = slot[0];
    g_listCurrentRow = GetU16(slot + 1);
    g_listFirstRow = GetU16(slot + 3);
    return;
  }
  slot[0] = g_cursorField;
  plat::PutU16(slot + 1, g_listCurrentRow);
  plat::PutU16(slot + 3, g_listFirstRow);
}

}  // namespace

void scr_OrderInsertKey(const u8* r) {
  if (g_keyState != KEY_INSERT_MODE) return;
  const u8 actions = r[1];
  if ((actions & 0x01) && ProgramSelected()) g_fullRedraw = 1;
  if (actions & 0x01) scr_DeselectProgram();
  if (actions & 0x02) {
    EmptyInputWithRedraw();
    if (g_inputError) {
      g_screenUpdate |= SCRUPD_INPUT_LINE;
      g_fullRedraw = 1;
    }
  }
  if ((actions & 0x04) && (g_dioFlags & 0x04)) {
    g_dioFlags &= u8(~0x04);
    g_fullRedraw = 1;
  }
  g_toolEntryFlags = 0;
  dio_Stop(0);
}

void scr_OrderDirectoryLetter(const u8* r) {
  if (!scr_IsSingleLetterEnter(r[1])) return;
  g_inputLine[0] = 0;
  sk_Execute(10, 1, 0);
  RequestMenu(r[2]);
}

// FIXME: the take-over of typed F, S, T, X and Z values needs the measuring
// fields; the slot stays until they land.
void scr_OrderTypedValue(const u8*) {}

void scr_OrderBlockListKey(const u8* r) {
  if (g_keyState != GetU16(r + 1) || !ProgramSelected()) return;
  switch (r[3]) {
    case 0: key_PostCommand(CMD_SHOW_PREVIOUS_LINE, kEmptyPayload); break;
    case 1: key_PostCommand(CMD_SHOW_NEXT_LINE, kEmptyPayload); break;
    case 2: sk_Execute(11, 26, 0); break;
    case 3: sk_Execute(11, 27, 0); break;
    default: return;
  }
  EmptyInputWithRedraw();
}

void scr_OrderMenuByBit(const u8* r) {
  const bool set = ModeBit(r[1]);
  const u8 menu = r[3];
  if (set == (r[2] != 0) || menu == 0 || menu == CurrentMenuId()) return;
  RequestMenu(menu);
}

// FIXME: the data input/output keys need the transfer state of data I/O.
void scr_OrderDataIoStart(const u8*) {}
void scr_OrderDataIoToDisk(const u8*) {}

void scr_OrderSoftkeyFunction(const u8* r) {
  if (g_uiState[19]) sk_Execute(r[1], r[2], r[3]);
}

void scr_OrderBlockWindow(const u8* r) {
  g_blockWindowElement = r + 1;
  if ((r[1 + kElementFlags] >> 4) == 0) {
    scr_DrawProgramBlocks(r + 1);
    return;
  }
  if (!(g_screenUpdate & SCRUPD_INPUT_TAKEN)) return;
  dir_ReadProgramList("?", 0);
  dir_ShowProgramList();
  g_screenUpdate &= u8(~SCRUPD_INPUT_TAKEN);
}

void scr_OrderEditorElement(const u8* r) {
  g_editorElement = r + 1;
  const bool other = r[1 + kElementFlags] & kOtherEditors;
  if (other) g_edOtherEditorOpened = 1;
  const i32 result = ed_RunEditorElement(r + 1, g_uiState[19]);
  if (result > 0) {
    g_inputError = u8(result);
    return;
  }
  if (result == 0) return;
  g_opMessages[0] |= ed_LatchedError();
  g_screenUpdate |= SCRUPD_MESSAGES | SCRUPD_PROGRAM;
  if (!other) ed_ClearProgramBufferName();
}

// FIXME: gear stage, settings and feed values go through the value engine
// of the editable fields; their slots stay until it lands.
void scr_OrderGearStage(const u8*) {}
void scr_OrderSetting(const u8*) {}
void scr_OrderFeedSetting(const u8*) {}
// FIXME: the scale bar needs the line graphics' length per virtual unit.
void scr_OrderScaleBar(const u8*) {}

void scr_OrderKeyMenu(const u8* r) {
  if (g_keyState != GetU16(r + 1) || r[3] == 0) return;
  RequestMenu(r[3]);
  if (g_controlFlags & 0x10) g_inputLine[0] = 0;
}

void scr_OrderListHeader(const u8* r, u32 at) {
  g_listHeaderAt = at;
  if (!g_listDescriptor) {
    static u8 descriptor[kListDescriptorSize];
    std::memcpy(descriptor, r + 1, kListDescriptorSize);
    if (descriptor[LIST_FLAGS] & 0x40) plat::PutU16(descriptor + LIST_LAST, g_view3dHolderCount);
    g_listDescriptor = descriptor;
    const u16 first = GetU16(descriptor + LIST_FIRST);
    if (g_listFirstRow < first) g_listFirstRow = first;
    if (g_listCurrentRow < first) g_listCurrentRow = first;
    if (g_controlFlags & 0x10) {
      if (g_listFirstRow == 1 && first != 1 && g_addressIndex != 1) g_listFirstRow = first;
      if (g_listCurrentRow == 1 && first != 1 && g_addressIndex != 1) g_listCurrentRow = first;
    }
    if (g_listPosRequest == 2) scr_SelectListRow(first);
    if (g_listPosRequest == 1) scr_SelectListRow(GetU16(descriptor + LIST_LAST));
  }
  if (g_uiState[19]) g_fieldCountRedraw = 0;
  g_fieldCounter = 0;
}

void scr_OrderListSlot(u8 slot) {
  if (slot == 0 || slot >= kListSlots) return;
  CopySlot(g_listSlots + slot * kListSlotSize, g_uiState[19] != 0);
}
