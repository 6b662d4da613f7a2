/*
 * Storage for the screen's shared flags, the selected program name, highlight states and input-box
 * flags, all starting cleared, and a v3d_ClipViewWindow that does nothing.
 */
#include "control/screen/screen_seams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"

char g_selectedProgramName[16];
u8 g_holderSelectPending = 0;

void v3d_ClipViewWindow() {}


u8 g_keyboardState = 0;

u8 g_repaintRequest = 0;

u8 g_edProgramEditorOpened = 0;
u8 g_edOtherEditorOpened = 0;

// Bit n of highlight number n sits in byte n/8 at position n%8.
u8 g_highlightStates[32];
u8 g_inputBoxFlags[2];
u8 g_inputBoxHold = 0;

