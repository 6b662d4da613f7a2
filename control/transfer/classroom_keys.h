// Classroom keys: the key messages between stations, keys executed for
// another station, and the key history window ("Key") that shows each
// executed key with the soft-key labels it had.
//
// A key message is [2][code][u16 key event][label 1][NUL][label 2][NUL].
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// One entry of the history (g_keyHistory, g_keyFifoSize entries of 20
// bytes; entry 0 the newest): [i16 key event, -1 empty][line 1][line 2],
// each line at most 8 characters and a NUL.
constexpr u32 NET_KEY_LINE_SIZE = 9;
constexpr u32 kKeyHistoryEventAt = 0;
constexpr u32 kKeyHistoryLine1At = 2;
constexpr u32 kKeyHistoryLine2At = kKeyHistoryLine1At + NET_KEY_LINE_SIZE;
constexpr u32 kKeyHistoryEntrySize = kKeyHistoryLine2At + NET_KEY_LINE_SIZE;
static_assert(kKeyHistoryEntrySize == 20);

struct NetKeyHistoryEntry {
  i16 event = -1;
  char line1[NET_KEY_LINE_SIZE] = {};
  char line2[NET_KEY_LINE_SIZE] = {};
};
// A copy of entry `index` (an empty one past the end).
NetKeyHistoryEntry net_KeyHistoryEntry(u32 index);

// History window state: the entry shown at the top and the rows that fit.
extern i32 g_netKeyScroll;
extern u8 g_netKeyRows;

// Puts a key at the top of the history (a key without an icon is not kept)
// and redraws the window.
void net_AddKeyToHistory(u16 event, const char* line1, const char* line2);
void net_ClearKeyHistory();
void net_DrawKeyHistory();

// The key-icon table of the resource library (resource 0): records of
// {u16 key event, u16 bitmap number}, ended by key 0 whose bitmap is the
// empty slot. A bitmap of the library is [u16 width][u16 height] and then
// width x height pixels, row by row from the top, each a u32 0x00BBGGRR.
// 0 when the table is missing.
i32 net_LoadKeyIcons();
void net_FreeKeyIcons();

// Commands 51 (forward keys), 53 (execute received keys), 84 (clear the
// history).
void net_KeyCommand(u8 code);
// A key message (layout checked) from the named station.
void net_KeyMessage(const u8* message, u32 length, const char* sender);
// Executes a received key of the key queue as the pump would.
void net_ExecuteRemoteKey(u16 event);

// Rows of 40 units that fit into a client height, with gaps of at least 5.
struct KeyRows {
  i32 rows;
  i32 gap;
};
KeyRows net_KeyRowsFor(i32 clientHeight);

plat::LRESULT net_KeyHistoryWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);

// Tests: history window state and icons back to the start.
void net_ResetKeysForTest();
