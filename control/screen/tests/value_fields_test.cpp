// The value fields of the pages, checked through the texts they hand to
// the drawing layer.
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/shell/byte_ring.h"
#include "control/shell/app_globals.h"
#include "control/screen/field_change_bits.h"
#include "control/operator/keys.h"
#include "control/link/link_seams.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/transfer/transfer_seams.h"
#include "control/transfer/data_io.h"
#include "control/transfer/data_transfer.h"
#include "control/transfer/dnc.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "screen_test_env.h"

namespace {

using Record = std::vector<u8>;

// Little-endian words in a record.
void W(Record& r, i32 v) {
  // Low byte first, matching the word layout the field records are read in.
  r.push_back(u8(v));
  r.push_back(u8(v >> 8));
}

// Channel 0 gets axes X, Y and Z under the axis mask 0x07, with a letter of 255 ending the list.
// State bit 0x02 is the state the tests treat as reset, and each draw is a full pass unless a test
// clears g_uiState[19].
class ValueFields : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    MakeWindow(640, 480);
    chn_ResetForTests();
    app_BuildChannelVariables();
    alm_ResetForTest();
    scr_ResetValueFieldsForTest();
    scr_ResetFieldListForTest();
    scr_ResetEditFieldsForTest();
    Ch().md.SetB(kmsd::B_axisMask, 0x07);
    for (u32 a = 0; a < 3; ++a) Ch().md.SetB(kmsd::B_axisLetters + a, u8('X' + a));
    Ch().md.SetB(kmsd::B_axisLetters + 3, 255);
    Ch().stateBits = 0x02;
    g_uiState[19] = 1;  // full pass
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    g_uiState[19] = 0;
    DrawingTest::TearDown();
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  // The texts drawn by one field record.
  std::vector<std::string> Draw(void (*handler)(const u8*), const Record& r) {
    // scr_UpdatePassState runs before the handler so that changes a test made to the pass state
    // take effect. Only text calls, record 105, are collected.
    calls_.clear();
    scr_UpdatePassState();
    handler(r.data());
    std::vector<std::string> out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back(c.text);
    return out;
  }
  static Record AxisRecord(u8 op, u8 sel, u16 format) {
    // The layout is op, sel, a zero byte, the format word, then x 50 and y 120.
    Record r = {op, sel, 0x00};
    W(r, format);
    W(r, 50);
    W(r, 120);
    return r;
  }
  // Program lines chained as the reader links them.
  static std::vector<ProgramLine*> ChainLines(std::initializer_list<const char*> texts) {
    // Lines are linked through next and previous; the caller frees each one with prg_FreeLine.
    std::vector<ProgramLine*> lines;
    for (const char* text : texts) {
      ProgramLine* line = prg_NewLine(0, text, u32(std::strlen(text)));
      if (!lines.empty()) lines.back()->next = line, line->previous = lines.back();
      lines.push_back(line);
    }
    return lines;
  }
  // A program block window at 12/300 with its marker '>'.
  static Record BlockWindow(u8 width, u8 rows, u8 flags) {
    // After 204 and 0x0F come x 12, y 300, width, rows, flags, 18 and the marker. The y values
    // 300, 318 and 336 seen later step by that 18.
    Record r = {204, 0x0F};
    W(r, 12);
    W(r, 300);
    for (u8 b : {width, rows, flags, u8(18), u8('>')}) r.push_back(b);
    return r;
  }
  static Record Layout7(u8 op, u8 a, u8 b) {
    // A seven-byte record: op, two selector bytes, then x 100 and y 100.
    Record r = {op, a, b};
    W(r, 100);
    W(r, 100);
    return r;
  }
  std::vector<TracedCall> calls_;
};

using Texts = std::vector<std::string>;

TEST_F(ValueFields, AxisValuesOfPresentAxesOnly) {
  // Positions count 10000 per millimetre, so 150000 shows as 15.000 and -52500 as -5.250.
  Ch().workPosition[0] = 150000;   // 15 mm
  Ch().machinePosition[1] = -52500;
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)), Texts{"   15.000"});
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(0, 1, 0x0943)), Texts{"   -5.250"});
  // Selector 3 names a fourth axis, which the axis mask 0x07 excludes, so nothing is drawn.
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 3, 0x0943)).empty());  // no fourth axis
  // Shown only in automatic mode.
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0x80, 0x0943)), Texts{""});
  Ch().stateBits = 0x80;
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0x80, 0x0943)), Texts{"   15.000"});
}

TEST_F(ValueFields, IncrementalPassDrawsChangedValuesOnly) {
  g_uiState[19] = 0;
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)).empty());
  // Update bit 72 is word 72 / 16 = 4, bit 72 % 16 = 8.
  Ch().updateBits[72 / 16] |= 1 << (72 % 16);  // work position of axis 0
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)), Texts{"    0.000"});
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 1, 0x0943)).empty());
}

TEST_F(ValueFields, MotionAndReferenceMarks) {
  EXPECT_EQ(Draw(scr_DrawAxisMotion, Layout7(15, 0x05, 0)), Texts{" "});
  // Bit 0x02 is axis Y, so selector 0x05 shows its letter; selector 0x01 shows the '<' mark.
  Ch().movingMinusAxes = 0x02;
  EXPECT_EQ(Draw(scr_DrawAxisMotion, Layout7(15, 0x05, 0)), Texts{"Y"});
  EXPECT_EQ(Draw(scr_DrawAxisMotion, Layout7(15, 0x01, 0)), Texts{"<"});
  Record ref = {34, 0x00};
  W(ref, 10);
  W(ref, 10);
  EXPECT_EQ(Draw(scr_DrawReferencedAxis, ref), Texts{" "});
  Ch().statusFlags = 0x02;
  EXPECT_EQ(Draw(scr_DrawReferencedAxis, ref), Texts{"Y"});
}

TEST_F(ValueFields, OffsetNamesAndOverrides) {
  EXPECT_EQ(Draw(scr_DrawOffsetName, Layout7(186, 3, 0)), Texts{"(G56)"});
  EXPECT_EQ(Draw(scr_DrawOffsetName, Layout7(186, 0, 0)), Texts{"(EXT)"});
  // Overrides are held in tenths of a percent: 1234 shows "123%" and 950 shows " 95%",
  // right-aligned in four columns.
  for (auto [value, text] : {std::pair<u16, const char*>{1234, "123%"}, {950, " 95%"}, {1000, "100%"}}) {
    Ch().feedOverride = value;
    EXPECT_EQ(Draw(scr_DrawOverride, Layout7(7, 4, 0)), Texts{text});
  }
}

TEST_F(ValueFields, StateNameFollowsTheChannel) {
  std::strcpy(g_stateWords[0], "RESET");
  std::strcpy(g_stateWords[1], "STOPPED");
  std::strcpy(g_stateWords[2], "RUNNING");
  // 0x02 picks the reset word, 0x01 the running word and 0x09 the stopped word, each padded to
  // eight columns.
  for (auto [bits, text] : {std::pair<u8, const char*>{0x02, "RESET   "}, {0x01, "RUNNING "}, {0x09, "STOPPED "}}) {
    Ch().stateBits = bits;
    EXPECT_EQ(Draw(scr_DrawStateName, Layout7(31, 8, 0)), Texts{text}) << int(bits);
  }
}

TEST_F(ValueFields, ProgramNumbersAndLevels) {
  Ch().statusFlags = 0x10;
  std::strcpy(Ch().programStack.levels[0].name, "O12");
  Ch().programStack.depth = 1;
  std::strcpy(Ch().programStack.levels[1].name, "L7");
  // Selector 32 picks the deepest open level and shows its letter followed by four digits, so "L7"
  // becomes "L0007".
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 32, 0)), Texts{"L0007"});  // deepest level
  Ch().programStack.depth = 0;
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 32, 0)), Texts{"O0012"});
  // Selector 3 is a level above depth 0, so five blanks are drawn.
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 3, 0)), Texts{"     "});  // level not open
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 0, 0)), Texts{"O12     "});
  Ch().statusFlags = 0;
  // Without status flag 0x10 the name field is drawn as eight blanks.
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 0, 0)), Texts{"        "});
  // The block number of level 0.
  Ch().statusFlags = 0x10;
  Ch().programStack.levels[0].blockNumber = 20;
  Record block = {17, 0, 0};
  W(block, 470);
  W(block, 180);
  // Format 0x0050 and letter 'N' render block number 20 as "N   20".
  W(block, 0x0050);
  block.push_back('N');
  EXPECT_EQ(Draw(scr_DrawLevelBlockNumber, block), Texts{"N   20"});
}

TEST_F(ValueFields, MessageLineShowsTheFirstAlarmAndTheMoreMark) {
  Ch().alarms.count = 2;
  std::strcpy(Ch().alarms.texts[0], "FIRST ALARM");
  std::strcpy(Ch().alarms.texts[1], "SECOND");
  g_logicalColors[8] = 0x0C;
  const Texts line = Draw(scr_DrawMessageLine, Layout7(209, 20, 0x10));
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].substr(0, 11), "FIRST ALARM");
  // The colour argument comes from logical colour 8, which was set to 0x0C.
  EXPECT_EQ(calls_.back().args[3], 0x0C);  // logical colour 8
  g_moreAlarmsChar = '+';
  Record more = {210, 0};
  W(more, 10);
  W(more, 10);
  EXPECT_EQ(Draw(scr_DrawMoreMark, more), Texts{"+"});
  Ch().alarms.count = 0;
  // With no alarms the line is drawn as 20 blanks, the width from the record.
  EXPECT_EQ(Draw(scr_DrawMessageLine, Layout7(209, 20, 0x10)), Texts{std::string(20, ' ')});
  EXPECT_EQ(Draw(scr_DrawMoreMark, more), Texts{" "});
}

TEST_F(ValueFields, StatusTextChoosesItsWording) {
  // A backslash separates the two wordings, and either one is padded to the longer, three columns.
  Record r = {214, 150, 0};
  W(r, 10);
  W(r, 10);
  for (char c : std::string("OFF\\ON")) r.push_back(u8(c));
  r.push_back(0);
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{"ON "});  // DNC status bit clear
  g_dnc.status = DNC_STATUS_READY | DNC_STATUS_MODE_ON;
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{"OFF"});
  // Between full passes the field follows the DNC update bit.
  g_uiState[19] = 0;
  scr_ClearScreenUpdate(SCRUPD_MESSAGES | SCRUPD_DNC);
  g_dnc.status = DNC_STATUS_READY;
  // In an incremental pass without SCRUPD_DNC nothing is drawn, even though the DNC status
  // changed.
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{});
  g_screenUpdate |= SCRUPD_DNC;
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{"ON "});
  g_uiState[19] = 1;
  g_dnc.status = 0;
  // A single wording is shown when the channel has an alarm and drawn as blanks of its width when
  // it has none.
  Record alarm = {217, 49, 0};
  W(alarm, 10);
  W(alarm, 10);
  for (char c : std::string("ALARM")) alarm.push_back(u8(c));
  alarm.push_back(0);
  EXPECT_EQ(Draw(scr_DrawStatusText, alarm), Texts{"     "});
  Ch().alarms.count = 1;
  EXPECT_EQ(Draw(scr_DrawStatusText, alarm), Texts{"ALARM"});
}

TEST_F(ValueFields, RunningProgramIsNeverDeselected) {
  Ch().statusFlags = 0x10;
  // Status flag 0x10 with state 0x01 is the running program that scr_DeselectProgram has to leave
  // selected.
  Ch().stateBits = 0x01;
  std::strcpy(Ch().sd.selectedProgram(), "DEMO1");
  scr_DeselectProgram();
  EXPECT_STREQ(Ch().sd.selectedProgram(), "DEMO1");
}

TEST_F(ValueFields, DiameterAxesShowDiametersWithTheDisplayOption) {
  Ch().workPosition[0] = 150000;  // 15 mm radius
  // Axis 0 is the only diameter axis. Option 0x0001 doubles its work position for op 1, giving
  // 30.000, while options 0 and 0x0002 show the radius.
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  struct Case {
    u16 options;
    u8 op;
    const char* text;
  };
  for (const Case& c : {Case{0x0000, 1, "   15.000"}, Case{0x0001, 1, "   30.000"}, Case{0x0002, 1, "   15.000"}}) {
    Ch().md.SetW(kmsd::W_diameterWordBits, c.options);
    EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(c.op, 0, 0x0943)), Texts{c.text}) << c.options;
  }
  // Axis 1 is no diameter axis.
  Ch().workPosition[1] = 150000;
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 1, 0x0943)), Texts{"   15.000"});
}

TEST_F(ValueFields, ActualSpeedOfADialectWithoutG95) {
  // Each case draws once with G95 unavailable (index 255) and compares the text with a draw that
  // has G95 at index 0 and actualSpeed set to the expected value. The spindle field must therefore
  // derive the same internal speed itself.
  Ch().md.SetB(kmsd::B_groupOfG2 + 5, 2);
  Ch().programmedSpeed[0] = 20000;
  Ch().md.SetW(kmsd::W_unitFlags, UNIT_SPINDLE_SPEED);
  Ch().manualSpeed[0] = 7000;
  Ch().spindleOverride = 500;
  struct Case {
    u8 direction;
    u16 plc;
    u8 state;
    i32 expected;  // internal speed
  };
  // The override of 500 is 50%. Direction 3 gives 20000 × 50% = 10000, direction 4 gives the
  // negative, and direction 5 or a missing PLC bit 0x4 gives 0. State 0x42 uses the manual speed
  // instead: 7000 × 50% = 3500.
  for (const Case& c : {Case{3, 0x4, 0x02, 10000}, Case{4, 0x4, 0x02, -10000}, Case{5, 0x4, 0x02, 0},
                        Case{3, 0x0, 0x02, 0}, Case{3, 0x4, 0x42, 3500}}) {
    Ch().activeG2[2] = c.direction;
    Ch().plcSignals[0] = c.plc;
    Ch().stateBits = c.state;
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 95, 255);
    const Texts without = Draw(scr_DrawSpindle, AxisRecord(12, 0, 0x0070));
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 95, 0);
    Ch().actualSpeed = c.expected;
    EXPECT_EQ(without, Draw(scr_DrawSpindle, AxisRecord(12, 0, 0x0070))) << int(c.direction) << " " << c.expected;
  }
  Ch().actualSpeed = 0;
  Ch().md.SetB(kmsd::B_gIndexOfNumber + 95, 0);
  // A check that actualSpeed itself changes the spindle text, so the comparisons above are not
  // trivially equal.
  const Texts zero = Draw(scr_DrawSpindle, AxisRecord(12, 0, 0x0070));
  Ch().actualSpeed = 10000;
  EXPECT_NE(zero, Draw(scr_DrawSpindle, AxisRecord(12, 0, 0x0070)));
}

// A level that is not open is a blank field; an open level without a name
// shows the program letter and "   0".
// The program block window over the reader's lines: list mode with the
// current line marked and long lines cut at blanks, the empty window of the
// reset state, block mode's blank first row before a first line.
TEST_F(ValueFields, ProgramBlockWindowShowsTheLinesAroundTheCurrentOne) {
  // The line feed character is drawn at the end of each program line.
  g_lineFeedChar = '|';
  std::vector<ProgramLine*> lines = ChainLines({"N10 G0 X10", "N20 G1 X15 F1000", "N30 M30"});
  auto window = BlockWindow;
  // The handler takes the record without its op byte.
  auto blocks = [](const u8* r) { scr_DrawProgramBlocks(r + 1); };
  auto padded = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };
  Ch().statusFlags = 0x10;
  Ch().stateBits = 0x01;
  Ch().reader.currentLine = lines[1];
  // The current line carries the '>' marker, the other lines a blank, and the unused fourth row is
  // all blanks.
  EXPECT_EQ(Draw(blocks, window(20, 4, 0)), (Texts{padded(" N10 G0 X10 |", 20), padded(">N20 G1 X15 F1000 |", 20),
                                                  padded(" N30 M30 |", 20), padded("", 20)}));
  // Cut at the last blank that fits; the marker stays on the first row.
  EXPECT_EQ(Draw(blocks, window(13, 4, 0)), (Texts{" N10 G0 X10 |", ">N20 G1 X15  ", " F1000 |     ", " N30 M30 |   "}));
  // Family 2+8: the current line's first row inverse (in logical colour 6,
  // here 0) instead of the marker.
  g_controlFlags = 0x0A;
  calls_.clear();
  blocks(window(20, 2, 0).data());
  std::vector<std::pair<std::string, i32>> drawn;
  i32 attr = 0;
  // Each text is paired with the attribute of the last record-107 call before it.
  for (const TracedCall& c : calls_) {
    if (c.record == 107) attr = c.args[0];
    if (c.record == 105) drawn.push_back({c.text, attr});
  }
  EXPECT_EQ(drawn, (std::vector<std::pair<std::string, i32>>{
                       {padded(" N10 G0 X10 |", 20), 0x0F}, {padded("", 20), 0x00}, {padded(" N20 G1 X15 F1000 |", 20), 0x80}}));
  g_controlFlags = 0;
  // The reset state empties a window with flag 0x01; no program, any list.
  Ch().stateBits = 0x02;
  // Selector 0x0F is the same in every window record, so only the flags, state and program vary
  // between these cases.
  EXPECT_EQ(Draw(blocks, window(6, 2, 0x01)), (Texts{"      ", "      "}));
  Ch().stateBits = 0x01;
  Ch().statusFlags = 0;
  EXPECT_EQ(Draw(blocks, window(6, 2, 0)), (Texts{"      ", "      "}));
  EXPECT_EQ(Draw(blocks, window(6, 2, 0x02)), Texts{});  // block mode leaves it alone
  // Block mode on the first line: a blank band, then the line inverse.
  Ch().statusFlags = 0x10;
  Ch().reader.currentLine = lines[0];
  calls_.clear();
  blocks(window(12, 3, 0x02).data());
  Texts bands;
  // Block mode draws its rows as record-120 bands rather than record-105 texts.
  for (const TracedCall& c : calls_)
    if (c.record == 120) bands.push_back(c.text);
  EXPECT_EQ(bands, (Texts{padded("", 12), padded("N10 G0 X10", 12), padded("N20 G1 X15", 12)}));
  Ch().reader.currentLine = nullptr;
  for (ProgramLine* line : lines) prg_FreeLine(line);
  g_lineFeedChar = 0;
}

// Marked lines (0xE0 and a mark character before the text): a previous line
// marked '0' is not shown first, a marked line after the current one ends the
// program text; the current line is drawn in logical colour 6. Block mode's
// 4-row window cuts a long current line into indented continuation rows and
// moves a skip mark to column 5.
TEST_F(ValueFields, ProgramBlockWindowMarksAndContinuationRows) {
  g_lineFeedChar = '|';
  g_logicalColors[6] = 0x0E;
  // The strings are split after "\xE0" so that the following digit is not read as part of the hex
  // escape.
  std::vector<ProgramLine*> lines = ChainLines({"\xE0" "0N10 G0 X10", "N20 G1 X15 F1000", "\xE0" "5N30 M30"});
  auto window = BlockWindow;
  auto blocks = [](const u8* r) { scr_DrawProgramBlocks(r + 1); };
  Ch().statusFlags = 0x10;
  Ch().stateBits = 0x01;
  Ch().reader.currentLine = lines[1];
  // Only the current line appears. The previous line is marked '0' and the next line is marked, so
  // the remaining rows are blank.
  EXPECT_EQ(Draw(blocks, window(20, 3, 0)),
            (Texts{">N20 G1 X15 F1000 | ", "                    ", "                    "}));
  std::vector<i32> colours, ys;
  for (const TracedCall& c : calls_) {
    if (c.record != 105) continue;
    colours.push_back(c.args[3]);
    ys.push_back(c.args[1]);
  }
  // The current line is drawn in logical colour 6, set to 0x0E, and the blank rows in 0x0F.
  EXPECT_EQ(colours, (std::vector<i32>{0x0E, 0x0F, 0x0F}));
  EXPECT_EQ(ys, (std::vector<i32>{300, 318, 336}));

  ProgramLine* skipped = prg_NewLine(0, "/N20 G1 X15 F1000Y20", 20);
  skipped->next = lines[2];  // not shown: a 4-row window shows the current line alone
  Ch().reader.currentLine = skipped;
  EXPECT_EQ(Draw(blocks, window(12, 4, 0x02)),
            (Texts{"20 G1/ X15  ", "      F100  ", "      0Y20  "}));  // a word longer than the row: cut hard
  Ch().reader.currentLine = nullptr;
  prg_FreeLine(skipped);
  for (ProgramLine* line : lines) prg_FreeLine(line);
  g_lineFeedChar = 0;
}

TEST_F(ValueFields, ProgramLevelsThatAreNotOpenStayBlank) {
  Ch().statusFlags = 0x10;
  std::strcpy(Ch().programStack.levels[0].name, "O12");
  struct Case {
    u8 letter, depth, sel;
    const char* shown;
  } cases[] = {
      {'O', 1, 3, "     "}, {'O', 1, 2, "     "}, {'O', 1, 1, "O   0"}, {'P', 2, 2, "P   0"}, {255, 1, 1, "O   0"},
  };
  for (const Case& c : cases) {
    Ch().md.SetB(kmsd::B_progLetter, c.letter);
    Ch().programStack.depth = c.depth;
    EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, c.sel, 0)), Texts{c.shown}) << int(c.sel) << int(c.depth);
  }
}

// Adds input, editor, transfer, page refresh and mask state to ValueFields. g_aset is swapped for
// a fresh block and the screen header is saved, and TearDown restores both.
class InputFields : public ValueFields {
 protected:
  void SetUp() override {
    ValueFields::SetUp();
    scr_ResetPageRefreshForTest();
    scr_ResetMaskForTest();
    dio_ResetTransferForTest();
    g_inputLine[0] = g_inputAddress[0] = g_inputGuidance[0] = 0;
    g_inputError = 0;
    // Tests check that a field which took the input value puts it back to 9e17.
    g_inputValue = 9e17;
    g_keyState = 0;
    g_controlFlags = 0;
    g_fieldCounter = 0;
    g_cursorField = 0;
    ed_ResetForTest();
    g_edTookKey = 0;
    g_edMarkMode = 0;
    g_edCopyTargetLine[0] = 0;
    g_edNewProgram = 0;
    g_fullRedraw = 0;
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    g_selectedProgramName[0] = 0;
    util_RingClear(g_cmdQueue);
    std::memcpy(savedHeader_, g_fixedScreenHeader, sizeof savedHeader_);
    savedAset_ = g_aset;
    aset_ = std::make_unique<AsetBlock>();
    g_aset = aset_.get();
  }
  void TearDown() override {
    g_aset = savedAset_;
    std::memcpy(g_fixedScreenHeader, savedHeader_, sizeof savedHeader_);
    g_switchToAlarmPage = 0;
    g_view3dWindowOpen = 0;
    g_displayArea = 0;
    g_controlFlags = 0;
    g_keyState = 0;
    dio_ResetTransferForTest();
    ed_ResetForTest();
    scr_ClearBlinkFields();
    ValueFields::TearDown();
  }
  // The editor's cursor line holds `text`.
  static void EditorLine(const char* text) {
    // The cursor is reset to the head after the line is put, so the number fields read the first
    // line.
    ed_SetMemoryLimits(65535);
    g_curEditBuffer = &g_edProgramBuffer;
    ASSERT_EQ(ed_PutLine(g_edProgramBuffer.cursor, text), 0);
    g_edProgramBuffer.cursor = g_edProgramBuffer.head;
  }
  // The internal commands posted so far: code and data.
  static std::vector<std::pair<u16, std::string>> Posted() {
    // util_RingGet returns an entry's length, 0 once the ring is empty. The command code is the
    // u16 at offset 1 and the data runs from offset 3 to that length; e must hold the longest
    // entry.
    std::vector<std::pair<u16, std::string>> out;
    u8 e[300];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;)
      out.push_back({plat::GetU16(e + 1), std::string(reinterpret_cast<char*>(e + 3), n - 3)});
    return out;
  }
  // The text is appended with its terminating zero, as the status records expect.
  static Record WithText(Record r, const char* text) {
    for (const char* c = text; *c; ++c) r.push_back(u8(*c));
    r.push_back(0);
    return r;
  }
  std::vector<TracedCall> Calls(u8 code) const {
    std::vector<TracedCall> out;
    for (const TracedCall& c : calls_)
      if (c.record == code) out.push_back(c);
    return out;
  }
  std::unique_ptr<AsetBlock> aset_;
  AsetBlock* savedAset_ = nullptr;
  u8 savedHeader_[kFixedScreenHeaderSize];
};

TEST_F(InputFields, MessageStatusesInverseAndBlinkOnFamily28) {
  g_controlFlags = 0x0A;
  Record alarm = WithText({217, 49, 0x01, 10, 0, 20, 0}, "ALARM");
  Ch().alarms.count = 1;
  EXPECT_EQ(Draw(scr_DrawStatusText, alarm), Texts{"ALARM"});
  // The record's attribute byte 0x01 with the inverse bit 0x80 gives 0x81.
  EXPECT_EQ(Calls(107).front().args[0], 0x81);  // inverse
  ASSERT_NE(g_labelBlinkSlot[3], -1);
  EXPECT_STREQ(g_blinkFields[g_labelBlinkSlot[3]].text, "ALARM");
  Ch().alarms.count = 0;
  g_opMessagePending = 0;
  EXPECT_EQ(Draw(scr_DrawStatusText, alarm), Texts{"     "});
  EXPECT_EQ(Calls(107).front().args[0], 0x01);
  EXPECT_EQ(g_labelBlinkSlot[3], -1);
  // Other families neither invert nor blink.
  g_controlFlags = 0x02;
  Ch().alarms.count = 1;
  Draw(scr_DrawStatusText, alarm);
  EXPECT_EQ(Calls(107).front().args[0], 0x01);
  EXPECT_EQ(g_labelBlinkSlot[3], -1);
}

TEST_F(InputFields, TransferStatusTextsFollowTheDirection) {
  const Record r = WithText({218, 201, 0, 10, 0, 20, 0}, "READ\\WRITE");
  const Record word = WithText({217, 201, 0, 10, 0, 20, 0}, "READ\\WRITE");
  struct Case {
    i32 active, input;
    const char* shown;
  };
  for (const Case& c : {Case{0, 0, ""}, Case{1, 1, "READ"}, Case{1, 0, "WRITE"}}) {
    // Inactive shows the empty wording, active input shows READ and active output shows WRITE.
    g_dioFlags = u8((c.active ? DIO_ACTIVE : 0) | (c.input ? DIO_INPUT : 0));
    const Texts t = Draw(scr_DrawStatusText, word);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].substr(0, std::strlen(c.shown)), c.shown) << c.active << c.input;
  }
  g_dioFlags = 0;
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{""});  // 218: the empty first text while idle
  // Selector 12 is the field width, so "BLOCK 12" is padded to twelve columns.
  Record status = {26, 12, 0, 10, 0, 20, 0};
  std::strcpy(g_dioTransferName, "BLOCK 12");
  EXPECT_EQ(Draw(scr_DrawTransferStatus, status), Texts{"BLOCK 12    "});
  Record tool = {173, 0, 10, 0, 20, 0};
  // Record 173 draws only while tool data is being read in.
  EXPECT_TRUE(Draw(scr_DrawTransferStatus, tool).empty());
  g_dioFlags = DIO_INPUT;
  g_dio.kind = DIO_TOOL_DATA;
  EXPECT_EQ(Draw(scr_DrawTransferStatus, tool), Texts{"BLOCK 12"});
}

TEST_F(InputFields, TransferBoxBlinksWhileItsTransferRuns) {
  // The record holds x 100, y 100 and y2 130 for the box, then colour bytes and transfer kind 3.
  const Record box = WithText({171, 100, 0, 100, 0, 130, 0, 0x11, 0x0C, 0x00, 3}, "RECEIVING\\PLEASE WAIT");
  EXPECT_TRUE(Draw(scr_DrawTransferBox, box).empty() && calls_.empty());  // another kind
  // An output of zero offsets to a drive is transfer kind 3.
  g_dio.interfaceClass = DIO_CLASS_FILE;
  g_dio.kind = DIO_ZERO_OFFSETS;
  g_dioFlags = DIO_ACTIVE;
  Draw(scr_DrawTransferBox, box);
  ASSERT_EQ(Calls(101).size(), 1u);
  // The box is filled two pixels outside its corners, so 100 - 2 = 98 and 130 + 2 = 132.
  EXPECT_EQ(Calls(101)[0].args[0], 98);   // x - 2
  EXPECT_EQ(Calls(101)[0].args[3], 132);  // y2 + 2
  EXPECT_EQ(Calls(108).size(), 4u);       // the frame
  ASSERT_NE(g_labelBlinkSlot[0], -1);
  ASSERT_NE(g_labelBlinkSlot[1], -1);
  EXPECT_STREQ(g_blinkFields[g_labelBlinkSlot[0]].text, "RECEIVING");
  EXPECT_STREQ(g_blinkFields[g_labelBlinkSlot[1]].text, "PLEASE WAIT");
  EXPECT_EQ(g_blinkFields[g_labelBlinkSlot[1]].y, 130);
  // The end of the transfer on an incremental pass.
  g_uiState[19] = 0;
  g_screenUpdate |= SCRUPD_DIO_START;
  g_dioFlags = 0;
  Draw(scr_DrawTransferBox, box);
  EXPECT_EQ(g_labelBlinkSlot[0], -1);
  EXPECT_EQ(g_labelBlinkSlot[1], -1);
  // The transfer's end frees both blink slots and asks for a full redraw.
  EXPECT_EQ(g_fullRedraw, 1);
  g_screenUpdate = 0;
}

TEST_F(InputFields, SoftkeyMarksInvertTheLabelsOfTheRadioGroup) {
  g_fixedScreenHeader[FSH_AREA_MENU] = 200;
  g_fixedScreenHeader[FSH_LABEL_WIDTH] = 8;
  plat::PutU16(g_fixedScreenHeader + FSH_LABEL_Y1, 450);
  plat::PutU16(g_fixedScreenHeader + FSH_LABEL_Y2, 465);
  // Slot x positions run 10 + 90 × i, and slot 2 gets 9999.
  for (u32 i = 0; i < 7; ++i) plat::PutU16(g_fixedScreenHeader + FSH_SLOT_X + 2 * i, u16(i == 2 ? 9999 : 10 + 90 * i));
  g_radioGroups[4] = 0x05;  // keys 0 and 2; key 2 has no label position
  const Record r = {180, 4};
  Draw(scr_DrawSoftkeyMarks, r);
  const auto inverted = Calls(118);
  ASSERT_EQ(inverted.size(), 2u);
  EXPECT_EQ(inverted[0].args[1], 10);
  EXPECT_EQ(inverted[0].args[4], 450);
  EXPECT_EQ(inverted[1].args[4], 465);
  // Mode bits byte 10 mirrors the group's key mask 0x05.
  EXPECT_EQ(g_modeBits[10], 0x05);
  g_uiState[19] = 0;
  Draw(scr_DrawSoftkeyMarks, r);
  // In an incremental pass with an unchanged group mask nothing is inverted.
  EXPECT_TRUE(Calls(118).empty());  // unchanged
  Draw(scr_DrawSoftkeyMarks, Record{180, 32});
  EXPECT_TRUE(calls_.empty());
  g_radioGroups[4] = 0;
}

TEST_F(InputFields, CopyTargetTakesTheTypedNumber) {
  std::strcpy(g_edCopyTargetLine, "TARGET 0012");
  std::strcpy(g_inputLine, "34");
  g_keyState = KEY_ENTER;
  const Record r = {185, 20, 0, 10, 0, 20, 0};
  // Without mark mode the typed number is ignored and the stored line is drawn as it is.
  EXPECT_EQ(Draw(scr_DrawCopyTargetLine, r), Texts{"TARGET 0012"});  // no marking
  g_edMarkMode = 1;
  // In mark mode the typed 34 replaces the line's number, zero-padded to its four digits, and is
  // stored as the target number.
  EXPECT_EQ(Draw(scr_DrawCopyTargetLine, r), Texts{"TARGET 0034"});
  EXPECT_EQ(g_edCopyTargetNumber, 34);
  std::strcpy(g_inputLine, "12345");  // a wider number is not cut
  g_keyState = KEY_ENTER;
  // The input line and key are consumed once the number is taken.
  EXPECT_EQ(Draw(scr_DrawCopyTargetLine, r), Texts{"TARGET 12345"});
  EXPECT_EQ(g_inputLine[0], 0);
  EXPECT_EQ(g_keyState, 0);
  g_edCopyTargetLine[0] = 0;
  EXPECT_EQ(Draw(scr_DrawCopyTargetLine, r), Texts{std::string(20, ' ')});
}

TEST_F(InputFields, SoftkeyLabelsChosenOrNamedByAnRParameter) {
  std::vector<char> table(kSoftkeyTableSize, 0);
  g_softkeyTexts = table.data();
  g_softkeyTextNo = 3;
  g_fixedScreenHeader[FSH_AREA_MENU] = 200;
  g_fixedScreenHeader[FSH_LABEL_WIDTH] = 8;
  char* entry = table.data() + 3 * kSoftkeyEntrySize;
  std::strcpy(entry + 2 * kLabelLineSize, "DRILL");
  std::strcpy(entry + 3 * kLabelLineSize, "CYCLE");
  const Record r = {233, 12, 0, 10, 0, 20, 0, 16};
  // 2.0 and 2.9 both choose the labels, so the R parameter is truncated. Zero, 9, NaN and -1e300
  // give sixteen blanks.
  for (auto [value, text] : {std::pair<f64, const char*>{2.0, "DRILL   CYCLE   "}, {2.9, "DRILL   CYCLE   "},
                             {0.0, "                "}, {9.0, "                "},
                             {std::nan(""), "                "}, {-1e300, "                "}}) {
    Ch().sd.setRParam(12, value);
    EXPECT_EQ(Draw(scr_DrawSoftkeyOfParameter, r), Texts{text}) << value;
  }
  // The chosen soft key of the last action; slot 0 clears mode bit 100.
  g_uiState[19] = 0;
  g_screenUpdate |= SCRUPD_PLANE;
  g_lastSlot = 1;
  const Record chosen = {240, 0, 10, 0, 20, 0, 16};
  EXPECT_EQ(Draw(scr_DrawChosenSoftkey, chosen), Texts{"DRILL   CYCLE   "});
  EXPECT_EQ(g_aset->bytes[237], 1);
  EXPECT_TRUE(g_modeBits[12] & 0x10);
  g_lastSlot = 0;
  Draw(scr_DrawChosenSoftkey, chosen);
  EXPECT_FALSE(g_modeBits[12] & 0x10);
  g_screenUpdate = 0;
  g_softkeyTexts = nullptr;
}

TEST_F(InputFields, LineNumberOfTheEditorLine) {
  Record r = {30, 0, 10, 0, 20, 0};
  W(r, 0x0050);
  r.push_back('N');
  // Leading zeros are dropped, as "N0070" shows "N   70", and "G1 N40" shows 0.
  for (auto [line, text] : {std::pair<const char*, const char*>{"N120 G1 X5", "N  120"}, {"/X1 N0070", "N   70"},
                            {"G1 N40", "N    0"}}) {
    EditorLine(line);
    EXPECT_EQ(Draw(scr_DrawLineNumber, r), Texts{text}) << line;
  }
  // At most eight digits are read.
  Record wide = r;
  // This changes the format's low byte from 0x50 to 0x90. The field grows from the six columns of
  // "N  120" to ten, leaving one blank before the eight digits read.
  wide[6] = 0x90;
  EditorLine("N123456789");
  EXPECT_EQ(Draw(scr_DrawLineNumber, wide), Texts{"N 12345678"});
  // Automatic block numbering of family 0x02 takes the number over.
  g_controlFlags = 0x02;
  // With family 0x02 and bit 0x01 of byte 229 set, the number drawn becomes the editor's last
  // block number.
  g_aset->bytes[229] |= 0x01;
  EditorLine("N250");
  Draw(scr_DrawLineNumber, r);
  EXPECT_EQ(g_edLastBlockNumber, 250);
  g_aset->bytes[229] &= u8(~0x01);
  g_uiState[19] = 0;
  // In an incremental pass with nothing changed the field draws nothing.
  EXPECT_TRUE(Draw(scr_DrawLineNumber, r).empty());
}

TEST_F(InputFields, BlockSearchChecksAndReselects) {
  g_keyState = KEY_ENTER;
  const Record r = {167};
  std::strcpy(g_inputLine, "N-5");
  scr_SearchBlockNumber(r.data());
  // Message 48 is byte 6, bit 0; "N-5" raises it, and "N50" with no program raises message 49.
  EXPECT_TRUE(g_opMessages[48 / 8] & (1 << (48 % 8)));
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  std::strcpy(g_inputLine, "N50");
  scr_SearchBlockNumber(r.data());
  EXPECT_TRUE(g_opMessages[49 / 8] & (1 << (49 % 8)));
  scr_SearchBlockNumber(r.data());  // a waiting message stops the search
  EXPECT_TRUE(Posted().empty());
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  Ch().statusFlags = 0x10;
  // With a program present the editor holds N40 and N50. Searching N50 moves the editor cursor
  // onto it and consumes the input; searching N60, which is not there, posts two commands, the
  // second selecting "O77".
  EditorLine("N40 G1 X5 ");
  ASSERT_EQ(ed_PutLine(nullptr, "N50 M30 "), 0);
  std::strcpy(g_edProgramBuffer.name, "O77");
  scr_SearchBlockNumber(r.data());
  EXPECT_EQ(g_inputError, 17);
  EXPECT_STREQ(g_edProgramBuffer.cursor->text, "N50 M30 ");
  EXPECT_EQ(g_inputLine[0], 0);  // the editor took it
  std::strcpy(g_inputLine, "N60");
  scr_SearchBlockNumber(r.data());
  EXPECT_EQ(g_inputLine[0], 0);
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].first, CMD_SELECT_PROGRAM);
  EXPECT_EQ(posted[1].second.substr(4, 3), "O77");
}

TEST_F(InputFields, ToolNumberAndAddressPrompt) {
  g_keyState = KEY_ENTER;
  const Record r = {172, 'T'};
  std::strcpy(g_inputLine, "T");
  scr_TakeToolNumber(r.data());
  // "T" without digits raises message 57.
  EXPECT_TRUE(g_opMessages[57 / 8] & (1 << (57 % 8)));
  std::strcpy(g_inputLine, "t12");
  std::strcpy(g_inputAddress, "T");
  scr_TakeToolNumber(r.data());
  // Lower case is accepted and the number is stored as 12. The address becomes "T0012",
  // zero-padded to four digits, and five digits are kept whole.
  EXPECT_EQ(g_dioToolFileNumber, 12);
  EXPECT_STREQ(g_inputAddress, "T0012");
  EXPECT_STREQ(g_inputLine, "t120012");
  std::strcpy(g_inputLine, "T12345");
  std::strcpy(g_inputAddress, "T");
  scr_TakeToolNumber(r.data());
  EXPECT_STREQ(g_inputAddress, "T12345");
  // Kind 42 changed without editing: the input line and address empty.
  const u16 bit = g_fieldUpdateBase[42];
  Ch().updateBits[bit / 16] |= u16(1 << (bit % 16));
  scr_TakeAddressPrompt(Record{168}.data());
  EXPECT_EQ(g_inputLine[0], 0);
  EXPECT_EQ(g_inputAddress[0], 0);
  EXPECT_EQ(g_fullRedraw, 1);
}

TEST_F(InputFields, ProgramNumberFieldTakesNumberAndLetter) {
  std::strcpy(g_selectedProgramName, "O12");
  plat::PutU16(g_fixedScreenHeader + FSH_OPTIONS, 0x10);
  // Selector 1 is the number part of the program name and selector 0 its letter.
  const Record number = {206, 1, 0, 10, 0, 20, 0};
  const Record letter = {206, 0, 0, 10, 0, 20, 0};
  EXPECT_EQ(Draw(scr_ProgramNumberField, number), Texts{"  12"});
  g_fieldCounter = 0;
  // With the counter reset and g_cursorField at 1, this record counts as the cursor field and
  // takes the Enter with the value 345.
  g_cursorField = 1;
  g_keyState = KEY_ENTER;
  g_inputValue = 345;
  EXPECT_EQ(Draw(scr_ProgramNumberField, number), Texts{" 345"});
  // The cursor field is drawn inverse, attribute 0x80.
  EXPECT_EQ(Calls(107).front().args[0], 0x80);
  EXPECT_STREQ(g_selectedProgramName, "O345");
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O345");
  EXPECT_EQ(g_inputValue, 9e17);
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  // The posted selection carries the new name at offset 4 of its data.
  EXPECT_EQ(posted[0].second.substr(4, 4), "O345");
  // The letter field: "%" and "L" are letters, others an input error.
  for (auto [typed, name, error] : {std::tuple<const char*, const char*, u8>{"l", "L345", 0}, {"x", "L345", 4},
                                    {"%", "%345", 0}}) {
    g_fieldCounter = 0;
    g_keyState = KEY_ENTER;
    g_inputError = 0;
    std::strcpy(g_inputLine, typed);
    Draw(scr_ProgramNumberField, letter);
    EXPECT_STREQ(g_selectedProgramName, name) << typed;
    EXPECT_EQ(g_inputError, error) << typed;
  }
  plat::PutU16(g_fixedScreenHeader + FSH_OPTIONS, 0);
}

TEST_F(InputFields, ListValueInThousandths) {
  // Kind 29's values are 4-byte integers in thousandths, so entry 3 sits at offset 12 and 1500
  // shows as 1.5.
  u8* values = static_cast<u8*>(g_channelVars[0].entries[29]);
  ASSERT_NE(values, nullptr);
  plat::PutI32(values + 12, 1500);
  Record r = {29, 3, 0};
  W(r, 0x0931);
  W(r, 10);
  W(r, 20);
  // Byte 9 of the record is the mode: 1 lets the field store the value typed, 0 only shows it.
  r.push_back(1);
  r.push_back(0);
  const Texts shown = Draw(scr_EditListValue, r);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("1.5"), std::string::npos);
  g_fieldCounter = 0;
  g_cursorField = 1;
  g_keyState = KEY_ENTER;
  g_inputValue = 2.5;
  Draw(scr_EditListValue, r);
  // A typed 2.5 is stored as 2500 thousandths.
  EXPECT_EQ(plat::GetI32(values + 12), 2500);
  EXPECT_EQ(g_inputValue, 9e17);
  // Mode 0 only shows: never the target.
  r[9] = 0;
  g_fieldCounter = 0;
  g_inputValue = 7;
  Draw(scr_EditListValue, r);
  EXPECT_EQ(plat::GetI32(values + 12), 2500);
  // An entry beyond the table shows the formatted 0 and stores nothing.
  r[1] = 40;
  EXPECT_EQ(Draw(scr_EditListValue, r).size(), 1u);
}

TEST_F(InputFields, EditableReaderLevelsGoThroughTheValueField) {
  std::strcpy(Ch().readerStack.levels[1].name, "L7");
  Ch().md.SetB(kmsd::B_progFilePrefix, 'L');
  g_cursorField = 1;
  g_keyState = KEY_ENTER;
  g_inputValue = 42;
  // Selector 0x41 names reader level 1 as editable. The value 42 is stored as a name with the 'L'
  // file prefix.
  Draw(scr_DrawProgramNumber, Layout7(16, 0x41, 0));
  EXPECT_STREQ(Ch().readerStack.levels[1].name, "L42");
  Record block = {17, 0x41, 0};
  W(block, 10);
  W(block, 20);
  W(block, 0x0050);
  block.push_back(0);
  g_fieldCounter = 0;
  g_inputValue = 900;
  Draw(scr_DrawLevelBlockNumber, block);
  EXPECT_EQ(Ch().readerStack.levels[1].blockNumber, 900);
  // Level 15 lies past the stack: nothing happens.
  block[1] = 0x4F;
  g_fieldCounter = 0;
  g_inputValue = 5;
  Draw(scr_DrawLevelBlockNumber, block);
  EXPECT_EQ(g_inputValue, 5);
}

TEST_F(InputFields, JumpToTheAlarmPageOpensDisplayArea4) {
  // In an incremental pass with new messages and the alarm page switch set, the message line draws
  // nothing. It asks for the pending menu soft key, opens display area 4, sets mode bits byte 11
  // to 0x10 and closes the 3D window.
  Ch().alarms.count = 1;
  std::strcpy(Ch().alarms.texts[0], "ALARM");
  g_switchToAlarmPage = 1;
  g_view3dWindowOpen = 1;
  g_uiState[19] = 0;
  g_screenUpdate |= SCRUPD_MESSAGES;
  EXPECT_TRUE(Draw(scr_DrawMessageLine, Layout7(209, 254, 0)).empty());
  EXPECT_EQ(g_pendingSoftkey, SK_PENDING_MENU);
  EXPECT_EQ(g_displayArea, 4);
  EXPECT_EQ(g_modeBits[11], 0x10);
  EXPECT_EQ(g_view3dWindowOpen, 0);
  g_pendingSoftkey = 0;
}

TEST_F(InputFields, InputErrorShowsTheGuidanceText) {
  const Record r = {219, 20, 0, 10, 0, 20, 0};
  g_uiState[19] = 0;
  std::strcpy(g_inputGuidance, "ENTER VALUE");
  // The guidance text is padded to the record's width of 20.
  EXPECT_EQ(Draw(scr_DrawInputError, r), Texts{"ENTER VALUE         "});
  EXPECT_TRUE(Draw(scr_DrawInputError, r).empty());  // unchanged
  g_controlFlags = 0x10;                              // family 0x10 shows no guidance
  g_keyState = KEY_BACKSPACE;
  EXPECT_EQ(Draw(scr_DrawInputError, r), Texts{std::string(20, ' ')});
  g_inputGuidance[0] = 0;
}

TEST_F(InputFields, ProgramSelectionByKey) {
  std::string folder = screen_test::ScratchDir("select_by_key");
  // Each file holds just "%", which is enough for the field to see a program.
  for (const char* name : {"O5", "O7", "X1"}) std::ofstream(folder + name) << "%\n";
  char* savedDir = g_programDir;
  g_programDir = folder.data();
  Ch().md.SetB(kmsd::B_progLetter, 'O');
  // A prefix of 255 means no file prefix in these cases.
  Ch().md.SetB(kmsd::B_progFilePrefix, 255);
  // The fourth record byte, 12, is the menu requested when a program is opened.
  const Record r = {206, 2, 12, 10, 0, 20, 0};
  struct Case {
    u8 state;
    u16 key;
    const char* typed;
    u8 error;
    const char* input;  // the input line afterwards
    u8 menu;            // the menu requested
  };
  const Case cases[] = {
      {0x02, KEY_ENTER, "O9501", 9, "", 0},  // number too high: nothing opened
      {0x01, KEY_ENTER, "O8", 30, "O8", 0},  // not in reset
      {0x02, KEY_ENTER, "O8", 0, "", 12},    // a new program is created and opened
      {0x02, KEY_ENTER, "O7", 0, "", 0},     // Enter on an existing one does nothing
      {0x02, KEY_DOWN, "O", 0, "", 12},      // the program after O5 is opened
      {0x02, KEY_ENTER, "X8", 0, "X8", 0},   // not the program letter
  };
  for (const Case& c : cases) {
    std::strcpy(g_selectedProgramName, "O5");
    Ch().stateBits = c.state;
    g_keyState = c.key;
    g_inputError = 0;
    g_pendingMenu = 0;
    g_pendingSoftkey = 0;
    std::strcpy(g_inputLine, c.typed);
    Draw(scr_ProgramNumberField, r);
    EXPECT_EQ(g_inputError, c.error) << c.typed;
    EXPECT_STREQ(g_inputLine, c.input) << c.typed;
    EXPECT_EQ(g_pendingMenu, c.menu) << c.typed;
  }
  // Delete: the first remaining program becomes the selected one.
  g_keyState = KEY_DEL;
  std::strcpy(g_inputLine, "O7");
  Draw(scr_ProgramNumberField, r);
  EXPECT_STREQ(g_selectedProgramName, "O5");
  EXPECT_STREQ(Ch().sd.editProgram(), "O5");
  g_programDir = savedDir;
  g_pendingMenu = 0;
  g_pendingSoftkey = 0;
}

// Stepping to the next program in a folder without programs opens nothing.
TEST_F(InputFields, ProgramStepInAnEmptyFolderOpensNothing) {
  std::string folder = screen_test::ScratchDir("select_in_empty");
  char* savedDir = g_programDir;
  g_programDir = folder.data();
  Ch().md.SetB(kmsd::B_progLetter, 'O');
  g_selectedProgramName[0] = 0;
  g_keyState = KEY_DOWN;
  std::strcpy(g_inputLine, "O");
  Draw(scr_ProgramNumberField, Record{206, 2, 12, 10, 0, 20, 0});
  EXPECT_EQ(g_inputLine[0], 0);
  EXPECT_EQ(g_keyState, 0);
  EXPECT_EQ(g_pendingMenu, 0);
  g_programDir = savedDir;
}

// With sel bits 0x40 and 0x20 the row number of the cursor row blinks, in
// the list's one cursor blink slot; other rows and other options do not.
TEST_F(InputFields, RowNumberOfTheCursorRowBlinks) {
  struct Case {
    u8 sel;
    u16 cursorRow;
    const char* blinking;  // "" none
  } cases[] = {{0x63, 7, ">  7"}, {0x23, 7, ""}, {0x43, 7, ""}, {0x63, 8, ""}};
  for (const Case& c : cases) {
    scr_ClearBlinkFields();
    // -1 marks that the list holds no blink slot.
    g_blinkSlot = -1;
    g_listFirstRow = 7;
    g_listRow = 0;
    g_listBlank = 0;
    g_listCurrentRow = c.cursorRow;
    Draw(scr_DrawListRowNumber, Record{203, c.sel, 0x01, 10, 0, 20, 0, '>'});
    const std::string shown = g_blinkSlot >= 0 ? g_blinkFields[g_blinkSlot].text : "";
    EXPECT_EQ(shown, c.blinking) << int(c.sel) << " row " << c.cursorRow;
  }
  // A second pass frees the slot it took before.
  Draw(scr_DrawListRowNumber, Record{203, 0x63, 0x01, 10, 0, 20, 0, '>'});
  g_listCurrentRow = 7;
  Draw(scr_DrawListRowNumber, Record{203, 0x63, 0x01, 10, 0, 20, 0, '>'});
  Draw(scr_DrawListRowNumber, Record{203, 0x63, 0x01, 10, 0, 20, 0, '>'});
  u32 used = 0;
  // A slot counts as used when both its x and y are non-zero.
  for (const BlinkField& f : g_blinkFields) used += f.x != 0 && f.y != 0;
  EXPECT_EQ(used, 1u);
  g_listFirstRow = g_listCurrentRow = 0;
}

TEST_F(InputFields, PlcMonitorRowsShowAndDefineOperands) {
  link_ResetPlcMonitorForTest();
  PlcMonitor& monitor = g_plcMonitor[g_kernelChannelIndex];
  std::strcpy(monitor.nameText[0], "M10");
  std::strcpy(monitor.valueText[0], "1");
  const Record name = {23, 8, 0, 10, 0, 20, 0};
  const Record value = {24, 18, 0, 10, 0, 20, 0};
  EXPECT_EQ(Draw(scr_DrawPlcMonitorRow, name), Texts{"M10     "});
  // The value row is padded to its width of 18.
  EXPECT_EQ(Draw(scr_DrawPlcMonitorRow, value), Texts{"1" + std::string(17, ' ')});
  // Incremental: only a changed entry draws, and the test clears its bit.
  g_uiState[19] = 0;
  EXPECT_TRUE(Draw(scr_DrawPlcMonitorRow, value).empty());
  // Bit 0 flags entry 0 as changed; the draw must clear it.
  monitor.valuesChanged = 0x01;
  EXPECT_EQ(Draw(scr_DrawPlcMonitorRow, value).size(), 1u);
  EXPECT_EQ(monitor.valuesChanged, 0);
  // Enter on the cursor field defines the row with the typed operand; the
  // name shown changes once the link has taken it.
  g_fieldCounter = 0;
  g_cursorField = 1;
  g_listCurrentRow = g_listFirstRow = 0;
  g_keyState = KEY_ENTER;
  std::strcpy(g_inputLine, "E4");
  EXPECT_EQ(Draw(scr_DrawPlcMonitorRow, name), Texts{"M10     "});
  EXPECT_EQ(g_inputLine[0], 0);
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, 531);
  // The command's data holds the row 0, the typed operand and its terminating zero.
  EXPECT_EQ(posted[0].second, std::string("\0E4\0", 4));
  // Rows past the tenth draw nothing.
  g_listFirstRow = 10;
  EXPECT_TRUE(Draw(scr_DrawPlcMonitorRow, value).empty());
  g_listFirstRow = 0;
  g_keyState = 0;
}

TEST_F(InputFields, ProgramEntryOpensConfirmsAndRenames) {
  std::string folder = screen_test::ScratchDir("enter_program");
  for (const char* name : {"O5", "O7"}) std::ofstream(folder + name) << "%\n";
  char* savedDir = g_programDir;
  g_programDir = folder.data();
  Ch().md.SetB(kmsd::B_progLetter, 'O');
  const Record r = {206, 3, 0, 10, 0, 20, 0};
  auto enter = [&](const char* typed) {
    std::strcpy(g_inputLine, typed);
    g_keyState = KEY_ENTER;
    Draw(scr_ProgramNumberField, r);
  };
  // Outside reset nothing opens.
  Ch().stateBits = 0x01;
  enter("O7");
  EXPECT_EQ(g_inputError, 30);
  // An existing program that the editor holds is selected at once.
  Ch().stateBits = 0x02;
  g_inputError = 0;
  std::strcpy(g_edProgramBuffer.name, "O7");
  enter("O7");
  EXPECT_STREQ(g_selectedProgramName, "O7");
  // Selecting a program the editor already holds marks the input as taken.
  EXPECT_EQ(g_screenUpdate & SCRUPD_INPUT_TAKEN, SCRUPD_INPUT_TAKEN);
  // A new program waits for the confirmation with the program letter.
  g_uiState[18] = 1;
  g_selectedProgramName[0] = 0;
  enter("O8");
  EXPECT_EQ(g_inputError, 17);
  EXPECT_EQ(g_selectedProgramName[0], 0);
  enter("O8");  // the editor's question stands: the confirmation is armed
  enter("O");
  EXPECT_STREQ(g_selectedProgramName, "O8");
  EXPECT_EQ(g_inputLine[0], 0);
  // Renaming the selected program to a number in use is refused.
  g_edNumberNewProgram = 0;
  g_inputError = 0;
  g_programRenameArmed = 1;
  Ch().statusFlags = 0x10;
  std::strcpy(g_selectedProgramName, "O5");
  // 0007 is the number of the existing O7, so the rename is refused with message 55 and O5 stays;
  // 0009 is free, so O5 is renamed to O9.
  enter("O0007");
  EXPECT_TRUE(g_opMessages[55 / 8] & (1 << (55 % 8)));
  EXPECT_TRUE(plat::FileExists((folder + "O5").c_str()));
  Ch().statusFlags = 0x10;
  std::strcpy(g_selectedProgramName, "O5");
  enter("O0009");
  EXPECT_FALSE(plat::FileExists((folder + "O5").c_str()));
  EXPECT_TRUE(plat::FileExists((folder + "O9").c_str()));
  g_programRenameArmed = 0;
  g_programDir = savedDir;
  g_uiState[18] = 0;
  g_screenUpdate = 0;
  g_pendingMenu = g_pendingSoftkey = 0;
}

}  // namespace
