/*
 * Builds the STEP7 operand-type lookup from a fixed table of 18 rows and defines the area and
 * data-block lists that the variable dialog offers. Constructing a CPlcOperandMap copies every row
 * into a map keyed by its mnemonic. Lookup then finds a type by exact mnemonic and returns a
 * pointer into that map, or null. The area and data-block arrays are plain constants whose order
 * is the order of the dialog's boxes.
 */
#include "plc_debugger/operand_types.h"

namespace sps {

namespace {

// The fields fill CPlcOperandType in this order: long name, lowest and highest address, a
// bit-addressing flag and a floating-point flag. For example, "MW" allows byte addresses 0 to 510
// because a word at 510 covers bytes 510 and 511.
struct OperandRow {
  const char* mnemonic;
  const char* longName;
  int lowest, highest, bit, floating;
};

// Addresses are byte addresses (word and double-word limits leave room for
// their bytes); timers and counters are numbered. Data-block operands are
// limited by their block's length, not by this table.
constexpr OperandRow kOperandRows[] = {
    {"A", "Ausgangsbit", 0, 31, 1, 0},
    {"AB", "Ausgangsbyte", 0, 31, 0, 0},
    {"AW", "Ausgangswort", 0, 30, 0, 0},
    {"AD", "Ausgangsdoppelwort", 0, 28, 0, 0},
    {"E", "Eingangsbit", 0, 31, 1, 0},
    {"EB", "Eingangsbyte", 0, 31, 0, 0},
    {"EW", "Eingangswort", 0, 30, 0, 0},
    {"ED", "Eingangsdoppelwort", 0, 28, 0, 0},
    {"M", "Merkerbit", 0, 511, 1, 0},
    {"MB", "Merkerbyte", 0, 511, 0, 0},
    {"MW", "Merkerwort", 0, 510, 0, 0},
    {"MD", "Merkerdoppelwort", 0, 508, 0, 1},
    {"DBX", "Datenbaustein-Bit", 0, 65535, 1, 0},
    {"DBB", "Datenbaustein-Byte", 0, 65535, 0, 0},
    {"DBW", "Datenbaustein-Wort", 0, 65534, 0, 0},
    {"DBD", "Datenbaustein-Doppelwort", 0, 65532, 0, 1},
    {"T", "Timer", 0, 127, 0, 0},
    {"Z", "Zähler", 0, 63, 0, 0},
};
// Keeps the table in step with the count of 18 types that the map's declaration states.
static_assert(std::size(kOperandRows) == 18);

}  // namespace

const std::array<PlcAreaEntry, 6> kPlcAreas = {{
    {"Ausgang", "A"},
    {"Eingang", "E"},
    {"Merker", "M"},
    {"Datenbaustein", "DB"},
    {"Zeit", "T"},
    {"Zähler", "Z"},
}};

// Each entry is the box text, the block number and the length in bytes. DB 2 has length 32, so its
// byte addresses run from 0 to 31. The order follows the box, not the block numbers: DB 20 comes
// second.
const std::array<PlcDataBlock, 11> kPlcDataBlocks = {{
    {"DB 1   - Global", 1, 1556},
    {"DB 20 - Kanal 1", 20, 965},
    {"DB 2   - Alarme", 2, 32},
    {"DB 3   - Meldungen", 3, 32},
    {"DB 4   - Intern", 4, 17},
    {"DB 10 - MSD", 10, 1024},
    {"DB 15 - SET", 15, 1024},
    {"DB 21 - M-Codes K1", 21, 738},
    {"DB 25 - Kanal 2", 25, 965},
    {"DB 26 - M-Codes K2", 26, 738},
    {"DB 100 - UserDB", 100, 1000},
}};

CPlcOperandMap::CPlcOperandMap() {
  // emplace keeps the first row for a repeated key; the mnemonics in the table are all distinct.
  for (const OperandRow& row : kOperandRows)
    types_.emplace(row.mnemonic, CPlcOperandType{row.longName, row.lowest, row.highest, row.bit, row.floating});
}

const CPlcOperandType* CPlcOperandMap::Lookup(std::string_view mnemonic) const {
  // A std::string key is built because the map is keyed by std::string. Nothing is case-folded, so
  // "ab" finds nothing.
  auto it = types_.find(std::string(mnemonic));
  return it == types_.end() ? nullptr : &it->second;
}

}  // namespace sps
