// Keys of the operator: the key pump of the machine keyboard, the key
// dispatch through the control system's key table with the posting of
// internal commands, and the translation of the PC keyboard and mouse.
//
// A key event (KeyCode) is scan code x 256 + character; the key state of a
// cycle is the character, or KEY_SCAN_BASE + scan code for a key without one.
#pragma once
#include "control/screen/page_refresh.h"  // KEY_ENTER, KEY_ESC and the cursor keys
#include "platform/sys/types.h"

constexpr u16 KEY_SCAN_BASE = 1000;
constexpr u16 KEY_BACKSPACE = 8;
constexpr u16 KEY_RUBOUT = 127;
constexpr u16 KEY_F10 = 1068;
constexpr u16 KEY_INS = 1082;
constexpr u16 KEY_DEL = 1083;
constexpr u16 KEY_INSERT_MODE = 1162;

// Special key events.
constexpr u16 KEY_CASE_ON = 0x40FF;
constexpr u16 KEY_CASE_OFF = 0xC0FF;
constexpr u16 KEY_SHIFT = 0x80E0;
constexpr u16 KEY_MACHINE_SOFTKEY_FIRST = 0x20FE;
constexpr u16 KEY_MACHINE_SOFTKEY_LAST = 0x2BFE;
constexpr u16 KEY_LINEFEED_SLOT = 0x7FE0;
constexpr u16 KEY_NONE = 0xFFFF;

// Internal commands and module messages posted by keys.
constexpr u16 MSG_RESET = 500;
constexpr u16 MSG_NC_STOP = 501;
constexpr u16 MSG_JOG = 513;
constexpr u16 MSG_QUIT_ALARM = 520;
constexpr u16 MSG_SETTING_TO_PLC = 525;
constexpr u16 MSG_PLC_KEY = 534;
constexpr u16 CMD_REFERENCE = 555;
constexpr u16 CMD_FEED = 556;
constexpr u16 CMD_SPINDLE_SPEED = 557;
constexpr u16 CMD_PLC_T = 558;
constexpr u16 CMD_PLC_H = 559;
constexpr u16 CMD_PLC_M = 560;
constexpr u16 CMD_SELECT_PROGRAM = 561;
constexpr u16 CMD_SHOW_NEXT_LINE = 563;
constexpr u16 CMD_SHOW_PREVIOUS_LINE = 564;
constexpr u16 CMD_KEY_NC_START = 567;
constexpr u16 CMD_KEY_JOG_INCREMENT = 570;
constexpr u16 CMD_RESTART_PROGRAM = 571;
constexpr u16 CMD_NC_START_CHECKED = 577;

// ---- Key pump ----------------------------------------------------------------------
extern u16 g_keyState;  // the key of this cycle
extern u8 g_keyShift;
extern u8 g_keyCharIndex;
extern u8 g_keyCaseSwap;
extern u8 g_keyAltToggle;
extern u8 g_keyPrevLineStart;
constexpr u32 kKeyLabelSize = 11;
extern char g_keyLabel1[kKeyLabelSize];
extern char g_keyLabel2[kKeyLabelSize];

// Turns at most one event of g_keyQueue into an operator action.
void key_Pump();
void key_SetShift(u8 value);
u8 key_IsShiftOff();
// The soft-key label lines of a key for the classroom network; true when the
// key is a soft key F3-F7 whose two labels are empty.
bool key_TakeLabels(u16 event);
// The same lookup whether or not the station forwards its keys.
bool key_LookUpLabels(u16 event);
// Steps 8-11 of the pump: decodes a key taken from the queue (or received
// from the classroom) and dispatches it into g_keyState.
void key_Execute(u16 event);

// ---- Key dispatch --------------------------------------------------------------------
// Payload: [length n][n data bytes].
inline constexpr u8 kEmptyPayload[1] = {0};
enum PendingValue : u8 { PV_S, PV_T, PV_H, PV_M, PV_S_EXTRA, PV_M_EXTRA };
extern u16 g_pendingValues[6];  // 0xFFFF none
extern u8 g_keyTableOverride;

u16 key_Dispatch(u16 event);
// False when the command could not be queued (a full queue, nothing to select).
bool key_PostCommand(u16 code, const u8* payload);
// 1 when nothing was pending, 0 after posting.
u8 key_PostPendingValues();
// Bytes of g_cmdQueue kept for a reset and an NC stop.
constexpr u16 kCmdRoomKept = (1 + 4) + (1 + 3);

// ---- PC key and mouse translation ----------------------------------------------------
extern u32 g_pcShiftDown;
extern u32 g_pcCtrlDown;
extern u32 g_pcAltDown;
extern u16 g_pcCtrlDigitPending[13];

void key_TranslatePcKey(u32 message, u32 wParam, u32 lParam);

// Tests: key state, pump, dispatch and translation back to the start.
void key_ResetForTest();
