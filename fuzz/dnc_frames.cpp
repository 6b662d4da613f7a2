// Bytes from a DNC host through the DNC link and everything behind it, on
// the sample mill's machine data. The input is [form][piece][step] and then
// the bytes on the line: bit 0 of form chooses the reduced ASCII form, the
// line delivers `piece` bytes a cycle (0: all at once) and the clock moves on
// `step` x 4 ms each cycle, so that pieces arrive late and time-outs fire.
// After the input, the cycle runs on for three simulated seconds.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/dnc.h"
#include "control/transfer/transfer_seams.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/serial.h"

namespace {

std::deque<u8> g_toControl;
u32 g_now = 0;

// The host's end of the cable: what the test put on it, and nothing ever
// blocks the way back.
class HostLine : public plat::SerialLine {
 public:
  bool Configure(const plat::SerialConfig&) override { return true; }
  void SetWriteTimeouts(u32, u32) override {}
  i32 RxCount() override { return i32(g_toControl.size()); }
  i32 TxCount() override { return 0; }
  i32 Read(u8* buffer, u32 maximum) override {
    u32 n = 0;
    for (; n < maximum && !g_toControl.empty(); ++n) {
      buffer[n] = g_toControl.front();
      g_toControl.pop_front();
    }
    return i32(n);
  }
  i32 Write(const u8*, u32 count) override { return i32(count); }
  void Purge(bool input, bool) override {
    if (input) g_toControl.clear();
  }
  void SetModemLine(plat::ModemLine, bool) override {}
  u32 TakeErrors() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetTickSource([] { return g_now; });
  plat::SetSleepHandler([](u32 ms) { g_now += ms; });
  plat::SetSerialLineFactory([](const std::string&) { return std::make_unique<HostLine>(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  kmx_fuzz::ReleaseChannel();
  if (kmx_fuzz::LoadSampleMachine("SAMPLE") != 0) abort();
  dnc_ResetForTest();
  dio_ResetPortsForTest();
  g_toControl.clear();
  g_now = 1000;
  g_aset->SetW(aset::W_dncBaud, 9600);
  u8* bytes = g_aset->bytes + AsetBlock::kByteArea;
  bytes[95] = 8;
  bytes[96] = 1;
  bytes[97] = 'N';
  (void)app_SetFolder(g_programFolder, kmx_fuzz::ScratchDir().c_str());
  g_dnc.portNumber = 1;
  g_dnc.reducedAscii = data[0] & 1;
  g_dnc.traceWanted = 1;
  dnc_Open();
  if (!(dnc_GetStatusFlags() & DNC_STATUS_READY)) abort();
  const size_t piece = data[1] ? data[1] : size;
  const u32 step = 4u * data[2];
  for (size_t at = 3; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    g_toControl.insert(g_toControl.end(), data + at, data + at + n);
    dnc_RunCycle();
    g_now += step;
  }
  for (u32 t = 0; t < 3000; t += 250) {
    g_now += 250;
    dnc_RunCycle();
  }
  dnc_Close();
  return 0;
}
