/*
 * Tests of SharedMemory. Create makes a new zero-filled file that only its owner may read and maps
 * it, Open maps an existing one, and both views see the same bytes. The Le16 and Le32 helpers
 * store the least significant byte first, so 0x3C5A lands as 5A then 3C.
 */
#include "platform/sys/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/sys/tests/tempdir.h"

namespace {

TEST(SharedMemory, CreateMapsZeroedOwnerOnlyFileThatOpenSharesByteForByte) {
  plat_test::TempDir dir;
  std::string path = dir / "window";
  plat::SharedMemory a, b;
  ASSERT_TRUE(a.Create(path, 2048));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(a.Data()[2047], 0);
  ASSERT_TRUE(b.Open(path, 2048));
  plat::SharedStoreLe16(a.Data() + 0x740, 0x3C5A);
  EXPECT_EQ(b.Data()[0x740], 0x5A);
  EXPECT_EQ(b.Data()[0x741], 0x3C);
  EXPECT_EQ(plat::SharedLoadLe16(b.Data() + 0x740), 0x3C5A);
  plat::SharedStoreLe32(b.Data() + 0x280, 0x01020304);
  EXPECT_EQ(a.Data()[0x280], 4);
  EXPECT_EQ(plat::SharedLoadLe32(a.Data() + 0x280), 0x01020304u);
}

TEST(SharedMemory, RefusesExistingFilesOfWrongSizeModeOrKind) {
  plat_test::TempDir dir;
  plat::SharedMemory m;
  EXPECT_FALSE(m.Open(dir / "missing", 2048));
  ASSERT_TRUE(m.Create(dir / "window", 2048));
  m.Close();
  EXPECT_FALSE(m.Create(dir / "window", 2048)) << "an existing file is never taken over by Create";
  EXPECT_FALSE(m.Open(dir / "window", 1024)) << "size must match";
  ASSERT_EQ(chmod((dir / "window").c_str(), 0644), 0);
  EXPECT_FALSE(m.Open(dir / "window", 2048)) << "others may read it";
  EXPECT_FALSE(m.Open(dir.path(), 2048)) << "a folder";
  // The link is made while the target is 0644, and the target is reset to 0600 before the link is
  // tried. Being a link is then the only reason to refuse it, and the last Open shows the target
  // itself passes.
  ASSERT_EQ(symlink((dir / "window").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(chmod((dir / "window").c_str(), 0600), 0);
  EXPECT_FALSE(m.Open(dir / "link", 2048)) << "a symbolic link";
  EXPECT_TRUE(m.Open(dir / "window", 2048));
}

}  // namespace
