/*
 * Tests the file helpers of CFileExt and the warning texts of CVardoError in the SrnqTest fixture.
 * Its temporary program folder holds every file written, and its message box hook records each box
 * text in boxes.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_editor/tests/srnq_test.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/sys/files.h"

namespace {

using srnq_test::SrnqTest;
using UtilTest = SrnqTest;

// Sizes on both sides of 65535 and 65536 bytes; each byte derives from its index, so a shifted or
// truncated copy differs, and the longer old target shows that its tail does not survive a short
// source.
TEST_F(UtilTest, CopyReplacesTheTargetWithTheWholeSource) {
  struct Case {
    size_t size;
  } cases[] = {{0}, {1}, {65534}, {65535}, {65536}, {200000}};
  for (const Case& c : cases) {
    std::string content(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    Write("SRC.DAT", content);
    Write("DST.DAT", "old content that is longer than some sources");
    EXPECT_TRUE(CFileExt::CopyFile(Path("DST.DAT"), Path("SRC.DAT"))) << c.size;
    EXPECT_EQ(tmp.Read("DST.DAT"), content) << c.size;
  }
}

// A missing source, a failing temporary write and a target in a folder that does not exist all
// give false; the first two leave the old target text.
TEST_F(UtilTest, FailedCopyLeavesTheTargetWhole) {
  Write("SRC.DAT", "new");
  Write("DST.DAT", "old");
  EXPECT_FALSE(CFileExt::CopyFile(Path("DST.DAT"), Path("MISSING.DAT")));
  EXPECT_EQ(tmp.Read("DST.DAT"), "old");
  plat::FailTempWritesForTest(1);
  EXPECT_FALSE(CFileExt::CopyFile(Path("DST.DAT"), Path("SRC.DAT")));
  plat::FailTempWritesForTest(0);
  EXPECT_EQ(tmp.Read("DST.DAT"), "old");
  EXPECT_FALSE(CFileExt::CopyFile(Path("NOFOLDER/DST.DAT"), Path("SRC.DAT")));
}

// The second Remove finds no file, so the CFileException carries ENOENT and the path as passed.
TEST_F(UtilTest, RemoveDeletesOrThrowsWithTheErrorCode) {
  Write("GONE.DAT", "x");
  CFileExt::Remove(Path("GONE.DAT"));
  EXPECT_FALSE(tmp.Exists("GONE.DAT"));
  try {
    CFileExt::Remove(Path("GONE.DAT"));
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.osError, ENOENT);
    EXPECT_EQ(e.fileName, Path("GONE.DAT"));
  }
}

// No match returns 0 with name untouched; "c.ini" finding "C.INI" shows that the test expects
// matching without regard to case.
TEST_F(UtilTest, FindFirstMatchGivesTheFirstNameOrLeavesItAlone) {
  Write("B.MSD", "");
  Write("a.msd", "");
  Write("C.INI", "");
  std::string name = "unchanged";
  EXPECT_EQ(FindFirstMatch(Path("*.XYZ"), name), 0);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(FindFirstMatch(Path("*.MSD"), name), 1);
  EXPECT_EQ(name, "a.msd");
  EXPECT_EQ(FindFirstMatch(Path("c.ini"), name), 1);
  EXPECT_EQ(name, "C.INI");
}

TEST_F(UtilTest, ClearHiddenReadOnlyMakesTheFileWritable) {
  Write("RO.INI", "x");
  std::filesystem::permissions(Path("RO.INI"), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_TRUE(ClearHiddenReadOnly(Path("RO.INI")));
  auto perms = std::filesystem::status(Path("RO.INI")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  EXPECT_FALSE(ClearHiddenReadOnly(Path("MISSING.INI")));
}

// Texts come from the language library the fixture loads, with the inserts put in; an id without a
// text shows the id.
TEST_F(UtilTest, WarningsShowTheLanguageTextWithInserts) {
  CVardoError::ShowWarning(32779, "Menu", "Param");
  CVardoError::ShowWarning(32780, "C:\\P\\X.INI");
  EXPECT_EQ(CVardoError::ShowWarning(std::string("plain text")), plat::IDOK);
  CVardoError::ShowWarning(12345);  // no such text: its number shows
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "Error in the command description: section Menu, key Param.");
  EXPECT_EQ(boxes[1], "A project file is missing: C:\\P\\X.INI");
  EXPECT_EQ(boxes[2], "plain text");
  EXPECT_EQ(boxes[3], "12345");
}

// "%1" becomes "a%2", whose "%2" is not replaced again, and "%%3" stays as written.
TEST(FormatMessageText, InsertsAreNotExpandedTwice) {
  EXPECT_EQ(FormatMessageText("%1/%2/%1%%3", "a%2", "b"), "a%2/b/a%2%%3");
}

}  // namespace
