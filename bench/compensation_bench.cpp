// Compensated blocks per second through the radius-compensation stage alone:
// a generated contour of 10,000 lines and arcs (a 40 mm square with two
// rounded corners, milled round and round with G41 and a 10 mm tool) is fed
// into the stage as block preparation leaves it, the stage runs step by step
// and its output is taken away at once, on the sample machine data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/sample_machine.h"
#include "control/nc/block_record.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/path/compensation_stage.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "platform/sys/bytes.h"

namespace {

constexpr int kElements = 10000;
constexpr i32 kMm = 10000;
constexpr i32 kToolRadius = 5 * kMm;

using List = std::vector<u8>;

void Put(List& l, u8 type, i32 v) {
  u8 r[6] = {6, type};
  plat::PutI32(r + 2, v);
  l.insert(l.end(), r, r + 6);
}

// A list as block preparation leaves it: header, block number, G codes, the
// plane axes' end (and the arc's centre and radius).
List Block(i32 number, std::initializer_list<u8> g, i32 x, i32 y) {
  List l = {4, BREC_EVENT, EVT_HEADER, 1, 10, BREC_BLOCK_NO};
  l.resize(l.size() + 8);
  plat::PutI32(l.data() + 6, number);
  l.push_back(static_cast<u8>(3 + g.size()));
  l.push_back(BREC_GCODES);
  l.push_back(static_cast<u8>(g.size()));
  l.insert(l.end(), g);
  Put(l, 0, x * kMm);
  Put(l, 1, y * kMm);
  return l;
}

List ArcBlock(i32 number, i32 x, i32 y, i32 cx, i32 cy, i32 r) {
  List l = Block(number, {2}, x, y);
  Put(l, BREC_AXIS_LEAD, cx * kMm);
  Put(l, BREC_AXIS_LEAD + 1, cy * kMm);
  Put(l, BREC_ARC_RADIUS, r * kMm);
  return l;
}

// The approach, the contour elements, G40 and the end.
std::vector<List> Contour() {
  std::vector<List> lists = {Block(1, {1, 41}, 0, 0)};
  for (int i = 0; i < kElements; ++i) {
    i32 n = i + 2;
    switch (i % 6) {
      case 0: lists.push_back(Block(n, {1}, 0, 30)); break;
      case 1: lists.push_back(ArcBlock(n, 10, 40, 10, 30, 10)); break;
      case 2: lists.push_back(Block(n, {1}, 40, 40)); break;
      case 3: lists.push_back(Block(n, {1}, 40, 10)); break;
      case 4: lists.push_back(ArcBlock(n, 30, 0, 30, 10, 10)); break;
      default: lists.push_back(Block(n, {1}, 0, 0)); break;
    }
  }
  lists.push_back(Block(kElements + 2, {1, 40}, 60, -10));
  lists.push_back({4, BREC_EVENT, EVT_HEADER, 1, 5, BREC_MCODES, 1, 30, 0});
  for (List& l : lists) l.insert(l.end(), {2, BREC_END});
  return lists;
}

void Queue(BlockQueue& q, const List& l) {
  auto* node = new BlockQueueNode{};
  node->list = new u8[l.size()];
  std::memcpy(node->list, l.data(), l.size());
  nc_QueuePush(&q, node);
}

struct Outcome {
  i64 lists = 0;
  i64 errors = 0;
};

// Runs the contour through the stage; what came out of it.
Outcome Compensate(const std::vector<List>& lists) {
  alm_ResetForTest();
  g_kernelChannelIndex = g_interpChannelIndex = 0;
  g_kernelChannel = g_interpChannel = g_channelTable[0];
  ChannelRecord& ch = *g_channelTable[0];
  nc_InitChannelInterpreter();
  nc_QueueInsertAtHead(&ch.prepareQueue, &ch.compensationQueue, 15);
  ch.stageFlags |= chbits::STAGE_COMPENSATION;
  const i32 start[4] = {-10 * kMm, -10 * kMm, 0, 0};
  const u8 plane[4] = {0, 1, 2, 255};
  trc_InitCompensation(kToolRadius, start, plane, 0, 1, 41);
  Outcome out;
  size_t next = 0;
  while (ch.stageFlags & chbits::STAGE_COMPENSATION) {
    while (next < lists.size() && ch.compensationQueue.count < ch.compensationQueue.limit)
      Queue(ch.compensationQueue, lists[next++]);
    trc_RunCompensationStage();
    while (ch.outputQueue.count > 0) {
      BlockQueueNode* node = nc_QueuePop(&ch.outputQueue);
      for (const u8* r = node->list; !brec_IsEnd(r); r = brec_Next(r))
        if (r[1] == BREC_ERROR) ++out.errors;
      ++out.lists;
      nc_FreeNode(node);
    }
    if (ch.compensation.state == TRC_STATE_FINISHED || ch.alarms.count) break;
  }
  return out;
}

void BM_Compensation(benchmark::State& state) {
  static BenchScratch scratch;
  if (scratch.root.empty() && !bench_LoadSampleMachine(scratch)) {
    state.SkipWithError("no sample machine data: build the sample installation into bin/ first");
    return;
  }
  const std::vector<List> lists = Contour();
  Outcome first = Compensate(lists);
  if (first.errors || first.lists < static_cast<i64>(lists.size())) {
    state.SkipWithError("the contour did not pass the compensation without error");
    return;
  }
  i64 blocks = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Compensate(lists));
    blocks += static_cast<i64>(lists.size());
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
  state.counters["lists_out"] = static_cast<double>(first.lists);
}
BENCHMARK(BM_Compensation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
