/*
 * Tests the profile functions that read and write INI-style files reached through the drive map:
 * GetProfileString, GetProfileSection, GetProfileInt and WriteProfileString. The fixture writes
 * kIni, which packs one edge case per line, and maps C: onto the temporary folder; TearDown turns
 * off injected temp-write failures and resets the map. Get and List pad the buffer with '#' past
 * the given size so that any write beyond it shows up, and List splits the NUL-separated result.
 * Write tests compare the whole file against kIni edited by hand, which pins down where lines go
 * and which line ends they get.
 */
#include "platform/sys/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/tempdir.h"

namespace {

using plat::GetProfileInt;
using plat::GetProfileSection;
using plat::GetProfileString;
using plat::WriteProfileString;
using plat_test::TempDir;

// [general] repeats [General] under case-insensitive matching, so reads stop at the first of them;
// stray and the comment lines must never count as keys.
const char kIni[] =
    "; leading comment\r\n"
    "stray=before any section\r\n"
    "[General]\r\n"
    "Name = Kamex \r\n"
    "  Path=C:\\KMX\\ \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "OnlyQuote=\"\r\n"
    "Empty=\r\n"
    "NoValue\r\n"
    "; Comment=not a key\r\n"
    "name=second wins never\r\n"
    "\r\n"
    "[ Axis X ]\r\n"
    "Speed=  1500  \r\n"
    "Neg=-42\r\n"
    "Plus=+7\r\n"
    "Hex=0x1F\r\n"
    "HexUpper=0XfF\r\n"
    "Lead=   12abc\r\n"
    "Text=abc\r\n"
    "Big=4294967297\r\n"
    "QuotedNum=\"33\"\r\n"
    "Blank=   \r\n"
    "Minus=-\r\n"
    "[general]\r\n"
    "Name=duplicate section\r\n"
    "Extra=1\r\n"
    "[Last]\r\n"
    "k=v";  // no line end at the end

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.Write("kmx.ini", kIni);
    plat::SetDriveMap('C', tmp.path());
  }
  void TearDown() override {
    plat::FailTempWritesForTest(0);
    plat::ResetDriveMap();
  }
  std::string Get(const char* section, const char* key, const char* def = "DEF", u32 size = 256,
                  u32* ret = nullptr) {
    // The byte at index size must keep its '#'; n is the length of the value without its NUL.
    std::string buf(size + 4, '#');
    u32 n = GetProfileString(section, key, def, buf.data(), size, file);
    if (ret) *ret = n;
    EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    return buf.substr(0, n);
  }
  // A double-NUL list as "a|b|c|"; checks that it ends in two NULs.
  std::string List(const char* section, u32 size, u32* ret, bool wholeSection = false) {
    std::string buf(size + 4, '#');
    u32 n = wholeSection ? GetProfileSection(section, buf.data(), size, file)
                         : GetProfileString(section, nullptr, "DEF", buf.data(), size, file);
    *ret = n;
    EXPECT_EQ(buf[size], '#');
    std::string out;
    size_t i = 0;
    // Walks NUL-terminated items until it reaches an empty one; the list must then end with a
    // second NUL, and an empty list is two NULs at the start.
    while (i < size && buf[i] != '\0') {
      std::string item(buf.c_str() + i);
      out += item + "|";
      i += item.size() + 1;
    }
    if (size >= 2) {
      EXPECT_EQ(buf[i], '\0');
      if (i == 0) {
        EXPECT_EQ(buf[1], '\0');
      }
    }
    return out;
  }
  TempDir tmp;
  const char* file = "C:\\KMX.INI";
};

TEST_F(ProfileTest, ReadValues) {
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"General", "Name", "Kamex"},  // blanks around trimmed
      {"GENERAL", "name", "Kamex"},  // case ignored; first occurrence wins
      {"general", "PATH", "C:\\KMX\\"},
      {"General", "Quoted", "  spaced  "},  // one pair of quotes removed
      {"General", "Single", "x"},
      {"General", "Mixed", "\"x'"},  // not a pair
      {"General", "OnlyQuote", "\""},
      {"General", "Empty", ""},
      {"General", "NoValue", "DEF"},    // a key without "=" has no value
      {"General", "; Comment", "DEF"},  // comments are no keys
      {"General", "Extra", "DEF"},      // the duplicate section is not read
      {"General", "stray", "DEF"},      // lines before the first section
      {"Axis X", "Speed", "1500"},      // blanks inside brackets trimmed
      {"axis x", "speed", "1500"},
      {"Last", "k", "v"},
      {"Missing", "k", "DEF"},
      {"General", "Missing", "DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.want) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, Defaults) {
  EXPECT_EQ(Get("None", "k", "abc  "), "abc");  // trailing blanks of the default dropped
  EXPECT_EQ(Get("None", "k", "  abc"), "  abc");
  EXPECT_EQ(Get("None", "k", nullptr), "");
  EXPECT_EQ(Get("None", "k", "\"q\""), "\"q\"");  // the default keeps its quotes
  // A missing file reads as empty.
  char buf[8];
  // A missing file gives the default and its length, 1, while a section list of it is empty: just
  // two NULs.
  EXPECT_EQ(GetProfileString("General", "Name", "d", buf, sizeof buf, "C:\\none.ini"), 1u);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(GetProfileInt("General", "Name", 5, "C:\\none.ini"), 5);
  EXPECT_EQ(GetProfileString(nullptr, nullptr, "d", buf, sizeof buf, "C:\\none.ini"), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST_F(ProfileTest, ValuesCutToBuffer) {
  u32 n = 0;
  // The value is cut to size - 1 characters plus a NUL, and the return counts only those
  // characters: size 4 gives Kam and 3, size 1 gives nothing; size 0 and a null buffer write
  // nothing and return 0.
  EXPECT_EQ(Get("General", "Name", "", 4, &n), "Kam");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(Get("General", "Name", "", 6, &n), "Kamex");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Get("General", "Name", "", 5, &n), "Kame");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Get("General", "Name", "", 1, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get("None", "x", "default", 4, &n), "def");
  EXPECT_EQ(n, 3u);
  char c = '#';
  EXPECT_EQ(GetProfileString("General", "Name", "", &c, 0, file), 0u);
  EXPECT_EQ(c, '#');
  EXPECT_EQ(GetProfileString("General", "Name", "", nullptr, 10, file), 0u);
}

TEST_F(ProfileTest, Lists) {
  u32 n = 0;
  // The returned count includes each item's NUL but not the final one: General 8 + Axis X 7 +
  // general 8 + Last 5 = 28. The duplicate section and the duplicate key name are listed too,
  // while stray and comments are not.
  EXPECT_EQ(List(nullptr, 256, &n), "General|Axis X|general|Last|");
  EXPECT_EQ(n, 28u);
  EXPECT_EQ(List("general", 256, &n),
            "Name|Path|Quoted|Single|Mixed|OnlyQuote|Empty|NoValue|name|");
  EXPECT_EQ(List("Last", 256, &n), "k|");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(List("Missing", 256, &n), "");
  EXPECT_EQ(n, 0u);
  // Exactly fitting: "Last|k" is "k\0\0" = 3 bytes.
  EXPECT_EQ(List("Last", 3, &n), "k|");
  EXPECT_EQ(n, 2u);
  // Cut lists end in two NULs and return size - 2.
  EXPECT_EQ(List(nullptr, 10, &n), "General|");  // "General\0" + "\0"
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(List(nullptr, 12, &n), "General|Ax|");
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(List(nullptr, 5, &n), "Gen|");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(List(nullptr, 2, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(List("Last", 2, &n), "");
  EXPECT_EQ(n, 0u);
  char c[1] = {'#'};
  EXPECT_EQ(GetProfileString(nullptr, nullptr, "", c, 1, file), 0u);
  EXPECT_EQ(c[0], '\0');
}

TEST_F(ProfileTest, WholeSection) {
  u32 n = 0;
  // Lines come back with blanks around key and value trimmed but quotes kept, and a line without
  // '=' comes back as written; cut at size 4, k=v becomes k= and the count is 2.
  EXPECT_EQ(List("AXIS X", 512, &n, true),
            "Speed=1500|Neg=-42|Plus=+7|Hex=0x1F|HexUpper=0XfF|Lead=12abc|Text=abc|"
            "Big=4294967297|QuotedNum=\"33\"|Blank=|Minus=-|");
  EXPECT_EQ(List("General", 512, &n, true),
            "Name=Kamex|Path=C:\\KMX\\|Quoted=\"  spaced  \"|Single='x'|Mixed=\"x'|OnlyQuote=\"|"
            "Empty=|NoValue|name=second wins never|");
  EXPECT_EQ(List("Last", 512, &n, true), "k=v|");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(List("Last", 4, &n, true), "k=|");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(List("Nope", 16, &n, true), "");
  EXPECT_EQ(n, 0u);
}

TEST_F(ProfileTest, Integers) {
  struct Case {
    const char* key;
    i32 want;
  };
  // Hex needs 0x or 0X, a leading number stops at the first non-digit, 4294967297 wraps modulo
  // 2^32 to 1 and quotes are removed; only a value that is empty after trimming (Blank) gives the
  // default, while Text and a lone minus give 0.
  const Case cases[] = {
      {"Speed", 1500},   {"Neg", -42},  {"Plus", 7},  {"Hex", 31},
      {"HexUpper", 255}, {"Lead", 12},  {"Text", 0},  {"Big", 1},  // wraps
      {"QuotedNum", 33}, {"Blank", 99}, {"Minus", 0}, {"Missing", 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetProfileInt("Axis X", c.key, 99, file), c.want) << c.key;
  }
  EXPECT_EQ(GetProfileInt("General", "Empty", -3, file), -3);  // empty value: the default
  EXPECT_EQ(GetProfileInt("General", "NoValue", -3, file), -3);
}

TEST_F(ProfileTest, WriteChangesOneLine) {
  ASSERT_TRUE(WriteProfileString("GENERAL", "name", "New Name", file));
  std::string want = kIni;
  // The key keeps its spelling and the blanks around '=', but the old value's trailing blank goes:
  // those 13 characters become Name = New Name.
  want.replace(want.find("Name = Kamex "), 13, "Name = New Name");
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  EXPECT_EQ(Get("General", "Name"), "New Name");

  // A key without "=" gets one.
  ASSERT_TRUE(WriteProfileString("General", "NoValue", "1", file));
  want.replace(want.find("NoValue\r\n"), 7, "NoValue=1");
  EXPECT_EQ(tmp.Read("kmx.ini"), want);

  // A new key goes after the last key of the section.
  ASSERT_TRUE(WriteProfileString("general", "Added", "\"q\"", file));
  // The new line goes right after the section's last key line, before the blank line ahead of [
  // Axis X ]; the quotes are written as given and removed on reading.
  want.insert(want.find("\r\n\r\n[ Axis X ]") + 2, "Added=\"q\"\r\n");
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  EXPECT_EQ(Get("General", "added"), "q");

  // In the last section, whose last line had no line end.
  ASSERT_TRUE(WriteProfileString("LAST", "k2", "v2", file));
  // The line end missing after k=v is added first, then the new line follows.
  want += "\r\nk2=v2\r\n";
  EXPECT_EQ(tmp.Read("kmx.ini"), want);

  // A new section at the end of the file.
  ASSERT_TRUE(WriteProfileString("New", "a", "b", file));
  want += "[New]\r\na=b\r\n";
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  EXPECT_EQ(Get("new", "A"), "b");
}

TEST_F(ProfileTest, WriteKeepsLfLineEnds) {
  tmp.Write("lf.ini", "; c\n[S]\nk = v\n\n[T]\nx=1\n");
  const char* lf = "C:\\LF.INI";
  // The file uses LF only, so changed and added lines keep LF; the new key again goes after the
  // last key line, before the blank line.
  ASSERT_TRUE(WriteProfileString("s", "K", "w", lf));
  ASSERT_TRUE(WriteProfileString("s", "n", "1", lf));
  ASSERT_TRUE(WriteProfileString("U", "y", "2", lf));
  EXPECT_EQ(tmp.Read("lf.ini"), "; c\n[S]\nk = w\nn=1\n\n[T]\nx=1\n[U]\ny=2\n");
}

TEST_F(ProfileTest, WriteNewFileUsesCrLf) {
  const char* f = "C:\\Sub\\New.ini";
  tmp.MakeDir("sub");
  // A file that does not exist is created with CRLF line ends as long as its folder exists; the
  // path's Sub finds the folder sub.
  ASSERT_TRUE(WriteProfileString("Sec", "Key", "Value", f));
  ASSERT_TRUE(WriteProfileString("Sec", "Key2", "", f));
  ASSERT_TRUE(WriteProfileString("Other", "K", "1", f));
  EXPECT_EQ(tmp.Read("sub/New.ini"), "[Sec]\r\nKey=Value\r\nKey2=\r\n[Other]\r\nK=1\r\n");
  EXPECT_FALSE(WriteProfileString("Sec", "Key", "v", "C:\\NoDir\\x.ini"));
  // Deleting from a missing file creates nothing.
  EXPECT_TRUE(WriteProfileString("Sec", "Key", nullptr, "C:\\sub\\none.ini"));
  EXPECT_FALSE(tmp.Exists("sub/none.ini"));
}

TEST_F(ProfileTest, DeleteKeyAndSection) {
  ASSERT_TRUE(WriteProfileString("Axis X", "NEG", nullptr, file));
  std::string want = kIni;
  // Deleting a key removes its whole line with the line end; deleting a key or section that is not
  // there succeeds and leaves the file as it was.
  want.erase(want.find("Neg=-42\r\n"), 9);
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  EXPECT_EQ(GetProfileInt("Axis X", "Neg", 5, file), 5);
  ASSERT_TRUE(WriteProfileString("Axis X", "NotThere", nullptr, file));
  ASSERT_TRUE(WriteProfileString("NoSection", "k", nullptr, file));
  ASSERT_TRUE(WriteProfileString("NoSection", nullptr, nullptr, file));
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  // Deleting a section removes it up to the next section.
  ASSERT_TRUE(WriteProfileString("general", nullptr, nullptr, file));
  size_t from = want.find("[General]");
  // The removed span runs from [General] to just before [ Axis X ], so the blank line goes with
  // it.
  want.erase(from, want.find("[ Axis X ]") - from);
  EXPECT_EQ(tmp.Read("kmx.ini"), want);
  // Now the former duplicate is the first "general".
  EXPECT_EQ(Get("General", "Name"), "duplicate section");
}

TEST_F(ProfileTest, UnchangedValueLeavesFileAlone) {
  tmp.Write("same.ini", "[S]\r\nk=  v\r\n");
  struct stat before, after;
  ASSERT_EQ(::stat((tmp.path() + "same.ini").c_str(), &before), 0);
  // Values are compared after trimming, so writing v over "  v" changes nothing; the equal inode
  // shows the file was not replaced.
  ASSERT_TRUE(WriteProfileString("S", "K", "v", "C:\\same.ini"));
  ASSERT_EQ(::stat((tmp.path() + "same.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_EQ(tmp.Read("same.ini"), "[S]\r\nk=  v\r\n");
}

TEST_F(ProfileTest, RefusesBadInput) {
  // Rejected: a value with line breaks, a key with '=', a section with ']', a blank key and no
  // file name; the all-null call only flushes and returns true.
  EXPECT_FALSE(WriteProfileString("S", "k", "a\r\nb=c", file));
  EXPECT_FALSE(WriteProfileString("S", "k=x", "v", file));
  EXPECT_FALSE(WriteProfileString("S]", "k", "v", file));
  EXPECT_FALSE(WriteProfileString("S", "  ", "v", file));
  EXPECT_FALSE(WriteProfileString("S", "k", "v", nullptr));
  EXPECT_TRUE(WriteProfileString(nullptr, nullptr, nullptr, file));  // flush
  EXPECT_EQ(tmp.Read("kmx.ini"), kIni);
}

TEST_F(ProfileTest, FailedWriteKeepsOldFile) {
  // With temp-file writes made to fail, the write returns false, the old file and its values
  // remain, and the folder still holds only kmx.ini.
  plat::FailTempWritesForTest(1);
  EXPECT_FALSE(WriteProfileString("General", "Name", "lost", file));
  EXPECT_EQ(tmp.Read("kmx.ini"), kIni);
  EXPECT_EQ(Get("General", "Name"), "Kamex");
  EXPECT_EQ(plat::ListDirectory("C:\\*").size(), 1u);
}

TEST_F(ProfileTest, SeesChangesMadeOutside) {
  EXPECT_EQ(Get("Last", "k"), "v");
  tmp.Write("kmx.ini", "[Last]\r\nk=changed\r\n");
  EXPECT_EQ(Get("Last", "k"), "changed");
}

TEST_F(ProfileTest, AnsiCaseFolding) {
  tmp.Write("ansi.ini",
            "[\xC4nderung]\r\n\xDC"
            "ber=1\r\n");
  // Case-insensitive matching covers bytes above 0x7F too, not only ASCII letters.
  EXPECT_EQ(GetProfileInt("\xE4NDERUNG",
                          "\xFC"
                          "BER",
                          0, "C:\\ansi.ini"),
            1);
}

}  // namespace

namespace {

TEST(ProfileMore, EqualsInValueTabsAndTrailingComments) {
  TempDir tmp;
  // Covers a comment after a section header, tabs around key and value, and a value split at its
  // first '='; [Empty] ends the file without a line end.
  tmp.Write("m.ini",
            "[A] ; note\r\n"
            "\tk1\t=\ta=b=c\t\r\n"
            "; about B\r\n"
            "\r\n"
            "[B]\r\n"
            "[Empty]");
  std::string f = plat_test::Win(tmp.path()) + "M.INI";
  char buf[64];
  EXPECT_EQ(GetProfileString("a", "K1", "", buf, sizeof buf, f.c_str()), 5u);
  EXPECT_STREQ(buf, "a=b=c");
  ASSERT_TRUE(WriteProfileString("A", "k2", "2", f.c_str()));
  ASSERT_TRUE(WriteProfileString("B", "x", "1", f.c_str()));
  ASSERT_TRUE(WriteProfileString("Empty", "y", "3", f.c_str()));
  // k2 goes after k1, before the comment and blank line ahead of [B]; rewriting k1 keeps its
  // tabbed prefix but drops the trailing tab.
  ASSERT_TRUE(WriteProfileString("A", "K1", "new", f.c_str()));
  EXPECT_EQ(tmp.Read("m.ini"),
            "[A] ; note\r\n"
            "\tk1\t=\tnew\r\n"
            "k2=2\r\n"
            "; about B\r\n"
            "\r\n"
            "[B]\r\n"
            "x=1\r\n"
            "[Empty]\r\n"
            "y=3\r\n");
}

TEST(ProfileMore, ManyThreadsWriting) {
  TempDir tmp;
  // A plain host path rather than a drive path; each of the 80 writes uses its own key.
  std::string f = tmp.path() + "t.ini";
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&f, t] {
        for (int i = 0; i < 20; ++i) {
          std::string key = 'k' + std::to_string(t);
          key += '_';
          key += std::to_string(i);
          WriteProfileString("S", key.c_str(), "v", f.c_str());
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  std::vector<char> buf(4096);
  u32 n = GetProfileSection("S", buf.data(), static_cast<u32>(buf.size()), f.c_str());
  int count = 0;
  // n excludes the list's closing NUL, so counting the NULs below n gives one per key=v line.
  for (u32 i = 0; i < n; ++i) count += buf[i] == '\0';
  EXPECT_EQ(count, 80);  // no write was lost
}

}  // namespace
