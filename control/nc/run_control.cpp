/*
 * One call of nc_RunSimulationStep runs a simulated channel one step: it first handles the stops
 * and ends that the last applied block left in the graphics data and run flags, then applies
 * queued output blocks until a moving block, the search target, an alarm or a redraw condition
 * ends the step. Each applied move can be kept in a small ring of plotted moves that the display
 * takes oldest first. Simulation commands are a selector byte plus data: some act on the channel
 * directly, the others are forwarded as ordinary commands. g_kernelChannel, set by the step, is
 * the channel the command handler works on, so commands are ignored until a step has run.
 */
#include "control/nc/run_control.h"

#include "control/link/dispatcher.h"
#include "control/nc/block_executor.h"
#include "control/nc/block_record.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/view3d.h"

using namespace chbits;

namespace {

// Values of graphicsData.mState: 255 nothing pending, 0 a program stop, 30 a program end.
constexpr u8 M_STATE_NONE = 255, M_STATE_STOP = 0, M_STATE_END = 30;

// Message and command codes used when simulation commands are forwarded.
constexpr u16 MSG_RESET = 500, MSG_NC_STOP = 501, MSG_SINGLE = 502;
constexpr u16 CMD_TOGGLE_SKIP = 553, CMD_TOGGLE_OPTION_B = 554;
constexpr u16 CMD_SELECT_PROGRAM = 561, CMD_BLOCKLIST_REFRESH = 563, CMD_BLOCKLIST_NEXT = 564;
constexpr u16 CMD_RESTART_PROGRAM = 571;
// The data byte sent with a forwarded reset when real output is simulated.
constexpr u8 RESET_PLAIN_REQUEST = 0x81;

// While STATE_STOPPED is set, nc_RunSimulationStep returns 0 before touching the queue.
void Stop(ChannelRecord& ch) {
  ch.stateBits |= STATE_STOPPED;
  nc_SetUpdateBit(ch, upd::STATE);
}

// Steps 2-4: stops and ends that the last applied block asked for.
void HandleRequests(ChannelRecord& ch, u8 channel) {
  GraphicsData& gd = ch.graphicsData;
  if ((ch.simFlags & SIM_HALT_AT_M0) && gd.mState == M_STATE_STOP) {
    gd.mState = M_STATE_NONE;
    ch.controlFlags |= CONTROL_PROGRAM_STOP;
    nc_SetUpdateBit(ch, upd::PROGRAM_STOP);
    Stop(ch);
  }
  if (gd.mState == M_STATE_END) {
    gd.mState = M_STATE_NONE;
    ch.controlFlags |= CONTROL_RESELECT;
    alm_ResetChannel();
  }
  if (!(ch.runFlags & RUN_PROGRAM_END)) return;
  // The bit operations yield int, hence the cast back to the byte.
  ch.stateBits = static_cast<u8>((ch.stateBits & ~STATE_RUNNING) | STATE_RESET);
  nc_SetUpdateBit(ch, upd::STATE);
  ch.runFlags = 0;
  link_SendNcStatusToPlc(channel);
  if (!g_traceOn) return;
  trace_CloseProgramInputTrace();
  trace_ClosePreInterpreterTrace();
}

// Step 6.1: the search target is in the leading control records.
bool ReachesSearchTarget(const u8* list) {
  for (const u8* r = list; !brec_IsEnd(r) && r[1] == BREC_EVENT; r = brec_Next(r))
    if (r[0] >= 3 && r[2] == EVT_START_LINE_REACHED) return true;
  return false;
}

// Clearing CYCLE_START ends the search mode of the step; the channel also stops when dialect
// option 3 bit 0x04 is set.
void EndSearch(ChannelRecord& ch) {
  ch.cycleFlags &= ~CYCLE_START;
  ch.statusFlags &= ~STATUS_SEARCH;
  nc_SetUpdateBit(ch, upd::SEARCH_END);
  nc_SetUpdateBit(ch, upd::CYCLE);
  if (ch.graphicsData.tool != 255) nc_SetUpdateBit(ch, upd::T_VALUE);
  if (ch.md.dialectOptions(3) & 0x04) Stop(ch);
}

// Step 6.4: stop request or single block after a moving block.
void StopAfterMove(ChannelRecord& ch) {
  if (ch.runFlags & RUN_STOP_REQUESTED) {
    ch.runFlags &= ~RUN_STOP_REQUESTED;
    Stop(ch);
  } else if (ch.runFlags & RUN_PAUSED) {
    ch.runFlags &= ~RUN_PAUSED;
    ch.controlFlags |= CONTROL_BLOCK_STOP;
    nc_SetUpdateBit(ch, upd::BLOCK_STOP);
    ch.runFlags |= RUN_BLOCK_END_STOP;
    Stop(ch);
  }
}

// True when any axis has its offset update bit set.
bool OffsetChanged(const ChannelRecord& ch) {
  for (u32 a = 0; a < kAxisCount; ++a)
    if (nc_TestUpdateBit(ch, upd::OFFSET + a)) return true;
  return false;
}

// Forwarded commands pass the same source and state check as any other
// command, with the source of the simulation command itself.
void Forward(u16 code, const u8* data, u16 length) {
  static const u8 kNoData[1] = {0};
  if (length == 0) data = kNoData, length = 1;  // the data byte of a command without payload
  if (link_CheckMessageSource(g_msgSourceAddress, code, data, length)) link_DispatchMessage(code, data, length);
}

// The update bit is set in any state, but the mode and the plot state change only in reset; the
// motion code comes from the active G of G0's group, 255 when there is none.
void StartSimulation(ChannelRecord& ch, u8 mode) {
  nc_SetUpdateBit(ch, upd::SIMULATION);
  if (!(ch.stateBits & STATE_RESET)) return;
  ch.simFlags = mode;
  if (mode & SIM_REAL_OUTPUT) v3d_Init();
  u8 group = ch.md.groupOfG(0);
  ch.graphicsData.motionCode = group < kGroupCount ? ch.activeG[group] : 255;
  ch.graphicsData.mState = M_STATE_NONE;
  ch.graphicsData.tool = 255;
  ch.plotQueue.count = 0;
  ch.statusFlags |= STATUS_SIMULATION;
}

}  // namespace

// When the ring is full the oldest move is dropped by advancing head, so the newest kSize moves
// are kept.
void nc_KeepPlottedMove(ChannelRecord& ch) {
  PlotQueue& q = ch.plotQueue;
  if (q.count == PlotQueue::kSize) {
    q.head = static_cast<u8>((q.head + 1) % PlotQueue::kSize);
    --q.count;
  }
  PlottedMove& m = q.moves[(q.head + q.count) % PlotQueue::kSize];
  m.gd = ch.graphicsData;
  m.planeAxes[0] = ch.planeAxes[0];
  m.planeAxes[1] = ch.planeAxes[1];
  ++q.count;
}

// Moves come out oldest first; false leaves *move untouched.
bool nc_TakePlottedMove(u8 channel, PlottedMove* move) {
  PlotQueue& q = g_channelTable[channel]->plotQueue;
  if (q.count == 0) return false;
  *move = q.moves[q.head];
  q.head = static_cast<u8>((q.head + 1) % PlotQueue::kSize);
  --q.count;
  return true;
}

// Returns 0 when stopped, on an alarm or when the queue runs empty, 1 after a moving block or the
// end of a search, 2 for a redraw (0 instead during a search).
int nc_RunSimulationStep(u8 channel) {
  g_kernelChannelIndex = channel;  // 1.
  g_kernelChannel = g_channelTable[channel];
  ChannelRecord& ch = *g_kernelChannel;
  HandleRequests(ch, channel);  // 2.-4.
  if (!(ch.stateBits & STATE_RUNNING) || (ch.stateBits & STATE_STOPPED)) return 0;  // 5.
  while (ch.outputQueue.count > 0) {  // 6.
    bool search = (ch.cycleFlags & CYCLE_START) != 0;
    // The target is tested before popping, so the block that reaches it stays queued for the run
    // after the search.
    if (search && ReachesSearchTarget(ch.outputQueue.head->list)) {
      EndSearch(ch);
      return 1;
    }
    BlockQueueNode* node = nc_QueuePop(&ch.outputQueue);
    u8 moves = 0;
    u16 alarm = nc_ApplyBlock(node->list, &moves, ch.blockSeq, channel);
    nc_FreeNode(node);
    // On an alarm the node is already freed and blockSeq is not advanced.
    if (alarm) return 0;
    // The sequence counts up to 254 and then starts again at 2: 253, 254, 2, 3.
    ch.blockSeq = ch.blockSeq >= 254 ? 2 : static_cast<u8>(ch.blockSeq + 1);
    // During a search moving blocks do not end the step.
    if (!search && ch.graphicsData.movedAxes) {
      StopAfterMove(ch);
      return 1;
    }
    if ((ch.simFlags & SIM_REDRAW_ALWAYS) || ((ch.simFlags & SIM_REDRAW_ON_OFFSET) && OffsetChanged(ch)))
      return search ? 0 : 2;
  }
  return 0;
}

// payload[0] selects the action and the remaining bytes are the data of commands 2 and 6; an empty
// payload or no channel yet is ignored.
void nc_HandleSimulationCommand(const u8* payload, u16 length) {
  ChannelRecord* ch = g_kernelChannel;
  if (!ch || length == 0) return;
  const u8* rest = payload + 1;
  // length is at least 1 here, so the subtraction cannot wrap.
  u16 restLength = static_cast<u16>(length - 1);
  bool reset = (ch->stateBits & STATE_RESET) != 0;
  switch (payload[0]) {
    case 0:
      ch->controlFlags |= CONTROL_REWIND;
      alm_ResetChannel();
      alm_ResetModalState(g_kernelChannelIndex);
      ch->statusFlags &= ~STATUS_SIMULATION;
      break;
    // A command without a mode byte starts the simulation with mode 0.
    case 1: StartSimulation(*ch, length > 1 ? payload[1] : 0); break;
    case 2: Forward(CMD_SELECT_PROGRAM, rest, restLength); break;
    case 3: Forward(CMD_RESTART_PROGRAM, nullptr, 0); break;
    case 4: Forward(CMD_NC_START, nullptr, 0); break;
    case 5: Forward(MSG_NC_STOP, nullptr, 0); break;
    case 6: Forward(MSG_SINGLE, rest, restLength); break;
    case 7: Forward(CMD_TOGGLE_SKIP, nullptr, 0); break;
    case 8: Forward(CMD_TOGGLE_OPTION_B, nullptr, 0); break;
    case 9:
      // With real output the reset goes through the normal message path; otherwise the channel is
      // rewound and its alarms cleared locally.
      if (ch->simFlags & SIM_REAL_OUTPUT) {
        const u8 plain = RESET_PLAIN_REQUEST;
        Forward(MSG_RESET, &plain, 1);
      } else {
        ch->controlFlags |= CONTROL_REWIND;
        alm_ResetChannel();
        alm_ClearAlarms();
      }
      break;
    case 10:
      // Commands 10 and 11 act only while the channel is in reset.
      if (reset) Forward(CMD_BLOCKLIST_NEXT, nullptr, 0);
      break;
    case 11:
      if (reset) Forward(CMD_BLOCKLIST_REFRESH, nullptr, 0);
      break;
    case 12:
      ch->runFlags |= RUN_MDI;
      Forward(CMD_NC_START, nullptr, 0);
      break;
    case 13:
      // Dialect option 4 bit 0x40 turns this command into an NC stop instead of a channel reset.
      if (ch->md.dialectOptions(4) & 0x40) Forward(MSG_NC_STOP, nullptr, 0);
      else alm_ResetChannel();
      break;
    default: break;
  }
}
