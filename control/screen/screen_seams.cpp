#include "control/screen/screen_seams.h"

#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "platform/sys/bytes.h"

char g_selectedProgramName[16];
u8 g_holderSelectPending = 0;

void gfx_FreeRing() {}
void gfx_DrawToolMarker(u8) {}
bool rec_RecordDrawCall(const DrawCall&) { return false; }
void v3d_ClipViewWindow() {}

void gfx_RunElement(const u8*) {}
void v3d_RunAreaField(const u8*) {}
u8 g_view3dHolderCount = 6;
u8 g_view3dWindowOpen = 0;

u8 g_listBlank = 0;
i32 g_addressIndex = -1;
u8 g_selectedHolder = 0;

// The rows of a list run the fields between the header and 254 once per
// visible row; the first row runs again when the cursor field lies beyond
// the fields counted on a full pass.
u32 scr_NextListRow(u32 after) {
  if (!g_listDescriptor) return after;
  if (g_listRow == 0 && g_uiState[19] && g_fieldCountRedraw < g_cursorField && g_fieldCountRedraw) {
    g_cursorField = 1;
  } else {
    ++g_listRow;
  }
  const u16 last = plat::GetU16(g_listDescriptor + LIST_LAST);
  g_listBlank = g_listFirstRow + g_listRow > last;
  if (g_listRow < g_listDescriptor[LIST_VISIBLE]) return g_listHeaderAt;
  g_listRow = 0;
  return after;
}

void scr_ListCellOffset(i16* dx, i16* dy) {
  *dx = 0;
  *dy = 0;
  if (!g_listDescriptor) return;
  *dy = i16(g_listRow * plat::GetU16(g_listDescriptor + LIST_ROW_HEIGHT));
}

void scr_DrawProgramBlocks(const u8*) {}

u8 g_messageBoxShown = 0;
void scr_DrawMessageBox() {}
u8 g_mirrorOnly = 0;

u8 g_dioFlags = 0;
i16 g_dioItemSelection = -1;
void dio_Stop(u8) {}
void dio_ClearTransferName() {}

u8 g_keyboardState = 0;

void gfx_InitPlane() {}
u8 g_repaintRequest = 0;

u8 g_edProgramEditorOpened = 0;
u8 g_edOtherEditorOpened = 0;
i32 ed_SaveProgramEditorBuffer() { return 0; }
u8 gfx_PlottedAxis(bool vertical) { return vertical ? 1 : 0; }
