#include "control/link/tests/link_fixture.h"
#include "control/link/tests/sent_frames.h"

namespace {

class FramePumpTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    g_linkDown = 0;
    Ch().busy = 0;
  }
  static void Queue(ByteRing& q, u8 dest, u8 letter, Bytes data = {}, u16 handshake = 0) {
    Bytes e = {static_cast<u8>(handshake), static_cast<u8>(handshake >> 8)};
    Bytes f = PcFrame(dest, letter, data);
    e.insert(e.end(), f.begin(), f.end());
    ASSERT_TRUE(util_RingPut(q, e.data(), static_cast<u16>(e.size())));
  }
};

TEST_F(FramePumpTest, NoFreeBufferWaitsForTheNext504) {
  Ch().acFreeBuffers = 0;
  Queue(g_acCommandQueue[0], kAc, 'F', {94, 1, 0, 0, 0});
  link_SendPendingFrames();
  EXPECT_TRUE(SentFrames().empty());
  EXPECT_EQ(Ch().requestFlags, HS_WAIT_BUFFER);
  EXPECT_EQ(Ch().pendingAckFlags, HS_WAIT_BUFFER);
  link_HandleBufferRelease(1);
  link_SendPendingFrames();
  ASSERT_EQ(SentFrames().size(), 1u);
  EXPECT_EQ(Ch().acFreeBuffers, 0);
  EXPECT_EQ(Ch().requestFlags, 0);
}

TEST_F(FramePumpTest, AFrameToThePlcHoldsTheQueueUntil508) {
  Queue(g_acCommandQueue[0], kPlc, 'N');
  Queue(g_acCommandQueue[0], kPlc, 'O');
  link_SendPendingFrames();
  EXPECT_EQ(SentFrames().size(), 1u);
  EXPECT_EQ(Ch().acFreeBuffers, 6) << "PLC frames take no controller buffer";
  u8 words[8] = {};
  link_DispatchMessage(MSG_PLC_QUIT_LOOP, words, 8);
  link_SendPendingFrames();
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][frame::kLetter], 'O');
}

TEST_F(FramePumpTest, BothResetAnswersResetTheChannelOnce) {
  for (bool acFirst : {true, false}) {
    SCOPED_TRACE(acFirst ? "controller first" : "PLC first");
    Ch().requestFlags = Ch().pendingAckFlags = HS_AC_RESET | HS_PLC_RESET;
    Ch().runFlags = 0x40;  // a channel reset clears it
    Ch().pendingAckFlags &= static_cast<u16>(~(acFirst ? HS_AC_RESET : HS_PLC_RESET));
    link_SendPendingFrames();
    EXPECT_EQ(Ch().runFlags, 0x40) << "one answer is not enough";
    Ch().pendingAckFlags = 0;
    link_SendPendingFrames();
    EXPECT_EQ(Ch().runFlags, 0);
    EXPECT_EQ(Ch().requestFlags, 0);
    Ch().runFlags = 0x40;
    link_SendPendingFrames();
    EXPECT_EQ(Ch().runFlags, 0x40);
  }
}

TEST_F(FramePumpTest, BufferReportsOutOfRangeOrDuringResetNeverRaiseTheCount) {
  Ch().acFreeBuffers = 5;
  Ch().requestFlags = HS_AC_RESET;
  link_HandleBufferRelease(1);
  EXPECT_EQ(Ch().acFreeBuffers, 5);
  Ch().requestFlags = 0;
  link_HandleBufferRelease(3);
  EXPECT_EQ(Ch().acFreeBuffers, 6);
  EXPECT_TRUE(HasAlarm(ALARM_BUFFER_COUNT));
}

TEST_F(FramePumpTest, AFrameTheRingCannotTakeStaysQueuedAndKeepsItsBuffer) {
  Bytes filler = PcFrame(kAc, 'X', Bytes(96, 0));
  for (int i = 0; i < 6; ++i) link_SendFrame(filler.data());  // 35 bytes left
  Queue(g_acCommandQueue[0], kAc, 'Q', Bytes(40, 1));
  link_SendPendingFrames();
  EXPECT_EQ(Ch().acFreeBuffers, 6);
  EXPECT_FALSE(HasAlarm(ALARM_RING_FULL));
  EXPECT_EQ(SentFrames().size(), 6u);
  link_SendPendingFrames();
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][frame::kLetter], 'Q');
  EXPECT_EQ(Ch().acFreeBuffers, 5);
}

TEST_F(FramePumpTest, SingleBlockPausesAfterTheLastFrameOfABlockAndKeepsCopies) {
  Ch().stateBits = 0x81;
  Ch().statusFlags = 0x80;
  Queue(g_acBlockQueue[0], kAc, 'G', {5, 0});
  Queue(g_acBlockQueue[0], kAc, 'F', {94, 0, 0, 0, 0});
  Queue(g_acBlockQueue[0], kAc, 'G', {5, 1});
  Queue(g_acBlockQueue[0], kAc, 'F', {94, 0, 0, 0, 0});
  Queue(g_acBlockQueue[0], kAc, 'G', {6, 0});
  link_SendPendingFrames();
  EXPECT_EQ(SentFrames().size(), 3u);
  EXPECT_TRUE(Ch().runFlags & 0x80);
  EXPECT_EQ(g_acSentBlockFrames[0], 2);
  EXPECT_EQ(link_NextBlockSeq(g_acAckQueue[0]), 5) << "sent frames are kept";
  EXPECT_EQ(link_NextBlockSeq(g_acBlockQueue[0]), 6);

  Ch().runFlags |= 0x2000;  // frames before the next block's first one pass
  link_SendPendingFrames();
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][frame::kLetter], 'F');
  EXPECT_EQ(Ch().runFlags, 0x80);
  Ch().runFlags = 0;
  link_SendPendingFrames();
  EXPECT_EQ(SentFrames().size(), 1u);
}

TEST_F(FramePumpTest, SubFramesOfThePlcQueueWithTheLastWaitingForAllBuffers) {
  Ch().controlFlags = 0x800 | 0x1000;
  Bytes data = {3, 'N', 7, 9, 2, 'c', 1, 'x'};  // the last one runs past the data
  link_QueueAcSubFrames(data.data(), static_cast<u16>(data.size()));
  EXPECT_EQ(Ch().controlFlags, 0x800);
  u8 e[RING_MAX_PAYLOAD];
  ASSERT_EQ(util_RingGet(g_acCommandQueue[0], e), 8);
  EXPECT_EQ(Bytes(e, e + 8), (Bytes{0, 0, 6, kAc, kPc, 'N', 7, 9}));
  ASSERT_EQ(util_RingGet(g_acCommandQueue[0], e), 7);
  EXPECT_EQ(Bytes(e, e + 7), (Bytes{0x00, 0x01, 5, kAc, kPc, 'c', 1}));
  EXPECT_EQ(util_RingGet(g_acCommandQueue[0], e), 0);
}

}  // namespace
