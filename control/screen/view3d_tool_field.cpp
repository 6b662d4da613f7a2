// The 3D view's tool browser on the tool-holder page (field opcode 242):
// one tool number of the 3D view library with up to seven of its
// attributes, stepped through with two cursor keys; Enter gives the browsed
// tool to the holder of the current list row.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/value_fields.h"
#include "control/link/axis_positions.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/view3d.h"
#include "platform/sys/bytes.h"

i32 g_view3dBrowsedTool = 0;

namespace {

char s_toolName[128] = {};  // of the browsed tool, as the library gave it

// Offsets in the 16-byte record.
constexpr u32 R_STEP = 1, R_VALUE_ATTR = 2, R_NUMBER_X = 3, R_NUMBER_Y = 5, R_VALUE_X = 7, R_FIRST_Y = 9,
              R_VALUE_WIDTH = 11, R_NAME_ATTR = 12, R_NAME_X = 13, R_NAME_WIDTH = 15;
constexpr u32 kTextSize = 128, kRows = 7;
constexpr u8 INPUT_MSG_TOOL_REFUSED = 48;
constexpr f64 kNoValue = 9e17;

// A lathe (no Y axis) browses up and down in the plain family and in
// family 2+8; every other control left and right.
struct BrowseKeys {
  u16 back, forward;
};
BrowseKeys Keys() {
  const bool lathe = link_FindAxisIndex('Y', g_panelChannelIndex) < 0;
  const bool plain = !(g_controlFlags & (0x02 | 0x10));
  const bool family28 = (g_controlFlags & 0x0A) == 0x0A;
  if (lathe && (plain || family28)) return {KEY_UP, KEY_DOWN};
  return {KEY_LEFT, KEY_RIGHT};
}

void Upper(char* text) {
  for (; *text; ++text) *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

// Drawn over a row of blanks, so that a shorter text leaves nothing behind.
void DrawCell(u8 attr, i16 x, i16 y, const char* text, u32 blanks, u32 width) {
  static const char kBlanks[] = "                    ";
  scr_SetTextAttr(attr);
  scr_DrawText(u16(x), u16(y), kBlanks, blanks, 0);
  scr_DrawText(u16(x), u16(y), text, width, 0);
}

}  // namespace

bool scr_GiveToolToHolder(u32 holder, i32 tool) {
  // A holder keeps tools 0-255: the view is not told of one it cannot keep.
  if (tool < 0 || tool > 255 || !devov_SetTool(g_view3dHandle, u16(holder), tool)) {
    g_inputError = INPUT_MSG_TOOL_REFUSED;
    return false;
  }
  if (!g_aset || holder >= aset::kHolderCount) return true;
  g_aset->SetB(aset::B_holderTool + holder, u8(tool));
  g_aset->SetB(aset::B_holderOffset1 + holder, 0);
  g_aset->SetB(aset::B_holderOffset2 + holder, 0);
  g_saveRequest = 1;
  return true;
}

void scr_DrawView3dTool(const u8* r) {
  const BrowseKeys keys = Keys();
  const bool enter = g_keyState == KEY_ENTER, back = g_keyState == keys.back, forward = g_keyState == keys.forward;
  // 1.
  if (!g_uiState[19] && !enter && !back && !forward) return;
  // 2. Not when a tool number was typed into the holder field this cycle.
  if (enter && !g_toolDataChanged && g_inputValue == kNoValue && !g_inputLine[0] && !(g_controlFlags & 0x20)) {
    // 2. The browsed tool goes to the holder of the current row.
    (void)scr_GiveToolToHolder(g_listCurrentRow, g_view3dBrowsedTool);
    return;
  }
  // 3. The browsing stops at the ends of the library's list.
  g_toolDataChanged = 0;
  const i32 previous = g_view3dBrowsedTool;
  if (back) --g_view3dBrowsedTool;
  if (forward) ++g_view3dBrowsedTool;
  char name[kTextSize] = {};
  if (devov_GetToolName(g_view3dHandle, g_view3dBrowsedTool, name, kTextSize)) {
    name[kTextSize - 1] = 0;
    std::memcpy(s_toolName, name, kTextSize);
  } else {
    g_view3dBrowsedTool = previous;
  }
  // 4.
  char number[16];
  std::snprintf(number, sizeof number, "%d", g_view3dBrowsedTool);
  scr_SetTextAttr(r[R_VALUE_ATTR]);
  scr_DrawText(u16(plat::GetI16(r + R_NUMBER_X)), u16(plat::GetI16(r + R_NUMBER_Y)), "   ", 3, 0);
  scr_DrawString(u16(plat::GetI16(r + R_NUMBER_X)), u16(plat::GetI16(r + R_NUMBER_Y)), number, 0);
  // 5. Row 0 holds only a value, rows 1-6 a name and a value.
  devov_GetAttributes(g_view3dHandle, s_toolName);
  for (u32 i = 0; i < kRows; ++i) {
    char attribute[kTextSize] = {}, value[kTextSize] = {};
    devov_GetNextAttribute(g_view3dHandle, attribute, kTextSize, value, kTextSize);
    attribute[kTextSize - 1] = value[kTextSize - 1] = 0;
    Upper(attribute);
    Upper(value);
    const i16 y = i16(plat::GetI16(r + R_FIRST_Y) + i32(i) * r[R_STEP]);
    if (i > 0) DrawCell(r[R_NAME_ATTR], plat::GetI16(r + R_NAME_X), y, attribute, 15, r[R_NAME_WIDTH]);
    DrawCell(r[R_VALUE_ATTR], plat::GetI16(r + R_VALUE_X), y, value, 20, r[R_VALUE_WIDTH]);
  }
  // 6.
  if (back || forward) g_keyState = 0;
}

void scr_ResetView3dToolForTest() {
  g_view3dBrowsedTool = 0;
  s_toolName[0] = 0;
}
