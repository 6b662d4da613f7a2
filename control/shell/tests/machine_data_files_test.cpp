// Machine-data text files: messages, addresses, stores, file order, and the
// generated sample machine data.
#include <cstdlib>
#include <cstring>

#include "control/nc/language.h"
#include "control/shell/tests/data_test_env.h"

namespace {

// Every file starts with a valid AMSD so that only the case's own fault shows.
constexpr const char* kAmsd = "$AMSD\r\nB0 1\r\n";

class MachineDataTest : public DataFilesTest {
 protected:
  i32 Load(const std::string& first) {
    WriteFile(Dir("proj") + "_MSD1_41.dat", first);
    return msd_LoadAll();
  }
};

struct ErrorCase {
  std::string text;
  i32 textNumber;
  const char* context;
};

TEST_F(MachineDataTest, ReportsTheFirstErrorWithFileAndLine) {
  const std::string longLine = "B0 1" + std::string(296, ' ') + "\r\n";  // 300 characters: two pieces
  const ErrorCase cases[] = {
      {"B5 10\r\n", 9, "MSD FILE 1: NO DATA GROUP SELECTED LINE 1"},
      {"$KMSD\r\n* comment\r\n", 9, "MSD FILE 1: DATA TOKEN NOT ALLOWED LINE 2"},
      {"$KMSD\r\nW108 1\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION KMSD, ADDRESS W108 LINE 2"},
      {"$KMSD\r\nL44 1\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION KMSD, ADDRESS L44 LINE 2"},
      {"$KMSD\r\nL43 1 2\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION KMSD, ADDRESS L44 LINE 2"},
      // A position beyond 16 bits is reported, never wrapped into the area.
      {"$KMSD\r\nW32804 1\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION KMSD, ADDRESS W32804 LINE 2"},
      {"$AMSD\r\nB116 1\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION AMSD, ADDRESS B116 LINE 2"},
      {"$ASET\r\nB230 \"ABCDEF\"\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION ASET, ADDRESS B230 LINE 2"},
      {"$KSET\r\nW1 5\r\n", 9, "MSD FILE 1: ADDRESS TOO LARGE: SECTION KSET, ADDRESS W1 LINE 2"},
      {"$KMSD\r\nW1 \"AB\"\r\n", 9, "MSD FILE 1: DATA TOKEN NOT ALLOWED LINE 2"},
      {"$KMSD\r\nL1 'A\r\n", 9, "MSD FILE 1: DATA TOKEN NOT ALLOWED LINE 2"},
      {"$KMSD\r\nB1 \"AB\r\n", 9, "MSD FILE 1: STRING NOT TERMINATED LINE 2"},
      {"$XYZ\r\n", 9, "MSD FILE 1: ILLEGAL GROUP IDENTIFIER LINE 1"},
      {"$KMSD\r\nB1 ?\r\n", 9, "MSD FILE 1: UNKNOWN TOKEN LINE 2"},
      {"$KMSD1\r\n", 9, "MSD FILE 1: CHANNEL 1 OF SECTION KMSD DOES NOT EXIST LINE 1"},
      {"$KSET7\r\n", 9, "MSD FILE 1: CHANNEL 7 OF SECTION KSET DOES NOT EXIST LINE 1"},
      {"$KMSD\r\n" + longLine + "B1 ?\r\n", 9, "MSD FILE 1: UNKNOWN TOKEN LINE 4"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    EXPECT_EQ(Load(c.text), c.textNumber);
    EXPECT_STREQ(g_msdFatalError.context, c.context);
  }
}

TEST_F(MachineDataTest, FirstErrorStopsAllParsing) {
  WriteFile(Dir("proj") + "_MSD2_41.dat", "$KMSD\r\nL0 77\r\n");
  EXPECT_EQ(Load(std::string(kAmsd) + "$KMSD\r\nL1 5 ?\r\nL2 9\r\n"), 9);
  EXPECT_EQ(Ch().md.L(1), 5);  // stored before the error
  EXPECT_EQ(Ch().md.L(2), 0);
  EXPECT_EQ(Ch().md.L(0), 0);  // the later file is not parsed
}

TEST_F(MachineDataTest, StoresDataAtConsecutiveAddresses) {
  ASSERT_EQ(Load(std::string(kAmsd) +
                 "$kmsd\r\n"
                 "L12 5000 6000\r\n"
                 "w107 65535\r\n"
                 "B10 \"abc\" 7, 8\r\n"
                 "B2 X1F Y101 U200 -1\r\n"
                 "B30 'z 'y\r\n"
                 "B40 <BWL> 1 2 3\r\n"
                 // The pattern lasts: B20 takes B, the new pattern W, then 'q.
                 "B20 <W> 'q\r\n"
                 "$KSET\r\n"
                 "L17 5 6\r\n"
                 "B0 \"P1\"\r\n"),
            0)
      << g_msdFatalError.context;
  const ChannelMachineData& md = Ch().md;
  EXPECT_EQ(md.L(12), 5000);
  EXPECT_EQ(md.L(13), 6000);
  EXPECT_EQ(md.W(107), 65535);
  EXPECT_STREQ(reinterpret_cast<const char*>(md.BPtr(10)), "ABC");
  EXPECT_EQ(md.B(14), 7);
  EXPECT_EQ(md.B(15), 8);
  EXPECT_EQ(md.B(2), 31);
  EXPECT_EQ(md.B(3), 5);
  EXPECT_EQ(md.B(4), 200);
  EXPECT_EQ(md.B(5), 255);
  EXPECT_EQ(md.B(30), 'Z');
  EXPECT_EQ(md.B(31), 'Y');
  // Pattern sizes stay in the byte area: byte, word, long from B40.
  const u8 pattern[] = {1, 2, 0, 3, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(md.BPtr(40), pattern, sizeof pattern));
  // A two-character datum at the line end takes what is there, then 0.
  EXPECT_EQ(md.B(20), 'Q');
  EXPECT_EQ(md.B(21), 0);
  EXPECT_EQ(Ch().sd.ToolTable(0, 0), 5);
  EXPECT_EQ(Ch().sd.ToolTable(0, 1), 6);
  EXPECT_STREQ(Ch().sd.selectedProgram(), "P1");
}

TEST_F(MachineDataTest, LaterFilesOverwriteEarlierOnes) {
  WriteFile(Dir("proj") + "_MSD3_41.dat", "$KMSD\r\nL0 3\r\nL1 3\r\nL2 3\r\n");
  WriteFile(Dir("set") + "_MSD3_41.dat", "$KMSD\r\nL1 4\r\nL2 4\r\n");
  WriteFile(Dir("mach") + "$MSD$.dat", "$KMSD\r\nL2 5\r\n");
  ASSERT_EQ(Load(kAmsd), 0);
  EXPECT_EQ(Ch().md.L(0), 3);
  EXPECT_EQ(Ch().md.L(1), 4);
  EXPECT_EQ(Ch().md.L(2), 5);
}

TEST_F(MachineDataTest, MachineFolderFileReportsWithoutNumber) {
  WriteFile(Dir("mach") + "$MSD$.dat", "$KMSD\r\nB1 ?\r\n");
  EXPECT_EQ(Load(kAmsd), 9);
  EXPECT_STREQ(g_msdFatalError.context, "MSD FILE: UNKNOWN TOKEN LINE 2");
}

TEST_F(MachineDataTest, MissingFirstFileNamesTheSearchedFile) {
  WriteFile(Dir("proj") + "_MSD2_41.dat", std::string(kAmsd) + "$KMSD\r\nL0 9\r\n");
  EXPECT_EQ(msd_LoadAll(), 3);
  EXPECT_EQ(std::string(g_msdFatalError.context), Dir("proj") + "_MSD1_41.dat");
  EXPECT_EQ(Ch().md.L(0), 9);  // the other files are still parsed
}

TEST_F(MachineDataTest, ChannelCountOtherThanOneIsFatal) {
  for (const char* amsd : {"$AMSD\r\nB0 2\r\n", "$AMSD\r\nB1 0\r\n"}) {
    SCOPED_TRACE(amsd);
    TearDown();
    SetUp();
    EXPECT_EQ(Load(amsd), 9);
    EXPECT_NE(std::strstr(g_msdFatalError.context, "CHANNEL COUNT"), nullptr);
  }
}

TEST_F(MachineDataTest, BuildsTheReverseCodeTables) {
  ASSERT_EQ(Load(std::string(kAmsd) +
                 "$KMSD\r\n"
                 "B982 0 1\r\n"       // G0 -> 0, G1 -> 1
                 "W51 150\r\n"        // index 100 = G150
                 "B1113 3\r\n"),      // M3 -> 3
            0);
  EXPECT_EQ(Ch().gNumberOfIndex[1], 1);
  EXPECT_EQ(Ch().gNumberOfIndex[100], 150);
  EXPECT_EQ(Ch().mNumberOfIndex[3], 3);
  EXPECT_EQ(Ch().gNumberOfIndex[50], 0xFFFF);
}

// The generated sample: loads without error and holds what its source says.
TEST_F(MachineDataTest, SampleMachineDataLoads) {
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string sample = std::string(bin) + "/SAMPLE/MACHINE/";
  SetFolders(sample, sample, Dir("mach"));
  ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;

  EXPECT_EQ(g_amsd->channelCount(), 1);
  EXPECT_EQ(g_amsd->emulationMask(), 0xFFFFFFFFu);
  EXPECT_EQ(g_amsd->requiredModules(0), 255);
  EXPECT_EQ(g_amsd->pcAddress(0), 250);
  const ChannelMachineData& md = Ch().md;
  EXPECT_EQ(md.axisLetters(0), 'X');
  EXPECT_EQ(md.axisLetters(1), 'Y');
  EXPECT_EQ(md.axisLetters(2), 'Z');
  EXPECT_EQ(md.axisLetters(3), 255);
  // G17-G19 share the plane group; G17 is its default.
  const u8 plane = md.groupOfG(17);
  EXPECT_NE(plane, 255);
  EXPECT_EQ(md.groupOfG(18), plane);
  EXPECT_EQ(md.groupOfG(19), plane);
  EXPECT_EQ(Ch().sd.defaultG(plane), 17);
  EXPECT_EQ(md.gIndexOfNumber(90), 90);
  EXPECT_EQ(md.gIndexOfNumber(5), 255);
  EXPECT_EQ(md.groupOfG2(30), md.groupOfG2(2));
  EXPECT_EQ(md.travelLimitB(0), 4000000);
  EXPECT_EQ(md.travelLimitA(2), -3000000);
  EXPECT_EQ(md.maxFeed(), 300000);
  EXPECT_EQ(Ch().sd.effectiveToolRadius(1), 50000);
  EXPECT_EQ(Ch().sd.ToolTable(1, 1), 1000000);
  EXPECT_EQ(Ch().sd.toolKind(1), 10);
  EXPECT_EQ(md.letterWords('N'), 43);
  EXPECT_EQ(md.letterWords('B'), 0xFFFF);
  // X goes through the multi-letter words to its chain: incremental under
  // G91, else absolute; XO= is a zero-offset value.
  u8 activeG[kGroupCount], activeG2[kGroupCount];
  std::memset(activeG, 255, sizeof activeG);
  std::memset(activeG2, 255, sizeof activeG2);
  i32 index = 0;
  const char* value = nullptr;
  EXPECT_EQ(nc_LookupWord("X5", &index, &value, activeG, activeG2, 0), 0);
  EXPECT_STREQ(value, "5");
  activeG[md.groupOfG(91)] = 91;
  EXPECT_EQ(nc_LookupWord("X5", &index, &value, activeG, activeG2, 0), 4);
  EXPECT_EQ(nc_LookupWord("XO=5", &index, &value, activeG, activeG2, 0), 38);
  // The operator (250) may start a program; the axis controller may not.
  const u8* list = md.sourceLists() + md.sourceListStart(md.codeAccessSelector(567));
  EXPECT_EQ(list[0], 255);
  EXPECT_NE(std::memchr(list + 1, 250, 3), nullptr);
  EXPECT_EQ(std::memchr(list + 1, 0, 2), nullptr);
  // The drilling cycle G81 calls O9081 with R250 from its Z word.
  EXPECT_EQ(md.cycleTable(0)[0], 81);
  EXPECT_EQ(md.cycleTable(0)[3], 81);
  EXPECT_EQ(md.cycleParams(md.cycleTable(0)[1])[0], 250);
  EXPECT_STREQ(reinterpret_cast<const char*>(md.cycleParams(md.cycleTable(0)[1]) + 2), "Z");
  EXPECT_EQ(md.cycleTable(1)[0], 255);
  EXPECT_EQ(plat::GetU16(md.multiLetterWords(0)), 33);  // AP=, the polar angle
}

// The generated lathe: two axes, X programmed and shown as a diameter, G18,
// constant surface speed, turret tools with cutting-edge positions.
TEST_F(MachineDataTest, SampleLatheMachineDataLoads) {
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string sample = std::string(bin) + "/SAMPLE_LATHE/MACHINE/";
  SetFolders(sample, sample, Dir("mach"));
  ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;

  const ChannelMachineData& md = Ch().md;
  EXPECT_EQ(md.axisLetters(0), 'X');
  EXPECT_EQ(md.axisLetters(1), 'Z');
  EXPECT_EQ(md.axisLetters(2), 255);
  EXPECT_EQ(md.axisMask(), 0x33);
  EXPECT_EQ(md.diameterAxes(), 0x01);
  EXPECT_TRUE(md.displayOptions() & ChannelMachineData::kDisplayDiameterPositions);
  EXPECT_EQ(Ch().sd.defaultG(md.groupOfG(17)), 18);
  EXPECT_NE(md.groupOfG(96), 255);
  EXPECT_EQ(Ch().sd.defaultG(md.groupOfG(96)), 97);
  EXPECT_EQ(md.dialectOptions(0), 0x02);  // T0303: tool 3, offset row 3
  EXPECT_EQ(Ch().sd.toolKind(1), 3);
  EXPECT_EQ(Ch().sd.effectiveToolRadius(1), 8000);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 1), -2000000);
}

}  // namespace
