// A data input/output text (a program, tool data, zero offsets, rotation
// values or R parameters) read from a disk file into the sample mill's
// tables, as the data input reads it, in the standard family and in family
// 0x02; then the tables written out again.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io.h"
#include "fuzz/control_harness.h"
#include "fuzz/fuzz_util.h"

namespace {

// Received programs land in a folder of their own, emptied for every input.
const std::string& ProgramDir() {
  static const std::string dir = kmx_fuzz::ScratchDir() + "programs/";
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
  std::filesystem::remove_all(ProgramDir());
  std::filesystem::create_directory(ProgramDir());
  if (!app_SetFolder(g_programDir, ProgramDir().c_str())) abort();
  SetMarkers();
  dio_ResetForTest();
}

void Read(const std::string& path, u8 family, u8 endCharacter) {
  Reset();
  g_controlFlags = family;
  g_aset->bytes[AsetBlock::kByteArea + 94] = endCharacter;
  (void)dio_ReadDataFile(path.c_str());
  const std::string out = kmx_fuzz::ScratchDir() + "out";
  for (i16 kind : {DIO_TOOL_DATA, DIO_ZERO_OFFSETS, DIO_ROTATION}) (void)dio_WriteDataFile(kind, out.c_str());
  g_controlFlags = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kmx_fuzz::WriteInput("IN.DAT", data, size);
  Read(path, 0, 3);
  Read(path, 0x02, '%');
  return 0;
}
