// The contour program reader: elements of a contour program delivered one by
// one into R parameters, arcs split at the axis points, the decoder's
// errors, the intersection with a straight line, and a cycle that mills a
// contour read this way.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "control/nc/line_reader.h"
#include "control/nc/rparam_work.h"
#include "control/nc/tests/program_run.h"
#include "control/path/geometry.h"

namespace {

// start Y, start X, end Y, end X, centre offset Y, X, motion, end code (G17)
using Element = std::vector<f64>;

// A contour from (0,0): a line, an arc over two axis points, a centre given
// alone before its arc, a line ignored for ending where it starts, a line,
// and the end.
const char* const kContour =
    "(contour)\r\n"
    "N10 G1 X10\r\n"
    "N20 G2 X20 Y-10 I10 J0\r\n"
    "N30 J-5\r\n"
    "N40 X20 Y-20\r\n"
    "N50 G1 X20\r\n"
    "N60 X0\r\n"
    "N70 M30\r\n";

class ContourReaderTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    par_ProcessBlock(nullptr, 0);
  }
  void TearDown() override {
    par_ProcessBlock(nullptr, 0);
    ProgramRunTest::TearDown();
  }
  static f64 R(u32 n) { return par_GetParam(0, n); }
  u16 Block(const char* text) {
    char block[kParTextMax + 1];
    std::snprintf(block, sizeof block, "%s", text);
    return par_ProcessBlock(block, 0) ? 0 : Ch().param.parErrorNumber;
  }
  // Program O<number> as the contour, read from (0,0).
  void StartAt(const std::string& contour, int number = 50) {
    WriteFile(Dir("proj") + "O" + std::to_string(number), contour);
    par_SetParam(0, 20, number);
    par_SetParam(0, 21, 0);
    par_SetParam(0, 22, 0);
    par_SetParam(0, 23, 1);
  }
  // One @710; the error, and the element in R10-R17.
  u16 Next(Element* e) {
    const u16 error = Block("@710 R10 R20 X99");
    e->clear();
    for (u32 i = 10; i < 18; ++i) e->push_back(R(i));
    return error;
  }
};

TEST_F(ContourReaderTest, ElementsComeOneByOneWithArcsSplitAtAxisPoints) {
  StartAt(kContour);
  const std::vector<Element> expected = {
      {0, 0, 0, 10, 0, 0, 1, 0},          // N10
      {0, 10, 10, 20, 0, 10, 2, 0},       // N20 up to the top of its circle
      {10, 20, 0, 30, -10, 0, 2, 0},      // to the right
      {0, 30, -10, 20, 0, -10, 2, 0},     // down to its end
      {-10, 20, -15, 25, -5, 0, 2, 0},    // N40 with the centre of N30
      {-15, 25, -20, 20, 0, -5, 2, 0},
      {-20, 20, -20, 0, 0, 0, 1, 0},      // N60; N50 went nowhere
      {-20, 0, -20, 0, 0, 0, 1, 2},       // M30: the contour ends where it stands
  };
  for (const Element& want : expected) {
    Element e;
    ASSERT_EQ(Next(&e), 0);
    EXPECT_EQ(e, want);
    EXPECT_EQ(R(23), 0.0) << "the start flag is taken";
  }
  EXPECT_FALSE(Ch().param.parFlags & PF_FILE_OPEN) << "closed after the end";
  EXPECT_EQ(Block("R5=1 @710 R10 R20 R5=2"), 61);
  EXPECT_EQ(R(5), 1.0);
}

// Elements given by an angle, a radius or an absolute centre come resolved.
TEST_F(ContourReaderTest, ElementsGivenIncompletelyComeResolved) {
  StartAt("G1 X10 ANG=45\r\nG2 X30 Y10 R10\r\nG3 X50 Y10 IA=40 JA=10\r\nM30\r\n");
  const std::vector<Element> expected = {
      {0, 0, 10, 10, 0, 0, 1, 0},   {10, 10, 20, 20, 0, 10, 2, 0}, {20, 20, 10, 30, -10, 0, 2, 0},
      {10, 30, 0, 40, 0, 10, 3, 0}, {0, 40, 10, 50, 10, 0, 3, 0},  {10, 50, 10, 50, 0, 0, 3, 2},
  };
  for (const Element& want : expected) {
    Element e;
    ASSERT_EQ(Next(&e), 0);
    for (u32 i = 0; i < 8; ++i) EXPECT_NEAR(e[i], want[i], 1e-9) << "R" << 10 + i;
  }
}

// On a lathe in the Z-X plane, X is a diameter: halved inside, doubled in
// the elements; a three-quarter arc comes as three pieces.
TEST_F(ContourReaderTest, DiameterAxisInTheZXPlane) {
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_diameterAxes, 0x01);
  md.SetW(kmsd::W_diameterWordBits, static_cast<u16>(md.diameterWordBits() | 0x06));
  Ch().translator.planeAxes[0] = 2;  // Z first
  Ch().translator.planeAxes[1] = 0;
  StartAt("G2 X40 Z0 I0 K-10\r\nM30\r\n");
  par_SetParam(0, 21, 20);  // X diameter 20
  par_SetParam(0, 22, 10);  // Z10
  const std::vector<Element> expected = {
      {20, 10, 0, 0, 0, -10, 2, 0},
      {0, 0, 20, -10, 10, 0, 2, 0},
      {20, -10, 40, 0, 0, 10, 2, 0},
      {40, 0, 40, 0, 0, 0, 2, 2},
  };
  for (const Element& want : expected) {
    Element e;
    ASSERT_EQ(Next(&e), 0);
    EXPECT_EQ(e, want);
  }
}

// On a machine without one of the plane's axes (the lathe after G17) the
// codes have no point to start from: they stop at their own word.
TEST_F(ContourReaderTest, APlaneWithoutItsAxesStopsTheCodes) {
  WriteFile(Dir("proj") + "O50", kContour);
  struct Case {
    u8 first, second;
  } planes[] = {{0, 255}, {255, 0}, {255, 255}};
  for (const Case& plane : planes) {
    for (const char* block : {"N5 @d18 R60", "N5 @d19 R60", "N5 @711 R70 R30 R1 G1 X10", "N5 @710 R10 R20"}) {
      SCOPED_TRACE(block);
      StartAt(kContour);
      par_SetParam(0, 60, 50);
      for (u32 n : {61u, 62u, 70u, 71u, 72u, 10u, 17u}) par_SetParam(0, n, 7.0);
      Ch().translator.planeAxes[0] = plane.first;
      Ch().translator.planeAxes[1] = plane.second;
      EXPECT_EQ(Block(block), 192);
      EXPECT_EQ(Ch().param.parErrorColumn, 3);
      for (u32 n : {61u, 62u, 70u, 71u, 72u, 10u, 17u}) EXPECT_EQ(R(n), 7.0) << "R" << n;
      EXPECT_EQ(R(23), 1.0) << "not started";
    }
  }
}

// The contour program and an NC file share one file slot.
TEST_F(ContourReaderTest, TheFileSlotHoldsOneFileAndAResetClosesIt) {
  ASSERT_EQ(Block("@d10 R1 K60"), 0);
  StartAt(kContour);
  Element e;
  ASSERT_EQ(Next(&e), 0);
  EXPECT_EQ(Block("@d14"), 193) << "the NC file was dropped unwritten";
  EXPECT_FALSE(std::filesystem::exists(Dir("proj") + "O60"));
  EXPECT_EQ(Block("@d10 R1 K60"), 193) << "not while the contour is open";
  const int handle = Ch().param.parFileHandle;
  ASSERT_GE(handle, 0);
  par_ProcessBlock(nullptr, 0);
  EXPECT_EQ(Ch().param.parFileHandle, -1);
  EXPECT_FALSE(Ch().param.parFlags & PF_FILE_OPEN);
  EXPECT_EQ(prg_CloseTextFile(handle), -1) << "closed already";
}

// The rest of a block after a delivered element is dropped.
TEST_F(ContourReaderTest, TheBlockEndsWithTheDeliveredElement) {
  StartAt(kContour);
  char block[] = "@710 R10 R20 G1 X5";
  EXPECT_EQ(par_ProcessBlock(block, 0), 1);
  EXPECT_STREQ(block, "");
}

TEST_F(ContourReaderTest, DecodingErrorsStopTheReader) {
  struct Case {
    const char* contour;
    u32 good;  // elements before the error
    u16 error;
  } cases[] = {
      {"G1 X10\r\nG18 X20\r\n", 1, 203},
      {"G1 X10 X20\r\n", 0, 131},
      {"G1 X10\r\nM100\r\n", 1, 115},
      {"G1 X10 S100 F200\r\nG1 Q5\r\n", 1, 111},
      {"G1 X1..5\r\n", 0, 110},
      {"G1 X10\r\n", 1, 100},
      {"G1 X10 R5\r\nM30\r\n", 0, 200},   // a rounding waits for the next element
      {"G1 X10 R5 CR=3 CR=4\r\n", 0, 201},
      {"G1 X10\r\nG3 X20 Y10 K5\r\n", 1, 139},
      {"G2 X20 I5 I5 I5\r\n", 0, 201},
      {"G1 ANG=10 ANG=20 ANG=30\r\n", 0, 201},
      {"G2 X10 R5 ANG=10 ANG=20\r\n", 0, 201},
      {"G1 X10 CL=5 CL=6 CL=7\r\n", 0, 201},
      {"G1 X10 CL=5 R5 R6\r\n", 0, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contour);
    StartAt(c.contour);
    Element e;
    for (u32 i = 0; i < c.good; ++i) ASSERT_EQ(Next(&e), 0);
    EXPECT_EQ(Next(&e), c.error);
    EXPECT_EQ(Next(&e), 0) << "a stopped reader delivers nothing";
    par_ProcessBlock(nullptr, 0);
  }
  Element e;
  EXPECT_EQ(Next(&e), 61) << "not started";
}

TEST_F(ContourReaderTest, ParametersAndOperandLimits) {
  par_SetParam(0, 7, 12.5);
  StartAt("G1 X= R7 Y= P8\r\nM30\r\n");
  par_SetParam(0, 8, 7);
  Element e;
  ASSERT_EQ(Next(&e), 0);
  EXPECT_EQ(e, (Element{0, 0, 12.5, 12.5, 0, 0, 1, 0}));
  EXPECT_EQ(Block("@710 R993 R20"), 191);
  EXPECT_EQ(Block("@710 R10 R997"), 191);
  EXPECT_EQ(Block("@d18 R998"), 191);
  EXPECT_EQ(Block("@711 R998 R30 R1"), 191);
}

TEST_F(ContourReaderTest, FirstAndLastEndPointFromTheProgrammedPosition) {
  WriteFile(Dir("proj") + "O50", kContour);
  par_SetParam(0, 60, 50);
  EXPECT_EQ(Block("@d18 R60"), 0);
  EXPECT_EQ(R(61), 0.0);
  EXPECT_EQ(R(62), 10.0);
  EXPECT_EQ(Block("@d19 R60"), 0);
  EXPECT_EQ(R(61), -20.0);
  EXPECT_EQ(R(62), 0.0);
  par_SetParam(0, 60, 51);
  EXPECT_EQ(Block("@d19 R60"), 61);
}

// Element in R30-R37 (line (0,0)-(10,0), or the upper half of the circle
// about (20,0) from (10,0) to (30,0)); the line from the programmed point.
TEST_F(ContourReaderTest, IntersectionWithAStraightLine) {
  struct Case {
    Element element;
    f64 from[2];
    const char* words;
    f64 result[3];
  } cases[] = {
      {{0, 0, 0, 10, 0, 0, 1, 0}, {5, 5}, "G1 X2 Y-5", {1, 0, 3.5}},
      {{0, 0, 0, 10, 0, 0, 1, 0}, {5, 5}, "G91 Y-10", {1, 0, 5}},
      {{0, 0, 0, 10, 0, 0, 1, 0}, {5, 5}, "@440 K2 K-5", {1, 0, 5}},
      {{0, 0, 0, 10, 0, 0, 1, 0}, {5, 5}, "X20 Y-5", {0, 0, 0}},  // beyond the segment
      {{0, 10, 0, 30, 0, 10, 2, 0}, {20, 20}, "Y-20", {1, 10, 20}},
      {{0, 10, 0, 30, 0, 10, 2, 0}, {20, -20}, "Y20", {1, 10, 20}},  // the lower point is off the arc
      {{0, 10, 0, 30, 0, 10, 3, 0}, {20, 20}, "Y-20", {1, -10, 20}},
      {{0, 10, 0, 30, 0, 10, 12, 0}, {20, 20}, "Y-20", {1, 10, 20}},  // a polar arc
      {{0, 10, 0, 30, 0, 10, 2, 0}, {0, 5}, "X40", {1, 5, 20 - std::sqrt(75.0)}},  // first met
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    for (u32 i = 0; i < 8; ++i) par_SetParam(0, 30 + i, c.element[i]);
    Ch().param.programmedPosition[0] = c.from[0];
    Ch().param.programmedPosition[1] = c.from[1];
    par_SetParam(0, 40, 7);
    ASSERT_EQ(Block(("@711 R40 R30 R1 " + std::string(c.words) + " R5=3").c_str()), 0);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(R(40 + i), c.result[i], 1e-9) << i;
    EXPECT_EQ(R(5), 3.0) << "the next word is processed";
  }
  EXPECT_EQ(Block("@711 R40 R30 R1 X1O"), 110);
}

// The codes compare points to a micrometre in the unit of the blocks so far,
// and every block leaves the tolerance as it found it. The line from
// (10.0005, 5) down meets the element's line 0.0005 beyond its end.
TEST_F(ContourReaderTest, PointsCoincideToAMicrometreInTheBlocksUnit) {
  struct Case {
    const char* unit;
    f64 met;
  } cases[] = {{"G71", 1}, {"G70", 0}};
  const Element element = {0, 0, 0, 10, 0, 0, 1, 0};
  const f64 kept = g_coincidenceTolerance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    ASSERT_EQ(Block(c.unit), 0);
    for (u32 i = 0; i < 8; ++i) par_SetParam(0, 30 + i, element[i]);
    Ch().param.programmedPosition[0] = 10.0005;
    Ch().param.programmedPosition[1] = 5;
    ASSERT_EQ(Block("@711 R40 R30 R1 Y-5"), 0);
    EXPECT_EQ(R(40), c.met);
    EXPECT_EQ(g_coincidenceTolerance, kept);
    for (const char* failing : {"@711 R40 R30 R1 X1O", "@999", "R1=5/0", "@100 K20 X1"}) {
      (void)Block(failing);
      EXPECT_EQ(g_coincidenceTolerance, kept) << failing;
    }
  }
}

// A cycle walks the contour: each element becomes a G1 or G2 block.
TEST_F(ContourReaderTest, ACycleMillsTheContourItReads) {
  WriteFile(Dir("proj") + "O50", kContour);
  Select(
      "N10 G0 X50 Y50\r\n"
      "N15 G92 X0 Y0\r\n"
      "N20 R20=50 R21=0 R22=0 R23=1 F500\r\n"
      "N30 @710 R10 R20\r\n"
      "N40 @121 R16 K1 K60\r\n"
      "N50 G1 @440 K1 R13 @440 K2 R12 @100 K70\r\n"
      "N60 R18=R11+R15 R19=R10+R14 @d20 R16 @440 K1 R13 @440 K2 R12 @448 K1 R18 @448 K2 R19\r\n"
      "N70 @121 R17 K0 K90\r\n"
      "N80 @100 K-30\r\n"
      "N90 M30\r\n");
  Run(400);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Ch().alarms.count, 0) << std::hex << Ch().alarms.codes[0];
  EXPECT_EQ(Ch().targetPosition[0], 500000);
  EXPECT_EQ(Ch().targetPosition[1], 300000);
  EXPECT_EQ(results_, std::vector<u16>(12, 0)) << "G0, G92, the feed, eight elements and M30";
}

}  // namespace
