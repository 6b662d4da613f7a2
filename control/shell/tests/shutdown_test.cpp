#include "control/shell/shutdown.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"
#include "control/shell/tests/record_test_env.h"
#include "control/shell/tests/shell_test_env.h"
#include "platform/sys/tests/tempdir.h"

namespace {

// Each entry is "box:<title>:<text>", "close" or the name of a clean-up step. SetUp clears the
// list.
std::vector<std::string> s_events;

class ShutdownTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    s_events.clear();
    g_shellUi.messageBox = [](const char* text, const char* title) {
      s_events.push_back(std::string("box:") + title + ":" + text);
    };
    g_shellUi.closeMainWindow = [] { s_events.push_back("close"); };
    g_cleanupStepHook = [](const char* step) { s_events.push_back(step); };
    ASSERT_TRUE(app_AllocFolderBlock());
  }
  // Frees the setting-file state and the text libraries that LoadStandInTexts bound before the
  // base fixture frees the records.
  void TearDown() override {
    msd_ResetSettingFilesForTests();
    app_UnloadLibraries();
    RecordTest::TearDown();
    app_ResetGlobalsForTest();
  }
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& e : s_events)
      if (e.rfind("box:", 0) != 0 && e != "close") steps.push_back(e);
    return steps;
  }
  int Boxes() const {
    int n = 0;
    for (const std::string& e : s_events) n += e.rfind("box:", 0) == 0;
    return n;
  }
};

// The exact order in which app_CleanupSubsystems must report its steps.
const std::vector<std::string> kCleanupOrder = {
    "app_UnregisterWindows", "v3d_Exit", "ed_Close", "sk_FreeControlDefinitions", "kbd_ClearKeyboardPresentBit",
    "kbd_CloseInputDevice", "dnc_Close", "dio_CloseAll", "app_ExitNcMainLoop", "gfx_FreeRing", "scr_FreeFonts",
    "app_FreeSplashTexts"};

TEST_F(ShutdownTest, FatalStartUpErrorIsShownOnceAndEverythingIsFreedInOrder) {
  LoadStandInTexts();
  // The records are freed so that app_InitNcMainLoop starts from nothing, in folders that hold no
  // files.
  app_FreeChannelRecords();
  app_FreeGlobalBlocks();
  plat_test::TempDir dir;
  for (char* f : {g_projectDir, g_settingDir, g_machineDir, g_programFolder}) ASSERT_TRUE(app_SetFolder(f, dir.path().c_str()));
  // No machine-data files: the NC start-up ends with a fatal error.
  app_InitNcMainLoop();
  ASSERT_EQ(g_quit, 1);
  std::string message = g_msgBuffer;
  EXPECT_NE(message.find("is missing"), std::string::npos) << message;
  app_CleanupSubsystems();
  EXPECT_EQ(Steps(), kCleanupOrder);
  ASSERT_EQ(Boxes(), 1);
  EXPECT_EQ(s_events[1], "box:ERROR !:" + message);  // shown by the first step
  EXPECT_EQ(g_channelTable[0], nullptr);
  EXPECT_EQ(g_amsd, nullptr);
  // The message buffer is emptied once its text has been shown.
  EXPECT_STREQ(g_msgBuffer, "");
}

// Machine data that the loader refuses are never used: with a channel count
// above the one channel that exists, the NC start-up stops at the fatal text
// instead of running its channel loops past the channel table.
TEST_F(ShutdownTest, RefusedMachineDataStopTheNcStartUp) {
  LoadStandInTexts();
  app_FreeChannelRecords();
  app_FreeGlobalBlocks();
  plat_test::TempDir dir;
  for (char* f : {g_projectDir, g_settingDir, g_machineDir, g_programFolder}) ASSERT_TRUE(app_SetFolder(f, dir.path().c_str()));
  // Both counts exceed the one channel the table holds. Each round rewrites _MSD1_41.dat with that
  // count as B0.
  for (const char* count : {"2", "255"}) {
    dir.Write("_MSD1_41.dat", std::string("$AMSD\r\nB0 ") + count + "\r\n");
    g_quit = 0;
    g_msgBuffer[0] = 0;
    app_InitNcMainLoop();
    EXPECT_EQ(g_quit, 1) << count;
    EXPECT_NE(std::string(g_msgBuffer).find("CHANNEL COUNT"), std::string::npos) << g_msgBuffer;
    EXPECT_EQ(g_ncInitDone, 0) << count;
    // Ends the main loop, so the next round starts up again from the beginning.
    app_ExitNcMainLoop();
  }
}

TEST_F(ShutdownTest, ShutdownInsideACycleOnlyAsksToQuit) {
  // While the depth is nonzero, app_Shutdown only sets g_quit and frees nothing.
  g_cycleDepth = 1;
  app_SetMessageText("second teacher");
  app_Shutdown();
  EXPECT_EQ(g_quit, 1);
  EXPECT_TRUE(s_events.empty());
  EXPECT_NE(g_channelTable[0], nullptr);  // the cycle may still use the records

  g_cycleDepth = 0;  // the outermost loop ends and shuts down
  app_Shutdown();
  EXPECT_EQ(Boxes(), 1);
  EXPECT_EQ(s_events[0], "box:ERROR !:second teacher");
  EXPECT_EQ(s_events[1], "close");
  EXPECT_EQ(Steps(), kCleanupOrder);
  EXPECT_EQ(g_channelTable[0], nullptr);

  // A third call finds everything freed and reports no step twice.
  app_Shutdown();  // freed once only
  EXPECT_EQ(Steps(), kCleanupOrder);
}

TEST_F(ShutdownTest, ErrorLogBecomesRequestedAndTitleComesFromTheLanguageLibrary) {
  // The DT library supplies both the box title and text 75, into which COM3 is filled. A requested
  // error log (1) becomes 2 at shut-down.
  LoadStandInTexts("DT");
  g_errorLogState = 1;
  app_QuitWithError(75, "COM3");
  EXPECT_EQ(g_quit, 1);
  app_Shutdown();
  EXPECT_EQ(g_errorLogState, 2);
  ASSERT_EQ(Boxes(), 1);
  // The string is split after \xF6 because a hex escape takes every following hex digit, and f is
  // one.
  EXPECT_EQ(s_events[0], "box:FEHLER !:Die Schnittstelle COM3 kann nicht ge\xF6" "ffnet werden.");
}

TEST_F(ShutdownTest, ContextStringIsNeverTakenAsAFormat) {
  LoadStandInTexts();
  app_FatalError(6, "%s%n%s");
  // The % signs reach the buffer literally after text 6.
  EXPECT_STREQ(g_msgBuffer, "Not enough memory: %s%n%s");
}

TEST_F(ShutdownTest, LauncherStartsOnlyForANamedControlSystem) {
  plat_test::TempDir dir;
  dir.MakeDir("bin");
  std::string out = dir / "launched.txt";
  dir.Write("bin/orlaunch", "#!/bin/sh\necho \"$@\" > '" + out + "'\n");
  ASSERT_EQ(chmod((dir / "bin/orlaunch").c_str(), 0755), 0);
  ASSERT_TRUE(app_SetFolder(g_programFolder, dir.path().c_str()));

  app_StartLauncher();
  // Gives a launcher that was started wrongly 200 ms to write its file.
  usleep(200000);
  EXPECT_FALSE(dir.Exists("launched.txt"));

  // The semicolon and the command after it must not run: the launcher gets only /HL, and no x
  // appears in bin.
  std::strcpy(g_controlSystemName, "Mill; touch x");
  app_StartLauncher();
  // Polls for at most 100 * 20 ms = 2 s until the launcher has written its arguments.
  for (int i = 0; i < 100 && dir.Read("launched.txt").empty(); ++i) usleep(20000);
  EXPECT_EQ(dir.Read("launched.txt"), "/HL\n");
  EXPECT_FALSE(dir.Exists("bin/x"));
}

}  // namespace
