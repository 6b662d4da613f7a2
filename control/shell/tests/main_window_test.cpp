// The aspect rule, the deferred display changes, and the main loop with its
// cycle, timers, message boxes and close order on a real (headless) window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/shell/main_window.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "platform/sys/clock.h"
#include "record_test_env.h"
#include "shell_test_env.h"

#include <QTimer>  // after our headers: Qt's keyword macros clash with their names

namespace {

void SetMetrics() {
  g_screenWidth = 1024;
  g_screenHeight = 768;
  g_aspectX = g_aspectY = 36;
  g_frameWidth = g_frameHeight = 4;
  g_captionHeight = 19;
}

// Outer size of a client area.
constexpr i32 OuterW(i32 w) { return w + 8; }
constexpr i32 OuterH(i32 h) { return h + 19 + 8; }

TEST(AspectRule, Cases) {
  SetMetrics();
  using A = AspectAction;
  struct Case {
    const char* what;
    AspectInput in;
    u8 widthLeads;
    A action;
    i32 outerW, outerH;
    u8 widthLeadsAfter;
  };
  const Case cases[] = {
      {"minimised", {0, 0, 648, 507, 160, 27, true, false}, 0, A::None, 0, 0, 0},
      {"already 4:3", {800, 600, 648, 507, 808, 627, false, false}, 0, A::TakeSize, 0, 0, 0},
      {"4:3 within 2 by width", {800, 602, 648, 507, 808, 629, false, false}, 1, A::TakeSize, 0, 0, 1},
      {"narrower, same height", {500, 480, 648, 507, 508, 507, false, false}, 0, A::Resize, 508, 375 + 27, 1},
      {"narrower below 400", {300, 480, 648, 507, 308, 507, false, false}, 0, A::Resize, 408, 300 + 27, 1},
      {"lower, same width", {640, 400, 648, 507, 648, 427, false, false}, 0, A::Resize, 533 + 8, 427, 0},
      {"lower below 300", {640, 200, 648, 507, 648, 227, false, false}, 0, A::Resize, 408, 327, 0},
      {"300 x 200 snaps small", {300, 200, 648, 507, 308, 227, false, false}, 0, A::Resize, 408, 327, 0},
      {"wide, maximised", {1024, 500, 648, 507, 1032, 527, false, true}, 0, A::Resize, 998 + 8, 776, 0},
      {"wide, fits by width", {900, 500, 648, 507, 908, 527, false, false}, 0, A::Resize, 908, 675 + 27, 1},
      {"wide, too high by width", {1000, 500, 648, 507, 1008, 527, false, false}, 0, A::Resize, 988 + 8, 768, 0},
      {"tall", {500, 600, 648, 507, 508, 627, false, false}, 0, A::Resize, 800 + 8, 627, 0},
  };
  for (const Case& c : cases) {
    u8 lead = c.widthLeads;
    AspectResult r = app_DecideAspect(c.in, lead);
    EXPECT_EQ(r.action, c.action) << c.what;
    if (c.action != A::Resize) continue;
    EXPECT_EQ(r.outerW, c.outerW) << c.what;
    EXPECT_EQ(r.outerH, c.outerH) << c.what;
    EXPECT_EQ(lead, c.widthLeadsAfter) << c.what;
  }
  static_assert(OuterW(400) == 408 && OuterH(300) == 327);
}

TEST(AspectRule, SmallSizeFollowsTheDisplayAspect) {
  SetMetrics();
  g_aspectX = 40;  // pixels wider than high
  g_aspectY = 36;
  i32 w, h;
  app_SmallWindowSize(w, h);
  EXPECT_EQ(w, 408);
  EXPECT_EQ(h, 1200 * 36 / 160 + 27);
}

class DeferTest : public RecordTest {};

TEST_F(DeferTest, ShownBitsStayDuringARefreshAndOthersWaitForTheNext) {
  ASSERT_TRUE(app_AllocateChannelRecords());
  app_ResetMainWindowForTest();
  Ch().updateBits[0] = 0x0001;   // a position
  Ch().updateBits[5] = 0x0004 | 0x0001;  // bit 82 (feed override) and bit 80
  Ch().updateBits[7] = 0x0360;
  app_DeferChannelChanges(0);
  EXPECT_EQ(Ch().updateBits[0], 0);
  EXPECT_EQ(Ch().updateBits[5], 0x0004);
  EXPECT_EQ(Ch().updateBits[7], 0x0360);
  // The refresh draws and clears what it shows.
  Ch().updateBits[5] = 0;
  Ch().updateBits[7] = 0;
  app_RestoreDeferredChanges(0);
  EXPECT_EQ(Ch().updateBits[0], 0x0001);
  EXPECT_EQ(Ch().updateBits[5], 0x0001);
  EXPECT_EQ(Ch().updateBits[7], 0);
}

// ---- The main loop on a headless window ------------------------------------

// Cycles the box stays open for, and cycles after it before the close: the
// test asks for progress, not for a rate, so a busy machine only slows it.
constexpr u32 kCyclesInBox = 20;
constexpr u32 kCyclesAfterBox = 100;

struct LoopLog {
  u32 cycles = 0;
  u32 cyclesInBox = 0;
  u32 cyclesAfterBox = 0;
  bool boxOpened = false;
  bool inBox = false;
  bool closePosted = false;
  u32 maxDepth = 0;
  std::vector<std::string> steps;
};
LoopLog s_log;

// Stands in for the channel pipelines: counts cycles, opens a message box
// once from inside a cycle and closes the window after a while.
void CountingPipelines() {
  ++s_log.cycles;
  if (g_cycleDepth > s_log.maxDepth) s_log.maxDepth = g_cycleDepth;
  if (s_log.inBox) {
    if (++s_log.cyclesInBox == kCyclesInBox) plat::EndMessageBox(plat::IDOK);
    return;
  }
  if (!s_log.boxOpened && s_log.cycles == 100) {
    s_log.boxOpened = s_log.inBox = true;
    // Only the cycle closes the box; should it never run in there, this ends
    // the box so that the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([] { plat::EndMessageBox(plat::IDOK); });
    watchdog.start(120000);
    plat::MessageBox(g_hwndMain, "running", "box", plat::MB_OK);
    s_log.inBox = false;
    s_log.cyclesAfterBox = s_log.cycles;
    return;
  }
  if (s_log.boxOpened && !s_log.closePosted && s_log.cycles > s_log.cyclesAfterBox + kCyclesAfterBox) {
    s_log.closePosted = true;
    plat::PostMessage(g_hwndMain, plat::WM_CLOSE, 0, 0);
  }
}

class MainLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
  }
  static void TearDownTestSuite() { plat::ExitGui(); }
  void SetUp() override {
    app_ResetGlobalsForTest();
    app_ResetShutdownForTest();
    app_ResetNcStepForTest();
    app_ResetMainWindowForTest();
    app_ResetStartupForTest();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    // The loop writes CaptionTitle into KAMEX32.INI of the program folder.
    char tmpl[] = "/tmp/kmx_loop_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    ASSERT_TRUE(app_SetFolder(g_programFolder, root_.c_str()));
    s_log = LoopLog{};
    app_InstallShellUi();
    g_cleanupStepHook = [](const char* step) { s_log.steps.push_back(step); };
    g_ncStepCalls.runPipelines = CountingPipelines;
    app_ReadDisplayMetrics();
    ASSERT_EQ(app_RegisterWindowClasses(), 1);
    g_hwndMain = app_CreateMainWindow();
    ASSERT_NE(g_hwndMain, nullptr);
    g_startupRecord.state = 1;
  }
  void TearDown() override {
    if (plat::IsWindow(g_hwndMain)) plat::DestroyWindow(g_hwndMain);
    app_UnregisterWindows();
    app_ResetShutdownForTest();
    app_ResetNcStepForTest();
    app_ResetMainWindowForTest();
    app_ResetGlobalsForTest();
    std::filesystem::remove_all(root_);
  }
  // The pump of the entry point: runs until the main window is gone.
  static void Pump() {
    plat::MSG msg;
    while (g_hwndMain)
      if (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  }
  std::string root_;
};

TEST_F(MainLoopTest, CycleKeepsRunningUnderAMessageBoxAndCloseEndsInOrder) {
  plat::PostMessage(g_hwndMain, plat::WM_COMMAND, CMD_START_MAIN_LOOP, 0);
  Pump();

  ASSERT_TRUE(s_log.boxOpened);
  EXPECT_TRUE(s_log.closePosted);
  // Timer 1 ran the cycle inside the box's own loop, nested one deeper: only
  // those cycles could close the box; afterwards the cycle went on outside.
  EXPECT_EQ(s_log.cyclesInBox, kCyclesInBox);
  EXPECT_EQ(s_log.maxDepth, 2u);
  EXPECT_GT(s_log.cycles, s_log.cyclesAfterBox + kCyclesAfterBox);
  // WM_CLOSE destroyed the window; the loop then shut the program down.
  const std::vector<std::string> order = {
      "app_UnregisterWindows", "v3d_Exit", "ed_Close", "sk_FreeControlDefinitions", "kbd_ClearKeyboardPresentBit",
      "kbd_CloseInputDevice", "dnc_Close", "dio_CloseAll", "app_ExitNcMainLoop", "gfx_FreeRing", "scr_FreeFonts",
      "app_FreeSplashTexts"};
  EXPECT_EQ(s_log.steps, order);
  EXPECT_EQ(g_hwndMain, nullptr);
  EXPECT_EQ(g_quit, 0);
  EXPECT_EQ(g_cycleDepth, 0u);
}

TEST_F(MainLoopTest, CloseIsIgnoredWhileNotAllowedAndTheCycleStopsWithTheWindow) {
  app_SetCloseAllowed(0);
  plat::SendMessage(g_hwndMain, plat::WM_CLOSE, 0, 0);
  EXPECT_TRUE(plat::IsWindow(g_hwndMain));
  app_SetCloseAllowed(1);
  plat::HWND window = g_hwndMain;
  plat::SendMessage(window, plat::WM_CLOSE, 0, 0);
  EXPECT_FALSE(plat::IsWindow(window));
  EXPECT_EQ(g_hwndMain, nullptr);
  EXPECT_EQ(g_quit, 1);
  EXPECT_EQ(g_closeAllowed, 0);
  // Without the window a cycle ends before the NC step.
  app_RunCycle();
  EXPECT_EQ(s_log.cycles, 0u);
}

TEST_F(MainLoopTest, CancelledSplashEndsTheLoopBeforeTheFirstCycle) {
  g_startupRecord.state = 2;
  plat::PostMessage(g_hwndMain, plat::WM_COMMAND, CMD_START_MAIN_LOOP, 0);
  Pump();
  EXPECT_EQ(s_log.cycles, 0u);
  EXPECT_EQ(s_log.steps.size(), 12u);
}

TEST_F(MainLoopTest, ResizeTo300By200SnapsToTheSmallSize) {
  plat::ShowWindow(g_hwndMain, plat::SW_SHOWNORMAL);
  plat::SendMessage(g_hwndMain, plat::WM_PAINT, 0, 0);  // notes the outer size
  plat::RECT r;
  ASSERT_TRUE(plat::GetWindowRect(g_hwndMain, &r));
  plat::SetWindowPos(g_hwndMain, r.left, r.top, 300 + 2 * g_frameWidth, 200 + g_captionHeight + 2 * g_frameHeight,
                     plat::SWP_NOZORDER);
  i32 w, h;
  app_SmallWindowSize(w, h);
  ASSERT_TRUE(plat::GetWindowRect(g_hwndMain, &r));
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  plat::RECT client;
  ASSERT_TRUE(plat::GetClientRect(g_hwndMain, &client));
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
}

// The window never grows past the screen with its frame and caption off it.
TEST_F(MainLoopTest, WindowGrowsNoLargerThanTheScreenWithItsFrame) {
  plat::ShowWindow(g_hwndMain, plat::SW_SHOWNORMAL);
  plat::SetWindowPos(g_hwndMain, 0, 0, 3 * g_screenWidth, 3 * g_screenHeight, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
  plat::RECT r;
  ASSERT_TRUE(plat::GetWindowRect(g_hwndMain, &r));
  EXPECT_LE(r.right - r.left, g_screenWidth + 2 * g_frameWidth);
  EXPECT_LE(r.bottom - r.top, g_screenHeight + g_captionHeight + 2 * g_frameHeight);
  plat::MINMAXINFO info;
  plat::SendMessage(g_hwndMain, plat::WM_GETMINMAXINFO, 0, reinterpret_cast<plat::LPARAM>(&info));
  EXPECT_EQ(info.ptMaxSize.x, g_screenWidth + 2 * g_frameWidth);
  EXPECT_EQ(info.ptMaxTrackSize.y, g_screenHeight + g_captionHeight + 2 * g_frameHeight);
}

}  // namespace
