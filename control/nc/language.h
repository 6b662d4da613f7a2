// Language tables of the channel machine data and word recognition: which
// text produces which word code, G/M code indexes and groups, number syntax.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// Word codes the translator understands (the tables only map text to them).
enum WordCode : u8 {
  WC_AXIS_ABS = 0,          // 0-3
  WC_AXIS_INC = 4,          // 4-7
  WC_WORK_LIMIT = 8,        // 8-11
  WC_SPEED = 12,
  WC_CONTOUR_LENGTH = 13,
  WC_G = 14,
  WC_THREAD_FEED = 15,
  WC_THREAD_LEAD = 16,      // 16-19
  WC_H = 20,
  WC_SPEED_LIMIT = 21,
  WC_M = 22,
  WC_CENTRE_REL = 23,       // 23-26
  WC_CYCLE_WORD = 27,
  WC_POLAR_RADIUS = 28,
  WC_POLE = 29,             // 29-32
  WC_POLAR_ANGLE = 33,
  WC_OFFSET_VALUE = 34,     // 34-37
  WC_OFFSET_INC = 38,       // 38-41
  WC_CONTOUR_RADIUS = 42,
  WC_BLOCK_NUMBER = 43,
  WC_SPINDLE_POSITION = 44,
  WC_JUMP = 45,
  WC_CALL = 46,
  WC_REPEAT = 47,
  WC_DWELL_S = 48,
  WC_DWELL_MS = 49,
  WC_F = 50,
  WC_T = 51,
  WC_CONTOUR_ANGLE = 52,
  WC_OFFSET_BOTH = 53,
  WC_OFFSET_SECOND = 54,
  WC_OFFSET_FIRST = 55,
  WC_CONTOUR_RADIUS2 = 57,
  WC_SCALE_CENTRE_ABS = 58, // 58-61
  WC_SCALE_CENTRE_INC = 62, // 62-65
  WC_SCALE_FACTOR = 66,     // 66-69
  WC_SCALE_ALL = 70,
  WC_DWELL_TENTHS = 71,
  WC_PRESET = 72,           // 72-75
  WC_CENTRE_ABS = 76,       // 76-79
  WC_CENTRE_POINT_G68 = 80, // 80-83
  WC_CENTRE_POINT = 84,     // 84-87
  WC_SLOT_VALUE = 88,
  WC_SLOT_VALUE_INC = 89,
  WC_NOT_ALLOWED = 255,
};

// Word kinds of the diameter rule.
enum WordKind : u8 {
  WK_NONE = 0,
  WK_AXIS_ABS = 1,
  WK_AXIS_INC = 2,
  WK_OFFSET_VALUE = 3,
  WK_OFFSET_INC = 4,
  WK_CENTRE_ABS = 5,
  WK_CENTRE_REL = 6,
};

// The code of a word of block text; *value points behind the word's address
// (into `text`), *wordIndex is the number of a numbered word (else 0). Without
// active arrays only unconditional decision entries can decide.
u8 nc_LookupWord(const char* text, i32* wordIndex, const char** value, const u8* activeG,
                 const u8* activeG2, u8 channel);
u8 nc_ReadWord(const char* text, const char** value, u8 channel);
// The first text that can produce the code: a letter or a multi-letter name
// (written into `out`, at least 11 bytes). False when none does.
bool nc_GetWordText(char* out, u8 code, u8 channel);

u8 nc_GetCodeGroup(u32 gNumber, u8 channel);  // internal G index, 255 none
u8 nc_ToCodeByte(u32 mNumber);
void nc_NormaliseModalCodes(u8* activeG, u8* activeG2, u8 channel);
int nc_FindActiveCycle(const u8* activeG);
bool nc_IsDiameterWord(u32 axis, u32 kind);

// The group of a G index or an M number, 255 none. Inline: every stage asks
// for several of them per block.
inline u8 nc_GroupOfG(u32 gIndex, u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel] || gIndex >= 128) return 255;
  u8 g = g_channelTable[channel]->md.groupOfG(gIndex);
  return g < kGroupCount ? g : 255;
}
inline u8 nc_GroupOfM(u32 mNumber, u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel] || mNumber >= 128) return 255;
  u8 g = g_channelTable[channel]->md.groupOfG2(mNumber);
  return g < kGroupCount ? g : 255;
}
// The active code of the group that the G index (M number) belongs to, 255
// when it has no group.
inline u8 nc_ActiveInGroupOf(const u8* active, u32 gIndex, u8 channel) {
  u8 g = nc_GroupOfG(gIndex, channel);
  return g == 255 ? 255 : active[g];
}
inline bool nc_TestBit(const u8* set, u32 bit) { return (set[bit / 8] >> (bit % 8)) & 1; }

// Number syntax; each accepts the empty text. Digits are ASCII digits,
// whatever the locale.
bool nc_IsDigits(const char* text);
bool nc_IsSignedInteger(const char* text);
bool nc_IsDecimal(const char* text);
bool nc_IsSignedDecimal(const char* text);
inline bool nc_IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool nc_IsNumberChar(char c) { return nc_IsDigit(c) || c == '.'; }
inline bool nc_IsOperatorChar(char c) {
  return c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '=';
}

// Reads a number that passed one of the syntax tests; the empty text is 0.
// Independent of the locale.
f64 nc_ParseNumber(const char* text);
