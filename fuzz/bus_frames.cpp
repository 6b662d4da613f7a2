// Frames from the module bus through the receive cycle and the dispatcher, on
// the sample mill's machine data with every module emulated. The input is a
// run of frames, each its length byte and then its bytes as a module sends
// them ([L][Z][Q][code][data]); the receive cycle runs after every few, and
// the emulated modules and the frame pump run between.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "control/link/bus_adapter.h"
#include "control/link/dispatcher.h"
#include "control/link/emu_router.h"
#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "fuzz/control_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmx_fuzz::ReleaseChannel();
  emu_ResetForTest();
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
