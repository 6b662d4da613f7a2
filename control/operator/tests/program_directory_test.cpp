// The program directory: which files are listed, their order, the rows of
// the directory field and its paging, and the program sub-folder soft key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_directory.h"
#include "control/operator/tests/hidden_window.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"

namespace fs = std::filesystem;

namespace {

// Appended, not concatenated: gcc 12 warns wrongly on "O" + string in Release.
std::string ProgramName(int n) {
  std::string name = "O";
  name += std::to_string(n);
  return name;
}

// Each test works in its own empty folder under the system temp directory and points the program's
// folder and list globals at it. TearDown puts them back so that no global keeps pointing into
// this fixture's members once they are destroyed.
class Directory : public HiddenWindowTest {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart. remove_all first clears anything left
    // over from an earlier run that had the same id.
    folder_ = fs::temp_directory_path().string() + "/kmx_dir_" + std::to_string(getpid()) + "/";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    list_.assign(kProgramListSize, 0);
    // The program writes its listing straight into list_, which holds kProgramListSize zero bytes.
    // That is why TearDown sets the pointer to null before list_ goes away.
    g_programList = list_.data();
    savedDir_ = g_programDir;
    // g_programDir points into folder_'s own buffer, so folder_ must not be reassigned while a
    // test is running.
    g_programDir = folder_.data();
    glb_ResetForTests();
    alm_ResetForTest();
    dir_ResetForTest();
    g_controlFlags = 0;
    g_inputError = 0;
    g_keyState = 0;
    g_uiState[19] = 0;
    std::memset(g_listSlots, 0, sizeof g_listSlots);
    // The paging test reads slot 0 as the first entry shown, counted from 1. It later expects 201
    // there after two pages of 100.
    g_listSlots[0] = 1;
  }
  void TearDown() override {
    // The traced field and the trace vector both belong to the test body. They are detached before
    // the window closes and drawing is reset.
    g_blockWindowElement = nullptr;
    scr_TraceCallsForTest(nullptr);
    CloseWindow();
    scr_ResetDrawingForTest();
    g_programList = nullptr;
    g_programDir = savedDir_;
    g_controlFlags = 0;
    fs::remove_all(folder_);
  }
  // The default text "%\n" gives each program file a non-empty body of two bytes.
  void Make(const std::string& name, const std::string& text = "%\n") { std::ofstream(folder_ + name) << text; }
  static std::vector<std::string> Listed() {
    std::vector<std::string> out;
    // Entries are kDirEntrySize bytes apart, and each one starts with its null-terminated name.
    for (u32 i = 0; i < g_dirCount; ++i) out.emplace_back(reinterpret_cast<const char*>(g_programList + i * kDirEntrySize));
    return out;
  }
  static std::string Comment(u32 i) {
    return reinterpret_cast<const char*>(g_programList + i * kDirEntrySize + kDirCommentOffset);
  }
  static std::string Row(u32 width, u32 columns, u8 flags, u32 entry) {
    // Width plus one leaves room for the terminator. The zeroed vector means that a row
    // dir_FormatRow leaves untouched reads back as "".
    std::vector<char> line(width + 1);
    dir_FormatRow(line.data(), width, columns, flags, entry);
    return line.data();
  }
  std::string folder_;
  std::vector<u8> list_;
  char* savedDir_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(Directory, ListsProgramFilesInNumberOrder) {
  // With 'O', only the letter followed by digits is listed, and "o7" is listed as "O7". With '?',
  // any letter counts. Sorting is by letter, then length, then characters, so O10 comes before
  // OX1, and P1 still comes after O100. O15.BAK and the directory O8 are never listed.
  for (const char* f : {"O10", "O5", "O100", "P1", "o7", "O15.BAK", "OX1", "O"}) Make(f);
  fs::create_directories(folder_ + "O8");
  const struct {
    u8 letter;
    Names listed;
  } cases[] = {
      {'O', {"O5", "O7", "O10", "O100"}},
      {'?', {"O", "O5", "O7", "O10", "OX1", "O100", "P1"}},
      {'P', {"P1"}},
  };
  for (const auto& c : cases) {
    dir_ReadProgramList(folder_.c_str(), c.letter);
    EXPECT_EQ(Listed(), c.listed) << c.letter;
  }
  // "?" lists the folder and letter of the previous call again.
  Make("P2");
  // Because "?" reuses 'P' and the folder from the last case, the new P2 shows up next to P1.
  dir_ReadProgramList("?", 0);
  EXPECT_EQ(Listed(), (Names{"P1", "P2"}));
}

// Family 0x10 lists its data device: the program folder for C, with the
// extension cut and exactly four digits behind the letter; the tool files
// begin with the offsets file as T0000.
TEST_F(Directory, TheDataDeviceOfFamily10ListsFourDigitNames) {
  for (const char* f : {"O0012.PRG", "O12.PRG", "O001A.PRG", "O0013", "T0001", "T0002.DAT"}) Make(f);
  Make("offsets.dat", "0123456789");
  g_controlFlags = 0x10;
  const struct {
    u8 letter;
    Names listed;
  } cases[] = {{'O', {"O0012"}}, {'T', {"T0000", "T0001"}}};
  for (const auto& c : cases) {
    dir_ReadProgramList("C", c.letter);
    EXPECT_EQ(Listed(), c.listed) << c.letter;
  }
  // The first entry is T0000, and its size field holds the 10 bytes of offsets.dat.
  EXPECT_EQ(plat::GetU32(g_programList + kDirSizeOffset), 10u);  // the offsets file's size
}

TEST_F(Directory, AFolderThatCannotBeReadSaysSo) {
  Make("O1");
  dir_ReadProgramList(folder_.c_str(), 'O');
  ASSERT_EQ(g_dirCount, 1u);
  // The first read succeeds, so the later checks show that a failed read clears the count and the
  // first name byte rather than keeping the old listing.
  dir_ReadProgramList((folder_ + "gone").c_str(), 'O');
  EXPECT_EQ(g_inputError, kInputFolderNotFound);
  EXPECT_EQ(g_dirCount, 0u);
  EXPECT_EQ(g_programList[0], 0);  // the old listing is not shown as this folder's
}

TEST_F(Directory, MoreThan400ProgramsKeepTheLowest400) {
  // The files are created in descending order, so keeping O1 to O400 proves the cut happens after
  // sorting, not in the order the folder returns them.
  for (int i = 450; i >= 1; --i) Make(ProgramName(i));
  dir_ReadProgramList(folder_.c_str(), 'O');
  ASSERT_EQ(g_dirCount, kDirEntries);
  const Names n = Listed();
  EXPECT_EQ(n.front(), "O1");
  EXPECT_EQ(n[9], "O10");
  EXPECT_EQ(n.back(), "O400");
}

TEST_F(Directory, SortIsStableForEqualNames) {
  // The size field holds each entry's starting index. Equal names must keep their order: the two
  // O1 entries come out as 1 then 3, and the two O2 entries as 0 then 2.
  u8 entries[4 * kDirEntrySize] = {};
  const char* names[] = {"O2", "O1", "O2", "O1"};
  for (u32 i = 0; i < 4; ++i) {
    std::strcpy(reinterpret_cast<char*>(entries + i * kDirEntrySize), names[i]);
    plat::PutU32(entries + i * kDirEntrySize + kDirSizeOffset, i);
  }
  dir_SortEntries(entries, 4, kDirEntrySize, dir_CompareEntries);
  const u32 order[] = {1, 3, 0, 2};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(plat::GetU32(entries + i * kDirEntrySize + kDirSizeOffset), order[i]) << i;
}

TEST_F(Directory, CommentsOfTheFirstLineInOneFamily) {
  Make("O1", "O1 (  ROUGHING PASS  )\r\nG0 X0\r\n");
  Make("O2", "O2 (" + std::string(50, 'A') + ")\n");
  Make("O3", "(NOT A PROGRAM LINE)\n");
  Make("O4", "O4 (OPEN ENDED\n");
  // In family 0x0A, only a first line that begins with the program word gives a comment. Blanks
  // around the text are dropped, it is cut at 40 characters, and a comment with no closing
  // parenthesis ends at the end of the line.
  g_controlFlags = 0x0A;
  dir_ReadProgramList(folder_.c_str(), 'O');
  EXPECT_EQ(Comment(0), "ROUGHING PASS");
  EXPECT_EQ(Comment(1), std::string(40, 'A'));
  EXPECT_EQ(Comment(2), "");
  EXPECT_EQ(Comment(3), "OPEN ENDED");
  g_controlFlags = 0;
  // Relisting with "?" after the flags are cleared reads no comments at all.
  dir_ReadProgramList("?", 0);
  EXPECT_EQ(Comment(0), "");
}

TEST_F(Directory, RowsOfTheField) {
  // For example, 123456 bytes divided by 1024 is 120.56, shown as 120.6 kB. 2000000 divided by
  // 1048576 is 1.907, shown as 1.9 MB. 99999 stays as 99999 CH.
  Make("O5", std::string(123456, 'x'));
  Make("O10", std::string(99999, 'x'));
  Make("O12", std::string(2000000, 'x'));
  // The flags are read when the list is built, so they have to be set before dir_ReadProgramList.
  g_controlFlags = 0x0A;
  Make("O7", "O7 (FACE)\n");
  dir_ReadProgramList(folder_.c_str(), 'O');  // O5 O7 O10 O12
  const struct {
    u32 width, columns;
    u8 flags;
    u32 entry;
    const char* row;
  } cases[] = {
      {20, 3, DIR_NUMBERS_ONLY, 2, "0010,  0012        "},
      {20, 3, DIR_NUMBERS_ONLY | DIR_PAD_BLANKS, 0, "   5,     7,    10"},
      {40, 2, 0, 0, "O0005                O0007"},
      {40, 1, DIR_SIZES, 0, "O0005    120.6 kB"},
      {40, 1, DIR_SIZES, 2, "O0010    99999 CH"},
      {40, 1, DIR_SIZES, 3, "O0012      1.9 MB"},
      {40, 1, DIR_SIZES | DIR_COMMENTS, 1, "O0007    (FACE)"},
      {12, 1, DIR_SIZES, 0, "O0005    120"},  // cut at the field's width
      {20, 2, 0, 398, ""},
      {20, 3, 0, 399, ""},  // nothing is read behind the 400 entries
  };
  for (const auto& c : cases) {
    std::string expected = c.row;
    // dir_FormatRow fills the whole width, so the expected text is padded with blanks to match.
    expected.resize(c.width, ' ');
    EXPECT_EQ(Row(c.width, c.columns, c.flags, c.entry), expected) << c.row;
  }
}

TEST_F(Directory, PagingReachesEveryEntry) {
  for (int i = 1; i <= 300; ++i) Make(ProgramName(i));
  dir_ReadProgramList(folder_.c_str(), 'O');
  OpenWindow();
  std::vector<TracedCall> calls;
  scr_TraceCallsForTest(&calls);
  // Attribute, x, y, width 60, 10 rows, flags, row height 16, 10 columns.
  const u8 field[10] = {7, 10, 0, 20, 0, 60, 10, DIR_NUMBERS_ONLY, 16, 10};
  g_blockWindowElement = field;
  dir_ShowProgramList();
  // Without a key or a full redraw, dir_ShowProgramList draws nothing.
  EXPECT_TRUE(calls.empty());  // neither a full pass nor a key
  g_keyState = KEY_PGDN;
  // One page is 10 rows of 10 columns, or 100 entries. PgDn goes from 1 to 101 and then to 201.
  // The third press stays at 201 because 300 entries end there. The last row of that page starts
  // at 291.
  for (int page = 0; page < 3; ++page) dir_ShowProgramList();
  EXPECT_EQ(g_dirFirstShown, 201);
  EXPECT_EQ(g_listSlots[0], u8(201));
  dir_ShowProgramList();  // there is no fourth page
  EXPECT_EQ(g_dirFirstShown, 201);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().text.substr(0, 5), "0291,");
  g_keyState = KEY_PGUP;
  dir_ShowProgramList();
  EXPECT_EQ(g_dirFirstShown, 101);
  // A page opened afresh starts from the top.
  g_keyState = 0;
  // A nonzero g_uiState[19] makes dir_ShowProgramList start again at entry 1. The last of its 10
  // rows then starts at 91.
  g_uiState[19] = 1;
  g_listSlots[0] = 1;
  dir_ShowProgramList();
  EXPECT_EQ(g_dirFirstShown, 1);
  EXPECT_EQ(calls.back().text.substr(0, 5), "0091,");
  // A last page of one program is reached too.
  Make(ProgramName(301));
  dir_ReadProgramList("?", 0);
  g_uiState[19] = 0;
  g_keyState = KEY_PGDN;
  // With 301 entries, the third PgDn reaches a fourth page that holds only O301.
  for (int page = 0; page < 3; ++page) dir_ShowProgramList();
  EXPECT_EQ(g_dirFirstShown, 301);
  g_keyState = 0;
  // A list read by the directory key is drawn without a full pass.
  g_uiState[19] = 0;
  calls.clear();
  // This update bit makes dir_ShowProgramList draw the list, and it clears g_screenUpdate once the
  // list is drawn.
  g_screenUpdate = SCRUPD_OTHER_4000;
  dir_ShowProgramList();
  EXPECT_FALSE(calls.empty());
  EXPECT_EQ(g_screenUpdate, 0);
}

TEST_F(Directory, ProgramSubFolderTakesPlainNamesOnly) {
  const struct {
    const char* typed;
    bool made;
  } cases[] = {{"..", false}, {"A\\B", false}, {"C:X", false}, {"A/B", false}, {"*", false}, {"PARTS", true}};
  for (const auto& c : cases) {
    // Names with "..", a backslash, a slash, a drive colon or a wildcard are refused with error 9,
    // and the soft key stays pending so the name can be typed again. PARTS creates the folder, is
    // stored as the sub-folder setting and clears both the pending key and the input line.
    std::strcpy(g_inputLine, c.typed);
    g_inputError = 0;
    g_pendingSoftkey = SK_MAKE_DIRECTORY;
    g_keyState = KEY_ENTER;
    sk_MakeDirectory(0, 0);
    EXPECT_EQ(g_keyState, 0) << c.typed;
    EXPECT_EQ(fs::is_directory(folder_ + "PARTS"), c.made) << c.typed;
    EXPECT_EQ(g_inputError, c.made ? 0 : 9) << c.typed;
    EXPECT_EQ(g_pendingSoftkey, c.made ? 0 : SK_MAKE_DIRECTORY) << c.typed;
  }
  EXPECT_STREQ(g_aset->programSubFolder(), "PARTS");
  EXPECT_STREQ(g_inputLine, "");
  // Esc ends the pending MAKE DIRECTORY soft key without creating any folder.
  g_keyState = KEY_ESC;
  sk_MakeDirectory(0, 0);
  EXPECT_EQ(g_pendingSoftkey, 0);
}

}  // namespace
