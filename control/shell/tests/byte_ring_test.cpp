// Tests of the byte ring, including the mend that refuses
// payloads over 254 bytes.
#include "control/shell/byte_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// A ring on a local buffer, so that indices can be checked for small sizes.
struct LocalRing {
  std::vector<u8> storage;
  ByteRing ring;
  explicit LocalRing(u16 size) : storage(size, 0xEE), ring{0, 0, size, size, storage.data()} {}
};

std::vector<u8> Payload(size_t len, u8 seed) {
  std::vector<u8> v(len);
  for (size_t i = 0; i < len; ++i) v[i] = static_cast<u8>(seed + i * 7);
  return v;
}

bool SameRing(const ByteRing& a, const ByteRing& b) {
  return a.writeIndex == b.writeIndex && a.readIndex == b.readIndex && a.size == b.size &&
         a.freeBytes == b.freeBytes && a.buffer == b.buffer;
}

class ByteRingTest : public ::testing::Test {
 protected:
  void SetUp() override { util_RingResetAll(); }
  void TearDown() override { util_RingResetAll(); }
};

TEST_F(ByteRingTest, InstancesArePresetWithTheirSizes) {
  struct Row {
    const char* name;
    const ByteRing* ring;
    u16 size;
  };
  const Row rows[] = {
      {"g_cmdQueue", &g_cmdQueue, 128},
      {"g_keyQueue", &g_keyQueue, 64},
      {"g_acBlockQueue[0]", &g_acBlockQueue[0], 256},
      {"g_acCommandQueue[0]", &g_acCommandQueue[0], 512},
      {"g_acAckQueue[0]", &g_acAckQueue[0], 256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.ring->size, r.size);
    EXPECT_EQ(r.ring->freeBytes, r.size);
    EXPECT_EQ(r.ring->writeIndex, 0);
    EXPECT_EQ(r.ring->readIndex, 0);
    EXPECT_NE(r.ring->buffer, nullptr);
  }
  // Every ring has its own storage.
  std::vector<const u8*> buffers;
  for (const Row& r : rows) buffers.push_back(r.ring->buffer);
  for (size_t i = 0; i < buffers.size(); ++i)
    for (size_t j = i + 1; j < buffers.size(); ++j) EXPECT_NE(buffers[i], buffers[j]);
}

TEST_F(ByteRingTest, ResetAllEmptiesEveryInstance) {
  ByteRing* rings[] = {&g_cmdQueue, &g_keyQueue, &g_acBlockQueue[0], &g_acCommandQueue[0],
                       &g_acAckQueue[0]};
  for (ByteRing* r : rings) ASSERT_EQ(util_RingPutString(*r, "abc"), 1);
  util_RingResetAll();
  for (ByteRing* r : rings) {
    EXPECT_EQ(r->freeBytes, r->size);
    EXPECT_EQ(r->writeIndex, 0);
    EXPECT_EQ(r->readIndex, 0);
  }
}

// Mend: every payload over 254 bytes is refused with 0 and the ring keeps its
// state; up to 254 bytes go in when they fit.
TEST_F(ByteRingTest, PutLengthLimits) {
  struct Row {
    u16 length;
    int expected;
  };
  const Row rows[] = {
      {0, 1},   {1, 1},   {253, 1}, {254, 1},     {255, 0},
      {256, 0}, {300, 0}, {511, 0}, {0xFFFE, 0}, {0xFFFF, 0},
  };
  const std::vector<u8> data = Payload(0xFFFF, 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.length);
    util_RingResetAll();
    ByteRing& ring = g_acCommandQueue[0];  // 512 bytes: room for any refused length up to 511
    ASSERT_EQ(util_RingPutString(ring, "x"), 1);
    const ByteRing before = ring;
    std::vector<u8> image(ring.buffer, ring.buffer + ring.size);
    EXPECT_EQ(util_RingPut(ring, data.data(), r.length), r.expected);
    if (r.expected == 0) {
      EXPECT_TRUE(SameRing(ring, before));
      EXPECT_EQ(0, std::memcmp(image.data(), ring.buffer, ring.size));
      u8 out[256];
      EXPECT_EQ(util_RingGet(ring, out), 1);
      EXPECT_EQ(out[0], 'x');
      EXPECT_EQ(ring.freeBytes, ring.size);
    } else {
      u8 out[256];
      EXPECT_EQ(util_RingGet(ring, out), 1);
      std::vector<u8> got(300);
      EXPECT_EQ(util_RingGet(ring, got.data()), r.length);
      EXPECT_EQ(0, std::memcmp(got.data(), data.data(), r.length));
      EXPECT_EQ(ring.freeBytes, ring.size);
    }
  }
}

TEST_F(ByteRingTest, PutStringOverLimitIsRefused) {
  const std::string ok(254, 'a');
  const std::string tooLong(255, 'b');
  ByteRing& ring = g_acCommandQueue[0];
  EXPECT_EQ(util_RingPutString(ring, tooLong.c_str()), 0);
  EXPECT_EQ(ring.freeBytes, ring.size);
  EXPECT_EQ(util_RingPutString(ring, ok.c_str()), 1);
  char out[256];
  EXPECT_EQ(util_RingGetString(ring, out), 254);
  EXPECT_EQ(std::string(out), ok);
}

// A ring filled to exactly zero free bytes accepts nothing more, still
// reports its entries and empties entry by entry.
TEST_F(ByteRingTest, FullToTheLastByte) {
  LocalRing lr(16);
  ByteRing& r = lr.ring;
  const u8 a[] = {1, 2, 3, 4, 5, 6};  // 7 bytes
  const u8 b[] = {7, 8, 9, 10, 11};   // 6 bytes
  const u8 c[] = {12, 13};            // 3 bytes -> 16
  ASSERT_EQ(util_RingPut(r, a, sizeof a), 1);
  ASSERT_EQ(util_RingPut(r, b, sizeof b), 1);
  ASSERT_EQ(util_RingPut(r, c, sizeof c), 1);
  EXPECT_EQ(r.freeBytes, 0);
  EXPECT_EQ(r.writeIndex, r.readIndex);  // full, not empty
  const ByteRing before = r;
  EXPECT_EQ(util_RingPut(r, a, 0), 0);  // even an empty payload needs one byte
  EXPECT_TRUE(SameRing(r, before));

  u8 out[16];
  struct Row {
    const u8* data;
    u16 len;
    u16 freeAfter;
  };
  const Row rows[] = {{a, 6, 7}, {b, 5, 13}, {c, 2, 16}};
  for (const Row& row : rows) {
    ASSERT_EQ(util_RingGet(r, out), row.len);
    EXPECT_EQ(0, std::memcmp(out, row.data, row.len));
    EXPECT_EQ(r.freeBytes, row.freeAfter);
  }
  EXPECT_EQ(util_RingGet(r, out), 0);
}

// An entry that does not fit before the buffer end is written in two pieces
// and read back whole; the index after it is (old index + n) - size. An
// entry that ends exactly at the buffer end leaves the index at 0.
TEST_F(ByteRingTest, WrapAndExactEnd) {
  struct Row {
    u16 fillerLen;    // payload of the first entry, taken out again before the test entry
    u16 entryLen;     // payload of the tested entry
    u16 indexAfter;   // write index after the tested entry, and read index after reading it
  };
  const Row rows[] = {
      {11, 6, 3},   // starts at 12, n = 7: k = 3 payload bytes before the end, 3 after
      {11, 3, 0},   // starts at 12, n = 4: ends exactly at the end
      {14, 4, 4},   // starts at 15: only the length byte before the end (k = 0)
      {13, 1, 0},   // starts at 14, n = 2: ends exactly at the end
      {12, 14, 12}, // starts at 13, n = 15: wraps far
      {14, 0, 0},   // starts at 15, empty payload: the length byte is the whole entry
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "filler " << row.fillerLen << " entry " << row.entryLen);
    LocalRing lr(16);
    ByteRing& r = lr.ring;
    const std::vector<u8> filler = Payload(row.fillerLen, 100);
    const std::vector<u8> entry = Payload(row.entryLen, 1);
    u8 out[16];
    ASSERT_EQ(util_RingPut(r, filler.data(), row.fillerLen), 1);
    ASSERT_EQ(util_RingGet(r, out), row.fillerLen);
    const u16 start = r.writeIndex;
    ASSERT_EQ(start, r.readIndex);
    ASSERT_EQ(util_RingPut(r, entry.data(), row.entryLen), 1);
    const u16 n = static_cast<u16>(row.entryLen + 1);
    EXPECT_EQ(r.writeIndex, row.indexAfter);
    EXPECT_EQ(r.writeIndex, (start + n) % 16);
    EXPECT_EQ(r.freeBytes, 16 - n);
    u8 peeked[16];
    EXPECT_EQ(util_RingPeek(r, peeked), row.entryLen);
    EXPECT_EQ(util_RingGet(r, out), row.entryLen);
    EXPECT_EQ(std::vector<u8>(out, out + row.entryLen), entry);
    EXPECT_EQ(std::vector<u8>(peeked, peeked + row.entryLen), entry);
    EXPECT_EQ(r.readIndex, row.indexAfter);
    EXPECT_EQ(r.freeBytes, 16);
  }
}

TEST_F(ByteRingTest, EmptyPayloadLooksLikeAnEmptyRingButTakesOneByte) {
  LocalRing lr(8);
  ByteRing& r = lr.ring;
  ASSERT_EQ(util_RingPut(r, nullptr, 0), 1);
  EXPECT_EQ(r.freeBytes, 7);
  EXPECT_EQ(r.buffer[0], 1);
  u8 out[8];
  EXPECT_EQ(util_RingPeek(r, out), 0);
  EXPECT_EQ(r.freeBytes, 7);
  EXPECT_EQ(util_RingGet(r, out), 0);
  EXPECT_EQ(r.freeBytes, 8);
  EXPECT_EQ(r.readIndex, 1);
  EXPECT_EQ(util_RingGet(r, out), 0);
  EXPECT_EQ(r.readIndex, 1);
}

TEST_F(ByteRingTest, PeekTwiceAndDrop) {
  ByteRing& r = g_keyQueue;
  const ByteRing empty = r;
  util_RingDrop(r);
  EXPECT_TRUE(SameRing(r, empty));
  u8 out[64];
  EXPECT_EQ(util_RingPeek(r, out), 0);

  const u8 k1[] = {0x12, 0x34};
  const u8 k2[] = {0x56, 0x78};
  ASSERT_EQ(util_RingPut(r, k1, 2), 1);
  ASSERT_EQ(util_RingPut(r, k2, 2), 1);
  for (int i = 0; i < 2; ++i) {
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(util_RingPeek(r, out), 2);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
  }
  EXPECT_EQ(r.freeBytes, 64 - 6);
  util_RingDrop(r);
  EXPECT_EQ(r.freeBytes, 64 - 3);
  EXPECT_EQ(r.readIndex, 3);
  EXPECT_EQ(util_RingGet(r, out), 2);
  EXPECT_EQ(out[0], 0x56);
  util_RingDrop(r);  // empty again: nothing happens
  EXPECT_EQ(r.freeBytes, 64);
  EXPECT_EQ(r.readIndex, 6);
}

TEST_F(ByteRingTest, DropWrapsTheReadIndex) {
  LocalRing lr(16);
  ByteRing& r = lr.ring;
  u8 out[16];
  const std::vector<u8> p = Payload(12, 9);
  ASSERT_EQ(util_RingPut(r, p.data(), 11), 1);  // 0..11
  ASSERT_EQ(util_RingGet(r, out), 11);            // read index 12
  ASSERT_EQ(util_RingPut(r, p.data(), 6), 1);   // 12..15, 0..2
  util_RingDrop(r);
  EXPECT_EQ(r.readIndex, 3);
  EXPECT_EQ(r.freeBytes, 16);
}

TEST_F(ByteRingTest, ClearDiscardsEntries) {
  ByteRing& r = g_cmdQueue;
  ASSERT_EQ(util_RingPutString(r, "hello"), 1);
  ASSERT_EQ(util_RingPutString(r, "world"), 1);
  util_RingClear(r);
  EXPECT_EQ(r.freeBytes, r.size);
  EXPECT_EQ(r.writeIndex, 0);
  EXPECT_EQ(r.readIndex, 0);
  char out[130];
  EXPECT_EQ(util_RingGetString(r, out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(ByteRingTest, GetStringTerminates) {
  ByteRing& r = g_cmdQueue;
  ASSERT_EQ(util_RingPutString(r, "G01 X10"), 1);
  char out[130];
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(util_RingGetString(r, out), 7);
  EXPECT_STREQ(out, "G01 X10");
}

// A length byte that util_RingPut can never write (0, or more than the bytes
// in use) is not followed out of bounds: the ring is cleared.
TEST_F(ByteRingTest, BrokenLengthByteClearsTheRing) {
  LocalRing lr(16);
  ByteRing& r = lr.ring;
  ASSERT_EQ(util_RingPut(r, "ab", 2), 1);
  r.buffer[0] = 200;
  u8 out[256];
  EXPECT_EQ(util_RingPeek(r, out), 0);
  EXPECT_EQ(util_RingGet(r, out), 0);
  EXPECT_EQ(r.freeBytes, 16);
}

// Many entries of varying size through a small ring against a model queue:
// every wrap position and the free-byte invariant.
TEST_F(ByteRingTest, MatchesAModelQueueAcrossManyWraps) {
  for (u16 size : {u16{7}, u16{16}, u16{64}, u16{257}}) {
    SCOPED_TRACE(size);
    LocalRing lr(size);
    ByteRing& r = lr.ring;
    std::deque<std::vector<u8>> model;
    u32 seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    u16 used = 0;
    for (int step = 0; step < 4000; ++step) {
      if (next() % 3 != 0) {
        const u16 len = static_cast<u16>(next() % (size < 255 ? size : 255));
        const std::vector<u8> p = Payload(len, static_cast<u8>(step));
        const int expected = (used + len + 1 <= size) ? 1 : 0;
        ASSERT_EQ(util_RingPut(r, p.data(), len), expected);
        if (expected) {
          model.push_back(p);
          used = static_cast<u16>(used + len + 1);
        }
      } else {
        std::vector<u8> out(256);
        const u16 got = util_RingGet(r, out.data());
        if (model.empty()) {
          ASSERT_EQ(got, 0);
        } else {
          ASSERT_EQ(got, model.front().size());
          ASSERT_EQ(std::vector<u8>(out.begin(), out.begin() + got), model.front());
          used = static_cast<u16>(used - got - 1);
          model.pop_front();
        }
      }
      ASSERT_EQ(r.freeBytes, size - used);
      ASSERT_LT(r.writeIndex, size);
      ASSERT_LT(r.readIndex, size);
    }
  }
}

}  // namespace
