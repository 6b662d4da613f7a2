// The sample milling machine's data files loaded into the control's global
// records, for the benchmarks that drive the core without the machine link.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "control/nc/line_reader.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"

// A scratch folder with "mach" (what the loader derives) and "prog".
struct BenchScratch {
  std::string root;
  std::string Dir(const char* sub) const { return root + "/" + sub + "/"; }
};

// False when the sample installation is not in bin/ or the data do not load.
inline bool bench_LoadSampleMachine(BenchScratch& s) {
  char tmpl[] = "/tmp/kmx_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  s.root = tmpl;
  for (const char* sub : {"mach", "prog"}) std::filesystem::create_directory(s.root + "/" + sub);
  if (!g_folderBlock && !app_AllocFolderBlock()) return false;
  // The loader reads the sample's data files from the project and setting
  // folders and writes what it derives into the machine folder.
  const std::string sample = std::string(KMX_BUILD_BIN_DIR) + "/SAMPLE/MACHINE/";
  if (!app_SetFolder(g_projectDir, sample.c_str()) || !app_SetFolder(g_settingDir, sample.c_str()) ||
      !app_SetFolder(g_machineDir, s.Dir("mach").c_str()) || !app_SetFolder(g_programDir, s.Dir("prog").c_str()))
    return false;
  glb_ResetForTests();
  chn_ResetForTests();
  prg_ResetLineReader();
  msd_ClearFatal();
  msd_ResetSettingFilesForTests();
  return msd_LoadAll() == 0;
}
