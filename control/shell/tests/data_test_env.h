// A scratch folder set and fresh global records for the machine-data and
// setting-file tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/nc/line_reader.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"

// Each test gets a fresh folder under /tmp with proj, set and mach subfolders, registered as the
// project, setting and machine folders. The global, channel, line-reader, fatal-error and
// setting-file state is reset so that no test sees another's data.
class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kmx_md_XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl in place, so tmpl then holds the created path; a null
    // return fails the setup.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* sub : {"proj", "set", "mach"}) std::filesystem::create_directory(root_ + "/" + sub);
    // The folder block is allocated once per process; later SetUp calls reuse it and only
    // overwrite the three folders.
    if (g_folderBlock == nullptr) {
      ASSERT_TRUE(app_AllocFolderBlock());
    }
    // Dir ends each folder with '/', so file names can be appended directly.
    SetFolders(Dir("proj"), Dir("set"), Dir("mach"));
    glb_ResetForTests();
    chn_ResetForTests();
    prg_ResetLineReader();
    msd_ClearFatal();
    msd_ResetSettingFilesForTests();
  }
  void TearDown() override {
    msd_ResetSettingFilesForTests();
    std::filesystem::remove_all(root_);
  }

  std::string Dir(const char* sub) const { return root_ + "/" + sub + "/"; }
  // An ASSERT in this void helper returns only from the helper, so the calling test goes on after
  // a failed folder.
  static void SetFolders(const std::string& project, const std::string& setting, const std::string& machine) {
    ASSERT_TRUE(app_SetFolder(g_projectDir, project.c_str()));
    ASSERT_TRUE(app_SetFolder(g_settingDir, setting.c_str()));
    ASSERT_TRUE(app_SetFolder(g_machineDir, machine.c_str()));
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
  }
  // Channel 0's record; g_channelTable[0] must be set before this is called.
  ChannelRecord& Ch() { return *g_channelTable[0]; }

  std::string root_;
};
