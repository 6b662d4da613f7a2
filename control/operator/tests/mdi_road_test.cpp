// MDI in the real program of both samples, driven only by keys: operating
// mode MDI, PROGRAM, MDI shows the MDI list; two blocks typed into it run
// with NC start, the axes reach the typed positions, and every block leaves
// the list once it has run.
#include <cstdlib>
#include <string>
#include <vector>

#include "control/operator/editor.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

constexpr u8 kProgramKey = 3, kMdiKey = 6;  // soft keys 1 and 4
constexpr u8 kModeMdi = 32;
constexpr Pos kFirstRow{12, 118};

struct Case {
  const char* system;
  const char* first;   // typed, then Enter, Enter alone for a new line
  const char* second;  // typed, then Enter
  std::vector<std::string> list;  // the MDI list before the start
  i32 axis, position;             // an axis the blocks move and its end
};

struct MdiRoad : Session {
  Case c;
  std::string shots;
  std::string row;  // the list's first row as drawn
  std::vector<std::string> listBefore, listAfter;
  i32 end = 0;
  std::vector<std::string> List() const {
    std::vector<std::string> out;
    for (const LineNode* l = g_edMdiBuffer.head; l; l = l->next) out.push_back(l->text);
    return out;
  }
};

void Script(MdiRoad& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || r.Waited() < 1000) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: operating mode MDI
      r.Collect();
      if (!(ch.stateBits & 0x04) || ch.busy || r.Waited() < 500) return;
      PressCtrl('D', 0x20);
      return r.Next();
    case 2:  // PROGRAM, MDI
      r.Collect();
      if (ch.operatingMode != kModeMdi || r.Waited() < 500) return;
      PressFunctionKey(kProgramKey);
      PressFunctionKey(kMdiKey);
      return r.Next();
    case 3:  // two blocks typed
      r.Collect();
      if (r.Waited() < 500) return;
      TypeText(r.c.first);
      PressEnter();
      PressEnter();
      TypeText(r.c.second);
      PressEnter();
      return r.Next();
    case 4:  // NC start
      r.Collect();
      if (r.Waited() < 500) return;
      r.listBefore = r.List();
      r.row = Last(r.texts, kFirstRow);
      if (!r.shots.empty()) r.Finish("");
      PressKeypadPlus();
      return r.Next();
    case 5:  // running, then back in reset at the end of the list
      r.Collect();
      if (r.Waited() < 1000 || (ch.stateBits & 0x03) != 0x02) return;
      r.end = ch.workPosition[r.c.axis];
      r.listAfter = r.List();
      return r.Finish("");
    default:
      return;
  }
}

using MdiRoadTest = ProgramRun;

TEST_F(MdiRoadTest, BlocksTypedInMdiRunAndMoveTheAxes) {
  const std::string pilcrow = "\xB6";
  const Case cases[] = {
      {"SAMPLE", "g1x10y5f2000", "x20", {"G1 X10 Y5 F2000 " + pilcrow, "X20 "}, 0, 200000},
      {"SAMPLE_LATHE", "g1z-5f2000", "z-8", {"G1 Z-5 F2000 " + pilcrow, "Z-8 "}, 1, -80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    MdiRoad run;
    run.c = c;
    run.system = c.system;
    run.script = [&run] { Script(run); };
    const std::string boxes = RunProgram(run);
    ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
    EXPECT_EQ(run.listBefore, c.list);
    EXPECT_EQ(run.row.substr(0, c.list[0].size() + 1), " " + c.list[0]);
    EXPECT_EQ(run.end, c.position);
    EXPECT_EQ(run.listAfter, std::vector<std::string>{""});
  }
}

// The picture of the MDI page for docs/screens (only with KMX_SCREENS_DIR).
TEST_F(MdiRoadTest, Picture) {
  const char* dir = std::getenv("KMX_SCREENS_DIR");
  if (!dir) GTEST_SKIP() << "pictures only with KMX_SCREENS_DIR";
  MdiRoad run;
  run.c = {"SAMPLE", "g0x10y5", "g1x20f1000", {}, 0, 0};
  run.shots = dir;
  run.screenshot = run.shots + "/sample_mdi.png";
  run.script = [&run] { Script(run); };
  RunProgram(run);
  EXPECT_EQ(run.failure, "");
}

}  // namespace
