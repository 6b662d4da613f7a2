// The bridge against the recording stand-ins of the 3D view and the
// simulation host, on the machine data of the two sample machines.
#include "control/shell/view3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/shell/tests/data_test_env.h"
#include "control/shell/tests/shell_test_env.h"
#include "control/nc/block_executor.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/shell/global_blocks.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/main_window.h"
#include "platform/sys/bytes.h"
#include "platform/gui/gui.h"
#include "standins/view3d/call_log.h"

namespace {

plat::LRESULT MainProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, m, w, l); }

class View3dTest : public DataFilesTest {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
    plat::WNDCLASS main{0, MainProc, nullptr, "View3dTestMain"};
    plat::WNDCLASS view{plat::CS_OWNDC, v3d_WndProc, nullptr, "Simulation"};
    ASSERT_TRUE(plat::RegisterClass(main));
    ASSERT_TRUE(plat::RegisterClass(view));
  }
  static void TearDownTestSuite() {
    plat::UnregisterClass("Simulation");
    plat::UnregisterClass("View3dTestMain");
    plat::ExitGui();
  }
  void SetUp() override {
    DataFilesTest::SetUp();
    v3d_Reset();
    standin_ClearLog();
    plat::SetProgramFolder(BinDir());
    g_view3dDebug = 0;
    g_panelChannelIndex = 0;
    ASSERT_TRUE(app_SetFolder(g_view3dDir, Dir("proj").c_str()));
    g_hwndMain = plat::CreateWindow("View3dTestMain", "main", 0, 0, 0, 640, 480, nullptr, nullptr);
    ASSERT_NE(g_hwndMain, nullptr);
    plat::ShowWindow(g_hwndMain, plat::SW_SHOW);
    g_windowWidth = 640, g_windowHeight = 480;
  }
  void TearDown() override {
    v3d_Reset();
    if (plat::IsWindow(g_hwndMain)) plat::DestroyWindow(g_hwndMain);
    g_hwndMain = nullptr;
    plat::SetProgramFolder("");
    DataFilesTest::TearDown();
  }
  // The machine data of a sample control system, with its setting block.
  void LoadSample(const char* system) {
    const std::string sample = BinDir() + system + "/MACHINE/";
    SetFolders(sample, sample, Dir("mach"));
    ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;
    ASSERT_TRUE(app_SetFolder(g_view3dDir, Dir("proj").c_str()));
    std::snprintf(g_controlSystemFolderText, sizeof g_controlSystemFolderText, "%s", system);
    u8* b = g_aset->BPtr(0);
    b[183] = 9;         // option byte
    b[107] = b[184] = 5;  // options 6 and 8
    g_aset->bytes[4 * 16] = 16, g_aset->bytes[4 * 19] = 19, g_aset->bytes[4 * 25] = 25;
    b[108] = 3, b[185] = 4, b[210] = 2;
    g_view3dArea[0] = 100, g_view3dArea[1] = 50, g_view3dArea[2] = 400, g_view3dArea[3] = 300;
  }
  std::string Log() const { return standin_CallLog(); }
  std::string InitLines(const char* system, int mill) const {
    return "devov_Init " + Dir("proj") + "," + system + "\nderar_Init\ndevov_OpenWindow 400,300," +
           std::to_string(mill) + ",1\ndevov_SetTools 6,3,4,2\n";
  }
};

const char* const kFirstStart =
    "devov_GetViewOptions\n"
    "devov_SendCommand 26,0,24,19\n"
    "devov_SendCommand 27,0,12,16\n"
    "devov_SendCommand 28,0,12,25\n"
    "devov_SendCommand 29,1,0,9\n";

// Mill and lathe: the window follows the Y axis of the panel channel, the
// first start takes the view options from the library.
TEST_F(View3dTest, InitOfBothSamplesAndExit) {
  struct Case {
    const char* system;
    int mill;
  };
  for (const Case& c : {Case{"SAMPLE", 1}, Case{"SAMPLE_LATHE", 0}}) {
    SCOPED_TRACE(c.system);
    v3d_Reset();
    standin_ClearLog();
    LoadSample(c.system);
    v3d_Init();
    ASSERT_EQ(g_view3dActive, 1u);
    EXPECT_EQ(Log(), InitLines(c.system, c.mill) + kFirstStart + "devov_GetVersion\nderar_Setup 1,1," + c.system + "\n");
    EXPECT_EQ(g_view3dVersion, 7);
    EXPECT_EQ(g_aset->B(100), 11);
    EXPECT_EQ(g_aset->L(3), 70000);
    EXPECT_EQ(g_aset->B(184), 18);
    ASSERT_NE(g_view3dWindow, nullptr);
    EXPECT_FALSE(plat::IsWindowVisible(g_view3dWindow));

    standin_ClearLog();
    plat::HWND window = g_view3dWindow;
    v3d_Exit();
    EXPECT_EQ(Log(),
              "devov_SetViewOptions 11,70000,13,14,15,16,17,18\n"
              "devov_SendCommand 21,0,24,19\n"
              "devov_SendCommand 24,0,12,16\n"
              "devov_SendCommand 25,0,12,25\n"
              "devov_SendCommand 23,1,9,-\n"
              "devov_Exit 1\nderar_Exit 1\n");
    EXPECT_EQ(g_view3dActive, 0u);
    EXPECT_EQ(g_view3dWindow, nullptr);
    EXPECT_FALSE(plat::IsWindow(window));
  }
}

// Either library failing to start leaves the view inactive: nothing opens,
// no window is made, and the end still releases the view library.
TEST_F(View3dTest, FailingStartLeavesTheViewInactive) {
  LoadSample("SAMPLE");
  for (const char* failing : {"devov_Init", "derar_Init"}) {
    SCOPED_TRACE(failing);
    v3d_Reset();
    standin_ClearLog();
    standin_SetResult(failing, 0);
    v3d_Init();
    EXPECT_EQ(g_view3dActive, 0u);
    EXPECT_EQ(g_view3dWindow, nullptr);
    const std::string expected = std::string("devov_Init ") + Dir("proj") + ",SAMPLE\n" +
                                 (std::strcmp(failing, "derar_Init") == 0 ? "derar_Init\n" : "");
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(v3d_OpenMillView(), 0);
    EXPECT_EQ(v3d_OpenTurnView(), 0);
    EXPECT_EQ(v3d_SendViewOptionCommand(3), 0);
    EXPECT_EQ(v3d_SimHostCallback(2, 0, 0, nullptr), 0);
    v3d_Heartbeat();
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(g_view3dWindow, nullptr);
  }
}

TEST_F(View3dTest, NoViewWithoutAMainWindow) {
  LoadSample("SAMPLE");
  plat::DestroyWindow(g_hwndMain);
  g_hwndMain = nullptr;
  v3d_Init();
  EXPECT_EQ(g_view3dActive, 0u);
  EXPECT_EQ(Log(), "");
}

// Opening replaces the hidden window; the turning view gets 0 for options 6
// and 8 and the option byte, the milling view neither.
TEST_F(View3dTest, OpenMillAndTurnView) {
  LoadSample("SAMPLE");
  v3d_Init();
  ASSERT_EQ(g_view3dActive, 1u);
  plat::HWND hidden = g_view3dWindow;
  g_channelTable[0]->stateBits = 0x08 | 0x04;
  struct Case {
    i32 (*open)();
    const char* lines;
  };
  const std::string init = "devov_Init " + Dir("proj") + ",SAMPLE\n";
  const Case cases[] = {
      {v3d_OpenMillView, "devov_OpenWindow 400,300,1,1\ndevov_SetViewOptions 11,70000,13,14,15,16,17,18\n"
                         "devov_SendCommand 21,0,24,19\ndevov_SendCommand 24,0,12,16\n"
                         "devov_SendCommand 25,0,12,25\ndevov_SendCommand 4,0,0,-\n"},
      {v3d_OpenTurnView, "devov_OpenWindow 400,300,0,1\ndevov_SetViewOptions 11,70000,13,14,15,0,17,0\n"
                         "devov_SendCommand 21,0,24,19\ndevov_SendCommand 24,0,12,16\n"
                         "devov_SendCommand 25,0,12,25\ndevov_SendCommand 23,1,9,-\ndevov_SendCommand 4,0,0,-\n"},
  };
  for (const Case& c : cases) {
    standin_ClearLog();
    EXPECT_EQ(c.open(), 1);
    EXPECT_EQ(Log(), init + c.lines);
    EXPECT_TRUE(plat::IsWindowVisible(g_view3dWindow));
  }
  EXPECT_FALSE(plat::IsWindow(hidden));
  EXPECT_EQ(g_channelTable[0]->stateBits, 0x04);
}

// A second start (simulation start) ends the first and keeps the stored
// options instead of reading them again.
TEST_F(View3dTest, SecondInitEndsTheFirstAndKeepsTheOptions) {
  LoadSample("SAMPLE_LATHE");
  v3d_Init();
  plat::HWND first = g_view3dWindow;
  g_aset->SetB(100, 42);
  standin_ClearLog();
  v3d_Init();
  ASSERT_EQ(g_view3dActive, 1u);
  EXPECT_FALSE(plat::IsWindow(first));
  EXPECT_EQ(Log(),
            "devov_SetViewOptions 42,70000,13,14,15,16,17,18\n"
            "devov_SendCommand 21,0,24,19\ndevov_SendCommand 24,0,12,16\n"
            "devov_SendCommand 25,0,12,25\ndevov_SendCommand 23,1,9,-\n"
            "devov_Exit 1\nderar_Exit 1\n" +
                InitLines("SAMPLE_LATHE", 0) + "devov_GetVersion\nderar_Setup 1,1,SAMPLE_LATHE\n");
  EXPECT_EQ(g_aset->B(100), 42);
}

// The host's requests reach the view through the callback; logging, the
// option byte and the option command go to the view only while it is active.
TEST_F(View3dTest, CallbackAndOptionOperations) {
  LoadSample("SAMPLE");
  g_view3dDebug = 1;
  v3d_Init();
  EXPECT_NE(Log().find("derar_Init\ndevov_SetLogging 1\ndevov_OpenWindow"), std::string::npos);
  standin_ClearLog();
  standin_SetResult("devov_SendCommand", 17);
  standin_SetResult("devov_IsSimBusy", 1);
  u8 data[] = {77, 1};
  EXPECT_EQ(v3d_SimHostCallback(1, 0x00050003, 2, data), 17);
  EXPECT_EQ(v3d_SimHostCallback(2, 0, 0, nullptr), 1);
  EXPECT_EQ(v3d_SimHostCallback(3, 0, 0, nullptr), 0);
  EXPECT_EQ(v3d_SendViewOptionCommand(6), 17);
  v3d_SetViewOptionByte(4);
  EXPECT_EQ(g_aset->B(183), 4);
  for (u16& w : g_channelTable[0]->updateBits) w = 0;
  v3d_Heartbeat();
  EXPECT_EQ(Log(),
            "devov_SendCommand 20,5,2,77\ndevov_IsSimBusy\ndevov_SendCommand 23,2,6,-\n"
            "derar_Heartbeat\ndevov_Heartbeat\ndevov_GetAlarm 100\n");
}

// Closing or destroying the window from outside forgets its handle.
TEST_F(View3dTest, WindowHandleIsClearedWhenTheWindowGoes) {
  LoadSample("SAMPLE");
  v3d_Init();
  ASSERT_NE(g_view3dWindow, nullptr);
  plat::SendMessage(g_view3dWindow, plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(g_view3dWindow, nullptr);
  EXPECT_EQ(v3d_OpenMillView(), 1);
  plat::DestroyWindow(g_hwndMain);
  g_hwndMain = nullptr;
  EXPECT_EQ(g_view3dWindow, nullptr);
  v3d_MoveWindow();
  v3d_BlankWindow();
}

// Opening leaves the page's holder selection only in operating mode 2.
TEST_F(View3dTest, OpenDropsTheHolderSelectionOutsideMode2) {
  LoadSample("SAMPLE");
  v3d_Init();
  for (u8 mode : {1, 2, 3}) {
    g_uiState[18] = mode;
    g_selectedHolder = 4;
    EXPECT_EQ(v3d_OpenMillView(), 1);
    EXPECT_EQ(g_selectedHolder, mode == 2 ? 4 : 255) << int(mode);
  }
  g_uiState[18] = 0;
  g_selectedHolder = 0;
}

class View3dAreaTest : public View3dTest {
 protected:
  // The view started on a sample, the log empty, the panel channel with
  // tool 3 (radius 5 + 0.25 mm, first length 120 - 0.5 mm) and no display bits.
  ChannelRecord& Start(const char* system) {
    v3d_Reset();
    LoadSample(system);
    v3d_Init();
    EXPECT_EQ(g_view3dActive, 1u);
    standin_ClearLog();
    ChannelRecord& ch = *g_channelTable[0];
    for (u16& w : ch.updateBits) w = 0;
    ch.sd.setToolTable(3, 3, 50000);
    ch.sd.setToolTable(6, 3, 2500);
    ch.sd.setToolTable(1, 3, 1200000);
    ch.sd.setToolTable(4, 3, -5000);
    ch.toolIndex = 3;
    ch.stateBits = chbits::STATE_RESET;
    ch.runFlags = 0;
    return ch;
  }
  static void RunField(i16 x, i16 y, i16 w, i16 h) {
    u8 operands[8];
    plat::PutI16(operands, x), plat::PutI16(operands + 2, y);
    plat::PutI16(operands + 4, w), plat::PutI16(operands + 6, h);
    v3d_UpdateViewArea(operands);
  }
  void TearDown() override {
    g_keyState = 0;
    View3dTest::TearDown();
  }
};

// The first page with the area places the view; later pages pass the tool
// (radius of a milling record, else the first length, in mm) when the tool
// number is to be shown, and the cursor keys as view movements.
TEST_F(View3dAreaTest, AreaOnceThenToolAndKeysOnBothSamples) {
  for (const char* system : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(system);
    ChannelRecord& ch = Start(system);
    g_view3dShown = 1;
    RunField(10, 20, 300, 200);
    EXPECT_EQ(g_view3dAreaKnown, 1);
    EXPECT_EQ(g_view3dShown, 0);
    RunField(1, 2, 3, 4);
    EXPECT_EQ(g_view3dArea[0], 10);
    EXPECT_EQ(g_view3dArea[1], 20);
    EXPECT_EQ(g_view3dArea[2], 300);
    EXPECT_EQ(g_view3dArea[3], 200);
    EXPECT_EQ(Log(), "");

    g_view3dShown = 1;
    struct Case {
      bool toolBit;
      u16 toolIndex, recordByte, key;
      const char* lines;
    };
    const Case cases[] = {
        {true, 3, 65, 0, "devov_SetToolRadius 0,5.2500\n"},
        {true, 3, 84, 0, "devov_SetToolRadius 0,119.5000\n"},
        {true, 0xFFFF, 65, 0, ""},
        {true, 101, 65, 0, ""},  // past the tool table
        {true, 100, 65, 0, "devov_SetToolRadius 0,0.0000\n"},
        {false, 3, 65, 0, ""},
        {false, 3, 65, 1072, "devov_SendCommand 16,0,0,-\n"},
        {false, 3, 65, 1080, "devov_SendCommand 17,0,0,-\n"},
        {false, 3, 65, 1077, "devov_SendCommand 18,0,0,-\n"},
        {false, 3, 65, 1075, "devov_SendCommand 19,0,0,-\n"},
        {false, 3, 65, 1073, ""},
        {true, 3, 65, 1080, "devov_SetToolRadius 0,5.2500\ndevov_SendCommand 17,0,0,-\n"},
    };
    for (const Case& c : cases) {
      standin_ClearLog();
      ch.updateBits[upd::T_VALUE / 16] = 0;
      if (c.toolBit) nc_SetUpdateBit(ch, upd::T_VALUE);
      ch.toolIndex = c.toolIndex;
      ch.toolRecordByte = c.recordByte;
      g_keyState = c.key;
      RunField(0, 0, 0, 0);
      EXPECT_EQ(Log(), c.lines) << c.toolIndex << " " << c.recordByte << " " << c.key;
    }
  }
}

// A stop requested while the view runs halts the program, except in the
// reset state; an inactive view touches nothing.
TEST_F(View3dAreaTest, RequestedStopHaltsTheProgram) {
  struct Case {
    bool active;
    u8 state;
    u16 runFlagsAfter;
    u8 stateAfter;
  };
  const Case cases[] = {
      {true, chbits::STATE_RUNNING, 0x0001, chbits::STATE_RUNNING | chbits::STATE_STOPPED},
      {true, chbits::STATE_RESET, 0x0041, chbits::STATE_RESET},
      {false, chbits::STATE_RUNNING, 0x0041, chbits::STATE_RUNNING},
  };
  for (const Case& c : cases) {
    ChannelRecord& ch = Start("SAMPLE");
    if (!c.active) v3d_Exit();
    ch.stateBits = c.state;
    ch.runFlags = 0x0041;
    RunField(10, 20, 300, 200);
    EXPECT_EQ(ch.runFlags, c.runFlagsAfter) << int(c.state) << c.active;
    EXPECT_EQ(ch.stateBits, c.stateAfter);
    EXPECT_EQ(nc_TestUpdateBit(ch, upd::STATE), c.stateAfter != c.state);
    EXPECT_EQ(g_view3dAreaKnown, c.active ? 1 : 0);
  }
}

// The view's heartbeat and alarm poll wait while tool and feed values
// (display bits 80-95) are pending; a reported alarm becomes a program
// alarm of channel 0, its text bounded however much the view wrote.
TEST_F(View3dAreaTest, HeartbeatWaitsForPendingValuesAndRaisesViewAlarms) {
  ChannelRecord& ch = Start("SAMPLE");
  ch.alarms.count = 0;
  nc_SetUpdateBit(ch, upd::SPEED_MAX);
  v3d_Heartbeat();
  EXPECT_EQ(Log(), "derar_Heartbeat\n");
  ch.updateBits[upd::T_VALUE / 16] = 0;
  standin_ClearLog();
  v3d_Heartbeat();
  EXPECT_EQ(Log(), "derar_Heartbeat\ndevov_Heartbeat\ndevov_GetAlarm 100\n");
  EXPECT_EQ(ch.alarms.count, 0);
  standin_SetResult("devov_GetAlarm", 12);
  v3d_Heartbeat();
  ASSERT_EQ(ch.alarms.count, 1);
  EXPECT_EQ(ch.alarms.codes[0], ALARM_PROGRAM | 12);
  EXPECT_EQ(std::string(ch.alarms.texts[0]), std::string(kAlarmTextSize - 1, 'A'));
  alm_ClearAlarms();
}

// The stand-ins' log stays bounded however long the control cycles.
TEST_F(View3dAreaTest, HeartbeatsOfALongRunKeepTheLogBounded) {
  Start("SAMPLE");
  for (int i = 0; i < 40000; ++i) v3d_Heartbeat();
  const std::string log = Log();
  EXPECT_LE(log.size(), size_t(1) << 20);
  const std::string first = log.substr(0, log.find('\n'));
  EXPECT_TRUE(first == "derar_Heartbeat" || first == "devov_Heartbeat" || first == "devov_GetAlarm 100") << first;
  EXPECT_EQ(log.substr(log.size() - 19), "devov_GetAlarm 100\n");
}

// The tool-holder pages reach the view's holder and catalogue functions
// with the view's handle and get the library's answers.
TEST_F(View3dAreaTest, ToolHolderFunctionsPassTheLibrarysAnswers) {
  Start("SAMPLE_LATHE");
  EXPECT_EQ(devov_SetTool(g_view3dHandle, 4, 12), 1);
  EXPECT_EQ(devov_SetAWZ(g_view3dHandle, 4, 1), 1);
  EXPECT_EQ(devov_SetVertical(g_view3dHandle, 4, 0), 1);
  standin_SetResult("devov_SetTool", 0);
  EXPECT_EQ(devov_SetTool(g_view3dHandle, 5, 99), 0);
  char name[128] = {}, value[128] = {};
  EXPECT_EQ(devov_GetToolName(g_view3dHandle, 10, name, 128), 0);
  EXPECT_EQ(devov_GetToolName(g_view3dHandle, 3, name, 128), 1);
  EXPECT_STREQ(name, "TOOL3");
  devov_GetAttributes(g_view3dHandle, name);
  EXPECT_EQ(devov_GetNextAttribute(g_view3dHandle, name, 128, value, 128), 1);
  EXPECT_STREQ(name, "TYPE");
  EXPECT_STREQ(value, "DRILL");
  EXPECT_EQ(Log(),
            "devov_SetTool 4,12\ndevov_SetAWZ 4,1\ndevov_SetVertical 4,0\ndevov_SetTool 5,99\n"
            "devov_GetToolName 10,128\ndevov_GetToolName 3,128\ndevov_GetAttributes TOOL3\n"
            "devov_GetNextAttribute 128,128\n");
}

// Of the operator hooks only 46 on acts: with view option B103 set it
// forgets that the graphics functions opened the view.
TEST_F(View3dAreaTest, Function46OnForgetsTheOpenedViewWithOptionB103) {
  Start("SAMPLE");
  for (u8 option : {0, 1}) {
    g_aset->SetB(103, option);
    g_view3dOpened = 1;
    v3d_OnFunction42();
    v3d_OnFunction44();
    v3d_OnFunction46Off();
    EXPECT_EQ(g_view3dOpened, 1);
    v3d_OnFunction46On();
    EXPECT_EQ(g_view3dOpened, option ? 0 : 1);
  }
  g_view3dOpened = 0;
  EXPECT_EQ(Log(), "");
}

// The tool browser of the holder page (field opcode 242) against the
// stand-in's catalogue of tools 1-9: a lathe steps with Up and Down, a mill
// with Left and Right, and the browsing stops where the catalogue ends.
class View3dToolField : public View3dAreaTest {
 protected:
  void SetUp() override {
    View3dAreaTest::SetUp();
    scr_ResetView3dToolForTest();
    g_controlFlags = 0;
    g_inputValue = 9e17;
    g_inputLine[0] = 0;
    g_inputError = 0;
    g_toolDataChanged = 0;
    g_uiState[19] = 0;
    g_hdc = plat::GetDC(g_hwndMain);
  }
  void TearDown() override {
    plat::ReleaseDC(g_hwndMain, g_hdc);
    g_hdc = nullptr;
    scr_TraceCallsForTest(nullptr);
    scr_ResetView3dToolForTest();
    g_uiState[19] = 0;
    View3dAreaTest::TearDown();
  }
  // Record: step 20, value attribute 0x0F, number at (100, 200), values at
  // x 300 from y 220 (width 10), names at x 150 (width 8, attribute 0x09).
  void Run(u16 key) {
    static const u8 kRecord[16] = {242, 20, 0x0F, 100, 0, 200, 0, 44, 1, 220, 0, 10, 0x09, 150, 0, 8};
    g_keyState = key;
    calls_.clear();
    scr_TraceCallsForTest(&calls_);
    scr_DrawView3dTool(kRecord);
    scr_TraceCallsForTest(nullptr);
  }
  // The texts drawn at (x, y), the last one.
  std::string TextAt(i32 x, i32 y) const {
    std::string text = "<none>";
    for (const TracedCall& c : calls_)
      if (c.record == 105 && c.args[0] == x && c.args[1] == y) text = c.text;
    return text;
  }
  std::vector<TracedCall> calls_;
};

TEST_F(View3dToolField, BrowsingStepsThroughTheCataloguesTools) {
  struct Case {
    const char* system;
    i32 from;
    u16 key;
    i32 to;
    bool handled;  // the key is the field's: consumed, the field drawn
  };
  const Case cases[] = {
      {"SAMPLE_LATHE", 0, KEY_DOWN, 1, true},
      {"SAMPLE_LATHE", 0, KEY_UP, 0, true},  // tool -1 does not exist
      {"SAMPLE_LATHE", 9, KEY_DOWN, 9, true},  // nor tool 10
      {"SAMPLE_LATHE", 3, KEY_RIGHT, 3, false},
      {"SAMPLE", 3, KEY_RIGHT, 4, true},
      {"SAMPLE", 3, KEY_DOWN, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " from " + std::to_string(c.from) + " key " + std::to_string(c.key));
    Start(c.system);
    g_controlFlags = 0;
    scr_ResetView3dToolForTest();
    g_view3dBrowsedTool = c.from;
    Run(c.key);
    EXPECT_EQ(g_view3dBrowsedTool, c.to);
    EXPECT_EQ(g_keyState, c.handled ? 0 : c.key);
    if (!c.handled) {
      EXPECT_EQ(calls_.size(), 0u);
      continue;
    }
    EXPECT_EQ(TextAt(100, 200), std::to_string(c.to));
    // The attributes upper-cased, padded to their widths; row 0 has only a
    // value, row 1 the second attribute, rows 2-6 are blank.
    EXPECT_EQ(TextAt(300, 220), "DRILL     ");
    EXPECT_EQ(TextAt(150, 220), "<none>");
    EXPECT_EQ(TextAt(150, 240), "RADIUS  ");
    EXPECT_EQ(TextAt(300, 240), "5.0       ");
    EXPECT_EQ(TextAt(150, 340), "        ");
    EXPECT_EQ(TextAt(300, 340), "          ");
  }
  // Past the catalogue's end the attributes are those of the last tool.
  Start("SAMPLE_LATHE");
  scr_ResetView3dToolForTest();
  g_view3dBrowsedTool = 9;
  g_uiState[19] = 1;
  Run(0);
  Run(KEY_DOWN);
  const std::string log = Log();
  const size_t last = log.rfind("devov_GetAttributes");
  EXPECT_EQ(log.substr(last, log.find('\n', last) - last), "devov_GetAttributes TOOL9");
}

TEST_F(View3dToolField, EnterGivesTheBrowsedToolToTheRowsHolder) {
  struct Case {
    const char* name;
    i32 browsed;
    bool typed;      // a tool number was typed into the holder field this cycle
    i32 refused;     // the library refuses the tool
    u8 holderTool;   // afterwards
    u8 message;
    bool asked;      // the view was told
  };
  const Case cases[] = {
      {"assigned", 4, false, 0, 4, 0, true},
      {"refused", 4, false, 1, 7, 48, true},
      {"right after a typed tool number", 4, true, 0, 7, 0, false},
      {"tool 0", 0, false, 0, 0, 0, true},
      {"beyond what a holder keeps", 300, false, 0, 7, 48, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("SAMPLE_LATHE");
    g_controlFlags = 0;
    g_inputError = 0;
    g_view3dBrowsedTool = c.browsed;
    g_listCurrentRow = 2;
    g_aset->SetB(aset::B_holderTool + 2, 7);
    g_aset->SetB(aset::B_holderOffset1 + 2, 3);
    g_aset->SetB(aset::B_holderOffset2 + 2, 5);
    g_toolDataChanged = c.typed;
    if (c.refused) standin_SetResult("devov_SetTool", 0);
    Run(KEY_ENTER);
    const bool given = c.holderTool != 7;
    EXPECT_EQ(g_aset->B(aset::B_holderTool + 2), c.holderTool);
    EXPECT_EQ(g_aset->B(aset::B_holderOffset1 + 2), given ? 0 : 3);
    EXPECT_EQ(g_aset->B(aset::B_holderOffset2 + 2), given ? 0 : 5);
    EXPECT_EQ(g_inputError, c.message);
    EXPECT_EQ(Log().find("devov_SetTool 2,") != std::string::npos, c.asked);
    EXPECT_EQ(g_toolDataChanged, 0);
    standin_SetResult("devov_SetTool", 1);
  }
}

// A tool number typed into a holder's field goes to the 3D view first: a
// refused tool leaves the holder as it was; an accepted one frees the
// holder's offsets. Holders beyond 23 are the page's own.
TEST_F(View3dToolField, ATypedHolderToolGoesToTheViewFirst) {
  struct Case {
    const char* name;
    u8 holder;
    const char* typed;
    i32 refused;
    u8 tool, offset1, offset2;  // afterwards
    u8 message;
    const char* call;  // logged by the library, or null
  };
  const Case cases[] = {
      {"accepted", 2, "9", 0, 9, 0, 0, 0, "devov_SetTool 2,9"},
      {"refused", 2, "9", 1, 7, 3, 5, 48, "devov_SetTool 2,9"},
      {"none", 2, "0", 0, 0, 0, 0, 0, "devov_SetTool 2,0"},
      {"beyond the view's holders", 24, "9", 0, 9, 3, 5, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("SAMPLE_LATHE");
    g_aset->SetB(aset::B_holderTool + c.holder, 7);
    g_aset->SetB(aset::B_holderOffset1 + c.holder, 3);
    g_aset->SetB(aset::B_holderOffset2 + c.holder, 5);
    if (c.refused) standin_SetResult("devov_SetTool", 0);
    const u8 record[] = {241, c.holder, 0x0F, 100, 0, 200, 0, 0x40, 0x03, 0x01, 0};
    g_listDescriptor = nullptr;
    g_listFirstRow = g_listRow = 0;
    g_listCurrentRow = 0;
    g_cursorField = 1;
    g_fieldCounter = 0;
    g_pageRedraw = 1;
    scr_EditValueRecord(record);  // the field becomes the edited one
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", c.typed);
    g_keyState = KEY_ENTER;
    key_AcceptInput();
    g_fieldCounter = 0;
    scr_EditValueRecord(record);
    g_pageRedraw = 0;
    EXPECT_EQ(g_aset->B(aset::B_holderTool + c.holder), c.tool);
    EXPECT_EQ(g_aset->B(aset::B_holderOffset1 + c.holder), c.offset1);
    EXPECT_EQ(g_aset->B(aset::B_holderOffset2 + c.holder), c.offset2);
    EXPECT_EQ(g_inputError, c.message);
    EXPECT_EQ(Log().find("devov_SetTool") != std::string::npos, c.call != nullptr);
    if (c.call) {
      EXPECT_NE(Log().find(c.call), std::string::npos) << Log();
    }
    standin_SetResult("devov_SetTool", 1);
    g_inputError = 0;
    g_inputLine[0] = 0;
  }
}

}  // namespace
