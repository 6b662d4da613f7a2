// The PLC monitor page of both samples in the real program, driven only by
// keys: an operand typed on the cursor row shows as its formatted name and
// Enter moves on to the next row, a bad operand empties its row, and the
// start key leaves the monitor off while the PLC is emulated (it tells no
// operand areas, so there are no values to show).
#include <string>

#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

constexpr Pos kTitle{14, 88};
constexpr i32 kNameX = 40, kFirstY = 146, kRowHeight = 22;
constexpr u8 kMonitorKey = 9, kStartKey = 3;  // soft keys 7 and 1
constexpr u16 kMonitorOn = 0x80, kMonitorAnswered = 0x100;

Pos NameOf(i32 row) { return {kNameX, kFirstY + row * kRowHeight}; }

struct Road : Session {
  std::string title, first, second, cleared;
  u8 pendingAfterStart = 0xFF;
  u16 flagsAfterStart = 0;
  u8 menuAfterStart = 0;
};

void Script(Road& r) {
  switch (r.step) {
    case 0:  // the bus is up: the monitor page
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      PressFunctionKey(kMonitorKey);
      return r.Next();
    case 1:  // an operand on the first row
      r.Collect();
      if (r.Waited() < 500) return;
      r.title = Last(r.texts, kTitle);
      TypeText("eb12");
      PressEnter();
      return r.Next();
    case 2:  // Enter moved the cursor to the next row: a marker byte
      r.Collect();
      if (r.Waited() < 500) return;
      r.first = Last(r.texts, NameOf(0));
      TypeText("M 40 H");
      PressEnter();
      return r.Next();
    case 3:  // back on it, an output past the last one empties the row
      r.Collect();
      if (r.Waited() < 500) return;
      r.second = Last(r.texts, NameOf(1));
      Press(VK_UP, 0x48);
      TypeText("A 129");
      PressEnter();
      return r.Next();
    case 4:  // start the monitor
      r.Collect();
      if (r.Waited() < 500) return;
      r.cleared = Last(r.texts, NameOf(1));
      Press(VK_UP, 0x48);
      TypeText("Z 3");
      PressEnter();
      PressFunctionKey(kStartKey);
      return r.Next();
    case 5:
      r.Collect();
      if (r.Waited() < 1000) return;
      r.pendingAfterStart = g_pendingSoftkey;
      r.flagsAfterStart = Ch().controlFlags;
      r.menuAfterStart = sk_CurrentMenuId();
      return r.Finish("");
    default:
      return;
  }
}

using MonitorRoad = ProgramRun;

TEST_F(MonitorRoad, OperandsTypedOnThePageOfBothSamples) {
  for (const char* system : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(system);
    Road road;
    road.system = system;
    if (const char* dir = std::getenv("KMX_SCREENS_DIR"))
      road.screenshot = std::string(dir) + "/" + (road.system == "SAMPLE" ? "sample" : "sample_lathe") + "_monitor.png";
    road.script = [&road] { Script(road); };
    const std::string boxes = RunProgram(road);
    ASSERT_EQ(road.failure, "") << "message boxes: " << boxes;

    EXPECT_EQ(road.title, "PLC MONITOR");
    EXPECT_EQ(road.first, "EB  12    ");
    EXPECT_EQ(road.second, "MB  40    ");
    EXPECT_EQ(road.cleared, std::string(10, ' '));
    // The emulated PLC sent no operand areas: the start is answered, the
    // monitor stays off and so does the menu.
    EXPECT_EQ(road.pendingAfterStart, 0);
    EXPECT_EQ(road.flagsAfterStart & (kMonitorOn | kMonitorAnswered), kMonitorAnswered);
    EXPECT_EQ(road.menuAfterStart, 11);
    EXPECT_EQ(boxes, "");
  }
}

}  // namespace
