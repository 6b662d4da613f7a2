// Small helpers shared by the value-field renderers.
#pragma once
#include "control/nc/language.h"
#include "control/operator/menu_engine.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"

namespace fld {

inline bool Full() { return g_uiState[19] != 0; }
inline bool Changed(u16 kind, u8 sub = 0) { return scr_IsFieldChanged(kind, sub) != 0; }
// The channel's program address letter; 'O' when its machine data name
// none (255).
inline char ProgramLetter(const ChannelRecord* ch) {
  const u8 letter = ch ? ch->md.progLetter() : 255;
  return letter == 255 ? 'O' : char(letter);
}
// First letter of word `code` in the operator channel's dialect; 0 none.
inline char WordLetter(u8 code) {
  char text[12] = {};
  return nc_GetWordText(text, code, g_panelChannelIndex) ? text[0] : 0;
}
inline i16 I16(const u8* r, u32 at) { return plat::GetI16(r + at); }
inline u16 U16(const u8* r, u32 at) { return plat::GetU16(r + at); }
inline bool AxisPresent(const ChannelRecord& ch, u32 axis) { return axis < 4 && (ch.md.axisMask() >> axis & 1); }

// Long `index` (below `count`) of channel variable `number`; 0 when unset.
inline i32 VariableLong(u32 number, u32 index, u32 count) {
  const void* p = g_channelVars[g_panelChannelIndex].entries[number];
  if (!p || index >= count) return 0;
  return plat::GetI32(static_cast<const u8*>(p) + 4 * index);
}

}  // namespace fld
