// Command line, control-system list and selection, main window size and the
// single-instance name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/shell/app_globals.h"
#include "control/shell/single_instance.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "control/shell/tests/shell_test_env.h"
#include "platform/sys/profile.h"
#include "platform/sys/tests/tempdir.h"

namespace {

// The parser takes everything after the marker as the control-system name, blanks and later
// options included. An upper-case "/S:" wins over an earlier lower-case "/s:", and a line without
// any marker yields an empty name.
TEST(CommandLine, NameIsEverythingAfterTheMarker) {
  struct Case {
    const char* line;
    const char* name;
  };
  const Case cases[] = {
      {"/s:Lathe", "Lathe"},
      {"-x /s:Lathe", "Lathe"},
      {"/s:Mill /S:Lathe", "Lathe"},  // "/S:" first, wherever it stands
      {"/S:Lathe  ", "Lathe  "},       // trailing blanks belong to the name
      {"/S:Lathe -debug", "Lathe -debug"},
      {"/S:", ""},
      {"Lathe", ""},
      {"", ""},
  };
  // Each call overwrites g_controlSystemName, so no reset is needed between cases. The empty-name
  // cases that follow "Lathe -debug" show that an earlier name is cleared.
  for (const Case& c : cases) {
    app_ParseCommandLine(c.line);
    EXPECT_STREQ(g_controlSystemName, c.name) << c.line;
  }
}

// The 500 characters after the marker are cut to CONTROL_SYSTEM_NAME_SIZE - 1, which leaves room
// for the terminating NUL.
TEST(CommandLine, LongRestIsCutToTheBuffer) {
  std::string line = "/S:" + std::string(500, 'x');
  app_ParseCommandLine(line.c_str());
  EXPECT_EQ(std::string(g_controlSystemName), std::string(CONTROL_SYSTEM_NAME_SIZE - 1, 'x'));
}

// Screens up to 640 pixels wide, 320 included, get a 600 by 450 client area; screens 641 and wider
// get 640 by 480.
TEST(MainWindowSize, SmallScreensGetTheSmallClientArea) {
  struct Case {
    i32 screenWidth, w, h;
  };
  for (const Case& c : {Case{640, 600, 450}, Case{641, 640, 480}, Case{1920, 640, 480}, Case{320, 600, 450}}) {
    i32 w, h;
    app_MainClientSize(c.screenWidth, w, h);
    EXPECT_EQ(w, c.w) << c.screenWidth;
    EXPECT_EQ(h, c.h) << c.screenWidth;
  }
}

class ControlSystemListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    app_ResetStartupForTest();
    // mkdtemp replaces the XXXXXX in tmpl in place, so root_ is built from tmpl after the call.
    // The trailing slash lets file names be appended directly.
    char tmpl[] = "/tmp/kmx_cs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    // The folder block must exist before app_SetFolder can write g_programFolder into it.
    ASSERT_TRUE(app_AllocFolderBlock());
    ASSERT_TRUE(app_SetFolder(g_programFolder, root_.c_str()));
    // calloc starts count at zero; one test releases the list with free and sets it to null.
    g_controlSystems = static_cast<ControlSystemList*>(std::calloc(1, sizeof(ControlSystemList)));
  }
  void TearDown() override {
    app_ResetStartupForTest();
    app_ResetGlobalsForTest();
    std::filesystem::remove_all(root_);
  }
  // Binary mode keeps the "\r\n" line ends in the body exactly as written.
  void WriteIni(const std::string& body) { std::ofstream(root_ + "KAMEX32.INI", std::ios::binary) << body; }
  std::vector<std::pair<std::string, std::string>> Entries() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (i32 i = 0; i < g_controlSystems->count; ++i)
      out.emplace_back(g_controlSystems->entries[i].name, g_controlSystems->entries[i].folder);
    return out;
  }
  std::string root_;
};

using EntryList = std::vector<std::pair<std::string, std::string>>;

// Only lines after the [controlsystems] header count, and the header matches regardless of case.
// Leading blanks and blanks around "=" are skipped, and the folder ends at the comma and is
// upper-cased. A line with nothing after "=" gives an empty folder, a line without "=" is dropped,
// and a blank line does not end the list.
TEST_F(ControlSystemListTest, LinesBecomeNamesAndUpperCaseFolders) {
  WriteIni(
      "[Presentation]\r\n\"Early\"=NOT,LISTED\r\n[controlsystems]\r\n"
      "  \"Mill 1\" = C:\\CS\\MILL1,Milling\r\n"
      "\r\n"
      "\"Lathe\"=c:\\cs\\lathe\r\n"
      "\"NoFolder\"=\r\n"
      "\"NoEquals\"\r\n");
  EXPECT_EQ(app_ReadControlSystemList(), 1);
  EXPECT_EQ(Entries(), (EntryList{{"Lathe", "C:\\CS\\LATHE"}, {"Mill 1", "C:\\CS\\MILL1"}, {"NoFolder", ""}}));
}

// Sixteen quoted lines yield only the first fourteen, N100 to N113. In the second file the
// unquoted [Other] header ends the list, so "C" is never read.
TEST_F(ControlSystemListTest, ListEndsAtAnUnquotedLineAndAtFourteenEntries) {
  std::string body = "[CONTROLSYSTEMS]\n";
  for (int i = 0; i < 16; ++i) body += "\"N" + std::to_string(100 + i) + "\"=F\n";
  WriteIni(body);
  EXPECT_EQ(app_ReadControlSystemList(), 1);
  EXPECT_EQ(g_controlSystems->count, 14);
  EXPECT_STREQ(g_controlSystems->entries[13].name, "N113");

  WriteIni("[CONTROLSYSTEMS]\n\"A\"=X\n\"B\"=Y\n[Other]\n\"C\"=Z\n");
  EXPECT_EQ(app_ReadControlSystemList(), 1);
  EXPECT_EQ(g_controlSystems->count, 2);
}

// The return value is 1 only when at least two entries were read and sorted case-insensitively.
// One entry returns 0 with count 1, and a missing file returns 0 with count 0.
TEST_F(ControlSystemListTest, SortedCaseInsensitivelyOnlyWithTwoOrMore) {
  WriteIni("[CONTROLSYSTEMS]\n\"b\"=1\n\"A\"=2\n\"c\"=3\n");
  EXPECT_EQ(app_ReadControlSystemList(), 1);
  EXPECT_EQ(Entries(), (EntryList{{"A", "2"}, {"b", "1"}, {"c", "3"}}));

  WriteIni("[CONTROLSYSTEMS]\n\"only\"=1\n");
  EXPECT_EQ(app_ReadControlSystemList(), 0);
  EXPECT_EQ(g_controlSystems->count, 1);

  std::filesystem::remove(root_ + "KAMEX32.INI");
  EXPECT_EQ(app_ReadControlSystemList(), 0);
  EXPECT_EQ(g_controlSystems->count, 0);
}

// The 40-character name is cut to 32 and the 200-character folder to 128 upper-cased characters;
// the text after the comma is dropped.
TEST_F(ControlSystemListTest, NameLongerThanAnEntryIsCut) {
  WriteIni("[CONTROLSYSTEMS]\n\"" + std::string(40, 'n') + "\"=" + std::string(200, 'f') + ",x\n");
  (void)app_ReadControlSystemList();
  EXPECT_EQ(std::string(g_controlSystems->entries[0].name), std::string(32, 'n'));
  EXPECT_EQ(std::string(g_controlSystems->entries[0].folder), std::string(128, 'F'));
}

// "a", "B" and "A " differ from the listed "A" and "b" only in case or a trailing blank. None of
// them may select an entry, so no project folder is set and g_quit stays 0.
TEST_F(ControlSystemListTest, UnlistedOrDifferentlyCasedNameStartsNothing) {
  WriteIni("[CONTROLSYSTEMS]\n\"A\"=X\n\"b\"=Y\n");
  free(g_controlSystems);
  g_controlSystems = nullptr;
  for (const char* name : {"a", "B", "A "}) {
    app_ResetStartupForTest();
    app_ParseCommandLine((std::string("/S:") + name).c_str());
    app_SelectControlSystem();
    EXPECT_EQ(g_projectDir[0], 0) << name;  // folders never set: nothing started
    EXPECT_EQ(g_quit, 0) << name;
  }
}

// The first si_Claim takes the single-instance name for the folder. A forked child's claim then
// fails, but its activation request reaches the parent, and si_TakeActivationRequest reports it
// exactly once. After si_Release, nobody answers a request.
TEST(SingleInstance, SecondClaimFailsAndTheFirstHearsTheRequest) {
  std::string folder = "/tmp/kmx-si-test-" + std::to_string(getpid()) + "/";
  ASSERT_TRUE(si_Claim(folder));
  EXPECT_FALSE(si_TakeActivationRequest());
  // A second copy: the name is taken.
  pid_t child = fork();
  // Exit 0 means the claim failed and the request got through, 1 means the second claim succeeded,
  // and 2 means the request failed. _exit skips the atexit handlers and stdio buffers the child
  // shares with the parent.
  if (child == 0) _exit(si_Claim(folder) ? 1 : (si_RequestActivation(folder) ? 0 : 2));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(si_TakeActivationRequest());
  EXPECT_FALSE(si_TakeActivationRequest());
  si_Release();
  EXPECT_FALSE(si_RequestActivation(folder));  // nobody holds the name any more
}

// The splash library built beside the tests, in each of its three ways. The
// start-up never hangs on it: a splash that finishes signals the event it
// was handed, a cancelled one leaves state 2 for the main loop to end on,
// and one that cannot create its dialog counts as no splash.
TEST(Splash, LibraryFinishesIsCancelledOrFailsWithoutAHang) {
  // Each case gives the splash mode, the g_startupRecord.state expected after the join, and the
  // ShowSplash value read back from KAMEX32.INI. The file starts at 1, and only a finishing splash
  // leaves 0.
  struct Case {
    const char* mode;
    i32 state;
    const char* showSplashAfter;  // in KAMEX32.INI
  } cases[] = {{"finish", 1, "0"}, {"cancel", 2, "1"}, {"fail", 1, "1"}};
  for (const Case& c : cases) {
    app_ResetGlobalsForTest();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    plat_test::TempDir dir;
    dir.Write("KAMEX32.INI", "[Presentation]\r\nShowSplash=1\r\n");
    ASSERT_TRUE(app_SetFolder(g_programFolder, dir.path().c_str()));
    // KMX_TEST_SPLASH_DIR is where the splash library is built. KAMEX32.INI still comes from the
    // temporary g_programFolder set just before.
    plat::SetProgramFolder(KMX_TEST_SPLASH_DIR);
    // The splash library reads this variable on every call, so it must be set before the start-up
    // threads run.
    setenv("KMX_TEST_SPLASH", c.mode, 1);
    app_PrepareSplash(nullptr);
    ASSERT_TRUE(app_StartStartupThreads());
    app_JoinStartupThreads();
    EXPECT_EQ(g_startupRecord.state, c.state) << c.mode;
    // After app_JoinStartupThreads both thread handles must be cleared, whichever way the splash
    // ended.
    EXPECT_EQ(g_startupRecord.splashThread, nullptr) << c.mode;
    EXPECT_EQ(g_startupRecord.startupThread, nullptr) << c.mode;
    char value[8];
    plat::GetProfileString("Presentation", "ShowSplash", "", value, sizeof value,
                           (dir.path() + "KAMEX32.INI").c_str());
    EXPECT_STREQ(value, c.showSplashAfter) << c.mode;
    unsetenv("KMX_TEST_SPLASH");
    // The state is undone in order (texts, program folder, libraries, globals) so that the next
    // case loads the splash library afresh.
    app_FreeSplashTexts();
    plat::SetProgramFolder("");
    app_UnloadLibraries();
    app_ResetGlobalsForTest();
  }
}

}  // namespace
