#include <cmath>
#include <cstring>
#include <limits>

#include "control/nc/nc_seams.h"
#include "control/path/compensation_stage.h"
#include "control/path/contour_stage.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"

// The kernel works in f64 on copies of the three look-ahead slots; only the
// compensation record persists between its calls.

TrcKernelState g_trcKernel;

namespace {

constexpr f64 kCentreTolerance = 100.0;

TrcKernelState& K() { return g_trcKernel; }

bool Valid(const KernelElement* e) { return e->status == 1; }

bool SameCentre(const KernelElement* a, const KernelElement* b) {
  return std::fabs(a->centre[0] - b->centre[0]) < kCentreTolerance &&
         std::fabs(a->centre[1] - b->centre[1]) < kCentreTolerance;
}

void LoadElement(KernelElement& k, const LookAheadElement& e) {
  for (u32 i = 0; i < 2; ++i) {
    k.endPoint[i] = e.endPoint[i];
    k.centre[i] = e.centre[i];
  }
  k.arcValue = e.arcValue;
  k.motion = e.motion;
  k.compCode = e.compCode;
  k.status = e.status;
}

void Load() {
  TrcKernelState& k = K();
  ChannelRecord& ch = *g_interpChannel;
  CompensationRecord& r = ch.compensation;
  k.channel = &ch;
  k.record = &r;
  k.e0 = &r.kernelElement[0], k.e1 = &r.kernelElement[1], k.e2 = &r.kernelElement[2];
  for (u32 i = 0; i < 3; ++i) LoadElement(r.kernelElement[i], r.element[i]);
  k.toolRadius = r.element[0].toolRadius;
  k.active = (r.kernelFlags & TRC_ACTIVE) != 0;
  for (u32 i = 0; i < 2; ++i) {
    k.noseOffset[i] = r.noseOffset[i];
    k.toolPoint[i] = r.toolPoint[i];
    k.contourPoint[i] = k.active ? r.contourPoint[i] : r.toolPoint[i];
  }
  u16 o = ch.md.trcOptions();
  k.opt01 = (o & 0x01) || ch.md.trcStraightCornerRadius() > k.toolRadius;
  k.opt02 = (o & 0x02) != 0, k.opt04 = (o & 0x04) != 0, k.opt08 = (o & 0x08) != 0;
  k.opt10 = (o & 0x10) != 0, k.opt20 = (o & 0x20) != 0;
  if (!k.active) r.startCorner = 0;
}

void SetCircleFlags() {
  TrcKernelState& k = K();
  Vec2 p0 = trc_Point(k.contourPoint), end0 = trc_Point(k.e0->endPoint);
  k.e0FullCircle = trc_IsArc(k.e0->motion) && geo_Coincide(end0, p0);
  k.e1FullCircle = Valid(k.e1) && trc_IsArc(k.e1->motion) && geo_Coincide(trc_Point(k.e1->endPoint), end0);
  k.e1e2Circle = Valid(k.e1) && Valid(k.e2) && trc_IsArc(k.e1->motion) && k.e1->motion == k.e2->motion &&
                 SameCentre(k.e1, k.e2) && geo_Coincide(trc_Point(k.e2->endPoint), end0);
  k.e0e1Circle = trc_IsArc(k.e0->motion) && Valid(k.e1) && k.e1->motion == k.e0->motion &&
                 SameCentre(k.e0, k.e1) && geo_Coincide(trc_Point(k.e1->endPoint), p0);
}

f64 Truncated(f64 v) {
  if (!(v > std::numeric_limits<i32>::min() && v < std::numeric_limits<i32>::max())) return 0.0;
  return std::trunc(v);
}

// Integers only through a checked conversion: a value outside the internal
// range stops the compensation instead of wrapping.
bool ToI32(f64 v, i32& out) {
  if (!(v > std::numeric_limits<i32>::min() - 1.0 && v < std::numeric_limits<i32>::max() + 1.0)) return false;
  out = static_cast<i32>(v);
  return true;
}

bool ToI32(Vec2 v, i32* out) { return ToI32(v.x, out[0]) && ToI32(v.y, out[1]); }

}  // namespace

bool trc_IsArc(u8 motion) { return path_IsArcMotion(motion); }
Vec2 trc_Point(const f64* p) { return {p[0], p[1]}; }
Vec2 trc_Nose() { return trc_Point(K().noseOffset); }

void trc_FormNotBuilt() {
  ChannelRecord& ch = *g_interpChannel;
  ch.compensation.state = TRC_STATE_FINISHED;
  ch.stageFlags &= static_cast<u8>(~chbits::STAGE_COMPENSATION);
  alm_RaiseSystemAlarm(TRC_ALARM_NOT_BUILT, g_interpChannelIndex);
}

void trc_EmitElement(u8 kind, u8 motion, Vec2 end, Vec2 centre, f64 arcValue, Vec2 refA, f64 refFactor, Vec2 refB,
                     Vec2 refC, u16 error, u8 finish) {
  TrcKernelState& k = K();
  CompensationRecord& r = *k.record;
  i32 e[2] = {}, c[2] = {}, a[2] = {}, b[2] = {}, cc[2] = {}, radius = 0;
  bool fits = ToI32(end, e) && ToI32(centre, c) && ToI32(refA, a) && ToI32(refB, b) && ToI32(refC, cc) &&
              ToI32(arcValue, radius);
  if (!fits && error == 0) error = CERR_RANGE;
  u8 factor[8];
  std::memcpy(factor, &refFactor, 8);
  trc_InsertElementBlock(kind, motion, e, c, radius, a, factor, b, cc, error, finish);
  r.toolPoint[0] = e[0], r.toolPoint[1] = e[1];
  k.toolPoint[0] = end.x, k.toolPoint[1] = end.y;
}

void trc_EmitPlain(u8 kind, u8 motion, Vec2 end, u16 error, u8 finish) {
  trc_EmitElement(kind, motion, end, {}, 0.0, {}, 0.0, {}, {}, error, finish);
}

u8 trc_ToolCircleCutsElement(Vec2 q, u8 motion, Vec2 s, Vec2 e, Vec2 c, f64 radius, i32 enable) {
  if (enable != 1) return 0;
  Vec2 n = q - trc_Nose();
  f64 r = K().toolRadius;
  i32 count = 0;
  Vec2 x[2];
  if (trc_IsArc(motion)) geo_IntersectCircles(c, radius, n, r, count, x[0], x[1]);
  else geo_IntersectLineCircle(s, geo_MakeUnitVector(s, e), n, r, count, x[0], x[1]);
  if (count < 2) return 0;
  for (Vec2 p : x) {
    bool on = trc_IsArc(motion) ? geo_IsPointOnArc(s, e, c, motion, p) : geo_IsPointOnSegment(s, e, p);
    if (on && !geo_Coincide(p, s)) return 1;
  }
  return 0;
}

TrcCorner trc_CornerAt() {
  TrcKernelState& k = K();
  u8 code = k.e0->compCode;
  Vec2 p0 = trc_Point(k.contourPoint), end0 = trc_Point(k.e0->endPoint), end1 = trc_Point(k.e1->endPoint);
  TrcCorner c{};
  c.u0 = geo_MakeUnitVector(p0, end0);
  bool arc1 = trc_IsArc(k.e1->motion);
  c.u1 = arc1 ? geo_ArcTangentAt(k.e1->motion, trc_Point(k.e1->centre), end0) : geo_MakeUnitVector(end0, end1);
  c.na = geo_SideNormal(code, c.u0);
  c.nb = geo_SideNormal(code, c.u1);
  bool flag = arc1 ? geo_Dot(c.nb, geo_MakeUnitVector(trc_Point(k.e1->centre), end0)) < 0
                   : geo_Dot(c.na, geo_MakeUnitVector(p0, end1)) < 0;
  c.value = trc_CornerAngle(c.na, c.nb, flag);
  return c;
}

void trc_CompensateBlock() {
  TrcKernelState& k = K();
  Load();
  CompensationRecord& r = *k.record;
  KernelElement* e0 = k.e0;
  if (!Valid(e0)) {
    trc_EmitElement(1, e0->motion, trc_Point(e0->endPoint), trc_Point(e0->centre), e0->arcValue, {}, 0.0, {}, {},
                    e0->status, 1);
    return;
  }
  SetCircleFlags();
  if (trc_IsArc(e0->motion) || k.e1FullCircle || k.e1e2Circle || k.e0e1Circle) {
    trc_FormNotBuilt();
  } else if (!k.active) {
    trc_StartCompensation();
    k.afterStart = 1;
  } else {
    if (e0->compCode == 40) trc_EndCompensation();
    else trc_CompensateLine();
    k.afterStart = 0;
  }
  r.contourPoint[0] = static_cast<i32>(Truncated(e0->endPoint[0]));
  r.contourPoint[1] = static_cast<i32>(Truncated(e0->endPoint[1]));
}

void trc_StartCompensation() {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint);
  if (!Valid(e1)) {
    u16 error = e1->status == TRC_ERR_NO_ELEMENT ? e1->status : static_cast<u16>(e1->status | TRC_ERR_FOLLOWING);
    return trc_EmitPlain(1, e0->motion, end0, error, 1);
  }
  k.record->kernelFlags |= TRC_ACTIVE;
  Vec2 t = trc_Point(k.toolPoint), n = trc_Nose();
  Vec2 end1 = trc_Point(e1->endPoint);
  if (k.opt04 && trc_ToolCircleCutsElement(t, e1->motion, end0, end1, trc_Point(e1->centre), e1->arcValue, 1))
    return trc_EmitPlain(1, e0->motion, end0, 332, 1);
  if (k.opt08) return trc_FormNotBuilt();
  TrcCorner c = trc_CornerAt();
  f64 r = k.toolRadius;
  bool outer = c.value > 180.0;
  Vec2 s = end0 + (outer ? c.na : c.nb) * r + n;
  bool checkE2 = e2->compCode != 40 && !k.e1FullCircle && !k.e1e2Circle;
  if (checkE2 && trc_ToolCircleCutsElement(s, e2->motion, end1, trc_Point(e2->endPoint), trc_Point(e2->centre),
                                           e2->arcValue, e2->status))
    return trc_EmitPlain(1, e0->motion, s, TRC_ERR_CUTS_NEXT, 1);
  Vec2 a;
  f64 factor = 0.0;
  trc_ContourReference(e0->motion, s, {}, 0.0, 0.0, c.na, a, factor);
  trc_EmitElement(1, e0->motion, s, {}, 0.0, a, factor, s, s, 0, outer ? 0 : 1);
  if (!outer) return;
  Vec2 s2 = end0 + c.nb * r + n;
  if (k.channel->md.trcMinCornerArc() > geo_ArcLengthFromChord(s, s2, r)) k.opt01 = 1;
  if (k.opt01) return trc_FormNotBuilt();
  bool cuts = checkE2 && trc_ToolCircleCutsElement(s2, e2->motion, end1, trc_Point(e2->endPoint),
                                                   trc_Point(e2->centre), e2->arcValue, e2->status);
  trc_EmitCornerArc(s2, cuts ? TRC_ERR_CUTS_NEXT : 0);
}

void trc_EndCompensation() {
  KernelElement* e0 = K().e0;
  trc_EmitPlain(1, e0->motion, trc_Point(e0->endPoint), 0, 1);
}
