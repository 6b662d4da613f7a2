// The classroom frame window: its children on a teacher and on a student,
// their places, the frame's proportion, closing, and the screen requests of
// a window painted while it shows another station's screen.
#include "control/shell/frame_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/startup.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/screen_mirror.h"
#include "platform/gui/gdi.h"
#include "platform/gui/gui_qt.h"

#include <QMdiSubWindow>
#include "platform/sys/bytes.h"
#include "shell_test_env.h"
#include "testsupport/workgroup.h"

namespace {

using plat::HWND;
using plat::RECT;

RECT Outer(HWND hwnd) {
  RECT r;
  plat::GetWindowRect(hwnd, &r);
  return r;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Caption(HWND hwnd) {
  const plat::WindowRec* rec = plat::FindWindowRec(hwnd);
  return rec && rec->sub ? rec->sub->windowTitle().toStdString() : "";
}

// A station of the workgroup "CLASS" on loopback with its classroom frame;
// ST1 is the teacher, ST2 a student.
class FrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
  }
  static void TearDownTestSuite() { plat::ExitGui(); }
  void start(u8 role) {
    app_ResetGlobalsForTest();
    app_ResetShutdownForTest();
    app_ResetMainWindowForTest();
    net_ResetForTest();
    net_ResetMirrorForTest();
    LoadStandInTexts();
    app_InstallShellUi();
    app_ReadDisplayMetrics();
    g_netState = 2;
    g_netRole = role;
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
    std::strcpy(g_stationName, role == 4 ? "ST1" : "ST2");
    ASSERT_TRUE(own_.Create(kmx_test::Workgroup(3, role == 4 ? 1 : 2, port_), "ORIK_NLV"));
    ASSERT_TRUE(peer_.Create(kmx_test::Workgroup(3, 3, port_), "ORIK_NLV"));
    g_netMailslot = &own_;
    ASSERT_EQ(app_RegisterWindowClasses(), 1);
    ASSERT_NE(app_CreateFrameWindow(plat::WS_OVERLAPPEDWINDOW | plat::WS_CLIPCHILDREN), nullptr);
    ASSERT_NE(g_hwndMain, nullptr);
    plat::ShowWindow(g_hwndFrame, plat::SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (plat::IsWindow(g_hwndFrame)) plat::DestroyWindow(g_hwndFrame);
    app_UnregisterWindows();
    own_.Close();
    peer_.Close();
    net_ResetForTest();
    net_ResetMirrorForTest();
    app_ResetShutdownForTest();
    app_ResetMainWindowForTest();
    app_ResetGlobalsForTest();
  }
  // Screen requests the third station received.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    u8 b[NET_MESSAGE_MAX];
    u32 n = 0;
    std::string sender;
    while (peer_.NextSize() != plat::kMailslotNoMessage && peer_.Read(b, sizeof b, n, sender))
      if (b[0] == NET_MSG_SCREEN_REQUEST) out.emplace_back(reinterpret_cast<char*>(b + 5));
    return out;
  }

  u16 port_ = kmx_test::FreeUdpPort();
  plat::Mailslot own_;
  plat::Mailslot peer_;
};

TEST_F(FrameTest, TheTeachersChildrenLieSideBySideInsideTheFrame) {
  start(4);
  for (HWND child : {g_hwndStudent, g_hwndPanel, g_hwndKeys}) ASSERT_TRUE(plat::IsWindow(child));
  EXPECT_EQ(Caption(g_hwndMain), LanguageText(TEXT_OWN_CONTROL));
  EXPECT_EQ(Caption(g_hwndStudent), LanguageText(TEXT_STATION_WINDOW));
  plat::SetWindowPos(g_hwndFrame, 0, 0, 1000, 760, plat::SWP_NOZORDER);

  const RECT frame = Outer(g_hwndMdiClient);
  const RECT main = Outer(g_hwndMain), station = Outer(g_hwndStudent);
  const RECT keys = Outer(g_hwndKeys), panel = Outer(g_hwndPanel);
  // Main and station window side by side, the same size; keys and panel
  // below them, each within the frame and apart from the others.
  EXPECT_EQ(main.top, station.top);
  EXPECT_GT(station.left, main.right - 1);
  EXPECT_EQ(main.right - main.left, station.right - station.left);
  EXPECT_EQ(main.bottom - main.top, station.bottom - station.top);
  EXPECT_EQ(keys.left, main.left);
  EXPECT_GT(keys.top, main.bottom - 1);
  EXPECT_EQ(panel.top, keys.top);
  EXPECT_EQ(panel.right, station.right);
  const RECT all[] = {main, station, keys, panel};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(all[i].left, frame.left + 5) << i;
    EXPECT_GE(all[i].top, frame.top + 5) << i;
    EXPECT_LE(all[i].right, frame.right - 5) << i;
    EXPECT_LE(all[i].bottom, frame.bottom - 5) << i;
    EXPECT_GT(all[i].right - all[i].left, 50) << i;
    EXPECT_GT(all[i].bottom - all[i].top, 50) << i;
    for (size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(Overlap(all[i], all[j])) << i << ' ' << j;
  }
}

TEST_F(FrameTest, AStudentHasNoStationWindowAndItsKeysBesideTheMainWindow) {
  start(5);
  EXPECT_EQ(g_hwndStudent, nullptr);
  EXPECT_EQ(Caption(g_hwndMain), LanguageText(TEXT_LOCAL_WORK));
  const plat::WindowRec* frame = plat::FindWindowRec(g_hwndFrame);
  EXPECT_NE(frame->widget->windowTitle().toStdString().find(" - ST2"), std::string::npos);
  plat::SetWindowPos(g_hwndFrame, 0, 0, 1000, 760, plat::SWP_NOZORDER);
  const RECT main = Outer(g_hwndMain), keys = Outer(g_hwndKeys), panel = Outer(g_hwndPanel);
  EXPECT_EQ(keys.top, main.top);
  EXPECT_EQ(keys.bottom, main.bottom);
  EXPECT_GT(keys.left, main.right - 1);
  EXPECT_EQ(panel.left, main.left);
  EXPECT_EQ(panel.right, keys.right);
  EXPECT_GT(panel.top, main.bottom - 1);
}

// A child the operator drags goes back to its place; the frame keeps its
// proportion whichever side is dragged.
TEST_F(FrameTest, ChildrenStayInPlaceAndTheFrameKeepsItsProportion) {
  start(5);
  plat::SetWindowPos(g_hwndFrame, 0, 0, 1000, 760, plat::SWP_NOZORDER);
  const RECT placed = Outer(g_hwndMain);
  plat::SetWindowPos(g_hwndMain, 200, 150, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
  EXPECT_EQ(Outer(g_hwndMain).left, placed.left);
  EXPECT_EQ(Outer(g_hwndMain).top, placed.top);

  const FrameScale scale = app_ComputeFrameScale();
  plat::SendMessage(g_hwndFrame, plat::WM_PAINT, 0, 0);  // notes the client size
  RECT before;
  plat::GetClientRect(g_hwndFrame, &before);
  // Wider: the height follows the width.
  plat::SetWindowPos(g_hwndFrame, 0, 0, before.right + 2 * g_frameWidth + 200,
                     before.bottom + g_captionHeight + 2 * g_frameHeight, plat::SWP_NOZORDER);
  RECT after;
  plat::GetClientRect(g_hwndFrame, &after);
  EXPECT_EQ(after.right, before.right + 200);
  EXPECT_NEAR(after.bottom, after.right * g_aspectX / (scale.factor * g_aspectY), 1.0);
  // Smaller than the default: the default size.
  plat::SendMessage(g_hwndFrame, plat::WM_PAINT, 0, 0);
  plat::SetWindowPos(g_hwndFrame, 0, 0, 300, 200, plat::SWP_NOZORDER);
  plat::GetClientRect(g_hwndFrame, &after);
  EXPECT_EQ(after.right, scale.defaultWidth);
  EXPECT_EQ(after.bottom, scale.defaultHeight);
}

// Maximised in the frame, the control draws a 4:3 picture in the middle of
// the window; restored, the whole client area again.
TEST_F(FrameTest, AMaximisedMainWindowDrawsACentredPicture) {
  for (u8 role : {4, 5}) {
    start(role);
    // A wide screen makes a wide frame.
    g_screenWidth = 1200;
    g_screenHeight = 600 + g_captionHeight;
    plat::SetWindowPos(g_hwndFrame, 0, 0, 1000, 760, plat::SWP_NOZORDER);
    plat::ShowWindow(g_hwndMain, plat::SW_SHOWMAXIMIZED);
    ASSERT_TRUE(plat::IsZoomed(g_hwndMain));
    RECT c;
    plat::GetClientRect(g_hwndMain, &c);
    const i32 w = std::min(c.bottom * 4 * g_aspectY / (g_aspectX * 3), c.right);
    ASSERT_LT(w, c.right) << "the frame is wider than 4:3";
    EXPECT_EQ(g_clientWidth, w) << int(role);
    EXPECT_EQ(g_clientHeight, c.bottom) << int(role);
    EXPECT_EQ(g_viewportOffsetX, (c.right - w) / 2) << int(role);
    plat::ShowWindow(g_hwndMain, plat::SW_RESTORE);
    plat::GetClientRect(g_hwndMain, &c);
    EXPECT_EQ(g_viewportOffsetX, 0) << int(role);
    EXPECT_EQ(g_clientWidth, c.right) << int(role);
    EXPECT_EQ(g_clientHeight, c.bottom) << int(role);
    TearDown();
  }
}

TEST_F(FrameTest, ClosingTheFrameEndsTheLoopOnlyWhileClosingIsAllowed) {
  start(4);
  app_SetCloseAllowed(0);
  plat::SendMessage(g_hwndFrame, plat::WM_CLOSE, 0, 0);
  EXPECT_TRUE(plat::IsWindow(g_hwndFrame));
  app_SetCloseAllowed(1);
  HWND main = g_hwndMain, station = g_hwndStudent;
  // The control's own window closes with the frame.
  plat::SendMessage(g_hwndMain, plat::WM_CLOSE, 0, 0);
  plat::MSG msg;
  while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  EXPECT_FALSE(plat::IsWindow(main));
  EXPECT_FALSE(plat::IsWindow(station));
  EXPECT_EQ(g_hwndFrame, nullptr);
  EXPECT_EQ(g_hwndMain, nullptr);
  EXPECT_EQ(g_hwndStudent, nullptr);
  EXPECT_EQ(g_quit, 1);
  EXPECT_EQ(g_closeAllowed, 0);
}

// Keys go to the window with the focus: the station window keeps it only
// while the teacher controls the watched station.
TEST_F(FrameTest, TheStationWindowKeepsTheFocusOnlyWhileTheTeacherControls) {
  start(4);
  g_netControl = 1;
  plat::SetFocus(g_hwndStudent);
  EXPECT_TRUE(net_FocusOnObservedWindow());
  EXPECT_FALSE(net_FocusOnMainWindow());
  EXPECT_EQ(g_frameFocusChild, g_hwndStudent);
  plat::SetFocus(g_hwndMain);
  EXPECT_TRUE(net_FocusOnMainWindow());
  EXPECT_FALSE(net_FocusOnObservedWindow());
  g_netControl = 0;
  plat::SendMessage(g_hwndMain, plat::WM_PAINT, 0, 0);  // ends the frame's layout
  plat::SetFocus(g_hwndStudent);
  EXPECT_TRUE(net_FocusOnMainWindow());
  EXPECT_FALSE(net_FocusOnObservedWindow());
  EXPECT_EQ(g_frameFocusChild, g_hwndMain);
}

// What a window shows of another station only that station can draw again:
// painting it asks for the whole screen, each time with the next id.
TEST_F(FrameTest, PaintingAMirroredScreenAsksForTheWholeScreen) {
  struct Case {
    u8 role;
    u8 remote;
    bool station;  // paint the teacher's station window, else the main window
    bool asks;
  };
  const Case cases[] = {
      {5, 1, false, true}, {5, 0, false, false}, {4, 1, true, true}, {4, 0, true, false}, {4, 1, false, false},
  };
  for (const Case& c : cases) {
    start(c.role);
    requests();
    g_netRemoteDisplay = c.remote;
    HWND window = c.station ? g_hwndStudent : g_hwndMain;
    plat::SendMessage(window, plat::WM_PAINT, 0, 0);
    plat::SendMessage(window, plat::WM_PAINT, 0, 0);
    const std::vector<std::string> got = requests();
    const std::string who = std::string(1, char('0' + c.role)) + (c.station ? " station" : " main");
    if (c.asks) {
      ASSERT_EQ(got.size(), 2u) << who;
      EXPECT_EQ(got[0], g_stationName) << who;
      EXPECT_EQ(g_netScreenRequestId, 2u) << who;
    } else {
      EXPECT_TRUE(got.empty()) << who;
    }
    TearDown();
  }
}

}  // namespace
