/*
 * Soft-key handlers for the operator pages: each takes two byte arguments and returns the menu
 * number to show next, working on the channel from chn_OperatorChannel and on shared screen
 * globals such as g_inputLine, g_inputError and g_screenUpdate. Code-word keys write a proposal
 * into the editor's first pending line. Parameter, plane, mode-bit and counter keys change channel
 * or global state and flag the screen for update. The teach keys have an order: sk_TeachPosition
 * stores one reference per axis in g_taughtPositions and marks it in g_taughtAxes, and
 * sk_TeachToolLength refuses any axis not yet marked. Refused input is reported through
 * g_inputError, not through the returned menu.
 */
#include "control/operator/value_softkeys.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/nc/language.h"
#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/channel_codes.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/shell/view3d.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"

i32 g_taughtPositions[4] = {};
u8 g_taughtAxes = 0;
u8 g_machineOff = 0;
i32 g_savedEmulationMask = -1;
u8 g_savedChannelByte = 0;

namespace {

constexpr u16 CMD_RUN_OPTION = 502, CMD_RUN_552 = 552, CMD_SKIP_BLOCKS = 553, CMD_RUN_554 = 554;
constexpr u8 kModeBitSimulation = 65, kModeBitView3d = 66, kModeBitDevice = 243;
constexpr u8 kInputOnlyInReset = 1, kInputBadValue = 4, kInputBadRow = 8, kInputOutOfRange = 38;
constexpr u8 kInputNotTaught = 21;
constexpr u8 kOpMsgViewNotInstalled = 36, kOpMsgViewNotStarted = 37;
constexpr i32 kViewUnavailable = -3, kViewNotInstalled = -2, kViewNotStarted = -1;
constexpr u16 kPageFlagsStep = 0x180, kPageFlagTeachLength = 0x40;
constexpr u32 kToolRows = 101, kAddressHead = 3;
constexpr u32 kLength1 = 1, kLength2 = 2, kLength1Wear = 4, kLength2Wear = 5;
constexpr u32 kAxisWordBase = 23;

// True only when there is an operator channel whose state bits have 0x02 set; keys that need reset
// refuse without it.
bool InReset() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->stateBits & 0x02);
}
bool Family10() { return g_controlFlags & 0x10; }
bool Inch(const ChannelRecord& ch) { return scr_UnitCode(ch) == G_INCH; }

// The letter is upper-cased before the lookup in the panel channel; a negative index means the
// channel has no such axis.
int Axis(char letter) { return link_FindAxisIndex(u8(std::toupper(u8(letter))), g_panelChannelIndex); }

void Propose(const char* text) {
  // The proposal replaces the first pending editor line and is cut to that line's size.
  std::snprintf(g_edPendingLines[0], sizeof g_edPendingLines[0], "%s", text);
}

// The soft key pressed counts from 1.
u8 SetR(u8 r, f64 value, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  // Without an operator channel nothing is set and the menu argument comes back unchanged.
  if (!ch) return a2;
  ch->sd.setRParam(r, value);
  g_screenUpdate |= SCRUPD_PLANE;
  return a2;
}

}  // namespace

u8 sk_RunOption(u8 a1, u8) {
  static const struct {
    u16 command;
    u8 payload[2];
  } kOptions[] = {{CMD_SKIP_BLOCKS, {0}}, {CMD_RUN_OPTION, {1, 'B'}}, {CMD_RUN_OPTION, {1, 'D'}},
                  {CMD_RUN_552, {0}}, {CMD_RUN_554, {0}}};
  // An a1 of 5 or more posts nothing; the next menu is always 0.
  if (a1 < sizeof kOptions / sizeof kOptions[0]) key_PostCommand(kOptions[a1].command, kOptions[a1].payload);
  return 0;
}

// Codes above 99 are G indexes of the channel's language.
u8 sk_CodeText(u8 code, u8 a2) {
  // Bit 0x80 selects an M code numbered by the low seven bits, so 0x83 proposes M03; without it,
  // codes 0 to 99 are G numbers as they stand, so 5 proposes G05.
  const bool m = code & 0x80;
  u32 number = m ? code & 0x7Fu : code;
  if (!m && code > 99) {
    const ChannelRecord* ch = chn_OperatorChannel();
    // An index whose language entry has bit 0x8000 set has no G number, and nothing is proposed.
    if (!ch || (ch->gNumberOfIndex[code] & 0x8000)) return a2;
    number = ch->gNumberOfIndex[code];
  }
  char text[12];
  // G16 is not proposed as a number: the plane text set by sk_SetPlane takes its place.
  if (!m && number == 16)
    std::snprintf(text, sizeof text, "%s", g_planeText);
  else
    std::snprintf(text, sizeof text, "%c%02u", m ? 'M' : 'G', number);
  Propose(text);
  return a2;
}

u8 sk_BlankText(u8 a1, u8 a2) {
  // Only a first argument of 0 proposes the blank.
  if (a1 == 0) Propose(" ");
  return a2;
}

// g_lastSlot counts from 0, so the third soft key sets R[r] to 3.0 here and to 30.0 in the x10
// variant.
u8 sk_SetParam(u8 r, u8 a2) { return SetR(r, g_lastSlot + 1.0, a2); }
u8 sk_SetParamX10(u8 r, u8 a2) { return SetR(r, (g_lastSlot + 1.0) * 10.0, a2); }
u8 sk_AddParam(u8 r, u8 a2) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // Adds the key number to the parameter's current value; without a channel nothing changes.
  return ch ? SetR(r, ch->sd.rParam(r) + g_lastSlot + 1.0, a2) : a2;
}

// The plane's three axes, first two first; a channel without Y takes Z
// in its place.
u8 sk_SetPlane(u8 plane, u8 a2) {
  static const struct {
    char text[4];
    char axes[3];
  } kPlanes[] = {{"G17", {'X', 'Y', 'Z'}}, {"G18", {'Z', 'X', 'Y'}}, {"G19", {'Y', 'Z', 'X'}}};
  // A plane outside 1 to 3 leaves the plane text and letters as they were.
  if (plane < 1 || plane > 3) return a2;
  const bool hasY = Axis('Y') >= 0;
  // Four bytes are copied, so the terminator of "G17" and the others comes along.
  std::memcpy(g_planeText, kPlanes[plane - 1].text, 4);
  for (u32 i = 0; i < 3; ++i) {
    const char axis = kPlanes[plane - 1].axes[i];
    // Example: G18 on a channel without Y gives the letters Z, X, Z.
    g_planeLetters[i] = axis == 'Y' && !hasY ? 'Z' : axis;
  }
  // Letters 3 and 4 take the first character of the NC word text of the first two axes, or a blank
  // when the axis is missing or has no word text.
  for (u32 i = 0; i < 2; ++i) {
    char word[16] = {};
    const int axis = Axis(g_planeLetters[i]);
    const bool known = axis >= 0 && nc_GetWordText(word, u8(kAxisWordBase + axis), g_panelChannelIndex);
    g_planeLetters[3 + i] = known ? word[0] : ' ';
  }
  g_screenUpdate |= SCRUPD_PLANE;
  return a2;
}

u8 sk_SetModeBitKey(u8 bit, u8 a2) {
  sk_SetModeBit(bit, true);
  return a2;
}

u8 sk_ClearModeBitKey(u8 bit, u8 a2) {
  sk_SetModeBit(bit, false);
  return a2;
}

namespace {

// Family 0x10's simulation switch: on, every module is emulated and the
// machine is off; off, the saved emulation and channel byte come back. The
// link starts again either way.
bool SwitchSimulation(bool on) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!InReset() || !ch || !g_amsd) return false;
  if (on) {
    g_savedEmulationMask = i32(g_amsd->emulationMask());
    g_amsd->setEmulationMask(0xFFFFFFFFu);
    g_savedChannelByte = ch->md.emulationSwitchSave();
    ch->md.setEmulationSwitchSave(0);
    g_machineOff = 1;
  } else {
    // Off only after on; a mask of all ones saved is a mask like any other.
    if (!g_machineOff) return false;
    g_amsd->setEmulationMask(u32(g_savedEmulationMask));
    g_savedEmulationMask = -1;
    ch->md.setEmulationSwitchSave(g_savedChannelByte);
    g_machineOff = 0;
  }
  g_fullRedraw = 1;
  g_linkFlags &= u8(~LINK_BUS_READY);
  return true;
}

// The 3D view's start-up status while it is not active: a missing part is
// told to the operator.
bool ViewMayStart() {
  if (g_view3dActive) return true;
  switch (g_view3dVersion) {
    case kViewUnavailable: return false;
    case kViewNotInstalled: return alm_SetMessage(kOpMsgViewNotInstalled), false;
    case kViewNotStarted: return alm_SetMessage(kOpMsgViewNotStarted), false;
    default: return true;
  }
}

}  // namespace

u8 sk_ToggleModeBit(u8 bit, u8 a2) {
  // With control flag 0x20, argument 254 forces a full redraw and turns the next menu into 0.
  if (a2 == 254 && (g_controlFlags & 0x20)) {
    g_fullRedraw = 1;
    a2 = 0;
  }
  // In family 0x10, the bit named by the header's menu-set-size byte also switches simulation
  // towards the opposite of the bit's state; when the switch is refused, the bit stays as it is
  // and menu 0 follows.
  if (Family10() && bit == g_fixedScreenHeader[FSH_MENU_SET_SIZE] && !SwitchSimulation(!sk_ModeBit(bit))) return 0;
  // Simulation bit may change in family 0x10 only in reset.
  if (Family10() && bit == kModeBitSimulation && !InReset()) return 0;
  if (sk_ModeBit(bit)) {
    sk_SetModeBit(bit, false);
    // Clearing the device bit in family 0x10 stops device 0 and redraws everything; a pending
    // input error gets its line drawn again.
    if (Family10() && bit == kModeBitDevice) {
      dio_Stop(0);
      g_fullRedraw = 1;
      if (g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
    }
    return a2;
  }
  // The graphic simulation's start is soft-key function 11.
  if (Family10() && bit == kModeBitSimulation) sk_Execute(SK_GRAPHICS, 1, a2);
  // The view's start-up status is checked before reset, so a missing or unstarted view is reported
  // even outside reset.
  if (bit == kModeBitView3d && !ViewMayStart()) return 0;
  if (bit == kModeBitView3d && !InReset()) {
    g_inputError = kInputOnlyInReset;
    return 0;
  }
  sk_SetModeBit(bit, true);
  return a2;
}

u8 sk_ResetSelection(u8, u8 a2) {
  g_addressIndex = -1;
  // Second list slot is zeroed and its first byte set to 1, and the address index goes to -1.
  std::memset(g_listSlots + kListSlotSize, 0, kListSlotSize);
  g_listSlots[kListSlotSize] = 1;
  if (g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
  return a2;
}

u8 sk_Refresh(u8, u8 a2) {
  scr_RefreshPage(g_refreshAllFields);
  g_refreshAllFields = 0;
  return a2;
}

u8 sk_SetRadioBit(u8 bit, u8 a2) {
  // The whole byte of the bit's group of eight becomes that single bit, so each group holds one
  // choice: bit 11 makes group 1 hold 0x08. A bit beyond the groups is ignored.
  if (bit / 8u < sizeof g_radioGroups) g_radioGroups[bit / 8] = u8(1u << (bit % 8));
  return a2;
}

u8 sk_ResetCounter(u8 which, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  // Counter 1 zeroes the four bytes at offset 4 of the channel's PLC retain area and returns
  // without a save request.
  if (which == 1 && ch) plat::PutU32(ch->sd.plcRetain() + 4, 0);
  if (which != 2) return a2;
  // Family 0x02 keeps running time in the channel as milliseconds, others in g_aset as seconds;
  // when the holder is missing nothing is zeroed, yet a save is still requested.
  if (sk_IsFamily(0x02)) {
    if (ch) ch->sd.setTotalTimeMs(0);
  } else if (g_aset) {
    g_aset->setRunningSeconds(0);
  }
  g_saveRequest = 1;
  return a2;
}

u8 sk_UpdateValues(u8, u8) {
  g_screenUpdate |= SCRUPD_PLANE;
  return 0;
}

u8 sk_InjectKey(u8 high, u8 low) {
  // The two arguments form one key code: high 1 and low 2 give 0x0102.
  g_keyState = u16(high * 256 + low);
  // Only with both control flags 0x02 and 0x08 and a zero high byte does the key pass through the
  // dispatcher first; the page is refreshed either way.
  if ((g_controlFlags & 0x0A) == 0x0A && high == 0) g_keyState = key_Dispatch(g_keyState);
  scr_RefreshPage(0);
  return 0;
}

namespace {

const AddressRange* RangeOf(char letter) {
  for (const AddressRange& r : g_addressRanges)
    if (r.letter == u8(letter)) return &r;
  return nullptr;
}

// A number of digits, sign and decimal point with nothing behind it.
bool ParseNumber(const char* text, f64* value) {
  // Only sign, digit and point characters pass, and strtod must use them all, so "1-2" fails
  // although each character is allowed; empty text and infinite values fail too.
  if (!*text || text[std::strspn(text, "+-.0123456789")]) return false;
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(*value);
}

// A typed length in internal units; diameter axes shown as diameters take
// it as a diameter.
i32 TypedLength(const ChannelRecord& ch, int axis, f64 value) {
  // Diameter input needs both the axis's diameter bit and the channel's display option for
  // diameter positions.
  const bool diameter = (ch.md.diameterAxes() >> axis & 1) &&
                        (ch.md.displayOptions() & ChannelMachineData::kDisplayDiameterPositions);
  return util_LengthToInternal(value, scr_UnitCode(ch), diameter ? 1 : 0);
}

// A typed or taught length beyond what can be typed is refused (input
// message 38) before it reaches the position arithmetic.
bool LengthInRange(i64 length) {
  if (length >= -UTIL_LONGEST_LENGTH && length <= UTIL_LONGEST_LENGTH) return true;
  g_inputError = kInputOutOfRange;
  return false;
}

// The typed axis letter, with the value behind it when `withValue`; false
// (input message 4 or 38) when the input has the other form or is too long.
bool TypedAxisValue(bool withValue, int axis, const ChannelRecord& ch, i64* length) {
  f64 value = 0;
  // With a value, the text after the axis letter must parse as a number; without one, nothing may
  // follow the letter and the length is 0.
  if (withValue ? !ParseNumber(g_inputLine + 1, &value) : g_inputLine[1] != 0) {
    g_inputError = kInputBadValue;
    return false;
  }
  *length = withValue ? TypedLength(ch, axis, value) : 0;
  return LengthInRange(*length);
}

// A tool length needs the position of its axis taught first (input message
// 21).
bool Taught(int axis) {
  if (g_taughtAxes >> axis & 1) return true;
  g_inputError = kInputNotTaught;
  return false;
}

u8 Taken(u8 a2) {
  // Accepted input is cleared from the input line before the menu argument is returned.
  g_inputLine[0] = 0;
  return a2;
}

}  // namespace

u8 sk_StepValue(u8 code, u8 a2) {
  static const struct {
    u8 code;
    f64 step;
  } kSteps[] = {{1, 0.1}, {2, 0.01}, {3, 0.001}, {17, -0.1}, {18, -0.01}, {19, -0.001}};
  f64 step = 0;
  // Codes 1 to 3 step up and 17 to 19 step down; any other code leaves the step at 0 and nothing
  // changes. Both page flag bits 0x80 and 0x100 must be set.
  for (const auto& s : kSteps)
    if (s.code == code) step = s.step;
  const ChannelRecord* ch = chn_OperatorChannel();
  if (step == 0 || !ch || (g_pageFlags & kPageFlagsStep) != kPageFlagsStep) return a2;
  const char letter = g_inputAddress[0];
  const AddressRange* range = letter == 'X' || letter == 'Z' || letter == 'R' ? RangeOf(letter) : nullptr;
  // Only X, Z and R with an entry in g_addressRanges are stepped, and the address text must hold
  // at least its three-character head before the number.
  if (!range || strnlen(g_inputAddress, sizeof g_inputAddress) < kAddressHead) return a2;
  const bool inch = Inch(*ch);
  if (inch) step /= 10;
  char* text = g_inputAddress + kAddressHead;
  f64 value = std::strtod(text, nullptr);
  // A number without a point counts in thousandths, or ten-thousandths in inch, so "123" is 0.123.
  // Code 2 on that with format decimals 3 gives round(0.133 * 1000) / 1000 = 0.133, printed
  // "0.133". Inch steps are a tenth as big and print one more decimal.
  if (!std::strchr(text, '.')) value /= inch ? 10000.0 : 1000.0;
  const int decimals = int(range->format & 7) + (inch ? 1 : 0);
  // Taken to the printed decimals first, so that a step onto a limit lands on it.
  const f64 scale = std::pow(10.0, decimals);
  const f64 next = std::round((value + step) * scale) / scale;
  // A step past the range minimum or maximum leaves the typed text as it was.
  if (next < range->minimum || next > range->maximum) return a2;
  std::snprintf(text, sizeof g_inputAddress - kAddressHead, "%.*f", decimals, next);
  return a2;
}

u8 sk_TeachPosition(u8 a1, u8 a2) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const int axis = Axis(g_inputLine[0]);
  // No channel, no input, or an axis outside the four taught slots gives menu 0; any a1 other than
  // 1 or 2 gives the menu argument back.
  if (!ch || !g_inputLine[0] || axis < 0 || axis >= 4) return 0;
  if (a1 != 1 && a1 != 2) return a2;
  i64 length = 0;
  if (!TypedAxisValue(a1 == 2, axis, *ch, &length)) return a2;
  // The reference is the work position less the typed length: work 500000 with typed 100000
  // teaches 400000, and a1 1 teaches the work position itself.
  const i64 taught = i64(ch->workPosition[axis]) - length;
  // The subtraction can leave the typable range even when both parts are inside it, so it is
  // checked again.
  if (!LengthInRange(taught)) return a2;
  g_taughtPositions[axis] = i32(taught);
  g_taughtAxes = u8(g_taughtAxes | 1u << axis);
  return Taken(a2);
}

u8 sk_SelectRow(u8, u8) {
  f64 row = 0;
  // The row must be a whole number between the descriptor's first and last rows; otherwise input
  // message 8. Both outcomes return menu 0.
  const bool typed = g_listDescriptor && ParseNumber(g_inputLine, &row) && row == std::floor(row);
  if (!typed || row < plat::GetU16(g_listDescriptor + LIST_FIRST) || row > plat::GetU16(g_listDescriptor + LIST_LAST)) {
    g_inputError = kInputBadRow;
    return 0;
  }
  scr_SelectListRow(u16(row));
  g_inputLine[0] = 0;
  return 0;
}

u8 sk_TeachToolLength(u8 a1, u8 a2) {
  ChannelRecord* ch = chn_OperatorChannel();
  const u32 row = g_listCurrentRow;
  // Needs the teach-length page flag, a channel and a current row below 101.
  if (!(g_pageFlags & kPageFlagTeachLength) || !ch || row >= kToolRows) return 0;
  if (a1 == 3) {
    const int z = Axis('Z');
    if (z < 0 || z >= 4) return 0;
    // a1 3 takes no typed input, so anything typed is a bad value.
    if (g_inputLine[0]) {
      g_inputError = kInputBadValue;
      return a2;
    }
    if (!Taught(z)) return a2;
    // The Z length is the work position less the taught reference, stored as length 1 of the
    // current row.
    const i64 length = i64(ch->workPosition[z]) - g_taughtPositions[z];
    if (!LengthInRange(length)) return a2;
    ch->sd.setToolTable(kLength1, row, i32(length));
  } else if (a1 == 1 || a1 == 2) {
    const int axis = Axis(g_inputLine[0]);
    if (!g_inputLine[0] || axis < 0 || axis >= 4) return 0;
    i64 typed = 0;
    if (!TypedAxisValue(a1 == 2, axis, *ch, &typed) || !Taught(axis)) return a2;
    // Example: work 600000, taught 400000 and typed 50000 give 150000. Axis 0 writes length 1 and
    // every other axis length 2; with a typed value (a1 2) that length's wear is zeroed too.
    const i64 length = i64(ch->workPosition[axis]) - g_taughtPositions[axis] - typed;
    if (!LengthInRange(length)) return a2;
    const bool first = axis == 0;
    ch->sd.setToolTable(first ? kLength1 : kLength2, row, i32(length));
    if (a1 == 2) ch->sd.setToolTable(first ? kLength1Wear : kLength2Wear, row, 0);
  } else {
    return a2;
  }
  // A taught length is kept like a typed one. The page is drawn again as it
  // is: a page drawn anew would put the cursor back on the first tool, and
  // the next length taught would go there.
  g_saveRequest = 1;
  g_repaintRequest = 1;
  return Taken(a2);
}

void sk_ResetValueKeysForTest() {
  std::memset(g_taughtPositions, 0, sizeof g_taughtPositions);
  g_taughtAxes = 0;
  g_machineOff = 0;
  g_savedEmulationMask = -1;
  g_savedChannelByte = 0;
}
