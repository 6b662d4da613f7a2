// The operator's input line and the acceptance of typed input: address-form
// editing by operating mode, plain lines, operator words, the access, format
// and range checks, and the service trace command. Keys go through
// key_Dispatch as the control cycle sends them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/tests/input_fixture.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/tests/tempdir.h"

namespace {

using Bytes = std::vector<u8>;

// Key events as key_Dispatch receives them; printable keys are sent by Type below as their plain
// character byte instead.
constexpr u16 kEnter = 0x1C0D, kBackspace = 0x0E08, kRubout = 0x007F, kF10 = 0x4400, kDel = 0x5300;
constexpr u16 kOperatorWordKey = 0x9300;  // key state 1147

// Operator messages are a bit array, eight to a byte: message 52, for example, is bit 52 % 8 = 4
// of byte 52 / 8 = 6.
bool Message(u32 n) { return (g_opMessages[n / 8] >> (n % 8)) & 1; }

// Starts every test on the address-form line (family 0x10) in operating mode 1; table tests call
// SetUp() again per case because the fixture runs it only once per TEST_F.
class InputLine : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_controlFlags = 0x10;
    Mode(1);
  }
  // The operating mode that decides which letters and keys the line takes is kept in
  // g_uiState[18].
  static void Mode(u8 mode) { g_uiState[18] = mode; }
  // Each character goes through key_Dispatch as a separate key, in order, so the rules of the line
  // apply between keystrokes as they would when typing.
  static void Type(const char* keys) {
    for (const char* c = keys; *c; ++c) key_Dispatch(u8(*c));
  }
  static std::string Address() { return g_inputAddress; }
  static std::string Line() { return g_inputLine; }
  // Fills one g_addressRanges entry (minimum, maximum, format, letter) that Enter checks the typed
  // address against.
  static void Range(u32 entry, char letter, f64 min, f64 max, u16 format) {
    g_addressRanges[entry] = {min, max, format, u8(letter)};
  }
  // Empties the command queue, returning each entry's command number from bytes 1 and 2 and its
  // payload from byte 3 up to the length util_RingGet reports; a later Drain sees only newer
  // posts.
  static std::vector<std::pair<u16, Bytes>> Drain() {
    std::vector<std::pair<u16, Bytes>> out;
    u8 e[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), Bytes(e + 3, e + n)});
    return out;
  }
};

// ---- Address-form line (family 0x10) -------------------------------------------------

struct AddressCase {
  const char* name;
  u8 mode;
  const char* keys;
  const char* address;
};

TEST_F(InputLine, AddressLineFollowsTheRulesOfTheLetterAndTheMode) {
  const AddressCase cases[] = {
      {"letter, digits and point", 1, "X12.", "X 12."},
      {"a new letter starts a new address", 1, "X12.Z", "Z "},
      {"digits need a letter first", 1, "12", ""},
      {"a second point is dropped", 1, "X1.2.", "X 1.2"},
      {"minus goes before the digits, once", 1, "X12--", "X -12"},
      {"plus removes the minus", 1, "X12-+", "X 12"},
      {"a full line replaces its last digit", 1, "X123456789", "X 1234569"},
      {"the point stays at the end of a full line", 1, "X1234567.8", "X 1234568."},
      {"D takes its number and an equals sign", 1, "D5", "D5="},
      {"assignment value", 1, "D5-7", "D5=7"},
      {"program range in operating mode 1", 1, "O12-15", "O 12-15"},
      {"lower case is upper-cased", 1, "x3", "X 3"},
      {"operating mode 4 takes only O and N", 4, "X1O7", "O 7"},
      {"operating mode 0 takes X, Z, F and S", 0, "G1F2", "F 2"},
      {"operating mode 3 takes no letter", 3, "X1", ""},
      {"operating mode 10 takes letters but no digits", 10, "X1", "X "},
  };
  // A fresh SetUp per case clears the line and messages so no case inherits the previous one's
  // letter or digits.
  for (const AddressCase& c : cases) {
    SetUp();
    Mode(c.mode);
    Type(c.keys);
    EXPECT_EQ(Address(), c.address) << c.name;
  }
}

// Outside reset state a letter is swallowed (0 returned) and leaves the address empty, yet '#' is
// handed back and opens a service line that goes on taking letters.
TEST_F(InputLine, AddressLineIsLockedOutsideTheResetState) {
  Ch().stateBits = 0x01;
  EXPECT_EQ(key_Dispatch('X'), 0);
  EXPECT_EQ(Address(), "");
  EXPECT_EQ(key_Dispatch('#'), '#');  // a service line may start
  Type("FC");
  EXPECT_EQ(Address(), "#FC");
}

TEST_F(InputLine, BackspaceKeepsTheLetterAndFirstAcknowledgesMessages) {
  Type("X1");
  key_Dispatch(kBackspace);
  EXPECT_EQ(Address(), "X ");
  alm_SetMessage(40);
  // With a message set, the first backspace only acknowledges it and leaves the address as it was.
  key_Dispatch(kBackspace);
  EXPECT_FALSE(Message(40));
  EXPECT_EQ(Address(), "X ");
  Type("123");
  // Rubout takes back all three digits at once, keeping the letter, where backspace removes one
  // digit at a time.
  key_Dispatch(kRubout);
  EXPECT_EQ(Address(), "X ");
}

// Axis slot 1 holds 255 in the fixture, so Y is refused with message 52 and the line keeps its
// earlier address; naming slot 1 'Y' after a fresh SetUp makes it accepted.
TEST_F(InputLine, YLettersWithoutAYAxisAreRefusedWithMessage52) {
  Type("X1");
  EXPECT_EQ(key_Dispatch('Y'), 0);
  EXPECT_TRUE(Message(52));
  EXPECT_EQ(Address(), "X 1");
  SetUp();
  Ch().md.SetB(kmsd::B_axisLetters + 1, 'Y');
  Type("Y4");
  EXPECT_EQ(Address(), "Y 4");
  EXPECT_FALSE(Message(52));
}

TEST_F(InputLine, LettersAllowedBySituation) {
  struct Case {
    const char* name;
    u16 pageFlags, pageFlags2;
    u8 leaveIndex, mode;
    const char* allowed;
  };
  const Case cases[] = {
      {"G-word page", 0, 0x100, 0, 1, "FGMNST"},
      {"G-word page, mode 4", 0, 0x100, 0, 4, "FGMNOST"},
      {"page without addresses", 0, 0x200, 0, 1, ""},
      {"feed page", 0, 0x800, 0, 1, "FG"},
      {"offset page without Y", 0, 0x400, 0, 1, "FKRTWZ"},
      {"leave index 1", 0, 0, 1, 1, "IKXZ"},
      {"mode 0", 0, 0, 0, 0, "FSXZ"},
      {"mode 1 on an assignment page", 0x100, 0, 0, 1, ""},
      {"mode 1", 0, 0, 0, 1, "DFGIKLMNOPRSTUWXZ"},
      {"mode 2", 0, 0, 0, 2, "DFGIKLMNOPRSTUWXZ"},
      {"mode 4", 0, 0, 0, 4, "NO"},
      {"mode 7", 0, 0, 0, 7, ""},
  };
  // The allowed set is built by asking, for every letter A to Z, whether it may start an address
  // on an empty line in this page and mode situation.
  for (const Case& c : cases) {
    SetUp();
    g_pageFlags = c.pageFlags;
    g_pageFlags2 = c.pageFlags2;
    g_pageLeaveIndex = c.leaveIndex;
    Mode(c.mode);
    std::string allowed;
    for (u8 letter = 'A'; letter <= 'Z'; ++letter)
      if (key_IsAddressLetterAllowed("", letter)) allowed += char(letter);
    EXPECT_EQ(allowed, c.allowed) << c.name;
  }
  SetUp();
  // Monitor mode overrides the mode 1 set: R is taken and X is not.
  sk_SetModeBit(kModeBitMonitor, true);
  EXPECT_TRUE(key_IsAddressLetterAllowed("", 'R'));
  EXPECT_FALSE(key_IsAddressLetterAllowed("", 'X'));
  SetUp();
  // Tool entry flag 0x02 removes X even from mode 0, whose set otherwise holds it.
  g_toolEntryFlags = 0x02;
  Mode(0);
  EXPECT_FALSE(key_IsAddressLetterAllowed("", 'X'));
}

TEST_F(InputLine, SlashAfterABlockNumberBecomesTheSkipKey) {
  // A slash after a block number is not accepted as a letter; instead the key state switches to
  // the skip-block key.
  EXPECT_EQ(key_IsAddressLetterAllowed("N ", '/'), 0);
  EXPECT_EQ(g_keyState, KEY_SKIP_BLOCK);
}

// ---- Operator words -----------------------------------------------------------------

TEST_F(InputLine, OperatorWordsCollectInTheInputLine) {
  // Word letters collect in the plain line while the word state advances; a letter off the word
  // (OFX) drops the state to 0, and a selected program (status bit 0x10) stops words entirely.
  Type("OFFSKILL");
  EXPECT_EQ(Line(), "OFFSKILL");
  EXPECT_EQ(g_wordOffskillState, 1);
  SetUp();
  Type("OFX");
  EXPECT_EQ(g_wordOffskillState, 0);
  SetUp();
  Ch().statusFlags = 0x10;  // a program is selected: no words
  Type("OFF");
  EXPECT_EQ(g_wordOffskillState, 0);
}

TEST_F(InputLine, MonSwitchesMonitorModeOn) {
  Type("MON");
  // Enter finishes the MON word: monitor mode turns on, the line empties and the word state goes
  // back to 0.
  key_Dispatch(kEnter);
  EXPECT_TRUE(sk_ModeBit(kModeBitMonitor));
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(g_wordMonState, 0);
}

TEST_F(InputLine, OffskillNeedsItsOwnKeyAndClearsToolsAndOffsets) {
  Ch().sd.setToolTable(1, 7, 1234);
  Ch().sd.setToolKind(7, 3);
  Ch().sd.setZeroOffsets(14, 3, 55);
  Ch().sd.setZeroOffsets2(0, 0, 66);
  Type("OFFSKILL");
  // Enter alone does not carry out OFFSKILL; the tool entry stays, and only the operator word key
  // clears the tool table, tool kind and both zero offset tables, leaving message 18 and word
  // state 2.
  key_Dispatch(kEnter);
  EXPECT_EQ(Ch().sd.ToolTable(1, 7), 1234);
  SetUp();
  Ch().sd.setToolTable(1, 7, 1234);
  Ch().sd.setToolKind(7, 3);
  Ch().sd.setZeroOffsets(14, 3, 55);
  Ch().sd.setZeroOffsets2(0, 0, 66);
  Type("OFFSKILL");
  key_Dispatch(kOperatorWordKey);
  EXPECT_EQ(Ch().sd.ToolTable(1, 7), 0);
  EXPECT_EQ(Ch().sd.toolKind(7), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(14, 3), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets2(0, 0), 0);
  EXPECT_EQ(g_inputError, 18);
  EXPECT_EQ(g_wordOffskillState, 2);
}

TEST_F(InputLine, ProgkillLeavesTheProgramLetterInTheLine) {
  Type("PROGKILL");
  // After PROGKILL the line and the address hold just the program letter, ready for the number of
  // the program.
  key_Dispatch(kOperatorWordKey);
  EXPECT_EQ(Line(), "O");
  EXPECT_EQ(Address(), "O ");
  EXPECT_EQ(g_inputError, 18);
  EXPECT_EQ(g_wordProgkillState, 0);
}

// ---- Plain line (other families) ------------------------------------------------------

TEST_F(InputLine, PlainLineTakesTextUpToItsLength) {
  g_controlFlags = 0x02;
  // Family 0x02 drops the leading space and holds at most 79 characters, so 100 further digits
  // stop at that length.
  Type(" A1");
  EXPECT_EQ(Line(), "A1");
  for (int i = 0; i < 100; ++i) key_Dispatch('5');
  EXPECT_EQ(Line().size(), 79u);
  key_Dispatch(kBackspace);
  EXPECT_EQ(Line().size(), 78u);
  g_controlFlags = 0x0A;
  // Family 0x04 upper-cases the typed text, and its rubout empties the whole line rather than one
  // character.
  key_Dispatch(kRubout);  // families 2 + 8 delete one character
  EXPECT_EQ(Line().size(), 77u);
  SetUp();
  g_controlFlags = 0x04;
  Type("ab");
  EXPECT_EQ(Line(), "AB");
  key_Dispatch(kRubout);
  EXPECT_EQ(Line(), "");
}

TEST_F(InputLine, FourBackspacesOnABlockNumberLatch) {
  g_controlFlags = 0x02;
  Type("N1234");
  // Only the fourth backspace in a row on an N line sets the latch; the next ordinary key clears
  // it again.
  for (int i = 0; i < 3; ++i) key_Dispatch(kBackspace);
  EXPECT_EQ(g_backspaceOnN, 0);
  key_Dispatch(kBackspace);
  EXPECT_EQ(g_backspaceOnN, 1);
  key_Dispatch('A');
  EXPECT_EQ(g_backspaceOnN, 0);
}

// ---- Value acceptance (families without 0x10) -----------------------------------------

struct FormatCase {
  u16 format;
  const char* text;
  u8 ok;
  u8 message;
};

TEST_F(InputLine, NumberFormatsOfTheField) {
  const FormatCase cases[] = {
      {0x52, "123.45", 1, 0},      {0x52, "123.456", 0, 2},  {0x52, "123456", 0, 2},
      {0x52, "-1", 0, 3},          {0x152, "-1", 1, 0},      {0x50, "1.5", 0, 5},
      {0x4050, "1.25", 1, 0},      {0x52, "1e5", 0, 4},      {0x52, "inf", 0, 4},
      {0x52, "0x10", 0, 4},        {0x52, "+12", 1, 0},      {240, "10101010", 1, 0},
      {240, "101010101", 0, 2},    {241, "ff", 1, 0},        {241, "fff", 0, 2},
      {243, "1.0", 0, 5},          {225, "1", 1, 0},         {225, "10", 0, 2},
      {0x1E1, "-1", 0, 3},         {244, "A", 1, 0},         {244, "AB", 0, 2},
      {250, "12345.678", 1, 0},    {250, "123456", 0, 2},    {251, "123456.12", 1, 0},
  };
  g_controlFlags = 0x02;
  // Each case sets line, format and width 4 and clears the error first: format 0x52 takes 123.45
  // but refuses 123.456 with message 2 and -1 with message 3, while 0x152 takes -1.
  for (const FormatCase& c : cases) {
    std::strcpy(g_inputLine, c.text);
    g_editFormat = c.format;
    g_editWidth = 4;
    g_inputError = 0;
    EXPECT_EQ(key_CheckNumberFormat(0), c.ok) << std::hex << c.format << " " << c.text;
    EXPECT_EQ(g_inputError, c.message) << std::hex << c.format << " " << c.text;
  }
  // Text fields: only the length counts.
  g_editWidth = kEditWidthText;
  // With the text width only the length is checked: four characters of any kind pass, five are
  // refused.
  g_editFormat = 4;
  std::strcpy(g_inputLine, "AB.-");
  EXPECT_EQ(key_CheckNumberFormat(0), 1);
  std::strcpy(g_inputLine, "ABCDE");
  EXPECT_EQ(key_CheckNumberFormat(0), 0);
}

TEST_F(InputLine, InchCountsOneMoreIntegerDigitAndOneDecimalLess) {
  const u8 index = 5, group = 3;
  // Makes G70 the default of its group by mapping G number 70 to index 5, index 5 to group 3, and
  // group 3's default to 70; format 250 then refuses 12345, which it takes in metric, and takes
  // 1234.5678.
  Ch().md.SetB(kmsd::B_gIndexOfNumber + 70, index);
  Ch().md.SetB(kmsd::B_groupOfG + index, group);
  Ch().sd.setDefaultG(group, 70);
  g_editWidth = 4;
  g_editFormat = 250;
  std::strcpy(g_inputLine, "12345");
  EXPECT_EQ(key_CheckNumberFormat(0), 0);
  std::strcpy(g_inputLine, "1234.5678");
  EXPECT_EQ(key_CheckNumberFormat(0), 1);
}

class Accept : public InputLine {
 protected:
  // A plain-line field named FIELD, width 7, signed format 0x152, on which Enter and Del are
  // allowed.
  void SetUp() override {
    InputLine::SetUp();
    g_controlFlags = 0x02;
    g_editName = "FIELD";
    g_editWidth = 7;
    g_editFormat = 0x152;
    g_editFlags = EDIT_ENTER | EDIT_DEL;
  }
};

TEST_F(Accept, EnterTakesACheckedValueAndEmptiesTheLine) {
  Type("-12.5");
  EXPECT_EQ(key_Dispatch(kEnter), KEY_ENTER);
  EXPECT_EQ(g_inputValue, -12.5);
  EXPECT_EQ(Line(), "");
  // Three decimals exceed format 0x152, so Enter returns 0 with message 2, the previous value
  // -12.5 stays and the text remains in the line.
  Type("1.234");
  EXPECT_EQ(key_Dispatch(kEnter), 0);
  EXPECT_EQ(g_inputError, 2);
  EXPECT_EQ(g_inputValue, -12.5);
  EXPECT_EQ(Line(), "1.234");  // a refused value stays to be mended
}

TEST_F(Accept, KeysNeedTheirFieldFlags) {
  struct Case {
    u8 flags;
    u16 event;
    u16 keyAfter;
    u8 message;
  };
  const Case cases[] = {
      {EDIT_ENTER, kF10, KEY_ENTER, 0},
      {EDIT_INS, kEnter, 0, 35},
      {EDIT_ENTER | EDIT_RESET_ONLY, kEnter, 0, 30},
  };
  // Every case runs outside reset state; a refused key leaves g_inputValue at 9e17, its value
  // after SetUp, while F10 stands in for Enter under EDIT_ENTER.
  for (const Case& c : cases) {
    SetUp();
    g_editFlags = c.flags;
    Ch().stateBits = 0x01;
    Type("7");
    EXPECT_EQ(key_Dispatch(c.event), c.keyAfter) << int(c.flags);
    EXPECT_EQ(g_inputError, c.message) << int(c.flags);
    EXPECT_EQ(g_inputValue, c.message ? 9e17 : 7.0) << int(c.flags);
  }
  // Del on an empty line clears the value.
  SetUp();
  // Del with nothing typed is accepted as an entry and sets the value to zero.
  EXPECT_EQ(key_Dispatch(kDel), KEY_ENTER);
  EXPECT_EQ(g_inputValue, 0.0);
}

TEST_F(Accept, BinaryFieldRefusesOtherDigits) {
  g_editFormat = 240;
  Type("102");
  EXPECT_EQ(key_Dispatch(kEnter), 0);
  EXPECT_EQ(g_inputError, 4);
  // A refused line stays, so it is emptied by hand before the next value is typed.
  g_inputLine[0] = 0;
  Type("101");
  key_Dispatch(kEnter);
  EXPECT_EQ(g_inputValue, 5.0);
}

TEST_F(Accept, ProtectedFieldAsksForTheAccessCode) {
  g_editFlags = EDIT_ENTER | EDIT_ACCESS_CODE;
  std::strcpy(g_accessCode, "4321");
  Type("5");
  // The first Enter on a protected field discards the typed value, raises message 36 and moves the
  // access state to 1, where the next entry is read as the code.
  EXPECT_EQ(key_Dispatch(kEnter), 0);
  EXPECT_EQ(g_inputError, 36);
  EXPECT_EQ(g_uiState[kAccessState], 1);
  EXPECT_EQ(Line(), "");  // the value typed before is not taken
  Type("1234");           // the built-in default is no longer the code
  key_Dispatch(kEnter);
  // A wrong code gives message 37 and keeps the access state at 1, so another attempt may follow.
  EXPECT_EQ(g_inputError, 37);
  EXPECT_EQ(g_uiState[kAccessState], 1);
  g_inputLine[0] = 0;
  Type("4321");
  key_Dispatch(kEnter);
  // The right code moves the access state to 2 and is not taken as a value; values typed after
  // that are accepted.
  EXPECT_EQ(g_uiState[kAccessState], 2);
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(g_inputValue, 9e17);  // the code is no value
  Type("42");
  key_Dispatch(kEnter);
  EXPECT_EQ(g_inputValue, 42.0);
}

// A code half typed is given up with its characters on Esc; the next value
// asks for the code again.
TEST_F(Accept, EscGivesUpAHalfTypedAccessCode) {
  g_editFlags = EDIT_ENTER | EDIT_ACCESS_CODE;
  std::strcpy(g_accessCode, "4321");
  Type("5");
  key_Dispatch(kEnter);
  Type("1234");
  // Esc empties the half-typed code and returns the access state to 0, so the following Enter asks
  // for the code again with message 36.
  key_Dispatch(0x011B);
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(g_uiState[kAccessState], 0);
  Type("7");
  key_Dispatch(kEnter);
  EXPECT_EQ(g_inputError, 36);
  EXPECT_EQ(g_inputValue, 9e17);
  // An unlocked field stays unlocked on Esc.
  g_uiState[kAccessState] = 2;
  key_Dispatch(0x011B);
  EXPECT_EQ(g_uiState[kAccessState], 2);
}

// ---- Address ranges (family 0x10) -----------------------------------------------------

struct RangeCase {
  const char* keys;
  const char* line;  // the line after Enter
  u32 message;       // operator message, 0 none
};

TEST_F(InputLine, AddressValuesAreCheckedAndNormalised) {
  const RangeCase cases[] = {
      {"X1500", "X1.500", 0},  {"X1.5", "X1.500", 0},   {"X-100.5", "X-100.5", 48},
      {"X99", "X0.099", 0},    {"T5", "T05", 0},        {"T7", "T7", 48},
      {"S1", "S1", 49},       {"T", "T", 0},
  };
  for (const RangeCase& c : cases) {
    SetUp();
    // X must lie within -100..100 with format 0x43, T within 1..6 with format 0x420: X1500 and X99
    // become X1.500 and X0.099, T5 is written T05, an out-of-range X or T keeps its text with
    // message 48, and S, which has no entry, gives 49.
    Range(0, 'X', -100, 100, 0x43);
    Range(1, 'T', 1, 6, 0x420);
    Type(c.keys);
    key_Dispatch(kEnter);
    EXPECT_EQ(Line(), c.line) << c.keys;
    // Exactly the expected one of messages 48, 49 and 50 must be set, the others clear.
    for (u32 m : {48u, 49u, 50u}) EXPECT_EQ(Message(m), m == c.message) << c.keys << " message " << m;
  }
}

TEST_F(InputLine, MonitorAddressGetsItsEqualsSign) {
  // In monitor mode the range entry with the letter '=' applies: M5 comes back as M05= and M123,
  // above 99, raises message 50.
  Range(0, '=', 0, 99, 0x420);
  sk_SetModeBit(kModeBitMonitor, true);
  Type("M5");
  key_Dispatch(kEnter);
  EXPECT_EQ(Address(), "M05=");
  SetUp();
  Range(0, '=', 0, 99, 0x420);
  sk_SetModeBit(kModeBitMonitor, true);
  Type("M123");
  key_Dispatch(kEnter);
  EXPECT_TRUE(Message(50));
}

// ---- Service trace command ------------------------------------------------------------

TEST_F(InputLine, TraceCommandPostsItsFunctionList) {
  // The command also opens and closes the DNC trace in the program's folder.
  plat_test::TempDir dir;
  std::string folder = dir.path();
  char* const saved = g_programFolder;
  // The program folder points at the temporary folder so the DNC trace file is created there; the
  // saved pointer is put back before the last case.
  g_programFolder = folder.data();
  g_controlFlags = 0x02;
  std::strcpy(g_inputLine, "#fc_trace L5 504");
  // A #fc_trace line posts one command 528 entry, opens the DNC trace and empties the line; the
  // key itself returns 0.
  EXPECT_EQ(key_Dispatch(kEnter), 0);
  auto posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, 528);
  EXPECT_EQ(posted[0].second, (Bytes{1, 0x8D, 0x13, 0xF8, 0x01, 0xFF, 0xFF}));
  EXPECT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_TRACE);
  EXPECT_TRUE(std::filesystem::exists(dir / "_dnctr.dbg"));
  EXPECT_EQ(Line(), "");
  // Only 19 characters are read.
  std::strcpy(g_inputLine, "#FC_TRACE 1,2,3,4,56789");
  // The first 19 characters end at the 5 of 56789, so the rest of that number is not posted.
  key_Dispatch(kEnter);
  posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].second, (Bytes{1, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFF, 0xFF}));
  std::strcpy(g_inputLine, "#FC_TRACE OFF");
  // OFF posts a single zero byte and closes the DNC trace again.
  key_Dispatch(kEnter);
  posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].second, (Bytes{0}));
  EXPECT_FALSE(dnc_GetStatusFlags() & DNC_STATUS_TRACE);
  g_programFolder = saved;
  // Other service words are ignored and stay in the line.
  std::strcpy(g_inputLine, "#FC_OTHER");
  // A # word other than FC_TRACE posts nothing and leaves its text in the line.
  key_Dispatch(kEnter);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Line(), "#FC_OTHER");
}

}  // namespace
