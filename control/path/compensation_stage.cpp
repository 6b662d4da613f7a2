/*
 * Drives tool radius compensation over the channel's compensationQueue. Each list is decoded into
 * the CompensationRecord, checked, and each list with plane motion is stored as a look-ahead
 * element in slots 0 to 2. The kernel is called when all three slots are full, and sends its
 * output back through trc_InsertElementBlock. That call writes rewritten, inserted or error lists
 * into the hold through PushList and shifts the slots. r.state sequences the work: 1–4 collect
 * elements, 5 and 7 drain the remaining slots, 6 waits for a new G41/G42, and TRC_STATE_FINISHED
 * reads the rest of the contour for the hold's checks. trc_RunCompensationStage loops over these
 * states, pumping the hold between steps.
 */
#include "control/path/compensation_stage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/path/contour_stage.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_bits.h"
#include "platform/sys/bytes.h"

// The stage keeps three plane elements in look-ahead: slot 0 is the one the
// kernel compensates next, slots 1 and 2 tell it where the path goes on.
// Lists without plane motion between them pass on unchanged once the element
// before them has been written.

namespace {

// listFlags
constexpr u16 F_FIRST = 0x0001, F_SECOND = 0x0002, F_PLANE_MOTION = 0x0003, F_TOOL = 0x0004;
// F_PLANE_MOTION above is F_FIRST | F_SECOND, so a test against it is true when either plane axis
// changed, and equality with it means both did.
constexpr u16 F_MOTION = 0x0008, F_PLANE = 0x0010, F_COMP = 0x0020, F_SIGNS = 0x0040;
constexpr u16 F_ERROR = 0x0080, F_PROGRAM_END = 0x0100, F_STOP = 0x0200, F_CENTRE = 0x0400;
constexpr u16 F_TEXT_END = 0x0800;

// Tested against simFlags only while STATUS_SIMULATION is set; then it decides whether plane
// records are taken out and whether elements are written.
constexpr u8 SIM_COMPENSATED = 0x02;  // the simulation draws the compensated path

ChannelRecord& Ch() { return *g_interpChannel; }
CompensationRecord& Rec() { return g_interpChannel->compensation; }

// False when G40 has no group (255), so no code counts as a compensation code then.
bool InGroupOf40(const ChannelRecord& ch, u8 code) {
  u8 g = ch.md.groupOfG(40);
  return g != 255 && ch.md.groupOfG(code) == g;
}

// A bit table of 16 bytes, one bit per G code; codes 128 and up are never allowed, which makes
// decoding fall back to the group's default motion.
bool AllowedG(const ChannelRecord& ch, u8 code) {
  return code < 128 && (ch.md.allowedG()[code / 8] >> (code % 8) & 1);
}

bool IsMotion(u8 code) { return code <= 3 || (code >= 10 && code <= 13); }

// Walks at most q.count nodes, so a node pointer left over from a list that has since been popped
// or freed reads as absent.
bool InQueue(const BlockQueue& q, const BlockQueueNode* node) {
  const BlockQueueNode* n = q.head;
  for (u32 i = 0; i < q.count && n; ++i, n = n->next)
    if (n == node) return true;
  return false;
}

// Plane records are taken out only while collecting (states up to 4), and in simulation only when
// the compensated path is drawn; otherwise lists keep their programmed coordinates.
bool TakesRecordsOut(const ChannelRecord& ch, const CompensationRecord& r) {
  if (r.state > 4) return false;
  return !(ch.statusFlags & chbits::STATUS_SIMULATION) || (ch.simFlags & SIM_COMPENSATED);
}

// A value counts as changed when it differs from the last one, or whenever the motion is an arc,
// so a full circle with unchanged end coordinates still sets the plane flags.
void TakeAxis(CompensationRecord& r, const u8* rec) {
  u8 axis = rec[1];
  i32 v = plat::GetI32(rec + 2);
  bool changed = v != r.axisValue[axis] || trc_IsArc(r.motion);
  r.axisValue[axis] = v;
  if (!changed) return;
  if (axis == r.firstAxis) r.listFlags |= F_FIRST;
  if (axis == r.secondAxis) r.listFlags |= F_SECOND;
}

// M codes are read in pairs from byte 3 on, bounded by both the count at byte 2 and the record
// length; M2 or M30 mark the program end only when they share M30's group.
void TakeMCodes(const ChannelRecord& ch, CompensationRecord& r, const u8* rec, u16 offset) {
  u8 group = ch.md.groupOfG2(30);
  for (u32 k = 0; k < rec[2] && 4u + 2 * k < rec[0]; ++k) {
    u8 m = rec[3 + 2 * k];
    if ((m == 2 || m == 30) && group != 255 && ch.md.groupOfG2(m) == group) r.listFlags |= F_PROGRAM_END;
  }
  // The motion code is inserted after the M record.
  r.insertPos = static_cast<u16>(offset + rec[0]);
}

void TakeGCodes(const ChannelRecord& ch, CompensationRecord& r, const u8* rec, u16 offset) {
  // The insert point is the G record itself, so ProgrammedHead can append the motion code to it.
  r.insertPos = offset;
  for (u32 k = 0; k < rec[2] && 3u + k < rec[0]; ++k) {
    u8 l = rec[3 + k];
    if (IsMotion(l)) {
      r.motion = l;
      r.listFlags |= F_MOTION;
    } else if (InGroupOf40(ch, l)) {
      r.compCode = l;
      r.listFlags |= F_COMP;
    }
  }
}

void TakeTool(const ChannelRecord& ch, CompensationRecord& r, const u8* rec) {
  // The flag is set even for an empty or out-of-range row, but only a valid row changes the radius
  // and edge position.
  r.listFlags |= F_TOOL;
  u16 row = plat::GetU16(rec + 6);
  if (row == 0xFFFF || row >= kset::kToolCount) return;
  r.toolRow = row;
  r.edgePosition = ch.sd.toolKind(row);
  // The radius is the sum of two tool table columns, picked by the byte at offset 5.
  r.toolRadius = rec[5] == 'A' ? ch.sd.ToolTable(3, row) + ch.sd.ToolTable(6, row)
                               : ch.sd.ToolTable(1, row) + ch.sd.ToolTable(4, row);
}

// True when the record is to be taken out of the list.
bool TakeRecord(const ChannelRecord& ch, CompensationRecord& r, const u8* rec, u16 offset) {
  // Records shorter than their fixed length are left in the list and ignored. The plane axis
  // records, the centre lead records and the arc radius are taken out, because WriteElement writes
  // them again with compensated values.
  u8 type = rec[1];
  u8 fixed = brec_FixedLength(type);
  if (fixed != 0 && rec[0] < fixed) return false;
  if (type < kAxisCount) {
    TakeAxis(r, rec);
    return type == r.firstAxis || type == r.secondAxis;
  }
  if (type >= BREC_AXIS_LEAD && type < BREC_AXIS_LEAD + kAxisCount) {
    r.centreValue[type - BREC_AXIS_LEAD] = plat::GetI32(rec + 2);
    return true;
  }
  // Other centre records or a slot value cannot be rewritten here; they only raise the flag that
  // CheckLookAheadList turns into TRC_ERR_CENTRE_ITEMS.
  if ((type >= BREC_CENTRE && type < BREC_CENTRE + kAxisCount) || type == BREC_SLOT_VALUE) {
    r.listFlags |= F_CENTRE;
    return false;
  }
  switch (type) {
    case BREC_ARC_RADIUS: r.arcValue = plat::GetI32(rec + 2); return true;
    case BREC_EVENT:
      if (rec[0] >= 3 && rec[2] == EVT_STOP) r.listFlags |= F_STOP;
      if (rec[0] >= 3 && rec[2] == EVT_MDI_END) r.listFlags |= F_TEXT_END;
      break;
    case BREC_MCODES:
      if (rec[0] >= 3) TakeMCodes(ch, r, rec, offset);
      break;
    case BREC_GCODES:
      if (rec[0] >= 3) TakeGCodes(ch, r, rec, offset);
      break;
    case BREC_TOOL: TakeTool(ch, r, rec); break;
    case BREC_AXIS_SIGNS: r.listFlags |= F_SIGNS; break;
    case BREC_PLANE: std::memcpy(r.planeAxes, rec + 2, 4), r.listFlags |= F_PLANE; break;
    case BREC_ERROR:
      if (rec[0] < 4) break;
      r.blockError = plat::GetU16(rec + 2);
      r.errorPos = offset;
      r.listFlags |= F_ERROR;
      break;
    // The motion code and any error record go after the block number.
    case BREC_BLOCK_NO: r.errorPos = r.insertPos = static_cast<u16>(offset + rec[0]); break;
    default: break;
  }
  return false;
}

// Keeps the cursor's node and positions so the written error can find and cut the list it belongs
// to.
void SetSlotError(LookAheadElement& e, u16 status) {
  CompensationRecord& r = Rec();
  e.status = status;
  e.node = r.cursor;
  e.errorPos = r.errorPos;
  e.endPos = r.endPos;
}

// Sends the queue head to the hold unchanged, with no cut point and not as a move.
void PassListOn() {
  BlockQueue& q = Ch().compensationQueue;
  if (q.count > 0) trc_HoldList(nc_QueuePop(&q), 0, false);
}

bool QueueFull() {
  const BlockQueue& q = Ch().compensationQueue;
  return q.count >= q.limit;
}

bool PlaneMotion() { return (Rec().listFlags & F_PLANE_MOTION) != 0; }

// ---- Writing lists ----------------------------------------------------------

using Bytes = std::vector<u8>;

void PutRecord(Bytes& out, u8 type, i32 v) {
  u8 rec[6] = {6, type};
  plat::PutI32(rec + 2, v);
  out.insert(out.end(), rec, rec + 6);
}

// A kept part of a programmed list never reaches past its end record.
u32 Bounded(const u8* list, u16 offset) {
  // The end record is two bytes, so length minus 2 is its offset. For a 20-byte list, an offset of
  // 25 becomes 18.
  u32 end = brec_ListLength(list) - 2;
  return offset <= end ? offset : end;
}

// Closes the bytes with an end record and swaps them in for the node's old list; a null node gets
// a fresh one. If allocation fails, both are freed, the stage is finished and a system alarm is
// raised instead.
void PushList(BlockQueueNode* node, Bytes& out, u16 cut = 0, bool move = false) {
  out.insert(out.end(), {2, BREC_END});
  u8* list = new (std::nothrow) u8[out.size()];
  if (!node) node = new (std::nothrow) BlockQueueNode{};
  if (!list || !node) {
    delete[] list;
    if (node) nc_FreeNode(node);
    Rec().state = TRC_STATE_FINISHED;
    alm_RaiseSystemAlarm(TRC_NO_MEMORY, g_interpChannelIndex);
    return;
  }
  std::memcpy(list, out.data(), out.size());
  delete[] node->list;
  node->list = list;
  trc_HoldList(node, cut, move);
}

// The list of a slot, taken off the queue with everything ahead of it passed
// on; null when it is not there any more.
BlockQueueNode* TakeSlotList(const LookAheadElement& e) {
  BlockQueue& q = Ch().compensationQueue;
  // Null when the slot's list has already been passed on, for example by an earlier ShiftSlots.
  if (!InQueue(q, e.node)) return nullptr;
  while (q.head != e.node) PassListOn();
  return nc_QueuePop(&q);
}

// Takes slot 0's list and, for an error of slot 1, the lists up to slot 1's;
// the discarded lists are counted in the header of the one that is kept.
BlockQueueNode* TakeErrorList(u16& error, u16& errorPos) {
  CompensationRecord& r = Rec();
  BlockQueue& q = Ch().compensationQueue;
  LookAheadElement* e = &r.element[0];
  BlockQueueNode* node = TakeSlotList(*e);
  if ((error & TRC_ERR_FOLLOWING) && r.element[1].status != 0 && r.element[1].node != e->node &&
      InQueue(q, r.element[1].node)) {
    u32 dropped = 0;
    if (node) nc_FreeNode(node), ++dropped;
    while (q.head != r.element[1].node) nc_FreeNode(nc_QueuePop(&q)), ++dropped;
    node = nc_QueuePop(&q);
    e = &r.element[1];
    u8* list = node->list;
    // Only a list starting with a header event gets the count added at byte 3; the count is
    // truncated to 8 bits.
    if (list[0] >= 4 && list[1] == BREC_EVENT && list[2] == EVT_HEADER)
      list[3] = static_cast<u8>(list[3] + dropped);
  }
  error &= static_cast<u16>(~TRC_ERR_FOLLOWING);
  errorPos = e->errorPos;
  return node;
}

// kind 0 writes the error as a new inserted list. Other kinds cut the programmed list at the error
// position and keep an error record already standing there instead of adding a second one. Either
// way the stage finishes and slots 0 and 1 are cleared.
void WriteError(u8 kind, u16 error) {
  CompensationRecord& r = Rec();
  Bytes out;
  BlockQueueNode* node = nullptr;
  bool standing = false;
  if (kind != 0) {
    // Sequence numbers of inserted lists restart after each programmed list, so the first one
    // inserted after it gets 1.
    r.listCounter = 0;
    u16 errorPos = 0;
    node = TakeErrorList(error, errorPos);
    // An element that already left with its list reports in a list of its own.
    if (!node) out.assign({3, BREC_ELEMENT_SEQ, ++r.listCounter});
    if (node) {
      u32 at = Bounded(node->list, errorPos);
      out.assign(node->list, node->list + at);
      const u8* rec = node->list + at;
      standing = !brec_IsEnd(rec) && rec[1] == BREC_ERROR;
      if (standing) out.insert(out.end(), rec, rec + rec[0]);
    }
  } else {
    error &= static_cast<u16>(~TRC_ERR_FOLLOWING);
    out.assign({3, BREC_ELEMENT_SEQ, ++r.listCounter});
  }
  if (!standing) {
    // Error record: length 7, type, the 16-bit error at bytes 2–3 and the remaining bytes zero.
    u8 e[7] = {7, BREC_ERROR};
    plat::PutU16(e + 2, error);
    out.insert(out.end(), e, e + 7);
  }
  r.state = TRC_STATE_FINISHED;
  r.element[0].status = r.element[1].status = 0;
  PushList(node, out);
}

// The programmed list of slot 0 with the motion code added where it belongs.
void ProgrammedHead(Bytes& out, const u8* list, const LookAheadElement& e, u8 motion) {
  // The end is raised to the insert point so the copy after the G record cannot go backwards.
  u32 at = Bounded(list, e.insertPos);
  u32 end = Bounded(list, e.endPos);
  if (end < at) end = at;
  out.assign(list, list + at);
  const u8* rec = list + at;
  // An existing G record at the insert point is widened by one code when it fits under kRecordMax.
  // For example, a record of length 5 with 2 codes becomes length 6 with 3 codes, with the motion
  // last; otherwise a separate 4-byte G record is added.
  if (at < end && rec[1] == BREC_GCODES && rec[0] >= 3 && rec[0] < kRecordMax) {
    out.insert(out.end(), rec, rec + rec[0]);
    out[at] = static_cast<u8>(rec[0] + 1);
    out[at + 2] = static_cast<u8>(rec[2] + 1);
    out.push_back(motion);
    at += rec[0];
  } else {
    out.insert(out.end(), {4, BREC_GCODES, 1, motion});
  }
  out.insert(out.end(), list + at, list + end);
}

// The 28-byte geometry record holds the plane axes and refA. It then holds 8 raw bytes of
// refFactor for an arc, or refB and refC for a line.
void Reference(Bytes& out, bool arc, const i32* refA, const u8* refFactor, const i32* refB, const i32* refC) {
  CompensationRecord& r = Rec();
  u8 rec[28] = {28, BREC_ARC_GEOMETRY, r.firstAxis, r.secondAxis};
  plat::PutI32(rec + 4, refA[0]);
  plat::PutI32(rec + 8, refA[1]);
  if (arc) {
    std::memcpy(rec + 12, refFactor, 8);
  } else {
    plat::PutI32(rec + 12, refB[0]);
    plat::PutI32(rec + 16, refB[1]);
    plat::PutI32(rec + 20, refC[0]);
    plat::PutI32(rec + 24, refC[1]);
  }
  out.insert(out.end(), rec, rec + 28);
}

// kind 0 writes an inserted list with its own sequence number and G record. Other kinds rewrite
// slot 0's programmed list; if that list has already left the queue, nothing is written.
void WriteElement(u8 kind, u8 motion, const i32* end, const i32* centre, i32 arcRadius, const i32* refA,
                  const u8* refFactor, const i32* refB, const i32* refC) {
  CompensationRecord& r = Rec();
  const LookAheadElement& e0 = r.element[0];
  Bytes out;
  out.reserve(kBlockListMax + 64);
  BlockQueueNode* node = nullptr;
  u16 cut = 3;  // behind the sequence record of an inserted list
  if (kind != 0) {
    r.listCounter = 0;
    // kind 2, or a zero radius, turns an arc into G1.
    if (kind == 2 || arcRadius == 0) motion = trc_IsArc(motion) ? 1 : motion;
    node = TakeSlotList(e0);
    if (!node) return;
    // The hold may put an error record at whichever of the error and insert positions comes first.
    cut = static_cast<u16>(Bounded(node->list, std::min(e0.errorPos, e0.insertPos)));
    ProgrammedHead(out, node->list, e0, motion);
  } else {
    // An inserted line keeps slot 0's motion when both are line motions, so a rapid element stays
    // rapid.
    u8 code = path_IsLineMotion(e0.motion) && path_IsLineMotion(motion) ? e0.motion : motion;
    out.assign({3, BREC_ELEMENT_SEQ, ++r.listCounter, 4, BREC_GCODES, 1, code});
  }
  PutRecord(out, r.firstAxis, end[0]);
  PutRecord(out, r.secondAxis, end[1]);
  if (trc_IsArc(motion)) {
    PutRecord(out, static_cast<u8>(BREC_AXIS_LEAD + r.firstAxis), centre[0]);
    PutRecord(out, static_cast<u8>(BREC_AXIS_LEAD + r.secondAxis), centre[1]);
    PutRecord(out, BREC_ARC_RADIUS, arcRadius);
  }
  // Only rewritten programmed lists carry the reference geometry.
  if (kind != 0) Reference(out, trc_IsArc(motion), refA, refFactor, refB, refC);
  PushList(node, out, cut, true);
}

// After the shift, lists without plane motion that lie ahead of the new slot 0 are passed on,
// because the element before them has been written.
void ShiftSlots() {
  CompensationRecord& r = Rec();
  r.element[0] = r.element[1];
  r.element[1] = r.element[2];
  r.element[2] = LookAheadElement{};
  if (r.element[0].status != 1) return;
  BlockQueue& q = Ch().compensationQueue;
  if (!InQueue(q, r.element[0].node)) return;
  while (q.count > 0 && q.head != r.element[0].node) PassListOn();
}

// ---- Reading the contour for the hold ---------------------------------------------

// The element the list just decoded ends; G40 ends the compensation.
void NoteElement() {
  CompensationRecord& r = Rec();
  Vec2 end{static_cast<f64>(r.axisValue[r.firstAxis]), static_cast<f64>(r.axisValue[r.secondAxis])};
  Vec2 centre{static_cast<f64>(r.centreValue[r.firstAxis]), static_cast<f64>(r.centreValue[r.secondAxis])};
  // Arc elements hand over the decoded centre and radius; with G40 the element is noted as no wall
  // and the compensation end is noted too.
  trc_NoteElement(r.compCode != 40, trc_IsArc(r.motion), r.motion, end, centre, r.arcValue);
  if (r.compCode == 40) trc_NoteEnd();
}

// After an error the lists behind it never run: they are read for the
// contour the held moves are checked against, and dropped.
void ReadOn() {
  BlockQueue& q = Ch().compensationQueue;
  CompensationRecord& r = Rec();
  while (!trc_EndRead() && q.count > 0) {
    // Each list is decoded before it is freed, so the axis and centre values carry over from one
    // list to the next.
    r.cursor = q.head;
    trc_DecodeLookAheadList();
    if (r.listFlags & (F_PROGRAM_END | F_TEXT_END)) trc_NoteEnd();
    if (PlaneMotion()) NoteElement();
    // Flags are cleared per list here, because nothing is stored that would clear them.
    r.listFlags = 0;
    nc_FreeNode(nc_QueuePop(&q));
  }
}

// No list can come before something held has run: the reader has ended,
// halted or holds all the lines it may, and nothing waits before the stage.
bool Starved() {
  const ChannelRecord& ch = Ch();
  const ProgramReader& rd = ch.reader;
  // A reader that has neither ended nor halted, and holds fewer than kHeldLinesMax lines, can
  // still deliver.
  bool reading = !(rd.readerFlags & (RF_END | RF_HALT)) && rd.lineCount < kHeldLinesMax;
  return !reading && ch.contourQueue.count == 0 && ch.prepareQueue.count == 0;
}

// Everything a held move could cut has been read, or no more will come.
bool ContourKnown() {
  const ChannelRecord& ch = Ch();
  // Single step counts as known, so held moves are checked without waiting for the contour.
  if (trc_EndRead() || !trc_MovesUnchecked() || (ch.statusFlags & chbits::STATUS_SINGLE_STEP)) return true;
  return Starved() && ch.compensationQueue.count == 0;
}

// Every list that came has been read and the stage waits for more. The
// reader holds at most kHeldLinesMax lines that have not run: a contour
// longer than that is checked over what has been read.
void WaitForLists() {
  // States 6 and up check the hold elsewhere in the run loop.
  if (Rec().state >= 6 || !trc_MovesUnchecked() || !Starved()) return;
  trc_CheckHeld();
  trc_PumpHeld();
}

// ---- Stage states -------------------------------------------------------------

// One list of states 1-4: decode and check; false when the lists ran out.
enum class Read { None, Error, Plane, Other };

// first restarts at the queue head; otherwise the cursor advances. In state 4 every list is
// treated as carrying a compensation code, so CheckLookAheadList rejects any plane motion that is
// not G40.
Read ReadNext(u32 i, bool first) {
  CompensationRecord& r = Rec();
  if (first) r.cursor = Ch().compensationQueue.count ? Ch().compensationQueue.head : nullptr;
  else if (!trc_NextLookAheadList()) return Read::None;
  if (!r.cursor) return Read::None;
  trc_DecodeLookAheadList();
  if (r.state == 4) r.listFlags |= F_COMP;
  if (trc_CheckLookAheadList(i)) return Read::Error;
  return PlaneMotion() ? Read::Plane : Read::Other;
}

// Lists exhausted while an element is awaited.
bool Exhausted(u32 i) {
  // An empty, non-full queue only means waiting; only a full queue with no element is an error for
  // slot i.
  if (!QueueFull()) return false;
  SetSlotError(Rec().element[i], TRC_ERR_NO_ELEMENT);
  return true;
}

bool State1(u32 i) {
  CompensationRecord& r = Rec();
  Read rd = ReadNext(i, true);
  if (rd == Read::None) return false;
  // Error goes to state 7; a plane element is stored in slot i and goes to state 3; any other list
  // is passed on and waits in state 2.
  if (rd == Read::Error) r.state = 7;
  else if (rd == Read::Plane) trc_StoreLookAheadElement(i), r.state = 3;
  else r.state = 2, PassListOn();
  return true;
}

bool State2(u32 i) {
  CompensationRecord& r = Rec();
  for (;;) {
    // Each pass reads the new head, since the list before it has just been passed on.
    r.cursor = nullptr;
    Read rd = ReadNext(i, true);
    if (rd == Read::None) return Exhausted(i);
    if (rd == Read::Error) return r.state = 7, true;
    if (rd == Read::Plane) return trc_StoreLookAheadElement(i), r.state = 3, true;
    // listFlags are cleared only by storing an element, so the flags of all lists read since then
    // add up here.
    bool comp = r.listFlags & F_COMP;
    PassListOn();
    // A compensation code without plane motion before the first element ends this compensation,
    // and the stage waits for the next G41/G42.
    if (comp) return r.state = 6, true;
  }
}

bool State3(u32 i) {
  CompensationRecord& r = Rec();
  for (;;) {
    Read rd = ReadNext(i, false);
    if (rd == Read::None) break;
    if (rd == Read::Error) return r.state = 7, true;
    if (r.listFlags & F_COMP) {
      // A compensation code with plane motion is the last element (state 5); without plane motion,
      // state 4 waits for the G40 move.
      if (rd == Read::Plane) trc_StoreLookAheadElement(i), r.state = 5;
      else r.state = 4;
      return true;
    }
    if (rd != Read::Plane) continue;
    trc_StoreLookAheadElement(i);
    // Slot 2 filled: three elements are known and the kernel runs.
    if (i == 2) break;
    ++i;
  }
  // Also reached when the lists ran out early with slot 2 filled by an earlier call.
  if (r.element[2].status != 0) return trc_CompensateBlock(), true;
  return Exhausted(i);
}

bool State4(u32 i) {
  CompensationRecord& r = Rec();
  for (;;) {
    Read rd = ReadNext(i, false);
    if (rd == Read::None) return Exhausted(i);
    if (rd == Read::Error) return r.state = 7, true;
    // Other plane motions are rejected by the check, so the loop only goes on over lists without
    // plane motion.
    if (rd == Read::Plane && r.compCode == 40) return trc_StoreLookAheadElement(i), r.state = 5, true;
  }
}

// One list at a time, each let go before the next: a G41 list starts a new
// contour, which empties the hold. False when the stage has unlinked.
bool State6() {
  ChannelRecord& ch = Ch();
  CompensationRecord& r = Rec();
  // Waits until everything written for the previous contour has left the hold.
  if (!trc_HoldEmpty()) return true;
  if (ch.compensationQueue.count > 0) {
    r.cursor = ch.compensationQueue.head;
    i32 before[kAxisCount];
    // The axis values before the list are the start point of the new compensation.
    std::memcpy(before, r.axisValue, sizeof before);
    trc_DecodeLookAheadList();
    if ((r.listFlags & F_COMP) && (r.compCode == 41 || r.compCode == 42)) {
      u8 plane[4];
      std::memcpy(plane, r.planeAxes, sizeof plane);
      // The first decode ran in state 6 and took nothing out. After init sets state 1, the list is
      // decoded again from the reset record, and its plane records are taken out.
      trc_InitCompensation(r.toolRadius, before, plane, r.edgePosition, r.motion, r.compCode);
      r.cursor = ch.compensationQueue.head;
      trc_DecodeLookAheadList();
      if (trc_CheckLookAheadList(0)) r.state = 7;
      else if (PlaneMotion()) trc_StoreLookAheadElement(0), r.state = 3;
      else r.state = 2, PassListOn();
      return true;
    }
    PassListOn();
    return true;
  }
  // With the queue empty, the stage leaves the channel and unlinks its queue; the run loop then
  // returns.
  ch.stageFlags &= static_cast<u8>(~chbits::STAGE_COMPENSATION);
  nc_QueueUnlink(&ch.compensationQueue);
  return false;
}

}  // namespace

void trc_InitCompensation(i32 toolRadius, const i32* startPoint, const u8* planeAxes, u8 toolKind, u8 motionCode,
                          u8 compensationCode) {
  CompensationRecord& r = Rec();
  for (LookAheadElement& e : r.element) e = LookAheadElement{};
  r.toolRadius = toolRadius;
  r.edgePosition = toolKind;
  // One unit offset per edge position 0–8; positions above 8 use 0. For example, edge 3 with
  // radius 500 gives a nose offset of (-500, -500).
  static constexpr i8 kNose[9][2] = {{0, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  u8 edge = toolKind <= 8 ? toolKind : 0;
  r.noseOffset[0] = kNose[edge][0] * toolRadius;
  r.noseOffset[1] = kNose[edge][1] * toolRadius;
  std::memcpy(r.planeAxes, planeAxes, 4);
  // Axis numbers out of range fall back to 0 and 1.
  r.firstAxis = planeAxes[0] < kAxisCount ? planeAxes[0] : 0;
  r.secondAxis = planeAxes[1] < kAxisCount ? planeAxes[1] : 1;
  std::memcpy(r.axisValue, startPoint, sizeof r.axisValue);
  r.contourPoint[0] = r.toolPoint[0] = startPoint[r.firstAxis];
  r.contourPoint[1] = r.toolPoint[1] = startPoint[r.secondAxis];
  r.motion = motionCode;
  r.compCode = compensationCode;
  r.kernelFlags = 0;
  r.listFlags = 0;
  r.startCorner = 0;
  r.state = 1;
  trc_ResetHold({static_cast<f64>(r.contourPoint[0]), static_cast<f64>(r.contourPoint[1])});
}

u8 trc_NextLookAheadList() {
  CompensationRecord& r = Rec();
  const BlockQueue& q = Ch().compensationQueue;
  // With slot 0 empty or the cursor gone, reading restarts at the queue head, so the first list
  // read is the one after nothing.
  if (r.element[0].status == 0 || !r.cursor || !InQueue(q, r.cursor)) {
    r.cursor = q.count ? q.head : nullptr;
    return r.cursor != nullptr;
  }
  // 0 at the tail: no list follows the cursor yet.
  if (r.cursor == q.tail || !r.cursor->next) return 0;
  r.cursor = r.cursor->next;
  return 1;
}

void trc_DecodeLookAheadList() {
  ChannelRecord& ch = Ch();
  CompensationRecord& r = Rec();
  u8 motionGroup = ch.md.groupOfG(0);
  // A motion code that is not allowed is replaced by the default of G0's group, when that group
  // exists.
  if (!AllowedG(ch, r.motion) && motionGroup < kGroupCount) r.motion = ch.sd.defaultG(motionGroup);
  r.errorPos = r.insertPos = 0;
  bool takeOut = TakesRecordsOut(ch, r);
  u8* list = r.cursor->list;
  u32 length = brec_ListLength(list);
  u32 pos = 0;
  while (!brec_IsEnd(list + pos)) {
    u8 n = list[pos];
    // A taken-out record is closed over with memmove, and pos stays put so the record moved into
    // its place is read next. The move includes the end record.
    if (!TakeRecord(ch, r, list + pos, static_cast<u16>(pos)) || !takeOut) {
      pos += n;
      continue;
    }
    std::memmove(list + pos, list + pos + n, length - pos - n);
    length -= n;
  }
  // endPos is the offset of the end record after all take-outs.
  r.endPos = static_cast<u16>(pos);
}

void trc_StoreLookAheadElement(u32 slot) {
  CompensationRecord& r = Rec();
  LookAheadElement& e = r.element[slot];
  e.node = r.cursor;
  e.endPoint[0] = r.axisValue[r.firstAxis];
  e.endPoint[1] = r.axisValue[r.secondAxis];
  e.centre[0] = r.centreValue[r.firstAxis];
  e.centre[1] = r.centreValue[r.secondAxis];
  e.arcValue = r.arcValue;
  e.toolRadius = r.toolRadius;
  e.motion = r.motion;
  e.compCode = r.compCode;
  e.endPos = r.endPos;
  e.errorPos = r.errorPos;
  e.insertPos = r.insertPos;
  e.status = 1;
  // The element is noted for the hold's contour, and the flags start over for the next list.
  NoteElement();
  r.listFlags = 0;
}

u8 trc_CheckLookAheadList(u32 slot) {
  ChannelRecord& ch = Ch();
  CompensationRecord& r = Rec();
  LookAheadElement& e = r.element[slot];
  u16 f = r.listFlags;
  // Tool changes and new compensation selections are errors only once elements are being collected
  // (states 3 and 4).
  bool running = r.state == 3 || r.state == 4;
  bool plane = f & F_PLANE_MOTION;
  bool arc = trc_IsArc(r.motion);
  // Checks run in order and the last one that matches sets the status, so a stop or single step
  // overrides every other error.
  if (f & F_ERROR) e.status = r.blockError;
  if ((f & F_TOOL) && r.toolRow != 0 && running) e.status = TRC_ERR_TOOL;
  if ((f & F_MOTION) && r.motion == 33) e.status = TRC_ERR_MOTION_33;
  if (plane && arc && (f & F_PLANE_MOTION) != F_PLANE_MOTION) e.status = TRC_ERR_ARC_AXES;
  if ((f & F_COMP) && plane) {
    if (r.compCode != 40 && (running || arc)) e.status = TRC_ERR_SELECT;
    if (r.compCode == 40 && arc) e.status = TRC_ERR_END;
  }
  if (f & (F_PROGRAM_END | F_TEXT_END)) {
    trc_NoteEnd();
    // In state 3 the program may end only in a list that both ends the compensation and moves in
    // the plane.
    if (r.state == 3 && (f & (F_COMP | F_PLANE_MOTION)) != (F_COMP | F_PLANE_MOTION)) e.status = TRC_ERR_END;
    if (r.state == 4 && !plane) e.status = TRC_ERR_END;
  }
  if (f & (F_PLANE | F_SIGNS)) e.status = TRC_ERR_PLANE;
  if (f & F_CENTRE) e.status = TRC_ERR_CENTRE_ITEMS;
  if ((ch.statusFlags & chbits::STATUS_SINGLE_STEP) || (f & F_STOP)) e.status = TRC_ERR_NO_ELEMENT;
  // Status 0 or 1 means no error.
  if (e.status < 2) return 0;
  SetSlotError(e, e.status);
  return 1;
}

void trc_InsertElementBlock(u8 kind, u8 motion, const i32* end, const i32* centre, i32 arcRadius, const i32* refA,
                            const u8* refFactor, const i32* refB, const i32* refC, u16 error, u8 finish) {
  ChannelRecord& ch = Ch();
  // An error writes its list and finishes the stage; no slot shift follows.
  if (error != 0) return WriteError(kind, error);
  if (!(ch.statusFlags & chbits::STATUS_SIMULATION) || (ch.simFlags & SIM_COMPENSATED))
    WriteElement(kind, motion, end, centre, arcRadius, refA, refFactor, refB, refC);
  // finish shifts the slots even when simulation wrote nothing.
  if (finish) ShiftSlots();
}

void trc_RunCompensationStage() {
  CompensationRecord& r = Rec();
  for (;;) {
    // Once finished, the remaining lists are read for the contour before the hold is checked.
    if (r.state == TRC_STATE_FINISHED) ReadOn();
    bool known = r.state == 6 || (r.state == TRC_STATE_FINISHED && ContourKnown());
    if (known || trc_HoldFull()) trc_CheckHeld();
    trc_PumpHeld();
    // Returns while held moves wait for room, leaving the slots untouched.
    if (r.state == TRC_STATE_FINISHED || r.state == 0 || trc_HeldWaiting()) return;
    u32 i = 0;
    while (i < 3 && r.element[i].status != 0) ++i;
    if (i == 3) {
      trc_CompensateBlock();
      continue;
    }
    bool repeat = false;
    switch (r.state) {
      case 1: repeat = State1(i); break;
      case 2: repeat = State2(i); break;
      case 3: repeat = State3(i); break;
      case 4: repeat = State4(i); break;
      case 5:
        if (r.element[0].status != 0) trc_CompensateBlock();
        else r.state = 6;
        repeat = true;
        break;
      case 6: repeat = State6(); break;
      default:
        while (r.state != TRC_STATE_FINISHED && r.element[0].status != 0) trc_CompensateBlock();
        r.state = TRC_STATE_FINISHED;
        repeat = true;
        break;
    }
    // A state that cannot go on without more lists ends the call, after checking the hold if the
    // reader can deliver nothing more.
    if (!repeat) return WaitForLists();
  }
}
