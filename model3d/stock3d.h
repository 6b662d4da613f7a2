// Raw stock, fixtures and tailstock of vq3dbase: value classes
// on top of the geometry that compute faces and positions from a few points.
#pragma once
#include "model3d/geometry3d.h"

namespace vq3d {

// Common base of the raw stock; no members of its own.
class CWorkpiece3d : public CObject3d {
 public:
  CWorkpiece3d() = default;
  CWorkpiece3d(const CWorkpiece3d&) = default;
  CWorkpiece3d& operator=(const CWorkpiece3d&) = default;
  ~CWorkpiece3d() override;

  int IsA() const override;
};

// Raw stock of a milling job: the box from low = refPos - extentMinus to
// high = refPos + extentPlus.
class CWorkpiece3dMill : public CWorkpiece3d {
 public:
  CWorkpiece3dMill(const CPoint3d& refPos, const CPoint3d& extentMinus, const CPoint3d& extentPlus,
                   const CPoint3d& fixtureOffset);
  CWorkpiece3dMill(const CWorkpiece3dMill&) = default;
  CWorkpiece3dMill& operator=(const CWorkpiece3dMill&) = default;
  ~CWorkpiece3dMill() override;

  int IsA() const override;

  CPoint3d GetRefPos() const;
  CPoint3d GetDimension() const;  // extentMinus + extentPlus
  CArea3d GetBottomArea() const;
  CArea3d GetTopArea() const;
  CArea3d GetLeftArea() const;
  CArea3d GetRightArea() const;
  CArea3d GetFrontArea() const;
  CArea3d GetBackArea() const;
  CPoint3d GetFixturePos() const;  // (low.x, low.y, high.z) - fixtureOffset

  CPoint3d refPos;
  CPoint3d extentMinus;
  CPoint3d extentPlus;
  CPoint3d fixtureOffset;

 private:
  CPoint3d Low() const;
  CPoint3d High() const;
};

// Raw stock of a turning job: the same four points and a radius.
class CWorkpiece3dTurn : public CWorkpiece3d {
 public:
  CWorkpiece3dTurn(const CPoint3d& refPos, const CPoint3d& extentMinus, const CPoint3d& extentPlus,
                   const CPoint3d& fixtureOffset, double radius);
  CWorkpiece3dTurn(const CWorkpiece3dTurn&) = default;
  CWorkpiece3dTurn& operator=(const CWorkpiece3dTurn&) = default;
  ~CWorkpiece3dTurn() override;

  int IsA() const override;

  CPoint3d GetRefPos() const;
  CPoint3d GetFixturePos() const;  // (0, 0, 0)
  // From (refPos.z - extentMinus.z, -radius, -radius) to
  // (refPos.z + extentPlus.z, radius, radius): the turning axis laid along X.
  CArea3d GetDimension() const;

  CPoint3d refPos;
  CPoint3d extentMinus;
  CPoint3d extentPlus;
  CPoint3d fixtureOffset;
  double radius = 0.0;
};

class CTailstock3d : public CObject3d {
 public:
  explicit CTailstock3d(double value);
  CTailstock3d(const CTailstock3d&) = default;
  CTailstock3d& operator=(const CTailstock3d&) = default;
  ~CTailstock3d() override;

  int IsA() const override;

  double value = 0.0;
};

// Fixture holding a raw stock. The constructors do not store their operation
// type argument; `valid`, `dimension` and `values` stay as constructed.
class CFixture3d : public CObject3d {
 public:
  enum OperationType : int { kOperationNone = 0, kOperationMill = 1, kOperationTurn = 2 };

  explicit CFixture3d(OperationType type);
  CFixture3d(const CFixture3d&) = default;
  CFixture3d& operator=(const CFixture3d&) = default;
  ~CFixture3d() override;

  int IsA() const override;

  bool IsValid() const;
  CArea3d GetDimension() const;

 protected:
  OperationType operationType = kOperationNone;
  bool valid = false;
  CArea3d dimension;
  double values[3] = {0.0, 0.0, 0.0};
};

// The fixture does not own its raw stock: the caller keeps it alive.
class CFixture3dMill : public CFixture3d {
 public:
  CFixture3dMill(OperationType type, CWorkpiece3dMill* workpiece);
  CFixture3dMill(const CFixture3dMill&) = default;
  CFixture3dMill& operator=(const CFixture3dMill&) = default;
  ~CFixture3dMill() override;

  int IsA() const override;

  CWorkpiece3dMill* GetWorkpiece() const;

 protected:
  CWorkpiece3dMill* workpiece = nullptr;
  double reserved[2] = {0.0, 0.0};  // the 16 bytes no operation sets
  double millValues[3] = {0.0, 0.0, 0.0};
};

// The fixture does not own its raw stock: the caller keeps it alive.
class CFixture3dTurn : public CFixture3d {
 public:
  CFixture3dTurn(OperationType type, CWorkpiece3dTurn* workpiece);
  CFixture3dTurn(const CFixture3dTurn&) = default;
  CFixture3dTurn& operator=(const CFixture3dTurn&) = default;
  ~CFixture3dTurn() override;

  int IsA() const override;

  CWorkpiece3dTurn* GetWorkpiece() const;
  CArea3d GetArea() const;

 protected:
  CArea3d area;
  CWorkpiece3dTurn* workpiece = nullptr;
};

}  // namespace vq3d
