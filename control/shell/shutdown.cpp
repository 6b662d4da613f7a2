/*
 * Shuts the program down. app_Shutdown shows any pending error message, then closes the main
 * window and runs every cleanup step in the fixed order of kCleanupSteps, but only on its first
 * full pass. Called while a control cycle is running (g_cycleDepth above 0), it only sets g_quit.
 * All window and message calls go through the replaceable g_shellUi table. Tests can watch each
 * step's name through g_cleanupStepHook and restore everything with app_ResetShutdownForTest.
 */
#include "control/shell/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/link_seams.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/nc_step.h"
#include "control/shell/text_libraries.h"
#include "control/shell/view3d.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/process.h"

namespace {

void noBeep() {}
void errorBoxToStderr(const char* text, const char* title) { std::fprintf(stderr, "%s: %s\n", title, text); }
void noWindow() {}
void noClass(const char*) {}

// Without a real window system there are no beeps or windows, and error boxes print as "title:
// text" on stderr.
constexpr ShellUi kDefaultUi = {noBeep, errorBoxToStderr, noWindow, noClass};

// Set before the cleanup starts, so a second or nested app_Shutdown only shows pending errors and
// returns.
bool s_cleanedUp = false;

struct CleanupStep {
  const char* name;
  void (*run)();
};

// The order in which a running program closes its subsystems.
constexpr CleanupStep kCleanupSteps[] = {
    {"app_UnregisterWindows", app_UnregisterWindows},
    {"v3d_Exit", v3d_Exit},
    {"ed_Close", ed_Close},
    {"sk_FreeControlDefinitions", sk_FreeControlDefinitions},
    {"kbd_ClearKeyboardPresentBit", kbd_ClearKeyboardPresentBit},
    {"kbd_CloseInputDevice", kbd_CloseInputDevice},
    {"dnc_Close", dnc_Close},
    {"dio_CloseAll", dio_CloseAll},
    {"app_ExitNcMainLoop", app_ExitNcMainLoop},
    {"gfx_FreeRing", gfx_FreeRing},
    {"scr_FreeFonts", scr_FreeFonts},
    {"app_FreeSplashTexts", app_FreeSplashTexts},
};

// Formats the common text with the control system name into a 256-byte buffer and unregisters the
// window class of that name.
void unregisterFormatted(u32 textNumber) {
  char name[256];
  txt_FormatLibraryText(g_textCommon, textNumber, 256, name, sizeof name, {g_controlSystemName});
  g_shellUi.unregisterClass(name);
}

}  // namespace

ShellUi g_shellUi = kDefaultUi;
u32 g_cycleDepth = 0;
void (*g_cleanupStepHook)(const char* step) = nullptr;

// The message is only stored in g_msgBuffer here; app_ShowPendingError displays it later, on the
// way out.
void app_QuitWithError(u32 textNumber, const char* text) {
  txt_FormatLibraryText(g_textLanguage, textNumber, FATAL_TEXT_SIZE, g_msgBuffer, MSG_BUFFER_SIZE, {text});
  g_quit = 1;
}

void app_FatalError(u32 textNumber, const char* text) { app_QuitWithError(textNumber, text); }

void app_ShowPendingError() {
  if (!g_msgBuffer[0]) return;
  // Emptied before the box opens: a cycle run by the box's own message loop
  // may leave a new message, and this one is shown only once.
  char message[MSG_BUFFER_SIZE];
  std::memcpy(message, g_msgBuffer, MSG_BUFFER_SIZE);
  g_msgBuffer[0] = 0;
  // Kept when no language library is loaded to supply the title text.
  char title[FATAL_TEXT_SIZE] = "ERROR !";
  if (g_textLanguage) txt_FormatLibraryText(g_textLanguage, TEXT_ERROR_TITLE, FATAL_TEXT_SIZE, title, sizeof title, {});
  g_shellUi.beep();
  g_shellUi.messageBox(message, title);
}

void app_Shutdown() {
  if (g_cycleDepth > 0) {
    g_quit = 1;
    return;
  }
  if (g_errorLogState != 0) g_errorLogState = 2;
  app_ShowPendingError();
  if (s_cleanedUp) return;
  s_cleanedUp = true;
  app_CloseMainWindow();
  app_CleanupSubsystems();
}

void app_CloseMainWindow() { g_shellUi.closeMainWindow(); }

void app_CleanupSubsystems() {
  for (const CleanupStep& step : kCleanupSteps) {
    // The hook gets the step's name before the step runs, so a test sees the order even when a
    // step fails.
    if (g_cleanupStepHook) g_cleanupStepHook(step.name);
    step.run();
  }
}

void app_UnregisterWindows() {
  app_ShowPendingError();
  // Only with a network state are the key history freed and four more classes unregistered: text 2
  // and three fixed names.
  if (g_netState != 0) {
    net_SayGoodbye();
    std::free(g_keyHistory);
    g_keyHistory = nullptr;
    unregisterFormatted(2);
    for (const char* name : {"STUDENT", "Control", "Key"}) g_shellUi.unregisterClass(name);
  }
  unregisterFormatted(1);
  g_shellUi.unregisterClass("Simulation");
  if (g_netTraceOn) net_CloseTrace();
}

void app_FreeLibraries() {
  app_ShowPendingError();
  app_UnloadLibraries();
}

void app_StartLauncher() {
  if (!g_controlSystemName[0] || !g_programFolder) return;
  // An argument vector: the folder and the option never pass through a shell.
  plat::StartProcess(std::string(g_programFolder) + "bin\\orlaunch.exe", {"/HL"});
}

void app_FreeSplashTexts() {
  // Each pointer is set to null after freeing, so a repeated call frees nothing twice.
  for (char*& text : g_startupRecord.texts) {
    std::free(text);
    text = nullptr;
  }
}

void app_ResetShutdownForTest() {
  g_shellUi = kDefaultUi;
  g_cycleDepth = 0;
  g_cleanupStepHook = nullptr;
  s_cleanedUp = false;
}
