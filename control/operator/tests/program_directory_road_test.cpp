// The program directory in the real program on a virtual X display, on the
// sample's program folder with three programs of the test's own: PROGRAM,
// LIST PROGRAMS, UPDATE lists the programs with their sizes; COPY, RENAME and DELETE change the folder and the list follows;
// SELECT selects a program, and while it runs DELETE refuses to take it away.
// Then the tool table: GO TO TOOL, TEACH POSITION and TEACH LENGTH teach a
// tool's length on a reference surface.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/operator/program_directory.h"
#include "control/operator/tests/program_run.h"
#include "control/operator/value_softkeys.h"
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;
using namespace plat;

// Soft keys of the sample: slot n is F(n + 2), the recall key F2.
void SoftKey(u8 slot) { PressFunctionKey(u8(slot + 2)); }
void Recall() { PressFunctionKey(2); }
constexpr u8 kProgram = 1, kListPrograms = 5, kOffsetsTools = 3;
constexpr u8 kUpdate = 1, kSelect = 3, kRename = 4, kCopy = 5, kDelete = 6;
constexpr u8 kToolTable = 2, kTeachPosition = 4, kTeachLength = 5, kGoToTool = 6;
constexpr i32 kFieldX = 14, kFieldY = 118, kRowHeight = 18;
constexpr i32 kToolRowY = 146, kToolRowHeight = 24;
constexpr u32 kTool = 7;

// One entry of the directory as the program keeps it.
struct Listed {
  std::string name;
  u32 size;
  std::string comment;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> ProgramList() {
  std::vector<Listed> out;
  for (u32 i = 0; i < g_dirCount; ++i) {
    const u8* e = g_programList + i * kDirEntrySize;
    out.push_back({reinterpret_cast<const char*>(e), GetU32(e + kDirSizeOffset),
                   reinterpret_cast<const char*>(e + kDirCommentOffset)});
  }
  return out;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const Listed& l : ProgramList()) out.push_back(l.name);
  return out;
}

struct DirectoryRoad : Session {
  std::vector<Listed> listed;
  std::vector<std::string> rows;  // the field's first two rows as drawn
  std::vector<std::string> copied, renamed, deleted, whileRunning;
  std::string selected, remembered;
  u8 refusal = 0;
  bool ranToEnd = false;
  u16 toolRow = 0, rowAfter = 0, firstRow = 0;
  std::string plane;  // plane text, axes and centre words
  i32 workZ = 0, taughtZ = 0, length = 0;
  // The step's keys go out once the page has settled after the last ones.
  bool Settled() const { return Waited() >= 500; }
  std::string Row(int r) const { return Last(texts, Pos{kFieldX, kFieldY + kRowHeight * r}); }
};

void Script(DirectoryRoad& r) {
  ChannelRecord& ch = Ch();
  r.Collect();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!r.BusUp()) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      if (!r.Referenced()) return;
      r.plane = std::string(g_planeText) + std::string(g_planeLetters, 5);
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:  // PROGRAM, LIST PROGRAMS, UPDATE
      if (!(ch.stateBits & 0x80) || !r.Settled()) return;
      scr_TraceCallsForTest(&r.calls);
      SoftKey(kProgram);
      SoftKey(kListPrograms);
      SoftKey(kUpdate);
      return r.Next();
    case 3:
      if (!r.Settled()) return;
      r.listed = ProgramList();
      r.rows = {r.Row(0), r.Row(1)};
      TypeText("O1=O5");
      SoftKey(kCopy);
      return r.Next();
    case 4:
      if (!r.Settled()) return;
      r.copied = Names();
      TypeText("O5=O6");
      SoftKey(kRename);
      return r.Next();
    case 5:
      if (!r.Settled()) return;
      r.renamed = Names();
      TypeText("O6");
      SoftKey(kDelete);
      return r.Next();
    case 6:
      if (!r.Settled()) return;
      r.deleted = Names();
      TypeText("O20");
      SoftKey(kSelect);
      return r.Next();
    case 7:  // selected: start
      if (r.Waited() < 1000) return;
      r.selected = g_selectedProgramName;
      r.remembered = ch.sd.selectedProgram();
      PressKeypadPlus();
      return r.Next();
    case 8:  // running: DELETE the running program
      if (!(ch.stateBits & 0x01)) return;
      TypeText("O20");
      SoftKey(kDelete);
      return r.Next();
    case 9:
      if (!r.Settled()) return;
      r.whileRunning = Names();
      r.refusal = g_inputError;
      return r.Next();
    case 10:  // back in reset at the program's end: the tool table
      if ((ch.stateBits & 0x03) != 0x02) return;
      r.ranToEnd = true;
      Recall();
      Recall();
      SoftKey(kOffsetsTools);
      SoftKey(kToolTable);
      return r.Next();
    case 11:  // the name refused while the program ran goes first
      if (!r.Settled()) return;
      for (int i = 0; i < 4; ++i) Press(VK_BACK, 0x0E);
      TypeText("7");
      SoftKey(kGoToTool);
      return r.Next();
    case 12:  // the spindle 25 mm above the reference surface
      if (!r.Settled()) return;
      r.toolRow = g_listCurrentRow;
      r.workZ = ch.workPosition[2];
      TypeText("Z25");
      SoftKey(kTeachPosition);
      return r.Next();
    case 13:  // tool 7 touches the surface there
      if (!r.Settled()) return;
      r.taughtZ = g_taughtPositions[2];
      SoftKey(kTeachLength);
      return r.Next();
    case 14:  // the cursor stays on the tool
      if (!r.Settled()) return;
      r.length = ch.sd.ToolTable(1, kTool);
      r.rowAfter = g_listCurrentRow;
      r.firstRow = g_listFirstRow;
      return r.Finish("");
    default:
      return;
  }
}

std::string TrimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void WriteProgram(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using ProgramDirectoryRoad = ProgramRun;

TEST_F(ProgramDirectoryRoad, ProgramsAreListedCopiedRenamedDeletedAndSelectedBySoftKey) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  const std::string folder = root_ + "SAMPLE/PROGRAMS/";
  const std::string o1 = "O0001 (FACE MILL)\r\nN10 G0 X0 Y0\r\nN20 M30\r\n";
  const std::string o20 = "O0020 ( SLOT )\r\nN10 G1 X60 F600\r\nN20 M30\r\n";
  const std::string o300 = "N10 G0 X0\r\nN20 M30\r\n";
  WriteProgram(folder + "O1", o1);
  WriteProgram(folder + "O20", o20);
  WriteProgram(folder + "O300", o300);
  const u32 o12 = u32(std::filesystem::file_size(folder + "O12"));
  const u32 o9081 = u32(std::filesystem::file_size(folder + "O9081"));

  DirectoryRoad run;
  run.script = [&run] { Script(run); };
  run.screenshot = bin_ + "../program_directory_road_tools.png";
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;

  // Sorted by number, shorter names first; named programs without the
  // program letter and a digit are not listed. This control family lists
  // sizes only: first-line comments belong to another family.
  const std::vector<Listed> listed = {{"O1", u32(o1.size()), ""},
                                      {"O12", o12, ""},
                                      {"O20", u32(o20.size()), ""},
                                      {"O300", u32(o300.size()), ""},
                                      {"O9081", o9081, ""}};
  EXPECT_EQ(run.listed, listed);
  // Two columns 39 characters apart, each name with its size.
  auto sized = [](u32 n) {
    char text[16];
    std::snprintf(text, sizeof text, "%5u CH", n);
    return std::string(text);
  };
  // The sample field is 72 characters wide: two columns of 36.
  auto row = [](std::string left, const std::string& right) { return left.append(37 - left.size(), ' ') + right; };
  EXPECT_EQ(TrimRight(run.rows[0]), row("O0001    " + sized(u32(o1.size())), "O0012    " + sized(o12)));
  EXPECT_EQ(TrimRight(run.rows[1]), row("O0020    " + sized(u32(o20.size())), "O0300    " + sized(u32(o300.size()))));

  const std::vector<std::string> before = {"O1", "O12", "O20", "O300", "O9081"};
  EXPECT_EQ(run.copied, (std::vector<std::string>{"O1", "O5", "O12", "O20", "O300", "O9081"}));
  EXPECT_EQ(run.renamed, (std::vector<std::string>{"O1", "O6", "O12", "O20", "O300", "O9081"}));
  EXPECT_EQ(run.deleted, before);
  EXPECT_TRUE(std::filesystem::exists(folder + "O1"));
  EXPECT_FALSE(std::filesystem::exists(folder + "O5"));
  EXPECT_FALSE(std::filesystem::exists(folder + "O6"));

  EXPECT_EQ(run.plane, "G17XYZIJ");  // the mill's start plane
  EXPECT_EQ(run.selected, "O20");
  EXPECT_EQ(run.remembered, "O20");  // what the channel's PLC start and rename or delete go by
  EXPECT_EQ(run.refusal, 30);
  EXPECT_EQ(run.whileRunning, before);
  EXPECT_TRUE(std::filesystem::exists(folder + "O20"));
  EXPECT_TRUE(run.ranToEnd);
  EXPECT_EQ(boxes, "");

  // The tool's length is its height above the surface, shown in its row.
  EXPECT_EQ(run.toolRow, kTool);
  EXPECT_EQ(run.taughtZ, run.workZ - 250000);
  EXPECT_EQ(run.length, 250000);
  EXPECT_EQ(run.rowAfter, kTool);
  const Pos lengthField{60, kToolRowY + kToolRowHeight * (i32(kTool) - run.firstRow)};
  EXPECT_NE(Last(run.texts, lengthField).find("25.000"), std::string::npos) << Last(run.texts, lengthField);
}

// The lathe teaches a tool's X length on a turned diameter.
struct LatheTeachRoad : Session {
  u16 toolRow = 0;
  std::string plane;
  i32 workX = 0, taughtX = 0, length = 0;
  bool Settled() const { return Waited() >= 500; }
};

void LatheScript(LatheTeachRoad& r) {
  ChannelRecord& ch = Ch();
  r.Collect();
  switch (r.step) {
    case 0:  // OFFSETS TOOLS, TOOL TABLE, tool 3
      if (!(g_linkFlags & LINK_BUS_READY) || r.Waited() < 1000) return;
      r.plane = std::string(g_planeText) + std::string(g_planeLetters, 5);
      SoftKey(kOffsetsTools);
      SoftKey(kToolTable);
      TypeText("3");
      SoftKey(kGoToTool);
      return r.Next();
    case 1:  // the tool on a diameter of 40 mm
      if (!r.Settled()) return;
      r.toolRow = g_listCurrentRow;
      r.workX = ch.workPosition[0];
      TypeText("X40");
      SoftKey(kTeachPosition);
      return r.Next();
    case 2:
      if (!r.Settled()) return;
      r.taughtX = g_taughtPositions[0];
      TypeText("X");
      SoftKey(kTeachLength);
      return r.Next();
    case 3:
      if (!r.Settled()) return;
      r.length = ch.sd.ToolTable(1, 3);
      return r.Finish("");
    default:
      return;
  }
}

TEST_F(ProgramDirectoryRoad, TheLatheTeachesAToolLengthOnADiameter) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  LatheTeachRoad run;
  run.system = "SAMPLE_LATHE";
  run.script = [&run] { LatheScript(run); };
  run.screenshot = bin_ + "../program_directory_road_lathe_tools.png";
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << "message boxes: " << boxes;
  // The start plane: G18 in Z and X, with their centre words K and I.
  EXPECT_EQ(run.plane, "G18ZXZKI");
  EXPECT_EQ(run.toolRow, 3);
  // 40 mm typed on the diameter axis X is 20 mm from the centre.
  EXPECT_EQ(run.taughtX, run.workX - 200000);
  EXPECT_EQ(run.length, 200000);
  EXPECT_EQ(boxes, "");
}

// Runs the cases above on a virtual X display.
TEST(XDisplay, ProgramDirectoryRoadOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("ProgramDirectoryRoad.*", "program_directory_road.log"));
}

}  // namespace
