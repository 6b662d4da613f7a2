// The DNC commands that take more than one internal command: DNC mode on
// ('B','S') and off ('B','E'), the reference run ('A','R') and the
// incremental axis move ('A','M'). Each is a small state machine that
// advances at most one step per call, waits on the channel's state (never
// on the result of a posted command, which runs in a later NC step) and
// paces some steps by 200 ms on the step tick.
#include "control/link/axis_positions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_ring.h"
#include "control/screen/channel_codes.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/dnc.h"
#include "control/transfer/dnc_commands.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace {

using namespace chbits;

constexpr u8 kReferenceMode = 0xA0;  // data byte of CMD_SET_MODE_B
constexpr u8 kOperatingModeReference = 10;
constexpr u8 kJogAxisFlag = 0x80;

bool Ascii() { return g_dnc.reducedAscii != 0; }
ChannelRecord& Ch() { return *chn_OperatorChannel(); }

void PostByte(u16 code, u8 value) { dnc_PostCommand(code, &value, 1); }
bool AllReferenced() { return Ch().stateBits & STATE_REFERENCED; }

// The 200 ms pause of a step: starts on the first call, true once it is over.
bool Paused() {
  const u32 now = plat::GetTickCount();
  if (!g_dnc.stepTick) {
    g_dnc.stepTick = now;
    return true;
  }
  if (now - g_dnc.stepTick < kDncStepPauseMs) return true;
  g_dnc.stepTick = 0;
  return false;
}

void AwaitReportedMode() {
  if (g_dnc.reportMask & DNC_ITEM_MODE) g_dnc.awaitMask |= DNC_ITEM_MODE;
}

void EndSequence(u16 modeBit) {
  dnc_Clear(g_dnc.mode, u16(modeBit | DNC_MODE_SEQUENCE));
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING);
}

// ---- DNC on ----------------------------------------------------------------------------------------

void DncOn(const DncFrame* frame) {
  // 1.
  if (!(g_dnc.mode & DNC_MODE_SEQUENCE)) {
    if (!(g_dnc.status & DNC_STATUS_READY)) {
      dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE);
      dnc_Clear(g_dnc.mode, DNC_MODE_SEQ_ON);
      return;
    }
    g_dnc.reportMask = frame && !Ascii() ? plat::GetU32(frame->data()) : 0;
    g_dnc.awaitMask = 0;
    dnc_Clear(g_dnc.mode, DNC_MODE_PLC_CHANGED);
    dnc_SendPlcMode(1);
    g_dnc.mode |= DNC_MODE_SEQUENCE;
    return;
  }
  // 2.
  if (!(g_dnc.mode & DNC_MODE_PLC_CHANGED)) {
    if (link_IsEmulated(g_amsd->plcAddress(g_panelChannelIndex))) g_dnc.mode |= DNC_MODE_PLC_CHANGED;
    return;
  }
  // 3.
  if (!(g_dnc.stepBits & DNC_STEP_WAIT)) {
    if (!dnc_IsAutomaticDncMode() && AllReferenced()) PostByte(CMD_SET_MODE_A, kDncAutomaticMode);
    g_dnc.stepBits |= DNC_STEP_WAIT;
    return;
  }
  // 4.-5. The next change report sends the full state and the versions:
  // they answer 'B','S'.
  if (!dnc_IsAutomaticDncMode() && AllReferenced()) return;
  dnc_Clear(g_dnc.stepBits, DNC_STEP_WAIT);
  g_dnc.messageCounter = 0;
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE);
  g_dnc.status |= DNC_STATUS_MODE_ON;
  g_dnc.mode = u16((g_dnc.mode & ~(DNC_MODE_SEQUENCE | DNC_MODE_SEQ_ON)) | DNC_MODE_ON | DNC_MODE_FULL_REPORT);
  g_screenUpdate |= SCRUPD_DNC;
}

// ---- DNC off ---------------------------------------------------------------------------------------

void DncOff() {
  dnc_SendPlcMode(0);
  dnc_Answer(true, 'B', DNC_NO_CODE);
  // A transfer that runs lets go of its files before the state is gone.
  dnc_EndTransfer();
  dnc_ResetState();
  dnc_Clear(g_dnc.status, DNC_STATUS_MODE_ON);
  g_screenUpdate |= SCRUPD_DNC;
}

// ---- Reference run ---------------------------------------------------------------------------------

void Reference() {
  ChannelRecord& ch = Ch();
  const u8 steps = g_dnc.stepBits;
  // 1.
  if (!(steps & (DNC_STEP_1 | DNC_STEP_2 | DNC_STEP_3))) {
    const bool ready = (ch.stateBits & STATE_MANUAL) && sk_GetOperatingMode() == kOperatingModeReference &&
                       !(ch.requestFlags & REQUEST_RESET_PENDING);
    if (ready) {
      g_dnc.stepBits |= DNC_STEP_1;
    } else if (!(g_dnc.mode & DNC_MODE_SEQUENCE)) {
      PostByte(CMD_SET_MODE_B, kReferenceMode);
      AwaitReportedMode();
    }
    g_dnc.mode |= DNC_MODE_SEQUENCE;
    return;
  }
  if (steps & DNC_STEP_1) {
    // 2.
    if (!(steps & DNC_STEP_WAIT)) {
      if (Paused()) return;
      const u8 axes = u8(ch.md.axisMask() >> 4);
      dnc_Clear(ch.statusFlags, u16(axes & STATUS_REFERENCED_AXES));
      AwaitReportedMode();
      PostByte(CMD_REFERENCE, axes);
      g_dnc.stepBits |= DNC_STEP_WAIT;
      return;
    }
    // 3.
    const u16 stateChanged = ch.updateBits[upd::REFERENCED / 16] &
                             u16((1u << upd::REFERENCED % 16) | (1u << upd::STATE % 16) | (1u << upd::MODE % 16));
    if (stateChanged && AllReferenced()) {
      AwaitReportedMode();
      g_dnc.stepBits = DNC_STEP_2;
    }
    return;
  }
  if (steps & DNC_STEP_2) {
    // 4.
    if (!(steps & DNC_STEP_WAIT)) {
      if (Paused()) return;
      g_dnc.awaitMask |= DNC_ITEM_MODE;
      PostByte(CMD_SET_MODE_A, kDncAutomaticMode);
      g_dnc.stepBits |= DNC_STEP_WAIT;
      return;
    }
    // 5.
    if (ch.stateBits & STATE_AUTOMATIC) g_dnc.stepBits = DNC_STEP_3;
    return;
  }
  // 6. The state report of item 0x0001 tells the host.
  AwaitReportedMode();
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
  EndSequence(DNC_MODE_REFERENCE);
}

// ---- Incremental axis move -------------------------------------------------------------------------

void RefuseMove() {
  EndSequence(DNC_MODE_AXIS_MOVE);
  dnc_Answer(false, 'M', DNC_NO_CODE);
}

void AxisMove(const DncFrame* frame) {
  // 1.
  if (Ascii()) return RefuseMove();
  // 3.
  if (g_dnc.stepBits & DNC_STEP_WAIT) {
    if (Ch().statusFlags & STATUS_INCREMENT_MOVE) return;
    dnc_Clear(g_dnc.stepBits, DNC_STEP_WAIT);
    EndSequence(DNC_MODE_AXIS_MOVE);
    dnc_Answer(true, 'M', DNC_NO_CODE);
    return;
  }
  // 2.
  if (!frame) return RefuseMove();
  const ChannelRecord& ch = Ch();
  const int axis = link_FindAxisIndex(frame->data()[0], g_panelChannelIndex);
  if (axis < 0 || axis >= int(kAxisCount)) return RefuseMove();
  const bool diameter = (ch.md.diameterAxes() >> axis & 1) && (ch.md.displayOptions() & ChannelMachineData::kDisplayDiameterPositions);
  const i32 distance = util_LengthToInternal(plat::GetF32(frame->data() + 1), scr_UnitCode(ch), diameter ? 1 : 0);
  u8 data[5] = {u8(axis | kJogAxisFlag)};
  plat::PutI32(data + 1, distance);
  dnc_PostCommand(CMD_JOG_INCREMENT, data, 5);
  g_dnc.stepBits |= DNC_STEP_WAIT;
  g_dnc.mode |= DNC_MODE_SEQUENCE;
}

}  // namespace

void dnc_StepMachineCommand(const DncFrame* frame) {
  // 1.
  if (!(g_dnc.mode & (DNC_MODE_ON | DNC_MODE_SEQ_ON))) return;
  // 2.
  if (!(g_dnc.mode & DNC_MODE_SEQUENCE)) g_dnc.stepBits = 0;
  // 3.
  if (g_dnc.mode & DNC_MODE_SEQ_ON) return DncOn(frame);
  if (g_dnc.mode & DNC_MODE_SEQ_OFF) return DncOff();
  if (g_dnc.mode & DNC_MODE_REFERENCE) return Reference();
  if (g_dnc.mode & DNC_MODE_AXIS_MOVE) return AxisMove(frame);
}
