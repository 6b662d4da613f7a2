// The block executor: lists written as hex records, applied to the test
// dialect's channel, and the channel fields they must leave.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "control/nc/block_executor.h"
#include "control/nc/tests/nc_fixture.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"
#include "testsupport/hex.h"

namespace {

using nc_test::Ch;

using kmx_test::Bytes;

// Appends "02 FF", the same two bytes that end every golden list in the axis word test. It applies
// the list with sequence 2 and returns nc_ApplyBlock's result, which is 0 when no error record is
// applied. moves is optional.
u16 Apply(const std::string& hex, u8* moves = nullptr, u8 seq = 2) {
  std::vector<u8> list = Bytes(hex + " 02 FF");
  u8 m = 0;
  u16 r = nc_ApplyBlock(list.data(), moves ? moves : &m, seq, 0);
  return r;
}

// A retained group holding G index g.
void AddGroup(u8 g, u8 group) {
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_groupOfG + g, group);
  md.BPtr(kmsd::B_groupUsed)[group / 8] |= static_cast<u8>(1u << (group % 8));
  md.BPtr(kmsd::B_allowedG)[g / 8] |= static_cast<u8>(1u << (g % 8));
}
void AddMGroup(u8 m, u8 group) { Ch().md.SetB(kmsd::B_groupOfG2 + m, group); }

struct Case {
  const char* name;
  std::function<void()> setUp;
  const char* list;
  std::function<void()> check;
};

// Each case installs the dialect, runs setUp, applies list and then runs check on the channel
// fields.
const Case kCases[] = {
    {"axes move and set the target", [] {}, "06 00 10 27 00 00 06 02 F0 D8 FF FF",
     [] {
       EXPECT_EQ(Ch().targetPosition[0], 10000);
       EXPECT_EQ(Ch().targetPosition[2], -10000);
     }},
    {"internal labels show no block number", [] {}, "0A D5 3C 86 01 00 40 00 00 00",
     [] {
       EXPECT_EQ(Ch().programStack.levels[0].blockNumber, 0);
       EXPECT_EQ(Ch().programStack.levels[0].filePosition, 64);
     }},
    {"block numbers below the labels show", [] {}, "0A D5 3B 86 01 00 40 00 00 00",
     [] { EXPECT_EQ(Ch().programStack.levels[0].blockNumber, 99899); }},
    {"M0 and M1 are stop requests on the machine",
     [] { AddMGroup(0, 2), AddMGroup(1, 3); }, "07 CB 02 00 00 01 00",
     [] {
       // On the machine the M0 and M1 groups hold 254 and 253 rather than the M numbers.
       EXPECT_EQ(Ch().activeG2[2], 254);
       EXPECT_EQ(Ch().activeG2[3], 253);
     }},
    {"M0 and M1 are stored as such in graphics",
     [] { AddMGroup(0, 2), AddMGroup(1, 3), Ch().statusFlags |= 0x1000; }, "07 CB 02 00 00 01 00",
     [] {
       // With status bit 0x1000 set, the groups hold the M numbers themselves, and
       // graphicsData.mState stays 0.
       EXPECT_EQ(Ch().activeG2[2], 0);
       EXPECT_EQ(Ch().activeG2[3], 1);
       EXPECT_EQ(Ch().graphicsData.mState, 0);
     }},
    {"M3 outside graphics leaves its group to the PLC", [] {}, "05 CB 01 03 00",
     [] {
       EXPECT_EQ(Ch().activeG2[0], 5);
       EXPECT_EQ(Ch().activeM[0], 3);
       EXPECT_EQ(Ch().activeM[1], 255);
     }},
    {"M30 always enters its group", [] {}, "05 CB 01 1E 00", [] { EXPECT_EQ(Ch().activeG2[1], 30); }},
    {"a dwell runs outside graphics", [] { AddGroup(4, 7); }, "04 CC 01 04",
     [] { EXPECT_EQ(Ch().activeG[7], 254); }},
    {"with G25 active the limits go to the second set",
     [] { AddGroup(25, 8), AddGroup(26, 8), Ch().activeG[8] = 25; }, "06 1E 64 00 00 00",
     [] {
       EXPECT_EQ(Ch().sd.workLimitB(0), 100);
       EXPECT_EQ(Ch().sd.workLimitA(0), 0);
     }},
    {"otherwise to the first", [] { AddGroup(25, 8), AddGroup(26, 8), Ch().activeG[8] = 26; }, "06 1E 64 00 00 00",
     [] { EXPECT_EQ(Ch().sd.workLimitA(0), 100); }},
    {"a feed takes the override", [] { Ch().feedOverride = 500; }, "07 CE 5E 10 27 00 00",
     [] {
       EXPECT_EQ(Ch().programmedFeed, 10000);
       // With the override at 500, the effective feed comes out at half the programmed 10000.
       EXPECT_EQ(Ch().effectiveFeed, 5000);
     }},
    {"a feed in dry run changes nothing", [] { Ch().statusFlags |= 0x100; }, "07 CE 5E 10 27 00 00",
     [] {
       EXPECT_EQ(Ch().programmedFeed, 0);
       EXPECT_EQ(Ch().effectiveFeed, 0);
     }},
    {"tool words", [] { std::memset(Ch().activeAxisSigns, 7, kAxisCount); }, "0A D0 05 00 00 41 03 00 04 00",
     [] {
       // The tool record fills only the tool fields; the axis signs keep the 7 written in setUp.
       EXPECT_EQ(Ch().activeAxisSigns[0], 7) << "nothing but the tool";
       EXPECT_EQ(Ch().tValue, 5);
       EXPECT_EQ(Ch().toolRecordByte, 'A');
       EXPECT_EQ(Ch().toolIndex, 3);
       EXPECT_EQ(Ch().offsetNumber, 4);
     }},
    {"a spindle position moves", [] {}, "09 CD 01 13 E8 03 00 00 02",
     [] { EXPECT_EQ(Ch().sd.spindlePositions(1), 1000); }},
    {"a spindle word index beyond the slots is ignored", [] {}, "09 CD 01 13 E8 03 00 00 09",
     [] {
       for (u32 i = 0; i < kSpindleSlotCount; ++i) EXPECT_EQ(Ch().sd.spindlePositions(i), 0);
     }},
    {"the reference return clears the preset slots",
     [] {
       // Bit 0x04 of dialect option byte 5 is set, and slot entries are 3 bytes long, so byte 3 *
       // slot + 1 is a slot's kind. Slot 2 is a preset (0x80) and slot 3 a zero offset (0x01).
       Ch().md.SetB(kmsd::B_dialectOptions + 5, 0x04);
       Ch().md.SetB(kmsd::B_offsetSlots + 3 * 2 + 1, 0x80);
       Ch().md.SetB(kmsd::B_offsetSlots + 3 * 3 + 1, 0x01);  // a zero offset, no preset
       Ch().sd.setZeroOffsets(2, 1, 500);
       Ch().sd.setZeroOffsets(3, 1, 700);
     },
     "03 C8 0B",
     [] {
       // Only the preset slot is cleared; slot 3 keeps its 700.
       EXPECT_EQ(Ch().sd.zeroOffsets(2, 1), 0);
       EXPECT_EQ(Ch().sd.zeroOffsets(3, 1), 700);
     }},
    {"an error keeps its column", [] {}, "07 D4 6E 00 05 00 00",
     [] { EXPECT_EQ(Ch().errorColumn, 5); }},
    // Element data for the distance to go: a line takes centre and end from the record.
    {"a line element", [] { Ch().activeG[0] = 1; },
     "1C D9 00 01 0A 00 00 00 14 00 00 00 64 00 00 00 C8 00 00 00 2C 01 00 00 90 01 00 00",
     [] {
       const ArcDistance& d = Ch().arcDistance;
       EXPECT_EQ(d.axes[0], 0);
       EXPECT_EQ(d.axes[1], 1);
       EXPECT_EQ(d.elementValues[0], 10);
       EXPECT_EQ(d.elementValues[1], 20);
       EXPECT_EQ(d.centre[0], 100);
       EXPECT_EQ(d.centre[1], 200);
       EXPECT_EQ(d.endPoint[0], 300);
       EXPECT_EQ(d.endPoint[1], 400);
     }},
    // An arc: its factor from the record, centre and end from the block's own records.
    {"an arc element", [] { Ch().activeG[0] = 2; },
     "06 28 E8 03 00 00 06 29 D0 07 00 00 06 00 10 27 00 00 06 01 20 4E 00 00 "
     "1C D9 00 01 0A 00 00 00 14 00 00 00 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 00 00",
     [] {
       const ArcDistance& d = Ch().arcDistance;
       EXPECT_EQ(d.arcFactor, 0.5);
       EXPECT_EQ(d.centre[0], 1000);
       EXPECT_EQ(d.centre[1], 2000);
       EXPECT_EQ(d.endPoint[0], 10000);
       EXPECT_EQ(d.endPoint[1], 20000);
       EXPECT_EQ(d.elementValues[1], 20);
     }},
    {"selecting compensation marks the element state", [] { Ch().arcDistance.axes[1] = 1; }, "04 CC 01 29",
     [] {
       EXPECT_EQ(Ch().arcDistance.state, 1);
       EXPECT_EQ(Ch().arcDistance.axes[1], 255);
     }},
    {"G40 clears it", [] { Ch().arcDistance.state = 1, Ch().activeG[5] = 41; }, "04 CC 01 28",
     [] { EXPECT_EQ(Ch().arcDistance.state, 0); }},
    {"a motion code is the element's", [] {}, "04 CC 01 03", [] { EXPECT_EQ(Ch().arcDistance.motionCode, 3); }},
    {"unless an element sequence came first", [] { Ch().arcDistance.motionCode = 9; }, "03 D8 01 04 CC 01 03",
     [] { EXPECT_EQ(Ch().arcDistance.motionCode, 9); }},
    {"a speed word becomes the programmed speed; a limit or a position does not",
     [] { Ch().programmedSpeed[0] = 7; },
     "09 CD 01 61 B0 04 00 00 00 09 CD 01 5C 40 9C 00 00 00 09 CD 01 13 E8 03 00 00 00",
     [] {
       EXPECT_EQ(Ch().programmedSpeed[0], 1200);
       EXPECT_TRUE(nc_TestUpdateBit(Ch(), upd::SPEED));
       EXPECT_EQ(Ch().sd.spindleSpeedMax(), 40000);
     }},
    {"a spindle position is kept and saved; one of a spindle word past the slots changes nothing",
     [] { g_saveRequest = 0; },
     "09 CD 01 13 E8 03 00 00 02 09 CD 01 13 D0 07 00 00 09",
     [] {
       EXPECT_EQ(Ch().sd.spindlePositions(1), 1000);
       EXPECT_EQ(g_saveRequest, 1);
       for (u32 s : {0u, 2u, 3u}) EXPECT_EQ(Ch().sd.spindlePositions(s), 0) << s;
     }},
};

TEST(BlockExecutor, AppliesRecords) {
  for (const Case& c : kCases) {
    nc_test::InstallDialect();
    c.setUp();
    // Only the error case expects a non-zero result, 110. The name is streamed on that check
    // because SCOPED_TRACE only starts after it.
    EXPECT_EQ(Apply(c.list), std::string(c.name) == "an error keeps its column" ? 110 : 0) << c.name;
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST(BlockExecutor, MovesReportsAxesAndSpindlePositions) {
  nc_test::InstallDialect();
  u8 moves = 9;
  // moves starts at 9, so a 0 after a feed-only list shows the call writes it. An axis record
  // reports 1, and a spindle position reports 1 as well.
  EXPECT_EQ(Apply("07 CE 5E 10 27 00 00", &moves), 0);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(Apply("06 01 10 27 00 00", &moves), 0);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(Apply("09 CD 01 13 E8 03 00 00 00", &moves), 0);
  EXPECT_EQ(moves, 1);
}

TEST(BlockExecutor, FirstListedLineAfterStartIsAlreadyCurrent) {
  nc_test::InstallDialect();
  EXPECT_EQ(Apply("04 C8 01 01"), 0);
  // After a list starting 04 C8 01 01, execFlags has bit 0x10 set.
  EXPECT_EQ(Ch().execFlags & 0x10, 0x10);
  EXPECT_EQ(Apply("04 C8 01 00"), 0);  // end list: not listed
}

TEST(BlockExecutor, LimitErrorMovesTargetsAndRaisesTheAlarm) {
  nc_test::InstallDialect();
  Ch().machinePosition[0] = 100;
  Ch().machinePosition[2] = 200;
  // Alarm 402, column 0xFFFF, two entries: axis 0 +5, axis 2 -7.
  EXPECT_EQ(Apply("11 D4 92 01 FF FF 0A 00 05 00 00 00 02 F9 FF FF FF"), 402);
  const u8 axes[] = {0, 2, 255, 255};
  EXPECT_EQ(std::vector<u8>(Ch().errorAxes, Ch().errorAxes + 4), std::vector<u8>(axes, axes + 4));
  EXPECT_EQ(Ch().errorValues[0], 5);
  EXPECT_EQ(Ch().errorValues[1], -7);
  // The targets move by the listed amounts: 100 + 5 = 105 and 200 - 7 = 193.
  EXPECT_EQ(Ch().targetPosition[0], 105);
  EXPECT_EQ(Ch().targetPosition[2], 193);
  ASSERT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], ALARM_SYSTEM | 402);
}

TEST(BlockExecutor, ErrorPayloadIsBoundedByItsRecord) {
  nc_test::InstallDialect();
  // The payload length claims 40 bytes, the record holds one entry.
  EXPECT_EQ(Apply("0C D4 90 01 FF FF 28 07 05 00 00 00"), 400);
  // Only the one entry the record holds is read, so the second error axis stays 255.
  EXPECT_EQ(Ch().errorAxes[0], 7);  // an axis beyond the table moves nothing
  EXPECT_EQ(Ch().errorAxes[1], 255);
}

TEST(BlockExecutor, OffsetChangeRecomputesThePositionOffset) {
  nc_test::InstallDialect();
  ChannelMachineData& md = Ch().md;
  md.SetB(kmsd::B_offsetSlots + 1, 0x01);  // slot 0 always applies
  // Slot 0 is kind 0x01, so the offset it receives, 1000, becomes X's position offset directly.
  EXPECT_EQ(Apply("07 0A 00 E8 03 00 00"), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 0), 1000);
  EXPECT_EQ(Ch().positionOffset[0], 1000);
}

TEST(BlockExecutor, GraphicsFollowTheMovedAxes) {
  nc_test::InstallDialect();
  ChannelRecord& ch = Ch();
  ch.statusFlags |= 0x1000;
  ch.simFlags = 0x10;
  ch.md.SetB(kmsd::B_offsetSlots + 1, 0x01);
  ch.sd.setZeroOffsets(0, 0, 50);
  // Update bit 68 is word 4, mask 1 << 4.
  ch.updateBits[68 / 16] |= 1u << (68 % 16);
  // G2 X10 Y0 with centre (5, 0) and radius 5 from (0, 0): the arc passes +Y.
  ch.graphicsData.currentPoint[0] = 50;  // start (0, 0) in work units plus the graphic offset
  ASSERT_EQ(Apply("04 CC 01 02 06 28 37 00 00 00 06 29 00 00 00 00 06 C9 05 00 00 00 "
                  "06 00 3C 00 00 00 06 01 00 00 00 00"),
            0);
  const GraphicsData& gd = ch.graphicsData;
  EXPECT_EQ(gd.motionCode, 2);
  EXPECT_EQ(gd.movedAxes, 0x03);
  EXPECT_EQ(gd.graphicOffset[0], 50);
  // The graphic points include the offset of 50: currentPoint 10 + 50 = 60, and arcCentre 5 + 50 =
  // 55.
  EXPECT_EQ(gd.workPoint[0], 10);  // target 60 minus the position offset 50
  EXPECT_EQ(gd.currentPoint[0], 60);
  EXPECT_EQ(gd.arcCentre[0], 55);
  EXPECT_EQ(gd.arcRadius, 5);
  EXPECT_EQ(gd.arcExtremes, 0x02);  // clockwise from the left over the top: the plus extreme of Y
}

TEST(BlockExecutor, SimulationOffsetAddsThePartsTheFlagsSelect) {
  struct {
    u8 simFlags;
    i32 x, z;
  } const cases[] = {{0x10, 100, 0}, {0x20, 0, 20}, {0x40, 0, 7}, {0x70, 100, 27}, {0x01, 0, 0}};
  for (const auto& c : cases) {
    nc_test::InstallDialect();
    ChannelRecord& ch = Ch();
    ch.md.SetB(kmsd::B_offsetSlots + 1, 0x01);             // slot 0: a zero offset that always applies
    ch.md.SetB(kmsd::B_offsetSlots + 3 + 1, 0x01 | 0x10);  // slot 1: a programmed shift
    ch.md.SetB(kmsd::B_dialectOptions, 0x20);              // tool length 1 on Z
    ch.sd.setZeroOffsets(0, 0, 100);
    ch.sd.setZeroOffsets(1, 2, 20);
    ch.sd.setToolTable(1, 2, 7);
    ch.toolRecordByte = 'A';
    ch.offsetNumber = 2;
    ch.simFlags = c.simFlags;
    // Bits 68 and 70 are word 4, masks 1 << 4 and 1 << 6.
    for (u32 bit : {68, 70}) ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16));
    nc_RecomputeSimulationOffset(0);
    EXPECT_EQ(ch.graphicsData.graphicOffset[0], c.x) << int(c.simFlags);
    EXPECT_EQ(ch.graphicsData.graphicOffset[2], c.z) << int(c.simFlags);
  }
}

}  // namespace
