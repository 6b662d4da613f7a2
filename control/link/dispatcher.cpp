/*
 * Takes operator commands and module frames each cycle, checks each code's sender against the
 * kernel channel's source tables, and carries it out through a table of handlers indexed by code.
 * link_RunReceiveCycle runs fixed steps in order: the bus adapter's status, then the queued PC
 * commands, then up to 20 received frames, then a last send of pending frames. Before each check
 * the kernel channel is switched and g_msgSourceType and g_msgSourceAddress are set, because the
 * handlers read them through kch(), kidx() and those globals. link_CheckMessageSource either hands
 * a code to the PLC that owns it, refuses it, or lets link_DispatchMessage run its handler.
 */
#include "control/link/dispatcher.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "control/link/bus_adapter.h"
#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/nc/block_executor.h"
#include "control/nc/language.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/shared_memory.h"

using namespace chbits;

// Set per message before the source check; onReset, onSlaveError and onNcStart read it to tell who
// sent the code.
u8 g_msgSourceType = 0;
u8 g_msgSourceAddress = 0;
// In this file only drainCommands sets it; frames refused in takeFrames leave it unchanged.
u16 g_refusedCommand = 0;

namespace {

// The value passed to dnc_FlagCommandRefused on every refusal made here.
constexpr u16 CMD_REFUSED = 0xFFFF;
// OWNER_HERE as the first byte of a source list means this control carries the code out itself;
// LIST_END closes the list of permitted senders.
constexpr u8 OWNER_HERE = 255, LIST_END = 255;
// Selectors at or above this count have no list start and are refused in link_CheckMessageSource.
constexpr u32 kSourceSelectors = kmsd::W_axisScaleCounts - kmsd::W_sourceListStart;
constexpr u16 ALARM_MODULE_ERROR = 24, ALARM_MODULE_DETAIL = 25, ALARM_SLAVE = 26;
constexpr u16 ALARM_SPINDLE_CHECK = 126;
constexpr u8 DETAIL_MODULE_ERROR = 6;
// onSlaveError: codes below this are reported as alarm 26 together with the sender's address.
constexpr u8 SLAVE_ERROR_LIMIT = 20;
// Length of the PLC status, message and error blocks, and the minimum data of their table rows.
constexpr u32 kPlcBlockBytes = 10;
constexpr u8 PLC_EVENT_RESET = 24, PLC_EVENT_QUIT_ALARM = 16;

// Valid only after setKernelChannel, which each receive step calls before dispatching.
ChannelRecord& kch() { return *g_kernelChannel; }
u8 kidx() { return g_kernelChannelIndex; }

// Both globals change together so that kch() and kidx() always name the same channel.
void setKernelChannel(u8 c) {
  g_kernelChannelIndex = c;
  g_kernelChannel = g_channelTable[c];
}

// The update bit tells the display side that the toggled flag changed.
void toggleStatus(u16 bit, u32 update) {
  kch().statusFlags ^= bit;
  link_SetUpdateBit(kidx(), update);
}

// Address ranges: below ADDR_PLC_FIRST is an AC module, then PLC, then keyboard; an address at or
// above ADDR_KEYBOARD_END keeps the previous source type.
u8 sourceTypeOf(u8 address) {
  if (address < ADDR_PLC_FIRST) return MSG_SOURCE_AC;
  if (address < ADDR_KEYBOARD_FIRST) return MSG_SOURCE_PLC;
  if (address < ADDR_KEYBOARD_END) return MSG_SOURCE_KEYBOARD;
  return g_msgSourceType;
}

// The G number active in the group of G `member`; -1 when unknown.
int activeGNumber(u32 member) {
  const ChannelRecord& ch = kch();
  // The G number is looked up as an index and then as a group; a group beyond kGroupCount means
  // unknown.
  u8 group = ch.md.groupOfG(ch.md.gIndexOfNumber(member) & 0x7F);
  if (group >= kGroupCount) return -1;
  // An index with bit 7 set marks no active G in the group, giving -1.
  u8 index = ch.activeG[group];
  return index & 0x80 ? -1 : ch.gNumberOfIndex[index];
}

// The M group of M number m (below 100), 255 for none.
u8 mGroupOf(u32 m) { return kch().md.groupOfG2(m); }

// ---- Handlers, one per code; `data` holds at least the row's minimum ----

void onReset(const u8* data, u16) {
  ChannelRecord& ch = kch();
  bool fromPlc = g_msgSourceType == MSG_SOURCE_PLC;
  // A reset that came from the PLC is not echoed back to it as event 24.
  if (!fromPlc) link_SendPlcEvent(kidx(), PLC_EVENT_RESET);
  u8 mode = data[0];
  u8 m30Group = mGroupOf(30);
  // A PLC reset while M30 is active in its group is always carried out as mode 2.
  if (fromPlc && m30Group < kGroupCount && ch.activeG2[m30Group] == 30) mode = 2;
  alm_RequestChannelReset(mode);
  // Only mode 1 also clears the alarms.
  if (mode == 1) alm_ClearAlarms();
}

void onNcStop(const u8*, u16) {
  ChannelRecord& ch = kch();
  // An already stopped channel ignores the stop.
  if (ch.stateBits & STATE_STOPPED) return;
  // In simulation without real output only the stop flag is set and no interrupt goes to the AC
  // module.
  if ((ch.statusFlags & STATUS_SIMULATION) && !(ch.simFlags & SIM_REAL_OUTPUT)) {
    ch.runFlags |= RUN_STOP_REQUESTED;
    return;
  }
  // While the PLC feeds blocks, the stop is ignored entirely.
  if (ch.controlFlags & CONTROL_PLC_BLOCK_FEED) return;
  ch.runFlags |= RUN_STOP_REQUESTED;
  link_SendAcInterrupt('H', kidx());
}

void onSingle(const u8* data, u16) {
  ChannelRecord& ch = kch();
  // 'B' and 'D' are the only variants; any other letter returns without sending the status to the
  // PLC.
  if (data[0] == 'B') {
    link_ToggleSingleBlock();
  } else if (data[0] == 'D') {
    // Only switching single step on while running sets RUN_SINGLE_STEP_SWITCHED; switching it off
    // does not.
    if ((ch.stateBits & STATE_RUNNING) && !(ch.statusFlags & STATUS_SINGLE_STEP)) ch.runFlags |= RUN_SINGLE_STEP_SWITCHED;
    toggleStatus(STATUS_SINGLE_STEP, upd::SINGLE_DISPLAY);
  } else {
    return;
  }
  link_SendNcStatusToPlc(kidx());
}

void onAcResetQuit(const u8* data, u16) { link_HandleAcResetAck(data[0]); }
void onBufferInc(const u8* data, u16) { link_HandleBufferRelease(data[0]); }

// The emulated controller reports the speed alone; the word follows only
// from a module that has one.
void onSpindleReport(const u8* data, u16 length) {
  ChannelRecord& ch = kch();
  ch.actualSpeed = plat::GetI32(data);
  link_SetUpdateBit(kidx(), upd::ACTUAL_SPEED);
  // The row minimum is 4, so the word is read only when 6 or more bytes came.
  if (length >= 6) {
    ch.speedWord = plat::GetU16(data + 4);
    link_SetUpdateBit(kidx(), upd::SPEED_WORD);
  }
  // Moving means automatic and running but not stopped; only then, and after a block with axes, is
  // the speed checked.
  bool moving = (ch.stateBits & (STATE_AUTOMATIC | STATE_RUNNING | STATE_STOPPED)) == (STATE_AUTOMATIC | STATE_RUNNING);
  if (!moving || !link_LastBlockHadAxes(kidx())) return;
  int g0 = activeGNumber(0);
  // No check while G0 or G10 is active in the group of G0, or while G94 is active.
  if (g0 == 0 || g0 == 10 || activeGNumber(94) == 94) return;
  // Example: maxFeed 1000 gives a limit of 1100; actualSpeed 500 with effectiveFeed 250 gives 500
  // * 250 / 100 = 1250, above the limit, so alarm 126 is raised.
  f64 limit = ch.md.maxFeed() * 1.1;
  if (limit < static_cast<f64>(ch.actualSpeed) * ch.effectiveFeed / 100) alm_RaiseSystemAlarm(ALARM_SPINDLE_CHECK, kidx());
}

void onFeedOverride(const u8* data, u16) { link_SetFeedOverride(plat::GetU16(data)); }
void onSpindleOverride(const u8* data, u16) { link_SetSpindleOverride(plat::GetU16(data)); }

// Four 16-bit words from the first 8 bytes; rows 508, 510 and 511 require those 8 bytes.
void plcSignals(const u8* data) {
  link_HandlePlcSignals(plat::GetU16(data), plat::GetU16(data + 2), plat::GetU16(data + 4), plat::GetU16(data + 6));
}

void onPlcQuitLoop(const u8* data, u16) {
  ChannelRecord& ch = kch();
  ch.pendingAckFlags &= static_cast<u16>(~HS_PLC_FRAME);
  // A busy value of 1 ends here with a channel reset and a keyboard restart; other busy values are
  // left as they are.
  if (ch.busy == 1) {
    ch.busy = 0;
    link_SetUpdateBit(kidx(), upd::BUSY);
    link_SetUpdateBit(kidx(), upd::BUSY_BYTE);
    alm_ResetChannel();
    kbd_RequestRestart();
  }
  plcSignals(data);
}

void onPlcMCodes(const u8* data, u16 length) {
  ChannelRecord& ch = kch();
  u32 count = data[0];
  // The count is capped by the data: length 7 holds at most (7 - 1) / 2 = 3 codes. The row minimum
  // of 1 keeps length - 1 from wrapping.
  if (count > (length - 1u) / 2) count = (length - 1u) / 2;
  for (u32 i = 0; i < count; ++i) {
    u8 m = nc_ToCodeByte(plat::GetU16(data + 1 + 2 * i));
    // 255 from nc_ToCodeByte marks a code that has no byte form and is skipped.
    if (m == 255) continue;
    u8 group = mGroupOf(m);
    if (group >= kGroupCount) continue;
    // The groups of M0 and M30 are never stored from the PLC.
    if (group == mGroupOf(0) || group == mGroupOf(30)) continue;
    ch.activeG2[group] = m;
    link_SetUpdateBit(kidx(), upd::M_GROUP_BASE + group);
    bool spindleMaySwitch = (ch.stateBits & (STATE_RESET | STATE_STOPPED)) || (ch.controlFlags & CONTROL_PLC_BLOCK_FEED);
    // The spindle direction is sent only for the group of M5, and only in reset, when stopped, or
    // while the PLC feeds blocks.
    if (group == mGroupOf(5) && spindleMaySwitch) link_SendSpindleDirection(m);
  }
}

void onPlcSignals(const u8* data, u16) { plcSignals(data); }

void onPlcResetQuit(const u8* data, u16) {
  kch().pendingAckFlags &= static_cast<u16>(~HS_PLC_RESET);
  plcSignals(data);
}

void onPositions(const u8* data, u16 length) { link_HandleAxisPositions(data, length); }
void onJog(const u8* data, u16 length) { link_SendJog(data, length); }
void onBlockMarker(const u8* data, u16) { link_HandleBlockMarker(0, data[0]); }
void onBlockMarkerPer(const u8* data, u16) { link_HandleBlockMarker(1, data[0]); }
void onAcError(const u8* data, u16) { alm_RaiseAcAlarm(plat::GetU16(data), kidx()); }

void onSlaveError(const u8* data, u16) {
  // The fault bytes always live in channel 0's record, whatever the kernel channel is.
  u8* fault = g_channelTable[0]->linkFault;
  fault[2] = data[0];
  if (data[0] < SLAVE_ERROR_LIMIT) {
    fault[3] = g_msgSourceAddress;
    alm_RaiseSystemAlarm(ALARM_SLAVE, kidx());
    return;
  }
  // The serial machine keyboard posts its 517 as an internal command.
  u16 alarm = g_msgSourceType == MSG_SOURCE_AC ? 27 : g_msgSourceType == MSG_SOURCE_PLC ? 28 : 29;
  alm_RaiseSystemAlarm(alarm, kidx());
}

void onPlcError(const u8* data, u16) { alm_UpdatePlcAlarms(data, kidx()); }
void onVersion(const u8* data, u16) { link_CheckModuleVersion(plat::GetU16(data), plat::GetU16(data + 2)); }

void onQuitAlarm(const u8*, u16) {
  link_SendPlcEvent(kidx(), PLC_EVENT_QUIT_ALARM);
  if (!(kch().runFlags & RUN_ALARM_STOP)) alm_ClearAlarms();
}

// The length is capped at 255 to fit the u8 parameter.
void onDirection(const u8* data, u16 length) { link_HandleAxisDirection(data, static_cast<u8>(length > 255 ? 255 : length)); }

void onObSignals(const u8* data, u16) {
  std::memcpy(kch().plcStatusBytes, data, kPlcBlockBytes);
  link_SetUpdateBit(kidx(), upd::PLC_STATUS_BYTES);
}

void onPlcTool(const u8* data, u16) {
  kch().reportedT = plat::GetU16(data);
  link_SetUpdateBit(kidx(), upd::T_VALUE);
}

void onPlcSettingData(const u8* data, u16 length) {
  u8 first = data[0], last = data[1];
  // first..last is inclusive: first 3 and last 5 need a length of at least 2 + 3 and copy 3 bytes
  // to plcRetain() + 3.
  if (last < first || last >= kset::kPlcRetainSize || length < 2u + (last - first + 1u)) return;
  std::memcpy(kch().sd.plcRetain() + first, data + 2, last - first + 1u);
  link_SetUpdateBit(kidx(), upd::PLC_SETTING);
  // SIG1_SAVE_NOW in PLC signal word 1 asks for an immediate save.
  app_RequestSave(kch().plcSignals[1] & SIG1_SAVE_NOW ? SAVE_NOW | 1 : 1);
}

void onSettingToPlc(const u8* data, u16) { link_SendSettingDataToPlc(kidx(), data[0], data[1]); }

void onPlcMessages(const u8* data, u16) {
  std::memcpy(kch().plcMessageBits, data, kPlcBlockBytes);
  link_SetUpdateBit(kidx(), upd::PLC_MESSAGES);
}

void onAcInputs(const u8* data, u16) {
  // Only a channel whose PLC address is emulated takes the inputs.
  if (link_IsEmulated(g_amsd->plcAddress(kidx()))) emu_PlcSetPanelFlags(plat::GetU16(data), kidx());
}

void onTrace(const u8* data, u16 length) {
  // A zero mode byte stops the trace and the error log.
  if (!data[0]) {
    trace_StopLinkTrace();
    g_traceOn = 0;
    g_errorLogState = 0;
    return;
  }
  u16 params[(RING_MAX_PAYLOAD + 1) / 2];
  // Words follow the mode byte; an odd trailing byte is ignored, and the trace gets the byte count
  // 2 * count.
  u16 count = static_cast<u16>((length - 1) / 2);
  for (u16 i = 0; i < count; ++i) params[i] = plat::GetU16(data + 1 + 2 * i);
  trace_StartLinkTrace(params, static_cast<u16>(2 * count));
  g_traceOn = 1;
  g_errorLogState = 1;
}

void onPlcSendO(const u8*, u16) { link_SendPlcPanelBytes(kidx()); }
void onMonitorReply(const u8* data, u16 length) { link_HandlePlcMonitorReply(data, length); }
void onMonitorDefine(const u8* data, u16 length) { link_DefinePlcMonitorRow(data, length); }

void onKeyboardKey(const u8* data, u16) {
  u16 event = plat::GetU16(data);
  // The key is queued only when kbd_MapSpecialKey accepts it; it may rewrite the event first.
  if (kbd_MapSpecialKey(&event)) kbd_QueueKey(event);
}

void onRecalcPositions(const u8*, u16) {
  // Every axis offset is marked for display before the offset change is applied.
  for (u32 bit = 0; bit < kAxisCount; ++bit) link_SetUpdateBit(kidx(), upd::OFFSET + bit);
  nc_ApplyOffsetChange(kidx());
}

void onPlcKey(const u8* data, u16) { link_SendPlcKey(kidx(), data[0]); }
void onDncRefuse(const u8*, u16) { dnc_FlagCommandRefused(CMD_REFUSED); }
void onForwardToAc(const u8* data, u16 length) { link_QueueAcSubFrames(data, length); }

// Modes A and B differ only in the mask byte, 0x80 or 0x40.
void onModeA(const u8* data, u16) { link_ChangeOperatingMode(0x80, data[0]); }
void onModeB(const u8* data, u16) { link_ChangeOperatingMode(0x40, data[0]); }

void onDryRun(const u8*, u16) {
  ChannelRecord& ch = kch();
  toggleStatus(STATUS_DRY_RUN, upd::DRY_RUN);
  // Outside reset the feed is queued: the dry-run feed from machine data when dry run is now on,
  // the programmed feed when it is off.
  if (!(ch.stateBits & STATE_RESET))
    link_QueueBlockFeed(ch.statusFlags & STATUS_DRY_RUN ? ch.md.dryRunFeed() : ch.programmedFeed);
  link_SendNcStatusToPlc(kidx());
}

void onSkip(const u8*, u16) {
  toggleStatus(STATUS_BLOCK_SKIP, upd::SKIP);
  link_SendNcStatusToPlc(kidx());
}

void onOptionB(const u8*, u16) {
  toggleStatus(STATUS_OPTIONAL_STOP, upd::OPTIONAL_STOP);
  link_SendNcStatusToPlc(kidx());
}

void onReference(const u8* data, u16) { link_StartReferenceRun(data[0]); }
void onFeed(const u8* data, u16) { link_SendFeed(plat::GetI32(data)); }
void onSpindleSpeed(const u8* data, u16) { link_SendSpindleSpeed(plat::GetI32(data)); }
void onPlcT(const u8* data, u16) { link_SendPlcT(plat::GetU16(data)); }
void onPlcH(const u8* data, u16) { link_SendPlcH(plat::GetU16(data)); }
void onPlcM(const u8* data, u16) { link_SendPlcM(plat::GetU16(data)); }
void onSelectProgram(const u8* data, u16 length) { (void)prg_SelectFromCommand(data, length); }
void onDeselectProgram(const u8*, u16) { prg_DeselectProgram(); }
void onNextLine(const u8*, u16) { prg_ShowNextLine(); }
void onPreviousLine(const u8*, u16) { prg_ShowPreviousLine(); }

void onNcStart(const u8*, u16) {
  ChannelRecord& ch = kch();
  const char* saved = ch.sd.selectedProgram();
  size_t savedLength = strnlen(saved, kset::kProgramNameSize);
  const char* selected = ch.programStack.levels[0].name;
  // Reselects only for a PLC start in reset outside MDI, when the saved name is nonempty and
  // shorter than the field, and differs, ignoring case, from level 0's name.
  bool reselect = g_msgSourceType == MSG_SOURCE_PLC && (ch.stateBits & STATE_RESET) &&
                  !(ch.runFlags & RUN_MDI) && savedLength > 0 && savedLength < kset::kProgramNameSize &&
                  strncasecmp(saved, selected, sizeof ch.programStack.levels[0].name) != 0;
  if (reselect) prg_SelectProgram(0, saved, static_cast<u16>(savedLength));
  prg_StartProgram();
}

void onSendMachineData(const u8*, u16) { link_SendMachineData(); }
void onPlcStartup(const u8*, u16) { link_SendPlcStartupData(); }
void onJogIncrement(const u8* data, u16 length) { link_QueueIncrement(data, static_cast<u8>(length > 255 ? 255 : length)); }

void onRestartProgram(const u8*, u16) {
  // The flag is set before rewinding so that the start sees it.
  kch().runFlags |= RUN_START_AT_LINE;
  prg_RewindProgram();
  prg_StartProgram();
}

void onSimulation(const u8* data, u16 length) { nc_HandleSimulationCommand(data, length); }
void onMonitorStore(const u8* data, u16) { link_StorePlcMonitorHeader(data); }

void onMonitorRun(const u8* data, u16) {
  if (data[0]) link_StartPlcMonitor();
  else link_StopPlcMonitor();
}

void onNcStartChecked(const u8*, u16) {
  ChannelRecord& ch = kch();
  // Allowed only in reset or in MDI already.
  if (!(ch.stateBits & STATE_RESET) && !(ch.runFlags & RUN_MDI)) return;
  ch.runFlags |= RUN_MDI;
  // RUN_MDI is set first, so the onNcStart reached here never reselects the saved program; the
  // source is checked again as code 567 from the same sender.
  if (link_CheckMessageSource(g_msgSourceAddress, CMD_NC_START, nullptr, 0)) link_DispatchMessage(CMD_NC_START, nullptr, 0);
}

void onKeyboardRestart(const u8*, u16) { kbd_RestartKeyboard(); }

// ---- The table by code -------------------------------------------------

using Handler = void (*)(const u8* data, u16 length);
struct MessageRow {
  Handler handler;  // null: no action
  u8 minData;       // shorter data are dropped
};
// One row per code from 500 to 578, 79 rows in all.
constexpr u32 kRows = CODE_LAST - CODE_FIRST + 1;

// Codes without a row (535, 538-549, 565, 566, 575, 576) keep a null handler and are dropped.
constexpr std::array<MessageRow, kRows> buildTable() {
  std::array<MessageRow, kRows> t{};
  auto row = [&t](u16 code, Handler h, u8 minData) { t[code - CODE_FIRST] = {h, minData}; };
  row(500, onReset, 1);
  row(501, onNcStop, 0);
  row(502, onSingle, 1);
  row(503, onAcResetQuit, 1);
  row(504, onBufferInc, 1);
  row(505, onSpindleReport, 4);
  row(506, onFeedOverride, 2);
  row(507, onSpindleOverride, 2);
  row(508, onPlcQuitLoop, 8);
  row(509, onPlcMCodes, 1);
  row(510, onPlcSignals, 8);
  row(511, onPlcResetQuit, 8);
  row(512, onPositions, 0);
  row(513, onJog, 0);
  row(514, onBlockMarker, 1);
  row(515, onBlockMarkerPer, 1);
  row(516, onAcError, 2);
  row(517, onSlaveError, 1);
  row(518, onPlcError, kPlcBlockBytes);
  row(519, onVersion, 4);
  row(520, onQuitAlarm, 0);
  row(521, onDirection, 0);
  row(522, onObSignals, kPlcBlockBytes);
  row(523, onPlcTool, 2);
  row(524, onPlcSettingData, 2);
  row(525, onSettingToPlc, 2);
  row(526, onPlcMessages, kPlcBlockBytes);
  row(527, onAcInputs, 2);
  row(528, onTrace, 1);
  row(529, onPlcSendO, 0);
  row(530, onMonitorReply, 0);
  row(531, onMonitorDefine, 0);
  row(532, onKeyboardKey, 2);
  row(533, onRecalcPositions, 0);
  row(534, onPlcKey, 1);
  row(536, onDncRefuse, 0);
  row(537, onForwardToAc, 0);
  row(550, onModeA, 1);
  row(551, onModeB, 1);
  row(552, onDryRun, 0);
  row(553, onSkip, 0);
  row(554, onOptionB, 0);
  row(555, onReference, 1);
  row(556, onFeed, 4);
  row(557, onSpindleSpeed, 4);
  row(558, onPlcT, 2);
  row(559, onPlcH, 2);
  row(560, onPlcM, 2);
  row(561, onSelectProgram, 0);
  row(562, onDeselectProgram, 0);
  row(563, onNextLine, 0);
  row(564, onPreviousLine, 0);
  row(567, onNcStart, 0);
  row(568, onSendMachineData, 0);
  row(569, onPlcStartup, 0);
  row(570, onJogIncrement, 0);
  row(571, onRestartProgram, 0);
  row(572, onSimulation, 1);
  row(573, onMonitorStore, 4);
  row(574, onMonitorRun, 1);
  row(577, onNcStartChecked, 0);
  row(578, onKeyboardRestart, 0);
  return t;
}
constexpr std::array<MessageRow, kRows> kMessageTable = buildTable();
// The table must have exactly as many rows as the machine data has code access entries.
static_assert(kRows == kmsd::kCodeAccessCount);

bool inTable(u16 code) { return code >= CODE_FIRST && code <= CODE_LAST; }

// ---- Receive cycle steps ------------------------------------------------

void storeFault(u8 address) { g_channelTable[0]->linkFault[3] = address; }

// Step 1.
void handleAdapterStatus() {
  // Skipped when no adapter was found or its window is not mapped.
  if (!(g_linkFlags & LINK_ADAPTER_FOUND) || !g_adapterWindow) return;
  u8 status = plat::SharedLoad8(g_adapterWindow + window::kStatus);
  if (status == ADAPTER_OK) return;
  u8 address = plat::SharedLoad8(g_adapterWindow + window::kErrorAddress);
  u8 detail = plat::SharedLoad8(g_adapterWindow + window::kErrorDetail);
  g_channelTable[0]->linkFault[0] = status;
  // A module error with detail 6 raises alarm 24; any other detail is stored in fault byte 1 and
  // raises alarm 25.
  if (status == ADAPTER_MODULE_ERROR) {
    storeFault(address);
    if (detail == DETAIL_MODULE_ERROR) {
      alm_RaiseSystemAlarm(ALARM_MODULE_ERROR, 0);
    } else {
      g_channelTable[0]->linkFault[1] = detail;
      alm_RaiseSystemAlarm(ALARM_MODULE_DETAIL, 0);
    }
  } else if (status == ADAPTER_MODULE_MISSING) {
    // A missing module below the keyboard range is not reported when it is emulated.
    if (address >= ADDR_KEYBOARD_FIRST || !link_IsEmulated(address)) {
      storeFault(address);
      alm_RaiseSystemAlarm(link_MissingModuleAlarm(address), 0);
    }
  } else {
    storeFault(address);
    alm_RaiseSystemAlarm(ALARM_MODULE_ERROR, 0);
  }
  // The status is set back to OK, so a fault is reported again only when the adapter writes a new
  // one.
  plat::SharedStore8(g_adapterWindow + window::kStatus, ADAPTER_OK);
}

bool passesBusyGate(u16 code) {
  if (g_linkDown == 1) return false;
  u8 busy = kch().busy;
  // Module messages (below 550) always pass. Commands pass on an idle channel; busy 1 lets only
  // 568, 569, 572 and 578 through, and other busy values refuse all commands.
  if (code < CMD_FIRST || busy == 0) return true;
  return busy == 1 && (code == CMD_SEND_MACHINE_DATA || code == CMD_PLC_STARTUP || code == CMD_SIMULATION ||
                       code == CMD_KEYBOARD_RESTART);
}

void checkAndDispatch(u8 source, u16 code, const u8* data, u16 length) {
  if (link_CheckMessageSource(source, code, data, length)) link_DispatchMessage(code, data, length);
}

// Step 2.
void drainCommands() {
  u8 entry[RING_MAX_PAYLOAD];
  u16 length;
  // util_RingGet gives the entry length, 0 when the queue is empty.
  while ((length = util_RingGet(g_cmdQueue, entry)) != 0) {
    // The first byte is the sender's PC address; one below ADDR_PC_BASE wraps to a large u8 and
    // raises the alarm.
    u8 channel = static_cast<u8>(entry[0] - ADDR_PC_BASE);
    if (channel >= link_ChannelCount()) {
      alm_RaiseSystemAlarm(ALARM_NO_CHANNEL, g_kernelChannelIndex);
      // The rest of the queue stays for the next cycle.
      return;
    }
    // An entry needs the address byte and the two code bytes.
    if (length < 3 || !inTable(plat::GetU16(entry + 1))) continue;
    setKernelChannel(channel);
    g_msgSourceAddress = g_amsd->pcAddress(channel);
    g_msgSourceType = MSG_SOURCE_PC;
    u16 code = plat::GetU16(entry + 1);
    const u8* data = entry + 3;
    const u16 dataLength = static_cast<u16>(length - 3);
    if (passesBusyGate(code) && link_CheckMessageSource(entry[0], code, data, dataLength))
      link_DispatchMessage(code, data, dataLength);
    else
      g_refusedCommand = code;
    // Sending after each command puts its replies out before the next one runs.
    link_SendPendingFrames();
  }
}

// Only channels 0-2 are scanned; an address matching a channel beyond the served count gives -1.
int channelOfPcAddress(u8 address) {
  for (u32 c = 0; c < 3; ++c)
    if (g_amsd->pcAddress(c) == address) return c < link_ChannelCount() ? static_cast<int>(c) : -1;
  return -1;
}

bool stopFrameLoop() {
  if ((g_linkFlags & LINK_ADAPTER_FOUND) && g_adapterWindow &&
      plat::SharedLoad8(g_adapterWindow + window::kStatus) != ADAPTER_OK)
    return true;
  // The frame loop also stops once the kernel channel's PROGRAM_LINE update bit is set; the bit
  // lives in word PROGRAM_LINE / 16.
  return kch().updateBits[upd::PROGRAM_LINE / 16] & (1u << (upd::PROGRAM_LINE % 16));
}

// Step 3.
void takeFrames() {
  u8 buffer[frame::kReceiveMax];
  for (u32 i = 0; i < RECEIVE_FRAMES_PER_CYCLE; ++i) {
    int length = link_ReceiveFrame(buffer);
    // Zero or a negative length ends this step for the cycle.
    if (length <= 0) return;
    g_msgSourceAddress = buffer[frame::kSource];
    g_msgSourceType = sourceTypeOf(buffer[frame::kSource]);
    int channel = channelOfPcAddress(buffer[frame::kDest]);
    // A frame for an unknown address raises the alarm and ends the frame step.
    if (channel < 0) {
      alm_RaiseSystemAlarm(ALARM_NO_CHANNEL, g_kernelChannelIndex);
      return;
    }
    setKernelChannel(static_cast<u8>(channel));
    u16 code = plat::GetU16(buffer + frame::kCode);
    // Commands in frames pass only on an idle channel, without the busy-1 exceptions of
    // passesBusyGate.
    bool gate = code < CMD_FIRST || kch().busy == 0;
    if (inTable(code) && gate)
      checkAndDispatch(buffer[frame::kSource], code, buffer + frame::kModuleData,
                       static_cast<u16>(length - frame::kModuleHeader));
    link_SendPendingFrames();
    if (stopFrameLoop()) return;
  }
}

// Step 4 of the source check: the permitted senders after the owner byte.
bool sourcePermitted(u8 source, u16 code, u32 at) {
  const ChannelRecord& ch = kch();
  const u8* lists = ch.md.sourceLists();
  u8 mask = ch.md.codeAccessMask(code);
  // Both sets are the channel's state bits masked by the code's access byte: its mode bits and its
  // run bits.
  u8 modes = ch.stateBits & mask & STATE_MODE_MASK;
  // A channel that runs (not stopped) takes only the codes meant for a
  // running channel: the referenced bit it also has must not let a program
  // be switched under it.
  const bool running = (ch.stateBits & (STATE_RUNNING | STATE_STOPPED)) == STATE_RUNNING;
  u8 states = (running ? STATE_RUNNING : ch.stateBits) & mask & STATE_RUN_MASK;
  // The scan stops at LIST_END or at the end of the source list area.
  for (; at < kmsd::kSourceListsSize && lists[at] != LIST_END; ++at) {
    if (lists[at] != source) continue;
    // The sender must be listed and the code must allow both a current mode and a current run
    // state.
    if (modes && states) return true;
    // A jog increment also passes in DNC mode when only the run state matches.
    if (code == CMD_JOG_INCREMENT && states && dnc_IsModeOn()) return true;
  }
  return false;
}

}  // namespace

u32 link_ChannelCount() { return chn_ChannelCount(); }

u16 link_MissingModuleAlarm(u8 address) {
  if (address < ADDR_PLC_FIRST) return 30;
  if (address < ADDR_KEYBOARD_FIRST) return 31;
  if (address < ADDR_KEYBOARD_END) return 32;
  return 20;
}

void link_SetUpdateBit(u8 channel, u32 bit) {
  // An unknown channel or a bit beyond the array is ignored; bit 37 sets bit 5 of word 2.
  ChannelRecord* ch = channel < kChannelCount ? g_channelTable[channel] : nullptr;
  if (ch && bit / 16 < sizeof ch->updateBits / sizeof ch->updateBits[0])
    ch->updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16));
}

int link_CheckMessageSource(u8 source, u16 code, const u8* data, u16 length) {
  // Refused without flagging while the link is down or for a code outside 500-578.
  if (g_linkDown == 1 || !inTable(code)) return 0;
  const ChannelRecord& ch = kch();
  u8 selector = ch.md.codeAccessSelector(code);
  // A selector without a list start, or a start beyond the list area, is refused and flagged.
  u32 start = selector < kSourceSelectors ? ch.md.sourceListStart(selector) : kmsd::kSourceListsSize;
  if (start >= kmsd::kSourceListsSize) {
    dnc_FlagCommandRefused(CMD_REFUSED);
    return 0;
  }
  u8 owner = ch.md.sourceLists()[start];
  // Another owner gets the code when the bus is ready and the sender is not that owner; 0 keeps
  // the caller from running it here.
  if (owner != OWNER_HERE && (g_linkFlags & LINK_BUS_READY) && owner != source) {
    link_ForwardToPlc(source, owner, code, data, static_cast<u8>(length > 255 ? 255 : length));
    return 0;
  }
  // The permitted senders start one byte after the owner.
  if (sourcePermitted(source, code, start + 1)) return 1;
  dnc_FlagCommandRefused(CMD_REFUSED);
  return 0;
}

void link_ForwardToPlc(u8 source, u8 owner, u16 code, const u8* data, u8 length) {
  // Only owners in the PLC address range get the frame; others are dropped.
  if (owner < ADDR_PLC_FIRST || owner >= ADDR_KEYBOARD_FIRST) return;
  constexpr u32 kHeader = 6;
  // The data are cut so that the 6-byte header and the data fit kSendMax.
  u32 n = length > frame::kSendMax - kHeader ? frame::kSendMax - kHeader : length;
  u8 f[frame::kSendMax];
  f[frame::kLength] = static_cast<u8>(n + kHeader);
  f[frame::kDest] = owner;
  f[frame::kSource] = source;
  f[frame::kLetter] = 'U';
  // The code sits in bytes 4 and 5 of the header, and the data start at byte 6.
  plat::PutU16(f + 4, code);
  if (n) std::memcpy(f + kHeader, data, n);
  link_SendFrame(f);
}

void link_DispatchMessage(u16 code, const u8* data, u16 length) {
  if (!inTable(code)) return;
  const MessageRow& row = kMessageTable[code - CODE_FIRST];
  // A code without a handler, or with less data than its row's minimum, is dropped.
  if (!row.handler || length < row.minData) return;
  // Null data, as from onNcStartChecked, become a one-byte buffer, so handlers that read data[0]
  // still work.
  static const u8 kEmpty[1] = {0};
  row.handler(data ? data : kEmpty, length);
}

void link_RunReceiveCycle() {
  // Without the machine-data block or with no channels, the whole cycle is skipped.
  if (!g_amsd || link_ChannelCount() == 0) return;
  handleAdapterStatus();
  drainCommands();
  takeFrames();
  // Sends whatever the steps left queued, including after a step that ended early.
  link_SendPendingFrames();
}

void link_ResetDispatcherForTest() {
  g_refusedCommand = 0;
  g_msgSourceType = 0;
  g_msgSourceAddress = 0;
}
