// The line graphics in the real program on an X display: a program with
// arcs in each plane is simulated on the sample's graphics page and plotted
// in G17, G18 and G19 (on the lathe its contour in G18), and once while it
// runs on the (emulated) machine with real output. Each plot is saved
// as a screenshot and checked from the drawn records: one arc for the plane
// shown (the others are seen edge-on, as lines), and the pixels of every
// drawn arc and feed line lie in the window in their colours. The pictures
// go to KMX_SCREENS_DIR when it is set (scripts/screens.sh), else to the
// build folder.
#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/tests/program_run.h"
#include "control/screen/line_graphics.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;

constexpr u16 CMD_SELECT_PROGRAM = 561, CMD_SIMULATION = 572;
constexpr u8 SIM_START = 1, SIM_NC_START = 4, SIM_REAL_OUTPUT = 0x01;
// The sample graphics page: window, colours of feed and arcs.
constexpr i32 kLeft = 12, kTop = 66, kWidth = 612, kHeight = 312;
constexpr u8 kFeedColour = 10, kArcColour = 10;

// One arc in each plane, joined by lines.
constexpr const char* kPlanes =
    "(One arc in each plane)\r\n"
    "N10 G17 G90 G0 X20 Y20 Z0\r\n"
    "N20 G1 X60 F1000\r\n"
    "N30 G3 X60 Y60 I0 J20\r\n"
    "N40 G1 X20\r\n"
    "N50 G18 G2 X40 Z-20 I20 K0\r\n"
    "N60 G19 G3 Y40 Z0 J-20 K0\r\n"
    "N70 M30\r\n";

struct Plot {
  u8 plane;
  std::string shot;
  std::vector<TracedCall> drawn = {};  // moves, pens, lines and arcs of the plot
  std::string image = {};              // the saved screenshot's path
};

struct Road : Session {
  const char* program = "PLANES";
  u8 mode = 0;  // of the simulation start
  bool referencing = false;
  i32 startX = 0;
  std::array<i32, 6> range{};  // the plot range typed on the range page: min, max of X, Y, Z
  std::vector<Plot> plots;
  u32 plot = 0;
  bool sawRunning = false;
  std::string shots;

  void Keep() {
    for (const TracedCall& c : calls)
      if (c.record == 103 || c.record == 106 || c.record == 108 || c.record == 109) plots[plot].drawn.push_back(c);
    calls.clear();
  }
  void Shot() {
    Plot& p = plots[plot];
    p.image = shots + p.shot;
    if (plat::WindowRec* w = plat::FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(p.image));
  }
};

void Post(u16 code, std::vector<u8> data) {
  data.insert(data.begin(), u8(data.size()));
  key_PostCommand(code, data.data());
}

void Select(const char* name) {
  std::vector<u8> data(4, 0);
  data.insert(data.end(), name, name + std::strlen(name));
  Post(CMD_SELECT_PROGRAM, data);
}

void Script(Road& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:  // the bus is up: automatic mode, no reference run (only the machine needs one)
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || r.Waited() < 1000) return;
      if ((r.mode & SIM_REAL_OUTPUT) && !(ch.stateBits & chbits::STATE_REFERENCED)) {
        if (!r.referencing) PressCtrl('R', 0x13);
        r.referencing = true;
        return;
      }
      PressCtrl('A', 0x1E);
      return r.Next();
    case 1:  // the graphics page
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      PressFunctionKey(6);
      return r.Next();
    case 2:  // the plot on, the simulation started
      if (r.Waited() < 500) return;
      ASSERT_TRUE(gfx_AllocRing());
      gfx_ResetPlotState();
      gfx_SetPlotOn(true);
      Post(CMD_SIMULATION, {SIM_START, r.mode});
      return r.Next();
    case 3:
      if (!(ch.statusFlags & chbits::STATUS_SIMULATION) || r.Waited() < 300) return;
      Select(r.program);
      return r.Next();
    case 4:  // selected from its start: the plane and a fresh scale
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      for (u32 i = 0; i < 6; ++i) g_aset->SetL(aset::L_plotRange + i, r.range[i]);
      gfx_SelectPlane(0, r.plots[r.plot].plane);
      if (gfx_AutoScale() != 1) return r.Finish("no scale");
      PressFunctionKey(2);  // recall: the main menu
      return r.Next();
    case 5:  // the graphics page again, drawn empty at the new scale
      if (r.Waited() < 300) return;
      PressFunctionKey(6);
      return r.Next();
    case 6:
      if (r.Waited() < 500) return;
      scr_TraceCallsForTest(&r.calls);
      r.sawRunning = false;
      r.startX = ch.machinePosition[0];
      Post(CMD_SIMULATION, {SIM_NC_START});
      return r.Next();
    case 7:  // plotted until the program end
      r.Keep();
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if (!r.sawRunning || (ch.stateBits & 0x03) != 0x02 || r.Waited() < 500) return;
      scr_TraceCallsForTest(nullptr);
      r.Keep();
      if ((r.mode & SIM_REAL_OUTPUT) && ch.machinePosition[0] == r.startX) return r.Finish("the machine did not move");
      r.Shot();
      if (++r.plot == r.plots.size()) return r.Finish("");
      Select(r.program);
      r.step = 4;
      r.stepSince = r.now;
      return;
    default:
      return;
  }
}

// Pixel of a virtual point in the main window's image.
struct Pixel {
  i32 x, y;
};
Pixel At(f64 x, f64 y) { return {i32(std::lround(x * g_windowWidth / 640.0)) + g_viewportOffsetX, i32(std::lround(y * g_windowHeight / 480.0))}; }

bool ColourNear(const QImage& image, Pixel p, u8 colour) {
  const QRgb want = qRgb(g_palette[colour][0], g_palette[colour][1], g_palette[colour][2]);
  for (i32 dy = -2; dy <= 2; ++dy)
    for (i32 dx = -2; dx <= 2; ++dx) {
      const i32 x = p.x + dx, y = p.y + dy;
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixel(x, y) == want) return true;
    }
  return false;
}

// The point a third along an arc record (start, end, centre, direction),
// away from the tool marker at the end of the last block.
Pixel ArcThird(const std::vector<i32>& a) {
  const f64 cx = a[4], cy = a[5];
  f64 s = std::atan2(-(a[1] - cy), a[0] - cx), e = std::atan2(-(a[3] - cy), a[2] - cx);
  // Counter-clockwise on the screen from start to end for direction 1.
  if (a[6] == 0) std::swap(s, e);
  f64 sweep = e - s;
  while (sweep <= 0) sweep += 2 * M_PI;
  const f64 m = a[6] ? s + sweep / 3 : e - sweep / 3, r = std::hypot(a[2] - cx, a[3] - cy);
  return At(cx + r * std::cos(m), cy - r * std::sin(m));
}

// Every drawn arc and feed line shows in its colour; nothing of the plot's
// colour lies outside the window in the page below the title lines.
void CheckPlot(const Plot& p, u32 arcs) {
  SCOPED_TRACE(testing::Message() << "G" << int(p.plane));
  QImage image(QString::fromStdString(p.image));
  ASSERT_FALSE(image.isNull()) << p.image;
  u32 arcCount = 0, lineCount = 0;
  i32 x = 0, y = 0, pen = 0;
  for (const TracedCall& c : p.drawn) {
    if (c.record == 106) pen = c.args[0];
    if (c.record == 109) {
      ++arcCount;
      EXPECT_TRUE(ColourNear(image, ArcThird(c.args), kArcColour))
          << "arc " << c.args[0] << "," << c.args[1] << " to " << c.args[2] << "," << c.args[3];
    }
    if (c.record == 108 && (pen >> 8) == kFeedColour && (c.args[0] != x || c.args[1] != y)) {
      ++lineCount;
      EXPECT_TRUE(ColourNear(image, At(x + (c.args[0] - x) / 3.0, y + (c.args[1] - y) / 3.0), kFeedColour))
          << "line " << x << "," << y << " to " << c.args[0] << "," << c.args[1];
    }
    if (c.record == 103 || c.record == 108) x = c.args[0], y = c.args[1];
  }
  EXPECT_EQ(arcCount, arcs);
  EXPECT_GT(lineCount, 0u);
  const QRgb feed = qRgb(g_palette[kFeedColour][0], g_palette[kFeedColour][1], g_palette[kFeedColour][2]);
  const Pixel topLeft = At(kLeft, kTop), bottomRight = At(kLeft + kWidth, kTop + kHeight);
  const Pixel pageTop = At(0, 60), pageBottom = At(640, 412);
  u32 inside = 0, outside = 0;
  for (i32 y = pageTop.y; y < pageBottom.y && y < image.height(); ++y)
    for (i32 x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != feed) continue;
      const bool in = x >= topLeft.x && x < bottomRight.x && y >= topLeft.y && y < bottomRight.y;
      (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 50u);
  EXPECT_EQ(outside, 0u);
}

// The operator runs the remembered program on the machine to its end, then
// simulates it on the graphics page by soft keys.
struct AfterRun : Session {
  bool sawRunning = false;
  u32 drawn = 0;
};

void AfterRunScript(AfterRun& r) {
  ChannelRecord& ch = Ch();
  switch (r.step) {
    case 0:
      if (!(g_linkFlags & LINK_BUS_READY) || ch.busy || r.Waited() < 1000) return;
      PressCtrl('R', 0x13);
      return r.Next();
    case 1:
      if (!(ch.stateBits & chbits::STATE_REFERENCED) || ch.busy || r.Waited() < 500) return;
      PressCtrl('A', 0x1E);
      return r.Next();
    case 2:
      if (!(ch.stateBits & 0x80) || r.Waited() < 500) return;
      PressCtrl('P', 0x19);
      return r.Next();
    case 3:
      if (!(ch.statusFlags & 0x10) || r.Waited() < 500) return;
      PressKeypadPlus();
      return r.Next();
    case 4:  // on the machine to the program end
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if (!r.sawRunning || (ch.stateBits & 0x03) != 0x02 || r.Waited() < 1000) return;
      r.sawRunning = false;
      PressFunctionKey(6);  // GRAPHICS
      return r.Next();
    case 5:
      if (r.Waited() < 500) return;
      PressFunctionKey(3);  // START SIMUL.
      return r.Next();
    case 6:
      if (!(ch.statusFlags & chbits::STATUS_SIMULATION) || r.Waited() < 500) return;
      scr_TraceCallsForTest(&r.calls);
      PressFunctionKey(3);  // START
      return r.Next();
    case 7:  // simulated to its end
      if (ch.stateBits & 0x01) r.sawRunning = true;
      if ((!r.sawRunning || (ch.stateBits & 0x03) != 0x02) && r.Waited() < 20000) return;
      scr_TraceCallsForTest(nullptr);
      for (const TracedCall& c : r.calls) r.drawn += c.record == 108 || c.record == 109;
      return r.Finish(r.sawRunning ? "" : "the simulation did not run");
    default:
      return;
  }
}

class LineGraphicsRoad : public ProgramRun {
 protected:
  std::string Shots() const {
    const char* dir = std::getenv("KMX_SCREENS_DIR");
    return dir ? std::string(dir) + "/" : bin_ + "../";
  }
};

TEST_F(LineGraphicsRoad, ArcsOfEachPlaneArePlottedOnTheGraphicsPage) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  std::ofstream(root_ + "SAMPLE/PROGRAMS/PLANES", std::ios::binary) << kPlanes;
  Road road;
  road.shots = Shots();
  road.range = {-100000, 1000000, -100000, 800000, -300000, 100000};
  road.plots = {{17, "sample_graphics_g17.png"}, {18, "sample_graphics_g18.png"}, {19, "sample_graphics_g19.png"}};
  road.script = [&road] { Script(road); };
  const std::string boxes = RunProgram(road);
  ASSERT_EQ(road.failure, "") << boxes;
  ASSERT_EQ(road.plots[2].image.empty(), false);
  for (const Plot& p : road.plots) CheckPlot(p, 1);
}

// The plot follows the blocks the machine applies, at the machine's pace.
TEST_F(LineGraphicsRoad, AProgramRunningOnTheMachineIsPlotted) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  std::ofstream(root_ + "SAMPLE/PROGRAMS/PLANES", std::ios::binary) << kPlanes;
  Road road;
  road.mode = SIM_REAL_OUTPUT;
  road.shots = Shots();
  road.range = {-100000, 1000000, -100000, 800000, -300000, 100000};
  road.plots = {{17, "sample_graphics_machine_g17.png"}};
  road.script = [&road] { Script(road); };
  const std::string boxes = RunProgram(road);
  ASSERT_EQ(road.failure, "") << boxes;
  CheckPlot(road.plots[0], 1);
}

// A program that ended on the machine is simulated from its start: the
// reset at M30 reselects it (the sample's machine data ask for that).
TEST_F(LineGraphicsRoad, AfterARunOnTheMachineTheSimulationStartsFromTheTop) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  AfterRun road;
  road.system = "SAMPLE_LATHE";
  road.script = [&road] { AfterRunScript(road); };
  const std::string boxes = RunProgram(road);
  ASSERT_EQ(road.failure, "") << boxes;
  EXPECT_EQ(road.drawn, 3u);  // N40, N50 and N60; the move of N30 places the pen
}

TEST_F(LineGraphicsRoad, TheLatheContourIsPlottedInG18) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  Road road;
  road.system = "SAMPLE_LATHE";
  road.program = "CONTOUR";
  road.range = {-20000, 280000, 0, 0, -550000, 50000};
  road.shots = Shots();
  road.plots = {{18, "sample_lathe_graphics_g18.png"}};
  road.script = [&road] { Script(road); };
  const std::string boxes = RunProgram(road);
  ASSERT_EQ(road.failure, "") << boxes;
  CheckPlot(road.plots[0], 2);
}

// Runs the cases above on a virtual X display.
TEST(XDisplay, LineGraphicsOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("LineGraphicsRoad.*", "line_graphics_road.log"));
}

}  // namespace
