// The change bits of the value fields: a writer sets the bit of a channel
// value, the field renderers test it, and the end of an incremental pass
// clears the bits at once. g_screenUpdate holds redraw requests that are not
// tied to a channel value.
#pragma once
#include "platform/sys/types.h"

constexpr u16 SCRUPD_MESSAGES = 0x1;
constexpr u16 SCRUPD_PROGRAM = 0x2;
constexpr u16 SCRUPD_SELECTOR = 0x4;
constexpr u16 SCRUPD_INPUT_LINE = 0x8;
constexpr u16 SCRUPD_INPUT_TAKEN = 0x10;
constexpr u16 SCRUPD_DATA_INPUT = 0x20;
constexpr u16 SCRUPD_FEED_SPINDLE = 0x40;
constexpr u16 SCRUPD_PLANE = 0x80;
constexpr u16 SCRUPD_GRAPHICS_SCALE = 0x100;
constexpr u16 SCRUPD_KEY_SHIFT = 0x200;
constexpr u16 SCRUPD_DNC = 0x400;
constexpr u16 SCRUPD_TEXT_LINE = 0x800;
constexpr u16 SCRUPD_DIO_START = 0x1000;
constexpr u16 SCRUPD_DIO_PROGRESS = 0x2000;
constexpr u16 SCRUPD_OTHER_4000 = 0x4000;

// Clears bits of g_screenUpdate and only those: the word is 16 bits wide,
// so a mask typed narrower would wipe the high byte with them.
void scr_ClearScreenUpdate(u16 bits);

// Field kinds with change bits: 0-64.
constexpr u16 kFieldKindAllEmulated = 24;

// 1 when the bit of (kind, sub) is set in the operator channel; 0 for kinds
// above 64 and for bits beyond the 208 change bits.
u16 scr_IsFieldChanged(u16 kind, u8 sub);
void scr_EndRefreshPass(u8 fullPass);
void scr_SyncEmulationModeBit();
u16 scr_GetEntryLimit();

// Field-list elements registered on the page (operand bytes of field
// opcodes 204 and 205); null when the page has none.
extern const u8* g_blockWindowElement;
extern const u8* g_editorElement;
