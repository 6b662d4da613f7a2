// DNC state reports: the items of the state frame in both forms, the
// position and version frames, and the change report that answers awaited
// commands.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "control/nc/reader.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/dnc.h"
#include "control/transfer/tests/dnc_host_fixture.h"

namespace {

using namespace dnc_test;

// Fixture for the report frames: each test starts with no alarms and no run-state bits, and
// tear-down frees the program line that Line made. Sent, State and Line are the helpers through
// which most cases read what the control put on the line.
class DncReportTest : public DncTest {
 protected:
  void SetUp() override {
    DncTest::SetUp();
    // Cleared before each test so an alarm or message left by another test cannot show up in the
    // alarm items or trigger an alarm-state report.
    alm_ResetForTest();
    Ch().stateBits = 0;
  }
  void TearDown() override {
    // The line is freed and the reader then cleared, in that order, before the base tear-down, so
    // the channel's reader is not left pointing at the freed line.
    if (line_) prg_FreeLine(line_);
    Ch().reader.currentLine = nullptr;
    alm_ResetForTest();
    DncTest::TearDown();
  }
  // The data of the one frame sent since the last call.
  Bytes Sent(const char* name) {
    // Takes every frame the host side received since the last read, so a second frame or none
    // fails here rather than in the caller's data check.
    const std::vector<HostFrame> out = Replies();
    EXPECT_EQ(out.size(), 1u);
    // Returns no data on a wrong count so callers compare against an empty vector instead of
    // indexing a frame that is not there.
    if (out.size() != 1) return {};
    EXPECT_EQ(out[0].Name(), name);
    // Report frames are replies and carry 'E' in the packet-counter byte.
    EXPECT_EQ(out[0].packet, 'E');
    return out[0].data;
  }
  // The items of a state frame, without the mask of the binary form.
  Bytes State(u32 mask) {
    // Only the binary form puts the four-byte mask in front of the items; it is checked against
    // the requested mask and stripped, so both forms compare the same item bytes.
    EXPECT_TRUE(dnc_SendState(mask));
    Bytes d = Sent("C,Z");
    if (!Ascii()) {
      EXPECT_GE(d.size(), 4u);
      EXPECT_EQ(plat::GetU32(d.data()), mask);
      d.erase(d.begin(), d.begin() + 4);
    }
    return d;
  }
  // Each call replaces the previous line, so a loop can set a fresh line per case.
  void Line(const std::string& text) {
    if (line_) prg_FreeLine(line_);
    line_ = prg_NewLine(0, text.c_str(), u32(text.size()));
    Ch().reader.currentLine = line_;
  }
  static void Program(u32 level, const char* name, u16 flags = 0) {
    // snprintf with 16 keeps at most 15 characters plus the terminator in the level's name.
    std::snprintf(Ch().programStack.levels[level].name, 16, "%s", name);
    Ch().programStack.levels[level].flags = flags;
  }
  // Update bits are packed 16 to a word, so bit 35 sets bit 3 of word 2.
  static void Bit(u32 b) { Ch().updateBits[b / 16] |= u16(1u << (b % 16)); }
  ProgramLine* line_ = nullptr;
};

// ---- State frame -------------------------------------------------------------------------------

TEST_F(DncReportTest, TheStateFrameCarriesTheItemsOfItsMask) {
  // `set` prepares the channel; `binary` holds the items after the mask and `ascii` the text of
  // the reduced form.
  struct Case {
    const char* name;
    std::function<void()> set;
    u32 mask;
    Bytes binary;
    std::string ascii;
  };
  // Worked values: "O1234" gives 0x04D2 = 1234, low byte first; overrides in tenths round to whole
  // percent, 1005 to 101 and 494 to 49; message 12 becomes the hex digit 'C' in the ASCII form; a
  // PLC bit's number is byte times 8 plus bit, so byte 0 bit 3 gives 3 and byte 1 bit 0 gives 8.
  // The block goes out with a two-byte length in the binary form and as nothing in the ASCII one.
  const Case cases[] = {
      {"run state of a channel neither running, stopped nor reset", [] {}, DNC_ITEM_RUN_STATE, {}, ""},
      {"automatic, referenced, running, skip on, main program 1234",
       [] {
         Ch().stateBits = 0x80 | 0x04 | 0x01 | 0x08;
         Ch().statusFlags = 0x0010 | 0x0020;
         Program(0, "O1234");
       },
       DNC_ITEM_MODE | DNC_ITEM_MAIN_PROGRAM | DNC_ITEM_RUN_STATE | DNC_ITEM_SKIP,
       {'A', 'R', 0xD2, 0x04, 'L', 1},
       "AR1234L1"},
      {"manual during a reference run, stopped", [] { Ch().stateBits = 0x40 | 0x08, Ch().controlFlags = 0x0040; },
       DNC_ITEM_MODE | DNC_ITEM_RUN_STATE, {'M', 'F', 'S'}, "MFS"},
      {"no program selected", [] { Program(0, "O12"); }, DNC_ITEM_MAIN_PROGRAM | DNC_ITEM_ACTIVE_PROGRAM,
       {0xFF, 0xFF, 0xFF, 0xFF}, "FFFFFFFF"},
      {"the active program passes over the second directory",
       [] {
         Ch().stateBits = 0x01;
         Ch().statusFlags = 0x0010;
         Program(0, "O7"), Program(1, "L33", 0x0001), Program(2, "L900", 0x0100);
         Ch().programStack.depth = 2;
       },
       DNC_ITEM_ACTIVE_PROGRAM, {33, 0}, "0033"},
      {"tool, spindle speed 2555 rpm, overrides 100.5 % and 49.4 %",
       [] {
         Ch().reportedT = 12;
         Ch().md.SetW(kmsd::W_unitFlags, UNIT_SPINDLE_SPEED);  // speeds kept in 0.1 rpm
         Ch().actualSpeed = 25550;
         Ch().feedOverride = 1005;
         Ch().spindleOverride = 494;
       },
       DNC_ITEM_TOOL | DNC_ITEM_SPINDLE_SPEED | DNC_ITEM_FEED_OVERRIDE | DNC_ITEM_SPINDLE_OVERRIDE,
       {12, 0, 0x00, 0x01, 101, 49},
       std::string("0012") + '\x00' + '\x01' + "01010049"},
      {"accessories from the PLC status bytes",
       [] {
         u8* p = Ch().plcStatusBytes;
         p[0] = 0x02;              // AUX on, bit 0x01 off
         p[1] = 0x10 | 0xC0 | 0x04;  // door closed, clamp both bits, coolant on
         p[2] = 0x02 | 0x10 | 0x40;  // quill at its second end, exhaust on, index head bit set
       },
       DNC_ITEM_DOOR | DNC_ITEM_CLAMP | DNC_ITEM_QUILL | DNC_ITEM_COOLANT | DNC_ITEM_PLC_BIT | DNC_ITEM_AUX |
           DNC_ITEM_EXHAUST | DNC_ITEM_INDEX_HEAD,
       {0, 2, 1, 1, 0, 1, 1, 0},
       "02110110"},
      {"an operator message before the alarm list",
       [] {
         alm_SetMessage(12);
         Ch().alarms.count = 1;
         Ch().alarms.codes[0] = 0x8123;
       },
       DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, {1, 4, 0, 12, 0}, "1400C"},
      {"an axis-controller alarm", [] { Ch().alarms.count = 1, Ch().alarms.codes[0] = 0x4005; },
       DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, {1, 3, 0, 5, 0}, "13005"},
      {"a PLC alarm in the list", [] { Ch().alarms.count = 1, Ch().alarms.codes[0] = 0x2007; },
       DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, {1, 2, 0, 7, 0}, "12007"},
      {"a PLC message bit of the first byte", [] { Ch().plcMessageBits[0] = 0x08; },
       DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, {2, 6, 0, 3, 0}, "26003"},
      {"the first PLC byte with a bit set wins", [] { Ch().plcAlarmBits[2] = 0x06, Ch().plcMessageBits[1] = 0x01; },
       DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, {2, 6, 0, 8, 0}, "26008"},
      {"the running block without its marker", [] { Ch().stateBits = 0x01; }, DNC_ITEM_BLOCK,
       {9, 0, 'N', '1', '0', ' ', 'G', '1', ' ', 'X', '5'}, ""},
  };
  // Every case runs in both forms, with the port opened afresh each time.
  for (bool ascii : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ascii ? " (ASCII)" : ""));
      Open(ascii);
      // Set before the case's own changes so the block item always has a line to send, even where
      // the case does not ask for it.
      Line("\xE0\x01N10 G1 X5");
      c.set();
      const Bytes d = State(c.mask);
      if (ascii) EXPECT_EQ(std::string(d.begin(), d.end()), c.ascii);
      else EXPECT_EQ(d, c.binary);
      // Sending a state frame on request must not raise the flag that drives the change report.
      EXPECT_EQ(g_dnc.mode & DNC_MODE_PLC_CHANGED, 0);
      dnc_Close();
      // Undoes every field any case sets, since the fixture's set-up runs only once for the whole
      // loop.
      alm_ResetForTest();
      Ch().stateBits = 0;
      Ch().statusFlags = Ch().controlFlags = 0;
      Ch().alarms.count = 0;
      std::memset(Ch().plcStatusBytes, 0, sizeof Ch().plcStatusBytes);
      std::memset(Ch().plcMessageBits, 0, sizeof Ch().plcMessageBits);
      std::memset(Ch().plcAlarmBits, 0, sizeof Ch().plcAlarmBits);
      Ch().programStack.depth = 0;
    }
  }
}

TEST_F(DncReportTest, AStateFrameNeverOutgrowsAFrame) {
  Open(false);
  // An empty mask sends nothing and returns false.
  EXPECT_FALSE(dnc_SendState(0));
  EXPECT_TRUE(Replies().empty());
  Ch().stateBits = 0x01;
  // The other items take 30 bytes with the mask; the block comes last,
  // shortened by one character to the 224 left for its text.
  Line(std::string(225, 'G'));
  // With all items requested the frame fills exactly: the other items take 30 bytes with the mask,
  // then 2 bytes of length and 224 of text, 256 in all, so one of the 225 characters is cut.
  const Bytes d = State(0xFFFFF);
  ASSERT_EQ(d.size() + 4, kDncMaxData);
  EXPECT_EQ(plat::GetU16(&d[d.size() - 224 - 2]), 224);
  EXPECT_EQ(d.back(), 'G');
}

// ---- Position and version frames ---------------------------------------------------------------

TEST_F(DncReportTest, PositionsAreSentPerAxisAndKind) {
  Open(false);
  // Axis 0 is a diameter axis shown as a diameter, so its positions are doubled: 125000 becomes
  // 25.0 and -30000 becomes -6.0, while Z's 7500 is 0.75.
  Ch().md.SetB(kmsd::B_diameterAxes, 0x01);
  Ch().md.SetW(kmsd::W_diameterWordBits, ChannelMachineData::kDisplayDiameterPositions);
  Ch().workPosition[0] = 125000;  // 12.5 mm, 25 as a diameter
  Ch().machinePosition[0] = -30000;
  Ch().machinePosition[2] = 7500;
  const auto f = [](f32 v) {
    Bytes b(4);
    plat::PutF32(b.data(), v);
    return b;
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  EXPECT_TRUE(dnc_SendPositions('X', 0x01 | 0x08));
  // The frame echoes the requested axis and kind mask, then gives each axis letter followed by one
  // float per kind bit, kind 0x01 before 0x08.
  EXPECT_EQ(Sent("C,P"), join({{'X', 0x09, 'X'}, f(25.0f), f(-6.0f)}));
  // 255: the axes that need referencing (X and Z).
  EXPECT_TRUE(dnc_SendPositions(255, 0x08));
  EXPECT_EQ(Sent("C,P"), join({{255, 0x08, 'X'}, f(-6.0f), {'Z'}, f(0.75f)}));
  // No axis by that letter, or no kind: refused.
  for (u8 axis : {u8('Q'), u8('X')}) {
    EXPECT_FALSE(dnc_SendPositions(axis, axis == 'X' ? 0 : 1));
    EXPECT_EQ(Answers(), "N,P");
  }
  dnc_Close();
  Open(true);
  // The reduced ASCII form refuses positions, even for a valid request.
  EXPECT_FALSE(dnc_SendPositions('X', 1));
  EXPECT_EQ(Answers(), "N,P");
}

TEST_F(DncReportTest, TheVersionFrameListsTheModulesOfTheBus) {
  ModuleVersionBlock& v = *g_moduleVersionBlock;
  // The global version block is saved and restored at the end so its changes do not reach later
  // tests.
  const ModuleVersionBlock saved = v;
  v.ownVersion = 0x0E0E;
  // 255 ends the bus list.
  const u8 addresses[] = {253, 0, 16, 40, 100, 255};
  std::memcpy(v.busAddress, addresses, sizeof addresses);
  for (u32 i = 0; i < 5; ++i) v.systemVersion[i] = u16(0x100 + i), v.secondVersion[i] = u16(0x200 + i);
  g_amsd->SetW(0, 0x1234);
  Open(false);
  dnc_SendVersions();
  // Entries are numbered from 0, each a number followed by a word low byte first: 0 holds word 0
  // of g_amsd, 1 the control's own version, and the later ones come from the version tables; 8
  // entries make 24 bytes.
  EXPECT_EQ(Sent("C,V"), (Bytes{0, 0x34, 0x12, 1, 0x0E, 0x0E, 2, 0x00, 0x01, 3, 0x01, 0x01, 4, 0x01, 0x02,
                                5, 0x02, 0x01, 6, 0x02, 0x02, 7, 0x03, 0x01}));
  // A list without its end mark stops at the version tables' end.
  std::memset(v.busAddress, 1, sizeof v.busAddress);
  dnc_SendVersions();
  EXPECT_EQ(Sent("C,V").size(), 6u + 32 * 6);
  dnc_Close();
  Open(true);
  dnc_SendVersions();
  // In the ASCII form the version frame goes out with no data.
  EXPECT_TRUE(Sent("C,V").empty());
  v = saved;
}

// ---- Change report -----------------------------------------------------------------------------

// A door that moves from closed to open passes a state with both bits set:
// reported as 2, and the pending door command is answered only by the report
// that shows the end position.
TEST_F(DncReportTest, AnAwaitedAccessoryAnswersAtItsEndPosition) {
  OpenInDncMode(false);
  u8* plc = Ch().plcStatusBytes;
  // Door closed in both the live PLC byte and the copy, so only the steps below count as changes.
  plc[1] = 0x10;
  g_dnc.plcStatusCopy[1] = 0x10;
  g_dnc.awaitMask = DNC_ITEM_DOOR;
  g_dnc.commandFlags = DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
  g_dnc.commandTick = clock_.now;
  const u8 steps[][2] = {{0x30, 2}, {0x20, 1}};
  for (const auto& s : steps) {
    plc[1] = s[0];
    // PLC items are compared only when this flag is set; without it a changed byte is not
    // reported.
    g_dnc.mode |= DNC_MODE_PLC_CHANGED;
    dnc_NotifyChanges();
    const Bytes d = Sent("C,Z");
    // 0x20 alone is the mask; the value goes 2 while both bits are set, then 1 at the end
    // position, and only that step ends the pending command.
    EXPECT_EQ(d, (Bytes{0x20, 0, 0, 0, s[1]}));
    EXPECT_EQ(g_dnc.plcStatusCopy[1], s[0]);
    EXPECT_EQ(Pending(), s[1] == 2);
  }
  EXPECT_EQ(g_dnc.awaitMask, 0u);
  EXPECT_EQ(g_dnc.commandFlags, 0);
  // Without a change of the PLC bytes nothing more is reported.
  dnc_NotifyChanges();
  EXPECT_TRUE(Replies().empty());
}

TEST_F(DncReportTest, ChangesAreReportedByTheirUpdateBits) {
  struct Case {
    const char* name;
    u32 report, await;
    std::function<void()> change;
    u32 reported;       // the mask of the frame, 0 none
    bool stillPending;  // of a pending command awaiting `await`
  };
  // Awaited items end a pending command only if the case says so: mode stays pending, and an
  // awaited spindle speed outside the report mask sends nothing.
  const Case cases[] = {
      {"the run state answers a start", 0, DNC_ITEM_RUN_STATE, [] { Bit(upd::STATE); }, DNC_ITEM_RUN_STATE, false},
      {"an override unchanged answers nothing", 0, DNC_ITEM_FEED_OVERRIDE, [] {}, 0, true},
      {"mode and reference leave the await mask only", 0, DNC_ITEM_MODE, [] { Bit(upd::MODE); }, DNC_ITEM_MODE, true},
      {"the spindle speed is only reported", 0, DNC_ITEM_SPINDLE_SPEED, [] { Bit(upd::ACTUAL_SPEED); }, 0, true},
      {"reported items", DNC_ITEM_SKIP | DNC_ITEM_TOOL | DNC_ITEM_SPINDLE_SPEED, 0,
       [] { Bit(upd::SKIP), Bit(upd::T_VALUE), Bit(upd::ACTUAL_SPEED); },
       DNC_ITEM_SKIP | DNC_ITEM_TOOL | DNC_ITEM_SPINDLE_SPEED, true},
      {"the alarm state once it differs", DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, 0,
       [] { alm_SetMessage(3); }, DNC_ITEM_ALARM_STATE | DNC_ITEM_ALARM_NUMBER, true},
      {"PLC items wait for the PLC's change bit", DNC_ITEM_DOOR | DNC_ITEM_AUX, 0,
       [] { Ch().plcStatusBytes[0] = 0x02, Ch().plcStatusBytes[1] = 0x20; }, 0, true},
      {"the index head bit", DNC_ITEM_INDEX_HEAD, 0,
       [] { Ch().plcStatusBytes[2] = 0x40, g_dnc.mode |= DNC_MODE_PLC_CHANGED; }, DNC_ITEM_INDEX_HEAD, true},
      {"the block and the active program by their fields", DNC_ITEM_BLOCK | DNC_ITEM_ACTIVE_PROGRAM, 0,
       [] { Bit(g_fieldUpdateBase[19]), Bit(g_fieldUpdateBase[16]); }, DNC_ITEM_BLOCK | DNC_ITEM_ACTIVE_PROGRAM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInDncMode(false);
    // Zeroed so the message set by the alarm case differs from what was last reported.
    g_dnc.lastAlarmState = 0;
    g_dnc.lastAlarmNumber = 0;
    g_dnc.reportMask = c.report;
    g_dnc.awaitMask = c.await;
    g_dnc.commandFlags = DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
    // Cleared before and after the change so only this case's bits are seen, and the second notify
    // proves each change is reported once.
    ClearUpdateBits();
    c.change();
    dnc_NotifyChanges();
    const std::vector<HostFrame> out = Replies();
    if (c.reported) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(plat::GetU32(out[0].data.data()), c.reported);
    } else {
      EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(Pending(), c.stillPending);
    ClearUpdateBits();
    dnc_NotifyChanges();
    EXPECT_TRUE(Replies().empty()) << "reported twice";
    dnc_Close();
    alm_ResetForTest();
    // Cleared so a screen flag raised in one case is not carried into the next.
    g_screenUpdate = 0;
    std::memset(Ch().plcStatusBytes, 0, sizeof Ch().plcStatusBytes);
  }
}

// A port opened afresh has reported nothing: the first alarm state is news
// to the host even when it is 0.
TEST_F(DncReportTest, AReopenedLinkReportsTheAlarmStateAfresh) {
  // Two rounds: after a close and a fresh open, the alarm state is reported again even though it
  // is still 0.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenInDncMode(false);
    g_dnc.reportMask = DNC_ITEM_ALARM_STATE;
    g_screenUpdate |= SCRUPD_MESSAGES;
    dnc_NotifyChanges();
    const std::vector<HostFrame> out = Replies();
    ASSERT_EQ(out.size(), 1u);
    // Mask 0x4000 and an alarm-state value of 0.
    EXPECT_EQ(out[0].data, (Bytes{0x00, 0x40, 0, 0, 0}));
    dnc_Close();
  }
  g_screenUpdate = 0;
}

TEST_F(DncReportTest, AFullReportSendsStateAndVersionOnce) {
  OpenInDncMode(false);
  g_dnc.reportMask = DNC_ITEM_RUN_STATE | DNC_ITEM_COOLANT;
  g_dnc.mode |= DNC_MODE_FULL_REPORT;
  // Coolant on in the PLC byte.
  Ch().plcStatusBytes[1] = 0x04;
  dnc_NotifyChanges();
  const std::vector<HostFrame> out = Replies();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Name(), "C,Z");
  // Mask 0x104; the run state adds no byte for a channel neither running, stopped nor reset, so
  // coolant's 1 is the only item.
  EXPECT_EQ(out[0].data, (Bytes{0x04, 0x01, 0, 0, 1}));
  EXPECT_EQ(out[1].Name(), "C,V");
  EXPECT_EQ(g_dnc.mode & DNC_MODE_FULL_REPORT, 0);
  // The full report takes the PLC bytes into the copy, so the next notify finds no change.
  EXPECT_EQ(g_dnc.plcStatusCopy[1], 0x04);
  dnc_NotifyChanges();
  EXPECT_TRUE(Replies().empty());
  // Nothing is reported while DNC mode is off.
  dnc_Clear(g_dnc.mode, DNC_MODE_ON);
  g_dnc.mode |= DNC_MODE_FULL_REPORT;
  dnc_NotifyChanges();
  EXPECT_TRUE(Replies().empty());
}

}  // namespace
