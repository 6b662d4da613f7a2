// The program block window: the reader's lines around the block being
// executed, wrapped into the field's rows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/screen_definition.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/util.h"

using namespace fld;

namespace {

constexpr u8 kFlagEmptyInReset = 0x01;
constexpr u8 kFlagBlockMode = 0x02;
constexpr u8 kLineMark = 0xE0;
constexpr u8 kStateReset = 0x02;
constexpr u16 kStatusProgramSelected = 0x10;
constexpr u16 SCRUPD_BLOCKS_SHOWN = 0x200;
constexpr u32 kRowMax = 255;
constexpr u32 kIndent = 6;  // continuation rows of block mode

struct Window {
  u8 attr;
  u16 x, y;
  u32 width, rows;
  u8 flags, rowHeight;
  char marker;
  u16 RowY(u32 row) const { return u16(y + row * rowHeight); }
};

bool HasMark(const ProgramLine* line) { return u8(line->text[0]) == kLineMark && line->text[1]; }
char MarkOf(const ProgramLine* line) { return HasMark(line) ? line->text[1] : 0; }
const char* TextOf(const ProgramLine* line) { return HasMark(line) ? line->text + 2 : line->text; }

// Length of the next piece of `s` for `room` columns: the whole rest when
// it fits, else up to the last blank that fits, else cut hard after `hard`.
u32 PieceLength(const char* s, u32 room, u32 hard) {
  const u32 n = u32(std::strlen(s));
  if (n <= room) return n;
  for (u32 i = room; i > 0; --i)
    if (s[i - 1] == ' ') return i;
  return hard > 0 ? hard : 1;
}

void DrawRow(const Window& w, u32 row, const char* text, u8 attr) {
  scr_SetTextAttr(attr);
  scr_DrawText(w.x, w.RowY(row), text, w.width, 0);
}

void BlankRows(const Window& w, u32 from) {
  for (u32 r = from; r < w.rows; ++r) DrawRow(w, r, "", w.attr);
}

// List mode: a marker column, then the line cut at blanks.
void DrawList(const Window& w, const ProgramLine* current) {
  const ProgramLine* previous = current->previous;
  const bool previousFirst = previous && MarkOf(previous) != '0' &&
                             std::strlen(TextOf(previous)) < w.width && !HasMark(current);
  const ProgramLine* line = previousFirst ? previous : current;
  const bool inverseCurrent = (g_controlFlags & 0x0A) == 0x0A;
  bool currentShown = false;
  u32 row = 0;
  for (; line && row < w.rows; line = line->next) {
    if (currentShown && HasMark(line)) break;
    char text[kLineMax + 4];
    std::snprintf(text, sizeof text, "%s %c", TextOf(line), char(g_lineFeedChar));
    const bool isCurrent = line == current;
    const u8 attr = isCurrent ? u8((w.attr & 0xF0) | (g_logicalColors[6] & 0x0F)) : w.attr;
    const char* rest = text;
    for (bool first = true; *rest && row < w.rows; first = false) {
      const u32 room = w.width > 1 ? w.width - 1 : 1;
      const u32 n = PieceLength(rest, room, room);
      char cell[kRowMax + 2];
      const bool marked = isCurrent && first;
      cell[0] = marked && !inverseCurrent ? w.marker : ' ';
      std::memcpy(cell + 1, rest, n);
      cell[n + 1] = 0;
      if (marked && inverseCurrent) {  // the row inverse instead of the marker
        DrawRow(w, row, "", attr);
        DrawRow(w, row++, cell, u8(attr | TEXT_INVERSE));
      } else {
        DrawRow(w, row++, cell, attr);
      }
      rest += n;
    }
    currentShown = currentShown || isCurrent;
  }
  BlankRows(w, row);
}

// Block mode: the current line inverse between its neighbours, each cut
// into a first row and indented continuation rows.
void DrawBlocks(const Window& w, const ProgramLine* current) {
  const bool onlyCurrent = w.rows == 4;
  const ProgramLine* previous = onlyCurrent ? nullptr : current->previous;
  const u32 lines = onlyCurrent ? 1 : (previous && current->next ? 3 : 2);
  u32 row = 0;
  if (!onlyCurrent && !previous) {  // the current line stands on the second row
    scr_SetTextAttr(w.attr);
    scr_DrawTextBand(w.x, w.RowY(row++), "", w.width);
  }
  u32 shown = 0;
  for (const ProgramLine* line = previous ? previous : current; line && shown < lines && row < w.rows;
       line = line->next, ++shown) {
    const bool inverse = line == current && !onlyCurrent;
    scr_SetTextAttr(inverse ? u8(w.attr | TEXT_INVERSE) : w.attr);
    const char* rest = TextOf(line);
    for (bool first = true; (*rest || first) && row < w.rows; first = false) {
      char cell[kRowMax + 2];
      const u32 room = first ? w.width : (w.width > kIndent + 1 ? w.width - kIndent - 1 : 1);
      const u32 n = PieceLength(rest, room, room - 1);
      const u32 indent = first ? 0 : kIndent;
      std::memset(cell, ' ', indent);
      std::memcpy(cell + indent, rest, n);
      cell[indent + n] = 0;
      if (cell[0] == '/') {  // the skip mark moves to column 5
        std::string moved(cell + (cell[1] ? 2 : 1));
        if (moved.size() < 5) moved.resize(5, ' ');
        moved.insert(5, 1, '/');
        util_CopyCut(cell, moved.c_str(), kRowMax);
      }
      if (onlyCurrent) scr_DrawText(w.x, w.RowY(row++), cell, w.width, 0);
      else scr_DrawTextBand(w.x, w.RowY(row++), cell, w.width);
      rest += n;
    }
  }
  scr_SetTextAttr(w.attr);
  for (; row < w.rows; ++row) scr_DrawTextBand(w.x, w.RowY(row), "", w.width);
}

}  // namespace

void scr_DrawProgramBlocks(const u8* e) {
  // attr, s16 x, s16 y, width, rows, flags, row height, marker.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !(Changed(19) || Full())) return;
  Window w{e[0], u16(I16(e, 1)), u16(I16(e, 3)), std::min<u32>(e[5], kRowMax), e[6], e[7], e[8], char(e[9])};
  const bool blockMode = w.flags & kFlagBlockMode;
  const bool selected = ch->statusFlags & kStatusProgramSelected;
  if (!blockMode && (!selected || ((w.flags & kFlagEmptyInReset) && (ch->stateBits & kStateReset)))) {
    BlankRows(w, 0);
    return;
  }
  if (!selected || !ch->reader.currentLine || w.width == 0) return;
  if (blockMode) DrawBlocks(w, ch->reader.currentLine);
  else DrawList(w, ch->reader.currentLine);
  if (sk_GetOperatingMode() == 4) g_screenUpdate |= SCRUPD_BLOCKS_SHOWN;
}
