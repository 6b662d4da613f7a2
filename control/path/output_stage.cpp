/*
 * Turns the record list of the block at the head of a channel's outputQueue into axis-controller
 * frames and PLC frames, one block per OutputBlock call. path_RunOutputStage keeps calling
 * OutputBlock while the stage is not halted, sentBlocks has room, blocks wait and the ring has
 * kStartRoom free bytes. OutputBlock builds a scratch Block and WalkRecords dispatches each record
 * through HandleRecord, which updates modal copies, targets and limits and stages frames. Limit
 * violations are written back into the list as an error record and halt the stage. While
 * searching, records only update modal state until the start-line event, when EndSearch sends one
 * summary of it.
 */
#include "control/path/output_stage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "control/nc/block_executor.h"
#include "control/nc/block_record.h"
#include "control/nc/language.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/path/geometry.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"

using namespace chbits;

// A block goes out whole or not at all. Its records are walked on a scratch
// copy of the stage state and of the list while its frames are built into a
// FrameStage; only when every frame fits into the block stream are the frames
// appended, the state and the list committed and the block handed on.
// Otherwise the block stays at the head of outputQueue until the machine link
// has drained the stream, so the axis controller never receives part of one.

namespace {

// Set when an error record is inserted or met; it stops WalkRecords after the current record,
// AllocateNodes building PLC frames and path_RunOutputStage starting another block.
constexpr u16 STAGE_HALTED = 0x0001;
// Handshake a 'p' frame carries once an M-control event has been seen.
constexpr u16 HANDSHAKE_PLC = 0x0300;
// Only gates starting another block; whether a block fits is decided from its staged ringBytes.
constexpr u32 kStartRoom = 51;
// Extra room in the working list for the 9-byte records LeaveCuttingSpeed inserts and for
// InsertError's error and end records.
constexpr u32 kListSlack = 64;
// The search summary may fill two PLC frames; AllocateNodes splits it at kPlcFrameEntries.
constexpr u32 kSearchPlcEntries = 2 * kPlcFrameEntries;
constexpr u8 NONE = 255;
constexpr u8 SEQ_SEARCH_END = 255;
// Spindle record kinds; SPEED_LIMIT is also the mode byte of its 'S' frame.
constexpr u8 SPINDLE_POSITION = 19, SPEED_LIMIT = '\\';
constexpr f64 kPi = 3.14159265358979323846;

// Each entry is a letter followed by a u16 value written with PutU16.
struct PlcFrame {
  u8 count;
  u8 entries[kSearchPlcEntries][3];
};

struct Block {
  ChannelRecord& ch;
  u8 channel;
  OutputStageState o;  // scratch copy of ch.output
  u8* list;            // working copy of the node's list
  u32 capacity;
  // Taken from ch.blockSeq; written into the block's 'G', 'R', 'D', 'p' and 'N' frames.
  u8 seq;
  // Snapshots of the search and dry-run status flags when the block starts; searching turns false
  // inside EndSearch.
  bool searching;
  bool dryRun;
  bool failed = false;       // no room in the stage or the list
  u16 configAlarm = 0;       // raised once the block is settled: a reset frees the queues
  bool searchEnded = false;
  FrameStage stage{};
  // plc[1] takes M codes in the machine data's outputSet, plc[0] all other M codes plus T and H.
  PlcFrame plc[2]{};
  PlcFrame searchPlc{};
  u16 handshake = 0;
  // pSent: the block's own 'p' is staged. markerBearing: a frame carrying the block's sequence is
  // staged, so OutputBlock adds no 'N' marker.
  bool pSent = false, markerBearing = false;
  u8 spindleM = NONE;
  // Bit per axis given a target in this block; HandleEnd copies those targets into
  // lastOutputPosition.
  u8 axisMask = 0;
  // Last targeted axis outside the plane; it makes an arc a helix.
  u8 thirdAxis = NONE;
  u8 savedMotion = NONE;
  // Offset just past the block-number record, where InsertError writes; 0 until one is seen.
  u32 insertAt = 0;
  i32 target[kAxisCount] = {};
  i32 centre[kAxisCount] = {};
};

bool Halted(const Block& b) { return (b.o.stageFlags & STAGE_HALTED) != 0; }
// Arc motion codes; their end points go out through OutputArc, so OutputStraightMove skips them.
bool IsArcCode(u8 code) { return code == 2 || code == 3 || code == 12 || code == 13; }

// Groups outside kGroupCount collapse into NONE so callers test one value.
u8 Group(const ChannelRecord& ch, u32 gIndex) {
  u8 g = ch.md.groupOfG(gIndex);
  return g < kGroupCount ? g : NONE;
}
// Callers compare the result with the index itself, e.g. CodeInGroupOf(ch, gCopy, 17) == 17 means
// 17 is active in its group.
u8 CodeInGroupOf(const ChannelRecord& ch, const u8* copy, u32 gIndex) {
  u8 g = Group(ch, gIndex);
  return g == NONE ? NONE : copy[g];
}
u8 Motion(const Block& b) { return CodeInGroupOf(b.ch, b.o.gCopy, 0); }

// Axis index of a letter; a letter the frame needs but the channel lacks is a
// configuration alarm, never an index.
int AxisOf(Block& b, u8 letter) {
  int axis = link_FindAxisIndex(letter, b.channel);
  if (axis >= 0 && axis < static_cast<int>(kAxisCount)) return axis;
  // Only recorded here; OutputBlock raises it after the block is settled, and callers skip their
  // frame.
  b.configAlarm = PATH_ALARM_AXIS_NOT_CONFIGURED;
  return -1;
}

// ---- Frames -------------------------------------------------------------------

struct Frame {
  u8 b[kFrameMax];
  u8 n = 4;
  void U8(u8 v) { b[n++] = v; }
  void I32(i32 v) {
    plat::PutI32(b + n, v);
    n += 4;
  }
};

Frame AcFrame(u8 channel, u8 letter) {
  Frame f;
  f.b[1] = g_amsd->acAddress(channel);
  f.b[2] = g_amsd->pcAddress(channel);
  f.b[3] = letter;
  return f;
}

// On overflow the stage is left unchanged. Example: a frame with n = 5 gives entry 7 (handshake
// plus frame) and takes 8 stage bytes and 8 ringBytes.
int Stage(FrameStage& s, Frame& f, u16 handshake = 0) {
  f.b[0] = f.n;
  u32 entry = 2u + f.n;
  if (s.used + 1 + entry > sizeof s.bytes) {
    s.overflow = true;
    return 0;
  }
  u8* p = s.bytes + s.used;
  p[0] = static_cast<u8>(entry);
  plat::PutU16(p + 1, handshake);
  std::memcpy(p + 3, f.b, f.n);
  s.used += 1 + entry;
  s.ringBytes += entry + 1;
  return 1;
}

// A failed block is dropped in OutputBlock with PATH_ALARM_STREAM_FULL.
void Queue(Block& b, Frame& f) {
  if (!Stage(b.stage, f)) b.failed = true;
}

void QueueSync(Block& b, u8 seq, u16 handshake) {
  if (!path_QueuePlcSyncFrame(b.stage, seq, handshake, b.channel)) b.failed = true;
}

void QueueSpindle(Block& b, u8 mCode) {
  if (!path_QueueSpindleFrame(b.stage, mCode, b.channel)) b.failed = true;
}

// The block's own 'p': it carries the block's handshake once.
void QueueBlockSync(Block& b) {
  QueueSync(b, b.seq, b.handshake);
  // Cleared so the handshake goes out on one 'p' only.
  b.handshake = 0;
  b.pSent = b.markerBearing = true;
}

// 'S' frame: mode, current gear stage and value.
void QueueSpeed(Block& b, u8 mode, i32 value) {
  Frame f = AcFrame(b.channel, 'S');
  f.U8(mode);
  f.U8(b.ch.sd.gearStage());
  f.I32(value);
  Queue(b, f);
}

void QueueFeed(Block& b, u8 kind, i32 feed) {
  Frame f = AcFrame(b.channel, 'F');
  f.U8(kind);
  f.I32(feed);
  Queue(b, f);
}

// Sends the reference as the X axis index and xReference; no frame when X is not configured.
void QueueXReference(Block& b) {
  int x = AxisOf(b, 'X');
  if (x < 0) return;
  Frame f = AcFrame(b.channel, '7');
  f.U8(static_cast<u8>(x));
  f.I32(b.o.xReference);
  Queue(b, f);
}

// Entries beyond capacity are dropped silently; capacity can be below the array size, as for
// ungrouped M codes in BuildSearchPlcFrame.
void AddPlcEntry(PlcFrame& frame, u32 capacity, u8 letter, u16 value) {
  if (frame.count >= capacity) return;
  u8* e = frame.entries[frame.count++];
  e[0] = letter;
  plat::PutU16(e + 1, value);
}

// Internal M index to its M number; indexes above 127 give 0xFFFF.
u16 MNumber(const ChannelRecord& ch, u8 code) { return code <= 127 ? ch.mNumberOfIndex[code] : 0xFFFF; }

// [4 + 3n][PLC][PC]['S'] and the entries first..first+count.
u8* CopyPlcFrame(const PlcFrame& frame, u32 first, u32 count, u8 channel) {
  // The caller owns the array; FreeSentNode releases it. With count 32 the length byte is 4 + 96 =
  // 100.
  u8* bytes = new (std::nothrow) u8[4 + 3 * count];
  if (!bytes) return nullptr;
  bytes[0] = static_cast<u8>(4 + 3 * count);
  bytes[1] = g_amsd->plcAddress(channel);
  bytes[2] = g_amsd->pcAddress(channel);
  bytes[3] = 'S';
  std::memcpy(bytes + 4, frame.entries[first], 3 * count);
  return bytes;
}

// ---- Error records ------------------------------------------------------------

// [7 + n][212][u16 alarm][u16 0][u8 n][payload] and the end record replace
// everything from the insertion point on.
void InsertError(Block& b, u16 alarm, const u8* payload, u8 n) {
  // 7 + n bytes of error record and 2 of end record must fit; capacity includes kListSlack. With n
  // = 5 that is 14 bytes.
  if (b.insertAt + 9u + n > b.capacity) {
    b.failed = true;
    return;
  }
  u8* p = b.list + b.insertAt;
  p[0] = static_cast<u8>(7 + n);
  p[1] = BREC_ERROR;
  plat::PutU16(p + 2, alarm);
  plat::PutU16(p + 4, 0);
  p[6] = n;
  if (n) std::memcpy(p + 7, payload, n);
  p[7 + n] = 2;
  p[8 + n] = BREC_END;
  b.o.stageFlags |= STAGE_HALTED;
}

void InsertLimitError(Block& b, u16 alarm, u8 mask, const i32* excess) {
  // Five bytes per violating axis: its index and its signed excess.
  u8 payload[5 * kAxisCount];
  u8 n = 0;
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (!(mask & (1u << a))) continue;
    payload[n] = a;
    plat::PutI32(payload + n + 1, excess[a]);
    n += 5;
  }
  InsertError(b, alarm, payload, n);
}

// ---- Moves --------------------------------------------------------------------

void OutputStraightMove(Block& b) {
  // 1.
  if (!(b.ch.simFlags & SIM_REAL_OUTPUT)) {
    // Scratch copies, since path_CheckLinearLimits rewrites mask and targets; the block's own
    // targets stay intact.
    u8 mask = b.axisMask;
    i32 excess[kAxisCount];
    std::memcpy(excess, b.target, sizeof excess);
    u16 alarm = 0;
    // On a violation the error record replaces the rest of the list and no move frame goes out.
    if (path_CheckLinearLimits(b.o, &mask, excess, &alarm)) return InsertLimitError(b, alarm, mask, excess);
  }
  // 2.
  u8 motion = Motion(b);
  // During a search the target is still remembered by HandleEnd; only the frame is skipped.
  if (IsArcCode(motion) || b.searching) return;
  // 3.
  Frame f = AcFrame(b.channel, 'G');
  f.U8(b.seq);
  if (path_IsTOptionActive(b.o.gCopy, b.o.mCopy, b.channel)) f.U8('T');
  // Rapid when motion is 0 or 10 or index 28 is active in its group; 'Q' and the 'G' for motion 33
  // are left out on a dry run.
  bool rapid = motion == 0 || motion == 10 || CodeInGroupOf(b.ch, b.o.gCopy, 28) == 28;
  if (rapid && !b.dryRun) f.U8('Q');
  if (motion == 33 && !b.dryRun) f.U8('G');
  for (u8 a = 0; a < kAxisCount; ++a) {
    if (!(b.axisMask & (1u << a))) continue;
    f.U8(a);
    f.I32(b.target[a]);
  }
  b.markerBearing = true;
  Queue(b, f);
}

f64 AngleOf(const Block& b, const i32* point, u8 p1, u8 p2) {
  f64 angle = std::atan2(static_cast<f64>(point[p2]) - b.centre[p2], static_cast<f64>(point[p1]) - b.centre[p1]);
  // Maps atan2's (-π, π] into [0, 2π).
  return angle < 0 ? angle + 2 * kPi : angle;
}

// Swept angle of the arc from the last output position to the target.
f64 SweptAngle(const Block& b, u8 p1, u8 p2, u8 motion) {
  const i32* start = b.o.lastOutputPosition;
  // Start equal to end in the plane is taken as a full circle.
  if (start[p1] == b.target[p1] && start[p2] == b.target[p2]) return 2 * kPi;
  f64 s = AngleOf(b, start, p1, p2), e = AngleOf(b, b.target, p1, p2);
  f64 swept = (motion == 3 || motion == 13) ? e - s : s - e;
  // Example: start at π/2 and end at 0 give -π/2 for motion 3, wrapped to 3π/2, and π/2 for the
  // other direction.
  return swept < 0 ? swept + 2 * kPi : swept;
}

// Step 1 of the arc output: the third axis, the plane and the arc limits.
bool ArcPassesLimits(Block& b, u8 p1, u8 p2, i32 radius, u8 motion) {
  // With SIM_REAL_OUTPUT set no limit is checked, as in OutputStraightMove.
  if (b.ch.simFlags & SIM_REAL_OUTPUT) return true;
  if (b.thirdAxis != NONE) {
    u8 mask = static_cast<u8>(1u << b.thirdAxis);
    i32 excess[kAxisCount];
    std::memcpy(excess, b.target, sizeof excess);
    u16 alarm = 0;
    if (path_CheckLinearLimits(b.o, &mask, excess, &alarm)) {
      InsertLimitError(b, alarm, mask, excess);
      return false;
    }
    // A third axis requires index 17 active in its group; the payload is the first plane axis.
    if (CodeInGroupOf(b.ch, b.o.gCopy, 17) != 17) {
      InsertError(b, ERR_ARC_THIRD_AXIS, &p1, 1);
      return false;
    }
  }
  const u8 plane[2] = {p1, p2};
  u16 alarm = 0;
  u8 axis = 0;
  // A zero result means the arc stays inside every bound.
  if (!path_CheckArcLimits(b.o, plane, b.centre, b.target, radius, motion, &alarm, &axis,
                           b.o.lastOutputPosition))
    return true;
  InsertError(b, alarm, &axis, 1);
  return false;
}

void OutputArc(Block& b, i32 radius) {
  u8 motion = Motion(b);
  u8 p1 = b.o.planeAxes[0], p2 = b.o.planeAxes[1];
  // Plane axes out of range fail the whole block with a configuration alarm.
  if (p1 >= kAxisCount || p2 >= kAxisCount) {
    b.configAlarm = PATH_ALARM_AXIS_NOT_CONFIGURED;
    b.failed = true;
    return;
  }
  // During a search the limits are still checked but no frame is built.
  if (!ArcPassesLimits(b, p1, p2, radius, motion) || b.searching) return;  // 1., 2.
  Frame f = AcFrame(b.channel, 'R');  // 3.
  f.U8(b.seq);
  f.U8((motion == 3 || motion == 13) ? '3' : '2');
  if (path_IsTOptionActive(b.o.gCopy, b.o.mCopy, b.channel)) f.U8('T');
  if (b.thirdAxis != NONE) {  // 4.
    u8 t = b.thirdAxis;
    f64 d = std::fabs(static_cast<f64>(b.target[t]) - b.o.lastOutputPosition[t]);
    f64 travel = SweptAngle(b, p1, p2, motion) * std::fabs(static_cast<f64>(radius));
    // Requiring travel > d keeps d * 65536 / travel below 65536, so the slope fits a u16. Example:
    // radius 1000, quarter arc gives travel ≈ 1570.8; d = 500 gives slope ≈ 20861.
    if (travel <= d) return InsertError(b, ERR_HELIX_STEEP, nullptr, 0);
    f.U8('H');
    f.I32(b.target[t]);
    f.U8('R');
    u16 slope = static_cast<u16>(d * 65536.0 / travel);
    // Low byte first.
    f.U8(static_cast<u8>(slope));
    f.U8(static_cast<u8>(slope >> 8));
  }
  // Per plane axis: index and end point, then index + 4 and centre.
  for (u8 a : {p1, p2}) {  // 5.
    f.U8(a);
    f.I32(b.target[a]);
    f.U8(static_cast<u8>(a + 4));
    f.I32(b.centre[a]);
  }
  b.markerBearing = true;
  Queue(b, f);
}

// ---- Search end ---------------------------------------------------------------

// The PLC learns the modal state collected during the search: every used M
// group, the ungrouped M codes, T and H. The entries go into the node's two
// PLC frames; ungrouped codes beyond their room are left out so that the
// frames never overflow and the groups, T and H always arrive.
void BuildSearchPlcFrame(Block& b, u8& spindleM) {
  const ChannelRecord& ch = b.ch;
  const OutputStageState& o = b.o;
  PlcFrame& frame = b.searchPlc;
  // The M group of index 5 holds the spindle direction that EndSearch may send.
  u8 spindleGroup = ch.md.groupOfG2(5);
  // Room reserved for the T and H entries, which are added after the ungrouped codes.
  u32 tail = (o.tWord != 0xFFFF) + (o.hWord != 0xFFFF);
  for (u32 g = 0; g < kGroupCount; ++g) {
    if (!nc_TestBit(o.mGroupsUsed, g) || o.mCopy[g] == NONE) continue;
    if (g == spindleGroup) spindleM = o.mCopy[g];
    AddPlcEntry(frame, kSearchPlcEntries, 'M', MNumber(ch, o.mCopy[g]));
  }
  for (u32 m = 0; m < 128; ++m)
    if (nc_TestBit(o.ungroupedMSet, m))
      AddPlcEntry(frame, kSearchPlcEntries - tail, 'M', MNumber(ch, static_cast<u8>(m)));
  if (o.tWord != 0xFFFF) AddPlcEntry(frame, kSearchPlcEntries, 'T', o.tWord);
  if (o.hWord != 0xFFFF) AddPlcEntry(frame, kSearchPlcEntries, 'H', o.hWord);
}

void QueueRepositioning(Block& b) {
  Frame f = AcFrame(b.channel, 'G');
  // Rapid move back to the last output position of the first three axes in the machine data's axis
  // mask.
  f.U8(SEQ_SEARCH_END);
  f.U8('Q');
  for (u8 a = 0; a < 3; ++a) {
    if (!(b.ch.md.axisMask() & (1u << a))) continue;
    f.U8(a);
    f.I32(b.o.lastOutputPosition[a]);
  }
  Queue(b, f);
}

// Steps 2, 3 and 5 (flags, node, status) happen when the block is committed.
void EndSearch(Block& b) {
  const ChannelRecord& ch = b.ch;
  b.searching = false;  // 1.
  b.searchEnded = true;
  u8 spindleM = NONE;
  BuildSearchPlcFrame(b, spindleM);  // 3.
  QueueXReference(b);                // 4.
  // CYCLE_M_CONTROL is set by an M-control event seen during the search.
  QueueSync(b, SEQ_SEARCH_END, (ch.cycleFlags & CYCLE_M_CONTROL) ? HANDSHAKE_PLC : 0);  // 6.
  // A summary longer than one PLC frame is split into two by AllocateNodes, and each needs its own
  // 'p'.
  if (b.searchPlc.count > kPlcFrameEntries) QueueSync(b, SEQ_SEARCH_END, 0);
  QueueSpeed(b, SPEED_LIMIT, b.o.speedLimit);  // 7.
  if (!b.dryRun) {                            // 8.
    // The feed kind is the active code in the group of index 94.
    QueueFeed(b, CodeInGroupOf(ch, b.o.gCopy, 94), b.o.feed);
    u8 speedCode = CodeInGroupOf(ch, b.o.gCopy, 96);
    // Sent when a speed is known or index 96 is active.
    if (b.o.spindleSpeed != 0 || speedCode == 96) QueueSpeed(b, speedCode, b.o.spindleSpeed);
    if (spindleM != NONE && (ch.md.configFlags() & CONFIG_AC_SPINDLE_DIRECTION)) QueueSpindle(b, spindleM);
  }
  // A dialect option bit chooses a repositioning move instead of a plain 'N' marker.
  if (ch.md.dialectOptions(3) & 0x02) QueueRepositioning(b);  // 9.
  else if (!path_QueueBlockMarkerFrame(b.stage, SEQ_SEARCH_END, b.channel)) b.failed = true;
}

// ---- Records ------------------------------------------------------------------

void HandleMCodes(Block& b, const u8* r) {
  const ChannelMachineData& md = b.ch.md;
  u8 count = r[2];
  // Two bytes per M code after the count; the bound stops at the record's length even if the count
  // says more.
  for (u32 k = 0; k < count && 3 + 2 * k + 1 < r[0]; ++k) {
    u8 m = r[3 + 2 * k];
    // During a search M indexes 0 and 1 are not collected.
    if (b.searching && (m == 0 || m == 1)) continue;
    u8 group = m < 128 ? md.groupOfG2(m) : NONE;
    if (group >= kGroupCount) {
      if (m < 128) b.o.ungroupedMSet[m / 8] |= static_cast<u8>(1u << (m % 8));
    } else {
      b.o.mCopy[group] = m;
      b.o.mGroupsUsed[group / 8] |= static_cast<u8>(1u << (group % 8));
      // The spindle group's code, except 19, is sent as a spindle frame below.
      if (group == md.groupOfG2(5) && m != 19) b.spindleM = m;
    }
    if (b.searching) continue;
    // The outputSet bit chooses the second PLC frame.
    bool second = m < 128 && nc_TestBit(md.outputSet(), m);
    AddPlcEntry(b.plc[second ? 1 : 0], kPlcFrameEntries, 'M', MNumber(b.ch, m));
  }
  if (b.searching || b.dryRun || b.spindleM == NONE || !(md.configFlags() & CONFIG_AC_SPINDLE_DIRECTION)) return;
  b.pSent = b.markerBearing = true;
  // For index 5 the spindle frame precedes the block's 'p'; for others it follows.
  if (b.spindleM == 5) {
    QueueSpindle(b, b.spindleM);
    QueueBlockSync(b);
  } else {
    QueueBlockSync(b);
    QueueSpindle(b, b.spindleM);
  }
}

// Leaving constant cutting speed: the speed for the new mode goes into the
// list right behind the G-code record so that the following records send it.
void LeaveCuttingSpeed(Block& b, u32 pos, u8 newIndex) {
  int x = AxisOf(b, 'X');
  // Without an X axis the radius is 0 and the speed limit is used.
  f64 radius = x < 0 ? 0.0 : static_cast<f64>(b.o.lastOutputPosition[x]) - b.o.xReference;
  i32 speed = b.o.speedLimit;
  if (radius != 0.0) {
    // Example: spindleSpeed 200 at radius 100 gives 600000 / 314.16 ≈ 1909, used when below
    // speedLimit.
    f64 v = static_cast<f64>(b.o.spindleSpeed) * 3000.0 / (kPi * std::fabs(radius));
    if (v < speed) speed = static_cast<i32>(v);
  }
  u32 length = brec_ListLength(b.list);
  // Insertion point is right after the G-code record at pos.
  u32 at = pos + b.list[pos];
  if (length + 9 > b.capacity) {
    b.failed = true;
    return;
  }
  // Shifts everything from there on, end record included, nine bytes back.
  std::memmove(b.list + at + 9, b.list + at, length - at);
  // [9][BREC_SPINDLE][count 1][kind newIndex][i32 speed][0] matches one six-byte HandleSpindle
  // entry, so the walk reaches it next and sets spindleSpeed from it.
  const u8 head[] = {9, BREC_SPINDLE, 1, newIndex};
  std::memcpy(b.list + at, head, sizeof head);
  plat::PutI32(b.list + at + 4, speed);
  b.list[at + 8] = 0;
  if (b.searching) return;
  Frame f = AcFrame(b.channel, 's');
  f.U8('a');
  Queue(b, f);
}

void HandleGCodes(Block& b, u32 pos) {
  u8 count = b.list[pos + 2];
  u8 speedGroup = Group(b.ch, 96);
  for (u32 k = 0; k < count && 3 + k < b.list[pos]; ++k) {
    u8 index = b.list[pos + 3 + k];
    u8 group = index < 128 ? Group(b.ch, index) : NONE;
    if (group == NONE) continue;
    // Leaving index 96 for another code of the same group inserts the speed record before the copy
    // changes.
    if (group == speedGroup && b.o.gCopy[group] == 96 && index != 96) LeaveCuttingSpeed(b, pos, index);
    b.o.gCopy[group] = index;
  }
}

void HandleSpindle(Block& b, const u8* r) {
  u8 count = r[2];
  // Entries are six bytes, kind then i32; the bound keeps each inside the record.
  for (u32 k = 0; k < count && 3 + 6 * (k + 1) <= r[0]; ++k) {
    const u8* e = r + 3 + 6 * k;
    u8 kind = e[0];
    i32 value = plat::GetI32(e + 1);
    if (kind == SPINDLE_POSITION) {
      if (b.searching) continue;
      int c = AxisOf(b, 'C');
      if (c < 0) continue;
      // A position move needs the block's 'p' before it.
      if (!b.pSent) QueueBlockSync(b);
      Frame f = AcFrame(b.channel, 'G');
      f.U8(b.seq);
      f.U8(static_cast<u8>(c));
      f.I32(value);
      b.markerBearing = true;
      Queue(b, f);
    } else if (kind == SPEED_LIMIT) {
      b.o.speedLimit = value;
      if (!b.searching) QueueSpeed(b, SPEED_LIMIT, value);
    } else {
      u8 gear = b.ch.sd.gearStage();
      i32 minimum = gear < 4 ? b.ch.md.spindleMinPerGear(gear) : 0;
      // Below the current gear's minimum the minimum is used, except for kind 96; gear stages 4
      // and above have minimum 0.
      b.o.spindleSpeed = (kind != 96 && value < minimum) ? minimum : value;
      if (!b.searching && !b.dryRun) QueueSpeed(b, kind, b.o.spindleSpeed);
    }
  }
}

void HandleAxis(Block& b, u32 pos) {
  const u8* r = b.list + pos;
  u8 axis = r[1];
  b.target[axis] = plat::GetI32(r + 2);
  b.axisMask |= static_cast<u8>(1u << axis);
  // An axis outside the plane becomes the helix axis for a following arc.
  if (axis != b.o.planeAxes[0] && axis != b.o.planeAxes[1]) b.thirdAxis = axis;
  const u8* next = r + r[0];
  // One frame carries every axis of a run of axis records; it goes out when the run ends.
  if (brec_IsEnd(next) || next[1] > BREC_AXIS + 3) OutputStraightMove(b);
}

void HandleEnd(Block& b) {
  u8 motionGroup = Group(b.ch, 0);
  // Restores the motion code saved at BREC_ELEMENT_SEQ.
  if (b.savedMotion != NONE && motionGroup != NONE) b.o.gCopy[motionGroup] = b.savedMotion;
  for (u32 a = 0; a < kAxisCount; ++a)
    if (b.axisMask & (1u << a)) b.o.lastOutputPosition[a] = b.target[a];
}

void HandleRecord(Block& b, u32 pos) {
  const u8* r = b.list + pos;
  u8 type = r[1];
  u8 fixed = brec_FixedLength(type);
  // Records shorter than their fixed length or than three bytes are skipped.
  if ((fixed != 0 && r[0] < fixed) || r[0] < 3) return;
  if (type <= BREC_AXIS + 3) return HandleAxis(b, pos);
  if (type >= BREC_WORK_LIMIT && type <= BREC_WORK_LIMIT + 3) {
    u8 a = type - BREC_WORK_LIMIT;
    // The second limit set (G25) is the upper one, as the executor stores it.
    if (CodeInGroupOf(b.ch, b.o.gCopy, 25) == 25) b.o.upperWorkLimit[a] = plat::GetI32(r + 2);
    else b.o.lowerWorkLimit[a] = plat::GetI32(r + 2);
    return;
  }
  if (type >= BREC_AXIS_LEAD && type <= BREC_AXIS_LEAD + 3) {
    b.centre[type - BREC_AXIS_LEAD] = plat::GetI32(r + 2);
    return;
  }
  switch (type) {
    case BREC_EVENT:
      // Ending the search here lets the rest of this block go out normally.
      if (r[2] == EVT_START_LINE_REACHED && b.searching) EndSearch(b);
      if (r[2] == EVT_M_CONTROL && b.searching) b.ch.cycleFlags |= CYCLE_M_CONTROL;
      if (r[2] == EVT_M_CONTROL && !b.searching) b.handshake = HANDSHAKE_PLC;
      break;
    case BREC_ARC_RADIUS: OutputArc(b, plat::GetI32(r + 2)); break;
    case BREC_MCODES: HandleMCodes(b, r); break;
    case BREC_GCODES: HandleGCodes(b, pos); break;
    case BREC_SPINDLE: HandleSpindle(b, r); break;
    case BREC_FEED:
      b.o.feed = plat::GetI32(r + 3);
      if (!b.searching && !b.dryRun) QueueFeed(b, r[2], b.o.feed);
      break;
    case BREC_H_WORD:
      b.o.hWord = plat::GetU16(r + 2);
      if (!b.searching) AddPlcEntry(b.plc[0], kPlcFrameEntries, 'H', b.o.hWord);
      break;
    case BREC_TOOL: {
      u16 t = plat::GetU16(r + 2);
      if (t == 0xFFFF) break;
      b.o.tWord = t;
      if (!b.searching) AddPlcEntry(b.plc[0], kPlcFrameEntries, 'T', t);
      break;
    }
    case BREC_DWELL: {
      if (r[2] != 'X' || b.searching) break;
      Frame f = AcFrame(b.channel, 'D');
      f.U8(b.seq);
      f.U8('X');
      f.I32(plat::GetI32(r + 3));
      b.markerBearing = true;
      Queue(b, f);
      break;
    }
    case BREC_PLANE: std::memcpy(b.o.planeAxes, r + 2, kAxisCount); break;
    // An error from the executor halts the stage like an inserted one.
    case BREC_ERROR: b.o.stageFlags |= STAGE_HALTED; break;
    case BREC_BLOCK_NO: b.insertAt = pos + r[0]; break;
    case BREC_ELEMENT_SEQ: b.savedMotion = Motion(b); break;
    case BREC_SPEED_X_POSITION: {
      i32 x = plat::GetI32(r + 2);
      if (x == b.o.xReference) break;
      b.o.xReference = x;
      if (!b.searching) QueueXReference(b);
      break;
    }
    default: break;
  }
}

// Step 5: the records in order until the end record or a halt.
void WalkRecords(Block& b) {
  u32 pos = 0;
  while (!Halted(b) && !b.failed) {
    const u8* r = b.list + pos;
    if (brec_IsEnd(r)) return HandleEnd(b);
    HandleRecord(b, pos);
    if (Halted(b) || b.failed) return;
    // The first plc[0] entry triggers the block's 'p' right after the record that produced it.
    if (b.plc[0].count && !b.pSent && !b.searching) QueueBlockSync(b);
    pos += b.list[pos];
  }
}

// ---- Committing a block -------------------------------------------------------

void DropBlock(Block& b, u16 alarm) {
  // ch.output is untouched, so no state of the dropped block is kept.
  delete[] b.list;
  nc_FreeNode(nc_QueuePop(&b.ch.outputQueue));
  alm_RaiseSystemAlarm(alarm, b.channel);
}

void FreeSentNode(SentBlockNode* node) {
  if (!node) return;
  delete[] node->frame1;
  delete[] node->frame2;
  delete node;
}

// The nodes of a block before anything is committed; null frames where the
// block has none. False when memory runs out.
bool AllocateNodes(Block& b, SentBlockNode*& sent, SentBlockNode*& search) {
  sent = search = nullptr;
  bool ok = true;
  if (!b.searching) {
    sent = new (std::nothrow) SentBlockNode{};
    ok = sent != nullptr;
    for (u32 i = 0; ok && i < 2; ++i) {
      // A halted block sends no PLC frames.
      if (!b.plc[i].count || Halted(b)) continue;
      u8*& frame = i == 0 ? sent->frame1 : sent->frame2;
      frame = CopyPlcFrame(b.plc[i], 0, b.plc[i].count, b.channel);
      ok = frame != nullptr;
    }
  }
  if (ok && b.searchEnded) {
    search = new (std::nothrow) SentBlockNode{};
    const PlcFrame& f = b.searchPlc;
    // First frame up to kPlcFrameEntries entries, the rest in the second.
    u32 first = f.count < kPlcFrameEntries ? f.count : kPlcFrameEntries;
    ok = search && (search->frame1 = CopyPlcFrame(f, 0, first, b.channel)) != nullptr;
    if (ok && f.count > first) ok = (search->frame2 = CopyPlcFrame(f, first, f.count - first, b.channel)) != nullptr;
    if (search) search->blockSeq = SEQ_SEARCH_END;
  }
  if (ok) return true;
  FreeSentNode(sent);
  FreeSentNode(search);
  return false;
}

void FinishSearch(Block& b, SentBlockNode* search) {
  ChannelRecord& ch = b.ch;
  // A dialect option bit requests a stop and sends an 'H' interrupt.
  if (ch.md.dialectOptions(3) & 0x04) {
    ch.runFlags |= RUN_STOP_REQUESTED;
    link_SendAcInterrupt('H', b.channel);
  }
  nc_QueueSentBlock(&ch, search);
  ch.statusFlags &= ~STATUS_SEARCH;
  nc_SetUpdateBit(ch, upd::SEARCH_END);
  link_SendNcStatusToPlc(b.channel);
}

bool Commit(Block& b, ByteRing& ring) {
  SentBlockNode *sent, *search;
  if (!AllocateNodes(b, sent, search)) {
    DropBlock(b, PATH_ALARM_NO_MEMORY);
    return false;
  }
  // Replays each staged entry into the ring; a failed put still commits the state and raises
  // PATH_ALARM_STREAM_FULL below.
  for (u32 at = 0; at < b.stage.used; at += 1u + b.stage.bytes[at])
    if (!util_RingPut(ring, b.stage.bytes + at + 1, b.stage.bytes[at])) b.failed = true;
  ChannelRecord& ch = b.ch;
  ch.output = b.o;
  BlockQueueNode* node = nc_QueuePop(&ch.outputQueue);
  // The working list, with any inserted records, replaces the node's list.
  delete[] node->list;
  node->list = b.list;
  if (b.searchEnded) FinishSearch(b, search);
  if (sent) {
    // The sent node takes ownership of the list; the queue node is deleted.
    sent->list = node->list;
    sent->blockSeq = b.seq;
    delete node;
    nc_QueueSentBlock(&ch, sent);
  } else {
    u8 moves = 0;
    (void)nc_ApplyBlock(node->list, &moves, b.seq, b.channel);  // the executor raises any error
    nc_FreeNode(node);
  }
  // Wraps 254 to 2: 253 gives 254, 254 gives 2, so wrapping never produces SEQ_SEARCH_END.
  ch.blockSeq = ch.blockSeq >= 254 ? 2 : static_cast<u8>(ch.blockSeq + 1);
  if (b.failed) alm_RaiseSystemAlarm(PATH_ALARM_STREAM_FULL, b.channel);
  return !b.failed;
}

// One block from the head of outputQueue; false when the stage stops.
bool OutputBlock(ChannelRecord& ch, u8 channel, ByteRing& ring) {
  BlockQueueNode* node = ch.outputQueue.head;
  u32 length = brec_ListLength(node->list);
  // Initializer order follows Block's fields; the list gets kListSlack bytes of room.
  Block b{ch, channel, ch.output, new (std::nothrow) u8[length + kListSlack], length + kListSlack,
          ch.blockSeq, (ch.statusFlags & STATUS_SEARCH) != 0, (ch.statusFlags & STATUS_DRY_RUN) != 0};
  if (!b.list) {
    alm_RaiseSystemAlarm(PATH_ALARM_NO_MEMORY, channel);
    return false;
  }
  std::memcpy(b.list, node->list, length);
  if (!b.searching) nc_NormaliseModalCodes(b.o.gCopy, b.o.mCopy, channel);  // 3.
  WalkRecords(b);                                                           // 5.
  // plc[1] entries need a 'p' of their own at the block's end, without handshake.
  if (!Halted(b) && b.plc[1].count) {                                       // 6.
    QueueSync(b, b.seq, 0);
    b.markerBearing = true;
  }
  if (!b.searching && !b.markerBearing && !path_QueueBlockMarkerFrame(b.stage, b.seq, channel))  // 7.
    b.failed = true;
  bool more = false;
  // A block larger than the whole ring can never fit and is dropped.
  if (b.failed || b.stage.overflow || b.stage.ringBytes > ring.size) {
    DropBlock(b, PATH_ALARM_STREAM_FULL);
  } else if (b.stage.ringBytes > ring.freeBytes) {  // wait until the whole block fits
    // Only the working copy is freed; the node stays at the head and more stays false, ending the
    // loop until the ring drains.
    delete[] b.list;
  } else {
    more = Commit(b, ring);
  }
  // A configuration alarm stops the loop even after a commit.
  if (!b.configAlarm) return more;
  alm_RaiseSystemAlarm(b.configAlarm, channel);
  return false;
}

}  // namespace

// ---- Interfaces ---------------------------------------------------------------

int path_QueueSpindleFrame(FrameStage& stage, u8 mCode, u8 channel) {
  Frame f = AcFrame(channel, 'M');
  // 3 gives 'S','R'; 4 gives 'S','L'; any other code 'H','0'.
  f.U8(mCode == 3 || mCode == 4 ? 'S' : 'H');
  f.U8(mCode == 3 ? 'R' : mCode == 4 ? 'L' : '0');
  return Stage(stage, f);
}

int path_QueuePlcSyncFrame(FrameStage& stage, u8 seq, u16 handshake, u8 channel) {
  Frame f = AcFrame(channel, 'p');
  f.U8(seq);
  return Stage(stage, f, handshake);
}

int path_QueueBlockMarkerFrame(FrameStage& stage, u8 seq, u8 channel) {
  Frame f = AcFrame(channel, 'N');
  f.U8(seq);
  return Stage(stage, f);
}

void path_RunOutputStage() {
  // Runs for the channel selected in g_interpChannel and its block ring.
  ChannelRecord& ch = *g_interpChannel;
  u8 channel = g_interpChannelIndex;
  ByteRing& ring = g_acBlockQueue[channel];
  while (!(ch.output.stageFlags & STAGE_HALTED) && ch.sentBlocks.count < ch.sentBlocks.limit &&
         ch.outputQueue.count > 0 && ring.freeBytes >= kStartRoom) {
    if (!OutputBlock(ch, channel, ring)) return;
  }
}

bool path_IsTOptionActive(const u8* gCopy, const u8* mCopy, u8 channel) {
  const ChannelMachineData& md = g_channelTable[channel]->md;
  for (u32 i = 0; i < 2; ++i) {
    // High bit selects an M group instead of a G group; the low seven bits are the code that must
    // be active there.
    u8 v = md.tOptionCodes(i);
    if (v == NONE) continue;
    u8 code = v & 0x7F;
    u8 group = (v & 0x80) ? md.groupOfG2(code) : md.groupOfG(code);
    if (group >= kGroupCount) continue;
    if (((v & 0x80) ? mCopy[group] : gCopy[group]) == code) return true;
  }
  return false;
}

u32 path_CheckLinearLimits(const OutputStageState& o, u8* axisMask, i32* targets, u16* alarm) {
  u8 violating = 0;
  u32 count = 0;
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (!(*axisMask & (1u << a))) continue;
    i32 v = targets[a];
    i32 bound;
    u16 code;
    // Travel limits take precedence over work limits and upper over lower; the last violating axis
    // decides *alarm.
    if (v > o.upperTravelLimit[a]) bound = o.upperTravelLimit[a], code = ERR_TRAVEL;
    else if (v < o.lowerTravelLimit[a]) bound = o.lowerTravelLimit[a], code = ERR_TRAVEL;
    else if (v > o.upperWorkLimit[a]) bound = o.upperWorkLimit[a], code = ERR_WORK_AREA;
    else if (v < o.lowerWorkLimit[a]) bound = o.lowerWorkLimit[a], code = ERR_WORK_AREA;
    else continue;
    i64 excess = static_cast<i64>(v) - bound;
    // Excess is clamped to i32. Example: upper 1000 and target 1200 give 200; lower -500 and
    // target -600 give -100.
    targets[a] = excess > INT32_MAX ? INT32_MAX : excess < INT32_MIN ? INT32_MIN : static_cast<i32>(excess);
    *alarm = code;
    violating |= static_cast<u8>(1u << a);
    ++count;
  }
  // With no violation the mask is left as passed.
  if (count) *axisMask = violating;
  return count;
}

int path_CheckArcLimits(const OutputStageState& o, const u8* planeAxes, const i32* centres,
                        const i32* ends, i32 radius, u8 motionCode, u16* alarm, u8* axis,
                        const i32* starts) {
  struct Bound {
    u8 axis;
    f64 value;
    u16 alarm;
  };
  const u8 a = planeAxes[0], b = planeAxes[1];
  auto upper = [&](u8 x) {
    i32 work = o.upperWorkLimit[x], travel = o.upperTravelLimit[x];
    // The tighter of the work and travel bounds; the alarm names which one it was.
    return Bound{x, static_cast<f64>(work < travel ? work : travel), work < travel ? ERR_ARC_WORK_AREA : ERR_ARC_TRAVEL};
  };
  auto lower = [&](u8 x) {
    i32 work = o.lowerWorkLimit[x], travel = o.lowerTravelLimit[x];
    return Bound{x, static_cast<f64>(work > travel ? work : travel), work > travel ? ERR_ARC_WORK_AREA : ERR_ARC_TRAVEL};
  };
  // This order decides which bound wins when several are crossed.
  const Bound bounds[4] = {upper(a), upper(b), lower(a), lower(b)};
  const f64 r = std::fabs(static_cast<f64>(radius));
  Vec2 points[8];
  u8 owner[8];
  i32 n = 0;
  for (u8 i = 0; i < 4; ++i) {
    const Bound& bd = bounds[i];
    f64 offset = bd.value - centres[bd.axis];
    if (offset < -r || offset > r) continue;
    // Points where the circle meets the bound line, relative to the centre. Example: r = 100,
    // offset 60 gives ±80.
    f64 other = std::sqrt(r * r - offset * offset);
    for (f64 sign : {1.0, -1.0}) {
      points[n] = bd.axis == a ? Vec2{offset, sign * other} : Vec2{sign * other, offset};
      owner[n++] = i;
    }
  }
  if (n == 0) return 0;
  const Vec2 centre{static_cast<f64>(centres[a]), static_cast<f64>(centres[b])};
  const Vec2 start = Vec2{static_cast<f64>(starts[a]), static_cast<f64>(starts[b])} - centre;
  const Vec2 end = Vec2{static_cast<f64>(ends[a]), static_cast<f64>(ends[b])} - centre;
  u8 marks[8] = {};
  geo_MarkPointsOnArc(start, end, motionCode, points, n, marks);
  for (i32 k = 0; k < n; ++k) {
    if (!marks[k]) continue;  // points are in bound order: the first mark decides
    *alarm = bounds[owner[k]].alarm;
    *axis = bounds[owner[k]].axis;
    return 1;
  }
  return 0;
}
