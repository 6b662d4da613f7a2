/*
 * Turns a key event into actions. key_Dispatch walks g_keyTable1 for entries of the event and
 * operating mode and posts their commands. It then derives g_keyState, lets key_AcceptInput take
 * Enter, Del, Ins and the family keys, and passes character keys to key_EditInputLine.
 * key_PostCommand acts at once on codes below 20; other codes become a queue entry
 * [address][code][data] in g_cmdQueue, which keeps room for NC stop and reset. NC start first
 * sends the pending T, H, M and S values through key_PostPendingValues.
 */
#include <cmath>
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/channel_codes.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/shutdown.h"
#include "platform/sys/bytes.h"

// 0xFFFF marks a value that is not pending; key_PostPendingValues posts the others and resets all
// six once it has posted any.
u16 g_pendingValues[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
u8 g_keyTableOverride = 0;

namespace {

constexpr u16 kNoValue = 0xFFFF;
constexpr u16 kEventAltEsc = 0x0100;
// Replaces the character of a key the table took, so that later steps treat the key as having no
// character.
constexpr u8 kConsumed = 0xE0;
constexpr u32 KEY_MODE = 2, KEY_COMMAND = 3, KEY_PAYLOAD = 5;
constexpr u32 kMaxPayload = 127;
constexpr u16 kFirstQueuedCode = 20;  // codes below are carried out at once
// Largest data count a queued entry may carry within its own table entry: the entry size less the
// key, mode, command and count bytes in front of the data.
constexpr u8 kEntryDataMax = u8(kKeyEntrySize - KEY_PAYLOAD - 1);



// Step 3: the jog direction of the cursor-block keys.
i32 JogFactor(u16 event) {
  // Only these cursor-block scan codes with low byte 0 jog, plus or minus. JogIncrement multiplies
  // the factor by g_jogIncrement.
  switch (event) {
    case 0x4800: case 0x4900: case 0x4D00: case 0x5100: return 10;
    case 0x4700: case 0x4B00: case 0x4F00: case 0x5000: return -10;
    default: return 0;
  }
}

// Jog increments apply in operating modes 5 to 9 and 11.
bool JogMode(u8 mode) { return (mode >= 5 && mode <= 9) || mode == 11; }

// Step 5 in graphic simulation on a graphics page: the start and stop keys
// drive the graphics; 0 when the family has no such use.
u8 GraphicsArgument(u16 command) {
  // The 3D view takes the second argument of each pair, e.g. stop gives 23 instead of 3.
  const bool view3d = g_pageFlags2 & 0x1000;
  if (sk_IsFamily(0x02)) {
    if (command == MSG_NC_STOP) return view3d ? 23 : 3;
    return view3d ? 22 : 2;
  }
  if (sk_IsFamily(0x10)) {
    if (command == MSG_NC_STOP) return view3d ? 23 : 3;
    if (command == CMD_NC_START_CHECKED) return view3d ? 29 : 28;
    return view3d ? 22 : 2;
  }
  return 0;
}

// Step 5.
void StartOrStop(u16 command, const u8* payload) {
  if (g_ncStartOnlyFromPlc) return;
  const ChannelRecord* ch = chn_OperatorChannel();
  // While the channel has status 0x1000 on a page with flag 0x20, start and stop drive the
  // graphics only and post no command.
  if (ch && (ch->statusFlags & 0x1000) && (g_pageFlags & 0x20)) {
    const u8 argument = GraphicsArgument(command);
    if (argument) sk_Execute(SK_GRAPHICS, argument, 0);
    return;
  }
  if (command != CMD_KEY_NC_START) {
    key_PostCommand(command, payload);
    return;
  }
  // key_PostPendingValues returns 0 after posting values, so an NC start that sent pending values
  // starts nothing until it is pressed again.
  if (!key_PostPendingValues()) return;
  // Families other than 0x02 and 0x10 select the program before starting.
  if (!sk_IsFamily(0x02) && !sk_IsFamily(0x10)) key_PostCommand(CMD_SELECT_PROGRAM, kEmptyPayload);
  key_PostCommand(command, payload);
}

// Step 7: the increment goes into the table entry's payload.
void JogIncrement(u8* entry, i32 factor) {
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !JogMode(sk_GetOperatingMode())) return;
  // Worked: factor 10 and increment 0.5 give 5. Unit code 70 makes that 12.7, and a diameter axis
  // with the option halves it to 6.35, which is posted truncated as 6.
  f64 increment = f64(factor) * g_jogIncrement;
  if (scr_UnitCode(*ch) == 70) increment *= 2.54;
  u8* payload = entry + KEY_PAYLOAD;
  const u8 axis = payload[1];
  if (axis < kAxisCount && (ch->md.diameterAxes() & (1u << axis)) &&
      (ch->md.toolDataOptions() & ChannelMachineData::kJogIncrementAsDiameter))
    increment /= 2;
  // The increment is written into the table entry itself, after the count byte and the axis byte.
  plat::PutI32(payload + 2, i32(std::trunc(increment)));
  key_PostCommand(CMD_KEY_JOG_INCREMENT, payload);
}

// Step 8: family 0x10 references only the typed axis when it still needs it.
void Reference(u8* entry, u16 event) {
  // First data byte of the entry, the axis mask; it is restored after posting, so the table keeps
  // its own mask.
  u8* data0 = entry + KEY_PAYLOAD + 1;
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 saved = *data0;
  if (sk_IsFamily(0x10) && event != 0x4C00 && ch) {
    const int axis = link_FindAxisIndex(u8(g_inputAddress[0]), g_panelChannelIndex);
    // Bit 4 plus the axis index in the axis mask marks an axis that may be referenced alone; typed
    // 'Z' at index 1 then sends mask 0x02.
    if (axis >= 0 && axis < 4 && (ch->md.axisMask() >> 4 >> axis & 1)) *data0 = u8(1 << axis);
  }
  key_PostCommand(CMD_REFERENCE, entry + KEY_PAYLOAD);
  *data0 = saved;
}

// Steps 5-9 for one matching entry.
void PostEntry(u8* entry, u16 event, i32 jogFactor) {
  const u16 command = plat::GetU16(entry + KEY_COMMAND);
  u8* payload = entry + KEY_PAYLOAD;
  if (command == CMD_KEY_NC_START || command == CMD_NC_START_CHECKED || command == MSG_NC_STOP) {
    StartOrStop(command, payload);
  } else if (command == MSG_RESET) {
    if (!g_ncStartOnlyFromPlc) key_PostCommand(command, payload);
  } else if (command == CMD_KEY_JOG_INCREMENT) {
    JogIncrement(entry, jogFactor);
  } else if (command == CMD_REFERENCE) {
    Reference(entry, event);
  } else {
    key_PostCommand(command, payload);
  }
}

// Mode byte 255 matches every mode; otherwise its high nibble must equal the operating mode.
bool EntryFitsMode(const u8* entry, u8 mode) { return entry[KEY_MODE] == 255 || (entry[KEY_MODE] >> 4) == mode; }

// Step 4: the walk; returns whether an entry consumed the key.
bool WalkKeyTable(u16 event, i32 jogFactor) {
  if (!g_keyTable1) return false;
  const u8 mode = sk_GetOperatingMode();
  bool matched = false;
  // After a match, the following entries with key 0 are continuations and are posted in turn, and
  // the first non-zero key ends the walk. Entries for other modes are skipped.
  for (u32 at = 0; at + kKeyEntrySize <= g_keyTable1Size; at += kKeyEntrySize) {
    u8* entry = g_keyTable1 + at;
    const u16 key = plat::GetU16(entry);
    if (key == kKeyTableEnd) break;
    if (matched && key != 0) break;
    if (key != (matched ? 0 : event) || !EntryFitsMode(entry, mode)) continue;
    // Mended: a data count beyond the entry's own bytes would post what lies
    // behind it (the next entries, or memory past the table).
    if (plat::GetU16(entry + KEY_COMMAND) >= kFirstQueuedCode && entry[KEY_PAYLOAD] > kEntryDataMax) continue;
    PostEntry(entry, event, jogFactor);
    matched = true;
  }
  return matched;
}

bool BlinkSlotsFree() {
  // True only when no blink field has both coordinates set.
  for (const BlinkField& f : g_blinkFields)
    if (f.x != 0 && f.y != 0) return false;
  return true;
}

// Step 12.
bool AcceptsInput(u16 state) {
  if (state == KEY_ENTER || state == KEY_DEL || state == KEY_INS) return true;
  if (sk_IsFamily(0x02) && state == KEY_F10) return true;
  return sk_IsFamily(0x10) && ((state == KEY_RIGHT && !(g_pageFlags2 & 0x200)) || state == 1147);
}

// Code 561: the program to select.
bool SelectProgram(const u8* payload) {
  // With mode bit 65 set, the program is saved, graphics command 33 or 34 runs depending on the
  // page left, and no selection is posted.
  if (g_modeBits[65 / 8] & (1 << (65 % 8))) {
    if (g_pageLeaveIndex == 1) sk_Execute(SK_GRAPHICS, 33, 0);
    if (g_pageLeaveIndex > 1) sk_Execute(SK_GRAPHICS, 34, 0);
    ed_SaveProgram();
    return false;
  }
  if (payload[0] != 0) ed_SaveProgram();
  return true;
}

// The data of 561 with an empty payload: four zero bytes and the remembered
// program name without blanks; 0 when there is no name.
u16 SelectedProgramData(u8* data) {
  u16 n = 4;
  std::memset(data, 0, 4);
  // Stops at the terminator or at the buffer end; e.g. "AB C" gives data 0,0,0,0,'A','B','C' and
  // length 7.
  for (const char* c = g_selectedProgramName; *c && c < g_selectedProgramName + sizeof g_selectedProgramName; ++c)
    if (*c != ' ') data[n++] = u8(*c);
  return n == 4 ? 0 : n;
}

// Code 577 while MDI input is active.
void TakeMdiAsProgram() {
  if (!g_mdiInputActive) return;
  mdi_UseListAsProgram((plat::GetU16(g_fixedScreenHeader + FSH_OPTIONS) & 0x10) != 0);
}

// Code 500.
void PrepareReset() {
  std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  if (sk_IsFamily(0x02)) g_mdiChanged = 1;
  if (sk_IsFamily(0x10) && sk_GetOperatingMode() == 1 && g_edGMenuActive) {
    g_pendingMenu = g_fixedScreenHeader[FSH_MAIN_MENU + 1];
    g_pendingSoftkey = SK_PENDING_MENU;
    g_edGMenuActive = 0;
  }
}

// Codes below 20 act at once.
void ImmediateCode(u16 code, const u8* payload) {
  // Code 1 selects a menu, which families 0x02 and 0x08 map through the display area first. Code 2
  // runs sk_Execute with the first two payload bytes. Other codes below 20 do nothing.
  if (code == 1) {
    u8 menu = payload[0];
    if (sk_IsFamily(0x02 | 0x08)) {
      menu = sk_Execute(SK_DISPLAY_AREA, menu, 0);
      g_menuChangeState = 3;
    } else {
      g_menuChangeState = 1;
    }
    g_pendingMenu = menu;
    g_pendingSoftkey = SK_PENDING_MENU;
  } else if (code == 2) {
    sk_Execute(payload[0], payload[1], 0);
  }
}

// NC stop and reset may use the room kept for them; everything else leaves it.
bool PutCommand(const u8* entry, u16 length, u16 code) {
  const bool urgent = code == MSG_RESET || code == MSG_NC_STOP;
  // A non-urgent entry needs its length plus one byte plus kCmdRoomKept free in the queue, so that
  // a later stop or reset still fits.
  if (!urgent && g_cmdQueue.freeBytes < length + 1 + kCmdRoomKept) return false;
  return util_RingPut(g_cmdQueue, entry, length) == 1;
}

}  // namespace

u8 key_PostPendingValues() {
  u16* v = g_pendingValues;
  bool posted = false;
  const auto post = [&](u16 code, std::initializer_list<u8> data) {
    // The payload is a count byte followed by up to five data bytes.
    u8 payload[8] = {u8(data.size())};
    std::memcpy(payload + 1, data.begin(), data.size());
    key_PostCommand(code, payload);
    posted = true;
  };
  // A missing extra value is sent as 0.
  const auto low = [](u16 x) { return u8(x == kNoValue ? 0 : x); };
  if (v[PV_T] != kNoValue) post(CMD_PLC_T, {u8(v[PV_T]), u8(v[PV_T] >> 8)});
  if (v[PV_H] != kNoValue) post(CMD_PLC_H, {u8(v[PV_H]), u8(v[PV_H] >> 8)});
  if (v[PV_M] != kNoValue) post(CMD_PLC_M, {u8(v[PV_M]), u8(v[PV_M] >> 8), low(v[PV_M_EXTRA])});
  if (v[PV_S] != kNoValue) {
    const ChannelRecord* ch = chn_OperatorChannel();
    // Pending M19, or no pending M while M19 is active, scales the speed by 1000 instead of 10;
    // e.g. S 45 gives 45000 or 450.
    const bool positioning = v[PV_M] == 19 || (v[PV_M] == kNoValue && ch && ch->activeM[0] == 19);
    const i32 speed = i32(v[PV_S]) * (positioning ? 1000 : 10);
    post(CMD_SPINDLE_SPEED, {u8(speed), u8(speed >> 8), u8(speed >> 16), u8(speed >> 24), low(v[PV_S_EXTRA])});
  }
  if (!posted) return 1;
  for (u16& x : g_pendingValues) x = kNoValue;
  g_screenUpdate |= SCRUPD_SELECTOR;
  return 0;
}

bool key_PostCommand(u16 code, const u8* payload) {
  // 1.
  if (code == MSG_RESET) PrepareReset();
  // 2.
  if (code < kFirstQueuedCode) {
    ImmediateCode(code, payload);
    return true;
  }
  u8 selected[4 + sizeof g_selectedProgramName];
  u8 narrowed[kMaxPayload];
  const u8* data = payload + 1;
  // The count byte is capped at 127 data bytes.
  u16 n = payload[0] > kMaxPayload ? kMaxPayload : payload[0];
  // 3.
  if (code == CMD_SELECT_PROGRAM) {
    if (!SelectProgram(payload)) return false;
    if (n == 0) {
      n = SelectedProgramData(selected);
      if (n == 0) return false;
      data = selected;
    }
  }
  // 4. Narrowed in the posted copy: a caller's payload may be read-only.
  const ChannelRecord* ch = chn_OperatorChannel();
  // A reference payload whose first data byte is 7 is narrowed to the channel's axes; e.g. axis
  // mask 0x05 sends 5.
  if (code == CMD_REFERENCE && n > 0 && payload[1] == 7 && ch) {
    std::memcpy(narrowed, payload + 1, n);
    narrowed[0] = u8(7 & ch->md.axisMask());
    data = narrowed;
  }
  // 5.
  if (code == CMD_KEY_NC_START) ed_SaveProgram();
  // 6.
  if (code == CMD_NC_START_CHECKED) TakeMdiAsProgram();
  // 7.
  u8 entry[3 + kMaxPayload + 4 + sizeof g_selectedProgramName];
  // Byte 0 holds g_amsd's pcAddress for the panel channel, or 0 without g_amsd.
  entry[0] = g_amsd ? u8(g_amsd->pcAddress(g_panelChannelIndex)) : 0;
  plat::PutU16(entry + 1, code);
  std::memcpy(entry + 3, data, n);
  // False when the queue lacks room; the entry is then dropped.
  return PutCommand(entry, u16(n + 3), code);
}

u16 key_Dispatch(u16 event) {
  // 1. FIXME: a classroom station's maximised window shifts its drawing
  // origin; the classroom network is not built.
  // 2.
  u8 scan = u8(event >> 8), character = u8(event);
  ChannelRecord* ch = chn_OperatorChannel();
  // Any key acknowledges setting flag 0x01 and redraws the messages.
  if (ch && (ch->settingFlags & 0x01)) {
    ch->settingFlags &= u8(~0x01);
    g_screenUpdate |= SCRUPD_MESSAGES;
  }
  // 3.
  const i32 jogFactor = JogFactor(event);
  // 4.-9.
  u16 walked = event;
  // A character already marked as consumed skips the table; after a match the key has no
  // character, no scan code and no Alt+Esc.
  if (character != kConsumed && WalkKeyTable(event, jogFactor)) {
    character = kConsumed;
    scan = 0;
    walked = 0;
  }
  // 10.
  if (walked == kEventAltEsc) app_CloseMainWindow();
  // An override set while the table was walked restores the original event, so that the key still
  // reaches the input steps.
  if (g_keyTableOverride) {
    g_keyTableOverride = 0;
    scan = u8(event >> 8);
    character = u8(event);
  }
  // 11.
  const bool noCharacter = character == 0 || character == kConsumed || (sk_IsFamily(0x10) && character == 0xFA);
  // Keys without a character map to KEY_SCAN_BASE plus their scan code; e.g. 0x3B00 gives
  // KEY_SCAN_BASE + 0x3B.
  u16 state = (noCharacter && (event >> 8)) ? u16(KEY_SCAN_BASE + scan) : character;
  if (event == 0x011B) state = KEY_ESC;
  // Esc gives up a half-typed access code with its characters.
  if (state == KEY_ESC && g_uiState[kAccessState] == 1) key_LockAccess();
  // Both Insert events, with or without the character '0', switch the insert mode.
  if (event == 0x5200 || event == 0x5230) state = KEY_INSERT_MODE;
  g_keyState = state;
  // 12.
  if (AcceptsInput(state)) key_AcceptInput();
  // 13.
  if (sk_IsFamily(0x02 | 0x08) && g_keyState == KEY_RUBOUT && BlinkSlotsFree()) g_keyState = KEY_BACKSPACE;
  // 14. A key the key table took is no character, also when it came
  // without a scan code.
  if ((g_keyState < KEY_SCAN_BASE || g_keyState == 1127) && character != kConsumed) {
    // Family 0x10 edits the address line and the others g_inputLine, both with limit 79, which
    // key_EditInputLine narrows for the address line.
    key_EditInputLine(sk_IsFamily(0x10) ? g_inputAddress : g_inputLine, 79);
    // A non-empty line restarts the multi-key stepping of key_pump at index 0.
    if (g_inputLine[0]) g_keyCharIndex = 0;
  }
  // 15.
  return g_keyState;
}
