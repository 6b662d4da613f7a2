// Input lines built from data (the typed increment added to a table cell,
// the word at the editor cursor) and the program-file operation that the
// operator word PROGKILL runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_files.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/tests/input_fixture.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"

namespace {

// Adds channel data to InputTest. The program-file prefix byte is set before
// app_BuildChannelVariables runs, so the build sees it.
class TableInput : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    Ch().md.SetB(kmsd::B_progFilePrefix, 255);
    app_BuildChannelVariables();
  }
  // The add and take functions read the cursor from these two globals: the field number and the
  // list row.
  static void At(u8 field, u16 row) {
    g_cursorField = field;
    g_listCurrentRow = row;
  }
};

// Stored values are in units of 1/10000 mm, so 125000 is 12.5 mm. Worked cases: 12.5 + 1.5 =
// 14.000 and 12.5 - 2.5 = 10.000. The tool's 10 mm X length counts as a 20 mm diameter, and 20 + 2
// = 22.000. Whenever no cell takes the increment (zero typed, a column that is not a length, a row
// beyond the table), the typed text stays as it is.
TEST_F(TableInput, IncrementIsAddedToTheCellAtTheCursor) {
  Ch().sd.setZeroOffsets(1, 2, 125000);  // slot 1, Z: 12.5 mm
  Ch().sd.setToolTable(1, 4, 100000);    // tool 4, X length 10 mm
  Ch().sd.setToolKind(4, 3);
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  Ch().md.SetW(kmsd::W_diameterWordBits, u16(0x01 << 8));  // lathe X lengths as diameters
  char plane[sizeof g_planeLetters];
  std::memcpy(plane, g_planeLetters, sizeof plane);
  // g_planeLetters is global and is restored after the cases, so later tests do not run on the
  // lathe plane.
  std::memcpy(g_planeLetters, "ZXKI", 4);  // the lathe's plane: X is its second axis
  struct Case {
    const char* name;
    void (*add)();
    u8 field;
    u16 row;
    const char* typed;
    const char* line;
  } cases[] = {
      {"offset rows of four axes", [] { key_AddToTableValue(70, 0); }, 3, 1, "1.5", "14.000"},
      {"negative increment", [] { key_AddToTableValue(70, 0); }, 3, 1, "-2.5", "10.000"},
      {"rows are axes", [] { key_AddToTableValue(70, 1); }, 1, 6, "1", "13.500"},
      {"lathe tool length as a diameter", [] { key_AddToListValue(74); }, 1, 4, "2", "22.000"},
      {"typed zero changes nothing", [] { key_AddToListValue(74); }, 1, 4, "0", "0"},
      {"fourth column is not a length", [] { key_AddToListValue(74); }, 4, 4, "2", "2"},
      {"tool beyond the table", [] { key_AddToListValue(74); }, 1, 101, "2", "2"},
      {"offset beyond the table", [] { key_AddToTableValue(70, 0); }, 1, 15, "2", "2"},
  };
  for (const Case& c : cases) {
    At(c.field, c.row);
    std::strcpy(g_inputLine, c.typed);
    c.add();
    EXPECT_STREQ(g_inputLine, c.line) << c.name;
  }
  std::memcpy(g_planeLetters, plane, sizeof plane);
  // With display option 0x01 the X offsets are diameters, Z stays a length.
  Ch().md.SetW(kmsd::W_diameterWordBits, u16(0x01 << 8 | 0x01));
  Ch().sd.setZeroOffsets(1, 0, 10000);  // X radius 1 mm
  At(1, 1);
  std::strcpy(g_inputLine, "1");
  key_AddToTableValue(70, 0);
  EXPECT_STREQ(g_inputLine, "3.000");
  At(3, 1);
  std::strcpy(g_inputLine, "1.5");
  key_AddToTableValue(70, 0);
  EXPECT_STREQ(g_inputLine, "14.000");
  g_editWidth = kEditWidthText;  // a text field takes no increment
  At(3, 1);
  std::strcpy(g_inputLine, "1");
  key_AddToTableValue(70, 0);
  EXPECT_STREQ(g_inputLine, "1");
}

// The sum proposed is what the field shows plus the increment: the field
// takes it under the same diameter rule, so nothing changes but the sum.
TEST_F(TableInput, IncrementFollowsTheDiameterRuleOfTheField) {
  Ch().sd.setToolTable(1, 4, 100000);  // tool 4, X length 10 mm
  Ch().sd.setToolTable(4, 4, 100000);  // and its X wear
  Ch().sd.setToolKind(4, 3);
  Ch().sd.setZeroOffsets(1, 0, 10000);  // slot 1, X: 1 mm
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  char plane[sizeof g_planeLetters];
  std::memcpy(plane, g_planeLetters, sizeof plane);
  std::memcpy(g_planeLetters, "ZXKI", 4);
  const struct {
    // Worked cases with 2 typed on 10 mm values: tool-data option 0x01 doubles the length (20 + 2
    // = 22.000), while 0x02 leaves it alone (10 + 2 = 12.000). For the wear, reached through list
    // 77, it is the other way round. Offsets: display 0x01 gives 1 mm as 2, +2 = 4.000, while 0x08
    // gives 1 + 2 = 3.000.
    u16 bits;  // tool-data options << 8 | display options
    u8 first, field;
    u16 row;
    const char* line;
  } cases[] = {
      {0x0100, 74, 1, 4, "22.000"}, {0x0200, 74, 1, 4, "12.000"},  // the length: option 0x01
      {0x0200, 77, 1, 4, "22.000"}, {0x0100, 77, 1, 4, "12.000"},  // its wear: option 0x02
      {0x0001, 70, 1, 1, "4.000"},  {0x0008, 70, 1, 1, "3.000"},   // offsets: display 0x01
  };
  for (const auto& c : cases) {
    Ch().md.SetW(kmsd::W_diameterWordBits, c.bits);
    At(c.field, c.row);
    std::strcpy(g_inputLine, "2");
    // List 70 goes through the table function with its first argument 0; the tool lists go through
    // the list function with their number.
    if (c.first == 70) key_AddToTableValue(70, 0);
    else key_AddToListValue(c.first);
    EXPECT_STREQ(g_inputLine, c.line) << int(c.first) << " " << std::hex << c.bits;
  }
  std::memcpy(g_planeLetters, plane, sizeof plane);
}

TEST_F(TableInput, WordAtTheEditorCursor) {
  // Address X is given a range and the flag byte 0x43; the cases show that such an address takes a
  // decimal point.
  g_uiState[18] = 1;
  g_addressRanges[0] = {-9999, 9999, 0x43, 'X'};
  struct Case {
    const char* atCursor;
    const char* buffer;  // "" unchanged
    const char* line;
  } cases[] = {
      {"X12.5 Z3", "X 12.5", "X12.5"},
      {"X12 Z3", "X 12.", "X12."},  // a decimal address gets its point
      {"/1X5", "X 5.", "X5."},
      {"D3", "D3", "D3"},
      {"X ", "", "keep"},  // a word of one character
      {"; comment", "", ""},
      {"", "", ""},
  };
  ed_ResetForTest();
  g_curEditBuffer = &g_edProgramBuffer;
  for (const Case& c : cases) {
    // The cursor on the word, behind a first word of the line.
    std::snprintf(g_edProgramBuffer.editLine, sizeof g_edProgramBuffer.editLine, "N10 %s", c.atCursor);
    // Column 4 is the first character after "N10 ", the start of the word under test.
    g_edProgramBuffer.cursorColumn = 4;
    // "keep" tells a line left alone apart from one that was cleared.
    std::strcpy(g_inputLine, "keep");
    char buffer[32] = "";
    key_TakeWordAtCursor(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.buffer) << c.atCursor;
    EXPECT_STREQ(g_inputLine, c.line) << c.atCursor;
  }
  ed_ResetForTest();
}

class ProgramFiles : public TableInput {
 protected:
  void SetUp() override {
    TableInput::SetUp();
    // Each process gets its own scratch folder, named by its pid, so parallel runs do not share
    // files.
    folder_ = std::filesystem::temp_directory_path().string() + "/kmx_progfiles_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    savedDir_ = g_programDir;
    // g_programDir points into folder_'s buffer; TearDown puts the saved pointer back before the
    // folder is removed.
    g_programDir = folder_.data();
  }
  void TearDown() override {
    g_programDir = savedDir_;
    std::filesystem::remove_all(folder_);
  }
  void Make(std::initializer_list<const char*> names) {
    // Each file holds only "%\n"; the tests look at names, not contents.
    for (const char* n : names) std::ofstream(folder_ + n) << "%\n";
  }
  bool Has(const char* name) const { return std::filesystem::exists(folder_ + name); }
  std::string folder_;
  char* savedDir_ = nullptr;
};

TEST_F(ProgramFiles, DeletingARangeTakesOnlyItsProgramFiles) {
  // Only names of the letter O followed by digits count. O15A, O15.BAK and P15 lie "inside" 10 to
  // 20 yet survive.
  Make({"O9", "O10", "O15", "O20", "O21", "O15A", "O15.BAK", "P15"});
  std::strcpy(g_inputLine, "O10=O20");
  // Operation 2 is delete. On success it returns its second argument and clears the input line.
  EXPECT_EQ(sk_FileOperation(2, 7), 7);
  for (const char* gone : {"O10", "O15", "O20"}) EXPECT_FALSE(Has(gone)) << gone;
  for (const char* kept : {"O9", "O21", "O15A", "O15.BAK", "P15"}) EXPECT_TRUE(Has(kept)) << kept;
  EXPECT_STREQ(g_inputLine, "");
  // Nothing left in the range: message 32 and the line stays.
  std::strcpy(g_inputLine, "O10=O20");
  EXPECT_EQ(sk_FileOperation(2, 7), 0);
  EXPECT_EQ(g_inputError, 32);
  EXPECT_STREQ(g_inputLine, "O10=O20");
  std::strcpy(g_inputLine, "O1=P30");  // another letter
  // A range whose two ends have different letters is refused with message 9 and deletes nothing.
  EXPECT_EQ(sk_FileOperation(2, 7), 0);
  EXPECT_EQ(g_inputError, 9);
  EXPECT_TRUE(Has("O9"));
  // Numbers with leading zeros are decimal.
  Make({"O8", "O11"});
  // O010 to O011 is read as the range 10 to 11, not as octal: O11 goes, O8 stays, and O10 was
  // already gone.
  std::strcpy(g_inputLine, "O010=O011");
  EXPECT_EQ(sk_FileOperation(2, 7), 7);
  EXPECT_FALSE(Has("O11"));
  EXPECT_TRUE(Has("O8"));
}

TEST_F(ProgramFiles, CopyAndRenameNeverOverwrite) {
  Make({"O1", "O2"});
  std::strcpy(g_inputLine, "O1=O2");
  // Operation 1 is copy. An existing target gives message 34, so O2 is left as it was.
  EXPECT_EQ(sk_FileOperation(1, 3), 0);
  EXPECT_EQ(g_inputError, 34);
  std::strcpy(g_inputLine, "O1=O3");
  EXPECT_EQ(sk_FileOperation(1, 3), 3);
  EXPECT_TRUE(Has("O1") && Has("O3"));
  EXPECT_STREQ(g_inputLine, "");
  // A missing old name gives message 32, and no file is made.
  std::strcpy(g_inputLine, "=O5");  // no old name
  EXPECT_EQ(sk_FileOperation(1, 3), 0);
  EXPECT_EQ(g_inputError, 32);
  EXPECT_FALSE(Has("O5"));
  std::strcpy(g_inputLine, "O3=O4");
  // Operation 0 is rename. A rename with no new name gives message 33.
  EXPECT_EQ(sk_FileOperation(0, 3), 3);
  EXPECT_TRUE(!Has("O3") && Has("O4"));
  std::strcpy(g_inputLine, "O4");
  EXPECT_EQ(sk_FileOperation(0, 3), 0);
  EXPECT_EQ(g_inputError, 33);
}

// Names are taken as the editor opens them: O0012 is the file O12.
TEST_F(ProgramFiles, NamesWithLeadingZerosAreTheFilesOfTheirNumber) {
  Make({"O10", "O12"});
  const struct {
    u8 operation;
    const char* typed;
    u8 message;
    std::vector<const char*> present, absent;
  } cases[] = {
      {1, "O0012=O7", 0, {"O12", "O7"}, {"O0012", "O0007"}},
      {1, "O12=O0007", 34, {"O7"}, {"O0007"}},
      {0, "O0010=O011", 0, {"O11"}, {"O10", "O011"}},
      {2, "O0007", 0, {"O11", "O12"}, {"O7"}},
      {1, "O5=", 33, {}, {"O5"}},
      {2, "O1=P50", 9, {"O11", "O12"}, {}},
  };
  for (const auto& c : cases) {
    std::strcpy(g_inputLine, c.typed);
    g_inputError = 0;
    sk_FileOperation(c.operation, 3);
    EXPECT_EQ(g_inputError, c.message) << c.typed;
    for (const char* name : c.present) EXPECT_TRUE(Has(name)) << c.typed << " " << name;
    for (const char* name : c.absent) EXPECT_FALSE(Has(name)) << c.typed << " " << name;
  }
}

// NC start's program does not vanish unnoticed: in reset state the selected
// program is neither renamed nor deleted, alone or within a range.
TEST_F(ProgramFiles, TheSelectedProgramIsNeitherRenamedNorDeleted) {
  Make({"O11", "O12", "O13"});
  // Reset state comes from InputTest; each refusal gives message 22 and keeps the typed line.
  std::strcpy(Ch().sd.selectedProgram(), "O12");
  const struct {
    u8 operation;
    const char* typed;
  } refused[] = {{0, "O12=O14"}, {0, "O0012=O14"}, {2, "O10=O20"}, {2, "O12"}};
  for (const auto& r : refused) {
    std::strcpy(g_inputLine, r.typed);
    g_inputError = 0;
    EXPECT_EQ(sk_FileOperation(r.operation, 3), 0) << r.typed;
    EXPECT_EQ(g_inputError, 22) << r.typed;
    EXPECT_STREQ(g_inputLine, r.typed);
  }
  for (const char* kept : {"O11", "O12", "O13"}) EXPECT_TRUE(Has(kept)) << kept;
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O12");
  // A copy of it, and the others, may go.
  std::strcpy(g_inputLine, "O12=O14");
  // Copying the selected program is allowed. The range O13=O20 then holds O13 and the new O14 but
  // not O12, so it may go.
  EXPECT_EQ(sk_FileOperation(1, 3), 3);
  std::strcpy(g_inputLine, "O13=O20");
  EXPECT_EQ(sk_FileOperation(2, 3), 3);
  EXPECT_TRUE(Has("O11") && Has("O12") && !Has("O13") && !Has("O14"));
}

TEST_F(ProgramFiles, ProgkillDeletesEveryProgramAndForgetsTheSelectedOne) {
  Make({"O1", "O12", "O9999", "P1", "O12.BAK"});
  std::strcpy(Ch().sd.selectedProgram(), "O12");
  // O1 is open in the editor, whose field is on the page.
  ed_ResetForTest();
  // The editor holds O1 and its field element is on the page (control flag 0x10), so the command
  // must also clear the editor's name.
  std::strcpy(g_edProgramBuffer.name, "O1");
  const u8 element[10] = {};
  g_edFieldElement = element;
  g_controlFlags = 0x10;
  g_uiState[18] = 1;
  // The word is typed key by key and then sent with the operator-word key 0x9300.
  for (char c : std::string("PROGKILL")) key_Dispatch(u8(c));
  key_Dispatch(0x9300);  // the operator-word key
  for (const char* gone : {"O1", "O12", "O9999"}) EXPECT_FALSE(Has(gone)) << gone;
  // Only O-programs with number names go: P1 and the .BAK copy stay.
  EXPECT_TRUE(Has("P1") && Has("O12.BAK"));
  EXPECT_STREQ(Ch().sd.selectedProgram(), "");
  EXPECT_STREQ(g_edProgramBuffer.name, "");
  // element is a local array, so the pointer is cleared before it goes out of scope.
  g_edFieldElement = nullptr;
  ed_ResetForTest();
  // The run leaves message 18 and an input line holding just the program letter.
  EXPECT_EQ(g_inputError, 18);
  EXPECT_STREQ(g_inputLine, "O");
}

TEST_F(ProgramFiles, TheRunningProgramIsNeitherRenamedNorDeleted) {
  Make({"O11", "O12", "O13"});
  std::strcpy(Ch().sd.selectedProgram(), "O12");
  Ch().stateBits = 0;  // running
  const struct {
    u8 operation;
    const char* typed;
  } refused[] = {{0, "O12=O14"}, {2, "O10=O20"}, {2, "O12"}};
  for (const auto& r : refused) {
    std::strcpy(g_inputLine, r.typed);
    g_inputError = 0;
    EXPECT_EQ(sk_FileOperation(r.operation, 3), 0) << r.typed;
    // With the channel running the refusal is message 30, not the reset-state 22, and the rename
    // target O14 is never made.
    EXPECT_EQ(g_inputError, 30) << r.typed;
  }
  for (const char* kept : {"O11", "O12", "O13"}) EXPECT_TRUE(Has(kept)) << kept;
  EXPECT_FALSE(Has("O14"));
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O12");
  // Another program may go while it runs.
  std::strcpy(g_inputLine, "O13");
  // A delete that does not touch the selected O12 still goes through while it runs.
  EXPECT_EQ(sk_FileOperation(2, 3), 3);
  EXPECT_FALSE(Has("O13"));
}

// A PLC start, the program chain, rename and delete all go by the program
// the channel remembers as selected: the one SELECT PROGRAM asked for, once
// the channel has it.
TEST_F(ProgramFiles, TheProgramJustSelectedIsTheOneRemembered) {
  Make({"O12", "O20"});
  const struct {
    u8 stateBits;
    bool channelTakesIt;
    u8 message;
    const char* remembered;
  } cases[] = {
      {0x02, true, 0, "O20"},
      {0x02, false, 0, "O12"},  // the file could not be opened: O12 stays for the next start
      {0x05, true, 1, "O12"},   // running: refused, nothing asked for
  };
  for (const auto& c : cases) {
    std::strcpy(Ch().sd.selectedProgram(), "O12");
    std::strcpy(g_selectedProgramName, "O12");
    std::strcpy(Ch().programStack.levels[0].name, "O12");
    Ch().statusFlags = 0x10;
    Ch().stateBits = c.stateBits;
    util_RingClear(g_cmdQueue);
    std::strcpy(g_inputLine, "O20");
    g_inputError = 0;
    g_saveRequest = 0;
    // A select accepted in reset state posts a command at once. While running (0x05) it is refused
    // with message 1, and nothing is posted.
    EXPECT_EQ(sk_Execute(SK_SELECT_TYPED_PROGRAM, 0, 0), 0);
    EXPECT_EQ(g_inputError, c.message);
    // A queue with fewer free bytes than its size holds a command: posted exactly when no message
    // was set.
    EXPECT_EQ(g_cmdQueue.freeBytes != g_cmdQueue.size, c.message == 0);
    // Asked for, not yet answered: the names stay.
    sk_TakeSelectedProgram();
    EXPECT_STREQ(Ch().sd.selectedProgram(), "O12");
    // Emptying the queue stands for the channel having read the command. It takes the program by
    // putting the name into stack level 0, or refuses by clearing status flag 0x10.
    util_RingClear(g_cmdQueue);  // the channel answers
    if (c.channelTakesIt) std::strcpy(Ch().programStack.levels[0].name, "O20");
    else Ch().statusFlags = 0;
    sk_TakeSelectedProgram();
    EXPECT_STREQ(Ch().sd.selectedProgram(), c.remembered) << int(c.stateBits) << c.channelTakesIt;
    EXPECT_STREQ(g_selectedProgramName, c.remembered) << int(c.stateBits) << c.channelTakesIt;
    // A save is requested only when the remembered name really changed to O20.
    EXPECT_EQ(g_saveRequest, std::strcmp(c.remembered, "O20") == 0) << int(c.stateBits) << c.channelTakesIt;
  }
  Ch().stateBits = 0x02;
  std::strcpy(Ch().sd.selectedProgram(), "O20");
  // Argument 1 starts the chain with the selected program, now O20.
  EXPECT_EQ(sk_ProgramChain(1, 6), 6);
  EXPECT_STREQ(Ch().reader.searchTarget.levels[0].name, "O20");
  // The former program goes; the selected one stays.
  std::strcpy(g_inputLine, "O12");
  EXPECT_EQ(sk_FileOperation(2, 3), 3);
  std::strcpy(g_inputLine, "O20=O21");
  // The rename is refused because O20 is the selected program, even though the channel is in reset
  // state.
  EXPECT_EQ(sk_FileOperation(0, 3), 0);
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O20");
  // These globals would otherwise carry the selection into later tests.
  Ch().statusFlags = 0;
  g_selectedProgramName[0] = 0;
}

TEST_F(ProgramFiles, NextProgramFollowsTheEditedOneAndWraps) {
  // Only O plus digits counts as a program, so O5.BAK and OABC are skipped. The order is by
  // number, and after O9 it wraps to O1.
  Make({"O1", "O5", "O9", "O5.BAK", "OABC"});
  ed_ResetForTest();
  // ed_Init must succeed before the next-program search, or every case would test an uninitialised
  // editor.
  ASSERT_EQ(ed_Init(), 1);
  g_programLetter = 'O';
  const struct {
    const char* edited;
    const char* next;
  } cases[] = {{"O1", "O5"}, {"O5", "O9"}, {"O9", "O1"}, {"", "O1"}};
  for (const auto& c : cases) {
    std::strcpy(g_edProgramBuffer.name, c.edited);
    // Each step also writes the new name as the selected and the edit program of the channel.
    EXPECT_EQ(sk_SelectNextProgram(0, 6), 6) << c.edited;
    EXPECT_STREQ(g_edProgramBuffer.name, c.next) << c.edited;
    EXPECT_STREQ(Ch().sd.selectedProgram(), c.next) << c.edited;
    EXPECT_STREQ(Ch().sd.editProgram(), c.next) << c.edited;
  }
  // Outside reset state the function still returns its second argument but leaves the names alone,
  // so O1 from the last case stays.
  Ch().stateBits = 0;  // not in reset state: nothing happens
  EXPECT_EQ(sk_SelectNextProgram(0, 6), 6);
  EXPECT_STREQ(g_edProgramBuffer.name, "O1");
  ed_ResetForTest();
  g_programLetter = 0;
}

}  // namespace

// The program chain of the operator channel's reader.
class ProgramChain : public TableInput {
 protected:
  // The chain is the reader's search target of the operator channel.
  ProgramStack& Chain() { return Ch().reader.searchTarget; }
  // The whole stack is zeroed first; file position 77 then marks each filled level, so a test can
  // see which levels the code rewrote.
  void Put(std::initializer_list<const char*> names) {
    std::memset(&Chain(), 0, sizeof Chain());
    u32 i = 0;
    for (const char* n : names) {
      std::strcpy(Chain().levels[i].name, n);
      Chain().levels[i++].filePosition = 77;
    }
  }
  // The commands posted since the last look: code and the name carried.
  static std::vector<std::pair<u16, std::string>> Posted() {
    std::vector<std::pair<u16, std::string>> out;
    u8 e[64] = {};
    // The entry buffer is zeroed before each read, so a name read from offset 7 ends within the
    // entry and never keeps bytes of an earlier one. Entries of seven bytes or fewer carry no
    // name.
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0; std::memset(e, 0, sizeof e))
      out.push_back({plat::GetU16(e + 1), n > 7 ? std::string(reinterpret_cast<const char*>(e + 7)) : ""});
    return out;
  }
};

TEST_F(ProgramChain, StartsWithTheSelectedOrTheEditedProgram) {
  ed_ResetForTest();
  std::strcpy(g_edProgramBuffer.name, "O7");
  std::strcpy(Ch().sd.selectedProgram(), "O12");
  const struct {
    u8 a1;
    const char* first;
  } cases[] = {{1, "O12"}, {2, "O7"}};
  for (const auto& c : cases) {
    Put({"O1", "O2", "O3"});
    Chain().depth = 2;
    g_screenUpdate = 0;
    EXPECT_EQ(sk_ProgramChain(c.a1, 6), 6);
    EXPECT_STREQ(Chain().levels[0].name, c.first);
    EXPECT_EQ(Chain().levels[0].filePosition, 0);
    // The old chain is replaced by one level at file position 0 and depth 0, and the selector is
    // marked for redraw; nothing is posted.
    EXPECT_STREQ(Chain().levels[1].name, "") << "the old chain is gone";
    EXPECT_EQ(Chain().depth, 0);
    EXPECT_TRUE(g_screenUpdate & SCRUPD_SELECTOR);
  }
  ed_ResetForTest();
  EXPECT_TRUE(Posted().empty());
}

TEST_F(ProgramChain, ClosingCountsUpToL0AndStartsOnlyInResetState) {
  using Posts = std::vector<std::pair<u16, std::string>>;
  const struct {
    const char* what;
    std::vector<const char*> chain;
    u8 a1, stateBits, result;
    u16 depth;
    Posts posts;
  } cases[] = {
      {"closed", {"O1", "O2", "L0", "O9"}, 3, 0x02, 6, 1, {}},
      {"started", {"O5", "O6"}, 0, 0x02, 6, 1, {{561, "O5"}, {571, ""}}},
      {"ten programs", {"O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8", "O9", "O10"}, 3, 0x02, 6, 9, {}},
      {"empty", {}, 0, 0x02, 0, 7, {}},
      {"L0 first", {"L0", "O1"}, 0, 0x02, 0, 7, {}},
      {"running", {"O5", "O6"}, 0, 0x00, 0, 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&Chain(), 0, sizeof Chain());
    for (u32 i = 0; i < c.chain.size(); ++i) {
      std::strcpy(Chain().levels[i].name, c.chain[i]);
      Chain().levels[i].filePosition = 77;
    }
    // Depth is preset to 7 so the cases can tell whether the call wrote it.
    Chain().depth = 7;
    Ch().stateBits = c.stateBits;
    EXPECT_EQ(sk_ProgramChain(c.a1, 6), c.result);
    EXPECT_EQ(Chain().depth, c.depth);
    EXPECT_EQ(Posted(), c.posts);
    if (!c.result) continue;
    // On success level 0 is flagged 1 and levels 0 to depth are set to file position -1; the L0
    // level is cleared, and the level behind it keeps its 77.
    EXPECT_EQ(Chain().levels[0].flags, 1);
    for (u16 i = 0; i <= c.depth; ++i) EXPECT_EQ(Chain().levels[i].filePosition, -1) << i;
    if (c.depth + 1u < c.chain.size()) {
      EXPECT_STREQ(Chain().levels[c.depth + 1].name, "") << "L0 is cleared";
      EXPECT_EQ(Chain().levels[c.depth + 2].filePosition, 77) << "behind L0 nothing changes";
    }
  }
}

TEST_F(ProgramChain, ABadNameInTheChainIsRefused) {
  // A name with an extension anywhere in the chain refuses the start with message 9, before level
  // 0 is flagged or anything is posted.
  Put({"O1", "O1.X", "O3"});
  Ch().stateBits = 0x02;
  g_inputError = 0;
  EXPECT_EQ(sk_ProgramChain(0, 6), 0);
  EXPECT_EQ(g_inputError, 9);
  EXPECT_EQ(Chain().levels[0].flags, 0);
  EXPECT_TRUE(Posted().empty());
}
