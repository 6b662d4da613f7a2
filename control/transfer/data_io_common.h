// Helpers shared by the output and input of data items.
#pragma once
#include <cstddef>

#include "control/shell/channel_data.h"
#include "control/transfer/data_io.h"

constexpr size_t kDioLineSize = 260;  // 255 characters, CR LF and the NUL

// The channel whose tables are transferred.
ChannelRecord& dio_Channel();
// The item marker of kind 0-4 (main program, subprogram, tool data, zero
// offsets, R parameters), NUL-terminated in `out` (at least 11 bytes).
void dio_Marker(char* out, i16 kind);
// The end character and the transfer option bits of the global settings.
u8 dio_EndCharacter();
// Diameter flag of tool column `column` of a tool of kind `toolKind`.
int dio_ToolDiameter(const ChannelRecord& ch, u32 column, u8 toolKind);
// The enumerated offset slot of counter `*n` over `tables` tables of 15
// slots: a counter without a slot advances; -1 past the last table.
int dio_NextOffsetSlot(u16* n, u32 tables);
// Diameter flag of a zero-offset value of `axis`: only from or to a drive.
int dio_OffsetDiameter(const ChannelRecord& ch, int axis);
// The dialect's rotation letter (word code 88), 0 when it has none.
char dio_RotationLetter();
// The file letter of programs of kind 0 or 1 (0 when none).
u8 dio_ProgramLetter(i16 kind);
// A program number: digits only.
bool dio_ProgramNumber(const char* text, u32* number);
// The transfer option bits of the global settings.
u8 dio_TransferOptions();
// Family 0x02 (bit 0x02 of the control flags) is emulated.
bool dio_IsFamily02();
// Whether the syntax of the emulated family is built for items of `kind`:
// the standard family for every item, family 0x02 (without 0x08) for tool
// data.
bool dio_FamilyBuilt(i16 kind);
