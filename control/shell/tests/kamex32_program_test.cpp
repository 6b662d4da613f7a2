// The program kamex32 itself on a copy of the sample installation: start-up
// with a listed and an unlisted name, the second copy, the end on close, and
// the window on a real X display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "shell_test_env.h"
#include "testsupport/sample_install.h"
#include "testsupport/xvfb.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A private copy of the program folder: the program writes setting files
// and KAMEX32.INI.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BinDir().empty()) << "KMX_BIN_DIR is not set";
    ASSERT_TRUE(fs::exists(BinDir() + "kamex32"));
    char tmpl[] = "/tmp/kmx_prog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    kmx_test::CopySampleInstallation(BinDir(), root_, true);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    fs::remove_all(root_);
  }

  pid_t Start(const std::string& argument) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(root_.c_str()) != 0) _exit(99);
      std::string program = root_ + "kamex32";
      execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    started_.push_back(pid);
    return pid;
  }
  // The exit code, or none when the process still runs after `ms`.
  static std::optional<int> WaitExit(pid_t pid, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  std::string CaptionTitle() const {
    std::ifstream in(root_ + "KAMEX32.INI");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("CaptionTitle=", 0) == 0) return line.substr(13, line.find_last_not_of("\r") - 12);
    return "";
  }
  // The main loop writes the window name as CaptionTitle when it starts.
  bool WaitForMainLoop(int ms) const {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (!CaptionTitle().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool Exists(const std::string& relative) const { return fs::exists(root_ + relative); }
  // The lock file stays behind; what matters is that nobody holds it.
  bool LockIsFree(const std::string& relative) const {
    int fd = ::open((root_ + relative).c_str(), O_RDWR);
    if (fd < 0) return true;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  std::string root_;
  std::vector<pid_t> started_;
};

// Both sample control systems, the mill and the lathe.
TEST_F(ProgramTest, RunsWritesSettingFilesAndEndsOnClose) {
  for (const std::string system : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(system);
    pid_t pid = Start("/S:" + system);
    ASSERT_TRUE(WaitForMainLoop(30000)) << "the main loop never started";
    EXPECT_TRUE(Exists(system + "/SETTING/$SET$.DAT"));
    EXPECT_TRUE(Exists(system + "/MACHINE/$SPS$.DAT"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, 15000), std::optional<int>(0));
    EXPECT_EQ(CaptionTitle(), "");
    EXPECT_TRUE(Exists(system + "/SETTING/$SET$.DAT"));
    EXPECT_TRUE(LockIsFree(system + "/SETTING/$SET$.LCK")) << "the setting file is still held";
  }
}

TEST_F(ProgramTest, UnlistedNameEndsAtOnceWithoutMessage) {
  // A message box would keep the program waiting for a click.
  pid_t pid = Start("/S:NOT-LISTED");
  EXPECT_EQ(WaitExit(pid, 10000), std::optional<int>(0));
  EXPECT_FALSE(Exists("SAMPLE/SETTING/$SET$.DAT"));
}

TEST_F(ProgramTest, SecondCopyEndsAndTheFirstRunsOn) {
  pid_t first = Start("/S:SAMPLE");
  ASSERT_TRUE(WaitForMainLoop(30000));
  pid_t second = Start("/S:SAMPLE");
  EXPECT_EQ(WaitExit(second, 10000), std::optional<int>(1));
  EXPECT_EQ(WaitExit(first, 200), std::nullopt);
  EXPECT_FALSE(CaptionTitle().empty());  // the second copy left it alone
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 15000), std::optional<int>(0));
}

// On a real X display: started by the case below under xvfb-run, it starts
// kamex32 on the same display and saves a screenshot of the screen.
TEST_F(ProgramTest, XDisplayChild) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  pid_t pid = Start("/S:SAMPLE");
  ASSERT_TRUE(WaitForMainLoop(30000));
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  QGuiApplication app(argc, argv);
  // The control's page reached the display once a good part of the screen is
  // drawn in colours other than black; a loaded machine may take a while.
  auto coloured = [](const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width(); x += 4) n += shot.pixel(x, y) != qRgb(0, 0, 0);
    return n;
  };
  QImage shot;
  int drawn = 0;
  for (int tries = 0; tries < 120; ++tries) {
    shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    drawn = coloured(shot);
    if (drawn > shot.width() * shot.height() / 16 / 20) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(shot.save(QString::fromStdString(getenv("KMX_XVFB_CHILD"))));
  EXPECT_GT(drawn, shot.width() * shot.height() / 16 / 20) << "nothing of the page reached the display";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 15000), std::optional<int>(0));
}

TEST(XDisplay, MainWindowOpensAndAScreenshotIsSaved) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  const std::string shot = BinDir() + "../kamex32_window.png";
  fs::remove(shot);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string log = BinDir() + "../kamex32_window.log";
  const std::string command = "env -u QT_QPA_PLATFORM KMX_XVFB_CHILD='" + shot +
                              "' " + kmx_test::XvfbRun() + " '" + self +
                              "' --gtest_filter=ProgramTest.XDisplayChild > '" + log + "' 2>&1";
  EXPECT_EQ(kmx_test::RunOnVirtualDisplay(command, log), 0) << "see " << log;
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
