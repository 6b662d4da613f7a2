// The software emulation of the modules: its frame rings and states, the
// timed events that give the emulators their notion of time, and the
// per-cycle run that routes transmitted frames to the emulators.
#pragma once
#include "control/shell/byte_ring.h"
#include "platform/sys/types.h"

struct EmuTimedEvent {
  u32 due;     // tick at which it fires
  u16 code;    // 0-4 axis controller, 1000-1002 PLC
  u8 channel;
  u8 detail;   // code 1: axis (bit 7 on the last); 1002: tool number
};

constexpr u16 EMU_EVENT_RUN_QUEUE = 0, EMU_EVENT_REFERENCE = 1, EMU_EVENT_JOG = 2;
constexpr u16 EMU_EVENT_STEP = 3, EMU_EVENT_DWELL = 4;
constexpr u16 EMU_EVENT_PLC_FIRST = 1000, EMU_EVENT_PLC_LAST = 1002;
constexpr u16 EMU_EVENT_NONE = 0xFFFF;
constexpr u32 EMU_EVENT_CAPACITY = 64;
constexpr u16 ALARM_EMU_EVENT_CODE = 50, ALARM_EMU_EVENTS_FULL = 51;
constexpr u16 EMU_AC_QUEUE_SIZE = 256;

extern EmuTimedEvent g_emuEvents[EMU_EVENT_CAPACITY];
extern u32 g_emuEventCount;
extern ByteRing g_emuAcQueue[kChannelCount];

void emu_InitModules();
// Frees the module states with their queues and pending events.
void emu_FreeModules();
void emu_AddTimedEvent(u32 due, EmuTimedEvent event);
[[nodiscard]] bool emu_IsEventDue();
EmuTimedEvent emu_TakeTimedEvent();
void emu_DispatchTimedEvent(const EmuTimedEvent& event);
void emu_RemoveModuleEvents(u8 letter, u8 channel);
void emu_RemoveTimedEvents(u16 code, u8 channel);
void emu_RunCycle();
