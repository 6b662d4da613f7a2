/*
 * Drives the digitizer tablet driver through a pseudo-terminal whose slave side stands in for
 * COM3, with a fake clock that the sleep handler advances. SetUp writes an overlay of 1600 by 800
 * file units with three key areas and calibrates the pen area to 800 x 400 from (100, 100). It
 * also counts beeps through g_shellUi.beep. TabletAnswers installs a sleep handler that advances
 * the clock, records the bytes the driver sent, and answers once seven bytes ending in 'a' have
 * come. After StartTablet opens the device, Pen sends a packet and polls, and the tests read the
 * queued keys, messages and calibration.
 */
#include "control/link/digitizer.h"

#include <memory>

#include "control/link/tests/input_device_fixture.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "platform/sys/profile.h"

namespace {

// A tablet packet: buttons, raw x and y.
Bytes Packet(u8 buttons, u32 x, u32 y, bool outOfRange = false) {
  // Byte 0 has bit 7 set to start the packet, bit 6 for out of range and the buttons in the low
  // bits. x and y follow as 7-bit low and high parts, so 2048 becomes 0 and 16.
  return {static_cast<u8>(0x80 | (outOfRange ? 0x40 : 0) | buttons), static_cast<u8>(x % 128),
          static_cast<u8>(x / 128), static_cast<u8>(y % 128), static_cast<u8>(y / 128)};
}

u32 s_beeps = 0;

class DigitizerTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    pty = std::make_unique<kmx_test::PtyPair>();
    plat::SetComPortPath(3, pty->SlavePath());
    s_beeps = 0;
    g_shellUi.beep = [] { ++s_beeps; };
    // The overlay: 1600 x 800 file units on 800 x 400 pen units from (100, 100).
    WriteDigpos(1600, 800, {{200, 100, 0x4BFF, 1}, {400, 100, 0x3B00, 2}, {600, 100, DIG_KEY_TOGGLE_BEEP, 3}},
                {{100, 100}});
    Calibrate(100, 100, 800, 400);
    g_digitizerBeep = 1;
  }
  void TearDown() override {
    InputDeviceTest::TearDown();
    app_ResetShutdownForTest();
  }
  static void Calibrate(u16 x, u16 y, u16 w, u16 h) {
    const u16 values[] = {x, y, w, h};
    for (u32 i = 0; i < 4; ++i) g_aset->SetW(aset::W_digitizer + i, values[i]);
  }
  // The tablet answers the initialisation with `first` once "@RFbha" came.
  void TabletAnswers(Bytes first) {
    answer = std::move(first);
    plat::SetSleepHandler([this](u32 ms) {
      clock.now += ms;
      for (u8 b : pty->Received(0)) seen.push_back(b);
      // The answer goes out once, on the first sleep after the initialisation string ends in 'a',
      // and is then cleared.
      if (!answer.empty() && seen.size() >= 7 && seen.back() == 'a') {
        pty->Send(answer);
        answer.clear();
      }
    });
  }
  // Opens the tablet on COM3; the first packet sets the scale to 2 raw units
  // per pen unit in x and 1 in y.
  void StartTablet() {
    TabletAnswers(Packet(0, 2048, 1024));
    Start(8);
    ASSERT_EQ(g_quit, 0) << g_msgBuffer;
  }
  // Pen position in pen units, buttons.
  void Pen(u8 buttons, u32 x, u32 y) {
    // Raw x is twice the pen x, matching the x scale of 2 set by StartTablet's first packet; y
    // passes through unchanged.
    pty->Send(Packet(buttons, 2 * x, y));
    Poll();
  }
  std::unique_ptr<kmx_test::PtyPair> pty;
  Bytes answer;
  Bytes seen;
};

TEST_F(DigitizerTest, OpeningInitialisesTheTabletAndScalesByItsFirstPacket) {
  StartTablet();
  EXPECT_EQ(seen, (Bytes{0, '@', 'R', 'F', 'b', 'h', 'a'}));
  EXPECT_EQ(g_digitizer.initPending, 0u);
  EXPECT_FLOAT_EQ(g_digitizer.scaleX, 2.0f);
  EXPECT_FLOAT_EQ(g_digitizer.scaleY, 1.0f);
  // 800 pen units over 1600 file units give the overlay scale 0.5.
  EXPECT_FLOAT_EQ(g_digitizer.overlayScaleX, 0.5f);
  EXPECT_FALSE(MessageSet(MSG_DIGITIZER_UNCALIBRATED));
  EXPECT_EQ(g_comOwner[2], COM_OWNER_INPUT_DEVICE);
  kbd_CloseInputDevice();
  EXPECT_EQ(g_comOwner[2], COM_OWNER_FREE);
}

TEST_F(DigitizerTest, PenPressesOnKeyAreasQueueTheirKeysAndPanelKeysTheirReleases) {
  StartTablet();
  // Key 1 covers pen x 200-250, y 150-200.
  Pen(1, 220, 170);
  Pen(0, 220, 170);
  Pen(1, 270, 170);  // between the keys
  Pen(0, 270, 170);
  Pen(1, 310, 200);  // key 2 (x 300-350)
  Pen(0, 310, 200);
  // Key 1's release comes as 0xCBFF, its code with bit 15 set, while key 2 queues no release. The
  // press between the keys queues nothing and does not beep, which leaves two beeps.
  EXPECT_EQ(Keys(), (std::vector<u16>{0x4BFF, 0xCBFF, 0x3B00}));
  EXPECT_EQ(s_beeps, 2u);
}

TEST_F(DigitizerTest, PacketStartingMidwayIsCompletedFromTheNextBytes) {
  StartTablet();
  const Bytes p = Packet(1, 440, 170);
  // The two stray bytes have bit 7 clear, yet the packet behind them is read: raw x 440 at scale 2
  // gives penX 220.
  pty->Send(Cat({{0x11, 0x22}, p}));  // two stray bytes before the packet
  Poll();
  EXPECT_EQ(g_digitizer.penX, 220);
  EXPECT_EQ(Keys(), std::vector<u16>{0x4BFF});
}

TEST_F(DigitizerTest, BothButtonsForThreeSecondsCalibrate) {
  StartTablet();
  Pen(3, 0, 0);
  // Held for only 2000 ms, the press ends before the 3 s needed to start calibration.
  Poll(1, 2000);
  Pen(0, 0, 0);
  EXPECT_EQ(g_digitizer.calibState, 0) << "released before 3 s: nothing";
  Pen(3, 0, 0);
  clock.advance(3000);
  Pen(3, 0, 0);  // the tablet keeps sending
  pty->Send(Packet(3, 2, 0));
  Poll();
  EXPECT_EQ(g_digitizer.calibState, 2);
  EXPECT_EQ(s_beeps, 10u);
  Pen(0, 0, 0);
  // The calibration points (50, 60) and (850, 460) give origin (50, 60) and extent 800 x 400.
  Pen(1, 50, 60);
  Pen(0, 50, 60);
  Pen(1, 850, 460);
  Pen(0, 850, 460);
  EXPECT_EQ(g_digitizer.calibState, 0);
  EXPECT_EQ(dig_Calibration(0), 50);
  EXPECT_EQ(dig_Calibration(1), 60);
  EXPECT_EQ(dig_Calibration(2), 800);
  EXPECT_EQ(dig_Calibration(3), 400);
  EXPECT_EQ(g_saveRequest, 1);
  EXPECT_EQ(s_beeps, 18u);
  EXPECT_TRUE(Keys().empty()) << "calibration presses are no keys";
}

TEST_F(DigitizerTest, SecondPointLeftOfTheOriginLeavesTheOverlayUncalibrated) {
  StartTablet();
  g_digitizer.calibState = 2;
  // The second point (400, 600) lies left of the first, so the extent stays 0 and a later press
  // gives only the uncalibrated message.
  Pen(1, 500, 500);
  Pen(0, 500, 500);
  Pen(1, 400, 600);
  Pen(0, 400, 600);
  EXPECT_EQ(dig_Calibration(2), 0);
  EXPECT_EQ(dig_Calibration(3), 0);
  alm_ResetForTest();
  Pen(1, 220, 170);
  EXPECT_TRUE(MessageSet(MSG_DIGITIZER_UNCALIBRATED));
  EXPECT_TRUE(Keys().empty());
}

TEST_F(DigitizerTest, ExtentOfZeroLeavesTheOverlayUncalibratedAndKeepsTheCalibration) {
  // With a file width of 0 the overlay cannot be scaled, but the stored 800 x 400 calibration
  // stays.
  WriteDigpos(0, 800, {{200, 100, 0x4BFF, 1}}, {{100, 100}});
  StartTablet();
  EXPECT_TRUE(MessageSet(MSG_DIGITIZER_UNCALIBRATED));
  Pen(1, 220, 170);
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(dig_Calibration(2), 800) << "the stored calibration stays";
}

TEST_F(DigitizerTest, FirstPacketAtZeroIsNoScaleAndTheTabletCountsAsSilent) {
  // A zero x, a zero y or both in the first packet give no scale. The driver reports an error,
  // closes and frees COM3, and does not try again within 5 s.
  for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {0, 1024}, {2048, 0}}) {
    SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
    kbd_ResetForTest();
    alm_ResetForTest();
    seen.clear();
    TabletAnswers(Packet(0, x, y));
    Start(8);
    EXPECT_EQ(g_quit, 0);
    EXPECT_TRUE(MessageSet(MSG_DIGITIZER_ERROR));
    EXPECT_EQ(g_inputDevice.openBits & INPUT_PORT_OPEN, 0) << "closed";
    EXPECT_EQ(g_comOwner[2], COM_OWNER_FREE);
    Poll(1, 5000);
    EXPECT_EQ(g_inputDevice.openBits & INPUT_PORT_OPEN, 0) << "no retry for a tablet that never answered";
  }
}

TEST_F(DigitizerTest, BeepKeyTogglesTheOptionInTheSettingsProjectIni) {
  StartTablet();
  // Pen x 420 lies in the third key area, the beep toggle. Each press flips g_digitizerBeep and
  // writes OFF or ON under Options/DigitizerBeep in PROJECT.INI, and no key is queued.
  Pen(1, 420, 170);
  Pen(0, 420, 170);
  EXPECT_EQ(g_digitizerBeep, 0);
  char value[8];
  const std::string ini = dir / "PROJECT.INI";
  plat::GetProfileString("Options", "DigitizerBeep", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "OFF");
  Pen(1, 420, 170);
  EXPECT_EQ(g_digitizerBeep, 1);
  plat::GetProfileString("Options", "DigitizerBeep", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "ON");
  EXPECT_TRUE(Keys().empty());
}

TEST_F(DigitizerTest, UnpluggedTabletIsMessage69AndIsOpenedAgainWhenItIsBack) {
  StartTablet();
  // After the unplug the port closes with the error message. A new pty at the same COM3 path, with
  // a tablet that answers, is opened again within 3000 ms.
  pty->Unplug();
  Poll();
  EXPECT_TRUE(MessageSet(MSG_DIGITIZER_ERROR));
  EXPECT_EQ(g_inputDevice.openBits & INPUT_PORT_OPEN, 0);
  Poll(1, 3000);
  EXPECT_EQ(g_quit, 0);
  pty = std::make_unique<kmx_test::PtyPair>();
  plat::SetComPortPath(3, pty->SlavePath());
  seen.clear();
  TabletAnswers(Packet(0, 2048, 1024));
  Poll(1, 3000);
  EXPECT_NE(g_inputDevice.openBits & INPUT_PORT_OPEN, 0);
  Pen(1, 220, 170);
  EXPECT_EQ(Keys(), std::vector<u16>{0x4BFF});
}

TEST_F(DigitizerTest, TraceRecordsEveryPacket) {
  g_digitizerTraceOn = 1;
  StartTablet();
  Pen(1, 220, 170);
  kbd_CloseInputDevice();
  // The trace file begins with 78 '=' characters and CR LF, and holds a row with buttons, x and y
  // for the press.
  const std::string trace = dir.Read("_digitr.dbg");
  EXPECT_EQ(trace.substr(0, 80), std::string(78, '=') + "\r\n");
  EXPECT_NE(trace.find("   1  |      220 |      170 |   0   |"), std::string::npos) << trace;
  g_digitizerTraceOn = 0;
}

}  // namespace
