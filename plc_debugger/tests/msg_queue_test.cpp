/*
 * Tests a message queue that takes raw bytes, reads the message length from the U16 at offset 2,
 * and hands each message back through Pop into an SpsMessage. Messages come out in the order they
 * were pushed. Lengths below the 4-byte header or above 134 are refused. Three producer threads
 * and one consumer lose nothing and keep each producer's order.
 */
#include "plc_debugger/msg_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/sys/bytes.h"

namespace sps {
namespace {

// The buffer is at least 4 bytes, so the length field fits even for the refused lengths 0 and 3.
std::vector<u8> Message(u16 length, u8 fill) {
  std::vector<u8> msg(std::max<size_t>(length, 4), fill);
  plat::PutU16(msg.data() + 2, length);
  return msg;
}

TEST(MsgQueueTest, KeepsOrderAndCopiesOnlyTheMessageLength) {
  CPlcMsgQueue queue;
  SpsMessage out;
  EXPECT_FALSE(queue.Pop(out));
  std::vector<u8> longest = Message(134, 0xAB);
  std::vector<u8> shortest = Message(4, 0xCD);
  shortest.resize(20, 0xEE);  // bytes behind the message are not taken
  ASSERT_TRUE(queue.Push(longest.data()));
  ASSERT_TRUE(queue.Push(shortest.data()));
  ASSERT_TRUE(queue.Pop(out));
  EXPECT_TRUE(std::equal(longest.begin(), longest.end(), out.begin()));
  ASSERT_TRUE(queue.Pop(out));
  EXPECT_EQ(out[0], 0xCD);
  // Index 4 held 0xAB after the first Pop and 0xEE in the source buffer, so 0 here shows that only
  // the 4 declared bytes were copied and the rest of the element is zero.
  EXPECT_EQ(out[4], 0);
  EXPECT_FALSE(queue.Pop(out));
}

TEST(MsgQueueTest, RefusesLengthsOutsideHeaderAndElement) {
  CPlcMsgQueue queue;
  // 0 and 3 fall below the header; 135 and 0xFFFF exceed 134, the largest length the first test
  // accepts.
  for (u16 length : {0, 3, 135, 0xFFFF}) EXPECT_FALSE(queue.Push(Message(length, 1).data())) << length;
  SpsMessage out;
  EXPECT_FALSE(queue.Pop(out));
}

TEST(MsgQueueTest, ProducerThreadsAndAConsumerLoseNothing) {
  CPlcMsgQueue queue;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> producers;
  for (u8 t = 0; t < 3; ++t)
    producers.emplace_back([&queue, t] {
      // Byte 4 names the producer and bytes 6..9 carry its running count, which the consumer
      // checks against next[producer].
      std::vector<u8> msg = Message(10, 0);
      msg[4] = t;
      for (int i = 0; i < kPerThread; ++i) {
        plat::PutU32(msg.data() + 6, static_cast<u32>(i));
        queue.Push(msg.data());
      }
    });
  int next[3] = {0, 0, 0};
  int taken = 0;
  SpsMessage out;
  // The consumer spins on Pop, since Pop returns false whenever the queue is momentarily empty.
  while (taken < 3 * kPerThread) {
    if (!queue.Pop(out)) continue;
    ASSERT_EQ(plat::GetU32(out.data() + 6), static_cast<u32>(next[out[4]]++));  // each producer's order kept
    ++taken;
  }
  for (auto& p : producers) p.join();
}

}  // namespace
}  // namespace sps
