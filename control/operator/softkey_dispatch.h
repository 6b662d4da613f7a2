// The soft-key function dispatcher: every soft key and many operator
// actions end in sk_Execute(code, argument 1, argument 2), whose result is
// the menu to show next (0 or the current id = stay, 255 = the menu of the
// operating mode or display area).
#pragma once
#include "platform/sys/types.h"

enum SoftkeyFunction : u8 {
  SK_OPEN_PROGRAM = 1,
  SK_SELECT_TYPED_PROGRAM = 2,
  SK_RUN_OPTION = 3,
  SK_NEXT_BLOCK_NUMBER = 4,
  SK_PROGRAM_CHAIN = 5,
  SK_SHOW_MESSAGE_13 = 6,
  SK_FILE_OPERATION = 7,
  SK_CODE_TEXT = 8,
  SK_BLANK_TEXT = 9,
  SK_DIRECTORY = 10,
  SK_GRAPHICS = 11,
  SK_PLC_MONITOR = 12,
  SK_DATA_IO = 13,
  SK_CYCLE_FILE = 14,
  SK_SET_PARAM = 17,
  SK_SET_PARAM_X10 = 18,
  SK_ADD_PARAM = 19,
  SK_PLANE = 20,
  SK_SAVE_PARAMS = 23,
  SK_CLEAR_NEXT_R = 24,
  SK_SET_BIT = 28,
  SK_CLEAR_BIT = 29,
  SK_TOGGLE_BIT = 30,
  SK_RESET_SELECTION = 31,
  SK_REFRESH = 32,
  SK_DATA_DEVICE = 33,
  SK_STEP_VALUE = 34,
  SK_REQUEST_MENU = 35,
  SK_RADIO_BIT = 36,
  SK_EDIT_BLOCK = 37,
  SK_RESET_COUNTER = 38,
  SK_SELECT_NEXT_PROGRAM = 39,
  SK_UPDATE_VALUES = 40,
  SK_INJECT_KEY = 41,
  SK_VIEW3D_42 = 42,
  SK_VIEW3D_OPTION = 43,
  SK_VIEW3D_44 = 44,
  SK_VIEW3D_SHOW = 45,
  SK_VIEW3D_STATE = 46,
  SK_EDITOR_TOP = 47,
  SK_TEACH_POSITION = 48,
  SK_SELECT_ROW = 49,
  SK_TEACH_TOOL_LENGTH = 50,
  SK_EDITOR_SEARCH = 51,
  SK_FUNCTION_WORD = 52,
  SK_ADD_TO_LIST_VALUE = 53,
  SK_ADD_TO_TABLE_VALUE = 54,
  SK_ADD_TO_TABLE_VALUE_2 = 55,
  SK_PENDING_MENU = 248,
  SK_MAKE_DIRECTORY = 249,
  SK_SET_MODE = 250,
  SK_SWITCH_MENU = 251,
  SK_DISPLAY_AREA = 252,
};

constexpr u16 CMD_SET_MODE_A = 550;
constexpr u16 CMD_SET_MODE_B = 551;

extern u8 g_pendingSoftkey;  // 0 none; 248 = a pending menu change
extern u8 g_clearRRequest;   // the next R-parameter field with the cursor loses its value

u8 sk_Execute(u8 code, u8 arg1, u8 arg2);

void sk_ResetDispatcherForTest();
