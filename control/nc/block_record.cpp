/*
 * Builds block record lists in a bounded buffer, finds records in them and queues finished lists.
 * The typed appenders pack their payload into a small local array and pass it to brec_Append,
 * which writes the [size][type] header. Appends that would leave no room for the two-byte end
 * record are refused, so brec_AppendEnd can write without a check once the last record is in.
 */
#include "control/nc/block_record.h"

#include <cstring>
#include <new>

#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"


void brec_Clear(BlockListBuilder& b) {
  b.length = 0;
  b.overflow = false;
}

u8* brec_Append(BlockListBuilder& b, u8 type, const u8* payload, u32 n) {
  u32 size = n + 2;
  // Room must stay for the end record.
  if (size > kRecordMax || b.length + size + 2 > kBlockListMax) {
    b.overflow = true;
    return nullptr;
  }
  u8* r = b.bytes + b.length;
  r[0] = static_cast<u8>(size);
  r[1] = type;
  if (n > 0) std::memcpy(r + 2, payload, n);
  b.length += size;
  return r;
}

u8* brec_AppendI32(BlockListBuilder& b, u8 type, i32 value) {
  u8 p[4];
  plat::PutI32(p, value);
  return brec_Append(b, type, p, 4);
}

u8* brec_AppendSlotI32(BlockListBuilder& b, u8 type, u8 slot, i32 value) {
  u8 p[5] = {slot};
  plat::PutI32(p + 1, value);
  return brec_Append(b, type, p, 5);
}

u8* brec_AppendEvent(BlockListBuilder& b, u8 sub, const u8* data, u32 n) {
  u8 p[kRecordMax];
  // The sub-code byte counts too, so n can be at most 252, which makes a record of 255 bytes.
  if (n + 1 > sizeof p - 2) {
    b.overflow = true;
    return nullptr;
  }
  p[0] = sub;
  if (n > 0) std::memcpy(p + 1, data, n);
  return brec_Append(b, BREC_EVENT, p, n + 1);
}

u8* brec_AppendError(BlockListBuilder& b, u16 number, u16 column) {
  u8 p[5];
  plat::PutU16(p, number);
  plat::PutU16(p + 2, column);
  p[4] = 0;
  return brec_Append(b, BREC_ERROR, p, 5);
}

void brec_AppendEnd(BlockListBuilder& b) {
  b.bytes[b.length] = 2;
  b.bytes[b.length + 1] = BREC_END;
  b.length += 2;
}

const u8* brec_Find(const u8* list, u8 type) {
  for (const u8* r = list; !brec_IsEnd(r); r = brec_Next(r))
    if (r[1] == type) return r;
  return nullptr;
}

u32 brec_ListLength(const u8* list) {
  const u8* r = list;
  while (!brec_IsEnd(r)) r = brec_Next(r);
  // The 2 counts the end record, or the short record that stopped the walk.
  return static_cast<u32>(r - list) + 2;
}

void nc_QueueTranslatedBlock(const u8* list, u32 length) {
  ChannelRecord* ch = g_interpChannel;
  auto* node = new (std::nothrow) BlockQueueNode{};
  // The copy is only tried once the node exists; when it fails, deleting the node (null or not)
  // avoids a leak before the alarm.
  u8* copy = node ? new (std::nothrow) u8[length]() : nullptr;
  if (!copy) {
    delete node;
    alm_RaiseSystemAlarm(4, g_interpChannelIndex);
    return;
  }
  std::memcpy(copy, list, length);
  node->list = copy;
  nc_QueuePush(ch->chainHead.next, node);
}
