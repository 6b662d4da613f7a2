#include "control/link/emu_plc.h"

#include "control/link/tests/sent_frames.h"

namespace {

constexpr u8 kSpindleGroup = 3;

class EmuPlcTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    for (u32 n = 0; n < 128; ++n) {
      SetMdByte(kmsd::B_groupOfG2 + n, 255);
      Ch().mNumberOfIndex[n] = static_cast<u16>(n);
    }
    for (u8 m : {3, 4, 5}) SetMdByte(kmsd::B_groupOfG2 + m, kSpindleGroup);
  }
  static void Frame(u8 letter, Bytes data = {}) {
    Bytes f = PcFrame(kPlc, letter, data);
    emu_PlcHandleFrame(f.data(), 0);
  }
  static std::vector<u16> Codes(const std::vector<Bytes>& replies) {
    std::vector<u16> out;
    for (const Bytes& r : replies) out.push_back(CodeOf(r));
    return out;
  }
  void StartUp() {
    Frame('D', {'M', 'A'});
    emu_PlcUpdateMessages();
  }
  static Bytes Counters(u32 limit, u32 counter1) {
    Bytes b(16, 0);
    for (u32 i = 0; i < 4; ++i) {
      b[4 + i] = static_cast<u8>(limit >> (24 - 8 * i));
      b[8 + i] = static_cast<u8>(counter1 >> (24 - 8 * i));
    }
    return b;
  }
};

TEST_F(EmuPlcTest, StartUpAnswersInItsOrderAndShowsMessage1) {
  StartUp();
  std::vector<Bytes> r = Replies();
  EXPECT_EQ(Codes(r), (std::vector<u16>{508, 523, 522, 522, 509, 509, 509, 509, 526}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 5), 7);
  EXPECT_EQ(r.back()[5 + 17 / 8], 1u << (17 % 8));
}

TEST_F(EmuPlcTest, CountedProgramEndResetsCounterAtTheLimit) {
  StartUp();
  Bytes b = Cat({{0, 15}, Counters(3, 2)});
  Frame('B', b);
  Replies();
  Frame('S', {'M', 30, 0});
  std::vector<Bytes> r = Replies();
  EXPECT_EQ(Codes(r), (std::vector<u16>{524, 500, 509, 508}));
  EXPECT_EQ(r[0], Cat({{15, kPc, kPlc, 0x0C, 0x02, 8, 15}, {0, 0, 0, 0}, {0, 0, 0, 1}}));
  emu_PlcUpdateMessages();
  EXPECT_EQ(Replies().back()[5 + 43 / 8], 1u << (43 % 8));
}

TEST_F(EmuPlcTest, AutomaticRestartWaitsForTheResetState) {
  StartUp();
  Bytes params(30, 0);
  params[1] = 1;
  Frame('A', params);
  Frame('S', {'M', 30, 0});
  Replies();
  Frame('N', {0, 0x02, 0, 0, 0, 0, 0, 0});
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(Codes(r), (std::vector<u16>{567}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 5), 1);
}

TEST_F(EmuPlcTest, ToolWordIsAcknowledgedAfterTheToolChange) {
  StartUp();
  Replies();
  Frame('S', {'T', 12, 0});
  EXPECT_TRUE(Replies().empty());
  clock.advance(100);
  g_cycleTick = plat::GetTickCount();
  emu_RunCycle();
  std::vector<Bytes> r = Replies();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], (Bytes{7, kPc, kPlc, 0x0B, 0x02, 12, 0}));
  EXPECT_EQ(CodeOf(r[1]), 508);
}

TEST_F(EmuPlcTest, SpindleMCodesNeedThePermissionAndBigNumbersAreNotNarrowedToTheirLowByte) {
  StartUp();
  emu_PlcSetPanelFlags(emuplc::PANEL_START_VALUE | 0x20, 0);  // input 5 stops the spindle
  emu_PlcUpdateMessages();
  Replies();
  Frame('S', {'M', 3, 0});
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{508}));
  Frame('S', {'M', 0x2C, 0x01});  // M300, low byte 44
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(Codes(r), (std::vector<u16>{509, 508}));
  EXPECT_EQ(plat::GetU16(r[0].data() + 6), 0xFFFF);
}

TEST_F(EmuPlcTest, ForwardedStartNeedsAllEnables) {
  StartUp();
  Replies();
  Bytes start = {8, kPlc, kPc, 'U', 0x37, 0x02, 1, 0};
  emu_PlcHandleFrame(start.data(), 0);
  EXPECT_EQ(Codes(Replies()), (std::vector<u16>{567}));
  Frame('P', {7});  // key 7 takes the enables away
  Replies();
  emu_PlcHandleFrame(start.data(), 0);
  EXPECT_TRUE(Replies().empty());
}

}  // namespace
