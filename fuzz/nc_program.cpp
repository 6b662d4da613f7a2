// An NC program through reader, translator, executor and the path stages on
// the language tables of a sample machine (KMX_FUZZ_SAMPLE), from NC start
// to its end or a bounded number of pipeline passes.
#include <cstdlib>

#include "fuzz/control_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmx_fuzz::ReleaseChannel();
  if (kmx_fuzz::LoadSampleMachine(KMX_FUZZ_SAMPLE) != 0) abort();
  if (kmx_fuzz::SelectProgram(data, size)) kmx_fuzz::RunProgram(200);
  return 0;
}
