#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/screen/message_texts.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

// A text table with kind 1 texts 20 ("E ORDXX AT NXXXX") and 30 ("limit
// xxxxx reached"); every other entry is 0.
class MessageTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    scr_ResetMessageTextsForTest();
    g_controlFlags = 0;
    std::vector<u8> file(36 + 4 * kTextNumbers, 0);
    plat::PutU32(file.data(), 36);  // kind 1
    plat::PutU32(file.data() + 4 * 6, 36);  // kind 7 shares the table
    AddText(file, 20, "E ORDXX AT NXXXX");
    AddText(file, 30, "limit xxxxx reached");
    path_ = screen_test::ScratchDir("message_texts") + "T.NTB";
    ASSERT_TRUE(plat::ReplaceFile(path_.c_str(), file.data(), file.size()));
    g_hTextFile = plat::lopen(path_.c_str(), plat::OF_READ);
    ASSERT_GE(g_hTextFile, 0);
    std::memset(g_textKindTable, 0, sizeof g_textKindTable);
    g_textKindTable[0] = 36;
    g_textKindTable[6] = 36;
  }
  void TearDown() override {
    plat::lclose(g_hTextFile);
    g_hTextFile = -1;
  }
  static void AddText(std::vector<u8>& file, u16 n, const char* text) {
    plat::PutU32(file.data() + 36 + 4 * n, u32(file.size()));
    file.insert(file.end(), text, text + std::strlen(text) + 1);
  }
  std::string Read(u16 kind, u16 n) {
    char out[kMessageTextSize];
    scr_ReadMessageText(kind, n, out);
    return out;
  }
  std::string path_;
};

TEST_F(MessageTexts, MissingTextsShowNumberAndKind) {
  EXPECT_EQ(Read(1, 20), "E ORDXX AT NXXXX");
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
  EXPECT_EQ(scr_GetAlarmText(2), 3);
  EXPECT_STREQ(g_messageText, "  5/3");
  scr_GetAlarmText(3);
  EXPECT_STREQ(g_messageText, "E ORD 3 AT NXXXX");  // one placeholder only
  std::strcpy(alarms.texts[0], "ABNXXXX");
  scr_GetAlarmText(0);
  EXPECT_STREQ(g_messageText, "ABN  42");
  std::strcpy(alarms.texts[0], "ORDXX");
  scr_GetAlarmText(1);
  EXPECT_STREQ(g_messageText, "ORDXX");  // at position 0: left alone
}

TEST_F(MessageTexts, BitMessagesCountSetBitsAndFillTheirNumber) {
  u8 bits[10] = {};
  bits[3] = 0x40;  // bit 30
  bits[1] = 0x10;  // bit 12
  g_messageSource = bits;
  EXPECT_EQ(scr_GetBitMessageText(10, 7, 2), 2);
  EXPECT_STREQ(g_messageText, "limit 0     reached");
  EXPECT_EQ(scr_GetBitMessageText(10, 7, 1), 2);
  EXPECT_STREQ(g_messageText, " 12/7");
}

}  // namespace
