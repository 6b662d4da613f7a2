// The program reader and the selection commands on real program files in a
// temporary program folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstring>
#include <unistd.h>

#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/line_reader.h"
#include "control/nc/macro.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/nc/tests/nc_fixture.h"
#include "control/shell/app_globals.h"

namespace {

namespace fs = std::filesystem;
using nc_test::Ch;

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nc_test::InstallDialect();
    prg_ResetLineReader();
    dir_ = fs::temp_directory_path() / ("kmx_reader_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    if (!g_folderBlock) {
      ASSERT_TRUE(app_AllocFolderBlock());
    }
    ASSERT_TRUE(app_SetFolder(g_programDir, (dir_.string() + "/").c_str()));
  }
  void TearDown() override {
    for (ProgramStackEntry& level : Ch().programStack.levels) prg_CloseProgramFile(level);
    for (ProgramStackEntry& level : Ch().readerStack.levels) prg_CloseProgramFile(level);
    prg_FreeReadAheadLines(Ch().reader);
    fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Starts the selected program and reads it to its end, taking every list
  // off the queue as the stages would.
  std::vector<std::string> RunToEnd() {
    Ch().stateBits |= 0x04;  // referenced
    prg_StartProgram();
    std::vector<std::string> lists;
    for (int i = 0; i < 200 && !(Ch().reader.readerFlags & RF_END); ++i) {
      auto more = nc_test::DrainLists();
      lists.insert(lists.end(), more.begin(), more.end());
      Ch().reader.readerFlags &= ~RF_HALT;
      prg_ReadAhead(&Ch().readerStack, 0);
    }
    auto more = nc_test::DrainLists();
    lists.insert(lists.end(), more.begin(), more.end());
    return lists;
  }

  static int Count(const std::vector<std::string>& lists, const std::string& part) {
    int n = 0;
    for (const std::string& l : lists)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(ReaderTest, ReadAheadHolds150AndTrimsTo75) {
  std::string text;
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i);
    text += 'N' + n + " X" + n + "\r\n";
  }
  Write("LONG", text);
  ASSERT_EQ(prg_SelectProgram(0, "LONG", 4), 0);
  ProgramReader& r = Ch().reader;
  EXPECT_EQ(r.lineCount, 150);
  EXPECT_STREQ(r.currentLine->text, "N1 X1");
  for (int i = 0; i < 100; ++i) prg_AdvanceCurrentLine(&Ch());
  EXPECT_EQ(r.lineCount, 75);
  EXPECT_STREQ(r.currentLine->text, "N101 X101");
  prg_ShowNextLine();  // reads ahead again, never beyond 150
  EXPECT_LE(r.lineCount, 150);
  EXPECT_EQ(r.firstLine->next, r.currentLine->previous == r.firstLine ? r.currentLine : r.firstLine->next);
}

TEST_F(ReaderTest, NormalisingAndComments) {
  struct Case {
    const char* written;
    const char* normalised;
  };
  const Case cases[] = {{"g1x10 y-5.5", "G1 X10 Y-5.5"},
                        {"N10G0X0", "N10 G0 X0"},
                        {"IF[#1EQ5]GOTO10", "IF[#1 EQ 5] GOTO10"},
                        {"#1=#2+5", "#1 =#2+5"},
                        // blanks inside the macro text give the same form
                        {"IF [#1 EQ 5] GOTO 10", "IF[#1 EQ 5] GOTO10"},
                        {"#1 = #2 + 5 X1", "#1 =#2+5 X1"}};
  for (const Case& c : cases) {
    char line[kNormalisedMax];
    std::strcpy(line, c.written);
    prg_NormaliseLine(line, 0);
    EXPECT_STREQ(line, c.normalised);
  }
  char a[] = "(A(B)C) X1";
  EXPECT_STREQ(prg_StripComments(a), "X1");
  char b[] = "X1 (open";
  EXPECT_STREQ(prg_StripComments(b), "X1 ");
}

TEST_F(ReaderTest, BlockSkip) {
  for (bool skip : {true, false}) {
    nc_test::InstallDialect();
    Ch().stateBits |= 0x01;
    Ch().statusFlags = skip ? 0x20 : 0;
    Ch().reader.readerFlags = RF_LISTED;
    char line[kNormalisedMax] = "/N20 X5";
    u32 n = 7;
    EXPECT_EQ(prg_SubmitLine(line, &n, 0), 1);
    auto lists = nc_test::DrainLists();
    EXPECT_EQ(lists.size(), skip ? 0u : 1u);
    EXPECT_EQ((Ch().reader.readerFlags & RF_LISTED) != 0, !skip);
    if (!skip) {
      EXPECT_NE(lists[0].find("0A D5 14 00 00 00"), std::string::npos);  // N20
    }
  }
}

TEST_F(ReaderTest, SubprogramWithRepeats) {
  Write("MAIN", "N1 P100 L3\r\nN2 M30\r\n");
  Write("100", "N10 X1\r\nN20 M17\r\n");
  ASSERT_EQ(prg_SelectProgram(0, "MAIN", 4), 0);
  auto lists = RunToEnd();
  EXPECT_EQ(Count(lists, "06 00 10 27 00 00"), 3);  // X1 three times
  EXPECT_EQ(Count(lists, "06 C8 05 31 30 30"), 1);  // entered "100" once
  EXPECT_EQ(Count(lists, "04 C8 06 01"), 1);        // one return to the main level
  EXPECT_EQ(Count(lists, "05 CB 01 1E 00"), 1);     // M30 reached
  EXPECT_EQ(Count(lists, "07 D4"), 0);
}

TEST_F(ReaderTest, TenNestedCallsOverflow) {
  Write("MAIN", "P1\r\nM30\r\n");
  for (int i = 1; i <= 10; ++i) Write(std::to_string(i), 'P' + std::to_string(i + 1) + "\r\nM17\r\n");
  ASSERT_EQ(prg_SelectProgram(0, "MAIN", 4), 0);
  auto lists = RunToEnd();
  EXPECT_EQ(Count(lists, "07 D4 6B 00"), 1);  // error 107 from level 9
  EXPECT_EQ(Ch().readerStack.depth, 9);
}

TEST_F(ReaderTest, BlockSearchAndMissingBlock) {
  Write("JUMP", "N1 X1\r\nN2 E4\r\nN3 X3\r\nN4 X4\r\nN5 M30\r\n");
  ASSERT_EQ(prg_SelectProgram(0, "JUMP", 4), 0);
  auto lists = RunToEnd();
  EXPECT_EQ(Count(lists, "06 00 30 75 00 00"), 0);  // N3 skipped
  EXPECT_EQ(Count(lists, "06 00 40 9C 00 00"), 1);  // N4 translated

  nc_test::InstallDialect();
  Write("LOST", "N1 E9\r\nN2 X2\r\n");
  ASSERT_EQ(prg_SelectProgram(0, "LOST", 4), 0);
  lists = RunToEnd();
  EXPECT_EQ(Count(lists, "07 D4 6A 00 FF FF"), 1);  // 106 in the end list
}

TEST_F(ReaderTest, StartAtSelectedLine) {
  Write("MAIN", "N1 G1\r\nN2 X2\r\nN3 X3\r\nN4 M30\r\n");
  ASSERT_EQ(prg_SelectProgram(0, "MAIN", 4), 0);
  prg_AdvanceCurrentLine(&Ch());
  prg_AdvanceCurrentLine(&Ch());  // current line N3
  Ch().stateBits |= 0x04;
  prg_StartProgram();
  EXPECT_TRUE(Ch().statusFlags & 0x200);
  EXPECT_TRUE(Ch().cycleFlags & 0x01);
  auto lists = RunToEnd();
  ASSERT_EQ(Count(lists, "03 C8 03"), 1);
  for (const std::string& l : lists) {
    if (l.find("03 C8 03") != std::string::npos) {
      EXPECT_NE(l.find("0A D5 03 00 00 00"), std::string::npos);
    }
  }
}

// A line too long for the reader, and a legal line whose words the reader
// spreads past what the translator takes, are each an error at their own
// block (N2 with its file position 7); nothing is shortened, nothing after
// them is read.
TEST_F(ReaderTest, LongLineIsAnErrorAtItsBlock) {
  const std::string grows = "N2G1G90M3S100F100T1D1Y0Z0X" + std::string(226, '0') + "5";
  const std::string tooLong = "N2 X" + std::string(300, '1');
  for (const std::string& line : {grows, tooLong}) {
    nc_test::InstallDialect();
    Write("LONGLINE", "N1 X1\r\n" + line + "\r\nN3 X3\r\n");
    ASSERT_EQ(prg_SelectProgram(0, "LONGLINE", 8), 0);
    auto lists = RunToEnd();
    ASSERT_FALSE(lists.empty()) << line;
    SCOPED_TRACE(line.substr(0, 12));
    EXPECT_NE(lists.back().find("0A D5 02 00 00 00 07 00 00 00"), std::string::npos) << lists.back();
    EXPECT_NE(lists.back().find("07 D4 6E 00"), std::string::npos) << lists.back();
    EXPECT_EQ(lists.back().find("06 00 "), std::string::npos) << lists.back();  // no X target
    EXPECT_EQ(Count(lists, "06 00 30 75 00 00"), 0);  // nothing after it is read
  }
}

// A NUL byte inside a line is an error at its block (N2, file position 7),
// not the silent end of the block's text.
TEST_F(ReaderTest, NulByteInALineIsAnErrorAtItsBlock) {
  for (const std::string& line : {std::string("N2 X2\0Y5", 8), std::string("N2 X2 Y5\0", 9)}) {
    nc_test::InstallDialect();
    Write("NULLINE", "N1 X1\r\n" + line + "\r\nN3 X3\r\n");
    ASSERT_EQ(prg_SelectProgram(0, "NULLINE", 7), 0);
    auto lists = RunToEnd();
    ASSERT_FALSE(lists.empty());
    EXPECT_NE(lists.back().find("0A D5 02 00 00 00 07 00 00 00"), std::string::npos) << lists.back();
    EXPECT_NE(lists.back().find("07 D4 6E 00"), std::string::npos) << lists.back();
    EXPECT_EQ(Count(lists, "06 00 30 75 00 00"), 0);  // nothing after it is read
  }
}

TEST_F(ReaderTest, SelectionAndStart) {
  Write("ABCDEFGHIJKL", "N7 X1\r\nM30\r\n");
  // A name of 13 characters opens the file of its first 12.
  ASSERT_EQ(prg_SelectProgram(0, "ABCDEFGHIJKLM", 13), 0);
  EXPECT_TRUE(Ch().statusFlags & 0x10);
  EXPECT_EQ(Ch().programStack.levels[0].blockNumber, 7);

  // Without referenced axes the start is refused with system alarm 7.
  Ch().stateBits = 0x42;
  prg_StartProgram();
  EXPECT_FALSE(Ch().stateBits & 0x01);
  ASSERT_GE(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[Ch().alarms.count - 1], 0x8000 + 7);

  // In graphic simulation no referenced axes are needed.
  Ch().statusFlags |= 0x1000;
  prg_StartProgram();
  EXPECT_TRUE(Ch().stateBits & 0x01);

  prg_DeselectProgram();
  EXPECT_FALSE(Ch().statusFlags & 0x10);
  EXPECT_EQ(Ch().reader.lineCount, 0);

  // No selection while the program runs: it would rewind the read-ahead.
  EXPECT_EQ(prg_SelectProgram(0, "ABCDEFGHIJKL", 12), -1);
  EXPECT_FALSE(Ch().statusFlags & 0x10);

  // A missing file: alarm 60, nothing selected.
  Ch().stateBits = 0x42;
  EXPECT_EQ(prg_SelectProgram(0, "NOPE", 4), -1);
  EXPECT_EQ(Ch().alarms.codes[Ch().alarms.count - 1], 0x8000 + 60);
}

TEST_F(ReaderTest, CommandNamesArePlain) {
  Write("OK", "X1\r\n");
  struct Case {
    std::string payload;
    bool taken;
  };
  const Case cases[] = {{std::string("\0\0\0\0OK", 6), true},
                        {std::string("\0\0\0\0..\\OK", 9), false},
                        {std::string("\0\0\0\0A/B", 7), false},
                        {std::string("\0\0\0\0C:X", 7), false},
                        {std::string("\0\0\0", 3), false},
                        {std::string("\0\0\0\0", 4), false}};
  for (const Case& c : cases)
    EXPECT_EQ(prg_SelectFromCommand(reinterpret_cast<const u8*>(c.payload.data()),
                                    static_cast<u32>(c.payload.size())),
              c.taken);
}

// The displayed line list: the line before the start offset is shown with
// its own file offset, moving up prepends lines from the file, and a rewind
// (as the channel reset does it) rebuilds the list around the current line.
TEST_F(ReaderTest, LineListMovesAndRewinds) {
  Write("P", "N1 X1\r\nN2 X2\r\nN3 X3\r\nN4 X4\r\n");  // lines at 0, 7, 14, 21
  auto text = [](const ProgramLine* l) { return l ? std::string(l->text) : std::string("-"); };
  ProgramReader& r = Ch().reader;
  ASSERT_EQ(prg_SelectProgram(14, "P", 1), 0);
  EXPECT_EQ(text(r.currentLine), "N3 X3");
  EXPECT_EQ(Ch().programStack.levels[0].blockNumber, 3);
  ASSERT_EQ(text(r.firstLine), "N2 X2");
  EXPECT_EQ(r.firstLine->fileOffset, 7);

  prg_ShowPreviousLine();
  EXPECT_EQ(text(r.currentLine), "N2 X2");
  ASSERT_EQ(text(r.firstLine), "N1 X1");
  EXPECT_EQ(r.firstLine->fileOffset, 0);
  prg_ShowPreviousLine();
  prg_ShowPreviousLine();  // nothing before the first line
  EXPECT_EQ(text(r.currentLine), "N1 X1");
  EXPECT_EQ(r.firstLine, r.currentLine);

  prg_ShowNextLine();
  prg_ShowNextLine();
  EXPECT_EQ(text(r.currentLine), "N3 X3");
  prg_RewindReadAhead(0);
  EXPECT_EQ(text(r.currentLine), "N3 X3");
  ASSERT_EQ(text(r.firstLine), "N2 X2");
  EXPECT_EQ(r.firstLine->fileOffset, 7);
  EXPECT_EQ(r.currentLine->fileOffset, 14);
}

TEST_F(ReaderTest, ACommandNameThatFillsTheCommandIsReadNoFurther) {
  Write("OK", "X1\r\n");
  std::vector<u8> payload = {0, 0, 0, 0, 'O', 'K'};  // no terminating NUL
  EXPECT_TRUE(prg_SelectFromCommand(payload.data(), static_cast<u32>(payload.size())));
  EXPECT_STREQ(Ch().programStack.levels[0].name, "OK");
}

}  // namespace

// An MDI run reads the lines handed over by the editor, comments stripped
// and normalised, lists none of them, and ends with the end list.
TEST_F(ReaderTest, MdiListRunsInOrderAndEnds) {
  for (const char* text : {"g1x1 (first)", "Y2"}) ASSERT_TRUE(mac_AppendPendingLine(&Ch().reader.mdiList, text, 0));
  Ch().stateBits = 0x02;
  Ch().runFlags |= 0x800;
  const auto lists = RunToEnd();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_NE(lists[0].find("03 C8 09"), std::string::npos);  // an MDI line
  EXPECT_NE(lists[0].find("06 00 10 27 00 00"), std::string::npos);  // X1
  EXPECT_NE(lists[1].find("03 C8 09"), std::string::npos);
  EXPECT_NE(lists[1].find("06 01 20 4E 00 00"), std::string::npos);  // Y2
  EXPECT_NE(lists[2].find("03 C8 0A"), std::string::npos);  // the end of the list
  EXPECT_EQ(Ch().reader.mdiList, nullptr);
  EXPECT_EQ(Ch().reader.lineCount, 0);
  EXPECT_TRUE(Ch().reader.readerFlags & RF_MDI_END);
}
