/*
 * Tests the list cursor, row selection, page-state reset and incremental page refresh by setting
 * screen globals directly and calling the scr_ functions. Each test builds a list descriptor as a
 * byte buffer, writing it with PutU16 at the LIST_ offsets and publishing it through
 * g_listDescriptor. It then sets the cursor globals and g_keyState before the call and checks the
 * globals afterwards. PageState's SetUp installs a list of rows 1 to 9 with four visible and
 * resets refresh state before every test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "platform/sys/bytes.h"

namespace {

// Used as the list position: c goes to g_cursorField, r to g_listCurrentRow and f to
// g_listFirstRow.
struct Cursor {
  u8 c;
  u16 r, f;
};

// One key press. family becomes g_controlFlags, fields becomes g_fieldCountRedraw, and column2
// becomes LIST_COLUMN2_X. from is the position before the key, and to and pendingMenu are the
// position and page request expected after it.
struct Case {
  const char* name;
  u8 family;
  u16 first, last;
  u8 visible, flags, fields;
  u16 column2;
  Cursor from;
  u16 key;
  Cursor to;
  u8 pendingMenu;
};

class ListCursor : public ::testing::TestWithParam<Case> {};

TEST_P(ListCursor, MovesAsTheKeySays) {
  const Case& c = GetParam();
  // Static, so the buffer g_listDescriptor points at outlives each run. Every case rewrites the
  // same six entries.
  static u8 d[kListDescriptorSize];
  plat::PutU16(d + LIST_FIRST, c.first);
  plat::PutU16(d + LIST_LAST, c.last);
  plat::PutU16(d + LIST_COLUMN2_X, c.column2);
  plat::PutU16(d + LIST_ROW_HEIGHT, 10);
  d[LIST_VISIBLE] = c.visible;
  d[LIST_FLAGS] = c.flags;
  g_listDescriptor = d;
  g_controlFlags = c.family;
  g_fieldCountRedraw = c.fields;
  g_cursorField = c.from.c;
  g_listCurrentRow = c.from.r;
  g_listFirstRow = c.from.f;
  // Distinct values show which page a key asked for. Down on the last row expects 9 and up on the
  // first row expects 8, while every other case expects pendingMenu to stay 0.
  g_listNextPage = 9;
  g_listPrevPage = 8;
  g_pendingMenu = 0;
  g_keyState = c.key;
  scr_MoveListCursor();
  EXPECT_EQ(g_cursorField, c.to.c) << c.name;
  EXPECT_EQ(g_listCurrentRow, c.to.r) << c.name;
  EXPECT_EQ(g_listFirstRow, c.to.f) << c.name;
  EXPECT_EQ(g_pendingMenu, c.pendingMenu) << c.name;
}

// Worked example for page down: starting at row 5 with row 1 first and 10 visible, the cursor
// moves to row 15 and the list shows from row 11. With a second column (column2 100), down from
// row 10 moves the first row from 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListCursor,
    ::testing::Values(
        Case{"down on the last row pages on", 0, 1, 50, 10, 0, 1, 0, {1, 50, 41}, KEY_DOWN, {1, 50, 41}, 9},
        Case{"page down scrolls a screen", 0, 1, 50, 10, 0, 1, 0, {1, 5, 1}, KEY_PGDN, {1, 15, 11}, 0},
        Case{"up on the first row pages back", 0, 1, 50, 10, 0, 1, 0, {1, 1, 1}, KEY_UP, {1, 1, 1}, 8},
        Case{"right past the last field goes down", 0, 1, 50, 10, 0, 2, 0, {2, 4, 1}, KEY_RIGHT, {1, 5, 1}, 0},
        Case{"two columns scroll by two", 0, 1, 50, 10, 0, 1, 100, {1, 10, 1}, KEY_DOWN, {1, 11, 3}, 0},
        Case{"flag 0x20 stops the rows", 0, 1, 50, 10, 0x20, 1, 0, {1, 5, 1}, KEY_DOWN, {1, 5, 1}, 0},
        Case{"2+8 right wraps to the start", 0x0A, 1, 20, 10, 0, 3, 0, {3, 20, 11}, KEY_RIGHT, {1, 1, 1}, 0},
        Case{"2+8 up to the column's bottom", 0x0A, 20, 60, 10, 0x10, 2, 0, {2, 30, 30}, KEY_UP, {1, 39, 30}, 0},
        Case{"zero visible rows is refused", 0, 1, 50, 0, 0, 1, 0, {1, 5, 1}, KEY_DOWN, {1, 5, 1}, 0}));

class PageState : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::PutU16(d_ + LIST_FIRST, 1);
    plat::PutU16(d_ + LIST_LAST, 9);
    plat::PutU16(d_ + LIST_COLUMN2_X, 0);
    d_[LIST_VISIBLE] = 4;
    d_[LIST_FLAGS] = 0;
    g_listDescriptor = d_;
    g_controlFlags = 0;
    scr_ResetPageRefreshForTest();
  }
  u8 d_[kListDescriptorSize] = {};
};

// Row 0 is clamped up to LIST_FIRST 1 and row 99 down to LIST_LAST 9. With a second column, row 7
// shows from row 6, but from row 5 once flag 0x02 is set.
TEST_F(PageState, SelectedRowsAreClampedAndShown) {
  scr_SelectListRow(0);
  EXPECT_EQ(g_listCurrentRow, 1);
  plat::PutU16(d_ + LIST_COLUMN2_X, 100);
  scr_SelectListRow(7);
  EXPECT_EQ(g_listFirstRow, 6);
  d_[LIST_FLAGS] = 0x02;
  scr_SelectListRow(7);
  EXPECT_EQ(g_listFirstRow, 5);
  scr_SelectListRow(99);
  EXPECT_EQ(g_listCurrentRow, 9);
}

// Typed row 12 is past LIST_LAST 9, so the row stays 3 and the input line is emptied. A later "8"
// is taken.
TEST_F(PageState, TypedRowOutsideTheListIsDroppedWithTheInput) {
  g_listCurrentRow = 3;
  std::strcpy(g_inputLine, "12");
  g_keyState = KEY_NUMBER_ENTRY;
  scr_MoveListCursor();
  EXPECT_EQ(g_listCurrentRow, 3);
  EXPECT_STREQ(g_inputLine, "");
  std::strcpy(g_inputLine, "8");
  scr_MoveListCursor();
  EXPECT_EQ(g_listCurrentRow, 8);
}

TEST_F(PageState, ResetPutsTheCursorOnFieldOneOfRowZero) {
  g_cursorField = 3;
  g_listCurrentRow = 5;
  scr_ResetPageState();
  EXPECT_EQ(g_cursorField, 1);
  EXPECT_EQ(g_listCurrentRow, 0);
  EXPECT_EQ(g_listDescriptor, nullptr);
}

// With g_repaintRequest 1 the row, blink slots and edit name survive the reset. Highlight states
// and input boxes are cleared in both cases.
TEST_F(PageState, ResetForgetsWhatTheRenderersDrewUnlessThePageIsRepainted) {
  struct Case {
    u8 repaint;
    bool pageForgotten;
  } cases[] = {{0, true}, {1, false}};
  const char name[] = "X";
  for (const Case& c : cases) {
    g_repaintRequest = c.repaint;
    g_listCurrentRow = 5;
    g_labelBlinkSlot[0] = g_labelBlinkSlot[4] = 2;
    g_axisBlinkSlot[3] = 1;
    g_blinkSlot = 3;
    g_editName = name;
    g_highlightStates[31] = 0x80;
    g_inputBoxFlags[0] = g_inputBoxFlags[1] = g_inputBoxHold = 1;
    scr_ResetPageState();
    EXPECT_EQ(g_listCurrentRow == 0, c.pageForgotten);
    EXPECT_EQ(g_labelBlinkSlot[0] == -1 && g_labelBlinkSlot[4] == -1, c.pageForgotten);
    EXPECT_EQ(g_axisBlinkSlot[3] == -1, c.pageForgotten);
    EXPECT_EQ(g_blinkSlot == -1, c.pageForgotten);
    EXPECT_EQ(g_editName == nullptr, c.pageForgotten);
    // Always drawn anew.
    EXPECT_EQ(g_highlightStates[31], 0);
    EXPECT_EQ(g_inputBoxFlags[0] | g_inputBoxFlags[1] | g_inputBoxHold, 0);
  }
  // Restored so later tests start with no repaint request.
  g_repaintRequest = 0;
}

// Families 0x02 and 0x10 keep, while the channel asks for it, the change
// bits a refresh does not show for the next one; the others lose them.
TEST(PageRefresh, DeferredChangesOutliveAnIncrementalPass) {
  // kept is true only for families 0x02 and 0x10 with deferredChanges set.
  struct Case {
    u8 family, deferred;
    bool kept;
  } cases[] = {{0x02, 1, true}, {0x10, 1, true}, {0x02, 0, false}, {0x08, 1, false}};
  for (const Case& c : cases) {
    chn_ResetForTests();
    app_ResetMainWindowForTest();
    scr_ResetMaskForTest();
    ChannelRecord& ch = *g_channelTable[0];
    g_controlFlags = c.family;
    ch.deferredChanges = c.deferred;
    ch.updateBits[0] = 0x0001;  // a value no refresh field shows
    g_keyState = 0;
    scr_RefreshPage(0);
    EXPECT_EQ(ch.updateBits[0] == 0x0001, c.kept) << int(c.family) << int(c.deferred);
  }
  // Restored so the family does not leak into other tests.
  g_controlFlags = 0;
}

}  // namespace
