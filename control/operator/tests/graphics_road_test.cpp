// The graphics menu of both samples in the real program, driven only by
// keys: ZOOM shows the graphics range; START SIMUL. switches the graphic
// simulation on and shows its keys; START runs the selected program to its
// end in the graphics window while the axes stay where they are; CLEAR
// empties the window; END SIMUL. switches the simulation off again.
#include <algorithm>
#include <string>

#include "control/operator/menu_engine.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

constexpr Pos kTitle{14, 88};
constexpr u8 kGraphicsMenu = 5, kSimulationMenu = 30, kZoomMenu = 31;
constexpr u16 kSimulating = 0x1000;
// The graphics window of the samples' page 5.
constexpr i32 kLeft = 12, kTop = 66, kRight = 12 + 612, kBottom = 66 + 312;

struct Road : Session {
  std::string zoomTitle;
  u8 menuAfterZoom = 0, menuAfterStart = 0, menuAfterEnd = 0;
  bool ran = false, simulatingAfterEnd = true;
  int lines = 0, fills = 0;
  i32 positionBefore[3] = {}, positionAfter[3] = {};
  std::string picture;
};

// Lines drawn inside the graphics window since the last look.
int LinesInWindow(std::vector<TracedCall>& calls) {
  int n = 0;
  for (const TracedCall& c : calls)
    if (c.record == 108 && c.args.size() >= 2 && c.args[0] >= kLeft && c.args[0] <= kRight && c.args[1] >= kTop &&
        c.args[1] <= kBottom)
      ++n;
  return n;
}

void Script(Road& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up and the remembered program selected: graphics
      if (!r.BusUp() || !(ch.statusFlags & 0x10)) return;
      PressCtrl('A', 0x1E);
      PressFunctionKey(6);
      return r.Next();
    case 1:
      if (r.Waited() < 500) return;
      scr_TraceCallsForTest(&r.calls);
      PressFunctionKey(4);  // ZOOM
      return r.Next();
    case 2:
      r.Collect();
      if (r.Waited() < 500) return;
      r.zoomTitle = Last(r.texts, kTitle);
      r.menuAfterZoom = sk_CurrentMenuId();
      PressFunctionKey(2);  // back
      return r.Next();
    case 3:
      if (r.Waited() < 500) return;
      std::copy(ch.machinePosition, ch.machinePosition + 3, r.positionBefore);
      PressFunctionKey(3);  // START SIMUL.
      return r.Next();
    case 4:
      if (sk_CurrentMenuId() != kSimulationMenu && r.Waited() < 5000) return;
      r.menuAfterStart = sk_CurrentMenuId();
      r.calls.clear();
      PressFunctionKey(3);  // START
      return r.Next();
    case 5:  // runs, then ends in reset state
      r.ran = r.ran || (ch.stateBits & 0x01);
      r.lines += LinesInWindow(r.calls);
      r.calls.clear();
      if (!(r.ran && (ch.stateBits & 0x03) == 0x02) && r.Waited() < 20000) return;
      if (r.Waited() < 500) return;
      std::copy(ch.machinePosition, ch.machinePosition + 3, r.positionAfter);
      if (!r.picture.empty())
        if (WindowRec* w = FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(r.picture));
      PressFunctionKey(7);  // CLEAR
      return r.Next();
    case 6:
      if (r.Waited() < 500) return;
      for (const TracedCall& c : r.calls)
        if (c.record == 101 && c.args.size() >= 4 && c.args[0] == kLeft && c.args[1] == kTop) ++r.fills;
      PressFunctionKey(8);  // END SIMUL.
      return r.Next();
    case 7:
      if (r.Waited() < 500) return;
      r.menuAfterEnd = sk_CurrentMenuId();
      r.simulatingAfterEnd = ch.statusFlags & kSimulating;
      return r.Finish("");
    default:
      return;
  }
}

using GraphicsRoad = ProgramRun;

TEST_F(GraphicsRoad, TheSelectedProgramIsSimulatedOnBothSamples) {
  for (const char* system : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(system);
    Road road;
    road.system = system;
    if (const char* dir = std::getenv("KMX_SCREENS_DIR"))
      road.picture = std::string(dir) + "/" + (road.system == "SAMPLE" ? "sample" : "sample_lathe") + "_simulation.png";
    road.script = [&road] { Script(road); };
    const std::string boxes = RunProgram(road);
    ASSERT_EQ(road.failure, "") << "message boxes: " << boxes;

    EXPECT_EQ(road.zoomTitle, "GRAPHICS RANGE");
    EXPECT_EQ(road.menuAfterZoom, kZoomMenu);
    EXPECT_EQ(road.menuAfterStart, kSimulationMenu);
    EXPECT_TRUE(road.ran);
    EXPECT_GE(road.lines, 1) << "the program's feed moves are drawn";
    for (int a = 0; a < 3; ++a) EXPECT_EQ(road.positionAfter[a], road.positionBefore[a]) << "axis " << a;
    EXPECT_GE(road.fills, 1) << "CLEAR fills the window";
    EXPECT_EQ(road.menuAfterEnd, kGraphicsMenu);
    EXPECT_FALSE(road.simulatingAfterEnd);
    EXPECT_EQ(boxes, "");
  }
}

}  // namespace
