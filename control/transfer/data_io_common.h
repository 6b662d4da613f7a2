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
// Diameter flag of a zero-offset value of `axis`: a diameter axis whose
// offsets are shown as diameters; the zero-offset item carries it only from
// or to a drive.
int dio_SlotDiameter(const ChannelRecord& ch, int axis);
int dio_OffsetDiameter(const ChannelRecord& ch, int axis);
// Family 0x10 with a Y axis: diameter flag of a first length.
int dio_ToolDiameter10(const ChannelRecord& ch, u8 toolKind);
// The dialect's rotation letter (word code 88), 0 when it has none.
char dio_RotationLetter();
// The file letter of programs of kind 0 or 1 (0 when none).
u8 dio_ProgramLetter(i16 kind);
// A program number: digits only.
bool dio_ProgramNumber(const char* text, u32* number);
// The transfer option bits of the global settings.
u8 dio_TransferOptions();
// The emulated control family: 0x02 (with or without 0x08), 0x02 with 0x08,
// 0x10; none of them is the standard family.
bool dio_IsFamily02();
bool dio_IsFamily08();
bool dio_IsFamily10();
// The operator input shows `address` and `text` with input message `message`.
void dio_ShowInInput(const char* address, const char* text, u8 message);

// Programs going out (data_program_output.cpp): the next program of the
// range opened and its start line (status as dio_FormatStartLine), its next
// line (0 at its end), and the program file and search let go.
i32 dio_FormatProgramStart(char* buffer, u32* length);
u32 dio_FormatProgramLine(char* buffer);
void dio_CloseProgramSource();

// Programs coming in (data_program_input.cpp): a recognised program start
// (the cleaned start line) opens the program's temporary file; its
// normalised lines go into it; a complete program is renamed over its
// target, a broken one deleted.
i32 dio_RecognizeProgram(char* text);
// A `startLine` (the start of another program) ends the program as a
// number line does.
i32 dio_StoreProgramLine(char* line, bool startLine);
bool dio_CommitProgram();
void dio_DiscardProgram();
// The editor reads the program it holds again: its file was replaced by a
// received one.
void dio_ReloadEditor();
// The channel reads program `name` (any case): its selected program and,
// outside reset state, the programs on its stack. A received program never
// replaces one of them.
bool dio_ProgramInUse(const ChannelRecord& ch, const char* name);
// The received program waiting to be renamed is in use by now.
bool dio_ReceivedProgramInUse();
