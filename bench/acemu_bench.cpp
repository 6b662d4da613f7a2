// Speed of the simulated axis controller: interpolation steps per second of
// a long line, and NC blocks per second through reception, interpretation,
// motion and the AC messages they cause. The host is the stand-in host of the
// ACemu tests; the motion tick advances 200 ms per heartbeat.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"
#include "axis_sim/tests/sim_host.h"
#include "platform/sys/bytes.h"

namespace {

using namespace acemu;

constexpr const char* kMachine =
    "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\nAxisConnection02=2\r\nMaximumFeed=10\r\n"
    "RapidFeed=10\r\n";

std::string WinPath(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// A controller set up on the machine above, and a tick that the benchmark drives.
struct Bench {
  acemu_test::TempFolder dir;
  acemu_test::IniConfigStore store{dir.Path() + "host.ini"};
  CACemu ac;
  u32 tick = 0;
  u8 data[kAcMessageDataSize];

  Bench() {
    dir.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + WinPath(dir.Path()) + "\r\nMachineName=M\r\n");
    dir.Write("M.msd", kMachine);
    AcSetTickSource([this] { return tick; });
    CoConfiguration root(&store, "Host");
    ac.Setup(root, "AC1", "", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ac.SendACCommand(0x6814, 0, 0, nullptr);  // NC start
    Beat();
  }
  ~Bench() {
    ac.Close();
    AcSetTickSource({});
  }
  void Beat() {
    tick += 200;
    ac.Heartbeat();
    unsigned code;
    int value, length;
    while (ac.GetACCommand(code, value, length, data, sizeof data)) {
    }
  }
};

// Byte by byte: g++ 12 warns falsely on range inserts here in optimised builds.
void Put(std::vector<u8>& b, const u8* x, int n) {
  for (int i = 0; i < n; ++i) b.push_back(x[i]);
}
void Token(std::vector<u8>& b, int code) {
  u8 x[2];
  plat::PutU16(x, static_cast<u16>(code));
  Put(b, x, 2);
}
void Double(std::vector<u8>& b, double v) {
  u8 x[8];
  plat::PutF64(x, v);
  Put(b, x, 8);
}

// A block with its number (which gives the flow-control place back when the
// host keeps no variables), a feed and a line to (x, y).
std::vector<u8> Line(double x, double y, double feed) {
  std::vector<u8> b;
  Token(b, 0);
  Token(b, 0);
  Token(b, 0);  // block number 0
  Token(b, 24);
  Double(b, feed);
  Token(b, 30);
  Double(b, x);
  Token(b, 31);
  Double(b, y);
  Token(b, 101);
  Token(b, 150);
  return b;
}

// One interpolation step per heartbeat: lines to and fro inside the software
// limits, the next one queued before the last ends. A heartbeat that moves
// nothing (the channel stopped) fails the run, so idle beats never count.
void BM_InterpolationSteps(benchmark::State& state) {
  Bench b;
  const std::vector<u8> lines[2] = {Line(50, 50, 0.001), Line(0, 0, 0.001)};
  int next = 0;
  auto queue = [&] {
    b.ac.SendNCBlock(0, static_cast<int>(lines[next].size()), lines[next].data());
    next ^= 1;
  };
  queue();
  queue();
  for (auto _ : state) {
    b.Beat();
    const IPO_DATA& ipo = b.ac.Channel(0);
    if (!(ipo.movingPositive | ipo.movingNegative)) {
      state.SkipWithError("a heartbeat without an interpolation step");
      break;
    }
    if (ipo.ipoKind == kIpoIdle) queue();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpolationSteps);

// Short lines that each end within one step: a block per heartbeat.
void BM_Blocks(benchmark::State& state) {
  Bench b;
  double x = 0;
  for (auto _ : state) {
    x = x > 50 ? 0 : x + 0.1;
    std::vector<u8> line = Line(x, x, 10);
    if (!b.ac.SendNCBlock(0, static_cast<int>(line.size()), line.data())) state.SkipWithError("block refused");
    b.Beat();
    b.Beat();
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Blocks);

}  // namespace

BENCHMARK_MAIN();
