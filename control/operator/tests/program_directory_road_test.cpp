// The program directory in the real program on a virtual X display, on the
// sample's program folder with three programs of the test's own: PROGRAM,
// LIST PROGRAMS, UPDATE lists the programs with their sizes; COPY, RENAME and DELETE change the folder and the list follows;
// SELECT selects a program, and while it runs DELETE refuses to take it away.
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
#include "control/screen/screen_seams.h"
#include "control/shell/nc_step.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;
using namespace plat;

// Soft keys of the sample: slot n is F(n + 2).
void SoftKey(u8 slot) { PressFunctionKey(u8(slot + 2)); }
constexpr u8 kProgram = 1, kListPrograms = 5;
constexpr u8 kUpdate = 1, kSelect = 3, kRename = 4, kCopy = 5, kDelete = 6;
constexpr i32 kFieldX = 14, kFieldY = 118, kRowHeight = 18;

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
  std::string selected;
  u8 refusal = 0;
  bool ranToEnd = false;
  // The step's keys go out once the page has settled after the last ones.
  bool Settled() const { return Waited() >= 500; }
  std::string Row(int r) const { return Last(texts, Pos{kFieldX, kFieldY + kRowHeight * r}); }
};

void Script(DirectoryRoad& r) {
  ChannelRecord& ch = Ch();
  r.Collect();
  switch (r.step) {
    case 0:  // the bus is up: reference run
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || r.Waited() < 1000) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:  // referenced: automatic mode
      if (!(ch.stateBits & 0x04) || ch.busy || r.Waited() < 500) return;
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
    case 10:  // back in reset at the program's end
      if ((ch.stateBits & 0x03) != 0x02) return;
      r.ranToEnd = true;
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
  if (!std::getenv("KMX_XVFB_CHILD")) GTEST_SKIP() << "runs on an X display, under xvfb-run (XDisplay below)";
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

  EXPECT_EQ(run.selected, "O20");
  EXPECT_EQ(run.refusal, 30);
  EXPECT_EQ(run.whileRunning, before);
  EXPECT_TRUE(std::filesystem::exists(folder + "O20"));
  EXPECT_TRUE(run.ranToEnd);
  EXPECT_EQ(boxes, "");
}

// Runs the case above on a virtual X display.
TEST(XDisplay, ProgramDirectoryRoadOnAVirtualDisplay) {
  if (std::getenv("KMX_XVFB_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string log = std::string(bin) + "/../program_directory_road.log";
  const std::string command = kmx_test::SelfOnVirtualDisplay(bin, "ProgramDirectoryRoad.*", log);
  EXPECT_EQ(kmx_test::RunOnVirtualDisplay(command, log), 0) << "see " << log;
}

}  // namespace
