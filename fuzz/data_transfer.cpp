// A data input/output text (a program, tool data, zero offsets, rotation
// values or R parameters) read from a disk file on the drive into the sample
// mill's tables through the transfer cycles, as a tool-data file and as a
// program file, in the standard family and in family 0x02; then the tables
// written out to the drive again.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io.h"
#include "control/transfer/transfer_seams.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/paths.h"

namespace {

// Received programs land in a folder of their own, emptied for every input;
// the drive A: is another.
const std::string& ProgramDir() {
  static const std::string dir = kmx_fuzz::ScratchDir() + "programs/";
  return dir;
}
const std::string& DriveDir() {
  static const std::string dir = kmx_fuzz::ScratchDir() + "drive/";
  return dir;
}

// The sample mill names its programs only; the markers of every item kind
// as a machine that transfers its tables has them.
void SetMarkers() {
  const char* ids[amsd::kTransferIdCount] = {"%MPF", "%SPF", "TOA", "ZOA", "RPA"};
  for (u32 k = 0; k < amsd::kTransferIdCount; ++k) {
    char* id = reinterpret_cast<char*>(g_amsd->bytes + AmsdBlock::kByteArea + amsd::B_transferIds + amsd::kTransferIdSize * k);
    std::memset(id, 0, amsd::kTransferIdSize);
    std::memcpy(id, ids[k], std::strlen(ids[k]));
  }
}

void Reset() {
  kmx_fuzz::ReleaseChannel();
  if (kmx_fuzz::LoadSampleMachine("SAMPLE") != 0) abort();
  for (const std::string& dir : {ProgramDir(), DriveDir()}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
  }
  if (!app_SetFolder(g_programDir, ProgramDir().c_str())) abort();
  plat::SetDriveMap('A', DriveDir());
  SetMarkers();
  dio_ResetTransferForTest();
  g_aset->bytes[AsetBlock::kByteArea + aset::B_transferDevice] = 'A';
}

// One transfer to or from the drive, run in control cycles until it stops
// (a file line or a few names a cycle: the input's size bounds it).
void Transfer(u8 mode, const char* item, size_t size) {
  dio_Start(mode, item);
  for (size_t cycle = 0; cycle < size + 100 && dio_IsActive(); ++cycle) dio_RunCycle();
  dio_Stop(1);
}

void Read(const uint8_t* data, size_t size, u8 family, u8 endCharacter) {
  struct Input {
    const char* file;
    const char* item;
  };
  const char* program = family & 0x02 ? "OPRG1" : "%MPF1";
  for (const Input& in : {Input{"tool.dat", "TOA"}, Input{"offsets.dat", "TOA"}, Input{program, "O0,O9999"}}) {
    Reset();
    g_controlFlags = family;
    g_aset->bytes[AsetBlock::kByteArea + 93] = 0x81;  // the end character ends, programs may be replaced
    g_aset->bytes[AsetBlock::kByteArea + 94] = endCharacter;
    kmx_fuzz::WriteFile(DriveDir() + in.file, data, size);
    Transfer(2, in.item, size);
  }
  for (const char* item : {"TOA", "ZOA0", "ZOA1"}) Transfer(1, item, 0);
  g_controlFlags = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(data, size, 0, 3);
  Read(data, size, 0x02, '%');
  return 0;
}
