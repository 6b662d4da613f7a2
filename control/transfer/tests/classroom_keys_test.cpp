// Keys between classroom stations: who runs a received key, who echoes it,
// and what the key history keeps and shows.
#include "control/transfer/classroom_keys.h"

#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/transfer/tests/classroom_fixture.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"  // after the control headers: Qt defines "slots"

namespace classroom_test {
namespace {

constexpr u16 kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00, kLetterA = 0x1E61, kEnter = 0x1C0D;

// Soft keys of the current menu: F3 "TOOL"/"DATA", F4 unlabelled, F5 a
// label of ten characters.
class ClassroomKeys : public ClassroomFixture {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    util_RingResetAll();
    key_ResetForTest();
    sk_ResetMenuEngineForTest();
    g_inputLine[0] = 0;
    softkeys.assign(kSoftkeyTableSize, 0);
    label(0, "TOOL", "DATA");
    label(2, "ABCDEFGHIJ", "2ND");
    g_softkeyTexts = softkeys.data();
    g_softkeyTextNo = 0;
  }
  void TearDown() override {
    g_softkeyTexts = nullptr;
    ClassroomFixture::TearDown();
  }
  void label(u32 key, const char* l1, const char* l2) {
    std::strcpy(&softkeys[2 * key * kLabelLineSize], l1);
    std::strcpy(&softkeys[(2 * key + 1) * kLabelLineSize], l2);
  }
  // The key messages among what a station received.
  static Messages keys(const Messages& all) {
    Messages out;
    for (const Bytes& m : all)
      if (m[0] == char(NET_MSG_KEY)) out.push_back(m);
    return out;
  }
  struct Shown {
    i16 event;
    std::string line1, line2;
    bool operator==(const Shown&) const = default;
  };
  static std::vector<Shown> newest(u32 count) {
    std::vector<Shown> out;
    for (u32 i = 0; i < count; ++i) {
      const NetKeyHistoryEntry e = net_KeyHistoryEntry(i);
      out.push_back({e.event, e.line1, e.line2});
    }
    return out;
  }

  std::vector<char> softkeys;
};

TEST_F(ClassroomKeys, TheHistoryKeepsTheNewestKeysWithTheirLabelsCut) {
  start(NET_ROLE_STUDENT, 2);
  history(3);
  net_AddKeyToHistory(kF3, "TOOL", "DATA");
  net_AddKeyToHistory(0x1F73, "NO", "ICON");  // a key without an icon is not kept
  net_AddKeyToHistory(kF5, "ABCDEFGHIJ", "2ND");
  EXPECT_EQ(newest(3), (std::vector<Shown>{{i16(kF5), "ABCDEFGH", "2ND"}, {i16(kF3), "TOOL", "DATA"}, {-1, "", ""}}));
  net_AddKeyToHistory(kEnter, "", "");
  net_AddKeyToHistory(kEnter, "", "");  // the oldest falls out
  EXPECT_EQ(newest(3), (std::vector<Shown>{{i16(kEnter), "", ""}, {i16(kEnter), "", ""}, {i16(kF5), "ABCDEFGH", "2ND"}}));
  peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
  peer("ST1").send("ST2", Cmd(NET_CMD_CLEAR_KEYS));  // a student working on its own keeps them
  net_Poll();
  EXPECT_EQ(net_KeyHistoryEntry(0).event, i16(kEnter));
  g_netLocalWork = 0;
  peer("ST1").send("ST2", Cmd(NET_CMD_CLEAR_KEYS));
  net_Poll();
  EXPECT_EQ(newest(3), (std::vector<Shown>(3, {-1, "", ""})));
}

TEST_F(ClassroomKeys, TheRowsThatFitLeaveGapsOfAtLeastFive) {
  const struct {
    i32 height, rows, gap;
  } cases[] = {{40, 0, 40}, {50, 1, 5}, {100, 2, 6}, {400, 8, 8}};
  for (const auto& c : cases) {
    const KeyRows k = net_KeyRowsFor(c.height);
    EXPECT_EQ(k.rows, c.rows) << c.height;
    if (c.rows) {
      EXPECT_EQ(k.gap, c.gap) << c.height;
    }
  }
}

// The teacher watches ST2 work: ST2's keys go into the history as they
// came, nothing is run; another station's keys are not taken.
TEST_F(ClassroomKeys, AWatchingTeacherShowsTheWatchedStationsKeys) {
  startTeacherWithStudents();
  net_HandleTeacherCommand(0);
  g_keyState = 0;
  peer("ST2").send("ST1", Key(NET_KEY_MACHINE, kF3, "SEEN", "HERE"));
  peer("ST3").send("ST1", Key(NET_KEY_MACHINE, kEnter));
  net_Poll();
  EXPECT_EQ(newest(2), (std::vector<Shown>{{i16(kF3), "SEEN", "HERE"}, {-1, "", ""}}));
  EXPECT_EQ(g_keyState, 0);
}

// Demonstration with the keyboard at ST3: the teacher runs ST3's keys,
// echoes each labelled one to the class with its own labels and keeps it.
TEST_F(ClassroomKeys, TheTeacherRunsAndEchoesTheKeysOfTheStationHoldingTheKeyboard) {
  startTeacherWithStudents();
  net_HandleTeacherCommand(PANEL_DEMONSTRATION);
  net_HandleTeacherCommand(1);
  net_Poll();  // the teacher's own commands
  ASSERT_EQ(g_netKeyMonitoring, 1);
  ASSERT_EQ(g_netKeyForwarding, 0);
  drainAll();
  peer("ST2").send("ST1", Key(NET_KEY_MACHINE, kEnter));  // not the keyboard's station
  peer("ST3").send("ST1", Key(NET_KEY_MACHINE, kF4, "x", "y"));  // unlabelled here
  peer("ST3").send("ST1", Key(NET_KEY_MACHINE, kF3, "x", "y"));
  peer("ST3").send("ST1", Key(NET_KEY_PC, kLetterA));
  net_Poll();
  const Messages echoes{Key(NET_KEY_ECHO, kF3, "TOOL", "DATA"), Key(NET_KEY_ECHO, kLetterA)};
  EXPECT_EQ(keys(peer("ST4").received()), echoes);
  EXPECT_EQ(newest(3), (std::vector<Shown>{{i16(kLetterA), "", ""}, {i16(kF3), "TOOL", "DATA"}, {-1, "", ""}}));
  EXPECT_EQ(g_keyState, 'a');
  // The echoes come back to the teacher and change nothing.
  net_Poll();
  EXPECT_EQ(net_KeyHistoryEntry(2).event, -1);
}

TEST_F(ClassroomKeys, AMonitoredStudentRunsItsTeachersKeysAndShowsTheEchoes) {
  startAcceptedStudent();
  peer("ST1").send("ST2", Key(NET_KEY_MACHINE, kLetterA));  // not monitored yet: ignored
  net_Poll();
  EXPECT_EQ(g_keyState, 0);
  EXPECT_EQ(net_KeyHistoryEntry(0).event, -1);
  peer("ST1").send("ST2", Cmd(NET_CMD_KEY_MONITOR));
  peer("ST1").send("ST2", Key(NET_KEY_MACHINE, kF3, "AA", "BB"));  // shown with the student's labels
  peer("ST1").send("ST2", Key(NET_KEY_MACHINE, KEY_CASE_ON));
  peer("ST1").send("ST2", Key(NET_KEY_MACHINE, kLetterA));
  net_Poll();
  EXPECT_EQ(g_keyState, 'A');  // caps lock came over too
  EXPECT_EQ(newest(3)[2], (Shown{i16(kF3), "TOOL", "DATA"}));
  g_keyState = 0;
  peer("ST1").send("ST2", Key(NET_KEY_ECHO, kEnter, "ECHO", ""));
  net_Poll();
  EXPECT_EQ(newest(1)[0], (Shown{i16(kEnter), "ECHO", ""}));
  EXPECT_EQ(g_keyState, 0);  // an echo is only shown
}

// The teacher controls ST2: a key taken from its queue goes to the class;
// ST2, monitored by its teacher, runs it and shows it in its history.
TEST_F(ClassroomKeys, TheTeachersKeysReachTheControlledStudent) {
  startTeacherWithStudents();
  plat::WNDCLASS cls;
  cls.wndProc = plat::DefWindowProc;
  cls.className = "FrameTest";
  static_cast<void>(plat::RegisterClass(cls));
  g_hwndFrame = plat::CreateWindow("FrameTest", "", plat::WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
  g_hwndStudent = plat::CreateWindow("FrameTest", "", plat::WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
  net_HandleTeacherCommand(0);
  net_HandleTeacherCommand(PANEL_CONTROL);
  plat::SetFocus(g_hwndStudent);  // the teacher types into the station window
  drainAll();
  const u8 entry[2] = {u8(kF3), u8(kF3 >> 8)};
  ASSERT_EQ(util_RingPut(g_keyQueue, entry, 2), 1);
  key_Pump();
  plat::DestroyWindow(g_hwndStudent);
  plat::DestroyWindow(g_hwndFrame);
  g_hwndStudent = g_hwndFrame = nullptr;
  const Messages sent = keys(peer("ST2").received());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(u8(sent[0][1]), NET_KEY_MACHINE);

  startAcceptedStudent();
  peer("ST1").send("ST2", Cmd(NET_CMD_KEY_MONITOR));
  peer("ST1").send("ST2", sent[0]);
  net_Poll();
  EXPECT_EQ(newest(1)[0], (Shown{i16(kF3), "TOOL", "DATA"}));
}

plat::LRESULT HistoryProc(plat::HWND h, u32 m, plat::WPARAM w, plat::LPARAM l) {
  return net_KeyHistoryWndProc(h, m, w, l);
}

// The history window: the newest key at the top under its separator line,
// which turns white while the view is scrolled.
TEST_F(ClassroomKeys, TheHistoryWindowShowsTheKeysFromItsScrollPosition) {
  start(NET_ROLE_STUDENT, 2);
  plat::WNDCLASS cls;
  cls.wndProc = HistoryProc;
  cls.className = "KeyTest";
  static_cast<void>(plat::RegisterClass(cls));
  g_hwndKeys = plat::CreateWindow("KeyTest", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                  100 + plat::kScrollBarWidth, 300, nullptr, nullptr);
  ASSERT_TRUE(g_hwndKeys);
  EXPECT_EQ(g_netKeyRows, 6);  // gaps of 8
  net_AddKeyToHistory(kF3, "", "");
  const QImage& image = plat::FindWindowRec(g_hwndKeys)->image;
  const i32 x0 = (100 - 80) / 2, gap = 8, separator = gap * 3 / 2 + 40;
  EXPECT_EQ(image.pixel(x0 + 70, gap + 30), qRgb(255, 0, 0));          // the key's icon
  EXPECT_EQ(image.pixel(x0 + 70, 2 * gap + 40 + 30), qRgb(192, 192, 192));  // an empty slot
  EXPECT_EQ(image.pixel(2, separator), qRgb(0, 0, 0));
  net_AddKeyToHistory(kLetterA, "", "");  // a narrow icon in the middle of the slot
  EXPECT_EQ(image.pixel(x0 + 5, gap + 30), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(x0 + 30, gap + 30), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(x0 + 70, 2 * gap + 40 + 30), qRgb(255, 0, 0));  // the soft key one row down
  const struct {
    u16 request, thumb;
    i32 position;
  } scrolls[] = {
      {plat::SB_LINEDOWN, 0, 1}, {plat::SB_LINEDOWN, 0, 2}, {plat::SB_THUMBPOSITION, 25, 25}, {plat::SB_PAGEDOWN, 0, 31},
      {plat::SB_THUMBPOSITION, 49, 49}, {plat::SB_LINEDOWN, 0, 49}, {plat::SB_PAGEUP, 0, 43},
  };
  for (const auto& s : scrolls) {
    plat::SendMessage(g_hwndKeys, plat::WM_VSCROLL, plat::MAKEWPARAM(s.request, s.thumb), 0);
    EXPECT_EQ(g_netKeyScroll, s.position) << s.request;
  }
  EXPECT_EQ(image.pixel(2, separator), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(x0 + 70, gap + 30), qRgb(192, 192, 192));
  plat::DestroyWindow(g_hwndKeys);
  g_hwndKeys = nullptr;
}

}  // namespace
}  // namespace classroom_test
