/*
 * Checks the screen mirror recorder and its replay. The Recording fixture starts a packet, turns
 * mirroring on and captures every sent packet in sent_, so each test can compare the record bytes
 * after the packet head with expected sizes, opcodes and operands. The Replay fixture fills the
 * window with colour 2 and feeds byte records to rec_ReplayRecords, comparing pixel snapshots.
 * Both fixtures reset the recorder on setup and teardown, because the packet, repaint, skip and
 * clip states are globals shared by every test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/screen/display_list.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/screen/tests/screen_test_env.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

namespace screen_test {
namespace {

class Recording : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    rec_ResetForTest();
    g_repaintRequest = 0;
    rec_CapturePacketsForTest(&sent_);
    // The argument ends up in packet bytes 1-4, which the operand test checks.
    rec_StartPacket(0x01020304);
    g_mirrorRecording = 1;
  }
  void TearDown() override {
    rec_ResetForTest();
    g_repaintRequest = 0;
    DrawingTest::TearDown();
  }
  // Record bytes only, excluding the kMirrorPacketHead head.
  std::vector<u8> Records() const {
    return std::vector<u8>(g_mirrorPacket + kMirrorPacketHead, g_mirrorPacket + g_mirrorPacketLength);
  }
  std::vector<SentPacket> sent_;
};

// Each case must emit exactly one record with the next opcode in order, whose size rec_RecordSize
// confirms; the same size minus one must report 0, meaning incomplete.
TEST_F(Recording, EveryRecordHasItsSizeAndReadsBackWhole) {
  const char* text = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  struct Case {
    void (*draw)(const char*);
    u32 size;
  } cases[] = {
      {[](const char*) { scr_DrawBevelBox(1, 2, 3, 4, 5, 1); }, 11},
      {[](const char*) { scr_FillRect(1, 2, 3, 4, 5); }, 10},
      {[](const char*) { scr_MoveToRow(7); }, 3},
      {[](const char*) { scr_MoveTo(7, 8); }, 5},
      {[](const char*) { scr_DrawFrame(1, 2, 3, 4, 5); }, 10},
      {[](const char* t) { scr_DrawTextEx(10, 20, t, 20, 3, 0); }, 30},
      {[](const char*) { scr_SetPen(0x0C51); }, 3},
      {[](const char*) { scr_SetTextAttr(0x15); }, 2},
      {[](const char*) { scr_LineTo(-5, 30); }, 5},
      {[](const char*) { scr_DrawArc(1, 2, 3, 4, 5, 6, 1); }, 15},
      {[](const char*) { scr_DrawArcAngles(100, 100, 20, 0, 900); }, 11},
      {[](const char*) { scr_ArcTo(1, 2, 3, 4, -20); }, 11},
      {[](const char*) { scr_SetClipRect(1, 2, 300, 400); }, 9},
      {[](const char*) { scr_ExcludeClip(1, 2, 3, 4); }, 9},
      {[](const char*) { scr_ResetClip(); }, 1},
      {[](const char* t) { scr_DrawTab(40, 1, 2, 100, 100, t); }, 29},
      {[](const char*) { scr_DrawXorMarker(100, 100, 12, 5); }, 9},
      {[](const char* t) { scr_DrawMaskText(3, 100, 100, t); }, 27},
      {[](const char*) { scr_InvertRect(1, 10, 10, 50, 50); }, 10},
      {[](const char* t) { scr_DrawTextWithCursor(10, 20, t, 2, 20); }, 29},
      {[](const char* t) { scr_DrawTextBand(10, 20, t, 20); }, 28},
  };
  // The cases are listed in opcode order starting at kRecordFirst, so code is incremented once per
  // case.
  u8 code = kRecordFirst;
  for (const Case& c : cases) {
    // Restarting at the head keeps each case's record at r[0].
    g_mirrorPacketLength = kMirrorPacketHead;
    c.draw(text);
    const std::vector<u8> r = Records();
    // The bracket text also draws its text, which records a 105 after it.
    ASSERT_GE(r.size(), c.size) << int(code);
    EXPECT_EQ(r[0], code);
    EXPECT_EQ(rec_RecordSize(r.data(), u32(r.size())), c.size) << int(code);
    EXPECT_EQ(rec_RecordSize(r.data(), c.size - 1), 0u) << "cut short " << int(code);
    ++code;
  }
}

// The attribute record is 107, attr. The text record is 105 with x, y and length as little-endian
// u16, then the attribute, the shift, the text padded to length 4 and a 0. The line record is 108
// with -2 as FE FF and 300 as 2C 01.
TEST_F(Recording, OperandsTravelLittleEndianWithTheTextLast) {
  scr_SetTextAttr(0x05);
  scr_DrawText(0x0102, 0x0304, "AB", 4, 2);
  scr_LineTo(-2, 300);
  const std::vector<u8> expected = {107, 0x05, 105, 0x02, 0x01, 0x04, 0x03, 4, 0, 5, 2, 'A', 'B', ' ', ' ', 0,
                                    108, 0xFE, 0xFF, 0x2C, 0x01};
  EXPECT_EQ(Records(), expected);
  EXPECT_EQ(g_mirrorPacket[0], NET_MSG_SCREEN);
  EXPECT_EQ(plat::GetU32(g_mirrorPacket + 1), 0x01020304u);
}

TEST_F(Recording, FullPacketIsSentBeforeTheRecordThatWouldOverflowIt) {
  // 385 plus a 5-byte line record gives 390, which still fits; the 2-byte attribute record then
  // overflows and triggers a send.
  g_mirrorPacketLength = 385;
  scr_LineTo(1, 2);  // 390 in all: still fits
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(g_mirrorPacketLength, 390);
  scr_SetTextAttr(7);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].bytes.size(), 390u);
  EXPECT_EQ(sent_[0].station, "");
  // The first packet sent carries counter 0; the broadcast goes out with an empty station.
  EXPECT_EQ(plat::GetU32(sent_[0].bytes.data() + kMirrorPacketCounterAt), 0u);
  EXPECT_EQ(Records(), (std::vector<u8>{107, 7}));

  // The partial flush takes the next counter; an empty packet is not sent.
  rec_FlushPacket();
  rec_FlushPacket();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(plat::GetU32(sent_[1].bytes.data() + kMirrorPacketCounterAt), 1u);
  // The flushed packet is the 9-byte head plus the 2-byte attribute record.
  EXPECT_EQ(sent_[1].bytes.size(), 11u);
  EXPECT_EQ(g_mirrorPacketLength, kMirrorPacketHead);

  // A dump for one station goes to that station alone, the flush never.
  g_mirrorOnly = 1;
  std::strcpy(g_mirrorStation, "PC07");
  g_mirrorPacketLength = 385;
  scr_LineTo(1, 2);
  scr_SetTextAttr(7);
  rec_FlushPacket();
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[2].station, "PC07");
  EXPECT_EQ(sent_[3].station, "");
}

// During a repaint only the set-clip (112) and reset-clip (114) records are kept; the move, line,
// exclusion and marker are dropped.
TEST_F(Recording, RepaintRecordsOnlyTheClipAndARunningSimulationsMarker) {
  g_repaintRequest = 1;
  scr_SetClipRect(0, 0, 100, 100);
  scr_MoveTo(1, 1);
  scr_LineTo(5, 5);
  scr_ExcludeClip(1, 1, 2, 2);
  scr_ResetClip();
  scr_DrawXorMarker(10, 10, 1, 4);
  EXPECT_EQ(Records(), (std::vector<u8>{112, 0, 0, 0, 0, 100, 0, 100, 0, 114}));

  // The marker of a running (not stopped) graphic simulation is recorded.
  chn_ResetForTests();
  ASSERT_TRUE(chn_OperatorChannel());
  ChannelRecord& ch = *chn_OperatorChannel();
  struct Case {
    u8 state;
    u16 status;
    bool recorded;
  } cases[] = {{chbits::STATE_RUNNING, chbits::STATUS_SIMULATION, true},
               {chbits::STATE_RUNNING | chbits::STATE_STOPPED, chbits::STATUS_SIMULATION, false},
               {chbits::STATE_RUNNING, 0, false}};
  for (const Case& c : cases) {
    ch.stateBits = c.state;
    ch.statusFlags = c.status;
    g_mirrorPacketLength = kMirrorPacketHead;
    scr_DrawXorMarker(10, 10, 1, 4);
    // A kept marker adds 9 bytes to the 9-byte head, giving 18; a dropped one leaves 9. Only a
    // running, unstopped channel with the simulation status keeps it.
    EXPECT_EQ(g_mirrorPacketLength, c.recorded ? 18 : 9) << int(c.state) << ' ' << c.status;
  }
  chn_ResetForTests();

  // Without a repaint the skip flag passes over exactly one marker.
  g_repaintRequest = 0;
  g_mirrorPacketLength = kMirrorPacketHead;
  // The skip flag drops the next marker only, and the one after is recorded.
  g_mirrorSkipMarker = 1;
  scr_DrawXorMarker(10, 10, 1, 4);
  EXPECT_EQ(g_mirrorPacketLength, kMirrorPacketHead);
  scr_DrawXorMarker(10, 10, 1, 4);
  EXPECT_EQ(g_mirrorPacketLength, kMirrorPacketHead + 9);

  // Recording off: nothing at all.
  g_mirrorRecording = 0;
  scr_SetClipRect(0, 0, 100, 100);
  scr_DrawXorMarker(10, 10, 1, 4);
  EXPECT_EQ(g_mirrorPacketLength, kMirrorPacketHead + 9);
}

TEST_F(Recording, RecordOnlyModeDrawsNothingAndKeepsThePosition) {
  scr_FillRect(0, 0, 640, 480, 2);
  scr_MoveTo(10, 20);
  const std::string before = Snapshot();
  g_mirrorPacketLength = kMirrorPacketHead;
  g_mirrorOnly = 1;
  scr_MoveTo(300, 300);
  scr_LineTo(400, 400);
  scr_FillRect(0, 0, 640, 480, 9);
  scr_DrawMaskText(3, 100, 100, "MASK");
  scr_SetTextAttr(0x23);
  scr_SetPen(0x0C10);
  EXPECT_EQ(g_curX, 10);
  EXPECT_EQ(g_curY, 20);
  EXPECT_EQ(g_textAttr, 0x23);
  EXPECT_EQ(g_penWord, 0x0C10);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Records().size(), 5u + 5 + 10 + 11 + 2 + 3);
}

class Replay : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    rec_ResetForTest();
    scr_FillRect(0, 0, 640, 480, 2);
  }
  void TearDown() override {
    rec_ResetForTest();
    DrawingTest::TearDown();
  }
};

// Each primitive, drawn once with recording on and once replayed from its
// records on a fresh window, leaves the same pixels.
TEST_F(Replay, EveryPrimitiveReplaysAsItWasDrawn) {
  // Five identical monospace fonts and fixed role colours make text and pattern primitives draw
  // the same way on both passes.
  static plat::LOGFONT lf;
  lf.lfHeight = -14;
  std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
  lf.lfPitchAndFamily = 1;
  for (u32 i = 0; i < 5; ++i) g_screenFonts[i] = plat::CreateFontIndirect(&lf);
  g_logicalColors[ROLE_TEXT_BACKGROUND] = 4;
  g_logicalColors[ROLE_EDGE_LIGHT] = 14;
  g_logicalColors[ROLE_PATTERN_INVERT] = 11;
  struct Case {
    const char* name;
    void (*draw)();
  } cases[] = {
      {"bevel box", [] { scr_DrawBevelBox(40, 60, 200, 120, 9, 1); }},
      {"frame", [] { scr_DrawFrame(30, 50, 300, 210, 12); }},
      {"moves and lines", [] {
         scr_MoveTo(20, 40);
         scr_LineTo(300, 200);
         scr_MoveToRow(90);
         scr_LineTo(-10, 400);
       }},
      {"text", [] { scr_DrawTextEx(100, 120, "TEXT 1", 9, 13, 2); }},
      {"arc through two points", [] { scr_DrawArc(100, 200, 300, 200, 200, 220, 1); }},
      {"arc by angles", [] { scr_DrawArcAngles(320, 240, 90, 300, 1500); }},
      {"arc to a point", [] {
         scr_MoveTo(100, 300);
         scr_ArcTo(300, 300, 200, 330, 100);
         scr_LineTo(400, 50);
       }},
      {"clip and exclusion", [] {
         scr_SetClipRect(50, 60, 400, 300);
         scr_ExcludeClip(100, 100, 200, 200);
         scr_FillRect(0, 0, 639, 479, 7);
         scr_ResetClip();
         scr_FillRect(500, 400, 600, 470, 8);
       }},
      {"bracket text", [] { scr_DrawTab(80, 2, 10, 150, 200, "TAB"); }},
      {"marker", [] { scr_DrawXorMarker(300, 200, 12, 25); }},
      {"mask text", [] { scr_DrawMaskText(6, 210, 170, "MASK"); }},
      {"inversions", [] {
         scr_InvertRect(0, 10, 20, 300, 200);
         scr_InvertRect(1, 150, 120, 500, 400);
       }},
      {"text with cursor", [] { scr_DrawTextWithCursor(60, 250, "CURSOR", 3, 9); }},
      {"text band", [] { scr_DrawTextBand(80, 330, "BAND", 7); }},
  };
  for (const Case& c : cases) {
    // The first pass records while drawing; the second replays on a new window with the same pen
    // and attribute, position (0, 0) and an empty replay clip, so any difference comes from the
    // records.
    MakeWindow(640, 480);
    scr_SetPen(0x0520);
    scr_SetTextAttr(0x2B);
    rec_StartPacket(1);
    g_mirrorRecording = 1;
    c.draw();
    g_mirrorRecording = 0;
    const std::vector<u8> records(g_mirrorPacket + kMirrorPacketHead, g_mirrorPacket + g_mirrorPacketLength);
    const std::string drawn = Snapshot();

    MakeWindow(640, 480);
    g_curX = g_curY = 0;
    scr_SetPen(0x0520);
    scr_SetTextAttr(0x2B);
    g_replayClip = ReplayClip{};
    ASSERT_TRUE(rec_ReplayRecords(records.data(), u32(records.size()))) << c.name;
    EXPECT_TRUE(Snapshot() == drawn) << c.name;
  }
  // Removes the clip and selects the stock font before deleting the fonts, so none is deleted
  // while still selected.
  if (g_clipRegion) plat::SelectClipRgn(g_hdc, nullptr);
  plat::SelectObject(g_hdc, plat::GetStockObject(plat::SYSTEM_FONT));
  for (u32 i = 0; i < 5; ++i) {
    plat::DeleteObject(g_screenFonts[i]);
    g_screenFonts[i] = nullptr;
  }
}

TEST_F(Replay, MalformedRecordsDrawNothing) {
  // Fill record: x 0, y 0, then 0x0280 = 640 and 0x01E0 = 480, colour 9.
  const std::vector<u8> fill = {101, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 9};  // whole screen in colour 9
  struct Case {
    const char* name;
    std::vector<u8> tail;
  } cases[] = {
      {"cut operand", {108, 1, 0, 2}},
      {"text without its end", {120, 1, 0, 2, 0, 3, 0, 'A', 'B', 'C'}},
      {"opcode outside the records", {99, 0}},
      {"opcode after the last record", {121}},
      {"text longer than a record holds", [] {
         // A 117 record whose text runs to 256 characters before its terminating 0.
         std::vector<u8> r = {117, 3, 10, 0, 20, 0};
         r.insert(r.end(), 256, 'X');
         r.push_back(0);
         return r;
       }()},
  };
  const std::string before = Snapshot();
  // Each bad tail follows a valid fill, and the unchanged snapshot shows that replay rejects the
  // whole list before drawing any of it.
  for (const Case& c : cases) {
    std::vector<u8> records = fill;
    records.insert(records.end(), c.tail.begin(), c.tail.end());
    EXPECT_FALSE(rec_ReplayRecords(records.data(), u32(records.size()))) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
  EXPECT_TRUE(rec_ReplayRecords(fill.data(), u32(fill.size())));
  // The fill alone replays and covers the centre pixel.
  EXPECT_EQ(At(320, 240), scr_GetPaletteColor(9));
}

// The 100×100 clip set by record 112 lives in g_replayClip, so it still clips a later packet after
// the context's clip is cleared; record 114 ends it.
TEST_F(Replay, ClipCarriesOverToLaterPacketsUntilItIsReset) {
  const std::vector<u8> clip = {112, 0, 0, 0, 0, 100, 0, 100, 0};
  const std::vector<u8> fill = {101, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 9};
  std::vector<u8> reset = {114};
  reset.insert(reset.end(), fill.begin(), fill.end());
  ASSERT_TRUE(rec_ReplayRecords(clip.data(), u32(clip.size())));
  plat::SelectClipRgn(g_hdc, nullptr);  // a new packet starts on an unclipped context
  ASSERT_TRUE(rec_ReplayRecords(fill.data(), u32(fill.size())));
  EXPECT_EQ(At(50, 50), scr_GetPaletteColor(9));
  EXPECT_EQ(At(300, 300), scr_GetPaletteColor(2));
  ASSERT_TRUE(rec_ReplayRecords(reset.data(), u32(reset.size())));
  EXPECT_EQ(At(300, 300), scr_GetPaletteColor(9));
  EXPECT_EQ(g_replayClip.clipOn, 0);
}

}  // namespace
}  // namespace screen_test
