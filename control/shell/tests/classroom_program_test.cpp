// A classroom on one machine: two students are kamex32 processes on copies of
// the sample installation, the teacher is this test with its classroom
// frame. The students register, the teacher watches one of them in its
// station window and then shows its own screen to both; an unregistered
// station and strangers on the network change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "control/screen/display_list.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/screen_seams.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/screen_mirror.h"
#include "platform/gui/gui_qt.h"
#include "platform/sys/bytes.h"
#include "platform/sys/mailslot.h"
#include "shell_test_env.h"
#include "testsupport/sample_install.h"
#include "testsupport/workgroup.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::string;

constexpr const char* kKey = "classroom-test-key";
constexpr int kStations = 4;  // ST1 teacher, ST2 and ST3 students, ST4 never registers

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void Replace(std::string& text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  text.replace(at, what.size(), with);
}

// The platform profile of station n: the workgroup on loopback; the
// teacher ST1 holds the class key, a student only its own key.
std::string Profile(int n, u16 port) {
  const std::string name = "ST" + std::to_string(n);
  const std::string key = n == 1 ? std::string("ClassroomKey=") + kKey : "StationKey=" + plat::StationKey(kKey, name);
  std::string p = "[Network]\r\nComputerName=" + name + "\r\nWorkgroup=CLASS\r\nPort=" + std::to_string(port) +
                  "\r\n" + key + "\r\n[Workgroup]\r\n";
  for (int s = 1; s <= kStations; ++s) p += "ST" + std::to_string(s) + "=127.0.0." + std::to_string(s + 1) + "\r\n";
  return p;
}

Bytes Cmd(u8 code, const Bytes& payload = "") { return Bytes{char(NET_MSG_COMMAND), char(code)} + payload; }
Bytes U32(u32 v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

bool WaitFor(int ms, const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class ClassroomProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
  }
  static void TearDownTestSuite() { plat::ExitGui(); }

  void SetUp() override {
    ASSERT_FALSE(BinDir().empty()) << "KMX_BIN_DIR is not set";
    char tmpl[] = "/tmp/kmx_class_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    for (int n = 2; n <= 3; ++n) students_.push_back(startStudent(n));
    startTeacher();
  }
  void TearDown() override {
    if (plat::IsWindow(g_hwndFrame)) plat::DestroyWindow(g_hwndFrame);
    net_ResetForTest();
    net_ResetMirrorForTest();
    rec_ResetForTest();
    app_ResetShutdownForTest();
    app_ResetMainWindowForTest();
    app_ResetGlobalsForTest();
    unsetenv("KMX_WIN_INI");
    for (pid_t pid : students_) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  std::string folder(int n) const { return root_ + "ST" + std::to_string(n) + "/"; }
  std::string trace(int n) const { return ReadFile(folder(n) + "_NLVTR.DBG"); }

  // A copy of the sample installation with the network on and its trace;
  // a second start runs the same copy again.
  pid_t startStudent(int n) {
    const std::string dir = folder(n);
    if (!fs::exists(dir + "kamex32")) installStudent(n);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      setenv("KMX_WIN_INI", (dir + "WIN.INI").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string program = dir + "kamex32";
      execl(program.c_str(), program.c_str(), "/S:SAMPLE", static_cast<char*>(nullptr));
      _exit(98);
    }
    return pid;
  }
  void installStudent(int n) {
    const std::string dir = folder(n);
    fs::create_directories(dir);
    kmx_test::CopySampleInstallation(BinDir(), dir, true);
    std::string ini = ReadFile(dir + "KAMEX32.INI");
    Replace(ini, "[Net]\nNLV=OFF", "[Net]\nNLV=ON\nMailslot=ORIK_NLV");
    Replace(ini, "[Debug]", "[Debug]\nNLV=ON");
    WriteFile(dir + "KAMEX32.INI", ini);
    WriteFile(dir + "WIN.INI", Profile(n, port_));
  }

  // This process as the teacher ST1: its own mailslot from its profile, its
  // announcement and its classroom frame.
  void startTeacher() {
    app_ResetGlobalsForTest();
    app_ResetShutdownForTest();
    app_ResetMainWindowForTest();
    net_ResetForTest();
    net_ResetMirrorForTest();
    rec_ResetForTest();
    LoadStandInTexts();
    WriteFile(root_ + "WIN.INI", Profile(1, port_));
    setenv("KMX_WIN_INI", (root_ + "WIN.INI").c_str(), 1);
    // A palette of distinct colours: the replay draws with the receiver's.
    for (u32 i = 0; i < kPaletteSize; ++i) {
      g_palette[i][0] = u8(i * 16);
      g_palette[i][1] = u8(255 - i * 16);
      g_palette[i][2] = u8(i * 8);
    }
    g_netState = 2;
    g_netRole = NET_ROLE_TEACHER;
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::strcpy(projectDir_, "C:\\CLASS\\SAMPLE\\");
    g_projectDir = projectDir_;
    u32 fatal = 0;
    ASSERT_EQ(net_OpenMailslot(fatal), 1) << fatal;
    ASSERT_STREQ(g_stationName, "ST1");
    app_InstallShellUi();
    app_ReadDisplayMetrics();
    ASSERT_EQ(app_RegisterWindowClasses(), 1);
    ASSERT_NE(app_CreateFrameWindow(plat::WS_OVERLAPPEDWINDOW | plat::WS_CLIPCHILDREN), nullptr);
    plat::ShowWindow(g_hwndFrame, plat::SW_SHOWNORMAL);
    plat::SetWindowPos(g_hwndFrame, 0, 0, 1000, 760, plat::SWP_NOZORDER);
    net_Init();
  }

  static void Poll() {
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
    net_Poll();
  }
  // Polls until no screen packet has come for `quietMs`.
  static void PollUntilQuiet(int quietMs, int maxMs) {
    i64 last = g_netLastPacket;
    auto since = Clock::now();
    WaitFor(maxMs, [&] { return Clock::now() - since > std::chrono::milliseconds(quietMs); },
            [&] {
              Poll();
              if (g_netLastPacket != last) last = g_netLastPacket, since = Clock::now();
            });
  }
  static QImage StationPicture() { return plat::FindWindowRec(g_hwndStudent)->image.copy(); }

  u16 port_ = kmx_test::FreeUdpPort();
  std::string root_;
  std::vector<pid_t> students_;
  char projectDir_[64];
};

TEST_F(ClassroomProgramTest, StudentsRegisterAreWatchedAndWatchTheTeacher) {
  // Both students register (ST3 after ST2 in the sorted list).
  ASSERT_TRUE(WaitFor(60000, [] { return net_StationCount() == 2; }, Poll)) << "registered: " << net_StationCount();
  EXPECT_STREQ(net_StationAt(0)->name, "ST2");
  EXPECT_STREQ(net_StationAt(1)->name, "ST3");
  for (int n = 2; n <= 3; ++n) EXPECT_TRUE(WaitFor(10000, [&] { return trace(n).find("1/58") != std::string::npos; }));

  // The teacher watches ST2: the station window shows its page.
  const QImage empty = StationPicture();
  g_netMirrorId = 1;
  g_netRemoteDisplay = 1;
  const Bytes watch = Cmd(NET_CMD_MIRROR_ON, U32(g_netMirrorId));
  net_SendToStation("ST2", reinterpret_cast<const u8*>(watch.data()), u32(watch.size()));
  ASSERT_TRUE(WaitFor(30000, [] { return g_netLastPacket >= 2; }, Poll)) << "no page came";
  PollUntilQuiet(1500, 20000);
  const QImage page = StationPicture();
  i32 drawn = 0;
  for (i32 y = 0; y < page.height(); y += 2)
    for (i32 x = 0; x < page.width(); x += 2) drawn += page.pixel(x, y) != empty.pixel(x, y);
  EXPECT_GT(drawn, page.width() * page.height() / 4 / 2) << "the station window shows too little of the page";
  EXPECT_NE(trace(3).find("dropped"), std::string::npos) << "ST3 took ST2's screen";

  // Watching ends; what comes then from an unregistered station of the
  // workgroup or from strangers changes nothing.
  const Bytes off = Cmd(NET_CMD_ALL_OFF);
  net_SendToStation("ST2", reinterpret_cast<const u8*>(off.data()), u32(off.size()));
  PollUntilQuiet(1500, 20000);
  const QImage watched = StationPicture();
  const i64 lastPacket = g_netLastPacket;
  const u32 dropped = g_netDroppedCount;
  plat::Mailslot st4;
  ASSERT_TRUE(st4.Create(kmx_test::AsStudent(kmx_test::Workgroup(kStations, 4, port_, kKey)), "ORIK_NLV"));
  const Bytes fill{101, 0, 0, 0, 0, char(0x7f), 2, char(0xdf), 1, 9};
  const Bytes forged[] = {
      Bytes(1, char(NET_MSG_SCREEN)) + U32(1) + U32(u32(lastPacket + 1)) + fill,  // a screen from ST4
      Cmd(NET_CMD_LEAVE, Bytes("ST2") + '\0'),                                     // ST2 leaving, said by ST4
      Bytes(1, char(NET_MSG_SCREEN_REQUEST)) + U32(9) + "ST4" + '\0',
  };
  for (const Bytes& m : forged) st4.Write("\\\\ST1\\MAILSLOT\\ORIK_NLV", reinterpret_cast<const u8*>(m.data()), u32(m.size()));
  kmx_test::RawStation stranger(0x7F000063u, port_);  // 127.0.0.99, no station
  kmx_test::RawStation cut(kmx_test::StationIp(3), 0);
  stranger.send(kmx_test::StationIp(1), port_, "\x03\x01\x00\x00\x00");
  cut.send(kmx_test::StationIp(1), port_, "ST3\0ORIK");
  WaitFor(10000, [&] { return g_netDroppedCount - dropped >= 5; }, Poll);
  EXPECT_GE(g_netDroppedCount - dropped, 5u);
  EXPECT_EQ(net_StationCount(), 2u);
  EXPECT_EQ(g_netLastPacket, lastPacket);
  EXPECT_TRUE(StationPicture() == watched) << "a forged packet was drawn";

  // ST3 ends without a farewell and starts again: it is back in the class.
  kill(students_[1], SIGKILL);
  waitpid(students_[1], nullptr, 0);
  fs::remove(folder(3) + "_NLVTR.DBG");
  students_[1] = startStudent(3);
  ASSERT_TRUE(WaitFor(60000, [&] { return trace(3).find("1/58") != std::string::npos; }, Poll))
      << "ST3 was not accepted again:\n" << trace(3);
  EXPECT_EQ(net_StationCount(), 2u);

  // The teacher shows its own screen: both students get its drawing.
  for (u8 code : {NET_CMD_ALL_OFF, NET_CMD_REMOTE_DISPLAY}) {
    const Bytes m = Cmd(code);
    net_WriteMailslot(g_netBroadcastPath, reinterpret_cast<const u8*>(m.data()), u32(m.size()));
  }
  WaitFor(500, [] { return false; }, Poll);
  rec_StartPacket(7);
  g_mirrorRecording = 1;
  g_repaintRequest = 0;  // a repaint records only the clip
  g_hdc = plat::GetDC(g_hwndMain);
  scr_FillRect(0, 0, 639, 479, 3);
  scr_FillRect(100, 100, 200, 150, 12);
  plat::ReleaseDC(g_hwndMain, g_hdc);
  g_hdc = nullptr;
  rec_FlushPacket();
  g_mirrorRecording = 0;
  for (int n = 2; n <= 3; ++n)
    EXPECT_TRUE(WaitFor(10000, [&] { return trace(n).find("101 Rechteck 100 100 200 150 Farbe 12") != std::string::npos; }))
        << "ST" << n << " did not get the teacher's screen:\n" << trace(n);

  // The teacher's farewell: both students take it whole and work locally.
  app_UnregisterWindows();
  for (int n = 2; n <= 3; ++n) {
    EXPECT_TRUE(WaitFor(10000, [&] { return trace(n).find("1/66") != std::string::npos; })) << "ST" << n;
    const std::string t = trace(n), farewell = t.substr(std::min(t.rfind("1/55"), t.size()));
    for (const char* line : {"1/55", "1/54  Lokales Arbeiten", "1/56", "1/66"})
      EXPECT_NE(farewell.find(line), std::string::npos) << "ST" << n << " " << line << ":\n" << t;
    EXPECT_EQ(farewell.find("dropped"), std::string::npos) << "ST" << n << ":\n" << t;
  }
  // The students end normally on their close.
  for (pid_t pid : students_) {
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(WaitFor(20000, [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status));
  }
}

}  // namespace
