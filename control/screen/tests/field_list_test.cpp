#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/field_list.h"
#include "control/screen/field_opcodes.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/byte_ring.h"
#include "control/shell/global_blocks.h"
#include "control/shell/view3d.h"
#include "control/nc/reader.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_orders.h"
#include "platform/sys/bytes.h"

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

// The 3D view area record gives its four operands to the view while it runs.
TEST_F(FieldList, ViewAreaReachesTheActiveView) {
  const std::vector<u8> list = {101, 10, 0, 20, 0, 44, 1, 200, 0, 255};
  v3d_Reset();
  Run(list);
  EXPECT_EQ(g_view3dAreaKnown, 0);
  g_view3dActive = 1;
  Run(list);
  EXPECT_EQ(g_view3dAreaKnown, 1);
  EXPECT_EQ(std::vector<i16>(g_view3dArea, g_view3dArea + 4), (std::vector<i16>{10, 20, 300, 200}));
  v3d_Reset();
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
  } cases[] = {{7, 100}, {10, 100}, {5, 1}, {11, 25}};
  ch.variableJogIncrement = 25;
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

// The program buffer holds "P12" with its cursor line at file position 120
// (in a folder without the file, so a save writes nothing); the MDI buffer,
// current and to be written, holds "G1".
void HoldEditedProgram() {
  ed_ResetForTest();
  ed_SetMemoryLimits(65535);
  g_curEditBuffer = &g_edProgramBuffer;
  std::strcpy(g_edProgramBuffer.folder, "/nonexistent-folder/");
  std::strcpy(g_edProgramBuffer.name, "P12");
  ASSERT_EQ(ed_PutLine(nullptr, "N10 "), 0);
  g_edProgramBuffer.cursor = g_edProgramBuffer.head;
  g_edProgramBuffer.head->fileOffset = 120;
  g_edProgramBuffer.flags = 0;  // held as loaded from there, nothing to write
  std::strcpy(g_edLoadedPath, "/nonexistent-folder/P12");
  g_curEditBuffer = &g_edMdiBuffer;
  ASSERT_EQ(ed_PutListLine(nullptr, "G1"), 0);
  g_edMdiBuffer.cursor = g_edMdiBuffer.head;
  g_edMdiBuffer.flags = EDF_DIRTY;
}

// The editor follows the operating mode: leaving the edit mode selects the
// edited program at its cursor line, coming back reloads it where the
// channel's reader stands.
TEST_F(FieldList, ModeChangeHandsTheProgramBetweenEditorAndChannel) {
  struct Case {
    const char* name;
    u8 family, from, to;
    bool selected;
    u16 depth;
    std::vector<u8> selectPayload;  // empty: nothing posted
    i32 reloadAt;
    bool bufferCurrent, mdiCleared, dirtyCleared, latchesCleared;
  };
  const std::vector<u8> atCursor = {120, 0, 0, 0, 'P', '1', '2'};  // file position 120, "P12"
  const Case cases[] = {
      {"0x10 leaving edit selects at the cursor", 0x10, 1, 0, true, 0, atCursor, -1, true, true, false, true},
      {"0x10 leaving edit without a program", 0x10, 1, 0, false, 0, {}, -1, false, true, false, true},
      {"0x10 back to edit reloads at the reader", 0x10, 4, 1, true, 0, {}, 300, false, true, false, false},
      {"0x10 from a subprogram reloads at the start", 0x10, 2, 1, true, 1, {}, 0, false, true, true, false},
      {"0x02 entering mode 4 selects at the cursor", 0x02, 0, 4, true, 0, atCursor, -1, false, false, false, false},
      {"0x02 back to edit reloads", 0x02, 4, 1, true, 0, {}, 300, false, false, false, false},
      {"0x02 back to edit without a program", 0x02, 4, 1, false, 0, {}, -1, false, false, false, false},
      {"other families leave the editor", 0x00, 1, 4, true, 0, {}, -1, false, false, false, false},
  };
  const std::vector<u8> page = {255};
  for (const Case& c : cases) {
    SetUp();
    g_pageFieldList = page.data();
    g_pageFieldListSize = u32(page.size());
    ChannelRecord& ch = *g_channelTable[0];
    ch.updateBits[g_fieldUpdateBase[32] / 16] |= u16(1u << (g_fieldUpdateBase[32] % 16));
    ch.operatingMode = u8(c.to << 4);
    ch.statusFlags = c.selected ? 0x10 : 0;
    ch.programStack.depth = c.depth;
    ProgramLine line{};
    line.fileOffset = 300;
    ch.reader.currentLine = &line;
    g_controlFlags = c.family;
    g_uiState[18] = c.from;
    HoldEditedProgram();
    g_backspaceOnN = g_backspaceOnO = 1;
    g_inputError = 5;
    util_RingClear(g_cmdQueue);
    EXPECT_EQ(scr_RunFieldList(page.data(), u32(page.size()), 0), 0) << c.name;
    ch.reader.currentLine = nullptr;
    EXPECT_EQ(g_uiState[18], c.to) << c.name;
    std::vector<u8> selected;
    u8 e[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) {
      if (plat::GetU16(e + 1) == 561) selected.assign(e + 3, e + n);
    }
    EXPECT_EQ(selected, c.selectPayload) << c.name;
    const EditorBuffer& b = g_edProgramBuffer;
    EXPECT_EQ((b.flags & EDF_RELOAD) ? b.targetPosition : -1, c.reloadAt) << c.name;
    EXPECT_EQ(g_curEditBuffer == &g_edProgramBuffer, c.bufferCurrent) << c.name;
    EXPECT_EQ((b.flags & EDF_DIRTY) != 0, c.bufferCurrent) << c.name;
    EXPECT_EQ(std::string(g_edMdiBuffer.head->text).empty(), c.mdiCleared) << c.name;
    EXPECT_EQ(!(g_edMdiBuffer.flags & EDF_DIRTY), c.dirtyCleared) << c.name;
    EXPECT_EQ(g_backspaceOnN == 0 && g_backspaceOnO == 0, c.latchesCleared) << c.name;
    EXPECT_EQ(g_inputError, (c.family & 0x10) ? 0 : 5) << c.name;
  }
  ed_ResetForTest();
  g_backspaceOnN = g_backspaceOnO = 0;
  g_controlFlags = 0;
  g_pageFieldList = nullptr;
  g_pageFieldListSize = 0;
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

// A list header whose rows end in two 254 records sends the second one back
// to the header for ever; so does a stale header position. Such a list is
// refused like any bad list, and the pass ends.
TEST_F(FieldList, RowLoopsThatWouldNeverEndAreRefused) {
  static const u8 kDescriptor[kListDescriptorSize] = {1, 0, 50, 0, 0, 0, 20, 0, 3, 0};
  auto header = [] {
    std::vector<u8> r = {202};
    r.insert(r.end(), kDescriptor, kDescriptor + kListDescriptorSize);
    return r;
  };
  auto cat = [](std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<u8> list;
    bool staleHeader;  // a header position left over from another list
    u16 result;
  } cases[] = {
      {"one row loop", cat(header(), {151, 1, 0, 254, 255}), false, 0},
      {"two row loops", cat(header(), {254, 254, 255}), false, 0xFFFF},
      {"stale header on a 254", {254, 254, 255}, true, 0xFFFF},
      {"stale header on the 254 itself", {254, 255}, true, 0xFFFF},
  };
  for (const Case& c : cases) {
    scr_ResetFieldListForTest();
    alm_ResetForTest();
    if (c.staleHeader) {
      g_listDescriptor = kDescriptor;
      g_listHeaderAt = 0;
    }
    EXPECT_EQ(Run(c.list), c.result) << c.what;
    EXPECT_EQ(bool(g_opMessages[OPMSG_BAD_FIELD_LIST / 8] & (1 << (OPMSG_BAD_FIELD_LIST % 8))), c.result == 0xFFFF)
        << c.what;
  }
}

// The screen-update word is 16 bits wide: clearing one of its bits leaves
// the shift, clock, DNC and data input/output bits of the high byte alone.
TEST_F(FieldList, ClearingOneScreenUpdateBitKeepsTheOthers) {
  static const u8 kDirectoryField[] = {204, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
  const u16 high = SCRUPD_KEY_SHIFT | SCRUPD_DNC | SCRUPD_TEXT_LINE | 0x8000;
  struct Case {
    const char* what;
    void (*pass)();
    u16 cleared;
    u16 kept;  // the end of a refresh clears the shift and DNC bits on purpose
  } cases[] = {
      {"pass start and ENDIF", [] { scr_RunFieldList(std::vector<u8>{250, 0, 9, 250, 2, 0, 255}.data(), 7, 1); },
       SCRUPD_DATA_INPUT, high},
      {"directory field", [] { scr_OrderBlockWindow(kDirectoryField); }, SCRUPD_INPUT_TAKEN, high},
      {"page refresh", [] { scr_RefreshPage(1); }, SCRUPD_FEED_SPINDLE | SCRUPD_SELECTOR, SCRUPD_TEXT_LINE | 0x8000},
  };
  for (const Case& c : cases) {
    g_screenUpdate = u16(high | c.cleared);
    c.pass();
    EXPECT_EQ(g_screenUpdate & c.kept, c.kept) << c.what;
    EXPECT_EQ(g_screenUpdate & c.cleared, 0) << c.what;
  }
}

}  // namespace
