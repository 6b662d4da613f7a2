#include <cmath>

#include "control/path/compensation_stage.h"

// A straight element while compensation runs: it ends on its own offset at an
// outer corner (a corner element follows), at the intersection of the two
// offset paths at an inner corner, on the next element's offset when the
// path goes straight on.

namespace {

TrcKernelState& K() { return g_trcKernel; }

u16 FollowingError(u16 status) {
  return status == TRC_ERR_NO_ELEMENT ? status : static_cast<u16>(status | TRC_ERR_FOLLOWING);
}

bool CutsE2(Vec2 p) {
  const KernelElement* e1 = K().e1;
  const KernelElement* e2 = K().e2;
  return trc_ToolCircleCutsElement(p, e2->motion, trc_Point(e1->endPoint), trc_Point(e2->endPoint),
                                   trc_Point(e2->centre), e2->arcValue, e2->status);
}

void EmitProgrammed(Vec2 s, Vec2 na, u8 finish) {
  TrcKernelState& k = K();
  Vec2 a;
  f64 factor = 0.0;
  trc_ContourReference(k.e0->motion, s, {}, 0.0, 0.0, na, a, factor);
  trc_EmitElement(1, k.e0->motion, s, {}, 0.0, a, factor, trc_Point(k.toolPoint), s, 0, finish);
}

void OuterCorner(const TrcCorner& c, u8 sc) {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint), n = trc_Nose(), t = trc_Point(k.toolPoint);
  f64 r = k.toolRadius;
  if (sc) {
    if (!k.opt02) return trc_EmitPlain(1, e0->motion, t, TRC_ERR_TOO_SHORT, 1);
    return trc_FormNotBuilt();
  }
  Vec2 s = end0 + c.na * r + n;
  Vec2 w = geo_MakeUnitVector(t, s);
  if (std::fabs(c.u0.x + w.x) < GEO_DIRECTION_TOLERANCE && std::fabs(c.u0.y + w.y) < GEO_DIRECTION_TOLERANCE)
    return trc_EmitPlain(1, e0->motion, s, TRC_ERR_REVERSED, 1);
  if (e2->compCode != 40 && CutsE2(s)) {
    if (trc_IsElementShort()) return trc_FormNotBuilt();
    return trc_EmitPlain(1, e0->motion, s, TRC_ERR_CUTS_NEXT, 1);
  }
  if (k.e1->compCode == 40 && k.opt20) return trc_FormNotBuilt();
  EmitProgrammed(s, c.na, 0);
  Vec2 s2 = end0 + c.nb * r + n;
  if (k.channel->md.trcMinCornerArc() > geo_ArcLengthFromChord(s, s2, r)) k.opt01 = 1;
  if (k.opt01) return trc_FormNotBuilt();
  bool cuts = e2->compCode != 40 && CutsE2(s2);
  if (cuts && trc_IsElementShort()) return trc_FormNotBuilt();
  trc_EmitCornerArc(s2, cuts ? TRC_ERR_CUTS_NEXT : 0);
}

// The intersection of E0's offset with E1's; false when it lies beyond E1's.
bool InnerPoint(const TrcCorner& c, Vec2& x) {
  TrcKernelState& k = K();
  KernelElement* e1 = k.e1;
  f64 r = k.toolRadius;
  Vec2 end0 = trc_Point(k.e0->endPoint), end1 = trc_Point(e1->endPoint);
  Vec2 q0 = end0 + c.na * r, q1 = end0 + c.nb * r;
  i32 found = 0;
  geo_IntersectLines(q0, c.u0, q1, c.u1, found, x);
  return geo_IsPointOnSegment(q1, end1 + c.nb * r, x);
}

void InnerCorner(const TrcCorner& c, u8 sc) {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint), n = trc_Nose(), t = trc_Point(k.toolPoint);
  f64 r = k.toolRadius;
  if (sc) {
    if (!k.opt02) return trc_EmitPlain(1, e0->motion, t, TRC_ERR_TOO_SHORT, 1);
    Vec2 a;
    f64 factor = 0.0;
    trc_ContourReference(e0->motion, t, {}, 0.0, 0.0, c.na, a, factor);
    return trc_EmitElement(2, e0->motion, t, {}, 0.0, a, factor, t, t, 0, 1);
  }
  if (e1->compCode == 40) {
    if (k.opt20) return trc_FormNotBuilt();
    return EmitProgrammed(end0 + c.na * r + n, c.na, 1);
  }
  Vec2 s;
  if (std::fabs(c.value - 180.0) < 0.5) {
    s = end0 + c.nb * r + n;
  } else {
    if (trc_IsArc(e1->motion) || k.opt02) return trc_FormNotBuilt();
    Vec2 x;
    if (!InnerPoint(c, x)) k.record->startCorner = 1;
    s = x + n;
  }
  if (!k.e1FullCircle && !k.e1e2Circle && e2->compCode != 40 && CutsE2(s))
    return trc_EmitPlain(1, e0->motion, s, TRC_ERR_CUTS_NEXT, 1);
  EmitProgrammed(s, c.na, 1);
}

}  // namespace

void trc_CompensateLine() {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1;
  if (e1->status != 1) {
    return trc_EmitElement(1, e0->motion, trc_Point(e0->endPoint), trc_Point(e0->centre), e0->arcValue, {}, 0.0, {},
                           {}, FollowingError(e1->status), 1);
  }
  u8 sc = k.record->startCorner;
  k.record->startCorner = 0;
  if (e1->compCode == 40 && k.opt10 &&
      trc_ToolCircleCutsElement(trc_Point(e1->endPoint), e0->motion, trc_Point(k.contourPoint),
                                trc_Point(e0->endPoint), {}, 0.0, 1))
    return trc_EmitPlain(1, e0->motion, trc_Point(e0->endPoint), 333, 1);
  TrcCorner c = trc_CornerAt();
  if (c.value > 180.0) return OuterCorner(c, sc);
  InnerCorner(c, sc);
}
