// The contour stage on hand-built translator lists: what it passes on to
// block preparation, written record by record as short words
// (H header flag, N block number, G codes, XYZ ends, CX/CY centre, R radius,
// S inserted-element number, E error, M codes).
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "control/nc/nc_seams.h"
#include "control/path/contour_stage.h"
#include "control/path/tests/stage_fixture.h"
#include "control/shell/channel_bits.h"
#include "platform/sys/bytes.h"

namespace path_test {
namespace {

// Tests the contour stage by feeding it hand-built translator lists and checking what it hands on
// to the preparation queue. SetUp fills the channel machine data the stage reads. Start then links
// the contour queue at the head of the chain and initialises the contour state from a start point,
// tool radius and compensation code. Queue pushes each list's records onto the contour queue, and
// Run steps the stage and collects each preparation-queue record as a word string. A test must
// call Start before Queue or Run. The case table drives one parameterised test, and the single
// tests cover program end, errors, queue limits, the drain and plane changes.
constexpr u8 kLength = CITEM_LENGTH, kRadius = CITEM_RADIUS, kAngle = CITEM_ANGLE;
constexpr u8 kI = CITEM_CENTRE_REL_1, kJ = CITEM_CENTRE_REL_2;

// Fixture shared by the table and the single tests; all its helpers act on the same channel
// through ch().
class ContourStageTest : public StageTest {
 protected:
  // Puts G40 to G42 into group 3 and G48 with G102 to G107 into group 4, and marks each as
  // allowed, so the compensation and approach/departure blocks of the table are accepted. Every
  // offset slot, three bytes apart, gets 255 in its first byte, and the arc tolerance is set to
  // 10.
  void SetUp() override {
    StageTest::SetUp();
    ChannelMachineData& md = ch().md;
    for (u8 g : {40, 41, 42}) md.SetB(kmsd::B_groupOfG + g, 3), SetBit(md.BPtr(kmsd::B_allowedG), g);
    for (u8 g : {48, 102, 103, 104, 105, 106, 107})
      md.SetB(kmsd::B_groupOfG + g, 4), SetBit(md.BPtr(kmsd::B_allowedG), g);
    for (u32 s = 0; s < kOffsetSlotCount; ++s) md.SetB(kmsd::B_offsetSlots + 3 * s, 255);
    md.SetB(kmsd::B_groupOfG2 + 2, 1);
    md.SetL(kmsd::L_arcTolerance, 10);
  }
  // Links the contour queue in, as the translator does, and starts the stage.
  static void Start(i32 x, i32 y, i32 tool = 0, u8 comp = 40, u8 plane0 = 0, u8 plane1 = 1) {
    // The stage flag is set only when the insertion reports success. After the stage drains it
    // unlinks itself, which is why Start can be called again within one test.
    if (nc_QueueInsertAtHead(&ch().chainHead, &ch().contourQueue, kQueueLimit))
      ch().stageFlags |= chbits::STAGE_CONTOUR;
    // The same point is passed as both positions the stage starts from; Z and the fourth axis
    // start at 0.
    const i32 start[4] = {x, y, 0, 0};
    // Axes 0 and 1 form the plane and axis 2 is the third axis; most tests therefore work in X/Y.
    const u8 plane[4] = {plane0, plane1, 2, 255};
    path_InitContourState(start, start, tool, plane, 1, comp, 0);
  }
  // Records are pushed in list order, so the stage reads blocks in the order they are queued.
  static void Queue(const L& list) { PushRecords(list.b, &ch().contourQueue); }
  // Runs the stage as the NC steps would, taking what it passes on each time.
  static std::vector<std::string> Run(u32 steps = 12) {
    // At most 12 steps are run unless asked otherwise. This is enough for every list here to drain
    // through the preparation queue.
    return RunStage(path_RunContourStage, chbits::STAGE_CONTOUR, ch().prepareQueue, steps);
  }
  // All blocks are queued before the first step, so the stage can look ahead to the following
  // element when it resolves a corner.
  static std::vector<std::string> Resolve(std::initializer_list<L> blocks) {
    for (const L& b : blocks) Queue(b);
    return Run();
  }
};

using Lists = std::vector<std::string>;

// One table row: the start X/Y, the blocks in order, the expected word strings and the tool
// radius. The tool radius stays 0 unless the row uses G41/G42.
struct Case {
  const char* name;
  i32 start[2];
  std::vector<L> blocks;
  Lists expected;
  i32 tool = 0;
};
// Lets gtest print a failing row by its name rather than by its raw contents.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Corners, angle-given lines and arcs, from (0, 0) unless given.
const Case kCases[] = {
    {"chamfer between two lines",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).Y(100)},
     {"H1 N1 G1,1 X80 Y0", "S1 G1 X100 Y20", "H1 N2 G1 X100 Y100"}},
    {"chamfer as long as its first line",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 100}}), L(2).Y(100)},
     {"H1 N1 G1,1 X0 Y0", "S1 G1 X100 Y100", "H1 N2 G1 X100 Y100"}},
    {"chamfer one unit longer than its first line",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 101}}), L(2).Y(200)},
     {"H1 N1 E212"}},
    {"rounding between two lines",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).Y(100)},
     {"H1 N1 G1,1 X80 Y0", "S1 G3 X100 Y20 CX80 CY20 R20", "H1 N2 G1 X100 Y100"}},
    {"rounding that turns right",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).Y(-100)},
     {"H1 N1 G1,1 X80 Y0", "S1 G2 X100 Y-20 CX80 CY-20 R20", "H1 N2 G1 X100 Y-100"}},
    {"rounding touching the far end of its line",
     {80, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).Y(100)},
     {"H1 N1 G1,1 X80 Y0", "S1 G3 X100 Y20 CX80 CY20 R20", "H1 N2 G1 X100 Y100"}},
    {"rounding touching the far end of the next line",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).Y(20)},
     {"H1 N1 G1,1 X80 Y0", "S1 G3 X100 Y20 CX80 CY20 R20", "H1 N2 G1 X100 Y20"}},
    {"rounding beyond the far end of its line",
     {80, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 21}}), L(2).Y(100)},
     {"H1 N1 E213"}},
    {"line with two chamfer lengths",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 20}, {kLength, 10}}), L(2).Y(100)},
     {"H1 N1 E209"}},
    {"rounding between parallel lines",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 5}}), L(2).X(200)},
     {"H1 N1 E213"}},
    {"two lines by angles with chamfers at both corners",
     {0, 0},
     {L(1).G({1}).X(200000).Items({{kAngle, 45000}, {kAngle, 315000}, {kLength, 14142}, {kLength, 10000}}),
      L(2).Y(100000)},
     {"H1 N1 G1,1 X90000 Y90000", "S1 G1 X110000 Y90000", "S2 G1 X192929 Y7071", "S3 G1 X200000 Y10000",
      "H1 N2 G1 X200000 Y100000"}},
    {"two lines with the same angle",
     {0, 0},
     {L(1).G({1}).X(200000).Y(10).Items({{kAngle, 45000}, {kAngle, 45000}})},
     {"H1 N1 E211"}},
    {"two nearly parallel lines meeting beyond the coordinate range",
     {0, 0},
     {L(1).G({1}).X(200000).Y(100000).Items({{kAngle, 0}, {kAngle, 1}})},
     {"H1 N1 E214"}},
    {"line by one coordinate and an angle",
     {0, 0},
     {L(1).G({1}).X(100000).Items({{kAngle, 45000}})},
     {"H1 N1 G1,1 X100000 Y100000"}},
    {"line by one coordinate and an angle ending in a chamfer",
     {0, 0},
     {L(1).G({1}).X(100000).Items({{kAngle, 45000}, {kLength, 14142}}), L(2).X(200000).Y(100000)},
     {"H1 N1 G1,1 X90000 Y90000", "S1 G1 X114142 Y100000", "H1 N2 G1 X200000 Y100000"}},
    {"line by an angle and both coordinates",
     {0, 0},
     {L(1).G({1}).X(100000).Y(5).Items({{kAngle, 45000}})},
     {"H1 N1 E201"}},
    {"line by an angle ending in a tangent arc",
     {0, 0},
     {L(1).G({3}).X(100000).Y(25000).Items({{kAngle, 0}, {kRadius, 25000}})},
     {"H1 N1 G3,1 X75000 Y0", "S1 G3 X100000 Y25000 CX75000 CY25000 R25000"}},
    {"tangent arc that cannot reach its end",
     {0, 0},
     {L(1).G({3}).X(100000).Y(80000).Items({{kAngle, 0}, {kRadius, 25000}})},
     {"H1 N1 E215"}},
    {"arc leaving in a tangent line at an angle",
     {100000, 25000},
     {L(1).G({3}).X(0).Y(50000).Items({{kRadius, 25000}, {kAngle, 180000}})},
     {"H1 N1 G3,3 X75000 Y50000 CX75000 CY25000 R25000", "S1 G1 X0 Y50000"}},
    {"chamfer into a line given by an angle",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).Y(100).Items({{kAngle, 90000}})},
     {"H1 N1 G1,1 X80 Y0", "S1 G1 X100 Y20", "H1 N2 G1 X100 Y100"}},
    {"chamfer into two lines given by angles",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).X(200).Y(100).Items({{kAngle, 90000}, {kAngle, 0}})},
     {"H1 N1 G1,1 X80 Y0", "S1 G1 X100 Y20", "H1 N2 G1 X100 Y100", "S1 G1 X200 Y100"}},
    {"two tangent arcs about their centres",
     {0, 0},
     {L(1).G({2}).X(40000).Y(0).Items({{kI, 10000}, {kJ, 0}, {kI, -10000}, {kJ, 0}})},
     {"H1 N1 G2,2 X20000 Y0 CX10000 CY0 R10000", "S1 G3 X40000 Y0 CX30000 CY0 R10000"}},
    {"two arcs that do not meet",
     {0, 0},
     {L(1).G({2}).X(45000).Y(0).Items({{kI, 10000}, {kJ, 0}, {kI, -15000}, {kJ, 0}})},
     {"H1 N1 E217"}},
    {"rounding whose following element is contradictory",
     {0, 0},
     {L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).X(200).Y(100).Items({{kAngle, 90000}})},
     {"H2 N2 E201"}},
    // Arcs by centre items and by radius.
    {"clockwise arc by its centre",
     {10000, 0},
     {L(1).G({2}).X(0).Y(-10000).Items({{kI, -10000}, {kJ, 0}})},
     {"H1 N1 G2,2 X0 Y-10000 CX0 CY0 R10000"}},
    {"counter-clockwise arc through three quadrants",
     {0, 10000},
     {L(1).G({3}).X(10000).Y(0).Items({{kI, 0}, {kJ, -10000}})},
     {"H1 N1 G3,3 X10000 Y0 CX0 CY0 R10000"}},
    {"full circle by one centre item",
     {0, 0},
     {L(1).G({2}).X(0).Y(0).Items({{kI, 10000}})},
     {"H1 N1 G2,2 X0 Y0 CX10000 CY0 R10000"}},
    {"clockwise arc by a positive radius",
     {0, 0},
     {L(1).G({2}).X(60000).Y(0).Items({{kRadius, 50000}})},
     {"H1 N1 G2,2 X60000 Y0 CX30000 CY-40000 R50000"}},
    {"clockwise arc by a negative radius",
     {0, 0},
     {L(1).G({2}).X(60000).Y(0).Items({{kRadius, -50000}})},
     {"H1 N1 G2,2 X60000 Y0 CX30000 CY40000 R-50000"}},
    {"counter-clockwise arc by a positive radius",
     {0, 0},
     {L(1).G({3}).X(60000).Y(0).Items({{kRadius, 50000}})},
     {"H1 N1 G3,3 X60000 Y0 CX30000 CY40000 R50000"}},
    {"arc by radius without a chord",
     {0, 0},
     {L(1).G({2}).X(0).Y(0).Items({{kRadius, 50000}})},
     {"H1 N1 E137"}},
    {"radius shorter than half the chord",
     {0, 0},
     {L(1).G({2}).X(60000).Y(0).Items({{kRadius, 20000}})},
     {"H1 N1 E137"}},
    {"radius with one centre item and one end coordinate",
     {0, 0},
     {L(1).G({2}).X(60000).Items({{kI, 30000}, {kRadius, 50000}})},
     {"H1 N1 E140"}},
    // Tangential approach and departure under G41/G42, tool radius 5000.
    {"approach along a straight line",
     {0, -50000},
     {L(1).G({41, 102}).X(100000).Y(0).Items({{kRadius, 20000}}), L(2).X(200000)},
     {"H1 N1 G41,102,0 X80000 Y0", "S1 G1 X100000 Y0", "H1 N2 G1 X200000 Y0"},
     5000},
    {"approach on a quarter circle",
     {0, -50000},
     {L(1).G({41, 104}).X(100000).Y(0).Items({{kRadius, 20000}}), L(2).X(200000)},
     {"H1 N1 G41,104,0 X75000 Y25000", "S1 G3 X100000 Y0 CX100000 CY25000 R25000", "H1 N2 G1 X200000 Y0"},
     5000},
    {"approach on a semicircle",
     {0, -50000},
     {L(1).G({41, 106}).X(100000).Y(0).Items({{kRadius, 20000}}), L(2).X(200000)},
     {"H1 N1 G41,106,0 X100000 Y30000", "S1 G3 X100000 Y0 CX100000 CY15000 R15000", "H1 N2 G1 X200000 Y0"},
     5000},
    {"approach on a semicircle from the right",
     {0, -50000},
     {L(1).G({42, 106}).X(100000).Y(0).Items({{kRadius, 20000}}), L(2).X(200000)},
     {"H1 N1 G42,106,0 X100000 Y-30000", "S1 G2 X100000 Y0 CX100000 CY-15000 R15000", "H1 N2 G1 X200000 Y0"},
     5000},
    {"approach to an arc",
     {0, -50000},
     {L(1).G({41, 102}).X(100000).Y(0).Items({{kRadius, 20000}}),
      L(2).G({3}).X(150000).Y(50000).Items({{kI, 0}, {kJ, 50000}})},
     {"H1 N1 G41,102,0 X80000 Y0", "S1 G1 X100000 Y0", "H1 N2 G3,3 X150000 Y50000 CX100000 CY50000 R50000"},
     5000},
    {"approach without compensation",
     {0, -50000},
     {L(1).G({102}).X(100000).Y(0).Items({{kRadius, 20000}}), L(2).X(200000)},
     {"H1 N1 E157"}},
    {"departure along a straight line",
     {100000, 0},
     {L(1).G({41, 1}).X(200000), L(2).G({103}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G41,1,1 X200000 Y0", "H1 N2 G103,1 X220000 Y0", "S1 G0,40 X300000 Y50000"},
     5000},
    {"departure along the last of two lines",
     {100000, 0},
     {L(1).G({41, 1}).X(150000).Y(50000).Items({{kLength, 0}}), L(2).X(200000),
      L(3).G({103}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G41,1,1 X150000 Y50000", "H1 N2 G1 X200000 Y50000", "H1 N3 G103,1 X220000 Y50000",
      "S1 G0,40 X300000 Y50000"},
     5000},
    {"departure on a quarter circle",
     {100000, 0},
     {L(1).G({41, 1}).X(200000), L(2).G({105}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G41,1,1 X200000 Y0", "H1 N2 G105,3 X225000 Y25000 CX200000 CY25000 R25000",
      "S1 G0,40 X300000 Y50000"},
     5000},
    {"departure on a semicircle",
     {100000, 0},
     {L(1).G({41, 1}).X(200000), L(2).G({107}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G41,1,1 X200000 Y0", "H1 N2 G107,3 X200000 Y30000 CX200000 CY15000 R15000",
      "S1 G0,40 X300000 Y50000"},
     5000},
    {"departure tangent to an arc",
     {100000, 0},
     {L(1).G({41, 3}).X(160000).Y(80000).Items({{kI, 30000}, {kJ, 40000}}),
      L(2).G({103}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G41,3,3 X160000 Y80000 CX130000 CY40000 R50000", "H1 N2 G103,1 X144000 Y92000",
      "S1 G0,40 X300000 Y50000"},
     5000},
    {"departure without compensation",
     {100000, 0},
     {L(1).G({1}).X(200000), L(2).G({103}).X(300000).Y(50000).Items({{kRadius, 20000}})},
     {"H1 N1 G1,1 X200000 Y0", "H1 N2 E156"}},
};

// Joins the fixture with the Case parameter, so each table row runs with a fresh SetUp.
class ContourCases : public ContourStageTest, public ::testing::WithParamInterface<Case> {};

// Take the first row as an example. With a chamfer of 20, the line to X100 is cut back to X80, the
// inserted S1 line runs to X100 Y20, and block 2 keeps its end X100 Y100. The length is measured
// back along both lines from the corner, so a length of 100 leaves X0 and 101 gives E212.
TEST_P(ContourCases, ResolvesIntoTheseLists) {
  const Case& c = GetParam();
  Start(c.start[0], c.start[1], c.tool);
  for (const L& b : c.blocks) Queue(b);
  EXPECT_EQ(Run(), c.expected);
}

// Row names become test names. Each character that is not a letter or digit becomes an underscore,
// because gtest accepts only those in parameter names.
INSTANTIATE_TEST_SUITE_P(Table, ContourCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // The cast to unsigned char keeps std::isalnum defined for characters
                           // with the high bit set.
                           for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The chamfer of block 1 still waits for its next line when M30 arrives. Nothing of block 1 is
// passed on; a single E208 record under block 2's header is passed instead.
TEST_F(ContourStageTest, ProgramEndInsideAnOpenElementDropsTheElementsBlock) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).M(30)}), Lists({"H2 N2 E208"}));
}

// Block 3's E150 arrives while the chamfer is open. It replaces everything from blocks 1 to 3, and
// even block 2's M3 is not passed on.
TEST_F(ContourStageTest, ErrorOfTheFollowingBlockReplacesTheElementsBlocks) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).M(3), L(3).Error(150).Y(100)}),
            Lists({"H3 N3 E150"}));
}

// The M3-only block does not close the element: it is passed on after the inserted chamfer, and
// block 3 still carries its Z-50 beside the resolved X100 Y100.
TEST_F(ContourStageTest, IntermediateBlockFollowsTheInsertedElements) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({1}).X(100).Items({{kLength, 20}}), L(2).M(3), L(3).Y(100).Z(-50)}),
            Lists({"H1 N1 G1,1 X80 Y0", "S1 G1 X100 Y20", "H1 N2 M3", "H1 N3 G1 Z-50 X100 Y100"}));
}

// Block 1 has no X or Y, so it is passed on as a bare G1. Its chamfer length is applied at the
// corner between blocks 2 and 3.
TEST_F(ContourStageTest, ItemsOfABlockWithoutPlaneWordsJoinTheNextElement) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({1}).Items({{kLength, 20}}), L(2).X(100), L(3).Y(100)}),
            Lists({"H1 N1 G1", "H1 N2 G1 X80 Y0", "S1 G1 X100 Y20", "H1 N3 G1 X100 Y100"}));
}

// The rounding of block 1 needs a following line, but blocks 2 to 5 carry only M codes. Once the
// queue fills without that line, block 5 is reported as E200 and nothing earlier is passed on.
TEST_F(ContourStageTest, FullQueueWithoutTheFollowingElementIsError200) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).M(3), L(3).M(4), L(4).M(5), L(5).M(3)}),
            Lists({"H5 N5 E200"}));
}

TEST_F(ContourStageTest, WaitsForThreeFreePlacesInThePreparationQueue) {
  Start(0, 0);
  // Three records are placed in the preparation queue before the stage runs.
  for (int i = 0; i < 3; ++i) Push("04 C8 01 00", &ch().prepareQueue);
  for (const L& b : {L(1).G({2}).X(0).Y(0).Items({{kI, 10}}), L(2).G({1}).X(50), L(3).X(60)}) Queue(b);
  // A single step with the preparation queue holding three records moves nothing: both queues
  // still hold three records afterwards.
  path_RunContourStage();
  EXPECT_EQ(ch().prepareQueue.count, 3);
  EXPECT_EQ(ch().contourQueue.count, 3);
  Drain(ch().prepareQueue);
  // Once the preparation queue is drained, the full circle of block 1 and the two lines follow
  // unchanged.
  EXPECT_EQ(Run(), Lists({"H1 N1 G2,2 X0 Y0 CX10 CY0 R10", "H1 N2 G1 X50", "H1 N3 X60"}));
}

TEST_F(ContourStageTest, DrainedStageHandsItsPositionsBackAndUnlinks) {
  Start(0, 0);
  // Block 1's rounding is resolved against block 2. Blocks 3 and 4 carry no corner items, so they
  // pass through as written and the stage drains.
  EXPECT_EQ(Resolve({L(1).G({1}).X(100).Items({{kRadius, 20}}), L(2).Y(100), L(3).X(0).Z(5), L(4).Y(0)}),
            Lists({"H1 N1 G1,1 X80 Y0", "S1 G3 X100 Y20 CX80 CY20 R20", "H1 N2 G1 X100 Y100",
                   "H1 N3 X0 Z5", "H1 N4 Y0"}));
  // After the drain the stage flag is cleared and the contour queue is out of the chain. The chain
  // head again points straight at the preparation queue.
  EXPECT_EQ(ch().stageFlags & chbits::STAGE_CONTOUR, 0);
  EXPECT_EQ(ch().chainHead.next, &ch().prepareQueue);
  const TranslatorState& t = ch().translator;
  // The translator receives the last end reached, (0, 0, 5). Its start point is the start of block
  // 4, which is (0, 100) after block 3 moved to X0 at Y100.
  EXPECT_EQ(std::vector<i32>(t.endPoint, t.endPoint + 3), (std::vector<i32>{0, 0, 5}));
  EXPECT_EQ(std::vector<i32>(t.startPoint, t.startPoint + 2), (std::vector<i32>{0, 100}));
}

TEST_F(ContourStageTest, NewDescriptionInAnotherPlaneIsResolvedInThatPlane) {
  Start(0, 0);
  EXPECT_EQ(Resolve({L(1).G({2}).X(0).Y(0).Items({{kI, 10}}),
                     L(2).G({2}).Rec({6, BREC_PLANE, 2, 0, 1, 255}).X(20).Z(0).Items({{kI, 0}, {kJ, 10}})}),
            Lists({"H1 N1 G2,2 X0 Y0 CX10 CY0 R10", "H1 N2 G2,2 P20 Z0 X20 CZ0 CX10 R10"}));
}

TEST_F(ContourStageTest, NewDescriptionDuringTheDrainStartsFromThePositionsReached) {
  Start(0, 0);
  // After the circle and the X50 line, block 3's chamfer begins a new description at the position
  // reached, (50, 0). The Y50 line stops at Y40, and the inserted line runs to X40 Y50 before
  // block 4.
  EXPECT_EQ(Resolve({L(1).G({2}).X(0).Y(0).Items({{kI, 10}}), L(2).G({1}).X(50),
                     L(3).Y(50).Items({{kLength, 10}}), L(4).X(0)}),
            Lists({"H1 N1 G2,2 X0 Y0 CX10 CY0 R10", "H1 N2 G1 X50", "H1 N3 G1 X50 Y40", "S1 G1 X40 Y50",
                   "H1 N4 G1 X0 Y50"}));
}

// Dialect option B1489 bit 3: the centre is rebuilt from the coordinate that
// the chord leaves better conditioned and must lie near the programmed one.
TEST_F(ContourStageTest, CentreRebuiltFromOneCoordinate) {
  // Sets bit 3 of the dialect option byte named in the comment above.
  ch().md.SetB(kmsd::B_dialectOptions + 4, 0x08);
  Start(0, 0);
  // The chord runs along X from 0 to 20000, so the centre X is rebuilt as 10000 and the given J of
  // 5 is kept. The programmed 10003 lies 3 away from it and the arc is accepted with radius 10000.
  EXPECT_EQ(Resolve({L(1).G({2}).X(20000).Y(0).Items({{kI, 10003}, {kJ, 5}})}),
            Lists({"H1 N1 G2,2 X20000 Y0 CX10000 CY5 R10000"}));
  Start(20000, 0);
  // Here the programmed centre X is 20000 - 9950 = 10050, which lies 50 from the rebuilt 10000,
  // and the block is rejected with E137.
  EXPECT_EQ(Resolve({L(2).G({2}).X(0).Y(0).Items({{kI, -9950}, {kJ, 5}})}), Lists({"H1 N2 E137"}));
  Start(0, 0);  // a diagonal chord takes the coordinate that was given
  // With only J given, the centre is (0, 20000), and both the start (0, 0) and the end (20000,
  // 20000) lie 20000 from it.
  EXPECT_EQ(Resolve({L(3).G({2}).X(20000).Y(20000).Items({{kJ, 20000}})}),
            Lists({"H1 N3 G2,2 X20000 Y20000 CX0 CY20000 R20000"}));
}

}  // namespace
}  // namespace path_test
