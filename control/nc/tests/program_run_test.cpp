// Programs run from NC start to their end through the stages of the core.
#include <cstring>
#include <fstream>

#include "control/nc/language.h"
#include "control/nc/rparam.h"
#include "control/nc/run_control.h"
#include "control/nc/tests/program_run.h"
#include "control/shell/alarms.h"

namespace {

TEST_F(ProgramRunTest, FourBlocksFromStartToEnd) {
  Select("N10 G0 X10 Y20\r\nN20 G1 X30 F200\r\nN30 Y5\r\nN40 M30\r\n");
  Run(50);
  EXPECT_EQ(frames_, (std::vector<std::string>{
                         "10 00 FA 47 01 51 00 A0 86 01 00 01 40 0D 03 00",
                         "09 00 FA 46 5E 20 4E 00 00",
                         "0A 00 FA 47 02 00 E0 93 04 00",
                         "0A 00 FA 47 03 01 50 C3 00 00",
                         "05 00 FA 70 04",  // M30 goes to the PLC with this block
                     }));
  EXPECT_EQ(plcFrames_, (std::vector<std::string>{"07 10 FA 53 4D 1E 00"}));
  ChannelRecord& ch = Ch();
  EXPECT_EQ(ch.targetPosition[0], 300000);
  EXPECT_EQ(ch.targetPosition[1], 50000);
  EXPECT_EQ(ch.activeG[ch.md.groupOfG(1)], 1);
  EXPECT_EQ(ch.activeG2[ch.md.groupOfG2(30)], 30);
  EXPECT_EQ(ch.programmedFeed, 20000);
  EXPECT_EQ(ch.programStack.levels[0].blockNumber, 40);
  EXPECT_EQ(ch.sentBlocks.count, 0);
  EXPECT_EQ(ch.alarms.count, 0);
  EXPECT_EQ(results_, std::vector<u16>(4, 0));
  EXPECT_TRUE(Ended());
}

// Under G70 an inch program's feed is in inches per minute: F10 moves as fast
// as F254 under G71 (25400 in the channel's unit), and X1 goes the inch.
TEST_F(ProgramRunTest, InchFeedIsInchesPerMinute) {
  Select("N10 G70 G90 G1 X1 F10\r\nN20 G71\r\nN30 M30\r\n");
  Run(50);
  EXPECT_EQ(Alarms(), "");
  EXPECT_EQ(Ch().programmedFeed, 25400);
  EXPECT_EQ(Ch().targetPosition[0], 254000);
}

TEST_F(ProgramRunTest, MoveBeyondATravelLimitRaises402WithItsAxis) {
  Select("N10 G0 X500\r\nN20 Y1\r\nN30 M30\r\n");  // X travel ends at 400 mm
  Run(50);
  EXPECT_EQ(frames_, (std::vector<std::string>{"05 00 FA 4E 01"}));  // the block's marker only
  EXPECT_EQ(results_, (std::vector<u16>{402}));
  ChannelRecord& ch = Ch();
  EXPECT_EQ(ch.output.stageFlags & 0x0001, 0x0001);
  EXPECT_EQ(ch.errorAxes[0], 0);
  EXPECT_EQ(ch.errorAxes[1], 255);
  EXPECT_EQ(ch.errorValues[0], 1000000);  // beyond the limit by 100 mm
  ASSERT_GE(ch.alarms.count, 1);
  EXPECT_EQ(ch.alarms.codes[0], ALARM_SYSTEM | 402);
}

// Parameter words as the reader leaves them: "X-R1" split at the R, round
// brackets removed as comments. A word left without its value stops the
// program at its block; nothing moves after it.
TEST_F(ProgramRunTest, ParameterWordsMoveToTheirValueOrStop) {
  struct Case {
    const char* block;
    const char* alarms;
    i32 x, y;
  } cases[] = {
      {"N20 R1=-20 G1 X-R1 Y10 F2000\r\nN30 G1 Y0", "", 200000, 0},
      {"N20 R1=2.5 G1 X+R1 Y+R1 F2000", "", 25000, 25000},
      {"N20 R10=2+(3*4)\r\nN30 G0 X=R10 Y5", "149 ", 300000, 300000},
      {"N20 R1=1 G0 X=(R1+1) Y5", "149 ", 300000, 300000},
      {"N20 G0 X= Y=", "149 ", 300000, 300000},
      {"N20 G0 X- Y5", "149 ", 300000, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    TearDown();
    SetUp();
    Select(std::string("N10 G90 G0 X30 Y30 Z0\r\n") + c.block + "\r\nN90 M30\r\n");
    Run(100);
    EXPECT_EQ(Alarms(), c.alarms);
    EXPECT_TRUE(*c.alarms || Ended());
    EXPECT_EQ(Ch().targetPosition[0], c.x);
    EXPECT_EQ(Ch().targetPosition[1], c.y);
  }
}

// An NC start marks the drilling cycle's modal parameters as not programmed
// and leaves every other parameter as the last program left it.
TEST_F(ProgramRunTest, AStartResetsOnlyTheCyclesParameters) {
  Select("N10 R1=12 R2=13 R250=5 R251=6\r\nN20 M30\r\n");
  Run(50);
  EXPECT_TRUE(Ended());
  Ch().stateBits &= ~0x01;  // as the link leaves the run at the end of M30's block
  Select("N10 G0 X=R1 Y=R2\r\nN20 M30\r\n");
  Run(50);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Ch().targetPosition[0], 120000);
  EXPECT_EQ(Ch().targetPosition[1], 130000);
  for (u32 n : {250u, 251u}) EXPECT_EQ(par_GetParam(0, n), 9999.0) << "R" << n;
}

TEST_F(ProgramRunTest, WithoutMarkersTheQueuesStopAtTheirLimits) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "G1 X" + std::to_string(i) + " F100\r\n";
  Select(text + "M30\r\n");
  Run(50, false);
  ChannelRecord& ch = Ch();
  EXPECT_EQ(ch.sentBlocks.count, 5);
  EXPECT_EQ(ch.outputQueue.count, 5);
  EXPECT_EQ(ch.prepareQueue.count, 5);
  EXPECT_EQ(frames_.size(), 6u);  // the first block's feed, then one move per block
  EXPECT_EQ(ch.alarms.count, 0);
}

// In graphic simulation nothing goes to the axis controller: each step
// applies one moving block, and the step after M30 resets the channel.
TEST_F(ProgramRunTest, GraphicSimulationStepsWithoutFramesAndResetsAtM30) {
  Select("N10 G0 X10 Y20\r\nN20 G1 X30 F200\r\nN30 Y5\r\nN40 M30\r\n");
  const u8 start[] = {1, 0x10};
  nc_HandleSimulationCommand(start, sizeof start);
  ChannelRecord& ch = Ch();
  ASSERT_TRUE(ch.statusFlags & 0x1000);
  ch.stateBits |= 0x04;
  prg_StartProgram();
  std::vector<int> steps;
  std::vector<i32> drawnX;
  for (int i = 0; i < 50 && (ch.stateBits & 0x01); ++i) {
    nc_RunChannelPipelines();
    if (int r = nc_RunSimulationStep(0)) {
      steps.push_back(r);
      drawnX.push_back(ch.graphicsData.currentPoint[0]);
    }
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(drawnX, (std::vector<i32>{100000, 300000, 300000}));
  EXPECT_EQ(util_RingPeek(g_acBlockQueue[0], nullptr), 0);
  EXPECT_EQ(ch.sentBlocks.count, 0);
  EXPECT_EQ(ch.stateBits & 0x03, 0x02);  // reset state after M30
  EXPECT_EQ(ch.alarms.count, 0);
}

// A long program in graphic simulation: every moving block is stepped and
// drawn once, in order, arcs and lines alike, and the run ends in reset
// state at M30 with nothing sent to the machine.
TEST_F(ProgramRunTest, GraphicSimulationOfTenThousandBlocksRunsToItsEnd) {
  constexpr int kBlocks = 10000;
  std::string text = "N1 G17 G90 G0 X10 Y50 Z0 F2000\r\n";
  std::vector<i32> expectedX = {100000};
  for (int i = 2; i < kBlocks; ++i) {
    const int x = i % 2 ? 10 : 30;
    if (i % 3 == 0) {
      text += "N" + std::to_string(i) + " G2 X" + std::to_string(x) + " Y50 I" + (x == 30 ? "10" : "-10") + " J0\r\n";
    } else {
      text += "N" + std::to_string(i) + " G1 X" + std::to_string(x) + " Y50 Z-" + std::to_string(i % 7) + "\r\n";
    }
    expectedX.push_back(x * 10000);
  }
  Select(text + "N10000 M30\r\n");
  const u8 start[] = {1, 0x10};
  nc_HandleSimulationCommand(start, sizeof start);
  ChannelRecord& ch = Ch();
  prg_StartProgram();
  std::vector<i32> drawnX;
  int ticks = 0;
  for (; ticks < 10 * kBlocks && (ch.stateBits & 0x01); ++ticks) {
    nc_RunChannelPipelines();
    if (nc_RunSimulationStep(0) == 1) drawnX.push_back(ch.graphicsData.currentPoint[0]);
  }
  EXPECT_EQ(drawnX, expectedX);
  EXPECT_EQ(ch.stateBits & 0x03, 0x02) << "reset state after M30, " << ticks << " ticks";
  EXPECT_EQ(ch.alarms.count, 0);
  EXPECT_EQ(util_RingPeek(g_acBlockQueue[0], nullptr), 0);
  EXPECT_EQ(ch.sentBlocks.count, 0);
}

// With real output the blocks go to the machine and are applied as the
// axis controller reaches them; the plot takes them from the channel's queue,
// which keeps the newest moves in order when the screen falls behind.
TEST_F(ProgramRunTest, UnderRealOutputTheAppliedMovesWaitForThePlot) {
  constexpr int kMoves = 40;
  std::string text;
  for (int i = 1; i <= kMoves; ++i) text += "G1 X" + std::to_string(i) + " F1000\r\nM8\r\n";
  Select(text + "M30\r\n");
  const u8 start[] = {1, 0x01};
  nc_HandleSimulationCommand(start, sizeof start);
  Run(500);
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(frames_.empty());  // the machine got the blocks
  std::vector<i32> plotted;
  for (PlottedMove m; nc_TakePlottedMove(0, &m);) {
    EXPECT_EQ(m.gd.movedAxes, 0x01);
    EXPECT_EQ(m.gd.currentPoint[0] - m.gd.previousPoint[0], 10000);
    EXPECT_EQ(m.planeAxes[0], Ch().planeAxes[0]);  // arcs are plotted by the block's plane
    EXPECT_EQ(m.planeAxes[1], Ch().planeAxes[1]);
    plotted.push_back(m.gd.currentPoint[0]);
  }
  std::vector<i32> newest;
  for (int i = kMoves - i32(PlotQueue::kSize) + 1; i <= kMoves; ++i) newest.push_back(i * 10000);
  EXPECT_EQ(plotted, newest);

  // A simulation without real output is stepped by the plot itself.
  const u8 end[] = {0}, simulate[] = {1, 0x00};
  nc_HandleSimulationCommand(end, sizeof end);
  nc_HandleSimulationCommand(simulate, sizeof simulate);
  Select("G1 X5 F1000\r\nM30\r\n");
  Ch().stateBits |= 0x04;
  prg_StartProgram();
  for (int i = 0; i < 20; ++i) nc_RunChannelPipelines();
  ASSERT_EQ(nc_RunSimulationStep(0), 1);
  PlottedMove m;
  EXPECT_FALSE(nc_TakePlottedMove(0, &m));
}

// The reset after M30 reselects the loaded program by its own name.
TEST_F(ProgramRunTest, ReselectingTheLoadedProgramByItsOwnNameRewindsIt) {
  Select("N10 G0 X10\r\nN20 M30\r\n");
  Run(50);
  EXPECT_TRUE(Ended());
  ChannelRecord& ch = Ch();
  ch.stateBits = u8((ch.stateBits & ~0x01) | 0x02);  // the end of M30's block, which this fake link leaves out
  const char* own = ch.programStack.levels[0].name;
  EXPECT_EQ(prg_SelectProgram(0, own, u16(std::strlen(own))), 0);
  EXPECT_STREQ(ch.programStack.levels[0].name, "MAIN");
  EXPECT_EQ(ch.programStack.levels[0].blockNumber, 10);
  EXPECT_EQ(ch.alarms.count, 0);
}

TEST_F(ProgramRunTest, SimulationStartNeedsTheResetState) {
  ChannelRecord& ch = Ch();
  ch.stateBits = 0x81;  // running
  const u8 start[] = {1, 0x10};
  nc_HandleSimulationCommand(start, sizeof start);
  EXPECT_FALSE(ch.statusFlags & 0x1000);
  EXPECT_TRUE(ch.updateBits[192 / 16] & (1u << (192 % 16)));
  ch.stateBits = 0x82;
  nc_HandleSimulationCommand(start, sizeof start);
  EXPECT_TRUE(ch.statusFlags & 0x1000);
  EXPECT_EQ(ch.simFlags, 0x10);
  const u8 end[] = {0};
  nc_HandleSimulationCommand(end, sizeof end);
  EXPECT_FALSE(ch.statusFlags & 0x1000);
}

TEST_F(ProgramRunTest, SimulationHaltsAtM0OnlyWhenAsked) {
  for (u8 mode : {0x10, 0x90}) {
    if (mode != 0x10) TearDown(), SetUp();
    Select("G0 X1\r\nM0\r\nX2\r\nM30\r\n");
    const u8 start[] = {1, mode};
    nc_HandleSimulationCommand(start, sizeof start);
    ChannelRecord& ch = Ch();
    ch.stateBits |= 0x04;
    prg_StartProgram();
    int steps = 0;
    for (int i = 0; i < 50 && (ch.stateBits & 0x01) && !(ch.stateBits & 0x08); ++i) {
      nc_RunChannelPipelines();
      steps += nc_RunSimulationStep(0);
    }
    if (mode & 0x80) {
      EXPECT_EQ(ch.stateBits & 0x08, 0x08);
      EXPECT_EQ(ch.controlFlags & 0x02, 0x02);
      EXPECT_EQ(steps, 1);
    } else {
      EXPECT_EQ(ch.stateBits & 0x03, 0x02);
      EXPECT_EQ(steps, 2);
    }
  }
}

// NC start on a stopped run: what the resume leaves for the machine link.
TEST_F(ProgramRunTest, ResumeOnTheMachine) {
  struct Case {
    const char* name;
    u16 statusFlags, runFlags, controlFlags;
    u8 dialect3;
    u16 runAfter, controlAfter, readerAfter;
  };
  const Case cases[] = {
      {"inside a block the start marker is awaited again", 0, 0x04, 0, 0, 0x28, 0, 0x01},
      {"outside a block nothing is awaited", 0, 0, 0, 0, 0x20, 0, 0x01},
      {"a block-end stop is released", 0, 0x104, 0x01, 0, 0x20, 0, 0x01},
      {"single-step decoding reads on after a block-end stop", 0x40, 0x100, 0x01, 0, 0x20, 0, 0},
      {"an M0 stop keeps the reader halted", 0, 0, 0x02, 0, 0x20, 0, 0x01},
      {"an M0 stop lets the reader on when the dialect says so", 0, 0, 0x02, 0x01, 0x20, 0, 0},
      {"graphic simulation in single block pauses after the next block", 0x1080, 0x100, 0x03, 0, 0x80, 0, 0x01},
  };
  u8 m0Group = nc_GroupOfM(0, 0);
  ASSERT_LT(m0Group, kGroupCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Select("G0 X1\r\nM30\r\n");
    Run(1, false);
    ChannelRecord& ch = Ch();
    ch.stateBits |= 0x08;
    ch.statusFlags |= c.statusFlags;
    ch.runFlags = c.runFlags;
    ch.controlFlags = c.controlFlags;
    ch.reader.readerFlags = 0x01;
    ch.activeG2[m0Group] = 0;
    ch.md.SetB(kmsd::B_dialectOptions + 3, c.dialect3);
    g_acSentBlockFrames[0] = 3;
    prg_StartProgram();
    EXPECT_EQ(ch.stateBits & 0x09, 0x01);
    EXPECT_EQ(ch.runFlags, c.runAfter);
    EXPECT_EQ(ch.controlFlags & 0x03, c.controlAfter);
    EXPECT_EQ(ch.reader.readerFlags & 0x01, c.readerAfter);
    bool simulation = c.statusFlags & 0x1000;
    EXPECT_EQ(g_acSentBlockFrames[0], simulation ? 3 : 0);
    EXPECT_EQ(ch.activeG2[m0Group], (c.controlFlags & 0x02) && !simulation ? 255 : 0);
  }
}

// A start after an interrupted run: nothing of the last run's marker,
// executor or sent-frame state may reach the new one.
TEST_F(ProgramRunTest, StartForgetsWhatTheLastRunLeft) {
  Select("G0 X1\r\nM30\r\n");
  ChannelRecord& ch = Ch();
  ch.markerState[0] = 1;
  ch.markerState[1] = 2;
  ch.execFlags = 0x10;
  ch.blockSeq = 77;
  g_acSentBlockFrames[0] = 4;
  ch.stateBits |= 0x04;
  prg_StartProgram();
  EXPECT_EQ(ch.markerState[0], 0);
  EXPECT_EQ(ch.markerState[1], 0);
  EXPECT_EQ(ch.execFlags, 0);
  EXPECT_EQ(ch.blockSeq, 1);
  EXPECT_EQ(g_acSentBlockFrames[0], 0);
}

}  // namespace
