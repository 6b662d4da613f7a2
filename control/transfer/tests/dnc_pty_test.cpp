// The DNC link on a real serial device: a pseudo-terminal stands in for the
// cable, the test plays the host on its master side and the control runs its
// cycle. The host's frames arrive in pieces, wrong, cut short or buried in
// garbage; the control answers what the link refuses and reports a change of
// the channel on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/operator/keys.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/dnc.h"
#include "control/transfer/tests/dnc_host_fixture.h"
#include "testsupport/pty.h"

namespace {

using namespace dnc_test;

class DncPtyTest : public DncTest {
 protected:
  void SetUp() override {
    DncTest::SetUp();
    plat::SetSerialLineFactory({});
    plat::SetComPortPath(1, pty_.SlavePath());
  }
  void TearDown() override {
    DncTest::TearDown();
    plat::ResetComPortPaths();
  }
  void HostSends(const Bytes& b) { pty_.Send(b); }
  // Runs cycles until the host has `count` frames or 2 s have passed, and
  // names them as the fixture does.
  std::string HostGets(size_t count = 1) {
    for (int i = 0; i < 200; ++i) {
      Cycle();
      const std::vector<unsigned char> b = pty_.Received(10);
      wire_->toHost.insert(wire_->toHost.end(), b.begin(), b.end());
      if (Framed() >= count) break;
    }
    return Answers();
  }
  size_t Framed() const {
    size_t frames = 0;
    const Bytes& b = wire_->toHost;
    for (size_t at = 0; at + 8 <= b.size(); ++frames) at += 8 + (Ascii() ? u32(b[at + 6] - '0') : plat::GetU16(&b[at + 6]));
    return frames;
  }
  kmx_test::PtyPair pty_;
};

TEST_F(DncPtyTest, AHostOnTheLineExchangesFramesWithTheCycle) {
  OpenInDncMode(false);
  g_dnc.reportMask = DNC_ITEM_RUN_STATE;
  // 1. A frame whose data come half a second after its header is taken
  // whole ('N','D' is answered by nobody).
  const Bytes nd = Encode('N', 'D', {1, 2, 3, 4});
  HostSends(Bytes(nd.begin(), nd.begin() + 8));
  Cycle();
  EXPECT_TRUE(g_dnc.mode & DNC_MODE_AWAIT_DATA);
  clock_.advance(500);
  HostSends(Bytes(nd.begin() + 8, nd.end()));
  Cycle();
  EXPECT_EQ(g_dnc.mode & DNC_MODE_AWAIT_DATA, 0);
  EXPECT_EQ(Bytes(g_dnc.rx.bytes, g_dnc.rx.bytes + nd.size()), nd);
  // 2. A wrong checksum.
  Bytes wrong = Encode('S', 'S', {});
  wrong[0] ^= 0x40;
  HostSends(wrong);
  EXPECT_EQ(HostGets(), "N,V3");
  // 3. Data that never come.
  HostSends(Bytes(nd.begin(), nd.begin() + 8));
  Cycle();
  clock_.advance(1000);
  EXPECT_EQ(HostGets(), "N,V5");
  // 4. Garbage: refused, and the cycle goes on.
  HostSends(Bytes(1000, 0xFF));
  EXPECT_EQ(HostGets(), "N,V5");
  // 5. The channel starts: the host hears of it unasked.
  Ch().stateBits = 0x80 | 0x01;
  Ch().updateBits[upd::STATE / 16] |= u16(1u << (upd::STATE % 16));
  const std::vector<HostFrame> before = Replies();
  EXPECT_TRUE(before.empty());
  Cycle();
  const std::vector<unsigned char> b = pty_.Received(50);
  wire_->toHost.assign(b.begin(), b.end());
  const std::vector<HostFrame> report = Replies();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].Name(), "C,Z");
  EXPECT_EQ(report[0].data, (Bytes{0x04, 0, 0, 0, 'L'}));
}

// A pulled cable while the channel runs: nothing is answered to the device
// that is gone, message 23 comes, and only in DNC mode is the channel reset,
// once.
TEST_F(DncPtyTest, ALostDeviceResetsTheChannelOnlyInDncModeAndOnce) {
  for (const bool modeOn : {false, true}) {
    SCOPED_TRACE(modeOn ? "DNC mode on" : "DNC mode off");
    kmx_test::PtyPair cable;
    plat::SetComPortPath(1, cable.SlavePath());
    modeOn ? OpenInDncMode() : Open();
    g_dnc.reportMask = DNC_ITEM_RUN_STATE;
    Ch().stateBits = 0x80 | 0x01;  // running
    alm_ResetForTest();
    cable.Unplug();
    size_t resets = 0;
    for (int i = 0; i < 50; ++i) {
      Ch().updateBits[upd::STATE / 16] |= u16(1u << (upd::STATE % 16));  // a report is due
      Wait(40);
      for (const auto& [code, data] : Posted()) resets += code == MSG_RESET;
    }
    EXPECT_EQ(resets, modeOn ? 1u : 0u);
    EXPECT_TRUE(g_opMessages[23 / 8] & (1u << (23 % 8)));
    dnc_Close();
  }
}

TEST_F(DncPtyTest, TheReducedAsciiFormSkipsLineEndsBetweenFrames) {
  Open(true);
  Bytes wrong = Encode('C', 'V', {});
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  Bytes script = Text("\r\n");
  script.insert(script.end(), wrong.begin(), wrong.end());
  for (u8 c : Text("\r\n")) script.push_back(c);
  HostSends(script);
  EXPECT_EQ(HostGets(), "N,V3");
  clock_.advance(1000);  // the last line end alone is no frame
  EXPECT_EQ(HostGets(0), "");
}

}  // namespace
