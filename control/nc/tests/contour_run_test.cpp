// Contour descriptions (arcs by centre or radius, lines by angle, tangent
// elements, approach and departure) resolved into the tool path.
#include "control/nc/tests/path_run.h"

namespace {

using namespace path_run;

struct PathCase {
  const char* name;
  const char* body;
  std::vector<std::string> moves;  // from X0 Y0
  u16 error;
};

class ContourPathTest : public PathRunTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ContourPathTest, WritesTheMovesOrTheError) {
  const PathCase& c = GetParam();
  RunBody(c.body);
  EXPECT_EQ(FirstError(), c.error);
  std::vector<std::string> moves = Written();
  EXPECT_EQ(Written(), c.moves);
  if (!c.error) {
    EXPECT_EQ(Ch().stageFlags, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, ContourPathTest,
    ::testing::Values(
        // An arc block without an end word in the plane ends where it starts.
        PathCase{"centre_only_full_circle", "N10 G0 X5 Y0\nN20 G3 I10 J0 F500\nN30 M30\n",
                 {"G1 5,0", "G3 5,0 @15,0"}, 0},
        PathCase{"full_circle_then_line", "N10 G0 X5 Y0\nN20 G3 I10 J0 F500\nN30 G1 X30 Y0\nN40 M30\n",
                 {"G1 5,0", "G3 5,0 @15,0", "G1 30,0"}, 0},
        PathCase{"radius_only_has_no_chord", "N10 G0 X5 Y0\nN20 G2 R10 F500\nN30 M30\n", {"G1 5,0"}, 137},
        // Items still waiting when the program ends or stops.
        PathCase{"angle_waiting_at_m30", "N10 G0 X5 Y0\nN20 G1 ANG=30 F500\nN30 M30\n", {"G1 5,0"}, 208},
        PathCase{"angle_waiting_at_m0", "N10 G0 X5 Y0\nN20 G1 ANG=30 F500\nN30 M0\nN40 X30\nN50 M30\n", {"G1 5,0"},
                 200},
        // An angle counts modulo 360 degrees.
        PathCase{"negative_angle", "N10 G0 X10 Y0\nN20 G1 X40 ANG=-45 F500\nN30 M30\n", {"G1 10,0", "G1 40,-30"}, 0},
        PathCase{"negative_angle_from_y", "N10 G0 X0 Y0\nN20 G1 Y-20 ANG=-30 F500\nN30 M30\n",
                 {"G1 34.641,-20"}, 0},
        PathCase{"negative_right_angle_along_known_axis", "N10 G0 X10 Y0\nN20 G1 X40 ANG=-90 F500\nN30 M30\n",
                 {"G1 10,0"}, 210},
        // Approach and departure codes of the sample dialect reach the
        // contour as themselves.
        PathCase{"approach_straight",
                 "N10 G0 X-30 Y-30\nN20 G41 G102 X0 Y0 CR=5 F500\nN30 G1 Y40\nN40 G40 G0 X-30 Y40\nN50 M30\n",
                 {"G1 -30,-30", "G1 -5,-5", "G1 -5,0", "G1 -5,40", "G1 -30,40"}, 0},
        PathCase{"approach_quarter",
                 "N10 G0 X-30 Y-30\nN20 G41 G104 X0 Y0 CR=5 F500\nN30 G1 Y40\nN40 G40 G0 X-30 Y40\nN50 M30\n",
                 {"G1 -30,-30", "G1 -13.536,-6.465", "G2 -10,-5 @-10,-10", "G3 -5,0 @-10,0", "G1 -5,40", "G1 -30,40"},
                 0},
        PathCase{"approach_half",
                 "N10 G0 X-30 Y-30\nN20 G41 G106 X0 Y0 CR=5 F500\nN30 G1 Y40\nN40 G40 G0 X-30 Y40\nN50 M30\n",
                 {"G1 -30,-30", "G1 -19.472,2.236", "G2 -10,0 @-15,0", "G3 -5,0 @-7.5,0", "G1 -5,40", "G1 -30,40"},
                 0},
        PathCase{"approach_without_compensation", "N10 G0 X-30 Y-30\nN20 G102 X0 Y0 CR=5 F500\nN30 G1 Y40\nN40 M30\n",
                 {"G1 -30,-30"}, 157},
        PathCase{"departure_without_compensation", "N10 G0 X0 Y0\nN20 G1 X40 F500\nN30 G103 X60 Y-30 CR=5\nN40 M30\n",
                 {"G1 40,0"}, 156},
        // A departure right after a line with a tangent arc leaves along the
        // arc; the rapid from there to X60 Y60 would run through the arc's end.
        PathCase{"departure_after_tangent_arc",
                 "N10 G0 X-30 Y-30\nN20 G41 G1 X0 Y0 F500\nN30 G3 X40 Y20 ANG=0 CR=10\nN40 G105 X60 Y60 CR=5\n"
                 "N50 M30\n",
                 {"G1 -30,-30", "G1 -3.536,3.535", "G2 0,5 @0,0", "G1 40,5", "G3 40,15 @40,10", "G3 35,10 @40,10"},
                 331},
        // The tangent line leaves the arc exactly where it touches it.
        PathCase{"arc_then_tangent_line", "N10 G0 X0 Y0\nN20 G2 X20 Y-30 CR=10 ANG=270 F500\nN30 M30\n",
                 {"G2 20,0 @10,0", "G1 20,-30"}, 0}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

}  // namespace
