/*
 * Drives link_HandlePlcSignals and link_CheckModuleVersion from a LinkTest fixture. Each test sets
 * channel fields directly, calls the handler with the PLC's signal words, and then checks channel
 * flags, the per-channel queues and the frames read back through SentFrames and Letters. The
 * table-driven tests run TearDown and SetUp again for every row, so no flags, queued frames or
 * alarms carry over from one row to the next. Version sets the sender globals before each version
 * check.
 */
#include "control/link/plc_signals.h"

#include "control/link/tests/sent_frames.h"

namespace {

class SignalsTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Every entry of the second G table first gets 255, and then entries 0 and 1 get 7, so only
    // those two codes belong to group 7. The M1 test relies on this through activeG2[7].
    for (u32 n = 0; n < 128; ++n) SetMdByte(kmsd::B_groupOfG2 + n, 255);
    SetMdByte(kmsd::B_groupOfG2 + 0, 7);
    SetMdByte(kmsd::B_groupOfG2 + 1, 7);
  }
  // The sender's type and bus address go into globals before the call, because
  // link_CheckModuleVersion takes only the two version words as arguments.
  static void Version(u8 type, u8 address, u16 version, u16 second) {
    g_msgSourceType = type;
    g_msgSourceAddress = address;
    link_CheckModuleVersion(version, second);
  }
};

TEST_F(SignalsTest, M1StopsTheProgramOnlyWithOptionalStop) {
  // Both passes build the same channel state and differ only in statusFlags 0x400. Only with that
  // bit set does the handler send an extra 'I' frame after 'c' and set controlFlags bit 0x02.
  for (bool optional : {false, true}) {
    Ch().stateBits = 0x81;
    Ch().statusFlags = optional ? 0x400 : 0;
    Ch().controlFlags = 0;
    Ch().activeG2[7] = 1;
    Ch().blockAckFlags = 0x01;
    Ch().plcSignals[0] = 0;
    Ch().requestFlags = 0;
    // The first argument is the PLC's first signal word; the other three words stay 0.
    link_HandlePlcSignals(0x01, 0, 0, 0);
    std::vector<Bytes> f = SentFrames();
    EXPECT_EQ(Letters(f), optional ? "cI" : "c") << optional;
    EXPECT_EQ((Ch().controlFlags & 0x02) != 0, optional);
  }
}

TEST_F(SignalsTest, OverrideEnablesResendTheOverrides) {
  Ch().spindleOverride = 1000;
  // The expected changed bits land in updateBits word 144/16 = 9. The second frame ('P') carries
  // 0x8000 | 1000 = 33768 at byte offset 4.
  link_HandlePlcSignals(0x06, 0, 0, 0);
  EXPECT_EQ(Ch().updateBits[144 / 16] & 0x0006, 0x0006) << "the changed bits show";
  std::vector<Bytes> f = SentFrames();
  ASSERT_EQ(Letters(f), "OP");
  EXPECT_EQ(plat::GetU16(f[1].data() + 4), 0x8000 | 1000);
}

TEST_F(SignalsTest, OldModulesAreFatalAtBusStartAndAnAlarmWhileRunning) {
  // From the rows: an AC module needs at least 0x0200 and a second word of at least 0x0101, so
  // 0x01FF and 0x0100 fail. A PLC at 0x00FF fails, and a keyboard at 0x0102 passes.
  struct Case { u8 type; u16 version, second; bool tooOld; } cases[] = {
      {MSG_SOURCE_AC, 0x0200, 0x0101, false}, {MSG_SOURCE_AC, 0x01FF, 0x0101, true},
      {MSG_SOURCE_AC, 0x0200, 0x0100, true},  {MSG_SOURCE_PLC, 0x00FF, 0, true},
      {MSG_SOURCE_KEYBOARD, 0x0102, 0, false},
  };
  // With the bus ready, a module that is too old only raises ALARM_MODULE_TOO_OLD; g_quit stays 0
  // in every row.
  g_linkFlags = LINK_BUS_READY;
  for (const Case& c : cases) {
    alm_ClearAlarms();
    g_quit = 0;
    Version(c.type, 3, c.version, c.second);
    EXPECT_EQ(HasAlarm(ALARM_MODULE_TOO_OLD), c.tooOld) << c.version;
    EXPECT_EQ(g_quit, 0);
  }
  // With no link flags set, the same kind of too-old version sets g_quit instead of raising an
  // alarm.
  g_linkFlags = 0;
  Version(MSG_SOURCE_PC, 253, 0x00FF, 0);
  EXPECT_NE(g_quit, 0);
}

TEST_F(SignalsTest, VersionsOfOneAddressShareASlot) {
  g_linkFlags = LINK_BUS_READY;
  // The second report from address 0 overwrites the first in the same slot rather than taking a
  // new one. The PLC at 16 takes the next slot, and 255 marks the first unused slot after it.
  Version(MSG_SOURCE_AC, 0, 0x0300, 0x0200);
  Version(MSG_SOURCE_PLC, 16, 0x0200, 0);
  Version(MSG_SOURCE_AC, 0, 0x0301, 0x0201);
  const ModuleVersionBlock& b = *g_moduleVersionBlock;
  // The slot of address 0 is found by scanning rather than assumed to be slot 0.
  u32 first = 0;
  while (b.busAddress[first] != 0) ++first;
  EXPECT_EQ(b.systemVersion[first], 0x0301);
  EXPECT_EQ(b.busAddress[first + 1], 16);
  EXPECT_EQ(b.busAddress[first + 2], 255);
}

TEST_F(SignalsTest, ExternalBlockFeedStartsWithItsSignal) {
  // Both the request and the pending ack hold 0x0200. The PLC's second word then carries 0x02,
  // which makes the handler set controlFlags to 0x1800, clear the pending ack and send one 'N'
  // frame.
  Ch().pendingAckFlags = Ch().requestFlags = 0x0200;
  link_HandlePlcSignals(0, 0x02, 0, 0);
  EXPECT_EQ(Ch().controlFlags, 0x1800);
  EXPECT_EQ(Ch().pendingAckFlags, 0);
  EXPECT_EQ(Letters(SentFrames()), "N");
}

// The end of the PLC's block feed gives up the kept frames; a running
// program gets its spindle and feed again ahead of new blocks.
TEST_F(SignalsTest, ExternalBlockFeedEndResendsSpindleAndFeed) {
  // One row per run state. replay holds the frames expected in the replay queue without their
  // handshake words, handshakes holds those words, and runAfter holds runFlags after the call.
  struct Case {
    const char* name;
    u8 state;
    u16 status, runFlags;
    std::vector<Bytes> replay;
    std::vector<u16> handshakes;
    u16 runAfter;
  };
  // Feed code 94 and speed code 96 are active; gear 1 has a minimum of 300.
  const Case cases[] = {
      {"running: the speed raised to the gear's minimum, then the feed", 0x81, 0, 0x04,
       {{10, kAc, kPc, 'S', 96, 1, 0x2C, 0x01, 0, 0}, {9, kAc, kPc, 'F', 94, 0x10, 0x27, 0, 0}}, {0, 0x100}, 0x20},
      {"dry run: only the dry-run feed", 0x81, 0x100, 0x04, {{9, kAc, kPc, 'F', 94, 0x40, 0x0D, 3, 0}}, {0x100}, 0x20},
      {"a paused single block stops and lets the next block pass", 0x81, 0x80, 0x84,
       {{10, kAc, kPc, 'S', 96, 1, 0x2C, 0x01, 0, 0}, {9, kAc, kPc, 'F', 94, 0x10, 0x27, 0, 0}}, {0, 0x100}, 0x2120},
      {"not running: nothing to resend", 0x80, 0, 0x04, {}, {}, 0},
      {"a speed above the minimum goes as it is", 0x81, 0x02, 0x04,
       {{10, kAc, kPc, 'S', 96, 1, 0xF4, 0x01, 0, 0}, {9, kAc, kPc, 'F', 94, 0x10, 0x27, 0, 0}}, {0, 0x100}, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    SetMdByte(kmsd::B_groupOfG + 94, 3);
    SetMdByte(kmsd::B_groupOfG + 96, 4);
    Ch().activeG[3] = 94;
    Ch().activeG[4] = 96;
    Ch().md.SetL(kmsd::L_spindleMinPerGear + 1, 300);
    Ch().md.SetL(kmsd::L_dryRunFeed, 200000);
    Ch().sd.SetB(kset::B_gearStage, 1);
    // The row with status bit 0x02 programs 500, above gear 1's minimum of 300, so the S frame
    // carries 0xF4,0x01 = 500. The others program 100, which is raised to 0x2C,0x01 = 300. The
    // feed 10000 shows as 0x10,0x27, and the dry-run feed 200000 shows as 0x40,0x0D,0x03.
    Ch().programmedSpeed[0] = c.status & 0x02 ? 500 : 100;
    Ch().programmedFeed = 10000;
    Ch().stateBits = c.state;
    Ch().statusFlags = c.status;
    Ch().runFlags = c.runFlags;
    Ch().controlFlags = 0x1800;
    // The stored second word holds 0x02 and the call passes 0, so the handler sees that bit fall.
    Ch().plcSignals[1] = 0x02;
    // Two block frames are counted as sent and one frame is kept in the ack queue; after the call
    // the count is 0 in every row.
    g_acSentBlockFrames[0] = 2;
    Bytes kept = {0, 0, 6, kAc, kPc, 'G', 5, 0};
    ASSERT_TRUE(util_RingPut(g_acAckQueue[0], kept.data(), static_cast<u16>(kept.size())));
    link_HandlePlcSignals(0, 0, 0, 0);
    // The call clears the 0x1800 bits in every row. Bit 0x01 is set only in the paused
    // single-block row (runFlags 0x80), whose runFlags also gain 0x2100.
    EXPECT_EQ(Ch().controlFlags & 0x1801, (c.runFlags & 0x80) ? 0x01 : 0);
    EXPECT_EQ(Ch().runFlags, c.runAfter);
    EXPECT_EQ(g_acSentBlockFrames[0], 0);
    std::vector<u16> handshakes;
    EXPECT_EQ(QueuedFrames(g_acReplayQueue[0], &handshakes), c.replay);
    EXPECT_EQ(handshakes, c.handshakes);
    EXPECT_EQ(Letters(SentFrames()).substr(0, 1), "N");
  }
}

TEST_F(SignalsTest, PeripheryDoneReleasesAWaitForThePlcsBlock) {
  struct Case {
    const char* name;
    u16 requests;
    u16 w1;
    bool releases;
  };
  // Only the first row releases: request 0x0200 must stand alone (0x0300 holds it back), and the
  // PLC's second word must lack 0x02.
  const Case cases[] = {
      {"an open wait for the PLC's block is answered", 0x0200, 0, true},
      {"not while the PLC still feeds blocks", 0x0200, 0x02, false},
      {"nor while all buffers must be free first", 0x0300, 0, false},
      {"without the wait the kept frames stay", 0x0000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Ch().stateBits = 0x81;
    Ch().blockAckFlags = 0x05;
    Ch().runFlags = 0x04;
    Ch().activeG2[7] = 255;  // no M0 waits
    Ch().requestFlags = Ch().pendingAckFlags = c.requests;
    Ch().plcSignals[1] = c.w1;
    Bytes kept = {0, 0, 6, kAc, kPc, 'G', 5, 0};
    ASSERT_TRUE(util_RingPut(g_acAckQueue[0], kept.data(), static_cast<u16>(kept.size())));
    // Here the old and new second words are equal, so no edge of that word takes part. A release
    // shows as an 'N' frame ahead of the 'c' sent in every row.
    link_HandlePlcSignals(0x01, c.w1, 0, 0);
    EXPECT_EQ(QueuedFrames(g_acAckQueue[0]).empty(), c.releases);
    EXPECT_EQ(Ch().runFlags, c.releases ? 0 : 0x04);
    EXPECT_EQ((Ch().pendingAckFlags & 0x0200) == 0, c.releases || !(c.requests & 0x0200));
    EXPECT_EQ(Ch().blockAckFlags, 0);
    EXPECT_EQ(Letters(SentFrames()), c.releases ? "Nc" : "c");
  }
}

TEST_F(SignalsTest, PlcFeedLimitSendsTheFeedOfTheTable) {
  struct Case {
    const char* name;
    u8 state;
    u16 w1, oldW1;
    i32 feed;
  };
  // The edge of bit 0x01 in the PLC's second word decides the feed. A rising edge sends the
  // dry-run feed in automatic (0x80) or the jog feed in manual (0x40). A falling edge sends 0 in
  // automatic, or in manual the referenced or unreferenced jog feed depending on stateBits 0x04.
  const Case cases[] = {
      {"set in automatic: the dry-run feed", 0x80, 0x01, 0, 150000},
      {"set in automatic, capped", 0x80, 0x01, 0, 200000},
      {"set in manual: the jog feed", 0x40, 0x01, 0, 7000},
      {"cleared in automatic: 0", 0x80, 0, 0x01, 0},
      {"cleared in manual, referenced", 0x44, 0, 0x01, 3000},
      {"cleared in manual, not referenced", 0x40, 0, 0x01, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    // The capped row holds 250000 in machine data yet expects 200000, while the other automatic
    // row stays under the cap at 150000.
    Ch().md.SetL(kmsd::L_dryRunFeed, c.feed == 200000 ? 250000 : 150000);
    Ch().md.SetL(kmsd::L_jogFeedReferenced, 3000);
    Ch().md.SetL(kmsd::L_jogFeedUnreferenced, 1000);
    Ch().md.SetL(kmsd::L_maxFeed, 5000000);
    Ch().controlFlags = 0x40;  // a reference run: the jog limits do not refuse
    Ch().jogFeed = 7000;
    Ch().stateBits = c.state;
    Ch().plcSignals[1] = c.oldW1;
    link_HandlePlcSignals(0, c.w1, 0, 0);
    std::vector<Bytes> feeds = QueuedFrames(g_acCommandQueue[0]);
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0][frame::kLetter], 'F');
    // The feed is read as an i32 from byte offset 5 of the queued F command.
    EXPECT_EQ(plat::GetI32(feeds[0].data() + 5), c.feed);
  }
}

}  // namespace
