// First-in first-out queue of answer messages, filled from any thread and
// drained on the window's thread.
#pragma once
#include <array>
#include <deque>
#include <mutex>

#include "platform/sys/types.h"
#include "plc_debugger/spsdebug.h"

namespace sps {

using SpsMessage = std::array<u8, SPSMSG_MAX_LENGTH>;

// The message's own length field.
u16 MessageLength(const u8* message);
// A program-status answer carries exactly its statements: a range first..last
// of at most what one message holds, every RLO byte and status value inside
// the message's length.
bool ProgStateAnswerFits(const u8* message);

class CPlcMsgQueue {
 public:
  virtual ~CPlcMsgQueue() = default;

  // Copies the message (as many bytes as its length field says; the rest of
  // the element is zero) to the tail. A length shorter than the header or
  // longer than an element is refused.
  bool Push(const u8* message);
  // Moves the head element to `out`; false when the queue is empty.
  bool Pop(SpsMessage& out);

 private:
  std::mutex lock_;
  std::deque<SpsMessage> elements_;
};

}  // namespace sps
