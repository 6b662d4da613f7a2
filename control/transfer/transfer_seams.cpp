#include "control/transfer/transfer_seams.h"

i32 dnc_IsModeOn() { return 0; }
void dnc_Close() {}
void net_WriteMailslot(const char*, const u8*, u32) {}
void net_SendToStation(const char*, const u8*, u32) {}
void net_FreeStationList() {}
const char* net_TeacherStationName() { return ""; }
void net_CloseTrace() {}
void dnc_Open() {}
u8 g_dncTraceSeen = 255;
void dnc_SetTrace(u8 on) { g_dncTraceSeen = on; }
u8 g_dncReopenRequested = 0;
void dnc_RequestReopen() { g_dncReopenRequested = 1; }
void dnc_RunCycle() {}
void net_Poll() {}

i16 g_dioItemSelection = -1;
u8 g_dioStartFlag = 0;
u8 g_dioTransferState = 0;
char g_dioTransferName[kDioTransferNameSize];

