// Golden traces: each NC block of the test dialect and the exact block record
// lists it queues (hex), or the error record it must carry.
#include <gtest/gtest.h>

#include "control/nc/block_record.h"
#include "control/nc/language.h"
#include "control/nc/translator.h"
#include "control/nc/tests/nc_fixture.h"

namespace {

using nc_test::Translate;

struct Golden {
  const char* block;
  std::vector<std::string> lists;
};

const Golden kGolden[] = {
    {"N10", {}},
    {"N10 G1 X10 Y-5.5 F100",
     {"04 C8 01 00 0A D5 0A 00 00 00 00 00 00 00 04 CC 01 01 07 CE 5E 10 27 00 00 "
      "06 00 A0 86 01 00 06 01 28 29 FF FF 02 FF"}},
    {"G91 X5 Y5",
     {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 04 CC 01 5B 06 00 50 C3 00 00 06 01 50 C3 00 00 02 FF"}},
    {"M3 S1000",
     {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 09 CD 01 FF 10 27 00 00 00 05 CB 01 03 00 02 FF"}},
    {"T5 D3", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 0A D0 05 00 00 41 03 00 03 00 02 FF"}},
    {"G0", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 02 FF"}},  // already active: not listed
    // Errors: the record carries the number and the word's column; the list is
    // completed with what was read before.
    {"N123456 G1", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 70 00 00 00 00 02 FF"}},
    {"G1 X1 X2",
     {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 83 00 06 00 00 04 CC 01 01 06 00 10 27 00 00 02 FF"}},
    {"G5 X1", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 81 00 00 00 00 02 FF"}},
    {"M1 M3 M5 M30",
     {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 71 00 09 00 00 09 CB 03 01 00 03 00 05 00 02 FF"}},
    {"H40000", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 75 00 00 00 00 02 FF"}},
    {"Q5", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 6E 00 00 00 00 02 FF"}},
    {"S100 S200",
     {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 7A 00 05 00 00 09 CD 01 FF E8 03 00 00 00 02 FF"}},
    {"X999999", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 6E 00 00 00 00 02 FF"}},
    {"F100000000", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 6E 00 00 00 00 02 FF"}},
    {"F60000", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 07 D4 7E 00 00 00 00 02 FF"}},
    {"G17 G18", {"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 04 CC 01 12 06 D3 02 00 01 FF 02 FF"}},
};

TEST(Translator, GoldenLists) {
  for (const Golden& g : kGolden) {
    nc_test::InstallDialect();
    EXPECT_EQ(Translate(g.block), g.lists) << g.block;
  }
}

TEST(Translator, ErrorStopsFurtherBlocks) {
  nc_test::InstallDialect();
  EXPECT_EQ(Translate("G5").size(), 1u);
  char text[] = "X1";
  EXPECT_EQ(nc_TranslateBlock(text), 0);  // nothing more until the next start
  EXPECT_TRUE(nc_test::DrainLists().empty());
}

TEST(Translator, EndListCarriesThePendingError) {
  nc_test::InstallDialect();
  nc_test::Ch().translator.pendingError = 100;
  EXPECT_EQ(nc_TranslateBlock(nullptr), 0);
  EXPECT_EQ(nc_test::DrainLists(),
            std::vector<std::string>{"04 C8 01 00 06 D5 00 00 00 00 07 D4 64 00 FF FF 00 02 FF"});
}

TEST(Translator, QueueFullMeansOfferAgain) {
  nc_test::InstallDialect();
  char text[] = "X1";
  for (int i = 0; i < 5; ++i) {
    char copy[] = "X1";
    EXPECT_EQ(nc_TranslateBlock(copy), 1);
  }
  EXPECT_EQ(nc_TranslateBlock(text), 0);
}

TEST(Translator, StateCarriesOverBlocks) {
  nc_test::InstallDialect();
  Translate("G1 X10 F100");
  // Same feed and an unchanged motion code are not listed again.
  EXPECT_EQ(Translate("G1 F100 X20"),
            std::vector<std::string>{"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 06 00 40 0D 03 00 02 FF"});
  EXPECT_EQ(Translate("G91 X-5")[0].substr(54), "06 00 F0 49 02 00 02 FF");  // 200000 - 50000
}

TEST(Language, WordLookupAndNumbers) {
  nc_test::InstallDialect();
  ChannelRecord& ch = nc_test::Ch();
  struct Case {
    const char* word;
    bool active;
    u8 code;
  };
  const Case cases[] = {{"X5", false, 0}, {"X5", true, 0}, {"9X", false, 255}, {"Q1", false, 255},
                        {"g1", false, 14}, {"N10", false, 43}};
  for (const Case& c : cases) {
    const char* value = nullptr;
    u8 code = nc_LookupWord(c.word, nullptr, &value, c.active ? ch.activeG : nullptr,
                            c.active ? ch.activeG2 : nullptr, 0);
    EXPECT_EQ(code, c.code) << c.word;
  }
  u8 g[kGroupCount];
  std::memcpy(g, ch.activeG, sizeof g);
  g[2] = 91;
  const char* value = nullptr;
  EXPECT_EQ(nc_LookupWord("X5", nullptr, &value, g, ch.activeG2, 0), 4);
  EXPECT_STREQ(value, "5");

  // A chain that loops on itself ends as "not allowed", it never hangs.
  plat::PutU16(ch.md.BPtr(kmsd::B_decisionTable + 3 * 10 + 1), 110);
  ch.md.SetB(kmsd::B_decisionTable + 3 * 10, 255);
  ch.md.SetW(kmsd::W_letterWords + ('Q' - 'A'), 110);
  EXPECT_EQ(nc_ReadWord("Q1", &value, 0), 255);

  char text[12];
  ASSERT_TRUE(nc_GetWordText(text, 4, 0));
  EXPECT_STREQ(text, "X");
  EXPECT_FALSE(nc_GetWordText(text, 88, 0));
  EXPECT_EQ(nc_GetCodeGroup(91, 0), 91);
  EXPECT_EQ(nc_GetCodeGroup(150, 0), 255);
  EXPECT_EQ(nc_ToCodeByte(100), 255);

  EXPECT_TRUE(nc_IsSignedDecimal("-5.5"));
  EXPECT_TRUE(nc_IsSignedDecimal(""));
  EXPECT_FALSE(nc_IsSignedDecimal("5.5.5"));
  EXPECT_FALSE(nc_IsDigits("1a"));
  EXPECT_DOUBLE_EQ(nc_ParseNumber("-12.25"), -12.25);
}

TEST(Language, NormalisingModalCodes) {
  nc_test::InstallDialect();
  u8 g[kGroupCount];
  std::memset(g, 255, sizeof g);
  g[0] = 33;  // not allowed: back to the group's default
  g[6] = 28;  // a group that lasts one block is cleared even for an allowed code
  g[2] = 91;
  nc_NormaliseModalCodes(g, nullptr, 0);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[6], 255);
  EXPECT_EQ(g[2], 91);
}

TEST(BlockRecords, BuilderAndWalker) {
  BlockListBuilder b;
  brec_Clear(b);
  brec_AppendI32(b, BREC_AXIS + 1, -2);
  brec_AppendEvent(b, EVT_STOP);
  brec_AppendEnd(b);
  EXPECT_EQ(nc_test::Hex(b.bytes, b.length), "06 01 FE FF FF FF 03 C8 08 02 FF");
  EXPECT_EQ(brec_ListLength(b.bytes), b.length);
  EXPECT_NE(brec_Find(b.bytes, BREC_EVENT), nullptr);
  EXPECT_EQ(brec_Find(b.bytes, BREC_DWELL), nullptr);
  EXPECT_EQ(brec_FixedLength(BREC_TOOL), 10);
  EXPECT_EQ(brec_FixedLength(BREC_SCALE_FACTOR + 3), 6);
  EXPECT_EQ(brec_FixedLength(BREC_CONTOUR), 0);

  // A damaged length byte ends the walk instead of looping.
  const u8 damaged[] = {0, 7, 1, 2};
  EXPECT_EQ(brec_ListLength(damaged), 2u);

  // The builder never writes past the list limit.
  brec_Clear(b);
  while (!b.overflow) brec_AppendI32(b, BREC_AXIS, 1);
  EXPECT_LE(b.length + 2, kBlockListMax);
}

}  // namespace
