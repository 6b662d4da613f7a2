// The program editor in the real program, driven only by keys: PROGRAM,
// EDIT opens the selected program DEMO1, the cursor moves to X15 of its G1
// block, X20 typed replaces it, leaving the editor saves the program, and
// the program then runs to its end with the change.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "control/operator/editor.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/nc_step.h"

namespace {

using namespace program_run;
using namespace plat;

// The Insert key of the editing block, not the keypad's.
void PressInsert() {
  Post(WM_KEYDOWN, VK_INSERT, KeyLParam(0x52) | KF_EXTENDED_BIT);
  Post(WM_KEYUP, VK_INSERT, KeyLParam(0x52, true) | KF_EXTENDED_BIT);
}

constexpr i32 kEditX = 12, kEditY = 118, kRowHeight = 18;

struct EditRoad : Session {
  std::string shots;                 // folder for the picture, empty none
  std::string rowsOpened, rowsEdited;  // the editor's second row
  std::string saved;                 // DEMO1 after leaving the editor
  i32 endX = 0;                      // work position of X at the program end
  void Shot(const std::string& name) {
    if (shots.empty()) return;
    if (WindowRec* w = FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(shots + "/" + name + ".png"));
  }
  std::string Row(i32 r) const { return Last(texts, {kEditX, kEditY + r * kRowHeight}); }
};

std::string ReadProgram() {
  std::ifstream in("SAMPLE/PROGRAMS/DEMO1", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Script(EditRoad& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      scr_TraceCallsForTest(&r.calls);
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      r.Collect();
      if (!r.Referenced()) return;
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:  // automatic: select the remembered program
      r.Collect();
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      PressCtrl('P', 0x19);
      return r.Next();
    case 3:  // selected: PROGRAM, EDIT
      r.Collect();
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      PressFunctionKey(3);
      PressFunctionKey(4);
      return r.Next();
    case 4:  // the editor shows DEMO1: down one line, two words right
      r.Collect();
      if (!g_edProgramBuffer.head || r.Waited() < 500) return;
      r.rowsOpened = r.Row(1);
      Press(VK_DOWN, 0x50);
      Press(VK_RIGHT, 0x4D);
      Press(VK_RIGHT, 0x4D);
      return r.Next();
    case 5:  // on X15: X20 replaces it
      r.Collect();
      if (r.Waited() < 500) return;
      TypeText("X20");
      PressInsert();
      return r.Next();
    case 6:  // shown changed; leaving the editor saves
      r.Collect();
      if (r.Waited() < 500) return;
      r.rowsEdited = r.Row(1);
      r.Shot("sample_program_edit");
      PressFunctionKey(2);
      return r.Next();
    case 7:  // saved and selected again: start
      r.Collect();
      if (r.Waited() < 1000) return;
      r.saved = ReadProgram();
      if (!(ch.statusFlags & 0x10)) return r.Finish("not selected after the save");
      PressKeypadPlus();
      return r.Next();
    case 8:  // running, then back in reset at the end
      r.Collect();
      if (r.Waited() < 1000 || (ch.stateBits & 0x03) != 0x02) return;
      r.endX = ch.workPosition[0];
      return r.Finish("");
    default:
      return;
  }
}

using EditorRoad = ProgramRun;

TEST_F(EditorRoad, AWordChangedByKeysIsSavedAndRun) {
  EditRoad run;
  if (const char* dir = std::getenv("KMX_SCREENS_DIR")) run.shots = dir;
  run.script = [&run] { Script(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
  EXPECT_EQ(run.rowsOpened.substr(0, 22), " N20 G1 X15 F1000 \xB6   ");
  EXPECT_EQ(run.rowsEdited.substr(0, 11), " N20 G1 X20");
  // Only the changed line is written anew; the others stay as the sample has them.
  EXPECT_EQ(run.saved, "N10 G0 X10 Y20 Z-5\r\nN20 G1 X20 F1000 \r\nN30 M30\r\n");
  EXPECT_EQ(run.endX, 200000);  // 20 mm
}

}  // namespace
