// The whole control started on a copy of the sample installation with one of
// its files (KMX_FUZZ_FILE, relative to the program folder) replaced by the
// input: the start-up reads it among the others, then a fixed operator
// session on a simulated clock walks the menus, soft keys and pages, starts
// the remembered program, jogs and types into the input line, and closes.
// Covers the screen definition, the fixed screen and page files with their
// mask and field-list programs, the menu, soft-key, message-text and key
// tables, and the INI files.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "fuzz/fuzz_util.h"
#include "platform/gui/gui.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "testsupport/sample_install.h"
#include "testsupport/window_keys.h"

namespace {

namespace fs = std::filesystem;
using namespace plat;
using namespace window_keys;

constexpr u32 kStepMs = 40;  // simulated time between two operator actions

u32 s_now = 0;
u32 s_stepAt = 0;
size_t s_step = 0;

// The operator session, one action per step.
void (*const kSession[])() = {
    [] { Press(VK_ESCAPE, 0x01); },  [] { PressCtrl('R', 0x13); },    [] { PressFunctionKey(3); },
    [] { PressFunctionKey(2); },     [] { PressFunctionKey(4); },    [] { Press(VK_DOWN, 0x50); },
    [] { PressFunctionKey(2); },     [] { PressFunctionKey(5); },    [] { PressFunctionKey(6); },
    [] { PressFunctionKey(2); },     [] { PressFunctionKey(7); },    [] { PressFunctionKey(8); },
    [] { PressFunctionKey(9); },     [] { PressFunctionKey(2); },    [] { PressFunctionKey(1); },
    [] { PressFunctionKey(11); },    [] { PressFunctionKey(2); },    [] { PressCtrl('A', 0x1E); },
    [] { PressCtrl('P', 0x19); },    [] { PressKeypadPlus(); },      [] {},
    [] { PressChar(VK_MULTIPLY, 0x37, '*'); },                       [] { PressChar(VK_SUBTRACT, 0x4A, '-'); },
    [] { PressCtrl('J', 0x24); },    [] { Press(VK_RIGHT, 0x4D); },  [] { Press(VK_UP, 0x48); },
    [] { TypeText("1"); },           [] { TypeText("2"); },          [] { Press(VK_RETURN, 0x1C); },
    [] { TypeText("M"); },           [] { Press(VK_RETURN, 0x1C); }, [] { Press(VK_ESCAPE, 0x01); },
    [] { PressFunctionKey(3); },     [] { Press(VK_F10, 0x44); },    [] { PressFunctionKey(12); },
};
constexpr size_t kSteps = sizeof kSession / sizeof kSession[0];

void OnSleep(u32 ms) {
  s_now += ms;
  if (g_hwndMain == nullptr || g_channelTable[0] == nullptr || s_now - s_stepAt < kStepMs) return;
  s_stepAt = s_now;
  if (s_step < kSteps) kSession[s_step]();
  if (s_step++ == kSteps) Post(WM_CLOSE, 0, 0);
}

std::string s_root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  s_root = kmx_fuzz::ScratchDir() + "root/";
  const fs::path bin = KMX_BUILD_BIN_DIR;
  fs::create_directories(s_root);
  kmx_test::CopySampleInstallation(bin.string() + "/", s_root);
  // The fuzzer keeps counters in every loaded library: the control's own
  // unloading must not unmap them.
  for (const fs::directory_entry& e : fs::directory_iterator(s_root)) {
    if (e.path().extension() == ".so" && dlopen(e.path().c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) abort();
  }
  SetProgramFolder(s_root);
  // As kamex32 runs from its program folder; inputs given on the command line
  // therefore need their full path.
  if (chdir(s_root.c_str()) != 0) abort();
  SetTickSource([] { return s_now; });
  SetSleepHandler(OnSleep);
  SetMessageBoxHook([](const char*, const char*, u32) { return 1; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmx_fuzz::WriteFile(s_root + KMX_FUZZ_FILE, data, size);
  app_ResetShutdownForTest();
  s_now = s_stepAt = 0;
  s_step = 0;
  static char program[] = "kamex32";
  static char system[] = "/S:SAMPLE";
  char* argv[] = {program, system, nullptr};
  app_WinMain(2, argv);
  return 0;
}
