// SPDX-License-Identifier: GPL-3.0-or-later
// Manual-reset event semantics.
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorvix::platform {
namespace {

using namespace std::chrono_literals;

TEST(Event, StaysSetUntilReset) {
  Event event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(10ms));
  event.Set();
  // Manual reset: any number of waits pass until someone resets it.
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_TRUE(event.WaitFor(0ms));
  event.Wait();
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(10ms));
  EXPECT_TRUE(Event(true).IsSet());
}

TEST(Event, SetReleasesEveryWaiter) {
  Event event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      event.Wait();
      ++released;
    });
  std::thread timed([&] { EXPECT_TRUE(event.WaitFor(30s)); });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(released.load(), 0);
  event.Set();
  for (auto& t : waiters) t.join();
  timed.join();
  EXPECT_EQ(released.load(), 4);
}

// The consumer pattern the service's queues rely on: reset, check, then wait; an item
// produced at any point in between is never missed.
TEST(Event, ResetCheckWaitLosesNothing) {
  Event event;
  std::mutex mutex;
  int queued = 0;
  constexpr int kItems = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      {
        std::lock_guard lock(mutex);
        ++queued;
      }
      event.Set();
    }
  });
  int taken = 0;
  while (taken < kItems) {
    event.Reset();
    int got;
    {
      std::lock_guard lock(mutex);
      got = queued;
      queued = 0;
    }
    taken += got;
    if (got == 0) {
      ASSERT_TRUE(event.WaitFor(10s)) << "an item was lost at " << taken;
    }
  }
  producer.join();
  EXPECT_EQ(taken, kItems);
}

}  // namespace
}  // namespace quorvix::platform
