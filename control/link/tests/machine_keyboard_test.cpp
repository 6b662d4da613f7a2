/*
 * Tests for the machine keyboard link over a pseudo-terminal. The fixture maps COM2 to the pty's
 * slave end, opens the keyboard in the new or old protocol, and drives the control through Poll
 * while the test plays the keyboard at the master end. New-protocol frames come from
 * kbd_BuildFrame. Old-protocol frames are built by hand from a length, a destination, source 32, a
 * little-endian code, the data and a byte sum. The tests check the link state, the keyboard alarm
 * and its detail, the timing of the reopen, the key queue, the commands posted for the dispatcher,
 * and the trace file.
 */
#include "control/link/machine_keyboard.h"

#include <algorithm>
#include <memory>

#include "control/link/dispatcher.h"
#include "control/link/tests/input_device_fixture.h"

namespace {

// Wraps kbd_BuildFrame, which fills an id, two data bytes and a checksum into four bytes.
Bytes NewFrame(u8 id, u8 d1, u8 d2) {
  u8 f[4];
  kbd_BuildFrame(f, id, d1, d2);
  return Bytes(f, f + 4);
}

// An old-protocol frame from the keyboard (address 32) to PC address 250.
Bytes OldFrame(u16 code, Bytes data = {}, u8 dest = 250) {
  // Five head bytes plus the data plus one sum byte; the length byte counts the whole frame.
  Bytes f(6 + data.size(), 0);
  f[0] = static_cast<u8>(f.size());
  f[1] = dest;
  f[2] = 32;
  f[3] = static_cast<u8>(code);
  f[4] = static_cast<u8>(code >> 8);
  // The sum covers every byte before the last, truncated to a byte: for code 2001 (0x07D1) it is
  // 6+250+32+0xD1+0x07 = 504, low byte 248.
  u32 sum = f[0] + f[1] + f[2] + f[3] + f[4];
  // Each data byte is copied into the frame and added to the sum in the same expression.
  for (size_t i = 0; i < data.size(); ++i) sum += f[5 + i] = data[i];
  f.back() = static_cast<u8>(sum);
  return f;
}

// The new protocol's check byte is the sum of the other three (100+5+0x11 = 122), and the old
// protocol keeps only the low byte of its sum.
TEST(KeyboardFrames, ChecksumsOfBothProtocols) {
  EXPECT_EQ(NewFrame(100, 5, 0x11), (Bytes{100, 5, 0x11, 122}));
  EXPECT_EQ(NewFrame(200, 50, 10), (Bytes{200, 50, 10, 7})) << "260 mod 253";
  EXPECT_EQ(OldFrame(2001), (Bytes{6, 250, 32, 0xD1, 0x07, 248}));
}

class KeyboardTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    // Each test gets a fresh pty, and COM2 points at its slave path before anything opens the
    // port.
    pty = std::make_unique<kmx_test::PtyPair>();
    plat::SetComPortPath(2, pty->SlavePath());
    Ch().stateBits = 0x02;  // in reset: no reset command posted
  }
  // Opens the keyboard on COM2 and restarts it, as start-up and the PLC do.
  void StartCom(bool newProtocol) {
    // The protocol is chosen by this global, which is set before Start opens the device on COM2.
    g_keyboardNewGeneration = newProtocol ? 1 : 0;
    Start(2);
    // g_quit stays 0 when the start worked; g_msgBuffer is printed to explain a failure.
    ASSERT_EQ(g_quit, 0) << g_msgBuffer;
    kbd_RestartKeyboard();
  }
  void Answer() {
    // Plays the keyboard's version frame with data 5, 1. This moves the link from restarted to
    // running and is posted as command 519 carrying the version.
    pty->Send(NewFrame(KBD_FRAME_VERSION, 0x05, 0x01));
    Poll();
  }
  u32 Detail() const { return kbd_GetErrorDetail(); }
  std::unique_ptr<kmx_test::PtyPair> pty;
};

TEST_F(KeyboardTest, NewProtocolKeysReachTheKeyQueueAfterTheKeyboardAnswers) {
  StartCom(true);
  EXPECT_EQ(pty->Received(), (Bytes{1, 0, 0, 1})) << "start frame";
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RESTARTED);
  Answer();
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RUNNING);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{250, 0x07, 0x02, 0x05, 0x01, 0, 0}})) << "519 with the version";
  // Press and release of keys 5 and 6, soft key 3, function key 4, soft key 12 and the unknown key
  // 99.
  pty->Send(Cat({NewFrame(100, 5, 0x11), NewFrame(100, 5, 0x10), NewFrame(100, 6, 0x11), NewFrame(100, 6, 0x10),
                 NewFrame(100, 3, 0x41), NewFrame(100, 4, 0x81), NewFrame(100, 12, 0x41), NewFrame(100, 99, 0x11)}));
  Poll(3);  // a frame that gives no key ends the cycle's reading
  // Key 5's release differs from its press only in the top bit (0x4BFF, 0xCBFF), and key 6 adds no
  // release entry.
  EXPECT_EQ(Keys(), (std::vector<u16>{0x4BFF, 0xCBFF, 0x3B00, 0x23FE, 0x05FE}))
      << "a release only for panel keys; soft key 3, function key 4; soft key 12 and key 99 give nothing";
}

TEST_F(KeyboardTest, BadChecksumIsAlarm29WithDetail2AndTheFrameIsNotUsed) {
  StartCom(true);
  Answer();
  // The key-5 press frame with a check byte one below the correct 122.
  pty->Send({100, 5, 0x11, 121});
  Poll();
  EXPECT_TRUE(HasAlarm(ALARM_KEYBOARD));
  EXPECT_EQ(Detail(), KBD_DETAIL_CHECKSUM);
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_DOWN);
}

TEST_F(KeyboardTest, KeyboardErrorFramesGiveTheirDetails) {
  const std::pair<u8, u32> rows[] = {{2, KBD_DETAIL_UNKNOWN_COMMAND}, {3, KBD_DETAIL_UNKNOWN_COMMAND},
                                     {13, KBD_DETAIL_KEYBOARD_ERROR}};
  StartCom(true);
  // Each error frame takes the link down, so every row first waits out the reopen and answers
  // again before it sends its error.
  for (const auto& [code, detail] : rows) {
    Poll(1, 3000);  // the reopen restarts the keyboard
    Answer();
    ASSERT_EQ(g_inputDevice.linkState, KBD_LINK_RUNNING);
    pty->Send(NewFrame(KBD_FRAME_ERROR, code, 0));
    Poll();
    EXPECT_EQ(Detail(), detail) << int(code);
    EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_DOWN);
  }
}

TEST_F(KeyboardTest, SilentKeyboardIsAlarm29Detail3AndIsReopenedThreeSecondsLater) {
  StartCom(true);
  Answer();
  (void)pty->Received();
  // With 100 ms cycles, 1.9 s without a frame raises no alarm and 2.0 s does.
  Poll(19, 100);
  EXPECT_FALSE(HasAlarm(ALARM_KEYBOARD));
  Poll(1, 100);
  EXPECT_TRUE(HasAlarm(ALARM_KEYBOARD));
  EXPECT_EQ(Detail(), KBD_DETAIL_SILENT);
  // The reopen comes 3 s after the alarm: nothing is sent at 2.9 s and the start frame follows at
  // 3.0 s.
  Poll(1, 2900);
  EXPECT_TRUE(pty->Received().empty()) << "not yet";
  Poll(1, 100);
  // The stop frame of the closing may or may not survive the purge of a pty.
  const Bytes sent = pty->Received();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{1, 0, 0, 1})) << "reopened and started";
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RESTARTED);
  Answer();
  EXPECT_FALSE(HasAlarm(ALARM_KEYBOARD)) << "the answer removes the alarm";
  // The answer also clears the error count.
  EXPECT_EQ(g_inputDevice.errorCount, 0u);
}

TEST_F(KeyboardTest, AlivePausedByTheControlItselfIsNoSilence) {
  StartCom(true);
  Answer();
  // The alive frame is only read during the following 2.5 s cycle, and the test expects that read
  // to restart the silence count, so no alarm follows even 10 ms later.
  Poll(1, 1500);
  pty->Send(NewFrame(KBD_FRAME_ALIVE, 0, 0));
  Poll(1, 2500);  // a modal dialog held the cycle
  EXPECT_FALSE(HasAlarm(ALARM_KEYBOARD));
  Poll(1, 10);
  EXPECT_FALSE(HasAlarm(ALARM_KEYBOARD)) << "the alive frame read in the long cycle counts";
}

TEST_F(KeyboardTest, UnansweredRestartIsMessage68AResetAndAReopenEveryThreeSeconds) {
  // Out of reset, so the unanswered restart also posts the reset command 500 checked below.
  Ch().stateBits = 0;
  StartCom(true);
  // The restart waits 4 s for an answer: 3.99 s sets no message and 4.0 s sets it.
  Poll(1, 3990);
  EXPECT_FALSE(MessageSet(MSG_KEYBOARD_SILENT));
  Poll(1, 10);
  EXPECT_TRUE(MessageSet(MSG_KEYBOARD_SILENT));
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{250, 0xF4, 0x01, 0}})) << "500 with data byte 0";
  // After the timeout the port is closed, and it is reopened with a new start frame 3 s later.
  EXPECT_EQ(g_inputDevice.openBits & INPUT_PORT_OPEN, 0);
  (void)pty->Received();
  Poll(1, 3000);
  const Bytes sent = pty->Received();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{1, 0, 0, 1})) << "reopened and started";
  Answer();
  EXPECT_FALSE(MessageSet(MSG_KEYBOARD_SILENT));
}

TEST_F(KeyboardTest, UnpluggedKeyboardGivesItsAlarmAndComesBackWhenItsDeviceDoes) {
  StartCom(true);
  Answer();
  pty->Unplug();
  Poll();
  EXPECT_TRUE(HasAlarm(ALARM_KEYBOARD));
  EXPECT_EQ(Detail(), KBD_DETAIL_SERIAL);
  EXPECT_TRUE(MessageSet(23));
  // Away, then a path that is no terminal: the control keeps running.
  Poll(1, 3000);
  // A plain file at the port path is no terminal; opening it must fail without stopping the
  // control.
  dir.Write("plain", "x");
  plat::SetComPortPath(2, dir / "plain");
  Poll(1, 3000);
  EXPECT_EQ(g_quit, 0);
  EXPECT_EQ(g_inputDeviceType, 2) << "the type is kept for the next try";
  // COM2 is index 1 of g_comOwner and is left free after the failed open.
  EXPECT_EQ(g_comOwner[1], COM_OWNER_FREE);
  // Plugged in again.
  pty = std::make_unique<kmx_test::PtyPair>();
  plat::SetComPortPath(2, pty->SlavePath());
  // Retries keep their 3 s period: the new pty sees nothing at 2.99 s and the start frame at 3.0
  // s.
  Poll(1, 2990);
  EXPECT_TRUE(pty->Received().empty());
  Poll(1, 10);
  EXPECT_EQ(pty->Received(), (Bytes{1, 0, 0, 1}));
  Answer();
  pty->Send(NewFrame(100, 5, 0x11));
  Poll();
  EXPECT_EQ(Keys(), std::vector<u16>{0x4BFF});
}

TEST_F(KeyboardTest, KeyboardTraceRecordsFramesBothWays) {
  g_keyboardTraceOn = 1;
  StartCom(true);
  Answer();
  kbd_CloseInputDevice();
  const std::string trace = dir.Read("_keybtr.dbg");
  EXPECT_EQ(trace.substr(0, 81), std::string(79, '=') + "\r\n");
  // Rows show the direction, the frame id and three hex fields; in the incoming version row 0x006B
  // is the check byte 101+5+1 = 107.
  EXPECT_NE(trace.find(" O |   1  |0x0000|0x0000|0x0001| 0.0"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" I | 101  |0x0005|0x0001|0x006B|"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" O |   0  |0x0000|0x0000|0x0000|"), std::string::npos) << "stop frame at closing";
}

// The trace is made at start-up and kept across reopens: it shows what led
// to the keyboard's loss.
TEST_F(KeyboardTest, KeyboardTraceKeepsWhatCameBeforeAReopen) {
  g_keyboardTraceOn = 1;
  StartCom(true);
  Answer();
  pty->Send({100, 5, 0x11, 121});  // a bad checksum: the keyboard is reopened
  Poll();
  Poll(1, 3000);
  Answer();
  kbd_CloseInputDevice();
  const std::string trace = dir.Read("_keybtr.dbg");
  // A single header across the reopen shows the trace file is kept and not started again when the
  // keyboard reopens.
  const size_t head = trace.find("Trace File for Keyboard Data");
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(trace.find("Trace File for Keyboard Data", head + 1), std::string::npos) << "one head";
  EXPECT_NE(trace.find(" I | 101  |0x0005|0x0001|0x006B|"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" I | 100  |0x0005|0x0011|0x0079|"), std::string::npos) << "the bad frame before the reopen";
  const size_t first = trace.find(" O |   1  |");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(trace.find(" O |   1  |", first + 1), std::string::npos) << "the start frames of both openings";
}

TEST_F(KeyboardTest, OldProtocolDownloadsTheKeyTableInBlocksOf23) {
  std::vector<DigposKey> keys;
  // Fifty keys with codes 0x3B00 upward, so the first entry's code bytes are 0x00, 0x3B low byte
  // first.
  for (u16 i = 0; i < 50; ++i) keys.push_back({10, static_cast<u16>(i == 0 ? 0x8000 : 10), static_cast<u16>(0x3B00 + i), static_cast<u8>(i)});
  WriteDigpos(1000, 1000, keys, {{100, 100}});
  StartCom(false);
  const Bytes sent = pty->Received();
  // The old protocol opens with an 'I' frame to address 32 from 250, carrying 250 as data and
  // closed by the byte sum.
  const Bytes init = {6, 32, 250, 'I', 250, static_cast<u8>(6 + 32 + 250 + 'I' + 250)};
  ASSERT_GE(sent.size(), init.size());
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), init);
  size_t at = 6;
  std::vector<std::pair<u8, u8>> blocks;  // count, end mark
  // Walks the 'K' frames after the init frame by their length bytes, checking each byte sum and
  // collecting the count and end-mark bytes.
  while (at < sent.size()) {
    const u8 length = sent[at];
    ASSERT_LE(at + length, sent.size());
    EXPECT_EQ(sent[at + 3], 'K');
    blocks.push_back({sent[at + 4], sent[at + 5]});
    u32 sum = 0;
    for (size_t i = at; i < at + length - 1u; ++i) sum += sent[i];
    EXPECT_EQ(sent[at + length - 1], static_cast<u8>(sum));
    at += length;
  }
  // Fifty keys go as 23 + 23 + 4, and only the last block carries the end mark 'E'.
  EXPECT_EQ(blocks, (std::vector<std::pair<u8, u8>>{{23, 0}, {23, 0}, {4, 'E'}}));
  // The first block starts at offset 6 after a six-byte head, so its first entry begins at offset
  // 12.
  EXPECT_EQ(Bytes(sent.begin() + 12, sent.begin() + 16), (Bytes{0, 1, 0x00, 0x3B})) << "number, flag, code";
}

TEST_F(KeyboardTest, OldProtocolFramesArePostedForTheDispatcher) {
  StartCom(false);
  (void)pty->Received();
  // A 519 version reply and code 2001 make the link running; 519 is posted as a command and 2001
  // is not.
  pty->Send(Cat({OldFrame(519, {3, 1, 0, 0}), OldFrame(2001)}));
  Poll();
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RUNNING);
  pty->Send(OldFrame(532, {0xFF, 0x4B}));
  Poll();
  const std::vector<Bytes> commands = Commands();
  ASSERT_EQ(commands.size(), 2u);
  // A posted command holds address 250, then the code low byte first (519 = 0x0207), then the
  // data.
  EXPECT_EQ(commands[0], (Bytes{250, 0x07, 0x02, 3, 1, 0, 0}));
  EXPECT_EQ(commands[1], (Bytes{250, 0x14, 0x02, 0xFF, 0x4B}));
  // Split across two cycles: head first, rest later.
  const Bytes f = OldFrame(517, {7});
  // Only five head bytes arrive, and the partial-frame flag keeps them for the next cycle.
  pty->Send(Bytes(f.begin(), f.begin() + 5));
  Poll();
  EXPECT_EQ(g_oldFramePartial, 1);
  pty->Send(Bytes(f.begin() + 5, f.end()));
  Poll();
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{250, 0x05, 0x02, 7}}));
  EXPECT_FALSE(HasAlarm(ALARM_KEYBOARD));
}

TEST_F(KeyboardTest, OldProtocolLengthOutsideTheFrameIsAFrameError) {
  for (u8 length : {u8{4}, u8{70}, u8{255}}) {
    // Each length starts from a fresh keyboard, alarm list and pty, so one case's alarm cannot
    // satisfy the next.
    kbd_ResetForTest();
    alm_ResetForTest();
    Ch().alarms.count = 0;
    pty = std::make_unique<kmx_test::PtyPair>();
    plat::SetComPortPath(2, pty->SlavePath());
    StartCom(false);
    // Lengths 4, 70 and 255 are each expected to be refused with the checksum detail and to post
    // no command; the 80 filler bytes give every length enough input.
    pty->Send(Cat({{length, 250, 32, 0xD1, 0x07}, Bytes(80, 0x55)}));
    Poll();
    EXPECT_TRUE(HasAlarm(ALARM_KEYBOARD)) << int(length);
    EXPECT_EQ(Detail(), KBD_DETAIL_CHECKSUM) << int(length);
    EXPECT_TRUE(Commands().empty());
  }
}

TEST_F(KeyboardTest, OldProtocolFrameToAnotherChannelIsAlarm8) {
  StartCom(false);
  // Destination 251 instead of the channel's 250 must raise alarm 8.
  pty->Send(OldFrame(2001, {}, 251));
  Poll();
  EXPECT_TRUE(HasAlarm(8));
}

TEST_F(KeyboardTest, BusKeyboardKeysComeThroughTheDispatcher) {
  SetAmsdByte(amsd::B_requiredModules, 255);
  Start(DEVICE_BUS_KEYBOARD);
  u16 event = 0x76FF;
  u8 data[2];
  plat::PutU16(data, event);
  // A bus keyboard's event comes as message 532 through the dispatcher, and 0x76FF becomes key
  // 0x5200 in the queue.
  link_DispatchMessage(532, data, 2);
  EXPECT_EQ(Keys(), std::vector<u16>{0x5200});
}

}  // namespace
