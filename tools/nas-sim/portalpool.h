// SPDX-License-Identifier: GPL-3.0-or-later
// The worker threads that serve the requests of every simulated portal. A large fleet has a
// portal per server; sharing a few workers keeps the thread count down to one accepting thread
// per portal plus these.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvix::nassim {

class CPortalPool {
 public:
  explicit CPortalPool(int nThreads);
  ~CPortalPool();  // finishes queued work, then joins
  CPortalPool(const CPortalPool&) = delete;
  CPortalPool& operator=(const CPortalPool&) = delete;

  void Post(std::function<void()> work);

 private:
  void Run();

  std::mutex m_lock;  // guards m_work and m_bStop
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_work;
  bool m_bStop = false;
  std::vector<std::thread> m_threads;
};

}  // namespace quorvix::nassim
