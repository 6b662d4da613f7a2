// The life of the global records (allocation, loading, start state, freeing)
// and the NC step of every control cycle: bus start retries, emulation,
// receive cycle, channel pipelines, running seconds and saving the setting
// data.
#pragma once
#include "platform/sys/types.h"

// Millisecond ticks at the start of the current and of the previous NC step.
extern u32 g_cycleTick;
extern u32 g_prevCycleTick;
extern u8 g_ncInitDone;
// Bit 0 bus adapter found, bit 1 bus ready; shared with the machine link.
extern u8 g_linkFlags;
extern u8 g_linkDown;  // 1 while the bus is not up
// 0 nothing to save; non-zero: save within 5000 ms; bit 7 set: at the next step.
extern u8 g_saveRequest;

constexpr u8 LINK_ADAPTER_FOUND = 0x01;
constexpr u8 LINK_BUS_READY = 0x02;
constexpr u8 SAVE_NOW = 0x80;
constexpr u32 BUS_RETRY_MS = 2000;
constexpr u32 SAVE_DELAY_MS = 5000;
constexpr u32 TEXT_OUT_OF_MEMORY = 6;

// Asks for the setting data to be saved. A plain request never weakens an
// urgent one that is still pending.
void app_RequestSave(u8 request);

// Neighbours the NC step calls once per step. Tests replace entries to watch
// the step; app_ResetNcStepForTest puts the real ones back.
struct NcStepCalls {
  void (*startBus)();
  void (*queueMachineDataSend)();
  void (*emuRunCycle)();
  void (*runReceiveCycle)();
  void (*runPipelines)();
  i32 (*saveAll)();
  // Milliseconds of the machine's own monotonic clock, whatever tick source
  // drives the step: a simulation may run the tick faster than real time.
  u32 (*realMs)();
};
extern NcStepCalls g_ncStepCalls;

void app_InitNcMainLoop();
void app_RunNcStep();
void app_ExitNcMainLoop();
void app_InitChannelStates();
void app_FreeNcData();
void app_InitVersionBlock();
void app_BuildChannelVariables();

struct AmsdBlock;
struct ChannelMachineData;
// Writes "_msderro.dbg" in the program folder: every byte of the given
// general and channel machine data that differs from the loaded records.
// Returns the result of closing the file, -1 when it cannot be created.
i32 msd_WriteDifferenceLog(const AmsdBlock& general, const ChannelMachineData& channel);

// Tests: step state and neighbour calls back to the start.
void app_ResetNcStepForTest();
