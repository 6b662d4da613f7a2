// The control core on the sample machine with every module emulated: bus
// start, machine data, PLC start-up, reference run, automatic mode and a
// sample program run to its end, driven through the NC step with a fake
// clock and commands in the command queue.
#include <cstdlib>
#include <string>

#include "control/link/emu_axis.h"
#include "control/link/emu_plc.h"
#include "control/link/tests/link_fixture.h"
#include "control/shell/tests/data_test_env.h"

namespace {

constexpr u8 kPc = 250;
constexpr u32 kStepMs = 10;

class EndToEndTest : public DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    const char* bin = std::getenv("KMX_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string sample = std::string(bin) + "/SAMPLE/";
    SetFolders(sample + "MACHINE/", Dir("set"), Dir("mach"));
    ASSERT_TRUE(app_SetFolder(g_programDir, (sample + "PROGRAMS/").c_str()));
    alm_ResetForTest();
    util_RingResetAll();
    link_ResetBusForTest();
    link_ResetDispatcherForTest();
    link_ResetPumpForTest();
    emu_ResetForTest();
    app_ResetNcStepForTest();
    clock.install();
    app_InitNcMainLoop();
    ASSERT_EQ(g_msdFatalError.textNumber, 0) << g_msdFatalError.context;
  }
  void TearDown() override {
    app_ExitNcMainLoop();
    app_ResetNcStepForTest();
    link_ResetBusForTest();
    DataFilesTest::TearDown();
  }

  static void Post(u16 code, Bytes data = {}) {
    Bytes e = {kPc, static_cast<u8>(code), static_cast<u8>(code >> 8)};
    e.insert(e.end(), data.begin(), data.end());
    ASSERT_TRUE(util_RingPut(g_cmdQueue, e.data(), static_cast<u16>(e.size())));
  }
  // Runs NC steps until `done` holds; false after `ms` milliseconds.
  template <typename Done>
  bool RunUntil(Done done, u32 ms) {
    for (u32 t = 0; t < ms; t += kStepMs) {
      clock.advance(kStepMs);
      app_RunNcStep();
      if (done()) return true;
    }
    return false;
  }
  void Run(u32 ms) {
    RunUntil([] { return false; }, ms);
  }
  static u32 PartCounter() {
    const u8* p = Ch().sd.plcRetain() + 8;
    return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }

  plat::FakeClock clock;
};

TEST_F(EndToEndTest, SampleProgramRunsFromBusStartToProgramEnd) {
  Run(1000);
  ASSERT_TRUE(g_linkFlags & LINK_BUS_READY);
  ASSERT_NE(g_emuAc[0], nullptr);
  EXPECT_EQ(g_emuAc[0]->rapidFeeds[0], Ch().md.rapidFeed(0));  // frame 'Q' of the machine data
  ASSERT_TRUE(g_emuPlc[0]->flags & emuplc::STARTED);
  EXPECT_EQ(Ch().busy, 0);

  Post(555, {0x07});
  ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x04) != 0; }, 20000)) << "reference run";
  EXPECT_EQ(Ch().statusFlags & 0x07, 0x07);
  Run(500);  // the PLC asks for manual mode once the axes are referenced
  EXPECT_EQ(Ch().stateBits & 0xC0, 0x40);

  Post(550, {32});
  Run(500);
  ASSERT_TRUE(Ch().stateBits & 0x80) << std::hex << int(Ch().stateBits);
  const char name[] = "DEMO1";
  Bytes select = {0, 0, 0, 0};
  select.insert(select.end(), name, name + sizeof name - 1);
  Post(561, select);
  Run(200);
  ASSERT_TRUE(Ch().statusFlags & 0x10) << "program selected";
  u32 partsBefore = PartCounter();

  Post(567);
  ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x01) != 0; }, 2000)) << "program started";
  ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x03) == 0x02; }, 60000)) << "program end";
  Run(2000);

  EXPECT_EQ(Ch().machinePosition[0], 150000);
  EXPECT_EQ(Ch().machinePosition[1], 200000);
  EXPECT_EQ(Ch().machinePosition[2], -50000);
  EXPECT_EQ(Ch().stateBits & 0x03, 0x02);
  EXPECT_TRUE(Ch().statusFlags & 0x10);
  EXPECT_STREQ(Ch().programStack.levels[0].name, "DEMO1");
  EXPECT_EQ(PartCounter(), partsBefore + 1);
  EXPECT_EQ(Ch().alarms.count, 0) << std::hex << Ch().alarms.codes[0];
}

}  // namespace
