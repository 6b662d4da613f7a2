// The program editor: the window of a program held in memory, its load and
// save through a work file, the line operations, and the wrapped display
// with the cursor, checked on real files and through the drawn texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/editor_softkeys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/tests/hidden_window.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_orders.h"
#include "control/screen/screen_seams.h"
#include "control/screen/screen_definition.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/operator/keys.h"
#include "platform/gui/gui.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One formatted line of a test program.
template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  char line[64];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

bool MessageSet(u32 n) { return (g_opMessages[n / 8] >> (n % 8)) & 1; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An editor element: attribute 0x0F at (10, 100), `columns` x `rows`,
// row height 20, marker '>'.
struct Element {
  u8 bytes[10];
  Element(u8 columns, u8 rows, u8 flags = 0) : bytes{0x0F, 10, 0, 100, 0, columns, rows, flags, 20, '>'} {}
};

// A program folder of its own and a hidden 640 x 480 window to draw on.
class Editor : public HiddenWindowTest {
 protected:
  void SetUp() override {
    scr_ResetDrawingForTest();
    OpenWindow();
    static std::atomic<int> n{0};
    folder_ = (fs::temp_directory_path() / ("kmx_editor_" + std::to_string(::getpid()) + "_" + std::to_string(n++))).string() + "/";
    fs::create_directories(folder_);
    chn_ResetForTests();
    ed_ResetForTest();
    sk_ResetMenuEngineForTest();
    ASSERT_EQ(ed_Init(), 1);
    savedDir_ = g_programDir;
    g_programDir = folder_.data();
    g_lineFeedChar = '|';
    g_fileEndChar = '#';
    g_controlFlags = 0;
    g_saveAtEnter = 0;
    g_inputError = 0;
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    CloseWindow();
    scr_ResetDrawingForTest();
    ed_ResetForTest();
    g_programDir = savedDir_;
    g_lineFeedChar = g_fileEndChar = 0;
    fs::remove_all(folder_);
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  EditorBuffer& B() { return g_edProgramBuffer; }
  std::string Path(const char* name = "O1") const { return folder_ + name; }

  // Writes `bytes` as program O1 and loads its window.
  i32 Open(const std::string& bytes, const char* name = "O1") {
    WriteFile(Path(name), bytes);
    ed_SelectProgram("", name);
    return ed_LoadWindow();
  }
  std::vector<std::string> Held() {
    std::vector<std::string> out;
    for (const LineNode* l = B().head; l; l = l->next) out.push_back(l->text);
    return out;
  }
  LineNode* Line(u32 i) {
    LineNode* l = B().head;
    while (l && i--) l = l->next;
    return l;
  }
  // The texts the editor drew.
  Texts Drawn() {
    Texts out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back(c.text);
    calls_.clear();
    return out;
  }

  std::string folder_;
  char* savedDir_ = nullptr;
};

// The window is sized from a probe of the largest block; without enough
// memory no load is possible.
TEST_F(Editor, MemoryLimitsFromTheProbe) {
  struct Case {
    i32 probe;
    u8 p, w, l;
  } cases[] = {{65535, 54, 36, 18}, {16383, 255, 255, 255}, {30512, 1, 0, 0}, {200000, 30, 20, 10}};
  for (const Case& c : cases) {
    ed_SetMemoryLimits(c.probe);
    EXPECT_EQ(g_edLimitPercent, c.p) << c.probe;
    EXPECT_EQ(g_edWindowPercent, c.w) << c.probe;
    EXPECT_EQ(g_edLowPercent, c.l) << c.probe;
  }
  ed_SetProbeForTest(16383);
  EXPECT_EQ(Open("N10 G1\r\n"), ED_ERR_NO_MEMORY);
  EXPECT_EQ(B().head, nullptr);
  EXPECT_STREQ(g_edLoadedPath, "");
}

// Lines are held without their line end, with a blank and the block-end
// character; the end of the file is an empty line. Bare LF ends a line too.
// What cannot be held whole (too long, NUL bytes) is reported, never taken
// for something else.
TEST_F(Editor, LoadHoldsLinesAndReportsWhatItCannotHold) {
  struct Case {
    const char* name;
    std::string bytes;
    i32 result;
    std::vector<std::string> held;
  } cases[] = {
      {"empty program", "", 0, {""}},
      {"CR LF lines", "N10 G1 X5\r\nN20 M30 \r\n", 0, {"N10 G1 X5 |", "N20 M30 |", ""}},
      {"bare LF lines", "N10\nN20\n", 0, {"N10 |", "N20 |", ""}},
      {"last line without an end", "N10\r\nN20", 0, {"N10 |", "N20 ", ""}},
      {"end-of-file mark", "N10\r\n\x1A\r\n", 0, {"N10 |", ""}},
      {"a NUL byte", std::string("N1\0X\r\n", 6), ED_ERR_LINE_TOO_LONG, {"N1 ", ""}},
      {"a line too long", std::string(200, 'X') + "\r\n", ED_ERR_LINE_TOO_LONG,
       {std::string(179, 'X') + " ", std::string(19, 'X') + " |", ""}},
  };
  for (const Case& c : cases) {
    ed_ResetForTest();
    ASSERT_EQ(ed_Init(), 1);
    EXPECT_EQ(Open(c.bytes), c.result) << c.name;
    EXPECT_EQ(Held(), c.held) << c.name;
    EXPECT_EQ(B().cursor, B().head) << c.name;
    EXPECT_TRUE(g_edEndOfFile) << c.name;
    EXPECT_TRUE(g_edKeyUsed) << c.name;  // a program loaded anew
  }
}

// A 100 kB program is held as a window; an edit in its middle, saved, keeps
// every byte before and after the window.
TEST_F(Editor, SavingAWindowInTheMiddleKeepsEveryOtherByte) {
  std::string program;
  for (int i = 0; program.size() < 100000; ++i) program += Formatted("N%d G1 X%d Y-5\r\n", i * 10, i);
  WriteFile(Path(), program);
  ed_SelectProgram("", "O1");
  const i32 middle = i32(program.find("N25000 "));
  B().targetPosition = middle;
  ASSERT_EQ(ed_LoadWindow(), 0);
  ASSERT_GT(B().windowStart, 0);
  ASSERT_LT(B().windowEnd, i32(program.size()));
  ASSERT_FALSE(g_edEndOfFile);
  ASSERT_EQ(B().cursor->fileOffset, middle);
  EXPECT_EQ(std::string(B().cursor->text), "N25000 G1 X2500 Y-5 |");
  const i32 start = B().windowStart, end = B().windowEnd;
  ASSERT_EQ(ed_PutLine(B().cursor, "N25000 G1 X2500 Y-7 |"), 0);
  B().flags |= EDF_DIRTY;
  ASSERT_EQ(ed_SaveProgram(), 0);
  EXPECT_FALSE(B().flags & EDF_DIRTY);
  const std::string saved = ReadFile(Path());
  EXPECT_EQ(saved.substr(0, start), program.substr(0, start));
  EXPECT_EQ(saved.substr(saved.size() - (program.size() - end)), program.substr(end));
  // The changed line in the editor's layout; the untouched ones as read.
  EXPECT_NE(saved.find("N24990 G1 X2499 Y-5\r\nN25000 G1 X2500 Y-7 \r\nN25010 G1 X2501 Y-5\r\n"), std::string::npos);
  EXPECT_EQ(saved.size(), program.size() + 1);
  EXPECT_FALSE(fs::exists(Path() + ".WRK"));
}

// Any failed step of a save leaves the program as it was and keeps the held
// lines with their dirty mark, so that a later save writes them.
TEST_F(Editor, AFailedSaveKeepsTheEditsAndTheProgram) {
  const std::string program = "N10 G1 X5\r\nN20 M30\r\n";
  ASSERT_EQ(Open(program), 0);
  ASSERT_EQ(ed_PutLine(B().cursor, "N10 G1 X6 |"), 0);
  B().flags |= EDF_DIRTY;
  fs::create_directory(Path() + ".WRK");  // the work file cannot be made
  fs::create_directory(Path() + ".WRK/x");
  EXPECT_EQ(ed_SaveProgram(), ED_ERR_FILE);
  EXPECT_TRUE(B().flags & EDF_DIRTY);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G1 X6 |", "N20 M30 |", ""}));
  EXPECT_EQ(ReadFile(Path()), program);
  // Moving the window after the failure does not drop the lines either.
  EXPECT_EQ(ed_ReloadAtEnd(), ED_ERR_FILE);
  EXPECT_EQ(Held().front(), "N10 G1 X6 |");
  fs::remove_all(Path() + ".WRK");
  g_edLastResult = 0;
  EXPECT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), "N10 G1 X6 \r\nN20 M30\r\n");
}

// A program that the channel runs is never written under its reader: input
// message 30, nothing written, the edits stay. A selected program is let go
// while its file is replaced and selected again.
TEST_F(Editor, SaveRefusedWhileRunningAndReselectsASelectedProgram) {
  const std::string program = "N10 G1 X5\r\nN20 M30\r\n";
  ASSERT_EQ(Open(program), 0);
  ASSERT_EQ(ed_PutLine(B().cursor, "N10 X9 |"), 0);
  B().flags |= EDF_DIRTY;
  Ch().stateBits = 0x01;
  std::strcpy(Ch().programStack.levels[0].name, "O1");
  EXPECT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(g_inputError, 30);
  EXPECT_TRUE(B().flags & EDF_DIRTY);
  EXPECT_EQ(ReadFile(Path()), program);
  EXPECT_EQ(ed_RefillForward(), 30);  // no window move drops the edit
  EXPECT_EQ(Held().front(), "N10 X9 |");
  // Stopped by an alarm the reader is let go, so the save goes on.
  Ch().runFlags = 0x0001;
  Ch().stateBits = 0x02;
  Ch().runFlags = 0;
  ASSERT_EQ(prg_SelectProgram(0, "O1", 2), 0);
  ASSERT_TRUE(Ch().statusFlags & 0x10);
  EXPECT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), "N10 X9 \r\nN20 M30\r\n");
  EXPECT_TRUE(Ch().statusFlags & 0x10);
  ASSERT_NE(Ch().reader.currentLine, nullptr);
  EXPECT_EQ(std::string(Ch().reader.currentLine->text).substr(0, 6), "N10 X9");
  prg_DeselectProgram();
}

// Replace, insert and delete on the list; the MDI list keeps one empty line;
// a second error does not change the latched one.
TEST_F(Editor, LineOperationsAndTheErrorLatch) {
  ASSERT_EQ(Open("N10\r\nN20\r\n"), 0);
  const i32 before = B().memoryUsed;
  ASSERT_EQ(ed_PutLine(nullptr, "N15 |"), 0);  // behind the cursor line
  EXPECT_EQ(B().memoryUsed, before + 5 + 17);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 |", "N15 |", "N20 |", ""}));
  EXPECT_EQ(Line(1)->fileOffset, Line(0)->fileOffset);
  const i32 used = B().memoryUsed;
  ASSERT_EQ(ed_PutLine(B().cursor, "N10 G1 X100 |"), 0);
  EXPECT_EQ(B().memoryUsed, used + 8);
  B().cursor = Line(1);
  ASSERT_EQ(ed_DeleteLine(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G1 X100 |", "N20 |", ""}));
  EXPECT_EQ(std::string(B().cursor->text), "N20 |");
  B().cursor = B().tail;  // the tail: the line before takes its place
  ASSERT_EQ(ed_DeleteLine(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G1 X100 |", "N20 |"}));
  EXPECT_EQ(B().cursor, B().tail);
  // The only line of the list: the window is read again from the file.
  B().flags = 0;
  ASSERT_EQ(Open("", "O2"), 0);
  ASSERT_EQ(ed_DeleteLine(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{""}));

  g_curEditBuffer = &g_edMdiBuffer;
  ASSERT_EQ(ed_PutListLine(g_edMdiBuffer.head, "G1 X5"), 0);
  EXPECT_EQ(ed_DeleteListLine(), 0);
  EXPECT_STREQ(g_edMdiBuffer.head->text, "");
  EXPECT_EQ(g_edMdiBuffer.head, g_edMdiBuffer.tail);
  EXPECT_EQ(g_edMdiBuffer.memoryUsed, 17);
  ed_LatchError(ED_ERR_FILE);
  ed_LatchError(ED_ERR_MEMORY);
  EXPECT_EQ(ed_GetLatchedError(), 2);
}

TEST_F(Editor, SelectingTheSameProgramRequestsAReloadOnly) {
  ed_SelectProgram("", "O1");
  EXPECT_TRUE(g_edNewProgram);
  EXPECT_STREQ(Ch().sd.editProgram(), "O1");
  g_edNewProgram = 0;
  B().flags = 0;
  ed_SelectProgram("", "O1");
  EXPECT_FALSE(g_edNewProgram);
  EXPECT_TRUE(B().flags & EDF_RELOAD);
  WriteFile(Path(), "N10\r\n");
  ASSERT_EQ(ed_LoadWindow(), 0);
  ASSERT_NE(B().head, nullptr);
  ed_SelectProgram("", "");  // no name: the program is let go
  EXPECT_STREQ(B().name, "");
  EXPECT_STREQ(Ch().sd.editProgram(), "");
  EXPECT_EQ(B().head, nullptr);
  EXPECT_EQ(B().memoryUsed, 0);
}

// Rows are cut at blanks; a word longer than a row is cut one short of it.
// The cursor marker stands in the blank before the cursor word; the end of
// the program shows the File_End character.
TEST_F(Editor, DisplayWrapsRowsAndShowsTheCursor) {
  ASSERT_EQ(Open("N10 G1 X10 Y20 Z30\r\nN20 ABCDEFGHIJKLMNO\r\n"), 0);
  Element e(10, 7);
  g_edFieldElement = e.bytes;
  B().cursorColumn = 4;  // G1
  B().lastVisible = nullptr;
  ed_DrawProgramWindow();
  const Texts rows = {" N10>G1      ", " X10 Y20     ", " Z30 |       ", " N20         ",
                      " ABCDEFGHI   ", " JKLMNO |    ", " #           "};
  EXPECT_EQ(Drawn(), rows);
  EXPECT_EQ(B().rowColumn, 4);
  EXPECT_EQ(B().cursorRow, 0);
  // A word that begins a row has the marker in the margin.
  B().cursorColumn = 7;  // X10
  ed_DrawProgramWindow();
  EXPECT_EQ(Drawn()[1], ">X10 Y20     ");
  EXPECT_EQ(B().cursorRow, 1);
  // The cursor word inverse: the row in three pieces.
  Element inverse(10, 1, EDEF_INVERSE_WORD);
  g_edFieldElement = inverse.bytes;
  B().cursorColumn = 4;
  B().lastVisible = nullptr;
  ed_DrawProgramWindow();
  EXPECT_EQ(Drawn(), (Texts{" N10>", "G1", "      "}));
}

// UP inside a line goes to its start, a second UP to the line before; words
// move by blanks, bracket groups are one word.
TEST_F(Editor, CursorMovesByWordAndLine) {
  ASSERT_EQ(Open("N10 G1 X[R1 + 2] Y5\r\nN20 M30\r\n"), 0);
  Element e(40, 4);
  g_edFieldElement = e.bytes;
  ed_DrawProgramWindow();
  struct Step {
    i32 (*move)();
    u32 line;
    i32 column;
  } steps[] = {
      {[] { return ed_WordRight(1); }, 0, 4},  {[] { return ed_WordRight(1); }, 0, 7},
      {[] { return ed_WordRight(1); }, 0, 17}, {[] { return ed_WordLeft(); }, 0, 7},
      {ed_CursorDown, 1, 0},                   {[] { return ed_WordLeft(); }, 0, 20},
      {ed_CursorUp, 0, 0},                     {ed_CursorToEnd, 2, 0},
      {ed_CursorToStart, 0, 0},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.move(), 0);
    EXPECT_EQ(B().cursor, Line(s.line));
    EXPECT_EQ(B().cursorColumn, s.column) << B().editLine;
  }
}

// DOWN on the last held line of a window that does not reach the end of the
// file moves the window a third further and goes on.
TEST_F(Editor, DownAtTheWindowEndMovesTheWindow) {
  std::string program;
  for (int i = 0; i < 3000; ++i) program += Formatted("N%d X1\r\n", i);
  ASSERT_EQ(Open(program), 0);
  Element e(40, 10);
  g_edFieldElement = e.bytes;
  ASSERT_FALSE(g_edEndOfFile);
  // A refill keeps where the cursor line stands on the screen.
  B().cursor = B().tail;
  B().firstVisible = B().tail->previous->previous->previous;
  B().lastVisible = B().tail;
  std::string last = B().tail->text;
  ASSERT_EQ(ed_RefillForward(), 0);
  EXPECT_EQ(std::string(B().cursor->text), last);
  EXPECT_EQ(B().firstVisible, B().cursor->previous->previous->previous);
  EXPECT_EQ(B().lastVisible, B().cursor);
  // DOWN on the new last held line moves the window once more.
  ASSERT_FALSE(g_edEndOfFile);
  B().cursor = B().tail;
  last = B().tail->text;
  ASSERT_EQ(ed_CursorDown(), 0);
  EXPECT_GT(B().windowStart, 0);
  ASSERT_NE(B().cursor->previous, nullptr);
  EXPECT_EQ(std::string(B().cursor->previous->text), last);
  const int k = std::stoi(last.substr(1));
  EXPECT_EQ(std::string(B().cursor->text), Formatted("N%d X1 |", k + 1));
}

// The formatter: upper case, one blank before each word, comments and
// multi-letter words of the dialect left whole; a number first or an open
// bracket group is not a block.
TEST_F(Editor, FormatterLaysOutBlocks) {
  struct Case {
    const char* in;
    u8 mode;
    i32 result;
    const char* out;
  } cases[] = {
      {"g1x10y-5", 0, 0, "G1 X10 Y-5"},
      {"n10   g0  x1.5", 0, 0, "N10 G0 X1.5"},
      {"ap=90 rp=20", 0, 0, "AP=90 RP=20"},
      {"x10(keep   this)y5", 0, 0, "X10 ( keep   this) Y5"},
      {"x10 y5", 1, 10, "x10 y5"},
      {"x10", 1, 0, "X10"},
      {"10 x5", 0, 10, "10 x5"},
      {"x[r1 + 2", 0, 10, "x[r1 + 2"},
      {"x[r1 + 2]", 1, 0, "X[ R1+2]"},
      {"", 0, 0, ""},
      {"x#1", 1, 0, "X#1"},
      {"ifr1eq5goto10", 0, 0, "IF R1 EQ 5 GOTO10"},
      {"x10( keep)", 0, 0, "X10 ( keep)"},
  };
  for (const Case& c : cases) {
    char text[82];
    std::strcpy(text, c.in);
    g_edCommentDepth = 0;
    EXPECT_EQ(ed_FormatBlock(text, sizeof text, u8(c.mode + 10)), c.result) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

// Enter takes the typed word into the block at the cursor, Insert replaces
// the cursor word, Delete removes it or joins the next block; Enter with an
// empty input splits the block, opening an automatic block number.
TEST_F(Editor, WordsTypedIntoTheCursorBlock) {
  ASSERT_EQ(Open("N10 G0 X10\r\nN20 M30\r\n"), 0);
  Element e(60, 8);
  g_edFieldElement = e.bytes;
  ed_DrawProgramWindow();
  auto key = [](u16 k, const char* typed) {
    std::strcpy(g_inputLine, typed);
    g_keyState = k;
    const i32 r = ed_DispatchKey();
    g_keyState = 0;
    return r;
  };
  B().cursorColumn = 7;  // X10
  EXPECT_EQ(key(KEY_INS, "x25"), 0);
  EXPECT_EQ(Held()[0], "N10 G0 X25 |");
  EXPECT_TRUE(B().flags & EDF_DIRTY);
  EXPECT_EQ(g_inputLine[0], 0);
  EXPECT_EQ(B().cursorColumn, 11);  // behind the new word
  EXPECT_EQ(key(KEY_ENTER, "y-5"), 0);
  EXPECT_EQ(Held()[0], "N10 G0 X25 Y-5 |");
  EXPECT_EQ(B().cursorColumn, 15);
  B().cursorColumn = 7;
  EXPECT_EQ(key(KEY_DEL, "z"), 10);  // not the cursor word
  EXPECT_EQ(key(KEY_DEL, "x"), 0);
  EXPECT_EQ(Held()[0], "N10 G0 Y-5 |");
  B().cursorColumn = 11;
  EXPECT_EQ(key(KEY_DEL, ""), 0);  // on the block end: the next block joins
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G0 Y-5 N20 M30 |", ""}));
  EXPECT_STREQ(B().editLine, "N10 G0 Y-5 N20 M30 |");
  // Split at the cursor; with automatic numbers the new block is numbered.
  Element numbered(60, 8, EDEF_MODE1_KEYS);
  g_edFieldElement = numbered.bytes;
  AsetBlock aset{};
  AsetBlock* saved = g_aset;
  g_aset = &aset;
  aset.SetB(aset::B_editorBits, 0x01);
  B().cursor = B().head;
  B().cursorColumn = 11;
  util_CopyCut(B().editLine, B().head->text, sizeof B().editLine - 1);
  EXPECT_EQ(ed_TakeInput(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G0 Y-5 |", "N20 M30 |", ""}));
  B().cursor = Line(1);
  util_CopyCut(B().editLine, Line(1)->text, sizeof B().editLine - 1);
  B().lastBlockNumber = 115;
  B().cursorColumn = i32(std::strlen(B().editLine));
  EXPECT_EQ(ed_TakeInput(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 G0 Y-5 |", "N20 M30 |", "N120 ", ""}));
  EXPECT_EQ(B().cursor, Line(2));
  g_aset = saved;
}

// Family 2+8: Delete on a comment's "(" takes the whole comment, and a
// deletion that leaves the cursor at the end of the last block moves it one
// word back onto a word.
TEST_F(Editor, Family28DeletesCommentsAndKeepsTheCursorOnAWord) {
  g_controlFlags = 0x0A;
  ASSERT_EQ(Open("N10 (A NOTE) X5\r\nN20 Y1 Z2\r\n"), 0);
  Element e(60, 8);
  g_edFieldElement = e.bytes;
  auto del = [](const char* typed) {
    std::strcpy(g_inputLine, typed);
    g_keyState = KEY_DEL;
    const i32 r = ed_DispatchKey();
    g_keyState = 0;
    return r;
  };
  util_CopyCut(B().editLine, Line(0)->text, sizeof B().editLine - 1);
  B().cursorColumn = 4;
  EXPECT_EQ(del("("), 0);
  EXPECT_EQ(Held()[0], "N10 X5 |");
  B().cursor = Line(1);
  util_CopyCut(B().editLine, Line(1)->text, sizeof B().editLine - 1);
  B().cursorColumn = 7;
  EXPECT_EQ(del("z"), 0);
  EXPECT_EQ(Held()[1], "N20 Y1 |");
  EXPECT_EQ(B().cursorColumn, 4);  // on Y1, not on the block end
}

// A block by its number and a word by its beginning: first in the held
// lines, then in the file, moving the window there; a word matches by its
// first characters.
TEST_F(Editor, SearchByBlockNumberAndWord) {
  std::string program = "N10 G1 X5 Y100\r\nN20 G1 X100\r\n";
  for (int i = 3; program.size() < 60000; ++i) program += Formatted("N%d G1 Y1\r\n", i * 10);
  program += "N99990 G1 Z42\r\n";
  ASSERT_EQ(Open(program), 0);
  Element e(40, 10);
  g_edFieldElement = e.bytes;
  ed_DrawProgramWindow();
  ASSERT_FALSE(g_edEndOfFile);
  auto search = [](const char* typed) {
    std::strcpy(g_inputLine, typed);
    return ed_Search();
  };
  struct Case {
    const char* typed;
    i32 result;
    const char* line;  // start of the cursor line afterwards
    i32 column;
  } cases[] = {
      {"x1", 0, "N20 G1 X100", 7},   // X5 and Y100 are passed: X1 begins X100
      {"n10", 0, "N10 G1 X5", 0},    // a block number in memory
      {"N99990", 0, "N99990 G1", 0},  // in the file: the window moves there
      {"z4", 0, "N99990 G1", 10},     // behind the cursor word
      {"z4", 13, "N99990 G1", 10},    // nothing after it
      {"N15", 13, "N99990 G1", 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search(c.typed), c.result) << c.typed;
    EXPECT_EQ(std::string(B().cursor->text).substr(0, std::strlen(c.line)), c.line) << c.typed;
    EXPECT_EQ(B().cursorColumn, c.column) << c.typed;
    if (c.result == 0) {
      EXPECT_EQ(g_inputLine[0], 0) << c.typed;
    }
  }
  EXPECT_TRUE(g_edEndOfFile);
}

// The first word of a new, empty program: the program number in family 2+8,
// else the first automatic block number.
TEST_F(Editor, FirstWordOfANewProgram) {
  AsetBlock aset{};
  AsetBlock* saved = g_aset;
  g_aset = &aset;
  aset.SetB(aset::B_editorBits, 0x01);
  static const Element e(40, 10, EDEF_MODE1_KEYS);
  struct Case {
    u8 family, letter;
    const char* first;
  } cases[] = {{0x0A, 'O', "O0012 "}, {0x0A, 255, "O0012 "}, {0x00, 'O', "N5 "}};
  for (const Case& c : cases) {
    g_controlFlags = c.family;
    Ch().md.SetB(kmsd::B_progLetter, c.letter);
    ed_ResetForTest();
    ASSERT_EQ(ed_Init(), 1);
    g_edFieldElement = e.bytes;
    WriteFile(Path("O12"), "");
    std::strcpy(g_newProgramPath, Path("O12").c_str());
    g_edNumberNewProgram = 1;
    ed_SelectProgram("", "O12");
    ASSERT_EQ(ed_LoadWindow(), 0);
    EXPECT_EQ(Held().front(), c.first) << int(c.family) << " " << int(c.letter);
    EXPECT_TRUE(B().flags & EDF_DIRTY);
  }
  g_controlFlags = 0;
  g_aset = saved;
}

// Whole programs and marked parts: a copy takes the target's program word
// and never replaces an existing program; a mark from the middle of one
// block to the middle of the next, cut, leaves one block of the outer
// parts; a merged program's own program word is left out.
TEST_F(Editor, CopyCutMergeAndCreate) {
  Ch().md.SetB(kmsd::B_progLetter, 'O');
  const std::string program = "O0012 \r\nN10 G1 X5 \r\nN20 G1 Y6 \r\nN30 M30 \r\n";
  ASSERT_EQ(Open(program, "O12"), 0);
  auto to = [](u16 number) { g_edCopyTargetNumber = number; };
  to(12);
  EXPECT_EQ(ed_CopyProgram(), -2);
  to(7);
  EXPECT_EQ(ed_CopyProgram(), 0);
  EXPECT_EQ(ReadFile(Path("O7")), "O0007 \r\nN10 G1 X5 \r\nN20 G1 Y6 \r\nN30 M30 \r\n");
  WriteFile(Path("O7"), "KEEP");
  EXPECT_EQ(ed_CopyProgram(), -3);
  EXPECT_EQ(g_inputError, 34);
  EXPECT_EQ(ReadFile(Path("O7")), "KEEP");
  EXPECT_EQ(ed_CreateProgram(), -1);  // no empty program over an existing one
  EXPECT_EQ(ReadFile(Path("O7")), "KEEP");
  std::strcpy(B().targetName, "O11");
  EXPECT_EQ(ed_CreateProgram(), 0);
  EXPECT_EQ(ReadFile(Path("O11")), "O0011 ");

  // From "G1 X5" to before "G1 Y6".
  EXPECT_EQ(ed_CopyMarkedBlock(), -2);  // no mark
  B().markStartLine = Line(1);
  B().markStart = Line(1)->fileOffset + 4;
  B().markEndLine = Line(2);
  B().markEnd = Line(2)->fileOffset + 4;
  to(8);
  EXPECT_EQ(ed_CopyMarkedBlock(), 0);
  EXPECT_EQ(ReadFile(Path("O8")), "O0008 G1 X5 \r\nN20 ");
  to(9);
  EXPECT_EQ(ed_CutMarkedBlock(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"O0012 |", "N10 G1 Y6 |", "N30 M30 |", ""}));
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 \r\nN10 G1 Y6 \r\nN30 M30 \r\n");

  // Merge O5 at the start of N30: its program word line alone is left out.
  WriteFile(Path("O5"), "O0005\r\nG0 Z1\r\nG0 Z2\r\n");
  B().markStartLine = Line(2);
  B().markStart = Line(2)->fileOffset;
  to(5);
  EXPECT_EQ(ed_MergeProgram(), 0);
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 \r\nN10 G1 Y6 \r\nG0 Z1\r\nG0 Z2\r\nN30 M30 \r\n");
  to(12);
  EXPECT_EQ(ed_MergeProgram(), -1);  // not into itself
}

// PGDN and PGUP move by the rows shown: a line wrapped into three rows
// takes the whole window.
TEST_F(Editor, PagesMoveByTheVisibleRows) {
  ASSERT_EQ(Open("N10\r\nN20 X1 Y2 Z3 A4 B5\r\nN30\r\nN40\r\nN50\r\nN60\r\nN70\r\n"), 0);
  Element e(10, 3);
  g_edFieldElement = e.bytes;
  ed_DrawProgramWindow();
  EXPECT_EQ(B().lastVisible, Line(0));  // N20 needs all three rows
  struct Step {
    i32 (*move)();
    u32 cursor, first, last;
  } steps[] = {
      {ed_PageDown, 1, 1, 1},
      {ed_PageDown, 2, 2, 4},
      {ed_PageUp, 1, 1, 1},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.move(), 0);
    EXPECT_EQ(B().cursor, Line(s.cursor));
    EXPECT_EQ(B().firstVisible, Line(s.first));
    EXPECT_EQ(B().lastVisible, Line(s.last));
  }
}

// A word put by its address letter: a word of the same letter (P and D by
// two characters) is replaced in its place, G and M words are added, a new
// word goes behind the cursor word; the cursor goes to the following word.
TEST_F(Editor, WordsPutByTheirAddressLetter) {
  struct Case {
    const char* line;
    i32 column;
    const char* input;
    const char* after;
    i32 cursor;
  } cases[] = {
      {"N0010 X5 Y2", 0, "X7", "N0010 X7 Y2", 9},
      {"N0010 G1 X5", 6, "G0", "N0010 G1 G0 X5", 12},
      {"N0010 P1=5", 0, "P2=7", "N0010 P2=7 P1=5", 11},
      {"N0010 P1=5", 0, "P1=7", "N0010 P1=7", 6},
      {"/ N0010 X5", 0, "Y1", "/ N0010 Y1 X5", 11},
      {"N0010", 0, "X5", "N0010 X5", 6},
      {"N0010 X5", 6, "X5", "N0010 X5", 6},
      {"", 0, "N0010", "N0010", 0},
  };
  ASSERT_EQ(Open("N0010\r\n"), 0);
  for (const Case& c : cases) {
    std::strcpy(B().editLine, c.line);
    B().cursorColumn = c.column;
    std::strcpy(g_inputLine, c.input);
    EXPECT_EQ(ed_PutWord(), 0) << c.line << " + " << c.input;
    EXPECT_STREQ(B().editLine, c.after) << c.line << " + " << c.input;
    EXPECT_EQ(B().cursorColumn, c.cursor) << c.line << " + " << c.input;
  }
  // A block built word by word holds at most 114 characters, counted with
  // the replaced word gone.
  const std::string full = "N0010 Y1 X" + std::string(103, '1');
  struct Long {
    const char* input;
    std::string after;
  } longs[] = {{"Z12", full},
               {"Y123", full},
               {"Y12", "N0010 Y12 X" + std::string(103, '1')},  // 114 with its blank
               {"X5", "N0010 Y1 X5"}};
  for (const Long& c : longs) {
    std::strcpy(B().editLine, full.c_str());
    B().cursorColumn = 0;
    std::strcpy(g_inputLine, c.input);
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    EXPECT_EQ(ed_PutWord(), 0);
    EXPECT_EQ(B().editLine, c.after) << c.input;
    EXPECT_EQ(MessageSet(51), c.after == full) << c.input;
  }
  g_lmProgramEnd = 0;
  std::strcpy(g_inputLine, "M30");
  (void)ed_PutWord();
  EXPECT_TRUE(g_lmProgramEnd);
}

// Line mode: a block is built one word at a time in the input line and
// stored with DOWN under its number.
class LineMode : public Editor {
 protected:
  void SetUp() override {
    Editor::SetUp();
    g_controlFlags = 0x10;  // blocks are held without a block-end character
    g_edFieldElement = element_.bytes;
  }
  void TearDown() override {
    g_lmNewBlock = g_lmProgramEnd = g_lmInsertAtHead = g_lmBlockOpen = 0;
    g_backspaceOnN = 0;
    g_inputAddress[0] = 0;
    Editor::TearDown();
  }
  // One key with `typed` in the input line; the result becomes the input
  // message as the page shows it.
  i32 Key(u16 key, const char* typed = "") {
    std::strcpy(g_inputLine, typed);
    g_keyState = key;
    const i32 r = ed_LineInput();
    g_keyState = 0;
    g_inputError = u8(r > 0 ? r : 0);
    return r;
  }
  // A program opened a while ago: its first block is shown.
  void Opened(const std::string& bytes) {
    ASSERT_EQ(Open(bytes), 0);
    std::strcpy(B().editLine, B().cursor->text);
    g_edNewProgram = 0;
  }
  Element element_{40, 6, EDEF_LINE_MODE};
};

// A new, empty program starts with the offer N0000; N0010, X5 and M30 taken
// with RIGHT, then DOWN, store the block, end the file behind it and finish
// with the program word offered.
TEST_F(LineMode, ANewProgramIsTypedBlockByBlockAndEndedByM30) {
  WriteFile(Path("O12"), "");
  ed_SelectProgram("", "O12");
  EXPECT_EQ(ed_HandleProgramKey(), 17);
  EXPECT_STREQ(g_inputAddress, "N0000");
  EXPECT_TRUE(g_lmNewBlock);
  g_inputError = 17;
  EXPECT_EQ(Key(KEY_RIGHT, "N0010"), 0);
  EXPECT_STREQ(B().editLine, "N0010");
  EXPECT_EQ(Key(KEY_RIGHT, "X5.000"), 0);
  EXPECT_EQ(Key(KEY_RIGHT, "M30"), 0);
  EXPECT_STREQ(B().editLine, "N0010 X5.000 M30");
  EXPECT_EQ(Key(KEY_DOWN), 19);
  EXPECT_EQ(ReadFile(Path("O12")), "N0010 X5.000 M30\r\n");
  EXPECT_STREQ(g_inputAddress, "O0012");
  EXPECT_TRUE(g_edNewProgram);
  EXPECT_FALSE(g_lmProgramEnd);
}

// DOWN stores the block; at the last block the next number (+10) is
// offered; an existing number shows its block, a new one opens a block; a
// word of another letter refused before the N word.
TEST_F(LineMode, BlocksAreStoredShownAndOffered) {
  ASSERT_EQ(Open("N0010 X1\r\nN0020 X2\r\n"), 0);
  std::strcpy(B().editLine, B().cursor->text);
  EXPECT_EQ(Key(KEY_DOWN), 0);  // the first DOWN after opening stores nothing
  EXPECT_FALSE(g_edNewProgram);
  EXPECT_EQ(Key(KEY_RIGHT, "N0020"), 16);  // it exists: shown
  EXPECT_STREQ(B().editLine, "N0020 X2");
  EXPECT_EQ(B().cursor, Line(1));
  EXPECT_EQ(Key(KEY_RIGHT, "Y3.000"), 0);  // behind the cursor word
  EXPECT_STREQ(B().editLine, "N0020 Y3.000 X2");
  g_lmNewBlock = 1;
  EXPECT_EQ(Key(KEY_DOWN), 17);
  EXPECT_EQ(Held()[1], "N0020 Y3.000 X2");
  EXPECT_STREQ(g_inputAddress, "N0030");
  EXPECT_STREQ(B().editLine, "");
  // The offered number starts the new block behind the cursor block.
  EXPECT_EQ(Key(KEY_RIGHT, "N0030"), 0);
  EXPECT_EQ(Key(KEY_RIGHT, "Z4.000"), 0);
  EXPECT_EQ(Key(KEY_DOWN), 17);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N0010 X1", "N0020 Y3.000 X2", "N0030 Z4.000", ""}));
  // A number that does not exist opens an empty block.
  g_inputError = 0;
  EXPECT_EQ(Key(KEY_RIGHT, "N0015"), 17);
  EXPECT_STREQ(B().editLine, "");
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  g_inputError = 0;
  EXPECT_EQ(Key(KEY_RIGHT, "X1.000"), 0);  // no N word first
  EXPECT_TRUE(MessageSet(49));
  EXPECT_EQ(Key(KEY_RIGHT, "N-5"), 0);
  EXPECT_TRUE(MessageSet(48));
}

// Four backspaces over the N input, then a new number: the cursor block
// moves to that number; a number that exists is refused with message 54
// and the block stays where it was.
TEST_F(LineMode, ABlockMovesToANewNumber) {
  Opened("N0010 X1\r\nN0020 X2\r\nN0030 X3\r\n");
  g_backspaceOnN = 1;
  EXPECT_EQ(Key(KEY_RIGHT, "N0025"), 0);
  ASSERT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), "N0020 X2\r\nN0025 X1\r\nN0030 X3\r\n");
  EXPECT_FALSE(g_backspaceOnN);
  B().cursor = Line(0);
  std::strcpy(B().editLine, B().cursor->text);
  g_backspaceOnN = 1;
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  EXPECT_EQ(Key(KEY_RIGHT, "N0030"), 0);
  EXPECT_TRUE(MessageSet(54));
  ASSERT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), "N0020 X2\r\nN0025 X1\r\nN0030 X3\r\n");
}

// Del with an N input deletes that block; 127 deletes the cursor word of
// the typed letter; 1126 puts a skip mark in front of the block, shown
// behind its N word.
TEST_F(LineMode, BlocksAndWordsDeletedAndSkipMarked) {
  Opened("N0010 X1 Y2\r\nN0020 X2\r\n");
  B().cursorColumn = 6;
  EXPECT_EQ(Key(127, "X"), 0);
  EXPECT_STREQ(B().editLine, "N0010 Y2");
  EXPECT_EQ(B().cursorColumn, 0);  // only the N word is left before it
  EXPECT_EQ(Key(KEY_SKIP_BLOCK), 0);
  EXPECT_STREQ(B().editLine, "/ N0010 Y2");
  bool shown = false;
  for (const TracedCall& c : calls_) shown |= c.record == 119 && c.text.rfind("N0010 / Y2", 0) == 0;
  EXPECT_TRUE(shown);
  EXPECT_EQ(Key(127, "N"), 0);
  EXPECT_STREQ(B().editLine, "N0010 Y2");
  EXPECT_EQ(Key(KEY_DEL, "N0020"), 18);
  EXPECT_STREQ(g_inputAddress, "N0020");
  ASSERT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), "N0010 X1 Y2\r\n");
}

// The stored blocks are drawn upwards from the row above the input row, the
// cursor block lowest; the block being built below, with the text cursor.
TEST_F(LineMode, DisplayShowsStoredBlocksAboveTheBuiltOne) {
  Opened("N0010 X1\r\nN0020 X2 Y3 Z4 A5 B6 C7 D8 E9 F1 G2 H3 I4 J5 K6\r\nN0030\r\n");
  B().cursor = Line(1);
  calls_.clear();
  EXPECT_EQ(ed_DrawLineModeWindow(), 0);
  std::map<i32, std::string> rows;
  i32 cursorRow = -1;
  for (const TracedCall& c : calls_) {
    if (c.record == 105) rows[c.args[1]] = c.text;
    if (c.record == 119) cursorRow = c.args[1];
  }
  EXPECT_EQ(rows[82].substr(0, 15), "      I4 J5 K6 ");  // the cursor block's second row
  EXPECT_EQ(rows[64].substr(0, 9), "N0020 X2 ");
  EXPECT_EQ(rows[46].substr(0, 9), "N0010 X1 ");
  EXPECT_EQ(rows[28].substr(0, 6), "      ");  // the rows above are blank
  EXPECT_EQ(cursorRow, 100);  // the built block is the cursor block
  EXPECT_FALSE(B().flags & EDF_REDRAW);
}

// A letter alone moves the cursor to that address in the block; LEFT
// back to its start.
TEST_F(LineMode, ALetterAloneMovesTheCursor) {
  Opened("N0010 X1 Y2 Z3\r\n");
  EXPECT_EQ(Key(KEY_RIGHT, "Y"), 0);
  EXPECT_EQ(B().cursorColumn, 9);
  EXPECT_EQ(Key(KEY_RIGHT, "Y"), 17);  // none behind the cursor
  EXPECT_EQ(Key(KEY_RIGHT, "Y"), 0);   // the message shown is taken back
  EXPECT_EQ(B().cursorColumn, 9);
  g_lmBlockOpen = 0;
  EXPECT_EQ(Key(KEY_LEFT), 0);
  EXPECT_EQ(B().cursorColumn, 0);
  EXPECT_TRUE(g_lmBlockOpen);
}

// The stored blocks take the rows the element has and no more; UP on the
// first held line reads the window further back.
TEST_F(LineMode, StoredBlocksFillTheRowsAndUpReadsBack) {
  std::string program;
  for (int i = 1; program.size() < 60000; ++i) program += Formatted("N%04d X%d\r\n", i, i);
  WriteFile(Path(), program);
  ed_SelectProgram("", "O1");
  B().targetPosition = i32(program.size() / 2);
  ASSERT_EQ(ed_LoadWindow(), 0);
  g_edNewProgram = 0;
  ASSERT_GT(B().windowStart, 0);
  Element low(40, 6, EDEF_LINE_MODE);
  low.bytes[EDE_Y] = 200;
  g_edFieldElement = low.bytes;
  B().cursor = Line(8);
  calls_.clear();
  EXPECT_EQ(ed_DrawLineModeWindow(), 0);
  std::vector<i32> above;
  for (const TracedCall& c : calls_)
    if (c.record == 105 && c.args[1] < 200) above.push_back(c.args[1]);
  EXPECT_EQ(above, (std::vector<i32>{182, 164, 146, 128, 110, 92}));
  const i32 start = B().windowStart;
  B().cursor = B().head;
  g_keyState = KEY_UP;
  EXPECT_EQ(ed_DrawLineModeWindow(), 0);
  EXPECT_EQ(g_keyState, 0);  // the key is taken
  EXPECT_LT(B().windowStart, start);
}

// ---- Held lines and the file they came from -------------------------------------------

std::string LongLineProgram() { return "N10 G0 X0 Y0\r\nN20 (" + std::string(200, 'A') + ")\r\nN30 G1 X5 F100\r\nN40 M30\r\n"; }

// A program the load cannot hold as it is (a line taken in two pieces) is
// shown read-only: editing keys are refused with the load's error, cursor
// keys work, and nothing of it is written, into it or into the program
// opened next. The error shows until the next good load.
TEST_F(Editor, AProgramLoadedInPiecesIsReadOnly) {
  const std::string other = "N5 G0 Z50\r\n";
  WriteFile(Path("O100"), LongLineProgram());
  WriteFile(Path("O102"), other);
  Element e(60, 8);
  u8 record[11] = {205};
  std::memcpy(record + 1, e.bytes, sizeof e.bytes);
  g_uiState[19] = 0;
  auto pass = [&record](u16 key, const char* typed) {
    std::strcpy(g_inputLine, typed);
    g_keyState = key;
    scr_OrderEditorElement(record);
    g_keyState = 0;
  };
  ed_SelectProgram("", "O100");
  pass(0, "");
  EXPECT_TRUE(MessageSet(3));  // a line over 179 characters
  EXPECT_STREQ(B().name, "O100");
  const std::vector<std::string> held = Held();
  ASSERT_EQ(held.size(), 6u);
  for (u16 key : {KEY_INS, KEY_ENTER, KEY_DEL}) {
    pass(key, "n11");
    EXPECT_EQ(Held(), held) << key;
  }
  EXPECT_EQ(B().readOnlyError, ED_ERR_LINE_TOO_LONG);
  pass(KEY_DOWN, "");
  EXPECT_EQ(B().cursor, Line(1));
  // The page opens another program, and opens it again when shown anew.
  ed_SelectProgram("", "O102");
  ed_SelectProgram("", "O102");
  pass(0, "");
  EXPECT_EQ(ReadFile(Path("O100")), LongLineProgram());
  EXPECT_EQ(ReadFile(Path("O102")), other);
  EXPECT_EQ(Held().front(), "N5 G0 Z50 |");
  EXPECT_EQ(ed_GetLatchedError(), 0);
  EXPECT_FALSE(MessageSet(3));
  pass(KEY_INS, "n6");
  EXPECT_EQ(Held().front(), "N6 G0 Z50 |");
}

// A save writes the lines nobody changed back byte for byte as read; the
// changed ones take the editor's layout, losing no byte of their text.
TEST_F(Editor, ASaveRewritesOnlyTheChangedLines) {
  g_lineFeedChar = char(0xB6);
  const std::string oe = "\xC3\xB6";  // UTF-8, its second byte the block end
  struct Case {
    const char* name;
    std::string program;
    u32 line;
    std::string text;
    std::string saved;
  } cases[] = {
      {"CR LF, no blanks", "N10 G1 X10\r\nN20 G1 Z-5\r\nN30 M30\r\n", 0, "N10 G1 X12 \xB6",
       "N10 G1 X12 \r\nN20 G1 Z-5\r\nN30 M30\r\n"},
      {"LF", "N10 G1 X10\nN20 G1 Z-5\n", 1, "N20 G1 Z-7 \xB6", "N10 G1 X10\nN20 G1 Z-7 \r\n"},
      {"last line without an end", "N10 G1 X5\r\n(H" + oe + "HE)", 0, "N10 G1 X6 \xB6", "N10 G1 X6 \r\n(H" + oe + "HE)"},
      {"changed last line without an end", "N10 G1 X5\r\n(H" + oe + "HE)", 1, "(H" + oe + "HO) ",
       "N10 G1 X5\r\n(H" + oe + "HO) \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_ResetForTest();
    ASSERT_EQ(ed_Init(), 1);
    ASSERT_EQ(Open(c.program), 0);
    B().cursor = Line(c.line);
    ASSERT_EQ(ed_PutLine(B().cursor, c.text.c_str()), 0);
    EXPECT_TRUE(B().flags & EDF_DIRTY);
    ASSERT_EQ(ed_SaveProgram(), 0);
    EXPECT_EQ(ReadFile(Path()), c.saved);
    EXPECT_EQ(B().tail->fileOffset, i32(c.saved.size()));  // the end, for a mark "to the end"
    // Saved once more, unchanged, it stays as it is.
    B().flags |= EDF_DIRTY;
    ASSERT_EQ(ed_SaveProgram(), 0);
    EXPECT_EQ(ReadFile(Path()), c.saved);
  }
}

// Enter splits a block at the cursor; a block-end byte inside its text (a
// character of a comment) is text, not the end of the block.
TEST_F(Editor, EnterSplitsBehindABlockEndByteInTheText) {
  g_lineFeedChar = char(0xB6);
  ASSERT_EQ(Open("N10 (H\xC3\xB6HE) X5 Y6\r\n"), 0);
  util_CopyCut(B().editLine, B().head->text, sizeof B().editLine - 1);
  B().cursorColumn = i32(std::string(B().editLine).find("Y6"));
  g_inputLine[0] = 0;
  EXPECT_EQ(ed_TakeInput(), 0);
  EXPECT_EQ(Held(), (std::vector<std::string>{"N10 (H\xC3\xB6HE) X5 \xB6", "Y6 \xB6", ""}));
}

// Enter on the block end of the last row shown opens the new block in view,
// the cursor on it, so nothing is typed blind.
TEST_F(Editor, EnterOnTheLastRowShownKeepsTheNewBlockInView) {
  std::string program;
  for (int i = 1; i <= 20; ++i) program += Formatted("N%d G1 X%d Y%d F500\r\n", i * 10, i, i);
  ASSERT_EQ(Open(program), 0);
  Element e(60, 5);
  g_edFieldElement = e.bytes;
  ed_DrawProgramWindow();
  ASSERT_EQ(B().lastVisible, Line(4));
  B().cursor = Line(4);
  util_CopyCut(B().editLine, B().cursor->text, sizeof B().editLine - 1);
  B().cursorColumn = i32(std::strlen(B().editLine)) - 1;
  g_inputLine[0] = 0;
  ASSERT_EQ(ed_TakeInput(), 0);
  ed_DrawProgramWindow();
  EXPECT_EQ(B().cursor, Line(5));
  EXPECT_EQ(B().lastVisible, B().cursor);
  EXPECT_EQ(B().firstVisible, Line(1));
}

// A merge of a program larger than the window puts every line in at the
// mark, in order, though the window is refilled meanwhile.
TEST_F(Editor, AMergeLargerThanTheWindowLosesNothing) {
  std::string merged;
  for (int i = 1; i <= 2000; ++i) merged += Formatted("N%d G1 X%d Y1 F100\r\n", i, i);
  WriteFile(Path("O600"), merged);
  ASSERT_EQ(Open("N10 G1 X10\r\nN20 G1 X15 F1000\r\nN30 M30\r\n"), 0);
  ASSERT_GT(i32(merged.size()), g_edLimitPercent * g_edMemSize / 100);
  B().markStartLine = Line(1);
  B().markStart = Line(1)->fileOffset;
  g_edCopyTargetNumber = 600;
  EXPECT_EQ(ed_MergeProgram(), 0);
  g_edCopyTargetNumber = 0;
  EXPECT_STREQ(B().cursor->text, "N20 G1 X15 F1000 |");  // behind the merged lines
  EXPECT_EQ(ReadFile(Path()), "N10 G1 X10\r\n" + merged + "N20 G1 X15 F1000 \r\nN30 M30\r\n");
}

// Delete on the block end of the line before the last one held joins the
// two blocks, though the deletion at the window end refills the window;
// nothing else in the file changes.
TEST_F(Editor, AJoinAtTheWindowEndLosesNothing) {
  std::string program;
  for (int i = 1; i <= 3000; ++i) program += Formatted("N%d G1 X%d.%03d F1000\r\n", i * 10, i % 1000, i % 777);
  ASSERT_EQ(Open(program), 0);
  ASSERT_FALSE(g_edEndOfFile);
  B().cursor = B().tail->previous;
  const size_t at = size_t(B().cursor->fileOffset), next = size_t(B().tail->fileOffset);
  const size_t end = program.find("\r\n", next) + 2;
  const std::string joined = program.substr(at, next - 2 - at) + " " + program.substr(next, end - 2 - next) + " ";
  util_CopyCut(B().editLine, B().cursor->text, sizeof B().editLine - 1);
  B().cursorColumn = i32(std::strlen(B().editLine)) - 1;
  g_inputLine[0] = 0;
  g_keyState = KEY_DEL;
  EXPECT_EQ(ed_DeleteWord(1), 0);
  g_keyState = 0;
  EXPECT_EQ(std::string(B().cursor->text), joined + "|");
  EXPECT_STREQ(B().editLine, B().cursor->text);
  EXPECT_EQ(B().cursorColumn, i32(next - 1 - at));  // where the block end was: on the joined block
  ASSERT_EQ(ed_SaveProgram(), 0);
  EXPECT_EQ(ReadFile(Path()), program.substr(0, at) + joined + "\r\n" + program.substr(end));
}

// A new program is saved by the first page without the editor, like any
// other, though the page that created it did not reopen it.
TEST_F(Editor, ANewProgramIsSavedWhenThePageIsLeft) {
  WriteFile(Path("O77"), "");
  g_edProgramEditorOpened = 0;
  g_edNumberNewProgram = 1;  // the open soft key has just created it
  ed_SelectProgram("", "O77");
  Element e(60, 8);
  g_keyState = 0;
  EXPECT_EQ(ed_RunEditorElement(e.bytes, 1), 0);
  std::strcpy(g_inputLine, "n10 g1 x10 y-5 f300");
  g_keyState = KEY_ENTER;
  EXPECT_EQ(ed_RunEditorElement(e.bytes, 0), 0);
  g_keyState = 0;
  g_editorElement = nullptr;
  scr_EndRefreshPass(1);
  EXPECT_EQ(ReadFile(Path("O77")), "N10 G1 X10 Y-5 F300 \r\n");
}

// The editor's soft keys: the command line is built from the function
// words while the marks are set at the cursor; the block functions then
// copy, cut or merge with the program typed into the line's tail, open the
// target, and clear the marks.
class EditorSoftkeys : public Editor {
 protected:
  void SetUp() override {
    Editor::SetUp();
    sk_ResetDispatcherForTest();
    savedAset_ = g_aset;
    g_aset = nullptr;  // no program sub-folder
    std::memcpy(savedWords_, g_functionWords, sizeof savedWords_);
    const char* words[16] = {"", "COPY", "CUT", "MERGE", "COPY PRG", "PROGRAM", "FROM", "UP TO HERE",
                             "TO THE END", "AT", "AT THE END", "NUMBER"};
    for (u32 i = 0; i < 16; ++i) util_CopyCut(g_functionWords[i], words[i] ? words[i] : "", 15);
    Ch().md.SetB(kmsd::B_progLetter, 'O');
    Ch().stateBits |= 0x02;
    g_edCopyTargetLine[0] = 0;
  }
  void TearDown() override {
    std::memcpy(g_functionWords, savedWords_, sizeof savedWords_);
    g_aset = savedAset_;
    g_edCopyTargetLine[0] = 0;
    g_edCopyTargetNumber = 0;
    Editor::TearDown();
  }
  void At(u32 line, i32 column) {
    B().cursor = Line(line);
    B().cursorColumn = column;
  }
  char savedWords_[16][16];
  AsetBlock* savedAset_ = nullptr;
};

TEST_F(EditorSoftkeys, AMarkedPartIsCopiedCutAndMerged) {
  ASSERT_EQ(Open("O0012 \r\nN10 G1 X5 \r\nN20 G1 Y6 \r\nN30 M30 \r\n", "O12"), 0);
  // The program word takes no mark.
  At(0, 0);
  EXPECT_EQ(sk_FunctionWord(6, 10), 0);
  EXPECT_EQ(g_inputError, 51);
  EXPECT_EQ(B().markStartLine, nullptr);
  // COPY FROM (at G1 X5) UP TO HERE (behind Y6 and its blank), NUMBER 0008.
  g_inputError = 0;
  EXPECT_EQ(sk_FunctionWord(1, 10), 10);
  At(1, 4);
  EXPECT_EQ(sk_FunctionWord(6, 10), 0);  // no end yet
  At(2, 7);
  EXPECT_EQ(sk_FunctionWord(7, 10), 10);
  EXPECT_STREQ(g_edCopyTargetLine, "COPY FROM UP TO HERE NUMBER 0000");
  EXPECT_TRUE(g_edMarkMode);
  g_edCopyTargetNumber = 8;
  util_RingClear(g_cmdQueue);
  g_saveRequest = 0;
  EXPECT_EQ(sk_EditBlock(4, 10), 10);
  EXPECT_EQ(ReadFile(Path("O8")), "O0008 G1 X5 \r\nN20 G1 Y6 ");
  EXPECT_STREQ(B().name, "O8");  // the copy is opened and selected
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O8");
  EXPECT_EQ(g_saveRequest, 1);
  u8 posted[64];
  const u16 n = util_RingGet(g_cmdQueue, posted);
  ASSERT_GE(n, 9u);
  EXPECT_EQ(plat::GetU16(posted + 1), CMD_SELECT_PROGRAM);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(posted + 7), n - 7), "O8");
  EXPECT_FALSE(g_edMarkMode);
  EXPECT_EQ(B().markStartLine, nullptr);
  // Back in O12: cut N20 whole into O9; a target that exists is refused.
  ed_SelectProgram("", "O12");
  ASSERT_EQ(ed_LoadWindow(), 0);
  At(2, 0);
  EXPECT_EQ(sk_EditBlock(0, 10), 10);
  At(2, 10);  // on the block end: the line end goes with the mark
  EXPECT_EQ(sk_EditBlock(1, 10), 10);
  g_edCopyTargetNumber = 8;
  EXPECT_EQ(sk_EditBlock(5, 10), 10);
  EXPECT_EQ(g_inputError, 52);  // the cut failed: nothing was cut
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 \r\nN10 G1 X5 \r\nN20 G1 Y6 \r\nN30 M30 \r\n");
  ed_SelectProgram("", "O12");
  ASSERT_EQ(ed_LoadWindow(), 0);
  g_inputError = 0;
  At(2, 0);
  EXPECT_EQ(sk_EditBlock(0, 10), 10);
  At(2, 10);
  EXPECT_EQ(sk_EditBlock(1, 10), 10);
  g_edCopyTargetNumber = 9;
  EXPECT_EQ(sk_EditBlock(5, 10), 10);
  EXPECT_EQ(g_inputError, 0);
  EXPECT_EQ(ReadFile(Path("O9")), "O0009 N20 G1 Y6 \r\n");
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 \r\nN10 G1 X5 \r\nN30 M30 \r\n");
  // Merge O9 in front of N30; without a mark the merge is refused.
  ed_SelectProgram("", "O12");
  ASSERT_EQ(ed_LoadWindow(), 0);
  EXPECT_EQ(sk_EditBlock(6, 10), 10);
  EXPECT_EQ(g_inputError, 51);
  g_inputError = 0;
  At(2, 0);
  EXPECT_EQ(sk_FunctionWord(3, 10), 10);
  EXPECT_EQ(sk_FunctionWord(9, 10), 10);
  EXPECT_STREQ(g_edCopyTargetLine, "MERGE AT NUMBER 0000");
  g_edCopyTargetNumber = 9;
  EXPECT_EQ(sk_EditBlock(6, 10), 10);
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 \r\nN10 G1 X5 \r\nN20 G1 Y6 \r\nN30 M30 \r\n");
  EXPECT_STREQ(B().name, "O12");
  // A soft key of another menu (not F1 or F12) empties the line.
  g_keyState = 0;
  EXPECT_EQ(sk_FunctionWord(0, 10), 10);
  EXPECT_STREQ(g_edCopyTargetLine, "");
}

// A program moved to another number: the copy opened, the former left
// holding its program word only; the next block number proposed.
TEST_F(EditorSoftkeys, AProgramMovedAndTheNextNumberProposed) {
  ASSERT_EQ(Open("O0012 \r\nN10 G1 X5 \r\n", "O12"), 0);
  g_edCopyTargetNumber = 12;
  EXPECT_EQ(sk_EditBlock(8, 10), 10);
  EXPECT_EQ(g_inputError, 51);  // not onto itself
  g_inputError = 0;
  g_edCopyTargetNumber = 13;
  EXPECT_EQ(sk_EditBlock(8, 10), 10);
  EXPECT_EQ(g_inputError, 0);
  EXPECT_EQ(ReadFile(Path("O13")), "O0013 \r\nN10 G1 X5 \r\n");
  EXPECT_EQ(ReadFile(Path("O12")), "O0012 ");
  EXPECT_STREQ(B().name, "O13");
  // The cursor to the start and the search, also from another buffer.
  B().cursor = Line(1);
  g_curEditBuffer = &g_edMdiBuffer;
  EXPECT_EQ(sk_EditorTop(1, 4), 4);
  EXPECT_EQ(B().cursor, B().head);
  g_curEditBuffer = &g_edMdiBuffer;
  std::strcpy(g_inputLine, "x5");
  EXPECT_EQ(sk_EditorSearch(1, 4), 4);
  EXPECT_EQ(B().cursor, Line(1));
  std::strcpy(g_inputLine, "z9");
  EXPECT_EQ(sk_EditorSearch(1, 4), 4);
  EXPECT_EQ(g_inputError, 13);  // not found
  B().lastBlockNumber = 25;
  EXPECT_EQ(sk_NextBlockNumber(10, 3), 0);
  EXPECT_STREQ(g_edPendingLines[0], "N0030");
  EXPECT_EQ(sk_NextBlockNumber(0, 3), 0);  // no step, no number
  EXPECT_EQ(B().lastBlockNumber, 30);
}

// A mark that ends on a block end takes the line's end as the file has it;
// one that ends on a word takes the blank behind it, never a piece of the
// line end.
TEST_F(EditorSoftkeys, AMarkEndsWhereTheFileLineEnds) {
  struct Case {
    const char* name;
    std::string program;
    i32 endColumn;
    std::string copied;
    std::string afterCut;
  } cases[] = {
      {"LF, on the block end", "O0050 \nN20 G1 X40 F800\nN30 G91 Y20\n", 16, "N20 G1 X40 F800\n", "O0050 \nN30 G91 Y20\n"},
      {"CR LF, on the block end", "O0050 \r\nN20 G1 X40 F800\r\nN30 G91 Y20\r\n", 16, "N20 G1 X40 F800\r\n",
       "O0050 \r\nN30 G91 Y20\r\n"},
      {"blank and CR LF, on the block end", "O0050 \r\nN20 G1 X40 F800 \r\nN30 M30 \r\n", 16, "N20 G1 X40 F800 \r\n",
       "O0050 \r\nN30 M30 \r\n"},
      {"CR LF, on the last word", "O0050 \r\nN20 G1 X40 F800\r\nN30 G91 Y20\r\n", 11, "N20 G1 X40 F800", ""},
      {"blank and CR LF, on the last word", "O0050 \r\nN20 G1 X40 F800 \r\nN30 M30 \r\n", 11, "N20 G1 X40 F800 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (u16 target : {51, 52}) {
      const bool cut = target == 52;
      if (cut && c.afterCut.empty()) continue;
      ASSERT_EQ(Open(c.program, "O50"), 0);
      At(1, 0);
      ASSERT_EQ(sk_EditBlock(0, 10), 10);
      At(1, c.endColumn);
      ASSERT_EQ(sk_EditBlock(1, 10), 10);
      g_edCopyTargetNumber = target;
      g_inputError = 0;
      EXPECT_EQ(sk_EditBlock(cut ? 5 : 4, 10), 10);
      EXPECT_EQ(g_inputError, 0);
      ASSERT_EQ(ed_LoadWindow(), 0);  // the page shows the target opened
      EXPECT_EQ(ReadFile(Path(cut ? "O52" : "O51")), (cut ? "O0052 " : "O0051 ") + c.copied);
      if (cut) {
        EXPECT_EQ(ReadFile(Path("O50")), c.afterCut);
      }
      fs::remove(Path("O51"));
      fs::remove(Path("O52"));
    }
  }
}

// MERGE takes whole lines only: a program with a line longer than the
// editor holds is refused before anything is merged. After a merge the
// input line is empty, and reopening the edited program, whose name is no
// program number, shows no refusal.
TEST_F(EditorSoftkeys, AMergeTakesWholeLinesOnly) {
  const std::string program = "N10 G1 X5\r\nN20 M30\r\n";
  ASSERT_EQ(Open(program, "DEMO1"), 0);
  WriteFile(Path("O9"), "N10 G1 X1\r\nN20 (" + std::string(200, 'A') + ")\r\n");
  WriteFile(Path("O8"), "G0 Z1\r\n");
  struct Case {
    u16 number;
    u8 input;
    std::string saved;
  } cases[] = {{9, 11, program}, {8, 0, "N10 G1 X5\r\nG0 Z1\r\nN20 M30 \r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    At(1, 0);
    ASSERT_EQ(sk_EditBlock(0, 10), 10);
    g_edCopyTargetNumber = c.number;
    g_inputError = 0;
    EXPECT_EQ(sk_EditBlock(6, 10), 10);
    EXPECT_EQ(g_inputError, c.input);
    EXPECT_EQ(ReadFile(Path("DEMO1")), c.saved);
    EXPECT_STREQ(g_inputLine, "");
    EXPECT_STREQ(B().name, "DEMO1");
  }
}

}  // namespace
