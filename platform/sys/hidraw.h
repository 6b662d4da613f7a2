// USB HID devices through the kernel's hidraw interface. Implements: finding
// the first /dev/hidraw* device with a given vendor and product id, opening
// it exclusively and non-blocking, reading one input report at a time (the
// kernel queues reports in arrival order) and sending output reports.
// Does not implement: feature reports, numbered reports, hot-plug events.
#pragma once
#include <string>

#include "platform/sys/types.h"

namespace plat {

class HidDevice {
 public:
  HidDevice() = default;
  ~HidDevice() { Close(); }
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  // Opens the first device with these ids under `folder` (the hidraw nodes
  // "hidraw*"); false when none is there or it cannot be opened.
  [[nodiscard]] bool Open(u16 vendor, u16 product, const std::string& folder = "/dev/");
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // One input report, at most `size` bytes: its length, 0 when none is
  // waiting, -1 when the device failed (unplugged).
  i32 ReadReport(u8* report, u32 size);
  // Sends an output report (report number 0); bytes sent or -1.
  i32 WriteReport(const u8* report, u32 size);

 private:
  int fd_ = -1;
};

}  // namespace plat
