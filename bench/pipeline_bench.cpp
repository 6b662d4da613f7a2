// Blocks per second through program reader, translator, preparation and
// output stage (and the contour stage for arcs, the radius compensation for
// G41): a generated program of 100,000 linear moves, one of 100,000 arcs and
// one of 100,000 lines and arcs milled with G41, runs on the sample machine
// data from NC start to its end, pipeline tick after pipeline
// tick, while a stand-in for the machine link answers every sent block at
// once (it takes the frames off the axis controller's queue and applies the
// blocks as their markers would). The peak of the heap the run holds is
// counted by this program's own operator new, in one run of its own before
// the timed ones, so that counting costs the timed runs nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "bench/sample_machine.h"
#include "control/nc/block_executor.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "testsupport/sample_channel.h"

// ---- Heap count --------------------------------------------------------------

namespace {
bool s_counting = false;
i64 s_heapNow = 0, s_heapPeak = 0;

void* Counted(void* p) {
  if (p && s_counting) {
    s_heapNow += static_cast<i64>(malloc_usable_size(p));
    s_heapPeak = std::max(s_heapPeak, s_heapNow);
  }
  return p;
}
void Uncount(void* p) {
  if (p && s_counting) s_heapNow -= static_cast<i64>(malloc_usable_size(p));
  std::free(p);
}
void* NewOrThrow(size_t n) {
  if (void* p = Counted(std::malloc(n ? n : 1))) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) { return NewOrThrow(n); }
void* operator new[](size_t n) { return NewOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Counted(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Uncount(p); }
void operator delete[](void* p) noexcept { Uncount(p); }
void operator delete(void* p, size_t) noexcept { Uncount(p); }
void operator delete[](void* p, size_t) noexcept { Uncount(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncount(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncount(p); }

namespace {

constexpr int kBlocks = 100000;

// ---- The sample machine and the program -----------------------------------------

// Programs of kBlocks blocks, every block numbered as the operator would
// write them (block numbers stay below 100,000).
struct Program {
  const char* name;
  const char* first;                 // the block that sets the modes
  void (*move)(char*, size_t, int);  // block i of the moves
  bool inserts = false;              // the path stages add blocks (corners)
};

// A square-ish path of linear moves.
void LinearMove(char* line, size_t size, int i) {
  std::snprintf(line, size, "N%d X%d.%03d Y%d.5 Z-%d.25\r\n", (i % 99998) + 2, i % 200, i % 1000, (i * 7) % 150,
                i % 20);
}

// Half circles back and forth between X10 and X30 around Y50, clockwise.
void Arc(char* line, size_t size, int i) {
  std::snprintf(line, size, "N%d G2 X%d Y50 I%d J0\r\n", (i % 99998) + 2, i % 2 ? 30 : 10, i % 2 ? 10 : -10);
}

// A 40 mm square with two corners rounded R10, milled round and round with
// G41 and the 10 mm end mill D1; the last move leaves the contour with G40.
void CompensatedContour(char* line, size_t size, int i) {
  static const char* const kSteps[] = {"G1 X0 Y30", "G2 X10 Y40 I10 J0", "G1 X40", "G1 Y10", "G2 X30 Y0 I-10 J0",
                                       "G1 X0 Y0"};
  const int n = (i % 99998) + 2;
  if (i == kBlocks - 2) std::snprintf(line, size, "N%d G40 G1 X-10 Y-10\r\n", n);
  else std::snprintf(line, size, "N%d %s\r\n", n, kSteps[(i - 1) % 6]);
}

const Program kLines{"LINES", "N1 G17 G90 G1 X0 Y0 Z0 F2000\r\n", LinearMove};
const Program kArcs{"ARCS", "N1 G17 G90 G1 X10 Y50 Z0 F2000\r\n", Arc};
const Program kCompensated{"TRC", "N1 G17 G90 G55 G0 X-10 Y-10 Z0 F2000\r\nN2 T1 M6\r\nN3 D1\r\nN4 G41 G1 X0 Y0\r\n",
                           CompensatedContour, true};

std::string GenerateProgram(const Program& p) {
  std::string text = p.first;
  char line[64];
  for (int i = 1; i < kBlocks - 1; ++i) {
    p.move(line, sizeof line, i);
    text += line;
  }
  return text + "N99999 M30\r\n";
}

bool SetUpMachine(BenchScratch& s) {
  if (!bench_LoadSampleMachine(s)) return false;
  for (const Program* p : {&kLines, &kArcs, &kCompensated})
    std::ofstream(s.Dir("prog") + p->name, std::ios::binary) << GenerateProgram(*p);
  return true;
}

// ---- One run -----------------------------------------------------------------

void ResetChannel() {
  kmx_test::MakeChannelReady();
  g_channelTable[0]->stateBits |= 0x04;  // referenced
}

bool Ended(const ChannelRecord& ch) {
  return (ch.reader.readerFlags & RF_END) && ch.contourQueue.count == 0 && ch.prepareQueue.count == 0 &&
         ch.compensationQueue.count == 0 && ch.outputQueue.count == 0 && ch.stageFlags == 0 &&
         ch.sentBlocks.count == 0;
}

// Selects and runs the program to its end; the number of blocks applied, 0
// when the run did not end cleanly.
i64 RunProgram(const Program& p) {
  ResetChannel();
  ChannelRecord& ch = *g_channelTable[0];
  if (prg_SelectProgram(0, p.name, static_cast<u16>(std::strlen(p.name))) != 0) return 0;
  prg_StartProgram();
  i64 ticks = 0, applied = 0;
  while ((ch.stateBits & 0x01) && !Ended(ch) && ticks < 4 * kBlocks) {
    nc_RunChannelPipelines();
    applied += kmx_test::ApplySentBlocks();
    ++ticks;
  }
  const bool all = applied == kBlocks || (p.inserts && applied > kBlocks);
  const bool clean = (ch.reader.readerFlags & RF_END) && ch.alarms.count == 0 && all;
  prg_DeselectProgram();
  prg_FreeReadAheadLines(ch.reader);
  return clean ? applied : 0;
}

void BM_Pipeline(benchmark::State& state, const Program& program) {
  static BenchScratch scratch;
  if (scratch.root.empty() && !SetUpMachine(scratch)) {
    state.SkipWithError("no sample machine data: build the sample installation into bin/ first");
    return;
  }
  // Heap held by the run beyond what it started with. Memory freed in the
  // run that was taken before it counts as negative, so the start is 0.
  i64 peak = -1;
  {
    s_heapNow = s_heapPeak = 0;
    s_counting = true;
    const bool ran = RunProgram(program) != 0;
    s_counting = false;
    if (!ran) {
      state.SkipWithError("the program did not reach its end without alarm");
      return;
    }
    peak = s_heapPeak;
  }
  i64 blocks = 0;
  for (auto _ : state) {
    const i64 ran = RunProgram(program);
    if (ran == 0) {
      state.SkipWithError("the program did not reach its end without alarm");
      return;
    }
    blocks += ran;
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK_CAPTURE(BM_Pipeline, LinearMoves, kLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, Arcs, kArcs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, CompensatedContour, kCompensated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
