// ACemu, the simulated axis controller, as its simulation host drives it.
// With KMX_FUZZ_ACEMU_MSD the input is the machine-data file ("M.msd") and a
// fixed program runs on it; otherwise the machine data are fixed and the
// input is the host's tokenised NC blocks, each a length byte and its bytes.
// Then NC start and heartbeats on a simulated clock, the AC messages fetched
// after each.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"
#include "axis_sim/tests/sim_host.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

using namespace acemu;
using acemu_test::HostCommands;
using acemu_test::IniConfigStore;

#ifndef KMX_FUZZ_ACEMU_MSD
// The machine data of a small mill: three axes and a spindle.
const char kMillFile[] = KMX_FUZZ_SOURCE_DIR "/seeds/acemu_mill.msd";
#endif

// A line, a feed, an arc, a dwell and M30 in the host's tokens.
std::vector<std::vector<u8>> FixedBlocks() {
  auto tok = [](std::vector<u8>& b, int code) { b.push_back(u8(code)), b.push_back(u8(code >> 8)); };
  auto f64 = [](std::vector<u8>& b, double v) {
    u8 x[8];
    plat::PutF64(x, v);
    b.insert(b.end(), x, x + 8);
  };
  std::vector<std::vector<u8>> blocks(3);
  tok(blocks[0], 24), f64(blocks[0], 7), tok(blocks[0], 30), f64(blocks[0], 3), tok(blocks[0], 31), f64(blocks[0], 4),
      tok(blocks[0], 101), tok(blocks[0], 150);
  tok(blocks[1], 24), f64(blocks[1], 2), tok(blocks[1], 30), f64(blocks[1], 10), tok(blocks[1], 113), tok(blocks[1], 150);
  tok(blocks[2], 0), blocks[2].insert(blocks[2].end(), {2, 0, 0, 0}), tok(blocks[2], 150);
  return blocks;
}

class Emu : public CACemu {
 public:
  using CACemu::Transmit;
};

}  // namespace

#ifndef KMX_FUZZ_ACEMU_MSD
// With KMX_FUZZ_WRITE_SEED set, the build asks for a seed: the fixed blocks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seed = std::getenv("KMX_FUZZ_WRITE_SEED");
  if (seed == nullptr) return 0;
  std::vector<u8> bytes;
  for (const std::vector<u8>& b : FixedBlocks()) {
    bytes.push_back(u8(b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  kmx_fuzz::WriteFile(seed, bytes.data(), bytes.size());
  std::exit(0);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = kmx_fuzz::ScratchDir();
  std::string win = dir;
  std::replace(win.begin(), win.end(), '/', '\\');
  const std::string host = "[Host\\AC1]\r\nAcConfigPath=" + win + "\r\nMachineName=M\r\n";
  kmx_fuzz::WriteInput("host.ini", reinterpret_cast<const uint8_t*>(host.data()), host.size());
  std::vector<std::vector<u8>> blocks;
#ifdef KMX_FUZZ_ACEMU_MSD
  kmx_fuzz::WriteInput("M.msd", data, size);
  blocks = FixedBlocks();
#else
  static const std::vector<u8> mill = [] {
    std::vector<u8> bytes;
    if (!plat::ReadWholeFile(kMillFile, bytes)) abort();
    return bytes;
  }();
  kmx_fuzz::WriteInput("M.msd", mill.data(), mill.size());
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    blocks.emplace_back(data + at + 1, data + at + 1 + n);
    at += 1 + n;
  }
#endif
  u32 tick = 0;
  AcSetTickSource([&tick] { return tick; });
  {
    IniConfigStore store(dir + "host.ini");
    HostCommands commands;
    Emu ac;
    CoConfiguration root(&store, "Host");
    // The library's exceptions reach the host, which owns and deletes them.
    try {
      if (ac.Setup(root, "AC1", "", "", "", &commands, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        for (const std::vector<u8>& b : blocks) ac.SendNCBlock(0, int(b.size()), b.data());
        ac.SendACCommand(0x6814, 0, 0, nullptr);  // NC start
        for (int beat = 0; beat < 40; ++beat, tick += 100) {
          ac.Heartbeat();
          acemu_test::FetchMessages(ac);
        }
      }
    } catch (CoExObject* e) {
      delete e;
    }
  }
  AcSetTickSource({});
  CoFactory::DeleteInstance();
  return 0;
}
