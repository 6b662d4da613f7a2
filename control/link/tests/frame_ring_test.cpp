/*
 * Tests the emulation rings through the link's public calls and checks the ring memory directly.
 * link_SendFrame copies a whole frame into the transmit ring and returns the free space left.
 * link_TakeEmulatedFrame and link_ReceiveFrame take frames out again. Cases cover counting free
 * space, refusing a frame that does not fit, frames that wrap past the end of the data area,
 * corrupt length bytes in the receive ring, routing when a bus adapter is present, and sending
 * with no emulation allocated.
 */
#include "control/link/tests/link_fixture.h"

namespace {

class FrameRingTest : public LinkTest {
 protected:
  // Both indices are byte offsets into the data area, read straight from the ring memory.
  static u16 WriteIndex(const u8* ring) { return plat::GetU16(ring + fring::kWriteIndex); }
  static u16 ReadIndex(const u8* ring) { return plat::GetU16(ring + fring::kReadIndex); }
};

TEST_F(FrameRingTest, SendWritesGoldenBytesAndCountsFreeSpace) {
  Bytes f = PcFrame(kAc, 'F', {94, 0x10, 0x27, 0, 0});
  // An empty ring reports 635 free bytes; the send returns what is left after the 9-byte frame,
  // 626.
  EXPECT_EQ(link_GetTxFree(kAc), 635);
  EXPECT_EQ(link_SendFrame(f.data()), 635 - 9);
  // The first u16 is the write index 9 (low byte first), then the read index 0, then the frame
  // itself.
  const u8 golden[] = {9, 0, 0, 0, 9, kAc, kPc, 'F', 94, 0x10, 0x27, 0, 0};
  EXPECT_EQ(Bytes(g_emuTxRing, g_emuTxRing + sizeof golden), Bytes(golden, golden + sizeof golden));
  u8 out[frame::kSendMax];
  ASSERT_EQ(link_TakeEmulatedFrame(out), 9);
  EXPECT_EQ(Bytes(out, out + 9), f);
  // Taking the frame moves the read index up to the write index, so the ring is empty again.
  EXPECT_EQ(ReadIndex(g_emuTxRing), 9);
}

TEST_F(FrameRingTest, EmptyRingTakes635BytesThenRefusesWithAlarm21) {
  Bytes big = PcFrame(kAc, 'X', Bytes(123, 0x55));  // 127 bytes, five make 635
  for (int i = 0; i < 4; ++i) ASSERT_GT(link_SendFrame(big.data()), 0);
  // The fifth 127-byte frame uses exactly the last 127 free bytes and returns 0 free, which is
  // still success, so no alarm is raised.
  EXPECT_EQ(link_SendFrame(big.data()), 0);
  EXPECT_FALSE(HasAlarm(ALARM_RING_FULL));
  Bytes small = PcFrame(kAc, 'Y');
  // With no space left even a four-byte frame is refused with -1, and the write index stays at
  // 635.
  EXPECT_EQ(link_SendFrame(small.data()), -1);
  EXPECT_TRUE(HasAlarm(ALARM_RING_FULL));
  EXPECT_EQ(plat::GetU16(g_emuTxRing), 635) << "nothing of the refused frame was written";
}

TEST_F(FrameRingTest, FramesSplitAtTheEndAndEndingExactlyThereLeaveIndexZero) {
  u8 out[frame::kSendMax];
  Bytes a = PcFrame(kAc, 'A', Bytes(96, 7));  // 100 bytes
  for (int i = 0; i < 6; ++i) {  // 600 of 636, taken again at once
    ASSERT_GE(link_SendFrame(a.data()), 0);
    ASSERT_EQ(link_TakeEmulatedFrame(out), 100);
  }
  Bytes exact = PcFrame(kAc, 'B', Bytes(32, 9));  // 36 bytes: 600..635
  link_SendFrame(exact.data());
  // The 36 bytes fill offsets 600 to 635, the end of the 636-byte data area, so the write index
  // wraps to 0.
  EXPECT_EQ(WriteIndex(g_emuTxRing), 0);
  ASSERT_EQ(link_TakeEmulatedFrame(out), 36);
  EXPECT_EQ(ReadIndex(g_emuTxRing), 0);
  for (int i = 0; i < 6; ++i) {
    link_SendFrame(a.data());
    link_TakeEmulatedFrame(out);
  }
  Bytes split = PcFrame(kAc, 'C', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36});
  link_SendFrame(split.data());  // 40 bytes from 600: 36 at the end, 4 at the start
  EXPECT_EQ(WriteIndex(g_emuTxRing), 4);
  // Frame bytes 0 to 35 went to offsets 600 to 635, so data offset 0 holds frame byte 36, the data
  // value 33.
  EXPECT_EQ(g_emuTxRing[fring::kData + 0], 33);
  ASSERT_EQ(link_TakeEmulatedFrame(out), 40);
  EXPECT_EQ(Bytes(out, out + 40), split);
}

// Each case puts one length byte at the head of 10 bytes: 0, 4 (shorter than a module header), 73
// (too long for the receive buffer) or 20 (more than is present).
TEST_F(FrameRingTest, BadLengthBytesRaiseTheLinkAlarmAndResynchronise) {
  struct Case {
    const char* name;
    u8 length;
  } cases[] = {{"zero", 0}, {"below the header", 4}, {"above the receive buffer", 73}, {"beyond the bytes present", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Alarms are cleared per case so HasAlarm sees only this case's alarm.
    alm_ResetForTest();
    Ch().alarms.count = 0;
    u8* ring = g_emuRxRing;
    plat::PutU16(ring + fring::kReadIndex, 0);
    ring[fring::kData] = c.length;
    plat::PutU16(ring + fring::kWriteIndex, 10);
    u8 out[frame::kReceiveMax];
    EXPECT_EQ(link_ReceiveFrame(out), 0);
    EXPECT_TRUE(HasAlarm(ALARM_BAD_FRAME));
    EXPECT_EQ(ReadIndex(ring), 10) << "the reader is back in step with the writer";
    // A valid frame posted afterwards must come through, so the ring cannot be left stuck.
    Bytes next = ModuleFrame(kAc, 504, {1});
    ASSERT_GT(link_PostEmulatedFrame(next.data()), 0);
    ASSERT_EQ(link_ReceiveFrame(out), 6) << "the link goes on receiving";
    EXPECT_EQ(Bytes(out, out + 6), next);
  }
}

TEST_F(FrameRingTest, AdapterPresentRoutesByEmulationMaskAndReadsItsRingFirst) {
  u8 window[window::kSize] = {};
  g_linkFlags |= LINK_ADAPTER_FOUND;
  g_adapterTxRing = window + window::kTxRing;
  g_adapterRxRing = window + window::kRxRing;
  // Only kAc is emulated. The emulation ring gets its 5-byte frame, and the frames to the PLC and
  // to address 32 go to the adapter ring, 4 + 5 = 9 bytes.
  g_amsd->setEmulationMask(1u << kAc);
  Bytes toAc = PcFrame(kAc, 'N', {1});
  Bytes toPlc = PcFrame(kPlc, 'N', {1});
  Bytes toKeyboard = PcFrame(32, 'K');
  link_SendFrame(toAc.data());
  link_SendFrame(toPlc.data());
  link_SendFrame(toKeyboard.data());
  EXPECT_EQ(plat::GetU16(g_emuTxRing), 5) << "only the emulated controller's frame";
  EXPECT_EQ(plat::GetU16(g_adapterTxRing), 9);

  Bytes fromEmu = ModuleFrame(kAc, 504, {1});
  link_PostEmulatedFrame(fromEmu.data());
  Bytes fromBus = ModuleFrame(kPlc, 510, Bytes(8, 0));
  std::copy(fromBus.begin(), fromBus.end(), g_adapterRxRing + fring::kData);
  plat::PutU16(g_adapterRxRing, static_cast<u16>(fromBus.size()));
  u8 out[frame::kReceiveMax];
  // With frames in both rings, the adapter's 13-byte PLC frame is returned before the emulated
  // reply.
  ASSERT_EQ(link_ReceiveFrame(out), 13);
  EXPECT_EQ(plat::GetU16(out + 3), 510);
  ASSERT_EQ(link_ReceiveFrame(out), 6);
  EXPECT_EQ(plat::GetU16(out + 3), 504);
  // The adapter rings point into a local array, so they are cleared before it goes out of scope.
  g_adapterTxRing = g_adapterRxRing = nullptr;
  g_linkFlags = 0;
}

TEST_F(FrameRingTest, WithoutAnEmulationRingNothingIsSentAndFreeIsZero) {
  emu_FreeModules();
  Bytes f = PcFrame(kAc, 'N', {1});
  EXPECT_EQ(link_GetTxFree(kAc), 0);
  // With no emulation ring the frame is not sent and the return is 0, not -1.
  EXPECT_EQ(link_SendFrame(f.data()), 0);
}

}  // namespace
