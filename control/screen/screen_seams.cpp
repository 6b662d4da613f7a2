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

void gfx_FreeRing() {}
void gfx_DrawToolMarker(u8) {}
bool rec_RecordDrawCall(const DrawCall&) { return false; }
void v3d_ClipViewWindow() {}

void gfx_RunElement(const u8*) {}
u8 g_view3dWindowOpen = 0;
void v3d_CloseViewWindow() { g_view3dWindowOpen = 0; }
void v3d_RepaintViewWindow() {}
i32 g_view3dClosedByMenu = 0;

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

u8 g_messageBoxShown = 0;
void scr_DrawMessageBox() {}
u8 g_mirrorOnly = 0;


u8 g_keyboardState = 0;

void gfx_InitPlane() {}
u8 g_repaintRequest = 0;

u8 g_edProgramEditorOpened = 0;
u8 g_edOtherEditorOpened = 0;
i32 ed_SaveProgramEditorBuffer() { return 0; }
u8 gfx_PlottedAxis(bool vertical) { return vertical ? 1 : 0; }

u8* g_editBase = nullptr;
const char* g_editName = nullptr;
u8 g_editWidth = 0;
u16 g_editFormat = 0;
u8 g_editFlags = 0;
i16 g_blinkSlot = -1;

namespace {

constexpr f64 kNoValue = 9e17;

// Until the value engine lands: a field with flags is a cursor stop whose
// edit description the input acceptance checks, and Enter with an accepted
// value writes the value into the cursor field.
bool TakesValue(u8 flags, const char* name, u16 format, u8 widthCode) {
  if (!flags || (flags & 0x80)) return false;
  ++g_fieldCounter;
  if (g_uiState[19]) ++g_fieldCountRedraw;
  if (g_fieldCounter != g_cursorField) return false;
  g_editName = name ? name : "";
  g_editWidth = widthCode;
  g_editFormat = format;
  g_editFlags = flags;
  return g_keyState == KEY_ENTER && g_inputValue != kNoValue;
}

i32 Whole(f64 v) { return util_RoundToI32(std::trunc(v)); }

}  // namespace

void scr_EditValueField(u8, u8 element, u8, i16, i16, u16 format, u8 flags, const char* name, u8 widthCode) {
  if (!TakesValue(flags, name, format, widthCode) || !g_editBase) return;
  const f64 v = g_inputValue;
  g_inputValue = kNoValue;
  switch (widthCode) {
    case 1: g_editBase[element] = u8(Whole(v)); break;
    case 2: plat::PutU16(g_editBase + 2 * element, u16(Whole(v))); break;
    case 4: plat::PutI32(g_editBase + 4 * element, Whole(v)); break;
    case 7: std::memcpy(g_editBase + 8 * element, &v, sizeof v); break;
    default: break;
  }
}

void scr_EditWholeValue(i32* value, u8, u16 format, i16, i16, u8 flags, const char* name) {
  if (!TakesValue(flags, name, format, 4) || !value) return;
  *value = Whole(g_inputValue);
  g_inputValue = kNoValue;
}


u8 g_highlightStates[32];
u8 g_inputBoxFlags[2];
u8 g_inputBoxHold = 0;

i32 g_gfxUnitsPerVirtualUnit = 1;
u8 g_gfxPageDrawn = 0;
u8 g_gfxPlaneChoice = 0;

u8 g_mirrorPacket[kMirrorPacketSize];
u16 g_mirrorPacketLength = kMirrorPacketHead;
u32 g_mirrorPacketCounter = 0;
