// The input line fields, the clock and the run-time counters, checked
// through the texts they hand to the drawing layer; and the taking-over of
// typed tool-measuring values.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_definition.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/clock.h"
#include "screen_test_env.h"

namespace {

using Record = std::vector<u8>;
using Texts = std::vector<std::string>;

// Appends v as two bytes, low byte first; for example, 400 gives 144, 1.
void W(Record& r, i32 v) {
  r.push_back(u8(v));
  r.push_back(u8(v >> 8));
}
// A 7-byte text record: opcode, field length, attribute 0x0F, then x and y.
Record Text(u8 op, u8 len, i16 x, i16 y) {
  Record r = {op, len, 0x0F};
  W(r, x);
  W(r, y);
  return r;
}
// A 6-byte placement record: opcode, attribute 0x0F, then x and y.
Record Place(u8 op, i16 x, i16 y) {
  Record r = {op, 0x0F};
  W(r, x);
  W(r, y);
  return r;
}

// The clock source returns this fixed time, so each clock reading draws "09:05:07".
std::tm FixedTime() {
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

class InputLineFields : public screen_test::DrawingTest {
 protected:
  // Channel 0 gets axis mask 0x05 with letters X and Z on axes 0 and 2 and 255 on axis 1, and 'O'
  // as its program letter. Every drawing call is traced into calls_.
  void SetUp() override {
    DrawingTest::SetUp();
    chn_ResetForTests();
    glb_ResetForTests();
    alm_ResetForTest();
    key_ResetForTest();
    key_ResetInputForTest();
    sk_ResetMenuEngineForTest();
    scr_ResetFieldListForTest();
    scr_ResetInputFieldsForTest();
    scr_ResetClockFieldsForTest();
    scr_SetClockSourceForTest(FixedTime);
    // The fake clock lets the tests move time on with advance().
    clock_.install();
    g_controlFlags = 0;
    g_inputCursorChar = '_';
    g_screenUpdate = 0;
    g_fullRedraw = g_saveRequest = 0;
    g_toolEntryFlags = 0;
    Ch().stateBits = 0x02;
    Ch().md.SetB(kmsd::B_axisMask, 0x05);
    Ch().md.SetB(kmsd::B_axisLetters + 0, 'X');
    Ch().md.SetB(kmsd::B_axisLetters + 1, 255);
    Ch().md.SetB(kmsd::B_axisLetters + 2, 'Z');
    Ch().md.SetB(kmsd::B_progLetter, 'O');
    g_uiState[19] = 1;  // full pass
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    scr_SetClockSourceForTest(nullptr);
    g_uiState[19] = 0;
    DrawingTest::TearDown();
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  // The pass state is updated before the handler, so a change to g_uiState[19] takes effect in
  // that same call. Only texts from traced calls of record 105 are kept.
  Texts Draw(void (*handler)(const u8*), const Record& r) {
    calls_.clear();
    scr_UpdatePassState();
    handler(r.data());
    Texts out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back(c.text);
    return out;
  }
  std::vector<TracedCall> calls_;
  plat::FakeClock clock_;
};

TEST_F(InputLineFields, InputLineIsDrawnWithItsCursorAndTheAccessCodeMasked) {
  std::strcpy(g_inputLine, "X12");
  // The text is padded to the field length of 10: "X12", the '_' cursor, then six blanks.
  EXPECT_EQ(Draw(scr_DrawInputText, Text(215, 10, 8, 400)), Texts{"X12_      "});
  g_uiState[19] = 0;
  EXPECT_TRUE(Draw(scr_DrawInputText, Text(215, 10, 8, 400)).empty());  // unchanged
  // In the access state every typed character is drawn as '*'.
  g_uiState[kAccessState] = 1;
  std::strcpy(g_inputLine, "4711");
  EXPECT_EQ(Draw(scr_DrawInputText, Text(215, 10, 8, 400)), Texts{"****_     "});
  std::strcat(g_inputLine, "2");
  EXPECT_EQ(Draw(scr_RefreshInputText, Text(184, 10, 8, 400)), Texts{"*****_    "});
  // The framed box masks the same way.
  Record box = {152, 10, 0x0F};
  // The box record holds length 10 and attribute 0x0F, followed by seven 16-bit words.
  for (i32 v : {0x0F10, 8, 400, 4, 380, 200, 24}) W(box, v);
  g_uiState[19] = 1;
  EXPECT_EQ(Draw(scr_DrawInputBox, box), Texts{"*****     "});
  // The digit '4' appears in no traced text, so the code never reaches the drawing layer.
  for (const TracedCall& c : calls_) EXPECT_EQ(c.text.find('4'), std::string::npos);
}

// Emptying a line that was shown, and then refreshing it on a pass that is not full, asks for a
// full redraw and clears g_inputShown.
TEST_F(InputLineFields, EmptiedLineRedrawsThePage) {
  std::strcpy(g_inputLine, "X1");
  Draw(scr_DrawInputText, Text(215, 10, 8, 400));
  g_inputLine[0] = 0;
  g_uiState[19] = 0;
  Draw(scr_RefreshInputText, Text(184, 10, 8, 400));
  EXPECT_EQ(g_fullRedraw, 1);
  EXPECT_EQ(g_inputShown, 0);
}

// Record 155 holds the index, the letter, a 16-bit word and a text. "min\max" sets both bounds,
// while a single number sets only the maximum and leaves the minimum at 0.
TEST_F(InputLineFields, AddressRangesFromTheirText) {
  Record r = {155, 3, 'X'};
  W(r, 0x43);
  for (char c : std::string("-100\\100")) r.push_back(u8(c));
  r.push_back(0);
  Draw(scr_DefineAddressRange, r);
  EXPECT_EQ(g_addressRanges[3].minimum, -100);
  EXPECT_EQ(g_addressRanges[3].maximum, 100);
  EXPECT_EQ(g_addressRanges[3].letter, 'X');
  Record plain = {155, 4, 'F'};
  W(plain, 0x50);
  for (char c : std::string("500")) plain.push_back(u8(c));
  plain.push_back(0);
  Draw(scr_DefineAddressRange, plain);
  EXPECT_EQ(g_addressRanges[4].minimum, 0);
  EXPECT_EQ(g_addressRanges[4].maximum, 500);
  // With 0xFFFE as its word, the entry is left without a letter.
  Record unused = {155, 5, 'S', 0xFE, 0xFF, '9', 0};
  Draw(scr_DefineAddressRange, unused);
  EXPECT_EQ(g_addressRanges[5].letter, 0);
  Record beyond = {155, 30, 'S', 0x50, 0, '9', 0};
  Draw(scr_DefineAddressRange, beyond);  // no 31st entry: nothing overwritten
}

// The device letter in the aset block is appended after a blank and sets input error 45; a second
// call finds it already there.
TEST_F(InputLineFields, DeviceLetterIsAppendedOnce) {
  g_aset->SetB(aset::B_transferDevice, 'A');
  Record r = Place(170, 8, 400);
  r.push_back(1);
  std::strcpy(g_inputLine, "X12");
  Draw(scr_AppendDeviceLetter, r);
  EXPECT_STREQ(g_inputLine, "X12 A");
  EXPECT_EQ(g_inputError, 45);
  Draw(scr_AppendDeviceLetter, r);
  EXPECT_STREQ(g_inputLine, "X12 A");
  std::strcpy(g_inputLine, "O12");  // a program name takes no device
  Draw(scr_AppendDeviceLetter, r);
  EXPECT_STREQ(g_inputLine, "O12");
}

// Record 161 holds a key code ('G') and a text; when that key is pending, the text goes into both
// the address and the line.
TEST_F(InputLineFields, PresetKeyFillsTheLine) {
  Record r = {161};
  W(r, 'G');
  for (char c : std::string("G ")) r.push_back(u8(c));
  r.push_back(0);
  g_keyState = 'G';
  Draw(scr_PresetInput, r);
  EXPECT_STREQ(g_inputAddress, "G ");
  EXPECT_STREQ(g_inputLine, "G ");
}

// Family 0x10 shows the total time: 3723456 ms is 1 h 2 min 3.456 s, drawn with tenths as
// 01:02:03.4. Family 0x02 shows the program time, and 59999 ms is cut to 59 s. Family 0x01 draws
// nothing here.
TEST_F(InputLineFields, RunTimeAndTotalTimeByFamily) {
  Ch().sd.setTotalTimeMs(3723456);
  Ch().sd.setProgramTimeMs(59999);
  g_controlFlags = 0x10;
  EXPECT_EQ(Draw(scr_DrawRunTime, Place(166, 500, 52)), Texts{"01:02:03.4"});
  g_controlFlags = 0x02;
  EXPECT_EQ(Draw(scr_DrawRunTime, Place(166, 500, 52)), Texts{" 0H 0M59S"});
  g_controlFlags = 0x01;
  EXPECT_TRUE(Draw(scr_DrawRunTime, Place(166, 500, 52)).empty());
  g_controlFlags = 0x02;
  // 3600000000 ms is exactly 1000 hours.
  Ch().sd.setTotalTimeMs(3600000000u);
  EXPECT_EQ(Draw(scr_DrawTotalTime, Place(177, 500, 70)), Texts{"1000H 0M"});
  // The operator word key resets the total time in automatic mode.
  g_controlFlags = 0x10;
  g_uiState[18] = 4;
  g_keyState = KEY_OPERATOR_WORD;
  EXPECT_EQ(Draw(scr_DrawRunTime, Place(166, 500, 52)), Texts{"00:00:00.0"});
  // The reset also requests a save and consumes the key.
  EXPECT_EQ(g_saveRequest, 1);
  EXPECT_EQ(g_keyState, 0);
}

// The time is read on a full pass. Only 200 ms later, a pass that is not full draws the empty text
// once and then nothing. After 600 ms in all, the time is read and drawn again.
TEST_F(InputLineFields, ClockIsReadEveryHalfSecond) {
  EXPECT_EQ(Draw(scr_DrawClock, Place(179, 560, 52)), Texts{"09:05:07"});
  clock_.advance(200);
  g_uiState[19] = 0;
  EXPECT_EQ(Draw(scr_DrawClock, Place(179, 560, 52)), Texts{""});  // no reading: the empty text
  EXPECT_TRUE(Draw(scr_DrawClock, Place(179, 560, 52)).empty());
  clock_.advance(400);
  EXPECT_EQ(Draw(scr_DrawClock, Place(179, 560, 52)), Texts{"09:05:07"});
  // An input message gives the clock's place only when it stands on it.
  const struct {
    i16 x, y;
    bool clockShown;
  } messages[] = {{350, 434, true}, {520, 52, false}};
  // A 34-character message at x 520 on the clock's row (y 52) keeps the clock at x 560 from being
  // drawn, while a message at y 434 does not.
  for (const auto& m : messages) {
    clock_.advance(600);
    g_inputError = 4;
    Draw(scr_DrawInputError, Text(219, 34, m.x, m.y));
    g_uiState[19] = 1;  // a full pass: the same time is drawn again
    EXPECT_EQ(Draw(scr_DrawClock, Place(179, 560, 52)).empty(), !m.clockShown) << m.x;
  }
  g_inputError = 0;
  g_uiState[19] = 0;
}

// ---- Tool measuring ---------------------------------------------------------------------

TEST_F(InputLineFields, MeasuredValuesGoIntoTheRParameters) {
  // Editor bit 0x02 turns measuring on. X 12.5 goes to R200 and R201 and sets flag 0x10. A
  // following T clears flags 0x30 without message 58. A second T with nothing measured raises
  // message 58. T 0 raises message 50 and asks for the input line to be redrawn.
  g_aset->SetB(aset::B_editorBits, 0x02);
  scr_TakeMeasureValue('X', 12.5);
  EXPECT_EQ(glb_GetRParam(Ch(), 200), 12.5);
  EXPECT_EQ(glb_GetRParam(Ch(), 201), 12.5);
  EXPECT_EQ(g_toolEntryFlags & 0x10, 0x10);
  scr_TakeMeasureValue('T', 3);
  EXPECT_EQ(g_toolEntryFlags & 0x30, 0);
  EXPECT_FALSE(g_opMessages[58 / 8] & (1 << (58 % 8)));
  scr_TakeMeasureValue('T', 3);  // nothing measured
  EXPECT_TRUE(g_opMessages[58 / 8] & (1 << (58 % 8)));
  scr_TakeMeasureValue('T', 0);
  EXPECT_TRUE(g_opMessages[50 / 8] & (1 << (50 % 8)));
  EXPECT_TRUE(g_screenUpdate & SCRUPD_INPUT_LINE);
}

TEST_F(InputLineFields, ZeroWithoutTheMeasuringOptionTakesTheMachinePosition) {
  Ch().machinePosition[0] = 125000;  // 12.5 mm
  Ch().machinePosition[2] = -20000;
  // With this aset value, R205 reads 1.0; setting 0x20 in dialect option byte 3 turns it to -1.0.
  // Machine positions divide by 10000, so -20000 becomes -2.0 in R203.
  g_aset->SetL(0, 10000);
  scr_TakeMeasureValue('Z', 0);
  EXPECT_EQ(glb_GetRParam(Ch(), 200), 0);
  EXPECT_DOUBLE_EQ(glb_GetRParam(Ch(), 201), 12.5);
  EXPECT_DOUBLE_EQ(glb_GetRParam(Ch(), 203), -2.0);
  EXPECT_DOUBLE_EQ(glb_GetRParam(Ch(), 205), 1.0);
  Ch().md.SetB(kmsd::B_dialectOptions + 3, 0x20);
  scr_TakeMeasureValue('Z', 0);
  EXPECT_DOUBLE_EQ(glb_GetRParam(Ch(), 205), -1.0);
}

}  // namespace
