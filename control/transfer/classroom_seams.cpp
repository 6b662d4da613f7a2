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
