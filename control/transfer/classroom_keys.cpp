/*
 * Keeps a history of executed keys in g_keyHistory, newest entry first, and draws it into the
 * key-history window with one icon and two soft-key label lines per row. net_KeyMessage decides by
 * role and by the monitoring and forwarding flags whether a received key is recorded, echoed to
 * all stations, dispatched or executed. Icons come from the table that net_LoadKeyIcons loads;
 * each bitmap is built the first time it is drawn and cached until net_FreeKeyIcons, which the
 * window's WM_DESTROY calls. Scrolling only changes g_netKeyScroll, and each redraw repaints the
 * whole client area.
 */
#include "control/transfer/classroom_keys.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/teacher_panel.h"
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/sys/bytes.h"

i32 g_netKeyScroll = 0;
u8 g_netKeyRows = 0;

namespace {

constexpr i32 kRowHeight = 40;
constexpr i32 kSlotWidth = 80;
constexpr i32 kNarrowIcon = 40;
constexpr i32 kMinGap = 5;
constexpr i16 kEmptyEntry = -1;
constexpr u32 kHistoryCaption = 117;

const u16* s_icons = nullptr;  // the library's key-icon records
std::map<u16, plat::HBITMAP> s_bitmaps;
plat::HFONT s_font = nullptr;
plat::HWND s_scrollBar = nullptr;

// Null when there is no history or the index is past the FIFO; net_KeyHistoryEntry turns that into
// an empty entry.
u8* entryAt(u32 index) {
  return g_keyHistory && index < g_keyFifoSize ? g_keyHistory + index * kKeyHistoryEntrySize : nullptr;
}

// The bitmap number of a key's icon; 0 without a record. The end record
// (key 0) holds the empty slot's picture.
u16 iconOf(u16 event, bool* found = nullptr) {
  // The loop stops on the end record, so r then points at it. Example with the table {5,10, 7,11,
  // 0,12}: key 7 gives 11, key 0 or an empty entry (0xFFFF) gives 12, and key 9 gives 0.
  if (found) *found = false;
  if (!s_icons) return 0;
  const u16* r = s_icons;
  for (; r[0] != 0; r += 2) {
    if (r[0] != event) continue;
    if (found) *found = true;
    return r[1];
  }
  return event == 0 || event == u16(kEmptyEntry) ? r[1] : 0;
}

// The library's pixels as a bitmap of ours, made once per number.
plat::HBITMAP bitmapOf(u16 number, i32& width) {
  // The width comes from the library header even when the bitmap is cached, because drawRow needs
  // it. Pixel (x,y) is at 4 + 4*(y*width + x); for width 40, pixel (1,2) is at byte 328.
  width = 0;
  if (!g_resourceLibrary.loadBitmap) return nullptr;
  const u8* bits = static_cast<const u8*>(g_resourceLibrary.loadBitmap(number));
  if (!bits) return nullptr;
  width = plat::GetU16(bits);
  const i32 height = plat::GetU16(bits + 2);
  auto known = s_bitmaps.find(number);
  if (known != s_bitmaps.end()) return known->second;
  plat::HDC screen = plat::GetDC(nullptr);
  plat::HBITMAP bitmap = plat::CreateCompatibleBitmap(screen, width, height);
  plat::HDC mem = plat::CreateCompatibleDC(screen);
  plat::SelectObject(mem, bitmap);
  for (i32 y = 0; y < height; ++y)
    for (i32 x = 0; x < width; ++x) plat::SetPixel(mem, x, y, plat::GetU32(bits + 4 + 4 * (y * width + x)));
  plat::DeleteDC(mem);
  plat::ReleaseDC(nullptr, screen);
  s_bitmaps[number] = bitmap;
  return bitmap;
}

void cutLine(char* to, const char* from) {
  // Zero-filling first makes each stored line end in NUL and leaves no old bytes behind it,
  // however long `from` is.
  std::memset(to, 0, NET_KEY_LINE_SIZE);
  std::strncpy(to, from, NET_KEY_LINE_SIZE - 1);
}

i32 historySize() { return g_keyHistory ? g_keyFifoSize : 0; }

// The key-history window's size as the rows that fit.
void takeSize(i32 height) {
  const KeyRows k = net_KeyRowsFor(height);
  // Clamped to 0..255 because g_netKeyRows is a u8.
  g_netKeyRows = u8(std::clamp(k.rows, 0, 255));
}

void drawRow(plat::HDC dc, const NetKeyHistoryEntry& e, i32 x0, i32 y) {
  i32 width = 0;
  plat::HBITMAP icon = bitmapOf(iconOf(u16(e.event)), width);
  i32 x = x0;
  // An icon 40 wide is centred in the 80-wide slot: the bands on either side are painted white and
  // the icon starts 20 units in.
  if (width == kNarrowIcon) {
    plat::HBRUSH white = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH));
    plat::SelectObject(dc, white);
    plat::SelectObject(dc, plat::GetStockObject(plat::NULL_PEN));
    plat::Rectangle(dc, x0, y, x0 + 21, y + kRowHeight + 1);
    plat::Rectangle(dc, x0 + 60, y, x0 + 81, y + kRowHeight + 1);
    x = x0 + 20;
  }
  if (icon) {
    plat::HDC mem = plat::CreateCompatibleDC(dc);
    plat::SelectObject(mem, icon);
    plat::BitBlt(dc, x, y, width, kRowHeight, mem, 0, 0, plat::SRCCOPY);
    plat::DeleteDC(mem);
  }
  // An entry without a first line shows only its icon.
  if (!e.line1[0]) return;
  char l1[NET_KEY_LINE_SIZE], l2[NET_KEY_LINE_SIZE];
  std::memcpy(l1, e.line1, sizeof l1);
  std::memcpy(l2, e.line2, sizeof l2);
  // The swap is made on copies, so the stored entry keeps its bytes. The last byte is left out
  // because it is the terminator.
  std::replace(l1, l1 + sizeof l1 - 1, '\xBC', '|');
  std::replace(l2, l2 + sizeof l2 - 1, '\xBC', '|');
  const u8* c = g_palette[g_logicalColors[2] % kPaletteSize];
  plat::SetTextColor(dc, plat::RGB(c[0], c[1], c[2]));
  plat::SetBkMode(dc, plat::TRANSPARENT);
  if (s_font) plat::SelectObject(dc, s_font);
  plat::TextOut(dc, x + 4, y + 4, l1, i32(std::strlen(l1)));
  plat::TextOut(dc, x + 4, y + 22, l2, i32(std::strlen(l2)));
}

void setScroll(i32 position) {
  // With an empty history the upper bound is 0, so the position can only be 0.
  g_netKeyScroll = std::clamp(position, 0, std::max(historySize() - 1, 0));
  plat::SendMessage(s_scrollBar, plat::SBM_SETPOS, plat::WPARAM(g_netKeyScroll), 0);
  net_DrawKeyHistory();
}

void scroll(u16 request, i32 thumb) {
  switch (request) {
    case plat::SB_LINEUP: return setScroll(g_netKeyScroll - 1);
    case plat::SB_LINEDOWN: return setScroll(g_netKeyScroll + 1);
    // A page is the row count from the last WM_SIZE. Any request not listed here, such as thumb
    // tracking, leaves the position unchanged.
    case plat::SB_PAGEUP: return setScroll(g_netKeyScroll - g_netKeyRows);
    case plat::SB_PAGEDOWN: return setScroll(g_netKeyScroll + g_netKeyRows);
    case plat::SB_THUMBPOSITION: return setScroll(thumb);
  }
}

bool isTeacher() { return g_netRole == NET_ROLE_TEACHER; }

// Teacher, demonstration: only the station holding the keyboard (or the
// teacher itself) drives its control.
bool keyboardHolder(const char* sender) {
  // An empty g_netKeyboardStation means the teacher holds the keyboard. Keys from the teacher's
  // own station are always taken.
  const char* holder = g_netKeyboardStation[0] ? g_netKeyboardStation : g_stationName;
  return std::strcmp(sender, holder) == 0 || std::strcmp(sender, g_stationName) == 0;
}

void echoKey(u16 event) {
  // [2][echo][u16 key][label 1][NUL][label 2][NUL]. For labels "AB" and "C" the length is 3 + 2 +
  // 6 = 11.
  u8 m[6 + 2 * kKeyLabelSize] = {NET_MSG_KEY, NET_KEY_ECHO};
  plat::PutU16(m + 2, event);
  const size_t n1 = std::strlen(g_keyLabel1), n2 = std::strlen(g_keyLabel2);
  std::memcpy(m + 4, g_keyLabel1, n1 + 1);
  std::memcpy(m + 5 + n1, g_keyLabel2, n2 + 1);
  net_WriteMailslot(g_netBroadcastPath, m, u32(n1 + n2 + 6));
}

}  // namespace

NetKeyHistoryEntry net_KeyHistoryEntry(u32 index) {
  NetKeyHistoryEntry e;
  const u8* p = entryAt(index);
  if (!p) return e;
  e.event = i16(plat::GetU16(p + kKeyHistoryEventAt));
  std::memcpy(e.line1, p + kKeyHistoryLine1At, NET_KEY_LINE_SIZE);
  std::memcpy(e.line2, p + kKeyHistoryLine2At, NET_KEY_LINE_SIZE);
  // Forcing the NUL keeps a damaged entry from running past its line.
  e.line1[NET_KEY_LINE_SIZE - 1] = e.line2[NET_KEY_LINE_SIZE - 1] = 0;
  return e;
}

void net_AddKeyToHistory(u16 event, const char* line1, const char* line2) {
  bool found = false;
  iconOf(event, &found);
  // A key without an icon record is not stored, and neither is any key while the history is
  // missing.
  if (!found || !g_keyHistory || g_keyFifoSize == 0) return;
  // Moves entries 0..size-2 down by one, so the oldest entry drops out. With A,B,C in three slots
  // the result is new,A,B.
  std::memmove(g_keyHistory + kKeyHistoryEntrySize, g_keyHistory, (g_keyFifoSize - 1u) * kKeyHistoryEntrySize);
  plat::PutU16(g_keyHistory + kKeyHistoryEventAt, event);
  cutLine(reinterpret_cast<char*>(g_keyHistory + kKeyHistoryLine1At), line1);
  cutLine(reinterpret_cast<char*>(g_keyHistory + kKeyHistoryLine2At), line2);
  // Shifting the picture down a row would show the same as drawing the
  // rows again from the scroll position.
  net_DrawKeyHistory();
}

void net_ClearKeyHistory() {
  for (u32 i = 0; i < u32(historySize()); ++i) {
    u8* p = entryAt(i);
    std::memset(p, 0, kKeyHistoryEntrySize);
    // Empty entries hold -1, which makes iconOf choose the empty-slot picture.
    plat::PutU16(p + kKeyHistoryEventAt, u16(kEmptyEntry));
  }
  net_DrawKeyHistory();
}

KeyRows net_KeyRowsFor(i32 h) {
  // Starts at one row more than fits and removes rows until the gap is at least 5. For h=200: 6
  // and 5 rows give negative or zero gaps, so the result is 4 rows with gap 8. For h=30 it is 0
  // rows with gap 30.
  i32 n = h / kRowHeight + 1;
  while (n > 0 && (h - kRowHeight * n) / (n + 1) < kMinGap) --n;
  return {n, n > 0 ? (h - kRowHeight * n) / (n + 1) : h};
}

void net_DrawKeyHistory() {
  if (!plat::IsWindow(g_hwndKeys)) return;
  plat::RECT r;
  plat::GetClientRect(g_hwndKeys, &r);
  const i32 w = r.right - plat::kScrollBarWidth, h = r.bottom;
  const KeyRows k = net_KeyRowsFor(h);
  plat::HDC dc = plat::GetDC(g_hwndKeys);
  plat::SelectObject(dc, plat::GetStockObject(plat::WHITE_BRUSH));
  plat::SelectObject(dc, plat::GetStockObject(plat::NULL_PEN));
  plat::Rectangle(dc, 0, 0, w + 1, h + 1);
  // The line lies halfway down the gap below the first row. It is black only at scroll position 0,
  // where the newest key is on top; otherwise it is drawn white on the white background.
  const i32 lineY = k.gap * 3 / 2 + kRowHeight;
  plat::SelectObject(dc, plat::GetStockObject(g_netKeyScroll == 0 ? plat::BLACK_PEN : plat::WHITE_PEN));
  plat::MoveToEx(dc, 0, lineY, nullptr);
  plat::LineTo(dc, w, lineY);
  // Keeps the last page full: with 10 entries, 4 rows and scroll 8, the first row shown is entry
  // 6.
  const i32 first = std::max(0, std::min(g_netKeyScroll, historySize() - k.rows));
  const i32 x0 = (w - kSlotWidth) / 2;
  for (i32 row = 0; row < k.rows; ++row)
    drawRow(dc, net_KeyHistoryEntry(u32(first + row)), x0, k.gap + row * (k.gap + kRowHeight));
  plat::ReleaseDC(g_hwndKeys, dc);
}

i32 net_LoadKeyIcons() {
  // Returns 1 when resource 0 loaded and 0 when it did not; iconOf finds no keys without it.
  s_icons = g_resourceLibrary.loadResource ? static_cast<const u16*>(g_resourceLibrary.loadResource(0)) : nullptr;
  return s_icons ? 1 : 0;
}

void net_FreeKeyIcons() {
  for (auto& b : s_bitmaps) plat::DeleteObject(b.second);
  s_bitmaps.clear();
  // The icons must be loaded again before keys can be recorded.
  s_icons = nullptr;
}

void net_KeyCommand(u8 code) {
  switch (code) {
    case NET_CMD_KEY_FORWARD: g_netKeyForwarding = 1; break;
    case NET_CMD_KEY_MONITOR: g_netKeyMonitoring = 1; net_KeysMonitored(); break;
    case NET_CMD_CLEAR_KEYS:
      // A student clears its history only while g_netLocalWork is 0.
      if (isTeacher() || !g_netLocalWork) net_ClearKeyHistory();
      break;
  }
}

void net_KeyMessage(const u8* m, u32 length, const char* sender) {
  // The reader starts at offset 1, after the message type.
  NetReader r(m, length, 1);
  const u8 code = r.byte();
  const u16 event = r.word();
  const char* line1 = r.text();
  const char* line2 = r.text();
  if (!r.ok) return;
  // 1. The teacher watches a student who works.
  if (isTeacher() && g_netRemoteDisplay && !g_netKeyForwarding) {
    if (std::strcmp(sender, g_netObservedStation) == 0) net_AddKeyToHistory(event, line1, line2);
    return;
  }
  if (isTeacher() && g_netKeyMonitoring && !keyboardHolder(sender)) return;
  // 2.-3. Each message's labels are looked up on their own.
  if (g_netKeyMonitoring && code != NET_KEY_ECHO && !key_LookUpLabels(event)) {
    if (isTeacher()) echoKey(event);
    if (!isTeacher() || !g_netKeyForwarding) net_AddKeyToHistory(event, g_keyLabel1, g_keyLabel2);
  }
  // A student records an echo with the labels the echo carries.
  if (!isTeacher() && code == NET_KEY_ECHO) net_AddKeyToHistory(event, line1, line2);
  // 4.
  if (!g_netKeyMonitoring) return;
  // PC keys go through the key dispatcher and machine keys are executed directly; neither happens
  // unless monitoring is on.
  if (code == NET_KEY_PC) g_keyState = key_Dispatch(event);
  if (code == NET_KEY_MACHINE) net_ExecuteRemoteKey(event);
}

void net_ExecuteRemoteKey(u16 event) { key_Execute(event); }

plat::LRESULT net_KeyHistoryWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_CREATE: {
      char caption[128];
      txt_LanguageText(kHistoryCaption, caption, sizeof caption);
      plat::SetWindowText(hwnd, caption);
      plat::RECT r;
      plat::GetClientRect(hwnd, &r);
      s_scrollBar = plat::CreateControl(plat::kScrollBarClass, "", plat::WS_CHILD | plat::WS_VISIBLE,
                                        r.right - plat::kScrollBarWidth, 0, plat::kScrollBarWidth, r.bottom, hwnd, 0);
      // The range is set once, at creation, from the history size at that moment.
      plat::SendMessage(s_scrollBar, plat::SBM_SETRANGE, 0, std::max(historySize() - 1, 0));
      plat::LOGFONT lf;
      lf.lfHeight = 15;
      lf.lfWidth = 9;
      lf.lfWeight = 400;
      std::strcpy(lf.lfFaceName, "COURIER NEW");
      s_font = plat::CreateFontIndirect(&lf);
      return 0;
    }
    case plat::WM_SIZE: {
      const i32 w = plat::LOWORD(u64(lParam)), h = plat::HIWORD(u64(lParam));
      plat::SetWindowPos(s_scrollBar, w - plat::kScrollBarWidth, 0, plat::kScrollBarWidth, h, plat::SWP_NOZORDER);
      // Without a return, this and WM_MOVE still reach DefMDIChildProc.
      takeSize(h);
      break;
    }
    case plat::WM_PAINT: {
      plat::PAINTSTRUCT ps;
      // Begin and end validate the update region; the drawing itself uses a DC of its own.
      plat::BeginPaint(hwnd, &ps);
      plat::EndPaint(hwnd, &ps);
      net_DrawKeyHistory();
      return 0;
    }
    case plat::WM_MOVE: app_KeepLayoutPlace(hwnd); break;
    case plat::WM_VSCROLL: scroll(plat::LOWORD(wParam), plat::HIWORD(wParam)); return 0;
    case plat::WM_SETFOCUS: net_ReturnFocus(); return 0;
    case plat::WM_DESTROY:
      // net_FreeKeyIcons also forgets the icon table, so a window created later has no icons until
      // net_LoadKeyIcons runs again.
      plat::DeleteObject(s_font);
      s_font = nullptr;
      s_scrollBar = nullptr;
      net_FreeKeyIcons();
      break;
  }
  return plat::DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void net_ResetKeysForTest() {
  g_netKeyScroll = 0;
  g_netKeyRows = 0;
  net_FreeKeyIcons();
}
