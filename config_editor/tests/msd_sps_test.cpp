/*
 * Tests how machine data meet the control's saved setting data in "$SPS$.DAT", and how CAC41MsdDoc
 * opens, edits and saves both files. SpsImage builds a file image at fixed offsets. The SpsTest
 * fixture parses a small machine text, then reads, edits and writes the setting file through
 * CMsdData. Ac41DocTest sets up a project folder so a whole document can go through open, edit and
 * save. In both fixtures a lock held on "$SPS$.LCK" stands for a running control.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/machine_data/msd_data.h"
#include "config_editor/tests/project_fixture.h"
#include "platform/sys/bytes.h"

namespace {

using srnq_test::ProjectTest;

// "$SPS$.DAT" of one channel: header, counter, retain bytes, four longs.
std::string SpsImage(u16 version, u32 counter, u8 retainBase, i32 firstLong) {
  // All 4100 bytes start as 0xEE. The fields written below land at offsets 0 (version), 2 (the
  // mark 64), 4 (counter), 1028 (64 retain bytes) and 2052 (four longs).
  std::vector<u8> image(4 + 2 * 2048, 0xEE);
  plat::PutU16(image.data(), version);
  plat::PutU16(image.data() + 2, 64);
  plat::PutU32(image.data() + 4, counter);
  for (u32 i = 0; i < 64; ++i) image[1028 + i] = static_cast<u8>(retainBase + i);
  for (u32 i = 0; i < 4; ++i) plat::PutI32(image.data() + 2052 + 4 * i, firstLong + static_cast<i32>(i));
  return std::string(image.begin(), image.end());
}

class SpsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Write("MACH/M.DAT", "$AMSD\r\nB0 1\r\n$KSET\r\nB74 9 9\r\nL0 5\r\n");
    ASSERT_EQ(data.ParseMsdText(tmp.Read("MACH/M.DAT")), 0);
  }
  std::string Folder() { return Path("MACH") + "\\"; }
  std::string Get(const char* section, const char* keyword) { return data.GetValue(section, keyword, 0, ""); }
  CMsdData data;
};

// The counter shows as $ASET L28, the retain bytes from $KSET B74 on, and the longs as $KSET L0 to
// L3. With retain base 100, B137 is byte 63 and reads 100+63=163. With first long -4, L3 reads
// -4+3=-1.
TEST_F(SpsTest, SavedValuesWinOverTheText) {
  Write("MACH/$SPS$.DAT", SpsImage(0x0E0E, 3600, 100, -4));
  data.ReadSpsFile(Folder());
  EXPECT_TRUE(data.SettingDataLoaded());
  EXPECT_EQ(Get("$ASET", "L28"), "3600");
  EXPECT_EQ(Get("$KSET", "B74"), "100");
  EXPECT_EQ(Get("$KSET", "B137"), "163");
  EXPECT_EQ(Get("$KSET", "L0"), "-4");
  EXPECT_EQ(Get("$KSET", "L3"), "-1");
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), SpsImage(0x0E0E, 3600, 100, -4));  // read only
}

// Version 798 is rewritten on opening as 799 with the counter set to 0, and the other fields are
// kept.
TEST_F(SpsTest, OldFilesAreBroughtUpToDateAtOpening) {
  Write("MACH/$SPS$.DAT", SpsImage(798, 3600, 100, 7));
  data.ReadSpsFile(Folder());
  EXPECT_TRUE(data.SettingDataLoaded());
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), SpsImage(799, 0, 100, 7));
  EXPECT_EQ(Get("$ASET", "L28"), "0");
  EXPECT_EQ(Get("$KSET", "L0"), "7");
}

TEST_F(SpsTest, Version799IsCurrent) {
  Write("MACH/$SPS$.DAT", SpsImage(799, 3600, 100, 7));
  data.ReadSpsFile(Folder());
  EXPECT_EQ(Get("$ASET", "L28"), "3600");
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), SpsImage(799, 3600, 100, 7));
}

// The file has shrunk since it was read, so the write returns -1 and the file stays as it is.
TEST_F(SpsTest, AFileThatShrankIsNotWritten) {
  Write("MACH/$SPS$.DAT", SpsImage(0x0E0E, 3600, 100, 7));
  data.ReadSpsFile(Folder());
  ASSERT_EQ(data.SetValue("$KSET", "B74", "1", 0, "", 0), 0);
  Write("MACH/$SPS$.DAT", "short");
  EXPECT_EQ(data.WriteSpsFile(Folder()), -1);
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), "short");
}

// A missing file, or one with a wrong mark at byte 2, is skipped without a box. A file too short
// for the channel record, or without a header, gives one box each, so two boxes in all.
TEST_F(SpsTest, FilesLeftAlone) {
  data.ReadSpsFile(Folder());  // no file
  EXPECT_FALSE(data.SettingDataLoaded());
  EXPECT_EQ(data.WriteSpsFile(Folder()), 0);
  EXPECT_FALSE(tmp.Exists("MACH/$SPS$.DAT"));
  std::string wrongMark = SpsImage(0x0E0E, 1, 1, 1);
  wrongMark[2] = 65;
  Write("MACH/$SPS$.DAT", wrongMark);
  data.ReadSpsFile(Folder());
  EXPECT_FALSE(data.SettingDataLoaded());
  EXPECT_TRUE(boxes.empty());
  Write("MACH/$SPS$.DAT", SpsImage(0x0E0E, 1, 1, 1).substr(0, 2000));  // channel record missing
  data.ReadSpsFile(Folder());
  EXPECT_FALSE(data.SettingDataLoaded());
  Write("MACH/$SPS$.DAT", "\x0E\x0E");  // not even a header
  data.ReadSpsFile(Folder());
  EXPECT_FALSE(data.SettingDataLoaded());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Error in the machine data: The saved setting data cannot be read.");
  EXPECT_EQ(boxes[1], boxes[0]);
}

// With $AMSD B0 at 0 the first 8 bytes, header and counter, are enough. The retain bytes then keep
// their text value 9, and a write changes only the counter.
TEST_F(SpsTest, WithoutChannelsOnlyTheCounterCounts) {
  ASSERT_EQ(data.SetValue("$AMSD", "B0", "0", 0, "", 0), 0);
  std::string image = SpsImage(0x0E0E, 50, 100, 1).substr(0, 8);
  Write("MACH/$SPS$.DAT", image);
  data.ReadSpsFile(Folder());
  EXPECT_TRUE(data.SettingDataLoaded());
  EXPECT_EQ(Get("$ASET", "L28"), "50");
  EXPECT_EQ(Get("$KSET", "B74"), "9");
  ASSERT_EQ(data.SetValue("$ASET", "L28", "60", 0, "", 0), 0);
  EXPECT_EQ(data.WriteSpsFile(Folder()), 0);
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), SpsImage(0x0E0E, 60, 100, 1).substr(0, 8));
}

// Writing reads the file again and puts in only what the user changed: B75 at offset 1029, and L2
// at 2052+8. The counter and the other bytes the control wrote are taken over into memory, so B76
// reads 150+2=152.
TEST_F(SpsTest, WritingKeepsWhatTheControlChangedMeanwhile) {
  Write("MACH/$SPS$.DAT", SpsImage(0x0E0E, 3600, 100, 10));
  data.ReadSpsFile(Folder());
  // The user changes one retain byte and one long ...
  ASSERT_EQ(data.SetValue("$KSET", "B75", "1", 0, "", 0), 0);
  ASSERT_EQ(data.SetValue("$KSET", "L2", "-9", 0, "", 0), 0);
  // ... while the control runs on, counts and changes other values.
  std::string meanwhile = SpsImage(0x0E0E, 7200, 150, 20);
  Write("MACH/$SPS$.DAT", meanwhile);
  std::filesystem::permissions(Path("MACH/$SPS$.DAT"), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_EQ(data.WriteSpsFile(Folder()), 0);
  std::string expected = meanwhile;
  expected[1028 + 1] = 1;
  std::vector<u8> minus9(4);
  plat::PutI32(minus9.data(), -9);
  expected.replace(2052 + 8, 4, std::string(minus9.begin(), minus9.end()));
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), expected);
  EXPECT_EQ(std::filesystem::status(Path("MACH/$SPS$.DAT")).permissions(), std::filesystem::perms::owner_read);
  EXPECT_EQ(Get("$ASET", "L28"), "7200");  // memory follows the file
  EXPECT_EQ(Get("$KSET", "B76"), "152");
}

// While another descriptor holds an exclusive flock on "$SPS$.LCK", WriteSpsFile returns -3 and
// writes nothing. Closing that descriptor releases the lock.
TEST_F(SpsTest, TheRunningControlsLockKeepsTheFile) {
  Write("MACH/$SPS$.DAT", SpsImage(0x0E0E, 3600, 100, 10));
  data.ReadSpsFile(Folder());
  ASSERT_EQ(data.SetValue("$KSET", "B74", "1", 0, "", 0), 0);
  int control = ::open(Path("MACH/$SPS$.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(control, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(data.WriteSpsFile(Folder()), -3);
  EXPECT_EQ(tmp.Read("MACH/$SPS$.DAT"), SpsImage(0x0E0E, 3600, 100, 10));
  ::close(control);
  EXPECT_EQ(data.WriteSpsFile(Folder()), 0);
  EXPECT_EQ(static_cast<u8>(tmp.Read("MACH/$SPS$.DAT")[1028]), 1);
}

class Ac41DocTest : public ProjectTest {
 protected:
  // The profile points the Mill machine data file at "_MSD1_41.DAT" in the MACHINE folder, with a
  // setting file next to it. The first project is then opened in machine data mode.
  void SetUp() override {
    ProjectTest::SetUp();
    CProfile::WriteConfigValue("Mill", "MsdFile", "_MSD1_41.DAT");
    CProfile::WriteConfigValue("Mill", "_MSD1_41.DAT", "MACHINE");
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/MACHINE/_MSD1_41.DAT", "#MaschinenNummer M12-1\r\n$AMSD\r\nB0 1\r\n$KSET\r\nL0 5\r\n");
    Write("PROJ/MACHINE/$SPS$.DAT", SpsImage(0x0E0E, 3600, 100, 10));
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
    app->project.SetMsdMode();
  }
};

// The saved L0 of 10 wins over the text's 5. The refused W300 gives the only box, and the save
// writes the text together with the machine number.
TEST_F(Ac41DocTest, OpenEditSave) {
  CAC41MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  EXPECT_EQ(doc.GetMachineNumber("ignored"), "M12-1");
  EXPECT_EQ(doc.GetValue("ignored", "$KSET0", "L0", 0, "", "", nullptr), "10");  // saved value wins
  EXPECT_FALSE(doc.IsPrintDone());
  EXPECT_EQ(doc.SetValue("", "$KMSD", "W3", "77", 0, "", "", 0), 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.SetValue("", "$KMSD", "W300", "77", 0, "", "", 0), -1);
  ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
  EXPECT_FALSE(doc.IsModified());
  std::string text = tmp.Read("PROJ/MACHINE/_MSD1_41.DAT");
  EXPECT_NE(text.find("$KMSD0\r\n  W3    77\r\n"), std::string::npos);
  EXPECT_NE(text.find("# MaschinenNummer  M12-1\r\n"), std::string::npos);
  EXPECT_EQ(boxes.size(), 1u);  // the refused W300
}

// While the control runs it holds the lock: a save that changes no value
// of "$SPS$.DAT" goes through; one that does waits for the user, and
// Cancel writes neither file.
TEST_F(Ac41DocTest, SavingWhileTheControlRuns) {
  // The first save changes only $KMSD, which is not part of "$SPS$.DAT", so it passes the lock
  // without a question. The second save changes $KSET L0, so the question is asked, and Cancel
  // leaves both files untouched and the document still modified.
  CAC41MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  const std::string sps = tmp.Read("PROJ/MACHINE/$SPS$.DAT");
  int control = ::open(Path("PROJ/MACHINE/$SPS$.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(control, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(doc.SetValue("", "$KMSD", "L12", "500", 0, "", "", 0), 0);
  ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_FALSE(doc.IsModified());
  const std::string machine = tmp.Read("PROJ/MACHINE/_MSD1_41.DAT");
  EXPECT_NE(machine.find("L12   500"), std::string::npos);
  EXPECT_EQ(tmp.Read("PROJ/MACHINE/$SPS$.DAT"), sps);

  ASSERT_EQ(doc.SetValue("", "$KSET", "L0", "77", 0, "", "", 0), 0);
  ASSERT_EQ(doc.SetValue("", "$KMSD", "L12", "600", 0, "", "", 0), 0);
  answer = plat::IDCANCEL;
  ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The running control holds the saved setting data"), std::string::npos) << boxes[0];
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(tmp.Read("PROJ/MACHINE/_MSD1_41.DAT"), machine);
  EXPECT_EQ(tmp.Read("PROJ/MACHINE/$SPS$.DAT"), sps);

  // The control stops while the question is open: Retry saves both.
  plat::SetMessageBoxHook([&](const char* text, const char*, u32) {
    boxes.push_back(text);
    ::close(control);
    return plat::IDRETRY;
  });
  ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_NE(tmp.Read("PROJ/MACHINE/_MSD1_41.DAT").find("L12   600"), std::string::npos);
  EXPECT_EQ(plat::GetI32(reinterpret_cast<const u8*>(tmp.Read("PROJ/MACHINE/$SPS$.DAT").data()) + 2052), 77);
}

// Setting data never loaded (another record mark, or too short to hold a
// channel) are left byte for byte by every save.
TEST_F(Ac41DocTest, SettingDataNeverLoadedAreLeftAlone) {
  // 2060 bytes end before the four longs from 2052 to 2068 are complete.
  std::string wrongMark = SpsImage(0x0E0E, 3600, 100, 10);
  wrongMark[2] = 63;
  const std::string cases[] = {wrongMark, SpsImage(0x0E0E, 3600, 100, 10).substr(0, 2060)};
  for (const std::string& image : cases) {
    Write("PROJ/MACHINE/$SPS$.DAT", image);
    CAC41MsdDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(""));
    EXPECT_FALSE(doc.Data().SettingDataLoaded());
    ASSERT_EQ(doc.SetValue("", "$KSET", "L0", "77", 0, "", "", 0), 0);
    ASSERT_EQ(doc.SetValue("", "$ASET", "L28", "1", 0, "", "", 0), 0);
    ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_NE(tmp.Read("PROJ/MACHINE/_MSD1_41.DAT").find("L0    77"), std::string::npos);
    EXPECT_EQ(tmp.Read("PROJ/MACHINE/$SPS$.DAT"), image);
  }
}

// The first box renames the file back and answers Retry, so ReadMsd succeeds. The second read
// finds no file, gets Cancel, returns -1 and leaves machine data mode.
TEST_F(Ac41DocTest, AMissingFileCanBeRetriedOrGivenUp) {
  std::filesystem::rename(Path("PROJ/MACHINE/_MSD1_41.DAT"), Path("PROJ/MACHINE/KEEP.DAT"));
  int asked = 0;
  plat::SetMessageBoxHook([&](const char* text, const char*, u32) {
    boxes.push_back(text);
    if (++asked == 1) {
      std::filesystem::rename(Path("PROJ/MACHINE/KEEP.DAT"), Path("PROJ/MACHINE/_MSD1_41.DAT"));
      return plat::IDRETRY;
    }
    return plat::IDCANCEL;
  });
  CAC41MsdDoc doc;
  EXPECT_EQ(doc.Data().ReadMsd(), 0);
  EXPECT_EQ(doc.GetMachineNumber(""), "M12-1");
  std::filesystem::remove(Path("PROJ/MACHINE/_MSD1_41.DAT"));
  CAC41MsdDoc second;
  EXPECT_EQ(second.Data().ReadMsd(), -1);
  EXPECT_FALSE(app->project.IsMsdMode());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("_MSD1_41.DAT cannot be opened"), std::string::npos);
}

}  // namespace
