/*
 * Exercises the mask interpreter scr_RunMask and the page loader scr_LoadMaskPage. Program
 * assembles small byte programs, and the Mask fixture runs them with drawing calls traced into
 * `calls`. Each test then checks the traced records and texts, the field list returned through
 * fieldList and fieldListSize, and the globals the opcodes set. The page tests write a file of u32
 * offsets followed by a body, and select a page through one menu record whose MENU_PAGE_NO byte
 * names it. SetUp points tracing at the fixture's vector and TearDown detaches it first, before
 * that vector goes away with the fixture.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/mask_opcodes.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace screen_test {
namespace {

// A tiny assembler for test programs.
struct Program {
  // The assembled program, handed to scr_RunMask unchanged together with its size.
  std::vector<u8> bytes;
  Program& op(u8 code) { bytes.push_back(code); return *this; }
  Program& b(u8 v) { bytes.push_back(v); return *this; }
  // A 16-bit word, low byte first: 0x0102 is stored as 0x02 then 0x01, and bits above 16 are
  // dropped.
  Program& w(i32 v) {
    bytes.push_back(u8(v));
    bytes.push_back(u8(v >> 8));
    return *this;
  }
  Program& text(const char* s) {
    // Copies strlen + 1 bytes so the terminating zero goes into the program; the bad-program test
    // shows that text without its zero is refused.
    bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
};

class Mask : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    scr_ResetMaskForTest();
    chn_ResetForTests();
    alm_ResetForTest();
    // Zeroed UI state, mode bits and screen header mean every condition starts from mode 0, no
    // bits set and no program selected.
    std::memset(g_uiState, 0, sizeof g_uiState);
    std::memset(g_modeBits, 0, sizeof g_modeBits);
    std::memset(g_fixedScreenHeader, 0, sizeof g_fixedScreenHeader);
    g_selectedProgramName[0] = 0;
    g_holderSelectPending = 0;
    scr_TraceCallsForTest(&calls);
  }
  void TearDown() override {
    // Tracing is detached before the reset so no call is recorded during cleanup.
    scr_TraceCallsForTest(nullptr);
    scr_ResetMaskForTest();
    app_FreeChannelRecords();
    DrawingTest::TearDown();
  }
  u16 Run(const Program& p) {
    // Returns 0 for a program that ran to MASK_END, and 0xFFFF for a malformed one, as the tests
    // expect.
    return scr_RunMask(p.bytes.data(), u32(p.bytes.size()), &fieldList, &fieldListSize);
  }
  // The record code of each traced call, in call order.
  std::vector<u8> Records() const {
    std::vector<u8> r;
    for (const TracedCall& c : calls) r.push_back(c.record);
    return r;
  }
  std::vector<TracedCall> calls;
  // Stays nullptr when a run builds no field list, which several tests check.
  const u8* fieldList = nullptr;
  u32 fieldListSize = 0;
};

TEST_F(Mask, NestedConditionsAndElseDrawOnlyTheActiveBranches) {
  // MASK_IF_MODE compares its byte with this state in these tests, so 2 makes the outer condition
  // true.
  g_uiState[18] = 2;
  // Bit 9 lies in byte 9 / 8 = 1 at bit 9 % 8 = 1, which is the mask 0x02.
  g_modeBits[1] = 0x02;  // mode bit 9
  Program p;
  p.op(MASK_IF_MODE).b(2)                          // true
      .op(MASK_IF_BIT).b(9)                        //   true
      .op(MASK_TEXT).w(10).w(20).text("A")         //   drawn
      .op(MASK_ELSE)
      .op(MASK_TEXT).w(10).w(20).text("B")         //   skipped
      .op(MASK_ENDIF)
      .op(MASK_IF_NOT_BIT).b(9)                    //   false
      .op(MASK_IF_MODE).b(2)                       //     inside a false level
      .op(MASK_TEXT).w(10).w(20).text("C")
      .op(MASK_ELSE)                               //     level below inactive: stays false
      .op(MASK_TEXT).w(10).w(20).text("D")
      .op(MASK_ENDIF)
      .op(MASK_ENDIF)
      .op(MASK_ELSE)                               // mode branch off
      .op(MASK_TEXT).w(10).w(20).text("E")
      .op(MASK_ENDIF)
      .op(MASK_IF_NOT_STATE).b(3)                  // no program selected: true
      .op(MASK_TEXT).w(10).w(20).text("F")
      .op(MASK_ENDIF)
      .op(MASK_END).b(7).b(255);
  // Only "A" and "F" may be drawn. D is skipped because an ELSE whose enclosing level is inactive
  // stays false, and E is skipped because its ELSE belongs to a true IF.
  ASSERT_EQ(Run(p), 0);
  std::vector<std::string> texts;
  for (const TracedCall& c : calls) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "F"}));
  // The field list consists of the bytes after MASK_END up to and including the 255, so here it is
  // 7 and 255, size 2.
  ASSERT_EQ(fieldListSize, 2u);
  EXPECT_EQ(fieldList[0], 7);
}

// Eight levels are the limit. The ninth IF reuses the eighth level instead of pushing a new one,
// so its ENDIF leaves that level active at depth 7, and the PEN after it must still take effect.
TEST_F(Mask, NinthNestedIfSharesTheEighthLevel) {
  Program p;
  // Mode 0 matches the zeroed UI state, so all eight levels are true.
  for (int i = 0; i < 8; ++i) p.op(MASK_IF_MODE).b(0);  // eight true levels
  p.op(MASK_IF_MODE).b(1);                              // ninth: false, on level 8
  p.op(MASK_ENDIF);                                     // level 8 active again, depth 7
  p.op(MASK_PEN).w(0x0102);
  for (int i = 0; i < 7; ++i) p.op(MASK_ENDIF);
  p.op(MASK_END).b(255);
  ASSERT_EQ(Run(p), 0);
  // The pen word proves the record after the ninth ENDIF ran on an active level.
  EXPECT_EQ(g_penWord, 0x0102);
}

// Mode 5 is false here, yet MASK_RUN_FUNCTION still runs while the FILL_RECT in the same branch is
// skipped.
TEST_F(Mask, RunFunctionRunsInsideAFalseBranchAndBoxesFollowTheirBits) {
  Program p;
  p.op(MASK_IF_MODE).b(5).op(MASK_RUN_FUNCTION).b(1).b(20).op(MASK_FILL_RECT).b(3).w(0).w(0).w(10).w(10)
      .op(MASK_ENDIF)
      .op(MASK_MOVE_TO_ROW).w(100)
      .op(MASK_BEVEL_BOX).b(0x52).w(10).w(50).w(20).b(100)
      .op(MASK_END).b(255);
  ASSERT_EQ(Run(p), 0);
  // Exactly two traced calls: the rectangle fill inside the false branch adds none.
  ASSERT_EQ(Records(), (std::vector<u8>{102, 100}));
  // The fifth argument, 5, is the high nibble of the box byte 0x52.
  EXPECT_EQ(calls[1].args, (std::vector<i32>{10, 100, 50, 20, 5, 1}));  // high nibble, raised
}

TEST_F(Mask, LeaveFunctionRunsWhenAPageWithoutItIsDrawn) {
  g_fixedScreenHeader[FSH_LEAVE_FUNCTION + 1] = 33;
  g_fixedScreenHeader[FSH_LEAVE_ARGUMENT + 1] = 4;
  ASSERT_TRUE(scr_AllocatePageBuffer());
  // The program is copied into g_pageBuffer so that it runs from the buffer pages are loaded into;
  // it must fit that buffer.
  auto runPage = [&](const Program& p) {
    std::memcpy(g_pageBuffer, p.bytes.data(), p.bytes.size());
    return scr_RunMask(g_pageBuffer, u32(p.bytes.size()), &fieldList, &fieldListSize);
  };
  Program withLeave, keepLeave, without;
  withLeave.op(MASK_LEAVE_FUNCTION).b(2).op(MASK_END).b(255);
  keepLeave.op(MASK_LEAVE_FUNCTION).b(254).op(MASK_END).b(255);
  without.op(MASK_END).b(255);
  // A page with MASK_LEAVE_FUNCTION 2 sets the leave index to 2, a page with 254 keeps the
  // previous index, and a page without the opcode resets it to 0.
  ASSERT_EQ(runPage(withLeave), 0);
  EXPECT_EQ(g_pageLeaveIndex, 2);
  ASSERT_EQ(runPage(keepLeave), 0);
  EXPECT_EQ(g_pageLeaveIndex, 2);
  ASSERT_EQ(runPage(without), 0);
  EXPECT_EQ(g_pageLeaveIndex, 0);
}

// The header's main menu differs from the current one, so MASK_MAIN_MENU_PAGE requests menu 9 and
// stops the program at once. No text is drawn and no field list is returned.
TEST_F(Mask, MainMenuPageRequestsAPageChangeAndStops) {
  g_fixedScreenHeader[FSH_MAIN_MENU] = 1;  // current menu id is 0: differs
  Program p;
  p.op(MASK_MAIN_MENU_PAGE).b(0).b(9).op(MASK_TEXT).w(1).w(1).text("not drawn").op(MASK_END).b(255);
  ASSERT_EQ(Run(p), 0);
  EXPECT_EQ(fieldList, nullptr);
  EXPECT_EQ(g_pageChangeRequested, 1);
  EXPECT_EQ(g_pendingMenu, 9);
  EXPECT_EQ(g_pendingSoftkey, 248);
  EXPECT_EQ(g_listPosRequest, 2);
  EXPECT_TRUE(calls.empty());
}

// Each malformed program must return 0xFFFF, leave fieldList null and raise operator message 15,
// which is bit 15 % 8 = 7 (0x80) of byte 15 / 8 = 1.
TEST_F(Mask, BadProgramsEndWithMessage15AndNoFieldList) {
  const std::vector<std::vector<u8>> programs = {
      {0},                               // opcode 0
      {MASK_NOP, 99, MASK_END},          // unknown opcode
      {MASK_NOP, MASK_NOP},              // no end
      {MASK_PEN, 0x10},                  // record cut short
      {MASK_TEXT, 1, 0, 1, 0, 'A', 'B'}, // text without its zero
  };
  for (const auto& bytes : programs) {
    // Alarms are reset per program so each one has to raise the message itself.
    alm_ResetForTest();
    EXPECT_EQ(scr_RunMask(bytes.data(), u32(bytes.size()), &fieldList, &fieldListSize), 0xFFFF);
    EXPECT_EQ(fieldList, nullptr);
    EXPECT_TRUE(g_opMessages[1] & 0x80) << "operator message 15";
  }
}

// A page file with the given table entries and body.
std::string WritePageFile(const std::vector<u32>& table, const std::vector<u8>& body) {
  // ScratchDir empties the folder on every call, so the folder holds only this page file. Table
  // entries are written as u32 values through PutU32 ahead of the body.
  const std::string path = ScratchDir("pages") + "0EN.BBV";
  std::vector<u8> bytes(4 * table.size());
  for (size_t i = 0; i < table.size(); ++i) plat::PutU32(bytes.data() + 4 * i, table[i]);
  bytes.insert(bytes.end(), body.begin(), body.end());
  EXPECT_TRUE(plat::ReplaceFile(path.c_str(), bytes.data(), bytes.size()));
  return path;
}

TEST_F(Mask, PagesAreLoadedWithinTheirFileAndTableOnly) {
  // A single zeroed menu record whose MENU_PAGE_NO byte alone chooses the page.
  std::vector<u8> menu(kMenuRecordSize, 0);
  menu[MENU_PAGE_NO] = 2;
  g_menuTable = menu.data();
  g_menuTableSize = u32(menu.size());
  g_menuCount = 1;
  std::vector<u8> page2(1500, MASK_NOP);
  page2.back() = MASK_END;
  // Offsets count from the file start, including the 12-byte table. Page 2 spans entry 1 to entry
  // 2, so 13 to 1513 is 1500 bytes, and page 1 is the single MASK_END at 12.
  const std::string path = WritePageFile({12, 13, 13 + 1500}, [&] {
    std::vector<u8> b(1 + page2.size(), MASK_END);
    std::copy(page2.begin(), page2.end(), b.begin() + 1);
    return b;
  }());
  ASSERT_TRUE(scr_AllocatePageBuffer());
  g_hPageFile = plat::lopen(path.c_str(), plat::OF_READ);
  // Set so the test can see that a successful load clears it.
  g_inputShown = 1;
  EXPECT_EQ(scr_LoadMaskPage(), 0);
  EXPECT_EQ(g_loadedPage, 2);
  EXPECT_EQ(g_pageLength, 1500u);
  EXPECT_GE(g_pageBufferSize, 1500u);
  EXPECT_EQ(g_inputShown, 0);
  // Asking again for the page already loaded returns 1.
  EXPECT_EQ(scr_LoadMaskPage(), 1);  // already loaded
  // Running the loaded page gives it a field list, so the failed load below can be seen to drop
  // it.
  ASSERT_EQ(scr_RunMask(g_pageBuffer, g_pageLength, &g_pageFieldList, &g_pageFieldListSize), 0);
  ASSERT_NE(g_pageFieldList, nullptr);

  // A failed load leaves no field list of the old page in use.
  menu[MENU_PAGE_NO] = 3;  // beyond the table
  // Page 3 would need a fourth table entry, so the load fails with 0xFFFE and clears the page
  // number, length and field list.
  EXPECT_EQ(scr_LoadMaskPage(), 0xFFFE);
  EXPECT_EQ(g_loadedPage, 0);
  EXPECT_EQ(g_pageLength, 0u);
  EXPECT_EQ(g_pageFieldList, nullptr);
  EXPECT_EQ(g_pageFieldListSize, 0u);
  // The globals pointed into the local vector, so they are cleared before it is destroyed.
  g_menuTable = nullptr;
  g_menuCount = 0;
}

// Found by fuzzing the page file: a block-window element of the last page was
// read after its buffer had been freed (or moved by a longer page).
TEST_F(Mask, ElementsOfAPageGoWithItsBuffer) {
  std::vector<u8> menu(kMenuRecordSize, 0);
  menu[MENU_PAGE_NO] = 1;
  g_menuTable = menu.data();
  g_menuTableSize = u32(menu.size());
  g_menuCount = 1;
  // The table's two entries make page 1 span 8 to 3009, a 3001-byte page.
  const std::string path = WritePageFile({8, 9 + 3000}, std::vector<u8>(1 + 3000, MASK_END));
  const u8 fixedElement[4] = {};
  // Both loading a longer page and freeing the buffer must clear the pointers into the page
  // buffer, while an element outside the buffer is kept.
  for (bool freed : {false, true}) {
    scr_ResetMaskForTest();
    ASSERT_TRUE(scr_AllocatePageBuffer());
    // Pointers into the current buffer, at offsets 10 and 20.
    g_blockWindowElement = g_pageBuffer + 10;
    g_listDescriptor = g_pageBuffer + 20;
    g_editorElement = fixedElement;  // not the page's: kept
    g_hPageFile = plat::lopen(path.c_str(), plat::OF_READ);
    if (freed) scr_FreePageBuffer();
    else EXPECT_EQ(scr_LoadMaskPage(), 0);  // longer than the first buffer
    EXPECT_EQ(g_blockWindowElement, nullptr) << freed;
    EXPECT_EQ(g_listDescriptor, nullptr) << freed;
    EXPECT_EQ(g_editorElement, fixedElement) << freed;
  }
  g_editorElement = nullptr;
  g_menuTable = nullptr;
  g_menuCount = 0;
}

TEST_F(Mask, PageTableEntriesPastTheFileOrBackwardsAreRefused) {
  std::vector<u8> menu(kMenuRecordSize, 0);
  menu[MENU_PAGE_NO] = 1;
  g_menuTable = menu.data();
  g_menuTableSize = u32(menu.size());
  g_menuCount = 1;
  // The file is 8 table bytes plus 2 body bytes. An entry of 4000 lies past its end, and 4 lies
  // before the page's start at 8; both are refused with 0xFFFE and a zero length.
  const std::vector<std::vector<u32>> tables = {{8, 4000}, {8, 4}};
  for (const auto& table : tables) {
    scr_ResetMaskForTest();
    ASSERT_TRUE(scr_AllocatePageBuffer());
    const std::string path = WritePageFile(table, {MASK_END, 255});
    g_hPageFile = plat::lopen(path.c_str(), plat::OF_READ);
    EXPECT_EQ(scr_LoadMaskPage(), 0xFFFE);
    EXPECT_EQ(g_pageLength, 0u);
  }
  g_menuTable = nullptr;
  g_menuCount = 0;
}

}  // namespace
}  // namespace screen_test
