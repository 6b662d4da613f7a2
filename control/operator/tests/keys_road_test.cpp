// The operator's keys in the real program: the PC function keys move
// through the sample's menus, and the keypad jogs the axes in jog mode.
#include <array>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/screen_mask.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

constexpr u32 kSettleMs = 300;

// ---- Menus ------------------------------------------------------------------------

// The sample's soft-key bar: slot x of keys 1-7 and the rows of the two lines.
constexpr i32 kSlotX[7] = {66, 138, 210, 282, 354, 426, 498};
constexpr i32 kLabelY1 = 459, kLabelY2 = 476;
constexpr Pos kTitle{14, 88}, kFixedTitle{8, 28};

// Label lines 1 and 2 of keys 1-7, by soft-key text number (= menu id).
using Bar = std::array<std::array<const char*, 2>, 7>;
const Bar kBars[6] = {
    {},
    {{{"PROGRAM", ""}, {"ALARMS", ""}, {"OFFSETS", "TOOLS"}, {"GRAPHICS", ""}, {"SETTINGS", ""}, {"SYSTEM", ""}, {"PLC", "MONITOR"}}},
    {{{"SELECT", "PROGRAM"}, {"EDIT", ""}, {"OPEN/NEW", "PROGRAM"}, {"MDI", ""}, {"LIST", "PROGRAMS"}, {"", ""}, {"", ""}}},
    {{{"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}},  // alarms go with the reset key
    {{{"ZERO", "OFFSETS"}, {"TOOL", "TABLE"}, {"SOFTWARE", "LIMITS"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}},
    {{{"START", "SIMUL."}, {"ZOOM", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}},
};
// The title of each page; the machine and graphics pages have none.
const char* const kPageTitle[6] = {nullptr, nullptr, "PROGRAM", "ALARMS AND MESSAGES", "ZERO OFFSETS", nullptr};

// The sub-menus' leave action is made observable: toggle 9 of the menu
// switch stores the id of the menu that is current when it runs, and a
// second run would clear it again.
constexpr u8 kLeaveToggle = 9;
u8& LeaveMark() { return g_menuToggles[1 + kLeaveToggle - 8]; }
void MarkLeaveActions() {
  for (u32 i = 0; i < g_menuCount; ++i) {
    u8* menu = g_menuTable + i * kMenuRecordSize;
    u8* leave = menu + MENU_SLOTS + 3 * SLOT_RECALL;
    if (leave[0] == SK_SWITCH_MENU) leave[1] = kLeaveToggle;
  }
}

struct MenuStep {
  const char* what;
  u8 vk, scan;   // vk 0: no key
  u8 menu;       // current menu afterwards
  u8 page;       // page loaded afterwards
  bool redrawn;  // page, fixed part and bar drawn anew
  u8 left;       // the menu whose leave action ran, 0 none
};
constexpr u8 kF(u8 n) { return u8(VK_F1 + n - 1); }
const MenuStep kMenuSteps[] = {
    {"start-up", 0, 0, 1, 1, true, 0},
    {"F4: soft key 2", kF(4), 0x3E, 3, 3, true, 0},
    {"F1: area key", kF(1), 0x3B, 1, 1, true, 3},
    {"F1 again: back", kF(1), 0x3B, 3, 3, true, 0},
    {"F2: recall", kF(2), 0x3C, 1, 1, true, 3},
    {"F11: etcetera", VK_F11, 0x57, 5, 5, true, 0},
    {"F11: etcetera back", VK_F11, 0x57, 1, 1, true, 5},
    {"F5: soft key 3", kF(5), 0x3F, 4, 4, true, 0},
    {"F9: empty soft key", kF(9), 0x43, 4, 4, false, 0},
    {"F2: recall", kF(2), 0x3C, 1, 1, true, 4},
    {"F3: soft key 1", kF(3), 0x3D, 2, 2, true, 0},
    {"F1: area key", kF(1), 0x3B, 1, 1, true, 2},
};
constexpr u32 kMenuStepCount = sizeof kMenuSteps / sizeof kMenuSteps[0];

struct MenuSeen {
  u8 menu = 0, page = 0, left = 0;
  std::string title, fixedTitle;
  std::vector<std::string> bar;  // line 1 and 2 of keys 1-7, "<none>" when not drawn
};

struct MenuRun : Session {
  std::vector<MenuSeen> seen;
};

// Labels are centred by leading blanks and drawn padded to the label width.
std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

MenuSeen Look(MenuRun& r) {
  r.Collect();
  MenuSeen s;
  s.menu = sk_MenuRecord(g_curMenuIndex)[MENU_ID];
  s.page = g_loadedPage;
  s.left = LeaveMark();
  s.title = Last(r.texts, kTitle);
  s.fixedTitle = Last(r.texts, kFixedTitle);
  for (i32 x : kSlotX) {
    s.bar.push_back(Trimmed(Last(r.texts, {x, kLabelY1})));
    s.bar.push_back(Trimmed(Last(r.texts, {x, kLabelY2})));
  }
  r.texts.clear();
  return s;
}

void MenuScript(MenuRun& r) {
  if (r.step == 0) {
    scr_TraceCallsForTest(&r.calls);
    if (!r.BusUp()) return;
  } else if (r.Waited() < kSettleMs) {
    return;
  }
  r.seen.push_back(Look(r));
  if (r.step == 0) MarkLeaveActions();
  LeaveMark() = 0;
  if (u32(r.step) + 1 == kMenuStepCount) return r.Finish("");
  const MenuStep& next = kMenuSteps[r.step + 1];
  Press(next.vk, next.scan);
  r.Next();
}

using KeysRoad = ProgramRun;

TEST_F(KeysRoad, FunctionKeysMoveThroughTheSampleMenus) {
  MenuRun run;
  run.script = [&run] { MenuScript(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << boxes;
  ASSERT_EQ(run.seen.size(), kMenuStepCount);
  for (u32 i = 0; i < kMenuStepCount; ++i) {
    const MenuStep& want = kMenuSteps[i];
    const MenuSeen& seen = run.seen[i];
    SCOPED_TRACE(want.what);
    EXPECT_EQ(seen.menu, want.menu);
    EXPECT_EQ(seen.page, want.page);
    EXPECT_EQ(seen.left, want.left);
    if (!want.redrawn) {
      EXPECT_EQ(seen.fixedTitle, "<none>");
      EXPECT_EQ(seen.bar, std::vector<std::string>(14, "<none>"));
      continue;
    }
    EXPECT_EQ(seen.fixedTitle, "KAMEX MILL");
    EXPECT_EQ(seen.title, kPageTitle[want.page] ? kPageTitle[want.page] : "<none>");
    std::vector<std::string> bar;
    for (const auto& key : kBars[want.menu]) bar.insert(bar.end(), key.begin(), key.end());
    EXPECT_EQ(seen.bar, bar);
  }
  EXPECT_EQ(boxes, "");
}

// ---- Jog --------------------------------------------------------------------------

// The keypad's navigation keys (not extended) jog while they are held; each
// pair comes back to where it started, inside the sample's travel limits.
struct JogKey {
  const char* what;
  u8 vk, scan;
  u32 axis;
  bool plus;
};
const JogKey kJogKeys[] = {
    {"keypad 6: X+", VK_RIGHT, 0x4D, 0, true}, {"keypad 4: X-", VK_LEFT, 0x4B, 0, false},
    {"keypad 8: Y+", VK_UP, 0x48, 1, true},    {"keypad 2: Y-", VK_DOWN, 0x50, 1, false},
    {"keypad 3: Z-", VK_NEXT, 0x51, 2, false}, {"keypad 9: Z+", VK_PRIOR, 0x49, 2, true},
};
constexpr u32 kJogKeyCount = sizeof kJogKeys / sizeof kJogKeys[0];

struct JogSeen {
  std::array<i32, 3> held{};   // change of X, Y, Z while the key was held
  u8 movingPlus = 0, movingMinus = 0;  // axes moving while held
  u8 movingAfter = 0xFF;               // axes moving after the release
  std::array<i32, 3> after{};          // change of X, Y, Z after the release settled
  bool alarm = true;
};

struct JogRun : Session {
  bool movedOutsideJogMode = false;
  u32 key = 0;
  std::array<i32, 3> start{}, released{};
  std::vector<JogSeen> seen;
};

std::array<i32, 3> Positions() { return {Ch().machinePosition[0], Ch().machinePosition[1], Ch().machinePosition[2]}; }
std::array<i32, 3> Minus(std::array<i32, 3> a, std::array<i32, 3> b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void JogScript(JogRun& r) {
  ChannelRecord& ch = Ch();
  const JogKey& key = kJogKeys[r.key];
  switch (r.step) {
    case 0:  // reference run
      if (!r.BusUp()) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced, not in jog mode: the key does not jog
      if (!(ch.stateBits & chbits::STATE_REFERENCED) || ch.busy) return;
      r.start = Positions();
      KeyDown(VK_RIGHT, 0x4D);
      return r.Next();
    case 2:
      if (r.Waited() < kSettleMs) return;
      r.movedOutsideJogMode = (ch.movingPlusAxes | ch.movingMinusAxes) != 0 || Positions() != r.start;
      KeyUp(VK_RIGHT, 0x4D);
      PressCtrl('J', 0x24);
      return r.Next();
    case 3:  // jog mode: hold the key
      if (g_uiState[18] != 5 || r.Waited() < kSettleMs) return;
      r.start = Positions();
      KeyDown(key.vk, key.scan);
      return r.Next();
    case 4:  // held: release it
      if (r.Waited() < kSettleMs) return;
      r.seen.emplace_back();
      r.seen.back().held = Minus(Positions(), r.start);
      r.seen.back().movingPlus = ch.movingPlusAxes;
      r.seen.back().movingMinus = ch.movingMinusAxes;
      KeyUp(key.vk, key.scan);
      return r.Next();
    case 5:  // released: the axis stops
      if (r.Waited() < kSettleMs) return;
      r.seen.back().movingAfter = ch.movingPlusAxes | ch.movingMinusAxes;
      r.released = Positions();
      return r.Next();
    case 6:  // and stays
      if (r.Waited() < kSettleMs) return;
      r.seen.back().after = Minus(Positions(), r.released);
      r.seen.back().alarm = ch.controlFlags & chbits::CONTROL_ALARM;
      if (++r.key == kJogKeyCount) return r.Finish("");
      r.step = 3;
      r.stepSince = r.now;
      return;
    default:
      return;
  }
}

TEST_F(KeysRoad, KeypadJogsAnAxisWhileHeldInJogMode) {
  JogRun run;
  run.script = [&run] { JogScript(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << boxes;
  EXPECT_FALSE(run.movedOutsideJogMode);
  ASSERT_EQ(run.seen.size(), kJogKeyCount);
  for (u32 i = 0; i < kJogKeyCount; ++i) {
    const JogKey& key = kJogKeys[i];
    const JogSeen& seen = run.seen[i];
    SCOPED_TRACE(key.what);
    const u8 bit = u8(1u << key.axis);
    EXPECT_EQ(seen.movingPlus, key.plus ? bit : 0);
    EXPECT_EQ(seen.movingMinus, key.plus ? 0 : bit);
    for (u32 a = 0; a < 3; ++a) {
      if (a == key.axis) continue;
      EXPECT_EQ(seen.held[a], 0) << "axis " << a;
    }
    EXPECT_GT(key.plus ? seen.held[key.axis] : -seen.held[key.axis], 0);
    EXPECT_EQ(seen.movingAfter, 0);
    EXPECT_EQ(seen.after, (std::array<i32, 3>{}));
    EXPECT_FALSE(seen.alarm);
  }
  EXPECT_EQ(boxes, "");
}

}  // namespace
