// Frames from the module bus through the receive cycle and the dispatcher, on
// the sample mill's machine data with every module emulated. The input is a
// run of frames, each its length byte and then its bytes as a module sends
// them ([L][Z][Q][code][data]); the receive cycle runs after every few, and
// the emulated modules and the frame pump run between.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/link/bus_adapter.h"
#include "control/link/dispatcher.h"
#include "control/link/emu_router.h"
#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"

// With KMX_FUZZ_WRITE_SEED set, the build asks for a seed: a frame of every
// message code from the axis controller (0) and from the PLC (16) to the PC
// (250), each with ten small data bytes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seed = std::getenv("KMX_FUZZ_WRITE_SEED");
  if (seed == nullptr) return 0;
  std::vector<u8> bytes;
  for (u16 code = CODE_FIRST; code <= CODE_LAST; ++code) {
    for (u8 source : {0, 16}) {
      bytes.insert(bytes.end(), {15, 250, source, u8(code), u8(code >> 8)});
      bytes.insert(bytes.end(), {1, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    }
  }
  kmx_fuzz::WriteFile(seed, bytes.data(), bytes.size());
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmx_fuzz::ReleaseChannel();
  emu_FreeModules();
  if (kmx_fuzz::LoadSampleMachine("SAMPLE") != 0) abort();
  app_ResetNcStepForTest();
  link_ResetBusForTest();
  link_ResetDispatcherForTest();
  link_ResetPumpForTest();
  g_linkDown = 0;
  emu_InitModules();
  size_t at = 0;
  for (int frames = 0; at < size; ++frames) {
    u8 frame[frame::kReceiveMax] = {};
    const size_t n = std::min<size_t>({size - at, frame::kReceiveMax, std::max<size_t>(data[at], 1)});
    std::memcpy(frame, data + at, n);
    at += n;
    (void)link_PostEmulatedFrame(frame);
    if (frames % 4 == 3 || at == size) {
      link_RunReceiveCycle();
      link_SendPendingFrames();
      emu_RunCycle();
    }
  }
  return 0;
}
