/*
 * Tests for sending channel machine data. SetUp fills the test channel's machine data and calls
 * nothing else; each test calls link_SendMachineData and splits the result into frames written
 * directly and frames queued on the first controller command queue, then checks them by letter,
 * length and field. Only axes 0 and 2 are present (mask 0x05), so the fields of axes 1 and 3 show
 * what the sender writes for missing axes.
 */
#include "control/link/machine_data_send.h"

#include "control/link/tests/sent_frames.h"

namespace {

class MachineDataTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ChannelMachineData& md = Ch().md;
    md.SetB(kmsd::B_axisMask, 0x05);  // axes 0 and 2
    const char letters[] = "XYZI";
    // Every axis slot gets a letter, scale and rapid feed, present or not, so a zero field for an
    // absent axis comes from the sender and not from empty data.
    for (u32 a = 0; a < 4; ++a) {
      md.SetB(kmsd::B_acAxisLetters + a, static_cast<u8>(letters[a]));
      md.SetL(kmsd::L_axisScaleLength + a, 10000);
      md.SetW(kmsd::W_axisScaleCounts + a, 1000);
      // Rapid feeds 100 to 103 tell the axes apart: the 'Q' frame below must hold 100 for axis 0
      // and 102 for axis 2.
      md.SetL(kmsd::L_rapidFeed + a, 100 + static_cast<i32>(a));
    }
  }
  // Returns the first frame whose letter byte matches, or an empty Bytes when none does, so a
  // missing frame fails the comparison instead of crashing.
  static Bytes Find(const std::vector<Bytes>& frames, u8 letter) {
    for (const Bytes& f : frames)
      if (f[frame::kLetter] == letter) return f;
    return {};
  }
};

TEST_F(MachineDataTest, OnlyPresentAxesAreSentAndMissingAxesGiveZeros) {
  link_SendMachineData();
  std::vector<Bytes> direct = SentFrames();
  std::vector<u16> handshakes;
  std::vector<Bytes> queued = QueuedFrames(g_acCommandQueue[0], &handshakes);
  EXPECT_EQ(Letters(direct), "1236");
  EXPECT_EQ(Letters(queued), "SAETKLJQVWXZ");
  EXPECT_EQ(handshakes.back(), HS_RESYNC);
  const Bytes& one = direct[0];
  ASSERT_EQ(one.size(), 58u);
  EXPECT_EQ(plat::GetU32(one.data() + 4), 429496729u);  // 1000 x 2^32 / 10000
  EXPECT_EQ(plat::GetU32(one.data() + 8), 0u);          // axis 1 absent
  EXPECT_EQ(plat::GetU32(one.data() + 4 + 16), 655360u);
  // No spindle axis 'I' among the present axes.
  for (u32 offset : {36u, 40u, 44u}) EXPECT_EQ(plat::GetU32(one.data() + 4 + offset), 0u) << offset;
  EXPECT_EQ(Find(queued, 'E'), (Bytes{12, kAc, kPc, 'E', 0, 0, 0, 0, 2, 0, 0, 0}));
  // Each present axis appears as its index followed by its rapid feed, with axis 0's index written
  // before the first value.
  EXPECT_EQ(Find(queued, 'Q'), Cat({{14, kAc, kPc, 'Q', 0}, I32(100), {2}, I32(102)}));
  EXPECT_EQ(Find(queued, 'X').size(), 14u);
}

TEST_F(MachineDataTest, GearPairWithoutDenominatorGivesRatioOne) {
  // Mask 0x0F makes all four axes present, the one lettered 'I' included.
  Ch().md.SetB(kmsd::B_axisMask, 0x0F);
  Ch().md.SetW(35, 100);
  Ch().md.SetW(43, 2);
  Ch().md.SetW(44, 4);  // stage 0: 2/4, r = 100 x 4 / 2 = 200
  Ch().md.SetW(45, 3);  // stage 1: 3/0
  link_SendMachineData();
  SentFrames();
  std::vector<Bytes> queued = QueuedFrames(g_acCommandQueue[0]);
  Bytes t = Find(queued, 'T');
  ASSERT_EQ(t.size(), 28u);
  // Stage 1 has no denominator, so its word is expected to read 1 rather than a quotient.
  EXPECT_EQ(plat::GetU16(t.data() + 4), 100);  // 2 x 200 / 4 + 0.9
  EXPECT_EQ(plat::GetU16(t.data() + 6), 1);
}

TEST_F(MachineDataTest, PresentAxisWithoutScaleIsFound) {
  // Gives the index of a present axis whose scale length or counts is zero, or -1; a zero on
  // absent axis 1 does not count.
  EXPECT_EQ(link_FindUnscalableAxis(Ch().md), -1);
  Ch().md.SetW(kmsd::W_axisScaleCounts + 1, 0);  // absent axis: fine
  EXPECT_EQ(link_FindUnscalableAxis(Ch().md), -1);
  Ch().md.SetL(kmsd::L_axisScaleLength + 2, 0);
  EXPECT_EQ(link_FindUnscalableAxis(Ch().md), 2);
}

}  // namespace
