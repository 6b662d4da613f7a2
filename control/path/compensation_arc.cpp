#include <cmath>

#include "control/path/compensation_stage.h"

// An arc keeps its centre (shifted by the nose offset) and runs on the
// offset radius; where it ends depends on the next element as for a line.
// Arcs are compensated whether or not the start-up has been made.

namespace {

TrcKernelState& K() { return g_trcKernel; }

Vec2 CentreOfToolPath() { return trc_Point(K().e0->centre) + trc_Nose(); }

// The compensated arc from the tool point to s.
void EmitArc(Vec2 s, Vec2 na, u16 error, u8 finish) {
  TrcKernelState& k = K();
  const KernelElement* e0 = k.e0;
  Vec2 c = CentreOfToolPath();
  f64 rho = geo_Length(s - c);
  Vec2 a;
  f64 factor = 0.0;
  trc_ContourReference(e0->motion, s, c, rho, e0->arcValue, na, a, factor);
  trc_EmitElement(1, e0->motion, s, c, rho, a, factor, trc_Point(k.toolPoint), s, error, finish);
}

// The checks of an arc ending at s against E2; the error or 0.
u16 AfterNextChecks(Vec2 s, bool band) {
  TrcKernelState& k = K();
  bool closed = k.e1FullCircle || k.e0e1Circle || k.e1e2Circle;
  if (!closed && k.e2->compCode != 40 && trc_CutsAfterNext(s)) return TRC_ERR_CUTS_NEXT;
  if (!band || closed || k.e0FullCircle || (k.e2->compCode == 40 && !k.opt20)) return 0;
  return trc_CrossesAfterNext(k.e0->motion, trc_Point(k.toolPoint), s, CentreOfToolPath(), 0) ? TRC_ERR_CROSSES : 0;
}

// Two intersections of circles: the one chosen towards p; false when the
// circles do not meet.
bool MeetCircles(Vec2 c1, f64 r1, Vec2 c2, f64 r2, Vec2 p, Vec2& x) {
  i32 count = 0;
  Vec2 x1, x2;
  geo_IntersectCircles(c1, r1, c2, r2, count, x1, x2);
  if (count == 0) return false;
  x = count == 1 ? x1 : trc_ChooseCircleIntersection(p, c1, r1, c2, r2, x1, x2);
  return true;
}

// The intersection of E0's offset circle with E1's offset (nose centre);
// false when they do not meet. When it lies beyond E1's offset, the tool
// stops where it touches E1's end point and E1 is consumed.
bool InnerPoint(const TrcCorner& c, Vec2& x) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1;
  f64 r = k.toolRadius;
  Vec2 end0 = trc_Point(e0->endPoint), end1 = trc_Point(e1->endPoint);
  Vec2 centre0 = trc_Point(e0->centre), centre1 = trc_Point(e1->centre);
  Vec2 q0 = end0 + c.na * r, q1 = end0 + c.nb * r;
  f64 rho0 = geo_Length(q0 - centre0);
  bool onOffset;
  if (trc_IsArc(e1->motion)) {
    if (!MeetCircles(centre0, rho0, centre1, geo_Length(q1 - centre1), end0, x)) return false;
    Vec2 n1e = geo_SideNormal(e0->compCode, geo_ArcTangentAt(e1->motion, centre1, end1));
    onOffset = geo_IsPointOnArc(q1, end1 + n1e * r, centre1, e1->motion, x);
  } else {
    i32 count = 0;
    Vec2 x1, x2;
    geo_IntersectLineCircle(q1, c.u1, centre0, rho0, count, x1, x2);
    if (count == 0) return false;
    x = count == 1 ? x1 : trc_OrderAlongDirection(Vec2{} - c.u1, e0->motion, x1, x2);
    onOffset = geo_IsPointOnSegment(q1, end1 + c.nb * r, x);
  }
  if (onOffset) return true;
  k.record->startCorner = 1;
  return MeetCircles(centre0, rho0, end1, r, x, x);
}

void OuterCorner(const TrcCorner& c, u8 sc, u8 shortNext) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e2 = k.e2;
  Vec2 t = trc_Point(k.toolPoint);
  if (sc) {
    if (!k.opt02) return trc_EmitPlain(1, e0->motion, t, TRC_ERR_TOO_SHORT, 1);
    trc_EmitPlain(2, e0->motion, t, 0, 0);
    return trc_EmitOuterCorner(c, t, sc, shortNext);
  }
  Vec2 s = trc_Point(e0->endPoint) + c.na * k.toolRadius + trc_Nose();
  bool cutShort = false;
  if (e2->compCode != 40 && trc_CutsAfterNext(s)) {
    Vec2 x = shortNext ? trc_CutAfterNext(e0->motion, t, s, trc_Point(e0->endPoint), CentreOfToolPath(),
                                          trc_Point(e0->centre), e0->arcValue)
                       : s;
    if (geo_Coincide(x, s)) return EmitArc(s, c.na, TRC_ERR_CUTS_NEXT, 1);
    s = x, cutShort = true;
  }
  if (e2->compCode != 40 && trc_CrossesAfterNext(e0->motion, t, s, CentreOfToolPath(), 0))
    return EmitArc(s, c.na, TRC_ERR_CROSSES, 1);
  EmitArc(s, c.na, 0, cutShort);
  if (!cutShort) trc_EmitOuterCorner(c, s, sc, shortNext);
}

void InnerCorner(const TrcCorner& c, u8 sc) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1;
  Vec2 end0 = trc_Point(e0->endPoint), n = trc_Nose(), t = trc_Point(k.toolPoint);
  f64 r = k.toolRadius;
  if (sc) {
    if (!k.opt02) return trc_EmitPlain(1, e0->motion, t, TRC_ERR_TOO_SHORT, 1);
    return trc_EmitPlain(2, e0->motion, t, 0, 1);
  }
  if (e1->compCode == 40) {
    Vec2 s = end0 + c.na * r + n;
    bool between = k.opt20 && trc_PointBetweenCornerAndTool(trc_Point(e1->endPoint), e1->compCode, s, e0->motion,
                                                            trc_Point(k.contourPoint), end0, trc_Point(e0->centre));
    return EmitArc(s, c.na, between ? TRC_ERR_END_SIDE : 0, 1);
  }
  Vec2 s;
  bool straightOn = std::fabs(c.value - 180.0) < 0.5;
  if (straightOn) {
    s = end0 + c.nb * r + n;
  } else {
    Vec2 x;
    if (!InnerPoint(c, x)) return EmitArc(end0 + c.na * r + n, c.na, TRC_ERR_CUTS_NEXT, 1);
    s = x + n;
  }
  // Straight on from the start-up with the tool inside: no band check.
  bool band = !straightOn || !k.afterStart || !trc_InnerSide() || k.opt08;
  EmitArc(s, c.na, AfterNextChecks(s, band), 1);
}

}  // namespace

void trc_CompensateArc() {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1;
  Vec2 end0 = trc_Point(e0->endPoint), centre0 = trc_Point(e0->centre);
  if (e1->status != 1) {
    return trc_EmitElement(1, e0->motion, end0, centre0, e0->arcValue, {}, 0.0, {}, {},
                           trc_FollowingError(e1->status), 1);
  }
  f64 r = k.toolRadius;
  if (e0->arcValue < r && trc_InnerSide()) {
    if (r - e0->arcValue >= kTrcSmallArc)
      return trc_EmitElement(1, e0->motion, end0, centre0, e0->arcValue, {}, 0.0, {}, {}, TRC_ERR_ARC_RADIUS, 1);
    trc_RaiseArc(*e0);
  }
  u8 sc = k.record->startCorner;
  k.record->startCorner = 0;
  u8 shortNext = trc_IsElementShort();
  if (e1->compCode == 40 && k.opt10 &&
      trc_ToolCircleCutsElement(trc_Point(e1->endPoint), e0->motion, trc_Point(k.contourPoint), end0, centre0,
                                e0->arcValue, 1))
    return trc_EmitPlain(1, e0->motion, end0, TRC_ERR_END_SIDE, 1);
  TrcCorner c = trc_CornerAt();
  if (c.value > 180.0) return OuterCorner(c, sc, shortNext);
  InnerCorner(c, sc);
}
