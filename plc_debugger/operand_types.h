// The STEP7 operand types, the operand areas and the data blocks that the
// variable dialog checks a choice against.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sps {

struct CPlcOperandType {
  std::string longName;
  int lowest;
  int highest;
  int bitAddressable;
  int floatingPoint;
};

// Operand types by mnemonic (exact, case-sensitive); filled with the 18
// types at construction.
class CPlcOperandMap {
 public:
  CPlcOperandMap();
  virtual ~CPlcOperandMap() = default;
  const CPlcOperandType* Lookup(std::string_view mnemonic) const;
  int GetCount() const { return static_cast<int>(types_.size()); }

 private:
  std::unordered_map<std::string, CPlcOperandType> types_;
};

// The areas in the order of the dialog's area box: index + 1 is the area code.
struct PlcAreaEntry {
  const char* entry;
  const char* letter;
};
extern const std::array<PlcAreaEntry, 6> kPlcAreas;

// The data blocks in the order of the dialog's data-block box; a byte
// address must be below the length.
struct PlcDataBlock {
  const char* entry;
  int number;
  int length;
};
extern const std::array<PlcDataBlock, 11> kPlcDataBlocks;

}  // namespace sps
