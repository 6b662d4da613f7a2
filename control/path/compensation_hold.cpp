#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/pipeline.h"
#include "control/path/compensation_stage.h"
#include "platform/sys/bytes.h"

// The kernel sees three elements; a move can still cut any element of the
// contour. So what the stage writes waits here until the contour has been
// read to the end of the compensation (or kTrcHeldElements elements are
// held), and every move is then checked against every element of it before
// the lists go on. The kernel's own checks cover E0-E2 of each move; this
// one leaves them out.

namespace {

// A tool path closer to an element than r by less than this touches it: an
// inner arc raised to r leaves the tool that close.
constexpr f64 kTouch = kTrcSmallArc;

struct Shape {
  TrcPiece piece;
  Vec2 lo, hi;  // bounding box
};

struct Held {
  BlockQueueNode* node;
  u16 cut;  // where an error record goes
  bool move;
  Shape path;   // nose centre path of the move
  f64 radius;   // of the tool
  u32 first;    // its E0; E0-E2 have the kernel's checks
};

constexpr u32 kNoShape = UINT32_MAX;  // an element that is no wall

struct Hold {
  std::deque<Held> lists;
  size_t released = 0;  // lists at the front that are checked
  u32 unchecked = 0;    // elements read since the last check
  bool endRead = false;  // the end of the compensation has been read
  Vec2 lastEnd;          // of the element read last
  std::vector<Shape> shapes;
  std::vector<u32> elementShape;  // per element read, kNoShape for no wall
  std::map<std::array<i64, 8>, u32> shapeIndex;
  u32 first = 0;  // E0 of the kernel call under way
  bool pending = false;
  Held next{};  // the move the next list carries
  ~Hold() {
    for (Held& h : lists) nc_FreeNode(h.node);
  }
};

Hold g_hold[kChannelCount];

Hold& H() { return g_hold[g_interpChannelIndex]; }

Shape MakeShape(const TrcPiece& p) {
  Shape s{p, {std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y)}, {std::max(p.a.x, p.b.x), std::max(p.a.y, p.b.y)}};
  if (!p.arc) return s;
  s.lo = {p.c.x - p.r, p.c.y - p.r};
  s.hi = {p.c.x + p.r, p.c.y + p.r};
  return s;
}

bool Overlap(const Shape& a, const Shape& b, f64 margin) {
  return a.lo.x - margin <= b.hi.x && b.lo.x - margin <= a.hi.x && a.lo.y - margin <= b.hi.y &&
         b.lo.y - margin <= a.hi.y;
}

bool OnPiece(const TrcPiece& p, Vec2 x) {
  return p.arc ? geo_IsPointOnArc(p.a, p.b, p.c, p.motion, x) != 0 : geo_IsPointOnSegment(p.a, p.b, x) != 0;
}

f64 PointDistance(const TrcPiece& p, Vec2 x) {
  if (!p.arc) {
    Vec2 d = p.b - p.a;
    f64 l2 = geo_Dot(d, d);
    f64 t = l2 > 0 ? std::clamp(geo_Dot(x - p.a, d) / l2, 0.0, 1.0) : 0.0;
    return geo_Length(p.a + d * t - x);
  }
  if (OnPiece(p, x)) return std::fabs(geo_Length(x - p.c) - p.r);
  return std::min(geo_Length(x - p.a), geo_Length(x - p.b));
}

// The least distance from the points of p that can be nearest to q.
f64 FromNearPoints(const TrcPiece& p, const TrcPiece& q) {
  f64 d = std::min(PointDistance(q, p.a), PointDistance(q, p.b));
  if (!q.arc) return d;
  if (!p.arc) {
    Vec2 dir = p.b - p.a;
    f64 l2 = geo_Dot(dir, dir);
    f64 t = l2 > 0 ? std::clamp(geo_Dot(q.c - p.a, dir) / l2, 0.0, 1.0) : 0.0;
    return std::min(d, PointDistance(q, p.a + dir * t));
  }
  Vec2 u = geo_MakeUnitVector(p.c, q.c);
  for (Vec2 x : {p.c + u * p.r, p.c - u * p.r})
    if (OnPiece(p, x)) d = std::min(d, PointDistance(q, x));
  return d;
}

// 0, or the error of a move that comes within the tool of the element: 330
// when the tool at the move's end does, 331 when the move passes it.
u16 Cuts(const Shape& move, const Shape& element, f64 r) {
  if (!Overlap(move, element, r)) return 0;
  f64 limit = r - kTouch;
  if (PointDistance(element.piece, move.piece.b) < limit) return TRC_ERR_CUTS_NEXT;
  if (trc_PiecesCross(move.piece, element.piece)) return TRC_ERR_CROSSES;
  f64 d = std::min(FromNearPoints(move.piece, element.piece), FromNearPoints(element.piece, move.piece));
  return d < limit ? TRC_ERR_CROSSES : 0;
}

bool Exempt(const Hold& h, const Held& m, u32 shape) {
  for (u32 e = m.first; e <= m.first + 2 && e < h.elementShape.size(); ++e)
    if (h.elementShape[e] == shape) return true;
  return false;
}

u16 CheckMove(const Hold& h, const Held& m) {
  for (u32 s = 0; s < h.shapes.size(); ++s) {
    if (Exempt(h, m, s)) continue;
    if (u16 error = Cuts(m.path, h.shapes[s], m.radius)) return error;
  }
  return 0;
}

// The move's list keeps its head and gets the error; everything after it is
// dropped and the compensation stops.
void Stop(Hold& h, size_t i, u16 error) {
  Held& m = h.lists[i];
  u8* list = m.node->list;
  u32 at = std::min<u32>(m.cut, brec_ListLength(list) - 2);
  u8* out = new (std::nothrow) u8[at + 9];
  if (out) {
    std::memcpy(out, list, at);
    u8* e = out + at;
    e[0] = 7, e[1] = BREC_ERROR;
    plat::PutU16(e + 2, error);
    plat::PutU16(e + 4, 0);
    e[6] = 0, e[7] = 2, e[8] = BREC_END;
    delete[] list;
    m.node->list = out;
  }
  while (h.lists.size() > i + 1) {
    nc_FreeNode(h.lists.back().node);
    h.lists.pop_back();
  }
  CompensationRecord& rec = g_interpChannel->compensation;
  rec.state = TRC_STATE_FINISHED;
  rec.element[0].status = rec.element[1].status = 0;
}

}  // namespace

void trc_ResetHold(Vec2 start) {
  Hold& h = H();
  for (Held& m : h.lists) nc_FreeNode(m.node);
  h.lists.clear();
  h.released = 0;
  h.unchecked = 0;
  h.endRead = false;
  h.lastEnd = start;
  h.shapes.clear();
  h.elementShape.clear();
  h.shapeIndex.clear();
  h.first = 0;
  h.pending = false;
}

void trc_NoteElement(bool wall, bool arc, u8 motion, Vec2 end, Vec2 centre, f64 radius) {
  Hold& h = H();
  TrcPiece q{arc, motion, h.lastEnd, end, arc ? centre : Vec2{}, arc ? radius : 0.0};
  h.lastEnd = end;
  ++h.unchecked;
  if (!wall || h.elementShape.empty()) return h.elementShape.push_back(kNoShape);
  std::array<i64, 8> key = {arc ? motion : 1,          static_cast<i64>(q.a.x), static_cast<i64>(q.a.y),
                            static_cast<i64>(q.b.x),  static_cast<i64>(q.b.y), static_cast<i64>(q.c.x),
                            static_cast<i64>(q.c.y),  static_cast<i64>(q.r)};
  auto [it, added] = h.shapeIndex.try_emplace(key, static_cast<u32>(h.shapes.size()));
  if (added) h.shapes.push_back(MakeShape(q));
  h.elementShape.push_back(it->second);
}

void trc_NoteEnd() { H().endRead = true; }
bool trc_EndRead() { return H().endRead || H().unchecked >= kTrcHeldElements; }

void trc_BeginElement(u32 waiting) {
  Hold& h = H();
  h.first = static_cast<u32>(h.elementShape.size()) - waiting;
}

void trc_NoteMove(const TrcPiece& path, f64 toolRadius) {
  Hold& h = H();
  h.pending = true;
  h.next.path = MakeShape(path);
  h.next.radius = toolRadius;
  h.next.first = h.first;
}

void trc_ClearMove() { H().pending = false; }

void trc_HoldList(BlockQueueNode* node, u16 cut, bool move) {
  Hold& h = H();
  Held entry{node, cut, false, {}, 0.0, 0};
  if (move && h.pending) entry = h.next, entry.node = node, entry.cut = cut, entry.move = true;
  h.pending = false;
  h.lists.push_back(entry);
  if (g_interpChannel->compensation.state == 6) trc_CheckHeld();
}

bool trc_HoldFull() { return H().unchecked >= kTrcHeldElements; }

bool trc_MovesUnchecked() {
  const Hold& h = H();
  for (size_t i = h.released; i < h.lists.size(); ++i)
    if (h.lists[i].move) return true;
  return false;
}

void trc_CheckHeld() {
  Hold& h = H();
  for (size_t i = h.released; i < h.lists.size(); ++i) {
    const Held& m = h.lists[i];
    if (!m.move) continue;
    if (u16 error = CheckMove(h, m)) {
      Stop(h, i, error);
      break;
    }
  }
  h.released = h.lists.size();
  h.unchecked = 0;
}

void trc_PumpHeld() {
  Hold& h = H();
  BlockQueue* next = g_interpChannel->compensationQueue.next;
  while (h.released > 0 && next->count < next->limit) {
    nc_QueuePush(next, h.lists.front().node);
    h.lists.pop_front();
    --h.released;
  }
}

bool trc_HeldWaiting() { return H().released > 0; }

bool trc_HoldEmpty() { return H().lists.empty(); }
