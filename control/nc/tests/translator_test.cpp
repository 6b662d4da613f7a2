// Golden traces: each NC block of the test dialect and the exact block record
// lists it queues (hex), or the error record it must carry.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "control/nc/block_record.h"
#include "control/nc/language.h"
#include "control/nc/pipeline.h"
#include "control/nc/translator.h"
#include "control/nc/tests/nc_fixture.h"

namespace {

using nc_test::Translate;

// One NC block and the exact hex lists it must queue; an empty vector means nothing at all may be
// queued.
struct Golden {
  const char* block;
  std::vector<std::string> lists;
};

// Entries do not depend on each other, because every entry starts from a newly installed dialect.
// "N10" alone queues nothing: only the number is read and no record is added, so the list holds
// just its reserved header.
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
    // Reinstalled before each block, so each golden starts from the dialect's initial modal state
    // and not from what the previous entry left.
    nc_test::InstallDialect();
    EXPECT_EQ(Translate(g.block), g.lists) << g.block;
  }
}

// After an error the translator refuses new blocks until the program is started again.
TEST(Translator, ErrorStopsFurtherBlocks) {
  nc_test::InstallDialect();
  // "G5" fails as in the golden above, and its one list carries the error record.
  EXPECT_EQ(Translate("G5").size(), 1u);
  char text[] = "X1";
  // With the error flag set the call returns 0 and nothing further is queued.
  EXPECT_EQ(nc_TranslateBlock(text), 0);  // nothing more until the next start
  EXPECT_TRUE(nc_test::DrainLists().empty());
}

// A null text asks for the end list; a pending error set beforehand is listed in it without a word
// column.
TEST(Translator, EndListCarriesThePendingError) {
  nc_test::InstallDialect();
  nc_test::Ch().translator.pendingError = 100;
  EXPECT_EQ(nc_TranslateBlock(nullptr), 0);
  EXPECT_EQ(nc_test::DrainLists(),
            std::vector<std::string>{"04 C8 01 00 06 D5 00 00 00 00 07 D4 64 00 FF FF 00 02 FF"});
}

// Five blocks fit into the next queue here; the sixth offer is refused with 0 and must be offered
// again later.
TEST(Translator, QueueFullMeansOfferAgain) {
  nc_test::InstallDialect();
  char text[] = "X1";
  // Each call gets its own writable array, because nc_TranslateBlock takes a non-const text.
  for (int i = 0; i < 5; ++i) {
    char copy[] = "X1";
    EXPECT_EQ(nc_TranslateBlock(copy), 1);
  }
  EXPECT_EQ(nc_TranslateBlock(text), 0);
}

TEST(Translator, StateCarriesOverBlocks) {
  nc_test::InstallDialect();
  // Sets G1, feed 100 and X10, so the next block has nothing new to list but its X.
  Translate("G1 X10 F100");
  // Same feed and an unchanged motion code are not listed again.
  EXPECT_EQ(Translate("G1 F100 X20"),
            std::vector<std::string>{"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 06 00 40 0D 03 00 02 FF"});
  // The incremental X-5 is added to the end point left by X20, not to zero.
  EXPECT_EQ(Translate("G91 X-5")[0].substr(54), "06 00 F0 49 02 00 02 FF");  // 200000 - 50000
}

// Program flow words and the split T and P numbers; dwell words are letters
// U (seconds), V (milliseconds) and W (tenths of a second) here.
TEST(Translator, FlowToolAndDwellWords) {
  // optionByte selects the dialect option byte that receives option; runFlags replaces the
  // channel's run flags for that case.
  struct Case {
    const char* name;
    u8 optionByte, option;
    u16 runFlags;
    const char* block;
    std::vector<std::string> lists;
  };
  // The leading records every list of this test starts with: the header and the block-number
  // record with number 0.
  const std::string head = "04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 ";
  const Case cases[] = {
      {"M17 on the main level ends the program as M30", 3, 0, 0, "M17", {head + "05 CB 01 1E 00 02 FF"}},
      {"M99 the same", 3, 0, 0, "M99", {head + "05 CB 01 1E 00 02 FF"}},
      {"or rewinds it when the dialect says so", 3, 0x80, 0, "M17", {head + "05 CB 01 11 00 02 FF"}},
      {"and is passed over in an MDI run", 3, 0, 0x800, "M17", {head + "02 FF"}},
      {"T0505 is tool 5 with offset 5", 0, 2, 0, "T0505", {head + "0A D0 05 00 00 41 05 00 05 00 02 FF"}},
      {"T05 only the offset", 0, 2, 0, "T05", {head + "0A D0 FF FF FF 41 05 00 05 00 02 FF"}},
      {"with bit 7 the offset leads", 0, 0x82, 0, "T0507", {head + "0A D0 07 00 00 41 05 00 05 00 02 FF"}},
      {"a dwell in seconds", 0, 0, 0, "U2", {head + "07 D1 58 D0 07 00 00 02 FF"}},
      {"the longest dwell", 0, 0, 0, "W20000", {head + "07 D1 58 80 84 1E 00 02 FF"}},
      {"one tenth longer", 0, 0, 0, "W20001", {head + "07 D4 86 00 00 00 00 02 FF"}},
      {"one millisecond longer", 0, 0, 0, "U2000.001", {head + "07 D4 86 00 00 00 00 02 FF"}},
      {"milliseconds are whole", 0, 0, 0, "V1.5", {head + "07 D4 6E 00 00 00 00 02 FF"}},
      {"a second dwell word", 0, 0, 0, "U1 V2", {head + "07 D4 85 00 03 00 00 07 D1 58 E8 03 00 00 02 FF"}},
      {"the largest H value", 0, 0, 0, "H32767", {head + "05 CF FF 7F 00 02 FF"}},
      {"one more", 0, 0, 0, "H32768", {head + "07 D4 75 00 00 00 00 02 FF"}},
  };
  // Each case reinstalls the dialect first, so the letter words, the option byte and the run flags
  // below apply to that case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nc_test::InstallDialect();
    ChannelRecord& ch = nc_test::Ch();
    // Maps U, V and W to word codes 48, 49 and 71 so that they act as dwell words.
    for (auto [letter, code] : {std::pair<char, u16>{'U', 48}, {'V', 49}, {'W', 71}})
      ch.md.SetW(kmsd::W_letterWords + (letter - 'A'), code);
    // Option byte 3 decides how M17 and M99 end the main level (bit 0x80 rewinds); option byte 0
    // splits the T number (low nibble: digits of the offset, bit 0x80: the offset leads).
    ch.md.SetB(kmsd::B_dialectOptions + c.optionByte, c.option);
    ch.runFlags = c.runFlags;
    EXPECT_EQ(Translate(c.block), c.lists) << c.block;
  }
  // M30 on a fresh dialect must leave the program-end mark in the reader flags.
  nc_test::InstallDialect();
  Translate("M30");
  EXPECT_TRUE(nc_test::Ch().reader.readerFlags & 0x10) << "program end reached";
}

TEST(Translator, CallAndJumpWordsSetTheReadersRequest) {
  struct Case {
    u8 split;
    const char* block;
    const char* name;
    u16 repeat;
  };
  // Split 0x02 cuts off the last two digits: "P1203" calls "12" three times. With bit 0x80 (0x82)
  // the parts swap. "P3" is no longer than two digits, so it stays whole with one repeat. Split 0
  // cuts nothing off, and split 0x01 keeps one digit.
  const Case cases[] = {{0x02, "P1203", "12", 3}, {0x02, "P3", "3", 1}, {0x82, "P1203", "03", 12}, {0x00, "P1203", "1203", 1},
                        {0x01, "P123", "12", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " split " + std::to_string(c.split));
    nc_test::InstallDialect();
    // Option byte 1 is the split that CallWord reads.
    nc_test::Ch().md.SetB(kmsd::B_dialectOptions + 1, c.split);
    Translate(c.block);
    EXPECT_STREQ(nc_test::Ch().reader.callName, c.name);
    EXPECT_EQ(nc_test::Ch().reader.callRepeatCount, c.repeat);
  }
  nc_test::InstallDialect();
  Translate("T5");
  // A second T5 finds tool 5 already active, so only the leading records and the end are listed.
  EXPECT_EQ(Translate("T5"), std::vector<std::string>{"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 02 FF"})
      << "an unchanged tool is not listed again";
  nc_test::InstallDialect();
  // E is the jump word here: its number becomes level 0's target block number.
  Translate("E40");
  EXPECT_EQ(nc_test::Ch().readerStack.levels[0].blockNumber, 40);
}

TEST(Translator, ReferenceReturnQueuesASecondList) {
  nc_test::InstallDialect();
  // Reference position 1234 on axis 0; G28 must then queue a second list that moves X there.
  nc_test::Ch().sd.setReferencePosition(0, 1234);
  EXPECT_EQ(Translate("G28 X5"),
            (std::vector<std::string>{
                "04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 04 CC 01 1C 06 00 50 C3 00 00 02 FF",
                "04 C8 01 00 03 C8 0B 04 CC 01 1C 06 00 D2 04 00 00 02 FF"}));
  // The next block starts from the reference position.
  EXPECT_EQ(Translate("G91 X1")[0].substr(54), "06 00 E2 2B 00 00 02 FF");
}

// Golden lists that need more of the dialect or a block before them.
TEST(Translator, GoldenListsInContext) {
  // setUp adjusts the installed dialect; before is an optional block translated first, whose lists
  // are not checked.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* before;
    const char* block;
    std::vector<std::string> lists;
  };
  // letter maps a letter to a word code; signEntry writes bytes into the axis sign entries from
  // the first byte on.
  auto letter = [](char c, u16 code) { nc_test::Ch().md.SetW(kmsd::W_letterWords + (c - 'A'), code); };
  // The entry {0x80|3, 2, 255, 0, 1} reads: bit 0x80 marks an M code, here M3; while M3 is active
  // axis 2 gets sign -1 and axis 0 gets sign +1.
  auto signEntry = [](std::initializer_list<u8> e) {
    u32 i = 0;
    for (u8 b : e) nc_test::Ch().md.SetB(kmsd::B_axisSignEntries + i++, b);
  };
  const std::string head = "04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 ";
  const Case cases[] = {
      {"a speed limit after the S word takes the first entry", [&] { letter('B', 21); }, nullptr, "S1000 B2000",
       {head + "0F CD 02 5C 20 4E 00 00 00 FF 10 27 00 00 00 02 FF"}},
      {"a speed limit before the S word", [&] { letter('B', 21); }, nullptr, "B2000 S1000",
       {head + "07 D4 7A 00 06 00 00 09 CD 01 5C 20 4E 00 00 00 02 FF"}},
      {"unchanged speed and limit are not sent", [&] { letter('B', 21); }, "S1000 B2000", "S1000 B2000",
       {head + "02 FF"}},
      {"an active code's entry sets the axis signs", [&] { signEntry({0x80 | 3, 2, 255, 0, 1}); }, nullptr, "M3 X1",
       {head + "05 CB 01 03 00 06 D2 01 FF FF FF 06 00 10 27 00 00 02 FF"}},
      {"G17 after G18 sets the plane again", [] {}, "G18", "G17", {head + "04 CC 01 11 06 D3 00 01 02 FF 02 FF"}},
      {"G90 keeps the polar angle in force", [&] { letter('A', 28), letter('B', 33); }, "G91 B30 A10", "G90 A20",
       {head + "04 CC 01 5A 06 00 95 A4 02 00 06 01 9F 86 01 00 02 FF"}},
      {"a rounding radius goes to the contour stage", [] {}, nullptr, "G1 X10 R2",
       {head + "04 CC 01 01 06 00 A0 86 01 00 08 DA 01 08 20 4E 00 00 02 FF"}},
      {"a line with both coordinates keeps its angle item", [&] { letter('A', 52); }, nullptr, "G1 X10 Y5 R2 A30",
       {head + "04 CC 01 01 06 00 A0 86 01 00 06 01 50 C3 00 00 0D DA 02 08 20 4E 00 00 09 30 75 00 00 02 FF"}},
      {"a change of the feed type starts a feed record", [] {}, nullptr, "G95", {head + "04 CC 01 5F 07 CE 5F 00 00 00 00 02 FF"}},
      {"G50 cancels scaling on every axis",
       [] {
         // Makes G50 a known code: number 50 maps to index 50, index 50 lies in group 8, and bit
         // 50 of the allowed set (byte 6, bit 2) is set.
         ChannelMachineData& md = nc_test::Ch().md;
         md.SetB(kmsd::B_gIndexOfNumber + 50, 50);
         md.SetB(kmsd::B_groupOfG + 50, 8);
         md.BPtr(kmsd::B_allowedG)[50 / 8] |= 1u << (50 % 8);
       },
       nullptr, "G50",
       {head + "04 CC 01 32 06 3C A0 86 01 00 06 3D A0 86 01 00 06 3E A0 86 01 00 06 3F A0 86 01 00 "
               "06 32 00 00 00 00 06 33 00 00 00 00 06 34 00 00 00 00 06 35 00 00 00 00 02 FF"}},
      {"a tool length taking the work position beyond the range is error 110",
       [] {
         nc_test::Ch().md.SetB(kmsd::B_dialectOptions + 0, 0x10);  // lengths on X and Z
         // Tool 1 gets a length of 999999990, which the T1 D1 block must apply on top of X at
         // -214700.
         nc_test::Ch().sd.setToolTable(1, 1, 999999990);
       },
       "G0 X-214700", "T1 D1", {head + "07 D4 6E 00 00 00 00 0A D0 01 00 00 41 01 00 01 00 02 FF"}},
      {"an offset taking the start point beyond the range: the first block is error 110",
       [] {
         // Puts the target near the lower end and the offset near INT32_MAX, then reinitialises
         // the channel interpreter with these values in place.
         nc_test::Ch().targetPosition[0] = -100;
         nc_test::Ch().positionOffset[0] = INT32_MAX - 10;
         nc_InitChannelInterpreter();
       },
       nullptr, "G91 X1", {head + "07 D4 6E 00 00 00 00 02 FF"}},
  };
  // Each case installs the dialect, applies its setUp, translates the optional block before it,
  // and only then checks the lists of its own block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nc_test::InstallDialect();
    c.setUp();
    if (c.before) Translate(c.before);
    EXPECT_EQ(Translate(c.block), c.lists) << c.block;
  }
}

TEST(Translator, RepeatCountIsListedOnce) {
  nc_test::InstallDialect();
  // Sets the reader flag that makes the next list carry the repeat count of level 0 (7). The
  // translator clears the flag once it is listed, so the X2 list has no count record.
  nc_test::Ch().reader.readerFlags |= 0x0400;
  nc_test::Ch().readerStack.levels[0].repeatCount = 7;
  EXPECT_EQ(Translate("X1"), std::vector<std::string>{"04 C8 01 00 05 C8 04 07 00 0A D5 00 00 00 00 00 00 00 00 "
                                                      "06 00 10 27 00 00 02 FF"});
  EXPECT_EQ(Translate("X2"),
            std::vector<std::string>{"04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 06 00 20 4E 00 00 02 FF"});
}

// An increment that would carry an offset past the i32 range stops the
// block with 192 and leaves the offset as it was.
TEST(Translator, OffsetIncrementsPastTheValueRangeStopTheBlock) {
  // before and after are the stored Z offset of slot 1; refused says whether the list must carry
  // the error record with number 192.
  struct Case {
    i32 before;
    const char* block;  // axis Z of the first programmed slot
    bool refused;
    i32 after;
  } cases[] = {
      {2000000000, "@d44 K1 K3 K200000", true, 2000000000},
      {-2000000000, "@d44 K1 K3 K-200000", true, -2000000000},
      {2147473647, "@d44 K1 K3 K1", false, 2147483647},
      {2147473647, "@d44 K1 K3 K1.0001", true, 2147473647},
      {2000000000, "@d44 K1 K3 K-200000", false, 0},
      {2000000000, "@d43 K1 K3 K200000", false, 2000000000},
  };
  // K1 counts 10000 internal units here. 2147473647 + 10000 is exactly INT32_MAX and is accepted;
  // K1.0001 adds 10001 and is refused. 2000000000 + 2000000000 is also refused, while adding
  // -2000000000 gives 0. The @d43 case must leave the offset as it was without any error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    nc_test::InstallDialect();
    nc_test::Ch().md.BPtr(kmsd::B_offsetSlots)[3 * 1 + 1] = 0x18;  // slot 1: listed and programmed
    // Slot 1, axis index 2 (Z): the value that AddParameterItems adds to or overwrites.
    i32& offset = nc_test::Ch().translator.offsetValues[1][2];
    offset = c.before;
    std::vector<std::string> lists = Translate(c.block);
    // Even a refused block queues exactly one list.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].find("07 D4 C0 00 00 00") != std::string::npos, c.refused) << lists[0];
    EXPECT_EQ(offset, c.after);
  }
}

TEST(Language, WordLookupAndNumbers) {
  nc_test::InstallDialect();
  ChannelRecord& ch = nc_test::Ch();
  struct Case {
    const char* word;
    bool active;
    u8 code;
  };
  // "9X" does not start with a letter and Q has no word in this dialect, so both give 255;
  // lower-case g is read like G (14); N gives the block-number code 43.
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
  // With group 2 holding 91, X is looked up as the incremental axis word (4) and its value text
  // starts after the letter.
  EXPECT_EQ(nc_LookupWord("X5", nullptr, &value, g, ch.activeG2, 0), 4);
  EXPECT_STREQ(value, "5");

  // A chain that loops on itself ends as "not allowed", it never hangs.
  plat::PutU16(ch.md.BPtr(kmsd::B_decisionTable + 3 * 10 + 1), 110);
  // Builds the looping chain: Q is mapped to code 110, and the decision-table entry at 10 (three
  // bytes each) is given the values that lead the chain back to itself.
  ch.md.SetB(kmsd::B_decisionTable + 3 * 10, 255);
  ch.md.SetW(kmsd::W_letterWords + ('Q' - 'A'), 110);
  EXPECT_EQ(nc_ReadWord("Q1", &value, 0), 255);

  char text[12];
  ASSERT_TRUE(nc_GetWordText(text, 4, 0));
  EXPECT_STREQ(text, "X");
  // Word code 88 has no text, so false is returned.
  EXPECT_FALSE(nc_GetWordText(text, 88, 0));
  EXPECT_EQ(nc_GetCodeGroup(91, 0), 91);
  // Number 150 has no G code, so 255; M number 100 has no code byte either.
  EXPECT_EQ(nc_GetCodeGroup(150, 0), 255);
  EXPECT_EQ(nc_ToCodeByte(100), 255);

  EXPECT_TRUE(nc_IsSignedDecimal("-5.5"));
  // An empty text counts as a signed decimal.
  EXPECT_TRUE(nc_IsSignedDecimal(""));
  EXPECT_FALSE(nc_IsSignedDecimal("5.5.5"));
  EXPECT_FALSE(nc_IsDigits("1a"));
  EXPECT_DOUBLE_EQ(nc_ParseNumber("-12.25"), -12.25);
}

// Multi-letter words are found in table order whatever the table held at the
// last lookup: machine data loaded later, or changed in place, count at once.
TEST(Language, MultiLetterWordsFollowTheTable) {
  nc_test::InstallDialect();
  ChannelMachineData& md = nc_test::Ch().md;
  // An entry is a u16 code, a flag byte and the name from byte 3 on, zero-padded; code 0xFFFF
  // marks the end of the table.
  auto put = [&md](u32 entry, u16 code, u8 flags, const char* name) {
    u8* e = md.BPtr(kmsd::B_multiLetterWords + kmsd::kMultiWordSize * entry);
    std::memset(e, 0, kmsd::kMultiWordSize);
    plat::PutU16(e, code);
    e[2] = flags;
    std::memcpy(e + 3, name, std::strlen(name));
  };
  auto look = [](const char* word, i32* index = nullptr) {
    const char* value = nullptr;
    return nc_LookupWord(word, index, &value, nullptr, nullptr, 0);
  };
  md.SetW(kmsd::W_letterWords + ('Q' - 'A'), 99);
  md.SetW(kmsd::W_letterWords + ('P' - 'A'), 99);
  put(0, 30, 0, "QA=");
  put(1, 31, 0, "Q");
  put(2, 0xFFFF, 0, "");
  // "QA=1" matches entry 0 before the plain Q of entry 1, because the entries are tried in table
  // order.
  EXPECT_EQ(look("QA=1"), 30);
  EXPECT_EQ(look("Q1"), 31);
  EXPECT_EQ(look("P1"), 255);

  // The same table changed in place: new names, a longer table, and a
  // numbered entry whose digit run comes first, so it may follow any letter.
  put(0, 32, 0, "QB=");
  put(2, 33, 0x01, "XXP");
  put(3, 0xFFFF, 0, "");
  // With entry 0 renamed to "QB=", "QA=1" falls through to the plain Q entry (31).
  EXPECT_EQ(look("QA=1"), 31);  // now the plain Q
  EXPECT_EQ(look("QB=1"), 32);
  i32 index = -1;
  // Flag 0x01 on "XXP" puts the digit run first, so "P1" matches it as the first entry of the
  // table found by the lookup.
  EXPECT_EQ(look("P1", &index), 33);
  EXPECT_EQ(index, 0);
  // An entry behind the end mark is never read.
  put(2, 0xFFFF, 0, "");
  put(3, 34, 0, "P");
  // The end mark in entry 2 hides entry 3, so "P" is not found.
  EXPECT_EQ(look("P1"), 255);
}

// Values are read to the double nearest their decimal text, short or long:
// the same bits as the general parser for every text a program can hold.
TEST(Language, NumbersAreTheNearestDouble) {
  std::mt19937 random(48);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const int length = 1 + static_cast<int>(random() % 30);
    // Point index -1 or length puts no point in the text; 0 gives a leading point, and every other
    // value puts a point between two digits.
    const int point = static_cast<int>(random() % (length + 2)) - 1;  // -1: none
    for (int k = 0; k < length; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const std::string digits = text[0] == '-' ? text.substr(1) : text;
    double expected = 0;
    // The expected value is parsed without its sign and negated afterwards; comparing the bit
    // patterns makes -0.0 and 0.0 different.
    std::from_chars(digits.data(), digits.data() + digits.size(), expected, std::chars_format::fixed);
    if (text[0] == '-') expected = -expected;
    EXPECT_EQ(std::bit_cast<u64>(nc_ParseNumber(text.c_str())), std::bit_cast<u64>(expected)) << text;
  }
  // Texts where rounding is hard: 0.1, 2^53+1 (halfway between two doubles), a long fraction, a
  // tiny value with a leading point, and a trailing point.
  for (const char* text : {"0.1", "9007199254740993", "123456789012345.6", ".0000000000000000000001", "5."})
    EXPECT_EQ(nc_ParseNumber(text), std::strtod(text, nullptr)) << text;
}

TEST(Language, NormalisingModalCodes) {
  nc_test::InstallDialect();
  u8 g[kGroupCount];
  std::memset(g, 255, sizeof g);
  g[0] = 33;  // not allowed: back to the group's default
  g[6] = 28;  // a group that lasts one block is cleared even for an allowed code
  g[2] = 91;
  // G91 in group 2 is allowed and stays in force.
  nc_NormaliseModalCodes(g, nullptr, 0);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[6], 255);
  EXPECT_EQ(g[2], 91);
}

TEST(BlockRecords, BuilderAndWalker) {
  BlockListBuilder b;
  brec_Clear(b);
  // -2 in the record of axis 1, then a stop event and the end record.
  brec_AppendI32(b, BREC_AXIS + 1, -2);
  brec_AppendEvent(b, EVT_STOP);
  brec_AppendEnd(b);
  // Each record starts with its length, counting the length byte itself; the i32 value is written
  // little-endian.
  EXPECT_EQ(nc_test::Hex(b.bytes, b.length), "06 01 FE FF FF FF 03 C8 08 02 FF");
  EXPECT_EQ(brec_ListLength(b.bytes), b.length);
  EXPECT_NE(brec_Find(b.bytes, BREC_EVENT), nullptr);
  EXPECT_EQ(brec_Find(b.bytes, BREC_DWELL), nullptr);
  // Tool records always have 10 bytes and scale-factor records 6; contour records have no fixed
  // length (0).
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
