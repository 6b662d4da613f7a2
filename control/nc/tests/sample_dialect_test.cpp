// Golden traces in the sample dialect: each NC block and the exact block
// record lists (hex) the translator queues for it.
#include "control/nc/tests/nc_fixture.h"
#include "control/nc/tests/sample_machine.h"

namespace {

// Control 1 and the block-number record (no number, file position 0).
const std::string kHead = "04 C8 01 00 0A D5 00 00 00 00 00 00 00 00 ";

struct Golden {
  const char* block;
  std::vector<std::string> lists;
};

const Golden kGolden[] = {
    // G0 is in force from the start: only the axes, in machine units.
    {"G0 X10 Y20 Z-5", {kHead + "06 00 A0 86 01 00 06 01 40 0D 03 00 06 02 B0 3C FF FF 02 FF"}},
    {"G1 X1.5 F200", {kHead + "04 CC 01 01 07 CE 5E 20 4E 00 00 06 00 98 3A 00 00 02 FF"}},
    // Incremental words leave as absolute end points.
    {"G91 Y-2", {kHead + "04 CC 01 5B 06 01 E0 B1 FF FF 02 FF"}},
    // The sample has no G96 group: the speed kind is 255.
    {"S500 M3", {kHead + "09 CD 01 FF 88 13 00 00 00 05 CB 01 03 00 02 FF"}},
    {"T2 D2", {kHead + "0A D0 02 00 00 41 02 00 02 00 02 FF"}},
    {"M30", {kHead + "05 CB 01 1E 00 02 FF"}},
    // Unknown G code: error 129 at column 0; the rest of the block is dropped.
    {"G7 X1", {kHead + "07 D4 81 00 00 00 00 02 FF"}},
};

TEST_F(SampleMachineTest, TranslatesTheSampleDialect) {
  bool first = true;
  for (const Golden& g : kGolden) {
    if (!first) TearDown(), SetUp();
    first = false;
    EXPECT_EQ(nc_test::Translate(g.block), g.lists) << g.block;
  }
}

}  // namespace
