// Radius compensation of whole contours: the tool runs on the offset path,
// or the program stops before a move that would cut the contour.
#include <random>

#include "control/nc/tests/path_run.h"

namespace {

using namespace path_run;

// Compensated contours that run to their end on the offset path.
struct ExactCase {
  const char* name;
  const char* body;
  std::vector<Piece> contour;
};

class ExactContourTest : public PathRunTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactContourTest, RunsToItsEndOnTheOffset) {
  const ExactCase& c = GetParam();
  RunBody(c.body);
  EXPECT_EQ(FirstError(), 0);
  EXPECT_EQ(Ch().stageFlags, 0);  // both stages drained and unlinked
  EXPECT_EQ(Ch().compensationQueue.count, 0);
  EXPECT_GE(Nearest(c.contour), kR - kExact);
  ExpectExact(c.contour);
}

INSTANTIATE_TEST_SUITE_P(
    Contours, ExactContourTest,
    ::testing::Values(
        ExactCase{"arch",
                  "N4 G0 X30 Y20\nN5 Z-5\nN6 G41 G1 X30 Y0 F500\nN7 X60\nN8 G3 X30 Y51.9615 I-60 J0\n"
                  "N9 G3 X0 Y0 I30 J-51.9615\nN10 G1 X30\nN11 G40 X30 Y20\nN12 M30\n",
                  {{{30, 0}, {60, 0}},
                   Arc({60, 0}, {30, 51.9615}, {0, 0}, true),
                   Arc({30, 51.9615}, {0, 0}, {60, 0}, true),
                   {{0, 0}, {30, 0}}}},
        // Milled twice round: the second round touches what the first cut.
        ExactCase{"square_twice_round",
                  "N4 G0 X20 Y20\nN5 Z-5\nN6 G41 G1 X20 Y0 F500\nN7 X40\nN8 Y40\nN9 X0\nN10 Y0\nN11 X40\n"
                  "N12 Y40\nN13 X0\nN14 Y0\nN15 X20\nN16 G40 X20 Y20\nN17 M30\n",
                  Lines({{20, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {20, 0}})},
        // Closed contours of two elements started at their vertex.
        ExactCase{"d_shape_from_vertex",
                  "N5 G0 X-10 Y-10\nN6 Z-5\nN20 G42 G1 X0 Y0 F500\nN30 X40\nN40 G3 X0 Y0 I-20 J-5\n"
                  "N50 G40 G1 X-10 Y-10\nN60 M30\n",
                  {{{0, 0}, {40, 0}}, Arc({40, 0}, {0, 0}, {20, -5}, true)}},
        ExactCase{"d_shape_from_its_line",
                  "N5 G0 X20 Y-10\nN6 Z-5\nN20 G42 G1 X20 Y0 F500\nN30 X40\nN40 G3 X0 Y0 I-20 J-5\nN45 G1 X20\n"
                  "N50 G40 G1 X20 Y-10\nN60 M30\n",
                  {{{20, 0}, {40, 0}}, Arc({40, 0}, {0, 0}, {20, -5}, true), {{0, 0}, {20, 0}}}},
        ExactCase{"lens_from_vertex",
                  "N5 G0 X-10 Y0\nN6 Z-5\nN20 G41 G1 X0 Y0 F500\nN30 G2 X40 Y0 I20 J-10\nN40 G2 X0 Y0 I-20 J10\n"
                  "N50 G40 G1 X-10 Y0\nN60 M30\n",
                  {Arc({0, 0}, {40, 0}, {20, -10}, false), Arc({40, 0}, {0, 0}, {20, 10}, false)}},
        // Corners of 0.5 um under the tool radius are milled on r.
        ExactCase{"corners_just_under_the_radius",
                  "N4 G0 X30 Y20\nN5 Z-5\nN6 G41 G1 X30 Y0 F500\nN7 X55.0005\nN8 G3 X60 Y4.9995 I0 J4.9995\n"
                  "N9 G1 Y35.0005\nN10 G3 X55.0005 Y40 I-4.9995 J0\nN11 G1 X4.9995\nN12 G3 X0 Y35.0005 I0 J-4.9995\n"
                  "N13 G1 Y4.9995\nN14 G3 X4.9995 Y0 I4.9995 J0\nN15 G1 X30\nN16 G40 X30 Y20\nN17 M30\n",
                  {{{30, 0}, {55.0005, 0}},
                   Arc({55.0005, 0}, {60, 4.9995}, {55.0005, 4.9995}, true),
                   {{60, 4.9995}, {60, 35.0005}},
                   Arc({60, 35.0005}, {55.0005, 40}, {55.0005, 35.0005}, true),
                   {{55.0005, 40}, {4.9995, 40}},
                   Arc({4.9995, 40}, {0, 35.0005}, {4.9995, 35.0005}, true),
                   {{0, 35.0005}, {0, 4.9995}},
                   Arc({0, 4.9995}, {4.9995, 0}, {4.9995, 4.9995}, true),
                   {{4.9995, 0}, {30, 0}}}}),
    [](const ::testing::TestParamInfo<ExactCase>& i) { return std::string(i.param.name); });

// Pockets the tool cannot mill: the program stops with the error before a
// move that cuts a wall is sent.
struct RefusedCase {
  const char* name;
  const char* body;
  std::vector<Piece> contour;
  std::vector<u16> errors;  // any of them
};

class RefusedContourTest : public PathRunTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedContourTest, StopsBeforeTheMoveThatCuts) {
  const RefusedCase& c = GetParam();
  RunBody(c.body);
  u16 error = FirstError();
  EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end()) << error;
  EXPECT_GE(Nearest(c.contour), kR - kExact);
}

INSTANTIATE_TEST_SUITE_P(
    Pockets, RefusedContourTest,
    ::testing::Values(
        // Two 30 mm squares joined by a 6 mm channel: each wall of the
        // channel is far from the other in the program.
        RefusedCase{"dumbbell",
                    "N4 G0 X15 Y15\nN5 Z-5\nN6 G41 G1 X15 Y0 F500\nN7 X30\nN8 Y12\nN9 X50\nN10 Y0\nN11 X80\n"
                    "N12 Y30\nN13 X50\nN14 Y18\nN15 X30\nN16 Y30\nN17 X0\nN18 Y0\nN19 X15\nN20 G40 X15 Y15\n"
                    "N21 M30\n",
                    Lines({{15, 0}, {30, 0}, {30, 12}, {50, 12}, {50, 0}, {80, 0}, {80, 30}, {50, 30}, {50, 18},
                           {30, 18}, {30, 30}, {0, 30}, {0, 0}, {15, 0}}),
                    {330, 331}},
        // A 20 degree triangle entered 10 mm from its acute corner: the
        // start-up already lies beyond the closing edge.
        RefusedCase{"acute_start",
                    "N4 G0 X60 Y10\nN5 Z-5\nN6 G41 G1 X10 Y0 F500\nN7 X100\nN8 Y36.397\nN9 X0 Y0\nN10 X10\n"
                    "N11 G40 X60 Y10\nN12 M30\n",
                    Lines({{10, 0}, {100, 0}, {100, 36.397}, {0, 0}, {10, 0}}), {330, 331}},
        // A notch narrower than the tool, seen by the kernel itself.
        RefusedCase{"narrow_notch",
                    "N4 G0 X20 Y20\nN5 Z-5\nN6 G41 G1 X20 Y0 F500\nN7 X40\nN8 Y-20\nN9 X46\nN10 Y0\nN11 X60\n"
                    "N12 Y40\nN13 X0\nN14 Y0\nN15 X20\nN16 G40 X20 Y20\nN17 M30\n",
                    Lines({{20, 0}, {40, 0}, {40, -20}, {46, -20}, {46, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0},
                           {20, 0}}),
                    {330, 331}},
        // Corners of R3 with a tool of R5: the corner arc's own block says so.
        RefusedCase{"corners_under_the_radius",
                    "N4 G0 X30 Y20\nN5 Z-5\nN6 G41 G1 X30 Y0 F500\nN7 X57\nN8 G3 X60 Y3 I0 J3\nN9 G1 Y37\n"
                    "N10 G3 X57 Y40 I-3 J0\nN11 G1 X3\nN12 G3 X0 Y37 I0 J-3\nN13 G1 Y3\nN14 G3 X3 Y0 I3 J0\n"
                    "N15 G1 X30\nN16 G40 X30 Y20\nN17 M30\n",
                    Lines({{30, 0}, {57, 0}}), {336}}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// A contour longer than the reader may hold ahead is checked over what it
// holds and runs to its end.
TEST_F(PathRunTest, ContourLongerThanTheReadAheadRunsToItsEnd) {
  std::string body = "N4 G0 X20 Y20\nN5 Z-5\nN6 G41 G1 X20 Y0 F500\n";
  for (int round = 0; round < 50; ++round) body += "X40\nY40\nX0\nY0\n";
  RunBody(body + "X20\nG40 X20 Y20\nM30\n");
  EXPECT_EQ(FirstError(), 0);
  EXPECT_EQ(Ch().stageFlags, 0);
  ExpectExact(Lines({{20, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {20, 0}}));
}

// Pockets (G41) and bosses (G42) round a closed counter-clockwise contour of
// lines and arcs from a fixed seed: each runs on its offset path, or stops
// with an error before a move that cuts the contour.
TEST_F(PathRunTest, RandomContoursNeverCutTheirWalls) {
  std::mt19937 rng(57);
  auto uniform = [&](f64 a, f64 b) { return std::uniform_real_distribution<f64>(a, b)(rng); };
  const Pt centre{0, 60};
  int ran = 0;
  bool first = true;
  for (int round = 0; round < 12; ++round) {
    int n = 4 + static_cast<int>(rng() % 5);
    std::vector<Pt> corners;
    for (int i = 0; i < n; ++i) {
      f64 a = (i + uniform(0.1, 0.9)) * 2 * M_PI / n, d = uniform(20, 45);
      corners.push_back({std::round((centre.x + d * std::cos(a)) * 1000) / 1000,
                         std::round((centre.y + d * std::sin(a)) * 1000) / 1000});
    }
    std::vector<Piece> contour;
    std::string body;
    char text[160];
    for (int i = 0; i < n; ++i) {
      Pt a = corners[i], b = corners[(i + 1) % n];
      if (rng() % 3) {
        contour.push_back({a, b});
        std::snprintf(text, sizeof text, "G1 X%.3f Y%.3f\n", b.x, b.y);
      } else {
        // The short arc over the edge, bulging out (G3) or in (G2).
        f64 chord = Len(b - a), h = chord / 2 * std::sqrt(std::pow(uniform(1.2, 3.0), 2) - 1);
        bool out = rng() % 2;
        Pt m{(a.x + b.x) / 2, (a.y + b.y) / 2}, left{-(b.y - a.y) / chord, (b.x - a.x) / chord};
        Pt c{m.x + (out ? h : -h) * left.x, m.y + (out ? h : -h) * left.y};
        contour.push_back(Arc(a, b, c, out));
        std::snprintf(text, sizeof text, "G%d X%.3f Y%.3f I%.4f J%.4f\n", out ? 3 : 2, b.x, b.y, c.x - a.x, c.y - a.y);
      }
      body += text;
    }
    for (u8 code : {41, 42}) {
      SCOPED_TRACE("round " + std::to_string(round) + " G" + std::to_string(code) + "\n" + body);
      // Pockets start at the centre, bosses as far again beyond the first corner.
      Pt start = centre, p0 = corners[0];
      if (code == 42) start = {2 * p0.x - centre.x, 2 * p0.y - centre.y};
      if (Closest(contour, start) < kR + 1) continue;  // the tool would stand in a wall
      if (!first) TearDown(), SetUp();
      first = false;
      std::snprintf(text, sizeof text, "N4 G0 X%.3f Y%.3f\nN5 Z-5\nN6 G%d G1 X%.3f Y%.3f F500\n", start.x, start.y,
                    code, p0.x, p0.y);
      std::string tail = "G40 G1 X" + std::to_string(start.x) + " Y" + std::to_string(start.y) + "\nM30\n";
      RunBody(text + body + tail);
      EXPECT_GE(Nearest(contour), kR - kExact);
      if (FirstError() != 0) continue;
      EXPECT_EQ(Ch().stageFlags, 0);
      ExpectExact(contour);
      ++ran;
    }
  }
  EXPECT_GT(ran, 6);  // most contours can be milled
}

}  // namespace
