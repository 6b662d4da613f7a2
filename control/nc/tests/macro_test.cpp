// The macro translator: the lines a macro line becomes, its translation
// errors, and macro programs run through the stages of the core.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/nc/macro.h"
#include "control/nc/rparam.h"
#include "control/nc/tests/program_run.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"

namespace {

using nc_test::Ch;

// The lines generated for one normalised line, and what stays of the line.
struct Expansion {
  std::string line;
  std::vector<std::string> pending;
};

Expansion Expand(const char* line) {
  char text[600];
  std::snprintf(text, sizeof text, "%s", line);
  mac_TranslateLine(text, 0);
  Expansion e{text, {}};
  for (MacroLine* l = Ch().reader.pendingMacroLines; l; l = l->next) e.pending.push_back(l->text);
  mac_FreeLines(&Ch().reader.pendingMacroLines);
  return e;
}

// The eleven lines that check a variable number in R<k> and read a system
// variable.
std::vector<std::string> ReferenceLines(int k) {
  auto r = [](int n) { return "R" + std::to_string(n); };
  const std::string K = r(k), K1 = r(k + 1), K2 = r(k + 2), K3 = r(k + 3);
  return {"@124 " + K + " K0 K99911 @123 " + K + " K33 K99916 @124 " + K + " K100 K99911 @123 " + K +
              " K149 K99916 @124 " + K + " K500 K99911 @123 " + K + " K531 K99916 @125 " + K + " K1000 K99912",
          "N99911 @4c0 K453 @100 K99916",
          "N99912 @126 " + K + " K1015 K99913 " + K + "=" + K + "-1000 @041 R0 R31 @e12 @d30 K9998",
          K1 + "=R(" + K + ") " + K2 + "=R(" + K + "+16) @308 " + K3 + " " + K1 + " " + K2 + " " + K + "=" +
              std::to_string(k + 3) + " @043 R0 R31",
          "@714 @100 K99916",
          "N99913 @121 " + K + " K3901 K99914 @36e " + K1 + " K0 " + K + "=" + std::to_string(k + 1),
          "@714 @100 K99916",
          "N99914 @121 " + K + " K3902 K99915 @34e " + K1 + " K0 " + K + "=" + std::to_string(k + 1),
          "@714 @100 K99916",
          "N99915 @4c0 K455",
          "N99916 "};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MacroTranslation : public ::testing::Test {
 protected:
  // The program folder holds the subprogram of the system variables.
  void SetUp() override {
    nc_test::InstallDialect();
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "9998") << "M17\r\n";
    keptProgramDir_ = g_programDir;
    g_programDir = folder_.data();
  }
  void TearDown() override {
    mac_FreeLines(&Ch().reader.pendingMacroLines);
    g_programDir = keptProgramDir_;
    std::filesystem::remove_all(folder_);
  }
  std::string folder_ = ::testing::TempDir() + "macro_translation_" + std::to_string(getpid()) + "/";
  char* keptProgramDir_ = nullptr;
};

TEST_F(MacroTranslation, AssignmentBecomesTheLinesWithItsRangeChecks) {
  Expansion e = Expand("N10 #5 =3 X1");
  EXPECT_EQ(e.line, "");
  EXPECT_TRUE(Ch().reader.readerFlags & RF_MACRO_OUTPUT);
  EXPECT_EQ(e.pending, (std::vector<std::string>{
                           "N10 R1200=5.0000 @124 R1200 K1 K99903 @123 R1200 K33 K99904 @124 R1200 K100 K99901 "
                           "@123 R1200 K149 K99904 @124 R1200 K500 K99901 @123 R1200 K531 K99904 "
                           "@125 R1200 K1000 K99902",
                           "N99901 @4c0 K453 @100 K99906",
                           "N99902 @4c0 K455 @100 K99906",
                           "N99903 @4c0 K456 @100 K99906",
                           "N99904 ",
                           "N99905 R1201=3.0000 R(R1200+1000)=R1201",
                           "N99906 X1",
                       }));
}

TEST_F(MacroTranslation, VariablesInWordsAndExpressionsUseOneScratchParameterEach) {
  EXPECT_EQ(Expand("G1 X#1").pending,
            std::vector<std::string>{"R1300=1.0000"} + ReferenceLines(1300) +
                std::vector<std::string>{"G1 X=R(R1300+1000)"});
  // The second reference takes R1301; a system variable is read from the
  // parameter its checks leave the number of.
  EXPECT_EQ(Expand("G1 X#1 Y#1003").pending,
            std::vector<std::string>{"R1300=1.0000"} + ReferenceLines(1300) +
                std::vector<std::string>{"R1301=1003.0000"} + ReferenceLines(1301) +
                std::vector<std::string>{"G1 X=R(R1300+1000) Y=R(R1301)"});
  // Brackets nest; the variable number may be an expression of its own.
  EXPECT_EQ(Expand("#7 =[#2+1.5]*2").pending.back(), "N99906 ");
  std::vector<std::string> p = Expand("#7 =[#2+1.5]*2").pending;
  EXPECT_EQ(p[5], "R1300=2.0000");
  EXPECT_EQ(p[17], "N99905 R1201=(R(R1300+1000)+1.5000)*2.0000 R(R1200+1000)=R1201");
  // After "=" the reference is the value itself.
  EXPECT_EQ(Expand("R7=#2").pending.back(), "R7=R(R1300+1000)");
  // A second assignment ends the first one's value and repeats the labels,
  // which the forward search finds in turn.
  p = Expand("#1 =2 #3 =4").pending;
  ASSERT_EQ(p.size(), 13u);
  EXPECT_EQ(p[5], "N99905 R1201=2.0000 R(R1200+1000)=R1201");
  EXPECT_EQ(p[6].substr(0, 26), "N99906 R1200=3.0000 @124 R");
  EXPECT_EQ(p[11], "N99905 R1201=4.0000 R(R1200+1000)=R1201");
  p = Expand("X#[#3+1]").pending;
  EXPECT_EQ(p[0], "R1301=3.0000");
  EXPECT_EQ(p[12], "R1300=(R(R1301+1000)+1.0000)");
  EXPECT_EQ(p.back(), "X=R(R1300+1000)");
}

// Without the subprogram the call line becomes an error that names it, so
// that nothing is saved for a call that cannot run.
TEST_F(MacroTranslation, WithoutSubprogram9998ASystemVariableIsAnError) {
  std::filesystem::remove(folder_ + "9998");
  std::vector<std::string> p = Expand("X#1002").pending;
  ASSERT_EQ(p.size(), 13u);
  EXPECT_EQ(p[3], "N99912 @126 R1300 K1015 K99913 @4c0 K457");
  EXPECT_EQ(p[6], ReferenceLines(1300)[5]) << "#3901 is read as before";
}

TEST_F(MacroTranslation, ConditionsBecomeConditionalJumps) {
  EXPECT_EQ(Expand("N5 IF [#1 EQ 5] GOTO20 X1").pending,
            std::vector<std::string>{"R1300=1.0000"} + ReferenceLines(1300) +
                std::vector<std::string>({"N5 R1200=R(R1300+1000) R1201=5.0000 R1202=20.0000 "
                                          "@122 R1200 R1201 K99971 @100 K99972",
                                          "N99971 @101 R1202", "N99972 X1"}));
  struct Case {
    const char* word;
    const char* jump;
  } cases[] = {{"EQ", "@122"}, {"ne", "@121"}, {"GT", "@126"}, {"GE", "@125"}, {"LT", "@124"}, {"LE", "@123"}};
  for (const Case& c : cases) {
    std::vector<std::string> p = Expand(("IF [2 " + std::string(c.word) + " 3] GOTO7").c_str()).pending;
    ASSERT_EQ(p.size(), 3u) << c.word;
    EXPECT_EQ(p[0], std::string("R1200=2.0000 R1201=3.0000 R1202=7.0000 ") + c.jump +
                        " R1200 R1201 K99971 @100 K99972");
  }
  EXPECT_EQ(Expand("GOTO 40").pending, (std::vector<std::string>{"R1200=40.0000 @101 R1200"}));
  EXPECT_EQ(Expand("IF [1 LT 2] THEN #3 =4").pending,
            (std::vector<std::string>{
                "R1200=1.0000 R1201=2.0000 @124 R1200 R1201 K99971 @100 K99977", "N99971 ",
                "R1202=3.0000 @124 R1202 K1 K99974 @123 R1202 K33 K99975 @124 R1202 K100 K99972 "
                "@123 R1202 K149 K99975 @124 R1202 K500 K99972 @123 R1202 K531 K99975 @125 R1202 K1000 K99973",
                "N99972 @4c0 K453 @100 K99977", "N99973 @4c0 K455 @100 K99977", "N99974 @4c0 K456 @100 K99977",
                "N99975 ", "N99976 R1201=4.0000 R(R1202+1000)=R1201", "N99977 "}));
  // A target read through variables: their lines come after the label the
  // jump lands on.
  std::vector<std::string> p = Expand("IF [1 EQ 1] THEN #[#1+1] =5").pending;
  ASSERT_EQ(p.size(), 21u);
  EXPECT_EQ(p[1], "N99971 ");
  EXPECT_EQ(p[2], "R1300=1.0000");
  EXPECT_EQ(p[14].substr(0, 33), "R1202=(R(R1300+1000)+1.0000) @124");
}

TEST_F(MacroTranslation, ErrorsBecomeErrorLinesWhereTheyAreFound) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"IF#1 EQ 5 GOTO20", "@4c0 K451"},      // no bracket
      {"IF [1 XX 5] GOTO20", "@4c0 K452"},    // no comparison word
      {"IF [1 EQ 5] X20", "@4c0 K452"},       // neither GOTO nor THEN
      {"IF [1 EQ 5 GOTO20", "@4c0 K451"},     // no closing bracket
      {"IF [1 EQ 5] THEN X =1", "@4c0 K451"}, // not a variable
      {"#[1 =2] =3", "@4c0 K451"},            // "=" inside brackets
      {"#[[1] =3", "@4c0 K451"},              // a bracket left open
      {"THEN", "@4c0 K451"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> p = Expand(c.line).pending;
    ASSERT_FALSE(p.empty()) << c.line;
    EXPECT_NE(std::find(p.begin(), p.end(), c.error), p.end()) << c.line;
  }
  // Nothing but the error and the text built until then.
  EXPECT_EQ(Expand("N10 IF#1 EQ 5 GOTO20").pending, (std::vector<std::string>{"@4c0 K451", "N10 "}));
}

TEST_F(MacroTranslation, PlainLinesPassAndASecondMacroLineWaits) {
  Expansion e = Expand("N10 G1 X10 Y-5 F100");
  EXPECT_EQ(e.line, "N10 G1 X10 Y-5 F100");
  EXPECT_TRUE(e.pending.empty());
  EXPECT_FALSE(Ch().reader.readerFlags & RF_MACRO_OUTPUT);
  char first[] = "#1 =2";
  mac_TranslateLine(first, 0);
  ASSERT_NE(Ch().reader.pendingMacroLines, nullptr);
  char second[16] = "#2 =3";
  mac_TranslateLine(second, 0);
  EXPECT_STREQ(second, "@4c0 K450");
}

// Each reference costs a line of checks and widens the expression; a line
// longer than the translator takes becomes an error line, not a cut line.
TEST_F(MacroTranslation, AResultLongerThanABlockIsABlockError) {
  std::string sum = "#1 =";
  for (int i = 0; i < 20; ++i) sum += "[#1+1]+";
  for (const std::string& line : {sum + "1", "#1 =" + std::string(300, '9')}) {
    std::vector<std::string> p = Expand(line.c_str()).pending;
    EXPECT_NE(std::find(p.begin(), p.end(), "@4c0 K110"), p.end());
    for (const std::string& l : p) EXPECT_LE(l.size(), 259u);
  }
}

// ---- Macro programs run through the core --------------------------------

class MacroRunTest : public ProgramRunTest {
 protected:
  static f64 R(u32 n) { return par_GetParam(0, n); }
};

TEST_F(MacroRunTest, AssignmentSetsTheVariablesParameter) {
  par_SetParam(0, 1001, 2.5);
  Select("N10 #5 =#1*2 #6 =7\r\nN20 G0 X#5\r\nN30 M30\r\n");
  Run(200);
  EXPECT_EQ(Alarms(), "");
  EXPECT_EQ(R(1005), 5.0);
  EXPECT_EQ(R(1006), 7.0);
  EXPECT_EQ(Ch().targetPosition[0], 50000);
  EXPECT_EQ(Ch().reader.pendingMacroLines, nullptr);
  EXPECT_TRUE(Ended());
}

TEST_F(MacroRunTest, VariableNumbersOutsideTheRangesStopTheProgram) {
  struct Case {
    const char* line;
    u32 alarm;
  } cases[] = {{"#40 =1", 453},   {"#0 =1", 456},       {"#1000 =1", 455}, {"X#40", 453},
               {"X#1016", 455},  {"#2 = #-1", 453},    {"#-1 = 2", 451},  {"#9 = 1.2.3", 149},
               {"X#1.2.3", 149}, {"#9 = [1.5.]", 149}, {"IF [1 EQ 1] THEN #[#40] =5", 453}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    Select(std::string("N10 ") + c.line + "\r\nN20 G0 X7\r\nN30 M30\r\n");
    Run(200);
    EXPECT_EQ(Alarms(), std::to_string(c.alarm) + " ");
    EXPECT_EQ(Ch().targetPosition[0], 0) << "nothing after the error";
  }
}

// A counted loop: IF jumps back to the top of the loop until the count is
// reached, a second IF jumps forward over a block, THEN assigns.
TEST_F(MacroRunTest, LoopAndConditionRunToTheEndAtTheComputedPoints) {
  Select(
      "N10 #1 =0\r\n"
      "N20 #1 =#1+1\r\n"
      "N30 G1 X[#1*10] Y#1 F1000\r\n"
      "N40 IF [#1 LT 3] GOTO20\r\n"
      "N50 IF [#1 EQ 3] GOTO70\r\n"
      "N60 G0 X99\r\n"
      "N70 IF [#1 GE 3] THEN #2 =#1+4\r\n"
      "N80 IF [#1 NE 3] THEN #2 =99\r\n"
      "N90 G1 Y#2\r\n"
      "N100 M30\r\n");
  Run(400);
  EXPECT_EQ(Alarms(), "");
  EXPECT_EQ(R(1001), 3.0);
  EXPECT_EQ(R(1002), 7.0);
  ChannelRecord& ch = Ch();
  EXPECT_EQ(ch.targetPosition[0], 300000);
  EXPECT_EQ(ch.targetPosition[1], 70000);
  EXPECT_TRUE(Ended());
  std::vector<std::string> xMoves;
  for (const std::string& f : frames_)
    if (f.find(" 47 ") != std::string::npos) xMoves.push_back(f);
  EXPECT_EQ(xMoves.size(), 4u) << "three moves in the loop and the last one; N60 skipped";
}

// Where the statements leave the axes: a THEN target read through a
// variable, and assignments whose right side reads their own variable.
TEST_F(MacroRunTest, StatementsEndAtTheirComputedPoints) {
  struct Case {
    const char* program;  // before "N90 G0 X#2 Y#7"
    f64 x, y;
  } cases[] = {
      {"N10 #1 = 1 #3 = 6 #7 = 0\r\nN15 #5 = #3\r\nN20 IF [1 EQ 1] THEN #[#1 + 1] = 5\r\n", 5, 0},
      {"N10 #2 = 3 #7 = 4\r\nN20 #2 = 2 * #2\r\nN30 #7 = 10 - #7\r\n", 6, 6},
      {"N10 #2 = 1 #7 = 3\r\nN20 IF [#7 GT 2] THEN #2 = 10 - #7 * #2\r\n", 7, 3},
      // A condition that fails runs nothing of the target, not even its checks.
      {"N10 #2 = 1\r\nN20 IF [1 EQ 2] THEN #[#40] = 5\r\n", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TearDown();
    SetUp();
    Select(std::string(c.program) + "N90 G0 X#2 Y#7\r\nN99 M30\r\n");
    Run(400);
    EXPECT_EQ(Alarms(), "");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Ch().targetPosition[0], c.x * 10000);
    EXPECT_EQ(Ch().targetPosition[1], c.y * 10000);
  }
}

// Without O9998 a system variable stops the program at its block with an
// error of its own; R0-R31 keep their values.
TEST_F(MacroRunTest, WithoutSubprogram9998ParametersR0ToR31Stay) {
  for (u32 n : {0u, 5u, 6u, 31u}) par_SetParam(0, n, n + 0.5);
  Select("N10 G0 X1\r\nN20 #3 = #1002\r\nN30 G0 X2\r\nN40 M30\r\n");
  Run(300);
  EXPECT_EQ(Alarms(), "457 ");
  for (u32 n : {0u, 5u, 6u, 31u}) EXPECT_EQ(R(n), n + 0.5) << "R" << n;
  EXPECT_EQ(R(300), 301.0) << "nothing on the parameter stack";
  EXPECT_EQ(Ch().targetPosition[0], 10000);
}

// #1000-#1015 go through subprogram 9998, which leaves its table in R0-R31;
// the reference asks the executor for the system value through a record,
// and the assignment waits until that block has run and the value is in.
TEST_F(MacroRunTest, SystemVariablesAreReadThroughSubprogram9998) {
  std::string table;
  for (int i = 0; i < 32; ++i) table += "R" + std::to_string(i) + "=" + std::to_string(i < 16 ? i + 11 : i + 100) + " ";
  struct Case {
    int variable;
    f64 request, subValue;  // the table's entries n - 1000 and n - 984
  } cases[] = {{1000, 11, 116}, {1002, 13, 118}, {1015, 26, 131}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    TearDown();
    SetUp();
    WriteFile(Dir("proj") + "O9998", "N1 " + table + "\r\nN2 M17\r\n");
    par_SetParam(0, 5, 42.0);  // R0-R31 of the caller survive the call
    par_SetParam(0, 1003, 77.0);
    par_SetParam(0, 1303, -1.0);
    // The executor clears the value's parameter; the peer then writes it.
    afterBlock_ = [] {
      if (R(1303) == 0.0) par_SetParam(0, 1303, 1234.5);
    };
    Select("N10 #3 =#" + std::to_string(c.variable) + "\r\nN20 M30\r\n");
    Run(300);
    EXPECT_EQ(Alarms(), "");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(R(5), 42.0);
    EXPECT_EQ(R(300), 301.0) << "the stack is back";
    EXPECT_EQ(R(1301), c.request);
    EXPECT_EQ(R(1302), c.subValue);
    EXPECT_EQ(R(1003), 1234.5);
  }
}

// The O9998 that both samples bring in their project folder serves every
// system variable.
TEST_F(MacroRunTest, TheSamplesSubprogram9998ServesTheSystemVariables) {
  for (const char* system : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(system);
    TearDown();
    SetUp();
    ASSERT_TRUE(app_SetFolder(g_projectDir, (std::string(std::getenv("KMX_BIN_DIR")) + "/" + system + "/").c_str()));
    par_SetParam(0, 5, 42.0);
    Select("N10 #3 =#1000 #4 =#1015\r\nN20 M30\r\n");
    Run(400);
    EXPECT_EQ(Alarms(), "");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(R(5), 42.0);
    EXPECT_EQ(R(1302), 16.0) << "#1015's request";
    EXPECT_EQ(R(1303), 0.0) << "and its sub-value";
  }
}

// Each reference widens the generated lines; the longest one may have 259
// characters.
TEST_F(MacroRunTest, AGeneratedLineOf259CharactersRuns) {
  std::string sum;
  for (int i = 0; i < 31; ++i) sum += "1+";
  struct Case {
    std::string last;  // N99905 R1201=1.0000+...+<last>.0000 R(R1200+1000)=R1201
    const char* alarms;
    f64 r1001;
  } cases[] = {{"1000", "", 1031}, {"10000", "110 ", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    TearDown();
    SetUp();
    par_SetParam(0, 1001, 5);
    Select("N10 #1 =" + sum + c.last + "\r\nN20 M30\r\n");
    Run(200);
    EXPECT_EQ(Alarms(), c.alarms);
    EXPECT_EQ(R(1001), c.r1001);
  }
}

}  // namespace
