// Neighbours of the operator screen whose owners have not landed yet;
// screen_seams.cpp holds minimal stand-ins.
#pragma once
#include "platform/gui/gdi.h"
#include "platform/sys/types.h"
// The shell reaches scr_LoadScreenDefinition, scr_FreeFonts and g_fontDefs
// through this header.
#include "control/screen/screen_definition.h"
#include "control/transfer/transfer_seams.h"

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

// Line graphics element (field opcode 100); gets the address of its first
// operand byte.
void gfx_RunElement(const u8* operands);
// The axis plotted vertically (true) or horizontally by the line graphics.
u8 gfx_PlottedAxis(bool vertical);
extern u8 g_view3dWindowOpen;
void v3d_CloseViewWindow();
// Repaints the 3D view window when it exists; set when the menu engine or
// the graphics functions closed it in family 0x10.
void v3d_RepaintViewWindow();
extern i32 g_view3dClosedByMenu;

// The editable fields (their cursor, list rows and edit description).
#include "control/screen/edit_fields.h"

// Overlay message box.
#include "control/screen/message_box.h"

// Display-list recording: the full-screen dump only records.
extern u8 g_mirrorOnly;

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
// opened.
extern u8 g_edProgramEditorOpened;
extern u8 g_edOtherEditorOpened;

// Drawn state of the highlights and indicators (256 bits), and the two
// input-box flags of the input-line fields with their hold flag.
extern u8 g_highlightStates[32];
extern u8 g_inputBoxFlags[2];
extern u8 g_inputBoxHold;

// Line graphics: internal length units per virtual unit (at least 1), the
// page-drawn flag that makes the next pass replay the recorded path, and the
// plotted plane chosen on the graphics page (0 G17, 1 G18, 2 G19).
extern i32 g_gfxUnitsPerVirtualUnit;
extern u8 g_gfxPageDrawn;
extern u8 g_gfxPlaneChoice;

// Display-list packet of the screen mirror: a 9-byte head (counter at
// offset 5), then the records.
constexpr u32 kMirrorPacketSize = 390;
constexpr u16 kMirrorPacketHead = 9;
constexpr u32 kMirrorPacketCounterAt = 5;
extern u8 g_mirrorPacket[kMirrorPacketSize];
extern u16 g_mirrorPacketLength;
extern u32 g_mirrorPacketCounter;
