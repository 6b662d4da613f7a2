// Records of a small lathe channel for the data input/output tests: axes X
// and Z (X a diameter axis), three enumerated offset slots, a rotation
// letter, the standard family's item markers, and a program folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/tests/record_test_env.h"
#include "control/transfer/data_io.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/tempdir.h"

namespace dio_test {

inline bool MessageSet(u32 n) { return g_opMessages[n / 8] >> (n % 8) & 1; }

constexpr u8 kStandard = 0x00, kF02 = 0x02, kF08 = 0x0A, kF10 = 0x10;

inline std::string GoldenPath(const std::string& name) {
  return std::string(KMX_BUILD_SOURCE_DIR) + "/control/transfer/tests/golden/" + name + ".txt";
}

inline std::string ReadGolden(const std::string& name) {
  std::ifstream f(GoldenPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The golden text `name`; KMX_UPDATE_GOLDEN=1 writes `actual` there first.
inline std::string Golden(const std::string& name, const std::string& actual) {
  if (std::getenv("KMX_UPDATE_GOLDEN")) std::ofstream(GoldenPath(name), std::ios::binary) << actual;
  return ReadGolden(name);
}

class DataIoTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    dio_ResetTransferForTest();
    ChannelMachineData& md = Ch().md;
    auto byte = [&](u32 at) -> u8& { return md.bytes[ChannelMachineData::kByteArea + at]; };
    byte(kmsd::B_axisLetters + 0) = 'X';
    byte(kmsd::B_axisLetters + 1) = 'Z';
    byte(kmsd::B_diameterAxes) = 0x01;
    Ch().planeAxes[1] = 0;
    // Offset slots 0, 1 and 3 are enumerated (codes 54, 55, 57); slot 2 is not.
    const u8 slotCodes[4][2] = {{54, 0x08}, {55, 0x08}, {56, 0x01}, {57, 0x08}};
    for (u32 s = 0; s < 4; ++s) {
      byte(kmsd::B_offsetSlots + 3 * s) = slotCodes[s][0];
      byte(kmsd::B_offsetSlots + 3 * s + 1) = slotCodes[s][1];
    }
    plat::PutU16(md.bytes + ChannelMachineData::kWordArea + 2 * (kmsd::W_letterWords + 'C' - 'A'), 88);
    const char* ids[5] = {"%MPF", "%SPF", "TOA", "ZOA", "RPA"};
    for (u32 k = 0; k < 5; ++k)
      std::memcpy(g_amsd->bytes + AmsdBlock::kByteArea + amsd::B_transferIds + 10 * k, ids[k], std::strlen(ids[k]));
    plat::SetDriveMap('A', drive_.path());
  }
  void TearDown() override {
    dio_ResetTransferForTest();
    plat::ResetDriveMap();
    RecordTest::TearDown();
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
    sd.setToolTable(4, 1, 10000);    // column 5: option 0x02 only
    sd.setToolTable(5, 1, 10000);    // column 6: never a diameter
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
  // The tables and R parameters the golden texts were made from.
  static void FillGoldenData() {
    FillTables();
    g_aset->setRParam(700, 1.25);
    g_aset->setRParam(999, -12345.125);
    Ch().sd.setRParam(5, -0.5);
    Ch().sd.setRParam(699, 3);
  }
  // Runs the transfer in control cycles until it stops.
  static void RunToEnd() {
    for (u32 i = 0; i < 100000 && dio_IsActive(); ++i) dio_RunCycle();
  }
  // Data output `item` (or input with `mode` 2) with the drive A: as its device.
  static void StartOnDrive(u8 mode, const char* item) {
    g_aset->SetB(aset::B_transferDevice, 'A');
    dio_Start(mode, item);
    RunToEnd();
  }
  // What an output of the item of `kind` writes into its file on the drive.
  std::string Text(i16 kind) {
    StartOnDrive(1, kind == DIO_TOOL_DATA ? "TOA" : kind == DIO_ZERO_OFFSETS ? "ZOA0" : "ZOA1");
    EXPECT_FALSE(g_dio.failed);
    const std::string name = dio_DataFileName(kind), text = drive_.Read(name);
    std::filesystem::remove(drive_ / name);
    return text;
  }
  // An input of `item` from the drive, whose file `name` holds `text`: 0,
  // or -1 when the transfer failed.
  i32 ReadFrom(const char* item, const std::string& name, const std::string& text) {
    drive_.Write(name, text);
    StartOnDrive(2, item);
    std::filesystem::remove(drive_ / name);
    return g_dio.failed ? -1 : 0;
  }
  plat_test::TempDir drive_;
};

// Programs: out of the program folder into one file each, and back through
// a temporary file that replaces the program only when it is complete.
class ProgramIoTest : public DataIoTest {
 protected:
  void SetUp() override {
    DataIoTest::SetUp();
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progLetter] = 'O';
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progFilePrefix] = 'L';
    saved_ = g_programDir;
    folder_ = programs_.path();
    g_programDir = folder_.data();
  }
  void TearDown() override {
    g_programDir = saved_;
    DataIoTest::TearDown();
  }
  static void AllowOverwrite(bool on) { g_aset->bytes[AsetBlock::kByteArea + 93] = on ? 0x80 : 0; }
  // A program file on the drive, named by its start line, read in.
  i32 Receive(const std::string& text) {
    const std::string name = text.substr(0, text.find('\r'));
    return ReadFrom(name.starts_with("%SPF") ? "L0,L9999" : "O0,O9999", name, text);
  }
  // The programs of the golden program texts.
  void WritePrograms() {
    programs_.Write("O5", "N10 G0 X1.5 Z2\r\n/ N15 G1 Z5\r\nN20 G1 X-3 F0.2\r\nN30 M30\r\n");
    programs_.Write("O12", "O12 (PART)\r\nN10 G0 X1.5\r\nN20 M30\r\n");
    programs_.Write("O13", "");        // empty: passed over
    programs_.Write("O14A", "M30\r\n");  // no number: passed over
    programs_.Write("O000001", "M30\r\n");  // more digits than a program number has
    programs_.Write("L6", "N1 G1 Z-1\r\nM17\r\n");
  }
  plat_test::TempDir programs_;
  std::string folder_;
  char* saved_ = nullptr;
};

}  // namespace dio_test
