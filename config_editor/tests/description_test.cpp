/*
 * Tests three parts of the description handling. The first is how a description file name is built
 * from a value pattern, the data file's folder, the configured measurement system and the
 * language. The second is how description lists are split and trimmed and how protection levels
 * are read. The third is how CEditShowText looks up keys across the project's file list. The
 * lookup tests set up two data files, SETUP.INI and AX.01/AXES.INI, each with its own description.
 * They show that a key is taken from the first file in list order that holds a non-empty value,
 * that the list's current description moves to that file, and that an object made afterwards takes
 * it as its own.
 */
#include <gtest/gtest.h>

#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/description/edit_show_text.h"
#include "config_editor/tests/project_fixture.h"

namespace {

using srnq_test::ProjectTest;
using DescriptionTest = ProjectTest;

// Each case gives a value, the folder, the measurement system, the language and the expected path
// below the temporary program folder. The star becomes a measurement letter plus the language:
// METRIC with DT gives MDT and INCH with EN gives IEN. Lower-case "inch" falls back to M, so the
// match is case-sensitive. "<X>" takes the last folder name without its point (MILL.01 gives
// MILL01), with or without a trailing backslash. Text after the starred extension is dropped, and
// a value without a star is kept as it stands.
TEST_F(DescriptionTest, DescriptionFileNames) {
  struct Case {
    const char* value;
    const char* folder;
    const char* measurement;
    const char* language;
    const char* result;  // after the program folder
  } cases[] = {
      {"SETUP.*", "C:\\P\\", "METRIC", "DT", "SETUP.MDT"},
      {"SETUP.*", "C:\\P\\", "INCH", "EN", "SETUP.IEN"},
      {"SETUP.*", "C:\\P\\", "inch", "EN", "SETUP.MEN"},
      {"<X>.*", "C:\\P\\MILL.01\\", "METRIC", "DT", "MILL01.MDT"},
      {"D_<X>.*", "C:\\P\\MILL.01", "METRIC", "DT", "D_MILL01.MDT"},
      {">X<.*", "C:\\P\\MILL.01\\", "METRIC", "DT", ">X<.MDT"},
      {"SETUP.*.OLD", "C:\\P\\", "METRIC", "DT", "SETUP.MDT"},
      {"SETUP.INI", "C:\\P\\", "METRIC", "DT", "SETUP.INI"},
      {"DESC\\S?.INI", "C:\\P\\", "METRIC", "DT", "DESC\\S?.INI"},
  };
  // The measurement system comes from the profile and the language from the app, so both are set
  // before each call.
  for (const Case& c : cases) {
    CProfile::WriteConfigValue("Options", "MeasurementSystem", c.measurement);
    app->languageCode = c.language;
    EXPECT_EQ(DescriptionFilePath(c.value, c.folder), tmp.path() + c.result) << c.value;
  }
  // An empty value gives an empty path, not the program folder.
  EXPECT_EQ(DescriptionFilePath("", "C:\\P\\"), "");
}

// Semicolons and commas both separate items. Empty items between or after separators are kept, but
// an empty text gives no items. With trim, blanks and tabs around each item are removed; without
// it they stay. A text with high bytes comes back whole.
TEST(DescriptionLists, SplitAndTrim) {
  struct Case {
    const char* text;
    bool trim;
    std::vector<std::string> items;
  } cases[] = {
      {"A;B,C", true, {"A", "B", "C"}},
      {" A ;\tB\t", true, {"A", "B"}},
      {" A ; B", false, {" A ", " B"}},
      {"A;;B,", true, {"A", "", "B", ""}},
      {"Gr\xF6\xDF" "e \xE4", true, {"Gr\xF6\xDF" "e \xE4"}},
      {"", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDescriptionList(c.text, c.trim), c.items) << c.text;
  // TrimBlanks removes control characters below 0x20 as well as spaces. ProtectionLevel reads a
  // leading integer, which may be negative, and gives 0 when the text does not start with one.
  EXPECT_EQ(TrimBlanks("\x01\x1F x \x20"), "x");
  EXPECT_EQ(ProtectionLevel("3 (service)"), 3);
  EXPECT_EQ(ProtectionLevel("-1"), -1);
  EXPECT_EQ(ProtectionLevel("high"), 0);
}

// Both description files describe Feed. SETUP.MEN leaves EditType empty and AX01.MEN leaves File
// and StatusText empty, so each lookup shows which file its value came from.
class LookupTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/SETUP.INI", "");
    Write("PROJ/AX.01/AXES.INI", "");
    Write("SETUP.MEN",
          "[Menu]\r\nTitleText=Main\r\nParam=Feed\r\n"
          "[Feed]\r\nTitleText=Feed from setup\r\nEditType=\r\nStatusText=Feed status\r\n"
          "InfoText=Line 0\r\nInfoText1=Line 1\r\nInfoText3=Line 3\r\n"
          "[Only]\r\nInfoText1=First numbered\r\nInfoText2=Second numbered\r\n");
    Write("AX01.MEN",
          "[Feed]\r\nTitleText=Feed from axes\r\nEditType=NUMBER\r\nFile=\r\nStatusText=\r\n"
          "[Axis]\r\nTitleText=Axis\r\nFile=OTHER.INI\r\n");
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  }
};

TEST_F(LookupTest, FirstNonEmptyValueInListOrderWins) {
  CEditShowText reader;
  EXPECT_EQ(reader.GetTitleText("Feed"), "Feed from setup");
  EXPECT_EQ(app->project.FileList().GetCurrentDescription(), tmp / "SETUP.MEN");
  // Present but empty in the first file: the second file's value.
  EXPECT_EQ(reader.ReadDescriptionKey("Feed", desc::kEditType), "NUMBER");
  EXPECT_EQ(app->project.FileList().GetCurrentDescription(), tmp / "AX01.MEN");
  // An object made now takes the file that held the value.
  CEditShowText control;
  EXPECT_EQ(control.OwnDescription().description, tmp / "AX01.MEN");
  EXPECT_EQ(control.GetOwnTitleText("Feed"), "Feed from axes");
  // DefaultDataFile gives the data file described by the object's own description, or a file with
  // the given name in that same folder.
  EXPECT_EQ(control.DefaultDataFile(""), Path("PROJ") + "\\AX.01\\AXES.INI");
  EXPECT_EQ(control.DefaultDataFile("OTHER.INI"), Path("PROJ") + "\\AX.01\\OTHER.INI");
  // Nowhere: empty, and the list stays on its last file.
  app->project.FileList().First();
  EXPECT_EQ(reader.ReadDescriptionKey("Nothing", desc::kShowType), "");
  EXPECT_EQ(app->project.FileList().GetCurrentDescription(), tmp / "AX01.MEN");
  EXPECT_EQ(reader.ReadOwnKey("Axis", desc::kTitleText), "");  // own file is SETUP.MEN
}

// ShowEntryTexts puts StatusText into the app's status text. It returns InfoText, InfoText1 and so
// on joined by CRLF, stopping at the first missing number: Feed has InfoText3 but no InfoText2, so
// only two lines come back. Only has no unnumbered line, so its lines start at InfoText1, and its
// missing StatusText clears the status.
TEST_F(LookupTest, EntryTextsGiveStatusAndInfoLinesUpToTheFirstGap) {
  CEditShowText reader;
  EXPECT_EQ(reader.ShowEntryTexts("Feed"), "Line 0\r\nLine 1");
  EXPECT_EQ(app->statusText, "Feed status");
  EXPECT_EQ(reader.ShowEntryTexts("Only"), "First numbered\r\nSecond numbered");
  EXPECT_EQ(app->statusText, "");
  // After Next the list stands on AX01.MEN, so second owns it. Its Feed has an empty StatusText
  // and no info lines.
  app->project.FileList().Next();
  CEditShowText second;
  app->statusText = "old";
  EXPECT_EQ(second.ShowOwnEntryTexts("Feed"), "");
  EXPECT_EQ(app->statusText, "");  // an empty status text clears it
}

}  // namespace
