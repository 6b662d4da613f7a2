// The value fields of the control pages: axis and plane fields; feed,
// spindle, code and state fields; program and block fields; the message line
// and status fields. Each handler gets its field record (opcode first) and
// draws only what changed, unless the pass is a full redraw.
#pragma once
#include <ctime>

#include "platform/sys/types.h"

// The 3D view's tool browser (opcode 242) and its browsed tool number.
void scr_DrawView3dTool(const u8* record);
extern i32 g_view3dBrowsedTool;
// Gives a tool to a holder of the 3D view; the holder's offsets are no
// longer its own. False (input message 48) when the view refused the tool.
bool scr_GiveToolToHolder(u32 holder, i32 tool);
void scr_ResetView3dToolForTest();

// Axis and plane fields.
void scr_DrawAxisValue(const u8* record);
void scr_DrawAxisMotion(const u8* record);
void scr_DrawScaleFactor(const u8* record);
void scr_DrawReferencedAxis(const u8* record);
void scr_DrawAxisLetter(const u8* record);
void scr_DrawPlaneLetter(const u8* record);
void scr_DrawKeyLabel(const u8* record);
void scr_DrawOffsetName(const u8* record);
// Takes a typed T, X or Z value over on a tool-measuring page (R200 on).
void scr_TakeMeasureValue(char letter, f64 value);
// Role '0'-'4'; null for other roles (the buffer is then left alone).
char* scr_GetPlaneLetter(char* buffer, char role);
// Set by the plane soft-key function: letters of the plane axes and of
// their centre words, and the plane text "G17", "G18" or "G19".
extern char g_planeLetters[5];
extern char g_planeText[4];
extern i32 g_relativeZero[4];
extern i16 g_axisBlinkSlot[4];
extern i16 g_labelBlinkSlot[6];
// Label blink slot `index` (0-4): the text starts blinking at (x, y) in the
// current attribute unless it blinks already; freeing stops it.
void scr_BlinkLabel(u32 index, u16 x, u16 y, const char* text);
void scr_FreeLabelBlink(u32 index);

// Feed, spindle, code and state fields.
void scr_DrawFeed(const u8* record);
void scr_DrawSpindle(const u8* record);
void scr_DrawOverride(const u8* record);
void scr_DrawOverrideBar(const u8* record);
void scr_DrawCodeValue(const u8* record);
void scr_DrawStateName(const u8* record);
void scr_DrawModeName(const u8* record);
void scr_DrawFunctionWord(const u8* record);
void scr_DrawChannelName(const u8* record);
extern i16 g_channelNameX;  // right end of the channel-state box, -1 unknown

// Program, block and list fields.
void scr_DrawProgramNumber(const u8* record);
void scr_DrawProgramTitle(const u8* record);
void scr_DrawLevelBlockNumber(const u8* record);
void scr_DrawLevelRepeatCount(const u8* record);
void scr_DrawProgramName(const u8* record);
// Program block window: operands after the opcode of record 204.
void scr_DrawProgramBlocks(const u8* element);
void scr_DrawChannelState(const u8* record);
void scr_DrawListRowNumber(const u8* record);
void scr_GotoListRow(const u8* record);
void scr_DrawLineNumber(const u8* record);
void scr_EditListValue(const u8* record);
// The list's cursor text blinks at (x, y) in the one blink slot that the
// row number (203) and the list value (29) share.
void scr_BlinkListCursor(u16 x, u16 y, u8 attr, char* text);
void scr_ProgramNumberField(const u8* record);
void scr_SelectProgramByKey(const u8* record);
void scr_EnterProgramNumber(const u8* record);
void scr_ResetProgramKeysForTest();
void scr_TakeToolNumber(const u8* record);
void scr_SearchBlockNumber(const u8* record);
void scr_DrawPlcMonitorRow(const u8* record);
// Deselects the selected program, never while the channel is out of reset.
void scr_DeselectProgram();
extern i16 g_gotoRow;  // -1 none

// Message line and status fields.
void scr_DrawMessageLine(const u8* record);
void scr_DrawMoreMark(const u8* record);
void scr_DrawStatusText(const u8* record);
void scr_DrawInputError(const u8* record);
void scr_SetMessageBoxHeading(const u8* record);
// The input-error field draws its text again at the next incremental pass.
void scr_ForgetInputErrorText();
// Whether the input message shown stands on the rectangle (virtual screen):
// a field there gives it the place.
bool scr_InputErrorCovers(u16 left, u16 top, u16 right, u16 bottom);
extern char g_messageBoxHeading[11];
// The overlay message box armed by the message line: width, top row,
// attribute; drawn by the page refresh after the field lists.
struct MessageBoxRequest {
  i16 width;
  i16 top;
  u8 attr;
  u8 armed;
};
extern MessageBoxRequest g_messageBoxRequest;
void scr_TakeAddressPrompt(const u8* record);
void scr_DrawTransferBox(const u8* record);
void scr_DrawTransferStatus(const u8* record);
void scr_DrawSoftkeyMarks(const u8* record);
void scr_SwitchMenuByKey(const u8* record);
void scr_DrawCopyTargetLine(const u8* record);
void scr_DrawChosenSoftkey(const u8* record);
void scr_DrawSoftkeyOfParameter(const u8* record);
void scr_ResetMessageActionsForTest();

// Input line fields.
void scr_DrawInputBox(const u8* record);
void scr_DrawInputText(const u8* record);
void scr_RefreshInputText(const u8* record);
void scr_DefineAddressRange(const u8* record);
void scr_PresetInput(const u8* record);
void scr_DrawShiftIndicator(const u8* record);
void scr_MarkShiftInInput(const u8* record);
void scr_AppendDeviceLetter(const u8* record);
void scr_ResetInputFieldsForTest();

// Clock and run-time counters.
void scr_DrawClock(const u8* record);
void scr_DrawRunTime(const u8* record);
void scr_DrawTotalTime(const u8* record);
void scr_ClearRedrawBit15(const u8* record);
// The clock's local time (tests fix it; null: the real clock).
using ClockSource = std::tm (*)();
void scr_SetClockSourceForTest(ClockSource source);
void scr_ResetClockFieldsForTest();

// Tests: the remembered state of every value field back to the start.
void scr_ResetValueFieldsForTest();
