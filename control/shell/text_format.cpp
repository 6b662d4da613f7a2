/*
 * Expands a printf-style template into a fixed buffer, using a list of arguments that each carry
 * their kind. txt_Format walks the template; after each '%' it parses the conversion, checks it
 * against the next argument, and formats that one piece with snprintf. If any conversion is
 * outside the supported subset, or has no argument, or has an argument of the wrong kind, the raw
 * template is copied out instead and false is returned. Arguments left over at the end are
 * ignored.
 */
#include "control/shell/text_format.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum class Length { Char, Short, Int, Long };

struct Conversion {
  // The flags are kept as written so formatOne can put them back into a single-conversion format
  // string.
  std::string flags;  // flags, width and precision as written
  Length length = Length::Int;
  char conv = 0;
  const char* end = nullptr;  // first character after the conversion
};

// Parses the conversion that starts after a '%'. Returns false for anything
// outside the plain printf subset (no "*", no "%n", no "%p").
bool parseConversion(const char* p, Conversion& c) {
  const char* start = p;
  while (*p && std::strchr("-+ #0", *p)) ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  c.flags.assign(start, p);
  // "hh" is tested before "h"; otherwise the second 'h' would be read as the conversion letter and
  // rejected.
  if (p[0] == 'h' && p[1] == 'h') {
    c.length = Length::Char;
    p += 2;
  } else if (*p == 'h') {
    c.length = Length::Short;
    ++p;
  } else if (p[0] == 'l' && p[1] == 'l') {
    c.length = Length::Long;
    p += 2;
  } else if (*p == 'l') {
    c.length = Length::Long;
    ++p;
  }
  if (!*p || !std::strchr("diouxXcfeEgGs", *p)) return false;
  c.conv = *p;
  c.end = p + 1;
  return true;
}

bool kindMatches(char conv, TextArg::Kind kind) {
  if (conv == 's') return kind == TextArg::Str;
  if (std::strchr("feEgG", conv)) return kind == TextArg::Real;
  return kind == TextArg::Int;
}

// The integer as printf would see it after the length modifier.
long long applyLength(const Conversion& c, i64 v) {
  // Narrows to the modifier's width the way printf would: 200 with "%hhd" gives -56, and -1 with
  // "%hhu" gives 255.
  bool isSigned = c.conv == 'd' || c.conv == 'i';
  switch (c.length) {
    case Length::Char:
      return isSigned ? static_cast<long long>(static_cast<signed char>(v)) : static_cast<unsigned char>(v);
    case Length::Short:
      return isSigned ? static_cast<long long>(static_cast<short>(v)) : static_cast<unsigned short>(v);
    case Length::Int:
      return isSigned ? static_cast<long long>(static_cast<int>(v)) : static_cast<unsigned>(v);
    case Length::Long:
      return v;
  }
  return v;
}

void formatOne(std::string& out, const Conversion& c, const TextArg& a) {
  char piece[512];
  std::string conversion = "%" + c.flags;
  if (c.conv == 's') {
    std::snprintf(piece, sizeof piece, (conversion + "s").c_str(), a.s);
  } else if (a.kind == TextArg::Real) {
    std::snprintf(piece, sizeof piece, (conversion + c.conv).c_str(), a.d);
  } else if (c.conv == 'c') {
    std::snprintf(piece, sizeof piece, (conversion + "c").c_str(), static_cast<int>(static_cast<unsigned char>(a.i)));
  } else {
    // The value is always passed as long long with "ll", so the vararg type matches, e.g. "%5x" of
    // 255 becomes "%5llx", giving "   ff".
    std::snprintf(piece, sizeof piece, (conversion + "ll" + c.conv).c_str(), applyLength(c, a.i));
  }
  out += piece;
}

void copyLimited(char* out, size_t size, const std::string& text) {
  if (size == 0) return;
  // Truncates to size-1 and terminates: with size 4, "hello" becomes "hel".
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

bool txt_Format(char* out, size_t size, const char* text, std::initializer_list<TextArg> args) {
  std::string result;
  const TextArg* next = args.begin();
  for (const char* p = text; *p;) {
    if (*p != '%') {
      result += *p++;
      continue;
    }
    // "%%" emits one '%' and consumes no argument.
    if (p[1] == '%') {
      result += '%';
      p += 2;
      continue;
    }
    Conversion c;
    if (!parseConversion(p + 1, c) || next == args.end() || !kindMatches(c.conv, next->kind)) {
      copyLimited(out, size, text);
      return false;
    }
    formatOne(result, c, *next++);
    p = c.end;
  }
  copyLimited(out, size, result);
  return true;
}
