// The small fields of a page: the software version list, highlighted
// rectangles and status characters, the metric or inch text, mode bits and
// the records of the MDI address form.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/text_format.h"
#include "control/shell/text_libraries.h"
#include "control/shell/view3d.h"
#include "control/transfer/dnc.h"
#include "platform/sys/bytes.h"

using namespace fld;

// Ten bytes per MDI address entry: D at 0, then 16-bit y at 2, C at 4 and x at 6, and A at 8.
u8 g_mdiAddressFields[kMdiAddressFields][10];
// The G number and menu of each address entry.
u8 g_mdiGMenus[kMdiAddressFields][2];

namespace {

// Line codes of the version record: 0 the own line, 253 the 3D view, 254 the current list row;
// other values are module numbers from 1.
constexpr u8 kOwnLine = 0, kView3dLine = 253, kRowLine = 254;
constexpr u8 kEndOfModules = 255;

// Counts bus addresses up to the first 255 or kModuleSlots.
u32 ModuleCount() {
  const ModuleVersionBlock* v = g_moduleVersionBlock;
  if (!v) return 0;
  u32 n = 0;
  while (n < kModuleSlots && v->busAddress[n] != kEndOfModules) ++n;
  return n;
}

// The name is common text 2 on a networked station, else 1, uppercased and cut at its first space;
// the version word's high byte is the major and low byte the minor, so 0x0312 shows " 3.18", and a
// nonzero build word 42 adds ".0042".
void OwnVersionLine(char* text, size_t size, bool wide) {
  char name[129] = "";
  txt_FormatLibraryText(g_textCommon, g_netRole ? 2 : 1, sizeof name, name, sizeof name, {""});
  for (char* c = name; *c; ++c) *c = char(std::toupper(u8(*c)));
  name[std::strcspn(name, " ")] = 0;
  const u16 own = g_moduleVersionBlock ? g_moduleVersionBlock->ownVersion : 0;
  if (wide) {
    // Leaves room for the ':' that follows.
    name[std::min(std::strlen(name), sizeof name - 2)] = 0;
    std::strcat(name, ":");
    std::snprintf(text, size, "%-7s     %2u.%02u", name, own >> 8, own & 0xFF);
  } else {
    std::snprintf(text, size, "%-6s %2u.%02u", name, own >> 8, own & 0xFF);
  }
  const u16 build = g_moduleVersionBlock ? g_moduleVersionBlock->buildWord : 0;
  if (!build) return;
  const size_t n = std::strlen(text);
  std::snprintf(text + n, size - n, ".%04u", build);
}

// Line n shows module n - 1. Address 253 is the RS485 line; 0-15, 16-31 and 32-47 are AC, PLC and
// keyboard modules with ADR counted within their range, so 18 shows PLC ADR 2; any other address
// leaves the text empty.
void ModuleLine(char* text, size_t size, u32 line, bool wide) {
  const ModuleVersionBlock& v = *g_moduleVersionBlock;
  const u32 i = line - 1;
  const u32 address = v.busAddress[i];
  const u16 sys = v.systemVersion[i], second = v.secondVersion[i];
  const u32 s1 = sys >> 8, s2 = sys & 0xFF, u1 = second >> 8, u2 = second & 0xFF;
  if (address == 253) {
    if (wide) std::snprintf(text, size, "RS485   SYS:%2u.%02u               ADR:%3u", s1, s2, address - 253);
    else std::snprintf(text, size, "RS485  %2u.%02u", s1, s2);
    return;
  }
  struct Kind {
    u32 first;
    const char *shortName, *wideName;
  };
  static constexpr Kind kKinds[] = {{0, "AC     ", "AC      V52:%2u.%02u   V41:%2u.%02u   ADR:%3u"},
                                    {16, "PLC    ", "PLC     SYS:%2u.%02u   USR:%2u.%02u   ADR:%3u"},
                                    {32, "KBRD   ", "KBRD    SYS:%2u.%02u   USR:%2u.%02u   ADR:%3u"}};
  for (const Kind& k : kKinds) {
    if (address < k.first || address >= k.first + 16) continue;
    if (wide) std::snprintf(text, size, k.wideName, s1, s2, u1, u2, address - k.first);
    else std::snprintf(text, size, "%s%2u.%02u/%2u.%02u", k.shortName, s1, s2, u1, u2);
    return;
  }
}

// Bit n sits in byte n/8 at position n%8, least significant first.
bool Bit(const u8* bits, u32 n) { return (bits[n / 8] >> (n % 8)) & 1; }
// A PLC status bit; bits beyond the status bytes are clear.
constexpr u32 kStatusBits = 8 * sizeof(ChannelRecord::plcStatusBytes);
bool StatusBit(const u8* status, u32 n) { return n < kStatusBits && Bit(status, n); }
void SetBit(u8* bits, u32 n, bool on) {
  if (on) bits[n / 8] = u8(bits[n / 8] | (1u << (n % 8)));
  else bits[n / 8] = u8(bits[n / 8] & ~(1u << (n % 8)));
}

const u8* ChannelBytes(u32 variable) {
  return static_cast<const u8*>(g_channelVars[g_panelChannelIndex].entries[variable]);
}

// Step 2 of the highlight: the state of status bit h by the selector; false
// when the selector names no source.
bool SourceState(u8 h, u16 selector, bool* state) {
  u32 variable = 0;
  u8 byte = 0;
  if (selector & 0x01) {
    if (h >= kStatusBits) return false;
    variable = 20;
    byte = h / 8;
  } else if (selector & 0x02) {
    variable = h == 2 ? 30 : 31;
  } else if ((selector & 0x04) && h <= 2) {
    variable = 45u + h;
  } else if (selector & 0x10) {
    variable = 51;
  } else if ((selector & 0x100) && h == 10) {
    // The DNC mode bit is read only on a DNC update or a full pass.
    if (!(g_screenUpdate & SCRUPD_DNC) && !Full()) return false;
    *state = dnc_GetStatusFlags() & DNC_STATUS_MODE_ON;
    return true;
  } else if ((selector & 0x100) && h == 0) {
    // True when the operator channel has state bit 0 set and bit 3 clear; false without a channel.
    const ChannelRecord* ch = chn_OperatorChannel();
    *state = ch && (ch->stateBits & 0x01) && !(ch->stateBits & 0x08);
    return true;
  } else {
    return false;
  }
  const u8* bytes = ChannelBytes(variable);
  if (!bytes || (!Changed(u16(variable)) && !Full())) return false;
  *state = (bytes[byte] >> (h & 7)) & 1;
  return true;
}

}  // namespace

void scr_DrawVersionLine(const u8* r) {
  // op, line, attr, s16 x, s16 y, width.
  if (!Full() && !g_pageRedraw) return;
  u32 line = r[1];
  const bool inList = line == kRowLine;
  // A list row shows module first row + row.
  if (inList) line = u32(g_listFirstRow) + g_listRow;
  const u8 width = r[7];
  // A width of 38 or more selects the long form.
  const bool wide = width >= 38;
  char text[96] = "";
  if (line == kOwnLine && !inList) {
    OwnVersionLine(text, sizeof text, wide);
  } else if (line == kView3dLine && !inList) {
    if (!g_view3dActive) return;
    // A negative 3D-view version shows 0.00; 512 shows 5.12.
    const i32 v = g_view3dVersion < 0 ? 0 : g_view3dVersion;
    std::snprintf(text, sizeof text, wide ? "WIN 3D-VIEW:%2u.%02u" : "3D-VIEW%2u.%02u", unsigned(v / 100), unsigned(v % 100));
  } else {
    const u32 count = ModuleCount();
    // The list shows the modules only.
    if (g_listDescriptor && count > 0) plat::PutU16(const_cast<u8*>(g_listDescriptor) + LIST_LAST, u16(count - 1));
    if (line >= 1 && line <= count) ModuleLine(text, sizeof text, line, wide);
  }
  i16 dx = 0, dy = 0;
  // The own and 3D-view lines stay at the record position; module lines move with the list cell.
  if (line != kOwnLine && line != kView3dLine) scr_ListCellOffset(&dx, &dy);
  scr_SetTextAttr(r[2]);
  scr_DrawText(u16(I16(r, 3) + dx), u16(I16(r, 5) + dy), text, width, 0);
}

// Skipped on the area menu while control flag 0x20 is set. The state comes from mode bit g, or
// from SourceState when flag 0x01 is set, and flag 0x04 inverts it; the rectangle is inverted only
// when that state differs from the remembered bit g, so repeating the same state does nothing.
void scr_DrawHighlight(const u8* r) {
  // op, s16 x1, y1, x2, y2, state bit g, source bit h, flags, u16 selector.
  if (sk_CurrentMenuId() == g_fixedScreenHeader[FSH_AREA_MENU] && (g_controlFlags & 0x20)) return;
  const u8 g = r[9], h = r[10], flags = r[11];
  bool state = false;
  if (!(flags & 0x01)) {
    state = sk_ModeBit(g);
  } else if (!SourceState(h, U16(r, 12), &state)) {
    return;
  }
  if (flags & 0x04) state = !state;
  if (state == Bit(g_highlightStates, g)) return;
  // Flag 0x02 selects invert mode 1.
  scr_InvertRect((flags & 0x02) ? 1 : 0, I16(r, 1), I16(r, 3), I16(r, 5), I16(r, 7));
  SetBit(g_highlightStates, g, state);
}

// Bit 7 of value asks for a full redraw and leaves bits 0-6 as the state, so 0x81 sets and 0x80
// clears with a redraw; without bit 7 any nonzero value sets. Nothing happens when the bit already
// has that state.
void scr_SetModeBit(u8 bit, u8 value) {
  const bool redraw = value & 0x80;
  const bool on = (redraw ? (value & 0x7F) : value) != 0;
  if (sk_ModeBit(bit) == on) return;
  sk_SetModeBit(bit, on);
  if (redraw) g_fullRedraw = 1;
}

void scr_SetModeBitField(const u8* r) { scr_SetModeBit(r[1], r[2]); }

void scr_DrawStatusChar(const u8* r) {
  // op, attr, s16 x, s16 y, count, state 1, state 2, status 1, status 2, 3 characters.
  if (!Changed(20) && !Full()) return;
  const u8* status = ChannelBytes(20);
  if (!status) return;
  const u8 count = r[6], g1 = r[7], g2 = r[8];
  // The second status counts only when count is 2.
  const bool s1 = StatusBit(status, r[9]), s2 = count == 2 && StatusBit(status, r[10]);
  // Redrawn on a full pass, or when a status differs from its remembered bit.
  if (!Full() && s1 == Bit(g_highlightStates, g1) && (count != 2 || s2 == Bit(g_highlightStates, g2))) return;
  // The first character shows when neither status is set, the second for status 1 and the third
  // for status 2, which wins when both are set.
  char text[2] = {char(r[11]), 0};
  if (s1) text[0] = char(r[12]);
  if (s2) text[0] = char(r[13]);
  scr_SetTextAttr(r[1]);
  scr_DrawText(u16(I16(r, 2)), u16(I16(r, 4)), text, 1, 0);
  SetBit(g_highlightStates, g1, s1);
  if (count == 2) SetBit(g_highlightStates, g2, s2);
}

void scr_DrawUnitText(const u8* r) {
  // op, attr, s16 x, s16 y, "metric\inch".
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  const u8 index = ch->md.gIndexOfNumber(70);
  const u8 group = index < 128 ? ch->md.groupOfG(index) : 255;
  // Redrawn on a full pass or when the group holding G70 changed; a channel without G70 redraws
  // only on full passes.
  if (!Full() && !(group < kGroupCount && Changed(3, group))) return;
  const char* all = reinterpret_cast<const char*>(r + 6);
  const char* slash = std::strchr(all, '\\');
  // Metric whenever the group's active code is not 70: metric shows the text before the backslash,
  // inch the text after it, or nothing when there is no backslash.
  const bool metric = scr_ActiveCodeOfGroup(*ch, 70) != 70;
  char text[64] = "";
  if (metric) std::snprintf(text, sizeof text, "%.*s", int(slash ? slash - all : std::strlen(all)), all);
  else if (slash) std::snprintf(text, sizeof text, "%s", slash + 1);
  scr_SetTextAttr(r[1]);
  scr_DrawString(u16(I16(r, 2)), u16(I16(r, 4)), text, 0);
}

void scr_SetAddressField(const u8* r) {
  // op, entry, A, s16 x, s16 y, s16 C, D.
  const u8 entry = r[1];
  // Entry 100 or more clears the first byte of every entry instead of setting one.
  if (entry >= 100) {
    for (auto& e : g_mdiAddressFields) e[0] = 0;
    return;
  }
  // Other entries past the table are ignored.
  if (entry >= kMdiAddressFields) return;
  u8* e = g_mdiAddressFields[entry];
  e[0] = r[9];
  plat::PutI16(e + 2, I16(r, 5));
  plat::PutI16(e + 4, I16(r, 7));
  plat::PutI16(e + 6, I16(r, 3));
  e[8] = r[2];
}

void scr_SetGMenu(const u8* r) {
  // op, entry, G number, menu.
  if (r[1] >= kMdiAddressFields) return;
  g_mdiGMenus[r[1]][0] = r[2];
  g_mdiGMenus[r[1]][1] = r[3];
}

// Puts the edit-field state back to its start: no edit base or name, no blink slot or address
// index, holder 0 and empty MDI tables.
void scr_ResetEditFieldsForTest() {
  g_editBase = nullptr;
  g_editName = nullptr;
  g_editWidth = 0;
  g_editFormat = 0;
  g_editFlags = 0;
  g_blinkSlot = -1;
  g_cursorMoved = 0;
  g_listBlank = 0;
  g_addressIndex = -1;
  g_selectedHolder = 0;
  g_toolDataChanged = 0;
  std::memset(g_mdiAddressFields, 0, sizeof g_mdiAddressFields);
  std::memset(g_mdiGMenus, 0, sizeof g_mdiGMenus);
}
