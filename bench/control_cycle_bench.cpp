// The time of one control cycle with the machine page shown and the sample
// program running: kamex32 starts in this process on a copy of the sample
// installation with every module emulated; keys into its main window
// reference the axes, choose automatic mode and start the program again and
// again, and each cycle run while the program runs is timed. Each benchmark
// repetition reports one cycle, so the aggregates are the median and the
// 99th percentile of single cycles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/screen/screen_seams.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "control/shell/nc_step.h"
#include "control/shell/startup.h"
#include "platform/gui/gui.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "testsupport/sample_install.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

constexpr size_t kCycles = 2000;

struct Run {
  u32 now = 0;
  int step = 0;
  u32 stepSince = 0;
  bool inCycle = false;
  std::vector<double> seconds;  // one entry per timed cycle
};
Run s_run;

void Post(u32 msg, u32 wParam, u8 scan, bool up = false) {
  PostMessage(g_hwndMain, msg, wParam, 1u | u32(scan) << 16 | (up ? KF_UP_BIT | KF_REPEAT_BIT : 0));
}

void PressCtrl(char letter, u8 scan) {
  Post(WM_KEYDOWN, VK_CONTROL, 0x1D);
  Post(WM_KEYDOWN, u8(letter), scan);
  Post(WM_CHAR, u8(letter - 'A' + 1), scan);
  Post(WM_KEYUP, u8(letter), scan, true);
  Post(WM_KEYUP, VK_CONTROL, 0x1D, true);
}

void Next() {
  ++s_run.step;
  s_run.stepSince = s_run.now;
}

// A cycle run and timed between two passes of the main loop, as timer 1
// would run it, one millisecond after the loop's own cycle.
void TimeOneCycle() {
  s_run.inCycle = true;
  s_run.now += 1;
  const auto start = std::chrono::steady_clock::now();
  app_RunCycle();
  s_run.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  s_run.inCycle = false;
}

void Script() {
  if (!g_hwndMain || !g_channelTable[0] || s_run.step >= 100 || s_run.inCycle) return;
  ChannelRecord& ch = *g_channelTable[0];
  const u32 waited = s_run.now - s_run.stepSince;
  if (s_run.now > 3600000 || s_run.seconds.size() >= kCycles) {
    s_run.step = 100;
    PostMessage(g_hwndMain, WM_CLOSE, 0, 0);
    return;
  }
  switch (s_run.step) {
    case 0:
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || waited < 1000) return;
      PressCtrl('R', 0x13);
      return Next();
    case 1:
      if (!(ch.stateBits & 0x04) || ch.busy) return;
      PressCtrl('A', 0x1E);
      return Next();
    case 2:
      if (!(ch.stateBits & 0x80) || waited < 500) return;
      std::strcpy(g_selectedProgramName, "DEMO1");
      return Next();
    default:  // start whenever the program has ended; time the cycles of a run
      if (ch.stateBits & 0x01) return TimeOneCycle();
      if ((ch.stateBits & 0x03) != 0x02 || waited < 200) return;
      Post(WM_KEYDOWN, VK_ADD, 0x4E);
      Post(WM_KEYUP, VK_ADD, 0x4E, true);
      return Next();
  }
}

// Runs kamex32 once and keeps the timed cycles.
void Collect() {
  const std::string bin = std::string(KMX_BUILD_BIN_DIR) + "/";
  const std::string root = "/tmp/kmx_bench_" + std::to_string(getpid()) + "/";
  fs::remove_all(root);
  fs::create_directories(root);
  kmx_test::CopySampleInstallation(bin, root);
  SetProgramFolder(root);
  if (chdir(root.c_str()) != 0) return;
  SetTickSource([] { return s_run.now; });
  SetSleepHandler([](u32 ms) {
    s_run.now += ms;
    Script();
  });
  SetMessageBoxHook([](const char*, const char*, u32) { return 1; });
  static char program[] = "kamex32";
  static char system[] = "/S:SAMPLE";
  char* argv[] = {program, system, nullptr};
  app_WinMain(2, argv);
  SetTickSource({});
  SetSleepHandler({});
  fs::remove_all(root);
}

void BM_ControlCycleMachinePageRunning(benchmark::State& state) {
  static size_t next = 0;
  if (s_run.seconds.empty()) {
    state.SkipWithError("no cycle was timed: is the sample installation built in bin/?");
    return;
  }
  for (auto _ : state) state.SetIterationTime(s_run.seconds[next++ % s_run.seconds.size()]);
}

double Percentile99(const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Collect();
  benchmark::RegisterBenchmark("ControlCycle/MachinePage/ProgramRunning", BM_ControlCycleMachinePageRunning)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(int(s_run.seconds.empty() ? 1 : s_run.seconds.size()))
      ->ComputeStatistics("p99", Percentile99)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
