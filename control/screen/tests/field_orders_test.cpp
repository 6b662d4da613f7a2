/*
 * Tests the field order handlers by giving each one a raw record plus prepared input state (key,
 * input line, typed value). Each test then checks what the handler posts to g_cmdQueue, stores in
 * the channel record, or flags in the operator messages and screen-update bits. The fixture points
 * g_aset at a zeroed local block and restores the old pointer on teardown. Reset clears the shared
 * globals at the start of every table case, so one case cannot leak into the next. Drain empties
 * the queue so that posted commands can be compared as whole vectors.
 */
#include <cstdio>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/field_orders.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "control/transfer/data_io.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/profile.h"

namespace {

using Bytes = std::vector<u8>;
// One command read back from the queue: its 16-bit code and the payload bytes after it; the
// defaulted equality lets EXPECT_EQ compare whole vectors, and PrintTo prints each one as "code: b
// b b".
struct Posted {
  u16 code;
  Bytes data;
  bool operator==(const Posted&) const = default;
};
void PrintTo(const Posted& p, std::ostream* os) {
  *os << p.code << ":";
  for (u8 b : p.data) *os << " " << int(b);
}

// Stands for "nothing typed": Reset stores it in g_inputValue, and the setting cases use it for a
// pass without input.
constexpr f64 kNoValue = 9e17;
constexpr u16 KEY_DATA_IO = 1147;

// Each entry is copied into e; bytes 1 and 2 hold the code and the payload runs from byte 3 to the
// returned length n, so byte 0 is skipped. A zero length ends the loop with the queue empty.
std::vector<Posted> Drain() {
  std::vector<Posted> out;
  u8 e[RING_MAX_PAYLOAD];
  for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), Bytes(e + 3, e + n)});
  return out;
}

// Little-endian split, matching a posted 32-bit operand; for example, I32(0x01020304) gives {4, 3,
// 2, 1}.
Bytes I32(i32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }

// An editable record: [op][element or sub-code][attr][x][y][format][flags][name].
Bytes Editable(u8 op, u8 sub) { return {op, sub, 0x01, 10, 0, 20, 0, 0x32, 0x31, 1, 'V', 0}; }

// The edited fields draw: every case draws into a window.
class FieldOrders : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    Reset();
  }
  // Called by SetUp and again at the top of each table case. The zeroed aset_ makes every editor,
  // device and option byte start at 0 unless the case sets it.
  void Reset() {
    chn_ResetForTests();
    alm_ResetForTest();
    scr_ResetFieldListForTest();
    scr_ResetMaskForTest();
    scr_ResetPageRefreshForTest();
    sk_ResetMenuEngineForTest();
    util_RingClear(g_cmdQueue);
    g_aset = &aset_;
    std::memset(&aset_, 0, sizeof aset_);
    ch_ = g_channelTable[0];
    g_screenUpdate = 0;
    g_controlFlags = 0;
    g_keyState = 0;
    g_inputLine[0] = g_inputAddress[0] = 0;
    g_inputError = 0;
    g_inputValue = kNoValue;
    g_fullRedraw = 0;
    g_saveRequest = 0;
    g_dioFlags = g_dioStartFlag = g_dioTransferState = 0;
    dio_ResetTransferForTest();
    g_dio.interfaceClass = 0;  // no start asked yet
    alm_ResetForTest();
    g_gfxPlaneChoice = 0;
    g_gfxUnitsPerVirtualUnit = 1;
  }
  void TearDown() override {
    g_aset = previousAset_;
    DrawingTest::TearDown();
  }
  // Enter with `value` typed for the cursor field.
  static void Type(f64 value) {
    g_keyState = KEY_ENTER;
    g_inputValue = value;
    g_cursorField = 1;
    g_fieldCounter = 0;
  }
  // Reads bit n of the operator message bitmap; for example, message 58 is byte 7, bit 2.
  static bool OpMessage(u32 n) { return g_opMessages[n / 8] & (1u << (n % 8)); }
  AsetBlock aset_;
  // Captured when the fixture is built, before SetUp replaces g_aset, so TearDown can put the
  // original block back.
  AsetBlock* previousAset_ = g_aset;
  ChannelRecord* ch_ = nullptr;
};

// Record 159 carries the letter of its field. Input for another letter is only taken when aset
// byte 229 has bit 0x02 (the measuring cases), and a pending message in byte 6 of the operator
// messages blocks everything.
TEST_F(FieldOrders, TypedValuesGoWhereTheirLetterSays) {
  ch_->md.SetW(kmsd::W_unitFlags, UNIT_FEED_MIN_METRIC | UNIT_SPINDLE_SPEED);
  // The expected payloads come from the same conversions, with metric per-minute feed and
  // spindle-speed units set in the machine data.
  const i32 feed = util_FeedToInternal(12.5, G_FEED_PER_MINUTE, 71, 0);
  Bytes speed = I32(util_SpeedToInternal(500, 97, 71, 0));
  speed.push_back(0);  // no spindle extra
  struct Case {
    const char* name;
    u8 letter;
    const char* input;
    u16 key;
    u8 editorBits, opMessages6, inputError;
    std::vector<Posted> posted;
    char measured;
    bool taken;  // input emptied with a full redraw
    bool refused58;
  } cases[] = {
      {"feed", 'F', "F12.5", KEY_ENTER, 0, 0, 0, {{CMD_FEED, I32(feed)}}, 0, true, false},
      {"speed", 'S', "s500", KEY_ENTER, 0, 0, 0, {{CMD_SPINDLE_SPEED, speed}}, 0, true, false},
      {"tool length", 'T', "T3", KEY_ENTER, 0, 0, 0, {}, 'T', true, false},
      {"measured X on an F field", 'F', "x7", KEY_ENTER, 0x02, 0, 0, {}, 'X', true, false},
      {"X without measuring", 'F', "x7", KEY_ENTER, 0, 0, 0, {}, 0, false, false},
      {"other letter during tool entry", 'Q', "Q5", KEY_ENTER, 0x02, 0, 47, {}, 0, true, true},
      {"letter alone", 'F', "F", KEY_ENTER, 0, 0, 0, {}, 0, true, false},
      {"pending operator message", 'F', "F12", KEY_ENTER, 0, 0x04, 0, {}, 0, false, false},
      {"no Enter", 'F', "F12", 'F', 0, 0, 0, {}, 0, false, false},
  };
  for (const Case& c : cases) {
    Reset();
    ch_->md.SetW(kmsd::W_unitFlags, UNIT_FEED_MIN_METRIC | UNIT_SPINDLE_SPEED);
    aset_.bytes[229] = c.editorBits;
    g_opMessages[6] = c.opMessages6;
    g_inputError = c.inputError;
    std::strcpy(g_inputLine, c.input);
    g_keyState = c.key;
    const u8 record[] = {159, c.letter};
    scr_OrderTypedValue(record);
    EXPECT_EQ(Drain(), c.posted) << c.name;
    // R parameter 200 is nonzero exactly when a measured value was taken over.
    EXPECT_EQ(glb_GetRParam(*ch_, 200) != 0, c.measured != 0) << c.name;
    EXPECT_EQ(g_inputLine[0] == 0, c.taken) << c.name;
    EXPECT_EQ(g_fullRedraw, c.taken) << c.name;
    EXPECT_EQ(OpMessage(58), c.refused58) << c.name;
    // Bit 0x08 of the screen-update word is expected only for a refusal (message 58) or a measured
    // take-over.
    EXPECT_EQ((g_screenUpdate & 0x08) != 0, c.refused58 || c.measured) << c.name;  // a take-over redraws the line
  }
}

TEST_F(FieldOrders, MeasuredValueIsTheNumberBehindTheLetter) {
  // The letter may be lower case; the number after it, -2.5, is what gets stored.
  std::strcpy(g_inputLine, "z-2.5");
  aset_.bytes[229] = 0x02;
  g_keyState = KEY_ENTER;
  const u8 record[] = {159, 'T'};
  scr_OrderTypedValue(record);
  EXPECT_DOUBLE_EQ(glb_GetRParam(*ch_, 200), -2.5);
  EXPECT_DOUBLE_EQ(glb_GetRParam(*ch_, 202), -2.5);  // the measured Z
}

// A start takes two presses. With the start flag at 0, the first press only sets it to 2. With the
// flag at 2 and state 1, the press starts on port 1 or 2 when the device letter in aset byte 220
// matches byte 221 or 222. A 'P' device matches neither, so no interface class is set. In state 2
// the press is not taken, and any other key is left alone.
TEST_F(FieldOrders, DataIoStartKeyArmsThenStartsOnTheChosenPort) {
  struct Case {
    const char* name;
    u16 key;
    u8 startFlag, state, device;
    u8 toStartFlag, toState, mode;
    bool taken;
  } cases[] = {
      {"first press arms", KEY_DATA_IO, 0, 1, '1', 2, 1, 0, true},
      {"port 1", KEY_DATA_IO, 2, 1, '1', 2, 2, 1, true},
      {"port 2", KEY_DATA_IO, 2, 1, '2', 2, 2, 2, true},
      {"other device", KEY_DATA_IO, 2, 1, 'P', 2, 2, 0, true},
      {"already running", KEY_DATA_IO, 2, 2, '1', 2, 2, 0, false},
      {"other key", KEY_ENTER, 0, 1, '1', 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    Reset();
    aset_.bytes[220] = c.device;
    aset_.bytes[221] = '1';
    aset_.bytes[222] = '2';
    std::strcpy(g_dioTransferName, "P10");
    g_dioStartFlag = c.startFlag;
    g_dioTransferState = c.state;
    g_keyState = c.key;
    scr_OrderDataIoStart(nullptr);
    EXPECT_EQ(g_dioStartFlag, c.toStartFlag) << c.name;
    EXPECT_EQ(g_dioTransferState, c.toState) << c.name;
    // A start classifies the device; an input from a drive is an input.
    const u8 mode = g_dio.interfaceClass == 0 ? 0 : (g_dioFlags & DIO_INPUT) ? 2 : 1;
    EXPECT_EQ(mode, c.mode) << c.name;
    EXPECT_EQ(g_keyState == 0, c.taken) << c.name;
    EXPECT_EQ((g_screenUpdate & 0x08) != 0, c.taken) << c.name;
  }
}

// A start needs bit 0x08 in g_dioFlags, bit 0x02 in aset byte 223, drive letter 'A' in bytes 220
// and 222, and an address such as "P10 A" or "P123 B". The cases refuse "P1 A", a missing blank,
// and any final letter other than A or B.
TEST_F(FieldOrders, DiskTransferKeyNeedsADriveAndAnAddressEndingInAOrB) {
  struct Case {
    const char* name;
    u8 flags, options, device;
    const char* address;
    bool started;
  } cases[] = {
      {"started", 0x08, 0x02, 'A', "P10 A", true},
      {"B", 0x08, 0x02, 'A', "P123 B", true},
      {"short address", 0x08, 0x02, 'A', "P1 A", false},
      {"no blank", 0x08, 0x02, 'A', "P10AA", false},
      {"other letter", 0x08, 0x02, 'A', "P10 C", false},
      {"drive C", 0x08, 0x02, 'C', "P10 A", false},
      {"no option", 0x08, 0x00, 'A', "P10 A", false},
      {"flag clear", 0x00, 0x02, 'A', "P10 A", false},
  };
  for (const Case& c : cases) {
    Reset();
    g_dioFlags = c.flags;
    aset_.bytes[223] = c.options;
    aset_.bytes[220] = aset_.bytes[222] = c.device;
    std::strcpy(g_inputAddress, c.address);
    g_keyState = KEY_DATA_IO;
    scr_OrderDataIoToDisk(nullptr);
    // The order asks for the disk transfer while one runs: refused here.
    EXPECT_EQ((g_opMessages[67 / 8] >> (67 % 8)) & 1, c.started ? 1 : 0) << c.name;
    // A refused start leaves the key in g_keyState.
    if (!c.started) {
      EXPECT_EQ(g_keyState, KEY_DATA_IO) << c.name;
      continue;
    }
    // A started request sets input error 49, replaces line and address with "?" and consumes the
    // key.
    EXPECT_EQ(g_inputError, 49) << c.name;
    EXPECT_STREQ(g_inputLine, "?") << c.name;
    EXPECT_STREQ(g_inputAddress, "?") << c.name;
    EXPECT_EQ(g_keyState, 0) << c.name;
  }
}

// The typed stage is stored one lower: with the highest gear byte at 2, typing 2 stores 1 and
// typing 3 stores 2. Typing 0 or 4 is refused with input error 38 and a selector redraw. An
// accepted stage posts MSG_SETTING_TO_PLC with {0, 0} and requests a save.
TEST_F(FieldOrders, GearStageIsShownOneBasedAndCheckedAgainstTheMachine) {
  struct Case {
    const char* name;
    u16 key;
    f64 typed;
    u8 stored;
    bool posted, refused;
  } cases[] = {
      {"second stage", KEY_ENTER, 2, 1, true, false},
      {"last stage", KEY_ENTER, 3, 2, true, false},
      {"above the last", KEY_ENTER, 4, 0, false, true},
      {"zero", KEY_ENTER, 0, 0, false, true},
      {"no key", 0, kNoValue, 0, false, false},
  };
  const Bytes record = Editable(223, 0);
  for (const Case& c : cases) {
    Reset();
    ch_->md.SetB(kmsd::B_highestGear, 2);
    Type(c.typed);
    g_keyState = c.key;
    scr_OrderGearStage(record.data());
    EXPECT_EQ(ch_->sd.gearStage(), c.stored) << c.name;
    const std::vector<Posted> setting = {{MSG_SETTING_TO_PLC, {0, 0}}};
    EXPECT_EQ(Drain(), c.posted ? setting : std::vector<Posted>{}) << c.name;
    if (c.posted) {
      EXPECT_EQ(g_saveRequest, 1) << c.name;
    }
    EXPECT_EQ(g_inputError, c.refused ? 38 : 0) << c.name;
    EXPECT_EQ((g_screenUpdate & SCRUPD_SELECTOR) != 0, c.refused) << c.name;
  }
}

// Record 229 picks its setting by sub-code. Sub 0 stores the typed value as it is (250). Sub 1
// stores ten times the typed value (300 gives 3000), sub 2 a thousand times (2 gives 2000), and
// sub 6 ten times (50 gives 500). A pass without input leaves 12345 intact instead of writing back
// the shown value.
TEST_F(FieldOrders, SettingsAreScaledBackOnlyWhenEdited) {
  struct Case {
    const char* name;
    u8 sub, family;
    f64 typed;  // kNoValue: a pass without input
    i32 before, after;
  } cases[] = {
      {"jog increment", 0, 0, 250, 10, 250},
      {"spindle maximum", 1, 0, 300, 12345, 3000},
      {"untouched spindle maximum keeps its digits", 1, 0, kNoValue, 12345, 12345},
      {"spindle maximum, whole-value editor", 1, 0x10, 300, 12345, 3000},
      {"first gear value", 2, 0, 2, 1500, 2000},
      {"channel value", 6, 0, 50, 1234, 500},
  };
  for (const Case& c : cases) {
    Reset();
    g_controlFlags = c.family;
    // Indexed by sub-code; only subs 0 and 6 are plain integers, while subs 1 and 2 go through the
    // sd accessors.
    i32* fields[] = {&ch_->variableJogIncrement, nullptr, nullptr, nullptr, nullptr, nullptr, &ch_->jogFeed};
    if (c.sub == 1) ch_->sd.setSpindleSpeedMax(c.before);
    else if (c.sub == 2) ch_->sd.setSpindlePositions(0, c.before);
    else *fields[c.sub] = c.before;
    Type(c.typed);
    // No key: the handler only shows the value, so no save is expected.
    if (c.typed == kNoValue) g_keyState = 0;
    Bytes record = Editable(229, c.sub);
    // The whole-value editor takes the value typed behind its address.
    if (c.family == 0x10) {
      // For the 0x10 family, byte 9 of the record is set to 0x40 and the value is typed behind the
      // field name as "V 300".
      record[9] = 0x40;
      std::snprintf(g_inputAddress, sizeof g_inputAddress, "V %g", c.typed);
    }
    scr_OrderSetting(record.data());
    const i32 now = c.sub == 1 ? ch_->sd.spindleSpeedMax() : c.sub == 2 ? ch_->sd.spindlePositions(0) : *fields[c.sub];
    EXPECT_EQ(now, c.after) << c.name;
    EXPECT_EQ(g_saveRequest, c.typed == kNoValue ? 0 : 1) << c.name;
  }
}

// Sub 5 stores the typed plane; typing 7 ends up as 2, the same as typing 2.
TEST_F(FieldOrders, GraphicsPlaneChoiceStaysWithinItsThreePlanes) {
  struct Case {
    f64 typed;
    u8 choice;
  } cases[] = {{1, 1}, {2, 2}, {7, 2}};
  const Bytes record = Editable(229, 5);
  for (const Case& c : cases) {
    Reset();
    Type(c.typed);
    scr_OrderSetting(record.data());
    EXPECT_EQ(g_gfxPlaneChoice, c.choice) << c.typed;
    // The graphics key of the plane redraws the choice, a corrected one too.
    EXPECT_TRUE(g_screenUpdate & SCRUPD_SELECTOR) << c.typed;
  }
}

// The scratch folder is made the setting folder, so the Inch entry of PROJECT.INI can be read back
// after each case.
TEST_F(FieldOrders, InchSettingChangesTheUnitGroupAndTheProjectFile) {
  ASSERT_TRUE(app_AllocFolderBlock());
  const std::string dir = screen_test::ScratchDir("field_orders_inch");
  ASSERT_TRUE(app_SetFolder(g_settingDir, dir.c_str()));
  // G70 and G71 are indexes 5 and 6 of group 3; metric by default.
  ch_->md.SetB(kmsd::B_gIndexOfNumber + 70, 5);
  ch_->md.SetB(kmsd::B_gIndexOfNumber + 71, 6);
  ch_->md.SetB(kmsd::B_groupOfG + 5, 3);
  ch_->md.SetB(kmsd::B_groupOfG + 6, 3);
  ch_->gNumberOfIndex[5] = 70;
  ch_->gNumberOfIndex[6] = 71;
  ch_->sd.setDefaultG(3, 6);
  const Bytes record = Editable(229, 3);
  struct Case {
    f64 typed;
    u8 index;
    const char* ini;
  } cases[] = {{1, 5, "ON"}, {5, 5, "ON"}, {0, 6, "OFF"}};  // 5 is neither unit
  // The cases run without Reset, so each one changes the state the previous case left. Typing 1 or
  // 5 selects index 5 and writes "ON", and typing 0 selects index 6 and writes "OFF". The default
  // G and the active G of group 3 are both checked.
  for (const Case& c : cases) {
    Type(c.typed);
    scr_OrderSetting(record.data());
    EXPECT_EQ(ch_->sd.defaultG(3), c.index) << c.typed;
    EXPECT_EQ(ch_->activeG[3], c.index) << c.typed;
    char value[8] = {};
    plat::GetProfileString("Options", "Inch", "", value, sizeof value, (dir + "PROJECT.INI").c_str());
    EXPECT_STREQ(value, c.ini) << c.typed;
  }
  // Frees the folder block allocated at the start of the test.
  app_FreeFolderBlock();
}

// Sub 1 edits the dry-run feed through util_FeedToInternal in metric per-minute units. Sub 0 edits
// the channel's jog feed, where a typed 7 is stored as 70.
TEST_F(FieldOrders, FeedSettings) {
  ch_->md.SetW(kmsd::W_unitFlags, UNIT_FEED_MIN_METRIC);
  const Bytes dryRun = Editable(237, 1);
  ch_->md.setDryRunFeed(123457);
  g_keyState = 0;
  scr_OrderFeedSetting(dryRun.data());
  EXPECT_EQ(ch_->md.dryRunFeed(), 123457);  // shown, not rounded back
  Type(250);
  scr_OrderFeedSetting(dryRun.data());
  EXPECT_EQ(ch_->md.dryRunFeed(), util_FeedToInternal(250, G_FEED_PER_MINUTE, 71, 0));
  const Bytes channel = Editable(237, 0);
  ch_->jogFeed = 999;
  Type(7);
  scr_OrderFeedSetting(channel.data());
  EXPECT_EQ(ch_->jogFeed, 70);
}

class ScaleBar : public screen_test::DrawingTest {};

// Nothing is drawn on a pass where g_uiState[19] is 0; with 1, the first traced call carries the
// bar's text.
TEST_F(ScaleBar, ShowsTheLengthOfNUnitsOnFullPassesOnly) {
  MakeWindow(640, 480);
  chn_ResetForTests();
  std::vector<TracedCall> calls;
  scr_TraceCallsForTest(&calls);
  g_gfxUnitsPerVirtualUnit = 125;
  // The record holds opcode 232, count 40, attribute 0x13, then x = 100 and y = 200 as 16-bit
  // little-endian words.
  const u8 record[] = {232, 40, 0x13, 100, 0, 200, 0};
  g_uiState[19] = 0;
  scr_OrderScaleBar(record);
  EXPECT_TRUE(calls.empty());
  g_uiState[19] = 1;
  scr_OrderScaleBar(record);
  scr_TraceCallsForTest(nullptr);
  g_gfxUnitsPerVirtualUnit = 1;
  ASSERT_FALSE(calls.empty());
  const TracedCall& tab = calls.front();
  EXPECT_EQ(tab.record, 115);
  // The attribute 0x13 arrives split into its nibbles, 1 and 3, between the count and the
  // position.
  EXPECT_EQ(tab.args, (std::vector<i32>{40, 1, 3, 100, 200}));
  // 40 x 125 internal units are half a millimetre.
  EXPECT_NE(tab.text.find("0.5"), std::string::npos) << tab.text;
}

}  // namespace
