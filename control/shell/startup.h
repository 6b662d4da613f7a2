// Program start-up: the entry point, the command line, the control-system
// list, the display metrics, the initialisation of the chosen control
// system, the window classes, the main window and the two start-up threads.
#pragma once
#include <string>

#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// ---- Control-system list ------------------------------------------------------
constexpr u32 CS_NAME_SIZE = 33;
constexpr u32 CS_FOLDER_SIZE = 147;
constexpr u32 CS_FOLDER_MAX = 128;
constexpr u32 CS_MAX_ENTRIES = 14;

struct ControlSystemEntry {
  char name[CS_NAME_SIZE];
  char folder[CS_FOLDER_SIZE];
};
static_assert(sizeof(ControlSystemEntry) == 180);

struct ControlSystemList {
  ControlSystemEntry entries[CS_MAX_ENTRIES];
  i32 chosen;
  i32 count;
};
static_assert(sizeof(ControlSystemList) == 2528);

extern ControlSystemList* g_controlSystems;

// ---- Display metrics ------------------------------------------------------------
extern i32 g_screenWidth;
extern i32 g_screenHeight;
extern i32 g_aspectX;
extern i32 g_aspectY;
extern i32 g_aspectXY;  // the diagonal of a pixel
extern i32 g_frameWidth;
extern i32 g_frameHeight;
extern i32 g_borderWidth;
extern i32 g_borderHeight;
extern i32 g_captionHeight;

// Language texts of start-up failures.
constexpr u32 TEXT_NO_MAIN_WINDOW = 39;
constexpr u32 TEXT_NO_CLASS = 43;
constexpr u32 TEXT_OS_VERSION = 45;
constexpr u32 TEXT_NO_KEY_HISTORY = 53;
constexpr u32 TEXT_NO_KEY_ICONS = 77;

// The entry point; 1 after a normal run, 0 when start-up failed.
i32 app_WinMain(int argc, char** argv);

// The name after the first "/S:" (else "/s:") up to the end of the line.
void app_ParseCommandLine(const char* commandLine);
// Filled from KAMEX32.INI of the program folder; 1 with two or more entries.
i32 app_ReadControlSystemList();
void app_GetControlSystemName(char* text, size_t size);
void app_SelectControlSystem();
void app_ReadDisplayMetrics();
i32 app_CheckOsVersion();
i32 app_ActivateRunningInstance();
void app_Init();
i32 app_RegisterWindowClasses();
// Classroom mode: the key icons, the announcement and the empty key
// history (u16 key 0xFFFF, two empty labels per entry); 0 with text 77
// without the icons, 53 when the history cannot be allocated.
i32 app_InitClassroom();
constexpr u32 KEY_HISTORY_ENTRY_SIZE = 20;
plat::HWND app_CreateMainWindow();
// Client size of the main window for a screen `screenWidth` wide.
void app_MainClientSize(i32 screenWidth, i32& w, i32& h);

// The splash record and its two threads.
void app_PrepareSplash(plat::HWND mainWindow);
// Starts the splash and the start-up thread; false when either cannot run.
bool app_StartStartupThreads();
// The end of the program: releases a start-up thread that still waits for
// its event and waits for both threads to end. Nothing else waits for them.
void app_JoinStartupThreads();

// Window-system calls of the shut-down, through the GUI layer.
void app_InstallShellUi();

// Tests: start-up state back to the start (list freed).
void app_ResetStartupForTest();
