/*
 * Runs one page refresh pass: the page and fixed field lists, the message box when armed, then a
 * cursor move for the key in g_keyState. Cursor state lives in g_cursorField (1-based field in a
 * row), g_listCurrentRow and g_listFirstRow. List loads them with the list descriptor as signed
 * numbers; the move functions change that copy, Store writes it back, and a move sets g_pageRedraw
 * so the following pass draws it. Moving past the first or last row may request the previous or
 * next menu through g_pendingMenu and pending softkey 248.
 */
#include "control/screen/page_refresh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "platform/sys/bytes.h"

using plat::GetU16;

u8 g_cursorField = 1;
u16 g_listCurrentRow = 0;
u16 g_listFirstRow = 0;
u8 g_pageRedraw = 0;

namespace {

constexpr u8 kPendingMenuChange = 248;
constexpr u8 kMenuWithoutPaging = 47;
// The status fields own the first five label blink slots.
constexpr u32 kStatusLabelBlinkSlots = 5;
static_assert(kStatusLabelBlinkSlots <= sizeof g_labelBlinkSlot / sizeof g_labelBlinkSlot[0]);


// A neighbour page of 0 means none, and nothing is requested.
void RequestPage(u8 menu, u8 position) {
  if (!menu) return;
  g_pendingMenu = menu;
  g_listPosRequest = position;
  g_pendingSoftkey = kPendingMenuChange;
}
void RequestNext(u8 position) { RequestPage(g_listNextPage, position); }
void RequestPrev(u8 position) { RequestPage(g_listPrevPage, position); }

// The list of the page as signed numbers, so that the row arithmetic cannot
// wrap.
struct List {
  // first and last are row numbers, v the rows on a screen; c is the cursor field, r the current
  // row, f the first row shown.
  i32 first, last, v, flags;
  bool twoColumns;
  i32 n;  // editable fields of one row
  i32 c, r, f;

  static List Load() {
    const u8* d = g_listDescriptor;
    return {GetU16(d + LIST_FIRST), GetU16(d + LIST_LAST), d[LIST_VISIBLE], d[LIST_FLAGS],
            GetU16(d + LIST_COLUMN2_X) != 0, g_fieldCountRedraw, g_cursorField, g_listCurrentRow, g_listFirstRow};
  }
  void Store() const {
    g_cursorField = u8(c);
    // A negative row or first row is stored as 0.
    g_listCurrentRow = u16(std::max(r, 0));
    g_listFirstRow = u16(std::max(f, 0));
  }
  // Example: first 1, v 4, r 7 gives 1 + (6/4)*4 = 5.
  i32 ColumnTop() const { return first + ((r - first) / v) * v; }
};

// A. and B.: a page without list.
void MovePageCursor(u16 key) {
  const i32 n = g_fieldCountRedraw;
  if (key == KEY_PGUP || key == KEY_PGDN) {
    // In family 0x0A, menu 47 does not page.
    if (sk_IsFamily(0x0A) && sk_CurrentMenuId() == kMenuWithoutPaging) return;
    if (key == KEY_PGUP) RequestPrev(1);
    else RequestNext(2);
    return;
  }
  // In family 0x10 arrows and Enter do not move the cursor.
  if (g_controlFlags & 0x10) return;
  if (key == KEY_RIGHT || key == KEY_DOWN || key == KEY_ENTER) {
    // Past the last field, Right and Down page forward but Enter stops; a page with no fields
    // never pages.
    if (g_cursorField < n) ++g_cursorField;
    else if (n != 0 && key != KEY_ENTER) RequestNext(2);
  } else if (key == KEY_LEFT || key == KEY_UP) {
    if (g_cursorField > 1) --g_cursorField;
    else if (n != 0) RequestPrev(1);
  } else {
    return;
  }
  g_pageRedraw = 1;
}

// C.: family 2+8, where a screen is a column of V rows and the fields of a
// row are walked before the next row.
void MoveColumnCursor(List& l, u16& key) {
  // Without flag 0x10 Up and Down act as Left and Right; with flag 0x80 Left and Right act as Up
  // and Down. Flag 0x08 turns off the arrows.
  if (!(l.flags & 0x10) && key == KEY_UP) key = KEY_LEFT;
  if (!(l.flags & 0x10) && key == KEY_DOWN) key = KEY_RIGHT;
  if ((l.flags & 0x80) && key == KEY_LEFT) key = KEY_UP;
  if ((l.flags & 0x80) && key == KEY_RIGHT) key = KEY_DOWN;
  const bool arrows = !(l.flags & 0x08), paging = l.flags & 0x80;
  // Scrolls by a whole screen of v rows once the row leaves the shown screen.
  auto scrollS = [&l] {
    if (l.r >= l.f + l.v && l.f <= l.last - l.v) l.f += l.v;
    else if (l.r < l.f - l.v + 1 && l.f >= l.first + l.v) l.f -= l.v;
  };
  auto wrapToEnd = [&l] {
    l.r = l.last;
    l.f = l.last - l.v + 1;
  };
  if ((key == KEY_RIGHT && arrows) || (key == KEY_ENTER && !(l.flags & 0x01))) {
    if (l.c < l.n) ++l.c;
    else if (l.r < l.last) l.c = 1, ++l.r;
    else l.r = l.f = l.first, l.c = 1;
    scrollS();
  } else if (key == KEY_LEFT && arrows) {
    if (l.c > 1) --l.c;
    else if (l.r > l.first) l.c = l.n, --l.r;
    else wrapToEnd(), l.c = l.n;
    if (l.r >= l.f + l.v && l.f <= l.last - l.v) l.f += l.v;
    else if (l.r < l.f && l.f >= l.first + l.v) l.f -= l.v;
  } else if (key == KEY_DOWN && arrows) {
    // Example with first 1, v 4: row 2 goes to 3; at row 4, the column's last, the cursor goes to
    // the next field at row 1, and after the last field to row 5.
    if ((l.r - l.first + 1) % l.v > 0 && l.r < l.last) ++l.r;
    else if (l.c < l.n) ++l.c, l.r = l.ColumnTop();
    else if (l.r < l.last) l.c = 1, ++l.r;
    else if (paging && g_listNextPage) l.c = 1, RequestNext(2);
    else l.c = 1, l.r = l.f = l.first;
    scrollS();
  } else if (key == KEY_UP && arrows) {
    if ((l.r - l.first) % l.v != 0 && l.r > l.first) --l.r;
    else if (l.c > 1) --l.c, l.r = l.ColumnTop() + l.v - 1;
    else if (l.r > l.first) l.c = l.n, --l.r;
    else if (paging && g_listPrevPage) l.c = l.n, RequestPrev(2);
    else l.c = l.n, wrapToEnd();
    if (l.r >= l.f + l.v && l.f <= l.last - l.v) l.f += l.v;
    else if (l.r < l.f) l.f = l.f >= l.first + l.v ? l.f - l.v : l.first;
  } else if (key == KEY_PGDN) {
    l.c = 1;
    // Goes to the top of the next column; past the last row it requests the next page when paging
    // is on, or wraps to the first row.
    l.r = l.ColumnTop() + l.v;
    if (l.r > l.last && paging && g_listNextPage) RequestNext(2);
    else if (l.r > l.last) l.r = l.f = l.first;
    if (l.r > l.f + l.v - 1 && l.f <= l.last - l.v) l.f += l.v;
    else if (l.f > l.r + l.v - 1 && l.f >= l.first + l.v) l.f -= l.v;
  } else if (key == KEY_PGUP) {
    l.c = l.n;
    l.r -= l.v;
    if (l.r < l.first && paging && g_listPrevPage) RequestPrev(2);
    else if (l.r < l.first) wrapToEnd();
    if (l.r > l.f + l.v - 1 && l.f <= l.last - l.v) l.f += l.v;
    else if (l.r < l.f && l.f >= l.first + l.v) l.f -= l.v;
  } else {
    return;
  }
  l.Store();
  g_pageRedraw = 1;
}

void TakeTypedRow(const List& l) {
  char* end = nullptr;
  // Rows outside first..last or input without digits are ignored; the input line is emptied either
  // way.
  const long row = std::strtol(g_inputLine, &end, 10);
  if (end != g_inputLine && row >= l.first && row <= l.last) scr_SelectListRow(u16(row));
  g_inputLine[0] = 0;
}

// D.: the other families, rows one under the other.
void MoveRowCursor(List& l, u16& key) {
  // Flag 0x04 makes Up and Down act as Left and Right; 0x08 turns off the arrows, 0x20 turns off
  // row moves.
  if ((l.flags & 0x04) && key == KEY_UP) key = KEY_LEFT;
  if ((l.flags & 0x04) && key == KEY_DOWN) key = KEY_RIGHT;
  const bool arrows = !(l.flags & 0x08), rows = !(l.flags & 0x20);
  bool acted = false;
  if ((key == KEY_RIGHT && arrows && rows) || (key == KEY_ENTER && !(l.flags & 0x01))) {
    acted = true;
    if (l.c < l.n) ++l.c;
    else if (rows) key = KEY_DOWN, l.c = (l.flags & 0x10) ? l.c : 1;
  } else if (key == KEY_LEFT && arrows && rows) {
    acted = true;
    if (l.c > 1) --l.c;
    else key = KEY_UP, l.c = (l.flags & 0x10) ? l.c : l.n;
  }
  const bool down = (key == KEY_DOWN && arrows) || key == KEY_PGDN;
  const bool up = (key == KEY_UP && arrows) || key == KEY_PGUP;
  if ((down || up) && rows) {
    acted = true;
    // Row step is 1, or v for page keys; the scroll step is v with flag 0x02, and 2 for two-column
    // lists, which show rows in pairs.
    const i32 step = (key == KEY_PGDN || key == KEY_PGUP) ? l.v : 1;
    i32 s = (l.flags & 0x02) ? l.v : step;
    if (s == 1 && l.twoColumns) s = 2;
    if (down) {
      // Past the last row the row stays at last and the next page is requested.
      if (l.r <= l.last - step) l.r += step;
      else l.r = l.last, RequestNext(2);
      if (l.r > l.f + l.v - 1 && l.f <= l.last - s) l.f += s;
    } else {
      if (l.r >= l.first + step) l.r -= step;
      else l.r = l.first, RequestPrev(1);
      if (l.r < l.f) l.f = l.f >= l.first + s ? l.f - s : l.first;
    }
  }
  if (acted) {
    l.Store();
    g_pageRedraw = 1;
  }
  if (key == KEY_NUMBER_ENTRY && arrows && rows) {
    TakeTypedRow(l);
    g_pageRedraw = 1;
  }
}

// The refusals of earlier input (operator messages 48-55) are not this
// Enter's: the value typed now is read, and a refusal now shows anew.
void ClearRefusalsOnEnter() {
  // Acts only when byte 6, operator messages 48 to 55, has a bit set.
  if (g_keyState != KEY_ENTER || !g_opMessages[6]) return;
  for (u32 n = 48; n <= 55; ++n) alm_ClearMessage(n);
}

void ClearMessagesOnEscape() {
  // Esc and the insert-mode key drop the transfer name and every operator message; in family 0x0A
  // they also request an input-line update, which makes scr_DrawInputError clear the error.
  if (g_keyState != KEY_ESC && g_keyState != KEY_INSERT_MODE) return;
  dio_ClearTransferName();
  if (g_opMessagePending) {
    std::memset(g_opMessages, 0, sizeof g_opMessages);
    g_opMessagePending = 0;
    g_screenUpdate |= SCRUPD_MESSAGES;
  }
  if (sk_IsFamily(0x0A) && g_inputError) g_screenUpdate |= SCRUPD_INPUT_LINE;
}

// 6.: the groups of motion, inch/metric, feed type and G97.
bool FeedCodesChanged() {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  if (!ch) return false;
  // G0, G70, G94 and G97 stand for the four groups; an index of 128 or more has no group.
  for (u32 g : {0u, 70u, 94u, 97u}) {
    const u8 index = ch->md.gIndexOfNumber(g);
    const u8 group = index < 128 ? ch->md.groupOfG(index) : 255;
    if (group < kGroupCount && scr_IsFieldChanged(3, group)) return true;
  }
  return false;
}

// Families 0x02 and 0x10 hold back, while the channel asks for it, the
// change bits that this refresh does not show.
bool DefersChanges() {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  // Applies to flags 0x02 or 0x10 while the channel sets deferredChanges.
  return (g_controlFlags & 0x12) && ch && ch->deferredChanges;
}

}  // namespace

void scr_MoveListCursor() {
  u16 key = g_keyState;
  const bool family28 = sk_IsFamily(0x0A);
  // Only keys above 1000, Enter, or number entry outside family 0x0A move the cursor.
  if (!(key > 1000 || key == KEY_ENTER || (key == KEY_NUMBER_ENTRY && !family28))) return;
  if (!g_listDescriptor) {
    MovePageCursor(key);
    return;
  }
  List l = List::Load();
  // A list with 0 visible rows is left alone: the moves divide by v.
  if (l.v == 0) return;
  if (family28) MoveColumnCursor(l, key);
  else MoveRowCursor(l, key);
  // Remapped key is written back for later readers in the pass.
  g_keyState = key;
}

void scr_RefreshPage(u8 full) {
  // 1.
  scr_UpdatePassState();
  // 2. Back in reset state the pending manual values are dropped.
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  // When field 31 changed, state bit 0x02 is set and mode bit 66 is clear, pending values become
  // 0xFFFF and softkey function 5 runs.
  if (ch && scr_IsFieldChanged(31, 0) && (ch->stateBits & 0x02) && !((g_modeBits[66 / 8] >> (66 % 8)) & 1)) {
    std::fill(std::begin(g_pendingValues), std::end(g_pendingValues), u16(0xFFFF));
    sk_Execute(5, 1, 0);
  }
  // 3.
  ClearMessagesOnEscape();
  ClearRefusalsOnEnter();
  // 4.
  if (DefersChanges()) app_DeferChannelChanges(g_panelChannelIndex);
  // 5.
  g_fieldCounter = 0;
  scr_RunFieldList(g_pageFieldList, g_pageFieldListSize, full);
  // Fixed field list runs only on incremental passes.
  if (!full) scr_RunFieldList(g_fixedFieldList, g_fixedFieldListSize, 0);
  // 6.
  if (FeedCodesChanged()) g_screenUpdate |= SCRUPD_FEED_SPINDLE;
  else scr_ClearScreenUpdate(SCRUPD_FEED_SPINDLE);
  // 7.
  if (g_messageBoxRequest.armed) scr_DrawMessageBox();
  scr_SyncEmulationModeBit();
  scr_EndRefreshPass(full);
  // 8.
  if (DefersChanges()) app_RestoreDeferredChanges(g_panelChannelIndex);
  // 9.
  g_pageRedraw = (g_screenUpdate & SCRUPD_SELECTOR) ? 1 : 0;
  scr_ClearScreenUpdate(SCRUPD_SELECTOR);
  g_listPosRequest = 0;
  // 10.
  scr_MoveListCursor();
}

void scr_SelectListRow(u16 row) {
  if (!g_listDescriptor) return;
  List l = List::Load();
  if (l.v == 0) return;
  // A last row below first is treated as first. The first shown row becomes the column top with
  // flag 0x02, the even row in two-column lists (row 7 gives 6), otherwise the row itself.
  l.r = std::clamp<i32>(row, l.first, std::max(l.first, l.last));
  if (l.flags & 0x02) l.f = l.ColumnTop();
  else if (l.twoColumns) l.f = l.r & ~1;
  else l.f = l.r;
  l.Store();
  g_pageRedraw = 1;
}

void scr_ResetPageState() {
  // 1. A repaint or a record-only dump keeps the page as it is.
  if (!g_repaintRequest && !g_mirrorOnly) {
    g_cursorField = 1;
    g_listCurrentRow = g_listFirstRow = 0;
    scr_ClearBlinkFields();
    // Only the status fields' first five label blink slots are freed here.
    for (u32 i = 0; i < kStatusLabelBlinkSlots; ++i) g_labelBlinkSlot[i] = -1;
    for (i16& slot : g_axisBlinkSlot) slot = -1;
    g_blinkSlot = -1;
    g_editName = nullptr;
    g_pendingMenu = 0;
    g_listPrevPage = g_listNextPage = 0;
    g_listDescriptor = nullptr;
    g_blockWindowElement = nullptr;
    g_editorElement = nullptr;
    g_listBlank = 0;
    g_pageFlags = g_pageFlags2 = 0;
  }
  // 2.
  g_fieldCountRedraw = 0;
  std::memset(g_highlightStates, 0, sizeof g_highlightStates);
  g_clearRRequest = 0;
  g_pageChangeRequested = 0;
  g_inputBoxFlags[0] = g_inputBoxFlags[1] = 0;
  g_inputBoxHold = 0;
  key_SetShift(1);
  g_dioItemSelection = -1;
}

void scr_ResetPageRefreshForTest() {
  g_cursorField = 1;
  g_listCurrentRow = g_listFirstRow = 0;
  g_pageRedraw = 0;
}
