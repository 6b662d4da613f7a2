/*
 * Walks a page's field list record by record and sends each opcode to its renderer or order, under
 * a stack of nested if/else/end-if conditions. scr_FieldRecordSize measures every record, so one
 * bad opcode or an unterminated text ends the pass with the bad-list message. Opcodes 100-109
 * always run; condition records and list slots (212) are always evaluated; everything else runs
 * only in an active branch. On an incremental pass of the page list, a set mode change bit (kind
 * 32) runs the mode actions first and ends that pass. Opcode 254 may jump back to its list header,
 * with a cap on the number of jumps.
 */
#include "control/screen/field_list.h"

#include <cstring>

#include "control/nc/reader.h"
#include "control/shell/view3d.h"
#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_opcodes.h"
#include "control/screen/field_orders.h"
#include "control/screen/message_texts.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

u8 g_condDepth = 0;
// One active flag per nesting level; level 0 is the list's top and starts active, and a reset
// restores it to 1.
u8 g_condActive[kCondLevels] = {1};
// The last value of a channel-state condition (opcode 251) at each depth, so a change between
// passes can be noticed.
u8 g_condPrevious[kCondLevels];
u8 g_listRow = 0;
u8 g_fieldCounter = 0;
u8 g_fieldCountRedraw = 0;
const u8* g_listDescriptor = nullptr;
u32 g_listHeaderAt = 0;
u16 g_firstMenuEntry = 0;
i32 g_jogIncrement = 0;
u8 g_channelStateBox = 0;
FieldPassState g_fieldPass;
u8 g_fieldStateBytes[2];

namespace {

// The second byte of a condition record: 0 opens a branch, 1 flips it, 2 closes it; any other
// value does nothing.
constexpr u8 kCondIf = 0, kCondElse = 1, kCondEndIf = 2;
constexpr u16 kScreenUpdateBranch = SCRUPD_DATA_INPUT;  // a changed branch redraws its fields
constexpr u8 kChannelStateAxis = 4;

using FieldHandler = void (*)(const u8* record);

// Renderers and orders by opcode. A renderer whose page area is not built
// yet has no entry: its record is walked over and draws nothing.
struct FieldHandlerTable {
  // Unset opcodes stay null, and scr_RunFieldList skips their records after measuring them.
  FieldHandler at[256] = {};
  constexpr FieldHandlerTable() {
    for (u8 op : {0, 1, 2, 25, 28}) at[op] = scr_DrawAxisValue;
    at[15] = scr_DrawAxisMotion;
    at[27] = scr_DrawScaleFactor;
    for (u8 op : {33, 34, 35, 36}) at[op] = scr_DrawReferencedAxis;
    at[213] = scr_DrawAxisLetter;
    at[234] = scr_DrawPlaneLetter;
    at[235] = scr_DrawKeyLabel;
    at[186] = scr_DrawOffsetName;
    for (u8 op : {8, 9, 10}) at[op] = scr_DrawFeed;
    for (u8 op : {11, 12, 128}) at[op] = scr_DrawSpindle;
    for (u8 op : {7, 13, 14}) at[op] = scr_DrawOverride;
    at[208] = scr_DrawOverrideBar;
    for (u8 op : {3, 4, 5, 6, 21, 22}) at[op] = scr_DrawCodeValue;
    at[31] = scr_DrawStateName;
    at[200] = scr_DrawModeName;
    at[201] = scr_DrawFunctionWord;
    at[211] = scr_DrawChannelName;
    at[16] = scr_DrawProgramNumber;
    at[154] = scr_DrawProgramTitle;
    at[17] = scr_DrawLevelBlockNumber;
    at[18] = scr_DrawLevelRepeatCount;
    at[222] = scr_DrawProgramName;
    at[216] = scr_DrawChannelState;
    at[203] = scr_DrawListRowNumber;
    at[162] = scr_GotoListRow;
    at[30] = scr_DrawLineNumber;
    at[29] = scr_EditListValue;
    at[206] = scr_ProgramNumberField;
    at[172] = scr_TakeToolNumber;
    at[167] = scr_SearchBlockNumber;
    for (u8 op : {23, 24}) at[op] = scr_DrawPlcMonitorRow;
    at[209] = scr_DrawMessageLine;
    at[210] = scr_DrawMoreMark;
    for (u8 op : {214, 217, 218}) at[op] = scr_DrawStatusText;
    at[219] = scr_DrawInputError;
    at[175] = scr_SetMessageBoxHeading;
    at[168] = scr_TakeAddressPrompt;
    at[171] = scr_DrawTransferBox;
    for (u8 op : {26, 173}) at[op] = scr_DrawTransferStatus;
    at[180] = scr_DrawSoftkeyMarks;
    at[182] = scr_SwitchMenuByKey;
    at[185] = scr_DrawCopyTargetLine;
    for (u8 op : {239, 240}) at[op] = scr_DrawChosenSoftkey;
    at[233] = scr_DrawSoftkeyOfParameter;
    at[49] = scr_DrawMessageListRecord;
    at[52] = scr_DrawMessageListRecord;
    at[53] = scr_DrawMessageListRecord;
    at[153] = scr_OrderInsertKey;
    at[158] = scr_OrderDirectoryLetter;
    at[159] = scr_OrderTypedValue;
    at[160] = scr_OrderBlockListKey;
    at[163] = scr_OrderMenuByBit;
    at[174] = scr_OrderDataIoStart;
    at[176] = scr_OrderSoftkeyFunction;
    at[178] = scr_OrderDataIoToDisk;
    at[204] = scr_OrderBlockWindow;
    at[205] = scr_OrderEditorElement;
    at[223] = scr_OrderGearStage;
    at[229] = scr_OrderSetting;
    at[231] = scr_OrderKeyMenu;
    at[232] = scr_OrderScaleBar;
    at[237] = scr_OrderFeedSetting;
    at[152] = scr_DrawInputBox;
    at[215] = scr_DrawInputText;
    at[184] = scr_RefreshInputText;
    at[155] = scr_DefineAddressRange;
    at[161] = scr_PresetInput;
    at[164] = scr_DrawShiftIndicator;
    at[183] = scr_MarkShiftInInput;
    at[170] = scr_AppendDeviceLetter;
    at[179] = scr_DrawClock;
    at[166] = scr_DrawRunTime;
    at[177] = scr_DrawTotalTime;
    at[181] = scr_ClearRedrawBit15;
    for (u8 op : {72, 73, 207, 228, 241, 243, 244}) at[op] = scr_EditValueRecord;
    for (u8 op : {70, 71}) at[op] = scr_EditZeroOffset;
    for (u8 op : {74, 75, 76, 77, 78, 79, 80, 81}) at[op] = scr_EditToolValue;
    at[224] = scr_EditAxisLength;
    at[165] = scr_ApplyNamedSetting;
    for (u8 op : {220, 221}) at[op] = scr_EditTextSetting;
    for (u8 op : {225, 226, 227}) at[op] = scr_EditPlcSetting;
    at[230] = scr_EditSettingValue;
    at[236] = scr_DrawVersionLine;
    at[150] = scr_DrawHighlight;
    at[151] = scr_SetModeBitField;
    at[156] = scr_DrawStatusChar;
    at[157] = scr_DrawUnitText;
    at[238] = scr_SetAddressField;
    at[169] = scr_SetGMenu;
    at[242] = scr_DrawView3dTool;
  }
};
constexpr FieldHandlerTable kHandlers;

// Opcodes 100-109: operand length and handler, called whatever the
// condition stack says.
struct ElementEntry {
  u16 operands;
  void (*handler)(const u8* operands);
};
// Indexed by opcode minus FLD_LINE_GRAPHICS. The record size is the operand count plus the opcode
// byte, which the static_assert checks as 22 and 9 for the first two.
constexpr ElementEntry kElements[10] = {
    {21, gfx_RunElement}, {8, v3d_UpdateViewArea}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, nullptr},         {0, nullptr},          {0, nullptr}, {0, nullptr}, {0, nullptr},
};
static_assert(kElements[0].operands + 1 == 22 && kElements[1].operands + 1 == 9);



// The low nibble picks the state. For state 4, bits 4-5 pick a statusFlags bit and n must be at
// most 63: 0x24 tests bit 2 and 0x44 is false. States 7-15 are always false.
bool ChannelState(u8 n) {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 state = n & 0x0F;
  switch (state) {
    case 0: return ch && (ch->stateBits & 0x01);
    case 1: return ch && (ch->stateBits & 0x02);
    case 2: return ch && (ch->stateBits & 0x04);
    case 3: return g_selectedProgramName[0] != 0;
    case kChannelStateAxis: return n <= 63 && ch && ((ch->statusFlags >> (n >> 4)) & 1);
    case 5: return g_holderSelectPending != 0;
    case 6: return g_inputShown != 0;
    default: return false;
  }
}

// Odd/even pairs test the same value with opposite sense: 148/149 the page leave index, 246/247
// the current menu, 248/249 the shown operating mode.
bool Condition(u8 opcode, u8 n) {
  switch (opcode) {
    case 148: return g_pageLeaveIndex != n;
    case 149: return g_pageLeaveIndex == n;
    case 246: return sk_CurrentMenuId() != n;
    case 247: return sk_CurrentMenuId() == n;
    case 248: return g_uiState[18] != n;
    case 249: return g_uiState[18] == n;
    case 250: return sk_ModeBit(n);
    case 251: return ChannelState(n);
    default: return false;
  }
}

bool IsCondition(u8 opcode) { return opcode == 148 || opcode == 149 || (opcode >= 246 && opcode <= 251); }

// Modes 5-9 select fixed steps: mode 7 gives 100. Mode 11 takes the channel's variable increment.
// Other modes, or mode 11 without a channel, keep the previous value.
void SetJogIncrement(u8 mode) {
  static constexpr i32 kFixed[] = {1, 10, 100, 1000, 10000};
  if (mode >= 5 && mode <= 9) g_jogIncrement = kFixed[mode - 5];
  const ChannelRecord* ch = chn_OperatorChannel();
  if (mode == 11 && ch) g_jogIncrement = ch->variableJogIncrement;
}

bool ProgramSelected() {
  const ChannelRecord* ch = chn_OperatorChannel();
  return ch && (ch->statusFlags & 0x10);
}

// The program buffer's program is selected again at its cursor line.
bool SelectAtCursorLine() {
  i32 position = 0;
  if (!ed_ProgramCursorLine(&position)) return false;
  const char* name = ed_ProgramBufferName();
  const u8 n = u8(strnlen(name, 15));
  // Length byte n + 4 covers the position and the name: "ABC" gives 7, then the i32 position at
  // byte 1 and the name from byte 5, with no terminator.
  u8 payload[1 + 4 + 15] = {u8(n + 4)};
  plat::PutI32(payload + 1, position);
  std::memcpy(payload + 5, name, n);
  key_PostCommand(CMD_SELECT_PROGRAM, payload);
  return true;
}

// The file position of the line the channel's reader stands at; a
// subprogram's lines lie in another file.
i32 ReaderPosition() {
  const ChannelRecord* ch = chn_OperatorChannel();
  // Returns 0 without a channel, while a subprogram runs (its lines lie in another file), or
  // without a current line.
  if (!ch || ch->programStack.depth > 0 || !ch->reader.currentLine) return 0;
  return ch->reader.currentLine->fileOffset;
}

// 4. of the mode test: the operating mode shown follows the channel.
void ChangeMode(u8 mode) {
  // a. Data I/O and the saved soft-key parameters.
  g_dioFlags = 0;
  dio_Stop(0);
  sk_RestoreParameters();
  // The previous mode is read before g_uiState[18] is overwritten below; steps b, c and the
  // back-to-edit test depend on it.
  const u8 old = g_uiState[18];
  const bool family10 = g_controlFlags & 0x10, family02 = g_controlFlags & 0x02;
  // b. Family 0x10: the typed input is dropped; leaving mode 1 selects the
  // edited program again where its cursor stands.
  if (family10) {
    g_inputLine[0] = 0;
    g_inputError = 0;
    g_toolEntryFlags = 0;
    if (old == 1) {
      g_edGMenuActive = 0;
      if (ProgramSelected()) {
        ed_UseProgramBuffer();
        i32 position;
        if (ed_ProgramCursorLine(&position)) ed_MarkProgramBufferToWrite();
        SelectAtCursorLine();
      }
    }
    g_edNewProgram = g_mdiBlockHeld = 0;
    ed_ClearMdiFirstLine();
  }
  // c.
  if (old == 2) {
    ed_ClearDirty();
    std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  }
  // d.
  g_uiState[18] = mode;
  // e.-f. Family 0x02.
  if (family02 && mode == 4) SelectAtCursorLine();
  // Returning to mode 1 from mode 4 or 2 with a program selected reloads the program at the
  // reader's position, in either family.
  const bool backToEdit = mode == 1 && (old == 4 || old == 2) && ProgramSelected();
  if (family02 && backToEdit) ed_RequestProgramReload(ReaderPosition());
  // g.
  if (family10 && mode != 1) g_backspaceOnN = g_backspaceOnO = 0;
  if (family10 && backToEdit) {
    ed_RequestProgramReload(ReaderPosition());
    g_inputError = 0;
    g_edNewProgram = 0;
  }
  if (family10 && mode != 1 && sk_ModeBit(65)) sk_Execute(11, 1, 0);
}

// The mode test of an incremental pass over the page list; true when the
// mode changed and the pass ends here.
bool ModeTest() {
  // Holds the mode change bit: 1 when set, then 2 when the channel's mode (the high nibble of
  // operatingMode) equals the shown one.
  g_firstMenuEntry = scr_IsFieldChanged(32, 0);
  if (g_firstMenuEntry != 1) return false;
  // Returns true whenever the change bit is set, even when the mode is unchanged, so that
  // incremental pass draws nothing either way.
  if (g_keyboardState == 2) g_keyboardState = 3;
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 mode = ch ? u8(ch->operatingMode >> 4) : 0;
  if (mode == g_uiState[18]) g_firstMenuEntry = 2;
  else ChangeMode(mode);
  // Any nonzero mode stops jogging and then sets the jog step for that mode.
  if (g_uiState[18] != 0) {
    static constexpr u8 kJogStop[] = {2, 0xFF, 0x00};
    key_PostCommand(MSG_JOG, kJogStop);
    SetJogIncrement(g_uiState[18]);
  }
  return true;
}

void RunElement(const u8* record) {
  // Called only for opcodes FLD_LINE_GRAPHICS through 109. Entries with a null handler still get
  // the marker restore when they are the first opcode, but not the pass-state update.
  const ElementEntry& e = kElements[record[0] - FLD_LINE_GRAPHICS];
  if (record[0] == FLD_LINE_GRAPHICS) gfx_DrawToolMarker(0, 0, GFX_MARKER_RESTORE);
  if (!e.handler) return;
  e.handler(record + 1);
  scr_UpdatePassState();
}

// 0xFFFF tells the caller the list was refused; 0xFFFE means no list and 0 a normal end.
u16 BadList() {
  alm_SetMessage(OPMSG_BAD_FIELD_LIST);
  return 0xFFFF;
}

// Opcode 254 is the only record that jumps back, and only to the list header
// of this list, once per visible row (at most 255) plus one run of the first
// row again for the cursor. A jump anywhere else, or more of them in one
// pass, would loop for ever: the list is refused instead.
constexpr u32 kMaxRowJumps = 256;

// Forward moves always pass. A backward move must land inside the list on a 202 header, and the
// count is raised only then, so the 257th backward jump refuses the list.
bool RowJumpAllowed(const u8* list, u32 size, u32 from, u32 to, u32* jumps) {
  if (to > from) return true;
  return to < size && list[to] == 202 && ++*jumps <= kMaxRowJumps;
}

}  // namespace

// 0 means the record is invalid: past the end, unknown opcode, or fixed part longer than the rest
// of the list. A text record ends at its NUL inclusive: fixed size 3 followed by "AB" and a NUL
// gives 6.
u32 scr_FieldRecordSize(const u8* list, u32 at, u32 size) {
  if (at >= size) return 0;
  const FieldOpcodeRange* op = FieldOpcodeFor(list[at]);
  if (!op || op->size > size - at) return 0;
  if (!op->text) return op->size;
  const void* zero = std::memchr(list + at + op->size, 0, size - at - op->size);
  if (!zero) return 0;
  return u32(static_cast<const u8*>(zero) - (list + at)) + 1;
}

void scr_UpdatePassState() {
  const ChannelRecord* ch = chn_OperatorChannel();
  const u8 bits = ch ? ch->stateBits : 0;
  // Bits 0, 1 and 3 of stateBits; without a channel all three are 0.
  g_fieldPass.running = bits & 0x01;
  g_fieldPass.reset = (bits >> 1) & 1;
  g_fieldPass.stopped = (bits >> 3) & 1;
}

void scr_FieldCondition(u8 opcode, u8 kind, u8 operand) {
  // Else flips the current level only when the enclosing level is active, so an inactive outer
  // branch keeps both inner arms off. At depth 0 it does nothing.
  if (kind == kCondElse) {
    if (g_condDepth > 0 && g_condActive[g_condDepth - 1]) g_condActive[g_condDepth] = !g_condActive[g_condDepth];
    return;
  }
  if (kind == kCondEndIf) {
    // Clearing the branch redraw bit here limits it to the fields inside the branch that set it.
    // Resetting this level to 1 leaves it ready for the next if at the same depth.
    scr_ClearScreenUpdate(kScreenUpdateBranch);
    g_condActive[g_condDepth] = 1;
    if (g_condDepth > 0) --g_condDepth;
    return;
  }
  if (kind != kCondIf) return;
  // At the deepest level the push stops, so a further if overwrites that level instead of nesting.
  // Since depth is at least 1 after the push, the read of the level below stays in range.
  if (g_condDepth < kCondLevels - 1) ++g_condDepth;
  const bool below = g_condActive[g_condDepth - 1];
  const bool value = Condition(opcode, operand);
  g_condActive[g_condDepth] = below && value;
  // A channel state that changed redraws its branch once.
  if (opcode != 251 || (operand & 0x0F) == kChannelStateAxis || !below) return;
  if (g_condPrevious[g_condDepth] != u8(value)) g_screenUpdate |= kScreenUpdateBranch;
  g_condPrevious[g_condDepth] = u8(value);
}

// The pass, step by step:
//  1. no list, or a page change waits: nothing to draw;
//  2. fresh pass state;
//  3. on the page list's incremental pass, a changed operating mode runs the
//     mode actions instead, and the page draws in the next cycle;
//  4. the records, each under the condition stack, until opcode 255.
u16 scr_RunFieldList(const u8* list, u32 size, u8 full) {
  // 1.
  if (!list) return 0xFFFE;
  // A waiting page change skips the pass, and no pass state is reset.
  if (g_pageChangeRequested) return 0;
  // 2.
  g_uiState[19] = full;
  g_listRow = 0;
  g_condDepth = 0;
  g_condActive[0] = 1;
  scr_ClearScreenUpdate(kScreenUpdateBranch);
  // 3.
  if (list == g_pageFieldList && !full && ModeTest()) return 0;
  // 4.
  u32 rowJumps = 0;
  for (u32 at = 0;;) {
    const u32 recordSize = scr_FieldRecordSize(list, at, size);
    // Every step needs a measurable record, so a list without an opcode 255 ends here instead of
    // running past its size.
    if (recordSize == 0) return BadList();
    const u8* r = list + at;
    u32 next = at + recordSize;
    const u8 op = r[0];
    if (op >= FLD_LINE_GRAPHICS && op <= 109) {
      RunElement(r);
    } else if (IsCondition(op)) {
      scr_FieldCondition(op, r[1], r[2]);
    } else if (op == 212) {
      scr_OrderListSlot(r[1]);
    } else if (op == 255) {
      return 0;
    } else if (g_condActive[g_condDepth]) {
      if (op == 202) {
        scr_OrderListHeader(r, at);
      } else if (op == 254) {
        // scr_NextListRow either moves past the row end or returns to the list header for the next
        // row; the jump is checked before it is taken.
        next = scr_NextListRow(next);
        if (!RowJumpAllowed(list, size, at, next, &rowJumps)) return BadList();
      } else if (op == 252) {
        // Box state 1 ends the pass at this record. State 0 turns the rest of the pass into a full
        // one. Any other state lets the pass go on unchanged.
        if (g_channelStateBox == 1) return 0;
        if (g_channelStateBox == 0) g_uiState[19] = 1;
      } else if (kHandlers.at[op]) {
        kHandlers.at[op](r);
      }
    }
    at = next;
  }
}

// Sets every level's active flag to 0 before level 0 is set to 1, unlike a pass start, which only
// resets level 0.
void scr_ResetFieldListForTest() {
  g_condDepth = 0;
  std::memset(g_condActive, 0, sizeof g_condActive);
  g_condActive[0] = 1;
  std::memset(g_condPrevious, 0, sizeof g_condPrevious);
  g_listRow = g_fieldCounter = g_fieldCountRedraw = 0;
  g_listDescriptor = nullptr;
  g_listHeaderAt = 0;
  g_firstMenuEntry = 0;
  g_jogIncrement = 0;
  g_channelStateBox = 0;
  g_fieldPass = {};
  g_fieldStateBytes[0] = g_fieldStateBytes[1] = 0;
}
