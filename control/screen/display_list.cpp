/*
 * Records drawing calls with codes 100-120 into a mirror packet and replays buffers of such
 * records. rec_RecordDrawCall asks Records whether the code is taken, encodes the call by the
 * kLayouts operand widths and appends it. When the next record would not fit, the packet is sent
 * first. Send stamps a running counter into the packet, delivers it to a station, broadcasts it or
 * adds it to a test log, then resets the length to the header. Replay checks the whole buffer
 * first, reapplies the clip carried in g_replayClip from earlier buffers, then decodes and draws
 * each record in order.
 */
#include "control/screen/display_list.h"

#include <algorithm>
#include <cstring>

#include "control/operator/operator_seams.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

u8 g_mirrorRecording = 0;
u8 g_mirrorOnly = 0;
u8 g_mirrorSkipMarker = 0;
char g_mirrorStation[NET_STATION_NAME_SIZE];
u8 g_mirrorPacket[kMirrorPacketSize];
// The length includes the header, so a packet holding no records has exactly kMirrorPacketHead
// bytes.
u16 g_mirrorPacketLength = kMirrorPacketHead;
u32 g_mirrorPacketCounter = 0;
ReplayClip g_replayClip;

namespace {

std::vector<SentPacket>* g_packetLog = nullptr;

// The counter is stamped and then incremented, so packets after rec_StartPacket carry 0, 1, 2 and
// so on. A test log takes precedence over a station, and a station over the broadcast mailslot.
void Send(const char* station, u32 length) {
  plat::PutU32(g_mirrorPacket + kMirrorPacketCounterAt, g_mirrorPacketCounter++);
  length = std::min<u32>(length, kMirrorPacketSize);
  if (g_packetLog)
    g_packetLog->push_back({station ? station : "", std::vector<u8>(g_mirrorPacket, g_mirrorPacket + length)});
  else if (station)
    net_SendToStation(station, g_mirrorPacket, length);
  else
    net_WriteMailslot(g_netBroadcastPath, g_mirrorPacket, length);
  g_mirrorPacketLength = kMirrorPacketHead;
}

// Operand widths in bytes of records 100-120, in operand order; a text with
// its terminating zero ends the record when `text` is set.
struct RecordLayout {
  // One digit per operand, '1' or '2', giving its width in bytes.
  const char* widths;
  bool text;
};
// Indexed by code minus kRecordFirst; code 105 has 2+2+2+1+1 = 8 operand bytes after its code
// byte, then its text.
constexpr RecordLayout kLayouts[kRecordLast - kRecordFirst + 1] = {
    {"222211", false},   // 100 bevel box
    {"22221", false},    // 101 filled rectangle
    {"2", false},        // 102 move to row
    {"22", false},       // 103 move to
    {"22221", false},    // 104 frame
    {"22211", true},     // 105 text
    {"2", false},        // 106 pen word
    {"1", false},        // 107 text attribute
    {"22", false},       // 108 line to
    {"2222222", false},  // 109 arc through two points
    {"22222", false},    // 110 arc by angles
    {"22222", false},    // 111 arc to a point
    {"2222", false},     // 112 clip rectangle
    {"2222", false},     // 113 exclude rectangle
    {"", false},         // 114 reset clip
    {"11122", true},     // 115 bracket text
    {"2222", false},     // 116 XOR marker
    {"122", true},       // 117 mask text
    {"12222", false},    // 118 inversion
    {"2212", true},      // 119 text with cursor
    {"222", true},       // 120 text band
};

const RecordLayout* Layout(u8 code) {
  if (code < kRecordFirst || code > kRecordLast) return nullptr;
  return &kLayouts[code - kRecordFirst];
}

// Sums the width digits; "222211" gives 10.
u32 OperandBytes(const RecordLayout& l) {
  u32 n = 0;
  for (const char* w = l.widths; *w; ++w) n += u32(*w - '0');
  return n;
}

// The marker 116 consumes the skip flag on every call, even when not recording; during a repaint a
// marker is taken only while the simulation runs, and otherwise the skip flag drops just one
// marker. During a repaint, only codes 112 and 114 are taken among the other codes.
bool Records(u8 code) {
  if (code == 116) {
    const bool skip = g_mirrorSkipMarker;
    g_mirrorSkipMarker = 0;
    if (!g_mirrorRecording) return false;
    return g_repaintRequest ? rec_SimulationMarkerRuns() : !skip;
  }
  if (!g_mirrorRecording) return false;
  return code == 112 || code == 114 || !g_repaintRequest;
}

void Append(const u8* record, u32 size) {
  // Sends the full packet first, so records never span two packets.
  if (g_mirrorPacketLength + size > kMirrorPacketSize) rec_SendPacket();
  std::memcpy(g_mirrorPacket + g_mirrorPacketLength, record, size);
  g_mirrorPacketLength = u16(g_mirrorPacketLength + size);
}

}  // namespace

bool rec_SimulationMarkerRuns() {
  using namespace chbits;
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return false;
  // True only when the running bit is set, the stopped bit is clear and the simulation status bit
  // is on.
  return (ch->stateBits & (STATE_RUNNING | STATE_STOPPED)) == STATE_RUNNING && (ch->statusFlags & STATUS_SIMULATION);
}

// ---- Recording ----------------------------------------------------------------

void rec_StartPacket(u32 mirrorId) {
  // Resets the counter and the length so a new mirror id starts with packet 0.
  g_mirrorPacket[0] = NET_MSG_SCREEN;
  plat::PutU32(g_mirrorPacket + kMirrorPacketIdAt, mirrorId);
  g_mirrorPacketCounter = 0;
  g_mirrorPacketLength = kMirrorPacketHead;
}

// Goes to the mirror station only in mirror-only mode with a station name set; otherwise the
// packet is broadcast.
void rec_SendPacket() { Send(g_mirrorOnly && g_mirrorStation[0] ? g_mirrorStation : nullptr, g_mirrorPacketLength); }

void rec_FlushPacket() {
  // Acts only while recording or key monitoring and when records are waiting; a flush always
  // broadcasts.
  if (!(g_mirrorRecording || g_netKeyMonitoring) || g_mirrorPacketLength <= kMirrorPacketHead) return;
  Send(nullptr, g_mirrorPacketLength);
}

// Returns 0 for codes outside the table. Text is cut to kRecordTextMax and always ends with a
// zero; a null text writes just the zero. For example, code 107 with attribute 0x1F encodes as 2
// bytes.
u32 rec_EncodeRecord(const DrawCall& call, u8* out) {
  const RecordLayout* l = Layout(call.record);
  if (!l) return 0;
  out[0] = call.record;
  u32 at = 1, i = 0;
  for (const char* w = l->widths; *w; ++w, ++i) {
    if (*w == '1') {
      out[at++] = u8(call.args[i]);
    } else {
      plat::PutU16(out + at, u16(call.args[i]));
      at += 2;
    }
  }
  if (!l->text) return at;
  const u32 n = call.text ? std::min(call.textLength, kRecordTextMax) : 0;
  if (n) std::memcpy(out + at, call.text, n);
  out[at + n] = 0;
  return at + n + 1;
}

bool rec_RecordDrawCall(const DrawCall& call) {
  if (Records(call.record)) {
    u8 record[kRecordMax];
    if (const u32 size = rec_EncodeRecord(call, record)) Append(record, size);
  }
  // Returns the mirror-only flag whether or not anything was recorded.
  return g_mirrorOnly != 0;
}

// ---- Replay ----------------------------------------------------------------------

u32 rec_RecordSize(const u8* p, u32 left) {
  if (left == 0) return 0;
  const RecordLayout* l = Layout(p[0]);
  if (!l) return 0;
  const u32 fixed = 1 + OperandBytes(*l);
  if (fixed > left) return 0;
  if (!l->text) return fixed;
  const u32 room = std::min(left - fixed, kRecordTextMax + 1);
  const void* end = std::memchr(p + fixed, 0, room);
  if (!end) return 0;
  return u32(static_cast<const u8*>(end) - p) + 1;
}

namespace {

void ApplyCarriedClip() {
  // Applies a copy of the clip first, so a buffer that starts inside a clip set by an earlier
  // buffer is still drawn clipped.
  const ReplayClip c = g_replayClip;
  if (c.clipOn) scr_SetClipRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
  if (c.excludeOn) scr_ExcludeClip(c.exclude[0], c.exclude[1], c.exclude[2], c.exclude[3]);
}

void Remember(u16* rect, const i32* a) {
  for (u32 i = 0; i < 4; ++i) rect[i] = u16(a[i]);
}

void Draw(const u8* p, const i32* a) {
  // The layout is never null here, because replay runs only after rec_CheckRecords has accepted
  // every code.
  const RecordLayout& l = *Layout(p[0]);
  const char* text = l.text ? reinterpret_cast<const char*>(p + 1 + OperandBytes(l)) : "";
  const u32 n = u32(std::strlen(text));
  auto U = [a](u32 i) { return u16(a[i]); };
  // Takes the low 16 bits as signed, so 65535 becomes -1 for coordinates that may be negative.
  auto S = [a](u32 i) { return i16(u16(a[i])); };
  switch (p[0]) {
    case 100: scr_DrawBevelBox(U(0), U(1), U(2), U(3), u8(a[4]), u8(a[5])); break;
    case 101: scr_FillRect(U(0), U(1), U(2), U(3), u8(a[4])); break;
    case 102: scr_MoveToRow(U(0)); break;
    case 103: scr_MoveTo(U(0), U(1)); break;
    case 104: scr_DrawFrame(U(0), U(1), U(2), U(3), u8(a[4])); break;
    case 105: scr_DrawTextEx(U(0), U(1), text, std::min<u32>(U(2), n), u8(a[3]), u8(a[4])); break;
    case 106: scr_SetPen(U(0)); break;
    case 107: scr_SetTextAttr(u8(a[0])); break;
    case 108: scr_LineTo(S(0), S(1)); break;
    case 109: scr_DrawArc(S(0), S(1), S(2), S(3), S(4), S(5), S(6)); break;
    case 110: scr_DrawArcAngles(U(0), U(1), U(2), U(3), U(4)); break;
    case 111: scr_ArcTo(U(0), U(1), U(2), U(3), S(4)); break;
    case 112:
      scr_SetClipRect(U(0), U(1), U(2), U(3));
      Remember(g_replayClip.clip, a);
      g_replayClip.clipOn = 1;
      break;
    case 113:
      scr_ExcludeClip(U(0), U(1), U(2), U(3));
      Remember(g_replayClip.exclude, a);
      g_replayClip.excludeOn = 1;
      break;
    case 114:
      scr_ResetClip();
      g_replayClip.clipOn = g_replayClip.excludeOn = 0;
      break;
    case 115: scr_DrawTab(u8(a[0]), u8(a[1]), u8(a[2]), U(3), U(4), text); break;
    case 116: scr_DrawXorMarker(S(0), S(1), S(2), S(3)); break;
    case 117: scr_DrawMaskText(u8(a[0]), U(1), U(2), text); break;
    case 118: scr_InvertRect(u8(a[0]), S(1), S(2), S(3), S(4)); break;
    case 119: scr_DrawTextWithCursor(U(0), U(1), text, u8(a[2]), std::min<u32>(U(3), n)); break;
    case 120: scr_DrawTextBand(U(0), U(1), text, std::min<u32>(U(2), n)); break;
    default: break;
  }
}

}  // namespace

u32 rec_RecordOperands(const u8* p, i32* a, const char** text) {
  const RecordLayout& l = *Layout(p[0]);
  u32 at = 1, i = 0;
  for (const char* w = l.widths; *w; ++w, ++i) {
    // One-byte operands stay unsigned and two-byte ones are sign-extended; the bytes FF FF give
    // -1, and U() recovers 65535.
    a[i] = *w == '1' ? p[at] : i16(plat::GetU16(p + at));
    at += u32(*w - '0');
  }
  if (text) *text = l.text ? reinterpret_cast<const char*>(p + at) : "";
  return i;
}

// An empty buffer passes; the first record of size 0 fails the whole buffer.
bool rec_CheckRecords(const u8* records, u32 length) {
  for (u32 at = 0; at < length;) {
    const u32 size = rec_RecordSize(records + at, length - at);
    if (size == 0) return false;
    at += size;
  }
  return true;
}

bool rec_ReplayRecords(const u8* records, u32 length) {
  // If any record is invalid, nothing at all is drawn.
  if (!rec_CheckRecords(records, length)) return false;
  ApplyCarriedClip();
  for (u32 at = 0; at < length;) {
    i32 a[kRecordOperandsMax] = {};
    rec_RecordOperands(records + at, a, nullptr);
    Draw(records + at, a);
    at += rec_RecordSize(records + at, length - at);
  }
  return true;
}

void rec_ResetForTest() {
  g_mirrorRecording = g_mirrorOnly = g_mirrorSkipMarker = 0;
  g_mirrorStation[0] = 0;
  std::memset(g_mirrorPacket, 0, sizeof g_mirrorPacket);
  g_mirrorPacketLength = kMirrorPacketHead;
  g_mirrorPacketCounter = 0;
  g_replayClip = ReplayClip{};
  g_packetLog = nullptr;
}

// A non-null log captures every packet instead of sending it; null returns to the network.
void rec_CapturePacketsForTest(std::vector<SentPacket>* log) { g_packetLog = log; }
