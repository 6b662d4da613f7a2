/*
 * Drives CVardoProject through the fixture's control system, whose [Project] section names Mill
 * and Lathe by their machine files in PROJ. SelectProject looks for those files in the chosen
 * folder. It returns 0 for one match, -3 when none match or several match and the common project
 * does not decide, -2 for an entry without a value, and -1 when there is no folder or the dialog
 * is cancelled. After a failure the previous project and setting stay, and ReportFailure shows the
 * reason. After a selection, OpenFileList builds the list for one mode, which First, Next, the
 * look-ups and CheckFilesExist then read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config_editor/project/vardo_project.h"
#include "config_editor/tests/project_fixture.h"
#include "config_editor/util/vardo_error.h"

namespace {

using srnq_test::ProjectTest;

// Collects the element names in list order, so a whole list can be compared with one expected
// vector.
std::vector<std::string> Names(const CProjectFileData& files) {
  std::vector<std::string> names;
  for (const CProjectFileElement& e : files.Elements()) names.push_back(e.name);
  return names;
}

TEST_F(ProjectTest, SelectionResults) {
  CVardoProject& project = app->project;
  // Nothing in the folder: no project, as before.
  EXPECT_EQ(project.SelectProject(0), -3);
  EXPECT_EQ(project.GetProjectFolder(), "");
  EXPECT_EQ(project.Entry(), "");
  // One match.
  Write("PROJ/mill.mrk", "");
  EXPECT_EQ(project.SelectProject(0), 0);
  EXPECT_EQ(project.Entry(), "Mill");
  // Mill lists both IniFile and MsdFile, so it has both kinds of files.
  EXPECT_TRUE(project.HasIniFiles());
  EXPECT_TRUE(project.HasMachineData());
  // Both match and nothing decides: the mill stays.
  Write("PROJ/LATHE.MRK", "");
  // Both files now exist and no CommonProject is set, so the result is -3 and the Mill from the
  // earlier selection is kept.
  EXPECT_EQ(project.SelectProject(0), -3);
  EXPECT_EQ(project.Entry(), "Mill");
  EXPECT_TRUE(project.HasMachineData());
  // An entry without a value.
  CProfile::WriteConfigValue("Project", "Lathe", "");
  // Lathe with an empty value gives -2, not -3, even though MILL.MRK still matches.
  EXPECT_EQ(project.SelectProject(0), -2);
  // No folder.
  CProfile::WriteConfigValue("Project", "ProjectPath", "");
  // An empty ProjectPath leaves no folder to search: -1.
  EXPECT_EQ(project.SelectProject(0), -1);
}

TEST_F(ProjectTest, CommonProjectChoosesAmongSeveralMatches) {
  Write("PROJ/MILL.MRK", "[Common]\r\nGantry 2=G2\r\n");
  // Only LATHE.MRK has the key Turret 1 in [Common]. The same text under [Other], and MILL.MRK's
  // Gantry 2, do not count.
  Write("PROJ/LATHE.MRK", "[Common]\r\n\"Turret 1\"=T1\r\n[Other]\r\nKey=Turret 9\r\n");
  // The CommonProject command reads [Options] Machine from this SRNQ.INI, which gives the choice
  // Turret 1.
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Options]\r\nMachine=Turret 1\r\n");
  // Commas count from the start of the value, so the command uses ";".
  CProfile::WriteConfigValue("Project", "CommonProject", "<CMD_KEYPARAM;\"\";Options;Machine>,a,Common,b");
  CVardoProject& project = app->project;
  // CommonProject splits at commas into the command, a, the section Common and b. The command's
  // result is looked up as a key of [Common] in each matching machine file, and only LATHE.MRK has
  // it.
  EXPECT_EQ(project.SelectProject(0), 0);
  EXPECT_EQ(project.Entry(), "Lathe");
  EXPECT_EQ(project.CommonChoice(), "Turret 1");
  // The matched file is the folder joined to its name with a backslash.
  EXPECT_EQ(project.MatchedMachineFile(), Path("PROJ") + "\\LATHE.MRK");
  EXPECT_TRUE(project.HasIniFiles());
  // Lathe names no MsdFile.
  EXPECT_FALSE(project.HasMachineData());
  // A choice no machine file knows, fewer than three commas, or a failing
  // command: no decision.
  for (const char* common : {"<CMD_KEYPARAM;\"\";Options;Machine>,a,Common,b",
                             "<CMD_KEYPARAM;\"\";Options;Machine>,a,Common",
                             "CMD_KEYPARAM;\"\";Options;Machine,a,Common,b"}) {
    CProfile::WriteConfigValue("Project", "CommonProject", common);
    // Spindle 7 is in no machine file, so even the well-formed first value decides nothing. The
    // second value has only two commas, and the third lacks the brackets of a command.
    CProfile::WriteIniValue("Options", "Machine", "Spindle 7", Path("SRNQ.INI"));
    EXPECT_EQ(project.SelectProject(0), -3) << common;
  }
}

TEST_F(ProjectTest, FolderDialogAndCommandLineFolder) {
  Write("OTHER/MILL.MRK", "");
  std::string offered;
  // The hook answers the folder dialog: it records the folder offered and chooses OTHER with a
  // forward slash.
  CPathDialog::SetAnswerForTest([&](const std::string& initial, std::string& chosen) {
    offered = initial;
    chosen = Path("OTHER") + "/";
    return true;
  });
  CVardoProject& project = app->project;
  EXPECT_EQ(project.SelectProject(1), 0);
  // The dialog opens at the saved ProjectPath.
  EXPECT_EQ(offered, Path("PROJ"));
  // The chosen folder comes back ending in a backslash, while the setting is stored without a
  // trailing separator.
  EXPECT_EQ(project.GetProjectFolder(), Path("OTHER") + "\\");
  EXPECT_EQ(CProfile::ReadConfigValue("Project", "ProjectPath"), Path("OTHER"));
  CPathDialog::SetAnswerForTest([](const std::string&, std::string&) { return false; });
  // A cancelled dialog returns -1.
  EXPECT_EQ(project.SelectProject(1), -1);
  EXPECT_EQ(project.Entry(), "Mill");  // a cancelled selection changes nothing
  // A folder from the command line: no dialog.
  Write("CMD/LATHE.MRK", "");
  // A command-line folder is used even though SelectProject asks for the dialog; the hook would
  // cancel, so the result 0 shows no dialog ran. Only LATHE.MRK is in CMD.
  app->commandLineProjectFolder = Path("CMD") + "\\";
  EXPECT_EQ(project.SelectProject(1), 0);
  EXPECT_EQ(project.Entry(), "Lathe");
}

// A failed selection said nothing, dropped the project and left the failed
// folder in the setting for the next start.
TEST_F(ProjectTest, AFailedSelectionSaysWhyAndKeepsTheProject) {
  Write("PROJ/MILL.MRK", "");
  // Every failing case below must leave this Mill from PROJ in place.
  ASSERT_EQ(app->project.SelectProject(0), 0);
  std::filesystem::create_directories(tmp / "EMPTY");
  Write("BOTH/MILL.MRK", "");
  Write("BOTH/LATHE.MRK", "");
  const struct {
    const char* folder;
    const char* lathe;  // the entry's value
    int result;
    std::string message;
  } cases[] = {
      {"EMPTY", "LATHE.MRK", -3, "No project of the control system matches the folder " + tmp / "EMPTY/" + "."},
      {"BOTH", "LATHE.MRK", -3, "Several projects match the folder " + tmp / "BOTH/" + " and the common project"},
      {"BOTH", "", -2, "The project entry Lathe of the control system has no value, so the folder " + tmp / "BOTH/"},
  };
  for (const auto& c : cases) {
    // The Lathe value is reset on each round; the empty value makes the third case return -2.
    CProfile::WriteConfigValue("Project", "Lathe", c.lathe);
    CPathDialog::SetAnswerForTest([&](const std::string&, std::string& chosen) {
      chosen = Path(c.folder);
      return true;
    });
    boxes.clear();
    // SelectProject(1) opens the dialog, which answers with the case's folder.
    EXPECT_EQ(app->project.SelectProject(1), c.result) << c.folder;
    app->project.ReportFailure();
    // ReportFailure shows exactly one box, whose text must begin with the expected message (rfind
    // at position 0).
    ASSERT_EQ(boxes.size(), 1u) << c.folder;
    EXPECT_EQ(boxes[0].rfind(c.message, 0), 0u) << boxes[0];
    // Project, folder and saved setting stay as the earlier success left them.
    EXPECT_EQ(app->project.Entry(), "Mill");
    EXPECT_EQ(app->project.GetProjectFolder(), Path("PROJ") + "\\");
    EXPECT_EQ(CProfile::ReadConfigValue("Project", "ProjectPath"), Path("PROJ"));
  }
  // Cancel and a success say nothing.
  CPathDialog::SetAnswerForTest([](const std::string&, std::string&) { return false; });
  boxes.clear();
  // The menu command runs the dialog selection. Once cancelled, it leaves nothing for
  // ReportFailure to show.
  app->OnCommand(ID_PROJECT_SELECT);
  app->project.ReportFailure();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectTest, StartUpSaysWhyNoProjectOpened) {
  const struct {
    std::string system, projectPath, message;
  } cases[] = {
      {"MISSING.INI", "", "The control-system INI file " + tmp / "MISSING.INI" + " cannot be found."},
      {"CS.INI", Path("EMPTY"), "No project of the control system matches the folder " + tmp / "EMPTY/" + "."},
      {"CS.INI", Path("PROJ"), ""},
  };
  std::filesystem::create_directories(tmp / "EMPTY");
  Write("PROJ/MILL.MRK", "");
  for (const auto& c : cases) {
    // Each case rewrites SRNQ.INI to name its control-system file; MISSING.INI does not exist.
    Write("SRNQ.INI", "[Options]\r\nLanguage=EN\r\n[ControlSystems]\r\nSystem P=" + c.system + "\r\n");
    CProfile::ResetControlSystemForTest();
    if (!c.projectPath.empty()) CProfile::WriteConfigValue("Project", "ProjectPath", c.projectPath);
    // A separate CVardoApp runs the whole start-up for each case.
    CVardoApp fresh;
    fresh.languageCode = "EN";
    boxes.clear();
    // InitInstance succeeds even when no project opens; the reason appears as one box. No box
    // appears for PROJ, where MILL.MRK matches.
    ASSERT_TRUE(fresh.InitInstance({}));
    ASSERT_EQ(boxes.size(), c.message.empty() ? 0u : 1u) << c.system;
    if (!c.message.empty()) {
      EXPECT_EQ(boxes[0].rfind(c.message, 0), 0u) << boxes[0];
    }
    fresh.ExitInstance();
  }
}

TEST_F(ProjectTest, TemplateEntriesLookForTheProgramsMachineFiles) {
  CProfile::WriteConfigValue("Project", "Mill", "AC63X.MSD");
  CProfile::WriteConfigValue("Project", "Lathe", "ac63x.msd");  // a plain name: no template
  Write("PROJ/M1234.MSD", "");
  // The test expects Mill's upper-case AC63X.MSD to act as a template matched by M1234.MSD, which
  // fits the M*.MSD pattern in SRNQ.INI's [ConfigFiles]. Lathe's lower-case value is a plain name,
  // and no such file exists.
  EXPECT_EQ(app->project.SelectProject(0), 0);
  EXPECT_EQ(app->project.Entry(), "Mill");
}

TEST_F(ProjectTest, TemplateNames) {
  Write("PROJ/B_AKZ.MSD", "");
  Write("PROJ/A.MSD", "");
  struct Case {
    const char* name;
    std::string folder;
    std::string result;
  } cases[] = {
      {"AC63X.MSD", "C:\\P\\M1234\\", "M1234.MSD"},
      {"ac63x.msd", "C:\\P\\M1234.V2\\", "M1234.V2"},
      {"AKZX.MSD", "C:\\P\\M1234.V2\\", "M1234_AKZ.MSD"},
      {"AKZX.MSD", "C:\\P\\M1234\\", "M1234_AKZ.MSD"},
      {"AC63X.MSD", "C:\\", "AC63X.MSD"},
      {"AC63X.MSD", "C:\\X", "X.MSD"},
      {"SETUP.INI", "C:\\P\\M1234\\", "SETUP.INI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CProjectFileData::ResolveTemplateName(c.name, c.folder), c.result) << c.name << c.folder;
  // Short folders are searched (a relative "P\" here).
  plat::SetDriveMap('Q', Path("PROJ"));
  EXPECT_EQ(CProjectFileData::ResolveTemplateName("AC63X.MSD", "Q:\\"), "A.MSD");
  EXPECT_EQ(CProjectFileData::ResolveTemplateName("AKZX.MSD", "Q:\\"), "B_AKZ.MSD");
  // Resets the drive map so later tests see no Q: drive.
  plat::ResetDriveMap();
}

class FileListTest : public ProjectTest {
 protected:
  // Every file-list test starts with Mill selected; its MILL.MRK holds the [Common] key Gantry
  // that the folder expressions read.
  void SetUp() override {
    ProjectTest::SetUp();
    Write("PROJ/MILL.MRK", "[Common]\r\nGantry=G-DIR\r\n");
    ASSERT_EQ(app->project.SelectProject(0), 0);
  }
  CProjectFileData& Files() { return app->project.FileList(); }
  // Builds expected paths under PROJ, joined with a backslash as the list joins them.
  std::string Proj(const std::string& rel) { return Path("PROJ") + "\\" + rel; }
};

TEST_F(FileListTest, IniModeListsTheFilesWithFoldersAndDescriptions) {
  ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  // INI mode lists Mill's IniFile entries in their order. SETUP.INI has an empty folder entry and
  // so lies in PROJ itself; AXES.INI's entry AX.01 gives its subfolder.
  EXPECT_EQ(Names(Files()), (std::vector<std::string>{"SETUP.INI", "AXES.INI"}));
  EXPECT_EQ(Files().GetCurrentPath(), Proj("SETUP.INI"));
  // Descriptions are .MEN files in the program folder.
  EXPECT_EQ(Files().GetCurrentDescription(), tmp / "SETUP.MEN");
  ASSERT_EQ(Files().Next(), 0);
  EXPECT_EQ(Files().GetCurrentFolder(), Proj("AX.01\\"));
  EXPECT_EQ(Files().GetCurrentDescription(), tmp / "AX01.MEN");
  // Past the last file Next returns -1 and keeps the current one.
  EXPECT_EQ(Files().Next(), -1);
  EXPECT_EQ(Files().GetCurrentFolder(), Proj("AX.01\\"));  // stays on the last
  // An unknown mode returns -1.
  EXPECT_EQ(app->project.OpenFileList("XYZ"), -1);
  // Look-ups by name: the listed folder, else the entry's value.
  EXPECT_EQ(Files().GetFolderOf("axes.ini", "", ""), Proj("AX.01\\"));
  CProfile::WriteConfigValue("Mill", "EXTRA.INI", "EXTRA");
  EXPECT_EQ(Files().GetFolderOf("EXTRA.INI", "", ""), Proj("EXTRA\\"));
  EXPECT_EQ(Files().GetFolderOf("NONE.INI", "", ""), Proj(""));
}

TEST_F(FileListTest, MissingFilesAbortTheOpening) {
  ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  // Neither file exists. One box names the first missing one, SETUP.INI, before CUserException is
  // thrown.
  EXPECT_THROW(app->project.CheckFilesExist(), CUserException);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "A project file is missing: " + tmp / "PROJ/SETUP.INI");  // a host path
  Write("PROJ/SETUP.INI", "");
  Write("PROJ/AX.01/AXES.INI", "");
  EXPECT_NO_THROW(app->project.CheckFilesExist());
  // A blank IniFile gives an empty list: First returns -1, and CheckFilesExist still throws.
  CProfile::WriteConfigValue("Mill", "IniFile", " ");
  ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  EXPECT_EQ(Files().First(), -1);
  EXPECT_THROW(app->project.CheckFilesExist(), CUserException);
}

TEST_F(FileListTest, MachineDataModeAddsTheMachineTypeDescription) {
  Write("PROJ/MACHINE.DAT", "[Info]\r\nMachineNumber=M12-0815\r\n");
  // MSD mode lists two elements. The first uses MACHINE.MEN; the second, MACHINE.DAT, gets the
  // machine-type description.
  ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
  ASSERT_EQ(Files().Elements().size(), 2u);
  EXPECT_EQ(Files().Elements()[0].description, tmp / "MACHINE.MEN");
  EXPECT_EQ(Files().Elements()[1].name, "MACHINE.DAT");
  // Machine number M12-0815 leads to [Machines] M12=MILLTYPE.*, and its .MEN file is used.
  EXPECT_EQ(Files().Elements()[1].description, tmp / "MILLTYPE.MEN");
  // An unknown machine number: the MachineType command names the type.
  Write("PROJ/MACHINE.DAT", "[Info]\r\nMachineNumber=X99\r\n");
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Defaults]\r\nType=GENERIC.INI\r\n");
  ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
  // X99 matches no key, so the MachineType command reads [Defaults] Type from SRNQ.INI, and
  // GENERIC.INI is taken unchanged.
  EXPECT_EQ(Files().Elements()[1].description, tmp / "GENERIC.INI");
  // A MachineType that is no command names nothing.
  CProfile::WriteConfigValue("Machines", "MachineType", "GENERIC.INI");
  ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
  EXPECT_EQ(Files().Elements()[1].description, "");
  // A MachineType without its closing bracket.
  CProfile::WriteConfigValue("Machines", "MachineType", "<CMD_KEYPARAM,\"\",Defaults,Type");
  // The unclosed command throws after one box.
  EXPECT_THROW(app->project.OpenFileList("MSD"), CUserException);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FileListTest, FolderExpressions) {
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Dirs]\r\nSub=TOOLS\r\n");
  // Makes Common the section that <Common> segments read in the machine file.
  CProfile::WriteConfigValue("Project", "CommonProject", "<x>,a,Common,b");
  ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  struct Case {
    const char* value;
    const char* choice;
    std::string folder;
  } cases[] = {
      {"<Common>+<CMD_KEYPARAM,\"\",Dirs,Sub>", "Gantry", "G-DIR\\TOOLS\\"},
      {"<CMD_KEYPARAM,\"\",Dirs,Sub>+<CMD_KEYPARAM,\"\",Dirs,Sub>", "", "TOOLS\\TOOLS\\"},
      {"<Common>", "", ""},  // no choice: the segment runs as a command
      {"PLAIN\\\\", "", "PLAIN\\"},
      {"", "", ""},
  };
  std::string machineFile = Proj("MILL.MRK");
  for (const Case& c : cases) {
    boxes.clear();
    std::string folder;
    try {
      // Segments joined by + are resolved one by one and each gets a trailing backslash, then the
      // project folder is put in front. <Common> takes the choice's value in MILL.MRK's [Common],
      // so Gantry gives G-DIR; a command gives its result, TOOLS. Doubled backslashes collapse to
      // one, and an empty value gives the project folder.
      folder = Files().ResolveFolderSpec(c.value, "F.INI", c.choice, machineFile);
    } catch (const CUserException&) {
      folder = "abort";
    }
    // <Common> without a choice is run as a command and throws, which the loop records as abort.
    std::string expected = std::string(c.value) == "<Common>" ? "abort" : Proj(c.folder);
    EXPECT_EQ(folder, expected) << c.value;
  }
  for (const char* bad : {"<CMD_KEYPARAM,\"\",Dirs,Sub>x<CMD_KEYPARAM,\"\",Dirs,Sub>",
                          "<CMD_KEYPARAM,\"\",Dirs,Sub", "<CMD_KEYPARAM,\"\",Dirs,Sub>+"}) {
    boxes.clear();
    // Text other than + between segments, an unclosed bracket and a trailing + each throw after
    // one box naming the section and key.
    EXPECT_THROW(Files().ResolveFolderSpec(bad, "F.INI", "", machineFile), CUserException) << bad;
    ASSERT_EQ(boxes.size(), 1u) << bad;
    EXPECT_EQ(boxes[0], "Error in the command description: section Mill, key F.INI.");
  }
}

TEST_F(FileListTest, AFolderThatLooksItselfUpEndsWithAnError) {
  CProfile::WriteConfigValue("Mill", "SETUP.INI", "<CMD_KEYPARAM,LOOP.INI,S,K>");
  CProfile::WriteConfigValue("Mill", "LOOP.INI", "<CMD_KEYPARAM,LOOP.INI,S,K>");
  // SETUP.INI's folder runs a command on LOOP.INI, whose folder runs the same command again.
  // Opening must end in CUserException with a message.
  EXPECT_THROW(app->project.OpenFileList("INI"), CUserException);
  EXPECT_FALSE(boxes.empty());
}

}  // namespace
