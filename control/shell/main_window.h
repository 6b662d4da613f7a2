// The control cycle, the main loop that runs it and the main control window:
// its window procedure, timers, aspect rule and fonts, and the hold copy of
// the display-update bits that a page refresh defers.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

constexpr u32 CMD_START_MAIN_LOOP = 40001;
constexpr u32 TIMER_CYCLE = 1;  // 1 ms: one control cycle
constexpr u32 TIMER_BLINK = 2;  // 250 ms: blinking fields
constexpr u32 TIMER_NET_ACK = 3;
constexpr u32 TEXT_NO_TIMER = 44;

extern plat::HWND g_hwndMain;
extern u8 g_closeAllowed;
extern u8 g_mainNotDrawn;  // set by WM_CREATE, cleared by the menu engine after its first page
constexpr u32 kHoldWords = 12;
extern u16 g_changeHold[kChannelCount][kHoldWords];  // one hold copy per channel

void app_RunMainLoop();
void app_RunCycle();
plat::LRESULT app_MainWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
void app_SetCloseAllowed(u8 flag);
void app_RecreateFonts();

// The aspect rule as a decision, so that it can be checked without windows.
struct AspectInput {
  i32 w, h;            // new client size
  i32 prevW, prevH;    // outer size at the last WM_PAINT
  i32 curW, curH;      // current outer size
  bool minimised, maximised;
};
enum class AspectAction : u8 { None, TakeSize, Resize };
struct AspectResult {
  AspectAction action;
  i32 outerW, outerH;  // for Resize
};
// `widthLeads` persists between calls.
AspectResult app_DecideAspect(const AspectInput& in, u8& widthLeads);
void app_KeepAspectRatio(plat::HWND hwnd, i32 w, i32 h, i32 prevW, i32 prevH);
// WM_GETMINMAXINFO: maximised and largest outer size, frame and caption off
// the screen.
void app_LimitMainWindowSize(plat::MINMAXINFO* info);
// Outer size of a 400 x 300 client area corrected by the display aspect.
void app_SmallWindowSize(i32& outerW, i32& outerH);
void app_SetSmallWindowSize(plat::HWND hwnd, i32 x, i32 y);

void app_DeferChannelChanges(u8 channel);
void app_RestoreDeferredChanges(u8 channel);

// The start state of the window bookkeeping (start-up and tests).
void app_ResetMainWindowState();
// Tests: also the hold copies.
void app_ResetMainWindowForTest();
