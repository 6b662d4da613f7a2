/*
 * Checks screen mirroring in a classroom workgroup, where drawing done with recording on is packed
 * into screen packets and the receiving station replays their records into a window. Each test
 * sets up one station under test with a hidden main window and its own mailslot, plus two Peer
 * mailslots on a loopback workgroup at a free UDP port. The peers send crafted commands and
 * packets, and net_Poll handles what has arrived. The checks compare window pixels or whole image
 * bytes and cover exact replay, rejection of bad packets, station windows on a teacher, mirror
 * ids, and dumps.
 */
#include "control/transfer/screen_mirror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/screen/display_list.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/transfer/classroom_net.h"
#include "platform/gui/gui_qt.h"
#include "platform/sys/bytes.h"
#include "testsupport/workgroup.h"

namespace {

using Bytes = std::string;

// A command message: NET_MSG_COMMAND, the command code, then its payload.
Bytes Cmd(u8 code, const Bytes& payload = "") { return Bytes{char(NET_MSG_COMMAND), char(code)} + payload; }
// Little-endian, so 0x0A0B0C0D becomes 0D 0C 0B 0A.
Bytes U32(u32 v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
Bytes Text(const char* s) { return Bytes(s) + '\0'; }
// A screen packet: a type byte, the mirror id and the counter as u32, then the records. The header
// is 9 bytes, which puts the counter at offset 5.
Bytes Packet(u32 id, u32 counter, const Bytes& records) { return Bytes(1, char(NET_MSG_SCREEN)) + U32(id) + U32(counter) + records; }
// A request for a screen dump: the request id, then the asking station's NUL-terminated name.
Bytes Request(u32 id, const char* name) { return Bytes(1, char(NET_MSG_SCREEN_REQUEST)) + U32(id) + Text(name); }
// Records: a filled rectangle and an XOR marker, which a second replay would take away again.
Bytes Fill(u16 x1, u16 y1, u16 x2, u16 y2, u8 colour) {
  // Code 101, the four corner coordinates as little-endian u16, and one colour byte, ten bytes in
  // all.
  return Bytes{101, char(x1), char(x1 >> 8), char(y1), char(y1 >> 8), char(x2), char(x2 >> 8), char(y2), char(y2 >> 8),
               char(colour)};
}
const Bytes kMarker{116, 100, 0, 100, 0, 12, 0, 30, 0};

// One of the two other stations of the workgroup, with its own mailslot on the same port.
struct Peer {
  plat::Mailslot slot;
  std::string name;
  // Writes to the slot path of station to, for example \\ST2\MAILSLOT\ORIK_NLV, the slot name the
  // station under test opens in start.
  void send(const char* to, const Bytes& m) {
    slot.Write(std::string("\\\\") + to + "\\MAILSLOT\\ORIK_NLV", reinterpret_cast<const u8*>(m.data()), u32(m.size()));
  }
  // Reads every waiting message of up to NET_MESSAGE_MAX bytes until none is left or a read fails,
  // so a call also discards what earlier steps left behind.
  std::vector<Bytes> received() {
    std::vector<Bytes> out;
    u8 b[NET_MESSAGE_MAX];
    u32 n = 0;
    std::string sender;
    while (slot.NextSize() != plat::kMailslotNoMessage && slot.Read(b, sizeof b, n, sender))
      out.emplace_back(reinterpret_cast<char*>(b), n);
    return out;
  }
};

plat::LRESULT Proc(plat::HWND h, u32 msg, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, msg, w, l); }

// The station under test is ST1 (teacher) or ST2 (student) of a workgroup of
// three on loopback, its main window a hidden 640 x 480 window.
class MirrorTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the GUI layer and the window class outlive the tests, which only
  // create and destroy windows.
  static void SetUpTestSuite() {
    static char name[] = "transfer_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
    plat::WNDCLASS cls;
    cls.wndProc = Proc;
    cls.className = "MirrorTest";
    static_cast<void>(plat::RegisterClass(cls));  // registered once for the whole program
  }
  // Sets up station ST<self> with the given role. It resets the network, mirror, recorder and
  // drawing state, names the station and the slot, and creates its own slot and those of the two
  // peers, introducing each peer to it.
  void start(u8 role, int self) {
    net_ResetForTest();
    net_ResetMirrorForTest();
    rec_ResetForTest();
    scr_ResetDrawingForTest();
    // Gives index i the colour (16i, 255-16i, i), for example index 3 is (48, 207, 3), so pixel
    // checks can tell the palette entries apart.
    for (u32 i = 0; i < kPaletteSize; ++i) {
      g_palette[i][0] = u8(i * 16);
      g_palette[i][1] = u8(255 - i * 16);
      g_palette[i][2] = u8(i);
    }
    g_netRole = role;
    g_netState = 2;
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::snprintf(g_stationName, NET_NAME_SIZE, "ST%d", self);
    std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
    std::strcpy(projectDir, "C:\\KAMEX\\PROJ\\");
    g_projectDir = projectDir;
    ASSERT_TRUE(own.Create(kmx_test::Workgroup(3, self, port), "ORIK_NLV"));
    g_netMailslot = &own;
    for (int n = 1; n <= 3; ++n) {
      if (n == self) continue;
      peers.push_back(std::make_unique<Peer>());
      peers.back()->name = "ST" + std::to_string(n);
      ASSERT_TRUE(peers.back()->slot.Create(kmx_test::Workgroup(3, n, port), "ORIK_NLV"));
      kmx_test::Introduce(own, peers.back()->slot);
    }
    g_mainNotDrawn = 0;
    g_cycleDepth = 1;
    g_hwndMain = plat::CreateWindow("MirrorTest", "", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
  }
  // Undoes start and clears the globals that point into the fixture, such as g_projectDir, which
  // points at projectDir.
  void TearDown() override {
    net_ResetForTest();
    net_ResetMirrorForTest();
    rec_ResetForTest();
    plat::DestroyWindow(g_hwndMain);
    g_hwndMain = nullptr;
    scr_ResetDrawingForTest();
    g_cycleDepth = 0;
    g_netRole = g_netState = 0;
    g_projectDir = nullptr;
  }
  // Finds a peer by station name; the station under test has no peer, so asking for it throws.
  Peer& peer(const char* name) {
    for (auto& p : peers)
      if (p->name == name) return *p;
    throw std::runtime_error(name);
  }
  // A student of ST1 that shows the remote display.
  void startWatchingStudent() {
    // ST1 accepts ST2 as its student and then turns the remote display on, and a single poll
    // handles both messages.
    start(NET_ROLE_STUDENT, 2);
    peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
    peer("ST1").send("ST2", Cmd(NET_CMD_REMOTE_DISPLAY));
    net_Poll();
    ASSERT_EQ(g_netRemoteDisplay, 1);
  }
  // The main window's image as raw bytes, for an exact comparison of two screens.
  std::string Screen() const {
    const QImage& img = plat::FindWindowRec(g_hwndMain)->image;
    return std::string(reinterpret_cast<const char*>(img.constBits()), size_t(img.sizeInBytes()));
  }
  // The main window's pixel at (x, y) as a COLORREF, comparable with scr_GetPaletteColor.
  plat::COLORREF At(i32 x, i32 y) const {
    const QRgb p = plat::FindWindowRec(g_hwndMain)->image.pixel(x, y);
    return plat::RGB(u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)));
  }

  u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot own;
  std::vector<std::unique_ptr<Peer>> peers;
  char projectDir[64];
};

// The teacher's screen drawn with recording on is drawn again, pixel for
// pixel, on a student that receives the packets over the workgroup.
TEST_F(MirrorTest, AStudentDrawsTheTeachersScreenFromThePacketsItReceives) {
  startWatchingStudent();
  // The teacher draws into a window of its own through g_hdc, while the student's main window gets
  // the replay.
  plat::HWND teacher = plat::CreateWindow("MirrorTest", "", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
  g_hdc = plat::GetDC(teacher);
  std::vector<SentPacket> sent;
  // Recorded packets are collected in sent instead of going out, so the test can hand them to the
  // student itself.
  rec_CapturePacketsForTest(&sent);
  rec_StartPacket(5);
  g_mirrorRecording = 1;
  scr_FillRect(0, 0, 639, 479, g_logicalColors[ROLE_TEXT_BACKGROUND]);
  for (u16 i = 0; i < 30; ++i) {  // more than one packet
    scr_SetPen(u16(((i % 15) << 8) | 0x10 | (i % 3)));
    scr_DrawBevelBox(u16(10 + i * 20), 20, 18, 40, u8(i % 16), i & 1);
    scr_MoveTo(u16(i * 20), 100);
    scr_LineTo(i16(i * 20 + 15), i16(180 + i));
    scr_DrawFrame(u16(i * 20), 200, u16(i * 20 + 12), 260, u8(15 - i % 16));
  }
  // Clipping is recorded too, so the fill below is cut to x 100 to 300 on the student as it is on
  // the teacher.
  scr_SetClipRect(100, 300, 300, 400);
  scr_DrawArcAngles(200, 350, 80, 0, 2700);
  scr_FillRect(0, 380, 639, 479, 6);  // clipped to 100-300
  scr_ResetClip();
  scr_DrawArc(400, 300, 500, 400, 450, 350, 1);
  // The XOR and invert records change pixels according to what is already there, so identical
  // bytes need each record replayed once and in order.
  scr_DrawXorMarker(550, 420, 12, 20);
  scr_InvertRect(0, 500, 250, 600, 300);
  rec_FlushPacket();
  g_mirrorRecording = 0;
  const QImage& page = plat::FindWindowRec(teacher)->image;
  const std::string teacherScreen(reinterpret_cast<const char*>(page.constBits()), size_t(page.sizeInBytes()));
  plat::ReleaseDC(teacher, g_hdc);
  g_hdc = nullptr;
  // At least three packets, so the replay crosses packet boundaries.
  ASSERT_GE(sent.size(), 3u);

  for (const SentPacket& p : sent) peer("ST1").send("ST2", p.bytes.size() ? Bytes(p.bytes.begin(), p.bytes.end()) : "");
  net_Poll();
  EXPECT_TRUE(Screen() == teacherScreen) << "the student's screen differs";
  plat::DestroyWindow(teacher);
}

TEST_F(MirrorTest, ForgedCutAndRepeatedPacketsChangeNothing) {
  startWatchingStudent();
  // A first good packet: the whole screen in colour 3 plus an XOR marker, so a second replay of
  // counter 0 would flip the marker back.
  peer("ST1").send("ST2", Packet(1, 0, Fill(0, 0, 639, 479, 3) + kMarker));
  net_Poll();
  const std::string shown = Screen();
  ASSERT_EQ(At(320, 240), scr_GetPaletteColor(3));
  const i64 last = g_netLastPacket;

  const u32 dropped = g_netDroppedCount;
  // Each bad packet after this one begins with a full-screen fill of colour 9, so the unchanged
  // screen shows that none of them was drawn, not even in part.
  peer("ST3").send("ST2", Packet(1, 1, Fill(0, 0, 639, 479, 9)));             // not the teacher
  peer("ST1").send("ST2", Packet(1, 0, kMarker));                             // the counter again
  peer("ST1").send("ST2", Packet(1, 2, Fill(0, 0, 639, 479, 9) + "\x6c\x01")); // record cut short
  peer("ST1").send("ST2", Packet(1, 3, Fill(0, 0, 639, 479, 9) + "\x78\1\0\2\0\3\0AB"));  // text without end
  peer("ST1").send("ST2", Packet(1, 4, Fill(0, 0, 639, 479, 9) + "\x7f"));    // no such record
  net_Poll();
  EXPECT_TRUE(Screen() == shown);
  EXPECT_EQ(g_netLastPacket, last);
  // Five packets were sent and four are counted; the repeated counter is not among them.
  EXPECT_EQ(g_netDroppedCount - dropped, 4u) << "foreign and malformed ones are counted and traced";

  // A good packet after them still draws.
  peer("ST1").send("ST2", Packet(1, 5, Fill(0, 0, 639, 479, 9)));
  // Counter 5 is accepted although 1 to 4 were never taken, and it draws colour 9.
  net_Poll();
  EXPECT_EQ(At(320, 240), scr_GetPaletteColor(9));
  // A new remote display takes the same counter again.
  peer("ST1").send("ST2", Cmd(NET_CMD_REMOTE_DISPLAY));
  // After the new remote display command, mirror id 2 with counter 5, a counter already seen under
  // id 1, is drawn.
  peer("ST1").send("ST2", Packet(2, 5, Fill(0, 0, 639, 479, 10)));
  net_Poll();
  EXPECT_EQ(At(320, 240), scr_GetPaletteColor(10));
}

// Watching a student, the teacher draws into its station window at that
// window's size, and keeps that window's pen and position between packets
// apart from its own.
TEST_F(MirrorTest, ATeacherDrawsTheWatchedStationInItsStationWindow) {
  start(NET_ROLE_TEACHER, 1);
  // ST2 registers with the teacher: NET_VERSION as a little-endian u16, then its project folder
  // and its name.
  peer("ST2").send("ST1", Cmd(NET_CMD_REGISTER, Bytes{char(NET_VERSION), char(NET_VERSION >> 8)} +
                                                    Text("C:\\PROJ\\") + Text("ST2")));
  net_Poll();
  // The station window is 320 x 240, half the size the packets draw at, so the line from (100,100)
  // to (300,100) lands from (50,50) to (150,50).
  g_hwndStudent = plat::CreateWindow("MirrorTest", "", plat::WS_POPUP, 0, 0, 320, 240, nullptr, nullptr);
  g_netRemoteDisplay = 1;
  g_netMirrorId = 3;
  // The teacher's own pen and position, which the replay into the station window leaves alone.
  g_penWord = 0x0110;
  g_curX = 7;
  const std::string mainBefore = Screen();
  const Bytes pen{106, 0x10, 0x0C};                            // colour 12, width 1
  const Bytes move{103, 100, 0, 100, 0};
  const Bytes line{108, 0x2C, 0x01, 100, 0};                   // to (300, 100)
  // The first packet fills with colour 2, sets the pen and moves to (100,100). The second packet
  // only draws the line, so it relies on the station window's pen and position kept from the
  // first.
  peer("ST2").send("ST1", Packet(3, 0, Fill(0, 0, 639, 479, 2) + pen + move));
  peer("ST2").send("ST1", Packet(3, 1, line));
  net_Poll();
  const QImage& station = plat::FindWindowRec(g_hwndStudent)->image;
  auto stationAt = [&](i32 x, i32 y) {
    const QRgb p = station.pixel(x, y);
    return plat::RGB(u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)));
  };
  EXPECT_EQ(stationAt(10, 200), scr_GetPaletteColor(2));
  EXPECT_EQ(stationAt(100, 50), scr_GetPaletteColor(12)) << "the line starts where the last packet moved to";
  // (40,50) lies left of the line's start at x 50, so it keeps the fill colour.
  EXPECT_EQ(stationAt(40, 50), scr_GetPaletteColor(2));
  EXPECT_TRUE(Screen() == mainBefore);
  EXPECT_EQ(g_penWord, 0x0110);
  EXPECT_EQ(g_curX, 7);
  EXPECT_EQ(g_windowWidth, 640);
  EXPECT_EQ(g_windowHeight, 480);
  EXPECT_EQ(g_clientHeight, 480);
  plat::DestroyWindow(g_hwndStudent);
  g_hwndStudent = nullptr;
}

// Maximised in a wide frame, the station window shows the watched screen
// as a 4:3 picture in its middle.
TEST_F(MirrorTest, AMaximisedStationWindowShowsTheScreenCentred) {
  start(NET_ROLE_TEACHER, 1);
  peer("ST2").send("ST1", Cmd(NET_CMD_REGISTER, Bytes{char(NET_VERSION), char(NET_VERSION >> 8)} +
                                                    Text("C:\\PROJ\\") + Text("ST2")));
  net_Poll();
  // A 1000 x 400 frame with an MDI client, so the maximised station window is far wider than 4:3.
  plat::HWND frame = plat::CreateWindow("MirrorTest", "", plat::WS_POPUP, 0, 0, 1000, 400, nullptr, nullptr);
  plat::HWND client = plat::CreateWindow("MDICLIENT", nullptr, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 1000, 400,
                                         frame, nullptr);
  g_hwndStudent = plat::CreateMDIWindow("MirrorTest", "", 0, 0, 0, 300, 200, client, nullptr);
  plat::ShowWindow(frame, plat::SW_SHOWNORMAL);
  plat::ShowWindow(g_hwndStudent, plat::SW_SHOWMAXIMIZED);
  ASSERT_TRUE(plat::IsZoomed(g_hwndStudent));
  g_netRemoteDisplay = 1;
  g_netMirrorId = 3;
  peer("ST2").send("ST1", Packet(3, 0, Fill(0, 0, 639, 479, 2)));
  net_Poll();
  const QImage& station = plat::FindWindowRec(g_hwndStudent)->image;
  const i32 w = station.width(), h = station.height();
  // The picture is h*4/3 wide and centred, spanning (w-picture)/2 to (w+picture)/2. With more than
  // 20 px to spare each margin is over 10 px, so x = 5 and x = w-5 fall in the margins.
  const i32 picture = h * 4 / 3;
  ASSERT_LT(picture + 20, w);
  auto at = [&](i32 x) {
    const QRgb p = station.pixel(x, h / 2);
    return plat::RGB(u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)));
  };
  EXPECT_NE(at(5), scr_GetPaletteColor(2)) << "the left margin is drawn";
  EXPECT_EQ(at((w - picture) / 2 + 5), scr_GetPaletteColor(2));
  EXPECT_EQ(at(w / 2), scr_GetPaletteColor(2));
  EXPECT_EQ(at((w + picture) / 2 - 5), scr_GetPaletteColor(2));
  EXPECT_NE(at(w - 5), scr_GetPaletteColor(2)) << "the right margin is drawn";
  // After drawing, the viewport offset and client width are back at the values of the 640-wide
  // main window.
  EXPECT_EQ(g_viewportOffsetX, 0);
  EXPECT_EQ(g_clientWidth, 640);
  plat::DestroyWindow(frame);
  g_hwndStudent = nullptr;
}

TEST_F(MirrorTest, ATeacherReplaysOnlyThePacketsOfItsLatestMirrorStart) {
  start(NET_ROLE_TEACHER, 1);
  peer("ST2").send("ST1", Cmd(NET_CMD_REGISTER, Bytes{char(NET_VERSION), char(NET_VERSION >> 8)} +
                                                    Text("C:\\PROJ\\") + Text("ST2")));
  net_Poll();
  ASSERT_TRUE(net_IsListedStation("ST2"));
  g_netState = 3;  // the teacher watches in its main window here
  g_netRemoteDisplay = 1;
  // Only packets with the current mirror id 8 are drawn. A packet with id 7 and counter 0 is
  // ignored, and the same counter under id 8 then draws.
  g_netMirrorId = 8;
  peer("ST2").send("ST1", Packet(7, 0, Fill(0, 0, 639, 479, 9)));  // an earlier observation
  net_Poll();
  EXPECT_NE(At(320, 240), scr_GetPaletteColor(9));
  peer("ST2").send("ST1", Packet(8, 0, Fill(0, 0, 639, 479, 9)));
  net_Poll();
  EXPECT_EQ(At(320, 240), scr_GetPaletteColor(9));
}

TEST_F(MirrorTest, MirrorStartAndScreenRequestsSendOneDumpEach) {
  start(NET_ROLE_TEACHER, 1);
  peer("ST2").send("ST1", Cmd(NET_CMD_REGISTER, Bytes{char(NET_VERSION), char(NET_VERSION >> 8)} +
                                                    Text("C:\\PROJ\\") + Text("ST2")));
  net_Poll();
  // Drains what the registration sent to the peers, so later checks count only new messages.
  peer("ST2").received();
  peer("ST3").received();

  // A request while nothing is recorded is ignored.
  peer("ST2").send("ST1", Request(1, "ST2"));
  net_Poll();
  EXPECT_TRUE(peer("ST2").received().empty());

  // The mirror start sends the dump to everybody; a second start nothing.
  const Bytes on = Cmd(NET_CMD_MIRROR_ON, U32(0x0A0B0C0D));
  // Both calls use the same id 0x0A0B0C0D. The first starts recording and sends a dump to both
  // peers, and the second sends nothing.
  net_MirrorOn(reinterpret_cast<const u8*>(on.data()), u32(on.size()));
  net_MirrorOn(reinterpret_cast<const u8*>(on.data()), u32(on.size()));
  EXPECT_EQ(g_mirrorRecording, 1);
  const std::vector<Bytes> dump = peer("ST3").received();
  ASSERT_EQ(dump.size(), 1u);
  // The dump begins with a 9-byte packet header carrying that id and counter 0.
  EXPECT_EQ(dump[0].substr(0, 9), Packet(0x0A0B0C0D, 0, ""));
  EXPECT_EQ(peer("ST2").received().size(), 1u);

  // A listed station's request gets a dump of its own, once per request id;
  // an unlisted one none.
  peer("ST2").send("ST1", Request(4, "ST2"));
  // The same request id 4 in two polls brings one answer, and ST3, which is not a listed station,
  // gets none.
  net_Poll();
  peer("ST2").send("ST1", Request(4, "ST2"));
  peer("ST3").send("ST1", Request(5, "ST3"));
  net_Poll();
  const std::vector<Bytes> answer = peer("ST2").received();
  ASSERT_EQ(answer.size(), 1u);
  // Offset 5 holds the counter, which is 1, following the dump's 0.
  EXPECT_EQ(plat::GetU32(reinterpret_cast<const u8*>(answer[0].data()) + 5), 1u) << "the next counter";
  EXPECT_TRUE(peer("ST3").received().empty());
  // Answering a request leaves g_mirrorStation empty and g_mirrorOnly at 0.
  EXPECT_TRUE(g_mirrorStation[0] == 0);
  EXPECT_EQ(g_mirrorOnly, 0);
}

}  // namespace
