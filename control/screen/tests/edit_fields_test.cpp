// The editable value fields, checked through what they store, post and
// draw: rounding of lengths, the incremental letters, diameters, list cells,
// the settings by name and the byte ranges sent to the PLC.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/data_io_softkeys.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/screen/field_list.h"
#include "control/screen/page_refresh.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/value_fields.h"
#include "control/operator/softkey_dispatch.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"
#include "platform/sys/profile.h"
#include "screen_test_env.h"

namespace {

using Bytes = std::vector<u8>;
using Texts = std::vector<std::string>;
constexpr f64 kNoValue = 9e17;

void W(Bytes& r, i32 v) {
  r.push_back(u8(v));
  r.push_back(u8(v >> 8));
}
// [op][element][attr][x][y][format][flags]([slot])[name].
Bytes Field(u8 op, u8 element, u16 format, u8 flags, const char* name, int slot = -1) {
  Bytes r = {op, element, 0x0F};
  W(r, 100);
  W(r, 200);
  W(r, format);
  r.push_back(flags);
  if (slot >= 0) r.push_back(u8(slot));
  for (const char* c = name; *c; ++c) r.push_back(u8(*c));
  r.push_back(0);
  return r;
}

struct Posted {
  u16 code;
  Bytes data;
  bool operator==(const Posted&) const = default;
};

class EditFields : public screen_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    chn_ResetForTests();
    glb_ResetForTests();
    alm_ResetForTest();
    util_RingResetAll();
    key_ResetForTest();
    key_ResetInputForTest();
    sk_ResetMenuEngineForTest();
    sk_ResetDispatcherForTest();
    scr_ResetFieldListForTest();
    scr_ResetPageRefreshForTest();
    scr_ResetEditFieldsForTest();
    g_controlFlags = 0;
    g_pageFlags = g_pageFlags2 = 0;
    g_screenUpdate = 0;
    g_saveRequest = g_fullRedraw = 0;
    Ch().stateBits = 0x02;
    Ch().md.SetB(kmsd::B_axisMask, 0x05);
    Ch().md.SetB(kmsd::B_axisLetters + 0, 'X');
    Ch().md.SetB(kmsd::B_axisLetters + 1, 255);
    Ch().md.SetB(kmsd::B_axisLetters + 2, 'Z');
    app_BuildChannelVariables();
    g_uiState[19] = 0;
    scr_TraceCallsForTest(&calls_);
  }
  void TearDown() override {
    scr_TraceCallsForTest(nullptr);
    g_uiState[19] = 0;
    DrawingTest::TearDown();
  }
  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  // Enter with `line` typed: the acceptance runs first, as the key dispatch
  // does, then the field takes the value.
  Texts Enter(void (*field)(const u8*), const Bytes& r, const char* line) {
    Run(field, r);  // the field becomes the edited one
    std::snprintf(g_inputLine, sizeof g_inputLine, "%s", line);
    g_keyState = KEY_ENTER;
    key_AcceptInput();
    const Texts out = Run(field, r);
    g_keyState = 0;
    return out;
  }
  Texts Run(void (*field)(const u8*), const Bytes& r) {
    calls_.clear();
    g_fieldCounter = 0;
    g_pageRedraw = 1;
    field(r.data());
    g_pageRedraw = 0;
    Texts out;
    for (const TracedCall& c : calls_)
      if (c.record == 105) out.push_back(c.text);
    return out;
  }
  static std::vector<Posted> Drain() {
    std::vector<Posted> out;
    u8 e[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), Bytes(e + 3, e + n)});
    return out;
  }
  std::vector<TracedCall> calls_;
};

TEST_F(EditFields, LengthsRoundHalfAwayFromZero) {
  struct Case {
    f64 display;
    i32 internal;
  } cases[] = {{1.00004, 10000}, {1.00005, 10001}, {-1.00005, -10001}, {-0.00004, 0}};
  for (const Case& c : cases) EXPECT_EQ(scr_LengthFromDisplay(c.display, 71), c.internal) << c.display;
  EXPECT_EQ(scr_LengthToDisplay(-15000, 71), -2);
  EXPECT_EQ(scr_LengthToDisplay(-14999, 71), -1);
  EXPECT_EQ(scr_LengthToDisplay(2540, 70), 1);
}

TEST_F(EditFields, OffsetsAndToolsSetOrAddedByTheirLetters) {
  // Selected only by their letters; on this lathe the tool's W adds.
  const Bytes offsetX = Field(70, 0, 0x0943, 0x81, "", 1);
  const Bytes toolZ = Field(75, 2, 0x0943, 0x81, "");
  struct Case {
    const Bytes* field;
    const char* typed;
    i32 before, after;
  } cases[] = {{&offsetX, "X1.5", 20000, 15000}, {&offsetX, "U1.5", 20000, 20000}, {&offsetX, "Z1.5", 20000, 20000},
               {&toolZ, "Z1.5", 20000, 15000},   {&toolZ, "W1.5", 20000, 35000},   {&toolZ, "W-0.25", 20000, 17500}};
  for (const Case& c : cases) {
    const bool offset = c.field == &offsetX;
    if (offset) Ch().sd.setZeroOffsets(1, 0, c.before);
    else Ch().sd.setToolTable(2, 2, c.before);
    std::strcpy(g_inputLine, c.typed);
    g_keyState = KEY_ENTER;
    Run(offset ? scr_EditZeroOffset : scr_EditToolValue, *c.field);
    EXPECT_EQ(offset ? Ch().sd.zeroOffsets(1, 0) : Ch().sd.ToolTable(2, 2), c.after) << c.typed;
    const std::vector<Posted> recalc = {{533, {}}};
    EXPECT_EQ(Drain(), offset && c.before != c.after ? recalc : std::vector<Posted>{}) << c.typed;
    g_inputLine[0] = 0;
  }
}

// A zero offset is in use while the code that activates its slot is the
// active code of its group: typed by address it is refused with message 53.
TEST_F(EditFields, ZeroOffsetInUseIsTheSlotOfTheActiveCode) {
  for (u8 g : {54, 55}) {
    Ch().md.SetB(kmsd::B_gIndexOfNumber + g, g);
    Ch().md.SetB(kmsd::B_groupOfG + g, 5);
    Ch().gNumberOfIndex[g] = g;
  }
  // Slots 0 and 1 as the samples have them; no code activates the others.
  for (u32 slot = 0; slot < 15; ++slot) Ch().md.SetB(kmsd::B_offsetSlots + 3 * slot, slot < 2 ? u8(54 + slot) : 255);
  const struct {
    u8 active;
    u8 slot;
    bool refused;
  } cases[] = {{54, 0, true}, {54, 1, false}, {55, 1, true}, {55, 0, false}, {54, 2, false}, {54, 14, false}};
  for (const auto& c : cases) {
    Ch().activeG[5] = c.active;
    Ch().sd.setZeroOffsets(c.slot, 0, 7);
    alm_ResetForTest();
    std::strcpy(g_inputLine, "X  5");
    g_keyState = KEY_ENTER;
    Run(scr_EditZeroOffset, Field(70, 0, 0x0943, 0x40, "X", c.slot));
    EXPECT_EQ(Ch().sd.zeroOffsets(c.slot, 0), c.refused ? 7 : 50000) << int(c.active) << " " << int(c.slot);
    EXPECT_EQ((g_opMessages[53 / 8] >> (53 % 8)) & 1, c.refused) << int(c.active) << " " << int(c.slot);
    g_inputLine[0] = 0;
    Drain();
  }
}

// The range fields of the line graphics follow the plotted plane: in G18
// on a machine that started in G17, X across and Z up.
TEST_F(EditFields, GraphicsRangeFieldsFollowThePlottedPlane) {
  const i32 range[6] = {-100000, 1000000, 0, 0, -300000, 100000};
  for (u32 i = 0; i < 6; ++i) g_aset->SetL(aset::L_plotRange + i, range[i]);
  gfx_ResetForTest();
  gfx_SelectPlane(0, 18);
  const char* shown[4] = {"-10.000", "-30.000", "100.000", "10.000"};
  for (u8 m = 0; m < 4; ++m) {
    const Texts t = Run(scr_EditAxisLength, Field(224, u8(0x80 | m), 0x0943, 0, ""));
    ASSERT_EQ(t.size(), 1u) << int(m);
    EXPECT_NE(t[0].find(shown[m]), std::string::npos) << t[0];
  }
  // A value typed into the vertical end goes to Z max.
  Enter(scr_EditAxisLength, Field(224, 0x93, 0x0943, 0x01, ""), "25");
  EXPECT_EQ(g_aset->L(aset::L_plotRange + 5), 250000);
  // The scale value is shown and never edited.
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.3f", gfx_ScaleValue());
  const AsetBlock before = *g_aset;
  const Texts t = Enter(scr_EditAxisLength, Field(224, 0x70, 0x0943, 0x01, ""), "5");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NE(t[0].find(scale), std::string::npos) << t[0] << " " << scale;
  EXPECT_EQ(std::memcmp(&before, g_aset, sizeof before), 0);
  gfx_ResetForTest();
}

TEST_F(EditFields, CursorFieldTakesTheTypedValueAndShowsIt) {
  const Bytes y = Field(70, 2, 0x0943, 0x01, "", 1);  // slot 1, Z
  EXPECT_EQ(Enter(scr_EditZeroOffset, y, "-12.345"), Texts{"  -12.345"});
  EXPECT_EQ(Ch().sd.zeroOffsets(1, 2), -123450);
  EXPECT_EQ(g_saveRequest, 1);
  EXPECT_STREQ(g_inputLine, "");
  // A value with too many decimals is refused before it reaches the table.
  EXPECT_EQ(Enter(scr_EditZeroOffset, y, "1.2345"), Texts{"  -12.345"});
  EXPECT_EQ(g_inputError, 2);
  EXPECT_EQ(Ch().sd.zeroOffsets(1, 2), -123450);
  // The axis the channel does not have is blank.
  EXPECT_EQ(Run(scr_EditZeroOffset, Field(70, 1, 0x0943, 0x01, "", 1)), Texts{"         "});
}

TEST_F(EditFields, LatheToolLengthIsTypedAsADiameter) {
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  Ch().md.SetW(kmsd::W_diameterWordBits, u16(0x01 << 8));
  char plane[sizeof g_planeLetters];
  std::memcpy(plane, g_planeLetters, sizeof plane);
  std::memcpy(g_planeLetters, "ZXKI", 4);
  Ch().sd.setToolKind(3, 3);
  Enter(scr_EditToolValue, Field(74, 3, 0x0943, 0x01, ""), "20");
  EXPECT_EQ(Ch().sd.ToolTable(1, 3), 100000);  // radius 10 mm
  // A milling tool (kind 0) keeps its length as typed.
  Enter(scr_EditToolValue, Field(74, 5, 0x0943, 0x01, ""), "20");
  EXPECT_EQ(Ch().sd.ToolTable(1, 5), 200000);
  std::memcpy(g_planeLetters, plane, sizeof plane);
  // Tool 101 is past the table: blank, and nothing is written.
  EXPECT_EQ(Run(scr_EditToolValue, Field(74, 101, 0x0943, 0x01, "")), Texts{"         "});
}

TEST_F(EditFields, OnlyTheCursorFieldTakesTheValue) {
  // Two rows of length and radius; the cursor on the second field of the
  // page. The radius column is a diameter with tool-data option 0x08.
  Ch().md.SetW(kmsd::W_diameterWordBits, u16(0x08 << 8));
  const Bytes cells[] = {Field(74, 1, 0x0943, 0x01, ""), Field(76, 1, 0x0943, 0x01, ""), Field(74, 2, 0x0943, 0x01, ""),
                         Field(76, 2, 0x0943, 0x01, "")};
  g_cursorField = 2;
  const auto pass = [&] {
    g_fieldCounter = 0;
    g_pageRedraw = 1;
    for (const Bytes& c : cells) scr_EditToolValue(c.data());
    g_pageRedraw = 0;
  };
  pass();
  std::strcpy(g_inputLine, "3");
  g_keyState = KEY_ENTER;
  key_AcceptInput();
  pass();
  EXPECT_EQ(Ch().sd.ToolTable(3, 1), 15000);  // diameter 3: radius 1.5 mm
  EXPECT_EQ(Ch().sd.ToolTable(1, 1), 0);
  EXPECT_EQ(Ch().sd.ToolTable(1, 2), 0);
  EXPECT_EQ(Ch().sd.ToolTable(3, 2), 0);
}

TEST_F(EditFields, ToolInUseIsNotChangedByItsLetter) {
  Ch().offsetNumber = 2;
  Ch().sd.setToolTable(3, 2, 5000);
  std::strcpy(g_inputLine, "R0.5");
  g_keyState = KEY_ENTER;
  Run(scr_EditToolValue, Field(76, 2, 0x0943, 0x40, ""));
  EXPECT_EQ(Ch().sd.ToolTable(3, 2), 5000);
  EXPECT_TRUE(g_opMessages[53 / 8] & (1 << (53 % 8)));
  EXPECT_EQ(g_keyState, 0);
}

TEST_F(EditFields, ListCellsOfOneAndTwoColumns) {
  struct Case {
    u16 column2;
    u8 flags, row;
    i16 dx, dy;
  } cases[] = {{0, 0, 3, 0, 60}, {300, 0x02, 1, 0, 20}, {300, 0x02, 5, 300, 20}, {300, 0, 5, 300, 40}};
  for (const Case& c : cases) {
    Bytes d;
    for (i32 v : {0, 20, i32(c.column2), 20}) W(d, v);
    d.push_back(8);
    d.push_back(c.flags);
    g_listDescriptor = d.data();
    g_listRow = c.row;
    i16 dx = -1, dy = -1;
    scr_ListCellOffset(&dx, &dy);
    EXPECT_EQ(dx, c.dx) << int(c.row);
    EXPECT_EQ(dy, c.dy) << int(c.row);
  }
  g_listDescriptor = nullptr;
  g_listRow = 0;
}

TEST_F(EditFields, RParametersEndAt1999AndToolColumnsAt100) {
  // R699 is the channel's, R700 the setting block's; the cursor on the
  // second field.
  g_cursorField = 2;
  g_pageRedraw = 1;
  g_fieldCounter = 0;
  const Bytes r699 = Field(207, 254, 0x0943, 0x01, ""), r700 = Field(207, 254, 0x0943, 0x01, "");
  const auto both = [&] {
    g_fieldCounter = 0;
    g_listFirstRow = g_listCurrentRow = 699;
    scr_EditValueRecord(r699.data());
    g_listFirstRow = g_listCurrentRow = 700;
    scr_EditValueRecord(r700.data());
  };
  both();
  std::strcpy(g_inputLine, "4.5");
  g_keyState = KEY_ENTER;
  key_AcceptInput();
  both();
  g_keyState = 0;
  g_pageRedraw = 0;
  EXPECT_EQ(glb_GetRParam(Ch(), 699), 0);
  EXPECT_EQ(glb_GetRParam(Ch(), 700), 4.5);
  EXPECT_EQ(g_aset->rParam(700), 4.5);
  g_cursorField = 1;
  glb_SetRParam(Ch(), 1999, 2.5);
  const Bytes last = Field(207, 254, 0x0943, 0x01, "");
  g_listFirstRow = 1999;
  g_listCurrentRow = 1999;
  EXPECT_EQ(Enter(scr_EditValueRecord, last, "7.25"), Texts{"    7.250"});
  EXPECT_EQ(glb_GetRParam(Ch(), 1999), 7.25);
  g_listFirstRow = 2000;
  EXPECT_EQ(Run(scr_EditValueRecord, last), Texts{"         "});
  g_listFirstRow = 101;
  EXPECT_EQ(Run(scr_EditValueRecord, Field(72, 254, 0x0050, 0x01, "")), Texts{"     "});
  g_listFirstRow = g_listCurrentRow = 0;
}

TEST_F(EditFields, SpindleExtraZeroMeansNone) {
  const Bytes extra = Field(228, 4, 0x0010, 0x01, "");
  g_pendingValues[4] = 1;
  Enter(scr_EditValueRecord, extra, "0");
  EXPECT_EQ(g_pendingValues[4], 0xFFFF);
  // The first value into the extra byte drops the pending speed.
  g_pendingValues[0] = 500;
  Enter(scr_EditValueRecord, extra, "1");
  EXPECT_EQ(g_pendingValues[4], 1);
  EXPECT_EQ(g_pendingValues[0], 0);
  Enter(scr_EditValueRecord, extra, "2");
  EXPECT_EQ(g_pendingValues[4], 0xFFFF);
  EXPECT_EQ(g_inputError, 8);
}

TEST_F(EditFields, AddressFieldShowsItsValueThenTakesTheTypedOne) {
  // Family 0x10: S and a blank typed put the value behind them; Enter on
  // "S 150" stores 150 and empties both lines. The field beside it keeps
  // its value.
  g_controlFlags = 0x10;
  u16 values[2] = {120, 7};
  const auto pass = [&values] {
    g_editBase = reinterpret_cast<u8*>(values);
    g_fieldCounter = 0;
    scr_EditValueField(0, 0, 0x0F, 10, 20, 0x0050, 0x41, "S", 2);
    scr_EditValueField(0, 1, 0x0F, 10, 40, 0x0050, 0x41, "M", 2);
    g_editBase = nullptr;
  };
  std::strcpy(g_inputAddress, "S ");
  std::strcpy(g_inputLine, "S");
  pass();
  EXPECT_STREQ(g_inputAddress, "S 120");
  EXPECT_STREQ(g_inputLine, "S 120");
  std::strcpy(g_inputAddress, "S 150");
  std::strcpy(g_inputLine, "S 150");
  g_keyState = KEY_ENTER;
  pass();
  EXPECT_EQ(values[0], 150);
  EXPECT_EQ(values[1], 7);
  EXPECT_STREQ(g_inputLine, "");
  EXPECT_STREQ(g_inputAddress, "");
}

TEST_F(EditFields, PlcSettingsSendExactlyTheBytesWritten) {
  u8* plc = Ch().sd.plcRetain();
  Enter(scr_EditPlcSetting, Field(226, 2, 0x0050, 0x01, ""), "4660");
  EXPECT_EQ(plc[6], 0x12);
  EXPECT_EQ(plc[7], 0x34);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{525, {6, 7}}}));
  // The same value again sends nothing.
  Enter(scr_EditPlcSetting, Field(226, 2, 0x0050, 0x01, ""), "4660");
  EXPECT_TRUE(Drain().empty());
  // The remaining-count setting shows bytes 4-7 minus 8-11 and writes 8-11.
  plc[6] = 0;
  plc[7] = 100;
  plc[11] = 30;
  EXPECT_EQ(Run(scr_EditSettingValue, Field(230, 0, 0x0050, 0x01, "")), Texts{"   70"});
  plc[4] = plc[5] = plc[6] = plc[7] = 0;
  EXPECT_EQ(Run(scr_EditSettingValue, Field(230, 0, 0x0050, 0x01, "")), Texts{"   30"});
  Enter(scr_EditSettingValue, Field(230, 0, 0x0050, 0x01, ""), "45");
  EXPECT_EQ(plc[11], 45);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{525, {8, 11}}}));
}

// A value beyond the width of its PLC setting is refused, not wrapped: the
// bytes stay and nothing goes to the PLC.
TEST_F(EditFields, PlcSettingsRefuseValuesBeyondTheirWidth) {
  const struct {
    u8 op;
    const char* typed;
    Bytes bytes;  // bytes 6.. after Enter
    bool taken;
  } cases[] = {
      {226, "70000", {0x11, 0x22}, false}, {226, "65535", {0xFF, 0xFF}, true}, {226, "-1", {0x11, 0x22}, false},
      {227, "300", {0x11}, false},          {227, "255", {0xFF}, true},
      {225, "-5", {0xFF, 0xFF, 0xFF, 0xFB}, true},  // a negative long stays negative
      {225, "3000000000", {0x11, 0x22, 0x33, 0x44}, false},
  };
  u8* plc = Ch().sd.plcRetain();
  for (const auto& c : cases) {
    const u8 old[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(plc + 6, old, 4);
    g_inputError = 0;
    Enter(scr_EditPlcSetting, Field(c.op, 2, 0x1A0, 0x01, ""), c.typed);
    EXPECT_EQ(Bytes(plc + 6, plc + 6 + c.bytes.size()), c.bytes) << c.typed;
    EXPECT_EQ(Drain().size(), c.taken ? 1u : 0u) << c.typed;
    EXPECT_EQ(g_inputError, c.taken ? 0 : 38) << c.typed;
  }
  // Family 0x10 names the refusal with operator message 48.
  g_controlFlags = 0x10;
  u16 value = 120;
  std::strcpy(g_inputAddress, "S 70000");
  std::strcpy(g_inputLine, "S 70000");
  g_keyState = KEY_ENTER;
  g_editBase = reinterpret_cast<u8*>(&value);
  g_fieldCounter = 0;
  scr_EditValueField(0, 0, 0x0F, 10, 20, 0x0050, 0x41, "S", 2);
  g_editBase = nullptr;
  EXPECT_EQ(value, 120);
  EXPECT_TRUE(g_opMessages[6] & 1);
}

// The first offset of the selected holder: without a holder the field is
// blank and takes nothing, so no byte beyond the holder table is written.
TEST_F(EditFields, HolderOffsetNeedsASelectedHolder) {
  const struct {
    u8 holder;
    bool taken;
  } cases[] = {{255, false}, {0, false}, {24, false}, {1, true}, {23, true}};
  for (const auto& c : cases) {
    g_aset->setRParam(718, 1.5);
    std::memset(g_aset->bytes + 263, 0, 25);
    g_selectedHolder = c.holder;
    const Texts shown = Enter(scr_EditSettingValue, Field(230, 38, 0x0030, 0x01, ""), "7");
    EXPECT_EQ(g_aset->rParam(718), 1.5) << int(c.holder);
    EXPECT_EQ(g_inputLine[0] == 0, c.taken) << int(c.holder);
    if (c.taken) EXPECT_EQ(g_aset->bytes[263 + c.holder], 7);
    else EXPECT_EQ(shown, Texts{"   "}) << int(c.holder);
  }
  g_selectedHolder = 0;
}

// On a lathe the turning tables of the 3D view options go through the view
// (here not loaded: it refuses); a milling machine stores the value.
TEST_F(EditFields, TurningTablesGoThroughTheView) {
  g_listCurrentRow = g_listFirstRow = 0;
  const struct {
    bool mill;
    u8 sub;
    u8 stored;
    u8 message;
  } cases[] = {{false, 40, 0, 38}, {false, 41, 0, 38}, {true, 40, 5, 0}, {true, 41, 5, 0}};
  for (const auto& c : cases) {
    Ch().md.SetB(kmsd::B_axisLetters + 1, c.mill ? 'Y' : 255);
    Ch().md.SetB(kmsd::B_axisMask, c.mill ? 0x07 : 0x05);
    app_BuildChannelVariables();
    g_aset->bytes[315] = g_aset->bytes[340] = 0;
    g_inputError = 0;
    Enter(scr_EditSettingValue, Field(230, c.sub, 0x0030, 0x01, ""), "5");
    EXPECT_EQ(g_aset->bytes[c.sub == 40 ? 315 : 340], c.stored) << c.mill << int(c.sub);
    EXPECT_EQ(g_inputError, c.message) << c.mill << int(c.sub);
  }
}

// The first offset of the selected holder: a value also sets the second
// offset one higher; Enter alone goes back to the holder list on it.
TEST_F(EditFields, SelectedHolderOffsetSetsTheSecondOrReturns) {
  g_selectedHolder = 2;
  u8* offset1 = g_aset->bytes + 263 + 2;
  Enter(scr_EditSettingValue, Field(230, 38, 0x0030, 0x01, ""), "3");
  EXPECT_EQ(offset1[0], 3);
  EXPECT_EQ(offset1[25], 4);
  EXPECT_EQ(g_keyState, 0);
  g_listCurrentRow = g_listFirstRow = 0;
  g_holderSelectPending = 1;
  g_repaintRequest = 0;
  g_inputLine[0] = 0;
  g_keyState = KEY_ENTER;
  Run(scr_EditSettingValue, Field(230, 38, 0x0030, 0x01, ""));
  EXPECT_EQ(g_keyState, 0);
  EXPECT_EQ(g_repaintRequest, 1);
  EXPECT_EQ(g_holderSelectPending, 0);
  EXPECT_EQ(g_listCurrentRow, 2);
  EXPECT_EQ(g_listFirstRow, 2);
  EXPECT_EQ(offset1[0], 3);
  g_selectedHolder = 0;
  g_listCurrentRow = g_listFirstRow = 0;
  g_repaintRequest = 0;
}

TEST_F(EditFields, NamedSettingQueryAndValue) {
  const std::string dir = screen_test::ScratchDir("named_settings");
  char* savedSettings = g_settingDir;
  g_settingDir = const_cast<char*>(dir.c_str());
  Bytes plc = {165, 1, 3};
  for (char c : std::string("PL3=")) plc.push_back(u8(c));
  plc.push_back(0);
  Ch().sd.plcRetain()[3] = 17;
  g_keyState = KEY_ENTER;
  std::strcpy(g_inputLine, "PL3=");
  Run(scr_ApplyNamedSetting, plc);
  EXPECT_STREQ(g_inputLine, "PL3=17");  // the name alone shows its value
  std::strcpy(g_inputLine, "PL3=200");
  Run(scr_ApplyNamedSetting, plc);
  EXPECT_EQ(Ch().sd.plcRetain()[3], 200);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{525, {3, 3}}}));
  std::strcpy(g_inputLine, "PL3=256");  // above a byte: refused
  Run(scr_ApplyNamedSetting, plc);
  EXPECT_EQ(Ch().sd.plcRetain()[3], 200);
  EXPECT_TRUE(g_opMessages[48 / 8] & (1 << (48 % 8)));
  // Language 4 does not exist; a missing library is refused before writing.
  Bytes lang = {165, 5, 0};
  for (char c : std::string("LAN=")) lang.push_back(u8(c));
  lang.push_back(0);
  for (const char* typed : {"LAN=4", "LAN=2"}) {
    alm_ResetForTest();
    std::strcpy(g_inputLine, typed);
    Run(scr_ApplyNamedSetting, lang);
    EXPECT_STREQ(g_inputLine, typed);
    EXPECT_TRUE(g_opMessages[48 / 8] & (1 << (48 % 8))) << typed;
  }
  EXPECT_FALSE(std::ifstream(dir + "PROJECT.INI").good());
  g_settingDir = savedSettings;
}

// Each Enter reads what is typed now: a refusal before it neither turns the
// next value into 0 nor keeps the line of a value taken.
TEST_F(EditFields, NamedSettingAfterARefusalTakesTheTypedValue) {
  const std::string dir = screen_test::ScratchDir("named_after_refusal");
  char* savedSettings = g_settingDir;
  g_settingDir = const_cast<char*>(dir.c_str());
  for (u8 g : {70, 71}) {
    Ch().md.SetB(kmsd::B_gIndexOfNumber + g, g);
    Ch().md.SetB(kmsd::B_groupOfG + g, 3);
    Ch().gNumberOfIndex[g] = g;
  }
  Ch().sd.setDefaultG(3, 71);
  Bytes page;
  for (const auto& [type, name] : {std::pair<u8, const char*>{4, "INC="}, {5, "LAN="}, {1, "PL3="}}) {
    page.insert(page.end(), {165, type, 3});
    page.insert(page.end(), name, name + 4);
    page.push_back(0);
  }
  page.push_back(255);
  g_pageFieldList = page.data();
  g_pageFieldListSize = u32(page.size());
  const struct {
    const char* typed;
    bool refused, inch;
    u8 plc3;
  } cases[] = {
      {"INC=1", false, true, 0}, {"INC=2", true, true, 0},   {"INC=1", false, true, 0},
      {"LAN=4", true, true, 0},  {"LAN=2", true, true, 0},   {"PL3=7", false, true, 7},
      {"INC=2", true, true, 7},  {"PL3=9", false, true, 9},  {"INC=0", false, false, 9},
  };
  for (const auto& c : cases) {
    std::strcpy(g_inputLine, c.typed);
    g_keyState = KEY_ENTER;
    scr_RefreshPage(0);
    g_keyState = 0;
    EXPECT_EQ((g_opMessages[48 / 8] >> (48 % 8)) & 1, c.refused) << c.typed;
    EXPECT_STREQ(g_inputLine, c.refused ? c.typed : "") << c.typed;
    EXPECT_EQ(Ch().sd.defaultG(3), c.inch ? 70 : 71) << c.typed;
    EXPECT_EQ(Ch().sd.plcRetain()[3], c.plc3) << c.typed;
  }
  char inch[8] = "";
  plat::GetProfileString("Options", "Inch", "", inch, sizeof inch, (dir + "PROJECT.INI").c_str());
  EXPECT_STREQ(inch, "OFF");
  g_pageFieldList = nullptr;
  g_pageFieldListSize = 0;
  g_settingDir = savedSettings;
}

// The port frames and the alternative devices by name; type 17 does nothing.
TEST_F(EditFields, NamedPortFramesAndDevices) {
  const struct {
    u8 type;
    const char* typed;
    bool refused;
    std::vector<std::pair<u32, u8>> bytes;  // setting-block bytes after Enter
  } cases[] = {
      {8, "126", false, {{214, 8}, {215, 8}, {216, 1}, {217, 1}, {218, 'E'}, {219, 'E'}, {223, 1}}},
      {8, "68", true, {{214, 8}, {223, 1}}},  // data bits field 1
      {8, "8", true, {{214, 8}}},             // stop bits field 0
      {14, "216", false, {{225, 7}, {226, 2}, {227, 'O'}, {214, 8}}},
      {11, "1", false, {{221, '2'}}},       {11, "2", true, {{221, '2'}}},
      {12, "2", false, {{222, 'C'}}},       {12, "3", true, {{222, 'C'}}},
      {17, "5", false, {{221, '2'}}},
  };
  for (const auto& c : cases) {
    Bytes r = {165, c.type, 0};
    for (char ch : std::string("SET=")) r.push_back(u8(ch));
    r.push_back(0);
    alm_ResetForTest();
    std::snprintf(g_inputLine, sizeof g_inputLine, "SET=%s", c.typed);
    g_keyState = KEY_ENTER;
    Run(scr_ApplyNamedSetting, r);
    EXPECT_EQ((g_opMessages[48 / 8] >> (48 % 8)) & 1, c.refused) << int(c.type) << " " << c.typed;
    for (const auto& [at, value] : c.bytes) EXPECT_EQ(g_aset->bytes[at], value) << int(c.type) << " " << c.typed << " @" << at;
  }
  // The name alone shows the frame packed as it was typed.
  std::strcpy(g_inputLine, "SET=");
  Run(scr_ApplyNamedSetting, Bytes{165, 8, 0, 'S', 'E', 'T', '=', 0});
  EXPECT_STREQ(g_inputLine, "SET=126");
}

// The item numbers of the data I/O key are settings-list values.
TEST_F(EditFields, SettingsListEditsTheDataIoItemNumbers) {
  const struct {
    u8 sub;
    const char* typed;
    u32 expected;
    u32 (*value)();
  } cases[] = {
      {12, "7", 7, [] { return u32(g_dioRpaNumber); }},     {13, "250", 250, [] { return u32(g_dioRangeFrom); }},
      {14, "9999", 9999, [] { return u32(g_dioRangeTo); }}, {15, "3", 3, [] { return u32(g_dioRange2From); }},
      {16, "4", 4, [] { return u32(g_dioRange2To); }},      {26, "2", 2, [] { return u32(g_dioZoaNumber); }},
      {12, "300", 7, [] { return u32(g_dioRpaNumber); }},   // beyond the byte: refused
  };
  for (const auto& c : cases) {
    Enter(scr_EditSettingValue, Field(230, c.sub, 0x0050, 0x01, ""), c.typed);
    EXPECT_EQ(c.value(), c.expected) << int(c.sub) << " " << c.typed;
  }
  EXPECT_EQ(Run(scr_EditSettingValue, Field(230, 13, 0x0050, 0x01, "")), Texts{"  250"});
  g_dioRpaNumber = g_dioZoaNumber = 0;
  g_dioRangeFrom = g_dioRangeTo = g_dioRange2From = g_dioRange2To = 0;
}

TEST_F(EditFields, ReferencePositionByNameInMillimetres) {
  Ch().sd.setReferencePosition(0, 125000);
  Bytes ref = {165, 0, 'X'};
  for (char c : std::string("XRF=")) ref.push_back(u8(c));
  ref.push_back(0);
  g_keyState = KEY_ENTER;
  std::strcpy(g_inputLine, "XRF=");
  Run(scr_ApplyNamedSetting, ref);
  EXPECT_STREQ(g_inputLine, "XRF=12.500");
  std::strcpy(g_inputLine, "XRF=-7.25");
  Run(scr_ApplyNamedSetting, ref);
  EXPECT_EQ(Ch().sd.referencePosition(0), -72500);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{525, {0, 0}}}));
  EXPECT_STREQ(g_inputLine, "");
}

TEST_F(EditFields, ProgramSubFolderByName) {
  const std::string dir = screen_test::ScratchDir("sub_folder");
  std::filesystem::create_directories(dir + "PARTS");
  char* savedDir = g_programDir;
  char* savedFolder = g_programFolder;
  std::string cwd = std::filesystem::current_path().string() + "/";
  g_programDir = const_cast<char*>(dir.c_str());
  g_programFolder = cwd.data();
  Bytes r = {220, 12, 0x0F};
  W(r, 100);
  W(r, 200);
  char* folder = reinterpret_cast<char*>(g_aset->bytes + 130);
  struct Case {
    const char* typed;
    u8 error;
    const char* stored;
  } cases[] = {{"..", 4, ""}, {"A:B", 4, ""}, {"X\\Y", 4, ""}, {"parts", 0, "PARTS"}};
  for (const Case& c : cases) {
    g_inputError = 0;
    std::strcpy(g_inputLine, c.typed);
    g_keyState = KEY_ENTER;
    Run(scr_EditTextSetting, r);
    EXPECT_EQ(g_inputError, c.error) << c.typed;
    EXPECT_STREQ(folder, c.stored) << c.typed;
  }
  EXPECT_EQ(g_pendingSoftkey, 0);
  g_keyState = KEY_DEL;  // Del empties it
  Run(scr_EditTextSetting, r);
  EXPECT_STREQ(folder, "");
  // An unknown folder asks to be made: the next Enter makes it, Backspace or
  // Esc gives it up.
  for (const u16 key : {KEY_BACKSPACE, KEY_ESC, KEY_ENTER}) {
    std::strcpy(g_inputLine, "NEWDIR");
    g_keyState = KEY_ENTER;
    Run(scr_EditTextSetting, r);
    EXPECT_EQ(g_inputError, 6);
    EXPECT_EQ(g_pendingSoftkey, 249);
    EXPECT_STREQ(g_inputLine, "NEWDIR");
    g_keyState = key;
    sk_Execute(0, 0, 0);
    EXPECT_EQ(g_pendingSoftkey, 0) << key;
    EXPECT_EQ(std::filesystem::is_directory(dir + "NEWDIR"), key == KEY_ENTER) << key;
  }
  EXPECT_STREQ(folder, "NEWDIR");
  EXPECT_STREQ(g_inputLine, "");
  // A language without its library is refused.
  Bytes lang = {221, 2, 0x0F};
  W(lang, 100);
  W(lang, 220);
  std::strcpy(g_inputLine, "xx");
  g_keyState = KEY_ENTER;
  Run(scr_EditTextSetting, lang);
  EXPECT_EQ(g_inputError, 7);
  EXPECT_STRNE(g_aset->languageCode(), "XX");
  g_programDir = savedDir;
  g_programFolder = savedFolder;
}

TEST_F(EditFields, VersionListOfTheModulesOnTheBus) {
  ModuleVersionBlock& v = *g_moduleVersionBlock;
  std::memset(v.busAddress, 255, sizeof v.busAddress);
  v.busAddress[0] = 253;
  v.busAddress[1] = 0;
  v.busAddress[2] = 16;
  v.systemVersion[0] = 0x0102;
  v.systemVersion[1] = 0x0E0E;
  v.secondVersion[1] = 0x0401;
  v.systemVersion[2] = 0x0203;
  v.secondVersion[2] = 0x0001;
  Bytes list = {202};
  for (i32 n : {0, 9, 0, 20}) W(list, n);
  list.push_back(6);
  list.push_back(0);
  g_listDescriptor = list.data() + 1;
  Texts seen;
  for (u8 row = 1; row <= 4; ++row) {
    g_listRow = row - 1;
    g_listFirstRow = 1;
    Bytes r = {236, 254, 0x0F};
    W(r, 10);
    W(r, 100);
    r.push_back(24);
    const Texts t = Run(scr_DrawVersionLine, r);
    seen.push_back(t.empty() ? "<none>" : t[0].substr(0, t[0].find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(seen, (Texts{"RS485   1.02", "AC     14.14/ 4.01", "PLC     2.03/ 0.01", ""}));
  EXPECT_EQ(plat::GetU16(g_listDescriptor + 2), 2);
  g_listDescriptor = nullptr;
  g_listRow = 0;
  g_listFirstRow = 0;
}

TEST_F(EditFields, HighlightsInvertOnlyWhenTheirStateChanges) {
  Bytes r = {150};
  for (i32 v : {10, 10, 60, 30}) W(r, v);
  r.push_back(7);  // drawn state bit g
  r.push_back(0);
  r.push_back(0);  // flags: the state is mode bit 7
  W(r, 0);
  const auto inverted = [&] {
    Run(scr_DrawHighlight, r);
    return std::count_if(calls_.begin(), calls_.end(), [](const TracedCall& c) { return c.record == 118; });
  };
  EXPECT_EQ(inverted(), 0);
  sk_SetModeBit(7, true);
  EXPECT_EQ(inverted(), 1);
  EXPECT_EQ(inverted(), 0);  // never twice in a row
  sk_SetModeBit(7, false);
  EXPECT_EQ(inverted(), 1);
}

TEST_F(EditFields, UnitTextAndStatusCharacter) {
  // The unit text follows the active code of the inch/metric group.
  Ch().md.SetB(kmsd::B_gIndexOfNumber + 70, 5);
  Ch().md.SetB(kmsd::B_gIndexOfNumber + 71, 6);
  Ch().md.SetB(kmsd::B_groupOfG + 5, 3);
  Ch().md.SetB(kmsd::B_groupOfG + 6, 3);
  Ch().gNumberOfIndex[5] = 70;
  Ch().gNumberOfIndex[6] = 71;
  Ch().activeG[3] = 6;
  Bytes unit = {157, 0x0F};
  W(unit, 10);
  W(unit, 20);
  for (char c : std::string("mm\\in")) unit.push_back(u8(c));
  unit.push_back(0);
  g_uiState[19] = 1;
  EXPECT_EQ(Run(scr_DrawUnitText, unit), Texts{"mm"});
  Ch().activeG[3] = 5;
  EXPECT_EQ(Run(scr_DrawUnitText, unit), Texts{"in"});
  // A status character: normal, then the one of the set status bit; a bit
  // beyond the status bytes is clear.
  Bytes status = {156, 0x0F};
  W(status, 10);
  W(status, 40);
  for (u8 b : {2, 20, 21, 9, 200}) status.push_back(b);
  for (char c : std::string("-AB")) status.push_back(u8(c));
  EXPECT_EQ(Run(scr_DrawStatusChar, status), Texts{"-"});
  Ch().plcStatusBytes[1] = 0x02;  // bit 9
  EXPECT_EQ(Run(scr_DrawStatusChar, status), Texts{"A"});
  g_uiState[19] = 0;
}

TEST_F(EditFields, ModeBitChangesOnlyOnce) {
  scr_SetModeBit(5, 0x81);
  EXPECT_TRUE(sk_ModeBit(5));
  EXPECT_EQ(g_fullRedraw, 1);
  g_fullRedraw = 0;
  scr_SetModeBit(5, 0x81);
  EXPECT_EQ(g_fullRedraw, 0);
  scr_SetModeBit(5, 0);
  EXPECT_FALSE(sk_ModeBit(5));
}

}  // namespace
