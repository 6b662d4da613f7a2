/*
 * Maps each soft-key function code to its handler through a 256-entry table built at compile time,
 * and sk_Execute calls the handler with its two arguments, returning the menu to show next. The
 * local handlers show a message, raise the R-clear request, add to a cell value and accept it as
 * if typed, post mode commands, and keep the menu toggles that decide where a toggled page goes
 * back to. While g_pendingSoftkey is set, every other code is redirected to the pending function.
 * DisplayArea finishes through SwitchMenu with kAllToggles, so changing area drops every toggle.
 */
#include "control/operator/softkey_dispatch.h"

#include <cstring>
#include <initializer_list>

#include "control/operator/control_definitions.h"
#include "control/operator/cycle_softkeys.h"
#include "control/operator/data_io_softkeys.h"
#include "control/operator/editor_softkeys.h"
#include "control/operator/graphics_softkeys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_directory.h"
#include "control/operator/program_files.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/value_softkeys.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"

u8 g_pendingSoftkey = 0;
u8 g_clearRRequest = 0;

namespace {

// As SwitchMenu's k, clears all toggles and, being above kLastToggle, returns t unchanged.
constexpr u8 kAllToggles = 255;
constexpr u8 kToggleBits = 8;
constexpr u8 kLastToggle = 15;
constexpr u8 kAreas = 8;
constexpr u8 kModeBitModeKey = 65;
constexpr u8 kModeKeyLock = 0xA1;

using Handler = u8 (*)(u8 a1, u8 a2);

u8 ShowMessage13(u8, u8) {
  alm_SetMessage(13);
  return 0;
}

// Only records the request and leads to the menu in a2.
u8 ClearNextR(u8, u8 a2) {
  g_clearRRequest = 1;
  return a2;
}

// The sum of cell and typed value is accepted as if typed, and shown.
u8 AcceptSum(u8 a2) {
  // Enter goes through the key dispatcher so the sum is accepted like a typed value; the input
  // line is emptied only after that and after the page refresh.
  g_keyState = key_Dispatch(KEY_ENTER);
  scr_RefreshPage(0);
  g_inputLine[0] = 0;
  return a2;
}
u8 AddToListValue(u8 a1, u8 a2) {
  key_AddToListValue(a1);
  return AcceptSum(a2);
}
u8 AddToTableValue(u8 a1, u8 a2) {
  key_AddToTableValue(a1, 1);
  return AcceptSum(a2);
}
u8 AddToTableValue2(u8 a1, u8 a2) {
  key_AddToTableValue(a1, 0);
  return AcceptSum(a2);
}

// Reached for any code while 248 is pending, because sk_Execute redirects; clearing the flag here
// ends the redirection.
u8 PendingMenu(u8, u8) {
  g_pendingSoftkey = 0;
  return g_pendingMenu;
}

u8 SetMode(u8 a1, u8 a2) {
  const u8 payload[2] = {1, a2};
  // Bit 65 is bit 1 of byte 8 (65 / 8 = 8, 65 % 8 = 1).
  const bool bit65 = (g_modeBits[kModeBitModeKey / 8] >> (kModeBitModeKey % 8)) & 1;
  // Only a1 1 is blocked by the lock, and only when flag 0x10, a2 0xA1 and bit 65 are all set; a1
  // 2 always posts. Either way the result is 0, staying on the menu.
  const bool locked = (g_controlFlags & 0x10) && a2 == kModeKeyLock && bit65;
  if (a1 == 1 && !locked) key_PostCommand(CMD_SET_MODE_B, payload);
  if (a1 == 2) key_PostCommand(CMD_SET_MODE_A, payload);
  return 0;
}

// Toggles 0-7 are on-bits of byte 0 and lead back to the mode's menu;
// toggles 8-15 remember in bytes 1-8 the menu to go back to, and only one of
// them is on at a time.
u8 SwitchMenu(u8 k, u8 t) {
  // k 255 clears every toggle, then falls through to the next check and returns t.
  if (k == kAllToggles) std::memset(g_menuToggles, 0, sizeof g_menuToggles);
  // t 0 returns 0 and leaves the toggles untouched.
  if (k > kLastToggle || t == 0) return t;
  if (k < kToggleBits) {
    const u8 bit = u8(1u << k);
    const bool on = g_menuToggles[0] & bit;
    g_menuToggles[0] ^= bit;
    // Example k 3: bit 0x08; if it was on, it goes off and 255 leads to the mode's menu, otherwise
    // it goes on and t is shown.
    return on ? 255 : t;
  }
  // k 8 uses byte 1, k 15 uses byte 8.
  u8& stored = g_menuToggles[1 + (k - kToggleBits)];
  // A second press of a toggle that is on goes back to the menu it stored and frees the slot.
  if (stored) {
    const u8 back = stored;
    stored = 0;
    return back;
  }
  // Taking over another toggle's stored menu keeps the way back to where that earlier toggle came
  // from. The loop also clears it, so one slot stays set.
  u8 back = sk_CurrentMenuId();
  for (u32 i = 1; i <= kToggleBits; ++i) {
    if (!g_menuToggles[i]) continue;
    back = g_menuToggles[i];
    g_menuToggles[i] = 0;
  }
  stored = back;
  return t;
}

u8 DisplayArea(u8 a, u8) {
  // Areas 0-7 only; others stay on the menu.
  if (a >= kAreas) return 0;
  u8 target = 0;
  if (a == g_displayArea) {
    // Pressing the current area again either opens the list's next page or redraws nothing new
    // (target stays 0, and SwitchMenu returns 0).
    if (g_listNextPage > 0) {
      g_menuChangeState = 0;
      target = g_listNextPage;
    } else {
      g_softkeyMarksDrawn = 255;
    }
  } else {
    g_displayArea = a;
    // One bit per area, e.g. area 3 gives 0x08.
    g_modeBits[11] = u8(1u << a);
    // Area 1 takes the mode's remembered menu. The index falls back to 0 when g_areaMenus is
    // shorter than the area number.
    target = a == 1 ? sk_GetModeMenuMemory() : g_areaMenus[a < sizeof g_areaMenus ? a : 0];
  }
  // Goes through sk_Execute, so this call too is redirected while a function is pending.
  return sk_Execute(SK_SWITCH_MENU, kAllToggles, target);
}

// Codes without an entry stay null, and sk_Execute returns 0 for them.
struct DispatchTable {
  Handler at[256] = {};
  constexpr DispatchTable() {
    at[SK_PROGRAM_CHAIN] = sk_ProgramChain;
    at[SK_CYCLE_FILE] = sk_RunCycleFile;
    at[SK_SAVE_PARAMS] = sk_SaveParams;
    at[SK_FILE_OPERATION] = sk_FileOperation;
    at[SK_DIRECTORY] = sk_Directory;
    at[SK_RUN_OPTION] = sk_RunOption;
    at[SK_CODE_TEXT] = sk_CodeText;
    at[SK_BLANK_TEXT] = sk_BlankText;
    at[SK_SET_PARAM] = sk_SetParam;
    at[SK_SET_PARAM_X10] = sk_SetParamX10;
    at[SK_ADD_PARAM] = sk_AddParam;
    at[SK_PLANE] = sk_SetPlane;
    at[SK_SET_BIT] = sk_SetModeBitKey;
    at[SK_CLEAR_BIT] = sk_ClearModeBitKey;
    at[SK_TOGGLE_BIT] = sk_ToggleModeBit;
    at[SK_RESET_SELECTION] = sk_ResetSelection;
    at[SK_REFRESH] = sk_Refresh;
    at[SK_RADIO_BIT] = sk_SetRadioBit;
    at[SK_RESET_COUNTER] = sk_ResetCounter;
    at[SK_STEP_VALUE] = sk_StepValue;
    at[SK_UPDATE_VALUES] = sk_UpdateValues;
    at[SK_TEACH_POSITION] = sk_TeachPosition;
    at[SK_SELECT_ROW] = sk_SelectRow;
    at[SK_TEACH_TOOL_LENGTH] = sk_TeachToolLength;
    at[SK_INJECT_KEY] = sk_InjectKey;
    at[SK_REQUEST_MENU] = sk_RequestMenu;
    at[SK_SELECT_NEXT_PROGRAM] = sk_SelectNextProgram;
    at[SK_MAKE_DIRECTORY] = sk_MakeDirectory;
    at[SK_NEXT_BLOCK_NUMBER] = sk_NextBlockNumber;
    at[SK_EDIT_BLOCK] = sk_EditBlock;
    at[SK_EDITOR_TOP] = sk_EditorTop;
    at[SK_EDITOR_SEARCH] = sk_EditorSearch;
    at[SK_FUNCTION_WORD] = sk_FunctionWord;
    at[SK_GRAPHICS] = sk_GraphicsControl;
    at[SK_PLC_MONITOR] = sk_PlcMonitor;
    at[SK_VIEW3D_42] = sk_View3dHook42;
    at[SK_VIEW3D_OPTION] = sk_View3dOption;
    at[SK_VIEW3D_44] = sk_View3dHook44;
    at[SK_VIEW3D_SHOW] = sk_View3dShow;
    at[SK_VIEW3D_STATE] = sk_View3dState;
    at[SK_DATA_IO] = sk_DataInOut;
    at[SK_DATA_DEVICE] = sk_DataDevice;
    at[SK_ADD_TO_LIST_VALUE] = AddToListValue;
    at[SK_ADD_TO_TABLE_VALUE] = AddToTableValue;
    at[SK_ADD_TO_TABLE_VALUE_2] = AddToTableValue2;
    at[SK_OPEN_PROGRAM] = sk_OpenProgram;
    at[SK_SELECT_TYPED_PROGRAM] = sk_SelectTypedProgram;
    at[SK_SHOW_MESSAGE_13] = ShowMessage13;
    at[SK_CLEAR_NEXT_R] = ClearNextR;
    at[SK_PENDING_MENU] = PendingMenu;
    at[SK_SET_MODE] = SetMode;
    at[SK_SWITCH_MENU] = SwitchMenu;
    at[SK_DISPLAY_AREA] = DisplayArea;
  }
};
constexpr DispatchTable kDispatch;

}  // namespace

u8 sk_Execute(u8 code, u8 a1, u8 a2) {
  // A pending function takes over every call until its handler clears it.
  if (g_pendingSoftkey && code != g_pendingSoftkey) {
    // A call with the pending code itself keeps its arguments (a cycle file is fed again with its
    // number and menu). Any other code becomes the pending one with both arguments zeroed.
    code = g_pendingSoftkey;
    a1 = a2 = 0;
  }
  const Handler h = kDispatch.at[code];
  return h ? h(a1, a2) : 0;
}

// Also clears the program keys' own state, so no selection or pending function carries into the
// next test.
void sk_ResetDispatcherForTest() {
  g_pendingSoftkey = 0;
  g_clearRRequest = 0;
  sk_ResetProgramKeysForTest();
}
