/*
 * Emits tool-path elements and holds the geometric tests the compensation routines call.
 * trc_EmitElement converts an element to the integer block fields, offers its nose-centre move to
 * the hold, inserts the block and advances the tool point. The tests work on E0-E2 as Load left
 * them and in nose-centre coordinates, with the circle radius from trc_CheckRadius. They return 1
 * or 0 and keep no state of their own.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "control/path/compensation_stage.h"
#include "control/path/contour_stage.h"

// Every tool-path element leaves the kernel through trc_EmitElement. The
// checks before it only answer yes or no; the kernel turns a yes into the
// block error of the element.

namespace {

TrcKernelState& K() { return g_trcKernel; }

// Integers only through a checked conversion: a value outside the internal
// range stops the compensation instead of wrapping.
bool ToI32(f64 v, i32& out) {
  // Accepts the open interval from one below INT32_MIN to one above INT32_MAX, which the cast
  // truncates into range. Example: 2147483647.9 gives 2147483647, while 2147483648.0 and NaN fail.
  if (!(v > std::numeric_limits<i32>::min() - 1.0 && v < std::numeric_limits<i32>::max() + 1.0)) return false;
  out = static_cast<i32>(v);
  return true;
}

// Stops at the first coordinate that fails.
bool ToI32(Vec2 v, i32* out) { return ToI32(v.x, out[0]) && ToI32(v.y, out[1]); }

bool Near(f64 v) { return std::fabs(v) < GEO_DIRECTION_TOLERANCE; }

// Swaps motion 2 with 3 and 12 with 13; trc_MoveCrossesElementBand uses it with the end points
// exchanged to run a move backwards.
u8 Reversed(u8 motion) {
  switch (motion) {
    case 2: return 3;
    case 3: return 2;
    case 12: return 13;
    case 13: return 12;
    default: return motion;
  }
}

using Piece = TrcPiece;

bool Inside(const Piece& p, Vec2 x) {
  return p.arc ? geo_IsPointInsideArc(p.a, p.b, p.c, p.motion, x) : geo_IsPointInsideSegment(p.a, p.b, x);
}

}  // namespace

// Intersects the carriers of the two pieces (full lines and circles) and keeps a point only when
// Inside holds for both pieces. Two lines write only x[0].
bool trc_PiecesCross(const Piece& m, const Piece& e) {
  i32 count = 0;
  Vec2 x[2];
  if (!m.arc && !e.arc) {
    geo_IntersectLines(m.a, geo_MakeUnitVector(m.a, m.b), e.a, geo_MakeUnitVector(e.a, e.b), count, x[0]);
  } else if (!m.arc) {
    geo_IntersectLineCircle(m.a, geo_MakeUnitVector(m.a, m.b), e.c, e.r, count, x[0], x[1]);
  } else if (!e.arc) {
    geo_IntersectLineCircle(e.a, geo_MakeUnitVector(e.a, e.b), m.c, m.r, count, x[0], x[1]);
  } else {
    geo_IntersectCircles(m.c, m.r, e.c, e.r, count, x[0], x[1]);
  }
  // count is capped at the two slots of x.
  for (i32 i = 0; i < count && i < 2; ++i)
    if (Inside(m, x[i]) && Inside(e, x[i])) return true;
  return false;
}

namespace {

// Points of an element that lie on it, both of the two intersections.
bool BothOn(u8 motion, Vec2 s, Vec2 e, Vec2 c, Vec2 x1, Vec2 x2) {
  auto on = [&](Vec2 x) {
    return trc_IsArc(motion) ? geo_IsPointOnArc(s, e, c, motion, x) : geo_IsPointOnSegment(s, e, x);
  };
  return on(x1) && on(x2);
}

// The full-circle checks: the neighbour point at distance d from E1's centre
// lies on the side the tool is not allowed to be.
bool WrongSide(f64 d) {
  const KernelElement* e1 = K().e1;
  u8 m = e1->motion, code = e1->compCode;
  bool inner = ((m == 2 || m == 12) && code == 42) || ((m == 3 || m == 13) && code == 41);
  // Example: with arc value 1000 and margin 20, a point at 1021 is wrong for an inner E1 and one
  // at 979 is wrong otherwise. Points within the margin of the circle pass.
  f64 margin = 200.0 * g_coincidenceTolerance;
  return inner ? d - margin > e1->arcValue : d + margin < e1->arcValue;
}

// The move from the tool point to end as the nose centre runs it; an arc
// written as a line (zero move, no radius) counts as one.
TrcPiece NosePath(u8 kind, u8 motion, Vec2 end, Vec2 centre, f64 arcValue) {
  // Built before trc_EmitElement advances the tool point, so from is the move's start. Subtracting
  // the nose offset gives the path the hold compares with the contour.
  Vec2 n = trc_Nose(), from = trc_Point(K().toolPoint) - n;
  bool arc = trc_IsArc(motion) && kind != 2 && arcValue != 0.0;
  Vec2 c = centre - n;
  // An arc's radius is measured from its start to the shifted centre.
  return {arc, motion, from, end - n, c, arc ? geo_Length(from - c) : 0.0};
}

bool AllValid() {
  const TrcKernelState& k = K();
  return k.e0->status == 1 && k.e1->status == 1 && k.e2->status == 1;
}
// The gates of UsualChecks, split in two. The point before a circle needs compensation active or
// option 0x08. The point after needs E2 without code 40, or option 0x20.
bool CheckBefore() { return K().active || K().opt08; }
bool CheckAfter() { return K().e2->compCode != 40 || K().opt20; }
f64 FromE1Centre(Vec2 p) { return geo_Length(p - trc_Point(K().e1->centre)); }

}  // namespace

void trc_EmitElement(u8 kind, u8 motion, Vec2 end, Vec2 centre, f64 arcValue, Vec2 refA, f64 refFactor, Vec2 refB,
                     Vec2 refC, u16 error, u8 finish) {
  TrcKernelState& k = K();
  CompensationRecord& r = *k.record;
  i32 e[2] = {}, c[2] = {}, a[2] = {}, b[2] = {}, cc[2] = {}, radius = 0;
  bool fits = ToI32(end, e) && ToI32(centre, c) && ToI32(refA, a) && ToI32(refB, b) && ToI32(refC, cc) &&
              ToI32(arcValue, radius);
  // A range failure becomes CERR_RANGE only when no error was passed in. After the first failing
  // value, the remaining integer fields stay zero.
  if (!fits && error == 0) error = CERR_RANGE;
  u8 factor[8];
  // The reference factor goes into the block as its eight raw bytes.
  std::memcpy(factor, &refFactor, 8);
  // Only an element without error is offered to the hold as a move. trc_ClearMove after the insert
  // drops it, so it cannot attach to a list held later.
  if (error == 0) trc_NoteMove(NosePath(kind, motion, end, centre, arcValue), k.toolRadius);
  trc_InsertElementBlock(kind, motion, e, c, radius, a, factor, b, cc, error, finish);
  trc_ClearMove();
  // Both tool points advance even on error, so the next element starts from end.
  r.toolPoint[0] = e[0], r.toolPoint[1] = e[1];
  k.toolPoint[0] = end.x, k.toolPoint[1] = end.y;
}

void trc_EmitPlain(u8 kind, u8 motion, Vec2 end, u16 error, u8 finish) {
  trc_EmitElement(kind, motion, end, {}, 0.0, {}, 0.0, {}, {}, error, finish);
}

u8 trc_ToolCircleCutsElement(Vec2 q, u8 motion, Vec2 s, Vec2 e, Vec2 c, f64 radius, i32 enable, bool endTouches) {
  if (enable != 1) return 0;
  // The circle is centred on the nose centre. Its radius is the check radius, which is below the
  // tool radius by any raise made this call.
  Vec2 n = q - trc_Nose();
  f64 r = trc_CheckRadius();
  i32 count = 0;
  Vec2 x[2];
  if (trc_IsArc(motion)) geo_IntersectCircles(c, radius, n, r, count, x[0], x[1]);
  else geo_IntersectLineCircle(s, geo_MakeUnitVector(s, e), n, r, count, x[0], x[1]);
  // Fewer than two intersections means no cut. A point at the element's start never counts, and
  // one at its end counts only when endTouches is false.
  if (count < 2) return 0;
  for (Vec2 p : x) {
    bool on = trc_IsArc(motion) ? geo_IsPointOnArc(s, e, c, motion, p) : geo_IsPointOnSegment(s, e, p);
    if (on && !geo_Coincide(p, s) && !(endTouches && geo_Coincide(p, e))) return 1;
  }
  return 0;
}

u8 trc_MoveCrossesElementBand(u8 motion, Vec2 p1, Vec2 p2, Vec2 c1, u8 motion2, Vec2 q1, Vec2 q2, Vec2 c2,
                              f64 r2, i32 status, i32 startUp) {
  if (status != 1) return 0;
  const TrcKernelState& k = K();
  u8 code = k.e0->compCode;
  f64 R = trc_CheckRadius();
  Vec2 n = trc_Nose();
  bool arcMove = trc_IsArc(motion), arcElement = trc_IsArc(motion2);
  // The move is shifted to nose-centre coordinates while the element stays on the contour. Both
  // use normals toward the side E0's code selects.
  p1 = p1 - n, p2 = p2 - n;
  Vec2 ns, ne;
  if (arcMove) {
    c1 = c1 - n;
    ns = geo_SideNormal(code, geo_ArcTangentAt(motion, c1, p1));
    ne = geo_SideNormal(code, geo_ArcTangentAt(motion, c1, p2));
  } else {
    ns = ne = geo_SideNormal(code, geo_MakeUnitVector(p1, p2));
  }
  Vec2 m1, m2;
  if (arcElement) {
    m1 = geo_SideNormal(code, geo_ArcTangentAt(motion2, c2, q1));
    m2 = geo_SideNormal(code, geo_ArcTangentAt(motion2, c2, q2));
  } else {
    m1 = m2 = geo_SideNormal(code, geo_MakeUnitVector(q1, q2));
  }
  f64 r1 = geo_Length(c1 - p1);
  // First, the tool circle at E2's start (q1 + n less the nose offset) is tested against the move
  // run backwards from p2 to p1.
  if (trc_ToolCircleCutsElement(q1 + n, Reversed(motion), p2, p1, c1, r1, 1)) return 1;
  // The move is swept as its centre path plus edges R to either side; the element as its contour,
  // its offset at R and a band at 2R. Shifted arcs take their radius from the centre to their new
  // start.
  Piece centre{arcMove, motion, p1, p2, c1, r1};
  Piece far{arcMove, motion, p1 + ns * R, p2 + ne * R, c1, 0.0};
  Piece nearEdge{arcMove, motion, p1 - ns * R, p2 - ne * R, c1, 0.0};
  far.r = geo_Length(c1 - far.a), nearEdge.r = geo_Length(c1 - nearEdge.a);
  Piece offset{arcElement, motion2, q1 + m1 * R, q2 + m2 * R, c2, 0.0};
  Piece outer{arcElement, motion2, q1 + m1 * (2 * R), q2 + m2 * (2 * R), c2, 0.0};
  Piece contour{arcElement, motion2, q1, q2, c2, r2};
  offset.r = geo_Length(c2 - offset.a), outer.r = geo_Length(c2 - outer.a);
  if (trc_PiecesCross(centre, offset)) return 1;
  // Two straight pieces need only the centre-path test. The near-edge test is skipped for a
  // straight move when startUp is set.
  if (!arcMove && !arcElement) return 0;
  if ((arcMove || !startUp) && trc_PiecesCross(nearEdge, outer)) return 1;
  return trc_PiecesCross(far, contour) ? 1 : 0;
}

u8 trc_PointBetweenCornerAndTool(Vec2 p, u8 code, Vec2 t, u8 motion, Vec2 s, Vec2 e, Vec2 c) {
  // The corner k is the element's end for code 40 and its start otherwise; d is the element's
  // direction there.
  Vec2 k = code == 40 ? e : s;
  Vec2 d = trc_IsArc(motion) ? geo_ArcTangentAt(motion, c, k) : geo_MakeUnitVector(s, e);
  Vec2 nose = t - trc_Nose();
  Vec2 w = geo_MakeUnitVector(k, nose);
  i32 found = 0;
  Vec2 x;
  // x is where the line from p along d meets the line from k to t's nose centre. The result is 1
  // only when x exists, differs from the nose centre and lies on that segment. It must also lie
  // ahead of p along d for code 40, or behind p otherwise.
  geo_IntersectLines(p, d, k, w, found, x);
  if (!found || geo_Coincide(x, nose) || !geo_IsPointOnSegment(k, nose, x)) return 0;
  Vec2 v = code == 40 ? geo_MakeUnitVector(p, x) : geo_MakeUnitVector(x, p);
  return Near(v.x - d.x) && Near(v.y - d.y) ? 1 : 0;
}

u8 trc_ElementsIntersectTwice(u8 motionA, Vec2 startA, Vec2 endA, Vec2 centreA, f64 arcA, i32 statusA, u8 motionB,
                              Vec2 startB, Vec2 endB, Vec2 centreB, f64 arcB, i32 statusB) {
  if (statusA != 1 || statusB != 1) return 0;
  bool arcA_ = trc_IsArc(motionA), arcB_ = trc_IsArc(motionB);
  // Two lines never meet twice. Otherwise the carriers are intersected, and fewer than two points
  // end the test.
  if (!arcA_ && !arcB_) return 0;
  i32 count = 0;
  Vec2 x1, x2;
  if (!arcA_) geo_IntersectLineCircle(startA, geo_MakeUnitVector(startA, endA), centreB, arcB, count, x1, x2);
  else if (!arcB_) geo_IntersectLineCircle(startB, geo_MakeUnitVector(startB, endB), centreA, arcA, count, x1, x2);
  else geo_IntersectCircles(centreA, arcA, centreB, arcB, count, x1, x2);
  if (count < 2) return 0;
  // Two elements that close a contour between them meet at its two vertices.
  bool closed = geo_Coincide(startA, endB) && geo_Coincide(endA, startB);
  auto vertex = [&](Vec2 x) { return geo_Coincide(x, startA) || geo_Coincide(x, endA); };
  if (closed && vertex(x1) && vertex(x2)) return 0;
  // Each of the two points must lie on both pieces.
  return BothOn(motionA, startA, endA, centreA, x1, x2) && BothOn(motionB, startB, endB, centreB, x1, x2);
}

u8 trc_CheckFullCircleNeighbours() {
  // E1 is the full circle. The point before it (E0's start, the contour point) and the point after
  // it (E2's end) are measured from E1's centre; all three slots must be valid.
  if (!AllValid()) return 0;
  const TrcKernelState& k = K();
  if (CheckBefore() && WrongSide(FromE1Centre(trc_Point(k.contourPoint)))) return 1;
  return CheckAfter() && WrongSide(FromE1Centre(trc_Point(k.e2->endPoint))) ? 1 : 0;
}

u8 trc_CheckTwoArcCircleNeighbours() {
  if (!AllValid()) return 0;
  const TrcKernelState& k = K();
  // When E1 and E2 form the circle, only the point before it is tested. When E0 and E1 form it,
  // only E2's end, the point after, is tested.
  if (k.e1e2Circle) return CheckBefore() && WrongSide(FromE1Centre(trc_Point(k.contourPoint))) ? 1 : 0;
  return CheckAfter() && WrongSide(FromE1Centre(trc_Point(k.e2->endPoint))) ? 1 : 0;
}
