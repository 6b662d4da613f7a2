// The menu engine of the control cycle: the last key becomes a soft-key
// slot, the slot's action runs through the dispatcher, and the resulting
// menu is entered (leave action, page, soft-key bar) or the page refreshed.
#pragma once
#include "platform/sys/types.h"

extern u8 g_uiState[32];    // [1] [2] [4] [15] menus per mode, [16] access code, [18] mode shown, [19] full pass
extern u8 g_modeBits[32];   // 256 operator mode bits; bits 88-95 the display area
extern u8 g_curMenuIndex;
extern u8 g_lastSlot;
extern u8 g_returnMenu;
extern i8 g_menuChangeState;
extern u8 g_screenRebuild;
extern u8 g_fullRedraw;
extern u8 g_refreshAllFields;
extern u8 g_programReselect;
extern u8 g_areaMenus[6];
extern u8 g_displayArea;
extern u8 g_softkeyMarksDrawn;  // 255 = draw the soft-key marks again
extern u8 g_menuEntered;

// Key states of the soft-key row.
constexpr u16 KEY_F1 = 1059;
constexpr u16 KEY_F2 = 1060;
constexpr u16 KEY_F3 = 1061;
constexpr u16 KEY_F11 = 1133;
constexpr u16 KEY_F12 = 1134;
constexpr u16 KEY_SHIFT_F1 = 1084;

constexpr u8 SLOT_RECALL = 7;
constexpr u8 SLOT_HELP = 8;
constexpr u8 SLOT_ETCETERA = 9;
constexpr u8 SLOT_AREA = 10;
constexpr u8 SLOT_MODE = 11;
constexpr u8 SLOT_NONE = 255;

// Bytes of a MenuRecord beyond the header.
constexpr u32 MENU_RECALL_TARGET = 26;  // argument 2 of the recall action
constexpr u32 MENU_HELP_TARGET = 29;

void sk_MenuCycle(u8 menuIndex);
void sk_DrawSoftkeyBar();
u8 sk_GetAreaMenuId();
// Id of the current menu record; 0 when there is none.
u8 sk_CurrentMenuId();
bool sk_ModeBit(u32 n);
void sk_SetModeBit(u32 n, bool on);
u8 sk_GetOperatingMode();
u8 sk_IsExemptMenu();
// The slot of a key state, SLOT_NONE for other keys.
u8 sk_SlotOfKey(u16 keyState);
// The remembered menu of the operating mode (display area 1).
u8 sk_GetModeMenuMemory();

void sk_ResetMenuEngineForTest();
