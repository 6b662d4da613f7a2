// Runs a test's child on its own virtual X display.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kmx_test {

// xvfb-run -a alone starts every caller at display 99, so two tests started
// together can pick the same free number and one of them fails; starting each
// process at a number of its own keeps parallel runs apart.
inline std::string XvfbRun() {
  const int display = 100 + static_cast<int>(getpid() % 20000);
  return "xvfb-run -a -n " + std::to_string(display) + " -s '-screen 0 1024x768x24'";
}

// xvfb-run can hand the display to its command before the server takes
// connections, and two servers started at once can race for one number; a
// child that never reached its display is run again (up to three runs in
// all, as several tests on displays of their own may start together), a
// child that reached it and failed is not.
inline int RunOnVirtualDisplay(const std::string& command, const std::string& log) {
  constexpr int kRuns = 3;
  int status = 0;
  for (int run = 0; run < kRuns; ++run) {
    status = std::system(command.c_str());
    if (status == 0) return 0;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const bool noDisplay = text.str().find("could not connect to display") != std::string::npos ||
                           text.str().find("Xvfb failed to start") != std::string::npos;
    if (!noDisplay) return status;
  }
  return status;
}

// The command that runs this test program's cases of `filter` again from the
// bin folder on a display of its own, its output into `log`.
inline std::string SelfOnVirtualDisplay(const std::string& bin, const std::string& filter, const std::string& log) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return "cd '" + bin + "' && env -u QT_QPA_PLATFORM KMX_XVFB_CHILD=1 " + XvfbRun() + " '" + self +
         "' --gtest_filter=" + filter + " > '" + log + "' 2>&1";
}

// Runs this test program's cases of `filter` again on a display of its own,
// the log beside the bin folder.
inline ::testing::AssertionResult RunsOnVirtualDisplay(const std::string& filter, const std::string& logName) {
  const char* bin = std::getenv("KMX_BIN_DIR");
  if (bin == nullptr) return ::testing::AssertionFailure() << "KMX_BIN_DIR is not set";
  const std::string log = std::string(bin) + "/../" + logName;
  const int status = RunOnVirtualDisplay(SelfOnVirtualDisplay(bin, filter, log), log);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit status " << status << ", see " << log;
}

}  // namespace kmx_test

// GTEST_SKIP returns from the test body, so these are macros.

// A case that needs an X display runs only as the child on the virtual one.
#define KMX_SKIP_OFF_VIRTUAL_DISPLAY()                                                    \
  do {                                                                                    \
    if (!std::getenv("KMX_XVFB_CHILD"))                                                   \
      GTEST_SKIP() << "runs on an X display, under xvfb-run (XDisplay below)";            \
  } while (0)

// The case that starts the child: not again inside it, and not without xvfb-run.
#define KMX_SKIP_UNLESS_XVFB_LAUNCHER()                                                   \
  do {                                                                                    \
    if (std::getenv("KMX_XVFB_CHILD")) GTEST_SKIP();                                      \
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)                         \
      GTEST_SKIP() << "xvfb-run is not installed";                                        \
  } while (0)
