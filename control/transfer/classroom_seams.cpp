#include "control/transfer/classroom_seams.h"

#include "control/screen/screen_seams.h"

void net_RedrawStationPage() {}
void net_StationLeft(const char*) {}
void net_EnableSendText(bool) {}
void net_SetPanelStatus(u32) {}
void net_AllowTakeOver() {}
void net_ShowViewWindow() {}
void net_RequestRepaint() { g_repaintRequest = 1; }
void net_KeyCommand(u8) {}
void net_KeyMessage(const u8*, u32) {}
void net_TextCommand(const u8*, u32) {}
void net_ShowNextText() {}
void net_TransferCommand(const u8*, u32) {}
plat::LRESULT net_TeacherPanelWndProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefMDIChildProc(h, m, w, l);
}
plat::LRESULT net_StationPanelWndProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefMDIChildProc(h, m, w, l);
}
plat::LRESULT net_KeyHistoryWndProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefMDIChildProc(h, m, w, l);
}
i32 net_LoadKeyIcons() { return 1; }
void net_PanelStartNormalMode() {}
