#include <gtest/gtest.h>

#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_mask.h"

namespace {

// Menus 40, 60 and 70 in a small table.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    sk_ResetDispatcherForTest();
    sk_ResetMenuEngineForTest();
    std::memset(g_menuToggles, 0, sizeof g_menuToggles);
    std::memset(table_, 0, sizeof table_);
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
  void InMenu(u8 id) { g_curMenuIndex = u8(sk_FindMenuById(id)); }
  u8 table_[3 * kMenuRecordSize];
};

TEST_F(Dispatcher, UndefinedCodesAndCodeZeroStay) {
  for (u8 code : {0, 15, 16, 21, 22, 25, 26, 27, 56, 100, 247}) EXPECT_EQ(sk_Execute(code, 1, 9), 0) << int(code);
  EXPECT_EQ(sk_Execute(SK_OPEN_PROGRAM, 1, 9), 0);  // not built yet: stays
}

TEST_F(Dispatcher, PendingFunctionTakesOverWithZeroArguments) {
  g_pendingSoftkey = SK_SWITCH_MENU;
  EXPECT_EQ(sk_Execute(SK_PROGRAM_CHAIN, 1, 9), 0);  // 251 with (0, 0)
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 15, 9), 9);   // same code: arguments pass
  g_pendingSoftkey = SK_PENDING_MENU;
  g_pendingMenu = 60;
  EXPECT_EQ(sk_Execute(0, 0, 0), 60);
  EXPECT_EQ(g_pendingSoftkey, 0);
}

TEST_F(Dispatcher, ToggleChainRemembersTheFirstMenu) {
  InMenu(40);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 8, 60), 60);
  InMenu(60);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 9, 70), 70);
  EXPECT_EQ(g_menuToggles[1], 0);
  InMenu(70);
  EXPECT_EQ(sk_Execute(SK_SWITCH_MENU, 9, 70), 40);
}

TEST_F(Dispatcher, BitTogglesLeadBackToTheModeMenu) {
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
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 3, 0), 70);
  EXPECT_EQ(g_displayArea, 3);
  EXPECT_EQ(g_modeBits[11], 1 << 3);
  g_listNextPage = 60;
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 3, 0), 60);
  EXPECT_EQ(sk_Execute(SK_DISPLAY_AREA, 8, 0), 0);
  g_listNextPage = 0;
}

}  // namespace
