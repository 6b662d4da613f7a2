/*
 * Geometry helpers of the tool-radius compensation kernel, all reading the shared g_trcKernel: its
 * elements e0, e1 and e2, the tool radius, the shift from trc_Nose and the compensation code 41 or
 * 42 that chooses the side normal. They measure the corner between two directions, tell whether E1
 * is short against the radius, pick one of two intersection points, build the contour reference of
 * a move and cut a move where it reaches the next element's offset path. trc_EmitStraightCorner
 * and trc_EmitCornerArc hand the corner moves to trc_EmitPlain and trc_EmitElement.
 * trc_CutAtOffsetPath also sets the record's startCorner flag whatever it finds.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "control/path/compensation_stage.h"

// Corner values: up to 180 the offset paths intersect (inner corner), 180 is
// straight on, above 180 the tool has to go round the contour point.

u8 trc_IsElementShort() {
  const TrcKernelState& k = g_trcKernel;
  Vec2 a = trc_Point(k.e0->endPoint), b = trc_Point(k.e1->endPoint);
  // E1 is measured as an arc from its chord or as a straight distance; a length equal to the
  // radius counts as short.
  f64 length = trc_IsArc(k.e1->motion) ? geo_ArcLengthFromChord(a, b, k.e1->arcValue) : geo_Length(b - a);
  return length <= k.toolRadius;
}

f64 trc_CornerAngle(Vec2 a, Vec2 b, u8 reversal) {
  const TrcKernelState& k = g_trcKernel;
  f64 r = k.toolRadius;
  // e1 and e2 are the radius-scaled coordinate distances of a from b and from -b. Within the
  // machine-data tolerance the corner is straight on (180) or a reversal, which is 360 when
  // reversal is set and 0 otherwise.
  f64 e1 = (std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) * r;
  f64 e2 = (std::fabs(a.x + b.x) + std::fabs(a.y + b.y)) * r;
  f64 t = k.channel->md.trcCornerTolerance();
  if (t > e1) return 180.0;
  if (t > e2) return reversal ? 360.0 : 0.0;
  // Otherwise the angle is the acos of the clamped dot product in degrees, plus 180 when a points
  // to b's compensation side, so a quarter turn gives 90 or 270.
  f64 value = std::acos(std::clamp(geo_Dot(a, b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
  if (geo_Dot(a, geo_SideNormal(k.e0->compCode, b)) > 0) value += 180.0;
  return value;
}

void trc_ContourReference(u8 motion, Vec2 p, Vec2 c, f64 a, f64 b, Vec2 n, Vec2& offset, f64& factor) {
  const TrcKernelState& k = g_trcKernel;
  f64 r = k.toolRadius;
  Vec2 nose = trc_Nose();
  // For a line the offset removes the nose shift and the radius along n, and the factor is 0.
  if (!trc_IsArc(motion)) {
    offset = Vec2{} - nose - n * r;
    factor = 0.0;
    return;
  }
  offset = Vec2{} - nose;
  f64 d = geo_Length(c - p);
  bool outside = b < a;
  // For an arc, b below a counts as outside. The factor scales the centre distance d: d 10 and r 2
  // give 0.8 outside and 1.2 otherwise, and a centre within tolerance of p gives -r or r.
  if (d < g_coincidenceTolerance) factor = outside ? -r : r;
  else factor = outside ? (d - r) / d : (d + r) / d;
}

Vec2 trc_OrderAlongDirection(Vec2 d, u8 motion, Vec2 x1, Vec2 x2) {
  // t has the sign of x2 relative to x1 along d, using y when d has no x component; after the swap
  // x1 comes first along d.
  f64 t = std::fabs(d.x) < GEO_DIRECTION_TOLERANCE ? (x2.y - x1.y) / d.y : (x2.x - x1.x) / d.x;
  if (t < 0) std::swap(x1, x2);
  u8 code = g_trcKernel.e0->compCode;
  // Code 42 with motion 2 or 12 and code 41 with motion 3 or 13 take the later point, all others
  // the earlier.
  bool inside = (code == 42 && (motion == 2 || motion == 12)) || (code == 41 && (motion == 3 || motion == 13));
  return inside ? x2 : x1;
}

// The intersection on p's side of the line of centres.
Vec2 trc_ChooseCircleIntersection(Vec2 p, Vec2 c1, f64 r1, Vec2 c2, f64 r2, Vec2 x1, Vec2 x2) {
  u8 code = g_trcKernel.e0->compCode;
  Vec2 u = geo_MakeUnitVector(c1, c2);
  Vec2 n;
  // On the segment of centres, the side normal of the centre line decides; elsewhere, the
  // direction from the chord's foot towards p.
  if (geo_IsPointOnSegment(c1, c2, p)) {
    n = geo_SideNormal(code, u);
  } else {
    f64 dist = geo_Length(c1 - c2);
    // The foot of the common chord; r1 cancels out of the distance along u.
    f64 a = dist > 0.0 ? (r1 * r1 + dist * dist - r2 * r2) / (2.0 * dist) : 0.0;
    n = geo_MakeUnitVector(c1 + u * a, p);
  }
  bool nx = std::fabs(n.x) > GEO_DIRECTION_TOLERANCE, ny = std::fabs(n.y) > GEO_DIRECTION_TOLERANCE;
  if (nx || ny) {
    // The point further along n is taken: x1 when x1 minus x2 has a positive component along n.
    f64 t = ny ? (x1.y - x2.y) / n.y : (x1.x - x2.x) / n.x;
    return t > 0 ? x1 : x2;
  }
  // When n has no usable direction, the direction x1 to x2 is compared with the side normal of c2
  // to c1.
  Vec2 w = geo_MakeUnitVector(x1, x2);
  Vec2 m = geo_SideNormal(code, geo_MakeUnitVector(c2, c1));
  bool same = std::fabs(w.x - m.x) < GEO_DIRECTION_TOLERANCE && std::fabs(w.y - m.y) < GEO_DIRECTION_TOLERANCE;
  return same ? x2 : x1;
}

// Where the move p1-p2 (tool points) meets the offset path of the element
// q1-q2 (contour); p2 when it does not.
Vec2 trc_CutAtOffsetPath(u8 motion, Vec2 p1, Vec2 p2, Vec2 k, Vec2 c1, Vec2 s1, f64 r1, u8 motion2, Vec2 q1,
                         Vec2 q2, Vec2 c2, f64 r2) {
  const TrcKernelState& ks = g_trcKernel;
  ks.record->startCorner = 1;
  u8 code = ks.e0->compCode;
  f64 R = ks.toolRadius;
  Vec2 n = trc_Nose();
  // The nose shift is taken off before intersecting and added back to the result.
  Vec2 a = p1 - n, b = p2 - n;
  bool arcMove = trc_IsArc(motion), arcElement = trc_IsArc(motion2);
  Vec2 c = c1 - n;
  f64 rm = geo_Length(c - a);
  Vec2 u = geo_MakeUnitVector(a, b);
  Vec2 u2 = geo_MakeUnitVector(q1, q2);
  Vec2 f1, g1;
  // f1 and g1 are the ends of the element's offset path, using the arc's tangent at each end or
  // the line's direction.
  if (arcElement) {
    f1 = q1 + geo_SideNormal(code, geo_ArcTangentAt(motion2, c2, q1)) * R;
    g1 = q2 + geo_SideNormal(code, geo_ArcTangentAt(motion2, c2, q2)) * R;
  } else {
    f1 = q1 + geo_SideNormal(code, u2) * R;
    g1 = q2 + geo_SideNormal(code, u2) * R;
  }
  f64 rc = geo_Length(c2 - f1);
  i32 count = 0;
  Vec2 x1, x2, x;
  if (!arcMove && !arcElement) {
    geo_IntersectLines(a, u, f1, u2, count, x1);
    x = x1;
  } else if (!arcMove) {
    geo_IntersectLineCircle(a, u, c2, rc, count, x1, x2);
    x = count == 2 ? trc_OrderAlongDirection(u, motion2, x1, x2) : x1;
  } else if (!arcElement) {
    geo_IntersectLineCircle(f1, u2, c, rm, count, x1, x2);
    x = count == 2 ? trc_OrderAlongDirection(Vec2{} - u2, motion, x1, x2) : x1;
  } else {
    geo_IntersectCircles(c, rm, c2, rc, count, x1, x2);
    x = count == 2 ? trc_ChooseCircleIntersection(k, s1, r1, c2, r2, x1, x2) : x1;
  }
  // No intersection, or one not on both the move and the offset path, leaves the move ending at
  // p2.
  if (count == 0) return p2;
  bool onMove = arcMove ? geo_IsPointOnArc(a, b, c, motion, x) : geo_IsPointOnSegment(a, b, x);
  bool onPath = arcElement ? geo_IsPointOnArc(f1, g1, c2, motion2, x) : geo_IsPointOnSegment(f1, g1, x);
  return onMove && onPath ? x + n : p2;
}

// An outer corner of straight pieces: the two offset lines extended to
// their intersection, or, when that lies further than the radius, each
// extended by the radius and the ends joined.
u16 trc_EmitStraightCorner(Vec2 a1, Vec2 d1, Vec2 a2, Vec2 d2, f64 value, i32 enable) {
  const TrcKernelState& k = g_trcKernel;
  const KernelElement *e1 = k.e1, *e2 = k.e2;
  f64 R = k.toolRadius;
  Vec2 n = trc_Nose();
  u8 isShort = trc_IsElementShort();
  Vec2 x = a1 - n;
  // The start distance exceeds the radius, so a reversal of 360 skips the intersection and takes
  // the two extended ends.
  f64 dist = R + 100000.0;
  if (std::fabs(value - 360.0) >= g_coincidenceTolerance) {
    i32 found = 0;
    geo_IntersectLines(a1 - n, d1, a2 - n, d2, found, x);
    dist = geo_Length(x - (a1 - n));
  }
  Vec2 points[3];
  u32 count = 0;
  if (dist <= R) points[count++] = x + n;
  else points[count++] = a1 + d1 * R, points[count++] = a2 - d2 * R;
  points[count++] = a2;
  // The cut test is skipped when E2 ends compensation, and also when E1 or E1 with E2 closes a
  // circle unless the kernel is active or opt08 is set.
  bool tested = (k.active || k.opt08 || (!k.e1FullCircle && !k.e1e2Circle)) && e2->compCode != 40;
  Vec2 q1 = trc_Point(e1->endPoint), q2 = trc_Point(e2->endPoint), c2 = trc_Point(e2->centre);
  for (u32 i = 0; i < count; ++i) {
    Vec2 t = points[i];
    bool cut = tested && trc_ToolCircleCutsElement(t, e2->motion, q1, q2, c2, e2->arcValue, enable);
    bool shortened = false;
    // Only when E1 is short is a cut point moved back to the offset path; that shortened point is
    // then the last one emitted.
    if (cut && isShort) {
      Vec2 y = trc_CutAtOffsetPath(1, trc_Point(k.toolPoint), t, {}, {}, {}, 0.0, e2->motion, q1, q2, c2,
                                   e2->arcValue);
      if (!geo_Coincide(y, t)) t = y, cut = false, shortened = true;
    }
    if (cut) {
      trc_EmitPlain(0, 1, t, TRC_ERR_CUTS_NEXT, 1);
      return TRC_ERR_CUTS_NEXT;
    }
    // The finish flag goes on the last point or on a shortened one.
    trc_EmitPlain(0, 1, t, 0, shortened || i + 1 == count ? 1 : 0);
    if (shortened) return 0;
  }
  return 0;
}

// The arc round an outer corner, about the contour point shifted by the nose.
void trc_EmitCornerArc(Vec2 s2, u16 error) {
  const TrcKernelState& k = g_trcKernel;
  // Code 42 goes round the corner with motion 3, code 41 with motion 2.
  u8 motion = k.e0->compCode == 42 ? 3 : 2;
  Vec2 centre = trc_Point(k.e0->endPoint) + trc_Nose();
  trc_EmitElement(0, motion, s2, centre, k.toolRadius, {}, 0.0, {}, {}, error, 1);
}
