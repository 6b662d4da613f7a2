// The value fields of the pages, checked through the texts they hand to
// the drawing layer.
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "screen_test_env.h"

namespace {

using Record = std::vector<u8>;

// Little-endian words in a record.
void W(Record& r, i32 v) {
  r.push_back(u8(v));
  r.push_back(u8(v >> 8));
}

class ValueFields : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    MakeWindow(640, 480);
    chn_ResetForTests();
    app_BuildChannelVariables();
    scr_ResetValueFieldsForTest();
    scr_ResetFieldListForTest();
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
    calls_.clear();
    scr_UpdatePassState();
    handler(r.data());
    std::vector<std::string> out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back(c.text);
    return out;
  }
  static Record AxisRecord(u8 op, u8 sel, u16 format) {
    Record r = {op, sel, 0x00};
    W(r, format);
    W(r, 50);
    W(r, 120);
    return r;
  }
  static Record Layout7(u8 op, u8 a, u8 b) {
    Record r = {op, a, b};
    W(r, 100);
    W(r, 100);
    return r;
  }
  std::vector<TracedCall> calls_;
};

using Texts = std::vector<std::string>;

TEST_F(ValueFields, AxisValuesOfPresentAxesOnly) {
  Ch().workPosition[0] = 150000;   // 15 mm
  Ch().machinePosition[1] = -52500;
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)), Texts{"   15.000"});
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(0, 1, 0x0943)), Texts{"   -5.250"});
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 3, 0x0943)).empty());  // no fourth axis
  // Shown only in automatic mode.
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0x80, 0x0943)), Texts{""});
  Ch().stateBits = 0x80;
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0x80, 0x0943)), Texts{"   15.000"});
}

TEST_F(ValueFields, IncrementalPassDrawsChangedValuesOnly) {
  g_uiState[19] = 0;
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)).empty());
  Ch().updateBits[72 / 16] |= 1 << (72 % 16);  // work position of axis 0
  EXPECT_EQ(Draw(scr_DrawAxisValue, AxisRecord(1, 0, 0x0943)), Texts{"    0.000"});
  EXPECT_TRUE(Draw(scr_DrawAxisValue, AxisRecord(1, 1, 0x0943)).empty());
}

TEST_F(ValueFields, MotionAndReferenceMarks) {
  EXPECT_EQ(Draw(scr_DrawAxisMotion, Layout7(15, 0x05, 0)), Texts{" "});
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
  for (auto [value, text] : {std::pair<u16, const char*>{1234, "123%"}, {950, " 95%"}, {1000, "100%"}}) {
    Ch().feedOverride = value;
    EXPECT_EQ(Draw(scr_DrawOverride, Layout7(7, 4, 0)), Texts{text});
  }
}

TEST_F(ValueFields, StateNameFollowsTheChannel) {
  std::strcpy(g_stateWords[0], "RESET");
  std::strcpy(g_stateWords[1], "STOPPED");
  std::strcpy(g_stateWords[2], "RUNNING");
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
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 32, 0)), Texts{"L0007"});  // deepest level
  Ch().programStack.depth = 0;
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 32, 0)), Texts{"O0012"});
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 3, 0)), Texts{"     "});  // level not open
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 0, 0)), Texts{"O12     "});
  Ch().statusFlags = 0;
  EXPECT_EQ(Draw(scr_DrawProgramNumber, Layout7(16, 0, 0)), Texts{"        "});
  // The block number of level 0.
  Ch().statusFlags = 0x10;
  Ch().programStack.levels[0].blockNumber = 20;
  Record block = {17, 0, 0};
  W(block, 470);
  W(block, 180);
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
  EXPECT_EQ(calls_.back().args[3], 0x0C);  // logical colour 8
  g_moreAlarmsChar = '+';
  Record more = {210, 0};
  W(more, 10);
  W(more, 10);
  EXPECT_EQ(Draw(scr_DrawMoreMark, more), Texts{"+"});
  Ch().alarms.count = 0;
  EXPECT_EQ(Draw(scr_DrawMessageLine, Layout7(209, 20, 0x10)), Texts{std::string(20, ' ')});
  EXPECT_EQ(Draw(scr_DrawMoreMark, more), Texts{" "});
}

TEST_F(ValueFields, StatusTextChoosesItsWording) {
  Record r = {214, 150, 0};
  W(r, 10);
  W(r, 10);
  for (char c : std::string("OFF\\ON")) r.push_back(u8(c));
  r.push_back(0);
  EXPECT_EQ(Draw(scr_DrawStatusText, r), Texts{"ON "});  // DNC status bit clear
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
  Ch().stateBits = 0x01;
  std::strcpy(Ch().sd.selectedProgram(), "DEMO1");
  scr_DeselectProgram();
  EXPECT_STREQ(Ch().sd.selectedProgram(), "DEMO1");
}

}  // namespace
