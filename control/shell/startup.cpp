/*
 * Runs the program from its entry point to its end. app_WinMain starts the GUI layer and installs
 * the shut-down window calls. runProgram then loads the resource and language libraries, reads the
 * command line and the main INI, and ends this copy when another one already runs. It opens the
 * classroom mailslot when g_netState is set, reads the display metrics and picks a control system.
 * Picking reads the [CONTROLSYSTEMS] list into a calloc'd g_controlSystems, sets the folders and
 * calls app_Init, which reads the project INI files, opens the NC loop, DNC, editor and input
 * device, creates the main window and starts the splash threads. A failure before app_Init ends
 * through endStart; a failure inside it ends through cleanUpStart or app_UnregisterWindows.
 */
#include "control/shell/startup.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "control/link/link_seams.h"
#include "control/nc/line_reader.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/ini_files.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "control/shell/single_instance.h"
#include "control/shell/text_libraries.h"
#include "control/shell/view3d.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/transfer_seams.h"
#include "platform/gui/gdi.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

using namespace plat;

// Null until app_SelectControlSystem allocates it; freeControlSystemList sets it back to null,
// which app_GetControlSystemName reads as no list.
ControlSystemList* g_controlSystems = nullptr;

// Zero until app_ReadDisplayMetrics fills them; app_CreateMainWindow sizes and centres the main
// window from them.
i32 g_screenWidth = 0;
i32 g_screenHeight = 0;
i32 g_aspectX = 1;
i32 g_aspectY = 1;
i32 g_aspectXY = 1;
i32 g_frameWidth = 0;
i32 g_frameHeight = 0;
i32 g_borderWidth = 0;
i32 g_borderHeight = 0;
i32 g_captionHeight = 0;

namespace {

// Longest INI line taken per read; the buffer in app_ReadControlSystemList has one more byte for
// the terminator.
constexpr i32 kListLineMax = 255;
// Pause before app_Init, used only when g_scanKeyboard is set.
constexpr u32 kScanKeyboardWaitMs = 500;

void freeControlSystemList() {
  std::free(g_controlSystems);
  g_controlSystems = nullptr;
}

// "End" of a failed start: show the message, free the libraries.
i32 endStart() {
  app_FreeLibraries();
  net_CloseMailslot();
  freeControlSystemList();
  app_FreeFolderBlock();
  // 0 is the failed-start result that runProgram and app_WinMain pass on.
  return 0;
}

// argv[0] is skipped and the rest joined with single spaces, e.g. {"prog", "/S:Mill", "x"} gives
// "/S:Mill x".
std::string joinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// Case-insensitive only on the line's side: `what` must already be upper case to match.
bool upperContains(const char* line, const char* what) {
  std::string upper(line);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(what) != std::string::npos;
}

// One line of the [CONTROLSYSTEMS] section; false when the list ends here.
bool addControlSystem(ControlSystemList& list, const char* line) {
  // 1.
  while (*line && static_cast<u8>(*line) < '!') ++line;
  // A blank or whitespace-only line, that is one whose characters are all below '!', is skipped
  // and the list goes on.
  if (!*line) return true;
  // 2.
  if (*line != '"' || list.count >= static_cast<i32>(CS_MAX_ENTRIES)) return false;
  // 3.
  const char* equals = std::strchr(line, '=');
  // A quoted line without '=' is skipped and the list goes on.
  if (!equals) return true;
  // 4.
  ControlSystemEntry& e = list.entries[list.count++];
  // The entry is zeroed first, so the name and folder stay terminated: the copies below take at
  // most CS_NAME_SIZE - 1 and CS_FOLDER_MAX (128 of 147) bytes.
  std::memset(&e, 0, sizeof e);
  const char* nameStart = line + 1;
  // The name ends at a closing quote before '='; without one it runs up to '='.
  const char* nameEnd = static_cast<const char*>(std::memchr(nameStart, '"', static_cast<size_t>(equals - nameStart)));
  if (!nameEnd) nameEnd = equals;
  std::memcpy(e.name, nameStart, std::min<size_t>(static_cast<size_t>(nameEnd - nameStart), CS_NAME_SIZE - 1));
  const char* value = equals + 1;
  while (*value == ' ') ++value;
  // The value runs up to CR or LF, at most 128 bytes.
  size_t length = std::min<size_t>(std::strcspn(value, "\r\n"), CS_FOLDER_MAX);
  std::memcpy(e.folder, value, length);
  // Everything from the last comma on is cut and the rest upper-cased, e.g. `"Mill" = mill\a,3`
  // gives the folder "MILL\A".
  if (char* comma = std::strrchr(e.folder, ',')) *comma = 0;
  for (char* c = e.folder; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return true;
}

// Exchange sort by name, ignoring case; the list holds at most CS_MAX_ENTRIES entries.
void sortControlSystems(ControlSystemList& list) {
  for (i32 i = 0; i < list.count; ++i)
    for (i32 j = i + 1; j < list.count; ++j)
      if (strcasecmp(list.entries[j].name, list.entries[i].name) < 0) std::swap(list.entries[i], list.entries[j]);
}

// Precondition: g_controlSystems is allocated and chosen indexes an entry. Every folder first goes
// back to the program folder; only the project folder then gets the entry's folder appended.
void setControlSystemFolders() {
  const ControlSystemEntry& e = g_controlSystems->entries[g_controlSystems->chosen];
  std::string programFolder = g_programFolder;
  for (char* f : {g_projectDir, g_settingDir, g_programDir, g_machineDir, g_importDir, g_view3dDir})
    (void)app_SetFolder(f, programFolder.c_str());
  // A folder that would not fit leaves the project folder at the program folder.
  (void)app_JoinPath(g_projectDir, e.folder);
  std::memcpy(g_controlSystemFolderText, e.folder, sizeof g_controlSystemFolderText - 1);
}

// The wait loop subtracts unsigned tick counts, so a tick counter that wraps during the 500 ms
// still ends it on time.
void startControlSystem() {
  SetCursor(LoadCursor(IDC_WAIT));
  if (g_scanKeyboard) {
    const u32 start = GetTickCount();
    while (GetTickCount() - start < kScanKeyboardWaitMs) Sleep(1);
  }
  app_Init();
}

// Start-up failed after the NC part started: close what was opened.
void cleanUpStart() {
  // Every caller in app_Init uses it as `return cleanUpStart()`, so no later start step runs after
  // it.
  app_CleanupSubsystems();
  g_quit = 0;
}

// Fills g_msgBuffer, the pending message that app_ShowPendingError shows later.
void languageTextMessage(u32 number) { txt_LanguageText(number, g_msgBuffer, MSG_BUFFER_SIZE); }

// Every class redraws on resizing and gets the stock black background; extraStyle adds CS_OWNDC
// for the simulation class.
bool registerClass(const char* name, WNDPROC proc, u32 extraStyle) {
  WNDCLASS cls;
  cls.style = CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW | extraStyle;
  cls.wndProc = proc;
  cls.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  cls.className = name;
  return RegisterClass(cls);
}

// PeekMessage does not block, so the loop polls; it ends when g_hwndMain is cleared or WM_QUIT
// arrives.
void pumpUntilMainWindowEnds() {
  MSG msg;
  while (g_hwndMain) {
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_QUIT) break;
    DispatchMessage(&msg);
  }
}

// Failures before the folder block exists free only the libraries; from step 6 on, endStart also
// frees the mailslot, the list and the folder block.
i32 runProgram(int argc, char** argv) {
  // 2.
  if (!app_LoadResourceLibrary()) {
    app_ShowPendingError();
    return 0;
  }
  // 3.
  if (!app_LoadLanguageLibrary("EN", false) && !app_LoadLanguageLibrary("DT", true)) {
    app_FreeLibraries();
    return 0;
  }
  // 4.
  app_ParseCommandLine(joinArguments(argc, argv).c_str());
  // 5.
  if (!app_AllocFolderBlock()) {
    app_FreeLibraries();
    return 0;
  }
  // 6.-7.
  if (!app_ReadMainIni() || app_ActivateRunningInstance()) return endStart();
  // 8.
  app_WriteCaptionTitle("");
  // 9. The platform's mailslot layer is the network library (step 11).
  // 10.
  if (!app_CheckOsVersion()) return endStart();
  // 11. Classroom mode: the workgroup, the station name and the own mailslot.
  u32 netFailure = 0;
  // The mailslot is opened only in classroom mode; on failure netFailure holds the language text
  // number to show.
  if (g_netState != 0 && !net_OpenMailslot(netFailure)) {
    languageTextMessage(netFailure);
    return endStart();
  }
  // 12.
  app_ReadDisplayMetrics();
  // 13.
  app_SelectControlSystem();
  // 14.
  v3d_Init();
  // 15.
  pumpUntilMainWindowEnds();
  // 16.
  app_JoinStartupThreads();
  // The start-up threads are joined before anything else is torn down, and the single-instance
  // name is released before app_StartLauncher runs.
  app_FreeLibraries();
  net_CloseMailslot();
  si_Release();
  app_StartLauncher();
  freeControlSystemList();
  app_FreeFolderBlock();
  return 1;
}

}  // namespace

// The message buffer, g_quit and the startup record are reset before anything runs; ExitGui
// follows runProgram whatever it returns.
i32 app_WinMain(int argc, char** argv) {
  // 1.
  g_msgBuffer[0] = 0;
  g_quit = 0;
  g_startupRecord = StartupRecord{};
  if (!InitGui(argc, argv)) return 0;
  // Installed right after the GUI starts, so a failure from here on gets a real message box
  // instead of stderr.
  app_InstallShellUi();
  i32 result = runProgram(argc, argv);
  ExitGui();
  return result;
}

// The name is emptied first, so a command line without a marker leaves none. "/S:" is searched
// before "/s:"; e.g. "-x /S:Lathe 2" gives "Lathe 2".
void app_ParseCommandLine(const char* commandLine) {
  g_controlSystemName[0] = 0;
  const char* marker = std::strstr(commandLine, "/S:");
  if (!marker) marker = std::strstr(commandLine, "/s:");
  if (!marker) return;
  // Only names of up to 32 characters can match; a longer rest is cut safely.
  std::strncpy(g_controlSystemName, marker + 3, CONTROL_SYSTEM_NAME_SIZE - 1);
  g_controlSystemName[CONTROL_SYSTEM_NAME_SIZE - 1] = 0;
}

// Precondition: g_controlSystems is allocated. Lines before a [CONTROLSYSTEMS] header, matched in
// any case, are skipped; after it, entries are added until addControlSystem returns false or the
// file ends.
i32 app_ReadControlSystemList() {
  ControlSystemList& list = *g_controlSystems;
  list.count = list.chosen = 0;
  int file = prg_OpenTextFile((std::string(g_programFolder) + PROGRAM_INI_NAME).c_str());
  if (file < 0) return 0;
  char line[kListLineMax + 1];
  bool inSection = false;
  while (prg_ReadTextLine(line, kListLineMax, file) > 0) {
    if (!inSection) {
      inSection = upperContains(line, "[CONTROLSYSTEMS]");
      continue;
    }
    if (!addControlSystem(list, line)) break;
  }
  prg_CloseTextFile(file);
  // With one entry, count stays 1 and the entry stays unsorted in the list; only the result is 0.
  if (list.count < 2) return 0;
  sortControlSystems(list);
  return 1;
}

// A size of 0 leaves `text` untouched; with no list or an empty one it becomes "".
void app_GetControlSystemName(char* text, size_t size) {
  if (size == 0) return;
  text[0] = 0;
  if (!g_controlSystems || g_controlSystems->count == 0) return;
  std::strncpy(text, g_controlSystems->entries[g_controlSystems->chosen].name, size - 1);
  text[size - 1] = 0;
}

// The list is read even when no name was given, so app_GetControlSystemName can still report the
// entry.
void app_SelectControlSystem() {
  // 1.
  g_controlSystems = static_cast<ControlSystemList*>(std::calloc(1, sizeof(ControlSystemList)));
  if (!g_controlSystems) return;
  (void)app_ReadControlSystemList();
  if (!g_controlSystemName[0]) {
    // 2. Without a name the NC part starts and the program ends again.
    g_quit = 1;
  } else {
    // 3.
    i32 found = -1;
    for (i32 i = 0; i < g_controlSystems->count && found < 0; ++i)
      if (std::strcmp(g_controlSystems->entries[i].name, g_controlSystemName) == 0) found = i;
    // An unknown name leaves chosen at 0 and starts no control system.
    if (found < 0) return;
    g_controlSystems->chosen = found;
  }
  // 4.
  setControlSystemFolders();
  // 5.
  startControlSystem();
}

// The caption height excludes one border, e.g. SM_CYCAPTION 20 and SM_CYBORDER 1 give 19.
void app_ReadDisplayMetrics() {
  HDC dc = GetDC(nullptr);
  g_screenWidth = GetDeviceCaps(dc, HORZRES);
  g_screenHeight = GetDeviceCaps(dc, VERTRES);
  g_aspectX = GetDeviceCaps(dc, ASPECTX);
  g_aspectY = GetDeviceCaps(dc, ASPECTY);
  g_aspectXY = GetDeviceCaps(dc, ASPECTXY);
  ReleaseDC(nullptr, dc);
  g_frameWidth = GetSystemMetrics(SM_CXFRAME);
  g_frameHeight = GetSystemMetrics(SM_CYFRAME);
  g_borderWidth = GetSystemMetrics(SM_CXBORDER);
  g_borderHeight = GetSystemMetrics(SM_CYBORDER);
  g_captionHeight = GetSystemMetrics(SM_CYCAPTION) - g_borderHeight;
}

i32 app_CheckOsVersion() {
  // Linux takes the place of the NT family.
  g_isWindowsNt = 1;
  g_isWindows2000 = 1;
  g_isWindows98 = 0;
  return 1;
}

// 1 when another process holds the name: this copy asks it to the front, ignores whether the
// request went out, and runProgram ends through endStart.
i32 app_ActivateRunningInstance() {
  if (si_Claim(g_programFolder)) return 0;
  (void)si_RequestActivation(g_programFolder);
  return 1;
}

void app_Init() {
  // 1.
  app_ResetProjectSettings();
  app_ResetMainWindowState();
  // 2.
  if (g_errorLogState == 2) g_errorLogState = 1;
  // 3.
  std::memcpy(g_settingDir, g_projectDir, FOLDER_PATH_SIZE);
  // 4. The setting folder's copy overrides the project folder's values.
  if (!app_ReadProjectIni(g_projectDir) ||
      (std::strcmp(g_settingDir, g_projectDir) != 0 && !app_ReadProjectIni(g_settingDir)) ||
      !app_RegisterWindowClasses()) {
    // 5. as 4.
    app_UnregisterWindows();
    return;
  }
  // 6.
  app_InitNcMainLoop();
  // Each g_quit check stops the start after a step that set it; no later step runs.
  if (g_quit) return cleanUpStart();
  // 7.
  gfx_InitPlane();
  // The DNC settings are copied into g_dnc before dnc_Open reads them.
  g_dnc.portNumber = g_dncPort;
  g_dnc.reducedAscii = g_dncReducedAscii;
  g_dnc.traceWanted = g_dncTraceOn;
  dnc_Open();
  if (g_quit) return cleanUpStart();
  // 8.
  if (g_aset && g_language[0]) std::memcpy(g_aset->languageCode(), g_language, sizeof g_language);
  // 9.
  if (!ed_Init() || !scr_LoadScreenDefinition() || !sk_LoadControlDefinitions()) return cleanUpStart();
  // 10. Nothing to do: the GUI layer reports the keypad as with NumLock off.
  // 11.
  kbd_SetInputDeviceType(g_inputDeviceType);
  kbd_OpenInputDevice();
  if (g_quit) return cleanUpStart();
  // 12. In classroom mode the frame creates the main window as its child.
  if (g_netState != 0) {
    if (!app_InitClassroom()) return cleanUpStart();
    // A frame that cannot be created clears g_hwndMain, so the check below reports the missing
    // main window.
    if (!app_CreateFrameWindow(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN)) g_hwndMain = nullptr;
  } else {
    g_hwndMain = app_CreateMainWindow();
  }
  if (!g_hwndMain) {
    languageTextMessage(TEXT_NO_MAIN_WINDOW);
    return cleanUpStart();
  }
  // 13.
  app_PrepareSplash(g_hwndMain);
  // Threads that cannot start end the program through app_Shutdown rather than cleanUpStart.
  if (!app_StartStartupThreads()) app_Shutdown();
}

// Each history entry is KEY_HISTORY_ENTRY_SIZE bytes: zeroed, with the u16 key 0xFFFF first.
i32 app_InitClassroom() {
  if (!net_LoadKeyIcons()) {
    languageTextMessage(TEXT_NO_KEY_ICONS);
    return 0;
  }
  net_Init();
  // Widened to size_t before the multiply so the u32 count cannot overflow; with a count of 0,
  // malloc may return null and the start then fails with text 53.
  g_keyHistory = static_cast<u8*>(std::malloc(size_t{g_keyFifoSize} * KEY_HISTORY_ENTRY_SIZE));
  if (!g_keyHistory) {
    languageTextMessage(TEXT_NO_KEY_HISTORY);
    return 0;
  }
  for (u32 i = 0; i < g_keyFifoSize; ++i) {
    u8* entry = g_keyHistory + i * KEY_HISTORY_ENTRY_SIZE;
    std::memset(entry, 0, KEY_HISTORY_ENTRY_SIZE);
    // 0xFFFF has the same bytes in either byte order.
    plat::PutU16(entry, 0xFFFF);
  }
  return 1;
}

i32 app_RegisterWindowClasses() {
  char name[256];
  app_FormatWindowName(name, sizeof name);
  // Both classes must register; the classroom classes are registered only when g_netState is set.
  if (!registerClass(name, app_MainWndProc, 0) || !registerClass("Simulation", v3d_WndProc, CS_OWNDC)) {
    languageTextMessage(TEXT_NO_CLASS);
    return 0;
  }
  return g_netState == 0 || app_RegisterClassroomClasses();
}

// Screens up to 640 wide get 600x450, wider ones 640x480.
void app_MainClientSize(i32 screenWidth, i32& w, i32& h) {
  const bool small = screenWidth <= 640;
  w = small ? 600 : 640;
  h = small ? 450 : 480;
}

HWND app_CreateMainWindow() {
  char name[256];
  app_FormatWindowName(name, sizeof name);
  i32 w, h;
  app_MainClientSize(g_screenWidth, w, h);
  // Centred as if 640x480 whatever the client size; the outer size adds two frames and a caption,
  // e.g. 1024x768, frame 4, caption 19 gives x 192, y 144, 648 by 507.
  return CreateWindow(name, name, WS_OVERLAPPEDWINDOW, (g_screenWidth - 640) / 2, (g_screenHeight - 480) / 2,
                      w + 2 * g_frameWidth, h + g_captionHeight + 2 * g_frameHeight, nullptr, nullptr);
}

void app_InstallShellUi() {
  g_shellUi.beep = [] {};
  g_shellUi.messageBox = [](const char* text, const char* title) {
    MessageBox(nullptr, text, title, MB_OK | MB_ICONHAND);
  };
  // Classroom mode closes the frame, otherwise the main window; the message is sent only to an
  // existing window.
  g_shellUi.closeMainWindow = [] {
    HWND window = g_netState != 0 ? g_hwndFrame : g_hwndMain;
    if (IsWindow(window)) SendMessage(window, WM_CLOSE, 0, 0);
  };
  g_shellUi.unregisterClass = [](const char* name) { UnregisterClass(name); };
}

// Resets the display metrics to their initial values and frees the list.
void app_ResetStartupForTest() {
  freeControlSystemList();
  g_screenWidth = g_screenHeight = 0;
  g_aspectX = g_aspectY = g_aspectXY = 1;
  g_frameWidth = g_frameHeight = g_borderWidth = g_borderHeight = g_captionHeight = 0;
}
