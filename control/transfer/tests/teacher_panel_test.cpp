// The teacher's panel over the loopback workgroup: the commands each mode
// sends, the station pages and the buttons each mode leaves usable; the
// student's panel follows its teacher.
#include "control/transfer/teacher_panel.h"

#include "control/shell/tests/shell_test_env.h"
#include "control/transfer/tests/classroom_fixture.h"
#include "platform/gui/controls.h"

namespace classroom_test {
namespace {

class TeacherPanel : public ClassroomFixture {
 protected:
  void click(u32 id) { net_HandleTeacherCommand(id); }
  // Enabled state of a set of controls.
  std::vector<bool> enabled(std::initializer_list<u32> ids) {
    std::vector<bool> out;
    for (u32 id : ids) out.push_back(net_PanelEnabled(id));
    return out;
  }
};

TEST_F(TeacherPanel, TheTeacherObservesAStationControlsItAndLetsGo) {
  startTeacherWithStudents();
  click(0);  // ST2
  EXPECT_EQ(peer("ST2").received(), Messages{Cmd(NET_CMD_MIRROR_ON, U32(1))});
  EXPECT_STREQ(g_netObservedStation, "ST2");
  EXPECT_EQ(g_netRemoteDisplay, 1);
  EXPECT_TRUE(net_PanelEnabled(PANEL_CONTROL));
  click(0);  // the observed station again
  EXPECT_TRUE(peer("ST2").received().empty());

  click(1);  // ST3: the first one goes back to its own work
  EXPECT_EQ(peer("ST2").received(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_LOCAL_WORK)}));
  EXPECT_EQ(peer("ST3").received(), Messages{Cmd(NET_CMD_MIRROR_ON, U32(2))});

  click(PANEL_CONTROL);
  EXPECT_EQ(peer("ST3").received(), Messages{Cmd(NET_CMD_KEY_MONITOR)});
  EXPECT_EQ(g_netKeyForwarding, 1);
  EXPECT_TRUE(net_PanelHeld(PANEL_CONTROL));
  EXPECT_FALSE(net_PanelEnabled(PANEL_NORMAL));
  click(0);  // a station button does nothing while controlling
  EXPECT_TRUE(peer("ST2").received().empty());
  EXPECT_STREQ(g_netObservedStation, "ST3");

  click(PANEL_CONTROL);
  EXPECT_EQ(peer("ST3").received(),
            (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_MIRROR_ON, U32(3)), Cmd(NET_CMD_LOCAL_WORK)}));
  EXPECT_EQ(g_netKeyForwarding, 0);
  EXPECT_EQ(g_netRemoteDisplay, 1);
  EXPECT_FALSE(net_PanelHeld(PANEL_CONTROL));
  EXPECT_TRUE(net_PanelEnabled(PANEL_NORMAL));
  EXPECT_TRUE(ownReceived().empty());
}

// Demonstration shows the teacher's screen on every student; the keyboard
// goes to one student and back; normal mode ends it.
TEST_F(TeacherPanel, DemonstrationHandsTheKeyboardToAStudentAndBack) {
  startTeacherWithStudents();
  click(0);
  click(PANEL_CONTROL);
  drainAll();

  click(PANEL_DEMONSTRATION);  // switches control off first, to no station
  const Bytes caption = Cmd(NET_CMD_CAPTION, Text(""));
  const Messages broadcast{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), Cmd(NET_CMD_CLEAR_KEYS), caption};
  EXPECT_EQ(peer("ST2").received(), broadcast);
  EXPECT_EQ(peer("ST3").received(), broadcast);
  EXPECT_EQ(peer("ST4").received(), broadcast);
  EXPECT_EQ(ownReceived(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), Cmd(NET_CMD_MIRROR_ON, U32(2)),
                                     Cmd(NET_CMD_CLEAR_KEYS), Cmd(NET_CMD_KEY_FORWARD), Cmd(NET_CMD_KEY_MONITOR),
                                     caption}));
  EXPECT_EQ(g_netState, 3);
  EXPECT_EQ(g_netControl, 0);
  EXPECT_STREQ(g_netObservedStation, "");
  EXPECT_TRUE(net_PanelHeld(PANEL_DEMONSTRATION));
  EXPECT_EQ(enabled({PANEL_KEYBOARD_BACK, PANEL_NORMAL, PANEL_CONTROL}), (std::vector<bool>{false, true, false}));
  click(PANEL_DEMONSTRATION);  // already on
  EXPECT_TRUE(ownReceived().empty());

  click(1);  // the keyboard to ST3
  const Bytes keyboardAt = Cmd(NET_CMD_CAPTION, Text("ST3"));
  EXPECT_EQ(peer("ST3").received(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY),
                                              Cmd(NET_CMD_KEY_FORWARD), keyboardAt}));
  EXPECT_EQ(peer("ST2").received(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), keyboardAt}));
  EXPECT_EQ(ownReceived(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), Cmd(NET_CMD_MIRROR_ON, U32(3)),
                                     Cmd(NET_CMD_KEY_MONITOR), keyboardAt}));
  EXPECT_STREQ(g_netKeyboardStation, "ST3");
  EXPECT_TRUE(net_PanelEnabled(PANEL_KEYBOARD_BACK));

  click(PANEL_KEYBOARD_BACK);
  EXPECT_EQ(ownReceived(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), Cmd(NET_CMD_MIRROR_ON, U32(4)),
                                     Cmd(NET_CMD_KEY_FORWARD), Cmd(NET_CMD_KEY_MONITOR), caption}));
  EXPECT_EQ(peer("ST3").received(), (Messages{Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_REMOTE_DISPLAY), caption}));
  peer("ST2").received();
  EXPECT_STREQ(g_netKeyboardStation, "");
  EXPECT_FALSE(net_PanelEnabled(PANEL_KEYBOARD_BACK));

  click(PANEL_NORMAL);
  const Messages normal{Cmd(NET_CMD_CLEAR_KEYS), Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_LOCAL_WORK), Cmd(NET_CMD_REPAINT)};
  EXPECT_EQ(peer("ST2").received(), normal);
  EXPECT_EQ(ownReceived(), normal);
  EXPECT_EQ(g_netState, 2);
  EXPECT_TRUE(net_PanelHeld(PANEL_NORMAL));
  EXPECT_FALSE(net_PanelHeld(PANEL_DEMONSTRATION));
  click(PANEL_NORMAL);  // already on
  EXPECT_TRUE(ownReceived().empty());
}

// 21 registered students: the 21st in name order is on page 2;
// when one leaves, the page buttons go and the first page comes back.
TEST_F(TeacherPanel, StationsBeyondTwentyAreOnTheNextPage) {
  stations = 22;
  longNamed = 4;
  start(NET_ROLE_TEACHER, 1);
  for (int n = 2; n <= 22; ++n) peer(nameOf(n).c_str()).send("ST1", Registration(nameOf(n).c_str()));
  net_Poll();
  ASSERT_EQ(net_StationCount(), 21u);
  EXPECT_EQ(enabled({PANEL_PAGE_BACK, PANEL_PAGE_NEXT}), (std::vector<bool>{true, true}));
  EXPECT_STREQ(net_PanelText(0), "ST10");
  EXPECT_STREQ(net_PanelText(19), "ST9");
  click(PANEL_PAGE_BACK);  // on the first page already
  EXPECT_STREQ(net_PanelText(0), "ST10");
  click(PANEL_PAGE_NEXT);
  EXPECT_STREQ(net_PanelText(0), "WORKSHOP-P");  // cut to ten characters
  EXPECT_EQ(enabled({0, 1}), (std::vector<bool>{true, false}));
  click(PANEL_PAGE_NEXT);  // no third page
  EXPECT_STREQ(net_PanelText(0), "WORKSHOP-P");
  drainAll();
  click(0);
  EXPECT_EQ(peer("WORKSHOP-PC-004").received(), Messages{Cmd(NET_CMD_MIRROR_ON, U32(1))});  // the whole name

  peer("WORKSHOP-PC-004").send("ST1", Cmd(NET_CMD_LEAVE, Text("WORKSHOP-PC-004")));
  net_Poll();
  EXPECT_EQ(enabled({PANEL_PAGE_BACK, PANEL_PAGE_NEXT}), (std::vector<bool>{false, false}));
  EXPECT_EQ(g_netStationPage, 0);
  EXPECT_STREQ(net_PanelText(0), "ST10");
  EXPECT_STREQ(g_netObservedStation, "");  // it was observed
}

TEST_F(TeacherPanel, TextAndRequestModesSuspendTheOtherButtonsUntilLeft) {
  startTeacherWithStudents();
  click(0);
  const std::initializer_list<u32> modes = {PANEL_KEYBOARD_BACK, PANEL_TEXT_TO_ALL, PANEL_DEMONSTRATION, PANEL_NORMAL,
                                            PANEL_CONTROL,       PANEL_TEXT_MODE,   PANEL_SEND_FILES,    PANEL_REQUEST_MODE,
                                            PANEL_TAKE_OVER};
  const std::vector<bool> normal{false, false, true, true, true, true, true, true, true};
  ASSERT_EQ(enabled(modes), normal);
  click(PANEL_TEXT_MODE);
  EXPECT_EQ(enabled(modes), (std::vector<bool>{false, true, false, false, false, true, false, false, false}));
  EXPECT_TRUE(net_PanelHeld(PANEL_TEXT_MODE));
  click(PANEL_TEXT_MODE);
  EXPECT_EQ(enabled(modes), normal);
  click(PANEL_REQUEST_MODE);
  EXPECT_EQ(enabled(modes), (std::vector<bool>{false, false, false, false, false, false, false, true, false}));
  click(PANEL_REQUEST_MODE);
  EXPECT_EQ(enabled(modes), normal);

  // A station button in text mode addresses that station; sending leaves
  // text mode.
  click(PANEL_TEXT_MODE);
  plat::SetTextBoxHook([](plat::TextBoxSpec& box) {
    box.text = "Hi";
    return plat::IDOK;
  });
  click(1);
  EXPECT_EQ(peer("ST3").received().size(), 3u);
  EXPECT_STREQ(g_netObservedStation, "ST2");
  EXPECT_EQ(g_netTextMode, 0);
  EXPECT_EQ(enabled(modes), normal);
}

plat::LRESULT PanelProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) {
  return net_TeacherPanelWndProc(h, m, w, l);
}

// The panel window: its buttons show the panel's state, the latching ones
// pressed while their mode is on; a click on the mode already on sends
// nothing.
TEST_F(TeacherPanel, ThePanelWindowShowsAndTakesTheClicks) {
  startTeacherWithStudents();
  plat::WNDCLASS cls;
  cls.wndProc = PanelProc;
  cls.className = "PanelTest";
  static_cast<void>(plat::RegisterClass(cls));
  g_hwndPanel = plat::CreateWindow("PanelTest", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 600, 240, nullptr, nullptr);
  ASSERT_TRUE(g_hwndPanel);
  auto button = [](u32 id) { return plat::GetDlgItem(g_hwndPanel, id); };
  char text[32];
  plat::GetWindowText(button(1), text, sizeof text);
  EXPECT_STREQ(text, "ST3");
  EXPECT_FALSE(plat::IsWindowEnabled(button(3)));
  EXPECT_TRUE(plat::IsButtonHeld(button(PANEL_NORMAL)));
  plat::ClickControl(button(PANEL_NORMAL));
  EXPECT_TRUE(ownReceived().empty());
  plat::ClickControl(button(0));
  EXPECT_EQ(peer("ST2").received(), Messages{Cmd(NET_CMD_MIRROR_ON, U32(1))});
  plat::ClickControl(button(PANEL_DEMONSTRATION));
  EXPECT_TRUE(plat::IsButtonHeld(button(PANEL_DEMONSTRATION)));
  EXPECT_FALSE(plat::IsButtonHeld(button(PANEL_NORMAL)));
  EXPECT_FALSE(ownReceived().empty());
  plat::ClickControl(button(PANEL_DEMONSTRATION));
  EXPECT_TRUE(ownReceived().empty());
  plat::DestroyWindow(g_hwndPanel);
  g_hwndPanel = nullptr;
}

// The student's panel: sending texts once a teacher took it; taking over
// files not while the teacher drives its keys.
TEST_F(TeacherPanel, TheStudentPanelFollowsItsTeacher) {
  LoadStandInTexts();
  start(NET_ROLE_STUDENT, 2);
  g_netRegistered = 1;
  EXPECT_EQ(enabled({PANEL_TEXT_MODE, PANEL_TAKE_OVER}), (std::vector<bool>{false, true}));
  const std::string own = "Working at the own station", monitored = "Keys are monitored", shown = "Teacher's screen";
  const struct {
    Bytes command;
    bool sendText, takeOver;
    const std::string& status;
  } steps[] = {
      {Cmd(NET_CMD_ACCEPT, Text("ST1")), true, true, own},
      {Cmd(NET_CMD_KEY_MONITOR), true, false, monitored},
      {Cmd(NET_CMD_ALL_OFF), true, true, monitored},
      {Cmd(NET_CMD_REMOTE_DISPLAY), true, false, shown},
      {Cmd(NET_CMD_ALL_OFF), true, true, shown},
      {Cmd(NET_CMD_LOCAL_WORK), true, true, own},
      {Cmd(NET_CMD_TEACHER_GONE), false, true, own},
  };
  for (const auto& s : steps) {
    peer("ST1").send("ST2", s.command);
    net_Poll();
    EXPECT_EQ(enabled({PANEL_TEXT_MODE, PANEL_TAKE_OVER}), (std::vector<bool>{s.sendText, s.takeOver}))
        << int(u8(s.command[1]));
    EXPECT_EQ(net_PanelText(PANEL_STATUS), s.status) << int(u8(s.command[1]));
  }
  app_UnloadLibraries();
}

}  // namespace
}  // namespace classroom_test
