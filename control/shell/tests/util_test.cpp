// Tests of the unit conversions and string helpers, including
// the mends: capacity-checked string edits, rounding half away from zero.
#include "control/shell/util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "control/shell/channel_data.h"

namespace {

// These are the codes the conversions compare modeCode and unitCode with; the traces print them
// after "G".
constexpr int METRIC = 71;
constexpr int INCH = 70;
constexpr int PER_MIN = 94;
constexpr int PER_REV = 95;
constexpr int CSS = 96;
constexpr int SPEED = 97;

// chn_ResetForTests gives channel 0 a record whose machine data the helpers write. TearDown frees
// the channel records again.
class UtilTest : public ::testing::Test {
 protected:
  void SetUp() override { chn_ResetForTests(); }
  void TearDown() override { app_FreeChannelRecords(); }
  // Sets the unit flags word of channel 0, the channel most conversions below are asked about.
  static void SetUnitFlags(u16 flags) { g_channelTable[0]->md.SetW(kmsd::W_unitFlags, flags); }
  // These are the program letter and file-name prefix letter that util_CheckFileName accepts at
  // the start of a program name.
  static void SetLetters(u8 address, u8 prefix) {
    g_channelTable[0]->md.SetB(kmsd::B_progLetter, address);
    g_channelTable[0]->md.SetB(kmsd::B_progFilePrefix, prefix);
  }
};

// ---------------------------------------------------------------------------
// Feeds and spindle values

struct FromRow {
  int modeCode;  // 94 / other for feeds, 96 / other for spindle values
  int unitCode;
  u16 flags;
  i32 internal;
  f64 expected;
};

// The divisor is picked from the unit flags by mode and unit, and the lower bit wins when two
// apply. Per minute, metric 0x0001 divides by 100 (12345 gives 123.45); inch 0x0002 divides by
// 2540 and 0x0004 by 25.4 (254 gives 10.0). Per revolution, metric 0x0020 divides by 1000 and
// 0x0040 by 1; inch 0x0080 divides by 25400 and 0x0100 by 2.54 (254 gives 100.0). No matching bit
// gives 0.
TEST_F(UtilTest, FeedFromInternal) {
  const FromRow rows[] = {
      {PER_MIN, METRIC, 0x0002, 12345, 0.0},  // only the inch bit: metric yields 0
      {PER_MIN, METRIC, 0x0001, 12345, 123.45},
      {PER_MIN, INCH, 0x0001, 12345, 0.0},
      {PER_MIN, INCH, 0x0002, 2540, 1.0},
      {PER_MIN, INCH, 0x0006, 2540, 1.0},     // 0x0002 tested first
      {PER_MIN, INCH, 0x0004, 254, 10.0},
      {PER_REV, METRIC, 0x0020, 1500, 1.5},
      {PER_REV, METRIC, 0x0060, 1500, 1.5},   // 0x0020 tested first
      {PER_REV, METRIC, 0x0040, 1500, 1500.0},
      {PER_REV, METRIC, 0x0001, 1500, 0.0},
      {PER_REV, INCH, 0x0080, 25400, 1.0},
      {PER_REV, INCH, 0x0180, 25400, 1.0},    // 0x0080 tested first
      {PER_REV, INCH, 0x0100, 254, 100.0},
      {PER_REV, INCH, 0x0020, 254, 0.0},
      {0, METRIC, 0x0020, -3000, -3.0},       // any code but 94 is per revolution
      {PER_MIN, METRIC, 0xFFFF, -250, -2.5},
  };
  for (const FromRow& r : rows) {
    // The trace names the row in any failure, since the EXPECT alone would not say which row of
    // the loop failed.
    SCOPED_TRACE(testing::Message() << "G" << r.modeCode << " G" << r.unitCode << " flags 0x" << std::hex
                                    << r.flags << std::dec << " value " << r.internal);
    SetUnitFlags(r.flags);
    EXPECT_DOUBLE_EQ(util_FeedFromInternal(r.internal, r.modeCode, r.unitCode, 0), r.expected);
  }
}

// For CSS in metric, 0x0400 divides by 50000/3, so 1000000 gives 60.0. For CSS in inch, 0x0800
// divides by 423.33 and 0x1000 by 5080. SPEED divides by 10 in either unit, but only when 0x8000
// is set; 0x7FFF, with every other bit set, gives 0.
TEST_F(UtilTest, SpeedFromInternal) {
  const FromRow rows[] = {
      {CSS, METRIC, 0x0400, 1000000, 60.0},
      {CSS, METRIC, 0x1800, 1000000, 0.0},
      {CSS, INCH, 0x0800, 12700, 12700 / 423.3333333333333},
      {CSS, INCH, 0x1800, 12700, 12700 / 423.3333333333333},  // 0x0800 tested first
      {CSS, INCH, 0x1000, 5080, 1.0},
      {CSS, INCH, 0x0400, 5080, 0.0},
      {SPEED, METRIC, 0x8000, 12345, 1234.5},
      {SPEED, INCH, 0x8000, 12345, 1234.5},
      {SPEED, METRIC, 0x7FFF, 12345, 0.0},
  };
  for (const FromRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "G" << r.modeCode << " G" << r.unitCode << " flags 0x" << std::hex
                                    << r.flags << std::dec << " value " << r.internal);
    SetUnitFlags(r.flags);
    EXPECT_DOUBLE_EQ(util_SpeedFromInternal(r.internal, r.modeCode, r.unitCode, 0), r.expected);
  }
}

struct ToRow {
  int modeCode;
  int unitCode;
  u16 flags;
  f64 value;
  i32 expected;
};

// The value is multiplied by the inverse factor and rounded half away from zero: 0.125 × 100 =
// 12.5 gives 13, and −12.5 gives −13. Inch 0x0004 gives 1.0 × 25.4 = 25.4, which rounds to 25.
// Results outside i32 saturate at its limits, and NaN gives 0.
TEST_F(UtilTest, FeedToInternalRoundsHalfAwayFromZero) {
  const ToRow rows[] = {
      {PER_MIN, METRIC, 0x0001, -1.25, -125},
      {PER_MIN, METRIC, 0x0001, 0.005, 1},   // a tie goes away from zero
      {PER_MIN, METRIC, 0x0001, -0.005, -1},
      {PER_MIN, METRIC, 0x0001, 0.125, 13},  // exact tie 12.5
      {PER_MIN, METRIC, 0x0001, -0.125, -13},
      {PER_MIN, METRIC, 0x0001, 0.004, 0},
      {PER_MIN, METRIC, 0x0002, 5.0, 0},     // no bit of the metric mode
      {PER_MIN, INCH, 0x0002, 1.0, 2540},
      {PER_MIN, INCH, 0x0004, 1.0, 25},      // 25.4 -> 25
      {PER_MIN, INCH, 0x0004, -1.0, -25},
      {PER_REV, METRIC, 0x0040, 2.5, 3},
      {PER_REV, METRIC, 0x0040, -2.5, -3},
      {PER_REV, METRIC, 0x0040, 0.49999999999999994, 0},  // "add 0.5, truncate" gives 1
      {PER_REV, METRIC, 0x0020, 0.0015, 2},
      {PER_REV, INCH, 0x0080, 0.01, 254},
      {PER_REV, INCH, 0x0100, 10.0, 25},     // 25.4 -> 25
      {PER_MIN, METRIC, 0x0001, 1e12, std::numeric_limits<i32>::max()},   // saturated
      {PER_MIN, METRIC, 0x0001, -1e12, std::numeric_limits<i32>::min()},
      {PER_MIN, METRIC, 0x0001, std::nan(""), 0},
  };
  for (const ToRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "G" << r.modeCode << " G" << r.unitCode << " flags 0x" << std::hex
                                    << r.flags << std::dec << " value " << r.value);
    SetUnitFlags(r.flags);
    EXPECT_EQ(util_FeedToInternal(r.value, r.modeCode, r.unitCode, 0), r.expected);
  }
}

// CSS metric gives 60.0 × 50000/3 = 1000000, and CSS inch 0x0800 gives 3.0 × 423.33 = 1270. Flags
// 0 give 0. SPEED multiplies by 10, and the ties ±2.5 round away from zero to ±3.
TEST_F(UtilTest, SpeedToInternal) {
  const ToRow rows[] = {
      {CSS, METRIC, 0x0400, 60.0, 1000000},
      {CSS, INCH, 0x1000, 1.0, 5080},
      {CSS, INCH, 0x0800, 3.0, 1270},
      {CSS, METRIC, 0x0000, 60.0, 0},
      {SPEED, METRIC, 0x8000, 1234.5, 12345},
      {SPEED, METRIC, 0x8000, 0.25, 3},      // 2.5 -> 3
      {SPEED, METRIC, 0x8000, -0.25, -3},
  };
  for (const ToRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "G" << r.modeCode << " G" << r.unitCode << " value " << r.value);
    SetUnitFlags(r.flags);
    EXPECT_EQ(util_SpeedToInternal(r.value, r.modeCode, r.unitCode, 0), r.expected);
  }
}

// Channel 1 has no record after the reset, so both directions give 0 even with every flag set on
// channel 0. Once the records are freed, channel 0 also reports flags 0 and converts to 0.
TEST_F(UtilTest, ConversionsWithoutAChannelRecordYieldZero) {
  SetUnitFlags(0xFFFF);
  EXPECT_EQ(util_FeedToInternal(1.0, PER_MIN, METRIC, 1), 0);  // no channel 1
  EXPECT_DOUBLE_EQ(util_FeedFromInternal(100, PER_MIN, METRIC, 1), 0.0);
  app_FreeChannelRecords();
  EXPECT_EQ(util_ChannelUnitFlags(0), 0);
  EXPECT_EQ(util_SpeedToInternal(1.0, SPEED, METRIC, 0), 0);
  EXPECT_DOUBLE_EQ(util_SpeedFromInternal(100, SPEED, METRIC, 0), 0.0);
}

// ---------------------------------------------------------------------------
// Lengths and thousandths

TEST_F(UtilTest, LengthFromInternal) {
  struct Row {
    i32 value;
    int unitCode;
    int diameter;
    f64 expected;
  };
  // 10000 internal units make one metric unit and 254000 one inch. A nonzero diameter doubles the
  // result, so 127000 in inch gives 1.0.
  const Row rows[] = {
      {254000, INCH, 0, 1.0},  {254000, INCH, 1, 2.0}, {10000, METRIC, 0, 1.0},
      {10000, METRIC, 1, 2.0}, {-5, METRIC, 0, -0.0005}, {127000, INCH, 1, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << " G" << r.unitCode << " dia " << r.diameter);
    EXPECT_DOUBLE_EQ(util_LengthFromInternal(r.value, r.unitCode, r.diameter), r.expected);
  }
}

// This is the reverse of the length conversion: multiply, halve for a diameter, then round half
// away from zero. 0.03125 × 10000 = 312.5 gives 313, and 0.0001 × 10000 / 2 = 0.5 gives 1. 1e6 ×
// 10000 exceeds i32 and saturates at its maximum.
TEST_F(UtilTest, LengthToInternal) {
  struct Row {
    f64 value;
    int unitCode;
    int diameter;
    i32 expected;
  };
  const Row rows[] = {
      {1.0, INCH, 0, 254000},       {1.0, INCH, 1, 127000},   {-0.1, INCH, 0, -25400},
      {1.0, METRIC, 0, 10000},      {1.0, METRIC, 1, 5000},   {-1.23456, METRIC, 0, -12346},
      {1.23454, METRIC, 0, 12345},  {0.03125, METRIC, 0, 313},  // exact tie 312.5
      {-0.03125, METRIC, 0, -313},  {0.0001, METRIC, 1, 1},     // 0.5 -> 1
      {1e6, METRIC, 0, std::numeric_limits<i32>::max()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << " G" << r.unitCode << " dia " << r.diameter);
    EXPECT_EQ(util_LengthToInternal(r.value, r.unitCode, r.diameter), r.expected);
  }
}

TEST_F(UtilTest, Thousandths) {
  struct Row {
    f64 value;
    i32 expected;
  };
  // Multiplies by 1000 and rounds half away from zero: 0.0625 gives 62.5 and becomes 63, and
  // 0.0004 gives 0.4 and becomes 0.
  const Row rows[] = {{1.5, 1500}, {0.0625, 63}, {-0.0625, -63}, {0.0004, 0}, {-2.0, -2000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(util_ToThousandths(r.value), r.expected);
  }
  EXPECT_DOUBLE_EQ(util_FromThousandths(1500), 1.5);
  EXPECT_DOUBLE_EQ(util_FromThousandths(-1), -0.001);
}

// ---------------------------------------------------------------------------
// Byte and string edits

TEST_F(UtilTest, CopyReversed) {
  const u8 src[] = {1, 2, 3, 4, 5};
  struct Row {
    size_t count;
    std::vector<u8> expected;  // the first count bytes, then the untouched filler
  };
  // The first count bytes of src land in dst in reverse order, and dst from index count on keeps
  // its 0xAA filler; count 0 writes nothing.
  const Row rows[] = {
      {5, {5, 4, 3, 2, 1, 0xAA}},
      {2, {2, 1, 0xAA, 0xAA, 0xAA, 0xAA}},
      {1, {1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {0, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    std::vector<u8> dst(6, 0xAA);
    util_CopyReversed(dst.data(), src, r.count);
    EXPECT_EQ(dst, r.expected);
  }
}

// A buffer with a guard area behind the capacity, to see that an edit never
// writes past it.
struct Guarded {
  // Holds capacity bytes followed by 8 '#' guard bytes.
  std::vector<char> bytes;
  size_t capacity;
  Guarded(const char* init, size_t cap) : bytes(cap + 8, '#'), capacity(cap) {
    // The copy is capped at the vector size, so an initial string longer than capacity lands in
    // the guard rather than past the vector.
    std::memcpy(bytes.data(), init, std::min(std::strlen(init) + 1, cap + 8));
  }
  char* data() { return bytes.data(); }
  // Returns true when no byte from capacity onward has changed.
  bool GuardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

TEST_F(UtilTest, DeleteChars) {
  struct Row {
    const char* initial;
    size_t capacity;
    size_t position;
    size_t count;
    bool ok;
    const char* expected;
  };
  // The delete succeeds only when position + count stays within the string length; otherwise the
  // string is left as it was. Position 6 with count 0, at the very end, is allowed, and a count of
  // size_t's maximum is refused. Capacity 7 holds exactly "ABCDEF" and its NUL.
  const Row rows[] = {
      {"ABCDEF", 16, 1, 2, true, "ADEF"},
      {"ABCDEF", 16, 4, 2, true, "ABCD"},
      {"ABCDEF", 16, 0, 6, true, ""},
      {"ABCDEF", 16, 6, 0, true, "ABCDEF"},
      {"ABCDEF", 16, 4, 3, false, "ABCDEF"},  // runs past the end: unchanged
      {"ABCDEF", 16, 7, 0, false, "ABCDEF"},
      {"ABCDEF", 16, 2, static_cast<size_t>(-1), false, "ABCDEF"},
      {"ABCDEF", 7, 0, 1, true, "BCDEF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.initial << " pos " << r.position << " count " << r.count);
    Guarded g(r.initial, r.capacity);
    EXPECT_EQ(util_DeleteChars(g.data(), g.capacity, r.position, r.count), r.ok);
    EXPECT_STREQ(g.data(), r.expected);
    EXPECT_TRUE(g.GuardIntact());
  }
}

// Without a NUL inside the capacity the call fails, and the four bytes stay as they were.
TEST_F(UtilTest, DeleteCharsRefusesAnUnterminatedBuffer) {
  char buf[4] = {'A', 'B', 'C', 'D'};
  EXPECT_FALSE(util_DeleteChars(buf, sizeof buf, 0, 1));
  EXPECT_EQ(0, std::memcmp(buf, "ABCD", 4));
}

TEST_F(UtilTest, InsertString) {
  struct Row {
    const char* initial;
    size_t capacity;
    const char* text;
    size_t position;
    bool ok;
    const char* expected;
  };
  // The insert needs position at most the string length and the result plus its NUL within
  // capacity. "ABCDE" plus "XY" makes 7 characters and fills 8, while "ABCDEF" would need 9.
  // Inserting an empty text succeeds and changes nothing.
  const Row rows[] = {
      {"ABEF", 8, "CD", 2, true, "ABCDEF"},
      {"ABC", 8, "XY", 3, true, "ABCXY"},      // at the length: appends
      {"ABC", 8, "XY", 4, false, "ABC"},       // past the length
      {"ABCDE", 8, "XY", 0, true, "XYABCDE"},  // 7 characters and the NUL fill 8
      {"ABCDEF", 8, "XY", 0, false, "ABCDEF"}, // would need 9
      {"ABCDEF", 8, "XY", 6, false, "ABCDEF"},
      {"", 1, "", 0, true, ""},
      {"", 1, "A", 0, false, ""},
      {"AB", 8, "", 1, true, "AB"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.initial << " + " << r.text << " at " << r.position);
    Guarded g(r.initial, r.capacity);
    EXPECT_EQ(util_InsertString(g.data(), g.capacity, r.text, r.position), r.ok);
    EXPECT_STREQ(g.data(), r.expected);
    EXPECT_TRUE(g.GuardIntact());
  }
}

TEST_F(UtilTest, InsertChar) {
  struct Row {
    const char* initial;
    size_t capacity;
    char c;
    size_t position;
    bool ok;
    const char* expected;
  };
  // The same rules apply to one character: "AB" in capacity 4 takes one more, but "ABC" is already
  // full.
  const Row rows[] = {
      {"ACD", 8, 'B', 1, true, "ABCD"},
      {"ABC", 8, 'D', 3, true, "ABCD"},
      {"ABC", 8, 'D', 4, false, "ABC"},
      {"ABC", 4, 'D', 0, false, "ABC"},  // full: 3 characters and the NUL
      {"AB", 4, 'C', 2, true, "ABC"},
      {"", 2, 'X', 0, true, "X"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.initial << " + " << r.c << " at " << r.position);
    Guarded g(r.initial, r.capacity);
    EXPECT_EQ(util_InsertChar(g.data(), g.capacity, r.c, r.position), r.ok);
    EXPECT_STREQ(g.data(), r.expected);
    EXPECT_TRUE(g.GuardIntact());
  }
}

// ---------------------------------------------------------------------------
// util_CheckFileName

struct NameRow {
  const char* input;
  u16 flags;
  u16 expected;
  const char* after;  // the name after the call
};

// Each input is copied into a 64-byte buffer because util_CheckFileName edits the name in place.
// Then both the returned code and the edited name are checked.
void CheckNames(const NameRow* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const NameRow& r = rows[i];
    SCOPED_TRACE(testing::Message() << "\"" << r.input << "\" flags 0x" << std::hex << r.flags);
    char buf[64];
    std::strcpy(buf, r.input);
    EXPECT_EQ(util_CheckFileName(buf, r.flags), r.expected);
    EXPECT_STREQ(buf, r.after);
  }
}

TEST_F(UtilTest, CheckFileName) {
  // Blanks are removed, letters upper-cased and a trailing point dropped, even when an error is
  // returned. With a point, the name may have 8 characters and the extension 3. Tab, 0x7F, bytes
  // above "~", "-", "/" and "\\" are illegal unless allowed by a flag. When several findings apply
  // the later one replaces the earlier: "abcdefghi.text" reports the extension, "a*b.c.d" the
  // second point.
  const NameRow rows[] = {
      {"", 0, FN_EMPTY, ""},
      {"abc.def.txt", 0, FN_MORE_THAN_ONE_POINT, "ABC.DEF.TXT"},
      {"my prog.nc", 0, FN_OK, "MYPROG.NC"},          // the blank is removed
      {" a b c ", 0, FN_OK, "ABC"},
      {"prog.", 0, FN_OK, "PROG"},                    // a trailing point is removed
      {"abcdefghij", 0, FN_OK, "ABCDEFGHIJ"},         // no point: no length test
      {"abcdefgh.txt", 0, FN_OK, "ABCDEFGH.TXT"},
      {"abcdefghi.txt", 0, FN_NAME_TOO_LONG, "ABCDEFGHI.TXT"},
      {"abc.text", 0, FN_EXTENSION_TOO_LONG, "ABC.TEXT"},
      {"abcdefghi.text", 0, FN_EXTENSION_TOO_LONG, "ABCDEFGHI.TEXT"},  // 2 replaces 1
      {"abcdefghi.", 0, FN_NAME_TOO_LONG, "ABCDEFGHI"},
      {"abc.txt", FN_NO_EXTENSION, FN_EXTENSION_NOT_ALLOWED, "ABC.TXT"},
      {"abcdefghi.txt", FN_NO_EXTENSION, FN_EXTENSION_NOT_ALLOWED, "ABCDEFGHI.TXT"},
      {"abc.", FN_NO_EXTENSION, FN_OK, "ABC"},
      {"abc", FN_NO_EXTENSION, FN_OK, "ABC"},
      {"!#$%&^_~", 0, FN_OK, "!#$%&^_~"},
      {"a*b", 0, FN_ILLEGAL_CHARACTER, "A*B"},
      {"a*b", FN_ALLOW_WILDCARDS, FN_OK, "A*B"},
      {"*.*", FN_ALLOW_WILDCARDS, FN_OK, "*.*"},
      {"a?.nc", FN_ALLOW_WILDCARDS, FN_OK, "A?.NC"},
      {"a-b", 0, FN_ILLEGAL_CHARACTER, "A-B"},
      {"a/b", 0, FN_ILLEGAL_CHARACTER, "A/B"},
      {"a\tb", 0, FN_ILLEGAL_CHARACTER, "A\tB"},
      {"a\x7f", 0, FN_ILLEGAL_CHARACTER, "A\x7f"},
      {"\xe4pfel", 0, FN_ILLEGAL_CHARACTER, "\xe4PFEL"},  // above "~"
      {"a*b.c.d", 0, FN_MORE_THAN_ONE_POINT, "A*B.C.D"},  // later finding replaces
      {"a.b.c*", 0, FN_ILLEGAL_CHARACTER, "A.B.C*"},
      {"..", FN_ALLOW_DOTDOT, FN_OK, ".."},
      {"..", 0, FN_MORE_THAN_ONE_POINT, ".."},
      {"\\", FN_ALLOW_BACKSLASH, FN_OK, "\\"},
      {"\\", 0, FN_ILLEGAL_CHARACTER, "\\"},
      {" . . ", FN_ALLOW_DOTDOT, FN_OK, ".."},
      // The algorithm tests for an empty name before it removes the blanks.
      {"   ", 0, FN_OK, ""},
  };
  CheckNames(rows, std::size(rows));
}

TEST_F(UtilTest, CheckFileNameProgramNames) {
  SetLetters('O', 'P');
  // With FN_PROGRAM_NAME, the cleaned name must be the program letter or the prefix letter
  // followed by one to four digits. An extension, a wildcard or any other character gives
  // FN_NOT_A_PROGRAM_NAME.
  const NameRow rows[] = {
      {"O1", FN_PROGRAM_NAME, FN_OK, "O1"},
      {"o1234", FN_PROGRAM_NAME, FN_OK, "O1234"},
      {"O12345", FN_PROGRAM_NAME, FN_NOT_A_PROGRAM_NAME, "O12345"},  // five digits
      {"O", FN_PROGRAM_NAME, FN_NOT_A_PROGRAM_NAME, "O"},
      {"P12", FN_PROGRAM_NAME, FN_OK, "P12"},         // the file-name prefix letter
      {"X12", FN_PROGRAM_NAME, FN_NOT_A_PROGRAM_NAME, "X12"},
      {"O12A", FN_PROGRAM_NAME, FN_NOT_A_PROGRAM_NAME, "O12A"},
      {"O12.NC", FN_PROGRAM_NAME, FN_NOT_A_PROGRAM_NAME, "O12.NC"},
      {"o12.", FN_PROGRAM_NAME, FN_OK, "O12"},
      {"o 12", FN_PROGRAM_NAME, FN_OK, "O12"},
      {"O1*", FN_PROGRAM_NAME | FN_ALLOW_WILDCARDS, FN_NOT_A_PROGRAM_NAME, "O1*"},
      {"", FN_PROGRAM_NAME, FN_EMPTY, ""},
      {"O1", 0, FN_OK, "O1"},
  };
  CheckNames(rows, std::size(rows));
}

TEST_F(UtilTest, CheckFileNameProgramLettersFromTheChannel) {
  char name[16];
  // A lower-case 'o' in the machine data still accepts "o12", and a prefix of 255 does not make
  // "\xff12" a program name.
  SetLetters('o', 255);  // lower case in the machine data; no prefix letter
  std::strcpy(name, "o12");
  EXPECT_EQ(util_CheckFileName(name, FN_PROGRAM_NAME), FN_OK);
  std::strcpy(name, "\xff"
                    "12");
  EXPECT_EQ(util_CheckFileName(name, FN_PROGRAM_NAME), FN_NOT_A_PROGRAM_NAME);
  // The letters are read at each call, so after changing them to 'N' and 'L', "O12" fails and "L9"
  // passes.
  SetLetters('N', 'L');
  std::strcpy(name, "O12");
  EXPECT_EQ(util_CheckFileName(name, FN_PROGRAM_NAME), FN_NOT_A_PROGRAM_NAME);
  std::strcpy(name, "L9");
  EXPECT_EQ(util_CheckFileName(name, FN_PROGRAM_NAME), FN_OK);
  // Without a channel record no program letters exist, so the program-name check fails while the
  // plain check still passes.
  app_FreeChannelRecords();  // no channel record: no letters
  std::strcpy(name, "L9");
  EXPECT_EQ(util_CheckFileName(name, FN_PROGRAM_NAME), FN_NOT_A_PROGRAM_NAME);
  std::strcpy(name, "L9");
  EXPECT_EQ(util_CheckFileName(name, 0), FN_OK);
}

// ---------------------------------------------------------------------------
// util_ChangeDir

class ChangeDirTest : public ::testing::Test {
 protected:
  // util_ChangeDir changes the working directory of the whole process, so the fixture saves it
  // here and restores it in TearDown. Each test also gets a temporary root containing "Sub".
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/kmx_util_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directory(root_ / "Sub");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(root_);
  }
  static std::string Cwd() { return std::filesystem::current_path().string(); }
  std::filesystem::path saved_;
  std::filesystem::path root_;
};

TEST_F(ChangeDirTest, TrailingSeparatorAndCase) {
  const std::string sub = (root_ / "Sub").string();
  std::string win = sub;
  for (char& c : win)
    if (c == '/') c = '\\';
  struct Row {
    std::string path;
    int expected;
    std::string cwd;  // expected current directory on success
  };
  // Backslashes count as separators, a "C:" prefix and a trailing separator are ignored, and names
  // match regardless of case. "\\" and "C:\\" lead to "/". A missing folder or an empty path
  // returns −1 and leaves the directory unchanged.
  const Row rows[] = {
      {win, 0, sub},
      {win + "\\", 0, sub},  // the same folder as without the backslash
      {sub + "/", 0, sub},
      {"C:" + win + "\\", 0, sub},
      {root_.string() + "\\SUB\\", 0, sub},  // case-insensitive lookup
      {"\\", 0, "/"},
      {"C:\\", 0, "/"},
      {root_.string() + "\\missing\\", -1, ""},
      {"", -1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // Each row starts from the saved directory, so a failed call can be told apart from a change
    // left by the previous row.
    std::filesystem::current_path(saved_);
    EXPECT_EQ(util_ChangeDir(r.path.c_str()), r.expected);
    if (r.expected == 0) EXPECT_EQ(Cwd(), r.cwd);
    else EXPECT_EQ(Cwd(), saved_.string());
  }
}

TEST_F(ChangeDirTest, TakesAtMost255Characters) {
  // 255 characters name the folder; whatever follows is not looked at.
  std::string path = (root_ / "Sub").string();
  // Slashes pad the path to exactly 255 characters while it still names Sub, since repeated
  // separators resolve to the same folder.
  path += std::string(255 - path.size() - 1, '/') + "/";  // 255 characters of "<root>/Sub////..."
  ASSERT_EQ(path.size(), 255u);
  const std::string longer = path + "nonexistent";
  // "nonexistent" starts after character 255 and is never read, so the call succeeds and lands in
  // Sub.
  EXPECT_EQ(util_ChangeDir(longer.c_str()), 0);
  EXPECT_EQ(Cwd(), (root_ / "Sub").string());
}

}  // namespace
