/*
 * Tests the tick clock and the thread primitives: the real tick source, a fake clock that replaces
 * it while installed, a caller-supplied tick source, a manual-reset event, and a joinable, movable
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/sys/clock.h"
#include "platform/sys/thread.h"

namespace {

TEST(Clock, RealTickAdvances) {
  u32 a = plat::GetTickCount();
  plat::Sleep(20);
  u32 b = plat::GetTickCount();
  // The lower bound allows for coarse timers on a 20 ms sleep. The upper bound catches a
  // difference that wrapped below zero.
  EXPECT_GE(b - a, 15u);  // generous: only that time moves forward
  EXPECT_LT(b - a, 60000u);
}

TEST(Clock, FakeClockWraps) {
  {
    plat::FakeClock clock;
    // The start is 16 ticks below the wrap. Advancing by 0x20 gives 0xFFFFFFF0 + 0x20 = 0x10, and
    // 0x10 - 0xFFFFFFF0 in u32 is still 0x20, so elapsed-time comparisons stay correct across the
    // wrap.
    clock.now = 0xFFFFFFF0u;
    clock.install();
    u32 start = plat::GetTickCount();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    clock.advance(0x20);
    u32 now = plat::GetTickCount();
    EXPECT_EQ(now, 0x10u);
    EXPECT_EQ(now - start, 0x20u);  // unsigned difference across the wrap
    EXPECT_TRUE(now - start >= 0x20u);
    EXPECT_FALSE(now - start >= 0x21u);
  }
  // The destructor restores the real clock: it moves on its own.
  u32 a = plat::GetTickCount();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Busy-waits for the real tick to change. The two-second deadline keeps a stalled clock from
  // hanging the test.
  while (plat::GetTickCount() == a && std::chrono::steady_clock::now() < until) {
  }
  EXPECT_NE(plat::GetTickCount(), a);
}

TEST(Clock, FakeSleepAdvancesWithoutWaiting) {
  plat::FakeClock clock;
  clock.installWithSleep();
  auto t0 = std::chrono::steady_clock::now();
  plat::Sleep(3600 * 1000);
  // Far below the hour asked for: the sleep did not wait, however busy the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::minutes(10));
  // The fake clock started at zero and was advanced by exactly the sleep requested.
  EXPECT_EQ(plat::GetTickCount(), 3600u * 1000u);
}

TEST(Clock, CustomSource) {
  u32 n = 7;
  plat::SetTickSource([&n] { return n++; });
  EXPECT_EQ(plat::GetTickCount(), 7u);
  EXPECT_EQ(plat::GetTickCount(), 8u);
  // An empty source restores the default, so later tests see the real clock again.
  plat::SetTickSource({});
}

TEST(Event, ManualReset) {
  plat::ManualResetEvent ev;
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.Wait(0));
  EXPECT_FALSE(ev.Wait(10));
  ev.Set();
  EXPECT_TRUE(ev.IsSet());
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_TRUE(ev.Wait());  // stays set: manual reset
  EXPECT_TRUE(ev.Wait(10));
  ev.Reset();
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.Wait(0));
}

TEST(Event, WakesEveryWaiter) {
  plat::ManualResetEvent ev;
  std::atomic<int> woken{0};
  {
    plat::Thread a([&] {
      if (ev.Wait()) ++woken;
    });
    plat::Thread b([&] {
      if (ev.Wait(60000)) ++woken;
    });
    // Thread a waits with no time limit, so it must still be running before Set.
    EXPECT_TRUE(a.Running());
    ev.Set();
  }  // the destructors join
  EXPECT_EQ(woken.load(), 2);
}

TEST(Thread, RunsAndJoins) {
  std::atomic<bool> ran{false};
  plat::Thread t([&] { ran = true; });
  t.Join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(t.Running());
  plat::Thread moved = std::move(t);
  EXPECT_FALSE(moved.Running());
  plat::Thread idle;
  EXPECT_FALSE(idle.Running());
}

}  // namespace
