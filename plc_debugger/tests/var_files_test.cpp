/*
 * Tests the variable-file code. ParsePlcLine turns single text lines into operand records or
 * refuses them, StoreVariableList writes a fixed byte layout that LoadVariableList reads back, and
 * a damaged saved list yields just the records that are present in full. Each test keeps its cases
 * in a table and runs them in one loop, tagging every failure with its input.
 */
#include "plc_debugger/var_files.h"

#include <gtest/gtest.h>

#include "plc_debugger/tests/recording_host.h"
#include "plc_debugger/variable.h"

namespace sps::test {
namespace {

// Accepted lines give every record field, including the corrections the parser makes. "Z3/H" comes
// out decimal because counters and timers are forced to decimal. "DB7.DBQ2/H" gets size 0 because
// Q is not a size letter. "EW2H" keeps "2H" as its address because, with no "/", the address runs
// to the end. Refused lines lack a final display letter, a known area letter, digits between "DB"
// and the point, an address, or "DB" after the point.
TEST(VarFilesTest, PlcLinesGiveOperandsOrAreSkipped) {
  struct Case {
    const char* line;
    bool taken;
    PlcVarRecord r;
  } cases[] = {
      {"EB0/H", true, {"EB", "0", 1, KIND_HEX, AREA_INPUT, 1}},
      {"  m10.3/b \t", true, {"M", "10.3", 0, KIND_BINARY, AREA_FLAG, 1}},
      {"AD4/G", true, {"AD", "4", 4, KIND_FLOAT, AREA_OUTPUT, 1}},
      {"DB20.DBW4/D", true, {"DB20.DBW", "4", 2, KIND_DECIMAL, AREA_DATA_BLOCK, 20}},
      {"DB20.DBX1.3/B", true, {"DB20.DBX", "1.3", 0, KIND_BINARY, AREA_DATA_BLOCK, 20}},
      {"DB7.DBQ2/H", true, {"DB7.DBQ", "2", 0, KIND_HEX, AREA_DATA_BLOCK, 7}},
      {"T5/D", true, {"T", "5", 2, KIND_DECIMAL, AREA_TIMER, 1}},
      {"Z3/H", true, {"Z", "3", 2, KIND_DECIMAL, AREA_COUNTER, 1}},
      {"EW2H", true, {"EW", "2H", 2, KIND_HEX, AREA_INPUT, 1}},
      {"EW2", false, {}},
      {"EW2/X", false, {}},
      {"; EB0/H", false, {}},
      {"   ", false, {}},
      {"X5/D", false, {}},
      {"DB20/D", false, {}},
      {"DB20.DBW/D", false, {}},
      {"DB.DBW4/D", false, {}},
      {"DB2A.DBW4/D", false, {}},
      {"DB20.XYW4/D", false, {}},
  };
  for (const Case& c : cases) {
    PlcVarRecord r;
    // ASSERT stops at a wrong accept or refuse; the field checks below run only for lines that are
    // taken.
    ASSERT_EQ(ParsePlcLine(c.line, r), c.taken) << c.line;
    if (!c.taken) continue;
    EXPECT_EQ(r.prefix, c.r.prefix) << c.line;
    EXPECT_EQ(r.address, c.r.address) << c.line;
    EXPECT_EQ(r.size, c.r.size) << c.line;
    EXPECT_EQ(r.displayKind, c.r.displayKind) << c.line;
    EXPECT_EQ(r.area, c.r.area) << c.line;
    EXPECT_EQ(r.dbNumber, c.r.dbNumber) << c.line;
  }
}

// The expected bytes follow StoreVariableList in order: version, count, the length-prefixed
// prefix, the length-prefixed address with its leading blanks kept, then size, display kind, size
// again, area and DB number as 32-bit words. Loading them back must give the same fields.
TEST(VarFilesTest, SavedListKeepsItsByteLayout) {
  CPlcVarList list;
  list.AddTail(std::make_unique<CPlcVariable>("DB20.DBW", "   4", 2, KIND_HEX, AREA_DATA_BLOCK, 20));
  std::vector<u8> bytes = StoreVariableList(list);
  EXPECT_EQ(kmx_test::Hex(bytes.data(), static_cast<u32>(bytes.size())),
            "02 00 00 00 01 00 00 00 "
            "08 00 00 00 44 42 32 30 2E 44 42 57 04 00 00 00 20 20 20 34 "
            "02 00 00 00 02 00 00 00 02 00 00 00 04 00 00 00 14 00 00 00");
  std::vector<PlcVarRecord> back = LoadVariableList(bytes);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].prefix, "DB20.DBW");
  EXPECT_EQ(back[0].address, "   4");
  EXPECT_EQ(back[0].displayKind, KIND_HEX);
  EXPECT_EQ(back[0].dbNumber, 20);
}

// Two identical records make up the saved list, so their length is the total minus the 8-byte
// header, halved. Each case damages a copy of that list.
TEST(VarFilesTest, DamagedListsLoadOnlyWholeRecords) {
  CPlcVarList list;
  for (int i = 0; i < 2; ++i) list.AddTail(std::make_unique<CPlcVariable>("MB", "  1", 1, 1, AREA_FLAG, 1));
  const std::vector<u8> whole = StoreVariableList(list);
  const size_t record = (whole.size() - 8) / 2;
  struct Case {
    const char* what;
    std::vector<u8> data;
    size_t records;
  } cases[] = {
      {"empty", {}, 0},
      {"count too large", whole, 2},
      {"second record cut", std::vector<u8>(whole.begin(), whole.end() - 1), 1},
      {"text length beyond the end", whole, 1},
  };
  // A huge count must not invent records: loading stops when the data runs out, leaving the two
  // that are really there.
  plat::PutU32(cases[1].data.data() + 4, 0xFFFFFFFF);
  // Offset 8 + record is the second record's prefix length. A length past the end makes that text
  // read fail, so only the first record survives.
  plat::PutU32(cases[3].data.data() + 8 + record, 0xFFFFFFF0);
  for (const Case& c : cases) EXPECT_EQ(LoadVariableList(c.data).size(), c.records) << c.what;
}

}  // namespace
}  // namespace sps::test
