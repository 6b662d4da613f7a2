// The sample control systems' screens as an operator sees them, on a real X
// display: the main road (an alarm, reference run, automatic mode, program
// selection, NC start, jog mode) and every page, checked from the drawn texts
// and their positions. With KMX_SCREENS_DIR set, each page is also saved
// there as a picture (scripts/screens.sh).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/drawing_layer.h"
#include "control/shell/nc_step.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;
using namespace plat;

// Field positions of the sample's fixed part and pages.
constexpr Pos kMode{432, 28}, kProgramName{76, 52}, kState{254, 52}, kFeed{456, 80}, kActualFeed{456, 100}, kAlarmRow{12, 118};
constexpr i32 kLinesX = 12, kLinesY = 302, kLineHeight = 18, kLineRows = 6;
// Soft keys 1-7: label x, the rows of the two lines, the keys' rectangles.
constexpr i32 kSlotX[7] = {66, 138, 210, 282, 354, 426, 498};
constexpr i32 kLabelY[2] = {459, 476};
constexpr i32 kKeyX = 64, kKeyPitch = 72, kKeyWidth = 70, kKeyTop = 440, kKeyBottom = 480;

struct Machine {
  const char* system;
  const char* program;   // the remembered program's name
  const char* feedBlock;  // the first line of its first G1 block
  const char* feed;      // the feed field during that block
};
const Machine kMachines[] = {
    {"SAMPLE", "DEMO1", "N20 G1 X15 F1000", "   1000"},
    {"SAMPLE_LATHE", "TURN1", "N40 G1 Z-30 F0.2", "    0.2"},
};

// A soft-key label line as drawn: its text and rectangle.
struct Label {
  std::string text;
  i32 key, line, left, top, right, bottom;
};

struct Screens : Session {
  const Machine* m = nullptr;
  std::string shots;  // folder for pictures, empty none
  u32 page = 0;       // pages visited
  u32 key = 0;        // keys of the page pressed
  std::vector<std::string> modes;  // mode field after each step of the road
  std::vector<std::string> alarmRows;
  std::string feedInG1, actualInG1, programInG1, stateInG1, stateAfter;
  u32 g1Since = 0;
  bool shotInG1 = false;
  std::vector<std::string> linesSelected, linesInG1;
  std::vector<Label> labels;
  std::vector<std::string> titles;  // page titles seen

  void Shot(const std::string& name) {
    if (shots.empty()) return;
    if (WindowRec* w = FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(shots + "/" + name + ".png"));
  }
  std::string Lower() const {
    std::string s = m->system;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> rows;
    for (i32 r = 0; r < kLineRows; ++r) rows.push_back(Last(texts, {kLinesX, kLinesY + r * kLineHeight}));
    return rows;
  }
  // The label lines of the bar drawn since the last look, with their extent.
  void Labels() {
    const u8 font = (g_logicalColors[2] >> 4) & 3;
    for (i32 k = 0; k < 7; ++k)
      for (i32 l = 0; l < 2; ++l) {
        const std::string text = Last(texts, {kSlotX[k], kLabelY[l]});
        if (text == "<none>") continue;
        u16 w = 0, h = 0;
        scr_TextExtent(font, text.c_str(), u32(text.size()), &w, &h);
        labels.push_back({text, k, l, kSlotX[k], kLabelY[l] - h, kSlotX[k] + w, kLabelY[l]});
      }
  }
};

bool InG1(const Screens& r) {
  const ProgramLine* line = Ch().reader.currentLine;
  return line && std::string(line->text).rfind(r.m->feedBlock, 0) == 0;
}

// The pages behind the soft keys of the main menu and of the offsets menu,
// each left by recall; the alarm page's picture is the one with the alarm.
struct PageVisit {
  u8 keys[2];  // function keys pressed one after the other (0 none)
  const char* name;
};
constexpr PageVisit kPages[] = {{{3, 0}, "program"}, {{4, 0}, nullptr},      {{5, 0}, "offsets"},
                                {{5, 4}, "tools"},   {{5, 5}, "limits"},     {{6, 0}, "graphics"},
                                {{7, 0}, "settings"}, {{8, 0}, "system"},   {{9, 0}, nullptr}};
constexpr u32 kPageCount = sizeof kPages / sizeof kPages[0];

void Script(Screens& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: an NC start before the reference run is refused with an alarm
      scr_TraceCallsForTest(&r.calls);
      r.Collect();
      if (!r.BusUp()) return;
      r.modes.push_back(Last(r.texts, kMode));
      PressKeypadPlus();
      return r.Next();
    case 1:  // the alarm page shows it
      if (ch.alarms.count == 0 && r.Waited() < 2000) return;
      r.Collect();
      PressFunctionKey(4);
      return r.Next();
    case 2:
      if (r.Waited() < 500) return;
      r.Collect();
      for (i32 row = 0; row < 3; ++row) r.alarmRows.push_back(Last(r.texts, {kAlarmRow.x, kAlarmRow.y + 20 * row}));
      r.Shot(r.Lower() + "_alarm");
      Press(VK_ESCAPE, 0x01);
      PressFunctionKey(2);
      return r.Next();
    case 3:  // reset: reference run
      if (r.Waited() < 1000) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 4:  // referenced: the mode the control chose, then automatic mode
      r.Collect();
      if (!r.Referenced()) return;
      r.modes.push_back(Last(r.texts, kMode));
      PressCtrl('A', 0x1E);
      return r.Next();
    case 5:  // automatic: select the remembered program
      r.Collect();
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      r.modes.push_back(Last(r.texts, kMode));
      PressCtrl('P', 0x19);
      return r.Next();
    case 6:  // selected: its lines are listed; start
      r.Collect();
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      r.linesSelected = r.Lines();
      PressKeypadPlus();
      return r.Next();
    case 7:  // running: the first G1 block, looked at while its axes move
      r.Collect();
      if (InG1(r) && (ch.movingPlusAxes | ch.movingMinusAxes)) {
        if (r.g1Since == 0) r.g1Since = r.now;
        if (r.now - r.g1Since >= 100) {
          r.feedInG1 = Last(r.texts, kFeed);
          r.actualInG1 = Last(r.texts, kActualFeed);
          r.stateInG1 = Last(r.texts, kState);
        r.programInG1 = Last(r.texts, kProgramName);
          r.linesInG1 = r.Lines();
          if (!r.shotInG1) r.Shot(r.Lower() + "_machine");
          r.shotInG1 = true;
        }
      }
      if (r.feedInG1.empty() || (ch.stateBits & 0x03) != 0x02) return;
      return r.Next();
    case 8:  // ended: every page of the main menu, and back
      if (r.Waited() < 1000) return;
      r.Collect();
      r.stateAfter = Last(r.texts, kState);
      r.texts.clear();
      PressFunctionKey(kPages[0].keys[r.key++]);
      return r.Next();
    case 9: {
      if (r.Waited() < 500) return;
      const PageVisit& v = kPages[r.page];
      if (r.key < 2 && v.keys[r.key]) {
        PressFunctionKey(v.keys[r.key++]);
        r.stepSince = r.now;
        return;
      }
      r.Collect();
      r.Labels();
      r.titles.push_back(Last(r.texts, {14, 88}));
      if (v.name) r.Shot(r.Lower() + "_" + v.name);
      r.texts.clear();
      PressFunctionKey(2);
      r.key = 0;
      if (++r.page < kPageCount) PressFunctionKey(kPages[r.page].keys[r.key++]);
      else r.Next();
      r.stepSince = r.now;
      return;
    }
    case 10:  // the main menu's bar, then jog mode
      if (r.Waited() < 500) return;
      r.Collect();
      r.Labels();
      PressCtrl('J', 0x24);
      return r.Next();
    case 11:
      r.Collect();
      if (r.Waited() < 1000) return;
      r.modes.push_back(Last(r.texts, kMode));
      return r.Finish("");
    default:
      return;
  }
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

class SampleScreens : public ProgramRun {};

TEST_F(SampleScreens, MainRoadAndEveryPage) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  for (const Machine& m : kMachines) {
    SCOPED_TRACE(m.system);
    Screens r;
    r.m = &m;
    r.system = m.system;
    if (const char* dir = std::getenv("KMX_SCREENS_DIR")) r.shots = dir;
    r.script = [&r] { Script(r); };
    const std::string boxes = RunProgram(r);
    ASSERT_EQ(r.failure, "") << boxes;

    // The mode field names each mode: start-up, after the reference run,
    // automatic, jog.
    std::vector<std::string> modes;
    for (const std::string& s : r.modes) modes.push_back(Trimmed(s));
    EXPECT_EQ(modes, (std::vector<std::string>{"MANUAL", "MANUAL", "AUTOMATIC", "JOG"}));
    // The refused start stands as a row of the alarm page (rows 20 apart).
    bool refused = false;
    for (const std::string& row : r.alarmRows) refused |= Trimmed(row) == "NC start refused: axes not referenced";
    EXPECT_TRUE(refused) << r.alarmRows[0];
    // During the G1 block: its feed, the running state, the block marked.
    EXPECT_EQ(r.feedInG1, m.feed);
    EXPECT_EQ(r.actualInG1, m.feed);
    EXPECT_EQ(Trimmed(r.stateInG1), "RUN");
    EXPECT_EQ(Trimmed(r.programInG1), m.program);
    EXPECT_EQ(Trimmed(r.stateAfter), "RESET");
    u32 marked = 0;
    for (const std::string& line : r.linesInG1) {
      if (line[0] != '>') continue;
      ++marked;
      EXPECT_EQ(line.rfind(std::string(">") + m.feedBlock, 0), 0u) << line;
    }
    EXPECT_EQ(marked, 1u);
    EXPECT_NE(r.linesInG1[0].find('N'), std::string::npos) << "the line before the current one";
    EXPECT_EQ(r.linesSelected[0].rfind(">N10 ", 0) == 0 || r.linesSelected[0].rfind(">(", 0) == 0, true)
        << r.linesSelected[0];
    // Page titles.
    std::vector<std::string> titles;
    for (const std::string& t : r.titles) titles.push_back(Trimmed(t));
    EXPECT_EQ(titles, (std::vector<std::string>{"PROGRAM", "ALARMS AND MESSAGES", "ZERO OFFSETS", "TOOL TABLE",
                                                "SOFTWARE LIMITS", "<none>", "SETTINGS", "SYSTEM",
                                                "PLC MONITOR"}));
    // Every label line lies inside its key, the two lines of a key apart.
    EXPECT_GE(r.labels.size(), 5u * 14u);
    for (const Label& l : r.labels) {
      SCOPED_TRACE("key " + std::to_string(l.key + 1) + " line " + std::to_string(l.line + 1) + " '" + l.text + "'");
      const i32 keyLeft = kKeyX + l.key * kKeyPitch;
      EXPECT_GE(l.left, keyLeft);
      EXPECT_LE(l.right, keyLeft + kKeyWidth);
      EXPECT_GE(l.top, kKeyTop);
      EXPECT_LE(l.bottom, kKeyBottom);
      for (const Label& o : r.labels) {
        if (o.key != l.key || o.line == l.line) continue;
        EXPECT_TRUE(l.bottom <= o.top || o.bottom <= l.top) << "overlaps '" << o.text << "'";
      }
    }
    EXPECT_EQ(boxes, "");
  }
}

// Runs the case above on a virtual X display.
TEST(XDisplay, SampleScreensOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("SampleScreens.*", "sample_screens.log"));
}

}  // namespace
