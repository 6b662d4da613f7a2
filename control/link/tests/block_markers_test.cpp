#include "control/link/block_markers.h"

#include "control/link/operating_commands.h"
#include "control/link/tests/sent_frames.h"

namespace {

class MarkerTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    link_ResetOperatingCommandsForTest();
    for (u32 n = 0; n < 128; ++n) {
      SetMdByte(kmsd::B_groupOfG + n, 255);
      SetMdByte(kmsd::B_groupOfG2 + n, 255);
    }
    SetMdByte(kmsd::B_groupOfG + 4, 5);  // the dwell group
    Ch().sd.setDefaultG(5, 255);
    Ch().activeG[5] = 255;
    Ch().stateBits = 0x81;
  }
  void TearDown() override {
    alm_FreeChannelBlocks(0);
    LinkTest::TearDown();
  }
  // A sent block whose record list is only the end record.
  static void Sent(u8 seq, bool withFrame = false) {
    SentBlockNode* n = new SentBlockNode{};
    n->list = new u8[2]{2, 255};
    n->blockSeq = seq;
    if (withFrame) n->frame1 = new u8[7]{7, kPlc, kPc, 'S', 'M', 3, 0};
    SentBlockList& l = Ch().sentBlocks;
    if (l.count == 0) l.head = n;
    else l.tail->next = n;
    l.tail = n;
    ++l.count;
  }
};

TEST_F(MarkerTest, MarkerOfAnotherBlockRaisesAlarm2AndRecordsBothBytes) {
  Sent(5);
  g_linkFlags = LINK_BUS_READY;  // the alarm's reset goes to the modules
  link_HandleBlockMarker(0, 6);
  EXPECT_TRUE(HasAlarm(ALARM_MARKER_MISMATCH));
  EXPECT_EQ(Ch().markerFlags[1], 5);
  EXPECT_EQ(Ch().markerFlags[2], 6);
  EXPECT_EQ(Ch().sentBlocks.count, 1);
}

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
  Ch().activeG[5] = 254;
  link_HandleBlockMarker(0, 5);
  EXPECT_EQ(Ch().activeG[5], 4);
  EXPECT_TRUE(Ch().controlFlags & 0x04);
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().activeG[5], 255);
  EXPECT_FALSE(Ch().controlFlags & 0x04);
}

TEST_F(MarkerTest, ProgramEndMarkerSetsTheResetState) {
  Ch().runFlags = 0x1000 | 0x04;
  link_HandleBlockMarker(0, 0);
  EXPECT_EQ(Ch().stateBits & 0x03, 0x02);
  EXPECT_EQ(Ch().runFlags, 0);
}

TEST_F(MarkerTest, IncrementMoveEndsWhenNoAxisIsLeftOpen) {
  Ch().statusFlags = 0x800;
  g_incState[0].tag[0] = 1;
  g_incState[0].tag[1] = 2;
  link_HandleBlockMarker(0, 1);
  link_HandleBlockMarker(0, 0);
  EXPECT_TRUE(Ch().statusFlags & 0x800);
  link_HandleBlockMarker(0, 2);
  link_HandleBlockMarker(0, 0);
  EXPECT_FALSE(Ch().statusFlags & 0x800);
}

}  // namespace
