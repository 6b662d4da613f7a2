// The overlay message box: pending alarms and messages drawn over the page
// by the page refresh while the message line has armed it.
#pragma once
#include "platform/sys/types.h"

struct MessageBoxRect {
  u16 left, top, right, bottom;
};

// Entries shown in the last cycle (0 = no box up).
extern u8 g_messageBoxShown;

// Collects every pending text into the box, finishes it, requests a page
// redraw when the box changed or went away, and disarms it.
void scr_DrawMessageBox();
// finish 0: adds g_messageText as entry count + 1 (count grows);
// finish 1: draws the frame and takes the box out of the clip region.
void scr_AddMessageBoxEntry(u16& count, u8 finish);
// Length of the text's leading number (blanks before it become '0'), or -1
// when it does not start with a digit or a blank before one.
i32 scr_FindMessageNumber(char* text);
// The box rectangle of the last layout (virtual units).
MessageBoxRect scr_MessageBoxRect();
void scr_ResetMessageBoxForTest();
