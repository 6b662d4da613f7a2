/*
 * Answer messages are checked against their own length field and copied into fixed-size elements
 * of a locked queue. The caller's buffer is no longer needed once Push returns.
 */
#include "plc_debugger/msg_queue.h"

#include <cstring>

#include "platform/sys/bytes.h"

namespace sps {

u16 MessageLength(const u8* message) { return plat::GetU16(message + 2); }

bool ProgStateAnswerFits(const u8* message) {
  u16 length = MessageLength(message);
  if (length < SPSMSG_PROG_STATE_ANSWER_HEAD || length > SPSMSG_MAX_LENGTH) return false;
  // i64 keeps last - first + 1 from overflowing. First 5 and last 7 give 3 statements, needing the
  // head plus 15 bytes.
  i64 count = i64{plat::GetI32(message + 10)} - plat::GetI32(message + 6) + 1;
  return count >= 1 && SPSMSG_PROG_STATE_ANSWER_HEAD + 5 * count <= length;
}

bool CPlcMsgQueue::Push(const u8* message) {
  u16 length = MessageLength(message);
  if (length < SPSMSG_HEADER_LENGTH || length > SPSMSG_MAX_LENGTH) return false;
  SpsMessage element{};
  std::memcpy(element.data(), message, length);
  std::lock_guard guard(lock_);
  elements_.push_back(element);
  return true;
}

bool CPlcMsgQueue::Pop(SpsMessage& out) {
  std::lock_guard guard(lock_);
  if (elements_.empty()) return false;
  out = elements_.front();
  elements_.pop_front();
  return true;
}

}  // namespace sps
