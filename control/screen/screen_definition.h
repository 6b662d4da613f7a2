// The screen definition file "0.INI" of a control system: the 16 screen
// fonts (with private TrueType fonts from the control-system folder), the
// palette, the colour roles, the special characters and the mouse areas.
#pragma once
#include "platform/gui/gdi.h"
#include "platform/sys/types.h"

extern plat::LOGFONT g_fontDefs[16];

extern u8 g_recallChar;
extern u8 g_etceteraChar;
extern u8 g_helpChar;
extern u8 g_moreAlarmsChar;
extern u8 g_lineFeedChar;
extern u8 g_inputCursorChar;
extern u8 g_fileEndChar;

struct MouseArea {
  i32 left, top, right, bottom;  // virtual 640 x 480 units, bounds excluded
  u16 keyCode;                    // scan code x 256 + character
  u8 button;                      // 0 left, 1 right
};
constexpr u32 kMouseAreaCount = 12;  // SK1-SK8, RCL, MORE, AREA, MODE
extern MouseArea g_mouseAreas[kMouseAreaCount];

// Texts of the language library.
constexpr u32 TEXT_SCREEN_DEFINITION_MISSING = 42;
constexpr u32 TEXT_FONT_FILE = 69;
constexpr u32 TEXT_BAD_FONT = 91;
constexpr u32 TEXT_BAD_COLOUR = 92;
constexpr u32 TEXT_BAD_COLOUR_ROLE = 93;
constexpr u32 TEXT_BAD_SPECIAL_CHAR = 94;
constexpr u32 TEXT_FONT_NOT_ADDED = 100;

// 1 loaded; 0 failed with the text in g_msgBuffer.
[[nodiscard]] i32 scr_LoadScreenDefinition();
[[nodiscard]] i32 scr_LoadFonts(const char* path);
[[nodiscard]] i32 scr_LoadColors(const char* path);
[[nodiscard]] i32 scr_LoadSpecialChars(const char* path);
[[nodiscard]] i32 scr_LoadMouseAreas(const char* path);
[[nodiscard]] i32 scr_AddPrivateFont(const char* face);
void scr_FreeFonts();

// The first mouse area, in record order, that holds the virtual point
// strictly inside and belongs to the button; -1 when none.
i32 scr_FindMouseArea(i32 x, i32 y, u8 button);
