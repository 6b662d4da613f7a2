#include "control/shell/nc_step.h"

#include <gtest/gtest.h>

#include "control/link/bus_adapter.h"
#include "control/shell/tests/record_test_env.h"
#include "platform/sys/clock.h"
#include "platform/sys/tests/tempdir.h"

namespace {

struct Counts {
  int startBus, machineData, emu, receive, pipelines, saves;
  bool busComesUp;
};
Counts s_counts;
u32 s_realMs = 0;  // the machine's own clock; follows the tick unless a test runs the tick faster

class NcStepTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    s_counts = Counts{};
    g_ncStepCalls = NcStepCalls{
        [] {
          ++s_counts.startBus;
          if (s_counts.busComesUp) g_linkFlags |= LINK_BUS_READY;
        },
        [] { ++s_counts.machineData; }, [] { ++s_counts.emu; }, [] { ++s_counts.receive; },
        [] { ++s_counts.pipelines; },
        [] { return ++s_counts.saves; },
        [] { return s_realMs; }};
    s_realMs = 7000000;
    clock_.now = 100000;
    clock_.install();
    g_cycleTick = g_prevCycleTick = clock_.now;  // as the NC start-up leaves them
    g_ncInitDone = 1;
  }
  void StepAfter(u32 ms, u32 realMs) {
    clock_.advance(ms);
    s_realMs += realMs;
    app_RunNcStep();
  }
  void StepAfter(u32 ms) { StepAfter(ms, ms); }
  plat::FakeClock clock_;
};

TEST_F(NcStepTest, BusStartIsRetriedEveryTwoSeconds) {
  StepAfter(0);  // the first step tries at once
  EXPECT_EQ(s_counts.startBus, 1);
  EXPECT_EQ(g_linkDown, 1);
  StepAfter(2000);
  EXPECT_EQ(s_counts.startBus, 1);
  StepAfter(1);
  EXPECT_EQ(s_counts.startBus, 2);
  s_counts.busComesUp = true;
  StepAfter(2001);
  EXPECT_EQ(s_counts.startBus, 3);
  EXPECT_EQ(g_linkDown, 0);
  EXPECT_EQ(Ch().busy, 1);
  EXPECT_EQ(Ch().acFreeBuffers, 6);
  EXPECT_TRUE(UpdateBit(111));
  EXPECT_EQ(s_counts.machineData, 1);
  StepAfter(5000);  // bus up: no further tries
  EXPECT_EQ(s_counts.startBus, 3);
  EXPECT_EQ(s_counts.pipelines, 5);
}

TEST_F(NcStepTest, RetryWorksAcrossTheTickWrap) {
  clock_.now = g_cycleTick = 0xFFFFFF00u;
  StepAfter(0);
  StepAfter(2000);  // wrapped, 2000 ms later
  EXPECT_EQ(s_counts.startBus, 1);
  StepAfter(1);
  EXPECT_EQ(s_counts.startBus, 2);
}

TEST_F(NcStepTest, RunningSecondsAdvanceOncePerStep) {
  StepAfter(0);
  StepAfter(999);
  EXPECT_EQ(g_aset->runningSeconds(), 0u);
  StepAfter(1);
  EXPECT_EQ(g_aset->runningSeconds(), 1u);
  StepAfter(3500);  // a long pause is caught up second by second
  EXPECT_EQ(g_aset->runningSeconds(), 2u);
  StepAfter(0);
  StepAfter(0);
  EXPECT_EQ(g_aset->runningSeconds(), 4u);
  StepAfter(0);
  EXPECT_EQ(g_aset->runningSeconds(), 4u);
}

TEST_F(NcStepTest, PlainChangeSavedAfterFiveSecondsUrgentAtOnce) {
  StepAfter(0);
  g_saveRequest = 0x81;
  StepAfter(1);
  EXPECT_EQ(s_counts.saves, 1);
  EXPECT_EQ(g_saveRequest, 0);
  app_RequestSave(1);
  StepAfter(5000);
  EXPECT_EQ(s_counts.saves, 1);
  StepAfter(1);
  EXPECT_EQ(s_counts.saves, 2);
  // An urgent request is not weakened by a plain one in the same step.
  app_RequestSave(0x81);
  app_RequestSave(1);
  EXPECT_EQ(g_saveRequest, 0x81);
}

// A simulation whose tick runs a hundred times faster than real time asks
// for a save with every running second; each save flushes the file to disk,
// so plain saves also wait five seconds of real time. Urgent ones do not.
TEST_F(NcStepTest, FastSimulationSavesByRealTime) {
  StepAfter(0);
  g_saveRequest = 0x81;
  StepAfter(1, 0);
  ASSERT_EQ(s_counts.saves, 1);
  for (int second = 0; second < 100; ++second) StepAfter(1000, 10);  // 100 s simulated, 1 s real
  EXPECT_EQ(s_counts.saves, 1);
  EXPECT_EQ(g_saveRequest, 1);  // the running seconds still ask
  g_saveRequest = 0x81;
  StepAfter(1000, 10);
  EXPECT_EQ(s_counts.saves, 2);
  for (int second = 0; second <= 500; ++second) StepAfter(1000, 10);  // over 5 s real: one more plain save
  EXPECT_EQ(s_counts.saves, 3);
}

TEST_F(NcStepTest, BeforeStartUpIsDoneChannelsAreNotBusy) {
  g_ncInitDone = 0;
  Ch().busy = 1;
  StepAfter(0);
  EXPECT_EQ(Ch().busy, 0);
  EXPECT_EQ(s_counts.startBus, 0);
  EXPECT_EQ(s_counts.receive, 1);
}

TEST_F(NcStepTest, ChannelStartState) {
  Ch().md.SetL(kmsd::L_jogFeedUnreferenced, 5000);
  Ch().sd.setDefaultG(0, 1);
  Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_offsetSlots + 1] = 0x80;  // slot 0 zeroed at reference
  Ch().sd.setZeroOffsets(0, 2, 77);
  app_InitChannelStates();
  EXPECT_EQ(g_linkDown, 1);
  EXPECT_EQ(Ch().busy, 1);
  EXPECT_EQ(Ch().stateBits, 0x42);
  EXPECT_EQ(Ch().feedOverride, 1000);
  EXPECT_EQ(Ch().effectiveFeed, 5000);
  EXPECT_EQ(Ch().activeG[0], 1);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 2), 0);
  EXPECT_EQ(Ch().errorColumn, 0xFFFF);
}

}  // namespace

namespace {

TEST_F(RecordTest, DifferenceLogListsChangedBytes) {
  plat_test::TempDir dir;
  ASSERT_TRUE(app_AllocFolderBlock());
  ASSERT_TRUE(app_SetFolder(g_programFolder, dir.path().c_str()));
  AmsdBlock general = *g_amsd;
  general.bytes[5] ^= 1;
  ChannelMachineData channel = Ch().md;
  channel.bytes[7000] ^= 1;
  EXPECT_EQ(msd_WriteDifferenceLog(general, channel), 0);
  EXPECT_EQ(dir.Read("_msderro.dbg"),
            "Allgemene MSD, Byte Nr.:  5\r\n\r\n\r\nKanal MSD, Kanal Nr.:  0, Byte Nr.:  7000\r\n");
}

}  // namespace

namespace {

TEST_F(RecordTest, ChannelVariablesReachTheirFields) {
  app_BuildChannelVariables();
  void* const* v = g_channelVars[0].entries;
  struct Case {
    u32 number;
    void* field;
  } const cases[] = {
      {0, Ch().machinePosition},       {16, Ch().programStack.levels[0].name},
      {30, &Ch().stateBits},           {31, &Ch().stateBits},
      {32, &Ch().stateBits},           {45, Ch().plcSignals},
      {24, &g_allEmulated},
      {72, Ch().sd.bytes + 4 * kset::L_ToolTable},
      {74, Ch().sd.bytes + 4 * (kset::L_ToolTable + kset::kToolCount)},
      {88, g_aset->bytes + 4 * aset::L_runningSeconds},
  };
  for (const Case& c : cases) EXPECT_EQ(v[c.number], c.field) << "variable " << c.number;
  for (u32 none : {37u, 58u, 59u, 60u, 65u, 66u, 67u, 68u, 69u, 84u, 89u, 255u})
    EXPECT_EQ(v[none], nullptr) << "variable " << none;
}

}  // namespace
