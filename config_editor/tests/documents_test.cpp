/*
 * Tests the document classes: the backup path rule of CIniDoc, the empty defaults of CVardoDoc and
 * CMsdDoc, and the life of a CIniDoc over the project's INI files. Opening copies each data file
 * that has an extension to a .BAK file. SetValue writes straight into the data file and marks the
 * document modified. Saving makes the current files the state that closing returns to. Closing
 * asks whether to save and then copies each backup over its data file and deletes the backup. A
 * backup left from an earlier session is kept, and a data file that differs from it is reported.
 */
#include <gtest/gtest.h>

#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/project_fixture.h"

namespace {

using srnq_test::ProjectTest;

// The extension after the last point of the file name becomes BAK, and a name ending in a point
// gets BAK added. A name without a point gets no backup, even when a folder name holds a point,
// with either kind of separator.
TEST(Documents, BackupPaths) {
  struct Case {
    const char* path;
    const char* backup;
  } cases[] = {
      {"C:\\P\\SETUP.INI", "C:\\P\\SETUP.BAK"},
      {"C:\\P\\SETUP.OLD.INI", "C:\\P\\SETUP.OLD.BAK"},
      {"C:\\P\\SETUP.", "C:\\P\\SETUP.BAK"},
      {"C:\\P\\SETUP", ""},
      {"C:\\P\\MILL.01\\SETUP", ""},  // a point of the folder does not count
      {"/p/MILL.01/SETUP", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CIniDoc::BackupPath(c.path), c.backup) << c.path;
}

// The base document returns empty values and leaves the differs flag as it was. Its SetValue
// returns 1 and leaves the document unmodified. CMsdDoc copies and exports nothing, returning 0,
// and counts its printing as done.
TEST(Documents, BaseDocumentHasNoValues) {
  CVardoDoc doc;
  int differs = 7;
  EXPECT_EQ(doc.GetValue("F", "S", "K", 0, "", "", &differs), "");
  EXPECT_EQ(doc.GetValue("F", "S", "K", 0, "", "", nullptr), "");
  EXPECT_EQ(differs, 7);
  EXPECT_EQ(doc.SetValue("F", "S", "K", "V", 0, "", "", 1), 1);
  EXPECT_FALSE(doc.IsModified());
  CMsdDoc msd;
  EXPECT_EQ(msd.CopyToDisk(), 0);
  EXPECT_EQ(msd.Export(), 0);
  EXPECT_TRUE(msd.IsPrintDone());
  EXPECT_EQ(msd.GetMachineNumber("X"), "");
}

// The profile lists three data files, one of them without an extension, so the tests see a file
// that gets no backup. The path name set here is the name used in the save question.
class IniDocTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    CProfile::WriteConfigValue("Mill", "IniFile", "SETUP.INI,AXES.INI,NOEXT");
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/SETUP.INI", "[Feed]\r\nMax=100\r\n");
    Write("PROJ/AX.01/AXES.INI", "[X]\r\nPitch=5\r\n");
    Write("PROJ/NOEXT", "[N]\r\nK=1\r\n");
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
    app->project.CheckFilesExist();
    app->project.SetIniMode();
    doc.SetPathName("INI documents");
  }
  void Open() { ASSERT_TRUE(doc.OnOpenDocument("ignored")); }
  void Edit() {
    EXPECT_EQ(doc.SetValue(setup, "Feed", "Max", "250", 0, "", "", 1), 0);
    EXPECT_EQ(doc.SetValue(axes, "X", "Pitch", "10", 0, "", "", 1), 0);
    EXPECT_EQ(doc.SetValue(noext, "N", "K", "2", 0, "", "", 1), 0);
  }
  std::string setup = Path("PROJ") + "\\SETUP.INI";
  std::string axes = Path("PROJ") + "\\AX.01\\AXES.INI";
  std::string noext = Path("PROJ") + "\\NOEXT";
  CIniDoc doc;
};

// Opening makes the backups. Lookups ignore the case of section and key. SetValue returns -1 when
// the file's folder does not exist.
TEST_F(IniDocTest, ValuesAreWrittenAtOnce) {
  Open();
  EXPECT_TRUE(tmp.Exists("PROJ/SETUP.BAK"));
  EXPECT_TRUE(tmp.Exists("PROJ/AX.01/AXES.BAK"));
  EXPECT_EQ(doc.GetValue(setup, "feed", "MAX", 0, "", "", nullptr), "100");
  EXPECT_FALSE(doc.IsModified());
  Edit();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=250\r\n");
  EXPECT_EQ(doc.SetValue(Path("PROJ") + "\\NOFOLDER\\X.INI", "S", "K", "V", 0, "", "", 1), -1);
}

// Answering No puts each file that has a backup back to its state at opening and deletes the
// backup. NOEXT keeps its edit because it had no backup. The project leaves INI mode.
TEST_F(IniDocTest, CloseWithoutSaveRestoresEveryFile) {
  Open();
  Edit();
  answer = plat::IDNO;
  EXPECT_TRUE(doc.OnCommand(ID_FILE_CLOSE));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Save changes to INI documents?");
  EXPECT_TRUE(doc.IsClosed());
  EXPECT_FALSE(app->project.IsIniMode());
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=100\r\n");
  EXPECT_EQ(tmp.Read("PROJ/AX.01/AXES.INI"), "[X]\r\nPitch=5\r\n");
  EXPECT_FALSE(tmp.Exists("PROJ/SETUP.BAK"));
  EXPECT_FALSE(tmp.Exists("PROJ/AX.01/AXES.BAK"));
  EXPECT_EQ(tmp.Read("PROJ/NOEXT"), "[N]\r\nK=2\r\n");  // no backup, no restore
}

// Save asks nothing and clears the modified flag. The edit made after it is undone on close, back
// to the saved 250 and 10.
TEST_F(IniDocTest, CloseAfterSaveRestoresTheSavedState) {
  Open();
  Edit();
  EXPECT_TRUE(doc.OnCommand(ID_FILE_SAVE));
  EXPECT_TRUE(boxes.empty());  // Save asks for no file
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.SetValue(setup, "Feed", "Max", "999", 0, "", "", 1), 0);
  answer = plat::IDNO;
  doc.OnCommand(ID_FILE_CLOSE);
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=250\r\n");
  EXPECT_EQ(tmp.Read("PROJ/AX.01/AXES.INI"), "[X]\r\nPitch=10\r\n");
}

// SaveModified asks only when the document is modified. Cancel returns false and keeps the
// document open and INI mode on. Yes saves and then closes. An unknown command returns false.
TEST_F(IniDocTest, SaveQuestionAnswers) {
  Open();
  answer = plat::IDCANCEL;
  EXPECT_TRUE(doc.SaveModified());  // not modified: no question
  EXPECT_TRUE(boxes.empty());
  Edit();
  EXPECT_FALSE(doc.SaveModified());
  doc.OnCommand(ID_FILE_CLOSE);
  EXPECT_FALSE(doc.IsClosed());
  EXPECT_TRUE(app->project.IsIniMode());
  answer = plat::IDYES;
  doc.OnCommand(ID_FILE_CLOSE);
  EXPECT_TRUE(doc.IsClosed());
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=250\r\n");  // saved, then restored to it
  EXPECT_FALSE(doc.OnCommand(12345));
}

// Only SETUP.INI differs from its backup, so exactly one message appears. The backup is kept
// rather than replaced by the 777 file, so closing brings back 100.
TEST_F(IniDocTest, ALeftoverBackupIsKeptAndReported) {
  // An earlier session ended without closing: the data file holds its
  // unsaved edits, the backup the last saved state.
  Write("PROJ/SETUP.INI", "[Feed]\r\nMax=777\r\n");
  Write("PROJ/SETUP.BAK", "[Feed]\r\nMax=100\r\n");
  Write("PROJ/AX.01/AXES.BAK", "[X]\r\nPitch=5\r\n");  // same as the data: nothing to report
  Open();
  ASSERT_EQ(boxes.size(), 1u);
  // Named by its host path, with one kind of separator.
  EXPECT_EQ(boxes[0].rfind(tmp / "PROJ/SETUP.INI holds changes", 0), 0u) << boxes[0];
  EXPECT_EQ(tmp.Read("PROJ/SETUP.BAK"), "[Feed]\r\nMax=100\r\n");
  doc.OnCommand(ID_FILE_CLOSE);  // not modified in this session: no question
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=100\r\n");
  EXPECT_FALSE(tmp.Exists("PROJ/SETUP.BAK"));
}

// A directory at the backup path cannot be read as a file, so SETUP.INI keeps its edit and the
// directory stays, while AXES.INI is still restored. Clearing the modified flag lets the close go
// ahead without a question.
TEST_F(IniDocTest, ABackupThatCannotBeRestoredStays) {
  Open();
  Edit();
  std::filesystem::remove(Path("PROJ/SETUP.BAK"));
  std::filesystem::create_directory(Path("PROJ/SETUP.BAK"));  // unreadable as a file
  doc.SetModifiedFlag(false);
  doc.OnCommand(ID_FILE_CLOSE);
  EXPECT_EQ(tmp.Read("PROJ/SETUP.INI"), "[Feed]\r\nMax=250\r\n");
  EXPECT_TRUE(tmp.Exists("PROJ/SETUP.BAK"));
  EXPECT_EQ(tmp.Read("PROJ/AX.01/AXES.INI"), "[X]\r\nPitch=5\r\n");
}

}  // namespace
