// The data input/output soft key: the item each sub-code starts on each
// device, and the 3D view data file written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/operator/data_io_softkeys.h"
#include "control/operator/editor.h"
#include "control/operator/input_line.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"
#include "control/shell/view3d.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "platform/sys/paths.h"
#include "platform/sys/serial.h"
#include "testsupport/pty.h"

namespace {

using namespace dio_test;

class DataIoKeys : public ProgramIoTest {
 protected:
  void SetUp() override {
    ProgramIoTest::SetUp();
    sk_ResetDataIoForTest();
    sk_ResetDispatcherForTest();
    g_inputLine[0] = g_inputAddress[0] = 0;
    g_inputError = 0;
    g_selectedProgramName[0] = 0;
    g_controlFlags = 0;
  }
  void TearDown() override {
    g_view3dVersion = -3;
    g_view3dToolSetting = 6;
    ProgramIoTest::TearDown();
  }
  static void Device(char d) { g_aset->SetB(aset::B_transferDevice, u8(d)); }
};

TEST_F(DataIoKeys, EachSubCodeStartsItsItemOnTheDevicesThatTakeIt) {
  g_dioZoaNumber = 1;
  g_dioRangeFrom = 5, g_dioRangeTo = 9;
  g_dioRange2From = 100, g_dioRange2To = 120;
  struct Case {
    const char* name;
    char device;
    u8 s;
    const char* typed;
    i16 kind;  // DIO_NONE: nothing started
    u16 first, last;
    bool input;
    u8 inputMessage;
    u32 opMessage;
  };
  const Case cases[] = {
      {"rotation out", 'A', 2, "", DIO_ROTATION, 0, 0, false, 0, 0},
      {"tools out", 'A', 3, "", DIO_TOOL_DATA, 0, 0, false, 0, 0},
      {"R parameters not to a drive", 'A', 4, "", DIO_NONE, 0, 0, false, 0, 61},
      {"program range", 'A', 6, "", DIO_MAIN_PROGRAMS, 5, 9, false, 0, 0},
      {"subprogram range", 'C', 7, "", DIO_SUBPROGRAMS, 100, 120, false, 0, 0},
      {"typed range", 'A', 8, "o12-15", DIO_MAIN_PROGRAMS, 12, 15, false, 0, 0},
      {"typed program", 'P', 8, "O7", DIO_MAIN_PROGRAMS, 7, 7, false, 0, 0},
      {"typed name of no program", 'A', 8, "X7", DIO_NONE, 0, 0, false, 0, 0},
      {"all programs", 'B', 9, "", DIO_MAIN_PROGRAMS, 0, 9999, false, 0, 0},
      {"rotation in", 'A', 12, "", DIO_ROTATION, 0, 0, true, 0, 0},
      {"tools in", 'A', 13, "", DIO_TOOL_DATA, 0, 0, true, 0, 0},
      {"programs in", 'A', 14, "", DIO_MAIN_PROGRAMS, 0, 9999, true, 0, 0},
      {"receive needs a serial line", 'A', 1, "", DIO_NONE, 0, 0, false, 41, 0},
      {"input needs a drive", 'P', 13, "", DIO_NONE, 0, 0, false, 41, 0},
      {"input from a serial line is receive", '1', 12, "", DIO_NONE, 0, 0, false, 41, 0},
      {"no such sub-code", 'A', 20, "", DIO_NONE, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dio_ResetTransferForTest();
    alm_ResetForTest();
    g_inputError = 0;
    Device(c.device);
    std::strcpy(g_inputLine, c.typed);
    const u8 result = sk_Execute(SK_DATA_IO, c.s, 9);
    EXPECT_EQ(result, c.s == 8 || c.s > 19 ? 0 : 9);
    EXPECT_EQ(g_inputError, c.inputMessage);
    if (c.opMessage) {
      EXPECT_TRUE(MessageSet(c.opMessage));
    }
    EXPECT_EQ(dio_IsActive() != 0, c.kind != DIO_NONE);
    if (c.kind == DIO_NONE) continue;
    EXPECT_EQ(g_dio.kind, c.kind);
    EXPECT_EQ(dio_IsInput() != 0, c.input);
    if (c.kind <= DIO_SUBPROGRAMS) {
      EXPECT_EQ(g_dio.first, c.first);
      EXPECT_EQ(g_dio.last, c.last);
    }
    EXPECT_STREQ(g_inputLine, "");
  }
  // Bit 0x80 chooses the printer first; sub-code 0 aborts the transfer.
  dio_ResetTransferForTest();
  Device('A');
  sk_Execute(SK_DATA_IO, 0x80 | 3, 0);
  EXPECT_EQ(dio_GetDeviceLetter(), 'P');
  EXPECT_TRUE(dio_IsTransferKind(5));
  EXPECT_EQ(sk_Execute(SK_DATA_IO, 0, 4), 4);
  EXPECT_FALSE(dio_IsActive());
}

// In the family with the program editor the typed program is opened and
// selected before it goes out, so that the operator sees what is sent; the
// program already edited is not opened again.
TEST_F(DataIoKeys, ATypedProgramIsOpenedAndSelectedBeforeItGoesOut) {
  programs_.Write("O7", "N10 G0 X7\r\n");
  const u8 family = g_controlFlags;
  g_controlFlags = 0x0A;
  g_uiState[18] = 1;  // automatic mode
  Device('A');
  std::strcpy(g_inputLine, "O7");
  EXPECT_EQ(sk_Execute(SK_DATA_IO, 8, 9), 0);
  EXPECT_STREQ(g_selectedProgramName, "O7");
  EXPECT_STREQ(g_edProgramBuffer.name, "O7");
  EXPECT_EQ(g_saveRequest, 1);
  EXPECT_TRUE(dio_IsActive());
  EXPECT_EQ(g_dio.first, 7);
  EXPECT_EQ(g_dio.last, 7);
  EXPECT_STREQ(g_inputLine, "");

  dio_ResetTransferForTest();
  g_saveRequest = 0;
  std::strcpy(g_inputLine, "o7");
  sk_Execute(SK_DATA_IO, 8, 9);
  EXPECT_EQ(g_saveRequest, 0);
  EXPECT_TRUE(dio_IsActive());
  g_controlFlags = family;
  g_uiState[18] = 0;
}

TEST_F(DataIoKeys, TheDeviceKeyChoosesAnAlternativeOrThePrinter) {
  g_aset->SetB(aset::B_transferDevice + 1, 'A');
  g_aset->SetB(aset::B_transferDevice + 2, '2');
  struct Case {
    u8 a1;
    char device;
    bool redraw;  // an alternative device leaves the G menu and redraws the page
  } cases[] = {{1, '2', true}, {2, 'A', true}, {3, 'P', false}, {4, 'P', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.a1));
    g_edGMenuActive = 1;
    g_fullRedraw = 0;
    EXPECT_EQ(sk_Execute(SK_DATA_DEVICE, c.a1, 7), 7);
    EXPECT_EQ(dio_GetDeviceLetter(), c.device);
    EXPECT_EQ(g_edGMenuActive, c.redraw ? 0 : 1);
    EXPECT_EQ(g_fullRedraw, c.redraw ? 1 : 0);
  }
  g_edGMenuActive = 0;
  g_fullRedraw = 0;
}

// Written and read back, the file restores every value to its 1/10000 mm,
// in the milling and in the turning layout.
TEST_F(DataIoKeys, TheViewDataFileComesBackExactly) {
  g_view3dVersion = 1;
  Device('A');
  struct Layout {
    bool mill;
    std::vector<u32> values;  // the longs the layout carries
    const char* firstLine;
    const char* valueLine;
    const char* holderLine;
    u32 lines;
  } layouts[] = {
      {true, {16, 17, 18, 19, 20, 22, 23, 24, 25, 26}, "WORKPIECE-REF-PT.(X)    12.345600\r\n",
       "\r\nWORKPIECE-EXPANSION(-X) 25.000100\r\nWORKPIECE-EXPANSION(-Y) 2.300700\r\n", "     2          7\r\n", 17},
      {false, {18, 21, 22, 24, 27}, "WORKPIECE-REF-PT.(Z)    -3.000000\r\n",
       "\r\nWORKPIECE-EXPANSION(+Z) 2.100700\r\nWORKPIECE-EXPANSION(-Z) 2.400700\r\n",
       "     2          7            3               4\r\n", 12},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.mill ? "mill" : "lathe");
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_axisLetters + 2] = l.mill ? 'Y' : 0;
    for (u32 i = 16; i <= 27; ++i) g_aset->SetL(i, i32(i * 1000 + 7));
    g_aset->SetL(16, 123456);
    g_aset->SetL(18, -30000);
    g_aset->SetL(22, 250001);  // a radius: the diameter line holds 50.0002
    g_aset->SetB(aset::B_holderTool + 2, 7);
    g_aset->SetB(aset::B_holderOffset1 + 2, 3);
    g_aset->SetB(aset::B_holderOffset2 + 2, 4);
    const std::vector<u8> filled(g_aset->bytes, g_aset->bytes + sizeof g_aset->bytes);
    ASSERT_EQ(sk_Execute(SK_DATA_IO, 18, 5), 0);
    const std::string text = drive_.Read("3DVIEW.DAT");
    EXPECT_EQ(text.substr(0, std::strlen(l.firstLine)), l.firstLine);
    EXPECT_NE(text.find(l.valueLine), std::string::npos);
    EXPECT_NE(text.find(l.holderLine), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), l.lines);
    if (!l.mill) {
      EXPECT_NE(text.find("WORKPIECE-DIAMETER      50.000200\r\n"), std::string::npos);
    }

    for (u32 i : l.values) g_aset->SetL(i, 0);
    for (u32 h = 1; h <= 6; ++h) g_aset->SetB(aset::B_holderTool + h, 0);
    if (!l.mill) {
      g_aset->SetB(aset::B_holderOffset1 + 2, 0);
      g_aset->SetB(aset::B_holderOffset2 + 2, 0);
    }
    alm_ResetForTest();
    ASSERT_EQ(sk_Execute(SK_DATA_IO, 19, 5), 0);
    EXPECT_FALSE(MessageSet(62));
    EXPECT_EQ(std::vector<u8>(g_aset->bytes, g_aset->bytes + sizeof g_aset->bytes), filled);
  }
  // Family 0x10 says that the file is written and read.
  const u8 family = g_controlFlags;
  g_controlFlags = 0x10;
  for (u8 s : {18, 19}) {
    g_inputError = 0;
    sk_Execute(SK_DATA_IO, s, 5);
    EXPECT_EQ(g_inputError, 19) << int(s);
  }
  g_controlFlags = family;
  // Five holder lines where the view has six: the five are taken, then 62.
  std::string text = drive_.Read("3DVIEW.DAT");
  text.resize(text.rfind("    ", text.size() - 3));
  drive_.Write("3DVIEW.DAT", text);
  g_aset->SetB(aset::B_holderTool + 2, 0);
  ASSERT_EQ(sk_Execute(SK_DATA_IO, 19, 5), 0);
  EXPECT_TRUE(MessageSet(62));
  EXPECT_EQ(g_aset->holderTool(2), 7);
  // No file: 64; no 3D view installed: nothing at all.
  alm_ResetForTest();
  std::filesystem::remove(drive_ / "3DVIEW.DAT");
  sk_Execute(SK_DATA_IO, 19, 5);
  EXPECT_TRUE(MessageSet(64));
  g_view3dVersion = -3;
  sk_Execute(SK_DATA_IO, 18, 5);
  EXPECT_FALSE(drive_.Exists("3DVIEW.DAT"));
  // A page that reads the file draws itself again, without a full redraw.
  g_pageFlags2 = 0x04;
  g_fullRedraw = g_repaintRequest = 0;
  EXPECT_EQ(sk_Execute(SK_DATA_IO, 10, 5), 0);
  EXPECT_EQ(g_repaintRequest, 1);
  EXPECT_EQ(g_fullRedraw, 0);
  g_pageFlags2 = 0;
  g_repaintRequest = 0;
}

// A value line or holder line that does not hold a length an operator could
// type, or a whole tool or offset number of a byte, is no number of the file:
// message 62, and the value stays as it was.
TEST_F(DataIoKeys, TheViewDataFileRefusesValuesOutOfRange) {
  g_view3dVersion = 1;
  Device('A');
  Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_axisLetters + 2] = 0;  // lathe: offsets too
  ASSERT_EQ(sk_Execute(SK_DATA_IO, 18, 5), 0);
  const std::string good = drive_.Read("3DVIEW.DAT");
  const struct {
    const char* from;  // replaced in the written file
    const char* to;
  } cases[] = {
      {"WORKPIECE-REF-PT.(Z)    0.000000", "WORKPIECE-REF-PT.(Z)    nan"},
      {"WORKPIECE-REF-PT.(Z)    0.000000", "WORKPIECE-REF-PT.(Z)    1e300"},
      {"WORKPIECE-REF-PT.(Z)    0.000000", "WORKPIECE-REF-PT.(Z)    -250000.5"},
      {"WORKPIECE-DIAMETER      0.000000", "WORKPIECE-DIAMETER      inf"},
      {"     1          0            0               0", "     1        300            0               0"},
      {"     1          0            0               0", "     1          0           -1               0"},
      {"     1          0            0               0", "     1          0            0             2.5"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    drive_.Write("3DVIEW.DAT", text);
    for (u32 i = 16; i <= 27; ++i) g_aset->SetL(i, 5);
    for (u32 h = 1; h <= 6; ++h) g_aset->SetB(aset::B_holderTool + h, 9), g_aset->SetB(aset::B_holderOffset1 + h, 9);
    alm_ResetForTest();
    ASSERT_EQ(sk_Execute(SK_DATA_IO, 19, 5), 0);
    EXPECT_TRUE(MessageSet(62)) << c.to;
    EXPECT_EQ(g_aset->L(18), std::strncmp(c.to, "WORKPIECE-REF", 13) == 0 ? 5 : 0) << c.to;
    EXPECT_EQ(g_aset->holderTool(1), 9) << c.to;
    EXPECT_EQ(g_aset->holderOffset1(1), 9) << c.to;
  }
  // The longest length that can be typed is taken.
  std::string text = good;
  text.replace(text.find("WORKPIECE-REF-PT.(Z)    0.000000"), 32, "WORKPIECE-REF-PT.(Z)    -99999.999");
  drive_.Write("3DVIEW.DAT", text);
  alm_ResetForTest();
  sk_Execute(SK_DATA_IO, 19, 5);
  EXPECT_FALSE(MessageSet(62));
  EXPECT_EQ(g_aset->L(18), -999999990);
}

// Family 0x10 receives what the input address names: a tool-offset file
// only once one is chosen, and the program the channel has selected only
// after the operator confirmed its number, pressing the key again; then
// that program alone is taken, and it replaces the one in the folder.
TEST_F(DataIoKeys, Family10ConfirmsTheProgramItReceives) {
  const u8 family = g_controlFlags;
  g_controlFlags = 0x10;
  kmx_test::PtyPair pty;
  plat::SetComPortPath(1, pty.SlavePath());
  g_aset->SetW(aset::W_serialBaud, 9600);
  g_aset->SetB(aset::B_serialDataBits, 8);
  g_aset->SetB(aset::B_serialStopBits, 1);
  g_aset->SetB(aset::B_serialParity, 'N');
  struct Case {
    const char* name;
    char device;
    u8 s;
    const char* address;
    const char* selected;  // the selected and edited program
    i16 toolFile;
    bool starts;
    bool asks;
  };
  const Case cases[] = {
      {"the selected program", '1', 1, "O 12", "O12", -1, false, true},
      {"another program than the selected", '1', 1, "O13", "O12", -1, false, false},
      {"a program, none selected", '1', 1, "O5", "", -1, true, false},
      {"a letter alone", '1', 1, "O", "", -1, false, false},
      {"tool data before a file is chosen", '1', 1, "T 3", "", -1, false, false},
      {"tool data of a chosen file", '1', 1, "T 3", "", 3, true, false},
      {"tool data from the drive, no file", 'A', 13, "", "", -1, false, false},
      {"tool data to the printer", 'P', 3, "", "", -1, true, false},
      {"the selected program from the drive", 'A', 15, "O12", "O12", -1, false, true},
      {"another from the drive", 'A', 15, "O7", "O12", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dio_ResetTransferForTest();
    alm_ResetForTest();
    sk_ResetDataIoForTest();
    Device(c.device);
    std::strcpy(g_inputAddress, c.address);
    g_inputLine[0] = 0;
    g_inputError = 0;
    std::strcpy(g_selectedProgramName, c.selected);
    std::strcpy(g_edProgramBuffer.name, c.selected);
    g_dioToolFileNumber = c.toolFile;
    EXPECT_EQ(sk_Execute(SK_DATA_IO, c.s, 9), c.starts || c.asks ? 9 : 0);
    EXPECT_EQ(dio_IsActive() != 0, c.starts);
    EXPECT_EQ(g_dioConfirmState, c.asks ? 1 : 0);
    EXPECT_EQ(MessageSet(56), !c.starts && !c.asks);
    if (!c.asks) continue;
    EXPECT_EQ(g_inputError, 46);
    EXPECT_STREQ(g_inputAddress, "O 0012");
    EXPECT_STREQ(g_inputLine, "O0012");
  }

  // Confirmed from the drive: program 13 is refused, program 12 replaces the old one.
  programs_.Write("O12", "OLD\r\n");
  std::strcpy(Ch().sd.editProgram(), "O12");
  g_programLetter = 'O';
  Device('A');
  for (const char* number : {"13", "12"}) {
    SCOPED_TRACE(number);
    alm_ResetForTest();
    drive_.Write("%MPF00" + std::string(number), "%00" + std::string(number) + " \r\nN10  G0 X1.\r\nN20  M30\r\n");
    std::strcpy(g_inputAddress, "O12");
    sk_Execute(SK_DATA_IO, 15, 9);
    ASSERT_EQ(g_dioConfirmState, 1);
    sk_Execute(SK_DATA_IO, 15, 9);
    RunToEnd();
    EXPECT_EQ(MessageSet(56), std::string(number) == "13");
    std::filesystem::remove(drive_ / ("%MPF00" + std::string(number)));
  }
  EXPECT_FALSE(programs_.Exists("O13"));
  EXPECT_EQ(programs_.Read("O12"), "N10 G0 X1.\r\nN20 M30\r\n");
  EXPECT_EQ(g_dioConfirmState, 0);
  // Confirmed on the serial line: the receive starts.
  Device('1');
  std::strcpy(g_inputAddress, "O12");
  sk_Execute(SK_DATA_IO, 1, 9);
  sk_Execute(SK_DATA_IO, 1, 9);
  EXPECT_TRUE(dio_IsActive());
  EXPECT_EQ(g_dio.kind, DIO_READ_ALL);
  EXPECT_EQ(g_dioConfirmState, 1);
  dio_ResetTransferForTest();
  plat::ResetComPortPaths();
  g_selectedProgramName[0] = g_edProgramBuffer.name[0] = 0;
  g_controlFlags = family;
}

}  // namespace
