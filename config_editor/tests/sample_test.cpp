// The sample project in the program folder: every menu entry and parameter
// of its descriptions is complete and reaches a value of its data files.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/description/edit_show_text.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/srnq_test.h"
#include "config_editor/units/units.h"

namespace {

using srnq_test::SrnqTest;

class SampleTest : public SrnqTest {
 protected:
  void SetUp() override {
    SrnqTest::SetUp();
    namespace fs = std::filesystem;
    std::string bin = std::getenv("KMX_BIN_DIR");
    fs::copy_file(bin + "/SRNQ.INI", tmp / "SRNQ.INI");
    fs::copy(bin + "/SRNQDATA", tmp / "SRNQDATA", fs::copy_options::recursive);
  }

  void SelectProject(const std::string& folder, const std::string& entry) {
    app->commandLineProjectFolder = tmp / ("SRNQDATA/PROJECTS/" + folder + "/");
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.Entry(), entry);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
    app->project.CheckFilesExist();
  }

  // Walks the menu tree below `section` and checks each entry and parameter;
  // returns the number of parameters whose value the data files hold.
  int Walk(const std::string& section, int depth = 0) {
    EXPECT_LT(depth, 4) << section;
    CEditShowText reader;
    EXPECT_FALSE(reader.GetTitleText(section).empty()) << section;
    std::string showType = reader.ReadDescriptionKey(section, desc::kShowType);
    std::vector<std::string> params = SplitDescriptionList(reader.ReadDescriptionKey(section, desc::kParam), true);
    if (section == desc::kMenu || showType == desc::kListBox) {
      int found = 0;
      for (const std::string& entry : params) {
        EXPECT_FALSE(reader.ReadDescriptionKey(entry, desc::kProtection).empty()) << entry;
        found += Walk(entry, depth + 1);
      }
      return found;
    }
    EXPECT_EQ(showType, desc::kEditBox) << section;
    EXPECT_GE(params.size(), 1u);
    EXPECT_LE(params.size(), 8u);
    int found = 0;
    for (const std::string& param : params) found += CheckParameter(param);
    return found;
  }

  int CheckParameter(const std::string& param) {
    CEditShowText lookup;
    EXPECT_FALSE(lookup.ReadDescriptionKey(param, desc::kShowType).empty()) << param;
    CEditShowText control;  // takes the description that held ShowType
    std::string editType = control.ReadOwnKey(param, desc::kEditType);
    std::string file = control.DefaultDataFile(control.ReadOwnKey(param, desc::kFile));
    std::string value = doc.GetValue(file, control.ReadOwnKey(param, desc::kSection),
                                     control.ReadOwnKey(param, desc::kKeyword), 0, "", "", nullptr);
    if (editType == desc::kNumber) {
      CUnits units(&doc);
      double factor = units.GetConversionFactor(control.ReadOwnKey(param, desc::kInternalUnit),
                                                control.ReadOwnKey(param, desc::kShowUnit));
      if (param == "XPitch") {
        EXPECT_DOUBLE_EQ(std::stod(value) * factor, pitchShown);
      }
    }
    return value.empty() ? 0 : 1;
  }

  CIniDoc doc;
  double pitchShown = 0;
};

TEST_F(SampleTest, MillDescriptionsInEveryLanguageAndUnit) {
  SelectProject("MILL", "Mill");
  struct Case {
    const char* language;
    const char* measurement;
    double pitch;
  } cases[] = {{"EN", "METRIC", 5}, {"EN", "INCH", 5 / 25.4}, {"DT", "METRIC", 5}};
  for (const Case& c : cases) {
    app->languageCode = c.language;
    CProfile::WriteConfigValue("Options", "MeasurementSystem", c.measurement);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
    pitchShown = c.pitch;
    EXPECT_EQ(Walk(desc::kMenu), 14) << c.language << c.measurement;  // 5 settings, 9 axis values
  }
}

TEST_F(SampleTest, LatheHasNoYAxisValues) {
  SelectProject("LATHE", "Lathe");
  pitchShown = 2.5;
  EXPECT_EQ(Walk(desc::kMenu), 11);
}

}  // namespace
