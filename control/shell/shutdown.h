// Fatal errors and the end of the program: the pending message, the order in
// which the subsystems are closed, the libraries and the launcher.
#pragma once
#include "platform/sys/types.h"

// Window-system calls of the shut-down. The GUI layer installs the real ones;
// until then a message box goes to stderr and the rest does nothing.
struct ShellUi {
  void (*beep)();
  void (*messageBox)(const char* text, const char* title);
  // WM_CLOSE to the classroom frame window or the main control window, when
  // that window exists.
  void (*closeMainWindow)();
  void (*unregisterClass)(const char* className);
};
extern ShellUi g_shellUi;

// Nesting depth of the control cycle; app_RunCycle counts itself in and out.
// A shut-down asked for inside a cycle only sets g_quit: the records are
// freed once, by the outermost loop, never under a running cycle step.
extern u32 g_cycleDepth;

constexpr u32 TEXT_ERROR_TITLE = 58;
constexpr u32 FATAL_TEXT_SIZE = 128;

// Text n of the language library formatted with `text` into g_msgBuffer;
// sets g_quit. The caller returns at once.
void app_QuitWithError(u32 textNumber, const char* text);
void app_FatalError(u32 textNumber, const char* text);

// Shows a pending message once (beep, error box) and empties it.
void app_ShowPendingError();

void app_Shutdown();
void app_CloseMainWindow();
void app_CleanupSubsystems();
void app_UnregisterWindows();
void app_FreeLibraries();
void app_StartLauncher();
void app_FreeSplashTexts();

// Tests: called with the name of each clean-up step before it runs.
extern void (*g_cleanupStepHook)(const char* step);
// Tests: shut-down state and window calls back to the start.
void app_ResetShutdownForTest();
