// Programs and data in the syntax of every control family: the texts that
// go out (compared with the golden files in golden/), the same texts read
// back into cleared tables, and broken input that must change nothing.
// Set KMX_UPDATE_GOLDEN=1 to write the golden files from the current output.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/tests/data_io_fixture.h"

namespace {

// Appended, not concatenated: gcc 12 warns wrongly on "O" + string in Release.
std::string ProgramName(int n) {
  std::string name = "O";
  name += std::to_string(n);
  return name;
}

using namespace dio_test;

class FamilyTest : public dio_test::ProgramIoTest {
 protected:
  void SetUp() override {
    ProgramIoTest::SetUp();
    savedFlags_ = g_controlFlags;
    key_ResetInputForTest();
    g_aset->bytes[AsetBlock::kByteArea + 94] = '%';
    SetOptions(0x08, 0x01 | 0x02 | 0x08);
  }
  void TearDown() override {
    g_controlFlags = savedFlags_;
    ProgramIoTest::TearDown();
  }
  // The family, with the end character active as its senders use it.
  static void UseFamily(u8 flags) {
    g_controlFlags = flags;
    g_aset->bytes[AsetBlock::kByteArea + 93] = 0x01;
  }
  static void AllowOverwrite(bool on) { g_aset->bytes[AsetBlock::kByteArea + 93] = on ? 0x81 : 0x01; }
  // Axes X, Z, Y.
  static void AddYAxis() { Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_axisLetters + 2] = 'Y'; }

  // The item as the output cycles produce it: start line, body lines, end
  // line; a range of programs one after the other. -1 when a start failed.
  static std::string Send(i16 kind, u8 interfaceClass, u16 first = 0, u16 last = 0) {
    g_dio = DioState{};
    g_dio.interfaceClass = interfaceClass;
    g_dio.kind = kind;
    g_dio.first = first;
    g_dio.last = last;
    g_dioFlags = DIO_FIRST_CYCLE;
    std::string text;
    char line[kDioLineSize];
    const bool programs = kind == DIO_MAIN_PROGRAMS || kind == DIO_SUBPROGRAMS;
    for (u32 guard = 0; guard < 1000; ++guard) {
      i32 status = 0;
      u32 length = dio_FormatStartLine(line, &status);
      g_dioFlags &= u8(~DIO_FIRST_CYCLE);
      if (status == -3) continue;
      if (status == 1) break;
      if (status != 0) return "start " + std::to_string(status);
      text.append(line, length);
      g_dio.n = kind == DIO_TOOL_DATA ? 1 : programs ? g_dio.n : 0;
      while ((length = dio_FormatNextLine(line)) != 0) {
        text.append(line, length);
        if (!programs) ++g_dio.n;
      }
      // Family 0x02 ends a serial range once, after its last program.
      if (!programs || interfaceClass != DIO_CLASS_SERIAL || !dio_IsFamily02()) {
        length = dio_FormatEndLine(line);
        text.append(line, length);
      }
      if (!programs) return text;
    }
    if (interfaceClass == DIO_CLASS_SERIAL && dio_IsFamily02()) {
      char end[kDioLineSize];
      text.append(end, dio_FormatEndLine(end));
    }
    return text;
  }

  // The text read as the input cycles read it, line by line; every
  // complete item is taken over. The first negative result, else 0.
  static i32 Receive(const std::string& text, u8 interfaceClass) {
    g_dio = DioState{};
    g_dio.interfaceClass = interfaceClass;
    g_dioFlags = DIO_INPUT;
    bool started = false;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string original = text.substr(at, end - at);
      char line[kDioLineSize];
      std::snprintf(line, sizeof line, "%s", original.c_str());
      i32 result = 0;
      if (!started) {
        result = dio_RecognizeStartLine(line);
        if (result == DIO_SKIP_OR_COMPLETE) {
          at = end + 1;
          continue;
        }
        if (result < 0) return result;
        if (result == DIO_NEXT_ITEM) return 0;
        started = true;
        g_dioFlags = u8((g_dioFlags | DIO_START_DONE) & ~DIO_PROGRAM_STORED);
        if (g_dio.kind == DIO_END_OF_TEXT) return 0;
        if (result == DIO_TAKEN) {
          at = end + 1;
          continue;
        }
      }
      result = dio_StoreLine(line);
      if (result < 0) return result;
      if (result > 0) {
        g_dioFlags |= DIO_PROGRAM_STORED;
        if (!dio_CommitItem()) return -9;
        started = false;
      }
      // A serial transfer ends at the end character; disk files are read
      // one after the other.
      if (result == DIO_NEXT_ITEM && interfaceClass == DIO_CLASS_SERIAL) return 0;
      // A new start inside the line: the same line again as a start.
      if (result != DIO_DATA_LINE || interfaceClass == DIO_CLASS_FILE) at = end + 1;
    }
    return started ? -8 : 0;
  }

  u8 savedFlags_ = 0;
};

struct GoldenCase {
  const char* name;
  u8 family;
  i16 kind;
  u8 interfaceClass;
  bool readBack = true;
};

// Every item of every family goes out as its golden text and, read back
// into cleared tables, goes out again as the same text.
TEST_F(FamilyTest, ItemsGoOutAsTheirGoldenTextsAndComeBack) {
  constexpr u8 S = DIO_CLASS_SERIAL, F = DIO_CLASS_FILE;
  const GoldenCase cases[] = {
      {"standard_tools", kStandard, DIO_TOOL_DATA, F},    {"standard_offsets", kStandard, DIO_ZERO_OFFSETS, F},
      {"standard_rotation", kStandard, DIO_ROTATION, F},  {"standard_r_global", kStandard, DIO_R_GLOBAL, S},
      {"standard_r_channel", kStandard, DIO_R_CHANNEL, S}, {"f02_tools", kF02, DIO_TOOL_DATA, F},
      {"f02_offsets", kF02, DIO_ZERO_OFFSETS, S},         {"f02_rotation", kF02, DIO_ROTATION, F},
      {"f02_r_global", kF02, DIO_R_GLOBAL, S},            {"f08_tools", kF08, DIO_TOOL_DATA, S},
      {"f08_offsets", kF08, DIO_ZERO_OFFSETS, F, false},         {"f10_tools", kF10, DIO_TOOL_DATA, F},
      {"f10_rotation", kF10, DIO_ROTATION, F},            {"f10_r_channel", kF10, DIO_R_CHANNEL, S},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseFamily(c.family);
    FillGoldenData();
    const std::string text = Send(c.kind, c.interfaceClass);
    EXPECT_EQ(text, Golden(c.name, text));
    // That family names zero offsets like programs: they travel with its
    // tool data.
    if (!c.readBack) continue;
    std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
    for (u32 r = 700; r <= 999; ++r) g_aset->setRParam(r, 0);
    ASSERT_EQ(Receive(text, c.interfaceClass), 0);
    EXPECT_EQ(g_dio.kind, c.kind);
    EXPECT_EQ(Send(c.kind, c.interfaceClass), text);
  }
}

// Programs of a range go out in each family's syntax and come back into an
// emptied program folder as they were.
TEST_F(FamilyTest, ProgramRangesGoOutAsTheirGoldenTextsAndComeBack) {
  constexpr u8 S = DIO_CLASS_SERIAL, F = DIO_CLASS_FILE;
  const GoldenCase cases[] = {
      {"standard_programs", kStandard, DIO_MAIN_PROGRAMS, S}, {"f02_programs_serial", kF02, DIO_MAIN_PROGRAMS, S},
      {"f02_programs_drive", kF02, DIO_MAIN_PROGRAMS, F},     {"f08_programs", kF08, DIO_MAIN_PROGRAMS, S},
      {"f10_programs", kF10, DIO_MAIN_PROGRAMS, S},           {"standard_subprograms", kStandard, DIO_SUBPROGRAMS, S},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseFamily(c.family);
    WritePrograms();
    const std::string o5 = programs_.Read("O5"), o12 = programs_.Read("O12"), l6 = programs_.Read("L6");
    const std::string text = Send(c.kind, c.interfaceClass, 0, 14);
    EXPECT_EQ(text, Golden(c.name, text));
    for (const char* name : {"O5", "O12", "L6"}) std::filesystem::remove(programs_ / name);
    ASSERT_EQ(Receive(text, c.interfaceClass), 0);
    if (c.kind == DIO_SUBPROGRAMS) {
      EXPECT_EQ(programs_.Read("L6"), l6);
      continue;
    }
    // Family 0x02 with 0x08 makes the number line the program's first line;
    // family 0x10 drops comments.
    EXPECT_EQ(programs_.Read("O5"), c.family == kF08 ? "O0005\r\n" + o5 : o5);
    EXPECT_EQ(programs_.Read("O12"), c.family == kF08   ? "O0012 (PART)\r\nN10 G0 X1.5\r\nN20 M30\r\n"
                                     : c.family == kF10 ? "O12\r\nN10 G0 X1.5\r\nN20 M30\r\n"
                                                        : o12);
    EXPECT_FALSE(programs_.Exists("O12.TMP"));
  }
}

// Broken or bad input of any family leaves the tables and the program
// folder exactly as they were.
TEST_F(FamilyTest, BadInputChangesNothing) {
  struct Case {
    const char* name;
    u8 family;
    u8 interfaceClass;
    std::string text;
    i32 result;  // -8: the input ended inside the item
  };
  constexpr u8 S = DIO_CLASS_SERIAL, F = DIO_CLASS_FILE;
  const Case cases[] = {
      {"standard program cut off", kStandard, S, "%MPF5\r\nN10 G0 X7\r\n", -8},
      {"standard R line with a further word", kStandard, S, "RPA0\r\nR700=1 X2\r\nM02\r\n", -1},
      {"standard rotation of another letter", kStandard, F, "ZOA1\r\nG154 A=1\r\nM02\r\n", -1},
      {"standard program exists", kStandard, S, "%MPF5\r\nN10\r\nM30\r\n", -2},
      {"standard program number too large", kStandard, S, "%MPF65541\r\nN10\r\nM30\r\n", -1},
      {"02 unknown word", kF02, S, "TOA\r\nG10 P01 X1 Z2 R0.1 Q1\r\nG11 P02\r\n%\r\n", -1},
      {"02 R form without a Y axis", kF02, F, "TOA\r\nG10 G90 P001 R1\r\n%\r\n", -1},
      {"02 G10 without a tool", kF02, F, "TOA\r\nG10 G90\r\n%\r\n", -1},
      {"02 program cut off", kF02, S, "%MPF\r\n:0005\r\nN10G0X7\r\n", -8},
      {"02 tools cut off", kF02, F, "TOA\r\nG10 P01 X1 Z2 R0.1 Q1\r\n", -8},
      {"08 tools cut off", kF08, S, "% \r\nG10 P01 X1 Z2 R0.1 Q1\r\n", -8},
      {"10 tool without kind", kF10, F, "%TOA0000 \r\nT01 X1 Z2 R0.1\r\nG05 X1\r\n", -1},
      {"10 tool 0", kF10, F, "%TOA0000 \r\nT00 X1 Z2 R0.1 L1\r\nG05 X1\r\n", -1},
      {"10 offset 6", kF10, F, "%TOA0000 \r\nG06 X1\r\n", -1},
      {"10 unknown axis", kF10, F, "%TOA0000 \r\nG01 Q1\r\n", -1},
      {"10 tools cut off before G05", kF10, F, "%TOA0000 \r\nT01 X1 Z2 R0.1 L1\r\nG04 X1\r\n", -8},
  };
  WritePrograms();
  FillGoldenData();
  const ChannelSettingData before = Ch().sd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseFamily(c.family);
    if (c.result != DIO_NO_OVERWRITE) AllowOverwrite(true);
    EXPECT_EQ(Receive(c.text, c.interfaceClass), c.result);
    dio_DiscardItem();
    EXPECT_EQ(std::memcmp(Ch().sd.bytes, before.bytes, sizeof before.bytes), 0);
    EXPECT_EQ(g_aset->rParam(700), 1.25);
    EXPECT_EQ(programs_.Read("O5"), "N10 G0 X1.5 Z2\r\n/ N15 G1 Z5\r\nN20 G1 X-3 F0.2\r\nN30 M30\r\n");
    EXPECT_FALSE(programs_.Exists("O5.TMP"));
    EXPECT_FALSE(programs_.Exists("O65541.TMP"));
  }
}

// The search of a range tries a few folder entries per call, so that a
// large folder never holds the control cycle up, and takes the programs in
// the order of their numbers.
TEST_F(FamilyTest, ARangeIsSearchedAFewEntriesAtATime) {
  for (int n = 1; n <= 6; ++n) programs_.Write(ProgramName(n), "M30\r\n");
  programs_.Write("O57", "M30\r\n");
  programs_.Write("O55", "M30\r\n");
  struct Case {
    u16 first, last;
    std::vector<i32> statuses;
    std::string lines;
  };
  const Case cases[] = {
      {50, 60, {-3, 0, 0, 1}, "%MPF55\r\n%MPF57\r\n"},  // five entries, then O6 and O55
      {2, 3, {0, 0, -3, 1}, "%MPF2\r\n%MPF3\r\n"},  // O4-O57 are tried before the end
      {40, 50, {-3, -1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    g_dio = DioState{};
    g_dio.interfaceClass = DIO_CLASS_SERIAL;
    g_dio.kind = DIO_MAIN_PROGRAMS;
    g_dio.first = c.first;
    g_dio.last = c.last;
    g_dioFlags = DIO_FIRST_CYCLE;
    std::vector<i32> statuses;
    std::string lines;
    char line[kDioLineSize];
    for (i32 status = -3; (status == -3 || status == 0) && statuses.size() < 10;) {
      const u32 length = dio_FormatStartLine(line, &status);
      g_dioFlags = 0;
      statuses.push_back(status);
      lines += std::string(line, length);
    }
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_STREQ(g_dioTransferName, "O   3");
}

// Family 0x02 with 0x08: the number line names the program, so the
// program's own letter and number are cut from its first line; a first line
// without them starts on a line of its own.
TEST_F(FamilyTest, Family08SendsTheFirstLineBehindTheNumber) {
  UseFamily(kF08);
  struct Case {
    const char* first;
    const char* sent;
  };
  const Case cases[] = {
      {"O20 (PART)\r\n", ":0020(PART)\r\n"},
      {"o20 x1\r\n", ":0020x1\r\n"},
      {"O20\r\n", ":0020\r\n"},
      {"N10 G0\r\n", ":0020\r\nN10G0\r\n"},
      {"O0 X1\r\n", ":0020O0X1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    programs_.Write("O20", std::string(c.first) + "M30\r\n");
    EXPECT_EQ(Send(DIO_MAIN_PROGRAMS, DIO_CLASS_FILE, 20, 20), std::string("% \r\n") + c.sent + "M30\r\n%\r\n");
  }
  // A line that did not fit is produced once more, cut the same way.
  g_dio = DioState{};
  g_dio.kind = DIO_MAIN_PROGRAMS;
  g_dio.first = g_dio.last = 20;
  g_dioFlags = DIO_FIRST_CYCLE;
  programs_.Write("O20", "O20 (PART)\r\nM30\r\n");
  char line[kDioLineSize];
  i32 status = 0;
  dio_FormatStartLine(line, &status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(dio_FormatNextLine(line), 0u);
  EXPECT_STREQ(line, "(PART)\r\n");
  dio_ProgramLineBack();
  ASSERT_GT(dio_FormatNextLine(line), 0u);
  EXPECT_STREQ(line, "(PART)\r\n");
  ASSERT_GT(dio_FormatNextLine(line), 0u);
  EXPECT_STREQ(line, "M30\r\n");
  EXPECT_EQ(dio_FormatNextLine(line), 0u);
  EXPECT_EQ(g_dio.programFile, nullptr);
  // A transfer broken off lets the program file go.
  g_dioFlags = DIO_FIRST_CYCLE;
  dio_FormatStartLine(line, &status);
  ASSERT_NE(g_dio.programFile, nullptr);
  dio_DiscardItem();
  EXPECT_EQ(g_dio.programFile, nullptr);
}

// Family 0x10 prints a program as that control does: two blanks after the
// block number, the block skip behind it, a point on every value of an
// address with decimals; the operator input then names the program.
TEST_F(FamilyTest, Family10RebuildsProgramLines) {
  UseFamily(kF10);
  g_addressRanges[0] = AddressRange{-9999, 9999, 3, 'X'};
  g_addressRanges[1] = AddressRange{0, 99, 0, 'G'};
  programs_.Write("O12", "N10 G0 X1 (NOTE) M30\r\n/N20 X2.5\r\n/ G1 X3\r\n");
  EXPECT_EQ(Send(DIO_MAIN_PROGRAMS, DIO_CLASS_SERIAL, 12, 12),
            "%0012 \r\nN10  G0 X1. M30\r\nN20  / X2.5\r\n/ G1 X3.\r\n");
  EXPECT_STREQ(g_inputLine, "O0012");
  EXPECT_STREQ(g_inputAddress, "O 0012");
  EXPECT_EQ(g_inputError, 19);
}

// Family 0x10 asks the operator before it replaces a program, names what it
// received in the operator input, and refuses a program other than the one
// the operator waits for.
TEST_F(FamilyTest, Family10AsksBeforeItReplacesAProgram) {
  UseFamily(kF10);
  g_aset->bytes[AsetBlock::kByteArea + 93] = 0;
  programs_.Write("O5", "OLD\r\n");
  g_dio = DioState{};
  g_dio.interfaceClass = DIO_CLASS_SERIAL;
  g_dio.first = g_dio.last = 5;
  g_dioFlags = DIO_INPUT;
  char start[] = "%0005 ";
  ASSERT_EQ(dio_RecognizeStartLine(start), DIO_TAKEN);
  EXPECT_EQ(g_dioOverwriteState, 0);
  EXPECT_EQ(g_inputError, 46);
  EXPECT_STREQ(g_inputAddress, "%MPF 0005");
  g_dioOverwriteState = 2;
  ASSERT_TRUE(dio_CreateRememberedProgram());
  EXPECT_EQ(g_dioOverwriteState, 1);
  char body[] = "N10  G0 X1.", end[] = "N20  M30";
  EXPECT_EQ(dio_StoreLine(body), DIO_TAKEN);
  EXPECT_EQ(programs_.Read("O5"), "OLD\r\n");
  ASSERT_EQ(dio_StoreLine(end), DIO_SKIP_OR_COMPLETE);
  ASSERT_TRUE(dio_CommitItem());
  EXPECT_EQ(programs_.Read("O5"), "N10 G0 X1.\r\nN20 M30\r\n");
  EXPECT_STREQ(g_inputLine, "O0005");
  EXPECT_EQ(g_inputError, 19);
  EXPECT_EQ(g_keyState, 13);  // a single program: taken as if Enter was pressed

  // The operator waits for program 7 (input message 16).
  key_ResetInputForTest();
  g_programLetter = 'O';
  std::strcpy(g_inputLine, "O7");
  g_inputError = 16;
  char other[] = "%0006";
  EXPECT_EQ(dio_RecognizeStartLine(other), DIO_WRONG_NUMBER);
  char wanted[] = "%0007";
  EXPECT_EQ(dio_RecognizeStartLine(wanted), DIO_TAKEN);
  dio_DiscardItem();
  EXPECT_FALSE(programs_.Exists("O7"));
  EXPECT_FALSE(programs_.Exists("O7.TMP"));
}

// Family 0x10 ends its tool data without an end line: the operator input
// names the tool-offset file instead, except on the printer.
TEST_F(FamilyTest, Family10ToolDataNameTheirFileInTheInput) {
  UseFamily(kF10);
  g_dioToolFileNumber = 3;
  Send(DIO_TOOL_DATA, DIO_CLASS_FILE);
  EXPECT_STREQ(g_dioTransferName, "%TOA0003 ");
  EXPECT_STREQ(g_inputLine, "TOA0003");
  EXPECT_STREQ(g_inputAddress, "TOA 0003");
  EXPECT_EQ(g_inputError, 19);
  key_ResetInputForTest();
  g_aset->bytes[AsetBlock::kByteArea + aset::B_transferDevice] = 'P';
  Send(DIO_TOOL_DATA, DIO_CLASS_FILE);
  EXPECT_EQ(g_inputError, 0);
}

// With a Y axis family 0x02 sends first lengths only and family 0x10 the
// first length as Z with its diameter flag.
TEST_F(FamilyTest, ToolDataOfAChannelWithAYAxis) {
  AddYAxis();
  Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_diameterAxes] = 0x04;  // Y
  const GoldenCase cases[] = {{"f02_tools_y", kF02, DIO_TOOL_DATA, DIO_CLASS_SERIAL},
                              {"f10_tools_y", kF10, DIO_TOOL_DATA, DIO_CLASS_SERIAL}};
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseFamily(c.family);
    FillGoldenData();
    Ch().sd.setZeroOffsets(1, 2, 30000);  // Y: 3 mm, 6 as a diameter
    const std::string text = Send(c.kind, c.interfaceClass);
    EXPECT_EQ(text, Golden(c.name, text));
    std::memset(Ch().sd.bytes, 0, sizeof Ch().sd.bytes);
    ASSERT_EQ(Receive(text, c.interfaceClass), 0);
    EXPECT_EQ(Send(c.kind, c.interfaceClass), text);
  }
}

// Each family ends a received program at its own end codes; the end line
// is still part of the program.
TEST_F(FamilyTest, ReceivedProgramsEndAtTheirFamilysEndCodes) {
  struct Case {
    u8 family;
    const char* start;  // lines up to the program's first line
    const char* body;   // codes that end no program of that kind
    const char* end;    // the line that ends the program
  };
  const Case cases[] = {
      {kStandard, "%MPF5\n", "N1 M3\nN2 M17\n", "M2"},
      {kStandard, "%MPF5\n", "N1 M3\nN2 M17\n", "N9 M30"},
      {kStandard, "%SPF5\n", "N1 M30\nN2 M2\n", "M17"},
      {kF10, "%0005\n", "N1 M3\nN2 M2\n", "N9 M17"},
      {kF10, "%0005\n", "N1 M3\nN2 M2\n", "M30"},
      {kF02, "%MPF\n:0005\n", "N1 M3\nN2 M17\nN3 M2\nN4 M30\n", "%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + c.end);
    UseFamily(c.family);
    AllowOverwrite(true);
    const std::string name = std::strstr(c.start, "SPF") ? "L5" : "O5";
    // After a program a line that starts nothing ends the input.
    EXPECT_EQ(Receive(std::string(c.start) + c.body + c.end + "\nN99 AFTER\n", DIO_CLASS_FILE), 0);
    const std::string program = programs_.Read(name);
    EXPECT_EQ(program.find("N99"), std::string::npos);
    // The end line is part of the program, but not family 0x02's end character.
    const std::string last = c.family == kF02 ? "N4 M30\r\n" : std::string(c.end) + "\r\n";
    ASSERT_GE(program.size(), last.size());
    EXPECT_EQ(program.substr(program.size() - last.size()), last);
    std::filesystem::remove(programs_ / name);
  }
}

// A received program that the editor holds is read into it again; one the
// channel has selected, or runs, is not replaced.
TEST_F(FamilyTest, AReceivedProgramReplacesTheEditedOneButNotTheSelectedOne) {
  AllowOverwrite(true);
  key_ResetForTest();
  g_curEditBuffer = &g_edProgramBuffer;
  g_edProgramBuffer.windowStart = 7;
  g_edProgramBuffer.flags = EDF_DIRTY;
  std::strcpy(Ch().sd.editProgram(), "O5");
  std::strcpy(Ch().sd.selectedProgram(), "O6");
  Ch().statusFlags |= chbits::STATUS_PROGRAM_SELECTED;
  g_kernelChannel = &Ch();
  ASSERT_EQ(Receive("%MPF5\nN1 M30\n", DIO_CLASS_FILE), 0);
  EXPECT_EQ(programs_.Read("O5"), "N1 M30\r\n");
  EXPECT_EQ(g_edProgramBuffer.flags, EDF_RELOAD);
  EXPECT_EQ(g_edProgramBuffer.windowStart, 0);
  EXPECT_TRUE(Ch().statusFlags & chbits::STATUS_PROGRAM_SELECTED);
  u8 entry[RING_MAX_PAYLOAD];
  EXPECT_EQ(util_RingGet(g_cmdQueue, entry), 0);

  // The selected program stays as it is, and so does the editor.
  g_edProgramBuffer.flags = EDF_DIRTY;
  programs_.Write("O6", "OLD\r\n");
  EXPECT_EQ(Receive("%MPF6\nN1 M30\n", DIO_CLASS_FILE), DIO_NO_OVERWRITE);
  EXPECT_EQ(programs_.Read("O6"), "OLD\r\n");
  EXPECT_EQ(g_edProgramBuffer.flags, EDF_DIRTY);
  EXPECT_TRUE(Ch().statusFlags & chbits::STATUS_PROGRAM_SELECTED);
  EXPECT_EQ(util_RingGet(g_cmdQueue, entry), 0);
  g_curEditBuffer = nullptr;
}

// A new program start before the last program was complete drops the
// incomplete one.
TEST_F(FamilyTest, AnIncompleteProgramIsDroppedByTheNextStart) {
  AllowOverwrite(true);
  char first[] = "%MPF5", line[] = "N1 G0", second[] = "%MPF7";
  ASSERT_EQ(dio_RecognizeStartLine(first), DIO_TAKEN);
  ASSERT_EQ(dio_StoreLine(line), DIO_TAKEN);
  ASSERT_EQ(dio_RecognizeStartLine(second), DIO_TAKEN);
  EXPECT_FALSE(programs_.Exists("O5.TMP"));
  EXPECT_TRUE(programs_.Exists("O7.TMP"));
  dio_DiscardItem();
  EXPECT_FALSE(programs_.Exists("O7.TMP"));
}

// Family 0x02 with 0x08: a single program received up to the end
// character becomes the program in the editor.
TEST_F(FamilyTest, Family08OpensASingleReceivedProgramInTheEditor) {
  UseFamily(kF08);
  key_ResetForTest();
  struct Case {
    u16 first, last;
    bool opened;
  };
  for (const Case& c : {Case{5, 5, true}, Case{5, 6, false}}) {
    SCOPED_TRACE(c.last);
    Ch().sd.editProgram()[0] = 0;
    g_dio = DioState{};
    g_dio.interfaceClass = DIO_CLASS_SERIAL;
    g_dio.first = c.first;
    g_dio.last = c.last;
    for (const char* text : {"% ", ":0005(NEW)", "N10G0X1"}) {
      char line[kDioLineSize];
      std::strcpy(line, text);
      const i32 result = g_dio.kind == DIO_MAIN_PROGRAMS ? dio_StoreLine(line) : dio_RecognizeStartLine(line);
      ASSERT_GE(result, 0) << text;
    }
    char end[] = "%";
    ASSERT_EQ(dio_StoreLine(end), DIO_NEXT_ITEM);
    ASSERT_TRUE(dio_CommitItem());
    EXPECT_EQ(programs_.Read("O5"), "O0005 (NEW)\r\nN10 G0 X1\r\n");
    EXPECT_EQ(std::string(Ch().sd.editProgram()), c.opened ? "O5" : "");
    std::filesystem::remove(programs_ / "O5");
  }
}

}  // namespace
