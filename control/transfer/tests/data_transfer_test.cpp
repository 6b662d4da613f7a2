// Transfers as the control runs them, a little in every cycle: over a
// pseudo-terminal standing in for the serial line and to a drive mapped to
// a scratch folder. Every item goes out and comes back into cleared tables
// unchanged; a transfer broken off changes nothing and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/link/serial_port.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/data_io.h"
#include "control/transfer/data_transfer.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "platform/sys/serial.h"
#include "testsupport/pty.h"

namespace {

using namespace dio_test;

constexpr char kEtx = 0x03;

// What an item carries, cleared.
struct Item {
  const char* text;
  bool driveToo;  // R parameters go to a serial line only
  std::function<void()> clear;
};

class TransferTest : public ProgramIoTest {
 protected:
  void SetUp() override {
    ProgramIoTest::SetUp();
    probed_.probe.purgeKeepsOutput = true;
    g_aset->SetW(aset::W_serialBaud, 9600);
    g_aset->SetB(aset::B_serialDataBits, 8);
    g_aset->SetB(aset::B_serialStopBits, 1);
    g_aset->SetB(aset::B_serialParity, 'N');
    g_aset->SetB(kEndCharacter, kEtx);
    Plug();
    Device('1');
    savedFlags_ = g_controlFlags;
  }
  void TearDown() override {
    g_controlFlags = savedFlags_;
    plat::SetTickSource({});
    plat::SetSleepHandler({});
    dio_ResetTransferForTest();
    plat::ResetComPortPaths();
    ProgramIoTest::TearDown();
  }
  static constexpr u32 kOptions = 93, kEndCharacter = 94;
  static void Device(char letter) { g_aset->SetB(aset::B_transferDevice, u8(letter)); }
  // Option 0x01: the end character ends an input; 0x80: programs may be replaced.
  static void Options(u8 bits) { g_aset->SetB(kOptions, bits); }
  // A new cable on COM1.
  void Plug() {
    pty_ = std::make_unique<kmx_test::PtyPair>();
    plat::SetComPortPath(1, pty_->SlavePath());
  }
  // Bytes from the peer, in pieces that the pty's input buffer holds, with
  // control cycles in between that take them.
  void Send(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 512) {
      const std::string piece = text.substr(at, 512);
      pty_->Send(std::vector<unsigned char>(piece.begin(), piece.end()));
      for (u32 i = 0; i < 8 && dio_IsActive(); ++i) dio_RunCycle();
    }
  }
  std::string Take(int settleMs) {
    const std::vector<unsigned char> bytes = pty_->Received(settleMs);
    return std::string(bytes.begin(), bytes.end());
  }
  // Runs the transfer until it stops (or `cycles` have passed) and returns
  // what went out on the line.
  std::string Run(u32 cycles = 5000, const std::string& end = "") {
    const bool sending = dio_IsTransferKind(1);
    std::string out;
    for (u32 i = 0; i < cycles && dio_IsActive(); ++i) {
      dio_RunCycle();
      out += Take(0);
    }
    if (!sending) return out + Take(0);
    // The kernel hands a pty's bytes on from a work queue: on a busy
    // machine the last ones can come later than any settle time.
    out += Take(200);
    auto ended = [&] { return end.empty() ? EndsAnItem(out) : out.ends_with(end); };
    for (u32 waited = 0; waited < 5000 && !ended(); waited += 50) out += Take(50);
    return out;
  }
  static bool EndsAnItem(const std::string& text) {
    for (const char* end : {"M02\r\n", "M30\r\n", "M17\r\n"})
      if (text.ends_with(end)) return true;
    return false;
  }
  // A serial input of `text`, ended by the end character.
  void Receive(const std::string& text) {
    Options(0x01 | 0x80);
    dio_Start(1, "EIN");
    ASSERT_TRUE(dio_IsActive());
    Send(text);
    Run(50);
    Send(std::string(1, char(g_aset->B(kEndCharacter))));
    // On a busy machine the kernel hands the last bytes on later than the
    // cycles run: wait for them, a few milliseconds at a time.
    Run();
    // Family 0x02 takes an end character only inside an item: after a
    // complete item other than programs and tool data the operator stops.
    if ((g_controlFlags & 0x02) && g_dio.kind > DIO_TOOL_DATA) return dio_Stop(1);
    for (u32 waited = 0; waited < 5000 && dio_IsActive(); waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Run();
    }
  }
  static void FillAll() {
    FillTables();
    Ch().sd.setRParam(0, 2.5);
    Ch().sd.setRParam(699, -7.125);
    g_aset->setRParam(700, 1.25);
    g_aset->setRParam(999, -12345.125);
  }
  static constexpr u32 kEnumerated[] = {0, 1, 3};  // the offset slots that are transferred
  std::vector<Item> Items() {
    const plat_test::TempDir& programs = programs_;
    auto sd = [] { return &Ch().sd; };
    return {
        {"O5", true, [&programs] { std::filesystem::remove(programs / "O5"); }},
        {"TOA", true,
         [sd] {
           for (u32 t = 0; t < kset::kToolCount; ++t) {
             sd()->setToolKind(t, 0);
             for (u32 c = 0; c < kset::kToolColumns; ++c) sd()->setToolTable(c, t, 0);
           }
         }},
        {"ZOA0", true,
         [sd] {
           for (u32 s : kEnumerated)
             for (u32 a = 0; a < 4; ++a) sd()->setZeroOffsets(s, a, 0), sd()->setZeroOffsets2(s, a, 0);
         }},
        {"ZOA1", true, [sd] { for (u32 s : kEnumerated) sd()->setSlotValues(s, 0); }},
        {"RPA0", false, [] { for (u32 n = 700; n <= 999; ++n) g_aset->setRParam(n, 0); }},
        {"RPA1", false, [sd] { for (u32 n = 0; n < kset::kRParamCount; ++n) sd()->setRParam(n, 0); }},
    };
  }

  // Where the tables differ from `before` ("" nowhere).
  static std::string Changed(const std::vector<u8>& before) {
    const std::vector<u8> now = Snapshot();
    const size_t sd = sizeof Ch().sd.bytes;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != before[i]) return i < sd ? "setting data byte " + std::to_string(i) : "R parameter byte " + std::to_string(i - sd);
    return "";
  }
  // The setting data and the central R parameters.
  static std::vector<u8> Snapshot() {
    std::vector<u8> all(Ch().sd.bytes, Ch().sd.bytes + sizeof Ch().sd.bytes);
    all.insert(all.end(), g_aset->bytes + aset::kRParamOffset, g_aset->bytes + sizeof g_aset->bytes);
    return all;
  }
  u8 savedFlags_ = 0;
  kmx_test::ProbeAllLines probed_;
  std::unique_ptr<kmx_test::PtyPair> pty_;
};

constexpr char kProgram[] = "N10 G0 X1\r\nN20 G1 Z-5 F100\r\nN30 M30\r\n";

TEST_F(TransferTest, EveryItemGoesOutOverTheLineAndComesBackUnchanged) {
  SetOptions(0x08, 0x01 | 0x02 | 0x04 | 0x08);
  FillAll();
  programs_.Write("O5", kProgram);
  const std::vector<u8> filled = Snapshot();
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.text);
    alm_ResetForTest();
    Options(0);
    dio_Start(1, item.text);
    ASSERT_TRUE(dio_IsActive());
    const std::string text = Run();
    EXPECT_FALSE(dio_IsActive());
    EXPECT_EQ(g_opMessages[0] | g_opMessages[7] | g_opMessages[8], 0);
    if (std::string(item.text) == "O5") {
      EXPECT_EQ(text, "%MPF5\r\n" + std::string(kProgram));
    }
    if (std::string(item.text) == "ZOA1") {
      EXPECT_EQ(text, "ZOA1\r\nG154 C=30.000000\r\nG155 C=0.000000\r\nG157 C=-1.500000\r\nM02\r\n");
    }
    if (std::string(item.text) == "RPA0") {
      EXPECT_EQ(text.substr(0, 19), "RPA0\r\nR 700 =1.25\r\n");
    }
    if (std::string(item.text) == "RPA1") {
      EXPECT_EQ(text.substr(text.size() - 20), "R 699 =-7.125\r\nM02\r\n");
    }

    item.clear();
    Receive(text);
    EXPECT_FALSE(dio_IsActive());
    EXPECT_EQ(Changed(filled), "");
    EXPECT_EQ(programs_.Read("O5"), kProgram);
  }
}

TEST_F(TransferTest, EveryItemGoesToTheDriveAndComesBackUnchanged) {
  SetOptions(0x08, 0x01 | 0x02 | 0x04 | 0x08);
  FillAll();
  programs_.Write("O5", kProgram);
  Device('A');
  const std::vector<u8> filled = Snapshot();
  const char* files[] = {"%MPF5", "tool.dat", "zero.dat", "rotation.dat"};
  u32 file = 0;
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.text);
    alm_ResetForTest();
    dio_Start(1, item.text);
    Run();
    if (!item.driveToo) {
      EXPECT_TRUE(MessageSet(61));
      continue;
    }
    EXPECT_EQ(g_opMessages[7] | g_opMessages[8], 0);
    ASSERT_TRUE(drive_.Exists(files[file]));
    if (file == 0) {
      EXPECT_EQ(drive_.Read(files[file]), "%MPF5\r\n" + std::string(kProgram));
    }
    ++file;

    item.clear();
    Options(0x80);
    dio_Start(2, item.text);
    ASSERT_TRUE(dio_IsActive());
    Run();
    EXPECT_EQ(g_opMessages[7] | g_opMessages[8], 0);
    EXPECT_EQ(Changed(filled), "");
    EXPECT_EQ(programs_.Read("O5"), kProgram);
  }
}

// Every family's items go out through the cycles, over the line and to the
// drive, as the golden texts of that family (where the cycle sends the same
// text) and come back unchanged: tables byte for byte, programs as texts
// that go out again the same.
TEST_F(TransferTest, EveryFamilysItemsGoOutAndComeBackOverTheCycles) {
  struct Case {
    u8 family;
    const char* item;
    const char* serialGolden;  // "" where no golden text is kept
    const char* driveGolden;
    bool readsBack = true;
    // What of the filled tables the family's text can carry, where less.
    std::function<void()> carried = {};
    // A line of the programs that goes out differently the second time.
    const char* firstLine = "";
    const char* secondLine = "";
  };
  const Case cases[] = {
      {kStandard, "O0,O14", "standard_programs", ""},
      {kStandard, "L0,L14", "standard_subprograms", ""},
      {kStandard, "TOA", "", "standard_tools"},
      {kStandard, "ZOA0", "", "standard_offsets"},
      {kStandard, "ZOA1", "", "standard_rotation"},
      {kStandard, "RPA0", "standard_r_global", ""},
      {kStandard, "RPA1", "standard_r_channel", ""},
      {kF02, "O0,O14", "f02_programs_serial", "f02_programs_drive"},
      {kF02, "TOA", "", "f02_tools"},
      {kF02, "ZOA0", "f02_offsets", ""},
      {kF02, "ZOA1", "", "f02_rotation"},
      {kF02, "RPA0", "f02_r_global", ""},
      {kF08, "O0,O14", "f08_programs", ""},
      {kF08, "TOA", "f08_tools", ""},
      // Its offsets start like a program: they travel with its tool data.
      {kF08, "ZOA0", "", "f08_offsets", false},
      {kF08, "ZOA1", "", ""},
      {kF08, "RPA1", "", ""},
      // It sends no comments, and the blank left of "O12 (PART)" is not read back.
      {kF10, "O0,O14", "f10_programs", "", true, {}, "O12 \r\n", "O12\r\n"},
      // Thousandths of a millimetre: the 0.0999 of offset 2 comes back as 0.1.
      {kF10, "TOA", "", "f10_tools", true, [] { Ch().sd.setZeroOffsets(2, 0, 1000); }},
      // Its tool data carry the offsets; alone they start like a program.
      {kF10, "ZOA0", "", "", false},
      {kF10, "ZOA1", "", "f10_rotation"},
      {kF10, "RPA1", "f10_r_channel", ""},
  };
  // Family 0x10 pauses half a second after each program and holds the port
  // a second after a transfer: the clock moves on as the cycles ask for it.
  u32 now = 5000;
  plat::SetTickSource([&now] { return now++; });
  plat::SetSleepHandler([&now](u32 ms) { now += ms; });
  SetOptions(0x08, 0x01 | 0x02 | 0x08);
  auto isProgram = [](const Case& c) { return c.item[0] == 'O' || c.item[0] == 'L'; };
  // What the item carries, cleared: the other families' tool data carry
  // the lengths, the radius and the kind only (family 0x02 also the wear),
  // and zero offsets: family 0x10 its offsets 1-5, family 0x02 to a drive
  // the enumerated ones.
  auto clear = [this](const Case& c, bool toDrive) {
    const std::string item = c.item;
    if (item[0] == 'O' || item[0] == 'L') {
      for (const char* name : {"O5", "O12", "L6"}) std::filesystem::remove(programs_ / name);
      return;
    }
    if (item == "TOA" && c.family != kStandard) {
      const u32 columns = c.family & 0x02 ? 6 : 3;
      for (u32 t = 0; t < kset::kToolCount; ++t) {
        Ch().sd.setToolKind(t, 0);
        for (u32 col = 1; col <= columns; ++col) Ch().sd.setToolTable(col, t, 0);
      }
      const std::vector<u32> slots = c.family == kF10 ? std::vector<u32>{1, 2, 3, 4, 5}
                                     : toDrive        ? std::vector<u32>(std::begin(kEnumerated), std::end(kEnumerated))
                                                      : std::vector<u32>{};
      for (u32 s : slots)
        for (u32 a = 0; a < 4; ++a) Ch().sd.setZeroOffsets(s, a, 0);
      return;
    }
    for (const Item& i : Items())
      if (item == i.text) i.clear();
  };
  // The drive's files in the order of their numbers, one after the other.
  auto driveText = [this] {
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(drive_.path())) files.push_back(f.path().filename());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      return std::make_pair(a.size(), a) < std::make_pair(b.size(), b);
    });
    std::string text;
    for (const std::string& f : files) text += drive_.Read(f);
    return text;
  };
  auto emptyDrive = [this] {
    for (const auto& f : std::filesystem::directory_iterator(drive_.path())) std::filesystem::remove(f.path());
  };
  for (const Case& c : cases) {
    for (const char device : {'1', 'A'}) {
      const bool toDrive = device == 'A';
      SCOPED_TRACE(std::string(c.item) + " family " + std::to_string(c.family) + " device " + device);
      g_controlFlags = c.family;
      // The golden texts of family 0x02 end with "%"; the others' markers
      // start with it, so they end with ETX.
      g_aset->SetB(kEndCharacter, c.family & 0x02 ? '%' : kEtx);
      FillGoldenData();
      if (c.carried) c.carried();
      const std::vector<u8> filled = Snapshot();
      FillGoldenData();
      WritePrograms();
      emptyDrive();
      alm_ResetForTest();
      key_ResetInputForTest();
      Device(device);
      Options(0);
      dio_Start(1, c.item);
      if (toDrive && c.item[0] == 'R') {
        EXPECT_TRUE(MessageSet(61));
        continue;
      }
      const std::string golden = toDrive ? c.driveGolden : c.serialGolden;
      const std::string expected = golden.empty() ? "" : ReadGolden(golden);
      // Either golden text shows the item's end line, which the line waits for.
      const std::string any = *c.serialGolden ? ReadGolden(c.serialGolden) : *c.driveGolden ? ReadGolden(c.driveGolden) : "";
      const std::string tail = any.empty() ? "" : any.substr(any.rfind('\n', any.size() - 2) + 1);
      std::string text = Run(5000, tail);
      EXPECT_EQ(g_opMessages[7] | g_opMessages[8], 0);
      now += 1000;
      dio_RunCycle();
      if (toDrive) text = driveText();
      if (!expected.empty()) {
        EXPECT_EQ(text, expected);
      }
      if (!c.readsBack) continue;
      clear(c, toDrive);
      if (toDrive) {
        Options(0x01 | 0x80);
        dio_Start(2, isProgram(c) ? (c.item[0] == 'O' ? "O0,O9999" : "L0,L9999") : c.item);
        ASSERT_TRUE(dio_IsActive());
        Run();
      } else if (c.family == kF10 && isProgram(c)) {
        // That family's input ends with its first main program: one input each.
        for (size_t at = 0, next = 0; at < text.size(); at = next) {
          next = std::min(text.find("\n%", at), text.size() - 1) + 1;
          Receive(text.substr(at, next - at));
        }
      } else {
        Receive(text);
      }
      now += 1000;
      dio_RunCycle();
      EXPECT_FALSE(dio_IsActive());
      EXPECT_EQ(g_opMessages[7] | g_opMessages[8], 0);
      EXPECT_EQ(Changed(filled), "");
      if (!isProgram(c)) continue;
      emptyDrive();
      Options(0);
      dio_Start(1, c.item);
      std::string again = Run(5000, tail);
      if (toDrive) again = driveText();
      if (*c.firstLine) text.replace(text.find(c.firstLine), std::strlen(c.firstLine), c.secondLine);
      EXPECT_EQ(again, text);
      now += 1000;
      dio_RunCycle();
    }
  }
}

// A range goes out program by program; the search skips empty files and
// names that are no number, and a range of one number sends that program.
TEST_F(TransferTest, AProgramRangeSendsItsProgramsInTurn) {
  programs_.Write("O5", "M30\r\n");
  programs_.Write("O7", "M2\r\n");
  programs_.Write("O12", "");
  programs_.Write("O13A", "M30\r\n");
  programs_.Write("O20", "M30\r\n");
  for (u32 n = 100; n < 112; ++n) programs_.Write("L" + std::to_string(n), "M17\r\n");
  struct Case {
    const char* range;
    u8 device;
    std::string sent;
  };
  const Case cases[] = {
      {"O0,O15", '1', "%MPF5\r\nM30\r\n%MPF7\r\nM2\r\n"},
      {"O7", '1', "%MPF7\r\nM2\r\n"},
      {"L105,L106", '1', "%SPF105\r\nM17\r\n%SPF106\r\nM17\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    dio_Start(1, c.range);
    std::string sent = Run();
    // The search takes a few names per cycle: the order is the folder's.
    EXPECT_EQ(sent.size(), c.sent.size());
    for (size_t at = 0; at < c.sent.size();) {
      const size_t next = c.sent.find('%', at + 1);
      const std::string one = c.sent.substr(at, next == std::string::npos ? std::string::npos : next - at);
      EXPECT_NE(sent.find(one), std::string::npos) << one;
      at = next == std::string::npos ? c.sent.size() : next;
    }
  }
  alm_ResetForTest();
  dio_Start(1, "O30,O40");
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MessageSet(60));
}

// A line never goes out in pieces: what does not fit into the room left in
// the transmit queue waits whole for a later cycle.
TEST_F(TransferTest, ALineThatDoesNotFitWaitsWhole) {
  kmx_test::LineProbe& probe = probed_.probe;
  programs_.Write("O5", "N10 G1 X100 Z-200 F300\r\nM30\r\n");
  dio_Start(1, "O5");
  probe.txCount = 256 - 12;  // room for the start line only
  dio_RunCycle();
  EXPECT_EQ(Take(200), "%MPF5\r\n");
  dio_RunCycle();
  EXPECT_EQ(Take(200), "");
  probe.txCount = 256 - 40;
  for (u32 i = 0; i < 5; ++i) dio_RunCycle();
  EXPECT_EQ(Take(200), "N10 G1 X100 Z-200 F300\r\nM30\r\n");
  EXPECT_TRUE(dio_IsActive()) << "not over while bytes wait to go out";
  probe.txCount = 0;
  dio_RunCycle();
  EXPECT_FALSE(dio_IsActive());
}

// A host that reads nothing for a while gets every byte once it reads: the
// output waits for room instead of cutting lines, and is not over before the
// last byte has gone.
TEST_F(TransferTest, AHostThatPausesGetsEveryByte) {
  std::string program;
  for (int i = 1; i < 3000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "N%d G1 X%d.%03d Y%d F1000\r\n", i, i % 100, i % 1000, i % 50);
    program += line;
  }
  program += "N9999 M30\r\n";
  programs_.Write("O30", program);
  Options(0);
  dio_Start(1, "O30");
  for (u32 i = 0; i < 400; ++i) dio_RunCycle();  // the host reads nothing
  EXPECT_TRUE(dio_IsActive()) << "the output waits for the host";
  const std::string text = Run(100000);
  EXPECT_FALSE(g_dio.failed);
  EXPECT_EQ(text, "%MPF30\r\n" + program);
}

// One input of several items stores them all; programs through temporary
// files renamed once complete.
TEST_F(TransferTest, OneInputTakesSeveralItems) {
  Receive("%MPF5\r\nN1 G0 X0\r\nM30\r\n%SPF6\r\nM17\r\nRPA1\r\nR 3 =4.5\r\nM02\r\n");
  EXPECT_EQ(programs_.Read("O5"), "N1 G0 X0\r\nM30\r\n");
  EXPECT_EQ(programs_.Read("L6"), "M17\r\n");
  EXPECT_EQ(Ch().sd.rParam(3), 4.5);
  EXPECT_FALSE(programs_.Exists("O5.TMP"));
  EXPECT_FALSE(dio_IsActive());
}

// However a transfer breaks off, the tables and the program folder stay as
// they were, and the operator is told.
TEST_F(TransferTest, ABrokenOffInputChangesNothingAndSaysSo) {
  FillAll();
  programs_.Write("O7", "OLD\r\nM30\r\n");
  const std::vector<u8> before = Snapshot();
  enum How { kCable, kStop, kEndCharacter, kNothing };
  struct Case {
    const char* name;
    std::string text;
    How how;
    std::vector<u32> messages;
  };
  const Case cases[] = {
      {"cable pulled in tool data", "TOA\r\nD1 P0=3 P1=2\r\n", kCable, {23, 65}},
      {"cable pulled in a program", "%MPF7\r\nNEW\r\n", kCable, {23, 65}},
      {"operator stop in offsets", "ZOA0\r\nG154 X=1 Z=2\r\n", kStop, {65}},
      {"operator stop in a program", "%MPF7\r\nNEW\r\n", kStop, {65}},
      {"end character in R parameters", "RPA0\r\nR 700 =9\r\n", kEndCharacter, {65}},
      {"bad character in tool data", "TOA\r\nD1 P0=3 P1=2\r\nD2 P\x7f=1\r\nM02\r\n", kNothing, {62, 65}},
      {"line too long", "TOA\r\nD1 P0=" + std::string(300, '1') + "\r\nM02\r\n", kNothing, {62}},
      {"program exists", "%MPF7\r\nNEW\r\nM30\r\n", kNothing, {63}},
      {"NUL inside a line", std::string("%MPF7\r\nN10 G0 X1\0 Y2\r\nN30 M30\r\n", 31), kNothing, {62, 65}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    Options(c.how == kNothing && c.messages[0] == 63 ? 0x01 : 0x01 | 0x80);
    dio_Start(1, "EIN");
    Send(c.text);
    Run(20);
    if (c.how == kCable) pty_->Unplug();
    if (c.how == kStop) dio_Stop(1);
    if (c.how == kEndCharacter) Send(std::string(1, kEtx));
    Run(20);
    EXPECT_FALSE(dio_IsActive());
    for (u32 m : c.messages) EXPECT_TRUE(MessageSet(m)) << m;
    EXPECT_EQ(Changed(before), "");
    EXPECT_EQ(programs_.Read("O7"), "OLD\r\nM30\r\n");
    EXPECT_FALSE(programs_.Exists("O7.TMP"));
    EXPECT_EQ(g_comOwner[0], COM_OWNER_FREE);
    if (c.how == kCable) Plug();
  }
}

// A text of several programs, as an output of all of them writes it, comes
// back whole: a start line ends the program before it, and where main
// programs and subprograms share their letter (they go out as main
// programs), so does M17.
TEST_F(TransferTest, EveryProgramOfATextOfSeveralComesBack) {
  struct Case {
    const char* what;
    u8 subLetter;
    std::string text;
    std::vector<std::pair<const char*, const char*>> programs;
  };
  const Case cases[] = {
      {"a shared letter", 'O', "%MPF12\r\nN10 G0 X1\r\nN20 M17\r\n%MPF9081\r\nN10 X2\r\nN40 M17\r\n",
       {{"O12", "N10 G0 X1\r\nN20 M17\r\n"}, {"O9081", "N10 X2\r\nN40 M17\r\n"}}},
      {"programs without an end code", 'L', "%MPF12\r\nN10 G0 X1\r\n%SPF7\r\nN1 Z1\r\n%MPF13\r\nN5 M30\r\n",
       {{"O12", "N10 G0 X1\r\n"}, {"L7", "N1 Z1\r\n"}, {"O13", "N5 M30\r\n"}}},
      {"NULs in front of lines (tape leader)", 'L', std::string("\0\0%MPF12\r\n\0N10 G0 X1\r\nN20 M30\r\n\0\0", 33),
       {{"O12", "N10 G0 X1\r\nN20 M30\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progFilePrefix] = c.subLetter;
    Receive(c.text);
    EXPECT_FALSE(g_dio.failed);
    for (const auto& [name, text] : c.programs) {
      EXPECT_EQ(programs_.Read(name), text) << name;
      std::filesystem::remove(programs_ / name);
    }
  }
}

// Even with overwriting allowed, a received program never replaces the
// channel's selected program nor, outside reset state, one the channel
// runs: message 63, whether the channel took it before the start line came
// or while the program came in.
TEST_F(TransferTest, AReceivedProgramNeverReplacesOneTheChannelReads) {
  struct Case {
    const char* what;
    const char* selected;
    u8 state;
    bool takenMidway;  // the channel takes the program after its start line
    bool replaced;
  };
  const Case cases[] = {
      {"selected", "O50", chbits::STATE_RESET, false, false},
      {"running", "O1", chbits::STATE_RUNNING, false, false},
      {"started while it comes", "O1", chbits::STATE_RUNNING, true, false},
      {"selected while it comes", "O50", chbits::STATE_RESET, true, false},
      {"on the stack of a channel in reset", "O1", chbits::STATE_RESET, false, true},
  };
  Ch().programStack.depth = 0;
  std::strcpy(Ch().programStack.levels[0].name, "O50");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alm_ResetForTest();
    programs_.Write("O50", "OLD\r\n");
    auto take = [&c] {
      std::strcpy(Ch().sd.selectedProgram(), c.selected);
      Ch().stateBits = u8(chbits::STATE_AUTOMATIC | c.state);
    };
    std::strcpy(Ch().sd.selectedProgram(), "O1");
    Ch().stateBits = chbits::STATE_AUTOMATIC | chbits::STATE_RESET;
    if (!c.takenMidway) take();
    Options(0x01 | 0x80);
    dio_Start(1, "EIN");
    Send("%MPF50\r\nN10 G0 X99\r\n");
    Run(20);
    if (c.takenMidway) take();
    Send("N20 M30\r\n" + std::string(1, kEtx));
    Run(20);
    EXPECT_FALSE(dio_IsActive());
    EXPECT_EQ(programs_.Read("O50"), c.replaced ? "N10 G0 X99\r\nN20 M30\r\n" : "OLD\r\n");
    EXPECT_EQ(MessageSet(63), !c.replaced);
    EXPECT_FALSE(programs_.Exists("O50.TMP"));
  }
}

// A disk file that ends before its item is complete changes nothing
// either; a file that does not open is said so.
TEST_F(TransferTest, ADriveFileThatEndsEarlyChangesNothing) {
  FillAll();
  Device('A');
  const std::vector<u8> before = Snapshot();
  drive_.Write("tool.dat", "TOA\r\nD1 P0=3 P1=2\r\n");
  dio_Start(2, "TOA");
  Run();
  EXPECT_TRUE(MessageSet(65));
  EXPECT_EQ(Changed(before), "");
  alm_ResetForTest();
  std::filesystem::remove(drive_ / "tool.dat");
  dio_Start(2, "TOA");
  Run();
  EXPECT_TRUE(MessageSet(64));
  alm_ResetForTest();
  plat::SetDriveMap('A', "/nonexistent/drive");
  dio_Start(1, "TOA");
  Run();
  EXPECT_TRUE(MessageSet(64));
  EXPECT_FALSE(MessageSet(66));
  EXPECT_FALSE(dio_IsActive());
}

// Programs come in from every program file on the drive, and a second
// input searches the drive again.
TEST_F(TransferTest, ProgramsComeInFromEveryFileOnTheDrive) {
  Device('A');
  Options(0x80);
  drive_.Write("%MPF5", "%MPF5\r\nN1 G0 X5\r\nM30\r\n");
  drive_.Write("%MPF6", "%MPF6\r\nN1 G0 X6\r\nM30\r\n");
  std::filesystem::create_directory(drive_ / "%MPF7");  // a folder is no program
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove(programs_ / "O5");
    std::filesystem::remove(programs_ / "O6");
    dio_Start(2, "O0,O9999");
    Run();
    EXPECT_EQ(programs_.Read("O5"), "N1 G0 X5\r\nM30\r\n");
    EXPECT_EQ(programs_.Read("O6"), "N1 G0 X6\r\nM30\r\n");
    EXPECT_FALSE(g_dio.failed);
  }
}

// Family 0x10 asks before a program from the drive replaces one in the
// folder; the input waits for the answer, and a file that cannot be made
// then fails the input and changes nothing.
TEST_F(TransferTest, Family10WaitsForTheAnswerBeforeItReplacesAProgram) {
  g_controlFlags = 0x10;
  Device('A');
  Options(0);
  struct Case {
    const char* name;
    bool blocked;  // the program's temporary file cannot be made
  };
  for (const Case& c : {Case{"confirmed", false}, Case{"cannot be written", true}}) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    programs_.Write("O5", "OLD\r\n");
    drive_.Write("%MPF0005", "%0005 \r\nN10  G0 X1.\r\nN20  M30\r\n");
    if (c.blocked) std::filesystem::create_directory(programs_ / "O5.TMP");
    dio_Start(2, "O0,O9999");
    Run(20);
    ASSERT_TRUE(dio_IsActive());
    EXPECT_EQ(g_dioOverwriteState, 0);
    EXPECT_EQ(g_inputError, 46);
    g_dioOverwriteState = 2;
    Run();
    EXPECT_FALSE(dio_IsActive());
    EXPECT_EQ(programs_.Read("O5"), c.blocked ? "OLD\r\n" : "N10 G0 X1.\r\nN20 M30\r\n");
    EXPECT_EQ(bool(g_dio.failed), c.blocked);
    EXPECT_EQ(MessageSet(64), c.blocked);
    EXPECT_FALSE(MessageSet(66));
    std::filesystem::remove(programs_ / "O5.TMP");
  }
}

// Each family names its files on the drive its own way, and reads back only
// what it names so: family 0x10 a program number of four digits.
TEST_F(TransferTest, EachFamilyNamesItsFiles) {
  plat_test::TempDir import;
  std::string importDir = import.path();
  char* savedImport = g_importDir;
  g_importDir = importDir.data();
  programs_.Write("O5", "N10 M30\r\n");
  struct Case {
    u8 family;
    char device;
    const char* item;
    i16 toolFile;
    const char* name;
  };
  const Case cases[] = {
      {kStandard, 'A', "O5", -1, "%MPF5"},       {kF02, 'A', "O5", -1, "OPRG5"},
      {kF10, 'A', "O5", -1, "%MPF0005"},         {kF10, 'C', "O5", -1, "%MPF0005.PRG"},
      {kStandard, 'A', "TOA", -1, "tool.dat"},   {kF02, 'C', "TOA", -1, "offsets.dat"},
      {kF10, 'A', "TOA", -1, "offsets.dat"},     {kF10, 'A', "TOA", 3, "T0003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " family " + std::to_string(c.family));
    g_controlFlags = c.family;
    g_aset->SetB(kEndCharacter, c.family & 0x02 ? '%' : kEtx);
    const plat_test::TempDir& folder = c.device == 'C' ? import : drive_;
    alm_ResetForTest();
    g_dioToolFileNumber = c.toolFile;
    Device(c.device);
    dio_Start(1, c.item);
    RunToEnd();
    EXPECT_FALSE(g_dio.failed);
    EXPECT_TRUE(folder.Exists(c.name));
    // Read back from the same file.
    Options(0x01 | 0x80);
    g_dioToolFileNumber = c.toolFile;
    dio_Start(2, c.item[0] == 'O' ? "O0,O9999" : c.item);
    RunToEnd();
    EXPECT_FALSE(g_dio.failed);
    Options(0);
    std::filesystem::remove(folder / c.name);
  }
  alm_ResetForTest();
  g_controlFlags = kF10;
  drive_.Write("%MPF5", "%0005 \r\nN10  M30\r\n");
  Device('A');
  dio_Start(2, "O0,O9999");
  RunToEnd();
  EXPECT_TRUE(MessageSet(60));
  g_importDir = savedImport;
}

TEST_F(TransferTest, StartsThatAreRefused) {
  struct Case {
    const char* name;
    char device;
    u8 mode;
    const char* item;
    std::function<void()> before;
    u32 message;
  };
  const Case cases[] = {
      {"R parameters to a drive", 'A', 1, "RPA0", {}, 61},
      {"R parameters from a drive", 'A', 2, "RPA1", {}, 61},
      {"read everything from a drive", 'A', 2, "EIN", {}, 61},
      {"end of text without its option", '1', 1, "ETX", [] { Options(0); }, 61},
      {"unknown item", '1', 1, "XYZ", {}, 61},
      {"port used by DNC", '1', 1, "TOA", [] { g_comOwner[0] = COM_OWNER_DNC; }, 26},
      {"invalid baud rate", '1', 1, "TOA", [] { g_aset->SetW(aset::W_serialBaud, 1234); }, 25},
      {"port missing", '1', 1, "TOA", [] { plat::SetComPortPath(1, "/nonexistent/tty"); }, 23},
      {"device 3 is no serial line", '3', 1, "TOA", {}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    Device(c.device);
    if (c.before) c.before();
    dio_Start(c.mode, c.item);
    EXPECT_FALSE(dio_IsActive());
    EXPECT_TRUE(MessageSet(c.message));
    EXPECT_EQ(g_comOwner[0] == COM_OWNER_DATA_IO, false);
    dio_ResetTransferForTest();
    g_aset->SetW(aset::W_serialBaud, 9600);
    plat::SetComPortPath(1, pty_->SlavePath());
  }
  // A second start while one runs leaves the first running.
  alm_ResetForTest();
  Device('1');
  dio_Start(1, "EIN");
  dio_Start(1, "TOA");
  EXPECT_TRUE(MessageSet(67));
  EXPECT_TRUE(dio_IsActive());
  EXPECT_EQ(g_dio.kind, DIO_READ_ALL);
  EXPECT_EQ(g_comOwner[0], COM_OWNER_DATA_IO);
}

// Family 0x10 lets the peer read for a second before the port closes; the
// control cycle goes on meanwhile and closes it once the time is up.
TEST_F(TransferTest, ThePortClosesLaterWithoutHoldingUpTheCycle) {
  u32 now = 5000;
  plat::SetTickSource([&now] { return now; });
  plat::SetSleepHandler([&now](u32 ms) { now += ms; });
  g_controlFlags = 0x10;
  dio_Start(1, "EIN");
  ASSERT_EQ(g_comOwner[0], COM_OWNER_DATA_IO);
  dio_Stop(0);
  EXPECT_FALSE(dio_IsActive());
  now += 999;
  dio_RunCycle();
  EXPECT_EQ(g_comOwner[0], COM_OWNER_DATA_IO);
  now += 1;
  dio_RunCycle();
  EXPECT_EQ(g_comOwner[0], COM_OWNER_FREE);
  g_controlFlags = 0;
  plat::SetTickSource({});
  plat::SetSleepHandler({});
}

}  // namespace

namespace {

TEST(NumericName, TheDigitsBeforeTheFirstPoint) {
  struct Case {
    const char* name;
    u32 length;
  } cases[] = {{"0123.PRG", 4}, {"12", 2}, {"12A.PRG", 0}, {".PRG", 0}, {"", 0}, {"7.A.B", 1}, {"A12", 0}};
  for (const Case& c : cases) EXPECT_EQ(dio_GetNumericNameLength(c.name), c.length) << c.name;
}

}  // namespace
