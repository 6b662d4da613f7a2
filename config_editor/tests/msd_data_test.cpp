/*
 * Tests machine data held in CMsdData: parsing of the group text, the errors it reports, writing
 * back, values by group and address, and saving to files. Most tests parse a text with
 * ParseMsdText, then check values through GetValue and IsDefined, or write the text with
 * WriteMsdText and read it back. The fixture's Get and Set forward to GetValue and SetValue with
 * sps 0, no type and no confirmation, unless a test passes them. Message boxes raised by the code
 * land in the inherited boxes list, and answer sets the reply a box gives.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config_editor/machine_data/msd_data.h"
#include "config_editor/machine_data/msd_machine_number.h"
#include "config_editor/tests/srnq_test.h"

namespace {

using srnq_test::SrnqTest;

class MsdTest : public SrnqTest {
 protected:
  std::string Get(const std::string& section, const std::string& keyword, int sps = 0,
                  const std::string& type = "") {
    return data.GetValue(section, keyword, sps, type);
  }
  int Set(const std::string& section, const std::string& keyword, const std::string& value, int sps = 0,
          const std::string& type = "", int confirm = 0) {
    return data.SetValue(section, keyword, value, sps, type, confirm);
  }
  CMsdData data;
};

// A line may hold several values, split by spaces or commas, and a line without an address goes on
// where the last one ended. For example "W0 5" then "6 7" fills W0, W1 and W2. Under "<BW>" the
// widths take turns, byte then word, so the word 2 fills B1 and B2 low byte first, and B2 reads
// "0". X, U and Y prefix hex, unsigned and binary numbers: U4294967295 reads back as the signed
// long -1, and Y101 as 5.
TEST_F(MsdTest, DataFillTheFollowingAddressesAsTheControlReadsThem) {
  ASSERT_EQ(data.ParseMsdText("$AMSD\r\nB10 1,2 3\r\n"
                              "$KMSD0\r\nW0 5\r\n6 7\r\nW10 ' A\r\n"
                              "$ASET\r\nB0 <BW> 1 2 3 <*> 4\r\n"
                              "L1 -2 X7FFFFFFF U4294967295 Y101\r\n"
                              "B200 \"A B\" 'XY 9\r\n"),
            0);
  // Streaming boxes[0] only shows the first message when the check fails.
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  struct Case {
    const char* section;
    const char* keyword;
    const char* value;
    bool defined;
  } cases[] = {
      {"$AMSD", "B10", "1", true},    {"$AMSD", "B11", "2", true},     {"$AMSD", "B12", "3", true},
      {"$AMSD", "B13", "0", false},   {"$KMSD", "W0", "5", true},      {"$KMSD", "W2", "7", true},
      {"$KMSD", "W10", "16672", true},
      {"$ASET", "B0", "1", true},     {"$ASET", "W0", "0", false},     {"$ASET", "B1", "2", true},
      {"$ASET", "B2", "0", true},     {"$ASET", "B3", "3", true},      {"$ASET", "B4", "4", true},
      {"$ASET", "L1", "-2", true},    {"$ASET", "L2", "2147483647", true}, {"$ASET", "L3", "-1", true},
      {"$ASET", "L4", "5", true},     {"$ASET", "B200", "65", true},   {"$ASET", "B201", "32", true},
      {"$ASET", "B203", "0", true},   {"$ASET", "B204", "88", true},   {"$ASET", "B205", "9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.section, c.keyword), c.value) << c.section << c.keyword;
    // IsDefined takes a group constant, the address letter and its number, so the section name is
    // mapped to kAmsd, kAset or kKmsd here.
    int group = std::string(c.section) == "$AMSD" ? kAmsd : std::string(c.section) == "$ASET" ? kAset : kKmsd;
    EXPECT_EQ(data.IsDefined(group, c.keyword[0], std::stoi(c.keyword + 1)), c.defined) << c.section << c.keyword;
  }
}

// Errors in the layout of the file (-2) stop the parse. Errors in one value (0) are reported and
// the parse goes on. Each case shows exactly one box with the line number. The $KSET case puts two
// longs at L1075, and the second one, L1076, is past the group's last long.
TEST_F(MsdTest, ParseErrors) {
  struct Case {
    const char* text;
    int result;
    const char* message;
  } cases[] = {
      {"B5 10\r\n", -2, "Error in the machine data: Data before the first group line. Line 1"},
      {"$KMSD\r\n5\r\n", -2, "Error in the machine data: Data before the first address of the group. Line 2"},
      {"$XYZ\r\n", -2, "Error in the machine data: Unknown group. Line 1"},
      {"$KMSD1\r\n", -2, "Error in the machine data: Unknown group. Line 1"},
      {"$KMSD\r\nBX 5\r\n", -2, "Error in the machine data: An address without its number. Line 2"},
      {"$KMSD\r\nB1 \"AB\r\nB2 3\r\n", 0, "Error in the machine data: A text without its closing quote. Line 2"},
      {"$KMSD\r\nB1 ?\r\n", 0, "Error in the machine data: A value that is neither a number nor a text. Line 2"},
      {"$AMSD\r\nL1 5\r\n", 0, "Error in the machine data: The value does not fit at $AMSD L1. Line 2"},
      {"$AMSD\r\nW1 5\r\n", 0, "Error in the machine data: The value does not fit at $AMSD W1. Line 2"},
      {"$KSET\r\nL1075 1 2\r\n", 0, "Error in the machine data: The value does not fit at $KSET L1076. Line 2"},
      {"#MaschinenTypInstall Q\r\n", 0, "Error in the machine data: Unknown machine type. Line 1"},
  };
  for (const Case& c : cases) {
    CMsdData fresh;
    boxes.clear();
    EXPECT_EQ(fresh.ParseMsdText(c.text), c.result) << c.text;
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0], c.message);
  }
  // A refused value defines nothing; the rest of the file is read.
  ASSERT_EQ(data.ParseMsdText("$AMSD\r\nL1 5\r\nB0 1\r\n"), 0);
  EXPECT_FALSE(data.IsDefined(kAmsd, 'L', 1));
  EXPECT_EQ(Get("$AMSD", "B0"), "1");
}

// Comment lines starting with '*' or '#' carry the machine type and number. Both are stored in
// upper case, with inner spaces kept. "$GLOBAL" knows only MaschinenNummer, so any other keyword
// gets -1 from Set and "" from Get.
TEST_F(MsdTest, CommentsGiveMachineTypeAndNumber) {
  ASSERT_EQ(data.ParseMsdText("* MaschinenTypInstall   m\r\n#MaschinenNummer  abc-12 x\r\n$AMSD\r\n"), 0);
  EXPECT_EQ(data.MachineType(), "M");
  EXPECT_EQ(data.MachineNumber(), "ABC-12 X");
  EXPECT_EQ(Get("$GLOBAL", "MaschinenNummer"), "ABC-12 X");
  EXPECT_EQ(Set("$GLOBAL", "MaschinenNummer", "M12-7"), 0);
  EXPECT_EQ(Set("$GLOBAL", "Other", "1"), -1);
  EXPECT_EQ(Get("$GLOBAL", "Other"), "");
  EXPECT_NE(data.WriteMsdText().find("# MaschinenNummer  M12-7\r\n"), std::string::npos);
}

// A machine number with control characters or too long for the writer's
// line made a file that no longer read back.
TEST_F(MsdTest, MachineNumberReadsBackAsWritten) {
  // "*MaschinenNummer " is 17 characters, so the line is 255 characters long. The writer's prefix
  // "# MaschinenNummer  " is 19 characters, so only 236 characters of the number fit and are kept.
  const std::string longNumber(238, '7');  // a whole line of 255
  const struct {
    std::string comment, number;
  } cases[] = {
      {std::string("*MaschinenNummer 12\x01$KMSD x\r\r"), "12"},
      {"*MaschinenNummer " + longNumber, std::string(236, '7')},
  };
  // The first case ends the number at its first control character. Both cases check that writing,
  // reading and writing again give the same text.
  for (const auto& c : cases) {
    CMsdData first;
    ASSERT_EQ(first.ParseMsdText(c.comment + "\r\n$AMSD\r\nB0 1\r\n"), 0);
    EXPECT_EQ(first.MachineNumber(), c.number);
    const std::string written = first.WriteMsdText();
    CMsdData again;
    ASSERT_EQ(again.ParseMsdText(written), 0) << written;
    EXPECT_EQ(again.WriteMsdText(), written);
  }
  // Set also cuts the number at a control character and still returns 0.
  EXPECT_EQ(Set("$GLOBAL", "MaschinenNummer", "M1\n2"), 0);
  EXPECT_EQ(data.MachineNumber(), "M1");
  EXPECT_EQ(Set("$GLOBAL", "MaschinenNummer", "\x01M1"), 0);  // ends before it starts
  EXPECT_EQ(data.MachineNumber(), "");
}

// The type line reads back as written, also without a type.
TEST_F(MsdTest, MachineTypeLine) {
  const struct {
    const char* line;
    const char* type;
    size_t errors;
  } cases[] = {
      {"# MaschinenTypInstall  T", "T", 0}, {"# MaschinenTypInstall  M", "M", 0},
      {"*MaschinenTypInstall d", "D", 0},   {"# MaschinenTypInstall  ", "", 0},
      {"# MaschinenTypInstall\t", "", 0},   {"# MaschinenTypInstall", "", 0},
      {"# MaschinenTypInstall  Q", "", 1},
  };
  // The writer puts out the type line even when the type is empty. An unknown type such as Q gives
  // one box and an empty type, and the rewritten file then reads back with no box.
  for (const auto& c : cases) {
    CMsdData first;
    boxes.clear();
    ASSERT_EQ(first.ParseMsdText(std::string(c.line) + "\r\n$AMSD\r\nB0 1\r\n"), 0) << c.line;
    EXPECT_EQ(first.MachineType(), c.type) << c.line;
    EXPECT_EQ(boxes.size(), c.errors) << c.line;
    const std::string written = first.WriteMsdText();
    EXPECT_EQ(written.rfind(std::string("# MaschinenTypInstall  ") + c.type + "\r\n$AMSD\r\n", 0), 0u) << written;
    CMsdData again;
    boxes.clear();
    ASSERT_EQ(again.ParseMsdText(written), 0);
    EXPECT_EQ(again.MachineType(), c.type) << c.line;
    EXPECT_TRUE(boxes.empty()) << c.line << ": " << boxes[0];
  }
}

// A number typed in lower case made the machine's own file another's.
TEST_F(MsdTest, MachineNumberIsKeptAsEveryReadGivesIt) {
  // The number is stored in upper case. That lets the compare mode of OpenMsdFile (3) match the
  // file that mode 2 has just written.
  ASSERT_EQ(Set("$GLOBAL", "MaschinenNummer", "m12-9a"), 0);
  EXPECT_EQ(Get("$GLOBAL", "MaschinenNummer"), "M12-9A");
  ASSERT_EQ(data.OpenMsdFile(Path("D.DAT"), 2), 0);
  EXPECT_EQ(data.OpenMsdFile(Path("D.DAT"), 3), 0);
}

TEST_F(MsdTest, WriterWritesDefinedAddressesOnly) {
  // An empty memory still writes the type line and all four groups, with $KMSD and $KSET numbered
  // 0. Within a group the writer puts out longs, then words, then bytes. Each address is
  // left-aligned in six columns after two spaces.
  EXPECT_EQ(data.WriteMsdText(), "# MaschinenTypInstall  \r\n$AMSD\r\n$ASET\r\n$KMSD0\r\n$KSET0\r\n");
  ASSERT_EQ(data.ParseMsdText("#MaschinenTypInstall T\r\n$KSET\r\nB2 255\r\nL1 -5 W0 65535\r\n$AMSD\r\nW0 1\r\n"), 0);
  EXPECT_EQ(data.WriteMsdText(),
            "# MaschinenTypInstall  T\r\n"
            "$AMSD\r\n  W0    1\r\n"
            "$ASET\r\n"
            "$KMSD0\r\n"
            "$KSET0\r\n  L1    -5\r\n  W0    65535\r\n  B2    255\r\n");
}

// B6898 "AB" fills B6898 and B6899 and adds a zero byte at B6900, and all three must survive the
// round trip.
TEST_F(MsdTest, WrittenTextReadsBackToTheSameMemory) {
  const char* text =
      "$AMSD\r\nL0 -1\r\nB0 1 0 3\r\n$ASET\r\nB84 <BWL> 1 2 3 4 5\r\n"
      "$KMSD\r\nL43 7\r\nW107 9\r\nB6898 \"AB\"\r\n$KSET\r\nL1075 -9\r\nB276 'Z\r\n";
  ASSERT_EQ(data.ParseMsdText(text), 0);
  CMsdData again;
  ASSERT_EQ(again.ParseMsdText(data.WriteMsdText()), 0);
  EXPECT_EQ(again.WriteMsdText(), data.WriteMsdText());
  for (const char* place : {"L43", "W107", "B6898", "B6899", "B6900"})
    EXPECT_EQ(again.GetValue("$KMSD", place, 0, ""), data.GetValue("$KMSD", place, 0, "")) << place;
  EXPECT_EQ(again.GetValue("$KSET", "L1075", 0, ""), "-9");
  EXPECT_EQ(again.GetValue("$ASET", "L0", 0, "LONG"), "0");
}

// Get returns "" for an address the group does not have, and "0" for a valid address that was
// never set. Numbers too big for the target saturate: X1FF (511) becomes 255 in a byte, and
// unsigned overflow becomes all ones, read as -1 in a long. A word reads back unsigned, so "-1"
// reads as 65535. Trailing letters after digits are dropped ("12abc" gives 12), while a value with
// no leading number fails.
TEST_F(MsdTest, ValuesByGroupAndAddress) {
  struct Case {
    const char* section;
    const char* keyword;
    const char* value;
    int sps;
    const char* type;
    int result;
    const char* readBack;
  } cases[] = {
      {"$AMSD", "W0", "5", 0, "", 0, "5"},
      {"$AMSD", "W1", "5", 0, "", -1, ""},       // not an address of the control
      {"$AMSD", "L1", "5", 0, "", -1, ""},
      {"$ASET", "B159", "X1FF", 0, "", 0, "255"},
      {"$ASET", "B234", "7", 0, "", 0, "7"},
      {"$ASET", "B235", "7", 0, "", -1, ""},
      {"$ASET", "B233", "1", 0, "LONG", -1, ""},   // a stored type must fit its area too
      {"$KMSD0", "W3", "-1", 0, "", 0, "65535"},
      {"$KMSD", "L2", "U4294967295", 0, "", 0, "-1"},
      {"$KMSD", "L3", "Y1010", 0, "", 0, "10"},
      {"$KMSD", "L4", "U99999999999", 0, "", 0, "-1"},  // saturates
      {"$KMSD", "L6", "99999999999", 0, "", 0, "2147483647"},
      {"$KMSD", "B9", "'AB", 0, "", 0, "65"},
      {"$KMSD", "W9", "'AB", 0, "", 0, "16961"},
      {"$KSET", "B0", "\"A B\"", 0, "", 0, "65"},
      {"$KSET", "B20", "12abc", 0, "", 0, "12"},
      {"$KSET", "B21", "abc", 0, "", -1, "0"},
      {"$KSET", "B22", "\"open", 0, "", -1, "0"},
      {"$KSET", "Q1", "1", 0, "", -1, ""},
      {"$NONE", "B1", "1", 0, "", -1, ""},
      {"$KSET", "B30", "1", 0, "FLOAT", 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.section, c.keyword, c.value, c.sps, c.type), c.result) << c.section << c.keyword << c.value;
    EXPECT_EQ(Get(c.section, c.keyword, c.sps, c.type), c.readBack) << c.section << c.keyword << c.value;
  }
  // The text "A B" from the B0 case spread over B0 to B2 and ended with a defined zero at B3.
  EXPECT_EQ(Get("$KSET", "B1"), "32");  // the rest of the text
  EXPECT_EQ(Get("$KSET", "B3"), "0");   // and its zero byte
  EXPECT_TRUE(data.IsDefined(kKset, 'B', 3));
}

// sps 1 stores values high byte first. B40 as a WORD of 258 (0x0102) therefore gives B40=1 and
// B41=2. The same bytes read with sps 0 give the other order: the long 0x01020304 (16909060) reads
// as 0x04030201, which is 67305985, and W5 is written as 513.
TEST_F(MsdTest, PlcParametersAreBigEndian) {
  EXPECT_EQ(Set("$KSET", "B40", "258", 1, "WORD"), 0);
  EXPECT_EQ(Get("$KSET", "B40"), "1");
  EXPECT_EQ(Get("$KSET", "B41"), "2");
  EXPECT_TRUE(data.IsDefined(kKset, 'B', 41));
  EXPECT_EQ(Get("$KSET", "B40", 1, "WORD"), "258");
  EXPECT_EQ(Set("$KMSD", "W5", "258", 1), 0);
  EXPECT_NE(data.WriteMsdText().find("  W5    513\r\n"), std::string::npos);
  CMsdData again;
  ASSERT_EQ(again.ParseMsdText(data.WriteMsdText()), 0);
  EXPECT_EQ(again.GetValue("$KMSD", "W5", 1, ""), "258");
  EXPECT_EQ(Set("$KMSD", "L5", "-2", 1), 0);
  EXPECT_EQ(Get("$KMSD", "L5", 1), "-2");
  EXPECT_EQ(Set("$KMSD", "L6", "16909060", 1), 0);  // 01 02 03 04
  EXPECT_EQ(Get("$KMSD", "L6", 1), "16909060");
  EXPECT_EQ(Get("$KMSD", "L6"), "67305985");
  EXPECT_EQ(Get("$KMSD", "B0", 0, ""), "0");
}

// An empty value with type WORD returns 1 and undefines the two bytes of that word, B10 and B11.
// The value stays in memory, so Get still gives 7, but the writer leaves the address out.
TEST_F(MsdTest, EmptyValueRemovesTheAddressFromTheFile) {
  ASSERT_EQ(data.ParseMsdText("$KMSD\r\nB10 7 8 9 10\r\n"), 0);
  EXPECT_EQ(Set("$KMSD", "B10", "", 0, "WORD"), 1);
  EXPECT_EQ(Get("$KMSD", "B10"), "7");
  EXPECT_FALSE(data.IsDefined(kKmsd, 'B', 10));
  EXPECT_FALSE(data.IsDefined(kKmsd, 'B', 11));
  EXPECT_TRUE(data.IsDefined(kKmsd, 'B', 12));
  EXPECT_EQ(data.WriteMsdText().find("B10"), std::string::npos);
}

// With confirm 1, defining a new address asks first. The answer No returns 1 and defines nothing.
// An address that is already defined asks nothing, and once a password of level 1 has been
// entered, no question is asked either.
TEST_F(MsdTest, AddingAnAddressAsksAUserOfTheLowestLevel) {
  answer = plat::IDNO;
  EXPECT_EQ(Set("$KMSD", "B10", "5", 0, "", 1), 1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(data.IsDefined(kKmsd, 'B', 10));
  answer = plat::IDYES;
  EXPECT_EQ(Set("$KMSD", "B10", "5", 0, "", 1), 0);
  EXPECT_EQ(Set("$KMSD", "B10", "6", 0, "", 1), 0);  // defined now: no question
  EXPECT_EQ(boxes.size(), 2u);
  ASSERT_TRUE(CPassword::StorePassword(1, "4711", Path("SRNQ.INI"), 2));
  app->password.LoadLevelWords(Path("SRNQ.INI"));
  app->password.CheckPassword("4711");
  EXPECT_EQ(Set("$KMSD", "B11", "5", 0, "", 1), 0);
  EXPECT_EQ(boxes.size(), 2u);
}

// Mode 1 only rewrites a file that already exists, and mode 2 creates the file. Mode 3 compares
// machine numbers: 0 for the same number, 1 for another, and -1 when the file is missing or not
// readable as machine data. A rewrite replaces the whole file and keeps its permissions, even
// read-only ones.
TEST_F(MsdTest, FilesAreWrittenWholeAndCompared) {
  ASSERT_EQ(data.ParseMsdText("#MaschinenNummer 77\r\n$AMSD\r\nB0 1\r\n"), 0);
  EXPECT_EQ(data.OpenMsdFile(Path("NEW.DAT"), 1), -1);
  EXPECT_FALSE(tmp.Exists("NEW.DAT"));
  EXPECT_EQ(data.OpenMsdFile(Path("NEW.DAT"), 2), 0);
  EXPECT_EQ(tmp.Read("NEW.DAT"), data.WriteMsdText());
  Write("SAME.DAT", "#MaschinenNummer 77\r\n");
  Write("OTHER.DAT", "#MaschinenNummer 78\r\n");
  Write("BAD.DAT", "B0 1\r\n");
  EXPECT_EQ(data.OpenMsdFile(Path("SAME.DAT"), 3), 0);
  EXPECT_EQ(data.OpenMsdFile(Path("OTHER.DAT"), 3), 1);
  EXPECT_EQ(data.OpenMsdFile(Path("BAD.DAT"), 3), -1);
  EXPECT_EQ(data.OpenMsdFile(Path("NONE.DAT"), 3), -1);
  std::filesystem::permissions(Path("SAME.DAT"), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_EQ(data.OpenMsdFile(Path("SAME.DAT"), 1), 0);
  EXPECT_EQ(tmp.Read("SAME.DAT"), data.WriteMsdText());
  EXPECT_EQ(std::filesystem::status(Path("SAME.DAT")).permissions(), std::filesystem::perms::owner_read);
}

// A save killed before its rename left its temporary file for good.
TEST_F(MsdTest, ASaveRemovesWhatKilledSavesLeftBehind) {
  // A child that has exited and been reaped gives a process id that no running process holds.
  // Temporary files are named "." + file + ".tmp" + pid + "_" + count. Only those of this file
  // whose process is gone are removed.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".M.DAT.tmp" + std::to_string(gone) + "_0";
  const std::string alive = ".M.DAT.tmp" + std::to_string(::getpid()) + "_7";
  Write("M.DAT", "#MaschinenNummer 1\r\n");
  Write(dead, "half");
  Write(alive, "busy");
  Write(".OTHER.DAT.tmp" + std::to_string(gone) + "_0", "not this file's");
  ASSERT_EQ(data.OpenMsdFile(Path("M.DAT"), 1), 0);
  EXPECT_FALSE(tmp.Exists(dead));
  EXPECT_TRUE(tmp.Exists(alive));
  EXPECT_TRUE(tmp.Exists(".OTHER.DAT.tmp" + std::to_string(gone) + "_0"));
  EXPECT_EQ(tmp.Read("M.DAT"), data.WriteMsdText());
}

TEST_F(MsdTest, NoProjectFileNoMachineData) { EXPECT_EQ(data.ReadMsd(), -1); }

// ReadMsdMachineNumber reads "$MSD$.DAT" in the folder, returns the number in upper case, and
// returns "" when the file is missing.
TEST_F(MsdTest, MachineNumberOfTheMachineFolder) {
  EXPECT_EQ(ReadMsdMachineNumber(tmp.path()), "");
  Write("$MSD$.DAT", "# MaschinenNummer m12-5\r\n$AMSD\r\n");
  EXPECT_EQ(ReadMsdMachineNumber(tmp.path()), "M12-5");
}

}  // namespace
