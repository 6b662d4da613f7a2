// Data input/output soft keys: function 13 turns a sub-code into the item
// of a transfer and starts it (or stops the running one); function 33
// chooses the device. Sub-codes 18 and 19 write (or print) and read the 3D
// view data file "3DVIEW.DAT".
#pragma once
#include "platform/sys/types.h"

// Item parameters edited on the data pages.
extern u8 g_dioRpaNumber;
extern u8 g_dioZoaNumber;
extern u16 g_dioRangeFrom, g_dioRangeTo;    // programs with the program letter
extern u16 g_dioRange2From, g_dioRange2To;  // programs with the program file prefix
// Family 0x10: the item of a program receive waiting for the operator's
// confirmation; 0 none, 255 to be asked, 1 waiting for the confirmed start.
constexpr u32 kDioPendingItemSize = 32;
extern char g_dioPendingItem[kDioPendingItemSize];
extern u8 g_dioConfirmState;

// Function 13: sub-code `s` (bit 0x80: to the printer first), result for
// the menu engine.
u8 sk_DataInOut(u8 s, u8 a2);
// Function 33: 1 and 2 the alternative devices, 3 the printer.
u8 sk_DataDevice(u8 a1, u8 a2);

// Tests: item parameters and the confirmation back to the start.
void sk_ResetDataIoForTest();
