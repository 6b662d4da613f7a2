#include "control/link/tests/link_fixture.h"
#include <cmath>

namespace {

class EmuAxisTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    Configure();
  }
  // The machine's axes, limits, override and feed, at tick 1000.
  void Configure() {
    const u8 letters[] = {'X', 'Y', 'Z', 255};
    for (u32 a = 0; a < 4; ++a) {
      SetMdByte(kmsd::B_axisLetters + a, letters[a]);
      SetMdByte(kmsd::B_acAxisLetters + a, letters[a]);
    }
    g_cycleTick = 1000;
    Send('I', {'I'});
    // Both limit sets, each starting with X, as the link sends them.
    Bytes upper = Cat({{0}, I32(1000000), {1}, I32(1000000), {2}, I32(1000000)});
    Bytes lower = Cat({{0}, I32(-1000000), {1}, I32(-1000000), {2}, I32(-1000000)});
    Send('V', Cat({upper, upper}));
    Send('W', Cat({lower, lower}));
    Send('O', {0xE8, 0x03});  // 100 %
    Send('F', Cat({{94}, I32(1200)}));
    Deliver();
    Replies();
  }
  static void Send(u8 letter, const Bytes& data = {}) {
    Bytes f = PcFrame(kAc, letter, data);
    ASSERT_GT(link_SendFrame(f.data()), 0);
  }
  static void Run(u32 ms) {
    g_cycleTick += ms;
    emu_RunCycle();
  }
  // Routes the frames sent, then runs the queue 1 ms later.
  static void Deliver() {
    Run(0);
    Run(1);
  }
  static EmuAcState& Ac() { return *g_emuAc[0]; }
  static std::vector<Bytes> Of(u16 code) {
    std::vector<Bytes> out;
    for (Bytes& r : Replies())
      if (CodeOf(r) == code) out.push_back(r);
    return out;
  }
};

TEST_F(EmuAxisTest, BlockMovesIn200msStepsAtTheFeedWithOverride) {
  struct Case {
    u16 override;
    i32 target;
    std::vector<i32> steps;  // X reported after each step
  } cases[] = {
      {1000, 1000, {400, 800, 1000}},    // up: ends past the target, then snaps back
      {1000, 800, {400, 800, 800}},      // up, landing exactly: one more step
      {500, -400, {-200, -400}},         // down: ends on reaching the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Ac().position[0] = 0;
    Send('O', {static_cast<u8>(c.override), static_cast<u8>(c.override >> 8)});
    Send('G', Cat({{7, 0}, I32(c.target)}));
    Deliver();
    std::vector<Bytes> start = Replies();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start[0], ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {7}));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Run(EMU_STEP_MS);
      std::vector<Bytes> r = Replies();
      bool last = i + 1 == c.steps.size();
      EXPECT_EQ(std::count(r.begin(), r.end(), ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {0})), last ? 1 : 0);
      EXPECT_EQ(std::count(r.begin(), r.end(), ModuleFrame(kAc, MSG_AC_POSITION, Cat({{0}, I32(c.steps[i])}))), 1);
    }
    EXPECT_EQ(Ac().position[0], c.target);
    EXPECT_EQ(Ac().runState, 0);
  }
}

// The emulation freed while a block moves and allocated again, its clock
// starting again: the new controller moves the same block in the same steps,
// untouched by the freed one's pending step.
TEST_F(EmuAxisTest, MoveCutOffByFreeingTheModulesLeavesTheNextStartAlone) {
  const Bytes block = Cat({{7, 0}, I32(1000)});
  Send('G', block);
  Deliver();
  Run(EMU_STEP_MS / 2);
  ASSERT_EQ(Ac().runState, 'G');
  emu_FreeModules();
  emu_InitModules();
  Configure();
  Send('G', block);
  Deliver();
  Replies();
  std::vector<i32> steps;
  u32 markers = 0;
  for (int i = 0; i < 3; ++i) {
    Run(EMU_STEP_MS);
    steps.push_back(Ac().position[0]);
    markers += static_cast<u32>(Of(MSG_AC_BLOCK_MARKER).size());
  }
  EXPECT_EQ(steps, (std::vector<i32>{400, 800, 1000}));
  EXPECT_EQ(markers, 1u);
}

TEST_F(EmuAxisTest, FeedsBelow1000AreNotLost) {
  Send('F', Cat({{94}, I32(300)}));
  Deliver();
  EXPECT_EQ(Ac().effectiveFeed, 300);
  Send('F', Cat({{95}, I32(200)}));  // per revolution at 500 rpm: 1000
  Ac().actualSpeed = 500;
  Deliver();
  EXPECT_EQ(Ac().effectiveFeed, 1000);
}

TEST_F(EmuAxisTest, SeventhQueuedFrameIsRefusedWithError7) {
  Send('D', Cat({{1, 'X'}, I32(10000)}));
  Deliver();
  for (int i = 0; i < 6; ++i) Send('N', {static_cast<u8>(i)});
  Send('N', {6});
  Run(0);
  std::vector<Bytes> errors = Of(MSG_AC_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], ModuleFrame(kAc, MSG_AC_ERROR, {7, 0}));
  EXPECT_EQ(Ac().freeSlots, 0);
}

TEST_F(EmuAxisTest, DwellReferenceAndResetRunOnTheInjectedClock) {
  Send('D', Cat({{3, 'X'}, I32(500)}));
  Deliver();
  EXPECT_EQ(Of(MSG_AC_BLOCK_MARKER).size(), 1u);
  Run(499);
  EXPECT_TRUE(Of(MSG_AC_BLOCK_MARKER).empty());
  Run(1);
  EXPECT_EQ(Of(MSG_AC_BLOCK_MARKER), std::vector<Bytes>{ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {0})});

  Send('r', Cat({{0}, {0}, I32(100), {2}, I32(200)}));
  Send('N', {4});
  Deliver();
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(r.size(), 5u) << "both axes and the queue behind them in one run";
  EXPECT_EQ(r[0], ModuleFrame(kAc, MSG_AC_BUFFER_INC, {1}));
  EXPECT_EQ(r[1], ModuleFrame(kAc, MSG_AC_POSITION, Cat({{0}, I32(100)})));
  EXPECT_EQ(r[2], ModuleFrame(kAc, MSG_AC_POSITION, Cat({{2}, I32(200)})));
  EXPECT_EQ(r[3], ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {4}));
  EXPECT_EQ(Ac().referencedAxes, 0b101);

  Send('G', Cat({{8, 0}, I32(5000), {1}, I32(0)}));
  Deliver();
  Run(EMU_STEP_MS);
  Replies();
  Send('I', {'T'});
  Run(0);
  r = Replies();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {0}));
  EXPECT_EQ(r[1], ModuleFrame(kAc, MSG_AC_RESET_QUIT, {'T'}));
  EXPECT_EQ(r[2], ModuleFrame(kAc, MSG_AC_POSITION, Cat({{0}, I32(5000), {1}, I32(0)})));
  EXPECT_EQ(Ac().freeSlots, EMU_AC_SLOTS);
  EXPECT_EQ(g_emuEventCount, 0u);
}

TEST_F(EmuAxisTest, JogMovesEveryAxisAndStopClearsEveryDirection) {
  Send('5', {15, 1});
  Run(0);
  Run(EMU_STEP_MS);
  EXPECT_EQ(Ac().position[0], 400);
  EXPECT_EQ(Ac().position[3], 400);
  std::vector<Bytes> r = Replies();
  EXPECT_EQ(std::count(r.begin(), r.end(), ModuleFrame(kAc, MSG_AC_AXIS_DIRECTION, {0, 1, 1, 1, 2, 1, 3, 1})), 1);
  Send('5', {15, 0});
  Run(0);
  EXPECT_EQ(Ac().position[0], 400);
  EXPECT_EQ(Of(MSG_AC_AXIS_DIRECTION), std::vector<Bytes>{ModuleFrame(kAc, MSG_AC_AXIS_DIRECTION, {0, 0, 1, 0, 2, 0, 3, 0})});
  EXPECT_EQ(g_emuEventCount, 0u);
}

TEST_F(EmuAxisTest, BadBlockDataNeverLoopsAndTheBlockStillEnds) {
  Send('G', {9, 0x77, 0, 0, 0, 0, 0, 0});  // an unknown group byte
  Send('G', {10});                          // no group at all
  std::vector<Bytes> markers;
  Deliver();
  for (int i = 0; i < 3; ++i) {
    for (Bytes& r : Of(MSG_AC_BLOCK_MARKER)) markers.push_back(r);
    Run(EMU_STEP_MS);
  }
  std::vector<u8> seqs;
  for (Bytes& m : markers) seqs.push_back(m[5]);
  EXPECT_EQ(seqs, (std::vector<u8>{9, 0, 10, 0}));
  EXPECT_EQ(Ac().runState, 0);
}

}  // namespace

namespace {

TEST_F(EmuAxisTest, LimitFramesFillTheSecondSetFirstAndClampActiveAxes) {
  Send('V', Cat({{0}, I32(11), {2}, I32(12), {0}, I32(21), {2}, I32(22)}));
  Deliver();
  EXPECT_EQ(Ac().limitSet, 0);
  EXPECT_EQ(Ac().upperLimits[1][0], 11);
  EXPECT_EQ(Ac().upperLimits[1][2], 12);
  EXPECT_EQ(Ac().upperLimits[0][0], 21);
  EXPECT_EQ(Ac().upperLimits[0][2], 22);
  Replies();
  Send('G', Cat({{5, 0}, I32(1000)}));
  Deliver();
  Run(EMU_STEP_MS);
  EXPECT_EQ(Ac().position[0], 21);
  std::vector<Bytes> errors = Of(MSG_AC_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], ModuleFrame(kAc, MSG_AC_ERROR, {'X' - 87, 0}));
}

// Arcs move along the circle at the feed: G2 X4000 Y0 about X2000 Y0 from the
// origin passes X2000 Y2000, G3 passes X2000 Y-2000, equal ends make a full
// circle; in the ZX plane the frame's axis order gives the sense of turning.
TEST_F(EmuAxisTest, ArcsMoveAlongTheCircleInTheirSense) {
  struct Case {
    const char* name;
    u8 direction;
    u8 p, q;         // plane axes in frame order
    i32 endP, endQ;  // from (0, 0), the centre at (2000, 0)
    i32 farP, farQ;  // the point of the arc farthest from the start's side
    u32 steps;       // path length / 400 per step, rounded up
  };
  const Case cases[] = {
      {"G2 in XY", '2', 0, 1, 4000, 0, 2000, 2000, 16},
      {"G3 in XY", '3', 0, 1, 4000, 0, 2000, -2000, 16},
      {"G2 in ZX (Z first)", '2', 2, 0, 4000, 0, 2000, 2000, 16},
      {"a full circle", '3', 0, 1, 0, 0, 4000, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Ac().position, 0, sizeof Ac().position);
    Send('R', Cat({{9, c.direction}, {c.p}, I32(c.endP), {u8(c.p + 4)}, I32(2000), {c.q}, I32(c.endQ),
                   {u8(c.q + 4)}, I32(0)}));
    Deliver();
    Replies();
    f64 nearest = 1e9;
    u32 steps = 0;
    while (Ac().runState != 0 && steps < 100) {
      Run(EMU_STEP_MS);
      ++steps;
      const f64 radius = std::hypot(Ac().position[c.p] - 2000.0, f64(Ac().position[c.q]));
      EXPECT_NEAR(radius, 2000, 1) << "step " << steps;
      nearest = std::min(nearest, std::hypot(f64(Ac().position[c.p] - c.farP), f64(Ac().position[c.q] - c.farQ)));
    }
    EXPECT_LE(nearest, 200) << "never came near the far point";
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(Ac().position[c.p], c.endP);
    EXPECT_EQ(Ac().position[c.q], c.endQ);
    Replies();
  }
}

// Constant cutting speed: the spindle speed follows the X position between
// the spindle's minimum and the smaller of its maximum and the speed limit.
TEST_F(EmuAxisTest, ConstantCuttingSpeedFollowsTheDiameter) {
  struct Case {
    const char* name;
    u8 type, state;
    i32 x, xReference;  // machine X and where the work's X zero lies
    u16 override;
    i32 speed;  // reported with 505
  };
  // Programmed 200000; maximum 4000, limit 3000, minimum 100.
  const Case cases[] = {
      {"at X 10 mm", 96, 3, 100000, 0, 1000, 1909},
      {"the sign of X does not count", 96, 3, -100000, 0, 1000, 1909},
      {"the work diameter counts, not the machine position", 96, 3, 400000, 300000, 1000, 1909},
      {"a work X below the reference", 96, 3, 200000, 300000, 1000, 1909},
      {"on the work's centre the limit holds", 96, 3, 300000, 300000, 1000, 3000},
      {"the override scales it", 96, 3, 100000, 0, 500, 954},
      {"near the centre the limit holds", 96, 3, 10000, 0, 1000, 3000},
      {"at the centre too", 96, 3, 0, 0, 1000, 3000},
      {"far out the minimum holds", 96, 3, 40000000, 0, 1000, 100},
      {"counter-clockwise is reported negative", 96, 4, 100000, 0, 1000, -1909},
      {"a fixed speed is capped by the maximum only", 97, 3, 100000, 0, 1000, 4000},
      {"a stopped spindle reports 0", 96, 5, 100000, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmuAcState& s = Ac();
    s.programmedSpeed = 200000;
    s.spindleMax = 4000;
    s.speedLimit = 3000;
    s.spindleMin = 100;
    s.speedType = c.type;
    s.spindleState = c.state;
    s.spindleOverride = c.override;
    s.position[0] = c.x;
    s.holdActive = 0;
    Send('7', Cat({{0}, I32(c.xReference)}));
    Deliver();
    Replies();
    emu_AcComputeSpeed();
    std::vector<Bytes> r = Of(505);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(plat::GetI32(r[0].data() + 5), c.speed);
    EXPECT_EQ(s.actualSpeed, c.speed < 0 ? -c.speed : c.speed);
  }
}

TEST_F(EmuAxisTest, ConstantCuttingSpeedIsRecomputedAtEveryStep) {
  EmuAcState& s = Ac();
  s.spindleMax = s.speedLimit = 1000000;
  s.spindleMin = 0;
  s.spindleState = 3;
  s.spindleOverride = 1000;
  s.programmedSpeed = 200000;
  s.position[0] = 100000;
  for (u8 type : {97, 96}) {
    SCOPED_TRACE(int(type));
    s.speedType = type;
    s.position[0] = 100000;
    Send('G', Cat({{7, 0}, I32(100800)}));
    Deliver();
    Replies();
    Run(EMU_STEP_MS);
    std::vector<Bytes> r = Of(505);
    if (type == 97) {
      EXPECT_TRUE(r.empty()) << "a fixed speed stays";
    } else {
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(plat::GetI32(r.back().data() + 5), 1902) << "at X 10.04 mm";
    }
    Run(EMU_STEP_MS);
    Run(EMU_STEP_MS);
    Replies();
  }
}

}  // namespace
