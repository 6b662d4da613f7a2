#include "control/transfer/transfer_seams.h"

i32 dnc_IsModeOn() { return 0; }
void dnc_Close() {}
void dio_CloseAll() {}
void net_WriteMailslot(const char*, const u8*, u32) {}
void net_SendToStation(const char*, const u8*, u32) {}
void net_FreeStationList() {}
const char* net_TeacherStationName() { return ""; }
void net_CloseTrace() {}
void dnc_Open() {}
void dnc_RunCycle() {}
void dio_RunCycle() {}
i32 dio_IsActive() { return 0; }
void net_Poll() {}
