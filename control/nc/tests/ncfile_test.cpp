// NC files written by "@" codes: what lands in the program folder, the
// errors of each code, and a cycle that writes a program and runs it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "control/nc/line_reader.h"
#include "control/nc/rparam_work.h"
#include "control/nc/tests/program_run.h"
#include "platform/sys/files.h"

namespace {

class NcFileTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    par_ProcessBlock(nullptr, 0);
  }
  void TearDown() override {
    par_ProcessBlock(nullptr, 0);
    if (caller_ >= 0) prg_CloseTextFile(caller_);
    Ch().readerStack.depth = 0;
    ProgramRunTest::TearDown();
  }
  // The error the block recorded, 0 when none.
  u16 Block(const char* text) {
    char block[kParTextMax + 1];
    std::snprintf(block, sizeof block, "%s", text);
    return par_ProcessBlock(block, 0) ? 0 : Ch().param.parErrorNumber;
  }
  std::string File(const char* name) {
    std::ifstream in(Dir("proj") + name, std::ios::binary);
    if (!in) return "(none)";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const char* name) { return std::filesystem::exists(Dir("proj") + name); }
  // The read-ahead is one level down in a subprogram called by `text`.
  void Caller(const std::string& text) {
    WriteFile(Dir("proj") + "CALLER", text);
    caller_ = prg_OpenTextFile((Dir("proj") + "CALLER").c_str());
    ASSERT_GE(caller_, 0);
    Ch().readerStack.depth = 1;
    Ch().readerStack.levels[0].fileHandle = caller_;
  }
  std::string RestOfCaller() {
    std::string rest;
    char line[kLineMax + 1];
    while (prg_ReadTextLine(line, kLineMax, caller_) > 0) rest += line;
    return rest;
  }
  int caller_ = -1;
};

TEST_F(NcFileTest, CreateWriteAndCloseGiveTheProgram) {
  EXPECT_EQ(Block("@d10 R1 K4711"), 0);
  EXPECT_EQ(par_GetParam(0, 1), 4711.0);
  EXPECT_EQ(Block("@d10 R1 K4712"), 193) << "one file at a time";
  EXPECT_EQ(Block("@d11 K1 K2 K1 K10 K0 K3 K-5.25 K0"), 0);
  EXPECT_EQ(Block("R7=1.5 @d11 K2 K1 K2 R7 K-2"), 0);  // an arc has centre words
  EXPECT_EQ(Block("@d11 K0 K0"), 0);
  EXPECT_EQ(File("O4711"), "(none)") << "nothing is seen before the close";
  EXPECT_EQ(Block("@d14"), 0);
  EXPECT_EQ(File("O4711"), "G1 X10 Z-5.25 \r\nG2 Y1.5 J-2 \r\nG0 \r\nM17\r\n");
  EXPECT_FALSE(Ch().param.parFlags & PF_FILE_OPEN);
  EXPECT_EQ(Block("@d14"), 193) << "closed already";
  EXPECT_EQ(Block("@d11 K1 K0"), 193);
}

TEST_F(NcFileTest, WriteErrorsKeepTheLineAsFarAsItWasRead) {
  ASSERT_EQ(Block("@d10 R1 K20"), 0);
  EXPECT_EQ(Block("@d11 K1 K5"), 192);
  EXPECT_EQ(Block("@d11 K1 K2 K5 K1 K0 K1 K2 K0"), 193) << "axis 5 has no word";
  EXPECT_EQ(Block("@d11 K200 K2 K1 K3 K0 X1"), 191) << "the second group is malformed";
  EXPECT_EQ(Block("@d11 K1 K1 K2"), 190) << "the group is cut short";
  EXPECT_EQ(Block("@d14"), 0);
  EXPECT_EQ(File("O20"), "G1 X2 \r\nG65535 X3 \r\nG1 \r\nM17\r\n");
}

TEST_F(NcFileTest, TheDialectOptionEndsTheFileWithM99) {
  *Ch().md.BPtr(kmsd::B_dialectOptions + 5) |= 0x08;
  ASSERT_EQ(Block("@d10 R1 K21"), 0);
  ASSERT_EQ(Block("@d14"), 0);
  EXPECT_EQ(File("O21"), "M99\r\n");
}

// An unfinished file never replaces the program of its number: a reset or a
// delete drops it, and a failed write leaves the old program.
TEST_F(NcFileTest, AnUnfinishedFileLeavesTheOldProgram) {
  WriteFile(Dir("proj") + "O30", "N1 G0 X1\r\n");
  ASSERT_EQ(Block("@d10 R1 K30"), 0);
  ASSERT_EQ(Block("@d11 K1 K1 K1 K9 K0"), 0);
  par_ProcessBlock(nullptr, 0);  // program start: the slot closes without the end line
  EXPECT_FALSE(Ch().param.parFlags & PF_FILE_OPEN);
  EXPECT_EQ(File("O30"), "N1 G0 X1\r\n");
  EXPECT_EQ(Block("@d14"), 193);
  ASSERT_EQ(Block("@d10 R1 K30"), 0);
  plat::FailTempWritesForTest(1);
  EXPECT_EQ(Block("@d14"), 193);
  EXPECT_EQ(File("O30"), "N1 G0 X1\r\n");
  for (const auto& e : std::filesystem::directory_iterator(Dir("proj")))
    EXPECT_EQ(e.path().filename().string().find("O30."), std::string::npos) << "a temporary was left";
  // A read-only program is not replaced.
  std::filesystem::permissions(Dir("proj") + "O30", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(Block("@d10 R1 K30"), 193);
  std::filesystem::permissions(Dir("proj") + "O30", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // Delete: the open file is dropped and the program deleted; a missing one
  // is no error.
  ASSERT_EQ(Block("@d10 R1 K30"), 0);
  EXPECT_EQ(Block("@d15 K30"), 0);
  EXPECT_FALSE(Exists("O30"));
  EXPECT_FALSE(Ch().param.parFlags & PF_FILE_OPEN);
  EXPECT_EQ(Block("@d15 K31"), 0);
  EXPECT_EQ(Block("@d10 R1 K-1"), 192);
  EXPECT_EQ(Block("@d13"), 0) << "other codes of the family do nothing";
}

TEST_F(NcFileTest, FilesTakeOnlyPlainNamesInTheProgramFolder) {
  for (u8 prefix : {'/', '\\', ':'}) {
    *Ch().md.BPtr(kmsd::B_progFilePrefix) = prefix;
    EXPECT_EQ(Block("@d10 R1 K1"), 193) << prefix;
    EXPECT_EQ(Block("@d15 K1"), 0);
  }
  *Ch().md.BPtr(kmsd::B_progFilePrefix) = 'O';
  std::filesystem::remove_all(Dir("proj"));
  EXPECT_EQ(Block("@d10 R1 K1"), 193) << "no program folder";
}

TEST_F(NcFileTest, BlocksOfTheCallingProgramAreCopiedForwardOrBackward) {
  Caller("N5 G0 X0\r\nN10 G1 X1\nN20 G1 X2 (two)\r\nN30 G1 X3\r\nN40 M30\r\n");
  char line[kLineMax + 1];
  ASSERT_GT(prg_ReadTextLine(line, kLineMax, caller_), 0);  // the caller stands after N5
  ASSERT_EQ(Block("@d10 R1 K40"), 0);
  EXPECT_EQ(Block("@d12 K10 K30 K1"), 0);
  EXPECT_EQ(Block("@d12 K30 K10 K1"), 0);
  EXPECT_EQ(Block("@d12 K20 K20 K1"), 0);
  EXPECT_EQ(Block("@d12 K20 K99 K1"), 193) << "no last block";
  EXPECT_EQ(Block("@d12 K7 K10 K1"), 193) << "no first block";
  EXPECT_EQ(RestOfCaller(), "N10 G1 X1\nN20 G1 X2 (two)\r\nN30 G1 X3\r\nN40 M30\r\n") << "position restored";
  EXPECT_EQ(Block("@d14"), 0);
  EXPECT_EQ(File("O40"),
            "N10 G1 X1\nN20 G1 X2 (two)\r\nN30 G1 X3\r\n"
            "N30 G1 X3\r\nN20 G1 X2 (two)\r\nN10 G1 X1\n"
            "N20 G1 X2 (two)\r\n"
            "N20 G1 X2 (two)\r\nN30 G1 X3\r\nN40 M30\r\n"
            "M17\r\n");
}

TEST_F(NcFileTest, CopyWithoutRewindGoesOnFromTheCallersPosition) {
  Caller("N10 G1 X1\r\nN20 G1 X2\r\nN30 G1 X3\r\n");
  ASSERT_EQ(Block("@d10 R1 K41"), 0);
  EXPECT_EQ(Block("@d12 K20 K20 K0"), 0);
  EXPECT_EQ(Block("@d12 K10 K10 K0"), 193) << "N10 lies behind";
  ASSERT_EQ(Block("@d14"), 0);
  EXPECT_EQ(File("O41"), "N20 G1 X2\r\nM17\r\n");
}

TEST_F(NcFileTest, G80IsFoundInTheCallingProgramOnly) {
  EXPECT_EQ(Block("@d1a"), 194);
  ASSERT_EQ(Block("@d10 R1 K42"), 0);
  EXPECT_EQ(Block("@d12 K1 K1 K1"), 193) << "no calling program";
  Caller("N10 G81 Z-5\r\nN20 X5\r\nN30 G80 G0 Z5\r\nN40 M30\r\n");
  EXPECT_EQ(Block("@d1a"), 0);
  EXPECT_EQ(RestOfCaller(), "N40 M30\r\n");
  EXPECT_EQ(Block("@d1a"), 193) << "no G80 up to the end";
}

// A subprogram copies the contour after its call into a new program, skips
// the caller to G80 and the caller runs the new program.
TEST_F(NcFileTest, ACycleWritesAProgramThatRunsAfterwards) {
  WriteFile(Dir("proj") + "O77",
            "N1 @d10 R1 K48\r\nN2 @d12 K30 K40 K1\r\nN3 @d11 K1 K1 K1 K5 K0\r\nN4 @d14\r\nN5 @d1a\r\nN6 M17\r\n");
  Select("N10 G0 X0 Y0\r\nN20 L77\r\nN30 G1 X1 Y1 F500\r\nN40 G1 X2 Y3\r\nN50 G80\r\nN60 L48\r\nN70 M30\r\n");
  Run(300);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Ch().alarms.count, 0);
  EXPECT_EQ(File("O48"), "N30 G1 X1 Y1 F500\r\nN40 G1 X2 Y3\r\nG1 X5 \r\nM17\r\n");
  EXPECT_EQ(Ch().targetPosition[0], 50000);
  EXPECT_EQ(Ch().targetPosition[1], 30000);
}

}  // namespace
