#include "control/transfer/classroom_seams.h"

#include "control/screen/screen_seams.h"

void net_ShowViewWindow() {}
void net_RequestRepaint() { g_repaintRequest = 1; }
void net_TransferCommand(const u8*, u32) {}
void net_OpenSendFilesDialog() {}
void net_OpenRequestFilesDialog(const char*) {}
bool net_OpenTakeOverDialog() { return false; }
bool net_ReceivingRequestedFiles() { return false; }
