// The AC41 save with its diskette copy, and the copy command. Diskettes are
// the folders FLOPPY_A and FLOPPY_B.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/tests/project_fixture.h"
#include "platform/sys/files.h"

namespace {

using srnq_test::ProjectTest;

// The machine-number line is what a save compares with the file on the diskette. The first test
// shows a diskette file with another number being refused. B0 starts at 1 so that the edit in
// SetUp leaves a difference to write.
constexpr const char* kMachine = "#MaschinenNummer M12-1\r\n$AMSD\r\nB0 1\r\n";

// SRNQ.INI maps diskettes A and B to two folders under the temporary directory. A level-2 password
// SERVICE is stored but not entered, so the tests start as an ordinary operator. The Mill profile
// values point the project at PROJ/MACHINE/_MSD1_41.DAT.
class Ac41DiskTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Diskette]\r\nA=" + Path("FLOPPY_A") + "\r\nB=" +
                          Path("FLOPPY_B") + "\r\n");
    std::filesystem::create_directories(tmp / "FLOPPY_A");
    std::filesystem::create_directories(tmp / "FLOPPY_B");
    // LoadLevelWords must follow StorePassword so that the password object knows the new word.
    // Only CheckPassword in a test raises the level.
    ASSERT_TRUE(CPassword::StorePassword(2, "SERVICE", Path("SRNQ.INI"), 10));
    app->password.LoadLevelWords(Path("SRNQ.INI"));
    CProfile::WriteConfigValue("Mill", "MsdFile", "_MSD1_41.DAT");
    CProfile::WriteConfigValue("Mill", "_MSD1_41.DAT", "MACHINE");
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/MACHINE/_MSD1_41.DAT", kMachine);
    // The project must be selected and its MSD list opened before OnOpenDocument can find the
    // machine file.
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
    ASSERT_TRUE(doc.OnOpenDocument(""));
    // Setting B0 to 7 marks the document modified, so every save below has something to write.
    ASSERT_EQ(doc.SetValue("", "$AMSD", "B0", "7", 0, "", "", 0), 0);
    // The hook records each message text and answers with the front of the answers queue. Once the
    // queue is empty it answers IDCANCEL, so a test scripts its dialogue in order.
    plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
      boxes.push_back(text);
      int next = answers.empty() ? plat::IDCANCEL : answers.front();
      if (!answers.empty()) answers.pop_front();
      return next;
    });
  }
  // The writer pads the key, so "B0    7" only appears once the edit has reached the project file.
  bool ProjectSaved() { return tmp.Read("PROJ/MACHINE/_MSD1_41.DAT").find("B0    7") != std::string::npos; }
  bool Exists(const char* rel) { return plat::FileExists(Path(rel).c_str()); }

  CAC41MsdDoc doc;
  std::deque<int> answers;
};

TEST_F(Ac41DiskTest, AnOperatorNeedsTheRightDiskette) {
  // Retry at the missing-file message asks again, and Cancel then ends the save. OnSaveDocument
  // still returns true, but the document stays modified and the project file keeps B0 1.
  answers = {plat::IDRETRY, plat::IDCANCEL};
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(ProjectSaved());
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "There is no machine-data file of this name on the diskette.");
  // Another machine's diskette in B:, then the right one.
  Write("FLOPPY_B/_MSD1_41.DAT", "#MaschinenNummer OTHER\r\n$AMSD\r\nB0 1\r\n");
  boxes.clear();
  answers = {plat::IDCANCEL};
  doc.OnSaveDocument("");
  EXPECT_EQ(boxes, std::vector<std::string>{"The diskette holds the machine data of another machine."});
  EXPECT_FALSE(ProjectSaved());
  Write("FLOPPY_B/_MSD1_41.DAT", kMachine);
  boxes.clear();
  // With the matching machine number on B: the save asks nothing, writes both files and clears the
  // modified flag.
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(ProjectSaved());
  EXPECT_NE(tmp.Read("FLOPPY_B/_MSD1_41.DAT").find("B0    7"), std::string::npos);
}

TEST_F(Ac41DiskTest, AServiceUserMaySkipOrCreateTheDisketteFile) {
  // At service level the save asks whether to write the diskette too. No writes only the project
  // file.
  app->password.CheckPassword("SERVICE");
  answers = {plat::IDNO};  // no diskette this time
  doc.OnSaveDocument("");
  EXPECT_TRUE(ProjectSaved());
  EXPECT_FALSE(Exists("FLOPPY_A/_MSD1_41.DAT"));
  EXPECT_EQ(boxes, std::vector<std::string>{"Also write the machine data to the diskette?"});
  // An empty diskette: Cancel, then Yes to a new file, which lands on A:.
  boxes.clear();
  doc.SetValue("", "$AMSD", "B0", "8", 0, "", "", 0);
  // Yes to the diskette, Cancel at the missing-file message, then Yes to a new file. The new file
  // is created on A: and left read-only.
  answers = {plat::IDYES, plat::IDCANCEL, plat::IDYES};
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_FALSE(doc.IsModified());
  ASSERT_TRUE(Exists("FLOPPY_A/_MSD1_41.DAT"));
  EXPECT_TRUE(plat::IsReadOnlyFile(Path("FLOPPY_A/_MSD1_41.DAT").c_str()));
  EXPECT_NE(tmp.Read("PROJ/MACHINE/_MSD1_41.DAT").find("B0    8"), std::string::npos);
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(Ac41DiskTest, CopyCommandWithTextTables) {
  // Of the two table files only 001.PTB is copied. The empty $MSD$.dat lies on A:, where the copy
  // lands.
  Write("PROJ/MACHINE/001.PTB", "tables");
  Write("PROJ/MACHINE/X01.PTB", "not a table");
  Write("FLOPPY_A/$MSD$.dat", "");
  EXPECT_EQ(doc.CopyToDisk(), 1);
  EXPECT_TRUE(Exists("FLOPPY_A/_MSD1_41.DAT"));
  EXPECT_TRUE(Exists("FLOPPY_A/001.PTB"));
  EXPECT_FALSE(Exists("FLOPPY_A/X01.PTB"));
  // Again over the read-only file of the first copy.
  EXPECT_EQ(doc.CopyToDisk(), 1);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
