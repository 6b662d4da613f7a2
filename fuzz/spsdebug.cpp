// SPSDEBUG's files, by KMX_FUZZ_SPS_FILE: the saved variable list
// SPSDBGVA.DAT ("list"), a variable definition file *.plc ("plc") or the
// host's block directory _SPSDBGI.DAT with its text lines ("blocks"), read
// as the variable and program-status pages read them.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "plc_debugger/block_directory.h"
#include "plc_debugger/var_files.h"
#include "plc_debugger/variable.h"

namespace {

using namespace sps;

const char kPlcFile[] = KMX_FUZZ_SOURCE_DIR "/seeds/variables.plc";

// The variables of `text`, a *.plc file, as the variable page takes them.
std::vector<PlcVarRecord> PlcVariables(const std::string& text) {
  std::vector<PlcVarRecord> records;
  std::istringstream lines(text);
  PlcVarRecord r;
  for (std::string line; std::getline(lines, line);) {
    if (ParsePlcLine(line, r) && CPlcVariable::OperandTextFits(r.prefix, r.address)) records.push_back(r);
  }
  return records;
}

// The seeds: the list of the sample variables, and a directory of one block.
std::vector<u8> SeedFile(const std::string& kind) {
  std::vector<u8> plc;
  if (!plat::ReadWholeFile(kPlcFile, plc)) abort();
  if (kind == "list") {
    CPlcVarList list;
    for (const PlcVarRecord& r : PlcVariables(std::string(plc.begin(), plc.end()))) {
      list.AddTail(std::make_unique<CPlcVariable>(r.prefix, r.address, r.size, r.displayKind, r.area, r.dbNumber));
    }
    std::vector<u8> bytes = StoreVariableList(list);
    while (list.GetCount() > 0) list.RemoveAt(0);
    return bytes;
  }
  const std::string lines = "NETWORK\r\nTITLE =Start\r\nU E 0.1\r\n= A 0.1\r\nBE\r\n";
  std::vector<u8> file(16 + kPlcBlockInfoSize);
  plat::PutU32(file.data() + 8, 12);
  plat::PutU32(file.data() + 12, 1);
  std::memcpy(file.data() + 16, "OB1", 3);
  plat::PutU16(file.data() + 16 + 48, 100);
  plat::PutU16(file.data() + 16 + 50, 5);
  plat::PutU32(file.data() + 16 + 52, static_cast<u32>(file.size()));
  file.insert(file.end(), lines.begin(), lines.end());
  return file;
}

}  // namespace

// With KMX_FUZZ_WRITE_SEED set, the build asks for a seed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seed = std::getenv("KMX_FUZZ_WRITE_SEED");
  if (seed == nullptr) return 0;
  const std::vector<u8> bytes = SeedFile(KMX_FUZZ_SPS_FILE);
  kmx_fuzz::WriteFile(seed, bytes.data(), bytes.size());
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<u8> file(data, data + size);
  const std::string kind = KMX_FUZZ_SPS_FILE;
  size_t n = 0;
  if (kind == "list") {
    for (const PlcVarRecord& r : LoadVariableList(file)) n += CPlcVariable::OperandTextFits(r.prefix, r.address);
  } else if (kind == "plc") {
    n = PlcVariables(std::string(file.begin(), file.end())).size();
  } else {
    for (const PlcBlockInfo& block : ReadBlockDirectory(file)) {
      for (const std::string& line : ReadBlockLines(file, block)) n += IsStatement(line);
    }
  }
  return n == size_t(-1);
}
