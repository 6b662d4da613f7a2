// The real program in this process, headless, on a copy of the sample
// installation with every module emulated and a simulated clock. A script
// looks at the program between two passes of its main loop and drives it
// only through key messages posted to its main window; the drawing calls
// are traced so that tests can check what was drawn where.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/main_window.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_qt.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "testsupport/sample_install.h"
#include "testsupport/window_keys.h"

namespace program_run {

constexpr u32 kGiveUpMs = 300000;  // simulated time
constexpr int kFinished = 100;

struct Pos {
  i32 x, y;
  bool operator<(const Pos& o) const { return x != o.x ? x < o.x : y < o.y; }
};
// Every text drawn at a position, in order.
using TextLog = std::map<Pos, std::vector<std::string>>;

// The keys: Press, PressCtrl, TypeText, PressEnter, PressFunctionKey, ...
using namespace window_keys;

inline ChannelRecord& Ch() { return *g_channelTable[0]; }

// One run of the program: the script's state and what it saw.
struct Session {
  std::function<void()> script;
  std::atomic<u32> now{0};
  std::thread::id mainThread;
  std::chrono::steady_clock::time_point realStart;
  int step = 0;
  u32 stepSince = 0;
  std::string failure;
  std::string screenshot;  // saved at the end when not empty
  std::string system = "SAMPLE";  // the control system started
  std::vector<TracedCall> calls;
  TextLog texts;

  u32 Waited() const { return now - stepSince; }
  // The bus is up and the channel idle, a second into the step.
  bool BusUp() const { return (g_linkFlags & LINK_BUS_READY) && !Ch().busy && Waited() >= 1000; }
  // The reference run is over and the channel idle, half a second into the step.
  bool Referenced() const { return (Ch().stateBits & chbits::STATE_REFERENCED) && !Ch().busy && Waited() >= 500; }
  void Next() {
    ++step;
    stepSince = now;
  }
  // The texts of the calls traced since the last look.
  void Collect() {
    for (const TracedCall& c : calls)
      if (c.record == 105 && c.args.size() >= 2) texts[Pos{c.args[0], c.args[1]}].push_back(c.text);
    calls.clear();
  }
  void Finish(const std::string& why) {
    failure = why;
    Collect();
    scr_TraceCallsForTest(nullptr);
    if (plat::WindowRec* w = plat::FindWindowRec(g_hwndMain); w && !screenshot.empty())
      w->image.save(QString::fromStdString(screenshot));
    step = kFinished;
    Post(plat::WM_CLOSE, 0, 0);
  }
};
inline Session* s_run = nullptr;

inline std::string Last(const TextLog& t, Pos p) {
  auto it = t.find(p);
  return it == t.end() || it->second.empty() ? "<none>" : it->second.back();
}

inline bool Drew(const TextLog& t, Pos p, const std::string& text) {
  auto it = t.find(p);
  if (it == t.end()) return false;
  for (const std::string& s : it->second)
    if (s == text) return true;
  return false;
}

// The operator's, the screen's and the shell's globals back to the values a
// new process starts with, so that a run sees nothing of the tests before it:
// no channel records or global blocks left allocated (the start would take
// them over), empty queues, the state of the keys, menus, pages and editor at
// its start.
inline void ResetProcessState() {
  app_FreeChannelRecords();
  app_FreeGlobalBlocks();
  app_ResetGlobalsForTest();
  app_ResetNcStepForTest();
  alm_ResetForTest();
  util_RingResetAll();
  key_ResetForTest();
  key_ResetInputForTest();
  sk_ResetMenuEngineForTest();
  sk_ResetDispatcherForTest();
  ed_ResetForTest();
  scr_ResetMaskForTest();
  scr_ResetFieldListForTest();
  scr_ResetPageRefreshForTest();
  scr_ResetEditFieldsForTest();
  scr_ResetValueFieldsForTest();
  scr_ResetInputFieldsForTest();
}

// Copies the sample installation into a scratch folder of this process.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("KMX_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    bin_ = std::string(bin) + "/";
    root_ = "/tmp/kmx_road_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    kmx_test::CopySampleInstallation(bin_, root_);
    app_ResetShutdownForTest();
    oldFolder_ = plat::ProgramFolder();
    plat::SetProgramFolder(root_);
    oldCwd_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    plat::SetTickSource({});
    plat::SetSleepHandler({});
    plat::SetMessageBoxHook({});
    plat::SetProgramFolder(oldFolder_);
    // Leave the scratch folder before it goes, so that later tests and the
    // programs they start have a working directory.
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // Runs kamex32 /S:<run.system> until the script finishes it; the script runs
  // once the main window and the channels exist. Returns the texts of the
  // message boxes that opened.
  std::string RunProgram(Session& run) {
    // Each run starts as a new process would and closes down in full, also
    // the second run of one test.
    ResetProcessState();
    app_ResetShutdownForTest();
    run.mainThread = std::this_thread::get_id();
    run.realStart = std::chrono::steady_clock::now();
    s_run = &run;
    plat::SetTickSource([] { return s_run->now.load(); });
    plat::SetSleepHandler([](u32 ms) {
      Session& r = *s_run;
      r.now += ms;
      if (std::this_thread::get_id() != r.mainThread || !g_hwndMain || r.step >= kFinished || !g_channelTable[0])
        return;
      if (r.now > kGiveUpMs || std::chrono::steady_clock::now() - r.realStart > std::chrono::minutes(4))
        return r.Finish("gave up at step " + std::to_string(r.step));
      r.script();
    });
    std::string boxes;
    plat::SetMessageBoxHook([&boxes](const char* text, const char*, u32) {
      boxes += std::string(text) + "\n";
      return 1;
    });
    static char program[] = "kamex32";
    std::string system = "/S:" + run.system;
    char* argv[] = {program, system.data(), nullptr};
    EXPECT_EQ(app_WinMain(2, argv), 1);
    s_run = nullptr;
    return boxes;
  }

  std::string bin_, root_, oldFolder_;
  std::filesystem::path oldCwd_;
};

}  // namespace program_run
