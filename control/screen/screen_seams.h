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

// Line graphics (ring, tool marker, plane, scale).
#include "control/screen/line_graphics.h"

// Display-list recorder: records one primitive for the screen mirror;
// true when the station only records and does not draw.
bool rec_RecordDrawCall(const DrawCall& call);
#include "control/screen/display_list.h"

// Gives the 3D view window, when it exists, the clip region of its area.
void v3d_ClipViewWindow();

// The 3D view window (open, closed by the menus, close, repaint).
#include "control/shell/view3d.h"

// The editable fields (their cursor, list rows and edit description).
#include "control/screen/edit_fields.h"

// Overlay message box.
#include "control/screen/message_box.h"

// Machine keyboard state (2 -> 3 at a mode change).
extern u8 g_keyboardState;

// The selected program's name (empty = none) and the waiting tool-holder
// selection, read by the screen-mask conditions.
extern char g_selectedProgramName[16];
extern u8 g_holderSelectPending;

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
