// The MDI editors: the MDI list with its limit and its emptying, the removal
// of an executed block, the MDI block edited word by word with its display,
// the address form's record, and the hand-over of the list to the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/nc/macro.h"
#include "control/nc/nc_seams.h"
#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/tests/hidden_window.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/screen_definition.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"

namespace {

using Lines = std::vector<std::string>;

// An MDI element at (10, 100): 20 columns, 6 rows of 20 units.
struct Element {
  u8 bytes[10];
  explicit Element(u8 flags) : bytes{0x0F, 10, 0, 100, 0, 20, 6, flags, 20, '>'} {}
};

class Mdi : public HiddenWindowTest {
 protected:
  void SetUp() override {
    scr_ResetDrawingForTest();
    OpenWindow();
    chn_ResetForTests();
    ed_ResetForTest();
    ASSERT_EQ(ed_Init(), 1);
    g_lineFeedChar = '|';
    g_controlFlags = 0;
    g_inputError = 0;
    g_keyState = 0;
    g_inputLine[0] = 0;
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    Ch().md.SetB(kmsd::B_progLetter, 'O');
    // G numbers: 0 and 1 in modal group 0, 17 in group 1, no other is known.
    for (u32 g = 0; g < 128; ++g) Ch().md.SetB(kmsd::B_gIndexOfNumber + g, 255);
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 0, 0);
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 1, 1);
    Ch().md.SetB(kmsd::B_groupOfG + 1, 0);
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 17, 17);
    Ch().md.SetB(kmsd::B_groupOfG + 17, 1);
    g_curEditBuffer = &g_edMdiBuffer;
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    CloseWindow();
    scr_ResetDrawingForTest();
    ed_ResetForTest();
    scr_ResetEditFieldsForTest();
    prg_FreeMdiList(Ch().reader);
    g_lineFeedChar = 0;
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  static EditorBuffer& M() { return g_edMdiBuffer; }

  // The MDI buffer holds only `lines`, the cursor on the first.
  static void Fill(const Lines& lines) {
    ed_ResetForTest();
    ASSERT_EQ(ed_Init(), 1);
    g_curEditBuffer = &M();
    Element list(EDEF_MDI_LIST);
    g_edFieldElement = list.bytes;
    ASSERT_EQ(ed_PutListLine(M().head, lines[0].c_str()), 0);
    M().cursor = M().head;
    for (size_t i = lines.size() - 1; i > 0; --i) ASSERT_EQ(ed_PutListLine(nullptr, lines[i].c_str()), 0);
    M().cursor = M().head;
    M().cursorColumn = 0;
    std::strcpy(M().editLine, M().head->text);
    g_edFieldElement = nullptr;
  }
  static Lines Held() {
    Lines out;
    for (const LineNode* l = M().head; l; l = l->next) out.push_back(l->text);
    return out;
  }
  // Runs the element once with the key and the input line.
  static i32 Run(u8 flags, u16 key, const char* input, u8 full = 0) {
    static Element e(0);
    e = Element(flags);
    std::strcpy(g_inputLine, input);
    g_keyState = key;
    return ed_RunEditorElement(e.bytes, full);
  }
  std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    for (const TracedCall& c : calls_)
      if (c.record == 105 || c.record == 119) out.push_back(c.text);
    calls_.clear();
    return out;
  }

};

// ---- MDI list ------------------------------------------------------------------------

// A list beyond 512 bytes takes no block (operator message 4 through the
// latched error); below it Enter takes the typed words.
TEST_F(Mdi, AFullListRefusesANewBlock) {
  struct Case {
    const char* name;
    u32 lines;
    u16 key;
    i32 result;
  };
  const Case cases[] = {{"Enter, full", 20, KEY_ENTER, -1},
                        {"Ins, full", 20, KEY_INS, -1},
                        {"Enter, room left", 2, KEY_ENTER, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(Lines(c.lines, "G1 X100 Y100 Z100 F1000 |"));
    const Lines before = Held();
    EXPECT_EQ(Run(EDEF_MDI_LIST, c.key, "M3"), c.result);
    if (c.result < 0) {
      EXPECT_EQ(ed_GetLatchedError(), 16);
      EXPECT_EQ(Held(), before);
      EXPECT_EQ(g_keyState, 0);  // refused here: no later handler takes the Enter for a name
    } else {
      EXPECT_EQ(Held()[0], "M3 G1 X100 Y100 Z100 F1000 |");
    }
  }
}

// The program letter with Del empties the list down to one line; any other
// input deletes as in the program editor.
TEST_F(Mdi, ProgramLetterAndDelLeaveOneLine) {
  struct Case {
    const char* input;
    Lines after;
  };
  const Case cases[] = {{"O", {"X3 |"}},
                        {"o", {"X3 |"}},
                        {"G1", {"X1 |", "Y2 |", "X3 |"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Fill({"G1 X1 |", "Y2 |", "X3 |"});
    ASSERT_EQ(Run(EDEF_MDI_LIST, KEY_DEL, c.input), 0);
    EXPECT_EQ(Held(), c.after);
    EXPECT_STREQ(g_inputLine, "");
  }
}

// A whole block deleted by its number in the list: the list keeps one
// empty line rather than none.
TEST_F(Mdi, DeletingTheOnlyBlockByItsNumberKeepsAnEmptyLine) {
  Fill({"N10 X1 |"});
  ASSERT_EQ(Run(EDEF_MDI_LIST, KEY_DEL, "N10"), 0);
  EXPECT_EQ(Held(), Lines{""});
  EXPECT_EQ(M().cursor, M().head);
  EXPECT_EQ(M().memoryUsed, 17);
}

// A full draw, or a line gone meanwhile, starts the list at its head.
TEST_F(Mdi, TheListIsShownFromItsHeadAfterAChange) {
  Fill({"X1 |", "X2 |", "X3 |"});
  M().cursor = M().tail;
  M().cursorColumn = 2;
  ed_MdiRemoveFirstLine();
  ASSERT_EQ(Run(EDEF_MDI_LIST, 0, ""), 0);
  EXPECT_EQ(M().cursor, M().head);
  EXPECT_EQ(M().cursorColumn, 0);
  EXPECT_EQ(g_mdiChanged, 0);
  const auto rows = Drawn();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 6), ">X2 | ");
}

// ---- Removal of the executed block ---------------------------------------------------

TEST_F(Mdi, TheExecutedBlockLeavesTheList) {
  struct Case {
    const char* name;
    Lines before;
    u16 family;
    Lines after;
    i32 memory;
  };
  const Case cases[] = {{"head of several", {"X1 |", "X2 |"}, 0, {"X2 |"}, 4 + 17},
                        {"the only line is emptied", {"X1 |"}, 0, {""}, 17},
                        {"an empty head stays", {"", "X2 |"}, 0, {"", "X2 |"}, 17 + 4 + 17},
                        {"not in family 0x10", {"X1 |", "X2 |"}, 0x10, {"X1 |", "X2 |"}, 2 * (4 + 17)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.before);
    M().cursorColumn = 3;
    g_controlFlags = c.family;
    std::memset(g_mdiDisplayLine, 'X', kMdiDisplayLine);
    ed_MdiRemoveFirstLine();
    EXPECT_EQ(Held(), c.after);
    EXPECT_EQ(M().memoryUsed, c.memory);
    const bool removed = c.after != c.before;
    EXPECT_EQ(g_mdiChanged, removed ? 1 : 0);
    EXPECT_EQ(g_mdiDisplayLine[0], removed ? ' ' : 'X');
    if (removed) {
      EXPECT_EQ(M().cursor, M().head);
      EXPECT_EQ(M().cursorColumn, 0);
    }
    g_controlFlags = 0;
  }
}

// A cursor on a later line stays there.
TEST_F(Mdi, RemovalKeepsACursorBehindTheHead) {
  Fill({"X1 |", "X2 |", "X3 |"});
  M().cursor = M().tail;
  M().cursorColumn = 1;
  ed_MdiRemoveFirstLine();
  EXPECT_STREQ(M().cursor->text, "X3 |");
  EXPECT_EQ(M().cursorColumn, 1);
}

// ---- Hand-over to the program reader ---------------------------------------------------

TEST_F(Mdi, TheListGoesToTheReaderAsACopy) {
  struct Case {
    const char* name;
    bool cut;
    u8 state;
    Lines list;
    Lines handed;
  };
  const Case cases[] = {
      {"cut at the last block end", true, 0x02, {"G1 X1 | Y1", "X2 |", "X3"}, {"G1 X1 ", "X2 ", "X3"}},
      {"uncut", false, 0x02, {"G1 X1 |", "X2 |"}, {"G1 X1 |", "X2 |"}},
      {"up to the first empty line", true, 0x02, {"X1 |", "|", "X3 |"}, {"X1 "}},
      {"not while the list runs", true, 0x01, {"X1 |"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.list);
    Ch().stateBits = c.state;
    mdi_UseListAsProgram(c.cut);
    Lines handed;
    for (const MacroLine* l = Ch().reader.mdiList; l; l = l->next) handed.push_back(l->text);
    EXPECT_EQ(handed, c.handed);
    // The editor may change its list while the copy is read.
    ed_MdiRemoveFirstLine();
    if (!c.handed.empty()) {
      EXPECT_EQ(std::string(Ch().reader.mdiList->text), c.handed[0]);
    }
    prg_FreeMdiList(Ch().reader);
  }
}

// ---- MDI block ------------------------------------------------------------------------

TEST_F(Mdi, BlockKeys) {
  struct Case {
    const char* name;
    const char* block;
    i32 column;
    u16 key;
    const char* input;
    i32 result;
    const char* blockAfter;
    i32 columnAfter;
    const char* inputAfter;
    u8 held;
  };
  const Case cases[] = {
      {"LEFT to the start", "G1 X10 Y5", 6, KEY_LEFT, "", 0, "G1 X10 Y5", 0, "", 0},
      {"UP holds the block", "G1 X10", 3, KEY_UP, "", 0, "G1 X10", 3, "", 1},
      {"DEL empties it", "G1 X10", 3, KEY_DEL, "", 0, "", 0, "", 0},
      {"Enter alone: next word", "G1 X10 Y5", 3, KEY_ENTER, "", 0, "G1 X10 Y5", 7, "", 0},
      {"a letter: its word behind the cursor", "G1 X1 Y2 X3", 3, KEY_ENTER, "X", 0, "G1 X1 Y2 X3", 9, "", 1},
      {"a letter not behind the cursor", "G1 X1 Y2", 6, KEY_RIGHT, "X", 17, "G1 X1 Y2", 6, "X", 1},
      {"a word replaces the word of its letter", "G1 X10 Y5", 0, KEY_ENTER, "X20", 0, "G1 X20 Y5", 7, "", 1},
      {"a word typed in lower case", "G1 X10 Y5", 0, KEY_ENTER, "x20", 0, "G1 X20 Y5", 7, "", 1},
      {"a letter typed in lower case", "G1 X1 Y2 X3", 3, KEY_ENTER, "x", 0, "G1 X1 Y2 X3", 9, "", 1},
      {"a comment stays as typed", "G1 X10", 0, KEY_ENTER, "(cut)", 0, "G1 (cut) X10", 9, "", 1},
      {"rubout: the word goes, its letter stays", "G1 X10 Y5", 3, KEY_RUBOUT, "", 0, "G1 Y5", 0, "X ", 0},
      {"rubout with its letter typed", "G1 X10 Y5", 3, KEY_RUBOUT, "X", 0, "G1 Y5", 0, "X ", 0},
      {"rubout with another letter", "G1 X10 Y5", 3, KEY_RUBOUT, "Y", 0, "G1 X10 Y5", 3, "Y", 0},
      {"rubout of a P word keeps three characters", "P123 X1", 0, KEY_RUBOUT, "", 0, "X1", 0, "P12 ", 0},
      {"rubout of the only word", "X10", 0, KEY_RUBOUT, "", 0, "", 0, "X ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill({c.block});
    M().cursorColumn = c.column;
    g_mdiBlockHeld = 0;
    g_inputError = 0;
    EXPECT_EQ(Run(EDEF_MDI_WORD, c.key, c.input), c.result);
    EXPECT_STREQ(M().head->text, c.blockAfter);
    EXPECT_EQ(M().cursorColumn, c.columnAfter);
    EXPECT_STREQ(g_inputLine, c.inputAfter);
    EXPECT_EQ(g_mdiBlockHeld, c.held);
  }
}

// Block numbers are not typed into the MDI block: a negative one and "N" or
// "O" alone get operator messages; an N word needs a selected program.
TEST_F(Mdi, BlockNumberInputs) {
  struct Case {
    const char* input;
    u32 message;
  };
  const Case cases[] = {{"N-5", 48}, {"N", 49}, {"O", 49}, {"N20", 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    Fill({"G1 X1"});
    EXPECT_EQ(Run(EDEF_MDI_WORD, KEY_ENTER, c.input), 0);
    EXPECT_TRUE(g_opMessages[c.message / 8] & (1 << (c.message % 8)));
    EXPECT_STREQ(M().head->text, "G1 X1");
  }
}

// With a program selected, an N word makes the block of that number in the
// MDI list the MDI block, and the program is selected at its line.
TEST_F(Mdi, BlockNumberSearchesTheList) {
  struct Case {
    const char* input;
    i32 result;
    const char* block;
    u8 held;
    bool posted;
  };
  const Case cases[] = {{"N20", 0, "N20 X5", 1, true},
                        {"N30", 17, "", 1, true},
                        {"N10", 0, "N10 G1 X1", 1, false},  // the block's own number
                        {"N10", 0, "/ N10 G1 X1", 1, false}};  // behind a skip mark
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Fill({c.posted ? "N10 G1 X1" : c.block, "N20 X5"});
    Ch().statusFlags = 0x10;
    g_mdiBlockHeld = 0;
    u8 entry[RING_MAX_PAYLOAD];
    while (util_RingGet(g_cmdQueue, entry) != 0) {
    }
    EXPECT_EQ(Run(EDEF_MDI_WORD, KEY_ENTER, c.input), c.result);
    EXPECT_STREQ(M().head->text, c.block);
    EXPECT_EQ(g_mdiBlockHeld, c.held);
    EXPECT_STREQ(g_inputLine, c.result || !c.posted ? c.input : "");
    const u16 n = util_RingGet(g_cmdQueue, entry);
    EXPECT_EQ(n != 0 && plat::GetU16(entry + 1) == CMD_SELECT_PROGRAM, c.posted);
  }
}

// An empty block fetches the channel's current program line (without a
// level marker); a held block follows that line when it changes. Another
// program opened for editing lets the block go.
TEST_F(Mdi, AnEmptyBlockTakesTheCurrentProgramLine) {
  struct Case {
    std::string line;
    const char* block;
  };
  const Case cases[] = {{std::string("\xE0") + "1N20 G1 X5", "N20 G1 X5"}, {"N30 X7", "N30 X7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    std::vector<char> node(sizeof(ProgramLine) + c.line.size() + 1, 0);
    auto* line = reinterpret_cast<ProgramLine*>(node.data());
    std::memcpy(line->text, c.line.c_str(), c.line.size() + 1);
    Ch().reader.currentLine = line;
    Fill({""});
    ASSERT_EQ(Run(EDEF_MDI_WORD, KEY_ENTER, ""), 0);
    EXPECT_STREQ(M().head->text, c.block);
    EXPECT_EQ(g_mdiBlockHeld, 1);
    Ch().reader.currentLine = nullptr;
  }
  g_edNewProgram = 1;
  ASSERT_EQ(Run(EDEF_MDI_WORD, 0, ""), 0);
  EXPECT_EQ(g_mdiBlockHeld, 0);
  EXPECT_EQ(g_edNewProgram, 0);
}

// The block in rows: the first holds the columns, the others six fewer
// behind six blanks; the cursor row is drawn with the cursor; four rows.
TEST_F(Mdi, BlockDisplay) {
  struct Case {
    const char* block;
    i32 column;
    std::vector<std::string> rows;
  };
  const std::string blank(20, ' ');
  const Case cases[] = {
      {"G1 X100 Y200 Z300 F1000 S500", 0,
       {"G1 X100 Y200 Z300   ", "      F1000 S500    ", blank, blank}},
      {"/ N100 X1", 0, {"N100 / X1           ", blank, blank, blank}},
      {"", 0, {blank, blank, blank, blank}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Fill({c.block});
    M().cursorColumn = c.column;
    Drawn();
    Element e(EDEF_MDI_WORD);
    g_edFieldElement = e.bytes;
    ed_DrawMdiBlock();
    EXPECT_EQ(Drawn(), c.rows);
    EXPECT_EQ(M().flags & EDF_REDRAW, 0);
  }
  // A cursor moved by a key is drawn at once.
  Fill({"G1 X1"});
  M().cursorColumn = 3;
  ASSERT_EQ(Run(EDEF_MDI_WORD, KEY_LEFT, ""), 0);
  EXPECT_EQ(Drawn().size(), 4u);
}

// ---- Address form -----------------------------------------------------------------------

// A descriptor: letter, place, format (bits 0-3 digits, 4-7 inch decimals,
// 8-11 metric decimals, 12-15 unsigned), G group.
void Describe(u32 k, char letter, u16 x, u16 y, u16 format, u8 group = 0) {
  u8* e = g_mdiAddressFields[k];
  e[0] = u8(letter);
  plat::PutU16(e + 2, x);
  plat::PutU16(e + 4, y);
  plat::PutU16(e + 6, format);
  e[8] = group;
}

std::string Slot(u32 at, u32 width) { return std::string(g_mdiDisplayLine + at, width); }

TEST_F(Mdi, AddressFormTakesWordsIntoTheirPlaces) {
  struct Case {
    const char* input;
    i32 result;
    u32 at;
    const char* slot;
  };
  const Case cases[] = {
      {"X12.5", 0, 0, "X    12.500"},
      {"x-3", 0, 0, "X    -3.000"},
      {"X12345", 38, 0, "           "},   // five digits before the point
      {"X1.2345", 38, 0, "           "},  // four decimals
      {"F1000", 0, 11, "F      1000"},
      {"F-5", 38, 11, "           "},     // F takes no sign
      {"F1.5", 38, 11, "           "},     // nor a point
      {"M3", 0, 22, "M         3"},
      {"M100", 38, 22, "           "},
      {"Q5", 38, 0, "           "},       // no field
      {"G1", 0, 150, "G01"},
      {"G17", 0, 155, "G17"},
      {"G0", 0, 150, "G00"},
      {"G99", 38, 150, "   "},              // no G index
      {"X1 Q2", 38, 0, "X     1.000"},      // every good word is taken
      {"X", 38, 0, "           "},        // no value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    scr_ResetEditFieldsForTest();
    Describe(0, 'X', 100, 200, 0x0344);
    Describe(1, 'F', 100, 220, 0x1005);
    Describe(2, 'M', 100, 240, 0x1002);
    Describe(3, 'G', 300, 200, 0x1002, 0);
    Describe(4, 'G', 340, 200, 0x1002, 1);
    std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
    ASSERT_EQ(Run(EDEF_MDI_FORM, 0, "", 1), 0);
    EXPECT_EQ(Run(EDEF_MDI_FORM, KEY_ENTER, c.input), c.result);
    EXPECT_EQ(Slot(c.at, std::strlen(c.slot)), c.slot);
    EXPECT_STREQ(g_inputLine, "");
    // The record is the MDI block that runs next.
    EXPECT_EQ(std::string(M().head->text), std::string(g_mdiDisplayLine, kMdiDisplayLine));
  }
}

// Two fields on one place of the page: entering one blanks the other; the
// form draws the filled fields at their places, decimals by the unit.
TEST_F(Mdi, AddressFormSharedPlacesAndDrawing) {
  Describe(0, 'I', 100, 200, 0x0344);
  Describe(1, 'R', 100, 200, 0x0344);
  Describe(2, 'G', 300, 200, 0x1002, 0);
  std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  ASSERT_EQ(Run(EDEF_MDI_FORM, 0, "", 1), 0);
  ASSERT_EQ(Run(EDEF_MDI_FORM, KEY_ENTER, "I2 G1"), 0);
  EXPECT_EQ(Slot(0, 11), "I     2.000");
  Drawn();
  ASSERT_EQ(Run(EDEF_MDI_FORM, KEY_F10, "R7.25"), 0);
  EXPECT_EQ(Slot(0, 11), "           ");
  EXPECT_EQ(Slot(11, 11), "R     7.250");
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"R     7.250", "G01"}));
  // Inch: the inch decimals of the format.
  Ch().md.SetB(kmsd::B_gIndexOfNumber + 70, 70);
  Ch().md.SetB(kmsd::B_groupOfG + 70, 5);
  Ch().sd.setDefaultG(5, 70);
  Ch().gNumberOfIndex[70] = 70;
  ASSERT_EQ(Run(EDEF_MDI_FORM, 0, "", 1), 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"R    7.2500", "G01"}));
  // The record blanked (a reset): the places are drawn blank.
  ed_MdiRemoveFirstLine();
  ASSERT_EQ(Run(EDEF_MDI_FORM, 0, ""), 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"           ", "           ", "   "}));
}

}  // namespace
