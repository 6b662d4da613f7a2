// Program-wide state of the shell: the folder block, the pending message,
// the quit flag, the language code and the switches that KAMEX32.INI and
// PROJECT.INI set. Every global here is owned by app_globals.cpp;
// app_ResetGlobalsForTest puts them back to their start values.
#pragma once
#include <cstddef>

#include "platform/sys/types.h"

// ---- Folder block -----------------------------------------------------------
// Seven folder paths of 128 characters, each ending in a backslash, in one
// block that lives as long as the program.
constexpr u32 FOLDER_PATH_SIZE = 128;

struct FolderBlock {
  char projectDir[FOLDER_PATH_SIZE];
  char settingDir[FOLDER_PATH_SIZE];
  char programDir[FOLDER_PATH_SIZE];
  char machineDir[FOLDER_PATH_SIZE];
  char importDir[FOLDER_PATH_SIZE];
  char programFolder[FOLDER_PATH_SIZE];
  char view3dDir[FOLDER_PATH_SIZE];
};
static_assert(sizeof(FolderBlock) == 896);

extern FolderBlock* g_folderBlock;
extern char* g_projectDir;     // the control system's folder
extern char* g_settingDir;
extern char* g_programDir;     // NC programs
extern char* g_machineDir;
extern char* g_importDir;
extern char* g_programFolder;  // folder of the executable (or the current directory)
extern char* g_view3dDir;
extern char g_controlSystemFolderText[129];  // raw folder text of the chosen control system

// Allocates the zero-filled block and points the seven folders into it.
bool app_AllocFolderBlock();
void app_FreeFolderBlock();

// Applies a path value of an INI file to a folder path of FOLDER_PATH_SIZE:
// a value with ":" replaces it, one starting with "\" replaces what follows
// the drive, anything else non-empty is appended; a "\" ends the result.
// An empty value changes nothing. Returns false and leaves the folder as it
// was when the result would not fit.
[[nodiscard]] bool app_JoinPath(char* folder, const char* value);

// Copies `text` into a folder buffer; false (buffer unchanged) when too long.
[[nodiscard]] bool app_SetFolder(char* folder, const char* text);

// ---- Messages, quitting ------------------------------------------------------
constexpr u32 MSG_BUFFER_SIZE = 256;
extern char g_msgBuffer[MSG_BUFFER_SIZE];  // the pending message; empty = none
extern u8 g_quit;

// Writes `text` (cut to the buffer) as the pending message.
void app_SetMessageText(const char* text);

// ---- Start-up values ---------------------------------------------------------
constexpr u32 CONTROL_SYSTEM_NAME_SIZE = 64;
extern char g_controlSystemName[CONTROL_SYSTEM_NAME_SIZE];  // from "/S:", may be empty
extern char g_language[3];                                  // LanguageCode; empty until PROJECT.INI names one

// Operating-system flags. Linux counts as the NT family.
extern u8 g_isWindowsNt;
extern u8 g_isWindows2000;
extern u8 g_isWindows98;

// ---- KAMEX32.INI ---------------------------------------------------------------
extern u8 g_fullScreen;         // [Presentation] Window
extern u8 g_screenColorMode;    // [Presentation] Screen: 1 colour, 0 monochrome
extern u8 g_mouseCursor;        // [Presentation] MouseCursor
extern u8 g_saveAtEnter;        // [Options] Save_at_Enter
extern u8 g_scanKeyboard;       // [Options] ScanKeyboard
extern u8 g_dncPort;            // [Options] DNC: 1-4, 255 none
extern u8 g_dncReducedAscii;    // [Options] DncFormat
extern i32 g_stgSetting;        // [Debug] StgSetting
extern i32 g_view3dSetting;     // [Debug] 3DViewSetting
extern u8 g_traceOn;            // [Debug] Cycles
extern u8 g_acTraceOn;          // [Debug] Communication = AC
extern u8 g_errorLogState;      // 0 off, 1 logging, 2 requested
extern u8 g_dncTraceOn;         // [Debug] DNC
extern u8 g_digitizerTraceOn;   // [Debug] Digitizer
extern u8 g_view3dDebug;        // [Debug] 3DView

// Classroom network.
constexpr u32 MAILSLOT_NAME_SIZE = 81;
extern u8 g_netState;                          // 0 off, 2 on, 3 a teacher observes
extern u8 g_netRole;                           // 0 none, 4 teacher, 5 student
extern char g_mailslotName[MAILSLOT_NAME_SIZE];
extern u16 g_keyFifoSize;                      // entries of the key history
extern u8 g_netTraceOn;                        // [Debug] NLV
extern u8 g_machineMode;                       // PROJECT.INI [Net] Machine
extern u8 g_netNoDialogs;                      // PROJECT.INI [Net] ShowDialogBox = OFF
extern i32 g_netLoginDelay;                    // PROJECT.INI [Net] LoginDelay
extern u8* g_keyHistory;                       // g_keyFifoSize entries of 20 bytes
constexpr u32 NET_NAME_SIZE = 256;
extern char g_stationName[NET_NAME_SIZE];      // this computer's name
extern char g_netBroadcastPath[3 * NET_NAME_SIZE];

// ---- PROJECT.INI ---------------------------------------------------------------
extern u8 g_inch;                  // [Options] Inch
extern u8 g_notebook;              // [Options] Notebook
extern u8 g_digitizerBeep;         // [Options] DigitizerBeep
extern u8 g_switchToAlarmPage;     // [Options] SwitchToAlarmPage
// [Options] AccessCode of PROJECT.INI: four decimal digits that unlock the
// protected input fields.
constexpr const char* kDefaultAccessCode = "1234";
extern char g_accessCode[5];
extern u8 g_inputDeviceType;       // [Keyboard] ControlKeyboard / Digitizer: 0-9, 255 none
extern u8 g_keyboardNewGeneration; // [Keyboard] KeyboardGeneration
extern u8 g_keyboardTraceOn;       // [Keyboard] Trace
extern u8 g_digitizerProtocol;     // [Keyboard] DigitizerProtocol: 0, 1, 2
extern u8 g_ncStartOnlyFromPlc;    // [Keyboard] NCStartOnlyFromPLC
extern u8 g_transmitControl;       // [PortSettings] TransmitControl
extern u8 g_digitizerControl;      // [PortSettings] DigitizerControl
extern u8 g_dncControl;            // [PortSettings] DncControl

// The start values that PROJECT.INI reading builds on.
void app_ResetProjectSettings();

// ---- Start-up record ------------------------------------------------------------
// Shared with the splash library; our 64-bit form of the original record.
struct StartupRecord {
  i32 reserved0;
  void* mainWindow;
  i32 state;        // 2 starting or cancelled, 1 done
  i32 showSplash;
  i32 result;
  void* event;
  void* startupThread;
  void* splashThread;
  i32 reserved1;
  i32 reserved2;
  char* texts[9];   // separately allocated copies, freed at shut-down
  i32 reserved3;
  i32 reserved4;
};
extern StartupRecord g_startupRecord;

// Every global of this file back to its start value (the folder block freed).
void app_ResetGlobalsForTest();
