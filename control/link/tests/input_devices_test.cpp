/*
 * Tests the input-device layer through its kbd_ calls: choosing a device type, opening it as
 * start-up does, mapping special keys, queueing key events and requesting a restart. The fixture
 * supplies the key table file, fake COM ports and a text source, so fatal start-up errors can be
 * checked as exact messages together with g_quit. Results are read back by draining g_keyQueue and
 * g_cmdQueue.
 */
#include "control/link/input_devices.h"

#include "control/link/tests/input_device_fixture.h"
#include "control/operator/control_definitions.h"
#include "control/screen/screen_seams.h"

namespace {

TEST_F(InputDeviceTest, UnknownTypeIsNoneAndNothingOpensOrPolls) {
  dir.Write("_DIGPOS.DAT", "");  // would be fatal if it were read
  Start(12);
  // Type 12 falls back to DEVICE_NONE, and g_quit staying 0 shows the empty file was never read.
  EXPECT_EQ(g_inputDeviceType, DEVICE_NONE);
  EXPECT_EQ(g_quit, 0);
  Poll(5);
  EXPECT_EQ(g_inputDevice.openBits, 0);
}

TEST_F(InputDeviceTest, MachineKeyboardsMarkThemselvesPresentForThePlc) {
  // Types 0 to 5 set bit 0x400 in the channel's control flags, while 6 and 9 do not; only type 0
  // also sets g_saveAtEnter. Clearing removes the bit in each case.
  for (u8 type : {0, 1, 4, 5, 6, 9}) {
    Ch().controlFlags = 0;
    g_saveAtEnter = 0;
    kbd_SetInputDeviceType(type);
    EXPECT_EQ((Ch().controlFlags & 0x400) != 0, type <= 5) << int(type);
    EXPECT_EQ(g_saveAtEnter, type == 0 ? 1 : 0) << int(type);
    kbd_ClearKeyboardPresentBit();
    EXPECT_EQ(Ch().controlFlags & 0x400, 0) << int(type);
  }
  // With g_controlFlags at 0x10, type 1 leaves the bit clear.
  g_controlFlags = 0x10;
  Ch().controlFlags = 0;
  kbd_SetInputDeviceType(1);
  EXPECT_EQ(Ch().controlFlags & 0x400, 0) << "not in family 0x10";
  g_controlFlags = 0;
}

TEST_F(InputDeviceTest, StartUpFailuresAreFatalWithTheirTextAndName) {
  struct Case {
    const char* what;
    u8 type;
    std::function<void(const plat_test::TempDir&)> prepare;
    u32 text;
    const char* context;
  };
  // Each case breaks one thing before Start. "short key table" is 136 bytes: a 128-byte header
  // that declares five keys, followed by only eight bytes, which is one key. "bus list full" fills
  // all 32 required-module bytes.
  const Case cases[] = {
      {"no _DIGPOS.DAT", 1, [](const plat_test::TempDir& t) { std::remove((t / "_DIGPOS.DAT").c_str()); }, 4, "_DIGPOS.DAT"},
      {"short header", 1, [](const plat_test::TempDir& t) { t.Write("_DIGPOS.DAT", "\x10\x00\x10"); }, 4, "_DIGPOS.DAT"},
      {"short key table", 1, [](const plat_test::TempDir& t) { t.Write("_DIGPOS.DAT", std::string("\x10\x00\x10\x00\x05\x00", 6) + std::string(130, 0)); }, 4, "_DIGPOS.DAT"},
      {"keyboard port owned", 2, [](const plat_test::TempDir&) { g_comOwner[1] = COM_OWNER_DATA_IO; }, 74, "COM2"},
      {"digitizer port owned", 8, [](const plat_test::TempDir&) { g_comOwner[2] = COM_OWNER_DNC; }, 73, "COM3"},
      {"port missing", 1, [](const plat_test::TempDir&) { plat::SetComPortPath(1, "/nonexistent/tty"); }, 75, "COM1"},
      {"port no terminal", 9, [](const plat_test::TempDir& t) { t.Write("plain", "x"); plat::SetComPortPath(4, t / "plain"); }, 75, "COM4"},
      {"usb not configured", 5, [](const plat_test::TempDir&) {}, 72, "USB"},
      {"bus list full", 0, [](const plat_test::TempDir&) { for (u32 i = 0; i < 32; ++i) SetAmsdByte(amsd::B_requiredModules + i, 40); }, 71, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Device state, ports, port paths and the table file are reset per case, so one failure cannot
    // carry into the next.
    kbd_ResetForTest();
    dio_ResetPortsForTest();
    plat::ResetComPortPaths();
    WriteDigpos(1000, 1000, {{10, 10, 0x4BFF, 5}}, {{100, 100}});
    g_quit = 0;
    g_msgBuffer[0] = 0;
    c.prepare(dir);
    Start(c.type);
    EXPECT_EQ(g_quit, 1);
    EXPECT_EQ(std::string(g_msgBuffer), Fatal(c.text, c.context));
    // COM2 stays free after every failure, except in the case that claimed it for data I/O
    // beforehand.
    EXPECT_EQ(g_comOwner[1], c.type == 2 ? COM_OWNER_DATA_IO : COM_OWNER_FREE) << "a failed opening owns no port";
  }
}

TEST_F(InputDeviceTest, BusKeyboardMustAnswerAtBusStart) {
  // The list holds address 0 then 255. Starting the bus keyboard puts KEYBOARD_BUS_ADDRESS where
  // the 255 was and a 255 after it.
  SetAmsdByte(amsd::B_requiredModules, 0);
  SetAmsdByte(amsd::B_requiredModules + 1, 255);
  Start(DEVICE_BUS_KEYBOARD);
  EXPECT_EQ(g_quit, 0);
  EXPECT_EQ(g_amsd->requiredModules(1), KEYBOARD_BUS_ADDRESS);
  EXPECT_EQ(g_amsd->requiredModules(2), 255);
  EXPECT_EQ(g_keyboardState, 1);
}

TEST_F(InputDeviceTest, SpecialKeysAreReplacedAndTheirReleasesNotQueued) {
  kbd_SetInputDeviceType(1);
  // Each pair maps a press to the event queued in its place; 0x4BFF and 0xCBFF pass unchanged.
  const std::pair<u16, u16> rows[] = {{0x70FF, 0xE02F}, {0x71FF, 0x9500}, {0x72FF, 0x9600}, {0x73FF, 0x8E00},
                                      {0x74FF, 0x8F00}, {0x75FF, 0x9000}, {0x76FF, 0x5200}, {0x77FF, 0x372A},
                                      {0x78FF, 0x5300}, {0x79FF, 0xE00D}, {0x4BFF, 0x4BFF}, {0xCBFF, 0xCBFF}};
  for (const auto& [in, out] : rows) {
    u16 event = in;
    const u8 queued = kbd_MapSpecialKey(&event);
    EXPECT_EQ(queued, 1) << std::hex << in;
    EXPECT_EQ(event, out) << std::hex << in;
    event = in | KEY_RELEASED;
    // Releases of the mapped keys return 0 and are not queued; the two unchanged keys are left out
    // of this check.
    if (in != 0x4BFF && in != 0xCBFF) {
      EXPECT_EQ(kbd_MapSpecialKey(&event), 0) << std::hex << in;
    }
  }
}

TEST_F(InputDeviceTest, HoldingBothEndKeysOfAMachineKeyboardEndsTheProgram) {
  kbd_SetInputDeviceType(1);
  std::vector<u16> queued;
  // Pressing 0x76FF while 0x70FF is held queues 0x0100 in place of 0x5200. The releases queue
  // nothing, and 0x76FF pressed alone afterwards gives 0x5200 again.
  for (u16 e : {0x70FF, 0x76FF, 0xF0FF, 0xF6FF, 0x76FF, 0xF6FF}) {
    u16 event = e;
    if (kbd_MapSpecialKey(&event)) queued.push_back(event);
  }
  EXPECT_EQ(queued, (std::vector<u16>{0xE02F, 0x0100, 0x5200}));
  kbd_SetInputDeviceType(6);
  queued.clear();
  for (u16 e : {0x70FF, 0x76FF}) {
    u16 event = e;
    if (kbd_MapSpecialKey(&event)) queued.push_back(event);
  }
  EXPECT_EQ(queued, (std::vector<u16>{0xE02F, 0x5200})) << "not on the digitizer";
}

TEST_F(InputDeviceTest, FullQueueDropsPressesButNeverAReleaseOfAKeyTheOperatorSaw) {
  // 21 entries of 3 bytes fill the 64-byte queue.
  for (u16 i = 0; i < 21; ++i) kbd_QueueKey(static_cast<u16>(0x3B00 + i));
  // The queue is full, so the press 0x4BFF is dropped. The release makes room by removing the
  // newest press, 0x3B00 + 20, so 21 entries remain with the release last.
  kbd_QueueKey(0x4BFF);
  kbd_QueueKey(0x48FF | KEY_RELEASED);  // its press was taken by the pump long ago
  std::vector<u16> keys = Keys();
  ASSERT_EQ(keys.size(), 21u);
  EXPECT_EQ(keys.back(), 0x48FF | KEY_RELEASED);
  EXPECT_EQ(keys[19], 0x3B00 + 19) << "the newest press made room";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x4BFF), 0) << "a press to a full queue is dropped";

  // Twenty presses leave one slot, which 0x4DFF takes. Its release then finds the queue full while
  // the press still waits, so both are removed, leaving 20.
  for (u16 i = 0; i < 20; ++i) kbd_QueueKey(static_cast<u16>(0x3B00 + i));
  kbd_QueueKey(0x4DFF);
  kbd_QueueKey(0x4DFF | KEY_RELEASED);
  keys = Keys();
  EXPECT_EQ(keys.size(), 20u) << "press and release still waiting go together";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x4DFF), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x4DFF | KEY_RELEASED), 0);
}

TEST_F(InputDeviceTest, RestartIsRequestedOnlyForMachineKeyboards) {
  kbd_SetInputDeviceType(6);
  kbd_RequestRestart();
  EXPECT_TRUE(Commands().empty());
  // Type 3 queues one command: the fixture's PC address 250 followed by the code as a
  // little-endian u16.
  kbd_SetInputDeviceType(3);
  kbd_RequestRestart();
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{250, 0x42, 0x02}}));  // 578
}

}  // namespace
