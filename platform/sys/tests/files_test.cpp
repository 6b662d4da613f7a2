/*
 * Tests the file layer that maps drive-letter paths onto host files, matching existing names
 * without regard to case. It covers handle I/O, streams, existence checks, replace and copy
 * through temporaries, moves, wildcard matching and directory listing. The fixture maps C: to a
 * temporary folder holding Data. TearDown disarms the temp-write failure hook and resets the drive
 * map, so each test starts clean.
 */
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/sys/paths.h"
#include "platform/sys/tests/tempdir.h"

namespace {

using plat_test::TempDir;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.MakeDir("Data");
    plat::SetDriveMap('C', tmp.path());
  }
  void TearDown() override {
    plat::FailTempWritesForTest(0);
    plat::ResetDriveMap();
  }
  TempDir tmp;
};

TEST_F(FilesTest, HandlesWriteSeekRead) {
  // The existing folder is found as "Data" despite the spelling "DATA", while the new last
  // component keeps the spelling "New.Bin".
  int h = plat::lcreat("C:\\DATA\\New.Bin");
  ASSERT_GE(h, 0);
  EXPECT_TRUE(tmp.Exists("Data/New.Bin"));  // created as spelled, in the existing folder
  EXPECT_EQ(plat::lwrite(h, "hello world", 11), 11);
  // Origin 1 is relative to the current position, so a seek by 0 reports the 11 bytes written.
  // Origin 0 counts from the start.
  EXPECT_EQ(plat::llseek(h, 0, 1), 11);
  EXPECT_EQ(plat::llseek(h, 6, 0), 6);
  char buf[16] = {};
  EXPECT_EQ(plat::lread(h, buf, 5), 5);  // lcreat opens for reading too
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(plat::lclose(h), 0);

  h = plat::lopen("c:\\data\\new.bin", plat::OF_READ);
  ASSERT_GE(h, 0);
  // Origin 2 counts from the end, so 11 - 5 = 6, and the following read returns "world".
  EXPECT_EQ(plat::llseek(h, -5, 2), 6);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(plat::lread(h, buf, sizeof buf), 5);  // short read at the end
  EXPECT_EQ(plat::lread(h, buf, sizeof buf), 0);
  EXPECT_EQ(plat::lwrite(h, "x", 1), -1);  // opened for reading only
  // Origin 7 is not one of the three origins, and a negative absolute position is refused. Both
  // calls return -1.
  EXPECT_EQ(plat::llseek(h, 0, 7), -1);
  EXPECT_EQ(plat::llseek(h, -100, 0), -1);
  EXPECT_EQ(plat::lclose(h), 0);

  // Bits beyond the access mode, such as 0x20, do not make the open fail.
  h = plat::lopen("C:\\Data\\NEW.BIN", plat::OF_READWRITE | 0x20 /* share flags */);
  ASSERT_GE(h, 0);
  EXPECT_EQ(plat::lwrite(h, "J", 1), 1);
  EXPECT_EQ(plat::lclose(h), 0);
  // Writing "J" at offset 0 replaced only the first byte.
  EXPECT_EQ(tmp.Read("Data/New.Bin"), "Jello world");
}

TEST_F(FilesTest, HandleErrors) {
  EXPECT_EQ(plat::lopen("C:\\Data\\missing.txt", plat::OF_READ), -1);
  // A trailing backslash names the folder itself, which lopen refuses.
  EXPECT_EQ(plat::lopen("C:\\Data\\", plat::OF_READ), -1);  // a folder
  EXPECT_EQ(plat::lopen(nullptr, plat::OF_READ), -1);
  EXPECT_EQ(plat::lcreat("C:\\NoSuchDir\\x.txt"), -1);
  char c;
  EXPECT_EQ(plat::lread(-1, &c, 1), -1);
  EXPECT_EQ(plat::lwrite(-1, &c, 1), -1);
  EXPECT_EQ(plat::llseek(-1, 0, 0), -1);
  EXPECT_EQ(plat::lclose(-1), -1);
}

TEST_F(FilesTest, StreamsAreBinary) {
  // The "t" mode is accepted, but the stream stays binary. The "\r\n" and "\n" are stored byte for
  // byte, and the read returns all 5 bytes.
  std::FILE* f = plat::fopen("C:\\data\\Text.TXT", "wt");
  ASSERT_NE(f, nullptr);
  std::fputs("a\r\nb\n", f);
  std::fclose(f);
  EXPECT_EQ(tmp.Read("Data/Text.TXT"), "a\r\nb\n");
  f = plat::fopen("C:\\DATA\\TEXT.txt", "r");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
  std::fclose(f);
  EXPECT_EQ(plat::fopen("C:\\data\\none.txt", "rb"), nullptr);
}

TEST_F(FilesTest, ExistsCreateDelete) {
  tmp.Write("Data/a.txt", "abc");
  EXPECT_TRUE(plat::FileExists("C:\\DATA\\A.TXT"));
  EXPECT_FALSE(plat::FileExists("C:\\DATA"));
  EXPECT_TRUE(plat::DirectoryExists("C:\\DATA"));
  // A trailing separator is accepted when testing for a folder.
  EXPECT_TRUE(plat::DirectoryExists("C:\\DATA\\"));
  EXPECT_FALSE(plat::DirectoryExists("C:\\DATA\\A.TXT"));
  EXPECT_EQ(plat::FileSize("c:\\data\\a.txt"), 3);
  EXPECT_EQ(plat::FileSize("c:\\data\\b.txt"), -1);
  EXPECT_TRUE(plat::CreateDirectory("C:\\data\\NewDir\\"));
  EXPECT_TRUE(tmp.Exists("Data/NewDir"));
  EXPECT_FALSE(plat::CreateDirectory("C:\\data\\newdir"));  // exists (case ignored)
  EXPECT_FALSE(plat::CreateDirectory("C:\\data\\x\\y"));    // no parents made
  EXPECT_TRUE(plat::DeleteFile("C:\\Data\\A.Txt"));
  EXPECT_FALSE(tmp.Exists("Data/a.txt"));
  EXPECT_FALSE(plat::DeleteFile("C:\\Data\\A.Txt"));
  EXPECT_FALSE(plat::DeleteFile("C:\\Data\\NewDir"));
  std::vector<u8> bytes;
  // The file deleted above can no longer be read whole.
  EXPECT_FALSE(plat::ReadWholeFile("C:\\Data\\A.Txt", bytes));
}

TEST_F(FilesTest, ReplaceFileAndReadBack) {
  const char text[] = "new content";
  EXPECT_TRUE(plat::ReplaceFile("C:\\data\\Out.DAT", text, sizeof text - 1));
  EXPECT_EQ(tmp.Read("Data/Out.DAT"), "new content");
  ::chmod((tmp.path() + "Data/Out.DAT").c_str(), 0640);
  EXPECT_TRUE(plat::ReplaceFile("C:\\DATA\\OUT.dat", "x", 1));
  EXPECT_EQ(tmp.Read("Data/Out.DAT"), "x");
  // The differently cased name replaced the existing file rather than creating a second one beside
  // it.
  EXPECT_FALSE(tmp.Exists("Data/OUT.dat"));
  struct stat st;
  ASSERT_EQ(::stat((tmp.path() + "Data/Out.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions kept
  std::vector<u8> bytes;
  EXPECT_TRUE(plat::ReadWholeFile("c:\\data\\out.dat", bytes));
  EXPECT_EQ(bytes, std::vector<u8>{'x'});
  // A null buffer with zero length produces an empty file.
  EXPECT_TRUE(plat::ReplaceFile("C:\\data\\Empty", nullptr, 0));
  EXPECT_EQ(plat::FileSize("C:\\data\\Empty"), 0);
  EXPECT_FALSE(plat::ReplaceFile("C:\\data", "x", 1));  // a folder
  // Only the target is left: no temporary files.
  EXPECT_EQ(plat::ListDirectory("C:\\data\\*").size(), 2u);
}

TEST_F(FilesTest, FailedReplaceLeavesOldFile) {
  tmp.Write("Data/keep.ini", "old content that is long");
  std::string big(100000, 'z');
  // Arms one failure of a temporary-file write. The replace must then report false, keep the old
  // content and remove its temporary.
  plat::FailTempWritesForTest(1);
  EXPECT_FALSE(plat::ReplaceFile("C:\\Data\\KEEP.INI", big.data(), big.size()));
  EXPECT_EQ(tmp.Read("Data/keep.ini"), "old content that is long");
  EXPECT_EQ(plat::ListDirectory("C:\\Data\\*.*").size(), 1u);  // no temporary left
  // The hook is used up: the next write goes through.
  EXPECT_TRUE(plat::ReplaceFile("C:\\Data\\KEEP.INI", "n", 1));
  // Reading by the file's real lowercase name shows the replacement landed on the existing file.
  EXPECT_EQ(tmp.Read("Data/keep.ini"), "n");
}

TEST_F(FilesTest, FailedCopyLeavesOldTarget) {
  // A copy onto an existing target also writes a temporary first. The armed failure must leave
  // "old" in place, and two entries show no temporary remains.
  tmp.Write("Data/src.bin", std::string(70000, 's'));
  tmp.Write("Data/dst.bin", "old");
  plat::FailTempWritesForTest(1);
  EXPECT_FALSE(plat::CopyFile("C:\\Data\\SRC.BIN", "C:\\Data\\DST.BIN", false));
  EXPECT_EQ(tmp.Read("Data/dst.bin"), "old");
  EXPECT_EQ(plat::ListDirectory("C:\\Data\\*").size(), 2u);
}

TEST_F(FilesTest, CopyFile) {
  tmp.Write("Data/src.bin", "source");
  ::chmod((tmp.path() + "Data/src.bin").c_str(), 0600);
  // True refuses an existing target, as the call below shows. Here the target is new, and the mode
  // and modification time are copied from the source.
  EXPECT_TRUE(plat::CopyFile("C:\\Data\\SRC.BIN", "C:\\Data\\Copy.Bin", true));
  EXPECT_EQ(tmp.Read("Data/Copy.Bin"), "source");
  struct stat a, b;
  ::stat((tmp.path() + "Data/src.bin").c_str(), &a);
  ::stat((tmp.path() + "Data/Copy.Bin").c_str(), &b);
  EXPECT_EQ(b.st_mode & 0777, 0600u);
  EXPECT_EQ(a.st_mtime, b.st_mtime);  // the time of the last write is kept
  tmp.Write("Data/src.bin", "changed");
  // The target now exists, so the refusing mode fails and the old copy stays intact. Passing false
  // then overwrites it.
  EXPECT_FALSE(plat::CopyFile("C:\\Data\\src.bin", "C:\\Data\\copy.bin", true));
  EXPECT_EQ(tmp.Read("Data/Copy.Bin"), "source");
  EXPECT_TRUE(plat::CopyFile("C:\\Data\\src.bin", "C:\\Data\\copy.bin", false));
  EXPECT_EQ(tmp.Read("Data/Copy.Bin"), "changed");
  EXPECT_FALSE(plat::CopyFile("C:\\Data\\none.bin", "C:\\Data\\x.bin", false));
  EXPECT_FALSE(tmp.Exists("Data/x.bin"));
  // A folder is refused as either source or target. The count of two entries shows nothing stray
  // was created.
  EXPECT_FALSE(plat::CopyFile("C:\\Data", "C:\\Data\\x.bin", false));
  EXPECT_FALSE(plat::CopyFile("C:\\Data\\src.bin", "C:\\Data", false));
  EXPECT_EQ(plat::ListDirectory("C:\\Data\\*").size(), 2u);
}

TEST_F(FilesTest, MoveFile) {
  tmp.Write("Data/a.txt", "A");
  tmp.Write("Data/b.txt", "B");
  EXPECT_FALSE(plat::MoveFile("C:\\Data\\A.TXT", "C:\\Data\\B.TXT"));  // target exists
  EXPECT_EQ(tmp.Read("Data/b.txt"), "B");
  EXPECT_TRUE(plat::MoveFile("C:\\Data\\A.TXT", "C:\\Data\\C.Txt"));
  EXPECT_FALSE(tmp.Exists("Data/a.txt"));
  EXPECT_EQ(tmp.Read("Data/C.Txt"), "A");
  EXPECT_TRUE(plat::MoveFile("C:\\Data\\c.txt", "C:\\Data\\C.TXT"));  // case change only
  EXPECT_EQ(tmp.Read("Data/C.TXT"), "A");
  EXPECT_FALSE(tmp.Exists("Data/C.Txt"));
  EXPECT_FALSE(plat::MoveFile("C:\\Data\\none", "C:\\Data\\other"));
  tmp.MakeDir("Data/Dir");
  // A folder named with a trailing separator moves too. The target lands at the root of the mapped
  // drive.
  EXPECT_TRUE(plat::MoveFile("C:\\Data\\dir\\", "C:\\Moved\\"));
  EXPECT_TRUE(tmp.Exists("Moved"));
}

TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Wildcards match without regard to case, and "?" takes exactly one character. "*.*" and
  // "name.*" also match names with no dot, while "*." matches only those. An empty pattern or an
  // empty name never matches.
  const Case cases[] = {
      {"*", "abc", true},           {"*", "abc.txt", true},
      {"*.*", "abc.txt", true},     {"*.*", "abc", true},  // "*.*" is everything
      {"*.*", ".profile", true},    {"*.", "abc", true},   // "*." names without extension only
      {"*.", "abc.txt", false},     {"*.", "a.b.c", false},
      {"AB*.", "abcd", true},       {"AB*.", "abcd.e", false},
      {"*.nc", "PART.NC", true},    {"*.NC", "part.nc", true},
      {"*.NC", "part.nc1", false},  {"*.NC", "part.bnc", false},
      {"*.NC", "nc", false},        {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},   {"?.txt", ".txt", false},
      {"a?c", "ABC", true},         {"a?c", "ac", false},
      {"*a*b*", "xxaxxbxx", true},  {"*a*b*", "xxbxxaxx", false},
      {"*.t?t", "x.TXT", true},     {"prog.*", "PROG", true},  // ".*" also matches no extension
      {"prog.*", "PROG.BAK", true}, {"prog.*", "PROGRAM", false},
      {"abc", "ABC", true},         {"abc", "abcd", false},
      {"", "abc", false},           {"*", "", false},
      {"**.*", "x", true},          {"*x", "xxx", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
  // A null pointer for either argument gives false.
  EXPECT_FALSE(plat::WildcardMatch(nullptr, "a"));
  EXPECT_FALSE(plat::WildcardMatch("a", nullptr));
}

TEST_F(FilesTest, ListDirectory) {
  tmp.Write("Data/b.NC", "12345");
  tmp.Write("Data/A.nc", "");
  tmp.Write("Data/c.nc", "");
  tmp.Write("Data/README", "");
  tmp.Write("Data/a.txt", "");
  tmp.MakeDir("Data/Sub.NC");
  // Renders a listing as space-separated names, with folders marked by a trailing slash, so order
  // and kind are compared in one string.
  auto names = [](const std::vector<plat::DirEntry>& list) {
    std::string s;
    for (const auto& e : list) s += e.name + (e.isDirectory ? "/" : "") + " ";
    return s;
  };
  // Results are sorted by name without regard to case (A.nc before b.NC), and folders match the
  // pattern just like files.
  EXPECT_EQ(names(plat::ListDirectory("C:\\DATA\\*.NC")), "A.nc b.NC c.nc Sub.NC/ ");
  EXPECT_EQ(names(plat::ListDirectory("c:/data/*.")), "README ");
  EXPECT_EQ(names(plat::ListDirectory("C:\\data\\*.*")), "A.nc a.txt b.NC c.nc README Sub.NC/ ");
  EXPECT_EQ(names(plat::ListDirectory("C:\\data\\a*")), "A.nc a.txt ");
  EXPECT_EQ(names(plat::ListDirectory("C:\\data\\readme")), "README ");
  // Without wildcards the last component names one entry, so "C:\data" lists the folder itself.
  // With a trailing backslash the name is empty and nothing matches.
  EXPECT_EQ(names(plat::ListDirectory("C:\\data")), "Data/ ");
  EXPECT_EQ(names(plat::ListDirectory("C:\\data\\")), "");
  EXPECT_EQ(names(plat::ListDirectory("C:\\none\\*.*")), "");
  auto list = plat::ListDirectory("C:\\Data\\B.NC");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size, 5u);
  // An entry carries its size in bytes and a nonzero modification time.
  EXPECT_GT(list[0].modified, 0);
}

TEST_F(FilesTest, ListDirectoryRelative) {
  tmp.Write("Data/x.nc", "");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // A pattern with no drive or folder is resolved against the current directory. The old directory
  // is restored before any assertion on the result, so a failure cannot leave the process
  // elsewhere.
  ASSERT_EQ(::chdir((tmp.path() + "Data").c_str()), 0);
  auto list = plat::ListDirectory("*.NC");
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "x.nc");
}

}  // namespace
