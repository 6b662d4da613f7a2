// Channel 0 as a two-axis lathe (X and Z, program letter O) in reset state,
// with the key, input-line, menu and page state of a fresh start, for the
// tests of what the operator types.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    glb_ResetForTests();
    alm_ResetForTest();
    util_RingResetAll();
    key_ResetForTest();
    sk_ResetMenuEngineForTest();
    sk_ResetDispatcherForTest();
    key_ResetInputForTest();
    scr_ResetPageRefreshForTest();
    g_controlFlags = 0;
    g_pageFlags = g_pageFlags2 = 0;
    g_pageLeaveIndex = 0;
    g_toolEntryFlags = 0;
    g_listDescriptor = nullptr;
    g_screenUpdate = 0;
    std::strcpy(g_accessCode, kDefaultAccessCode);
    Ch().stateBits = 0x02;  // reset state
    Ch().md.SetB(kmsd::B_axisMask, 0x05);
    Ch().md.SetB(kmsd::B_axisLetters + 0, 'X');
    Ch().md.SetB(kmsd::B_axisLetters + 1, 255);
    Ch().md.SetB(kmsd::B_axisLetters + 2, 'Z');
    Ch().md.SetB(kmsd::B_axisLetters + 3, 255);
    Ch().md.SetB(kmsd::B_progLetter, 'O');
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
};
