// Golden traces of the axis, geometry and thread words: the test dialect with
// extra letters given per case, an optional block before, and the lists the
// block queues.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "control/nc/tests/nc_fixture.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace {

using nc_test::Ch;
using nc_test::Translate;

// Maps a letter to a word code in the machine data, at index c - 'A', so 'A' is entry 0 and 'O'
// entry 14. The letter must be uppercase.
void Letter(char c, u16 code) { Ch().md.SetW(kmsd::W_letterWords + (c - 'A'), code); }

// Offset slot 0 of the given kind, activated by G17 (active in the dialect).
void Slot(u8 kind) {
  // Byte 1 of slot 0 holds its kind and byte 2 the G number that activates it.
  Ch().md.SetB(kmsd::B_offsetSlots + 1, kind);
  Ch().md.SetB(kmsd::B_offsetSlots + 2, 17);
}

// Maps O, Q and C to the pole codes and A and B to the radius and angle codes. The comma operators
// apply them left to right. b1487 goes into dialect option byte 2.
void Pole(u8 b1487) {
  Letter('O', 29), Letter('Q', 30), Letter('C', 31), Letter('A', 28), Letter('B', 33);
  Ch().md.SetB(kmsd::B_dialectOptions + 2, b1487);
}

// Installs the base test dialect, then enables G33: its index, group 0 and its allowed bit (33 / 8
// = byte 4, bit 33 % 8 = 1). It also adds UNIT_FEED_REV_METRIC_1000 to the unit flags.
void Dialect() {
  nc_test::InstallDialect();
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_gIndexOfNumber + 33, 33);
  md.SetB(kmsd::B_groupOfG + 33, 0);
  md.BPtr(kmsd::B_allowedG)[33 / 8] |= 1u << (33 % 8);
  md.SetW(kmsd::W_unitFlags, md.W(kmsd::W_unitFlags) | UNIT_FEED_REV_METRIC_1000);
}

// One golden case: setUp runs after Dialect, and before, when given, is translated first with its
// lists ignored. Only the lists of block are compared.
struct Golden {
  const char* name;
  std::function<void()> setUp;
  const char* before;
  const char* block;
  std::vector<std::string> lists;
};

// Every expected list in kCases begins with kHead. It is 14 bytes, so 42 characters with their
// spaces, and the G33 cases follow it with kG33.
const std::string kHead = "04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 ";
const std::string kG33 = "04 CC 01 21 ";

const Golden kCases[] = {
    // Thread words: A is the lead of X (code 16), C the lead of Z, B the thread feed.
    {"the lead of the moving axis becomes the feed per revolution", [] { Letter('A', 16); }, nullptr, "G33 X5 A2",
     {kHead + kG33 + "07 CE 5F D0 07 00 00 06 00 50 C3 00 00 02 FF"}},
    {"an unchanged lead is not sent again", [] { Letter('A', 16); }, "G33 X5 A2", "X10 A2",
     {kHead + "06 00 A0 86 01 00 02 FF"}},
    {"two axes: the lead of the longer travel", [] { Letter('A', 16), Letter('C', 18); }, nullptr,
     "G33 X5 Z-20 A1 C2",
     {kHead + kG33 + "07 CE 5F D0 07 00 00 06 28 E8 03 00 00 06 00 50 C3 00 00 06 02 C0 F2 FC FF 02 FF"}},
    {"three axes are no thread", [] { Letter('A', 16); }, nullptr, "G33 X1 Y1 Z1 A1",
     {kHead + "07 D4 93 00 00 00 00 " + kG33 +
      "06 28 E8 03 00 00 06 00 10 27 00 00 06 01 10 27 00 00 06 02 10 27 00 00 02 FF"}},
    {"a thread without a lead for its axis", [] { Letter('C', 18); }, nullptr, "G33 X5 C2",
     {kHead + "07 D4 91 00 00 00 00 " + kG33 + "06 2A D0 07 00 00 06 00 50 C3 00 00 02 FF"}},
    {"the thread feed word gives the lead directly", [] { Letter('B', 15); }, nullptr, "G33 X5 B3",
     {kHead + kG33 + "07 CE 5F B8 0B 00 00 06 00 50 C3 00 00 02 FF"}},
    {"F in a thread only sets the feed that follows it", [] { Letter('A', 16); }, "G33 X5 A2 F300", "G1 X6",
     {kHead + "04 CC 01 01 07 CE 5E 30 75 00 00 06 00 60 EA 00 00 02 FF"}},
    // Polar coordinates: A the radius (28), B the angle (33), pole at the origin.
    {"radius and angle give the end point, truncated", [] { Letter('A', 28), Letter('B', 33); }, nullptr,
     "A10 B30", {kHead + "06 00 4A 52 01 00 06 01 4F C3 00 00 02 FF"}},
    {"an angle of 370 degrees is 10", [] { Letter('A', 28), Letter('B', 33); }, nullptr, "B370 A10",
     {kHead + "06 00 B0 80 01 00 06 01 D4 43 00 00 02 FF"}},
    {"under G91 the angle adds to the one in force", [] { Letter('A', 28), Letter('B', 33); }, "B30 A10",
     "G91 B10", {kHead + "04 CC 01 5B 06 00 3C 2B 01 00 06 01 16 FB 00 00 02 FF"}},
    // Pole words: O, Q and C for X, Y and Z (codes 29-31); B1487 bit 0 uses the pole.
    {"a pole and radius and angle", [] { Pole(0x01); }, nullptr, "O10 Q10 A5 B0",
     {kHead + "06 00 F0 49 02 00 06 01 A0 86 01 00 02 FF"}},
    {"without the option the pole is the origin", [] { Pole(0x00); }, nullptr, "O10 Q10 A5 B0",
     {kHead + "06 00 50 C3 00 00 06 01 00 00 00 00 02 FF"}},
    {"a new pole needs angle and radius", [] { Pole(0x01); }, nullptr, "O10 Q10 A5",
     {kHead + "07 D4 97 00 00 00 00 02 FF"}},
    {"a pole word outside the plane", [] { Pole(0x01); }, nullptr, "O1 C1", {kHead + "07 D4 98 00 03 00 00 02 FF"}},
    {"a third pole word", [] { Pole(0x01); }, nullptr, "O1 Q1 O2", {kHead + "07 D4 98 00 06 00 00 02 FF"}},
    {"an incremental pole without a pole", [] { Pole(0x01); }, nullptr, "G91 O5",
     {kHead + "07 D4 98 00 04 00 00 04 CC 01 5B 02 FF"}},
    // Axis slots, scale factors, centre points.
    {"absolute and incremental words of one axis conflict", [] { Letter('A', 4); }, nullptr, "X1 A2",
     {kHead + "07 D4 83 00 03 00 00 06 00 10 27 00 00 02 FF"}},
    {"a scale factor for all axes", [] { Letter('A', 70); }, nullptr, "A2.5",
     {kHead + "06 3C 90 D0 03 00 06 3D 90 D0 03 00 06 3E 90 D0 03 00 06 3F 90 D0 03 00 02 FF"}},
    {"a scale factor of 0", [] { Letter('A', 70); }, nullptr, "A0", {kHead + "07 D4 9B 00 00 00 00 02 FF"}},
    {"a second scale factor for an axis", [] { Letter('A', 66), Letter('B', 70); }, nullptr, "A1.5 B2",
     {kHead + "07 D4 9A 00 05 00 00 06 3C 96 00 00 00 02 FF"}},
    {"a centre point where the scaling centre is", [] { Letter('A', 58), Letter('B', 84); }, nullptr, "A3 B4",
     {kHead + "07 D4 83 00 03 00 00 06 32 30 75 00 00 02 FF"}},
    // Offsets of the active slot: values, increments, presets, slot values.
    {"an offset value", [] { Letter('A', 34), Slot(0x10); }, nullptr, "A3", {kHead + "07 0A 00 30 75 00 00 02 FF"}},
    {"an offset increment lists the increment", [] { Letter('A', 38), Slot(0x10); }, "A3", "A1",
     {kHead + "07 14 00 10 27 00 00 02 FF"}},
    {"a preset makes the position the value", [] { Letter('A', 72), Slot(0x80); }, "X1", "A3",
     {kHead + "07 0A 00 E0 B1 FF FF 02 FF"}},
    {"a preset and a position of one axis conflict", [] { Letter('A', 72), Slot(0x80); }, nullptr, "X10 A3",
     {kHead + "07 D4 83 00 04 00 00 06 00 A0 86 01 00 02 FF"}},
    {"a slot value in thousandths", [] { Letter('A', 88), Slot(0x20); }, nullptr, "A1.5",
     {kHead + "07 CA 00 DC 05 00 00 02 FF"}},
    {"an added slot value and a second one", [] { Letter('A', 88), Letter('B', 89), Slot(0x20); }, "A1.5",
     "B0.5 A1", {kHead + "07 D4 8F 00 05 00 00 07 CA 00 D0 07 00 00 02 FF"}},
    // End-point completion: a line by one coordinate and its angle (code 52).
    {"a line's missing coordinate from its angle", [] { Letter('A', 52); }, nullptr, "G1 Y5 A30",
     {kHead + "04 CC 01 01 06 00 4B 52 01 00 06 01 50 C3 00 00 02 FF"}},
};

// The dialect is installed again before each case so letters and slots set by one case do not
// carry into the next. SCOPED_TRACE names the failing case.
TEST(AxisWords, GoldenLists) {
  for (const Golden& g : kCases) {
    SCOPED_TRACE(g.name);
    Dialect();
    g.setUp();
    if (g.before) Translate(g.before);
    EXPECT_EQ(Translate(g.block), g.lists) << g.block;
  }
}

// Cycle calls: G81 in group 7 is cycle entry 0, program 9005 (base 9000 + 5);
// its cycle words are Q (R10) and W (R11) when called, V (R12) modally.
class CycleCall : public ::testing::Test {
 protected:
  // G81 and G80 both go into group 7. Their allowed bits share byte 10 (bits 1 and 0), and group 7
  // is marked used by bit 0x80 of byte 0. G80 is both the default and the active code, so G81 must
  // be programmed or set active.
  void SetUp() override {
    Dialect();
    ChannelMachineData& md = Ch().md;
    md.SetB(kmsd::B_gIndexOfNumber + 81, 81);
    md.SetB(kmsd::B_gIndexOfNumber + 80, 80);
    md.SetB(kmsd::B_groupOfG + 81, 7);
    md.SetB(kmsd::B_groupOfG + 80, 7);
    md.BPtr(kmsd::B_allowedG)[81 / 8] |= 1u << (81 % 8);
    md.BPtr(kmsd::B_allowedG)[80 / 8] |= 1u << (80 % 8);
    md.BPtr(kmsd::B_groupUsed)[0] |= 0x80;
    Ch().sd.setDefaultG(7, 80);
    Ch().translator.activeG[7] = 80;
    // Cycle programs are named from this base plus the entry's number, which makes entry 0's
    // program "9005".
    md.SetW(kmsd::W_cycleProgramBase, 9000);
    Letter('Q', 27), Letter('W', 27), Letter('V', 27);
    Entry(0, 0x00, "");
    // Rows 0-2 are the call table: Q to R10, W to R11, and 255 ending it. Rows 100-102 are the
    // modal table, where V appears twice, for R13 and R12.
    Param(0, 10, "Q"), Param(1, 11, "W"), Param(2, 255, "");
    Param(100, 13, "V"), Param(101, 12, "V"), Param(102, 255, "");  // the modal table from entry 101
  }
  // Writes the single cycle entry: G number 81 in byte 0, program | 5 in byte 3, flags in byte 4
  // and the required word letters from byte 5. The byte after the entry is set to 255. Words must
  // fit in kCycleEntrySize - 5 bytes.
  static void Entry(u8 program, u8 flags, const char* words) {
    u8* e = Ch().md.BPtr(kmsd::B_cycleTable);
    std::memset(e, 0, kmsd::kCycleEntrySize);
    e[0] = 81, e[1] = 0, e[2] = 1, e[3] = program | 5, e[4] = flags;
    std::memcpy(e + 5, words, std::strlen(words));
    e[kmsd::kCycleEntrySize] = 255;  // the table ends after it
  }
  // Writes parameter row i: the R number in byte 0 and the word name from byte 2. The rest of the
  // row is zeroed first, so a short name is terminated.
  static void Param(u32 i, u8 r, const char* name) {
    u8* p = Ch().md.BPtr(kmsd::B_cycleParams + kmsd::kCycleParamSize * i);
    std::memset(p, 0, kmsd::kCycleParamSize);
    p[0] = r;
    std::memcpy(p + 2, name, std::strlen(name));
  }
  static f64 R(u32 n) { return glb_GetRParam(Ch(), n); }
  // Bit 0x01 of the reader stack's main level flags.
  static bool CallRequested() { return Ch().readerStack.levels[0].flags & 0x01; }
};

TEST_F(CycleCall, TheCycleCodeCallsItsProgramWithItsWords) {
  // The call fills the call table: Q2.5 goes to R10 and W-1 to R11, and the reader is given
  // program 9005.
  Translate("G81 Q2.5 W-1");
  EXPECT_STREQ(Ch().reader.callName, "9005");
  EXPECT_EQ(R(10), 2.5);
  EXPECT_EQ(R(11), -1.0);
}

TEST_F(CycleCall, CallsNeedOneOfTheEntrysWords) {
  // The entry now requires W. Without it there is no call, yet the modal V word still reaches R12.
  // Once W is given, the call happens and Q is written.
  Entry(0, 0x00, "W");
  Translate("G81 Q2");
  EXPECT_STREQ(Ch().reader.callName, "") << "no W: not called";
  EXPECT_NE(R(10), 2.0) << "the call table is not used";
  Translate("Q3 V7");
  EXPECT_STREQ(Ch().reader.callName, "");
  EXPECT_EQ(R(12), 7.0) << "the modal table is";
  Translate("W1 Q4");
  EXPECT_STREQ(Ch().reader.callName, "9005");
  EXPECT_EQ(R(10), 4.0);
}

TEST_F(CycleCall, UnsetWordsOfACallBecome9999) {
  // With flag 0x02, a call word left out of the block is written as 9999, replacing the 5.0 stored
  // in R11 beforehand.
  Entry(0, 0x02, "");
  glb_SetRParam(Ch(), 11, 5.0);
  Translate("G81 Q1");
  EXPECT_EQ(R(10), 1.0);
  EXPECT_EQ(R(11), 9999.0);
}

TEST_F(CycleCall, AxisWordsCallTheActiveCycleOnlyWhenItsFlagSaysSo) {
  for (u8 flags : {0x00, 0x04}) {
    SCOPED_TRACE(int(flags));
    // SetUp is called again so each pass starts from a freshly installed dialect.
    SetUp();
    Entry(0, flags, "");
    Ch().translator.activeG[7] = 81;  // G81 in force from an earlier block
    Translate("X6");
    // An axis word alone calls the active G81 only with flag 0x04; with 0x00 nothing is called.
    EXPECT_STREQ(Ch().reader.callName, flags ? "9005" : "");
  }
}

TEST_F(CycleCall, ErrorsAndTheCyclesOwnProgram) {
  // The main level already carries the cycle's program name, so the cycle does not call itself.
  std::strcpy(Ch().readerStack.levels[0].name, "9005");
  Translate("G81 Q1");
  EXPECT_STREQ(Ch().reader.callName, "") << "not called from inside itself";
  SetUp();
  Entry(0x80, 0x00, "");  // a handler cycle without a handler
  // Program byte 0x80 | 5 has no handler, so the list carries an error record. substr(42, 11)
  // skips the 42 characters of kHead and takes that record's first four bytes.
  EXPECT_EQ(Translate("G81 Q1")[0].substr(42, 11), "07 D4 96 00");
  SetUp();
  // A non-numeric value for Q gives an error record in the same position.
  EXPECT_EQ(Translate("G81 Qx")[0].substr(42, 11), "07 D4 6E 00");
}

}  // namespace
