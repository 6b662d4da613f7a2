// The control core on the sample machines with every module emulated: bus
// start, machine data, PLC start-up, reference run, automatic mode and each
// sample program run to its end, driven through the NC step with a fake
// clock and commands in the command queue. Each program ends at known
// machine positions; what the emulated PLC and axis controller received on
// the way (M codes, tool numbers, spindle speeds and modes) is watched after
// every step.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/link/emu_axis.h"
#include "control/link/emu_plc.h"
#include "control/link/tests/link_fixture.h"
#include "control/nc/block_record.h"
#include "control/nc/nc_seams.h"
#include "control/shell/tests/data_test_env.h"

namespace {

constexpr u8 kPc = 250;
constexpr u32 kStepMs = 10;
constexpr i32 kMm = 10000;

// What the modules saw while a program ran.
struct Seen {
  std::set<int> mCodes;     // active in any M group of the PLC at some step
  std::set<int> tools;      // the PLC's tool number
  std::set<i32> speeds;     // the axis controller's programmed speed (1/10 per min)
  std::set<int> speedTypes; // 96 constant surface speed, other direct
  std::set<int> spindle;    // 3, 4 or 5
  std::set<int> feedTypes;  // 94 per minute, other per revolution
  std::vector<std::vector<i32>> targets;  // the axis controller's targets X Y Z, in order
};

class EndToEndTest : public DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    Start("SAMPLE");
  }
  void Start(const std::string& system) {
    const char* bin = std::getenv("KMX_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string sample = std::string(bin) + "/" + system + "/";
    SetFolders(sample + "MACHINE/", Dir("set"), Dir("mach"));
    ASSERT_TRUE(app_SetFolder(g_programDir, (sample + "PROGRAMS/").c_str()));
    alm_ResetForTest();
    util_RingResetAll();
    link_ResetBusForTest();
    link_ResetDispatcherForTest();
    link_ResetPumpForTest();
    emu_FreeModules();
    app_ResetNcStepForTest();
    clock.install();
    app_InitNcMainLoop();
    started = true;
    ASSERT_EQ(g_msdFatalError.textNumber, 0) << g_msdFatalError.context;
  }
  void TearDown() override {
    if (started) app_ExitNcMainLoop();
    app_ResetNcStepForTest();
    link_ResetBusForTest();
    DataFilesTest::TearDown();
  }

  static void Post(u16 code, Bytes data = {}) {
    Bytes e = {kPc, static_cast<u8>(code), static_cast<u8>(code >> 8)};
    e.insert(e.end(), data.begin(), data.end());
    ASSERT_TRUE(util_RingPut(g_cmdQueue, e.data(), static_cast<u16>(e.size())));
  }
  void Watch() {
    const EmuPlcState* plc = g_emuPlc[0];
    const EmuAcState* ac = g_emuAc[0];
    if (!plc || !ac) return;
    for (u8 m : plc->activeM)
      if (m != 255) seen.mCodes.insert(m);
    seen.tools.insert(plc->toolNumber);
    seen.speeds.insert(ac->programmedSpeed);
    seen.speedTypes.insert(ac->speedType);
    seen.spindle.insert(ac->spindleState);
    seen.feedTypes.insert(ac->feedType);
    std::vector<i32> target(ac->target, ac->target + 3);
    if (seen.targets.empty() || seen.targets.back() != target) seen.targets.push_back(target);
  }
  // Runs NC steps until `done` holds; false after `ms` milliseconds.
  template <typename Done>
  bool RunUntil(Done done, u32 ms) {
    for (u32 t = 0; t < ms; t += kStepMs) {
      clock.advance(kStepMs);
      app_RunNcStep();
      Watch();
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

  // Bus start, reference run of every axis, automatic mode.
  void MakeReady() {
    Run(1000);
    ASSERT_TRUE(g_linkFlags & LINK_BUS_READY);
    ASSERT_NE(g_emuAc[0], nullptr);
    EXPECT_EQ(g_emuAc[0]->rapidFeeds[0], Ch().md.rapidFeed(0));  // frame 'Q' of the machine data
    ASSERT_TRUE(g_emuPlc[0]->flags & emuplc::STARTED);
    EXPECT_EQ(Ch().busy, 0);
    const u8 axes = Ch().md.axisMask() & 0x0F;
    Post(555, {axes});
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x04) != 0; }, 20000)) << "reference run";
    EXPECT_EQ(Ch().statusFlags & axes, axes);
    Run(500);  // the PLC asks for manual mode once the axes are referenced
    EXPECT_EQ(Ch().stateBits & 0xC0, 0x40);
    Post(550, {32});
    Run(500);
    ASSERT_TRUE(Ch().stateBits & 0x80) << std::hex << int(Ch().stateBits);
  }
  void Select(const char* name) {
    Bytes select = {0, 0, 0, 0};
    select.insert(select.end(), name, name + std::strlen(name));
    Post(561, select);
    Run(200);
    ASSERT_TRUE(Ch().statusFlags & 0x10) << "program selected";
  }
  // Selects and starts the program and runs it to its end.
  void RunProgram(const char* name) {
    Select(name);
    Post(567);
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x01) != 0; }, 2000)) << "program started";
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x03) == 0x02 || Ch().alarms.count; }, 120000))
        << "program end";
    Run(2000);
  }

  plat::FakeClock clock;
  bool started = false;
  Seen seen;
};

// One sample program: where it leaves the axes (machine coordinates, axes
// 0-2) and what the modules must have received.
struct SampleRun {
  const char* system;
  const char* program;
  i32 end[3];
  std::set<int> mCodes;
  std::set<int> tools;
  std::set<i32> speeds;
  std::set<int> speedTypes;
  std::set<int> spindle;
  std::set<int> feedTypes;
};

const SampleRun kRuns[] = {
    {"SAMPLE", "DEMO1", {15 * kMm, 20 * kMm, -5 * kMm}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "MOVES", {30 * kMm, 25 * kMm, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "DWELL", {5 * kMm, 5 * kMm, -1 * kMm}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "SUBPROG", {25 * kMm, 0, 0}, {17, 30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "OFFSETS", {35 * kMm, 10 * kMm, -150 * kMm}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "TOOLS", {270 * kMm, 50 * kMm, -250 * kMm}, {6, 30}, {1, 2, 3}, {}, {}, {}, {}},
    {"SAMPLE", "POLAR", {50 * kMm, 20 * kMm, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "SCALEROT", {0, 10 * kMm, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "FEEDREV", {30 * kMm, 0, 0}, {3, 5, 30}, {}, {10000}, {}, {3, 5}, {94, 95}},
    {"SAMPLE", "ARCS", {40 * kMm, 30 * kMm, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "WORKAREA", {50 * kMm, 50 * kMm, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE", "CONTOUR1", {0, 0, 0}, {3, 5, 30}, {}, {20000}, {}, {3, 5}, {}},
    {"SAMPLE", "DRILL", {290 * kMm, 60 * kMm, -80 * kMm}, {6, 17, 30}, {4}, {}, {}, {}, {}},
    {"SAMPLE", "BOLTS", {310 * kMm, 726795, -80 * kMm}, {6, 30}, {4}, {}, {}, {}, {}},
    {"SAMPLE", "TOOLRAD", {240 * kMm, 40 * kMm, -100 * kMm}, {6, 30}, {1}, {}, {}, {}, {}},
    {"SAMPLE", "MACRO", {70 * kMm, 0, 0}, {30}, {}, {}, {}, {}, {}},
    {"SAMPLE_LATHE", "TURN1", {65 * kMm, -138 * kMm, 0}, {3, 8, 9, 20, 21, 30}, {1}, {12000}, {97}, {3}, {95}},
    {"SAMPLE_LATHE", "CSS", {70 * kMm, -135 * kMm, 0}, {3, 30}, {1}, {3000000, 10000}, {96, 97}, {3}, {95}},
    {"SAMPLE_LATHE", "CONTOUR", {67 * kMm, -140 * kMm, 0}, {3, 30}, {2}, {15000}, {97}, {3}, {95}},
    {"SAMPLE_LATHE", "MACRO", {75 * kMm, -135 * kMm, 0}, {3, 30}, {1}, {12000}, {97}, {3}, {95}},
    {"SAMPLE_LATHE", "THREAD", {57 * kMm, -140 * kMm, 0}, {3, 30}, {3}, {8000}, {97}, {3}, {}},
};

// Every expected value must have been seen (more may have been).
void ExpectSeen(const char* what, const std::set<int>& expected, const std::set<int>& seen) {
  for (int v : expected) EXPECT_TRUE(seen.count(v)) << what << " " << v << " never reached the module";
}

TEST_F(EndToEndTest, SampleProgramsRunOnTheirMachines) {
  for (const SampleRun& r : kRuns) {
    SCOPED_TRACE(std::string(r.system) + " " + r.program);
    TearDown();
    DataFilesTest::SetUp();
    started = false;
    seen = {};
    Start(r.system);
    MakeReady();
    const u32 partsBefore = PartCounter();
    RunProgram(r.program);
    EXPECT_EQ(Ch().alarms.count, 0) << std::hex << Ch().alarms.codes[0];
    for (u32 a = 0; a < 3; ++a) EXPECT_EQ(Ch().machinePosition[a], r.end[a]) << "axis " << a;
    EXPECT_EQ(Ch().stateBits & 0x03, 0x02);
    EXPECT_TRUE(Ch().statusFlags & 0x10);
    EXPECT_STREQ(Ch().programStack.levels[0].name, r.program);
    EXPECT_EQ(PartCounter(), partsBefore + 1);
    ExpectSeen("M", r.mCodes, seen.mCodes);
    ExpectSeen("T", r.tools, seen.tools);
    ExpectSeen("speed type", r.speedTypes, seen.speedTypes);
    ExpectSeen("spindle", r.spindle, seen.spindle);
    ExpectSeen("feed type", r.feedTypes, seen.feedTypes);
    for (i32 s : r.speeds) EXPECT_TRUE(seen.speeds.count(s)) << "speed " << s << " never reached the axis controller";
  }
}

// TOOLRAD mills round a 40 mm square with two rounded corners, G41 with the
// 10 mm end mill D1 in the fixture offset G55 (X250 Y50 Z-250) and its length
// 100 along Z: the axis controller gets the tool path 5 mm outside, the
// corner arcs round the two sharp corners and the rounded corners on R15.
TEST_F(EndToEndTest, CompensatedContourReachesTheAxisControllerOnTheOffsetPath) {
  MakeReady();
  seen = {};
  RunProgram("TOOLRAD");
  EXPECT_EQ(Ch().alarms.count, 0) << std::hex << Ch().alarms.codes[0];
  auto at = [](i32 x, i32 y, i32 z) { return std::vector<i32>{x * kMm, y * kMm, z * kMm}; };
  const std::vector<std::vector<i32>> path = {
      at(240, 40, -200),  // N10 without the tool length
      at(240, 40, -155),  // N30 D1 Z-5
      at(245, 50, -155),  // N40 start-up onto the offset of the wall X0
      at(245, 80, -155),  // N50 straight on into the arc
      at(260, 95, -155),  // N60 the arc about (10, 30) on R15
      at(290, 95, -155),  // N70 to the sharp corner (40, 40)
      at(295, 90, -155),  //     the corner arc about it
      at(295, 60, -155),  // N80 straight on into the arc
      at(280, 45, -155),  // N90 the arc about (30, 10) on R15
      at(250, 45, -155),  // N100 ends on its own offset before G40
      at(240, 40, -155),  // N110 G40 off the contour
      at(240, 40, -100),  // N120 Z50 with the tool length
  };
  ASSERT_GE(seen.targets.size(), path.size());
  EXPECT_EQ(std::vector<std::vector<i32>>(seen.targets.end() - static_cast<long>(path.size()), seen.targets.end()),
            path);
}

// A program written into the project folder, run on the sample mill made ready.
class WrittenProgramTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    ASSERT_TRUE(app_SetFolder(g_programDir, Dir("proj").c_str()));
    MakeReady();
  }
  void Start(const std::string& text) {
    WriteFile(Dir("proj") + "RUN", text);
    Select("RUN");
    Post(567);
    ASSERT_TRUE(RunUntil([] { return (Ch().stateBits & 0x01) != 0; }, 2000)) << "program started";
  }
  static bool Ended() { return (Ch().stateBits & 0x03) == 0x02; }
  std::string AlarmsText() const {
    std::string s;
    for (u32 i = 0; i < Ch().alarms.count; ++i) s += std::to_string(Ch().alarms.codes[i] & 0x0FFF) + " ";
    return s;
  }
};

// NC stop (501) in the middle of a move, then NC start (567) again: the kept
// frames are replayed and the run goes on from where the axes stood.
class StopResumeTest : public WrittenProgramTest {
 protected:
  // False when the channel did not stop, or did not run on, in time.
  bool StopAndResume(u32 pauseMs) {
    Post(501);
    if (!RunUntil([] { return (Ch().stateBits & 0x08) != 0; }, 2000)) return false;
    Run(pauseMs);
    Post(567);
    return RunUntil([] { return (Ch().stateBits & 0x08) == 0; }, 2000);
  }
};

TEST_F(StopResumeTest, SlowBlockStoppedTwiceEndsAtItsTarget) {
  Start("N10 G1 X40 Y10 F300\r\nN20 M30\r\n");
  Run(2000);
  ASSERT_FALSE(Ended()) << AlarmsText();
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
    for (int stops = 0; !Ended(); ++stops) {
      ASSERT_LT(stops, 200) << "the program does not end";
      u32 runMs = 20 + random() % 600;
      if (RunUntil(Ended, runMs)) break;
      ASSERT_TRUE(StopAndResume(10 + random() % 200)) << AlarmsText();
    }
    EXPECT_EQ(Ch().machinePosition[0], 220000);
    EXPECT_EQ(Ch().machinePosition[1], 0);
    ASSERT_EQ(Ch().alarms.count, 0) << AlarmsText();
  }
}

// Arcs, chamfers and roundings through the whole core: translator, contour
// stage, preparation and output stage, the emulated axis controller and the
// block executor. Each program must end where it says, without alarm, with
// every motion block sent as shown: its motion code, end point, and for an
// arc the centre and radius in machine coordinates.
struct ContourRun {
  const char* name;
  const char* program;
  i32 end[3];  // machine position at the end, internal units
  std::vector<std::string> moves;
};
void PrintTo(const ContourRun& r, std::ostream* os) { *os << r.name; }

// A motion block as sent: "G2 X300000 Y100000 CX200000 CY100000 R100000";
// `motion` is the modal motion code, which the block's G codes update.
std::string MoveText(const u8* list, std::string& motion) {
  std::string rest;
  for (const u8* r = list; !brec_IsEnd(r); r = brec_Next(r)) {
    u8 t = r[1];
    if (t == BREC_GCODES)
      for (u32 k = 0; k < r[2]; ++k)
        if (r[3 + k] <= 3) motion = "G" + std::to_string(r[3 + k]);
    if (t < 3) rest += std::string(" ") + "XYZ"[t] + std::to_string(plat::GetI32(r + 2));
    if (t >= BREC_AXIS_LEAD && t < BREC_AXIS_LEAD + 3)
      rest += std::string(" C") + "XYZ"[t - BREC_AXIS_LEAD] + std::to_string(plat::GetI32(r + 2));
    if (t == BREC_ARC_RADIUS) rest += " R" + std::to_string(plat::GetI32(r + 2));
  }
  return rest.empty() ? "" : motion + rest;
}

class MovesTest : public WrittenProgramTest {
 protected:
  // Runs to the program end, keeping the motion blocks in the order sent.
  std::vector<std::string> RunAndCollectMoves(const std::string& text) {
    Start(text);
    std::vector<std::string> moves;
    std::set<u8> sent;
    std::string motion = "G0";  // in force after the reset
    for (u32 t = 0; t < 60000 && !Ended(); t += kStepMs) {
      clock.advance(kStepMs);
      app_RunNcStep();
      for (SentBlockNode* n = Ch().sentBlocks.head; n; n = n->next) {
        if (!sent.insert(n->blockSeq).second) continue;
        std::string m = MoveText(n->list, motion);
        if (!m.empty()) moves.push_back(m);
      }
    }
    EXPECT_TRUE(Ended()) << AlarmsText();
    return moves;
  }
};

class ContourEndToEnd : public MovesTest, public ::testing::WithParamInterface<ContourRun> {};

// Programs start with a rapid move to their first point (a block of its own).
const ContourRun kContourRuns[] = {
    {"G17_clockwise_arc_by_centre", "G0 X10 Y10 Z-5\nG2 X30 Y10 I10 J0 F2000\nM30\n",
     {300000, 100000, -50000},
     {"G0 X100000 Y100000 Z-50000", "G2 X300000 Y100000 CX200000 CY100000 R100000"}},
    {"G17_counter_clockwise_arc_by_centre", "G0 X10 Y10 Z-5\nG3 X30 Y10 I10 J0 F2000\nM30\n",
     {300000, 100000, -50000},
     {"G0 X100000 Y100000 Z-50000", "G3 X300000 Y100000 CX200000 CY100000 R100000"}},
    {"G18_clockwise_arc_by_centre", "G0 X10 Y10 Z-20\nG18 G2 X30 Z-20 I10 K0 F2000\nM30\n",
     {300000, 100000, -200000},
     {"G0 X100000 Y100000 Z-200000", "G2 X300000 Z-200000 CZ-200000 CX200000 R100000"}},
    {"G18_counter_clockwise_arc_by_centre", "G0 X10 Y10 Z-20\nG18 G3 X10 Z-40 I0 K-10 F2000\nM30\n",
     {100000, 100000, -400000},
     {"G0 X100000 Y100000 Z-200000", "G3 X100000 Z-400000 CZ-300000 CX100000 R100000"}},
    {"G19_clockwise_arc_by_centre", "G0 X10 Y10 Z-20\nG19 G2 Y30 Z-20 J10 K0 F2000\nM30\n",
     {100000, 300000, -200000},
     {"G0 X100000 Y100000 Z-200000", "G2 Y300000 Z-200000 CY200000 CZ-200000 R100000"}},
    {"G19_counter_clockwise_arc_by_centre", "G0 X10 Y10 Z-20\nG19 G3 Y10 Z-40 J0 K-10 F2000\nM30\n",
     {100000, 100000, -400000},
     {"G0 X100000 Y100000 Z-200000", "G3 Y100000 Z-400000 CY100000 CZ-300000 R100000"}},
    {"clockwise_arc_by_positive_radius", "G0 X10 Y50 Z-5\nG2 X40 Y50 R25 F2000\nM30\n",
     {400000, 500000, -50000},
     {"G0 X100000 Y500000 Z-50000", "G2 X400000 Y500000 CX250000 CY300000 R250000"}},
    {"counter_clockwise_arc_by_negative_radius", "G0 X10 Y50 Z-5\nG3 X40 Y50 R-25 F2000\nM30\n",
     {400000, 500000, -50000},
     {"G0 X100000 Y500000 Z-50000", "G3 X400000 Y500000 CX250000 CY300000 R250000"}},
    {"full_circle", "G0 X10 Y50 Z-5\nG2 X10 Y50 I15 J0 F2000\nM30\n",
     {100000, 500000, -50000},
     {"G0 X100000 Y500000 Z-50000", "G2 X100000 Y500000 CX250000 CY500000 R150000"}},
    {"chamfer_and_rounding_between_lines",
     "G0 X10 Y10 Z-5\nG1 X50 Y10 CL=5 F2000\nX50 Y40 CR=8\nX10 Y40\nM30\n",
     {100000, 400000, -50000},
     {"G0 X100000 Y100000 Z-50000", "G1 X450000 Y100000", "G1 X500000 Y150000", "G1 X500000 Y320000",
      "G3 X420000 Y400000 CX420000 CY320000 R80000", "G1 X100000 Y400000"}},
    // G55 shifts by (250, 50, -250) mm, tool 1 is 100 mm long with a 5 mm radius.
    {"radius_compensation_G41_outside_a_square",
     "G55 G0 X-10 Y-10 Z50\nT1 M6\nD1 Z-5\nG41 G1 X0 Y0 F2000\nY40\nX40\nY0\nX0\nG40 G0 X-10 Y-10\nM30\n",
     {2400000, 400000, -1550000},
     {"G0 X2400000 Y400000 Z-2000000", "G0 Z-1550000", "G1 X2450000 Y500000", "G1 X2450000 Y900000",
      "G2 X2500000 Y950000 CX2500000 CY900000 R50000", "G1 X2900000 Y950000",
      "G2 X2950000 Y900000 CX2900000 CY900000 R50000", "G1 X2950000 Y500000",
      "G2 X2900000 Y450000 CX2900000 CY500000 R50000", "G1 X2500000 Y450000", "G0 X2400000 Y400000"}},
};

TEST_P(ContourEndToEnd, RunsToItsEndPoint) {
  const ContourRun& run = GetParam();
  std::vector<std::string> moves = RunAndCollectMoves(run.program);
  EXPECT_EQ(moves, run.moves);
  EXPECT_EQ(std::vector<i32>(Ch().machinePosition, Ch().machinePosition + 3),
            std::vector<i32>(run.end, run.end + 3));
  EXPECT_EQ(Ch().alarms.count, 0) << AlarmsText();
}

// R parameters compute a bolt-hole circle: six holes of radius 20 around
// (50, 40); a counter jumps back (a negative block number searches
// backward) until every hole was visited.
TEST_F(MovesTest, BoltHoleCircleVisitsEveryComputedHole) {
  std::vector<std::string> moves = RunAndCollectMoves(
      "N10 R1=0 R2=6 R3=20 G0 X0 Y0 Z-5\r\n"
      "N20 R10=R1*360/R2\r\n"
      "N30 @631 R11 R10 @630 R12 R10\r\n"
      "N40 R11=R11*R3+50 R12=R12*R3+40\r\n"
      "N50 G1 X=R11 Y=R12 F2000\r\n"
      "N60 R1=R1+1\r\n"
      "N70 @124 R1 R2 K-20\r\n"
      "N80 M30\r\n");
  std::vector<std::string> expected = {"G0 X0 Y0 Z-50000"};
  for (int i = 0; i < 6; ++i) {
    f64 a = i * 60 * M_PI / 180;
    expected.push_back("G1 X" + std::to_string(std::lround((50 + 20 * std::cos(a)) * 10000)) + " Y" +
                       std::to_string(std::lround((40 + 20 * std::sin(a)) * 10000)));
  }
  EXPECT_EQ(moves, expected);
  EXPECT_EQ(Ch().alarms.count, 0) << AlarmsText();
}

// A division by zero is the error of its own block: the blocks before it
// ran, none after it.
TEST_F(MovesTest, DivisionByZeroStopsAtItsBlock) {
  Start("N10 G1 X10 Y5 F2000\r\nN20 R1=5 R2=R1/0\r\nN30 X20\r\nN40 M30\r\n");
  ASSERT_TRUE(RunUntil([] { return Ch().alarms.count != 0; }, 30000)) << "no alarm";
  EXPECT_EQ(AlarmsText(), "149 ");
  RunUntil(Ended, 5000);
  EXPECT_EQ(Ch().machinePosition[0], 100000);
  EXPECT_EQ(Ch().machinePosition[1], 50000);
}

INSTANTIATE_TEST_SUITE_P(Sample, ContourEndToEnd, ::testing::ValuesIn(kContourRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
