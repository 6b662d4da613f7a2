// Data items out to disk files and back: golden texts of the standard
// family, round trips into cleared tables, and broken-off input that must
// leave every table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "control/shell/alarms.h"
#include "control/shell/tests/record_test_env.h"
#include "control/transfer/data_io.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/tests/tempdir.h"

namespace {

bool MessageSet(u32 n) { return g_opMessages[n / 8] >> (n % 8) & 1; }

class DataIoTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    dio_ResetForTest();
    ChannelMachineData& md = Ch().md;
    auto byte = [&](u32 at) -> u8& { return md.bytes[ChannelMachineData::kByteArea + at]; };
    byte(kmsd::B_axisLetters + 0) = 'X';
    byte(kmsd::B_axisLetters + 1) = 'Z';
    byte(kmsd::B_diameterAxes) = 0x01;
    Ch().planeAxes[1] = 0;
    // Offset slots 0, 1 and 3 are enumerated (codes 54, 55, 57); slot 2 is not.
    const u8 slots[4][2] = {{54, 0x08}, {55, 0x08}, {56, 0x01}, {57, 0x08}};
    for (u32 s = 0; s < 4; ++s) {
      byte(kmsd::B_offsetSlots + 3 * s) = slots[s][0];
      byte(kmsd::B_offsetSlots + 3 * s + 1) = slots[s][1];
    }
    plat::PutU16(md.bytes + ChannelMachineData::kWordArea + 2 * (kmsd::W_letterWords + 'C' - 'A'), 88);
    const char* ids[5] = {"%MPF", "%SPF", "TOA", "ZOA", "RPA"};
    for (u32 k = 0; k < 5; ++k)
      std::memcpy(g_amsd->bytes + AmsdBlock::kByteArea + amsd::B_transferIds + 10 * k, ids[k], std::strlen(ids[k]));
  }
  void SetOptions(u8 display, u8 tool) {
    plat::PutU16(Ch().md.bytes + ChannelMachineData::kWordArea + 2 * kmsd::W_diameterWordBits, u16(display | tool << 8));
  }
  static void FillTables() {
    ChannelSettingData& sd = Ch().sd;
    sd.setToolTable(0, 1, 7);
    sd.setToolKind(1, 1);
    sd.setToolTable(1, 1, 125000);   // 12.5 mm, 25 as a diameter
    sd.setToolTable(2, 1, 300000);
    sd.setToolTable(3, 1, 4000);
    sd.setToolTable(6, 1, -250);
    sd.setToolTable(1, 2, 5000);     // tool kind 0: never a diameter
    sd.setToolTable(8, 99, 10);
    sd.setZeroOffsets(0, 0, 50000);      // X 5 mm, 10 as a diameter
    sd.setZeroOffsets(0, 1, -55000);
    sd.setZeroOffsets(1, 0, 6172500);    // 1234.5 as a diameter: cut to 11 characters
    sd.setZeroOffsets(2, 0, 999);        // not enumerated: never transferred
    sd.setZeroOffsets2(3, 1, 20000);
    sd.setSlotValues(0, 30000);
    sd.setSlotValues(3, -1500);
  }
  static std::string Text(i16 kind) {
    plat_test::TempDir dir;
    EXPECT_EQ(dio_WriteDataFile(kind, (dir / "out").c_str()), 0);
    return dir.Read("out");
  }
};

TEST_F(DataIoTest, ToolDataGoOutAsTheirTextWithDiameterFlags) {
  SetOptions(0, 0x01 | 0x08);
  FillTables();
  const std::string text = Text(DIO_TOOL_DATA);
  const std::string head =
      "TOA\r\n"
      "D1 P0=7 P1=1 P2=25.000000 P3=30.000000 P4=0.800000 P5=0.000000 P6=0.000000 P7=-0.050000 P8=0.000000 "
      "P9=0.000000\r\n"
      "D2 P0=0 P1=0 P2=0.500000 P3=0.000000 P4=0.000000 P5=0.000000 P6=0.000000 P7=0.000000 P8=0.000000 "
      "P9=0.000000\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail =
      "D99 P0=0 P1=0 P2=0.000000 P3=0.000000 P4=0.000000 P5=0.000000 P6=0.000000 P7=0.000000 P8=0.000000 "
      "P9=0.001000\r\nM02\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
  EXPECT_STREQ(g_dioTransferName, "TOA");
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
}

// Written out, cleared and read back, every item restores its table exactly.
TEST_F(DataIoTest, ItemsComeBackFromTheirFilesUnchanged) {
  SetOptions(0x08, 0x01 | 0x02 | 0x04 | 0x08);
  FillTables();
  const ChannelSettingData filled = Ch().sd;
  for (i16 kind : {DIO_TOOL_DATA, DIO_ZERO_OFFSETS, DIO_ROTATION}) {
    SCOPED_TRACE(kind);
    plat_test::TempDir dir;
    const std::string path = dir / dio_DataFileName(kind);
    ASSERT_EQ(dio_WriteDataFile(kind, path.c_str()), 0);
    std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
    ASSERT_EQ(dio_ReadDataFile(path.c_str()), 0);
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
  Ch().sd.setRParam(5, -0.5);
  struct Case {
    i16 kind;
    u16 n;
    const char* line;
  };
  for (const Case& c : {Case{DIO_R_GLOBAL, 0, "R 700 =1.25\r\n"}, Case{DIO_R_GLOBAL, 299, "R 999 =-12345.125\r\n"},
                        Case{DIO_R_GLOBAL, 300, ""}, Case{DIO_R_CHANNEL, 5, "R   5 =-0.5\r\n"},
                        Case{DIO_R_CHANNEL, 1, "R   1 =0\r\n"}, Case{DIO_R_CHANNEL, 700, ""}}) {
    g_dio.kind = c.kind;
    g_dio.n = c.n;
    char line[kDioLineSize];
    EXPECT_EQ(dio_FormatNextLine(line), std::strlen(c.line));
    EXPECT_STREQ(line, c.line);
  }
  char start[] = "RPA0";
  ASSERT_EQ(dio_RecognizeStartLine(start), DIO_TAKEN);
  for (const char* text : {"R 700 =2.5", "R 650 =9", "R998=4"}) {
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
  EXPECT_EQ(Ch().sd.rParam(650 - 0), 0.0);
  // R parameters go to a serial line only.
  plat_test::TempDir dir;
  EXPECT_EQ(dio_WriteDataFile(DIO_R_GLOBAL, (dir / "r.dat").c_str()), -1);
  EXPECT_TRUE(MessageSet(61));
  EXPECT_FALSE(dir.Exists("r.dat"));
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
    plat_test::TempDir dir;
    dir.Write("in", c.content);
    EXPECT_EQ(dio_ReadDataFile((dir / "in").c_str()), -1);
    EXPECT_TRUE(MessageSet(c.message));
    EXPECT_EQ(std::memcmp(Ch().sd.bytes, before.bytes, sizeof before.bytes), 0);
  }
  alm_ResetForTest();
  EXPECT_EQ(dio_ReadDataFile("/nonexistent/tool.dat"), -1);
  EXPECT_TRUE(MessageSet(64));
}

TEST_F(DataIoTest, StartLineIsFoundBehindLeadingText) {
  plat_test::TempDir dir;
  dir.Write("in", "  junk %xTOA\r\n\r\n");
  // Text before the main marker's first character is dropped; what follows
  // is not the tool marker.
  EXPECT_EQ(dio_ReadDataFile((dir / "in").c_str()), -1);
  dir.Write("in", "\r  toa  \r\nD3 P1=4\r\nM02\r\n");
  EXPECT_EQ(dio_ReadDataFile((dir / "in").c_str()), 0);
  EXPECT_EQ(Ch().sd.toolKind(3), 4);
}

}  // namespace
