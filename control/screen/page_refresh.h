// The page refresh of every menu cycle and the cursor of the page: the
// editable-field cursor and, on pages with a list, the current and the first
// visible row, with paging to the neighbour pages.
#pragma once
#include "platform/sys/types.h"

// The list position (slot 0 of the list-position slots).
extern u8 g_cursorField;
extern u16 g_listCurrentRow;
extern u16 g_listFirstRow;
extern u8 g_pageRedraw;  // the list rows draw all while set

constexpr u16 KEY_ENTER = 13;
constexpr u16 KEY_NUMBER_ENTRY = 10;
constexpr u16 KEY_ESC = 27;
constexpr u16 KEY_UP = 1072;
constexpr u16 KEY_PGUP = 1073;
constexpr u16 KEY_LEFT = 1075;
constexpr u16 KEY_RIGHT = 1077;
constexpr u16 KEY_DOWN = 1080;
constexpr u16 KEY_PGDN = 1081;

void scr_RefreshPage(u8 full);
// The row, clamped to the list, becomes current and is scrolled into view.
// A list of zero visible rows is refused (nothing changes).
void scr_SelectListRow(u16 row);
void scr_ResetPageState();
// The cursor step of the refresh (step 10) by g_keyState.
void scr_MoveListCursor();

// Tests: list position back to the start.
void scr_ResetPageRefreshForTest();
