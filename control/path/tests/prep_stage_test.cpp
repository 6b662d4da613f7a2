// The preparation stage: lists with programmed values in, lists in machine
// coordinates out (hex, end record included).
#include "control/path/prep_stage.h"

#include <functional>

#include "control/path/tests/stage_fixture.h"

namespace {

using path_test::SetBit;

// The case tables' lambdas cannot reach the fixture, so they reach channel 0 through the global
// table.
ChannelRecord& Ch() { return *g_channelTable[0]; }
// Each offset slot uses three bytes of B_offsetSlots, and its flags are the middle byte. SetUp
// sets the other two bytes to 255.
void SetSlot(u32 slot, u8 flags) { Ch().md.SetB(kmsd::B_offsetSlots + 3 * slot + 1, flags); }
// A new program start: the stage state is seeded from the channel again.
void Restart() {
  // Setting-data or active-G changes made after SetUp's own restart only reach the stage after
  // this is called again.
  alm_FreeChannelBlocks(0);
  nc_InitChannelInterpreter();
}

// Besides the stage fixture's groups: G40-G42 in group 3, G50/G51 in group 4.
class PrepStageTest : public path_test::StageTest {
 protected:
  // The base fixture must run first. Everything set here feeds the Restart at the end, which is
  // why Restart is called last.
  void SetUp() override {
    StageTest::SetUp();
    ChannelMachineData& md = ch().md;
    for (u8 g : {40, 41, 42}) md.SetB(kmsd::B_groupOfG + g, 3), SetBit(md.BPtr(kmsd::B_allowedG), g);
    for (u8 g : {50, 51}) md.SetB(kmsd::B_groupOfG + g, 4), SetBit(md.BPtr(kmsd::B_allowedG), g);
    SetBit(md.BPtr(kmsd::B_groupUsed), 3), SetBit(md.BPtr(kmsd::B_groupUsed), 4);
    for (u32 s = 0; s < kOffsetSlotCount; ++s)
      md.SetB(kmsd::B_offsetSlots + 3 * s, 255), md.SetB(kmsd::B_offsetSlots + 3 * s + 2, 255);
    // This is tighter than the geometry tests' tolerance of 10.
    md.SetL(kmsd::L_arcTolerance, 1);
    // The runs start with G40 and G50 active in groups 3 and 4.
    ch().activeG[3] = 40, ch().activeG[4] = 50;
    ch().toolRecordByte = ch().toolIndex = ch().offsetNumber = 0xFFFF;
    Restart();
  }
  // Pushes one list, runs one pass and returns whatever reached the output queue. An empty vector
  // means nothing was prepared.
  static std::vector<std::string> Prepare(const std::string& list) {
    Push(list, &ch().prepareQueue);
    path_RunPrepareStage();
    return Drain(ch().outputQueue);
  }
};

// setUp runs after the fixture's SetUp. prepared is the one list expected in the output.
struct Case {
  const char* name;
  std::function<void()> setUp;
  const char* list;
  const char* prepared;
};

const Case kCases[] = {
    {"an M code passes with the X offset added", [] {}, "04 C8 01 01 05 CB 01 03 00",
     "04 C8 01 01 05 CB 01 03 00 06 DB 00 00 00 00 02 FF"},
    {"a rotation by 90 degrees",
     [] { SetSlot(0, 0x21); }, "07 CA 00 90 5F 01 00 06 00 0A 00 00 00 06 01 00 00 00 00",
     "07 CA 00 90 5F 01 00 06 DB 00 00 00 00 06 00 00 00 00 00 06 01 0A 00 00 00 02 FF"},
    {"slot angles summing beyond the i32 range rotate by what is left of whole turns",
     [] {
       // Together with the programmed 3000 turns and 90 degrees, this slot's 1080000000 brings the
       // sum past INT32_MAX (2147483647).
       SetSlot(0, 0x21);
       SetSlot(1, 0x01);
       Ch().sd.setSlotValues(1, 1080000000);  // 3000 turns
       Restart();
     },
     "07 CA 00 90 DD 60 40 06 00 0A 00 00 00 06 01 00 00 00 00",  // 3000 turns and 90 degrees
     "07 CA 00 90 DD 60 40 06 DB 00 00 00 00 06 00 00 00 00 00 06 01 0A 00 00 00 02 FF"},
    {"one mirrored plane axis swaps the compensation side", [] {}, "06 D2 01 FF FF FF 04 CC 01 29",
     "06 D2 01 FF FF FF 04 CC 01 2A 06 DB 00 00 00 00 02 FF"},
    {"two mirrored plane axes swap nothing", [] {}, "06 D2 01 01 FF FF 04 CC 01 29",
     "06 D2 01 01 FF FF 04 CC 01 29 06 DB 00 00 00 00 02 FF"},
    {"scaling by 2 about 10 takes 15 to 20",
     [] {
       // Makes G51 active in group 4, which is what the scaling cases need. Restart must follow
       // for the stage to use it.
       Ch().activeG[4] = 51;
       Restart();
     },
     "04 CC 01 33 06 32 0A 00 00 00 06 3C 40 0D 03 00 06 00 0F 00 00 00",
     "04 CC 01 33 06 32 0A 00 00 00 06 3C 40 0D 03 00 06 DB 00 00 00 00 06 00 14 00 00 00 02 FF"},
    {"a coordinate scaled by 1 at the i32 limit passes",
     [] {
       Ch().activeG[4] = 51;
       Restart();
     },
     "04 CC 01 33 06 3C A0 86 01 00 06 00 FF FF FF 7F",
     "04 CC 01 33 06 3C A0 86 01 00 06 DB 00 00 00 00 06 00 FF FF FF 7F 02 FF"},
    {"an offset increment leaves as an absolute offset",
     [] {
       // The increment of 5 on top of this zero offset of 100 must leave as the absolute value
       // 105.
       SetSlot(1, 0x11);
       Ch().sd.setZeroOffsets(1, 0, 100);
       Restart();
     },
     "07 14 01 05 00 00 00", "07 0A 01 69 00 00 00 06 DB 69 00 00 00 02 FF"},
    {"an arc gets its centre in machine coordinates and its radius",
     [] {}, "04 CC 01 02 06 00 0A 00 00 00 06 01 00 00 00 00 06 28 05 00 00 00 06 29 00 00 00 00",
     "04 CC 01 02 06 DB 00 00 00 00 06 00 0A 00 00 00 06 01 00 00 00 00 06 28 05 00 00 00 "
     "06 29 00 00 00 00 06 C9 05 00 00 00 02 FF"},
    {"an arc off its circle is error 141 behind the block number", [] {},
     "04 C8 01 01 0A D5 07 00 00 00 00 00 00 00 04 CC 01 02 06 00 0A 00 00 00 06 28 04 00 00 00 "
     "06 29 00 00 00 00",
     "04 C8 01 01 0A D5 07 00 00 00 00 00 00 00 07 D4 8D 00 00 00 00 02 FF"},
    {"an arc centre on one axis only is error 139", [] {}, "04 CC 01 02 06 00 0A 00 00 00 06 28 05 00 00 00",
     "07 D4 8B 00 00 00 00 02 FF"},
    {"the first move after a length offset must be G0",
     [] { Ch().md.SetB(kmsd::B_dialectOptions + 5, 0x20); },
     "0A D0 FF FF 00 41 FF FF 01 00 04 CC 01 01 06 00 0A 00 00 00", "07 D4 A0 00 00 00 00 02 FF"},
    {"G0 with every configured axis passes",
     [] {
       // The G0 moves every axis that mask 0x07 configures, so the first-move rule of the previous
       // case passes.
       Ch().md.SetB(kmsd::B_dialectOptions + 5, 0x20);
       Ch().md.SetB(kmsd::B_axisMask, 0x07);
     },
     "0A D0 FF FF 00 41 FF FF 00 00 06 00 01 00 00 00 06 01 02 00 00 00 06 02 03 00 00 00",
     "0A D0 FF FF 00 41 FF FF 00 00 06 DB 00 00 00 00 06 00 01 00 00 00 06 01 02 00 00 00 "
     "06 02 03 00 00 00 02 FF"},
};

// One TEST_F runs the whole table. Each case gets its own SetUp and TearDown pair so slot data and
// active G codes do not leak into the next case.
TEST_F(PrepStageTest, PreparesLists) {
  for (const Case& c : kCases) {
    SetUp();
    c.setUp();
    EXPECT_EQ(Prepare(c.list), std::vector<std::string>{c.prepared}) << c.name;
    TearDown();
  }
}

// Tool lengths: the sum of columns 1, 4, 7 (and 2, 5, 8) of the row the
// second offset number names, on the axes the offset kind and tool kind say.
TEST_F(PrepStageTest, ToolLengthsGoOnTheirAxes) {
  // Columns 1, 4 and 7 of row 1 sum to 60+30+10 = 100, and columns 2 and 5 sum to 150+50 = 200.
  auto lengths = [] {
    ChannelSettingData& sd = Ch().sd;
    sd.setToolTable(1, 1, 60), sd.setToolTable(4, 1, 30), sd.setToolTable(7, 1, 10);  // 100
    sd.setToolTable(2, 1, 150), sd.setToolTable(5, 1, 50);                              // 200
    sd.setToolKind(1, 1);
  };
  // Registers G43 and G44 in group 5 and activates one of them. Restart must come after the data
  // is set.
  auto lengthGroup = [&](u8 active) {
    lengths();
    ChannelMachineData& md = Ch().md;
    for (u8 g : {43, 44}) md.SetB(kmsd::B_groupOfG + g, 5), SetBit(md.BPtr(kmsd::B_allowedG), g);
    SetBit(md.BPtr(kmsd::B_groupUsed), 5);
    Ch().activeG[5] = active;
    Restart();
  };
  // Expected results: G43 gives +100 on Z and G44 gives -100. The turning tool puts 100 on X and
  // 200 on Z. With the negative plane axis, X gets -100.
  const Case cases[] = {
      {"G43 adds the first length on Z", [&] { lengthGroup(43); }, "0A D0 FF FF 00 48 FF FF 01 00 06 02 00 00 00 00",
       "0A D0 FF FF 00 48 FF FF 01 00 06 DB 00 00 00 00 06 02 64 00 00 00 02 FF"},
      {"G44 subtracts it", [&] { lengthGroup(44); }, "0A D0 FF FF 00 48 FF FF 01 00 06 02 00 00 00 00",
       "0A D0 FF FF 00 48 FF FF 01 00 06 DB 00 00 00 00 06 02 9C FF FF FF 02 FF"},
      {"a turning tool: the first length on X, the second on Z", lengths,
       "0A D0 FF FF 00 41 FF FF 01 00 06 00 00 00 00 00 06 02 00 00 00 00",
       "0A D0 FF FF 00 41 FF FF 01 00 06 DB 64 00 00 00 06 00 64 00 00 00 06 02 C8 00 00 00 02 FF"},
      {"a negative third plane axis turns the first length", [&] {
         lengths();
         Ch().planeAxes[2] = 0x82;
         Restart();
       },
       "0A D0 FF FF 00 41 FF FF 01 00 06 00 00 00 00 00 06 02 00 00 00 00",
       "0A D0 FF FF 00 41 FF FF 01 00 06 DB 9C FF FF FF 06 00 9C FF FF FF 06 02 C8 00 00 00 02 FF"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setUp();
    EXPECT_EQ(Prepare(c.list), std::vector<std::string>{c.prepared}) << c.name;
    TearDown();
  }
}

// Every value alone lies in its typed range; only their sums or the
// transformed coordinate pass the i32 range, which must stop the block with
// error 214 instead of wrapping round to the other end of the axis.
TEST_F(PrepStageTest, SumsBeyondTheCoordinateRangeAreError214) {
  // Three columns at this value sum to about 3e9, past INT32_MAX, although each one alone is in
  // range.
  constexpr i32 kTypedMax = 999999990;  // 99999.999 mm
  const Case cases[] = {
      {"three tool-length columns at their limit",
       [] {
         Ch().md.SetB(kmsd::B_dialectOptions + 0, 0x20);  // the first length on Z
         for (u32 column : {1u, 4u, 7u}) Ch().sd.setToolTable(column, 1, kTypedMax);
       },
       "0A D0 FF FF 00 41 FF FF 01 00 06 02 01 00 00 00", nullptr},
      {"zero offsets of two slots",
       [] {
         // Each slot's offset is INT32_MAX-5, so the two together overflow.
         for (u32 slot : {0u, 1u}) SetSlot(slot, 0x01), Ch().sd.setZeroOffsets(slot, 0, INT32_MAX - 5);
         Restart();
       },
       "06 00 01 00 00 00", nullptr},
      {"an offset increment past the row's limit",
       [] {
         SetSlot(1, 0x11);
         // One more unit on a row already at INT32_MAX overflows.
         Ch().sd.setZeroOffsets(1, 0, INT32_MAX);
         Restart();
       },
       "07 14 01 01 00 00 00", nullptr},
      {"a move plus an offset in range",
       [] {
         SetSlot(0, 0x01);
         // 2^30 is in range on its own. The case expects its sum with the programmed move to leave
         // the i32 range.
         Ch().sd.setZeroOffsets(0, 0, 0x40000000);
         Restart();
       },
       "06 00 00 00 00 40", nullptr},
      {"the most negative coordinate mirrored", [] {}, "06 D2 01 FF FF FF 06 00 00 00 00 80", nullptr},
      {"a coordinate scaled by 2",
       [] {
         Ch().activeG[4] = 51;
         Restart();
       },
       "04 CC 01 33 06 3C 40 0D 03 00 06 00 00 00 00 50", nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setUp();
    // Every row expects the same output: only the error list, with no partial move.
    EXPECT_EQ(Prepare(c.list), std::vector<std::string>{"07 D4 D6 00 00 00 00 02 FF"}) << c.name;
    TearDown();
  }
}

// After the error list, the stage lets nothing through. The next list stays in prepareQueue until
// a restart.
TEST_F(PrepStageTest, AnErrorStopsTheStageUntilTheNextStart) {
  Prepare("04 CC 01 02 06 00 0A 00 00 00 06 28 04 00 00 00 06 29 00 00 00 00");
  EXPECT_EQ(Prepare("06 00 01 00 00 00"), std::vector<std::string>{});
  EXPECT_EQ(ch().prepareQueue.count, 1);
  Restart();
  EXPECT_EQ(Prepare("06 00 01 00 00 00").size(), 1u);
}

// Each increment adds to the slot row, so two increments of 5 leave as 10 and the row holds 10.
TEST_F(PrepStageTest, IncrementsAccumulateInTheSlotRow) {
  SetSlot(1, 0x11);
  Prepare("07 14 01 05 00 00 00");
  EXPECT_EQ(Prepare("07 14 01 05 00 00 00"), std::vector<std::string>{"07 0A 01 0A 00 00 00 06 DB 0A 00 00 00 02 FF"});
  EXPECT_EQ(ch().workingBlock.slotRows[1][0], 10);
}

// Of 7 lists, 5 reach the output queue in one pass. The other 2 stay queued rather than being
// dropped.
TEST_F(PrepStageTest, WaitsWhileTheNextQueueIsFull) {
  for (int i = 0; i < 7; ++i) Push("06 00 01 00 00 00", &ch().prepareQueue);
  path_RunPrepareStage();
  EXPECT_EQ(ch().outputQueue.count, 5);
  EXPECT_EQ(ch().prepareQueue.count, 2);
}

}  // namespace
