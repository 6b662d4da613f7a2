// The control's one extra input device besides the PC keyboard: a machine
// keyboard (on the module bus, a COM port or USB) or a digitizer tablet (on a
// COM port), chosen once at start-up (g_inputDeviceType). This file opens,
// polls, closes and reopens that device, reads the key definitions
// "_DIGPOS.DAT", maps the machine keyboard's special keys and is the entry
// (kbd_QueueKey) through which every device key and mouse-area key reaches
// the key pump. The protocols are in machine_keyboard.h, digitizer.h and
// usb_keyboard.h.
#pragma once
#include <vector>

#include "platform/sys/types.h"

// g_inputDeviceType values (app_globals.h holds the variable).
constexpr u8 DEVICE_BUS_KEYBOARD = 0;
constexpr u8 DEVICE_COM1_KEYBOARD = 1;  // 1-4: COM1-COM4
constexpr u8 DEVICE_USB_KEYBOARD = 5;
constexpr u8 DEVICE_COM1_DIGITIZER = 6;  // 6-9: COM1-COM4
constexpr u8 DEVICE_NONE = 255;

constexpr u16 KEY_RELEASED = 0x8000;  // bit of a key event: the key went up
constexpr u8 KEYBOARD_BUS_ADDRESS = 32;

// Fatal start-up texts of the input devices.
constexpr u32 TEXT_DIGPOS_MISSING = 4;
constexpr u32 TEXT_DIGPOS_MEMORY = 6;
constexpr u32 TEXT_BUS_MODULES_FULL = 71;
constexpr u32 TEXT_USB_KEYBOARD = 72;
constexpr u32 TEXT_DIGITIZER_PORT_OWNED = 73;
constexpr u32 TEXT_KEYBOARD_PORT_OWNED = 74;
constexpr u32 TEXT_PORT_NOT_OPENED = 75;

constexpr u16 ALARM_KEYBOARD = 29;        // system alarm of every keyboard link error
constexpr u32 MSG_KEYBOARD_SILENT = 68;   // operator message: no answer to a restart

// Open bits.
constexpr u8 INPUT_PORT_OPEN = 0x01;
constexpr u8 INPUT_KEYS_LOADED = 0x02;
constexpr u8 INPUT_AREAS_LOADED = 0x04;

// Link states of a machine keyboard.
constexpr u8 KBD_LINK_DOWN = 0;
constexpr u8 KBD_LINK_RUNNING = 1;
constexpr u8 KBD_LINK_RESTARTED = 2;  // waiting for the keyboard's first answer

// One key of "_DIGPOS.DAT" (8 bytes in the file).
struct KeyEntry {
  u16 xField;  // bits 0-11 left edge, 12-15 area index bits 0-3
  u16 yField;  // bits 0-11 top edge, 12-14 area index bits 4-6, 15 the download flag
  u16 keyCode;
  u8 keyNumber;  // of the machine keyboard
};
struct AreaSize {
  u16 width;
  u16 height;
};
// "_DIGPOS.DAT": extents in file units, the keys in file order, the areas.
struct KeyDefinitions {
  u16 extentX;
  u16 extentY;
  std::vector<KeyEntry> keys;
  std::vector<AreaSize> areas;
};
extern KeyDefinitions g_keyDefinitions;

struct InputDeviceState {
  i32 port;  // COM or USB handle, -1 none
  u8 openBits;
  u8 linkState;
  u32 errorDetail;  // of the last keyboard error (the error log names it)
  u32 errorCount;   // reset at the keyboard's first good answer
  u32 reopenRequest;
  u32 reopenTick;
  u8 specialKeyPair;  // bit 0 while 0x70FF is down, bit 1 while 0x76FF is down
  u8 configuredType;  // the type to restore when reopening
};
extern InputDeviceState g_inputDevice;

// Start-up: stores the type (anything unknown becomes DEVICE_NONE) and, for a
// machine keyboard, sets the keyboard-present bit of the operator channel.
void kbd_SetInputDeviceType(u8 type);
void kbd_ClearKeyboardPresentBit();
// Start-up: opening failures are fatal (the texts above with the file or port
// name). kbd_CloseInputDevice: exit; it also frees the key definitions.
void kbd_OpenInputDevice();
void kbd_CloseInputDevice();
// Once per control cycle, before the key pump: reopens a lost device every
// 3 s (a failure then is no longer fatal: the device stays closed and the
// next try comes 3 s later), then reads the device.
void kbd_PollInputDevice();

// Appends the event to g_keyQueue. A full queue drops a press; a release
// takes the place of the newest press still waiting (and when that press is
// its own key's, both go), so that no key stays down for the operator.
void kbd_QueueKey(u16 event);
// Replaces the machine keyboard's special keys; 1 when the event is queued.
u8 kbd_MapSpecialKey(u16* event);
// Internal command 578 into g_cmdQueue, for a machine keyboard.
void kbd_RequestRestart();
u8 kbd_IsKeyboardDevice();
void kbd_SetErrorDetail(u32 detail);
u32 kbd_GetErrorDetail();

// Error reactions of a machine keyboard link.
void kbd_ReportLinkError(u16 alarm, u32 detail);
void kbd_ReportKeyboardSilent(u32 message);
// A device lost while running (the digitizer's port went away): closed, the
// reopen every 3 s requested.
void kbd_RequestReopen();

// Tests: every input-device record back to its start state, the device closed.
void kbd_ResetForTest();
