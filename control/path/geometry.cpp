/*
 * Stateless plane geometry in the caller's unit, in four groups: angle and vector helpers, tests
 * of whether points lie on segments and arcs, line and circle intersections, and constructions
 * that complete arcs and lines from partial data. Points coincide within g_coincidenceTolerance,
 * directions and discriminants compare against GEO_DIRECTION_TOLERANCE, and radius checks use the
 * channel's arc tolerance. The arc tests reduce to geo_MarkPointsOnArc. Circle-circle and
 * tangent-arc constructions reduce to geo_IntersectLineCircle. Sense codes 2 and 12 mean clockwise
 * and 3 and 13 counter-clockwise.
 */
#include "control/path/geometry.h"

#include "control/shell/channel_data.h"

#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr f64 kPi = std::numbers::pi;
constexpr f64 kTwoPi = 2.0 * std::numbers::pi;

// Any other sense code is neither clockwise nor counter-clockwise, and the helpers below fall to
// their third branch for it.
bool IsClockwise(u8 sense) { return sense == 2 || sense == 12; }
bool IsCounterClockwise(u8 sense) { return sense == 3 || sense == 13; }
bool Near(f64 v) { return std::fabs(v) < GEO_DIRECTION_TOLERANCE; }
Vec2 Swapped(Vec2 v) { return {v.y, v.x}; }

// A horizontal direction returns p.y exactly instead of p.y + 0 * (x - p.x).
f64 OnLineY(Vec2 p, Vec2 d, f64 m, f64 x) { return d.y == 0.0 ? p.y : p.y + m * (x - p.x); }

}  // namespace

f64 g_coincidenceTolerance = GEO_DEFAULT_COINCIDENCE;

f64 geo_ArcTolerance() {
  // Without a channel the tolerance is 0, so the tolerance-based acceptances in
  // geo_ArcCentreFromRadius and geo_CompleteArcEndPoint never pass.
  return g_interpChannel ? static_cast<f64>(g_interpChannel->md.arcTolerance()) : 0.0;
}

bool geo_Coincide(Vec2 a, Vec2 b) {
  return std::fabs(a.x - b.x) < g_coincidenceTolerance &&
         std::fabs(a.y - b.y) < g_coincidenceTolerance;
}

// ---- Angles and vectors -------------------------------------------------

f64 geo_NormalizeAngle(f64 a) {
  // NaN and infinity are returned unchanged; for infinity the loops below would never end.
  if (!std::isfinite(a)) return a;
  // Whole turns first for far-out values, so the loops below stay short.
  if (std::fabs(a) > 64.0 * kTwoPi) a = std::fmod(a, kTwoPi);
  while (a > kTwoPi) a -= kTwoPi;
  while (a < 0.0) a += kTwoPi;
  // The result lies in [0, 2π] and keeps 2π itself, since the loop only subtracts above it; for
  // example -π/2 becomes 3π/2.
  return a;
}

// The arguments are in atan2 order. Axis-aligned vectors get exact constants and the zero vector
// gets 0, so the result lies in (-π, π].
f64 geo_VectorAngle(f64 y, f64 x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  if (y == 0.0) return x < 0.0 ? kPi : 0.0;
  if (x == 0.0) return y < 0.0 ? -kPi / 2.0 : kPi / 2.0;
  return std::atan2(y, x);
}

// Gives degrees in [0, 360): (0,-1) gives -π/2, plus 2π, which is 270. The zero vector returns
// infinity as "no direction".
f64 geo_GetVectorAngleDeg(f64 x, f64 y) {
  if (x == 0.0 && y == 0.0) return std::numeric_limits<f64>::infinity();
  f64 a = geo_VectorAngle(y, x);
  if (a < 0.0) a += kTwoPi;
  return a * 180.0 / kPi;
}

// A zero-length difference comes back as the zero vector, with no division.
Vec2 geo_MakeUnitVector(Vec2 from, Vec2 to) {
  Vec2 v = to - from;
  f64 l = geo_Length(v);
  return l != 0.0 ? v / l : v;
}

// Code 41 selects the left normal; every other code selects the right normal.
Vec2 geo_SideNormal(u8 compensationCode, Vec2 v) {
  return compensationCode == 41 ? geo_LeftNormal(v) : geo_RightNormal(v);
}

// Returns 2 when the left normal of a points towards b and 3 for the right normal. It returns 0
// when b is nearly along a, and n then holds the right normal. The dot product is not normalised,
// so long vectors pass the tolerance more easily.
u8 geo_NormalTowards(Vec2 a, Vec2 b, Vec2& n) {
  n = geo_LeftNormal(a);
  if (geo_Dot(b, n) > GEO_DIRECTION_TOLERANCE) return 2;
  n = geo_RightNormal(a);
  return geo_Dot(b, n) > GEO_DIRECTION_TOLERANCE ? 3 : 0;
}

// For a side code other than 41 or 42, n is left untouched.
u8 geo_NormalBySideSense(Vec2 v, u8 side, Vec2& n) {
  if (side == 41) {
    n = geo_LeftNormal(v);
    return 3;
  }
  if (side == 42) {
    n = geo_RightNormal(v);
    return 2;
  }
  return 0;
}

// Rotates the radius p - c by -90° for clockwise and +90° for counter-clockwise, so the vector's
// length equals the radius. For example, p - c = (1,0) clockwise gives (0,-1).
void geo_ArcTravelDirection(Vec2 p, Vec2 c, u8 sense, Vec2& t) {
  Vec2 r = p - c;
  if (IsClockwise(sense)) t = {r.y, -r.x};
  else if (IsCounterClockwise(sense)) t = {-r.y, r.x};
  else t = {r.y, r.x};
}

// Unlike geo_ArcTravelDirection, the result has unit length, and any sense that is not
// counter-clockwise gets the clockwise tangent.
Vec2 geo_ArcTangentAt(u8 sense, Vec2 c, Vec2 p) {
  Vec2 u = geo_MakeUnitVector(c, p);
  return IsCounterClockwise(sense) ? geo_LeftNormal(u) : geo_RightNormal(u);
}

// Coordinates within the coincidence tolerance snap to zero first, so points near an axis count as
// on it.
u8 geo_ClassifyQuadrant(f64 x, f64 y, u8 selector) {
  if (std::fabs(x) < g_coincidenceTolerance) x = 0.0;
  if (std::fabs(y) < g_coincidenceTolerance) y = 0.0;
  // Quadrants are numbered 0-3 counter-clockwise from +x. Without a selector, axis points fall
  // into the quadrant on their non-negative side.
  u8 q = x >= 0.0 ? (y >= 0.0 ? 0 : 3) : (y >= 0.0 ? 1 : 2);
  // Selector 1 puts a point on an axis into the quadrant that starts there counter-clockwise;
  // selector 2 puts it into the quadrant that ends there.
  if (selector == 1) {
    if (x == 0.0 && y >= 0.0) return 1;
    if (y == 0.0 && x < 0.0) return 2;
    if (x == 0.0 && y < 0.0) return 3;
  } else if (selector == 2) {
    if (y == 0.0 && x >= 0.0) return 3;
    if (x == 0.0 && y < 0.0) return 2;
  }
  return q;
}

// Uses the law of cosines, cos θ = 1 - chord²/(2r²), so the result is always the shorter arc. A
// chord of r√2 gives v = 0 and a length of πr/2. A chord longer than 2|r| gives 0.
f64 geo_ArcLengthFromChord(Vec2 a, Vec2 b, f64 r) {
  if (r == 0.0) return 0.0;
  f64 k = geo_Length(a - b) / r;
  f64 v = (2.0 - k * k) / 2.0;
  return (v >= -1.0 && v <= 1.0) ? r * std::acos(v) : 0.0;
}

// ---- Membership ---------------------------------------------------------

namespace {

// p lies between a and b when the directions a→p and p→b agree within the direction tolerance; the
// callers handle the end points first, where one unit vector is zero.
bool LiesBetween(Vec2 a, Vec2 b, Vec2 p) {
  Vec2 d = geo_MakeUnitVector(a, p) - geo_MakeUnitVector(p, b);
  return Near(d.x) && Near(d.y);
}

bool MarkedOnArc(Vec2 a, Vec2 b, Vec2 c, u8 sense, Vec2 p) {
  Vec2 rel = p - c;
  u8 mark = 0;
  geo_MarkPointsOnArc(a - c, b - c, sense, &rel, 1, &mark);
  return mark != 0;
}

}  // namespace

u8 geo_IsPointOnSegment(Vec2 a, Vec2 b, Vec2 p) {
  if (geo_Coincide(p, a) || geo_Coincide(p, b)) return 1;
  return LiesBetween(a, b, p) ? 1 : 0;
}

u8 geo_IsPointInsideSegment(Vec2 a, Vec2 b, Vec2 p) {
  if (geo_Coincide(p, a) || geo_Coincide(p, b)) return 0;
  return LiesBetween(a, b, p) ? 1 : 0;
}

u8 geo_IsPointOnArc(Vec2 a, Vec2 b, Vec2 c, u8 sense, Vec2 p) {
  if (geo_Coincide(p, a) || geo_Coincide(p, b)) return 1;
  return MarkedOnArc(a, b, c, sense, p) ? 1 : 0;
}

u8 geo_IsPointInsideArc(Vec2 a, Vec2 b, Vec2 c, u8 sense, Vec2 p) {
  if (geo_Coincide(p, a) || geo_Coincide(p, b)) return 0;
  return MarkedOnArc(a, b, c, sense, p) ? 1 : 0;
}

// Only direction from the centre counts, not distance. Angles are measured from the start radius,
// and span is the end angle from there. Counter-clockwise arcs hold angles below span and
// clockwise arcs hold those above. Equal start and end vectors mean a full circle. For s = (1,0),
// e = (0,1): span is π/2 and (1,1) at π/4 is inside counter-clockwise but outside clockwise.
i32 geo_MarkPointsOnArc(Vec2 s, Vec2 e, u8 sense, const Vec2* points, i32 n, u8* marks) {
  if (n <= 0) return 0;
  f64 s0 = geo_VectorAngle(s.y, s.x);
  f64 span = geo_NormalizeAngle(geo_VectorAngle(e.y, e.x) - s0);
  bool fullCircle = s == e;
  i32 count = 0;
  for (i32 i = 0; i < n; ++i) {
    f64 a = geo_NormalizeAngle(geo_VectorAngle(points[i].y, points[i].x) - s0);
    bool in = fullCircle || (a < span && IsCounterClockwise(sense)) ||
              (a > span && IsClockwise(sense));
    marks[i] = in ? 1 : 0;
    count += marks[i];
  }
  return count;
}

// ---- Intersections ------------------------------------------------------

void geo_IntersectLines(Vec2 p1, Vec2 d1, Vec2 p2, Vec2 d2, i32& found, Vec2& x) {
  // Any failure leaves x at p1.
  found = 1;
  x = p1;
  Vec2 diff = d1 - d2;
  Vec2 sum = d1 + d2;
  // This test only catches parallel directions of equal length; other parallel pairs fail on det
  // below.
  if ((Near(diff.x) && Near(diff.y)) || (Near(sum.x) && Near(sum.y))) {
    found = 0;
    return;
  }
  // For a vertical d1 the axes are swapped so the solve can divide by d1.x; the result is swapped
  // back.
  bool swapped = Near(d1.x);
  if (swapped) {
    p1 = Swapped(p1), d1 = Swapped(d1), p2 = Swapped(p2), d2 = Swapped(d2);
  }
  f64 det = d2.x * d1.y - d2.y * d1.x;
  if (Near(d1.x) || Near(det)) {
    found = 0;
    return;
  }
  // Solves the cross product (p2 + t·d2 - p1) × d1 = 0 for t. For p1 = (0,0), d1 = (1,0), p2 =
  // (2,-1), d2 = (0,1): det = -1, t = 1, x = (2,0).
  f64 t = ((p2.y - p1.y) * d1.x - (p2.x - p1.x) * d1.y) / det;
  Vec2 r = p2 + d2 * t;
  x = swapped ? Swapped(r) : r;
}

// The line is written as y = p.y + m (x - p.x); every coefficient keeps the
// factor d.x^2 so that the discriminant tolerance means the same as before.
void geo_IntersectLineCircle(Vec2 p, Vec2 d, Vec2 c, f64 r, i32& count, Vec2& x1, Vec2& x2) {
  // Both results start at p, so a single or missing intersection leaves p in the unused outputs.
  count = 2;
  x1 = x2 = p;
  // Tangent: the discriminant below carries the unit squared several times
  // over, so the distance from the centre decides, in the caller's unit.
  if (f64 length = geo_Length(d); length > 0.0) {
    Vec2 u = d / length;
    Vec2 foot = p + u * geo_Dot(c - p, u);
    if (std::fabs(geo_Length(c - foot) - r) < g_coincidenceTolerance) {
      count = 1;
      x1 = x2 = foot;
      return;
    }
  }
  bool swapped = Near(d.x);
  if (swapped) {
    p = Swapped(p), d = Swapped(d), c = Swapped(c);
    // A zero direction skips the tangent test above and ends here with no intersection.
    if (Near(d.x)) {
      count = 0;
      return;
    }
  }
  f64 m = d.y / d.x;
  f64 s = d.x * d.x;
  f64 b = p.y - m * p.x;
  f64 A = s * (1.0 + m * m);
  f64 B = s * (2.0 * m * b - 2.0 * c.x - 2.0 * m * c.y);
  f64 C = s * (c.x * c.x + b * b - 2.0 * c.y * b + c.y * c.y - r * r);
  f64 D = B * B - 4.0 * A * C;
  // A is positive, so x1 always has the smaller x in the working frame. Roots that coincide still
  // report count 1 with x2 filled.
  if (D > GEO_DIRECTION_TOLERANCE) {
    f64 root = std::sqrt(D);
    x1.x = (-B - root) / (2.0 * A);
    x2.x = (-B + root) / (2.0 * A);
    x1.y = OnLineY(p, d, m, x1.x);
    x2.y = OnLineY(p, d, m, x2.x);
    if (geo_Coincide(x1, x2)) count = 1;
  } else if (std::fabs(D) < GEO_DIRECTION_TOLERANCE) {
    count = 1;
    x1.x = -B / (2.0 * A);
    x1.y = OnLineY(p, d, m, x1.x);
  } else {
    count = 0;
  }
  if (swapped) {
    x1 = Swapped(x1);
    x2 = Swapped(x2);
  }
}

void geo_IntersectCircles(Vec2 c1, f64 r1, Vec2 c2, f64 r2, i32& count, Vec2& x1, Vec2& x2) {
  count = 0;
  // A zero radius returns before x1 and x2 are written; concentric circles leave both at c1.
  if (std::fabs(r1) < GEO_ZERO_RADIUS || std::fabs(r2) < GEO_ZERO_RADIUS) return;
  x1 = x2 = c1;
  if (geo_Coincide(c1, c2)) return;
  f64 dist = geo_Length(c1 - c2);
  if (std::fabs(r1 - r2) > dist || r1 + r2 < dist) return;
  Vec2 u = geo_MakeUnitVector(c1, c2);
  // a is the distance from c1 to the common chord. For c1 = (0,0), c2 = (8,0), r1 = r2 = 5: a = 4,
  // and the chord line x = 4 meets the circle at (4,±3).
  f64 a = ((r1 * r1 + dist * dist - r2 * r2) / (2.0 * r1 * dist)) * r1;
  Vec2 q = c1 + u * a;
  geo_IntersectLineCircle(q, geo_LeftNormal(u), c1, r1, count, x1, x2);
}

// The circle is centred at the origin with radius |radius|, so the box is given relative to the
// centre. There are at most two points per edge, eight in total, and a corner can be listed once
// for each of its two edges.
i32 geo_IntersectCircleBox(Vec2 points[8], f64 x0, f64 y0, f64 x1, f64 y1, Vec2 radius) {
  f64 r2 = geo_Dot(radius, radius);
  i32 n = 0;
  for (f64 x : {x0, x1}) {
    f64 w2 = r2 - x * x;
    if (w2 < 0.0) continue;
    f64 w = std::sqrt(w2);
    for (f64 y : {w, -w})
      if (y >= y0 && y <= y1) points[n++] = {x, y};
  }
  for (f64 y : {y0, y1}) {
    f64 w2 = r2 - y * y;
    if (w2 < 0.0) continue;
    f64 w = std::sqrt(w2);
    for (f64 x : {w, -w})
      if (x >= x0 && x <= x1) points[n++] = {x, y};
  }
  return n;
}

u16 geo_IntersectLinesByAngle(Vec2 a, Vec2 b, f64 alpha, f64 beta, Vec2& x) {
  if (std::fabs(alpha - beta) < GEO_DIRECTION_TOLERANCE) return GEO_ERR_SAME_ANGLE;
  Vec2 D = b - a;
  // Both lines pass through the one point: it is the intersection.
  if (D.x == 0.0 && D.y == 0.0) {
    x = a;
    return 0;
  }
  // By the sine rule in the triangle a, b, x, with sin(π - α + β) = sin(α - β). For a = (0,0), α =
  // 0, b = (1,1), β = π/2: divisor -1, s = 1, so x = (1,0).
  f64 divisor = std::sin(kPi - alpha + beta);
  if (divisor == 0.0) return GEO_ERR_SAME_ANGLE;
  f64 phi = geo_GetVectorAngleDeg(D.x, D.y) * kPi / 180.0;
  f64 s = geo_Length(D) * std::sin(phi - beta) / divisor;
  x = a + Vec2{std::cos(alpha), std::sin(alpha)} * s;
  return 0;
}

// ---- Constructions ------------------------------------------------------

u16 geo_ArcCentreFromRadius(Vec2 start, Vec2 chord, f64 r, u8 sense, Vec2& centre) {
  // A negative radius moves the centre to the other side of the chord. Start (0,0), chord (2,0), r
  // = √2 clockwise: right normal (0,-2), h² = 1, centre (1,-1).
  bool right = (IsClockwise(sense) && r > 0.0) || (IsCounterClockwise(sense) && r < 0.0);
  Vec2 n = right ? geo_RightNormal(chord) : geo_LeftNormal(chord);
  f64 nl = geo_Length(n);
  if (nl == 0.0) return GEO_ERR_NO_CENTRE;  // a zero chord has no defined centre
  Vec2 mid = start + chord / 2.0;
  f64 h2 = r * r - (chord.x / 2.0) * (chord.x / 2.0) - (chord.y / 2.0) * (chord.y / 2.0);
  if (h2 >= 0.0) {
    centre = mid + n * (std::sqrt(h2) / nl);
    return 0;
  }
  // A radius too short for the chord is accepted, with the centre at the chord midpoint, when the
  // deficit √(chord²/4 - r²) is within the arc tolerance.
  if (std::sqrt(-h2) <= geo_ArcTolerance()) {
    centre = mid;
    return 0;
  }
  return GEO_ERR_NO_CENTRE;
}

u16 geo_ArcCentreFromOneCoordinate(Vec2 start, Vec2 chord, char knownAxis, Vec2& centre) {
  // The given centre coordinate on knownAxis fixes a line; the centre is where that line meets the
  // chord's perpendicular bisector. A letter other than 'X' or 'Y' gives a zero direction, which
  // never intersects.
  Vec2 k = knownAxis == 'X' ? Vec2{1.0, 0.0} : knownAxis == 'Y' ? Vec2{0.0, 1.0} : Vec2{};
  Vec2 n;
  geo_NormalTowards(chord, k, n);
  Vec2 m = start + chord / 2.0;
  i32 found = 0;
  // centre is both the input point and the output; on failure it is left at the chord midpoint.
  geo_IntersectLines(m, n, centre, Swapped(k), found, centre);
  return found ? 0 : GEO_ERR_NO_CENTRE;
}

u16 geo_CompleteArcEndPoint(Vec2 start, Vec2& end, char knownAxis, Vec2 centre, f64 r, u8 sense) {
  f64 R = geo_Length(start - centre);
  // The start must lie at |r| from the centre within the arc tolerance.
  if (!(std::fabs(R - std::fabs(r)) < geo_ArcTolerance())) return GEO_ERR_NO_END_POINT;
  bool xKnown = knownAxis == 'X';
  f64 off = xKnown ? end.x - centre.x : end.y - centre.y;
  f64 w2 = R * R - off * off;
  if (w2 < 0.0) return GEO_ERR_NO_END_POINT;
  f64 w = std::sqrt(w2);
  // The known coordinate of end is kept, and the other one gets both circle solutions.
  Vec2 k1 = xKnown ? Vec2{end.x, centre.y + w} : Vec2{centre.x + w, end.y};
  Vec2 k2 = xKnown ? Vec2{end.x, centre.y - w} : Vec2{centre.x - w, end.y};
  Vec2 v;
  geo_ArcTravelDirection(start, centre, sense, v);
  f64 d1 = geo_Dot(k1 - start, v);
  f64 d2 = geo_Dot(k2 - start, v);
  bool ccw = IsCounterClockwise(sense);
  bool first;
  // Candidates on opposite sides of the start's travel direction: a positive r takes the one
  // ahead. For centre (0,0), start (5,0), x = 3 counter-clockwise: candidates (3,±4), d1 = 20, d2
  // = -20, so the result is (3,4).
  if ((d1 >= 0.0) != (d2 >= 0.0)) {
    first = (r >= 0.0) == (d1 >= 0.0);
  } else {
    bool ahead = (r >= 0.0) == (d1 >= 0.0);
    bool firstFarther = d1 >= d2;
    // The long/short arc choice: ahead candidates pick by travel, flipped for ccw.
    first = (ahead == firstFarther) ? !ccw : ccw;
  }
  end = first ? k1 : k2;
  return 0;
}

// The angle is normalised to [0, 2π); rem is its remainder modulo a quarter turn.
u16 geo_CompleteLinePoint(Vec2 p, Vec2& q, char knownAxis, f64 angle) {
  angle = std::fmod(angle, 2.0 * kPi);
  if (angle < 0.0) angle += 2.0 * kPi;
  f64 rem = std::fmod(angle, kPi / 2.0);
  if (rem > GEO_DIRECTION_TOLERANCE) {
    f64 t = std::tan(angle);
    // The missing coordinate comes from the slope. For p = (0,0), angle π/4 and q.x = 2, this
    // gives q.y = 2.
    if (knownAxis == 'X') q.y = t * (q.x - p.x) + p.y;
    else q.x = (q.y - p.y) / t + p.x;
    return 0;
  }
  auto near = [angle](f64 target) { return std::fabs(angle - target) < GEO_DIRECTION_TOLERANCE; };
  bool alongSecond = near(kPi / 2.0) || near(3.0 * kPi / 2.0);
  bool alongFirst = near(0.0) || near(kPi);
  // On an axis-parallel line the known coordinate must be the one that varies along it; otherwise
  // it is an error. When it is the varying one, q is left as given.
  if (alongSecond && knownAxis == 'X') return GEO_ERR_NO_END_POINT;
  if (alongFirst && knownAxis != 'X') return GEO_ERR_NO_END_POINT;
  return 0;
}

i32 geo_TangentPointsFromPoint(Vec2 p, Vec2 c, f64 r, Vec2& t1, Vec2& t2) {
  if (r == 0.0) return 0;
  Vec2 v = c - p;
  f64 d2 = geo_Dot(v, v);
  // q is the squared tangent length. A point inside the circle has none, and a point on it, within
  // tolerance, has the single tangent point at p.
  f64 q = d2 - r * r;
  if (q < 0.0) return 0;
  Vec2 w = p - c;
  Vec2 wn = geo_LeftNormal(w);
  if (q > GEO_DIRECTION_TOLERANCE) {
    f64 sq = r * std::sqrt(q);
    // For c = (0,0), r = 3, p = (5,0): the tangent points are (1.8, ±2.4).
    t1 = c + (w * (r * r) + wn * sq) / d2;
    t2 = c + (w * (r * r) - wn * sq) / d2;
    return 2;
  }
  t1 = c + w * (r * r) / d2;
  return 1;
}

i32 geo_TangentPointForArc(Vec2 p, Vec2 c, f64 r, u8 sense, Vec2& t) {
  Vec2 t1, t2;
  i32 count = geo_TangentPointsFromPoint(p, c, r, t1, t2);
  if (count == 1) {
    t = t1;
    return 1;
  }
  if (count != 2) return 0;
  for (Vec2 cand : {t1, t2}) {
    Vec2 v;
    geo_ArcTravelDirection(cand, c, sense, v);
    // Takes the first candidate whose travel direction has the same strict sign as its own
    // coordinates on both axes; a zero component never matches.
    if (v.x * cand.x > 0.0 && v.y * cand.y > 0.0) {
      t = cand;
      return 1;
    }
  }
  return 0;
}

i32 geo_TangentArcCandidates(Vec2 a, Vec2 b, f64 angle, f64 r, Vec2& t1, Vec2& t2, Vec2& c1,
                             Vec2& c2) {
  // dir has length r, so the normal n towards b also has length r. The centre lies on the line
  // through a + n at distance r from b.
  Vec2 dir = Vec2{std::cos(angle), std::sin(angle)} * r;
  Vec2 n;
  // When b lies on the line there is no side to bend to, so there are no candidates.
  if (geo_NormalTowards(dir, b - a, n) == 0) return 0;
  i32 count = 0;
  geo_IntersectLineCircle(a + n, dir, b, r, count, c1, c2);
  // Each tangent point is the centre moved back by n onto the line through a.
  if (count >= 1) t1 = c1 - n;
  if (count == 2) t2 = c2 - n;
  return count;
}

i32 geo_TangentArcThroughPoint(Vec2 a, Vec2 b, f64 angle, f64 r, Vec2& t, Vec2& c) {
  Vec2 t1, t2, c1, c2;
  i32 count = geo_TangentArcCandidates(a, b, angle, std::fabs(r), t1, t2, c1, c2);
  if (count == 0) return 0;
  if (count == 2 && geo_Length(t1 - a) > geo_Length(t2 - a)) {
    std::swap(t1, t2);
    std::swap(c1, c2);
  }
  // When there are two, the candidates are ordered by the tangent point's distance from a. A
  // positive r takes the nearer and a negative r the farther.
  bool second = count == 2 && r < 0.0;
  t = second ? t2 : t1;
  c = second ? c2 : c1;
  return 1;
}
