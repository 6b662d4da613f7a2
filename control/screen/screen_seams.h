// Neighbours of the operator screen whose owners have not landed yet;
// screen_seams.cpp holds minimal stand-ins.
#pragma once
#include "platform/gui/gdi.h"
#include "platform/sys/types.h"
// The shell reaches scr_LoadScreenDefinition, scr_FreeFonts and g_fontDefs
// through this header.
#include "control/screen/screen_definition.h"

struct DrawCall;

// Frees the ring of recorded plot primitives.
void gfx_FreeRing();
// Line-graphics tool marker: mode 100 marks it as gone, 3 draws it again.
void gfx_DrawToolMarker(u8 mode);

// Display-list recorder: records one primitive for the screen mirror;
// true when the station only records and does not draw.
bool rec_RecordDrawCall(const DrawCall& call);

// Gives the 3D view window, when it exists, the clip region of its area.
void v3d_ClipViewWindow();

// Line graphics element (field opcode 100) and the 3D view area (101); each
// gets the address of its first operand byte.
void gfx_RunElement(const u8* operands);
// The axis plotted vertically (true) or horizontally by the line graphics.
u8 gfx_PlottedAxis(bool vertical);
void v3d_RunAreaField(const u8* operands);
extern u8 g_view3dHolderCount;  // tool holders of the 3D view
extern u8 g_view3dWindowOpen;

// Fields inside a list: the end-of-row step of opcode 254 (the position to
// continue at, given the position after the 254 record), the cell offset of
// the current row, the blank flag of rows beyond the list, the typed address
// index and the tool holder chosen on the holder page.
u32 scr_NextListRow(u32 after);
void scr_ListCellOffset(i16* dx, i16* dy);
extern u8 g_listBlank;
extern i32 g_addressIndex;
extern u8 g_selectedHolder;

// The program block window.
void scr_DrawProgramBlocks(const u8* element);

// Overlay message box.
extern u8 g_messageBoxShown;
void scr_DrawMessageBox();

// Display-list recording: the full-screen dump only records.
extern u8 g_mirrorOnly;

// Data input/output state shown and cleared by the screens.
extern u8 g_dioFlags;
extern i16 g_dioItemSelection;
void dio_Stop(u8 abort);
void dio_ClearTransferName();

// Machine keyboard state (2 -> 3 at a mode change).
extern u8 g_keyboardState;

// The selected program's name (empty = none) and the waiting tool-holder
// selection, read by the screen-mask conditions.
extern char g_selectedProgramName[16];
extern u8 g_holderSelectPending;

// Calls of the shell's start-up and windows.
// Takes the plotted plane from the channel's active plane.
void gfx_InitPlane();
// Redraw the current page at the next menu cycle without recording it.
extern u8 g_repaintRequest;

// Program editor: opened on a full pass by field opcode 205, another editor
// opened, and the save of the program buffer as the current editor buffer
// (0, -1 or -2).
extern u8 g_edProgramEditorOpened;
extern u8 g_edOtherEditorOpened;
i32 ed_SaveProgramEditorBuffer();
