#include "control/path/prep_stage.h"

#include <cstring>

#include "control/nc/language.h"
#include "control/nc/nc_seams.h"

namespace {

constexpr u8 SLOT_ALWAYS = 0x01, SLOT_CANCELS = 0x02, SLOT_IGNORED = 0x04;
constexpr u8 SLOT_SHIFT = 0x10, SLOT_ONE_VALUE = 0x20, SLOT_PRESET = 0x80;
constexpr u16 STATUS_SIMULATION = 0x1000;

bool SlotApplies(const ChannelMachineData& md, u32 slot, const u8* active, u8 channel) {
  const u8* def = md.offsetSlot(slot);
  if (def[1] & SLOT_ALWAYS) return true;
  return def[0] != 255 && nc_ActiveInGroupOf(active, def[0], channel) == def[0];
}

void AddAxis(i32* part, int axis, i32 v) {
  if (axis >= 0 && axis < static_cast<int>(kAxisCount)) part[axis] += v;
}

// Tool lengths of the second offset number; only rows 1-100 index the table.
u16 ToolLengths(i32 part[kAxisCount], const ChannelRecord& ch, u16 kind, u16 row,
                const u8* active, const u8* plane, u8 channel) {
  if (row == 0 || row >= kset::kToolCount || (ch.statusFlags & STATUS_SIMULATION)) return 0;
  const ChannelSettingData& sd = ch.sd;
  i32 l1 = sd.ToolTable(1, row) + sd.ToolTable(4, row) + sd.ToolTable(7, row);
  i32 l2 = sd.ToolTable(2, row) + sd.ToolTable(5, row) + sd.ToolTable(8, row);
  int x = link_FindAxisIndex('X', channel);
  int z = link_FindAxisIndex('Z', channel);
  if (kind != 'A') {
    u8 code = nc_ActiveInGroupOf(active, 43, channel);
    if (code == 43) AddAxis(part, z, l1);
    if (code == 44) AddAxis(part, z, -l1);
    return 0;
  }
  u8 options = ch.md.dialectOptions(0);
  if (options & 0x10) {
    AddAxis(part, x, l1);
    AddAxis(part, z, l2);
    return 0;
  }
  if (options & 0x20) {
    AddAxis(part, z, l1);
    return 0;
  }
  if (plane[2] != 255 && (plane[2] & 0x80)) l1 = -l1;
  if (plane[3] != 255 && (plane[3] & 0x80)) l2 = -l2;
  int third = plane[2] == 255 ? -1 : plane[2] & 0x7F;
  int fourth = plane[3] == 255 ? -1 : plane[3] & 0x7F;
  u8 toolKind = sd.toolKind(row);
  if (toolKind >= 1 && toolKind <= 9) {
    AddAxis(part, x, l1);
    AddAxis(part, z, l2);
  } else if (toolKind == 10 || toolKind == 20) {
    AddAxis(part, third, l1);
  } else if (toolKind == 30) {
    AddAxis(part, third, l1);
    AddAxis(part, fourth, l2);
  } else {
    return kErrToolKind;
  }
  return 0;
}

int FindActiveSlotOfKind(const u8* active, u8 kind) {
  u8 channel = g_interpChannelIndex;
  if (!g_interpChannel) return -1;
  const ChannelMachineData& md = g_interpChannel->md;
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    const u8* def = md.offsetSlot(s);
    if (!(def[1] & kind) || def[2] == 255) continue;
    if (nc_ActiveInGroupOf(active, def[2], channel) == def[2]) return static_cast<int>(s);
  }
  return -1;
}

}  // namespace

u16 path_ComputeOffsetParts(i32 parts[3][kAxisCount],
                            const i32 slotRows[kOffsetSlotCount][kAxisCount], u16 offsetKind,
                            u16 firstOffset, u16 secondOffset, const u8* activeCodes,
                            const u8* planeAxes, u8 channel) {
  (void)firstOffset;  // the radius row; lengths come from the second number
  std::memset(parts, 0, sizeof(i32) * 3 * kAxisCount);
  const ChannelRecord& ch = *g_channelTable[channel];
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    if (!SlotApplies(ch.md, s, activeCodes, channel)) continue;
    u8 flags = ch.md.offsetSlotFlags(s);
    if (flags & SLOT_CANCELS) {
      std::memset(parts, 0, sizeof(i32) * 2 * kAxisCount);
      break;
    }
    if (flags & SLOT_IGNORED) continue;
    for (u32 a = 0; a < kAxisCount; ++a) {
      if (flags & (SLOT_SHIFT | SLOT_PRESET)) parts[1][a] += slotRows[s][a];
      else parts[0][a] += ch.sd.zeroOffsets(s, a) + ch.sd.zeroOffsets2(s, a);
    }
  }
  u16 error = ToolLengths(parts[2], ch, offsetKind, secondOffset, activeCodes, planeAxes, channel);
  if (error) return error;
  u8 negate = ch.md.dialectOptions(3);
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (negate & 0x10) parts[0][a] = -parts[0][a], parts[1][a] = -parts[1][a];
    if (negate & 0x20) parts[2][a] = -parts[2][a];
  }
  return 0;
}

u16 path_ComputeTotalOffsets(i32 total[kAxisCount],
                             const i32 slotRows[kOffsetSlotCount][kAxisCount], u16 offsetKind,
                             u16 firstOffset, u16 secondOffset, const u8* activeCodes,
                             const u8* planeAxes, u8 channel) {
  i32 parts[3][kAxisCount];
  u16 error = path_ComputeOffsetParts(parts, slotRows, offsetKind, firstOffset, secondOffset,
                                      activeCodes, planeAxes, channel);
  if (error) return error;
  for (u32 a = 0; a < kAxisCount; ++a) total[a] = parts[0][a] + parts[1][a] + parts[2][a];
  return 0;
}

int path_FindActiveShiftSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_SHIFT); }
int path_FindActivePresetSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_PRESET); }
int path_FindActiveValueSlot(const u8* activeCodes) { return FindActiveSlotOfKind(activeCodes, SLOT_ONE_VALUE); }
