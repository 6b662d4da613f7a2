/*
 * Tests the profile helpers: path resolution in backslash notation, reading and writing INI
 * values, locating program files, and choosing the control system. CProfile is used through static
 * calls that resolve names against the program folder. The choice of control system is kept for
 * the rest of the run, and ResetControlSystemForTest clears it. CControlDlg loads the
 * [ControlSystems] entries of an INI, joins names that share an INI, and falls back to the program
 * INI when nothing valid is chosen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include "config_editor/profile/profile.h"
#include "config_editor/tests/srnq_test.h"

namespace {

using srnq_test::SrnqTest;
using ProfileTest = SrnqTest;

// A drive letter, even without a backslash, or two leading separators of either kind, make a path
// absolute. A single leading backslash does not.
TEST(ProfilePaths, IsAbsolutePath) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {{"C:\\X", true}, {"c:x", true}, {"\\\\SERVER\\SHARE", true}, {"//srv/x", true},
               {"\\X", false},  {"X\\Y", false}, {"", false},                 {"\\", false}};
  for (const Case& c : cases) EXPECT_EQ(CProfile::IsAbsolutePath(c.path), c.absolute) << c.path;
}

// A relative name is joined to the base with exactly one backslash. A name starting with a
// backslash takes the drive, or the UNC share, of the base. A host base starting with '/' has no
// drive, so such a name is returned as given.
TEST(ProfilePaths, ResolvePath) {
  struct Case {
    const char* name;
    const char* base;
    const char* result;
  } cases[] = {
      {"X.INI", "C:\\PROG\\", "C:\\PROG\\X.INI"},
      {"X.INI", "C:\\PROG\\\\", "C:\\PROG\\X.INI"},
      {"X.INI", "C:\\PROG", "C:\\PROG\\X.INI"},
      {"\\DATA\\X.INI", "C:\\PROG\\", "C:\\DATA\\X.INI"},
      {"\\\\X.INI", "D:\\PROG\\", "\\\\X.INI"},  // network path: absolute
      {"\\DATA\\X.INI", "\\\\SRV\\SHARE\\", "\\\\SRV\\SHARE\\DATA\\X.INI"},
      {"\\DATA\\X.INI", "/opt/srnq/", "\\DATA\\X.INI"},  // a host folder has no drive
      {"SUB\\X.INI", "/opt/srnq/", "/opt/srnq\\SUB\\X.INI"},
      {"E:\\X.INI", "C:\\PROG\\", "E:\\X.INI"},
      {"", "C:\\PROG\\", ""},
      {"X.INI", "", "X.INI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CProfile::ResolvePath(c.name, c.base), c.result) << c.name << " on " << c.base;
}

// The result always ends with one backslash, except when both folder and base are empty.
TEST(ProfilePaths, ResolveFolder) {
  struct Case {
    const char* folder;
    const char* base;
    const char* result;
  } cases[] = {
      {"", "", ""},
      {"", "C:\\P", "C:\\P\\"},
      {"", "C:\\P\\\\", "C:\\P\\"},
      {"MILL\\\\", "C:\\P\\", "C:\\P\\MILL\\"},
      {"D:\\DATA", "C:\\P\\", "D:\\DATA\\"},
      {"\\DATA\\", "C:\\P\\", "C:\\DATA\\"},
      {"MILL", "", "MILL\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CProfile::ResolveFolder(c.folder, c.base), c.result) << c.folder << " on " << c.base;
}

// Section and key match regardless of case. Surrounding quotes and spaces are removed, and values
// are cut to 255 characters. A missing file, section or key gives "". Writes need a section, a key
// and an existing folder.
TEST_F(ProfileTest, ReadAndWriteResolveNamesAgainstTheProgramFolder) {
  Write("CFG/A.INI", "[Sec]\r\nKey = \"value\" \r\n[Long]\r\nText=" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(CProfile::ReadIniValue("sec", "KEY", "CFG\\A.INI"), "value");
  EXPECT_EQ(CProfile::ReadIniValue("Long", "Text", "CFG\\A.INI"), std::string(255, 'x'));
  EXPECT_EQ(CProfile::ReadIniValue("Sec", "Missing", "CFG\\A.INI"), "");
  EXPECT_EQ(CProfile::ReadIniValue("Sec", "Key", "CFG\\NONE.INI"), "");
  EXPECT_EQ(CProfile::ReadIniValue("", "Key", "CFG\\A.INI"), "");
  EXPECT_EQ(CProfile::ReadIniValue("Sec", "", "CFG\\A.INI"), "");
  EXPECT_EQ(CProfile::WriteIniValue("Sec", "New", "1", "CFG\\A.INI"), 0);
  EXPECT_EQ(CProfile::ReadIniValue("Sec", "New", Path("CFG/A.INI")), "1");
  EXPECT_EQ(CProfile::WriteIniValue("Sec", "", "1", "CFG\\A.INI"), -1);
  EXPECT_EQ(CProfile::WriteIniValue("", "K", "1", "CFG\\A.INI"), -1);
  EXPECT_EQ(CProfile::WriteIniValue("Sec", "K", "1", "NOFOLDER\\A.INI"), -1);
}

// B_1.INI is taken, though B_2.INI was written first. A write with no match fails and does not
// create a file named by the pattern.
TEST_F(ProfileTest, WildcardNamesUseTheFirstMatch) {
  Write("CFG/B_2.INI", "[S]\r\nK=second\r\n");
  Write("CFG/B_1.INI", "[S]\r\nK=first\r\n");
  EXPECT_EQ(CProfile::ReadIniValue("S", "K", "CFG\\B_*.INI"), "first");
  EXPECT_EQ(CProfile::ReadIniValue("S", "K", "CFG\\B_?.INI"), "first");
  EXPECT_EQ(CProfile::ReadIniValue("S", "K", "CFG\\C_*.INI"), "");
  EXPECT_EQ(CProfile::WriteIniValue("S", "K", "x", "CFG\\C_*.INI"), -1);
  EXPECT_FALSE(tmp.Exists("CFG/C_*.INI"));
  EXPECT_EQ(CProfile::WriteIniValue("S", "K", "changed", "CFG\\B_*.INI"), 0);
  EXPECT_EQ(tmp.Read("CFG/B_1.INI"), "[S]\r\nK=changed\r\n");
}

TEST_F(ProfileTest, LocateProgramFilePrefersTheProgramFolder) {
  // A name not found in the program folder comes back unchanged.
  EXPECT_EQ(CProfile::LocateProgramFile("NOWHERE.INI"), "NOWHERE.INI");
  Write("SRNQ.INI", "");
  EXPECT_EQ(CProfile::LocateProgramFile("SRNQ.INI"), Path("SRNQ.INI"));
  EXPECT_EQ(CProfile::GetProgramDirectory(), tmp.path());
}

// Names match regardless of case and may have words before and after. Siblings share one display
// name, and anything unmatched shows as "Unknown".
TEST(ControlDlg, DisplayNames) {
  struct Case {
    const char* name;
    const char* display;
  } cases[] = {
      {"my system a 40 lathe", "System A 40"}, {"SYSTEM B 26", "System B 26"},
      {"System C 55", "System C 55"},          {"System D 10 M", "System D 10/20"},
      {"System D 20", "System D 10/20"},       {"System E Series 0", "System E 0/21"},
      {"System E Series 21", "System E 0/21"}, {"System P 3", "System P"},
      {"velantic mill", "Velantic"},           {"Other", "Unknown"},
      {"System E 0", "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(CControlDlg::GetDisplayName(c.name), c.display) << c.name;
}

// Lines without a name or without '=' are skipped, and names with the same INI share one list
// line. A list index out of range gives the program INI.
TEST_F(ProfileTest, ChooserJoinsNamesThatShareAnIni) {
  Write("SRNQ.INI",
        "[ControlSystems]\r\n"
        "Lathe System D 10=D.INI\r\n"
        "Mill System D 20=D.INI\r\n"
        "=SKIPPED.INI\r\n"
        "System P=P.INI\r\n"
        "Trainer System E Series 0=D.INI\r\n"
        "No equals sign\r\n");
  CControlDlg chooser(Path("SRNQ.INI"));
  chooser.LoadControlSystems(Path("SRNQ.INI"));
  ASSERT_EQ(chooser.IniNames(), (std::vector<std::string>{"D.INI", "P.INI"}));
  EXPECT_EQ(chooser.ListLines(), (std::vector<std::string>{"System D 10/20, System E 0/21", "System P"}));
  EXPECT_EQ(chooser.GetSelectedIni(1), "P.INI");
  EXPECT_EQ(chooser.GetSelectedIni(2), Path("SRNQ.INI"));
  EXPECT_EQ(chooser.GetSelectedIni(-1), Path("SRNQ.INI"));
}

TEST_F(ProfileTest, ControlSystemIsChosenOncePerRun) {
  // No entry: the program INI serves.
  Write("SRNQ.INI", "[Options]\r\nLanguage=EN\r\n");
  EXPECT_EQ(CProfile::ReadConfigValue("Options", "Language"), "EN");
  EXPECT_EQ(CProfile::GetControlSystemIni(), Path("SRNQ.INI"));
  // One entry: taken without asking, and kept for the run.
  CProfile::ResetControlSystemForTest();
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS\\P.INI\r\n");
  Write("CS/P.INI", "[Options]\r\nMeasurementSystem=INCH\r\n");
  EXPECT_EQ(CProfile::GetControlSystemIni(), "CS\\P.INI");
  EXPECT_EQ(CProfile::ReadConfigValue("Options", "MeasurementSystem"), "INCH");
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=OTHER.INI\r\n");
  EXPECT_EQ(CProfile::GetControlSystemIni(), "CS\\P.INI");
  // Config writes go to the chosen control system's INI.
  EXPECT_EQ(CProfile::WriteConfigValue("Project", "ProjectPath", "C:\\P"), 0);
  EXPECT_EQ(CProfile::ReadIniValue("Project", "ProjectPath", Path("CS/P.INI")), "C:\\P");
  // An empty value is not kept: the next call asks again.
  CProfile::ResetControlSystemForTest();
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=\r\n");
  EXPECT_EQ(CProfile::GetControlSystemIni(), "");
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=P2.INI\r\n");
  EXPECT_EQ(CProfile::GetControlSystemIni(), "P2.INI");
}

// Picks list line `line` (or none) and presses OK or Cancel.
std::string Choose(CControlDlg& chooser, int line, bool ok) {
  // ChooseControlSystem runs the dialog modally, so the timer fires inside its event loop to pick
  // a line and close it.
  QTimer::singleShot(0, [=] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("controlSystems");
    ASSERT_EQ(list->count(), 2);
    list->clearSelection();
    if (line >= 0) list->item(line)->setSelected(true);
    QMetaObject::invokeMethod(dialog, ok ? "accept" : "reject");
  });
  return chooser.ChooseControlSystem();
}

// Cancel, or OK with nothing selected, both give the program INI.
TEST_F(ProfileTest, ChooserDialogWithSeveralSystems) {
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem A 40=A.INI\r\nSystem P=P.INI\r\n");
  CControlDlg chooser(Path("SRNQ.INI"));
  chooser.LoadControlSystems(Path("SRNQ.INI"));
  EXPECT_EQ(Choose(chooser, 1, true), "P.INI");
  EXPECT_EQ(Choose(chooser, 0, false), Path("SRNQ.INI"));
  EXPECT_EQ(Choose(chooser, -1, true), Path("SRNQ.INI"));
}

}  // namespace
