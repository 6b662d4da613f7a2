// The bridge to the outside 3D view and simulation-host libraries.
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// 1 while both libraries are initialised.
extern u32 g_view3dActive;

// Starts the 3D view and the simulation host.
void v3d_Init();
// Ends the 3D view and the simulation host; nothing when they never started.
void v3d_Exit();
// The control cycle's 3D step while the view is active: the simulation
// host's heartbeat, then, when no position display is pending, the view's
// heartbeat and alarm poll.
void v3d_Heartbeat();
// Places the view window over its area after the main window changed size.
void v3d_MoveWindow();
// Window procedure of the class "Simulation".
plat::LRESULT v3d_WndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
