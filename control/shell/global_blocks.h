// The global blocks: general machine data (group AMSD), the global setting
// block (group ASET and the central R parameters, saved whole in
// "$SET$.DAT"), the module versions, and the channel variable tables through
// which screens, operator functions and DNC reach channel data by number.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// ---------------------------------------------------------------------------
// General machine data, group AMSD: L0, W0, B0-B115.

namespace amsd {
constexpr u32 B_channelCount = 0, B_acAddress = 1, B_plcAddress = 7, B_pcAddress = 29;
constexpr u32 B_requiredModules = 32, kRequiredModulesSize = 32;
constexpr u32 B_gLetterChannels = 65, B_transferIds = 66, kTransferIdSize = 10, kTransferIdCount = 5;
}  // namespace amsd

struct AmsdBlock : MdArea<1, 1, 116> {
  u32 emulationMask() const { return LU(0); }  // bit a: module address a emulated
  void setEmulationMask(u32 v) { SetLU(0, v); }
  u16 dncConfigWord() const { return W(0); }
  u8 channelCount() const { return B(amsd::B_channelCount); }
  u8 acAddress(u32 channel) const { return B(amsd::B_acAddress + channel); }
  u8 plcAddress(u32 channel) const { return B(amsd::B_plcAddress + channel); }
  u8 pcAddress(u32 channel) const { return B(amsd::B_pcAddress + channel); }
  u8 requiredModules(u32 i) const { return B(amsd::B_requiredModules + i); }  // 255 ends
  u8 gLetterChannels() const { return B(amsd::B_gLetterChannels); }
  // Data-transfer identifiers 0-4, char[10] each (not always NUL-terminated).
  const char* transferId(u32 i) const {
    return reinterpret_cast<const char*>(BPtr(amsd::B_transferIds + amsd::kTransferIdSize * i));
  }
};
static_assert(sizeof(AmsdBlock) == 122);
static_assert(AmsdBlock::kWordArea == 4 && AmsdBlock::kByteArea == 6);
static_assert(amsd::B_transferIds + amsd::kTransferIdCount * amsd::kTransferIdSize == AmsdBlock::kByteCount);

// ---------------------------------------------------------------------------
// Global setting block: group ASET (L0-L28, W0-W6, B0-B234), then from byte
// 368 the central R parameters R700-R1999, then reserved bytes.

namespace aset {
constexpr u32 L_plotRange = 4, L_workpieceOutline = 10;  // min and max of X, Y, Z each
constexpr u32 L_runningSeconds = 28;
constexpr u32 W_serialBaud = 0, W_dncBaud = 2, W_digitizer = 3;
constexpr u32 B_programSubFolder = 0, B_languageCode = 81;
constexpr u32 B_serialDataBits = 84, B_serialStopBits = 86, B_serialParity = 88;
constexpr u32 B_transferDevice = 90, B_editorBits = 99;
constexpr u32 B_holderTool = 108, B_holderOffset1 = 133, B_holderOffset2 = 158, kHolderCount = 25;
constexpr u32 kRParamOffset = 368, kFirstRParam = 700, kLastRParam = 1999;
}  // namespace aset

struct AsetBlock : MdArea<29, 7, 235, 20480> {
  u32 runningSeconds() const { return LU(aset::L_runningSeconds); }
  void setRunningSeconds(u32 v) { SetLU(aset::L_runningSeconds, v); }
  u16 serialBaud(u32 line) const { return W(aset::W_serialBaud + line); }
  u16 dncBaud() const { return W(aset::W_dncBaud); }
  const char* programSubFolder() const { return reinterpret_cast<const char*>(BPtr(aset::B_programSubFolder)); }
  char* languageCode() { return reinterpret_cast<char*>(BPtr(aset::B_languageCode)); }
  u8 serialDataBits(u32 line) const { return B(aset::B_serialDataBits + line); }
  u8 serialStopBits(u32 line) const { return B(aset::B_serialStopBits + line); }
  u8 serialParity(u32 line) const { return B(aset::B_serialParity + line); }
  u8 transferDevice() const { return B(aset::B_transferDevice); }
  u8 editorBits() const { return B(aset::B_editorBits); }
  u8 holderTool(u32 holder) const { return B(aset::B_holderTool + holder); }
  u8 holderOffset1(u32 holder) const { return B(aset::B_holderOffset1 + holder); }
  u8 holderOffset2(u32 holder) const { return B(aset::B_holderOffset2 + holder); }

  // Central R parameters R700-R1999.
  f64 rParam(u32 n) const {
    assert(n >= aset::kFirstRParam && n <= aset::kLastRParam);
    return plat::GetF64(bytes + aset::kRParamOffset + 8 * (n - aset::kFirstRParam));
  }
  void setRParam(u32 n, f64 v) {
    assert(n >= aset::kFirstRParam && n <= aset::kLastRParam);
    plat::PutF64(bytes + aset::kRParamOffset + 8 * (n - aset::kFirstRParam), v);
  }
};
static_assert(sizeof(AsetBlock) == 20480);
static_assert(AsetBlock::kWordArea == 116 && AsetBlock::kByteArea == 130 && AsetBlock::kGroupEnd == 365);
static_assert(aset::kRParamOffset + 8 * (aset::kLastRParam - aset::kFirstRParam + 1) == 10768);

// ---------------------------------------------------------------------------
// Module versions.

constexpr u16 kOwnVersionWord = 0x0E0E;  // major 14, minor 14
constexpr u32 kModuleSlots = 32;

struct ModuleVersionBlock {
  u16 ownVersion;
  u16 buildWord;
  u32 componentMinimum[9];
  u16 systemVersion[kModuleSlots];
  u16 secondVersion[kModuleSlots];
  u8 busAddress[kModuleSlots + 2];  // 255 ends the list, 253 the PC bus board
};

extern AmsdBlock* g_amsd;
extern AsetBlock* g_aset;
extern ModuleVersionBlock* g_moduleVersionBlock;

// Allocates the three blocks zero-filled and sets the module-version start
// values. Returns false when memory runs out.
[[nodiscard]] bool app_AllocateGlobalBlocks();
void app_FreeGlobalBlocks();
// Tests: fresh blocks in their start state.
void glb_ResetForTests();

// R parameter n (0-1999) of a channel: R0-R699 from its setting data, the rest
// from the AsetBlock.
f64 glb_GetRParam(const ChannelRecord& ch, u32 n);
void glb_SetRParam(ChannelRecord& ch, u32 n, f64 v);

// ---------------------------------------------------------------------------
// Channel variables: per channel 256 pointers by variable number, null where a
// number has no variable; built after loading and fixed afterwards.

constexpr u32 kChannelVariableCount = 256;
constexpr u32 kUpdateKinds = 65;     // kinds 65 and above have no update bit

struct ChannelVariableTable {
  void* entries[kChannelVariableCount];
};

extern ChannelVariableTable g_channelVars[kChannelCount];
// First display-update bit of each variable kind 0-64.
extern const u16 g_fieldUpdateBase[kUpdateKinds];
