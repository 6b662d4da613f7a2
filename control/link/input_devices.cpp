/*
 * Opens, reads and recovers the one configured extra input device and feeds its keys into
 * g_keyQueue. Opening resets g_inputDevice, loads the key file, then claims a COM port, a USB
 * handle, a bus address or the digitizer by type. While s_atStart is set every opening failure
 * quits the program; kbd_PollInputDevice clears it before a reopen, so later failures only close
 * the device and schedule another try 3 s on. Link errors and a silent keyboard mark the link down
 * and request that reopen, which the poll carries out before it reads the device again.
 */
#include "control/link/input_devices.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "control/link/digitizer.h"
#include "control/link/link_traces.h"
#include "control/link/machine_keyboard.h"
#include "control/link/serial_port.h"
#include "control/link/usb_keyboard.h"
#include "control/operator/control_definitions.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/shutdown.h"
#include "control/screen/screen_seams.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

KeyDefinitions g_keyDefinitions;
// Same values as kbd_ResetForTest restores: no port, link down, no device type configured.
InputDeviceState g_inputDevice = {-1, 0, KBD_LINK_DOWN, 0, 0, 0, 0, 0, DEVICE_NONE};

namespace {

constexpr u32 kReopenIntervalMs = 3000;
constexpr u16 kCmdKeyboardRestart = 578;
constexpr u16 kMsgReset = 500;
constexpr u16 kKeyboardPresent = 0x400;
constexpr u8 kInReset = 0x02;
// The file header holds extentX, extentY, the key count and the area count; the key entries start
// at offset 128 and the 4-byte areas follow them.
constexpr u32 kDigposHeader = 6, kDigposKeysAt = 128, kKeyEntrySize = 8, kAreaSize = 4;

bool isComKeyboard(u8 type) { return type >= DEVICE_COM1_KEYBOARD && type < DEVICE_USB_KEYBOARD; }
bool isKeyboard(u8 type) { return type <= DEVICE_USB_KEYBOARD; }
bool isDigitizer(u8 type) { return type >= DEVICE_COM1_DIGITIZER && type < DEVICE_COM1_DIGITIZER + 4; }
ChannelRecord* panelChannel() { return g_channelTable[g_panelChannelIndex]; }

// "COMn" of a COM keyboard or digitizer type.
std::string portName(u8 port) { return "COM" + std::to_string(port); }

// Posts an internal command of channel 0 into g_cmdQueue.
void postCommand(u16 code, const u8* data, u16 length) {
  // Entry layout: byte 0 is 250, the PC side of channel 0, then the u16 code, then at most 4 data
  // bytes; longer data is cut to 4.
  u8 entry[3 + 4] = {250};
  plat::PutU16(entry + 1, code);
  for (u16 i = 0; i < length && i < 4; ++i) entry[3 + i] = data[i];
  (void)util_RingPut(g_cmdQueue, entry, static_cast<u16>(3 + length));
}

// The failure of an opening: fatal at start-up; while running the device
// stays closed and the poll tries again 3 s later.
bool s_atStart = true;
// Returns only when not at start-up, always with false, so callers can return its result as their
// failure.
bool openFailed(u32 text, const std::string& context) {
  if (s_atStart) app_QuitWithError(text, context.c_str());
  return false;
}

// On any read error g_keyDefinitions is left untouched; only full success replaces it and sets
// both loaded bits.
bool readKeyDefinitions() {
  const std::string path = std::string(g_projectDir ? g_projectDir : "") + "_DIGPOS.DAT";
  const int file = plat::lopen(path.c_str(), plat::OF_READ);
  u8 header[kDigposHeader];
  if (file < 0) return openFailed(TEXT_DIGPOS_MISSING, "_DIGPOS.DAT");
  bool ok = plat::lread(file, header, kDigposHeader) == static_cast<i32>(kDigposHeader);
  KeyDefinitions defs{};
  if (ok) {
    defs.extentX = plat::GetU16(header);
    defs.extentY = plat::GetU16(header + 2);
    // Example: 10 keys and 2 areas need 10*8 + 2*4 = 88 bytes, read in one call.
    std::vector<u8> bytes(kKeyEntrySize * header[4] + kAreaSize * header[5]);
    ok = plat::llseek(file, kDigposKeysAt, 0) == static_cast<i32>(kDigposKeysAt) &&
         plat::lread(file, bytes.data(), static_cast<u32>(bytes.size())) == static_cast<i32>(bytes.size());
    for (u32 i = 0; ok && i < header[4]; ++i) {
      const u8* e = bytes.data() + kKeyEntrySize * i;
      // Byte 7 of each 8-byte entry is not read.
      defs.keys.push_back({plat::GetU16(e), plat::GetU16(e + 2), plat::GetU16(e + 4), e[6]});
    }
    for (u32 i = 0; ok && i < header[5]; ++i) {
      const u8* a = bytes.data() + kKeyEntrySize * header[4] + kAreaSize * i;
      defs.areas.push_back({plat::GetU16(a), plat::GetU16(a + 2)});
    }
  }
  plat::lclose(file);
  if (!ok) return openFailed(TEXT_DIGPOS_MISSING, "_DIGPOS.DAT");
  g_keyDefinitions = std::move(defs);
  g_inputDevice.openBits |= INPUT_KEYS_LOADED | INPUT_AREAS_LOADED;
  return true;
}

// Adds the keyboard's address to the modules that must answer at bus start.
bool addBusKeyboard() {
  u32 i = 0;
  // The required-module list ends at the first 255; finding the keyboard already there changes
  // nothing.
  while (i < amsd::kRequiredModulesSize && g_amsd->requiredModules(i) != 255) {
    if (g_amsd->requiredModules(i) == KEYBOARD_BUS_ADDRESS) return true;
    ++i;
  }
  if (i == amsd::kRequiredModulesSize) return openFailed(TEXT_BUS_MODULES_FULL, "");
  // The address takes the terminator's place and a new terminator is written behind it.
  g_amsd->SetB(amsd::B_requiredModules + i, KEYBOARD_BUS_ADDRESS);
  g_amsd->SetB(amsd::B_requiredModules + i + 1, 255);
  return true;
}

bool openComKeyboard(u8 port) {
  // Keyboard types 1-4 equal the COM port numbers, so the owner slot is port - 1; the port is
  // claimed before opening and freed again if opening fails.
  if (g_comOwner[port - 1] != COM_OWNER_FREE) return openFailed(TEXT_KEYBOARD_PORT_OWNED, portName(port));
  g_comOwner[port - 1] = COM_OWNER_INPUT_DEVICE;
  // New-generation keyboards talk with even parity, older ones with none.
  const u16 parity = g_keyboardNewGeneration ? COM_PARITY_EVEN : COM_PARITY_NONE;
  g_inputDevice.port = com_OpenPort(port, 9600, 8, COM_STOP_ONE, parity, 4096, 128, 0, 0, COM_HANDSHAKE_HARDWARE);
  if (g_inputDevice.port < 0) {
    g_comOwner[port - 1] = COM_OWNER_FREE;
    return openFailed(TEXT_PORT_NOT_OPENED, portName(port));
  }
  return true;
}

// Steps 1-4 of the opening; false when it failed.
bool openDevice() {
  // 1.
  const u8 type = g_inputDeviceType;
  // Clearing reopenRequest here means a failed reopen in the poll must request again, which
  // restarts the 3 s wait.
  g_inputDevice.port = -1;
  g_inputDevice.openBits = 0;
  g_inputDevice.linkState = KBD_LINK_DOWN;
  g_inputDevice.errorDetail = 0;
  g_inputDevice.reopenRequest = 0;
  g_inputDevice.specialKeyPair = 0;
  dig_ResetState();
  dio_ClearComErrorFlag();
  if (type == DEVICE_NONE) return true;
  // 2.
  util_RingClear(g_keyQueue);
  // The key file is required for every device type, keyboards as well as digitizers.
  if (!readKeyDefinitions()) return false;
  // 3.
  if (type == DEVICE_BUS_KEYBOARD) {
    if (!addBusKeyboard()) return false;
    g_keyboardState = 1;
  } else if (isComKeyboard(type)) {
    if (!openComKeyboard(type)) return false;
  } else if (type == DEVICE_USB_KEYBOARD) {
    g_inputDevice.port = kbd_OpenUsbKeyboard(10, 4096);
    if (g_inputDevice.port < 0) return openFailed(TEXT_USB_KEYBOARD, "USB");
  } else if (!dig_Open(s_atStart)) {
    return false;
  }
  // A bus keyboard keeps port -1, so this bit stays clear and the poll never reads it here.
  if (g_inputDevice.port >= 0) g_inputDevice.openBits |= INPUT_PORT_OPEN;
  // 4. Only at start-up: a reopen keeps the trace, which shows what led to it.
  if (s_atStart && isKeyboard(type) && type != DEVICE_BUS_KEYBOARD && g_keyboardNewGeneration && g_keyboardTraceOn)
    kbd_OpenKeyboardTrace();
  return true;
}

void closePort(u8 type) {
  if (isComKeyboard(type)) {
    if (g_keyboardNewGeneration) {
      kbd_SendStopFrame();
    } else {
      // What is still waiting goes to the bus trace as the rest of a frame.
      u8 rest[1 + 99 + 1];
      // Up to 99 waiting bytes are read behind a length byte so the trace sees them as one frame.
      const int n = com_Read(rest + 1, 99, g_inputDevice.port, COM_FILTER_NONE);
      rest[0] = static_cast<u8>(n);
      if (n > 0) trace_WriteBusFrame(rest, 2);
    }
    com_ClosePort(g_inputDevice.port);
    g_comOwner[type - DEVICE_COM1_KEYBOARD] = COM_OWNER_FREE;
  } else if (type == DEVICE_USB_KEYBOARD) {
    kbd_SendStopFrame();
    kbd_CloseUsbKeyboard(g_inputDevice.port);
  } else if (isDigitizer(type)) {
    dig_Close();
    g_comOwner[type - DEVICE_COM1_DIGITIZER] = COM_OWNER_FREE;
  }
}

// Closes the device but not its trace.
void closeDevice() {
  const u8 type = g_inputDeviceType;
  if (g_inputDevice.openBits & INPUT_PORT_OPEN) closePort(type);
  g_keyDefinitions = KeyDefinitions{};
  g_inputDevice.port = -1;
  g_inputDevice.openBits = 0;
  // Setting DEVICE_NONE makes every later type check see no device; callers that reopen put the
  // type back.
  g_inputDeviceType = DEVICE_NONE;
}

// Closes the device for its reopen; the type is kept.
void closeKeepingType() {
  const u8 type = g_inputDeviceType;
  closeDevice();
  g_inputDeviceType = type;
}

}  // namespace

void kbd_SetInputDeviceType(u8 type) {
  const bool known = isKeyboard(type) || isDigitizer(type);
  g_inputDeviceType = known ? type : DEVICE_NONE;
  g_inputDevice.configuredType = g_inputDeviceType;
  if (!isKeyboard(g_inputDeviceType)) return;
  // Bit 0x10 of g_controlFlags stops the keyboard-present bit being set.
  if (!(g_controlFlags & 0x10) && panelChannel()) panelChannel()->controlFlags |= kKeyboardPresent;
  if (g_inputDeviceType == DEVICE_BUS_KEYBOARD) g_saveAtEnter = 1;
}

void kbd_ClearKeyboardPresentBit() {
  if (isKeyboard(g_inputDevice.configuredType) && panelChannel())
    panelChannel()->controlFlags &= static_cast<u16>(~kKeyboardPresent);
}

void kbd_OpenInputDevice() {
  // Start-up openings are fatal on failure; the result is ignored because a failure does not
  // return.
  s_atStart = true;
  (void)openDevice();
}

void kbd_CloseInputDevice() {
  closeDevice();
  kbd_CloseKeyboardTrace();
}

void kbd_PollInputDevice() {
  // 1. Reopen a lost device, every 3 s while it stays away.
  const u32 now = plat::GetTickCount();
  // Unsigned subtraction keeps the 3 s test right when the tick count wraps.
  if (g_inputDevice.reopenRequest && g_inputDevice.linkState == KBD_LINK_DOWN &&
      now - g_inputDevice.reopenTick >= kReopenIntervalMs) {
    closeDevice();
    // closeDevice left DEVICE_NONE, so the configured type is put back before opening.
    g_inputDeviceType = g_inputDevice.configuredType;
    s_atStart = false;
    const bool opened = openDevice();
    if (!opened) {
      closeKeepingType();
      kbd_RequestReopen();
      return;
    }
    if (kbd_IsKeyboardDevice()) kbd_RestartKeyboard();
  }
  // 2. A device waiting for its reopen is not read: it would only repeat
  // its error every cycle.
  if (g_inputDevice.reopenRequest || !(g_inputDevice.openBits & INPUT_PORT_OPEN)) return;
  const u8 type = g_inputDeviceType;
  // Types 1 to 5 are COM and USB keyboards; a bus keyboard, type 0, is not polled here.
  if (type >= DEVICE_COM1_KEYBOARD && type <= DEVICE_USB_KEYBOARD) {
    kbd_PollMachineKeyboard();
  } else if (isDigitizer(type)) {
    if (dig_ReadPackets() > 0) dig_HandleButtons();
  }
}

void kbd_QueueKey(u16 event) {
  u8 bytes[2];
  plat::PutU16(bytes, event);
  // A press that does not fit is simply dropped; only a release goes on to the rebuild below.
  if (util_RingPut(g_keyQueue, bytes, sizeof bytes) || !(event & KEY_RELEASED)) return;
  // A release that does not fit: the newest press still waiting goes.
  std::vector<u16> waiting;
  for (u8 entry[RING_MAX_PAYLOAD]; util_RingGet(g_keyQueue, entry) == 2;) waiting.push_back(plat::GetU16(entry));
  auto press = std::find_if(waiting.rbegin(), waiting.rend(), [](u16 e) { return !(e & KEY_RELEASED); });
  const bool ownPress = press != waiting.rend() && *press == (event & ~KEY_RELEASED);
  // Example: queue [A down, B down] and A up does not fit: B down is the newest press and not A's,
  // so it goes and A up is appended, giving [A down, A up]. Had the newest press been A down, both
  // it and the release are dropped.
  if (press != waiting.rend()) waiting.erase(std::next(press).base());
  if (!ownPress) waiting.push_back(event);
  for (u16 e : waiting) {
    plat::PutU16(bytes, e);
    (void)util_RingPut(g_keyQueue, bytes, sizeof bytes);
  }
}

u8 kbd_MapSpecialKey(u16* event) {
  struct Special {
    u16 code;
    u16 replacement;
  };
  static constexpr Special kSpecial[] = {
      {0x70FF, 0xE02F}, {0x71FF, 0x9500}, {0x72FF, 0x9600}, {0x73FF, 0x8E00}, {0x74FF, 0x8F00},
      {0x75FF, 0x9000}, {0x76FF, 0x5200}, {0x77FF, 0x372A}, {0x78FF, 0x5300}, {0x79FF, 0xE00D},
  };
  constexpr u16 kEndProgram = 0x0100;
  const bool released = *event & KEY_RELEASED;
  const u16 code = *event & ~KEY_RELEASED;
  // Codes outside the table pass unchanged and return 1.
  const Special* s = std::find_if(std::begin(kSpecial), std::end(kSpecial), [code](const Special& k) { return k.code == code; });
  if (s == std::end(kSpecial)) return 1;
  u16 replacement = s->replacement;
  // Holding both keys of the pair ends the program (machine keyboards only).
  const u8 own = code == 0x70FF ? 0x01 : code == 0x76FF ? 0x02 : 0;
  if (own && kbd_IsKeyboardDevice()) {
    const u8 other = own ^ 0x03;
    if (released)
      g_inputDevice.specialKeyPair &= static_cast<u8>(~own);
    else
      g_inputDevice.specialKeyPair |= own;
    if (g_inputDevice.specialKeyPair & other) replacement = kEndProgram;
  }
  *event = static_cast<u16>(replacement | (released ? KEY_RELEASED : 0));
  // A release is rewritten but returns 0, so only presses are reported as queued.
  return released ? 0 : 1;
}

void kbd_RequestRestart() {
  if (kbd_IsKeyboardDevice()) postCommand(kCmdKeyboardRestart, nullptr, 0);
}

u8 kbd_IsKeyboardDevice() { return isKeyboard(g_inputDeviceType) ? 1 : 0; }

void kbd_SetErrorDetail(u32 detail) { g_inputDevice.errorDetail = detail; }
u32 kbd_GetErrorDetail() { return g_inputDevice.errorDetail; }

void kbd_RequestReopen() {
  g_inputDevice.linkState = KBD_LINK_DOWN;
  // A request already pending keeps its tick, so the 3 s wait runs from the first request; only
  // the link state is forced down again.
  if (g_inputDevice.reopenRequest) return;
  g_inputDevice.reopenRequest = 1;
  g_inputDevice.reopenTick = plat::GetTickCount();
}

void kbd_ReportLinkError(u16 alarm, u32 detail) {
  // Keys already queued from the failing link are dropped.
  util_RingClear(g_keyQueue);
  kbd_SetErrorDetail(detail);
  ++g_inputDevice.errorCount;
  alm_RaiseSystemAlarm(alarm, g_panelChannelIndex);
  g_inputDevice.linkState = KBD_LINK_DOWN;
  // A bus keyboard is never reopened by the poll; it only has its link marked down.
  if (isKeyboard(g_inputDeviceType) && g_inputDeviceType != DEVICE_BUS_KEYBOARD) kbd_RequestReopen();
}

void kbd_ReportKeyboardSilent(u32 message) {
  alm_SetMessage(message);
  const u8 type = g_inputDeviceType;
  // The device is closed at once; for keyboards other than the bus keyboard the poll reopens it 3
  // s after the request below.
  closeKeepingType();
  ++g_inputDevice.errorCount;
  g_inputDevice.linkState = KBD_LINK_DOWN;
  if (isKeyboard(type) && type != DEVICE_BUS_KEYBOARD) kbd_RequestReopen();
  const ChannelRecord* ch = panelChannel();
  const u8 mode = 0;
  // Message 500 with mode 0 goes to the panel channel unless its state already shows it in reset.
  if (ch && !(ch->stateBits & kInReset)) postCommand(kMsgReset, &mode, 1);
}

void kbd_ResetForTest() {
  kbd_CloseInputDevice();
  g_inputDevice = {-1, 0, KBD_LINK_DOWN, 0, 0, 0, 0, 0, DEVICE_NONE};
  // Restores start-up behaviour, so opening failures in a test are fatal again.
  s_atStart = true;
  kbd_ResetKeyboardProtocolForTest();
  dig_ResetState();
}
