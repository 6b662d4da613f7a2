// The bridge to the outside 3D view and simulation-host libraries. Both are
// loaded by name from the program folder; when either is missing or fails to
// start, the view stays inactive and the control runs without it.
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// 1 while both libraries are initialised; every operation below does nothing
// while it is 0.
extern u32 g_view3dActive;
extern void* g_view3dHandle;
extern void* g_simHostHandle;
extern i32 g_view3dVersion;         // -3 until read
extern plat::HWND g_view3dWindow;   // the "Simulation" child window, null when closed
extern u8 g_view3dWindowOpen;       // 1 while that window exists
// Set when the operator's menus closed the window in family 0x10.
extern i32 g_view3dClosedByMenu;
extern i16 g_view3dArea[4];         // x, y, width, height on the 640 x 480 grid
extern u8 g_view3dAreaKnown;
extern u8 g_view3dShown;
extern u8 g_view3dToolSetting;      // tool-holder count of the view

// Starts the 3D view and the simulation host; a running view is ended first.
void v3d_Init();
// Ends the 3D view and the simulation host; nothing when they never started.
void v3d_Exit();
// Open and show the view for a channel with (mill) or without a Y axis;
// 1, or 0 while the view is not active.
i32 v3d_OpenMillView();
i32 v3d_OpenTurnView();
void v3d_SetViewOptionByte(u8 value);
i32 v3d_SendViewOptionCommand(u8 value);
void v3d_SetLogging();
void v3d_CheckViewIni();
// The control cycle's 3D step while the view is active: the simulation
// host's heartbeat, then, unless tool and feed values wait to be shown, the
// view's heartbeat and its alarm, raised as a program alarm of channel 0.
void v3d_Heartbeat();
// Closes, repaints, hides or shows the view window when it exists.
void v3d_CloseViewWindow();
void v3d_RepaintViewWindow();
void v3d_ShowViewWindow(bool show);
// Places the view window over its area after the main window changed size.
void v3d_MoveWindow();
void v3d_BlankWindow();
// Window procedure of the class "Simulation".
plat::LRESULT v3d_WndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
// Field opcode 101 of a page, with its four i16 operands (x, y, width,
// height on the 640 x 480 grid): the first page places and opens the view;
// then the tool radius and the cursor keys go to it.
void v3d_UpdateViewArea(const u8* operands);
// Hooks of the operator functions 42, 44 and 46; only 46 on acts, and only
// with view option B103 set.
void v3d_OnFunction42();
void v3d_OnFunction44();
void v3d_OnFunction46Off();
void v3d_OnFunction46On();
// Given to the simulation host: request 1 passes a drawing command to the
// view, request 2 asks whether the view's simulation is busy.
i32 v3d_SimHostCallback(i32 request, i32 value, i32 length, void* data);
// The view library's tool-holder and tool-catalogue functions, for the
// tool-holder pages (always with g_view3dHandle). Each gives 0 (refused, no
// such tool) while the library is not loaded.
i32 devov_SetTool(void* handle, u16 holder, i32 tool);
i32 devov_SetAWZ(void* handle, u16 holder, i32 value);
i32 devov_SetVertical(void* handle, u16 holder, i32 value);
i32 devov_GetToolName(void* handle, i32 tool, char* name, i32 size);
i32 devov_GetAttributes(void* handle, const char* toolName);
i32 devov_GetNextAttribute(void* handle, char* name, i32 nameSize, char* value, i32 valueSize);
// Back to the state after program start (tests).
void v3d_Reset();
