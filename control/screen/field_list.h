// The field list behind every screen mask: value fields, orders and
// conditions, walked once per pass; the renderers draw only what changed
// unless the pass is a full redraw.
#pragma once
#include "platform/sys/types.h"

constexpr u32 kCondLevels = 9;  // level 0 and eight nested IFs
extern u8 g_condDepth;
extern u8 g_condActive[kCondLevels];
extern u8 g_condPrevious[kCondLevels];

extern u8 g_listRow;           // row inside the visible part of the list
extern u8 g_fieldCounter;      // editable fields met in this row
extern u8 g_fieldCountRedraw;  // editable fields of one row, counted on a full pass
extern const u8* g_listDescriptor;  // operands of the page's first opcode 202; null = no list
extern u32 g_listHeaderAt;          // offset of that 202 record in the page list
extern u16 g_firstMenuEntry;   // 1 the operating mode changed, 2 the mode field changed only
extern i32 g_jogIncrement;
extern u8 g_channelStateBox;

// Per-pass state of the renderers, taken from the channel's state bits.
struct FieldPassState {
  u8 running;
  u8 reset;
  u8 stopped;
};
extern FieldPassState g_fieldPass;
// The two state bytes of the renderers that a page change clears.
extern u8 g_fieldStateBytes[2];

// List descriptor fields (operand offsets of opcode 202).
constexpr u32 LIST_FIRST = 0;
constexpr u32 LIST_LAST = 2;
constexpr u32 LIST_COLUMN2_X = 4;
constexpr u32 LIST_ROW_HEIGHT = 6;
constexpr u32 LIST_VISIBLE = 8;
constexpr u32 LIST_FLAGS = 9;
constexpr u32 kListDescriptorSize = 10;

constexpr u8 FLD_LINE_GRAPHICS = 100;
constexpr u8 FLD_VIEW3D_AREA = 101;
constexpr u32 OPMSG_BAD_FIELD_LIST = 16;

// 0 at the end of the list, after the mode-change actions or while a page
// change is requested; 0xFFFE no list; 0xFFFF an unknown opcode or a record
// that runs past `size` (operator message 16).
u16 scr_RunFieldList(const u8* list, u32 size, u8 full);
// kind 0 IF (condition of the opcode with the operand), 1 ELSE, 2 ENDIF.
void scr_FieldCondition(u8 opcode, u8 kind, u8 operand);
// Bytes of the record at `at` (with its text), 0 when the opcode is unknown
// or the record runs past `size`.
u32 scr_FieldRecordSize(const u8* list, u32 at, u32 size);
void scr_UpdatePassState();

// Tests: pass state back to the start.
void scr_ResetFieldListForTest();
