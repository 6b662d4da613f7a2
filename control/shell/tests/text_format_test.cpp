/*
 * Checks txt_Format, which fills a buffer from a printf-style text and a list of typed TextArg
 * values only when every conversion matches the kind of its argument. Otherwise it copies the text
 * unchanged and returns false. Arguments left over after the last conversion are ignored, and the
 * output is cut to the buffer size.
 */
#include "control/shell/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormatCase {
  const char* text;
  std::initializer_list<TextArg> args;
  const char* expected;
  bool matches;
};

// out holds 256 bytes, so size must never exceed 256. The EXPECT_EQ reports the text of any case
// whose success flag differs from matches.
std::string Format(const FormatCase& c, size_t size = 256) {
  char out[256];
  bool ok = txt_Format(out, size, c.text, c.args);
  EXPECT_EQ(ok, c.matches) << c.text;
  return out;
}

TEST(TextFormat, ConversionsAreCheckedAgainstTheArguments) {
  const FormatCase cases[] = {
      {"%s could not be found !", {"KMXRESDT.DLL"}, "KMXRESDT.DLL could not be found !", true},
      {"Invalid value in %s.", {"C:\\ CNC\\ KAMEX32.INI"}, "Invalid value in C:\\ CNC\\ KAMEX32.INI.", true},
      {"%02d.%02d.%02d", {3, 3, 7}, "03.03.07", true},
      {"%s% 3hu/%1hu", {"TEXT MISSING ", 7, 1}, "TEXT MISSING   7/1", true},
      {"%hu", {65537}, "1", true},
      {"%c:%.3f %%", {'X', 1.5}, "X:1.500 %", true},
      {"no conversion", {"extra", 1}, "no conversion", true},
      // Too many conversions, wrong kinds and conversions we never allow
      // leave the text as it stands.
      {"%s and %s", {"one"}, "%s and %s", false},
      {"%s", {42}, "%s", false},
      {"%d", {"text"}, "%d", false},
      {"%f", {1}, "%f", false},
      {"%n", {1}, "%n", false},
      {"%*d", {3, 4}, "%*d", false},
      {"%p", {1}, "%p", false},
      {"50%", {}, "50%", false},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Format(c), c.expected) << c.text;
}

TEST(TextFormat, OutputIsCutToTheBuffer) {
  char out[8];
  EXPECT_TRUE(txt_Format(out, sizeof out, "%s", {"0123456789"}));
  EXPECT_STREQ(out, "0123456");
  // With no arguments the three conversions cannot match, so the text itself is copied; its six
  // characters and NUL fit in 8 bytes.
  EXPECT_FALSE(txt_Format(out, sizeof out, "%s%s%s", {}));
  EXPECT_STREQ(out, "%s%s%s");
}

// A null string argument still counts as a string and prints as nothing between the brackets.
TEST(TextFormat, NullStringFormatsAsEmpty) {
  char out[16];
  EXPECT_TRUE(txt_Format(out, sizeof out, "[%s]", {static_cast<const char*>(nullptr)}));
  EXPECT_STREQ(out, "[]");
}

}  // namespace
