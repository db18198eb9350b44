// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/portalpool.h"

namespace quorvix::nassim {

CPortalPool::CPortalPool(int nThreads) {
  for (int i = 0; i < nThreads; ++i) m_threads.emplace_back([this] { Run(); });
}

CPortalPool::~CPortalPool() {
  {
    std::lock_guard lock(m_lock);
    m_bStop = true;
  }
  m_cv.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void CPortalPool::Post(std::function<void()> work) {
  {
    std::lock_guard lock(m_lock);
    m_work.push_back(std::move(work));
  }
  m_cv.notify_one();
}

void CPortalPool::Run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_cv.wait(lock, [&] { return m_bStop || !m_work.empty(); });
    // After m_bStop is set a worker returns only once the queue is empty, so work posted before
    // the destructor still runs, as the header promises.
    if (m_work.empty()) return;
    std::function<void()> work = std::move(m_work.front());
    m_work.pop_front();
    // The lock is released while the work runs, so other workers and Post can go on meanwhile.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace quorvix::nassim
