#include "platform/gui/controls.h"

#include "platform/gui/gui_qt.h"
#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

class Controls : public GuiTest {
 protected:
  std::vector<WPARAM> commands() const {
    std::vector<WPARAM> out;
    for (const Received& r : Only(WM_COMMAND)) out.push_back(r.wParam);
    return out;
  }
  std::vector<u16> scrolls() const {
    std::vector<u16> out;
    for (const Received& r : Only(WM_VSCROLL)) out.push_back(LOWORD(r.wParam));
    return out;
  }
};

TEST_F(Controls, AButtonTellsItsParentOfClicksOnlyWhileEnabled) {
  HWND w = MakeWindow(300, 200, WS_POPUP);
  HWND b = CreateControl(kButtonClass, "Go", WS_VISIBLE, 10, 10, 80, 30, w, 7);
  ASSERT_TRUE(b);
  EXPECT_EQ(GetDlgItem(w, 7), b);
  EXPECT_EQ(GetDlgCtrlID(b), 7u);
  ClickControl(b);
  EXPECT_EQ(commands(), std::vector<WPARAM>{MAKEWPARAM(7, BN_CLICKED)});
  // Released outside the button: no click.
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_FALSE(EnableWindow(b, false));
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(EnableWindow(b, true));
  ClickControl(b);
  EXPECT_EQ(commands().size(), 2u);
}

// A held button is drawn sunken (dark upper edge) until it is let go.
TEST_F(Controls, AHeldButtonStaysPressed) {
  HWND w = MakeWindow(300, 200, WS_POPUP | WS_VISIBLE);
  HWND b = CreateControl(kButtonClass, "", WS_VISIBLE, 10, 10, 80, 30, w, 1);
  auto upperEdge = [&] {
    UpdateWindow(b);
    return FindWindowRec(b)->image.pixel(40, 0);
  };
  EXPECT_EQ(upperEdge(), qRgb(255, 255, 255));
  SendMessage(b, BM_SETSTATE, 1, 0);
  ClickControl(b);
  EXPECT_TRUE(IsButtonHeld(b));
  EXPECT_EQ(upperEdge(), qRgb(64, 64, 64));
  SendMessage(b, BM_SETSTATE, 0, 0);
  EXPECT_EQ(upperEdge(), qRgb(255, 255, 255));
}

// A scroll bar of 200: arrows at both ends, the thumb (16 high) between;
// clicks ask the parent to scroll, a dragged thumb gives its position.
TEST_F(Controls, AScrollBarTurnsClicksIntoScrollRequests) {
  HWND w = MakeWindow(300, 300, WS_POPUP);
  HWND s = CreateControl(kScrollBarClass, "", WS_VISIBLE, 0, 0, kScrollBarWidth, 200, w, 0);
  SendMessage(s, SBM_SETRANGE, 0, 10);
  auto click = [&](i32 y) {
    SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, u32(y)));
    SendMessage(s, WM_LBUTTONUP, 0, MAKELPARAM(8, u32(y)));
  };
  click(5);
  click(195);
  click(100);  // below the thumb at the top
  SendMessage(s, SBM_SETPOS, 10, 0);
  EXPECT_EQ(SendMessage(s, SBM_GETPOS, 0, 0), 10);
  click(100);  // above the thumb at the bottom
  EXPECT_EQ(scrolls(), (std::vector<u16>{SB_LINEUP, SB_LINEDOWN, SB_PAGEDOWN, SB_PAGEUP}));
  Log().clear();
  SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 175));  // on the thumb
  SendMessage(s, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 108));
  SendMessage(s, WM_LBUTTONUP, 0, MAKELPARAM(8, 108));
  const std::vector<Received> r = Only(WM_VSCROLL);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(LOWORD(r[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(r[1].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(r[1].wParam), 5);  // the middle of the track
}

}  // namespace
}  // namespace plat::test
