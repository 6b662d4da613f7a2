/*
 * Runs one pass of the operator's menu cycle each time sk_MenuCycle is called. Pending
 * holder-selection, full-redraw and repaint requests are served first and end the pass; a rebuild
 * and a program reselection run before the key is read. The key state becomes a soft-key slot. The
 * slot's action or menu key yields a menu id, which is mapped by the mode and display-area rules.
 * ChangeMenu then runs the old menu's leave action, loads the page and draws the soft-key bar.
 * Menu records come from sk_MenuRecord(g_curMenuIndex) and layout values from g_fixedScreenHeader;
 * the globals below carry state from one pass to the next.
 */
#include "control/operator/menu_engine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "control/link/dispatcher.h"
#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/main_window.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

using plat::GetU16;

u8 g_uiState[32];
u8 g_modeBits[32];
u8 g_curMenuIndex = 0;
u8 g_lastSlot = 0;
u8 g_returnMenu = 0;
i8 g_menuChangeState = 0;
u8 g_screenRebuild = 1;
u8 g_fullRedraw = 0;
u8 g_refreshAllFields = 0;
u8 g_programReselect = 0;
u8 g_areaMenus[6];
u8 g_displayArea = 0;
u8 g_softkeyMarksDrawn = 0;
u8 g_menuEntered = 0;

namespace {

// A header coordinate of 9999 or more means the label or indicator at that place is not drawn.
constexpr u16 kNoLabel = 9999;
constexpr u8 kNoSoftkeyText = 255;
// A result of 255 stands for the menu of the current mode; step 10 resolves it.
constexpr u8 kModeMenu = 255;
constexpr u16 OPMSG_NO_MENU = 8;
constexpr u16 OPMSG_NO_PAGE = 9;
constexpr u8 INPUT_NO_HELP = 31;
constexpr u8 kModeBitPlainView = 100;
constexpr u32 ASET_VIEW3D_OPTION = 313;
// Open a file name of any form, numbering restarted.
constexpr u8 kOpenAnyName = 0x80;

const u8* CurrentMenu() { return sk_MenuRecord(g_curMenuIndex); }
u8 Header(u32 at) { return g_fixedScreenHeader[at]; }
u16 HeaderWord(u32 at) { return GetU16(g_fixedScreenHeader + at); }
u16 SlotX(u32 slot) { return HeaderWord(FSH_SLOT_X + 2 * slot); }
// scr_LoadMaskPage returns 0xFFFF or 0xFFFE for a page it could not load; both count as failure.
bool PageLoadFailed(u16 r) { return r == 0xFFFF || r == 0xFFFE; }

// The main menu of the operating mode; with an open menu set (size 255)
// the mode bit 255 moves it by the menu offset outside modes 1 and 10.
u8 MainMenuOfMode() {
  // Only the low nibble of the mode indexes the main-menu table. Example: mode 5, table entry 40,
  // set size 255, offset 100 and bit 255 set give 140.
  const u8 mode = g_uiState[18] & 0x0F;
  u8 result = Header(FSH_MAIN_MENU + mode);
  if (Header(FSH_MENU_SET_SIZE) == 255 && mode != 1 && mode != 10 && sk_ModeBit(255)) {
    result = u8(result + Header(FSH_MENU_OFFSET));
  }
  return result;
}

// Step 1: family 0x10, Enter ends a tool-holder selection.
bool HolderSelectionReturned() {
  // All four conditions must hold: family 0x10, Enter, a pending selection and an empty input
  // address. True ends the pass, and the full redraw runs on the next pass.
  if (!(g_controlFlags & 0x10) || g_keyState != KEY_ENTER || !g_holderSelectPending || g_inputAddress[0]) {
    return false;
  }
  scr_ResetPageState();
  g_fullRedraw = 1;
  g_holderSelectPending = 0;
  g_listCurrentRow = g_listFirstRow = g_selectedHolder;
  return true;
}

// Step 2.
void FullRedraw() {
  g_fieldStateBytes[0] = 0;
  scr_ResetClip();
  // While a rebuild is pending nothing is drawn, but both requests are still cleared.
  if (!g_screenRebuild) {
    scr_DrawPage();
    sk_DrawSoftkeyBar();
    scr_RefreshPage(1);
  }
  g_fullRedraw = 0;
  g_repaintRequest = 0;
  if (g_view3dWindowOpen) v3d_RepaintViewWindow();
}

// Step 3: the page drawn again as it is, not recorded for the mirror.
void Repaint() {
  scr_ResetClip();
  g_lmBlockOpen = 1;
  if (!g_screenRebuild) {
    if (PageLoadFailed(scr_LoadMaskPage())) alm_SetMessage(OPMSG_NO_PAGE);
    // Clears mode bits 80 to 87 (byte 10) before the page is drawn again.
    g_modeBits[10] = 0;
    g_softkeyMarksDrawn = 255;
    scr_DrawPage();
    sk_DrawSoftkeyBar();
    scr_RefreshPage(1);
    scr_RefreshPage(0);
  }
  g_fullRedraw = 0;
  g_repaintRequest = 0;
  if (g_view3dWindowOpen) v3d_RepaintViewWindow();
}

// Step 4.
void Rebuild() {
  // Only the kMdiDisplayLine characters become spaces; the terminator byte after them is left as
  // it is.
  std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  ChannelRecord* ch = chn_OperatorChannel();
  if (g_controlFlags & 0x10) {
    if (ch) ch->sd.selectedProgram()[0] = ch->sd.editProgram()[0] = 0;
  } else {
    // Mode bit 100 follows the 3D-view option byte of g_aset and is cleared when g_aset is null.
    sk_SetModeBit(kModeBitPlainView, g_aset && g_aset->bytes[ASET_VIEW3D_OPTION]);
  }
  g_screenRebuild = 0;
  g_firstMenuEntry = 1;
  g_refreshAllFields = 0;
  g_repaintRequest = 0;
  // Starts again at menu record 1. g_firstMenuEntry makes step 6 ignore the key, so the pass
  // enters the mode's menu.
  g_curMenuIndex = 1;
}

// Step 5: the programs remembered before a busy phase are selected again.
void ReselectPrograms() {
  sk_TakeSelectedProgram();
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // A change of field 50 while the channel is busy arms the reselection. The reselection runs on a
  // later pass, once busy is no longer 1.
  if (scr_IsFieldChanged(50, 0) && ch->busy == 1) g_programReselect = 1;
  if (!g_programReselect || ch->busy == 1) return;
  if (!(g_controlFlags & 0x10) && ch->sd.selectedProgram()[0]) {
    const char* name = ch->sd.selectedProgram();
    // The copy stops one byte short of the buffer's end.
    std::strncpy(g_selectedProgramName, name, sizeof g_selectedProgramName - 1);
    char folder[260];
    const std::string path = std::string(prg_GetProgramDir(folder, sizeof folder)) + name;
    static constexpr u8 kEmpty[] = {0};
    // CMD_SELECT_PROGRAM is posted only when the program directory plus the name names an existing
    // file.
    if (plat::FileExists(path.c_str())) key_PostCommand(CMD_SELECT_PROGRAM, kEmpty);
  }
  if (ch->sd.editProgram()[0]) {
    // Any name the editor opened opens again, not only program names; the
    // line was never the operator's.
    std::strncpy(g_inputLine, ch->sd.editProgram(), sizeof g_inputLine - 1);
    sk_Execute(SK_OPEN_PROGRAM, kOpenAnyName, 0);
    g_inputLine[0] = 0;
  } else {
    // With no edit program name, the program buffer becomes the editor's current buffer.
    ed_UseProgramBuffer();
  }
  g_programReselect = 0;
}

// Step 8 for the area key.
u8 AreaKey() {
  const u8 area = Header(FSH_AREA_MENU);
  // When the switch returns the area menu, the menu shown before it is remembered. Any other
  // return value makes this press go back, to the mode menu under flag 0x01 or to the remembered
  // menu, and the memory is cleared.
  u8 result = sk_Execute(SK_SWITCH_MENU, 0, area);
  if (result == area) {
    g_returnMenu = sk_CurrentMenuId();
    if (g_controlFlags & 0x20) g_fullRedraw = 1;
    return result;
  }
  result = (g_controlFlags & 0x01) ? kModeMenu : g_returnMenu;
  g_returnMenu = 0;
  g_softkeyMarksDrawn = 255;
  return result;
}

// Step 8 for the mode key; false when the cycle ends here.
bool ModeKey(u8& result) {
  const u8 mode = g_uiState[18];
  if (g_controlFlags & 0x02) {
    // Modes above 15 have no mode-key menu and yield 0. When the switch does not reach the target,
    // the remembered menu is returned and the pass goes on. Success sets the change state to 2, so
    // the following passes map menus to the mode's menu.
    const u8 target = mode <= 15 ? Header(FSH_MODE_KEY_MENU + mode) : 0;
    result = mode <= 15 ? sk_Execute(SK_SWITCH_MENU, 1, target) : 0;
    if (result != target) {
      result = g_returnMenu;
      g_returnMenu = 0;
      g_menuChangeState = 0;
      g_softkeyMarksDrawn = 255;
      return true;
    }
    g_returnMenu = sk_CurrentMenuId();
    g_menuChangeState = 2;
  }
  // Without flags 0x02 and 0x10 and with no 3D view open, the second mode-key menu replaces the
  // result. Family 0x10 ends the pass here.
  if (!(g_controlFlags & 0x12) && !g_view3dWindowOpen) {
    result = sk_Execute(SK_SWITCH_MENU, 8, Header(FSH_MODE_KEY_MENU2));
  }
  return !(g_controlFlags & 0x10);
}

// Step 8 for the entry into the mode's menu.
u8 EnterModeMenu() {
  // g_menuEntered makes ChangeMenu draw the whole page and lets step 14 go on even when the menu
  // stays the same.
  g_menuEntered = 1;
  if (g_returnMenu == 0) g_returnMenu = sk_CurrentMenuId();
  u8 result = sk_Execute(SK_SWITCH_MENU, 255, Header(FSH_MAIN_MENU + (g_uiState[18] & 0x0F)));
  // A switch result of 0 falls back to the remembered menu.
  if (result == 0) result = g_returnMenu;
  g_returnMenu = 0;
  const u8 mode = g_uiState[18];
  if (Header(FSH_MENU_SET_SIZE) == 255 && mode != 1 && mode != 10 && sk_ModeBit(255)) {
    result = u8(result + Header(FSH_MENU_OFFSET));
  }
  return result;
}

// Step 12: a menu reached by a menu change of a key or the mode key, or by
// an entry, is mapped to the mode's menu or the display area's menu.
u8 MapToModeMenu(u8 result, bool first) {
  // In family 2+8, while changing, a result below the area menu becomes the display area's menu.
  // Change state 3 keeps the result and drops to 1. Otherwise an id inside the menu set becomes
  // offset plus mode. Example: offset 40, size 16, mode 3 and result 45 give 43.
  const bool changing = first || g_menuChangeState != 0;
  if (sk_IsFamily(0x0A)) {
    if (!changing || result >= Header(FSH_AREA_MENU)) return result;
    if (g_menuChangeState == 3) g_menuChangeState = 1;
    else result = sk_GetAreaMenuId();
    sk_Execute(SK_FUNCTION_WORD, 0, 0);
    return result;
  }
  const u8 size = Header(FSH_MENU_SET_SIZE), offset = Header(FSH_MENU_OFFSET);
  if (size != 255 && offset > 0 && result >= offset && result < offset + size && changing) {
    return u8(offset + g_uiState[18]);
  }
  return result;
}

// Step 15.8: family 2+8 remembers menus per mode and per display area.
void RememberMenu(u8 result) {
  const u8* menu = CurrentMenu();
  if (!sk_IsFamily(0x0A) || !menu || result >= Header(FSH_AREA_MENU) || !menu[MENU_PAGE_NO]) return;
  if (menu[MENU_RECALL_TARGET] && !sk_IsExemptMenu()) return;
  const u32 area = g_displayArea;
  // Menus 248 and 249 are remembered only in area 4, and 132 and 133 never in area 5. Areas other
  // than 1 keep one menu each.
  if ((result == 248 || result == 249) && area != 4) return;
  if ((result == 132 || result == 133) && area == 5) return;
  if (area != 1) {
    if (area < sizeof g_areaMenus) g_areaMenus[area] = result;
    return;
  }
  auto in = [result](std::initializer_list<u8> ids) {
    for (u8 id : ids) {
      if (id == result) return true;
    }
    return false;
  };
  switch (g_uiState[18]) {
    // Example: in mode 4, result 19 is stored in g_uiState[4], and sk_GetModeMenuMemory reads it
    // back.
    case 4: if (in({17, 19, 34, 45, 46})) g_uiState[4] = result; break;
    case 2: if (in({20, 32, 48})) g_uiState[2] = result; break;
    case 1: if (in({31, 47})) g_uiState[1] = result; break;
    default: g_uiState[15] = result; break;
  }
}

// Step 11: family 0x10 leaves the 3D view when the mode's menu is entered.
void CloseView3dOnEntry(bool first) {
  if (!(g_controlFlags & 0x10) || !first || !g_view3dWindowOpen) return;
  // Payload of length 1 with the data byte 0.
  static constexpr u8 kStopSimulation[] = {1, 0};
  key_PostCommand(CMD_SIMULATION, kStopSimulation);
  v3d_CloseViewWindow();
  g_view3dClosedByMenu = 1;
}

// Step 15: leave the old menu, enter the new one and draw it.
void ChangeMenu(u8 result, u8 slot, u8 codeRun) {
  // 1.
  const u8 oldPage = g_loadedPage;
  key_LockAccess();
  // 2. The old menu's recall action runs once when it is left.
  const u8* old = CurrentMenu();
  // In family 0x10 the area key does not run the leave action.
  const bool f1In10 = (g_controlFlags & 0x10) && slot == SLOT_AREA;
  if (old && !f1In10) {
    const u8* leave = old + MENU_SLOTS + 3 * SLOT_RECALL;
    const ChannelRecord* ch = chn_OperatorChannel();
    // In family 0x10 a leave action empties the input line unless the channel's status bit 0x10 is
    // set.
    if ((g_controlFlags & 0x10) && leave[0] && !(ch && (ch->statusFlags & 0x10))) g_inputLine[0] = 0;
    // The leave action is skipped when it is the code this key has just run, so it does not run
    // twice.
    if (leave[0] && leave[0] != codeRun) sk_Execute(leave[0], leave[1], leave[2]);
  }
  // 3.
  const i32 index = sk_FindMenuById(result);
  // For an unknown id the message is shown, and the current menu and screen stay as they are.
  if (index < 0) {
    alm_SetMessage(OPMSG_NO_MENU);
    return;
  }
  g_curMenuIndex = u8(index);
  // 4.
  if (sk_ModeBit(66)) {
    // The input line is emptied only when flags 0x02 and 0x08 give exactly 0x08.
    if ((g_controlFlags & 0x0A) == 0x08) g_inputLine[0] = 0;
    g_addressIndex = -1;
  }
  // 5. The line mode's G menu and the automatic first word of a new
  // program keep the input line.
  if ((g_controlFlags & 0x10) && g_uiState[18] == 1 && !g_edGMenuActive && !g_edNumberNewProgram &&
      !g_menuEntered && slot != SLOT_AREA) {
    const u8* menu = CurrentMenu();
    const ChannelRecord* ch = chn_OperatorChannel();
    const bool selected = ch && (ch->statusFlags & 0x10);
    // Emptied when the new page number differs from the page loaded before, or when no program is
    // selected and mode bit 243 is set.
    if (menu[MENU_PAGE_NO] != oldPage || (!selected && sk_ModeBit(243))) g_inputLine[0] = 0;
  }
  // 6.
  // A page that cannot be loaded leaves the fixed part and its message.
  const u16 loaded = scr_LoadMaskPage();
  const bool failed = PageLoadFailed(loaded);
  if (failed) alm_SetMessage(OPMSG_NO_PAGE);
  // The whole page is drawn on failure, on a result of 0, on an entry or on a full-redraw request.
  // Otherwise only the soft-key bar is drawn again.
  if (failed || loaded == 0 || g_menuEntered || g_fullRedraw) {
    g_modeBits[10] = 0;
    g_softkeyMarksDrawn = 255;
    scr_ResetClip();
    g_fieldStateBytes[0] = g_fieldStateBytes[1] = 0;
    g_refreshAllFields = 1;
    gfx_DrawToolMarker(0, 0, GFX_MARKER_GONE);
    scr_DrawPage();
    g_mainNotDrawn = 0;
    g_menuEntered = 0;
    g_fullRedraw = 0;
    if (g_view3dWindowOpen) v3d_RepaintViewWindow();
  }
  sk_DrawSoftkeyBar();
  rec_FlushPacket();  // what the page change recorded goes out at once
  // 7.
  g_gfxPageDrawn = 1;
  // 8.
  RememberMenu(result);
}

void DrawLabelLine(const char* line, u16 x, u16 y) {
  if (y >= kNoLabel || x >= kNoLabel) return;
  // The width is capped at kLabelWidthMax, and strnlen stops at that width even without a
  // terminator.
  const u32 width = std::min<u32>(Header(FSH_LABEL_WIDTH), kLabelWidthMax);
  scr_DrawText(x, y, line, u32(strnlen(line, width)), 0);
}

void DrawIndicator(u32 slot, u16 y, u8 character, u8 colour) {
  const u16 x = SlotX(slot);
  if (x >= kNoLabel) return;
  const char text[2] = {char(character), 0};
  scr_DrawStringColor(x, y, text, colour, 0);
}

}  // namespace

u8 sk_SlotOfKey(u16 key) {
  // KEY_F3 to KEY_F3+6 give slots 0 to 6, one for each of the seven soft keys.
  if (key >= KEY_F3 && key <= KEY_F3 + 6) return u8(key - KEY_F3);
  switch (key) {
    case KEY_F2: return SLOT_RECALL;
    case KEY_SHIFT_F1: return SLOT_HELP;
    case KEY_F11: return SLOT_ETCETERA;
    case KEY_F1: return SLOT_AREA;
    case KEY_F12: return SLOT_MODE;
    default: return SLOT_NONE;
  }
}

u8 sk_GetModeMenuMemory() {
  const u8 mode = g_uiState[18];
  // Modes 1, 2 and 4 keep their own menu at the index of the mode; every other mode shares byte
  // 15.
  return (mode == 1 || mode == 2 || mode == 4) ? g_uiState[mode] : g_uiState[15];
}

u8 sk_CurrentMenuId() {
  const u8* menu = CurrentMenu();
  return menu ? menu[MENU_ID] : 0;
}

// Bits beyond 255 read as off, and setting them is ignored.
bool sk_ModeBit(u32 n) { return n < 8 * sizeof g_modeBits && ((g_modeBits[n / 8] >> (n % 8)) & 1); }

void sk_SetModeBit(u32 n, bool on) {
  if (n >= 8 * sizeof g_modeBits) return;
  if (on) g_modeBits[n / 8] |= u8(1u << (n % 8));
  else g_modeBits[n / 8] &= u8(~(1u << (n % 8)));
}

u8 sk_GetAreaMenuId() {
  if (g_displayArea == 1) return sk_GetModeMenuMemory();
  // Display areas of 6 or more have no memory and give 0.
  return g_displayArea < sizeof g_areaMenus ? g_areaMenus[g_displayArea] : 0;
}

u8 sk_GetOperatingMode() { return g_uiState[18]; }

u8 sk_IsExemptMenu() {
  if (!sk_IsFamily(0x0A)) return 0;
  const u8 id = sk_CurrentMenuId();
  return id == 34 || id == 46 || id == 238 || id == 239;
}

void sk_MenuCycle(u8) {
  // 1.-3.
  if (HolderSelectionReturned()) return;
  if (g_fullRedraw) return FullRedraw();
  if (g_repaintRequest) return Repaint();
  // 4.-5.
  if (g_screenRebuild) Rebuild();
  ReselectPrograms();
  // 6. The key's slot; other keys only refresh the page.
  u8 slot = SLOT_NONE;
  // Until the first entry is done, the slot stays SLOT_NONE.
  if (!g_firstMenuEntry) {
    slot = sk_SlotOfKey(g_keyState);
    const ChannelRecord* ch = chn_OperatorChannel();
    const bool halted = ch && (ch->stateBits & 0x0A);
    // Family 0x10 ignores the area key unless the channel's state bits 0x0A are set.
    if (slot == SLOT_AREA && (g_controlFlags & 0x10) && !halted) return;
    if (slot == SLOT_NONE) {
      scr_RefreshPage(g_refreshAllFields);
      g_refreshAllFields = 0;
      // A key without a slot only refreshes the page, unless a soft key is pending.
      if (!g_pendingSoftkey) return;
    }
  }
  const u8* menu = CurrentMenu();
  if (!menu) return;
  // An input message from before this key belongs to the page it was given
  // on; one the soft key gives now stays with the new page.
  const u8 earlierMessage = g_inputError;
  // 7.
  if (slot == SLOT_RECALL) {
    sk_RestoreParameters();
    if (menu[MENU_RECALL_TARGET]) g_softkeyMarksDrawn = 255;
  }
  // 8.
  u8 result = 0, codeRun = 0;
  // SLOT_NONE (255) also counts as a menu key. On the first entry it reaches the last branch,
  // which enters the mode's menu.
  const bool menuKey = slot >= SLOT_ETCETERA;
  if (menuKey && !g_pendingSoftkey) {
    if (slot == SLOT_ETCETERA) {
      result = menu[MENU_NEXT_MENU];
      if (result) g_softkeyMarksDrawn = 255;
    } else if (slot == SLOT_AREA) {
      result = AreaKey();
    } else if (slot == SLOT_MODE) {
      if (!ModeKey(result)) return;
    } else {
      result = EnterModeMenu();
    }
  } else {
    // 9.
    if (!g_pendingSoftkey) g_lastSlot = slot;
    // Slot modulo 9 keeps the index inside the nine 3-byte action entries. A pending soft key
    // reuses the slot from an earlier pass.
    const u8* action = menu + MENU_SLOTS + 3 * (g_lastSlot % 9);
    const bool call = action[0] || g_pendingSoftkey;
    codeRun = g_pendingSoftkey ? g_pendingSoftkey : action[0];
    // Without an action code the entry's third byte is the target menu itself. A pending soft key
    // runs its action and ends the pass with no menu change.
    result = call ? sk_Execute(action[0], action[1], action[2]) : action[2];
    if (g_pendingSoftkey) return;
    slot = g_lastSlot;
  }
  // 10.-12.
  if (result == kModeMenu) result = sk_IsFamily(0x0A) ? sk_GetAreaMenuId() : MainMenuOfMode();
  const bool first = g_firstMenuEntry != 0;
  CloseView3dOnEntry(first);
  result = MapToModeMenu(result, first);
  // 13.
  g_firstMenuEntry = 0;
  // The change state counts down once per pass. The etcetera key in family 2+8 leaves it as it is.
  if (!(sk_IsFamily(0x0A) && slot == SLOT_ETCETERA) && g_menuChangeState > 0) --g_menuChangeState;
  // 14.
  if (result == 0 || result == sk_CurrentMenuId()) {
    if (slot == SLOT_HELP) g_inputError = INPUT_NO_HELP;
    if (!g_menuEntered) return;
    if (result == 0) result = sk_CurrentMenuId();
  }
  // 15.
  if (g_inputError && g_inputError == earlierMessage) g_inputError = 0;
  ChangeMenu(result, slot, codeRun);
}

void sk_DrawSoftkeyBar() {
  // 1.
  const u8* menu = CurrentMenu();
  // No bar is drawn for text number 255, for a menu that is missing or when no soft-key texts are
  // loaded.
  if (!menu || menu[MENU_TEXT_NO] == kNoSoftkeyText || !g_softkeyTexts) return;
  g_softkeyTextNo = menu[MENU_TEXT_NO];
  char entry[kSoftkeyEntrySize];
  std::memcpy(entry, g_softkeyTexts + g_softkeyTextNo * kSoftkeyEntrySize, sizeof entry);
  // 2.
  const u8 normal = g_logicalColors[2];
  const u8 alternative = sk_IsFamily(0x0A) ? g_logicalColors[11] : normal;
  const u8 id = menu[MENU_ID];
  // In family 2+8 a menu with a recall target uses the alternative colour, except menus 34, 46,
  // 238, 239 and 14. A label with a parenthesis uses it too.
  const bool recallMarked = menu[MENU_RECALL_TARGET] && id != 34 && id != 46 && id != 238 && id != 239 && id != 14;
  // 3.
  for (u32 key = 0; key < kSoftkeys; ++key) {
    const char* line1 = entry + 2 * key * kLabelLineSize;
    const char* line2 = line1 + kLabelLineSize;
    const bool bracket = std::strpbrk(line1, "()") != nullptr;
    scr_SetTextAttr(sk_IsFamily(0x0A) && (bracket || recallMarked) ? alternative : normal);
    DrawLabelLine(line1, SlotX(key), HeaderWord(FSH_LABEL_Y1));
    DrawLabelLine(line2, SlotX(key), HeaderWord(FSH_LABEL_Y2));
  }
  // 4.
  DrawIndicator(SLOT_HELP, HeaderWord(FSH_HELP_Y), menu[MENU_HELP_TARGET] ? g_helpChar : ' ', g_logicalColors[4]);
  // Adds 16 times bits 6 and 7 of g_controlFlags to the colour; for example, bits worth 2 add 32.
  scr_SetTextAttr(u8(g_logicalColors[2] + 16 * ((g_controlFlags >> 6) & 3)));
  if (menu[MENU_RECALL_TARGET]) DrawIndicator(SLOT_RECALL, HeaderWord(FSH_RECALL_Y), g_recallChar, g_logicalColors[3]);
  if (menu[MENU_NEXT_MENU]) DrawIndicator(SLOT_ETCETERA, HeaderWord(FSH_NEXT_Y), g_etceteraChar, g_logicalColors[3]);
}

void sk_ResetMenuEngineForTest() {
  std::memset(g_uiState, 0, sizeof g_uiState);
  std::memset(g_modeBits, 0, sizeof g_modeBits);
  g_curMenuIndex = g_lastSlot = g_returnMenu = 0;
  g_menuChangeState = 0;
  // The next cycle runs the rebuild step again.
  g_screenRebuild = 1;
  g_fullRedraw = g_refreshAllFields = g_programReselect = 0;
  std::memset(g_areaMenus, 0, sizeof g_areaMenus);
  g_displayArea = 0;
  g_softkeyMarksDrawn = 0;
  g_menuEntered = 0;
}
