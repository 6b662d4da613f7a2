/*
 * Tests window geometry and state on the Qt backend. It covers outer and client rectangles under
 * the invented frame metrics, WM_SIZE and resizing from inside it, limits from WM_GETMINMAXINFO,
 * maximise and restore, focus messages, an MDI frame with children, and the cursor shape. Windows
 * come from the GuiTest fixture, and the checks read its message log or the WindowRec behind a
 * handle.
 */
#include <QGuiApplication>

#include "platform/gui/gui_qt.h"
#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

class Windows : public GuiTest {};

// The outer rectangle is the client area plus our frame and caption, both
// ways round.
TEST_F(Windows, OuterRectangleIsClientPlusFrameAndCaption) {
  const i32 fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  // The caption adds its height less one border to the top: with window.cpp's constants, 20 - 1 =
  // 19.
  const i32 cap = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER);
  // With frame 4 and caption 19 the outer size is 648 by 507, which should leave exactly 640 by
  // 480 for the client.
  HWND w = CreateWindow("Rec", "Main", WS_OVERLAPPEDWINDOW, 30, 40, 640 + 2 * fx,
                        480 + cap + 2 * fy, nullptr, nullptr);
  RECT client, outer;
  GetClientRect(w, &client);
  GetWindowRect(w, &outer);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(outer.left, 30);
  EXPECT_EQ(outer.top, 40);
  EXPECT_EQ(outer.right - outer.left, 640 + 2 * fx);
  EXPECT_EQ(outer.bottom - outer.top, 480 + cap + 2 * fy);

  HWND child = CreateWindow("Rec", "", WS_CHILD, 10, 20, 100, 50, w, nullptr);
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, 100);  // no frame on a child
}

// WM_SIZE comes at once, also for a hidden window, and a procedure may
// resize its own window from it (as a rule that keeps an aspect ratio does).
TEST_F(Windows, SizeMessagesAndResizingFromInsideThem) {
  // A popup has neither caption nor thick frame, so its outer and client sizes are equal.
  HWND w = MakeWindow(300, 300, WS_POPUP);
  SetReaction([](HWND h, u32 msg, WPARAM, LPARAM lp) {
    // The rule keeps height = width * 3 / 4. Asked for 400 by 100, it resizes to 400 by 300, and
    // the WM_SIZE from that resize already fits the rule, so the chain stops.
    if (msg == WM_SIZE && HIWORD(u64(lp)) != LOWORD(u64(lp)) * 3 / 4)
      SetWindowPos(h, 0, 0, LOWORD(u64(lp)), LOWORD(u64(lp)) * 3 / 4, SWP_NOMOVE | SWP_NOZORDER);
  });
  Log().clear();
  SetWindowPos(w, 0, 0, 400, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  ASSERT_FALSE(Only(WM_SIZE).empty());
  EXPECT_EQ(Only(WM_SIZE).back().lParam, MAKELPARAM(400, 300));
  // The backing image follows the final size, not the first one requested.
  EXPECT_EQ(FindWindowRec(w)->image.size(), QSize(400, 300));
}

// A procedure's answer to WM_GETMINMAXINFO bounds the outer size whatever
// size is asked for later.
TEST_F(Windows, TrackingSizesFromTheProcedureBoundTheWindow) {
  // Installed before MakeWindow so that FinishCreate already gets these limits when it asks.
  SetReaction([](HWND, u32 msg, WPARAM, LPARAM lp) {
    if (msg != WM_GETMINMAXINFO) return;
    auto* info = reinterpret_cast<MINMAXINFO*>(lp);
    info->ptMinTrackSize = {300, 200};
    info->ptMaxTrackSize = {500, 400};
  });
  HWND w = MakeWindow();
  struct Case {
    i32 cx, cy, outerW, outerH;
  } cases[] = {{1000, 900, 500, 400}, {100, 50, 300, 200}, {400, 300, 400, 300}};
  for (const Case& c : cases) {
    SetWindowPos(w, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT outer;
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.right - outer.left, c.outerW) << c.cx;
    EXPECT_EQ(outer.bottom - outer.top, c.outerH) << c.cy;
  }
}

TEST_F(Windows, MaximiseAndRestore) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  // PumpUntil gives the window system time to apply the new state.
  EXPECT_TRUE(PumpUntil([&] { return IsZoomed(w); }));
  EXPECT_TRUE(PumpUntil([&] { return !Only(WM_SIZE).empty() && Only(WM_SIZE).back().wParam == SIZE_MAXIMIZED; }));
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return Only(WM_SIZE).back().wParam == SIZE_RESTORED; }));
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(Windows, FocusMessagesTellTheOtherWindow) {
  HWND a = MakeWindow();
  HWND b = MakeWindow();
  SetFocus(a);
  Log().clear();
  // SetFocus returns the window that had the focus before.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Only(WM_KILLFOCUS).size(), 1u);
  // DestroyWindow is not involved: the old window hears WM_KILLFOCUS once and the new one
  // WM_SETFOCUS once.
  EXPECT_EQ(Only(WM_KILLFOCUS)[0].hwnd, a);
  ASSERT_EQ(Only(WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(Only(WM_SETFOCUS)[0].hwnd, b);
  EXPECT_EQ(GetFocus(), b);
}

// An MDI frame: the client fills the frame, children live in sub-windows and
// are activated and destroyed through the client.
TEST_F(Windows, MdiFrameWithChildren) {
  HWND frame = MakeWindow(500, 400);
  HWND client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, nullptr);
  ASSERT_TRUE(client);
  ShowWindow(frame, SW_SHOW);
  RECT fr;
  GetClientRect(frame, &fr);
  // The test plays the frame procedure; passing WM_SIZE to DefFrameProc stretches the client to
  // the frame's client size.
  DefFrameProc(frame, client, WM_SIZE, 0, MAKELPARAM(u32(fr.right), u32(fr.bottom)));
  RECT cr;
  GetClientRect(client, &cr);
  EXPECT_EQ(cr.right, fr.right);

  // CreateMDIWindow adds WS_VISIBLE itself, so the child shows even with style 0.
  HWND a = CreateMDIWindow("Rec", "Control", 0, 5, 5, 200, 150, client, nullptr);
  HWND b = CreateMDIWindow("Rec", "Key", 0, 210, 5, 100, 150, client, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(IsWindowVisible(a));
  SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), a);
  EXPECT_FALSE(IsZoomed(a));

  Log().clear();
  // Destroying through the client sends WM_DESTROY to that child alone.
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_FALSE(IsWindow(a));
  ASSERT_EQ(Only(WM_DESTROY).size(), 1u);
  // Destroying the frame takes the client and, through it, the remaining child.
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(client));
}

TEST_F(Windows, CursorHidesAndShows) {
  auto shape = [] { return QGuiApplication::overrideCursor()->shape(); };
  SetCursor(LoadCursor(IDC_WAIT));
  EXPECT_EQ(shape(), Qt::WaitCursor);
  // ShowCursor returns the count after the change: -1 after hiding once, 0 after showing again.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(shape(), Qt::BlankCursor);
  EXPECT_EQ(ShowCursor(true), 0);
  // SetCursor returns the previous cursor; a null cursor leaves the pointer blank even with the
  // count back at 0.
  EXPECT_EQ(SetCursor(nullptr), LoadCursor(IDC_WAIT));
  EXPECT_EQ(shape(), Qt::BlankCursor);
  SetCursor(LoadCursor(IDC_ARROW));
  EXPECT_EQ(shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace plat::test
