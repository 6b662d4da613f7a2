/*
 * Exercises the 2D helpers that path code uses: angle normalisation and quadrant choice, unit
 * vectors and normals, point membership on arcs and segments, line and circle intersections, arc
 * centres, arc and line end-point completion, and tangents. The fixture installs a fresh channel
 * record as the global interpolation channel, with an arc tolerance of 10 and the default
 * coincidence tolerance. This keeps cases that depend on those tolerances from depending on test
 * order. Points built from exact arithmetic are compared to 1e-9; the large-coordinate
 * intersections are compared to 1e-6.
 */
#include "control/path/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "control/shell/channel_data.h"

namespace {

constexpr f64 kPi = std::numbers::pi;

class GeometryTest : public ::testing::Test {
 protected:
  // The previous global channel pointer is saved so TearDown can restore it. The arc tolerance of
  // 10 is what the arc centre and arc completion cases below rely on.
  void SetUp() override {
    record_ = std::make_unique<ChannelRecord>();
    record_->md.SetL(kmsd::L_arcTolerance, 10);
    saved_ = g_interpChannel;
    g_interpChannel = record_.get();
    // This is reset on every test because the cases that let points 0.2 or 0.3 off still count as
    // coincident depend on it.
    g_coincidenceTolerance = GEO_DEFAULT_COINCIDENCE;
  }
  // Restoring the pointer keeps the global from pointing into record_ after the fixture destroys
  // it.
  void TearDown() override { g_interpChannel = saved_; }

  std::unique_ptr<ChannelRecord> record_;
  ChannelRecord* saved_ = nullptr;
};

// Both coordinates must be within 1e-9. The label names the failing case in the output.
void ExpectPoint(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST_F(GeometryTest, AnglesAndQuadrants) {
  // 2π is kept rather than wrapped to 0, so the normalised range includes its upper end. -0.1
  // gains 2π and 7.0 loses it. Infinity comes back as infinity instead of looping forever.
  EXPECT_EQ(geo_NormalizeAngle(2 * kPi), 2 * kPi);
  EXPECT_DOUBLE_EQ(geo_NormalizeAngle(-0.1), 2 * kPi - 0.1);
  EXPECT_DOUBLE_EQ(geo_NormalizeAngle(7.0), 7.0 - 2 * kPi);
  EXPECT_TRUE(std::isinf(geo_NormalizeAngle(INFINITY)));  // returns, never spins
  // These results match atan2 of the first argument over the second. The degree variant takes (x,
  // y) the usual way and maps -90 to 270, so its range is 0..360. A zero vector gives infinity.
  EXPECT_EQ(geo_VectorAngle(0.0, -1.0), kPi);
  EXPECT_EQ(geo_VectorAngle(-2.0, 0.0), -kPi / 2);
  EXPECT_DOUBLE_EQ(geo_GetVectorAngleDeg(0.0, -1.0), 270.0);
  EXPECT_TRUE(std::isinf(geo_GetVectorAngleDeg(0.0, 0.0)));

  // For points on an axis, the selector picks the quadrant. With 1, +x→0, +y→1, -x→2, -y→3, which
  // is the quadrant counter-clockwise of the axis. With 2, +x→3, +y→0, -x→1, -y→2, which is the
  // one clockwise. Off-axis points such as (3, -4)→3 are shown with selector 0.
  struct Case { f64 x, y; u8 selector, quadrant; };
  const Case cases[] = {
      {0.0, 0.3, 1, 1}, {0.0, 0.3, 2, 3}, {5.0, 0.0, 1, 0}, {-5.0, 0.0, 1, 2},
      {0.0, -5.0, 1, 3}, {5.0, 0.0, 2, 3}, {0.0, -5.0, 2, 2}, {-5.0, 0.0, 2, 1},
      {0.0, 5.0, 2, 0}, {-3.0, -4.0, 0, 2}, {3.0, -4.0, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geo_ClassifyQuadrant(c.x, c.y, c.selector), c.quadrant) << c.x << "," << c.y;
}

TEST_F(GeometryTest, VectorsAndNormals) {
  // Coincident points give a zero vector rather than NaN. (0,0)→(3,4) has length 5, so the result
  // is (0.6, 0.8).
  EXPECT_EQ(geo_MakeUnitVector({3, 4}, {3, 4}), (Vec2{0, 0}));
  ExpectPoint(geo_MakeUnitVector({0, 0}, {3, 4}), {0.6, 0.8}, "unit");
  Vec2 n;
  // For direction (1,0), a target to the left returns 2 with normal (0,1), and a target to the
  // right returns 3. A target on the line returns 0 and still writes the right normal.
  EXPECT_EQ(geo_NormalTowards({1, 0}, {0, 1}, n), 2);
  ExpectPoint(n, {0, 1}, "left");
  EXPECT_EQ(geo_NormalTowards({1, 0}, {0, -1}, n), 3);
  EXPECT_EQ(geo_NormalTowards({1, 0}, {5, 0}, n), 0);
  ExpectPoint(n, {0, -1}, "neither: right normal");
  // 41 yields 3 and 42 yields 2. Any other value, such as 40, yields 0.
  EXPECT_EQ(geo_NormalBySideSense({1, 0}, 41, n), 3);
  EXPECT_EQ(geo_NormalBySideSense({1, 0}, 42, n), 2);
  EXPECT_EQ(geo_NormalBySideSense({1, 0}, 40, n), 0);
  Vec2 t;
  // The tangent at the start point has the radius as its length, not unit length. At (10,0) about
  // the origin, sense 2 gives (0,-10) and 13 gives (0,10).
  geo_ArcTravelDirection({10, 0}, {0, 0}, 2, t);
  ExpectPoint(t, {0, -10}, "cw");
  geo_ArcTravelDirection({10, 0}, {0, 0}, 13, t);
  ExpectPoint(t, {0, 10}, "ccw");
  // A chord of 20 with radius 10 is a half circle, so the length is 10π. A chord longer than the
  // diameter gives 0, and so does a zero radius. A negative radius gives a negative length.
  EXPECT_DOUBLE_EQ(geo_ArcLengthFromChord({0, 0}, {20, 0}, 10), 10 * kPi);
  EXPECT_EQ(geo_ArcLengthFromChord({0, 0}, {21, 0}, 10), 0.0);
  EXPECT_EQ(geo_ArcLengthFromChord({0, 0}, {0, 0}, 0.0), 0.0);
  EXPECT_LT(geo_ArcLengthFromChord({0, 0}, {10, 0}, -10), 0.0);
}

TEST_F(GeometryTest, Membership) {
  // The points are the arc's start, its end, one inside the counter-clockwise quarter and one
  // opposite it.
  Vec2 s{10, 0}, e{0, 10}, pts[4] = {{10, 0}, {0, 10}, {7, 7}, {-7, -7}};
  u8 marks[4];
  // Counter-clockwise, the start counts but the end does not, so the arc is half-open.
  EXPECT_EQ(geo_MarkPointsOnArc(s, e, 3, pts, 4, marks), 2);  // start marked, end not
  EXPECT_EQ(marks[0], 1);
  EXPECT_EQ(marks[1], 0);
  EXPECT_EQ(marks[2], 1);
  // Clockwise, the arc runs the other way round, so only (-7,-7) is on it and even the start is
  // not marked.
  EXPECT_EQ(geo_MarkPointsOnArc(s, e, 2, pts, 4, marks), 1);  // cw: only the far side
  EXPECT_EQ(marks[0], 0);
  EXPECT_EQ(marks[3], 1);
  // Equal start and end mean a full circle, so every point is marked, including the end.
  EXPECT_EQ(geo_MarkPointsOnArc(s, s, 2, pts, 4, marks), 4);  // full circle
  EXPECT_EQ(geo_MarkPointsOnArc(s, e, 3, pts, 0, marks), 0);

  // (100,100) lies at 45° and counts even though it is far off the circle. The On variant accepts
  // (0, 10.2), 0.2 beyond the end, while the Inside variant rejects it.
  EXPECT_EQ(geo_IsPointOnArc({10, 0}, {0, 10}, {0, 0}, 3, {100, 100}), 1);  // sector only
  EXPECT_EQ(geo_IsPointOnArc({10, 0}, {0, 10}, {0, 0}, 3, {0, 10.2}), 1);
  EXPECT_EQ(geo_IsPointInsideArc({10, 0}, {0, 10}, {0, 0}, 3, {0, 10.2}), 0);
  EXPECT_EQ(geo_IsPointOnSegment({0, 0}, {10, 0}, {5, 0}), 1);
  EXPECT_EQ(geo_IsPointOnSegment({0, 0}, {10, 0}, {12, 0}), 0);
  // A point 0.3 past the end is on the segment but not inside it. A zero-length segment accepts a
  // point within 0.2 and rejects one 2 away.
  EXPECT_EQ(geo_IsPointOnSegment({0, 0}, {10, 0}, {10.3, 0}), 1);
  EXPECT_EQ(geo_IsPointInsideSegment({0, 0}, {10, 0}, {10.3, 0}), 0);
  EXPECT_EQ(geo_IsPointOnSegment({3, 3}, {3, 3}, {3.2, 3}), 1);  // zero-length segment
  EXPECT_EQ(geo_IsPointOnSegment({3, 3}, {3, 3}, {5, 3}), 0);
}

TEST_F(GeometryTest, Intersections) {
  i32 found = -1;
  Vec2 x;
  // On parallel lines, found is 0 and x holds the first line's point.
  geo_IntersectLines({1, 2}, {1, 0}, {0, 5}, {-1, 0}, found, x);
  EXPECT_EQ(found, 0);
  ExpectPoint(x, {1, 2}, "parallel keeps p1");
  geo_IntersectLines({1, 0}, {1, 0}, {1, 0}, {-1, 0}, found, x);  // coincident lines too
  EXPECT_EQ(found, 0);
  // The vertical line x=2 and the horizontal line y=3 meet at (2,3). This shows each line's point
  // pairs with its own direction.
  geo_IntersectLines({2, 0}, {0, 1}, {0, 3}, {1, 0}, found, x);
  EXPECT_EQ(found, 1);
  ExpectPoint(x, {2, 3}, "exchanged frame");
  geo_IntersectLines({2, 0}, {0, 0}, {0, 3}, {1, 0}, found, x);
  EXPECT_EQ(found, 0);  // zero direction

  // A tangent line and a line touching within the coincidence tolerance both count as one point.
  // The last row is a circle about (100000,0) with radius 100000 and the vertical line x=200000,
  // which touches it at (200000,0).
  struct LineCircle { Vec2 p, d, c; f64 r; i32 count; Vec2 x1, x2; };
  const LineCircle lc[] = {
      {{0, 0}, {1, 0}, {0, 0}, 10, 2, {-10, 0}, {10, 0}},
      {{0, 0}, {0, 1}, {0, 0}, 10, 2, {0, -10}, {0, 10}},
      {{0, 10}, {1, 0}, {0, 0}, 10, 1, {0, 10}, {}},
      {{0, 11}, {1, 0}, {0, 0}, 10, 0, {}, {}},
      {{0, 0}, {0, 0}, {0, 0}, 10, 0, {}, {}},
      {{0, 9.99999}, {1, 0}, {0, 0}, 10, 1, {0, 9.99999}, {}},  // touching within the tolerance
      // Tangent in internal units, where the discriminant's noise is huge.
      {{200000, -300000}, {0, -1}, {100000, 0}, 100000, 1, {200000, 0}, {}},
  };
  for (const LineCircle& c : lc) {
    i32 count = -1;
    Vec2 x1, x2;
    geo_IntersectLineCircle(c.p, c.d, c.c, c.r, count, x1, x2);
    EXPECT_EQ(count, c.count);
    // Only x1 is checked at 1e-6, because the large-coordinate tangent cannot meet 1e-9.
    if (count >= 1) {
      EXPECT_NEAR(x1.x, c.x1.x, 1e-6);
      EXPECT_NEAR(x1.y, c.x1.y, 1e-6);
    }
    if (count == 2) ExpectPoint(x2, c.x2, "x2");
  }

  struct Circles { Vec2 c1; f64 r1; Vec2 c2; f64 r2; i32 count; };
  const Circles cc[] = {
      {{0, 0}, 5, {0.2, 0}, 5, 0},   // centres within the tolerance
      {{0, 0}, 5, {10, 0}, 5, 1},    // touching outside
      {{0, 0}, 5, {8, 0}, 5, 2},
      {{0, 0}, 5, {20, 0}, 5, 0},
      {{0, 0}, 0, {3, 0}, 3, 0},     // zero radius
  };
  for (const Circles& c : cc) {
    i32 count = -1;
    Vec2 x1, x2;
    geo_IntersectCircles(c.c1, c.r1, c.c2, c.r2, count, x1, x2);
    EXPECT_EQ(count, c.count) << c.c2.x;
    // Every case must leave x1 free of NaN, including those with no intersection.
    EXPECT_FALSE(std::isnan(x1.x) || std::isnan(x1.y));
  }

  Vec2 pts[8];
  // The strip from x=-3 to 3 is crossed four times. The first point reported lies on the x=-3 side
  // with positive y.
  EXPECT_EQ(geo_IntersectCircleBox(pts, -3, -100, 3, 100, {5, 0}), 4);
  ExpectPoint(pts[0], {-3, 4}, "first side, plus first");
  EXPECT_EQ(geo_IntersectCircleBox(pts, 6, 6, 7, 7, {5, 0}), 0);

  EXPECT_EQ(geo_IntersectLinesByAngle({0, 0}, {10, 0}, 1.0, 1.0, x), GEO_ERR_SAME_ANGLE);
  // The line x=0 and the line through (10,0) at 45°, y=x-10, meet at (0,-10).
  EXPECT_EQ(geo_IntersectLinesByAngle({0, 0}, {10, 0}, kPi / 2, kPi / 4, x), 0);
  ExpectPoint(x, {0, -10}, "by angle");
  // When both points coincide, the point itself is returned even though the angles differ.
  EXPECT_EQ(geo_IntersectLinesByAngle({3, 3}, {3, 3}, 0.5, 1.5, x), 0);  // same point
  ExpectPoint(x, {3, 3}, "coinciding points");
}

TEST_F(GeometryTest, ArcCentres) {
  Vec2 c{99, 99};
  // A chord of 20 with radius 10 puts the centre at the chord's midpoint.
  EXPECT_EQ(geo_ArcCentreFromRadius({0, 0}, {20, 0}, 10, 2, c), 0);
  ExpectPoint(c, {10, 0}, "half circle");
  // With radius 10√2 and half chord 10, the centre lies 10 from the midpoint, so it is at (10,-10)
  // clockwise and (10,10) counter-clockwise.
  EXPECT_EQ(geo_ArcCentreFromRadius({0, 0}, {20, 0}, 14.142135623730951, 2, c), 0);
  ExpectPoint(c, {10, -10}, "cw short arc: right of the chord");
  EXPECT_EQ(geo_ArcCentreFromRadius({0, 0}, {20, 0}, 14.142135623730951, 3, c), 0);
  ExpectPoint(c, {10, 10}, "ccw short arc: left");
  // Radius short of half the chord: within the tolerance gives the midpoint.
  c = {99, 99};
  // sqrt(100² - r²) = 9 here, which is under the arc tolerance of 10, so the radius counts as half
  // the chord.
  EXPECT_EQ(geo_ArcCentreFromRadius({0, 0}, {200, 0}, std::sqrt(100.0 * 100 - 81), 2, c), 0);
  ExpectPoint(c, {100, 0}, "midpoint");
  c = {99, 99};
  // A radius of 90 is too short, so the call returns an error and c keeps its old value.
  EXPECT_EQ(geo_ArcCentreFromRadius({0, 0}, {200, 0}, 90, 2, c), GEO_ERR_NO_CENTRE);
  ExpectPoint(c, {99, 99}, "untouched");
  EXPECT_EQ(geo_ArcCentreFromRadius({5, 5}, {0, 0}, 10, 2, c), GEO_ERR_NO_CENTRE);  // zero chord
  ExpectPoint(c, {99, 99}, "zero chord untouched");

  c = {10, 0};
  // The chord (0,0)-(0,20) has the bisector y=10, and the known x of 10 fixes the centre at
  // (10,10).
  EXPECT_EQ(geo_ArcCentreFromOneCoordinate({0, 0}, {0, 20}, 'X', c), 0);
  ExpectPoint(c, {10, 10}, "bisector x");
  c = {7, 0};  // the known line runs along the bisector
  // Unlike the radius variant, this one overwrites c even when it fails.
  EXPECT_EQ(geo_ArcCentreFromOneCoordinate({0, 0}, {20, 0}, 'X', c), GEO_ERR_NO_CENTRE);
  ExpectPoint(c, {10, 0}, "parallel: midpoint left in the centre");
  c = {0, 3};
  EXPECT_EQ(geo_ArcCentreFromOneCoordinate({0, 0}, {20, 0}, 'Y', c), 0);
  ExpectPoint(c, {10, 3}, "bisector y");
  c = {0, 3};
  EXPECT_EQ(geo_ArcCentreFromOneCoordinate({4, 4}, {0, 0}, 'Y', c), GEO_ERR_NO_CENTRE);
  ExpectPoint(c, {4, 4}, "zero chord: midpoint left in the centre");
}

TEST_F(GeometryTest, CompletionsAndTangents) {
  // The known coordinate gives two candidates on the circle, and the sense picks between them. A
  // negative radius takes the other candidate. A failed call returns 210 and leaves end unchanged.
  struct ArcCase { Vec2 start, end; char axis; Vec2 centre; f64 r; u8 sense; u16 result; Vec2 want; };
  const ArcCase arcs[] = {
      {{10, 0}, {0, 0}, 'X', {0, 0}, 10, 3, 0, {0, 10}},     // ccw quarter
      {{10, 0}, {0, 0}, 'X', {0, 0}, 10, 2, 0, {0, -10}},    // cw quarter
      {{10, 0}, {0, 0}, 'X', {0, 0}, -10, 3, 0, {0, -10}},   // long way round
      {{10, 0}, {0, 0}, 'X', {0, 0}, 20, 3, 210, {0, 0}},  // radius misfit
      {{10, 0}, {25, 0}, 'X', {0, 0}, 10, 3, 210, {25, 0}},  // known x off the circle
      {{10, 0}, {0, 0}, 'Y', {0, 0}, 10, 3, 0, {-10, 0}},
  };
  for (const ArcCase& a : arcs) {
    Vec2 end = a.end;
    EXPECT_EQ(geo_CompleteArcEndPoint(a.start, end, a.axis, a.centre, a.r, a.sense), a.result);
    ExpectPoint(end, a.want, "arc end");
  }
  // |R - |r|| equal to the tolerance (10) is refused.
  Vec2 end{0, 0};
  // The difference 10 equals the arc tolerance set in SetUp, so even equality counts as a misfit.
  EXPECT_EQ(geo_CompleteArcEndPoint({10, 0}, end, 'X', {0, 0}, 20, 3), 210);

  // A line at π/4 through the origin with x=10 known gives y=10. A vertical line with x known, or
  // a horizontal one with y known, returns 210 and leaves q unchanged.
  struct LineCase { f64 angle; char axis; Vec2 q; u16 result; Vec2 want; };
  const LineCase lines[] = {
      {kPi / 4, 'X', {10, 0}, 0, {10, 10}},
      {kPi / 4, 'Y', {0, 5}, 0, {5, 5}},
      {kPi / 2, 'X', {10, 7}, 210, {10, 7}},
      {0.0, 'X', {10, 7}, 0, {10, 7}},
      {0.0, 'Y', {10, 7}, 210, {10, 7}},
      {kPi, 'Y', {10, 7}, 210, {10, 7}},
      {3 * kPi / 2, 'X', {10, 7}, 210, {10, 7}},
  };
  for (const LineCase& l : lines) {
    Vec2 q = l.q;
    EXPECT_EQ(geo_CompleteLinePoint({0, 0}, q, l.axis, l.angle), l.result) << l.angle;
    ExpectPoint(q, l.want, "line point");
  }

  Vec2 t1, t2;
  // A zero radius and a point inside the circle give no tangents. A point on the circle gives one,
  // the point itself. A point outside gives two, each 5 from the centre.
  EXPECT_EQ(geo_TangentPointsFromPoint({0, 0}, {10, 0}, 0, t1, t2), 0);
  EXPECT_EQ(geo_TangentPointsFromPoint({10, 1}, {10, 0}, 5, t1, t2), 0);
  EXPECT_EQ(geo_TangentPointsFromPoint({5, 0}, {10, 0}, 5, t1, t2), 1);
  ExpectPoint(t1, {5, 0}, "on the circle");
  EXPECT_EQ(geo_TangentPointsFromPoint({0, 0}, {10, 0}, 5, t1, t2), 2);
  EXPECT_NEAR(geo_Length(t1 - Vec2{10, 0}), 5, 1e-9);

  Vec2 t, c, tn, cn;
  // Both radius signs succeed for the same point. The result for +5 is shorter than the one for
  // -5. A point on the line gives 0.
  ASSERT_EQ(geo_TangentArcThroughPoint({0, 0}, {10, 5}, 0.0, 5, tn, cn), 1);
  ASSERT_EQ(geo_TangentArcThroughPoint({0, 0}, {10, 5}, 0.0, -5, t, c), 1);
  EXPECT_LT(geo_Length(tn), geo_Length(t));
  EXPECT_EQ(geo_TangentArcThroughPoint({0, 0}, {10, 0}, 0.0, 5, t, c), 0);  // b on the line
}

}  // namespace
