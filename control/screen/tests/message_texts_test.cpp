/*
 * Tests how message texts are read from an offset-indexed text file, what is shown when a text is
 * missing, how placeholders are filled, and how rows of the alarm and message lists are drawn.
 * Each fixture writes a scratch table file, opens it into g_hTextFile and copies the file's
 * per-kind offsets into g_textKindTable before any text is read; TearDown closes the handle again.
 * The list-row tests record the drawing calls and read back the last drawn text and its attribute.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_list.h"
#include "control/screen/message_texts.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

// The per-number offset table starts at byte 36, so entry n sits at 36 + 4n; it gets the current
// file size, which is where the text and its NUL are appended. Example: with kTextNumbers = 1024,
// text 20 lands at offset 4132.
void AddText(std::vector<u8>& file, u16 n, const char* text) {
  plat::PutU32(file.data() + 36 + 4 * n, u32(file.size()));
  file.insert(file.end(), text, text + std::strlen(text) + 1);
}

// A text table with kind 1 texts 20 ("E ORDXX AT NXXXX") and 30 ("limit
// xxxxx reached"); every other entry is 0. Kind 7 shares it.
void OpenTextTable(const char* folder) {
  chn_ResetForTests();
  scr_ResetMessageTextsForTest();
  g_controlFlags = 0;
  // The file begins with a header of u32 table offsets, one per kind at 4 * (kind - 1); entries
  // left at 0 mean no text.
  std::vector<u8> file(36 + 4 * kTextNumbers, 0);
  plat::PutU32(file.data(), 36);          // kind 1
  plat::PutU32(file.data() + 4 * 6, 36);  // kind 7
  AddText(file, 20, "E ORDXX AT NXXXX");
  AddText(file, 30, "limit xxxxx reached");
  std::string path = screen_test::ScratchDir(folder) + "T.NTB";
  ASSERT_TRUE(plat::ReplaceFile(path.c_str(), file.data(), file.size()));
  g_hTextFile = plat::lopen(path.c_str(), plat::OF_READ);
  ASSERT_GE(g_hTextFile, 0);
  std::memset(g_textKindTable, 0, sizeof g_textKindTable);
  // g_textKindTable must hold the same offsets as the file header, because the reader looks tables
  // up here by kind - 1.
  g_textKindTable[0] = 36;
  g_textKindTable[6] = 36;
}

// Resetting the handle to -1 keeps later tests from reading through a closed handle.
void CloseTextTable() {
  plat::lclose(g_hTextFile);
  g_hTextFile = -1;
}

class MessageTexts : public ::testing::Test {
 protected:
  void SetUp() override { OpenTextTable("message_texts"); }
  void TearDown() override { CloseTextTable(); }
  std::string Read(u16 kind, u16 n) {
    char out[kMessageTextSize];
    scr_ReadMessageText(kind, n, out);
    return out;
  }
};

TEST_F(MessageTexts, MissingTextsShowNumberAndKind) {
  EXPECT_EQ(Read(1, 20), "E ORDXX AT NXXXX");
  // A missing text is shown as its number right-aligned in three columns, a slash and the kind;
  // four digits simply widen it.
  struct Case {
    u16 kind, number;
    const char* text;
  } cases[] = {
      {1, 21, " 21/1"},     // table entry 0
      {0, 20, " 20/0"},     // kind 0 has no table
      {1, 1024, "1024/1"},  // beyond the table
      {3, 20, " 20/3"},     // kind without a table
      {12, 1, "  1/12"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.kind, c.number), c.text) << c.kind << "/" << c.number;
}

TEST_F(MessageTexts, AlarmKindAndPlaceholders) {
  AlarmList& alarms = g_channelTable[0]->alarms;
  alarms.count = 3;
  alarms.codes[0] = 0x8000 + 21;
  alarms.codes[1] = 0x6000 + 5;
  alarms.codes[2] = 0x8000 + 20;
  g_channelTable[0]->programStack.levels[0].blockNumber = 42;
  g_messageSource = &alarms;
  // The argument 2 selects the second code, 0x6000 + 5, which has no text, and the returned 3 is
  // the kind shown after the slash.
  EXPECT_EQ(scr_GetAlarmText(2), 3);
  EXPECT_STREQ(g_messageText, "  5/3");
  // Only the first XX of text 20 is replaced, here by the argument 3 in two columns; NXXXX keeps
  // its letters.
  scr_GetAlarmText(3);
  EXPECT_STREQ(g_messageText, "E ORD 3 AT NXXXX");  // one placeholder only
  std::strcpy(alarms.texts[0], "ABNXXXX");
  scr_GetAlarmText(0);
  EXPECT_STREQ(g_messageText, "ABN  42");
  std::strcpy(alarms.texts[0], "ORDXX");
  scr_GetAlarmText(1);
  EXPECT_STREQ(g_messageText, "ORDXX");  // at position 0: left alone
}

// Bits are counted from bit 0 of byte 0 upwards: byte 1 bit 4 is bit 12 and byte 3 bit 6 is bit
// 30.
TEST_F(MessageTexts, BitMessagesCountSetBitsAndFillTheirNumber) {
  u8 bits[10] = {};
  bits[3] = 0x40;  // bit 30
  bits[1] = 0x10;  // bit 12
  g_messageSource = bits;
  // The second set bit is bit 30, whose text has its five-place placeholder filled with 0
  // left-aligned; the return value is the count of set bits, 2.
  EXPECT_EQ(scr_GetBitMessageText(10, 7, 2), 2);
  EXPECT_STREQ(g_messageText, "limit 0     reached");
  // The first set bit, 12, has no text in kind 7, so number and kind are shown.
  EXPECT_EQ(scr_GetBitMessageText(10, 7, 1), 2);
  EXPECT_STREQ(g_messageText, " 12/7");
}

// Rows of the alarm and message lists: which text each row shows, how long
// the list becomes, the current row inverted and rows past the texts blank.
class MessageListRows : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    OpenTextTable("message_rows");
    scr_TraceCallsForTest(&calls_);
    std::memset(descriptor_, 0, sizeof descriptor_);
    g_listDescriptor = descriptor_;
    g_pageRedraw = 1;
    g_listBlank = 0;
    g_listFirstRow = g_listCurrentRow = 0;
    std::memset(g_opMessages, 0, sizeof g_opMessages);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    g_listDescriptor = nullptr;
    g_pageRedraw = 0;
    CloseTextTable();
    DrawingTest::TearDown();
  }
  // The text drawn for list row `row` and whether it was inverted.
  std::string Row(u8 opcode, u8 row, bool* inverted = nullptr) {
    calls_.clear();
    g_listRow = row;
    // Rows are drawn twelve columns wide, so every expected text is padded or cut to 12
    // characters.
    scr_DrawMessageListRow(opcode, 12, 0, 10, 20);
    std::string text;
    u8 attr = 0;
    for (const TracedCall& c : calls_) {
      if (c.record == 107 && !c.args.empty()) attr = static_cast<u8>(c.args[0]);  // the text attribute
      if (!c.text.empty()) text = c.text;
    }
    // The 0x80 bit of the last text attribute set before drawing marks an inverted row.
    if (inverted) *inverted = attr & 0x80;
    return text;
  }
  // The list's last row index is read back as a u16 at byte 2 of the descriptor.
  u16 LastRow() const { return plat::GetU16(descriptor_ + 2); }
  std::vector<TracedCall> calls_;
  u8 descriptor_[16];
};

TEST_F(MessageListRows, AlarmsThenOperatorMessages) {
  AlarmList& alarms = g_channelTable[0]->alarms;
  alarms.count = 2;
  alarms.codes[0] = 0x8000 + 21;
  alarms.codes[1] = 0x8000 + 20;
  g_opMessages[3] = 0x40;  // message 30
  // Row 1 is the first alarm, so alarms come before operator messages and rows count from 1 here.
  EXPECT_EQ(Row(49, 1), " 21/1       ");
  EXPECT_EQ(LastRow(), 2) << "two alarms and one message: rows 0-2";
  // The second alarm's XX is replaced by its position 2, then the text is cut to 12 columns.
  EXPECT_EQ(Row(49, 2), "E ORD 2 AT N");
  EXPECT_EQ(Row(49, 3), "limit 0     ");
  EXPECT_EQ(Row(49, 4), std::string(12, ' ')) << "past the texts";
  g_listBlank = 1;
  EXPECT_EQ(Row(49, 1), std::string(12, ' '));
}

TEST_F(MessageListRows, OnlyTheCurrentRowWithATextIsInverted) {
  AlarmList& alarms = g_channelTable[0]->alarms;
  alarms.count = 1;
  alarms.codes[0] = 0x8000 + 20;
  g_listCurrentRow = 1;
  bool inverted = false;
  Row(49, 1, &inverted);
  EXPECT_TRUE(inverted);
  Row(49, 0, &inverted);
  EXPECT_FALSE(inverted);
  g_listCurrentRow = 3;
  Row(49, 3, &inverted);
  EXPECT_FALSE(inverted) << "a blank row is never inverted";
  // With these control flags the current row is no longer inverted.
  g_controlFlags = 0x0A;
  g_listCurrentRow = 1;
  Row(49, 1, &inverted);
  EXPECT_FALSE(inverted) << "not in that control family";
}

TEST_F(MessageListRows, ChannelMessagesThenPlcMessages) {
  ChannelRecord& ch = *g_channelTable[0];
  ch.plcMessageBits[2] = 0x01;  // PLC message 16
  g_textKindTable[4] = 36;      // kinds 4 and 5 share the table
  g_textKindTable[3] = 36;
  // PLC message 16, bit 0 of byte 2, is read as kind 5; its entry in the shared table is 0, so
  // number and kind are shown.
  EXPECT_EQ(Row(52, 1), " 16/5       ");
  EXPECT_EQ(Row(53, 2), std::string(12, ' '));
  // With the PLC's own table open its texts come from there.
  const char text[] = "PLC TEXT 16";
  // The PLC table has an 8-byte header with kind 5's table offset at byte 4, followed by the
  // number table at 8 and then the text.
  const u32 textAt = 8 + 4 * kTextNumbers;
  std::vector<u8> plc(textAt + sizeof text, 0);
  plat::PutU32(plc.data() + 4, 8);  // kind 5
  plat::PutU32(plc.data() + 8 + 4 * 16, textAt);
  std::memcpy(plc.data() + textAt, text, sizeof text);
  std::string path = screen_test::ScratchDir("message_rows") + "T.PTB";
  ASSERT_TRUE(plat::ReplaceFile(path.c_str(), plc.data(), plc.size()));
  g_hPlcTextFile = plat::lopen(path.c_str(), plat::OF_READ);
  ASSERT_GE(g_hPlcTextFile, 0);
  // Kind 5's offset must now point into the PLC file's layout, which starts its number table at 8
  // rather than 36.
  g_textKindTable[4] = 8;
  EXPECT_EQ(Row(52, 1), "PLC TEXT 16 ");
  plat::lclose(g_hPlcTextFile);
  g_hPlcTextFile = -1;
}

}  // namespace
