// The machine-data text parser: the input is a second machine-data file
// ("_MSD2_41.dat") over the sample mill's first, so that its values reach a
// loaded control; when they load, the channel is made ready and a short
// program runs on them.
#include <string>

#include "control/shell/machine_data_files.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string project = [] {
    std::vector<u8> first;
    if (!plat::ReadWholeFile((kmx_fuzz::SampleDir("SAMPLE") + "MACHINE/_MSD1_41.dat").c_str(), first)) abort();
    kmx_fuzz::WriteInput("_MSD1_41.dat", first.data(), first.size());
    return kmx_fuzz::ScratchDir();
  }();
  kmx_fuzz::ReleaseChannel();
  kmx_fuzz::ResetRecords(project);
  kmx_fuzz::WriteInput("_MSD2_41.dat", data, size);
  if (kmx_fuzz::LoadMachineData() != 0) return 0;
  if (kmx_fuzz::SelectProgram(kmx_fuzz::kShortProgram)) kmx_fuzz::RunProgram(100);
  return 0;
}
