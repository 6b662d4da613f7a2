// Classroom datagrams: a station (teacher ST1 or student ST2, by the first
// input byte) polls its mailslot while the other stations of a loopback
// workgroup send it messages, and a bare socket sends it raw envelopes.
// Input after the first byte: records [u8 sender][u16 length][bytes];
// sender % 4 is ST1-ST3 (ST2 when the station is ST1) or 3 for raw bytes.
// Files received land in a scratch program folder; dialogs are cancelled.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "control/shell/app_globals.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/transfer/classroom_files.h"
#include "control/transfer/classroom_net.h"
#include "fuzz/fuzz_util.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gui.h"
#include "testsupport/workgroup.h"

namespace {

const u16 kPort = kmx_test::FreeUdpPort();

std::string Registration() {
  return std::string("\x01\x39\x0E\x0E", 4) + "C:\\P\\" + '\0' + "ST2" + '\0';
}

void WriteSeed(const char* path) {
  std::string seed(1, '\x00');  // teacher
  auto add = [&](u8 sender, const std::string& m) {
    seed += static_cast<char>(sender);
    seed += static_cast<char>(m.size());
    seed += static_cast<char>(m.size() >> 8);
    seed += m;
  };
  add(1, Registration());
  add(1, std::string("\x04\x01\x00\x00\x00ST2\x00", 9));
  add(1, std::string("\x03\x01\x00\x00\x00\x02\x00\x00\x00\x65\x01\x00", 12));
  add(1, std::string("\x01\x56\x07\x00\x00\x00ST2\x00", 10));
  add(2, std::string("\x01\x40ST3\x00", 6));
  add(1, std::string("\x02\x96\x10\x00" "A\x00" "B\x00", 8));
  add(3, std::string("K\x01\x03ST1\x08ORIK_NLV", 15));
  // A student (first byte odd) hears these from its teacher ST1: a file.
  add(1, std::string("\x01\x3AST1\x00", 6));
  add(1, std::string("\x01\x46\x00\x00\x00\x00", 6));
  add(1, std::string("\x01\x47\x01\x00\x00\x00P1\x00", 9));
  add(1, std::string("\x01\x48\x02\x00\x00\x00\x03\x00G1X", 11) + std::string(389, '\0'));
  add(1, std::string("\x01\x49\x03\x00\x00\x00", 6));
  add(1, std::string("\x01\x4B\x04\x00\x00\x00", 6));
  kmx_fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
}

}  // namespace

// With KMX_FUZZ_WRITE_SEED set, the build asks for a seed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static char name[] = "fuzz_classroom";
  static char* argv[] = {name, nullptr};
  if (!plat::InitGui(1, argv)) abort();
  const char* seed = std::getenv("KMX_FUZZ_WRITE_SEED");
  if (seed == nullptr) return 0;
  WriteSeed(seed);
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool teacher = (data[0] & 1) == 0;
  const int self = teacher ? 1 : 2;
  net_ResetForTest();
  plat::SetMessageBoxHook([](const char*, const char*, u32) { return plat::IDOK; });
  plat::SetDialogHook([](plat::Dialog&, const plat::DialogProc&) {});
  static std::string programs = kmx_fuzz::ScratchDir() + "programs/";
  g_programDir = programs.data();
  g_netRole = teacher ? NET_ROLE_TEACHER : NET_ROLE_STUDENT;
  g_netState = 2;
  std::strcpy(g_mailslotName, "ORIK_NLV");
  std::snprintf(g_stationName, NET_NAME_SIZE, "ST%d", self);
  std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
  static char project[] = "C:\\KAMEX\\P\\";
  g_projectDir = project;
  g_cycleDepth = 1;
  g_mainNotDrawn = 0;
  plat::Mailslot own;
  if (!own.Create(kmx_test::Workgroup(4, self, kPort), "ORIK_NLV")) abort();
  g_netMailslot = &own;
  std::unique_ptr<plat::Mailslot> peers[3];
  for (int n = 1; n <= 3; ++n) {
    if (n == self) continue;
    peers[n - 1] = std::make_unique<plat::Mailslot>();
    if (!peers[n - 1]->Create(kmx_test::Workgroup(4, n, kPort), "ORIK_NLV")) abort();
    kmx_test::Introduce(own, *peers[n - 1]);
  }
  kmx_test::RawStation raw(kmx_test::StationIp(4), kPort);
  const std::string to = std::string("\\\\") + g_stationName + "\\MAILSLOT\\ORIK_NLV";
  size_t at = 1;
  while (at + 3 <= size) {
    int sender = data[at] % 4;
    const size_t n = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    const uint8_t* m = data + at + 3;
    at += 3 + n;
    if (sender == 3) {
      raw.send(kmx_test::StationIp(self), kPort, std::string(reinterpret_cast<const char*>(m), n));
    } else {
      if (sender + 1 == self) sender = self == 1 ? 1 : 0;  // another station speaks instead
      peers[sender]->Write(to, m, static_cast<u32>(n));
    }
    if (g_netTransferRunning) net_SendNextFilePacket();
    net_Poll();
    net_ReportDialogDepth();
    if (g_netTransferRunning) net_AckTimeout();
  }
  net_ResetForTest();
  g_cycleDepth = 0;
  g_quit = 0;
  g_msgBuffer[0] = 0;
  g_projectDir = nullptr;
  g_programDir = nullptr;
  return 0;
}
