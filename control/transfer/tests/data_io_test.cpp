// Data items out to disk files and back through the transfer cycles: the
// texts of the standard family, round trips into cleared tables, and
// broken-off input that must leave every table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/transfer/data_io.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"

namespace {

using namespace dio_test;

TEST_F(DataIoTest, ToolDataGoOutAsTheirTextWithDiameterFlags) {
  SetOptions(0, 0x01 | 0x08);
  FillTables();
  const std::string text = Text(DIO_TOOL_DATA);
  const std::string head =
      "TOA\r\n"
      "D1 P0=7 P1=1 P2=25.000000 P3=30.000000 P4=0.800000 P5=1.000000 P6=1.000000 P7=-0.050000 P8=0.000000 "
      "P9=0.000000\r\n"
      "D2 P0=0 P1=0 P2=0.500000 P3=0.000000 P4=0.000000 P5=0.000000 P6=0.000000 P7=0.000000 P8=0.000000 "
      "P9=0.000000\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail =
      "D99 P0=0 P1=0 P2=0.000000 P3=0.000000 P4=0.000000 P5=0.000000 P6=0.000000 P7=0.000000 P8=0.000000 "
      "P9=0.001000\r\nM02\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
}

TEST_F(DataIoTest, OffsetsGoOutOverTheEnumeratedSlotsOfBothTables) {
  SetOptions(0x08, 0);
  FillTables();
  EXPECT_EQ(Text(DIO_ZERO_OFFSETS),
            "ZOA\r\n"
            "G154 X=10.000000 Z=-5.500000\r\n"
            "G155 X=1234.5000 Z=0.000000\r\n"
            "G157 X=0.000000 Z=0.000000\r\n"
            "G254 X=0.000000 Z=0.000000\r\n"
            "G255 X=0.000000 Z=0.000000\r\n"
            "G257 X=0.000000 Z=2.000000\r\n"
            "M02\r\n");
  EXPECT_EQ(Text(DIO_ROTATION),
            "ZOA1\r\n"
            "G154 C=30.000000\r\n"
            "G155 C=0.000000\r\n"
            "G157 C=-1.500000\r\n"
            "M02\r\n");
  // Without a rotation letter in the dialect there are no rotation data.
  plat::PutU16(Ch().md.bytes + ChannelMachineData::kWordArea + 2 * (kmsd::W_letterWords + 'C' - 'A'), 0);
  EXPECT_EQ(Text(DIO_ROTATION), "ZOA1\r\nM02\r\n");
}

// Written out, cleared and read back, every item restores its table exactly.
TEST_F(DataIoTest, ItemsComeBackFromTheirFilesUnchanged) {
  SetOptions(0x08, 0x01 | 0x02 | 0x04 | 0x08);
  FillTables();
  const ChannelSettingData filled = Ch().sd;
  struct Case {
    i16 kind;
    const char* item;
  };
  for (const Case& c : {Case{DIO_TOOL_DATA, "TOA"}, Case{DIO_ZERO_OFFSETS, "ZOA0"}, Case{DIO_ROTATION, "ZOA1"}}) {
    const i16 kind = c.kind;
    SCOPED_TRACE(kind);
    const std::string text = Text(kind);
    std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
    ASSERT_EQ(ReadFrom(c.item, dio_DataFileName(kind), text), 0);
    EXPECT_EQ(g_dio.kind, kind);
    for (u32 t = 0; t < kset::kToolCount && kind == DIO_TOOL_DATA; ++t) {
      EXPECT_EQ(Ch().sd.toolKind(t), filled.toolKind(t)) << t;
      for (u32 c = 0; c < kset::kToolColumns; ++c) EXPECT_EQ(Ch().sd.ToolTable(c, t), filled.ToolTable(c, t)) << t;
    }
    for (u32 s : {0u, 1u, 3u}) {
      for (u32 a = 0; a < 2 && kind == DIO_ZERO_OFFSETS; ++a) {
        EXPECT_EQ(Ch().sd.zeroOffsets(s, a), filled.zeroOffsets(s, a)) << s;
        EXPECT_EQ(Ch().sd.zeroOffsets2(s, a), filled.zeroOffsets2(s, a)) << s;
      }
      if (kind == DIO_ROTATION) {
        EXPECT_EQ(Ch().sd.slotValues(s), filled.slotValues(s)) << s;
      }
    }
    std::memcpy(Ch().sd.bytes, filled.bytes, sizeof filled.bytes);
  }
  EXPECT_EQ(Ch().sd.zeroOffsets(2, 0), 999);
}

TEST_F(DataIoTest, RParametersGoOutAsTrimmedLinesAndComeBack) {
  g_aset->setRParam(700, 1.25);
  g_aset->setRParam(999, -12345.125);
  g_aset->setRParam(701, 1234567.1234567);
  // Decimals that do not fit 16 characters are rounded; an integer part
  // that does not fit goes out whole.
  g_aset->setRParam(702, 1e12);
  g_aset->setRParam(703, 123456.789);
  g_aset->setRParam(704, -98765432.7);
  Ch().sd.setRParam(5, -0.5);
  struct Case {
    i16 kind;
    u16 n;
    const char* line;
  };
  for (const Case& c : {Case{DIO_R_GLOBAL, 0, "R 700 =1.25\r\n"}, Case{DIO_R_GLOBAL, 299, "R 999 =-12345.125\r\n"},
                        Case{DIO_R_GLOBAL, 300, ""},
                        Case{DIO_R_GLOBAL, 1, "R 701 =1234567.1\r\n"}, Case{DIO_R_GLOBAL, 2, "R 702 =1000000000000\r\n"},
                        Case{DIO_R_GLOBAL, 3, "R 703 =123456.79\r\n"}, Case{DIO_R_GLOBAL, 4, "R 704 =-98765433\r\n"},
                        Case{DIO_R_CHANNEL, 5, "R   5 =-0.5\r\n"},
                        Case{DIO_R_CHANNEL, 1, "R   1 =0\r\n"}, Case{DIO_R_CHANNEL, 700, ""}}) {
    g_dio.kind = c.kind;
    g_dio.n = c.n;
    char line[kDioLineSize];
    EXPECT_EQ(dio_FormatNextLine(line), std::strlen(c.line));
    EXPECT_STREQ(line, c.line);
  }
  char start[] = "RPA0";
  ASSERT_EQ(dio_RecognizeStartLine(start), DIO_TAKEN);
  for (const char* text : {"R 700 =2.5", "R 650 =9", "R998=4", "R 702 =2000000000000"}) {
    char line[kDioLineSize];
    std::strcpy(line, text);
    EXPECT_EQ(dio_StoreLine(line), DIO_TAKEN) << text;
  }
  EXPECT_EQ(g_aset->rParam(700), 1.25);  // nothing taken over before the end
  char end[] = "M02";
  ASSERT_EQ(dio_StoreLine(end), DIO_SKIP_OR_COMPLETE);
  dio_CommitItem();
  EXPECT_EQ(g_aset->rParam(700), 2.5);
  EXPECT_EQ(g_aset->rParam(998), 4.0);
  EXPECT_EQ(g_aset->rParam(702), 2e12);
  EXPECT_EQ(Ch().sd.rParam(650), 0.0);
  // Channel parameters: only the received item is taken over; a value the
  // operator changed meanwhile elsewhere stays.
  char channelStart[] = "RPA1";
  ASSERT_EQ(dio_RecognizeStartLine(channelStart), DIO_TAKEN);
  EXPECT_EQ(g_dio.kind, DIO_R_CHANNEL);
  char r650[] = "R650=7.5", r700[] = "R 700 =9";
  EXPECT_EQ(dio_StoreLine(r650), DIO_TAKEN);
  EXPECT_EQ(dio_StoreLine(r700), DIO_TAKEN);  // not a channel parameter: passed over
  g_aset->setRParam(701, 3.0);
  Ch().sd.setToolKind(4, 6);
  char channelEnd[] = "M2";
  ASSERT_EQ(dio_StoreLine(channelEnd), DIO_SKIP_OR_COMPLETE);
  dio_CommitItem();
  EXPECT_EQ(Ch().sd.rParam(650), 7.5);
  EXPECT_EQ(g_aset->rParam(700), 2.5);
  EXPECT_EQ(g_aset->rParam(701), 3.0);
  EXPECT_EQ(Ch().sd.toolKind(4), 6);
}

// A file that breaks off or carries a bad line changes no table and says why.
TEST_F(DataIoTest, BrokenOffInputLeavesTheTablesAsTheyWere) {
  FillTables();
  const ChannelSettingData before = Ch().sd;
  const std::string tooLong = "TOA\r\nD1 P0=" + std::string(260, '1') + "\r\nM02\r\n";
  struct Case {
    const char* name;
    std::string content;
    u32 message;
  };
  const Case cases[] = {
      {"ends before M02", "TOA\r\nD1 P0=1 P1=2 P2=3.5\r\n", 65},
      {"empty file", "", 65},
      {"bad word", "TOA\r\nD1 P0=1 P1=2\r\nD2 Q3=1\r\nM02\r\n", 62},
      {"value missing", "TOA\r\nD1 P0=1 P2\r\nM02\r\n", 62},
      {"tool 0", "TOA\r\nD0 P0=1\r\nM02\r\n", 62},
      {"line too long", tooLong, 62},
      {"unknown axis", "ZOA0\r\nG154 X=1 Q=2\r\nM02\r\n", 62},
      {"unknown item", "XYZ\r\nM02\r\n", 61},
      {"offsets of channel 2", "ZOA2\r\nM02\r\n", 61},
      {"wrong end", "ZOA0\r\nG154 X=1\r\nM03\r\n", 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    EXPECT_EQ(ReadFrom("TOA", "tool.dat", c.content), -1);
    EXPECT_TRUE(MessageSet(c.message));
    EXPECT_EQ(std::memcmp(Ch().sd.bytes, before.bytes, sizeof before.bytes), 0);
  }
}

TEST_F(DataIoTest, StartLineIsFoundBehindLeadingText) {
  // Text before the main marker's first character is dropped; what follows
  // is not the tool marker.
  EXPECT_EQ(ReadFrom("TOA", "tool.dat", "  junk %xTOA\r\n\r\n"), -1);
  EXPECT_EQ(ReadFrom("TOA", "tool.dat", "\r  toa  \r\nD3 P1=4\r\nM02\r\n"), 0);
  EXPECT_EQ(Ch().sd.toolKind(3), 4);
  // The end character alone, when it is active, is an item of its own,
  // with nothing to store.
  g_aset->bytes[AsetBlock::kByteArea + 93] = 0x01;
  g_aset->bytes[AsetBlock::kByteArea + 94] = 3;
  EXPECT_EQ(ReadFrom("TOA", "tool.dat", "\x03"), 0);
  EXPECT_EQ(g_dio.kind, DIO_END_OF_TEXT);
}

// Family 0x02: tool wear and geometry as G10 lines, the zero offsets as O
// lines after them, the end character at the end.
TEST_F(DataIoTest, Family02ToolDataGoOutAndComeBack) {
  const u8 savedFlags = g_controlFlags;
  g_controlFlags = 0x02;
  g_aset->bytes[AsetBlock::kByteArea + 94] = '%';
  SetOptions(0x08, 0x01 | 0x02 | 0x08);
  FillTables();
  EXPECT_EQ(dio_DataFileName(DIO_TOOL_DATA), "offsets.dat");
  const std::string text = Text(DIO_TOOL_DATA);
  EXPECT_EQ(text.substr(0, 47), "TOA\r\nG10 P01 X   2.000 Z   1.000 R  -0.050 Q1\r\n");
  EXPECT_NE(text.find("G10 P16 X   0.000 Z   0.000 R   0.000 Q0\r\nG10 P10001 X  25.000 Z  30.000 R   0.800\r\n"),
            std::string::npos);
  const std::string tail =
      "G10 P10016 X   0.000 Z   0.000 R   0.000\r\n"
      "O0 X  10.000 Z  -5.500\r\n"
      "O1 X1234.500 Z   0.000\r\n"
      "O2 X   0.000 Z   0.000\r\n"
      "%\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  const ChannelSettingData filled = Ch().sd;
  std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
  g_aset->bytes[AsetBlock::kByteArea + 93] = 0x01;  // the end character ends the item
  // Read from its own file and, when that is missing, from the standard
  // family's "tool.dat".
  for (const char* file : {"offsets.dat", "tool.dat"}) {
    SCOPED_TRACE(file);
    std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
    ASSERT_EQ(ReadFrom("TOA", file, text), 0);
    for (u32 t = 1; t <= 16; ++t) {
      EXPECT_EQ(Ch().sd.toolKind(t), filled.toolKind(t)) << t;
      for (u32 c = 1; c <= 6; ++c) EXPECT_EQ(Ch().sd.ToolTable(c, t), filled.ToolTable(c, t)) << t << " " << c;
    }
    for (u32 s : {0u, 1u, 3u})
      for (u32 a = 0; a < 2; ++a) EXPECT_EQ(Ch().sd.zeroOffsets(s, a), filled.zeroOffsets(s, a)) << s;
  }

  // O words name the enumerated slots 0-14 only; a bad line changes nothing.
  const ChannelSettingData before = Ch().sd;
  for (const char* bad : {"TOA\r\nO15 X1.0\r\n%\r\n", "TOA\r\nO3 X1.0\r\n%\r\n", "TOA\r\nG10 P01 R1.0\r\n%\r\n",
                          "TOA\r\nG10 P01 X1.0 W2\r\n%\r\n"}) {
    SCOPED_TRACE(bad);
    alm_ResetForTest();
    EXPECT_EQ(ReadFrom("TOA", "offsets.dat", bad), -1);
    EXPECT_TRUE(MessageSet(62));
    EXPECT_EQ(std::memcmp(Ch().sd.bytes, before.bytes, sizeof before.bytes), 0);
  }
  g_controlFlags = savedFlags;
}

TEST_F(ProgramIoTest, ARangeGoesOutOneFileAProgramAndComesBack) {
  const std::string o5 = "N10 G0 X1\r\nN20 M30\r\n";
  programs_.Write("O5", o5);
  programs_.Write("O7", "M2\r\n");
  programs_.Write("O12", "");           // empty: skipped
  programs_.Write("O13A", "M30\r\n");   // not a number: skipped
  programs_.Write("O20", "M30\r\n");    // outside the range
  programs_.Write("L6", "M17\r\n");     // a subprogram
  StartOnDrive(1, "O0,O15");
  EXPECT_FALSE(g_dio.failed);
  EXPECT_EQ(drive_.Read("%MPF5"), "%MPF5\r\n" + o5);
  EXPECT_EQ(drive_.Read("%MPF7"), "%MPF7\r\nM2\r\n");
  for (const char* name : {"%MPF12", "%MPF13", "%MPF20", "%MPF6", "%SPF6"}) EXPECT_FALSE(drive_.Exists(name)) << name;
  StartOnDrive(1, "L6,L6");
  EXPECT_EQ(drive_.Read("%SPF6"), "%SPF6\r\nM17\r\n");

  std::filesystem::remove(programs_ / "O5");
  std::filesystem::remove(programs_ / "O7");
  StartOnDrive(2, "O0,O9999");
  EXPECT_FALSE(g_dio.failed);
  EXPECT_EQ(programs_.Read("O5"), o5);
  EXPECT_EQ(programs_.Read("O7"), "M2\r\n");
  StartOnDrive(2, "L0,L9999");  // L6 exists
  EXPECT_TRUE(g_dio.failed);
  EXPECT_TRUE(MessageSet(63));

  alm_ResetForTest();
  StartOnDrive(1, "O30,O40");
  EXPECT_TRUE(g_dio.failed);
  EXPECT_TRUE(MessageSet(60));
}

// Whatever breaks a received program off, the program folder stays as it was.
TEST_F(ProgramIoTest, AProgramBrokenOffReplacesNothing) {
  programs_.Write("O7", "OLD\r\nM30\r\n");
  struct Case {
    const char* name;
    bool overwrite;
    std::string text;
    u32 message;
  };
  const Case cases[] = {
      {"exists", false, "%MPF7\r\nNEW\r\nM30\r\n", 63},
      {"ends early", true, "%MPF7\r\nNEW\r\n", 65},
      {"ends early, new program", true, "%MPF9\r\nNEW\r\nM17\r\n", 65},
      {"line too long", true, "%MPF7\r\n" + std::string(300, 'X') + "\r\nM30\r\n", 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    AllowOverwrite(c.overwrite);
    EXPECT_EQ(Receive(c.text), -1);
    EXPECT_TRUE(MessageSet(c.message));
    EXPECT_EQ(programs_.Read("O7"), "OLD\r\nM30\r\n");
    EXPECT_FALSE(programs_.Exists("O9"));
    EXPECT_FALSE(programs_.Exists("O7.TMP"));
    EXPECT_FALSE(programs_.Exists("O9.TMP"));
  }
  AllowOverwrite(true);
  EXPECT_EQ(Receive("%MPF7\r\n  N1 M 30  \r\n"), 0);
  EXPECT_STREQ(g_dioTransferName, "");
  EXPECT_EQ(programs_.Read("O7"), "N1 M30\r\n");  // normalised
  EXPECT_EQ(Receive("%SPF8\r\nM30\r\nM17\r\n"), 0);
  EXPECT_EQ(programs_.Read("L8"), "M30\r\nM17\r\n");
}

}  // namespace
