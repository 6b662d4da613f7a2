// The output stage: prepared lists (hex records) in, the frames of the block
// stream (hex, handshake word first) and the sent-block list out.
#include "control/path/output_stage.h"

#include "control/path/tests/stage_fixture.h"

namespace {

using path_test::Bytes;
using path_test::Hex;

class OutputStageTest : public path_test::StageTest {};

TEST_F(OutputStageTest, StraightMovesGetOneFrameEach) {
  Push("04 C8 01 01 06 00 64 00 00 00 06 01 9C FF FF FF");  // G0 X100 Y-100
  Push("04 CC 01 01 06 02 20 03 00 00");                    // G1 Z800: on the work-area limit
  path_RunOutputStage();
  EXPECT_EQ(Frames(), (std::vector<std::string>{
                          "00 00 10 10 FA 47 01 51 00 64 00 00 00 01 9C FF FF FF",
                          "00 00 0A 10 FA 47 02 02 20 03 00 00",
                      }));
  EXPECT_EQ(ch().sentBlocks.count, 2);
  EXPECT_EQ(ch().blockSeq, 3);
  EXPECT_EQ(ch().output.lastOutputPosition[2], 800);
  EXPECT_EQ(ch().outputQueue.count, 0);
}

struct LimitCase {
  const char* name;
  const char* list;
  const char* errorRecord;  // what replaces the moves
};

TEST_F(OutputStageTest, LimitViolationsBecomeErrorRecordsAndHaltTheStage) {
  const LimitCase cases[] = {
      {"one unit beyond the work area", "06 00 21 03 00 00", "0C D4 90 01 00 00 05 00 01 00 00 00"},
      {"beyond travel and work area: 402", "06 00 E9 03 00 00", "0C D4 92 01 00 00 05 00 01 00 00 00"},
      {"every violating axis listed, the last one's alarm", "06 00 E9 03 00 00 06 01 DF FC FF FF",
       "11 D4 90 01 00 00 0A 00 01 00 00 00 01 FF FF FF FF"},
  };
  for (const LimitCase& c : cases) {
    SetUp();
    Push(std::string("04 C8 01 01 0A D5 05 00 00 00 00 00 00 00 ") + c.list);
    Push("06 00 01 00 00 00");
    path_RunOutputStage();
    EXPECT_EQ(Frames(), (std::vector<std::string>{"00 00 05 10 FA 4E 01"})) << c.name;
    EXPECT_EQ(SentList(0), std::string("04 C8 01 01 0A D5 05 00 00 00 00 00 00 00 ") + c.errorRecord + " 02 FF")
        << c.name;
    EXPECT_EQ(ch().output.stageFlags & 1, 1) << c.name;
    EXPECT_EQ(ch().outputQueue.count, 1) << c.name;  // halted until the next start
    TearDown();
  }
}

TEST_F(OutputStageTest, BlocksWithoutMotionGetAMarkerOrTheirPlcSync) {
  ch().md.SetW(kmsd::W_configFlags, 0x02);
  Push("07 CE 5E 10 27 00 00");                                  // F only
  Push("0A D0 05 00 00 FF FF FF FF FF");                        // T5 only
  Push("05 CB 01 05 00");                                       // M5: spindle frame first
  Push("05 CB 01 03 00");                                       // M3: 'p' first
  path_RunOutputStage();
  EXPECT_EQ(Frames(), (std::vector<std::string>{
                          "00 00 09 10 FA 46 5E 10 27 00 00", "00 00 05 10 FA 4E 01",
                          "00 00 05 10 FA 70 02",
                          "00 00 06 10 FA 4D 48 30", "00 00 05 10 FA 70 03",
                          "00 00 05 10 FA 70 04", "00 00 06 10 FA 4D 53 52",
                      }));
  ASSERT_EQ(ch().sentBlocks.count, 4);
  SentBlockNode* t = ch().sentBlocks.head->next;
  EXPECT_EQ(PlcFrame(t->frame1), "07 20 FA 53 54 05 00");
  EXPECT_EQ(PlcFrame(t->frame2), "none");
  EXPECT_EQ(PlcFrame(t->next->frame1), "07 20 FA 53 4D 05 00");
}

// The stream must take every frame of a block or none: a block that does not
// fit waits at the head of the queue.
TEST_F(OutputStageTest, ABlockStartsOnlyWhenAllItsFramesFit) {
  ByteRing& ring = g_acBlockQueue[0];
  const u8 filler[200] = {};
  ASSERT_EQ(util_RingPut(ring, filler, 200), 1);  // 201 used, 55 free
  ch().md.SetW(kmsd::W_configFlags, 0x02);
  // S, M3 with spindle sync, F, T and a move: 'S' 13 + 'p' 8 + 'M' 9 + 'F' 12 + 'G' 14 = 56 bytes.
  Push("09 CD 01 FF E8 03 00 00 00 05 CB 01 03 00 07 CE 5E 10 27 00 00 0A D0 05 00 00 FF FF FF FF FF "
       "06 00 0A 00 00 00");
  path_RunOutputStage();
  EXPECT_EQ(ring.freeBytes, 55);
  EXPECT_EQ(ch().outputQueue.count, 1);
  EXPECT_EQ(ch().sentBlocks.count, 0);
  util_RingDrop(ring);
  path_RunOutputStage();
  EXPECT_EQ(Frames(), (std::vector<std::string>{
                          "00 00 0A 10 FA 53 FF 00 E8 03 00 00", "00 00 05 10 FA 70 01",
                          "00 00 06 10 FA 4D 53 52", "00 00 09 10 FA 46 5E 10 27 00 00",
                          "00 00 0B 10 FA 47 01 51 00 0A 00 00 00",
                      }));
  EXPECT_EQ(ch().sentBlocks.count, 1);
  EXPECT_EQ(ch().alarms.count, 0);
}

TEST_F(OutputStageTest, StopsAtTheSentBlockLimit) {
  for (int i = 0; i < 7; ++i) Push("06 00 0A 00 00 00");
  path_RunOutputStage();
  EXPECT_EQ(ch().sentBlocks.count, 5);
  EXPECT_EQ(ch().outputQueue.count, 2);
}

TEST_F(OutputStageTest, SequenceNumbersWrapFrom254To2) {
  ch().blockSeq = 254;
  Push("07 CE 5E 10 27 00 00");
  Push("07 CE 5E 10 27 00 00");
  path_RunOutputStage();
  std::vector<std::string> f = Frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[1], "00 00 05 10 FA 4E FE");
  EXPECT_EQ(f[3], "00 00 05 10 FA 4E 02");
}

TEST_F(OutputStageTest, SearchSendsNothingUntilTheTargetThenTheModalState) {
  ch().statusFlags |= 0x200;
  ch().cycleFlags |= 0x01;
  Push("0A D0 07 00 00 FF FF FF FF FF 05 CB 01 03 00 07 CE 5E 10 27 00 00 06 00 0A 00 00 00");
  Push("05 CF 14 00 00 05 CB 01 1E 00");  // H20, M30 (an ungrouped-set neighbour in M group 1)
  Push("03 C8 03 06 01 14 00 00 00");   // target reached, then Y20
  path_RunOutputStage();
  EXPECT_EQ(Frames(), (std::vector<std::string>{
                          "00 00 09 10 FA 37 00 00 00 00 00",  // X reference
                          "00 00 05 10 FA 70 FF",
                          "00 00 0A 10 FA 53 5C 00 00 00 00 00",
                          "00 00 09 10 FA 46 5E 10 27 00 00",
                          "00 00 05 10 FA 4E FF",
                          "00 00 0B 10 FA 47 03 51 01 14 00 00 00",
                      }));
  ASSERT_EQ(ch().sentBlocks.count, 2);
  EXPECT_EQ(PlcFrame(ch().sentBlocks.head->frame1), "10 20 FA 53 4D 03 00 4D 1E 00 54 07 00 48 14 00");
  EXPECT_EQ(ch().statusFlags & 0x200, 0);
  EXPECT_EQ(ch().output.lastOutputPosition[0], 10);
}

TEST_F(OutputStageTest, SearchPlcFramesNeverOverflow) {
  ch().statusFlags |= 0x200;
  ch().cycleFlags |= 0x01;
  // 93 ungrouped M codes (M33-M125), then T and H: more than two frames hold.
  for (u8 m = 33; m + 2 <= 125; m += 3) {
    char list[64];
    std::snprintf(list, sizeof list, "09 CB 03 %02X 00 %02X 00 %02X 00", m, m + 1, m + 2);
    Push(list);
    path_RunOutputStage();
  }
  Push("0A D0 07 00 00 FF FF FF FF FF 05 CF 14 00 00 03 C8 03");
  path_RunOutputStage();
  ASSERT_EQ(ch().sentBlocks.count, 2);
  const SentBlockNode* n = ch().sentBlocks.head;
  ASSERT_NE(n->frame1, nullptr);
  ASSERT_NE(n->frame2, nullptr);
  EXPECT_EQ(n->frame1[0], 4 + 3 * 32);
  EXPECT_EQ(n->frame2[0], 4 + 3 * 32);
  EXPECT_EQ(Hex(n->frame2 + n->frame2[0] - 6, 6), "54 07 00 48 14 00");  // T and H are kept
  std::vector<std::string> f = Frames();
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[1], "00 00 05 10 FA 70 FF");
  EXPECT_EQ(f[2], "00 00 05 10 FA 70 FF");  // the second frame's 'p'
}

TEST_F(OutputStageTest, MissingAxisLetterIsAConfigurationAlarm) {
  ch().md.SetB(kmsd::B_axisLetters, 'U');  // no X
  Push("06 DB 64 00 00 00");               // X reference for the cutting speed
  path_RunOutputStage();
  EXPECT_EQ(Frames(), (std::vector<std::string>{"00 00 05 10 FA 4E 01"}));
  ASSERT_EQ(ch().alarms.count, 1);
  EXPECT_EQ(ch().alarms.codes[0], ALARM_SYSTEM | PATH_ALARM_AXIS_NOT_CONFIGURED);
}

struct ArcCase {
  const char* name;
  i32 start[2], end[2], centre[2], radius;
  u8 motion;
  u16 alarm;  // 0 passes
  u8 axis;
};

TEST_F(OutputStageTest, ArcLimits) {
  OutputStageState o{};
  for (u32 a = 0; a < 4; ++a) {
    o.lowerTravelLimit[a] = -1000, o.upperTravelLimit[a] = 1000;
    o.lowerWorkLimit[a] = -800, o.upperWorkLimit[a] = 900;
  }
  o.upperWorkLimit[1] = 2000;  // Y: the travel limit is the tighter one
  const ArcCase cases[] = {
      // Counter-clockwise quarter from (850, 0) to (750, 100) about (750, 0): stays below X 900.
      {"within the limits", {850, 0}, {750, 100}, {750, 0}, 100, 3, 0, 0},
      // The circle crosses X 900 only on the part not travelled.
      {"crossing outside the arc passes", {750, 200}, {750, -200}, {750, 0}, 200, 3, 0, 0},
      {"the same arc clockwise fails", {750, 200}, {750, -200}, {750, 0}, 200, 2, 401, 0},
      {"a full circle crossing a bound fails", {50, 960}, {50, 960}, {0, 960}, 50, 3, 403, 1},
  };
  const u8 plane[] = {0, 1};
  for (const ArcCase& c : cases) {
    i32 start[4] = {c.start[0], c.start[1]}, end[4] = {c.end[0], c.end[1]}, centre[4] = {c.centre[0], c.centre[1]};
    u16 alarm = 0;
    u8 axis = 255;
    EXPECT_EQ(path_CheckArcLimits(o, plane, centre, end, c.radius, c.motion, &alarm, &axis, start), c.alarm ? 1 : 0)
        << c.name;
    if (c.alarm) {
      EXPECT_EQ(alarm, c.alarm) << c.name;
      EXPECT_EQ(axis, c.axis) << c.name;
    }
  }
}

TEST_F(OutputStageTest, ArcAndHelixFrames) {
  ch().activeG[0] = 3;
  nc_InitChannelInterpreter();
  // G3 from (0, 0) to (0, 0) about (50, 0), full circle, Z to 100: a helix.
  Push("06 28 32 00 00 00 06 29 00 00 00 00 06 00 00 00 00 00 06 01 00 00 00 00 06 02 64 00 00 00 "
       "06 C9 32 00 00 00");
  // A helix steeper than its arc: 404.
  Push("04 C8 01 01 06 28 32 00 00 00 06 29 00 00 00 00 06 00 00 00 00 00 06 01 00 00 00 00 "
       "06 02 20 03 00 00 06 C9 01 00 00 00");
  path_RunOutputStage();
  // slope = 100 * 65536 / (2 pi * 50) = 20860
  EXPECT_EQ(Frames(), (std::vector<std::string>{
                          "00 00 22 10 FA 52 01 33 48 64 00 00 00 52 7C 51 00 00 00 00 00 04 32 00 00 00 "
                          "01 00 00 00 00 05 00 00 00 00",
                          "00 00 05 10 FA 4E 02",
                      }));
  EXPECT_EQ(SentList(1), "07 D4 94 01 00 00 00 02 FF");  // no block number: from the start
}

}  // namespace
