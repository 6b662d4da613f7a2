#include <cstring>
#include <filesystem>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/display_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "control/transfer/screen_mirror.h"
#include "control/shell/tests/shell_test_env.h"
#include "control/screen/page_refresh.h"
#include "control/screen/value_fields.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace screen_test {
namespace {

class SampleScreen : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    app_ResetGlobalsForTest();
    chn_ResetForTests();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    ASSERT_TRUE(app_SetFolder(g_projectDir, SampleDir().c_str()));
    ASSERT_TRUE(app_SetFolder(g_settingDir, ScratchDir("sample_setting").c_str()));
    ASSERT_TRUE(app_SetFolder(g_machineDir, ScratchDir("sample_machine").c_str()));
    std::strcpy(g_language, "EN");
  }
  void TearDown() override {
    sk_FreeControlDefinitions();
    scr_FreeFonts();
    scr_ResetMaskForTest();
    app_UnloadLibraries();
    app_FreeChannelRecords();
    app_ResetGlobalsForTest();
    DrawingTest::TearDown();
  }
};

// Renders the fixed screen part and the machine page of the sample and
// saves the picture beside the test program.
TEST_F(SampleScreen, FixedPartAndMachinePageRender) {
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  ASSERT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
  ASSERT_EQ(scr_LoadMaskPage(), 0);
  EXPECT_EQ(g_loadedPage, 1);
  scr_ResetClip();
  scr_DrawPage();
  EXPECT_NE(g_fixedFieldList, nullptr);
  ASSERT_NE(g_pageFieldList, nullptr);
  EXPECT_EQ(g_pageFieldList[g_pageFieldListSize - 1], 255);
  // Title bar and page boxes share the dark blue ground of the texts.
  EXPECT_EQ(At(320, 14), scr_GetPaletteColor(1));
  EXPECT_EQ(At(380, 240), scr_GetPaletteColor(1));
  const std::string path = std::string(std::getenv("KMX_BIN_DIR")) + "/../tests/sample_machine_page.png";
  EXPECT_TRUE(SaveImage(path));
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A second station replays the packets the first one recorded while it drew
// the page, and ends with the same pixels.
TEST_F(SampleScreen, ReplayOfTheRecordedPageDrawsTheSamePixels) {
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  ASSERT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
  ASSERT_EQ(scr_LoadMaskPage(), 0);
  std::vector<SentPacket> sent;
  rec_ResetForTest();
  rec_CapturePacketsForTest(&sent);
  rec_StartPacket(1);
  g_mirrorRecording = 1;
  scr_ResetClip();
  scr_DrawPage();
  rec_FlushPacket();
  g_mirrorRecording = 0;
  const std::string page = Snapshot();
  ASSERT_GE(sent.size(), 2u);

  MakeWindow(640, 480);
  g_curX = g_curY = 0;
  g_textAttr = 0;
  g_penWord = 0;
  ASSERT_TRUE(Snapshot() != page);
  for (const SentPacket& p : sent)
    ASSERT_TRUE(rec_ReplayRecords(p.bytes.data() + kMirrorPacketHead, u32(p.bytes.size() - kMirrorPacketHead)));
  EXPECT_TRUE(Snapshot() == page);
  rec_ResetForTest();
}

// The teacher demonstrates its screen: its full-screen dump, replayed by a
// student showing the remote display, draws the teacher's page pixel for pixel.
TEST_F(SampleScreen, StudentShowsTheTeachersPageAsTheTeacherDrawsIt) {
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  ASSERT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
  ASSERT_EQ(scr_LoadMaskPage(), 0);
  rec_ResetForTest();
  net_ResetMirrorForTest();
  std::vector<SentPacket> sent;
  rec_CapturePacketsForTest(&sent);
  scr_SetClockSourceForTest([] {
    std::tm t{};
    t.tm_hour = 9;
    return t;
  });
  // The clock field is read anew for every whole screen.
  plat::FakeClock clock;
  clock.install();
  // A student shows the remote display on a screen filled with the text ground.
  auto drawWholeScreen = [&clock] {
    clock.advance(5000);
    scr_FillRect(0, 0, 639, 479, g_logicalColors[ROLE_TEXT_BACKGROUND]);
    scr_ResetClip();
    g_fullRedraw = 1;
    scr_DrawPage();
    sk_DrawSoftkeyBar();
    scr_RefreshPage(1);
    scr_RefreshPage(0);
    g_fullRedraw = 0;
  };
  drawWholeScreen();
  const std::string page = Snapshot();

  // The page drawn again while it is being mirrored stays the same.
  g_netRole = 4;
  clock.advance(5000);
  const u8 mirrorOn[] = {1, 50, 7, 0, 0, 0};
  net_MirrorOn(mirrorOn, sizeof mirrorOn);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_TRUE(Snapshot() == page) << "the dump drew";
  EXPECT_EQ(g_mirrorOnly, 0);
  EXPECT_EQ(g_mirrorRecording, 1);

  MakeWindow(640, 480);
  g_hwndMain = window_;
  g_curX = g_curY = 0;
  g_textAttr = 0;
  g_penWord = 0;
  g_mirrorRecording = 0;
  g_netRole = 5;
  net_ShowRemoteDisplay();
  EXPECT_TRUE(Snapshot() != page);
  for (const SentPacket& p : sent) {
    EXPECT_EQ(p.station, "");
    EXPECT_EQ(plat::GetU32(p.bytes.data() + 1), 7u);
    net_ReplayScreen(p.bytes.data(), u32(p.bytes.size()));
  }
  EXPECT_TRUE(Snapshot() == page) << "the student's screen differs";

  g_hwndMain = nullptr;
  scr_SetClockSourceForTest(nullptr);
  rec_ResetForTest();
  net_ResetMirrorForTest();
}

}  // namespace
}  // namespace screen_test
