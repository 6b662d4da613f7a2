/*
 * Tests loading the control definitions from a per-process scratch copy of the sample files. They
 * cover the loaded menus, soft-key labels, fixed screen header and key table. They also check the
 * code and message each missing, old or damaged file gives, how menu records and soft-key texts
 * are counted, and the fallback when no language is set. The fixture sets the project, machine and
 * program folders before each test and frees every loaded table after it. The last test checks
 * that the PLC text source is deleted only when a link produced the binary.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_mask.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/tests/shell_test_env.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace fs = std::filesystem;

namespace {

// The build's binary folder, which holds the SAMPLE files and is the program folder where the
// linker is looked for.
std::string Bin() { return std::getenv("KMX_BIN_DIR"); }

// A copy of the sample control system in a scratch folder, so that tests
// can remove or damage files.
class Definitions : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    chn_ResetForTests();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    // The process id keeps parallel test runs apart. Removing first discards a folder an earlier
    // crashed run left behind.
    dir_ = Bin() + "/../tests/operator_scratch." + std::to_string(getpid()) + "/";
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "MACHINE");
    for (const char* f : {"0.MBB", "0EN.FBV", "0EN.MBT", "0EN.BBV", "0EN_41.NTB", "_KEYT_41.DAT"}) {
      fs::copy_file(Bin() + "/SAMPLE/" + f, dir_ + f);
    }
    ASSERT_TRUE(app_SetFolder(g_projectDir, dir_.c_str()));
    ASSERT_TRUE(app_SetFolder(g_machineDir, (dir_ + "MACHINE/").c_str()));
    ASSERT_TRUE(app_SetFolder(g_programFolder, (Bin() + "/").c_str()));
    // Matches the EN in the copied file names.
    std::strcpy(g_language, "EN");
  }
  void TearDown() override {
    // Frees in the reverse order of loading before the scratch folder goes.
    sk_FreeControlDefinitions();
    app_UnloadLibraries();
    app_FreeChannelRecords();
    app_ResetGlobalsForTest();
    fs::remove_all(dir_);
  }
  std::vector<u8> ReadFile(const std::string& name) {
    std::vector<u8> bytes;
    plat::ReadWholeFile((dir_ + name).c_str(), bytes);
    return bytes;
  }
  void WriteFile(const std::string& name, const std::vector<u8>& bytes) {
    ASSERT_TRUE(plat::ReplaceFile((dir_ + name).c_str(), bytes.data(), bytes.size()));
  }
  std::string Label(u32 text, u32 key, u32 line) {
    return g_softkeyTexts + text * kSoftkeyEntrySize + (2 * key + line) * kLabelLineSize;
  }
  std::string dir_;
};

// The sample has 21 menus, and id 3 is the third record. Unknown ids give -1, and labels are
// padded to the width of 8.
TEST_F(Definitions, SampleLoadsWithItsMenusLabelsAndKeys) {
  ASSERT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
  EXPECT_EQ(g_menuCount, 21);
  EXPECT_EQ(sk_FindMenuById(3), 2);
  EXPECT_EQ(sk_FindMenuById(99), -1);
  EXPECT_EQ(Label(1, 0, 0), "PROGRAM ");  // padded to the label width 8
  EXPECT_EQ(Label(0, 6, 1), "        ");
  EXPECT_EQ(plat::GetU16(g_fixedScreenHeader + FSH_VERSION), 512);
  EXPECT_EQ(plat::GetU16(g_keyTable1), 0x4E2B);
  EXPECT_EQ(g_keyTable1Size % kKeyEntrySize, 0u);
  EXPECT_EQ(g_modeBits[0], 2);
  EXPECT_EQ(g_returnMenu, 1);
  EXPECT_GE(g_hPageFile, 0);
  EXPECT_NE(g_pageBuffer, nullptr);
  EXPECT_STRNE(g_modeNames[0], "");
}

TEST_F(Definitions, EachMissingFileGivesItsCodeAndText) {
  struct Case {
    const char* file;
    i32 code;
    u32 text;
  } cases[] = {
      {"0.MBB", DEF_MENU_MISSING, 47},        {"0EN.MBT", DEF_SOFTKEY_TEXTS_MISSING, 48},
      {"0EN.FBV", DEF_FIXED_SCREEN_MISSING, 49}, {"0EN.BBV", DEF_PAGE_FILE_MISSING, 50},
      {"0EN_41.NTB", DEF_TEXT_TABLE_MISSING, 51}, {"_KEYT_41.DAT", DEF_KEY_TABLE_MISSING, 52},
  };
  // One file missing at a time, put back after each case. The file loader returns the file's code,
  // the full load returns 0, and the message is the language text, a space and the full path.
  for (const Case& c : cases) {
    const std::string path = dir_ + c.file, aside = path + ".aside";
    fs::rename(path, aside);
    EXPECT_EQ(sk_LoadDefinitionFiles(g_projectDir), c.code) << c.file;
    EXPECT_EQ(sk_LoadControlDefinitions(), 0);
    EXPECT_EQ(std::string(g_msgBuffer), LanguageText(c.text) + " " + g_projectDir + c.file) << c.file;
    fs::rename(aside, path);
  }
}

TEST_F(Definitions, OldFixedScreenVersionFailsWithText63) {
  std::vector<u8> fbv = ReadFile("0EN.FBV");
  // One below the sample's version 512.
  plat::PutU16(fbv.data() + FSH_VERSION, 511);
  WriteFile("0EN.FBV", fbv);
  EXPECT_EQ(sk_LoadControlDefinitions(), 0);
  EXPECT_EQ(std::string(g_msgBuffer), LanguageText(63) + " " + g_projectDir + "0EN.FBV");
}

TEST_F(Definitions, MenuFileCountsRecordsBehindAShortHeader) {
  std::vector<u8> mbb = {0, 2};
  for (u8 id = 1; id <= 3; ++id) {
    std::vector<u8> record(kMenuRecordSize, 0);
    record[MENU_ID] = id;
    mbb.insert(mbb.end(), record.begin(), record.end());
  }
  // 2 header bytes plus three records of 31 bytes.
  ASSERT_EQ(mbb.size(), 95u);
  WriteFile("0.MBB", mbb);
  ASSERT_EQ(sk_LoadDefinitionFiles(g_projectDir), 0);
  EXPECT_EQ(g_menuCount, 3);
  EXPECT_EQ(sk_FindMenuById(3), 2);
  // A header of 31 bytes or more would count one record too many.
  mbb[1] = 33;
  mbb.insert(mbb.begin() + 2, 31, 0);
  WriteFile("0.MBB", mbb);
  EXPECT_EQ(sk_LoadDefinitionFiles(g_projectDir), DEF_DAMAGED);
}

TEST_F(Definitions, SoftkeyTextsBelow15BytesAreAbsentAndLabelsAreCut) {
  // Texts 1-3: 14 bytes (absent), 15 bytes, a long label.
  std::vector<std::string> strings[4];
  strings[1] = std::vector<std::string>(14, "");
  strings[2] = {"A"};
  strings[2].resize(14);
  strings[3] = {"VERYLONGLABEL", "x"};
  strings[3].resize(14);
  std::vector<u8> mbt(512), body;
  // Each of the 256 offsets points past the 512-byte offset table to where the text's strings
  // start. A text's length is the gap to the next offset, so every text other than 1-3 is empty.
  for (u32 n = 0; n < 256; ++n) {
    plat::PutU16(mbt.data() + 2 * n, u16(512 + body.size()));
    if (n >= 1 && n <= 3) {
      for (const std::string& s : strings[n]) {
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
      }
    }
  }
  mbt.insert(mbt.end(), body.begin(), body.end());
  WriteFile("0EN.MBT", mbt);
  ASSERT_EQ(sk_LoadDefinitionFiles(g_projectDir), 0);
  EXPECT_EQ(Label(1, 0, 0), "");
  EXPECT_EQ(Label(2, 0, 0), "A       ");
  // The label is cut to 8 characters and the rest is dropped.
  EXPECT_EQ(Label(3, 0, 0), "VERYLONG");
  EXPECT_EQ(Label(3, 0, 1), "x       ");
}

TEST_F(Definitions, DamagedTablesAreRefused) {
  // Key table without its end entry.
  std::vector<u8> keyt = ReadFile("_KEYT_41.DAT");
  const u16 size1 = plat::GetU16(keyt.data());
  // The header size shrinks by one entry and that entry is removed, so the table is consistent but
  // lacks its end entry.
  plat::PutU16(keyt.data(), u16(size1 - kKeyEntrySize));
  keyt.erase(keyt.begin() + kKeyTableHeaderSize + size1 - kKeyEntrySize, keyt.begin() + kKeyTableHeaderSize + size1);
  WriteFile("_KEYT_41.DAT", keyt);
  EXPECT_EQ(sk_LoadDefinitionFiles(g_projectDir), DEF_DAMAGED);
  // Key table shorter than its header says.
  keyt = ReadFile("_KEYT_41.DAT");
  // The size in the header then runs past the end of the file.
  plat::PutU16(keyt.data(), 2000);
  WriteFile("_KEYT_41.DAT", keyt);
  EXPECT_EQ(sk_LoadDefinitionFiles(g_projectDir), DEF_DAMAGED);
  // A fixed screen file shorter than its header.
  WriteFile("0EN.FBV", std::vector<u8>(50, 0));
  EXPECT_EQ(sk_LoadDefinitionFiles(g_projectDir), DEF_DAMAGED);
}

// A damaged file is named in the start-up message, whichever it is.
TEST_F(Definitions, DamagedFileIsNamedInTheMessage) {
  for (const char* file : {"0.MBB", "0EN.FBV", "0EN_41.NTB", "_KEYT_41.DAT"}) {
    const std::vector<u8> good = ReadFile(file);
    // Three 0xFF bytes make each listed file unreadable; the good copy is written back after each
    // check.
    WriteFile(file, std::vector<u8>(3, 0xFF));
    EXPECT_EQ(sk_LoadControlDefinitions(), 0) << file;
    EXPECT_EQ(std::string(g_msgBuffer), "The file " + std::string(g_projectDir) + file + " is damaged.") << file;
    WriteFile(file, good);
  }
}

// Without a language in the settings (no PROJECT.INI) the files of the
// language library in use are taken.
TEST_F(Definitions, LanguageOfTheLibraryInUseWithoutOneInTheSettings) {
  // An empty language still loads.
  g_language[0] = 0;
  EXPECT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
}

// The source is written here, not copied from the build's sample: a control
// started by hand in the build folder links and deletes the sample's own.
TEST_F(Definitions, PlcTextSourceIsDeletedOnlyAfterALink) {
  const std::string ptl = dir_ + "MACHINE/0EN.PTL", ptb = dir_ + "MACHINE/0EN.PTB";
  const std::string source = "#2 PLC alarms\r\n{EMERGENCY STOP}\r\n";
  const std::vector<u8> sourceBytes(source.begin(), source.end());
  WriteFile("MACHINE/0EN.PTL", sourceBytes);
  // Linking turns 0EN.PTL into 0EN.PTB and removes the source.
  sk_LinkMessageTexts(ptl.c_str(), ptb.c_str());
  EXPECT_FALSE(fs::exists(ptl));
  EXPECT_TRUE(fs::exists(ptb));
  // Without the linker the source stays.
  WriteFile("MACHINE/0EN.PTL", sourceBytes);
  // A program folder that does not exist leaves no linker, so nothing is linked and the source is
  // kept.
  ASSERT_TRUE(app_SetFolder(g_programFolder, (dir_ + "nowhere/").c_str()));
  sk_LinkMessageTexts(ptl.c_str(), ptb.c_str());
  EXPECT_TRUE(fs::exists(ptl));
}

}  // namespace
