/*
 * Checks how link_HandleBlockMarker walks a channel's list of sent blocks as markers come back,
 * using lists built by hand. SetUp takes every G and G2 number out of all groups except G number
 * 4, which forms group 5. It also puts the channel in state 0x81, whose low two bits (0x81 & 0x03
 * = 1) the program-end checks watch turn into 2. Sent appends a node to Ch().sentBlocks, Keep
 * pushes a block-frame copy into g_acAckQueue[0], and KeptCount counts that queue without draining
 * it. Each test sets channel flags and calls the handler with a marker kind (0 or 1 here) and a
 * sequence byte, then inspects alarms, flags, frames sent and the list length; TearDown hands the
 * channel's blocks to alm_FreeChannelBlocks.
 */
#include "control/link/block_markers.h"

#include "control/link/operating_commands.h"
#include "control/link/tests/sent_frames.h"

namespace {

class MarkerTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    link_ResetOperatingCommandsForTest();
    // A value of 255 in both group tables means no group, so only numbers a test assigns take part
    // in group updates.
    for (u32 n = 0; n < 128; ++n) {
      SetMdByte(kmsd::B_groupOfG + n, 255);
      SetMdByte(kmsd::B_groupOfG2 + n, 255);
    }
    SetMdByte(kmsd::B_groupOfG + 4, 5);  // the dwell group
    // Group 5's default and active value both start at 255, so the dwell test can see the group
    // move to 4 and back to the default.
    Ch().sd.setDefaultG(5, 255);
    Ch().activeG[5] = 255;
    Ch().stateBits = 0x81;
  }
  void TearDown() override {
    alm_FreeChannelBlocks(0);
    LinkTest::TearDown();
  }
  // Bytes 2 to 5 hold the X value little-endian: 0x10 + 0x27 * 256 = 10000, which the move test
  // reads back from targetPosition[0].
  static inline const Bytes kMoveX = {6, 0, 0x10, 0x27, 0, 0};  // X = 10000
  // A sent block with the records given before the end record.
  static void Sent(u8 seq, bool withFrame = false, bool secondFrame = false, Bytes records = {}) {
    SentBlockNode* n = new SentBlockNode{};
    // Every list ends with the record {2, 255} after the caller's records, so a call without
    // records gives a block without axes.
    records.insert(records.end(), {2, 255});
    n->list = new u8[records.size()];
    std::copy(records.begin(), records.end(), n->list);
    n->blockSeq = seq;
    // frame1 carries the value 3 and frame2 the value 5, so the stop-code test can tell which
    // frame went out at which periphery marker.
    if (withFrame) n->frame1 = new u8[7]{7, kPlc, kPc, 'S', 'M', 3, 0};
    if (secondFrame) n->frame2 = new u8[7]{7, kPlc, kPc, 'S', 'M', 5, 0};
    SentBlockList& l = Ch().sentBlocks;
    // Appends at the tail: head is set only while the list is empty, and count follows the number
    // of nodes that the tests check.
    if (l.count == 0) l.head = n;
    else l.tail->next = n;
    l.tail = n;
    ++l.count;
  }
  // A kept copy of a block frame of sequence byte `seq` in g_acAckQueue.
  static void Keep(u8 seq) {
    // A 6-byte frame to kAc with letter 'G' and the sequence byte, stored behind two zero bytes.
    Bytes e = {0, 0, 6, kAc, kPc, 'G', seq, 0};
    ASSERT_TRUE(util_RingPut(g_acAckQueue[0], e.data(), static_cast<u16>(e.size())));
  }
  static u32 KeptCount() {
    // Counting runs on a copy of the ring, so the queue the handler sees is left as it was.
    ByteRing copy = g_acAckQueue[0];
    u8 e[RING_MAX_PAYLOAD];
    u32 n = 0;
    while (util_RingGet(copy, e)) ++n;
    return n;
  }
};

// The head block has sequence 5 but marker 6 arrives: the handler raises the mismatch alarm, keeps
// the expected sequence in markerFlags[1] and the received one in markerFlags[2], and removes
// nothing.
TEST_F(MarkerTest, MarkerOfAnotherBlockRaisesAlarm2AndRecordsBothBytes) {
  Sent(5);
  g_linkFlags = LINK_BUS_READY;  // the alarm's reset goes to the modules
  link_HandleBlockMarker(0, 6);
  EXPECT_TRUE(HasAlarm(ALARM_MARKER_MISMATCH));
  EXPECT_EQ(Ch().markerFlags[1], 5);
  EXPECT_EQ(Ch().markerFlags[2], 6);
  EXPECT_EQ(Ch().sentBlocks.count, 1);
}

// A kind-1 marker for a block with a pending frame sends frame1, sets bit 0 of blockAckFlags and
// removes the block, which has no axes. A kind-0 marker for the next block while its frame still
// waits raises the alarm instead.
TEST_F(MarkerTest, PendingFrameGoesOutAtThePeripheryMarkerOnly) {
  Sent(5, true);
  link_HandleBlockMarker(1, 5);
  EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{7, kPlc, kPc, 'S', 'M', 3, 0}}));
  EXPECT_TRUE(Ch().blockAckFlags & 0x01);
  EXPECT_EQ(Ch().sentBlocks.count, 0);
  Sent(6, true);
  link_HandleBlockMarker(0, 6);
  EXPECT_TRUE(HasAlarm(ALARM_MARKER_BEFORE_PERIPHERY));
}

TEST_F(MarkerTest, DwellRunsFromItsStartMarkerToTheFollowingMarker0) {
  Sent(5);
  // Applied already: a block without axes whose dwell waits for two markers.
  Ch().markerState[0] = 1;
  Ch().markerState[1] = 1;
  // 254 in group 5 is the waiting value; the start marker turns it into G number 4 from SetUp's
  // table and sets controlFlags bit 2.
  Ch().activeG[5] = 254;
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().activeG[5], 4);
  EXPECT_TRUE(Ch().controlFlags & 0x04);
  EXPECT_TRUE(Ch().updateBits[0] & (1u << 5)) << "the dwell group shows";
  // Clearing the update bits first makes the next check prove that marker 0 set group 5's bit
  // again.
  Ch().updateBits[0] = 0;
  link_HandleBlockMarker(0, 0);
  EXPECT_TRUE(Ch().updateBits[0] & (1u << 5)) << "and shows its default again";
  EXPECT_EQ(Ch().activeG[5], 255);
  EXPECT_FALSE(Ch().controlFlags & 0x04);
}

TEST_F(MarkerTest, ProgramEndMarkerSetsTheResetState) {
  // With runFlags 0x1004, marker 0 of sequence 0 sets the low state bits to 2 and clears runFlags
  // entirely.
  Ch().runFlags = 0x1000 | 0x04;
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().stateBits & 0x03, 0x02);
  EXPECT_EQ(Ch().runFlags, 0);
  // The end block has no axes: its own numbered marker ends the program too.
  Ch().stateBits = 0x81;
  Ch().runFlags = 0x1000;
  Sent(5);
  link_HandleBlockMarker(1, 5);
  EXPECT_EQ(Ch().stateBits & 0x03, 0x02);
  // A move's numbered marker does not.
  Ch().stateBits = 0x81;
  Ch().runFlags = 0x1000;
  // kMoveX gives the block an axis, so its marker leaves the low state bits at 1.
  Sent(6, false, false, kMoveX);
  link_HandleBlockMarker(0, 6);
  EXPECT_EQ(Ch().stateBits & 0x03, 0x01);
}

TEST_F(MarkerTest, IncrementMoveEndsWhenNoAxisIsLeftOpen) {
  Ch().statusFlags = 0x800;
  // Two increment tags are open, 1 and 2. Markers with each sequence close them, and the move ends
  // only at a following marker 0 once neither is open.
  g_incState[0].tag[0] = 1;
  g_incState[0].tag[1] = 2;
  link_HandleBlockMarker(0, 1);
  link_HandleBlockMarker(0, 0);
  EXPECT_TRUE(Ch().statusFlags & 0x800);
  link_HandleBlockMarker(0, 2);
  // Discards the frames sent so far, so the final check sees only what the last marker 0 sent.
  SentFrames();
  link_HandleBlockMarker(0, 0);
  EXPECT_FALSE(Ch().statusFlags & 0x800);
  EXPECT_EQ(Letters(SentFrames()), "N") << "the PLC learns that the move ended";
}

TEST_F(MarkerTest, IncrementMoveStaysOpenWhileItsFirstAxisIs) {
  Ch().statusFlags = 0x800;
  g_incState[0].tag[0] = 1;
  g_incState[0].tag[1] = 2;
  // Marker 2 clears only tag[1]; tag[0] stays 1, so marker 0 keeps statusFlags bit 0x800.
  link_HandleBlockMarker(0, 2);
  link_HandleBlockMarker(0, 0);
  EXPECT_TRUE(Ch().statusFlags & 0x800);
  EXPECT_EQ(g_incState[0].tag[0], 1);
  EXPECT_EQ(g_incState[0].tag[1], 0);
}

TEST_F(MarkerTest, BlockWithAnErrorRaisesItAndStaysForTheNextMarker) {
  // The error number sits little-endian in the record's bytes 2 and 3: 0x90 + 0x01 * 256 = 400.
  Sent(5, false, false, {7, 212, 0x90, 0x01, 0xFF, 0xFF, 0});  // error 400 without entries
  g_linkFlags = LINK_BUS_READY;  // the alarm's reset goes to the modules
  link_HandleBlockMarker(0, 5);
  EXPECT_TRUE(HasAlarm(400));
  EXPECT_EQ(Ch().sentBlocks.count, 1);
  EXPECT_EQ(Ch().markerState[0], 0) << "not applied";
}

TEST_F(MarkerTest, MoveWithAPeripheralPartEndsAtItsStartMarker) {
  // A move with a pending frame: kind 1 sends the frame but keeps the block, and kind 0 then
  // finishes it without an alarm.
  Sent(5, true, false, kMoveX);
  link_HandleBlockMarker(1, 5);
  EXPECT_EQ(Letters(SentFrames()), "S");
  EXPECT_EQ(Ch().sentBlocks.count, 1);
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().sentBlocks.count, 0);
  EXPECT_EQ(Ch().alarms.count, 0);
}

TEST_F(MarkerTest, PausedStreamKeepsItsPauseUntilTheBlocksLastFrame) {
  // Here statusFlags is 0x80, runFlags is 0x80 and one frame is counted. The marker adds bit 0x04
  // to runFlags but leaves the count at 1 and state bit 3 clear, so the channel does not stop yet.
  Ch().statusFlags = 0x80;
  Ch().runFlags = 0x80;
  g_acSentBlockFrames[0] = 1;
  Sent(5, false, false, kMoveX);
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().runFlags, 0x84);
  EXPECT_EQ(g_acSentBlockFrames[0], 1);
  EXPECT_FALSE(Ch().stateBits & 0x08);
}

TEST_F(MarkerTest, StopCodesBecomeActiveAtTheBlocksLastMarker) {
  SetMdByte(kmsd::B_groupOfG2 + 0, 6);  // M0 and M1 share group 6
  SetMdByte(kmsd::B_groupOfG2 + 1, 6);
  for (auto [pending, active] : {std::pair<u8, u8>{254, 0}, {253, 1}}) {
    SCOPED_TRACE(int(pending));
    // The record names M0 (value 0) or M1 (value 1). After the first periphery marker group 6
    // holds 254 or 253; after the second, when frame2 goes out, it holds the M number itself.
    Sent(5, true, true, {5, 203, 1, static_cast<u8>(pending == 254 ? 0 : 1), 0});
    link_HandleBlockMarker(1, 5);
    EXPECT_EQ(Ch().activeG2[6], pending) << "a marker of the block remains";
    EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{7, kPlc, kPc, 'S', 'M', 3, 0}}));
    link_HandleBlockMarker(1, 5);
    EXPECT_EQ(Ch().activeG2[6], active);
    EXPECT_EQ(SentFrames(), (std::vector<Bytes>{{7, kPlc, kPc, 'S', 'M', 5, 0}}));
    EXPECT_EQ(Ch().sentBlocks.count, 0);
    // G2 groups follow the 32 G groups in the update bits: 32 + 6 = 38 gives word 2, bit 6.
    EXPECT_TRUE(Ch().updateBits[(32 + 6) / 16] & (1u << ((32 + 6) % 16)));
  }
}

// After a resume the first marker only settles the stop state: a marker of
// the interrupted block must not be matched against the list again.
TEST_F(MarkerTest, FirstMarkerAfterAResumeSettlesTheStopState) {
  // kind is the marker kind, hasAxes goes into markerFlags[0] and sentFrames into
  // g_acSentBlockFrames[0]; the fields ending in After give runFlags, the frame count and the
  // kept-frame count expected afterwards.
  struct Case {
    const char* name;
    u16 status, runFlags;
    u8 kind, hasAxes, sentFrames;
    u16 runAfter;
    u8 sentAfter;
    u32 keptAfter;
  };
  const Case cases[] = {
      {"a move outside single block keeps its frames for the next stop", 0x00, 0x08, 0, 1, 0, 0x04, 0, 2},
      {"a move in single block keeps its frames", 0x80, 0x88, 0, 1, 1, 0x84, 1, 2},
      {"a periphery marker in single block drops them", 0x80, 0x88, 1, 1, 2, 0x80, 1, 1},
      {"the last counted frame releases the paused stream", 0x80, 0x88, 1, 1, 1, 0x00, 0, 1},
      {"a block without axes in single block is done", 0x80, 0x88, 0, 0, 1, 0x00, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fixture, so blocks and flags of the previous case do not carry
    // over.
    TearDown(), SetUp();
    Sent(7, false, false, kMoveX);
    // Two kept frames, sequences 7 and 8. A keptAfter of 1 means the handler dropped one; 2 means
    // it kept both.
    Keep(7), Keep(8);
    Ch().statusFlags = c.status;
    Ch().runFlags = c.runFlags;
    Ch().markerFlags[0] = c.hasAxes;
    g_acSentBlockFrames[0] = c.sentFrames;
    link_HandleBlockMarker(c.kind, 7);
    EXPECT_EQ(Ch().runFlags, c.runAfter);
    EXPECT_EQ(g_acSentBlockFrames[0], c.sentAfter);
    EXPECT_EQ(KeptCount(), c.keptAfter);
    EXPECT_EQ(Ch().sentBlocks.count, 1) << "nothing applied";
    EXPECT_EQ(Ch().alarms.count, 0);
  }
}

TEST_F(MarkerTest, PeripheryMarkerAfterAResumeContinuesWhenThePlcIsDone) {
  // blockAckFlags bit 0x04 decides the outcome: with it clear the periphery marker sends 'c', with
  // it set nothing goes out.
  for (u16 ack : {0x00, 0x04}) {
    Ch().runFlags = 0x08;
    Ch().plcSignals[0] = 0x01;
    Ch().blockAckFlags = ack;
    Sent(7);
    link_HandleBlockMarker(1, 7);
    EXPECT_EQ(Letters(SentFrames()), ack ? "" : "c") << ack;
    // Frees the block, so the next round's Sent(7) starts a one-node list again.
    alm_FreeChannelBlocks(0);
  }
}

TEST_F(MarkerTest, StartCycleOfAnNcStart) {
  struct Case {
    const char* name;
    u8 options, cycle, kind, seq;
    u16 runFlags;
    bool frame;
    u8 cycleAfter;
    u16 runAfter;
    const char* letters;
    u8 listAfter;
  };
  const Case cases[] = {
      {"a periphery marker first sends the pending frame", 0, 0x01, 1, 7, 0x08, true, 0x01, 0x04, "S", 0},
      {"without a pending frame the controller goes on", 0, 0x01, 1, 7, 0x08, false, 0x01, 0x04, "c", 0},
      {"the first start marker ends the cycle", 0, 0x01, 0, 7, 0x00, false, 0x00, 0x04, "", 1},
      {"in single block it releases the stream", 0, 0x01, 0, 7, 0x80, false, 0x00, 0x04, "", 1},
      {"or stops after the block when the dialect says so", 0x40, 0x01, 0, 7, 0x80, false, 0x00, 0x184, "N", 1},
      {"a dialect with two start markers waits for the second", 0x02, 0x01, 0, 7, 0x80, false, 0x11, 0x84, "", 1},
      {"whose marker 0 alone changes nothing", 0x02, 0x11, 0, 0, 0x00, false, 0x11, 0x04, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    // Byte 3 of the dialect options: going by the case names, 0x40 stops after the block and 0x02
    // asks for two start markers.
    SetMdByte(kmsd::B_dialectOptions + 3, c.options);
    Sent(7, c.frame);
    Ch().cycleFlags = c.cycle;
    Ch().runFlags = c.runFlags;
    // Two counted frames, so the check below can tell whether the handler zeroed the count.
    g_acSentBlockFrames[0] = 2;
    link_HandleBlockMarker(c.kind, c.seq);
    EXPECT_EQ(Ch().cycleFlags, c.cycleAfter);
    EXPECT_EQ(Ch().runFlags, c.runAfter);
    EXPECT_EQ(Letters(SentFrames()), c.letters);
    EXPECT_EQ(Ch().sentBlocks.count, c.listAfter);
    // The count is zeroed only in single block (runFlags 0x80) with neither option 0x40 nor 0x02.
    // The fourth case gives 0; the fifth, with 0x40, keeps 2.
    EXPECT_EQ(g_acSentBlockFrames[0], (c.runFlags & 0x80) && !(c.options & 0x42) ? 0 : 2);
    // State bit 3 follows runFlags bit 0x100, which only the case expecting 0x184 sets.
    EXPECT_EQ((Ch().stateBits & 0x08) != 0, (c.runAfter & 0x100) != 0);
  }
}

TEST_F(MarkerTest, BlockEndStopsInSingleBlockAndAtARequestedStop) {
  struct Case {
    const char* name;
    u16 status, runFlags, requests;
    u8 sentFrames, m0Code;
    bool stops;
    u16 readerAfter;
  };
  const Case cases[] = {
      {"the last frame of a single block stops the channel", 0x80, 0x80, 0, 1, 255, true, 1},
      {"not while a wait for free buffers is open", 0x80, 0x80, 0x0100, 1, 255, false, 1},
      {"nor while frames of the block are out", 0x80, 0x80, 0, 2, 255, false, 1},
      {"a requested stop in single-step decoding stops", 0x40, 0x200, 0, 0, 255, true, 1},
      {"otherwise it lets the reader go on", 0x00, 0x200, 0, 0, 255, false, 0},
      {"unless an M0 waits", 0x00, 0x200, 0, 0, 254, false, 1},
  };
  // M0 goes into group 6, so an m0Code of 254 means an M0 still waits in that group.
  SetMdByte(kmsd::B_groupOfG2 + 0, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch().statusFlags = c.status;
    Ch().runFlags = c.runFlags;
    Ch().requestFlags = c.requests;
    Ch().stateBits = 0x81;
    Ch().controlFlags = 0;
    Ch().activeG2[6] = c.m0Code;
    Ch().reader.readerFlags = 1;
    g_acSentBlockFrames[0] = c.sentFrames;
    // Marker 0 of sequence 0 ends the block; the case decides whether the channel stops.
    link_HandleBlockMarker(0, 0);
    EXPECT_EQ((Ch().stateBits & 0x08) != 0, c.stops);
    EXPECT_EQ((Ch().controlFlags & 0x01) != 0, c.stops);
    EXPECT_EQ((Ch().runFlags & 0x100) != 0, c.stops);
    // Bit 0x200 of runFlags, the requested stop in two cases, ends up clear in every case.
    EXPECT_FALSE(Ch().runFlags & 0x200);
    EXPECT_EQ(Ch().reader.readerFlags, c.readerAfter);
    // Drains the frames this case sent before the next case runs.
    SentFrames();
  }
}

TEST_F(MarkerTest, MoveBlockIsFinishedAtItsFirstMarkerAndAppliedOnce) {
  Sent(5, false, false, kMoveX);
  Sent(6, false, false, kMoveX);
  // The first marker applies the move. It sets the X target to 10000 and markerFlags[0] to 1 for a
  // block with axes, records sequence 5 as done and removes the node.
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().targetPosition[0], 10000);
  EXPECT_EQ(Ch().markerFlags[0], 1);
  EXPECT_EQ(Ch().sentBlocks.count, 1);
  EXPECT_EQ(g_acBlockSeqDone[0], 5);
  // Zeroing the target lets the next checks show whether a later marker applies the move again.
  Ch().targetPosition[0] = 0;
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().targetPosition[0], 0) << "a marker 0 applies nothing";
  link_HandleBlockMarker(0, 6);
  EXPECT_EQ(Ch().targetPosition[0], 10000);
  EXPECT_EQ(Ch().sentBlocks.count, 0);
  EXPECT_EQ(Ch().alarms.count, 0);
}

TEST_F(MarkerTest, MarkersOutsideARunOnlyEndASpindlePositioning) {
  // Low state bits of 0 mean no run. The numbered marker leaves activeM[0] and the list alone,
  // while marker 0 resets activeM[0] to 255.
  Ch().stateBits = 0x80;
  Ch().activeM[0] = 19;
  Sent(5);
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().activeM[0], 19);
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().activeM[0], 255);
  EXPECT_EQ(Ch().sentBlocks.count, 1);
}

TEST_F(MarkerTest, ExternalBlockFeedOnlyCountsItsMarker0) {
  // With controlFlags 0x800 a numbered marker changes nothing. Marker 0 adds 0x1000 and sends one
  // 'N' frame, and the block stays listed.
  Ch().controlFlags = 0x800;
  Sent(5);
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().controlFlags, 0x800);
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().controlFlags, 0x1800);
  EXPECT_EQ(Letters(SentFrames()), "N");
  EXPECT_EQ(Ch().sentBlocks.count, 1);
}

}  // namespace
