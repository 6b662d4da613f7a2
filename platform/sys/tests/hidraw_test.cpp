/*
 * Checks that HidDevice::Open fails on an empty folder, on a plain file named hidraw0 and on a
 * missing folder, and that the unopened device then returns -1 from ReadReport and WriteReport.
 */
#include "platform/sys/hidraw.h"

#include <gtest/gtest.h>

#include "platform/sys/tests/tempdir.h"

namespace {

TEST(HidDevice, OnlyHidrawNodesWithTheIdsOpen) {
  plat_test::TempDir dir;
  plat::HidDevice device;
  EXPECT_FALSE(device.Open(0x04D8, 0xF00E, dir.path())) << "no nodes";
  dir.Write("hidraw0", "not a device");
  EXPECT_FALSE(device.Open(0x04D8, 0xF00E, dir.path())) << "a file without device information";
  EXPECT_FALSE(device.Open(0x04D8, 0xF00E, dir / "missing/"));
  EXPECT_FALSE(device.IsOpen());
  u8 report[8] = {};
  EXPECT_EQ(device.ReadReport(report, sizeof report), -1);
  EXPECT_EQ(device.WriteReport(report, sizeof report), -1);
}

}  // namespace
