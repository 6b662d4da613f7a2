// Block record lists: the translated form of one NC block, a byte string of
// records [length][type][payload] ended by [2][255]. Multi-byte values are
// little-endian and unaligned; every writer and reader goes through the
// helpers here.
#pragma once
#include "platform/sys/types.h"

enum BlockRecordType : u8 {
  BREC_AXIS = 0,               // 0-3
  BREC_OFFSET_VALUE = 10,      // 10-13
  BREC_OFFSET_INCREMENT = 20,  // 20-23
  BREC_WORK_LIMIT = 30,        // 30-33
  BREC_AXIS_LEAD = 40,         // 40-43
  BREC_SCALE_CENTRE = 50,      // 50-53
  BREC_SCALE_FACTOR = 60,      // 60-63
  BREC_CENTRE = 70,            // 70-73
  BREC_EVENT = 200,
  BREC_ARC_RADIUS = 201,
  BREC_SLOT_VALUE = 202,
  BREC_MCODES = 203,
  BREC_GCODES = 204,
  BREC_SPINDLE = 205,
  BREC_FEED = 206,
  BREC_H_WORD = 207,
  BREC_TOOL = 208,
  BREC_DWELL = 209,
  BREC_AXIS_SIGNS = 210,
  BREC_PLANE = 211,
  BREC_ERROR = 212,
  BREC_BLOCK_NO = 213,
  BREC_ELEMENT_SEQ = 216,
  BREC_ARC_GEOMETRY = 217,
  BREC_CONTOUR = 218,
  BREC_SPEED_X_POSITION = 219,
  BREC_END = 255,
};

// Sub-codes of BREC_EVENT.
enum BlockEventCode : u8 {
  EVT_HEADER = 1,
  EVT_START_AT_LINE = 2,
  EVT_START_LINE_REACHED = 3,
  EVT_REPEAT_COUNT = 4,
  EVT_PROGRAM_NAME = 5,
  EVT_RETURN = 6,
  EVT_SINGLE_STEP = 7,
  EVT_STOP = 8,
  EVT_MDI_LINE = 9,
  EVT_MDI_END = 10,
  EVT_REFERENCE_RETURN = 11,
  EVT_PROJECT_ENTER = 12,
  EVT_PROJECT_RETURN = 13,
  EVT_M_CONTROL = 14,
};

// Contour items of BREC_CONTOUR.
enum ContourItem : u8 {
  CITEM_CENTRE_ABS_1 = 3,
  CITEM_CENTRE_ABS_2 = 4,
  CITEM_CENTRE_REL_1 = 5,
  CITEM_CENTRE_REL_2 = 6,
  CITEM_LENGTH = 7,
  CITEM_RADIUS = 8,
  CITEM_ANGLE = 9,
};

constexpr u32 kBlockListMax = 512;  // a translated list, end record included
constexpr u32 kRecordMax = 255;
constexpr u16 kNoErrorColumn = 0xFFFF;

namespace brec_detail {
// Fixed record lengths by type; 0 = variable length or unknown.
struct FixedLength {
  u8 first, last, length;
};
constexpr FixedLength kFixedLengths[] = {
    {BREC_AXIS, BREC_AXIS + 3, 6},
    {BREC_OFFSET_VALUE, BREC_OFFSET_VALUE + 3, 7},
    {BREC_OFFSET_INCREMENT, BREC_OFFSET_INCREMENT + 3, 7},
    {BREC_WORK_LIMIT, BREC_WORK_LIMIT + 3, 6},
    {BREC_AXIS_LEAD, BREC_AXIS_LEAD + 3, 6},
    {BREC_SCALE_CENTRE, BREC_SCALE_CENTRE + 3, 6},
    {BREC_SCALE_FACTOR, BREC_SCALE_FACTOR + 3, 6},
    {BREC_CENTRE, BREC_CENTRE + 3, 6},
    {BREC_ARC_RADIUS, BREC_ARC_RADIUS, 6},
    {BREC_SLOT_VALUE, BREC_SLOT_VALUE, 7},
    {BREC_FEED, BREC_FEED, 7},
    {BREC_H_WORD, BREC_H_WORD, 5},
    {BREC_TOOL, BREC_TOOL, 10},
    {BREC_DWELL, BREC_DWELL, 7},
    {BREC_AXIS_SIGNS, BREC_AXIS_SIGNS, 6},
    {BREC_PLANE, BREC_PLANE, 6},
    {BREC_ELEMENT_SEQ, BREC_ELEMENT_SEQ, 3},
    {BREC_ARC_GEOMETRY, BREC_ARC_GEOMETRY, 28},
    {BREC_SPEED_X_POSITION, BREC_SPEED_X_POSITION, 6},
    {BREC_END, BREC_END, 2},
};
// The ranges above spread to one entry per type, looked up on every record.
struct LengthByType {
  u8 length[256] = {};
  constexpr LengthByType() {
    for (const FixedLength& f : kFixedLengths)
      for (u32 t = f.first; t <= f.last; ++t) length[t] = f.length;
  }
};
inline constexpr LengthByType kLengthByType{};
}  // namespace brec_detail

// Length of a record of fixed size by its type; 0 for the variable ones
// (200, 203, 204, 205, 212, 213, 218) and for unknown types.
inline u8 brec_FixedLength(u8 type) { return brec_detail::kLengthByType.length[type]; }

// Builds one list in a bounded buffer. An append that would not leave room
// for the end record is refused and marks the builder as overflowed.
struct BlockListBuilder {
  u8 bytes[kBlockListMax];
  u32 length = 0;
  bool overflow = false;
};

void brec_Clear(BlockListBuilder& b);
// Appends [n + 2][type][payload]; returns a pointer to the record or null.
u8* brec_Append(BlockListBuilder& b, u8 type, const u8* payload, u32 n);
u8* brec_AppendI32(BlockListBuilder& b, u8 type, i32 value);
u8* brec_AppendSlotI32(BlockListBuilder& b, u8 type, u8 slot, i32 value);
u8* brec_AppendEvent(BlockListBuilder& b, u8 sub, const u8* data = nullptr, u32 n = 0);
u8* brec_AppendError(BlockListBuilder& b, u16 number, u16 column);
void brec_AppendEnd(BlockListBuilder& b);

// Walking. A record whose length is below 2 ends the walk like the end record,
// so that a damaged list cannot make a reader loop.
inline bool brec_IsEnd(const u8* record) { return record[0] < 2 || record[1] == BREC_END; }
inline const u8* brec_Next(const u8* record) { return record + record[0]; }
// First record of the type, or null.
const u8* brec_Find(const u8* list, u8 type);
// Bytes of a list up to and including its end record.
u32 brec_ListLength(const u8* list);

// Copies a finished list into a new node of the queue that follows chainHead
// of the interpreter channel. System alarm 4 when memory runs out.
void nc_QueueTranslatedBlock(const u8* list, u32 length);
