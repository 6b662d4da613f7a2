/*
 * Value arithmetic for points, lines, axis-parallel areas, boxes and polygons in double precision.
 * Areas and boxes are built from CPoint3d corners, and boxes from two areas, so most of their
 * operators work by applying the point operators to each corner in turn. Subdivision flows
 * downward: CCube3d::Divide cuts its bottom area into strips with CArea3d::DivideX, halves them
 * with DivideY and then lifts each piece back into a box of the original height. The raw-array
 * exports all funnel through PutRow, and CPolygon3d is the only class here that owns heap objects.
 */
#include "model3d/geometry3d.h"

#include <algorithm>
#include <cmath>

namespace vq3d {

namespace {
// Degree/radian conversion factors for Winkel and Drehung; kPointTolerance is the per-coordinate
// limit used by the point equality operator.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPointTolerance = 1e-6;

// Component-wise minimum and maximum; the bounding operators for areas and boxes build their low
// and high corners from these.
CPoint3d Min3(const CPoint3d& a, const CPoint3d& b) {
  return CPoint3d(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
CPoint3d Max3(const CPoint3d& a, const CPoint3d& b) {
  return CPoint3d(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}
// Writes one row of three doubles, either from a point or from three separate values.
void PutRow(double (&row)[3], const CPoint3d& p) {
  row[0] = p.x;
  row[1] = p.y;
  row[2] = p.z;
}
void PutRow(double* row, double x, double y, double z) {
  row[0] = x;
  row[1] = y;
  row[2] = z;
}
}  // namespace

// ---- CObject3d ----

CObject3d::~CObject3d() = default;
int CObject3d::IsA() const { return kTypeObject3d; }
// Only stores the pointer: the parent is neither owned nor told about the child.
void CObject3d::SetParent(CObject3d* parent) { parent_ = parent; }
CObject3d* CObject3d::GetParent() const { return parent_; }

// ---- CPoint3d ----

CPoint3d::CPoint3d(const double (*xyz)[3]) {
  if (xyz != nullptr) {
    x = (*xyz)[0];
    y = (*xyz)[1];
    z = (*xyz)[2];
  }
}

// Unlike the coordinate assignment below, this also takes over the source point's parent.
CPoint3d::CPoint3d(const CPoint3d* other) {
  if (other != nullptr) {
    x = other->x;
    y = other->y;
    z = other->z;
    CObject3d::SetParent(other->GetParent());
  }
}

CPoint3d::~CPoint3d() = default;

// Leaves parent_ as it was, so a point keeps its own parent when it receives another point's
// coordinates.
CPoint3d& CPoint3d::operator=(const CPoint3d& other) {
  x = other.x;
  y = other.y;
  z = other.z;
  return *this;
}

CPoint3d& CPoint3d::operator=(const double (*xyz)[3]) {
  if (xyz != nullptr) {
    x = (*xyz)[0];
    y = (*xyz)[1];
    z = (*xyz)[2];
  }
  return *this;
}

int CPoint3d::IsA() const { return kTypePoint3d; }

// Square root of the point's dot product with itself; for example, (3, 4, 0) gives 5.
double CPoint3d::Laenge() const { return std::sqrt(*this * *this); }

// Right-handed cross product: (1, 0, 0) Ex (0, 1, 0) gives (0, 0, 1).
CPoint3d CPoint3d::Ex(const CPoint3d& o) const {
  return CPoint3d(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

CPoint3d CPoint3d::Eins() const { return *this / Laenge(); }

// Cosine from the dot product divided by both lengths; for example, (1, 0, 0) and (0, 1, 0) give
// cosine 0, which is 90 degrees.
double CPoint3d::Winkel(const CPoint3d& o) const {
  double c = (*this * o) / (o.Laenge() * Laenge());
  // Rounding can push the cosine of (anti)parallel vectors just past 1; clamp
  // so that they give 0 or 180 rather than NaN. A zero vector still gives NaN.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return std::acos(c) * kRadToDeg;
}

// Rodrigues' rotation about the normalised axis, turning counter-clockwise when looking against
// the axis. Rotating (1, 0, 0) about (0, 0, 1) by 90 gives c = 0 and s = 1, and k x v = (0, 1, 0)
// with k . v = 0, so the result is (0, 1, 0).
CPoint3d CPoint3d::Drehung(const CPoint3d& axis, double angleDeg) const {
  const double a = angleDeg * kDegToRad;
  const CPoint3d k = axis.Eins();
  const CPoint3d& v = *this;
  const double c = std::cos(a);
  const double s = std::sin(a);
  return c * v + s * k.Ex(v) + ((k * v) * (1.0 - c)) * k;
}

void CPoint3d::GetDblArray(double (*xyz)[3]) const {
  if (xyz != nullptr) PutRow(*xyz, *this);
}

// ---- CLine3d ----

CLine3d::CLine3d(const CPoint3d& start, const CPoint3d& end) : start(start), end(end) {}
// Either pointer may be null; that end then stays at (0, 0, 0) through the CPoint3d array
// constructor.
CLine3d::CLine3d(const double (*s)[3], const double (*e)[3]) : start(s), end(e) {}
CLine3d::~CLine3d() = default;
int CLine3d::IsA() const { return kTypeLine3d; }

// ---- CArea3d ----

CArea3d::CArea3d(const double (*c1)[3], const double (*c2)[3]) : corner1(c1), corner2(c2) {}
CArea3d::~CArea3d() = default;

CArea3d& CArea3d::operator=(const double (*rows)[4][3]) {
  if (rows != nullptr) {
    corner1 = &(*rows)[0];
    corner2 = &(*rows)[1];
  }
  return *this;
}

int CArea3d::IsA() const { return kTypeArea3d; }
double CArea3d::GetLength() const { return corner2.x - corner1.x; }
double CArea3d::GetWidth() const { return corner2.y - corner1.y; }

// Delegates to the row-pointer overload, whose count argument is ignored, so exactly four rows are
// written.
void CArea3d::GetDblArray(double (*rows)[4][3]) const {
  if (rows != nullptr) GetDblArray(*rows, 4);
}

// Rows 1 and 3 mix the corners' coordinates: x and z move together, and y is taken from the other
// corner.
void CArea3d::GetDblArray(double (*const rows)[3], int) const {
  if (rows == nullptr) return;
  const CPoint3d& a = corner1;
  const CPoint3d& b = corner2;
  PutRow(rows[0], a.x, a.y, a.z);
  PutRow(rows[1], b.x, a.y, b.z);
  PutRow(rows[2], b.x, b.y, b.z);
  PutRow(rows[3], a.x, b.y, a.z);
}

// Strips share the y extent and the z of corner2. For corner1 (0, 0, 0), corner2 (10, 4, 2) and n
// = 2, the step is 5, giving (0,0,0)-(5,4,2) and (5,0,0)-(10,4,2). The negated test also rejects a
// NaN length.
bool CArea3d::DivideX(int n, AreaArray& out) const {
  const double length = GetLength();
  if (!(length > 0.0)) return false;
  if (n <= 0) return true;
  const double step = length / n;
  for (int i = 0; i < n; ++i) {
    // Each strip end is computed from corner1 rather than accumulated, so rounding does not pile
    // up over many strips.
    out.push_back(std::make_unique<CArea3d>(corner1 + CPoint3d(i * step, 0.0, 0.0),
                                            CPoint3d(corner1.x + (i + 1) * step, corner2.y, corner2.z)));
  }
  return true;
}

// Same scheme along Y; each piece keeps the full x extent of the area.
bool CArea3d::DivideY(int n, AreaArray& out) const {
  const double width = GetWidth();
  if (!(width > 0.0)) return false;
  if (n <= 0) return true;
  const double step = width / n;
  for (int i = 0; i < n; ++i) {
    out.push_back(std::make_unique<CArea3d>(corner1 + CPoint3d(0.0, i * step, 0.0),
                                            CPoint3d(corner2.x, corner1.y + (i + 1) * step, corner2.z)));
  }
  return true;
}

// ---- CCube3d ----

CCube3d::CCube3d(const CArea3d& bottom, double height)
    : bottom(bottom), top(bottom + CPoint3d(0.0, 0.0, height)) {}

// The bottom lies in the plane z = low.z and the top in the plane z = high.z, and both span the
// full x/y extent.
CCube3d::CCube3d(const CPoint3d& low, const CPoint3d& high)
    : bottom(low, CPoint3d(high.x, high.y, low.z)), top(CPoint3d(low.x, low.y, high.z), high) {}

CCube3d::~CCube3d() = default;

CCube3d& CCube3d::operator=(const double (*rows)[8][3]) {
  if (rows != nullptr) {
    bottom.corner1 = &(*rows)[0];
    bottom.corner2 = &(*rows)[1];
    top.corner1 = &(*rows)[4];
    top.corner2 = &(*rows)[5];
  }
  return *this;
}

int CCube3d::IsA() const { return kTypeCube3d; }
double CCube3d::GetLength() const { return bottom.GetLength(); }
double CCube3d::GetWidth() const { return bottom.GetWidth(); }
// Measured only between the two corner1 points; the z values of corner2 play no part.
double CCube3d::GetHeight() const { return top.corner1.z - bottom.corner1.z; }

void CCube3d::GetDblArray(double (*rows)[8][3]) const {
  if (rows == nullptr) return;
  // Rows 0 to 3 come from the bottom and rows 4 to 7 from the top, each in the CArea3d corner
  // order.
  bottom.GetDblArray(&(*rows)[0], 4);
  top.GetDblArray(&(*rows)[4], 4);
}

// The piece count is the number of X strips times 2 to the power of halvingsY: 2 x 1 = 2, 4 x 2 =
// 8 and 8 x 4 = 32.
bool CCube3d::Divide(int n, CubeArray& out) const {
  int stripsX = 0;
  int halvingsY = 0;  // each strip is halved along Y this many times
  switch (n) {
    case 2:
      stripsX = 2;
      break;
    case 8:
      stripsX = 4;
      halvingsY = 1;
      break;
    case 32:
      stripsX = 8;
      halvingsY = 2;
      break;
    default:
      return true;
  }
  const double h = GetHeight();
  AreaArray strips;
  // The result of DivideX is not checked: a bottom whose length is 0 yields no strips, so nothing
  // is appended and Divide still returns true.
  bottom.DivideX(stripsX, strips);
  for (const auto& strip : strips) {
    AreaArray pieces;
    pieces.push_back(std::make_unique<CArea3d>(*strip));
    for (int k = 0; k < halvingsY; ++k) {
      AreaArray halves;
      // Each pass halves every piece along Y and so doubles the piece count; a piece of zero width
      // adds nothing.
      for (const auto& piece : pieces) piece->DivideY(2, halves);
      pieces = std::move(halves);
    }
    // Every piece becomes a box whose top is raised by the original height h, so all the boxes
    // share the same z range.
    for (const auto& piece : pieces) out.push_back(std::make_unique<CCube3d>(*piece, h));
  }
  return true;
}

// ---- CPolygon3d ----

CPolygon3d::CPolygon3d(const double* coords, int count) {
  if (coords == nullptr || count <= 0) return;
  points_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // coords must hold 3 * count doubles; point i takes elements 3i, 3i+1 and 3i+2.
    const double* p = coords + 3 * static_cast<std::size_t>(i);
    points_.push_back(std::make_unique<CPoint3d>(p[0], p[1], p[2]));
  }
}

// Deep copy: every point is reallocated and keeps its own parent pointer, which still points at
// whatever the source point pointed to.
CPolygon3d::CPolygon3d(const CPolygon3d& other) : CObject3d(other) {
  points_.reserve(other.points_.size());
  for (const auto& p : other.points_) points_.push_back(std::make_unique<CPoint3d>(*p));
}

CPolygon3d& CPolygon3d::operator=(const CPolygon3d& other) {
  if (this == &other) return *this;
  // The copy is built before points_ is replaced, so if an allocation throws, the existing points
  // stay intact; the polygon's own parent is not changed.
  std::vector<std::unique_ptr<CPoint3d>> copy;
  copy.reserve(other.points_.size());
  for (const auto& p : other.points_) copy.push_back(std::make_unique<CPoint3d>(*p));
  points_ = std::move(copy);
  return *this;
}

CPolygon3d::~CPolygon3d() = default;

int CPolygon3d::IsA() const { return kTypePolygon3d; }
int CPolygon3d::GetPointCnt() const { return static_cast<int>(points_.size()); }

CPoint3d* CPolygon3d::GetPoint(int i) {
  if (i < 0 || i >= GetPointCnt()) return nullptr;
  return points_[static_cast<std::size_t>(i)].get();
}

const CPoint3d* CPolygon3d::GetPoint(int i) const {
  if (i < 0 || i >= GetPointCnt()) return nullptr;
  return points_[static_cast<std::size_t>(i)].get();
}

// rows must have room for max rows; only as many points as exist are written.
int CPolygon3d::GetDblArray(double (*const rows)[3], int max) const {
  if (rows == nullptr || max <= 0) return 0;
  const int n = std::min(GetPointCnt(), max);
  for (int i = 0; i < n; ++i) PutRow(rows[i], *points_[static_cast<std::size_t>(i)]);
  return n;
}

// ---- free operators ----

CPoint3d operator+(const CPoint3d& a, const CPoint3d& b) { return CPoint3d(a.x + b.x, a.y + b.y, a.z + b.z); }
CPoint3d operator-(const CPoint3d& a, const CPoint3d& b) { return CPoint3d(a.x - b.x, a.y - b.y, a.z - b.z); }
CPoint3d operator-(const CPoint3d& a) { return CPoint3d(-a.x, -a.y, -a.z); }

// Tolerant per coordinate, so equality is not transitive: (0,0,0) equals (6e-7,0,0), and that
// point equals (1.2e-6,0,0), but (0,0,0) does not equal (1.2e-6,0,0).
bool operator==(const CPoint3d& a, const CPoint3d& b) {
  return std::fabs(a.x - b.x) < kPointTolerance && std::fabs(a.y - b.y) < kPointTolerance &&
         std::fabs(a.z - b.z) < kPointTolerance;
}

double operator*(const CPoint3d& a, const CPoint3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CPoint3d operator*(double f, const CPoint3d& a) { return CPoint3d(f * a.x, f * a.y, f * a.z); }
CPoint3d operator/(const CPoint3d& a, double d) { return CPoint3d(a.x / d, a.y / d, a.z / d); }

CLine3d operator+(const CLine3d& l, const CPoint3d& v) { return CLine3d(l.start + v, l.end + v); }
CLine3d operator-(const CLine3d& l, const CPoint3d& v) { return CLine3d(l.start - v, l.end - v); }
CLine3d operator-(const CLine3d& l) { return CLine3d(-l.start, -l.end); }
bool operator==(const CLine3d& a, const CLine3d& b) { return a.start == b.start && a.end == b.end; }
// Uses only the end point: the result is the dot product of end and v.
double operator*(const CLine3d& l, const CPoint3d& v) { return l.end * v; }
CLine3d operator*(const CLine3d& l, double f) { return CLine3d(f * l.start, f * l.end); }
CLine3d operator/(const CLine3d& l, double d) { return CLine3d(l.start / d, l.end / d); }

CArea3d operator+(const CArea3d& a, const CPoint3d& v) { return CArea3d(a.corner1 + v, a.corner2 + v); }
CArea3d operator-(const CArea3d& a, const CPoint3d& v) { return CArea3d(a.corner1 - v, a.corner2 - v); }
// Bounding area built from the smaller corner1 and the larger corner2 of each coordinate, relying
// on corner1 holding the low values.
CArea3d operator+(const CArea3d& a, const CArea3d& b) {
  return CArea3d(Min3(a.corner1, b.corner1), Max3(a.corner2, b.corner2));
}
bool operator==(const CArea3d& a, const CArea3d& b) { return a.corner1 == b.corner1 && a.corner2 == b.corner2; }

CCube3d operator+(const CCube3d& c, const CPoint3d& v) { return CCube3d(c.bottom + v, c.top + v); }
CCube3d operator-(const CCube3d& c, const CPoint3d& v) { return CCube3d(c.bottom - v, c.top - v); }
// Goes through the CCube3d(low, high) constructor, so the result is rebuilt from just two points.
CCube3d operator+(const CCube3d& a, const CCube3d& b) {
  return CCube3d(Min3(a.bottom.corner1, b.bottom.corner1), Max3(a.top.corner2, b.top.corner2));
}
bool operator==(const CCube3d& a, const CCube3d& b) { return a.bottom == b.bottom && a.top == b.top; }

}  // namespace vq3d
