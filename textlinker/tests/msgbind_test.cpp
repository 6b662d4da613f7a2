/*
 * Tests of the text linker's calls TxtLinkText, TxtGetMsgCount and TxtGetMsg. Each test writes a
 * source into a folder of its own, links it, and reads the target back byte for byte. It then
 * compares the target with an image spelled out offset by offset and checks the message list. In
 * these tables a header holds one 4-byte table offset per kept group, each numbered group gets a
 * table of text offsets, and the texts follow as NUL-ended bytes. The expectations assume the
 * message list holds only the reports of the latest TxtLinkText call.
 */
#include "textlinker/msgbind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/bytes.h"
#include "platform/sys/types.h"

namespace fs = std::filesystem;

namespace {

// Size of one group's text-number table: 1024 entries of 4 bytes for numbers 0 to 1023, which is
// why "#tnr 2000" lands on 1023 and a text numbered 1024 is dropped.
constexpr size_t kTable = 4096;

class MsgbindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the test name and the process id, so tests of one run and concurrent
    // runs never share files.
    dir_ = fs::temp_directory_path() /
           ("msgbind_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    // Clears whatever an aborted earlier run left in a folder of the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path reaches the linker.
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  static std::vector<u8> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (int i = 0; i < TxtGetMsgCount(); ++i) out.emplace_back(TxtGetMsg(i));
    return out;
  }

  // Links `source` as `name` into "out.NTB"/"out.PTB" and returns the table.
  std::vector<u8> Link(const std::string& name, const std::string& source) {
    std::string dst = Path("out.TB");
    // Removing the target keeps the time-stamp check from refusing a second link in the same test,
    // whose earlier table would be newer than the new source.
    fs::remove(dst);
    EXPECT_EQ(TxtLinkText(Write(name, source).c_str(), dst.c_str()), 1);
    return Read(dst);
  }

  fs::path dir_;
};

// Expected images are spelled out offset by offset.
struct Image {
  std::vector<u8> bytes;
  // Unset bytes stay zero, which also gives each text its NUL and each unwritten table entry its
  // 0.
  explicit Image(size_t size) : bytes(size, 0) {}
  Image& U32(size_t at, u32 v) {
    plat::PutU32(&bytes[at], v);
    return *this;
  }
  // Copies the characters only; the NUL comes from the zero fill.
  Image& Text(size_t at, const std::string& t) {
    std::copy(t.begin(), t.end(), bytes.begin() + static_cast<long>(at));
    return *this;
  }
};

u32 TableEntry(const std::vector<u8>& img, u32 table, u32 n) { return plat::GetU32(&img[table + 4 * n]); }

std::string TextAt(const std::vector<u8>& img, u32 at) { return reinterpret_cast<const char*>(&img[at]); }

TEST_F(MsgbindTest, NtlFixtureGivesExactTable) {
  const std::string source =
      "#len 20\r\n"
      "{AUTO}\r\n"
      "{}\r\n"
      "* comment {not a text}\r\n"
      "#1 System\r\n"
      "{Alarm}\r\n"
      "#TNR 5\r\n"
      "{Five}\r\n"
      "# 3\r\n"
      "{}\r\n"
      "{a*b-C}\r\n"
      "#1\r\n"
      "{Again}\r\n";
  // Group 0 texts from 36; group 1 first placed at 42 (a zero copy stays
  // there), group 3 at 4149, group 1 again at 8251 with its final table.
  Image want(12353);
  want.U32(0, 8251).U32(8, 4149);
  // In group 0 "{}" is a lone NUL: "AUTO" fills 36-40 and the NUL 41, so group 1's first table
  // starts at 42. The '*' line is skipped even though it holds braces.
  want.Text(36, "AUTO");
  // Group 1's first texts follow its table at 42 + 4096 = 4138; "#TNR 5" makes "Five" number 5.
  want.Text(4138, "Alarm").Text(4144, "Five");
  // In group 3 the "{}" takes number 0 without writing a byte, so "a*b-C" is number 1 and sits
  // right behind the table at 4149 + 4096 = 8245.
  want.U32(4149 + 4 * 1, 8245).Text(8245, "a*b-C");
  // Reopening group 1 restarts numbering at 0, so "Again" takes entry 0 while entry 5 still points
  // at "Five"; 8251 + 4096 = 12347 plus six bytes gives 12353.
  want.U32(8251 + 4 * 0, 12347).U32(8251 + 4 * 5, 4144).Text(12347, "Again");

  EXPECT_EQ(Link("fix.ntl", source), want.bytes);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MsgbindTest, PtlFixtureKeepsOnlyGroupsTwoAndFive) {
  const std::string source =
      "#len 30\r\n"
      "{before}\r\n"
      "#1\r\n"
      "{one}\r\n"
      "#2 PLC alarms\r\n"
      "{Not-Aus}\r\n"
      "{}\r\n"
      "{Oil low}\r\n"
      "#5\r\n"
      "{Door open}\r\n"
      "#7\r\n"
      "{seven}\r\n";
  Image want(8226);
  // The 8-byte header holds only groups 2 and 5; the texts of groups 0, 1 and 7 are not written at
  // all.
  want.U32(0, 8).U32(4, 4120);
  // "Not-Aus" fills 4104-4111, "{}" takes number 1 with no bytes, and "Oil low" is number 2 at
  // 4112.
  want.U32(8 + 4 * 0, 4104).U32(8 + 4 * 2, 4112).Text(4104, "Not-Aus").Text(4112, "Oil low");
  want.U32(4120 + 4 * 0, 8216).Text(8216, "Door open");

  EXPECT_EQ(Link("fix.ptl", source), want.bytes);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MsgbindTest, KeywordLinesSetTheNextTextNumber) {
  struct Case {
    const char* line;
    u32 number;  // number of the text that follows; 1024 = not written
  } cases[] = {
      {"#TNR 5\r\n", 5},        {"#tnr:7\r\n", 7},   {" #tnr 5\r\n", 0},
      {"#tnr 2000\r\n", 1023},  {"#tnr\r\n", 0},     {"#tnr x9\r\n", 0},
  };
  // A keyword counts in either case, with a blank or a colon before its number, and only at the
  // start of a line. A leading blank, a missing number or one not starting with a digit leaves T
  // at 0, and 2000 is cut to 1023.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<u8> img = Link("k.ntl", std::string("#len 9\r\n#4\r\n") + c.line + "{T}\r\n{U}\r\n");
    // Header entry 3 (offset 12) is group 4; with no group 0 texts its table starts right behind
    // the 36-byte header.
    u32 table = plat::GetU32(&img[12]);
    ASSERT_EQ(table, 36u);
    EXPECT_EQ(TextAt(img, TableEntry(img, table, c.number)), "T");
    // When T is 1023, U would be 1024 and none of its bytes are written, so the image ends with
    // "T" and its NUL.
    if (c.number < 1023) EXPECT_EQ(TextAt(img, TableEntry(img, table, c.number + 1)), "U");
    else EXPECT_EQ(img.size(), 36 + kTable + 2);  // the text numbered 1024 is dropped
  }
}

TEST_F(MsgbindTest, GroupAboveNineIsGroupZeroWithoutTable) {
  // "#12" counts as group 0: its texts follow without a table and the header keeps only group 1's
  // entry.
  std::vector<u8> img = Link("g.ntl", "#len 9\r\n#1\r\n{A}\r\n#12\r\n{B}\r\n{}\r\n{C}\r\n");
  // Two bytes for "A", two for "B", one for "{}" and two for "C".
  Image want(36 + kTable + 2 + 5);
  want.U32(0, 36).U32(36, 36 + kTable).Text(36 + kTable, "A");
  want.Text(36 + kTable + 2, "B").Text(36 + kTable + 5, "C");  // "{}" is a lone NUL
  EXPECT_EQ(img, want.bytes);
}

TEST_F(MsgbindTest, TextsOverTheLengthLimitAreReportedAndWritten) {
  // The first "abc" comes before any "#len" and is reported. After "#len 3" a 3-character text
  // fits and "abcd" does not, so numbers 0 and 2 are reported.
  std::string source = "#2\r\n{abc}\r\n#len 3\r\n{abc}\r\n{abcd}\r\n";
  std::vector<u8> img = Link("l.ptl", source);
  // A text that is too long is still written at its number.
  EXPECT_EQ(TextAt(img, TableEntry(img, 8, 2)), "abcd");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Text zu lang: Gruppe 2  Nummer   0\n",
                                                  "Text zu lang: Gruppe 2  Nummer   2\n"}));

  // Without "#len" every text is too long; only the first 128 reports are kept.
  source = "#1\r\n";
  for (int i = 0; i < 130; ++i) source += "{x}\r\n";
  Link("many.ntl", source);
  // 130 reports are due, but only the first 128 are kept, ending with number 127.
  ASSERT_EQ(TxtGetMsgCount(), 128);
  EXPECT_STREQ(TxtGetMsg(127), "Text zu lang: Gruppe 1  Nummer 127\n");
}

TEST_F(MsgbindTest, WindowsTextIsConvertedToOem) {
  // "\xD6l" is the Windows spelling of an O umlaut; "\x99" the DOS one.
  std::vector<u8> img = Link("w.ptl", "#len 9\r\n#2\r\n{\xD6l \xDF\xFC}\r\n");
  // The conversion replaces each byte and adds no report of its own.
  EXPECT_EQ(TextAt(img, TableEntry(img, 8, 0)), "\x99l \xE1\x81");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MsgbindTest, MixedCodePagesAreReported) {
  // The report quotes the DOS line from its opening brace through the line end, without the
  // leading blanks.
  const std::string dosLine = "  {\x84nderung}\r\n";
  Link("m.ntl", "#len 20\r\n#1\r\n{\xC4nderung}\r\n" + dosLine);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"DOS-Format: {\x84nderung}\r\n",
                                                  "WARNING mixed formatted file (WIN&DOS)"}));
}

TEST_F(MsgbindTest, DosTextPassesUnchangedWithItsReport) {
  std::vector<u8> img = Link("d.ntl", "#len 20\r\n#1\r\n{\x84nderung}\r\n");
  // DOS bytes pass unchanged; only the report marks them.
  EXPECT_EQ(TextAt(img, TableEntry(img, 36, 0)), "\x84nderung");
  EXPECT_EQ(Messages(), std::vector<std::string>{"DOS-Format: {\x84nderung}\r\n"});
}

TEST_F(MsgbindTest, TargetNameFollowsTheSourceExtension) {
  struct Case {
    const char* source;
    const char* target;
    size_t headerSize;
  } cases[] = {{"a.ntl", "a.NTB", 36}, {"b.NtL", "b.NTB", 36}, {"c.ptl", "c.PTB", 8}, {"d.txt", "d.PTB", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Without a target the name is the source's, with the extension replaced, in the same folder.
    EXPECT_EQ(TxtLinkText(Write(c.source, "").c_str(), nullptr), 1);
    EXPECT_EQ(Read(Path(c.target)), std::vector<u8>(c.headerSize, 0));
  }
  // A source name without a dot gives no target and no report.
  EXPECT_EQ(TxtLinkText(Write("nodot", "").c_str(), nullptr), 0);
  EXPECT_EQ(TxtGetMsgCount(), 0);
}

TEST_F(MsgbindTest, LinksOnlyWhenTheTargetIsOlder) {
  std::string src = Write("t.ntl", "#len 9\r\n#1\r\n{new}\r\n");
  std::string dst = Write("t.NTB", "old table");
  auto now = fs::last_write_time(src);

  struct Case {
    const char* what;
    fs::file_time_type::duration targetAge;
    int result;
  } cases[] = {{"newer target", -std::chrono::seconds(10), 0},
               {"same time", std::chrono::seconds(0), 0},
               {"older target", std::chrono::seconds(10), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("t.NTB", "old table");
    // Negative ages make the target newer than the source.
    fs::last_write_time(dst, now - c.targetAge);
    EXPECT_EQ(TxtLinkText(src.c_str(), nullptr), c.result);
    // A target of the same age counts as up to date; only a strictly older one is relinked.
    if (c.result == 0) {
      EXPECT_EQ(Messages(), std::vector<std::string>{"No need to link file"});
      // "old table" has 9 bytes, so the target was left alone.
      EXPECT_EQ(Read(dst).size(), 9u);
    } else {
      // 36-byte header, group 1's table, then "new" and its NUL.
      EXPECT_EQ(Read(dst).size(), 36 + kTable + 4);
      EXPECT_TRUE(Messages().empty());
    }
  }
}

TEST_F(MsgbindTest, MissingSourceIsReportedAndLeavesTheTarget) {
  std::string dst = Write("x.NTB", "good table");
  std::string src = Path("x.ntl");
  EXPECT_EQ(TxtLinkText(src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Can't find <" + src + ">"});
  // Still the 10 bytes of "good table".
  EXPECT_EQ(Read(dst).size(), 10u);
}

TEST_F(MsgbindTest, UnwritableTargetIsReportedAlone) {
  // Without "#len" this text would be reported as too long, yet the expectation shows the open
  // failure as the only report.
  std::string src = Write("u.ntl", "#1\r\n{too long without #len}\r\n");
  std::string dst = Path("no_such_folder/u.NTB");
  EXPECT_EQ(TxtLinkText(src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Can't open <" + dst + "> -- please check out first!"});
  EXPECT_FALSE(fs::exists(dst));
}

// A read-only target (not checked out) is refused and stays as it was, so
// that the control keeps the source.
TEST_F(MsgbindTest, ReadOnlyTargetIsRefusedAndKept) {
  std::string src = Write("r.ntl", "#len 9\r\n#1\r\n{new}\r\n");
  std::string dst = Write("r.NTB", "old table");
  // The target is made older so that the time check lets the link go on and the open itself fails.
  fs::last_write_time(dst, fs::last_write_time(src) - std::chrono::seconds(10));
  fs::permissions(dst, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(TxtLinkText(src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Can't open <" + dst + "> -- please check out first!"});
  EXPECT_EQ(Read(dst).size(), 9u);
  EXPECT_TRUE(fs::exists(src));
}

TEST_F(MsgbindTest, MessageIndexOutsideTheListGivesEmptyText) {
  EXPECT_EQ(TxtLinkText(Path("none.ntl").c_str(), nullptr), 0);
  ASSERT_EQ(TxtGetMsgCount(), 1);
  // Negative indices, the count itself, the cap of 128 and far larger values all give an empty
  // string.
  for (int index : {-1, 1, 128, 100000}) EXPECT_STREQ(TxtGetMsg(index), "") << index;
}

}  // namespace
