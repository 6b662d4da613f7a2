#include "control/transfer/transfer_seams.h"

#include <cstdio>
#include <cstring>

#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/serial.h"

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
u8 g_dncReopenRequested = 0;
void dnc_RequestReopen() { g_dncReopenRequested = 1; }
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

u8 g_comOwner[kComPortCount] = {};

namespace {
u32 s_comErrorFlag = 0;

// The serial line of the data-I/O device: 0 or 1, -1 for any other device.
int serialLine() {
  if (!g_aset) return -1;
  const u8 device = g_aset->transferDevice();
  return device == '1' || device == '2' ? device - '1' : -1;
}
}  // namespace

void dio_ReportComError(u32 errorBits) {
  if (errorBits & plat::SERIAL_ERROR_OVERRUN)
    alm_SetMessage(20);
  else if (errorBits & plat::SERIAL_ERROR_PARITY)
    alm_SetMessage(21);
  else if (errorBits & plat::SERIAL_ERROR_FRAMING)
    alm_SetMessage(22);
  else
    alm_SetMessage(23);
  s_comErrorFlag = 1;
}
u32 dio_GetComErrorFlag() { return s_comErrorFlag; }
void dio_ClearComErrorFlag() { s_comErrorFlag = 0; }

u8 dio_GetDeviceLetter() { return g_aset ? g_aset->transferDevice() : 0; }
u16 dio_GetBaudRate() { return serialLine() < 0 ? 0xFFFF : g_aset->serialBaud(serialLine()); }
u8 dio_GetDataBits() { return serialLine() < 0 ? 255 : g_aset->serialDataBits(serialLine()); }
u8 dio_GetStopBits() { return serialLine() < 0 ? 255 : g_aset->serialStopBits(serialLine()); }
u8 dio_GetParity() { return serialLine() < 0 ? 255 : g_aset->serialParity(serialLine()); }
i32 dio_GetTransmitControl() { return g_transmitControl; }

void dio_ResetPortsForTest() {
  std::memset(g_comOwner, 0, sizeof g_comOwner);
  s_comErrorFlag = 0;
}
