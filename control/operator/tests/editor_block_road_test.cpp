// A new program written with keys and soft keys only, on a real X display:
// PROGRAM, O77 typed and OPEN/NEW creates it; NUMBER proposes each block
// number, the blocks are typed in lower case and formatted; SEARCH finds
// N20; CUT BLOCK marks that block from the cursor up to its end and cuts it
// into program 78; back in O77, SEARCH finds N30 and MERGE PROGRAM puts
// program 78 in front of it; SELECT PROGRAM selects O77 and it runs to its
// end. With KMX_SCREENS_DIR set the editor with its command line is saved
// as a picture there.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;
using namespace plat;

std::string ReadProgram(const char* name) {
  std::ifstream in(std::string("SAMPLE/PROGRAMS/") + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Soft keys of the sample: slot n is F(n + 2), recall F2.
void SoftKey(u8 slot) { PressFunctionKey(u8(slot + 2)); }
void Recall() { PressFunctionKey(2); }
void Right() { Press(VK_RIGHT, 0x4D); }

struct BlockRoad : Session {
  std::string shots;
  std::string typed;     // the held lines once typed
  std::string found20;   // the cursor line after the search for N20
  std::string line;      // the command line before the cut
  std::string cut, kept;  // O78 and O77 after the cut
  std::string merged;    // O77 after the merge
  i32 endX = 0, endY = 0, endZ = 0;
  void Shot(const std::string& name) {
    if (shots.empty()) return;
    if (WindowRec* w = FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(shots + "/" + name + ".png"));
  }
  bool Editing(const char* name) const {
    return g_edProgramBuffer.head && std::string(g_edProgramBuffer.name) == name && Waited() >= 500;
  }
};

std::string HeldLines() {
  std::string out;
  for (const LineNode* l = g_edProgramBuffer.head; l; l = l->next) out += std::string(l->text) + "\n";
  return out;
}

void Script(BlockRoad& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      if (!r.Referenced()) return;
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:  // PROGRAM, O77, OPEN/NEW
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      SoftKey(1);
      TypeText("O77");
      SoftKey(3);
      return r.Next();
    case 3:  // the new program is open: NUMBER, then the first block typed
    case 5:
    case 7:
      if (!r.Editing("O77")) return;
      SoftKey(1);
      return r.Next();
    case 4:
      if (r.Waited() < 500) return;
      TypeText("g1x10z-5f500");
      PressEnter();
      PressEnter();  // nothing typed: the block ends here
      return r.Next();
    case 6:
      if (r.Waited() < 500) return;
      TypeText("g0y20");
      PressEnter();
      PressEnter();
      return r.Next();
    case 8:
      if (r.Waited() < 500) return;
      TypeText("m30");
      PressEnter();
      return r.Next();
    case 9:  // SEARCH for N20
      if (r.Waited() < 500) return;
      r.typed = HeldLines();
      TypeText("n20");
      SoftKey(2);
      return r.Next();
    case 10:  // CUT BLOCK, FROM CURSOR, to the block end, UP TO CURSOR
      if (r.Waited() < 500) return;
      if (g_edProgramBuffer.cursor) r.found20 = g_edProgramBuffer.cursor->text;
      SoftKey(4);
      return r.Next();
    case 11:
      if (r.Waited() < 500) return;
      SoftKey(1);
      Right();
      Right();
      Right();
      SoftKey(2);
      return r.Next();
    case 12:  // the target 78 typed into the command line
      if (r.Waited() < 500) return;
      TypeText("78");
      PressEnter();
      return r.Next();
    case 13:  // CUT
      if (r.Waited() < 500) return;
      r.line = g_edCopyTargetLine;
      r.Shot("sample_program_cut");
      SoftKey(5);
      return r.Next();
    case 14:  // the cut-out block is open as O78: back to O77
      if (!r.Editing("O78")) return;
      r.cut = ReadProgram("O78");
      r.kept = ReadProgram("O77");
      Recall();
      return r.Next();
    case 15:
      if (r.Waited() < 500) return;
      TypeText("O77");
      SoftKey(3);
      return r.Next();
    case 16:  // SEARCH for N30, MERGE PROGRAM, AT CURSOR
      if (!r.Editing("O77")) return;
      TypeText("n30");
      SoftKey(2);
      return r.Next();
    case 17:
      if (r.Waited() < 500) return;
      SoftKey(5);
      return r.Next();
    case 18:
      if (r.Waited() < 500) return;
      SoftKey(1);
      TypeText("78");
      PressEnter();
      return r.Next();
    case 19:  // MERGE
      if (r.Waited() < 500) return;
      SoftKey(5);
      return r.Next();
    case 20:  // merged and saved: PROGRAM menu, O77, SELECT PROGRAM
      if (!r.Editing("O77")) return;
      r.merged = ReadProgram("O77");
      Recall();
      return r.Next();
    case 21:
      if (r.Waited() < 500) return;
      TypeText("O77");
      SoftKey(1);
      return r.Next();
    case 22:  // selected: start
      if (r.Waited() < 1000) return;
      if (!(ch.statusFlags & 0x10) || std::string(g_selectedProgramName).rfind("O77", 0) != 0)
        return r.Finish("O77 not selected");
      PressKeypadPlus();
      return r.Next();
    case 23:  // running
      if (!(ch.stateBits & 0x01)) return;
      return r.Next();
    case 24:  // back in reset at the end
      if ((ch.stateBits & 0x03) != 0x02) return;
      r.endX = ch.workPosition[0];
      r.endY = ch.workPosition[1];
      r.endZ = ch.workPosition[2];
      return r.Finish("");
    default:
      return;
  }
}

using EditorBlockRoad = ProgramRun;

TEST_F(EditorBlockRoad, ANewProgramIsTypedNumberedCutMergedAndRun) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  BlockRoad run;
  if (const char* dir = std::getenv("KMX_SCREENS_DIR")) run.shots = dir;
  run.script = [&run] { Script(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
  EXPECT_EQ(run.typed, "N0010 G1 X10 Z-5 F500 \xB6\nN0020 G0 Y20 \xB6\nN0030 M30 \n");
  EXPECT_EQ(run.found20, "N0020 G0 Y20 \xB6");
  EXPECT_EQ(run.line, "CUT BLOCK MARKED PROGRAM 0078");
  EXPECT_EQ(run.cut, "O0078 N0020 G0 Y20 \r\n");
  EXPECT_EQ(run.kept, "N0010 G1 X10 Z-5 F500 \r\nN0030 M30 \r\n");
  EXPECT_EQ(run.merged, "N0010 G1 X10 Z-5 F500 \r\nN0020 G0 Y20 \r\nN0030 M30 \r\n");
  EXPECT_EQ(run.endX, 100000);  // 10 mm
  EXPECT_EQ(run.endY, 200000);
  EXPECT_EQ(run.endZ, -50000);
  EXPECT_EQ(boxes, "");
}

// Runs the case above on a virtual X display.
TEST(XDisplay, EditorBlockRoadOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("EditorBlockRoad.*", "editor_block_road.log"));
}

}  // namespace
