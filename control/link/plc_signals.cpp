/*
 * Handles the kernel channel's four PLC signal words and checks the software versions that bus
 * modules report. link_HandlePlcSignals stores the new words, XORs words 0 and 1 against the
 * stored ones to find changed bits, and then runs numbered steps in a fixed order: override
 * frames, the periphery-done handshake, the reference cancel, then the feed limit, the external
 * block feed and the limit set. Every helper works on g_kernelChannel and g_kernelChannelIndex and
 * shares the ack and replay queues of that index. link_CheckModuleVersion tests the sender,
 * identified by g_msgSourceType, against a rule table, then records its versions in
 * g_moduleVersionBlock under g_msgSourceAddress.
 */
#include "control/link/plc_signals.h"

#include "control/link/ac_frames.h"
#include "control/link/axis_positions.h"
#include "control/link/block_markers.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/operating_commands.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"

using namespace chbits;

namespace {

// Upper bound on the feed that plcLimitedFeed returns while the PLC limits feed.
constexpr i32 PLC_FEED_LIMIT = 200000;
// Codes passed to link_ActiveGCode; in dry run the feed frame sends FEED_PER_MINUTE itself as its
// first byte.
constexpr u8 FEED_PER_MINUTE = 94, SPEED_CONSTANT_CUT = 96;
// Values of activeG2 that peripheryDone treats as an unconditional stop and as an optional stop.
constexpr u8 M_STOP = 0, M_OPTIONAL = 1;
// Bus address that marks the first unused slot of the module version table.
constexpr u8 SLOT_END = 255;

ChannelRecord& kch() { return *g_kernelChannel; }
u8 kidx() { return g_kernelChannelIndex; }

// The kept frames are given up: the PLC took over or gave back the stream.
void dropStream(ChannelRecord& ch) {
  // Clears the kept frames, the drop request and the count of sent block frames; a paused channel
  // is also unpaused and gets a block stop.
  util_RingClear(g_acAckQueue[kidx()]);
  ch.runFlags &= static_cast<u16>(~RUN_DROP_KEPT);
  g_acSentBlockFrames[kidx()] = 0;
  // Only a paused channel goes on to swap RUN_PAUSED for RUN_RELEASE_BLOCK and make the block
  // stop.
  if (!(ch.runFlags & RUN_PAUSED)) return;
  ch.runFlags = static_cast<u16>((ch.runFlags & ~RUN_PAUSED) | RUN_RELEASE_BLOCK);
  link_MakeBlockStop(kidx());
}

// Step 3: the PLC has done the peripheral part of a block.
void peripheryDone(ChannelRecord& ch, u16 w1) {
  // The block is released only while the channel waits for the PLC, the PLC's block feed bit is
  // off and no wait-all-free request is open.
  bool releaseBlock = (ch.requestFlags & HS_WAIT_PLC_BLOCK) && !(w1 & SIG1_BLOCK_FEED) &&
                      !(ch.requestFlags & HS_WAIT_ALL_FREE);
  if (releaseBlock) {
    dropStream(ch);
    ch.pendingAckFlags &= static_cast<u16>(~HS_WAIT_PLC_BLOCK);
    link_SendNcStatusToPlc(kidx());
  }
  // The caller runs step 3 only while ACK_FRAME_SENT is set, so clearing it here makes step 3 run
  // once per sent frame even though the PLC may hold SIG0_PERIPHERY_DONE for several signal words.
  ch.blockAckFlags &= static_cast<u16>(~(ACK_FRAME_SENT | ACK_MOTION_MARKER));
  link_SendAcContinue(kidx());
  u8 group = ch.md.groupOfG2(0);
  // A group at or beyond kGroupCount yields 255, which matches neither stop value, so no stop
  // follows.
  u8 stop = group < kGroupCount ? ch.activeG2[group] : 255;
  // With activeG2 at 0 the program always stops; at 1 it stops only while STATUS_OPTIONAL_STOP is
  // set.
  if (stop == M_STOP || (stop == M_OPTIONAL && (ch.statusFlags & STATUS_OPTIONAL_STOP))) {
    ch.controlFlags |= CONTROL_PROGRAM_STOP;
    link_SetUpdateBit(kidx(), upd::PROGRAM_STOP);
    ch.runFlags |= RUN_STOP_REQUESTED;
    link_SendAcInterrupt('H', kidx());
  }
}

// Step 5.
i32 plcLimitedFeed(const ChannelRecord& ch, bool limited) {
  // Limited: the dry-run feed in automatic, the jog feed otherwise, capped (a jog feed of 250000
  // becomes 200000). Not limited: 0 in automatic, else the jog feed for referenced or unreferenced
  // axes.
  bool automatic = ch.stateBits & STATE_AUTOMATIC;
  if (limited) {
    i32 feed = automatic ? ch.md.dryRunFeed() : ch.jogFeed;
    return feed > PLC_FEED_LIMIT ? PLC_FEED_LIMIT : feed;
  }
  if (automatic) return 0;
  return link_AllAxesReferenced(ch) ? ch.md.jogFeedReferenced() : ch.md.jogFeedUnreferenced();
}

void replayFrame(OutFrame& f, u16 handshake) { (void)f.queue(g_acReplayQueue[kidx()], handshake); }

// Step 6, end of the external block feed while running: spindle and feed
// go out again ahead of the kept frames.
void resendSpindleAndFeed(ChannelRecord& ch) {
  // The replay queue is loaded with the kept frames before the spindle and feed frames are queued
  // into it, and RUN_REPLAY marks the channel as replaying.
  g_acReplayQueue[kidx()] = g_acAckQueue[kidx()];
  ch.runFlags |= RUN_REPLAY;
  // A dry run replays only a feed frame with the dry-run feed; no spindle frame is sent.
  if (ch.statusFlags & STATUS_DRY_RUN) {
    OutFrame feed = OutFrame::ToAc(kidx(), 'F');
    feed.u8v(FEED_PER_MINUTE);
    feed.i32v(ch.md.dryRunFeed());
    replayFrame(feed, HS_WAIT_ALL_FREE);
    return;
  }
  // A gear stage at or beyond kSpindleSlotCount is taken as the last slot, so the per-gear minimum
  // lookup stays in range.
  u8 gear = ch.sd.gearStage() < kSpindleSlotCount ? ch.sd.gearStage() : kSpindleSlotCount - 1;
  i32 minimum = ch.md.spindleMinPerGear(gear);
  OutFrame speed = OutFrame::ToAc(kidx(), 'S');
  speed.u8v(link_ActiveGCode(ch, SPEED_CONSTANT_CUT));
  speed.u8v(gear);
  // The speed sent is never below the gear's minimum: programmed 50 with a minimum of 80 sends 80.
  speed.i32v(ch.programmedSpeed[0] > minimum ? ch.programmedSpeed[0] : minimum);
  replayFrame(speed, 0);
  OutFrame feed = OutFrame::ToAc(kidx(), 'F');
  feed.u8v(link_ActiveGCode(ch, FEED_PER_MINUTE));
  feed.i32v(ch.programmedFeed);
  // Only the feed frame carries the HS_WAIT_ALL_FREE handshake; the speed frame goes with none.
  replayFrame(feed, HS_WAIT_ALL_FREE);
}

// On: the wait for the PLC block ends and both feed flags are set. Off: the kept stream is
// dropped, the flags cleared, and a running channel replays spindle and feed.
void blockFeedChanged(ChannelRecord& ch, bool on) {
  constexpr u16 kFeedFlags = CONTROL_PLC_BLOCK_FEED | CONTROL_PLC_BLOCK_FEED_SENT;
  if (on) {
    ch.pendingAckFlags &= static_cast<u16>(~HS_WAIT_PLC_BLOCK);
    ch.controlFlags |= kFeedFlags;
    link_SendNcStatusToPlc(kidx());
    return;
  }
  dropStream(ch);
  ch.controlFlags &= static_cast<u16>(~kFeedFlags);
  link_SendNcStatusToPlc(kidx());
  if (ch.stateBits & STATE_RUNNING) resendSpindleAndFeed(ch);
}

// The new limit set goes to the axis controller before CONTROL_LIMIT_SET_B mirrors it and the PLC
// is told the status.
void limitSetChanged(ChannelRecord& ch, bool setB) {
  link_SendAcLimitSet(kidx(), setB ? 1 : 0);
  if (setB) ch.controlFlags |= CONTROL_LIMIT_SET_B;
  else ch.controlFlags &= static_cast<u16>(~CONTROL_LIMIT_SET_B);
  link_SendNcStatusToPlc(kidx());
}

// A minimum version for one message source type; the module name is what is reported when the
// sender falls below it.
struct VersionRule {
  u8 sourceType;
  bool second;     // the rule tests the second version word
  u16 minimum;
  const char* module;
};
// A source type may have several rules; the first failing rule in table order names the module.
constexpr VersionRule kVersionRules[] = {
    {MSG_SOURCE_PC, false, 0x0100, "RS485 PC BOARD"},
    {MSG_SOURCE_AC, false, 0x0200, "AXIS CONTROLLER 52AC"},
    {MSG_SOURCE_AC, true, 0x0101, "AXIS CONTROLLER 41AC"},
    {MSG_SOURCE_PLC, false, 0x0100, "SPS OPERATING SYSTEM"},
    {MSG_SOURCE_KEYBOARD, false, 0x0102, "EXTERNAL KEYBOARD"},
};

// The module the sender is too old for, null when it is new enough.
const char* tooOldModule(u16 version, u16 secondVersion) {
  for (const VersionRule& r : kVersionRules)
    if (r.sourceType == g_msgSourceType && (r.second ? secondVersion : version) < r.minimum) return r.module;
  return nullptr;
}

void recordVersion(u16 version, u16 secondVersion) {
  ModuleVersionBlock& b = *g_moduleVersionBlock;
  // Uses the slot already holding the sender's address, or claims the first SLOT_END slot and
  // moves the end marker one slot on; when neither appears within kModuleSlots nothing is
  // recorded.
  for (u32 slot = 0; slot < kModuleSlots; ++slot) {
    u8 address = b.busAddress[slot];
    if (address != g_msgSourceAddress && address != SLOT_END) continue;
    if (address == SLOT_END) {
      b.busAddress[slot] = g_msgSourceAddress;
      b.busAddress[slot + 1] = SLOT_END;
    }
    b.systemVersion[slot] = version;
    b.secondVersion[slot] = secondVersion;
    return;
  }
}

}  // namespace

void link_HandlePlcSignals(u16 w0, u16 w1, u16 w2, u16 w3) {
  ChannelRecord& ch = kch();
  // 1.
  u16 c0 = w0 ^ ch.plcSignals[0], c1 = w1 ^ ch.plcSignals[1];
  ch.plcSignals[0] = w0;
  ch.plcSignals[1] = w1;
  ch.plcSignals[2] = w2;
  ch.plcSignals[3] = w3;
  for (u32 bit = 0; bit < 16; ++bit)
    if (c0 & (1u << bit)) link_SetUpdateBit(kidx(), upd::PLC_SIGNALS + bit);
  // 2.
  if (c0 & SIG0_FEED_OVERRIDE) link_SendAcFeedOverride(kidx());
  if (c0 & SIG0_SPINDLE_OVERRIDE) link_SendAcSpindleOverride(kidx(), 0x8000);
  // 3.
  if ((ch.stateBits & STATE_RUNNING) && (ch.blockAckFlags & ACK_FRAME_SENT) && (w0 & SIG0_PERIPHERY_DONE)) peripheryDone(ch, w1);
  // 4.
  if ((c0 & SIG0_CANCEL_REFERENCE) && (w0 & SIG0_CANCEL_REFERENCE)) link_CancelReferencedState(kidx());
  // 5.-7.
  if (c1 & SIG1_FEED_LIMIT) link_SendFeed(plcLimitedFeed(ch, w1 & SIG1_FEED_LIMIT));
  if (c1 & SIG1_BLOCK_FEED) blockFeedChanged(ch, w1 & SIG1_BLOCK_FEED);
  if (c1 & SIG1_LIMIT_SET) limitSetChanged(ch, w1 & SIG1_LIMIT_SET);
}

void link_CheckModuleVersion(u16 version, u16 secondVersion) {
  if (const char* module = tooOldModule(version, secondVersion)) {
    // Mended: only at bus start is an old module fatal; while the machine
    // runs the channel is stopped with an alarm and the program goes on.
    if (!(g_linkFlags & LINK_BUS_READY)) app_FatalError(TEXT_MODULE_TOO_OLD, module);
    else alm_RaiseSystemAlarm(ALARM_MODULE_TOO_OLD, g_kernelChannelIndex);
  }
  // The version is recorded even when the module was found too old, as long as the version block
  // exists.
  if (g_moduleVersionBlock) recordVersion(version, secondVersion);
}
