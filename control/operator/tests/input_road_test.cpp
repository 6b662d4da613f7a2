// The operator's input line in the real program, driven only by keys: a
// program typed by its name becomes the selected program, the typed text
// and the clock are drawn in the fixed part of the sample's screen.
#include <cctype>
#include <cstring>
#include <string>

#include "control/operator/keys.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;

constexpr Pos kInputLine{232, 28}, kClock{560, 52};

struct Road : Session {
  std::string selected;  // the channel's selected program at the end
};

void Script(Road& r) {
  if (!g_channelTable[0]) return;
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: type the program's name
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      TypeText("O12");
      return r.Next();
    case 1:  // the line shows it: take it
      r.Collect();
      if (r.Waited() < 500) return;
      PressEnter();
      return r.Next();
    case 2:  // remembered: select it
      r.Collect();
      if (std::strcmp(ch.sd.selectedProgram(), "O12") != 0) return;
      PressCtrl('P', 0x19);
      return r.Next();
    case 3:  // selected; the clock goes on
      r.Collect();
      if (!(ch.statusFlags & 0x10) || r.Waited() < 1500) return;
      r.selected = ch.sd.selectedProgram();
      return r.Finish("");
    default:
      return;
  }
}

bool IsClockText(const std::string& s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!std::isdigit(u8(s[i]))) return false;
  return true;
}

using InputRoad = ProgramRun;

TEST_F(InputRoad, ProgramTypedByItsNameIsSelectedAndTheClockRuns) {
  Road run;
  run.script = [&run] { Script(run); };
  run.screenshot = bin_ + "../input_road_page.png";
  const std::string boxes = RunProgram(run);

  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
  EXPECT_EQ(run.selected, "O12");
  const TextLog& t = run.texts;
  EXPECT_TRUE(Drew(t, kInputLine, "O_            ")) << Last(t, kInputLine);
  EXPECT_TRUE(Drew(t, kInputLine, "O12_          ")) << Last(t, kInputLine);
  ASSERT_GT(t.count(kClock), 0u);
  // Every reading draws the time; passes between readings draw nothing.
  u32 readings = 0;
  for (const std::string& s : t.at(kClock)) {
    EXPECT_TRUE(s.empty() || IsClockText(s)) << s;
    readings += IsClockText(s);
  }
  EXPECT_GE(readings, 2u);
  EXPECT_EQ(boxes, "");
}

}  // namespace
