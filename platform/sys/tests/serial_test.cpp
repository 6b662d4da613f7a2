/*
 * Tests of the plat serial-port layer run against a pseudo-terminal pair. The fixture points COM3
 * at the pty's slave side before each test and restores the default paths after it. A test opens a
 * port by number to get a handle, looks up the SerialLine behind it, then configures it and reads,
 * writes or inspects it. The pty's master side plays the far end: it sends, receives, pauses or
 * unplugs. Closing a handle makes SerialGet return null for it.
 */
#include "platform/sys/serial.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/sys/tests/tempdir.h"
#include "testsupport/pty.h"

namespace {

using Bytes = std::vector<unsigned char>;

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetComPortPath(3, pty.SlavePath()); }
  void TearDown() override { plat::ResetComPortPaths(); }
  kmx_test::PtyPair pty;
};

TEST_F(SerialTest, ComNamesMapToConfiguredPathsOrTheirDefault) {
  // A port without a configured path maps to /dev/ttyS followed by its number minus one: COM1
  // gives ttyS0, and COM3 with its path cleared gives ttyS2.
  EXPECT_EQ(plat::ComPortPath(1), "/dev/ttyS0");
  EXPECT_EQ(plat::ComPortPath(3), pty.SlavePath());
  plat::SetComPortPath(3, "");
  EXPECT_EQ(plat::ComPortPath(3), "/dev/ttyS2");
}

TEST_F(SerialTest, OpenedPortReadsWithoutWaitingAndWrites) {
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  plat::SerialLine* line = plat::SerialGet(h);
  ASSERT_NE(line, nullptr);
  // 14400 has no standard termios rate constant, so Configure has to set the rate by number; the
  // settings test reads it back as c_ospeed.
  ASSERT_TRUE(line->Configure({14400, 8, 1, 'E', plat::Handshake::Hardware})) << "a rate without a B constant";
  u8 buf[16];
  EXPECT_EQ(line->RxCount(), 0);
  EXPECT_EQ(line->Read(buf, sizeof buf), 0) << "nothing waiting returns at once";
  // Five bytes now wait, and the two reads below split them 3 and 2: a read takes only what is
  // there and leaves the rest queued.
  pty.Send({1, 2, 3, 0xFF, 0});
  ASSERT_EQ(line->RxCount(), 5);
  ASSERT_EQ(line->Read(buf, 3), 3);
  EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{1, 2, 3}));
  ASSERT_EQ(line->Read(buf, sizeof buf), 2);
  EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0xFF, 0})) << "raw: no byte is translated or dropped";
  // Carriage return, line feed and the XON and XOFF characters have to go out unchanged, since the
  // line uses hardware, not software, flow control.
  const u8 out[] = {'\r', '\n', 0x11, 0x13};
  EXPECT_EQ(line->Write(out, sizeof out), 4);
  EXPECT_EQ(pty.Received(), (Bytes{'\r', '\n', 0x11, 0x13}));
  EXPECT_EQ(line->TakeErrors(), 0u);
  plat::SerialClose(h);
  EXPECT_EQ(plat::SerialGet(h), nullptr);
}

// Each setting reaches the device (a pty keeps all but parity and data
// bits, which are the seam's to show).
TEST_F(SerialTest, EachSettingReachesTheDevice) {
  // Bits that have to be set and bits that have to be clear in the input and control flags after
  // Configure.
  struct Case {
    plat::SerialConfig config;
    tcflag_t iflagSet, iflagClear, cflagSet, cflagClear;
  };
  const Case cases[] = {
      {{9600, 8, 1, 'N', plat::Handshake::None}, 0, INPCK | IXON | IXOFF, 0, CSTOPB | CRTSCTS},
      {{19200, 8, 2, 'E', plat::Handshake::Hardware}, INPCK, IXON | IXOFF, CSTOPB | CRTSCTS, 0},
      {{14400, 7, 1, 'O', plat::Handshake::XonXoff}, INPCK | IXON | IXOFF, 0, 0, CSTOPB | CRTSCTS},
  };
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  plat::SerialLine* line = plat::SerialGet(h);
  // A second descriptor on the slave, through which the test reads the settings as the device
  // holds them.
  const int watcher = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watcher, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.baud);
    ASSERT_TRUE(line->Configure(c.config));
    termios2 t{};
    ASSERT_EQ(::ioctl(watcher, TCGETS2, &t), 0);
    EXPECT_EQ(t.c_ospeed, c.config.baud);
    EXPECT_EQ(t.c_iflag & c.iflagSet, c.iflagSet);
    EXPECT_EQ(t.c_iflag & c.iflagClear, 0u);
    EXPECT_EQ(t.c_cflag & c.cflagSet, c.cflagSet);
    EXPECT_EQ(t.c_cflag & c.cflagClear, 0u);
  }
  ::close(watcher);
  plat::SerialClose(h);
}

// A far end that stops reading: every write still takes all its bytes at
// once, what the device cannot take yet counts as waiting to go out, and
// once the far end reads it gets every byte in order.
TEST_F(SerialTest, WritesNeverWaitAndLoseNothingWhileTheFarEndPauses) {
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  plat::SerialLine* line = plat::SerialGet(h);
  ASSERT_TRUE(line->Configure({9600, 8, 1, 'N', plat::Handshake::None}));
  line->SetWriteTimeouts(1, 10);
  Bytes sent;
  const u32 chunk = 4096;
  // 48 chunks of 4096 bytes, 196608 in all. Each byte is its overall position mod 251; since 4096
  // mod 251 is 80, chunk i starts at 80*i mod 251, so a lost, repeated or swapped chunk fails the
  // final comparison.
  for (u32 i = 0; i < 48; ++i) {
    Bytes data(chunk);
    for (u32 k = 0; k < chunk; ++k) data[k] = static_cast<unsigned char>((i * chunk + k) % 251);
    ASSERT_EQ(line->Write(data.data(), chunk), static_cast<i32>(chunk)) << "chunk " << i;
    sent.insert(sent.end(), data.begin(), data.end());
  }
  EXPECT_GT(line->TxCount(), 0) << "the device holds less than was written";
  Bytes got;
  // At most 2000 rounds, so a queue that stops draining ends in a failed comparison rather than a
  // hang.
  for (int i = 0; i < 2000 && got.size() < sent.size(); ++i) {
    const Bytes part = pty.Received(1);
    got.insert(got.end(), part.begin(), part.end());
    (void)line->RxCount();  // every call hands the device more
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(line->TxCount(), 0);
  const u8 more[] = {'x'};
  line->Purge(false, true);
  pty.Unplug();
  EXPECT_EQ(line->Write(more, 1), -1);
  EXPECT_EQ(line->TxCount(), -1) << "a lost device has no queue";
  plat::SerialClose(h);
}

TEST_F(SerialTest, SecondOpenerOfADeviceIsRefused) {
  plat::SetComPortPath(4, pty.SlavePath());
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  // COM4 names the same device as the open COM3, so its open is refused until COM3 is closed.
  EXPECT_EQ(plat::SerialOpen(4), -1);
  plat::SerialClose(h);
  const i32 again = plat::SerialOpen(4);
  EXPECT_GE(again, 1) << "closing releases the device";
  plat::SerialClose(again);
}

TEST_F(SerialTest, MissingPathsAndFilesThatAreNoTerminalDoNotOpen) {
  plat_test::TempDir dir;
  dir.Write("plain", "x");
  plat::SetComPortPath(1, dir / "missing");
  plat::SetComPortPath(2, dir / "plain");
  EXPECT_EQ(plat::SerialOpen(1), -1);
  EXPECT_EQ(plat::SerialOpen(2), -1);
  EXPECT_EQ(plat::SerialOpen(0), -1);
}

TEST_F(SerialTest, UnpluggedDeviceIsALastingLineError) {
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  plat::SerialLine* line = plat::SerialGet(h);
  ASSERT_TRUE(line->Configure({9600, 8, 1, 'N', plat::Handshake::None}));
  pty.Unplug();
  // An ordinary error is reported once by TakeErrors and then cleared, as the probe test shows.
  // The lost state is reported on every call, and every read and write returns -1.
  EXPECT_EQ(line->RxCount(), -1);
  EXPECT_EQ(line->TakeErrors(), plat::SERIAL_ERROR_LOST);
  EXPECT_EQ(line->TakeErrors(), plat::SERIAL_ERROR_LOST) << "a lost device stays lost";
  u8 buf[4];
  EXPECT_EQ(line->Read(buf, sizeof buf), -1);
  EXPECT_EQ(line->Write(buf, 1), -1);
  plat::SerialClose(h);
}

TEST_F(SerialTest, FactorySeamWrapsEveryOpenedLine) {
  // Lines opened while this object lives are wrapped by its probe, so the test can inject pending
  // errors and see the DTR state the line set.
  kmx_test::ProbeAllLines probed;
  const i32 h = plat::SerialOpen(3);
  ASSERT_GE(h, 1);
  plat::SerialLine* line = plat::SerialGet(h);
  line->SetModemLine(plat::ModemLine::Dtr, true);
  probed.probe.pendingErrors = plat::SERIAL_ERROR_PARITY;
  EXPECT_EQ(line->TakeErrors(), plat::SERIAL_ERROR_PARITY);
  EXPECT_EQ(line->TakeErrors(), 0u);
  EXPECT_TRUE(probed.probe.dtr);
  plat::SerialClose(h);
}

}  // namespace
