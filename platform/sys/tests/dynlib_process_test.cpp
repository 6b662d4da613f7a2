/*
 * Tests library name mapping and loading through the program folder and drive map. It also tests
 * starting and waiting on processes: arguments pass without a shell, exit codes and signal deaths
 * are reported, and descriptors are not inherited. Each fixture sets the program folder and drive
 * map in SetUp and clears them in TearDown, so no mapping leaks into other tests.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sys/dynlib.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/tests/tempdir.h"

namespace {

using plat_test::TempDir;

// A trailing ".DLL" in any case becomes "lib<stem>.so" with the folder or drive prefix kept. Names
// without that ending pass through unchanged, as do a bare ".DLL" with no stem and a ".DLL" that
// is not at the end.
TEST(LibraryFileName, Table) {
  EXPECT_EQ(plat::LibraryFileName("KMXRES.DLL"), "libKMXRES.so");
  EXPECT_EQ(plat::LibraryFileName("kmxres.dll"), "libkmxres.so");
  EXPECT_EQ(plat::LibraryFileName("C:\\KMX\\Splash.Dll"), "C:\\KMX\\libSplash.so");
  EXPECT_EQ(plat::LibraryFileName("C:X.DLL"), "C:libX.so");
  EXPECT_EQ(plat::LibraryFileName("libfoo.so"), "libfoo.so");
  EXPECT_EQ(plat::LibraryFileName(".DLL"), ".DLL");
  EXPECT_EQ(plat::LibraryFileName("C:\\X.DLL\\foo"), "C:\\X.DLL\\foo");
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetProgramFolder(KMX_PLAT_TEST_LIB_DIR); }
  void TearDown() override {
    plat::SetProgramFolder("");
    plat::ResetDriveMap();
  }
};

TEST_F(LibraryTest, LoadsByBareNameFromProgramFolder) {
  plat::Library lib;
  EXPECT_FALSE(lib.Loaded());
  ASSERT_TRUE(lib.Load("KMXPLATTEST.DLL"));  // case found through the host path
  EXPECT_TRUE(lib.Loaded());
  auto add = lib.Function<int (*)(int, int)>("KmxPlatTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto name = lib.Function<const char* (*)()>("KmxPlatTestName");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(), "plat test library");
  EXPECT_EQ(lib.Symbol("NoSuchSymbol"), nullptr);
  lib.Unload();
  EXPECT_FALSE(lib.Loaded());
  // After Unload, looking up a symbol that existed before gives nullptr.
  EXPECT_EQ(lib.Symbol("KmxPlatTestAdd"), nullptr);
}

TEST_F(LibraryTest, LoadsByWindowsPath) {
  plat::SetDriveMap('K', KMX_PLAT_TEST_LIB_DIR);
  plat::Library lib;
  ASSERT_TRUE(lib.Load("K:\\KmxPlatTest.dll"));
  EXPECT_NE(lib.Symbol("KmxPlatTestAdd"), nullptr);
  // The lowercase drive letter, forward slashes and the host library name also resolve through the
  // drive map.
  ASSERT_TRUE(lib.Load("k:/libkmxplattest.so"));  // reload replaces the first
  EXPECT_NE(lib.Symbol("KmxPlatTestAdd"), nullptr);
}

TEST_F(LibraryTest, MissingLibrary) {
  plat::Library lib;
  EXPECT_FALSE(lib.Load("NOSUCH.DLL"));
  EXPECT_FALSE(lib.Loaded());
  EXPECT_FALSE(lib.Load(""));
  // A bare name never falls back to the system's library search.
  EXPECT_FALSE(lib.Load("libc.so.6"));
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies a shell under the name Helper. "HELPER.EXE" must then be found case-insensitively in
    // the program folder and still accept -c.
    std::filesystem::copy_file("/bin/sh", tmp / "Helper");
    plat::SetProgramFolder(tmp.path());
    plat::SetDriveMap('C', tmp.path());
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    plat::ResetDriveMap();
  }
  TempDir tmp;
};

TEST_F(ProcessTest, PassesArgumentsWithoutShell) {
  // The arguments reach the program unchanged: no quoting, no expansion.
  std::string out = tmp / "out.txt";
  // Under sh -c, the first word after the script becomes $0 and the rest become $@. The script
  // writes each remaining argument followed by "|" to the file named by $0. The empty argument
  // appears as "||", and "$HOME" and "*" arrive literally.
  int pid = plat::StartProcess(
      "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "c\"d", "", "$HOME", "*"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProcess(pid, 30000), 0);
  EXPECT_EQ(tmp.Read("out.txt"), "a b|c\"d||$HOME|*|");
  EXPECT_EQ(plat::WaitProcess(pid, 0), 0);  // the code stays available
}

TEST_F(ProcessTest, ExeNameFromProgramFolder) {
  int pid = plat::StartProcess("HELPER.EXE", {"-c", "exit 3"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProcess(pid), 3);
  // The shell kills itself with SIGTERM (15). The result is 128 + 15 = 143, the shell's convention
  // for a death by signal.
  pid = plat::StartProcess("c:\\helper.exe", {"-c", "kill -TERM $$"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProcess(pid), 128 + 15);
}

TEST_F(ProcessTest, BareNameFromPath) {
  int pid = plat::StartProcess("true", {});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProcess(pid), 0);
}

TEST_F(ProcessTest, Failures) {
  EXPECT_EQ(plat::StartProcess("C:\\NOSUCH.EXE", {}), -1);
  EXPECT_EQ(plat::StartProcess("no-such-program-kmx", {}), -1);
  EXPECT_EQ(plat::StartProcess("", {}), -1);
  EXPECT_EQ(plat::WaitProcess(-1), -1);
  // Process 1 is not a child of this process, so waiting on it fails.
  EXPECT_EQ(plat::WaitProcess(1, 0), -1);  // not ours
}

TEST_F(ProcessTest, WaitTimesOut) {
  int pid = plat::StartProcess("/bin/sh", {"-c", "sleep 5"});
  ASSERT_GT(pid, 0);
  // The 20 ms limit ends long before the 5 s sleep, so the wait returns -1. The child is then
  // killed and reaped so it does not outlive the test.
  EXPECT_EQ(plat::WaitProcess(pid, 20), -1);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(plat::WaitProcess(pid), 128 + 9);
}

TEST_F(ProcessTest, DoesNotPassDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // without close-on-exec
  int pid =
      plat::StartProcess("/bin/sh", {"-c", "test -e /proc/self/fd/$0", std::to_string(fds[1])});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProcess(pid), 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
