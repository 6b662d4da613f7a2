// The orders of a field list: records that act on keys, lists, menus and
// the editor instead of drawing a value. Each takes its whole record.
#pragma once
#include "platform/sys/types.h"

void scr_OrderInsertKey(const u8* record);        // 153
void scr_OrderDirectoryLetter(const u8* record);  // 158
void scr_OrderTypedValue(const u8* record);       // 159
void scr_OrderBlockListKey(const u8* record);     // 160
void scr_OrderMenuByBit(const u8* record);        // 163
void scr_OrderDataIoStart(const u8* record);      // 174
void scr_OrderSoftkeyFunction(const u8* record);  // 176
void scr_OrderDataIoToDisk(const u8* record);     // 178
void scr_OrderBlockWindow(const u8* record);      // 204
void scr_OrderEditorElement(const u8* record);    // 205
void scr_OrderGearStage(const u8* record);        // 223
void scr_OrderSetting(const u8* record);          // 229
void scr_OrderKeyMenu(const u8* record);          // 231
void scr_OrderScaleBar(const u8* record);         // 232
void scr_OrderFeedSetting(const u8* record);      // 237
// 202: the list header at offset `at` of its list; the first one after a
// page reset becomes the list.
void scr_OrderListHeader(const u8* record, u32 at);
// 212: list-position slot n, not gated by the conditions.
void scr_OrderListSlot(u8 slot);
