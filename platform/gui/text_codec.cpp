/*
 * Converts between CP1252 bytes and QString one unit at a time. Bytes below 0x80 and from 0xA0
 * upward keep their value as the code point, and the 32 bytes from 0x80 to 0x9F go through a
 * lookup table in both directions.
 */
#include "platform/gui/text_codec.h"

#include <algorithm>
#include <iterator>

#include "platform/sys/types.h"

namespace plat {
namespace {

// 0x80-0x9F; the rest of CP1252 is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ToUnicode(u8 b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b); }

char FromUnicode(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  const char16_t* hit = std::find(std::begin(kHigh), std::end(kHigh), c);
  // The reverse lookup is a linear search: a hit at index i becomes byte 0x80 + i, and a character
  // not found, such as U+2192, becomes '?'.
  return hit == std::end(kHigh) ? '?' : char(0x80 + (hit - kHigh));
}

}  // namespace

QString Cp1252ToQString(std::string_view bytes) {
  QString out;
  out.reserve(qsizetype(bytes.size()));
  for (char b : bytes) out.append(QChar(ToUnicode(u8(b))));
  return out;
}

std::string QStringToCp1252(const QString& text) {
  std::string out;
  out.reserve(size_t(text.size()));
  for (QChar c : text) out.push_back(FromUnicode(c.unicode()));
  return out;
}

}  // namespace plat
