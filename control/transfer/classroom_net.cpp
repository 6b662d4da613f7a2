#include "control/transfer/classroom_net.h"

#include <cstring>

#include "control/shell/app_globals.h"
#include "platform/sys/bytes.h"
#include "platform/sys/mailslot.h"

plat::Mailslot* g_netMailslot = nullptr;
char g_netTeacherName[NET_STATION_NAME_SIZE];
u8 g_netUnlocked = 1;
u8 g_netRegistered = 0;
u8 g_netPollCount = 0;
u8 g_netLocalWork = 1;
u8 g_netDialogDepth = 0;
u16 g_netKeyFifoSize = 50;
u32 g_netDroppedCount = 0;

u8 NetReader::byte() {
  if (!ok || at + 1 > length) return ok = false, 0;
  return data[at++];
}

u16 NetReader::word() {
  if (!ok || at + 2 > length) return ok = false, 0;
  at += 2;
  return plat::GetU16(data + at - 2);
}

u32 NetReader::dword() {
  if (!ok || at + 4 > length) return ok = false, 0;
  at += 4;
  return plat::GetU32(data + at - 4);
}

const char* NetReader::text() {
  const void* end = ok && at < length ? std::memchr(data + at, 0, length - at) : nullptr;
  if (!end) return ok = false, "";
  const char* t = reinterpret_cast<const char*>(data + at);
  at = static_cast<u32>(static_cast<const u8*>(end) - data) + 1;
  return t;
}

i32 net_WriteMailslot(const char* mailslotPath, const u8* buffer, u32 length) {
  return g_netMailslot && g_netMailslot->Write(mailslotPath, buffer, length) ? 1 : 0;
}

i32 net_SendToStation(const char* stationName, const u8* buffer, u32 length) {
  const std::string path = std::string("\\\\") + stationName + "\\MAILSLOT\\" + g_mailslotName;
  if (path.size() > 259) return 0;
  return net_WriteMailslot(path.c_str(), buffer, length);
}

i32 net_OpenMailslot(u32& fatalText) {
  fatalText = 37;
  return 0;
}
void net_CloseMailslot() {}
void net_Init() {}
void net_Poll() {}
void net_ReportDialogDepth() {}
NetStation* net_FindStation(const char*) { return nullptr; }
u32 net_StationCount() { return 0; }
const NetStation* net_StationAt(u32) { return nullptr; }
void net_FreeStationList() {}
const char* net_TeacherStationName() { return g_netTeacherName; }
void net_OpenTrace() {}
void net_TraceMessage(const u8*, u32) {}
void net_CloseTrace() {}
void net_ResetForTest() {}
