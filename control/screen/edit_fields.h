// Editable value fields: the value engine behind the simple fields, the
// length fields of offsets, tools and limits, the settings by name and the
// settings list. The field cursor (g_fieldCounter, g_cursorField, the list
// rows) and the edit description connect them with the input line.
#pragma once
#include "platform/sys/types.h"

struct ChannelRecord;

// The base of the field's values (set by the caller before each call), the
// edited field's name (null = none), width code (1 u8, 2 u16, 4 i32, 6 text,
// 7 double), FieldFormat word and access flags, and the field cursor's blink
// slot (-1 none).
extern u8* g_editBase;
extern const char* g_editName;
extern u8 g_editWidth;
extern u16 g_editFormat;
extern u8 g_editFlags;
extern i16 g_blinkSlot;
extern u8 g_cursorMoved;

// Field flags: 0 shown only, 0x40 address field (typed with its letter),
// 0x80 selected only by its address; any other bit makes a cursor stop.
constexpr u8 FIELD_ADDRESS = 0x40;
constexpr u8 FIELD_BY_ADDRESS = 0x80;

// Renders a field whose value lies at g_editBase + element x width and
// writes an accepted value there. Kinds: 0 plain, 31 internal length, 72
// tool column, 73 tool kinds, 207 R parameter, 228 pending manual values,
// 241/243/244 tool holder tables.
void scr_EditValueField(u8 kind, u8 element, u8 attribute, i16 x, i16 y, u16 format, u8 flags, const char* name,
                        u8 widthCode);
// The field records of opcodes 72, 73, 207, 228, 241, 243 and 244.
void scr_EditValueRecord(const u8* record);
// Internal lengths shown in whole display units (unit 70 inch).
i32 scr_LengthToDisplay(i32 internal, u8 unit);
i32 scr_LengthFromDisplay(f64 display, u8 unit);

// Fields inside a list: the end-of-row step of opcode 254 (the position to
// continue at, given the position after the 254 record) and the cell
// offset of the current row.
u32 scr_NextListRow(u32 after);
void scr_ListCellOffset(i16* dx, i16* dy);
extern u8 g_listBlank;
extern i32 g_addressIndex;  // digit of an address typed with an index, -1 none
extern u8 g_selectedHolder;
// A tool number was typed into a holder's tool field this cycle; the 3D
// view's tool browser then leaves that holder alone.
extern u8 g_toolDataChanged;

// Offset, tool and limit fields (opcodes 70-71, 74-81, 224; 229 in family
// 0x10).
void scr_EditZeroOffset(const u8* record);
void scr_EditToolValue(const u8* record);
void scr_EditAxisLength(const u8* record);
void scr_EditWholeValue(i32* value, u8 attribute, u16 format, i16 x, i16 y, u8 flags, const char* name);
// Their diameter rules, which the incremental input follows too: 1 when the
// lengths of `axis`, or column 0-7 (opcode - 74) of `tool` in a field with
// `flags`, are shown and typed as diameters.
int scr_AxisDiameter(const ChannelRecord& ch, i32 axis);
int scr_ToolDiameter(const ChannelRecord& ch, u32 column, u32 tool, u8 flags);

// Settings by name (165), text settings (220, 221), PLC setting values
// (225-227) and the settings list (230).
void scr_ApplyNamedSetting(const u8* record);
void scr_EditTextSetting(const u8* record);
void scr_EditPlcSetting(const u8* record);
void scr_EditSettingValue(const u8* record);

// Version list (236), highlights (150), mode bits (151), status characters
// (156), unit texts (157) and the MDI address form (238, 169).
void scr_DrawVersionLine(const u8* record);
void scr_DrawHighlight(const u8* record);
void scr_SetModeBitField(const u8* record);
void scr_SetModeBit(u8 bit, u8 value);
void scr_DrawStatusChar(const u8* record);
void scr_DrawUnitText(const u8* record);
void scr_SetAddressField(const u8* record);
void scr_SetGMenu(const u8* record);
constexpr u32 kMdiAddressFields = 50;
extern u8 g_mdiAddressFields[kMdiAddressFields][10];
extern u8 g_mdiGMenus[kMdiAddressFields][2];

void scr_ResetEditFieldsForTest();
