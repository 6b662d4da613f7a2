// Cycle pages: R parameters saved and restored around a cycle page, a cycle
// file fed through the parameter interpreter into the editor's input queue,
// and the saved values surviving a program exit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/nc/rparam.h"
#include "control/operator/cycle_softkeys.h"
#include "control/operator/editor.h"
#include "control/operator/tests/input_fixture.h"
#include "control/screen/screen_definition.h"
#include "control/shell/nc_step.h"
#include "control/shell/tests/data_test_env.h"

namespace {

constexpr u8 kMenu = 40;  // the cycle page's menu
constexpr u8 kOtherMenu = 41;

class CycleFiles : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    sk_ResetCycleFilesForTest();
    char tmpl[] = "/tmp/kmx_cycle_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    if (!g_folderBlock) {
      ASSERT_TRUE(app_AllocFolderBlock());
    }
    ASSERT_TRUE(app_SetFolder(g_projectDir, root_.c_str()));
    std::memset(g_edPendingLines, 0, sizeof g_edPendingLines);
    g_lineFeedChar = '|';
    g_inputError = 0;
    MakeMenu(kMenu);
  }
  void TearDown() override {
    sk_ResetCycleFilesForTest();
    g_lineFeedChar = 0;
    std::free(g_menuTable);
    g_menuTable = nullptr;
    g_menuTableSize = g_menuCount = 0;
    std::filesystem::remove_all(root_);
  }
  // One menu record whose id is the current menu.
  void MakeMenu(u8 id) {
    g_menuTable = static_cast<u8*>(std::calloc(64, 1));
    g_menuTable[0] = id;
    g_menuTableSize = 64;
    g_menuCount = 1;
    g_curMenuIndex = 0;
  }
  void WriteCycle(u32 n, const std::string& text) {
    char name[16];
    std::snprintf(name, sizeof name, "BFM%03u", n);
    std::ofstream(root_ + name, std::ios::binary) << text;
  }
  // What the editor took from the queue in this call, emptied after.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (auto& slot : g_edPendingLines) {
      if (slot[0]) out.push_back(slot);
      slot[0] = 0;
    }
    return out;
  }
  static f64 R(u32 n) { return par_GetParam(0, n); }
  std::string root_;
};

using Lines = std::vector<std::string>;

TEST_F(CycleFiles, EightBlocksArriveThreePerCallThenTheEndReturnsTheMenu) {
  const std::string longest = "@" + std::string(178, '1');  // with the block end it just fits a slot
  WriteCycle(7, std::string("N10 G01 X10 (FACE)\r\n"
                            "R1=2.5\r\n"
                            "G0 X=R1 Z1   \r\n"
                            "@100 K50 (KEEP)\r\n"
                            "\r\n"
                            "N20  G1 Z-1\r\n"
                            "R5=R1*2 G1 Z=R5\r\n") +
                    longest + "\r\n" +
                    "G1 X2 (" + std::string(172, 'C') + ")\r\n" +  // 180 characters
                    "M30");                                         // without a line end
  EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 7, kMenu), kMenu);
  EXPECT_EQ(g_pendingSoftkey, SK_CYCLE_FILE);
  EXPECT_EQ(Take(), (Lines{"G01 X10|", "G0 X2.5 Z1|", "@100 K50 (KEEP)|"}));
  // The menu engine runs the pending cycle again each control cycle.
  EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 7, kMenu), kMenu);
  EXPECT_EQ(Take(), (Lines{"G1 Z-1|", "G1 Z5|", longest + "|"}));
  EXPECT_EQ(g_pendingSoftkey, SK_CYCLE_FILE);
  EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 7, kMenu), kMenu);
  EXPECT_EQ(Take(), (Lines{"G1 X2|", "M30|"}));
  EXPECT_EQ(g_pendingSoftkey, 0);
  EXPECT_DOUBLE_EQ(R(1), 2.5) << "the interpreter ran the assignments";
  EXPECT_EQ(g_inputError, 0);
}

TEST_F(CycleFiles, RefusalsLeaveNothingPendingAndRestoreWhenTheKeyLeaves) {
  struct Case {
    const char* what;
    u8 state;
    bool exists;
    std::string text;
    u8 inputError;
    u32 opMessage;      // 0 none
    Lines delivered;
  } cases[] = {
      {"not in reset state", 0x01, true, "G1 X1\r\n", 30, 0, {}},
      {"no cycle file", 0x02, false, "", 0, 40, {}},
      // The blocks before the refused one stay in the queue.
      {"an error of the interpreter", 0x02, true, "G1 X1\r\nR2=1/0\r\nG1 X2\r\n", 149, 0, {"G1 X1|"}},
      // Cut to 180 characters it would pass as a different block.
      {"a line longer than a cycle line", 0x02, true, "G1 X1\r\nG1 X2 (" + std::string(175, 'C') + ")\r\n", 0, 40,
       {"G1 X1|"}},
      {"a line that leaves no room for the block end", 0x02, true, "G1 X1\r\n@" + std::string(179, '1') + "\r\n", 0,
       40, {"G1 X1|"}},
  };
  for (const Case& c : cases) {
    for (u8 a2 : {kMenu, kOtherMenu}) {
      SCOPED_TRACE(std::string(c.what) + (a2 == kMenu ? ", staying" : ", leaving"));
      std::filesystem::remove(root_ + "BFM003");
      if (c.exists) WriteCycle(3, c.text);
      Ch().stateBits = c.state;
      alm_ResetForTest();
      g_inputError = 0;
      par_SetParam(0, 20, 4.0);
      sk_SaveParams(20, kMenu);
      EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 3, a2), 0);
      EXPECT_EQ(g_pendingSoftkey, 0);
      EXPECT_EQ(g_inputError, c.inputError);
      EXPECT_EQ(c.opMessage ? (g_opMessages[c.opMessage / 8] >> (c.opMessage % 8)) & 1 : 0, c.opMessage ? 1 : 0);
      EXPECT_EQ(Take(), c.delivered);
      // The saved copy goes back only when the key leads to another menu.
      EXPECT_DOUBLE_EQ(R(20), a2 == kMenu ? UNDEFINED_PARAM : 4.0);
      EXPECT_EQ(g_savedParamIndex, a2 == kMenu ? 20 : -1);
      sk_RestoreParameters();
    }
  }
}

TEST_F(CycleFiles, SavedParametersComeBackOnRecallAndNeverTwiceOver) {
  for (u32 i = 0; i < 20; ++i) par_SetParam(0, 100 + i, 1.0 + i);
  EXPECT_EQ(sk_RestoreParameters(), -1) << "nothing saved";
  EXPECT_EQ(sk_Execute(SK_SAVE_PARAMS, 101, 55), 55);
  EXPECT_DOUBLE_EQ(R(100), 1.0);
  for (u32 i = 101; i <= 118; ++i) EXPECT_DOUBLE_EQ(R(i), UNDEFINED_PARAM) << i;
  EXPECT_DOUBLE_EQ(R(119), 20.0);
  // The operator fills one in; a second save of the page keeps the first copy.
  par_SetParam(0, 105, 77.0);
  sk_Execute(SK_SAVE_PARAMS, 101, 55);
  EXPECT_DOUBLE_EQ(R(105), UNDEFINED_PARAM);
  g_saveRequest = 0;
  EXPECT_EQ(sk_RestoreParameters(), 0);
  for (u32 i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(R(100 + i), 1.0 + i) << 100 + i;
  EXPECT_EQ(g_saveRequest, 1) << "a save while the copy was out wrote the blanks";
  EXPECT_EQ(sk_RestoreParameters(), -1) << "restored once";

  // A cycle that ran to its end leaves the parameters blank for the next
  // cycle and keeps the copy for the recall key.
  WriteCycle(1, "G1 X1\r\n");
  sk_SaveParams(101, 0);
  par_SetParam(0, 101, 9.0);
  EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 1, kMenu), kMenu);
  Take();
  EXPECT_EQ(sk_Execute(SK_CYCLE_FILE, 1, kMenu), kMenu);
  EXPECT_EQ(g_pendingSoftkey, 0);
  EXPECT_DOUBLE_EQ(R(101), UNDEFINED_PARAM);
  EXPECT_EQ(sk_RestoreParameters(), 0);
  EXPECT_DOUBLE_EQ(R(101), 2.0);
}

// The program's exit restores the copy before the setting file is written
// for the last time, so the next start finds the operator's values.
class CycleRestart : public DataFilesTest {};

TEST_F(CycleRestart, SavedParametersComeBackAfterARestart) {
  sk_ResetCycleFilesForTest();
  g_amsd->SetB(0, 1);
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  for (u32 i = 0; i < kSavedParams; ++i) Ch().sd.setRParam(200 + i, 10.0 + i);
  sk_SaveParams(200, 0);
  ASSERT_EQ(msd_SaveAll(), 1);  // a periodic save while the page is shown
  // Exit in the program's order: definitions (and the copy) first, then the
  // last save of the setting file.
  sk_FreeControlDefinitions();
  msd_CloseSettingFile();

  msd_ResetSettingFilesForTests();
  glb_ResetForTests();
  chn_ResetForTests();
  g_amsd->SetB(0, 1);
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  for (u32 i = 0; i < kSavedParams; ++i) EXPECT_DOUBLE_EQ(Ch().sd.rParam(200 + i), 10.0 + i) << 200 + i;
}

}  // namespace
