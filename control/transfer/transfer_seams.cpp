#include "control/transfer/transfer_seams.h"

#include <cstdio>

i32 dnc_IsModeOn() { return 0; }
void dnc_Close() {}
void dio_CloseAll() {}
void net_WriteMailslot(const char*, const u8*, u32) {}
void net_SendToStation(const char*, const u8*, u32) {}
void net_FreeStationList() {}
const char* net_TeacherStationName() { return ""; }
void net_CloseTrace() {}
void dnc_Open() {}
u8 g_dncTraceSeen = 255;
void dnc_SetTrace(u8 on) { g_dncTraceSeen = on; }
void dnc_RunCycle() {}
void dio_RunCycle() {}
DioStandIn g_dioStandIn;
i32 dio_IsActive() { return g_dioStandIn.active; }
i32 dio_IsInput() { return g_dioStandIn.input; }
i32 dio_IsTransferKind(u8 kind) { return g_dioStandIn.kind == kind; }
i32 dio_IsReceivingToolData() { return g_dioStandIn.toolData; }
const char* dio_GetStatusText() { return g_dioStandIn.status; }
void dio_SetToolNumber(u16 number) { g_dioStandIn.toolNumber = number; }
void net_Poll() {}

u8 g_dioFlags = 0;
i16 g_dioItemSelection = -1;
void dio_Stop(u8) {}
void dio_ClearTransferName() { g_dioTransferName[0] = 0; }

u8 g_dioStartFlag = 0;
u8 g_dioTransferState = 0;
char g_dioTransferName[kDioTransferNameSize];
u8 g_dioStartModeSeen = 0;
char g_dioStartItemSeen[kDioTransferNameSize];
void dio_Start(u8 mode, const char* item) {
  g_dioStartModeSeen = mode;
  std::snprintf(g_dioStartItemSeen, sizeof g_dioStartItemSeen, "%s", item ? item : "");
}
