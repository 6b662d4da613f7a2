// The machine keyboard on USB (device type 5): the 4-byte frames of the new
// protocol travel at the start of 8-byte reports. On Linux the keyboard is
// reached as a HID device through hidraw (docs/ports.md says why), found by
// the vendor and product ids of KAMEX32.INI [Devices] UsbKeyboard. The
// backend is a seam: tests put a fake keyboard in its place.
//
// The original kept a ring of 10 overlapped reads pending in its driver; the
// kernel's hidraw queue does that here, so reports still arrive one per read
// in the order the keyboard sent them.
#pragma once
#include "platform/sys/types.h"

constexpr u32 USB_REPORT_SIZE = 8;

class UsbKeyboardBackend {
 public:
  virtual ~UsbKeyboardBackend() = default;
  [[nodiscard]] virtual bool Open(u16 vendor, u16 product) = 0;
  virtual void Close() = 0;
  // One completed report: its length, 0 when none, -1 on a failure.
  virtual i32 Read(u8* report, u32 size) = 0;
  // Bytes taken, -1 on a failure.
  virtual i32 Write(const u8* report, u32 size) = 0;
};

// nullptr restores the hidraw backend.
void kbd_SetUsbBackend(UsbKeyboardBackend* backend);
// The keyboard's USB ids (0 and 0: not configured, nothing opens).
void kbd_SetUsbKeyboardIds(u16 vendor, u16 product);
// Parses "vvvv:pppp" (hex); false and nothing set for anything else.
bool kbd_ParseUsbKeyboardIds(const char* text);

extern u8 g_usbOpen;

// Handle (1) or -1. `slots` and `transferSize` are the original's driver
// settings; the kernel queue stands in for them.
[[nodiscard]] i32 kbd_OpenUsbKeyboard(u32 slots, u32 transferSize);
void kbd_CloseUsbKeyboard(i32 handle);
// Bytes of a completed report copied (at most `length`), 0 when none has
// completed or the keyboard is closed, -1 on a failure.
[[nodiscard]] i32 kbd_ReadUsbReport(u8* buffer, u16 length, i32 handle);
// Bytes the device took, -1 on failure, 0 while closed.
i32 kbd_WriteUsbReport(const u8* report, u16 length, i32 handle);

void kbd_ResetUsbForTest();
