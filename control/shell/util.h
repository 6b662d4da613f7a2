// Unit conversion and string helpers.
//
// Internal units: lengths in 1/10000 mm (one inch = 254000 units); feeds and
// spindle values in the units the bits of the channel's `unitFlags` (KMSD W80)
// name. Every conversion to an internal integer rounds half away from zero
// and saturates at the i32 range (NaN gives 0).
//
// Mended against the original: the string edits take the capacity of the
// target buffer (bytes, NUL included) and do nothing when the result would
// not fit or the string is not terminated within it.
#pragma once
#include <cstddef>

#include "platform/sys/types.h"

// G codes that choose a conversion.
constexpr int G_FEED_PER_MINUTE = 94;      // feed-type group: any other = per revolution
constexpr int G_CONSTANT_CUT_SPEED = 96;   // spindle values: any other = speed
constexpr int G_INCH = 70;                 // inch/metric group: any other = metric

// Bits of unitFlags (KMSD W80).
constexpr u16 UNIT_FEED_MIN_METRIC = 0x0001;
constexpr u16 UNIT_FEED_MIN_INCH_2540 = 0x0002;
constexpr u16 UNIT_FEED_MIN_INCH_25_4 = 0x0004;
constexpr u16 UNIT_FEED_REV_METRIC_1000 = 0x0020;
constexpr u16 UNIT_FEED_REV_METRIC_1 = 0x0040;
constexpr u16 UNIT_FEED_REV_INCH_25400 = 0x0080;
constexpr u16 UNIT_FEED_REV_INCH_2_54 = 0x0100;
constexpr u16 UNIT_CSS_METRIC = 0x0400;
constexpr u16 UNIT_CSS_INCH_423 = 0x0800;
constexpr u16 UNIT_CSS_INCH_5080 = 0x1000;
constexpr u16 UNIT_SPINDLE_SPEED = 0x8000;

// The unitFlags word of a channel's machine data; 0 for a channel that has no
// record (then every feed and speed conversion yields 0).
u16 util_ChannelUnitFlags(u8 channel);

// Feeds: feedTypeCode 94 = per minute, other = per revolution; unitCode 70 =
// inch, other = metric. 0 when no bit of the chosen mode is set.
f64 util_FeedFromInternal(i32 value, int feedTypeCode, int unitCode, u8 channel);
i32 util_FeedToInternal(f64 value, int feedTypeCode, int unitCode, u8 channel);

// Spindle values: speedCode 96 = constant cutting speed, other = speed.
f64 util_SpeedFromInternal(i32 value, int speedCode, int unitCode, u8 channel);
i32 util_SpeedToInternal(f64 value, int speedCode, int unitCode, u8 channel);

// Lengths: value / 10000 (metric) or / 254000 (inch); a non-zero diameter
// flag halves the divisors, so the displayed value is twice the internal one.
f64 util_LengthFromInternal(i32 value, int unitCode, int diameterFlag);
i32 util_LengthToInternal(f64 value, int unitCode, int diameterFlag);

// The longest length an operator can type (five integers and three decimals
// of a millimetre) in internal units. Lengths beyond it come from a damaged
// file or a slip of the finger, and would overflow the position arithmetic.
constexpr i32 UTIL_LONGEST_LENGTH = 999999990;

i32 util_ToThousandths(f64 value);
f64 util_FromThousandths(i32 value);

// value taken to the nearest integer, ties away from zero, saturated at the
// i32 range; NaN gives 0.
i32 util_RoundToI32(f64 value);

// The first `max` characters of `text` (fewer when it ends before), ended
// with a NUL: `out` holds max + 1 bytes. Names that the system cuts to a
// fixed length are copied with it. Returns the length copied.
size_t util_CopyCut(char* out, const char* text, size_t max);

// destination byte count-1-i = source byte i. The two must not overlap.
void util_CopyReversed(void* destination, const void* source, size_t count);

// Removes `count` characters at `position`. Does nothing (returns false) when
// position + count exceeds the string length or the string is not terminated
// within `capacity` bytes.
bool util_DeleteChars(char* string, size_t capacity, size_t position, size_t count);

// Inserts `text` at `position` (position = length appends). Does nothing
// (returns false) when position exceeds the string length, when the result
// and its NUL would not fit into `capacity` bytes, or when the string is not
// terminated within them. `text` must not point into `string`.
bool util_InsertString(char* string, size_t capacity, const char* text, size_t position);

// Inserts one character at `position`, with the same rules.
bool util_InsertChar(char* string, size_t capacity, char character, size_t position);

// util_CheckFileName flags and result codes.
constexpr u16 FN_NO_EXTENSION = 0x01;
constexpr u16 FN_PROGRAM_NAME = 0x02;
constexpr u16 FN_ALLOW_DOTDOT = 0x04;
constexpr u16 FN_ALLOW_BACKSLASH = 0x08;
constexpr u16 FN_ALLOW_WILDCARDS = 0x10;

constexpr u16 FN_OK = 0;
constexpr u16 FN_NAME_TOO_LONG = 1;
constexpr u16 FN_EXTENSION_TOO_LONG = 2;
constexpr u16 FN_EXTENSION_NOT_ALLOWED = 3;
constexpr u16 FN_MORE_THAN_ONE_POINT = 4;
constexpr u16 FN_ILLEGAL_CHARACTER = 5;
constexpr u16 FN_EMPTY = 6;
constexpr u16 FN_NOT_A_PROGRAM_NAME = 7;

// The two program-name letters of a channel: the program address letter
// (KMSD B1496) and the file-name prefix letter (KMSD B1495, 255 = none).
// Returns false when the channel has no record.
bool util_ProgramNameLetters(u8 channel, char& addressLetter, char& prefixLetter);

// Checks an operator-typed file or program name. The name is changed in place: upper case, blanks removed, a
// trailing point removed; it only ever gets shorter. Flag 0x02 checks against
// the program-name letters of the interpreter channel.
[[nodiscard]] u16 util_CheckFileName(char* name, u16 flags);

// Makes `path` (Windows-style, at most 255 characters taken, one trailing
// separator removed) the current directory through the platform's path
// mapping. Returns 0 on success, -1 otherwise.
[[nodiscard]] int util_ChangeDir(const char* path);
