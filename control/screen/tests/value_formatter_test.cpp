/*
 * Checks scr_FormatValue against a table of format words, values and operator units, and checks
 * the alignment shift it returns.
 */
#include <gtest/gtest.h>

#include "control/screen/value_formatter.h"
#include "control/shell/channel_data.h"

namespace {

class Formatter : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    ChannelRecord* ch = g_channelTable[0];
    // scr_OperatorUnit looks up G70's index (9 here), then that index's group (4), then the
    // group's default G, which SetUnit writes as 70 for inch or 71 for metric.
    ch->md.SetB(kmsd::B_gIndexOfNumber + 70, 9);
    ch->md.SetB(kmsd::B_groupOfG + 9, 4);
    SetUnit(71);
  }
  void TearDown() override { app_FreeChannelRecords(); }
  static void SetUnit(u8 unit) { g_channelTable[0]->sd.setDefaultG(4, unit); }
};

struct Case {
  u16 format;
  f64 value;
  u8 unit;
  const char* text;
};

TEST_F(Formatter, LaysOutFieldsByFormAndFlags) {
  const Case cases[] = {
      {0x0032, 12.5, 71, " 12.5 "},
      {0x0832, 12.5, 71, " 12.50"},
      {0x0032, 0, 71, "  0   "},
      {0x1032, 0, 71, "  0.  "},
      {0x0032, 1234.5, 71, "      "},
      {0x0130, -5, 71, "  -5"},
      {0x00FA, 3.14159, 71, "    3.142"},
      {0x00FA, 3.14159, 70, "   3.1416"},
      {0x00FB, 3.14159, 71, "     3.14"},
      {0x00FB, 3.14159, 70, "    3.142"},
      {0x4052, 12.5, 71, "    12.5"},
      {0x4052, 12345.678901, 71, "12345.67"},
      {0x2030, 7, 71, "   7"},
      {0x2030, 7, 70, " 7  "},  // "%4.1f", then the zero decimal goes
      {0x00F0, 5, 71, "00000101"},
      {0x00F1, 255, 71, "ff"},
      {0x00E2, 5, 71, "1"},
      {0x00F3, 70000, 71, "1170"},  // modulo 65536
      {0x0032, 1e300, 71, "      "},  // a huge value is blanked
  };
  for (const Case& c : cases) {
    // The unit is set before each call because the W8 forms and the 0x20 flag add a decimal in
    // inch.
    SetUnit(c.unit);
    char out[32];
    scr_FormatValue(out, c.format, c.value);
    EXPECT_STREQ(out, c.text) << std::hex << c.format << " " << c.value;
  }
}

TEST_F(Formatter, AlignmentShiftCountsToTheLastCharacterOrThePoint) {
  char out[32];
  // " 12.5 " has six characters, so plain alignment gives 5. With 0x10, counting stops at the
  // point at index 3, giving 2. Without 0x80, the shift is 0.
  EXPECT_EQ(scr_FormatValue(out, 0x9032, 12.5), 2);
  EXPECT_EQ(scr_FormatValue(out, 0x8032, 12.5), 5);
  EXPECT_EQ(scr_FormatValue(out, 0x0032, 12.5), 0);
}

}  // namespace
