// Formatting of texts that come from the resource and language libraries.
//
// Those texts are data from outside the program, so they are never handed to
// printf as a format. txt_Format walks the text itself, checks every
// %-conversion against the kind of the argument it would consume and formats
// one conversion at a time. A text whose conversions do not match the
// arguments (too many conversions, a string conversion for a number, "%n",
// "*" widths) is not formatted: it is copied literally and false returned.
// A text may use fewer arguments than the caller passes.
#pragma once
#include <concepts>
#include <cstddef>
#include <initializer_list>

#include "platform/sys/types.h"

struct TextArg {
  enum Kind : u8 { Int, Real, Str };
  Kind kind;
  i64 i = 0;
  f64 d = 0;
  const char* s = nullptr;

  template <std::integral T>
  TextArg(T v) : kind(Int), i(static_cast<i64>(v)) {}
  TextArg(f64 v) : kind(Real), d(v) {}
  TextArg(const char* v) : kind(Str), s(v ? v : "") {}
  TextArg(char* v) : TextArg(static_cast<const char*>(v)) {}
};

// Formats `text` with `args` into `out` (always NUL-terminated, cut to
// `size`). Returns false when the text did not match the arguments.
bool txt_Format(char* out, size_t size, const char* text, std::initializer_list<TextArg> args);
