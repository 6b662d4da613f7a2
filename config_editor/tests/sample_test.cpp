// The sample project in the program folder: every menu entry and parameter
// of its descriptions is complete and reaches a value of its data files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "config_editor/description/description_file.h"
#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/view/vardo_view.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/description/edit_show_text.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/tests/srnq_test.h"
#include "config_editor/units/units.h"

namespace {

using srnq_test::SrnqTest;

// Runs the sample projects under tmp/SRNQDATA/PROJECTS through selection, the description tree and
// the generated dialogs.
class SampleTest : public SrnqTest {
 protected:
  void SetUp() override {
    SrnqTest::SetUp();
    CopyInstalledSample();
  }

  void SelectProject(const std::string& folder, const std::string& entry) {
    app->commandLineProjectFolder = tmp / ("SRNQDATA/PROJECTS/" + folder + "/");
    // The command-line folder selects without a dialog; CheckFilesExist throws if a listed file is
    // missing, which ends the test.
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.Entry(), entry);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
    app->project.CheckFilesExist();
  }

  // Walks the menu tree below `section` and checks each entry and parameter;
  // returns the number of parameters whose value the data files hold.
  int Walk(const std::string& section, int depth = 0) {
    // The menu tree is expected to be less than four levels deep.
    EXPECT_LT(depth, 4) << section;
    CEditShowText reader;
    EXPECT_FALSE(reader.GetTitleText(section).empty()) << section;
    std::string showType = reader.ReadDescriptionKey(section, desc::kShowType);
    std::vector<std::string> params = SplitDescriptionList(reader.ReadDescriptionKey(section, desc::kParam), true);
    // The root menu and list boxes hold further sections in Param, each needing a Protection key;
    // the counts from below are added up.
    if (section == desc::kMenu || showType == desc::kListBox) {
      int found = 0;
      for (const std::string& entry : params) {
        EXPECT_FALSE(reader.ReadDescriptionKey(entry, desc::kProtection).empty()) << entry;
        found += Walk(entry, depth + 1);
      }
      return found;
    }
    if (showType == desc::kQEditBox) return 0;  // driven by its own test
    // Any other section must be an edit box with one to eight parameters.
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
    // The parameter's File key, passed through DefaultDataFile, names the data file read below.
    std::string file = control.DefaultDataFile(control.ReadOwnKey(param, desc::kFile));
    std::string value = doc->GetValue(file, control.ReadOwnKey(param, desc::kSection),
                                     control.ReadOwnKey(param, desc::kKeyword), 0, "", "", nullptr);
    // Only XPitch is compared: its stored value times the factor from internal to shown unit must
    // equal pitchShown.
    if (editType == desc::kNumber) {
      CUnits units(doc);
      double factor = units.GetConversionFactor(control.ReadOwnKey(param, desc::kInternalUnit),
                                                control.ReadOwnKey(param, desc::kShowUnit));
      if (param == "XPitch") {
        EXPECT_DOUBLE_EQ(std::stod(value) * factor, pitchShown);
      }
    }
    // A parameter counts only when its value is non-empty.
    return value.empty() ? 0 : 1;
  }

  CIniDoc iniDoc;
  // Parameters are read through iniDoc unless a test points doc elsewhere, as the machine-data
  // test does.
  CVardoDoc* doc = &iniDoc;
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
    // The list is reopened after each language and unit change.
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
    pitchShown = c.pitch;
    EXPECT_EQ(Walk(desc::kMenu), 14) << c.language << c.measurement;  // 5 settings, 9 axis values
  }
}

TEST_F(SampleTest, LatheHasNoYAxisValues) {
  SelectProject("LATHE", "Lathe");
  pitchShown = 2.5;
  // Three values fewer than the mill, with XPitch shown as 2.5.
  EXPECT_EQ(Walk(desc::kMenu), 11);
}

TEST_F(SampleTest, GeneratedDialogsLoadAndStoreTheMillSettings) {
  SelectProject("MILL", "Mill");
  ASSERT_TRUE(iniDoc.OnOpenDocument(""));
  CVardoView view(&iniDoc);
  view.OnUpdate();
  ASSERT_EQ(view.MenuList().count(), 3);  // Feed and Axes need higher levels
  EXPECT_EQ(view.MenuList().item(2)->text(), "Quick edit by address");

  CEditDialog spindle(&iniDoc, &view, "Spindle");
  ASSERT_TRUE(spindle.OnInitDialog());
  EXPECT_EQ(view.PathLine(), "Sample machine settings \\ Spindle");
  auto* speed = dynamic_cast<CEditNumber*>(spindle.Members()[0]);
  auto* clockwise = dynamic_cast<CEditButton*>(spindle.Members()[1]);
  ASSERT_TRUE(speed && clockwise);
  EXPECT_EQ(speed->text(), "6000");
  EXPECT_TRUE(clockwise->isChecked());
  speed->setText("7500");
  clockwise->setChecked(false);
  // StoreAll returns 0 once both changed values are stored.
  EXPECT_EQ(spindle.StoreAll(), 0);

  CQEditDialog quick(&iniDoc, &view, "Quick");
  quick.OnInitDialog();
  // Lower-case s1 reaches the same value that S1 stores below, showing the 7500 just saved.
  quick.Address()->setText("s1");
  quick.OnValueFocus();
  EXPECT_EQ(quick.Value()->text(), "7500");
  quick.Address()->setText("F1");  // level 1 needed
  quick.Value()->clear();
  quick.OnValueFocus();
  // The refused address shows exactly one box.
  EXPECT_EQ(boxes, std::vector<std::string>{"Unknown address."});
  quick.Address()->setText("S1");
  quick.OnValueFocus();
  quick.Value()->setText("8000");
  quick.OnOK();
  EXPECT_EQ(quick.result(), QDialog::Accepted);

  std::string data = Path("SRNQDATA/PROJECTS/MILL/MILLSET.INI");
  // The number is stored with a trailing point, and the unchecked direction as OFF.
  EXPECT_EQ(CProfile::ReadIniValue("Spindle", "MaxSpeed", data), "8000.");
  EXPECT_EQ(CProfile::ReadIniValue("Spindle", "Direction", data), "OFF");
}

// The sample offered no machine data to try the machine-data commands on.
TEST_F(SampleTest, KamexSampleMachineDataInEveryLanguageAndUnit) {
  namespace fs = std::filesystem;
  // KMX_BIN_DIR names the folder holding the Kamex sample, which is copied into tmp.
  const std::string bin = std::getenv("KMX_BIN_DIR");
  fs::create_directories(tmp / "SAMPLE/MACHINE");
  fs::copy_file(bin + "/SAMPLE/PROJECT.INI", tmp / "SAMPLE/PROJECT.INI");
  fs::copy_file(bin + "/SAMPLE/MACHINE/_MSD1_41.dat", tmp / "SAMPLE/MACHINE/_MSD1_41.dat");
  app->commandLineProjectFolder = tmp / "SAMPLE/";
  ASSERT_EQ(app->project.SelectProject(0), 0);
  EXPECT_EQ(app->project.Entry(), "Kamex");
  // The Kamex project lists machine data, which is opened in MSD mode.
  EXPECT_TRUE(app->project.HasMachineData());
  ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
  app->project.CheckFilesExist();
  CAC41MsdDoc machineData;
  ASSERT_TRUE(machineData.OnOpenDocument(""));
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  // The machine data was read: L12 of $KMSD holds 500000.
  EXPECT_EQ(machineData.GetValue("", "$KMSD", "L12", 0, "", "", nullptr), "500000");
  // From here the walk reads its values through the machine data.
  doc = &machineData;
  for (const char* language : {"EN", "DT"}) {
    app->languageCode = language;
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
    EXPECT_EQ(Walk(desc::kMenu), 7) << language;  // the machine number is empty
  }
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

}  // namespace
