// The overlay message box: pending alarms and operator messages in a box
// drawn over the page, centred on the virtual screen. The first two entries
// show their whole text under the box's heading, the others only a code
// ("A" and the message number) side by side. The box's rectangle is then
// taken out of the clip region, so that what the page draws later in the
// cycle does not overwrite it.
#include "control/screen/message_box.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/operator/menu_engine.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/message_texts.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"

u8 g_messageBoxShown = 0;

namespace {

constexpr u32 kPlcBitBytes = 10;
constexpr u16 kFramePen = 272;
constexpr u8 kRoleBackground = 5, kRoleFrame = 8;
constexpr i32 kScreenWidth = 640;
constexpr u32 kTextMax = 300;

// The layout of the box being drawn.
struct Layout {
  i32 lineHeight, charWidth;  // virtual units
  i32 available;              // text columns the box may take
  i32 columns;                // text columns of the box
  i32 left;                   // left x of the text
  i32 y;                      // current row
  i32 column;                 // next column of the compact codes
  i32 headingLength;
};
Layout s_box;
MessageBoxRect s_rect;

u8 Colour(u32 role) { return g_logicalColors[role] & 0x0F; }
i32 BoxWidth() { return s_box.columns * s_box.charWidth; }

// The row at the current y gets the text background first.
void FillRow() {
  scr_FillRect(u16(s_box.left - s_box.charWidth), u16(s_box.y - s_box.lineHeight), u16(s_box.left + BoxWidth()),
               u16(s_box.y), Colour(kRoleBackground));
}

void Text(i32 column, const char* text, u32 length, u8 attr) {
  scr_SetTextAttr(attr);
  scr_DrawText(u16(s_box.left + column * s_box.charWidth), u16(s_box.y), text, length, 0);
}

// Length of the piece of `text` that fits `room` columns, cut at the last
// blank that fits (hard when there is none).
u32 Fit(const char* text, i32 room) {
  const u32 n = u32(std::strlen(text));
  if (room < 1) room = 1;
  if (n <= u32(room)) return n;
  for (u32 i = u32(room); i > 0; --i)
    if (text[i] == ' ') return i;
  return u32(room);
}

// Common set-up: the clip region back, the metrics of the box's font.
bool Measure() {
  scr_ResetClip();
  u16 w = 0, h = 0;
  scr_TextExtent(u8((g_messageBoxRequest.attr >> 4) & 3), " ", 1, &w, &h);
  if (w == 0 || h == 0) return false;  // no device to measure with: no box
  s_box.charWidth = w;
  s_box.lineHeight = h;
  s_box.available = g_messageBoxRequest.width / w - 2;
  if (s_box.available < 1) s_box.available = 1;
  return true;
}

// Entry 1 sizes the box from its text and begins it.
void Begin(const char* text, i32 number) {
  s_box.y = g_messageBoxRequest.top;
  s_box.headingLength = i32(std::strlen(g_messageBoxHeading));
  const i32 numberLength = number < 0 ? 0 : number;
  i32 prefix = s_box.headingLength + 1;
  if (numberLength > 3) --prefix;
  if (text[numberLength] != ':') ++prefix;
  i32 needed = prefix + i32(std::strlen(text));
  if (needed > s_box.available) {
    i32 cut = s_box.available;
    const i32 length = i32(std::strlen(text));
    if (cut > length) cut = length;
    i32 back = 0;
    while (cut - back > 0 && text[cut - back] != ' ') ++back;
    if (cut - back <= 0) back = 0;
    needed = s_box.available - back + 1;
  }
  s_box.columns = g_netState ? s_box.available : (needed > s_box.available / 2 ? needed : s_box.available / 2);
  if (s_box.columns > s_box.available) s_box.columns = s_box.available;
  s_box.left = (kScreenWidth - s_box.columns * s_box.charWidth) / 2;
  scr_FillRect(u16(s_box.left - s_box.charWidth), u16(s_box.y - 2 * s_box.lineHeight - 2),
               u16(s_box.left + BoxWidth()), u16(s_box.y - s_box.lineHeight), Colour(kRoleBackground));
}

// Entries 1 and 2: heading, number and the whole text, broken at blanks;
// continuation rows are indented behind the heading.
void FullEntry(const char* text, i32 number) {
  const u8 attr = g_messageBoxRequest.attr;
  const i32 numberLength = number < 0 ? 0 : number;
  FillRow();
  Text(0, g_messageBoxHeading, u32(s_box.headingLength), u8(attr | TEXT_INVERSE));
  char head[16];
  const bool colon = text[numberLength] == ':';
  std::snprintf(head, sizeof head, "%s%.*s%s", numberLength < 4 ? " " : "", int(numberLength), text,
                colon || numberLength == 0 ? "" : ":");
  Text(s_box.headingLength, head, u32(std::strlen(head)), attr);
  const char* rest = text + numberLength + (colon ? 1 : 0);
  i32 column = s_box.headingLength + i32(std::strlen(head));
  for (;;) {
    const u32 n = Fit(rest, s_box.columns - column);
    Text(column, rest, n, attr);
    rest += n;
    while (*rest == ' ') ++rest;
    s_box.y += s_box.lineHeight;
    if (!*rest) break;
    FillRow();
    column = s_box.headingLength + 6;
  }
  s_box.column = 0;
}

// Entries 3 and later: "A" and the number side by side.
void CompactEntry(const char* text, i32 number, bool first) {
  char code[16];
  std::snprintf(code, sizeof code, "A%.*s ", number < 0 ? 3 : int(number), number < 0 ? "xxx" : text);
  const i32 n = i32(std::strlen(code));
  if (first) {
    FillRow();
    s_box.column = 0;
  } else if (s_box.column + n > s_box.columns) {
    s_box.y += s_box.lineHeight;
    FillRow();
    s_box.column = 0;
  }
  Text(s_box.column, code, u32(n), g_messageBoxRequest.attr);
  s_box.column += n;
}

void Finish(u16 count) {
  if (count > 2) {
    s_box.y += s_box.lineHeight;
    FillRow();
    s_box.y += s_box.lineHeight;
  }
  const i32 x1 = s_box.left - s_box.charWidth + 2, y1 = g_messageBoxRequest.top - 2 * s_box.lineHeight + 2;
  const i32 x2 = s_box.left + BoxWidth() - 2, y2 = s_box.y - s_box.lineHeight - 2;
  scr_SetPen(kFramePen);
  scr_DrawFrame(u16(x1), u16(y1), u16(x2), u16(y2), Colour(kRoleFrame));
  scr_DrawFrame(u16(x1 + 3), u16(y1 + 3), u16(x2 - 3), u16(y2 - 3), Colour(kRoleFrame));
  s_rect = {u16(x1), u16(y1), u16(x2), u16(y2 + 4)};
  // FIXME: the 3D view window and the teacher's view of a station keep
  // their own clip regions; neither exists in this build.
  scr_ExcludeClip(s_rect.left, s_rect.top, s_rect.right, s_rect.bottom);
}

// Adds every text that one source gives.
template <typename Next>
void AddAll(u16& count, Next next) {
  for (u16 n = 1;; ++n) {
    const u16 total = next(n);
    if (total < n) return;
    scr_AddMessageBoxEntry(count, 0);
  }
}

}  // namespace

i32 scr_FindMessageNumber(char* text) {
  u32 i = 0;
  while (text[i] == ' ') ++i;
  if (!std::isdigit(u8(text[i]))) return -1;
  for (u32 b = 0; b < i; ++b) text[b] = '0';
  while (std::isdigit(u8(text[i]))) ++i;
  return i32(i);
}

void scr_AddMessageBoxEntry(u16& count, u8 finish) {
  if (!Measure()) return;
  if (finish) {
    Finish(count);
    return;
  }
  char text[kTextMax];
  std::snprintf(text, sizeof text, "%s", g_messageText);
  const i32 number = scr_FindMessageNumber(text);
  ++count;
  if (count == 1) Begin(text, number);
  if (count <= 2) FullEntry(text, number);
  else CompactEntry(text, number, count == 3);
}

void scr_DrawMessageBox() {
  ChannelRecord* ch = chn_OperatorChannel();
  // 1.
  u16 count = 0;
  const bool mode1 = sk_GetOperatingMode() == 1;
  // 2.
  if (ch && !mode1) {
    g_messageSource = &ch->alarms;
    AddAll(count, [](u16 n) { return scr_GetAlarmText(n); });
  }
  // 3.
  g_messageSource = g_opMessages;
  AddAll(count, [](u16 n) { return scr_GetBitMessageText(sizeof g_opMessages, 7, n); });
  // 4.
  if (ch && !mode1) {
    g_messageSource = ch->plcAlarmBits;
    AddAll(count, [](u16 n) { return scr_GetBitMessageText(kPlcBitBytes, 4, n); });
    g_messageSource = ch->plcMessageBits;
    AddAll(count, [](u16 n) { return scr_GetBitMessageText(kPlcBitBytes, 5, n); });
  }
  // 5.
  if (count > 0) scr_AddMessageBoxEntry(count, 1);
  const bool plcChanged = scr_IsFieldChanged(53, 0);
  if (count != g_messageBoxShown || plcChanged) g_fullRedraw = 1;
  g_messageBoxShown = u8(count > 255 ? 255 : count);
  g_messageBoxRequest.armed = 0;
}

MessageBoxRect scr_MessageBoxRect() { return s_rect; }

void scr_ResetMessageBoxForTest() {
  g_messageBoxShown = 0;
  s_box = {};
  s_rect = {};
}
