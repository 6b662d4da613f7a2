#include "control/screen/field_change_bits.h"

#include <cstdlib>

#include "control/link/bus_adapter.h"
#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"

const u8* g_blockWindowElement = nullptr;
const u8* g_editorElement = nullptr;

namespace {

constexpr u32 kChangeWords = 13;
constexpr u32 kClearedWords = 12;  // bits 192-207 stay
constexpr u32 kElementFlagByte = 7;
constexpr u16 kEndOfPassClear = SCRUPD_OTHER_4000 | SCRUPD_PLANE | SCRUPD_PROGRAM | SCRUPD_GRAPHICS_SCALE |
                                SCRUPD_KEY_SHIFT | SCRUPD_DNC | SCRUPD_DIO_START | SCRUPD_DIO_PROGRESS;


}  // namespace

void scr_ClearScreenUpdate(u16 bits) {
  static_assert(sizeof g_screenUpdate == sizeof bits);
  g_screenUpdate = u16(g_screenUpdate & ~bits);
}

u16 scr_IsFieldChanged(u16 kind, u8 sub) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (kind >= kUpdateKinds || !ch) return 0;
  const u16 b = u16(g_fieldUpdateBase[kind] + sub);
  if (b / 16 >= kChangeWords) return 0;
  return (ch->updateBits[b / 16] >> (b % 16)) & 1;
}

void scr_EndRefreshPass(u8 fullPass) {
  // 1. The channel's change bits after an incremental pass.
  ChannelRecord* ch = chn_OperatorChannel();
  if (!fullPass && ch) {
    for (u32 w = 0; w < kClearedWords; ++w) ch->updateBits[w] = 0;
  }
  // 2. A typed value stays "taken" while the block window asks for it.
  if (!g_blockWindowElement || !(g_blockWindowElement[kElementFlagByte] & 0x10)) {
    scr_ClearScreenUpdate(SCRUPD_INPUT_TAKEN);
  }
  // 3. Requests served by one pass.
  scr_ClearScreenUpdate(kEndOfPassClear);
  // 4. The program editor is still shown.
  if (g_editorElement && !(g_editorElement[kElementFlagByte] & (0x04 | 0x08 | 0x40))) return;
  // 5. The first full pass of a page without the program editor saves it.
  if (!fullPass || !g_edProgramEditorOpened) return;
  g_edProgramEditorOpened = 0;
  g_edOtherEditorOpened = 0;
  g_opMessages[0] |= u8(std::abs(ed_SaveProgramEditorBuffer()));
}

void scr_SyncEmulationModeBit() {
  if (!scr_IsFieldChanged(kFieldKindAllEmulated, 0)) return;
  const u8 bit = g_fixedScreenHeader[FSH_MENU_SET_SIZE];
  sk_SetModeBit(bit, g_allEmulated != 0);
}

u16 scr_GetEntryLimit() { return 1; }
