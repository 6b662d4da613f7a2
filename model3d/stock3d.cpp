/*
 * Raw-stock, tailstock and fixture classes whose results are all computed on demand from a few
 * stored points. A milling stock keeps a reference point and two extents; from these, Low and High
 * give the box corners, and every face area and the fixture position are derived from that pair. A
 * turning stock turns its z extent and radius into an area whose long axis is X. Fixtures only
 * store and return a workpiece pointer along with members that no method here sets.
 */
#include "model3d/stock3d.h"

namespace vq3d {

// ---- CWorkpiece3d ----

CWorkpiece3d::~CWorkpiece3d() = default;
int CWorkpiece3d::IsA() const { return kTypeWorkpiece3d; }

// ---- CWorkpiece3dMill ----

CWorkpiece3dMill::CWorkpiece3dMill(const CPoint3d& refPos, const CPoint3d& extentMinus,
                                   const CPoint3d& extentPlus, const CPoint3d& fixtureOffset)
    : refPos(refPos), extentMinus(extentMinus), extentPlus(extentPlus), fixtureOffset(fixtureOffset) {}

CWorkpiece3dMill::~CWorkpiece3dMill() = default;
int CWorkpiece3dMill::IsA() const { return kTypeWorkpiece3dMill; }

// For refPos (10, 10, 10), extentMinus (10, 10, 10) and extentPlus (20, 5, 2), Low is (0, 0, 0)
// and High is (30, 15, 12).
CPoint3d CWorkpiece3dMill::Low() const { return refPos - extentMinus; }
CPoint3d CWorkpiece3dMill::High() const { return refPos + extentPlus; }

CPoint3d CWorkpiece3dMill::GetRefPos() const { return refPos; }
CPoint3d CWorkpiece3dMill::GetDimension() const { return extentMinus + extentPlus; }

// Each face holds one coordinate fixed in both corners. The left, right, front and back faces
// therefore have a length or width of 0, so DivideX or DivideY on them returns false.
CArea3d CWorkpiece3dMill::GetBottomArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(lo.x, lo.y, lo.z), CPoint3d(hi.x, hi.y, lo.z));
}
CArea3d CWorkpiece3dMill::GetTopArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(lo.x, lo.y, hi.z), CPoint3d(hi.x, hi.y, hi.z));
}
CArea3d CWorkpiece3dMill::GetLeftArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(lo.x, lo.y, lo.z), CPoint3d(lo.x, hi.y, hi.z));
}
CArea3d CWorkpiece3dMill::GetRightArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(hi.x, lo.y, lo.z), CPoint3d(hi.x, hi.y, hi.z));
}
CArea3d CWorkpiece3dMill::GetFrontArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(lo.x, lo.y, lo.z), CPoint3d(hi.x, lo.y, hi.z));
}
CArea3d CWorkpiece3dMill::GetBackArea() const {
  const CPoint3d lo = Low(), hi = High();
  return CArea3d(CPoint3d(lo.x, hi.y, lo.z), CPoint3d(hi.x, hi.y, hi.z));
}

// Takes the top face's low corner (low.x, low.y, high.z), which is (0, 0, 12) in the example
// above; with an offset of (1, 1, 1) the result is (-1, -1, 11).
CPoint3d CWorkpiece3dMill::GetFixturePos() const { return GetTopArea().corner1 - fixtureOffset; }

// ---- CWorkpiece3dTurn ----

CWorkpiece3dTurn::CWorkpiece3dTurn(const CPoint3d& refPos, const CPoint3d& extentMinus,
                                   const CPoint3d& extentPlus, const CPoint3d& fixtureOffset, double radius)
    : refPos(refPos),
      extentMinus(extentMinus),
      extentPlus(extentPlus),
      fixtureOffset(fixtureOffset),
      radius(radius) {}

CWorkpiece3dTurn::~CWorkpiece3dTurn() = default;
int CWorkpiece3dTurn::IsA() const { return kTypeWorkpiece3dTurn; }
CPoint3d CWorkpiece3dTurn::GetRefPos() const { return refPos; }
CPoint3d CWorkpiece3dTurn::GetFixturePos() const { return CPoint3d(); }

// Only the z parts of refPos and the extents are used. With refPos.z 0, extentMinus.z 5,
// extentPlus.z 100 and radius 20, the area runs from (-5, -20, -20) to (100, 20, 20).
CArea3d CWorkpiece3dTurn::GetDimension() const {
  return CArea3d(CPoint3d(refPos.z - extentMinus.z, -radius, -radius),
                 CPoint3d(refPos.z + extentPlus.z, radius, radius));
}

// ---- CTailstock3d ----

CTailstock3d::CTailstock3d(double value) : value(value) {}
CTailstock3d::~CTailstock3d() = default;
int CTailstock3d::IsA() const { return kTypeTailstock3d; }

// ---- fixtures ----

CFixture3d::CFixture3d(OperationType) {}
CFixture3d::~CFixture3d() = default;
int CFixture3d::IsA() const { return kTypeFixture3d; }
bool CFixture3d::IsValid() const { return valid; }
CArea3d CFixture3d::GetDimension() const { return dimension; }

// Stores the pointer as given; a null workpiece is accepted and GetWorkpiece then returns null.
CFixture3dMill::CFixture3dMill(OperationType type, CWorkpiece3dMill* workpiece)
    : CFixture3d(type), workpiece(workpiece) {}
CFixture3dMill::~CFixture3dMill() = default;
int CFixture3dMill::IsA() const { return kTypeFixture3dMill; }
CWorkpiece3dMill* CFixture3dMill::GetWorkpiece() const { return workpiece; }

CFixture3dTurn::CFixture3dTurn(OperationType type, CWorkpiece3dTurn* workpiece)
    : CFixture3d(type), workpiece(workpiece) {}
CFixture3dTurn::~CFixture3dTurn() = default;
int CFixture3dTurn::IsA() const { return kTypeFixture3dTurn; }
CWorkpiece3dTurn* CFixture3dTurn::GetWorkpiece() const { return workpiece; }
CArea3d CFixture3dTurn::GetArea() const { return area; }

}  // namespace vq3d
