/*
 * Compensates one contour element per call of trc_CompensateBlock. Load first copies the channel
 * record's three look-ahead slots into the kernel slots E0-E2 and reads the machine-data options.
 * The small-arc and circle checks then run on those copies, and one of the start, arc, line or end
 * routines writes the tool path through the emitters. Only the record carries state into the next
 * call: the active flag, contour point, tool point and start corner. The exported helpers answer
 * E2 and corner questions on the loaded slots, so they hold only after Load.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "control/path/compensation_stage.h"
#include "control/path/contour_stage.h"

// The kernel works in f64 on copies of the three look-ahead slots; only the
// compensation record persists between its calls.

TrcKernelState g_trcKernel;

namespace {

// The largest amount by which trc_RaiseArc lifted an inner arc to the tool radius in this call.
// trc_CheckRadius subtracts it, so the tool-circle tests use the radius the raised arc leaves.
// trc_CompensateBlock resets it to 0.0 before the small-arc pass.
f64 g_raised = 0.0;  // how far an inner arc of this call was raised to r

// Two arc centres count as one when each coordinate differs by less than this.
constexpr f64 kCentreTolerance = 100.0;

TrcKernelState& K() { return g_trcKernel; }

// Only status 1 marks a slot that holds an element; any other value is passed on as the block's
// error.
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

// Points E0-E2 at the record's kernel slots and refills them from the look-ahead slots. A change
// made to a slot during a call, such as a raised arc or a cleared status, therefore lasts only
// until the next call. Before compensation is active, the contour point is taken from the tool
// point.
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
  // Option 0x01 is also forced on when the machine-data straight-corner radius exceeds the tool
  // radius. The corner routines read it to choose straight pieces over a corner arc, and may set
  // it again for this call.
  k.opt01 = (o & 0x01) || ch.md.trcStraightCornerRadius() > k.toolRadius;
  k.opt02 = (o & 0x02) != 0, k.opt04 = (o & 0x04) != 0, k.opt08 = (o & 0x08) != 0;
  k.opt10 = (o & 0x10) != 0, k.opt20 = (o & 0x20) != 0;
  // A fresh start clears any start corner left in the record.
  if (!k.active) r.startCorner = 0;
}

// Closures the circle checks look for. E0 ends where it starts (p0). E1 alone ends at its own
// start (end0). E1 and E2 are same-direction arcs on one centre with E2 ending at end0. E0 and E1
// are likewise, with E1 ending at p0.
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

// Rounds toward zero; a value outside the open i32 range, or NaN (both comparisons fail), gives 0.
// Example: 12.7 gives 12 and -3.9 gives -3.
f64 Truncated(f64 v) {
  if (!(v > std::numeric_limits<i32>::min() && v < std::numeric_limits<i32>::max())) return 0.0;
  return std::trunc(v);
}

// The pair checks apply when compensation is active or option 0x08 is set, and E1 does not carry
// code 40 unless option 0x20 is set.
bool UsualChecks() {
  const TrcKernelState& k = K();
  return (k.active || k.opt08) && (k.e1->compCode != 40 || k.opt20);
}

// Slots hold only end points, so callers pass each start: E0 from the contour point, E1 from E0's
// end, E2 from E1's end.
u8 Twice(const KernelElement* a, Vec2 startA, const KernelElement* b, Vec2 startB) {
  return trc_ElementsIntersectTwice(a->motion, startA, trc_Point(a->endPoint), trc_Point(a->centre), a->arcValue,
                                    a->status, b->motion, startB, trc_Point(b->endPoint), trc_Point(b->centre),
                                    b->arcValue, b->status);
}

// The checks of the three elements together; the error or 0.
u16 ElementChecks() {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 p0 = trc_Point(k.contourPoint), end0 = trc_Point(e0->endPoint), end1 = trc_Point(e1->endPoint);
  // The circle-neighbour checks come before UsualChecks, so they run even when the pair checks are
  // off; their helpers apply their own option gates.
  if (k.e1FullCircle && trc_CheckFullCircleNeighbours()) return TRC_ERR_CIRCLE;
  if ((k.e1e2Circle || k.e0e1Circle) && trc_CheckTwoArcCircleNeighbours()) return TRC_ERR_CIRCLE;
  if (!Valid(e1) || !UsualChecks()) return 0;
  if (Twice(e0, p0, e1, end0)) return TRC_ERR_TWICE;
  // E2 is tested for double intersections only when two elements close a circle and E2 is valid.
  if (!(k.e0e1Circle || k.e1e2Circle) || !Valid(e2)) return 0;
  if (Twice(e0, p0, e2, end1) || Twice(e1, end0, e2, end1)) return TRC_ERR_TWICE;
  return 0;
}

}  // namespace

bool trc_IsArc(u8 motion) { return path_IsArcMotion(motion); }

// Example: with tool radius 5000 and arc value 4995, g_raised becomes 5 and the arc 5000, so
// trc_CheckRadius returns 4995 for the rest of the call. Several raises keep the largest amount.
void trc_RaiseArc(KernelElement& e) {
  g_raised = std::max(g_raised, K().toolRadius - e.arcValue);
  e.arcValue = K().toolRadius;
}

f64 trc_CheckRadius() { return K().toolRadius - g_raised; }
Vec2 trc_Point(const f64* p) { return {p[0], p[1]}; }
Vec2 trc_Nose() { return trc_Point(K().noseOffset); }

// TRC_ERR_NO_ELEMENT passes unchanged; any other status gets the TRC_ERR_FOLLOWING bit OR-ed in.
u16 trc_FollowingError(u16 status) {
  return status == TRC_ERR_NO_ELEMENT ? status : static_cast<u16>(status | TRC_ERR_FOLLOWING);
}

// A closed contour of two elements ends where E1 starts: the tool about its
// offset point touches that vertex and does not cut it.
u8 trc_CutsAfterNext(Vec2 p) {
  const KernelElement *e0 = K().e0, *e1 = K().e1, *e2 = K().e2;
  Vec2 end2 = trc_Point(e2->endPoint);
  return trc_ToolCircleCutsElement(p, e2->motion, trc_Point(e1->endPoint), end2, trc_Point(e2->centre), e2->arcValue,
                                   e2->status, geo_Coincide(end2, trc_Point(e0->endPoint)));
}

// Tests the move from p1 to p2 (centre c1 for an arc) against the band along E2, which starts at
// E1's end. A startUp of 1 skips the near-edge test for a straight move.
u8 trc_CrossesAfterNext(u8 motion, Vec2 p1, Vec2 p2, Vec2 c1, i32 startUp) {
  const KernelElement *e1 = K().e1, *e2 = K().e2;
  return trc_MoveCrossesElementBand(motion, p1, p2, c1, e2->motion, trc_Point(e1->endPoint), trc_Point(e2->endPoint),
                                    trc_Point(e2->centre), e2->arcValue, e2->status, startUp);
}

Vec2 trc_CutAfterNext(u8 motion, Vec2 p1, Vec2 p2, Vec2 k, Vec2 c1, Vec2 s1, f64 r1) {
  const KernelElement *e1 = K().e1, *e2 = K().e2;
  return trc_CutAtOffsetPath(motion, p1, p2, k, c1, s1, r1, e2->motion, trc_Point(e1->endPoint),
                             trc_Point(e2->endPoint), trc_Point(e2->centre), e2->arcValue);
}

// For an arc E0 the corner flag says whether the tool is on the inner side,
// for two tangent arcs whether the tool's arc is the smaller one.
TrcCorner trc_CornerAt() {
  TrcKernelState& k = K();
  const KernelElement *e0 = k.e0, *e1 = k.e1;
  u8 code = e0->compCode;
  Vec2 p0 = trc_Point(k.contourPoint), end0 = trc_Point(e0->endPoint), end1 = trc_Point(e1->endPoint);
  Vec2 centre0 = trc_Point(e0->centre), centre1 = trc_Point(e1->centre);
  TrcCorner c{};
  bool arc0 = trc_IsArc(e0->motion), arc1 = trc_IsArc(e1->motion);
  // u0 and u1 are the directions of E0 and E1 at their shared vertex end0. na and nb are the
  // normals toward the side that E0's code selects.
  c.u0 = arc0 ? geo_ArcTangentAt(e0->motion, centre0, end0) : geo_MakeUnitVector(p0, end0);
  c.u1 = arc1 ? geo_ArcTangentAt(e1->motion, centre1, end0) : geo_MakeUnitVector(end0, end1);
  c.na = geo_SideNormal(code, c.u0);
  c.nb = geo_SideNormal(code, c.u1);
  bool flag;
  if (arc0) {
    bool inner = trc_InnerSide();
    Vec2 d = geo_MakeUnitVector(centre0, end0) - geo_MakeUnitVector(centre1, end0);
    bool tangent = arc1 && std::fabs(d.x) < GEO_DIRECTION_TOLERANCE && std::fabs(d.y) < GEO_DIRECTION_TOLERANCE;
    flag = !tangent ? inner : inner ? e0->arcValue < e1->arcValue : e1->arcValue < e0->arcValue;
  } else {
    // For a line E0 the flag has two cases. Before an arc E1, it says whether nb points toward
    // E1's centre. Before a line E1, it says whether na points against the direction from E0's
    // start to E1's end.
    flag = arc1 ? geo_Dot(c.nb, geo_MakeUnitVector(centre1, end0)) < 0 : geo_Dot(c.na, geo_MakeUnitVector(p0, end1)) < 0;
  }
  // Callers read a value above 180 as an outer corner and one within 0.5 of 180 as straight on.
  c.value = trc_CornerAngle(c.na, c.nb, flag);
  return c;
}

// A null argument means E0. Returns true for motion 2 or 12 with code 42, and for motion 3 or 13
// with code 41.
bool trc_InnerSide(const KernelElement* e) {
  if (!e) e = K().e0;
  u8 m = e->motion, code = e->compCode;
  return ((m == 2 || m == 12) && code == 42) || ((m == 3 || m == 13) && code == 41);
}

namespace {

// An inner arc under the tool radius by less than kTrcSmallArc is milled on
// r, and the elements before it are checked against it so; a smaller one is
// refused on its own block (336): as E1 at once, as E2 unchecked until then.
bool SmallInnerArcAhead() {
  TrcKernelState& k = K();
  f64 r = k.toolRadius;
  // E1 is examined before E2, so a too-small E1 returns before E2 is looked at. Clearing E2's
  // status affects only the kernel copy; Load restores it when that arc becomes E1.
  for (KernelElement* e : {k.e1, k.e2}) {
    if (!Valid(e) || !trc_IsArc(e->motion) || e->arcValue >= r || !trc_InnerSide(e)) continue;
    if (r - e->arcValue < kTrcSmallArc) trc_RaiseArc(*e);
    else if (e == k.e2) e->status = 0;
    else return true;
  }
  return false;
}

}  // namespace

void trc_CompensateBlock() {
  TrcKernelState& k = K();
  Load();
  // g_raised is reset before SmallInnerArcAhead, so the circle flags and all later checks see the
  // raised arc values.
  g_raised = 0.0;
  CompensationRecord& r = *k.record;
  KernelElement* e0 = k.e0;
  // An invalid E0 is written through unchanged, with its status as the block's error.
  if (!Valid(e0)) {
    trc_EmitElement(1, e0->motion, trc_Point(e0->endPoint), trc_Point(e0->centre), e0->arcValue, {}, 0.0, {}, {},
                    e0->status, 1);
    return;
  }
  if (SmallInnerArcAhead())
    return trc_EmitPlain(1, e0->motion, trc_Point(e0->endPoint), TRC_ERR_ARC_RADIUS | TRC_ERR_FOLLOWING, 1);
  SetCircleFlags();
  // waiting counts the valid look-ahead slots, E0 included. trc_BeginElement subtracts it from the
  // number of elements the hold has read, which gives this call's E0. Example: with 10 read and 3
  // waiting, E0 is element 7.
  u32 waiting = 0;
  for (const LookAheadElement& e : r.element) waiting += e.status == 1;
  trc_BeginElement(waiting);
  // Arcs go to trc_CompensateArc whether or not compensation is active. A line starts compensation
  // when inactive and ends it with code 40. Only the start sets afterStart.
  if (u16 error = ElementChecks()) {
    trc_EmitPlain(1, e0->motion, trc_Point(e0->endPoint), error, 1);
  } else if (trc_IsArc(e0->motion)) {
    trc_CompensateArc();
    k.afterStart = 0;
  } else if (!k.active) {
    trc_StartCompensation();
    k.afterStart = 1;
  } else {
    if (e0->compCode == 40) trc_EndCompensation();
    else trc_CompensateLine();
    k.afterStart = 0;
  }
  // E0's truncated end becomes the next call's contour point, where the next E0 starts.
  r.contourPoint[0] = static_cast<i32>(Truncated(e0->endPoint[0]));
  r.contourPoint[1] = static_cast<i32>(Truncated(e0->endPoint[1]));
}

namespace {

// The checks of the start point against E2; the error or 0.
u16 StartPointChecks(Vec2 s, bool outer) {
  TrcKernelState& k = K();
  // When E1 alone or E1 with E2 closes a circle, the cut test runs only at an outer corner with
  // option 0x08, and the crossing test not at all. An E2 with code 40 is never tested.
  bool closed = k.e1FullCircle || k.e1e2Circle;
  bool against = k.e2->compCode != 40;
  if (against && (!closed || (outer && k.opt08)) && trc_CutsAfterNext(s)) return TRC_ERR_CUTS_NEXT;
  if (against && !closed && k.opt08 && trc_CrossesAfterNext(k.e0->motion, trc_Point(k.toolPoint), s, {}, 1))
    return TRC_ERR_CROSSES;
  return 0;
}

}  // namespace

void trc_StartCompensation() {
  TrcKernelState& k = K();
  KernelElement *e0 = k.e0, *e1 = k.e1, *e2 = k.e2;
  Vec2 end0 = trc_Point(e0->endPoint);
  // The start needs E1 to place the corner. Without it, E0 ends at its programmed point with E1's
  // status as the error.
  if (!Valid(e1)) return trc_EmitPlain(1, e0->motion, end0, trc_FollowingError(e1->status), 1);
  // The active flag goes into the record so the next Load sees it. It is set before the start
  // checks below, which can still refuse the block.
  k.record->kernelFlags |= TRC_ACTIVE;
  Vec2 t = trc_Point(k.toolPoint), n = trc_Nose();
  Vec2 end1 = trc_Point(e1->endPoint), centre1 = trc_Point(e1->centre);
  // With option 0x04, the tool circle at the current tool point must not cut E1, nor E2 when E1
  // and E2 close a circle.
  if (k.opt04 && (trc_ToolCircleCutsElement(t, e1->motion, end0, end1, centre1, e1->arcValue, 1) ||
                  (k.e1e2Circle && trc_ToolCircleCutsElement(t, e2->motion, end1, trc_Point(e2->endPoint),
                                                             trc_Point(e2->centre), e2->arcValue, 1))))
    return trc_EmitPlain(1, e0->motion, end0, TRC_ERR_START_SIDE, 1);
  TrcCorner c = trc_CornerAt();
  f64 r = k.toolRadius;
  // At an outer corner, s lies on E0's offset and a corner element follows (finish 0). At an inner
  // corner, s lies on E1's offset (finish 1).
  bool outer = c.value > 180.0;
  Vec2 s = end0 + (outer ? c.na : c.nb) * r + n;
  if (k.opt08 &&
      trc_PointBetweenCornerAndTool(trc_Point(k.contourPoint), e0->compCode, s, e1->motion, end0, end1, centre1))
    return trc_EmitPlain(1, e0->motion, s, TRC_ERR_START_SIDE, 1);
  if (u16 error = StartPointChecks(s, outer)) return trc_EmitPlain(1, e0->motion, s, error, 1);
  Vec2 a;
  f64 factor = 0.0;
  trc_ContourReference(e0->motion, s, {}, 0.0, 0.0, c.na, a, factor);
  trc_EmitElement(1, e0->motion, s, {}, 0.0, a, factor, s, s, 0, outer ? 0 : 1);
  if (!outer) return;
  Vec2 s2 = end0 + c.nb * r + n;
  // A corner arc shorter along the tool circle than the machine-data minimum is replaced by
  // straight pieces: opt01 is set for this call.
  if (k.channel->md.trcMinCornerArc() > geo_ArcLengthFromChord(s, s2, r)) k.opt01 = 1;
  if (k.opt01) {
    trc_EmitStraightCorner(s, c.u0, s2, c.u1, c.value, e2->status != 0 && k.opt04 ? 1 : 0);
    return;
  }
  // The arc's end s2 is tested against E2 under the same gate StartPointChecks uses at an outer
  // corner. A hit is written on the arc as TRC_ERR_CUTS_NEXT.
  bool check = e2->compCode != 40 && (!(k.e1FullCircle || k.e1e2Circle) || k.opt08);
  trc_EmitCornerArc(s2, check && trc_CutsAfterNext(s2) ? TRC_ERR_CUTS_NEXT : 0);
}

// E0's block ends at its programmed end point, without offset and without error.
void trc_EndCompensation() {
  KernelElement* e0 = K().e0;
  trc_EmitPlain(1, e0->motion, trc_Point(e0->endPoint), 0, 1);
}
