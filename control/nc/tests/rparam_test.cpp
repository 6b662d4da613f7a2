// R parameters, expressions and "@" codes: what a block leaves for the
// translator, the parameters it changes, and the errors it records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/language.h"
#include "control/nc/rparam.h"
#include "control/nc/tests/nc_fixture.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"

namespace {

using nc_test::Ch;

// A parameter number and the value written to it before a case runs.
struct Preset {
  u32 n;
  f64 value;
};

// Writes each preset through par_SetParam on channel 0 in vector order, so a later entry for the
// same number overrides an earlier one.
void Set(const std::vector<Preset>& presets) {
  for (const Preset& p : presets) par_SetParam(0, p.n, p.value);
}
f64 R(u32 n) { return par_GetParam(0, n); }

struct Result {
  std::string text;
  int ok;
};

// Copies the block into a buffer of kParTextMax+1 bytes; snprintf cuts longer input and always
// ends it with NUL. par_ProcessBlock rewrites the buffer in place, so the returned text is what
// the block leaves behind, paired with its return value.
Result Process(const char* block) {
  char text[kParTextMax + 1];
  std::snprintf(text, sizeof text, "%s", block);
  int ok = par_ProcessBlock(text, 0);
  return {text, ok};
}

// SetUp calls par_ProcessBlock with null text, the reset the later reset test checks: item length,
// jump target and error number go back to 0. Loops call SetUp again so each case starts from that
// state.
class RParam : public ::testing::Test {
 protected:
  void SetUp() override {
    nc_test::InstallDialect();
    par_ProcessBlock(nullptr, 0);
  }
  // Returned by reference, so reads see what the latest processed block left.
  ParamInterpState& P() { return Ch().param; }
};

// ---- Expressions ---------------------------------------------------------

struct ExprCase {
  const char* text;
  f64 expected;  // infinity: fails
  std::vector<Preset> presets;
};

TEST_F(RParam, ExpressionsEvaluateStrictlyLeftToRight) {
  // par_Evaluate reports failure as INFINITY; EXPECT_EQ can compare it because infinity equals
  // itself.
  const f64 fail = INFINITY;
  // Left to right with no precedence: "2+3*4" is (2+3)*4 = 20. An assignment takes its value
  // before the rest runs: "R5=R1+R5" with R1=7 and R5=100 stores 7 in R5 first, then adds the new
  // R5, giving 14. "P999" with R999=1999.9 reads R1999 = 42 because the index is truncated. "P5"
  // with R5=2000 fails because 2000 is past R1999.
  const ExprCase cases[] = {
      {"2+3*4", 20, {}},
      {"2+(3*4)", 14, {}},
      {"=0-R1", -7, {{1, 7}}},
      {"-R1", -7, {{1, 7}}},
      {"--5", 5, {}},
      {"R1=3", 3, {}},
      {"R1=R1+1", 8, {{1, 7}}},
      {"R5=R1+R5", 14, {{1, 7}, {5, 100}}},
      {"10%3", 1, {}},
      {"-7%2", -1, {}},
      {"5/0", fail, {}},
      {"5%0", fail, {}},
      {"R2000", fail, {}},
      {"R", fail, {}},
      {"P999", 42, {{999, 1999.9}, {1999, 42}}},
      {"P5", fail, {{5, 2000}}},
      {"P1000", fail, {}},
      // Nothing after an operator, or no operand at all: what a bracket
      // removed as a comment leaves.
      {"5+", fail, {}},
      {"", fail, {}},
      {"=", fail, {}},
      {"=0-", fail, {}},
      {"R1=", fail, {}},
      {"(3*)+1", fail, {}},
      {",", fail, {}},
      {"*5", fail, {}},
      {"2(3)", fail, {}},
      {"2+x", fail, {}},
      {"(1+2", 3, {}},
      {"R1*R1*R1", fail, {{1, 1e200}}},
      {"r1+~2", 5, {{1, 2}, {2, 3}}},
      {"R1500+1", 3.5, {{1500, 2.5}}},
  };
  // Resets the interpreter state before the case's presets are written.
  for (const ExprCase& c : cases) {
    SetUp();
    Set(c.presets);
    EXPECT_EQ(par_Evaluate(c.text), c.expected) << c.text;
  }
}

TEST_F(RParam, AssignmentTargetsAndFailuresKeepEarlierValues) {
  Set({{1, 9}});
  // R1=9, so the target is R(9+1) = R10.
  EXPECT_EQ(par_Evaluate("R(R1+1)=4"), 4);
  EXPECT_EQ(R(10), 4);
  // The target takes 5 first; the division then fails and nothing is stored.
  EXPECT_EQ(par_Evaluate("R3=5/0"), INFINITY);
  EXPECT_EQ(R(3), 5);
  Set({{4, 1e300}});
  // R4=R4 stores the unchanged 1e300 before the multiplication overflows.
  EXPECT_EQ(par_Evaluate("R4=R4*R4"), INFINITY);
  EXPECT_EQ(R(4), 1e300);  // never infinity
  // Central parameters live in the global setting block.
  EXPECT_EQ(par_Evaluate("R1999=-2.5"), -2.5);
  EXPECT_EQ(g_aset->rParam(1999), -2.5);
  // A computed number reaches R1999 and no further.
  Set({{1, 1999.9}});
  // 1999.9 truncates to 1999.
  EXPECT_EQ(par_Evaluate("R(R1)"), -2.5);
  EXPECT_EQ(par_Evaluate("R(1998+1)+1"), -1.5);
  EXPECT_EQ(par_Evaluate("R(1999+1)"), INFINITY);
  EXPECT_EQ(par_Evaluate("R(2000)=1"), INFINITY);
}

// A reset before a program start forgets what the last block left and
// starts from where the machine stands, in the unit in force; an X that is
// a diameter axis with diameter words reads as a diameter.
TEST_F(RParam, AResetStartsFromTheMachinePosition) {
  // The unit field is the active code in the group of G70. x and y are the programmed positions
  // expected after the reset.
  struct Case {
    u8 diameterAxes;
    u16 wordBits;
    u8 unit;
    f64 x, y;
  } cases[] = {
      {0x00, 0x0002, 71, 12.5, -5},
      {0x01, 0x0002, 71, 25, -5},
      {0x01, 0x0000, 71, 12.5, -5},
      {0x00, 0x0000, 70, 12.5 / 25.4, -5 / 25.4},
  };
  // Machine positions 125000 and -50000 read as 12.5 and -5 under code 71, and are divided by 25.4
  // under 70. Only with both axis bit 0x01 and word bit 0x0002 does X double to 25.
  for (const Case& c : cases) {
    SetUp();
    ChannelRecord& ch = Ch();
    ch.md.SetB(kmsd::B_diameterAxes, c.diameterAxes);
    ch.md.SetW(kmsd::W_diameterWordBits, c.wordBits);
    ch.activeG[nc_GroupOfG(70, 0)] = c.unit;
    ch.machinePosition[0] = 125000;
    ch.machinePosition[1] = -50000;
    // Nonzero values go in first so the reset is seen clearing them.
    P().parItemLength = 8;
    P().parJumpTarget = 50;
    P().parErrorNumber = 149;
    par_ProcessBlock(nullptr, 0);
    EXPECT_EQ(P().parItemLength, 0);
    EXPECT_EQ(P().parJumpTarget, 0);
    EXPECT_EQ(P().parErrorNumber, 0);
    EXPECT_DOUBLE_EQ(P().programmedPosition[0], c.x);
    EXPECT_DOUBLE_EQ(P().programmedPosition[1], c.y);
  }
}

// A point with trailing zeros loses the zeros, and a bare point goes too: "100." becomes "100".
// Text without a point stays as it is, and "1.2.00" becomes "1.2".
TEST_F(RParam, TrimmingPrintedNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.500", "12.5"}, {"-3.000", "-3"}, {"100.", "100"}, {"7", "7"},
      {"0.000", "0"},     {"12", "12"},     {"1.2.00", "1.2"}, {"100", "100"}};
  for (auto [in, out] : cases) {
    char text[16];
    std::snprintf(text, sizeof text, "%s", in);
    EXPECT_STREQ(par_TrimZeros(text), out) << in;
  }
}

// ---- Block processing ----------------------------------------------------

struct BlockCase {
  const char* block;
  std::vector<Preset> presets;
  const char* text;
  // An error of 0 means the block succeeds. column is the error column the interpreter records.
  u16 error;
  u16 column;
  std::vector<Preset> after;
};

// Each case resets the dialect and the interpreter, presets parameters and processes the block. It
// then checks the text left, that the return value is nonzero exactly when no error is expected,
// the error number and column, and the listed parameter values. The fixture argument is unused.
void CheckBlocks(RParam& test, const BlockCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const BlockCase& c = cases[i];
    nc_test::InstallDialect();
    par_ProcessBlock(nullptr, 0);
    Set(c.presets);
    Result r = Process(c.block);
    const ParamInterpState& p = Ch().param;
    EXPECT_EQ(r.text, c.text) << c.block;
    EXPECT_EQ(r.ok, c.error == 0) << c.block;
    EXPECT_EQ(p.parErrorNumber, c.error) << c.block;
    EXPECT_EQ(p.parErrorColumn, c.column) << c.block;
    for (const Preset& a : c.after) EXPECT_EQ(R(a.n), a.value) << c.block << " R" << a.n;
  }
  (void)test;
}

TEST_F(RParam, BlocksAssignReplaceAndPassWords) {
  // Assignments vanish from the text and words take their computed values: "N5 R1=R2+ R3 X1" with
  // R2=2 and R3=3 stores 5 in R1 and leaves "N5 X1". A blank after an operator does not end the
  // expression when a parameter follows, but a word such as X5 does, giving error 149 with R1 left
  // at 2. Divided values print with eight decimals, as in 0.33333333. Printing 1e300 gives 110,
  // the error the next test gives for text past 259 characters.
  const BlockCase cases[] = {
      {"R1=2+3*4", {}, "", 0, 0, {{1, 20}}},
      {"X=R1", {{1, 12.5}}, "X12.5", 0, 0, {}},
      {"X-R1", {{1, 12.5}}, "X-12.5", 0, 0, {}},
      {"Q1=R1", {{1, 12.5}}, "Q1=12.5", 0, 0, {}},
      {"N5 R1=R2+ R3 X1", {{2, 2}, {3, 3}}, "N5 X1", 0, 0, {{1, 5}}},
      {"R1=R2+ X5", {{1, 7}, {2, 2}, {3, 3}}, "", 149, 0, {{1, 2}}},
      // The reader splits X-R1 into X- and R1: one word again.
      {"G1 X- R1 Y10", {{1, -20}}, "G1 X20 Y10", 0, 0, {}},
      {"X+ R1", {{1, 12.5}}, "X12.5", 0, 0, {}},
      {"X- P5", {{5, 7}, {7, 3}}, "X-3", 0, 0, {}},
      {"X- ~1 Y- R1", {{1, 4}}, "X-4 Y-4", 0, 0, {}},
      // A word without its value stops the block.
      {"G1 X- Y10", {}, "G1", 149, 0, {}},
      {"X= Y=", {}, "", 149, 0, {}},
      {"N5 X+", {}, "N5", 149, 0, {}},
      {"X=R1+", {{1, 1}}, "", 149, 0, {}},
      {"R10=2+ X5", {{10, 7}}, "", 149, 0, {{10, 2}}},
      {"R5= ~12", {{5, 1}, {12, 3}}, "R5=3", 0, 0, {{5, 1}}},
      {"X10.500   Y10.000", {}, "X10.5 Y10", 0, 0, {}},
      {"G1 X=R1/3", {{1, 1}}, "G1 X0.33333333", 0, 0, {}},
      {"R1=1 R2=R1+1 X=R2", {}, "X2", 0, 0, {{1, 1}, {2, 2}}},
      {"N7 R1=5/0 X1", {{1, 3}}, "N7", 149, 0, {{1, 5}}},
      {"X=R1", {{1, 1e300}}, "", 110, 0, {}},
      {"R1=R2*R2", {{1, 3}, {2, 1e200}}, "", 149, 0, {{1, 1e200}}},
  };
  CheckBlocks(*this, cases, std::size(cases));
}

// The text written back may grow to 259 characters, not one more.
TEST_F(RParam, WrittenBackTextUpTo259Characters) {
  std::string block;
  for (int i = 0; i < 21; ++i) block += " X=R1";
  std::string written;
  for (int i = 0; i < 21; ++i) written += " X1.23456789";
  const std::string fits = "N123456" + block, fitsWritten = "N123456" + written;
  const BlockCase cases[] = {{fits.c_str(), {{1, 1.23456789}}, fitsWritten.c_str(), 0, 0, {}}};
  CheckBlocks(*this, cases, std::size(cases));
  Set({{1, 1.23456789}});
  Result r = Process(("N1234567" + block).c_str());
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(P().parErrorNumber, 110);
  EXPECT_LE(r.text.size(), 259u);
}

// parG2 keeps the active code of each M group, here the group of M3, where 255 means no group.
// Both M3 and M5 land in it.
TEST_F(RParam, MWordsFollowTheBlock) {
  const u8 group = nc_GroupOfM(3, 0);
  ASSERT_NE(group, 255);
  P().parG2[group] = 5;
  Process("M3 X1");
  EXPECT_EQ(P().parG2[group], 3);
  Process("M5");
  EXPECT_EQ(P().parG2[group], 5);
}

TEST_F(RParam, ParameterNumbersBeyondR1999AreRefused) {
  // The column is the 0-based offset of the refused word: "@201 R1 " is 8 characters before R2000,
  // "@201 " is 5 before it in the R-operand case.
  const BlockCase cases[] = {
      {"@201 R1 R2000", {{1, 4}}, "", 191, 8, {{1, 4}}},      // W operand
      {"@cd0 R1 R2000", {{1, 4}}, "", 191, 8, {{1, 4}}},      // V operand
      {"@201 R2000 K1", {}, "", 191, 5, {}},                  // R operand
      {"@201 R1 P5", {{1, 4}, {5, 2000}}, "", 191, 8, {{1, 4}}},
      {"X1 @201 R1", {}, "X1", 190, 0, {}},  // a missing operand names no word
  };
  CheckBlocks(*this, cases, std::size(cases));
}

TEST_F(RParam, OperandsAndUnknownCodes) {
  // "X1 @999" reports column 3, the start of the unknown code. P5 with R5=7.9 reads R7 = 11. R5 of
  // 2500 or -1 is refused with 191. A K without digits gives 0, and an R without digits writes R0.
  const BlockCase cases[] = {
      {"X1 @999", {}, "X1", 190, 3, {}},
      {"@C40 R1", {{1, 2}}, "X2", 0, 0, {}},
      {"@201 R1", {}, "", 190, 0, {}},
      {"@201 Q7 K1", {}, "", 191, 5, {}},
      {"@201 R1 P5", {{5, 2500}}, "", 191, 8, {}},
      {"@201 R1 P5", {{5, -1}}, "", 191, 8, {}},
      {"@201 R1 P5", {{5, 7.9}, {7, 11}}, "", 0, 0, {{1, 11}}},
      {"@201 R1 K", {{1, 4}}, "", 0, 0, {{1, 0}}},
      {"@201 R K3", {}, "", 0, 0, {{0, 3}}},
      {"@201 R1 K1.5.5", {}, "", 191, 8, {}},
      {"@201 R700 K-2.25", {}, "", 0, 0, {{700, -2.25}}},
      {"@2019 R2 K1 X1", {}, "X1", 0, 0, {{2, 1}}},  // characters after the fourth are not looked at
  };
  CheckBlocks(*this, cases, std::size(cases));
  EXPECT_EQ(g_saveRequest, 1);
}

// Bit 0x02 of parFlags marks a pending jump and parJumpTarget holds the target. K-60 still gives
// 60. An R7 of -1e-13 counts as 0, so the case code does not jump. In the @111 list each K value
// is paired with the N after it, and the trailing @100 K30 catches 3. Without that catch, or with
// @100 given an N instead of a K, the block fails with 190.
TEST_F(RParam, JumpsAndCaseJumps) {
  struct Case {
    const char* block;
    f64 r7;
    i32 target;  // 0: no jump
    u16 error;
  };
  const Case cases[] = {
      {"N10 @100 K50 X1", 0, 50, 0},
      {"@100 R7", 12, 12, 0},
      {"@100 K1e9", 0, 0, 191},
      {"@100 R7", 3e10, 0, 192},
      {"@101 K-60", 0, 60, 0},
      {"@124 R7 K0 K99911", -1, 99911, 0},
      {"@124 R7 K0 K99911", -1e-13, 0, 0},  // snaps to 0
      {"@121 R7 K3901 K99914", 3901, 0, 0},
      {"@121 R7 K3901 K99914", 3900, 99914, 0},
      {"@160 R7 K0 K5", 0, 5, 0},
      {"@166 R7 K0 K5", 1, 5, 0},
      {"@133 R7 K1 K5", 1, 5, 0},
      {"@137 R7 K1 K5", 1, 0, 190},
      {"@111 R7 K1 N10 K2 N20 @100 K30", 1, 10, 0},
      {"@111 R7 K1 N10 K2 N20 @100 K30", 2, 20, 0},
      {"@111 R7 K1 N10 K2 N20 @100 K30", 3, 30, 0},
      {"@111 R7 K1 N10 K2 N20", 3, 0, 190},
      {"@111 R7 K1 N10 @100 N30", 3, 0, 190},
  };
  for (const Case& c : cases) {
    SetUp();
    Set({{7, c.r7}});
    Result r = Process(c.block);
    EXPECT_EQ(P().parErrorNumber, c.error) << c.block;
    EXPECT_EQ((P().parFlags & 0x02) != 0, c.target != 0) << c.block;
    if (c.target) {
      EXPECT_EQ(P().parJumpTarget, c.target) << c.block;
    }
  }
  SetUp();
  // The jump ends the block's text: X1 after it is not passed on.
  EXPECT_EQ(Process("N10 @100 K50 X1").text, "N10");
}

TEST_F(RParam, ParameterStack) {
  // R300 holds the stack pointer, here 301. "@041 R1 R3" copies R1 to R3 into R301 to R303, clears
  // the sources to 0 and moves the pointer to 304. "@043 R1 R3" moves them back and restores 301.
  Set({{300, 301}, {1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(Process("@041 R1 R3").ok, 1);
  EXPECT_EQ(R(300), 304);
  EXPECT_EQ(R(301), 1);
  EXPECT_EQ(R(303), 3);
  EXPECT_EQ(R(1) + R(2) + R(3), 0);
  EXPECT_EQ(Process("@043 R1 R3").ok, 1);
  EXPECT_EQ(R(1), 1);
  EXPECT_EQ(R(3), 3);
  EXPECT_EQ(R(300), 301);
  // Pushed by count; the pops take the words in order, the last pushed first.
  Set({{5, 5}, {750, 7.5}});
  // The K count pushes the two named words R5 and R750. The push leaves R750 at 0.
  EXPECT_EQ(Process("@040 K2 R5 R750").ok, 1);
  EXPECT_EQ(R(750), 0);
  EXPECT_EQ(Process("@042 K2 R5 R750").ok, 1);
  EXPECT_EQ(R(5), 7.5);
  EXPECT_EQ(R(750), 5);
  // Underflow keeps the pointer, so a later push cannot overwrite it.
  EXPECT_EQ(Process("@042 K1 R5").ok, 0);
  EXPECT_EQ(P().parErrorNumber, 190);
  EXPECT_EQ(R(300), 301);
  // Overflow: the value reaches R699, then the error.
  Set({{300, 699}, {1, 9}, {2, 8}});
  EXPECT_EQ(Process("@041 R1 R2").ok, 0);
  EXPECT_EQ(P().parErrorNumber, 190);
  EXPECT_EQ(R(699), 9);
  EXPECT_EQ(R(2), 8);
  EXPECT_EQ(Process("@040 K1 R2").ok, 0);  // pointer 700 is refused
  EXPECT_EQ(R(2), 8);
}

TEST_F(RParam, ArithmeticCodes) {
  struct Case {
    const char* block;
    f64 expected;  // R1 afterwards
    u16 error;
  };
  const f64 keep = 77;  // R1's value before
  // "@613" turns 16 into 4 and fails on -4; "@614 K3 K4" gives 5. A failing code leaves R1 at 77
  // with error 192. "@603" and "@210" are rejected with 190.
  const Case cases[] = {
      {"@200 R1", 0, 0},
      {"@201 R1 K-2", -2, 0},
      {"@610 R1 K-2.5", 2.5, 0},
      {"@613 R1 K16", 4, 0},
      {"@613 R1 K-4", keep, 192},
      {"@614 R1 K3 K4", 5, 0},
      {"@620 R1", keep + 1, 0},
      {"@621 R1", keep - 1, 0},
      {"@630 R1 K90", 1, 0},
      {"@631 R1 K0", 1, 0},
      {"@632 R1 K45", std::tan(M_PI / 4), 0},
      {"@632 R1 K90", keep, 192},
      {"@632 R1 K-270", keep, 192},
      {"@632 R1 K450", std::tan(450 * M_PI / 180), 0},
      {"@634 R1 K1", 90, 0},
      {"@634 R1 K1.5", keep, 192},
      {"@637 R1 K-1 K0", 270, 0},
      {"@637 R1 K0 K0", keep, 192},
      {"@640 R1 K1", 0, 0},
      {"@640 R1 K0", keep, 192},
      {"@641 R1 K0", 1, 0},
      {"@641 R1 K1000", keep, 192},
      {"@603 R1 K1", keep, 190},
      {"@210 R1", keep, 190},
  };
  for (const Case& c : cases) {
    SetUp();
    Set({{1, keep}});
    Process(c.block);
    EXPECT_EQ(P().parErrorNumber, c.error) << c.block;
    EXPECT_NEAR(R(1), c.expected, 1e-12) << c.block;
  }
  SetUp();
  // Both codes run in order within one block. 2.9999999999999 becomes 3 before the @202 code, so
  // R1 and R2 end as 5 and 3.
  Set({{1, 2.9999999999999}, {2, 5}});
  Process("@622 R1 @202 R1 R2");
  EXPECT_EQ(R(1), 5);
  EXPECT_EQ(R(2), 3);  // snapped before truncation
}

TEST_F(RParam, ProgramErrorsAndRecords) {
  EXPECT_EQ(Process("X1 @4c0 K4012 Y2").text, "X1");
  EXPECT_EQ(P().parErrorNumber, 504);  // 12 / 5 + 12 mod 5 + 500
  EXPECT_EQ(P().parErrorColumn, 0);
  // Up to 4000 the number itself; above it folded from 500 on.
  for (auto [block, number] : {std::pair{"@4c0 K4000", 4000}, {"@4c0 K4001", 501}, {"@4c0 K4005", 501}}) {
    SetUp();
    EXPECT_EQ(Process(block).ok, 0) << block;
    EXPECT_EQ(P().parErrorNumber, number) << block;
  }
  for (const char* bad : {"@4c0 K0", "@4c0 K-5", "@4c0 K4000000000"}) {
    SetUp();
    EXPECT_EQ(Process(bad).ok, 0) << bad;
    EXPECT_EQ(P().parErrorNumber, 192) << bad;  // never an error without a number
  }
  SetUp();
  // The three record codes leave 10 bytes in parItems and set bit 0x04 of parFlags.
  Process("@306 R258 K3 @408 K1 K2 K3 @714");
  EXPECT_EQ(P().parFlags & 0x04, 0x04);
  ASSERT_EQ(P().parItemLength, 10);
  const u8 items[] = {5, 110, 2, 1, 2, 5, 112, 0, 2, 3};
  EXPECT_EQ(std::memcmp(P().parItems, items, sizeof items), 0);
  // The index is a byte: W up to 256.
  SetUp();
  // K256 lands as byte 255, one less than the K value. K257 and K0 are refused and leave no items.
  EXPECT_EQ(Process("@306 R258 K256").ok, 1);
  const u8 last[] = {5, 110, 2, 1, 255};
  ASSERT_EQ(P().parItemLength, 5);
  EXPECT_EQ(std::memcmp(P().parItems, last, sizeof last), 0);
  for (const char* bad : {"@306 R258 K257", "@306 R1 K0"}) {
    SetUp();
    EXPECT_EQ(Process(bad).ok, 0) << bad;
    EXPECT_EQ(P().parErrorNumber, 192) << bad;
    EXPECT_EQ(P().parItemLength, 0) << bad;
  }
  SetUp();
  // Both failing record codes leave parItemLength at 0.
  EXPECT_EQ(Process("@76d K5 K0 K0 K0").ok, 0);
  EXPECT_EQ(Process("@408 K1 K256 K0").ok, 0);
  EXPECT_EQ(P().parItemLength, 0);
}

TEST_F(RParam, CallsAndHoldFlags) {
  ProgramReader& r = Ch().reader;
  // @d30 puts the call name "81" in the reader and @d31 sets 3 repeats. A second @d30 in a later
  // block, while the call is still set, fails with 150. @e11 afterwards clears bit 0x02 of
  // holdFlags.
  EXPECT_EQ(Process("@d30 K81 @d31 K3 @e12").ok, 1);
  EXPECT_STREQ(r.callName, "81");
  EXPECT_EQ(r.callRepeatCount, 3);
  EXPECT_EQ(Ch().readerStack.levels[0].flags & 0x05, 0x05);
  EXPECT_EQ(r.holdFlags & 3, 3);
  EXPECT_EQ(Process("@d30 K82").ok, 0);
  EXPECT_EQ(P().parErrorNumber, 150);
  Process("@e11");
  EXPECT_EQ(r.holdFlags & 3, 1);
}

TEST_F(RParam, GeneratedWords) {
  // 9e17 prints as a full 18-digit integer without an exponent.
  Set({{1, 9e17}, {2, 2.5}});
  // The dialect has X, Y and Z for the absolute axes.
  EXPECT_EQ(Process("@cf2 @c00 R1 @c01 R1 @c02 R1").text, "Z900000000000000000");
  EXPECT_EQ(Process("@c00 R1").text, "X900000000000000000");
  EXPECT_EQ(Process("@cf1 @c00 R2 @c01 R1").text, "X2.5 Y900000000000000000");
  // "@440 K2 K-1.25" gives Y-1.25 and "@442 K0 K800" gives S800. A first K of 5 is refused with
  // 192.
  EXPECT_EQ(Process("@440 K2 K-1.25 @442 K0 K800").text, "Y-1.25 S800");
  EXPECT_EQ(Process("@440 K5 K1").ok, 0);
  EXPECT_EQ(P().parErrorNumber, 192);
  EXPECT_EQ(Process("@c03 R2").ok, 0);  // no fourth axis word
  EXPECT_EQ(P().parErrorNumber, 190);
  Set({{3, 0}});
  // With R3=0 the first @cd0 leaves R3 at 0, while the second writes 1 to R4.
  EXPECT_EQ(Process("@cd0 R3 R1 @cd0 R4 R2").ok, 1);
  EXPECT_EQ(R(3), 0);
  EXPECT_EQ(R(4), 1);
}

TEST_F(RParam, GCodesFollowTheBlock) {
  // parG keeps the active code of each G group, updated by every processed block.
  u8 group = nc_GroupOfG(1, 0);
  ASSERT_NE(group, 255);
  Process("G1 X1");
  EXPECT_EQ(P().parG[group], 1);
  Process("G0");
  EXPECT_EQ(P().parG[group], 0);
  // R2 equals the group of G1, so the code that "@d21 R2 R1" looks up, 3 held in R1, is in the
  // same group as G1. Asking for 99 gives -1.
  Process("@d22 R1 K3 @d21 R2 R1 @d22 R3 K99");
  EXPECT_EQ(R(1), 3);
  EXPECT_EQ(R(2), group);
  EXPECT_EQ(R(3), -1);
  Ch().gNumberOfIndex[3] = 3;
  EXPECT_EQ(Process("@d20 R1").text, "G3");
  EXPECT_EQ(P().parG[group], 3);
  // With index 3 set to 0xFFFF, @d20 generates no word at all.
  Ch().gNumberOfIndex[3] = 0xFFFF;
  EXPECT_EQ(Process("@d20 K3").text, "");
}

}  // namespace

namespace {

class RParamData : public RParam {
 protected:
  ChannelMachineData& Md() { return Ch().md; }
  u16 Error() { return P().parErrorNumber; }
};

TEST_F(RParamData, SystemValuesAndChannelState) {
  Md().SetB(kmsd::B_axisMask, 0x07);
  // With axis mask 0x07 the code K157 reads 1230, and with 0x03 it reads 1130.
  Process("@300 R1 K157 @300 R2 K2521 @3e4 R3 K0 @372 R4");
  EXPECT_EQ(R(1), 1230);
  EXPECT_EQ(R(2), 10000);
  EXPECT_EQ(R(3), 1);  // gear stage 0
  EXPECT_EQ(R(4), 1);
  Md().SetB(kmsd::B_axisMask, 0x03);
  Process("@300 R1 K157");
  EXPECT_EQ(R(1), 1130);
  EXPECT_EQ(Process("@300 R1 K5").ok, 0);
  EXPECT_EQ(Error(), 192);
  // A group without an active code, and an active one in the reset state.
  Ch().stateBits = 0x02;
  std::memset(Ch().activeG, 255, sizeof Ch().activeG);
  Ch().activeG[2] = 90;
  Ch().gNumberOfIndex[90] = 90;
  // activeG is filled with 255, so the group of K5 has no active code and reads 65535. The group
  // of K2 reads 90.
  Process("@36b R1 K0 K5 @36b R2 K0 K2");
  EXPECT_EQ(R(1), 65535);
  EXPECT_EQ(R(2), 90);
  EXPECT_EQ(Process("@36b R1 K0 K24").ok, 0);
  EXPECT_EQ(Process("@36b R1 K2 K1").ok, 0);  // there is no second channel
  EXPECT_EQ(Error(), 192);
  EXPECT_EQ(Process("@713 R999").ok, 0);
  EXPECT_EQ(Error(), 191);
  Ch().workPosition[1] = 123450;
  // workPosition[1] = 123450 reads as 12.345 for K2, so K counts axes from 1. K5 is refused.
  Process("@360 R1 K2");
  EXPECT_EQ(R(1), 12.345);
  EXPECT_EQ(Process("@360 R1 K5").ok, 0);
}

TEST_F(RParamData, DialectAnswersScalingPlaneAndRetainData) {
  Md().SetW(kmsd::W_diameterWordBits, 0x0002);
  Ch().translator.scaleFactor[0] = 100000;
  u8* retain = Ch().sd.plcRetain();
  retain[4] = 0xFF, retain[5] = 0xFF, retain[6] = 0xFE, retain[7] = 0x0C;  // -500, big-endian
  Ch().stateBits = 0x02;
  const u8 plane[4] = {0, 1, 0x82, 255};
  std::memcpy(Ch().planeAxes, plane, 4);
  // The same code with K5011 gives 1 for K4 and K7 and 0 for K1. @367 writes the five parameters
  // from R995 on, checked together below.
  Process("@302 R1 K5011 K4 @302 R2 K5011 K7 @302 R3 K5011 K1 @310 R4 K2000 @34e R5 K0 @367 R995 K0");
  EXPECT_EQ(R(1), 1);
  EXPECT_EQ(R(2), 1);
  EXPECT_EQ(R(3), 0);
  EXPECT_EQ(R(4), 1);
  EXPECT_EQ(R(5), -500);
  EXPECT_EQ(std::vector<f64>({R(995), R(996), R(997), R(998), R(999)}), std::vector<f64>({1, 2, 3, 0, 1}));
  EXPECT_EQ(Process("@310 R1 K3123").ok, 0);
  EXPECT_EQ(Error(), 192);
  EXPECT_EQ(Process("@302 R1 K5002 K3").ok, 0);
  EXPECT_EQ(Error(), 192);
  EXPECT_EQ(Process("@367 R996 K0").ok, 0);
  EXPECT_EQ(Error(), 191);
}

TEST_F(RParamData, ToolTableWritesInTheBlocksUnit) {
  // K2.5 is stored as 25000. Under G70 it is 2.5 × 25.4 × 10000 = 635000. Under G71, @423 with K-1
  // adds -10000, giving 625000, which @320 reads back as 62.5.
  Process("@420 K0 K5 K4 K2.5");
  EXPECT_EQ(Ch().sd.ToolTable(3, 5), 25000);
  Process("G70 @420 K0 K5 K4 K2.5");
  EXPECT_EQ(Ch().sd.ToolTable(3, 5), 635000);
  Process("G71 @423 K0 K5 K4 K-1 @320 R1 K0 K5 K4");
  EXPECT_EQ(Ch().sd.ToolTable(3, 5), 625000);
  EXPECT_DOUBLE_EQ(R(1), 62.5);
  Md().SetW(kmsd::W_diameterWordBits, 1u << 11);  // radius columns hold diameters
  // With word bit 11 set, the same K2.5 is stored halved as 12500, and the K1 column takes the
  // value 7.
  Process("@420 K0 K5 K4 K2.5 @420 K0 K5 K1 K7");
  EXPECT_EQ(Ch().sd.ToolTable(3, 5), 12500);
  EXPECT_EQ(Ch().sd.toolKind(5), 7);
  // Each refused write or read fails with 192 and leaves the entry at 12500.
  for (const char* bad : {"@420 K1 K5 K4 K1", "@420 K0 K101 K4 K1", "@420 K0 K5 K10 K1", "@420 K0 K5 K4 K1000000",
                          "@320 R1 K0 K-1 K2"}) {
    Process(bad);
    EXPECT_EQ(Error(), 192) << bad;
  }
  EXPECT_EQ(Ch().sd.ToolTable(3, 5), 12500);
}

TEST_F(RParamData, ZeroOffsetsAndProgrammedShift) {
  u8* slots = Md().BPtr(kmsd::B_offsetSlots);
  slots[3 * 1 + 1] = 0x18;  // slot 1: listed and programmed
  Md().SetB(kmsd::B_dialectOptions + 3, 0x10);  // shifts are negated
  // @430 writes 12.5, and @431 then adds 0.5 to the same entry: 13, stored as 130000.
  Process("@430 K1 K2 K0 K12.5 @431 K1 K2 K0 K0.5 @330 R1 K1 K2 K0");
  EXPECT_EQ(Ch().sd.zeroOffsets(1, 1), 130000);
  EXPECT_EQ(R(1), 13);
  // With the negating option set, K5 is stored as -50000 in both the setting data and the
  // translator, and @331 reads back 5.
  Process("@432 K1 K1 K5 @331 R2 K1 K1");
  EXPECT_EQ(Ch().sd.zeroOffsets(1, 0), -50000);
  EXPECT_EQ(Ch().translator.offsetValues[1][0], -50000);
  EXPECT_EQ(R(2), 5);
  EXPECT_EQ(Process("@430 K2 K1 K0 K1").ok, 0);  // no second such slot
  EXPECT_EQ(Error(), 192);
  Process("@d44 K1 K3 K-2");
  ASSERT_EQ(P().parItemLength, 8);
  // -20000 is 0xFFFFB1E0, here in low-byte-first order, unlike the high-byte-first retain data
  // above.
  const u8 item[] = {8, 102, 2, 1, 0xE0, 0xB1, 0xFF, 0xFF};  // -20000
  EXPECT_EQ(std::memcmp(P().parItems, item, sizeof item), 0);
}

}  // namespace
