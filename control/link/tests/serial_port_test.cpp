/*
 * Checks the serial port layer at two levels. Plain tests cover com_CheckPortSettings (its
 * accepted values and codes) and com_WriteTimeouts (its figures per baud rate). ComPortTest opens
 * COM port 2 on a pseudo-terminal whose far end the test writes and reads. The probe records the
 * line settings, modem-line changes, purges and injected errors that the platform layer was asked
 * for. The installed clock advances with sleeps, so the delay on closing can be measured. TearDown
 * closes any handle still open, so a test may end with its port open.
 */
#include "control/link/serial_port.h"

#include <gtest/gtest.h>

#include "control/link/tests/link_fixture.h"
#include "control/transfer/transfer_seams.h"
#include "testsupport/pty.h"

namespace {

// Message n is bit n%8 of byte n/8; for example, message 21 is byte 2, bit 5.
bool MessageSet(u32 n) { return g_opMessages[n / 8] & (1u << (n % 8)); }

TEST(ComCheckPortSettings, AllowedValuesGiveTheirCodesOthersFail) {
  struct Case {
    u16 baud;
    u8 bits, stops;
    char parity;
    int result;
    u8 stopCode;
    u16 parityCode;
  };
  // Parity letters match in either case: n gives 0, o gives 1 and E gives 2. One stop bit gives
  // code 0 and two give 2. 56000 baud, 5 data bits, 3 stop bits, parity 'M' and baud 0 are all
  // refused with -1.
  const Case cases[] = {
      {4800, 8, 1, 'n', 0, 0, 0},  {57600, 7, 2, 'E', 0, 2, 2}, {110, 8, 1, 'o', 0, 0, 1},
      {14400, 8, 1, 'N', 0, 0, 0}, {56000, 8, 1, 'N', -1, 0, 0}, {9600, 5, 1, 'N', -1, 0, 0},
      {9600, 8, 3, 'N', -1, 0, 0}, {9600, 8, 1, 'M', -1, 0, 0}, {0, 8, 1, 'N', -1, 0, 0},
  };
  for (const Case& c : cases) {
    // The 99 sentinels show when a passing call leaves an output code unwritten.
    u8 stop = 99;
    u16 parity = 99;
    EXPECT_EQ(com_CheckPortSettings(c.baud, c.bits, c.stops, stop, static_cast<u8>(c.parity), parity), c.result)
        << c.baud << " " << int(c.bits) << " " << int(c.stops) << " " << c.parity;
    if (c.result == 0) {
      EXPECT_EQ(stop, c.stopCode);
      EXPECT_EQ(parity, c.parityCode);
    }
  }
}

TEST(ComWriteTimeouts, FollowTheBaudRate) {
  // The per-byte timeout falls from 100 ms at 110–150 baud to 35, 8, 4 and then 2 ms from 4800
  // baud. The constant part stays 200 ms up to 1200 baud, then drops to 150 and finally 100.
  const std::pair<u16, ComWriteTimeouts> rows[] = {{110, {100, 200}}, {150, {100, 200}}, {300, {35, 200}},
                                                   {600, {35, 200}},  {1200, {8, 200}},  {2400, {4, 150}},
                                                   {4800, {2, 100}},  {19200, {2, 100}}, {57600, {2, 100}}};
  for (const auto& [baud, t] : rows) {
    EXPECT_EQ(com_WriteTimeouts(baud).perByteMs, t.perByteMs) << baud;
    EXPECT_EQ(com_WriteTimeouts(baud).constantMs, t.constantMs) << baud;
  }
}

class ComPortTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    clock.installWithSleep();
    dio_ResetPortsForTest();
    plat::SetComPortPath(2, pty.SlavePath());
  }
  void TearDown() override {
    com_ResetForTest();
    if (handle > 0) com_ClosePort(handle);
    plat::ResetComPortPaths();
    LinkTest::TearDown();
  }
  // The defaults are 8 data bits, one stop bit, even parity, sizes 4096 and 256, RTS and DTR on
  // and hardware handshake. The handle is kept so TearDown can close it.
  i32 Open(u16 baud = 9600, u8 rts = 1, u8 dtr = 1, u8 handshake = COM_HANDSHAKE_HARDWARE) {
    handle = com_OpenPort(2, baud, 8, COM_STOP_ONE, COM_PARITY_EVEN, 4096, 256, rts, dtr, handshake);
    return handle;
  }
  kmx_test::PtyPair pty;
  kmx_test::ProbeAllLines probed;
  kmx_test::LineProbe& probe = probed.probe;
  i32 handle = -1;
};

TEST_F(ComPortTest, OpeningSetsTheLineTimeoutsAndModemLinesInOrder) {
  ASSERT_GT(Open(2400), 0);
  EXPECT_EQ(probe.config.baud, 2400u);
  EXPECT_EQ(probe.config.dataBits, 8);
  EXPECT_EQ(probe.config.stopBits, 1);
  EXPECT_EQ(probe.config.parity, 'E');
  EXPECT_EQ(probe.config.handshake, plat::Handshake::Hardware);
  EXPECT_EQ(probe.perByteMs, 4u);
  EXPECT_EQ(probe.constantMs, 150u);
  EXPECT_GE(probe.purges, 1u);
  // RTS is first dropped and then raised, and only after that is DTR raised.
  EXPECT_EQ(probe.modemLog, (std::vector<std::string>{"RTS-", "RTS+", "DTR+"}));
}

TEST_F(ComPortTest, RtsIsRaisedOnlyWithHardwareHandshake) {
  // DTR is off here, and with XON/XOFF RTS is only dropped, so the log holds a single entry.
  ASSERT_GT(Open(19200, 1, 0, COM_HANDSHAKE_XONXOFF), 0);
  EXPECT_EQ(probe.config.handshake, plat::Handshake::XonXoff);
  EXPECT_EQ(probe.perByteMs, 2u);
  EXPECT_EQ(probe.constantMs, 100u);
  EXPECT_EQ(probe.modemLog, (std::vector<std::string>{"RTS-"}));
}

TEST_F(ComPortTest, RefusedSettingsCloseThePortAgain) {
  probe.refuseConfigure = true;
  EXPECT_EQ(Open(), -1);
  probe.refuseConfigure = false;
  // The second open can only succeed if the refused first attempt released the device.
  EXPECT_GT(Open(), 0) << "the half-opened port was released";
}

TEST_F(ComPortTest, MissingPortDoesNotOpen) {
  plat::SetComPortPath(2, "/nonexistent/tty");
  EXPECT_EQ(Open(), -1);
}

TEST_F(ComPortTest, ReadsWhatIsWaitingThroughTheFilter) {
  ASSERT_GT(Open(), 0);
  u8 buf[17];
  // An empty read returns 0 and still writes a terminator. The 17-byte buffer leaves room for a
  // NUL after 16 bytes.
  EXPECT_EQ(com_Read(buf, 16, handle, COM_FILTER_NONE), 0);
  EXPECT_EQ(buf[0], 0);
  struct Case {
    Bytes in;
    u8 filter;
    Bytes out;
  };
  // BELOW_DIGITS drops the space and the comma, which sort below '0'. LEADING_NUL drops only the
  // NULs before the first other byte. The 0xEE fill shows exactly where the terminator was
  // written.
  const Case cases[] = {
      {{'1', '2', ' ', ',', '3'}, COM_FILTER_BELOW_DIGITS, {'1', '2', '3'}},
      {{0, 0, 'A', 0, 'B'}, COM_FILTER_LEADING_NUL, {'A', 0, 'B'}},
      {{0, 'A', 0x0D}, COM_FILTER_NONE, {0, 'A', 0x0D}},
  };
  for (const Case& c : cases) {
    pty.Send(c.in);
    ASSERT_EQ(com_GetRxCount(handle), static_cast<int>(c.in.size()));
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    ASSERT_EQ(com_Read(buf, 16, handle, c.filter), static_cast<int>(c.out.size()));
    EXPECT_EQ(Bytes(buf, buf + c.out.size()), c.out);
    EXPECT_EQ(buf[c.out.size()], 0) << "NUL-terminated";
  }
  pty.Send({'a', 'b', 'c', 'd'});
  ASSERT_EQ(com_Read(buf, 3, handle, COM_FILTER_NONE), 3);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(com_GetRxCount(handle), 1) << "the rest waits for the next read";
  EXPECT_EQ(com_Read(buf, 3, handle + 100, COM_FILTER_NONE), -1) << "no such port";
}

TEST_F(ComPortTest, WriteNeedsRoomForAllOfItInTheCallersQueue) {
  ASSERT_GT(Open(), 0);
  const Bytes data(200, 'x');
  probe.txCount = 100;
  // The probe reports 100 bytes already waiting. 100 + 200 exceeds the 256-byte queue, so nothing
  // is written, while 100 + 156 fills it exactly.
  EXPECT_EQ(com_Write(data.data(), 200, 256, handle), -1);
  EXPECT_TRUE(pty.Received().empty()) << "nothing written";
  EXPECT_EQ(com_Write(data.data(), 156, 256, handle), 156);
  EXPECT_EQ(pty.Received().size(), 156u);
  probe.txCount = 300;
  EXPECT_EQ(com_Write(data.data(), 1, 256, handle), -1) << "more waiting than the queue holds";
}

// A line that takes only part of the bytes has cut what it carries: that
// is a failure, never a count the caller could take for success.
TEST_F(ComPortTest, AWriteTheLineTakesOnlyInPartFails) {
  ASSERT_GT(Open(), 0);
  const Bytes data(10, 'x');
  probe.takesAtMost = 3;
  EXPECT_EQ(com_Write(data.data(), 10, 256, handle), -1);
  probe.takesAtMost = 10;
  EXPECT_EQ(com_Write(data.data(), 10, 256, handle), 10);
}

TEST_F(ComPortTest, LineErrorsBecomeOperatorMessagesAndMinusOne) {
  ASSERT_GT(Open(), 0);
  // Overrun, parity, framing and other errors map to operator messages 20 to 23. Each also sets
  // the data-IO error flag, and the call that meets the error returns -1.
  const std::pair<u32, u32> rows[] = {{plat::SERIAL_ERROR_OVERRUN, 20},
                                      {plat::SERIAL_ERROR_PARITY, 21},
                                      {plat::SERIAL_ERROR_FRAMING, 22},
                                      {plat::SERIAL_ERROR_OTHER, 23}};
  for (const auto& [bits, message] : rows) {
    alm_ResetForTest();
    dio_ClearComErrorFlag();
    probe.pendingErrors = bits;
    EXPECT_EQ(com_GetRxCount(handle), -1);
    EXPECT_TRUE(MessageSet(message)) << message;
    EXPECT_NE(dio_GetComErrorFlag(), 0u);
    // The error is taken by the call that reports it, so the next call returns a plain count.
    EXPECT_EQ(com_GetRxCount(handle), 0) << "the error was taken";
  }
  probe.pendingErrors = plat::SERIAL_ERROR_FRAMING;
  EXPECT_EQ(com_GetTxCount(handle), -1);
}

TEST_F(ComPortTest, WriteDiscardsInputWaitingBehindAPendingErrorWithoutReportingIt) {
  ASSERT_GT(Open(), 0);
  pty.Send({1, 2, 3});
  ASSERT_EQ(com_GetRxCount(handle), 3);
  probe.pendingErrors = plat::SERIAL_ERROR_PARITY;
  const u8 b = 'x';
  // The write succeeds and throws away the three waiting bytes, and no parity message (21) is
  // raised.
  EXPECT_EQ(com_Write(&b, 1, 128, handle), 1);
  EXPECT_EQ(com_GetRxCount(handle), 0);
  EXPECT_FALSE(MessageSet(21));
}

TEST_F(ComPortTest, UnpluggedDeviceReportsAnErrorOnEveryCall) {
  ASSERT_GT(Open(), 0);
  pty.Unplug();
  u8 buf[8];
  // Once the device is gone, every call returns -1; message 23 is the one the first of them sets.
  EXPECT_EQ(com_GetRxCount(handle), -1);
  EXPECT_TRUE(MessageSet(23));
  EXPECT_EQ(com_Read(buf, 4, handle, 0), -1);
  EXPECT_EQ(com_Write(buf, 1, 128, handle), -1);
}

TEST_F(ComPortTest, ClosingDropsRtsThenDtrAndFreesTheDevice) {
  ASSERT_GT(Open(), 0);
  probe.modemLog.clear();
  const u32 before = clock.now;
  com_ClosePort(handle);
  // Closing drops RTS before DTR and purges both directions. It takes between 30 and 51 ms on the
  // test clock.
  EXPECT_EQ(probe.modemLog, (std::vector<std::string>{"RTS-", "DTR-"}));
  EXPECT_TRUE(probe.purgedInput && probe.purgedOutput) << "what waits either way is thrown away";
  EXPECT_GE(clock.now - before, 30u);
  EXPECT_LE(clock.now - before, 50u + 1);
  EXPECT_EQ(com_GetRxCount(handle), -1) << "handle gone";
  // The handle is cleared so TearDown does not close the port a second time.
  handle = -1;
  EXPECT_GT(Open(), 0);
}

TEST_F(ComPortTest, DataIoPortOpensFromTheDataIoSettings) {
  // Transfer device 'A' is refused with -1. Device '2' reads its settings at index 1: 3 stop bits
  // give -3, a missing device gives -4, a good open gives 0, and opening again while open gives
  // -2.
  g_aset->SetB(aset::B_transferDevice, 'A');
  EXPECT_EQ(com_OpenDataIoPort(), -1);
  g_aset->SetB(aset::B_transferDevice, '2');
  g_aset->SetW(aset::W_serialBaud + 1, 9600);
  g_aset->SetB(aset::B_serialDataBits + 1, 7);
  g_aset->SetB(aset::B_serialStopBits + 1, 3);
  g_aset->SetB(aset::B_serialParity + 1, 'E');
  EXPECT_EQ(com_OpenDataIoPort(), -3);
  g_aset->SetB(aset::B_serialStopBits + 1, 2);
  plat::SetComPortPath(2, "/nonexistent/tty");
  EXPECT_EQ(com_OpenDataIoPort(), -4);
  plat::SetComPortPath(2, pty.SlavePath());
  // With g_transmitControl at 1 the open leaves both RTS and DTR raised.
  g_transmitControl = 1;
  ASSERT_EQ(com_OpenDataIoPort(), 0);
  EXPECT_EQ(com_OpenDataIoPort(), -2);
  EXPECT_EQ(probe.config.baud, 9600u);
  EXPECT_EQ(probe.config.dataBits, 7);
  EXPECT_EQ(probe.config.stopBits, 2);
  EXPECT_TRUE(probe.rts);
  EXPECT_TRUE(probe.dtr);
  const u8 b = 'z';
  EXPECT_EQ(com_Write(&b, 1, 256, com_GetDataIoPort()), 1);
  EXPECT_EQ(pty.Received(), Bytes{'z'});
  com_CloseDataIoPort();
  EXPECT_EQ(g_dioPortOpen, 0);
  EXPECT_EQ(com_OpenDataIoPort(), 0) << "closed, it opens again";
}

}  // namespace
