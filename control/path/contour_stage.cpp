/*
 * Runs a channel's contour stage. Blocks in contourQueue are read record by record into
 * ContourState, and elements that need construction are stored into slots.
 * path_ResolveStoredElement then turns slot 1 into lines and arcs, which path_WriteContourElement
 * writes back as block lists pushed onto the next queue. path_RunContourStage steps a state
 * machine from collecting through resolving to draining, and returns whenever the stage is halted
 * or the next queue lacks room. All state is reached through g_interpChannel, so every call acts
 * on the channel selected there. When g_contourSink selects the reader, emissions go to
 * par_AddContourElement instead of block lists.
 */
#include "control/path/contour_stage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/pipeline.h"
#include "control/nc/rparam.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "platform/sys/bytes.h"

// How the stage walks its queue. The translator links contourQueue in when a
// block carries contour items; every list it translates then lands there.
// The stage reads the lists one by one (collection), gathering what each
// element was given, and stores an element into a slot when a block moves a
// plane axis:
//
//   slot 0  the element resolved last   (departures look back at it)
//   slot 1  the element to resolve next
//   slot 2  its successor, when slot 1 needs it (chamfer, rounding, ...)
//
// Resolving slot 1 rewrites the block that closed it and inserts blocks for
// the extra elements; the blocks ahead of it move on to block preparation.
// When nothing is left open the stage drains its queue, unlinks it and hands
// the positions it reached back to the translator.

u8 g_contourSink = CONTOUR_SINK_BLOCKS;

namespace {
// The element written last into the block lists, per channel: a departure
// leaves along its tangent whatever class it came from.
struct Written {
  // True when the element written last was an arc; motion and centre only matter to departures
  // when this is set.
  bool arc;
  u8 motion;
  // The centre in whole units as it was written, held as f64 for the tangent computation.
  Vec2 centre;
};
// Indexed by g_interpChannelIndex; updated only by elements written without an error status.
Written g_written[kChannelCount];
}  // namespace

namespace {

// Content bits of the last collected block.
constexpr u16 C_ITEMS = 0x0001, C_END_1 = 0x0002, C_END_2 = 0x0004, C_PLANE_WORD = 0x0006;
// C_PLANE_WORD is C_END_1 | C_END_2, so a test against it asks whether either plane axis moved in
// the block.
constexpr u16 C_MOTION = 0x0008, C_COMPENSATION = 0x0010, C_PLANE = 0x0020, C_SIGNS = 0x0040;
constexpr u16 C_OFFSET = 0x0080, C_TOOL = 0x0100, C_ERROR = 0x0200, C_LEVEL = 0x0400;
constexpr u16 C_PROGRAM_END = 0x0800, C_STOP = 0x1000, C_APPROACH_CODE = 0x2000;
// C_TEXT_END and C_PROGRAM_END make items still waiting for a plane-axis word fail with CERR_END
// in path_CheckContourBlock.
constexpr u16 C_TEXT_END = 0x8000;

// Most the stage adds to a programmed list: a G-code record (4), two axis
// records (12), centre and radius records of an arc (18) and the end record.
constexpr u32 kAddedMax = 4 + 12 + 18 + 2;
// path_RunContourStage takes no step while the next queue has fewer free places than this.
constexpr u8 kFreePlacesNeeded = 3;

// Both read the channel selected by g_interpChannel at the time of the call.
ChannelRecord& Ch() { return *g_interpChannel; }
ContourState& Cs() { return g_interpChannel->contour; }

// Only the two axes chosen by path_InitContourState count; records of other axes update positions
// but never set end bits.
bool IsPlaneAxis(const ContourState& cs, u8 axis) {
  return axis == cs.firstAxis || axis == cs.secondAxis;
}

// ---- Collecting a block ---------------------------------------------------------

struct Collect {
  ChannelRecord& ch;
  ContourState& cs;
  u8* list;
  // Plane positions before the block's records; TakeContour copies them into pointA, so relative A
  // centres count from the block's start.
  i32 blockStart[2];
  bool items = false;  // the block carries a contour record
};

// InGroupOf treats 255 from groupOfG as having no group.
u8 GroupOf(const ChannelRecord& ch, u8 code) { return ch.md.groupOfG(code); }

// An anchor with group 255 matches nothing, so no code is ever placed in its group.
bool InGroupOf(const ChannelRecord& ch, u8 code, u8 anchor) {
  u8 g = GroupOf(ch, anchor);
  return g != 255 && GroupOf(ch, code) == g;
}

// True when code is the first byte of any offset slot; such a code raises C_OFFSET, which an open
// element refuses.
bool ActivatesOffsetSlot(const ChannelRecord& ch, u8 code) {
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    if (ch.md.offsetSlot(s)[0] == code) return true;
  return false;
}

// Reads bit code%8 of byte code/8 of the allowed-G table, e.g. code 17 reads bit 1 of byte 2;
// codes of 128 and up are never allowed.
bool AllowedG(const ChannelRecord& ch, u8 code) {
  return code < 128 && (ch.md.allowedG()[code / 8] >> (code % 8) & 1);
}

// Byte 1 holds the axis index, bytes 2..5 the value; the caller passes only types below
// kAxisCount, which bounds the index. A plane axis sets its end bit only when its value changes,
// or whenever an arc motion is active. So on a line, repeating the current position is not a
// plane-axis word.
void TakeAxis(Collect& c, const u8* r) {
  ContourState& cs = c.cs;
  u8 axis = r[1];
  i32 v = plat::GetI32(r + 2);
  bool changed = v != cs.positions[axis] || path_IsArcMotion(cs.motionCode);
  cs.positions[axis] = v;
  if (!changed || !IsPlaneAxis(cs, axis)) return;
  bool first = axis == cs.firstAxis;
  cs.dataBits |= first ? cbits::END_1 : cbits::END_2;
  cs.contentBits |= first ? C_END_1 : C_END_2;
}

// Repeat count, program name and return raise C_LEVEL, which an open element rejects; project
// enter and return toggle CONTOUR_PROJECT in flags, which outlive the block.
void TakeEvent(ContourState& cs, const u8* r) {
  switch (r[2]) {
    case EVT_REPEAT_COUNT:
    case EVT_PROGRAM_NAME:
    case EVT_RETURN: cs.contentBits |= C_LEVEL; break;
    case EVT_STOP: cs.contentBits |= C_STOP; break;
    case EVT_MDI_END: cs.contentBits |= C_TEXT_END; break;
    case EVT_PROJECT_ENTER: cs.flags |= CONTOUR_PROJECT; break;
    case EVT_PROJECT_RETURN: cs.flags &= static_cast<u16>(~CONTOUR_PROJECT); break;
    default: break;
  }
}

// M numbers sit in two-byte steps from byte 3; the loop stops at the count in byte 2 or at the
// record length. M2 or M30 is a program end only when its group equals the group of 30 and that
// group is not 255.
void TakeMCodes(Collect& c, const u8* r) {
  u8 group = c.ch.md.groupOfG2(30);
  for (u32 k = 0; k < r[2] && 4u + 2 * k < r[0]; ++k) {
    u8 m = r[3 + 2 * k];
    if ((m == 2 || m == 30) && group != 255 && c.ch.md.groupOfG2(m) == group)
      c.cs.contentBits |= C_PROGRAM_END;
  }
}

// Motion codes 0..3 and 10..13 replace motionCode, codes of the group of 40 replace
// compensationCode, and codes of the group of 48 mark approach or departure. The subtype is (code
// - first code)/2, giving 0, 1 and 2 for the line, quarter and half codes. Code 48 itself sets
// departure and leaves the subtype as it was. Any code can also raise C_OFFSET.
void TakeGCode(Collect& c, u8 code) {
  ContourState& cs = c.cs;
  if (code <= 3 || (code >= 10 && code <= 13)) {
    cs.motionCode = code;
    cs.contentBits |= C_MOTION;
  } else if (InGroupOf(c.ch, code, 40)) {
    cs.compensationCode = code;
    cs.contentBits |= C_COMPENSATION;
  } else if (InGroupOf(c.ch, code, 48)) {
    using namespace gindex;
    if (code == APPROACH_LINE || code == APPROACH_QUARTER || code == APPROACH_HALF) {
      cs.approachSubtype = static_cast<u8>((code - APPROACH_LINE) / 2);
      cs.dataBits |= cbits::APPROACH;
    } else if (code == DEPART_LINE || code == DEPART_QUARTER || code == DEPART_HALF) {
      cs.approachSubtype = static_cast<u8>((code - DEPART_LINE) / 2);
      cs.dataBits |= cbits::DEPARTURE;
    } else if (code == 48) {
      cs.dataBits |= cbits::DEPARTURE;
    }
    cs.contentBits |= C_ITEMS | C_APPROACH_CODE;
  }
  if (ActivatesOffsetSlot(c.ch, code)) cs.contentBits |= C_OFFSET;
}

// The tool number is at bytes 6..7; 0xFFFF only marks the block as carrying a tool. Numbers
// outside 1..kToolCount-1 give 0, otherwise byte 5 'A' selects the effective radius and anything
// else effective length 1.
void TakeTool(Collect& c, const u8* r) {
  u16 n = plat::GetU16(r + 6);
  c.cs.contentBits |= C_TOOL;
  if (n == 0xFFFF) return;
  const ChannelSettingData& sd = c.ch.sd;
  bool row = n >= 1 && n < kset::kToolCount;
  if (!row) c.cs.toolValue = 0;
  else c.cs.toolValue = r[5] == 'A' ? sd.effectiveToolRadius(n) : sd.effectiveToolLength1(n);
}

// The items of a contour record; a target already taken is error 201.
void TakeItem(Collect& c, u8 kind, i32 v) {
  ContourState& cs = c.cs;
  bool line = path_IsLineMotion(cs.motionCode);
  bool arc = path_IsArcMotion(cs.motionCode);
  // Every accepted item returns through take; each break, and any unknown kind, falls through to
  // CERR_ITEM at the end.
  auto take = [&](u16 bit, i32& target, i32 value) {
    cs.dataBits |= bit;
    target = value;
  };
  switch (kind) {
    case CITEM_CENTRE_ABS_1:
    case CITEM_CENTRE_ABS_2:
    case CITEM_CENTRE_REL_1:
    case CITEM_CENTRE_REL_2: {
      // The remainder of the offset from CITEM_CENTRE_ABS_1 picks axis 0 or 1 for both the
      // absolute and relative kinds.
      u32 axis = (kind - CITEM_CENTRE_ABS_1) % 2;
      bool relative = kind >= CITEM_CENTRE_REL_1;
      u16 bitA = static_cast<u16>(cbits::A_1 << axis), bitB = static_cast<u16>(cbits::B_1 << axis);
      if (line) break;
      // The first centre item of an axis fills pointA, the second pointB, and a third is an error.
      // A relative item adds to the base TakeContour placed there, e.g. a pointA base of 100 plus
      // a relative 20 gives 120.
      if (!(cs.dataBits & bitA)) return take(bitA, cs.pointA[axis], relative ? cs.pointA[axis] + v : v);
      if (!(cs.dataBits & bitB)) return take(bitB, cs.pointB[axis], relative ? cs.pointB[axis] + v : v);
      break;
    }
    case CITEM_LENGTH:
    case CITEM_RADIUS: {
      bool radius = kind == CITEM_RADIUS;
      // On an arc only a radius is taken: radius 1 before any angle 1, radius 2 after it, matching
      // classes 6 (RAD_1 with ANGLE_2) and 5 (ANGLE_1 with RAD_2).
      if (arc && !radius) break;
      if (arc) {
        if (cs.dataBits & cbits::ANGLE_1) {
          if (!(cs.dataBits & cbits::RAD_2)) return take(cbits::RAD_2, cs.value2, v);
        } else if (!(cs.dataBits & cbits::RAD_1)) {
          return take(cbits::RAD_1, cs.value1, v);
        }
        break;
      }
      // On a line the first length or radius is value 1 and the second value 2; the LEN or RAD bit
      // later chooses chamfer or rounding.
      if (!(cs.dataBits & cbits::VALUE_1)) return take(radius ? cbits::RAD_1 : cbits::LEN_1, cs.value1, v);
      if (!(cs.dataBits & cbits::VALUE_2)) return take(radius ? cbits::RAD_2 : cbits::LEN_2, cs.value2, v);
      break;
    }
    case CITEM_ANGLE:
      if (arc) {
        // On an arc an angle after radius 1 is angle 2, otherwise angle 1.
        bool second = (cs.dataBits & cbits::RAD_1) != 0;
        u16 bit = second ? cbits::ANGLE_2 : cbits::ANGLE_1;
        if (!(cs.dataBits & bit)) return take(bit, second ? cs.angle2 : cs.angle1, v);
        break;
      }
      if (!(cs.dataBits & cbits::ANGLE_1)) return take(cbits::ANGLE_1, cs.angle1, v);
      if (!(cs.dataBits & cbits::ANGLE_2)) return take(cbits::ANGLE_2, cs.angle2, v);
      break;
    default: break;
  }
  // Only the last rejected item's error is kept, and the bits already collected stay.
  cs.error = CERR_ITEM;
}

void TakeContour(Collect& c, const u8* r) {
  ContourState& cs = c.cs;
  cs.pointA[0] = c.blockStart[0], cs.pointA[1] = c.blockStart[1];
  cs.pointB[0] = cs.positions[cs.firstAxis], cs.pointB[1] = cs.positions[cs.secondAxis];
  u32 n = r[2];
  // Items are five bytes from byte 3, a kind then a 32-bit value; the loop stops at the count in
  // byte 2 or where an item would pass the record length.
  for (u32 i = 0; i < n && 3 + 5 * i + 5 <= r[0]; ++i) TakeItem(c, r[3 + 5 * i], plat::GetI32(r + 4 + 5 * i));
  cs.contentBits |= C_ITEMS;
  c.items = true;
}

// Handles one record; true when the record is to be cut out of the list.
bool TakeRecord(Collect& c, const u8* r, u16 offset) {
  ContourState& cs = c.cs;
  u8 type = r[1];
  // A record shorter than its type's fixed length is skipped and stays in the list.
  u8 fixed = brec_FixedLength(type);
  if (fixed != 0 && r[0] < fixed) return false;
  // While draining, records still update positions and flags, but none is cut.
  bool collecting = cs.state < CONTOUR_DRAINING;
  if (type < kAxisCount) {
    TakeAxis(c, r);
    // Plane-axis records are cut because the written element carries its own end records; other
    // axes stay in the block.
    return collecting && IsPlaneAxis(cs, type);
  }
  switch (type) {
    case BREC_EVENT:
      if (r[0] >= 3) TakeEvent(cs, r);
      break;
    case BREC_MCODES:
      if (r[0] >= 3) TakeMCodes(c, r);
      break;
    case BREC_GCODES:
      for (u32 k = 0; k < r[2] && 3u + k < r[0]; ++k) TakeGCode(c, r[3 + k]);
      break;
    case BREC_TOOL: TakeTool(c, r); break;
    case BREC_AXIS_SIGNS: cs.contentBits |= C_SIGNS; break;
    // The plane bytes are kept for a new description; C_PLANE makes an open element fail.
    case BREC_PLANE: std::memcpy(cs.plane, r + 2, 4), cs.contentBits |= C_PLANE; break;
    case BREC_ERROR:
      if (r[0] < 4) break;
      // The offset lets ErrorList keep the list up to this record and reuse it.
      cs.error = plat::GetU16(r + 2);
      cs.errorOffset = offset;
      cs.contentBits |= C_ERROR;
      break;
    // Errors and the element's G-code record are placed right behind the block-number record.
    case BREC_BLOCK_NO: cs.errorOffset = cs.afterNumberOffset = static_cast<u16>(offset + r[0]); break;
    case BREC_CONTOUR:
      if (r[0] < 3) break;
      TakeContour(c, r);
      // A contour record is cut while collecting; its items live on in ContourState.
      return collecting;
    default: break;
  }
  return false;
}

// Where an error goes in a list without a block-number record: behind its
// header, so that the executor still counts the block's line.
u16 HeaderEnd(const u8* list) {
  // A list opening with a header event of at least four bytes returns that header's length, else
  // 0.
  return (list[0] >= 4 && list[1] == BREC_EVENT && list[2] == EVT_HEADER) ? list[0] : 0;
}

void path_CollectContourBlock(BlockQueueNode* node) {
  ChannelRecord& ch = Ch();
  ContourState& cs = ch.contour;
  u8 motionGroup = GroupOf(ch, 0);
  // A motion code no longer allowed falls back to the setting-data default of the motion group,
  // when the group is in range.
  if (!AllowedG(ch, cs.motionCode) && motionGroup < kGroupCount) cs.motionCode = ch.sd.defaultG(motionGroup);
  Collect c{ch, cs, node->list, {cs.positions[cs.firstAxis], cs.positions[cs.secondAxis]}};
  cs.errorOffset = cs.afterNumberOffset = HeaderEnd(node->list);
  u8* list = node->list;
  u32 length = brec_ListLength(list);
  u32 pos = 0;
  while (!brec_IsEnd(list + pos)) {
    u8 n = list[pos];
    // When a record is cut the following bytes move down over it and pos stays, so the next record
    // is read at the same offset.
    if (!TakeRecord(c, list + pos, static_cast<u16>(pos))) {
      pos += n;
      continue;
    }
    std::memmove(list + pos, list + pos + n, length - pos - n);
    length -= n;
  }
  // An arc block without an end in the plane ends where it starts: a full
  // circle about its centre, a zero chord for a radius alone.
  if (c.items && path_IsArcMotion(cs.motionCode) && !(cs.contentBits & C_PLANE_WORD)) {
    cs.dataBits |= cbits::END_1 | cbits::END_2;
    cs.contentBits |= C_PLANE_WORD;
  }
  // Elements whose construction reads the successor's start are flagged NEEDS_NEXT: corners,
  // approaches, and angle lines with a corner value.
  if (path_IsContourElementDefined(cs.dataBits, cs.motionCode)) cs.dataBits |= cbits::NEEDS_NEXT;
  // pos now points at the end record; ElementList copies the block up to here.
  cs.endOffset = static_cast<u16>(pos);
}

// An element is open when its items wait for a successor or slot 1 holds one; the following block
// may then change no plane, signs, offset, tool or level. Where several apply the last test wins,
// so a level change overrides the others. Waiting items without a plane-axis word fail at program
// or text end, and at a stop. In single step an open element fails at once. The result also counts
// errors collected earlier.
bool path_CheckContourBlock() {
  ChannelRecord& ch = Ch();
  ContourState& cs = ch.contour;
  u16 cb = cs.contentBits;
  bool noPlaneWord = !(cb & C_PLANE_WORD);
  bool open = (cs.state < CONTOUR_RESOLVING && (cs.dataBits & cbits::NEEDS_NEXT)) || cs.slots[1].status != 0;
  // Items that wait for a plane-axis word cannot wait past the end or a stop.
  bool waiting = open || (cs.state < CONTOUR_RESOLVING && cs.dataBits != 0 && noPlaneWord);
  if (open) {
    if (cb & C_PLANE) cs.error = CERR_PLANE;
    if (cb & C_SIGNS) cs.error = CERR_SIGNS;
    if (cb & C_OFFSET) cs.error = CERR_OFFSET;
    if (cb & C_TOOL) cs.error = CERR_TOOL;
    if (cb & C_LEVEL) cs.error = CERR_LEVEL;
  }
  if (waiting && noPlaneWord && (cb & (C_PROGRAM_END | C_TEXT_END))) cs.error = CERR_END;
  if ((open && (ch.statusFlags & chbits::STATUS_SINGLE_STEP)) || (waiting && noPlaneWord && (cb & C_STOP)))
    cs.error = CERR_NO_FOLLOWER;
  return cs.error != 0;
}

// Clears only what was gathered for one element; positions, modal codes and offsets stay.
void ClearCollected(ContourState& cs) {
  cs.dataBits = cs.contentBits = 0;
  cs.pointA[0] = cs.pointA[1] = cs.pointB[0] = cs.pointB[1] = 0;
  cs.value1 = cs.value2 = cs.angle1 = cs.angle2 = 0;
}

// On an error the slot keeps only the error as status and the offsets; otherwise it takes the
// plane end point, the items and status 1. The collected items are cleared either way, so the next
// block starts a new element.
void path_StoreContourSlot(u32 k) {
  ContourState& cs = Cs();
  ContourSlot& s = cs.slots[k];
  s.node = cs.walkNode;
  s.errorOffset = cs.errorOffset;
  s.endOffset = cs.endOffset;
  if (cs.error) {
    s.status = cs.error;
  } else {
    s.endPoint[0] = cs.positions[cs.firstAxis], s.endPoint[1] = cs.positions[cs.secondAxis];
    std::memcpy(s.pointA, cs.pointA, sizeof s.pointA);
    std::memcpy(s.pointB, cs.pointB, sizeof s.pointB);
    s.value1 = cs.value1, s.value2 = cs.value2;
    s.angle1 = cs.angle1, s.angle2 = cs.angle2;
    s.motionCode = cs.motionCode;
    s.approachSubtype = cs.approachSubtype;
    s.dataBits = cs.dataBits;
    s.status = 1;
    s.afterNumberOffset = cs.afterNumberOffset;
  }
  ClearCollected(cs);
}

// Walks at most count nodes from the head, so a node already passed on is not found.
bool InQueue(const BlockQueue& q, const BlockQueueNode* node) {
  const BlockQueueNode* n = q.head;
  for (u32 i = 0; i < q.count && n; ++i, n = n->next)
    if (n == node) return true;
  return false;
}

// Gives the node after walkNode while it is still queued, null when walkNode is the tail, and
// otherwise the head; draining always restarts at the head.
BlockQueueNode* path_NextContourBlock() {
  ContourState& cs = Cs();
  BlockQueue& q = Ch().contourQueue;
  if (cs.walkNode && cs.state != CONTOUR_DRAINING && InQueue(q, cs.walkNode))
    return cs.walkNode == q.tail ? nullptr : cs.walkNode->next;
  return q.count > 0 ? q.head : nullptr;
}

// Stored angles are thousandths of a degree and become degrees here, e.g. 45000 gives 45.0.
ContourLineSlot LineSlot(const ContourSlot& s) {
  ContourLineSlot l{};
  for (u32 i = 0; i < 2; ++i) {
    l.endPoint[i] = s.endPoint[i];
    l.pointA[i] = s.pointA[i];
    l.pointB[i] = s.pointB[i];
  }
  l.value1 = s.value1, l.value2 = s.value2;
  l.angle1 = s.angle1 / 1000.0, l.angle2 = s.angle2 / 1000.0;
  l.motion = s.motionCode;
  l.approachSubtype = s.approachSubtype;
  l.dataBits = s.dataBits;
  l.status = s.status;
  return l;
}

// Resolves slot 1 with slot 2 as its successor, always towards the block lists; currentPoint
// advances with each element written.
void path_ResolveStoredElement() {
  ContourState& cs = Cs();
  ContourLineSlot e = LineSlot(cs.slots[1]), next = LineSlot(cs.slots[2]);
  g_contourSink = CONTOUR_SINK_BLOCKS;
  path_ResolveContourElement(cs.currentPoint, e, next);
}

// ---- Writing an element back --------------------------------------------------

void MoveBlocksAhead(const BlockQueueNode* node) {
  // Pushes the blocks queued before node onto the next queue in order; a node no longer queued
  // moves nothing.
  BlockQueue& q = Ch().contourQueue;
  if (!InQueue(q, node)) return;
  while (q.head != node) nc_QueuePush(q.next, nc_QueuePop(&q));
}

// Slot 1's block, taken off the queue; null when it is not there any more.
BlockQueueNode* TakeSlotBlock(const ContourSlot& s) {
  // The blocks ahead of slot 1's go first, so the element's block leaves the queue in program
  // order.
  BlockQueue& q = Ch().contourQueue;
  if (!InQueue(q, s.node)) return nullptr;
  MoveBlocksAhead(s.node);
  return nc_QueuePop(&q);
}

// Slot 2 is left empty, with status 0 and no node.
void AdvanceSlots(ContourState& cs) {
  cs.slots[0] = cs.slots[1];
  cs.slots[1] = cs.slots[2];
  cs.slots[2].status = 0;
  cs.slots[2].node = nullptr;
}

// Drops slot 1's block and those up to slot 2's; returns slot 2's block, or
// null (nothing dropped) when slot 2 has no block of its own behind slot 1's.
BlockQueueNode* DropToFollowingBlock(ContourState& cs, u32& dropped) {
  // Used when the successor's error is reported. The element's block and any blocks before the
  // successor's are freed and counted, so the error shows at the successor's block.
  BlockQueue& q = Ch().contourQueue;
  BlockQueueNode* target = cs.slots[2].node;
  if (!target || target == cs.slots[1].node || !InQueue(q, target) || !InQueue(q, cs.slots[1].node))
    return nullptr;
  MoveBlocksAhead(cs.slots[1].node);
  while (q.head != target) {
    nc_FreeNode(nc_QueuePop(&q));
    ++dropped;
  }
  AdvanceSlots(cs);
  return nc_QueuePop(&q);
}

using Bytes = std::vector<u8>;

// A six-byte record: length, type, then a 32-bit value.
void PutRecord(Bytes& out, u8 type, i32 v) {
  u8 r[6] = {6, type};
  plat::PutI32(r + 2, v);
  out.insert(out.end(), r, r + 6);
}

// The part of a programmed list that is kept, bounded by the list itself.
u32 Bounded(const u8* list, u16 offset) {
  // The last two bytes of a list are its end record, so an offset beyond that is clipped to the
  // end record's start.
  u32 end = brec_ListLength(list) - 2;
  return offset <= end ? offset : end;
}

// Keeps the list up to the error offset. An error record already there is kept as it is; otherwise
// a seven-byte error record with the status is appended. Everything after the offset is dropped.
void ErrorList(Bytes& out, const u8* list, u16 errorOffset, u16 status) {
  u32 at = Bounded(list, errorOffset);
  out.assign(list, list + at);
  const u8* r = list + at;
  if (!brec_IsEnd(r) && r[1] == BREC_ERROR) {
    out.insert(out.end(), r, r + r[0]);
    return;
  }
  u8 e[7] = {7, BREC_ERROR};
  plat::PutU16(e + 2, status);
  plat::PutU16(e + 4, 0);
  out.insert(out.end(), e, e + 7);
}

// Rebuilds the element's own block: the records up to behind the block number, then the motion
// kind, then the rest up to the end offset. The kind is appended to a G-code record found there,
// growing its length and count by one. If no such record exists, or it has kRecordMax bytes or
// more, a four-byte record of its own carries the kind.
void ElementList(Bytes& out, const u8* list, const ContourSlot& s, u8 kind) {
  u32 at = Bounded(list, s.afterNumberOffset);
  u32 end = Bounded(list, s.endOffset);
  if (end < at) end = at;
  out.assign(list, list + at);
  const u8* r = list + at;
  if (at < end && r[1] == BREC_GCODES && r[0] >= 3 && r[0] < kRecordMax) {
    out.insert(out.end(), r, r + r[0]);
    out[at] = static_cast<u8>(r[0] + 1);
    out[at + 2] = static_cast<u8>(r[2] + 1);
    out.push_back(kind);
    at += r[0];
  } else {
    out.insert(out.end(), {4, BREC_GCODES, 1, kind});
  }
  out.insert(out.end(), list + at, list + end);
}

// Inserted blocks open with an element-sequence record numbering them from 1; writing an element's
// own block resets the count.
void InsertedHead(Bytes& out, ContourState& cs) {
  out.assign({3, BREC_ELEMENT_SEQ, ++cs.insertedCount});
}

// Always two end records; an arc adds both centre coordinates under BREC_AXIS_LEAD plus the axis
// index, and its radius.
void ElementRecords(Bytes& out, const ContourState& cs, u8 kind, const i32* end, const i32* centre,
                    i32 radius) {
  PutRecord(out, cs.firstAxis, end[0]);
  PutRecord(out, cs.secondAxis, end[1]);
  if (!path_IsArcMotion(kind)) return;
  PutRecord(out, static_cast<u8>(BREC_AXIS_LEAD + cs.firstAxis), centre[0]);
  PutRecord(out, static_cast<u8>(BREC_AXIS_LEAD + cs.secondAxis), centre[1]);
  PutRecord(out, BREC_ARC_RADIUS, radius);
}

// Steps 1 and 4: the finished list goes into a node of its own size.
void PushList(BlockQueueNode* node, const Bytes& out) {
  ChannelRecord& ch = Ch();
  // Two extra bytes hold the end record. A null node means an inserted block, whose node is made
  // here. If either allocation fails, the node is freed and a system alarm raised instead of
  // pushing.
  u8* list = new (std::nothrow) u8[out.size() + 2];
  if (!node) node = new (std::nothrow) BlockQueueNode{};
  if (!list || !node) {
    delete[] list;
    if (node) nc_FreeNode(node);
    alm_RaiseSystemAlarm(CONTOUR_NO_MEMORY, g_interpChannelIndex);
    return;
  }
  std::memcpy(list, out.data(), out.size());
  list[out.size()] = 2;
  list[out.size() + 1] = BREC_END;
  // The node's previous list is replaced by the rebuilt one.
  delete[] node->list;
  node->list = list;
  nc_QueuePush(ch.contourQueue.next, node);
}

// Sets CONTOUR_HALTED, so path_EmitContourElement writes nothing more while it is set. An error on
// an inserted element (w 0) becomes a block of its own carrying the error number without
// CERR_FOLLOWING. Otherwise the element's block, or with CERR_FOLLOWING the successor's block, is
// cut at its error offset.
void WriteError(ContourState& cs, u16 status, u8 w, Bytes& out) {
  cs.flags |= CONTOUR_HALTED;
  if (!w) {
    InsertedHead(out, cs);
    u8 e[7] = {7, BREC_ERROR};
    plat::PutU16(e + 2, static_cast<u16>(status & ~CERR_FOLLOWING));
    out.insert(out.end(), e, e + 7);
    return PushList(nullptr, out);
  }
  cs.insertedCount = 0;
  u32 dropped = 0;
  BlockQueueNode* node = nullptr;
  if (status & CERR_FOLLOWING) node = DropToFollowingBlock(cs, dropped);
  if (!node) node = TakeSlotBlock(cs.slots[1]);
  status &= static_cast<u16>(~CERR_FOLLOWING);
  if (!node) return;
  ErrorList(out, node->list, cs.slots[1].errorOffset, status);
  // Header byte 3 grows by the blocks dropped, e.g. 1 plus 2 dropped gives 3, keeping their lines
  // counted.
  if (out.size() >= 4 && out[1] == BREC_EVENT && out[2] == EVT_HEADER)
    out[3] = static_cast<u8>(out[3] + dropped);
  PushList(node, out);
}

// With w set, the element's own block is rebuilt around its motion kind. Otherwise an inserted
// block is written, where a of 2 (the rapid that ends a departure) adds code 40 beside the kind.
void WriteElement(ContourState& cs, u8 kind, const i32* end, const i32* centre, i32 radius, u8 w, u8 a,
                  Bytes& out) {
  BlockQueueNode* node = nullptr;
  if (w) {
    cs.insertedCount = 0;
    node = TakeSlotBlock(cs.slots[1]);
    if (!node) return;
    ElementList(out, node->list, cs.slots[1], kind);
  } else {
    InsertedHead(out, cs);
    if (a == 2) out.insert(out.end(), {5, BREC_GCODES, 2, kind, 40});
    else out.insert(out.end(), {4, BREC_GCODES, 1, kind});
  }
  ElementRecords(out, cs, kind, end, centre, radius);
  PushList(node, out);
}

// Called once per emission: w marks an element's first emission, a its last. After the last, the
// slots advance and the blocks ahead of the new slot 1 move on. Only an element written without
// error updates g_written, previousPoint and currentPoint, so the next construction starts from
// its end.
void path_WriteContourElement(u16 status, u8 kind, const i32* end, const i32* centre, i32 radius, u8 w,
                              u8 a) {
  ContourState& cs = Cs();
  Bytes out;
  out.reserve(kBlockListMax + kAddedMax);
  if (status) WriteError(cs, status, w, out);  // 2.
  else WriteElement(cs, kind, end, centre, radius, w, a, out);  // 1., 3., 4.
  if (a) {  // 5.
    AdvanceSlots(cs);
    if (cs.slots[1].status == 1) MoveBlocksAhead(cs.slots[1].node);
  }
  if (status) return;
  // Lines carry a zero centre from the constructions; arc false keeps it from being used.
  g_written[g_interpChannelIndex] = {path_IsArcMotion(kind), kind, {static_cast<f64>(centre[0]), static_cast<f64>(centre[1])}};
  cs.previousPoint[0] = cs.currentPoint[0], cs.previousPoint[1] = cs.currentPoint[1];  // 6.
  cs.currentPoint[0] = end[0], cs.currentPoint[1] = end[1];
}

// Whole units, halves away from zero; false when the value has none.
bool ToUnits(f64 v, i32& out) {
  // Range is checked after rounding, and a NaN fails both comparisons; e.g. 2.5 gives 3 and -2.5
  // gives -3.
  f64 r = std::round(v);
  if (!(r >= std::numeric_limits<i32>::min() && r <= std::numeric_limits<i32>::max())) return false;
  out = static_cast<i32>(r);
  return true;
}

// ---- Stage step ---------------------------------------------------------------

void SetPlanePositions(ContourState& cs) {
  // currentPoint holds whole units from the start positions or written ends, so the casts lose
  // nothing there.
  cs.positions[cs.firstAxis] = static_cast<i32>(cs.currentPoint[0]);
  cs.positions[cs.secondAxis] = static_cast<i32>(cs.currentPoint[1]);
}

// Gives the translator the reached positions as its end point and previousPoint as its plane
// start, then clears the stage flag and unlinks the queue.
void FinishDrain(ChannelRecord& ch, ContourState& cs) {
  TranslatorState& t = ch.translator;
  std::memcpy(t.endPoint, cs.positions, sizeof t.endPoint);
  t.startPoint[cs.firstAxis] = static_cast<i32>(cs.previousPoint[0]);
  t.startPoint[cs.secondAxis] = static_cast<i32>(cs.previousPoint[1]);
  ch.stageFlags &= static_cast<u8>(~chbits::STAGE_CONTOUR);
  nc_QueueUnlink(&ch.contourQueue);
}

// Step 6: the blocks left in the queue move on as they are, unless one of them
// starts a new contour description.
void Drain(ChannelRecord& ch, ContourState& cs) {
  while (ch.contourQueue.count > 0) {
    BlockQueueNode* node = ch.contourQueue.head;
    i32 before[kAxisCount];
    std::memcpy(before, cs.positions, sizeof before);
    cs.walkNode = node;
    // Each block is collected again so positions and modal codes follow it; with the state at
    // draining nothing is cut from it.
    path_CollectContourBlock(node);
    // A block with contour items restarts the stage with the positions from before it; walkNode
    // becomes null, so collecting resumes at the head, which is this block.
    if (cs.contentBits & C_ITEMS) {
      i32 previous[kAxisCount];
      std::memcpy(previous, before, sizeof previous);
      previous[cs.firstAxis] = static_cast<i32>(cs.previousPoint[0]);
      previous[cs.secondAxis] = static_cast<i32>(cs.previousPoint[1]);
      u8 plane[4];
      std::memcpy(plane, cs.plane, sizeof plane);
      // A departure in the new description leaves tangentially to the element
      // resolved last, which the start of the description would forget.
      ContourSlot last = cs.slots[0];
      path_InitContourState(before, previous, cs.toolValue, plane, cs.motionCode, cs.compensationCode,
                            cs.flags);
      cs.slots[0] = last;
      return;
    }
    // Each passed block becomes slot 0, so a later departure looks back at the last block moved.
    cs.previousPoint[0] = cs.currentPoint[0], cs.previousPoint[1] = cs.currentPoint[1];
    cs.currentPoint[0] = cs.positions[cs.firstAxis], cs.currentPoint[1] = cs.positions[cs.secondAxis];
    path_StoreContourSlot(0);
    nc_QueuePush(ch.contourQueue.next, nc_QueuePop(&ch.contourQueue));
  }
  FinishDrain(ch, cs);
}

// Step 4: false when the step returns.
bool CollectNext(ChannelRecord& ch, ContourState& cs, u32 k) {
  // With no block left and the queue full, the element can never get a successor, so slot k takes
  // CERR_NO_FOLLOWER; otherwise the stage waits for more blocks.
  BlockQueueNode* node = path_NextContourBlock();
  if (!node) {
    if (ch.contourQueue.count >= ch.contourQueue.limit) {
      ContourSlot& s = cs.slots[k];
      s.status = CERR_NO_FOLLOWER;
      s.node = cs.walkNode;
      s.errorOffset = cs.errorOffset;
      s.endOffset = cs.endOffset;
    }
    return false;
  }
  cs.walkNode = node;
  path_CollectContourBlock(node);
  // An error or end condition stores what was collected and switches to resolving; a plane-axis
  // word stores the element; other blocks keep gathering into the same element.
  if (path_CheckContourBlock()) {
    path_StoreContourSlot(k);
    cs.state = CONTOUR_RESOLVING;
  } else if (cs.contentBits & C_PLANE_WORD) {
    path_StoreContourSlot(k);
  }
  return true;
}

}  // namespace

// Codes 0, 1, 10 and 11 are lines, 2, 3, 12 and 13 arcs; any other code is neither.
bool path_IsLineMotion(u8 motion) { return motion <= 1 || motion == 10 || motion == 11; }
bool path_IsArcMotion(u8 motion) { return (motion >= 2 && motion <= 3) || motion == 12 || motion == 13; }

// Resets the three slots and the collected items. A plane with an axis out of range or two equal
// axes falls back to axes 0 and 1 but sets CERR_CONTRADICTION for the first stored block.
void path_InitContourState(const i32* startPosition, const i32* previousPosition, i32 toolValue,
                           const u8* planeAxes, u8 motionCode, u8 compensationCode, u16 flags) {
  ContourState& cs = Cs();
  for (ContourSlot& s : cs.slots) s.status = 0, s.node = nullptr;
  std::memcpy(cs.plane, planeAxes, sizeof cs.plane);
  bool usable = planeAxes[0] < kAxisCount && planeAxes[1] < kAxisCount && planeAxes[0] != planeAxes[1];
  cs.firstAxis = usable ? planeAxes[0] : 0;
  cs.secondAxis = usable ? planeAxes[1] : 1;
  cs.toolValue = toolValue;
  cs.motionCode = motionCode;
  cs.compensationCode = compensationCode;
  cs.flags = flags;
  std::memcpy(cs.positions, startPosition, sizeof cs.positions);
  cs.currentPoint[0] = startPosition[cs.firstAxis], cs.currentPoint[1] = startPosition[cs.secondAxis];
  cs.previousPoint[0] = previousPosition[cs.firstAxis];
  cs.previousPoint[1] = previousPosition[cs.secondAxis];
  cs.walkNode = nullptr;
  cs.insertedCount = 0;
  ClearCollected(cs);
  // Without two plane axes no element can be built: the first block says so.
  cs.error = usable ? 0 : CERR_CONTRADICTION;
  cs.state = CONTOUR_COLLECTING;
}

void path_RunContourStage() {
  ChannelRecord& ch = Ch();
  ContourState& cs = ch.contour;
  for (;;) {
    const BlockQueue* next = ch.contourQueue.next;
    if (cs.flags & CONTOUR_HALTED) return;  // 1.
    // Each step needs kFreePlacesNeeded free places in the next queue; otherwise the stage returns
    // and is stepped again later.
    if (next->limit - next->count < kFreePlacesNeeded) return;
    if (cs.state == CONTOUR_COLLECTING &&  // 2.
        path_HasOpenContourElement(cs.slots[1].status, cs.slots[2].status, cs.slots[1].dataBits)) {
      path_ResolveStoredElement();
      if (cs.slots[1].status == 0) {
        cs.state = CONTOUR_RESOLVING;
        SetPlanePositions(cs);
      }
      return;
    }
    // New items go to slot 1 when it is free, else to slot 2 as its successor.
    u32 k = cs.slots[1].status == 0 ? 1 : 2;  // 3.
    if (cs.state == CONTOUR_COLLECTING) {  // 4.
      if (!CollectNext(ch, cs, k)) return;
      continue;
    }
    if (cs.state == CONTOUR_RESOLVING) {  // 5.
      while (!(cs.flags & CONTOUR_HALTED) && cs.slots[1].status != 0) path_ResolveStoredElement();
      cs.state = CONTOUR_DRAINING;
      continue;
    }
    return Drain(ch, cs);  // 6.
  }
}

// Returns 1..10 for a construction, 0 for an element written as programmed, or kClassInvalid when
// bits outside a class's items are set. Approach and departure need radius value 1. The successor
// arguments only matter on a line with a corner value whose successor is an arc without angle 1,
// which is invalid. An arc with end bits and nothing else is invalid.
u8 path_ClassifyContourElement(u16 bits, u16 nextBits, u8 motion, u8 nextMotion) {
  using namespace cbits;
  auto invalidIf = [](u8 c, bool invalid) { return invalid ? kClassInvalid : c; };
  bool nextUnangledArc = path_IsArcMotion(nextMotion) && !(nextBits & ANGLE_1);
  if (bits & (APPROACH | DEPARTURE))
    return invalidIf((bits & APPROACH) ? 9 : 10, (bits & 0x0EFC) || !(bits & RAD_1));
  if (path_IsLineMotion(motion)) {
    if ((bits & ANGLES) == ANGLES) return invalidIf(4, (bits & 0x003C) || ((bits & VALUE_2) && nextUnangledArc));
    if (bits & ANGLES) return invalidIf(3, (bits & 0x02BC) || ((bits & VALUE_1) && nextUnangledArc));
    if (bits & LEN_1) return invalidIf(1, (bits & 0x03BC) || nextUnangledArc);
    if (bits & RAD_1) return invalidIf(2, (bits & 0x02FC) || nextUnangledArc);
    return 0;
  }
  if ((bits & RAD_1) && (bits & ANGLE_2)) return invalidIf(6, bits & 0x06FC);
  if ((bits & ANGLE_1) && (bits & RAD_2)) return invalidIf(5, bits & 0x09FC);
  if ((bits & (RAD_1 | RAD_2)) && (bits & ANGLES)) return 0;
  if ((bits & CENTRE_A) && (bits & CENTRE_B)) return invalidIf(7, bits & 0x0FC0);
  if (bits & (RAD_1 | CENTRE_A)) return invalidIf(8, bits & 0x0EF0);
  if (bits & ENDS) return kClassInvalid;
  return 0;
}

bool path_IsContourElementDefined(u16 bits, u8 motion) {
  // Asked with a line as successor, so the successor test in the classification never applies.
  switch (path_ClassifyContourElement(bits, 0, motion, 1)) {
    case 1:
    case 2:
    case 9: return true;
    case 3: return (bits & cbits::VALUE_1) != 0;
    case 4: return (bits & cbits::VALUE_2) != 0;
    default: return false;
  }
}

// True when slot 1 can be resolved now: it holds an error, needs no successor, or its successor
// (or the successor's error) is stored.
bool path_HasOpenContourElement(u16 status1, u16 status2, u16 bits1) {
  if (status1 == 0) return false;
  if (status1 != 1 || !(bits1 & cbits::NEEDS_NEXT)) return true;
  return status2 != 0;
}

// An element's error goes out as it is, a successor's with CERR_FOLLOWING so WriteError reports it
// at the successor's block. Class 0 is written as programmed, with its centre from pointA and
// radius from value1.
void path_ResolveContourElement(f64* current, const ContourLineSlot& element, const ContourLineSlot& next) {
  auto error = [](u16 n) { path_EmitContourElement(n, 0, {}, {}, 0.0, 1, 1); };
  if (element.status == 0) return error(CERR_NO_FOLLOWER);  // 1.
  if (element.status > 1) return error(element.status);
  if (element.dataBits & cbits::NEEDS_NEXT) {  // 2.
    if (next.status == 0) return error(CERR_NO_FOLLOWER);
    if (next.status > 1) return error(static_cast<u16>(next.status | CERR_FOLLOWING));
  }
  u8 c = path_ClassifyContourElement(element.dataBits, next.dataBits, element.motion, next.motion);  // 3.
  if (c == kClassInvalid) return error(CERR_CONTRADICTION);
  if (c != 0) return path_ConstructContourElement(c, current, element, next);
  Vec2 end{element.endPoint[0], element.endPoint[1]};
  Vec2 centre{element.pointA[0], element.pointA[1]};
  path_EmitContourElement(0, element.motion, end, centre, element.value1, 1, 1);
}

void path_EmitContourElement(u16 status, u8 kind, Vec2 end, Vec2 centre, f64 radius, u8 w, u8 a) {
  // The reader receives every element and error even while halted, unrounded.
  if (g_contourSink == CONTOUR_SINK_READER) {
    par_AddContourElement(status, kind, end.x, end.y, centre.x, centre.y, radius, a);
    return;
  }
  if (Cs().flags & CONTOUR_HALTED) return;  // nothing follows an error of this resolution
  i32 e[2] = {}, c[2] = {}, r = 0;
  // Every coordinate and the radius must round into i32; otherwise an element without error
  // becomes CERR_RANGE.
  bool whole = ToUnits(end.x, e[0]) && ToUnits(end.y, e[1]) && ToUnits(centre.x, c[0]) &&
               ToUnits(centre.y, c[1]) && ToUnits(radius, r);
  if (status == 0 && !whole) status = CERR_RANGE;
  path_WriteContourElement(status, kind, e, c, r, w, a);
}

// Reads this channel's entry of g_written; centre and motion are set even when the result is
// false.
bool path_LastWrittenArc(Vec2& centre, u8& motion) {
  const Written& w = g_written[g_interpChannelIndex];
  centre = w.centre, motion = w.motion;
  return w.arc;
}
