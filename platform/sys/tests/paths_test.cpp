/*
 * Tests HostPath, which turns a drive-letter path into a host path through a per-letter drive map
 * and matches each existing component regardless of case; it also covers IsPathSeparator and the
 * program folder. The fixture builds a temporary tree with names that differ only in case and maps
 * C: and D: onto it, and TearDown resets the map so later tests start clean.
 */
#include "platform/sys/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sys/tests/tempdir.h"

namespace {

using plat::HostPath;
using plat_test::TempDir;
using plat_test::Win;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.MakeDir("Data/Sub");
    tmp.Write("Data/Sub/File.txt", "x");
    tmp.MakeDir("MIX");
    // MIX, mix and Mixed can only sit side by side on a case-sensitive file system, and the table
    // needs all three.
    tmp.MakeDir("mix");
    tmp.MakeDir("Mixed");
    tmp.Write("Mixed/abc.INI", "");
    tmp.Write("Mixed/ABC.ini", "");
    plat::SetDriveMap('C', tmp.path());
    plat::SetDriveMap('d', tmp.path() + "Data");  // no trailing "/"
  }
  void TearDown() override { plat::ResetDriveMap(); }
  TempDir tmp;
};

TEST_F(PathsTest, Table) {
  struct Case {
    const char* in;
    const char* out;  // relative to the temporary folder
  };
  const Case cases[] = {
      {"C:\\data\\sub\\file.txt", "Data/Sub/File.txt"},
      {"C:/DATA/SUB/FILE.TXT", "Data/Sub/File.txt"},
      {"c:\\DATA\\\\SUB\\", "Data/Sub/"},
      {"C:\\Data\\Sub/", "Data/Sub/"},
      {"C:\\data\\NewFile.Txt", "Data/NewFile.Txt"},
      {"C:\\data\\NewDir\\NewFile", "Data/NewDir/NewFile"},
      {"C:\\data\\NewDir\\sub\\", "Data/NewDir/sub/"},
      {"C:\\mix\\x", "mix/x"},                  // exact spelling first
      {"C:\\Mix\\x", "MIX/x"},                  // several match: the first byte-wise
      {"C:\\mixed\\ABC.INI", "Mixed/ABC.ini"},  // neither exact: "ABC.ini" < "abc.INI"
      {"C:\\mixed\\abc.INI", "Mixed/abc.INI"},
      {"C:\\mixed\\Abc.Ini", "Mixed/ABC.ini"},
      {"C:\\", ""},
      {"C:", ""},
      {"C:data", "Data"},
      {"D:\\SUB\\FILE.TXT", "Data/Sub/File.txt"},
      {"d:\\", "Data/"},
      {"C:\\data\\..\\DATA\\sub", "Data/../Data/Sub"},
      {"C:\\.\\data", "./Data"},
  };
  // Existing components take their on-disk spelling; once a component is missing it keeps the
  // given spelling, as do all later ones, and "." and ".." pass through unresolved.
  for (const Case& c : cases) {
    std::string want = tmp.path() + c.out;
    EXPECT_EQ(HostPath(c.in), want) << c.in;
  }
}

TEST_F(PathsTest, EmptyStaysEmpty) { EXPECT_EQ(HostPath(""), ""); }

TEST_F(PathsTest, AbsoluteWithoutDrive) {
  std::string upper = tmp.path();
  // The temporary folder's own name keeps its spelling (it exists exactly).
  EXPECT_EQ(HostPath(Win(upper) + "DATA\\SUB\\FILE.TXT"), tmp.path() + "Data/Sub/File.txt");
  EXPECT_EQ(HostPath("\\"), "/");
  EXPECT_EQ(HostPath("/"), "/");
}

TEST_F(PathsTest, RelativeStaysRelative) {
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // Relative input resolves against the working directory, so the test moves into the temporary
  // folder and moves back at the end.
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  EXPECT_EQ(HostPath("data\\sub\\file.txt"), "Data/Sub/File.txt");
  EXPECT_EQ(HostPath("DATA\\"), "Data/");
  EXPECT_EQ(HostPath("new.txt"), "new.txt");
  EXPECT_EQ(HostPath(".\\data"), "./Data");
  EXPECT_EQ(HostPath("..\\"), "../");
  ASSERT_EQ(::chdir(old), 0);
}

TEST_F(PathsTest, UnmappedDriveIsRoot) {
  EXPECT_EQ(HostPath("E:\\"), "/");
  plat::SetDriveMap('C', "");
  EXPECT_EQ(HostPath("C:\\"), "/");
}

TEST_F(PathsTest, DriveMapFromEnvironment) {
  ::setenv("KMX_DRIVE_MAP", ("x=" + tmp.path() + "Data; Y=/srv/y ;bad;Q=;7=/x").c_str(), 1);
  plat::ResetDriveMap();
  EXPECT_EQ(HostPath("X:\\sub"), tmp.path() + "Data/Sub");
  EXPECT_EQ(HostPath("y:\\a"), "/srv/y/a");
  EXPECT_EQ(HostPath("Q:\\"), "/");
  EXPECT_EQ(HostPath("C:\\"), "/");  // the reset forgot SetDriveMap
  ::unsetenv("KMX_DRIVE_MAP");
  plat::ResetDriveMap();
  EXPECT_EQ(HostPath("X:\\"), "/");
}

TEST_F(PathsTest, SeparatorsAndProgramFolder) {
  EXPECT_TRUE(plat::IsPathSeparator('\\'));
  EXPECT_TRUE(plat::IsPathSeparator('/'));
  EXPECT_FALSE(plat::IsPathSeparator(':'));
  std::string real = plat::ProgramFolder();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(real + "plat_sys_tests"));
  // SetProgramFolder adds the missing '/', and an empty argument brings back the folder of the
  // running test binary.
  plat::SetProgramFolder("/opt/kmx");
  EXPECT_EQ(plat::ProgramFolder(), "/opt/kmx/");
  plat::SetProgramFolder("");
  EXPECT_EQ(plat::ProgramFolder(), real);
}

}  // namespace
