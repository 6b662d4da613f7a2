/*
 * Checks the CP1252 codec. Each byte from 1 to 255 turns into one character and back, the Windows
 * block at 0x80 to 0x9F maps to its characters, and characters outside the code page become
 * question marks.
 */
#include "platform/gui/text_codec.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(TextCodec, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  QString text = Cp1252ToQString(all);
  ASSERT_EQ(text.size(), 255);
  EXPECT_EQ(QStringToCp1252(text), all);
}

TEST(TextCodec, MapsTheWindowsCharacters) {
  struct Case {
    const char* bytes;
    char16_t unicode;
  } cases[] = {
      {"\x80", 0x20AC},  // euro
      {"\x84", 0x201E},  // low double quote
      {"\x9F", 0x0178},  // Y with diaeresis
      {"\xE4", 0x00E4},  // a umlaut (Latin-1 range)
      {"\xB0", 0x00B0},  // degree
      {"\x81", 0x0081},  // undefined: kept as a control
  };
  // Each case is decoded, checked as a single UTF-16 unit and then encoded back to the same byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(static_cast<unsigned char>(c.bytes[0])));
    QString s = Cp1252ToQString(c.bytes);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].unicode(), c.unicode);
    EXPECT_EQ(QStringToCp1252(s), c.bytes);
  }
}

TEST(TextCodec, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // The arrow and the CJK character each become one '?'; the ASCII letters around them pass
  // through.
  EXPECT_EQ(QStringToCp1252(QString::fromUtf8("x\u2192\u4e2dy")), "x??y");
  // A null pointer is taken as an empty view and gives an empty string.
  EXPECT_EQ(Cp1252ToQString(nullptr), QString());
}

}  // namespace
}  // namespace plat
