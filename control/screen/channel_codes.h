// The G codes of the operator channel that many fields and keys look at:
// the active code of the group of a G number, and the inch/metric default.
#pragma once
#include "control/shell/channel_data.h"

constexpr u16 kNoCode = 0xFFFF;

// The G number active in the group of G `number`; kNoCode when the group
// has no active code or the number is unknown.
inline u16 scr_ActiveCodeOfGroup(const ChannelRecord& ch, u16 number) {
  if (number >= 128) return kNoCode;
  const u8 index = ch.md.gIndexOfNumber(number);
  if (index >= 128) return kNoCode;
  const u8 group = ch.md.groupOfG(index);
  if (group >= kGroupCount) return kNoCode;
  const u8 active = ch.activeG[group];
  if (active & 0x80) return kNoCode;
  const u16 code = ch.gNumberOfIndex[active];
  return (code & 0x8000) ? kNoCode : code;
}

// 70 (inch) when the default of the G70 group is G70, else 71.
inline u8 scr_UnitCode(const ChannelRecord& ch) {
  const u8 index = ch.md.gIndexOfNumber(70);
  if (index >= 128) return 71;
  const u8 group = ch.md.groupOfG(index);
  if (group >= kGroupCount) return 71;
  const u8 chosen = ch.sd.defaultG(group);
  return (chosen < 128 && ch.gNumberOfIndex[chosen] == 70) ? 70 : 71;
}
