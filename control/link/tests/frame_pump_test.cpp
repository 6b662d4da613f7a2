/*
 * Tests the frame pump that moves queued frames from a channel's command, block, acknowledge and
 * replay queues onto the link. Every queue entry is a two-byte handshake word followed by a PC
 * frame. The tests cover counting against the controller's free buffers, handshake flags that wait
 * for answers, single-block pauses, and halt and block-end answers. They also check that sent
 * block frames are kept in the acknowledge queue so they can be replayed.
 */
#include "control/link/tests/link_fixture.h"
#include "control/link/tests/sent_frames.h"

namespace {

class FramePumpTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Both are cleared so every test starts from a channel the pump serves.
    g_linkDown = 0;
    Ch().busy = 0;
  }
  static void Queue(ByteRing& q, u8 dest, u8 letter, Bytes data = {}, u16 handshake = 0) {
    // The handshake word goes low byte first, ahead of the frame, which is the entry layout the
    // pump reads.
    Bytes e = {static_cast<u8>(handshake), static_cast<u8>(handshake >> 8)};
    Bytes f = PcFrame(dest, letter, data);
    e.insert(e.end(), f.begin(), f.end());
    ASSERT_TRUE(util_RingPut(q, e.data(), static_cast<u16>(e.size())));
  }
};

TEST_F(FramePumpTest, NoFreeBufferWaitsForTheNext504) {
  // With no free buffer the 'F' stays queued and HS_WAIT_BUFFER is set in both the request and
  // pending flags. A release of one buffer lets it go, and it uses that buffer, so the count is
  // back at 0 and the request cleared.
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
  // The 'O' waits behind the 'N' until MSG_PLC_QUIT_LOOP arrives; the free buffer count stays at 6
  // throughout.
  Queue(g_acCommandQueue[0], kPlc, 'N');
  Queue(g_acCommandQueue[0], kPlc, 'O');
  link_SendPendingFrames();
  EXPECT_EQ(SentFrames().size(), 1u);
  EXPECT_EQ(Ch().acFreeBuffers, 6) << "PLC frames take no controller buffer";
  u8 words[8] = {};
  link_DispatchMessage(MSG_PLC_QUIT_LOOP, words, 8);
  link_SendPendingFrames();
  // SentFrames returns only the frames since its last call, so a single frame here is the 'O'
  // alone.
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][frame::kLetter], 'O');
}

TEST_F(FramePumpTest, BothResetAnswersResetTheChannelOnce) {
  for (bool acFirst : {true, false}) {
    SCOPED_TRACE(acFirst ? "controller first" : "PLC first");
    // Both resets are requested. The channel is reset only once both pending answers are clear,
    // which clears runFlags and requestFlags. A third pump call must not reset it again.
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
  // While HS_AC_RESET is requested a release is ignored. Outside a reset, a release of 3 with 5
  // free ends at 6, not 8, and raises ALARM_BUFFER_COUNT.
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
  // Six 96-byte fillers leave 35 bytes in the ring, too few for a 40-byte 'Q'. It stays queued
  // without ALARM_RING_FULL and keeps its buffer. Once the ring has been drained it is sent and
  // the count drops to 5.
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
  // State 0x81 with status 0x80 is a running channel in single block. Only three frames go before
  // the pause sets run flag 0x80. Two block frames are counted and their copies are kept in the
  // acknowledge queue, while the block queue's next sequenced frame is block 6.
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

  // Run flag 0x2000 lets the unsequenced 'F' ahead of block 6 through, then clears itself, leaving
  // only the pause flag.
  Ch().runFlags |= 0x2000;  // frames before the next block's first one pass
  link_SendPendingFrames();
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][frame::kLetter], 'F');
  EXPECT_EQ(Ch().runFlags, 0x80);
  // Clearing the pause releases block 6's frame.
  Ch().runFlags = 0;
  link_SendPendingFrames();
  EXPECT_EQ(SentFrames().size(), 1u);
}

TEST_F(FramePumpTest, SubFramesOfThePlcQueueWithTheLastWaitingForAllBuffers) {
  Ch().controlFlags = 0x800 | 0x1000;
  // Each sub-frame is a length byte, counting the letter and data, followed by the letter and
  // data. It becomes an entry whose frame length is three more, so 3 becomes 6. The last whole
  // sub-frame's entry carries handshake 0x0100. The trailing 'x' would run past the end and yields
  // no entry. Control flag 0x1000 is cleared and 0x800 kept.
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

TEST_F(FramePumpTest, HaltAnswerStopsTheChannelAndGivesTheBuffersBack) {
  Ch().stateBits = 0x81;
  Ch().acFreeBuffers = 2;
  Ch().runFlags = 0x40 | 0x80 | 0x04;
  Ch().cycleFlags = 0x11;
  Ch().pendingAckFlags = HS_WAIT_BUFFER | HS_AC_INTERRUPT | HS_PLC_FRAME;
  // A halt answer 'H' gives back all six buffers and drops the buffer and interrupt waits but not
  // the PLC wait. It clears run flags 0x40 and 0x80 and cycle flag 0x10, sets the stopped bit 0x08
  // and sends one 'N'.
  link_HandleAcResetAck('H');
  EXPECT_EQ(Ch().acFreeBuffers, 6);
  EXPECT_EQ(Ch().pendingAckFlags, HS_PLC_FRAME);
  EXPECT_EQ(Ch().runFlags, 0x04);
  EXPECT_EQ(Ch().cycleFlags, 0x01);
  EXPECT_EQ(Ch().stateBits, 0x89);
  EXPECT_EQ(Letters(SentFrames()), "N");
}

// 503 'T': the controller gave its buffers back at a block end.
TEST_F(FramePumpTest, BlockEndReturnReplaysTheKeptFrames) {
  struct Case {
    const char* name;
    u16 status, runFlags;
    u8 cycle, seqDone;
    u8 nextKept;  // sequence byte of the first kept block frame after the answer
    bool stops;
    u16 runAfter;
    u8 cycleAfter;
  };
  // Each case starts with three free buffers, two counted block frames, and block 5's 'G' and 'F'
  // then block 6's 'G' in the acknowledge queue. Outside single block, run flag 0x04 lets block
  // 5's frames be dropped, so the next kept block is 6. In single block, seqDone 9, which differs
  // from the next kept block 6, stops the channel and sets 0x104.
  const Case cases[] = {
      {"outside single block the finished block's frames go", 0x00, 0x04, 0x00, 0, 6, false, 0x20, 0x00},
      {"and stay while none may go", 0x00, 0x00, 0x00, 0, 5, false, 0x20, 0x00},
      {"single block after a halt drops and replays", 0x80, 0x04, 0x10, 6, 6, false, 0x20, 0x00},
      {"single block stops when the next block is not the finished one", 0x80, 0x04, 0x10, 9, 6, true, 0x104, 0x00},
      {"the start cycle keeps the first block's frames", 0x80, 0x04, 0x01, 5, 5, false, 0x20, 0x01},
      {"single block without droppable frames only replays", 0x80, 0x00, 0x00, 0, 5, false, 0x20, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp gives every case a fresh fixture.
    TearDown(), SetUp();
    Ch().stateBits = 0x81;
    Ch().statusFlags = c.status;
    Ch().runFlags = c.runFlags;
    Ch().cycleFlags = c.cycle;
    Ch().acFreeBuffers = 3;
    g_acBlockSeqDone[0] = c.seqDone;
    g_acSentBlockFrames[0] = 2;
    Queue(g_acAckQueue[0], kAc, 'G', {5, 0});
    Queue(g_acAckQueue[0], kAc, 'F', {94, 0, 0, 0, 0});
    Queue(g_acAckQueue[0], kAc, 'G', {6, 0});
    link_HandleAcResetAck('T');
    EXPECT_EQ(Ch().acFreeBuffers, 6);
    EXPECT_EQ(link_NextBlockSeq(g_acAckQueue[0]), c.nextKept);
    EXPECT_EQ((Ch().stateBits & 0x08) != 0, c.stops);
    EXPECT_EQ(Ch().runFlags, c.runAfter);
    EXPECT_EQ(Ch().cycleFlags, c.cycleAfter);
    // Run flag 0x20 marks a replay: the replay queue then starts at the same block as the kept
    // frames. In single block the block frame count restarts at 0.
    bool replays = c.runAfter & 0x20;
    EXPECT_EQ(link_NextBlockSeq(g_acReplayQueue[0]), replays ? c.nextKept : 0);
    EXPECT_EQ(g_acSentBlockFrames[0], replays && (c.status & 0x80) ? 0 : 2);
  }
}

TEST_F(FramePumpTest, ReplayGoesFirstAndIsNotKeptTwice) {
  Ch().stateBits = 0x81;
  Queue(g_acAckQueue[0], kAc, 'G', {5, 0});
  Queue(g_acBlockQueue[0], kAc, 'G', {6, 0});
  // The replay queue starts as a copy of the kept frames. It is sent before the block queue and
  // clears 0x20, and block 5 is not appended to the acknowledge queue a second time.
  g_acReplayQueue[0] = g_acAckQueue[0];
  Ch().runFlags = 0x20;
  link_SendPendingFrames();
  std::vector<Bytes> sent = SentFrames();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][frame::kPcData], 5);
  EXPECT_EQ(sent[1][frame::kPcData], 6);
  EXPECT_EQ(Ch().runFlags, 0);
  std::vector<Bytes> kept = QueuedFrames(g_acAckQueue[0]);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1][frame::kPcData], 6);
}

TEST_F(FramePumpTest, NothingOfTheBlockStreamLeavesAStoppedChannel) {
  // Stopped bit 0x08 holds back the block stream but not the command 'O'. Nothing is kept until
  // the bit clears and the 'G' goes.
  Ch().stateBits = 0x89;
  Queue(g_acBlockQueue[0], kAc, 'G', {6, 0});
  Queue(g_acCommandQueue[0], kAc, 'O', {0xE8, 0x03});
  link_SendPendingFrames();
  EXPECT_EQ(Letters(SentFrames()), "O");
  EXPECT_TRUE(QueuedFrames(g_acAckQueue[0]).empty()) << "frames outside the run are not kept";
  Ch().stateBits = 0x81;
  link_SendPendingFrames();
  EXPECT_EQ(Letters(SentFrames()), "G");
}

TEST_F(FramePumpTest, SingleBlockToggle) {
  struct Case {
    const char* name;
    u16 status, control;
    u8 state, seqDone;
    u16 runAfter;
    const char* letters;
  };
  const Case cases[] = {
      {"switched on while running it interrupts the controller", 0x00, 0, 0x81, 0, 0x00, "I"},
      {"while stopped it only shows", 0x00, 0, 0x89, 0, 0x00, ""},
      {"in graphic simulation the stream pauses", 0x1000, 0, 0x81, 0, 0x80, ""},
      {"with the PLC's block feed it pauses after another block", 0x00, 0x800, 0x81, 5, 0x80, ""},
      {"but not inside the block in progress", 0x00, 0x800, 0x81, 6, 0x00, ""},
      {"switched off the stream goes on", 0x80, 0, 0x81, 0, 0x00, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Ch().statusFlags = c.status;
    Ch().controlFlags = c.control;
    Ch().stateBits = c.state;
    // Run flag 0x80 mirrors single block being on before the toggle.
    Ch().runFlags = c.status & 0x80 ? 0x80 : 0;
    g_acBlockSeqDone[0] = c.seqDone;
    Queue(g_acBlockQueue[0], kAc, 'G', {6, 0});
    link_ToggleSingleBlock();
    // The toggle always flips status bit 0x80; the other effects depend on the channel state.
    EXPECT_EQ(Ch().statusFlags & 0x80, (c.status & 0x80) ^ 0x80);
    EXPECT_EQ(Ch().runFlags, c.runAfter);
    std::vector<Bytes> sent = SentFrames();
    EXPECT_EQ(Letters(sent), c.letters);
    if (!sent.empty()) {
      // The interrupt frame 'I' carries 'T' as its first data byte and leaves HS_AC_INTERRUPT
      // requested.
      EXPECT_EQ(sent[0][frame::kPcData], 'T');
      EXPECT_EQ(Ch().requestFlags, HS_AC_INTERRUPT);
    }
  }
}

TEST_F(FramePumpTest, ResynchronisationWaitsForEveryBuffer) {
  // HS_RESYNC waits with nothing sent until all six buffers are free. It then clears, sends frames
  // starting with 'I', 'O', 'P' and 'c', and clears the referenced bit 0x04.
  Ch().stateBits = 0x84;
  Ch().requestFlags = Ch().pendingAckFlags = HS_RESYNC;
  Ch().acFreeBuffers = 5;
  Ch().pendingAckFlags = 0;
  link_SendPendingFrames();
  EXPECT_EQ(Ch().requestFlags, HS_RESYNC);
  EXPECT_TRUE(SentFrames().empty());
  Ch().acFreeBuffers = 6;
  link_SendPendingFrames();
  EXPECT_EQ(Ch().requestFlags & HS_RESYNC, 0);
  std::string letters = Letters(SentFrames());
  EXPECT_EQ(letters.substr(0, 4), "IOPc");
  EXPECT_FALSE(Ch().stateBits & 0x04) << "the referenced state is cancelled";
}

TEST_F(FramePumpTest, AQueueEntryWhoseFrameLengthDisagreesIsDroppedWithAnAlarm) {
  // An entry whose frame length byte disagrees with its size is dropped and raises
  // ALARM_RING_FULL. The valid 'O' behind it stays queued.
  Bytes bad = {0, 0, 9, kAc, kPc, 'F', 94};  // the frame claims 9 bytes, the entry holds 5
  ASSERT_TRUE(util_RingPut(g_acCommandQueue[0], bad.data(), static_cast<u16>(bad.size())));
  Queue(g_acCommandQueue[0], kAc, 'O', {0xE8, 0x03});
  g_linkFlags = LINK_BUS_READY;  // the alarm's reset waits for the modules
  link_SendPendingFrames();
  EXPECT_TRUE(HasAlarm(ALARM_RING_FULL));
  std::string sent = Letters(SentFrames());
  EXPECT_EQ(sent.find('F'), std::string::npos) << sent;
  std::vector<Bytes> left = QueuedFrames(g_acCommandQueue[0]);
  ASSERT_EQ(left.size(), 1u) << "the bad entry is gone, the good one waits for the reset";
  EXPECT_EQ(left[0][frame::kLetter], 'O');
}

}  // namespace
