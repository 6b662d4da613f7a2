// Simulated blocks per second: a generated program of 10,000 blocks (lines
// and arcs) runs in graphic simulation on the sample machine data from NC
// start to its end, pipeline tick and simulation step after step, as the
// line graphics would drive it, without the 150 ms pacing of the drawn
// moves. Nothing goes to the machine link.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/sample_machine.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/nc/run_control.h"
#include "control/shell/channel_data.h"
#include "testsupport/sample_channel.h"

namespace {

constexpr int kBlocks = 10000;
constexpr char kName[] = "SIMUL";

// Half circles between X10 and X30 around Y50 every third block, lines with
// a Z step between them.
std::string GenerateProgram() {
  std::string text = "N1 G17 G90 G0 X10 Y50 Z0 F2000\r\n";
  char line[64];
  for (int i = 2; i < kBlocks; ++i) {
    const int x = i % 2 ? 10 : 30;
    if (i % 3 == 0)
      std::snprintf(line, sizeof line, "N%d G2 X%d Y50 I%d J0\r\n", i, x, x == 30 ? 10 : -10);
    else
      std::snprintf(line, sizeof line, "N%d G1 X%d Y50 Z-%d\r\n", i, x, i % 7);
    text += line;
  }
  return text + "N10000 M30\r\n";
}

// The number of moving blocks stepped, 0 when the run did not end in reset
// state without alarm.
i64 RunSimulation() {
  kmx_test::MakeChannelReady();
  ChannelRecord& ch = *g_channelTable[0];
  if (prg_SelectProgram(0, kName, static_cast<u16>(std::strlen(kName))) != 0) return 0;
  const u8 start[] = {1, 0x10};
  nc_HandleSimulationCommand(start, sizeof start);
  prg_StartProgram();
  i64 stepped = 0;
  for (i64 ticks = 0; (ch.stateBits & 0x01) && ticks < 10 * kBlocks; ++ticks) {
    nc_RunChannelPipelines();
    if (nc_RunSimulationStep(0) == 1) ++stepped;
  }
  const bool clean = (ch.stateBits & 0x03) == 0x02 && ch.alarms.count == 0;
  const u8 end[] = {0};
  nc_HandleSimulationCommand(end, sizeof end);
  prg_DeselectProgram();
  prg_FreeReadAheadLines(ch.reader);
  return clean ? stepped : 0;
}

void BM_GraphicSimulation(benchmark::State& state) {
  static BenchScratch scratch;
  if (scratch.root.empty()) {
    if (!bench_LoadSampleMachine(scratch)) {
      state.SkipWithError("no sample machine data: build the sample installation into bin/ first");
      return;
    }
    std::ofstream(scratch.Dir("prog") + kName, std::ios::binary) << GenerateProgram();
  }
  i64 blocks = 0;
  for (auto _ : state) {
    const i64 ran = RunSimulation();
    if (ran == 0) {
      state.SkipWithError("the simulation did not reach the program's end without alarm");
      return;
    }
    blocks += ran;
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphicSimulation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
