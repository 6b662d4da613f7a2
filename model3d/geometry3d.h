// 3D geometry classes of vq3dbase: the common base CObject3d,
// points and vectors, lines, axis-parallel areas and boxes, polygons and their
// free operators. Plain value arithmetic in double precision; no state outside
// the objects.
#pragma once
#include <memory>
#include <vector>

#include "model3d/classlib.h"

namespace vq3d {

// Type codes answered by CObject3d::IsA.
enum Type3d : int {
  kTypeObject3d = 0,
  kTypePoint3d = 1,
  kTypeLine3d = 2,
  kTypePolygon3d = 3,
  kTypeArea3d = 4,
  kTypeCube3d = 5,
  kTypeWorkpiece3d = 6,
  kTypeWorkpiece3dMill = 7,
  kTypeWorkpiece3dTurn = 8,
  kTypeTailstock3d = 9,
  kTypeFixture3d = 10,
  kTypeFixture3dMill = 11,
  kTypeFixture3dTurn = 12,
};

// Base of every model class: a type code and a parent pointer. The parent is
// null until SetParent is called; the copy constructor copies it, assignment
// keeps the target's own parent.
class CObject3d : public CObject {
 public:
  CObject3d() = default;
  CObject3d(const CObject3d&) = default;
  ~CObject3d() override;

  virtual int IsA() const;
  virtual void SetParent(CObject3d* parent);
  virtual CObject3d* GetParent() const;

 protected:
  CObject3d& operator=(const CObject3d&) { return *this; }

 private:
  CObject3d* parent_ = nullptr;
};

// A point or a vector.
class CPoint3d : public CObject3d {
 public:
  CPoint3d() = default;
  explicit CPoint3d(double x) : x(x) {}
  CPoint3d(double x, double y, double z = 0.0) : x(x), y(y), z(z) {}
  explicit CPoint3d(const double (*xyz)[3]);  // null gives (0, 0, 0)
  explicit CPoint3d(const CPoint3d* other);   // copy of *other; null gives (0, 0, 0)
  CPoint3d(const CPoint3d&) = default;
  ~CPoint3d() override;

  // Copy the coordinates only; the parent stays.
  CPoint3d& operator=(const CPoint3d& other);
  CPoint3d& operator=(const double (*xyz)[3]);  // null changes nothing

  int IsA() const override;

  double Laenge() const;                  // length
  CPoint3d Ex(const CPoint3d& o) const;   // cross product this x o
  CPoint3d Eins() const;                  // unit vector (no guard: length 0 gives NaN)
  double Winkel(const CPoint3d& o) const; // angle in degrees
  // This point rotated about `axis` (through the origin) by `angleDeg` degrees.
  CPoint3d Drehung(const CPoint3d& axis, double angleDeg) const;
  void GetDblArray(double (*xyz)[3]) const;  // null writes nothing

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class CLine3d : public CObject3d {
 public:
  CLine3d(const CPoint3d& start, const CPoint3d& end);
  CLine3d(const double (*start)[3], const double (*end)[3]);
  CLine3d(const CLine3d&) = default;
  CLine3d& operator=(const CLine3d&) = default;  // both points' coordinates
  ~CLine3d() override;

  int IsA() const override;

  CPoint3d start;
  CPoint3d end;
};

class CArea3d;
using AreaArray = std::vector<std::unique_ptr<CArea3d>>;

// Axis-parallel rectangle; corner1 is taken as the corner with the smaller,
// corner2 as the one with the larger coordinates.
class CArea3d : public CObject3d {
 public:
  CArea3d() = default;
  explicit CArea3d(const CPoint3d& corner1) : corner1(corner1) {}
  CArea3d(const CPoint3d& corner1, const CPoint3d& corner2) : corner1(corner1), corner2(corner2) {}
  CArea3d(const double (*corner1)[3], const double (*corner2)[3]);
  CArea3d(const CArea3d&) = default;
  CArea3d& operator=(const CArea3d&) = default;  // both corners' coordinates
  // corner1 = row 0, corner2 = row 1 (null changes nothing).
  CArea3d& operator=(const double (*rows)[4][3]);
  ~CArea3d() override;

  int IsA() const override;

  double GetLength() const;  // corner2.x - corner1.x
  double GetWidth() const;   // corner2.y - corner1.y
  // The four corners (x1,y1,z1), (x2,y1,z2), (x2,y2,z2), (x1,y2,z1).
  void GetDblArray(double (*rows)[4][3]) const;
  void GetDblArray(double (*const rows)[3], int unused) const;

  // Strips along X (Y): appends n new areas to `out`, which the caller owns.
  // False when the length (width) is not greater than 0; true otherwise, also
  // when n <= 0 and nothing is added.
  bool DivideX(int n, AreaArray& out) const;
  bool DivideY(int n, AreaArray& out) const;

  CPoint3d corner1;
  CPoint3d corner2;
};

class CCube3d;
using CubeArray = std::vector<std::unique_ptr<CCube3d>>;

// Axis-parallel box: bottom.corner1 is its lowest, top.corner2 its highest corner.
class CCube3d : public CObject3d {
 public:
  CCube3d() = default;
  explicit CCube3d(const CArea3d& bottom) : bottom(bottom) {}
  CCube3d(const CArea3d& bottom, const CArea3d& top) : bottom(bottom), top(top) {}
  CCube3d(const CArea3d& bottom, double height);  // top = bottom + (0, 0, height)
  CCube3d(const CPoint3d& low, const CPoint3d& high);
  CCube3d(const CCube3d&) = default;
  CCube3d& operator=(const CCube3d&) = default;  // both areas
  // bottom = rows 0 and 1, top = rows 4 and 5 (null changes nothing).
  CCube3d& operator=(const double (*rows)[8][3]);
  ~CCube3d() override;

  int IsA() const override;

  double GetLength() const;
  double GetWidth() const;
  double GetHeight() const;  // top.corner1.z - bottom.corner1.z
  // bottom's four corners, then top's four.
  void GetDblArray(double (*rows)[8][3]) const;

  // Boxes for n = 2, 8 or 32 (any other n adds nothing); appended to `out`,
  // which the caller owns. Always true.
  bool Divide(int n, CubeArray& out) const;

  CArea3d bottom;
  CArea3d top;
};

// A polygon owning its points.
class CPolygon3d : public CObject3d {
 public:
  // `count` points from consecutive x, y, z triples; count <= 0 or null
  // coordinates give an empty polygon.
  explicit CPolygon3d(const double* coords = nullptr, int count = 0);
  CPolygon3d(const CPolygon3d& other);
  CPolygon3d& operator=(const CPolygon3d& other);  // deep copy; self-assignment keeps it
  ~CPolygon3d() override;

  int IsA() const override;

  int GetPointCnt() const;
  CPoint3d* GetPoint(int i);  // null when i < 0 or i >= count
  const CPoint3d* GetPoint(int i) const;
  // Writes the first min(count, max) points; returns that number.
  int GetDblArray(double (*const rows)[3], int max) const;

 private:
  std::vector<std::unique_ptr<CPoint3d>> points_;
};

// Free operators.
CPoint3d operator+(const CPoint3d& a, const CPoint3d& b);
CPoint3d operator-(const CPoint3d& a, const CPoint3d& b);
CPoint3d operator-(const CPoint3d& a);
bool operator==(const CPoint3d& a, const CPoint3d& b);  // every |difference| < 1e-6
double operator*(const CPoint3d& a, const CPoint3d& b); // dot product
CPoint3d operator*(double f, const CPoint3d& a);
CPoint3d operator/(const CPoint3d& a, double d);

CLine3d operator+(const CLine3d& l, const CPoint3d& v);
CLine3d operator-(const CLine3d& l, const CPoint3d& v);
CLine3d operator-(const CLine3d& l);
bool operator==(const CLine3d& a, const CLine3d& b);
double operator*(const CLine3d& l, const CPoint3d& v);  // end . v
CLine3d operator*(const CLine3d& l, double f);
CLine3d operator/(const CLine3d& l, double d);

CArea3d operator+(const CArea3d& a, const CPoint3d& v);
CArea3d operator-(const CArea3d& a, const CPoint3d& v);
CArea3d operator+(const CArea3d& a, const CArea3d& b);  // bounding area
bool operator==(const CArea3d& a, const CArea3d& b);

CCube3d operator+(const CCube3d& c, const CPoint3d& v);
CCube3d operator-(const CCube3d& c, const CPoint3d& v);
CCube3d operator+(const CCube3d& a, const CCube3d& b);  // bounding box
bool operator==(const CCube3d& a, const CCube3d& b);

}  // namespace vq3d
