// Our 8-bit CP1252 bytes and Qt's strings: every conversion between the two
// goes through here. For Qt-side code only.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace plat {

// Every byte maps to one character; the five bytes that CP1252 leaves
// undefined map to the C1 control characters of the same value, so that any
// byte string survives a round trip.
QString Cp1252ToQString(std::string_view bytes);
inline QString Cp1252ToQString(const char* text) {
  return Cp1252ToQString(text ? std::string_view(text) : std::string_view());
}
// A character outside CP1252 becomes '?'.
std::string QStringToCp1252(const QString& text);

}  // namespace plat
