// Values typed on the sample's pages in the real program, driven only by
// keys: a zero offset typed on the offsets page is taken, a refused value
// shows its message and changes nothing, a T value typed on the machine
// page is the measured tool value, the moved zero offset moves the end
// position of the next program run, the run-time counters count, inch and
// the language are set by name, and the offset is still there after a
// restart.
#include <fstream>
#include <iterator>
#include <string>

#include "control/operator/operator_seams.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/screen_seams.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

constexpr Pos kInputError{350, 434}, kUnit{80, 352};
constexpr Pos kG54X{116, 146};  // the offsets page's first value
constexpr i32 kG54XTyped = 125000;  // 12.5 mm

struct Road : Session {
  i32 offsetTaken = 0, offsetAfterRefusal = 0;
  u8 refusal = 0;
  f64 measured = 0;
  i32 endMachineX = 0, endWorkX = 0;
  u32 programTime = 0, totalBefore = 0, totalAfter = 0;
  bool sawRunning = false;
  std::string unitAfter;
};

void Script(Road& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: the offsets page
      r.Collect();
      if (!r.Referenced()) return;
      PressFunctionKey(5);
      return r.Next();
    case 2:  // G54 X, the first value of the page, typed
      r.Collect();
      if (r.Waited() < 500) return;
      TypeText("12.5");
      PressEnter();
      return r.Next();
    case 3:  // taken; a value with four decimals is refused
      r.Collect();
      if (r.Waited() < 500) return;
      r.offsetTaken = ch.sd.zeroOffsets(0, 0);
      TypeText("1.2345");
      PressEnter();
      return r.Next();
    case 4:  // the machine page takes a measured tool value
      r.Collect();
      if (r.Waited() < 500) return;
      r.refusal = g_inputError;
      r.offsetAfterRefusal = ch.sd.zeroOffsets(0, 0);
      for (int i = 0; i < 6; ++i) Press(VK_BACK, 0x0E);
      PressFunctionKey(2);
      TypeText("T12.5");
      PressEnter();
      return r.Next();
    case 5:  // automatic mode, the remembered program
      r.Collect();
      if (r.Waited() < 500) return;
      r.measured = glb_GetRParam(ch, 200);
      r.totalBefore = ch.sd.totalTimeMs();
      PressCtrl('A', 0x1E);
      return r.Next();
    case 6:
      r.Collect();
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      PressCtrl('P', 0x19);
      return r.Next();
    case 7:  // selected: start
      r.Collect();
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      PressKeypadPlus();
      return r.Next();
    case 8:  // running until the program end
      r.Collect();
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if (!r.sawRunning || (ch.stateBits & 0x03) != 0x02) return;
      r.endMachineX = ch.machinePosition[0];
      r.endWorkX = ch.workPosition[0];
      r.programTime = ch.sd.programTimeMs();
      r.totalAfter = ch.sd.totalTimeMs();
      PressFunctionKey(8);
      return r.Next();
    case 9:  // the system page: inch, and German from the next start
      r.Collect();
      if (r.Waited() < 500) return;
      TypeText("INC=1");
      PressEnter();
      TypeText("LAN=1");
      PressEnter();
      return r.Next();
    case 10:  // the offsets page in inch
      r.Collect();
      if (r.Waited() < 500) return;
      r.unitAfter = Last(r.texts, kUnit);
      PressFunctionKey(2);
      PressFunctionKey(5);
      return r.Next();
    case 11:  // the setting data are saved within five seconds
      r.Collect();
      if (r.Waited() < 6000) return;
      return r.Finish("");
    default:
      return;
  }
}

struct Restart : Session {
  i32 offset = 0;
};

using ValueRoad = ProgramRun;

TEST_F(ValueRoad, TypedValuesAreTakenUsedAndKept) {
  Road road;
  road.script = [&road] { Script(road); };
  const std::string boxes = RunProgram(road);
  ASSERT_EQ(road.failure, "") << "message boxes: " << boxes;

  EXPECT_EQ(road.offsetTaken, kG54XTyped);
  EXPECT_TRUE(Drew(road.texts, kG54X, "   12.500")) << Last(road.texts, kG54X);
  EXPECT_EQ(road.refusal, 2);
  EXPECT_EQ(road.offsetAfterRefusal, kG54XTyped);
  EXPECT_TRUE(Drew(road.texts, kInputError, "Format error" + std::string(22, ' '))) << Last(road.texts, kInputError);
  EXPECT_EQ(road.measured, 12.5);
  // DEMO1 ends at X 15 in G54, which is active from the start: 12.5 + 15 in
  // the machine.
  EXPECT_EQ(road.endWorkX, 150000);
  EXPECT_EQ(road.endMachineX, kG54XTyped + 150000);
  EXPECT_GT(road.programTime, 0u);
  EXPECT_GT(road.totalAfter, road.totalBefore);
  // Inch from the system page: the unit text and the offsets page follow at
  // once, and both settings are in the setting folder's PROJECT.INI.
  EXPECT_EQ(road.unitAfter, "inch (in)");
  EXPECT_TRUE(Drew(road.texts, kG54X, "    0.492")) << Last(road.texts, kG54X);
  std::ifstream ini(root_ + "SAMPLE/SETTING/PROJECT.INI");
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Inch=ON"), std::string::npos) << text;
  EXPECT_NE(text.find("Language=DT"), std::string::npos) << text;
  EXPECT_EQ(boxes, "");

  Restart again;
  again.script = [&again] {
    if (!(g_linkFlags & LINK_BUS_READY) || Ch().busy) return;
    again.offset = Ch().sd.zeroOffsets(0, 0);
    again.Finish("");
  };
  ASSERT_EQ(RunProgram(again), "");
  EXPECT_EQ(again.failure, "");
  EXPECT_EQ(again.offset, kG54XTyped);
}

}  // namespace
