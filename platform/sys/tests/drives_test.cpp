/*
 * Checks that mount table text becomes drive roots classified by filesystem type and removability,
 * and that the live listing is not empty.
 */
#include "platform/sys/drives.h"

#include <gtest/gtest.h>

namespace {

TEST(Drives, MountsBecomeDrivesByKind) {
  // The "\040" in the mount point is the mount table's octal escape for a space, which must be
  // decoded. The final line has too few fields and yields no drive.
  const std::string table =
      "proc /proc proc rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "//host/share /mnt/smb cifs rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "short\n";
  // Only /dev/sdb1 counts as removable, so the vfat mount becomes kRemovable while the ext4 root
  // stays kFixed.
  auto removable = [](const std::string& device) { return device == "/dev/sdb1"; };
  std::vector<plat::DriveRoot> drives = plat::ParseMounts(table, removable);
  struct Expected {
    const char* root;
    plat::DriveKind kind;
  } expected[] = {
      {"/proc", plat::DriveKind::kNone},        {"/", plat::DriveKind::kFixed},
      {"/media/usb stick", plat::DriveKind::kRemovable}, {"/media/cdrom", plat::DriveKind::kCdRom},
      {"/mnt/nfs", plat::DriveKind::kRemote},   {"/mnt/smb", plat::DriveKind::kRemote},
      {"/tmp", plat::DriveKind::kNone},
  };
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].root, expected[i].root);
    EXPECT_EQ(drives[i].kind, expected[i].kind) << expected[i].root;
  }
  // A udf filesystem still classifies as a CD-ROM even with the third argument true.
  EXPECT_EQ(plat::ClassifyMount("/dev/sr1", "udf", true), plat::DriveKind::kCdRom);
  // This process sees at least its root.
  EXPECT_FALSE(plat::ListDriveRoots().empty());
}

}  // namespace
