/*
 * Defines the application-wide settings with their start values, the folder text pointers, and
 * helpers that fill the folders and the message buffer. The seven folder pointers all point into
 * one zeroed FolderBlock: app_AllocFolderBlock must run before any folder is read or written, and
 * app_FreeFolderBlock sets every pointer back to null. app_JoinPath builds a new folder text from
 * a value and the current folder, then stores it through app_SetFolder, which refuses text that
 * does not fit. The two reset functions restore the same start values as the definitions.
 */
#include "control/shell/app_globals.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/paths.h"

// This and the seven pointers below are null until app_AllocFolderBlock runs.
FolderBlock* g_folderBlock = nullptr;
char* g_projectDir = nullptr;
char* g_settingDir = nullptr;
char* g_programDir = nullptr;
char* g_machineDir = nullptr;
char* g_importDir = nullptr;
char* g_programFolder = nullptr;
char* g_view3dDir = nullptr;
char g_controlSystemFolderText[129];

char g_msgBuffer[MSG_BUFFER_SIZE];
u8 g_quit = 0;

char g_controlSystemName[CONTROL_SYSTEM_NAME_SIZE];
char g_language[3];

u8 g_isWindowsNt = 1;
u8 g_isWindows2000 = 1;
u8 g_isWindows98 = 0;

u8 g_fullScreen = 0;
u8 g_screenColorMode = 1;
u8 g_mouseCursor = 1;
u8 g_saveAtEnter = 0;
u8 g_scanKeyboard = 1;
u8 g_dncPort = 255;
u8 g_dncReducedAscii = 0;
i32 g_stgSetting = 0;
i32 g_view3dSetting = 0;
u8 g_traceOn = 0;
u8 g_acTraceOn = 0;
u8 g_errorLogState = 0;
u8 g_dncTraceOn = 0;
u8 g_digitizerTraceOn = 0;
u8 g_view3dDebug = 0;

u8 g_netState = 0;
u8 g_netRole = 0;
char g_mailslotName[MAILSLOT_NAME_SIZE] = "ORIK_NLV";
u16 g_keyFifoSize = 50;
u8 g_netTraceOn = 0;
u8 g_machineMode = 0;
u8 g_netNoDialogs = 0;
i32 g_netLoginDelay = 0;
u8* g_keyHistory = nullptr;
char g_stationName[NET_NAME_SIZE];
char g_netBroadcastPath[3 * NET_NAME_SIZE];

u8 g_inch = 0;
u8 g_notebook = 0;
u8 g_digitizerBeep = 1;
u8 g_switchToAlarmPage = 1;
// Takes the first four characters of kDefaultAccessCode and adds a NUL.
char g_accessCode[5] = {kDefaultAccessCode[0], kDefaultAccessCode[1], kDefaultAccessCode[2], kDefaultAccessCode[3], 0};
u8 g_inputDeviceType = 255;
u8 g_keyboardNewGeneration = 0;
u8 g_keyboardTraceOn = 0;
u8 g_digitizerProtocol = 1;
u8 g_ncStartOnlyFromPlc = 0;
u8 g_transmitControl = 1;
u8 g_digitizerControl = 1;
u8 g_dncControl = 1;

StartupRecord g_startupRecord;

bool app_AllocFolderBlock() {
  // calloc zeroes the block, so every folder starts as an empty string. On failure this returns
  // false and the pointers are not changed.
  g_folderBlock = static_cast<FolderBlock*>(std::calloc(1, sizeof(FolderBlock)));
  if (!g_folderBlock) return false;
  g_projectDir = g_folderBlock->projectDir;
  g_settingDir = g_folderBlock->settingDir;
  g_programDir = g_folderBlock->programDir;
  g_machineDir = g_folderBlock->machineDir;
  g_importDir = g_folderBlock->importDir;
  g_programFolder = g_folderBlock->programFolder;
  g_view3dDir = g_folderBlock->view3dDir;
  return true;
}

void app_FreeFolderBlock() {
  std::free(g_folderBlock);
  g_folderBlock = nullptr;
  g_projectDir = g_settingDir = g_programDir = g_machineDir = nullptr;
  g_importDir = g_programFolder = g_view3dDir = nullptr;
}

bool app_SetFolder(char* folder, const char* text) {
  size_t n = std::strlen(text);
  // Text of n characters needs n + 1 bytes. Too long text is refused and leaves the folder
  // unchanged; memmove allows text that overlaps folder.
  if (n >= FOLDER_PATH_SIZE) return false;
  std::memmove(folder, text, n + 1);
  return true;
}

bool app_JoinPath(char* folder, const char* value) {
  // An empty value keeps the folder and counts as success.
  if (!value[0]) return true;
  std::string result;
  // A value with a colon replaces the folder whole. A value that starts with a separator keeps
  // only the drive, so folder "D:\a\" with "\b" gives "D:\b\". Any other value is appended, so
  // "D:\a\" with "b" gives "D:\a\b\".
  if (std::strchr(value, ':')) {
    result = value;
  } else if (plat::IsPathSeparator(value[0])) {
    // Keep the drive; a folder without one (a host path) is replaced whole.
    const char* colon = std::strchr(folder, ':');
    if (colon) result.assign(folder, static_cast<size_t>(colon + 1 - folder));
    result += value;
  } else {
    result = std::string(folder) + value;
  }
  // Every joined folder ends with a backslash, and a result too long for FOLDER_PATH_SIZE returns
  // false.
  result += '\\';
  return app_SetFolder(folder, result.c_str());
}

void app_SetMessageText(const char* text) {
  // Cut to MSG_BUFFER_SIZE - 1 characters and always terminated.
  std::strncpy(g_msgBuffer, text, MSG_BUFFER_SIZE - 1);
  g_msgBuffer[MSG_BUFFER_SIZE - 1] = 0;
}

void app_ResetProjectSettings() {
  // These start values match the definitions above; app_ResetGlobalsForTest relies on this group
  // for them.
  g_notebook = 0;
  g_inputDeviceType = 255;
  g_keyboardNewGeneration = 0;
  g_keyboardTraceOn = 0;
  g_ncStartOnlyFromPlc = 0;
  g_digitizerBeep = 1;
  g_digitizerProtocol = 1;
  g_transmitControl = g_digitizerControl = g_dncControl = 1;
  g_netRole = 0;
}

void app_ResetGlobalsForTest() {
  app_FreeFolderBlock();
  // g_keyHistory is released with free, so it must come from the malloc family.
  std::free(g_keyHistory);
  g_keyHistory = nullptr;
  g_controlSystemFolderText[0] = 0;
  g_msgBuffer[0] = 0;
  g_quit = 0;
  g_controlSystemName[0] = 0;
  g_language[0] = 0;
  g_isWindowsNt = g_isWindows2000 = 1;
  g_isWindows98 = 0;
  g_fullScreen = 0;
  g_screenColorMode = 1;
  g_mouseCursor = 1;
  g_saveAtEnter = 0;
  g_scanKeyboard = 1;
  g_dncPort = 255;
  g_dncReducedAscii = 0;
  g_stgSetting = g_view3dSetting = 0;
  g_traceOn = g_acTraceOn = g_errorLogState = 0;
  g_dncTraceOn = g_digitizerTraceOn = g_view3dDebug = 0;
  g_netState = 0;
  std::strcpy(g_mailslotName, "ORIK_NLV");
  g_keyFifoSize = 50;
  g_netTraceOn = g_machineMode = g_netNoDialogs = 0;
  g_netLoginDelay = 0;
  g_stationName[0] = g_netBroadcastPath[0] = 0;
  g_inch = 0;
  g_switchToAlarmPage = 1;
  std::strcpy(g_accessCode, kDefaultAccessCode);
  app_ResetProjectSettings();
  g_startupRecord = StartupRecord{};
}
