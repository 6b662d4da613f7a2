// Module frames and the frame rings that carry them: the pair inside the bus
// adapter's window and the pair of the software emulation. Every sender calls
// link_SendFrame; the ring is chosen here by the frame's destination.
#pragma once
#include "platform/sys/types.h"

// ModuleFrame: [L][Z destination][Q source], then from the PC a command
// letter and data, from a module a u16 function code and data.
namespace frame {
constexpr u32 kLength = 0, kDest = 1, kSource = 2;
constexpr u32 kLetter = 3, kPcData = 4;   // PC to module
constexpr u32 kCode = 3, kModuleData = 5; // module to PC
constexpr u32 kPcHeader = 4, kModuleHeader = 5;
constexpr u32 kSendMax = 100;    // sender buffers
constexpr u32 kReceiveMax = 72;  // the receive cycle's buffer
}  // namespace frame

// Module address classes.
constexpr u8 ADDR_PLC_FIRST = 16, ADDR_KEYBOARD_FIRST = 32, ADDR_KEYBOARD_END = 48;
constexpr u8 ADDR_ADAPTER = 253;
constexpr u8 ADDR_PC_BASE = 250;  // PC side of channel c: 250 + c by convention

// FrameRing: [u16 write index][u16 read index][N data bytes].
namespace fring {
constexpr u32 kWriteIndex = 0, kReadIndex = 2, kData = 4;
constexpr u16 kTxSize = 636, kRxSize = 764;
}  // namespace fring

constexpr u32 EMU_TX_BLOCK_SIZE = fring::kData + fring::kTxSize;
constexpr u32 EMU_RX_BLOCK_SIZE = fring::kData + fring::kRxSize;
static_assert(EMU_TX_BLOCK_SIZE == 640 && EMU_RX_BLOCK_SIZE == 768);

// System alarms of the rings.
constexpr u16 ALARM_RING_FULL = 21;
constexpr u16 ALARM_READ_INDEX_UNSTABLE = 22;
// A received frame whose length byte cannot be right: the ring is out of
// step with its writer (ours: the alarm of an adapter error).
constexpr u16 ALARM_BAD_FRAME = 24;

// Ring blocks; null while the ring does not exist. The adapter pair points
// into the adapter window (valid while g_linkFlags bit 0 is set), the
// emulation pair is allocated by emu_InitModules.
extern u8* g_adapterTxRing;
extern u8* g_adapterRxRing;
extern u8* g_emuTxRing;
extern u8* g_emuRxRing;

[[nodiscard]] i16 link_GetTxFree(u8 address);
int link_SendFrame(const u8* frame);
// `buffer` holds frame::kReceiveMax bytes.
int link_ReceiveFrame(u8* buffer);
int link_PostEmulatedFrame(const u8* frame);
// `buffer` holds frame::kSendMax bytes.
int link_TakeEmulatedFrame(u8* buffer);

// Takes the next frame of the ring at `block` (data size n) into `buffer`
// of `capacity` bytes; 0 when empty. A length byte below `minLength`, above
// the capacity or beyond the bytes present raises ALARM_BAD_FRAME and
// empties the ring (resynchronises to its writer), giving 0.
int link_TakeRingFrame(u8* block, u16 n, u8* buffer, u32 capacity, u32 minLength);

// Whether module address a (below 32) is marked as emulated.
bool link_IsEmulated(u8 address);
