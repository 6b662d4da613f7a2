#include "control/screen/value_formatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/shell/channel_data.h"

namespace {

constexpr u8 kUnitInch = 70;
constexpr u8 kUnitMetric = 71;
// Holds the printed form of any double with the widths of a field.
constexpr u32 kPrintBuffer = 400;

// The integer part as 16 bits; larger values wrap, NaN gives 0.
u16 Integer16(f64 value) {
  const f64 t = std::trunc(value);
  if (!std::isfinite(t)) return 0;
  return u16(i64(std::fmod(t, 65536.0)));
}

void Binary(char* out, u32 v, u32 digits) {
  for (u32 i = 0; i < digits; ++i) out[i] = (v >> (digits - 1 - i)) & 1 ? '1' : '0';
  out[digits] = 0;
}

// Bit, binary, hex and character forms; returns the width.
u32 FormatNonFixed(char* text, u8 form, f64 value) {
  const u16 v = Integer16(value);
  switch (form) {
    case FMT_FORM_BIN8: Binary(text, v & 0xFF, 8); return 8;
    case FMT_FORM_HEX2: std::snprintf(text, 3, "%02x", v & 0xFF); return 2;
    case FMT_FORM_BIN16: Binary(text, v, 16); return 16;
    case FMT_FORM_HEX4: std::snprintf(text, 5, "%04x", v); return 4;
    case FMT_FORM_CHAR: text[0] = char(v & 0xFF); text[1] = 0; return 1;
    default: Binary(text, (v >> (form - FMT_FORM_BIT)) & 1, 1); return 1;
  }
}

// Steps 3 and 4: the printed fixed-point text; returns the width.
u32 FormatFixed(char* text, u8 form, u8 flags, f64 value) {
  const u8 unit = scr_OperatorUnit();
  u32 width, decimals;
  if (form == FMT_FORM_W8_D3 || form == FMT_FORM_W8_D2) {
    width = 8;
    decimals = (form == FMT_FORM_W8_D3 ? 3 : 2) + (unit == kUnitMetric ? 0 : 1);
  } else {
    decimals = form & 0x07;
    width = (form >> 4) + decimals;
  }
  char flagText[4];
  u32 n = 0;
  if (flags & FMT_PLUS) flagText[n++] = '+';
  if (flags & FMT_FLOAT_DECIMALS) flagText[n++] = '-';
  if (flags & FMT_ZERO_PAD) flagText[n++] = '0';
  flagText[n] = 0;
  if (flags & (FMT_SIGN_ROOM | FMT_PLUS)) ++width;
  if ((form & 0x07) || (flags & (FMT_INCH_DECIMAL | FMT_FLOAT_DECIMALS))) {
    ++width;
    if ((flags & FMT_INCH_DECIMAL) && unit == kUnitInch) ++decimals;
    if (flags & FMT_FLOAT_DECIMALS) decimals = width - 1;
  }
  char format[24];
  std::snprintf(format, sizeof format, "%%%s%u.%uf", flagText, width, decimals);
  const int printed = std::snprintf(text, kPrintBuffer, format, value);
  if (printed < 0 || u32(printed) >= kPrintBuffer) {
    std::memset(text, '#', kFieldTextMax + 1);  // too long: blanked by step 6
    text[kFieldTextMax + 1] = 0;
    return width;
  }
  // 4. Trailing zeros.
  if (decimals == 0 || (flags & FMT_KEEP_ZEROS)) return width;
  i32 i = i32(std::strlen(text)) - 1;
  while (i >= 0 && text[i] == '0') text[i--] = ' ';
  if (i >= 0 && text[i] == '.' && !(flags & FMT_KEEP_POINT)) text[i--] = ' ';
  if (flags & FMT_FLOAT_DECIMALS) text[i + 1] = 0;
  return width;
}

}  // namespace

// The inch/metric setting of the operator channel: the default G code of
// the group of G70.
u8 scr_OperatorUnit() {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  if (!ch) return kUnitMetric;
  const u8 index = ch->md.gIndexOfNumber(70);
  const u8 group = index < 128 ? ch->md.groupOfG(index) : 255;
  return group < kGroupCount ? ch->sd.defaultG(group) : kUnitMetric;
}


u8 scr_FormatValue(char* out, u16 format, f64 value) {
  // 1. Form and flags.
  const u8 form = u8(format & 0xFF), flags = u8(format >> 8);
  char text[kPrintBuffer];
  // 2.-4. The text and the field width.
  const bool nonFixed = form >= FMT_FORM_BIT && form <= FMT_FORM_CHAR;
  u32 width = nonFixed ? FormatNonFixed(text, form, value) : FormatFixed(text, form, flags, value);
  if (width > kFieldTextMax) width = kFieldTextMax;
  // 5. Decimals beyond the width are dropped.
  if (flags & FMT_FLOAT_DECIMALS) {
    const char* point = std::strchr(text, '.');
    const size_t before = point ? size_t(point - text) : std::strlen(text);
    if (before <= width && std::strlen(text) > width) text[width] = 0;
  }
  // 6. An overflowing value shows as an empty field.
  size_t length = std::strlen(text);
  if (length > width) {
    std::memset(text, ' ', width);
    text[width] = 0;
  } else if (flags & FMT_FLOAT_DECIMALS) {
    std::memmove(text + (width - length), text, length + 1);
    std::memset(text, ' ', width - length);
  }
  // 7. The field.
  length = std::min(std::strlen(text), size_t(width));
  std::memcpy(out, text, length);
  out[length] = 0;
  // 8. Alignment shift.
  if (!(flags & FMT_ALIGN_RESULT)) return 0;
  length = std::strlen(out);
  if (flags & FMT_KEEP_POINT) {
    if (const char* point = std::strchr(out, '.')) length = size_t(point - out);
  }
  return length ? u8(length - 1) : 0;
}
