/*
 * Finds and starts the bus adapter, whose dual-port window is a shared-memory file. The path is
 * read once from KMX_BUS_ADAPTER unless it was set, and the file is mapped on first use. A window
 * is accepted only after a signature check, a memory test followed by inversion, and a
 * receive-ring header that reads zero. link_StartBus then resets the adapter, waits for its hello
 * frame, checks its version and the required modules, and raises an alarm at the first failure. On
 * success it sets LINK_BUS_READY. With no required modules or no path, every module is treated as
 * emulated.
 */
#include "control/link/bus_adapter.h"

#include <cstdlib>

#include "control/link/dispatcher.h"
#include "control/link/frame_ring.h"
#include "control/link/link_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/clock.h"
#include "platform/sys/shared_memory.h"

// Set to 1 when the emulation mask is all ones.
u8 g_allEmulated = 0;
u8* g_adapterWindow = nullptr;
u8* g_adapterModuleList = nullptr;
u8* g_adapterCommand = nullptr;

namespace {

constexpr u32 kMemoryTestTries = 15;
constexpr u32 kHeaderChecks = 10;
constexpr u32 kRestartChecks = 10;
constexpr u32 kPollMs = 10;
constexpr u32 kHelloWaitMs = 1500;
constexpr u32 kAllEmulated = 0xFFFFFFFFu;
constexpr u8 kListEnd = 255;
// Room between the module list's count byte and the command byte: 0x7F8 - 0x7B7 - 1 = 64
// addresses.
constexpr u32 kModuleListMax = window::kCommand - window::kModuleList - 1;
constexpr u16 kTraceAcRecords[] = {535, 0xFFFF};

struct AdapterConfig {
  bool pathSet = false;
  std::string path;
  plat::SharedMemory memory;
};
AdapterConfig g_config;

const std::string& windowPath() {
  // Read once and cached; an unset variable gives an empty path, which means no bus hardware.
  if (!g_config.pathSet) {
    const char* env = std::getenv("KMX_BUS_ADAPTER");
    g_config.path = env ? env : "";
    g_config.pathSet = true;
  }
  return g_config.path;
}

// The one candidate window of this build: the configured file, mapped once.
u8* candidateWindow() {
  if (windowPath().empty()) return nullptr;
  // A failed open returns null; the mapping is attempted again on the next call.
  if (!g_config.memory.IsOpen() && !g_config.memory.Open(windowPath(), window::kSize)) return nullptr;
  return g_config.memory.Data();
}

u16 word(const u8* w, u32 i) { return plat::SharedLoadLe16(w + 2 * i); }

// The first signature word must be the fresh or started value, and all 59 words must equal it.
bool signatureValid(const u8* w) {
  u16 first = word(w, window::kSignature / 2);
  if (first != window::kSignatureFresh && first != window::kSignatureStarted) return false;
  for (u32 i = 1; i < window::kSignatureWords; ++i)
    if (word(w, window::kSignature / 2 + i) != first) return false;
  return true;
}

// Step 3: the adapter fills the window with the test pattern; words already
// seen right are not compared again.
bool memoryTestPassed(const u8* w) {
  u32 checked = 0;
  // Up to 15 tries, 10 ms apart. The 1024 words cover the whole 2048-byte window, and the scan
  // resumes at the first word not yet seen right.
  for (u32 tries = 0; tries < kMemoryTestTries; ++tries) {
    link_Delay(kPollMs);
    while (checked < window::kTestedWords && word(w, checked) == window::kSignatureFresh) ++checked;
    if (checked == window::kTestedWords) return true;
  }
  return false;
}

void invertWindow(u8* w) {
  // Writes back the complement of every word in the window, ring headers included.
  for (u32 i = 0; i < window::kTestedWords; ++i) plat::SharedStoreLe16(w + 2 * i, static_cast<u16>(~word(w, i)));
}

void adoptWindow(u8* w) {
  // Clears the transmit ring header, marks the adapter found and points the globals into the
  // window.
  plat::SharedStoreLe32(w + window::kTxRing, 0);
  g_linkFlags |= LINK_ADAPTER_FOUND;
  g_adapterWindow = w;
  g_adapterTxRing = w + window::kTxRing;
  g_adapterRxRing = w + window::kRxRing;
  g_adapterModuleList = w + window::kModuleList;
  g_adapterCommand = w + window::kCommand;
}

bool tryWindow(u8* w) {
  if (!signatureValid(w)) return false;
  plat::SharedStore8(w + window::kCommand, window::kCommandStart);
  if (!memoryTestPassed(w)) return false;
  invertWindow(w);
  // The window is taken only if the receive ring's 32-bit header reads 0 within 10 checks, 10 ms
  // apart.
  for (u32 i = 0; i < kHeaderChecks; ++i) {
    if (plat::SharedLoadLe32(w + window::kRxRing) == 0) {
      adoptWindow(w);
      return true;
    }
    link_Delay(kPollMs);
  }
  return false;
}

// Step 4 of the bus start: the hello frame, or false after 1500 ms.
bool waitForHello(u8* hello) {
  u32 start = plat::GetTickCount();
  while (plat::GetTickCount() - start < kHelloWaitMs) {
    // A command byte of 0 means the adapter has taken its command. Other frames are read again at
    // once; the 1 ms wait comes only when nothing was read.
    if (plat::SharedLoad8(g_adapterCommand) == 0) {
      int length = link_ReadAdapterHello(hello);
      if (length >= static_cast<int>(frame::kModuleHeader) + 2 &&
          plat::GetU16(hello + frame::kCode) == ADAPTER_HELLO_CODE)
        return true;
      if (length > 0) continue;
    }
    link_Delay(1);
  }
  return false;
}

bool modulePresent(u8 address) {
  u8 count = plat::SharedLoad8(g_adapterModuleList);
  // The clamp keeps a bad count byte from reading past the list into the command byte.
  if (count > kModuleListMax) count = kModuleListMax;
  for (u32 i = 0; i < count; ++i)
    if (plat::SharedLoad8(g_adapterModuleList + 1 + i) == address) return true;
  return false;
}

// Step 6: the first required module that is not on the bus, or 255.
u8 firstMissingModule() {
  for (u32 i = 0; i < amsd::kRequiredModulesSize; ++i) {
    u8 address = g_amsd->requiredModules(i);
    if (address == kListEnd) break;
    // Addresses from ADDR_KEYBOARD_FIRST up are always required; lower ones only when they are not
    // emulated.
    bool mustBePresent = address >= ADDR_KEYBOARD_FIRST || !link_IsEmulated(address);
    if (mustBePresent && !modulePresent(address)) return address;
  }
  return kListEnd;
}

void reportMissingModule(u8 address) {
  // The missing address is stored in channel 0's link fault bytes before the alarm is raised.
  g_channelTable[0]->linkFault[3] = address;
  alm_RaiseSystemAlarm(link_MissingModuleAlarm(address), 0);
}

void busReadyWithoutHardware() {
  g_linkFlags |= LINK_BUS_READY;
  g_amsd->setEmulationMask(kAllEmulated);
  g_allEmulated = 1;
}

}  // namespace

void link_SetAdapterWindowPath(const std::string& hostPath) {
  g_config.memory.Close();
  g_config.path = hostPath;
  g_config.pathSet = true;
}

// Busy wait in 1 ms sleeps; the unsigned subtraction stays right across a tick-count wrap.
void link_Delay(u32 milliseconds) {
  u32 start = plat::GetTickCount();
  while (plat::GetTickCount() - start < milliseconds) plat::Sleep(1);
}

u8* link_FindBusAdapter() {
  // Flags and window pointer are cleared first, so a failed search leaves no stale adapter.
  g_linkFlags &= static_cast<u8>(~(LINK_ADAPTER_FOUND | LINK_BUS_READY));
  g_adapterWindow = nullptr;
  u8* w = candidateWindow();
  return w && tryWindow(w) ? w : nullptr;
}

int link_ResetBusAdapter() {
  // Without a found adapter, a reset is a new search.
  if (!(g_linkFlags & LINK_ADAPTER_FOUND)) return link_FindBusAdapter() ? 1 : 0;
  plat::SharedStore8(g_adapterCommand, window::kCommandRestart);
  // Writes the restart command and polls up to 10 times, 10 ms apart after the first; a command
  // byte of 0 counts as done.
  for (u32 i = 0; i < kRestartChecks; ++i) {
    if (i > 0) link_Delay(kPollMs);
    if (plat::SharedLoad8(g_adapterCommand) == 0) return 1;
  }
  return 0;
}

int link_ReadAdapterHello(u8* buffer) {
  if (!g_adapterRxRing) return 0;
  return link_TakeRingFrame(g_adapterRxRing, fring::kRxSize, buffer, frame::kReceiveMax, frame::kModuleHeader);
}

void link_StartBus() {
  if (!g_amsd || !g_channelTable[0]) return;
  g_allEmulated = g_amsd->emulationMask() == kAllEmulated;
  g_linkFlags &= static_cast<u8>(~LINK_BUS_READY);
  // No required modules or no window path: the bus counts as ready with all modules emulated.
  if (g_amsd->requiredModules(0) == kListEnd || windowPath().empty()) {
    busReadyWithoutHardware();
    return;
  }
  if (!link_ResetBusAdapter()) {
    alm_RaiseSystemAlarm(ALARM_NO_ADAPTER, 0);
    return;
  }
  u8 hello[frame::kReceiveMax];
  if (!waitForHello(hello)) {
    // No module is known to be missing: the adapter itself did not answer.
    reportMissingModule(ADDR_ADAPTER);
    return;
  }
  g_msgSourceType = MSG_SOURCE_PC;
  g_msgSourceAddress = ADDR_ADAPTER;
  link_CheckModuleVersion(plat::GetU16(hello + frame::kModuleData), 0);
  u8 missing = firstMissingModule();
  if (missing != kListEnd) {
    reportMissingModule(missing);
    return;
  }
  g_linkFlags |= LINK_BUS_READY;
  if (g_acTraceOn) trace_StartLinkTrace(kTraceAcRecords, sizeof kTraceAcRecords);
}

void link_ReleaseAdapter() {
  // The restart command is written only to a window that was found; the ready flag is cleared in
  // any case.
  if (g_linkFlags & LINK_ADAPTER_FOUND) plat::SharedStore8(g_adapterCommand, window::kCommandRestart);
  g_linkFlags &= static_cast<u8>(~LINK_BUS_READY);
}

void link_ResetBusForTest() {
  g_config.memory.Close();
  g_config.path.clear();
  g_config.pathSet = false;
  g_allEmulated = 0;
  g_adapterWindow = g_adapterModuleList = g_adapterCommand = nullptr;
  g_adapterTxRing = g_adapterRxRing = nullptr;
  g_linkFlags = 0;
}
