/*
 * Sets up and runs each channel's interpreter pipeline. nc_InitChannelInterpreter seeds the kernel
 * channel's translator, working block and output stage from the channel's active codes, positions
 * and setting data, and links its three block queues into a chain. nc_RunChannelPipelines then
 * visits every running channel each cycle, adds the elapsed time to its counters and calls the
 * stages from output back to the reader. The queue helpers keep singly linked node queues with
 * head, tail and count, and nc_ResetCycleParameters is installed as the translator's first cycle
 * handler.
 */
#include "control/nc/pipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "control/link/frame_pump.h"
#include "control/nc/block_executor.h"
#include "control/nc/language.h"
#include "control/nc/nc_seams.h"
#include "control/nc/reader.h"
#include "control/nc/rparam.h"
#include "control/nc/translator.h"
#include "control/path/contour_stage.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"

using namespace chbits;

namespace {

// When true, the output stage is neither seeded nor run, and the start point comes from the
// graphics data instead of the target position.
bool SimulatesOutput(const ChannelRecord& ch) {
  return (ch.statusFlags & STATUS_SIMULATION) && !(ch.simFlags & SIM_REAL_OUTPUT);
}

// Drops any nodes without freeing them; the caller chooses the chain neighbours, and the init
// passes outputQueue as its own next, so the chain ends there.
void EmptyQueue(BlockQueue& q, u8 limit, BlockQueue* next, BlockQueue* previous) {
  q.tail = q.head = nullptr;
  q.count = 0;
  q.limit = limit;
  q.next = next;
  q.previous = previous;
}

void SetR(ChannelRecord& ch, u32 n, f64 v) { glb_SetRParam(ch, n, v); }

// Inclusive bounds: SetRRange(ch, 100, 181, v) writes 82 parameters.
void SetRRange(ChannelRecord& ch, u32 first, u32 last, f64 v) {
  for (u32 n = first; n <= last; ++n) SetR(ch, n, v);
}

// Step 3 of the initialisation: every cycle with a modal table gets its
// modal parameters marked as not programmed. Both walks stay inside their
// tables whatever the machine data say.
void ResetModalCycleParams(ChannelRecord& ch) {
  for (u32 e = 0; e < kmsd::kCycleEntryCount; ++e) {
    const u8* entry = ch.md.cycleTable(e);
    // A first byte of 255 ends the cycle table; a second byte of 255 (read as -1) marks a cycle
    // without modal parameters.
    if (entry[0] == 255) break;
    if (static_cast<i8>(entry[1]) == -1) continue;
    // Each entry walks from its own first parameter to the 255 end marker, so entries may share a
    // tail of the parameter table.
    for (u32 p = entry[1]; p < kmsd::kCycleParamCount; ++p) {
      const u8* param = ch.md.cycleParams(p);
      if (param[0] == 255) break;
      SetR(ch, param[0], kCycleParamUnset);
    }
  }
}

void SeedSlots(const ChannelRecord& ch, i32 rows[kOffsetSlotCount][kAxisCount],
               i32 values[kOffsetSlotCount]) {
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    // Either flag bit (0x80 or 0x10) makes the slot take its set-data offsets; otherwise its row
    // and value start at zero.
    bool programmed = (ch.md.offsetSlotFlags(s) & 0x90) != 0;
    for (u32 a = 0; a < kAxisCount; ++a) rows[s][a] = programmed ? ch.sd.zeroOffsets(s, a) : 0;
    values[s] = programmed ? ch.sd.slotValues(s) : 0;
  }
}

void SeedTranslator(ChannelRecord& ch, u8 channel) {
  TranslatorState& t = ch.translator;
  // Zeroed first, so every field not set below starts at 0.
  std::memset(&t, 0, sizeof t);
  std::memcpy(t.activeG, ch.activeG, kGroupCount);
  std::memcpy(t.activeG2, ch.activeG2, kGroupCount);
  i64 start[kAxisCount];
  if (SimulatesOutput(ch)) {
    // Bits 68-71 are bits 4-7 of word 4 (68 / 16 = 4, 68 % 16 = 4).
    for (u32 bit = 68; bit <= 71; ++bit) ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16));
    nc_RecomputeSimulationOffset(channel);
    for (u32 a = 0; a < kAxisCount; ++a)
      start[a] = i64{ch.graphicsData.currentPoint[a]} - ch.graphicsData.graphicOffset[a];
  } else {
    for (u32 a = 0; a < kAxisCount; ++a) start[a] = i64{ch.targetPosition[a]} - ch.positionOffset[a];
  }
  for (u32 a = 0; a < kAxisCount; ++a) {
    // An offset that puts the start beyond the coordinate range: the first
    // list carries the range error, and the program goes no further.
    if (start[a] < INT32_MIN || start[a] > INT32_MAX) t.pendingError = TERR_SYNTAX;
    const i32 point = static_cast<i32>(std::clamp<i64>(start[a], INT32_MIN, INT32_MAX));
    t.totalOffset[a] = ch.positionOffset[a];
    t.endPoint[a] = t.startPoint[a] = t.position[a] = t.positionCopy[a] = point;
    t.scaleCentre[a] = ch.sd.scaleCentre(a);
    t.scaleFactor[a] = ch.sd.scaleFactor(a);
    t.centrePoint[a] = ch.sd.rotationCentre(a);
    t.spindlePosition[a] = ch.sd.spindlePositions(a);
    t.axisSigns[a] = -1;
    t.planeAxes[a] = ch.planeAxes[a];
  }
  SeedSlots(ch, t.offsetValues, t.slotValue);
  t.speed = ch.programmedSpeed[0];
  t.speedLimit = ch.sd.spindleSpeedMax();
  t.feed = ch.programmedFeed;
  t.toolNumber = ch.tValue;
  t.offsetKind = ch.toolRecordByte;
  t.offsetNumber1 = ch.toolIndex;
  t.offsetNumber2 = ch.offsetNumber;
  t.polarAngle = std::numeric_limits<f64>::infinity();
  t.poleAxes[0] = t.poleAxes[1] = 255;
  t.cycleHandlers[0] = nc_ResetCycleParameters;
}

void SeedWorkingBlock(ChannelRecord& ch) {
  WorkingBlock& w = ch.workingBlock;
  std::memset(&w, 0, sizeof w);
  std::memcpy(w.activeCodes, ch.activeG, kGroupCount);
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Reads the translator's start point, so SeedTranslator must run first, as the init order
    // ensures.
    w.lastEnd[a] = ch.translator.startPoint[a];
    w.totalOffset[a] = ch.positionOffset[a];
    // The machine end is the work end plus the offset, clamped the same way as the start point.
    w.lastMachineEnd[a] = static_cast<i32>(std::clamp<i64>(i64{w.lastEnd[a]} + w.totalOffset[a], INT32_MIN, INT32_MAX));
    w.rotationCentre[a] = ch.sd.rotationCentre(a);
    w.scaleCentre[a] = ch.sd.scaleCentre(a);
    w.scaleFactor[a] = ch.sd.scaleFactor(a);
    w.axisSigns[a] = -1;
    w.planeAxes[a] = ch.planeAxes[a];
  }
  SeedSlots(ch, w.slotRows, w.slotValues);
  w.offsetKind = ch.toolRecordByte;
  w.firstOffsetNumber = ch.toolIndex;
  w.secondOffsetNumber = ch.offsetNumber;
  w.flags = 0x20;
}

void SeedOutputStage(ChannelRecord& ch) {
  OutputStageState& o = ch.output;
  std::memset(&o, 0, sizeof o);
  std::memcpy(o.gCopy, ch.activeG, kGroupCount);
  std::memcpy(o.mCopy, ch.activeG2, kGroupCount);
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Takes the working block's machine end, so SeedWorkingBlock must run before this.
    o.lastOutputPosition[a] = ch.workingBlock.lastMachineEnd[a];
    o.lowerWorkLimit[a] = ch.sd.workLimitA(a);
    o.upperWorkLimit[a] = ch.sd.workLimitB(a);
    o.lowerTravelLimit[a] = ch.md.travelLimitA(a);
    o.upperTravelLimit[a] = ch.md.travelLimitB(a);
    o.planeAxes[a] = ch.planeAxes[a];
  }
  o.speedLimit = ch.sd.spindleSpeedMax();
  o.tWord = ch.tValue;
  o.hWord = 0xFFFF;
}

// The machine data name the group holding G0; 255 when that group lies outside the table.
u8 MotionCode(const ChannelRecord& ch, const u8* activeG) {
  u8 group = ch.md.groupOfG(0);
  return group < kGroupCount ? activeG[group] : 255;
}

}  // namespace

// The queue must not be empty. The tail is left pointing at the popped node, which is harmless
// because push tests count, not head.
BlockQueueNode* nc_QueuePop(BlockQueue* queue) {
  BlockQueueNode* node = queue->head;
  queue->head = node->next;
  --queue->count;
  return node;
}

void nc_QueuePush(BlockQueue* queue, BlockQueueNode* node) {
  node->next = nullptr;
  if (queue->count == 0) queue->head = node;
  else queue->tail->next = node;
  queue->tail = node;
  ++queue->count;
}

// Appends without looking at the list's limit; checking it is left to the caller.
void nc_QueueSentBlock(ChannelRecord* ch, SentBlockNode* node) {
  SentBlockList& list = ch->sentBlocks;
  node->next = nullptr;
  if (list.count == 0) list.head = node;
  else list.tail->next = node;
  list.tail = node;
  ++list.count;
}

// Links b directly after a, so b becomes a's next; returns null and changes nothing when b already
// follows a.
BlockQueue* nc_QueueInsertAtHead(BlockQueue* a, BlockQueue* b, u8 limit) {
  if (a->next == b) return nullptr;
  b->previous = a->next->previous;
  b->next = a->next;
  a->next->previous = b;
  a->next = b;
  b->tail = b->head = nullptr;
  b->count = 0;
  b->limit = limit;
  return b;
}

// Both neighbours must exist, which holds for every queue in a chain built by the init.
void nc_QueueUnlink(BlockQueue* b) {
  b->next->previous = b->previous;
  b->previous->next = b->next;
  b->next = b->previous = nullptr;
}

// The node's list is freed with delete[] and the node itself with delete.
void nc_FreeNode(BlockQueueNode* node) {
  delete[] node->list;
  delete node;
}

void nc_RunChannelPipelines() {
  const u32 count = chn_ChannelCount();
  for (u8 c = 0; c < count; ++c) {
    g_interpChannelIndex = c;
    // Stage functions take no channel argument; they work on this global current channel.
    g_interpChannel = g_channelTable[c];
    ChannelRecord& ch = *g_interpChannel;
    if (!(ch.stateBits & STATE_RUNNING)) continue;
    // Time counts only while not stopped and PLC signal bit 1 is set; unsigned subtraction still
    // gives the right elapsed time across a tick wrap.
    if (!(ch.stateBits & STATE_STOPPED) && (ch.plcSignals[0] & 0x2)) {
      u32 elapsed = g_cycleTick - g_prevCycleTick;
      ch.sd.setProgramTimeMs(ch.sd.programTimeMs() + elapsed);
      ch.sd.setTotalTimeMs(ch.sd.totalTimeMs() + elapsed);
      g_saveRequest = 1;
    }
    // Downstream stages run first and the reader last in each cycle.
    if (!SimulatesOutput(ch)) path_RunOutputStage();
    if (ch.stageFlags & STAGE_COMPENSATION) trc_RunCompensationStage();
    path_RunPrepareStage();
    if (ch.stageFlags & STAGE_CONTOUR) path_RunContourStage();
    prg_ReadAhead(&ch.readerStack, c);
  }
}

void nc_InitChannelInterpreter() {
  g_interpChannelIndex = g_kernelChannelIndex;
  g_interpChannel = g_kernelChannel;
  ChannelRecord& ch = *g_interpChannel;
  u8 channel = g_interpChannelIndex;

  par_ProcessBlock(nullptr, channel);
  ResetModalCycleParams(ch);
  // The chain runs chainHead, prepareQueue, outputQueue; chainHead is its own previous and
  // outputQueue its own next.
  EmptyQueue(ch.chainHead, 0, &ch.prepareQueue, &ch.chainHead);
  SeedTranslator(ch, channel);
  EmptyQueue(ch.prepareQueue, kQueueLimit, &ch.outputQueue, &ch.chainHead);
  SeedWorkingBlock(ch);
  EmptyQueue(ch.outputQueue, kQueueLimit, &ch.outputQueue, &ch.prepareQueue);
  if (!SimulatesOutput(ch)) SeedOutputStage(ch);
  else g_simMotionCode = MotionCode(ch, ch.activeG);
  ch.execFlags = 0;
  ch.blockSeq = 1;
  ch.stageFlags = 0;
  ch.sentBlocks = SentBlockList{nullptr, nullptr, 0, kQueueLimit};
  ch.markerState[0] = ch.markerState[1] = 0;
  g_acSentBlockFrames[channel] = 0;
}

void nc_ResetCycleParameters() {
  ChannelRecord& ch = *g_interpChannel;
  f64 motion = MotionCode(ch, ch.translator.activeG);
  // R199 = 0 marks a first call: R199 becomes 1 and R100-R181 are marked unset. A motion code
  // equal to R196 leaves everything as it is. Otherwise only the listed ranges are reset; for
  // example, R196 = 1 with motion 2 resets them and then stores 2.
  if (glb_GetRParam(ch, 199) == 0.0) {
    SetR(ch, 199, 1.0);
    SetRRange(ch, 100, 181, kCycleParamUnset);
  } else if (motion == glb_GetRParam(ch, 196)) {
    return;
  } else {
    static constexpr u16 kRanges[][2] = {
        {50, 71},   {80, 83},   {100, 129}, {131, 131}, {134, 139},
        {141, 149}, {152, 159}, {162, 169}, {172, 179},
    };
    for (const auto& r : kRanges) SetRRange(ch, r[0], r[1], kCycleParamUnset);
  }
  // R197 and R198 are cleared on both the first-call path and the changed-motion path, and R196
  // remembers the motion code for the next comparison.
  SetR(ch, 197, kCycleParamUnset);
  SetR(ch, 198, kCycleParamUnset);
  SetR(ch, 196, motion);
  g_saveRequest = 1;
}
