// The constructions behind the contour classes: each turns one incompletely
// given element (and, where it needs it, the start of the next one) into
// explicit lines and arcs, handed in order to path_EmitContourElement. The
// receiver moves the current point to the end of every element it takes, so
// a construction reads the current point again after each emission.
//
// Every division here is guarded: a degenerate input (zero chord, zero
// direction, parallel lines, an element that cannot meet its neighbour) ends
// in the construction's block error, never in a NaN.
#include <cmath>
#include <numbers>

#include "control/path/contour_stage.h"

namespace {

constexpr u8 kRapid = 0, kLine = 1, kClockwise = 2, kCounterClockwise = 3;
constexpr u8 kCompLeft = 41, kCompRight = 42;

Vec2 End(const ContourLineSlot& e) { return {e.endPoint[0], e.endPoint[1]}; }
Vec2 PointA(const ContourLineSlot& e) { return {e.pointA[0], e.pointA[1]}; }
Vec2 PointB(const ContourLineSlot& e) { return {e.pointB[0], e.pointB[1]}; }
f64 Radians(f64 degrees) { return degrees * std::numbers::pi / 180.0; }
bool Has(const ContourLineSlot& e, u16 bits) { return (e.dataBits & bits) != 0; }
char KnownAxis(const ContourLineSlot& e) { return Has(e, cbits::END_1) ? 'X' : 'Y'; }

void Line(Vec2 p, u8 w, u8 a) { path_EmitContourElement(0, kLine, p, {}, 0.0, w, a); }
void Rapid(Vec2 p, u8 w, u8 a) { path_EmitContourElement(0, kRapid, p, {}, 0.0, w, a); }
void Arc(u8 sense, Vec2 p, Vec2 c, f64 r, u8 w, u8 a) { path_EmitContourElement(0, sense, p, c, r, w, a); }
void Error(u16 n, u8 w = 1, u8 a = 1) { path_EmitContourElement(n, 0, {}, {}, 0.0, w, a); }

struct Resolution {
  f64* current;
  const ContourLineSlot& e1;
  const ContourLineSlot& e2;
  Vec2 S() const { return {current[0], current[1]}; }
};

// Completes the start direction of the following element: the point P2 that
// a corner construction aims at. False after emitting the following element's error.
bool CompleteFollowing(const Resolution& r, Vec2& p2) {
  const ContourLineSlot& e2 = r.e2;
  Vec2 end1 = End(r.e1);
  p2 = End(e2);
  u16 error = 0;
  switch (path_ClassifyContourElement(e2.dataBits, 0, e2.motion, kLine)) {
    case 3:
      if ((e2.dataBits & cbits::ENDS) == cbits::ENDS) error = CERR_ITEM;
      else error = geo_CompleteLinePoint(end1, p2, KnownAxis(e2), Radians(e2.angle1));
      break;
    case 4: error = geo_IntersectLinesByAngle(end1, p2, Radians(e2.angle1), Radians(e2.angle2), p2); break;
    case 5: {
      Vec2 centre;
      if (!geo_TangentArcThroughPoint(end1, End(e2), Radians(e2.angle1), e2.value2, p2, centre))
        error = CERR_LINE_ARC;
      break;
    }
    default: break;
  }
  if (error) Error(static_cast<u16>(error | CERR_FOLLOWING));
  return error == 0;
}

void Chamfer(Vec2 p0, Vec2 c, Vec2 p2, f64 length, u8 w, u8 a) {
  if (length == 0.0) return Line(c, w, a);  // 1.
  Vec2 d1 = p0 - c, d2 = p2 - c;  // 2.
  f64 l1 = geo_Length(d1), l2 = geo_Length(d2);
  if (length < 0.0 || l1 < length || l2 < length) return Error(CERR_CHAMFER, w, a);
  Line(c + d1 / l1 * length, w, 0);  // 3.
  Line(c + d2 / l2 * length, 0, a);
}

// The arc of radius R tangent to both lines of the corner C: the lines
// shifted by R towards each other meet at its centre; their parameters t and
// s along d1 and d2 must stay on the lines.
void Rounding(Vec2 p0, Vec2 c, Vec2 p2, f64 radius, u8 w, u8 a) {
  if (radius == 0.0) return Line(c, w, a);  // 1.
  Vec2 d1 = p0 - c, d2 = p2 - c;  // 2.
  Vec2 nA, nB;
  u8 sense = geo_NormalTowards(d1, d2, nA);
  if (sense == 0 || geo_NormalTowards(d2, d1, nB) == 0) return Error(CERR_ROUNDING, w, a);
  f64 det = d1.y * d2.x - d1.x * d2.y;  // 3.
  if (det == 0.0) return Error(CERR_ROUNDING, w, a);
  Vec2 oA = nA / geo_Length(d1) * radius, oB = nB / geo_Length(d2) * radius;
  Vec2 rhs = oB - oA;
  f64 t = (d2.x * rhs.y - d2.y * rhs.x) / det;
  f64 s = (d1.x * rhs.y - d1.y * rhs.x) / det;
  if (!(t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0)) return Error(CERR_ROUNDING, w, a);
  Line(c + d1 * t, w, 0);  // 4.
  Arc(sense, c + d2 * s, c + oA + d1 * t, radius, 0, a);
}

// A chamfer of a length value, a rounding of a radius value.
void Corner(bool chamfer, Vec2 p0, Vec2 c, Vec2 p2, f64 value, u8 w, u8 a) {
  if (chamfer) Chamfer(p0, c, p2, value, w, a);
  else Rounding(p0, c, p2, value, w, a);
}

// Classes 1 and 2: a straight line ending in a chamfer or a rounding.
void LineWithCorner(const Resolution& r) {
  Vec2 p2;
  if (!CompleteFollowing(r, p2)) return;
  Corner(Has(r.e1, cbits::LEN_1), r.S(), End(r.e1), p2, r.e1.value1, 1, 1);
}

// Class 3: a line by one end coordinate and an angle.
void LineByAngle(const Resolution& r) {
  if ((r.e1.dataBits & cbits::ENDS) == cbits::ENDS) return Error(CERR_ITEM);  // 1.
  Vec2 end1 = End(r.e1);
  if (u16 e = geo_CompleteLinePoint(r.S(), end1, KnownAxis(r.e1), Radians(r.e1.angle1))) return Error(e);  // 2.
  if (!Has(r.e1, cbits::VALUE_1)) return Line(end1, 1, 1);  // 3.
  Vec2 p2;
  if (!CompleteFollowing(r, p2)) return;
  Corner(Has(r.e1, cbits::LEN_1), r.S(), end1, p2, r.e1.value1, 1, 1);
}

// Class 4: a line at angle 1 from S and one at angle 2 into end1.
void TwoLinesByAngles(const Resolution& r) {
  Vec2 end1 = End(r.e1), q;
  if (u16 e = geo_IntersectLinesByAngle(r.S(), end1, Radians(r.e1.angle1), Radians(r.e1.angle2), q))  // 1.
    return Error(e);
  if (Has(r.e1, cbits::VALUE_1)) Corner(Has(r.e1, cbits::LEN_1), r.S(), q, end1, r.e1.value1, 1, 0);  // 2.
  else Line(q, 1, 0);
  if (!Has(r.e1, cbits::VALUE_2)) return Line(end1, 0, 1);  // 3.
  Vec2 p2;
  if (!CompleteFollowing(r, p2)) return;
  Corner(Has(r.e1, cbits::LEN_2), r.S(), end1, p2, r.e1.value2, 0, 1);
}

// Class 5: a line at angle 1, then a tangent arc of radius value 2 into end1.
void LineThenArc(const Resolution& r) {
  Vec2 t, c;
  if (!geo_TangentArcThroughPoint(r.S(), End(r.e1), Radians(r.e1.angle1), r.e1.value2, t, c))
    return Error(CERR_LINE_ARC);
  Line(t, 1, 0);
  Arc(r.e1.motion, End(r.e1), c, r.e1.value2, 0, 1);
}

// Class 6: an arc of radius value 1, then a tangent line at angle 2 into end1.
void ArcThenLine(const Resolution& r) {
  Vec2 t, c;
  if (!geo_TangentArcThroughPoint(End(r.e1), r.S(), Radians(r.e1.angle2), r.e1.value1, t, c))
    return Error(CERR_ARC_LINE);
  Arc(r.e1.motion, t, c, r.e1.value1, 1, 0);
  Line(End(r.e1), 0, 1);
}

// Class 7: two arcs about A and B, meeting on the line of their centres.
void TwoArcs(const Resolution& r) {
  Vec2 a = PointA(r.e1), b = PointB(r.e1), end1 = End(r.e1);
  f64 ab = geo_Length(b - a);
  if (ab == 0.0) return Error(CERR_TWO_ARCS);
  f64 r1 = geo_Length(r.S() - a);
  Vec2 t = a + (b - a) / ab * r1;
  f64 r2 = geo_Length(end1 - b);
  if (std::fabs(geo_Length(t - b) - r2) > geo_ArcTolerance()) return Error(CERR_TWO_ARCS);
  Arc(r.e1.motion, t, a, r1, 1, 0);
  Arc(r.e1.motion == kClockwise ? kCounterClockwise : kClockwise, end1, b, r2, 0, 1);
}

// Step 3 of class 8: the centre rebuilt from the one coordinate that the
// chord's direction makes the better conditioned.
u16 CentreFromOneCoordinate(const ContourLineSlot& e, Vec2 s, Vec2 d, Vec2& c) {
  f64 first = std::fabs(d.x), second = std::fabs(d.y);
  bool useFirst = second > first || (second == first && Has(e, cbits::A_1));
  if (!Has(e, useFirst ? cbits::A_1 : cbits::A_2)) return GEO_ERR_NO_CENTRE;
  Vec2 programmed = c;
  if (u16 err = geo_ArcCentreFromOneCoordinate(s, d, useFirst ? 'X' : 'Y', c)) return err;
  bool both = (e.dataBits & cbits::CENTRE_A) == cbits::CENTRE_A;
  if (both && geo_Length(c - programmed) > geo_ArcTolerance()) return GEO_ERR_NO_CENTRE;
  return 0;
}

// Class 8: an arc by its centre items and/or a radius.
void ArcElement(const Resolution& r) {
  const ContourLineSlot& e = r.e1;
  Vec2 s = r.S(), end1 = End(e), c = PointA(e);
  f64 radius = e.value1;
  bool centre = Has(e, cbits::CENTRE_A), byRadius = Has(e, cbits::RAD_1);
  if (centre && byRadius) {  // 1.
    if ((e.dataBits & cbits::ENDS) == cbits::ENDS) return Error(GEO_ERR_NO_END_POINT);
    if ((e.dataBits & cbits::CENTRE_A) != cbits::CENTRE_A) return Error(CERR_ARC_ITEMS);
    if (u16 err = geo_CompleteArcEndPoint(s, end1, KnownAxis(e), c, std::fabs(e.value1), e.motion))
      return Error(err);
  } else if (byRadius) {  // 2.
    if (u16 err = geo_ArcCentreFromRadius(s, end1 - s, e.value1, e.motion, c)) return Error(err);
  } else {  // 3.
    Vec2 d = end1 - s;
    bool rebuild = (g_interpChannel->md.dialectOptions(4) & 0x08) && !(d == Vec2{});
    if (rebuild) {
      if (u16 err = CentreFromOneCoordinate(e, s, d, c)) return Error(err);
    }
    radius = geo_Length(c - s);
  }
  Arc(e.motion, end1, c, radius, 1, 1);  // 4.
}

// The sense and the unit normal on the compensated side of direction t;
// zero when there is none.
u8 SideNormal(Vec2 t, u8 compensation, Vec2& unit) {
  Vec2 n;
  u8 sense = geo_NormalBySideSense(t, compensation, n);
  f64 l = geo_Length(n);
  if (sense == 0 || l == 0.0) return 0;
  unit = n / l;
  return sense;
}

Vec2 TurnedClockwise(Vec2 u) { return {u.y, -u.x}; }
Vec2 TurnedCounterClockwise(Vec2 u) { return {-u.y, u.x}; }

// Class 9: a tangential approach to end1, where the following element starts.
void Approach(const Resolution& r) {
  const ContourState& cs = g_interpChannel->contour;
  const ContourLineSlot& e2 = r.e2;
  Vec2 end1 = End(r.e1), end2 = End(e2), c2 = PointA(e2);
  bool arc = path_IsArcMotion(e2.motion);
  if (arc && Has(e2, cbits::RAD_1)) {  // 1.
    if (e2.dataBits & 0x0C3C) return Error(CERR_NO_FOLLOWER);
    if (u16 err = geo_ArcCentreFromRadius(end1, end2 - end1, e2.value1, e2.motion, c2))
      return Error(static_cast<u16>(err | CERR_FOLLOWING));
  }
  if (cs.compensationCode != kCompLeft && cs.compensationCode != kCompRight) return Error(CERR_APPROACH);  // 2.
  Vec2 t = end2 - end1;  // 3.
  if (arc) geo_ArcTravelDirection(end1, c2, e2.motion, t);
  f64 tl = geo_Length(t);
  if (tl == 0.0) return Error(CERR_CONTRADICTION);
  f64 radius = r.e1.value1, v = cs.toolValue;
  if (r.e1.approachSubtype == 0) {  // 4.
    Rapid(end1 - t / tl * radius, 1, 0);
    return Line(end1, 0, 1);
  }
  Vec2 n;
  u8 sense = SideNormal(t, cs.compensationCode, n);
  if (sense == 0) return Error(CERR_CONTRADICTION);
  if (r.e1.approachSubtype == 1) {  // 5.
    f64 g = radius + v;
    Vec2 u = n * g, m = end1 + u;
    Rapid(m + (sense == kClockwise ? TurnedClockwise(u) : TurnedCounterClockwise(u)), 1, 0);
    return Arc(sense, end1, m, g, 0, 1);
  }
  f64 g = radius + 2.0 * v;  // 6. The semicircle's radius is half its width.
  Vec2 u = n * g;
  Rapid(end1 + u, 1, 0);
  Arc(sense, end1, end1 + u / 2.0, g / 2.0, 0, 1);
}

// Class 10: a tangential departure from the end of the element resolved last.
void Departure(const Resolution& r) {
  const ContourState& cs = g_interpChannel->contour;
  const ContourSlot& prev = cs.slots[0];
  Vec2 p = r.S(), before{cs.previousPoint[0], cs.previousPoint[1]};
  if (cs.compensationCode != kCompLeft && cs.compensationCode != kCompRight) return Error(CERR_DEPARTURE);  // 1.
  // 2. The element written last gives the direction, whatever its class:
  // the arc of a line with a tangent arc, the second of two arcs.
  Vec2 c;
  u8 motion = 0;
  bool arc = prev.status == 1 && path_LastWrittenArc(c, motion);
  Vec2 t = p - before;  // 3.
  if (arc) geo_ArcTravelDirection(p, c, motion, t);
  f64 tl = geo_Length(t);
  Vec2 n;
  u8 sense = tl == 0.0 ? 0 : SideNormal(t, cs.compensationCode, n);
  if (sense == 0) return Error(CERR_CONTRADICTION);
  f64 radius = r.e1.value1, v = cs.toolValue;
  if (r.e1.approachSubtype == 0) {  // 4.
    Line(p + t / tl * radius, 1, 0);
  } else if (r.e1.approachSubtype == 1) {  // 5.
    f64 g = radius + v;
    Vec2 u = n * g, m = p + u;
    Vec2 q = m + (sense == kClockwise ? TurnedCounterClockwise(u) : TurnedClockwise(u));
    Arc(sense, q, m, g, 1, 0);
  } else {  // 6.
    f64 g = radius + 2.0 * v;
    Vec2 u = n * g;
    Arc(sense, p + u, p + u / 2.0, g / 2.0, 1, 0);
  }
  Rapid(End(r.e1), 0, 2);  // 7.
}

}  // namespace

void path_ConstructContourElement(u8 elementClass, f64* current, const ContourLineSlot& element,
                                  const ContourLineSlot& next) {
  Resolution r{current, element, next};
  switch (elementClass) {
    case 1:
    case 2: return LineWithCorner(r);
    case 3: return LineByAngle(r);
    case 4: return TwoLinesByAngles(r);
    case 5: return LineThenArc(r);
    case 6: return ArcThenLine(r);
    case 7: return TwoArcs(r);
    case 8: return ArcElement(r);
    case 9: return Approach(r);
    case 10: return Departure(r);
    default: return Error(CERR_CONTRADICTION);
  }
}
