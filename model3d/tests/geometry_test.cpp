// The geometry classes, seen from an outside user of vq3dbase.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model3d/vq3dbase.h"

using namespace vq3d;

namespace {

// Tolerance for the exactly representable cases, far below the 1e-6 that point equality itself
// uses.
constexpr double kEps = 1e-12;

// Compares each coordinate on its own so a failure names the axis; eps can be widened for cases
// with more rounding.
void ExpectPoint(const CPoint3d& p, double x, double y, double z, double eps = kEps) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
  EXPECT_NEAR(p.z, z, eps);
}

// Checks only the two stored corners, which are all an area holds.
void ExpectArea(const CArea3d& a, const CPoint3d& c1, const CPoint3d& c2) {
  ExpectPoint(a.corner1, c1.x, c1.y, c1.z);
  ExpectPoint(a.corner2, c2.x, c2.y, c2.z);
}

}  // namespace

// Each concrete geometry, stock and fixture class reports its own type code from IsA, numbered 1
// to 12 in the order listed; one of each is built through its public constructor.
TEST(Geometry3d, TypeCodes) {
  struct Row {
    const CObject3d* obj;
    int code;
  };
  CPoint3d p;
  CLine3d l(CPoint3d(), CPoint3d(1, 1, 1));
  CPolygon3d poly;
  CArea3d a;
  CCube3d c;
  CWorkpiece3d w;
  CWorkpiece3dMill wm(CPoint3d{}, CPoint3d{}, CPoint3d{}, CPoint3d{});
  CWorkpiece3dTurn wt(CPoint3d(), CPoint3d(), CPoint3d(), CPoint3d(), 1.0);
  CTailstock3d t(2.0);
  CFixture3d f(CFixture3d::kOperationNone);
  CFixture3dMill fm(CFixture3d::kOperationMill, &wm);
  CFixture3dTurn ft(CFixture3d::kOperationTurn, &wt);
  const Row rows[] = {{&p, 1},  {&l, 2},  {&poly, 3}, {&a, 4},  {&c, 5},   {&w, 6},  {&wm, 7},
                      {&wt, 8}, {&t, 9},  {&f, 10},   {&fm, 11}, {&ft, 12}};
  for (const Row& r : rows) EXPECT_EQ(r.obj->IsA(), r.code);
  // The base answers 0 through a class that does not override IsA.
  struct Plain : CObject3d {};
  Plain plain;
  EXPECT_EQ(plain.IsA(), 0);
}

// The parent pointer follows both copy constructors, including the one taking a pointer, but
// operator= copies only coordinates and keeps the target's own parent, null or not.
TEST(Geometry3d, ParentIsNullUntilSetAndCopiedOnlyByCopyConstruction) {
  CPoint3d owner;
  CPoint3d p(1, 2, 3);
  EXPECT_EQ(p.GetParent(), nullptr);
  p.SetParent(&owner);
  EXPECT_EQ(p.GetParent(), &owner);
  CPoint3d copy(p);
  EXPECT_EQ(copy.GetParent(), &owner);
  CPoint3d viaPointer(&p);
  EXPECT_EQ(viaPointer.GetParent(), &owner);
  ExpectPoint(viaPointer, 1, 2, 3);
  CPoint3d assigned;
  assigned = p;  // coordinates only
  EXPECT_EQ(assigned.GetParent(), nullptr);
  ExpectPoint(assigned, 1, 2, 3);
  CPoint3d other(9, 9, 9);
  other.SetParent(&copy);
  // other already has &copy as parent; assigning from p keeps that parent instead of taking owner.
  other = p;
  EXPECT_EQ(other.GetParent(), &copy);
}

// Missing trailing arguments default to 0, and a null array pointer or null point pointer yields
// the origin.
TEST(Geometry3d, PointConstructorsAndArrays) {
  ExpectPoint(CPoint3d(), 0, 0, 0);
  ExpectPoint(CPoint3d(4.0), 4, 0, 0);
  ExpectPoint(CPoint3d(4, 5), 4, 5, 0);
  const double xyz[3] = {7, 8, 9};
  ExpectPoint(CPoint3d(&xyz), 7, 8, 9);
  ExpectPoint(CPoint3d(static_cast<const double(*)[3]>(nullptr)), 0, 0, 0);
  ExpectPoint(CPoint3d(static_cast<const CPoint3d*>(nullptr)), 0, 0, 0);
  CPoint3d p(1, 2, 3);
  p = &xyz;
  ExpectPoint(p, 7, 8, 9);
  double out[3] = {0, 0, 0};
  CPoint3d(-1, -2, -3).GetDblArray(&out);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], -3);
}

// Points compare equal only when every coordinate differs by strictly less than 1e-6. The rows
// probe each axis and both signs, and each pair is checked in both orders to show the relation is
// symmetric.
TEST(Geometry3d, PointEqualityTolerance) {
  struct Row {
    CPoint3d a, b;
    bool equal;
  };
  const Row rows[] = {
      {{1, 2, 3}, {1.0000009, 2, 3}, true},
      {{1, 2, 3}, {1.000002, 2, 3}, false},
      {{1, 2, 3}, {1, 2.000002, 3}, false},
      {{1, 2, 3}, {1, 2, 2.999998}, false},
      {{0, 0, 0}, {1e-6, 0, 0}, false},  // exactly 1e-6 counts as unequal
      {{0, 0, 0}, {0, -1e-6, 0}, false},
      {{0, 0, 0}, {0, 0, 0.99e-6}, true},
      {{-5, 5, 0}, {-5, 5, 0}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a.x << "," << r.a.y << "," << r.a.z << " vs " << r.b.x << "," << r.b.y
                                    << "," << r.b.z);
    EXPECT_EQ(r.a == r.b, r.equal);
    EXPECT_EQ(r.b == r.a, r.equal);
  }
}

// a * b is the dot product (4 - 10 + 18 = 16), a scalar on the left scales each coordinate, and
// division by a scalar divides each coordinate.
TEST(Geometry3d, VectorOperations) {
  const CPoint3d a(1, 2, 3), b(4, -5, 6);
  ExpectPoint(a + b, 5, -3, 9);
  ExpectPoint(a - b, -3, 7, -3);
  ExpectPoint(-a, -1, -2, -3);
  EXPECT_DOUBLE_EQ(a * b, 4 - 10 + 18);
  ExpectPoint(2.5 * a, 2.5, 5, 7.5);
  ExpectPoint(a / 2, 0.5, 1, 1.5);
  // Laenge returns the Euclidean norm, so (3, 4, 0) gives 5. Eins divides by it, so (3, 0, 4)
  // becomes (0.6, 0, 0.8).
  EXPECT_DOUBLE_EQ(CPoint3d(3, 4, 0).Laenge(), 5);
  EXPECT_DOUBLE_EQ(CPoint3d().Laenge(), 0);
  ExpectPoint(CPoint3d(0, 0, 5).Eins(), 0, 0, 1);
  ExpectPoint(CPoint3d(3, 0, 4).Eins(), 0.6, 0, 0.8);

  struct Cross {
    CPoint3d a, b, r;
  };
  // Ex is the cross product. The rows check right-handedness, the sign flip when the operands
  // swap, the worked case (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3), and that parallel vectors
  // give zero.
  const Cross crosses[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
      {{2, 2, 2}, {1, 1, 1}, {0, 0, 0}},
  };
  for (const Cross& c : crosses) {
    const CPoint3d r = c.a.Ex(c.b);
    ExpectPoint(r, c.r.x, c.r.y, c.r.z);
  }
}

// Eins divides by the length without checking for zero, so the zero vector yields NaN in every
// coordinate; callers must test the length first.
TEST(Geometry3d, UnitVectorOfZeroHasNoGuard) {
  const CPoint3d u = CPoint3d().Eins();
  EXPECT_TRUE(std::isnan(u.x));
  EXPECT_TRUE(std::isnan(u.y));
  EXPECT_TRUE(std::isnan(u.z));
}

// Drehung turns a vector about an axis by an angle in degrees, counterclockwise when looking down
// the axis. The axis is normalised, so its length does not matter.
TEST(Geometry3d, Rotations) {
  struct Row {
    CPoint3d v, axis;
    double angle;
    CPoint3d expected;
  };
  // A turn of 120 degrees about (1, 1, 1) maps x to y, y to z and z to x, which tests an axis that
  // is not a coordinate axis.
  const Row rows[] = {
      {{1, 0, 0}, {0, 0, 5}, 90, {0, 1, 0}},       // reference case; axis length does not matter
      {{1, 0, 0}, {0, 0, 1}, -90, {0, -1, 0}},
      {{1, 1, 0}, {0, 0, 1}, 90, {-1, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, 90, {0, 0, 1}},
      {{0, 0, 1}, {0, 1, 0}, 90, {1, 0, 0}},
      {{0, 1, 0}, {3, 0, 0}, 180, {0, -1, 0}},
      {{2, 3, 4}, {1, 1, 1}, 360, {2, 3, 4}},
      {{2, 3, 4}, {1, 1, 1}, 0, {2, 3, 4}},
      {{5, 0, 0}, {1, 0, 0}, 37, {5, 0, 0}},       // a point on the axis stays
      {{1, 0, 0}, {1, 1, 1}, 120, {0, 1, 0}},      // cyclic permutation of the axes
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "angle " << r.angle);
    const CPoint3d got = r.v.Drehung(r.axis, r.angle);
    ExpectPoint(got, r.expected.x, r.expected.y, r.expected.z, 1e-12);
    // The result must pass both the tight per-coordinate check and the 1e-6 point equality, and it
    // must keep the input's length.
    EXPECT_TRUE(got == r.expected);
    EXPECT_NEAR(got.Laenge(), r.v.Laenge(), 1e-12);  // rotation keeps the length
  }
}

// Winkel returns the angle between two vectors in degrees, whatever their lengths.
TEST(Geometry3d, Angles) {
  struct Row {
    CPoint3d a, b;
    double degrees;
  };
  // (0.1, 0.2, 0.3) and (0.3, 0.6, 0.9) point the same way but are not exact multiples in binary.
  // They test the parallel case with inexact inputs, where the cosine can round past 1.
  const Row rows[] = {
      {{1, 0, 0}, {0, 2, 0}, 90},
      {{1, 0, 0}, {1, 1, 0}, 45},
      {{1, 0, 0}, {-3, 0, 0}, 180},
      {{1, 1, 1}, {2, 2, 2}, 0},        // parallel: rounding must not give NaN
      {{0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}, 0},
      {{1, 1, 1}, {-2, -2, -2}, 180},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "expected " << r.degrees);
    EXPECT_NEAR(r.a.Winkel(r.b), r.degrees, 1e-6);
  }
  EXPECT_TRUE(std::isnan(CPoint3d().Winkel(CPoint3d(1, 0, 0))));  // no guard for a zero vector
}

// Line operators act on both endpoints: a scalar factor or divisor scales start and end, adding or
// subtracting a point moves both, and unary minus negates both.
TEST(Geometry3d, LineOperations) {
  const CLine3d l(CPoint3d(1, 2, 3), CPoint3d(4, 5, 6));
  const CLine3d twice = l * 2;
  ExpectPoint(twice.start, 2, 4, 6);
  ExpectPoint(twice.end, 8, 10, 12);
  EXPECT_DOUBLE_EQ(l * CPoint3d(1, 1, 1), 15);
  const CLine3d half = l / 2;
  ExpectPoint(half.start, 0.5, 1, 1.5);
  ExpectPoint(half.end, 2, 2.5, 3);
  const CLine3d moved = l + CPoint3d(1, 1, 1);
  ExpectPoint(moved.start, 2, 3, 4);
  ExpectPoint(moved.end, 5, 6, 7);
  const CLine3d back = moved - CPoint3d(1, 1, 1);
  EXPECT_TRUE(back == l);
  const CLine3d neg = -l;
  ExpectPoint(neg.start, -1, -2, -3);
  ExpectPoint(neg.end, -4, -5, -6);
  EXPECT_FALSE(neg == l);
  // Line equality applies the point tolerance at each end, so a 5e-7 difference in one end still
  // compares equal.
  EXPECT_TRUE(CLine3d(CPoint3d(1, 2, 3), CPoint3d(4, 5, 6.0000005)) == l);
  const double s[3] = {1, 2, 3}, e[3] = {4, 5, 6};
  EXPECT_TRUE(CLine3d(&s, &e) == l);
  CLine3d assigned(CPoint3d{}, CPoint3d{});
  assigned = l;
  EXPECT_TRUE(assigned == l);
}

// GetLength is the X extent and GetWidth the Y extent of the two corners (11 - 1 = 10, 7 - 2 = 5);
// Z does not enter.
TEST(Geometry3d, AreaMeasuresCornersAndOperators) {
  const CArea3d a(CPoint3d(1, 2, 3), CPoint3d(11, 7, 5));
  EXPECT_DOUBLE_EQ(a.GetLength(), 10);
  EXPECT_DOUBLE_EQ(a.GetWidth(), 5);

  // The four rows run corner1, (x2, y1, z2), corner2, (x1, y2, z1), so each X pairs with its own
  // corner's Z.
  double rows[4][3];
  a.GetDblArray(&rows);
  const double expected[4][3] = {{1, 2, 3}, {11, 2, 5}, {11, 7, 5}, {1, 7, 3}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(rows[i][j], expected[i][j]) << i << "," << j;
  double rows2[4][3];
  a.GetDblArray(rows2, 99);  // the int argument is not used
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(rows2[i][j], expected[i][j]);

  // Assignment from four rows takes row 0 and row 1; callers rely on it.
  CArea3d b;
  // So b's second corner is (11, 2, 5), not the opposite corner (11, 7, 5) that GetDblArray wrote
  // in row 2.
  b = &expected;
  ExpectArea(b, CPoint3d(1, 2, 3), CPoint3d(11, 2, 5));

  // Adding or subtracting a point moves both corners by it.
  ExpectArea(a + CPoint3d(1, 1, 1), CPoint3d(2, 3, 4), CPoint3d(12, 8, 6));
  ExpectArea(a - CPoint3d(1, 1, 1), CPoint3d(0, 1, 2), CPoint3d(10, 6, 4));
  const CArea3d c(CPoint3d(-1, 4, 4), CPoint3d(5, 9, 4));
  // Adding two areas gives the bounding box. corner1 takes the lower of the two corner1 values per
  // coordinate and corner2 the higher of the two corner2 values, e.g. x from -1 and 11.
  ExpectArea(a + c, CPoint3d(-1, 2, 3), CPoint3d(11, 9, 5));
  EXPECT_TRUE(a == CArea3d(CPoint3d(1, 2, 3), CPoint3d(11, 7, 5.0000001)));
  EXPECT_FALSE(a == c);
}

// DivideX cuts the X extent into n equal slabs and DivideY the Y extent. The pieces are appended
// in order of increasing coordinate, and the entry already in the array stays.
TEST(Geometry3d, AreaDivisions) {
  struct Row {
    CArea3d area;
    bool alongX;
    int n;
    bool result;
    int pieces;
    CArea3d first;
    CArea3d last;
  };
  const CArea3d none;
  // With X from 0 to 10 and n = 4, each slab is 2.5 wide and the last runs 7.5 to 10. A zero or
  // negative extent returns false and adds nothing. n <= 0 returns true and adds nothing.
  const Row rows[] = {
      {{{0, 0, 0}, {10, 2, 1}}, true, 4, true, 4, {{0, 0, 0}, {2.5, 2, 1}}, {{7.5, 0, 0}, {10, 2, 1}}},
      {{{0, 0, 0}, {10, 2, 1}}, true, 1, true, 1, {{0, 0, 0}, {10, 2, 1}}, {{0, 0, 0}, {10, 2, 1}}},
      {{{5, 0, 0}, {5, 2, 1}}, true, 4, false, 0, none, none},   // corner2.x == corner1.x
      {{{6, 0, 0}, {5, 2, 1}}, true, 4, false, 0, none, none},   // negative length
      {{{0, 0, 0}, {10, 2, 1}}, true, 0, true, 0, none, none},   // n = 0: nothing, no division by 0
      {{{0, 0, 0}, {10, 2, 1}}, true, -3, true, 0, none, none},
      {{{1, 1, 0}, {3, 5, 2}}, false, 2, true, 2, {{1, 1, 0}, {3, 3, 2}}, {{1, 3, 0}, {3, 5, 2}}},
      {{{0, 0, 0}, {4, 0, 1}}, false, 2, false, 0, none, none},  // zero width
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.alongX ? "X" : "Y") << " n=" << r.n);
    AreaArray out;
    out.push_back(std::make_unique<CArea3d>());  // the division appends
    const bool ok = r.alongX ? r.area.DivideX(r.n, out) : r.area.DivideY(r.n, out);
    EXPECT_EQ(ok, r.result);
    // ASSERT stops the row before the index lookups below could run past the array.
    ASSERT_EQ(static_cast<int>(out.size()), 1 + r.pieces);
    if (r.pieces > 0) {
      EXPECT_TRUE(*out[1] == r.first);
      EXPECT_TRUE(*out.back() == r.last);
    }
  }
}

// The two-corner constructor puts bottom at the lower Z and top at the higher Z, both over the
// same X and Y. Length, width and height are the X, Y and Z extents (3, 4, 5).
TEST(Geometry3d, CubeConstructionMeasuresAndCorners) {
  const CCube3d c(CPoint3d(1, 2, 3), CPoint3d(4, 6, 8));
  ExpectArea(c.bottom, CPoint3d(1, 2, 3), CPoint3d(4, 6, 3));
  ExpectArea(c.top, CPoint3d(1, 2, 8), CPoint3d(4, 6, 8));
  EXPECT_DOUBLE_EQ(c.GetLength(), 3);
  EXPECT_DOUBLE_EQ(c.GetWidth(), 4);
  EXPECT_DOUBLE_EQ(c.GetHeight(), 5);

  // The area-plus-height constructor lifts a copy of the area by the height for top: z 1 + 3 = 4.
  const CCube3d h(CArea3d(CPoint3d(0, 0, 1), CPoint3d(2, 2, 1)), 3.0);
  ExpectArea(h.top, CPoint3d(0, 0, 4), CPoint3d(2, 2, 4));
  EXPECT_DOUBLE_EQ(h.GetHeight(), 3);

  // The eight rows are bottom's four corners in the area order, then top's four in the same order.
  double rows[8][3];
  c.GetDblArray(&rows);
  const double expected[8][3] = {{1, 2, 3}, {4, 2, 3}, {4, 6, 3}, {1, 6, 3},
                                 {1, 2, 8}, {4, 2, 8}, {4, 6, 8}, {1, 6, 8}};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(rows[i][j], expected[i][j]) << i << "," << j;

  CCube3d fromRows;
  fromRows = &expected;  // bottom = rows 0 and 1, top = rows 4 and 5
  ExpectArea(fromRows.bottom, CPoint3d(1, 2, 3), CPoint3d(4, 2, 3));
  ExpectArea(fromRows.top, CPoint3d(1, 2, 8), CPoint3d(4, 2, 8));

  const CCube3d moved = c + CPoint3d(1, 0, -1);
  EXPECT_TRUE(moved == CCube3d(CPoint3d(2, 2, 2), CPoint3d(5, 6, 7)));
  EXPECT_TRUE(moved - CPoint3d(1, 0, -1) == c);
  const CCube3d other(CPoint3d(-1, 3, 4), CPoint3d(2, 9, 5));
  // Adding two cubes gives their bounding box, as for areas: x -1 to 4, y 2 to 9, z 3 to 8.
  EXPECT_TRUE(c + other == CCube3d(CPoint3d(-1, 2, 3), CPoint3d(4, 9, 8)));
  EXPECT_FALSE(c == other);
}

// In these rows only 2, 8 and 32 produce pieces. X is cut into twice as many strips as Y (2x1,
// 4x2, 8x4) and Z is never cut. Pieces run through Y first, then X. The other counts, 4 included,
// return true with nothing added.
TEST(Geometry3d, CubeDivisions) {
  const CCube3d box(CPoint3d(0, 0, 0), CPoint3d(8, 4, 2));
  // B builds a full-height piece, z 0 to 2, over the given X and Y range.
  auto B = [](double x1, double y1, double x2, double y2) { return CCube3d(CPoint3d(x1, y1, 0), CPoint3d(x2, y2, 2)); };
  struct Row {
    int n;
    int count;
    std::vector<CCube3d> expectedPrefix;  // the first boxes, in order
  };
  const Row rows[] = {
      {2, 2, {B(0, 0, 4, 4), B(4, 0, 8, 4)}},
      {8, 8, {B(0, 0, 2, 2), B(0, 2, 2, 4), B(2, 0, 4, 2), B(2, 2, 4, 4), B(4, 0, 6, 2)}},
      {32, 32, {B(0, 0, 1, 1), B(0, 1, 1, 2), B(0, 2, 1, 3), B(0, 3, 1, 4), B(1, 0, 2, 1)}},
      {3, 0, {}},
      {0, 0, {}},
      {4, 0, {}},
      {-8, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "n=" << r.n);
    CubeArray out;
    EXPECT_TRUE(box.Divide(r.n, out));
    ASSERT_EQ(static_cast<int>(out.size()), r.count);
    for (std::size_t i = 0; i < r.expectedPrefix.size(); ++i) EXPECT_TRUE(*out[i] == r.expectedPrefix[i]) << i;
    if (r.count > 0) {
      // The last box ends at the box's high corner; the pieces fill the box.
      EXPECT_TRUE(out.back()->top.corner2 == CPoint3d(8, 4, 2));
      double volume = 0;
      // The piece volumes must add up to the box's 8 * 4 * 2 = 64.
      for (const auto& piece : out) volume += piece->GetLength() * piece->GetWidth() * piece->GetHeight();
      EXPECT_DOUBLE_EQ(volume, 8 * 4 * 2);
    }
  }
  // A flat bottom cannot be divided: still true, nothing added.
  CubeArray out;
  EXPECT_TRUE(CCube3d(CPoint3d(1, 0, 0), CPoint3d(1, 4, 2)).Divide(8, out));
  EXPECT_TRUE(out.empty());
}

// A polygon is built from a flat array of x, y, z triples and a point count. GetPoint returns null
// for any index outside 0 to count - 1.
TEST(Geometry3d, Polygons) {
  const double coords[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  CPolygon3d poly(coords, 3);
  ASSERT_EQ(poly.GetPointCnt(), 3);
  struct Row {
    int index;
    bool present;
  };
  const Row rows[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {100, false}};
  for (const Row& r : rows) EXPECT_EQ(poly.GetPoint(r.index) != nullptr, r.present) << r.index;
  ExpectPoint(*poly.GetPoint(2), 1, 1, 0);

  // A count of zero or below, or a null array, gives an empty polygon.
  EXPECT_EQ(CPolygon3d(coords, 0).GetPointCnt(), 0);
  EXPECT_EQ(CPolygon3d(coords, -2).GetPointCnt(), 0);
  EXPECT_EQ(CPolygon3d(nullptr, 3).GetPointCnt(), 0);
  EXPECT_EQ(CPolygon3d().GetPoint(0), nullptr);

  double out[5][3] = {};
  // GetDblArray copies at most max points and returns how many it wrote. A max of zero or below,
  // or an empty polygon, writes nothing and returns 0.
  EXPECT_EQ(poly.GetDblArray(out, 2), 2);
  EXPECT_EQ(out[1][0], 1);
  EXPECT_EQ(out[2][0], 0);  // not written past max
  EXPECT_EQ(poly.GetDblArray(out, 5), 3);
  EXPECT_EQ(out[2][1], 1);
  EXPECT_EQ(poly.GetDblArray(out, 0), 0);
  EXPECT_EQ(poly.GetDblArray(out, -1), 0);
  EXPECT_EQ(CPolygon3d().GetDblArray(out, 5), 0);

  // Copies own their points.
  CPolygon3d copy(poly);
  ASSERT_EQ(copy.GetPointCnt(), 3);
  // The copy allocates its own points, so writing through the copy's pointer leaves the original's
  // x at 0.
  EXPECT_NE(copy.GetPoint(0), poly.GetPoint(0));
  copy.GetPoint(0)->x = 42;
  EXPECT_EQ(poly.GetPoint(0)->x, 0);

  CPolygon3d assigned(coords, 1);
  assigned = poly;
  ASSERT_EQ(assigned.GetPointCnt(), 3);
  EXPECT_NE(assigned.GetPoint(1), poly.GetPoint(1));
  ExpectPoint(*assigned.GetPoint(1), 1, 0, 0);

  CPoint3d* before = poly.GetPoint(1);
  CPolygon3d& self = poly;
  // Self-assignment keeps the very same point objects, so pointers taken before it still refer to
  // live points.
  poly = self;  // assignment to itself leaves it unchanged
  EXPECT_EQ(poly.GetPointCnt(), 3);
  EXPECT_EQ(poly.GetPoint(1), before);
  ExpectPoint(*poly.GetPoint(1), 1, 0, 0);
}
