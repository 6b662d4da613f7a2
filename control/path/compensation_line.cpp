#include <cmath>

#include "control/path/compensation_stage.h"

// A straight element while compensation runs: it ends on its own offset at an
// outer corner (a corner element follows), at the intersection of the two
// offset paths at an inner corner, on the next element's offset when the
// path goes straight on.

namespace {

TrcKernelState& K() { return g_trcKernel; }

void Stop(Vec2 at, u16 error) { trc_EmitPlain(1, K().e0->motion, at, error, 1); }

void EmitProgrammed(Vec2 s, Vec2 na, u8 finish) {
  TrcKernelState& k = K();
  Vec2 a;
  f64 factor = 0.0;
  trc_ContourReference(k.e0->motion, s, {}, 0.0, 0.0, na, a, factor);
  trc_EmitElement(1, k.e0->motion, s, {}, 0.0, a, factor, trc_Point(k.toolPoint), s, 0, finish);
}

// Where the line through p along d meets the circle; false when it misses.
bool MeetsCircle(Vec2 p, Vec2 d, Vec2 c, f64 radius, u8 motion, Vec2& x) {
  i32 count = 0;
  Vec2 x1, x2;
  geo_IntersectLineCircle(p, d, c, radius, count, x1, x2);
  if (count == 0) return false;
  x = count == 1 ? x1 : trc_OrderAlongDirection(d, motion, x1, x2);
  return true;
}

// The intersection of E0's offset with E1's (nose centre); false when E0's
// offset line misses E1's offset circle. When it lies beyond E1's offset,
// E1 is consumed (startCorner).
bool InnerPoint(const TrcCorner& c, Vec2& x) {
  TrcKernelState& k = K();
  const KernelElement* e1 = k.e1;
  f64 r = k.toolRadius;
  Vec2 end0 = trc_Point(k.e0->endPoint), end1 = trc_Point(e1->endPoint), centre1 = trc_Point(e1->centre);
  Vec2 q0 = end0 + c.na * r, q1 = end0 + c.nb * r;
  bool onOffset;
  if (trc_IsArc(e1->motion)) {
    if (!MeetsCircle(q0, c.u0, centre1, geo_Length(q1 - centre1), e1->motion, x)) return false;
    Vec2 n1e = geo_SideNormal(k.e0->compCode, geo_ArcTangentAt(e1->motion, centre1, end1));
    onOffset = geo_IsPointOnArc(q1, end1 + n1e * r, centre1, e1->motion, x);
  } else {
    i32 found = 0;
    geo_IntersectLines(q0, c.u0, q1, c.u1, found, x);
    onOffset = geo_IsPointOnSegment(q1, end1 + c.nb * r, x);
  }
  if (onOffset) return true;
  k.record->startCorner = 1;
  // The tool stops where it touches E1's end point.
  return !k.opt02 || MeetsCircle(q0, c.u0, end1, r, 2, x);
}

void OuterCorner(const TrcCorner& c, u8 sc, u8 shortNext) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint), t = trc_Point(k.toolPoint);
  if (sc) {
    if (!k.opt02) return Stop(t, TRC_ERR_TOO_SHORT);
    trc_EmitPlain(2, e0->motion, t, 0, 0);
    return trc_EmitOuterCorner(c, t, sc, shortNext);
  }
  Vec2 s = end0 + c.na * k.toolRadius + trc_Nose();
  Vec2 w = geo_MakeUnitVector(t, s);
  if (std::fabs(c.u0.x + w.x) < GEO_DIRECTION_TOLERANCE && std::fabs(c.u0.y + w.y) < GEO_DIRECTION_TOLERANCE)
    return Stop(s, TRC_ERR_REVERSED);
  bool cutShort = false;
  if (e2->compCode != 40 && trc_CutsAfterNext(s)) {
    Vec2 x = shortNext ? trc_CutAfterNext(e0->motion, t, s, {}, {}, {}, 0.0) : s;
    if (geo_Coincide(x, s)) return Stop(s, TRC_ERR_CUTS_NEXT);
    s = x, cutShort = true;
  }
  if (e2->compCode != 40 && trc_CrossesAfterNext(e0->motion, t, s, {}, 0)) return Stop(s, TRC_ERR_CROSSES);
  EmitProgrammed(s, c.na, cutShort);
  if (!cutShort) trc_EmitOuterCorner(c, s, sc, shortNext);
}

void InnerCorner(const TrcCorner& c, u8 sc) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint), n = trc_Nose(), t = trc_Point(k.toolPoint);
  f64 r = k.toolRadius;
  if (sc) {
    if (!k.opt02) return Stop(t, TRC_ERR_TOO_SHORT);
    return trc_EmitPlain(2, e0->motion, t, 0, 1);
  }
  if (e1->compCode == 40) {
    Vec2 s = end0 + c.na * r + n;
    if (k.opt20 && trc_PointBetweenCornerAndTool(trc_Point(e1->endPoint), e1->compCode, s, e0->motion,
                                                 trc_Point(k.contourPoint), end0, {}))
      return Stop(s, TRC_ERR_END_SIDE);
    return EmitProgrammed(s, c.na, 1);
  }
  Vec2 s;
  if (std::fabs(c.value - 180.0) < 0.5) {
    s = end0 + c.nb * r + n;
  } else {
    Vec2 x;
    if (!InnerPoint(c, x)) return Stop(end0, TRC_ERR_CUTS_NEXT);
    s = x + n;
  }
  bool open = !k.e1FullCircle && !k.e1e2Circle && e2->compCode != 40;
  if (open && trc_CutsAfterNext(s)) return Stop(s, TRC_ERR_CUTS_NEXT);
  if (open && trc_CrossesAfterNext(e0->motion, t, s, {}, 0)) return Stop(s, TRC_ERR_CROSSES);
  EmitProgrammed(s, c.na, 1);
}

}  // namespace

// After the element (line or arc) that ends at s on its own offset: an arc
// round the contour point, or straight pieces where they are wanted.
void trc_EmitOuterCorner(const TrcCorner& c, Vec2 s, u8 sc, u8 shortNext) {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint), n = trc_Nose();
  f64 r = k.toolRadius;
  Vec2 s2 = end0 + c.nb * r + n;
  if (e1->compCode == 40 && k.opt20 &&
      trc_PointBetweenCornerAndTool(trc_Point(e1->endPoint), e1->compCode, s2, e0->motion, trc_Point(k.contourPoint),
                                    end0, trc_Point(e0->centre)))
    return trc_EmitPlain(1, e0->motion, s2, TRC_ERR_END_SIDE, 1);
  if (k.channel->md.trcMinCornerArc() > geo_ArcLengthFromChord(s, s2, r)) k.opt01 = 1;
  if (k.opt01) {
    Vec2 from = s;
    if (sc) {
      i32 found = 0;
      Vec2 x;
      geo_IntersectLines(s - n, c.u0, end0, c.na, found, x);
      from = x + n;
    }
    trc_EmitStraightCorner(from, c.u0, s2, c.u1, c.value, e2->status);
    return;
  }
  u16 error = 0;
  if (e2->compCode != 40 && trc_CutsAfterNext(s2)) {
    u8 motion = e0->compCode == 42 ? 3 : 2;
    Vec2 x = shortNext ? trc_CutAfterNext(motion, s, s2, end0, end0 + n, end0, 0.0) : s2;
    if (geo_Coincide(x, s2)) error = TRC_ERR_CUTS_NEXT;
    else s2 = x;
  }
  trc_EmitCornerArc(s2, error);
}

void trc_CompensateLine() {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1;
  if (e1->status != 1) {
    return trc_EmitElement(1, e0->motion, trc_Point(e0->endPoint), trc_Point(e0->centre), e0->arcValue, {}, 0.0, {},
                           {}, trc_FollowingError(e1->status), 1);
  }
  u8 sc = k.record->startCorner;
  k.record->startCorner = 0;
  u8 shortNext = trc_IsElementShort();
  if (e1->compCode == 40 && k.opt10 &&
      trc_ToolCircleCutsElement(trc_Point(e1->endPoint), e0->motion, trc_Point(k.contourPoint),
                                trc_Point(e0->endPoint), {}, 0.0, 1))
    return Stop(trc_Point(e0->endPoint), TRC_ERR_END_SIDE);
  TrcCorner c = trc_CornerAt();
  if (c.value > 180.0) return OuterCorner(c, sc, shortNext);
  InnerCorner(c, sc);
}
