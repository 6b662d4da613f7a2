/*
 * Runs the USB keyboard path against FakeUsbKeyboard, installed through kbd_SetUsbBackend. Reports
 * queued by the test come out of Read one per call, and every report the control writes is
 * recorded. SetUp parses the ids "04d8:F00e". StartUsb starts the input device as a USB keyboard,
 * fails the test if that set g_quit, and then restarts the keyboard link. The tests check the
 * start and stop frames, the keys that Poll produces, and how failed reads, unplugging and short
 * reports are handled.
 */
#include "control/link/usb_keyboard.h"

#include <deque>

#include "control/link/tests/input_device_fixture.h"

namespace {

// A keyboard behind the USB seam: reports queued by the test, reports
// written by the control.
class FakeUsbKeyboard final : public UsbKeyboardBackend {
 public:
  // Each call is counted and its ids recorded; the open succeeds only while present is set.
  bool Open(u16 vendor, u16 product) override {
    ++opens;
    openedIds = {vendor, product};
    open = present;
    return open;
  }
  void Close() override { open = false; }
  // failReads takes precedence over queued reports. An empty queue gives 0, meaning no report has
  // completed, and a report longer than size is cut to size.
  i32 Read(u8* report, u32 size) override {
    if (failReads) return -1;
    if (reports.empty()) return 0;
    const Bytes r = reports.front();
    reports.pop_front();
    const u32 n = std::min<u32>(size, static_cast<u32>(r.size()));
    std::copy(r.begin(), r.begin() + n, report);
    return static_cast<i32>(n);
  }
  i32 Write(const u8* report, u32 size) override {
    written.emplace_back(report, report + size);
    return static_cast<i32>(size);
  }
  bool present = true;
  bool open = false;
  bool failReads = false;
  int opens = 0;
  std::pair<u16, u16> openedIds{};
  std::deque<Bytes> reports;
  std::vector<Bytes> written;
};

// The 4-byte frame is padded with zeros to the 8-byte report size.
Bytes Report(u8 id, u8 d1, u8 d2) {
  u8 f[4];
  kbd_BuildFrame(f, id, d1, d2);
  return {f[0], f[1], f[2], f[3], 0, 0, 0, 0};
}

class UsbKeyboardTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    kbd_SetUsbBackend(&usb);
    ASSERT_TRUE(kbd_ParseUsbKeyboardIds("04d8:F00e"));
    Ch().stateBits = 0x02;
  }
  void StartUsb() {
    Start(DEVICE_USB_KEYBOARD);
    ASSERT_EQ(g_quit, 0) << g_msgBuffer;
    kbd_RestartKeyboard();
  }
  FakeUsbKeyboard usb;
};

TEST(UsbKeyboardIds, OnlyTwoHexWordsAreTaken) {
  // Each bad text fails: empty text, a missing half, a third field, non-hex digits, a space
  // instead of ':', and five digits. One digit is enough, as "1:ABCD" shows.
  for (const char* bad : {"", "04d8", "04d8:", "04d8:f00e:1", "xyz:0001", "04d8 f00e", "12345:1"})
    EXPECT_FALSE(kbd_ParseUsbKeyboardIds(bad)) << bad;
  EXPECT_TRUE(kbd_ParseUsbKeyboardIds("1:ABCD"));
  // This test has no fixture, so it resets the parsed ids itself.
  kbd_ResetUsbForTest();
}

TEST_F(UsbKeyboardTest, FramesTravelInEightByteReportsInTheOrderTheyCame) {
  StartUsb();
  EXPECT_EQ(usb.openedIds, (std::pair<u16, u16>{0x04D8, 0xF00E}));
  // The only write after the start is the start frame.
  EXPECT_EQ(usb.written, (std::vector<Bytes>{{1, 0, 0, 1, 0, 0, 0, 0}})) << "start frame";
  usb.reports = {Report(101, 2, 1), Report(100, 5, 0x11), Report(100, 5, 0x10)};
  Poll();
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RUNNING);
  EXPECT_EQ(Keys(), (std::vector<u16>{0x4BFF, 0xCBFF}));
  kbd_CloseInputDevice();
  // Closing writes an all-zero report and then closes the device.
  EXPECT_EQ(usb.written.back(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0})) << "stop frame";
  EXPECT_FALSE(usb.open);
}

TEST_F(UsbKeyboardTest, NoKeyboardPresentIsFatalAtStart) {
  usb.present = false;
  Start(DEVICE_USB_KEYBOARD);
  EXPECT_EQ(g_quit, 1);
  EXPECT_EQ(std::string(g_msgBuffer), Fatal(72, "USB"));
}

TEST_F(UsbKeyboardTest, ReadFailureIsAlarm29Detail0AndTheKeyboardIsReopened) {
  StartUsb();
  usb.reports = {Report(101, 2, 1)};
  Poll();
  // A failed read raises the keyboard alarm with detail KBD_DETAIL_USB_READ.
  usb.failReads = true;
  Poll();
  EXPECT_TRUE(HasAlarm(ALARM_KEYBOARD));
  EXPECT_EQ(kbd_GetErrorDetail(), KBD_DETAIL_USB_READ);
  usb.failReads = false;
  usb.present = false;  // unplugged
  // After 3000 ms the keyboard is reopened. While it is absent the attempt fails without setting
  // g_quit; once it is present again the third open succeeds and the link is marked restarted.
  Poll(1, 3000);
  EXPECT_EQ(g_quit, 0);
  EXPECT_EQ(usb.opens, 2);
  usb.present = true;
  Poll(1, 3000);
  EXPECT_EQ(usb.opens, 3);
  EXPECT_TRUE(usb.open);
  EXPECT_EQ(g_inputDevice.linkState, KBD_LINK_RESTARTED);
}

TEST_F(UsbKeyboardTest, ShortReportIsAFrameErrorNotARead) {
  StartUsb();
  // A 2-byte report is reported as a checksum error, not as a failed read, and yields no key.
  usb.reports = {Report(101, 2, 1), Bytes{100, 5}};
  Poll();
  EXPECT_EQ(kbd_GetErrorDetail(), KBD_DETAIL_CHECKSUM);
  EXPECT_TRUE(Keys().empty());
}

}  // namespace
