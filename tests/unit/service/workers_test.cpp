// SPDX-License-Identifier: GPL-3.0-or-later
// The service's worker machinery: the probe pool's bounds and coalescing, and the task
// queue's consumer, which must run every task pushed, in order, whatever the timing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/probepool.h"
#include "service/taskqueue.h"
#include "service/webprobe.h"
#include "tests/unit/service/servicerecords.h"

namespace quorvix::service::test {
namespace {

using namespace std::chrono_literals;

CPackedRecord Rec(const char* host, std::uint8_t bySequence) {
  return CPackedRecord(Record(Info(kNasCmdAnnounce, host), bySequence));
}

TEST(ProbePool, KeepsOneWaitingRecordPerServerAndABoundedQueue) {
  std::mutex lock;
  std::condition_variable cv;
  bool bRelease = false;
  std::vector<std::pair<std::string, int>> probed;
  CProbePool pool(1, 3, [&](const CPackedRecord& packed) {
    std::unique_lock l(lock);
    cv.wait(l, [&] { return bRelease; });
    ipc::T_NAS_DATA_PART r;
    packed.Unpack(r);
    probed.emplace_back(r.szHostId, r.byPacket[kPktOffSequence]);
  });
  ASSERT_TRUE(pool.Submit(Rec("A", 1)));
  // The worker holds A-1; wait until it took it, then fill the queue.
  for (int i = 0; i < 200 && pool.Queued() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(pool.Submit(Rec("B", 1)));
  EXPECT_TRUE(pool.Submit(Rec("B", 2)));  // replaces B-1
  EXPECT_TRUE(pool.Submit(Rec("C", 1)));
  EXPECT_TRUE(pool.Submit(Rec("D", 1)));
  EXPECT_FALSE(pool.Submit(Rec("E", 1)));  // full
  EXPECT_TRUE(pool.Submit(Rec("C", 2)));   // a waiting server is refreshed even when full
  {
    std::lock_guard l(lock);
    bRelease = true;
  }
  cv.notify_all();
  for (int i = 0; i < 400 &&
                  [&] {
                    std::lock_guard l(lock);
                    return probed.size() < 4;
                  }();
       ++i)
    std::this_thread::sleep_for(5ms);
  pool.Stop();
  EXPECT_EQ(probed, (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}, {"C", 2}, {"D", 1}}));
  EXPECT_FALSE(pool.Submit(Rec("F", 1)));
}

TEST(TaskQueue, RunsEveryTaskInOrderWhateverTheTiming) {
  constexpr int kProducers = 4;
  constexpr int kTasks = 2000;
  std::mutex lock;
  std::vector<std::vector<std::uint32_t>> seen(kProducers);
  std::atomic<int> nRun{0};
  CTaskQueue queue;
  queue.Start([&](const ipc::T_NAS_TASK& t) {
    std::lock_guard l(lock);
    seen[t.dwProcessId].push_back(t.dwKind);
    ++nRun;
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kTasks; ++i) {
        // A refused task (its console's share is full) is offered again, as a console would.
        while (!queue.Push(ipc::MakeTask(static_cast<std::uint32_t>(i), p))) std::this_thread::yield();
        if (i % 97 == 0) std::this_thread::sleep_for(1ms);  // let the consumer go to sleep now and then
      }
    });
  }
  for (auto& t : producers) t.join();
  for (int i = 0; i < 1000 && nRun < kProducers * kTasks; ++i) std::this_thread::sleep_for(5ms);
  queue.Stop();
  ASSERT_EQ(nRun.load(), kProducers * kTasks);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[p][i], static_cast<std::uint32_t>(i));
  }
}

TEST(TaskQueue, OneConsoleCannotGrowTheQueueBeyondItsShare) {
  platform::Event release;
  std::atomic<int> nRun{0};
  CTaskQueue queue;
  queue.Start([&](const ipc::T_NAS_TASK&) {
    release.Wait();
    ++nRun;
  });
  std::size_t nTaken = 0;
  for (std::size_t i = 0; i < kMaxTasksPerConsole + 10; ++i)
    nTaken += queue.Push(ipc::MakeTask(2, 100)) ? 1 : 0;
  EXPECT_EQ(nTaken, kMaxTasksPerConsole);
  // Another console is not held back by the first one's share.
  EXPECT_TRUE(queue.Push(ipc::MakeTask(2, 200)));
  release.Set();
  for (int i = 0; i < 400 && nRun < static_cast<int>(kMaxTasksPerConsole) + 1; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(nRun.load(), static_cast<int>(kMaxTasksPerConsole) + 1);
  // Once carried out, the console's share is free again.
  EXPECT_TRUE(queue.Push(ipc::MakeTask(2, 100)));
  queue.Stop();
}

TEST(WebProbe, PortalUrlOfAnInterface) {
  T_NAS_INFO info = Info(kNasCmdAnnounce, "A");
  info.dwWebPort = 8080;
  info.tNetif[0].dwCurIpAddr = quorvix::test::Ipv4Word("192.168.1.20");
  info.tNetif[1].dwCurIpAddr = 0;
  EXPECT_EQ(PortalUrl(info, 0), "http://192.168.1.20:8080");
  EXPECT_EQ(PortalUrl(info, 1), "");  // no address: nothing to probe
  EXPECT_EQ(PortalUrl(info, 7), "");
  info.byHttps = 1;
  EXPECT_EQ(PortalUrl(info, 0), "https://192.168.1.20:8080");
  info.dwWebPort = 70000;
  EXPECT_EQ(PortalUrl(info, 0), "");
}

}  // namespace
}  // namespace quorvix::service::test
