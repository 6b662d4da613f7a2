// Display-list recording: while a station's screen is mirrored, every drawing
// primitive writes a short record into the mirror packet, and full packets go
// to the classroom as screen messages. A replaying station draws the records
// again through its own primitives, scaled to its own window.
#pragma once
#include <string>
#include <vector>

#include "control/screen/drawing_layer.h"
#include "control/transfer/classroom_net.h"
#include "platform/sys/types.h"

// Packet: [3][u32 mirror request id][u32 packet counter][records].
constexpr u32 kMirrorPacketSize = 390;
constexpr u16 kMirrorPacketHead = 9;
constexpr u32 kMirrorPacketIdAt = 1;
constexpr u32 kMirrorPacketCounterAt = 5;
constexpr u8 kRecordFirst = 100;
constexpr u8 kRecordLast = 120;
constexpr u32 kRecordTextMax = 255;
constexpr u32 kRecordMax = 265;

extern u8 g_mirrorRecording;   // drawing calls are recorded
extern u8 g_mirrorOnly;        // full-screen dump: record, do not draw
extern u8 g_mirrorSkipMarker;  // the next XOR marker is not recorded
extern char g_mirrorStation[NET_STATION_NAME_SIZE];  // receiver of a dump; "" = workgroup
extern u8 g_mirrorPacket[kMirrorPacketSize];
extern u16 g_mirrorPacketLength;
extern u32 g_mirrorPacketCounter;

// Empties the packet and writes its head for a new recording.
void rec_StartPacket(u32 mirrorId);
// Sends the packet with the next counter and empties it: to g_mirrorStation
// during a dump addressed to one station, else to the workgroup.
void rec_SendPacket();
// After a page or a screen step: a packet holding records goes to the
// workgroup while recording or key monitoring is on.
void rec_FlushPacket();

// The record of a call (at most kRecordMax bytes); its size, 0 for a call
// without a record.
u32 rec_EncodeRecord(const DrawCall& call, u8* out);
// Size of the whole record at `p` within `left` bytes; 0 when the opcode is
// not a record's, or the record or its text does not end inside.
u32 rec_RecordSize(const u8* p, u32 left);

// The operands of a record that rec_RecordSize accepted, in order (two-byte
// ones signed), and its text ("" for a record without); the operand count.
constexpr u32 kRecordOperandsMax = 8;
u32 rec_RecordOperands(const u8* record, i32* operands, const char** text);

// True when every record of `records` ends inside it.
bool rec_CheckRecords(const u8* records, u32 length);
// The operator channel runs a graphic simulation (running, not stopped),
// whose tool marker a repaint draws again.
bool rec_SimulationMarkerRuns();

// Clip state a replaying station carries from packet to packet.
struct ReplayClip {
  u8 clipOn = 0;
  u8 excludeOn = 0;
  u16 clip[4] = {};
  u16 exclude[4] = {};
};
extern ReplayClip g_replayClip;

// Replays records on g_hdc with the current drawing state: the carried clip
// first, then every record. False, and nothing drawn, when any record is
// malformed.
bool rec_ReplayRecords(const u8* records, u32 length);

// Tests: recorder state back to the start.
void rec_ResetForTest();
// Tests: every packet sent is appended to `log` instead of going out (null
// sends again); `station` is "" for the workgroup.
struct SentPacket {
  std::string station;
  std::vector<u8> bytes;
};
void rec_CapturePacketsForTest(std::vector<SentPacket>* log);
