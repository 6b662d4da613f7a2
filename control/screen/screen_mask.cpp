/*
 * Loads mask pages from the open page file into a growable page buffer and runs mask programs:
 * records of one opcode byte, operands and optional nul-terminated text, processed in order with a
 * nesting of IF, ELSE and ENDIF conditions. Drawing and set-up orders in active branches draw the
 * screen and set page state, and MASK_END hands back the bytes that follow it as the program's
 * field list. scr_DrawPage runs the fixed screen body, then the loaded page, then the fixed field
 * list. Field lists and some element pointers point into g_pageBuffer, so they are dropped
 * whenever the buffer is about to be rewritten, moved or freed. A page's leave function (1-8) runs
 * when the next page replaces it or ends it.
 */
#include "control/screen/screen_mask.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/mask_opcodes.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

using plat::GetI16;
using plat::GetU16;

// Handle of the page file, opened outside this module; -1 means no file, and scr_LoadMaskPage then
// fails with 0xFFFE.
int g_hPageFile = -1;
u8* g_pageBuffer = nullptr;
// Capacity of the buffer; g_pageLength holds the byte count of the page that is currently loaded.
u32 g_pageBufferSize = 0;
u32 g_pageLength = 0;
// 0 means no page is loaded, so scr_DrawPage draws only the fixed part.
u8 g_loadedPage = 0;
const u8* g_fixedFieldList = nullptr;
u32 g_fixedFieldListSize = 0;
const u8* g_pageFieldList = nullptr;
u32 g_pageFieldListSize = 0;
// Once set, it makes scr_RunMask stop after the current record and return no field list.
u8 g_pageChangeRequested = 0;
// Leave function in force: 1-8, or 0 for none.
u8 g_pageLeaveIndex = 0;
u8 g_listNextPage = 0;
u8 g_listPrevPage = 0;
u16 g_pageFlags = 0;
u16 g_pageFlags2 = 0;
u8 g_pendingMenu = 0;
u8 g_listPosRequest = 0;
u8 g_inputShown = 0;

namespace {

// Deepest IF nesting tracked; deeper IFs reuse the top level.
constexpr u32 kMaxDepth = 8;
constexpr u8 kSoftkeyPageChange = 248;
// A bevel box mode byte with this value always draws as selected.
constexpr u8 kBitAlwaysSelected = 100;
// Leave index that keeps the leave function in force.
constexpr u8 kLeaveKeep = 254;
// Screen font slot used for mask text.
constexpr u32 kMaskFont = 4;

// Mode bit 0 names no bit in a mask.
bool MaskModeBit(u8 n) { return n != 0 && sk_ModeBit(n); }

// 0-2 test bits of the current panel channel's stateBits (false when that channel is absent); 3
// tests for a selected program name, 4 for a pending holder select, 5 for a shown input. Any other
// number is false.
bool State(u8 n) {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  const u8 bits = ch ? ch->stateBits : 0;
  switch (n) {
    case 0: return bits & 0x01;
    case 1: return bits & 0x02;
    case 2: return bits & 0x04;
    case 3: return g_selectedProgramName[0] != 0;
    case 4: return g_holderSelectPending != 0;
    case 5: return g_inputShown != 0;
    default: return false;
  }
}

// Runs page-leave function k (1-8) through the soft-key dispatcher.
void RunLeaveFunction(u8 k) {
  // Index k reads the function and argument pair at k - 1 from the fixed screen header; 0 and
  // values past kLeaveFunctions do nothing.
  if (k == 0 || k > kLeaveFunctions) return;
  sk_Execute(g_fixedScreenHeader[FSH_LEAVE_FUNCTION + k - 1], g_fixedScreenHeader[FSH_LEAVE_ARGUMENT + k - 1], 0);
}

// Replacing runs the old function first: with 3 in force and 5 set, function 3 runs and 5 becomes
// current. Setting the same index again or kLeaveKeep changes nothing.
void SetLeaveFunction(u8 i) {
  if (i == g_pageLeaveIndex || i == kLeaveKeep) return;
  RunLeaveFunction(g_pageLeaveIndex);
  g_pageLeaveIndex = i;
}

}  // namespace

// Mask text: font 4, opaque, background of the text role, y the text's bottom.
void scr_DrawMaskText(u8 colour, u16 x, u16 y, const char* text) {
  const u32 length = u32(std::strlen(text));
  DrawCall call;
  call.record = 117;
  call.argCount = 3;
  call.args[0] = colour;
  call.args[1] = x;
  call.args[2] = y;
  call.text = text;
  call.textLength = length;
  // The call is recorded first; when scr_RecordCall refuses it, nothing is drawn.
  if (!scr_RecordCall(call)) return;
  plat::SetTextColor(g_hdc, scr_GetPaletteColor(colour));
  plat::SetBkColor(g_hdc, scr_GetPaletteColor(g_logicalColors[ROLE_TEXT_BACKGROUND]));
  plat::SetBkMode(g_hdc, plat::OPAQUE);
  if (g_screenFonts[kMaskFont]) plat::SelectObject(g_hdc, g_screenFonts[kMaskFont]);
  plat::TEXTMETRIC tm;
  plat::GetTextMetrics(g_hdc, &tm);
  // TextOut takes the top edge, so the scaled bottom y is raised by the font's height.
  plat::TextOut(g_hdc, scr_ScaleX(x), scr_ScaleY(y) - tm.tmHeight, text, i32(length));
}

namespace {

// The condition stack of one mask program.
struct Conditions {
  u32 depth = 0;
  // Level 0 is always active; active[d] holds whether every enclosing condition up to level d
  // holds.
  bool active[kMaxDepth + 1] = {true};

  bool Active() const { return active[depth]; }
  void If(bool c) {
    if (depth < kMaxDepth) ++depth;
    // A branch nested in an inactive one stays inactive whatever c is.
    active[depth] = active[depth - 1] && c;
  }
  void Else() {
    // The flip happens only when the enclosing level is active, so an ELSE inside a skipped branch
    // stays skipped. At level 0 it does nothing.
    if (depth > 0 && active[depth - 1]) active[depth] = !active[depth];
  }
  void EndIf() {
    // Resetting the level before popping keeps a stray ENDIF at level 0 from leaving level 0
    // inactive.
    active[depth] = true;
    if (depth > 0) --depth;
  }
};

// The size of the record at `at`, 0 when the opcode is unknown or the record
// (with its text) runs past the end of the program.
u32 RecordSize(const u8* program, u32 at, u32 size) {
  const MaskOpcodeInfo* info = MaskOpcodeFor(program[at]);
  if (!info || at + info->size > size) return 0;
  // A record with text adds its nul-terminated text: a fixed size of 5 at offset 10, with the nul
  // at offset 17, gives 17 - 10 + 1 = 8.
  if (!MaskHasText(*info)) return info->size;
  const void* zero = std::memchr(program + at + info->size, 0, size - at - info->size);
  if (!zero) return 0;
  return u32(static_cast<const u8*>(zero) - (program + at)) + 1;
}

// Carries out one drawing or set-up order (only while active).
void RunOrder(const u8* r) {
  const u8* o = r + 1;
  // Operands start after the opcode. w reads a signed 16-bit value at an operand offset, and the
  // high and low nibbles of the first operand give two colours.
  auto w = [o](u32 at) { return GetI16(o + at); };
  auto text = [](const u8* p) { return reinterpret_cast<const char*>(p); };
  const u8 hi = o[0] >> 4, lo = o[0] & 0x0F;
  switch (r[0]) {
    case MASK_BEVEL_BOX: {
      // A selected box draws in the high-nibble colour; otherwise it draws in the low-nibble
      // colour.
      const bool selected = o[7] == kBitAlwaysSelected || MaskModeBit(o[7]);
      scr_DrawBevelBox(u16(w(1)), g_curY, u16(w(3)), u16(w(5)), selected ? hi : lo, selected);
      break;
    }
    case MASK_BOX: {
      const i32 x = w(1), width = w(3), height = w(5), y = g_curY;
      // Mode bit set: filled in the high colour. Otherwise a frame in the low colour with its
      // inside filled with colour 0. For x 10 and width 20, the frame spans 10-30 and the fill
      // spans 11-29.
      if (MaskModeBit(o[7])) {
        scr_FillRect(u16(x), u16(y), u16(x + width), u16(y + height), hi);
      } else {
        scr_DrawFrame(u16(x), u16(y), u16(x + width), u16(y + height), lo);
        scr_FillRect(u16(x + 1), u16(y + 1), u16(x + width - 1), u16(y + height - 1), 0);
      }
      break;
    }
    case MASK_FILL_RECT:
      gfx_DrawToolMarker(0, 0, GFX_MARKER_GONE);
      scr_FillRect(u16(w(1)), u16(w(3)), u16(w(5)), u16(w(7)), o[0]);
      break;
    case MASK_FRAME: scr_DrawFrame(u16(w(1)), u16(w(3)), u16(w(5)), u16(w(7)), o[0]); break;
    case MASK_TEXT: scr_DrawString(u16(w(0)), u16(w(2)), text(o + 4), 0); break;
    case MASK_TEXT_PAIR: scr_DrawStringColor(u16(w(2)), g_curY, text(o + 4), MaskModeBit(o[1]) ? hi : lo, 0); break;
    case MASK_FIXED_TEXT: scr_DrawMaskText(o[0], u16(w(2)), g_curY, text(o + 4)); break;
    case MASK_MOVE_TO_ROW:
      scr_MoveToRow(u16(w(0)));
      // The row is kept in g_curY, because bevel boxes, boxes, text pairs and fixed text take
      // their y from it.
      g_curY = u16(w(0));
      break;
    case MASK_MOVE_TO:
      scr_MoveTo(u16(w(0)), u16(w(2)));
      g_curY = u16(w(2));
      break;
    case MASK_TEXT_ATTR: scr_SetTextAttr(o[0]); break;
    case MASK_PEN: scr_SetPen(GetU16(o)); break;
    case MASK_LINE_TO: scr_LineTo(w(0), w(2)); break;
    case MASK_ARC_TO: scr_ArcTo(u16(w(0)), u16(w(2)), u16(w(4)), u16(w(6)), w(8)); break;
    case MASK_ARC_ANGLES: scr_DrawArcAngles(u16(w(0)), u16(w(2)), u16(w(4)), u16(w(6)), u16(w(8))); break;
    case MASK_LIST_PAGES:
      g_listNextPage = o[0];
      g_listPrevPage = o[1];
      break;
    case MASK_PAGE_FLAGS:
      g_pageFlags = GetU16(o);
      g_pageFlags2 = GetU16(o + 2);
      break;
    case MASK_MAIN_MENU_PAGE:
      // Nothing happens when the current menu is already the main menu for the mode in the low
      // nibble of g_uiState[18]. Otherwise a page change to menu o[1] is requested, which stops
      // the running mask after this record.
      if (sk_CurrentMenuId() == g_fixedScreenHeader[FSH_MAIN_MENU + (g_uiState[18] & 0x0F)]) break;
      g_pageChangeRequested = 1;
      g_pendingMenu = o[1];
      g_pendingSoftkey = kSoftkeyPageChange;
      g_listPosRequest = 2;
      break;
    case MASK_SET_BIT:
      sk_SetModeBit(o[1], o[0] != 0);
      break;
    default: break;
  }
}

// Sets the operator's bad-mask message and returns the error code 0xFFFF.
u16 BadMask() {
  alm_SetMessage(OPMSG_BAD_MASK);
  return 0xFFFF;
}

// Elements of the page's field list that later passes keep reading go with
// the page: the buffer is about to be moved, overwritten or freed.
void DropPageElements() {
  // std::less gives a total order even for pointers into unrelated objects, which the raw <
  // operator does not promise.
  const std::less<const u8*> before;
  auto inPage = [&](const u8* p) {
    return p && g_pageBuffer && !before(p, g_pageBuffer) && before(p, g_pageBuffer + g_pageBufferSize);
  };
  for (const u8** element : {&g_blockWindowElement, &g_editorElement, &g_listDescriptor}) {
    if (inPage(*element)) *element = nullptr;
  }
}

}  // namespace

bool scr_AllocatePageBuffer() {
  // Only the first call allocates; the buffer is zero-filled and grows later in scr_LoadMaskPage.
  if (g_pageBuffer) return true;
  g_pageBuffer = static_cast<u8*>(std::calloc(kFirstPageBufferSize, 1));
  g_pageBufferSize = g_pageBuffer ? kFirstPageBufferSize : 0;
  g_pageLength = 0;
  return g_pageBuffer != nullptr;
}

void scr_FreePageBuffer() {
  // Elements are dropped before the free so that none is left pointing into freed memory.
  DropPageElements();
  std::free(g_pageBuffer);
  g_pageBuffer = nullptr;
  g_pageBufferSize = g_pageLength = 0;
  g_loadedPage = 0;
  if (g_hPageFile >= 0) plat::lclose(g_hPageFile);
  g_hPageFile = -1;
}

u16 scr_LoadMaskPage() {
  // 1.-3. The page of the current menu.
  const u8* menu = sk_MenuRecord(g_curMenuIndex);
  // Returns 1 when there is nothing to load: no menu, page 0, or the page already loaded.
  if (!menu) return 1;
  u8 n = menu[MENU_PAGE_NO];
  // The 3D view option in the settings swaps the plain 3D page for the view page.
  if (n == kPage3dPlain && g_aset && g_aset->bytes[ASET_VIEW3D_PAGE_OPTION]) n = kPage3dView;
  if (n == 0 || n == g_loadedPage) return 1;
  // 4. Its range in the page table, checked against the file. The buffer is
  // about to be overwritten or moved: the old page's field list goes now, so
  // a failed load never leaves it drawn under the new menu.
  g_loadedPage = 0;
  g_pageLength = 0;
  g_pageFieldList = nullptr;
  g_pageFieldListSize = 0;
  DropPageElements();
  u8 entries[8];
  // The table holds 4-byte start offsets and page n ends where page n + 1 starts. For n = 3, it
  // seeks to 8 and reads the offsets at 8 and 12.
  if (g_hPageFile < 0 || plat::llseek(g_hPageFile, i32(4 * (n - 1)), 0) < 0 ||
      plat::lread(g_hPageFile, entries, sizeof entries) != i32(sizeof entries)) {
    return 0xFFFE;
  }
  const u32 start = plat::GetU32(entries), end = plat::GetU32(entries + 4);
  const i32 fileSize = plat::llseek(g_hPageFile, 0, 2);
  // Rejects a reversed range, a page longer than kMaxPageLength, or one that runs past the end of
  // the file.
  if (end < start || end - start > kMaxPageLength || fileSize < 0 || end > u32(fileSize)) return 0xFFFE;
  const u32 length = end - start;
  // 5. Grow the buffer to a longer page.
  if (length > g_pageBufferSize) {
    // The buffer only grows. When realloc fails, the old buffer stays valid and 0xFFFF reports out
    // of memory.
    u8* grown = static_cast<u8*>(std::realloc(g_pageBuffer, length));
    if (!grown) return 0xFFFF;
    g_pageBuffer = grown;
    g_pageBufferSize = length;
  }
  // 6. Read it.
  if (plat::llseek(g_hPageFile, i32(start), 0) < 0 ||
      plat::lread(g_hPageFile, g_pageBuffer, length) != i32(length)) {
    return 0xFFFE;
  }
  // Set only after a complete read, so any error before this leaves no page loaded.
  g_loadedPage = n;
  g_pageLength = length;
  // A new page starts with no input shown.
  g_inputShown = 0;
  return 0;
}

u16 scr_RunMask(const u8* program, u32 size, const u8** fieldList, u32* fieldListSize) {
  *fieldList = nullptr;
  *fieldListSize = 0;
  // With a page change already requested, nothing runs and no field list is returned.
  if (g_pageChangeRequested) return 0;
  if (!program) return BadMask();
  Conditions cond;
  bool leaveSet = false;
  for (u32 at = 0;;) {
    // Running past the end without MASK_END is a bad mask.
    if (at >= size) return BadMask();
    const u32 recordSize = RecordSize(program, at, size);
    if (recordSize == 0) return BadMask();
    const u8* r = program + at;
    at += recordSize;
    switch (r[0]) {
      // Condition records are handled even inside inactive branches so that nesting stays
      // balanced.
      case MASK_IF_MODE: cond.If(g_uiState[18] == r[1]); break;
      case MASK_IF_NOT_MODE: cond.If(g_uiState[18] != r[1]); break;
      case MASK_IF_BIT: cond.If(MaskModeBit(r[1])); break;
      case MASK_IF_NOT_BIT: cond.If(!MaskModeBit(r[1])); break;
      case MASK_IF_STATE: cond.If(State(r[1])); break;
      case MASK_IF_NOT_STATE: cond.If(!State(r[1])); break;
      case MASK_ELSE: cond.Else(); break;
      case MASK_ENDIF: cond.EndIf(); break;
      case MASK_NOP: break;
      // Unlike the drawing orders, this runs whatever the condition state, with record byte 2 as
      // the function and byte 1 as the argument.
      case MASK_RUN_FUNCTION: sk_Execute(r[2], r[1], 0); break;
      case MASK_LEAVE_FUNCTION:
        if (cond.Active()) {
          leaveSet = true;
          SetLeaveFunction(r[1]);
        }
        break;
      case MASK_END:
        *fieldList = program + at;
        *fieldListSize = size - at;
        // A page that sets no leave function ends the one in force.
        if (program == g_pageBuffer && !leaveSet && g_pageLeaveIndex) {
          RunLeaveFunction(g_pageLeaveIndex);
          g_pageLeaveIndex = 0;
        }
        return 0;
      default:
        if (cond.Active()) RunOrder(r);
        break;
    }
    // A page change requested by a record ends the run at once, without a field list.
    if (g_pageChangeRequested) {
      *fieldList = nullptr;
      return 0;
    }
  }
}

void scr_DrawPage() {
  scr_ResetPageState();
  // The fixed body always runs, and its field list is kept for the last step.
  scr_RunMask(g_fixedScreenBody, g_fixedScreenBodySize, &g_fixedFieldList, &g_fixedFieldListSize);
  // A page that failed to load leaves the fixed part alone on the screen,
  // with its message line.
  if (g_loadedPage) scr_RunMask(g_pageBuffer, g_pageLength, &g_pageFieldList, &g_pageFieldListSize);
  else g_pageFieldList = nullptr, g_pageFieldListSize = 0;
  // Only the fixed field list is run here.
  scr_RunFieldList(g_fixedFieldList, g_fixedFieldListSize, 1);
}

// Returns every piece of module state to its starting value, freeing the page buffer and closing
// the page file.
void scr_ResetMaskForTest() {
  scr_FreePageBuffer();
  g_fixedFieldList = g_pageFieldList = nullptr;
  g_fixedFieldListSize = g_pageFieldListSize = 0;
  g_pageChangeRequested = g_pageLeaveIndex = 0;
  g_listNextPage = g_listPrevPage = 0;
  g_pageFlags = g_pageFlags2 = 0;
  g_pendingMenu = g_listPosRequest = 0;
  g_inputShown = 0;
}
