// KAMEX32.INI (the installation) and PROJECT.INI (one control system).
//
// String values are read into 81 characters and compared in upper case unless
// a key compares exactly. An invalid value leaves its text of the language
// library, formatted with the INI file's path, as the pending message.
#pragma once
#include "platform/sys/types.h"

constexpr const char* PROGRAM_INI_NAME = "KAMEX32.INI";
constexpr const char* PROJECT_INI_NAME = "PROJECT.INI";

// Texts of the language library for invalid values.
constexpr u32 TEXT_INVALID_WINDOW = 113;
constexpr u32 TEXT_INVALID_NOTEBOOK = 115;
constexpr u32 TEXT_INVALID_DNC_PORT = 98;
constexpr u32 TEXT_INVALID_KEY_FIFO = 99;
constexpr u32 TEXT_INVALID_NET_STATUS = 96;
constexpr u32 TEXT_INVALID_KEYBOARD = 105;
constexpr u32 TEXT_INVALID_DIGITIZER = 106;
constexpr u32 TEXT_PATH_TOO_LONG = 200;  // ours: a joined folder path does not fit

// The key history holds 1 to 255 entries.
constexpr i32 KEY_FIFO_MAX = 255;

// Finds KAMEX32.INI (folder of the executable, else the current directory),
// makes that folder the program folder and every other folder, and reads it.
// Returns 1, or 0: file missing (no message) or an invalid value (message).
i32 app_ReadMainIni();

// Reads PROJECT.INI of `folder` (ending in a separator). Returns 1, also when
// the file is missing, or 0 with a message.
i32 app_ReadProjectIni(const char* folder);

// [Presentation] CaptionTitle of KAMEX32.INI; `buffer` holds 256 characters.
void app_ReadCaptionTitle(char* buffer);
void app_WriteCaptionTitle(const char* text);

// [Debug] SIMULATEAC of KAMEX32.INI, default 0.
i32 app_ReadSimulateAcOption();
