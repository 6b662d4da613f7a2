/*
 * Reads numbered alarm and message texts from text files through a per-kind table of 32-bit file
 * offsets; any failure yields the language library's missing-text phrase followed by number and
 * kind. scr_GetAlarmText and scr_GetBitMessageText read from whatever g_messageSource points at
 * and leave the chosen text in g_messageText, so callers set the source first.
 * scr_DrawMessageListRow joins two such sources per list to find a row's text and the list total,
 * and for the alarm list writes that total back into the list descriptor.
 */
#include "control/screen/message_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/operator/operator_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/bytes.h"
#include "platform/sys/codepage.h"
#include "platform/sys/files.h"

using plat::GetI16;
using plat::GetU16;

char g_messageText[kMessageTextSize];
const void* g_messageSource = nullptr;
i32 g_messageNumber = 0;

namespace {

// Size of the buffer the missing-text phrase is fetched into.
constexpr u32 kMissingFetch = 129;  // at most 128 characters of text 57
constexpr u16 kBitFieldBytes = 10;

// The ANSI page's upper case: ASCII and the accented letters 0xE0-0xFE.
void UpperCaseAnsi(char* text) {
  // Lowers each byte by 0x20; 0xF7 and 0xFF are left unchanged.
  for (u8* p = reinterpret_cast<u8*>(text); *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 0xE0 && *p <= 0xFE && *p != 0xF7)) *p = u8(*p - 0x20);
  }
}

// Upper case applies in family 0x10, when both bits of 0x0A are set, or with bit 0x04.
bool UpperCaseFamily() {
  return (g_controlFlags & 0x10) || (g_controlFlags & 0x0A) == 0x0A || (g_controlFlags & 0x04);
}

void MissingText(u16 kind, u16 number, char* out) {
  char text[kMissingFetch];
  txt_LanguageText(TEXT_MISSING_MESSAGE, text, sizeof text);
  // Example: number 5 of kind 2 gives the phrase followed by "  5/2".
  std::snprintf(out, kMessageTextSize, "%s%3hu/%1hu", text, number, kind);
}

// The table position of a kind, 0 when it has none.
u32 KindTable(u16 kind) { return kind >= 1 && kind <= kTextKinds ? g_textKindTable[kind - 1] : 0; }

// True only when the seek lands exactly on position and all size bytes are read.
bool ReadAt(int file, u32 position, void* buffer, u32 size) {
  return plat::llseek(file, i32(position), 0) == i32(position) && plat::lread(file, buffer, size) == i32(size);
}

// Only one placeholder of an alarm text is filled, starting at 2-9.
void FillAlarmPlaceholder(u16 index) {
  const u32 length = u32(std::strlen(g_messageText));
  for (u32 i = 2; i <= 9 && i + 5 <= length; ++i) {
    char word[6] = {};
    for (u32 k = 0; k < 5; ++k) word[k] = char(std::toupper(u8(g_messageText[i + k])));
    char digits[8];
    if (std::strcmp(word, "ORDXX") == 0) {
      // ORDXX keeps "ORD" and takes the index modulo 100 in two columns: index 7 gives "ORD 7".
      std::snprintf(digits, sizeof digits, "%2u", unsigned(index % 100));
      std::memcpy(g_messageText + i + 3, digits, 2);
      return;
    }
    if (std::strcmp(word, "NXXXX") == 0) {
      const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
      const ProgramStack& stack = ch->programStack;
      // NXXXX keeps "N" and takes the block number of the current program level modulo 10000, or 0
      // when the depth is outside the level table.
      const i32 block = stack.depth < kProgramLevels ? stack.levels[stack.depth].blockNumber : 0;
      std::snprintf(digits, sizeof digits, "%4u", unsigned(block) % 10000);
      std::memcpy(g_messageText + i + 1, digits, 4);
      return;
    }
  }
}

void FillBitPlaceholder() {
  char digits[12];
  const int n = std::snprintf(digits, sizeof digits, "%d", g_messageNumber);
  // Every "xxxxx" becomes the number left-aligned and blank-padded; more than five digits are cut
  // to five.
  for (char* p = std::strstr(g_messageText, "xxxxx"); p; p = std::strstr(p + 5, "xxxxx")) {
    std::memset(p, ' ', 5);
    std::memcpy(p, digits, std::min(n, 5));
  }
}

// The channel message bits: the setting-data flag byte is the first of the
// ten bytes; the channel record holds no other byte of them yet.
const u8* ChannelMessageBits(const ChannelRecord& ch) {
  // One static buffer is rewritten on each call, so an earlier returned pointer sees the new
  // contents.
  static u8 bits[kBitFieldBytes];
  std::memset(bits, 0, sizeof bits);
  bits[0] = ch.settingFlags;
  return bits;
}

void SetListLength(u32 texts) {
  u8* d = const_cast<u8*>(g_listDescriptor);
  const u16 first = GetU16(d + LIST_FIRST);
  // An empty list still gets one row: first 1 with 0 texts gives last 1, with 5 texts last 5.
  plat::PutU16(d + LIST_LAST, u16(first + std::max<u32>(texts, 1) - 1));
}

}  // namespace

void scr_ReadMessageText(u16 kind, u16 number, char* out) {
  // Kinds 2 and 5 use the PLC text file when it is open; all other kinds use the main file.
  const bool plc = (kind == 2 || kind == 5) && g_hPlcTextFile >= 0;
  const int file = plc ? g_hPlcTextFile : g_hTextFile;
  const u32 table = KindTable(kind);
  u8 entry[4];
  if (file < 0 || table == 0 || number >= kTextNumbers || !ReadAt(file, table + 4u * number, entry, 4) ||
      plat::GetU32(entry) == 0) {
    MissingText(kind, number, out);
    return;
  }
  std::memset(out, 0, kMessageTextSize);
  if (plat::llseek(file, i32(plat::GetU32(entry)), 0) < 0) {
    MissingText(kind, number, out);
    return;
  }
  const i32 got = plat::lread(file, out, kMessageTextSize);
  // Text ends where the read stopped, and the last byte is always a terminator, so a file without
  // one still yields a string.
  out[std::clamp<i32>(got, 0, kMessageTextSize - 1)] = 0;
  out[kMessageTextSize - 1] = 0;
  plat::OemToAnsi(out);
  if (UpperCaseFamily()) UpperCaseAnsi(out);
}

// An index past the count returns the count and leaves g_messageText as it was.
u16 scr_GetAlarmText(u16 index) {
  const AlarmList* list = static_cast<const AlarmList*>(g_messageSource);
  const u16 count = std::min<u16>(list->count, u16(kMaxAlarms));
  if (count == 0) return 0;
  if (index == 0) index = 1;
  if (index > count) return count;
  const u16 code = list->codes[index - 1];
  u16 kind = 0;
  // Later tests win: an AC flag beats PLC, PLC beats system; with none of them kind stays 0 and
  // the missing-text form results.
  if (code & ALARM_SYSTEM) kind = 1;
  if (code & ALARM_PLC) kind = 2;
  if (code & ALARM_AC) kind = 3;
  const char* own = list->texts[index - 1];
  if (own[0]) {
    const u32 n = u32(strnlen(own, kAlarmTextSize));
    std::memcpy(g_messageText, own, n);
    g_messageText[n] = 0;
  } else {
    // Text number is the low 13 bits of the code.
    scr_ReadMessageText(kind, code & 0x1FFF, g_messageText);
  }
  FillAlarmPlaceholder(index);
  return count;
}

// Bits are counted from bit 0 of byte 0; the text number is byte*8+bit, so byte 1 bit 3 reads text
// 11. n of 0 reads no text.
u16 scr_GetBitMessageText(u16 byteCount, u16 kind, u16 n) {
  const u8* bits = static_cast<const u8*>(g_messageSource);
  u16 set = 0;
  for (u16 byte = 0; byte < byteCount; ++byte) {
    for (u16 bit = 0; bit < 8; ++bit) {
      if (!((bits[byte] >> bit) & 1)) continue;
      if (++set == n) scr_ReadMessageText(kind, u16(byte * 8 + bit), g_messageText);
      FillBitPlaceholder();
    }
  }
  return set;
}

void scr_DrawMessageListRow(u8 opcode, u8 width, u8 attr, i16 x, i16 y) {
  // 1. Inside a list, when its texts changed or everything redraws.
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  if (!g_listDescriptor || !ch) return;
  const bool changed = opcode == 49 ? scr_IsFieldChanged(49, 0)
                                    : scr_IsFieldChanged(52, 0) || scr_IsFieldChanged(53, 0);
  // Skipped unless the list's fields changed, ui state 19 is set, the page redraws or any screen
  // update is pending.
  if (!changed && !g_uiState[19] && !g_pageRedraw && !g_screenUpdate) return;
  // 2.-4. The row's text and the number of texts of the list.
  const u16 r = u16(g_listFirstRow + g_listRow);
  g_messageText[0] = 0;
  u32 texts = 0;
  if (opcode == 49) {
    g_messageSource = &ch->alarms;
    const u16 a = scr_GetAlarmText(r);
    g_messageSource = g_opMessages;
    // Messages follow the alarms: with 3 alarms, row 5 reads operator message 2; row 3 reads alarm
    // 3 and asks messages for n 0, which reads nothing.
    const u16 m = scr_GetBitMessageText(kBitFieldBytes, 7, r < a ? 0 : u16(r - a));
    texts = u32(a) + m;
  } else {
    g_messageSource = ChannelMessageBits(*ch);
    const u16 p = scr_GetBitMessageText(kBitFieldBytes, 4, r);
    u16 q = 0;
    // PLC message bits are consulted only when the channel bits are empty or the row lies beyond
    // them, then at row minus their count.
    if (p == 0 || r > p) {
      g_messageSource = ch->plcMessageBits;
      q = scr_GetBitMessageText(kBitFieldBytes, 5, u16(r - p));
    }
    texts = u32(p) + q;
  }
  if (opcode == 49) SetListLength(texts);
  // 5.-7. Drawn at the row's cell, padded or cut to the width.
  const bool blank = g_listBlank || r > texts;
  char line[kMessageTextSize + 1];
  const u32 w = std::min<u32>(width, kMessageTextSize);
  std::memset(line, ' ', w);
  line[w] = 0;
  if (!blank) std::memcpy(line, g_messageText, std::min<u32>(u32(std::strlen(g_messageText)), w));
  const bool family28 = (g_controlFlags & 0x0A) == 0x0A;
  // Current alarm row is drawn inverse, except in family 2+8.
  if (opcode == 49 && !blank && r == g_listCurrentRow && !family28) attr |= TEXT_INVERSE;
  i16 dx = 0, dy = 0;
  scr_ListCellOffset(&dx, &dy);
  scr_SetTextAttr(attr);
  scr_DrawText(u16(x + dx), u16(y + dy), line, w, 0);
}

void scr_DrawMessageListRecord(const u8* r) {
  scr_DrawMessageListRow(r[0], r[1], r[2], GetI16(r + 3), GetI16(r + 5));
}

void scr_ResetMessageTextsForTest() {
  std::memset(g_messageText, 0, sizeof g_messageText);
  g_messageSource = nullptr;
  g_messageNumber = 0;
}
