#include <cstring>
#include <filesystem>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/tests/shell_test_env.h"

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

}  // namespace
}  // namespace screen_test
