// The two files of the variable page: the saved variable list SPSDBGVA.DAT
// and the variable definition files *.plc.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/types.h"

namespace sps {

class CPlcVarList;

// One variable as the files hold it.
struct PlcVarRecord {
  std::string prefix;
  std::string address;
  int size = 0;
  int displayKind = 0;
  int area = 0;
  int dbNumber = 1;
};

// SPSDBGVA.DAT: version 2, count, then per variable the counted prefix and
// address texts and five u32 (size, display kind, size again, area, DB number).
std::vector<u8> StoreVariableList(const CPlcVarList& list);
// The records of a saved list up to the first one that the data do not hold
// whole; the version is not evaluated.
std::vector<PlcVarRecord> LoadVariableList(const std::vector<u8>& data);

// One line of a *.plc file ("EW4/H", "M10.3/B", "DB20.DBD8/G", "T5/D");
// false for an empty, comment or malformed line.
bool ParsePlcLine(std::string_view line, PlcVarRecord& record);

}  // namespace sps
