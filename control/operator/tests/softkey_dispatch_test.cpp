/*
 * Tests sk_Execute, the soft-key dispatcher, against a small menu table that each test installs in
 * SetUp: codes that do nothing, a pending function that takes over later calls, menu toggle chains
 * and bit toggles, display-area switching, and a PLC monitor start that waits on the channel's
 * control flags. SetUp first resets the dispatcher, the menu engine and the input state, then
 * points g_menuTable at the fixture's own table_. TearDown unhooks that table, so no later test
 * keeps a pointer into a destroyed fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_mask.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

namespace {

// Menus 40, 60 and 70 in a small table.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    sk_ResetDispatcherForTest();
    sk_ResetMenuEngineForTest();
    key_ResetInputForTest();
    g_controlFlags = 0;
    std::memset(g_menuToggles, 0, sizeof g_menuToggles);
    std::memset(table_, 0, sizeof table_);
    // Records lie kMenuRecordSize bytes apart, and only their first byte, the menu id, is set: 40,
    // 60 and 70 at indexes 0, 1 and 2, matching the count of 3.
    table_[0] = 40;
    table_[kMenuRecordSize] = 60;
    table_[2 * kMenuRecordSize] = 70;
    g_menuTable = table_;
    g_menuTableSize = sizeof table_;
    g_menuCount = 3;
  }
  void TearDown() override {
    g_menuTable = nullptr;
    g_menuTableSize = 0;
    g_menuCount = 0;
  }
  // Sets the current menu by its id through sk_FindMenuById, as the dispatcher would find it.
  void InMenu(u8 id) { g_curMenuIndex = u8(sk_FindMenuById(id)); }
  u8 table_[3 * kMenuRecordSize];
};

TEST_F(Dispatcher, UndefinedCodesAndCodeZeroStay) {
  for (u8 code : {0, 15, 16, 21, 22, 25, 26, 27, 56, 100, 247}) EXPECT_EQ(sk_Execute(code, 1, 9), 0) << int(code);
  EXPECT_EQ(sk_Execute(SK_OPEN_PROGRAM, 1, 9), 0);  // an empty input line names no program: stays
}

TEST_F(Dispatcher, PendingFunctionTakesOverWithZeroArguments) {
  g_pendingSoftkey = SK_SWITCH_MENU;
  // The pending SK_SWITCH_MENU runs in place of the code passed; because the codes differ it gets
  // zero arguments, and the result is 0.
  EXPECT_EQ(sk_Execute(SK_PROGRAM_CHAIN, 1, 9), 0);  // 251 with (0, 0)
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 15, 9), 9);   // same code: arguments pass
  // A pending menu switch returns g_pendingMenu even for code 0, and then it is no longer pending.
  g_pendingSoftkey = SK_PENDING_MENU;
  g_pendingMenu = 60;
  EXPECT_EQ(sk_Execute(0, 0, 0), 60);
  EXPECT_EQ(g_pendingSoftkey, 0);
}

TEST_F(Dispatcher, ToggleChainRemembersTheFirstMenu) {
  InMenu(40);
  // Argument 8 from menu 40 leads to 60; argument 9 from 60 leads to 70 and leaves toggle byte 1
  // at 0; argument 9 again from 70 returns 40, where the chain began.
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 8, 60), 60);
  InMenu(60);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 9, 70), 70);
  EXPECT_EQ(g_menuToggles[1], 0);
  InMenu(70);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 9, 70), 40);
}

TEST_F(Dispatcher, BitTogglesLeadBackToTheModeMenu) {
  // Argument 0 toggles: the first call goes to 60 and the second returns 255. Argument 255 clears
  // every byte of g_menuToggles and still returns its menu.
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 0, 60), 60);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 0, 60), 255);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 3, 0), 0);
  g_menuToggles[0] = 0xFF;
  g_menuToggles[4] = 7;
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 255, 60), 60);
  for (u8 b : g_menuToggles) EXPECT_EQ(b, 0);
}

TEST_F(Dispatcher, DisplayAreaSwitchesToTheAreaMenu) {
  g_areaMenus[3] = 70;
  // Area 3 goes to g_areaMenus[3] and sets bit 3 of g_modeBits[11]; a nonzero g_listNextPage is
  // returned instead; area 8 returns 0.
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 3, 0), 70);
  EXPECT_EQ(g_displayArea, 3);
  EXPECT_EQ(g_modeBits[11], 1 << 3);
  g_listNextPage = 60;
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 3, 0), 60);
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 8, 0), 0);
  // g_listNextPage is a global, so it is cleared for the tests after this one.
  g_listNextPage = 0;
}

// The PLC monitor key posts the run command with its first argument; a start
// waits for the channel's answer (control flag 0x100) and goes to the key's
// menu only when the monitor runs (0x80).
TEST_F(Dispatcher, PlcMonitorStartWaitsForTheChannelsAnswer) {
  chn_ResetForTests();
  util_RingClear(g_cmdQueue);
  ChannelRecord& ch = *chn_OperatorChannel();
  auto posted = [] {
    std::vector<std::pair<u16, u8>> out;
    u8 e[32];
    // Drains g_cmdQueue. Each entry has its command code as a u16 at offset 1 and its first
    // argument at offset 3; an entry of three bytes or fewer is recorded with 0xFF.
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), n > 3 ? e[3] : u8(0xFF)});
    return out;
  };
  using Posts = std::vector<std::pair<u16, u8>>;
  struct Case {
    const char* what;
    u16 flagsAfterwards;
    u8 result;
  } cases[] = {{"no answer yet", 0x07, 0},
               {"answered, not running", 0x100, 0},
               {"answered, the other flags set, not running", 0x17F, 0},
               {"running", 0x180, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ch.controlFlags = 0;
    EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, 60), 0);
    // The start posts command 574 with argument 1 and returns 0 while the function stays pending.
    EXPECT_EQ(posted(), (Posts{{574, 1}}));
    EXPECT_EQ(g_pendingSoftkey, SK_PLC_MONITOR);
    EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 16, 40), 0) << "another key waits";
    ch.controlFlags = c.flagsAfterwards;
    // The menu cycle calls the pending function with its key's arguments.
    EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 1, 60), c.result);
    // Only control flag 0x100, the channel's answer, ends the wait. The 0x17F case shows the other
    // flags alone do not send the key to its menu.
    EXPECT_EQ(g_pendingSoftkey, (c.flagsAfterwards & 0x100) ? 0 : SK_PLC_MONITOR);
    EXPECT_TRUE(posted().empty()) << "posted once";
    g_pendingSoftkey = 0;
  }
  // Argument 0 posts 574 with 0 and returns the key's menu at once, leaving nothing pending.
  EXPECT_EQ(sk_Execute(SK_PLC_MONITOR, 0, 70), 70) << "a stop returns at once";
  EXPECT_EQ(posted(), (Posts{{574, 0}}));
  EXPECT_EQ(g_pendingSoftkey, 0);
  app_FreeChannelRecords();
}

}  // namespace
