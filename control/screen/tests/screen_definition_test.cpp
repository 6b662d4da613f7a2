/*
 * Tests loading the screen definition file 0.INI: fonts, palette colours, colour roles, special
 * characters and mouse areas, including the error text each bad value produces. The fixture makes
 * a scratch project folder with a SET subfolder as the settings folder and copies the sample's
 * font file into it. Font and Colours build INI sections from a template, Write replaces 0.INI,
 * and Message builds the expected error text. TearDown frees the fonts and unloads libraries so
 * each test loads from scratch.
 */
#include <cstring>
#include <fstream>
#include <string>

#include "control/screen/screen_definition.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/app_globals.h"
#include "control/shell/tests/shell_test_env.h"
#include "platform/sys/files.h"

namespace screen_test {
namespace {

// %W and %Q are placeholders that Font replaces with the weight and quality.
const char* kFont = R"(lfHeight=-14
lfWidth=0
lfEscapement=0
lfOrientation=0
lfWeight=%W
lfItalic=NO
lfUnderLine=NO
lfStrikeOut=NO
lfCharSet=ANSI_CHARSET
lfOutPrecision=OUT_TT_PRECIS
lfClipPrecision=CLIP_DEFAULT_PRECIS
lfQuality=%Q
lfPitchAndFamily=FIXED_PITCH | FF_MODERN
lfFaceName=DejaVu Sans Mono
)";

// Only the first %W and %Q are replaced. For example, Font(1) gives a [Font1] header over the
// template with FW_NORMAL and PROOF_QUALITY.
std::string Font(u32 slot, const std::string& weight = "FW_NORMAL", const std::string& quality = "PROOF_QUALITY") {
  std::string s = kFont;
  s.replace(s.find("%W"), 2, weight);
  s.replace(s.find("%Q"), 2, quality);
  return "[Font" + std::to_string(slot) + "]\n" + s;
}

// Entry 0 takes the argument and entries 1 to 15 are "i i 0 0". A Colors section then sets Color5
// to 7.
std::string Colours(const std::string& first = "1,2,3") {
  std::string s = "[ColorDefinitions]\n0=" + first + "\n";
  for (int i = 1; i < 16; ++i) s += std::to_string(i) + "=" + std::to_string(i) + " 0 0\n";
  return s + "[Colors]\nColor5=7\n";
}

class ScreenDefinition : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    app_ResetGlobalsForTest();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    dir_ = ScratchDir("definition");
    ASSERT_TRUE(app_SetFolder(g_projectDir, dir_.c_str()));
    ASSERT_TRUE(app_SetFolder(g_settingDir, (dir_ + "SET/").c_str()));
    plat::CreateDirectory((dir_ + "SET").c_str());
    ASSERT_TRUE(plat::CopyFile((SampleDir() + "DejaVu Sans Mono.TTF").c_str(), (dir_ + "DejaVu Sans Mono.TTF").c_str(), false));
  }
  void TearDown() override {
    scr_FreeFonts();
    app_UnloadLibraries();
    app_ResetGlobalsForTest();
    DrawingTest::TearDown();
  }
  void Write(const std::string& text) { std::ofstream(dir_ + "0.INI") << text; }
  // The expected message: text n with the path and a blank after each separator.
  std::string Message(u32 n) {
    std::string text = LanguageText(n), path = dir_ + "0.INI", wrapped;
    for (char c : path) {
      wrapped += c;
      if (c == '\\') wrapped += ' ';
    }
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, wrapped);
  }
  std::string dir_;
};

TEST_F(ScreenDefinition, SampleFileLoadsFontsColoursAndAreas) {
  ASSERT_TRUE(app_SetFolder(g_projectDir, SampleDir().c_str()));
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  EXPECT_NE(g_screenFonts[0], nullptr);
  EXPECT_NE(g_screenFonts[4], nullptr);
  EXPECT_EQ(g_screenFonts[5], nullptr);
  EXPECT_EQ(g_fontDefs[1].lfWeight, 700);
  EXPECT_EQ(g_fontDefs[0].lfPitchAndFamily, 1 + 48);
  EXPECT_EQ(scr_GetPaletteColor(15), plat::RGB(255, 255, 255));
  EXPECT_EQ(g_logicalColors[5], 1);  // text on the dark blue ground
  EXPECT_EQ(g_lineFeedChar, 182);
  EXPECT_EQ(g_mouseAreas[11].keyCode, 0x8600);
  // The .FOT file exists in the settings folder only while the fonts are loaded: scr_FreeFonts
  // removes it.
  EXPECT_TRUE(plat::FileExists((std::string(g_settingDir) + "DejaVu Sans Mono.FOT").c_str()));
  scr_FreeFonts();
  EXPECT_FALSE(plat::FileExists((std::string(g_settingDir) + "DejaVu Sans Mono.FOT").c_str()));
}

TEST_F(ScreenDefinition, FontSectionsEndOrSkipAsTheirKeysSay) {
  std::string font2 = Font(2);
  // Erases the ten characters of the "lfWidth=0" line and its newline.
  font2.erase(font2.find("lfWidth=0\n"), 10);
  Write(Font(0) + "[Font1]\nlfWeight=FW_BOLD\n" + font2 + Font(3) + Colours());
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  EXPECT_NE(g_screenFonts[0], nullptr);
  EXPECT_EQ(g_screenFonts[1], nullptr);  // no lfHeight: skipped
  EXPECT_EQ(g_screenFonts[2], nullptr);  // no lfWidth: the font loading ends
  EXPECT_EQ(g_screenFonts[3], nullptr);
  EXPECT_EQ(g_palette[0][2], 3);
}

TEST_F(ScreenDefinition, BadValuesGiveTheirTexts) {
  struct Case {
    std::string file;
    u32 text;
  } cases[] = {
      {Font(0, "FW_NORMAL", "DRAFT_QUALITY") + Colours(), TEXT_BAD_FONT},
      {Font(0, "BOLD") + Colours(), TEXT_BAD_FONT},
      {Font(0) + Colours("1,2"), TEXT_BAD_COLOUR},
      {Font(0) + Colours() + "Color3=x\n", TEXT_BAD_COLOUR_ROLE},
      {Font(0) + Colours() + "[SpecialCharacters]\nHelp=?\n", TEXT_BAD_SPECIAL_CHAR},
      {Font(0) + Colours() + "[MouseAreas]\nSK1=1,2,3,4,zz,0\n", TEXT_BAD_COLOUR},
  };
  for (const Case& c : cases) {
    Write(c.file);
    EXPECT_EQ(scr_LoadScreenDefinition(), 0);
    EXPECT_EQ(std::string(g_msgBuffer), Message(c.text)) << c.file;
    // Fonts are freed between cases so each load starts empty.
    scr_FreeFonts();
  }
  // Without 0.INI the load fails with the missing-definition text.
  plat::DeleteFile((dir_ + "0.INI").c_str());
  EXPECT_EQ(scr_LoadScreenDefinition(), 0);
  EXPECT_EQ(std::string(g_msgBuffer), Message(TEXT_SCREEN_DEFINITION_MISSING));
}

TEST_F(ScreenDefinition, WeightNumbersAndDraftQualityWithABlankAreAccepted) {
  // A numeric weight and "DRAFT QUALITY" spelled with a blank are both accepted, the quality
  // becoming 1.
  Write(Font(0, "650", "DRAFT QUALITY") + Font(1) + Colours());
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  EXPECT_EQ(g_fontDefs[0].lfWeight, 650);
  EXPECT_EQ(g_fontDefs[0].lfQuality, 1);
  EXPECT_NE(g_screenFonts[1], nullptr);  // the same face is installed once
}

TEST_F(ScreenDefinition, MissingFontFileGivesText69) {
  plat::DeleteFile((dir_ + "DejaVu Sans Mono.TTF").c_str());
  Write(Font(0) + Colours());
  EXPECT_EQ(scr_LoadScreenDefinition(), 0);
  EXPECT_NE(std::string(g_msgBuffer).find(LanguageText(TEXT_FONT_FILE).substr(0, 10)), std::string::npos);
}

TEST_F(ScreenDefinition, MouseAreaBoundsAreExcluded) {
  // Blanks after the commas are tolerated. SK1 is given mode 0 and RCL mode 1.
  Write(Font(0) + Colours() + "[MouseAreas]\nSK1=10, 20, 30, 40, 3B00, 0\nRCL=10,20,30,40,3C00,1\n");
  ASSERT_EQ(scr_LoadScreenDefinition(), 1) << g_msgBuffer;
  // x 10 lies on the area's bound and is excluded, giving -1. x 11 finds SK1 (index 0) in mode 0
  // and RCL (index 8) in mode 1.
  EXPECT_EQ(scr_FindMouseArea(10, 30, 0), -1);
  EXPECT_EQ(scr_FindMouseArea(11, 30, 0), 0);
  EXPECT_EQ(scr_FindMouseArea(11, 30, 1), 8);
  EXPECT_EQ(g_mouseAreas[11].keyCode, 0);  // MODE missing
}

}  // namespace
}  // namespace screen_test
