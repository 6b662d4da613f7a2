// The splash record and the two short-lived start-up threads.
//
// Both threads meet on one manual-reset event. Without a splash the splash
// thread only waits for it and the start-up thread signals it; with a splash
// the splash library signals it and the start-up thread waits. The start-up
// thread decides which of the two it is only after the splash thread has
// settled whether a splash runs (library and its three functions found, or
// ShowSplash cleared), so that the two never both wait. The main thread never
// waits for either: it pumps messages until the splash thread's command
// arrives, and only at the end of the program releases and joins them.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "control/shell/app_globals.h"
#include "control/shell/ini_files.h"
#include "control/shell/main_window.h"
#include "control/shell/startup.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/profile.h"
#include "platform/sys/thread.h"

using namespace plat;

namespace {

using CreateSplashFn = i32 (*)(void** handle, StartupRecord* record);
using RunSplashFn = i32 (*)(void* handle);
using DeleteSplashFn = void (*)(void** handle);

constexpr i32 STATE_DONE = 1;
constexpr i32 STATE_STARTING = 2;  // also: the splash was cancelled

ManualResetEvent s_event;
ManualResetEvent s_splashSettled;
// Stands in for terminating the start-up thread: a cancelled splash releases
// it, and it then leaves the record alone.
std::atomic<bool> s_cancelled{false};
Thread s_splashThread;
Thread s_startupThread;

std::string programIniPath() { return std::string(g_programFolder) + PROGRAM_INI_NAME; }

char* copyText(const char* text) {
  if (!text[0]) text = " ";
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::calloc(length + 2, 1));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

char* commonText(u32 number) {
  char text[256];
  txt_FormatLibraryText(g_textCommon, number, sizeof text, text, sizeof text, {});
  return copyText(text);
}

struct SplashLibrary {
  Library library;
  CreateSplashFn create = nullptr;
  RunSplashFn run = nullptr;
  DeleteSplashFn destroy = nullptr;

  bool bind() {
    if (!library.Load("splash.dll")) return false;
    create = library.Function<CreateSplashFn>("CreateSplashDlg");
    destroy = library.Function<DeleteSplashFn>("DeleteSplashDlg");
    run = library.Function<RunSplashFn>("RunSplashDlg");
    return create && destroy && run;
  }
};

// Lets a start-up thread that still waits for the event go without touching
// the record.
void releaseStartupThread() {
  s_cancelled = true;
  s_event.Set();
}

void runSplash(SplashLibrary& splash, StartupRecord& r) {
  void* handle = nullptr;
  if (!splash.create(&handle, &r)) {
    // A splash that cannot show is no splash: the program starts as without
    // one instead of waiting for a signal that never comes.
    r.state = STATE_DONE;
    releaseStartupThread();
  } else {
    r.state = splash.run(handle);
    if (r.state == STATE_STARTING && r.startupThread) releaseStartupThread();
    if (r.state == STATE_DONE && r.showSplash == 0)
      WriteProfileString("Presentation", "ShowSplash", "0", programIniPath().c_str());
  }
  splash.destroy(&handle);
}

void splashThread() {
  StartupRecord& r = g_startupRecord;
  // 1.
  SplashLibrary splash;
  if (r.showSplash != 0 && !splash.bind()) r.showSplash = 0;
  s_splashSettled.Set();
  // 2. and 3.
  if (r.showSplash == 0) {
    s_event.Wait();
    r.state = STATE_DONE;
  } else {
    runSplash(splash, r);
  }
  // 4.
  PostMessage(static_cast<HWND>(r.mainWindow), WM_COMMAND, CMD_START_MAIN_LOOP, 0);
  r.splashThread = nullptr;
}

void startupThread() {
  StartupRecord& r = g_startupRecord;
  s_splashSettled.Wait();
  const bool splashRuns = r.showSplash != 0;
  if (splashRuns) s_event.Wait();
  if (!s_cancelled) {
    r.state = STATE_DONE;
    if (!splashRuns) s_event.Set();
  }
  r.startupThread = nullptr;
}

}  // namespace

void app_PrepareSplash(HWND mainWindow) {
  StartupRecord& r = g_startupRecord;
  r.showSplash = GetProfileInt("Presentation", "ShowSplash", 0, programIniPath().c_str());
  r.state = STATE_STARTING;
  r.mainWindow = mainWindow;
  r.startupThread = r.splashThread = nullptr;
  r.result = 0;
  char version[32];
  std::snprintf(version, sizeof version, "%2d.%02d.%04u", 14, 14, 0u);
  char* texts[9] = {copyText(""),     copyText(""),     copyText(""),    commonText(133), copyText(""),
                    commonText(140), commonText(135), copyText(version), commonText(136)};
  for (u32 i = 0; i < 9; ++i) {
    std::free(r.texts[i]);
    r.texts[i] = texts[i];
  }
}

bool app_StartStartupThreads() {
  StartupRecord& r = g_startupRecord;
  app_JoinStartupThreads();
  s_event.Reset();
  s_splashSettled.Reset();
  s_cancelled = false;
  r.event = &s_event;
  // The handles are in the record before the threads run: each clears its own.
  r.splashThread = &s_splashThread;
  try {
    s_splashThread = Thread(splashThread);
  } catch (const std::system_error&) {
    r.splashThread = nullptr;
    return false;
  }
  r.startupThread = &s_startupThread;
  try {
    s_startupThread = Thread(startupThread);
  } catch (const std::system_error&) {
    r.startupThread = nullptr;
    app_JoinStartupThreads();
    return false;
  }
  return true;
}

void app_JoinStartupThreads() {
  s_splashSettled.Set();
  releaseStartupThread();
  s_splashThread.Join();
  s_startupThread.Join();
}
