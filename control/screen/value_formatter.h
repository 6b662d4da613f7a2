// The fixed-width text of a screen value field, laid out by its FieldFormat
// word: low byte the form, high byte the flags.
#pragma once
#include "platform/sys/types.h"

constexpr u8 FMT_FORM_BIT = 224;  // 224-239: one bit
constexpr u8 FMT_FORM_BIN8 = 240;
constexpr u8 FMT_FORM_HEX2 = 241;
constexpr u8 FMT_FORM_BIN16 = 242;
constexpr u8 FMT_FORM_HEX4 = 243;
constexpr u8 FMT_FORM_CHAR = 244;
constexpr u8 FMT_FORM_W8_D3 = 250;
constexpr u8 FMT_FORM_W8_D2 = 251;

constexpr u8 FMT_SIGN_ROOM = 0x01;
constexpr u8 FMT_PLUS = 0x02;
constexpr u8 FMT_ZERO_PAD = 0x04;
constexpr u8 FMT_KEEP_ZEROS = 0x08;
constexpr u8 FMT_KEEP_POINT = 0x10;
constexpr u8 FMT_INCH_DECIMAL = 0x20;
constexpr u8 FMT_FLOAT_DECIMALS = 0x40;
constexpr u8 FMT_ALIGN_RESULT = 0x80;

// The widest field: 15 integer digits, 7 decimals, sign and point.
constexpr u32 kFieldTextMax = 24;

// Writes the field text (at most kFieldTextMax characters) and a NUL into
// `out`, which holds at least the field width + 1 bytes. With
// FMT_ALIGN_RESULT returns the left shift in blank widths that aligns the
// column, else 0.
u8 scr_FormatValue(char* out, u16 format, f64 value);
// The operator channel's inch/metric setting: 70 inch, 71 metric.
u8 scr_OperatorUnit();
