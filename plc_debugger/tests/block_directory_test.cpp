/*
 * Tests ReadBlockDirectory, ReadBlockLines and IsStatement on data built by the test helpers. They
 * check how directory records stop at a short or inconsistent file, how lines split at CR LF or LF
 * and are cut at 255 characters, and which lines count as statements.
 */
#include "plc_debugger/block_directory.h"

#include <gtest/gtest.h>

#include "plc_debugger/tests/test_host.h"

namespace sps::test {
namespace {

TEST(BlockDirectoryTest, RecordsAreReadAsFarAsTheFileHoldsThem) {
  std::vector<u8> file = BlockFile({NetworkBlock(), {"FB10", 200, {"U M 1.0"}}});
  std::vector<PlcBlockInfo> blocks = ReadBlockDirectory(file);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].name, "OB1 Hauptprogramm");
  EXPECT_EQ(blocks[0].firstStatement, 100);
  EXPECT_EQ(blocks[0].lineCount, 7);
  // Records are 56 bytes long after a 16-byte head, and the first block's seven lines take 67
  // bytes.
  EXPECT_EQ(blocks[1].textOffset, 16 + 2 * 56 + 67u);  // behind the first block's 7 lines

  std::vector<u8> unterminated = file;
  // Fills the first record's 48-character name field with no terminator; the whole field becomes
  // the name.
  std::fill_n(unterminated.begin() + 16, 48, 'N');  // a name of 48 characters and no NUL
  EXPECT_EQ(ReadBlockDirectory(unterminated)[0].name, std::string(48, 'N'));

  // The second record is one byte short, so only the first is read.
  std::vector<u8> cut(file.begin(), file.begin() + 16 + 56 + 55);
  EXPECT_EQ(ReadBlockDirectory(cut).size(), 1u);
  std::vector<u8> huge = file;
  plat::PutU32(huge.data() + 12, 0xFFFFFFFF);
  // Even with the largest possible value at offset 12, only the whole records present in the file
  // are read.
  EXPECT_EQ(ReadBlockDirectory(huge).size(), (huge.size() - 16) / 56);
  std::vector<u8> outside = file;
  plat::PutU32(outside.data() + 8, static_cast<u32>(file.size() - 3));
  // With the value at offset 8 set to three bytes before the file's end, no block is returned.
  EXPECT_TRUE(ReadBlockDirectory(outside).empty());
  // An 11-byte file is shorter than the 16-byte head.
  EXPECT_TRUE(ReadBlockDirectory(std::vector<u8>(11)).empty());
}

TEST(BlockDirectoryTest, LinesEndAtTheirLineEndOrTheFile) {
  std::string text = "U E 0.1\r\nO E 0.2\n" + std::string(300, 'L') + "\nBE";
  std::vector<u8> file(text.begin(), text.end());
  std::vector<std::string> lines = ReadBlockLines(file, {"B", 0, 9, 0});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "U E 0.1");
  EXPECT_EQ(lines[1], "O E 0.2");
  // The 300-character line is cut to 255 characters. Its remainder up to the LF is skipped, not
  // returned as the next line.
  EXPECT_EQ(lines[2], std::string(255, 'L'));  // the rest is no line of its own
  EXPECT_EQ(lines[3], "BE");
  // Starting at byte 9, just after "U E 0.1\r\n", two lines are read. An offset beyond the file
  // yields none.
  EXPECT_EQ(ReadBlockLines(file, {"B", 0, 2, 9}).size(), 2u);
  EXPECT_TRUE(ReadBlockLines(file, {"B", 0, 2, 1000}).empty());
}

TEST(BlockDirectoryTest, KeywordsFromTheFirstColonOnMarkNonStatements) {
  struct Case {
    const char* line;
    bool statement;
  } cases[] = {
      {"U E 0.1", true},        {"NETWORK", false},    {"TITLE =Start", false},
      {"L1: NOP 0", false},     {"BLD 1", false},      {"U E 0.1 // TITLE", false},
      {"TITLE: U E 0.0", true}, {"M1: U E 0.0", true}, {"", true},
  };
  // Printing the line identifies which case failed.
  for (const Case& c : cases) EXPECT_EQ(IsStatement(c.line), c.statement) << c.line;
}

}  // namespace
}  // namespace sps::test
