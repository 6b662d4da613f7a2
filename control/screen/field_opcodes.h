// Record sizes of the field-list opcodes, shared by the field-list
// interpreter and the page assembler. A record is `size` bytes (opcode
// included), plus a zero-terminated text when `text` is set.
#pragma once
#include "platform/sys/types.h"

// One entry gives the record size shared by every opcode from first to last inclusive; when text
// is set, a zero-terminated string follows those fixed bytes. A size of 1 is the opcode byte
// alone, which is why the data-I/O orders 174 and 178 read no operands.
struct FieldOpcodeRange {
  u8 first;
  u8 last;
  u8 size;
  bool text;
};

// The ranges ascend and never overlap, so an opcode matches at most one entry. Opcodes in no
// range, such as 19, 20, 32, 245 and 253, have no size. Entry 202 is 11 bytes: the opcode plus the
// 10 descriptor bytes of kListDescriptorSize. Entry 223 to 230 is 11 fixed bytes plus a name,
// matching the operand layout that the editable fields decode.
inline constexpr FieldOpcodeRange kFieldOpcodes[] = {
    {0, 2, 9, false},     {3, 6, 10, false},    {7, 7, 7, false},     {8, 10, 9, false},
    {11, 12, 9, false},   {13, 14, 7, false},   {15, 16, 7, false},   {17, 18, 10, false},
    {21, 22, 10, false},  {23, 24, 7, false},   {25, 25, 9, false},   {26, 26, 7, false},
    {27, 28, 9, false},   {29, 29, 11, true},   {30, 30, 9, false},   {31, 31, 7, false},
    {33, 36, 6, false},   {49, 49, 7, false},   {52, 53, 7, false},   {70, 71, 12, true},
    {72, 81, 11, true},   {100, 100, 22, false}, {101, 101, 9, false}, {102, 109, 1, false},
    {120, 120, 7, false}, {121, 126, 9, false}, {127, 127, 7, false}, {128, 128, 9, false},
    {129, 129, 7, false}, {130, 130, 7, false}, {131, 132, 7, false}, {148, 149, 3, false},
    {150, 150, 14, false}, {151, 151, 3, false}, {152, 152, 17, false}, {153, 153, 2, false},
    {154, 154, 15, true}, {155, 155, 6, true},  {156, 156, 14, false}, {157, 157, 7, true},
    {158, 158, 3, false}, {159, 159, 2, false}, {160, 160, 4, false}, {161, 161, 4, true},
    {162, 162, 2, false}, {163, 163, 4, false}, {164, 164, 7, false}, {165, 165, 4, true},
    {166, 166, 6, false}, {167, 168, 1, false}, {169, 169, 4, false}, {170, 170, 7, false},
    {171, 171, 12, true}, {172, 172, 2, false}, {173, 173, 6, false}, {174, 174, 1, false},
    {175, 175, 2, true},  {176, 176, 4, false}, {177, 177, 6, false}, {178, 178, 1, false},
    {179, 179, 6, false}, {180, 180, 2, false}, {181, 181, 7, false}, {182, 182, 3, false},
    {183, 183, 1, false}, {184, 186, 7, false}, {200, 201, 7, false}, {202, 202, 11, false},
    {203, 203, 8, false}, {204, 205, 11, false}, {206, 206, 7, false}, {207, 207, 11, true},
    {208, 208, 9, false}, {209, 209, 7, false}, {210, 211, 6, false}, {212, 212, 2, false},
    {213, 213, 7, false}, {214, 214, 8, true},  {215, 216, 7, false}, {217, 218, 8, true},
    {219, 221, 7, false}, {222, 222, 6, false}, {223, 230, 11, true}, {231, 231, 4, false},
    {232, 232, 7, false}, {233, 233, 8, false}, {234, 234, 7, false}, {235, 235, 9, true},
    {236, 236, 8, false}, {237, 237, 11, true}, {238, 238, 10, false}, {239, 240, 7, false},
    {241, 241, 11, true}, {242, 242, 16, false}, {243, 244, 11, true}, {246, 251, 3, false},
    {252, 252, 1, false}, {254, 255, 1, false},
};

// Scans the table linearly and returns the first range that holds the opcode, or null when none
// does. Being constexpr, it can be checked at compile time by the assertions below.
constexpr const FieldOpcodeRange* FieldOpcodeFor(u8 opcode) {
  for (const FieldOpcodeRange& r : kFieldOpcodes) {
    if (opcode >= r.first && opcode <= r.last) return &r;
  }
  return nullptr;
}
// Pins a few sizes and gaps at compile time, so an edit that shifts a table entry fails to build.
static_assert(FieldOpcodeFor(0)->size == 9 && FieldOpcodeFor(100)->size == 22);
static_assert(FieldOpcodeFor(231)->size == 4 && FieldOpcodeFor(230)->text);
static_assert(FieldOpcodeFor(19) == nullptr && FieldOpcodeFor(245) == nullptr);
