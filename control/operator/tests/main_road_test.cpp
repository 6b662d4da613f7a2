// The main road in the real program, headless, on a copy of the sample
// installation with every module emulated: the program starts in this
// process, and only key messages into its main window drive it: reference
// run, automatic mode, program selection and NC start. The machine page's
// drawn texts are checked through the recorded drawing calls, and the final
// page is saved as a screenshot under the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "control/operator/keys.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/screen_seams.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "control/shell/nc_step.h"
#include "control/shell/startup.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_qt.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

constexpr u32 kGiveUpMs = 300000;  // simulated time

// Field positions of the sample's machine page and fixed part.
struct Pos {
  i32 x, y;
  bool operator<(const Pos& o) const { return x != o.x ? x < o.x : y < o.y; }
};
constexpr Pos kWorkX{50, 120}, kWorkY{50, 160}, kWorkZ{50, 200};
constexpr Pos kState{440, 215}, kBlock{470, 180}, kProgram{100, 254};
constexpr Pos kMessageLine{8, 440}, kMode{480, 24};

// Every text drawn at a position, in order.
using TextLog = std::map<Pos, std::vector<std::string>>;

// The script runs in the main loop's pause between two passes.
struct Road {
  std::atomic<u32> now{0};
  std::thread::id mainThread;
  std::chrono::steady_clock::time_point realStart;
  int step = 0;
  u32 stepSince = 0;
  bool sawRunning = false;
  bool sawMoving = false;
  std::string failure;
  std::string screenshot;
  std::vector<TracedCall> calls;
  TextLog texts;
};
Road* s_road = nullptr;

void Post(u32 msg, u32 wParam, u32 lParam) { PostMessage(g_hwndMain, msg, wParam, lParam); }
u32 KeyLParam(u8 scan, bool up = false) { return 1u | u32(scan) << 16 | (up ? KF_UP_BIT | KF_REPEAT_BIT : 0); }

// Ctrl + a letter: the layer sends the control character as WM_CHAR.
void PressCtrl(char letter, u8 scan) {
  Post(WM_KEYDOWN, VK_CONTROL, KeyLParam(0x1D));
  Post(WM_KEYDOWN, u8(letter), KeyLParam(scan));
  Post(WM_CHAR, u8(letter - 'A' + 1), KeyLParam(scan));
  Post(WM_KEYUP, u8(letter), KeyLParam(scan, true));
  Post(WM_KEYUP, VK_CONTROL, KeyLParam(0x1D, true));
}

void PressKeypadPlus() {
  Post(WM_KEYDOWN, VK_ADD, KeyLParam(0x4E));
  Post(WM_CHAR, '+', KeyLParam(0x4E));
  Post(WM_KEYUP, VK_ADD, KeyLParam(0x4E, true));
}

ChannelRecord& Ch() { return *g_channelTable[0]; }

void Collect(Road& r) {
  for (const TracedCall& c : r.calls)
    if (c.record == 105 && c.args.size() >= 2) r.texts[Pos{c.args[0], c.args[1]}].push_back(c.text);
  r.calls.clear();
}

void Next(Road& r) {
  ++r.step;
  r.stepSince = r.now;
}

void Finish(Road& r, const std::string& failure) {
  r.failure = failure;
  Collect(r);
  scr_TraceCallsForTest(nullptr);
  if (WindowRec* w = FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(r.screenshot));
  r.step = 100;
  Post(WM_CLOSE, 0, 0);
}

// One look at the program between two passes of its main loop.
void Script(Road& r) {
  if (!g_hwndMain || r.step >= 100 || !g_channelTable[0]) return;
  if (r.now > kGiveUpMs || std::chrono::steady_clock::now() - r.realStart > std::chrono::minutes(4))
    return Finish(r, "gave up at step " + std::to_string(r.step));
  const u32 waited = r.now - r.stepSince;
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || waited < 1000) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return Next(r);
    case 1:  // referenced: automatic mode
      Collect(r);
      if (!(ch.stateBits & 0x04) || ch.busy) return;
      PressCtrl('A', 0x1E);
      return Next(r);
    case 2:  // automatic: select the program the operator chose from the directory
      Collect(r);
      if (!(ch.stateBits & 0x80) || waited < 500) return;
      std::strcpy(g_selectedProgramName, "DEMO1");
      PressCtrl('P', 0x19);
      return Next(r);
    case 3:  // selected: watch the page and start
      if (!(ch.statusFlags & 0x10) || waited < 500) return;
      Collect(r);
      PressKeypadPlus();
      return Next(r);
    case 4:  // running until the program end
      Collect(r);
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if (ch.movingPlusAxes | ch.movingMinusAxes) r.sawMoving = true;
      if (!r.sawRunning || (ch.stateBits & 0x03) != 0x02) return;
      return Next(r);
    case 5:  // the page settles
      Collect(r);
      if (waited < 2000) return;
      return Finish(r, "");
    default:
      return;
  }
}

std::string Last(const TextLog& t, Pos p) {
  auto it = t.find(p);
  return it == t.end() || it->second.empty() ? "<none>" : it->second.back();
}

bool Drew(const TextLog& t, Pos p, const std::string& text) {
  auto it = t.find(p);
  if (it == t.end()) return false;
  for (const std::string& s : it->second)
    if (s == text) return true;
  return false;
}

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("KMX_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    bin_ = std::string(bin) + "/";
    root_ = "/tmp/kmx_road_" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const fs::directory_entry& e : fs::directory_iterator(bin_)) {
      const std::string name = e.path().filename().string();
      if (name == "KAMEX32.INI" || name == "SAMPLE" || name.rfind("libKMXRES", 0) == 0 || name == "libmsgbind.so")
        fs::copy(e.path(), root_ + name, fs::copy_options::recursive);
    }
    oldFolder_ = ProgramFolder();
    SetProgramFolder(root_);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    SetTickSource({});
    SetSleepHandler({});
    SetMessageBoxHook({});
    SetProgramFolder(oldFolder_);
    fs::remove_all(root_);
  }
  std::string bin_, root_, oldFolder_;
};

TEST_F(MainRoad, KeysReferenceSelectAndRunTheSampleProgram) {
  Road road;
  road.mainThread = std::this_thread::get_id();
  road.realStart = std::chrono::steady_clock::now();
  road.screenshot = bin_ + "../main_road_page.png";
  fs::remove(road.screenshot);
  s_road = &road;
  SetTickSource([] { return s_road->now.load(); });
  SetSleepHandler([](u32 ms) {
    s_road->now += ms;
    if (std::this_thread::get_id() == s_road->mainThread) Script(*s_road);
  });
  std::string boxes;
  SetMessageBoxHook([&boxes](const char* text, const char*, u32) {
    boxes += std::string(text) + "\n";
    return 1;
  });
  static char program[] = "kamex32";
  static char system[] = "/S:SAMPLE";
  char* argv[] = {program, system, nullptr};
  EXPECT_EQ(app_WinMain(2, argv), 1);
  s_road = nullptr;

  ASSERT_EQ(road.failure, "") << "message boxes: " << boxes;
  EXPECT_TRUE(road.sawRunning);
  EXPECT_TRUE(road.sawMoving);
  const TextLog& t = road.texts;
  // The work positions moved and ended at the programmed targets.
  EXPECT_EQ(Last(t, kWorkX), "   15.000");
  EXPECT_EQ(Last(t, kWorkY), "   20.000");
  EXPECT_EQ(Last(t, kWorkZ), "   -5.000");
  ASSERT_GT(t.count(kWorkX), 0u);
  bool between = false;
  for (const std::string& x : t.at(kWorkX)) between |= std::atof(x.c_str()) > 0.0 && std::atof(x.c_str()) < 15.0;
  EXPECT_TRUE(between) << "X was drawn only at its ends";
  // The channel state went through running back to reset.
  EXPECT_TRUE(Drew(t, kState, "RUN         ")) << Last(t, kState);
  EXPECT_EQ(Last(t, kState), "RESET       ");
  // Program name and block number.
  EXPECT_EQ(Last(t, kProgram), "DEMO1   ");
  EXPECT_EQ(Last(t, kBlock), "   30");
  EXPECT_EQ(Last(t, kMode).substr(0, 9), "AUTOMATIC");
  // No alarm: the message line stays blank.
  EXPECT_EQ(Last(t, kMessageLine).find_first_not_of(' '), std::string::npos) << Last(t, kMessageLine);
  EXPECT_TRUE(fs::exists(road.screenshot));

  EXPECT_EQ(boxes, "");
}

}  // namespace
