#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/menu_engine.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/operator/tests/hidden_window.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/screen_seams.h"
#include "control/shell/byte_ring.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "control/screen/screen_mask.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/tests/shell_test_env.h"
#include "platform/gui/gui.h"

namespace {

// The sample control system on a hidden 640 x 480 window; every cycle's
// drawing calls are traced.
class MenuEngine : public HiddenWindowTest {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    chn_ResetForTests();
    alm_ResetForTest();
    sk_ResetMenuEngineForTest();
    sk_ResetDispatcherForTest();
    scr_ResetDrawingForTest();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
    const std::string dir = std::string(std::getenv("KMX_BIN_DIR")) + "/SAMPLE/";
    ASSERT_TRUE(app_SetFolder(g_projectDir, dir.c_str()));
    ASSERT_TRUE(app_SetFolder(g_machineDir, dir.c_str()));
    std::strcpy(g_language, "EN");
    ASSERT_EQ(sk_LoadControlDefinitions(), 1) << g_msgBuffer;
    OpenWindow();
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    CloseWindow();
    sk_FreeControlDefinitions();
    app_UnloadLibraries();
    app_FreeChannelRecords();
    app_ResetGlobalsForTest();
  }
  // One cycle with the key; returns the current menu id.
  u8 Cycle(u16 key = 0) {
    calls_.clear();
    g_keyState = key;
    sk_MenuCycle(g_curMenuIndex);
    g_keyState = 0;
    return sk_MenuRecord(g_curMenuIndex)[MENU_ID];
  }
  bool Drew(const std::string& text) const {
    for (const TracedCall& c : calls_) {
      if (c.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(MenuEngine, SampleMenusFollowTheSoftKeys) {
  EXPECT_EQ(Cycle(), 1);  // start-up enters the main menu of mode 0
  EXPECT_TRUE(Drew("MACHINE"));
  EXPECT_TRUE(Drew("PROGRAM"));  // its soft-key bar
  EXPECT_EQ(Cycle(KEY_F3 + 1), 3);
  EXPECT_TRUE(Drew("ALARMS"));
  EXPECT_EQ(Cycle(KEY_F2), 1);  // recall
  EXPECT_EQ(Cycle(KEY_F11), 5);  // etcetera
  EXPECT_TRUE(Drew("START"));
  EXPECT_EQ(Cycle(KEY_F11), 1);
  EXPECT_EQ(Cycle(KEY_F3 + 2), 4);
  EXPECT_EQ(Cycle(KEY_F1), 1);  // area key, then back
  EXPECT_EQ(Cycle(KEY_F1), 4);
  EXPECT_EQ(Cycle(), 4);  // other keys only refresh
}

// A damaged page file still shows the fixed part of the screen with the
// message that the page cannot be loaded.
TEST_F(MenuEngine, DamagedPageShowsTheFixedPartAndItsMessage) {
  char tmpl[] = "/tmp/kmx_page_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string damaged = std::string(tmpl) + "/0EN.BBV";
  {
    std::ifstream in(std::string(std::getenv("KMX_BIN_DIR")) + "/SAMPLE/0EN.BBV", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 8u);
    plat::PutU32(reinterpret_cast<u8*>(bytes.data()) + 4, u32(bytes.size() + 5000));  // page 1 ends past the file
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  plat::lclose(g_hPageFile);
  g_hPageFile = plat::lopen(damaged.c_str(), plat::OF_READ);
  ASSERT_GE(g_hPageFile, 0);
  Cycle();
  EXPECT_TRUE(g_opMessages[1] & (1 << 1));  // message 9
  EXPECT_TRUE(Drew("KAMEX MILL"));         // the fixed part
  EXPECT_TRUE(Drew("PROGRAM"));            // its soft-key bar
  std::filesystem::remove_all(tmpl);
}

TEST_F(MenuEngine, LeaveActionRunsOnceWhicheverKeyLeaves) {
  // Menu 3's recall shows operator message 13 and stays.
  u8* recall = g_menuTable + 2 * kMenuRecordSize + MENU_SLOTS + 3 * SLOT_RECALL;
  recall[0] = SK_SHOW_MESSAGE_13;
  Cycle();
  Cycle(KEY_F3 + 1);
  alm_ResetForTest();
  EXPECT_EQ(Cycle(KEY_F1), 1);  // leaving by the area key runs it
  EXPECT_TRUE(g_opMessages[1] & (1 << 5));
  // An action code that is not defined stays in the menu.
  u8* key7 = g_menuTable + MENU_SLOTS + 3 * 6;
  key7[0] = 99;
  EXPECT_EQ(Cycle(KEY_F3 + 6), 1);
}

// A menu change locks the values again; a code half typed leaves with the
// line, so that the next page neither shows it nor takes it as a value.
TEST_F(MenuEngine, MenuChangeDropsAHalfTypedAccessCode) {
  const struct {
    u8 state;
    const char* line;
  } cases[] = {{1, ""}, {2, "12"}, {0, "12"}};
  for (const auto& c : cases) {
    Cycle();
    g_uiState[kAccessState] = c.state;
    std::strcpy(g_inputLine, c.state == 1 ? "1234" : "12");
    EXPECT_NE(Cycle(KEY_F3), 1);
    EXPECT_STREQ(g_inputLine, c.line) << int(c.state);
    EXPECT_EQ(g_uiState[kAccessState], 0) << int(c.state);
    Cycle(KEY_F2);
  }
}

// An input message from before the key stays on its page: a menu change
// clears it, a key that keeps the menu does not.
TEST_F(MenuEngine, MenuChangeClearsAnEarlierInputMessage) {
  Cycle();
  g_inputError = 36;
  EXPECT_EQ(Cycle('5'), 1);
  EXPECT_EQ(g_inputError, 36);
  EXPECT_NE(Cycle(KEY_F3), 1);
  EXPECT_EQ(g_inputError, 0);
}

TEST_F(MenuEngine, UnknownMenuIdKeepsTheMenu) {
  Cycle();
  g_menuTable[MENU_SLOTS + 2] = 99;  // key 1 of menu 1 leads to menu 99
  EXPECT_EQ(Cycle(KEY_F3), 1);
  EXPECT_TRUE(g_opMessages[1] & (1 << 0));
}

TEST_F(MenuEngine, MenuChangeSendsTheRecordedPacketAndAsksForTheReplay) {
  Cycle();
  std::vector<SentPacket> sent;
  rec_CapturePacketsForTest(&sent);
  struct Case {
    u8 recording, monitoring;
    u16 length;
    bool sent;
  } cases[] = {{1, 0, 20, true}, {0, 1, 20, true}, {0, 1, kMirrorPacketHead, false}, {0, 0, 20, false}};
  u16 key = KEY_F3 + 1;
  for (const Case& c : cases) {
    sent.clear();
    g_mirrorRecording = c.recording;
    g_netKeyMonitoring = c.monitoring;
    g_mirrorPacketLength = c.length;
    g_mirrorPacketCounter = 7;
    g_gfxPageDrawn = 0;
    const u8 before = sk_MenuRecord(g_curMenuIndex)[MENU_ID];
    EXPECT_NE(Cycle(key), before);
    key = key == KEY_F2 ? KEY_F3 + 1 : KEY_F2;
    EXPECT_EQ(g_mirrorPacketLength, c.sent ? kMirrorPacketHead : c.length) << int(c.recording) << int(c.monitoring);
    ASSERT_EQ(sent.empty(), !c.sent);
    // Every packet of the page went out, the last one with the counter before the next.
    EXPECT_EQ(g_mirrorPacketCounter, 7u + sent.size());
    for (u32 i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(plat::GetU32(sent[i].bytes.data() + kMirrorPacketCounterAt), 7u + i);
      EXPECT_EQ(sent[i].station, "");
    }
    EXPECT_EQ(g_gfxPageDrawn, 1);
  }
  rec_ResetForTest();
  g_netKeyMonitoring = 0;
  g_gfxPageDrawn = 0;
}

TEST_F(MenuEngine, EnteringTheModeMenuClosesThe3dViewInFamily10) {
  const u8 sampleFlags = g_controlFlags;
  struct Case {
    u8 family;
    bool closed;
  } cases[] = {{0x10, true}, {0x00, false}};
  for (const Case& c : cases) {
    sk_ResetMenuEngineForTest();
    g_controlFlags = u8((sampleFlags & ~0x10) | c.family);
    g_view3dWindowOpen = 1;
    g_view3dClosedByMenu = 0;
    util_RingClear(g_cmdQueue);
    Cycle();
    EXPECT_EQ(g_view3dWindowOpen, c.closed ? 0 : 1) << int(c.family);
    EXPECT_EQ(g_view3dClosedByMenu, c.closed ? 1 : 0) << int(c.family);
    bool stopped = false;
    u8 e[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) {
      stopped |= plat::GetU16(e + 1) == 572 && n == 4 && e[3] == 0;
    }
    EXPECT_EQ(stopped, c.closed) << int(c.family);
  }
  g_view3dWindowOpen = 0;
  g_view3dClosedByMenu = 0;
  g_controlFlags = sampleFlags;
}

// After a busy phase the remembered programs come back from the program
// folder with its sub-folder: the selected one is asked for, the edited one
// reopens whatever its name, and the line stays empty.
TEST_F(MenuEngine, RememberedProgramsComeBackAfterABusyPhase) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/kmx_reselect_" +
                          std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(dir + "SUB");
  std::ofstream(dir + "SUB/DEMO1") << "N10 G0 X1\r\n";
  std::ofstream(dir + "SUB/O7") << "N10 G0 X2\r\n";
  char* savedDir = g_programDir;
  g_programDir = const_cast<char*>(dir.c_str());
  ASSERT_TRUE(app_AllocateGlobalBlocks());
  std::strcpy(reinterpret_cast<char*>(g_aset->bytes + 130), "SUB");
  ed_ResetForTest();
  ASSERT_EQ(ed_Init(), 1);
  Cycle();
  ChannelRecord& ch = *g_channelTable[0];
  std::strcpy(ch.sd.selectedProgram(), "O7");
  std::strcpy(ch.sd.editProgram(), "DEMO1");
  ch.busy = 0;
  g_programReselect = 1;
  util_RingClear(g_cmdQueue);
  g_inputError = 0;
  Cycle();
  EXPECT_STREQ(g_edProgramBuffer.name, "DEMO1");
  EXPECT_STREQ(g_inputLine, "");
  EXPECT_EQ(g_inputError, 0);
  u8 posted[RING_MAX_PAYLOAD];
  ASSERT_GT(util_RingGet(g_cmdQueue, posted), 2);
  EXPECT_EQ(plat::GetU16(posted + 1), 561);
  ed_ResetForTest();
  g_programDir = savedDir;
  std::filesystem::remove_all(dir);
}

// Family 0x10, edit mode: a new page empties the typed input, unless the
// line mode's G menu or a new program's first word still needs it.
TEST_F(MenuEngine, NewPageInEditModeKeepsInputOnlyForTheEditor) {
  Cycle();
  const u8 sampleFlags = g_controlFlags;
  struct Case {
    u8 gMenu, numberNewProgram;
    bool kept;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    g_controlFlags = u8(sampleFlags | 0x10);
    g_uiState[18] = 1;
    g_channelTable[0]->statusFlags = 0x10;
    g_edGMenuActive = c.gMenu;
    g_edNumberNewProgram = c.numberNewProgram;
    std::strcpy(g_inputLine, "G1");
    EXPECT_EQ(Cycle(KEY_F3 + 1), 3);
    EXPECT_EQ(g_inputLine[0] != 0, c.kept) << int(c.gMenu) << int(c.numberNewProgram);
    g_controlFlags = sampleFlags;
    g_edGMenuActive = g_edNumberNewProgram = 0;
    EXPECT_EQ(Cycle(KEY_F2), 1);
  }
}

}  // namespace
