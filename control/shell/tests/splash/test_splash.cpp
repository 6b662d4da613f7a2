// A splash library for the start-up tests. KMX_TEST_SPLASH says what it does:
// "finish" signals the start-up event, clears ShowSplash and ends normally;
// "cancel" ends as cancelled without signalling; "fail" cannot create its
// dialog.
#include <cstdlib>
#include <cstring>

#include "control/shell/app_globals.h"

extern "C" void plat_SetEvent(void* event);

namespace {

bool Mode(const char* mode) {
  const char* wanted = std::getenv("KMX_TEST_SPLASH");
  return wanted && std::strcmp(wanted, mode) == 0;
}

StartupRecord* s_record = nullptr;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int CreateSplashDlg(void** handle, StartupRecord* record) {
  if (Mode("fail")) return 0;
  s_record = record;
  *handle = record;
  return 1;
}

__attribute__((visibility("default"))) int RunSplashDlg(void*) {
  if (Mode("cancel")) return 2;
  s_record->showSplash = 0;
  plat_SetEvent(s_record->event);
  return 1;
}

__attribute__((visibility("default"))) void DeleteSplashDlg(void** handle) { *handle = nullptr; }

}
