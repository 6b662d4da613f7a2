// Linked into every test program: tests find the program folder and the
// source tree through the environment, and get the build's own folders when
// they run outside ctest or when ctest does not pass them on.
#include <cstdlib>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("KMX_BIN_DIR", KMX_BUILD_BIN_DIR, 0);
    setenv("KMX_SOURCE_DIR", KMX_BUILD_SOURCE_DIR, 0);
    // For the programs the tests start; this process has its list below.
    setenv("LSAN_OPTIONS", "suppressions=" KMX_BUILD_SOURCE_DIR "/testsupport/lsan.supp", 0);
    // Headless unless a display was given on purpose (the tests that start
    // the program under a virtual X server).
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
} const testEnvironment;
}  // namespace

// The font and message-bus libraries keep caches for the process's life that
// LeakSanitizer would report at exit when a test never tears the GUI down.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
