/*
 * Runs link_StartBus and the adapter status handling against BoardSimulator. The simulator is a
 * thread that plays the adapter board on a shared-memory file in a temporary directory named after
 * the process id. It polls the window every 200 microseconds and answers in stages: a start
 * command makes it write the fresh pattern, and the controller's inversion of every tested word
 * makes it post the module list. After that, an empty transmit header triggers the hello frame, a
 * restart command resets the rings and greets again, and otherwise it answers 'N' frames.
 * BusStartTest stores the required module list and removes the directory afterwards; each test
 * builds its own board before pointing link_SetAdapterWindowPath at it.
 */
#include <atomic>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <thread>

#include "control/link/tests/link_fixture.h"
#include "platform/sys/shared_memory.h"

namespace {

using plat::SharedLoad8;
using plat::SharedLoadLe16;
using plat::SharedStore8;
using plat::SharedStoreLe16;

// The adapter board and the modules behind it, on the shared-memory window:
// it answers the start and restart handshakes, lists the present modules,
// greets with the hello frame and lets the controller at address 0 answer
// every frame 'N' [seq] with the block marker 514 [seq].
class BoardSimulator {
 public:
  BoardSimulator(const std::string& path, Bytes modules, u16 signature = window::kSignatureFresh)
      : modules_(std::move(modules)) {
    EXPECT_TRUE(mem_.Create(path, window::kSize));
    // Every signature word gets the constructor's value; 0x1234 in the foreign-signature test
    // makes the window fail identification.
    for (u32 i = 0; i < window::kSignatureWords; ++i) SharedStoreLe16(w() + window::kSignature + 2 * i, signature);
    // The thread starts last, after the window exists and every member that Run reads has been
    // initialised.
    thread_ = std::thread([this] { Run(); });
  }
  ~BoardSimulator() {
    // stop_ is atomic because the test thread writes it while Run reads it. The join comes before
    // mem_ is destroyed, since Run reads the window until it returns.
    stop_ = true;
    thread_.join();
  }
  u8* w() { return mem_.Data(); }

 private:
  void Run() {
    while (!stop_) {
      u8 command = SharedLoad8(w() + window::kCommand);
      // The branches are tried in order once per pass. A start command is ignored while a memory
      // test runs, the greeting waits until the controller has zeroed the first four bytes of its
      // transmit ring, and frames are served only outside the start and greeting stages.
      if (command == window::kCommandStart && !testing_) StartMemoryTest();
      else if (testing_ && WindowInverted()) FinishStart();
      else if (greeting_ && plat::SharedLoadLe32(w() + window::kTxRing) == 0) Greet();
      else if (command == window::kCommandRestart) Restart();
      else if (!testing_ && !greeting_) ServeTransmitRing();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // The PC inverts the test pattern word by word; the board answers only
  // once the whole window is inverted, or the PC would invert its answer.
  bool WindowInverted() {
    for (u32 i = 0; i < window::kTestedWords; ++i)
      if (SharedLoadLe16(w() + 2 * i) != window::kSignatureStarted) return false;
    return true;
  }
  void StartMemoryTest() {
    for (u32 i = 0; i < window::kTestedWords; ++i) SharedStoreLe16(w() + 2 * i, window::kSignatureFresh);
    testing_ = true;
  }
  void FinishStart() {
    testing_ = false;
    // Zeroing the start of the receive ring before posting the module list leaves the controller
    // an empty receive ring.
    plat::SharedStoreLe32(w() + window::kRxRing, 0);
    SharedStore8(w() + window::kStatus, 0);
    SharedStore8(w() + window::kModuleList, static_cast<u8>(modules_.size()));
    for (size_t i = 0; i < modules_.size(); ++i) SharedStore8(w() + window::kModuleList + 1 + i, modules_[i]);
    greeting_ = true;  // once the PC has zeroed its transmit header
  }
  void Restart() {
    plat::SharedStoreLe32(w() + window::kRxRing, 0);
    // Setting the transmit read index to the write index drops any frames still queued for the
    // board.
    SharedStoreLe16(w() + window::kTxRing + fring::kReadIndex, SharedLoadLe16(w() + window::kTxRing));
    Greet();
  }
  void Greet() {
    greeting_ = false;
    Post(Bytes{7, 250, ADDR_ADAPTER, 0xD0, 0x07, 0x34, 0x12});  // 2000, version 0x1234
    // Clearing the command keeps Run from repeating the start or restart on its next pass.
    SharedStore8(w() + window::kCommand, 0);
  }
  void Post(const Bytes& f) {
    u8* ring = w() + window::kRxRing;
    // The ring's first two bytes hold the write index. Bytes go in from kData onward, wrapping at
    // kRxSize, and the index is published only after the whole frame is written.
    u16 wr = SharedLoadLe16(ring);
    for (u8 b : f) {
      ring[fring::kData + wr] = b;
      wr = static_cast<u16>((wr + 1) % fring::kRxSize);
    }
    SharedStoreLe16(ring, wr);
  }
  void ServeTransmitRing() {
    u8* ring = w() + window::kTxRing;
    u16 r = SharedLoadLe16(ring + fring::kReadIndex);
    // Equal read and write indices mean that nothing waits in the ring.
    if (r == SharedLoadLe16(ring)) return;
    // A frame's first byte is its length, so the vector is sized from the byte at the read index
    // before the copy.
    Bytes f(ring[fring::kData + r]);
    for (u8& b : f) {
      b = ring[fring::kData + r];
      r = static_cast<u16>((r + 1) % fring::kTxSize);
    }
    SharedStoreLe16(ring + fring::kReadIndex, r);
    // A frame to address 0 with letter 'N' gets a 6-byte frame back to its sender. Its code bytes
    // 0x02 0x02 read 514 little-endian, and it carries the sequence byte f[4].
    if (f.size() >= 5 && f[1] == 0 && f[3] == 'N') Post(Bytes{6, f[2], 0, 0x02, 0x02, f[4]});
  }

  plat::SharedMemory mem_;
  Bytes modules_;
  std::atomic<bool> stop_{false};
  // testing_ and greeting_ are touched only by the simulator thread, so they need no atomics.
  bool testing_ = false;
  bool greeting_ = false;
  std::thread thread_;
};

class BusStartTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    plat::SetTickSource({});  // the board runs on real time
    // The process id keeps concurrent test runs from sharing a window file.
    dir_ = std::filesystem::temp_directory_path() / ("kmxbus" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "adapter").string();
    // With mask 0 no module is emulated, so every required module has to be on the bus.
    g_amsd->setEmulationMask(0);
  }
  void TearDown() override {
    link_ResetBusForTest();
    std::filesystem::remove_all(dir_);
    LinkTest::TearDown();
  }
  void Require(Bytes modules) {
    // The stored list ends with 255.
    modules.push_back(255);
    for (size_t i = 0; i < modules.size(); ++i) SetAmsdByte(amsd::B_requiredModules + static_cast<u32>(i), modules[i]);
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(BusStartTest, BoardBringsTheBusUpAndItsModulesAnswer) {
  BoardSimulator board(path_, {0, 16, 32});
  link_SetAdapterWindowPath(path_);
  Require({0, 16, 32});
  link_StartBus();
  ASSERT_EQ(g_linkFlags & (LINK_ADAPTER_FOUND | LINK_BUS_READY), LINK_ADAPTER_FOUND | LINK_BUS_READY);
  EXPECT_EQ(Ch().alarms.count, 0);
  // The started signature left in the window shows that the controller completed the inversion
  // handshake.
  EXPECT_EQ(SharedLoadLe16(board.w() + window::kSignature), window::kSignatureStarted);
  EXPECT_EQ(g_allEmulated, 0);

  Bytes f = PcFrame(kAc, 'N', {42});
  ASSERT_GT(link_SendFrame(f.data()), 0);
  u8 reply[frame::kReceiveMax] = {};
  int n = 0;
  // Polls for about two seconds at most, sleeping 1 ms between empty reads, since the answer comes
  // from the simulator thread.
  for (int i = 0; i < 2000 && n == 0; ++i) {
    n = link_ReceiveFrame(reply);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(n, 6);
  // Bytes 3 and 4 of the answer hold the block-marker code, and byte 5 holds the sequence 42 sent.
  EXPECT_EQ(plat::GetU16(reply + 3), MSG_AC_BLOCK_MARKER);
  EXPECT_EQ(reply[5], 42);

  // A second start restarts the adapter found before.
  g_linkFlags &= static_cast<u8>(~LINK_BUS_READY);
  link_StartBus();
  EXPECT_TRUE(g_linkFlags & LINK_BUS_READY);
}

// A missing 16 gives alarm 31, 3 gives 30 and 33 gives 32, each with the missing address in
// linkFault[3]; bit 16 of the emulation mask lets 16 be absent and the bus come up.
TEST_F(BusStartTest, MissingModulesGiveTheAlarmOfTheirClass) {
  struct Case {
    Bytes required;
    u32 emulationMask;
    u16 alarm;  // 0: ready
    u8 faultAddress;
  } cases[] = {
      {{0, 16}, 0, 31, 16},
      {{3}, 0, 30, 3},
      {{33}, 0xFFFFFFFE, 32, 33},  // keyboards must always be on the bus
      {{0, 16}, 1u << 16, 0, 0},   // an emulated PLC need not be present
  };
  // The board presents only modules 0 and 32 in every case.
  BoardSimulator board(path_, {0, 32});
  link_SetAdapterWindowPath(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarm);
    // Alarm count and fault address are reset per case because the bus is started again on the
    // same board.
    Ch().alarms.count = 0;
    Ch().linkFault[3] = 0;
    g_amsd->setEmulationMask(c.emulationMask);
    Require(c.required);
    link_StartBus();
    EXPECT_EQ(static_cast<bool>(g_linkFlags & LINK_BUS_READY), c.alarm == 0);
    if (c.alarm) {
      EXPECT_TRUE(HasAlarm(c.alarm));
    }
    EXPECT_EQ(Ch().linkFault[3], c.faultAddress);
  }
}

// The adapter reports a module fault in its status byte; the receive cycle
// raises the alarm of the fault and gives the status back.
TEST_F(BusStartTest, AdapterFaultReportsRaiseTheirAlarm) {
  struct Case {
    const char* name;
    u8 status, address, detail;
    u32 emulationMask;
    u16 alarm;  // 0: none
    u8 faultAddress, faultDetail;
  };
  // Status 1 gives alarm 24 and records no detail for detail 6, but alarm 25 with the detail for
  // detail 9. Status 3 gives 31 unless PLC 16 is emulated, and status 2 gives 24. linkFault[0]
  // keeps the status in each case.
  const Case cases[] = {
      {"a module error", 1, 16, 6, 0, 24, 16, 0},
      {"a module error with a detail", 1, 16, 9, 0, 25, 16, 9},
      {"a missing PLC", 3, 16, 0, 0, 31, 16, 0},
      {"a missing emulated PLC is no fault", 3, 16, 0, 1u << 16, 0, 0, 0},
      {"any other report", 2, 5, 0, 0, 24, 5, 0},
  };
  BoardSimulator board(path_, {0, 16});
  link_SetAdapterWindowPath(path_);
  Require({0, 16});
  link_StartBus();
  ASSERT_TRUE(g_linkFlags & LINK_BUS_READY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch().alarms.count = 0;
    std::memset(Ch().linkFault, 0, sizeof Ch().linkFault);
    g_amsd->setEmulationMask(c.emulationMask);
    // Address and detail are written before the status byte that announces the report.
    plat::SharedStore8(g_adapterWindow + window::kErrorAddress, c.address);
    plat::SharedStore8(g_adapterWindow + window::kErrorDetail, c.detail);
    plat::SharedStore8(g_adapterWindow + window::kStatus, c.status);
    link_RunReceiveCycle();
    EXPECT_EQ(Ch().alarms.count, c.alarm ? 1 : 0);
    if (c.alarm) {
      EXPECT_TRUE(HasAlarm(c.alarm));
    }
    EXPECT_EQ(Ch().linkFault[0], c.status);
    EXPECT_EQ(Ch().linkFault[1], c.faultDetail);
    EXPECT_EQ(Ch().linkFault[3], c.faultAddress);
    EXPECT_EQ(plat::SharedLoad8(g_adapterWindow + window::kStatus), 0) << "the report is taken";
  }
}

TEST_F(BusStartTest, WindowWithForeignSignatureIsNotAnAdapter) {
  // 0x1234 is not the fresh signature, so neither link flag is set and ALARM_NO_ADAPTER is raised.
  BoardSimulator board(path_, {0}, 0x1234);
  link_SetAdapterWindowPath(path_);
  Require({0});
  link_StartBus();
  EXPECT_FALSE(g_linkFlags & (LINK_ADAPTER_FOUND | LINK_BUS_READY));
  EXPECT_TRUE(HasAlarm(ALARM_NO_ADAPTER));
}

// With no window or one that cannot be opened, the bus is ready at once, with every mask bit set
// and g_allEmulated at 1, even though modules 0 and 16 are required.
TEST_F(BusStartTest, WithoutHardwareEveryModuleIsEmulatedAndTheBusIsReadyAtOnce) {
  struct Case {
    const char* name;
    std::string window;
    Bytes required;
  } cases[] = {{"no window configured", "", {0, 16}}, {"nothing must answer", "/nonexistent/adapter", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_linkFlags = 0;
    g_amsd->setEmulationMask(0);
    link_SetAdapterWindowPath(c.window);
    Require(c.required);
    link_StartBus();
    EXPECT_EQ(g_linkFlags, LINK_BUS_READY);
    EXPECT_EQ(g_amsd->emulationMask(), 0xFFFFFFFFu);
    EXPECT_EQ(g_allEmulated, 1);
    EXPECT_EQ(Ch().alarms.count, 0);
  }
}

}  // namespace
