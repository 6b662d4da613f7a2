// Settings typed by name ("INCH=1"), the text settings (program
// sub-folder, language), the PLC setting values and the settings list.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/program_directory.h"
#include "control/operator/data_io_softkeys.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/edit_fields_common.h"
#include "control/screen/field_common.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/profile.h"

using namespace fld;
using namespace edit;

namespace {

// Operator message shown when a named setting is refused or its axis letter names no axis 0-3.
constexpr u8 kOpMsgRefused = 48;
// Input errors of the text settings: a name with a path character, a folder that cannot be
// entered, a language without its library.
constexpr u8 kBadName = 4, kNoFolder = 6, kNoLanguage = 7;
constexpr u32 kPlcBytes = kset::kPlcRetainSize;
// Network role of a student station; such a station accepts a language value without changing it.
constexpr u8 kStudentStation = 5;
// Softkey function that makes the folder named in the input line.
constexpr u8 kMakeDirectory = 249;
// Unit code that scr_UnitCode gives for inch.
constexpr u8 kUnitInch = 70;
constexpr u8 kHolders = 23;
constexpr u8 kNoSetting = 17;  // a named field that does nothing

struct Language {
  u8 value;
  const char* code;
};
// Setting value and two-letter code of each language; value 4 has no entry, so it is refused on
// set, and an unknown stored code reads back as 0.
constexpr Language kLanguages[] = {{0, "EN"}, {1, "DT"}, {2, "FR"}, {3, "SP"}, {5, "IT"}};

// PLC retain bytes of the operator panel's channel (variable 23); null when that entry is null.
u8* PlcData() { return static_cast<u8*>(g_channelVars[g_panelChannelIndex].entries[23]); }
// Pointer into the setting block at offset, or null when g_aset is null.
u8* Aset(u32 offset) { return g_aset ? g_aset->bytes + offset : nullptr; }

// Reads width bytes, most significant first; width 4 is sign-extended while widths 1 and 2 stay
// unsigned, so FF FF FF FE gives -2 but FF FE gives 65534.
i64 GetBig(const u8* p, u32 width) {
  u64 v = 0;
  for (u32 i = 0; i < width; ++i) v = v << 8 | p[i];
  return width == 4 ? i64(i32(u32(v))) : i64(v);
}
// Writes the low width bytes of v, most significant first, so 0x1234 at width 2 becomes 12 34;
// higher bytes are dropped.
void PutBig(u8* p, u32 width, i64 v) {
  for (u32 i = 0; i < width; ++i) p[width - 1 - i] = u8(u64(v) >> (8 * i));
}

// Posts the PLC setting bytes first to last with MSG_SETTING_TO_PLC; both ends are cut to one
// byte.
void PostPlcRange(u32 first, u32 last) {
  const u8 data[3] = {2, u8(first), u8(last)};
  key_PostCommand(MSG_SETTING_TO_PLC, data);
}

// The language library exists in the program folder; a code that could
// leave the folder names none.
bool LanguageLibraryExists(const char* code) {
  const std::string file = std::string("KMXRES") + code + ".DLL";
  if (file.find_first_of("\\/:.") != file.size() - 4) return false;
  return plat::FileExists((plat::ProgramFolder() + plat::LibraryFileName(file)).c_str());
}

void WriteProjectOption(const char* key, const char* value) {
  // Nothing is written without a setting folder, and the write result is ignored.
  if (!g_settingDir) return;
  const std::string ini = std::string(g_settingDir) + "PROJECT.INI";
  (void)plat::WriteProfileString("Options", key, value, ini.c_str());
}

// Inch (70) or metric (71) becomes the default and the active code of the
// channel's inch/metric group.
bool SetInch(ChannelRecord& ch, bool inch) {
  // An index of 128 or more, or a group past kGroupCount, refuses the change before anything in
  // the channel is touched.
  const u8 index = ch.md.gIndexOfNumber(inch ? 70 : 71);
  if (index >= 128) return false;
  const u8 group = ch.md.groupOfG(index);
  if (group >= kGroupCount) return false;
  // Both the default kept in the setting data and the active code of the group change.
  ch.sd.setDefaultG(group, index);
  ch.activeG[group] = index;
  WriteProjectOption("Inch", inch ? "ON" : "OFF");
  g_fullRedraw = 1;
  g_saveRequest = 1;
  return true;
}

bool SetLanguage(u32 value) {
  // A student station accepts any value without changing its language.
  if (g_netRole == kStudentStation) return true;
  for (const Language& l : kLanguages) {
    if (l.value != value) continue;
    // A known value whose library file is missing is refused; an unknown value falls out of the
    // loop and is refused too.
    if (!LanguageLibraryExists(l.code)) return false;
    WriteProjectOption("Language", l.code);
    // Writes at most two letters plus the terminator into the block's language code.
    if (g_aset) std::snprintf(g_aset->languageCode(), 3, "%s", l.code);
    g_saveRequest = 1;
    return true;
  }
  return false;
}

u32 LanguageValue() {
  if (!g_aset) return 0;
  for (const Language& l : kLanguages)
    if (std::strncmp(g_aset->languageCode(), l.code, 2) == 0) return l.value;
  return 0;
}

// A port frame packed in one byte: bits 2-3 data bits (2 = 7, 3 = 8), bits
// 4-5 parity (bit 4 parity, bit 5 even), bits 6-7 stop bits (1 = one, 3 =
// two). The data I/O ports keep theirs at 214-219 (data bits, stop bits,
// parity of ports 1 and 2, interleaved), the DNC port at 225-227; bit 0x02
// of the data I/O frame is bit 0 of option byte 223.
constexpr u32 kDioFrame = 214, kDncFrame = 225, kDioOptions = 223;

// Packs the stored bytes of port 1 (data I/O, stride 2) or of the DNC port (stride 1): 8 data
// bits, stop byte 1 and parity 'E' give 0x0C | 0x40 | 0x30 = 0x7C; a parity other than 'O' or 'E'
// leaves bits 4-5 clear.
i64 PackedFrame(bool dataIo) {
  if (!g_aset) return 0;
  const u8* b = g_aset->bytes;
  const u32 step = dataIo ? 2 : 1, at = dataIo ? kDioFrame : kDncFrame;
  const u8 data = b[at], stop = b[at + step], parity = b[at + 2 * step];
  i64 v = (data == 8 ? 3 : 2) << 2 | (stop == 2 ? 3 : 1) << 6;
  if (parity == 'O' || parity == 'E') v |= parity == 'E' ? 0x30 : 0x10;
  if (dataIo && (b[kDioOptions] & 1)) v |= 0x02;
  return v;
}

bool SetPackedFrame(bool dataIo, i64 v) {
  const i64 data = v >> 2 & 3, stop = v >> 6 & 3;
  // Data-bit codes other than 2 or 3 and stop codes other than 1 or 3 are refused before anything
  // is written; code 2 stores 7 data bits and code 3 stores 8 (data + 5).
  if (!g_aset || (data != 2 && data != 3) || (stop != 1 && stop != 3)) return false;
  const u8 values[3] = {u8(data + 5), u8(stop == 3 ? 2 : 1), u8((v & 0x10) ? ((v & 0x20) ? 'E' : 'O') : 'N')};
  u8* b = g_aset->bytes;
  // The data I/O bytes are interleaved, so each value goes to both ports: data bits at 214-215,
  // stop bits at 216-217, parity at 218-219.
  for (u32 i = 0; i < 3; ++i) {
    if (!dataIo) b[kDncFrame + i] = values[i];
    else b[kDioFrame + 2 * i] = b[kDioFrame + 2 * i + 1] = values[i];
  }
  // Only bit 0 of byte 223 follows bit 0x02; its other bits are kept.
  if (dataIo) b[kDioOptions] = u8((b[kDioOptions] & ~1) | ((v & 0x02) ? 1 : 0));
  g_saveRequest = 1;
  return true;
}

// The alternative data I/O devices: byte 221 '1' or '2', byte 222 'A'-'C'.
struct Alternative {
  u32 offset;
  char first;
  i64 count;
};
constexpr Alternative kAlternatives[2] = {{221, '1', 2}, {222, 'A', 3}};

// Values 0 to count - 1 map to consecutive characters, so 1 on byte 222 stores 'B'; anything else
// is refused.
bool SetAlternative(const Alternative& a, i64 v) {
  if (!g_aset || v < 0 || v >= a.count) return false;
  g_aset->bytes[a.offset] = u8(a.first + v);
  g_saveRequest = 1;
  return true;
}

// Where a named setting lives: width 1, 2 or 4, a setting-block byte or a
// big-endian PLC value; lengths are internal units.
struct Named {
  u8* value = nullptr;
  u8 width = 1;
  bool bigEndian = false;
  bool length = false;
};

// Types 0 and 16 point at the 32-bit length of the axis (its reference position in the channel's
// setting data, or setting-block slot 4 * axis); types 1-3 point at PLC byte argument with width
// 1, 2 or 4, null when it would pass kPlcBytes; other types get no location and are handled as
// computed values.
Named Locate(ChannelRecord& ch, u8 type, u8 argument, i32 axis) {
  u8* plc = PlcData();
  const auto plcAt = [plc, argument](u8 width) -> u8* {
    return plc && argument + width <= kPlcBytes ? plc + argument : nullptr;
  };
  switch (type) {
    case 0: return {ch.sd.bytes + 4 * (kset::L_referencePosition + u32(axis)), 4, false, true};
    case 1: return {plcAt(1), 1, true, false};
    case 2: return {plcAt(2), 2, true, false};
    case 3: return {plcAt(4), 4, true, false};
    case 7: return {Aset(116), 2, false, false};
    case 9: return {Aset(224), 1, false, false};
    case 13: return {Aset(120), 2, false, false};
    case 15: return {Aset(228), 1, false, false};
    case 16: return {Aset(4 * u32(axis)), 4, false, true};
    default: return {};
  }
}

// Computed types are answered before the location is used, and a type without a location reads 0;
// type 18 reads 2 so that writing the read value back keeps the bit.
i64 ReadNamed(const ChannelRecord& ch, const Named& n, u8 type) {
  switch (type) {
    case 4: return scr_UnitCode(ch) == kUnitInch ? 1 : 0;
    case 5: return LanguageValue();
    case 6: return ch.sd.gearStage() + 1;
    case 8:
    case 14: return PackedFrame(type == 8);
    case 10: return g_aset && (g_aset->bytes[223] & 0x80) ? 1 : 0;
    case 11:
    case 12: return g_aset ? g_aset->bytes[kAlternatives[type - 11].offset] - kAlternatives[type - 11].first : 0;
    case 18: return g_aset && (g_aset->bytes[229] & 0x02) ? 2 : 0;
    default: break;
  }
  if (!n.value) return 0;
  if (n.bigEndian) return GetBig(n.value, n.width);
  return n.width == 1 ? n.value[0] : n.width == 2 ? plat::GetU16(n.value) : plat::GetI32(n.value);
}

// The type's effect; false refuses the value with operator message 48.
bool ApplyNamed(ChannelRecord& ch, const Named& n, u8 type, u8 argument, f64 typed) {
  // Truncates toward zero, so 2.9 gives 2 and -0.5 gives 0.
  const i64 v = i64(std::trunc(typed));
  const bool integer = !n.length;
  // Non-length values must be 0 or more and fit their width; types without a location keep width
  // 1, so they are capped at 255; type 3, a signed 4-byte PLC value, skips the check.
  if (integer && type != 3 && type != 16 && (v < 0 || (n.width == 1 && v > 255) || (n.width == 2 && v > 65535)))
    return false;
  switch (type) {
    case 0:
    case 16:
      if (!n.value) return false;
      // The typed length is converted from the channel's unit to internal units before it is
      // stored.
      plat::PutI32(n.value, util_LengthToInternal(typed, scr_UnitCode(ch), 0));
      if (type == 0) PostPlcRange(0, 0);
      g_saveRequest = 1;
      return true;
    case 1:
    case 2:
    case 3:
      if (!n.value) return false;
      PutBig(n.value, n.width, v);
      // Posts just the bytes written, so argument 10 at width 2 posts bytes 10-11.
      PostPlcRange(argument, argument + n.width - 1u);
      return true;
    case 4: return v <= 1 && SetInch(ch, v == 1);
    case 5: return SetLanguage(u32(v));
    case 6:
      // Gear values are 1-based: from 1 up to the highest gear + 1 and no more than
      // kSpindleSlotCount; 1 stores stage 0.
      if (v < 1 || v > ch.md.highestGear() + 1 || v > i64(kSpindleSlotCount)) return false;
      ch.sd.setGearStage(u8(v - 1));
      PostPlcRange(0, 0);
      return true;
    case 7:
    case 13:
      if (!n.value) return false;
      plat::PutU16(n.value, u16(v));
      // Type 7 also writes the same value into the word two bytes further (116 and 118).
      if (type == 7) plat::PutU16(n.value + 2, u16(v));
      g_saveRequest = 1;
      return true;
    case 9:
    case 15:
      if (!n.value) return false;
      n.value[0] = u8(v);
      g_saveRequest = 1;
      return true;
    case 10:
    case 18:
      if (!g_aset) return false;
      // Only bit 0x80 of byte 223 (type 10, any nonzero value) or bit 0x02 of byte 229 (type 18,
      // value bit 2) changes.
      if (type == 10) g_aset->bytes[223] = u8(v ? g_aset->bytes[223] | 0x80 : g_aset->bytes[223] & ~0x80);
      else g_aset->bytes[229] = u8((v & 2) ? g_aset->bytes[229] | 0x02 : g_aset->bytes[229] & ~0x02);
      g_saveRequest = 1;
      return true;
    case 8:
    case 14: return SetPackedFrame(type == 8, v);
    case 11:
    case 12: return SetAlternative(kAlternatives[type - 11], v);
    default: return false;
  }
}

// The line the operator typed the name into.
char* TypedLine() { return sk_IsFamily(0x10) ? g_inputAddress : g_inputLine; }
size_t TypedLineSize() { return sk_IsFamily(0x10) ? sizeof g_inputAddress : sizeof g_inputLine; }

}  // namespace

// Acts only on Enter with a typed line of more than three characters whose first four match the
// record's name case-insensitively and which holds '='; the value is read from the number after
// those four characters of g_inputLine.
void scr_ApplyNamedSetting(const u8* r) {
  // op, type, argument, name.
  if (!Full() && !g_pageRedraw && !Enter()) return;
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  const u8 type = r[1], argument = r[2];
  if (type == kNoSetting) return;
  const char* name = reinterpret_cast<const char*>(r + 3);
  char* typed = TypedLine();
  // 2.
  if (std::strlen(typed) <= 3 || strncasecmp(typed, name, 4) != 0 || !std::strchr(typed, '=') || !Enter()) return;
  // 1.
  i32 axis = 0;
  if (type == 0 || type == 16) {
    // The record argument is the axis letter; its index in the panel channel must be 0-3.
    axis = link_FindAxisIndex(u8(std::toupper(argument)), g_panelChannelIndex);
    if (axis < 0 || axis >= 4) return alm_SetMessage(kOpMsgRefused);
  }
  const Named n = Locate(*ch, type, argument, axis);
  const i64 current = ReadNamed(*ch, n, type);
  // 3. The name alone asks for the value.
  if (std::strlen(typed) == 4 && std::strcmp(typed, g_inputLine) == 0) {
    char value[32];
    // Lengths show 4 decimals in inch and 3 in metric; other values show as whole numbers.
    if (n.length) {
      const bool inch = scr_UnitCode(*ch) == kUnitInch;
      std::snprintf(value, sizeof value, "%.*f", inch ? 4 : 3,
                    util_LengthFromInternal(i32(current), scr_UnitCode(*ch), 0));
    } else {
      std::snprintf(value, sizeof value, "%lld", static_cast<long long>(current));
    }
    // The value is appended to the typed line, cut to its size, and copied into g_inputLine when
    // the address line was used.
    AppendCut(typed, TypedLineSize(), value);
    if (typed != g_inputLine) std::snprintf(g_inputLine, sizeof g_inputLine, "%s", typed);
    return;
  }
  // 4. and 5.
  if (!ApplyNamed(*ch, n, type, argument, NumberAfter(g_inputLine, 4))) return alm_SetMessage(kOpMsgRefused);
  // 6.
  if (!MessagePending()) g_inputLine[0] = 0;
  // Both lines are kept while a message is pending.
  if (sk_IsFamily(0x10) && !MessagePending()) g_inputAddress[0] = 0;
}

// Edits a text setting in the setting block: op 220 the program sub-folder (byte 130, up to 80
// characters), any other op the two-letter language code. It edits only as the cursor field on the
// current row.
void scr_EditTextSetting(const u8* r) {
  // op, width, attr, s16 x, s16 y.
  const bool del = g_keyState == KEY_DEL;
  if (!Full() && !g_pageRedraw && !Enter() && !del) return;
  const u8 op = r[0], width = r[1];
  char* text = g_aset ? (op == 220 ? reinterpret_cast<char*>(g_aset->bytes + 130) : g_aset->languageCode()) : nullptr;
  const u32 capacity = op == 220 ? 81 : 3;
  if (!text) return;
  // 1.
  const bool cursor = Count(1, false) && OnCurrentRow();
  u8 attr = r[2];
  if (cursor) {
    ResetShift();
    attr = EditedAttribute(attr, false);
    g_editName = "";
    g_editWidth = kEditWidthText;
    g_editFormat = width;
    g_editFlags = 5;
    // 2.
    if (Enter()) {
      // An empty input line takes the stored text, so Enter alone checks the stored value again.
      if (!g_inputLine[0]) std::snprintf(g_inputLine, sizeof g_inputLine, "%.*s", int(capacity - 1), text);
      for (char* c = g_inputLine; *c; ++c) *c = char(std::toupper(u8(*c)));
      bool student = op == 221 && g_netRole == kStudentStation;
      if (op == 220) {
        if (std::strpbrk(g_inputLine, "\\/:.")) {
          g_inputError = kBadName;
          g_keyState = 0;
        } else {
          // A make-folder softkey left pending by the last Enter runs before the folder is
          // entered.
          if (g_pendingSoftkey == kMakeDirectory) sk_Execute(kMakeDirectory, 0, 0);
          char dir[260];
          std::snprintf(dir, sizeof dir, "%s%s", g_programDir ? g_programDir : "", g_inputLine);
          // An unknown folder is made by the next Enter (function 249,
          // pending until then; Backspace or Esc drops it).
          if (util_ChangeDir(dir) != 0) {
            g_inputError = kNoFolder;
            g_pendingSoftkey = kMakeDirectory;
            g_keyState = 0;
          }
          // The current directory goes back to the program folder after the test.
          if (g_programFolder) (void)util_ChangeDir(g_programFolder);
        }
      } else if (!student) {
        // The code must be exactly two characters and its language library must exist.
        if (std::strlen(g_inputLine) != 2 || !LanguageLibraryExists(g_inputLine)) {
          g_inputError = kNoLanguage;
          g_keyState = 0;
        } else {
          WriteProjectOption("Language", g_inputLine);
        }
      }
      // The errors above set g_keyState to 0 before this Enter() check, and a student station
      // never stores, so the text changes only when it was accepted.
      if (Enter() && !student) {
        const size_t n = std::min<size_t>(std::strlen(g_inputLine), capacity - 1);
        std::memcpy(text, g_inputLine, n);
        text[n] = 0;
        g_inputLine[0] = 0;
        g_saveRequest = 1;
      }
    }
    // 3.
    if (del && op == 220) {
      // Del clears only the folder; the language code is not cleared this way.
      text[0] = 0;
      g_saveRequest = 1;
    }
  }
  // 4.
  char shown[96];
  // Pads or cuts the text to exactly width characters, so "EN" at width 4 shows "EN  ".
  std::snprintf(shown, sizeof shown, "%-*.*s", int(width), int(width), text);
  DrawText(attr, I16(r, 3), I16(r, 5), shown, "", cursor);
}

// Edits a big-endian PLC value: op 225 four bytes, 226 two, any other one, starting at PLC byte
// element + 4. A local i32 copy is edited by the value-field engine through g_editBase.
void scr_EditPlcSetting(const u8* r) {
  // op, element, attr, s16 x, s16 y, u16 format, flags, name.
  const u32 width = r[0] == 225 ? 4 : r[0] == 226 ? 2 : 1;
  const u32 first = u32(r[1]) + 4;
  u8* plc = PlcData();
  if (!plc || first + width > kPlcBytes) return;
  // Changes of variables 23 or 31 ask for a selector update.
  if (Changed(23) || Changed(31)) g_screenUpdate |= SCRUPD_SELECTOR;
  i32 local = i32(GetBig(plc + first, width));
  g_editBase = reinterpret_cast<u8*>(&local);
  const u8 counted = g_fieldCounter;
  scr_EditValueField(0, 0, r[2], I16(r, 3), I16(r, 5), U16(r, 7), r[9], reinterpret_cast<const char*>(r + 10), u8(width));
  g_editBase = nullptr;
  // The engine stored the value in the local copy when it took one.
  const bool cursor = g_fieldCounter != counted && g_fieldCounter == g_cursorField && r[9];
  const u16 k = g_keyState;
  if (k == KEY_RUBOUT || (cursor && (k == KEY_ENTER || k == KEY_INS || k == KEY_DEL))) {
    // The local value is cut back to the field's width, so 300 in a one-byte field stores 44; an
    // unchanged value is neither written nor posted.
    const i64 value = width == 1 ? i64(u8(local)) : width == 2 ? i64(u16(local)) : i64(local);
    if (value == GetBig(plc + first, width)) return;
    PutBig(plc + first, width, value);
    // The posted range is the bytes written, e.g. 4-5 for element 0 at width 2.
    PostPlcRange(first, first + width - 1);
  }
}

namespace {

struct SettingCell {
  u8* value;
  u8 width;
};

// Maps a sub-code to its setting-block byte and width; sub 38 is the offset of the selected holder
// (holders 1-23 at bytes 264-286), subs 40 and 41 the byte of list row 0-24 at 315 or 340 + row,
// and anything else has no location.
SettingCell SettingOf(u8 sub) {
  static constexpr struct {
    u8 sub;
    u16 offset;
    u8 width;
  } kCells[] = {{1, 220, 1}, {2, 223, 1}, {3, 224, 1}, {4, 214, 1},  {5, 215, 1},  {6, 216, 1},  {7, 217, 1},
                {8, 218, 1}, {9, 219, 1}, {10, 116, 2}, {11, 118, 2}, {20, 228, 1}, {21, 225, 1}, {22, 226, 1},
                {23, 227, 1}, {24, 120, 2}, {30, 230, 1}, {31, 12, 4}, {32, 231, 1}, {33, 232, 1}, {34, 237, 1},
                {35, 235, 1}, {36, 233, 1}, {37, 234, 1}, {39, 314, 1}};
  for (const auto& c : kCells)
    if (c.sub == sub) return {Aset(c.offset), u8(c.width == 4 ? 4 : c.width)};
  const u32 row = u32(g_listCurrentRow);
  // Without a selected holder (0, or 255 for none) there is no offset to show.
  const bool holder = g_selectedHolder >= 1 && g_selectedHolder <= kHolders;
  if (sub == 38) return {holder ? Aset(263 + g_selectedHolder) : nullptr, 1};
  if ((sub == 40 || sub == 41) && row < 25) return {Aset((sub == 40 ? 315 : 340) + row), 1};
  return {nullptr, 1};  // FIXME: the free disk space (17, 19) needs a platform call
}

// The item numbers that the data I/O key names (R-parameter block, program
// ranges, zero-offset block) live with that key; they are edited through a
// local copy and written back when taken.
struct ItemNumber {
  u8 sub;
  u8* byte;
  u16* word;
};
// Returns the static entry of the sub-code, or null when it has none.
const ItemNumber* ItemNumberOf(u8 sub) {
  static const ItemNumber kNumbers[] = {{12, &g_dioRpaNumber, nullptr},  {13, nullptr, &g_dioRangeFrom},
                                        {14, nullptr, &g_dioRangeTo},    {15, nullptr, &g_dioRange2From},
                                        {16, nullptr, &g_dioRange2To},   {26, &g_dioZoaNumber, nullptr}};
  for (const ItemNumber& n : kNumbers)
    if (n.sub == sub) return &n;
  return nullptr;
}

// Shown only: the entries of the program list in use (25) and their sizes
// in KB, rounded up (18).
i32 ProgramListValue(u8 sub) {
  if (sub == 25) return i32(g_dirCount);
  // Sums the size field of all kDirEntries slots and rounds up, so 1025 bytes give 2 KB.
  u64 bytes = 0;
  for (u32 e = 0; g_programList && e < kDirEntries; ++e) bytes += plat::GetU32(g_programList + e * kDirEntrySize + kDirSizeOffset);
  return i32((bytes + 1023) / 1024);
}

}  // namespace

// Picks where the value lives, lets the value-field engine draw and edit it, then writes back a
// taken value. Sub 0, the item numbers, 18 and 25 are edited in a local copy; the other sub-codes
// point straight into the setting block.
void scr_EditSettingValue(const u8* r) {
  // op, sub-code, attr, s16 x, s16 y, u16 format, flags, name.
  const u8 sub = r[1];
  if (Changed(31)) g_screenUpdate |= SCRUPD_SELECTOR;
  u8* plc = PlcData();
  i32 local = 0;
  SettingCell cell{nullptr, 4};
  const ItemNumber* number = ItemNumberOf(sub);
  if (sub == 0 && plc) {
    const i64 total = GetBig(plc + 4, 4), used = GetBig(plc + 8, 4);
    // PLC bytes 4-7 hold a total and 8-11 a used count; the field shows total - used, never below
    // 0 (100 and 30 show 70), or the used count when the total is 0.
    local = i32(total == 0 ? used : std::max<i64>(total - used, 0));
    cell = {reinterpret_cast<u8*>(&local), 4};
  } else if (number) {
    local = number->byte ? *number->byte : *number->word;
    cell = {reinterpret_cast<u8*>(&local), u8(number->byte ? 1 : 2)};
  } else if (sub == 18 || sub == 25) {
    local = ProgramListValue(sub);
    cell = {reinterpret_cast<u8*>(&local), 4};
  } else {
    cell = SettingOf(sub);
  }
  const i32 before = local;
  g_editBase = cell.value;
  const u8 counted = g_fieldCounter;
  // Sub 31 passes 31 as the engine's first argument; every other sub-code passes 0.
  scr_EditValueField(sub == 31 ? 31 : 0, 0, r[2], I16(r, 3), I16(r, 5), U16(r, 7), r[9],
                     reinterpret_cast<const char*>(r + 10), cell.width);
  g_editBase = nullptr;
  const bool cursor = g_fieldCounter != counted && g_fieldCounter == g_cursorField && r[9];
  const u16 k = g_keyState;
  if (!cursor || (k != KEY_ENTER && k != KEY_INS && k != KEY_DEL)) return;
  // Only a value taken is written; the range posted is the range written.
  if (sub == 0 && plc && local != before) {
    PutBig(plc + 8, 4, local);
    PostPlcRange(8, 11);
  }
  // Item numbers are cut back to their byte or word.
  if (number && number->byte) *number->byte = u8(local);
  if (number && number->word) *number->word = u16(local);
  // Subs 20-24 are the DNC port bytes (228, 225-227 and 120), so taking any of them asks the DNC
  // link to reopen, changed or not.
  if (sub >= 20 && sub <= 24) dnc_RequestReopen();
}
