#include <algorithm>
#include <cmath>
#include <numbers>

#include "control/path/compensation_stage.h"

// Corner values: up to 180 the offset paths intersect (inner corner), 180 is
// straight on, above 180 the tool has to go round the contour point.

u8 trc_IsElementShort() {
  const TrcKernelState& k = g_trcKernel;
  Vec2 a = trc_Point(k.e0->endPoint), b = trc_Point(k.e1->endPoint);
  f64 length = trc_IsArc(k.e1->motion) ? geo_ArcLengthFromChord(a, b, k.e1->arcValue) : geo_Length(b - a);
  return length <= k.toolRadius;
}

f64 trc_CornerAngle(Vec2 a, Vec2 b, u8 reversal) {
  const TrcKernelState& k = g_trcKernel;
  f64 r = k.toolRadius;
  f64 e1 = (std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) * r;
  f64 e2 = (std::fabs(a.x + b.x) + std::fabs(a.y + b.y)) * r;
  f64 t = k.channel->md.trcCornerTolerance();
  if (t > e1) return 180.0;
  if (t > e2) return reversal ? 360.0 : 0.0;
  f64 value = std::acos(std::clamp(geo_Dot(a, b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
  if (geo_Dot(a, geo_SideNormal(k.e0->compCode, b)) > 0) value += 180.0;
  return value;
}

void trc_ContourReference(u8 motion, Vec2 p, Vec2 c, f64 a, f64 b, Vec2 n, Vec2& offset, f64& factor) {
  const TrcKernelState& k = g_trcKernel;
  f64 r = k.toolRadius;
  Vec2 nose = trc_Nose();
  if (!trc_IsArc(motion)) {
    offset = Vec2{} - nose - n * r;
    factor = 0.0;
    return;
  }
  offset = Vec2{} - nose;
  f64 d = geo_Length(c - p);
  bool outside = b < a;
  if (d < g_coincidenceTolerance) factor = outside ? -r : r;
  else factor = outside ? (d - r) / d : (d + r) / d;
}

// The arc round an outer corner, about the contour point shifted by the nose.
void trc_EmitCornerArc(Vec2 s2, u16 error) {
  const TrcKernelState& k = g_trcKernel;
  u8 motion = k.e0->compCode == 42 ? 3 : 2;
  Vec2 centre = trc_Point(k.e0->endPoint) + trc_Nose();
  trc_EmitElement(0, motion, s2, centre, k.toolRadius, {}, 0.0, {}, {}, error, 1);
}
