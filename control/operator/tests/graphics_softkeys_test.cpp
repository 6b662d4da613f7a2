// The graphics soft key (function 11): what each sub-code posts to the
// channel and does to the plot, the start that waits for the channel's
// answer (and ends on a refusal or a time-out), the PLC monitor's wait and
// the 3D view functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/link/dispatcher.h"
#include "control/nc/block_executor.h"
#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/graphics_softkeys.h"
#include "control/operator/tests/input_fixture.h"
#include "control/screen/line_graphics.h"
#include "control/shell/nc_step.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "platform/gui/gui.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

namespace {

using Payloads = std::vector<std::vector<u8>>;

constexpr u8 kMenu = 9;
constexpr u8 kStatusBit = 192;  // the channel's answer: its status word changed

class GraphicsKeys : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    gfx_ResetForTest();
    sk_ResetGraphicsForTest();
    g_refusedCommand = 0;
    std::memset(g_fixedScreenHeader, 0, sizeof g_fixedScreenHeader);
    g_fixedScreenHeader[FSH_SETTING_OPTIONS] = 0x70;
    g_fixedScreenHeader[FSH_VIEW_OPTIONS] = 0x01;
    g_edProgramBuffer.name[0] = 0;
    Range(-500000, 500000, -1000000, 0);  // X -50..50 mm, Z -100..0 mm
    Ch().md.SetL(kmsd::L_travelLimitA + 0, -10000);
    Ch().md.SetL(kmsd::L_travelLimitB + 0, 2990000);
    Ch().md.SetL(kmsd::L_travelLimitA + 2, -4000000);
    Ch().md.SetL(kmsd::L_travelLimitB + 2, 10000);
  }
  void TearDown() override {
    gfx_ResetForTest();
    g_edProgramBuffer.name[0] = 0;
  }
  // The plot range of X and Z in the setting block.
  static void Range(i32 xMin, i32 xMax, i32 zMin, i32 zMax) {
    for (auto [offset, v] : {std::pair{16, xMin}, {20, xMax}, {32, zMin}, {36, zMax}})
      plat::PutI32(g_aset->bytes + offset, v);
  }
  // Payloads of the simulation commands posted since the last call.
  static Payloads Posted() {
    Payloads out;
    u8 e[160];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;)
      if (plat::GetU16(e + 1) == CMD_SIMULATION) out.emplace_back(e + 3, e + n);
    return out;
  }
  static void Answer(bool simulating) {
    if (simulating) Ch().statusFlags |= 0x1000;
    nc_SetUpdateBit(Ch(), kStatusBit);
  }
};

TEST_F(GraphicsKeys, SubCodesPostTheirSimulationCommands) {
  struct Case {
    const char* what;
    u8 sub, state;
    Payloads posted;
    u8 result;
  } cases[] = {
      {"stop", 0, 0x02, {{0}}, kMenu},
      {"NC start in reset state, scaled", 2, 0x02, {{4}}, kMenu},
      {"NC start while running, without scaling", 2, 0x01, {{4}}, kMenu},
      {"NC stop", 3, 0x01, {{5}}, kMenu},
      {"reset", 4, 0x01, {{9}}, kMenu},
      {"single block", 5, 0x02, {{6, 'B'}}, kMenu},
      {"skip blocks", 6, 0x02, {{7}}, kMenu},
      {"option B", 7, 0x02, {{8}}, kMenu},
      {"restart in reset state", 11, 0x02, {{3}}, kMenu},
      {"no restart while running", 11, 0x01, {}, 0},
      {"reset 12", 12, 0x01, {{9}}, kMenu},
      {"sub-codes 16-19 do nothing", 17, 0x02, {}, kMenu},
      {"simulation with the view's mode", 20, 0x02, {{1, 0x01}}, kMenu},
      {"stop and close the view", 21, 0x02, {{0}}, kMenu},
      {"stop only outside reset state", 23, 0x02, {}, kMenu},
      {"stop while running", 23, 0x01, {{5}}, kMenu},
      {"reset with messages", 24, 0x01, {{9}}, kMenu},
      {"line back", 26, 0x02, {{10}}, kMenu},
      {"line on", 27, 0x02, {{11}}, kMenu},
      {"MDI start", 28, 0x02, {{12}}, kMenu},
      {"MDI start of the 3D view while running", 29, 0x01, {{12}}, kMenu},
      {"no 3D view restart while running", 30, 0x01, {}, 0},
      {"no program edited, nothing to select", 34, 0x02, {}, kMenu},
      {"beyond 34 nothing", 35, 0x01, {}, kMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ch().stateBits = c.state;
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, c.sub, kMenu), c.result);
    EXPECT_EQ(Posted(), c.posted);
    EXPECT_EQ(g_pendingSoftkey, 0);
  }
}

TEST_F(GraphicsKeys, PlotSwitchedOnAndOffWithTheSimulation) {
  Ch().stateBits = 0x02;
  g_controlFlags = 0x10;  // the start does not wait in this family
  EXPECT_EQ(sk_Execute(SK_GRAPHICS, 1, kMenu), kMenu);
  EXPECT_EQ(Posted(), (Payloads{{1, 0x70}}));
  EXPECT_TRUE(gfx_PlotOn());
  EXPECT_TRUE(gfx_RingAllocated());
  EXPECT_EQ(sk_Execute(SK_GRAPHICS, 0, kMenu), kMenu);
  EXPECT_FALSE(gfx_PlotOn());
  EXPECT_FALSE(gfx_RingAllocated());
}

// Scaling needs a range: in reset state a start without one posts nothing.
// The plot draws its empty window into a hidden one.
TEST_F(GraphicsKeys, StartInResetStateNeedsAPlotRange) {
  static char name[] = "operator_tests";
  static char* argv[] = {name, nullptr};
  plat::InitGui(1, argv);
  plat::WNDCLASS cls;
  cls.wndProc = [](plat::HWND h, u32 msg, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, msg, w, l); };
  cls.className = "GraphicsKeysWindow";
  (void)plat::RegisterClass(cls);  // false when an earlier run registered it
  const plat::HWND window = plat::CreateWindow(cls.className, "", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
  g_hdc = plat::GetDC(window);
  u8 element[21] = {10, 0, 20, 0, 44, 1, 200, 0};  // 300 x 200 at (10, 20), set up only
  element[20] = 1;
  gfx_RunElement(element);
  Range(0, 4000, 0, 4000);  // 0.8 mm across both axes
  for (u8 sub : {2, 11, 15}) {
    Ch().stateBits = 0x02;
    alm_ResetForTest();
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, sub, kMenu), kMenu) << int(sub);
    const bool travel = sub == 15;  // the range became the axes' travel
    EXPECT_EQ(Posted(), travel ? Payloads{{4}} : Payloads{}) << int(sub);
    EXPECT_EQ((g_opMessages[30 / 8] >> (30 % 8)) & 1, travel ? 0 : 1) << int(sub);
  }
  // The travel of the plotted axes, both ways from 0.
  EXPECT_EQ(plat::GetI32(g_aset->bytes + 16 + 8 * gfx_PlotIndex(false)), -3000000);
  EXPECT_EQ(plat::GetI32(g_aset->bytes + 20 + 8 * gfx_PlotIndex(false)), 3000000);
  EXPECT_EQ(g_saveRequest, 1);
  plat::ReleaseDC(window, g_hdc);
  plat::DestroyWindow(window);
  g_hdc = nullptr;
}

// The line shown: the editor's cursor line in operating mode 1, else the
// program reader's line; only families 0x02 and 0x10 give one.
TEST_F(GraphicsKeys, EditedProgramSelectedAtTheLineShown) {
  std::strcpy(g_edProgramBuffer.name, "O77");
  LineNode cursor{};
  cursor.fileOffset = 120;
  ProgramLine readerLine{};
  readerLine.fileOffset = 340;
  g_edProgramBuffer.cursor = &cursor;
  Ch().reader.currentLine = &readerLine;
  const struct {
    u8 family, mode;
    u8 position;
  } cases[] = {{0x00, 1, 0}, {0x00, 0, 0}, {0x02, 1, 120}, {0x02, 0, 84}, {0x10, 1, 120}, {0x10, 4, 84}};
  for (const auto& c : cases) {
    g_controlFlags = c.family;
    g_uiState[18] = c.mode;
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 34, kMenu), kMenu);
    const u16 position = c.position == 84 ? 340 : c.position;
    EXPECT_EQ(Posted(), (Payloads{{2, u8(position), u8(position >> 8), 0, 0, 'O', '7', '7'}}))
        << int(c.family) << " mode " << int(c.mode);
  }
  g_edProgramBuffer.cursor = nullptr;
  Ch().reader.currentLine = nullptr;
}

TEST_F(GraphicsKeys, PlaneKeysChooseThePlottedAxesAndRedrawTheChoice) {
  const struct {
    u8 sub, horizontal, vertical;
  } cases[] = {{9, 0, 2}, {10, 1, 2}, {8, 0, 1}};  // started in G17: G18 shows X across, Z up
  for (const auto& c : cases) {
    g_screenUpdate = 0;
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, c.sub, kMenu), kMenu);
    EXPECT_EQ(gfx_PlotIndex(false), c.horizontal) << int(c.sub);
    EXPECT_EQ(gfx_PlotIndex(true), c.vertical) << int(c.sub);
    EXPECT_TRUE(g_screenUpdate & SCRUPD_SELECTOR) << int(c.sub);
  }
}

TEST_F(GraphicsKeys, ResetClearsTheOperatorMessagesAndTheHolderOfMode2) {
  for (u8 mode : {2, 3}) {
    g_uiState[18] = mode;
    g_selectedHolder = 3;
    alm_SetMessage(5);
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 24, kMenu), kMenu);
    EXPECT_EQ(Posted(), (Payloads{{9}}));
    EXPECT_EQ(g_opMessages[0], 0);
    EXPECT_EQ(g_opMessagePending, 0);
    EXPECT_TRUE(g_screenUpdate & SCRUPD_MESSAGES);
    EXPECT_EQ(g_selectedHolder, mode == 2 ? 255 : 3) << int(mode);
  }
  g_selectedHolder = 0;
}

TEST_F(GraphicsKeys, StartWaitsForTheChannelsAnswer) {
  plat::FakeClock clock;
  clock.install();
  struct Case {
    const char* what;
    void (*answer)(plat::FakeClock&);
    u8 result;
    bool stillPending;  // after the first call that follows the answer
  } cases[] = {
      {"simulation runs", [](plat::FakeClock&) { Answer(true); }, kMenu, false},
      {"refused by the channel (not in reset state)", [](plat::FakeClock&) { Answer(false); }, 0, false},
      {"refused by the link", [](plat::FakeClock&) { g_refusedCommand = CMD_SIMULATION; }, 0, false},
      {"another command refused", [](plat::FakeClock&) { g_refusedCommand = 553; }, 0, true},
      {"no answer yet", [](plat::FakeClock& c) { c.advance(2999); }, 0, true},
      {"no answer within three seconds", [](plat::FakeClock& c) { c.advance(3000); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ch().statusFlags = 0;
    g_refusedCommand = 0;
    nc_SetUpdateBit(Ch(), kStatusBit);  // left over: not this start's answer
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 1, kMenu), 0);
    EXPECT_EQ(g_pendingSoftkey, SK_GRAPHICS);
    // Other keys wait and change nothing, the start's own key too; the line
    // graphics sets its window up meanwhile.
    EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 16, 40), 0);
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 1, kMenu), 0);
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 33, 0), 0);
    EXPECT_EQ(g_pendingSoftkey, SK_GRAPHICS);
    EXPECT_EQ(Posted(), (Payloads{{1, 0x70}}));
    // The keys of the simulation run meanwhile.
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 2, 0), 0);
    EXPECT_EQ(Posted(), (Payloads{{4}}));
    EXPECT_TRUE(gfx_PlotOn());
    c.answer(clock);
    EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 16, 40), 0) << "a diverted call leaves the answer to the key";
    EXPECT_EQ(g_pendingSoftkey, SK_GRAPHICS);
    EXPECT_EQ(sk_Execute(SK_GRAPHICS, 1, kMenu), c.result);
    EXPECT_EQ(g_pendingSoftkey, c.stillPending ? SK_GRAPHICS : 0);
    EXPECT_EQ(nc_TestUpdateBit(Ch(), kStatusBit), false);
    EXPECT_TRUE(Posted().empty()) << "the start posted once";
    g_pendingSoftkey = 0;
  }
}

TEST_F(GraphicsKeys, StartThatCannotBeQueuedDoesNotWait) {
  u8 filler[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  while (util_RingPut(g_cmdQueue, filler, sizeof filler)) {
  }
  EXPECT_EQ(sk_Execute(SK_GRAPHICS, 1, kMenu), 0);
  EXPECT_EQ(g_pendingSoftkey, 0);
}

TEST_F(GraphicsKeys, PlcMonitorWaitEndsOnARefusalOrAfterThreeSeconds) {
  plat::FakeClock clock;
  clock.install();
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "time-out");
    Ch().controlFlags = 0;
    g_refusedCommand = 0;
    EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, kMenu), 0);
    EXPECT_EQ(g_pendingSoftkey, SK_PLC_MONITOR);
    clock.advance(2999);
    EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, kMenu), 0);
    EXPECT_EQ(g_pendingSoftkey, SK_PLC_MONITOR);
    if (refused) g_refusedCommand = 574;
    else clock.advance(1);
    EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, kMenu), 0);
    EXPECT_EQ(g_pendingSoftkey, 0);
  }
}

TEST_F(GraphicsKeys, View3dStopPostsNcStopOnlyWhileAProgramRuns) {
  for (u8 state : {0x02, 0x01}) {
    Ch().stateBits = state;
    EXPECT_EQ(sk_Execute(SK_VIEW3D_SHOW, 0, kMenu), 0);
    EXPECT_EQ(Posted(), state == 0x01 ? Payloads{{5}} : Payloads{});
  }
}

}  // namespace
