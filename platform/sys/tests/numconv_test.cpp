/*
 * Tests the saturating text-to-integer conversions: the value each text gives and where parsing
 * stops.
 */
#include "platform/sys/numconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UnsignedCase {
  const char* text;
  int base;
  u32 value;
  int consumed;
};

// Each case traces a rule: "100000000" in hex overflows to 0xFFFFFFFF yet all nine digits count as
// consumed; " -2x" skips the blank, negates 2 to 0xFFFFFFFE and stops at x; base 2 stops at the
// digit 2.
TEST(NumConvTest, UnsignedSaturatesWrapsNegativesAndStopsAtTheFirstStranger) {
  const UnsignedCase cases[] = {
      {"123,4", 10, 123u, 3},
      {"FFFFFFFF", 16, 0xFFFFFFFFu, 8},
      {"100000000", 16, 0xFFFFFFFFu, 9},
      {"99999999999999999999999", 10, 0xFFFFFFFFu, 23},
      {"-1", 10, 0xFFFFFFFFu, 2},
      {" -2x", 10, 0xFFFFFFFEu, 3},
      {"1012", 2, 5u, 3},
      {"Z", 10, 0u, 0},
  };
  for (const UnsignedCase& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(plat::SaturatingToU32(c.text, c.base, &end), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
  }
}

TEST(NumConvTest, SignedSaturatesAtBothEnds) {
  const struct {
    const char* text;
    i32 value;
  } cases[] = {{"-17;", -17}, {"2147483647", 2147483647}, {"2147483648", 2147483647},
               {"-2147483649", -2147483647 - 1}, {"+5", 5}};
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(plat::SaturatingToI32(c.text, &end), c.value) << c.text;
    EXPECT_EQ(*end == '\0' || *end == ';', true) << c.text;
  }
}

}  // namespace
