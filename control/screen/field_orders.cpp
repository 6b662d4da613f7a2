/*
 * Carries out the field-list orders: each takes its whole record, with r[0] the opcode and the
 * operands after it, and reacts to the current key in g_keyState, the input line, menus, data I/O
 * or the editor. Results go into shared globals such as g_fullRedraw, g_screenUpdate, g_inputLine,
 * g_inputError and the pending-menu fields. The value-editing orders hand the value engine a local
 * copy through g_editBase and store back only what the order accepts; scr_OrderSetting then sets
 * g_saveRequest on Enter or Delete. The list-header order builds the list descriptor once per
 * reset of g_listDescriptor, and the slot order saves or restores the list position depending on
 * g_uiState[19].
 */
#include "control/screen/field_orders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/screen/value_formatter.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/shell/view3d.h"
#include "platform/sys/bytes.h"
#include "platform/sys/profile.h"

using plat::GetU16;

namespace {

constexpr u8 kPendingMenuChange = 248;
// Byte offset of the element flags within the element operands that start at r+1. Their high
// nibble selects block drawing, and the kOtherEditors bits mark the other editors.
constexpr u8 kElementFlags = 7;
constexpr u8 kOtherEditors = 0x04 | 0x08 | 0x40;
constexpr u16 KEY_DATA_IO = 1147;
constexpr u8 INPUT_BAD_VALUE = 38;
constexpr u8 INPUT_TOOL_ENTRY = 47;
constexpr u8 INPUT_DISK_TRANSFER = 49;
constexpr u32 OPMSG_NO_MEASURED_AXIS = 58;
// Bytes of the global setting block.
constexpr u32 ASET_DIO_DEVICE = 220, ASET_DIO_DEVICE_1 = 221, ASET_DIO_DEVICE_2 = 222;
constexpr u32 ASET_DIO_OPTIONS = 223, ASET_EDITOR_BITS = 229;
constexpr u8 EDITOR_MEASURING = 0x02;

// Returns 0 when no setting block is loaded, so a missing block reads the same as a zero setting.
u8 Aset(u32 at) { return g_aset ? g_aset->bytes[at] : 0; }
bool EnterOrDelete() { return g_keyState == KEY_ENTER || g_keyState == KEY_DEL; }
// Bit 0x10 of the operator channel's status flags. It is false when there is no operator channel.
bool ProgramSelected() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->statusFlags & 0x10);
}
// g_listPosRequest 2 makes the next list header that builds a descriptor select the list's first
// row.
void RequestMenu(u8 menu) {
  g_pendingMenu = menu;
  g_pendingSoftkey = kPendingMenuChange;
  g_listPosRequest = 2;
}

// Only a non-empty line is cleared and redrawn. An empty line leaves the redraw flags untouched.
void EmptyInputWithRedraw() {
  if (!g_inputLine[0]) return;
  g_inputLine[0] = 0;
  g_screenUpdate |= SCRUPD_INPUT_LINE;
  g_fullRedraw = 1;
}

// Slot 0 is the list position itself; slots 1-31 are 5 bytes each.
void CopySlot(u8* slot, bool fromSlot) {
  // Slot layout: byte 0 is the cursor field, bytes 1 and 2 the current row, bytes 3 and 4 the
  // first row, with the u16 values read and written through plat.
  if (fromSlot) {
    g_cursorField = slot[0];
    g_listCurrentRow = GetU16(slot + 1);
    g_listFirstRow = GetU16(slot + 3);
    return;
  }
  slot[0] = g_cursorField;
  plat::PutU16(slot + 1, g_listCurrentRow);
  plat::PutU16(slot + 3, g_listFirstRow);
}

}  // namespace

// Acts only in insert mode. Bit 0x01 deselects the program, bit 0x02 empties the input and also
// redraws when an input error stands, and bit 0x04 clears data-I/O flag 0x04. The tool-entry flags
// and dio_Stop(0) run on every insert key, whatever the bits are.
void scr_OrderInsertKey(const u8* r) {
  if (g_keyState != KEY_INSERT_MODE) return;
  const u8 actions = r[1];
  // The selection is tested before scr_DeselectProgram runs, so a full redraw is requested only
  // when a program was selected.
  if ((actions & 0x01) && ProgramSelected()) g_fullRedraw = 1;
  if (actions & 0x01) scr_DeselectProgram();
  if (actions & 0x02) {
    EmptyInputWithRedraw();
    if (g_inputError) {
      g_screenUpdate |= SCRUPD_INPUT_LINE;
      g_fullRedraw = 1;
    }
  }
  if ((actions & 0x04) && (g_dioFlags & 0x04)) {
    g_dioFlags &= u8(~0x04);
    g_fullRedraw = 1;
  }
  g_toolEntryFlags = 0;
  dio_Stop(0);
}

// When the key is a single-letter Enter for r[1], the input is cleared, softkey function 10/1 runs
// and menu r[2] is requested.
void scr_OrderDirectoryLetter(const u8* r) {
  if (!scr_IsSingleLetterEnter(r[1])) return;
  g_inputLine[0] = 0;
  sk_Execute(10, 1, 0);
  RequestMenu(r[2]);
}

namespace {

// The operand layout of the editable fields: element or sub-code, attribute,
// x, y, format, field flags, name.
struct EditedField {
  u8 attribute;
  i16 x, y;
  u16 format;
  u8 flags;
  const char* name;
};
// r[1] is not read here. The name starts at r+10 as the record's zero-terminated text.
EditedField FieldOf(const u8* r) {
  return {r[2], plat::GetI16(r + 3), plat::GetI16(r + 5), GetU16(r + 7), r[9], reinterpret_cast<const char*>(r + 10)};
}

// The value engine edits a copy; the order decides what is stored back.
// Family 0x10 edits whole values with its own editor where the order allows.
i32 EditCopy(const u8* r, i32 value, u8 width, bool wholeEditor = false) {
  const EditedField f = FieldOf(r);
  if (wholeEditor) {
    scr_EditWholeValue(&value, f.attribute, f.format, f.x, f.y, f.flags, f.name);
    return value;
  }
  // The value lives in a 4-byte local buffer that g_editBase points to while scr_EditValueField
  // edits offset 0. Width 1 keeps only the low byte, so 300 is edited as 44. g_editBase is set
  // back to null at once, so no later field edits this stack buffer.
  u8 copy[4] = {};
  if (width == 1) copy[0] = u8(value);
  else plat::PutI32(copy, value);
  g_editBase = copy;
  scr_EditValueField(0, 0, f.attribute, f.x, f.y, f.format, f.flags, f.name, width);
  g_editBase = nullptr;
  return width == 1 ? copy[0] : plat::GetI32(copy);
}

// The double is edited byte for byte with width code 7. memcpy moves it in and out without
// aliasing concerns.
f64 EditCopy(const u8* r, f64 value) {
  const EditedField f = FieldOf(r);
  u8 copy[sizeof value];
  std::memcpy(copy, &value, sizeof value);
  g_editBase = copy;
  scr_EditValueField(0, 0, f.attribute, f.x, f.y, f.format, f.flags, f.name, 7);
  g_editBase = nullptr;
  std::memcpy(&value, copy, sizeof value);
  return value;
}

// A value shown divided by `scale`; stored back multiplied only when it was
// edited, so that an untouched value keeps its low digits.
template <typename Get, typename Set>
void EditScaled(const u8* r, i32 scale, Get get, Set set, bool wholeEditor) {
  // Integer division truncates. With scale 10, a stored 1234 shows as 123 and stays 1234 if
  // untouched. If edited to 150, 1500 is stored.
  const i32 shown = get() / scale;
  const i32 edited = EditCopy(r, shown, 4, wholeEditor);
  if (edited != shown) set(util_RoundToI32(f64(edited) * scale));
}

// Byte 0 is the data count and the data follows. The 8-byte buffer holds at most 7 data bytes.
void PostPayload(u16 code, std::initializer_list<u8> data) {
  u8 payload[8] = {u8(data.size())};
  std::copy(data.begin(), data.end(), payload + 1);
  key_PostCommand(code, payload);
}

// Byte 0 is 4 plus the tail length, the i32 sits in bytes 1 to 4 and the tail starts at byte 5. At
// most 7 tail bytes fit.
void PostI32(u16 code, i32 v, std::initializer_list<u8> tail) {
  u8 payload[12] = {u8(4 + tail.size())};
  plat::PutI32(payload + 1, v);
  std::copy(tail.begin(), tail.end(), payload + 5);
  key_PostCommand(code, payload);
}

// Inch (1) or metric (0) becomes the default and the active code of the
// inch/metric group, and the setting folder's PROJECT.INI follows.
void SetInch(ChannelRecord& ch, i32 inch) {
  // Any value other than 0 or 1 is ignored. G number 71 - inch gives 70 for inch and 71 for
  // metric. Indices of 128 or more, and groups at or past kGroupCount, end the call with nothing
  // changed. The channel is updated before the setting folder is checked, so without g_settingDir
  // only the channel changes.
  if (inch != 0 && inch != 1) return;
  const u8 g70 = ch.md.gIndexOfNumber(70);
  const u8 chosen = ch.md.gIndexOfNumber(u32(71 - inch));
  if (g70 >= 128 || chosen >= 128) return;
  const u8 group = ch.md.groupOfG(g70);
  if (group >= kGroupCount) return;
  ch.sd.setDefaultG(group, chosen);
  ch.activeG[group] = chosen;
  if (!g_settingDir) return;
  const std::string ini = std::string(g_settingDir) + "PROJECT.INI";
  plat::WriteProfileString("Options", "Inch", inch ? "ON" : "OFF", ini.c_str());
}

}  // namespace

// Acts on Enter while operator message 6 is clear. The upper-cased first letter must equal r[1],
// or be X or Z while the measuring editor bit is set. F posts a per-minute feed and S posts a
// speed with one trailing zero byte; T, X and Z go to the measuring code; any other letter only
// handles a tool-entry error. The input is cleared with a full redraw even when only the letter
// was typed. 71 is the unit code used without a channel.
void scr_OrderTypedValue(const u8* r) {
  if (g_keyState != KEY_ENTER || g_opMessages[6]) return;
  const char first = char(std::toupper(u8(g_inputLine[0])));
  const bool measuring = Aset(ASET_EDITOR_BITS) & EDITOR_MEASURING;
  if (!first || (first != char(r[1]) && !(measuring && (first == 'X' || first == 'Z')))) return;
  if (g_inputLine[1]) {
    const f64 value = std::strtod(g_inputLine + 1, nullptr);
    const ChannelRecord* ch = chn_OperatorChannel();
    const int unit = ch ? scr_UnitCode(*ch) : 71;
    switch (first) {
      case 'F':
        PostI32(CMD_FEED, util_FeedToInternal(value, G_FEED_PER_MINUTE, unit, g_panelChannelIndex), {});
        break;
      case 'S': PostI32(CMD_SPINDLE_SPEED, util_SpeedToInternal(value, 97, unit, g_panelChannelIndex), {0}); break;
      case 'T':
      case 'X':
      case 'Z': scr_TakeMeasureValue(first, value); break;
      default:
        if (g_inputError == INPUT_TOOL_ENTRY) {
          g_screenUpdate |= SCRUPD_INPUT_LINE;
          g_toolEntryFlags = 0;
          if (measuring) alm_SetMessage(OPMSG_NO_MEASURED_AXIS);
        }
        break;
    }
  }
  g_fullRedraw = 1;
  g_inputLine[0] = 0;
}

// The key is the u16 at r+1. Only r[3] values 0 to 3 act, and any other value returns before the
// input line is touched.
void scr_OrderBlockListKey(const u8* r) {
  if (g_keyState != GetU16(r + 1) || !ProgramSelected()) return;
  switch (r[3]) {
    case 0: key_PostCommand(CMD_SHOW_PREVIOUS_LINE, kEmptyPayload); break;
    case 1: key_PostCommand(CMD_SHOW_NEXT_LINE, kEmptyPayload); break;
    case 2: sk_Execute(11, 26, 0); break;
    case 3: sk_Execute(11, 27, 0); break;
    default: return;
  }
  EmptyInputWithRedraw();
}

// r[1] names the mode bit and r[2] its expected state. Menu r[3] is requested only when the bit
// differs from that state, the menu is non-zero and it is not the current menu. For example,
// r[2]=1 with the bit clear requests the menu.
void scr_OrderMenuByBit(const u8* r) {
  const bool set = sk_ModeBit(r[1]);
  const u8 menu = r[3];
  if (set == (r[2] != 0) || menu == 0 || menu == sk_CurrentMenuId()) return;
  RequestMenu(menu);
}

// The first data-I/O key only sets the start flag to 2. A later key, while the transfer state is
// 1, starts device 1 or 2, whichever setting byte matches, and moves the state to 2 even when
// neither matches. In both branches the key is consumed. Otherwise it stays for later records.
void scr_OrderDataIoStart(const u8*) {
  if (g_keyState != KEY_DATA_IO) return;
  if (g_dioStartFlag == 0) {
    g_dioStartFlag = 2;
  } else if (g_dioTransferState == 1) {
    const u8 device = Aset(ASET_DIO_DEVICE);
    if (device == Aset(ASET_DIO_DEVICE_1)) dio_Start(1, g_dioTransferName);
    else if (device == Aset(ASET_DIO_DEVICE_2)) dio_Start(2, g_dioTransferName);
    g_dioTransferState = 2;
  } else {
    return;
  }
  g_screenUpdate |= SCRUPD_INPUT_LINE;
  g_keyState = 0;
}

void scr_OrderDataIoToDisk(const u8*) {
  const u8 device = Aset(ASET_DIO_DEVICE);
  if (!(g_dioFlags & 0x08) || g_keyState != KEY_DATA_IO || !(Aset(ASET_DIO_OPTIONS) & 0x02) ||
      device != Aset(ASET_DIO_DEVICE_2) || device == 'C') {
    return;
  }
  // An address such as "P10 A": more than 4 characters, A or B behind a blank.
  const size_t n = strnlen(g_inputAddress, sizeof g_inputAddress);
  // After the transfer starts, both the input line and the address become "?" with input error 49,
  // and the key is consumed.
  if (n <= 4 || g_inputAddress[n - 2] != ' ' || (g_inputAddress[n - 1] != 'A' && g_inputAddress[n - 1] != 'B')) return;
  dio_Start(3, "TM02DISK");
  g_inputError = INPUT_DISK_TRANSFER;
  std::strcpy(g_inputLine, "?");
  std::strcpy(g_inputAddress, g_inputLine);
  g_keyState = 0;
}

void scr_OrderSoftkeyFunction(const u8* r) {
  // The softkey function r[1], r[2], r[3] runs only while g_uiState[19] is set.
  if (g_uiState[19]) sk_Execute(r[1], r[2], r[3]);
}

void scr_OrderBlockWindow(const u8* r) {
  // With a zero high nibble in the element flags, the program blocks are drawn. Any other value
  // shows the program list. SCRUPD_INPUT_TAKEN is cleared after every list draw, whether it was
  // set or not.
  g_blockWindowElement = r + 1;
  if ((r[1 + kElementFlags] >> 4) == 0) {
    scr_DrawProgramBlocks(r + 1);
    return;
  }
  // The list is read again after a taken input; it is drawn on full passes
  // and paging keys too (the directory decides).
  if (g_screenUpdate & SCRUPD_INPUT_TAKEN) dir_ReadProgramList("?", 0);
  dir_ShowProgramList();
  scr_ClearScreenUpdate(SCRUPD_INPUT_TAKEN);
}

void scr_OrderEditorElement(const u8* r) {
  g_editorElement = r + 1;
  const bool other = r[1 + kElementFlags] & kOtherEditors;
  if (other) g_edOtherEditorOpened = 1;
  // A positive result is stored as the input error, zero does nothing, and a negative result
  // latches the editor error into operator message 0. g_edOtherEditorOpened is only ever set here,
  // never cleared.
  const i32 result = ed_RunEditorElement(r + 1, g_uiState[19]);
  if (result > 0) {
    g_inputError = u8(result);
    return;
  }
  if (result == 0) return;
  // The program keeps its name: lines a load could not hold are shown
  // read-only, and changed lines are written only into their own file.
  g_opMessages[0] |= ed_LatchedError();
  g_screenUpdate |= SCRUPD_MESSAGES | SCRUPD_PROGRAM;
}

void scr_OrderGearStage(const u8* r) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // Shown one-based.
  const i32 stage = EditCopy(r, ch->sd.gearStage() + 1, 1) - 1;
  // The range is checked before the key, so a typed 0, which becomes stage -1, is rejected with
  // INPUT_BAD_VALUE on any pass. A valid stage is stored only on Enter or Delete, followed by a
  // save request and a PLC message with two zero bytes.
  if (stage < 0 || stage > ch->md.highestGear() || stage >= i32(kSpindleSlotCount)) {
    g_inputError = INPUT_BAD_VALUE;
    g_keyState = 0;
    g_screenUpdate |= SCRUPD_SELECTOR;
    return;
  }
  if (!EnterOrDelete()) return;
  ch->sd.setGearStage(u8(stage));
  g_saveRequest = 1;
  PostPayload(MSG_SETTING_TO_PLC, {0, 0});
}

void scr_OrderSetting(const u8* r) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // Flag 0x10 of g_controlFlags routes every case through the whole-value editor.
  const bool whole = g_controlFlags & 0x10;
  switch (r[1]) {
    case 0: {
      const i32 v = EditCopy(r, ch->variableJogIncrement, 4, whole);
      // Unlike the scaled cases, the jog increment is written back even when unchanged.
      ch->variableJogIncrement = v;
      break;
    }
    case 1:
      EditScaled(r, 10, [ch] { return ch->sd.spindleSpeedMax(); }, [ch](i32 v) { ch->sd.setSpindleSpeedMax(v); },
                 whole);
      break;
    case 2:
      EditScaled(r, 1000, [ch] { return ch->sd.spindlePositions(0); },
                 [ch](i32 v) { ch->sd.setSpindlePositions(0, v); }, whole);
      break;
    case 3: {
      const i32 inch = scr_UnitCode(*ch) == G_INCH ? 1 : 0;
      const i32 v = EditCopy(r, inch, 1, whole);
      if (v != inch) SetInch(*ch, v);
      break;
    }
    case 4: {
      const i32 v = EditCopy(r, Aset(ASET_EDITOR_BITS), 1, whole);
      if (g_aset) g_aset->bytes[ASET_EDITOR_BITS] = u8(v);
      break;
    }
    case 5: {
      // An edited plane outside 0 to 2 becomes 2 and redraws the selector. On Enter or Delete,
      // softkey function 11 runs with 8, 9 or 10.
      i32 v = EditCopy(r, g_gfxPlaneChoice, 1, whole);
      if (v < 0 || v > 2) {
        v = 2;
        g_screenUpdate |= SCRUPD_SELECTOR;
      }
      g_gfxPlaneChoice = u8(v);
      if (EnterOrDelete()) sk_Execute(11, u8(v + 8), 0);
      break;
    }
    case 6:
      EditScaled(r, 10, [ch] { return ch->jogFeed; }, [ch](i32 v) { ch->jogFeed = v; }, whole);
      break;
    // An unknown r[1] returns before the save request.
    default: return;
  }
  if (EnterOrDelete()) g_saveRequest = 1;
}

void scr_OrderFeedSetting(const u8* r) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  // The jog feed here never uses the whole-value editor. This order never sets a save request,
  // unlike scr_OrderSetting.
  if (r[1] == 0) {
    EditScaled(r, 10, [ch] { return ch->jogFeed; }, [ch](i32 v) { ch->jogFeed = v; }, false);
  } else if (r[1] == 1) {
    const int unit = scr_UnitCode(*ch);
    // The dry-run feed is shown as a per-minute feed in the operator's unit. It is converted back
    // and stored only when the edited double differs exactly from the shown one.
    const f64 shown = util_FeedFromInternal(ch->md.dryRunFeed(), G_FEED_PER_MINUTE, unit, g_panelChannelIndex);
    const f64 edited = EditCopy(r, shown);
    if (edited != shown) {
      ch->md.setDryRunFeed(util_FeedToInternal(edited, G_FEED_PER_MINUTE, unit, g_panelChannelIndex));
    }
  }
}

void scr_OrderScaleBar(const u8* r) {
  if (!g_uiState[19]) return;
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 n = r[1];
  // The length is n times the units per virtual unit, taken as at least 1 and clamped to
  // INT32_MAX. For example, n 5 at 1000 units gives 5000. r[2] splits into its high and low
  // nibbles for the tab.
  const i64 units = i64(n) * std::max<i32>(g_gfxUnitsPerVirtualUnit, 1);
  const i32 length = i32(std::min<i64>(units, INT32_MAX));
  char text[kFieldTextMax + 1];
  scr_FormatValue(text, 0x3132, util_LengthFromInternal(length, ch ? scr_UnitCode(*ch) : 71, 0));
  scr_DrawTab(n, r[2] >> 4, r[2] & 0x0F, u16(plat::GetI16(r + 3)), u16(plat::GetI16(r + 5)), text);
}

void scr_OrderKeyMenu(const u8* r) {
  if (g_keyState != GetU16(r + 1) || r[3] == 0) return;
  RequestMenu(r[3]);
  // With flag 0x10, the typed input is also dropped when the menu changes.
  if (g_controlFlags & 0x10) g_inputLine[0] = 0;
}

void scr_OrderListHeader(const u8* r, u32 at) {
  // The header offset is recorded on every call. The descriptor is built only while
  // g_listDescriptor is null, into one static buffer that every list shares. Flag 0x40 replaces
  // the last row with g_view3dToolSetting.
  g_listHeaderAt = at;
  if (!g_listDescriptor) {
    static u8 descriptor[kListDescriptorSize];
    std::memcpy(descriptor, r + 1, kListDescriptorSize);
    if (descriptor[LIST_FLAGS] & 0x40) plat::PutU16(descriptor + LIST_LAST, g_view3dToolSetting);
    g_listDescriptor = descriptor;
    const u16 first = GetU16(descriptor + LIST_FIRST);
    // Rows below the first are raised to it. For example, with first 3, row 1 becomes 3.
    if (g_listFirstRow < first) g_listFirstRow = first;
    if (g_listCurrentRow < first) g_listCurrentRow = first;
    // Any first above 1 has already raised row 1, so this step acts only when first is 0. Then row
    // 1 becomes row 0 unless g_addressIndex is 1.
    if (g_controlFlags & 0x10) {
      if (g_listFirstRow == 1 && first != 1 && g_addressIndex != 1) g_listFirstRow = first;
      if (g_listCurrentRow == 1 && first != 1 && g_addressIndex != 1) g_listCurrentRow = first;
    }
    // Both requests are tested. Request 2 comes from RequestMenu and selects the first row;
    // request 1 selects the last.
    if (g_listPosRequest == 2) scr_SelectListRow(first);
    if (g_listPosRequest == 1) scr_SelectListRow(GetU16(descriptor + LIST_LAST));
  }
  if (g_uiState[19]) g_fieldCountRedraw = 0;
  g_fieldCounter = 0;
}

void scr_OrderListSlot(u8 slot) {
  // Slot 0 and out-of-range slots are ignored. Slot n starts at n times kListSlotSize. With
  // g_uiState[19] set the position is restored from the slot; otherwise it is saved into the slot.
  if (slot == 0 || slot >= kListSlots) return;
  CopySlot(g_listSlots + slot * kListSlotSize, g_uiState[19] != 0);
}
