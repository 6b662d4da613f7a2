// Raw stock, fixtures and tailstock.
#include <gtest/gtest.h>

#include "model3d/vq3dbase.h"

using namespace vq3d;

namespace {

// Exact double comparisons are enough, since the stock cases use small integer values.
void ExpectPoint(const CPoint3d& p, const CPoint3d& e) {
  EXPECT_DOUBLE_EQ(p.x, e.x);
  EXPECT_DOUBLE_EQ(p.y, e.y);
  EXPECT_DOUBLE_EQ(p.z, e.z);
}

void ExpectArea(const CArea3d& a, const CPoint3d& c1, const CPoint3d& c2) {
  ExpectPoint(a.corner1, c1);
  ExpectPoint(a.corner2, c2);
}

}  // namespace

// A mill workpiece spans from refPos - extentMinus to refPos + extentPlus, and GetDimension is
// extentMinus + extentPlus. In the first row that is (0, 0, -30) to (100, 50, 0) with dimension
// (100, 50, 30).
TEST(Workpiece3d, MillFacesAndDimension) {
  struct Row {
    CPoint3d refPos, minus, plus;
    CPoint3d low, high;
  };
  const Row rows[] = {
      {{100, 50, 0}, {100, 50, 30}, {0, 0, 0}, {0, 0, -30}, {100, 50, 0}},  // reference case
      {{0, 0, 0}, {10, 20, 5}, {30, 40, 15}, {-10, -20, -5}, {30, 40, 15}},
      {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},              // a point-sized part
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "high " << r.high.x << "," << r.high.y << "," << r.high.z);
    const CWorkpiece3dMill w(r.refPos, r.minus, r.plus, CPoint3d());
    const CPoint3d& lo = r.low;
    const CPoint3d& hi = r.high;
    ExpectPoint(w.GetRefPos(), r.refPos);
    ExpectPoint(w.GetDimension(), r.minus + r.plus);
    // Bottom and top lie at the low and high Z, left and right at the low and high X, front and
    // back at the low and high Y. Each runs from its lower to its upper corner, so no face gets a
    // negative length or width.
    ExpectArea(w.GetBottomArea(), lo, CPoint3d(hi.x, hi.y, lo.z));
    ExpectArea(w.GetTopArea(), CPoint3d(lo.x, lo.y, hi.z), hi);
    ExpectArea(w.GetLeftArea(), lo, CPoint3d(lo.x, hi.y, hi.z));
    ExpectArea(w.GetRightArea(), CPoint3d(hi.x, lo.y, lo.z), hi);
    ExpectArea(w.GetFrontArea(), lo, CPoint3d(hi.x, lo.y, hi.z));
    ExpectArea(w.GetBackArea(), CPoint3d(lo.x, hi.y, lo.z), hi);
    for (const CArea3d& face : {w.GetBottomArea(), w.GetTopArea(), w.GetLeftArea(), w.GetRightArea(),
                                w.GetFrontArea(), w.GetBackArea()}) {
      EXPECT_GE(face.GetLength(), 0);
      EXPECT_GE(face.GetWidth(), 0);
    }
  }
  const CWorkpiece3dMill part({100, 50, 0}, {100, 50, 30}, {0, 0, 0}, {});
  ExpectPoint(part.GetDimension(), CPoint3d(100, 50, 30));
  ExpectArea(part.GetBottomArea(), CPoint3d(0, 0, -30), CPoint3d(100, 50, -30));
}

// GetFixturePos takes X and Y from the low corner and Z from the high corner, then subtracts the
// offset. In the third row: (5 - 1, 5 - 2, 15 - 3) = (4, 3, 12). In the last: 20 - (-5) = 25.
TEST(Workpiece3d, FixturePositions) {
  struct Row {
    CPoint3d refPos, minus, plus, offset;
    CPoint3d fixturePos;
  };
  const Row rows[] = {
      {{100, 50, 0}, {100, 50, 30}, {0, 0, 0}, {0, 0, 10}, {0, 0, -10}},  // reference case
      {{100, 50, 0}, {100, 50, 30}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{10, 10, 10}, {5, 5, 5}, {5, 5, 5}, {1, 2, 3}, {4, 3, 12}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 20}, {0, 0, -5}, {0, 0, 25}},
  };
  for (const Row& r : rows) {
    const CWorkpiece3dMill w(r.refPos, r.minus, r.plus, r.offset);
    ExpectPoint(w.GetFixturePos(), r.fixturePos);
  }
  // A turning part's fixture position is always the origin.
  const CWorkpiece3dTurn t({5, 6, 7}, {1, 1, 1}, {1, 1, 1}, {3, 3, 3}, 10);
  ExpectPoint(t.GetFixturePos(), CPoint3d(0, 0, 0));
}

// A turning part's dimension is an area from (refZ - minusZ, -radius, -radius) to (refZ + plusZ,
// radius, radius); the X and Y parts of refPos and the extents are ignored. Second row: 10 - 5 = 5
// and 10 + 1 = 11.
TEST(Workpiece3d, TurnDimension) {
  struct Row {
    CPoint3d refPos, minus, plus;
    double radius;
    CPoint3d c1, c2;
  };
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 80}, {0, 0, 2}, 25, {-80, -25, -25}, {2, 25, 25}},  // reference case
      {{7, 8, 10}, {99, 99, 5}, {99, 99, 1}, 3, {5, -3, -3}, {11, 3, 3}},    // only Z counts
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    const CWorkpiece3dTurn t(r.refPos, r.minus, r.plus, CPoint3d(), r.radius);
    ExpectArea(t.GetDimension(), r.c1, r.c2);
    ExpectPoint(t.GetRefPos(), r.refPos);
    EXPECT_DOUBLE_EQ(t.radius, r.radius);
  }
}

// Every new fixture is invalid with a zero dimension. The mill and turn fixtures also keep the
// workpiece pointer they were given, null included.
TEST(Workpiece3d, FixturesStartInvalidAndZero) {
  CWorkpiece3dMill wm({1, 2, 3}, {1, 1, 1}, {1, 1, 1}, {});
  CWorkpiece3dTurn wt({}, {}, {}, {}, 4);
  const CFixture3dMill fm(CFixture3d::kOperationMill, &wm);
  const CFixture3dTurn ft(CFixture3d::kOperationTurn, &wt);
  const CFixture3d f(CFixture3d::kOperationTurn);
  const CFixture3d* all[] = {&fm, &ft, &f};
  for (const CFixture3d* x : all) {
    EXPECT_FALSE(x->IsValid());
    ExpectArea(x->GetDimension(), CPoint3d(), CPoint3d());
  }
  EXPECT_EQ(fm.GetWorkpiece(), &wm);
  EXPECT_EQ(ft.GetWorkpiece(), &wt);
  ExpectArea(ft.GetArea(), CPoint3d(), CPoint3d());
  EXPECT_EQ(CFixture3dMill(CFixture3d::kOperationMill, nullptr).GetWorkpiece(), nullptr);

  // Copies keep the (not owned) raw stock pointer.
  const CFixture3dMill copy(fm);
  EXPECT_EQ(copy.GetWorkpiece(), &wm);
  // The copy also keeps its type code.
  EXPECT_EQ(copy.IsA(), kTypeFixture3dMill);
}

// Copying a mill workpiece keeps the parent pointer (as for points) and the extents, and therefore
// the fixture position.
TEST(Workpiece3d, TailstockAndCopies) {
  const CTailstock3d t(12.5);
  EXPECT_DOUBLE_EQ(t.value, 12.5);
  const CTailstock3d c(t);
  EXPECT_DOUBLE_EQ(c.value, 12.5);

  CPoint3d owner;
  CWorkpiece3dMill w({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 1});
  w.SetParent(&owner);
  const CWorkpiece3dMill copy(w);
  EXPECT_EQ(copy.GetParent(), &owner);
  ExpectPoint(copy.extentPlus, CPoint3d(7, 8, 9));
  ExpectPoint(copy.GetFixturePos(), w.GetFixturePos());
}
