#include <gtest/gtest.h>

#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/field_list.h"
#include "control/screen/field_opcodes.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"

namespace {

class FieldList : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    alm_ResetForTest();
    scr_ResetFieldListForTest();
    scr_ResetMaskForTest();
    sk_ResetMenuEngineForTest();
    g_screenUpdate = 0;
  }
  u16 Run(const std::vector<u8>& list, u8 full = 1) { return scr_RunFieldList(list.data(), u32(list.size()), full); }
};

TEST_F(FieldList, RecordSizesFollowTheOpcodeTable) {
  struct Case {
    std::vector<u8> record;
    u32 size;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
      {{29, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'R', '1', 0}, 14},
      {{100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 22},
      {{157, 0, 0, 0, 0, 0, 0, 0}, 8},  // empty text
      {{231, 0, 0, 0}, 4},
      {{19, 0}, 0},                      // unknown opcode
      {{245}, 0},
      {{29, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'R'}, 0},  // text without its zero
      {{202, 1, 0, 0}, 0},                              // runs past the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scr_FieldRecordSize(c.record.data(), 0, u32(c.record.size())), c.size) << int(c.record[0]);
  }
}

TEST_F(FieldList, EndsAndRefusals) {
  EXPECT_EQ(Run({255}), 0);
  EXPECT_EQ(scr_RunFieldList(nullptr, 0, 1), 0xFFFE);
  EXPECT_EQ(Run({19, 255}), 0xFFFF);
  EXPECT_TRUE(g_opMessages[OPMSG_BAD_FIELD_LIST / 8] & (1 << (OPMSG_BAD_FIELD_LIST % 8)));
  EXPECT_EQ(Run({212}), 0xFFFF);  // short record at the end
  g_pageChangeRequested = 1;
  EXPECT_EQ(Run({19}), 0);
}

TEST_F(FieldList, ConditionsNestAndElseOnlyUnderAnActiveLevel) {
  g_modeBits[1] = 0x02;  // bit 9
  struct Case {
    std::vector<std::vector<u8>> records;  // conditions, in order
    u8 active;
  } cases[] = {
      {{{250, 0, 9}}, 1},
      {{{250, 0, 10}}, 0},
      {{{250, 0, 10}, {250, 1, 0}}, 1},
      {{{250, 0, 10}, {250, 0, 9}, {250, 1, 0}}, 0},  // ELSE below a false level stays false
      {{{249, 0, 0}, {248, 0, 0}}, 0},
      {{{250, 0, 9}, {250, 0, 10}, {250, 2, 0}}, 1},
      {{{251, 0, 7}}, 0},   // unknown channel state
      {{{251, 0, 0x44}}, 0},  // axis above 3
  };
  for (const Case& c : cases) {
    g_condDepth = 0;
    g_condActive[0] = 1;
    for (const auto& r : c.records) scr_FieldCondition(r[0], r[1], r[2]);
    EXPECT_EQ(g_condActive[g_condDepth], c.active) << c.records.size();
  }
}

TEST_F(FieldList, DeepIfsShareTheLastLevel) {
  for (int i = 0; i < 12; ++i) scr_FieldCondition(250, 0, 0);
  EXPECT_EQ(g_condDepth, 8);
}

TEST_F(FieldList, ChangedChannelStateRedrawsItsBranchOnce) {
  const std::vector<u8> list = {251, 0, 0, 181, 0, 0, 0, 0, 0, 0, 255};
  const std::vector<u8> open = {251, 0, 0, 181, 0, 0, 0, 0, 0, 0, 255};
  Run(list);
  EXPECT_FALSE(g_screenUpdate & 0x20);
  g_channelTable[0]->stateBits = 0x01;
  Run(open);
  EXPECT_TRUE(g_screenUpdate & 0x20);
  Run(open);
  EXPECT_FALSE(g_screenUpdate & 0x20);
  Run({251, 0, 1, 251, 2, 0, 255});
  EXPECT_FALSE(g_screenUpdate & 0x20);  // its ENDIF clears the bit
}

TEST_F(FieldList, ModeChangeEndsTheIncrementalPassAndSetsTheJogIncrement) {
  const std::vector<u8> page = {176, 6, 0, 0, 255};
  g_pageFieldList = page.data();
  g_pageFieldListSize = u32(page.size());
  ChannelRecord& ch = *g_channelTable[0];
  ch.updateBits[g_fieldUpdateBase[32] / 16] |= u16(1u << (g_fieldUpdateBase[32] % 16));
  struct Case {
    u8 mode;
    i32 jog;
  } cases[] = {{7, 100}, {10, 100}, {5, 1}};
  for (const Case& c : cases) {
    ch.operatingMode = u8(c.mode << 4);
    EXPECT_EQ(scr_RunFieldList(page.data(), u32(page.size()), 0), 0);
    EXPECT_EQ(g_uiState[18], c.mode);
    EXPECT_EQ(g_jogIncrement, c.jog);
    EXPECT_EQ(g_firstMenuEntry, 1);
  }
  EXPECT_EQ(scr_RunFieldList(page.data(), u32(page.size()), 0), 0);
  EXPECT_EQ(g_firstMenuEntry, 2);
}

TEST_F(FieldList, ListSlotsRestoreOnFullPassesAndSaveOnOthers) {
  g_cursorField = 2;
  g_listCurrentRow = 17;
  g_listFirstRow = 11;
  Run({212, 3, 255}, 0);
  g_cursorField = 1;
  g_listCurrentRow = g_listFirstRow = 0;
  Run({212, 3, 255}, 1);
  EXPECT_EQ(g_cursorField, 2);
  EXPECT_EQ(g_listCurrentRow, 17);
  EXPECT_EQ(g_listFirstRow, 11);
}

TEST_F(FieldList, ChannelStateBoxEndsTheList) {
  g_channelStateBox = 1;
  EXPECT_EQ(Run({252, 19, 255}), 0);  // the bad record behind it is never read
}

}  // namespace
