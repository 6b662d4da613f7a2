/*
 * Builds and sends single frames from the PC to a channel's axis controller or PLC. Each sender
 * checks that the machine setup and the channel record exist, fills an OutFrame with a letter and
 * its fields, and sends it at once. Senders that start a handshake also set the matching request
 * and pending-acknowledge bits. The PLC start-up sends addresses, status, panel bytes, machine
 * data and setting data in a fixed order, then clears the channel's PLC alarms, messages and
 * status bytes.
 */
#include "control/link/ac_frames.h"

#include <cstring>

#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/plc_monitor.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/transfer_seams.h"
#include "control/link/link_seams.h"

using namespace chbits;

u8 g_plcPanelBytes[kChannelCount][PLC_PANEL_BYTES];

namespace {

// PLC addresses from this value upwards mark a channel whose PLC is not started up.
constexpr u8 kPlcNotStarted = 31;
constexpr u32 kRetainedPlcBytes = kset::kPlcRetainSize;
constexpr u32 B_plcParameters = 1570, kPlcParameterBytes = 30;
constexpr u32 kAddressedChannels = 3;
// The address sent for a channel that does not exist.
constexpr u8 kNoAddress = 255;

bool ready(u8 channel) { return g_amsd && link_Channel(channel); }

void request(ChannelRecord& ch, u16 bits) {
  ch.requestFlags |= bits;
  ch.pendingAckFlags |= bits;
}

void sendAcLetter(u8 channel, u8 letter) {
  if (ready(channel)) OutFrame::ToAc(channel, letter).send();
}

void sendAcSubLetter(u8 channel, u8 letter, u8 sub) {
  if (!ready(channel)) return;
  OutFrame f = OutFrame::ToAc(channel, letter);
  f.u8v(sub);
  f.send();
}

// Machine-data longs as their stored bytes: `count` longs from Ln.
void rawLongs(OutFrame& f, const ChannelMachineData& md, u32 n, u32 count) { f.raw(md.bytes + 4 * n, 4 * count); }

// Step 8 of the start-up: the PLC's alarms and messages start afresh.
void clearPlcAlarms(ChannelRecord& ch, u8 channel) {
  // Bit n of the alarm bytes stands for alarm ALARM_PLC + n; bit 3 of byte 1, for example, is n =
  // 11.
  for (u32 n = 0; n < 8 * PLC_ALARM_BYTES; ++n)
    if (ch.plcAlarmBits[n / 8] & (1u << (n % 8))) alm_RemoveAlarm(static_cast<u16>(ALARM_PLC + n), channel);
  std::memset(ch.plcAlarmBits, 0, sizeof ch.plcAlarmBits);
  std::memset(ch.plcMessageBits, 0, sizeof ch.plcMessageBits);
  // The display is told to refresh the alarm list and the PLC messages.
  link_SetUpdateBit(channel, upd::ALARM_LIST);
  link_SetUpdateBit(channel, upd::PLC_MESSAGES);
}

}  // namespace

void link_SendNcStatusToPlc(u8 channel) {
  if (!ready(channel)) return;
  const ChannelRecord& ch = *link_Channel(channel);
  // A ring too full for the frame raises an alarm, and a new alarm sends the
  // status again: the nested call must not recurse.
  static bool sending = false;
  if ((ch.statusFlags & STATUS_SIMULATION) || sending) return;
  sending = true;
  OutFrame f = OutFrame::ToPlc(channel, 'N');
  // The first word has plcStatusByte0 in its low byte and stateBits in its high byte. A channel in
  // simulation sends nothing.
  f.u16v(static_cast<u16>(ch.plcStatusByte0 | ch.stateBits << 8));
  f.u16v(ch.statusFlags);
  f.u16v(ch.controlFlags);
  f.u16v(ch.panelBits);
  f.send();
  sending = false;
}

void link_SendAcInterrupt(u8 subLetter, u8 channel) {
  if (!ready(channel)) return;
  ChannelRecord& ch = *link_Channel(channel);
  // While an AC reset is still requested, no further interrupt goes out. Sub-letter 'R' requests
  // the reset, and every other sub-letter requests an interrupt.
  if (ch.requestFlags & HS_AC_RESET) return;
  sendAcSubLetter(channel, 'I', subLetter);
  request(ch, subLetter == 'R' ? HS_AC_RESET : HS_AC_INTERRUPT);
}

void link_SendPlcReset(u8 channel) {
  if (!ready(channel)) return;
  OutFrame::ToPlc(channel, 'R').send();
  request(*link_Channel(channel), HS_PLC_RESET);
}

void link_SendPlcEvent(u8 channel, u8 event) {
  if (!ready(channel)) return;
  OutFrame f = OutFrame::ToPlc(channel, 'T');
  f.u8v(event);
  f.send();
}

void link_SendAcFeedOverride(u8 channel) {
  if (!ready(channel)) return;
  const ChannelRecord& ch = *link_Channel(channel);
  OutFrame f = OutFrame::ToAc(channel, 'O');
  // With the feed-override signal off, the AC gets 0.
  f.u16v(ch.plcSignals[0] & SIG0_FEED_OVERRIDE ? ch.feedOverride : 0);
  f.send();
}

void link_SendAcSpindleOverride(u8 channel, u16 extraBits) {
  if (!ready(channel)) return;
  const ChannelRecord& ch = *link_Channel(channel);
  OutFrame f = OutFrame::ToAc(channel, 'P');
  // extraBits are ORed into the override value, and the whole word is 0 when the signal is off.
  f.u16v(ch.plcSignals[0] & SIG0_SPINDLE_OVERRIDE ? static_cast<u16>(ch.spindleOverride | extraBits) : 0);
  f.send();
}

void link_SendAcContinue(u8 channel) { sendAcLetter(channel, 'c'); }
void link_SendAcCancelReference(u8 channel) { sendAcSubLetter(channel, 'I', 'K'); }
void link_SendAcLimitSet(u8 channel, u8 set) { sendAcSubLetter(channel, 'I', set ? 'J' : 'I'); }

void link_SendAcTraceSwitch(u8 mode) {
  if (!g_amsd) return;
  for (u32 c = 0; c < link_ChannelCount(); ++c) {
    // Goes to every channel's AC with PC address 0 as sender, and checks only that the machine
    // setup exists.
    OutFrame f(g_amsd->acAddress(c), g_amsd->pcAddress(0), '9');
    f.u8v(mode);
    f.send();
  }
}

void link_SendPlcMachineData(u8 channel) {
  if (!ready(channel)) return;
  const ChannelMachineData& md = link_Channel(channel)->md;
  // Frame layout: 30 parameter bytes from byte 1570, two travel limits per axis, the per-gear
  // spindle minima and maxima, then the reference-frame byte.
  OutFrame f = OutFrame::ToPlc(channel, 'A');
  f.raw(md.BPtr(B_plcParameters), kPlcParameterBytes);
  rawLongs(f, md, kmsd::L_travelLimitA, 2 * kAxisCount);
  rawLongs(f, md, kmsd::L_spindleMinPerGear, kSpindleSlotCount);
  rawLongs(f, md, kmsd::L_spindleMaxPerGear, kSpindleSlotCount);
  f.u8v(md.referenceFrameByte());
  f.send();
}

void link_SendSettingDataToPlc(u8 channel, u8 first, u8 last) {
  // first..last is an inclusive range within the retained PLC bytes, so 0..9 sends 10 bytes. An
  // empty or too-long range sends nothing.
  if (!ready(channel) || last >= kRetainedPlcBytes || last < first) return;
  const ChannelSettingData& sd = link_Channel(channel)->sd;
  OutFrame f = OutFrame::ToPlc(channel, 'B');
  f.u8v(first);
  f.u8v(last);
  f.raw(sd.plcRetain() + first, last - first + 1u);
  f.u8v(sd.gearStage());
  for (u32 axis = 0; axis < kAxisCount; ++axis) f.i32v(sd.referencePosition(axis));
  f.send();
}

void link_SendPlcKey(u8 channel, u8 key) {
  if (!ready(channel)) return;
  OutFrame f = OutFrame::ToPlc(channel, 'P');
  f.u8v(key);
  f.send();
}

void link_SendPlcPanelBytes(u8 channel) {
  if (!ready(channel)) return;
  OutFrame f = OutFrame::ToPlc(channel, 'O');
  f.raw(g_plcPanelBytes[channel], PLC_PANEL_BYTES);
  f.send();
}

void link_SendPlcModuleAddresses(u8 channel) {
  if (!ready(channel)) return;
  u32 count = g_amsd->channelCount();
  OutFrame f = OutFrame::ToPlc(channel, 'I');
  // Three PC addresses, then three AC addresses; with two channels the frame holds pc0, pc1, 255,
  // ac0, ac1, 255.
  for (u32 c = 0; c < kAddressedChannels; ++c) f.u8v(c < count ? g_amsd->pcAddress(c) : kNoAddress);
  for (u32 c = 0; c < kAddressedChannels; ++c) f.u8v(c < count ? g_amsd->acAddress(c) : kNoAddress);
  f.send();
}

void link_RequestPlcStartup() {
  for (u32 c = 0; c < link_ChannelCount(); ++c) {
    if (g_amsd->plcAddress(c) >= kPlcNotStarted) continue;
    // The queue entry is the channel's PC address as source, then the 16-bit start-up command.
    u8 entry[3] = {static_cast<u8>(ADDR_PC_BASE + c), 0, 0};
    plat::PutU16(entry + 1, CMD_PLC_STARTUP);
    // A full command queue drops the request, as it drops every command.
    (void)util_RingPut(g_cmdQueue, entry, sizeof entry);
  }
}

void link_SendPlcStartupData() {
  u8 c = g_kernelChannelIndex;
  if (!ready(c)) return;
  ChannelRecord& ch = *link_Channel(c);
  // Only the kernel channel is started. Its PLC status bytes are zeroed and flagged for display
  // last.
  link_SendPlcModuleAddresses(c);
  link_SendNcStatusToPlc(c);
  link_SendPlcPanelBytes(c);
  link_SendPlcMachineData(c);
  link_SendSettingDataToPlc(c, 0, kRetainedPlcBytes - 1);
  link_RequestPlcMonitorHeader(c);
  dnc_SyncPlcMode();
  clearPlcAlarms(ch, c);
  std::memset(ch.plcStatusBytes, 0, sizeof ch.plcStatusBytes);
  link_SetUpdateBit(c, upd::PLC_STATUS_BYTES);
}

void link_ResetAcFramesForTest() {
  std::memset(g_plcPanelBytes, 0, sizeof g_plcPanelBytes);
  link_ResetPlcMonitorForTest();
}
