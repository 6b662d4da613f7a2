#include "control/transfer/transfer_seams.h"

void net_WriteMailslot(const char*, const u8*, u32) {}
void net_SendToStation(const char*, const u8*, u32) {}
void net_FreeStationList() {}
const char* net_TeacherStationName() { return ""; }
void net_CloseTrace() {}
void net_Poll() {}

i16 g_dioItemSelection = -1;
u8 g_dioStartFlag = 0;
u8 g_dioTransferState = 0;
char g_dioTransferName[kDioTransferNameSize];

