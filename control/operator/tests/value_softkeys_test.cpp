// Soft keys that set R parameters, mode bits, radio choices and the plane,
// and propose code words to the editor, run through the dispatcher.
#include <gtest/gtest.h>

#include <cstring>

#include "control/operator/editor.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/tests/input_fixture.h"
#include "control/screen/value_fields.h"

namespace {

class ValueKeys : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    sk_ResetDispatcherForTest();
    std::memset(g_modeBits, 0, sizeof g_modeBits);
    std::memset(g_radioGroups, 0, sizeof g_radioGroups);
    g_edPendingLines[0][0] = 0;
    g_inputError = 0;
  }
  void TearDown() override { std::memcpy(g_planeText, "G17", 4); }
};

TEST_F(ValueKeys, RParametersTakeTheNumberOfTheKeyPressed) {
  g_lastSlot = 3;  // F6 ... the fourth soft key
  const struct {
    u8 code;
    f64 before, after;
  } cases[] = {{SK_SET_PARAM, 7.0, 4.0}, {SK_SET_PARAM_X10, 7.0, 40.0}, {SK_ADD_PARAM, 2.5, 6.5}};
  for (const auto& c : cases) {
    Ch().sd.setRParam(250, c.before);
    EXPECT_EQ(sk_Execute(c.code, 250, 9), 9);
    EXPECT_DOUBLE_EQ(Ch().sd.rParam(250), c.after) << int(c.code);
  }
}

TEST_F(ValueKeys, CodeWordsProposedToTheEditor) {
  const struct {
    u8 code, a1;
    const char* proposed;
  } cases[] = {{SK_CODE_TEXT, 0x83, "M03"}, {SK_CODE_TEXT, 1, "G01"}, {SK_CODE_TEXT, 90, "G90"},
               {SK_CODE_TEXT, 16, "G18"}, {SK_BLANK_TEXT, 0, " "}, {SK_BLANK_TEXT, 1, ""}};
  sk_Execute(SK_PLANE, 2, 0);
  for (const auto& c : cases) {
    g_edPendingLines[0][0] = 0;
    sk_Execute(c.code, c.a1, 0);
    EXPECT_STREQ(g_edPendingLines[0], c.proposed) << int(c.a1);
  }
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
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 0);
  EXPECT_EQ(g_inputError, 30);
  EXPECT_FALSE(sk_ModeBit(66));
  Ch().stateBits = 0x02;
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 5);
  EXPECT_TRUE(sk_ModeBit(66));
  Ch().stateBits = 0;
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 66, 5), 5);
  EXPECT_FALSE(sk_ModeBit(66));
  g_controlFlags = 0x10;  // the simulation bit only in reset state
  EXPECT_EQ(sk_Execute(SK_TOGGLE_BIT, 65, 5), 0);
  EXPECT_FALSE(sk_ModeBit(65));
  // One choice per radio group.
  sk_Execute(SK_RADIO_BIT, 17, 0);
  sk_Execute(SK_RADIO_BIT, 19, 0);
  EXPECT_EQ(g_radioGroups[2], 0x08);
}

}  // namespace
