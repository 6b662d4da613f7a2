/*
 * Runs the NC side of the program: start-up allocates the global blocks and channel records, loads
 * machine data and settings, sets the channel states and builds the per-channel variable tables,
 * and teardown frees all of it again. Each call of app_RunNcStep reads the platform tick, retries
 * the bus, then runs the emulation, receive and pipeline calls through the replaceable
 * g_ncStepCalls table, and finally counts running seconds and saves when due. The step helpers
 * share g_cycleTick, g_prevCycleTick, g_linkFlags, g_saveRequest and the private NcStepTicks. The
 * bus is retried only after app_InitNcMainLoop has set g_ncInitDone, and app_FreeNcData clears
 * that flag again.
 */
#include "control/shell/nc_step.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/link/bus_adapter.h"
#include "control/link/link_seams.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"
#include "control/shell/shutdown.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

using namespace chbits;

// The tick of the current step; g_prevCycleTick keeps the one before, and their unsigned
// difference is the time that countRunningSeconds adds.
u32 g_cycleTick = 0;
u32 g_prevCycleTick = 0;
u8 g_ncInitDone = 0;
u8 g_linkFlags = 0;
u8 g_linkDown = 0;
// Zero means no save is wanted, a request holding the SAVE_NOW bit is saved in the next step, and
// any other non-zero value waits for saveWhenDue's delay.
u8 g_saveRequest = 0;

namespace {

// The steady clock cut to 32 bits, so it wraps, but the unsigned differences taken in saveWhenDue
// still hold across a wrap.
u32 monotonicMs() {
  using namespace std::chrono;
  return static_cast<u32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The calls of a real run; g_ncStepCalls starts as a copy whose members may be replaced, and
// app_ResetNcStepForTest copies this table back.
constexpr NcStepCalls kRealCalls = {link_StartBus,        link_QueueMachineDataSend, emu_RunCycle,
                                    link_RunReceiveCycle, nc_RunChannelPipelines,    msd_SaveAll,
                                    monotonicMs};

// Private to the NC step.
struct NcStepTicks {
  bool busTried;  // the first step tries the bus whatever the tick says
  // The tick of the last startBus call; lastSave and lastSaveRealMs hold the tick and the real
  // clock of the last save, and runningMs the milliseconds not yet counted as a running second.
  u32 lastBusAttempt;
  u32 lastSave;
  u32 lastSaveRealMs;
  u32 runningMs;
};
// A namespace-scope object, so it starts zeroed and the first retry does not wait for the tick.
NcStepTicks g_ncStepTicks;

constexpr u16 VERSION_OWN = 3598;  // 14.14
constexpr u16 OVERRIDE_100_PERCENT = 1000;
constexpr u8 AC_ALL_BUFFERS_FREE = 6;
constexpr u16 ERROR_COLUMN_NONE = 0xFFFF;
constexpr u8 OFFSET_ZEROED_AT_REFERENCE = 0x80;
constexpr u32 MS_PER_SECOND = 1000;
constexpr u32 VARIABLE_RUNNING_SECONDS = 88;
constexpr u32 G_INCH = 70, G_METRIC = 71;

// updateBits is an array of 16-bit words, so bit 35, for example, sets bit 3 of word 2.
void setUpdateBit(ChannelRecord& ch, u32 bit) { ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16)); }

// Step 3 of the NC step: a bus that is down is tried again every 2000 ms.
void retryBusStart() {
  if (g_linkFlags & LINK_BUS_READY) return;
  // The unsigned difference survives a tick wrap, and a difference exactly equal to BUS_RETRY_MS
  // still waits.
  if (g_ncStepTicks.busTried && g_cycleTick - g_ncStepTicks.lastBusAttempt <= BUS_RETRY_MS) return;
  g_ncStepTicks.busTried = true;
  g_ncStepTicks.lastBusAttempt = g_cycleTick;
  // The link counts as down from the attempt on and is cleared only when startBus has set
  // LINK_BUS_READY.
  g_linkDown = 1;
  g_ncStepCalls.startBus();
  if (!(g_linkFlags & LINK_BUS_READY)) return;
  g_linkDown = 0;
  // After a successful start every channel is marked busy, with both display bits, and gets all
  // its AC buffers back before the machine data is queued for sending.
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    ChannelRecord& ch = *g_channelTable[c];
    ch.busy = 1;
    setUpdateBit(ch, upd::BUSY);
    setUpdateBit(ch, upd::BUSY_BYTE);
    ch.acFreeBuffers = AC_ALL_BUFFERS_FREE;
  }
  g_ncStepCalls.queueMachineDataSend();
}

// Step 7: one running second per 1000 ms, at most one per step, so that a
// long pause is caught up second by second.
void countRunningSeconds() {
  // The remainder carries over: after a 3500 ms pause runningMs is 3500, one second is counted
  // leaving 2500, and the following steps count the rest.
  g_ncStepTicks.runningMs += g_cycleTick - g_prevCycleTick;
  if (g_ncStepTicks.runningMs < MS_PER_SECOND) return;
  g_ncStepTicks.runningMs -= MS_PER_SECOND;
  if (g_aset) g_aset->setRunningSeconds(g_aset->runningSeconds() + 1);
  // A plain request; app_RequestSave leaves a pending SAVE_NOW in place.
  app_RequestSave(1);
}

// Step 8. Every save ends with the file flushed to disk. A plain request
// waits the delay on the tick and, for a simulation whose tick runs faster
// than real time, on the real clock as well, so that the running seconds it
// counts do not cost a flush each.
void saveWhenDue() {
  const u32 realNow = g_ncStepCalls.realMs();
  bool urgent = g_saveRequest & SAVE_NOW;
  // Both the tick and the real clock must be more than SAVE_DELAY_MS past the last save.
  bool due = g_saveRequest != 0 && g_cycleTick - g_ncStepTicks.lastSave > SAVE_DELAY_MS &&
             realNow - g_ncStepTicks.lastSaveRealMs > SAVE_DELAY_MS;
  if (!urgent && !due) return;
  g_ncStepCalls.saveAll();
  g_ncStepTicks.lastSave = g_cycleTick;
  g_ncStepTicks.lastSaveRealMs = realNow;
  // Clears every request, SAVE_NOW included, once the save has run.
  g_saveRequest = 0;
}

void setInchDefault(ChannelRecord& ch) {
  // The machine data gives the group that holds G70; a group of kGroupCount or above means none,
  // and the default is left alone.
  u8 group = ch.md.groupOfG(G_INCH);
  if (group < kGroupCount) ch.sd.setDefaultG(group, g_inch ? G_INCH : G_METRIC);
}

void freeReadAheadChannel(u8 c) {
  // alm_ResetChannel takes no channel argument, so the kernel channel globals are set to c first;
  // they still point at c afterwards.
  g_kernelChannelIndex = c;
  g_kernelChannel = g_channelTable[c];
  alm_ResetChannel();
  prg_CloseProgramFile(g_kernelChannel->programStack.levels[0]);
  prg_FreeReadAheadLines(g_kernelChannel->reader);
  prg_FreePendingMacroLines(g_kernelChannel->reader);
  prg_FreeMdiList(g_kernelChannel->reader);
}

}  // namespace

NcStepCalls g_ncStepCalls = kRealCalls;

// A pending SAVE_NOW is never replaced by a later request; any other request overwrites the
// previous one.
void app_RequestSave(u8 request) {
  if (g_saveRequest & SAVE_NOW) return;
  g_saveRequest = request;
}

void app_InitVersionBlock() {
  // Does nothing when the version block has not been allocated.
  if (!g_moduleVersionBlock) return;
  g_moduleVersionBlock->ownVersion = VERSION_OWN;
  g_moduleVersionBlock->buildWord = 0;
  g_moduleVersionBlock->busAddress[0] = 255;
}

namespace {

// Where channel variable k lives. Several numbers name one field so that each
// carries its own display-update bit; numbers not listed have no variable.
using VariableAddress = void* (*)(ChannelRecord&);
// Maps variable number to a function that returns the address of its field in a given channel
// record.
struct ChannelVariable {
  u8 number;
  VariableAddress address;
};

// n counts 4-byte longs, so the address is 4 * n bytes into the setting data.
void* KsetLong(ChannelRecord& ch, u32 n) { return ch.sd.bytes + 4 * n; }
void* StateBits(ChannelRecord& ch) { return &ch.stateBits; }
void* StatusFlags(ChannelRecord& ch) { return &ch.statusFlags; }
void* ControlFlags(ChannelRecord& ch) { return &ch.controlFlags; }
void* PanelBits(ChannelRecord& ch) { return &ch.panelBits; }
void* PlcSignals(ChannelRecord& ch) { return ch.plcSignals; }
void* ToolColumn(ChannelRecord& ch, u32 column) {
  // The tool table keeps its columns one after another, each kToolCount longs long, so column 2
  // starts at L_ToolTable + 2 * kToolCount.
  return KsetLong(ch, kset::L_ToolTable + kset::kToolCount * column);
}

// Numbers 37, 58 to 60, 65 to 69 and 84 are not listed and stay null in the built tables; number
// 88 is filled in by app_BuildChannelVariables.
constexpr ChannelVariable kChannelVariables[] = {
    {0, [](ChannelRecord& ch) -> void* { return ch.machinePosition; }},
    {1, [](ChannelRecord& ch) -> void* { return ch.workPosition; }},
    {2, [](ChannelRecord& ch) -> void* { return ch.positionOffset; }},
    {3, [](ChannelRecord& ch) -> void* { return ch.activeG; }},
    {4, [](ChannelRecord& ch) -> void* { return ch.activeG2; }},
    {5, [](ChannelRecord& ch) -> void* { return &ch.tValue; }},
    {6, [](ChannelRecord& ch) -> void* { return &ch.offsetNumber; }},
    {7, [](ChannelRecord& ch) -> void* { return &ch.feedOverride; }},
    {8, [](ChannelRecord& ch) -> void* { return &ch.programmedFeed; }},
    {9, [](ChannelRecord& ch) -> void* { return &ch.jogFeed; }},
    {10, [](ChannelRecord& ch) -> void* { return &ch.effectiveFeed; }},
    {11, [](ChannelRecord& ch) -> void* { return ch.programmedSpeed; }},
    {12, [](ChannelRecord& ch) -> void* { return &ch.actualSpeed; }},
    {13, [](ChannelRecord& ch) -> void* { return &ch.spindleOverride; }},
    {14, [](ChannelRecord& ch) -> void* { return &ch.movingPlusAxes; }},
    {15, [](ChannelRecord& ch) -> void* { return &ch.movingMinusAxes; }},
    {16, [](ChannelRecord& ch) -> void* { return ch.programStack.levels[0].name; }},
    {17, [](ChannelRecord& ch) -> void* { return &ch.programStack.levels[0].blockNumber; }},
    {18, [](ChannelRecord& ch) -> void* { return &ch.programStack.levels[0].repeatCount; }},
    {19, [](ChannelRecord& ch) -> void* { return &ch.reader; }},
    {20, [](ChannelRecord& ch) -> void* { return ch.plcStatusBytes; }},
    {21, [](ChannelRecord& ch) -> void* { return ch.activeM; }},
    {22, [](ChannelRecord& ch) -> void* { return &ch.hValue; }},
    {23, [](ChannelRecord& ch) -> void* { return ch.sd.plcRetain(); }},
    {24, [](ChannelRecord&) -> void* { return &g_allEmulated; }},
    {25, [](ChannelRecord& ch) -> void* { return ch.graphicsData.workPoint; }},
    {26, [](ChannelRecord& ch) -> void* { return &ch.speedWord; }},
    {27, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_scaleFactor); }},
    {28, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_scaleCentre); }},
    {29, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_slotValues); }},
    {30, StateBits}, {31, StateBits}, {32, StateBits},
    {33, StatusFlags}, {34, StatusFlags}, {35, StatusFlags}, {36, StatusFlags},
    {38, StatusFlags}, {39, StatusFlags}, {40, StatusFlags}, {41, StatusFlags},
    {42, StatusFlags}, {43, StatusFlags},
    {44, ControlFlags},
    {45, PlcSignals}, {46, PlcSignals}, {47, PlcSignals},
    {48, StatusFlags},
    {49, [](ChannelRecord& ch) -> void* { return &ch.alarms; }},
    {50, [](ChannelRecord& ch) -> void* { return &ch.busy; }},
    {51, ControlFlags},
    {52, [](ChannelRecord& ch) -> void* { return &ch.settingFlags; }},
    {53, [](ChannelRecord& ch) -> void* { return ch.plcMessageBits; }},
    {54, ControlFlags}, {55, ControlFlags}, {56, ControlFlags},
    {57, StatusFlags},
    {61, PanelBits}, {62, PanelBits}, {63, PanelBits}, {64, PanelBits},
    {70, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_zeroOffsets); }},
    {71, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_zeroOffsets2); }},
    {72, [](ChannelRecord& ch) { return ToolColumn(ch, 0); }},
    {73, [](ChannelRecord& ch) -> void* { return ch.sd.BPtr(kset::B_toolKind); }},
    {74, [](ChannelRecord& ch) { return ToolColumn(ch, 1); }},
    {75, [](ChannelRecord& ch) { return ToolColumn(ch, 2); }},
    {76, [](ChannelRecord& ch) { return ToolColumn(ch, 3); }},
    {77, [](ChannelRecord& ch) { return ToolColumn(ch, 4); }},
    {78, [](ChannelRecord& ch) { return ToolColumn(ch, 5); }},
    {79, [](ChannelRecord& ch) { return ToolColumn(ch, 6); }},
    {80, [](ChannelRecord& ch) { return ToolColumn(ch, 7); }},
    {81, [](ChannelRecord& ch) { return ToolColumn(ch, 8); }},
    {82, [](ChannelRecord& ch) -> void* { return &ch.programStack.depth; }},
    {83, [](ChannelRecord& ch) -> void* { return &ch.programStack; }},
    {85, [](ChannelRecord& ch) -> void* { return &ch.operatingMode; }},
    {86, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_programTimeMs); }},
    {87, [](ChannelRecord& ch) -> void* { return KsetLong(ch, kset::L_totalTimeMs); }},
};

}  // namespace

// The tables point into the channel records and g_aset, so they must be built after allocation and
// loading. Each table is first cleared, so a channel without a record keeps only entry 88.
void app_BuildChannelVariables() {
  for (u32 c = 0; c < kChannelCount; ++c) {
    ChannelVariableTable& table = g_channelVars[c];
    table = ChannelVariableTable{};
    ChannelRecord* ch = g_channelTable[c];
    if (ch)
      for (const ChannelVariable& v : kChannelVariables) table.entries[v.number] = v.address(*ch);
    // Every channel's entry 88 points at the running-seconds long of g_aset, and is null when
    // g_aset is missing.
    table.entries[VARIABLE_RUNNING_SECONDS] = g_aset ? g_aset->bytes + 4 * aset::L_runningSeconds : nullptr;
  }
}

// Expects every record up to chn_ChannelCount to be allocated, since each one is dereferenced
// without a check.
void app_InitChannelStates() {
  g_linkDown = 1;
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    ChannelRecord& ch = *g_channelTable[c];
    ch.busy = 1;
    ch.stateBits = STATE_MANUAL | STATE_RESET;
    ch.feedOverride = ch.spindleOverride = OVERRIDE_100_PERCENT;
    ch.jogFeed = ch.md.jogFeedUnreferenced();
    ch.manualSpeed[0] = 0;
    // The overrides are in tenths of a percent, so a jog feed of 2000 at 1000 gives 2000 * 1000 /
    // 1000 = 2000; the 64-bit product cannot overflow.
    ch.effectiveFeed = static_cast<i32>(static_cast<i64>(ch.jogFeed) * ch.feedOverride / 1000);
    for (u32 g = 0; g < kGroupCount; ++g) {
      ch.activeG[g] = ch.sd.defaultG(g);
      ch.activeG2[g] = ch.sd.defaultG2(g);
    }
    for (u32 slot = 0; slot < kOffsetSlotCount; ++slot) {
      // Only slots whose machine data flag has bit 0x80 have their zero offsets cleared on every
      // axis.
      if (!(ch.md.offsetSlotFlags(slot) & OFFSET_ZEROED_AT_REFERENCE)) continue;
      for (u32 axis = 0; axis < kAxisCount; ++axis) ch.sd.setZeroOffsets(slot, axis, 0);
    }
    ch.acFreeBuffers = AC_ALL_BUFFERS_FREE;
    ch.errorColumn = ERROR_COLUMN_NONE;
    ch.sd.setProgramTimeMs(0);
    alm_ResetModalState(static_cast<u8>(c));
  }
}

void app_InitNcMainLoop() {
  // 1.
  g_cycleTick = g_prevCycleTick = plat::GetTickCount();
  // 2.
  if (!app_AllocateGlobalBlocks() || !app_AllocateChannelRecords()) {
    // A failed allocation returns before anything is loaded, and g_ncInitDone stays 0.
    app_FatalError(TEXT_OUT_OF_MEMORY, "INIT NC MAINLOOP");
    return;
  }
  // 3.
  app_InitVersionBlock();
  // 4. and 5. A fatal load error ends the program once start-up is done.
  msd_ClearFatal();
  (void)msd_LoadAll();
  (void)msd_OpenSettingFile();
  // Nothing goes on to use data that failed to load.
  if (g_msdFatalError.textNumber != 0) {
    // Returns before g_ncInitDone is set, so later steps never retry the bus.
    app_FatalError(g_msdFatalError.textNumber, g_msdFatalError.context);
    return;
  }
  // 6.
  if (g_language[0]) std::memcpy(g_aset->languageCode(), g_language, sizeof g_language);
  // 7.
  if (g_channelTable[0]) setInchDefault(*g_channelTable[0]);
  // 8.-12.
  app_InitChannelStates();
  emu_InitModules();
  link_ClearFullEmulationSwitch();
  app_BuildChannelVariables();
  g_ncInitDone = 1;
}

// Before start-up has finished, a step only clears busy on every allocated channel and skips the
// bus retry, but the emulation, receive and pipeline calls and the save handling still run.
void app_RunNcStep() {
  // 1.
  g_prevCycleTick = g_cycleTick;
  g_cycleTick = plat::GetTickCount();
  // 2. and 3.
  if (!g_ncInitDone) {
    for (ChannelRecord* ch : g_channelTable)
      if (ch) ch->busy = 0;
  } else {
    retryBusStart();
  }
  // 4.-6.
  g_ncStepCalls.emuRunCycle();
  g_ncStepCalls.runReceiveCycle();
  g_ncStepCalls.runPipelines();
  // 7. and 8.
  countRunningSeconds();
  saveWhenDue();
}

void app_ExitNcMainLoop() {
  // The trace is stopped and the adapter released before the NC data is freed, and the bus-ready
  // bit is cleared even when no adapter was found.
  trace_StopLinkTrace();
  if (g_linkFlags & LINK_ADAPTER_FOUND) link_ReleaseAdapter();
  g_linkFlags &= static_cast<u8>(~LINK_BUS_READY);
  app_FreeNcData();
  emu_FreeModules();
}

void app_FreeNcData() {
  // The read-ahead data of each channel is freed while its record still exists, and clearing
  // g_ncInitDone stops later steps from retrying the bus.
  if (g_aset) msd_CloseSettingFile();
  for (u8 c = 0; c < kChannelCount; ++c)
    if (g_channelTable[c]) freeReadAheadChannel(c);
  app_FreeChannelRecords();
  app_FreeGlobalBlocks();
  g_ncInitDone = 0;
}

i32 msd_WriteDifferenceLog(const AmsdBlock& general, const ChannelMachineData& channel) {
  // Returns -1 when the folder or the live general block is missing or the file cannot be opened,
  // otherwise the result of fclose.
  if (!g_programFolder || !g_amsd) return -1;
  // The name is appended to the folder string as it stands, with no separator added.
  std::FILE* f = plat::fopen((std::string(g_programFolder) + "_msderro.dbg").c_str(), "wb");
  if (!f) return -1;
  // Log files end their lines with CR LF.
  for (u32 i = 0; i < sizeof general.bytes; ++i)
    if (general.bytes[i] != g_amsd->bytes[i]) std::fprintf(f, "Allgemene MSD, Byte Nr.:  %u\r\n", i);
  std::fputs("\r\n\r\n", f);
  for (u32 c = 0; c < kChannelCount; ++c) {
    if (!g_channelTable[c]) continue;
    // The same channel block is compared with the machine data of every allocated channel, and one
    // line is written for each byte that differs.
    for (u32 i = 0; i < sizeof channel.bytes; ++i)
      if (channel.bytes[i] != g_channelTable[c]->md.bytes[i])
        std::fprintf(f, "Kanal MSD, Kanal Nr.:  %u, Byte Nr.:  %u\r\n", c, i);
  }
  return std::fclose(f);
}

// Restores the real calls and zeroes the ticks and flags, so the next step behaves like the first
// one after program start.
void app_ResetNcStepForTest() {
  g_ncStepCalls = kRealCalls;
  g_ncStepTicks = NcStepTicks{};
  g_cycleTick = g_prevCycleTick = 0;
  g_ncInitDone = 0;
  g_linkFlags = g_linkDown = g_saveRequest = 0;
}
