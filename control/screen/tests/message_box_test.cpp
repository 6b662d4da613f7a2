// The overlay message box, checked through the texts and frames it hands to
// the drawing layer on a 640 x 480 window.
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/menu_engine.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/message_box.h"
#include "control/screen/message_texts.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "screen_test_env.h"

namespace {

struct Drawn {
  std::string text;
  i32 x, y, attr;
};

ChannelRecord& Ch() { return *g_channelTable[0]; }

class MessageBox : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    chn_ResetForTests();
    scr_ResetMessageBoxForTest();
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    std::strcpy(g_messageBoxHeading, "ALARM");
    g_messageBoxRequest = {600, 200, 0x0F, 1};
    g_fullRedraw = 0;
    scr_TraceCallsForTest(&calls_);
    u16 h = 0;
    scr_TextExtent(0, " ", 1, &cw_, &h);
    lh_ = h;
    ASSERT_GT(cw_, 0);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    g_messageBoxRequest = {};
    g_messageBoxHeading[0] = 0;
    DrawingTest::TearDown();
  }
  // Lays out the texts as entries and finishes the box.
  void Box(const std::vector<std::string>& texts) {
    u16 count = 0;
    for (const std::string& t : texts) {
      std::snprintf(g_messageText, kMessageTextSize, "%s", t.c_str());
      scr_AddMessageBoxEntry(count, 0);
    }
    scr_AddMessageBoxEntry(count, 1);
  }
  std::vector<Drawn> Texts() const {
    std::vector<Drawn> out;
    i32 attr = 0;
    for (const TracedCall& c : calls_) {
      if (c.record == 107) attr = c.args[0];
      if (c.record == 105) out.push_back({c.text, c.args[0], c.args[1], attr});
    }
    return out;
  }
  std::vector<TracedCall> calls_;
  u16 cw_ = 0;
  i32 lh_ = 0;
};

// One short text: half the available columns, centred on the screen, the
// heading inverse, the number followed by ':'.
TEST_F(MessageBox, OneShortTextGivesACentredBoxOfHalfTheWidth) {
  Box({"42 SPINDLE"});
  const i32 columns = (600 / cw_ - 2) / 2;
  const i32 left = (640 - columns * cw_) / 2;
  const MessageBoxRect r = scr_MessageBoxRect();
  EXPECT_EQ(r.left, left - cw_ + 2);
  EXPECT_EQ(r.right, left + columns * cw_ - 2);
  EXPECT_EQ(r.top, 200 - 2 * lh_ + 2);
  const std::vector<Drawn> t = Texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "ALARM");
  EXPECT_EQ(t[0].attr & 0x80, 0x80);
  EXPECT_EQ(t[1].text, " 42:");
  EXPECT_EQ(t[2].text, " SPINDLE");
  EXPECT_EQ(t[0].x, left);
  bool excluded = false;
  for (const TracedCall& c : calls_) excluded |= c.record == 113 && c.args[0] == r.left && c.args[3] == r.bottom;
  EXPECT_TRUE(excluded);
}

// A blank before the number becomes '0'; a text without a number has none.
TEST_F(MessageBox, MessageNumbers) {
  struct Case {
    const char* in;
    i32 length;
    const char* out;
  } cases[] = {{" 42 SPINDLE", 3, "042 SPINDLE"}, {"1234: X", 4, "1234: X"}, {"NO NUMBER", -1, "NO NUMBER"},
               {"  ", -1, "  "}};
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(scr_FindMessageNumber(text), c.length) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

// Five messages: two in full, three as codes on one row of the box.
TEST_F(MessageBox, FiveMessagesTwoInFullThreeAsCodes) {
  Box({"1 FIRST", "2 SECOND", "3 THIRD", "4 FOURTH", "NONE"});
  std::vector<std::string> codes;
  std::vector<i32> rows;
  for (const Drawn& d : Texts())
    if (d.text[0] == 'A' && d.text != "ALARM") codes.push_back(d.text), rows.push_back(d.y);
  EXPECT_EQ(codes, (std::vector<std::string>{"A3 ", "A4 ", "Axxx "}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], rows[2]);
  EXPECT_EQ(rows[0], 200 + 2 * lh_);  // below the two full entries
  std::vector<i32> xs;
  for (const Drawn& d : Texts())
    if (d.text[0] == 'A' && d.text != "ALARM") xs.push_back(d.x);
  EXPECT_EQ(xs[1] - xs[0], 3 * cw_);  // side by side
  // A blank row closes the codes; the frames end above its bottom.
  std::vector<i32> bottoms;
  for (const TracedCall& c : calls_)
    if (c.record == 104) bottoms.push_back(c.args[3]);
  EXPECT_EQ(bottoms, (std::vector<i32>{200 + 3 * lh_ - 2, 200 + 3 * lh_ - 5}));
  EXPECT_EQ(scr_MessageBoxRect().bottom, 200 + 3 * lh_ + 2);
}

// A long text is broken at blanks; continuation rows are indented.
TEST_F(MessageBox, LongTextsBreakAtBlanks) {
  g_messageBoxRequest.width = i16(28 * cw_);  // 26 columns available
  Box({"7 AXIS X OUTSIDE ITS WORKING AREA LIMIT"});
  std::vector<std::string> rows;
  for (const Drawn& d : Texts()) rows.push_back(d.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"ALARM", " 7:", " AXIS X", "OUTSIDE", "ITS", "WORKING", "AREA LIMIT"}));
  // The box is as wide as the text up to its last blank that fits (21
  // columns); continuation rows start six columns behind the heading.
  const MessageBoxRect r = scr_MessageBoxRect();
  EXPECT_EQ(r.right - r.left - cw_ + 4, 21 * cw_);
  // A text without a number shows none.
  calls_.clear();
  Box({"NO NUMBER"});
  rows.clear();
  for (const Drawn& d : Texts()) rows.push_back(d.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"ALARM", " ", "NO NUMBER"}));
}

// The page is redrawn when the box appears, not while it stays, and once
// when the last message goes.
TEST_F(MessageBox, PageRedrawnWhenTheBoxChangesOrGoes) {
  alm_SetMessage(5);
  scr_DrawMessageBox();
  EXPECT_EQ(g_messageBoxShown, 1);
  EXPECT_EQ(g_fullRedraw, 1);
  EXPECT_EQ(g_messageBoxRequest.armed, 0);
  g_fullRedraw = 0;
  g_messageBoxRequest.armed = 1;
  scr_DrawMessageBox();
  EXPECT_EQ(g_fullRedraw, 0);
  std::memset(g_opMessages, 0, sizeof g_opMessages);
  scr_DrawMessageBox();
  EXPECT_EQ(g_fullRedraw, 1);
  EXPECT_EQ(g_messageBoxShown, 0);
  g_fullRedraw = 0;
  scr_DrawMessageBox();
  EXPECT_EQ(g_fullRedraw, 0);
  // Alarms and PLC messages count outside operating mode 1 only.
  Ch().alarms.count = 1;
  Ch().plcMessageBits[1] = 0x01;
  scr_DrawMessageBox();
  EXPECT_EQ(g_messageBoxShown, 2);
  g_uiState[18] = 1;
  scr_DrawMessageBox();
  EXPECT_EQ(g_messageBoxShown, 0);
  g_uiState[18] = 0;
}

}  // namespace
