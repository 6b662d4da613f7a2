// The bridge against the recording stand-ins of the 3D view and the
// simulation host, on the machine data of the two sample machines.
#include "control/shell/view3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/shell/tests/data_test_env.h"
#include "control/shell/tests/shell_test_env.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/main_window.h"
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
  v3d_Heartbeat();
  EXPECT_EQ(Log(),
            "devov_SendCommand 20,5,2,77\ndevov_IsSimBusy\ndevov_SendCommand 23,2,6,-\n"
            "derar_Heartbeat\ndevov_Heartbeat\n");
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

}  // namespace
