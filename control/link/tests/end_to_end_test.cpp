// The control core on the sample machine with every module emulated: bus
// start, machine data, PLC start-up, reference run, automatic mode and a
// sample program run to its end, driven through the NC step with a fake
// clock and commands in the command queue.
#include <cstdlib>
#include <cstring>
#include <random>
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
  void Select(const char* name) {
    Bytes select = {0, 0, 0, 0};
    select.insert(select.end(), name, name + std::strlen(name));
    Post(561, select);
    Run(200);
    ASSERT_TRUE(Ch().statusFlags & 0x10) << "program selected";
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
  Select("DEMO1");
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

// NC stop (501) in the middle of a move, then NC start (567) again: the kept
// frames are replayed and the run goes on from where the axes stood.
class StopResumeTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    ASSERT_TRUE(app_SetFolder(g_programDir, Dir("proj").c_str()));
    Run(1000);
    Post(555, {0x07});
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x04) != 0; }, 20000)) << "reference run";
    Run(500);
    Post(550, {32});
    Run(500);
    ASSERT_TRUE(Ch().stateBits & 0x80) << "automatic mode";
  }
  void Start(const std::string& text) {
    WriteFile(Dir("proj") + "RUN", text);
    Select("RUN");
    Post(567);
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x01) != 0; }, 2000)) << "program started";
  }
  // False when the channel did not stop, or did not run on, in time.
  bool StopAndResume(u32 pauseMs) {
    Post(501);
    if (!RunUntil([] { return (Ch().stateBits & 0x08) != 0; }, 2000)) return false;
    Run(pauseMs);
    Post(567);
    return RunUntil([] { return (Ch().stateBits & 0x08) == 0; }, 2000);
  }
  static bool Ended() { return (Ch().stateBits & 0x03) == 0x02; }
  std::string AlarmsText() const {
    std::string s;
    for (u32 i = 0; i < Ch().alarms.count; ++i) s += std::to_string(Ch().alarms.codes[i] & 0x0FFF) + " ";
    return s;
  }
};

TEST_F(StopResumeTest, SlowBlockStoppedTwiceEndsAtItsTarget) {
  Start("N10 G1 X40 Y10 F300\r\nN20 M30\r\n");
  Run(2000);
  ASSERT_FALSE(Ended()) << Ch().machinePosition[0] << " " << AlarmsText() << std::hex << int(Ch().stateBits);
  ASSERT_TRUE(StopAndResume(300));
  Run(2000);
  ASSERT_FALSE(Ended()) << "still on the long block";
  ASSERT_TRUE(StopAndResume(300));
  ASSERT_TRUE(RunUntil(Ended, 30000)) << AlarmsText();
  EXPECT_EQ(Ch().machinePosition[0], 400000);
  EXPECT_EQ(Ch().machinePosition[1], 100000);
  EXPECT_EQ(Ch().alarms.count, 0) << AlarmsText();
}

TEST_F(StopResumeTest, RepeatedStopsAtRandomMomentsAlwaysReachProgramEnd) {
  std::string program;
  for (int n = 1; n <= 12; ++n) {
    int x = (n % 2 ? 60 : 10) + n, y = n % 3 * 4;
    program += "N" + std::to_string(n * 10) + (n % 4 ? " G1" : " G0") + " X" + std::to_string(x) + " Y" +
               std::to_string(y) + (n == 1 ? " F2000" : "") + "\r\n";
  }
  program += "N200 M30\r\n";
  std::mt19937 random(48);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Start(program);
    while (!Ended()) {
      u32 runMs = 20 + random() % 600;
      if (RunUntil(Ended, runMs)) break;
      ASSERT_TRUE(StopAndResume(10 + random() % 200)) << AlarmsText();
    }
    EXPECT_EQ(Ch().machinePosition[0], 220000);
    EXPECT_EQ(Ch().machinePosition[1], 0);
    ASSERT_EQ(Ch().alarms.count, 0) << AlarmsText();
  }
}

}  // namespace
