/*
 * Implements the USB keyboard calls over a replaceable UsbKeyboardBackend, which by default is a
 * hidraw device found by vendor and product id. The ids are set directly or parsed from
 * "vvvv:pppp" text, and opening refuses ids that are both zero. g_usbOpen gates the other calls,
 * so read and write return 0 and close does nothing while the keyboard is closed. Reads go through
 * an 8-byte local report and copy at most the caller's length. The handle arguments are ignored,
 * and the only handle handed out is 1.
 */
#include "control/link/usb_keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sys/hidraw.h"

// Set by a successful open and cleared by close; read and write return 0 while it is 0.
u8 g_usbOpen = 0;

namespace {

class HidrawBackend final : public UsbKeyboardBackend {
 public:
  bool Open(u16 vendor, u16 product) override { return device_.Open(vendor, product); }
  void Close() override { device_.Close(); }
  i32 Read(u8* report, u32 size) override { return device_.ReadReport(report, size); }
  i32 Write(const u8* report, u32 size) override { return device_.WriteReport(report, size); }

 private:
  plat::HidDevice device_;
};

constexpr i32 kHandle = 1;

HidrawBackend s_hidraw;
// kbd_SetUsbBackend replaces this pointer, and kbd_ResetUsbForTest points it back at s_hidraw.
UsbKeyboardBackend* s_backend = &s_hidraw;
u16 s_vendor = 0;
u16 s_product = 0;

}  // namespace

void kbd_SetUsbBackend(UsbKeyboardBackend* backend) { s_backend = backend ? backend : &s_hidraw; }

void kbd_SetUsbKeyboardIds(u16 vendor, u16 product) {
  s_vendor = vendor;
  s_product = product;
}

bool kbd_ParseUsbKeyboardIds(const char* text) {
  unsigned vendor = 0, product = 0;
  int end = 0;
  // Each %4x takes one to four hex digits, and %n records where parsing stopped. Requiring a
  // terminator there rejects trailing text; "12345:1" fails because the fifth digit stands where
  // ':' must be. On failure the stored ids stay unchanged.
  if (std::sscanf(text, "%4x:%4x%n", &vendor, &product, &end) != 2 || text[end] != 0) return false;
  kbd_SetUsbKeyboardIds(static_cast<u16>(vendor), static_cast<u16>(product));
  return true;
}

i32 kbd_OpenUsbKeyboard(u32, u32) {
  // A failed backend open leaves g_usbOpen as it was and returns -1.
  if ((s_vendor == 0 && s_product == 0) || !s_backend->Open(s_vendor, s_product)) return -1;
  g_usbOpen = 1;
  return kHandle;
}

void kbd_CloseUsbKeyboard(i32) {
  // The backend is closed only when it was opened, but the flag is cleared in every case.
  if (g_usbOpen) s_backend->Close();
  g_usbOpen = 0;
}

i32 kbd_ReadUsbReport(u8* buffer, u16 length, i32) {
  if (!g_usbOpen) return 0;
  u8 report[USB_REPORT_SIZE];
  const i32 n = s_backend->Read(report, sizeof report);
  // A 0 (no report) or -1 (failure) from the backend passes through unchanged. Otherwise the
  // result is the smaller of n and length; for example, an 8-byte report read with length 4 copies
  // and returns 4.
  if (n <= 0) return n;
  std::memcpy(buffer, report, std::min<u32>(length, static_cast<u32>(n)));
  return n < length ? n : length;
}

i32 kbd_WriteUsbReport(const u8* report, u16 length, i32) {
  if (!g_usbOpen) return 0;
  return s_backend->Write(report, length);
}

void kbd_ResetUsbForTest() {
  // The keyboard is closed first so the flag is clear before the backend and ids are reset.
  kbd_CloseUsbKeyboard(kHandle);
  s_backend = &s_hidraw;
  s_vendor = s_product = 0;
}
