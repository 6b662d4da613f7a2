// MDI in the real program of both samples, driven only by keys: operating
// mode MDI, then MDI of its program menu shows the MDI list; two blocks
// typed into it, the first one changed word by word on the BLOCK page, run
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

constexpr u8 kMdiKey = 6;                  // soft key 4 of the program menu
constexpr u8 kListKey = 3, kBlockKey = 4;  // soft keys 1 and 2 of the MDI menu
constexpr u8 kModeMdi = 32;
constexpr i32 kFirstRowY = 118;  // the list's first row

struct Case {
  const char* system;
  const char* first;   // typed, then Enter, Enter alone for a new line
  const char* second;  // typed, then Enter
  const char* word;    // typed on the BLOCK page, then Enter; none: the list stays shown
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
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: operating mode MDI
      r.Collect();
      if (!r.Referenced()) return;
      PressCtrl('D', 0x20);
      return r.Next();
    case 2:  // MDI: the mode's main menu is the program menu
      r.Collect();
      if (ch.operatingMode != kModeMdi || r.Waited() < 500) return;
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
      if (r.c.word) PressFunctionKey(kBlockKey);
      return r.Next();
    case 4:  // the first block changed on the BLOCK page, then the list again
      r.Collect();
      if (r.Waited() < 500) return;
      if (r.c.word) {
        TypeText(r.c.word);
        PressEnter();
        if (r.shots.empty()) PressFunctionKey(kListKey);  // the picture is of the BLOCK page
      }
      return r.Next();
    case 5:  // NC start
      r.Collect();
      if (r.Waited() < 500) return;
      r.listBefore = r.List();
      // The row is drawn in pieces (marker, cursor word, the rest), each
      // padded with blanks that a later piece draws over.
      r.row.clear();
      for (const auto& [at, drawn] : r.texts)
        if (at.y == kFirstRowY) r.row += drawn.back().substr(0, drawn.back().find_last_not_of(' ') + 1);
      if (!r.shots.empty()) r.Finish("");
      PressKeypadPlus();
      return r.Next();
    case 6:  // running, then back in reset at the end of the list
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
      {"SAMPLE", "g1x10y5f2000", "x20", "y7", {"G1 X10 Y7 F2000 " + pilcrow, "X20 "}, 1, 70000},
      {"SAMPLE_LATHE", "g1z-5f2000", "z-8", "x30", {"G1 Z-5 X30 F2000 " + pilcrow, "Z-8 "}, 0, 150000},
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
    EXPECT_EQ(run.row, ">" + c.list[0]) << "the list shows the block changed on the BLOCK page";
    EXPECT_EQ(run.end, c.position);
    EXPECT_EQ(run.listAfter, std::vector<std::string>{""});
  }
}

// The pictures of the MDI list and of the MDI block for docs/screens (only
// with KMX_SCREENS_DIR).
TEST_F(MdiRoadTest, Picture) {
  const char* dir = std::getenv("KMX_SCREENS_DIR");
  if (!dir) GTEST_SKIP() << "pictures only with KMX_SCREENS_DIR";
  struct Shot {
    const char* word;
    const char* file;
  } shots[] = {{nullptr, "/sample_mdi.png"}, {"y7", "/sample_mdi_block.png"}};
  for (const Shot& shot : shots) {
    MdiRoad run;
    run.c = {"SAMPLE", "g0x10y5", "g1x20f1000", shot.word, {}, 0, 0};
    run.shots = dir;
    run.screenshot = run.shots + shot.file;
    run.script = [&run] { Script(run); };
    RunProgram(run);
    EXPECT_EQ(run.failure, "") << shot.file;
  }
}

}  // namespace
