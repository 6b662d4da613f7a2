// The program: start-up on the sample project, the command line, the
// controller type, the commands and their enabling rules, the option
// dialogs, the main frame's status bar, bubble and document windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QToolBar>

#include "config_editor/app/main_frame.h"
#include "config_editor/app/option_dialogs.h"
#include "config_editor/app/path_dialog.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/desc_fixture.h"
#include "config_editor/tests/project_fixture.h"
#include "config_editor/view/vardo_view.h"

namespace {

using srnq_test::ProjectTest;
using srnq_test::SrnqTest;

class AppTest : public SrnqTest {
 protected:
  void SetUp() override {
    SrnqTest::SetUp();
    // Each test starts from a fresh copy of the installed sample project.
    CopyInstalledSample();
  }
  bool Enabled(int id) { return app->IsCommandEnabled(id); }
};

TEST_F(AppTest, StartsOnTheSampleAndOpensItsSettings) {
  ASSERT_TRUE(app->InitInstance({"/d:" + Path("SRNQDATA/PROJECTS/MILL")}));
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  // Upper-cased like the whole line; the file layer finds it in any case.
  QString folder = QString::fromStdString(Path("SRNQDATA/PROJECTS/MILL") + "\\").toUpper();
  EXPECT_EQ(app->commandLineProjectFolder, folder.toStdString());
  EXPECT_EQ(app->project.Entry(), "Mill");
  EXPECT_EQ(app->GetControllerType(), kControllerAC41);
  EXPECT_EQ(frame->ToolBar()->actions().size(), 9);
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Ready");
  EXPECT_EQ(frame->StatusBar()->PaneText(1), "CAP");

  // beforeOpen holds with the project loaded but no document open. whileOpen holds with the
  // settings document open, when selecting a project and changing language, access level or
  // measurement are disabled.
  struct Rule {
    int id;
    bool beforeOpen, whileOpen;
  } rules[] = {
      {ID_PROJECT_SELECT, true, false},       {ID_OPTIONS_LANGUAGE, true, false},
      {ID_ACCESS_LEVEL, true, false},         {ID_PROJECT_CLOSE, true, true},
      {ID_OPEN_INI_DOCUMENTS, true, true},    {ID_OPEN_MACHINE_DATA, false, false},
      {ID_MACHINE_DATA_TO_DISK, false, false}, {ID_MACHINE_DATA_EXPORT, false, false},
      {ID_OPTIONS_MEASUREMENT, true, false},  {ID_FILE_PRINT, false, false},
  };
  for (const Rule& r : rules) EXPECT_EQ(Enabled(r.id), r.beforeOpen) << r.id;
  EXPECT_FALSE(app->IsCommandChecked(ID_OPEN_INI_DOCUMENTS));

  app->OnCommand(ID_OPEN_INI_DOCUMENTS);
  ASSERT_TRUE(app->project.IsIniMode());
  ASSERT_NE(app->CurrentDocument(), nullptr);
  // The settings window opens maximised with three menu entries, and status pane 0 shows the text
  // of its first entry.
  CVardoFrameWnd* window = frame->ActiveDocumentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isMaximized());
  EXPECT_EQ(window->View()->MenuList().count(), 3);
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Speed limit and direction of the spindle");
  for (const Rule& r : rules) EXPECT_EQ(Enabled(r.id), r.whileOpen) << r.id;
  EXPECT_TRUE(app->IsCommandChecked(ID_OPEN_INI_DOCUMENTS));
  // A second open changes nothing.
  app->OnCommand(ID_OPEN_INI_DOCUMENTS);
  // Opening the settings a second time reuses the existing window instead of adding one.
  EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
  // A document window is always maximised.
  window->showNormal();
  // The events must run before the check, because the frame maximises the window again in response
  // to showNormal.
  QApplication::processEvents();
  EXPECT_TRUE(window->isMaximized());

  // Closing the project with a document open closes only the document.
  app->OnCommand(ID_PROJECT_CLOSE);
  QApplication::processEvents();
  EXPECT_FALSE(app->project.IsIniMode());
  EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(app->project.Entry(), "Mill");
  // The second close unloads the project itself: the entry becomes empty and opening settings is
  // disabled. The empty boxes list shows that no message box came up during the whole run.
  app->OnCommand(ID_PROJECT_CLOSE);
  EXPECT_EQ(app->project.Entry(), "");
  EXPECT_FALSE(Enabled(ID_OPEN_INI_DOCUMENTS));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AppTest, AccessLevelGatesExportAndPrint) {
  // Stores a level 3 word with a count of 10. MsdFile names a machine-data file that the sample
  // copy does not contain.
  ASSERT_TRUE(CPassword::StorePassword(3, "SECRET", Path("SRNQ.INI"), 10));
  CProfile::WriteConfigValue("Mill", "MsdFile", "MACHINE.MSD");
  app->password.LoadLevelWords(Path("SRNQ.INI"));
  ASSERT_TRUE(app->InitInstance({"/x:ignored", "-p:secret"}));
  EXPECT_EQ(app->password.GetAccessLevel(), 0);  // a word on the command line grants nothing
  EXPECT_FALSE(Enabled(ID_MACHINE_DATA_EXPORT));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Enter yours in the Access level dialog"), std::string::npos);
  boxes.clear();
  app->password.CheckPassword("SECRET");
  EXPECT_EQ(app->password.GetAccessLevel(), 3);
  // Export needs level 3 as well as machine data, while writing to disk needs only the machine
  // data, so a wrong word disables export alone.
  EXPECT_TRUE(app->project.HasMachineData());
  EXPECT_TRUE(Enabled(ID_MACHINE_DATA_EXPORT));
  EXPECT_TRUE(Enabled(ID_MACHINE_DATA_TO_DISK));
  app->password.CheckPassword("wrong");
  EXPECT_FALSE(Enabled(ID_MACHINE_DATA_EXPORT));
  EXPECT_TRUE(Enabled(ID_MACHINE_DATA_TO_DISK));
  // A missing machine-data file: warning 32780, nothing opens.
  app->OnCommand(ID_OPEN_MACHINE_DATA);
  // The missing file gives one warning box and leaves the project out of machine-data mode.
  EXPECT_FALSE(app->project.IsMsdMode());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("A project file is missing"), std::string::npos);
}

TEST_F(AppTest, MissingLanguageLibraryEndsTheStart) {
  CProfile::WriteIniValue("Options", "Language", "XX", Path("SRNQ.INI"));
  // Language XX needs the text library SRNQXX; without it InitInstance fails after one box and
  // creates no main frame.
  EXPECT_FALSE(app->InitInstance({}));
  EXPECT_EQ(boxes, std::vector<std::string>{"Text DLL SRNQXX not found"});
  EXPECT_EQ(app->MainFrame(), nullptr);
}

TEST_F(SrnqTest, CommandLineOptions) {
  struct Simple {
    const char* line;
    const char* folder;
  } simple[] = {
      {"/d:proj", "PROJ\\"}, {"-D:C:\\X\\", "C:\\X\\"}, {"/D:", ""}, {"/D:A,/D:B;D:C", "B\\"}, {"D:X", ""},
  };
  for (const Simple& s : simple) {
    app->commandLineProjectFolder.clear();
    app->ParseCommandLine({s.line});
    EXPECT_EQ(app->commandLineProjectFolder, s.folder) << s.line;
  }
  EXPECT_TRUE(boxes.empty());
  // Pass words, however given, grant nothing; the note comes once per start.
  ASSERT_TRUE(CPassword::StorePassword(3, "SECRET", Path("SRNQ.INI"), 10));
  app->password.LoadLevelWords(Path("SRNQ.INI"));
  // Both pass-word forms are ignored, and together they still raise only one box.
  app->ParseCommandLine({"/P:SECRET", "-p:secret", "/d:proj"});
  EXPECT_EQ(app->password.GetAccessLevel(), 0);
  EXPECT_EQ(app->commandLineProjectFolder, "PROJ\\");
  EXPECT_EQ(boxes.size(), 1u);
}

// No extra section gives AC41, an MSD_AC63 section gives AC63, and AC63 together with MSD_AKZ
// gives AKZ. Each type must also create a machine-data document.
TEST_F(ProjectTest, ControllerTypeFromTheControlSystem) {
  struct Case {
    const char* extra;
    int type;
  } cases[] = {
      {"", kControllerAC41},
      {"[MSD_AC63]\r\nMsdFile=AC63.MSD\r\n", kControllerAC63},
      {"[MSD_AC63]\r\nMsdFile=AC63.MSD\r\n[MSD_AKZ]\r\nMsdFile=AKZ.MSD\r\n", kControllerAKZ},
  };
  for (const Case& c : cases) {
    WriteControlSystem(c.extra);
    // Makes the rewritten control-system file be read again by the next fresh app.
    CProfile::ResetControlSystemForTest();
    CVardoApp fresh;
    fresh.DetectControllerType();
    EXPECT_EQ(fresh.GetControllerType(), c.type) << c.extra;
    EXPECT_NE(fresh.CreateMsdDocument(), nullptr);
  }
}

TEST_F(ProjectTest, LanguageAndMeasurementDialogs) {
  CLanguage language;
  language.ReadOptions();
  // An absent Language key gives "DT", while an empty one gives "EN".
  EXPECT_EQ(language.languageCode, "DT");  // absent
  CProfile::WriteIniValue("Options", "Language", "", Path("SRNQ.INI"));
  language.ReadOptions();
  EXPECT_EQ(language.languageCode, "EN");  // empty

  CProfile::WriteConfigValue("Options", "MeasurementSystem", "INCH");
  // The name is matched regardless of case, and choosing the current language writes nothing.
  language.OnOK("english");  // already current: nothing
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(CProfile::ReadIniValue("Options", "Language", Path("SRNQ.INI")), "");
  language.OnOK("Klingon");
  EXPECT_EQ(boxes, std::vector<std::string>{"Choose a language from the list."});
  language.OnOK("GERMAN");
  EXPECT_EQ(language.languageCode, "DT");
  EXPECT_EQ(CProfile::ReadIniValue("Options", "Language", Path("SRNQ.INI")), "DT");
  EXPECT_EQ(CProfile::ReadConfigValue("Options", "MeasurementSystem"), "METRIC");
  EXPECT_EQ(boxes.back(), "The new language takes effect at the next start of the editor.");
  language.OnOK("English");
  EXPECT_EQ(CProfile::ReadConfigValue("Options", "MeasurementSystem"), "METRIC");

  CProfile::WriteConfigValue("Options", "MeasurementSystem", "inch");
  // Only the upper-case value counts, so the lower-case "inch" does not start the dialog in inch.
  EXPECT_FALSE(CMeasurement::InitiallyInch());
  CMeasurement::OnOK(false);
  EXPECT_EQ(CProfile::ReadConfigValue("Options", "MeasurementSystem"), "INCH");
  EXPECT_TRUE(CMeasurement::InitiallyInch());
}

TEST_F(SrnqTest, FolderDialogRefusesDoubledSeparators) {
  std::vector<std::string> answers = {"/srv//p", "\\\\server\\share\\"};
  size_t next = 0;
  // The hook supplies the two answers in turn and reports each as chosen.
  CPathDialog::SetAnswerForTest([&](const std::string&, std::string& chosen) {
    chosen = answers[next++];
    return true;
  });
  CPathDialog dialog;
  EXPECT_EQ(dialog.DoModal("/srv"), 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Invalid Folder"});
  // The first answer has a doubled separator inside, so one "Invalid Folder" box appears and the
  // dialog asks again. The second answer's leading double backslash is accepted and its trailing
  // backslash removed.
  EXPECT_EQ(dialog.GetFolder(), "\\\\server\\share");
}

TEST_F(AppTest, StatusBarAndBubble) {
  ASSERT_TRUE(app->InitInstance({}));
  CMainFrame* frame = app->MainFrame();
  // The prompt is the text before the first newline; text without a newline gives an empty prompt.
  EXPECT_EQ(CommandPrompt("Open it\nOpen"), "Open it");
  EXPECT_EQ(CommandPrompt("No break"), "");
  EXPECT_EQ(CToolBarEx::BubbleText(ID_OPEN_INI_DOCUMENTS), "Settings");
  app->statusText = "Entry text";
  // For this id the status bar shows the app's statusText; for a command id it shows the command's
  // prompt.
  frame->OnSetMessageString(57345);
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Entry text");
  frame->OnSetMessageString(ID_OPEN_INI_DOCUMENTS);
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Open the settings of the project");
  // Pane 4 holds the date as year-month-day, ten characters.
  frame->StatusBar()->UpdateClocks(0);
  EXPECT_EQ(frame->StatusBar()->PaneText(4).size(), 10u);  // %Y-%m-%d

  CBubble& bubble = frame->ToolBar()->Bubble();
  // The first Show only arms the timer; the bubble appears and the status bar shows the command's
  // prompt when OnTimer runs.
  bubble.Show(QPoint(10, 10), "Settings", ID_OPEN_INI_DOCUMENTS);
  EXPECT_TRUE(bubble.IsPending());
  EXPECT_FALSE(bubble.isVisible());
  bubble.OnTimer();
  EXPECT_TRUE(bubble.isVisible());
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Open the settings of the project");
  // Moving on after a bubble was shown: no second delay.
  bubble.Show(QPoint(-40, 10), "Select project", ID_PROJECT_SELECT);
  // A Show after a bubble was visible appears at once with the new command. Cancel hides the
  // bubble, clears WasShown and puts the entry text back. The next Show is delayed again.
  EXPECT_FALSE(bubble.IsPending());
  EXPECT_EQ(bubble.CommandId(), ID_PROJECT_SELECT);
  bubble.Cancel();
  EXPECT_FALSE(bubble.isVisible());
  EXPECT_FALSE(bubble.WasShown());
  EXPECT_EQ(frame->StatusBar()->PaneText(0), "Entry text");
  bubble.Show(QPoint(10, 10), "Settings", ID_OPEN_INI_DOCUMENTS);
  EXPECT_TRUE(bubble.IsPending());
  bubble.Cancel();
}

}  // namespace
