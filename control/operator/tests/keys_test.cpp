// Key pump, key dispatch with command posting, and the PC key translation,
// checked through the commands that reach the command queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/field_list.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "platform/gui/gui.h"
#include "platform/sys/bytes.h"

namespace {

using Bytes = std::vector<u8>;

// One command taken off the command queue: Drain reads its code from bytes 1-2 of the ring entry
// and its data from byte 3 up to the entry's length; the defaulted == lets whole vectors of them
// be compared in one EXPECT.
struct Posted {
  u16 code;
  Bytes data;
  bool operator==(const Posted&) const = default;
};

// One row of key table 1 before packing: Table writes key as u16 at offset 0, mode at 2, command
// as u16 at 3, the data count at 5 and the data from 6.
struct Entry {
  u16 key;
  u8 mode;
  u16 command;
  Bytes data;
};

class Keys : public ::testing::Test {
 protected:
  // Every global the dispatcher reads is reset so that tests do not see each other's queue
  // contents, menus or typed text; axis mask 0x07 marks three axes present, which the reference
  // test relies on.
  void SetUp() override {
    chn_ResetForTests();
    util_RingResetAll();
    key_ResetForTest();
    sk_ResetMenuEngineForTest();
    g_controlFlags = 0;
    g_selectedProgramName[0] = 0;
    g_inputLine[0] = 0;
    g_jogIncrement = 0;
    Ch().md.SetB(kmsd::B_axisMask, 0x07);
  }
  // The table pointers point into table1_ and table2_, which die with the fixture, so they are
  // cleared before the next test can reach them.
  void TearDown() override {
    g_keyTable1 = g_keyTable2 = nullptr;
    g_keyTable1Size = g_keyTable2Size = 0;
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }

  // Packs the rows into kKeyEntrySize-byte records and points g_keyTable1 at them; the multi list
  // goes to table 2 as little-endian u16 pairs. Calling it again rebuilds both vectors and points
  // the globals at the new storage.
  void Table(const std::vector<Entry>& entries, const std::vector<u16>& multi = {}) {
    table1_.clear();
    for (const Entry& e : entries) {
      u8 b[kKeyEntrySize] = {};
      plat::PutU16(b, e.key);
      b[2] = e.mode;
      plat::PutU16(b + 3, e.command);
      b[5] = u8(e.data.size());
      for (size_t i = 0; i < e.data.size(); ++i) b[6 + i] = e.data[i];
      table1_.insert(table1_.end(), b, b + kKeyEntrySize);
    }
    // The closing record starts with kKeyTableEnd and is zero elsewhere.
    u8 end[kKeyEntrySize] = {u8(kKeyTableEnd)};
    table1_.insert(table1_.end(), end, end + kKeyEntrySize);
    g_keyTable1 = table1_.data();
    g_keyTable1Size = u32(table1_.size());
    table2_.clear();
    for (u16 v : multi) table2_.insert(table2_.end(), {u8(v), u8(v >> 8)});
    g_keyTable2 = table2_.data();
    g_keyTable2Size = u32(table2_.size());
  }
  // util_RingGet returns the entry's length and 0 once the ring is empty, which ends the loop;
  // byte 0 of each entry is skipped.
  static std::vector<Posted> Drain() {
    std::vector<Posted> out;
    u8 e[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), Bytes(e + 3, e + n)});
    return out;
  }
  // A key event goes in as two little-endian bytes; the put must return 1 or the test fails here.
  static void Queue(u16 event) {
    const u8 e[2] = {u8(event), u8(event >> 8)};
    ASSERT_EQ(util_RingPut(g_keyQueue, e, 2), 1);
  }
  // Little-endian bytes, e.g. -1000 gives 0x18, 0xFC, 0xFF, 0xFF.
  static Bytes I32(i32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }

  Bytes table1_, table2_;
};

// ---- Dispatch ---------------------------------------------------------------

TEST_F(Keys, StartSelectsTheProgramAndRunsFollowingEntries) {
  // The key-0 row after the matched entry runs as well; the next keyed row (501) does not, as the
  // expected list shows.
  Table({{0x4E2B, 255, 567, {}}, {0, 255, 569, {}}, {0x4A2D, 255, 501, {}}});
  std::strcpy(g_selectedProgramName, "O 12");
  EXPECT_EQ(key_Dispatch(0x4E2B), KEY_SCAN_BASE);  // consumed, with a scan code
  // The selection is posted first as 561 with four zero bytes and the name with its blank removed:
  // "O 12" becomes "O12".
  const std::vector<Posted> expected = {{561, {0, 0, 0, 0, 'O', '1', '2'}}, {567, {}}, {569, {}}};
  EXPECT_EQ(Drain(), expected);
}

TEST_F(Keys, PendingSpindleSpeedIsPostedBeforeTheStart) {
  Table({{0x4E2B, 255, 567, {}}});
  g_controlFlags = 0x02;  // no program selection before the start
  g_pendingValues[PV_S] = 800;
  Ch().activeM[0] = 3;
  key_Dispatch(0x4E2B);
  // Speed 800 is posted as 0x1F40 = 8000 and takes the place of the start; the pending value is
  // then set to 0xFFFF, so the second press posts only 567.
  EXPECT_EQ(Drain(), (std::vector<Posted>{{557, {0x40, 0x1F, 0, 0, 0}}}));  // 8000, no start
  EXPECT_EQ(g_pendingValues[PV_S], 0xFFFF);
  key_Dispatch(0x4E2B);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{567, {}}}));
}

TEST_F(Keys, EntriesMatchTheirOperatingMode) {
  // Mode 255 matches every operating mode; in this test mode 0x30 matches mode 3 but not 0 or 4.
  Table({{0x0041, 0x30, 600, {1}}, {0x0042, 255, 601, {}}});
  for (u8 mode : {0, 3, 4}) {
    g_uiState[18] = mode;
    key_Dispatch(0x0041);
    key_Dispatch(0x0042);
    std::vector<Posted> expected;
    if (mode == 3) expected.push_back({600, {1}});
    expected.push_back({601, {}});
    EXPECT_EQ(Drain(), expected) << int(mode);
  }
  g_uiState[18] = 0;
  // An unmatched key returns its low byte, 0x41 = 'A'.
  EXPECT_EQ(key_Dispatch(0x0041), 'A');  // not consumed: its character
}

// Found by fuzzing the key table: a data count of 127 posted the bytes behind
// the entry, past the end of the table. Such an entry is skipped; the menu
// code's first byte is no count.
TEST_F(Keys, DataCountBeyondTheEntryPostsNothing) {
  Table({{0x0041, 255, 600, {1, 2}}, {0x0042, 255, 1, {}}});
  // Byte 5 is the first entry's data count; 127 runs past the record.
  table1_[5] = 127;
  // For command 1 the byte at offset 5 is the menu number, not a count.
  table1_[kKeyEntrySize + 5] = 9;  // menu 9
  key_Dispatch(0x0041);
  EXPECT_TRUE(Drain().empty());
  key_Dispatch(0x0042);
  EXPECT_EQ(g_pendingMenu, 9);
}

TEST_F(Keys, JogKeysPostTheIncrementOnlyInJogModes) {
  Table({{0x4B00, 255, 570, {0, 0, 0, 0, 0}}, {0x4D00, 255, 570, {1, 0, 0, 0, 0}}});
  g_jogIncrement = 100;
  g_uiState[18] = 5;
  key_Dispatch(0x4B00);
  key_Dispatch(0x4D00);
  Bytes left = {0}, right = {1};
  for (u8 b : I32(-1000)) left.push_back(b);
  for (u8 b : I32(1000)) right.push_back(b);
  // Increment 100 is posted as -1000 for the row with data byte 0 and as 1000 for the row with
  // data byte 1.
  EXPECT_EQ(Drain(), (std::vector<Posted>{{570, left}, {570, right}}));
  // A diameter axis moves half the increment when the tool-data option asks.
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  // With diameter mask 0x01 and the option bit in the word's high byte, only the row with data
  // byte 0 is halved: -1000 becomes -500 while 1000 stays.
  Ch().md.SetW(kmsd::W_diameterWordBits, u16(ChannelMachineData::kJogIncrementAsDiameter) << 8);
  key_Dispatch(0x4B00);
  key_Dispatch(0x4D00);
  Bytes halfLeft = {0};
  for (u8 b : I32(-500)) halfLeft.push_back(b);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{570, halfLeft}, {570, right}}));
  // Mode 1 is outside the jog modes, so nothing is posted.
  g_uiState[18] = 1;
  key_Dispatch(0x4B00);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Keys, KeyStatesOfSpecialEvents) {
  Table({{0x011B, 255, 500, {1}}});
  struct Case {
    u16 event;
    u16 state;
  };
  // Scan-only events map to 1024 plus the scan code: 0x3B00 gives 1059, 0x4BE0 gives 1075. Escape
  // returns KEY_ESC even though its table row posts 500.
  for (Case c : {Case{0x011B, KEY_ESC}, Case{0x5200, KEY_INSERT_MODE}, Case{0x3B00, 1059}, Case{0x4BE0, 1075},
                 Case{0x0061, 'a'}, Case{0x0000, 0}}) {
    EXPECT_EQ(key_Dispatch(c.event), c.state) << std::hex << c.event;
    EXPECT_EQ(g_keyState, c.state);
  }
  EXPECT_EQ(Drain(), (std::vector<Posted>{{500, {1}}}));
}

// Command 1 sets the pending menu directly and leaves the command queue empty.
TEST_F(Keys, MenuCodeSwitchesAtOnceWithoutPosting) {
  const u8 payload[] = {12};
  key_PostCommand(1, payload);
  EXPECT_EQ(g_pendingMenu, 12);
  EXPECT_EQ(g_pendingSoftkey, SK_PENDING_MENU);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Keys, ReferenceOfAllAxesTakesThePresentOnes) {
  // The 7 in the payload is replaced by the present-axis mask (0x07, then 0x03), and the payload
  // itself stays unchanged.
  static constexpr u8 payload[] = {1, 7};  // read-only
  key_PostCommand(555, payload);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{555, {0x07}}}));
  Ch().md.SetB(kmsd::B_axisMask, 0x03);
  key_PostCommand(555, payload);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{555, {0x03}}}));
}

TEST_F(Keys, StopAndResetFindRoomInAFullQueue) {
  // The queue is filled with 563 until free bytes stop shrinking; more than ten lines must fit.
  while (g_cmdQueue.freeBytes > 0) {
    const u16 before = g_cmdQueue.freeBytes;
    key_PostCommand(563, kEmptyPayload);
    if (g_cmdQueue.freeBytes == before) break;
  }
  const size_t lines = Drain().size();
  ASSERT_GT(lines, 10u);
  for (size_t i = 0; i < lines; ++i) key_PostCommand(563, kEmptyPayload);
  const u8 reset[] = {1, 1};
  key_PostCommand(MSG_NC_STOP, kEmptyPayload);
  key_PostCommand(MSG_RESET, reset);
  const std::vector<Posted> all = Drain();
  // Stop and reset still get in after a full refill and are posted as 501 and 500 with data {1};
  // the reset payload's leading 1 is its count.
  ASSERT_EQ(all.size(), lines + 2);
  EXPECT_EQ(all[lines], (Posted{501, {}}));
  EXPECT_EQ(all[lines + 1], (Posted{500, {1}}));
}

// ---- Key pump ---------------------------------------------------------------

TEST_F(Keys, PumpTakesOneEventPerCycle) {
  Queue(0x1E61);
  Queue(0x3062);
  // One event per call; the third call, with the queue empty, leaves the state at 0.
  key_Pump();
  EXPECT_EQ(g_keyState, 'a');
  key_Pump();
  EXPECT_EQ(g_keyState, 'b');
  g_keyState = 0;
  key_Pump();
  EXPECT_EQ(g_keyState, 0);
}

TEST_F(Keys, PumpClassifiesMachineKeys) {
  struct Case {
    u16 event;
    std::vector<Posted> posted;
    u16 state;
  };
  // A low byte 0xFF marks a machine key: 0x05 and 0x85 post 534 with their high byte, 0x47 becomes
  // state 1071 = 1024 + 0x47, and the rest post nothing.
  const Case cases[] = {
      {0x05FF, {{534, {0x05}}}, 0},
      {0x85FF, {{534, {0x85}}}, 0},
      {0x47FF, {}, 1071},  // cursor block: Home
      {0x46FF, {}, 0},
      {0x52FF, {}, 0},
      {0xFFFF, {}, 0},     // never a key
  };
  for (const Case& c : cases) {
    g_keyState = 0;
    Queue(c.event);
    key_Pump();
    EXPECT_EQ(Drain(), c.posted) << std::hex << c.event;
    EXPECT_EQ(g_keyState, c.state) << std::hex << c.event;
  }
}

TEST_F(Keys, CaseSwapKeyTurnsLettersAround) {
  struct Step {
    u16 event;
    u16 state;  // 0: not checked
  };
  // Between KEY_CASE_ON and KEY_CASE_OFF, lower and upper case letters swap.
  for (Step s : {Step{KEY_CASE_ON, 0}, Step{0x1E61, 'A'}, Step{0x1E41, 'a'}, Step{KEY_CASE_OFF, 0}, Step{0x1E61, 'a'}}) {
    Queue(s.event);
    key_Pump();
    if (s.state) {
      EXPECT_EQ(g_keyState, s.state) << std::hex << s.event;
    }
  }
}

TEST_F(Keys, MultiCharacterKeyStepsThroughItsCharacters) {
  // Repeated presses of 0x81E0 step through 'A', 'B', 'C' and wrap to 'A' while the input line
  // holds the last character; with "AB" on the line the key yields 0.
  Table({}, {0, 'A', 'B', 'C', 0, 0});
  const std::vector<u16> expected = {'A', 'B', 'C', 'A'};
  for (u16 want : expected) {
    Queue(0x81E0);
    key_Pump();
    EXPECT_EQ(g_keyState, want);
    g_inputLine[0] = char(want);  // the input line holds what was typed
    g_inputLine[1] = 0;
    g_keyCharIndex = 0;           // as the input line leaves it after a key
  }
  std::strcpy(g_inputLine, "AB");
  Queue(0x81E0);
  key_Pump();
  EXPECT_EQ(g_keyState, 0);  // slot 0: nothing typed
}

// ---- PC keys ------------------------------------------------------------------

u32 Down(u8 scan, bool extended = false, bool repeat = false) {
  // Builds the message flags: a repeat count of 1 in the low bits, the scan code in bits 16-23,
  // and the extended and repeat bits on request.
  return 1u | u32(scan) << 16 | (extended ? plat::KF_EXTENDED_BIT : 0) | (repeat ? plat::KF_REPEAT_BIT : 0);
}
// A key-up sets the repeat bit as well as the up bit.
u32 Up(u8 scan, bool extended = false) { return Down(scan, extended, true) | plat::KF_UP_BIT; }

TEST_F(Keys, GrayArrowsRepeatAndKeypadArrowsAreMachineKeys) {
  // The extended (gray) Left is dispatched at once as 1075, and so is its auto-repeat.
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_LEFT, Down(0x4B, true));
  EXPECT_EQ(g_keyState, 1075);
  g_keyState = 0;
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_LEFT, Down(0x4B, true, true));
  EXPECT_EQ(g_keyState, 1075);
  // The keypad's Left goes to the key queue as a machine key (press once,
  // release on key up) and is not dispatched here.
  g_keyState = 0;
  util_RingClear(g_keyQueue);
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_LEFT, Down(0x4B));
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_LEFT, Down(0x4B, false, true));
  key_TranslatePcKey(plat::WM_KEYUP, plat::VK_LEFT, Up(0x4B));
  EXPECT_EQ(g_keyState, 0);
  u8 entry[4];
  std::vector<u16> queued;
  while (util_RingGet(g_keyQueue, entry) == 2) queued.push_back(plat::GetU16(entry));
  // The keypad Left queues 0x4BFF on press and 0xCBFF (bit 15 set) on release; the repeated down
  // adds nothing.
  EXPECT_EQ(queued, (std::vector<u16>{0x4BFF, 0xCBFF}));
}

TEST_F(Keys, KeypadKeysWithoutNavigationAreDispatched) {
  // Keypad +, -, * and the middle key (scan 0x4C) reach the table as their events and post in
  // order.
  Table({{0x4E2B, 255, 567, {}}, {0x4A2D, 255, 501, {}}, {0x372A, 255, 571, {}}, {0x4C00, 255, 600, {}}});
  g_controlFlags = 0x02;
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_ADD, Down(0x4E));
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_SUBTRACT, Down(0x4A));
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_MULTIPLY, Down(0x37));
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_CLEAR, Down(0x4C));
  EXPECT_EQ(Drain(), (std::vector<Posted>{{567, {}}, {501, {}}, {571, {}}, {600, {}}}));
}

TEST_F(Keys, CtrlDigitReleasesOnTheDigitOrOnCtrl) {
  // Ctrl+1 posts 600 on press and 601 on the digit's release; Ctrl+2 posts 603 on release even
  // after Ctrl goes up first.
  Table({{0x41FE, 255, 600, {}}, {0x61FE, 255, 601, {}}, {0x42FE, 255, 602, {}}, {0x62FE, 255, 603, {}}});
  key_TranslatePcKey(plat::WM_KEYDOWN, plat::VK_CONTROL, Down(0x1D));
  key_TranslatePcKey(plat::WM_KEYDOWN, '1', Down(0x02));
  key_TranslatePcKey(plat::WM_KEYUP, '1', Up(0x02));
  key_TranslatePcKey(plat::WM_KEYDOWN, '2', Down(0x03));
  key_TranslatePcKey(plat::WM_KEYUP, plat::VK_CONTROL, Up(0x1D));
  key_TranslatePcKey(plat::WM_KEYUP, '2', Up(0x03));
  EXPECT_EQ(Drain(), (std::vector<Posted>{{600, {}}, {601, {}}, {602, {}}, {603, {}}}));
}

TEST_F(Keys, ShiftAndCtrlVariantsOfKeys) {
  struct Case {
    u32 modifier;  // VK held down, 0 none
    u8 vk;
    u8 scan;
    bool extended;
    u16 event;
  };
  // Each row names the event that the modifier and key combination must produce, e.g. Shift+F1
  // gives 0x5400 and F11 gives 0x8500.
  const Case cases[] = {
      {plat::VK_SHIFT, plat::VK_F1, 0x3B, false, 0x5400},
      {plat::VK_SHIFT, plat::VK_RETURN, 0x1C, false, 0x0D00},
      {plat::VK_CONTROL, plat::VK_DELETE, 0x53, true, 0x9300},
      {plat::VK_CONTROL, plat::VK_ADD, 0x4E, false, 0x9000},
      {0, plat::VK_F11, 0x57, false, 0x8500},
      {0, plat::VK_F1 + 8, 0x43, false, 0x4300},
  };
  for (const Case& c : cases) {
    Table({{c.event, 255, 600, {}}});
    if (c.modifier) key_TranslatePcKey(plat::WM_KEYDOWN, c.modifier, Down(0x2A));
    key_TranslatePcKey(plat::WM_KEYDOWN, c.vk, Down(c.scan, c.extended));
    if (c.modifier) key_TranslatePcKey(plat::WM_KEYUP, c.modifier, Up(0x2A));
    EXPECT_EQ(Drain(), (std::vector<Posted>{{600, {}}})) << std::hex << c.event;
  }
}

}  // namespace

namespace {

// Event 0x0012 has no scan byte yet is taken by its table row, so nothing reaches the input line,
// while an unmatched 'A' is typed.
TEST_F(Keys, KeyTakenByTheTableTypesNothingEvenWithoutScanCode) {
  Table({{0x0012, 255, 555, {7}}});
  key_Dispatch(0x0012);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{555, {7}}}));
  EXPECT_STREQ(g_inputLine, "");
  key_Dispatch('A');
  EXPECT_STREQ(g_inputLine, "A");
}

}  // namespace
