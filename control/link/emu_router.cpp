#include "control/link/emu_router.h"

#include <cstdlib>

#include "control/link/emu_axis.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"

EmuTimedEvent g_emuEvents[EMU_EVENT_CAPACITY];
u32 g_emuEventCount = 0;

namespace {

u8 g_emuAcQueueBuffer[kChannelCount][EMU_AC_QUEUE_SIZE];
constexpr u32 TEXT_SIMULATION_MEMORY = 6;

bool isAcEvent(u16 code) { return code <= EMU_EVENT_DWELL; }
bool isPlcEvent(u16 code) { return code >= EMU_EVENT_PLC_FIRST && code <= EMU_EVENT_PLC_LAST; }

// Ticks wrap: `due` has come when it lies at most half the tick range behind
// `now`, so an event scheduled just before the wrap does not wait 49 days
// and one scheduled just after it does not fire at once.
bool dueHasCome(u32 due, u32 now) { return static_cast<i32>(now - due) >= 0; }

template <typename Match>
void removeEvents(Match match) {
  u32 i = 0;
  while (i < g_emuEventCount) {
    if (!match(g_emuEvents[i])) {
      ++i;
      continue;
    }
    for (u32 j = i + 1; j < g_emuEventCount; ++j) g_emuEvents[j - 1] = g_emuEvents[j];
    --g_emuEventCount;
  }
}

void routeFrame(const u8* f) {
  u8 dest = f[frame::kDest];
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    if (g_amsd->acAddress(c) != dest) continue;
    emu_AcHandleFrame(f, static_cast<u8>(c));
    break;
  }
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    if (g_amsd->plcAddress(c) != dest) continue;
    emu_PlcHandleFrame(f, static_cast<u8>(c));
    break;
  }
}

}  // namespace

ByteRing g_emuAcQueue[kChannelCount];

void emu_InitModules() {
  g_emuTxRing = static_cast<u8*>(std::calloc(1, EMU_TX_BLOCK_SIZE));
  g_emuRxRing = static_cast<u8*>(std::calloc(1, EMU_RX_BLOCK_SIZE));
  bool ok = g_emuTxRing && g_emuRxRing;
  for (u32 c = 0; ok && c < kChannelCount; ++c) {
    ok = emu_AcCreateState(static_cast<u8>(c)) && emu_PlcCreateState(static_cast<u8>(c));
    g_emuAcQueue[c] = ByteRing{0, 0, EMU_AC_QUEUE_SIZE, EMU_AC_QUEUE_SIZE, g_emuAcQueueBuffer[c]};
  }
  if (!ok) app_FatalError(TEXT_SIMULATION_MEMORY, "INIT RS485 SIMULATION");
}

void emu_FreeModules() {
  for (u32 c = 0; c < kChannelCount; ++c) {
    emu_AcFreeState(static_cast<u8>(c));
    emu_PlcFreeState(static_cast<u8>(c));
    g_emuAcQueue[c] = ByteRing{};
  }
  // The pending events belong to the freed states: left behind, they would
  // act on the modules of the next start, on a clock that may start again.
  g_emuEventCount = 0;
  std::free(g_emuTxRing);
  std::free(g_emuRxRing);
  g_emuTxRing = g_emuRxRing = nullptr;
}

void emu_AddTimedEvent(u32 due, EmuTimedEvent event) {
  event.due = due;
  if (g_emuEventCount >= EMU_EVENT_CAPACITY) {
    alm_RaiseSystemAlarm(ALARM_EMU_EVENTS_FULL, event.channel);
    return;
  }
  // Behind every event due no later, so equal ticks fire in insertion order.
  u32 at = 0;
  while (at < g_emuEventCount && !(static_cast<i32>(g_emuEvents[at].due - due) > 0)) ++at;
  for (u32 j = g_emuEventCount; j > at; --j) g_emuEvents[j] = g_emuEvents[j - 1];
  g_emuEvents[at] = event;
  ++g_emuEventCount;
}

bool emu_IsEventDue() { return g_emuEventCount > 0 && dueHasCome(g_emuEvents[0].due, g_cycleTick); }

EmuTimedEvent emu_TakeTimedEvent() {
  if (g_emuEventCount == 0) return {0, EMU_EVENT_NONE, 0, 0};
  EmuTimedEvent first = g_emuEvents[0];
  for (u32 j = 1; j < g_emuEventCount; ++j) g_emuEvents[j - 1] = g_emuEvents[j];
  --g_emuEventCount;
  return first;
}

void emu_DispatchTimedEvent(const EmuTimedEvent& event) {
  if (isAcEvent(event.code)) emu_AcHandleEvent(event);
  else if (isPlcEvent(event.code)) emu_PlcHandleTimer(event);
  else alm_RaiseSystemAlarm(ALARM_EMU_EVENT_CODE, event.channel);
}

void emu_RemoveModuleEvents(u8 letter, u8 channel) {
  if (letter == 'A') removeEvents([channel](const EmuTimedEvent& e) { return e.channel == channel && isAcEvent(e.code); });
  if (letter == 'S') removeEvents([channel](const EmuTimedEvent& e) { return e.channel == channel && isPlcEvent(e.code); });
}

void emu_RemoveTimedEvents(u16 code, u8 channel) {
  removeEvents([code, channel](const EmuTimedEvent& e) { return e.channel == channel && e.code == code; });
}

void emu_RunCycle() {
  if (!g_amsd || g_amsd->emulationMask() == 0) return;
  while (emu_IsEventDue()) emu_DispatchTimedEvent(emu_TakeTimedEvent());
  u8 f[frame::kSendMax];
  while (link_TakeEmulatedFrame(f) > 0) routeFrame(f);
  emu_PlcUpdateMessages();
}
