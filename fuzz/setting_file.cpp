// The setting file "$SET$.DAT" or the retentive file "$SPS$.DAT"
// (KMX_FUZZ_FILE) opened on the sample mill's machine data as at start-up
// (an old or damaged layout is upgraded or rewritten); a short program runs
// on the values loaded, then the files are saved and closed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/shell/app_globals.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/files.h"

namespace {

// Fresh records on the sample's machine data with no setting files yet.
void Reset() {
  kmx_fuzz::ReleaseChannel();
  kmx_fuzz::ResetRecords(kmx_fuzz::SampleDir("SAMPLE") + "MACHINE/");
  if (!app_SetFolder(g_settingDir, kmx_fuzz::ScratchDir().c_str())) abort();
  for (const char* name : {"$SET$.DAT", "$SPS$.DAT", "$SET$.BAK", "$SPS$.BAK"}) {
    std::remove((kmx_fuzz::ScratchDir() + name).c_str());
  }
}

}  // namespace

// With KMX_FUZZ_WRITE_SEED set, the build asks for a seed: the file as the
// control writes it from the sample's machine data.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seed = std::getenv("KMX_FUZZ_WRITE_SEED");
  if (seed == nullptr) return 0;
  Reset();
  if (msd_LoadAll() != 0 || msd_OpenSettingFile() != 0) abort();
  msd_CloseSettingFile();
  std::vector<u8> bytes;
  if (!plat::ReadWholeFile((kmx_fuzz::ScratchDir() + KMX_FUZZ_FILE).c_str(), bytes)) abort();
  kmx_fuzz::WriteFile(seed, bytes.data(), bytes.size());
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reset();
  kmx_fuzz::WriteInput(KMX_FUZZ_FILE, data, size);
  if (kmx_fuzz::LoadMachineData() != 0) abort();
  if (msd_OpenSettingFile() == 0) {
    if (kmx_fuzz::SelectProgram(kmx_fuzz::kShortProgram)) kmx_fuzz::RunProgram(100);
    msd_SaveAll();
  }
  msd_CloseSettingFile();
  return 0;
}
