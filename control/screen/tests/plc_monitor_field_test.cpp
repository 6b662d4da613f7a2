// The PLC monitor's page list (ten rows of operand name and value) drawn by
// the real field renderer while the link talks to a PLC on the bus. The test
// is that PLC: it reads the value requests the link sends and answers them
// with module frames, as a module on the bus would.
#include <cstring>
#include <string>
#include <vector>

#include "control/link/plc_monitor.h"
#include "control/link/tests/sent_frames.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "platform/gui/gdi.h"
#include "platform/gui/gui.h"

namespace {

constexpr u8 kNames = 23, kValues = 24;
constexpr u8 kNameWidth = 10, kValueWidth = 18;
constexpr i32 kNameX = 40, kValueX = 200, kFirstY = 146, kRowHeight = 22;

// Ten rows of the list: [202][first 0][last 9][column 2 x][row height]
// [visible rows][flags], the two fields, [254]; then the end.
std::vector<u8> MonitorList() {
  auto w = [](std::vector<u8>& r, i32 v) {
    r.push_back(u8(v));
    r.push_back(u8(v >> 8));
  };
  std::vector<u8> r = {202};
  for (i32 v : {0, 9, 0, kRowHeight}) w(r, v);
  r.insert(r.end(), {10, 0});
  for (auto [op, width, x] : {std::tuple{kNames, kNameWidth, kNameX}, std::tuple{kValues, kValueWidth, kValueX}}) {
    r.insert(r.end(), {op, width, 0x0F});
    w(r, x);
    w(r, kFirstY);
  }
  r.insert(r.end(), {254, 255});
  return r;
}

class MonitorPage : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Every code handled here, from the PC and from the PLC.
    g_linkDown = 0;
    Ch().busy = 0;
    Ch().stateBits = 0x42;
    const u8 sources[] = {255, kPc, kPlc, 255};
    for (u32 i = 0; i < sizeof sources; ++i) SetMdByte(kmsd::B_sourceLists + i, sources[i]);
    for (u16 code = CODE_FIRST; code <= CODE_LAST; ++code) SetMdByte(kmsd::B_codeAccess + 2 * (code - CODE_FIRST), 0xCF);
    link_ResetPlcMonitorForTest();
    scr_ResetDrawingForTest();
    scr_ResetFieldListForTest();
    scr_ResetMaskForTest();
    scr_ResetPageRefreshForTest();
    key_ResetInputForTest();
    sk_ResetMenuEngineForTest();
    sk_ResetDispatcherForTest();
    window_ = plat::CreateWindow("ScreenTest", "", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
    g_hdc = plat::GetDC(window_);
    g_windowWidth = g_clientWidth = 640;
    g_windowHeight = g_clientHeight = 480;
    g_keyState = 0;
    g_controlFlags = 0;
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    g_keyState = 0;
    scr_ResetMaskForTest();
    key_ResetInputForTest();
    sk_ResetDispatcherForTest();
    plat::ReleaseDC(window_, g_hdc);
    plat::DestroyWindow(window_);
    scr_ResetDrawingForTest();
    scr_ResetFieldListForTest();
    LinkTest::TearDown();
  }

  // One pass of the page's list: the texts drawn, by row and field.
  struct Drawn {
    std::string text;
    i32 row;
    bool name;
  };
  std::vector<Drawn> Pass(bool full) {
    calls_.clear();
    scr_ResetFieldListForTest();
    const std::vector<u8> list = MonitorList();
    EXPECT_EQ(scr_RunFieldList(list.data(), u32(list.size()), full ? 1 : 0), 0);
    std::vector<Drawn> out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back({c.text, (c.args[1] - kFirstY) / kRowHeight, c.args[0] == kNameX});
    return out;
  }
  // Only the texts of one kind, "row:text".
  std::vector<std::string> Texts(bool full, bool names) {
    std::vector<std::string> out;
    for (const Drawn& d : Pass(full))
      if (d.name == names) out.push_back(std::to_string(d.row) + ":" + d.text);
    return out;
  }
  // The operator types `text` and presses a key (Enter or Del) on the page.
  void Key(const char* text, u16 key = KEY_ENTER) {
    std::strcpy(g_inputLine, text);
    g_keyState = key_Dispatch(key == KEY_ENTER ? 0x1C0D : u16((0x53 << 8)));
    Pass(false);
    g_keyState = 0;
  }
  // The control cycle's link part: posted commands, then received frames.
  static void Cycle() { link_RunReceiveCycle(); }
  // The PLC answers on the bus.
  static void PlcSends(u16 code, Bytes data) {
    ASSERT_GT(link_PostEmulatedFrame(ModuleFrame(kPlc, code, data).data()), 0);
    Cycle();
  }
  // The value requests the link sent to the PLC since the last look.
  static std::vector<Bytes> Requests() {
    std::vector<Bytes> out;
    for (const Bytes& f : SentFrames())
      if (f[frame::kDest] == kPlc && f[frame::kLetter] == 'D' && f[frame::kLetter + 1] == 'L') out.push_back(f);
    return out;
  }
  static std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

  plat::HWND window_ = nullptr;
  std::vector<TracedCall> calls_;
};

TEST_F(MonitorPage, ValuesOfAPlcOnTheBusChangeOnScreen) {
  g_amsd->setEmulationMask(~(1u << kPlc));
  PlcSends(573, {8, 8, 32, 0});
  // The soft key starts the monitor and waits for the channel's answer.
  EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, 77), 0);
  EXPECT_EQ(g_pendingSoftkey, SK_PLC_MONITOR);
  Cycle();
  EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, 77), 77);
  EXPECT_EQ(g_pendingSoftkey, 0);
  Pass(true);

  Key("eb 3 h");
  Cycle();
  EXPECT_EQ(Texts(false, true), std::vector<std::string>{"0:" + Pad("EB   3", kNameWidth)});
  const Bytes request = {8, kPlc, kPc, 'D', 'L', 0, 'R', 11};
  EXPECT_EQ(Requests(), std::vector<Bytes>{request}) << "input byte 3 is image byte 11";

  // Each answer is shown and asks for the next value at once.
  for (u8 value : {0x5A, 0xA5, 0x00}) {
    PlcSends(530, {0, value});
    char text[8];
    std::snprintf(text, sizeof text, "%02XH", value);
    EXPECT_EQ(Texts(false, false), std::vector<std::string>{"0:" + Pad(text, kValueWidth)});
    EXPECT_EQ(Requests(), std::vector<Bytes>{request});
  }
  PlcSends(530, {0, 0x00});
  EXPECT_TRUE(Texts(false, false).empty()) << "the same value is not drawn again";

  // A second row, a timer: its own requests and value.
  Requests();
  g_listCurrentRow = 1;
  Key("T 5");
  Cycle();
  EXPECT_EQ(Requests(), (std::vector<Bytes>{{8, kPlc, kPc, 'D', 'L', 1, 'T', 5}}));
  PlcSends(530, {1, 0xB0, 0x04, 0, 0});  // 1200 x 5 ms
  EXPECT_EQ(Texts(false, false), std::vector<std::string>{"1:" + Pad("006.0 sec", kValueWidth)});

  // Stopped, the soft key returns at once and the answers still out are
  // not shown.
  Requests();
  EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 0, 66), 66);
  Cycle();
  PlcSends(530, {0, 0x11});
  EXPECT_TRUE(Texts(false, false).empty());
  EXPECT_TRUE(Requests().empty());
}

TEST_F(MonitorPage, OperandsAreTypedOnTheCursorRowAndBadOnesClearIt) {
  // The emulated PLC tells no operand areas: the monitor does not run, and
  // only the names show.
  EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, 77), 0);
  Cycle();
  EXPECT_EQ(sk_Execute(0, 0, 0), 0) << "stay";
  EXPECT_EQ(g_pendingSoftkey, 0);
  EXPECT_EQ(Pass(true).size(), 20u);
  EXPECT_EQ(g_editWidth, kEditWidthText);
  EXPECT_EQ(g_editFormat, kNameWidth) << "typed text up to the field's width";

  g_listCurrentRow = 2;
  Key("mb,40;d");
  Cycle();
  EXPECT_EQ(Texts(false, true), std::vector<std::string>{"2:" + Pad("MB  40", kNameWidth)});
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(g_inputLine[0], 0);

  // Enter with nothing typed defines the row again with the name it shows.
  Key("");
  Cycle();
  EXPECT_EQ(g_plcMonitor[0].kind[2], 'M');
  EXPECT_EQ(g_plcMonitor[0].state[2], 2) << "redefined while its first value is out";

  struct Case {
    const char* typed;
    const char* why;
  } refused[] = {{"A 129", "past the outputs"}, {"T 64", "past the timers"}, {"X 1", "no such operand"},
                 {"EB 1 Q", "no such format"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    Key("MB 40");
    Cycle();
    Texts(false, true);
    Ch().updateBits[101 / 16] = 0;
    Key(c.typed);
    Cycle();
    EXPECT_EQ(Texts(false, true), std::vector<std::string>{"2:" + std::string(kNameWidth, ' ')});
    EXPECT_EQ(g_plcMonitor[0].state[2], 0);
    EXPECT_TRUE(Ch().updateBits[101 / 16] & (1u << (101 % 16))) << "the page redraws the row";
  }

  // Del empties the cursor row.
  Key("MB 40");
  Cycle();
  Key("", KEY_DEL);
  Cycle();
  EXPECT_EQ(g_plcMonitor[0].kind[2], 0);

  // An operand longer than the field is refused by the input check and
  // nothing reaches the link.
  Key("MB 40");
  Cycle();
  Texts(false, true);
  Key("MB     40 D");
  EXPECT_EQ(g_inputError, 2);
  Cycle();
  EXPECT_TRUE(Texts(false, true).empty());
  EXPECT_EQ(g_plcMonitor[0].kind[2], 'M');
}

}  // namespace
