// Soft keys that set R parameters, mode bits, radio choices and the plane,
// step typed values, teach positions and tool lengths, select list rows and
// propose code words to the editor, run through the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/operator/editor.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/tests/input_fixture.h"
#include "control/operator/value_softkeys.h"
#include "control/screen/value_fields.h"
#include "control/shell/nc_step.h"
#include "control/shell/view3d.h"
#include "platform/sys/bytes.h"

namespace {

// Each test starts from a cleared dispatcher and value-key state, with no mode bits, radio
// choices, pending editor line, input message, input line, typed address or address ranges, so no
// case sees what an earlier test left behind.
class ValueKeys : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    sk_ResetDispatcherForTest();
    std::memset(g_modeBits, 0, sizeof g_modeBits);
    std::memset(g_radioGroups, 0, sizeof g_radioGroups);
    g_edPendingLines[0][0] = 0;
    g_inputError = 0;
    g_inputLine[0] = g_inputAddress[0] = 0;
    std::memset(g_addressRanges, 0, sizeof g_addressRanges);
    sk_ResetValueKeysForTest();
  }
  // TearDown puts the plane back to G17 with letters XYZIJ and the 3D view back to inactive with
  // version -3, because SK_PLANE and the view tests change these globals and SetUp does not reset
  // them.
  void TearDown() override {
    std::memcpy(g_planeText, "G17", 4);
    std::memcpy(g_planeLetters, "XYZIJ", 5);
    g_view3dActive = 0;
    g_view3dVersion = -3;
  }
  // Bit n of the operator message bitmap is bit n % 8 of byte n / 8; message 37, for example, is
  // bit 5 of byte 4.
  static bool OpMessage(u32 n) { return g_opMessages[n / 8] >> (n % 8) & 1; }
  // Lengths typed and shown in inch: the G70 group's setting is G70.
  static void Inch() {
    // G index 70 is made number 70 in group 3, and group 3's default setting becomes G70.
    Ch().md.SetB(kmsd::B_gIndexOfNumber + 70, 70);
    Ch().md.SetB(kmsd::B_groupOfG + 70, 3);
    Ch().gNumberOfIndex[70] = 70;
    Ch().sd.setDefaultG(3, 70);
  }
  // X is a diameter axis, shown as a diameter.
  static void DiameterX() {
    // Axis 0 becomes a diameter axis shown as a diameter, so a typed X value counts half: X10
    // moves 5 mm, which is 50000 units.
    Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
    Ch().md.SetW(kmsd::W_diameterWordBits, ChannelMachineData::kDisplayDiameterPositions);
  }
};

TEST_F(ValueKeys, RParametersTakeTheNumberOfTheKeyPressed) {
  // The number taken is this slot plus one. SK_SET_PARAM writes 4, SK_SET_PARAM_X10 writes 40, and
  // SK_ADD_PARAM adds 4 to 2.5, giving 6.5.
  g_lastSlot = 3;  // F6 ... the fourth soft key
  const struct {
    u8 code;
    f64 before, after;
  } cases[] = {{SK_SET_PARAM, 7.0, 4.0}, {SK_SET_PARAM_X10, 7.0, 40.0}, {SK_ADD_PARAM, 2.5, 6.5}};
  for (const auto& c : cases) {
    Ch().sd.setRParam(250, c.before);
    // When a key succeeds it returns its third argument, 9 here.
    EXPECT_EQ(sk_Execute(c.code, 250, 9), 9);
    EXPECT_DOUBLE_EQ(Ch().sd.rParam(250), c.after) << int(c.code);
  }
}

TEST_F(ValueKeys, CodeWordsProposedToTheEditor) {
  const struct {
    u8 code, a1;
    const char* proposed;
  } cases[] = {{SK_CODE_TEXT, 0x83, "M03"}, {SK_CODE_TEXT, 1, "G01"}, {SK_CODE_TEXT, 90, "G90"},
               {SK_CODE_TEXT, 16, "G18"}, {SK_CODE_TEXT, 105, "G141"}, {SK_CODE_TEXT, 106, "G18"},
               {SK_CODE_TEXT, 107, ""}, {SK_BLANK_TEXT, 0, " "}, {SK_BLANK_TEXT, 1, ""}};
  // Above 99 the argument is a G index of the channel's language.
  Ch().gNumberOfIndex[105] = 141;
  // Index 106 maps to G16 and is proposed as "G18", the same as code word 16: the plane word is
  // replaced by the current plane text.
  Ch().gNumberOfIndex[106] = 16;
  // An index whose number is 0x8000 proposes nothing at all.
  Ch().gNumberOfIndex[107] = 0x8000;  // no such code
  // Plane 2 is selected before the cases run, so each plane word that follows comes out as "G18".
  sk_Execute(SK_PLANE, 2, 0);
  for (const auto& c : cases) {
    // The pending line is cleared before each case, so a key that proposes nothing shows as an
    // empty string.
    g_edPendingLines[0][0] = 0;
    sk_Execute(c.code, c.a1, 0);
    EXPECT_STREQ(g_edPendingLines[0], c.proposed) << int(c.a1);
  }
  // Plane 4 is refused, and the text stays at G18 from the first SK_PLANE call.
  sk_Execute(SK_PLANE, 4, 0);  // no such plane
  EXPECT_STREQ(g_planeText, "G18");
}

TEST_F(ValueKeys, ModeBitsAndRadioChoices) {
  EXPECT_EQ(sk_Execute(SK_SET_BIT, 200, 5), 5);
  EXPECT_TRUE(sk_ModeBit(200));
  sk_Execute(SK_CLEAR_BIT, 200, 5);
  EXPECT_FALSE(sk_ModeBit(200));
  // The 3D view is switched on only in reset state; off at any time.
  Ch().stateBits = 0;
  g_view3dActive = 1;
  // With the 3D view active and stateBits 0, switching on is refused with input message 1 and a
  // return of 0.
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 0);
  EXPECT_EQ(g_inputError, 1);
  EXPECT_FALSE(sk_ModeBit(66));
  // With stateBits 0x02 the switch is allowed, and the following step shows that switching off
  // works with stateBits 0.
  Ch().stateBits = 0x02;
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 5);
  EXPECT_TRUE(sk_ModeBit(66));
  Ch().stateBits = 0;
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 5);
  EXPECT_FALSE(sk_ModeBit(66));
  // With this control flag set, bit 65 is refused outside reset state. stateBits is still 0 from
  // the step before.
  g_controlFlags = 0x10;  // the simulation bit only in reset state
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 65, 5), 0);
  EXPECT_FALSE(sk_ModeBit(65));
  // One choice per radio group; there are twelve groups.
  sk_Execute(SK_RADIO_BIT, 17, 0);
  // 17 and 19 both fall in group 2, since 19 / 8 = 2. The later choice replaces the earlier one,
  // leaving only bit 19 % 8 = 3, which is 0x08.
  sk_Execute(SK_RADIO_BIT, 19, 0);
  EXPECT_EQ(g_radioGroups[2], 0x08);
  // Twelve groups of eight bits end at bit 95, so 96 is ignored and every group keeps its value.
  sk_Execute(SK_RADIO_BIT, 96, 0);
  for (u32 i = 0; i < sizeof g_radioGroups; ++i) EXPECT_EQ(g_radioGroups[i], i == 2 ? 0x08 : 0) << i;
}

TEST_F(ValueKeys, RunOptionsPostTheirCommands) {
  // The queue is emptied first so that each util_RingGet reads the entry the case just posted.
  util_RingClear(g_cmdQueue);
  const struct {
    u8 a1;
    u16 command;
    std::string data;
  } cases[] = {{0, 553, ""}, {1, 502, "B"}, {2, 502, "D"}, {3, 552, ""}, {4, 554, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(sk_Execute(SK_RUN_OPTION, c.a1, 9), 0);
    u8 e[32] = {};
    const u16 n = util_RingGet(g_cmdQueue, e);
    // Each entry holds the command as a u16 at byte 1 and the data from byte 3 to the end; byte 0
    // is not checked.
    EXPECT_EQ(plat::GetU16(e + 1), c.command) << int(c.a1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 3), n > 3 ? n - 3u : 0u), c.data) << int(c.a1);
  }
  // Option 5 posts nothing, so the queue stays empty.
  sk_Execute(SK_RUN_OPTION, 5, 9);
  u8 e[32];
  EXPECT_EQ(util_RingGet(g_cmdQueue, e), 0) << "no such option";
}

TEST_F(ValueKeys, PlaneSetsItsAxesAndTheirCentreWords) {
  const struct {
    u8 plane;
    bool y;
    const char* text;
    const char* axes;
  } cases[] = {{1, true, "G17", "XYZ"}, {2, true, "G18", "ZXY"}, {3, true, "G19", "YZX"},
               // The lathe has no Y: Z takes its place.
               {1, false, "G17", "XZZ"}, {2, false, "G18", "ZXZ"}, {3, false, "G19", "ZZX"}};
  for (const auto& c : cases) {
    // Axis letter 1 set to 255 and a mask without bit 0x02 give a channel with no Y axis.
    Ch().md.SetB(kmsd::B_axisLetters + 1, c.y ? 'Y' : 255);
    Ch().md.SetB(kmsd::B_axisMask, c.y ? 0x07 : 0x05);
    // Cleared so the 0x80 bit checked below can only come from the plane key's repaint request.
    g_screenUpdate = 0;
    EXPECT_EQ(sk_Execute(SK_PLANE, c.plane, 7), 7);
    EXPECT_STREQ(g_planeText, c.text);
    EXPECT_EQ(std::string(g_planeLetters, 3), c.axes) << c.text << c.y;
    EXPECT_TRUE(g_screenUpdate & 0x80);
  }
}

TEST_F(ValueKeys, StepValueMovesTheTypedAddressWithinItsLimits) {
  // Each range gives a minimum, a maximum, the decimals written back, and the address letter.
  g_addressRanges[0] = {0.0, 100.0, 3, 'X'};
  g_addressRanges[1] = {-5.0, 5.0, 2, 'Z'};
  g_addressRanges[2] = {0.0, 9.0, 3, 'Y'};
  const struct {
    u8 code;
    u16 pageFlags;
    const char* before;
    const char* after;
  } cases[] = {
      {1, 0x180, "X0=12.3", "X0=12.400"},   {17, 0x180, "X0=12.3", "X0=12.200"},
      {2, 0x180, "X0=12.3", "X0=12.310"},   {19, 0x180, "X0=12.3", "X0=12.299"},
      {18, 0x180, "Z1=0.5", "Z1=0.49"},
      {3, 0x180, "X0=12", "X0=0.013"},      // without a point the number is in thousandths
      {1, 0x180, "X0=99.9", "X0=100.000"},  // onto the limit
      {1, 0x180, "X0=100.0", "X0=100.0"},   // beyond it: unchanged
      {17, 0x180, "X0=0.05", "X0=0.05"},
      {1, 0x180, "Y0=1.0", "Y0=1.0"},       // only X, Z and R step
      {1, 0x180, "R0=1.0", "R0=1.0"},       // R without limits
      {4, 0x180, "X0=1.0", "X0=1.0"},       // no such step
      {1, 0x100, "X0=1.0", "X0=1.0"},       // the page does not step values
      {1, 0x080, "X0=1.0", "X0=1.0"},
  };
  // Codes 1, 2 and 3 step up by 0.1, 0.01 and 0.001, and 16 plus the same code steps down by the
  // same amount. The result is written with the range's decimals, for example X 12.3 + 0.1 gives
  // "12.400" and Z 0.5 - 0.01 gives "0.49". A step that would leave the range leaves the text as
  // typed. Both page flags 0x100 and 0x080 are needed.
  for (const auto& c : cases) {
    g_pageFlags = c.pageFlags;
    std::strcpy(g_inputAddress, c.before);
    EXPECT_EQ(sk_Execute(SK_STEP_VALUE, c.code, 6), 6);
    EXPECT_STREQ(g_inputAddress, c.after) << int(c.code) << " " << c.before;
  }
  // In inch the step is a tenth and the value has one decimal more.
  Inch();
  g_pageFlags = 0x180;
  std::strcpy(g_inputAddress, "X0=1.2");
  sk_Execute(SK_STEP_VALUE, 1, 6);
  // The inch step for code 1 is 0.01, written with four decimals: 1.2 + 0.01 gives "1.2100".
  EXPECT_STREQ(g_inputAddress, "X0=1.2100");
  std::strcpy(g_inputAddress, "X0=12");  // ten-thousandths
  sk_Execute(SK_STEP_VALUE, 3, 6);
  // Typed without a point, "12" means 0.0012, and adding 0.0001 gives 0.0013.
  EXPECT_STREQ(g_inputAddress, "X0=0.0013");
}

TEST_F(ValueKeys, TeachPositionTakesTheWorkPositionOfTheTypedAxis) {
  DiameterX();
  // The position unit is a ten-thousandth of a millimetre, so 123000 is 12.3 mm and -40000 is -4
  // mm.
  Ch().workPosition[0] = 123000;
  Ch().workPosition[2] = -40000;
  const struct {
    u8 a1;
    const char* input;
    u8 result;
    i32 taughtX, taughtZ;
    u8 message;
  } cases[] = {
      {1, "X", 9, 123000, 0, 0},     {1, "Z", 9, 0, -40000, 0},
      {2, "Z5", 9, 0, -90000, 0},    {2, "Z-2.5", 9, 0, -15000, 0},
      {2, "X10", 9, 73000, 0, 0},    // a diameter on a diameter axis
      {1, "X5", 9, 0, 0, 4},         {2, "Z", 9, 0, 0, 4},
      {2, "Z1A", 9, 0, 0, 4},        {2, "Z0x10", 9, 0, 0, 4},
      {1, "Y", 0, 0, 0, 0},          {1, "", 0, 0, 0, 0},  // not an axis of the channel
      {3, "X", 9, 0, 0, 0},
  };
  // Code 1 takes the work position of a bare axis letter, and code 2 takes the position minus the
  // typed value: Z5 gives -40000 - 50000 = -90000, and Z-2.5 gives -15000. A mismatched form or
  // trailing characters give input message 4. A letter that is not an axis of the channel returns
  // 0 with no message. Taught positions are reset for each case.
  for (const auto& c : cases) {
    sk_ResetValueKeysForTest();
    g_inputError = 0;
    std::strcpy(g_inputLine, c.input);
    EXPECT_EQ(sk_Execute(SK_TEACH_POSITION, c.a1, 9), c.result) << c.input;
    EXPECT_EQ(g_taughtPositions[0], c.taughtX) << c.input;
    EXPECT_EQ(g_taughtPositions[2], c.taughtZ) << c.input;
    EXPECT_EQ(g_inputError, c.message) << c.input;
    const bool taught = c.taughtX || c.taughtZ;
    // The input line is emptied only when a position was taught or the line was already empty.
    EXPECT_EQ(g_inputLine[0] == 0, taught || !c.input[0]) << c.input;
  }
}

TEST_F(ValueKeys, TeachToolLengthWritesTheCurrentToolRow) {
  DiameterX();
  g_pageFlags = 0x40;
  g_listCurrentRow = 7;
  const struct {
    u8 a1;
    const char* input;
    u8 result;
    i32 length1, length2, wear1, wear2;
    u8 message;
  } cases[] = {
      {1, "X", 9, 50000, 2, 3, 4, 0},   {1, "Z", 9, 1, 80000, 3, 4, 0},
      {2, "X1", 9, 45000, 2, 0, 4, 0},  // diameter: 0.5 mm off the radius
      {2, "Z1", 9, 1, 70000, 3, 0, 0},  {3, "", 9, 80000, 2, 3, 4, 0},
      {3, "Z", 9, 1, 2, 3, 4, 4},       {1, "X1", 9, 1, 2, 3, 4, 4},
      {2, "Z", 9, 1, 2, 3, 4, 4},       {1, "Y", 0, 1, 2, 3, 4, 0},
  };
  for (const auto& c : cases) {
    // Row 7 holds lengths in columns 1 and 2 and wear in columns 4 and 5. Column 3 is set to 99 to
    // show it is never written.
    for (u32 column = 1; column <= 5; ++column) Ch().sd.setToolTable(column, 7, i32(column == 3 ? 99 : column));
    Ch().sd.setToolTable(4, 7, 3);
    Ch().sd.setToolTable(5, 7, 4);
    Ch().workPosition[0] = 51000;
    Ch().workPosition[2] = 82000;
    g_taughtPositions[0] = 1000;
    g_taughtPositions[2] = 2000;
    // Axes 0 and 2 are marked as taught, at 1000 and 2000.
    g_taughtAxes = 0x05;
    g_inputError = 0;
    g_saveRequest = g_repaintRequest = 0;
    std::strcpy(g_inputLine, c.input);
    // A length is the work position minus the taught position, less the typed value if any. X
    // gives 51000 - 1000 = 50000. X1 on a diameter axis gives 50000 - 5000 = 45000 and zeroes that
    // axis's wear. Code 3 writes the Z length, 80000, into column 1.
    EXPECT_EQ(sk_Execute(SK_TEACH_TOOL_LENGTH, c.a1, 9), c.result) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(1, 7), c.length1) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(2, 7), c.length2) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(4, 7), c.wear1) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(5, 7), c.wear2) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(3, 7), 99);
    EXPECT_EQ(g_inputError, c.message) << int(c.a1) << c.input;
    const bool written = c.result && !c.message;
    // Only a written length requests a save and a repaint and empties the input line.
    EXPECT_EQ(g_saveRequest == 1 && g_repaintRequest == 1 && g_inputLine[0] == 0, written) << int(c.a1) << c.input;
  }
  // Only on a page that teaches tool lengths.
  g_pageFlags = 0;
  std::strcpy(g_inputLine, "X");
  // With no page flag for tool lengths, the key returns 0 and the row is left alone.
  EXPECT_EQ(sk_Execute(SK_TEACH_TOOL_LENGTH, 1, 9), 0);
  EXPECT_EQ(Ch().sd.ToolTable(1, 7), 1);
}

// Lengths are refused beyond five integer digits of a millimetre, typed or
// taught, before they reach the position arithmetic.
TEST_F(ValueKeys, TeachingRefusesLengthsBeyondTheTypedRange) {
  g_pageFlags = 0x40;
  g_listCurrentRow = 7;
  const struct {
    u8 code, a1;
    const char* input;
    i32 work, taught;
    bool taken;
  } cases[] = {
      {SK_TEACH_POSITION, 2, "Z-999999", 123450, 0, false},
      {SK_TEACH_POSITION, 2, "Z99999.999", -10000, 0, false},  // the result is too long
      {SK_TEACH_POSITION, 2, "Z99999.999", 0, 0, true},
      {SK_TEACH_TOOL_LENGTH, 2, "Z-999999", 123450, 0, false},
      {SK_TEACH_TOOL_LENGTH, 2, "Z1", 999999990, -20000, false},
      {SK_TEACH_TOOL_LENGTH, 1, "Z", 999999990, -10, false},
      {SK_TEACH_TOOL_LENGTH, 3, "", -999999990, 10, false},
      {SK_TEACH_TOOL_LENGTH, 1, "Z", 999999990, 0, true},
  };
  for (const auto& c : cases) {
    sk_ResetValueKeysForTest();
    Ch().sd.setToolTable(1, 7, 11);
    Ch().sd.setToolTable(2, 7, 12);
    Ch().workPosition[2] = c.work;
    g_taughtPositions[2] = c.taught;
    g_taughtAxes = 0x04;
    g_inputError = 0;
    std::strcpy(g_inputLine, c.input);
    sk_Execute(c.code, c.a1, 9);
    // Each refusal gives input message 38 and leaves the typed line, the taught position and the
    // tool row unchanged. Z99999.999 is refused at work -10000, since -10000 - 999999990 passes
    // the limit, but taken at work 0. Work 999999990 with taught -10 makes 1000000000, which is
    // refused.
    EXPECT_EQ(g_inputError, c.taken ? 0 : 38) << c.input << " " << c.work;
    EXPECT_STREQ(g_inputLine, c.taken ? "" : c.input) << c.work;
    if (c.taken) continue;
    EXPECT_EQ(g_taughtPositions[2], c.taught) << c.input << " " << c.work;
    EXPECT_EQ(Ch().sd.ToolTable(1, 7), 11) << c.input << " " << c.work;
    EXPECT_EQ(Ch().sd.ToolTable(2, 7), 12) << c.input << " " << c.work;
  }
}

// A length is taught against a taught position: an axis not taught since
// the start refuses with input message 21 and keeps the tool as it was.
TEST_F(ValueKeys, TeachToolLengthNeedsTheAxisTaughtFirst) {
  g_pageFlags = 0x40;
  g_listCurrentRow = 5;
  Ch().workPosition[0] = 30000;
  Ch().workPosition[2] = 2000000;
  const struct {
    u8 a1;
    const char* input;
  } cases[] = {{1, "Z"}, {2, "Z1"}, {3, ""}, {1, "X"}};
  for (const auto& c : cases) {
    // The reset also clears the taught axes, so every case here is refused with message 21.
    sk_ResetValueKeysForTest();
    Ch().sd.setToolTable(1, 5, 11);
    Ch().sd.setToolTable(2, 5, 12);
    std::strcpy(g_inputLine, c.input);
    g_inputError = 0;
    sk_Execute(SK_TEACH_TOOL_LENGTH, c.a1, 9);
    EXPECT_EQ(g_inputError, 21) << int(c.a1) << c.input;
    EXPECT_STREQ(g_inputLine, c.input);
    EXPECT_EQ(Ch().sd.ToolTable(1, 5), 11) << int(c.a1) << c.input;
    EXPECT_EQ(Ch().sd.ToolTable(2, 5), 12) << int(c.a1) << c.input;
  }
  // Taught at the work position itself: the length is 0, and it is taken.
  std::strcpy(g_inputLine, "Z");
  // Z is taught at its own work position, 2000000, so the length becomes 2000000 - 2000000 = 0.
  sk_Execute(SK_TEACH_POSITION, 1, 9);
  std::strcpy(g_inputLine, "Z");
  g_inputError = 0;
  sk_Execute(SK_TEACH_TOOL_LENGTH, 1, 9);
  EXPECT_EQ(g_inputError, 0);
  EXPECT_EQ(Ch().sd.ToolTable(2, 5), 0);
}

TEST_F(ValueKeys, SelectRowTakesATypedRowOfTheList) {
  u8 list[kListDescriptorSize] = {};
  // The list descriptor holds the first row, the last row and the number of visible rows.
  plat::PutU16(list + LIST_FIRST, 1);
  plat::PutU16(list + LIST_LAST, 100);
  list[LIST_VISIBLE] = 8;
  const struct {
    const char* input;
    u16 row;
    u8 message;
  } cases[] = {{"42", 42, 0}, {"1", 1, 0},     {"100", 100, 0}, {"0", 3, 8},  {"101", 3, 8},
               {"4.5", 3, 8}, {"12X", 3, 8},  {"", 3, 8},      {"-2", 3, 8}};
  for (const auto& c : cases) {
    g_listDescriptor = list;
    g_listCurrentRow = 3;
    g_inputError = 0;
    std::strcpy(g_inputLine, c.input);
    // Only whole numbers from 1 to 100 inclusive are taken. Anything else gives message 8 and
    // leaves the row at 3, and the typed line is kept unless it was empty.
    EXPECT_EQ(sk_Execute(SK_SELECT_ROW, 0, 9), 0);
    EXPECT_EQ(g_listCurrentRow, c.row) << c.input;
    EXPECT_EQ(g_inputError, c.message) << c.input;
    EXPECT_EQ(g_inputLine[0] == 0, c.message == 0 || !c.input[0]) << c.input;
  }
  g_listDescriptor = nullptr;  // a page without a list
  std::strcpy(g_inputLine, "5");
  sk_Execute(SK_SELECT_ROW, 0, 9);
  // With no list descriptor, any typed row is refused with message 8.
  EXPECT_EQ(g_inputError, 8);
}

TEST_F(ValueKeys, View3dIsSwitchedOnOnlyWhenItCanStart) {
  const struct {
    u32 active;
    i32 status;
    u8 result, opMessage;
    bool on;
  } cases[] = {{1, 7, 5, 0, true},      {0, 7, 5, 0, true},     // running, or started before
               {0, -3, 0, 0, false},    // not installed here: nothing to say
               {0, -2, 0, 36, false},   {0, -1, 0, 37, false}};
  for (const auto& c : cases) {
    // Operator messages are reset and the bit is switched off before each case, so every toggle is
    // an attempt to switch on.
    alm_ResetForTest();
    sk_SetModeBit(66, false);
    g_view3dActive = c.active;
    g_view3dVersion = c.status;
    // The view switches on if it is active or its version is 7. Version -3 refuses silently, while
    // -2 and -1 refuse with operator messages 36 and 37.
    EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), c.result) << c.status;
    EXPECT_EQ(sk_ModeBit(66), c.on) << c.status;
    for (u32 n : {36u, 37u}) EXPECT_EQ(OpMessage(n), n == c.opMessage) << c.status;
  }
}

TEST_F(ValueKeys, SimulationSwitchEmulatesEveryModuleAndRestoresThem) {
  g_controlFlags = 0x10;
  const u8 setSize = g_fixedScreenHeader[FSH_MENU_SET_SIZE];
  // The header's menu set size names the switch's mode bit. It is restored at the end of the test
  // because it is a global.
  g_fixedScreenHeader[FSH_MENU_SET_SIZE] = 40;  // the switch's mode bit
  g_amsd->setEmulationMask(0x0006);
  Ch().md.setEmulationSwitchSave(0x5A);
  // Off before it was ever on: nothing to restore.
  sk_SetModeBit(40, true);
  // Switching off while no switch-on was ever recorded returns 0 and keeps the bit set.
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 40, 5), 0);
  EXPECT_TRUE(sk_ModeBit(40));
  sk_SetModeBit(40, false);
  // Only in reset state.
  Ch().stateBits = 0;
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 40, 5), 0);
  EXPECT_EQ(g_amsd->emulationMask(), 0x0006u);
  Ch().stateBits = 0x02;
  g_linkFlags = LINK_BUS_READY;
  // Switching on in reset state with the bus ready emulates every module with a mask of all ones.
  // It zeroes the saved switch value, turns the machine off and clears bus ready.
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 40, 5), 5);
  EXPECT_TRUE(sk_ModeBit(40));
  EXPECT_EQ(g_amsd->emulationMask(), 0xFFFFFFFFu);
  EXPECT_EQ(Ch().md.emulationSwitchSave(), 0);
  EXPECT_EQ(g_machineOff, 1);
  EXPECT_FALSE(g_linkFlags & LINK_BUS_READY);  // the link starts again
  g_linkFlags = LINK_BUS_READY;
  // Switching off puts back mask 0x0006 and the saved value 0x5A held from the switch-on, turns
  // the machine on again and clears bus ready once more.
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 40, 5), 5);
  EXPECT_FALSE(sk_ModeBit(40));
  EXPECT_EQ(g_amsd->emulationMask(), 0x0006u);
  EXPECT_EQ(Ch().md.emulationSwitchSave(), 0x5A);
  EXPECT_EQ(g_machineOff, 0);
  EXPECT_FALSE(g_linkFlags & LINK_BUS_READY);
  g_linkFlags = 0;
  g_fixedScreenHeader[FSH_MENU_SET_SIZE] = setSize;
}

TEST_F(ValueKeys, RunningTimeCounterOfTheFamily) {
  for (u8 family : {u8(0x00), u8(0x02)}) {
    g_controlFlags = family;
    Ch().sd.setTotalTimeMs(5000);
    g_aset->setRunningSeconds(70);
    g_saveRequest = 0;
    // With family 0 the key clears the running seconds. With family 0x02 it clears the channel's
    // total time instead. Both request a save and return the third argument, 4.
    EXPECT_EQ(sk_Execute(SK_RESET_COUNTER, 2, 4), 4);
    EXPECT_EQ(Ch().sd.totalTimeMs(), family ? 0u : 5000u);
    EXPECT_EQ(g_aset->runningSeconds(), family ? 70u : 0u);
    EXPECT_EQ(g_saveRequest, 1);
  }
}

}  // namespace
