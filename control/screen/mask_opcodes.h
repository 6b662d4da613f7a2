// The opcodes of the screen-mask bytecode with their operands, shared by the
// mask interpreter and the page assembler. Operand letters: b byte, w 16-bit
// word (little-endian), t zero-terminated text (always last).
#pragma once
#include <string_view>

#include "platform/sys/types.h"

// One row of the opcode table. The operand letters are read in order after the opcode byte.
struct MaskOpcodeInfo {
  u8 opcode;
  const char* name;
  const char* operands;
  u8 size;  // bytes with the opcode, without a text and its zero
};

namespace mask_detail {
// Counts 1 for the opcode byte, 2 per 'w', 1 per 'b' and nothing for 't'. For example, "bwwwb"
// gives 1+1+2+2+2+1 = 9, which is BEVEL_BOX's size.
consteval u32 OperandBytes(std::string_view ops) {
  u32 n = 1;
  for (char c : ops) n += c == 'w' ? 2 : c == 'b' ? 1 : 0;
  return n;
}
}  // namespace mask_detail

// Values are the bytes as they stand in a mask. Numbers between them, such as 8 or 23, have no
// row, so MaskOpcodeFor returns nullptr for them.
enum MaskOpcode : u8 {
  MASK_BEVEL_BOX = 1,
  MASK_BOX = 2,
  MASK_FILL_RECT = 3,
  MASK_FRAME = 4,
  MASK_TEXT = 5,
  MASK_TEXT_PAIR = 6,
  MASK_FIXED_TEXT = 7,
  MASK_MOVE_TO_ROW = 10,
  MASK_MOVE_TO = 11,
  MASK_TEXT_ATTR = 12,
  MASK_PEN = 13,
  MASK_LINE_TO = 20,
  MASK_ARC_TO = 21,
  MASK_ARC_ANGLES = 22,
  MASK_IF_MODE = 200,
  MASK_LEAVE_FUNCTION = 201,
  MASK_NOP = 202,
  MASK_LIST_PAGES = 203,
  MASK_PAGE_FLAGS = 204,
  MASK_RUN_FUNCTION = 205,
  MASK_IF_NOT_MODE = 206,
  MASK_IF_BIT = 207,
  MASK_IF_STATE = 208,
  MASK_IF_NOT_BIT = 209,
  MASK_IF_NOT_STATE = 210,
  MASK_MAIN_MENU_PAGE = 211,
  MASK_SET_BIT = 212,
  MASK_ELSE = 253,
  MASK_ENDIF = 254,
  MASK_END = 255,
};

// Rows are found by a linear scan, so their order does not matter.
inline constexpr MaskOpcodeInfo kMaskOpcodes[] = {
    {MASK_BEVEL_BOX, "BEVEL_BOX", "bwwwb", 9},
    {MASK_BOX, "BOX", "bwwwb", 9},
    {MASK_FILL_RECT, "FILL_RECT", "bwwww", 10},
    {MASK_FRAME, "FRAME", "bwwww", 10},
    {MASK_TEXT, "TEXT", "wwt", 5},
    {MASK_TEXT_PAIR, "TEXT_PAIR", "bbwt", 5},
    {MASK_FIXED_TEXT, "FIXED_TEXT", "bbwt", 5},
    {MASK_MOVE_TO_ROW, "MOVE_TO_ROW", "w", 3},
    {MASK_MOVE_TO, "MOVE_TO", "ww", 5},
    {MASK_TEXT_ATTR, "TEXT_ATTR", "b", 2},
    {MASK_PEN, "PEN", "w", 3},
    {MASK_LINE_TO, "LINE_TO", "ww", 5},
    {MASK_ARC_TO, "ARC_TO", "wwwww", 11},
    {MASK_ARC_ANGLES, "ARC_ANGLES", "wwwww", 11},
    {MASK_IF_MODE, "IF_MODE", "b", 2},
    {MASK_LEAVE_FUNCTION, "LEAVE_FUNCTION", "b", 2},
    {MASK_NOP, "NOP", "", 1},
    {MASK_LIST_PAGES, "LIST_PAGES", "bb", 3},
    {MASK_PAGE_FLAGS, "PAGE_FLAGS", "ww", 5},
    {MASK_RUN_FUNCTION, "RUN_FUNCTION", "bb", 3},
    {MASK_IF_NOT_MODE, "IF_NOT_MODE", "b", 2},
    {MASK_IF_BIT, "IF_BIT", "b", 2},
    {MASK_IF_STATE, "IF_STATE", "b", 2},
    {MASK_IF_NOT_BIT, "IF_NOT_BIT", "b", 2},
    {MASK_IF_NOT_STATE, "IF_NOT_STATE", "b", 2},
    {MASK_MAIN_MENU_PAGE, "MAIN_MENU_PAGE", "bb", 3},
    {MASK_SET_BIT, "SET_BIT", "bb", 3},
    {MASK_ELSE, "ELSE", "", 1},
    {MASK_ENDIF, "ENDIF", "", 1},
    {MASK_END, "END", "", 1},
};

// Each row's size must equal what its letters count. A mismatch fails the static_assert below at
// compile time, so changing a row's letters needs its size changed too. For example, TEXT "wwt"
// gives 5.
consteval bool MaskSizesMatchOperands() {
  for (const MaskOpcodeInfo& op : kMaskOpcodes) {
    if (mask_detail::OperandBytes(op.operands) != op.size) return false;
  }
  return true;
}
static_assert(MaskSizesMatchOperands());

// The first matching row wins. Bytes that are not opcodes give nullptr, which callers must check
// before use.
constexpr const MaskOpcodeInfo* MaskOpcodeFor(u8 opcode) {
  for (const MaskOpcodeInfo& op : kMaskOpcodes) {
    if (op.opcode == opcode) return &op;
  }
  return nullptr;
}
static_assert(MaskOpcodeFor(MASK_ARC_TO)->size == 11 && MaskOpcodeFor(0) == nullptr);

// A text operand comes last, so such an instruction spans size bytes, then the text and its
// terminating zero.
constexpr bool MaskHasText(const MaskOpcodeInfo& op) { return std::string_view(op.operands).ends_with('t'); }
