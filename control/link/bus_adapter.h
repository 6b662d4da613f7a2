// The bus adapter's window and the start of the module bus.
//
// On this build the adapter's 2048-byte dual-port memory is a shared-memory
// file whose host path comes from the environment variable KMX_BUS_ADAPTER
// (or link_SetAdapterWindowPath); without one there is no bus hardware and
// every module is emulated.
#pragma once
#include <string>

#include "platform/sys/types.h"

// BusAdapterWindow offsets.
namespace window {
constexpr u32 kSize = 2048;
constexpr u32 kTxRing = 0x000, kRxRing = 0x280;
constexpr u32 kSignature = 0x740, kSignatureWords = 59;
constexpr u32 kModuleList = 0x7B7;
constexpr u32 kCommand = 0x7F8, kErrorAddress = 0x7F9, kErrorDetail = 0x7FA, kStatus = 0x7FF;
constexpr u32 kTestedWords = 1024;
constexpr u16 kSignatureFresh = 0x3C5A, kSignatureStarted = 0xC3A5;
constexpr u8 kCommandStart = 1, kCommandRestart = 2;
}  // namespace window
static_assert(window::kTxRing + 4 + 636 == window::kRxRing);
static_assert(window::kRxRing + 4 + 764 <= window::kSignature);
static_assert(window::kSignature + 2 * window::kSignatureWords == 0x7B6);
static_assert(2 * window::kTestedWords == window::kSize);

// BusAdapterStatus values.
constexpr u8 ADAPTER_OK = 0, ADAPTER_MODULE_ERROR = 1, ADAPTER_MODULE_MISSING = 3;
constexpr u16 ADAPTER_HELLO_CODE = 2000;

constexpr u16 ALARM_NO_ADAPTER = 23;

extern u8 g_allEmulated;
// The found window (null when none), and pointers into it.
extern u8* g_adapterWindow;
extern u8* g_adapterModuleList;
extern u8* g_adapterCommand;

// Host path of the window file; an empty path means no bus hardware.
// Without a call the environment variable KMX_BUS_ADAPTER is used.
void link_SetAdapterWindowPath(const std::string& hostPath);

[[nodiscard]] u8* link_FindBusAdapter();
[[nodiscard]] int link_ResetBusAdapter();
void link_StartBus();
int link_ReadAdapterHello(u8* buffer);
void link_Delay(u32 milliseconds);
void link_ReleaseAdapter();

// Tests: unmaps the window, forgets the path, clears the link state.
void link_ResetBusForTest();
