/*
 * Reads the installation's settings file and one project's settings file into application globals.
 * An IniFile pairs a path with an 81-byte value buffer; each read helper fetches keys by section
 * and turns them into globals through choice tables, the decimal parser or ON/OFF comparisons. On
 * a bad value a helper returns `ini.invalid(...)`, which leaves a language-library message naming
 * the path and returns 0. app_ReadMainIni must run before app_ReadProjectIni, because project
 * paths are joined onto g_programFolder and project net keys are read only when readMainNet has
 * set g_netState.
 */
#include "control/shell/ini_files.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "control/link/link_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/profile.h"
#include "platform/sys/serial.h"

namespace {

// 80 characters plus the terminating zero.
constexpr u32 VALUE_SIZE = 81;

// Maps an upper-cased keyword to the code stored for it.
struct Choice {
  const char* value;
  u8 result;
};

constexpr Choice kWindowChoices[] = {{"FULLSCREEN", 1}, {"NORMAL", 0}};
constexpr Choice kScreenChoices[] = {{"COLOR", 1}, {"MONOCHROME", 0}};
constexpr Choice kNotebookChoices[] = {{"NONE", 0}, {"YES", 1}};
// NONE gives 255, which readMainOptions takes as "no DNC port" and then skips DncFormat.
constexpr Choice kDncChoices[] = {{"NONE", 255}, {"COM1", 1}, {"COM2", 2}, {"COM3", 3}, {"COM4", 4}};
constexpr Choice kNetStatusChoices[] = {{"TEACHER", 4}, {"STUDENT", 5}};
// Codes 1 to 4 are the serial ports; only these make readKeyboard read KeyboardGeneration.
constexpr Choice kKeyboardChoices[] = {{"NONE", DEVICE_NONE}, {"RS485", 0}, {"COM1", 1}, {"COM2", 2},
                                       {"COM3", 3}, {"COM4", 4}, {"USB", DEVICE_USB_KEYBOARD}};
// Digitizer ports use codes 6 to 9, apart from the keyboard codes, because both end up in
// g_inputDeviceType.
constexpr Choice kDigitizerChoices[] = {{"NONE", DEVICE_NONE}, {"COM1", 6}, {"COM2", 7}, {"COM3", 8}, {"COM4", 9}};
// Any other value, the empty one included, makes readKeyboard store 1.
constexpr Choice kDigitizerProtocolChoices[] = {{"NOPROTOCOL", 0}, {"XON/XOFF", 2}};

// One INI file being read: `value` holds the last value read.
struct IniFile {
  std::string path;
  char value[VALUE_SIZE];

  // Reads the value as written; true when it is not empty.
  bool raw(const char* section, const char* key) {
    // With an empty default, a missing key and an empty value both give false.
    plat::GetProfileString(section, key, "", value, VALUE_SIZE, path.c_str());
    return value[0] != 0;
  }
  // Reads and upper-cases the value; true when it is not empty.
  bool upper(const char* section, const char* key) {
    bool present = raw(section, key);
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char* p = value; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return present;
  }
  // Compares exactly, so after raw() case matters, as in the "ReducedASCII" test.
  bool is(const char* text) const { return std::strcmp(value, text) == 0; }

  // A blank after every separator lets the message box break the path.
  i32 invalid(u32 textNumber) const {
    std::string shown;
    for (char c : path) {
      shown += c;
      if (plat::IsPathSeparator(c)) shown += ' ';
    }
    txt_FormatLibraryText(g_textLanguage, textNumber, 256, g_msgBuffer, MSG_BUFFER_SIZE, {shown.c_str()});
    return 0;
  }
};

// Linear search with exact comparison; on no match `out` is left untouched, so the caller's
// earlier value or default stays.
template <size_t N>
bool pick(const Choice (&table)[N], const char* value, u8& out) {
  for (const Choice& c : table) {
    if (std::strcmp(c.value, value) == 0) {
      out = c.result;
      return true;
    }
  }
  return false;
}

// Leading blanks, an optional sign, then digits up to the end of the text.
bool parseDecimal(const char* text, i32& out) {
  while (*text == ' ' || *text == '\t') ++text;
  // The sign is noted before it is skipped; "+" and "-" are accepted only once.
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  // Empty text and a lone sign both fail.
  if (!*text) return false;
  i64 v = 0;
  for (; *text; ++text) {
    // Any non-digit fails, trailing blanks too: "12 " is rejected.
    if (*text < '0' || *text > '9') return false;
    v = v * 10 + (*text - '0');
    // Checked after every digit, so v never overflows i64; "2147483648" and "-2147483648" both
    // fail, and `out` keeps its value.
    if (v > INT_MAX) return false;
  }
  out = static_cast<i32>(negative ? -v : v);
  return true;
}

// Empty, signed-only or non-numeric text gives 0.
i32 decimalOrZero(const char* text) {
  i32 v = 0;
  return parseDecimal(text, v) ? v : 0;
}

// ON / OFF compared exactly; anything else gives the operating system's
// default (on for the 9x family).
u8 exactSwitch(const char* value) {
  // Callers read these keys with raw(), so "on" in lower case falls to the default.
  if (std::strcmp(value, "ON") == 0) return 1;
  if (std::strcmp(value, "OFF") == 0) return 0;
  return g_isWindowsNt ? 0 : 1;
}

// target = base joined with value, all within one folder path.
bool joinInto(char* target, const char* base, const char* value) {
  // Works on a copy so `target` keeps its old path when the join fails; `base` must span
  // FOLDER_PATH_SIZE bytes.
  char joined[FOLDER_PATH_SIZE];
  std::memcpy(joined, base, FOLDER_PATH_SIZE);
  if (!app_JoinPath(joined, value)) return false;
  std::memcpy(target, joined, FOLDER_PATH_SIZE);
  return true;
}

// Relies on g_programFolder ending in a separator, as set from findProgramIniFolder.
std::string programIniPath() { return std::string(g_programFolder) + PROGRAM_INI_NAME; }

// The folder holding KAMEX32.INI, with a trailing separator; empty when none.
std::string findProgramIniFolder() {
  // The executable's folder is tried first, then the current directory.
  std::string candidates[2] = {plat::ProgramFolder(), ""};
  char cwd[4096];
  // If getcwd fails, the second candidate stays empty and is skipped.
  if (getcwd(cwd, sizeof cwd)) candidates[1] = std::string(cwd) + "/";
  for (const std::string& folder : candidates) {
    // Folders too long for a folder buffer are skipped, so setAllFolders can store the one found.
    if (folder.empty() || folder.size() >= FOLDER_PATH_SIZE) continue;
    if (plat::FileExists((folder + PROGRAM_INI_NAME).c_str())) return folder;
  }
  return "";
}

// Every folder global starts as the main INI file's folder; readPaths may later replace some.
// Failures of app_SetFolder are ignored.
void setAllFolders(const char* folder) {
  for (char* f : {g_projectDir, g_settingDir, g_programDir, g_machineDir, g_importDir, g_programFolder, g_view3dDir})
    (void)app_SetFolder(f, folder);
}

// ---- KAMEX32.INI -------------------------------------------------------------

i32 readMainOptions(IniFile& ini) {
  // A missing key gives an empty value, so the option is off.
  ini.upper("Options", "Save_at_Enter");
  g_saveAtEnter = ini.is("ON");
  // Notebook is only checked here; readProjectOptions stores it.
  u8 ignored;
  if (ini.upper("Options", "Notebook") && !pick(kNotebookChoices, ini.value, ignored))
    return ini.invalid(TEXT_INVALID_NOTEBOOK);
  ini.upper("Options", "ScanKeyboard");
  g_scanKeyboard = !ini.is("OFF");
  // Without a DNC key, g_dncPort keeps its earlier value.
  if (ini.upper("Options", "DNC") && !pick(kDncChoices, ini.value, g_dncPort))
    return ini.invalid(TEXT_INVALID_DNC_PORT);
  if (g_dncPort != 255) {
    ini.raw("Options", "DncFormat");
    g_dncReducedAscii = ini.is("ReducedASCII");
  }
  return 1;
}

i32 readMainNet(IniFile& ini) {
  // A missing NLV key keeps g_netState; ON gives 2, anything else 0.
  if (ini.upper("Net", "NLV")) g_netState = ini.is("ON") ? 2 : 0;
  // With the net off, no other [Net] key is read.
  if (g_netState == 0) return 1;
  // Copies the whole buffer with its terminator, so g_mailslotName must hold VALUE_SIZE bytes.
  if (ini.upper("Net", "Mailslot")) std::memcpy(g_mailslotName, ini.value, VALUE_SIZE);
  if (ini.raw("Net", "KeyFifoSize")) {
    i32 size = 0;
    // Accepts 1 to KEY_FIFO_MAX: "  42" passes, while "0", "300" and "4x" are rejected.
    if (!parseDecimal(ini.value, size) || size < 1 || size > KEY_FIFO_MAX) return ini.invalid(TEXT_INVALID_KEY_FIFO);
    g_keyFifoSize = static_cast<u16>(size);
  }
  return 1;
}

// Nothing here can fail; each missing key gives its default.
void readMainDebug(IniFile& ini) {
  ini.upper("Presentation", "MouseCursor");
  g_mouseCursor = !ini.is("OFF");
  ini.raw("Debug", "StgSetting");
  // Non-numeric text stores 0.
  g_stgSetting = decimalOrZero(ini.value);
  ini.raw("Debug", "3DViewSetting");
  g_view3dSetting = decimalOrZero(ini.value);
  ini.upper("Debug", "Cycles");
  g_traceOn = ini.is("ON");
  ini.upper("Debug", "Communication");
  // AC turns on the AC trace; ON instead starts the link trace with the kAllCodes filter.
  g_acTraceOn = ini.is("AC");
  if (ini.is("ON")) {
    static const u16 kAllCodes[] = {0xFFFF};
    trace_StartLinkTrace(kAllCodes, sizeof kAllCodes);
  }
  ini.upper("Debug", "Errors");
  g_errorLogState = ini.is("ON") ? 2 : 0;
  ini.upper("Debug", "DNC");
  g_dncTraceOn = ini.is("ON");
  ini.upper("Debug", "Digitizer");
  g_digitizerTraceOn = ini.is("ON");
  ini.upper("Debug", "3DView");
  g_view3dDebug = ini.is("ON");
  // The NLV trace is read only when the net is on.
  if (g_netState != 0) {
    ini.upper("Debug", "NLV");
    g_netTraceOn = ini.is("ON");
  }
}

// Used for both files, so a project's file can override the installation's window and screen
// settings; missing keys keep the values.
i32 readPresentation(IniFile& ini) {
  if (ini.upper("Presentation", "Window") && !pick(kWindowChoices, ini.value, g_fullScreen))
    return ini.invalid(TEXT_INVALID_WINDOW);
  if (ini.upper("Presentation", "Screen") && !pick(kScreenChoices, ini.value, g_screenColorMode))
    return ini.invalid(TEXT_INVALID_WINDOW);
  return 1;
}

// ---- PROJECT.INI ---------------------------------------------------------------

i32 readLanguage(IniFile& ini) {
  // A missing Language key or the language already loaded means no reload.
  if (!ini.upper("Options", "Language") || std::strcmp(ini.value, g_language) == 0) return 1;
  // A code longer than a LanguageCode names no library we could load.
  if (std::strlen(ini.value) >= sizeof g_language) {
    // The message names the library file built from the code, e.g. code "DE" gives KMXRES + DE +
    // .DLL.
    std::string file = std::string("KMXRES") + ini.value + ".DLL";
    txt_Format(g_msgBuffer, MSG_BUFFER_SIZE, app_OwnString(OWN_STRING_NOT_FOUND), {file.c_str()});
    return 0;
  }
  // When loading fails, 0 is returned and g_language is left as it was.
  if (!app_LoadLanguageLibrary(ini.value, true)) return 0;
  // The length check above makes sure the terminator is among the copied bytes.
  std::memcpy(g_language, ini.value, sizeof g_language);
  return 1;
}

i32 readPaths(IniFile& ini) {
  // Once a join fails, the later keys are not read; all joins start from g_programFolder except
  // AcConfigPath, which starts from g_machineDir.
  bool ok = true;
  if (ini.upper("Paths", "GlobalProgramPath")) {
    ok = ok && joinInto(g_programDir, g_programFolder, ini.value);
    // The import folder follows the program folder unless GlobalImportPath is also given.
    std::memcpy(g_importDir, g_programDir, FOLDER_PATH_SIZE);
  }
  if (ok && ini.upper("Paths", "GlobalImportPath")) ok = joinInto(g_importDir, g_programFolder, ini.value);
  if (ok && ini.upper("Paths", "GlobalSettingPath")) ok = joinInto(g_settingDir, g_programFolder, ini.value);
  // AcConfigPath wins over GlobalMachinePath; the machine folder becomes g_machineDir joined with
  // AcConfigPath, then with MachineName.
  if (ok && ini.upper("AC", "AcConfigPath")) {
    char machine[FOLDER_PATH_SIZE];
    std::memcpy(machine, g_machineDir, FOLDER_PATH_SIZE);
    ok = app_JoinPath(machine, ini.value);
    ini.upper("AC", "MachineName");
    ok = ok && app_JoinPath(machine, ini.value);
    if (ok) {
      // Both folders change only when both joins succeed.
      std::memcpy(g_machineDir, machine, FOLDER_PATH_SIZE);
      std::memcpy(g_view3dDir, machine, FOLDER_PATH_SIZE);
    }
  } else if (ok && ini.upper("Paths", "GlobalMachinePath")) {
    ok = joinInto(g_machineDir, g_programFolder, ini.value);
    // The 3D view folder follows the machine folder unless Global3DViewPath is given.
    std::memcpy(g_view3dDir, g_machineDir, FOLDER_PATH_SIZE);
  }
  if (ok && ini.upper("Paths", "Global3DViewPath")) ok = joinInto(g_view3dDir, g_programFolder, ini.value);
  return ok ? 1 : ini.invalid(TEXT_PATH_TOO_LONG);
}

// [Devices] COM1-COM4: the device path of each "COMn" name; UsbKeyboard: the
// USB ids of the machine keyboard (docs/ports.md).
void readMainDevices(IniFile& ini) {
  // A missing COMn key passes an empty path for that port.
  for (u32 n = 1; n <= 4; ++n) {
    const std::string key = "COM" + std::to_string(n);
    ini.raw("Devices", key.c_str());
    plat::SetComPortPath(n, ini.value);
  }
  // The ids are cleared first, so a missing UsbKeyboard key leaves none; the parse result is
  // ignored.
  kbd_SetUsbKeyboardIds(0, 0);
  if (ini.raw("Devices", "UsbKeyboard")) (void)kbd_ParseUsbKeyboardIds(ini.value);
}

i32 readProjectNet(IniFile& ini) {
  if (g_netState == 0) return 1;
  // A missing Status key leaves the role at 5, the STUDENT code.
  g_netRole = 5;
  if (ini.upper("Net", "Status") && !pick(kNetStatusChoices, ini.value, g_netRole))
    return ini.invalid(TEXT_INVALID_NET_STATUS);
  if (ini.upper("Net", "Machine")) g_machineMode = ini.is("YES");
  // Only ever set here, never cleared.
  if (ini.upper("Net", "ShowDialogBox") && ini.is("OFF")) g_netNoDialogs = 1;
  g_netLoginDelay = plat::GetProfileInt("Net", "LoginDelay", 0, ini.path.c_str());
  return 1;
}

i32 readProjectOptions(IniFile& ini) {
  ini.upper("Options", "Inch");
  g_inch = ini.is("ON");
  if (ini.upper("Options", "Notebook") && !pick(kNotebookChoices, ini.value, g_notebook))
    return ini.invalid(TEXT_INVALID_NOTEBOOK);
  ini.upper("Options", "DigitizerBeep");
  g_digitizerBeep = !ini.is("OFF");
  // Anything but four decimal digits keeps the code in force.
  if (ini.raw("Options", "AccessCode") && std::strlen(ini.value) == 4 && std::strspn(ini.value, "0123456789") == 4)
    std::memcpy(g_accessCode, ini.value, 5);
  return 1;
}

i32 readKeyboard(IniFile& ini) {
  // Reset on every read, so a missing ControlKeyboard key means no keyboard.
  g_inputDeviceType = DEVICE_NONE;
  if (ini.upper("Keyboard", "ControlKeyboard")) {
    if (!pick(kKeyboardChoices, ini.value, g_inputDeviceType)) return ini.invalid(TEXT_INVALID_KEYBOARD);
    // A USB keyboard always counts as new generation.
    if (g_inputDeviceType == DEVICE_USB_KEYBOARD) g_keyboardNewGeneration = 1;
  }
  // Only serial keyboards read KeyboardGeneration; "NEW" sets it, any other value clears it.
  if (g_inputDeviceType >= 1 && g_inputDeviceType <= 4) {
    ini.upper("Keyboard", "KeyboardGeneration");
    g_keyboardNewGeneration = ini.is("NEW");
  }
  if (g_keyboardNewGeneration) {
    ini.upper("Keyboard", "Trace");
    g_keyboardTraceOn = ini.is("ON");
  }
  u8 digitizer = DEVICE_NONE;
  if (ini.upper("Keyboard", "Digitizer")) {
    if (!pick(kDigitizerChoices, ini.value, digitizer)) return ini.invalid(TEXT_INVALID_DIGITIZER);
    if (digitizer != DEVICE_NONE) {
      // A keyboard and a digitizer cannot both be set: ControlKeyboard=COM1 with Digitizer=COM2 is
      // rejected, but Digitizer=NONE passes.
      if (g_inputDeviceType != DEVICE_NONE) return ini.invalid(TEXT_INVALID_DIGITIZER);
      g_inputDeviceType = digitizer;
    }
  }
  ini.upper("Keyboard", "DigitizerProtocol");
  if (!pick(kDigitizerProtocolChoices, ini.value, g_digitizerProtocol)) g_digitizerProtocol = 1;
  ini.raw("Keyboard", "NCStartOnlyFromPLC");
  // Exact "1" turns it on; "ON" does not.
  g_ncStartOnlyFromPlc = ini.is("1");
  return 1;
}

// Port switches are read with raw(), so only upper-case ON and OFF count.
void readPortSettings(IniFile& ini) {
  ini.raw("PortSettings", "TransmitControl");
  g_transmitControl = exactSwitch(ini.value);
  ini.raw("PortSettings", "DigitizerControl");
  g_digitizerControl = exactSwitch(ini.value);
  ini.raw("PortSettings", "DncControl");
  g_dncControl = exactSwitch(ini.value);
  ini.upper("Options", "SwitchToAlarmPage");
  g_switchToAlarmPage = !ini.is("OFF");
}

}  // namespace

i32 app_ReadMainIni() {
  // Without g_folderBlock nothing is read and no message is left.
  if (!g_folderBlock) return 0;
  std::string folder = findProgramIniFolder();
  // A missing file gives 0 with no message.
  if (folder.empty()) return 0;
  setAllFolders(folder.c_str());
  IniFile ini{programIniPath(), {}};
  // Stops at the first invalid value, keeping that message; debug and device keys are then not
  // read.
  if (!readPresentation(ini) || !readMainOptions(ini) || !readMainNet(ini)) return 0;
  readMainDebug(ini);
  readMainDevices(ini);
  return 1;
}

i32 app_ReadProjectIni(const char* folder) {
  // `folder` must end in a separator, since the name is appended directly.
  IniFile ini{std::string(folder) + PROJECT_INI_NAME, {}};
  // A project without its own file keeps the settings read so far.
  if (!plat::FileExists(ini.path.c_str())) return 1;
  // Language comes before paths and keyboard, so any later message uses the newly loaded library.
  if (!readPresentation(ini) || !readLanguage(ini) || !readPaths(ini) || !readProjectNet(ini) ||
      !readProjectOptions(ini) || !readKeyboard(ini))
    return 0;
  readPortSettings(ini);
  return 1;
}

void app_ReadCaptionTitle(char* buffer) {
  // `buffer` must hold 256 bytes.
  plat::GetProfileString("Presentation", "CaptionTitle", "", buffer, 256, programIniPath().c_str());
}

void app_WriteCaptionTitle(const char* text) {
  plat::WriteProfileString("Presentation", "CaptionTitle", text, programIniPath().c_str());
}

i32 app_ReadSimulateAcOption() {
  // Read on each call; a missing key gives 0.
  return plat::GetProfileInt("Debug", "SIMULATEAC", 0, programIniPath().c_str());
}
