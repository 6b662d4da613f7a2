// A classroom of four stations on loopback for the panel, key and text
// tests: the station under test is ST1 (teacher) or ST2 (student), the
// others are peers that speak the messages by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_keys.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/classroom_texts.h"
#include "control/transfer/screen_mirror.h"
#include "control/transfer/teacher_panel.h"
#include "platform/gui/gui.h"
#include "platform/gui/textbox.h"
#include "platform/sys/mailslot.h"
#include "testsupport/workgroup.h"

namespace classroom_test {

using Bytes = std::string;
using Messages = std::vector<Bytes>;

// Builds a command message: the type byte NET_MSG_COMMAND, the command code, then the payload as
// raw bytes. For example, Cmd(code, Text("ST1")) is six bytes long.
inline Bytes Cmd(u8 code, const Bytes& payload = "") { return Bytes{char(NET_MSG_COMMAND), char(code)} + payload; }
// Ends a text field with the NUL that the receiver reads as its end, so an empty text is one zero
// byte.
inline Bytes Text(const char* s) { return Bytes(s) + '\0'; }
inline Bytes Text(const std::string& s) { return s + '\0'; }
// Low byte first: U16(0x3D00) gives the bytes 00 3D.
inline Bytes U16(u16 v) { return Bytes{char(v), char(v >> 8)}; }
// Four bytes from low to high, so U32(1) gives 01 00 00 00.
inline Bytes U32(u32 v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Lays out a key message as type, key kind, the 16-bit event low byte first, then two NUL-ended
// labels. Empty labels still take a byte each, so a key message is at least six bytes.
inline Bytes Key(u8 code, u16 event, const char* l1 = "", const char* l2 = "") {
  return Bytes{char(NET_MSG_KEY), char(code)} + U16(event) + Text(l1) + Text(l2);
}
// Registers with the same folder that start gives the station under test, so a teacher under test
// accepts these peers.
inline Bytes Registration(const char* name) {
  return Cmd(NET_CMD_REGISTER, U16(NET_VERSION) + Text("C:\\KAMEX\\PROJ\\") + Text(name));
}

// Stands for one of the other stations, with its own mailslot on the loopback workgroup.
struct Peer {
  plat::Mailslot slot;
  std::string name;
  void send(const char* to, const Bytes& m) {
    // `to` must be a station name from the workgroup config; the path puts it between the leading
    // backslashes and \MAILSLOT\ORIK_NLV.
    slot.Write(std::string("\\\\") + to + "\\MAILSLOT\\ORIK_NLV", reinterpret_cast<const u8*>(m.data()),
               u32(m.size()));
  }
  Messages received() { return Drain(slot); }
  // Reads until NextSize reports no message or a Read fails. Each datagram becomes one entry, in
  // arrival order.
  static Messages Drain(plat::Mailslot& slot) {
    Messages out;
    u8 b[NET_MESSAGE_MAX];
    u32 n = 0;
    std::string sender;
    while (slot.NextSize() != plat::kMailslotNoMessage && slot.Read(b, sizeof b, n, sender))
      out.emplace_back(reinterpret_cast<char*>(b), n);
    return out;
  }
};

// Key icons of a test library: the keys listed have one, 40 wide for the
// letter key and 80 wide for the others; bitmap 1 is the empty slot.
inline const u16 kIcons[] = {0x3D00, 2, 0x3E00, 2, 0x1C0D, 2, 0x1E61, 3, 0x1E41, 3, 0x40FF, 2, 0x3F00, 2, 0, 1};
// Buffer 0 serves the 80-wide bitmaps 1 and 2, and buffer 1 serves the 40-wide bitmap 3. Each has
// a 4-byte header and 4 bytes per pixel, sized for the largest, 80 by 40.
inline u8 s_bitmap[2][4 + 80 * 40 * 4];
inline const void* TestResource(u32 number) { return number == 0 ? kIcons : nullptr; }
// Any number outside 1..3 gives null. Bitmaps 1 and 2 share buffer 0, so its pixels hold only
// until the next call for either one.
inline void* TestBitmap(u32 number) {
  if (number < 1 || number > 3) return nullptr;
  u8* b = s_bitmap[number == 3 ? 1 : 0];
  const u16 w = number == 3 ? 40 : 80;
  // The header holds the width, then the height of 40, each as a low byte followed by a zero byte.
  b[0] = u8(w);
  b[1] = 0;
  b[2] = 40;
  b[3] = 0;
  // Fills w*40 pixels: 3200 for the 80-wide bitmaps and 1600 for the 40-wide one.
  for (u32 i = 0; i < u32(w) * 40; ++i) {
    const u32 colour = number == 1 ? 0xC0C0C0 : 0x0000FF;  // grey slot, red key
    std::memcpy(b + 4 + 4 * i, &colour, 4);
  }
  return b;
}

class ClassroomFixture : public ::testing::Test {
 protected:
  // The argv array is static because it must outlive this call. The GUI is set up once for the
  // whole suite.
  static void SetUpTestSuite() {
    static char name[] = "transfer_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
  }
  // Closes the previous start's mailslots and resets every net module first, so a test can call
  // start more than once.
  void start(u8 role, int self) {
    peers.clear();
    own.Close();
    net_ResetForTest();
    net_ResetMirrorForTest();
    net_ResetKeysForTest();
    net_ResetTextsForTest();
    g_netRole = role;
    g_netState = 2;
    net_ResetPanelForTest();
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
    std::strcpy(projectDir, "C:\\KAMEX\\PROJ\\");
    g_projectDir = projectDir;
    std::snprintf(g_stationName, NET_NAME_SIZE, "%s", nameOf(self).c_str());
    // The station's own slot must exist before any peer is introduced to it.
    ASSERT_TRUE(own.Create(config(self), "ORIK_NLV"));
    g_netMailslot = &own;
    // Creates one peer per other station in number order, skipping `self`.
    for (int n = 1; n <= stations; ++n) {
      if (n == self) continue;
      peers.push_back(std::make_unique<Peer>());
      peers.back()->name = nameOf(n);
      ASSERT_TRUE(peers.back()->slot.Create(config(n), "ORIK_NLV"));
      kmx_test::Introduce(own, peers.back()->slot);
    }
    g_mainNotDrawn = 0;
    g_cycleDepth = 1;
    // The hooks must be in place before net_LoadKeyIcons, which is expected to return 1.
    g_resourceLibrary.loadResource = TestResource;
    g_resourceLibrary.loadBitmap = TestBitmap;
    ASSERT_EQ(net_LoadKeyIcons(), 1);
    history(50);
    // Records each box text and answers IDOK, so no box waits for a user.
    plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
      boxes.push_back(text);
      return plat::IDOK;
    });
  }
  // Stations are numbered from 1, so with longNamed at 0 no station gets the long name.
  std::string nameOf(int n) const { return n == longNamed ? "WORKSHOP-PC-004" : "ST" + std::to_string(n); }
  plat::NetworkConfig config(int self) const {
    plat::NetworkConfig c = kmx_test::Workgroup(stations, self, port);
    c.computerName = nameOf(self);
    // Renames every station by its address offset from StationIp(0), so entry n carries nameOf(n),
    // the long name included.
    for (auto& s : c.stations) s.name = nameOf(int(s.ipv4 - kmx_test::StationIp(0)));
    return c;
  }
  // A history of `size` empty entries.
  void history(u16 size) {
    // Frees the previous buffer, then allocates `size` zeroed entries. net_ClearKeyHistory marks
    // them empty, which the key tests read back as event -1.
    std::free(g_keyHistory);
    g_keyFifoSize = size;
    g_keyHistory = static_cast<u8*>(std::calloc(size, kKeyHistoryEntrySize));
    net_ClearKeyHistory();
  }
  void TearDown() override {
    // Removes the hooks before closing the slots, so no callback runs into a fixture being torn
    // down.
    plat::SetMessageBoxHook({});
    plat::SetTextBoxHook({});
    peers.clear();
    own.Close();
    net_ResetForTest();
    net_ResetMirrorForTest();
    net_ResetKeysForTest();
    net_ResetTextsForTest();
    net_ResetPanelForTest();
    std::free(g_keyHistory);
    g_keyHistory = nullptr;
    // 50 matches the history size that start sets.
    g_keyFifoSize = 50;
    g_resourceLibrary.loadResource = nullptr;
    g_resourceLibrary.loadBitmap = nullptr;
    g_cycleDepth = 0;
    g_netRole = g_netState = 0;
    g_mirrorRecording = g_netRemoteDisplay = g_netKeyForwarding = g_netKeyMonitoring = 0;
    g_netNoDialogs = 0;
    g_projectDir = nullptr;
  }
  Peer& peer(const char* name) {
    for (auto& p : peers)
      if (p->name == name) return *p;
    // An unknown name throws, which fails the test with that name as the message.
    throw std::runtime_error(name);
  }
  // What the station under test sent itself.
  Messages ownReceived() { return Peer::Drain(own); }
  // Throws away everything queued at each peer and at the station itself, so later checks see only
  // new messages.
  void drainAll() {
    for (auto& p : peers) p->received();
    ownReceived();
  }
  // A teacher with the students ST2, ST3 and ST4 listed.
  void startTeacherWithStudents() {
    start(NET_ROLE_TEACHER, 1);
    // One poll handles all three registrations. Each uses the fixture's own folder, so all three
    // are listed.
    for (const char* s : {"ST2", "ST3", "ST4"}) peer(s).send("ST1", Registration(s));
    net_Poll();
    ASSERT_EQ(net_StationCount(), 3u);
    drainAll();
  }
  // A student accepted by its teacher ST1.
  void startAcceptedStudent() {
    start(NET_ROLE_STUDENT, 2);
    // g_netRegistered is set before the ACCEPT arrives, and then one poll makes ST1 the teacher.
    g_netRegistered = 1;
    peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
    net_Poll();
    ASSERT_STREQ(g_netTeacherName, "ST1");
    drainAll();
  }

  // A test changes stations or longNamed before calling start.
  int stations = 4;
  int longNamed = 0;  // this station has a name of 15 characters
  u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot own;
  std::vector<std::unique_ptr<Peer>> peers;
  // g_projectDir points into this buffer, and TearDown sets that pointer back to null.
  char projectDir[64];
  std::vector<std::string> boxes;
};

}  // namespace classroom_test
