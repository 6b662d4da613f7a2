// NC stop and NC start in the middle of a program run in the real program,
// driven only by keys: a pass loop on a #-variable with jumps back, stopped
// in its first pass. The axis controller must get each pass once, in order,
// and the run must end where it would without the stop.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "control/link/emu_axis.h"
#include "control/operator/tests/program_run.h"

namespace {

using namespace program_run;

constexpr const char* kLoop =
    "N10 G17 G90 G55 G0 X-10 Y0 Z50\r\nN20 T1 M6\r\nN30 D1 S2500 M3\r\nN40 G0 Z0\r\n"
    "N50 G1 Z-0.5 F300\r\nN60 #1 = 0\r\nN70 G1 X70 Y#1 F800\r\nN80 #1 = #1 + 8\r\n"
    "N90 IF [#1 GT 40] GOTO 150\r\nN100 G1 Y#1\r\nN110 G1 X-10\r\nN120 #1 = #1 + 8\r\n"
    "N130 IF [#1 GT 40] GOTO 150\r\nN140 G1 Y#1\r\nN145 GOTO 70\r\n"
    "N150 G0 Z50\r\nN160 M5\r\nN170 M30\r\n";

using Target = std::vector<i32>;

// Machine position of a work position: G55 shifts by (250, 50, -250) mm,
// D1 adds the tool's 100 mm along Z.
Target At(f64 x, f64 y, f64 z) {
  return {static_cast<i32>(std::lround((x + 250) * 10000)), static_cast<i32>(std::lround((y + 50) * 10000)),
          static_cast<i32>(std::lround((z - 250) * 10000))};
}

struct Resume : Session {
  std::vector<Target> targets;  // of the axis controller, as they changed
  void Watch() {
    const EmuAcState* ac = g_emuAc[0];
    if (!ac) return;
    Target t(ac->target, ac->target + 3);
    if (targets.empty() || targets.back() != t) targets.push_back(t);
  }
};

void Script(Resume& r) {
  ChannelRecord& ch = Ch();
  r.Watch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      if (!r.Referenced()) return;
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:  // automatic: the loop in place of the remembered program, selected
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      std::ofstream(std::string("SAMPLE/PROGRAMS/") + ch.sd.selectedProgram(), std::ios::binary) << kLoop;
      PressCtrl('P', 0x19);
      return r.Next();
    case 3:  // selected: NC start
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      PressKeypadPlus();
      return r.Next();
    case 4:  // in the first pass: NC stop
      if (ch.machinePosition[0] < At(19, 0, 0)[0]) return;
      PressKeypadMinus();
      return r.Next();
    case 5:  // stopped for a while: NC start again
      if (!(ch.stateBits & 0x08) || r.Waited() < 1000) return;
      PressKeypadPlus();
      return r.Next();
    case 6:  // running on until the program end
      if ((ch.stateBits & 0x03) != 0x02) return;
      return r.Finish("");
    default:
      return;
  }
}

using ResumeRoad = ProgramRun;

TEST_F(ResumeRoad, StoppedVariableLoopGoesOnWhereItStopped) {
  Resume run;
  run.script = [&run] { Script(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
  std::vector<Target> path = {At(-10, 0, 50), At(-10, 0, 100), At(-10, 0, 99.5)};
  for (int y = 0; y <= 32; y += 16) {
    path.push_back(At(70, y, 99.5));
    path.push_back(At(70, y + 8, 99.5));
    path.push_back(At(-10, y + 8, 99.5));
    if (y + 16 <= 40) path.push_back(At(-10, y + 16, 99.5));
  }
  path.push_back(At(-10, 40, 150));
  const auto first = std::find(run.targets.begin(), run.targets.end(), path.front());
  EXPECT_EQ(std::vector<Target>(first, run.targets.end()), path);
  EXPECT_EQ(boxes, "");
}

}  // namespace
