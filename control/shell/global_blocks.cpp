/*
 * Holds the AMSD, ASET and module-version blocks on the heap, allocated on demand and freed
 * together with the channel variable tables. R parameter access routes low numbers to the
 * channel's setting data and the rest to the ASET block. glb_ResetForTests chains the free and the
 * allocation, throwing std::bad_alloc on failure.
 */
#include "control/shell/global_blocks.h"

#include <new>

AmsdBlock* g_amsd;
AsetBlock* g_aset;
ModuleVersionBlock* g_moduleVersionBlock;
ChannelVariableTable g_channelVars[kChannelCount];

namespace {

constexpr u32 kComponentMinimum[9] = {260, 257, 257, 256, 260, 258, 257, 256, 0};

void SetVersionStartValues(ModuleVersionBlock& v) {
  v.ownVersion = kOwnVersionWord;
  v.buildWord = 0;
  for (u32 i = 0; i < 9; ++i) v.componentMinimum[i] = kComponentMinimum[i];
  // 255 marks the list end, so the bus address list starts empty.
  for (u8& a : v.busAddress) a = 255;
}

}  // namespace

bool app_AllocateGlobalBlocks() {
  // Only missing blocks are allocated, so repeated calls keep existing data; when one allocation
  // fails the others stay allocated and the result is false.
  if (g_amsd == nullptr) g_amsd = new (std::nothrow) AmsdBlock{};
  if (g_aset == nullptr) g_aset = new (std::nothrow) AsetBlock{};
  if (g_moduleVersionBlock == nullptr) {
    g_moduleVersionBlock = new (std::nothrow) ModuleVersionBlock{};
    // Start values are written only on a fresh version block, never over an existing one.
    if (g_moduleVersionBlock != nullptr) SetVersionStartValues(*g_moduleVersionBlock);
  }
  return g_amsd != nullptr && g_aset != nullptr && g_moduleVersionBlock != nullptr;
}

void app_FreeGlobalBlocks() {
  delete g_amsd;
  delete g_aset;
  delete g_moduleVersionBlock;
  g_amsd = nullptr;
  g_aset = nullptr;
  g_moduleVersionBlock = nullptr;
  // Channel tables are zeroed, leaving every entry null until rebuilt.
  for (ChannelVariableTable& t : g_channelVars) t = ChannelVariableTable{};
}

void glb_ResetForTests() {
  app_FreeGlobalBlocks();
  if (!app_AllocateGlobalBlocks()) throw std::bad_alloc();
}

f64 glb_GetRParam(const ChannelRecord& ch, u32 n) {
  // Numbers from kset::kRParamCount up go to the ASET block, whose accessor asserts the range
  // 700-1999.
  return n < kset::kRParamCount ? ch.sd.rParam(n) : g_aset->rParam(n);
}

void glb_SetRParam(ChannelRecord& ch, u32 n, f64 v) {
  if (n < kset::kRParamCount) {
    ch.sd.setRParam(n, v);
  } else {
    g_aset->setRParam(n, v);
  }
}

// First display-update bit of variable kinds 0-64. Kinds 37 and 58-60 have
// a bit but no variable; page files bind fields to these numbers.
const u16 g_fieldUpdateBase[kUpdateKinds] = {
    64,  72,  68,  0,   32,  80,  81,  82,  83,  83,    // 0-9
    84,  85,  86,  87,  76,  76,  96,  97,  98,  99,    // 10-19
    134, 91,  92,  110, 111, 64,  88,  93,  94,  160,   // 20-29
    104, 105, 106, 112, 113, 114, 115, 103, 116, 117,   // 30-39
    118, 119, 120, 121, 128, 144, 145, 146, 122, 100,   // 40-49
    161, 135, 101, 102, 131, 132, 133, 192, 163, 125,   // 50-59
    126, 164, 165, 166, 167,                            // 60-64
};
