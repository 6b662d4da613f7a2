// The main road in the real program, driven only by keys: reference run,
// automatic mode, program selection and NC start. The machine page's drawn
// texts are checked through the recorded drawing calls, and the final page
// is saved as a screenshot under the build tree.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/operator/keys.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;

// Field positions of the sample's machine page and fixed part.
constexpr Pos kWorkX{56, 120}, kWorkY{56, 165}, kWorkZ{56, 210};
constexpr Pos kState{254, 52}, kBlock{430, 246}, kProgram{76, 52};
constexpr Pos kMessageLine{8, 434}, kMode{432, 28};

struct Road : Session {
  bool sawRunning = false;
  bool sawMoving = false;
};

void Script(Road& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      r.Collect();
      if (!(ch.stateBits & 0x04) || ch.busy) return;
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:  // automatic: select the program the setting data remember
      r.Collect();
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      PressCtrl('P', 0x19);
      return r.Next();
    case 3:  // selected: watch the page and start
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      r.Collect();
      PressKeypadPlus();
      return r.Next();
    case 4:  // running until the program end
      r.Collect();
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if (ch.movingPlusAxes | ch.movingMinusAxes) r.sawMoving = true;
      if (!r.sawRunning || (ch.stateBits & 0x03) != 0x02) return;
      return r.Next();
    case 5:  // the page settles
      r.Collect();
      if (r.Waited() < 2000) return;
      return r.Finish("");
    default:
      return;
  }
}

using MainRoad = ProgramRun;

TEST_F(MainRoad, KeysReferenceSelectAndRunTheSampleProgram) {
  Road road;
  road.script = [&road] { Script(road); };
  road.screenshot = bin_ + "../main_road_page.png";
  std::filesystem::remove(road.screenshot);
  const std::string boxes = RunProgram(road);

  ASSERT_EQ(road.failure, "") << "message boxes: " << boxes;
  EXPECT_TRUE(road.sawRunning);
  EXPECT_TRUE(road.sawMoving);
  const TextLog& t = road.texts;
  // The work positions moved and ended at the programmed targets.
  EXPECT_EQ(Last(t, kWorkX), "   15.000");
  EXPECT_EQ(Last(t, kWorkY), "   20.000");
  EXPECT_EQ(Last(t, kWorkZ), "   -5.000");
  ASSERT_GT(t.count(kWorkX), 0u);
  bool between = false;
  for (const std::string& x : t.at(kWorkX)) between |= std::atof(x.c_str()) > 0.0 && std::atof(x.c_str()) < 15.0;
  EXPECT_TRUE(between) << "X was drawn only at its ends";
  // The channel state went through running back to reset.
  EXPECT_TRUE(Drew(t, kState, "RUN         ")) << Last(t, kState);
  EXPECT_EQ(Last(t, kState), "RESET       ");
  // Program name and block number.
  EXPECT_EQ(Last(t, kProgram), "DEMO1   ");
  EXPECT_TRUE(Drew(t, kBlock, "   30")) << Last(t, kBlock);
  EXPECT_EQ(Last(t, kBlock), "   10");  // M30 rewound the program
  EXPECT_EQ(Last(t, kMode).substr(0, 9), "AUTOMATIC");
  // No alarm: the message line stays blank.
  EXPECT_EQ(Last(t, kMessageLine).find_first_not_of(' '), std::string::npos) << Last(t, kMessageLine);
  EXPECT_TRUE(std::filesystem::exists(road.screenshot));

  EXPECT_EQ(boxes, "");
}

}  // namespace
