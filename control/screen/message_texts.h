// Numbered alarm and message texts of the control system's text tables, the
// texts of the alarm list and of message bit fields with their placeholders,
// and the rows of the alarm and message lists.
#pragma once
#include "platform/sys/types.h"

constexpr u32 kMessageTextSize = 255;
constexpr u32 TEXT_MISSING_MESSAGE = 57;  // language library: a text is missing
constexpr u16 kTextNumbers = 1024;        // entries of one kind's table

extern char g_messageText[kMessageTextSize];
extern const void* g_messageSource;  // an AlarmList or a 10-byte bit field
extern i32 g_messageNumber;          // replaces "xxxxx"; nothing sets it

// Text `number` of `kind` into `out` (at least 255 bytes). Kind 0, kinds
// without a table and numbers of 1024 and more give the missing-text form,
// as a table entry 0 does.
void scr_ReadMessageText(u16 kind, u16 number, char* out);
// Alarm `index` (1-based, 0 counts as 1) of the AlarmList at g_messageSource
// into g_messageText; returns the alarm count.
u16 scr_GetAlarmText(u16 index);
// The n-th set bit (1-based) of the bit field at g_messageSource into
// g_messageText; returns the number of set bits.
u16 scr_GetBitMessageText(u16 byteCount, u16 kind, u16 n);
void scr_DrawMessageListRow(u8 opcode, u8 width, u8 attr, i16 x, i16 y);
// Field-list handler of opcodes 49, 52 and 53.
void scr_DrawMessageListRecord(const u8* record);

void scr_ResetMessageTextsForTest();
