#include "control/shell/view3d.h"

// The 3D view libraries are not built yet: nothing starts, so nothing runs
// or ends.
u32 g_view3dActive = 0;

void v3d_Init() {}
void v3d_Exit() {}
void v3d_Heartbeat() {}
void v3d_MoveWindow() {}
plat::LRESULT v3d_WndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}
